"""The texts the program's dialogue shows, as the tests expect them: the
introduction, then the sound menu, on a terminal, on a pipe and on the
window's text screen alike."""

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
# Between the two a terminal is cleared (a pipe gets no control codes).
CLEAR = b"\033[H\033[2J"
MENU = (
    b"Sound card mode (press number next to desired selection):\n"
    b"\n"
    b"1) Sound Blaster 1.0\n"
    b"2) Sound Blaster 2.0 (works for almost anything SB compatable)\n"
    b"3) Sound Blaster Pro (default for most)\n"
    b"4) Sound Blaster 16"
)

# The last line of each: a run that has read it up to there may answer.
INTRO_END = b"-- Press any key to start --"
MENU_END = b"4) Sound Blaster 16"
