# The Linux services beneath any display side on Linux: the ALSA sound
# device and its digital driver, the terminal (termios), the user's files,
# the signals, the monotonic clock and the time zone. Each file implements the seam header
# of its name in platform/; sound_device.h is what a display side's waits
# call to feed the sound device. The X11 side (platform/x11/sources.cmake)
# builds with these.
set(VORNQUIST_LINUX_SOURCES
  platform/linux/i_clock.cpp
  platform/linux/i_console.cpp
  platform/linux/i_files.cpp
  platform/linux/i_signal.cpp
  platform/linux/i_sound.cpp
  platform/linux/i_time_zone.cpp
)
