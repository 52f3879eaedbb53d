# Runs a generator into a scratch directory and compares each named file
# with the committed copy, byte for byte.
#   -DGENERATOR=path -DREFERENCE=dir -DSCRATCH=dir -DNAMES="a;b;c" [-DOTHERS="d;e"]
# With OTHERS given (empty or not), every file the generator writes must be
# one of NAMES or OTHERS (the ones compared elsewhere): a new file that the
# generator makes but nothing names would otherwise be left out unnoticed.
file(REMOVE_RECURSE ${SCRATCH})
file(MAKE_DIRECTORY ${SCRATCH})
execute_process(COMMAND ${GENERATOR} ${SCRATCH} RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "${GENERATOR} failed: ${status}")
endif()
set(differ "")
foreach(name IN LISTS NAMES)
  execute_process(COMMAND ${CMAKE_COMMAND} -E compare_files ${SCRATCH}/${name} ${REFERENCE}/${name}
                  RESULT_VARIABLE same)
  if(NOT same EQUAL 0)
    list(APPEND differ ${name})
  endif()
endforeach()
if(differ)
  message(FATAL_ERROR "regenerated files differ from the committed ones: ${differ}")
endif()
if(DEFINED OTHERS)
  file(GLOB written RELATIVE ${SCRATCH} ${SCRATCH}/*)
  list(REMOVE_ITEM written ${NAMES} ${OTHERS})
  if(written)
    message(FATAL_ERROR "the generator writes files that nothing compares (missing from assets/LIST?): ${written}")
  endif()
endif()
file(REMOVE_RECURSE ${SCRATCH})
