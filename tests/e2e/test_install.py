"""The installed program: "cmake --install" into a staging tree, then the
staged launcher run end to end in a user's own directory.

The build directory comes from VORNQUIST_BUILD_DIR (default: build/ at the
top of the source tree). Each test gets a temporary HOME; the launcher is
run through a pseudo-terminal and the window driven on a private X server,
as a user would.
"""

import os
import shutil
import struct
import subprocess
import tempfile
import time
import unittest

from vornquist_check.dialogue import INTRO as INTRO_TEXT, MENU as MENU_TEXT
from vornquist_check.harness import (Composer, ProgramTest, asset_names, build_from_environment, clock_readings,
                                     lasttime_bytes, load_pcx, region_mismatches, screenshot_array, text_font,
                                     text_screen_difference, wait_past_text)

HERE = os.path.dirname(os.path.abspath(__file__))
SOURCE = os.path.normpath(os.path.join(HERE, "..", ".."))
BUILD_DIR = os.environ.get("VORNQUIST_BUILD_DIR", os.path.join(SOURCE, "build"))
SOURCE_ASSETS = os.path.join(SOURCE, "assets")
ASSET_NAMES = sorted(asset_names(SOURCE_ASSETS))
BUILD = build_from_environment()

_stage = None


def staging():
    """The tree "cmake --install" makes, once for the whole module."""
    global _stage
    if _stage is None:
        root = tempfile.mkdtemp(prefix="vornquist-stage-")
        r = subprocess.run(["cmake", "--install", BUILD_DIR, "--prefix", root],
                           capture_output=True, text=True, timeout=120)
        if r.returncode != 0:
            shutil.rmtree(root, ignore_errors=True)
            raise AssertionError("cmake --install %s failed:\n%s%s" % (BUILD_DIR, r.stdout, r.stderr))
        _stage = root
    return _stage


def tearDownModule():
    if _stage is not None:
        shutil.rmtree(_stage, ignore_errors=True)


def read(path):
    with open(path, "rb") as f:
        return f.read()


def write(path, data):
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, "wb") as f:
        f.write(data)


def save_pcx(width, height, rows, palette):
    """An 8-bit, one-plane, run-length coded PCX picture, as Allegro reads it."""
    stride = width + (width & 1)
    head = struct.pack("<BBBBHHHHHH", 10, 5, 1, 8, 0, 0, width - 1, height - 1, 72, 72)
    head += bytes(48) + bytes([0, 1]) + struct.pack("<HH", stride, 1)
    head += bytes(128 - len(head))
    body = bytearray()
    for row in rows:
        line = bytes(row) + bytes(stride - width)
        i = 0
        while i < len(line):
            n = 1
            while i + n < len(line) and line[i + n] == line[i] and n < 63:
                n += 1
            if n > 1 or line[i] >= 0xC0:
                body += bytes([0xC0 | n, line[i]])
            else:
                body.append(line[i])
            i += n
    return head + bytes(body) + b"\x0c" + bytes(c for rgb in palette for c in rgb)


# A Last Time Departed the user's directory holds before a run.
KEPT_LAST = (3, 14, 2001, 15, 9)


class StagedTree(unittest.TestCase):
    def test_install_holds_the_program_launcher_assets_and_desktop_files(self):
        root = staging()
        launcher = os.path.join(root, "bin", "vornquist")
        self.assertTrue(os.access(launcher, os.X_OK))
        self.assertTrue(read(launcher).startswith(b"#!/bin/sh\n"))
        self.assertTrue(os.access(os.path.join(root, "libexec", "vornquist", "vornquist"), os.X_OK))
        # Every file on the asset list, as it is in the source tree, and
        # nothing else: one that the install rules drop would go missing here.
        data = os.path.join(root, "share", "vornquist")
        self.assertEqual(sorted(os.listdir(data)), ASSET_NAMES)
        for name in ASSET_NAMES:
            self.assertEqual(read(os.path.join(data, name)), read(os.path.join(SOURCE_ASSETS, name)), name)
        self.assertEqual(len(ASSET_NAMES), 26)
        for path in ("share/applications/vornquist.desktop",
                     "share/icons/hicolor/64x64/apps/vornquist.png",
                     "share/man/man6/vornquist.6.gz"):
            self.assertTrue(os.path.isfile(os.path.join(root, path)), path)
        png = read(os.path.join(root, "share/icons/hicolor/64x64/apps/vornquist.png"))
        self.assertEqual(png[:8], b"\x89PNG\r\n\x1a\n")
        self.assertEqual(struct.unpack(">II", png[16:24]), (64, 64))


    def test_desktop_entry_runs_the_program_without_a_terminal_and_validates(self):
        entry = os.path.join(staging(), "share", "applications", "vornquist.desktop")
        text = read(entry).decode()
        self.assertIn("\nTerminal=false\n", text)
        self.assertNotIn("Terminal=true", text)
        self.assertIn("\nExec=vornquist\n", text)
        r = subprocess.run(["desktop-file-validate", entry], capture_output=True, text=True, timeout=30)
        self.assertEqual((r.returncode, r.stdout + r.stderr), (0, ""))


class LauncherRuns(ProgramTest):
    build = BUILD

    def setUp(self):
        super().setUp()
        self.stage = staging()
        self.launcher = os.path.join(self.stage, "bin", "vornquist")
        self.data = os.path.realpath(os.path.join(self.stage, "share", "vornquist"))
        self.home = tempfile.mkdtemp(prefix="vornquist-home-")
        self.addCleanup(shutil.rmtree, self.home, True)

    def launch(self, xdg_data_home=None, command=None, args=(), console=True):
        """The launcher under a pseudo-terminal, with this test's HOME."""
        env = {"HOME": self.home}
        prefix = []
        if xdg_data_home is None:
            prefix = ["env", "-u", "XDG_DATA_HOME"]
        else:
            env["XDG_DATA_HOME"] = xdg_data_home
        launcher = BUILD._replace(program=command or self.launcher)
        return self.run_program(launcher, names=[], env=env, prefix=prefix, args=args, console=console)

    def assertLinkedToInstalled(self, user_dir, names):
        for name in names:
            path = os.path.join(user_dir, name)
            self.assertTrue(os.path.islink(path), name)
            self.assertEqual(os.readlink(path), os.path.join(self.data, name))
            self.assertEqual(read(path), read(os.path.join(SOURCE_ASSETS, name)), name)

    def test_arguments_reach_the_program(self):
        run = self.launch(args=["--scale=2"])
        run.start()
        self.assertEqual(run.geometry()[2:], (640, 400))
        self.assertEqual(run.quit(), 0)
        version = self.launch(args=["--version"])
        self.assertEqual(version.wait(10), 0)
        self.assertEqual(version.read_until(b"\n"), b"vornquist 0.11\r\n")

    def test_from_the_desktop_menu_the_dialogue_is_in_the_window(self):
        # As the menu entry starts it: no terminal, standard input /dev/null.
        run = self.launch(console=False)
        run.find_window()
        deadline = time.monotonic() + 15
        wrong = None
        while time.monotonic() < deadline and wrong != 0:
            wrong = text_screen_difference(screenshot_array(self.xvfb, run.window), INTRO_TEXT,
                                           text_font(BUILD.assets), 1)
            time.sleep(0.05)
        self.assertEqual(wrong, 0, "the window does not show the introduction")
        run.keys("space")
        run.keys("3")
        wait_past_text(run, MENU_TEXT)
        run.wait_wipe_over()
        self.assertEqual(run.quit(), 0)
        user_dir = os.path.join(self.home, ".local", "share", "vornquist")
        self.assertEqual(len(read(os.path.join(user_dir, "lasttime"))), 6)
        self.assertEqual(run.stdout(), b"")
        self.assertEqual(run.stderr(), b"")

    def test_first_run_makes_the_user_directory_and_writes_there(self):
        # XDG_DATA_HOME unset: ~/.local/share/vornquist, made with its parents.
        run = self.launch()
        run.start()
        user_dir = os.path.join(self.home, ".local", "share", "vornquist")
        self.assertTrue(os.path.isdir(user_dir) and not os.path.islink(user_dir))
        self.assertLinkedToInstalled(user_dir, ASSET_NAMES)
        run.capture(directory=user_dir)
        self.assertEqual(run.quit(), 0)
        self.assertEqual(len(read(os.path.join(user_dir, "lasttime"))), 6)
        self.assertEqual(len(read(os.path.join(user_dir, "screen00.bmp"))), 65078)
        # Nothing lands where the launcher was started, nor in the installed tree.
        self.assertEqual(sorted(os.listdir(run.dir)), ["asound.conf", "stderr.txt"])
        self.assertEqual(sorted(os.listdir(self.data)), ASSET_NAMES)
        self.assertEqual(run.stderr(), b"")

        # The next run uses the same directory: the links stay as they are
        # and the lasttime written above is read back.
        before = {n: os.lstat(os.path.join(user_dir, n)).st_ino for n in ASSET_NAMES}
        again = self.launch()
        again.start()
        self.assertEqual({n: os.lstat(os.path.join(user_dir, n)).st_ino for n in ASSET_NAMES}, before)
        self.assertEqual(again.quit(), 0)
        self.assertEqual(len(read(os.path.join(user_dir, "lasttime"))), 6)

    def test_xdg_data_home_with_the_users_own_files_kept(self):
        xdg = os.path.join(self.home, "data")
        user_dir = os.path.join(xdg, "vornquist")
        # The user's own lights: every lamp a solid block of bright ivory.
        _, _, _, palette = load_pcx(os.path.join(SOURCE_ASSETS, "lights.pcx"))
        own_lights = save_pcx(27, 6, [bytearray([199] * 27)] * 6, palette)
        write(os.path.join(user_dir, "lights.pcx"), own_lights)
        # An own cue through a link of the user's, and a link left dangling
        # by an install that is gone.
        own_cue = os.path.join(self.home, "sounds", "my-error.wav")
        write(own_cue, read(os.path.join(SOURCE_ASSETS, "enter.wav")))
        os.symlink(own_cue, os.path.join(user_dir, "error.wav"))
        os.symlink("/nonexistent/vornquist/startup.wav", os.path.join(user_dir, "startup.wav"))
        write(os.path.join(user_dir, "lasttime"), lasttime_bytes(*KEPT_LAST))
        # Started through a link to the launcher elsewhere, as ~/bin would have it.
        own_bin = os.path.join(self.home, "bin")
        os.makedirs(own_bin)
        os.symlink(self.launcher, os.path.join(own_bin, "vornquist"))

        run = self.launch(xdg_data_home=xdg, command=os.path.join(own_bin, "vornquist"))
        run.start()
        picture = run.screenshot()

        self.assertEqual(read(os.path.join(user_dir, "lights.pcx")), own_lights)
        self.assertFalse(os.path.islink(os.path.join(user_dir, "lights.pcx")))
        self.assertEqual(os.readlink(os.path.join(user_dir, "error.wav")), own_cue)
        self.assertLinkedToInstalled(user_dir, [n for n in ASSET_NAMES if n not in ("lights.pcx", "error.wav")])
        self.assertFalse(os.path.exists(os.path.join(self.home, ".local")))
        # The bottom row shows the kept lasttime with the user's lamps, so the
        # program ran in that directory and took the user's sheet.
        composer = Composer(directory=user_dir)
        wrong = min(region_mismatches(composer, picture, composer.compose([now, now, KEPT_LAST], colon=c),
                                      0, 145, 320, 190)
                    for now in clock_readings() for c in (True, False))
        self.assertEqual(wrong, 0)

        self.assertEqual(run.quit(), 0)
        self.assertEqual(len(read(os.path.join(user_dir, "lasttime"))), 6)
        self.assertEqual(run.stderr(), b"")

    def test_programs_failure_status_is_passed_on(self):
        # The user's own timepanl.pcx is broken: it is kept, so the program
        # stops with its message and status 1, and so does the launcher.
        user_dir = os.path.join(self.home, ".local", "share", "vornquist")
        write(os.path.join(user_dir, "timepanl.pcx"), b"not a picture\n")
        run = self.launch()
        run.pass_dialogue()
        self.assertEqual(run.wait(), 1)
        lines = run.stderr().decode().splitlines()
        self.assertEqual(len(lines), 1, lines)
        self.assertTrue(lines[0].startswith("vornquist: cannot use the panel picture timepanl.pcx"), lines)
        self.assertEqual(read(os.path.join(user_dir, "timepanl.pcx")), b"not a picture\n")
        self.assertLinkedToInstalled(user_dir, [n for n in ASSET_NAMES if n != "timepanl.pcx"])
        self.assertFalse(os.path.exists(os.path.join(user_dir, "lasttime")))


class LauncherRefuses(unittest.TestCase):
    def test_user_directory_that_cannot_be_made_is_status_1_with_a_message(self):
        home = tempfile.mkdtemp(prefix="vornquist-home-")
        self.addCleanup(shutil.rmtree, home, True)
        # A plain file where the directory's parent should be: fails for root too.
        blocker = os.path.join(home, "data")
        write(blocker, b"")
        launcher = os.path.join(staging(), "bin", "vornquist")
        env = dict(os.environ, HOME=home, XDG_DATA_HOME=blocker, LC_ALL="C")
        r = subprocess.run([launcher], env=env, stdin=subprocess.DEVNULL, capture_output=True, timeout=30)
        self.assertEqual(r.returncode, 1)
        self.assertEqual(r.stdout, b"")  # the program never started
        self.assertEqual(r.stderr.decode(),
                         "vornquist: cannot create the directory %s/vornquist: Not a directory\n" % blocker)
        self.assertEqual(read(blocker), b"")


if __name__ == "__main__":
    unittest.main()
