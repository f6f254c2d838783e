# Runs one bounded fuzz pass (see marvolund_fuzz) with its per-input time
# limit, a hang guard, stretched by MARVOLUND_TEST_TIME_SCALE (rounded up to
# a whole factor) for busy machines.
# -D FUZZER=program -D INPUT_TIMEOUT=seconds -D CORPUS=the folder it writes
# its finds to -D SCRATCH=its temporary folder -D ARGS=the other arguments (a list)
# The fuzzer replays its whole corpus before it fuzzes: left to grow, it would
# make every run longer than the last.
file(REMOVE_RECURSE "${CORPUS}" "${SCRATCH}")
file(MAKE_DIRECTORY "${CORPUS}" "${SCRATCH}")
# What the target writes goes under the build folder, and goes with the run.
set(ENV{TMPDIR} "${SCRATCH}")
set(scale "$ENV{MARVOLUND_TEST_TIME_SCALE}")
set(factor 1)
if(scale MATCHES "^([0-9]+)(\\.([0-9]*))?$")
  set(factor "${CMAKE_MATCH_1}")
  if(CMAKE_MATCH_3 MATCHES "[1-9]")
    math(EXPR factor "${factor} + 1")
  endif()
  if(factor LESS 1)
    set(factor 1)
  endif()
endif()
math(EXPR limit "${INPUT_TIMEOUT} * ${factor}")
# The test passes the list with its semicolons escaped, which keeps it one
# word here: split it, or the fuzzer gets one argument and ignores its seeds,
# its size limit and its memory limit.
string(REPLACE "\\;" ";" args "${ARGS}")
execute_process(COMMAND "${FUZZER}" ${args} -timeout=${limit} RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "${FUZZER} ended with ${rc}")
endif()
file(REMOVE_RECURSE "${SCRATCH}")
