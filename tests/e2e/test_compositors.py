"""The program on the Wayland desktops of today, as an X11 client of each
compositor's Xwayland: GNOME's mutter, KDE's kwin_wayland and sway, each
started headless (vornquist_check.compositors) on a 1440x900 output.

The program is started as a desktop launcher starts it, without a
terminal, and answered through its window. Keys go in through Xwayland's
XTest (xdotool with the compositor's DISPLAY); each compositor focuses the
new window itself, and all three hand it the keys. The window's pictures
are read from Xwayland (xwd); under sway and KWin also from the
compositor itself (grim; KWin's ScreenShot2), where the panel must show the
same pixels. mutter gives its pictures only as a PipeWire stream
(ScreenCast), which these tests do not read.

Under mutter the launcher's start-up sequence is followed in mutter's own
log of its start-up tracking (MUTTER_DEBUG=startup): a sequence begun on
Xwayland's root window with DESKTOP_STARTUP_ID for the X11 side, an
activation token (XDG_ACTIVATION_TOKEN) for the native Wayland side.
"""

import os
import re
import subprocess
import time
import unittest

from vornquist_check.compositors import start_for_test
from vornquist_check.dialogue import INTRO, MENU
from vornquist_check.harness import (Composer, Run, best_match, build_from_environment, full_screen_and_back,
                                     lasttime_bytes, panel_choices, screenshot_array, shrink, text_font,
                                     text_screen_difference, wait_past_text, wait_until)

BUILD = build_from_environment()
STARTUP_SEND = os.path.abspath(os.environ.get("VORNQUIST_STARTUP_SEND", "build/tests/startup_send"))
WL_ACTIVATION = os.path.abspath(os.environ.get("VORNQUIST_WL_ACTIVATION", "build/tests/wl_activation"))

# The output: the text screen's window is 640x400 (scale 1), and the
# panel's, at the largest scale whose window is at most half the output's
# height, 640x400 too (scale 2). Full screen shows either at 1280x800
# (scale 2 and 4), centred with a black band around it.
OUTPUT = "1440x900"
OUTPUT_SIZE = (1440, 900)
PANEL_SCALE = 2

OLD = (3, 14, 2020, 6, 28)
DESTINATION = "123119992359"
COMMITTED = lasttime_bytes(12, 31, 1999, 23, 59)
LOST = b"vornquist: lost the connection to the X server; the Destination Time is saved\n"

# A line of mutter's start-up tracking: GLib's message with its time of
# day (to the millisecond), then the topic.
STARTUP_LINE = re.compile(r"^\S+-Message: (\d\d):(\d\d):(\d\d\.\d\d\d): STARTUP: (.*)$")
# mutter's check of a sequence's time-out, once a second while it runs,
# with the sequence's name.
TIME_OUT_CHECK = r"Sequence used \d+ ms vs\. \d+ max: %s"
# How long after mutter has found the window the sequence may still run.
ENDED_WITHIN = 2.0


def startup_log(compositor):
    """mutter's start-up tracking so far, a list of (seconds, text): each
    line's time of day in seconds (mutter runs with TZ=UTC, so no clock
    change), counted on past midnight when the day turns."""
    lines, day = [], 0
    for line in compositor.log_text(tail=None).splitlines():
        m = STARTUP_LINE.match(line)
        if not m:
            continue
        seconds = day + int(m.group(1)) * 3600 + int(m.group(2)) * 60 + float(m.group(3))
        if lines and seconds < lines[-1][0] - 43200:
            day += 86400
            seconds += 86400
        lines.append((seconds, m.group(4)))
    return lines


def first_line(lines, pattern, after=None):
    """The first line of `lines` whose text matches pattern (a regular
    expression), after the one at index `after`, as (index, seconds,
    match); None if none does."""
    for i, (seconds, text) in enumerate(lines):
        m = re.fullmatch(pattern, text)
        if m and (after is None or i > after):
            return i, seconds, m
    return None


def wrong_panel_at(pixels, scale, x, y):
    """wrong_panel_pixels of the panel at (x, y)."""
    return wrong_panel_pixels(pixels[y:, x:], scale)


def wrong_panel_pixels(pixels, scale):
    """Pixels of the panel at the top left of `pixels`, enlarged by scale,
    that differ from the panel as it should be now; None when they are not
    scale x scale blocks or the picture is too small."""
    if pixels.shape[0] < 200 * scale or pixels.shape[1] < 320 * scale:
        return None
    picture, stray = shrink(pixels, scale)
    if stray:
        return None
    return best_match(Composer(BUILD.assets), picture, panel_choices(last_departed=OLD))


class UnderCompositor:
    """The checks under one compositor; each subclass names it in `kind`."""

    kind = None
    # Variables for the compositor itself.
    compositor_env = {}

    def setUp(self):
        self.compositor = start_for_test(self, self.kind, OUTPUT, env=self.compositor_env)

    def launch(self, window_system="x11", env=None, prefix=()):
        """A run of the X11 side, through the compositor's Xwayland (or of
        the native Wayland side), without a terminal, with an old lasttime."""
        run = Run(self.compositor, BUILD, console=False, files={"lasttime": lasttime_bytes(*OLD)},
                  env=dict({"VORNQUIST_WINDOW_SYSTEM": window_system}, **(env or {})), prefix=prefix)
        self.addCleanup(run.stop)
        return run

    def wait_for(self, what, done, timeout=15):
        """Until done() gives 0 (no pixel wrong); fails with its last answer."""
        deadline = time.monotonic() + timeout
        wrong = None
        while time.monotonic() < deadline:
            wrong = done()
            if wrong == 0:
                return
            time.sleep(0.05)
        self.fail("under %s the window does not show %s: %s pixels differ; %s"
                  % (self.kind, what, wrong, self.compositor.state()))

    def window_pixels(self, run):
        try:
            return screenshot_array(self.compositor, run.window)
        except subprocess.CalledProcessError:
            return None  # the window went just now

    def wait_for_text(self, run, text):
        font = text_font(BUILD.assets)

        def wrong():
            pixels = self.window_pixels(run)
            return None if pixels is None else text_screen_difference(pixels, text, font, 1)
        self.wait_for("the text %r..." % text[:30], wrong)

    def wait_for_panel(self, run):
        def wrong():
            pixels = self.window_pixels(run)
            return None if pixels is None else wrong_panel_pixels(pixels, PANEL_SCALE)
        self.wait_for("the panel at scale %d" % PANEL_SCALE, wrong)

    def through_dialogue(self, run):
        """The introduction and the menu in the window, each answered with
        a key, then the panel with its wipe-in over."""
        run.find_window()
        self.wait_for_text(run, INTRO)
        self.assertEqual(run.geometry()[2:], (640, 400))
        run.keys("x")
        self.wait_for_text(run, MENU)
        self.assertIsNone(run.proc.poll())
        run.keys("3")
        wait_past_text(run, MENU)
        run.wait_wipe_over()

    def test_dialogue_panel_and_a_destination_typed_then_esc(self):
        run = self.launch()
        self.through_dialogue(run)
        self.assertEqual(run.geometry()[2:], (320 * PANEL_SCALE, 200 * PANEL_SCALE))
        self.wait_for_panel(run)
        shown = self.compositor.window_picture(run.geometry())
        if shown is not None:
            # The compositor's own picture of the window: the same pixels.
            self.assertEqual(shown.shape[:2], (200 * PANEL_SCALE, 320 * PANEL_SCALE))
            self.assertEqual(wrong_panel_pixels(shown, PANEL_SCALE), 0,
                             "%s's picture of the window is not the panel" % self.kind)
        run.commit(DESTINATION)
        self.assertEqual(run.quit(), 0)
        self.assertEqual(run.read("lasttime"), COMMITTED)
        self.assertEqual(run.stdout(), b"")
        self.assertEqual(run.stderr(), b"")

    def test_full_screen_asked_and_left_again_on_the_text_screen_and_the_panel(self):
        # The window manager's full screen (its window menu's request,
        # through wmctrl) and back, on the introduction, then on the panel.
        run = self.launch()
        run.find_window()
        font = text_font(BUILD.assets)
        full_screen_and_back(run, (640, 400), OUTPUT_SIZE, (640, 400),
                             lambda pixels, scale, x, y: text_screen_difference(pixels, INTRO, font, scale, x, y))
        run.keys("x")
        self.wait_for_text(run, MENU)
        run.keys("3")
        wait_past_text(run, MENU)
        run.wait_wipe_over()
        full_screen_and_back(run, (640, 400), OUTPUT_SIZE, (320, 200), wrong_panel_at)
        run.commit(DESTINATION)
        self.assertEqual(run.quit(), 0)
        self.assertEqual(run.read("lasttime"), COMMITTED)

    def test_close_button_saves_the_destination_and_exits_0(self):
        run = self.launch()
        self.through_dialogue(run)
        run.commit(DESTINATION)
        self.compositor.close(run.window)
        self.assertEqual(run.wait(10), 0, run.stderr())
        self.assertEqual(run.read("lasttime"), COMMITTED)
        self.assertEqual(run.stderr(), b"")

    def test_compositor_killed_keeps_the_committed_destination_and_exits_1(self):
        run = self.launch()
        self.through_dialogue(run)
        run.commit(DESTINATION)
        self.compositor.kill()
        self.assertEqual(run.wait(10), 1)
        self.assertEqual(run.read("lasttime"), COMMITTED)
        self.assertEqual(run.stderr(), LOST)
        self.assertEqual([n for n in os.listdir(run.dir) if n.startswith("lasttime.")], [])


class Mutter(UnderCompositor, unittest.TestCase):
    kind = "mutter"
    # mutter logs its start-up tracking, with times in UTC.
    compositor_env = {"MUTTER_DEBUG": "startup", "TZ": "UTC"}

    def wait_for_startup_line(self, pattern, seconds, what, after=None):
        """The first line of mutter's start-up tracking that matches
        pattern, as first_line gives it, waited for up to `seconds`."""
        found = []

        def there():
            found[:] = [first_line(startup_log(self.compositor), pattern, after)]
            return found[0] is not None
        try:
            wait_until(there, seconds, what, self.compositor_runs, AssertionError)
        except AssertionError as e:
            raise AssertionError("%s; mutter's start-up tracking: %r"
                                 % (e, [t for _, t in startup_log(self.compositor)][-30:]))
        return found[0]

    def compositor_runs(self):
        self.assertIsNone(self.compositor.proc.poll(), self.compositor.state())

    def assert_not_timed_out(self, sequence):
        """mutter did not end the sequence itself, as it does one that runs
        past its time-out."""
        if first_line(startup_log(self.compositor), "Timed out sequence " + re.escape(sequence)) is not None:
            self.fail("mutter ended the sequence %s itself, on its time-out" % sequence)

    def test_a_launchers_sequence_ends_when_the_x11_window_shows(self):
        # A launcher's sequence, named as launchers name them (with the
        # time of the launch), without WMCLASS: mutter ties it to the window
        # only through the window's _NET_STARTUP_ID.
        sent = subprocess.run([STARTUP_SEND, "vornquist-%d-test-launcher_TIME" % os.getpid(), "Vornquist"],
                              env=self.compositor.env(), capture_output=True, text=True, timeout=10)
        self.assertEqual(sent.returncode, 0, sent.stderr)
        sequence = sent.stdout.strip()
        quoted = re.escape(sequence)
        self.wait_for_startup_line(r"Received startup initiated for %s wmclass \(unset\)" % quoted, 10,
                                   "mutter's new sequence")
        run = self.launch(env={"DESKTOP_STARTUP_ID": sequence}, prefix=["env", "-u", "XDG_ACTIVATION_TOKEN"])
        window = int(run.find_window(), 0)
        at, found, m = self.wait_for_startup_line(
            'Found startup sequence for window (0x[0-9a-f]+) ID "%s"' % quoted, 10, "mutter finding the window")
        self.assertEqual(int(m.group(1), 16), window, "mutter tied the sequence to another window")
        # Waited for past mutter's own time-out (15 s), which would end the
        # sequence too.
        _, ended, _ = self.wait_for_startup_line("Received startup completed for " + quoted, 20,
                                                 "the sequence's end", after=at)
        self.assert_not_timed_out(sequence)
        self.assertLessEqual(ended - found, ENDED_WITHIN,
                             "the sequence ended %.3f s after mutter found its window" % (ended - found))
        self.assertIsNone(run.proc.poll(), run.stderr())

    def test_an_activation_token_ends_when_the_native_window_shows(self):
        got = subprocess.run([WL_ACTIVATION, "10"], env=self.compositor.env(), capture_output=True, text=True,
                             timeout=20)
        self.assertEqual(got.returncode, 0, got.stderr)
        token = got.stdout.strip()
        self.assertRegex(token, r"^\S+$")
        quoted = re.escape(token)
        # mutter tracks the token as a start-up sequence: its check of the
        # sequences' time-out, once a second, names it while it runs.
        seen, _, _ = self.wait_for_startup_line(TIME_OUT_CHECK % quoted, 10, "mutter's sequence for the token")
        run = self.launch("wayland", env={"XDG_ACTIVATION_TOKEN": token}, prefix=["env", "-u", "DESKTOP_STARTUP_ID"])
        # The window mutter finds for the native side (a Wayland window, "W"
        # and a number), unless the program cannot open one.
        shown = []

        def window_or_exit():
            shown[:] = [first_line(startup_log(self.compositor), r"Applying startup props to (W\d+) id .*", seen)]
            return shown[0] is not None or run.proc.poll() is not None
        wait_until(window_or_exit, 15, "the native window", failure=AssertionError)
        if shown[0] is None:
            self.fail("the program exited (%s) before its window showed: %r" % (run.proc.returncode, run.stderr()))
        at, found, _ = shown[0]
        # The token's sequence, the only one mutter follows, is ended:
        # mutter names no sequence when one ends, but the busy pointer it
        # set for the token goes once no sequence is left.
        _, ended, _ = self.wait_for_startup_line("Setting default cursor", 10, "the token's end", after=seen)
        named = {m.group(1) for m in (re.fullmatch(TIME_OUT_CHECK % "(.*)", t)
                                      for _, t in startup_log(self.compositor)) if m}
        self.assertEqual(named, {token}, "mutter follows other sequences than the token's")
        self.assert_not_timed_out(token)
        self.assertLessEqual(ended - found, ENDED_WITHIN,
                             "the token's sequence ended %.3f s after mutter found the window" % (ended - found))
        self.assertIsNone(run.proc.poll(), run.stderr())


class KWin(UnderCompositor, unittest.TestCase):
    kind = "kwin"


class Sway(UnderCompositor, unittest.TestCase):
    kind = "sway"


if __name__ == "__main__":
    unittest.main()
