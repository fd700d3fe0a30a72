# Renders one performance twice with `--quantize ${QUANTIZE} --wav`, with and without its
# launch press, and checks in the WAVs that the launch landed on its beat
# (render_launch_check).
#   -DLOOPGRID=... -DWITH=performance.json -DWITHOUT=performance.json -DOUT=dir
#   -DQUANTIZE=name -DBPM=preset tempo -DBEATS=beats from the clock's start -DCHECK=...
file(REMOVE_RECURSE ${OUT})
file(MAKE_DIRECTORY ${OUT})
foreach(run IN ITEMS with without)
  if(run STREQUAL "with")
    set(performance ${WITH})
  else()
    set(performance ${WITHOUT})
  endif()
  file(MAKE_DIRECTORY ${OUT}/${run}-data)
  execute_process(
    COMMAND ${LOOPGRID} render --preset house --performance ${performance}
            --out ${OUT}/${run}.mp3 --wav ${OUT}/${run}.wav --data-dir ${OUT}/${run}-data
            --quantize ${QUANTIZE}
    RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
  message("${out}${err}")
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "render (${run} the launch) failed with ${rc}")
  endif()
endforeach()
execute_process(
  COMMAND ${CHECK} --with ${OUT}/with.wav --without ${OUT}/without.wav --bpm ${BPM}
          --beats ${BEATS} --tolerance 0
  RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
message("${out}${err}")
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "the launch is off its beat")
endif()
