"""The cues, played through ALSA into a file and found again in it."""

import os
import shutil
import signal
import tempfile
import time
import unittest

import numpy as np

from vornquist_check.harness import (Composer, ProgramTest, build_from_environment, clock_readings, lasttime_bytes,
                                     region_mismatches)
from vornquist_check.servers import DESTINATION, typed_destination
from vornquist_check.sound import MIXER_LEVEL, Capture, cue_faults, extent, find_cues, isolated

BUILD = build_from_environment()

# No card at all: ALSA's library reports that on standard error when asked.
NO_DEVICE = "pcm.!default { type hw card 7 }\nctl.!default { type hw card 7 }\n"


class CaptureTest(ProgramTest):
    build = BUILD

    def capture_run(self, resync=False, **kw):
        directory = tempfile.mkdtemp(prefix="vornquist-sound-")
        capture = Capture(directory, resync=resync)
        run = self.run_program(directory=directory, sound=capture.config, **kw)
        self.addCleanup(shutil.rmtree, directory, True)
        self.addCleanup(capture.stop)
        return run, capture


class Cues(CaptureTest):
    def play_session(self, run):
        """Two digits, a rejected one, the hold, a whole entry and ENTER, ESC."""
        run.start()
        began = time.monotonic()
        run.type("12", delay=0.2)
        run.type("4")  # no day of December begins with 4
        run.wait_error_hold()  # 300 frames, after which typed keys count again
        run.commit("070419761230", delay=0.2)
        # ESC half a second after ENTER, so that the enter cue and the beep
        # after it sound clear of the shutdown cue, and 10.5 s after the
        # wipe-in at the soonest: the session holds enough beeps to judge
        # however soon the waits above ended.
        time.sleep(max(0.3, 10.5 - (time.monotonic() - began)))
        self.assertEqual(run.quit(), 0)
        self.assertEqual(run.stderr(), b"")

    def test_every_cue_sounds_at_its_event(self):
        run, capture = self.capture_run()
        self.play_session(run)
        time.sleep(0.3)
        capture.stop()
        events = find_cues(capture, BUILD.assets)
        names = [e[1] for e in events]
        at = {}
        for t, name, _score, _amp in events:
            at.setdefault(name, []).append(t)

        # The start-up cue opens the run and the shutdown cue ends it.
        self.assertEqual(names[0], "startup", events)
        self.assertEqual(names[-1], "shutdown", events)
        self.assertEqual(names.count("startup"), 1)
        self.assertEqual(names.count("shutdown"), 1)

        # One beep a second; the first one second after the tick starts,
        # which is half a second before the first frame's start-up cue. A
        # beep that starts within a few milliseconds of another cue cannot
        # always be told apart from it; every other one must be there. Where
        # it sounds, within 50 ms of when it was due, depends on how full the
        # sound device was; so a cue hides it if it starts within 20 ms of
        # when it was due, or within 70 ms and matching its own samples less
        # than cleanly, as a cue with a beep on it does (a clean cue scores
        # 0.99 or better).
        beeps = at["sec_beep"]
        self.assertGreater(len(beeps), 8)
        self.assertAlmostEqual(beeps[0] - at["startup"][0], 0.5, delta=0.06)
        others = [(t, score) for t, name, score, _a in events if name != "sec_beep"]
        due = beeps[0]
        while due < at["shutdown"][0] - 0.05:
            found = [b for b in beeps if abs(b - due) <= 0.05]
            masked = any(abs(t - due) < 0.02 or (abs(t - due) <= 0.07 and score < 0.98) for t, score in others)
            self.assertTrue(found or masked, "no beep near %.3f s: %s" % (due, events))
            due = (found[0] if found else due) + 1.0
        gaps = [b - a for a, b in zip(beeps, beeps[1:])]
        for g in gaps:
            self.assertAlmostEqual(g, round(g), delta=0.05, msg="gaps %s; events %s" % (gaps, events))
        # The tick is removed before the shutdown cue: no beep after it.
        self.assertLess(beeps[-1], at["shutdown"][0])
        self.assertLess(at["shutdown"][0] - beeps[-1], 1.05)

        # A digit cue for every digit typed, in order; the rejected digit's
        # cue and the error cue start together.
        digits = "".join(n for n in names if n.isdigit())
        self.assertEqual(digits, "124" + "070419761230")
        self.assertEqual(len(at["error"]), 1)
        four = at["4"][0]
        self.assertAlmostEqual(at["error"][0], four, delta=0.015)

        # The enter cue after the twelfth digit, once.
        self.assertEqual(len(at["enter"]), 1)
        self.assertGreater(at["enter"][0], at["0"][-1])
        self.assertLess(at["enter"][0], at["shutdown"][0])
        self.assertEqual(run.read("lasttime"), lasttime_bytes(7, 4, 1976, 12, 30))

    def test_a_typed_destination_is_played_whole(self):
        """Twelve digits 0.65 s apart, ENTER, a rest, ESC: every cue once
        and whole, none split, started twice or with a level held in it."""
        run, capture = self.capture_run()
        run.start()
        keys = typed_destination(run)
        self.assertEqual(keys["status"], 0)
        time.sleep(0.3)
        capture.stop()
        events = find_cues(capture, BUILD.assets)
        names = [e[1] for e in events]
        self.assertEqual(names[0], "startup", events)
        self.assertEqual(names[-1], "shutdown", events)
        self.assertEqual("".join(n for n in names if n.isdigit()), DESTINATION, events)
        self.assertEqual(names.count("enter"), 1, events)
        self.assertEqual(names.count("startup"), 1, events)
        self.assertEqual(names.count("shutdown"), 1, events)
        self.assertEqual(cue_faults(capture.samples(), capture.rate, events, BUILD.assets), [], events)

    def test_missing_sample_silences_only_that_digit(self):
        run, capture = self.capture_run(leave_out=("7.wav",))
        run.start()
        run.commit("070419761230", delay=0.2)
        self.assertEqual(run.quit(), 0)
        time.sleep(0.3)
        capture.stop()
        names = [e[1] for e in find_cues(capture, BUILD.assets)]
        self.assertEqual("".join(n for n in names if n.isdigit()), "0041961230")
        self.assertIn("enter", names)
        self.assertEqual(run.read("lasttime"), lasttime_bytes(7, 4, 1976, 12, 30))


class Volume(CaptureTest):
    def short_session(self, args):
        """Start-up, two digits and a few beeps, ESC; the capture and its cues."""
        run, capture = self.capture_run(args=args)
        run.start()
        run.type("12", delay=0.2)
        time.sleep(1.5)
        self.assertEqual(run.quit(), 0)
        time.sleep(0.3)
        capture.stop()
        return capture, find_cues(capture, BUILD.assets)

    def test_half_volume_halves_every_cue_and_zero_plays_none(self):
        full, full_cues = self.short_session([])
        half, half_cues = self.short_session(["--volume", "50"])

        # The start-up cue plays alone until the first beep, about half a
        # second on; a first frame late on a busy machine brings the beep
        # closer. Both peaks are taken over the same span, which ends before
        # the next cue of either run.
        alone = min(0.45, full_cues[1][0] - full_cues[0][0], half_cues[1][0] - half_cues[0][0]) - 0.01

        def first_peak(capture, cues):
            at = int(cues[0][0] * capture.rate)
            return float(np.abs(capture.samples()[at:at + int(alone * capture.rate)]).max())

        self.assertEqual([c[1] for c in full_cues][0], "startup")
        self.assertEqual([c[1] for c in half_cues][0], "startup")
        self.assertAlmostEqual(first_peak(half, half_cues) / first_peak(full, full_cues), 0.5, delta=0.02)
        full_level = full_cues[0][3]
        for t, name, _score, amplitude in half_cues:
            self.assertAlmostEqual(amplitude / full_level, 0.5, delta=0.02, msg="%s at %.3f s" % (name, t))
        self.assertEqual(sorted({c[1] for c in half_cues}), sorted({c[1] for c in full_cues}))

        # At volume 0 no voice starts, so the device is never woken: nothing
        # is played at all, or silence.
        silent, silent_cues = self.short_session(["--volume", "0"])
        samples = silent.samples()
        self.assertEqual(float(np.abs(samples).max()) if len(samples) else 0.0, 0.0)
        self.assertEqual(silent_cues, [])


def row1_colon_images(composer):
    """Row 1 lit and unlit, as it shows at any reading from a minute ago to
    a minute on: {lit: [pictures]}."""
    readings = clock_readings((60, 0, -60))
    return {lit: [composer.compose([r, r, r], colon=lit) for r in readings] for lit in (True, False)}


def colon_lit(composer, images, picture):
    """Whether row 1's colon is lit in the picture (the region right of the
    hour's digits that overlap it); None when it shows neither."""
    for lit, pictures in images.items():
        if any(region_mismatches(composer, picture, img, 256, 94, 262, 110) == 0 for img in pictures):
            return lit
    return None


class Stall(CaptureTest):
    def stop_between_beeps(self, run):
        """Stops the program just after its colon goes out: that tick has no
        beep, the beep before it was heard half a second ago and the next is
        half a second away, so no beep is on its way at the stop."""
        composer = Composer(BUILD.assets)
        images = row1_colon_images(composer)
        seen = []
        deadline = time.monotonic() + 5
        while time.monotonic() < deadline:
            lit = colon_lit(composer, images, run.screenshot())
            if lit is False and seen and seen[-1] is True:
                os.kill(run.proc.pid, signal.SIGSTOP)
                return
            seen.append(lit)
            time.sleep(0.01)
        self.fail("the colon never went out in 5 s: %s" % seen)

    def test_stopped_and_continued_one_beep_goes_on_and_the_beeps_count_from_it(self):
        # What a user hears: a beep a second; nothing while the program is
        # stopped; one beep as it goes on; then a beep a second again,
        # counted from that beep.
        run, capture = self.capture_run(resync=True)
        run.start()
        time.sleep(1.2)
        self.stop_between_beeps(run)
        time.sleep(5)
        os.kill(run.proc.pid, signal.SIGCONT)
        # The colon blinks on: both of its states show within a second and
        # a half.
        pictures = []
        deadline = time.monotonic() + 1.6
        while time.monotonic() < deadline:
            pictures.append(run.screenshot())
            time.sleep(0.05)
        composer = Composer(BUILD.assets)
        images = row1_colon_images(composer)
        self.assertEqual({colon_lit(composer, images, p) for p in pictures} - {None}, {True, False})
        time.sleep(2.5)
        self.assertEqual(run.quit(), 0)
        time.sleep(0.3)
        capture.stop()

        events = find_cues(capture, BUILD.assets)
        beeps = [(t, amplitude) for t, name, _s, amplitude in events if name == "sec_beep"]
        level = beeps[0][1]
        # Every beep is one voice: no burst of beeps sounding together.
        for t, amplitude in beeps:
            self.assertEqual(round(amplitude / level), 1, "beeps together at %.3f s: %s" % (t, events))
        self.assertLess(float(np.abs(capture.samples()).max()), 0.9)

        # The stall is the one silence cut short in the stream; its end is
        # when the program went on.
        stalls = capture.stalls()
        self.assertEqual(len(stalls), 1, "stalls %s" % stalls)
        stopped, went_on = stalls[0]
        times = [t for t, _a in beeps]
        before = [t for t in times if t < stopped]
        after = [t for t in times if t > went_on]
        said = "beeps %s, the stall from %.3f to %.3f s" % (["%.3f" % t for t in times], stopped, went_on)
        self.assertEqual(len(before) + len(after), len(times), said)
        self.assertGreaterEqual(len(before), 2, said)
        self.assertGreaterEqual(len(after), 4, said)
        # One beep as it goes on (the frame loop starts the tick again within
        # a frame or two of the continue, and a beep sounds a buffer after
        # it starts), then one a second from it.
        self.assertLess(after[0] - went_on, 0.5, said)
        for run_of_beeps in (before, after):
            for a, b in zip(run_of_beeps, run_of_beeps[1:]):
                self.assertAlmostEqual(b - a, 1.0, delta=0.05, msg=said)


class AtRest(CaptureTest):
    """At rest the program feeds the sound card only while a cue plays and a
    little after. The card must play what it played before: a beep a
    second, and every cue whole, none cut, split or faded."""

    def assert_whole(self, capture, events, k):
        x = capture.samples()
        t, name = events[k][0], events[k][1]
        x, h, pos = isolated(x, capture.rate, events, k, BUILD.assets)
        margin = int(0.02 * capture.rate)
        lo = max(0, pos - margin)
        got = x[lo:pos + len(h) + margin]
        want = MIXER_LEVEL * h
        where = "%s at %.3f s" % (name, t)
        # Energy within 1 dB of the cue's own.
        db = 10 * np.log10(float(np.sum(got * got)) / float(np.sum(want * want)))
        self.assertLess(abs(db), 1.0, "%s: %.2f dB from the cue's energy" % (where, db))
        # As long as the cue, within 5 ms: from its first to its last sound.
        threshold = 0.05 * float(np.abs(want).max())
        a, b = extent(got, threshold)
        c, d = extent(want, threshold)
        self.assertAlmostEqual((b - a) / capture.rate, (d - c) / capture.rate, delta=0.005,
                               msg="%s lasts %.4f s, the cue %.4f s" % (where, (b - a) / capture.rate,
                                                                      (d - c) / capture.rate))

    def test_beeps_keep_time_and_every_cue_after_a_rest_is_whole(self):
        run, capture = self.capture_run()
        run.start()
        rest_from = time.monotonic()
        time.sleep(31)
        rested = time.monotonic() - rest_from
        run.type("0")  # a digit after the rest
        time.sleep(3)
        run.type("70419761230", delay=0.2)
        time.sleep(3)
        run.press_enter((7, 4, 1976, 12, 30))  # ENTER after a rest: the commit
        time.sleep(3)
        self.assertEqual(run.quit(), 0)  # ESC after a rest
        time.sleep(0.3)
        capture.stop()
        self.assertEqual(run.read("lasttime"), lasttime_bytes(7, 4, 1976, 12, 30))

        events = find_cues(capture, BUILD.assets)
        names = [e[1] for e in events]
        self.assertEqual(names[0], "startup", events)
        first_digit = next(t for t, name, _s, _a in events if name.isdigit())

        # Over the rest, a beep every second, each one whole.
        rest = [(k, e) for k, e in enumerate(events)
                if e[1] == "sec_beep" and events[0][0] + 1.5 <= e[0] < first_digit - 0.05]
        self.assertGreaterEqual(len(rest), int(rested) - 3, events)
        gaps = [b[1][0] - a[1][0] for a, b in zip(rest, rest[1:])]
        for g in gaps:
            self.assertAlmostEqual(g, 1.0, delta=0.05, msg="gaps %s" % gaps)
        for k, _e in rest:
            self.assert_whole(capture, events, k)

        # The digit after the rest, ENTER's cue and the shutdown cue: whole.
        self.assertEqual("".join(n for n in names if n.isdigit()), "070419761230")
        self.assertEqual(names.count("enter"), 1, events)
        self.assertEqual(names[-1], "shutdown", events)
        for k, e in enumerate(events):
            if (e[1].isdigit() and e[0] == first_digit) or e[1] in ("enter", "shutdown"):
                self.assert_whole(capture, events, k)


class NoSoundDevice(ProgramTest):
    build = BUILD

    def test_runs_the_same_silently_and_prints_nothing(self):
        # The default entry, OSS (no /dev/dsp here) and JACK (no server).
        for menu_key in (b"3", b"1", b"4"):
            with self.subTest(menu_key=menu_key):
                run = self.run_program(sound=NO_DEVICE)
                run.start(menu_key=menu_key)
                run.commit("123119992359", enter="KP_Enter")
                self.assertEqual(run.quit(), 0)
                self.assertEqual(run.stderr(), b"")
                self.assertEqual(run.read("lasttime"), lasttime_bytes(12, 31, 1999, 23, 59))

    def test_the_programs_own_start_up_errors_still_show(self):
        run = self.run_program(sound=NO_DEVICE, leave_out=("timepanl.pcx",))
        run.pass_dialogue()
        self.assertEqual(run.wait(10), 1)
        err = run.stderr()
        self.assertEqual(err.count(b"\n"), 1, err)
        self.assertIn(b"timepanl.pcx", err)
        self.assertNotIn(b"ALSA", err)


if __name__ == "__main__":
    unittest.main()
