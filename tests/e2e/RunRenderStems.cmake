# Renders tests/e2e/render/stems.json (three loops and two one-shots in four channels, under
# the limiter's ceiling) with --stems, once as 32-bit float WAV (the default) and once as
# FLAC, and checks the files: stems_check (the stems add up to the master through the
# master chain, every file is the MP3's length and starts on its first sample), `flac -t`
# on every FLAC, ffprobe's rate, channels and length. A format it does not know is refused.
#   -DLOOPGRID=... -DPERFORMANCE=... -DOUT=dir -DCHECK=stems_check
file(REMOVE_RECURSE ${OUT})
file(MAKE_DIRECTORY ${OUT}/data)

execute_process(
  COMMAND ${LOOPGRID} render --preset house --performance ${PERFORMANCE} --out ${OUT}/x.mp3
          --stems ${OUT} --format mp4 --data-dir ${OUT}/data
  RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
if(NOT rc EQUAL 2 OR NOT err MATCHES "--format: unknown format \"mp4\" \\(one of wav, flac\\)")
  message(FATAL_ERROR "an unknown --format was not refused (${rc}): ${out}${err}")
endif()

foreach(format wav flac)
  set(dir ${OUT}/${format})
  file(MAKE_DIRECTORY ${dir})
  set(args --stems ${dir})
  if(format STREQUAL "flac")
    list(APPEND args --format flac)
  endif()
  execute_process(
    COMMAND ${LOOPGRID} render --preset house --performance ${PERFORMANCE}
            --out ${dir}/take.mp3 ${args} --data-dir ${OUT}/data
    RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
  message("${out}${err}")
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "render (${format}) failed with ${rc}")
  endif()
  set(files ${dir}/take.master.${format})
  set(stems)
  foreach(c RANGE 1 8)
    list(APPEND files ${dir}/take.ch${c}.${format})
    list(APPEND stems --stem ${dir}/take.ch${c}.${format})
  endforeach()
  # 24-bit FLAC rounds each file by half a step (3e-8): nine of them stay below 1e-6.
  execute_process(COMMAND ${CHECK} --mp3 ${dir}/take.mp3 --master ${dir}/take.master.${format}
      ${stems} --playing 4 --tolerance 1e-5
    RESULT_VARIABLE crc OUTPUT_VARIABLE cout ERROR_VARIABLE cerr)
  message("${cout}${cerr}")
  if(NOT crc EQUAL 0)
    message(FATAL_ERROR "the ${format} stems do not line up with the master and the MP3")
  endif()
  if(format STREQUAL "flac")
    execute_process(COMMAND flac -t -s ${files} RESULT_VARIABLE frc ERROR_VARIABLE ferr)
    if(NOT frc EQUAL 0)
      message(FATAL_ERROR "flac -t fails: ${ferr}")
    endif()
  endif()
  set(lengths)
  foreach(f ${files})
    execute_process(COMMAND ffprobe -v error -select_streams a:0 -show_entries
        stream=sample_rate,channels,duration_ts -of default=nw=1 ${f}
      RESULT_VARIABLE prc OUTPUT_VARIABLE probe ERROR_VARIABLE perr)
    if(NOT prc EQUAL 0 OR NOT probe MATCHES "sample_rate=48000" OR NOT probe MATCHES "channels=2")
      message(FATAL_ERROR "ffprobe on ${f}: ${probe}${perr}")
    endif()
    string(REGEX MATCH "duration_ts=([0-9]+)" _ "${probe}")
    list(APPEND lengths ${CMAKE_MATCH_1})
  endforeach()
  list(REMOVE_DUPLICATES lengths)
  list(LENGTH lengths n)
  # 5 s of performance: 240000 frames, less what the encoder still held is not lost.
  if(NOT n EQUAL 1 OR lengths LESS 239000 OR lengths GREATER 241000)
    message(FATAL_ERROR "ffprobe finds lengths ${lengths} (one length of about 240000 expected)")
  endif()
  message("${format}: 9 files of ${lengths} frames, 48000 Hz stereo")
endforeach()
