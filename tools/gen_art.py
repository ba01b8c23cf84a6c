#!/usr/bin/env python3
"""Generates every picture of Orb Shrine as SVG under assets/Images (deterministic, stdlib only).

Run from anywhere:  python3 tools/gen_art.py [--only orbs,ui,...]
Pictures are limited to what SDL2_image's nanosvg renders (see artlib/svg.py).
"""
import argparse
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

from artlib import svg  # noqa: E402
from artlib import orbs, facilities, scene, ui, chara, chara_ui, lv100, ads, gacha, tutorial  # noqa: E402

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))

FAMILIES = {
    'orbs': orbs.build,
    'facilities': facilities.build,
    'scene': scene.build,
    'ui': ui.build,
    'chara': chara.build,
    'chara_ui': chara_ui.build,
    'lv100': lv100.build,
    'ads': ads.build,
    'gacha': gacha.build,
    'tutorial': tutorial.build,
}


def main():
    ap = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    ap.add_argument('--only', default='', help='comma-separated families: ' + ','.join(FAMILIES))
    ap.add_argument('--root', default=ROOT, help='project folder (default: this checkout)')
    a = ap.parse_args()
    names = [n for n in a.only.split(',') if n] or list(FAMILIES)
    out = svg.Out(a.root)
    for n in names:
        if n not in FAMILIES:
            ap.error('unknown family ' + n)
        FAMILIES[n](out)
    print('wrote %d pictures to %s' % (len(out.written), out.dir))


if __name__ == '__main__':
    main()
