# Start-up failures about the installation and the user's data: each stops the app before
# any window opens with one clear message and a non-zero exit. Included from
# tests/e2e/CMakeLists.txt (after e2e_expect_failure is defined).
if(TARGET loopgrid)
  set(startup_args --headless --virtual-time --quit-after 5)
  set(startup_scripts ${CMAKE_CURRENT_LIST_DIR}/scripts)
  # A data directory that is a file (here: a script of this directory).
  e2e_expect_failure(data-dir-is-a-file "loopgrid: cannot create the data directory .*broken.json"
    ${startup_args} --data-dir ${startup_scripts}/broken.json)
  # A content directory without a catalogue (the scripts directory has none).
  e2e_expect_failure(empty-content "loopgrid: no preset content in .*scripts.*catalog.json"
    ${startup_args} --data-dir ${CMAKE_CURRENT_BINARY_DIR}/out/empty-content --content ${startup_scripts})
  # An output buffer that is not one of the sizes offered, or not a number at all.
  e2e_expect_failure(bad-buffer-size "--buffer: expected 64, 128, 256, 512 or 1024 frames, got .100."
    ${startup_args} --buffer 100)
  e2e_expect_failure(bad-buffer-text "--buffer: expected 64, 128, 256, 512 or 1024 frames, got .abc."
    ${startup_args} --buffer abc)
  # No content next to the binary and no --content.
  add_test(NAME e2e.fails.missing-content
    COMMAND ${CMAKE_COMMAND} -DLOOPGRID=$<TARGET_FILE:loopgrid> -DDATA=${PROJECT_SOURCE_DIR}/data
            -DWORK=${CMAKE_CURRENT_BINARY_DIR}/out/missing-content
            -P ${CMAKE_CURRENT_LIST_DIR}/RunMissingContent.cmake)
  set_tests_properties(e2e.fails.missing-content PROPERTIES LABELS e2e TIMEOUT 120)
endif()

if(TARGET loopgrid)
  # Two presets with one label in the preset list of --content.
  add_test(NAME e2e.fails.duplicate-labels
    COMMAND ${CMAKE_COMMAND} -DLOOPGRID=$<TARGET_FILE:loopgrid>
            -DWORK=${CMAKE_CURRENT_BINARY_DIR}/out/duplicate-labels
            -P ${CMAKE_CURRENT_LIST_DIR}/RunDuplicateLabels.cmake)
  set_tests_properties(e2e.fails.duplicate-labels PROPERTIES LABELS e2e TIMEOUT 120)
endif()
