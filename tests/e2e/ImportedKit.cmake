# A kit imported from sound files (`loopgrid kit import`, docs/kits.md) end to end: its
# tempo estimated from the loops, rendered through `loopgrid render` with its loops in
# phase (the mix of a two-bar and a stretched four-bar loop repeats every four bars, to
# two frames: tempo_check), and chosen in the app's catalogue, which loads it like a
# shipped kit. Included from tests/e2e/CMakeLists.txt.
if(TARGET loopgrid AND TARGET content AND TARGET tempo_check)
  find_program(FFMPEG ffmpeg)
  if(FFMPEG)
    add_test(NAME e2e.imported-kit
      COMMAND ${CMAKE_COMMAND}
        -DLOOPGRID=$<TARGET_FILE:loopgrid>
        -DFFMPEG=${FFMPEG}
        -DCONTENT=${PROJECT_BINARY_DIR}/content
        -DTEMPO_CHECK=$<TARGET_FILE:tempo_check>
        -DAUDIO_CHECK=$<TARGET_FILE:render_audio_check>
        -DSCRIPT=${CMAKE_CURRENT_LIST_DIR}/kits/imported-kit.json
        -DPERFORMANCE=${CMAKE_CURRENT_LIST_DIR}/kits/imported-kit-performance.json
        -DOUT=${CMAKE_CURRENT_BINARY_DIR}/out/imported-kit
        -P ${CMAKE_CURRENT_LIST_DIR}/RunImportedKit.cmake)
    set_tests_properties(e2e.imported-kit PROPERTIES LABELS "e2e;kits" TIMEOUT 300)
  endif()
endif()
