#!/usr/bin/env bash
# The layer check: each folder includes only itself and the folders below it,
# only platform/ includes operating-system headers, and lobby/ includes no SDL
# or OpenGL header (it reaches them through platform/ or the renderer). tests/, bench/ and
# tools/ may include anything. Prints each violation and exits 1 when there is
# one. Usage: scripts/check-layers.sh [source root] (default: this checkout).
#
# The order, lowest first, is cmake/layers.txt (the build reads the same
# list). framework/core/shell (library ostrel_shell) wires the core, the
# renderer and the window manager together, so it sits above the window and
# widget layers although it lives inside framework/core; only the lobby and
# the application above it may use it. Inside lobby/client, the client's
# concerns come in the order the client builds them, the client's own files
# above them all. Inside app/, the lobby window sits below the lobby view, and
# the program's own files above both.
set -euo pipefail
root=${1:-"$(dirname "$0")/.."}
cd "$root"

layers=$(grep -v '^[[:space:]]*\(#\|$\)' cmake/layers.txt)

# Operating-system headers: the C library's POSIX and Linux parts and the
# Windows API. The standard C and C++ headers are fine everywhere.
os_headers='unistd\.h|sys/.*|fcntl\.h|dlfcn\.h|signal\.h|csignal|spawn\.h|netinet/.*|arpa/.*|netdb\.h|poll\.h'
os_headers+='|pwd\.h|grp\.h|dirent\.h|termios\.h|pthread\.h|sched\.h|semaphore\.h|syslog\.h|ifaddrs\.h|net/.*'
os_headers+='|linux/.*|execinfo\.h|link\.h|elf\.h|libgen\.h|glob\.h|fnmatch\.h|wait\.h|utime\.h|ucontext\.h'
os_headers+='|windows\.h|winsock2?\.h|ws2tcpip\.h|shlobj\.h|direct\.h|io\.h|process\.h|tlhelp32\.h|psapi\.h'

# SDL's and the window systems' OpenGL headers.
graphics_headers='SDL2?/.*|SDL[_.].*|GL/.*|GLES[0-9]*/.*|EGL/.*|KHR/.*'

# Every #include line of the layered folders, "file:line:text", in one pass.
# A quoted include names a file beside the including one when there is one
# there, else a path from the root ("../x.h" and "./x.h" always the former).
# shellcheck disable=SC2086
grep -rnE --include='*.h' --include='*.hpp' --include='*.cpp' --include='*.cc' --include='*.c' \
  '^[[:space:]]*#[[:space:]]*include[[:space:]]*[<"]' platform framework lobby app 2>/dev/null |
  awk -v layers="$layers" -v os="^(${os_headers})$" -v graphics="^(${graphics_headers})$" '
    BEGIN { n = split(layers, order, /[ \n]+/); for (i = 1; i <= n; i++) rank[order[i]] = i }
    # The layer a path belongs to: its longest layer prefix, or "" for none.
    function layer_of(path,    best, i) {
      best = ""
      for (i = 1; i <= n; i++)
        if ((path == order[i] || index(path, order[i] "/") == 1) && length(order[i]) > length(best)) best = order[i]
      return best
    }
    # A path as the file system reads it: ".", empty parts (doubled
    # slashes) and a ".." with the part before it taken out.
    function normalise(path,    parts, np, out, no, i) {
      np = split(path, parts, "/")
      no = 0
      for (i = 1; i <= np; i++) {
        if (parts[i] == "" || parts[i] == ".") continue
        if (parts[i] == "..") { if (no > 0) no--; continue }
        out[++no] = parts[i]
      }
      path = ""
      for (i = 1; i <= no; i++) path = path (i > 1 ? "/" : "") out[i]
      return path
    }
    # The include as written, from the folder of the including file.
    function beside(file, header,    dir) {
      dir = file; sub(/\/[^\/]*$/, "", dir)
      return dir == file ? header : dir "/" header
    }
    function exists(path,    line, found) {
      found = (getline line < path) >= 0
      close(path)
      return found
    }
    {
      file = $0; sub(/:.*/, "", file)
      rest = substr($0, length(file) + 2); lineno = rest; sub(/:.*/, "", lineno)
      text = substr(rest, length(lineno) + 2)
      from = layer_of(file)
      # The layer is decided on the path the compiler opens: "a/../b.h",
      # "./b.h" and "a//b.h" are read as the file they name.
      if (match(text, /<[^>]+>/)) {
        written = substr(text, RSTART + 1, RLENGTH - 2)
        header = normalise(written)
        if (from != "platform" && header ~ os) {
          printf "%s:%s: includes the operating-system header <%s>; only platform/ may\n", file, lineno, written
          bad++
        }
        if ((from == "lobby" || index(from, "lobby/") == 1) && header ~ graphics) {
          printf "%s:%s: includes <%s>; lobby/ reaches SDL and OpenGL through platform/ or the renderer\n", file,
            lineno, written
          bad++
        }
        # A project header in angle brackets is checked like a quoted one.
        if (layer_of(header) == "" && header !~ /^(tests|bench|tools)\//) next
      } else {
        if (!match(text, /"[^"]+"/)) next
        written = substr(text, RSTART + 1, RLENGTH - 2)
        header = written
        # As the compiler does, a quoted include is looked for in the folder
        # of the including file first: "shell/console.h" in framework/core
        # is framework/core/shell/console.h. The file system follows the path
        # as written there (a ".." needs the folder before it).
        local = beside(file, header)
        header = normalise(header ~ /^\.\.?\// || exists(local) ? local : header)
      }
      to = layer_of(header)
      if (to == "") {
        if (header ~ /^(tests|bench|tools)\//) {
          printf "%s:%s: includes \"%s\"; program code may not use tests, benchmarks or tools\n", file, lineno, written
          bad++
        }
        next
      }
      if (rank[to] > rank[from]) {
        printf "%s:%s: %s includes \"%s\" from %s, a layer above it\n", file, lineno, from, written, to
        bad++
      }
    }
    END {
      if (bad) {
        line = layers; gsub(/[ \n]+/, ", ", line)
        printf "layer check: %d violation(s). Order, lowest first: %s\n", bad, line
        exit 1
      }
    }'
echo "layer check: every folder includes only the folders below it"
