"""The Windows program under Wine on a private X server: a Wine prefix of
its own, a run of vornquist.exe in it, and what it plays captured through
Wine's ALSA driver.

The prefix is made when it is asked for and removed by stop(), with Wine's
X11 driver unmanaged (no window manager runs, and a managed driver would
wait 2 s at every exit for one). The program's files are in the prefix's
%APPDATA%\\Vornquist. Keys go through the X server with xdotool, to the
window under the pointer or the one Wine gave the focus.
"""

import os
import shutil
import struct
import subprocess
import tempfile
import time

import numpy as np

from .harness import xdotool
from .sound import CardCapture


def wine_command(named=None):
    """The Wine to run: the one named (a command or a path), else the first
    of Debian's that is installed; None when there is none."""
    if named:
        return shutil.which(named)
    for name in ("wine64", "wine", "/usr/lib/wine/wine64"):
        path = shutil.which(name)
        if path:
            return path
    return None


def window_pixels(data):
    """An XWD dump as a height x width x 3 array of RGB. Wine's windows come
    back at 24 bits a pixel in rows padded to 32, the X server's own at 32."""
    fields = struct.unpack(">25I", data[:100])
    header_size, _version, pixmap_format, _depth, width, height = fields[:6]
    bits_per_pixel, bytes_per_line = fields[11], fields[12]
    masks, ncolors = fields[14:17], fields[19]
    if pixmap_format != 2 or bits_per_pixel not in (24, 32) or fields[7] != 0:
        raise ValueError("unexpected xwd format %d/%d bits" % (pixmap_format, bits_per_pixel))
    step = bits_per_pixel // 8
    raw = np.frombuffer(data, dtype=np.uint8, count=height * bytes_per_line, offset=header_size + 12 * ncolors)
    raw = raw.reshape(height, bytes_per_line)[:, :width * step].reshape(height, width, step)
    out = []
    for mask in masks:  # red, green, blue: which byte of the little-endian pixel
        out.append(raw[:, :, (mask & -mask).bit_length() // 8])
    return np.stack(out, axis=-1)


class WineCapture(CardCapture):
    """Wine's mixer hands ALSA signed 16-bit or float samples. Wine opens the
    device more than once (it probes it first), and each opening puts a new
    WAV header into the FIFO: those are taken out."""

    def segments(self):
        data = bytes(self.data)
        frame = self.channels * self.bits // 8
        out = []
        start = 0
        # Each header found moves past at least 4 bytes: the data bounds
        # both searches.
        rounds = len(data) // 4 + 2
        for _ in range(rounds):
            riff = -1
            pos = start
            for _ in range(rounds):
                riff = data.find(b"RIFF", pos)
                if riff < 0 or data[riff + 8:riff + 12] == b"WAVE":
                    break
                pos = riff + 4
            end = riff if riff >= 0 else len(data)
            chunk = data[start:end]
            out.append(chunk[:len(chunk) // frame * frame])
            if end == len(data):
                return out
            tag = data.find(b"data", end + 12, end + 200)
            if tag < 0:
                return out
            start = tag + 8
        return out

    def samples(self):
        kind = "<i2" if self.bits == 16 else "<f4"
        a = np.frombuffer(b"".join(self.segments()), dtype=kind).astype(np.float64)
        if self.bits == 16:
            a = a / 32768.0
        # Whatever a bad stretch holds, the search gets numbers it can use.
        a = np.clip(np.nan_to_num(a, nan=0.0, posinf=0.0, neginf=0.0), -1.0, 1.0)
        return a.reshape(-1, self.channels).mean(axis=1)


class WinePrefix:
    """A Wine prefix of its own, on the given X server."""

    def __init__(self, xvfb, wine):
        self.wine = wine
        self.dir = tempfile.mkdtemp(prefix="vornquist-wine-")
        self.env = xvfb.env()
        self.env.update(WINEPREFIX=self.dir, WINEDEBUG="-all", WINEARCH="win64",
                        # No offer to install Wine's .NET and HTML engines.
                        WINEDLLOVERRIDES="mscoree,mshtml=")
        self.env.pop("CI", None)
        try:
            self.boot()
        except BaseException:
            self.stop()
            raise

    def run(self, *args, timeout=120):
        return subprocess.run([self.wine] + list(args), env=self.env, stdin=subprocess.DEVNULL,
                              capture_output=True, timeout=timeout)

    def boot(self):
        r = self.run("wineboot", "-i")
        if r.returncode != 0:
            raise RuntimeError("wineboot -i failed (%s): %r" % (r.returncode, r.stderr[-400:]))
        r = self.run("reg", "add", "HKCU\\Software\\Wine\\X11 Driver", "/v", "Managed", "/d", "N", "/f")
        if r.returncode != 0:
            raise RuntimeError("reg add failed (%s): %r" % (r.returncode, r.stderr[-400:]))
        # Wine's Notepad opens small in the top left corner, clear of the
        # program's window in the middle of the screen, so that a click can
        # give the focus to either.
        for name, value in (("iWindowPosX", 0), ("iWindowPosY", 0), ("iWindowPosDX", 300),
                            ("iWindowPosDY", 200)):
            r = self.run("reg", "add", "HKCU\\Software\\Microsoft\\Notepad", "/v", name, "/t", "REG_DWORD",
                         "/d", str(value), "/f")
            if r.returncode != 0:
                raise RuntimeError("reg add failed (%s): %r" % (r.returncode, r.stderr[-400:]))
        users = os.path.join(self.dir, "drive_c", "users")
        user = [u for u in os.listdir(users) if u != "Public"][0]
        self.appdata = os.path.join(users, user, "AppData", "Roaming")
        if not os.path.isdir(self.appdata):
            raise RuntimeError("the prefix has no %s" % self.appdata)

    def stop(self):
        server = shutil.which("wineserver") or "/usr/lib/wine/wineserver"
        try:
            # Every process of the prefix ends, and then its server.
            subprocess.run([server, "-k"], env=self.env, capture_output=True, timeout=60)
            subprocess.run([server, "-w"], env=self.env, capture_output=True, timeout=60)
        except (OSError, subprocess.TimeoutExpired):
            pass
        shutil.rmtree(self.dir, ignore_errors=True)


class WindowsRun:
    """One run of vornquist.exe under Wine; stdin and stdout are pipes."""

    def __init__(self, prefix, program, sound, args=(), stdin=subprocess.PIPE, before=(), unset=()):
        """before: a command that Wine runs under (such as one that gives it
        a namespace of its own); unset: names taken out of its environment."""
        self.prefix = prefix
        self.user_dir = os.path.join(prefix.appdata, "Vornquist")
        self.scratch = tempfile.mkdtemp(prefix="vornquist-winrun-")
        env = dict(prefix.env)
        conf = os.path.join(self.scratch, "asound.conf")
        with open(conf, "w") as f:
            f.write(sound)
        env["ALSA_CONFIG_PATH"] = conf
        for name in unset:
            env.pop(name, None)
        self.out_path = os.path.join(self.scratch, "stdout.txt")
        self.err_path = os.path.join(self.scratch, "stderr.txt")
        self.out_file = open(self.out_path, "wb")
        self.err_file = open(self.err_path, "wb")
        self.proc = subprocess.Popen(list(before) + [prefix.wine, program] + list(args), env=env, cwd=self.scratch,
                                     stdin=stdin, stdout=self.out_file, stderr=self.err_file,
                                     start_new_session=True)
        self.window = None

    def stdout(self):
        """What the program printed; Wine writes CR LF line ends."""
        self.out_file.flush()
        with open(self.out_path, "rb") as f:
            return f.read().replace(b"\r\n", b"\n")

    def stderr(self):
        self.err_file.flush()
        with open(self.err_path, "rb") as f:
            return f.read()

    def wait_for_output(self, text, timeout=30):
        deadline = time.monotonic() + timeout
        while text not in self.stdout():
            if self.proc.poll() is not None or time.monotonic() > deadline:
                raise AssertionError("waited for %r; the program (%s) printed %r, stderr %r"
                                     % (text, self.proc.poll(), self.stdout()[-300:], self.stderr()[-300:]))
            time.sleep(0.05)

    def answer(self, data):
        self.proc.stdin.write(data)
        self.proc.stdin.flush()

    def find_window(self, xvfb, timeout=30):
        deadline = time.monotonic() + timeout
        while time.monotonic() < deadline:
            ids = xdotool(xvfb, "search", "--onlyvisible", "--name", "^Vornquist$").stdout.split()
            if ids:
                self.window = ids[0]
                # The pointer on the window gives it the keys.
                xdotool(xvfb, "mousemove", "--window", self.window, "100", "100")
                return self.window
            if self.proc.poll() is not None:
                raise AssertionError("the program exited (%s) before its window showed; stderr %r"
                                     % (self.proc.returncode, self.stderr()[-400:]))
            time.sleep(0.1)
        raise AssertionError("no window named Vornquist")

    def screenshot(self, xvfb):
        data = subprocess.run(["xwd", "-silent", "-id", self.window], env=xvfb.env(),
                              capture_output=True, check=True, timeout=30).stdout
        return window_pixels(data)

    def wait(self, timeout=20):
        try:
            return self.proc.wait(timeout)
        except subprocess.TimeoutExpired:
            raise AssertionError("the program still runs %s s after the quit; stderr %r\n%s"
                                 % (timeout, self.stderr(), self.backtraces()))

    def backtraces(self):
        """Where each of the program's threads is, as Wine's debugger sees
        it: what a program that does not end is waiting for."""
        try:
            r = self.prefix.run("winedbg", "--command", "bt all", timeout=60)
        except subprocess.TimeoutExpired:
            return "(winedbg took more than 60 s)"
        ours = []
        keep = False
        for line in r.stdout.decode(errors="replace").splitlines():
            if line.startswith("Backtracing for thread"):
                keep = "vornquist.exe" in line
            if keep:
                ours.append(line)
        return "\n".join(ours)[-8000:] or "(no thread of vornquist.exe found)"

    def stop(self):
        if self.proc.poll() is None:
            os.killpg(self.proc.pid, 9)
            self.proc.wait()
        if self.proc.stdin is not None:
            self.proc.stdin.close()
        self.out_file.close()
        self.err_file.close()
        shutil.rmtree(self.scratch, ignore_errors=True)
