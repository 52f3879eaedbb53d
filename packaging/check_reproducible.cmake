# One case of the reproducibility test: a scratch build of the project with
# the means SKIP left out ("" for none), then check-package's comparison of
# it with a second build. With no means left out the comparison must pass;
# with one left out it must fail and name a member matching EXPECT.
#   cmake -DSOURCE=... -DSCRATCH=... -DCHECK_PACKAGE=... -DPYTHON=...
#         -DSKIP=... -DEXPECT=... -P check_reproducible.cmake
file(REMOVE_RECURSE "${SCRATCH}")
execute_process(COMMAND "${CMAKE_COMMAND}" -S "${SOURCE}" -B "${SCRATCH}"
    -DCMAKE_BUILD_TYPE=RelWithDebInfo -DBUILD_TESTING=OFF "-DVORNQUIST_REPRODUCIBLE_SKIP=${SKIP}"
  OUTPUT_VARIABLE out ERROR_VARIABLE out RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "configuring the scratch build failed:\n${out}")
endif()
execute_process(COMMAND "${CMAKE_COMMAND}" --build "${SCRATCH}" -j 8
  OUTPUT_VARIABLE out ERROR_VARIABLE out RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "the scratch build failed:\n${out}")
endif()
# A date from the environment would stand in for the changelog's.
execute_process(COMMAND "${CMAKE_COMMAND}" -E env --unset=SOURCE_DATE_EPOCH
    "${PYTHON}" "${CHECK_PACKAGE}" --reproducible-only "${SCRATCH}"
  OUTPUT_VARIABLE out ERROR_VARIABLE out RESULT_VARIABLE status)
message("${out}")
if(SKIP STREQUAL "")
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "check-package finds the package not reproducible")
  endif()
elseif(status EQUAL 0)
  message(FATAL_ERROR "check-package passes a package built without ${SKIP}")
elseif(NOT out MATCHES "differs: [^\n]*${EXPECT}")
  message(FATAL_ERROR "check-package failed without naming a member that matches \"${EXPECT}\"")
endif()
file(REMOVE_RECURSE "${SCRATCH}")
