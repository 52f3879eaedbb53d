# The platform layer's Windows side: Allegro's Windows port (its GDI
# window, DirectDraw in full screen, DirectInput, DirectSound), consoles,
# console control events and the user's folders. Each file implements the
# seam header of its name in platform/; i_loop_io is the one wait that the
# portable pacing (loop/pacing) is built on.
set(VORNQUIST_PLATFORM_SOURCES
  platform/win/i_clock.cpp
  platform/win/i_console.cpp
  platform/win/i_display.cpp
  platform/win/i_files.cpp
  platform/win/i_loop_io.cpp
  platform/win/i_pacing.cpp
  platform/win/i_signal.cpp
  platform/win/i_sound.cpp
  platform/win/i_time_zone.cpp
)
