#!/usr/bin/env python3
"""No import circle among the page's modules.

Walks the static `import ... from "..."` and `export ... from "..."` lines of every .js file
under a folder (default resources/ui) and fails when a module reaches itself again through
them. A circle makes the page's start depend on the order the browser happens to evaluate
the modules in: a module of the circle runs before the bindings it imports exist.

Run: check_page_imports.py [folder]
"""
import os
import re
import sys

# `import {a, b}\n    from "./x.js";`, `import * as x from "./x.js"`, `export {a} from "./x.js"`,
# `import "./x.js"`; the named list may run over several lines.
STATIC_IMPORT = re.compile(
    r'^\s*(?:import|export)\s+(?:(?:\*(?:\s+as\s+\w+)?|\{[^}]*\}|[\w$]+(?:\s*,\s*\{[^}]*\})?)'
    r'\s*from\s*)?["\']([^"\']+)["\']', re.M)


def imports_of(path):
    """The modules a file imports statically, as real paths; outside ones (no ./ or ../) left out."""
    with open(path, encoding="utf-8", errors="replace") as f:
        text = f.read()
    found = []
    for target in STATIC_IMPORT.findall(text):
        if target.startswith(("./", "../")):
            found.append(os.path.realpath(os.path.join(os.path.dirname(path), target)))
    return found


def graph_of(folder):
    folder = os.path.realpath(folder)
    graph = {}
    for d, _, names in os.walk(folder):
        for n in sorted(names):
            if n.endswith(".js"):
                path = os.path.join(d, n)
                graph[path] = imports_of(path)
    return folder, graph


def circles(folder):
    """Each circle once, as the list of files (relative to `folder`) from its first back to it."""
    folder, graph = graph_of(folder)
    found, seen, done = [], set(), set()

    def walk(node, path):
        if node in done:
            return
        if node in path:
            circle = path[path.index(node):] + [node]
            key = frozenset(circle)
            if key not in seen:
                seen.add(key)
                found.append([os.path.relpath(p, folder) for p in circle])
            return
        for nxt in graph.get(node, []):
            walk(nxt, path + [node])
        done.add(node)

    for node in sorted(graph):
        walk(node, [])
    return found, len(graph)


def main():
    folder = sys.argv[1] if len(sys.argv) > 1 else "resources/ui"
    found, count = circles(folder)
    for circle in found:
        print("import circle: " + " -> ".join(circle))
    print(f"page imports: {count} modules checked, {len(found)} circles")
    return 1 if found else 0


if __name__ == "__main__":
    sys.exit(main())
