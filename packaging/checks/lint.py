"""The package's control fields and dependencies, and lintian's report on
it."""

import os
import re
import shutil
import sys

from .common import PACKAGE, check, run, tags

# The lintian info tags the package still gets, and why they stay.
LINTIAN_INFO = {
    # The console introduction, which the program prints word for word as
    # it always has, spells "calender" and "compatable".
    "spelling-error-in-binary",
}


def check_control(deb):
    r = run(["dpkg-deb", "-f", deb, "Package", "Depends", "Maintainer", "Section", "Description"])
    print(r.stdout.rstrip())
    fields = dict(re.findall(r"^(\w+): (.*)$", r.stdout, re.M))
    depends = [d.strip().split()[0] for d in fields.get("Depends", "").split(",") if d.strip()]
    check(os.path.basename(deb).startswith("vornquist_") and deb.endswith(".deb"),
          "file name vornquist_<version>_<arch>.deb")
    check("liballegro4.4" in depends, "depends on the Allegro run-time library")
    check(not any(d.endswith("-dev") for d in depends), "depends on no -dev package")
    check(fields.get("Maintainer") == "Vornquist team <team@vornquist.invalid>", "maintainer")
    check(fields.get("Section") == "utils", "section utils")


def check_lintian(deb):
    if not check(shutil.which("lintian"), "lintian is installed (scripts/install-deps test)"):
        return
    # As root lintian says on standard error that it prefers not to be;
    # the report itself is on standard output.
    r = run(["lintian", "--display-info", "--fail-on", "error,warning", deb])
    sys.stdout.write(r.stdout)
    found = tags(r.stdout, r"^([EWIXP]): %s[^:]*: (\S+)" % PACKAGE)
    bad = sorted({t for sev, t in found if sev in "EW"})
    check(r.returncode == 0 and not bad,
          "lintian reports no error or warning" + (": " + " ".join(bad) if bad else ""))
    unexplained = sorted({t for sev, t in found if sev not in "EW"} - LINTIAN_INFO)
    check(not unexplained, "every lintian info tag is one explained in LINTIAN_INFO"
          + (": " + " ".join(unexplained) if unexplained else ""))
