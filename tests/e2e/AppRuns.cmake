# Whole runs of the app for its input scripts and its shutdown. Included from
# tests/e2e/CMakeLists.txt.
if(TARGET loopgrid AND TARGET content)
  add_test(NAME e2e.key-hold
    COMMAND ${CMAKE_COMMAND} -DLOOPGRID=$<TARGET_FILE:loopgrid>
      -DCONTENT=${PROJECT_BINARY_DIR}/content
      -DSCRIPT=${CMAKE_CURRENT_LIST_DIR}/scripts/key-hold.json
      -DOUT=${CMAKE_CURRENT_BINARY_DIR}/out/key-hold
      -P ${CMAKE_CURRENT_LIST_DIR}/RunKeyHold.cmake)
  set_tests_properties(e2e.key-hold PROPERTIES LABELS e2e TIMEOUT 180)
endif()
