"""The Wayland compositors of today's Linux desktops, started headless for
a test, each with its Xwayland: GNOME's mutter, KDE's kwin_wayland and the
wlroots compositor sway.

Each runs in a private runtime directory (XDG_RUNTIME_DIR, which also
holds its HOME and its configuration) with a private session bus
(dbus-daemon), on one virtual output of the size asked for, in device
pixels, at the scale asked for:

- mutter: --headless --wayland --virtual-monitor WxH, its settings in a
  keyfile of the runtime directory (GSETTINGS_BACKEND=keyfile: key bindings
  for full screen and the close, and with logical=True the logical layout);
  its clients' settings in memory. A scale other than 1 is set once it
  runs (DisplayConfig).
- kwin_wayland: --virtual --xwayland --width W/S --height H/S --scale S
  (its sizes are logical), its screenshot interface and its restricted
  Wayland interfaces (fake input) open (KWIN_SCREENSHOT_NO_PERMISSION_CHECKS,
  KWIN_WAYLAND_NO_PERMISSION_CHECKS). Debian's binary
  carries a file capability (cap_sys_resource), and a kernel that does
  not grant it to the tests refuses to run it ("Operation not permitted"),
  so a copy without it is run from the runtime directory.
- sway: the headless back-end with the pixman renderer
  (WLR_BACKENDS=headless, WLR_RENDERER=pixman), its output's mode and scale
  in its configuration. It refuses to run as root, so as root it runs as
  nobody, in a runtime directory nobody owns.

For native Wayland windows, keyboard(), output_picture(), fullscreen(),
close_native(), window_rect() and set_scale() (vornquist_check.wayland
says how each compositor does them).

The compositor starts one program of the session, as a desktop session
does; it writes the environment the compositor gave it (DISPLAY,
XAUTHORITY, WAYLAND_DISPLAY, and sway's SWAYSOCK) to a file, which is how the tests find the
compositor's Xwayland. A Compositor then stands where harness.Xvfb does:
env() is a client's environment, so harness.Run, xdotool and xwd reach
the compositor's Xwayland as they reach a private X server.

stop() ends everything the compositor started, also when a test fails or
the compositor was killed by the test: its process group (SIGTERM, then
SIGKILL), and then whatever still runs with the compositor's runtime
directory in its environment (a compositor may start its session's
programs in sessions of their own, and its Xwayland may outlive it for a
moment).
"""

import os
import shutil
import signal
import subprocess
import tempfile
import time

import numpy as np

from .harness import wait_until

KINDS = ("mutter", "kwin", "sway")

# How a root test runs a program as nobody.
NOBODY = ["setpriv", "--reuid=65534", "--regid=65534", "--clear-groups", "--"]

# The session's program: the compositor's environment written to a file
# (through a temporary name, so that a reader never sees half of it); then,
# under mutter, which ends when its session's program does, a wait that
# stop() ends. An Xwayland that runs as another user (sway's, as nobody)
# takes only that user's clients unless told otherwise: that session first
# lets root's in.
SESSION = """%(let_in)s
printf 'DISPLAY=%%s\\nXAUTHORITY=%%s\\nWAYLAND_DISPLAY=%%s\\nSWAYSOCK=%%s\\n' \\
    "$DISPLAY" "$XAUTHORITY" "$WAYLAND_DISPLAY" "$SWAYSOCK" > "%(path)s.tmp"
mv "%(path)s.tmp" "%(path)s"
%(then)s
"""


class CompositorUnavailable(RuntimeError):
    """The compositor cannot run on this machine: not installed, or it
    exited or hung while starting (the message says which, with its log)."""


def start_for_test(test, kind, *args, **kwargs):
    """A Compositor for the unittest.TestCase `test`, stopped when the test
    ends. One that cannot run here skips the test with why, unless the
    tests ask for the compositors (VORNQUIST_REQUIRE_COMPOSITORS=1, as
    ctest does: scripts/install-deps installs all three), where it fails."""
    try:
        compositor = Compositor(kind, *args, **kwargs)
    except CompositorUnavailable as e:
        if os.environ.get("VORNQUIST_REQUIRE_COMPOSITORS") == "1":
            raise
        test.skipTest("%s cannot run here: %s" % (kind, e))
    test.addCleanup(compositor.stop)
    return compositor


def _wait(done, seconds, what, alive=None):
    """wait_until, failing with CompositorUnavailable."""
    wait_until(done, seconds, what, alive, CompositorUnavailable)


def _end_group(proc, seconds):
    """SIGTERM to the process group the process leads, then SIGKILL to
    what is left of it after `seconds`; waits for the leader."""
    for sig in (signal.SIGTERM, signal.SIGKILL):
        try:
            os.killpg(proc.pid, sig)
        except ProcessLookupError:
            break
        deadline = time.monotonic() + seconds
        while time.monotonic() < deadline:
            if proc.poll() is not None and not _group_alive(proc.pid):
                break
            time.sleep(0.05)
    try:
        proc.wait(seconds)
    except subprocess.TimeoutExpired:
        pass


def _group_alive(pgid):
    try:
        os.killpg(pgid, 0)
        return True
    except ProcessLookupError:
        return False
    except PermissionError:
        return True


def _processes_in(runtime_dir):
    """The processes whose environment names runtime_dir as their
    XDG_RUNTIME_DIR."""
    mark = b"XDG_RUNTIME_DIR=" + runtime_dir.encode() + b"\0"
    found = []
    for name in os.listdir("/proc"):
        if not name.isdigit() or int(name) == os.getpid():
            continue
        try:
            with open("/proc/%s/environ" % name, "rb") as f:
                if mark in f.read() + b"\0":
                    found.append(int(name))
        except OSError:
            pass  # gone, or not ours to read
    return found


def _end_all(find, seconds):
    """SIGTERM to every process find() gives, then SIGKILL to those still
    there after `seconds`."""
    for sig in (signal.SIGTERM, signal.SIGKILL):
        pids = find()
        if not pids:
            return
        for pid in pids:
            try:
                os.kill(pid, sig)
            except ProcessLookupError:
                pass
        deadline = time.monotonic() + seconds
        while time.monotonic() < deadline and find():
            time.sleep(0.05)


def _x11_socket_directory():
    """/tmp/.X11-unix as a booted system has it (root's, mode 1777), made
    or mended: an Xwayland started as nobody (sway's) makes it nobody's
    and 755 when it is missing, and then KWin's refuses it ("not owned by
    root or us") and mutter's cannot put its socket in it."""
    path = "/tmp/.X11-unix"
    os.makedirs(path, exist_ok=True)
    st = os.stat(path)
    if st.st_uid != 0 or (st.st_mode & 0o7777) != 0o1777:
        os.chown(path, 0, 0)
        os.chmod(path, 0o1777)


class Compositor:
    """kind: one of KINDS; size: the output's "WxH" in device pixels;
    scale: its scale (KWin: one that leaves whole logical sizes); logical:
    mutter's logical layout; env: variables for the compositor alone, over
    its own (MUTTER_DEBUG=startup, say, for mutter's log of its start-up
    tracking)."""

    def __init__(self, kind, size="1280x800", scale=1, logical=False, env=None):
        if kind not in KINDS:
            raise ValueError(kind)
        self.kind = kind
        self.size = size
        # The output's scale, and under mutter whether its layout is the
        # logical one (scale-monitor-framebuffer, which fractional scales
        # need) rather than the physical one.
        self.scale = scale
        self.logical = logical
        self.keys = None
        self.pipewire = False
        self.extra_env = dict(env or {})
        self.width, self.height = (int(v) for v in size.split("x"))
        self.dir = tempfile.mkdtemp(prefix="vornquist-%s-" % kind)
        os.chmod(self.dir, 0o700)
        # sway as nobody: its runtime directory is nobody's.
        self.prefix = NOBODY if kind == "sway" and os.geteuid() == 0 else []
        if self.prefix:
            os.chown(self.dir, 65534, 65534)
        self.procs = []
        self.logs = []
        self.session = {}
        self.display = "?"
        self.window_manager = None
        try:
            self._start()
        except BaseException:
            self.stop()
            raise

    # The environment.
    def base_env(self):
        """The session's variables: the runtime directory, its bus, HOME."""
        return {"XDG_RUNTIME_DIR": self.dir, "HOME": self.dir,
                "XDG_CONFIG_HOME": os.path.join(self.dir, "config"),
                "DBUS_SESSION_BUS_ADDRESS": "unix:path=" + os.path.join(self.dir, "bus"),
                "GSETTINGS_BACKEND": "memory"}

    def env(self):
        """A client's environment: the session's, with the compositor's
        Xwayland (DISPLAY, XAUTHORITY) and Wayland socket."""
        e = {k: v for k, v in os.environ.items()
             if k not in ("DISPLAY", "XAUTHORITY", "WAYLAND_DISPLAY", "WAYLAND_SOCKET")}
        e.update(self.base_env())
        e.update({k: v for k, v in self.session.items() if v})
        return e

    def _spawn(self, name, command, extra=None, user=()):
        log = open(os.path.join(self.dir, name + ".log"), "wb")
        self.logs.append(log)
        env = {k: v for k, v in os.environ.items()
               if k not in ("DISPLAY", "XAUTHORITY", "WAYLAND_DISPLAY", "WAYLAND_SOCKET")}
        env.update(self.base_env())
        env.update(extra or {})
        try:
            p = subprocess.Popen(list(user) + command, env=env, cwd=self.dir, stdin=subprocess.DEVNULL,
                                 stdout=log, stderr=log, start_new_session=True)
        except FileNotFoundError as e:
            raise CompositorUnavailable("%s is not installed (scripts/install-deps test installs it): %s"
                                        % (name, e))
        self.procs.append((name, p))
        return p

    # Starting.
    def _start(self):
        if os.geteuid() == 0:
            _x11_socket_directory()
        os.makedirs(os.path.join(self.dir, "config"))
        if self.prefix:
            os.chown(os.path.join(self.dir, "config"), 65534, 65534)
        self._spawn("dbus-daemon", ["dbus-daemon", "--session", "--nofork", "--nopidfile",
                                    "--address=" + self.base_env()["DBUS_SESSION_BUS_ADDRESS"]],
                    user=self.prefix)
        _wait(lambda: os.path.exists(os.path.join(self.dir, "bus")), 10, "dbus-daemon", self._check_running)
        session_file = os.path.join(self.dir, "session.env")
        script = os.path.join(self.dir, "session.sh")
        with open(script, "w") as f:
            f.write(SESSION % {"path": session_file,
                               "let_in": "xhost +si:localuser:root >/dev/null" if self.prefix else ":",
                               "then": "exec sleep infinity" if self.kind == "mutter" else ":"})
        os.chmod(script, 0o755)
        if self.kind == "mutter":
            # Its settings in a keyfile the tests write (the keys for full
            # screen and the close, the logical layout), read by mutter
            # alone; its clients keep theirs in memory.
            from .wayland import mutter_keyfile
            keyfile = os.path.join(self.dir, "config", "glib-2.0", "settings", "keyfile")
            os.makedirs(os.path.dirname(keyfile))
            with open(keyfile, "w") as f:
                f.write(mutter_keyfile(self.logical))
            self.proc = self._spawn("mutter", ["mutter", "--headless", "--wayland", "--virtual-monitor", self.size,
                                               "--", "sh", script],
                                    dict({"GSETTINGS_BACKEND": "keyfile"}, **self.extra_env))
        elif self.kind == "kwin":
            found = shutil.which("kwin_wayland")
            if found is None:
                raise CompositorUnavailable("kwin_wayland is not installed (scripts/install-deps test installs it)")
            copy = os.path.join(self.dir, "kwin_wayland")
            shutil.copyfile(found, copy)  # the file, without its capability
            os.chmod(copy, 0o755)
            # KWin's own compositing (OpenGL, Mesa's software renderer here);
            # its screenshot interface, which a sandboxed caller would have
            # to be allowed, open to the tests.
            # Its restricted Wayland interfaces (fake input, which the tests'
            # keys use) open to every client.
            # Its --width and --height are the output's logical size.
            w, h = self.width / self.scale, self.height / self.scale
            if w != int(w) or h != int(h):
                raise ValueError("KWin's output of %s at scale %s has no whole logical size" % (self.size, self.scale))
            self.proc = self._spawn("kwin", [copy, "--virtual", "--xwayland", "--width", str(int(w)),
                                             "--height", str(int(h)), "--scale", str(self.scale),
                                             "--socket", "wayland-0",
                                             "--no-lockscreen", "--no-global-shortcuts", "--no-kactivities",
                                             "sh " + script],
                                    dict({"KWIN_SCREENSHOT_NO_PERMISSION_CHECKS": "1",
                                          "KWIN_WAYLAND_NO_PERMISSION_CHECKS": "1"}, **self.extra_env))
        else:
            config = os.path.join(self.dir, "sway.config")
            with open(config, "w") as f:
                f.write("output * mode --custom %dx%d scale %s\n" % (self.width, self.height, self.scale))
                f.write("xwayland enable\n")
                f.write("exec sh %s\n" % script)
            os.chmod(config, 0o644)
            self.proc = self._spawn("sway", ["sway", "-c", config],
                                    dict({"WLR_BACKENDS": "headless", "WLR_RENDERER": "pixman",
                                          "WLR_LIBINPUT_NO_DEVICES": "1"}, **self.extra_env), user=self.prefix)
        _wait(lambda: os.path.exists(session_file), 30, self.kind + "'s session", self._check_running)
        with open(session_file) as f:
            for line in f.read().splitlines():
                key, _, value = line.partition("=")
                self.session[key] = value
        if not self.session.get("DISPLAY"):
            raise CompositorUnavailable("%s gave its session no DISPLAY (no Xwayland): %s"
                                        % (self.kind, self.log_text(self.kind)))
        self.display = self.session["DISPLAY"]
        # Its Xwayland answers, and the compositor manages its windows
        # (its window manager has claimed the screen).
        _wait(self._window_manager_ready, 30, self.kind + "'s Xwayland", self._check_running)
        if self.kind == "mutter" and self.scale != 1:
            self.set_scale(self.scale)

    def _window_manager_ready(self):
        try:
            r = subprocess.run(["xprop", "-root", "_NET_SUPPORTING_WM_CHECK"], env=self.env(),
                               capture_output=True, text=True, timeout=10)
        except subprocess.TimeoutExpired:
            return False
        return "window id" in r.stdout

    def _check_running(self):
        """Raises, with its log, if one of the compositor's processes has ended."""
        for name, p in self.procs:
            if p.poll() is not None:
                raise CompositorUnavailable("%s exited (%s): %s" % (name, p.returncode, self.log_text(name)))

    def log_text(self, name=None, tail=2000):
        """The end of a process's log (the compositor's unless named), its
        last `tail` bytes; all of it with tail=None."""
        try:
            with open(os.path.join(self.dir, (name or self.kind) + ".log"), "rb") as f:
                data = f.read()
        except OSError:
            return ""
        return (data if tail is None else data[-tail:]).decode(errors="replace")

    # What harness.Run asks of its display server.
    def state(self):
        """For failure messages: whether the compositor still runs, and what it said."""
        return "%s %s, Xwayland %s, its log: %r" % (
            self.kind, "running" if self.proc.poll() is None else "exited (%s)" % self.proc.returncode,
            self.display, self.log_text()[-600:])

    def poke_window_manager(self):
        pass

    # What the tests do to the compositor.
    def kill(self):
        """The compositor killed outright (SIGKILL), as a crash ends it; its
        Xwayland goes with its Wayland connection."""
        os.kill(self.proc.pid, signal.SIGKILL)
        self.proc.wait(10)

    def close(self, window):
        """The window's close, as the compositor does it when its close
        button is pressed: sway's own kill command, and under mutter and
        KWin the window manager's request (_NET_CLOSE_WINDOW) through
        wmctrl. Either sends the window WM_DELETE_WINDOW."""
        if self.kind == "sway":
            command = NOBODY if self.prefix else []
            command = command + ["swaymsg", "[id=%d] kill" % int(window, 0)]
        else:
            command = ["wmctrl", "-i", "-c", window]
        r = subprocess.run(command, env=self.env(), capture_output=True, text=True, timeout=10)
        if r.returncode != 0:
            raise AssertionError("%s failed (%s): %s %s" % (command, r.returncode, r.stdout, r.stderr))

    def window_picture(self, geometry):
        """The active window, at geometry (x, y, width, height), as the
        compositor itself shows it, an array of RGB: sway's output through
        wlroots' screencopy (grim), cut to the window; KWin's active window
        through its ScreenShot2 D-Bus interface (the raw picture written to
        a pipe handed over with the call). None under mutter, whose
        pictures come only as a PipeWire stream (ScreenCast): the tests
        read its windows from Xwayland instead."""
        x, y, w, h = geometry
        if self.kind == "sway":
            command = (NOBODY if self.prefix else []) + ["grim", "-t", "ppm", "-"]
            data = subprocess.run(command, env=self.env(), capture_output=True, check=True, timeout=30).stdout
            return ppm_array(data)[y:y + h, x:x + w]
        if self.kind == "kwin":
            return self._kwin_active_window()
        return None

    def _kwin_active_window(self):
        from .wayland import kwin_screenshot
        return kwin_screenshot(self, "CaptureActiveWindow", {"include-decoration": False, "include-cursor": False,
                                                              "native-resolution": True})

    # Natively, for Wayland clients (vornquist_check.wayland does the work).
    def keyboard(self):
        """The compositor's keyboard for the tests (wayland.Keyboard): keys
        into its focused window, native or Xwayland's. One for the
        compositor's life."""
        if self.keys is None:
            from .wayland import Keyboard
            self.keys = Keyboard(self)
        return self.keys

    def output_picture(self):
        """The whole output as the compositor itself shows it, in device
        pixels, an H x W x 3 array of RGB."""
        from .wayland import output_picture
        return output_picture(self)

    def fullscreen(self, app_id, on=True):
        """The compositor's full screen for the native window of app_id
        (which must be the focused one under mutter), or back."""
        from .wayland import fullscreen
        fullscreen(self, app_id, on)

    def close_native(self, app_id):
        """The compositor's close for the native window of app_id (under
        mutter the focused window's, Alt+F4)."""
        from .wayland import close_native
        close_native(self, app_id)

    def window_rect(self, app_id):
        """The native window's content on the output, (x, y, width,
        height) in device pixels (sway, KWin; not mutter: see
        wayland.window_rect)."""
        from .wayland import window_rect
        return window_rect(self, app_id)

    def set_scale(self, scale):
        """The output's scale, now (mutter: its monitor configuration; sway:
        its output command). KWin takes it only at start (scale=)."""
        from .wayland import set_scale
        set_scale(self, scale)
        self.scale = scale

    def stop(self):
        if self.keys is not None:
            self.keys.close()
            self.keys = None
        for name, p in reversed(self.procs):
            _end_group(p, 5)
        self.procs = []
        _end_all(lambda: _processes_in(self.dir), 5)
        for log in self.logs:
            log.close()
        self.logs = []
        shutil.rmtree(self.dir, ignore_errors=True)


def ppm_array(data):
    """A binary PPM (P6, 8 bits) as a height x width x 3 array."""
    fields, at = [], 0
    while len(fields) < 4:
        while data[at:at + 1].isspace():
            at += 1
        if data[at:at + 1] == b"#":
            at = data.index(b"\n", at) + 1
            continue
        end = at
        while not data[end:end + 1].isspace():
            end += 1
        fields.append(data[at:end])
        at = end
    if fields[0] != b"P6" or int(fields[3]) != 255:
        raise ValueError("not an 8-bit P6 picture")
    width, height = int(fields[1]), int(fields[2])
    return np.frombuffer(data, dtype=np.uint8, count=width * height * 3, offset=at + 1).reshape(height, width, 3)
