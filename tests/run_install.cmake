# Installs the build into a fresh prefix, moves the prefix elsewhere, and runs
# the installed game from a third folder: it must find its own pictures and
# sounds (not the source tree's) and start headless, and the backend must run.
# -DBUILD=<build folder> -DWORK=<scratch folder>
file(REMOVE_RECURSE "${WORK}")
file(MAKE_DIRECTORY "${WORK}/elsewhere")

function(run)
  cmake_parse_arguments(R "" "RC;OUT" "COMMAND" ${ARGN})
  execute_process(COMMAND ${CMAKE_COMMAND} -E env --unset=ORBSHRINE_ASSET_DIR SDL_AUDIODRIVER=dummy ${R_COMMAND}
    WORKING_DIRECTORY "${WORK}/elsewhere" OUTPUT_VARIABLE out ERROR_VARIABLE err RESULT_VARIABLE rc TIMEOUT 300)
  set(${R_RC} "${rc}" PARENT_SCOPE)
  set(${R_OUT} "${out}${err}" PARENT_SCOPE)
endfunction()

run(COMMAND ${CMAKE_COMMAND} --install "${BUILD}" --prefix "${WORK}/prefix" RC rc OUT out)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "cmake --install failed (${rc}):\n${out}")
endif()
# Nothing may depend on where the prefix was when it was installed.
file(RENAME "${WORK}/prefix" "${WORK}/moved")
set(game "${WORK}/moved/bin/orbshrine")
set(assets "${WORK}/moved/share/orbshrine/assets")

# The privacy policy the settings screen opens comes along.
if(NOT EXISTS "${assets}/privacy.html")
  message(FATAL_ERROR "the installed game has no privacy policy at ${assets}/privacy.html")
endif()

run(COMMAND "${game}" --check-data RC rc OUT out)
if(NOT rc EQUAL 0 OR NOT out MATCHES "all content is valid")
  message(FATAL_ERROR "the installed game rejects its own content (${rc}):\n${out}")
endif()

file(WRITE "${WORK}/script.txt" "time 1704034800\npref-set FIRST_PLAY int 1\nframes 2\ntext CanvasGame/TextScore\nscreenshot shot.png\n")
run(COMMAND "${game}" --headless --data-dir "${WORK}/data" --script "${WORK}/script.txt" --log "${WORK}/log.txt"
    RC rc OUT out)
if(NOT rc EQUAL 0 OR NOT out MATCHES "P：0" OR NOT EXISTS "${WORK}/elsewhere/shot.png")
  message(FATAL_ERROR "the installed game did not play (${rc}):\n${out}")
endif()
file(STRINGS "${WORK}/log.txt" missing REGEX "not found")
if(missing)
  message(FATAL_ERROR "the installed game drew without its pictures:\n${missing}")
endif()

run(COMMAND "${WORK}/moved/bin/orbshrine-cloud" --help RC rc OUT out)
if(NOT rc EQUAL 0 OR NOT out MATCHES "usage: orbshrine-cloud")
  message(FATAL_ERROR "the installed backend does not run (${rc}):\n${out}")
endif()

# The pictures come from the installed copy: take one away and the game says so.
file(REMOVE "${assets}/Images/orb_blue.svg")
run(COMMAND "${game}" --check-data RC rc OUT out)
if(rc EQUAL 0 OR NOT out MATCHES "Images/orb_blue not found.*${WORK}/moved/share/orbshrine/assets")
  message(FATAL_ERROR "the installed game did not read its installed pictures (${rc}):\n${out}")
endif()
file(REMOVE_RECURSE "${WORK}")
