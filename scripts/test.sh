#!/usr/bin/env bash
# Checks the layers first (scripts/check-layers.sh), installs what is missing,
# checks the format of every C++ file (scripts/check-format.sh; clang-format
# is one of the packages), then builds the test configuration and runs every test:
#  1. clang with AddressSanitizer + UBSan: all tests (the display ones under
#     one Xvfb server with Mesa llvmpipe), then the bounded fuzz runs;
#  2. ThreadSanitizer: the tests labelled "threaded", in a build of just those;
#  3. gcc without sanitizers, as the program ships: every test in RelWithDebInfo,
#     and the program in Release (as ./scripts/run.sh builds it), warnings as errors.
# Extra arguments go to every ctest run (for example -R Log).
set -euo pipefail
cd "$(dirname "$0")/.."
./scripts/check-layers.sh
./scripts/install-deps.sh
./scripts/check-format.sh

jobs=$(nproc)
common=(-G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++
        -DMARVOLUND_TESTS=ON -DMARVOLUND_WERROR=ON)

cmake -S . -B build/test "${common[@]}" -DMARVOLUND_SANITIZER=address -DMARVOLUND_BENCH=ON -DMARVOLUND_FUZZ=ON >/dev/null
cmake --build build/test -j "$jobs"
export ASAN_OPTIONS=detect_leaks=1:strict_string_checks=1:detect_stack_use_after_return=1
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
# -noreset: by default the server starts over whenever its last client leaves,
# and a program connecting in that moment is turned away (SDL would then run it
# without a window).
xvfb-run -a -s "-screen 0 1920x1080x24 -noreset" \
  ctest --test-dir build/test -j "$jobs" --output-on-failure --no-tests=ignore "$@"

cmake -S . -B build/tsan "${common[@]}" -DMARVOLUND_SANITIZER=thread >/dev/null
cmake --build build/tsan -j "$jobs"
export TSAN_OPTIONS=halt_on_error=1:second_deadlock_stack=1
# clang 14's ThreadSanitizer cannot map its shadow memory under the full
# address-space randomisation of newer kernels; run its tests without it.
setarch "$(uname -m)" -R \
  ctest --test-dir build/tsan -j "$jobs" -L threaded --output-on-failure --no-tests=ignore "$@"

gcc=(-G Ninja -DCMAKE_C_COMPILER=gcc -DCMAKE_CXX_COMPILER=g++ -DMARVOLUND_WERROR=ON)
cmake -S . -B build/gcc "${gcc[@]}" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DMARVOLUND_TESTS=ON >/dev/null
cmake --build build/gcc -j "$jobs"
xvfb-run -a -s "-screen 0 1920x1080x24 -noreset" \
  ctest --test-dir build/gcc -j "$jobs" --output-on-failure --no-tests=ignore "$@"
cmake -S . -B build/gcc-release "${gcc[@]}" -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build build/gcc-release -j "$jobs" --target marvolund
