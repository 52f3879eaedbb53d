"""What every job of check-package shares: the list of failed checks, the
line each check prints, and the commands it runs."""

import os
import re
import subprocess

PACKAGE = "vornquist"
# The source tree this script is part of (packaging/checks/ is two below it).
SOURCE = os.path.normpath(os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", ".."))

failures = []


def check(ok, what):
    print("%s: %s" % ("ok" if ok else "FAILED", what), flush=True)
    if not ok:
        failures.append(what)
    return ok


def run(cmd, **kw):
    kw.setdefault("capture_output", True)
    kw.setdefault("text", True)
    kw.setdefault("timeout", 600)
    return subprocess.run(cmd, **kw)


def control_field(deb, name):
    return run(["dpkg-deb", "-f", deb, name]).stdout.strip()


def tags(output, pattern):
    """(severity, tag) of each line of a checker's report."""
    return [(m.group(1), m.group(2)) for m in re.finditer(pattern, output, re.M)]
