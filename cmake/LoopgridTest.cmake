# loopgrid_add_test(<target> LABEL <label>... SOURCES ... [LIBS ...] [SHUFFLE_SKIP <pattern>])
# One GoogleTest executable per layer; every test case becomes a CTest test
# carrying the layer's label (and any further labels given, e.g. `faults`), and the whole
# binary runs once more shuffled
# (<target>.shuffled, labels <label> and shuffled), less the cases SHUFFLE_SKIP names (a
# gtest filter pattern, for slow cases that share no state with the others).
# Cases whose name holds "Faults" (hostile-input regressions) carry the label faults too.
#
# Outside CI a listed source that does not exist yet is skipped with a warning, so one
# developer's half-written test list does not stop everyone else's configure; in CI
# (CI=true) it is an error.
# Test sources share one precompiled header of the test framework, the JSON library and the
# common standard headers (tests/support/TestPch.h): a fresh build on two cores is minutes
# shorter. Off for a check that every test source includes what it uses.
option(LOOPGRID_TEST_PCH "Precompile the test framework's headers into each test binary" ON)

function(loopgrid_add_test target)
  cmake_parse_arguments(T "" "SHUFFLE_SKIP" "LABEL;SOURCES;LIBS" ${ARGN})
  set(sources)
  foreach(src IN LISTS T_SOURCES)
    if(IS_ABSOLUTE ${src})
      set(path ${src})
    else()
      set(path ${CMAKE_CURRENT_SOURCE_DIR}/${src})
    endif()
    if(EXISTS ${path})
      list(APPEND sources ${src})
    elseif("$ENV{CI}" STREQUAL "true")
      message(FATAL_ERROR "${target}: missing test source ${src}")
    else()
      message(WARNING "${target}: skipping missing test source ${src}")
    endif()
  endforeach()
  if(NOT sources)
    message(WARNING "${target}: no test sources yet; not built")
    return()
  endif()
  add_executable(${target} ${sources})
  target_link_libraries(${target} PRIVATE ${T_LIBS} loopgrid_testsupport GTest::gtest GTest::gmock)
  if(LOOPGRID_TEST_PCH)
    target_precompile_headers(${target} PRIVATE ${PROJECT_SOURCE_DIR}/tests/support/TestPch.h)
  endif()
  # GCC 12 at -O2 reports array-bounds and stringop overruns inside libstdc++'s own string
  # copies; which test sources it hits depends on inlining, which
  # the precompiled header changes. The library code keeps both warnings.
  if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU" AND CMAKE_CXX_COMPILER_VERSION VERSION_LESS 13)
    target_compile_options(${target} PRIVATE -Wno-array-bounds -Wno-stringop-overflow)
  endif()
  list(GET T_LABEL 0 layer_label)
  gtest_discover_tests(${target}
    PROPERTIES LABELS ${layer_label}
    DISCOVERY_TIMEOUT 120
    NO_PRETTY_VALUES)
  # gtest_discover_tests takes one label; a file CTest includes after the discovered list
  # sets the further labels given, and `faults` on the hostile-input cases (name holds
  # "Faults").
  set(labels_file ${CMAKE_CURRENT_BINARY_DIR}/${target}_labels.cmake)
  file(WRITE ${labels_file}
    "foreach(t IN LISTS ${target}_TESTS)\n"
    "  set(labels \"${T_LABEL}\")\n"
    "  list(FIND labels faults has_faults)\n"
    "  if(t MATCHES \"Faults\" AND has_faults EQUAL -1)\n"
    "    list(APPEND labels faults)\n"
    "  endif()\n"
    "  set_tests_properties(\"\${t}\" PROPERTIES LABELS \"\${labels}\")\n"
    "endforeach()\n")
  set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES ${labels_file})
  # The whole binary once more, in one process and in a shuffled order: a test that leaves
  # state behind for the next (a subscriber on a local, a registered object, a running
  # job) fails here although every case passes alone. gtest prints the seed it used;
  # GTEST_RANDOM_SEED=N repeats an order (./test sets and prints one for the whole run).
  set(skip)
  if(T_SHUFFLE_SKIP)
    set(skip "--gtest_filter=-${T_SHUFFLE_SKIP}")
  endif()
  add_test(NAME ${target}.shuffled COMMAND ${target} --gtest_shuffle ${skip})
  set_tests_properties(${target}.shuffled PROPERTIES LABELS "${T_LABEL};shuffled")
endfunction()

# Sanitizer builds run several times slower: every test's time limit (and, through the
# environment, the limits the e2e scripts set on the app, tests/e2e/TimeScale.cmake) is
# multiplied by LOOPGRID_TIME_SCALE, which the asan and tsan presets set. Called last in
# every tests/ directory, when all of its tests exist.
set(LOOPGRID_TIME_SCALE 1 CACHE STRING "Factor on every test's time limit (sanitizer builds)")
if(NOT LOOPGRID_TIME_SCALE MATCHES "^[1-9][0-9]?$")
  message(FATAL_ERROR "LOOPGRID_TIME_SCALE must be a whole number 1..99, not '${LOOPGRID_TIME_SCALE}'")
endif()
function(loopgrid_scale_test_timeouts)
  if(LOOPGRID_TIME_SCALE EQUAL 1)
    return()
  endif()
  get_property(dir_tests DIRECTORY PROPERTY TESTS)
  foreach(t IN LISTS dir_tests)
    get_test_property(${t} TIMEOUT limit)
    if(limit)
      math(EXPR limit "${limit} * ${LOOPGRID_TIME_SCALE}")
      set_tests_properties(${t} PROPERTIES TIMEOUT ${limit})
    endif()
    set_property(TEST ${t} APPEND PROPERTY ENVIRONMENT LOOPGRID_TIME_SCALE=${LOOPGRID_TIME_SCALE})
  endforeach()
endfunction()
