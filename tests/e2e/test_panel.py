"""The window shows the panel: three rows of the clock's reading."""

import os
import unittest

from vornquist_check.harness import (Composer, ProgramTest, best_match, build_from_environment, lasttime_bytes,
                                     panel_choices)

BUILD = build_from_environment()


class PanelWindow(ProgramTest):
    build = BUILD

    def test_after_the_wipe_in_the_window_shows_all_three_rows(self):
        run = self.run_program(files={"lasttime": lasttime_bytes(4, 17, 1993, 8, 12)})
        run.start()
        picture = run.screenshot()
        self.assertEqual((picture.w, picture.h), (320, 200))
        choices = panel_choices(last_departed=(4, 17, 1993, 8, 12))
        self.assertEqual(best_match(Composer(BUILD.assets), picture, choices), 0)
        if os.environ.get("VORNQUIST_PICTURE"):
            picture.save_png(os.environ["VORNQUIST_PICTURE"], scale=2)
        self.assertEqual(run.quit(), 0)

    def test_missing_lights_sheet_leaves_the_lights_out(self):
        run = self.run_program(leave_out=("lights.pcx",))
        run.start()
        picture = run.screenshot()
        composer = Composer(BUILD.assets)
        # No lights at all: composed with the lights cell drawn from an empty sheet.
        composer.sheets["lights"] = [bytearray(27) for _ in range(6)]
        self.assertEqual(best_match(composer, picture, panel_choices()), 0)
        self.assertEqual(run.quit(), 0)


if __name__ == "__main__":
    unittest.main()
