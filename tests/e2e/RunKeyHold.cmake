# A script that holds a key ({"key": "1", "down": true}, later {"key": "1", "up": true})
# runs to its end and the key reaches its pad (sound id 0) once, while the key is down.
#   -DLOOPGRID=... -DCONTENT=<built content> -DSCRIPT=... -DOUT=<dir>
include(${CMAKE_CURRENT_LIST_DIR}/TimeScale.cmake)
scaled_seconds(script_timeout 120)
file(REMOVE_RECURSE ${OUT})
execute_process(
  COMMAND ${LOOPGRID} --headless --virtual-time --scene PresetLoadingScene --script ${SCRIPT} --data-dir ${OUT}/userdata
    --content ${CONTENT}
  RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err TIMEOUT ${script_timeout})
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "loopgrid failed (${rc}):\n${out}${err}")
endif()
file(READ ${OUT}/userdata/logs/loopgrid.log log)
string(FIND "${log}" "script step 2 at" down)
string(FIND "${log}" "sound pad asset click: 0" press)
string(FIND "${log}" "script step 4 at" up)
if(down EQUAL -1 OR up EQUAL -1)
  message(FATAL_ERROR "the script's key steps did not run:\n${log}")
endif()
if(press LESS down OR press GREATER up)
  message(FATAL_ERROR "the held key did not press sound pad 0 while it was down:\n${log}")
endif()
string(REGEX MATCHALL "sound pad asset click: 0" presses "${log}")
list(LENGTH presses n)
if(NOT n EQUAL 1)
  message(FATAL_ERROR "expected one press of sound pad 0, saw ${n}:\n${log}")
endif()
