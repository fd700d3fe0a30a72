# A content directory whose preset list holds two presets with one label must stop the app
# at start, naming the list's file, the entry and the label, with a non-zero exit.
#   -DLOOPGRID=... -DWORK=<dir>
include(${CMAKE_CURRENT_LIST_DIR}/TimeScale.cmake)
scaled_seconds(script_timeout 60)
file(REMOVE_RECURSE ${WORK})
set(content ${WORK}/content)
set(assets "")
function(add_settings key location text)
  file(WRITE ${content}/${location} "${text}")
  file(SHA256 ${content}/${location} sha)
  string(LENGTH "${text}" size)
  set(entry "{\"key\": \"${key}\", \"kind\": \"settings\", \"labels\": [], \"location\": \"${location}\", \"size\": ${size}, \"sha256\": \"${sha}\"}")
  if(assets)
    set(assets "${assets}, ${entry}" PARENT_SCOPE)
  else()
    set(assets "${entry}" PARENT_SCOPE)
  endif()
endfunction()
foreach(preset house trap)
  # Both carry the label "house".
  add_settings(${preset}/meta presets/${preset}/meta.json
    "{\"Label\": \"house\", \"PresetName\": \"${preset}\", \"Cover\": \"${preset}/cover\", \"PadGrid\": \"${preset}/grid\", \"Bpm\": 120}")
endforeach()
add_settings(PresetMetaList PresetMetaList.json "{\"presets\": [\"house/meta\", \"trap/meta\"]}")
file(WRITE ${content}/catalog.json "{\"version\": 1, \"assets\": [${assets}]}")
execute_process(
  COMMAND ${LOOPGRID} --headless --virtual-time --quit-after 5 --data-dir ${WORK}/data
          --content ${content}
  RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err TIMEOUT ${script_timeout})
message("${out}${err}")
if(rc EQUAL 0)
  message(FATAL_ERROR "the app started with two presets of one label")
endif()
string(FIND "${err}"
  "loopgrid: ${content}/PresetMetaList.json: field \"presets[1]\": preset \"trap/meta\" has the label \"house\""
  at)
if(at LESS 0)
  message(FATAL_ERROR "the error does not name the file, the entry and the label")
endif()
