# A broken MainScene stops the app at start with one message naming the file and the bad
# item. The binary runs from a copy whose data/scenes (found first, next to the
# executable) holds a MainScene with a misspelt field.
include(${CMAKE_CURRENT_LIST_DIR}/TimeScale.cmake)
scaled_seconds(script_timeout 60)
file(REMOVE_RECURSE ${OUT})
file(MAKE_DIRECTORY ${OUT}/data/scenes)
file(COPY ${LOOPGRID} DESTINATION ${OUT})
get_filename_component(exe ${LOOPGRID} NAME)
file(READ ${SCENES}/MainScene.json text)
string(REPLACE "\"BpmIndicator\"" "\"BpmIndicatr\"" text "${text}")
file(WRITE ${OUT}/data/scenes/MainScene.json "${text}")
file(COPY ${SCENES}/PresetLoadingScene.json DESTINATION ${OUT}/data/scenes)
execute_process(
  COMMAND ${OUT}/${exe} --headless --virtual-time --quit-after 1 --data-dir ${OUT}/userdata
    --content ${CONTENT}
  RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err TIMEOUT ${script_timeout})
if(rc EQUAL 0)
  message(FATAL_ERROR "loopgrid started with a broken MainScene:\n${out}${err}")
endif()
set(expected "MainScene.json: Launchpad/components\\[0\\] \\(LaunchpadController\\)\\.BpmIndicatr: unknown field")
if(NOT "${err}" MATCHES "${expected}")
  message(FATAL_ERROR "unexpected message (wanted /${expected}/):\n${out}${err}")
endif()
