# Runs a scripted virtual-time scenario and compares every snapshot with the reference
# PNGs. Headless by default; -DXVFB_RUN=<xvfb-run> draws in a real window on a virtual X
# display instead (the window's renderer must show the same pixels). -DUPDATE=ON copies
# the new snapshots over the references instead of comparing.
include(${CMAKE_CURRENT_LIST_DIR}/TimeScale.cmake)
scaled_seconds(script_timeout 240)
include(${CMAKE_CURRENT_LIST_DIR}/SnapshotCheck.cmake)
file(REMOVE_RECURSE ${OUT})
file(MAKE_DIRECTORY ${OUT})
e2e_launch(launch)
execute_process(
  COMMAND ${launch} --virtual-time --scene Gallery --script ${SCRIPT}
    --snapshots ${OUT} --data-dir ${OUT}/data
  RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err TIMEOUT ${script_timeout})
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "loopgrid failed (${rc}):\n${out}${err}")
endif()
e2e_check_snapshots()
