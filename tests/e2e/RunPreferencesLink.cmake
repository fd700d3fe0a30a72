# The Preferences screen's Link and MIDI sections and the launchpad's Link indicator in the
# real app, headless in virtual time: preferences-link.json scrolls the page to its end,
# switches Link and its start/stop on and goes back to the launchpad. The app runs in a
# network namespace of its own (`unshare -rn`: no interface but a loopback that is down), so
# what Link says does not depend on the machine's network or on other Link apps on it: no
# peers, and why. Where no namespace can be made the run says SKIPPED. The snapshots must
# match tests/e2e/reference/preferences-link/; -DUPDATE=ON replaces them instead.
include(${CMAKE_CURRENT_LIST_DIR}/TimeScale.cmake)
scaled_seconds(script_timeout 240)
include(${CMAKE_CURRENT_LIST_DIR}/SnapshotCheck.cmake)
find_program(UNSHARE unshare)
if(UNSHARE)
  execute_process(COMMAND ${UNSHARE} -rn true RESULT_VARIABLE urc OUTPUT_QUIET ERROR_QUIET)
endif()
if(NOT UNSHARE OR NOT urc EQUAL 0)
  message(STATUS "SKIPPED: no network namespace can be made here (unshare -rn)")
  return()
endif()
file(REMOVE_RECURSE ${OUT})
file(MAKE_DIRECTORY ${OUT})
e2e_launch(launch)
execute_process(
  COMMAND ${UNSHARE} -rn ${launch} --virtual-time --scene PresetLoadingScene --content ${CONTENT}
    --script ${SCRIPT} --snapshots ${OUT} --data-dir ${OUT}/data
  RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err TIMEOUT ${script_timeout})
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "loopgrid ${SCRIPT} failed (${rc}):\n${out}${err}")
endif()
e2e_check_snapshots()
