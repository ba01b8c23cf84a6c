#!/usr/bin/env python3
"""Checks that the committed generated files are what their generators write now.

Runs every generator into a fresh folder, in the order they feed each other
(the roster drives the character pictures, the stage boxes drive the scenes),
and compares the result with the checkout file by file. Exits 1 and names
every file that differs, is missing, or is committed without a generator
writing it.

    python3 tools/check_generated.py            # this checkout
    python3 tools/check_generated.py --keep DIR # also leave the fresh files in DIR
"""
import argparse
import filecmp
import os
import shutil
import subprocess
import sys
import tempfile

TOOLS = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(TOOLS)

# (generator, the asset folders it owns, the files in them written by hand)
GENERATORS = [
    # The tutorial's steps are written by hand; the game's reader checks them.
    ("gen_content.py", ["data"], ["data/tutorial_steps.tsv"]),
    ("gen_art.py", ["Images"], []),
    # The scenes' lists of their screens are written by hand; the generator checks them.
    ("scenes/gen_scenes.py", ["scenes"], ["scenes/GameScene.json", "scenes/TutorialScene.json"]),
    ("gen_sounds.py", ["Sounds"], []),
]


def files_under(top):
    out = set()
    for d, _, names in os.walk(top):
        for n in names:
            out.add(os.path.relpath(os.path.join(d, n), top))
    return out


def compare(root, fresh):
    problems = []
    for script, folders, by_hand in GENERATORS:
        for folder in folders:
            committed_dir = os.path.join(root, "assets", folder)
            fresh_dir = os.path.join(fresh, "assets", folder)
            own = {os.path.relpath(h, folder) for h in by_hand}
            committed = (files_under(committed_dir) if os.path.isdir(committed_dir) else set()) - own
            written = files_under(fresh_dir) if os.path.isdir(fresh_dir) else set()
            for rel in sorted(committed | written):
                path = os.path.join("assets", folder, rel)
                if rel not in written:
                    problems.append("%s is in the checkout but tools/%s does not write it" % (path, script))
                elif rel not in committed:
                    problems.append("%s is written by tools/%s but not committed" % (path, script))
                elif not filecmp.cmp(os.path.join(committed_dir, rel), os.path.join(fresh_dir, rel), shallow=False):
                    problems.append("%s differs from what tools/%s writes; rerun it and commit the result"
                                    % (path, script))
    return problems


def main():
    ap = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    ap.add_argument("--root", default=ROOT, help="project folder to check (default: this checkout)")
    ap.add_argument("--keep", help="write the fresh files here instead of a temporary folder")
    a = ap.parse_args()
    fresh = a.keep or tempfile.mkdtemp(prefix="orb-generated-")
    try:
        for script, _, _ in GENERATORS:
            r = subprocess.run([sys.executable, os.path.join(a.root, "tools", script), "--root", fresh],
                               stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, text=True)
            if r.returncode != 0:
                print("tools/%s failed (exit %d):\n%s" % (script, r.returncode, r.stderr), file=sys.stderr)
                return 1
        problems = compare(a.root, fresh)
    finally:
        if not a.keep:
            shutil.rmtree(fresh, ignore_errors=True)
    for p in problems:
        print(p, file=sys.stderr)
    if problems:
        return 1
    print("every generated file is up to date")
    return 0


if __name__ == "__main__":
    sys.exit(main())
