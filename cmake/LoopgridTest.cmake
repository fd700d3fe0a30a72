# loopgrid_add_test(<target> LABEL <label> SOURCES ... [LIBS ...])
# One GoogleTest executable per layer; every test case becomes a CTest test
# carrying the layer's label.
function(loopgrid_add_test target)
  cmake_parse_arguments(T "" "LABEL" "SOURCES;LIBS" ${ARGN})
  add_executable(${target} ${T_SOURCES})
  target_link_libraries(${target} PRIVATE ${T_LIBS} loopgrid_testsupport GTest::gtest GTest::gmock)
  gtest_discover_tests(${target}
    PROPERTIES LABELS ${T_LABEL}
    DISCOVERY_TIMEOUT 120)
endfunction()
