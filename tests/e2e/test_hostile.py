"""Files in the user's directory that are not what they should be.

Whatever is in them, the program shows the designed fallback (a sheet that
cannot be used is left out, a sample that cannot be loaded is silent,
lasttime is drawn as it is) and quits with status 0 on ESC; only the panel
picture, without which it cannot run, ends it with a message and status 1.
"""

import os
import random
import struct
import time
import unittest

from vornquist_check.harness import (Composer, ProgramTest, best_match, build_from_environment, lasttime_bytes,
                                     panel_choices)

BUILD = build_from_environment()


def asset(name):
    with open(os.path.join(BUILD.assets, name), "rb") as f:
        return f.read()


def with_u16(data, at, value):
    return data[:at] + struct.pack("<H", value) + data[at + 2:]


def bit_flipped(data, seed, count=40, start=128):
    rng = random.Random(seed)
    b = bytearray(data)
    for _ in range(count):
        i = rng.randrange(start, len(b))
        b[i] ^= 1 << rng.randrange(8)
    return bytes(b)


def huge(data):
    return with_u16(with_u16(with_u16(data, 8, 19999), 10, 19999), 66, 20000)


def wav_claiming_more(data):
    # The data chunk's size says ten times what the file holds.
    at = data.index(b"data") + 4
    size = struct.unpack_from("<I", data, at)[0]
    return data[:at] + struct.pack("<I", size * 10) + data[at + 4:]


EMPTY_DIGITS = [bytearray(210) for _ in range(27)]

SHEET_CASES = [
    ("zero-length", lambda d: b""),
    ("header only", lambda d: d[:128]),
    ("cut at 100 bytes", lambda d: d[:100]),
    ("huge dimensions", huge),
    ("4 bits per pixel", lambda d: d[:3] + b"\x04" + d[4:]),
    ("three planes", lambda d: d[:65] + b"\x03" + d[66:]),
]


class HostileFiles(ProgramTest):
    build = BUILD

    def test_a_sheet_that_cannot_be_used_is_left_out(self):
        original = asset("fontare0.pcx")
        composer = Composer(BUILD.assets)
        composer.sheets["fontare0"] = EMPTY_DIGITS
        for what, change in SHEET_CASES:
            with self.subTest(what):
                run = self.run_program(files={"fontare0.pcx": change(original),
                                              "lasttime": lasttime_bytes(3, 14, 2020, 6, 28)})
                run.start()
                picture = run.screenshot()
                # Row 1 has its month, lights and colon, and no digits.
                choices = panel_choices(last_departed=(3, 14, 2020, 6, 28))
                self.assertEqual(best_match(composer, picture, choices), 0)
                self.assertEqual(run.quit(), 0)
                self.assertEqual(run.stderr(), b"")

    def test_mangled_sheets_and_samples_never_crash(self):
        cases = [
            ("sheet cut in half", "fontgonm.pcx", lambda d: d[:len(d) // 2]),
            ("sheet cut at 900 bytes", "lights.pcx", lambda d: d[:900]),
            ("sheet with flipped bits", "fontwer0.pcx", lambda d: bit_flipped(d, 1)),
            ("error sign with flipped bits", "error.pcx", lambda d: bit_flipped(d, 2)),
            ("header with flipped bits", "fontgon0.pcx", lambda d: bit_flipped(d, 3, 6, 0)),
            ("sample whose data chunk claims more", "sec_beep.wav", wav_claiming_more),
            ("sample cut short", "error.wav", lambda d: d[:30]),
            ("sample with flipped bits", "0.wav", lambda d: bit_flipped(d, 4, 20, 0)),
            ("empty sample", "startup.wav", lambda d: b""),
        ]
        for what, name, change in cases:
            with self.subTest(what):
                run = self.run_program(files={name: change(asset(name))})
                run.start()
                run.type("2")  # the error cue and sign
                time.sleep(0.3)
                run.type("0")
                self.assertEqual(run.quit(), 0)
                self.assertEqual(run.stderr(), b"")

    def test_any_lasttime_is_drawn_as_it_is(self):
        rng = random.Random(11)
        cases = [
            ("empty", b"", (1, 1, 0, 1, 0)),
            ("three bytes", bytes([12, 25, 0x01]), (12, 25, 0x0001, 1, 0)),
            ("long", lasttime_bytes(6, 1, 2033, 17, 5) + b"more bytes", (6, 1, 2033, 17, 5)),
            ("every byte 0xFF", b"\xff" * 6, (255, 255, 65535, 255, 255)),
            ("random bytes", bytes(rng.randrange(256) for _ in range(6)), None),
        ]
        composer = Composer(BUILD.assets)
        for what, content, shown in cases:
            with self.subTest(what):
                if shown is None:
                    m, d, ylo, yhi, h, mi = content
                    shown = (m, d, ylo | yhi << 8, h, mi)
                run = self.run_program(files={"lasttime": content})
                run.start()
                picture = run.screenshot()
                choices = panel_choices(last_departed=shown)
                self.assertEqual(best_match(composer, picture, choices), 0)
                self.assertEqual(run.quit(), 0)

    def test_panel_picture_missing_or_broken_ends_with_a_message(self):
        original = asset("timepanl.pcx")
        cases = [
            ("missing", None, b"the file is missing"),
            ("empty", b"", b"not a PCX picture"),
            ("cut short", original[:1000], b"too short"),
            ("without its palette", original[:-769], b"palette"),
            ("4 bits per pixel", original[:3] + b"\x04" + original[4:], b"bits per pixel"),
            ("too small", with_u16(original, 8, 318), b"at least 320x200"),
            ("huge", huge(original), b"more than 4096 a side"),
            ("a directory", "dir", b"not a regular file"),
        ]
        for what, content, reason in cases:
            with self.subTest(what):
                run = self.run_program(leave_out=("timepanl.pcx",),
                                       files={} if content in (None, "dir") else {"timepanl.pcx": content})
                if content == "dir":
                    os.mkdir(run.path("timepanl.pcx"))
                run.pass_dialogue()
                self.assertEqual(run.wait(10), 1)
                err = run.stderr()
                self.assertEqual(err.count(b"\n"), 1, err)
                self.assertTrue(err.startswith(b"vornquist: cannot use the panel picture timepanl.pcx: "), err)
                self.assertIn(reason, err)


if __name__ == "__main__":
    unittest.main()
