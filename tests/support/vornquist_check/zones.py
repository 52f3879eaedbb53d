"""Time zones for the tests that change the system's zone under a running
program: the clock's reading in a zone, zones whose offsets differ from
the machine's own, and a private mount namespace for the program, in which
/etc/localtime is replaced without touching the machine's.

In the namespace the zone changes in one of two ways: a zone's file bound
over /etc/localtime (the bind lands on what the path names, the file a
link points to), or, with /etc an overlay of its own there, the link
replaced by a new one through a rename, as timedatectl does it.
"""

import os
import subprocess
import tempfile
import time
from datetime import datetime, timezone
from zoneinfo import ZoneInfo

from .harness import palette_picture, region_equal, row_top

ZONEINFO = "/usr/share/zoneinfo"
# Zones to change to, in the order they are tried.
ZONES = ("Asia/Tokyo", "America/New_York", "Asia/Kolkata", "Europe/Berlin", "America/Los_Angeles",
         "Australia/Adelaide", "Asia/Kathmandu", "Pacific/Auckland")

# The program's own mount namespace: put before its command.
PRIVATE_MOUNTS = ["unshare", "-m", "--propagation", "private", "--"]

# A shell command for the namespace: /etc becomes an overlay whose changes
# stay in the namespace (kept on a tmpfs mounted at $1), then the rest of
# its arguments run.
OVERLAY_ETC = ('mount -t tmpfs vornquist-etc "$1" && mkdir "$1/up" "$1/work" && '
               'mount -t overlay vornquist-etc -o lowerdir=/etc,upperdir="$1/up",workdir="$1/work" /etc && '
               'shift && exec "$@"')


def overlay_etc_prefix(scratch):
    """What to put before a command so that it runs in its own namespace
    with /etc an overlay; `scratch` is an empty directory."""
    return PRIVATE_MOUNTS + ["sh", "-c", OVERLAY_ETC, "sh", scratch]


def reading(t, zone=None):
    """The panel's (month, day, year, hour, minute) at the time t (seconds
    since the epoch): in the zone, or in the local time of the tests."""
    if zone is None:
        tm = time.localtime(t)
        return (tm.tm_mon, tm.tm_mday, tm.tm_year, tm.tm_hour, tm.tm_min)
    d = datetime.fromtimestamp(t, zone)
    return (d.month, d.day, d.year, d.hour, d.minute)


class PresentRow:
    """Row 1 as it shows the clock (in the zone, or in local time, moved by
    `offset` seconds) at any moment from a second ago to `seconds` on, with
    the colon lit or not. The pictures are composed beforehand, so that a
    screenshot is checked at once and a wait for the row sees it change
    within a screenshot's time."""

    def __init__(self, composer, zone=None, offset=0, seconds=15):
        now = int(time.time())
        self.readings = sorted({reading(t + offset, zone) for t in range(now - 1, now + seconds + 2)})
        self.images = [palette_picture(composer, composer.compose([r] * 3, colon=c))
                       for r in self.readings for c in (True, False)]

    def shown_in(self, picture):
        """Whether the 320x200 picture (an array of RGB) shows it."""
        y = row_top(1)
        return picture is not None and any(region_equal(picture, img, y, y + 27) for img in self.images)


def offset_of(zone, t):
    return datetime.fromtimestamp(t, zone).utcoffset()


def local_offset(t):
    return datetime.fromtimestamp(t, timezone.utc).astimezone().utcoffset()


def two_other_zones():
    """Two (name, path, ZoneInfo read from that file) whose offsets differ
    from each other and from the local zone's, from now for ten minutes:
    each change then changes the row, whatever the machine's zone, the time
    of day and the time of year. None when fewer than two are installed."""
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
            chosen.append((name, path, zone))
        if len(chosen) == 2:
            return chosen
    return None


def namespaces_problem():
    """Why a program cannot have a mount namespace of its own here, or None."""
    if os.geteuid() != 0:
        return "not root: a private mount namespace and bind mounts need root"
    try:
        r = subprocess.run(PRIVATE_MOUNTS + ["true"], capture_output=True, text=True, timeout=30)
    except FileNotFoundError:
        return "unshare is not installed"
    if r.returncode != 0:
        return "unshare -m is not allowed here: %s" % r.stderr.strip()
    if not os.path.exists("/etc/localtime"):
        return "no /etc/localtime to replace"
    return None


def overlay_problem():
    """Why /etc cannot be an overlay in a namespace here, or None."""
    scratch = tempfile.mkdtemp(prefix="vornquist-etc-")
    try:
        r = subprocess.run(overlay_etc_prefix(scratch) + ["true"], capture_output=True, text=True, timeout=30)
    finally:
        os.rmdir(scratch)
    if r.returncode != 0:
        return "/etc cannot be an overlay in a mount namespace here: %s" % r.stderr.strip()
    return None


def in_namespace(pid, *command):
    """Runs the command in the mount namespace of process `pid`; what it
    wrote to standard error when it failed, else None."""
    r = subprocess.run(["nsenter", "--mount=/proc/%d/ns/mnt" % pid, "--"] + list(command),
                       capture_output=True, text=True, timeout=30)
    return None if r.returncode == 0 else "%s: %s" % (" ".join(command), r.stderr.strip())


def bind_zone(pid, path):
    return in_namespace(pid, "mount", "--bind", path, "/etc/localtime")


def repoint_link(pid, path):
    return in_namespace(pid, "sh", "-c", 'ln -sfn "$1" /etc/.localtime.vornquist && '
                        'mv -Tf /etc/.localtime.vornquist /etc/localtime', "sh", path)


def unset_tz(test):
    """For the rest of the test, TZ is unset in the tests' environment (and
    so for the programs they start) and their local time is
    /etc/localtime's, as the program's is."""
    if "TZ" in os.environ:
        tz = os.environ.pop("TZ")
        test.addCleanup(time.tzset)
        test.addCleanup(os.environ.__setitem__, "TZ", tz)
        time.tzset()
