#!/usr/bin/env python3
"""Fails when a source file includes a module its own module may not use.

The allowed edges are the table under "## Module edges" in
docs/architecture.md, so the doc and the check cannot drift apart.

    check_layers.py SRC_DIR DOC            check the tree
    check_layers.py --self-test SRC_DIR DOC  prove an upward include is caught
"""
import os
import re
import shutil
import sys
import tempfile

INCLUDE = re.compile(r'^\s*#\s*include\s+"([a-z0-9_]+)/')


def read_edges(doc):
    edges, in_section = {}, False
    with open(doc, encoding="utf-8") as f:
        for line in f:
            if line.startswith("## "):
                in_section = line.strip() == "## Module edges"
                continue
            m = re.match(r"^\|\s*`([a-z0-9_]+)`\s*\|\s*(.*?)\s*\|\s*$", line) if in_section else None
            if m:
                allowed = set(re.findall(r"`([a-z0-9_]+)`", m.group(2)))
                edges[m.group(1)] = allowed
    if not edges:
        sys.exit(f"{doc}: no table under '## Module edges'")
    return edges


def check(src, edges):
    problems = []
    for module in sorted(os.listdir(src)):
        folder = os.path.join(src, module)
        if not os.path.isdir(folder):
            continue
        if module not in edges:
            problems.append(f"{folder}: module '{module}' is not in the table of module edges")
            continue
        for root, _, files in os.walk(folder):
            for name in sorted(files):
                path = os.path.join(root, name)
                with open(path, encoding="utf-8", errors="replace") as f:
                    for no, line in enumerate(f, 1):
                        m = INCLUDE.match(line)
                        if m and m.group(1) != module and m.group(1) not in edges[module]:
                            problems.append(f"{path}:{no}: {module} may not include {m.group(1)}/ ({line.strip()})")
    return problems


def main(argv):
    self_test = argv[:1] == ["--self-test"]
    if self_test:
        argv = argv[1:]
    if len(argv) != 2:
        sys.exit(__doc__)
    src, doc = argv
    edges = read_edges(doc)
    if self_test:
        with tempfile.TemporaryDirectory() as tmp:
            copy = os.path.join(tmp, "src")
            shutil.copytree(src, copy)
            with open(os.path.join(copy, "engine", "zz_upward.h"), "w") as f:
                f.write('#include "core/game_manager.h"\n')
            problems = check(copy, edges)
            if not any("zz_upward.h" in p for p in problems):
                print("an upward include from the engine into core went unnoticed")
                return 1
        print("an upward include is caught")
        return 0
    problems = check(src, edges)
    for p in problems:
        print(p)
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
