"""The Present Time row follows the system's clock while the program runs:
the wall clock stepped forward and back, a stop with the clock moved
meanwhile, and the time zone changed as a desktop changes it.

The wall clock is moved for the program alone: libfaketime gives it an
offset read from a file that the test rewrites (the monotonic clock, which
paces the frames and the tick, stays real). The time zone is changed for
the program alone in a private mount namespace of its own, where
/etc/localtime is replaced (vornquist_check.zones).
"""

import os
import shutil
import signal
import subprocess
import tempfile
import time
import unittest

from vornquist_check.harness import ProgramTest, build_from_environment
from vornquist_check.zones import (PRIVATE_MOUNTS, PresentRow, bind_zone, namespaces_problem, offset_of,
                                   overlay_etc_prefix, overlay_problem, repoint_link, two_other_zones, unset_tz)

BUILD = build_from_environment()

# A step of the wall clock shows on the next tick's frame, at most half a
# second on; a continued program shows the time at once.
STEP_SHOWS_WITHIN = 1.0
CONTINUE_SHOWS_WITHIN = 0.5
ZONE_SHOWS_WITHIN = 1.0


def faketime_library():
    """libfaketime's library for threaded programs, or None."""
    r = subprocess.run(["dpkg", "-L", "libfaketime"], capture_output=True, text=True)
    for line in r.stdout.splitlines():
        if line.endswith("/libfaketimeMT.so.1") and os.path.exists(line):
            return line
    return None


def wait_row_shows(run, row, timeout):
    """Screenshots until the window shows the PresentRow `row`; the
    monotonic time when the first that shows it had been read (the row
    showed it by then)."""
    deadline = time.monotonic() + timeout
    # One look at least: a timeout of 0 asks whether it shows now.
    shown = row.shown_in(run.panel_picture())
    read = time.monotonic()
    while not shown and read <= deadline:
        time.sleep(0.01)
        shown = row.shown_in(run.panel_picture())
        read = time.monotonic()
    if shown:
        return read
    raise AssertionError("row 1 never showed %s in %s s" % (row.readings, timeout))


class ClockSteps(ProgramTest):
    """The wall clock moved under the running program."""

    build = BUILD

    def setUp(self):
        library = faketime_library()
        if library is None:
            self.skipTest("libfaketime is not installed (scripts/install-deps test)")
        super().setUp()
        self.offset_dir = tempfile.mkdtemp(prefix="vornquist-clock-")
        self.addCleanup(shutil.rmtree, self.offset_dir, True)
        self.offset_file = os.path.join(self.offset_dir, "offset")
        self.set_offset(0)
        self.env = {"LD_PRELOAD": library, "FAKETIME_TIMESTAMP_FILE": self.offset_file, "FAKETIME_NO_CACHE": "1",
                    "FAKETIME_DONT_FAKE_MONOTONIC": "1", "NO_FAKE_STAT": "1",
                    # An AddressSanitizer build would refuse to start with
                    # a library loaded before its runtime.
                    "ASAN_OPTIONS": ":".join(o for o in (os.environ.get("ASAN_OPTIONS"), "verify_asan_link_order=0")
                                             if o)}

    def set_offset(self, seconds):
        """The program's wall clock from now on: the real one moved by
        `seconds`. The file is replaced whole, never read half written."""
        new = self.offset_file + ".new"
        with open(new, "w") as f:
            f.write("%+d\n" % seconds)
        os.rename(new, self.offset_file)

    def test_a_step_forward_and_one_back_show_at_the_next_tick(self):
        run = self.run_program(env=self.env)
        run.start()
        offset = 0
        # 1 h 17 min on, then 1 h 3 min back twice: the second step back
        # goes behind the real clock.
        for step in (77 * 60, -63 * 60, -63 * 60):
            offset += step
            row = PresentRow(run.composer, offset=offset)
            self.set_offset(offset)
            stepped = time.monotonic()
            shown = wait_row_shows(run, row, 10) - stepped
            self.assertLess(shown, STEP_SHOWS_WITHIN, "the step to %+d s showed after %.2f s" % (offset, shown))
            print("clock stepped %+d s: shown after %.3f s" % (offset, shown))
        self.assertEqual(run.quit(), 0)

    def test_a_clock_moved_while_stopped_shows_at_the_continue(self):
        run = self.run_program(env=self.env)
        run.start()
        os.kill(run.proc.pid, signal.SIGSTOP)
        try:
            offset = 2 * 3600 + 40 * 60
            row = PresentRow(run.composer, offset=offset)
            self.set_offset(offset)
            time.sleep(1.5)
        finally:
            os.kill(run.proc.pid, signal.SIGCONT)
        continued = time.monotonic()
        shown = wait_row_shows(run, row, 10) - continued
        self.assertLess(shown, CONTINUE_SHOWS_WITHIN, "shown %.2f s after the continue" % shown)
        print("clock moved %+d s while stopped: shown %.3f s after the continue" % (offset, shown))
        self.assertEqual(run.quit(), 0)


class ZoneChanges(ProgramTest):
    """The system's time zone changed twice while the program runs, TZ
    unset: the row shows each new zone's time."""

    build = BUILD

    def setUp(self):
        problem = namespaces_problem()
        if problem:
            self.skipTest(problem)
        super().setUp()
        # The program and the test's own readings both go by /etc/localtime.
        unset_tz(self)

    def check_changes(self, change, prefix):
        zones = two_other_zones()
        if zones is None:
            self.skipTest("fewer than two usable zones installed")
        run = self.run_program(prefix=prefix)
        run.start()
        for name, path, zone in zones:
            row = PresentRow(run.composer, zone)
            self.assertIsNone(change(run.proc.pid, path))
            changed = time.monotonic()
            shown = wait_row_shows(run, row, 10) - changed
            self.assertLess(shown, ZONE_SHOWS_WITHIN, "%s showed after %.2f s" % (name, shown))
            print("zone %s (%s): shown after %.3f s" % (name, offset_of(zone, time.time()), shown))
            # And it stays.
            time.sleep(1.2)
            wait_row_shows(run, row, 0)
        self.assertEqual(run.quit(), 0)

    def test_a_zone_file_bound_over_etc_localtime_shows_within_a_second(self):
        self.check_changes(bind_zone, PRIVATE_MOUNTS)

    def test_the_etc_localtime_link_re_pointed_shows_within_a_second(self):
        problem = overlay_problem()
        if problem:
            self.skipTest(problem)
        scratch = tempfile.mkdtemp(prefix="vornquist-etc-")
        self.addCleanup(os.rmdir, scratch)
        self.check_changes(repoint_link, overlay_etc_prefix(scratch))


if __name__ == "__main__":
    unittest.main()
