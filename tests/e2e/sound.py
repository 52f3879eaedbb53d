"""Sound played through ALSA into a FIFO, read back as a sound card plays it.

ALSA's file plugin over its null device writes what the program plays into
a FIFO. The null device has no clock of its own, so the reader is the
clock: it takes the bytes at the stream's own byte rate, like a card that
plays in real time, and the FIFO is kept small so that the program cannot
run far ahead. When the program has nothing written by the time a card
would play it (it stopped feeding the stream, as a program does while it
has nothing to play), the card plays silence, and what comes next starts
at its own moment: the stream's time is the wall clock's.
"""

import fcntl
import os
import struct
import threading
import time
import wave

import numpy as np

F_SETPIPE_SZ = 1031

# How late the program may be with the next bytes before the card runs dry
# and plays silence: a card's buffer holds about this much.
SLACK_SECONDS = 0.04


def alsa_config(fifo):
    return ('pcm.!default {\n'
            '    type file\n'
            '    slave { pcm { type null } }\n'
            '    file "%s"\n'
            '    format "wav"\n'
            '}\n' % fifo)


class Capture:
    """resync: a silence of more than STALL_SECONDS (the program was
    stopped) is cut to that length, so that a long stall does not fill the
    capture."""

    STALL_SECONDS = 2.0

    def __init__(self, directory, resync=False):
        self.fifo = os.path.join(directory, "sound.fifo")
        os.mkfifo(self.fifo)
        self.config = alsa_config(self.fifo)
        self.data = bytearray()
        self.rate = self.channels = self.bits = None
        self.opened_at = None
        self.stopping = False
        self.resync = resync
        self.thread = threading.Thread(target=self._read, daemon=True)
        self.thread.start()

    def _read(self):
        fd = os.open(self.fifo, os.O_RDONLY)  # waits for the program's driver
        self.opened_at = time.monotonic()
        try:
            fcntl.fcntl(fd, F_SETPIPE_SZ, 4096)
        except OSError:
            pass
        header = b""
        while len(header) < 44:
            chunk = os.read(fd, 44 - len(header))
            if not chunk:
                os.close(fd)
                return
            header += chunk
        self.channels, self.rate = struct.unpack_from("<HI", header, 22)
        self.bits = struct.unpack_from("<H", header, 34)[0]
        frame = self.channels * self.bits // 8
        byte_rate = self.rate * frame
        # Allegro's driver plays unsigned 16-bit samples: silence is 0x8000.
        silent_frame = b"\x00\x80" * self.channels
        slack = int(SLACK_SECONDS * self.rate) * frame
        os.set_blocking(fd, False)
        start = time.monotonic()
        silence = 0  # bytes of silence in the present underrun
        while not self.stopping:
            due = int((time.monotonic() - start) * self.rate) * frame - len(self.data)
            if due <= 0:
                time.sleep(0.002)
                continue
            try:
                chunk = os.read(fd, min(due, 65536))
            except BlockingIOError:
                chunk = None
            if chunk == b"":
                break  # the driver closed the stream
            if chunk:
                self.data += chunk
                silence = 0
                continue
            # Nothing written yet. Once the program is later than a card's
            # buffer allows, the card plays silence; never inside a frame.
            late = (due - slack) // frame
            if late > 0 and len(self.data) % frame == 0:
                if self.resync and silence + late * frame > self.STALL_SECONDS * byte_rate:
                    start += late / self.rate  # the stall is left out
                else:
                    self.data += silent_frame * late
                    silence += late * frame
            time.sleep(0.002)
        os.close(fd)

    def stop(self):
        self.stopping = True
        self.thread.join(5)

    def samples(self):
        """The stream as mono floats in -1..1. Allegro's driver plays unsigned
        16-bit samples, whatever the file's header says."""
        frame = self.channels * 2
        n = len(self.data) // frame
        a = np.frombuffer(bytes(self.data[:n * frame]), dtype="<u2").astype(np.float64)
        a = (a - 32768.0) / 32768.0
        return a.reshape(n, self.channels).mean(axis=1)


def load_template(path, rate):
    with wave.open(path, "rb") as w:
        raw = w.readframes(w.getnframes())
        src_rate = w.getframerate()
    x = np.frombuffer(raw, dtype="<i2").astype(np.float64) / 32768.0
    n = int(round(len(x) * rate / src_rate))
    return np.interp(np.arange(n) * src_rate / rate, np.arange(len(x)), x)


def _correlate(x, h):
    """corr[t] = sum over k of x[t + k] h[k], for every t where h fits."""
    n = len(h)
    size = 1
    while size < len(x) + n:
        size *= 2
    c = np.fft.irfft(np.fft.rfft(x, size) * np.conj(np.fft.rfft(h, size)), size)
    return c[:len(x) - n + 1]


def _local_norm(x, n, lo, hi):
    """Norms of x[t:t+n] for t in lo..hi-1."""
    seg = x[lo:hi + n - 1]
    e = np.concatenate(([0.0], np.cumsum(seg * seg)))
    return np.sqrt(np.maximum(e[n:] - e[:-n], 1e-12))


CUES = ["sec_beep", "startup", "error", "enter", "shutdown"] + [str(d) for d in range(10)]


# Allegro's mixer plays every cue at half the level of its file; anything
# much quieter than that is no cue.
MIN_AMPLITUDE = 0.2


def find_cues(capture, assets, threshold=0.8, cues=CUES):
    """Every cue in the stream, as a time-ordered list of (seconds, name,
    score, amplitude). Cues overlap (a rejected digit and the error cue start
    together, the beep falls on other cues) and some contain the notes of
    others, so the cues are taken out one at a time, best match first: each
    found cue is subtracted from the stream before the next is looked for.
    A cue found where another overlapped it may sit a sample or two off;
    once no more are found, each is put back, placed again against what the
    others leave, and taken out once more, and the search goes on."""
    x = capture.samples().copy()
    names, temps, norms, corrs, nccs = [], [], [], [], []
    for name in cues:
        h = load_template(os.path.join(assets, name + ".wav"), capture.rate)
        if len(h) > len(x):
            continue
        c = _correlate(x, h)
        names.append(name)
        temps.append(h)
        norms.append(np.linalg.norm(h))
        corrs.append(c)
        nccs.append(c / (_local_norm(x, len(h), 0, len(c)) * norms[-1]))

    def update(lo_sample, hi_sample):
        # Only the correlations that overlap the changed samples change.
        for k, hk in enumerate(temps):
            lo = max(0, lo_sample - len(hk) + 1)
            hi = min(len(corrs[k]), hi_sample)
            c = _correlate(x[lo:hi + len(hk) - 1], hk)
            corrs[k][lo:hi] = c
            nccs[k][lo:hi] = c / (_local_norm(x, len(hk), lo, hi) * norms[k])

    def change(k, pos, amount):
        x[pos:pos + len(temps[k])] += amount * temps[k]
        update(pos, pos + len(temps[k]))

    found = []  # [k, pos, score, amplitude]
    level = None
    for _ in range(3):
        while True:
            # A short cue can match a note inside a longer one as well as the
            # longer one matches itself: of near-equal scores the longest wins.
            peaks = [float(n.max()) for n in nccs]
            top = max(peaks)
            if top < threshold:
                break
            best = max((k for k in range(len(nccs)) if peaks[k] >= top - 0.1), key=lambda k: len(temps[k]))
            pos = int(np.argmax(nccs[best]))
            h = temps[best]
            amplitude = corrs[best][pos] / (norms[best] ** 2)
            if amplitude < MIN_AMPLITUDE:
                # The shape fits but it is far too quiet: what is left of a
                # cue already taken out, not a cue of its own.
                nccs[best][max(0, pos - len(h) // 4):pos + len(h) // 4 + 1] = -1.0
                continue
            # Every voice plays at the same level, so what is taken out is a
            # whole number of voices at the level of the first, clearest
            # match: an amplitude fitted where cues overlap would leave traces.
            if level is None:
                level = amplitude
            amplitude = level * max(1, round(amplitude / level))
            found.append([best, pos, float(nccs[best][pos]), float(amplitude)])
            change(best, pos, -amplitude)
        # Place every cue again against what the others leave.
        moved = False
        for f in found:
            k, pos, _score, amplitude = f
            change(k, pos, amplitude)
            lo, hi = max(0, pos - 100), min(len(corrs[k]), pos + 101)
            better = lo + int(np.argmax(corrs[k][lo:hi]))
            moved = moved or better != pos
            f[1] = better
            change(k, better, -amplitude)
        if not moved:
            break
    events = [(pos / capture.rate, names[k], score, amplitude) for k, pos, score, amplitude in found]
    events.sort()
    # Subtracting a cue that overlaps another can leave a trace of it that
    # matches once more at nearly the same place: one event, not two.
    merged = []
    for e in events:
        if merged and any(m[1] == e[1] and e[0] - m[0] < 0.02 for m in merged[-3:]):
            continue
        merged.append(e)
    return merged
