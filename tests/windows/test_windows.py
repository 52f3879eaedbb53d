"""The Windows program (scripts/build-windows) under Wine on a private X server.

One Wine prefix of its own (vornquist_check.wine), made when the round
starts and removed when it ends. Sound goes through Wine's ALSA driver into
a FIFO, as for the Linux program.

Without Wine, or when Wine cannot start, the round is skipped with the
reason; when CI is set in the environment (or VORNQUIST_REQUIRE_WINE=1) it
fails instead. ctest runs it as windows_round (label windows), with Wine
required; by hand, after scripts/build-windows:

    cd build && ctest -V -L windows

The zip and the installer are the newest in VORNQUIST_WINDOWS_BUILD
(build-windows/ in the current directory when unset); VORNQUIST_WINDOWS_ZIP
names another zip, VORNQUIST_WINE another Wine.
"""

import glob
import os
import shutil
import struct
import subprocess
import tempfile
import time
import unittest
import zipfile

import numpy as np

from vornquist_check.dialogue import INTRO, INTRO_END, MENU, MENU_END
from vornquist_check.harness import (NULL_SOUND, Composer, Xvfb, asset_names, build_from_environment,
                                     clock_readings, lasttime_bytes, load_bmp, panel_choices, press_until,
                                     run_on_the_system_clock, text_font, text_screen_difference, xdotool)
from vornquist_check.sound import find_cues
from vornquist_check.wine import WineCapture, WinePrefix, WindowsRun, wine_command
from vornquist_check.zones import (PRIVATE_MOUNTS, PresentRow, bind_zone, namespaces_problem, offset_of,
                                   two_other_zones, unset_tz)

run_on_the_system_clock()

# The assets the pictures and the cues are compared with.
ASSETS = build_from_environment().assets
SCREEN = "1280x1024"
# 1024 / 2 / 200: the default scale on that monitor.
SCALE = 2
BMP_SIZE = 65078


def windows_zip():
    named = os.environ.get("VORNQUIST_WINDOWS_ZIP")
    if named:
        return named
    folder = os.environ.get("VORNQUIST_WINDOWS_BUILD", "build-windows")
    found = sorted(glob.glob(os.path.join(folder, "vornquist-*-win64.zip")))
    return found[-1] if found else None


def must_not_skip():
    return bool(os.environ.get("CI")) or os.environ.get("VORNQUIST_REQUIRE_WINE") == "1"


def expected_rgb(composer, slots, colon):
    palette = np.array(composer.palette, dtype=np.int16)
    return palette[np.array(composer.compose(slots, colon=colon), dtype=np.uint8)]


class PanelFinder:
    """The 320x200 picture in a screenshot of Wine's window, which has Wine's
    own frame and title bar around the program's drawing: the frame's size is
    Wine's business, so the picture is looked for near the top left."""

    def __init__(self, composer, scale=SCALE):
        self.composer = composer
        self.scale = scale
        self.offset = None

    def picture(self, pixels):
        """The picture at the scale, shrunk to 320x200, and its stray pixels
        (the ones not in a block of one colour)."""
        x, y = self.offset
        k = self.scale
        region = pixels[y:y + 200 * k, x:x + 320 * k].astype(np.int16)
        blocks = region.reshape(200, k, 320, k, 3)
        corner = blocks[:, 0, :, 0, :]
        stray = int((blocks != corner[:, None, :, None, :]).any(axis=-1).sum())
        return corner, stray

    def locate(self, pixels):
        """Fixes the offset near the top left where the picture best matches
        the bare panel, whose static parts (the labels, the frames) are the
        same in every frame; None when the window is too small for it."""
        k = self.scale
        bare = np.array(self.composer.palette, dtype=np.int16)[
            np.array([bytearray(r[:320]) for r in self.composer.panel[:200]], dtype=np.uint8)]
        best = None
        for y in range(0, 48):
            for x in range(0, 16):
                # Only where the whole picture fits in the window: a strided
                # slice would fit one column or row short of the picture.
                if y + 200 * k > pixels.shape[0] or x + 320 * k > pixels.shape[1]:
                    continue
                region = pixels[y:y + 200 * k:k, x:x + 320 * k:k].astype(np.int16)
                wrong = int((np.abs(region - bare) > 6).any(axis=-1).sum())
                if best is None or wrong < best[0]:
                    best = (wrong, x, y)
        self.offset = best[1:] if best is not None else None
        return self.offset

    def mismatches(self, picture, slots_choices):
        """Fewest wrong pixels over the slot sets and both colon states."""
        return min(int((np.abs(picture - expected_rgb(self.composer, s, c)) > 6).any(axis=-1).sum())
                   for s in slots_choices for c in (True, False))


class WindowsRound(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.xvfb = None
        cls.prefix = None
        problem = None
        wine = wine_command(os.environ.get("VORNQUIST_WINE"))
        archive = windows_zip()
        if wine is None:
            problem = "Wine is not installed (scripts/install-deps windows)"
        elif archive is None or not os.path.isfile(archive):
            problem = "no Windows build: run scripts/build-windows first"
        if problem is None:
            cls.xvfb = Xvfb(SCREEN)
            try:
                cls.prefix = WinePrefix(cls.xvfb, wine)
            except (RuntimeError, OSError, subprocess.TimeoutExpired, IndexError) as e:
                problem = "Wine cannot start: %s" % e
        if problem is not None:
            cls.tearDownClass()
            if must_not_skip():
                raise AssertionError(problem)
            raise unittest.SkipTest(problem)
        cls.unpacked = tempfile.mkdtemp(prefix="vornquist-winzip-")
        with zipfile.ZipFile(archive) as z:
            z.extractall(cls.unpacked)
            cls.names = z.namelist()
        cls.program = glob.glob(os.path.join(cls.unpacked, "*", "vornquist.exe"))[0]

    @classmethod
    def tearDownClass(cls):
        if cls.prefix is not None:
            cls.prefix.stop()
            cls.prefix = None
        if cls.xvfb is not None:
            cls.xvfb.stop()
            cls.xvfb = None
        if getattr(cls, "unpacked", None):
            shutil.rmtree(cls.unpacked, ignore_errors=True)

    def setUp(self):
        self.user_dir = os.path.join(self.prefix.appdata, "Vornquist")
        shutil.rmtree(self.user_dir, ignore_errors=True)

    def start(self, sound, files=None, args=(), stdin=subprocess.PIPE, **kw):
        if files:
            os.makedirs(self.user_dir, exist_ok=True)
            for name, data in files.items():
                with open(os.path.join(self.user_dir, name), "wb") as f:
                    f.write(data)
        run = WindowsRun(self.prefix, self.program, sound, args, stdin, **kw)
        self.addCleanup(run.stop)
        return run

    def press_until(self, run, keysym, done, what, timeout=20):
        """Held keys are read once a frame, and under Wine on a busy machine
        a frame may come later than any fixed hold: the key is held until
        its effect is seen."""
        press_until(self.xvfb, keysym, done, what, timeout, run.stderr)

    def quit(self, run):
        """ESC, held until the program exits; its exit status."""
        self.press_until(run, "Escape", lambda: run.proc.poll() is not None, "the exit")
        return run.proc.returncode

    def commit(self, run, finder, destination, last):
        """Twelve digits and ENTER, held until row 0 shows `destination`
        (row 2 showing `last`)."""
        self.type("%02d%02d%04d%02d%02d" % destination)
        time.sleep(0.3)
        self.press_until(run, "Return", lambda: finder.mismatches(
            finder.picture(run.screenshot(self.xvfb))[0],
            [[destination, now, last] for now in clock_readings()]) == 0, "row 0 showing the commit")

    def type(self, text, delay=0.2):
        for ch in text:
            xdotool(self.xvfb, "key", ch)
            time.sleep(delay)

    def test_full_screen_covers_the_monitor_with_the_largest_whole_scale(self):
        run = self.start(NULL_SOUND, args=["--fullscreen"])
        run.answer(b" 3")
        run.find_window(self.xvfb)
        composer = Composer(ASSETS)
        # 1280x1024: scale 4, the picture 1280x800 with 112 rows of black
        # above and below it.
        finder = PanelFinder(composer, scale=4)
        finder.offset = (0, 112)
        pixels, wrong, stray = self.wait_for_panel(run, finder, panel_choices, locate=False, least=(1024, 1280))
        self.assertEqual(pixels.shape[:2], (1024, 1280))
        self.assertEqual((wrong, stray), (0, 0))
        black = np.concatenate([pixels[:112], pixels[912:]])
        self.assertEqual(int(black.max()), 0)
        self.assertEqual(self.quit(run), 0)

    def wait_for_panel(self, run, finder, choices, locate=True, least=(0, 0)):
        """Takes screenshots (for 30 s at most) until the window is at least
        `least` (rows, columns) and the panel in it shows one of what
        `choices()` gives, called after each screenshot so that the clock's
        readings are taken after the picture. Returns the last screenshot,
        the pixels that differ and those off the picture's blocks (None and
        None if the window never grew so large). With `locate` the finder
        first looks for the panel in the window."""
        deadline = time.monotonic() + 30
        pixels = wrong = stray = None
        while time.monotonic() <= deadline:
            pixels = run.screenshot(self.xvfb)
            wrong = stray = None
            if pixels.shape[0] >= least[0] and pixels.shape[1] >= least[1]:
                if locate:
                    finder.locate(pixels)
                if finder.offset is not None:
                    picture, stray = finder.picture(pixels)
                    wrong = finder.mismatches(picture, choices())
            if wrong == 0:
                break
            time.sleep(0.3)
        return pixels, wrong, stray

    def test_a_change_of_the_time_zone_shows_within_a_second_or_so(self):
        # Wine's Windows side takes its time zone from the host's: the
        # program, in a mount namespace of its own, sees another zone's file
        # bound over /etc/localtime, TZ unset. Wine tells the program's
        # window nothing of it; the tick's _tzset finds it, and the frame
        # that tick wakes reads the new zone. Wine's GDI window then shows
        # that frame at once or, now and then, only when the next wake's
        # frame comes, half a second on: hence the half second more here
        # than on Linux.
        problem = namespaces_problem()
        if problem:
            self.skipTest(problem)
        zones = two_other_zones()
        if zones is None:
            self.skipTest("fewer than two usable zones installed")
        unset_tz(self)
        composer = Composer(ASSETS)
        finder = PanelFinder(composer)
        run = self.start(NULL_SOUND, before=PRIVATE_MOUNTS, unset=("TZ",))
        run.answer(b" 3")
        run.find_window(self.xvfb)
        _pixels, wrong, stray = self.wait_for_panel(run, finder, panel_choices)
        self.assertEqual((wrong, stray), (0, 0))
        for name, path, zone in zones:
            row = PresentRow(composer, zone)
            self.assertIsNone(bind_zone(run.proc.pid, path))
            changed = time.monotonic()
            deadline = changed + 10
            while time.monotonic() <= deadline:
                shown = row.shown_in(finder.picture(run.screenshot(self.xvfb))[0])
                read = time.monotonic()
                if shown:
                    break
                time.sleep(0.01)
            else:
                self.fail("row 1 never showed %s's %s within 10 s" % (name, row.readings))
            shown = read - changed
            print("zone %s (%s): shown after %.3f s" % (name, offset_of(zone, time.time()), shown))
            self.assertLess(shown, 1.5, "%s showed after %.2f s" % (name, shown))
        self.assertEqual(self.quit(run), 0)

    def wait_for_text(self, run, text, timeout=30):
        """Until Wine's window shows the 640x400 text screen with `text`. The
        drawing area lies in Wine's frame: its borders are alike left, right
        and below, the title bar above."""
        deadline = time.monotonic() + timeout
        wrong = None
        while time.monotonic() < deadline:
            pixels = run.screenshot(self.xvfb)
            border = (pixels.shape[1] - 640) // 2
            top = pixels.shape[0] - 400 - border
            if border >= 0 and top >= 0:
                wrong = text_screen_difference(pixels, text, text_font(ASSETS), 1, border, top)
                if wrong == 0:
                    return
            time.sleep(0.2)
        self.fail("the window does not show the text %r...: %s pixels differ" % (text[:30], wrong))

    def test_started_with_no_input_the_dialogue_is_in_the_window(self):
        # As from its icon: nothing to read on standard input. 1280x1024:
        # the text screen and the panel share one 640x400 window.
        run = self.start(NULL_SOUND, stdin=subprocess.DEVNULL)
        run.find_window(self.xvfb)
        self.wait_for_text(run, INTRO)
        # Held past Allegro's own repeat delay (250 ms): the repeat does not
        # answer the menu (a SPACE there would pick entry 3 and skip it).
        xdotool(self.xvfb, "keydown", "space")
        time.sleep(0.4)
        xdotool(self.xvfb, "keyup", "space")
        self.wait_for_text(run, MENU)
        time.sleep(0.5)
        self.wait_for_text(run, MENU, timeout=1)
        self.assertIsNone(run.proc.poll())
        xdotool(self.xvfb, "key", "3")
        finder = PanelFinder(Composer(ASSETS))
        pixels, wrong, stray = self.wait_for_panel(run, finder, panel_choices)
        self.assertEqual((wrong, stray), (0, 0))
        self.assertEqual(run.stdout(), b"")
        self.assertEqual(self.quit(run), 0)

    def wait_for_focus(self, window, what, timeout=10):
        deadline = time.monotonic() + timeout
        focus = None
        while time.monotonic() < deadline:
            focus = xdotool(self.xvfb, "getwindowfocus").stdout.strip()
            if focus == window:
                return
            time.sleep(0.1)
        self.fail("%s does not take the focus (window %s has it)" % (what, focus))

    def start_notepad(self):
        """Wine's Notepad (kept in self.notepad until stop_notepad) and its
        window."""
        self.notepad = subprocess.Popen([self.prefix.wine, "notepad"], env=self.prefix.env,
                                        stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                                        stderr=subprocess.DEVNULL, start_new_session=True)
        deadline = time.monotonic() + 30
        while time.monotonic() < deadline:
            found = xdotool(self.xvfb, "search", "--onlyvisible", "--name", "Notepad$").stdout.split()
            if found:
                return found[-1]
            time.sleep(0.2)
        self.fail("Notepad shows no window")

    def stop_notepad(self):
        if self.notepad is None:
            return
        if self.notepad.poll() is None:
            os.killpg(self.notepad.pid, 9)
            self.notepad.wait()
        self.notepad = None
        self.prefix.run("taskkill", "/f", "/im", "notepad.exe", timeout=60)

    def test_quit_after_the_focus_was_away_and_back(self):
        # Another program's window takes the focus, a click on the panel
        # takes it back, then ESC or the window's close button: the quit
        # runs to its end and the program exits with status 0. Allegro's
        # DirectDraw shut-down used to deadlock with its window thread here.
        # VORNQUIST_QUIT_ROUNDS sets how many rounds of each. Each round
        # ends its program and its Notepad whatever its outcome, so that the
        # next finds only its own windows.
        rounds = int(os.environ.get("VORNQUIST_QUIT_ROUNDS", "2"))
        composer = Composer(ASSETS)
        self.notepad = None
        for how in ("Escape", "close button"):
            for i in range(rounds):
                with self.subTest(how=how, round=i):
                    shutil.rmtree(self.user_dir, ignore_errors=True)
                    run = self.start(NULL_SOUND, args=["--sound", "3"], stdin=subprocess.DEVNULL)
                    try:
                        self.quit_after_focus_away_and_back(run, how, composer)
                    finally:
                        run.stop()
                        self.stop_notepad()

    def quit_after_focus_away_and_back(self, run, how, composer):
        window = run.find_window(self.xvfb)
        _, wrong, _ = self.wait_for_panel(run, PanelFinder(composer), panel_choices)
        self.assertEqual(wrong, 0)
        # Notepad opens (300x200 in the top left corner) and takes the focus.
        notepad = self.start_notepad()
        self.wait_for_focus(notepad, "Notepad")
        xdotool(self.xvfb, "mousemove", "--window", window, "300", "300")
        xdotool(self.xvfb, "click", "1")
        self.wait_for_focus(window, "the panel's window")
        if how == "Escape":
            try:
                self.press_until(run, "Escape", lambda: run.proc.poll() is not None, "the exit", timeout=10)
            except AssertionError as e:
                raise AssertionError("%s\n%s" % (e, run.backtraces()))
        else:
            self.click_close_button(window)
        self.assertEqual(run.wait(timeout=10), 0)
        self.assertTrue(os.path.isfile(os.path.join(self.user_dir, "lasttime")))

    def click_close_button(self, window):
        # The close button is the last of the title bar's three, at its
        # right end.
        width = int(xdotool(self.xvfb, "getwindowgeometry", window).stdout
                    .split("Geometry: ")[1].split("x")[0])
        xdotool(self.xvfb, "mousemove", "--window", window, str(width - 14), "11")
        xdotool(self.xvfb, "click", "1")

    def test_the_close_button_runs_the_whole_shut_down(self):
        # The close button ends the loop as ESC does, and the shut-down runs
        # through its pauses: its cue reaches ALSA whole before the exit.
        # (The pauses once ended at once when the quit came this way.)
        directory = tempfile.mkdtemp(prefix="vornquist-winclose-")
        self.addCleanup(shutil.rmtree, directory, True)
        capture = WineCapture(directory)
        self.addCleanup(capture.stop)
        run = self.start(capture.config, args=["--sound", "3"], stdin=subprocess.DEVNULL)
        window = run.find_window(self.xvfb)
        _, wrong, _ = self.wait_for_panel(run, PanelFinder(Composer(ASSETS)), panel_choices)
        self.assertEqual(wrong, 0)
        self.click_close_button(window)
        self.assertEqual(run.wait(timeout=10), 0)
        time.sleep(0.5)
        capture.stop()
        self.assertIsNotNone(capture.rate, "nothing was played into ALSA")
        names = [e[1] for e in find_cues(capture, ASSETS)]
        self.assertEqual(names[-1:], ["shutdown"], "cues found: %s" % names)

    def test_the_end_of_the_session_saves_the_destination(self):
        # Logging off with the program started from the Start menu (no
        # console): Windows tells the window that the session ends and then
        # ends the program. The committed destination is saved first, as a
        # lost X connection saves it on Linux. Wine's wineboot --end-session
        # sends the window the same messages.
        last = (2, 29, 2024, 23, 59)
        run = self.start(NULL_SOUND, files={"lasttime": lasttime_bytes(*last)}, args=["--sound", "3"],
                         stdin=subprocess.DEVNULL)
        run.find_window(self.xvfb)
        finder = PanelFinder(Composer(ASSETS))
        _, wrong, _ = self.wait_for_panel(run, finder, lambda: panel_choices(last_departed=last))
        self.assertEqual(wrong, 0)
        destination = (7, 4, 1976, 12, 30)
        self.commit(run, finder, destination, last)
        self.prefix.run("wineboot", "--end-session", timeout=60)
        self.assertIsNotNone(run.wait(timeout=20), "the program outlived the session")
        with open(os.path.join(self.user_dir, "lasttime"), "rb") as f:
            self.assertEqual(f.read(), lasttime_bytes(*destination))

    def test_settings_file_in_the_users_directory_sets_the_scale(self):
        run = self.start(NULL_SOUND, files={"vornquist.cfg": b"[vornquist]\nscale = 1\n"})
        run.answer(b" 3")
        run.find_window(self.xvfb)
        finder = PanelFinder(Composer(ASSETS), scale=1)
        pixels, wrong, _ = self.wait_for_panel(run, finder, panel_choices)
        self.assertEqual(wrong, 0)
        # Wine's frame is a few pixels wide: the window is not 640 wide.
        self.assertLess(pixels.shape[1], 400)
        self.assertEqual(self.quit(run), 0)

    def uninstall_entries(self):
        """The Uninstall keys in the registry that name Vornquist, as
        {key: {value name: data}}."""
        r = self.prefix.run("reg", "query", "HKLM\\Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall", "/s",
                            timeout=60)
        entries, key = {}, None
        for line in r.stdout.decode(errors="replace").splitlines():
            if line.startswith("HKEY_"):
                key = line.strip()
                entries[key] = {}
            elif key and line.startswith("    ") and "REG_" in line:
                name, _kind, data = (line.strip().split(None, 2) + [""])[:3]
                entries[key][name] = data
        return {k: v for k, v in entries.items() if v.get("DisplayName") == "Vornquist"}

    def test_the_installer_installs_starts_from_the_shortcut_and_uninstalls(self):
        installers = sorted(glob.glob(os.path.join(os.path.dirname(windows_zip()), "vornquist-*-win64.msi")))
        self.assertTrue(installers, "no installer beside the zip")
        msi = "Z:" + os.path.abspath(installers[-1]).replace("/", "\\")
        files = os.path.join(self.prefix.dir, "drive_c", "Program Files", "Vornquist")
        # The Start menu's Programs folder (Wine puts the common one's
        # shortcuts there too).
        menu = os.path.join(self.prefix.appdata, "Microsoft", "Windows", "Start Menu", "Programs")
        r = self.prefix.run("msiexec", "/i", msi, "/qn", timeout=180)
        self.assertEqual(r.returncode, 0, r.stderr[-400:])
        self.addCleanup(self.prefix.run, "msiexec", "/x", msi, "/qn", timeout=180)
        wanted = {"vornquist.exe", "LICENSE.txt", "README.txt"} | {"assets/" + a for a in asset_names(ASSETS)}
        found = {os.path.relpath(os.path.join(d, f), files) for d, _, fs in os.walk(files) for f in fs}
        self.assertEqual(found, wanted)
        self.assertTrue(os.path.isfile(os.path.join(menu, "Vornquist.lnk")), os.listdir(menu))
        entries = self.uninstall_entries()
        self.assertEqual(len(entries), 1, entries)
        entry = list(entries.values())[0]
        self.assertEqual(entry.get("DisplayVersion"), "0.11.0")
        self.assertEqual(entry.get("Publisher"), "Vornquist team")
        # The icon for Apps & features: Wine's installer writes no
        # DisplayIcon, so the installer's own property is read.
        r = subprocess.run(["msiinfo", "export", installers[-1], "Property"], capture_output=True, text=True,
                           check=True, timeout=30)
        self.assertIn("ARPPRODUCTICON\tvornquist.ico", r.stdout)

        # Started from the shortcut, as from the Start menu: no standard
        # input, so the dialogue is in the window. Wine's start hands the
        # shortcut to the shell and returns, so the window is waited for.
        run = WindowsRun(self.prefix, "start", NULL_SOUND, ["/unix", os.path.join(menu, "Vornquist.lnk")],
                         stdin=subprocess.DEVNULL)
        self.addCleanup(run.stop)
        deadline = time.monotonic() + 30
        while not run.window:
            self.assertLess(time.monotonic(), deadline, "no window from the shortcut")
            ids = xdotool(self.xvfb, "search", "--onlyvisible", "--name", "^Vornquist$").stdout.split()
            if ids:
                run.window = ids[0]
                xdotool(self.xvfb, "mousemove", "--window", run.window, "100", "100")
            time.sleep(0.2)
        self.wait_for_text(run, INTRO)
        xdotool(self.xvfb, "key", "space")
        self.wait_for_text(run, MENU)
        xdotool(self.xvfb, "key", "3")
        _, wrong, stray = self.wait_for_panel(run, PanelFinder(Composer(ASSETS)), panel_choices)
        self.assertEqual((wrong, stray), (0, 0), "the panel from the installed program")
        self.press_until(run, "Escape", lambda: not xdotool(self.xvfb, "search", "--onlyvisible", "--name",
                                                            "^Vornquist$").stdout.split(),
                         "the window going", timeout=10)

        r = self.prefix.run("msiexec", "/x", msi, "/qn", timeout=180)
        self.assertEqual(r.returncode, 0, r.stderr[-400:])
        self.assertFalse(os.path.exists(files), list(os.walk(files)))
        self.assertFalse(os.path.exists(os.path.join(menu, "Vornquist.lnk")))
        self.assertEqual(self.uninstall_entries(), {})
        # The user's own files stay.
        self.assertTrue(os.path.isfile(os.path.join(self.user_dir, "lasttime")))

    def test_the_program_has_its_icon_version_and_manifest(self):
        # wrestool (icoutils) lists the resources: the icon group with the
        # seven sizes from 16 to 256, the version details, and a manifest
        # that makes the program DPI aware per monitor.
        listed = subprocess.run(["wrestool", "-l", self.program], capture_output=True, text=True,
                                check=True, timeout=30).stdout
        self.assertIn("type=group_icon", listed)
        self.assertIn("type=version", listed)
        self.assertIn("--type=24 --name=1", listed)
        icons = subprocess.run(["wrestool", "-x", "--type=group_icon", self.program], capture_output=True,
                               check=True, timeout=30).stdout
        count = struct.unpack_from("<H", icons, 4)[0]
        # wrestool writes the group out as an .ico file: 16-byte entries.
        sizes = sorted((icons[6 + 16 * i] or 256) for i in range(count))
        self.assertEqual(sizes, [16, 24, 32, 48, 64, 128, 256])
        version = subprocess.run(["wrestool", "-x", "--raw", "--type=version", self.program], capture_output=True,
                                 check=True, timeout=30).stdout.decode("utf-16-le", errors="replace")
        for text in ("ProductName", "Vornquist", "FileVersion", "0.11", "FileDescription", "LegalCopyright"):
            self.assertIn(text, version)
        manifest = subprocess.run(["wrestool", "-x", "--raw", "--type=24", self.program], capture_output=True,
                                  check=True, timeout=30).stdout.decode()
        self.assertIn(">true/pm</dpiAware>", manifest)
        self.assertIn(">PerMonitorV2, PerMonitor</dpiAwareness>", manifest)
        self.assertIn('<supportedOS Id="{8e0f7a12-bfb3-4fe8-b9a5-48fd50a15a9a}"/>', manifest)

    def test_messages_from_a_command_prompt(self):
        # Started from cmd, as a Windows user types it: the help names the
        # Windows paths, the version, and a bad option gives status 2 (seen
        # under start /wait, which waits for a Windows program), every
        # message starting "vornquist:".
        program = "Z:" + os.path.abspath(self.program).replace("/", "\\")
        cases = [
            (["--help"], 0, [b"%APPDATA%\\Vornquist\\vornquist.cfg", b"user's directory"], b""),
            (["--version"], 0, [b"vornquist 0.11\r\n"], b""),
            (["--bogus"], 2, [], b"vornquist: unknown option -- bogus\r\nTry 'vornquist --help'.\r\n"),
            (["--scale=0"], 2, [], b"vornquist: invalid value '0' for '--scale'"),
        ]
        for args, status, said, errors in cases:
            with self.subTest(args=args):
                r = self.prefix.run("cmd", "/c", program, *args, timeout=60)
                self.assertEqual(r.returncode, status, r.stderr)
                for text in said:
                    self.assertIn(text, r.stdout)
                for linux in (b"XDG_CONFIG_HOME", b".local", b"vornquist(6)"):
                    self.assertNotIn(linux, r.stdout)
                self.assertTrue(r.stderr.startswith(errors), r.stderr)
        r = self.prefix.run("cmd", "/c", "start /wait %s --bogus & echo status %%errorlevel%%" % program, timeout=60)
        self.assertIn(b"status 2", r.stdout)

    def test_zip_holds_the_program_the_assets_the_licence_and_a_readme_only(self):
        top = {n.split("/", 1)[1] for n in self.names if "/" in n and not n.endswith("/")}
        wanted = {"vornquist.exe", "LICENSE.txt", "README.txt"} | {"assets/" + a for a in asset_names(ASSETS)}
        self.assertEqual(top, wanted)
        self.assertEqual(len({n.split("/", 1)[0] for n in self.names}), 1, self.names)

    def test_panel_commit_capture_sound_and_escape(self):
        directory = tempfile.mkdtemp(prefix="vornquist-winsound-")
        self.addCleanup(shutil.rmtree, directory, True)
        capture = WineCapture(directory)
        self.addCleanup(capture.stop)
        # A user's own lasttime is kept, and the assets are copied in beside it.
        last = (2, 29, 2024, 23, 59)
        run = self.start(capture.config, files={"lasttime": lasttime_bytes(*last)})

        # The dialogue on standard output, each key read from standard input.
        run.wait_for_output(INTRO_END)
        run.answer(b" ")
        run.wait_for_output(MENU_END)
        run.answer(b"3")
        run.find_window(self.xvfb)
        for name in asset_names(ASSETS):
            self.assertTrue(os.path.isfile(os.path.join(self.user_dir, name)), name)

        # The panel, at the monitor's default scale, once the wipe-in is over.
        composer = Composer(ASSETS)
        finder = PanelFinder(composer)
        pixels, wrong, stray = self.wait_for_panel(run, finder, lambda: panel_choices(last_departed=last),
                                                   least=(200 * SCALE, 320 * SCALE))
        if wrong is None:
            self.fail("the window is %dx%d" % pixels.shape[1::-1])
        self.assertEqual(stray, 0, "the picture is not made of %dx%d blocks" % (SCALE, SCALE))
        self.assertEqual(wrong, 0, "wrong pixels in the panel at %s" % (finder.offset,))

        # A commit: twelve digits and ENTER; row 0 shows them.
        destination = (7, 4, 1976, 12, 30)
        self.commit(run, finder, destination, last)

        # F1: the first free name, a 320x200 BMP of 65,078 bytes that shows
        # the panel.
        shot = os.path.join(self.user_dir, "screen00.bmp")
        self.press_until(run, "F1", lambda: os.path.exists(shot) and os.path.getsize(shot) == BMP_SIZE,
                         "a %d-byte screen00.bmp" % BMP_SIZE)
        bmp = load_bmp(shot)
        saved = np.frombuffer(bmp.rgb, dtype=np.uint8).reshape(200, 320, 3).astype(np.int16)
        choices = [[destination, now, last] for now in clock_readings()]
        self.assertEqual(finder.mismatches(saved, choices), 0, "the capture does not show the panel")

        # ESC: the shut-down, lasttime written, exit status 0.
        self.assertEqual(self.quit(run), 0)
        with open(os.path.join(self.user_dir, "lasttime"), "rb") as f:
            self.assertEqual(f.read(), lasttime_bytes(*destination))
        leftovers = [n for n in os.listdir(self.user_dir) if n.startswith("lasttime.")]
        self.assertEqual(leftovers, [])

        # The cues reached ALSA through Wine: the start-up cue first, the
        # twelve digits in order, the enter cue, the beeps, and the shutdown
        # cue last. Wine's sound has no clock of its own here, so only the
        # order is judged, not the timing. And when the machine is busy,
        # Allegro's mixer can be late to refill DirectSound's ring buffer,
        # which then plays its last stretch again: a cue can sound twice in a
        # row (seen once in 25 rounds, a digit three times). The program
        # took each key once (lasttime says so); what is judged here is that
        # every cue reached ALSA, in order.
        time.sleep(0.5)
        capture.stop()
        self.assertIsNotNone(capture.rate, "nothing was played into ALSA")
        # The round lasts some 15 s; a much longer stream is no real-time
        # capture, and searching it would take minutes.
        seconds = len(capture.samples()) / capture.rate
        self.assertLess(seconds, 40, "the capture holds %.1f s of sound" % seconds)
        events = find_cues(capture, ASSETS)
        names = [e[1] for e in events]
        said = "cues found: %s" % ["%.2f %s" % (e[0], e[1]) for e in events]
        self.assertEqual(names[0], "startup", said)
        self.assertEqual(names[-1], "shutdown", said)
        digits = [n for n in names if n.isdigit()]
        once = [d for i, d in enumerate(digits) if i == 0 or d != digits[i - 1]]
        self.assertEqual("".join(once), "070419761230", said)
        self.assertGreaterEqual(names.count("enter"), 1, said)
        self.assertGreater(names.index("enter"), len(names) - 1 - names[::-1].index("0"), said)
        self.assertGreater(names.count("sec_beep"), 2, said)
        self.assertEqual(run.stderr().count(b"vornquist:"), 0, run.stderr())


if __name__ == "__main__":
    unittest.main()
