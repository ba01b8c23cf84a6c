#!/usr/bin/env python3
"""Writes the scene files under assets/scenes/ from the layout modules here.

Run it after changing a layout: python3 tools/scenes/gen_scenes.py
The generated JSON is committed; the game reads it compiled into the binary.
"""
import json
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

import play_screen  # noqa: E402
import tutorial_screen  # noqa: E402

try:
    import menus  # noqa: E402
except ImportError:  # the menu screens are optional while they are being laid out
    menus = None

OUT = os.path.join(play_screen.ROOT, "assets", "scenes")


def write(name, doc):
    path = os.path.join(OUT, name)
    with open(path, "w", encoding="utf-8") as f:
        json.dump(doc, f, ensure_ascii=False, indent=1)
        f.write("\n")


def main():
    os.makedirs(OUT, exist_ok=True)
    templates = play_screen.templates()
    objects = [play_screen.canvas_game(), play_screen.game_manager()]
    if menus:
        templates.update(menus.templates())
        objects += menus.objects()
    objects += play_screen.overlays()
    write("templates.json", {"templates": templates})
    write("GameScene.json", {"name": "GameScene", "objects": objects})
    write("TutorialScene.json", {"name": "TutorialScene", "objects": tutorial_screen.objects()})


if __name__ == "__main__":
    main()
