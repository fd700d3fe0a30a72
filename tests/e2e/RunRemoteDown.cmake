# The default preset's samples served by a remote server that is down: the loading scene
# takes its fallback chain (last loaded, then default, again and again), the app keeps
# running, and the log shows each failure. The binary runs from a copy whose
# data/settings (found first, next to the executable) point the remote base at a closed
# port; the content is a copy of the built content whose house samples are remote.
include(${CMAKE_CURRENT_LIST_DIR}/TimeScale.cmake)
scaled_seconds(script_timeout 120)
file(REMOVE_RECURSE ${OUT})
file(MAKE_DIRECTORY ${OUT}/data/settings)
file(COPY ${LOOPGRID} DESTINATION ${OUT})
get_filename_component(exe ${LOOPGRID} NAME)
file(READ ${SETTINGS}/GlobalSettings.json settings)
string(REGEX REPLACE "\"RemoteContentUrl\": *\"[^\"]*\"" "\"RemoteContentUrl\": \"http://127.0.0.1:1\""
  settings "${settings}")
file(WRITE ${OUT}/data/settings/GlobalSettings.json "${settings}")
file(COPY ${CONTENT}/ DESTINATION ${OUT}/content)
file(READ ${OUT}/content/catalog.json catalog)
string(REPLACE "\"location\": \"presets/house/samples/" "\"location\": \"remote://presets/house/samples/"
  catalog "${catalog}")
file(WRITE ${OUT}/content/catalog.json "${catalog}")
execute_process(
  COMMAND ${OUT}/${exe} --headless --virtual-time --scene PresetLoadingScene --script ${SCRIPT} --data-dir ${OUT}/userdata
    --content ${OUT}/content
  RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err TIMEOUT ${script_timeout})
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "loopgrid failed (${rc}):\n${out}${err}")
endif()
file(READ ${OUT}/userdata/logs/loopgrid.log log)
foreach(line "asset not loaded: Failed" "loading last loaded" "cannot connect to http://127.0.0.1:1/")
  string(FIND "${log}" "${line}" at)
  if(at EQUAL -1)
    message(FATAL_ERROR "the log lacks \"${line}\":\n${log}")
  endif()
endforeach()
string(REGEX MATCHALL "asset not loaded: Failed" failures "${log}")
list(LENGTH failures n)
if(n LESS 2)
  message(FATAL_ERROR "expected the load to be retried, saw ${n} failure(s):\n${log}")
endif()
string(FIND "${log}" "LaunchpadController start" main)
if(NOT main EQUAL -1)
  message(FATAL_ERROR "the main scene opened although nothing loaded")
endif()
message(STATUS "${n} failed loads, app still running")
