# Shared compile settings and the helpers every folder uses to declare its
# library, its tests and its benchmarks.

add_library(marvolund_options INTERFACE)
target_compile_options(marvolund_options INTERFACE -Wall -Wextra -Wpedantic -Wshadow -Wnon-virtual-dtor)
# gcc 12 warns -Wrestrict inside its own std::string code when optimising at
# -O3 (a known false positive of that release, fixed in gcc 13); a Release
# build printed it for every file that joins strings a certain way.
if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU" AND CMAKE_CXX_COMPILER_VERSION VERSION_LESS 13)
  target_compile_options(marvolund_options INTERFACE -Wno-restrict)
endif()
if(MARVOLUND_WERROR)
  target_compile_options(marvolund_options INTERFACE -Werror)
endif()
target_include_directories(marvolund_options INTERFACE ${PROJECT_SOURCE_DIR})

if(MARVOLUND_SANITIZER STREQUAL "address")
  set(_san -fsanitize=address,undefined -fno-sanitize-recover=undefined -fno-omit-frame-pointer)
elseif(MARVOLUND_SANITIZER STREQUAL "thread")
  set(_san -fsanitize=thread -fno-omit-frame-pointer)
elseif(NOT MARVOLUND_SANITIZER STREQUAL "")
  message(FATAL_ERROR "MARVOLUND_SANITIZER must be empty, address or thread")
endif()
if(_san)
  add_compile_options(${_san})
  add_link_options(${_san})
  # Line tables are all a sanitizer's report needs to name file and line, and
  # they compile and link faster than full debug info (which a debugger wants:
  # MARVOLUND_FULL_DEBUG_INFO).
  if(CMAKE_CXX_COMPILER_ID MATCHES "Clang" AND CMAKE_BUILD_TYPE STREQUAL "RelWithDebInfo"
     AND NOT MARVOLUND_FULL_DEBUG_INFO)
    add_compile_options(-gline-tables-only)
  endif()
endif()
# lld links the many test programs far faster than the default linker.
find_program(MARVOLUND_LLD ld.lld)
if(MARVOLUND_LLD)
  add_link_options(-fuse-ld=lld)
endif()

# MARVOLUND_PCH: the standard library's headers (and GoogleTest's, for the
# tests) are parsed once per build into a precompiled header that every
# library, and every test, reuses. Parsing them was most of each file's
# compile time. The test command turns it on in the sanitizer builds only, so
# the gcc build still shows a file that forgets an include.
set(MARVOLUND_PCH_STD_HEADERS
    <algorithm> <array> <atomic> <chrono> <cmath> <cstddef> <cstdint> <cstdio> <cstdlib> <cstring> <deque>
    <filesystem> <fstream> <functional> <limits> <map> <memory> <mutex> <optional> <set> <sstream>
    <stdexcept> <string> <string_view> <system_error> <thread> <unordered_map> <utility> <vector>)

# marvolund_use_pch(NAME library|test): NAME reuses the precompiled header of
# its kind, made the first time it is asked for. Each kind is compiled with the
# flags of the targets that reuse it (a different optimisation level or
# sanitizer would make clang refuse it).
function(marvolund_use_pch NAME KIND)
  if(NOT MARVOLUND_PCH)
    return()
  endif()
  set(pch marvolund_pch_${KIND})
  if(NOT TARGET ${pch})
    set(source ${PROJECT_BINARY_DIR}/${pch}.cpp)
    if(NOT EXISTS ${source})
      file(WRITE ${source} "")
    endif()
    add_library(${pch} OBJECT EXCLUDE_FROM_ALL ${source})
    target_link_libraries(${pch} PRIVATE marvolund_options)
    set(headers ${MARVOLUND_PCH_STD_HEADERS})
    if(KIND STREQUAL "library")
      marvolund_library_instrumentation(${pch})
    else()
      target_link_libraries(${pch} PRIVATE GTest::gmock GTest::gtest)
      marvolund_unoptimised_test(${pch})
      list(APPEND headers <gmock/gmock.h> <gtest/gtest.h>)
    endif()
    target_precompile_headers(${pch} PRIVATE ${headers})
  endif()
  target_precompile_headers(${NAME} REUSE_FROM ${pch})
endfunction()

# The fuzzers are guided by the coverage of the code they reach, which is
# almost all in the libraries: instrument them (the sanitizer runtime gives
# the other programs the hooks' empty defaults).
function(marvolund_library_instrumentation NAME)
  if(MARVOLUND_FUZZ AND NOT MARVOLUND_SANITIZER STREQUAL "thread")
    target_compile_options(${NAME} PRIVATE -fsanitize=fuzzer-no-link)
  endif()
endfunction()

# marvolund_library(NAME [SOURCES files...] [DEPS targets...])
# Without SOURCES, every .cpp of the calling folder is compiled. Libraries are
# built only when something uses them, so a ThreadSanitizer build of a few tests
# compiles only what those tests need.
function(marvolund_library NAME)
  cmake_parse_arguments(L "" "" "SOURCES;DEPS" ${ARGN})
  if(NOT L_SOURCES)
    file(GLOB L_SOURCES CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  endif()
  add_library(${NAME} STATIC EXCLUDE_FROM_ALL ${L_SOURCES})
  target_link_libraries(${NAME} PUBLIC marvolund_options ${L_DEPS})
  marvolund_library_instrumentation(${NAME})
  marvolund_use_pch(${NAME} library)
endfunction()

# A test's own sources are compiled without optimisation in every build: that
# halves their compile time, the larger part of the test builds, while the
# libraries and the program they test keep theirs. A benchmark's are too in
# the sanitizer builds, where it is only built, never run.
function(marvolund_unoptimised_test NAME)
  target_compile_options(${NAME} PRIVATE -O0)
endfunction()
function(marvolund_unoptimised_in_sanitizer_builds NAME)
  if(MARVOLUND_SANITIZER)
    marvolund_unoptimised_test(${NAME})
  endif()
endfunction()

# Tests have a home and a temporary folder in the build folder: what a test
# leaves there, or a test ended before it could clean up, stays out of the
# user's home and the machine's temporary folder.
set(MARVOLUND_TEST_HOME ${PROJECT_BINARY_DIR}/test-home)
set(MARVOLUND_TEST_TMPDIR ${PROJECT_BINARY_DIR}/test-tmp)
if(MARVOLUND_TESTS)
  file(MAKE_DIRECTORY ${MARVOLUND_TEST_HOME} ${MARVOLUND_TEST_TMPDIR})
endif()

# marvolund_test(NAME SOURCES files... [LIBS targets...] [THREADED] [DISPLAY] [OWN_DISPLAY]
#                [LABELS names...])
# THREADED: the test exercises threads; it also runs in the ThreadSanitizer build.
# DISPLAY: the test needs an X display and OpenGL (the test command runs ctest
#          under xvfb-run).
# OWN_DISPLAY: the test drives the pointer or keyboard (xdotool); each case
#         runs on an X server of its own (tests/support/own_display.sh, sized
#         by MARVOLUND_TEST_SCREEN), so no other test's window can take its
#         events and the cases still run side by side. SERIAL is its old name.
# PROGRAM: the test plays the real program (app/marvolund, named to it in
#          MARVOLUND_BIN, built before it); labelled "player": the test
#          command runs these in the Release build the program ships as.
# LABELS: more CTest labels (the test command selects by them). Every case is
#         also labelled with NAME, so ctest -L selects one program's cases.
# LOCK name: the cases share a file (named in ENVIRONMENT); no two of them run
#            at the same time, while other tests still do.
# Each GoogleTest case becomes its own CTest test, so ctest -j spreads them.
function(marvolund_test NAME)
  cmake_parse_arguments(T "THREADED;DISPLAY;OWN_DISPLAY;SERIAL;PROGRAM" "TIMEOUT;LOCK" "SOURCES;LIBS;ENVIRONMENT;LABELS"
                        ${ARGN})
  if(MARVOLUND_SANITIZER STREQUAL "thread" AND NOT T_THREADED)
    return()
  endif()
  add_executable(${NAME} ${T_SOURCES})
  target_link_libraries(${NAME} PRIVATE marvolund_options ${T_LIBS} GTest::gmock GTest::gtest GTest::gtest_main)
  marvolund_unoptimised_test(${NAME})
  marvolund_use_pch(${NAME} test)
  set(labels ${NAME} ${T_LABELS})
  if(T_THREADED)
    list(APPEND labels threaded)
  endif()
  if(T_PROGRAM)
    list(APPEND labels player)
    list(APPEND T_ENVIRONMENT "MARVOLUND_BIN=${CMAKE_BINARY_DIR}/app/marvolund")
    add_dependencies(${NAME} marvolund)
    # One target builds every player test (the test command's Release pass).
    if(NOT TARGET marvolund_player_tests)
      add_custom_target(marvolund_player_tests)
    endif()
    add_dependencies(marvolund_player_tests ${NAME})
  endif()
  set(display_env "")
  if(T_DISPLAY)
    list(APPEND labels display)
    target_link_libraries(${NAME} PRIVATE marv_test_display)
    # Mesa's driver is unloaded when SDL closes the display, so what it keeps
    # until exit shows up as leaks from an unknown module that no suppression
    # can name. Leaks are checked in the headless tests.
    set(display_env "LSAN_OPTIONS=detect_leaks=0")
  endif()
  if(T_SERIAL)
    set(T_OWN_DISPLAY TRUE)
  endif()
  # Tests that drive the real program run longest: started first (a fresh
  # build has no timings of its own), they do not trail the run at its end.
  set(cost 0)
  if(T_OWN_DISPLAY)
    list(APPEND labels own_display)
    set_property(TARGET ${NAME} PROPERTY CROSSCOMPILING_EMULATOR ${PROJECT_SOURCE_DIR}/tests/support/own_display.sh)
    set(cost 1000)
  endif()
  # A guard against a hang only: a test of the real engine or of the whole
  # program may take minutes on a loaded machine.
  if(NOT T_TIMEOUT)
    set(T_TIMEOUT 600)
  endif()
  set(env "MARVOLUND_SOURCE_DIR=${PROJECT_SOURCE_DIR}" "HOME=${MARVOLUND_TEST_HOME}" "TMPDIR=${MARVOLUND_TEST_TMPDIR}"
          "SDL_AUDIODRIVER=dummy" ${display_env} ${T_ENVIRONMENT})
  # gtest_discover_tests flattens its property list, so a list value (the
  # environment, several labels) would lose all but its first element. Those
  # two are set by a script that ctest runs after the discovered tests exist.
  gtest_discover_tests(${NAME}
    DISCOVERY_MODE PRE_TEST
    DISCOVERY_TIMEOUT 60
    PROPERTIES TIMEOUT ${T_TIMEOUT})
  set(lock "")
  if(T_LOCK)
    set(lock "RESOURCE_LOCK ${T_LOCK}")
  endif()
  set(props_script ${CMAKE_CURRENT_BINARY_DIR}/${NAME}_properties.cmake)
  file(CONFIGURE OUTPUT ${props_script} CONTENT [==[
foreach(test_name IN LISTS @NAME@_TESTS)
  set_tests_properties("${test_name}" PROPERTIES ENVIRONMENT "@env@" LABELS "@labels@" COST @cost@ @lock@)
endforeach()
]==] @ONLY)
  set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES ${props_script})
endfunction()

# marvolund_bench(NAME SOURCES files... [LIBS targets...])
function(marvolund_bench NAME)
  cmake_parse_arguments(B "" "" "SOURCES;LIBS" ${ARGN})
  add_executable(${NAME} ${B_SOURCES})
  target_link_libraries(${NAME} PRIVATE marvolund_options ${B_LIBS} benchmark::benchmark benchmark::benchmark_main)
  marvolund_unoptimised_in_sanitizer_builds(${NAME})
endfunction()

# marvolund_fuzz(NAME SOURCES files... [LIBS targets...] [SECONDS n] [SEEDS folder]
#                [MAX_LEN bytes] [EXPLORE_LEN bytes] [INPUT_TIMEOUT seconds])
# A libFuzzer target (clang), registered as a CTest test that fuzzes for a
# bounded time, starting from the seed inputs in SEEDS (read only; what it
# finds goes to a folder in the build tree, emptied at each run so that past
# runs' finds do not lengthen the next run's start). Inputs are at most
# MAX_LEN bytes. With MAX_LEN, the seeds are replayed whole once and the rest
# of the run (at least half of it) explores inputs of at most EXPLORE_LEN
# (default: MAX_LEN, at most 4096; see cmake/RunFuzz.cmake). The target's
# temporary folder is in the build tree, removed after the run. An input that
# runs longer than INPUT_TIMEOUT (default 20 s, times MARVOLUND_TEST_TIME_SCALE)
# is a failure. Only built when MARVOLUND_FUZZ is on.
function(marvolund_fuzz NAME)
  cmake_parse_arguments(F "" "SECONDS;SEEDS;MAX_LEN;EXPLORE_LEN;INPUT_TIMEOUT" "SOURCES;LIBS" ${ARGN})
  if(NOT MARVOLUND_FUZZ OR MARVOLUND_SANITIZER STREQUAL "thread")
    return()
  endif()
  if(NOT F_SECONDS)
    set(F_SECONDS 60)
  endif()
  add_executable(${NAME} ${F_SOURCES})
  target_compile_options(${NAME} PRIVATE -fsanitize=fuzzer)
  target_link_options(${NAME} PRIVATE -fsanitize=fuzzer)
  target_link_libraries(${NAME} PRIVATE marvolund_options ${F_LIBS})
  if(NOT F_INPUT_TIMEOUT)
    set(F_INPUT_TIMEOUT 20)
  endif()
  if(F_MAX_LEN AND NOT F_EXPLORE_LEN)
    set(F_EXPLORE_LEN 4096)
    if(F_MAX_LEN LESS 4096)
      set(F_EXPLORE_LEN ${F_MAX_LEN})
    endif()
  endif()
  set(corpus ${CMAKE_CURRENT_BINARY_DIR}/${NAME}_corpus)
  file(MAKE_DIRECTORY ${corpus})
  # Seeds written at build time by marvolund_fuzz_seed (see below).
  set(made_seeds ${CMAKE_CURRENT_BINARY_DIR}/${NAME}_made_seeds)
  file(MAKE_DIRECTORY ${made_seeds})
  # A hang guard: the replay of large seeds may outlast the run's own length,
  # by two inputs' guards on a busy machine.
  math(EXPR timeout "${F_SECONDS} * 2 + 120 + 2 * ${F_INPUT_TIMEOUT}")
  string(REPLACE ";" "\\;" seeds "${made_seeds};${F_SEEDS}")
  add_test(NAME ${NAME}
           COMMAND ${CMAKE_COMMAND} -DFUZZER=$<TARGET_FILE:${NAME}> -DSECONDS=${F_SECONDS}
                   -DINPUT_TIMEOUT=${F_INPUT_TIMEOUT} -DCORPUS=${corpus} -DSCRATCH=${CMAKE_CURRENT_BINARY_DIR}/${NAME}_tmp
                   -DMAX_LEN=${F_MAX_LEN} -DEXPLORE_LEN=${F_EXPLORE_LEN} "-DSEEDS=${seeds}"
                   -P ${PROJECT_SOURCE_DIR}/cmake/RunFuzz.cmake)
  # Started early, as the long tests are (see marvolund_test).
  set_tests_properties(${NAME} PROPERTIES LABELS fuzz TIMEOUT ${timeout} COST ${F_SECONDS}
                                          ENVIRONMENT HOME=${MARVOLUND_TEST_HOME})
endfunction()

# marvolund_fuzz_seed(FUZZ target NAME file BYTES n ITEM text [PREFIX text] [SEPARATOR text]
#                     [SUFFIX text] [GZIP unpacked])
# A seed input of a fuzz target written at build time (tests/support/
# fuzz_seed_writer.cpp) rather than kept in git: PREFIX, then ITEM repeated,
# SEPARATOR (default a line feed) between them, then SUFFIX, as many items as
# fit in BYTES; "@I@" in ITEM becomes the item's number; \n and \t in the
# texts (written "\\n" in CMake) a line feed and a tab, "@CR@" a carriage
# return, "@xHH@" the byte of hexadecimal value HH (a zero byte too). With
# GZIP the items fill that many bytes and the seed is the text gzip-compressed,
# which must still fit in BYTES (the build fails otherwise). The bounded runs
# rarely grow an input near their size limit by themselves.
function(marvolund_fuzz_seed)
  # Each argument as given: a list split of ARGN would stop at a lone "[".
  cmake_parse_arguments(PARSE_ARGV 0 S "" "FUZZ;NAME;BYTES;ITEM;PREFIX;SEPARATOR;SUFFIX;GZIP" "")
  if(NOT TARGET ${S_FUZZ})
    return()
  endif()
  # An empty SEPARATOR ("") joins the items directly: only one not given at
  # all is a line feed.
  set(separator_given FALSE)
  math(EXPR last "${ARGC} - 1")
  foreach(i RANGE ${last})
    if("${ARGV${i}}" STREQUAL "SEPARATOR")
      set(separator_given TRUE)
    endif()
  endforeach()
  if(NOT separator_given)
    set(S_SEPARATOR "\\n")
  endif()
  set(gzip "")
  if(S_GZIP)
    set(gzip --gzip ${S_GZIP})
  endif()
  set(seed ${CMAKE_CURRENT_BINARY_DIR}/${S_FUZZ}_made_seeds/${S_NAME})
  add_custom_command(OUTPUT ${seed}
                     COMMAND fuzz_seed_writer ${gzip} ${seed} ${S_BYTES} "${S_PREFIX}" "${S_ITEM}" "${S_SEPARATOR}" "${S_SUFFIX}"
                     DEPENDS fuzz_seed_writer VERBATIM)
  add_custom_target(${S_FUZZ}_${S_NAME}_seed DEPENDS ${seed})
  add_dependencies(${S_FUZZ} ${S_FUZZ}_${S_NAME}_seed)
endfunction()

# marvolund_fuzz_readers(SOURCE file LIBS targets... DEFINE macro READERS names...
#                        MAX_LEN bytes [INPUT_TIMEOUT seconds])
# One bounded fuzz run (5 s) per reader of one fuzz source: the target
# NAME_fuzz is built with DEFINE set to the reader's place in READERS (0, 1,
# ...) and starts from the seeds in fuzz_seeds/NAME beside the source.
# INPUT_TIMEOUT is each input's hang guard (see marvolund_fuzz).
function(marvolund_fuzz_readers)
  cmake_parse_arguments(R "" "SOURCE;DEFINE;MAX_LEN;INPUT_TIMEOUT" "LIBS;READERS" ${ARGN})
  set(reader 0)
  foreach(name IN LISTS R_READERS)
    marvolund_fuzz(${name}_fuzz SOURCES ${R_SOURCE} LIBS ${R_LIBS} SECONDS 5 MAX_LEN ${R_MAX_LEN}
                   INPUT_TIMEOUT ${R_INPUT_TIMEOUT} SEEDS ${CMAKE_CURRENT_SOURCE_DIR}/fuzz_seeds/${name})
    if(TARGET ${name}_fuzz)
      target_compile_definitions(${name}_fuzz PRIVATE ${R_DEFINE}=${reader})
    endif()
    math(EXPR reader "${reader} + 1")
  endforeach()
endfunction()
