# Runs the smoke script headless in virtual time with audio capture, compares the
# snapshots with the references (-DUPDATE=ON replaces the references instead) and checks
# the captured audio against the script's timeline from the app's log. -DXVFB_RUN=<xvfb-run>
# runs it in a real window on a virtual X display instead. -DGEO_SERVER=<with_http_server>
# -DGEO_REPLY=<file> start it the way a user does, through the start-up scene, with a region
# lookup answered locally.
include(${CMAKE_CURRENT_LIST_DIR}/TimeScale.cmake)
scaled_seconds(script_timeout 240)
include(${CMAKE_CURRENT_LIST_DIR}/SnapshotCheck.cmake)
file(REMOVE_RECURSE ${OUT})
file(MAKE_DIRECTORY ${OUT})
e2e_launch(launch)
if(GEO_SERVER)
  set(launch ${GEO_SERVER} --serve /json=${GEO_REPLY} -- ${launch})
endif()
execute_process(
  COMMAND ${launch} --virtual-time --script ${SCRIPT} --snapshots ${OUT}
    --capture-audio ${OUT}/smoke.wav --data-dir ${OUT}/data
  RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err TIMEOUT ${script_timeout})
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "loopgrid failed (${rc}):\n${out}${err}")
endif()
e2e_check_snapshots()
execute_process(
  COMMAND ${AUDIO_CHECK} --wav ${OUT}/smoke.wav --log ${OUT}/data/logs/loopgrid.log
    --script ${SCRIPT} --bpm 125
  RESULT_VARIABLE arc OUTPUT_VARIABLE aout ERROR_VARIABLE aerr)
message(STATUS "audio:\n${aout}${aerr}")
if(NOT arc EQUAL 0)
  message(FATAL_ERROR "the captured audio does not show what the script played")
endif()
