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
  concerns   the lobby client's concerns (the classes of lobby/client with a
             Wiring) and the pointers their Wirings hold to each other: which
             concern points at which, the pairs that point both ways, the
             concerns that lie in a cycle of pointers, the pointers to a
             concern declared after the holder in lobby_client.h (a member not
             built yet), every pointer a Wiring holds besides the services,
             and the callbacks (std::function fields) each Wiring holds with
             the client's answer to each (a method of the client, or the
             constructor's lambda itself) and the concerns it calls; those
             that name a concern in the constructor, and those that return a
             value
  folders    functions of .cpp files longer than 80 and than 150 lines in each
             layer folder of cmake/layers.txt (a folder's own files: a nested
             layer folder counts as its own)
  ostrel     the window manager's state groups: the public data members of
             Ostrel whose type is a class of framework/windows (with the
             public fields of that class), and the writes to a group from
             outside Ostrel's own files (framework/windows/ostrel*.cpp):
             assignments, ++/-- and calls of a group's non-const methods on
             `<expr>.<group>.` or `<expr>-><group>.`
  levels     the includes between the folders of lobby/client (a file
             directly in lobby/client is in the folder "."): which folder
             includes which and how often, the pairs that include each other,
             the folders in a cycle of includes, and the includes of a folder
             that cmake/layers.txt lists above the includer (an arrow back up)

The counting reads clang-formatted source as text, not a compiler's tree: a
class member is one declaration at the class's top level (a nested type
counts only when it also declares a member); a function is a definition
whose first line starts at column 0 and whose body ends with "}" at column 0;
a Wiring field is one declaration "T* name", "const T* name" or
"std::function<...> name" in the struct's body.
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


def function_lengths(paths):
    """(length, "file:line", name) of every function definition in the files."""
    found = []
    for path in paths:
        lines = path.read_text().split("\n")
        start = None
        for number, line in enumerate(lines):
            if start is None:
                if line and not line[0].isspace() and line[0] not in "}#/" and "(" in line and not line.endswith(";"):
                    if re.search(r"\{\s*$", line) or (number + 1 < len(lines) and "{" in "".join(lines[number : number + 4])):
                        start = number
            elif line.startswith("}"):
                name = re.sub(r"\(.*", "", lines[start]).split()[-1]
                found.append((number - start + 1, f"{path.relative_to(ROOT)}:{start + 1}", name))
                start = None
            elif line and not line[0].isspace() and line.rstrip().endswith(";") and "{" not in line and "(" in line:
                start = None  # a declaration, not a body
    return found


def long_functions(folder, limit):
    found = [f for f in function_lengths(sorted((ROOT / folder).rglob("*.cpp"))) if f[0] > limit]
    found.sort(reverse=True)
    for length, where, name in found:
        print(f"  {length:4}  {where:48} {name}")
    print(f"functions over {limit} lines in {folder}: {len(found)}")


def layer_folders():
    text = (ROOT / "cmake" / "layers.txt").read_text()
    return [line.strip() for line in text.split("\n") if line.strip() and not line.strip().startswith("#")]


def folder_functions(limits):
    """Per layer folder: its functions over each limit; the longest named."""
    folders = layer_folders()
    totals = [0] * len(limits)
    for folder in folders:
        nested = [other for other in folders if other != folder and other.startswith(folder + "/")]
        paths = [
            path
            for path in sorted((ROOT / folder).rglob("*.cpp"))
            if not any(str(path.relative_to(ROOT)).startswith(other + "/") for other in nested)
        ]
        lengths = sorted(function_lengths(paths), reverse=True)
        counts = [sum(1 for f in lengths if f[0] > limit) for limit in limits]
        totals = [a + b for a, b in zip(totals, counts)]
        longest = f"  longest {lengths[0][0]} ({lengths[0][2]}, {lengths[0][1]})" if lengths else ""
        shown = "  ".join(f"over {limit}: {count:2}" for limit, count in zip(limits, counts))
        print(f"  {folder:22} {shown}{longest}")
    print("functions per layer folder, all folders: " + ", ".join(f"over {l}: {t}" for l, t in zip(limits, totals)))


CLIENT = "lobby/client"


def wiring_fields(body):
    """(kind, type, name) of each field of a Wiring body: "pointer" or "callback"."""
    fields = []
    for statement in top_level_statements(body):
        decl = " ".join(statement.split())
        callback = re.match(r"std::function<\s*([^(]*?)\s*\(.*>\s+(\w+)$", decl)
        if callback:
            fields.append(("callback", callback.group(1), callback.group(2)))
            continue
        pointer = re.match(r"(const\s+)?(\w+)\s*\*\s*(\w+)(\s*=.*)?$", decl)
        if pointer:
            fields.append(("pointer", pointer.group(2), pointer.group(3)))
    return fields


def client_concerns():
    """{class: [(kind, type, field)]} of every class of lobby/client with a Wiring."""
    concerns = {}
    for header in sorted((ROOT / CLIENT).rglob("*.h")):
        text = strip_comments(header.read_text())
        for name, _, body in class_bodies(text):
            for inner, _, inner_body in class_bodies(body):
                if inner == "Wiring":
                    concerns[name] = wiring_fields(inner_body)
    return concerns


def client_members(concerns):
    """[(class, member)] of the client's concern members, in declaration order."""
    text = strip_comments((ROOT / CLIENT / "lobby_client.h").read_text())
    members = []
    for name, _, body in class_bodies(text):
        if name != "LobbyClient":
            continue
        for statement in top_level_statements(body):
            decl = re.match(r"\s*(\w+)\s+(\w+)\s*$", statement)
            if decl and decl.group(1) in concerns:
                members.append((decl.group(1), decl.group(2)))
    return members


def client_method_bodies():
    """{name: body} of the client's own methods defined in the .cpp files directly in lobby/client."""
    found = {}
    for path in sorted((ROOT / CLIENT).glob("*.cpp")):
        text = strip_comments(path.read_text())
        for match in re.finditer(r"^\S[^\n]*\bLobbyClient::(\w+)\([^)]*\)[^{;]*\{", text, re.M):
            depth, i = 1, match.end()
            while depth and i < len(text):
                depth += {"{": 1, "}": -1}.get(text[i], 0)
                i += 1
            found[match.group(1)] = text[match.end() : i - 1]
    return found


def initializer_bodies(text, names):
    """{member: text of its initializer in the client's constructor}."""
    found = {}
    for name in names:
        match = re.search(r"\b" + name + r"\(\{", text)
        if not match:
            continue
        depth, i = 1, match.end()
        while depth and i < len(text):
            depth += {"{": 1, "}": -1}.get(text[i], 0)
            i += 1
        found[name] = text[match.end() : i - 1]
    return found


def strongly_connected(nodes, edges):
    """The strongly connected groups of more than one node (Tarjan)."""
    index, low, stack, on_stack, groups = {}, {}, [], set(), []
    counter = [0]

    def visit(node):
        index[node] = low[node] = counter[0]
        counter[0] += 1
        stack.append(node)
        on_stack.add(node)
        for other in sorted(edges.get(node, ())):
            if other not in index:
                visit(other)
                low[node] = min(low[node], low[other])
            elif other in on_stack:
                low[node] = min(low[node], index[other])
        if low[node] == index[node]:
            group = []
            while True:
                other = stack.pop()
                on_stack.discard(other)
                group.append(other)
                if other == node:
                    break
            if len(group) > 1:
                groups.append(sorted(group))

    for node in nodes:
        if node not in index:
            visit(node)
    return groups


def concerns_figures():
    concerns = client_concerns()
    members = client_members(concerns)
    order = {cls: position for position, (cls, _) in enumerate(members)}
    member_of = {cls: member for cls, member in members}
    edges = {}
    handed = 0
    for cls, fields in concerns.items():
        for kind, type_name, _ in fields:
            if kind != "pointer" or type_name == "ClientServices":
                continue
            handed += 1
            if type_name in concerns and type_name != cls:
                edges.setdefault(cls, set()).add(type_name)
    names = sorted(concerns, key=lambda cls: order.get(cls, len(order)))
    pointers = sum(len(targets) for targets in edges.values())
    print(f"lobby client concerns: {len(concerns)}, in the client's declaration order:")
    for cls in names:
        targets = sorted(edges.get(cls, ()), key=lambda other: order.get(other, len(order)))
        shown = ", ".join(f"{member_of.get(t, t)}" for t in targets) or "-"
        print(f"  {member_of.get(cls, cls):18} ({cls}) points at: {shown}")
    pairs = sorted({tuple(sorted((a, b))) for a in edges for b in edges[a] if a in edges.get(b, ())})
    cycles = strongly_connected(names, edges)
    later = [
        (cls, other)
        for cls in names
        for other in sorted(edges.get(cls, ()))
        if cls in order and other in order and order[other] > order[cls]
    ]
    print(f"pointers between concerns: {pointers}")
    print(f"pairs pointing both ways: {len(pairs)}" + "".join(f"\n  {member_of[a]} <-> {member_of[b]}" for a, b in pairs))
    in_cycle = sorted({cls for group in cycles for cls in group}, key=lambda cls: order.get(cls, 0))
    print(f"concerns in a cycle of pointers: {len(in_cycle)}" + "".join(
        f"\n  cycle: {', '.join(member_of[cls] for cls in sorted(group, key=lambda c: order.get(c, 0)))}"
        for group in cycles))
    print(f"pointers to a concern declared after the holder: {len(later)}" +
          "".join(f"\n  {member_of[a]} -> {member_of[b]}" for a, b in later))
    print(f"pointers in the Wirings besides the services (session, settings, connection, model too): {handed}")
    wiring = strip_comments((ROOT / CLIENT / "life_cycle.cpp").read_text())
    bodies = initializer_bodies(wiring, [member for _, member in members])
    methods = client_method_bodies()
    callbacks = sideways = reads = 0
    print("callbacks in the Wirings, with the client's answer and the concerns it calls:")
    for cls in names:
        for kind, type_name, field in concerns[cls]:
            if kind != "callback":
                continue
            callbacks += 1
            reads += type_name != "void"
            answer = re.search(r"\." + field + r"\s*=\s*(\[.*?)(?=,\s*\.\w+\s*=|$)", bodies.get(member_of.get(cls, ""), ""), re.S)
            text = answer.group(1) if answer else ""
            named = sorted({m for _, m in members if re.search(r"\b" + m + r"\.", text)})
            sideways += bool(named)
            method = re.search(r"\{\s*(?:return\s+)?(\w+)\(", text)
            via = method.group(1) if method and method.group(1) in methods else ""
            called = named or sorted({m for _, m in members if re.search(r"\b" + m + r"\.", methods.get(via, ""))})
            shown = f"the client's {via}" if via else ("in the constructor" if named else "the client")
            print(f"  {member_of.get(cls, cls):18} {field:20} -> {shown}: {', '.join(called) or '-'}")
    print(f"callbacks that name a concern in the constructor (sideways): {sideways}")
    print(f"callbacks that return a value (a read through a callback): {reads}")
    print(f"callbacks in the Wirings: {callbacks}")


def ostrel_groups():
    windows = ROOT / "framework" / "windows"
    types = {}
    for header in sorted(windows.glob("*.h")):
        text = strip_comments(header.read_text())
        for name, kind, body in class_bodies(text):
            types[name] = (kind, body)
    text = strip_comments((windows / "ostrel.h").read_text())
    groups = {}
    for name, kind, body in class_bodies(text):
        if name != "Ostrel":
            continue
        access = "private"
        for statement in top_level_statements(body):
            decl = " ".join(statement.split())
            if decl in ("public:", "private:", "protected:"):
                access = decl[:-1]
                continue
            member = re.match(r"(\w+)\s+(\w+)$", decl)
            if access == "public" and member and member.group(1) in types and member.group(1) != "Ostrel":
                group_kind, group_body = types[member.group(1)]
                groups[member.group(2)] = count_members(group_kind, group_body)["public fields"]
    print(f"Ostrel's public state groups: {len(groups)}, public fields in them: {sum(groups.values())}" +
          "".join(f"\n  {name}: {count}" for name, count in groups.items()))
    names = "pointer|drag|view|topPanel|statusBar|culling|notifications|meters|windowState"
    write = re.compile(r"(\.|->)(" + names + r")\.[\w.\[\]]*?\w\]?\s*(=(?!=)|\+=|-=|\+\+|--)"
                       r"|(\.|->)(" + names + r")\.(Report|Push|Expire|Clear|SetLeftLimitPx|StartLoad|Fail|MarkUnreadable"
                       r"|StartApply|UpdateCpu|UpdateMemory|SampleFps|End|Forget|DropCurrentWindow|StartResize)\(")
    total, files = 0, 0
    for folder in ("framework", "lobby", "app", "tools"):
        for path in sorted((ROOT / folder).rglob("*")):
            if path.suffix not in (".cpp", ".h") or re.match(r"ostrel.*\.(cpp|h)$", path.name) and path.parent == windows:
                continue
            count = sum(len(write.findall(line)) for line in strip_comments(path.read_text()).split("\n"))
            if count:
                print(f"  {str(path.relative_to(ROOT)):44} {count}")
                total, files = total + count, files + 1
    print(f"writes to Ostrel's groups from outside its own files (framework, lobby, app, tools): {total} in {files} files")


def client_folder(path):
    """The folder of lobby/client a path lies in: its first part below lobby/client, "." for none."""
    parts = pathlib.PurePosixPath(path).relative_to(CLIENT).parts
    return parts[0] if len(parts) > 1 else "."


def client_levels():
    edges = {}
    for path in sorted((ROOT / CLIENT).rglob("*")):
        if path.suffix not in (".cpp", ".h"):
            continue
        source = path.relative_to(ROOT).as_posix()
        for header in re.findall(r'^\s*#\s*include\s*"(' + CLIENT + r'/[^"]+)"', path.read_text(), re.M):
            a, b = client_folder(source), client_folder(header)
            if a != b:
                edges.setdefault(a, {}).setdefault(b, 0)
                edges[a][b] += 1
    layers = layer_folders()
    rank = {folder: layers.index(folder) for folder in layers}

    def rank_of(folder):
        return rank.get(CLIENT if folder == "." else f"{CLIENT}/{folder}", rank[CLIENT])

    folders = sorted(set(edges) | {b for targets in edges.values() for b in targets}, key=lambda f: (rank_of(f), f))
    print("includes between the folders of lobby/client, in the order of cmake/layers.txt:")
    for folder in folders:
        targets = edges.get(folder, {})
        shown = ", ".join(f"{b} ({n})" for b, n in sorted(targets.items(), key=lambda t: (rank_of(t[0]), t[0]))) or "-"
        print(f"  {folder:10} includes: {shown}")
    pairs = sorted({tuple(sorted((a, b))) for a in edges for b in edges[a] if a in edges.get(b, {})})
    print(f"folder pairs including each other: {len(pairs)}" + "".join(f"\n  {a} <-> {b}" for a, b in pairs))
    cycles = strongly_connected(folders, {a: set(targets) for a, targets in edges.items()})
    print(f"folders in a cycle of includes: {sum(len(group) for group in cycles)}" +
          "".join(f"\n  cycle: {', '.join(group)}" for group in cycles))
    up = [(a, b, n) for a in edges for b, n in edges[a].items() if rank_of(b) > rank_of(a)]
    same = [(a, b, n) for a in edges for b, n in edges[a].items() if rank_of(b) == rank_of(a)]
    print(f"includes of a folder listed above the includer (arrows back up): {sum(n for _, _, n in up)}" +
          "".join(f"\n  {a} -> {b} ({n})" for a, b, n in sorted(up)))
    print(f"includes between folders of one layer (unordered by the layer check): {sum(n for _, _, n in same)}")


def main():
    what = sys.argv[1:] or ["classes", "writes", "view", "colours", "long", "concerns", "folders", "ostrel", "levels"]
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
    if "concerns" in what:
        concerns_figures()
    if "folders" in what:
        folder_functions([80, 150])
    if "ostrel" in what:
        ostrel_groups()
    if "levels" in what:
        client_levels()


if __name__ == "__main__":
    main()
