"""The panel on today's desktops: the scaled window, full screen (with and
without a window manager, on one monitor and on two), the launcher's
start-up sequence, the command line and the settings file."""

import os
import select
import subprocess
import tempfile
import termios
import time
import unittest
import zlib

from vornquist_check.dialogue import INTRO, INTRO_END
from vornquist_check.harness import (Composer, ProgramTest, Run, TwoMonitors, Xvfb, best_match,
                                     build_from_environment, full_screen_and_back, load_bmp, panel_choices,
                                     screenshot_array, shrink, text_font, text_screen_difference)

BUILD = build_from_environment()


def show(run, scale, x=0, y=0):
    """The 320x200 picture that the window shows at (x, y), enlarged by
    scale; fails unless each picture pixel is a square block of one colour."""
    pixels = screenshot_array(run.xvfb, run.window)
    picture, stray = shrink(pixels[y:, x:], scale)
    if stray:
        raise AssertionError("%d pixels are not part of a %dx%d block" % (stray, scale, scale))
    return picture, pixels


def wrong_pixels(picture):
    """How far the picture is from the panel as it should be now."""
    return best_match(Composer(BUILD.assets), picture, panel_choices())


def wrong_panel_at(pixels, scale, x, y):
    """wrong_pixels of the picture at (x, y), enlarged by scale; None when
    its pixels are not scale x scale blocks."""
    picture, stray = shrink(pixels[y:, x:], scale)
    return None if stray else wrong_pixels(picture)


class ScaledWindow(ProgramTest):
    build = BUILD

    def test_default_scale_follows_the_screen_height_and_every_pixel_is_a_square_block(self):
        # The largest scale whose window is at most half the screen's height.
        for size, scale in (("640x480", 1), ("1920x1080", 2), ("2560x1600", 4)):
            with self.subTest(size=size):
                xvfb = Xvfb(size)
                self.addCleanup(xvfb.stop)
                run = Run(xvfb, BUILD)
                self.addCleanup(run.stop)
                run.start()
                self.assertEqual(run.geometry()[2:], (320 * scale, 200 * scale))
                picture, _ = show(run, scale)
                self.assertEqual(wrong_pixels(picture), 0)
                self.assertEqual(run.quit(), 0)

    def test_scale_3_shows_960x600_and_f1_saves_the_1x_picture(self):
        xvfb = Xvfb("1280x800")
        self.addCleanup(xvfb.stop)
        run = Run(xvfb, BUILD, args=["--scale", "3"])
        self.addCleanup(run.stop)
        run.start()
        self.assertEqual(run.geometry()[2:], (960, 600))
        picture, _ = show(run, 3)
        self.assertEqual(wrong_pixels(picture), 0)
        self.assertEqual(os.path.getsize(run.capture()), 65078)
        capture = load_bmp(run.path("screen00.bmp"))
        self.assertEqual((capture.w, capture.h), (320, 200))
        self.assertEqual(wrong_pixels(capture), 0)
        self.assertEqual(run.quit(), 0)


class FullScreen(ProgramTest):
    build = BUILD

    def check_covers(self, run, area, scale):
        """The window covers the monitor `area` (x, y, w, h), the panel
        centred in it at `scale`, black all around."""
        self.assertEqual(run.geometry(), area)
        _, _, w, h = area
        x, y = (w - 320 * scale) // 2, (h - 200 * scale) // 2
        picture, pixels = show(run, scale, x, y)
        self.assertEqual(wrong_pixels(picture), 0)
        border = pixels.copy()
        border[y:y + 200 * scale, x:x + 320 * scale] = 0
        self.assertEqual(int(border.any(axis=-1).sum()), 0, "the border is not black")

    def test_without_a_window_manager_the_window_covers_the_screen(self):
        xvfb = Xvfb("1024x768")
        self.addCleanup(xvfb.stop)
        run = Run(xvfb, BUILD, args=["--full"])  # shortened, as getopt_long allows
        self.addCleanup(run.stop)
        run.start()
        self.check_covers(run, (0, 0, 1024, 768), 3)
        self.assertEqual(os.path.getsize(run.capture()), 65078)
        self.assertEqual(wrong_pixels(load_bmp(run.path("screen00.bmp"))), 0)
        self.assertEqual(run.quit(), 0)

    def test_under_a_window_manager_the_window_is_full_screen(self):
        xvfb = Xvfb("1280x800")
        self.addCleanup(xvfb.stop)
        xvfb.start_window_manager()
        run = Run(xvfb, BUILD, args=["--fullscreen"])
        self.addCleanup(run.stop)
        run.start()
        deadline = time.monotonic() + 10
        state = ""
        while time.monotonic() < deadline and "_NET_WM_STATE_FULLSCREEN" not in state:
            state = subprocess.run(["xprop", "-id", run.window, "_NET_WM_STATE"], env=xvfb.env(),
                                   capture_output=True, text=True, timeout=10).stdout
            # A busy openbox may hold the request in its queue until its
            # next event.
            xvfb.poke_window_manager()
            time.sleep(0.1)
        self.assertIn("_NET_WM_STATE_FULLSCREEN", state)
        self.check_covers(run, (0, 0, 1280, 800), 4)
        self.assertEqual(run.quit(), 0)

    def test_the_window_names_the_program_and_carries_its_icon(self):
        # Desktops tie the window to the menu entry by its class, and show
        # its icon in the task switcher: the 64x64 icon of the menu entry.
        # Without vornquist.pcx the window has no icon, and runs the same.
        xvfb = Xvfb("1280x800")
        self.addCleanup(xvfb.stop)
        xvfb.start_window_manager()
        for leave_out, icon in (((), menu_icon()), (("vornquist.pcx",), None)):
            with self.subTest(leave_out=leave_out):
                run = Run(xvfb, BUILD, leave_out=leave_out)
                self.addCleanup(run.stop)
                run.start()
                said = subprocess.run(["xprop", "-id", run.window, "WM_CLASS"], env=xvfb.env(),
                                      capture_output=True, text=True, timeout=10).stdout
                self.assertEqual(said.strip(), 'WM_CLASS(STRING) = "vornquist", "Vornquist"')
                self.assertEqual(window_icon(xvfb, run.window), icon)
                self.assertEqual(run.quit(), 0)

    def test_two_monitors_the_first_one_decides(self):
        # The whole desktop is 2720x1200: by its height the default scale
        # would be 3, and full screen would span both monitors.
        screens = TwoMonitors("800x600", "1920x1200")
        self.addCleanup(screens.stop)
        windowed = Run(screens, BUILD)
        self.addCleanup(windowed.stop)
        windowed.start()
        self.assertEqual(windowed.geometry()[2:], (320, 200))
        self.assertEqual(windowed.quit(), 0)

        full = Run(screens, BUILD, args=["--fullscreen"])
        self.addCleanup(full.stop)
        full.start()
        self.check_covers(full, (0, 0, 800, 600), 2)
        self.assertEqual(full.quit(), 0)


class FollowsTheWindowManager(ProgramTest):
    """Full screen asked of the window manager (its window menu's request,
    through wmctrl) and left again, on a 1920x1080 screen under openbox:
    the 640x400 window becomes 1920x1080 with the picture at the largest
    whole scale that fits, centred on black, then 640x400 again with the
    picture as before."""

    build = BUILD

    def test_full_screen_asked_and_left_again(self):
        font = text_font(BUILD.assets)
        situations = (
            # what, whether the run has a terminal (the dialogue then goes
            # there), the picture's size, its wrong pixels at (scale, x, y)
            ("the dialogue's text screen", False, (640, 400),
             lambda pixels, scale, x, y: text_screen_difference(pixels, INTRO, font, scale, x, y)),
            ("the panel", True, (320, 200), wrong_panel_at),
        )
        xvfb = Xvfb("1920x1080")
        self.addCleanup(xvfb.stop)
        xvfb.start_window_manager()
        for what, console, picture, wrong_at in situations:
            with self.subTest(what):
                # Gone before the next run, whose window is found by name.
                run = Run(xvfb, BUILD, console=console)
                try:
                    if console:
                        run.start()
                    else:
                        run.find_window()
                    full_screen_and_back(run, (640, 400), (1920, 1080), picture, wrong_at)
                finally:
                    run.stop()

class StartupNotification(ProgramTest):
    """A launcher's start-up sequence (DESKTOP_STARTUP_ID) is named on the
    window and ended, once the window shows, with the "remove" message that
    the window manager's busy pointer waits for."""

    build = BUILD
    listener = os.path.abspath(os.environ.get("VORNQUIST_STARTUP_LISTEN", "build/tests/startup_listen"))

    def test_the_sequence_is_named_on_the_window_and_removed_when_it_shows(self):
        # An ID as launchers make them, and one that needs quoting.
        plain = "vornquist-1234-host-launcher_TIME56789"
        for startup_id, said in ((plain, "ID=" + plain),
                                 ('a "b" c\\d_TIME1', 'ID="a \\"b\\" c\\\\d_TIME1"')):
            with self.subTest(startup_id=startup_id):
                xvfb = Xvfb("1280x800")
                self.addCleanup(xvfb.stop)
                listener = subprocess.Popen([self.listener, "30"], env=xvfb.env(), stdout=subprocess.PIPE)
                self.addCleanup(listener.stdout.close)
                self.addCleanup(listener.wait, 10)
                self.addCleanup(listener.kill)
                self.assertEqual(listener.stdout.readline(), b"ready\n")
                self.xvfb = xvfb
                run = self.run_program(env={"DESKTOP_STARTUP_ID": startup_id})
                run.pass_dialogue()
                run.find_window()
                shown = time.monotonic()
                # Within 2 s of the window showing (it may have come before
                # the window was found).
                ready = select.select([listener.stdout], [], [], 2)[0]
                self.assertTrue(ready, "no start-up message within 2 s of the window showing")
                self.assertLess(time.monotonic() - shown, 2)
                self.assertEqual(listener.stdout.readline().decode(), "remove: " + said + "\n")
                prop = subprocess.run(["xprop", "-id", run.window, "_NET_STARTUP_ID"], env=xvfb.env(),
                                      capture_output=True, text=True, timeout=10).stdout
                self.assertEqual(prop.strip(), "_NET_STARTUP_ID(UTF8_STRING) = %s" % (
                    '"' + startup_id.replace("\\", "\\\\").replace('"', '\\"') + '"'))
                run.wait_first_frame()
                self.assertEqual(run.quit(), 0)


def menu_icon():
    """The menu entry's icon, packaging/vornquist.png (8-bit RGB, stored
    deflate, no filters), as _NET_WM_ICON's list: width, height, then ARGB."""
    with open(os.path.join(os.path.dirname(__file__), "..", "..", "packaging", "vornquist.png"), "rb") as f:
        data = f.read()
    w, h = int.from_bytes(data[16:20], "big"), int.from_bytes(data[20:24], "big")
    length = int.from_bytes(data[33:37], "big")
    assert data[37:41] == b"IDAT"
    raw = zlib.decompress(data[41:41 + length])
    line = 1 + 3 * w
    out = [w, h]
    for y in range(h):
        row = raw[y * line + 1:(y + 1) * line]
        out += [0xFF000000 | row[3 * x] << 16 | row[3 * x + 1] << 8 | row[3 * x + 2] for x in range(w)]
    return out


def window_icon(xvfb, window):
    """The window's _NET_WM_ICON as a list of numbers, or None without one."""
    said = subprocess.run(["xprop", "-id", window, "-notype", "32c", "_NET_WM_ICON"], env=xvfb.env(),
                          capture_output=True, text=True, timeout=10).stdout
    if "=" not in said:
        return None
    return [int(v) for v in said.split("=", 1)[1].replace(",", " ").split()]


def finished_run(args, env=None):
    """The program run with `args` in a terminal; it must end by itself.
    Returns (status, what the terminal shows, standard error, whether the
    terminal's modes are as before)."""
    run = Run(None, BUILD, args=args, env=env)
    try:
        status = run.wait(10)
        while select.select([run.master], [], [], 0.2)[0]:
            try:
                chunk = os.read(run.master, 4096)
            except OSError:
                break
            if not chunk:
                break
            run.out += chunk
        return status, run.console_text(), run.stderr(), termios.tcgetattr(run.slave) == run.modes_before
    finally:
        run.stop()


TRY_HELP = b"Try 'vornquist --help'.\n"


class CommandLine(unittest.TestCase):
    def test_answers_and_errors_end_before_the_dialogue(self):
        cases = [
            # args, status, start of standard output, standard error's first line
            (["--help"], 0, b"Usage: vornquist [OPTION]...\n", None),
            (["--version"], 0, b"vornquist 0.11\n", None),
            (["--vers"], 0, b"vornquist 0.11\n", None),
            (["--frobnicate"], 2, b"", b"vornquist: unrecognized option '--frobnicate'\n"),
            (["-h"], 2, b"", b"vornquist: invalid option -- 'h'\n"),
            (["--s", "2"], 2, b"", b"vornquist: option '--s' is ambiguous; possibilities: '--scale' '--sound'\n"),
            (["--scale", "0"], 2, b"", b"vornquist: invalid value '0' for '--scale' (a whole number from 1 to 16)\n"),
            (["--scale", "x"], 2, b"", b"vornquist: invalid value 'x' for '--scale' (a whole number from 1 to 16)\n"),
            (["--scale=17"], 2, b"", b"vornquist: invalid value '17' for '--scale' (a whole number from 1 to 16)\n"),
            (["--sca=17"], 2, b"", b"vornquist: invalid value '17' for '--scale' (a whole number from 1 to 16)\n"),
            (["--scale"], 2, b"", b"vornquist: option '--scale' requires an argument\n"),
            (["--volume", "101"], 2, b"",
             b"vornquist: invalid value '101' for '--volume' (a whole number from 0 to 100)\n"),
            (["--sound", "5"], 2, b"", b"vornquist: invalid value '5' for '--sound' (a whole number from 1 to 4)\n"),
            (["--sound=0"], 2, b"", b"vornquist: invalid value '0' for '--sound' (a whole number from 1 to 4)\n"),
            (["--fullscreen=yes"], 2, b"", b"vornquist: option '--fullscreen' doesn't allow an argument\n"),
            (["clock"], 2, b"", b"vornquist: unexpected argument 'clock'\n"),
        ]
        for args, status, out, err in cases:
            with self.subTest(args=args):
                got_status, got_out, got_err, modes_kept = finished_run(args)
                self.assertEqual(got_status, status)
                self.assertTrue(got_out.startswith(out), got_out[:200])
                self.assertNotIn(INTRO_END, got_out)
                self.assertTrue(modes_kept, "the terminal's modes changed")
                if err is None:
                    self.assertEqual(got_err, b"")
                else:
                    self.assertEqual(got_err, err + TRY_HELP)
                    self.assertEqual(got_out, b"")

    def test_help_names_the_options_keys_and_files(self):
        _, out, _, _ = finished_run(["--help"])
        for word in (b"--scale N", b"--fullscreen", b"--volume PERCENT", b"--sound N", b"--help", b"--version",
                     b"F1", b"Esc", b"Enter", b"vornquist.cfg", b"lasttime"):
            self.assertIn(word, out)


class SettingsFile(ProgramTest):
    build = BUILD

    def settings_env(self, text, via_home=False):
        """An environment whose settings file holds `text` (None: no file)."""
        base = tempfile.mkdtemp(prefix="vornquist-config-")
        self.addCleanup(subprocess.run, ["rm", "-rf", base])
        config = os.path.join(base, ".config") if via_home else os.path.join(base, "xdg")
        os.makedirs(os.path.join(config, "vornquist"))
        path = os.path.join(config, "vornquist", "vornquist.cfg")
        if text is not None:
            with open(path, "w") as f:
                f.write(text)
        env = {"HOME": base}
        if not via_home:
            env["XDG_CONFIG_HOME"] = config
        return env, path

    def window_size(self, env, args=()):
        run = self.run_program(env=env, args=args)
        run.start()
        size = run.geometry()[2:]
        self.assertEqual(run.quit(), 0)
        return size, run.stderr()

    def test_a_value_is_used_and_the_command_line_overrides_it(self):
        env, _ = self.settings_env("[vornquist]\nscale = 2\n", via_home=True)
        self.assertEqual(self.window_size(env), ((640, 400), b""))
        self.assertEqual(self.window_size(env, ["--scale=1"]), ((320, 200), b""))
        # Shortened, as getopt_long allows.
        self.assertEqual(self.window_size(env, ["--sc", "1"]), ((320, 200), b""))
        env, _ = self.settings_env("[vornquist]\nfullscreen = 1\n")
        self.assertEqual(self.window_size(env), ((640, 480), b""))

    def test_a_bad_value_is_reported_and_the_default_used(self):
        env, path = self.settings_env("[vornquist]\nscale = banana\nvolume = 40\n")
        size, err = self.window_size(env)
        self.assertEqual(size, (320, 200))
        self.assertEqual(err, ("vornquist: %s: scale = 'banana' is not a whole number from 1 to 16; "
                               "using the default\n" % path).encode())

    def test_a_missing_file_is_silent(self):
        env, _ = self.settings_env(None)
        self.assertEqual(self.window_size(env), ((320, 200), b""))


if __name__ == "__main__":
    unittest.main()
