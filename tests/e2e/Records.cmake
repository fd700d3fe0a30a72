# The records list of the real app on three recordings made by records_seed: a scripted
# headless run in virtual time whose snapshots must match tests/e2e/reference/records/.
# Included from tests/e2e/CMakeLists.txt.
add_executable(records_seed ${CMAKE_CURRENT_LIST_DIR}/RecordsSeed.cpp
  ${PROJECT_SOURCE_DIR}/tests/recordings/Mp3Fixture.cpp)
target_include_directories(records_seed PRIVATE ${PROJECT_SOURCE_DIR}/src ${PROJECT_SOURCE_DIR}/tests)
target_link_libraries(records_seed PRIVATE loopgrid_recordings loopgrid_codec loopgrid_os)

if(TARGET loopgrid AND TARGET content)
  add_test(NAME e2e.records-list
    COMMAND ${CMAKE_COMMAND}
      -DLOOPGRID=$<TARGET_FILE:loopgrid>
      -DCOMPARE=$<TARGET_FILE:snapshot_compare>
      -DSEED=$<TARGET_FILE:records_seed>
      -DSCRIPT=${CMAKE_CURRENT_LIST_DIR}/scripts/records-list.json
      -DREFERENCE=${CMAKE_CURRENT_LIST_DIR}/reference/records
      -DOUT=${CMAKE_CURRENT_BINARY_DIR}/out/records-list
      -P ${CMAKE_CURRENT_LIST_DIR}/RunRecords.cmake)
  set_tests_properties(e2e.records-list PROPERTIES LABELS "e2e;recordings" TIMEOUT 300)
  # A record with lossless files exported to ~/Music (docs/export.md).
  add_test(NAME e2e.records-export
    COMMAND ${CMAKE_COMMAND}
      -DLOOPGRID=$<TARGET_FILE:loopgrid>
      -DCOMPARE=$<TARGET_FILE:snapshot_compare>
      -DSEED=$<TARGET_FILE:records_seed>
      -DSCRIPT=${CMAKE_CURRENT_LIST_DIR}/scripts/records-export.json
      -DREFERENCE=${CMAKE_CURRENT_LIST_DIR}/reference/records-export
      -DOUT=${CMAKE_CURRENT_BINARY_DIR}/out/records-export
      -P ${CMAKE_CURRENT_LIST_DIR}/RunRecordsExport.cmake)
  set_tests_properties(e2e.records-export PROPERTIES LABELS "e2e;recordings" TIMEOUT 300)
endif()
