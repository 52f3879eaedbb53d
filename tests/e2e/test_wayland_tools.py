"""The tests' means for native Wayland windows (vornquist_check.wayland),
proved with their own native window, wl_pattern, under each headless
compositor at each output scale the native tests use: the compositor's
picture of its output holds wl_pattern's pattern exactly, each pixel a
block of the scale's size, where the compositor says the window is; keys
arrive down and up, a held key held; the compositor's full screen and its
way back; the compositor's close.

Each case is one compositor started at one scale; the table below is the
whole of it.
"""

import time
import unittest

from vornquist_check.compositors import start_for_test
from vornquist_check.wayland import PatternWindow, changed_rect, find_pattern

# (compositor, output size in device pixels, scale, mutter's logical
# layout, the pattern's block in device pixels, whether the scale is set
# while the window is shown rather than before it). mutter offers a scale
# only where the output's logical size stays at least 800x480; KWin takes
# its scale at start only, and its 1.5 comes to wl_pattern as a fractional
# scale, drawn in device pixels (blocks of 1).
CASES = (
    ("mutter", "1280x800", 1, True, 1, False),
    ("mutter", "1920x1200", 2, True, 2, False),
    ("mutter", "1920x1200", 2, True, 2, True),
    ("kwin", "1280x800", 1, False, 1, False),
    ("kwin", "1280x800", 2, False, 2, False),
    ("kwin", "1920x1200", 1.5, False, 1, False),
    ("sway", "1280x800", 1, False, 1, False),
    ("sway", "1280x800", 2, False, 2, False),
    ("sway", "1280x800", 2, False, 2, True),
)

PATTERN_W, PATTERN_H = 320, 200
HOLD = 1.2


class WaylandTools(unittest.TestCase):

    def start(self, kind, size, scale, logical):
        return start_for_test(self, kind, size, scale=scale, logical=logical)

    def pattern_at(self, compositor, block, where, what, timeout=10):
        """The output's picture once the pattern is at `where` (x, y) (or
        anywhere, for None), in blocks of `block`; fails with where it
        was."""
        deadline = time.monotonic() + timeout
        found = None
        while time.monotonic() <= deadline:
            picture = compositor.output_picture()
            found = find_pattern(picture, block)
            if found is not None and (where is None or found == where):
                return picture, found
            time.sleep(0.1)
        self.fail("%s: the pattern in blocks of %d is at %s, not %s" % (what, block, found, where))

    def check(self, kind, size, scale, logical, block, later):
        compositor = self.start(kind, size, 1 if later else scale, logical)
        width, height = compositor.width, compositor.height
        # The keyboard first: the window that maps then has its focus with
        # a keyboard (mutter adds the remote desktop's keyboard late).
        keys = compositor.keyboard()
        desktop = compositor.output_picture()
        self.assertEqual(desktop.shape, (height, width, 3), "the output's picture in device pixels")
        window = PatternWindow(compositor)
        self.addCleanup(window.stop)
        window.wait_focused()
        if later:
            self.pattern_at(compositor, 1, None, "the window at scale 1")
            compositor.set_scale(scale)

        # wl_pattern draws at the scale (a compositor may enlarge a buffer
        # of scale 1 by whole blocks itself: the picture alone cannot tell).
        window.wait_for(lambda ls: [l for l in ls if l.startswith("shown ")][-1].split()[3] == str(block),
                        "a buffer in blocks of %d" % block)

        # The pattern, exactly, where the compositor says the window is.
        picture, (x, y) = self.pattern_at(compositor, block, None, "the window")
        if kind == "mutter":
            rect = changed_rect(desktop, picture)
        else:
            rect = compositor.window_rect(window.app_id)
        # wl_pattern centres it (to a logical pixel at a whole scale).
        rx, ry, rw, rh = rect
        self.assertLessEqual(abs(x - (rx + (rw - PATTERN_W * block) // 2)), block - 1 if scale >= 2 else 0,
                             "the pattern's place in the window %s" % (rect,))
        self.assertLessEqual(abs(y - (ry + (rh - PATTERN_H * block) // 2)), block - 1 if scale >= 2 else 0,
                             "the pattern's place in the window %s" % (rect,))

        # Keys: taps, then a held key, which stays down (the compositor
        # sends its repeat's rate and delay; the repeats are the client's).
        keys.type("12")
        keys.hold("a", HOLD)
        window.wait_for(lambda ls: any(l.split()[2:4] == ["a", "up"] for l in ls if l.startswith("key ")),
                        "the held key's release")
        got = [l.split() for l in window.lines() if l.startswith("key ")]
        self.assertEqual([k[2:4] for k in got], [["1", "down"], ["1", "up"], ["2", "down"], ["2", "up"],
                                                 ["a", "down"], ["a", "up"]])
        held = int(got[5][4]) - int(got[4][4])
        self.assertGreaterEqual(held, HOLD * 1000 - 50, "the held key's time down (ms)")
        rate, delay = (int(v) for v in window.wait_line("repeat ").split()[1:])
        self.assertGreater(rate, 0)
        self.assertGreater(delay, 0)

        # Full screen: the whole output, the pattern at its centre; and back.
        lines = len(window.lines())
        compositor.fullscreen(window.app_id, True)
        configure = window.wait_line("configure ", after=lines).split()
        self.assertIn("fullscreen", configure)
        self.assertEqual((int(configure[1]), int(configure[2])), (round(width / scale), round(height / scale)))
        centre = ((width - PATTERN_W * block) // 2, (height - PATTERN_H * block) // 2)
        self.pattern_at(compositor, block, centre, "full screen")
        lines = len(window.lines())
        compositor.fullscreen(window.app_id, False)
        configure = window.wait_line("configure ", after=lines).split()
        self.assertNotIn("fullscreen", configure)
        self.pattern_at(compositor, block, (x, y), "after full screen")

        # The compositor's close: wl_pattern is asked to close and exits.
        compositor.close_native(window.app_id)
        window.wait_line("closed")
        self.assertEqual(window.wait(), 0)


def _case(case):
    def test(self):
        self.check(*case)
    test.__doc__ = "%s, %s at scale %s%s" % (case[0], case[1], case[2], ", set later" if case[5] else "")
    return test


for _c in CASES:
    setattr(WaylandTools, "test_%s_scale_%s%s" % (_c[0], str(_c[2]).replace(".", "_"), "_later" if _c[5] else ""),
            _case(_c))


if __name__ == "__main__":
    unittest.main()
