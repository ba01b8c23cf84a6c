# Builds tests/link_probe in WORK with the game's module functions: a module
# that calls into one its row does not reach must fail to link, and the
# module allowed to make the same call must link.
file(REMOVE_RECURSE "${WORK}")
execute_process(
  COMMAND "${CMAKE_COMMAND}" -S "${PROBE}" -B "${WORK}" -G "${GENERATOR}"
          "-DCMAKE_CXX_COMPILER=${CXX}" "-DCMAKE_MAKE_PROGRAM=${MAKE_PROGRAM}" "-DORB_CMAKE_DIR=${CMAKE_DIR}"
  OUTPUT_VARIABLE out ERROR_VARIABLE out RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "the probe did not configure:\n${out}")
endif()
execute_process(COMMAND "${CMAKE_COMMAND}" --build "${WORK}" --target orb_links_high
                OUTPUT_VARIABLE out ERROR_VARIABLE out RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "high, whose row names low, did not link:\n${out}")
endif()
execute_process(COMMAND "${CMAKE_COMMAND}" --build "${WORK}" --target orb_links_low
                OUTPUT_VARIABLE out ERROR_VARIABLE out RESULT_VARIABLE rc)
if(rc EQUAL 0)
  message(FATAL_ERROR "low called into high, which its row does not name, and still linked")
endif()
if(NOT out MATCHES "undefined reference to [`']ProbeHighValue")
  message(FATAL_ERROR "low failed for another reason than its call into high:\n${out}")
endif()
