#!/usr/bin/env python3
"""Fails when a file of src/ depends on a module its module may not use.

What a file depends on is what the compiler says it read: the dependency
lists the build recorded (`ninja -t deps`, or the `.d` files of a Makefile
build), so an include is judged by the file it opened, however it was spelled
("../core/x.h", <scenes/x.h>). A module's files include the modules its row
of the table under "## Module edges" in docs/architecture.md names; a module
further down they may read only through a header of one of those (a header
of an allowed module brings its own includes), and never one the rows do not
reach. The build writes the rows it read from that table to
module_edges.txt.

Files no object of their own module was compiled from (a header only other
modules include, a source this build leaves out) are run through the same
compiler with the flags of their module, for their dependencies alone.

    check_layers.py BUILD_DIR SRC_DIR            check the built tree
    check_layers.py --self-test BUILD_DIR SRC_DIR  prove forbidden includes are caught
"""
import json
import os
import shlex
import shutil
import subprocess
import sys
import tempfile


def read_edges(build):
    rows = {}
    with open(os.path.join(build, "module_edges.txt"), encoding="utf-8") as f:
        for line in f:
            if line.startswith("#") or ":" not in line:
                continue
            module, named = line.split(":", 1)
            rows[module.strip()] = set(named.split())
    reach = {}

    def reach_of(m):
        if m not in reach:
            reach[m] = set()
            for d in rows[m]:
                reach[m] |= {d} | reach_of(d)
        return reach[m]

    for m in rows:
        reach_of(m)
    return rows, reach


def module_of(path, src):
    """The module folder of a file under src, or None."""
    rel = os.path.relpath(path, src)
    if rel.startswith(".."):
        return None
    parts = rel.split(os.sep)
    return parts[0] if len(parts) > 1 else None


def parse_make_rule(text):
    """The prerequisites of a depfile's rule, in order (the source first)."""
    body = text.replace("\\\n", " ")
    _, _, deps = body.partition(": ")
    out, word = [], ""
    i = 0
    while i < len(deps):
        c = deps[i]
        if c == "\\" and i + 1 < len(deps) and deps[i + 1] == " ":
            word += " "
            i += 2
            continue
        if c.isspace():
            if word:
                out.append(word)
            word = ""
        else:
            word += c
        i += 1
    if word:
        out.append(word)
    return out


def recorded_deps(build, ninja):
    """Each compiled object's dependencies, as the compiler reported them."""
    lists = []
    if os.path.exists(os.path.join(build, "build.ninja")):
        text = subprocess.run([ninja, "-C", build, "-t", "deps"], check=True, capture_output=True,
                              text=True).stdout
        current = None
        for line in text.splitlines():
            if line.startswith("    "):
                if current is not None:
                    current.append(line.strip())
            elif line.strip():
                current = []
                lists.append(current)
    else:
        for root, _, files in os.walk(build):
            for name in files:
                if name.endswith(".o.d"):
                    with open(os.path.join(root, name), encoding="utf-8", errors="replace") as f:
                        lists.append(parse_make_rule(f.read()))
    return [[os.path.normpath(os.path.join(build, p)) for p in deps] for deps in lists if deps]


class Compiler:
    """Runs the build's own compile command of a module, for dependencies only."""

    def __init__(self, build, src):
        with open(os.path.join(build, "compile_commands.json"), encoding="utf-8") as f:
            entries = json.load(f)
        self.by_module = {}
        for e in entries:
            m = module_of(os.path.normpath(e["file"]), src)
            if m and m not in self.by_module:
                self.by_module[m] = e
        self.any = next(iter(self.by_module.values()))

    def deps(self, path, module, src_from=None, src_to=None):
        e = self.by_module.get(module, self.any)
        args = shlex.split(e["command"]) if "command" in e else list(e["arguments"])
        kept, skip = [], False
        for a in args:
            if skip:
                skip = False
                continue
            if a in ("-o", "-MF", "-MT", "-MQ"):
                skip = True
                continue
            if a in ("-c", "-MD", "-MMD") or os.path.normpath(a) == os.path.normpath(e["file"]):
                continue
            if src_from:
                a = a.replace(src_from, src_to)
            kept.append(a)
        language = ["-x", "c++"] if path.endswith(".h") else []
        # -MG: a header only another build has (emscripten's) is named, not an error.
        run = subprocess.run(kept + ["-M", "-MG"] + language + [path], cwd=e["directory"],
                             capture_output=True, text=True)
        if run.returncode != 0:
            raise RuntimeError(f"{path}: the compiler could not list its dependencies:\n{run.stderr}")
        return [os.path.normpath(os.path.join(e["directory"], p)) for p in parse_make_rule(run.stdout)]


def check(src, rows, reach, dep_lists, compiler, src_from=None, src_to=None):
    problems = set()
    covered = set()
    header_deps = {}

    def deps_of(header):
        if header not in header_deps:
            header_deps[header] = set(compiler.deps(header, module_of(header, src), src_from, src_to))
        return header_deps[header]

    def judge(file, module, deps):
        named = ", ".join(sorted(rows[module])) or "nothing"
        where = f"src/{os.path.relpath(file, src)} reads src/{{}} (itself or through a header of {module})"
        for d in deps:
            used = module_of(d, src)
            if not used or used == module:
                continue
            if used not in reach[module]:
                problems.add(f"{where.format(os.path.relpath(d, src))}: {module} may not use {used}; "
                             f"its row names {named}")
            elif used not in rows[module] and not any(
                    h != d and module_of(h, src) in rows[module] and d in deps_of(h) for h in deps[1:]):
                # Reached, but not through any header of a module the row names.
                problems.add(f"{where.format(os.path.relpath(d, src))}: {module} may use {used} only "
                             f"through a header of a module its row names ({named})")

    for deps in dep_lists:
        module = module_of(deps[0], src)
        if not module:
            continue
        if module not in rows:
            problems.add(f"src/{module} is not in the table of module edges")
            continue
        judge(deps[0], module, deps)
        covered.update(d for d in deps if module_of(d, src) == module)

    for module in sorted(os.listdir(src)):
        folder = os.path.join(src, module)
        if not os.path.isdir(folder):
            continue
        if module not in rows:
            problems.add(f"src/{module} is not in the table of module edges")
            continue
        for root, _, files in os.walk(folder):
            for name in sorted(files):
                path = os.path.normpath(os.path.join(root, name))
                if name.endswith((".h", ".cpp")) and path not in covered:
                    judge(path, module, compiler.deps(path, module, src_from, src_to))
    return sorted(problems)


# Planted files of the self-test: each forbidden one must be reported, and
# nothing else: not the allowed ones, not the real tree.
FORBIDDEN = {
    "engine/zz_relative.cpp": '#include "../core/keys.h"\n',
    "core/zz_angle.cpp": "#include <scenes/game_registry.h>\n",
    # A header nothing compiles, reached only by the compiler run of its own.
    "core/zz_header_only.h": '#pragma once\n#include "../tutorial/tutorial_cues.h"\n',
    # The front end reaches the tutorial through the scenes, but may not include it itself.
    "frontend/zz_past_the_scenes.cpp": '#include "scenes/game_registry.h"\n#include "tutorial/tutorial_cues.h"\n',
}
ALLOWED = {
    # ... and may read it through a header of the scenes.
    "scenes/zz_bridge.h": '#pragma once\n#include "tutorial/tutorial_cues.h"\n',
    "frontend/zz_through_the_scenes.cpp": '#include "scenes/zz_bridge.h"\n',
}


def self_test(build, src, rows, reach, compiler):
    planted = {**FORBIDDEN, **ALLOWED}
    with tempfile.TemporaryDirectory() as tmp:
        copy = os.path.join(tmp, "src")
        shutil.copytree(src, copy)
        for rel, text in planted.items():
            with open(os.path.join(copy, rel), "w", encoding="utf-8") as f:
                f.write(text)
        # The built tree's own dependency lists, as seen from the copy.
        dep_lists = [[d.replace(src, copy, 1) if module_of(d, src) else d for d in deps]
                     for deps in recorded_deps(build, NINJA)]
        for rel in planted:
            if rel.endswith(".cpp"):
                dep_lists.append(compiler.deps(os.path.join(copy, rel), rel.split("/")[0], src, copy))
        problems = check(copy, rows, reach, dep_lists, compiler, src, copy)
    missed = [rel for rel in FORBIDDEN if not any(p.startswith(f"src/{rel} ") for p in problems)]
    stray = [p for p in problems if not any(p.startswith(f"src/{rel} ") for rel in FORBIDDEN)]
    for rel in missed:
        print(f"the forbidden include in {rel} ({FORBIDDEN[rel].strip().splitlines()[-1]}) went unnoticed")
    for p in stray:
        print(f"reported what is allowed: {p}")
    if missed or stray:
        return 1
    for p in problems:
        print(f"caught: {p}")
    return 0


NINJA = os.environ.get("NINJA", "ninja")


def main(argv):
    testing = argv[:1] == ["--self-test"]
    if testing:
        argv = argv[1:]
    if len(argv) != 2:
        sys.exit(__doc__)
    build, src = (os.path.abspath(a) for a in argv)
    rows, reach = read_edges(build)
    compiler = Compiler(build, src)
    if testing:
        return self_test(build, src, rows, reach, compiler)
    problems = check(src, rows, reach, recorded_deps(build, NINJA), compiler)
    for p in problems:
        print(p)
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
