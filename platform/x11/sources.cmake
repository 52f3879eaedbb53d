# The platform layer's X11 side: what talks to the X server through
# Allegro's X driver. Each file implements the seam header of its name in
# platform/; i_loop_io is the one wait that the portable pacing
# (loop/pacing) is built on, which here also runs X input and feeds the
# sound device. The Linux services beneath it are platform/linux's.
include(${CMAKE_CURRENT_LIST_DIR}/../linux/sources.cmake)
set(VORNQUIST_PLATFORM_SOURCES
  platform/x11/i_display.cpp
  platform/x11/i_loop_io.cpp
  platform/x11/i_pacing.cpp
  ${VORNQUIST_LINUX_SOURCES}
)
