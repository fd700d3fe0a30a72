# The preset catalogue in the real app: tests/e2e/scripts/catalogue.json opens it from the
# launchpad's KITS button, checks its cells, picks other kits and checks each new
# launchpad's tempo; its snapshot must match tests/e2e/reference/catalogue/. Included from
# tests/e2e/CMakeLists.txt.
if(TARGET loopgrid AND TARGET content)
  add_test(NAME e2e.catalogue
    COMMAND ${CMAKE_COMMAND}
      -DLOOPGRID=$<TARGET_FILE:loopgrid>
      -DCOMPARE=$<TARGET_FILE:snapshot_compare>
      -DCONTENT=${PROJECT_BINARY_DIR}/content
      -DSCRIPT=${CMAKE_CURRENT_LIST_DIR}/scripts/catalogue.json
      -DREFERENCE=${CMAKE_CURRENT_LIST_DIR}/reference/catalogue
      -DOUT=${CMAKE_CURRENT_BINARY_DIR}/out/catalogue
      -P ${CMAKE_CURRENT_LIST_DIR}/RunCatalogue.cmake)
  set_tests_properties(e2e.catalogue PROPERTIES LABELS e2e TIMEOUT 300)

  # The same run in a window on a virtual X display must draw the same pixels.
  find_program(XVFB_RUN xvfb-run)
  if(XVFB_RUN)
    add_test(NAME e2e.catalogue-window
      COMMAND ${CMAKE_COMMAND}
        -DLOOPGRID=$<TARGET_FILE:loopgrid>
        -DCOMPARE=$<TARGET_FILE:snapshot_compare>
        -DCONTENT=${PROJECT_BINARY_DIR}/content
        -DSCRIPT=${CMAKE_CURRENT_LIST_DIR}/scripts/catalogue.json
        -DREFERENCE=${CMAKE_CURRENT_LIST_DIR}/reference/catalogue
        -DOUT=${CMAKE_CURRENT_BINARY_DIR}/out/catalogue-window
        -DXVFB_RUN=${XVFB_RUN}
        -P ${CMAKE_CURRENT_LIST_DIR}/RunCatalogue.cmake)
    set_tests_properties(e2e.catalogue-window PROPERTIES LABELS e2e TIMEOUT 300)
  endif()
endif()
