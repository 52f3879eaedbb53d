# Runs a generator into a scratch directory and compares each named file
# with the committed copy, byte for byte.
#   -DGENERATOR=path -DREFERENCE=dir -DSCRATCH=dir -DNAMES="a;b;c"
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
file(REMOVE_RECURSE ${SCRATCH})
