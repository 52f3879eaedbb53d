# Runs the desktop entry through desktop-file-validate and the manual page
# through man --warnings; any message from either fails.
#   -DDESKTOP_FILE_VALIDATE=path -DMAN=path -DDESKTOP=file -DMANUAL=file
set(failed "")
foreach(tool DESKTOP_FILE_VALIDATE MAN)
  if(NOT ${tool} OR NOT EXISTS "${${tool}}")
    message(FATAL_ERROR "${tool} not found: install desktop-file-utils and man-db")
  endif()
endforeach()

execute_process(COMMAND ${DESKTOP_FILE_VALIDATE} ${DESKTOP}
  RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE out)
if(NOT status EQUAL 0 OR NOT out STREQUAL "")
  string(APPEND failed "desktop-file-validate ${DESKTOP}:\n${out}\n")
endif()

set(ENV{LC_ALL} C.UTF-8)
set(ENV{MANROFFSEQ} "")
set(ENV{MANWIDTH} 80)
execute_process(COMMAND ${MAN} --warnings -E UTF-8 -l -Tutf8 -Z ${MANUAL}
  RESULT_VARIABLE status OUTPUT_QUIET ERROR_VARIABLE err)
if(NOT status EQUAL 0 OR NOT err STREQUAL "")
  string(APPEND failed "man --warnings ${MANUAL}:\n${err}\n")
endif()

if(failed)
  message(FATAL_ERROR "${failed}")
endif()
