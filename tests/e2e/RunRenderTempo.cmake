# Renders tests/e2e/render/tempo.json on the default preset with `--tempo 140` and measures
# the tempo in the WAV (tempo_check): a two-bar and a four-bar loop repeat every four bars,
# 4 x 60480 frames at 44.1 kHz (263314.3 at 48 kHz) at 140 % of house's 125 BPM, and after
# the file's change to 80 % (heard from the bar line at 9.6 s) 4 x 105840 (460800). The
# recording must also sound throughout, with no gap at the switch (render_audio_check).
#   -DLOOPGRID=... -DPERFORMANCE=... -DOUT=dir -DTEMPO_CHECK=... -DAUDIO_CHECK=...
file(REMOVE_RECURSE ${OUT})
file(MAKE_DIRECTORY ${OUT}/data)
execute_process(
  COMMAND ${LOOPGRID} render --preset house --performance ${PERFORMANCE} --tempo 140
          --out ${OUT}/tempo.mp3 --wav ${OUT}/tempo.wav --data-dir ${OUT}/data
  RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
message("${out}${err}")
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "render failed with ${rc}")
endif()
execute_process(COMMAND ${AUDIO_CHECK} --mp3 ${OUT}/tempo.mp3 --performance ${PERFORMANCE}
  RESULT_VARIABLE arc OUTPUT_VARIABLE aout ERROR_VARIABLE aerr)
message("${aout}${aerr}")
if(NOT arc EQUAL 0)
  message(FATAL_ERROR "the recording does not sound where the performance plays")
endif()
execute_process(COMMAND ${TEMPO_CHECK} --wav ${OUT}/tempo.wav
    --period 1.0 2.0 263314.3 --period 10.0 2.0 460800
  RESULT_VARIABLE trc OUTPUT_VARIABLE tout ERROR_VARIABLE terr)
message("${tout}${terr}")
if(NOT trc EQUAL 0)
  message(FATAL_ERROR "the render does not play at the tempo asked for")
endif()
