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

# SIGTERM and SIGINT end the app as closing its window does: the main loop ends, the
# capture is finished. Real time (a signal arrives at a moment of the wall clock).
find_program(BASH bash)
if(TARGET loopgrid AND TARGET content AND BASH)
  foreach(signal TERM INT)
    add_test(NAME e2e.signal.${signal}
      COMMAND ${BASH} ${CMAKE_CURRENT_LIST_DIR}/RunSignal.sh $<TARGET_FILE:loopgrid>
        ${PROJECT_BINARY_DIR}/content ${CMAKE_CURRENT_LIST_DIR}/scripts/play-until-signal.json
        ${CMAKE_CURRENT_BINARY_DIR}/out/signal-${signal} ${signal})
    set_tests_properties(e2e.signal.${signal} PROPERTIES LABELS e2e TIMEOUT 300)
  endforeach()
endif()
