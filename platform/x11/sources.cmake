# The platform layer's Linux side: X11 through Allegro's X driver, ALSA,
# POSIX terminals, signals and files. Each file implements the seam header
# of its name in platform/; i_loop_io is the one wait that the shared
# pacing (platform/shared/pacing) is built on, which here also runs X
# input and feeds the sound device.
set(VORNQUIST_PLATFORM_SOURCES
  platform/x11/i_console.cpp
  platform/x11/i_display.cpp
  platform/x11/i_files.cpp
  platform/x11/i_loop_io.cpp
  platform/x11/i_pacing.cpp
  platform/x11/i_signal.cpp
  platform/x11/i_sound.cpp
  platform/x11/i_time_zone.cpp
)
