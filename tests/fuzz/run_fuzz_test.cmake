# One fuzz target as a test: every saved reproducer of REGRESSIONS must pass,
# then the target fuzzes for SECONDS from the seeds (new inputs go to WORK).
# A finding is written beside WORK and fails the test.
file(GLOB cases LIST_DIRECTORIES false ${REGRESSIONS}/*)
if(cases)
  list(LENGTH cases count)
  message(STATUS "${count} saved reproducers")
  execute_process(COMMAND ${FUZZER} -rss_limit_mb=2048 -timeout=10 ${cases} RESULT_VARIABLE rc)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "a saved reproducer of ${REGRESSIONS} fails (exit ${rc})")
  endif()
endif()
file(MAKE_DIRECTORY ${WORK} ${WORK}-findings)
set(dict_option "")
if(DICT)
  set(dict_option -dict=${DICT})
endif()
execute_process(COMMAND ${FUZZER} ${dict_option} -max_total_time=${SECONDS} -rss_limit_mb=2048 -timeout=10
                        -print_final_stats=1 -artifact_prefix=${WORK}-findings/ ${WORK} ${SEEDS}
                RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "fuzzing found a problem (exit ${rc}); the input is in ${WORK}-findings")
endif()
