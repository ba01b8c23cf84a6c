# Runs one scenario script on a fresh data folder and compares its output with
# the expected file (same name, .expected); a script without one must check
# its output with expect lines. Options for the run may be given
# on the script's first line as "#! --locale en_US --tz-offset +09:00".
file(REMOVE_RECURSE "${WORK}")
file(MAKE_DIRECTORY "${WORK}")
file(STRINGS "${SCRIPT}" first LIMIT_COUNT 1)
set(opts)
if(first MATCHES "^#!(.*)$")
  separate_arguments(opts UNIX_COMMAND "${CMAKE_MATCH_1}")
endif()
execute_process(
  COMMAND "${BIN}" --headless --data-dir "${WORK}/data" --script "${SCRIPT}" --log "${WORK}/log.txt" ${opts}
  WORKING_DIRECTORY "${WORK}"
  OUTPUT_VARIABLE out ERROR_VARIABLE err RESULT_VARIABLE rc TIMEOUT 600)
string(REGEX REPLACE "\\.txt$" ".expected" expected_file "${SCRIPT}")
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "exit code ${rc}\nstdout:\n${out}\nstderr:\n${err}")
endif()
# A script may carry its expected output itself, as expect lines.
if(NOT EXISTS "${expected_file}")
  file(STRINGS "${SCRIPT}" expects REGEX "^[ \t]*expect([ \t]|$)")
  if(NOT expects)
    message(FATAL_ERROR "${SCRIPT} checks nothing: it has no expect lines and there is no ${expected_file}")
  endif()
  return()
endif()
file(READ "${expected_file}" expected)
if(NOT out STREQUAL expected)
  file(WRITE "${WORK}/actual.txt" "${out}")
  message(FATAL_ERROR "output differs from ${expected_file}\n--- expected\n${expected}\n--- actual\n${out}\nstderr:\n${err}")
endif()
