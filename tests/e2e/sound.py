"""Sound played through ALSA into a FIFO, and played back as a sound card
would have played it.

ALSA's file plugin over its null device writes what the program plays into
a FIFO. The null device has no clock, so the reader paces it: it takes the
bytes at the stream's own byte rate, and the FIFO is kept small so that the
program cannot run far ahead. The file plugin holds back one buffer of the
stream (so that a program could rewind it) and passes a byte on only when
the program has written a buffer more after it: the moment a byte reaches
the reader is the moment the program handed the driver the byte a buffer
further on. From those moments the capture rebuilds the stream a card
plays: each byte at its rate, as soon as the program handed it, and
silence while the program hands it nothing (as a program does while it has
nothing to play).
"""

import bisect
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


def held_back_frames(rate):
    """The buffer Allegro's ALSA driver asks for, which the file plugin holds
    back: five periods, each the power of two of frames that first reaches
    a fifth of 100 ms."""
    period = 1
    while period < rate * 100 // 1000 // 5:
        period *= 2
    return 5 * period


class Capture:
    """resync: a silence longer than STALL_SECONDS (the program was
    stopped) is left out of the stream's time, and the reader does not run
    fast afterwards to catch its clock up."""

    STALL_SECONDS = 1.5

    def __init__(self, directory, resync=False):
        self.fifo = os.path.join(directory, "sound.fifo")
        os.mkfifo(self.fifo)
        self.config = alsa_config(self.fifo)
        self.data = bytearray()
        self.arrivals = []  # (offset in data, monotonic time it was read)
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
            self.arrivals.append((len(self.data), time.monotonic()))
            self.data += chunk
        os.close(fd)

    def stop(self):
        self.stopping = True
        self.thread.join(5)

    def samples(self):
        """The stream as a card plays it, as mono floats in -1..1. Allegro's
        driver plays unsigned 16-bit samples, whatever the file's header
        says."""
        frame = self.channels * 2
        n = len(self.data) // frame
        a = np.frombuffer(bytes(self.data[:n * frame]), dtype="<u2").astype(np.float64)
        a = ((a - 32768.0) / 32768.0).reshape(n, self.channels).mean(axis=1)
        if not self.arrivals:
            return a
        held = held_back_frames(self.rate) * frame
        offsets = [o for o, _t in self.arrivals]
        t0 = self.arrivals[0][1]
        pieces, played = [], 0  # played: frames of the card's stream so far
        left_out = 0  # frames of stalls left out
        for i, (offset, _t) in enumerate(self.arrivals):
            end = self.arrivals[i + 1][0] if i + 1 < len(self.arrivals) else n * frame
            lo, hi = offset // frame, min(end, n * frame) // frame
            if hi <= lo:
                continue
            # When the program handed this chunk over: when the byte a
            # buffer before it reached the reader.
            j = bisect.bisect_right(offsets, offset - held) - 1
            handed = self.arrivals[j][1] if offset >= held and j >= 0 else t0
            at = int(round((handed - t0) * self.rate)) - left_out
            if at > played:
                gap = at - played
                if self.resync and gap > self.STALL_SECONDS * self.rate:
                    left_out += gap
                    gap = 0
                pieces.append(np.zeros(gap))
                played += gap
            pieces.append(a[lo:hi])
            played += hi - lo
        return np.concatenate(pieces)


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
