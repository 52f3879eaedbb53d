"""The cue search on streams made from the cue files: it finds what a
stream holds, and it ends, also on streams unlike what Allegro's mixer
plays."""

import os
import unittest
import wave

import numpy as np

from vornquist_check.harness import build_from_environment
from vornquist_check.sound import CueSearchFailed, Recording, cue_faults, find_cues, load_template

BUILD = build_from_environment()

RATE = 44100
LEVEL = 0.5  # Allegro's mixer plays a voice at half the level of its file
DIGITS_AT = 1.25  # the first digit; none falls on a beep


class Stream:
    """A made stream, as a capture gives it to the search."""

    def __init__(self, cues, seconds, stretch=1.0):
        x = np.zeros(int(seconds * RATE))
        for t, name, voices in cues:
            h = load_template(os.path.join(BUILD.assets, name + ".wav"), RATE)
            at = int(t * RATE)
            n = min(len(h), len(x) - at)
            x[at:at + n] += voices * LEVEL * h[:n]
        if stretch != 1.0:
            x = np.interp(np.arange(int(len(x) * stretch)) / stretch, np.arange(len(x)), x)
        # As the capture gives it: the mean of two 16-bit channels.
        self.x = np.round(np.clip(x, -1, 1) * 32767) / 32768.0
        self.rate = RATE

    def samples(self):
        return self.x


def session(digit_voices=1.0):
    """The start-up cue, a beep a second, and six digits typed between."""
    return ([(0.1, "startup", 1)] + [(0.6 + k, "sec_beep", 1) for k in range(8)]
            + [(DIGITS_AT + 0.4 * k, str(k), digit_voices) for k in range(6)])


def replayed(stream):
    """Each digit's middle played twice, as DirectSound's ring buffer does
    when the mixer is late to refill it."""
    x = stream.x
    for k in range(6):
        at = int((DIGITS_AT + 0.4 * k) * RATE) + 2000
        x[at + 2205:at + 4410] += x[at:at + 2205]
    return stream


class Search(unittest.TestCase):
    def test_a_stream_of_whole_voices_gives_every_cue_once_at_its_place(self):
        # Two beeps at once; a rejected digit and the error cue together.
        cues = session() + [(5.6, "sec_beep", 1), (7.0, "4", 1), (7.0, "error", 1)]
        events = find_cues(Stream(cues, 9), BUILD.assets)
        want = sorted({(round(t, 2), n) for t, n, _v in cues})
        self.assertEqual(sorted((round(e[0], 2), e[1]) for e in events), want)
        # The two beeps are one cue of two voices.
        double = [e for e in events if e[1] == "sec_beep" and abs(e[0] - 5.6) < 0.01]
        self.assertAlmostEqual(double[0][3], 2 * LEVEL, delta=0.01)

    def test_a_beep_that_starts_inside_a_digit_is_found_and_neither_is_moved(self):
        # The mixer starts a voice at a chunk's edge (256 frames): a beep
        # due just after a key sounds on the digit's first chunks. The
        # digit's shape then fits best a few milliseconds off, where it
        # swallows the beep, unless both are placed where they are.
        chunk = 256 / RATE
        for digit in "0123456789":
            for chunks in (-1, 0, 1, 2, 3):
                with self.subTest(digit=digit, beep_chunks_after=chunks):
                    cues = [(0.1, "startup", 1), (1.5, digit, 1), (1.5 + chunks * chunk, "sec_beep", 1)]
                    stream = Stream(cues, 2.2)
                    events = find_cues(stream, BUILD.assets)
                    self.assertEqual(sorted((round(e[0], 4), e[1]) for e in events),
                                     sorted((round(int(t * RATE) / RATE, 4), n) for t, n, _v in cues))
                    self.assertEqual(cue_faults(stream.samples(), RATE, events, BUILD.assets), [])

    def test_streams_that_once_made_the_search_run_on_end(self):
        # Each of these made the search take out cue after cue for ever:
        # a fit of part of a voice was taken out as a whole one, which put
        # in more than it took. Such streams are not what Allegro's mixer
        # plays, so what is found in them is not judged, only that the
        # search ends: with the cues, or failing on the stream's capacity,
        # not on its time.
        cases = [
            ("digits at 1.4 voices", Stream(session(1.4), 9)),
            ("digits at 0.6 voices", Stream(session(0.6), 9)),
            ("pieces of the digits played again", replayed(Stream(session(), 9))),
            ("a stream 1 % slower than the cue files", Stream(session(), 9, stretch=1.01)),
        ]
        for what, stream in cases:
            with self.subTest(what):
                try:
                    find_cues(stream, BUILD.assets)
                except CueSearchFailed as failed:
                    self.assertNotIn("no end after", str(failed))

    def test_a_search_out_of_bounds_fails_naming_what_it_found_and_saves_the_stream(self):
        stream = Stream(session(), 9)
        for bounds, why in (({"seconds": 0}, "no end after 0 s"),
                            ({"capacity": 0.2}, "more cues than the stream can hold")):
            with self.subTest(why):
                with self.assertRaises(CueSearchFailed) as failed:
                    find_cues(stream, BUILD.assets, **bounds)
                said = str(failed.exception)
                self.assertIn(why, said)
                self.assertIn("0.100 startup", said)
                path = said.rsplit(" ", 1)[1]
                self.addCleanup(os.remove, path)
                with wave.open(path, "rb") as w:
                    self.assertEqual(w.getframerate(), RATE)
                # The saved stream is the one judged, to the last bit.
                self.assertTrue(np.array_equal(Recording(path).samples(), stream.samples()))


def damaged(stream, at, how):
    """The stream with the digit cue that starts at `at` s damaged: its
    first `ms` milliseconds silent (the stream jumping from silence into
    it), or lost (the stream going on from there at once)."""
    pos = int(at * RATE)
    kind, ms = how
    n = int(ms * RATE / 1000)
    if kind == "head cut":
        stream.x[pos:pos + n] = 0.0
    elif kind == "head lost":
        stream.x = np.concatenate((stream.x[:pos], stream.x[pos + n:]))
    return stream


class Faults(unittest.TestCase):
    """The faults of a stream, judged cue by cue from its first sample."""

    def test_whole_cues_have_none(self):
        stream = Stream(session(), 9)
        events = find_cues(stream, BUILD.assets)
        self.assertEqual(cue_faults(stream.samples(), RATE, events, BUILD.assets), [])

    def test_a_head_cut_off_is_caught_however_short(self):
        # The cue files fade in over 2 ms: a cut of a few milliseconds
        # leaves little over once the cue is taken out, yet the stream jumps
        # from silence into the cue, which is heard as a click.
        at = DIGITS_AT + 0.4 * 2
        for how in (("head cut", 2.0), ("head cut", 4.0), ("head cut", 20.0), ("head lost", 2.0),
                    ("head lost", 5.0)):
            with self.subTest(how=how):
                stream = damaged(Stream(session(), 9), at, how)
                events = find_cues(stream, BUILD.assets)
                faults = cue_faults(stream.samples(), RATE, events, BUILD.assets)
                self.assertTrue(any(f.startswith("2 at ") for f in faults), "%s: %s" % (faults, events))


if __name__ == "__main__":
    unittest.main()
