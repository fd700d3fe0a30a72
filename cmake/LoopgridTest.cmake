# loopgrid_add_test(<target> LABEL <label> SOURCES ... [LIBS ...])
# One GoogleTest executable per layer; every test case becomes a CTest test
# carrying the layer's label.
#
# Outside CI a listed source that does not exist yet is skipped with a warning, so one
# developer's half-written test list does not stop everyone else's configure; in CI
# (CI=true) it is an error.
function(loopgrid_add_test target)
  cmake_parse_arguments(T "" "LABEL" "SOURCES;LIBS" ${ARGN})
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
  gtest_discover_tests(${target}
    PROPERTIES LABELS ${T_LABEL}
    DISCOVERY_TIMEOUT 120
    NO_PRETTY_VALUES)
endfunction()
