#!/usr/bin/env python3
"""Checks the layout of the host's sources from their `#include "..."` lines.

Fails when a folder includes, directly or through others, a folder that includes it
back, and when the portable core (every folder but a shell) includes a GUI
toolkit's header (the Windows web view's included) or a shell's own header, or
GLib outside a platform file named for a system that has it. A shell is a top-level folder named
`shell` or `shell_<system>`.

usage: check-layout.py [SRC_DIR]   (default: the repository's src/)
"""
import pathlib
import re
import sys

SOURCE_SUFFIXES = {".h", ".hpp", ".cpp", ".cc", ".in", ".mm"}
QUOTED = re.compile(r'^\s*#\s*include\s+"([^"]+)"', re.M)
ANGLED = re.compile(r'^\s*#\s*include\s+<([^>]+)>', re.M)
# The toolkits' headers, the Windows web view's SDK among them.
GUI_HEADERS = ("gtk/", "gdk/", "webkit2/", "webkit/", "JavaScriptCore/", "jsc/", "libsoup/", "WebView2")
# GLib, the GTK shell's base library: in the core, only a platform file named for a
# system that has it may use it.
GLIB_HEADERS = ("glib.h", "glib/", "gio/", "glib-object.h")
GLIB_FILES = re.compile(r"^platform/[^/]+\.(posix|glib)\.(cpp|h)$")


def folder_of(path: str) -> str:
    parent = str(pathlib.PurePosixPath(path).parent)
    return "" if parent == "." else parent


def is_shell(folder: str) -> bool:
    top = folder.split("/", 1)[0]
    return top == "shell" or top.startswith("shell_")


def read_sources(src: pathlib.Path):
    for file in sorted(src.rglob("*")):
        if file.is_file() and file.suffix in SOURCE_SUFFIXES:
            yield file.relative_to(src).as_posix(), file.read_text(encoding="utf-8", errors="replace")


def cycles(edges):
    """The strongly connected groups of more than one folder (Tarjan)."""
    index, low, stack, on_stack, groups = {}, {}, [], set(), []
    counter = [0]

    def visit(node):
        index[node] = low[node] = counter[0]
        counter[0] += 1
        stack.append(node)
        on_stack.add(node)
        for target in sorted(edges.get(node, ())):
            if target not in index:
                visit(target)
                low[node] = min(low[node], low[target])
            elif target in on_stack:
                low[node] = min(low[node], index[target])
        if low[node] == index[node]:
            group = []
            while True:
                member = stack.pop()
                on_stack.discard(member)
                group.append(member)
                if member == node:
                    break
            if len(group) > 1:
                groups.append(sorted(group))

    for node in sorted(edges):
        if node not in index:
            visit(node)
    return groups


def check(src: pathlib.Path):
    faults = []
    edges = {}  # folder -> {folder: first file and include that makes the edge}
    for path, text in read_sources(src):
        folder = folder_of(path)
        for header in QUOTED.findall(text):
            target = folder_of(header) if "/" in header else folder
            if target != folder:
                edges.setdefault(folder, {}).setdefault(target, f'{path}: #include "{header}"')
            if not is_shell(folder) and is_shell(target):
                faults.append(f'the core includes a shell: {path}: #include "{header}"')
            if not is_shell(folder) and header.startswith(GUI_HEADERS):
                faults.append(f'the core includes a GUI toolkit: {path}: #include "{header}"')
        if not is_shell(folder):
            for header in ANGLED.findall(text):
                if header.startswith(GUI_HEADERS):
                    faults.append(f"the core includes a GUI toolkit: {path}: #include <{header}>")
                if header.startswith(GLIB_HEADERS) and not GLIB_FILES.match(path):
                    faults.append(f"the core includes GLib outside a platform file: {path}: #include <{header}>")
    for group in cycles(edges):
        path = shortest_cycle(edges, group)
        lines = [f"  {edges[a][b]}" for a, b in zip(path, path[1:])]
        faults.append("folders include each other: " + " -> ".join(f or "(src)" for f in path) + "\n" + "\n".join(lines))
    return faults


def shortest_cycle(edges, group):
    """The shortest path from the group's first folder back to itself."""
    start, members = group[0], set(group)
    came_from, queue = {}, [start]
    while queue:
        node = queue.pop(0)
        for target in sorted(edges.get(node, ())):
            if target not in members or target in came_from:
                continue
            came_from[target] = node
            if target == start:
                path = [start]
                while True:
                    path.append(came_from[path[-1]])
                    if path[-1] == start:
                        return path[::-1]
            queue.append(target)
    return group


def main():
    src = pathlib.Path(sys.argv[1]) if len(sys.argv) > 1 else pathlib.Path(__file__).resolve().parent.parent / "src"
    if not src.is_dir():
        print(f"no such folder: {src}", file=sys.stderr)
        return 2
    faults = check(src)
    for fault in faults:
        print(fault, file=sys.stderr)
    return 1 if faults else 0


if __name__ == "__main__":
    sys.exit(main())
