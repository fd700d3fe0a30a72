# loopgrid_add_test(<target> LABEL <label>... SOURCES ... [LIBS ...] [SHUFFLE_SKIP <pattern>]
#                   [COSTS <case regex> <seconds>...] [SHUFFLE_COST <seconds>])
# One GoogleTest executable per layer; every test case becomes a CTest test
# carrying the layer's label (and any further labels given, e.g. `faults`), and the whole
# binary runs once more shuffled
# (<target>.shuffled, labels <label> and shuffled), less the cases SHUFFLE_SKIP names (a
# gtest filter pattern, for slow cases that share no state with the others).
# Cases whose name holds "Faults" (hostile-input regressions) carry the label faults too.
# COSTS (pairs of a regular expression on the case name and its seconds on two cores) and
# SHUFFLE_COST (the shuffled run's seconds) set CTest's COST, so that a fresh build
# directory, which has no timings of earlier runs yet, starts its long tests first
# (docs/build.md, "Test scheduling").
#
# Outside CI a listed source that does not exist yet is skipped with a warning, so one
# developer's half-written test list does not stop everyone else's configure; in CI
# (CI=true) it is an error.
function(loopgrid_add_test target)
  cmake_parse_arguments(T "" "SHUFFLE_SKIP;SHUFFLE_COST" "LABEL;SOURCES;LIBS;COSTS" ${ARGN})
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
  # The tests' own code is not what they measure: in the optimised build it compiles at -O1
  # (a seventh less compile time than -O2), the code under test keeps the build's level. Not
  # under the thread sanitizer: there the harnesses' -O1 code ran the layers' cases half as
  # long again (187 s of test time against 293 on two cores), for no gain in its build.
  if(NOT LOOPGRID_SANITIZE)
    target_compile_options(${target} PRIVATE $<$<CONFIG:RelWithDebInfo>:-O1>)
  endif()
  list(GET T_LABEL 0 layer_label)
  gtest_discover_tests(${target}
    PROPERTIES LABELS ${layer_label}
    DISCOVERY_TIMEOUT 120
    NO_PRETTY_VALUES)
  # gtest_discover_tests takes one label; a file CTest includes after the discovered list
  # sets the further labels given, and `faults` on the hostile-input cases (name holds
  # "Faults").
  set(costs)
  list(LENGTH T_COSTS n_costs)
  math(EXPR odd "${n_costs} % 2")
  if(odd)
    message(FATAL_ERROR "${target}: COSTS takes pairs of <case regex> <seconds>")
  endif()
  # The first pattern a case matches gives its cost.
  set(branch if)
  while(T_COSTS)
    list(POP_FRONT T_COSTS pattern seconds)
    if(NOT seconds MATCHES "^[0-9]+$")
      message(FATAL_ERROR "${target}: COSTS ${pattern}: '${seconds}' is not whole seconds")
    endif()
    string(REPLACE "\\" "\\\\" pattern "${pattern}")
    string(REPLACE "\"" "\\\"" pattern "${pattern}")
    string(APPEND costs
      "  ${branch}(t MATCHES \"${pattern}\")\n"
      "    set_tests_properties(\"\${t}\" PROPERTIES COST ${seconds})\n")
    set(branch elseif)
  endwhile()
  if(costs)
    string(APPEND costs "  endif()\n")
  endif()
  set(labels_file ${CMAKE_CURRENT_BINARY_DIR}/${target}_labels.cmake)
  file(WRITE ${labels_file}
    "foreach(t IN LISTS ${target}_TESTS)\n"
    "  set(labels \"${T_LABEL}\")\n"
    "  list(FIND labels faults has_faults)\n"
    "  if(t MATCHES \"Faults\" AND has_faults EQUAL -1)\n"
    "    list(APPEND labels faults)\n"
    "  endif()\n"
    "  set_tests_properties(\"\${t}\" PROPERTIES LABELS \"\${labels}\")\n"
    "${costs}"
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
  if(T_SHUFFLE_COST)
    set_tests_properties(${target}.shuffled PROPERTIES COST ${T_SHUFFLE_COST})
  endif()
endfunction()

# loopgrid_test_costs(<test> <seconds> ...): CTest's COST for tests declared with add_test
# (those of loopgrid_add_test take COSTS and SHUFFLE_COST), so the long ones start first in
# a build directory that has no timings of earlier runs yet. A test this build does not
# declare (a window run without a display server) is left out.
function(loopgrid_test_costs)
  set(pairs ${ARGN})
  while(pairs)
    list(POP_FRONT pairs name seconds)
    if(NOT seconds MATCHES "^[0-9]+$")
      message(FATAL_ERROR "loopgrid_test_costs: ${name}: '${seconds}' is not whole seconds")
    endif()
    if(TEST ${name})
      set_tests_properties(${name} PROPERTIES COST ${seconds})
    endif()
  endwhile()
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
