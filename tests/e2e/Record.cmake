# The whole record flow in the real app: data/scripts/record.json records about 20 s, saves,
# plays back, scrubs, shares and deletes the take and picks another kit; its snapshots must
# match tests/e2e/reference/record/ and record_audio_check checks the capture, the log and
# the records directory. tests/e2e/scripts/record-keys.json does the same by the keyboard
# alone. Both also run in a window on a virtual X display. Included from
# tests/e2e/CMakeLists.txt.
add_executable(record_audio_check ${CMAKE_CURRENT_LIST_DIR}/RecordAudioCheck.cpp)
target_include_directories(record_audio_check PRIVATE ${PROJECT_SOURCE_DIR}/src)
target_link_libraries(record_audio_check PRIVATE loopgrid_codec nlohmann_json::nlohmann_json)

if(TARGET loopgrid AND TARGET content)
  find_program(XVFB_RUN xvfb-run)
  set(record_args
    -DLOOPGRID=$<TARGET_FILE:loopgrid>
    -DCOMPARE=$<TARGET_FILE:snapshot_compare>
    -DAUDIO_CHECK=$<TARGET_FILE:record_audio_check>
    -DSCRIPT=${PROJECT_SOURCE_DIR}/data/scripts/record.json
    -DSCENE=${PROJECT_SOURCE_DIR}/data/scenes/MainScene.json
    "-DRECORD=Night take"
    -DREFERENCE=${CMAKE_CURRENT_LIST_DIR}/reference/record)
  add_test(NAME e2e.record
    COMMAND ${CMAKE_COMMAND} ${record_args} -DOUT=${CMAKE_CURRENT_BINARY_DIR}/out/record
      -P ${CMAKE_CURRENT_LIST_DIR}/RunRecord.cmake)
  set_tests_properties(e2e.record PROPERTIES LABELS e2e TIMEOUT 300)
  add_test(NAME e2e.record-keys
    COMMAND ${CMAKE_COMMAND} -DLOOPGRID=$<TARGET_FILE:loopgrid>
      -DSCRIPT=${CMAKE_CURRENT_LIST_DIR}/scripts/record-keys.json
      -DOUT=${CMAKE_CURRENT_BINARY_DIR}/out/record-keys
      -P ${CMAKE_CURRENT_LIST_DIR}/RunRecord.cmake)
  set_tests_properties(e2e.record-keys PROPERTIES LABELS e2e TIMEOUT 300)
  if(XVFB_RUN)
    add_test(NAME e2e.record-window
      COMMAND ${CMAKE_COMMAND} ${record_args} -DOUT=${CMAKE_CURRENT_BINARY_DIR}/out/record-window
        -DXVFB_RUN=${XVFB_RUN} -P ${CMAKE_CURRENT_LIST_DIR}/RunRecord.cmake)
    set_tests_properties(e2e.record-window PROPERTIES LABELS e2e TIMEOUT 300)
    add_test(NAME e2e.record-keys-window
      COMMAND ${CMAKE_COMMAND} -DLOOPGRID=$<TARGET_FILE:loopgrid>
        -DSCRIPT=${CMAKE_CURRENT_LIST_DIR}/scripts/record-keys.json
        -DOUT=${CMAKE_CURRENT_BINARY_DIR}/out/record-keys-window
        -DXVFB_RUN=${XVFB_RUN} -P ${CMAKE_CURRENT_LIST_DIR}/RunRecord.cmake)
    set_tests_properties(e2e.record-keys-window PROPERTIES LABELS e2e TIMEOUT 300)
  endif()
endif()
