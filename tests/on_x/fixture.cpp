#include "fixture.h"

#include <allegro.h>
#include <allegro/internal/aintern.h>
#include <gtest/gtest.h>

#include <xalleg.h>
#include <X11/extensions/XTest.h>

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fstream>
#include <fcntl.h>
#include <poll.h>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

#include "app/startup.h"
#include "panel/panel.h"
#include "sound/cues.h"
#include "sprites/sprites.h"
#include "timekeeping/entry.h"
#include "timekeeping/tick.h"

void load_panel_and_sprites()
{
    load_time_panel();
    ASSERT_NE(panel_picture(), nullptr);
    load_sprite_objects();
    place_month_sprites();
}

void reset_program_state()
{
    test_frame = first_frame_state();
    set_blink_flag(0);
    for (int id = 0; id < SPRITE_OBJECT_COUNT; id++)
        release_sprite_object(id);
    clear_keybuf();
    for (int k = 0; k < KEY_MAX; k++)
        key[k] = 0;
    clear_to_color(back_buffer, 0);
}

// The threads of this process, by id.
static std::vector<long> task_ids()
{
    std::vector<long> ids;
    DIR *d = opendir("/proc/self/task");
    if (d == nullptr)
        return ids;
    while (struct dirent *e = readdir(d)) {
        long id = atol(e->d_name);
        if (id > 0)
            ids.push_back(id);
    }
    closedir(d);
    return ids;
}

static std::vector<long> allegro_threads;

const std::vector<long> &allegro_thread_ids()
{
    return allegro_threads;
}

// The X server, the Allegro services and the scratch directory live for the
// whole test process; CTest runs every test in a process of its own.
class ProgramEnvironment : public ::testing::Environment {
public:
    void SetUp() override
    {
        start_xvfb();

        scratch_dir = enter_scratch_directory("vornquist-unit-");
        ASSERT_FALSE(scratch_dir.empty()) << "cannot make the scratch directory";

        // Sound goes to ALSA's null device, so cues really start voices in
        // Allegro's mixer and tests can see which samples are playing.
        write_file("asound.conf", "pcm.!default { type null }\n");
        setenv("ALSA_CONFIG_PATH", (scratch_dir + "/asound.conf").c_str(), 1);

        // A thread started and ended first: a sanitizer's own thread starts
        // with the first one, and is not to be taken for Allegro's.
        std::thread([] {}).join();
        std::vector<long> before = task_ids();
        ASSERT_EQ(allegro_init(), 0) << allegro_error << " (DISPLAY " << getenv("DISPLAY") << ")";
        // As the program starts: no timer service (the loop keeps the tick).
        ASSERT_EQ(install_keyboard(), 0);
        set_color_depth(8);
        ASSERT_EQ(set_gfx_mode(GFX_AUTODETECT_WINDOWED, 320, 200, 0, 0), 0) << allegro_error;
        back_buffer = create_bitmap(320, 200);
        ASSERT_NE(back_buffer, nullptr);
        start_sound('2');
        ASSERT_NE(digi_driver, nullptr);
        ASSERT_GT(digi_driver->voices, 0) << "ALSA's null device did not start";
        set_clock_source(test_clock);
        // What Allegro started: the threads that were not there before.
        for (long id : task_ids()) {
            if (std::find(before.begin(), before.end(), id) == before.end())
                allegro_threads.push_back(id);
        }
    }

    void TearDown() override
    {
        allegro_exit();
        stop_xvfb();
        remove_scratch_directory(scratch_dir);
    }

private:
    pid_t xvfb_pid = -1;
    int display_fd = -1;
    std::string scratch_dir;

    // Xvfb picks a free display number itself and writes it to a pipe once
    // it listens. One that has written it may still refuse the first client
    // while other servers start and exit beside it (one exiting can remove
    // the socket path a new one has just taken), so the server must take a
    // connection first; one that refuses is stopped and another started.
    void start_xvfb()
    {
        for (int attempt = 0; attempt < 5; attempt++) {
            std::string display = start_xvfb_once();
            ASSERT_FALSE(display.empty()) << "Xvfb did not start";
            if (Display *d = XOpenDisplay(display.c_str())) {
                XCloseDisplay(d);
                setenv("DISPLAY", display.c_str(), 1);
                return;
            }
            stop_xvfb();
        }
        FAIL() << "no Xvfb took a connection in 5 tries";
    }

    // The display name of a new server, or "" when it did not start
    // within 20 s.
    std::string start_xvfb_once()
    {
        int fds[2];
        if (pipe(fds) != 0)
            return "";
        xvfb_pid = fork();
        if (xvfb_pid < 0)
            return "";
        if (xvfb_pid == 0) {
            close(fds[0]);
            char fd_text[16];
            snprintf(fd_text, sizeof fd_text, "%d", fds[1]);
            int null_fd = open("/dev/null", O_WRONLY);
            dup2(null_fd, 1);
            dup2(null_fd, 2);
            // -noreset: an X server resets when its last client leaves, and
            // drops whoever connects meanwhile.
            execlp("Xvfb", "Xvfb", "-displayfd", fd_text, "-screen", "0", "640x480x24",
                   "-nolisten", "tcp", "-noreset", (char *)nullptr);
            _exit(127);
        }
        close(fds[1]);
        // Xvfb may write to the pipe more than once and dies if the pipe is
        // closed, so the read end stays open while the server runs.
        display_fd = fds[0];
        char number[16] = {0};
        size_t got = 0;
        struct pollfd p = {display_fd, POLLIN, 0};
        while (got < sizeof number - 1 && strchr(number, '\n') == nullptr) {
            if (poll(&p, 1, 20000) != 1)
                return "";
            ssize_t n = read(display_fd, number + got, sizeof number - 1 - got);
            if (n <= 0)
                return "";
            got += (size_t)n;
        }
        number[strcspn(number, "\n")] = '\0';
        return std::string(":") + number;
    }

    void stop_xvfb()
    {
        if (xvfb_pid > 0) {
            kill(xvfb_pid, SIGTERM);
            waitpid(xvfb_pid, nullptr, 0);
            xvfb_pid = -1;
        }
        if (display_fd >= 0) {
            close(display_fd);
            display_fd = -1;
        }
    }
};

static ::testing::Environment *const program_environment =
    ::testing::AddGlobalTestEnvironment(new ProgramEnvironment);

void press_key(unsigned long sym)
{
    Display *d = XOpenDisplay(nullptr);
    ASSERT_NE(d, nullptr);
    XSetInputFocus(d, _xwin.window, RevertToPointerRoot, CurrentTime);
    KeyCode code = XKeysymToKeycode(d, sym);
    XTestFakeKeyEvent(d, code, True, 0);
    XTestFakeKeyEvent(d, code, False, 20);
    XSync(d, False);
    XCloseDisplay(d);
}

int pixels_differing(BITMAP *a, BITMAP *b)
{
    int n = 0;
    for (int y = 0; y < 200; y++)
        for (int x = 0; x < 320; x++)
            n += getpixel(a, x, y) != getpixel(b, x, y);
    return n;
}

int voices_playing(SAMPLE *sample)
{
    int n = 0;
    if (sample == nullptr || digi_driver == nullptr)
        return 0;
    for (int v = 0; v < VIRTUAL_VOICES; v++) {
        if (voice_check(v) == sample)
            n++;
    }
    return n;
}

// times_started of the fifteen cues when the voices were last stopped.
static const SAMPLE *marked[16];
static uint32_t marked_count[16];

int cues_started(SAMPLE *sample)
{
    for (int i = 0; i < 16; i++) {
        if (marked[i] == sample && sample != nullptr)
            return (int)(times_started(sample) - marked_count[i]);
    }
    return (int)times_started(sample);
}

static long context_switches(long tid, bool voluntary_only)
{
    std::ifstream f("/proc/self/task/" + std::to_string(tid) + "/status");
    std::string line;
    long n = 0;
    while (std::getline(f, line)) {
        if (line.rfind("voluntary_ctxt_switches:", 0) == 0 ||
            (!voluntary_only && line.rfind("nonvoluntary_ctxt_switches:", 0) == 0))
            n += std::stol(line.substr(line.find(':') + 1));
    }
    return n;
}

long thread_wakes(long tid)
{
    return context_switches(tid, false);
}

long thread_sleeps(long tid)
{
    return context_switches(tid, true);
}

void stop_all_voices()
{
    SAMPLE *const cues[15] = {cue_beep,     cue_startup,  cue_error,    cue_enter,    cue_shutdown,
                              cue_digit[0], cue_digit[1], cue_digit[2], cue_digit[3], cue_digit[4],
                              cue_digit[5], cue_digit[6], cue_digit[7], cue_digit[8], cue_digit[9]};
    for (int i = 0; i < 15; i++) {
        marked[i] = cues[i];
        marked_count[i] = times_started(cues[i]);
    }
    if (digi_driver == nullptr)
        return;
    for (int v = 0; v < VIRTUAL_VOICES; v++) {
        if (voice_check(v) != nullptr)
            deallocate_voice(v);
    }
}
