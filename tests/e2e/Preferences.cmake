# The Preferences screen in the real app (tests/e2e/RunPreferences.cmake): opened from the
# settings panel, a buffer size chosen, stored for the next start, fixed by --buffer; its
# snapshots must match tests/e2e/reference/preferences/. Included from
# tests/e2e/CMakeLists.txt.
if(TARGET loopgrid AND TARGET content)
  add_test(NAME e2e.preferences
    COMMAND ${CMAKE_COMMAND}
      -DLOOPGRID=$<TARGET_FILE:loopgrid>
      -DCOMPARE=$<TARGET_FILE:snapshot_compare>
      -DCONTENT=${PROJECT_BINARY_DIR}/content
      -DSCRIPT=${CMAKE_CURRENT_LIST_DIR}/scripts/preferences.json
      -DREFERENCE=${CMAKE_CURRENT_LIST_DIR}/reference/preferences
      -DOUT=${CMAKE_CURRENT_BINARY_DIR}/out/preferences
      -P ${CMAKE_CURRENT_LIST_DIR}/RunPreferences.cmake)
  set_tests_properties(e2e.preferences PROPERTIES LABELS e2e TIMEOUT 300)

  # Scrolled to the Link and MIDI sections with Link on, and the launchpad's Link indicator,
  # in a network namespace of its own (tests/e2e/RunPreferencesLink.cmake).
  add_test(NAME e2e.preferences-link
    COMMAND ${CMAKE_COMMAND}
      -DLOOPGRID=$<TARGET_FILE:loopgrid>
      -DCOMPARE=$<TARGET_FILE:snapshot_compare>
      -DCONTENT=${PROJECT_BINARY_DIR}/content
      -DSCRIPT=${CMAKE_CURRENT_LIST_DIR}/scripts/preferences-link.json
      -DREFERENCE=${CMAKE_CURRENT_LIST_DIR}/reference/preferences-link
      -DOUT=${CMAKE_CURRENT_BINARY_DIR}/out/preferences-link
      -P ${CMAKE_CURRENT_LIST_DIR}/RunPreferencesLink.cmake)
  set_tests_properties(e2e.preferences-link PROPERTIES LABELS e2e TIMEOUT 300
    SKIP_REGULAR_EXPRESSION "SKIPPED:")

  # The same runs in a window on a virtual X display must draw the same pixels.
  find_program(XVFB_RUN xvfb-run)
  if(XVFB_RUN)
    add_test(NAME e2e.preferences-window
      COMMAND ${CMAKE_COMMAND}
        -DLOOPGRID=$<TARGET_FILE:loopgrid>
        -DCOMPARE=$<TARGET_FILE:snapshot_compare>
        -DCONTENT=${PROJECT_BINARY_DIR}/content
        -DSCRIPT=${CMAKE_CURRENT_LIST_DIR}/scripts/preferences.json
        -DREFERENCE=${CMAKE_CURRENT_LIST_DIR}/reference/preferences
        -DOUT=${CMAKE_CURRENT_BINARY_DIR}/out/preferences-window
        -DXVFB_RUN=${XVFB_RUN}
        -P ${CMAKE_CURRENT_LIST_DIR}/RunPreferences.cmake)
    set_tests_properties(e2e.preferences-window PROPERTIES LABELS e2e TIMEOUT 300)
  endif()
endif()
