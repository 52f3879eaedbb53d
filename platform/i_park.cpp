// Parking Allegro's background thread. What this relies on in Allegro 4.4
// (the last series; 4.4.3.1 is the release Debian ships), all of it through
// the Unix platform header <allegro/platform/aintunix.h>:
//
// - `_unix_bg_man` is the background manager. With pthreads (the
//   `multi_threaded` manager) its thread loops: sleep 1 ms in select(), and
//   for each 10 ms elapsed, lock its mutex, wait on a condition variable
//   while interrupts are disabled, then call every registered function
//   (the round) and unlock. After a long wait it runs at most two rounds
//   to catch up, not one per 10 ms missed.
// - `disable_interrupts()` takes that same mutex, so it returns only
//   between rounds, and from then on the thread goes no further than the
//   condition wait before its next round: it does not wake at all.
//   `enable_interrupts()` releases it. Both count, so Allegro's own uses
//   (registering a function) nest inside ours.
// - `register_func()` adds a function to every round. Ours counts the
//   rounds, so a round can be waited for, and notes when the mixer last had
//   a voice playing. It is added after the X handler and the sound driver,
//   so it runs after them in the round.
// - The X handler's round first calls XSync, which sends whatever the main
//   thread drew and reads all the server has sent; it then handles at most
//   a batch of the queued events. Events left in Xlib's queue do not make
//   the connection readable again, hence x_input_queued.
// - The X handler calls `_xwin_input_handler` (declared in <xalleg.h>)
//   instead of its own `_xwin_private_handle_input` when that is set; only
//   Allegro's DGA full-screen driver sets it. Ours calls Allegro's, except
//   in a round run only to mix a cue while the thread is held: the XSync
//   would wake the X server for nothing, 100 times a second.
// - The ALSA and OSS drivers hand the device one period of mixed samples
//   per round when it has room, then mix the next period ahead. A voice
//   that has ended in the mixer is still one write from the device, and a
//   device with a full buffer takes a write each period: rounds that only
//   mix are spaced so (ns_until_mixing_round). What the device holds is
//   followed from every round, held or free, from a full buffer when the
//   rounds are first counted (the thread has fed the device freely since
//   the driver was installed).
// - While the device is handed periods as fast as it plays them, it holds
//   a buffer of them, and a cue sounds a buffer after it starts. A device
//   that ran dry, or low, at rest would sound the next one sooner, out of
//   step with the rest; prime_dry_sound_card holds back the cues that have
//   not started (voice_stop keeps a voice's place for voice_start) while
//   silence tops the device up to what it holds when fed all along. A cue
//   started in the meantime (the tick's beep comes from the timer thread)
//   is allocated and set up as play_sample does, but held with the others
//   instead of started. Any round would mix a new cue into the dry device,
//   and so would the thread let go (running freely, it keeps a fed device
//   fed but does not top up a dry one): both top it up first.
// - A held voice is stopped, and Allegro's allocate_voice takes a stopped
//   voice that play_sample started (an "autokill" voice) for a new sample
//   when no voice is free: it would take a held cue. Ended cues keep their
//   voices until then, so the priming frees them first (deallocate_voice),
//   and a cue started in the meantime finds a free voice.
// - At allegro_exit the thread is joined; a thread held here would never
//   end, so an exit function lets it go first. Allegro's own fatal-signal
//   handler sees interrupts disabled and does not try to shut down.
#include "platform/i_park.h"

#include <allegro.h>
#include <allegro/internal/aintern.h>
#include <allegro/platform/aintunix.h>
#include <xalleg.h>

#include <atomic>
#include <cerrno>
#include <cstdint>
#include <ctime>
#include <poll.h>
#include <pthread.h>
#include <sys/eventfd.h>
#include <unistd.h>

// A round not seen within this long (the thread is blocked in a driver, or
// gone) is not waited for any longer; the hold is taken again regardless.
static const int64_t ROUND_WAIT_LIMIT_NS = 500000000LL;
// Periods in the device's buffer: Allegro's ALSA driver asks for five.
static const int BUFFER_PERIODS = 5;
// After the mixer's last voice ends, rounds go on until the driver has
// been handed its last samples and one period of silence after them, so
// that the device runs dry on silence, not on the end of a cue; and a
// little longer for the rounds around them.
static const int HANDOFF_PERIODS = 2;
static const int64_t HANDOFF_MARGIN_NS = 10000000LL;

static std::atomic<bool> parked(false);
// False during a round run only for the mixing, which then leaves X alone.
static std::atomic<bool> x_round(true);
static bool round_counter_added = false;
static std::atomic<bool> can_park(false);

static pthread_mutex_t round_lock = PTHREAD_MUTEX_INITIALIZER;
static uint64_t rounds_run = 0;  // under round_lock
// Written at the end of every round, so a round can be waited for with a
// relative timeout (a timed condition wait takes an absolute time, which
// some environments, libfaketime for one, read on another clock).
static int round_fd = -1;

// When the device will have played all it was handed, as far as the rounds
// tell: each hands it a period if it has room. Written by every round.
static std::atomic<int64_t> fed_until_ns(0);
// When a round last saw a voice playing, and the round count then.
static std::atomic<int64_t> voice_seen_ns(0);
static std::atomic<uint64_t> voice_seen_round(0);

static int64_t period_ns();

static int64_t now_ns()
{
    struct timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return (int64_t)ts.tv_sec * 1000000000LL + ts.tv_nsec;
}

static bool any_voice_playing()
{
    if (digi_driver == nullptr || digi_driver->voices <= 0)
        return false;
    for (int v = 0; v < VIRTUAL_VOICES; v++) {
        if (voice_check(v) != nullptr)
            return true;
    }
    return false;
}

// The period a round handed the device, if it had room.
static void follow_device()
{
    int64_t period = period_ns();
    int64_t now = now_ns();
    int64_t fed = fed_until_ns.load();
    fed = (fed > now ? fed : now) + period;
    int64_t most = now + BUFFER_PERIODS * period;
    fed_until_ns.store(fed < most ? fed : most);  // a full device takes no more
}

// Called by the background thread at the end of every round.
static void count_round(int threaded)
{
    (void)threaded;
    follow_device();
    pthread_mutex_lock(&round_lock);
    uint64_t n = ++rounds_run;
    pthread_mutex_unlock(&round_lock);
    uint64_t one = 1;
    ssize_t ignored = write(round_fd, &one, sizeof one);
    (void)ignored;
    if (any_voice_playing()) {
        voice_seen_ns.store(now_ns());
        voice_seen_round.store(n);
    }
}

static void release_for_exit()
{
    x_round.store(true);
    if (parked.exchange(false))
        _unix_bg_man->enable_interrupts();
}

// Allegro's X handler, in every round of the background thread.
static void handle_x_input()
{
    if (x_round.load())
        _xwin_private_handle_input();
}

void watch_background_rounds()
{
    if (round_counter_added)
        return;
    round_counter_added = true;
    if (_unix_bg_man == nullptr || !_unix_bg_man->multi_threaded)
        return;
    round_fd = eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
    if (round_fd < 0)
        return;
    // Running freely since the driver was installed, the thread has kept
    // the device's buffer full.
    fed_until_ns.store(now_ns() + BUFFER_PERIODS * period_ns());
    if (_unix_bg_man->register_func(count_round) != 0)
        return;
    // Between rounds, so the handler changes under none.
    _unix_bg_man->disable_interrupts();
    if (_xwin_input_handler == nullptr)
        _xwin_input_handler = handle_x_input;
    _unix_bg_man->enable_interrupts();
    _add_exit_func(release_for_exit, "release_for_exit");
    can_park = true;
}

bool park_background_thread()
{
    watch_background_rounds();
    if (!can_park || parked.load())
        return can_park;
    _unix_bg_man->disable_interrupts();
    parked.store(true);
    run_background_round(true);
    return true;
}

void unpark_background_thread()
{
    // Running freely, the thread keeps a fed device fed but would hand a
    // dry one a cue the last frame started at once.
    prime_dry_sound_card();
    if (parked.exchange(false))
        _unix_bg_man->enable_interrupts();
}

static uint64_t rounds_so_far()
{
    pthread_mutex_lock(&round_lock);
    uint64_t n = rounds_run;
    pthread_mutex_unlock(&round_lock);
    return n;
}

bool background_thread_parked()
{
    return parked.load();
}

unsigned long long background_rounds_run()
{
    return rounds_so_far();
}

// Set while prime_dry_sound_card runs its rounds. Main thread only.
static bool priming_rounds = false;

void run_background_round(bool for_x)
{
    if (!parked.load())
        return;
    // No round mixes a cue into a dry device before it is topped up.
    if (!priming_rounds)
        prime_dry_sound_card();
    x_round.store(for_x);
    uint64_t before = rounds_so_far();
    // Held until now, the thread is between rounds: the round it runs once
    // let go starts after everything the main thread has drawn.
    _unix_bg_man->enable_interrupts();
    int64_t limit = now_ns() + ROUND_WAIT_LIMIT_NS;
    struct pollfd p;
    p.fd = round_fd;
    p.events = POLLIN;
    while (rounds_so_far() == before) {
        int64_t left = limit - now_ns();
        if (left <= 0)
            break;
        struct timespec timeout;
        timeout.tv_sec = (time_t)(left / 1000000000LL);
        timeout.tv_nsec = (long)(left % 1000000000LL);
        if (ppoll(&p, 1, &timeout, nullptr) < 0 && errno != EINTR)
            break;
        uint64_t count;
        ssize_t ignored = read(round_fd, &count, sizeof count);
        (void)ignored;
    }
    // Returns once the round is over.
    _unix_bg_man->disable_interrupts();
    x_round.store(true);

    // The round may have drawn (an expose is answered from Allegro's copy
    // of the screen); nothing else would send that on before the next one.
    if (for_x && _xwin.display != nullptr) {
        XLOCK();
        XFlush(_xwin.display);
        XUNLOCK();
    }
}

int x_input_fd()
{
    return _xwin.display != nullptr ? ConnectionNumber(_xwin.display) : -1;
}

bool x_input_queued()
{
    if (_xwin.display == nullptr)
        return false;
    XLOCK();
    int queued = XEventsQueued(_xwin.display, QueuedAlready);
    XUNLOCK();
    return queued > 0;
}

// One period of the mixer's buffer, which the driver writes at a time.
static int64_t period_ns()
{
    int freq = get_mixer_frequency();
    int length = get_mixer_buffer_length();
    if (freq <= 0 || length <= 0)
        return 0;
    return (int64_t)length * 1000000000LL / freq;
}

bool sound_needs_rounds()
{
    if (digi_driver == nullptr || digi_driver->voices <= 0)
        return false;
    if (any_voice_playing())
        return true;
    int64_t seen = voice_seen_ns.load();
    if (seen == 0)
        return false;
    // The last voice ended in the mixer: its last samples and a period of
    // silence are handed on.
    return now_ns() - seen < HANDOFF_PERIODS * period_ns() + HANDOFF_MARGIN_NS ||
           rounds_so_far() < voice_seen_round.load() + HANDOFF_PERIODS;
}

// Cues start on the timer thread (the tick's beep) and the main thread;
// starting, holding and freeing voices happens under this lock.
static pthread_mutex_t voice_lock = PTHREAD_MUTEX_INITIALIZER;
// Under voice_lock: whether a dry device is being primed, the voices held
// back meanwhile, and when the latest of them was started.
static bool priming = false;
static bool held[VIRTUAL_VOICES];
static int64_t latest_held_ns = 0;
// Under voice_lock: when the latest cue was started; a round may notice it
// some milliseconds later, and the top-up counts from its start.
static int64_t latest_start_ns = 0;

// Rounds a priming runs at most: a buffer's periods for the cues that
// started it, and as many again for cues started while it runs.
static const int MOST_PRIMING_ROUNDS = 2 * BUFFER_PERIODS;
// The round count when cues were last held back and let go.
static uint64_t primed_after_round = ~(uint64_t)0;

// Under voice_lock: frees the voices of cues that have ended (and are not
// held), so that a cue started now takes a free voice, never a held one.
static void free_ended_voices()
{
    for (int v = 0; v < VIRTUAL_VOICES; v++) {
        if (!held[v] && voice_check(v) == nullptr)
            deallocate_voice(v);
    }
}

void start_cue_voice(const SAMPLE *cue, int volume)
{
    pthread_mutex_lock(&voice_lock);
    latest_start_ns = now_ns();
    if (!priming) {
        play_sample(cue, volume, 128, 1000, 0);
    } else {
        // What play_sample does, but held instead of started.
        free_ended_voices();
        int v = allocate_voice(cue);
        if (v >= 0) {
            voice_set_volume(v, volume);
            voice_set_pan(v, 128);
            voice_set_frequency(v, cue->freq);
            voice_set_playmode(v, PLAYMODE_PLAY);
            release_voice(v);
            held[v] = true;
            latest_held_ns = now_ns();
        }
    }
    pthread_mutex_unlock(&voice_lock);
}

void prime_dry_sound_card()
{
    if (!parked.load() || digi_driver == nullptr || digi_driver->voices <= 0)
        return;
    int64_t period = period_ns();
    if (period <= 0)
        return;
    // Fed all along, the device holds between a buffer less a period and a
    // buffer when a cue starts; one that holds less is topped up.
    int64_t fed = (BUFFER_PERIODS - 1) * period;
    if (fed_until_ns.load() - now_ns() >= fed)
        return;
    // Once per cue: a cue held back and let go is not held again before a
    // round has mixed it.
    if (rounds_so_far() == primed_after_round)
        return;

    // Only voices that have not been mixed at all are held back, so none
    // is cut; one that plays on fills the device instead of silence.
    pthread_mutex_lock(&voice_lock);
    bool any = false;
    for (int v = 0; v < VIRTUAL_VOICES; v++) {
        held[v] = voice_check(v) != nullptr && voice_get_position(v) == 0;
        if (held[v]) {
            voice_stop(v);
            any = true;
        }
    }
    if (any) {
        free_ended_voices();
        priming = true;
        latest_held_ns = latest_start_ns;
    }
    pthread_mutex_unlock(&voice_lock);
    if (!any)
        return;

    // Silence until the device holds as much beyond the latest held cue.
    priming_rounds = true;
    for (int r = 0; r < MOST_PRIMING_ROUNDS; r++) {
        pthread_mutex_lock(&voice_lock);
        int64_t latest = latest_held_ns;
        pthread_mutex_unlock(&voice_lock);
        if (fed_until_ns.load() - latest >= fed)
            break;
        run_background_round(false);
    }
    priming_rounds = false;

    pthread_mutex_lock(&voice_lock);
    priming = false;
    for (int v = 0; v < VIRTUAL_VOICES; v++) {
        if (held[v])
            voice_start(v);
        held[v] = false;
    }
    pthread_mutex_unlock(&voice_lock);
    primed_after_round = rounds_so_far();
}

long long ns_until_mixing_round()
{
    // A device holding a whole buffer has no room until it plays a period.
    int64_t wait = fed_until_ns.load() - (BUFFER_PERIODS - 1) * period_ns() - now_ns();
    return wait > 0 ? wait : 0;
}
