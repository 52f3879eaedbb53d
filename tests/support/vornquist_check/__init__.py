"""The checking library of the end-to-end tests, the package check and the
benchmarks: harness (the program on a private X server, and the pictures it
should show), sound (what the program plays, captured through ALSA, and the
search for its cues), servers (the sound servers desktops run, started
headless), wine (the Windows program under Wine), zones (time zones
changed under a running program) and dialogue (the texts the program's
dialogue shows).

Put the folder that holds this package on PYTHONPATH: ctest and
scripts/test do; by hand, PYTHONPATH=tests/support from the top of the
source tree.
"""
