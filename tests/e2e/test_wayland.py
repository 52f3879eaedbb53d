"""The program's own Wayland window under the compositors of today's Linux
desktops, each started headless (vornquist_check.compositors): GNOME's
mutter, KDE's kwin_wayland and sway, at whole and fractional scales.

The program is started as a desktop launcher starts it, without a
terminal, in the compositor's Wayland session (VORNQUIST_WINDOW_SYSTEM
asks for the Wayland side, which a Wayland session chooses anyway). Keys
go in through each compositor's own means (vornquist_check.wayland); the
pictures are the compositor's own, of the whole output, in device pixels,
where the window's picture is found by what it must show.

At scale 1 the panel must be the very pixels of the X11 run. At the other
scales the output is 1920x1200, where the panel's default scale is 3: its
pixels must be exact 3x3 blocks in the compositor's picture, which a
compositor enlarging a smaller buffer by the desktop's scale (2, 1.5)
cannot give.
"""

import os
import shutil
import tempfile
import time
import unittest

import numpy as np

from vornquist_check.compositors import start_for_test
from vornquist_check.servers import (DESTINATION as TYPED, Recording, SoundServer, Stream, alsa_route,
                                     judge_session, typed_destination)
from vornquist_check.sound import Capture, cue_faults, find_cues
from vornquist_check.dialogue import INTRO, MENU
from vornquist_check.harness import (TEXT_W, Composer, Run, Xvfb, best_match, build_from_environment,
                                     lasttime_bytes, palette_picture, panel_choices, render_text_screen, shrink, text_font,
                                     text_screen_difference)

BUILD = build_from_environment()
APP_ID = "vornquist"

OLD = (3, 14, 2020, 6, 28)
DESTINATION = "123119992359"
COMMITTED = lasttime_bytes(12, 31, 1999, 23, 59)
LOST = b"vornquist: lost the connection to the Wayland compositor; the Destination Time is saved\n"

# (compositor, output, desktop scale, mutter's logical layout, the panel's
# scale in device pixels).
SCALES = [
    ("mutter", "1280x800", 1, False, 2),
    ("mutter", "1920x1200", 2, True, 3),
    ("kwin", "1280x800", 1, False, 2),
    ("kwin", "1920x1200", 2, False, 3),
    ("kwin", "1920x1200", 1.5, False, 3),
    ("sway", "1280x800", 1, False, 2),
    ("sway", "1920x1200", 2, False, 3),
]


def locate(picture, patch, tolerance=0):
    """Where (x, y) the picture holds the patch, each channel within
    `tolerance`; None if nowhere. The search starts from the patch's
    brightest pixel, which a dark desktop seldom has."""
    h, w = patch.shape[:2]
    if picture.shape[0] < h or picture.shape[1] < w:
        return None
    picture = np.asarray(picture, dtype=np.int16)
    patch = np.asarray(patch, dtype=np.int16)
    ay, ax = np.unravel_index(np.argmax(patch.sum(axis=2)), (h, w))
    hits = np.argwhere(np.all(np.abs(picture - patch[ay, ax]) <= tolerance, axis=2))
    for y, x in hits[:50000] - (ay, ax):
        if y < 0 or x < 0 or y + h > picture.shape[0] or x + w > picture.shape[1]:
            continue
        if (np.abs(picture[y:y + h, x:x + w] - patch) <= tolerance).all():
            return int(x), int(y)
    return None


def enlarge(pixels, scale):
    return np.repeat(np.repeat(pixels, scale, axis=0), scale, axis=1)


class Native:
    """Runs of the Wayland side under one compositor."""

    def start_compositor(self, kind, size="1280x800", scale=1, logical=False):
        compositor = start_for_test(self, kind, size, scale=scale, logical=logical)
        self.compositor = compositor
        # The keyboard first: under mutter the seat has one only from its
        # first key on.
        self.keys = compositor.keyboard()
        self.composer = Composer(BUILD.assets)
        return compositor

    def launch(self):
        run = Run(self.compositor, BUILD, console=False, files={"lasttime": lasttime_bytes(*OLD)},
                  env={"VORNQUIST_WINDOW_SYSTEM": "wayland"})
        self.addCleanup(run.stop)
        self.run_ = run
        return run

    def wait_for(self, what, found, timeout=30):
        """Until found() gives something other than None; fails after the
        timeout, naming what the last picture lacked."""
        deadline = time.monotonic() + timeout
        while time.monotonic() < deadline:
            picture = self.compositor.output_picture()
            answer = found(picture)
            if answer is not None:
                return answer
            if self.run_.proc.poll() is not None:
                self.fail("the program exited (%s) while waiting for %s: %r"
                          % (self.run_.proc.returncode, what, self.run_.stderr()))
            time.sleep(0.1)
        self.fail("under %s the output never shows %s; %s" % (self.compositor.kind, what, self.compositor.state()))

    # The dialogue's text screen at `scale` (1 in the window), where it is
    # not at `not_at`.
    def wait_for_text(self, text, scale=1, not_at=None):
        font = text_font(BUILD.assets)
        corner = enlarge(render_text_screen(text, False, font)[:16, :TEXT_W], scale)

        def found(picture):
            at = locate(picture, corner)
            if at is None or at == not_at:
                return None
            x, y = at
            return at if text_screen_difference(picture, text, font, scale, x, y) == 0 else None
        return self.wait_for("the text %r... at scale %d" % (text[:30], scale), found)

    # The panel at `scale`: its top strip (the same at any time) finds it,
    # then every pixel must be the panel's, in scale x scale blocks.
    def panel_at(self, picture, scale, last_departed=OLD, destination=None):
        choices = panel_choices(destination=destination, last_departed=last_departed)
        strip = palette_picture(self.composer, self.composer.compose(choices[0], colon=True))[:12, :]
        # The tolerance of Composer.mismatches: the palette's 6-bit levels
        # on the 8-bit scale, rounded either way.
        at = locate(picture, enlarge(strip, scale), tolerance=6)
        if at is None:
            return None
        x, y = at
        pixels = picture[y:y + 200 * scale, x:x + 320 * scale]
        if pixels.shape[:2] != (200 * scale, 320 * scale):
            return None
        shrunk, stray = shrink(pixels, scale)
        if stray or best_match(self.composer, shrunk, choices) != 0:
            return None
        return at

    def wait_for_panel(self, scale, **kwargs):
        return self.wait_for("the panel at scale %d" % scale, lambda p: self.panel_at(p, scale, **kwargs))

    def through_dialogue(self):
        """The introduction and the menu in the window, each answered with
        a key, then the panel."""
        self.wait_for_text(INTRO)
        self.keys.tap("x")
        self.wait_for_text(MENU)
        self.keys.tap("3")

    def commit_destination(self, scale):
        self.keys.type(DESTINATION)
        self.keys.tap("Return")
        self.wait_for_panel(scale, destination=(12, 31, 1999, 23, 59))


class Scales(Native, unittest.TestCase):
    """The dialogue, the panel and a destination, at each compositor's
    scales."""

    def test_dialogue_panel_and_a_destination_typed_then_esc(self):
        for kind, size, scale, logical, panel_scale in SCALES:
            with self.subTest(compositor=kind, scale=scale):
                self.start_compositor(kind, size, scale, logical)
                run = self.launch()
                self.through_dialogue()
                self.wait_for_panel(panel_scale)
                self.commit_destination(panel_scale)
                self.keys.tap("Escape")
                self.assertEqual(run.wait(10), 0, run.stderr())
                self.assertEqual(run.read("lasttime"), COMMITTED)
                self.assertEqual(run.stdout(), b"")
                self.assertEqual(run.stderr(), b"")
                self.doCleanups()


class UnderCompositor(Native):
    """What holds under each compositor at scale 1 (1280x800: the text
    screen 640x400, the panel at scale 2, full screen at scale 4)."""

    kind = None
    # Whether the compositor's window manager gives a window of a fixed
    # size full screen.
    full_screen = True

    def test_held_key_full_screen_and_the_close_button(self):
        self.start_compositor(self.kind)
        run = self.launch()
        self.wait_for_text(INTRO)
        if self.full_screen:
            # The text screen in full screen (at scale 2 it fills the
            # 1280x800 output), then in its window again.
            self.compositor.fullscreen(APP_ID, True)
            self.assertEqual(self.wait_for_text(INTRO, 2), (0, 0))
            self.compositor.fullscreen(APP_ID, False)
            self.wait_for_text(INTRO, 1, not_at=(0, 0))
        # A key held on the introduction answers it once: its repeats do
        # not choose from the menu.
        self.keys.hold("3", 1.5)
        self.wait_for_text(MENU)
        time.sleep(0.5)
        self.wait_for_text(MENU)
        self.keys.tap("3")
        self.wait_for_panel(2)
        self.commit_destination(2)
        if self.full_screen:
            # Full screen asked by the compositor (1280x800: the panel at
            # scale 4 fills it), then the window again.
            self.compositor.fullscreen(APP_ID, True)
            self.assertEqual(self.wait_for_panel(4, destination=(12, 31, 1999, 23, 59)), (0, 0))
            self.compositor.fullscreen(APP_ID, False)

            def back_in_window(picture):
                at = self.panel_at(picture, 2, destination=(12, 31, 1999, 23, 59))
                return at if at is not None and at != (0, 0) else None
            self.wait_for("the panel back at scale 2 in its window", back_in_window)
        self.compositor.close_native(APP_ID)
        self.assertEqual(run.wait(10), 0, run.stderr())
        self.assertEqual(run.read("lasttime"), COMMITTED)
        self.assertEqual(run.stderr(), b"")

    def test_fullscreen_option_covers_the_output(self):
        # --fullscreen asks the compositor before the window maps: the
        # panel at scale 4 fills the 1280x800 output.
        self.start_compositor(self.kind)
        run = Run(self.compositor, BUILD, console=False, files={"lasttime": lasttime_bytes(*OLD)},
                  env={"VORNQUIST_WINDOW_SYSTEM": "wayland"}, args=["--fullscreen", "--sound", "3"])
        self.addCleanup(run.stop)
        self.run_ = run
        self.assertEqual(self.wait_for_panel(4), (0, 0))
        self.keys.tap("Escape")
        self.assertEqual(run.wait(10), 0, run.stderr())
        self.assertEqual(run.stderr(), b"")

    def test_compositor_killed_keeps_the_committed_destination_and_exits_1(self):
        self.start_compositor(self.kind)
        run = self.launch()
        self.through_dialogue()
        self.wait_for_panel(2)
        self.commit_destination(2)
        self.compositor.kill()
        self.assertEqual(run.wait(10), 1)
        self.assertEqual(run.read("lasttime"), COMMITTED)
        self.assertEqual(run.stderr(), LOST)
        self.assertEqual([n for n in os.listdir(run.dir) if n.startswith("lasttime.")], [])


class NativeKeys:
    """What servers.typed_destination asks of a run, through the
    compositor's keyboard."""

    def __init__(self, keys, run):
        self.keys = keys
        self.run = run

    def type(self, text, delay=0.03):
        self.keys.type(text, delay)

    def hold(self, key):
        self.keys.hold(key, 0.1)

    def quit(self):
        self.keys.tap("Escape")
        return self.run.wait(10)


class Sound(Native, unittest.TestCase):
    """The cues from the Wayland window (under sway), into a file and
    through the sound servers desktops run, each cue judged over its whole
    length: the Wayland side plays through the same ALSA driver as the X11
    side, fed by the same waits."""

    # (route, the server; None: ALSA into a file)
    ROUTES = [("file", None), ("pulse", "pipewire"), ("pipewire-alsa", "pipewire"), ("pulse", "pulseaudio")]

    def test_a_typed_destination_is_heard_whole(self):
        for route, kind in self.ROUTES:
            with self.subTest(route=route, server=kind):
                compositor = self.start_compositor("sway")
                env = {"VORNQUIST_WINDOW_SYSTEM": "wayland"}
                if kind is None:
                    scratch = tempfile.mkdtemp(prefix="vornquist-sound-")
                    self.addCleanup(shutil.rmtree, scratch, True)
                    heard = Capture(scratch)
                    sound = heard.config
                else:
                    server = SoundServer(kind)
                    self.addCleanup(server.stop)
                    heard = Recording(server)
                    heard.wait_streaming()
                    env.update(server.env())
                    # The server's runtime directory is not the
                    # compositor's: its socket is named by its path.
                    env["WAYLAND_DISPLAY"] = os.path.join(compositor.dir, compositor.session["WAYLAND_DISPLAY"])
                    sound = alsa_route(route)
                self.addCleanup(heard.stop)
                run = Run(compositor, BUILD, console=False, sound=sound, env=env, args=["--sound", "3"],
                          files={"lasttime": lasttime_bytes(*OLD)})
                self.addCleanup(run.stop)
                self.run_ = run
                self.wait_for_panel(2)
                time.sleep(1.3)  # the wipe-in and the start-up cue
                keys = typed_destination(NativeKeys(self.keys, run))
                self.assertEqual(keys["status"], 0, run.stderr())
                time.sleep(0.5)
                heard.stop()
                self.assertEqual(run.stderr(), b"")
                if kind is None:
                    x, rate = heard.samples(), heard.rate
                    events = find_cues(heard, BUILD.assets)
                    names = [e[1] for e in events]
                    faults = cue_faults(x, rate, events, BUILD.assets)
                    digits = "".join(n for n in names if n.isdigit())
                else:
                    x, rate = heard.samples(), heard.rate
                    events = find_cues(Stream(x, rate), BUILD.assets)
                    f = judge_session(x, rate, events, keys, heard.time_of, BUILD.assets)
                    names, faults, digits = f["names"], f["faults"], f["digits"]
                self.assertEqual(names[0], "startup", events)
                self.assertEqual(names[-1], "shutdown", events)
                self.assertEqual(digits, TYPED, events)
                self.assertEqual(names.count("enter"), 1, events)
                self.assertGreaterEqual(names.count("sec_beep"), 8, events)
                self.assertEqual(faults, [], events)
                self.doCleanups()


class Choice(unittest.TestCase):
    """Which window system the program takes, on an X server (Xvfb) with a
    Wayland session that has no compositor behind it."""

    def setUp(self):
        self.xvfb = Xvfb()
        self.addCleanup(self.xvfb.stop)
        # A socket name in an empty directory: nothing listens there.
        empty = tempfile.mkdtemp(prefix="vornquist-no-compositor-")
        self.addCleanup(os.rmdir, empty)
        self.missing = os.path.join(empty, "wayland-0")

    def test_the_x11_side_where_the_sessions_compositor_does_not_answer(self):
        # (the environment, what stderr says first)
        cases = [
            ({"WAYLAND_DISPLAY": self.missing}, b""),
            ({"WAYLAND_DISPLAY": self.missing, "VORNQUIST_WINDOW_SYSTEM": "mir"},
             b"vornquist: VORNQUIST_WINDOW_SYSTEM='mir' is not wayland or x11; using the session's own\n"),
        ]
        for env, said in cases:
            with self.subTest(env=env):
                run = Run(self.xvfb, BUILD, env=env)
                self.addCleanup(run.stop)
                run.pass_dialogue()
                run.find_window()
                self.assertEqual(run.quit(), 0)
                self.assertEqual(run.stderr(), said)

    def test_wayland_asked_for_without_a_compositor_says_so_and_exits_1(self):
        for how in ({"args": ["--window-system", "wayland"]}, {"env": {"VORNQUIST_WINDOW_SYSTEM": "wayland"}}):
            with self.subTest(how=how):
                env = dict(how.get("env", {}), WAYLAND_DISPLAY=self.missing)
                run = Run(self.xvfb, BUILD, env=env, args=how.get("args", ()))
                self.addCleanup(run.stop)
                self.assertEqual(run.wait(5), 1)
                err = run.stderr()
                self.assertEqual(err.count(b"\n"), 1, err)
                self.assertTrue(err.startswith(b"vornquist: cannot open a window on Wayland: cannot connect to "
                                               b"the compositor"), err)
                self.assertIn(b"WAYLAND_DISPLAY", err)


class Mutter(UnderCompositor, unittest.TestCase):
    kind = "mutter"
    # mutter offers full screen only to windows it may resize (or that
    # are the monitor's size already): the panel's window keeps its size,
    # as its X11 window does there.
    full_screen = False


class KWin(UnderCompositor, unittest.TestCase):
    kind = "kwin"


class Sway(UnderCompositor, unittest.TestCase):
    kind = "sway"


if __name__ == "__main__":
    unittest.main()
