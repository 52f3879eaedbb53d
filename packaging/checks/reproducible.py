"""The package built, and built again from a copy of the source elsewhere,
later and by someone else, and the two compared byte for byte: where they
differ, the members that do are named and diffoscope, when it is installed,
shows how."""

import hashlib
import os
import re
import shutil
import sys
import tempfile
import time

from .common import check, failures, run
from .debfile import package_differences


def build_package(build_dir):
    r = run(["cpack", "-G", "DEB"], cwd=build_dir)
    m = re.search(r"package: (\S+\.deb) generated", r.stdout)
    if r.returncode != 0 or not m:
        sys.stdout.write(r.stdout + r.stderr)
        return None
    return m.group(1)


# The settings of the first build that the second one takes over: the same
# configuration, only built elsewhere, later and by someone else.
CARRIED_SETTINGS = ("CMAKE_BUILD_TYPE", "CMAKE_C_COMPILER", "CMAKE_CXX_COMPILER",
                    "CMAKE_C_FLAGS", "CMAKE_CXX_FLAGS", "CMAKE_EXE_LINKER_FLAGS",
                    "CMAKE_INSTALL_PREFIX", "BUILD_TESTING", "VORNQUIST_SANITIZE",
                    "VORNQUIST_FUZZ", "VORNQUIST_REPRODUCIBLE_SKIP")
# Lines of diffoscope's report shown; the rest is cut, the member names above
# it already say where the packages differ.
DIFFOSCOPE_LINES = 150


def cache_settings(build_dir):
    """{name: value} of CMakeCache.txt."""
    settings = {}
    with open(os.path.join(build_dir, "CMakeCache.txt"), encoding="utf-8", errors="replace") as f:
        for line in f:
            m = re.match(r"^([A-Za-z_][\w.+-]*):[A-Z]+=(.*)$", line.rstrip("\n"))
            if m:
                settings[m.group(1)] = m.group(2)
    return settings


def source_files(source):
    """The source tree's files, relative: what git has (committed or not, and
    new files it does not ignore), or else every file but build trees."""
    if shutil.which("git") and run(["git", "-C", source, "rev-parse", "--show-prefix"]).stdout == "\n":
        r = run(["git", "-C", source, "ls-files", "-z", "--cached", "--others", "--exclude-standard"],
                text=False)
        if r.returncode == 0:
            names = sorted({n.decode() for n in r.stdout.split(b"\0") if n})
            return [n for n in names if os.path.lexists(os.path.join(source, n))]
    names = []
    for top, dirs, files in os.walk(source):
        dirs[:] = sorted(d for d in dirs if d != ".git"
                         and not os.path.isfile(os.path.join(top, d, "CMakeCache.txt")))
        names += [os.path.relpath(os.path.join(top, f), source) for f in sorted(files)]
    return names


def copy_source(source, target):
    """A fresh copy, as a new checkout would be: new times, and modes made
    under the umask in force (executable bits kept)."""
    umask = os.umask(0)
    os.umask(umask)
    for name in source_files(source):
        src, dst = os.path.join(source, name), os.path.join(target, name)
        os.makedirs(os.path.dirname(dst), exist_ok=True)
        if os.path.islink(src):
            os.symlink(os.readlink(src), dst)
        else:
            shutil.copyfile(src, dst)
            os.chmod(dst, (0o777 if os.stat(src).st_mode & 0o100 else 0o666) & ~umask)


def other_conditions():
    """A umask, a time zone and a locale that differ from those in force."""
    umask = os.umask(0o022)
    os.umask(umask)
    other_umask = 0o077 if umask != 0o077 else 0o022
    # Kiritimati is 14 hours ahead of UTC, and so on another day for ten of them.
    other_tz = "Pacific/Kiritimati" if time.localtime().tm_gmtoff != 14 * 3600 else "America/Anchorage"
    def norm(name):
        name = name.lower().replace("-", "")
        return "c" if name == "posix" else name
    current = norm(os.environ.get("LC_ALL") or os.environ.get("LC_CTYPE") or os.environ.get("LANG") or "C")
    others = [l for l in run(["locale", "-a"]).stdout.split() if norm(l) != current]
    # A language's own locale (de_DE.utf8, say) sorts and formats unlike the C
    # ones, so it is taken when there is one.
    others.sort(key=lambda l: (norm(l).startswith("c"), l))
    other_locale = others[0] if others else ("C" if current != "c" else "C.UTF-8")
    return other_umask, other_tz, other_locale


def second_build(build_dir, root):
    """Configures, builds and packs a fresh copy of BUILD_DIR's source under
    ROOT, under other conditions. Returns (the .deb or None, a description)."""
    settings = cache_settings(build_dir)
    source = settings.get("CMAKE_HOME_DIRECTORY")
    umask, tz, locale = other_conditions()
    what = "umask %03o, TZ=%s, LC_ALL=%s" % (umask, tz, locale)
    if not source or not os.path.isfile(os.path.join(source, "CMakeLists.txt")):
        print("no source tree recorded in %s/CMakeCache.txt" % build_dir)
        return None, what
    # Another depth and another name for both trees, the build tree outside
    # the source tree.
    copy = os.path.join(root, "another", "checkout", "vornquist-src")
    out = os.path.join(root, "out")
    env = dict(os.environ, TZ=tz, LC_ALL=locale, LANG=locale, LANGUAGE="")
    jobs = str(min(8, os.cpu_count() or 1))
    old_umask = os.umask(umask)
    try:
        copy_source(source, copy)
        configure = ["cmake", "-S", copy, "-B", out, "-G", settings.get("CMAKE_GENERATOR", "Unix Makefiles")]
        configure += ["-D%s=%s" % (k, settings[k]) for k in CARRIED_SETTINGS if k in settings]
        for cmd, cwd in ((configure, root), (["cmake", "--build", out, "-j", jobs], root),
                         (["cpack", "-G", "DEB"], out)):
            r = run(cmd, cwd=cwd, env=env, timeout=1800)
            if r.returncode != 0:
                sys.stdout.write(r.stdout[-4000:] + r.stderr[-4000:])
                print("%s failed" % " ".join(cmd[:2]))
                return None, what
    finally:
        os.umask(old_umask)
    m = re.search(r"package: (\S+\.deb) generated", r.stdout)
    return (m.group(1) if m else None), what


def sha256(path):
    with open(path, "rb") as f:
        return hashlib.sha256(f.read()).hexdigest()


def check_reproducible(build_dir, deb):
    """The package built again elsewhere, later and by someone else is the
    same, byte for byte."""
    root = tempfile.mkdtemp(prefix="vornquist-rebuild-")
    try:
        second, what = second_build(build_dir, root)
        if not check(second is not None, "a second build of the package (%s, in %s)" % (what, root)):
            return
        first_hash, second_hash = sha256(deb), sha256(second)
        print("sha256 %s  %s\nsha256 %s  %s" % (first_hash, deb, second_hash, second))
        if check(first_hash == second_hash,
                 "the second build gives a byte-identical package (%s)" % what):
            return
        differences = package_differences(deb, second)
        for line in differences:
            print("  differs: " + line)
        failures[-1] += ": " + "; ".join(differences[:5]) + ("; ..." if len(differences) > 5 else "")
        # Beside the first, but not where "apt-get install ./vornquist_*.deb" would take it.
        keep = os.path.join(build_dir, "second-build", os.path.basename(second))
        os.makedirs(os.path.dirname(keep), exist_ok=True)
        shutil.copyfile(second, keep)
        print("the second package is kept as %s" % keep)
        if shutil.which("diffoscope"):
            r = run(["diffoscope", "--no-progress", "--text", "-", deb, keep], timeout=900)
            report = r.stdout.splitlines()
            print("diffoscope:")
            print("\n".join(report[:DIFFOSCOPE_LINES]))
            if len(report) > DIFFOSCOPE_LINES:
                print("... %d more lines: diffoscope %s %s" % (len(report) - DIFFOSCOPE_LINES, deb, keep))
        else:
            print("diffoscope is not installed (scripts/install-deps test); the differences above "
                  "come from comparing the members of the two packages")
    finally:
        shutil.rmtree(root, ignore_errors=True)
