# The Preferences screen in the real app, headless in virtual time on the given content
# directory, three runs on one data directory: preferences.json opens the screen from the
# settings panel, picks 256 frames and closes it by the back key and by X; the next start
# (preferences-stored.json) must show the stored 256; a start with --buffer 512
# (preferences-fixed.json) shows the choice fixed and refuses a tap. Every snapshot is
# compared with the references; -DUPDATE=ON replaces them instead. -DXVFB_RUN=<xvfb-run>
# runs it in a real window on a virtual X display.
include(${CMAKE_CURRENT_LIST_DIR}/TimeScale.cmake)
scaled_seconds(script_timeout 240)
include(${CMAKE_CURRENT_LIST_DIR}/SnapshotCheck.cmake)
file(REMOVE_RECURSE ${OUT})
file(MAKE_DIRECTORY ${OUT})
e2e_launch(launch)
get_filename_component(scripts ${SCRIPT} DIRECTORY)
foreach(run "preferences.json;" "preferences-stored.json;" "preferences-fixed.json;--buffer;512")
  list(POP_FRONT run script)
  execute_process(
    COMMAND ${launch} --virtual-time --scene PresetLoadingScene --content ${CONTENT}
      --script ${scripts}/${script} --snapshots ${OUT} --data-dir ${OUT}/data ${run}
    RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err TIMEOUT ${script_timeout})
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "loopgrid ${script} failed (${rc}):\n${out}${err}")
  endif()
endforeach()
e2e_check_snapshots()
