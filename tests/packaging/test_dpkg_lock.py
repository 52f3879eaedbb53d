"""check-package's apt-get beside another user of apt: it waits for dpkg's
lock, within its bound, and names the process that holds it. The lock is
dpkg's own, held here for a moment by a child process, as apt's own tools
hold it; so the test needs root."""

import fcntl
import os
import subprocess
import sys
import time
import unittest

from checks import dpkg_lock

HOLDER = r"""
import fcntl, sys, time
f = open(sys.argv[1], "w")
deadline = time.monotonic() + 60
while time.monotonic() < deadline:
    try:
        fcntl.lockf(f, fcntl.LOCK_EX | fcntl.LOCK_NB)
        break
    except OSError:
        time.sleep(0.1)
else:
    sys.exit("another program held the lock for 60 s")
print("held", flush=True)
sys.stdin.read()
"""


@unittest.skipUnless(os.geteuid() == 0, "dpkg's lock is root's")
class DpkgLock(unittest.TestCase):
    def hold_lock(self):
        """A child holding dpkg's front-end lock until it is told to let
        go (its standard input closed)."""
        child = subprocess.Popen([sys.executable, "-c", HOLDER, dpkg_lock.DPKG_LOCKS[0]],
                                 stdin=subprocess.PIPE, stdout=subprocess.PIPE, text=True)
        self.addCleanup(child.wait, 10)
        self.addCleanup(child.stdin.close)
        self.assertEqual(child.stdout.readline(), "held\n", "the child could not take dpkg's lock")
        return child

    def test_apt_get_waits_for_the_lock_and_names_its_holder(self):
        child = self.hold_lock()
        self.assertIn("%d (" % child.pid, " ".join(dpkg_lock.lock_holders()))
        # The child lets go while apt-get waits: then apt-get goes on.
        release = subprocess.Popen(["sh", "-c", "sleep 2; kill -TERM %d" % child.pid])
        self.addCleanup(release.wait, 10)
        r = dpkg_lock.apt_get([], "check", wait=60)
        self.assertEqual(r.returncode, 0, r.stdout + r.stderr)

    def test_a_lock_held_past_the_bound_fails_with_apt_gets_word(self):
        self.hold_lock()
        started = time.monotonic()
        r = dpkg_lock.apt_get([], "check", wait=1)
        self.assertNotEqual(r.returncode, 0)
        self.assertIn("lock", r.stderr.lower())
        self.assertLess(time.monotonic() - started, 60, "apt-get did not keep to its bound")

    def test_no_holder_when_nobody_holds_it(self):
        with open(dpkg_lock.DPKG_LOCKS[0], "w") as f:
            try:
                fcntl.lockf(f, fcntl.LOCK_EX | fcntl.LOCK_NB)
            except OSError:
                self.skipTest("another program holds dpkg's lock")
            fcntl.lockf(f, fcntl.LOCK_UN)
        self.assertEqual(dpkg_lock.lock_holders(), [])


if __name__ == "__main__":
    unittest.main()
