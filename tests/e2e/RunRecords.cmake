# Seeds a fresh data directory with records_seed, runs the script headless in virtual time
# and compares its snapshots with the references (-DUPDATE=ON replaces the references).
include(${CMAKE_CURRENT_LIST_DIR}/TimeScale.cmake)
scaled_seconds(script_timeout 240)
include(${CMAKE_CURRENT_LIST_DIR}/SnapshotCheck.cmake)
file(REMOVE_RECURSE ${OUT})
file(MAKE_DIRECTORY ${OUT})
execute_process(COMMAND ${SEED} --data-dir ${OUT}/data
  RESULT_VARIABLE src OUTPUT_VARIABLE sout ERROR_VARIABLE serr)
if(NOT src EQUAL 0)
  message(FATAL_ERROR "records_seed failed (${src}):\n${sout}${serr}")
endif()
execute_process(
  COMMAND ${LOOPGRID} --headless --virtual-time --scene PresetLoadingScene --script ${SCRIPT} --snapshots ${OUT}
    --data-dir ${OUT}/data
  RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err TIMEOUT ${script_timeout})
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "loopgrid failed (${rc}):\n${out}${err}")
endif()
e2e_check_snapshots()
