# A bar-locked render with FLAGS ("|"-separated): loopgrid render must succeed and its
# recording must be whole bars (take_bars_check).
string(REPLACE "|" ";" flags "${FLAGS}")
file(REMOVE_RECURSE ${DATA})
file(MAKE_DIRECTORY ${DATA})
execute_process(COMMAND ${LOOPGRID} render --preset house --performance ${PERFORMANCE}
    --out ${OUT} --data-dir ${DATA} --bar-locked ${flags}
  RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err TIMEOUT 250)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "loopgrid render failed (${rc}):\n${out}${err}")
endif()
execute_process(COMMAND ${CHECK} --mp3 ${OUT} --bpm ${BPM} --bars ${MIN_BARS} ${MAX_BARS}
  RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
message(STATUS "${out}${err}")
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "the take is not whole bars")
endif()
