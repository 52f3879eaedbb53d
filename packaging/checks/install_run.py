"""The package installed with apt-get, its installed desktop entry and
manual page checked, the installed program run as a user would on a
private X server (through the tests' harness, vornquist_check, found on
PYTHONPATH), and the package removed again, none of its files left."""

import os
import shutil
import sys
import tempfile

from vornquist_check import harness

from .common import PACKAGE, check, run
from .dpkg_lock import apt_get
from .debfile import package_contents

SUDO = [] if os.geteuid() == 0 else ["sudo"]
def installed():
    r = run(["dpkg-query", "-W", "-f=${Status}", PACKAGE])
    return r.returncode == 0 and "install ok installed" in r.stdout


def check_installed_files():
    r = run(["desktop-file-validate", "/usr/share/applications/vornquist.desktop"])
    check(r.returncode == 0 and not (r.stdout + r.stderr).strip(),
          "desktop-file-validate reports nothing" + (": " + r.stdout + r.stderr if r.stdout + r.stderr else ""))
    env = dict(os.environ, LC_ALL="C.UTF-8", MANROFFSEQ="", MANWIDTH="80")
    r = run(["man", "--warnings", "-E", "UTF-8", "-l", "-Tutf8", "-Z",
             "/usr/share/man/man6/vornquist.6.gz"], env=env)
    check(r.returncode == 0 and r.stderr == "", "man --warnings reports nothing" + (": " + r.stderr if r.stderr else ""))
    r = run(["man", "-w", "6", "vornquist"])
    check(r.stdout.strip() == "/usr/share/man/man6/vornquist.6.gz", "man finds the page in section 6")
    check(os.path.isfile("/usr/share/icons/hicolor/64x64/apps/vornquist.png"), "icon installed")


def check_program_runs():
    launcher = shutil.which("vornquist")
    if not check(launcher == "/usr/bin/vornquist", "vornquist on PATH is the installed launcher (%s)" % launcher):
        return
    home = tempfile.mkdtemp(prefix="vornquist-home-")
    xvfb = harness.Xvfb()
    # The waits compare the window with the panel the installed assets make.
    installed_build = harness.Build(program=launcher, assets="/usr/share/vornquist")
    program = None
    try:
        program = harness.Run(xvfb, installed_build, names=[], env={"HOME": home},
                              prefix=["env", "-u", "XDG_DATA_HOME"])
        program.start()
        status = program.quit(15)
        check(status == 0, "the installed program quits with status 0 after ESC (got %s)" % status)
        user_dir = os.path.join(home, ".local", "share", "vornquist")
        check(os.path.isfile(os.path.join(user_dir, "lasttime")), "~/.local/share/vornquist/lasttime written")
        check(os.path.realpath(os.path.join(user_dir, "timepanl.pcx")) == "/usr/share/vornquist/timepanl.pcx",
              "the user directory links the installed assets")
        check(program.stderr() == b"", "nothing on standard error")
    except AssertionError as e:
        check(False, "the installed program runs: %s" % e)
    finally:
        if program:
            program.stop()
        xvfb.stop()
        shutil.rmtree(home, ignore_errors=True)


def check_install_run_remove(deb):
    """Installs DEB, checks the installed files and the program, and removes
    it again whatever fails."""
    files, dirs = package_contents(deb)
    dirs_before = {d for d in dirs if os.path.isdir(d)}

    try:
        r = apt_get(SUDO, "install", "-y", deb)
        if not check(r.returncode == 0 and installed(), "apt-get install %s" % os.path.basename(deb)):
            sys.stdout.write(r.stdout + r.stderr)
        else:
            check(all(os.path.lexists(f) for f in files), "every file of the package is installed")
            check_installed_files()
            check_program_runs()
    finally:
        r = apt_get(SUDO, "remove", "-y", PACKAGE)
        if not check(r.returncode == 0 and not installed(), "apt-get remove %s" % PACKAGE):
            sys.stdout.write(r.stdout + r.stderr)
    left = [f for f in files if os.path.lexists(f)]
    left += [d for d in dirs if d not in dirs_before and os.path.lexists(d)]
    check(not left, "no file of the package left after removal" + (": " + " ".join(left) if left else ""))
    status = run(["dpkg-query", "-W", "-f=${db:Status-Abbrev}", PACKAGE]).stdout.strip()
    check(status in ("", "un"), "dpkg has no record of the package left (%r)" % status)
