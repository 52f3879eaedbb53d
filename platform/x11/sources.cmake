# The platform layer's X11 side: what talks to the X server through
# Allegro's X driver, behind the display side's record
# (platform/linux/display_side.h) that platform/linux/i_display.cpp
# chooses from.
set(VORNQUIST_X11_SOURCES
  platform/x11/x_display.cpp
  platform/x11/x_input.cpp
  platform/x11/x_window_size.cpp
)
