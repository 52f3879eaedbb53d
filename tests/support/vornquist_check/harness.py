"""End-to-end harness: the built program on a private X server.

Each test starts its own Xvfb (it picks a free display number itself),
runs the program in a scratch directory that holds the assets, answers the
console dialogue through a pseudo-terminal, sends keys through the X server
with xdotool and reads the window back with xwd. Everything it starts is
stopped again, also when a test fails.

What it runs is given to it: a Build names the program and the assets
folder (and the helpers some tests use), and every run and picture is made
from the one it is handed. The test modules make theirs from the
environment ctest sets (build_from_environment), the benchmarks and the
package check from their own arguments.
"""

import collections
import os
import select
import shutil
import socket
import struct
import subprocess
import sys
import tempfile
import termios
import time
import unittest
import zlib

from .dialogue import INTRO_END, MENU_END

# program: the program, or a command that starts it (the launcher); assets:
# the pictures and sounds the runs get and the pictures are composed from;
# send_close: the helper that presses a window's close button;
# driver_probe: the library that tells which sound driver the program asked
# for. Paths are absolute.
Build = collections.namedtuple("Build", "program assets send_close driver_probe", defaults=(None, None))


# What names a Wayland compositor to a client.
WAYLAND_NAMES = ("WAYLAND_DISPLAY", "WAYLAND_SOCKET")


def run_on_the_system_clock():
    """A test started with libfaketime preloaded (the unit step starts
    in-process tests with the clock just before a new minute and a new
    year) runs again, at once, without it. Under libfaketime 0.9.10
    Python's time.sleep and Popen.wait(timeout) fail with EINVAL (its
    clock_nanosleep on the monotonic clock), and Wine does not start; a
    test that runs programs in real time has its waits on the real clock,
    and the minute's and the year's turn come to it as they come, which
    its picture checks allow for (clock_readings)."""
    preload = os.environ.get("LD_PRELOAD", "")
    if "libfaketime" not in preload:
        return
    env = {k: v for k, v in os.environ.items() if not k.startswith("FAKETIME")}
    kept = [p for p in preload.split() if "libfaketime" not in p]
    if kept:
        env["LD_PRELOAD"] = " ".join(kept)
    else:
        env.pop("LD_PRELOAD", None)
    sys.stdout.flush()
    sys.stderr.flush()
    os.execve(sys.executable, sys.orig_argv, env)


def build_from_environment():
    """The Build ctest names in the environment (VORNQUIST_BIN,
    VORNQUIST_ASSETS, VORNQUIST_SEND_CLOSE, VORNQUIST_DRIVER_PROBE); by
    hand, from the top of the source tree, build/'s."""
    def path(name, default):
        return os.path.abspath(os.environ.get(name, default))
    return Build(program=path("VORNQUIST_BIN", "build/vornquist"),
                 assets=path("VORNQUIST_ASSETS", "assets"),
                 send_close=path("VORNQUIST_SEND_CLOSE", "build/tests/send_close"),
                 driver_probe=path("VORNQUIST_DRIVER_PROBE", "build/tests/libdriver_probe.so"))


# Sound goes nowhere unless a test asks for it: ALSA's null device.
NULL_SOUND = "pcm.!default { type null }\n"


def asset_names(directory):
    """The names on the asset list, LIST in the assets folder, in its order:
    the files the program uses. Lines that begin with # are comments."""
    with open(os.path.join(directory, "LIST")) as f:
        return [line.rstrip("\n") for line in f if line.strip() and not line.startswith("#")]


def wait_until(done, seconds, what, alive=None, failure=RuntimeError):
    """Waits until done() holds, for at most `seconds`, then raises
    failure("WHAT: not ready within SECONDS s"). alive(), called between
    tries, raises if what is awaited can no longer come (a process it needs
    has ended)."""
    deadline = time.monotonic() + seconds
    while time.monotonic() < deadline:
        if done():
            return
        if alive is not None:
            alive()
        time.sleep(0.05)
    raise failure("%s: not ready within %s s" % (what, seconds))


def end_process(proc, seconds):
    """SIGTERM, then SIGKILL if the process has not ended within `seconds`;
    waits as long again for it to go."""
    if proc.poll() is None:
        proc.terminate()
        try:
            proc.wait(seconds)
        except subprocess.TimeoutExpired:
            proc.kill()
            proc.wait(seconds)


class Xvfb:
    """A private X server of one screen of the given size."""

    def __init__(self, size="640x480"):
        self.start_server(["Xvfb", "-screen", "0", size + "x24"], os.environ)

    def start_server(self, command, env, tries=5):
        """Starts the server and returns once it has taken a connection.
        One that wrote its display number may still refuse the first client
        while other servers start and exit beside it (one exiting can
        remove the socket path that a new one has just taken); such a server
        is stopped and another started."""
        for _ in range(tries):
            self._start_once(command, env)
            if x_server_answers(self.display):
                return
            self.stop()
        raise RuntimeError("no X server took a connection in %d tries" % tries)

    def _start_once(self, command, env):
        self.display = "?"
        self.window_manager = None
        r, w = os.pipe()
        self.log = tempfile.NamedTemporaryFile(prefix="vornquist-xserver-", suffix=".log")
        # -noreset: an X server resets when its last client leaves (here,
        # between one run or xdotool call and the next) and drops whoever
        # connects meanwhile.
        self.proc = subprocess.Popen(
            command + ["-displayfd", str(w), "-nolisten", "tcp", "-noreset"],
            pass_fds=(w,), stdout=subprocess.DEVNULL, stderr=self.log, env=env)
        os.close(w)
        # Xvfb may write to the pipe again and dies if it is closed, so the
        # read end stays open while it runs.
        self.fd = r
        text = b""
        deadline = time.monotonic() + 20
        while not text.endswith(b"\n"):
            left = deadline - time.monotonic()
            if left <= 0 or not select.select([r], [], [], left)[0]:
                self.stop()
                raise RuntimeError("Xvfb did not start")
            chunk = os.read(r, 32)
            if not chunk:
                self.stop()
                raise RuntimeError("Xvfb exited")
            text += chunk
        self.display = ":" + text.decode().strip()

    def state(self):
        """For failure messages: whether the server still runs, and what it said."""
        with open(self.log.name, "rb") as f:
            said = f.read()[-600:]
        return "Xvfb %s on %s, its log: %r" % (
            "running" if self.proc.poll() is None else "exited (%s)" % self.proc.returncode,
            self.display, said)

    def env(self):
        """A client's environment: this server's DISPLAY, and no Wayland
        compositor (a test started from a Wayland session would otherwise
        open its windows on the session's desktop)."""
        e = {k: v for k, v in os.environ.items() if k not in WAYLAND_NAMES}
        e["DISPLAY"] = self.display
        return e

    def start_window_manager(self, tries=5):
        """Openbox, from Debian's packages; returns once it has managed a
        first window. On a busy machine openbox now and then leaves events
        it has already read in its queue and sits in its main loop waiting
        for more (it does so at start and when a window maps), so a probe
        window shows whether it works, one that does not is started again,
        and poke_window_manager gives it the next event."""
        for _ in range(tries):
            self.window_manager = subprocess.Popen(["openbox", "--sm-disable"], env=self.env(),
                                                   stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
            if self._wait_for(lambda: "window id" in subprocess.run(
                    ["xprop", "-root", "_NET_SUPPORTING_WM_CHECK"], env=self.env(),
                    capture_output=True, text=True, timeout=10).stdout, 20):
                probe = subprocess.Popen(["xlogo", "-name", "vornquist-probe"], env=self.env(),
                                         stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
                managed = self._wait_for(lambda: xdotool(self, "search", "--onlyvisible", "--name",
                                                         "^vornquist-probe$").stdout.split(), 3)
                probe.kill()
                probe.wait()
                if managed:
                    return
            self.window_manager.kill()
            self.window_manager.wait()
        raise RuntimeError("openbox did not start")

    def poke_window_manager(self):
        """A property change on the root window, which the window manager
        reads and which makes it handle what it has queued."""
        if self.window_manager is not None:
            subprocess.run(["xprop", "-root", "-f", "_VORNQUIST_POKE", "8s", "-set", "_VORNQUIST_POKE",
                            str(time.monotonic())], env=self.env(), capture_output=True, timeout=10)

    @staticmethod
    def _wait_for(done, seconds):
        deadline = time.monotonic() + seconds
        while time.monotonic() < deadline:
            if done():
                return True
            time.sleep(0.05)
        return False

    def stop(self):
        if self.window_manager is not None and self.window_manager.poll() is None:
            end_process(self.window_manager, 10)
        end_process(self.proc, 10)
        if self.fd is not None:
            os.close(self.fd)
            self.fd = None
        self.log.close()


class TwoMonitors(Xvfb):
    """Two monitors side by side, as Xinerama reports them: Debian's Xephyr
    with one window per monitor, shown on an Xvfb of its own."""

    def __init__(self, first, second):
        w1, h1 = (int(v) for v in first.split("x"))
        w2, h2 = (int(v) for v in second.split("x"))
        self.host = Xvfb("%dx%d" % (w1 + w2 + 16, max(h1, h2) + 16))
        try:
            self.start_server(["Xephyr", "+xinerama", "-screen", first, "-screen", second],
                              self.host.env())
        except Exception:
            self.host.stop()
            raise

    def stop(self):
        Xvfb.stop(self)
        self.host.stop()


def x_server_answers(display, timeout=10):
    """Whether the X server of a local display (":N") accepts a client as
    Xlib connects to it: its abstract socket first, then the socket file.
    A connection is set up (no authorisation, as the tests' servers need
    none) and the server's first reply byte read: 1 is success."""
    number = display.lstrip(":").split(".")[0]
    setup = struct.pack("<cxHHHHxx", b"l", 11, 0, 0, 0)
    for address in ("\0/tmp/.X11-unix/X" + number, "/tmp/.X11-unix/X" + number):
        try:
            with socket.socket(socket.AF_UNIX, socket.SOCK_STREAM) as s:
                s.settimeout(timeout)
                s.connect(address)
                s.sendall(setup)
                if s.recv(1) == b"\x01":
                    return True
        except OSError:
            continue
    return False


def xdotool(xvfb, *args, timeout=15):
    return subprocess.run(["xdotool"] + [str(a) for a in args], env=xvfb.env(),
                          capture_output=True, text=True, timeout=timeout)


def press_until(xvfb, keysym, done, what, timeout, stderr):
    """Holds a key down until done() (its effect is seen), then lets go;
    fails after `timeout` seconds saying what never came and what the
    program wrote (stderr()). ESC, F1 and ENTER are read from the held keys
    once a frame, and a frame of a busy machine may come later than any
    fixed hold."""
    xdotool(xvfb, "keydown", keysym)
    try:
        deadline = time.monotonic() + timeout
        while not done():
            if time.monotonic() > deadline:
                raise AssertionError("%s held %s s: %s never came; stderr %r"
                                     % (keysym, timeout, what, stderr()))
            time.sleep(0.02)
    finally:
        xdotool(xvfb, "keyup", keysym)


class Run:
    """One run of the build's program in a scratch directory of its own."""

    def __init__(self, xvfb, build, names=None, leave_out=(), files=None, sound=NULL_SOUND,
                 env=None, directory=None, prefix=(), before_start=None, args=(), console=True,
                 stdin_closed=False):
        """names: the asset files copied into the directory (every one on
        the list unless given); the waits compare the window with pictures
        composed from the build's assets all the same. console=False: no
        terminal at all, as from a desktop launcher: standard input is
        /dev/null (closed, with stdin_closed) and standard output a file
        (stdout())."""
        self.xvfb = xvfb
        self.build = build
        self.composer = shared_composer(build.assets)
        self.dir = directory or tempfile.mkdtemp(prefix="vornquist-e2e-")
        self.own_dir = directory is None
        names = names if names is not None else sorted(asset_names(build.assets))
        for name in names:
            if name not in leave_out:
                shutil.copy(os.path.join(build.assets, name), os.path.join(self.dir, name))
        for name, data in (files or {}).items():
            with open(os.path.join(self.dir, name), "wb") as f:
                f.write(data)
        e = xvfb.env() if xvfb else {k: v for k, v in os.environ.items()
                                     if k != "DISPLAY" and k not in WAYLAND_NAMES}
        if sound is not None:
            conf = os.path.join(self.dir, "asound.conf")
            with open(conf, "w") as f:
                f.write(sound)
            e["ALSA_CONFIG_PATH"] = conf
        e.update(env or {})
        self.master, self.slave = os.openpty()
        self.modes_before = termios.tcgetattr(self.slave)
        self.stderr_path = os.path.join(self.dir, "stderr.txt")
        self.stderr_file = open(self.stderr_path, "wb")
        self.stdout_path = os.path.join(self.dir, "stdout.txt")
        self.stdout_file = None if console else open(self.stdout_path, "wb")
        if before_start:
            before_start(self.dir)
        self.proc = subprocess.Popen(list(prefix) + [build.program] + list(args), cwd=self.dir, env=e,
                                     stdin=self.slave if console else subprocess.DEVNULL,
                                     stdout=self.slave if console else self.stdout_file,
                                     stderr=self.stderr_file, start_new_session=True,
                                     preexec_fn=(lambda: os.close(0)) if stdin_closed else None)
        self.out = b""
        self.window = None

    # The console.
    def read_until(self, text, timeout=10):
        deadline = time.monotonic() + timeout
        while text not in self.out:
            left = deadline - time.monotonic()
            if left <= 0:
                raise AssertionError("waited for %r, the console shows %r" % (text, self.out[-300:]))
            if select.select([self.master], [], [], min(left, 0.2))[0]:
                try:
                    self.out += os.read(self.master, 4096)
                except OSError:
                    raise AssertionError("console closed before %r; it shows %r" % (text, self.out[-300:]))
            elif self.proc.poll() is not None and text not in self.out:
                raise AssertionError("program exited (%s) before %r; stderr %r"
                                     % (self.proc.returncode, text, self.stderr()))
        return self.out

    def send(self, data):
        os.write(self.master, data)

    def console_text(self):
        """What the console shows, with the terminal's CR LF as LF."""
        return self.out.replace(b"\r\n", b"\n")

    def pass_dialogue(self, intro_key=b" ", menu_key=b"3"):
        self.read_until(INTRO_END)
        self.send(intro_key)
        self.read_until(MENU_END)
        self.send(menu_key)

    def stderr(self):
        self.stderr_file.flush()
        with open(self.stderr_path, "rb") as f:
            return f.read()

    def stdout(self):
        """Standard output of a run without a console."""
        with open(self.stdout_path, "rb") as f:
            return f.read()

    # The window.
    def find_window(self, timeout=15):
        deadline = time.monotonic() + timeout
        while time.monotonic() < deadline:
            r = xdotool(self.xvfb, "search", "--onlyvisible", "--name", "^Vornquist$")
            ids = r.stdout.split()
            if ids:
                self.window = ids[0]
                xdotool(self.xvfb, "windowfocus", "--sync", self.window)
                return self.window
            if self.proc.poll() is not None:
                raise AssertionError("program exited (%s) before its window showed; stderr %r; %s"
                                     % (self.proc.returncode, self.stderr(), self.xvfb.state()))
            self.xvfb.poke_window_manager()
            time.sleep(0.05)
        raise AssertionError("no window named Vornquist")

    def wait_first_frame(self, timeout=20):
        """Until the window shows a picture: the first frame comes after the
        loading and the 500 ms pause, which take longer on a busy machine."""
        deadline = time.monotonic() + timeout
        while time.monotonic() < deadline:
            if not self.screenshot().is_uniform():
                return
            time.sleep(0.02)
        raise AssertionError("the window never showed a picture")

    def start(self, menu_key=b"3"):
        """Dialogue answered, window found and focused, wipe-in over."""
        self.pass_dialogue(menu_key=menu_key)
        self.find_window()
        self.wait_first_frame()
        self.wait_wipe_over()

    def panel_picture(self):
        """The 320x200 picture in the window as an array of palette RGB,
        one sample per enlarged pixel: the window holds it at the largest
        whole scale that fits, centred (a full-screen window is larger)."""
        pixels = screenshot_array(self.xvfb, self.window)
        h, w = pixels.shape[:2]
        s = min(w // 320, h // 200)
        if s == 0:
            return None
        x0, y0 = (w - 320 * s) // 2, (h - 200 * s) // 2
        return pixels[y0:y0 + 200 * s:s, x0:x0 + 320 * s:s]

    def wait_wipe_over(self, timeout=20):
        """Until the wipe-in (64 frames, over a second at 70 frames a second
        and longer on a busy machine) shows the whole picture."""
        deadline = time.monotonic() + timeout
        while time.monotonic() < deadline:
            picture = self.panel_picture()
            if picture is not None and wipe_is_over(picture, self.composer):
                return
            # A window manager may still hold the window's full-screen
            # request, until its next event.
            self.xvfb.poke_window_manager()
            time.sleep(0.02)
        raise AssertionError("the wipe-in did not end within %s s" % timeout)

    def hold(self, keysym, seconds=0.08):
        """Holds a key down for the given time, whatever the program does
        meanwhile: for tests that hold a key for many frames on purpose.
        To make the program act on a held key use press_until."""
        xdotool(self.xvfb, "keydown", keysym)
        time.sleep(seconds)
        xdotool(self.xvfb, "keyup", keysym)

    def press_until(self, keysym, done, what, timeout=10):
        """Holds a key down until done() (its effect is seen), then lets go."""
        press_until(self.xvfb, keysym, done, what, timeout, self.stderr)

    def capture(self, name="screen00.bmp", directory=None, timeout=10):
        """F1, held until the capture `name` is written whole in the run's
        directory (or the given one); returns its path."""
        path = os.path.join(directory or self.dir, name)
        self.press_until("F1", lambda: os.path.exists(path) and os.path.getsize(path) >= CAPTURE_SIZE,
                         "the capture " + name, timeout)
        return path

    def type(self, text, delay=0.03):
        """Typed keys wait in Allegro's key buffer until a frame takes them."""
        names = {" ": "space"}
        for ch in text:
            xdotool(self.xvfb, "key", names.get(ch, ch))
            time.sleep(delay)

    def commit(self, digits, enter="Return", delay=0.03):
        """Types a destination and holds ENTER until row 0 shows it (after
        the commit's 250 ms rest)."""
        self.type(digits, delay)
        # The frames take one typed digit each; ENTER before the twelfth is
        # an error.
        time.sleep(0.3)
        self.press_enter(destination_of(digits), enter)

    def press_enter(self, destination, enter="Return", timeout=10):
        """ENTER, held until row 0 shows the committed destination. The
        error sign instead means the frames had not yet taken every digit."""
        def committed():
            picture = self.panel_picture()
            if picture is None:
                return False
            if region_equal(picture, error_sign_picture(self.composer), *ERROR_SIGN_AREA):
                raise AssertionError("ENTER raised the error: it came before the frames took every digit")
            return row_matches(self.composer, picture, 0, destination)
        self.press_until(enter, committed, "the commit of %r" % (destination,), timeout)

    def shows_bare_panel(self):
        """Whether the window shows the panel without read-outs, as the
        shut-down does half a second after ESC."""
        picture = self.panel_picture()
        return picture is not None and region_equal(picture, bare_panel(self.composer), 0, 200)

    def shows_error_sign(self):
        picture = self.panel_picture()
        return picture is not None and region_equal(picture, error_sign_picture(self.composer), *ERROR_SIGN_AREA)

    def wait_error_hold(self, timeout=20):
        """Until the error sign, raised by a key just typed, has shown and
        gone again: 300 frames, longer on a busy machine. Keys typed during
        the hold are thrown away at its end."""
        deadline = time.monotonic() + timeout
        seen = False
        while time.monotonic() < deadline:
            shown = self.shows_error_sign()
            seen = seen or shown
            if seen and not shown:
                return
            time.sleep(0.02)
        raise AssertionError("the error sign %s within %s s" % ("stayed" if seen else "never showed", timeout))

    def keys(self, *keysyms, delay=0.03):
        for k in keysyms:
            xdotool(self.xvfb, "key", k)
            time.sleep(delay)

    def close_button(self):
        subprocess.run([self.build.send_close, self.window], env=self.xvfb.env(), check=True, timeout=10)

    def screenshot(self):
        data = subprocess.run(["xwd", "-silent", "-id", self.window], env=self.xvfb.env(),
                              capture_output=True, check=True, timeout=15).stdout
        return parse_xwd(data)

    def geometry(self):
        """The window's (x, y, width, height) on the screen, from xwininfo."""
        r = subprocess.run(["xwininfo", "-id", self.window], env=self.xvfb.env(),
                           capture_output=True, text=True, check=True, timeout=15)
        values = {}
        for line in r.stdout.splitlines():
            key, _, value = line.strip().partition(":")
            values[key] = value.strip()
        return (int(values["Absolute upper-left X"]), int(values["Absolute upper-left Y"]),
                int(values["Width"]), int(values["Height"]))

    def quit(self, timeout=10):
        """ESC, held until the program exits; its exit status."""
        self.press_until("Escape", lambda: self.proc.poll() is not None, "the exit", timeout)
        return self.proc.returncode

    def wait(self, timeout=10):
        try:
            return self.proc.wait(timeout)
        except subprocess.TimeoutExpired:
            raise AssertionError("program still running after %s s" % timeout)

    def path(self, name):
        return os.path.join(self.dir, name)

    def read(self, name):
        with open(self.path(name), "rb") as f:
            return f.read()

    def stop(self):
        if self.proc.poll() is None:
            self.proc.kill()
            self.proc.wait()
        for fd in (self.master, self.slave):
            try:
                os.close(fd)
            except OSError:
                pass
        self.stderr_file.close()
        if self.stdout_file is not None:
            self.stdout_file.close()
        if self.own_dir:
            shutil.rmtree(self.dir, ignore_errors=True)


class Picture:
    def __init__(self, w, h, rgb):
        self.w, self.h, self.rgb = w, h, rgb  # rgb: bytes, 3 per pixel

    def is_uniform(self):
        return self.rgb == self.rgb[:3] * (self.w * self.h)

    def pixel(self, x, y):
        i = 3 * (y * self.w + x)
        return tuple(self.rgb[i:i + 3])

    def save_png(self, path, scale=1):
        rows = []
        for y in range(self.h):
            line = bytearray()
            for x in range(self.w):
                line += self.rgb[3 * (y * self.w + x):3 * (y * self.w + x) + 3] * scale
            rows.extend([b"\0" + bytes(line)] * scale)

        def chunk(kind, body):
            return (struct.pack(">I", len(body)) + kind + body
                    + struct.pack(">I", zlib.crc32(kind + body) & 0xFFFFFFFF))
        png = b"\x89PNG\r\n\x1a\n"
        png += chunk(b"IHDR", struct.pack(">IIBBBBB", self.w * scale, self.h * scale, 8, 2, 0, 0, 0))
        png += chunk(b"IDAT", zlib.compress(b"".join(rows), 9))
        png += chunk(b"IEND", b"")
        with open(path, "wb") as f:
            f.write(png)


def parse_xwd(data):
    """A ZPixmap XWD dump of a 24- or 32-bit window, as RGB."""
    fields = struct.unpack(">25I", data[:100])
    header_size, _version, pixmap_format, depth, width, height = fields[:6]
    byte_order, bits_per_pixel, bytes_per_line = fields[7], fields[11], fields[12]
    red_mask, green_mask, blue_mask = fields[14:17]
    ncolors = fields[19]
    if pixmap_format != 2 or bits_per_pixel != 32:
        raise ValueError("unexpected xwd format %d/%d bits" % (pixmap_format, bits_per_pixel))
    offset = header_size + 12 * ncolors
    rgb = bytearray()
    fmt = "<I" if byte_order == 0 else ">I"

    def shift(mask):
        s = 0
        while mask and not mask & 1:
            mask >>= 1
            s += 1
        return s
    rs, gs, bs = shift(red_mask), shift(green_mask), shift(blue_mask)
    for y in range(height):
        row = data[offset + y * bytes_per_line: offset + y * bytes_per_line + 4 * width]
        for (v,) in struct.iter_unpack(fmt, row):
            rgb += bytes(((v & red_mask) >> rs, (v & green_mask) >> gs, (v & blue_mask) >> bs))
    return Picture(width, height, bytes(rgb))


def xwd_array(data):
    """A ZPixmap XWD dump of a 24- or 32-bit window as a height x width x 3
    array of RGB; numpy's, for pictures of a whole screen."""
    import numpy as np
    fields = struct.unpack(">25I", data[:100])
    header_size, _version, pixmap_format, _depth, width, height = fields[:6]
    byte_order, bits_per_pixel, bytes_per_line = fields[7], fields[11], fields[12]
    masks = fields[14:17]
    ncolors = fields[19]
    if pixmap_format != 2 or bits_per_pixel != 32:
        raise ValueError("unexpected xwd format %d/%d bits" % (pixmap_format, bits_per_pixel))
    offset = header_size + 12 * ncolors
    words = np.frombuffer(data, dtype="<u4" if byte_order == 0 else ">u4",
                          count=height * bytes_per_line // 4, offset=offset)
    words = words.reshape(height, bytes_per_line // 4)[:, :width]
    planes = []
    for mask in masks:
        shift = (mask & -mask).bit_length() - 1
        planes.append(((words & mask) >> shift).astype(np.uint8))
    return np.stack(planes, axis=-1)


def screenshot_array(xvfb, window=None):
    """The window (or the whole screen) as an array of RGB."""
    target = ["-id", window] if window else ["-root"]
    data = subprocess.run(["xwd", "-silent"] + target, env=xvfb.env(),
                          capture_output=True, check=True, timeout=30).stdout
    return xwd_array(data)


def shrink(pixels, scale):
    """The 320x200 picture that an enlarged one shows, and how many of its
    pixels are not in a block of one colour: each picture pixel must be a
    scale x scale square."""
    blocks = pixels[:200 * scale, :320 * scale].reshape(200, scale, 320, scale, 3)
    corner = blocks[:, 0, :, 0, :]
    stray = int((blocks != corner[:, None, :, None, :]).any(axis=-1).sum())
    return Picture(320, 200, corner.tobytes()), stray


def shrink_to(pixels, w, h, scale):
    """As shrink, for a picture of w x h: (its pixels as an h x w x 3
    array, the number of stray pixels)."""
    blocks = pixels[:h * scale, :w * scale].reshape(h, scale, w, scale, 3)
    corner = blocks[:, 0, :, 0, :]
    stray = int((blocks != corner[:, None, :, None, :]).any(axis=-1).sum())
    return corner, stray


# The dialogue's text screen in the window: 80 x 25 cells of 8 x 16.
TEXT_W, TEXT_H = 640, 400
TEXT_GREY = (170, 170, 170)


def load_psf(path):
    """A PSF version 1 font: {character: 16 rows of 8 bits}, each character
    through the font's Unicode table."""
    with open(path, "rb") as f:
        data = f.read()
    if data[:2] != b"\x36\x04":
        raise ValueError("not a PSF1 font")
    mode, height = data[2], data[3]
    count = 512 if mode & 1 else 256
    glyphs = [data[4 + g * height: 4 + (g + 1) * height] for g in range(count)]
    table = data[4 + count * height:]
    chars = {}
    glyph, in_sequence = 0, False
    for (v,) in struct.iter_unpack("<H", table[:len(table) // 2 * 2]):
        if v == 0xFFFF:
            glyph, in_sequence = glyph + 1, False
        elif v == 0xFFFE:
            in_sequence = True
        elif not in_sequence and glyph < count:
            chars.setdefault(chr(v), glyphs[glyph])
    return chars


_fonts = {}


def text_font(assets):
    """The text screen's font in an assets folder, read once."""
    if assets not in _fonts:
        _fonts[assets] = load_psf(os.path.join(assets, "textfont.psf"))
    return _fonts[assets]


def render_text_screen(text, cursor, font):
    """The 640x400 text screen that shows `text` from the top left, as a PC's
    console writes it, light grey on black, in the font (load_psf's); with
    cursor=True the cursor (the cell's scan lines 13 and 14) after the last
    character. An array of RGB."""
    import numpy as np
    img = np.zeros((TEXT_H, TEXT_W, 3), dtype=np.uint8)
    col = row = 0
    for ch in text.decode() if isinstance(text, bytes) else text:
        if ch == "\n":
            col, row = 0, row + 1
            continue
        glyph = font[ch]
        for y in range(16):
            for x in range(8):
                if glyph[y] & (0x80 >> x):
                    img[row * 16 + y, col * 8 + x] = TEXT_GREY
        col += 1
    if cursor:
        img[row * 16 + 13: row * 16 + 15, col * 8: col * 8 + 8] = TEXT_GREY
    return img


def text_screen_difference(pixels, text, font, scale, x=0, y=0):
    """How many pixels of the text screen at (x, y), enlarged by scale, differ
    from the screen that shows `text` in the font (with the cursor on or
    off, whichever is closer); None when the window is too small for it or
    the pixels are not scale x scale blocks."""
    import numpy as np
    if pixels.shape[0] < y + TEXT_H * scale or pixels.shape[1] < x + TEXT_W * scale:
        return None
    picture, stray = shrink_to(pixels[y:, x:], TEXT_W, TEXT_H, scale)
    if stray:
        return None
    best = None
    for cursor in (True, False):
        want = render_text_screen(text, cursor, font)
        wrong = int((np.abs(picture.astype(int) - want.astype(int)) > 6).any(axis=-1).sum())
        best = wrong if best is None else min(best, wrong)
    return best


def wait_past_text(run, text, scale=1, x=0, y=0, timeout=20):
    """Until the window shows a picture that is neither the text screen with
    `text` nor a blank screen: the panel's first frames. The panel's window
    may be a new one, which is found and focused."""
    deadline = time.monotonic() + timeout
    while time.monotonic() < deadline:
        run.find_window()
        try:
            pixels = screenshot_array(run.xvfb, run.window)
        except subprocess.CalledProcessError:
            continue  # the window went just now
        if (text_screen_difference(pixels, text, text_font(run.build.assets), scale, x, y) != 0
                and (pixels != pixels[0, 0]).any()):
            return
        time.sleep(0.02)
    raise AssertionError("the window still shows the text screen or nothing")



def ask_full_screen(display, window, on):
    """Full screen asked of the window manager for the window (on), or
    left (off), as its window menu asks it: _NET_WM_STATE through wmctrl."""
    subprocess.run(["wmctrl", "-i", "-r", window, "-b", ("add" if on else "remove") + ",fullscreen"],
                   env=display.env(), capture_output=True, check=True, timeout=10)


def fit_picture(window, picture):
    """(scale, x, y): a picture of `picture` (w, h) in a window of `window`
    (w, h), at the largest whole scale that fits, centred."""
    scale = max(1, min(window[0] // picture[0], window[1] // picture[1]))
    return scale, (window[0] - picture[0] * scale) // 2, (window[1] - picture[1] * scale) // 2


def wait_laid_out(run, size, picture, wrong_at, timeout=20):
    """Until the window is `size` (w, h) and shows a picture of `picture`
    (w, h) at the largest whole scale that fits, centred on black:
    wrong_at(pixels, scale, x, y), how many pixels of the picture there are
    wrong (None: not scale x scale blocks), gives 0, and nothing around it
    is lit. Fails with what the window showed last."""
    scale, x, y = fit_picture(size, picture)
    deadline = time.monotonic() + timeout
    said = "nothing yet"
    while time.monotonic() < deadline:
        try:
            shown = run.geometry()[2:]
            pixels = screenshot_array(run.xvfb, run.window) if shown == size else None
        except subprocess.CalledProcessError:
            shown, pixels = None, None  # the window went just now
        if pixels is not None and pixels.shape[:2] == (size[1], size[0]):
            around = pixels.copy()
            around[y:y + picture[1] * scale, x:x + picture[0] * scale] = 0
            lit = int(around.any(axis=-1).sum())
            wrong = wrong_at(pixels, scale, x, y)
            if wrong == 0 and lit == 0:
                return
            said = "%s pixels of the picture wrong, %d lit around it" % (wrong, lit)
        else:
            said = "the window is %s" % ("%dx%d" % shown if shown else "gone")
        if run.proc.poll() is not None:
            raise AssertionError("the program exited (%s); stderr %r" % (run.proc.returncode, run.stderr()))
        # A window manager may still hold the request, until its next event.
        run.xvfb.poke_window_manager()
        time.sleep(0.05)
    raise AssertionError("the %dx%d window does not show the %dx%d picture at scale %d at (%d, %d): %s; %s"
                         % (size + picture + (scale, x, y, said, run.xvfb.state())))


def full_screen_and_back(run, own, monitor, picture, wrong_at):
    """Full screen asked of the window manager, then left again: the
    window of its own size `own` (w, h) becomes the monitor's, `monitor`
    (w, h), with the picture at the largest whole scale that fits, centred
    on black, then its own size again with the picture as before
    (wait_laid_out, with wrong_at). In full screen the whole window is
    exposed once (xrefresh maps a window over the screen and unmaps it):
    what the window shows again is the same picture, not Allegro's own
    smaller one."""
    wait_laid_out(run, own, picture, wrong_at)
    ask_full_screen(run.xvfb, run.window, True)
    wait_laid_out(run, monitor, picture, wrong_at)
    subprocess.run(["xrefresh"], env=run.xvfb.env(), capture_output=True, check=True, timeout=10)
    wait_laid_out(run, monitor, picture, wrong_at)
    ask_full_screen(run.xvfb, run.window, False)
    wait_laid_out(run, own, picture, wrong_at)

def load_pcx(path):
    """An 8-bit, one-plane PCX picture: (width, height, rows of indices, palette)."""
    with open(path, "rb") as f:
        data = f.read()
    xmin, ymin, xmax, ymax = struct.unpack_from("<4H", data, 4)
    planes = data[65]
    bytes_per_line = struct.unpack_from("<H", data, 66)[0]
    w, h = xmax - xmin + 1, ymax - ymin + 1
    need = h * planes * bytes_per_line
    out = bytearray()
    i = 128
    while len(out) < need:
        c = data[i]
        i += 1
        if c >= 0xC0:
            out += bytes([data[i]]) * (c & 0x3F)
            i += 1
        else:
            out.append(c)
    rows = [out[y * bytes_per_line: y * bytes_per_line + w] for y in range(h)]
    pal = data[-768:]
    palette = [tuple(pal[3 * k: 3 * k + 3]) for k in range(256)]
    return w, h, rows, palette


# Where each row's read-outs go.
ROWS = [
    dict(digits="fontgon0", months="fontgonm", month_x=13, y=26, day=(77, 96),
         year=(126, 145, 164, 183), hour=(219, 238), minute=(267, 286), light_x=204,
         am_y=30, pm_y=43, colon_x=257, colon_y=(33, 43)),
    dict(digits="fontare0", months="fontarem", month_x=7, y=87, day=(73, 92),
         year=(122, 141, 160, 179), hour=(215, 234), minute=(263, 282), light_x=200,
         am_y=91, pm_y=104, colon_x=253, colon_y=(94, 104)),
    dict(digits="fontwer0", months="fontwerm", month_x=5, y=151, day=(71, 90),
         year=(120, 139, 158, 177), hour=(213, 232), minute=(261, 280), light_x=198,
         am_y=155, pm_y=168, colon_x=251, colon_y=(158, 168)),
]
CELLS = {"digits": (21, 27, 10), "months": (56, 27, 4), "lights": (9, 6, 3), "error": (100, 27, 1)}


class Composer:
    """The picture the panel should show, built from the asset files."""

    def __init__(self, directory):
        self.dir = directory
        self.sheets = {}
        _, _, self.panel, self.palette = load_pcx(os.path.join(directory, "timepanl.pcx"))

    def sheet(self, name):
        if name not in self.sheets:
            self.sheets[name] = load_pcx(os.path.join(self.dir, name + ".pcx"))[2]
        return self.sheets[name]

    def put(self, img, name, kind, cell, x, y):
        cw, ch, per_row = CELLS[kind]
        rows = self.sheet(name)
        sx, sy = cw * (cell % per_row), ch * (cell // per_row)
        for dy in range(ch):
            for dx in range(cw):
                c = rows[sy + dy][sx + dx]
                if c and 0 <= x + dx < 320 and 0 <= y + dy < 200:
                    img[y + dy][x + dx] = c

    def compose(self, slots, colon=True, error=False):
        """slots: three (month, day, year, hour, minute) tuples."""
        img = [bytearray(r[:320]) for r in self.panel[:200]]
        for r, (month, day, year, hour, minute) in enumerate(slots):
            L = ROWS[r]
            if r == 0 and error:
                self.put(img, "error", "error", 0, 13, 26)
                continue
            if 1 <= month <= 12:
                self.put(img, L["months"], "months", month - 1, L["month_x"], L["y"])
            h = 12 if hour == 0 else (hour - 12 if hour > 12 else hour)
            for text, xs in (("%02d" % day, L["day"]), ("%04d" % year, L["year"]),
                             ("%02d" % h, L["hour"]), ("%02d" % minute, L["minute"])):
                for i, ch in enumerate(text):
                    x = xs[i] if i < len(xs) else xs[-1] + 19 * (i - len(xs) + 1)
                    self.put(img, L["digits"], "digits", int(ch), x, L["y"])
            self.put(img, "lights", "lights", r, L["light_x"], L["am_y"] if hour <= 11 else L["pm_y"])
            if colon:
                for cy in L["colon_y"]:
                    self.put(img, "lights", "lights", r, L["colon_x"], cy)
        return img

    def mismatches(self, picture, img):
        """Pixels of the window that differ from the composed picture."""
        wrong = 0
        for y in range(200):
            for x in range(320):
                want = self.palette[img[y][x]]
                got = picture.pixel(x, y)
                if any(abs(a - b) > 6 for a, b in zip(want, got)):
                    wrong += 1
        return wrong


# A 320x200 capture: an 8-bit BMP with its colour table.
CAPTURE_SIZE = 65078


def destination_of(digits):
    """The time slot that twelve typed digits MMDDYYYYHHMM make."""
    return (int(digits[0:2]), int(digits[2:4]), int(digits[4:8]), int(digits[8:10]), int(digits[10:12]))


_composers = {}


def shared_composer(assets):
    """One Composer for each assets folder, for the waits, which compose a
    picture at each look."""
    if assets not in _composers:
        _composers[assets] = Composer(assets)
    return _composers[assets]


def palette_picture(composer, img):
    """A composed picture (rows of palette indices) as an array of RGB."""
    import numpy as np
    return np.array(composer.palette, dtype=np.int16)[np.array(img, dtype=np.intp)]


def bare_panel(composer):
    """The panel without read-outs, as an array of RGB."""
    return palette_picture(composer, [r[:320] for r in composer.panel[:200]])


def error_sign_picture(composer):
    """The panel with the error sign in row 0, as an array of RGB."""
    return palette_picture(composer, composer.compose([(1, 1, 2000, 1, 0)] * 3, error=True))


# Where the error sign shows: (y0, y1, x0, x1).
ERROR_SIGN_AREA = (26, 53, 13, 113)


def row_top(row):
    return ROWS[row]["y"]


def region_equal(picture, want, y0, y1, x0=0, x1=320):
    """Whether the picture (an array of RGB) shows the wanted one there,
    within the X server's rounding of the palette."""
    import numpy as np
    got = picture[y0:y1, x0:x1].astype(np.int16)
    return not (np.abs(got - want[y0:y1, x0:x1]) > 6).any()


def row_matches(composer, picture, row, slot, x1=320):
    """Whether the row of the panel's picture shows the slot (left of x1),
    with the colon on or off."""
    y = row_top(row)
    return any(region_equal(picture, palette_picture(composer, composer.compose([slot] * 3, colon=c)),
                            y, y + 27, 0, x1)
               for c in (True, False))


def wipe_is_over(picture, composer):
    """Whether the wipe-in shows the whole picture. It uncovers the rows
    from the right, 5 pixels a frame, the bare panel still over the rest:
    row 1's month (the clock's, always drawn; a test may leave out other
    sheets) whole means at most the 10 columns at the left are covered. The only read-out that reaches there is row 2's
    month (its glyphs begin at x 7 or 8): when it is drawn (its columns
    from 10 on differ from the bare panel), its left edge must show too."""
    bare = bare_panel(composer)
    month_end = ROWS[1]["month_x"] + CELLS["months"][0]
    if not any(row_matches(composer, picture, 1, now, month_end) for now in clock_readings()):
        return False
    y = row_top(2)
    month_drawn = not region_equal(picture, bare, y, y + 27, 10, 61)
    return not month_drawn or not region_equal(picture, bare, y, y + 27, 5, 10)


def lasttime_bytes(month, day, year, hour, minute):
    return bytes([month, day, year & 0xFF, year >> 8, hour, minute])


class ProgramTest(unittest.TestCase):
    """A test with its own X server; runs made with self.run_program stop at
    the end. A test class names the Build it runs in `build`."""

    build = None

    def setUp(self):
        self.xvfb = Xvfb()
        self.addCleanup(self.xvfb.stop)

    def run_program(self, build=None, **kw):
        """A run of `build`, the class's unless another is given."""
        run = Run(self.xvfb, build or self.build, **kw)
        self.addCleanup(run.stop)
        return run


def load_bmp(path):
    """An 8-bit BMP as a Picture, with its colour table applied."""
    with open(path, "rb") as f:
        data = f.read()
    offset = struct.unpack_from("<I", data, 10)[0]
    w, h = struct.unpack_from("<ii", data, 18)
    bits = struct.unpack_from("<H", data, 28)[0]
    if bits != 8:
        raise ValueError("not an 8-bit BMP")
    table = [tuple(data[54 + 4 * i: 54 + 4 * i + 3][::-1]) for i in range(256)]
    stride = (w + 3) & ~3
    rgb = bytearray()
    for y in range(h):
        row = data[offset + (h - 1 - y) * stride: offset + (h - 1 - y) * stride + w]
        for v in row:
            rgb += bytes(table[v])
    return Picture(w, h, bytes(rgb))


def region_mismatches(composer, picture, img, x0, y0, x1, y1):
    wrong = 0
    for y in range(y0, y1):
        for x in range(x0, x1):
            want = composer.palette[img[y][x]]
            if any(abs(a - b) > 6 for a, b in zip(want, picture.pixel(x, y))):
                wrong += 1
    return wrong


def best_match(composer, picture, slots_choices):
    """Fewest wrong pixels over the given slot sets and both colon states."""
    return min(composer.mismatches(picture, composer.compose(s, colon=c))
               for s in slots_choices for c in (True, False))


def panel_choices(destination=None, last_departed=None):
    """The slot sets a screenshot taken now may show. Row 1 is the clock now;
    the start-up reading (row 0, and row 2 without a lasttime) was taken a few
    seconds ago, so it is this minute or the one before."""
    readings = clock_readings()
    return [[destination or start, now, last_departed or start] for start in readings for now in readings]


def clock_readings(backs=(0, 60)):
    """The clock now and a minute ago (or `backs` seconds ago each): a
    reading taken shortly before is one of them."""
    out = []
    for back in backs:
        t = time.localtime(time.time() - back)
        out.append((t.tm_mon, t.tm_mday, t.tm_year, t.tm_hour, t.tm_min))
    return out
