# Runs one bounded fuzz pass (see marvolund_fuzz).
# -D FUZZER=program -D SECONDS=the run's length -D INPUT_TIMEOUT=seconds
# -D CORPUS=the folder it writes its finds to -D SCRATCH=its temporary folder
# -D SEEDS=seed folders (a list)
# -D MAX_LEN=the largest input -D EXPLORE_LEN=the largest input it makes
# Seeds as large as an input may be run slowly, and their mutations slower
# still: left at that size a run would do little but replay them. So when
# EXPLORE_LEN is below MAX_LEN the seeds are replayed whole once, then the
# rest of the run (at least half of it) explores inputs of at most
# EXPLORE_LEN bytes, starting from the seeds' beginnings.
# The fuzzer replays its whole corpus before it fuzzes: left to grow, it would
# make every run longer than the last, so the finds are emptied first.
file(REMOVE_RECURSE "${CORPUS}" "${SCRATCH}")
file(MAKE_DIRECTORY "${CORPUS}" "${SCRATCH}")
# What the target writes goes under the build folder, and goes with the run.
set(ENV{TMPDIR} "${SCRATCH}")

# The per-input limit is a hang guard: stretched by MARVOLUND_TEST_TIME_SCALE
# (rounded up to a whole factor) on busy machines.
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
# The list arrives with its semicolons escaped, which keeps it one word
# here: split it, or the fuzzer would take its seeds as one folder.
string(REPLACE "\\;" ";" seeds "${SEEDS}")
set(options -rss_limit_mb=4096 -timeout=${limit})

function(fuzz)
  execute_process(COMMAND "${FUZZER}" ${options} ${ARGN} "${CORPUS}" ${seeds} RESULT_VARIABLE rc)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "${FUZZER} ended with ${rc}")
  endif()
endfunction()

set(explore ${SECONDS})
if(MAX_LEN AND EXPLORE_LEN LESS MAX_LEN)
  string(TIMESTAMP start "%s")
  fuzz(-runs=0 -max_len=${MAX_LEN})
  string(TIMESTAMP now "%s")
  math(EXPR explore "${SECONDS} - (${now} - ${start})")
  math(EXPR half "(${SECONDS} + 1) / 2")
  if(explore LESS half)
    set(explore ${half})
  endif()
endif()
if(EXPLORE_LEN)
  fuzz(-max_total_time=${explore} -max_len=${EXPLORE_LEN})
else()
  fuzz(-max_total_time=${explore})
endif()
file(REMOVE_RECURSE "${SCRATCH}")
