# One short fuzz run (ctest -L fuzz): the target mutates its seeds into a scratch corpus
# for a fixed budget of seconds and inputs. A crash fails the test; the crashing input is
# kept in CRASHES for tests/fuzz/regressions/.
file(REMOVE_RECURSE ${SCRATCH})
file(MAKE_DIRECTORY ${SCRATCH} ${CRASHES})
separate_arguments(opts UNIX_COMMAND "${OPTIONS}")
string(REPLACE ";" " " shown "${opts}")
message(STATUS "${FUZZER} ${shown} -max_total_time=${SECONDS} -runs=${RUNS}")
execute_process(
  COMMAND ${FUZZER} ${opts} -max_total_time=${SECONDS} -runs=${RUNS} -seed=1
          -timeout=10 -rss_limit_mb=2048 -print_final_stats=1
          -artifact_prefix=${CRASHES} ${SCRATCH} ${SEEDS}
  RESULT_VARIABLE result)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "fuzzing found a fault (exit ${result}); the input is in ${CRASHES}")
endif()
