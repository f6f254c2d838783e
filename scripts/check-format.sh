#!/usr/bin/env bash
# The format check: the lines changed since the merge base with main (or the
# commit given) must be as clang-format (.clang-format) writes them. Prints
# the differences and exits 1 when there are any. The tree is not reformatted
# wholesale, so only changed lines count.
# Usage: scripts/check-format.sh [base] (default: the merge base with main).
set -euo pipefail
cd "$(dirname "$0")/.."
base=${1:-$(git merge-base HEAD main 2>/dev/null || git rev-parse HEAD)}
if ! command -v git-clang-format >/dev/null; then
  echo "format check: git-clang-format not found" >&2
  exit 1
fi
out=$(git clang-format --quiet --diff "$base" -- '*.h' '*.cpp' '*.cc' '*.hpp' 2>&1) || true
if [ -n "$out" ] && [ "$out" != "no modified files to format" ] && [ "$out" != "clang-format did not modify any files" ]; then
  printf '%s\n' "$out"
  echo "format check: changed lines differ from .clang-format (run git clang-format $base)"
  exit 1
fi
echo "format check: changed lines follow .clang-format"
