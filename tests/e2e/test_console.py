"""The console dialogue, and quitting: ESC, the close button, signals, no display."""

import os
import signal
import subprocess
import termios
import time
import unittest

from harness import BIN, INTRO_END, MENU_END, ProgramTest, Run, Xvfb, lasttime_bytes

INTRO = (
    b"Vornquist v0.11 - A useless novelty program\n"
    b"Made by the Vornquist team, a small desk-clock workshop\n"
    b"\n"
    b"This program has no specific value, except for those who wish to pretend\n"
    b"that their desk clock is far more than a clock.\n"
    b"\n"
    b"So far, all this does is work as a fancy computer clock.  The graphics\n"
    b"included here are FAR from perfect, I know.  :)  Anyway, simple usage:\n"
    b"\n"
    b"* Enter your destination time on your keypad.  (Make sure to ENTER it!)\n"
    b"* Should have all known calender tricks (30/31st end of month, and leap\n"
    b"  years are correctly figured, I THINK)\n"
    b"* \"Last Time Departed\" is recorded when you exit, whatever your \"Destination\n"
    b"  Time\" was.  (Sorry, I couldn't think of any other good use until\n"
    b"  we can \"time travel\" :)\n"
    b"* Press F1 to capture a BMP of your destination time if you want,\n"
    b"  show off to your friends where you would go ;)\n"
    b"\n"
    b"This program is really not bad for something written within 5 hours :)\n"
    b"\n"
    b"Questions and bug reports: see the README that came with this program.\n"
    b"\n"
    b"-- Press any key to start --"
)
CLEAR = b"\033[H\033[2J"
MENU = (
    b"Sound card mode (press number next to desired selection):\n"
    b"\n"
    b"1) Sound Blaster 1.0\n"
    b"2) Sound Blaster 2.0 (works for almost anything SB compatable)\n"
    b"3) Sound Blaster Pro (default for most)\n"
    b"4) Sound Blaster 16"
)


class ConsoleDialogue(ProgramTest):
    def test_intro_and_menu_are_the_exact_texts_with_a_clear_between_and_no_echo(self):
        run = self.run_program()
        run.read_until(INTRO_END)
        time.sleep(0.2)
        run.read_until(INTRO_END)
        self.assertEqual(run.console_text(), INTRO, "the intro is not shown whole before the key")
        run.send(b"x")
        run.read_until(MENU_END)
        run.send(b"3")
        run.find_window()
        run.wait_first_frame()  # ESC is looked at once the frames run
        run.read_until(MENU_END + b"\r\n")
        self.assertEqual(run.console_text(), INTRO + CLEAR + MENU + b"\n")
        self.assertEqual(run.quit(), 0)
        self.assertEqual(run.console_text(), INTRO + CLEAR + MENU + b"\n", "something was printed after the menu")
        self.assertEqual(run.stderr(), b"")
        self.assertEqual(termios.tcgetattr(run.slave), run.modes_before)

    def test_any_key_passes_the_intro_and_a_function_key_is_one_key(self):
        # ESC passes the intro without ending the program; a function key's
        # escape sequence is one key, so it does not also answer the menu.
        for intro_key, menu_key in ((b"\033", b"\033OP"), (b"\r", b"\033[15~"), (b"\033[A", b"q")):
            run = Run(self.xvfb)
            try:
                run.read_until(INTRO_END)
                run.send(intro_key)
                run.read_until(MENU_END)
                time.sleep(0.3)
                self.assertIsNone(run.proc.poll())
                self.assertNotIn(b"\033[H\033[2J" + MENU + b"\033", run.out)
                run.send(menu_key)
                run.find_window()
                run.wait_first_frame()
                self.assertEqual(run.quit(), 0)
                self.assertEqual(termios.tcgetattr(run.slave), run.modes_before)
            finally:
                run.stop()

    def test_signal_during_the_dialogue_ends_the_program_with_the_terminal_restored(self):
        for sig in (signal.SIGTERM, signal.SIGINT, signal.SIGHUP):
            run = Run(self.xvfb)
            try:
                run.read_until(INTRO_END)
                time.sleep(0.1)
                self.assertNotEqual(termios.tcgetattr(run.slave), run.modes_before,
                                    "the key is not read in raw mode")
                run.proc.send_signal(sig)
                self.assertEqual(run.wait(5), -sig)
                self.assertEqual(termios.tcgetattr(run.slave), run.modes_before)
                self.assertFalse(os.path.exists(run.path("lasttime")))
            finally:
                run.stop()

    def test_input_that_is_not_a_terminal_and_ends_counts_as_keys(self):
        run = self.run_program()
        run.proc.kill()
        run.proc.wait()
        # Started with standard input at its end, as from a desktop launcher.
        p = subprocess.Popen([os.path.abspath(BIN)], cwd=run.dir, env=dict(self.xvfb.env(), ALSA_CONFIG_PATH=run.path("asound.conf")),
                             stdin=subprocess.DEVNULL, stdout=subprocess.PIPE, stderr=subprocess.PIPE)
        try:
            run.proc = p
            run.find_window()
            run.wait_first_frame()
            time.sleep(1.3)
            self.assertEqual(run.quit(), 0)
            out = p.stdout.read()
            self.assertEqual(out, INTRO + MENU + b"\n", "a pipe gets no control codes")
        finally:
            if p.poll() is None:
                p.kill()
                p.wait()


class Quitting(ProgramTest):
    def timed_quit(self, run, how):
        start = time.monotonic()
        how()
        status = run.wait(10)
        return status, time.monotonic() - start

    def test_esc_in_every_phase_runs_the_shut_down_and_exits_0(self):
        after_wipe = lambda run: (run.wait_first_frame(), time.sleep(1.3))
        cases = [
            ("the wipe-in", lambda run: run.wait_first_frame()),
            ("an error hold", lambda run: (after_wipe(run), run.type("2"), time.sleep(0.3))),
            ("the commit wait", lambda run: (after_wipe(run), run.type("123119992359"), time.sleep(0.3))),
            ("entry", after_wipe),
        ]
        for phase, reach in cases:
            with self.subTest(phase=phase):
                run = Run(self.xvfb, files={"lasttime": lasttime_bytes(4, 17, 1993, 8, 12)})
                try:
                    run.pass_dialogue()
                    run.find_window()
                    reach(run)
                    status, took = self.timed_quit(run, lambda: run.hold("Escape"))
                    self.assertEqual(status, 0)
                    # Two rests of 500 ms between ESC and the end.
                    self.assertGreater(took, 0.9)
                    self.assertLess(took, 3.0)
                    self.assertEqual(len(run.read("lasttime")), 6)
                    self.assertEqual(run.stderr(), b"")
                finally:
                    run.stop()

    def test_close_button_and_signals_quit_like_esc(self):
        for how in ("close button", signal.SIGTERM, signal.SIGINT, signal.SIGHUP):
            with self.subTest(how=how):
                run = Run(self.xvfb, files={"lasttime": lasttime_bytes(4, 17, 1993, 8, 12)})
                try:
                    run.start()
                    if how == "close button":
                        action = run.close_button
                    else:
                        action = lambda: run.proc.send_signal(how)
                    status, took = self.timed_quit(run, action)
                    self.assertEqual(status, 0)
                    self.assertGreater(took, 0.9)
                    # The destination (the start-up reading) replaced the old file.
                    self.assertNotEqual(run.read("lasttime"), lasttime_bytes(4, 17, 1993, 8, 12))
                    self.assertEqual(termios.tcgetattr(run.slave), run.modes_before)
                finally:
                    run.stop()

    def test_without_a_display_one_line_on_stderr_and_status_1(self):
        run = Run(None)
        self.addCleanup(run.stop)
        run.pass_dialogue()
        start = time.monotonic()
        self.assertEqual(run.wait(5), 1)
        self.assertLess(time.monotonic() - start, 1.0)
        err = run.stderr()
        self.assertEqual(err.count(b"\n"), 1, err)
        self.assertTrue(err.startswith(b"vornquist: cannot start the graphics library"), err)
        self.assertIn(b"DISPLAY", err)
        self.assertEqual(termios.tcgetattr(run.slave), run.modes_before)

    def test_a_lost_display_keeps_the_committed_destination(self):
        # In the entry phase at rest, and while keys are being typed.
        for typing in (False, True):
            with self.subTest(typing=typing):
                xvfb = Xvfb()
                self.addCleanup(xvfb.stop)
                run = Run(xvfb, files={"lasttime": lasttime_bytes(3, 14, 2020, 6, 28)})
                self.addCleanup(run.stop)
                run.start()
                run.commit("123119992359")
                if typing:
                    run.type("0704")
                xvfb.proc.kill()  # the display server is gone
                self.assertEqual(run.wait(10), 1)
                self.assertEqual(run.read("lasttime"), lasttime_bytes(12, 31, 1999, 23, 59))
                self.assertEqual(run.stderr(), b"vornquist: lost the connection to the X server; "
                                               b"the Destination Time is saved\n")
                self.assertEqual(termios.tcgetattr(run.slave), run.modes_before)
                self.assertEqual([n for n in os.listdir(run.dir) if n.startswith("lasttime.")], [])


if __name__ == "__main__":
    unittest.main()
