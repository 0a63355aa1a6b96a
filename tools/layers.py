#!/usr/bin/env python3
"""Lists the includes that run up the stack of source folders, and the
cycles of the folder graph (a folder includes another when one of its files
includes one of the other's). The stack is STACK below, lowest first; an
include from a folder to one later in STACK runs up. Prints each upward
include, then each cycle (a strongly connected set of two or more
folders), then each library a folder's CMakeLists.txt links that is not
below it, then the counts. Exits 1 when there is any of them, 0
otherwise.
Usage: tools/layers.py [ROOT] [-q]  (-q: the counts only)"""
import os
import re
import sys

# Lowest first: a folder may include its own files and those of the
# folders before it.
STACK = [
    "platform", "store", "build32", "exchange", "graphics", "lang", "model",
    "io", "optics", "track", "lie", "fit", "beam", "plot", "top",
]

INCLUDE = re.compile(r'^\s*#\s*include\s+"([a-z0-9_]+)/[^"]+"')


def edges(root):
    """(from folder, file, to folder, included path) for each include of
    another folder's file."""
    out = []
    for folder in STACK:
        base = os.path.join(root, folder)
        if not os.path.isdir(base):
            continue
        for dirpath, _, names in os.walk(base):
            for name in sorted(names):
                if not name.endswith((".cpp", ".h")):
                    continue
                path = os.path.join(dirpath, name)
                with open(path, encoding="utf-8", errors="replace") as f:
                    for line in f:
                        m = INCLUDE.match(line)
                        if m and m.group(1) != folder and m.group(1) in STACK:
                            inc = line.split('"')[1]
                            out.append((folder, os.path.relpath(path, root),
                                        m.group(1), inc))
    return out


LIBRARY = re.compile(r"zoq_library\((zoq_[a-z0-9]+)\s+DEPS\s+(.*?)\s+(?:DEPS64|DEPS32|SOURCES)\b",
                     re.S)


def links(root):
    """(folder, library) for each library of the stack that a folder's
    library links and that is not below it."""
    out = []
    for folder in STACK:
        path = os.path.join(root, folder, "CMakeLists.txt")
        if not os.path.isfile(path):
            continue
        with open(path, encoding="utf-8") as f:
            for m in LIBRARY.finditer(f.read()):
                for dep in m.group(2).split():
                    name = dep[len("zoq_"):] if dep.startswith("zoq_") else ""
                    if name in STACK and STACK.index(name) >= STACK.index(folder):
                        out.append((folder, dep))
    return out


def cycles(graph):
    """Strongly connected sets of two or more folders (Tarjan)."""
    index, low, stack, on, sets = {}, {}, [], set(), []

    def visit(v):
        index[v] = low[v] = len(index)
        stack.append(v)
        on.add(v)
        for w in sorted(graph.get(v, ())):
            if w not in index:
                visit(w)
                low[v] = min(low[v], low[w])
            elif w in on:
                low[v] = min(low[v], index[w])
        if low[v] == index[v]:
            comp = []
            while True:
                w = stack.pop()
                on.discard(w)
                comp.append(w)
                if w == v:
                    break
            if len(comp) > 1:
                sets.append(sorted(comp, key=STACK.index))

    for v in sorted(graph):
        if v not in index:
            visit(v)
    return sets


def main():
    args = [a for a in sys.argv[1:] if a != "-q"]
    quiet = "-q" in sys.argv[1:]
    root = args[0] if args else os.path.join(os.path.dirname(__file__), "..")
    es = edges(root)
    rank = {f: i for i, f in enumerate(STACK)}
    up = [e for e in es if rank[e[2]] > rank[e[0]]]
    graph = {}
    for a, _, b, _ in es:
        graph.setdefault(a, set()).add(b)
    cyc = cycles(graph)
    bad = links(root)
    if not quiet:
        for a, path, b, inc in up:
            print(f"up: {path} -> {inc}")
        for c in cyc:
            print("cycle: " + " ".join(c))
        for folder, dep in bad:
            print(f"link: {folder}/CMakeLists.txt -> {dep}")
    print(f"{len(up)} upward includes, {len(cyc)} cycles"
          + (f" ({sum(len(c) for c in cyc)} folders)" if cyc else "")
          + f", {len(bad)} upward links")
    return 1 if up or cyc or bad else 0


if __name__ == "__main__":
    sys.exit(main())
