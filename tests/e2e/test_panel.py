"""The window shows the panel: three rows of the clock's reading."""

import os
import time
import unittest

from harness import Composer, ProgramTest, best_match, clock_now, lasttime_bytes, panel_choices


class PanelWindow(ProgramTest):
    def matches(self, composer, picture, slots):
        """Fewest wrong pixels over the two colon states."""
        return min(composer.mismatches(picture, composer.compose(slots, colon=c)) for c in (True, False))

    def test_after_the_wipe_in_the_window_shows_all_three_rows(self):
        run = self.run_program(files={"lasttime": lasttime_bytes(4, 17, 1993, 8, 12)})
        run.start()
        composer = Composer()
        for attempt in range(3):
            before = clock_now()
            picture = run.screenshot()
            after = clock_now()
            if before == after:
                break
        self.assertEqual((picture.w, picture.h), (320, 200))
        # Row 0 is the start-up reading; it matches the clock unless the
        # minute turned since start-up.
        wrong = min(self.matches(composer, picture, [dest, before, (4, 17, 1993, 8, 12)])
                    for dest in (before, self.startup_reading(before)))
        self.assertEqual(wrong, 0)
        if os.environ.get("VORNQUIST_PICTURE"):
            picture.save_png(os.environ["VORNQUIST_PICTURE"], scale=2)
        self.assertEqual(run.quit(), 0)

    @staticmethod
    def startup_reading(now):
        t = time.localtime(time.time() - 60)
        return (t.tm_mon, t.tm_mday, t.tm_year, t.tm_hour, t.tm_min)

    def test_missing_lights_sheet_leaves_the_lights_out(self):
        run = self.run_program(leave_out=("lights.pcx",))
        run.start()
        picture = run.screenshot()
        composer = Composer()
        # No lights at all: composed with the lights cell drawn from an empty sheet.
        composer.sheets["lights"] = [bytearray(27) for _ in range(6)]
        self.assertEqual(best_match(composer, picture, panel_choices()), 0)
        self.assertEqual(run.quit(), 0)


if __name__ == "__main__":
    unittest.main()
