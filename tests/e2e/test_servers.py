"""The cues through the sound servers desktops run: PipeWire (with
wireplumber and pipewire-pulse) and PulseAudio, each started headless with
a null sink, reached through ALSA's pulse plugin, and PipeWire also through
its own ALSA plugin, and recorded from the sink's monitor. Each cue is judged over its whole length, and the time from
each key to its cue is measured on the same clock as the keys."""

import time
import unittest

from vornquist_check.harness import ProgramTest, build_from_environment
from vornquist_check.servers import (DESTINATION, Recording, SoundServer, Stream, alsa_route, judge_session,
                                     typed_destination)
from vornquist_check.sound import find_cues

BUILD = build_from_environment()

# A cue may sound at most this long after its key or event.
MOST_LATENCY = 0.150
# Beeps a second apart, within this.
BEEP_SLACK = 0.030
# How often the stream's state is looked at, 0.1 s apart, at rest.
RESTING_LOOKS = 20


class OnServer:
    build = BUILD
    kind = None
    route = "pulse"

    def setUp(self):
        super().setUp()
        self.server = SoundServer(self.kind)
        self.addCleanup(self.server.stop)

    def session(self, wipe_in=1.3):
        """A typed destination, its first key `wipe_in` s after the first
        frame (1.3 s: once the wipe-in and the start-up cue are over)."""
        recording = Recording(self.server)
        self.addCleanup(recording.stop)
        recording.wait_streaming()
        run = self.run_program(sound=alsa_route(self.route), env=self.server.env(), args=["--sound", "3"])
        run.find_window()
        run.wait_first_frame()
        time.sleep(wipe_in)
        keys = typed_destination(run)
        self.assertEqual(keys["status"], 0)
        time.sleep(0.5)
        recording.stop()
        self.assertEqual(run.stderr(), b"")
        x = recording.samples()
        events = find_cues(Stream(x, recording.rate), BUILD.assets)
        return judge_session(x, recording.rate, events, keys, recording.time_of, BUILD.assets)

    def test_between_the_beeps_the_stream_is_corked(self):
        # At rest the program pauses its stream once a beep has played, and
        # the server's stream is corked until the next: the whole system's
        # cost at rest rests on it. The beep and its lead keep it running
        # some 150 ms a second; a stream that never came to rest would be
        # seen running every time.
        run = self.run_program(sound=alsa_route(self.route), env=self.server.env(), args=["--sound", "3"])
        run.find_window()
        run.wait_first_frame()
        time.sleep(2.0)  # the wipe-in and the start-up cue
        seen = []
        for _ in range(RESTING_LOOKS):
            r = self.server.pactl("list", "sink-inputs")
            self.assertEqual(r.returncode, 0, r.stderr)
            seen.append("".join("C" if line.split(":", 1)[1].strip() == "yes" else "r"
                                for line in r.stdout.splitlines() if line.strip().startswith("Corked:")))
            time.sleep(0.1)
        self.assertTrue(all(len(s) == 1 for s in seen), "the program's stream, looked for each time: %s" % seen)
        self.assertGreaterEqual(seen.count("C"), RESTING_LOOKS // 2, "corked (C) or running (r): %s" % seen)
        self.assertEqual(run.quit(), 0)

    def assert_heard_whole_and_on_time(self, f):
        events = f["events"]
        names = f["names"]
        self.assertEqual(names[0], "startup", events)
        self.assertEqual(names[-1], "shutdown", events)
        self.assertEqual(f["digits"], DESTINATION, events)
        self.assertEqual(names.count("enter"), 1, events)
        self.assertEqual(f["faults"], [], events)
        late = [round(t, 3) for t in f["digit_latency"] + f["enter_latency"] + f["esc_latency"]
                if not 0 < t <= MOST_LATENCY]
        self.assertEqual(late, [], "digits %s, ENTER %s, ESC %s" % (
            [round(t, 3) for t in f["digit_latency"]], f["enter_latency"], f["esc_latency"]))
        self.assertGreaterEqual(len(f["beep_gaps"]), 8, events)
        off = [round(g, 3) for g in f["beep_gaps"] if abs(g - 1.0) > BEEP_SLACK]
        self.assertEqual(off, [], "gaps %s" % [round(g, 3) for g in f["beep_gaps"]])

    def test_a_typed_destination_is_heard_whole_and_on_time(self):
        f = self.session()
        self.assertEqual(f["startup_digit_latency"], [], f["events"])
        self.assert_heard_whole_and_on_time(f)

    def test_a_key_typed_during_the_start_up_cue_sounds_by_its_end(self):
        # The first digit comes while the start-up cue plays: the entry
        # takes it once the wipe-in is over, and its cue is heard at the
        # start-up cue's end or soon after, not once the device has come to
        # rest and been woken again late. Every cue whole, from its first
        # sample: the first cues after the start-up cue come to a device
        # that has just played a long cue out.
        f = self.session(wipe_in=0.3)
        self.assertGreaterEqual(len(f["startup_digit_latency"]), 1, f["events"])
        late = [round(t, 3) for t in f["startup_digit_latency"] if not t <= MOST_LATENCY]
        self.assertEqual(late, [], "after the start-up cue's end: %s" % f["startup_digit_latency"])
        self.assert_heard_whole_and_on_time(f)


class PipeWire(OnServer, ProgramTest):
    kind = "pipewire"


class PipeWireThroughItsOwnAlsaPlugin(OnServer, ProgramTest):
    kind = "pipewire"
    route = "pipewire-alsa"


class PulseAudio(OnServer, ProgramTest):
    kind = "pulseaudio"


if __name__ == "__main__":
    unittest.main()
