# The smoke run of the real app (data/scripts/smoke.json on PresetLoadingScene -> MainScene
# with the built content): it must exit 0, its snapshots must match
# tests/e2e/reference/smoke/, and the captured audio must show what the script played
# (smoke_audio_check). Included from tests/e2e/CMakeLists.txt.
add_executable(smoke_audio_check ${CMAKE_CURRENT_LIST_DIR}/SmokeAudioCheck.cpp)
target_include_directories(smoke_audio_check PRIVATE ${PROJECT_SOURCE_DIR}/src)
target_link_libraries(smoke_audio_check PRIVATE loopgrid_codec nlohmann_json::nlohmann_json)

if(TARGET loopgrid AND TARGET content)
  add_test(NAME e2e.smoke
    COMMAND ${CMAKE_COMMAND}
      -DLOOPGRID=$<TARGET_FILE:loopgrid>
      -DCOMPARE=$<TARGET_FILE:snapshot_compare>
      -DAUDIO_CHECK=$<TARGET_FILE:smoke_audio_check>
      -DSCRIPT=${PROJECT_SOURCE_DIR}/data/scripts/smoke.json
      -DGEO_SERVER=$<TARGET_FILE:with_http_server>
      -DGEO_REPLY=${CMAKE_CURRENT_LIST_DIR}/fixtures/geo-us-ny.json
      -DREFERENCE=${CMAKE_CURRENT_LIST_DIR}/reference/smoke
      -DOUT=${CMAKE_CURRENT_BINARY_DIR}/out/smoke
      -P ${CMAKE_CURRENT_LIST_DIR}/RunSmoke.cmake)
  set_tests_properties(e2e.smoke PROPERTIES LABELS e2e TIMEOUT 300)

  # The same run in a window on a virtual X display must draw the same pixels.
  find_program(XVFB_RUN xvfb-run)
  if(XVFB_RUN)
    add_test(NAME e2e.smoke-window
      COMMAND ${CMAKE_COMMAND}
        -DLOOPGRID=$<TARGET_FILE:loopgrid>
        -DCOMPARE=$<TARGET_FILE:snapshot_compare>
        -DAUDIO_CHECK=$<TARGET_FILE:smoke_audio_check>
        -DSCRIPT=${PROJECT_SOURCE_DIR}/data/scripts/smoke.json
        -DGEO_SERVER=$<TARGET_FILE:with_http_server>
        -DGEO_REPLY=${CMAKE_CURRENT_LIST_DIR}/fixtures/geo-us-ny.json
        -DREFERENCE=${CMAKE_CURRENT_LIST_DIR}/reference/smoke
        -DOUT=${CMAKE_CURRENT_BINARY_DIR}/out/smoke-window
        -DXVFB_RUN=${XVFB_RUN}
        -P ${CMAKE_CURRENT_LIST_DIR}/RunSmoke.cmake)
    set_tests_properties(e2e.smoke-window PROPERTIES LABELS e2e TIMEOUT 300)
  endif()

endif()

if(TARGET loopgrid)
  add_test(NAME e2e.fails.broken-main-scene
    COMMAND ${CMAKE_COMMAND}
      -DLOOPGRID=$<TARGET_FILE:loopgrid>
      -DSCENES=${PROJECT_SOURCE_DIR}/data/scenes
      -DCONTENT=${PROJECT_BINARY_DIR}/content
      -DOUT=${CMAKE_CURRENT_BINARY_DIR}/out/broken-main-scene
      -P ${CMAKE_CURRENT_LIST_DIR}/RunBrokenFlowScene.cmake)
  set_tests_properties(e2e.fails.broken-main-scene PROPERTIES LABELS e2e TIMEOUT 120)
endif()

if(TARGET loopgrid AND TARGET content)
  # A preset whose remote server is down takes the fallback chain; the app keeps running.
  add_test(NAME e2e.remote-down
    COMMAND ${CMAKE_COMMAND}
      -DLOOPGRID=$<TARGET_FILE:loopgrid>
      -DSETTINGS=${PROJECT_SOURCE_DIR}/data/settings
      -DCONTENT=${PROJECT_BINARY_DIR}/content
      -DSCRIPT=${CMAKE_CURRENT_LIST_DIR}/scripts/remote-down.json
      -DOUT=${CMAKE_CURRENT_BINARY_DIR}/out/remote-down
      -P ${CMAKE_CURRENT_LIST_DIR}/RunRemoteDown.cmake)
  set_tests_properties(e2e.remote-down PROPERTIES LABELS e2e TIMEOUT 180)
endif()
