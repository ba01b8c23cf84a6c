#!/usr/bin/env python3
"""Writes the screen and template files under assets/scenes/ from the layout modules here.

Run it after changing a layout: python3 tools/scenes/gen_scenes.py

Every screen (an object at the top of a scene) is a file of its own,
assets/scenes/screens/<Name>.json; where the tutorial's copy of a screen differs from
the play scene's, the tutorial's is assets/scenes/screens/tutorial/<Name>.json. The
templates go to templates.json (both scenes) and tutorial_templates.json. The scenes
themselves, assets/scenes/GameScene.json and TutorialScene.json, are written by hand:
each lists its screens in draw order (later ones over earlier ones). After writing,
this checks that each scene lists exactly the screens laid out for it and says what to
add or remove; it exits 1 when one does not.

The play scene's screens are what every module in this folder returns from objects(),
and the few that the play screen's modules lay out under other names (OTHER_SCREENS);
its templates are every module's templates(). A new module is found by itself. The
tutorial's screens and templates are tutorial_screen's.

The generated JSON is committed; the game reads it compiled into the binary.
"""
import argparse
import glob
import importlib
import json
import os
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
# The hand-written scene lists are read from this checkout, whatever --root says.
CHECKOUT = os.path.dirname(os.path.dirname(HERE))

import play_screen  # noqa: E402

TUTORIAL = "tutorial_screen"
NOT_LAYOUTS = {"gen_scenes", "layout", TUTORIAL}
# Screens a module lays out outside its objects(): (module, function returning an object or a list).
OTHER_SCREENS = [("play_screen", "canvas_game"), ("play_screen", "game_manager"),
                 ("play_screen", "overlays"), ("saved_games", "away_objects")]


class Layouts:
    def __init__(self):
        self.screens = {}   # name -> object
        self.source = {}    # name -> "module.function()"
        self.after = {}     # name -> the screen before it in the same function's list
        self.templates = {}
        self.template_source = {}
        self.problems = []

    def add_screens(self, where, result, entry=lambda name: name):
        """Adds what one layout function returns (an object or a list), each under the
        name its scene lists it by."""
        prev = None
        for o in result if isinstance(result, list) else [result]:
            name = entry(o["name"])
            if name in self.screens:
                self.problems.append("%s lays out %s, which %s lays out already" % (where, name, self.source[name]))
            self.screens[name] = o
            self.source[name] = where
            self.after[name] = prev
            prev = name

    def add_templates(self, where, templates):
        for name, t in templates.items():
            if name in self.templates:
                self.problems.append("%s lays out the template %s, which %s lays out already"
                                     % (where, name, self.template_source[name]))
            self.templates[name] = t
            self.template_source[name] = where


def layout_modules():
    names = sorted(os.path.splitext(os.path.basename(p))[0] for p in glob.glob(os.path.join(HERE, "*.py")))
    return [importlib.import_module(n) for n in names if n not in NOT_LAYOUTS]


def play_scene():
    out = Layouts()
    for m in layout_modules():
        if hasattr(m, "templates"):
            out.add_templates(m.__name__ + ".templates()", m.templates())
        if hasattr(m, "objects"):
            out.add_screens(m.__name__ + ".objects()", m.objects())
    for module, function in OTHER_SCREENS:
        out.add_screens("%s.%s()" % (module, function), getattr(importlib.import_module(module), function)())
    return out


def tutorial_scene(play):
    """The tutorial's screens by the name its scene lists them under: one the same as the
    play scene's is that file, one of its own is "tutorial/<Name>"."""
    tutorial = importlib.import_module(TUTORIAL)
    out = Layouts()
    objects = tutorial.objects()
    shared = {o["name"] for o in objects if play.screens.get(o["name"]) == o}
    out.add_screens(TUTORIAL + ".objects()", objects, lambda name: name if name in shared else "tutorial/" + name)
    out.add_templates(TUTORIAL + ".templates()", tutorial.templates())
    return out


def write(path, doc):
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, "w", encoding="utf-8") as f:
        json.dump(doc, f, ensure_ascii=False, indent=1)
        f.write("\n")


def write_screens(folder, play, tutorial):
    # The folder is this script's alone: a screen renamed or dropped loses its old file.
    for old in glob.glob(os.path.join(folder, "*.json")) + glob.glob(os.path.join(folder, "tutorial", "*.json")):
        os.remove(old)
    own = {e: o for e, o in tutorial.screens.items() if e not in play.screens}
    for entry, o in list(play.screens.items()) + list(own.items()):
        write(os.path.join(folder, entry + ".json"), o)


def check_list(scene, laid_out):
    """What is wrong with the hand-written list of `scene` against the screens laid out for it."""
    path = os.path.join("assets", "scenes", scene + ".json")
    try:
        with open(os.path.join(CHECKOUT, path), encoding="utf-8") as f:
            listed = json.load(f).get("screens", [])
    except (OSError, ValueError) as e:
        return ["%s cannot be read: %s" % (path, e)]
    problems = []
    seen = set()
    for entry in listed:
        if entry in seen:
            problems.append("%s lists %s twice" % (path, entry))
        seen.add(entry)
        if entry not in laid_out.screens:
            problems.append("%s lists %s, which no layout lays out for it; remove it" % (path, entry))
    for entry in laid_out.screens:
        if entry not in seen:
            prev = laid_out.after[entry]
            hint = (" (after %s in %s)" % (prev, laid_out.source[entry])) if prev else ""
            problems.append("%s does not list %s, laid out by %s: add it where it draws%s; later screens draw "
                            "over earlier ones" % (path, entry, laid_out.source[entry], hint))
    return problems


def main():
    ap = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    ap.add_argument("--root", default=play_screen.ROOT, help="project folder to write under (default: this checkout)")
    a = ap.parse_args()
    # The layouts read the stage boxes that gen_art.py wrote under the same root.
    play_screen.ROOT = a.root
    out = os.path.join(a.root, "assets", "scenes")
    play = play_scene()
    tutorial = tutorial_scene(play)
    write_screens(os.path.join(out, "screens"), play, tutorial)
    write(os.path.join(out, "templates.json"), {"templates": dict(sorted(play.templates.items()))})
    write(os.path.join(out, "tutorial_templates.json"), {"templates": dict(sorted(tutorial.templates.items()))})
    problems = play.problems + tutorial.problems
    problems += check_list("GameScene", play) + check_list("TutorialScene", tutorial)
    for p in problems:
        print(p, file=sys.stderr)
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main())
