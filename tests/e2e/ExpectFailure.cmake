# Runs loopgrid with ARGS ("|"-separated) and passes when it exits non-zero and its output
# matches EXPECTED.
string(REPLACE "|" ";" args "${ARGS}")
execute_process(COMMAND ${LOOPGRID} ${args} RESULT_VARIABLE rc OUTPUT_VARIABLE out
  ERROR_VARIABLE err TIMEOUT 50)
set(all "${out}${err}")
if(rc EQUAL 0)
  message(FATAL_ERROR "expected a failure, but loopgrid exited 0:\n${all}")
endif()
if(NOT all MATCHES "${EXPECTED}")
  message(FATAL_ERROR "loopgrid failed (${rc}) without the expected message \"${EXPECTED}\":\n${all}")
endif()
message(STATUS "failed as expected (${rc}): ${all}")
