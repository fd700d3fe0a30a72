# Runs a recording script headless in virtual time with audio capture on a fresh data
# directory; compares its snapshots with the references when -DREFERENCE is given
# (-DUPDATE=ON replaces them instead) and checks the run with -DAUDIO_CHECK (the captured
# audio, the log, the records directory). -DXVFB_RUN=<xvfb-run> runs it in a real window on
# a virtual X display instead; there a share reaches the desktop's mail tool, which is
# replaced by one that only writes down its arguments.
include(${CMAKE_CURRENT_LIST_DIR}/TimeScale.cmake)
scaled_seconds(script_timeout 240)
include(${CMAKE_CURRENT_LIST_DIR}/SnapshotCheck.cmake)
file(REMOVE_RECURSE ${OUT})
file(MAKE_DIRECTORY ${OUT})
set(share_args "")
if(XVFB_RUN)
  file(WRITE ${OUT}/bin/xdg-email "#!/bin/sh\nprintf '%s\\n' \"$@\" > \"${OUT}/share-args.txt\"\n")
  file(CHMOD ${OUT}/bin/xdg-email PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE)
  set(launch ${CMAKE_COMMAND} -E env "PATH=${OUT}/bin:$ENV{PATH}"
    ${XVFB_RUN} -a -s "-screen 0 1280x1024x24" ${LOOPGRID})
  set(share_args --share-args ${OUT}/share-args.txt)
else()
  set(launch ${LOOPGRID} --headless)
endif()
set(snapshots_option "")
if(REFERENCE)
  set(snapshots_option --snapshots ${OUT})
endif()
execute_process(
  COMMAND ${launch} --virtual-time --scene PresetLoadingScene --script ${SCRIPT} ${snapshots_option}
    --capture-audio ${OUT}/record.wav --data-dir ${OUT}/data
  RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err TIMEOUT ${script_timeout})
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "loopgrid failed (${rc}):\n${out}${err}")
endif()
if(REFERENCE)
  e2e_check_snapshots()
endif()
if(AUDIO_CHECK)
  execute_process(
    COMMAND ${AUDIO_CHECK} --wav ${OUT}/record.wav --log ${OUT}/data/logs/loopgrid.log
      --script ${SCRIPT} --scene ${SCENE} --records ${OUT}/data/records --name ${RECORD}
      ${share_args}
    RESULT_VARIABLE arc OUTPUT_VARIABLE aout ERROR_VARIABLE aerr)
  message(STATUS "record check:\n${aout}${aerr}")
  if(NOT arc EQUAL 0)
    message(FATAL_ERROR "the run does not show the recording flow")
  endif()
endif()
