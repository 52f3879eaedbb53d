"""The AppStream metadata in the unpacked package: appstreamcli's report on
the file and on the whole tree, its newest release and its launchable."""

import os
import re
import shutil
import sys

from .common import check, control_field, run, tags

# The AppStream infos the metadata still gets: the identifier is
# reverse-DNS under vornquist.invalid, the project's own mail domain, and
# the validator does not know the reserved top-level domain .invalid.
APPSTREAM_INFO = {"cid-maybe-not-rdns"}
APPSTREAM_ID = "invalid.vornquist.vornquist"


def check_appstream(deb, tree):
    if not check(shutil.which("appstreamcli"), "appstreamcli is installed (scripts/install-deps test)"):
        return
    name = APPSTREAM_ID + ".metainfo.xml"
    path = os.path.join(tree, "usr/share/metainfo", name)
    if not check(os.path.isfile(path), "/usr/share/metainfo/%s in the package" % name):
        return
    report = ""
    ok = True
    # The file on its own, then the unpacked package as a whole, which also
    # checks that the desktop entry it names as its launchable is there.
    for cmd in (["validate", "--no-net", "--pedantic", path],
                ["validate-tree", "--no-net", "--pedantic", tree]):
        r = run(["appstreamcli"] + cmd)
        report += r.stdout + r.stderr
        ok = ok and r.returncode == 0
    sys.stdout.write(report)
    found = tags(report, r"^\s*([EWIP]): [^:]+:[^:]*: ([\w-]+)")
    bad = sorted({t for sev, t in found if sev in "EW"})
    check(ok and not bad, "appstreamcli reports no error or warning" + (": " + " ".join(bad) if bad else ""))
    unexplained = sorted({t for sev, t in found if sev not in "EW"} - APPSTREAM_INFO)
    check(not unexplained, "every AppStream info is one explained in APPSTREAM_INFO"
          + (": " + " ".join(unexplained) if unexplained else ""))
    with open(path, encoding="utf-8") as f:
        xml = f.read()
    release = re.search(r'<release version="([^"]+)" date="([^"]+)"', xml)
    check(release and release.group(1) == control_field(deb, "Version"),
          "the newest AppStream release is the package's version (%s)" % (release and release.group(1)))
    launchable = re.search(r'<launchable type="desktop-id">([^<]+)<', xml)
    check(launchable and launchable.group(1) == "vornquist.desktop"
          and os.path.isfile(os.path.join(tree, "usr/share/applications", launchable.group(1))),
          "the AppStream launchable is the installed desktop entry")
