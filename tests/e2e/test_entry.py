"""Entering a destination, F1 captures and the lasttime file, end to end."""

import os
import random
import shutil
import signal
import tempfile
import time
import unittest

from vornquist_check.harness import (Composer, ProgramTest, Run, best_match, build_from_environment, lasttime_bytes,
                                     load_bmp, panel_choices, region_mismatches)

BUILD = build_from_environment()

OLD = (3, 14, 2020, 6, 28)
HERE = os.path.dirname(os.path.abspath(__file__))
SUPPRESSIONS = os.path.normpath(os.path.join(HERE, "..", "sanitizers", "lsan.supp"))
SANITIZER_OPTIONS = ("ASAN_OPTIONS", "LSAN_OPTIONS", "UBSAN_OPTIONS", "TSAN_OPTIONS")
NOBODY = ["setpriv", "--reuid=65534", "--regid=65534", "--clear-groups", "--"]


def scratch_dir(test, mode):
    path = tempfile.mkdtemp(prefix="vornquist-place-")
    test.addCleanup(shutil.rmtree, path, ignore_errors=True)
    os.chmod(path, mode)
    return path


def sanitizer_options(env, rewrite):
    """The sanitizer options of env (over the environment's), each
    suppressions file path passed through rewrite(variable, path)."""
    options = {}
    for name in SANITIZER_OPTIONS:
        value = env.get(name, os.environ.get(name))
        if value is None:
            continue
        parts = []
        for part in value.split(":"):
            key, sep, path = part.partition("=")
            parts.append("suppressions=" + rewrite(name, path) if key == "suppressions" and sep else part)
        options[name] = ":".join(parts)
    return options


def for_another_user(test, program, env):
    """A copy of the program, and of every suppressions file the sanitizer
    options name, in a directory any user can read: the build and the
    checkout may be where another user cannot go (a clone under /root), and
    a sanitizer that cannot read its suppressions file ends the program with
    status 1. Returns the copy and the options pointing at the copies."""
    place = scratch_dir(test, 0o755)
    copy = os.path.join(place, "vornquist")
    shutil.copyfile(program, copy)
    os.chmod(copy, 0o755)

    def copied(name, path):
        if not os.path.isfile(path):
            raise AssertionError("%s names a suppressions file that is not there: %s" % (name, path))
        kept = os.path.join(place, name.lower() + ".supp")
        shutil.copyfile(path, kept)
        os.chmod(kept, 0o644)
        return kept
    return copy, sanitizer_options(env, copied)


def inside_private_directory(test):
    """The program and the leak suppressions laid out as in a checkout and
    its build, inside a directory of mode 0700, as a clone under /root is;
    returns the program's path there and LSAN_OPTIONS naming the
    suppressions file there."""
    root = scratch_dir(test, 0o700)
    program = os.path.join(root, "build", "vornquist")
    supp = os.path.join(root, "tests", "sanitizers", "lsan.supp")
    os.makedirs(os.path.dirname(program))
    os.makedirs(os.path.dirname(supp))
    shutil.copy2(BUILD.program, program)
    shutil.copyfile(SUPPRESSIONS, supp)
    lsan = [p for p in os.environ.get("LSAN_OPTIONS", "").split(":") if p and not p.startswith("suppressions=")]
    return program, {"LSAN_OPTIONS": ":".join(lsan + ["suppressions=" + supp])}


class Destination(ProgramTest):
    build = BUILD

    def test_committed_destination_is_saved_and_shown_next_run_in_row_2(self):
        run = self.run_program(files={"lasttime": lasttime_bytes(*OLD)})
        run.start()
        run.commit("123119992359")
        composer = Composer(BUILD.assets)
        # Row 0 now shows the committed destination.
        picture = run.screenshot()
        wrong = best_match(composer, picture,
                           panel_choices((12, 31, 1999, 23, 59), OLD))
        self.assertEqual(wrong, 0)
        self.assertEqual(run.quit(), 0)
        self.assertEqual(run.read("lasttime"), bytes([12, 31, 0xCF, 0x07, 23, 59]))

        # The next run, in the same directory, shows it as Last Time Departed.
        again = self.run_program(names=[], directory=run.dir)
        again.start()
        picture = again.screenshot()
        self.assertEqual(best_match(composer, picture, panel_choices(last_departed=(12, 31, 1999, 23, 59))), 0)
        capture = load_bmp(again.capture())
        self.assertEqual((capture.w, capture.h), (320, 200))
        # The clock's readings are taken after the capture, so a minute that
        # began since the screenshot is among them.
        self.assertEqual(best_match(composer, capture, panel_choices(last_departed=(12, 31, 1999, 23, 59))), 0)
        self.assertEqual(again.quit(), 0)

    def test_keypad_digits_and_keypad_enter_commit(self):
        run = self.run_program()
        run.start()
        run.keys("KP_0", "KP_7", "KP_0", "KP_4", "KP_1", "KP_9", "KP_7", "KP_6",
                 "KP_1", "KP_2", "KP_3", "KP_0")
        time.sleep(0.3)
        run.press_enter((7, 4, 1976, 12, 30), "KP_Enter")
        self.assertEqual(run.quit(), 0)
        self.assertEqual(run.read("lasttime"), lasttime_bytes(7, 4, 1976, 12, 30))

    def test_f1_writes_the_next_free_name_once_per_press(self):
        run = self.run_program()
        run.start()
        # Held until the first picture is written and 0.4 s (many frames)
        # more: still one picture.
        written = []

        def held_on():
            if not written and os.path.exists(run.path("screen00.bmp")):
                written.append(time.monotonic())
            return written and time.monotonic() - written[0] >= 0.4
        run.press_until("F1", held_on, "screen00.bmp")
        time.sleep(0.2)
        self.assertFalse(os.path.exists(run.path("screen01.bmp")))
        self.assertEqual(os.path.getsize(run.capture("screen01.bmp")), 65078)
        time.sleep(0.2)
        self.assertFalse(os.path.exists(run.path("screen02.bmp")))
        self.assertEqual(run.quit(), 0)

    def test_bad_digit_shows_the_error_sign_for_300_frames_then_the_clock(self):
        run = self.run_program(files={"lasttime": lasttime_bytes(*OLD)})
        run.start()
        composer = Composer(BUILD.assets)
        error_img = composer.compose([(1, 1, 2000, 1, 0)] * 3, error=True)
        # Each look: (when the screenshot began, when it ended, whether it
        # shows the sign), from the key on. A busy machine spaces the looks
        # out, so the sign's start and end are known to lie between two looks.
        looks = []
        run.type("2")
        typed = time.monotonic()
        while time.monotonic() - typed < 12 and not (looks and looks[-1][2] is False and any(s for _, _, s in looks)):
            before = time.monotonic() - typed
            p = run.screenshot()
            looks.append((before, time.monotonic() - typed,
                          region_mismatches(composer, p, error_img, 13, 26, 113, 53) == 0))
            time.sleep(0.05)
        shown = [i for i, (_, _, s) in enumerate(looks) if s]
        self.assertTrue(shown, "the error sign never showed")
        first, last = shown[0], shown[-1]
        self.assertEqual(shown, list(range(first, last + 1)), "the sign went and came back: %s" % looks)
        self.assertLess(last + 1, len(looks), "the sign still shows 12 s after the key")
        began_after = looks[first - 1][0] if first else 0.0
        began_before = looks[first][1]
        ended_after, ended_before = looks[last][0], looks[last + 1][1]
        # 300 frames at 70 a second.
        self.assertGreater(300 / 70, ended_after - began_before - 0.5, looks)
        self.assertLess(300 / 70, ended_before - began_after + 0.5, looks)
        # It shows at once: the look before it was less than half a second
        # after the key.
        self.assertLess(began_after, 0.5, looks)
        picture = run.screenshot()
        self.assertEqual(best_match(composer, picture, panel_choices(last_departed=OLD)), 0)
        self.assertEqual(run.quit(), 0)


class LastTimeSafety(ProgramTest):
    build = BUILD

    def test_killed_at_random_moments_of_shut_down_never_tears_lasttime(self):
        old = lasttime_bytes(*OLD)
        new = lasttime_bytes(12, 31, 1999, 23, 59)
        rng = random.Random(7)
        seen = {"old": 0, "new": 0}
        for attempt in range(10):
            run = Run(self.xvfb, BUILD, files={"lasttime": old})
            try:
                run.start()
                run.commit("123119992359")
                # The shut-down shows the bare panel half a second after
                # ESC, and saves half a second after that.
                run.press_until("Escape", run.shows_bare_panel, "the shut-down's bare panel")
                time.sleep(rng.uniform(0.3, 0.7))
                run.proc.send_signal(signal.SIGKILL)
                run.wait(5)
                content = run.read("lasttime")
                self.assertIn(content, (old, new), "attempt %d" % attempt)
                seen["old" if content == old else "new"] += 1
            finally:
                run.stop()
        print("kills before the save: %(old)d, after: %(new)d" % seen)

    def test_directory_that_cannot_be_written_keeps_the_old_file_and_exits_0(self):
        old = lasttime_bytes(*OLD)
        # Root writes anywhere, so as root the program runs as nobody: then
        # also from a build inside a directory nobody may enter.
        places = [("the build as it is", lambda: (BUILD.program, {}))]
        if os.geteuid() == 0:
            places.append(("a build inside a directory of mode 0700", lambda: inside_private_directory(self)))
        for place, make in places:
            with self.subTest(place):
                program, env = make()
                prefix = []
                if os.geteuid() == 0:
                    prefix = NOBODY
                    program, env = for_another_user(self, program, env)
                run = self.run_program(BUILD._replace(program=program), files={"lasttime": old}, prefix=prefix,
                                       env=env, before_start=lambda d: os.chmod(d, 0o555))
                self.addCleanup(os.chmod, run.dir, 0o755)
                run.start()
                run.commit("123119992359")
                run.hold("F1")
                time.sleep(0.2)
                self.assertEqual(run.quit(), 0, run.stderr())
                self.assertEqual(run.stderr(), b"")
                self.assertEqual(run.read("lasttime"), old)
                self.assertEqual(sorted(n for n in os.listdir(run.dir) if n.startswith(("lasttime", "screen"))),
                                 ["lasttime"])


if __name__ == "__main__":
    unittest.main()
