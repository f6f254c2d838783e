#!/usr/bin/env python3
"""The layer check's reader: which file includes which, as the compiler opens them.

Every source of the layered folders goes through the C++ preprocessor with
the project's include folder (a batch of them at a time, as one unit that
includes each), and the check reads what it printed: each include directive
as the preprocessor read it (-dI) and the file it opened (its line markers).
Whatever a macro, a line continuation, a digraph, an #include_next, a
relative path or a quoted system name makes of an include, the file opened is
the one judged, at the line of its include. A header no source includes is
read the same way.

The build's dependency lists are not used: they are as old as the last build,
there is none before the first, and they do not say which file included
which. What lies outside the project is not read either: a system header is
an empty file of the same name in a folder searched after the project's, so
it is judged by the name the compiler looked for; reading the real ones
would cost twenty times the rest. The whole tree takes a few CPU seconds.

Usage: opened_includes.py ROOT (scripts/check-layers.sh calls it). Prints each
violation; exit status 1 when there is one (or a file cannot be read as the
compiler reads it), else 0.
"""

import concurrent.futures
import os
import re
import shutil
import subprocess
import sys
import tempfile

TOP_FOLDERS = ("platform", "framework", "lobby", "app")
SOURCES = (".c", ".cc", ".cpp", ".cxx")
HEADERS = (".h", ".hh", ".hpp", ".hxx", ".inl", ".ipp", ".tcc", ".inc")

# Operating-system headers: the C library's POSIX and Linux parts, the window
# system and the Windows API. The standard C and C++ headers are fine
# everywhere.
OS_HEADERS = re.compile(
    r"^(unistd\.h|sys/.*|fcntl\.h|dlfcn\.h|signal\.h|csignal|spawn\.h|netinet/.*|arpa/.*|netdb\.h|poll\.h"
    r"|pwd\.h|grp\.h|dirent\.h|termios\.h|pthread\.h|sched\.h|semaphore\.h|syslog\.h|ifaddrs\.h|net/.*"
    r"|linux/.*|execinfo\.h|link\.h|elf\.h|libgen\.h|glob\.h|fnmatch\.h|wait\.h|utime\.h|ucontext\.h|malloc\.h"
    r"|features\.h|bits/.*|asm/.*|asm-generic/.*|gnu/.*|X11/.*|xcb/.*|wayland-.*"
    r"|windows\.h|winsock2?\.h|ws2tcpip\.h|shlobj\.h|direct\.h|io\.h|process\.h|tlhelp32\.h|psapi\.h)$"
)
# SDL's and the window systems' OpenGL headers.
GRAPHICS_HEADERS = re.compile(r"^(SDL2?/.*|SDL[_.].*|GL/.*|GLES[0-9]*/.*|EGL/.*|KHR/.*)$")

# A missing file the preprocessor names: "name: No such file or directory", or
# an #include_next with no folder left to search.
MISSING = re.compile(r"fatal error: (.+?): No such file or directory|no include path in which to search for (\S+)")
DIRECTIVE = re.compile(r"^#\s*(include|include_next|import)\s+([<\"].*[>\"])\s*$")
MARKER = re.compile(r'^# (\d+) "((?:[^"\\]|\\.)*)"((?: \d)*)$')
# The spellings the files hold, to make the stand-ins before the first run.
SPELLED = re.compile(r'[<"]([^<>"\s]+)[>"]')

BATCH = 24


def read_layers(root):
    with open(os.path.join(root, "cmake", "layers.txt"), encoding="utf-8") as f:
        return [line.strip() for line in f if line.strip() and not line.strip().startswith("#")]


def layer_of(path, layers):
    best = ""
    for layer in layers:
        if (path == layer or path.startswith(layer + "/")) and len(layer) > len(best):
            best = layer
    return best


def find_preprocessor():
    for name in (os.environ.get("CXX", ""), "g++", "clang++", "c++"):
        if name and shutil.which(name):
            return shutil.which(name)
    return None


def system_folders(compiler):
    """The compiler's own include folders, longest first."""
    run = subprocess.run([compiler, "-x", "c++", "-E", "-v", "-"], input="", capture_output=True, text=True)
    folders, inside = [], False
    for line in run.stderr.splitlines():
        if line.startswith("#include <...> search starts here"):
            inside = True
        elif line.startswith("End of search list"):
            break
        elif inside:
            folders.append(os.path.normpath(line.strip().split(" (")[0]))
    folders.append("/usr/include")
    return sorted(set(folders), key=len, reverse=True)


def project_files(root):
    found = []
    for top in TOP_FOLDERS:
        for folder, dirs, files in os.walk(os.path.join(root, top)):
            dirs.sort()
            for name in sorted(files):
                if name.endswith(SOURCES + HEADERS):
                    found.append(os.path.relpath(os.path.join(folder, name), root))
    return found


def make_stand_in(stubs, name):
    path = os.path.normpath(os.path.join(stubs, name))
    if not path.startswith(stubs + os.sep):
        return False
    if os.path.exists(path):
        return os.path.isfile(path)
    # The folders as written too: the compiler follows "a/../b.h" through a.
    os.makedirs(os.path.join(stubs, os.path.dirname(name)), exist_ok=True)
    os.makedirs(os.path.dirname(path), exist_ok=True)
    open(path, "w").close()
    return True


class Reader:
    """Reads a batch of files as one translation unit that includes each of
    them, with -dI: the preprocessor prints every include directive as it read
    it (macros expanded, continuations joined, digraphs spelled out), each in
    its file, and enters the file it opens. A header some earlier file of the
    batch entered is not entered again (#pragma once): its directive is
    resolved as the compiler resolves it, with the same search order."""

    def __init__(self, root, compiler, stubs):
        self.root = root
        self.compiler = compiler
        self.stubs = stubs

    def read(self, files):
        """(edges, problems): (includer, line, opened) for each include met."""
        with tempfile.NamedTemporaryFile("w", suffix=".cpp", dir=self.stubs, delete=False) as batch:
            for name in files:
                batch.write(f'#include "{os.path.join(self.root, name)}"\n')
        args = [self.compiler, "-E", "-dI", "-w", "-std=c++20", "-nostdinc", "-nostdinc++", "-I", self.root]
        args += ["-idirafter", self.stubs, "-x", "c++", batch.name]
        for _ in range(50):
            run = subprocess.run(args, cwd=self.root, capture_output=True, text=True, errors="replace")
            missing = [a or b for a, b in MISSING.findall(run.stderr)]
            if run.returncode == 0 or not missing:
                break
            if not any(make_stand_in(self.stubs, name) for name in missing):
                break
        os.unlink(batch.name)
        problems = []
        if run.returncode != 0:
            problems = [line for line in run.stderr.splitlines() if "error" in line] or [run.stderr.strip()]
        return self.edges(run.stdout, batch.name), problems

    def resolve(self, includer, spelling, following):
        """The file the compiler opens for a directive it did not enter."""
        name = spelling[1:-1]
        if os.path.isabs(name):
            folders = [""]
        elif following:
            folders = [self.stubs]
        elif spelling.startswith('"'):
            folders = [os.path.dirname(includer), self.root, self.stubs]
        else:
            folders = [self.root, self.stubs]
        for folder in folders:
            path = os.path.join(folder, name)
            if os.path.isfile(path):
                return path
        return os.path.join(self.stubs, name)

    def edges(self, output, batch):
        found = set()
        stack = []  # [file, line, its include] of each file entered, innermost last
        pending = None  # [includer, line, spelling, following] of the last directive

        def settle():
            # The directive's file was not entered: one the batch met before.
            nonlocal pending
            if pending:
                includer, line, spelling, following = pending
                found.add((includer, line, self.resolve(includer, spelling, following)))
                stack[-1][1] += 1
                pending = None

        for text in output.splitlines():
            directive = DIRECTIVE.match(text)
            if directive and stack:
                settle()
                pending = [stack[-1][0], stack[-1][1], directive.group(2), directive.group(1) == "include_next"]
                continue
            marker = MARKER.match(text) if text.startswith("# ") else None
            if not marker:
                settle()
                if stack:
                    stack[-1][1] += 1
                continue
            number, name, flags = int(marker.group(1)), marker.group(2), marker.group(3).split()
            if name.startswith("<"):
                continue
            name = os.path.normpath(os.path.join(self.root, name))
            if "1" in flags and stack:
                line = pending[1] if pending else stack[-1][1]
                stack.append([name, 1, (stack[-1][0], line, name)])
                pending = None
            elif "2" in flags and stack:
                # Back in `name` on the line after the include of the file
                # just left; files left on the way were included where their
                # includers stood.
                settle()
                while len(stack) > 1 and stack[-1][0] != name:
                    includer, line, child = stack.pop()[2]
                    found.add((includer, number - 1 if stack[-1][0] == name else line, child))
                stack[-1][1] = number
            elif number == 0 or not stack:
                settle()
                stack = [[name, number, None]]
            else:
                if pending and pending[0] == name:
                    pending[1] = number
                else:
                    settle()
                stack[-1][1] = number
        if stack:
            settle()
        while len(stack) > 1:
            found.add(stack.pop()[2])
        return {edge for edge in found if edge[0] != batch}


def main():
    root = os.path.abspath(sys.argv[1] if len(sys.argv) > 1 else ".")
    layers = read_layers(root)
    rank = {layer: i + 1 for i, layer in enumerate(layers)}
    compiler = find_preprocessor()
    if not compiler:
        print("layer check: no C++ preprocessor (g++, clang++ or c++) to read the includes with")
        return 1
    files = project_files(root)
    with tempfile.TemporaryDirectory(prefix="layer-check-") as stubs:
        stubs = os.path.realpath(stubs)
        for name in files:
            with open(os.path.join(root, name), encoding="utf-8", errors="replace") as f:
                for line in f:
                    if "include" in line:
                        for spelled in SPELLED.findall(line):
                            if not os.path.exists(os.path.join(root, spelled)):
                                make_stand_in(stubs, spelled)
        reader = Reader(root, compiler, stubs)
        sources = [f for f in files if f.endswith(SOURCES)]
        edges, problems = run_all(reader, sources)
        opened = {name_in(root, stubs, [], header)[0] for _, _, header in edges}
        alone = [f for f in files if f.endswith(HEADERS) and f not in opened]
        more_edges, more_problems = run_all(reader, alone)
        edges |= more_edges
        problems += more_problems
        system = system_folders(compiler)
        violations = judge(root, stubs, system, layers, rank, edges)
    for problem in problems:
        print(f"{problem} (the layer check reads every file as the compiler does)")
    for violation in violations:
        print(violation)
    bad = len(violations) + len(problems)
    if bad:
        print(f"layer check: {bad} violation(s). Order, lowest first: {', '.join(layers)}")
        return 1
    print("layer check: every folder includes only the folders below it")
    return 0


def run_all(reader, files):
    edges, problems = set(), []
    batches = [files[i : i + BATCH] for i in range(0, len(files), BATCH)]
    with concurrent.futures.ThreadPoolExecutor(max_workers=os.cpu_count() or 2) as pool:
        for found, trouble in pool.map(reader.read, batches):
            edges |= found
            problems += trouble
    return edges, problems


def name_in(root, stubs, system, path):
    """(name, where): a project path ("project"), a system header's name as
    looked for ("system"), or the path itself ("other")."""
    full = os.path.normpath(os.path.join(root, path))
    if full.startswith(stubs + os.sep):
        return os.path.relpath(full, stubs), "system"
    if full.startswith(root + os.sep):
        return os.path.relpath(full, root), "project"
    for folder in system:
        if full.startswith(folder + os.sep):
            return os.path.relpath(full, folder), "system"
    return full, "other"


def judge(root, stubs, system, layers, rank, edges):
    violations = set()
    for includer, line, opened in edges:
        file, where = name_in(root, stubs, system, includer)
        if where != "project" or not file.startswith(tuple(t + "/" for t in TOP_FOLDERS)):
            continue
        header, kind = name_in(root, stubs, system, opened)
        source = layer_of(file, layers)
        at = f"{file}:{line}" if line > 0 else file
        if kind == "system":
            if source != "platform" and OS_HEADERS.match(header):
                violations.add(f"{at}: includes the operating-system header <{header}>; only platform/ may")
            if (source == "lobby" or source.startswith("lobby/")) and GRAPHICS_HEADERS.match(header):
                violations.add(
                    f"{at}: includes <{header}>; lobby/ reaches SDL and OpenGL through platform/ or the renderer"
                )
            # A missing project file the compiler was asked for: judged by its path.
            if not layer_of(header, layers) and not header.startswith(("tests/", "bench/", "tools/")):
                continue
        if header.startswith(("tests/", "bench/", "tools/")):
            violations.add(f'{at}: includes "{header}"; program code may not use tests, benchmarks or tools')
            continue
        target = layer_of(header, layers)
        if target and rank[target] > rank.get(source, 0):
            violations.add(f'{at}: {source} includes "{header}" from {target}, a layer above it')
    return sorted(violations)


if __name__ == "__main__":
    sys.exit(main())
