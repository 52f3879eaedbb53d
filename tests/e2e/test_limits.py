"""A full disk, a file-size limit and a lasttime that is a directory: the
captures and the save fail silently, the old lasttime survives, and the
program exits 0."""

import os
import subprocess
import tempfile
import time
import unittest

from vornquist_check.harness import (Composer, ProgramTest, best_match, build_from_environment, lasttime_bytes,
                                     panel_choices)

BUILD = build_from_environment()

OLD = lasttime_bytes(3, 14, 2020, 6, 28)


class Limits(ProgramTest):
    build = BUILD

    def use_the_panel(self, run):
        """A committed destination, an F1 capture, then ESC."""
        run.commit("123119992359")
        run.hold("F1")
        time.sleep(0.3)
        return run.quit()

    def leftovers(self, run):
        return sorted(n for n in os.listdir(run.dir) if n.startswith("lasttime."))

    @unittest.skipUnless(os.geteuid() == 0, "mounting a small file system needs root")
    def test_full_disk(self):
        mount = tempfile.mkdtemp(prefix="vornquist-full-")
        self.addCleanup(os.rmdir, mount)
        subprocess.run(["mount", "-t", "tmpfs", "-o", "size=1m", "tmpfs", mount], check=True)
        self.addCleanup(subprocess.run, ["umount", "-l", mount])
        run = self.run_program(directory=mount, files={"lasttime": OLD})
        run.start()
        # Fill what is left of the disk once the program has loaded.
        fd = os.open(os.path.join(mount, "filler"), os.O_WRONLY | os.O_CREAT)
        try:
            while os.write(fd, b"\0" * 4096) > 0:
                pass
        except OSError:
            pass
        os.close(fd)
        self.assertEqual(self.use_the_panel(run), 0)
        self.assertEqual(run.read("lasttime"), OLD)
        self.assertEqual(self.leftovers(run), [])

    def test_file_size_limit(self):
        # Three bytes: less than lasttime's six, and far less than a capture.
        run = self.run_program(files={"lasttime": OLD}, prefix=["prlimit", "--fsize=3", "--"])
        run.start()
        self.assertEqual(self.use_the_panel(run), 0)
        self.assertEqual(run.read("lasttime"), OLD)
        self.assertEqual(self.leftovers(run), [])
        self.assertEqual(run.stderr(), b"")

    def test_lasttime_that_is_a_directory(self):
        run = self.run_program(before_start=lambda d: os.mkdir(os.path.join(d, "lasttime")))
        run.start()
        # It opens, and holds no bytes: row 2 keeps the slot's first values.
        picture = run.screenshot()
        choices = panel_choices(last_departed=(1, 1, 0, 1, 0))
        self.assertEqual(best_match(Composer(BUILD.assets), picture, choices), 0)
        self.assertEqual(self.use_the_panel(run), 0)
        self.assertTrue(os.path.isdir(run.path("lasttime")))
        self.assertEqual(self.leftovers(run), [])


if __name__ == "__main__":
    unittest.main()
