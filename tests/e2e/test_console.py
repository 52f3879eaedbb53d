"""The console dialogue, the same dialogue in the window when there is no
terminal, the quick start, and quitting: ESC, the close button, signals, no
display."""

import functools
import itertools
import os
import select
import shutil
import signal
import subprocess
import tempfile
import termios
import time
import unittest

from vornquist_check.dialogue import CLEAR, INTRO, INTRO_END, MENU, MENU_END
from vornquist_check.harness import (Composer, ProgramTest, Run, Xvfb, best_match, build_from_environment,
                                     lasttime_bytes, panel_choices, screenshot_array, shrink, text_font,
                                     text_screen_difference, xdotool)

BUILD = build_from_environment()


class ConsoleDialogue(ProgramTest):
    build = BUILD

    def test_intro_and_menu_are_the_exact_texts_with_a_clear_between_and_no_echo(self):
        run = self.run_program()
        run.read_until(INTRO_END)
        time.sleep(0.2)
        run.read_until(INTRO_END)
        self.assertEqual(run.console_text(), INTRO, "the intro is not shown whole before the key")
        run.send(b"x")
        run.read_until(MENU_END)
        run.send(b"3")
        run.find_window()
        run.wait_first_frame()  # ESC is looked at once the frames run
        run.read_until(MENU_END + b"\r\n")
        self.assertEqual(run.console_text(), INTRO + CLEAR + MENU + b"\n")
        self.assertEqual(run.quit(), 0)
        self.assertEqual(run.console_text(), INTRO + CLEAR + MENU + b"\n", "something was printed after the menu")
        self.assertEqual(run.stderr(), b"")
        self.assertEqual(termios.tcgetattr(run.slave), run.modes_before)

    def test_any_key_passes_the_intro_and_a_function_key_is_one_key(self):
        # ESC passes the intro without ending the program; a function key's
        # escape sequence is one key, so it does not also answer the menu.
        for intro_key, menu_key in ((b"\033", b"\033OP"), (b"\r", b"\033[15~"), (b"\033[A", b"q")):
            run = Run(self.xvfb, BUILD)
            try:
                run.read_until(INTRO_END)
                run.send(intro_key)
                run.read_until(MENU_END)
                time.sleep(0.3)
                self.assertIsNone(run.proc.poll())
                self.assertNotIn(b"\033[H\033[2J" + MENU + b"\033", run.out)
                run.send(menu_key)
                run.find_window()
                run.wait_first_frame()
                self.assertEqual(run.quit(), 0)
                self.assertEqual(termios.tcgetattr(run.slave), run.modes_before)
            finally:
                run.stop()

    def test_signal_during_the_dialogue_ends_the_program_with_the_terminal_restored(self):
        for sig in (signal.SIGTERM, signal.SIGINT, signal.SIGHUP):
            run = Run(self.xvfb, BUILD)
            try:
                run.read_until(INTRO_END)
                time.sleep(0.1)
                self.assertNotEqual(termios.tcgetattr(run.slave), run.modes_before,
                                    "the key is not read in raw mode")
                run.proc.send_signal(sig)
                self.assertEqual(run.wait(5), -sig)
                self.assertEqual(termios.tcgetattr(run.slave), run.modes_before)
                self.assertFalse(os.path.exists(run.path("lasttime")))
            finally:
                run.stop()

    def test_keys_from_a_pipe_answer_the_dialogue_and_its_end_counts_as_keys(self):
        # A script: the keys come from the pipe; "x4" answers both prompts,
        # and "x" alone leaves the menu to the end of input (entry 3).
        for keys in (b"x4", b"x"):
            with self.subTest(keys=keys):
                run = Run(self.xvfb, BUILD)
                run.proc.kill()
                run.proc.wait()
                p = subprocess.Popen([BUILD.program], cwd=run.dir,
                                     env=dict(self.xvfb.env(), ALSA_CONFIG_PATH=run.path("asound.conf")),
                                     stdin=subprocess.PIPE, stdout=subprocess.PIPE, stderr=subprocess.PIPE)
                try:
                    run.proc = p
                    p.stdin.write(keys)
                    p.stdin.close()
                    run.find_window()
                    run.wait_first_frame()
                    run.wait_wipe_over()
                    self.assertEqual(wrong_panel_pixels(run, 1), 0, "the window shows no panel")
                    self.assertEqual(run.quit(), 0)
                    self.assertEqual(p.stdout.read(), INTRO + MENU + b"\n", "a pipe gets no control codes")
                    self.assertEqual(p.stderr.read(), b"")
                finally:
                    if p.poll() is None:
                        p.kill()
                        p.wait()
                    p.stdout.close()
                    p.stderr.close()
                    run.stop()

    def test_the_window_stays_hidden_while_the_terminal_asks(self):
        run = self.run_program()
        run.read_until(INTRO_END)
        time.sleep(0.3)
        r = subprocess.run(["xdotool", "search", "--onlyvisible", "--name", "^Vornquist$"], env=self.xvfb.env(),
                           capture_output=True, text=True, timeout=15)
        self.assertEqual(r.stdout.split(), [])
        run.send(b" ")
        run.read_until(MENU_END)
        run.send(b"3")
        run.find_window()


def wrong_panel_pixels(run, scale, x=0, y=0):
    """Pixels of the panel at (x, y) in the window, enlarged by scale, that
    differ from the panel as it should be now; None when they are not
    scale x scale blocks, or the window went (the panel's may be a new one)."""
    try:
        pixels = screenshot_array(run.xvfb, run.window)
    except subprocess.CalledProcessError:
        return None
    if pixels.shape[0] < y + 200 * scale or pixels.shape[1] < x + 320 * scale:
        return None
    picture, stray = shrink(pixels[y:, x:], scale)
    if stray:
        return None
    return best_match(Composer(BUILD.assets), picture, panel_choices())


def settings_home(directory, settings):
    """A HOME whose settings file holds `settings`."""
    os.makedirs(os.path.join(directory, ".config", "vornquist"))
    with open(os.path.join(directory, ".config", "vornquist", "vornquist.cfg"), "w") as f:
        f.write(settings)
    return {"HOME": directory, "XDG_CONFIG_HOME": os.path.join(directory, ".config")}


# The driver of each menu entry, as install_sound is asked for it. ALSA is
# the program's own driver; the default entry asks for it first, and it
# starts on the tests' null device.
ENTRY_DRIVERS = {1: "OSSD", 2: "VQAL", 3: "VQAL", 4: "JACK"}


@functools.lru_cache(maxsize=None)
def sanitizer_runtimes():
    """The sanitizer run-times the program is linked with, as ldd finds
    them. A preloaded library comes before the program's own libraries, so
    in a sanitizer build the run-time is preloaded first, where it must be:
    AddressSanitizer refuses to start behind another library, and with that
    check turned off its LeakSanitizer now and then crashed at exit
    ("Tracer caught signal 11")."""
    out = subprocess.run(["ldd", BUILD.program], capture_output=True, text=True, timeout=30).stdout
    found = []
    for line in out.splitlines():
        name, _, rest = line.strip().partition(" => ")
        if name.startswith(("libasan.", "libubsan.", "libtsan.")) and rest:
            found.append(rest.split(" (")[0])
    return tuple(found)


def driver_run(test, env=None, **kw):
    """A run with the driver probe preloaded; driver_asked(run) then says
    which driver the program asked Allegro for."""
    log = tempfile.NamedTemporaryFile(prefix="vornquist-driver-", delete=False)
    log.close()
    test.addCleanup(os.unlink, log.name)
    e = dict(env or {})
    e.update(LD_PRELOAD=" ".join(sanitizer_runtimes() + (BUILD.driver_probe,)), VORNQUIST_DRIVER_LOG=log.name)
    run = test.run_program(env=e, **kw)
    run.driver_log = log.name
    return run


def send_key(run, keysym, which):
    """A key event sent to the program's window by another client
    (XSendEvent), as tools that type into a given window do."""
    run.find_window()
    subprocess.run([os.environ.get("VORNQUIST_SEND_KEY", "build/tests/send_key"), run.window, keysym, which],
                   env=run.xvfb.env(), check=True, timeout=10)


def thread_sleeps(pid):
    """The times all of a process's threads went to sleep so far (their
    voluntary context switches)."""
    total = 0
    for task in os.listdir("/proc/%d/task" % pid):
        try:
            with open("/proc/%d/task/%s/status" % (pid, task)) as f:
                for line in f:
                    if line.startswith("voluntary_ctxt_switches:"):
                        total += int(line.split()[1])
        except FileNotFoundError:
            pass  # a thread that ended meanwhile
    return total


def driver_asked(run, timeout=10):
    """The drivers install_sound was asked for, once it was."""
    deadline = time.monotonic() + timeout
    while time.monotonic() < deadline:
        with open(run.driver_log) as f:
            lines = f.read().splitlines()
        if lines:
            return lines
        time.sleep(0.05)
    return []


class WindowDialogue(ProgramTest):
    """Started with standard input from /dev/null and no terminal, as from
    a desktop launcher."""

    build = BUILD

    def wait_for_text(self, run, text, scale=1, x=0, y=0, timeout=15):
        deadline = time.monotonic() + timeout
        wrong = None
        while time.monotonic() < deadline:
            wrong = text_screen_difference(screenshot_array(run.xvfb, run.window), text, text_font(BUILD.assets),
                                           scale, x, y)
            if wrong == 0:
                return
            time.sleep(0.05)
        self.fail("the window does not show the text %r...: %s pixels differ" % (text[:30], wrong))

    def wait_for_panel(self, run, scale, x=0, y=0, timeout=20):
        deadline = time.monotonic() + timeout
        wrong = None
        while time.monotonic() < deadline:
            run.find_window()
            wrong = wrong_panel_pixels(run, scale, x, y)
            if wrong == 0:
                return
            time.sleep(0.1)
        self.fail("the window does not show the panel: %s pixels differ" % wrong)

    def test_introduction_key_menu_then_entry_4s_driver_and_esc_quits(self):
        # 640x480: the text screen's window is 640x400, the panel's 320x200.
        # 1920x1080: both are 640x400, the same window.
        for size, panel_scale in (("640x480", 1), ("1920x1080", 2)):
            with self.subTest(size=size):
                self.xvfb = Xvfb(size)
                self.addCleanup(self.xvfb.stop)
                run = driver_run(self, console=False)
                run.find_window()
                self.wait_for_text(run, INTRO)
                self.assertEqual(run.geometry()[2:], (640, 400))
                run.keys("x")
                self.wait_for_text(run, MENU)
                self.assertIsNone(run.proc.poll())
                run.keys("4")
                self.wait_for_panel(run, panel_scale)
                self.assertEqual(run.geometry()[2:], (320 * panel_scale, 200 * panel_scale))
                self.assertEqual(driver_asked(run), [ENTRY_DRIVERS[4]])
                self.assertEqual(run.quit(), 0)
                self.assertEqual(len(run.read("lasttime")), 6)
                self.assertEqual(run.stdout(), b"")
                self.assertEqual(run.stderr(), b"")

    def test_a_key_held_at_the_introduction_answers_it_once(self):
        # The X server repeats a held key (Xvfb: after 660 ms, 25 a second).
        # The key is held well past that while the menu asks: a repeat of a
        # digit would pick that entry, of SPACE entry 3. The menu waits for
        # a key of its own.
        for keysym in ("2", "space"):
            with self.subTest(key=keysym):
                run = driver_run(self, console=False)
                run.find_window()
                self.wait_for_text(run, INTRO)
                xdotool(self.xvfb, "keydown", keysym)
                try:
                    held_from = time.monotonic()
                    self.wait_for_text(run, MENU)
                    time.sleep(max(0.0, 1.5 - (time.monotonic() - held_from)))
                finally:
                    xdotool(self.xvfb, "keyup", keysym)
                time.sleep(0.3)
                self.assertIsNone(run.proc.poll())
                with open(run.driver_log) as f:
                    self.assertEqual(f.read(), "", "a repeat answered the menu")
                self.wait_for_text(run, MENU, timeout=1)
                run.keys("4")
                self.wait_for_panel(run, 1)
                self.assertEqual(driver_asked(run), [ENTRY_DRIVERS[4]])
                self.assertEqual(run.quit(), 0)

    def test_the_menu_key_never_reaches_the_panel(self):
        # However the menu key comes: held at the server well past its
        # repeat delay (Xvfb: 660 ms) into the panel; as events another
        # client sent, which leave the server's record of the keys alone;
        # pressed at the server and released only by a sent event, so that
        # the server goes on repeating it. A 4 taken by the panel would be a
        # first digit that cannot be right (ERROR), an ESC a quit.
        deliveries = {
            "held at the server": (lambda run, k: xdotool(self.xvfb, "keydown", k),
                                   lambda run, k: xdotool(self.xvfb, "keyup", k)),
            "sent": (lambda run, k: send_key(run, k, "both"), None),
            "released by a sent event": (lambda run, k: xdotool(self.xvfb, "keydown", k),
                                         lambda run, k: send_key(run, k, "release")),
        }
        for (how, (press, release)), keysym in itertools.product(deliveries.items(), ("4", "Escape")):
            with self.subTest(delivery=how, key=keysym):
                run = driver_run(self, console=False)
                try:
                    run.find_window()
                    self.wait_for_text(run, INTRO)
                    run.keys("x")
                    self.wait_for_text(run, MENU)
                    press(run, keysym)
                    self.wait_for_panel(run, 1)
                    run.wait_wipe_over()
                    if release:
                        release(run, keysym)
                    # The panel's frames have run well past the key's
                    # repeats by now: whatever of it they took would show.
                    watched_until = time.monotonic() + 1.5
                    while time.monotonic() < watched_until:
                        self.assertIsNone(run.proc.poll(), "the menu key quit the panel")
                        self.assertFalse(run.shows_error_sign(), "the menu key was typed on the panel")
                        time.sleep(0.05)
                    xdotool(self.xvfb, "keyup", keysym)
                    self.assertEqual(driver_asked(run), [ENTRY_DRIVERS[4 if keysym == "4" else 3]])
                    # Once let go of, the key is the panel's again.
                    if keysym == "4":
                        run.keys("4")
                        run.wait_error_hold()
                    self.assertEqual(run.quit(), 0)
                finally:
                    xdotool(self.xvfb, "keyup", keysym)
                    run.stop()

    def test_while_the_menu_asks_the_program_sleeps(self):
        # The menu may be left on the screen a long time. Its waits read the
        # X connection themselves, as the panel's do at rest, so Allegro's
        # background thread does not wake a thousand times a second for it:
        # what is left is the prompt's look at its key buffer and the
        # cursor's blinking, some 25 times a second.
        run = driver_run(self, console=False)
        run.find_window()
        self.wait_for_text(run, INTRO)
        run.keys("x")
        self.wait_for_text(run, MENU)
        first, started = thread_sleeps(run.proc.pid), time.monotonic()
        time.sleep(2)
        slept, took = thread_sleeps(run.proc.pid) - first, time.monotonic() - started
        self.assertLess(slept / took, 100, "%d sleeps in %.1f s while the menu asked" % (slept, took))
        run.keys("4")
        self.wait_for_panel(run, 1)
        self.assertEqual(run.quit(), 0)

    def test_a_closed_standard_input_is_no_input_too(self):
        run = driver_run(self, console=False, stdin_closed=True)
        run.find_window()
        self.wait_for_text(run, INTRO)
        run.keys("KP_Enter")
        self.wait_for_text(run, MENU)
        run.keys("1")
        self.wait_for_panel(run, 1)
        self.assertEqual(driver_asked(run), [ENTRY_DRIVERS[1]])
        self.assertEqual(run.quit(), 0)
        self.assertEqual(len(run.read("lasttime")), 6)
        self.assertEqual(run.stderr(), b"")

    def test_esc_at_the_menu_picks_entry_3(self):
        run = driver_run(self, console=False)
        run.find_window()
        self.wait_for_text(run, INTRO)
        run.keys("Escape")
        self.wait_for_text(run, MENU)
        self.assertIsNone(run.proc.poll(), "ESC passes the introduction and does not quit")
        run.keys("Escape")
        self.wait_for_panel(run, 1)
        self.assertEqual(driver_asked(run), [ENTRY_DRIVERS[3]])
        self.assertEqual(run.quit(), 0)
        self.assertEqual(len(run.read("lasttime")), 6)

    def test_close_button_and_signals_end_the_dialogue_at_once(self):
        for how in ("close button", signal.SIGTERM, signal.SIGINT, signal.SIGHUP):
            with self.subTest(how=how):
                run = Run(self.xvfb, BUILD, console=False)
                try:
                    run.find_window()
                    self.wait_for_text(run, INTRO)
                    start = time.monotonic()
                    if how == "close button":
                        run.close_button()
                        self.assertEqual(run.wait(5), 0)
                    else:
                        run.proc.send_signal(how)
                        self.assertEqual(run.wait(5), -how)
                    self.assertLess(time.monotonic() - start, 1.0)
                    self.assertFalse(os.path.exists(run.path("lasttime")))
                    self.assertEqual(run.stdout(), b"")
                finally:
                    run.stop()

    def test_full_screen_1920x1080_text_at_scale_2_centred_then_the_panel(self):
        self.xvfb = Xvfb("1920x1080")
        self.addCleanup(self.xvfb.stop)
        run = self.run_program(console=False, args=["--fullscreen"])
        run.find_window()
        # 1280x800 in the middle of the monitor, black around it.
        x, y = (1920 - 1280) // 2, (1080 - 800) // 2
        self.wait_for_text(run, INTRO, 2, x, y)
        self.assertEqual(run.geometry(), (0, 0, 1920, 1080))
        pixels = screenshot_array(self.xvfb, run.window)
        pixels[y:y + 800, x:x + 1280] = 0
        self.assertEqual(int(pixels.any(axis=-1).sum()), 0, "the border is not black")
        run.keys("Return")
        self.wait_for_text(run, MENU, 2, x, y)
        run.keys("2")
        # The panel at the largest scale that fits, 5, centred.
        self.wait_for_panel(run, 5, (1920 - 1600) // 2, (1080 - 1000) // 2)
        self.assertEqual(run.geometry(), (0, 0, 1920, 1080))
        self.assertEqual(run.quit(), 0)
        self.assertEqual(len(run.read("lasttime")), 6)


class QuickStart(ProgramTest):
    build = BUILD

    def test_sound_on_the_command_line_or_in_the_settings_skips_the_dialogue(self):
        home = tempfile.mkdtemp(prefix="vornquist-home-")
        self.addCleanup(shutil.rmtree, home, True)
        with_setting = settings_home(home, "[vornquist]\nsound = 2\n")
        cases = [
            ("command line", {}, ["--sound", "2"], 2),
            ("settings file", with_setting, [], 2),
            ("the command line first", with_setting, ["--sound=4"], 4),
        ]
        for how, env, args, entry in cases:
            with self.subTest(how=how):
                run = driver_run(self, env=env, args=args)
                run.find_window()
                run.wait_first_frame()
                self.assertEqual(driver_asked(run), [ENTRY_DRIVERS[entry]])
                run.wait_wipe_over()
                self.assertEqual(wrong_panel_pixels(run, 1), 0)
                self.assertEqual(run.quit(), 0)
                if select_ready(run.master):
                    run.out += os.read(run.master, 65536)
                self.assertEqual(run.out, b"", "the terminal shows the dialogue")
                self.assertEqual(run.stderr(), b"")

    def test_a_bad_sound_in_the_settings_is_one_line_and_the_dialogue_asks(self):
        home = tempfile.mkdtemp(prefix="vornquist-home-")
        self.addCleanup(shutil.rmtree, home, True)
        env = settings_home(home, "[vornquist]\nsound = 5\n")
        run = driver_run(self, env=env)
        run.start(menu_key=b"1")
        self.assertEqual(driver_asked(run), [ENTRY_DRIVERS[1]])
        self.assertEqual(run.quit(), 0, run.stderr())
        path = os.path.join(home, ".config", "vornquist", "vornquist.cfg")
        self.assertEqual(run.stderr(), ("vornquist: %s: sound = '5' is not a whole number from 1 to 4; "
                                        "the sound menu asks\n" % path).encode())
        self.assertTrue(run.console_text().startswith(INTRO), run.console_text()[:100])


def select_ready(fd):
    return bool(select.select([fd], [], [], 0)[0])


class Quitting(ProgramTest):
    build = BUILD

    def timed_quit(self, run, how):
        start = time.monotonic()
        how()
        status = run.wait(10)
        return status, time.monotonic() - start

    def test_esc_in_every_phase_runs_the_shut_down_and_exits_0(self):
        after_wipe = lambda run: (run.wait_first_frame(), run.wait_wipe_over())
        cases = [
            ("the wipe-in", lambda run: run.wait_first_frame()),
            ("an error hold", lambda run: (after_wipe(run), run.type("2"), time.sleep(0.3))),
            ("the commit wait", lambda run: (after_wipe(run), run.type("123119992359"), time.sleep(0.3))),
            ("entry", after_wipe),
        ]
        for phase, reach in cases:
            with self.subTest(phase=phase):
                run = Run(self.xvfb, BUILD, files={"lasttime": lasttime_bytes(4, 17, 1993, 8, 12)})
                try:
                    run.pass_dialogue()
                    run.find_window()
                    reach(run)
                    status, took = self.timed_quit(run, run.quit)
                    self.assertEqual(status, 0)
                    # Two rests of 500 ms between ESC and the end.
                    self.assertGreater(took, 0.9)
                    self.assertLess(took, 3.0)
                    self.assertEqual(len(run.read("lasttime")), 6)
                    self.assertEqual(run.stderr(), b"")
                finally:
                    run.stop()

    def test_close_button_and_signals_quit_like_esc(self):
        for how in ("close button", signal.SIGTERM, signal.SIGINT, signal.SIGHUP):
            with self.subTest(how=how):
                run = Run(self.xvfb, BUILD, files={"lasttime": lasttime_bytes(4, 17, 1993, 8, 12)})
                try:
                    run.start()
                    if how == "close button":
                        action = run.close_button
                    else:
                        action = lambda: run.proc.send_signal(how)
                    status, took = self.timed_quit(run, action)
                    self.assertEqual(status, 0)
                    self.assertGreater(took, 0.9)
                    # The destination (the start-up reading) replaced the old file.
                    self.assertNotEqual(run.read("lasttime"), lasttime_bytes(4, 17, 1993, 8, 12))
                    self.assertEqual(termios.tcgetattr(run.slave), run.modes_before)
                finally:
                    run.stop()

    def test_without_a_display_one_line_on_stderr_and_status_1(self):
        # The library starts before the dialogue, so nothing is asked that
        # could not be used.
        run = Run(None, BUILD)
        self.addCleanup(run.stop)
        start = time.monotonic()
        self.assertEqual(run.wait(5), 1)
        self.assertLess(time.monotonic() - start, 1.0)
        err = run.stderr()
        self.assertEqual(err.count(b"\n"), 1, err)
        self.assertTrue(err.startswith(b"vornquist: cannot start the graphics library"), err)
        self.assertIn(b"DISPLAY", err)
        if select_ready(run.master):
            run.out += os.read(run.master, 65536)
        self.assertEqual(run.out, b"")
        self.assertEqual(termios.tcgetattr(run.slave), run.modes_before)

    def test_a_lost_display_keeps_the_committed_destination(self):
        # In the entry phase at rest, and while keys are being typed.
        for typing in (False, True):
            with self.subTest(typing=typing):
                xvfb = Xvfb()
                self.addCleanup(xvfb.stop)
                run = Run(xvfb, BUILD, files={"lasttime": lasttime_bytes(3, 14, 2020, 6, 28)})
                self.addCleanup(run.stop)
                run.start()
                run.commit("123119992359")
                if typing:
                    run.type("0704")
                xvfb.proc.kill()  # the display server is gone
                self.assertEqual(run.wait(10), 1)
                self.assertEqual(run.read("lasttime"), lasttime_bytes(12, 31, 1999, 23, 59))
                self.assertEqual(run.stderr(), b"vornquist: lost the connection to the X server; "
                                               b"the Destination Time is saved\n")
                self.assertEqual(termios.tcgetattr(run.slave), run.modes_before)
                self.assertEqual([n for n in os.listdir(run.dir) if n.startswith("lasttime.")], [])


if __name__ == "__main__":
    unittest.main()
