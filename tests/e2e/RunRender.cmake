# Runs `loopgrid render` and checks its outcome.
#   -DLOOPGRID=... -DPERFORMANCE=... -DOUT=... -DDATA=... -DEXPECT=ok|bad-input|write-failure
#   [-DLINKED_TEMP=ON] (a symbolic link to /dev/full at the render's temp record name, which
#   carries its process id: refused) [-DMESSAGE=text the error names]
#   [-DSECONDS=length of the performance, checked with ffprobe]
#   -DAUDIO_CHECK=render_audio_check (sound and silence against the performance)
file(REMOVE_RECURSE ${DATA})
file(MAKE_DIRECTORY ${DATA})
file(REMOVE ${OUT})
set(launch ${LOOPGRID})
if(LINKED_TEMP)
  # The shell makes the link under its own id and becomes the render (exec keeps the id).
  set(launch sh -c "ln -s /dev/full \"$1/record_tmp.$$.mp3\" && shift && exec \"$@\"" sh
    ${DATA} ${LOOPGRID})
endif()
execute_process(
  COMMAND ${launch} render --preset house --performance ${PERFORMANCE} --out ${OUT}
          --data-dir ${DATA}
  RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
message("${out}${err}")
if(EXPECT STREQUAL "ok")
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "render failed with ${rc}")
  endif()
  string(FIND "${out}${err}" "There was an error with DSP Processing." dropped)
  if(dropped GREATER_EQUAL 0)
    message(FATAL_ERROR "the recorder lost blocks")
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
  execute_process(COMMAND ${AUDIO_CHECK} --mp3 ${OUT} --performance ${PERFORMANCE}
    RESULT_VARIABLE arc OUTPUT_VARIABLE aout ERROR_VARIABLE aerr)
  message("${aout}${aerr}")
  if(NOT arc EQUAL 0)
    message(FATAL_ERROR "the recording does not sound where the performance plays")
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
# Whatever the outcome, the render leaves no temp record behind (the refused link stays).
file(GLOB temps ${DATA}/record_tmp*)
foreach(temp IN LISTS temps)
  if(NOT (LINKED_TEMP AND IS_SYMLINK ${temp}))
    message(FATAL_ERROR "the render left its temp record ${temp} behind")
  endif()
endforeach()
