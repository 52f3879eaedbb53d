"""What the tests do to native Wayland windows under the headless
compositors of vornquist_check.compositors: keys into the focused window,
pictures of the whole output from the compositor itself, the output's
scale, full screen, the close, and where a window is. XTest and xwd reach
only Xwayland's windows; these reach native ones (keys reach Xwayland's
too). The Compositor's methods of the same names call these.

Keys (Keyboard: press, release, tap, hold, chord, type; evdev codes or
keysym names of EVDEV), per compositor:
- mutter: org.gnome.Mutter.RemoteDesktop on its session bus, a session of
  its own (CreateSession, Start, NotifyKeyboardKeycode). Its seat gets the
  session's keyboard only with the first key, so the Keyboard sends a Shift
  tap at once and waits until a client sees the keyboard (wl_keys
  --wait-keyboard). Open the keyboard before the window under test maps.
- KWin: the org_kde_kwin_fake_input protocol, and sway:
  zwp_virtual_keyboard_v1 (with a US keymap), both through the tests'
  client wl_keys (built beside the program), which stays connected while
  the compositor runs, so that a key pressed stays pressed until released.
  sway's seat, started without input devices, has a keyboard from the
  first Keyboard on.
Every key is answered once the compositor has taken it; every wait has a
bound. A held key comes to the window as one press and one release: under
Wayland the compositor repeats nothing itself, it tells its clients the
rate and the delay (wl_keyboard.repeat_info: mutter 33/s after 500 ms,
KWin 25/s after 660 ms, sway 25/s after 600 ms here) and the client makes
the repeats.

Pictures (output_picture), the whole output in device pixels:
- sway: grim (wlroots' screencopy).
- KWin: org.kde.KWin.ScreenShot2.CaptureActiveScreen into a pipe,
  native-resolution.
- mutter: org.gnome.Mutter.ScreenCast.RecordMonitor, a PipeWire stream of
  which GStreamer's pipewiresrc takes one frame (gst-launch-1.0); the
  PipeWire daemon and its session manager run in the compositor's runtime
  directory, started with the first picture.
A compositor enlarges a buffer of scale 1 on an output of scale 2 into the
same whole blocks that a buffer drawn at scale 2 shows: the picture alone
does not tell which the client drew.

The output's scale (Compositor(scale=), set_scale): mutter through
DisplayConfig.ApplyMonitorsConfig, at start and later, a scale it offers for
the mode (at least 800x480 logical pixels left), fractional ones only in
the logical layout (Compositor(logical=True): scale-monitor-framebuffer);
mutter 43 has no wp_fractional_scale_v1, so its clients see whole scales.
KWin at start only (kwin_wayland --scale; a change later would take KDE's
output-management protocol, which these tools do not speak), 1.5 coming to
clients as wp_fractional_scale_v1's 180/120. sway through its output
command, at start and later (whole scales: sway 1.7 has no fractional
scale protocol).

Full screen (fullscreen(app_id, on)): sway's fullscreen command; KWin's
window.fullScreen from a script (Scripting on D-Bus); mutter has no way to
name a window from outside, but its key binding toggle-fullscreen (Super+F11,
given in its keyfile settings) toggles the focused window: `on` is not
looked at there.

The close (close_native(app_id)): sway's kill, KWin's closeWindow() from a
script; mutter's key binding close (Alt+F4) for the focused window. Each
sends the toplevel xdg_toplevel.close.

Where a window is (window_rect(app_id)): sway's tree, KWin's window's
geometry from a script; mutter (without GNOME Shell) tells no client where
its windows are, so there changed_rect() finds a window as the part of the
output's picture that changed since a picture taken before it mapped.

PatternWindow runs the tests' own native window, wl_pattern, whose picture
is pattern() in blocks of its scale, and reads what it reports (its
configures, its scale, its buffers, the keys it gets).
"""

import os
import re
import select
import subprocess
import tempfile
import threading
import time

import numpy as np

from .compositors import NOBODY, CompositorUnavailable, ppm_array
from .harness import wait_until
from .servers import WIREPLUMBER_NO_LOGIND

# evdev's key codes (linux/input-event-codes.h) by X keysym name.
EVDEV = {"Escape": 1, "BackSpace": 14, "Tab": 15, "Return": 28, "Control_L": 29, "Shift_L": 42,
         "Alt_L": 56, "space": 57, "Num_Lock": 69, "Super_L": 125,
         "KP_7": 71, "KP_8": 72, "KP_9": 73, "KP_Subtract": 74, "KP_4": 75, "KP_5": 76, "KP_6": 77,
         "KP_Add": 78, "KP_1": 79, "KP_2": 80, "KP_3": 81, "KP_0": 82, "KP_Decimal": 83, "KP_Enter": 96,
         "KP_Divide": 98, "KP_Multiply": 55}
EVDEV.update({"F%d" % n: 58 + n for n in range(1, 11)})
EVDEV.update({"F11": 87, "F12": 88})
EVDEV.update({str(d): 2 + (d - 1) % 10 for d in range(1, 11)})
EVDEV["0"] = 11
for _row, _first in (("qwertyuiop", 16), ("asdfghjkl", 30), ("zxcvbnm", 44)):
    EVDEV.update({c: _first + i for i, c in enumerate(_row)})
# The characters type() sends that are not keysym names.
CHARACTERS = {" ": "space", "\n": "Return"}

# How long the compositor may take to answer one key.
KEY_TIMEOUT = 10

# The chords the compositors' window managers are given (mutter's keyfile):
# its close is its default.
MUTTER_FULLSCREEN = ("Super_L", "F11")
MUTTER_CLOSE = ("Alt_L", "F4")


def mutter_keyfile(logical):
    """mutter's settings for the keyfile GSettings back-end: a key for full
    screen (it has none by default), and the logical layout if asked."""
    text = "[org/gnome/desktop/wm/keybindings]\ntoggle-fullscreen=['<Super>F11']\nclose=['<Alt>F4']\n"
    if logical:
        text += "\n[org/gnome/mutter]\nexperimental-features=['scale-monitor-framebuffer']\n"
    return text


def key_code(key):
    """An evdev code from a keysym name (EVDEV) or a code."""
    if isinstance(key, int):
        return key
    if key not in EVDEV:
        raise ValueError("no evdev code known for the key %r" % (key,))
    return EVDEV[key]


def _bus(compositor):
    import dbus  # python3-dbus
    return dbus.bus.BusConnection(compositor.base_env()["DBUS_SESSION_BUS_ADDRESS"])


def _helper():
    return os.path.abspath(os.environ.get("VORNQUIST_WL_KEYS", "build/tests/wl_keys"))


class Keyboard:
    """Keys into the compositor's focused window. press/release/tap/hold
    take a keysym name of EVDEV or an evdev code."""

    def __init__(self, compositor):
        self.compositor = compositor
        self.kind = compositor.kind
        self.down = []
        if self.kind == "mutter":
            self._start_remote_desktop()
        else:
            self._start_helper()

    def _start_remote_desktop(self):
        import dbus
        self.bus = _bus(self.compositor)
        try:
            desktop = dbus.Interface(self.bus.get_object("org.gnome.Mutter.RemoteDesktop",
                                                         "/org/gnome/Mutter/RemoteDesktop"),
                                     "org.gnome.Mutter.RemoteDesktop")
            path = desktop.CreateSession(timeout=KEY_TIMEOUT)
            self.session = dbus.Interface(self.bus.get_object("org.gnome.Mutter.RemoteDesktop", path),
                                          "org.gnome.Mutter.RemoteDesktop.Session")
            self.session.Start(timeout=KEY_TIMEOUT)
            # mutter gives its seat the session's keyboard with its first
            # key: a Shift tap, and then a wait until its clients see it,
            # so that the first key a test sends reaches the window whole.
            for down in (True, False):
                self.session.NotifyKeyboardKeycode(EVDEV["Shift_L"], down, timeout=KEY_TIMEOUT)
        except dbus.exceptions.DBusException as e:
            self.bus.close()
            raise CompositorUnavailable("mutter's RemoteDesktop takes no keys: %s" % e)
        r = subprocess.run([_helper(), "--wait-keyboard"], env=self.compositor.env(), capture_output=True,
                           text=True, timeout=20)
        if r.returncode != 0:
            self.bus.close()
            raise CompositorUnavailable("mutter's seat got no keyboard from RemoteDesktop: %s" % r.stderr)

    def _start_helper(self):
        self.helper = subprocess.Popen([_helper()], env=self.compositor.env(), stdin=subprocess.PIPE,
                                       stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True, bufsize=1)
        line = self._answer()
        if not line.startswith("ready "):
            raise CompositorUnavailable("%s takes no keys from wl_keys: %s" % (self.kind, line))
        self.protocol = line.split()[1]

    def _answer(self):
        """The helper's next line, within KEY_TIMEOUT; its error if it ended."""
        ready, _, _ = select.select([self.helper.stdout], [], [], KEY_TIMEOUT)
        line = self.helper.stdout.readline() if ready else ""
        if not line:
            if self.helper.poll() is None:
                self.helper.kill()
            self.helper.wait(5)
            return "wl_keys gave no answer (%s): %s" % (self.helper.returncode, self.helper.stderr.read().strip())
        return line.strip()

    def _send(self, code, down):
        if self.kind == "mutter":
            self.session.NotifyKeyboardKeycode(code, down, timeout=KEY_TIMEOUT)
        else:
            try:
                self.helper.stdin.write("%s %d\n" % ("press" if down else "release", code))
                self.helper.stdin.flush()
            except OSError:
                pass  # it ended: _answer says why
            line = self._answer()
            if line != "ok":
                raise AssertionError("%s did not take the key %d: %s" % (self.kind, code, line))

    def press(self, key):
        code = key_code(key)
        self._send(code, True)
        if code not in self.down:
            self.down.append(code)

    def release(self, key):
        code = key_code(key)
        self._send(code, False)
        if code in self.down:
            self.down.remove(code)

    def tap(self, key, seconds=0.03):
        self.hold(key, seconds)

    def hold(self, key, seconds):
        """The key pressed, held `seconds`, released."""
        self.press(key)
        time.sleep(seconds)
        self.release(key)

    def chord(self, *keys, seconds=0.05):
        """The keys pressed in order, held together, released in reverse."""
        for k in keys:
            self.press(k)
        time.sleep(seconds)
        for k in reversed(keys):
            self.release(k)

    def type(self, text, delay=0.03):
        """Each character of text (digits, lower-case letters, space,
        newline) tapped, `delay` apart."""
        for c in text:
            self.tap(CHARACTERS.get(c, c))
            time.sleep(delay)

    def close(self):
        """Every key still down released; the keyboard gone."""
        try:
            for code in list(self.down):
                self.release(code)
        except Exception:
            pass  # the compositor went: nothing is down any more
        if self.kind == "mutter":
            try:
                self.session.Stop(timeout=5)
            except Exception:
                pass
            self.bus.close()
        else:
            try:
                self.helper.stdin.close()
            except OSError:
                pass
            try:
                self.helper.wait(5)
            except subprocess.TimeoutExpired:
                self.helper.kill()
                self.helper.wait(5)
            self.helper.stdout.close()
            self.helper.stderr.close()


# Pictures.
def output_picture(compositor):
    """The whole output in device pixels, as the compositor shows it: an
    H x W x 3 array of RGB."""
    if compositor.kind == "sway":
        command = (NOBODY if compositor.prefix else []) + ["grim", "-t", "ppm", "-"]
        data = subprocess.run(command, env=compositor.env(), capture_output=True, check=True, timeout=30).stdout
        return ppm_array(data).copy()
    if compositor.kind == "kwin":
        return _kwin_active_screen(compositor)
    return _mutter_screencast(compositor)


def _kwin_active_screen(compositor):
    return kwin_screenshot(compositor, "CaptureActiveScreen", {"include-cursor": False, "native-resolution": True})


def kwin_screenshot(compositor, method, options):
    """A picture from KWin's ScreenShot2 interface (method, with its
    options), written raw into a pipe handed over with the call (which
    python3-dbus passes), as RGB."""
    import dbus
    bus = _bus(compositor)
    try:
        shot = dbus.Interface(bus.get_object("org.kde.KWin", "/org/kde/KWin/ScreenShot2"),
                              "org.kde.KWin.ScreenShot2")
        r, w = os.pipe()
        try:
            reply = getattr(shot, method)(options, dbus.types.UnixFd(w), timeout=20)
        finally:
            os.close(w)
        with os.fdopen(r, "rb") as f:
            data = f.read()
    finally:
        bus.close()
    return qimage_array(reply, data)


def qimage_array(reply, data):
    """ScreenShot2's raw picture: QImage's 32-bit formats (RGB32, ARGB32,
    premultiplied), one word 0xAARRGGBB a pixel in the machine's order (B,
    G, R, A here), as RGB."""
    width, height, stride = int(reply["width"]), int(reply["height"]), int(reply["stride"])
    if int(reply["format"]) not in (4, 5, 6) or len(data) < stride * height:
        raise AssertionError("KWin's screenshot is not a 32-bit picture: %r, %d bytes" % (dict(reply), len(data)))
    rows = np.frombuffer(data, dtype=np.uint8, count=stride * height).reshape(height, stride)
    return rows[:, :4 * width].reshape(height, width, 4)[:, :, 2::-1].copy()


def _start_pipewire(compositor):
    """PipeWire and wireplumber on the compositor's session (its runtime
    directory and bus), as a GNOME session has them for mutter's screen
    casts."""
    if compositor.pipewire:
        return
    config = os.path.join(compositor.dir, "config", "wireplumber", "bluetooth.lua.d")
    os.makedirs(config, exist_ok=True)
    with open(os.path.join(config, "80-test-no-logind.lua"), "w") as f:
        f.write(WIREPLUMBER_NO_LOGIND)
    compositor._spawn("pipewire", ["pipewire"])
    wait_until(lambda: os.path.exists(os.path.join(compositor.dir, "pipewire-0")), 10, "pipewire",
               compositor._check_running, CompositorUnavailable)
    compositor._spawn("wireplumber", ["wireplumber"])
    compositor.pipewire = True


def _mutter_screencast(compositor, timeout=20):
    import dbus
    from dbus.mainloop.glib import DBusGMainLoop
    from gi.repository import GLib
    _start_pipewire(compositor)
    loop = DBusGMainLoop(set_as_default=False)
    bus = dbus.bus.BusConnection(compositor.base_env()["DBUS_SESSION_BUS_ADDRESS"], mainloop=loop)
    name = "org.gnome.Mutter.ScreenCast"
    try:
        connector = str(mutter_state(bus)[1][0][0][0])
        cast = dbus.Interface(bus.get_object(name, "/org/gnome/Mutter/ScreenCast"), name)
        session_path = cast.CreateSession({}, timeout=timeout)
        session = dbus.Interface(bus.get_object(name, session_path), name + ".Session")
        # The cursor left out (cursor-mode 0, hidden).
        stream_path = session.RecordMonitor(connector, {"cursor-mode": dbus.UInt32(0)}, timeout=timeout)
        nodes = []
        bus.add_signal_receiver(lambda node: nodes.append(int(node)), "PipeWireStreamAdded",
                                name + ".Stream", None, stream_path)
        session.Start(timeout=timeout)
        context = GLib.MainContext.default()
        deadline = time.monotonic() + timeout
        while not nodes and time.monotonic() < deadline:
            if not context.iteration(False):
                time.sleep(0.01)
        if not nodes:
            raise AssertionError("mutter's screen cast gave no PipeWire stream within %d s" % timeout)
        try:
            return _pipewire_frame(compositor, nodes[0], timeout)
        finally:
            try:
                session.Stop(timeout=5)
            except dbus.exceptions.DBusException:
                pass
    finally:
        bus.close()


def _pipewire_frame(compositor, node, timeout):
    """One frame of the PipeWire video stream `node`, through GStreamer,
    as RGB."""
    with tempfile.NamedTemporaryFile(dir=compositor.dir, suffix=".rgbx") as out:
        command = ["gst-launch-1.0", "-v", "pipewiresrc", "path=%d" % node, "num-buffers=1", "always-copy=true",
                   "!", "videoconvert", "!", "video/x-raw,format=RGBx", "!", "filesink", "location=" + out.name]
        r = subprocess.run(command, env=compositor.env(), capture_output=True, text=True, timeout=timeout)
        caps = [dict(re.findall(r"(\w+)=\(\w+\)(\w+)", line))
                for line in re.findall(r"filesink0\.GstPad:sink: caps = video/x-raw, (.*)", r.stdout)]
        caps = [(c["width"], c["height"]) for c in caps if c.get("format") == "RGBx" and "width" in c]
        data = out.read()
    if r.returncode != 0 or not caps:
        raise AssertionError("no frame from mutter's stream %d (%s): %s %s"
                             % (node, r.returncode, r.stdout[-800:], r.stderr[-800:]))
    width, height = int(caps[-1][0]), int(caps[-1][1])
    if len(data) != width * height * 4:
        raise AssertionError("mutter's frame is %d bytes, not %d x %d x 4" % (len(data), width, height))
    return np.frombuffer(data, dtype=np.uint8).reshape(height, width, 4)[:, :, :3].copy()


# mutter's monitors.
def mutter_state(bus):
    import dbus
    config = dbus.Interface(bus.get_object("org.gnome.Mutter.DisplayConfig", "/org/gnome/Mutter/DisplayConfig"),
                            "org.gnome.Mutter.DisplayConfig")
    return config.GetCurrentState(timeout=10)


def _mutter_scale(compositor, scale):
    """The one monitor's scale through DisplayConfig.ApplyMonitorsConfig
    (for this session: method 1, temporary). The scale must be one mutter
    offers for the monitor's mode (a logical size of at least 800x480 at
    whole scales in the physical layout)."""
    import dbus
    bus = _bus(compositor)
    try:
        serial, monitors, _logical, _props = mutter_state(bus)
        connector = monitors[0][0][0]
        mode = [m for m in monitors[0][1] if m[6].get("is-current")][0]
        offered = [float(s) for s in mode[5]]
        chosen = [s for s in offered if abs(s - scale) < 0.01]
        if not chosen:
            raise AssertionError("mutter offers the scales %s for %s, not %s" % (offered, mode[0], scale))
        config = dbus.Interface(bus.get_object("org.gnome.Mutter.DisplayConfig",
                                               "/org/gnome/Mutter/DisplayConfig"),
                                "org.gnome.Mutter.DisplayConfig")
        logical = [(dbus.Int32(0), dbus.Int32(0), dbus.Double(chosen[0]), dbus.UInt32(0), True,
                    [(connector, mode[0], dbus.Dictionary({}, signature="sv"))])]
        config.ApplyMonitorsConfig(serial, dbus.UInt32(1), logical, dbus.Dictionary({}, signature="sv"),
                                   timeout=10)

        def applied():
            return any(abs(float(lm[2]) - chosen[0]) < 0.01 for lm in mutter_state(bus)[2])
        wait_until(applied, 10, "mutter's scale %s" % scale)
    finally:
        bus.close()


def set_scale(compositor, scale):
    if compositor.kind == "mutter":
        _mutter_scale(compositor, scale)
    elif compositor.kind == "sway":
        swaymsg(compositor, "output * scale %s" % scale)
    else:
        raise AssertionError("KWin's virtual output takes its scale at start only (Compositor(scale=))")


# Window operations.
def swaymsg(compositor, *command):
    argv = (NOBODY if compositor.prefix else []) + ["swaymsg"] + list(command)
    r = subprocess.run(argv, env=compositor.env(), capture_output=True, text=True, timeout=10)
    if r.returncode != 0:
        raise AssertionError("swaymsg %r failed (%s): %s %s" % (command, r.returncode, r.stdout, r.stderr))
    return r.stdout


def kwin_script(compositor, source):
    """A KWin script run once through its Scripting D-Bus interface
    (loadScript, then the script's run), unloaded again."""
    import dbus
    path = os.path.join(compositor.dir, "script-%d.js" % time.monotonic_ns())
    with open(path, "w") as f:
        f.write(source)
    bus = _bus(compositor)
    try:
        scripting = dbus.Interface(bus.get_object("org.kde.KWin", "/Scripting"), "org.kde.kwin.Scripting")
        name = os.path.basename(path)
        number = scripting.loadScript(path, name, signature="ss", timeout=10)
        if int(number) < 0:
            raise AssertionError("KWin did not load the script %s" % path)
        # Its object: /N under KWin 5, /Scripting/ScriptN under KWin 6.
        for place in ("/%d", "/Scripting/Script%d"):
            script = dbus.Interface(bus.get_object("org.kde.KWin", place % int(number), introspect=False),
                                    "org.kde.kwin.Script")
            try:
                script.run(timeout=10)
                break
            except dbus.exceptions.DBusException as e:
                if e.get_dbus_name() != "org.freedesktop.DBus.Error.UnknownObject":
                    raise
        else:
            raise AssertionError("KWin's script %d has no object to run it" % int(number))
        scripting.unloadScript(name, timeout=10)
    finally:
        bus.close()


# KWin's windows by their app id (resourceClass for a native window).
KWIN_FIND = """var target = null;
var all = workspace.clientList();
for (var i = 0; i < all.length; i++)
    if (all[i].resourceClass == "%s" || all[i].desktopFileName == "%s")
        target = all[i];
"""


def fullscreen(compositor, app_id, on=True):
    if compositor.kind == "sway":
        swaymsg(compositor, '[app_id="%s"] fullscreen %s' % (app_id, "enable" if on else "disable"))
    elif compositor.kind == "kwin":
        kwin_script(compositor, KWIN_FIND % (app_id, app_id) +
                    "if (target) target.fullScreen = %s;\n" % ("true" if on else "false"))
    else:
        # mutter toggles: its key for the focused window.
        compositor.keyboard().chord(*MUTTER_FULLSCREEN)


def window_rect(compositor, app_id):
    """Where the native window of app_id shows its surface's content on
    the output, (x, y, width, height) in device pixels: sway's tree (the
    container's rectangle plus its window's within it, in logical pixels);
    KWin's window's client geometry (KWin 6; KWin 5 has none, and there its
    buffer's geometry, which leaves out the server-side frame), in logical
    pixels, which a script prints to KWin's log. mutter (without GNOME Shell) lists its
    windows nowhere a client can read: there changed_rect() finds the
    window in its pictures."""
    if compositor.kind == "sway":
        import json
        tree = json.loads(swaymsg(compositor, "-t", "get_tree"))
        nodes = [tree]
        while nodes:
            node = nodes.pop()
            if node.get("app_id") == app_id:
                outer, inner = node["rect"], node["window_rect"]
                logical = (outer["x"] + inner["x"], outer["y"] + inner["y"], inner["width"], inner["height"])
                return tuple(int(round(v * compositor.scale)) for v in logical)
            nodes.extend(node.get("nodes", []) + node.get("floating_nodes", []))
        raise AssertionError("sway has no window of app id %s" % app_id)
    if compositor.kind == "kwin":
        mark = "vornquist-rect-%d" % time.monotonic_ns()
        kwin_script(compositor, KWIN_FIND % (app_id, app_id) +
                    'if (target) { var g = target.clientGeometry || target.bufferGeometry;\n'
                    '  print("%s " + g.x + " " + g.y + " " + g.width + " " + g.height); }\n'
                    'else print("%s none");\n' % (mark, mark))

        found = []

        def printed():
            found.extend(re.findall(r"js: %s (.*)" % mark, compositor.log_text(tail=None)))
            return found
        wait_until(printed, 10, "KWin's script's answer")
        line = found[0]
        if line == "none":
            raise AssertionError("KWin has no window of app id %s" % app_id)
        return tuple(int(round(float(v) * compositor.scale)) for v in line.split())
    raise AssertionError("mutter tells no client where its windows are: find the window with changed_rect()")


def changed_rect(before, after, tolerance=8):
    """The smallest rectangle (x, y, width, height) outside which two
    pictures of the output are the same but for `tolerance` in each
    channel (a window that appeared on the desktop), None if they are the
    same. mutter's background gradient is dithered anew when it is drawn
    again: its pixels change by a step or two."""
    change = np.abs(np.asarray(before, dtype=np.int16) - np.asarray(after, dtype=np.int16)).max(axis=2)
    differ = np.argwhere(change > tolerance)
    if len(differ) == 0:
        return None
    (y0, x0), (y1, x1) = differ.min(axis=0), differ.max(axis=0)
    return int(x0), int(y0), int(x1 - x0 + 1), int(y1 - y0 + 1)


def close_native(compositor, app_id):
    if compositor.kind == "sway":
        swaymsg(compositor, '[app_id="%s"] kill' % app_id)
    elif compositor.kind == "kwin":
        kwin_script(compositor, KWIN_FIND % (app_id, app_id) + "if (target) target.closeWindow();\n")
    else:
        compositor.keyboard().chord(*MUTTER_CLOSE)


# The tests' own native window.
def pattern():
    """wl_pattern's 320x200 pattern, an array of RGB: neighbouring pixels
    differ in every channel, so any smoothing shows."""
    y, x = np.mgrid[0:200, 0:320]
    r = (x * 37 + y * 11 + 91) & 255
    g = (x * 5 + y * 53 + 23) & 255
    b = ((x ^ y) * 29 + 57) & 255
    return np.stack([r, g, b], axis=2).astype(np.uint8)


def find_pattern(picture, scale):
    """Where (x, y) the picture holds the pattern exactly, each pixel a
    block of scale x scale; None if nowhere."""
    want = np.repeat(np.repeat(pattern(), scale, axis=0), scale, axis=1)
    h, w = want.shape[:2]
    picture = np.asarray(picture)
    if picture.shape[0] < h or picture.shape[1] < w:
        return None
    area = picture[:picture.shape[0] - h + 1, :picture.shape[1] - w + 1]
    # The corners' colours first, then the whole.
    hits = np.argwhere(np.all(area == want[0, 0], axis=2))
    for y, x in hits[:20000]:
        if (picture[y + h - 1, x + w - 1] == want[-1, -1]).all() and (picture[y:y + h, x:x + w] == want).all():
            return int(x), int(y)
    return None


class PatternWindow:
    """wl_pattern under the compositor: lines() is what it has reported so
    far; wait_for() waits, bounded, for a line."""

    def __init__(self, compositor, scale=None, app_id="vornquist-probe"):
        program = os.path.abspath(os.environ.get("VORNQUIST_WL_PATTERN", "build/tests/wl_pattern"))
        command = [program, "--app-id", app_id] + (["--scale", str(scale)] if scale else [])
        self.app_id = app_id
        self.compositor = compositor
        self.proc = subprocess.Popen(command, env=compositor.env(), stdin=subprocess.DEVNULL,
                                     stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True)
        self._lines = []
        self._lock = threading.Lock()
        self._thread = threading.Thread(target=self._read, daemon=True)
        self._thread.start()

    def _read(self):
        for line in self.proc.stdout:
            with self._lock:
                self._lines.append(line.rstrip("\n"))

    def lines(self):
        with self._lock:
            return list(self._lines)

    def keys(self):
        """The keys it got: (keysym name, "down"|"up") in order."""
        return [tuple(l.split()[2:4]) for l in self.lines() if l.startswith("key ")]

    def wait_for(self, done, what, timeout=15):
        """Until done(lines) gives something true, which it returns."""
        deadline = time.monotonic() + timeout
        while time.monotonic() <= deadline:
            found = done(self.lines())
            if found:
                return found
            if self.proc.poll() is not None and not self._thread.is_alive():
                found = done(self.lines())
                if found:
                    return found
                raise AssertionError("wl_pattern under %s ended (%s) before %s: %s; %s"
                                     % (self.compositor.kind, self.proc.returncode, what, self.lines()[-10:],
                                        self.proc.stderr.read()[-500:]))
            time.sleep(0.02)
        found = done(self.lines())
        if found:
            return found
        raise AssertionError("wl_pattern under %s: no %s within %s s: %s"
                             % (self.compositor.kind, what, timeout, self.lines()[-10:]))

    def wait_line(self, prefix, timeout=15, after=0):
        """The first line from index `after` on that starts with prefix."""
        return self.wait_for(lambda ls: next((l for l in ls[after:] if l.startswith(prefix)), None),
                             repr(prefix), timeout)

    def wait_focused(self, timeout=15):
        self.wait_line("focus in", timeout)

    def wait(self, timeout=10):
        try:
            return self.proc.wait(timeout)
        except subprocess.TimeoutExpired:
            raise AssertionError("wl_pattern under %s still runs after %s s" % (self.compositor.kind, timeout))

    def stop(self):
        if self.proc.poll() is None:
            self.proc.terminate()
            try:
                self.proc.wait(5)
            except subprocess.TimeoutExpired:
                self.proc.kill()
                self.proc.wait(5)
        self._thread.join(5)
        self.proc.stdout.close()
        self.proc.stderr.close()
