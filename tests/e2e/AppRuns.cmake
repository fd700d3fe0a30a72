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

# MIDI through a real port: a JACK server and a controller client started by the run, the
# app finding the port while it runs and playing the pad (tests/e2e/RunMidiJack.sh).
if(TARGET loopgrid AND TARGET content AND TARGET midi_jack_send AND BASH)
  add_test(NAME e2e.midi-jack
    COMMAND ${BASH} ${CMAKE_CURRENT_LIST_DIR}/RunMidiJack.sh $<TARGET_FILE:loopgrid>
      ${PROJECT_BINARY_DIR}/content ${CMAKE_CURRENT_LIST_DIR}/scripts/midi-note.json
      ${CMAKE_CURRENT_BINARY_DIR}/out/midi-jack $<TARGET_FILE:midi_jack_send>)
  set_tests_properties(e2e.midi-jack PROPERTIES LABELS "e2e;midi" TIMEOUT 300 SKIP_RETURN_CODE 77
    RESOURCE_LOCK jackd)
endif()
