"""apt-get as a check that installs packages must run it beside other
users of apt (an unattended upgrade, a software centre): it waits, with a
bound, for dpkg's lock, and says whose lock it waits for."""

import os

from .common import run

# How long apt-get waits for dpkg's lock: longer than another program's
# install takes, and well inside the package step's own limit.
LOCK_WAIT_S = 300
DPKG_LOCKS = ("/var/lib/dpkg/lock-frontend", "/var/lib/dpkg/lock")
APT_ENV = dict(os.environ, DEBIAN_FRONTEND="noninteractive")


def lock_holders(paths=DPKG_LOCKS):
    """The processes holding a lock on any of `paths`, as "PID (command)",
    from /proc/locks, which names each locked file by its device and inode."""
    wanted = set()
    for path in paths:
        try:
            st = os.stat(path)
        except OSError:
            continue
        wanted.add("%02x:%02x:%d" % (os.major(st.st_dev), os.minor(st.st_dev), st.st_ino))
    try:
        with open("/proc/locks") as f:
            lines = f.read().splitlines()
    except OSError:
        return []
    holders = []
    for line in lines:
        # "2: POSIX  ADVISORY  WRITE 1234 fe:00:408225 0 EOF"; a lock that
        # is waited for has "->" after its number and is not held.
        fields = line.split()
        if len(fields) < 6 or fields[1] == "->" or fields[5] not in wanted:
            continue
        pid = fields[4]
        try:
            with open("/proc/%s/cmdline" % pid, "rb") as f:
                command = f.read().replace(b"\0", b" ").decode(errors="replace").strip()
        except OSError:
            command = "?"
        holder = "%s (%s)" % (pid, command)
        if holder not in holders:
            holders.append(holder)
    return holders


def apt_get(prefix, *args, wait=LOCK_WAIT_S):
    """prefix + apt-get ARGS (prefix: [] as root, ["sudo"] otherwise),
    waiting up to `wait` seconds for dpkg's lock while another program
    holds it; says whose lock it waits for first."""
    holders = lock_holders()
    if holders:
        print("waiting up to %d s for dpkg's lock, held by %s" % (wait, ", ".join(holders)), flush=True)
    return run(list(prefix) + ["apt-get", "-o", "DPkg::Lock::Timeout=%d" % wait] + list(args), env=APT_ENV,
               timeout=wait + 600)
