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
"""

import os
import subprocess
import time
import unittest

from vornquist_check.compositors import Compositor, CompositorUnavailable
from vornquist_check.dialogue import INTRO, MENU
from vornquist_check.harness import (Composer, Run, best_match, build_from_environment, full_screen_and_back,
                                     lasttime_bytes, panel_choices, screenshot_array, shrink, text_font,
                                     text_screen_difference, wait_past_text)

BUILD = build_from_environment()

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

    def setUp(self):
        try:
            self.compositor = Compositor(self.kind, OUTPUT)
        except CompositorUnavailable as e:
            # scripts/install-deps installs all three: where the tests ask
            # for them (ctest does), a compositor that cannot start is a
            # failure, not a skip.
            if os.environ.get("VORNQUIST_REQUIRE_COMPOSITORS") == "1":
                raise
            self.skipTest("%s cannot run here: %s" % (self.kind, e))
        self.addCleanup(self.compositor.stop)

    def launch(self):
        """A run of the X11 side, through the compositor's Xwayland, without a
        terminal, with an old lasttime."""
        run = Run(self.compositor, BUILD, console=False, files={"lasttime": lasttime_bytes(*OLD)},
                  env={"VORNQUIST_WINDOW_SYSTEM": "x11"})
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


class KWin(UnderCompositor, unittest.TestCase):
    kind = "kwin"


class Sway(UnderCompositor, unittest.TestCase):
    kind = "sway"


if __name__ == "__main__":
    unittest.main()
