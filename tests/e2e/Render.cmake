# `loopgrid render` end to end on the default preset: a real recording checked with an
# independent decoder (format, length) and with the project's decoder against the
# performance (render_audio_check: sound where it plays, silence where nothing does), and
# its failures (bad performance, unwritable output, full disk).
add_executable(render_audio_check ${CMAKE_CURRENT_LIST_DIR}/RenderAudioCheck.cpp)
target_include_directories(render_audio_check PRIVATE ${PROJECT_SOURCE_DIR}/src)
target_link_libraries(render_audio_check PRIVATE loopgrid_codec nlohmann_json::nlohmann_json)
add_executable(tempo_check ${CMAKE_CURRENT_LIST_DIR}/TempoCheck.cpp)

add_executable(stems_check ${CMAKE_CURRENT_LIST_DIR}/StemsCheck.cpp)
target_include_directories(stems_check PRIVATE ${PROJECT_SOURCE_DIR}/src)
target_link_libraries(stems_check PRIVATE loopgrid_codec loopgrid_mixer loopgrid_test_soundfile)

add_executable(render_launch_check ${CMAKE_CURRENT_LIST_DIR}/RenderLaunchCheck.cpp)
target_include_directories(render_launch_check PRIVATE ${PROJECT_SOURCE_DIR}/src)
target_link_libraries(render_launch_check PRIVATE loopgrid_codec)

if(TARGET loopgrid AND TARGET content)
  set(_render ${CMAKE_CURRENT_BINARY_DIR}/out/render)
  function(loopgrid_render_test name)
    cmake_parse_arguments(R "LINKED_TEMP" "PERFORMANCE;OUT;EXPECT;MESSAGE;SECONDS" "" ${ARGN})
    add_test(NAME e2e.render.${name}
      COMMAND ${CMAKE_COMMAND}
        -DLOOPGRID=$<TARGET_FILE:loopgrid> -DPERFORMANCE=${R_PERFORMANCE} -DOUT=${R_OUT}
        -DDATA=${_render}/${name}-data -DEXPECT=${R_EXPECT} -DMESSAGE=${R_MESSAGE}
        -DSECONDS=${R_SECONDS} -DLINKED_TEMP=${R_LINKED_TEMP}
        -DAUDIO_CHECK=$<TARGET_FILE:render_audio_check>
        -P ${CMAKE_CURRENT_LIST_DIR}/RunRender.cmake)
    set_tests_properties(e2e.render.${name} PROPERTIES LABELS e2e TIMEOUT 300)
  endfunction()
  file(MAKE_DIRECTORY ${_render})
  loopgrid_render_test(demo PERFORMANCE ${PROJECT_SOURCE_DIR}/data/performances/demo.json
    OUT ${_render}/demo.mp3 EXPECT ok SECONDS 32)
  loopgrid_render_test(short PERFORMANCE ${CMAKE_CURRENT_LIST_DIR}/render/short.json
    OUT ${_render}/short.mp3 EXPECT ok SECONDS 4)
  # One-shots and loops out of silence, stops and the mute: onsets and silences to check.
  loopgrid_render_test(timeline PERFORMANCE ${CMAKE_CURRENT_LIST_DIR}/render/timeline.json
    OUT ${_render}/timeline.mp3 EXPECT ok SECONDS 10)
  loopgrid_render_test(unknown-action
    PERFORMANCE ${CMAKE_CURRENT_LIST_DIR}/render/unknown-action.json
    OUT ${_render}/bad.mp3 EXPECT bad-input
    MESSAGE "events[1] (at 1.5 s): unknown action \"lop\"")
  # Numbers out of range: the render stops before it starts (frames would overflow).
  loopgrid_render_test(faults-overflow
    PERFORMANCE ${CMAKE_CURRENT_LIST_DIR}/render/overflow.json
    OUT ${_render}/overflow.mp3 EXPECT bad-input
    MESSAGE "\"seconds\" must be a number within 0..3600, got 1e+300")
  set_tests_properties(e2e.render.faults-overflow PROPERTIES LABELS "e2e;faults")
  # A loop pressed 1.2 s in with --quantize beat (house, 125 BPM: a beat is 0.48 s) starts
  # on the fourth beat line, 1.44 s after the clock's start, to the sample (in the WAV).
  add_test(NAME e2e.render.quantize-beat
    COMMAND ${CMAKE_COMMAND}
      -DLOOPGRID=$<TARGET_FILE:loopgrid> -DWITH=${CMAKE_CURRENT_LIST_DIR}/render/launch.json
      -DWITHOUT=${CMAKE_CURRENT_LIST_DIR}/render/launch-none.json
      -DOUT=${_render}/quantize-beat -DQUANTIZE=beat -DBPM=125 -DBEATS=3
      -DCHECK=$<TARGET_FILE:render_launch_check>
      -P ${CMAKE_CURRENT_LIST_DIR}/RunRenderLaunch.cmake)
  set_tests_properties(e2e.render.quantize-beat PROPERTIES LABELS e2e TIMEOUT 300)
  loopgrid_render_test(bad-quantize
    PERFORMANCE ${CMAKE_CURRENT_LIST_DIR}/render/bad-quantize.json
    OUT ${_render}/bad-quantize.mp3 EXPECT bad-input
    MESSAGE "bad-quantize.json: \"quantize\": unknown launch quantum \"bars\" (one of none, beat, half-bar, bar, 2-bars, 4-bars)")
  loopgrid_render_test(unwritable-out
    PERFORMANCE ${CMAKE_CURRENT_LIST_DIR}/render/short.json
    OUT ${_render}/no-such-dir/x.mp3 EXPECT bad-input MESSAGE "no such directory")
  # A tempo change: --tempo 140 from the start, the file's "tempo" event to 80 % later;
  # the tempo measured in the WAV (RunRenderTempo.cmake). Out-of-range tempi are refused.
  add_test(NAME e2e.render.tempo
    COMMAND ${CMAKE_COMMAND}
      -DLOOPGRID=$<TARGET_FILE:loopgrid> -DPERFORMANCE=${CMAKE_CURRENT_LIST_DIR}/render/tempo.json
      -DOUT=${_render}/tempo -DTEMPO_CHECK=$<TARGET_FILE:tempo_check>
      -DAUDIO_CHECK=$<TARGET_FILE:render_audio_check>
      -P ${CMAKE_CURRENT_LIST_DIR}/RunRenderTempo.cmake)
  set_tests_properties(e2e.render.tempo PROPERTIES LABELS e2e TIMEOUT 300)
  loopgrid_render_test(tempo-event-out-of-range
    PERFORMANCE ${CMAKE_CURRENT_LIST_DIR}/render/tempo-out-of-range.json
    OUT ${_render}/tempo-range.mp3 EXPECT bad-input
    MESSAGE "events[1] (at 2 s): \"tempo\" must be an integer within 50..200, got 300")
  # The lossless master and stems of a render (--stems, --format): docs/export.md.
  add_test(NAME e2e.render.stems
    COMMAND ${CMAKE_COMMAND}
      -DLOOPGRID=$<TARGET_FILE:loopgrid> -DPERFORMANCE=${CMAKE_CURRENT_LIST_DIR}/render/stems.json
      -DOUT=${_render}/stems -DCHECK=$<TARGET_FILE:stems_check>
      -P ${CMAKE_CURRENT_LIST_DIR}/RunRenderStems.cmake)
  set_tests_properties(e2e.render.stems PROPERTIES LABELS "e2e;recordings" TIMEOUT 300)
  loopgrid_render_test(linked-temp LINKED_TEMP
    PERFORMANCE ${CMAKE_CURRENT_LIST_DIR}/render/short.json
    OUT ${_render}/full.mp3 EXPECT write-failure MESSAGE "it is a symbolic link")
endif()

# The metronome's flags: a bar-locked take is whole bars (short.json on house at 125 BPM,
# its first loop pressed at 0 s: the take starts with the loops and ends on the bar line
# after the performance's 4 s, three bars; after a count-in, the bar from the press, two
# bars), and a volume out of range is refused.
add_executable(take_bars_check ${CMAKE_CURRENT_LIST_DIR}/TakeBarsCheck.cpp)
target_include_directories(take_bars_check PRIVATE ${PROJECT_SOURCE_DIR}/src)
target_link_libraries(take_bars_check PRIVATE loopgrid_codec)
if(TARGET loopgrid AND TARGET content)
  foreach(case IN ITEMS "bar-locked||3" "bar-locked-count-in|--count-in|--metronome|--metronome-volume|0.8|2")
    string(REPLACE "|" ";" parts "${case}")
    list(GET parts 0 name)
    list(GET parts -1 bars)
    list(SUBLIST parts 1 -1 flags)
    list(REMOVE_AT flags -1)
    list(JOIN flags "|" flags)
    add_test(NAME e2e.render.${name}
      COMMAND ${CMAKE_COMMAND} -DLOOPGRID=$<TARGET_FILE:loopgrid>
        -DCHECK=$<TARGET_FILE:take_bars_check> -DFLAGS=${flags}
        -DPERFORMANCE=${CMAKE_CURRENT_LIST_DIR}/render/short.json
        -DOUT=${CMAKE_CURRENT_BINARY_DIR}/out/render/${name}.mp3
        -DDATA=${CMAKE_CURRENT_BINARY_DIR}/out/render/${name}-data -DBPM=125 -DMIN_BARS=${bars}
        -DMAX_BARS=${bars} -P ${CMAKE_CURRENT_LIST_DIR}/RunBarLockedRender.cmake)
    set_tests_properties(e2e.render.${name} PROPERTIES LABELS e2e TIMEOUT 300)
  endforeach()
  e2e_expect_failure(render-metronome-volume "--metronome-volume must be a number within 0..1, got 2"
    render --preset house --performance ${CMAKE_CURRENT_LIST_DIR}/render/short.json
    --out ${CMAKE_CURRENT_BINARY_DIR}/out/render/volume.mp3 --metronome-volume 2)
endif()

# Outputs, environments and content that cannot work (RunRenderFaults.sh): each case ends
# with its own exit code and message, leaves what was at the paths as it was and leaves no
# temporary file behind. disk-full needs a user namespace for its small file system and is
# skipped where there is none.
find_program(BASH bash)
if(TARGET loopgrid AND TARGET content AND BASH)
  foreach(case IN ITEMS fifo-out device-out dir-out same-file fifo-performance data-dir-file
                        interrupted disk-full bad-sample bad-sample-allowed)
    add_test(NAME e2e.render-faults.${case}
      COMMAND ${BASH} ${CMAKE_CURRENT_LIST_DIR}/RunRenderFaults.sh $<TARGET_FILE:loopgrid>
        ${PROJECT_BINARY_DIR}/content ${CMAKE_CURRENT_LIST_DIR}/render/short.json
        ${CMAKE_CURRENT_BINARY_DIR}/out/render-faults/${case} ${case})
    set_tests_properties(e2e.render-faults.${case} PROPERTIES
      LABELS "e2e;faults" TIMEOUT 300 SKIP_RETURN_CODE 77)
  endforeach()
endif()

# A preset label names a folder of the content directory: one that would leave it, or a
# label far too long for any folder, is refused before anything is read.
if(TARGET loopgrid)
  string(REPEAT "x" 100000 _long_label)
  foreach(case IN ITEMS "path|../presets" "long|${_long_label}")
    string(REPLACE "|" ";" parts "${case}")
    list(GET parts 0 name)
    list(GET parts 1 label)
    e2e_expect_failure(render-label-${name} "invalid preset label"
      render --preset ${label} --performance ${CMAKE_CURRENT_LIST_DIR}/render/short.json
      --out ${CMAKE_CURRENT_BINARY_DIR}/out/render/label-${name}.mp3)
  endforeach()
  e2e_expect_failure(render-tempo-range "--tempo must be within 50..200"
    render --preset house --tempo 250 --performance ${CMAKE_CURRENT_LIST_DIR}/render/short.json
    --out ${CMAKE_CURRENT_BINARY_DIR}/out/render/tempo-range.mp3)
endif()
