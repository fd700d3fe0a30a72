# House adverts in the real app: tests/e2e/scripts/ads.json waits for the banner under the
# launchpad, taps it (the catalogue opens), picks another kit after the first-interstitial
# delay and closes the interstitial that the new launchpad asks for; its snapshots (the
# banner, the interstitial before and after its close button appears) must match
# tests/e2e/reference/ads/. Included from tests/e2e/CMakeLists.txt.
if(TARGET loopgrid AND TARGET content)
  add_test(NAME e2e.ads
    COMMAND ${CMAKE_COMMAND}
      -DLOOPGRID=$<TARGET_FILE:loopgrid>
      -DCOMPARE=$<TARGET_FILE:snapshot_compare>
      -DCONTENT=${PROJECT_BINARY_DIR}/content
      -DSCRIPT=${CMAKE_CURRENT_LIST_DIR}/scripts/ads.json
      -DREFERENCE=${CMAKE_CURRENT_LIST_DIR}/reference/ads
      -DOUT=${CMAKE_CURRENT_BINARY_DIR}/out/ads
      -P ${CMAKE_CURRENT_LIST_DIR}/RunCatalogue.cmake)
  set_tests_properties(e2e.ads PROPERTIES LABELS e2e TIMEOUT 300)
endif()
