"""The Present Time row follows the system's clock while the program runs:
the wall clock stepped forward and back, a stop with the clock moved
meanwhile, and the time zone changed as a desktop changes it.

The wall clock is moved for the program alone: libfaketime gives it an
offset read from a file that the test rewrites (the monotonic clock, which
paces the frames and the tick, stays real). The time zone is changed for
the program alone in a private mount namespace of its own, where
/etc/localtime is replaced: a zone's file bound over it, or, with /etc an
overlay there, the link re-pointed the way timedatectl does it.
"""

import os
import signal
import subprocess
import tempfile
import time
import unittest
from datetime import datetime, timezone
from zoneinfo import ZoneInfo

from vornquist_check.harness import ProgramTest, build_from_environment, row_matches

BUILD = build_from_environment()

ZONEINFO = "/usr/share/zoneinfo"
# Zones to change to; the test takes the first two whose offsets differ
# from each other and from the machine's own zone, now and for the next
# ten minutes, so that the row changes at each step whatever the machine's
# zone, the time of day and the time of year.
ZONES = ("Asia/Tokyo", "America/New_York", "Asia/Kolkata", "Europe/Berlin", "America/Los_Angeles",
         "Australia/Adelaide", "Asia/Kathmandu", "Pacific/Auckland")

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


def reading(t, zone=None):
    """The row's (month, day, year, hour, minute) at the time t (seconds
    since the epoch): in the zone, or in the test's local time."""
    if zone is None:
        tm = time.localtime(t)
        return (tm.tm_mon, tm.tm_mday, tm.tm_year, tm.tm_hour, tm.tm_min)
    d = datetime.fromtimestamp(t, zone)
    return (d.month, d.day, d.year, d.hour, d.minute)


def wait_row_shows(run, offset, zone, timeout):
    """Screenshots until row 1 shows the clock moved by `offset` seconds
    (in the zone, or in local time); the monotonic time when the first
    screenshot that shows it had been read (the row showed it by then). A
    frame shows the reading it took when it was drawn, at rest up to half a
    second before the screenshot."""
    deadline = time.monotonic() + timeout
    seen = None
    while True:
        t0 = time.time()
        picture = run.panel_picture()
        read = time.monotonic()
        t1 = time.time()
        readings = {reading(t + offset, zone) for t in (t0 - 0.6, t1)}
        if picture is not None and any(row_matches(run.composer, picture, 1, r) for r in readings):
            return read
        seen = readings
        if time.monotonic() > deadline:
            raise AssertionError("row 1 never showed %s in %s s" % (sorted(seen), timeout))
        time.sleep(0.01)


def offset_of(zone, t):
    return datetime.fromtimestamp(t, zone).utcoffset()


def local_offset(t):
    return datetime.fromtimestamp(t, timezone.utc).astimezone().utcoffset()


def two_other_zones():
    """Two zones (name, ZoneInfo read from the file that will be bound) whose
    offsets differ from each other and from the local zone's from now for
    ten minutes."""
    now = time.time()
    times = (now, now + 600)
    taken = [tuple(local_offset(t) for t in times)]
    chosen = []
    for name in ZONES:
        path = os.path.join(ZONEINFO, name)
        if not os.path.exists(path):
            continue
        with open(path, "rb") as f:
            zone = ZoneInfo.from_file(f, key=name)
        offsets = tuple(offset_of(zone, t) for t in times)
        if all(all(a != b for a, b in zip(offsets, other)) for other in taken):
            taken.append(offsets)
            chosen.append((name, zone))
        if len(chosen) == 2:
            return chosen
    raise unittest.SkipTest("fewer than two usable zones in %s" % ZONEINFO)


class ClockSteps(ProgramTest):
    """The wall clock moved under the running program."""

    build = BUILD

    def setUp(self):
        library = faketime_library()
        if library is None:
            self.skipTest("libfaketime is not installed (scripts/install-deps test)")
        super().setUp()
        self.offset_dir = tempfile.mkdtemp(prefix="vornquist-clock-")
        self.addCleanup(lambda: subprocess.run(["rm", "-rf", self.offset_dir]))
        self.offset_file = os.path.join(self.offset_dir, "offset")
        self.set_offset(0)
        self.env = {"LD_PRELOAD": library, "FAKETIME_TIMESTAMP_FILE": self.offset_file, "FAKETIME_NO_CACHE": "1",
                    "FAKETIME_DONT_FAKE_MONOTONIC": "1", "NO_FAKE_STAT": "1"}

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
            self.set_offset(offset)
            stepped = time.monotonic()
            shown = wait_row_shows(run, offset, None, 10) - stepped
            self.assertLess(shown, STEP_SHOWS_WITHIN, "the step to %+d s showed after %.2f s" % (offset, shown))
            print("clock stepped %+d s: shown after %.3f s" % (offset, shown))
        self.assertEqual(run.quit(), 0)

    def test_a_clock_moved_while_stopped_shows_at_the_continue(self):
        run = self.run_program(env=self.env)
        run.start()
        os.kill(run.proc.pid, signal.SIGSTOP)
        try:
            offset = 2 * 3600 + 40 * 60
            self.set_offset(offset)
            time.sleep(1.5)
        finally:
            os.kill(run.proc.pid, signal.SIGCONT)
        continued = time.monotonic()
        shown = wait_row_shows(run, offset, None, 10) - continued
        self.assertLess(shown, CONTINUE_SHOWS_WITHIN, "shown %.2f s after the continue" % shown)
        print("clock moved %+d s while stopped: shown %.3f s after the continue" % (offset, shown))
        self.assertEqual(run.quit(), 0)


def namespaces_problem():
    """Why the program cannot have a mount namespace of its own here, or None."""
    if os.geteuid() != 0:
        return "not root: a private mount namespace and bind mounts need root"
    try:
        r = subprocess.run(["unshare", "-m", "--propagation", "private", "true"], capture_output=True, text=True,
                           timeout=30)
    except FileNotFoundError:
        return "unshare is not installed"
    if r.returncode != 0:
        return "unshare -m is not allowed here: %s" % r.stderr.strip()
    return None


# Run in the program's namespace before it starts: /etc becomes an overlay
# whose changes stay in the namespace (kept on a tmpfs at $1), and the rest
# of the command line runs.
OVERLAY_ETC = ('mount -t tmpfs vornquist-etc "$1" && mkdir "$1/up" "$1/work" && '
               'mount -t overlay vornquist-etc -o lowerdir=/etc,upperdir="$1/up",workdir="$1/work" /etc && '
               'shift && exec "$@"')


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
        if "TZ" in os.environ:
            tz = os.environ.pop("TZ")
            self.addCleanup(time.tzset)
            self.addCleanup(os.environ.__setitem__, "TZ", tz)
            time.tzset()

    def in_namespace(self, run, *command):
        r = subprocess.run(["nsenter", "--mount=/proc/%d/ns/mnt" % run.proc.pid, "--"] + list(command),
                           capture_output=True, text=True, timeout=30)
        self.assertEqual(r.returncode, 0, "%s: %s" % (" ".join(command), r.stderr))

    def bind_zone(self, run, path):
        # The bind lands on what /etc/localtime names (the file a link
        # points to): stat then finds another file there.
        self.in_namespace(run, "mount", "--bind", path, "/etc/localtime")

    def repoint_link(self, run, path):
        # A new link put in place by a rename, as timedatectl does it.
        self.in_namespace(run, "sh", "-c", 'ln -sfn "$1" /etc/.localtime.vornquist && '
                          'mv -Tf /etc/.localtime.vornquist /etc/localtime', "sh", path)

    def overlay_problem(self):
        scratch = tempfile.mkdtemp(prefix="vornquist-etc-")
        self.addCleanup(os.rmdir, scratch)
        r = subprocess.run(["unshare", "-m", "--propagation", "private", "--", "sh", "-c", OVERLAY_ETC, "sh",
                            scratch, "true"], capture_output=True, text=True, timeout=30)
        if r.returncode != 0:
            return "/etc cannot be an overlay in a mount namespace here: %s" % r.stderr.strip()
        return None

    def check_changes(self, change, prefix):
        zones = two_other_zones()
        run = self.run_program(prefix=prefix)
        run.start()
        for name, zone in zones:
            change(run, os.path.join(ZONEINFO, name))
            changed = time.monotonic()
            shown = wait_row_shows(run, 0, zone, 10) - changed
            self.assertLess(shown, ZONE_SHOWS_WITHIN, "%s showed after %.2f s" % (name, shown))
            print("zone %s (%s): shown after %.3f s" % (name, offset_of(zone, time.time()), shown))
            # And it stays.
            time.sleep(1.2)
            wait_row_shows(run, 0, zone, 0)
        self.assertEqual(run.quit(), 0)

    def test_a_zone_file_bound_over_etc_localtime_shows_within_a_second(self):
        if not os.path.exists("/etc/localtime"):
            self.skipTest("no /etc/localtime to bind a zone over")
        self.check_changes(self.bind_zone, ["unshare", "-m", "--propagation", "private", "--"])

    def test_the_etc_localtime_link_re_pointed_shows_within_a_second(self):
        problem = self.overlay_problem()
        if problem:
            self.skipTest(problem)
        scratch = tempfile.mkdtemp(prefix="vornquist-etc-")
        self.addCleanup(os.rmdir, scratch)
        self.check_changes(self.repoint_link,
                           ["unshare", "-m", "--propagation", "private", "--", "sh", "-c", OVERLAY_ETC, "sh", scratch])


if __name__ == "__main__":
    unittest.main()
