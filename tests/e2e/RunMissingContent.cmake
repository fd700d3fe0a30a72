# The app installed without its content (nothing next to the binary, no --content) must
# stop at start with a message naming the directory it looked in, and a non-zero exit.
#   -DLOOPGRID=... -DDATA=<source data dir> -DWORK=<dir>
include(${CMAKE_CURRENT_LIST_DIR}/TimeScale.cmake)
scaled_seconds(script_timeout 60)
file(REMOVE_RECURSE ${WORK})
file(MAKE_DIRECTORY ${WORK}/bin/data)
file(COPY ${LOOPGRID} DESTINATION ${WORK}/bin)
file(COPY ${DATA}/settings ${DATA}/scenes DESTINATION ${WORK}/bin/data)
get_filename_component(exe ${LOOPGRID} NAME)
execute_process(
  COMMAND ${WORK}/bin/${exe} --headless --virtual-time --quit-after 5 --data-dir ${WORK}/data
  RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err TIMEOUT ${script_timeout})
message("${out}${err}")
if(rc EQUAL 0)
  message(FATAL_ERROR "the app ran without its content and exited 0")
endif()
if(NOT err MATCHES "loopgrid: no preset content in [^\n]*content")
  message(FATAL_ERROR "the error does not say that the content is missing, nor where")
endif()
