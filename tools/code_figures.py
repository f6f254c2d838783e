#!/usr/bin/env python3
"""Figures of how the code is shaped, counted the same way every time.

  classes    public fields and public methods of the largest classes of
             lobby/ and app/ (by member count), read from their headers
  writes     writes to the lobby client's state from app/lobby_view and
             app/lobby_window: assignments, ++/-- and mutating container calls
             on an expression reached through `client.`; also the ways to
             write it later: the address of client state handed out
             (`return &client.`) and client state handed to a free function
             that sets it (`SetX(client.settings, ...)`)
  view       files of app/lobby_view that include the window's header, and
             their uses of a non-const window (`window->`, `w.`)
  colours    colour literals in app/lobby_view outside the palette
  long       functions of app/ longer than 80 lines

The counting reads clang-formatted source as text, not a compiler's tree: a
class member is one declaration at the class's top level (a nested type
counts only when it also declares a member); a function is a definition
whose first line starts at column 0 and whose body ends with "}" at column 0.
"""

import pathlib
import re
import sys

ROOT = pathlib.Path(__file__).resolve().parent.parent


def strip_comments(text):
    text = re.sub(r"/\*.*?\*/", "", text, flags=re.S)
    text = re.sub(r"//[^\n]*", "", text)
    text = re.sub(r'"(\\.|[^"\\])*"', '""', text)
    text = re.sub(r"'(\\.|[^'\\])'", "''", text)
    return "\n".join(line for line in text.split("\n") if not line.lstrip().startswith("#"))


def class_bodies(text):
    """(name, body) of every class or struct defined at any depth."""
    for match in re.finditer(r"\b(class|struct)\s+(\w+)(\s+final)?\s*(:[^{;]*)?\{", text):
        start = match.end()
        depth = 1
        i = start
        while depth and i < len(text):
            if text[i] == "{":
                depth += 1
            elif text[i] == "}":
                depth -= 1
            i += 1
        yield match.group(2), match.group(1), text[start : i - 1]


def top_level_statements(body):
    """Declarations at the body's top level with the access they have."""
    statements = []
    depth = 0
    current = ""
    for ch in body:
        if ch == "{":
            depth += 1
            current += ch
        elif ch == "}":
            depth -= 1
            current += ch
            if depth == 0 and re.search(r"\)[^()]*\{", current) and not re.match(r"\s*(struct|class|enum|union)\b", current):
                statements.append(current)  # an inline function body
                current = ""
        elif ch == ";" and depth == 0:
            statements.append(current)
            current = ""
        elif ch == ":" and depth == 0 and re.fullmatch(r"\s*(public|private|protected)\s*", current):
            statements.append(current.strip() + ":")
            current = ""
        else:
            current += ch
    return statements


def paren_at_top(decl):
    """A "(" outside template brackets and braces: a function declarator."""
    angle = 0
    brace = 0
    for ch in decl:
        if ch == "<":
            angle += 1
        elif ch == ">":
            angle = max(0, angle - 1)
        elif ch == "{":
            brace += 1
        elif ch == "}":
            brace -= 1
        elif ch == "(" and angle == 0 and brace == 0:
            return True
        elif ch == "=" and angle == 0 and brace == 0:
            return False
    return False


def count_members(kind, body):
    access = "public" if kind == "struct" else "private"
    counts = {"public fields": 0, "public methods": 0, "fields": 0, "methods": 0}
    for statement in top_level_statements(body):
        decl = " ".join(statement.split())
        if decl in ("public:", "private:", "protected:"):
            access = decl[:-1]
            continue
        if not decl or re.match(r"(using|friend|static_assert|template\s*<[^>]*>\s*(struct|class)|typedef)\b", decl):
            continue
        nested = re.match(r"(struct|class|enum|union)\b[^{]*\{.*\}\s*(\w*)", decl, flags=re.S)
        if nested:
            if not nested.group(2):
                continue
            what = "fields"  # a nested type that also declares a member
        elif re.match(r"(struct|class|enum)\s+\w+$", decl):
            continue  # a forward declaration
        else:
            what = "methods" if paren_at_top(decl) else "fields"
        counts[what] += 1
        if access == "public":
            counts["public " + what] += 1
    return counts


def classes(folders, top):
    found = []
    for folder in folders:
        for header in sorted((ROOT / folder).rglob("*.h")):
            text = strip_comments(header.read_text())
            for name, kind, body in class_bodies(text):
                counts = count_members(kind, body)
                found.append((counts["fields"] + counts["methods"], name, header.relative_to(ROOT), counts))
    found.sort(key=lambda entry: -entry[0])
    for _, name, path, counts in found[:top]:
        print(
            f"{name:28} {str(path):44} public fields {counts['public fields']:3}  "
            f"public methods {counts['public methods']:3}  (all: {counts['fields']} fields, "
            f"{counts['methods']} methods)"
        )


WRITE = re.compile(
    r"\bclient\.[\w.\[\]>()-]*?\w\]?\s*(=(?!=)|\+=|-=|\*=|/=|\|=|&=|\+\+|--)"
    r"|(\+\+|--)\s*(\w+(\.|->))*client\."
    r"|\bclient\.[\w.\[\]>-]*\.(push_back|emplace_back|push_front|pop_front|pop_back|clear|erase|insert|emplace"
    r"|assign|resize|swap|reset)\("
)


# A pointer into the client's state handed out: whoever holds it writes the
# state without a rule. A function whose definition starts "const T*" hands
# out a read-only one and is not counted.
HANDED_OUT = re.compile(r"\breturn\s+&\s*client\.")
# Client state handed to a free function that changes it.
SET_THROUGH = re.compile(r"(?<![.>\w])(\w+::)*(Set|Apply|Confirm|Clear|Reset)\w*\(\s*client\.")


def writes(folders):
    total = 0
    for folder in folders:
        for path in sorted((ROOT / folder).rglob("*")):
            if path.suffix not in (".cpp", ".h"):
                continue
            count = 0
            const_return = False
            for line in strip_comments(path.read_text()).split("\n"):
                if re.match(r"\S", line):
                    const_return = line.startswith("const ") and "*" in line.split("(")[0]
                count += len(WRITE.findall(line)) + len(SET_THROUGH.findall(line))
                if not const_return:
                    count += len(HANDED_OUT.findall(line))
            if count:
                print(f"  {str(path.relative_to(ROOT)):44} {count}")
            total += count
    print(f"writes to client state from {', '.join(folders)}: {total}")


def view_reach(folder):
    including = 0
    uses = 0
    for path in sorted((ROOT / folder).rglob("*")):
        if path.suffix not in (".cpp", ".h"):
            continue
        text = path.read_text()
        including += '#include "app/lobby_window/palvestrine_window.h"' in text
        uses += len(re.findall(r"\bwindow->|\bw\.", strip_comments(text)))
    print(f"{folder}: files including the window's header {including}, uses of a non-const window {uses}")


def inline_colours(folder):
    """Colour literals (three or four float components) outside the palette's definition (view_palette.cpp)."""
    total = 0
    shades = set()
    for path in sorted((ROOT / folder).rglob("*.cpp")):
        if path.name == "view_palette.cpp":
            continue
        text = strip_comments(path.read_text())
        for match in re.finditer(r"(-?[0-9.]+)f, (-?[0-9.]+)f, (-?[0-9.]+)f(, (-?[0-9.]+)f)?", text):
            total += 1
            shades.add(match.group(0))
    print(f"{folder}: inline colours {total} ({len(shades)} distinct)")


def long_functions(folder, limit):
    found = []
    for path in sorted((ROOT / folder).rglob("*.cpp")):
        lines = path.read_text().split("\n")
        start = None
        for number, line in enumerate(lines):
            if start is None:
                if line and not line[0].isspace() and line[0] not in "}#/" and "(" in line and not line.endswith(";"):
                    if re.search(r"\{\s*$", line) or (number + 1 < len(lines) and "{" in "".join(lines[number : number + 4])):
                        start = number
            elif line.startswith("}"):
                length = number - start + 1
                if length > limit:
                    name = re.sub(r"\(.*", "", lines[start]).split()[-1]
                    found.append((length, f"{path.relative_to(ROOT)}:{start + 1}", name))
                start = None
            elif line and not line[0].isspace() and line.rstrip().endswith(";") and "{" not in line and "(" in line:
                start = None  # a declaration, not a body
    found.sort(reverse=True)
    for length, where, name in found:
        print(f"  {length:4}  {where:48} {name}")
    print(f"functions over {limit} lines in {folder}: {len(found)}")


def main():
    what = sys.argv[1:] or ["classes", "writes", "view", "colours", "long"]
    if "classes" in what:
        classes(["lobby", "app"], 5)
    if "writes" in what:
        writes(["app/lobby_view", "app/lobby_window"])
    if "view" in what:
        view_reach("app/lobby_view")
    if "colours" in what:
        inline_colours("app/lobby_view")
    if "long" in what:
        long_functions("app", 80)


if __name__ == "__main__":
    main()
