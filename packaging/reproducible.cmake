# The means that make the Debian package the same from every build, and the
# switch that leaves some of them out. Included by packaging/CMakeLists.txt.
#
# The same package from the same source, wherever, whenever and by whomever
# it is built (packaging/check-package builds it twice and compares):
# - the program is the same wherever it was compiled: the top CMakeLists.txt
#   writes the source and build directories into the debug info under fixed
#   names (-ffile-prefix-map);
# - every file and the archive members carry one date: SOURCE_DATE_EPOCH,
#   which cpack (3.25 and later) writes as the time of each member of the
#   package and of its tar archives, and leaves out of their gzip headers.
#   When the environment does not set it, cpack_project.cmake sets it to the
#   date of the changelog's newest entry before the package is made;
# - the manual page and the changelog are compressed with gzip -n, which
#   keeps the file's name and time out of the header;
# - the directories get mode 755, and the members of the outer ar archive
#   0644, whatever the umask of the one who builds (the files have theirs
#   from install() already). cpack keeps the modes it finds, and with CMake
#   3.25 CPACK_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS still leaves the
#   directories 700 under umask 077, so two small scripts set them;
# - cpack orders the files by name, bytewise, whatever the locale.
#
# VORNQUIST_REPRODUCIBLE_SKIP leaves some of them out, to show that
# check-package notices each: prefix-map, date, modes, gzip-n. A normal
# build leaves it empty. This file sets, for packaging/CMakeLists.txt:
#   VORNQUIST_GZIP_FLAGS            gzip's options for the manual page and changelog
#   VORNQUIST_DATE_FROM_CHANGELOG   whether cpack_project.cmake dates the package
#   CPACK_PRE_BUILD_SCRIPTS, CPACK_POST_BUILD_SCRIPTS   the scripts fixing the modes

set(VORNQUIST_REPRODUCIBLE_SKIP "" CACHE STRING
  "Means of a reproducible package to leave out (prefix-map;date;modes;gzip-n), to see check-package fail")

# Takes the prefix maps out of the compile options of DIR, of the targets
# defined in it so far and of its subdirectories, all the way down. From the
# project's top directory that covers the program and the tools defined
# before the packaging, and the benchmarks and tests defined after it start
# from the top directory's options without the maps.
function(vornquist_drop_prefix_maps dir)
  get_property(options DIRECTORY "${dir}" PROPERTY COMPILE_OPTIONS)
  list(FILTER options EXCLUDE REGEX "^-ffile-prefix-map=")
  set_property(DIRECTORY "${dir}" PROPERTY COMPILE_OPTIONS "${options}")
  get_property(targets DIRECTORY "${dir}" PROPERTY BUILDSYSTEM_TARGETS)
  foreach(target IN LISTS targets)
    get_target_property(type ${target} TYPE)
    if(NOT type STREQUAL "INTERFACE_LIBRARY")
      get_target_property(options ${target} COMPILE_OPTIONS)
      if(options)
        list(FILTER options EXCLUDE REGEX "^-ffile-prefix-map=")
        set_property(TARGET ${target} PROPERTY COMPILE_OPTIONS "${options}")
      endif()
    endif()
  endforeach()
  get_property(subdirectories DIRECTORY "${dir}" PROPERTY SUBDIRECTORIES)
  foreach(subdirectory IN LISTS subdirectories)
    vornquist_drop_prefix_maps("${subdirectory}")
  endforeach()
endfunction()
if("prefix-map" IN_LIST VORNQUIST_REPRODUCIBLE_SKIP)
  vornquist_drop_prefix_maps("${PROJECT_SOURCE_DIR}")
endif()

set(VORNQUIST_GZIP_FLAGS -9 -n)
if("gzip-n" IN_LIST VORNQUIST_REPRODUCIBLE_SKIP)
  set(VORNQUIST_GZIP_FLAGS -9)
endif()

set(VORNQUIST_DATE_FROM_CHANGELOG ON)
if("date" IN_LIST VORNQUIST_REPRODUCIBLE_SKIP)
  set(VORNQUIST_DATE_FROM_CHANGELOG OFF)
endif()

if(NOT "modes" IN_LIST VORNQUIST_REPRODUCIBLE_SKIP)
  set(CPACK_PRE_BUILD_SCRIPTS ${CMAKE_CURRENT_LIST_DIR}/cpack_staging_modes.cmake)
  set(CPACK_POST_BUILD_SCRIPTS ${CMAKE_CURRENT_LIST_DIR}/cpack_archive_modes.cmake)
endif()
