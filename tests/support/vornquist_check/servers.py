"""The sound servers desktops run, started headless for a test.

Each server runs in a private runtime directory (XDG_RUNTIME_DIR, with its
own session bus for PipeWire's session manager), with one null sink,
44,100 Hz stereo, as the default sink. The program reaches it the way a
desktop's ALSA programs do: through ALSA's pulse plugin (libasound2-plugins),
which speaks to PulseAudio and to pipewire-pulse alike; and on PipeWire also the
way PipeWire desktops give ALSA's programs, through PipeWire's own ALSA
plugin (pipewire-alsa), which bypasses pipewire-pulse. That package cannot
be installed beside PulseAudio (the packages conflict) and would make
itself ALSA's default route for the whole machine, so
`scripts/install-deps test` extracts its plugins into a directory of their
own (PIPEWIRE_ALSA_DIR), and only the program's own ALSA configuration
names them.

What the sink plays is recorded from its monitor with parec, a client of
the server like any other. A null sink's monitor gives samples only while
the server's graph runs, and the graph may pause while no stream plays into
the sink; so the recording is made fair by the clock: every chunk parec
hands over is stamped on arrival, and where the stream of chunks falls
behind real time by more than its latency allows, the time it fell behind
is put back as silence (Recording.samples). The program's stream is alone
on the sink; the recorder only listens.
"""

import glob
import os
import select
import shutil
import subprocess
import tempfile
import threading
import time
import wave

import numpy as np

from .harness import end_process, wait_until as _wait
from .sound import cue_faults

RATE = 44100
CHANNELS = 2

# How ALSA's default device reaches the server.
PULSE_ALSA = ("pcm.!default { type pulse }\n"
              "ctl.!default { type pulse }\n")

# Where scripts/install-deps test extracts pipewire-alsa.
PIPEWIRE_ALSA_DIR = os.environ.get("VORNQUIST_PIPEWIRE_ALSA", "/usr/local/lib/vornquist-test/pipewire-alsa")


def pipewire_alsa():
    """ALSA's default device through PipeWire's own plugin, as the package's
    50-pipewire.conf and 99-pipewire-default.conf make it, with the plugins
    named by their path."""
    found = glob.glob(os.path.join(PIPEWIRE_ALSA_DIR, "usr", "lib", "*", "alsa-lib",
                                   "libasound_module_pcm_pipewire.so"))
    if not found:
        raise RuntimeError("PipeWire's ALSA plugin is not in %s (scripts/install-deps test extracts it)"
                           % PIPEWIRE_ALSA_DIR)
    lib = os.path.dirname(found[0])
    return ('pcm_type.pipewire { lib "%s/libasound_module_pcm_pipewire.so" }\n'
            'ctl_type.pipewire { lib "%s/libasound_module_ctl_pipewire.so" }\n'
            "pcm.!default { type pipewire }\n"
            "ctl.!default { type pipewire }\n" % (lib, lib))


def alsa_route(route):
    """The ALSA configuration of a route: "pulse" (ALSA's pulse plugin, to
    PulseAudio or pipewire-pulse) or "pipewire-alsa" (PipeWire's own)."""
    return PULSE_ALSA if route == "pulse" else pipewire_alsa()

PIPEWIRE_SINK = """context.properties = {
    default.clock.rate = 44100
    default.clock.allowed-rates = [ 44100 ]
}
context.objects = [
    { factory = adapter
      args = { factory.name = support.null-audio-sink
               node.name = vornquist-sink
               node.description = "Test sink"
               media.class = Audio/Sink
               audio.position = [ FL FR ]
               audio.rate = 44100 } }
]
"""

SINK = "vornquist-sink"

# wireplumber's Bluetooth monitor loads its logind module, which lets only
# the user of the active seat own Bluetooth devices. It watches systemd-logind's
# run-time directories (/run/systemd/seats, ...), and where there are none
# (no systemd-logind, as in a container or a chroot) the module fails and
# wireplumber quits at once, leaving no session manager. The test servers
# have no seat and no Bluetooth device, so the module is left out; the rest
# of the desktop's configuration stays as packaged. (A file of the user's
# configuration, read before the packaged 90-enable-all.lua that loads the
# monitor.)
WIREPLUMBER_NO_LOGIND = 'bluez_monitor.properties["with-logind"] = false\n'


class SoundServer:
    """kind: "pulseaudio" or "pipewire" (with wireplumber and pipewire-pulse)."""

    def __init__(self, kind):
        self.kind = kind
        self.dir = tempfile.mkdtemp(prefix="vornquist-%s-" % kind)
        os.chmod(self.dir, 0o700)
        self.procs = []
        self.logs = []
        try:
            self._start()
        except BaseException:
            self.stop()
            raise

    def env(self):
        """What a client of this server needs in its environment."""
        e = {"XDG_RUNTIME_DIR": self.dir, "HOME": self.dir,
             "XDG_CONFIG_HOME": os.path.join(self.dir, "config"),
             "PULSE_SERVER": "unix:" + os.path.join(self.dir, "pulse", "native"),
             "PULSE_SINK": SINK}
        if self.kind == "pipewire":
            e["DBUS_SESSION_BUS_ADDRESS"] = "unix:path=" + os.path.join(self.dir, "bus")
            e["PIPEWIRE_RUNTIME_DIR"] = self.dir
        return e

    def _spawn(self, name, command):
        log = open(os.path.join(self.dir, name + ".log"), "wb")
        self.logs.append(log)
        env = dict(os.environ)
        env.pop("DISPLAY", None)
        env.update(self.env())
        p = subprocess.Popen(command, env=env, stdin=subprocess.DEVNULL, stdout=log, stderr=log,
                             start_new_session=True)
        self.procs.append((name, p))
        return p

    def pids(self):
        """{name: pid} of the server's processes."""
        return {name: p.pid for name, p in self.procs if name != "dbus-daemon"}

    def pactl(self, *args, timeout=10):
        env = dict(os.environ)
        env.update(self.env())
        return subprocess.run(["pactl"] + list(args), env=env, capture_output=True, text=True, timeout=timeout)

    def _sink_ready(self):
        r = self.pactl("list", "short", "sinks", timeout=5)
        return r.returncode == 0 and SINK in r.stdout

    def _start(self):
        os.makedirs(os.path.join(self.dir, "config"))
        if self.kind == "pulseaudio":
            # The server as a desktop starts it (its own default.pa: suspend
            # on idle, stream restore and the rest), with the null sink.
            self._spawn("pulseaudio", [
                "pulseaudio", "--daemonize=no", "--exit-idle-time=-1", "--use-pid-file=no",
                "--log-target=stderr", "--log-level=info",
                "-L", "module-null-sink sink_name=%s rate=%d channels=%d" % (SINK, RATE, CHANNELS)])
        elif self.kind == "pipewire":
            conf = os.path.join(self.dir, "config", "pipewire", "pipewire.conf.d")
            os.makedirs(conf)
            with open(os.path.join(conf, "test-sink.conf"), "w") as f:
                f.write(PIPEWIRE_SINK)
            bluetooth = os.path.join(self.dir, "config", "wireplumber", "bluetooth.lua.d")
            os.makedirs(bluetooth)
            with open(os.path.join(bluetooth, "80-test-no-logind.lua"), "w") as f:
                f.write(WIREPLUMBER_NO_LOGIND)
            self._spawn("dbus-daemon", ["dbus-daemon", "--session", "--nofork", "--nopidfile",
                                        "--address=" + self.env()["DBUS_SESSION_BUS_ADDRESS"]])
            _wait(lambda: os.path.exists(os.path.join(self.dir, "bus")), 10, "dbus-daemon")
            self._spawn("pipewire", ["pipewire"])
            _wait(lambda: os.path.exists(os.path.join(self.dir, "pipewire-0")), 10, "pipewire")
            self._spawn("wireplumber", ["wireplumber"])
            self._spawn("pipewire-pulse", ["pipewire-pulse"])
        else:
            raise ValueError(self.kind)
        _wait(self._sink_ready, 20, self.kind, self._check_running)
        # The session manager may take a moment before it keeps a default.
        _wait(lambda: self.pactl("set-default-sink", SINK, timeout=5).returncode == 0, 20,
              self.kind + " default sink", self._check_running)
        self._check_running()

    def _check_running(self):
        """Raises, with its log, if one of the server's processes has ended."""
        for name, p in self.procs:
            if p.poll() is not None:
                raise RuntimeError("%s exited (%s): %s" % (name, p.returncode, self.log_text(name)))

    def log_text(self, name):
        try:
            with open(os.path.join(self.dir, name + ".log"), "rb") as f:
                return f.read()[-2000:].decode(errors="replace")
        except OSError:
            return ""

    def stop(self):
        for name, p in reversed(self.procs):
            end_process(p, 5)
        self.procs = []
        for log in self.logs:
            log.close()
        self.logs = []
        shutil.rmtree(self.dir, ignore_errors=True)


class Recording:
    """The sink's monitor, recorded by parec from now until stop()."""

    # The recorder's buffering.
    LATENCY_MS = 20
    # The longest a recording runs: every session of the tests and the
    # benchmarks is well under it.
    MAX_SECONDS = 600

    def __init__(self, server):
        env = dict(os.environ)
        env.update(server.env())
        # Each server's own recorder: pw-record for PipeWire, parec for
        # PulseAudio.
        self.native = server.kind == "pipewire"
        if self.native:
            command = ["pw-record", "--target", SINK, "-P", "stream.capture.sink=true", "--rate", str(RATE),
                       "--channels", str(CHANNELS), "--format", "s16", "--latency", "%dms" % self.LATENCY_MS, "-"]
        else:
            command = ["parec", "-d", SINK + ".monitor", "--raw", "--format=s16le", "--rate=%d" % RATE,
                       "--channels=%d" % CHANNELS, "--latency-msec=%d" % self.LATENCY_MS,
                       "--stream-name=test-recorder"]
        self.proc = subprocess.Popen(command, env=env, stdout=subprocess.PIPE, stderr=subprocess.DEVNULL,
                                     stdin=subprocess.DEVNULL)
        self.rate = RATE
        self.channels = CHANNELS
        self.chunks = []  # (monotonic time of arrival, bytes)
        self.started_at = time.monotonic()
        self.thread = threading.Thread(target=self._read, daemon=True)
        self.thread.start()

    def _read(self):
        # Until the recorder ends (stop), or at the latest MAX_SECONDS after
        # it started: a recording left running does not keep its thread for
        # ever. Each read waits at most a second, since the recorder may give
        # nothing while the server's graph pauses.
        fd = self.proc.stdout.fileno()
        deadline = self.started_at + self.MAX_SECONDS
        while time.monotonic() < deadline:
            ready, _, _ = select.select([fd], [], [], 1.0)
            if not ready:
                continue
            try:
                data = os.read(fd, 8192)
            except OSError:
                return
            if not data:
                return
            self.chunks.append((time.monotonic(), data))

    def wait_streaming(self, seconds=10):
        _wait(lambda: len(self.chunks) > 0, seconds, "parec")

    def stop(self):
        end_process(self.proc, 5)
        self.thread.join(5)

    def frames_arrived(self):
        return sum(len(d) for _t, d in self.chunks) // (2 * self.channels)

    def samples(self):
        """Mono floats in -1..1, in real time. The monitor may give fewer
        samples than real time (PipeWire's loses a quantum of silence when a
        stream joins or leaves the graph; both servers' monitors give little
        while the graph pauses): what it lost is found from when the chunks
        arrived, and put back as silence where the stream is silent. A chunk
        never arrives before its samples were played, only after (by the
        recorder's buffering), so the least lateness of the chunks that
        follow a point is what had been lost by then."""
        frame = 2 * self.channels
        data = b"".join(d for _t, d in self.chunks)
        n = len(data) // frame
        a = np.frombuffer(data[:n * frame], dtype="<i2").astype(np.float64) / 32768.0
        a = a.reshape(n, self.channels).mean(axis=1) if n else np.zeros(0)
        ends, times, have = [], [], 0
        for t, d in self.chunks:
            have += len(d)
            ends.append(have // frame)
            times.append(t)
        if not ends:
            self.arrivals = []
            return a
        ends = np.array(ends, dtype=np.float64)
        times = np.array(times)
        # Lateness of each chunk's end against the first, in frames, and the
        # least of it from each chunk on (over the next second).
        late = (times - times[0]) * self.rate - (ends - ends[0])
        window = max(1, int(np.searchsorted(times, times[0] + 1.0)))
        least = np.array([late[k:k + window].min() for k in range(len(late))])
        lost_so_far = np.maximum.accumulate(np.maximum(least, 0.0))
        pieces, at, inserted = [], 0, 0.0
        self.arrivals = []
        for k in range(len(ends)):
            end = int(ends[k])
            pieces.append(a[at:end])
            at = end
            due = lost_so_far[k] - inserted
            quiet = end >= len(a) or float(np.abs(a[max(0, end - 64):end + 64]).max()) < 1e-3
            if due >= self.rate * 0.002 and quiet:
                pieces.append(np.zeros(int(round(due))))
                inserted += int(round(due))
            self.arrivals.append((end + inserted, times[k]))
        pieces.append(a[at:])
        return np.concatenate(pieces)

    def time_of(self, seconds):
        """When the sample `seconds` into samples() reached the recorder, on
        the monotonic clock: its chunk's arrival, less the samples after it
        in that chunk."""
        index = seconds * self.rate
        for end, t in self.arrivals:
            if index < end:
                return t - (end - index) / self.rate
        end, t = self.arrivals[-1]
        return t + (index - end) / self.rate


DESTINATION = "070419761230"
KEY_SPACING = 0.65


class Stream:
    """Samples at a rate, for find_cues."""

    def __init__(self, x, rate):
        self._x = x
        self.rate = rate

    def samples(self):
        return self._x


def typed_destination(run, spacing=KEY_SPACING, after_enter=3.0):
    """The program's window up and its wipe-in over, twelve digits typed
    `spacing` apart, ENTER, a rest, ESC. When each key was sent, on the
    monotonic clock: {"digits": [...], "enter": t, "esc": t}."""
    keys = {"digits": []}
    for d in DESTINATION:
        keys["digits"].append(time.monotonic())
        run.type(d, delay=0)
        time.sleep(max(0.0, keys["digits"][-1] + spacing - time.monotonic()))
    keys["enter"] = time.monotonic()
    run.hold("Return")
    time.sleep(after_enter)
    keys["esc"] = time.monotonic()
    keys["status"] = run.quit()
    return keys


def judge_session(x, rate, events, keys, time_of, assets):
    """The figures of one typed destination: the cues' faults (judged
    against the cue files in `assets`), the time from each key to its cue
    (seconds), the gaps between the beeps."""
    names = [e[1] for e in events]
    digits = [e for e in events if e[1].isdigit()]
    enter = [e for e in events if e[1] == "enter"]
    shutdown = [e for e in events if e[1] == "shutdown"]
    beeps = [e[0] for e in events if e[1] == "sec_beep"]
    figures = {"events": events, "faults": cue_faults(x, rate, events, assets),
               "digits": "".join(e[1] for e in digits)}
    # A key typed while the start-up cue plays is taken once the wipe-in is
    # over, near that cue's end: its cue is timed from the later of the two.
    startup_end = None
    startup = [e for e in events if e[1] == "startup"]
    if startup:
        with wave.open(os.path.join(assets, "startup.wav"), "rb") as w:
            startup_end = time_of(startup[0][0] + w.getnframes() / w.getframerate())
    figures["startup_end"] = startup_end
    figures["digit_latency"], figures["startup_digit_latency"] = [], []
    for e, k in zip(digits, keys["digits"]):
        if startup_end is not None and k < startup_end:
            # Never before its key; by the start-up cue's end, or soon after.
            late = time_of(e[0]) - startup_end
            figures["startup_digit_latency"].append(late if time_of(e[0]) > k else float("-inf"))
        else:
            figures["digit_latency"].append(time_of(e[0]) - k)
    figures["enter_latency"] = [time_of(e[0]) - keys["enter"] for e in enter]
    figures["esc_latency"] = [time_of(e[0]) - keys["esc"] for e in shutdown]
    figures["beep_gaps"] = [b - a for a, b in zip(beeps, beeps[1:])]
    figures["count"] = len(events)
    figures["names"] = names
    return figures

