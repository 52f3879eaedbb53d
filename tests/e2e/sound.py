"""Sound played through ALSA into a FIFO, read back at the stream's rate.

ALSA's file plugin over its null device writes what the program plays into
a FIFO. Read as fast as possible, the null device would run faster than real
time, so the reader takes the bytes at the stream's own byte rate; the FIFO
is kept small so that the program cannot run far ahead.
"""

import fcntl
import os
import struct
import threading
import time
import wave

import numpy as np

F_SETPIPE_SZ = 1031


def alsa_config(fifo):
    return ('pcm.!default {\n'
            '    type file\n'
            '    slave { pcm { type null } }\n'
            '    file "%s"\n'
            '    format "wav"\n'
            '}\n' % fifo)


class Capture:
    """resync: when the program stops writing for a while (it was stopped),
    the stream goes on from where it is at its own rate, instead of
    running fast until the reader's clock is caught up; the stall itself is
    then left out of the stream's time."""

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
        byte_rate = self.rate * self.channels * self.bits // 8
        start = time.monotonic()
        while not self.stopping:
            due = int((time.monotonic() - start) * byte_rate) - len(self.data)
            if self.resync and due > byte_rate // 5:
                start = time.monotonic() - len(self.data) / byte_rate
                due = 0
            if due <= 0:
                time.sleep(0.005)
                continue
            chunk = os.read(fd, min(due, 65536))
            if not chunk:
                break
            self.data += chunk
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
