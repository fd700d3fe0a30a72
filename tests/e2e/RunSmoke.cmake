# Runs the smoke script headless in virtual time with audio capture, compares the
# snapshots with the references (-DUPDATE=ON replaces the references instead) and checks
# the captured audio against the script's timeline from the app's log.
file(REMOVE_RECURSE ${OUT})
file(MAKE_DIRECTORY ${OUT})
execute_process(
  COMMAND ${LOOPGRID} --headless --virtual-time --script ${SCRIPT} --snapshots ${OUT}
    --capture-audio ${OUT}/smoke.wav --data-dir ${OUT}/data
  RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err TIMEOUT 240)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "loopgrid failed (${rc}):\n${out}${err}")
endif()
file(GLOB snapshots RELATIVE ${OUT} ${OUT}/*.png)
if(NOT snapshots)
  message(FATAL_ERROR "the script wrote no snapshots")
endif()
if(UPDATE)
  file(MAKE_DIRECTORY ${REFERENCE})
  file(GLOB old ${REFERENCE}/*.png)
  if(old)
    file(REMOVE ${old})
  endif()
  foreach(name IN LISTS snapshots)
    file(COPY ${OUT}/${name} DESTINATION ${REFERENCE})
  endforeach()
  message(STATUS "updated ${REFERENCE}: ${snapshots}")
else()
  file(GLOB references RELATIVE ${REFERENCE} ${REFERENCE}/*.png)
  set(failed "")
  foreach(name IN LISTS references)
    if(NOT EXISTS ${OUT}/${name})
      list(APPEND failed "${name} (not written)")
      continue()
    endif()
    execute_process(COMMAND ${COMPARE} ${REFERENCE}/${name} ${OUT}/${name} ${OUT}/diff-${name}
      RESULT_VARIABLE crc OUTPUT_VARIABLE cout ERROR_VARIABLE cerr)
    message(STATUS "${name}: ${cout}${cerr}")
    if(NOT crc EQUAL 0)
      list(APPEND failed ${name})
    endif()
  endforeach()
  foreach(name IN LISTS snapshots)
    if(NOT EXISTS ${REFERENCE}/${name})
      list(APPEND failed "${name} (no reference)")
    endif()
  endforeach()
  if(failed)
    message(FATAL_ERROR "snapshots differ from the references: ${failed}\n"
      "(new snapshots and diff images in ${OUT})")
  endif()
endif()
execute_process(
  COMMAND ${AUDIO_CHECK} --wav ${OUT}/smoke.wav --log ${OUT}/data/logs/loopgrid.log
    --script ${SCRIPT} --bpm 125
  RESULT_VARIABLE arc OUTPUT_VARIABLE aout ERROR_VARIABLE aerr)
message(STATUS "audio:\n${aout}${aerr}")
if(NOT arc EQUAL 0)
  message(FATAL_ERROR "the captured audio does not show what the script played")
endif()
