#!/usr/bin/env bash
# The layer check: each folder includes only itself and the folders below it,
# only platform/ includes operating-system headers, and lobby/ includes no SDL
# or OpenGL header (it reaches them through platform/ or the renderer). tests/,
# bench/ and tools/ may include anything, and program code includes none of
# them. Prints each violation and exits 1 when there is one. Usage:
# scripts/check-layers.sh [source root] (default: this checkout).
#
# The order, lowest first, is cmake/layers.txt (the build reads the same
# list). framework/core/shell (library ostrel_shell) wires the core, the
# renderer and the window manager together, so it sits above the window and
# widget layers although it lives inside framework/core; only the lobby and
# the application above it may use it. Inside lobby/client, the client's
# concerns come in the order the client builds them, the client's own files
# above them all. Inside app/, the lobby window sits below the lobby view, and
# the program's own files above both.
#
# An include is judged by the file the compiler opens, not by how it is
# written: scripts/opened_includes.py runs every file through the preprocessor
# (macros, line continuations, digraphs, #include_next, relative paths and
# quoted system names all as the compiler reads them). It needs no build.
set -euo pipefail
root=${1:-"$(dirname "$0")/.."}
# Debian's own Python (install-deps.sh installs it): a python3 found first on
# the PATH may be a version manager's wrapper, which costs a second a run.
python=/usr/bin/python3
[ -x "$python" ] || python=python3
exec "$python" "$(dirname "$0")/opened_includes.py" "$root"
