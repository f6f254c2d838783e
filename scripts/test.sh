#!/usr/bin/env bash
# The test command. Installs what is missing (scripts/install-deps.sh), checks
# the layers (scripts/check-layers.sh, which reads the includes through the
# compiler it installs), checks the format of every C++ file
# (scripts/check-format.sh), then runs these passes:
#  asan       clang with AddressSanitizer + UBSan, line tables only, linked by
#             lld: builds everything (program, tools, tests, benchmarks,
#             fuzzers) and runs every test and the bounded fuzz runs. Display
#             tests share one Xvfb server (1920x1080); tests that drive the
#             pointer and keyboard each get an Xvfb server of their own
#             (tests/support/own_display.sh), so they run side by side.
#             Both sanitizer builds reuse precompiled standard and GoogleTest
#             headers (MARVOLUND_PCH).
#  layout     the tests labelled "layout" again, each on a 2560x1440 server
#             (the player tests among them in the gcc build).
#  tsan       ThreadSanitizer: the tests labelled "threaded", in a build of
#             just those; run beside the gcc passes, its output after theirs.
#  gcc        gcc, Release (as the program ships and run.sh builds it),
#             warnings as errors: the program, its tools, the player tests
#             (label "player": those that play the real program) and the test
#             programs named in gcc_tests below, whose tests then run: the
#             player tests again, on the program as players get it (a faster
#             program meets other timings), and parsing, hashing, archives,
#             paths and settings, where two compilers' optimisers may
#             disagree, and the C library's heap, which the sanitizers'
#             allocators replace; then the player tests labelled "layout" on
#             2560x1440 servers. A test's own sources are compiled at -O0 in
#             every build; what they test keeps its optimisation.
# A failing pass does not stop the others (a pass whose build failed skips
# its tests). The command ends with one line per pass (its wall time and the
# CPU seconds it used) and "N passed, N failed" over the passes; the exit
# status is non-zero when any pass failed.
# Extra arguments go to every ctest run (for example -R Log).
# MARVOLUND_TEST_JOBS sets the parallel jobs (default: the number of cores).
# ccache is used when installed.
set -uo pipefail
cd "$(dirname "$0")/.."
./scripts/install-deps.sh || exit 1
./scripts/check-layers.sh || layers_failed=1

jobs=${MARVOLUND_TEST_JOBS:-$(nproc)}
launcher=()
if command -v ccache >/dev/null; then
  launcher=(-DCMAKE_C_COMPILER_LAUNCHER=ccache -DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
  # Without these ccache compiles every file that uses a precompiled header.
  export CCACHE_SLOPPINESS=pch_defines,time_macros,include_file_mtime,include_file_ctime
fi
clang=(-G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++
       -DMARVOLUND_TESTS=ON -DMARVOLUND_WERROR=ON -DMARVOLUND_PCH=ON "${launcher[@]}")
# The test programs built by gcc, and run.
gcc_tests=(app_startup_test app_marvolund_app_test lobby_protocol_test lobby_helpers_test lobby_settings_test
           lobby_state_test lobby_autohost_text_test map_city_hash_test smf_map_test map_archive_test
           map_name_keys_test start_script_test content_files_test core_json_file_test core_paths_test
           core_text_editing_test core_key_binding_test core_grid_vec_test core_job_system_test
           child_process_test heap_reserve_test)

export ASAN_OPTIONS=detect_leaks=1:strict_string_checks=1:detect_stack_use_after_return=1
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
export TSAN_OPTIONS=halt_on_error=1:second_deadlock_stack=1

side_dir=$(mktemp -d)
trap 'rm -rf "$side_dir"' EXIT
# Each pass appends its line to the summary file of the chain it runs in.
summary_file=$side_dir/main.summary
# Sets cpu to the CPU seconds (user + system) of this shell's finished
# children. `times` must run in the shell that ran the pass: a chain run in a
# subshell beside another counts only its own children, as it should.
cpu=0
cpu_seconds() {
  local file=$side_dir/times.$BASHPID
  times >"$file"
  # The second line, "XmY.YYYs XmY.YYYs": the children's user and system time.
  read -r cpu <<<"$(awk 'NR == 2 { t = 0; for (i = 1; i <= 2; ++i) { split($i, p, "m"); sub("s", "", p[2]); t += p[1] * 60 + p[2] }
                 printf "%d", t }' "$file")"
}
# pass NAME COMMAND...: runs the command, notes its outcome and cost.
pass() {
  local name=$1 start before status
  shift
  start=$(date +%s)
  cpu_seconds
  before=$cpu
  echo "=== $name: $*"
  "$@"
  status=$?
  cpu_seconds
  local wall=$(($(date +%s) - start)) used=$((cpu - before))
  if [ "$status" = 0 ]; then
    printf '%-16s passed  %6ds wall %7ds CPU\n' "$name" "$wall" "$used" >>"$summary_file"
  else
    printf '%-16s FAILED  %6ds wall %7ds CPU (exit %d)\n' "$name" "$wall" "$used" "$status" >>"$summary_file"
  fi
  return "$status"
}
skip() { printf '%-16s FAILED  not run: %s\n' "$1" "$2" >>"$summary_file"; }

format() { ./scripts/check-format.sh; }
layers() { [ -z "${layers_failed:-}" ]; }
build() {
  local dir=$1
  shift
  cmake -S . -B "$dir" "$@" >/dev/null && cmake --build "$dir" -j "$jobs" ${targets[@]+--target "${targets[@]}"}
}
ctest_args=(-j "$jobs" --output-on-failure --no-tests=ignore)
# -noreset: by default the server starts over whenever its last client leaves,
# and a program connecting in that moment is turned away (SDL would then run it
# without a window).
on_display=(xvfb-run -a -s "-screen 0 1920x1080x24 -noreset")

pass layers layers
pass format format

targets=()
if pass asan-build build build/test "${clang[@]}" -DMARVOLUND_SANITIZER=address -DMARVOLUND_BENCH=ON -DMARVOLUND_FUZZ=ON
then
  pass asan "${on_display[@]}" ctest --test-dir build/test "${ctest_args[@]}" "$@"
  pass layout-2560 env MARVOLUND_TEST_SCREEN=2560x1440x24 \
    ctest --test-dir build/test "${ctest_args[@]}" -L '^layout$' -LE '^player$' "$@"
else
  skip asan "the build failed"
  skip layout-2560 "the build failed"
fi

# The ThreadSanitizer passes run beside the gcc passes: each chain leaves
# cores idle the other takes (the tsan tests and the Release player tests
# mostly wait on their programs and servers), so the two together take little
# longer than the longer alone. The tsan chain's output follows the gcc
# chain's.
(
  summary_file=$side_dir/tsan.summary
  targets=()
  if pass tsan-build build build/tsan "${clang[@]}" -DMARVOLUND_SANITIZER=thread; then
    # clang 14's ThreadSanitizer cannot map its shadow memory under the full
    # address-space randomisation of newer kernels; run its tests without it.
    pass tsan setarch "$(uname -m)" -R ctest --test-dir build/tsan "${ctest_args[@]}" -L '^threaded$' "$@"
  else
    skip tsan "the build failed"
  fi
) >"$side_dir/tsan.log" 2>&1 &
tsan_chain=$!

targets=(marvolund marvolund-paths marvolund_player_tests "${gcc_tests[@]}")
if pass gcc-build build build/gcc -G Ninja -DCMAKE_BUILD_TYPE=Release -DCMAKE_C_COMPILER=gcc -DCMAKE_CXX_COMPILER=g++ \
  -DMARVOLUND_WERROR=ON -DMARVOLUND_TESTS=ON "${launcher[@]}"; then
  label=$(IFS='|'; echo "^(player|${gcc_tests[*]})\$")
  pass gcc "${on_display[@]}" ctest --test-dir build/gcc "${ctest_args[@]}" -L "$label" "$@"
  pass gcc-layout-2560 env MARVOLUND_TEST_SCREEN=2560x1440x24 \
    ctest --test-dir build/gcc "${ctest_args[@]}" -L '^layout$' "$@"
else
  skip gcc "the build failed"
  skip gcc-layout-2560 "the build failed"
fi
wait "$tsan_chain"
echo
echo "=== tsan-build, tsan (run beside the gcc passes)"
cat "$side_dir/tsan.log"

echo
echo "=== Summary (wall time and CPU seconds of each pass, $jobs jobs; tsan beside gcc)"
cat "$side_dir/main.summary" "$side_dir/tsan.summary"
failed=$(grep -c ' FAILED ' "$side_dir/main.summary" "$side_dir/tsan.summary" | awk -F: '{ n += $2 } END { print n }')
passed=$(grep -c ' passed ' "$side_dir/main.summary" "$side_dir/tsan.summary" | awk -F: '{ n += $2 } END { print n }')
echo "$passed passed, $failed failed"
[ "$failed" = 0 ]
