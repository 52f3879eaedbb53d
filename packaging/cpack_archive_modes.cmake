# Run by cpack once the .deb is made (CPACK_POST_BUILD_SCRIPTS). The outer ar
# archive of a .deb records the mode of each of its three members, and cpack
# takes them from files it has just written under the builder's umask (0600
# under umask 077, 0644 under 022). This writes 100644 into each member's
# header, in place, as dpkg-deb has it; the members themselves are untouched.
#
# An ar header is 60 bytes of text: name (16), date (12), owner (6),
# group (6), mode (8, octal), size (10, decimal), then "`\n"; the member's
# data follows, padded to an even length.
foreach(package IN LISTS CPACK_PACKAGE_FILES)
  if(NOT package MATCHES "\\.deb$")
    continue()
  endif()
  file(SIZE "${package}" package_size)
  file(READ "${package}" magic LIMIT 8)
  if(NOT magic STREQUAL "!<arch>\n")
    message(FATAL_ERROR "${package} is not an ar archive")
  endif()
  set(offset 8)
  while(offset LESS package_size)
    file(READ "${package}" header OFFSET ${offset} LIMIT 60)
    string(SUBSTRING "${header}" 48 10 member_size)
    string(SUBSTRING "${header}" 58 2 header_end)
    string(STRIP "${member_size}" member_size)
    if(NOT header_end STREQUAL "`\n" OR NOT member_size MATCHES "^[0-9]+$")
      message(FATAL_ERROR "${package}: no ar member header at byte ${offset}")
    endif()
    math(EXPR mode_offset "${offset} + 40")
    execute_process(COMMAND sh -c "printf '100644  ' | dd of=\"$1\" bs=1 seek=\"$2\" conv=notrunc status=none"
      sh "${package}" ${mode_offset} RESULT_VARIABLE status)
    if(NOT status EQUAL 0)
      message(FATAL_ERROR "${package}: cannot write the mode of the ar member at byte ${offset}")
    endif()
    math(EXPR offset "${offset} + 60 + ${member_size} + ${member_size} % 2")
  endwhile()
endforeach()
