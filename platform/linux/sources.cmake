# The Linux program: the Linux services beneath any display side (the ALSA
# sound device and its digital driver, the terminal (termios), the user's
# files, the signals, the monotonic clock and the time zone), the one wait
# that the portable pacing (loop/pacing) is built on, and the choice of a
# display side, Wayland (platform/wayland/sources.cmake) or X11
# (platform/x11/sources.cmake), made at start. Each i_ file implements the
# seam header of its name in platform/; sound_device.h is what the waits
# call to feed the sound device, display_side.h what each display side
# fills.
include(${CMAKE_CURRENT_LIST_DIR}/../x11/sources.cmake)
include(${CMAKE_CURRENT_LIST_DIR}/../wayland/sources.cmake)
set(VORNQUIST_PLATFORM_SOURCES
  platform/linux/i_clock.cpp
  platform/linux/i_console.cpp
  platform/linux/i_display.cpp
  platform/linux/i_files.cpp
  platform/linux/i_loop_io.cpp
  platform/linux/i_pacing.cpp
  platform/linux/i_signal.cpp
  platform/linux/i_sound.cpp
  platform/linux/i_time_zone.cpp
  ${VORNQUIST_X11_SOURCES}
  ${VORNQUIST_WAYLAND_SOURCES}
)
