#!/usr/bin/env bash
# The format check: every C++ file git tracks must be as clang-format
# (.clang-format) writes it. Prints the files that differ and exits 1 when
# there are any; `clang-format -i FILE` mends one.
set -euo pipefail
cd "$(dirname "$0")/.."
if ! command -v clang-format >/dev/null; then
  echo "format check: clang-format not found" >&2
  exit 1
fi
# One clang-format per batch of files; it names each file that differs.
bad=$(git ls-files -z '*.h' '*.cpp' '*.cc' '*.hpp' |
  xargs -0 -n 100 -P "$(nproc)" clang-format --dry-run -Werror 2>&1 >/dev/null |
  sed -n 's/^\([^:]*\):[0-9]*:[0-9]*: error: code should be clang-formatted.*/\1/p' | sort -u) || true
if [ -n "$bad" ]; then
  printf '%s\n' "$bad" | sort
  echo "format check: the files above differ from .clang-format (clang-format -i FILE)"
  exit 1
fi
echo "format check: every file follows .clang-format"
