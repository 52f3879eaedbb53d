# The platform layer's Wayland side: a window of the program's own on the
# compositor, behind the display side's record
# (platform/linux/display_side.h) that platform/linux/i_display.cpp
# chooses from.
set(VORNQUIST_WAYLAND_SOURCES
  platform/wayland/wl_display.cpp
)
