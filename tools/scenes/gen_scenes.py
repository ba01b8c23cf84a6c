#!/usr/bin/env python3
"""Writes the scene files under assets/scenes/ from the layout modules here.

Run it after changing a layout: python3 tools/scenes/gen_scenes.py
The generated JSON is committed; the game reads it compiled into the binary.
"""
import argparse
import json
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

import ads_screen  # noqa: E402
import gacha  # noqa: E402
import play_screen  # noqa: E402
import tutorial_screen  # noqa: E402
import lv100_screen  # noqa: E402
import chara_screen  # noqa: E402
import backup_screens  # noqa: E402
import saved_games  # noqa: E402

try:
    import menus  # noqa: E402
except ImportError:  # the menu screens are optional while they are being laid out
    menus = None

def write(out, name, doc):
    path = os.path.join(out, name)
    with open(path, "w", encoding="utf-8") as f:
        json.dump(doc, f, ensure_ascii=False, indent=1)
        f.write("\n")


def main():
    ap = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    ap.add_argument("--root", default=play_screen.ROOT, help="project folder (default: this checkout)")
    a = ap.parse_args()
    # The layouts read the stage boxes that gen_art.py wrote under the same root.
    play_screen.ROOT = a.root
    out = os.path.join(a.root, "assets", "scenes")
    os.makedirs(out, exist_ok=True)
    templates = play_screen.templates()
    objects = [play_screen.canvas_game(), play_screen.game_manager()]
    if menus:
        templates.update(menus.templates())
        objects += menus.objects()
    templates.update(chara_screen.templates())
    objects += chara_screen.objects()
    templates.update(lv100_screen.templates())
    objects += lv100_screen.objects()
    # Over the menus (the backups list over the settings panel), under the
    # gacha and the ads, which open by themselves.
    templates.update(saved_games.templates())
    objects += saved_games.objects()
    templates.update(gacha.templates())
    objects += gacha.objects()
    templates.update(backup_screens.templates())
    objects += backup_screens.objects()
    objects += ads_screen.objects()
    objects += saved_games.away_objects()
    objects += play_screen.overlays()
    write(out, "templates.json", {"templates": templates})
    write(out, "GameScene.json", {"name": "GameScene", "objects": objects})
    write(out, "TutorialScene.json", {"name": "TutorialScene", "templates": tutorial_screen.templates(),
                                      "objects": tutorial_screen.objects()})


if __name__ == "__main__":
    main()
