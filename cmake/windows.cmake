# The Windows build: the same program, cross-built with mingw-w64 against a
# static Allegro 4.4 (scripts/build-windows makes it and passes its prefix in
# CMAKE_PREFIX_PATH). The platform layer's Windows side is in platform/win/;
# everything above it is the same source as on Linux. Only the program is
# built: the tools, the tests and the Linux package are not.

# No source directory in the objects, so a checkout anywhere builds the same.
add_compile_options(-ffile-prefix-map=${CMAKE_SOURCE_DIR}=.)

find_path(ALLEGRO_WINDOWS_INCLUDE_DIR allegro.h REQUIRED)
find_library(ALLEGRO_WINDOWS_LIBRARY NAMES alleg liballeg.a REQUIRED)

add_library(allegro_windows INTERFACE)
target_include_directories(allegro_windows INTERFACE ${ALLEGRO_WINDOWS_INCLUDE_DIR})
target_compile_definitions(allegro_windows INTERFACE ALLEGRO_STATICLINK)
# The static library's own dependencies, in the order Allegro's build lists
# them.
target_link_libraries(allegro_windows INTERFACE ${ALLEGRO_WINDOWS_LIBRARY}
  kernel32 user32 gdi32 comdlg32 ole32 dinput ddraw dxguid winmm dsound)

include(platform/win/sources.cmake)
add_library(vornquist_core STATIC ${VORNQUIST_SOURCES} ${VORNQUIST_PLATFORM_SOURCES})
target_include_directories(vornquist_core PUBLIC ${CMAKE_CURRENT_SOURCE_DIR})
target_compile_definitions(vornquist_core PRIVATE VORNQUIST_VERSION="${PROJECT_VERSION}")
# localtime_r and the other thread-safe forms of the C library's calls;
# the leaner Windows headers, without the min and max macros.
target_compile_definitions(vornquist_core PUBLIC _POSIX_THREAD_SAFE_FUNCTIONS WIN32_LEAN_AND_MEAN NOMINMAX
  _WIN32_WINNT=0x0601)
target_compile_options(vornquist_core PRIVATE -fno-exceptions)
target_link_libraries(vornquist_core PUBLIC allegro_windows shell32)

# The .exe's resources: the icon (made by tools/make_art), the version
# details and the manifest.
enable_language(RC)
set(VERSION_MAJOR ${PROJECT_VERSION_MAJOR})
set(VERSION_MINOR ${PROJECT_VERSION_MINOR})
set(VORNQUIST_ICON ${CMAKE_CURRENT_SOURCE_DIR}/packaging/windows/vornquist.ico)
set(VORNQUIST_MANIFEST ${CMAKE_CURRENT_BINARY_DIR}/vornquist.manifest)
configure_file(packaging/windows/vornquist.manifest.in ${VORNQUIST_MANIFEST} @ONLY)
configure_file(packaging/windows/vornquist.rc.in ${CMAKE_CURRENT_BINARY_DIR}/vornquist.rc @ONLY)
set_source_files_properties(${CMAKE_CURRENT_BINARY_DIR}/vornquist.rc PROPERTIES
  OBJECT_DEPENDS "${VORNQUIST_ICON};${VORNQUIST_MANIFEST}")

add_executable(vornquist app/main.cpp ${CMAKE_CURRENT_BINARY_DIR}/vornquist.rc)
target_compile_options(vornquist PRIVATE -fno-exceptions)
# A Windows program, not a console one: started from its icon it opens no
# console window, and its dialogue is on the text screen in its window.
# Started with its standard input and output redirected (a script, a pipe)
# it talks through them. Linked statically with the C++ and threads
# run-time, so the .exe needs nothing beside it but Windows' own libraries.
target_link_options(vornquist PRIVATE -static -static-libgcc -static-libstdc++ -mwindows)
# The same sources make the same .exe: no link time in its header.
target_link_options(vornquist PRIVATE -Wl,--no-insert-timestamp)
target_link_libraries(vornquist PRIVATE vornquist_core)
