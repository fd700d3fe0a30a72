# Runs `loopgrid render` and checks its outcome.
#   -DLOOPGRID=... -DPERFORMANCE=... -DOUT=... -DDATA=... -DEXPECT=ok|bad-input|write-failure
#   [-DFULL_DISK=ON] (the temp record file leads to /dev/full) [-DMESSAGE=text the error names]
#   [-DSECONDS=length of the performance, checked with ffprobe]
file(REMOVE_RECURSE ${DATA})
file(MAKE_DIRECTORY ${DATA})
file(REMOVE ${OUT})
if(FULL_DISK)
  file(CREATE_LINK /dev/full ${DATA}/record_tmp.mp3 SYMBOLIC)
endif()
execute_process(
  COMMAND ${LOOPGRID} render --preset house --performance ${PERFORMANCE} --out ${OUT}
          --data-dir ${DATA}
  RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
message("${out}${err}")
if(EXPECT STREQUAL "ok")
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "render failed with ${rc}")
  endif()
  find_program(FFPROBE ffprobe REQUIRED)
  execute_process(
    COMMAND ${FFPROBE} -v error -select_streams a:0
            -show_entries stream=codec_name,sample_rate,channels:format=duration
            -of default=nw=1 ${OUT}
    OUTPUT_VARIABLE probe RESULT_VARIABLE prc)
  message("${probe}")
  foreach(want "codec_name=mp3" "sample_rate=48000" "channels=2")
    string(FIND "${probe}" "${want}" at)
    if(at LESS 0)
      message(FATAL_ERROR "the recording is not ${want}")
    endif()
  endforeach()
  string(REGEX MATCH "duration=([0-9.]+)" _ "${probe}")
  set(duration ${CMAKE_MATCH_1})
  math(EXPR low "${SECONDS} * 1000")
  math(EXPR high "${SECONDS} * 1000 + 150")
  string(REGEX REPLACE "\\." "" ms "${duration}")
  # duration has six decimals: compare in milliseconds
  math(EXPR ms "${ms} / 1000")
  if(ms LESS low OR ms GREATER high)
    message(FATAL_ERROR "the recording lasts ${duration} s, not ${SECONDS} s")
  endif()
else()
  if(EXPECT STREQUAL "bad-input")
    set(want_rc 2)
  else()
    set(want_rc 1)
  endif()
  if(NOT rc EQUAL want_rc)
    message(FATAL_ERROR "expected exit code ${want_rc}, got ${rc}")
  endif()
  if(EXISTS ${OUT})
    message(FATAL_ERROR "a failed render left ${OUT} behind")
  endif()
  if(MESSAGE)
    string(FIND "${err}" "${MESSAGE}" at)
    if(at LESS 0)
      message(FATAL_ERROR "the error does not say \"${MESSAGE}\"")
    endif()
  endif()
endif()
