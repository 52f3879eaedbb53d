"""Sound played through ALSA into a FIFO, and played as a sound card plays it.

ALSA's file plugin over its null device writes what the program plays into
a FIFO. The null device has no clock, so the capture plays the card: a card
that plays each sample as soon as the program has handed it over and the
samples before it have played, at the stream's rate, and silence while it
has nothing (as it has while a program rests).

The file plugin holds back one buffer of the stream (so that a program
could rewind it) and passes bytes on only as the program writes more: a
sample reaches the FIFO when the program writes the sample a buffer after
it. So the time the program handed over each sample is known from when the
sample a buffer later came out of the FIFO, and the reader takes every byte
as soon as it comes, noting when. The first buffer comes out at once when
the buffer after it is written; the program paces what it writes to stay a
lead ahead of its card (platform/linux/i_sound.cpp), so those samples are taken
as handed over at that pace, the stream starting a lead before the buffer's
end. Where the card ran dry, the capture has silence.
"""

import fcntl
import os
import struct
import sys
import tempfile
import termios
import threading
import time
import wave

import numpy as np

from .harness import asset_names

F_SETPIPE_SZ = 1031


def alsa_config(fifo):
    return ('pcm.!default {\n'
            '    type file\n'
            '    slave { pcm { type null } }\n'
            '    file "%s"\n'
            '    format "wav"\n'
            '}\n' % fifo)


# The buffer the program's sound driver asks for (the file plugin holds
# back as much), and the lead it keeps ahead of the card.
BUFFER_FRAMES = 8192
LEAD_FRAMES = 2960


class Capture:
    """resync: when the program stops for a while (it was stopped), what
    the card's silence lasts beyond STALL_SECONDS is left out of the
    stream."""

    STALL_SECONDS = 1.5

    def __init__(self, directory, resync=False):
        self.fifo = os.path.join(directory, "sound.fifo")
        os.mkfifo(self.fifo)
        self.config = alsa_config(self.fifo)
        self.chunks = []  # (monotonic time it came, bytes), the header first
        self.rate = self.channels = self.bits = None
        self.stopping = False
        self.resync = resync
        # Read and written: the program's driver (or Wine, which opens the
        # device more than once) never waits for a reader, and a writer
        # that closes is no end of the stream.
        self.fd = os.open(self.fifo, os.O_RDWR | os.O_NONBLOCK)
        try:
            fcntl.fcntl(self.fd, F_SETPIPE_SZ, 1 << 20)
        except OSError:
            pass
        self.thread = threading.Thread(target=self._read, daemon=True)
        self.thread.start()

    def _read(self):
        while not self.stopping:
            try:
                chunk = os.read(self.fd, 65536)
            except BlockingIOError:
                time.sleep(0.001)
                continue
            self.chunks.append((time.monotonic(), chunk))
        os.close(self.fd)

    def _header(self):
        """The rate, channels and bits of the first WAV header; the offset
        of the samples after it."""
        head = b"".join(d for _t, d in self.chunks[:64])[:44]
        if len(head) < 44:
            return False
        self.channels, self.rate = struct.unpack_from("<HI", head, 22)
        self.bits = struct.unpack_from("<H", head, 34)[0]
        return True

    def stop(self):
        self.stopping = True
        self.thread.join(5)
        self._header()

    @property
    def data(self):
        """Every byte after the first header."""
        return b"".join(d for _t, d in self.chunks)[44:]

    def samples(self):
        """The stream as the card played it, as mono floats in -1..1: the
        signed 16-bit samples the file's header says, with the card's
        silence where it ran dry."""
        if not self._header():
            return np.zeros(0)
        frame = self.channels * 2
        data = self.data
        n = len(data) // frame
        a = np.frombuffer(data[:n * frame], dtype="<i2").astype(np.float64)
        a = (a / 32768.0).reshape(n, self.channels).mean(axis=1)
        if n == 0:
            return a
        # When each sample came out of the FIFO.
        came = np.empty(n)
        at = -44
        for t, d in self.chunks:
            lo, hi = max(0, at) // frame, min(n, (at + len(d)) // frame)
            if hi > lo:
                came[lo:hi] = t
            at += len(d)
        came[hi:] = came[hi - 1] if hi > 0 else 0.0
        # When the program handed each over: when the sample a buffer
        # later came out; the first buffer at the program's pace.
        handed = np.empty(n)
        h = min(BUFFER_FRAMES, n)
        start = came[0] - (BUFFER_FRAMES - LEAD_FRAMES) / self.rate
        handed[:h] = start + np.arange(h) / self.rate
        handed[h:] = came[:n - h]
        # The card: each sample at its hand-over or right after the one
        # before, whichever is later.
        step = 1.0 / self.rate
        played = np.maximum.accumulate(handed - np.arange(n) * step) + np.arange(n) * step
        # Silence where the card waited.
        waited = np.diff(played, prepend=played[0]) - step
        pieces, last, at = [], 0, 0
        self._stalls = []
        for k in np.flatnonzero(waited > 0.5 * step):
            frames = int(round(waited[k] * self.rate))
            cut = self.resync and waited[k] > self.STALL_SECONDS
            if cut:
                frames = int(self.STALL_SECONDS * self.rate)
            pieces.append(a[last:k])
            at += k - last
            if cut:
                self._stalls.append((at / self.rate, (at + frames) / self.rate))
            pieces.append(np.zeros(frames))
            at += frames
            last = k
        pieces.append(a[last:])
        return np.concatenate(pieces)

    def stalls(self):
        """Where the stalls are in samples(): (start, end) in seconds of
        each silence that was cut short."""
        self._stalls = []
        self.samples()
        return self._stalls


BUFFER_PERIODS = 5


def buffer_frames(rate):
    """The card's buffer: five periods, each the power of two of frames
    that first reaches a fifth of 100 ms (what Allegro's own ALSA driver
    asks for)."""
    period = 1
    while period < rate * 100 // 1000 // BUFFER_PERIODS:
        period *= 2
    return BUFFER_PERIODS * period


class CardCapture:
    """A card that paces its writer, for a writer that hands the device
    whatever it takes, as fast as it takes it (Wine's ALSA driver does): a
    card with a buffer of buffer_frames, which plays the bytes at the
    stream's rate as long as it has been handed any and silence when it
    runs dry. The FIFO is kept small (a page), and the reader empties it
    only when the card has room for another period, so the writer waits for
    the card as it would. The file plugin holds back one buffer of the
    stream: the bytes handed to the card are those read, those in the FIFO,
    and one buffer more. resync: what the card's silence lasts beyond
    STALL_SECONDS is left out of the stream."""

    STALL_SECONDS = 1.5

    def __init__(self, directory, resync=False):
        self.fifo = os.path.join(directory, "sound.fifo")
        os.mkfifo(self.fifo)
        self.config = alsa_config(self.fifo)
        self.data = bytearray()
        self.gaps = []  # (offset in data, frames of silence the card played there)
        self.cut = []  # the gaps whose silence was cut short, by index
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
        held = buffer_frames(self.rate) * frame
        period = held // BUFFER_PERIODS
        os.set_blocking(fd, False)
        played = 0.0   # bytes the card has played
        dry = 0.0      # seconds of silence in the present underrun
        dry_at = None  # the offset where it began
        last = None
        ended = False
        while not self.stopping and not ended:
            pending = struct.unpack("i", fcntl.ioctl(fd, termios.FIONREAD, b"\0\0\0\0"))[0]
            # Room in the card for the program's next period: read what the
            # FIFO holds, so that the program can hand it over.
            handed = len(self.data) + pending + held if (self.data or pending) else 0
            room = pending if handed - played <= held - period else 0
            if room > 0:
                try:
                    chunk = os.read(fd, min(room, 65536))
                except BlockingIOError:
                    chunk = None
                if chunk == b"":
                    ended = True
                elif chunk:
                    self.data += chunk
                    pending = max(0, pending - len(chunk))
            now = time.monotonic()
            handed = len(self.data) + pending + held if (self.data or pending) else 0
            if last is not None and handed > 0:
                step = (now - last) * byte_rate
                playing = min(step, handed - played)
                played += playing
                if step > playing:  # the card ran dry
                    if dry_at is None:
                        dry_at = int(played) // frame * frame
                    dry += (step - playing) / byte_rate
                elif dry_at is not None:
                    self._end_gap(dry_at, dry)
                    dry, dry_at = 0.0, None
            last = now
            time.sleep(0.002)
        if dry_at is not None and handed > played:
            self._end_gap(dry_at, dry)
        os.close(fd)

    def _end_gap(self, offset, seconds):
        if self.resync and seconds > self.STALL_SECONDS:
            seconds = self.STALL_SECONDS  # the rest of the stall is left out
            self.cut.append(len(self.gaps))
        self.gaps.append((offset, int(round(seconds * self.rate))))

    def stalls(self):
        """Where the stalls are in samples(): (start, end) in seconds of
        each silence that was cut short."""
        frame = self.channels * 2
        spans, before = [], 0
        for i, (offset, frames) in enumerate(self.gaps):
            start = offset // frame + before
            if i in self.cut:
                spans.append((start / self.rate, (start + frames) / self.rate))
            before += frames
        return spans

    def stop(self):
        self.stopping = True
        self.thread.join(5)

    def samples(self):
        """The stream as the card played it, as mono floats in -1..1, the
        samples read as unsigned 16-bit."""
        frame = self.channels * 2
        n = len(self.data) // frame
        a = np.frombuffer(bytes(self.data[:n * frame]), dtype="<u2").astype(np.float64)
        a = ((a - 32768.0) / 32768.0).reshape(n, self.channels).mean(axis=1)
        pieces, at = [], 0
        for offset, frames in self.gaps:
            k = min(offset // frame, n)
            pieces.append(a[at:k])
            pieces.append(np.zeros(frames))
            at = k
        pieces.append(a[at:])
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


def cue_names(assets):
    """The cues searched for: the samples on the assets folder's list, by
    name, in its order."""
    return [name[:-4] for name in asset_names(assets) if name.endswith(".wav")]


# Allegro's mixer plays every cue at half the level of its file; anything
# much quieter than that is no cue.
MIN_AMPLITUDE = 0.2


class CueSearchFailed(AssertionError):
    """The search found more cues than the stream can hold, or ran out of
    time; the message names what it found and where the capture it judged
    was saved."""


class Recording:
    """A stream saved by save_stream, to search again."""

    def __init__(self, path):
        with wave.open(path, "rb") as w:
            self.rate = w.getframerate()
            raw = w.readframes(w.getnframes())
        self.data = np.frombuffer(raw, dtype="<i4").astype(np.float64) / 2.0 ** 31

    def samples(self):
        return self.data


def output_directory():
    """Where a test leaves what it judged: VORNQUIST_TEST_OUTPUT, or the
    build directory's test-output, or the temporary directory."""
    directory = os.environ.get("VORNQUIST_TEST_OUTPUT")
    if not directory and os.environ.get("VORNQUIST_BUILD_DIR"):
        directory = os.path.join(os.environ["VORNQUIST_BUILD_DIR"], "test-output")
    directory = directory or tempfile.gettempdir()
    os.makedirs(directory, exist_ok=True)
    return directory


def save_stream(samples, rate, name="cues"):
    """The stream as a mono WAV of 32-bit samples, which hold the mean of
    two 16-bit channels exactly; returns its path."""
    fd, path = tempfile.mkstemp(prefix="%s-" % name, suffix=".wav", dir=output_directory())
    os.close(fd)
    ints = np.round(np.clip(samples, -1.0, 1.0 - 2.0 ** -31) * 2.0 ** 31).astype("<i4")
    with wave.open(path, "wb") as w:
        w.setnchannels(1)
        w.setsampwidth(4)
        w.setframerate(rate)
        w.writeframes(ints.tobytes())
    return path


# The cues found may hold at most this many times the stream's energy
# (cues that overlap can hold more than the stream together, never this
# much more); beyond it the search is taking out what it put in itself.
CAPACITY = 2.0
# A search of a test's stream takes seconds (under a minute on a busy
# machine); one that runs much longer is not going to end.
SEARCH_SECONDS = 120
# Two cues that overlap are placed again together within this many samples
# of where each was found.
PAIR_REACH = 400


def find_cues(capture, assets, threshold=0.8, cues=None, seconds=SEARCH_SECONDS, capacity=CAPACITY):
    """Every cue in the stream, as a time-ordered list of (seconds, name,
    score, amplitude), searched with the cue files of the assets folder
    (every one on its list unless `cues` names some). Cues overlap (a
    rejected digit and the error cue start together, the beep falls on
    other cues) and some contain the notes of others, so the cues are taken
    out one at a time, best match first: each found cue is subtracted from
    the stream before the next is looked for.
    A cue found where another overlapped it may sit a sample or two off;
    once no more are found, each is put back, placed again against what the
    others leave, and taken out once more; then every two that overlap are
    placed again together; and the search goes on.

    The search has bounds: the cues found together may hold no more than
    `capacity` times the stream's energy, and it ends within `seconds`.
    Beyond either it raises CueSearchFailed, naming the cues found so far,
    and saves the stream it judged as a WAV (save_stream) to replay."""
    x = capture.samples().copy()
    energy = float(np.dot(x, x))
    deadline = time.monotonic() + seconds
    names, temps, norms, corrs, nccs = [], [], [], [], []
    for name in cues or cue_names(assets):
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

    def placed(k, pos):
        # Where another cue starts inside this one, the shape fits best a
        # little off the cue's place, where its notes line up with the other
        # cue's as well; it is placed where it explains the most of the
        # stream: the largest correlation near the shape's best fit, of
        # those that fit it.
        reach = len(temps[k]) // 4
        lo, hi = max(0, pos - reach), min(len(corrs[k]), pos + reach + 1)
        fits = np.where(nccs[k][lo:hi] >= threshold, corrs[k][lo:hi], -np.inf)
        return lo + int(np.argmax(fits))

    def place_together(f, g):
        # Two cues that overlap each bend the other's fit: both are put back
        # and placed again at once, each within PAIR_REACH of where it was,
        # where the two together leave the least of the stream.
        (k, a, _s, amp_a), (j, b, _t, amp_b) = f, g
        change(k, a, amp_a)
        change(j, b, amp_b)
        a_lo, a_hi = max(0, a - PAIR_REACH), min(len(corrs[k]), a + PAIR_REACH + 1)
        b_lo, b_hi = max(0, b - PAIR_REACH), min(len(corrs[j]), b + PAIR_REACH + 1)
        # cross[lag + len(temps[j]) - 1]: the sum of temps[k][u] temps[j][u - lag].
        cross = np.correlate(temps[k], temps[j], "full")
        lags = np.arange(b_lo, b_hi)[None, :] - np.arange(a_lo, a_hi)[:, None] + len(temps[j]) - 1
        inside = (lags >= 0) & (lags < len(cross))
        overlap = np.where(inside, cross[np.clip(lags, 0, len(cross) - 1)], 0.0)
        left = (-2 * amp_a * corrs[k][a_lo:a_hi][:, None] - 2 * amp_b * corrs[j][b_lo:b_hi][None, :]
                + 2 * amp_a * amp_b * overlap)
        da, db = np.unravel_index(int(np.argmin(left)), left.shape)
        f[1], g[1] = a_lo + int(da), b_lo + int(db)
        change(k, f[1], -amp_a)
        change(j, g[1], -amp_b)
        return (f[1], g[1]) != (a, b)

    found = []  # [k, pos, score, amplitude]
    level = None
    held = 0.0  # the energy of the cues found

    def give_up(why):
        path = save_stream(capture.samples(), capture.rate)
        so_far = ["%.3f %s x%.2f" % (pos / capture.rate, names[k], amplitude)
                  for k, pos, _score, amplitude in sorted(found, key=lambda f: f[1])]
        raise CueSearchFailed("%s; %d cues found so far: %s; the stream judged is saved as %s"
                              % (why, len(found), so_far, path))
    for _ in range(3):
        # Until no match is left, within the time: the first cue is always
        # looked for, so that a search out of time names what it found.
        while time.monotonic() <= deadline or not found:
            # A short cue can match a note inside a longer one as well as the
            # longer one matches itself: of near-equal scores the longest wins.
            peaks = [float(n.max()) for n in nccs]
            top = max(peaks) if peaks else -1.0
            if top < threshold:
                break
            best = max((k for k in range(len(nccs)) if peaks[k] >= top - 0.1), key=lambda k: len(temps[k]))
            pos = placed(best, int(np.argmax(nccs[best])))
            h = temps[best]
            amplitude = corrs[best][pos] / (norms[best] ** 2)
            if amplitude < MIN_AMPLITUDE or (level is not None and amplitude < level / 2):
                # The shape fits but it is far too quiet, less than half a
                # voice: what is left of a cue already taken out, or a piece
                # of one played again, not a cue of its own. Taking out a
                # whole voice there would put in more than it took.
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
            held += (amplitude * norms[best]) ** 2
            if held > capacity * energy:
                give_up("more cues than the stream can hold (%.1f times its energy)" % (held / energy))
        else:
            give_up("no end after %d s" % seconds)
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
        for i, f in enumerate(found):
            for g in found[i + 1:]:
                if f[1] < g[1] + len(temps[g[0]]) and g[1] < f[1] + len(temps[f[0]]):
                    moved = place_together(f, g) or moved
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


# Allegro's mixer plays a cue at full volume at half the level of its file.
MIXER_LEVEL = 0.5


def isolated(x, rate, events, k, assets):
    """x with every found cue but the k-th taken out, the k-th's template
    at the stream's rate, and where it starts."""
    x = x.copy()
    templates = []
    for t, name, _score, amplitude in events:
        h = load_template(os.path.join(assets, name + ".wav"), rate)
        templates.append((int(round(t * rate)), h, amplitude))
    for j, (pos, h, amplitude) in enumerate(templates):
        if j != k:
            n = max(0, min(len(h), len(x) - pos))
            x[pos:pos + n] -= amplitude * h[:n]
    return x, templates[k][1], templates[k][0]


def extent(x, threshold):
    """The first and last index where |x| reaches the threshold."""
    loud = np.flatnonzero(np.abs(x) >= threshold)
    return (int(loud[0]), int(loud[-1])) if len(loud) else (0, -1)


def residual(x, rate, events, assets):
    """What is left of the stream once every found cue is taken out."""
    x = x.copy()
    for t, name, _score, amplitude in events:
        h = load_template(os.path.join(assets, name + ".wav"), rate)
        pos = int(round(t * rate))
        n = max(0, min(len(h), len(x) - pos))
        x[pos:pos + n] -= amplitude * h[:n]
    return x


# Once every cue is taken out, what remains is the mixer's rounding and the
# templates' resampling: well under this. A cut tail, a click, a cue split
# or started twice, or a level held while the device waited leave more.
RESIDUAL_LIMIT = 0.04
# A level held this long inside a cue, sample for sample, is a device that
# stopped playing (the cues themselves never stay on one value).
HELD_SECONDS = 0.003


# A cue's head: its first HEAD_SECONDS, which fade in from silence. A head
# cut off (the stream jumps from silence into the cue) can leave too little
# over to pass RESIDUAL_LIMIT when only a millisecond or two is lost, so
# the head is judged on its own: its sound starts where the cue's does,
# within START_SLACK, and no step between neighbouring samples is much
# larger than the cue's own steepest (a click).
HEAD_SECONDS = 0.010
START_SLACK = 0.0005
STEP_LIMIT = 1.5
STEP_SLACK = 0.01


def head_faults(got, want, pos, rate, where):
    """The head of one cue, `got` the stream with every other cue taken out
    and `want` the cue as it should sound there, from `pos`."""
    faults = []
    n = int(HEAD_SECONDS * rate)
    before = int(0.002 * rate)
    lo = max(0, pos - before)
    seg = got[lo:pos + n]
    ref = np.concatenate((np.zeros(pos - lo), want[:n]))
    if len(seg) < len(ref):
        return faults
    threshold = 0.05 * float(np.abs(want).max())
    loud_got = np.flatnonzero(np.abs(seg) >= threshold)
    loud_want = np.flatnonzero(np.abs(ref) >= threshold)
    if len(loud_want):
        if not len(loud_got):
            faults.append("%s: its first %.0f ms are silent" % (where, HEAD_SECONDS * 1000))
        elif abs(int(loud_got[0]) - int(loud_want[0])) > START_SLACK * rate:
            faults.append("%s starts %.1f ms %s than the cue" % (
                where, abs(int(loud_got[0]) - int(loud_want[0])) * 1000.0 / rate,
                "later" if loud_got[0] > loud_want[0] else "earlier"))
    step_got = np.abs(np.diff(seg))
    limit = STEP_LIMIT * float(np.abs(np.diff(ref)).max()) + STEP_SLACK
    if len(step_got) and float(step_got.max()) > limit:
        at = int(np.argmax(step_got))
        faults.append("%s: a step of %.3f at %.4f s in its head (the cue's largest %.3f): a click" % (
            where, float(step_got.max()), (lo + at) / rate, float(np.abs(np.diff(ref)).max())))
    return faults


def cue_faults(x, rate, events, assets):
    """Each cue judged over its whole length, from its first sample: its
    head as the cue's (head_faults), its energy within 1 dB of the cue's
    own, as long as the cue within 5 ms, no level held within it, and
    nothing left over it (a click, a cut, a repeat) once every cue is taken
    out. A list of what is wrong, empty when every cue is whole."""
    faults = []
    left = residual(x, rate, events, assets)
    for k, (t, name, _score, amplitude) in enumerate(events):
        where = "%s at %.3f s" % (name, t)
        got, h, pos = isolated(x, rate, events, k, assets)
        faults += head_faults(got, amplitude * h, pos, rate, where)
        margin = int(0.02 * rate)
        lo = max(0, pos - margin)
        got = got[lo:pos + len(h) + margin]
        want = MIXER_LEVEL * h
        if len(got) < len(want):
            faults.append("%s: the stream ends inside it" % where)
            continue
        db = 10 * np.log10(max(float(np.sum(got * got)), 1e-12) / float(np.sum(want * want)))
        if abs(db) >= 1.0:
            faults.append("%s: %.2f dB from the cue's energy" % (where, db))
        threshold = 0.05 * float(np.abs(want).max())
        a, b = extent(got, threshold)
        c, d = extent(want, threshold)
        if abs((b - a) - (d - c)) > 0.005 * rate:
            faults.append("%s lasts %.4f s, the cue %.4f s" % (where, (b - a) / rate, (d - c) / rate))
        inside = x[pos:pos + len(h)]
        held = int(HELD_SECONDS * rate)
        if len(inside) > held:
            same = np.flatnonzero(np.diff(inside) == 0)
            # Runs of equal neighbours, away from silence.
            if len(same):
                breaks = np.flatnonzero(np.diff(same) != 1)
                starts = np.concatenate(([0], breaks + 1))
                ends = np.concatenate((breaks, [len(same) - 1]))
                for s, e in zip(starts, ends):
                    if same[e] - same[s] + 1 >= held and abs(inside[same[s]]) > 0.01:
                        faults.append("%s: the level %.3f held %.4f s at %.3f s" % (
                            where, inside[same[s]], (same[e] - same[s] + 1) / rate, t + same[s] / rate))
                        break
        over = left[max(0, pos - margin):pos + len(h) + margin]
        if len(over) and float(np.abs(over).max()) > RESIDUAL_LIMIT:
            at = int(np.argmax(np.abs(over)))
            faults.append("%s: %.3f left over at %.3f s once every cue is taken out" % (
                where, float(np.abs(over).max()), (max(0, pos - margin) + at) / rate))
    # And between the cues: silence, but for rounding.
    if len(left) and float(np.abs(left).max()) > RESIDUAL_LIMIT:
        at = int(np.argmax(np.abs(left)))
        faults.append("%.3f left over at %.3f s, where no cue explains it" % (float(np.abs(left).max()), at / rate))
    return faults


if __name__ == "__main__":
    # python3 -m vornquist_check.sound FILE.wav [ASSETS]: the cues in a
    # stream a failed search saved.
    if len(sys.argv) not in (2, 3):
        sys.exit("usage: python3 -m vornquist_check.sound FILE.wav [ASSETS]")
    for t, name, score, amplitude in find_cues(Recording(sys.argv[1]), sys.argv[2] if len(sys.argv) > 2 else "assets"):
        print("%8.3f  %-9s score %.3f  x%.3f" % (t, name, score, amplitude))
