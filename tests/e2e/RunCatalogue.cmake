# Runs the catalogue script headless in virtual time on the given content directory (the
# app's first scene, so the real preset flow) and compares every snapshot with the
# references; -DUPDATE=ON replaces the references instead. -DXVFB_RUN=<xvfb-run> runs it in
# a real window on a virtual X display.
include(${CMAKE_CURRENT_LIST_DIR}/TimeScale.cmake)
scaled_seconds(script_timeout 240)
include(${CMAKE_CURRENT_LIST_DIR}/SnapshotCheck.cmake)
file(REMOVE_RECURSE ${OUT})
file(MAKE_DIRECTORY ${OUT})
e2e_launch(launch)
execute_process(
  COMMAND ${launch} --virtual-time --scene PresetLoadingScene --content ${CONTENT} --script ${SCRIPT} --snapshots ${OUT}
    --data-dir ${OUT}/data
  RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err TIMEOUT ${script_timeout})
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "loopgrid failed (${rc}):\n${out}${err}")
endif()
e2e_check_snapshots()
