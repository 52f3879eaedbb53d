# The platform layer's Wayland side: a window of the program's own on the
# compositor, behind the display side's record
# (platform/linux/display_side.h) that platform/linux/i_display.cpp
# chooses from. It talks to the compositor through wayland-client, with
# the protocols' client code made by wayland-scanner from
# wayland-protocols' files; xkbcommon reads the keymap and libdecor makes
# the window's frame.
pkg_check_modules(WAYLAND REQUIRED IMPORTED_TARGET wayland-client xkbcommon libdecor-0)
pkg_get_variable(WAYLAND_PROTOCOLS_DIR wayland-protocols pkgdatadir)
pkg_get_variable(WAYLAND_SCANNER wayland-scanner wayland_scanner)
if(NOT WAYLAND_PROTOCOLS_DIR OR NOT WAYLAND_SCANNER)
  message(FATAL_ERROR "the Wayland side needs wayland-protocols and wayland-scanner (scripts/install-deps installs them)")
endif()

set(VORNQUIST_WAYLAND_GENERATED ${CMAKE_BINARY_DIR}/wayland-protocols)
file(MAKE_DIRECTORY ${VORNQUIST_WAYLAND_GENERATED})
set(VORNQUIST_WAYLAND_PROTOCOL_SOURCES "")
foreach(protocol
    stable/viewporter/viewporter
    staging/fractional-scale/fractional-scale-v1
    staging/xdg-activation/xdg-activation-v1)
  get_filename_component(name ${protocol} NAME)
  set(xml ${WAYLAND_PROTOCOLS_DIR}/${protocol}.xml)
  set(header ${VORNQUIST_WAYLAND_GENERATED}/${name}-client-protocol.h)
  set(code ${VORNQUIST_WAYLAND_GENERATED}/${name}-protocol.c)
  add_custom_command(
    OUTPUT ${header} ${code}
    COMMAND ${WAYLAND_SCANNER} client-header ${xml} ${header}
    COMMAND ${WAYLAND_SCANNER} private-code ${xml} ${code}
    DEPENDS ${xml} VERBATIM)
  list(APPEND VORNQUIST_WAYLAND_PROTOCOL_SOURCES ${header} ${code})
endforeach()

set(VORNQUIST_WAYLAND_SOURCES
  platform/wayland/wl_display.cpp
  platform/wayland/wl_keyboard.cpp
  ${VORNQUIST_WAYLAND_PROTOCOL_SOURCES}
)
set(VORNQUIST_WAYLAND_INCLUDES ${VORNQUIST_WAYLAND_GENERATED})
set(VORNQUIST_WAYLAND_LIBRARIES PkgConfig::WAYLAND)
