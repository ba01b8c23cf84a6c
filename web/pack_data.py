#!/usr/bin/env python3
"""Lays out the browser page's data folder: the pictures and sounds, the text
font and an optional settings file. The page's .data file is packed from it.

Sounds over LONG_SOUND bytes as WAV (the music, the jingles) go in as Ogg Vorbis,
a fraction of the size; the game looks for NAME.wav, then NAME.ogg.

The fonts are the faces the desktop game draws with (src/frontend/fonts.cpp):
Noto Sans CJK JP for Japanese, Noto Sans CJK SC for Chinese, Quicksand Bold
for English, WenQuanYi Micro Hei last. Whole, they are over 45 MB, so only the
characters the game can show are kept: every character in the
scene files, tables and sources (that is where every label and message comes
from), plus whole blocks that runtime text is drawn from (ASCII and Latin-1
for numbers, names and addresses the player types, kana, CJK punctuation and
full-width forms)."""
import argparse
import os
import shutil
import subprocess
import sys
import tempfile

# Blocks kept whole, as (first, last) code points.
WHOLE_BLOCKS = [
    (0x20, 0x7E),      # ASCII
    (0xA0, 0xFF),      # Latin-1 supplement
    (0x2000, 0x206F),  # general punctuation
    (0x2190, 0x21FF),  # arrows
    (0x25A0, 0x25FF),  # geometric shapes
    (0x2600, 0x26FF),  # miscellaneous symbols
    (0x3000, 0x303F),  # CJK symbols and punctuation
    (0x3040, 0x309F),  # hiragana
    (0x30A0, 0x30FF),  # katakana
    (0xFF00, 0xFFEF),  # half- and full-width forms
]
TEXT_SUFFIXES = (".json", ".tsv", ".cpp", ".h", ".txt")
LONG_SOUND = 16 * 1024


def game_characters(roots):
    chars = set()
    for first, last in WHOLE_BLOCKS:
        chars.update(chr(c) for c in range(first, last + 1))
    for root in roots:
        for folder, _, files in os.walk(root):
            for name in files:
                if name.endswith(TEXT_SUFFIXES):
                    with open(os.path.join(folder, name), encoding="utf-8", errors="ignore") as f:
                        chars.update(c for c in f.read() if ord(c) >= 0x20)
    return "".join(sorted(chars))


# The page's faces (src/frontend/web_fonts.cpp names the same files): the
# file it is cut from, and the family of the face in it.
FACES = [
    ("ja.otf", "/usr/share/fonts/opentype/noto/NotoSansCJK-Regular.ttc", "Noto Sans CJK JP"),
    ("zh.otf", "/usr/share/fonts/opentype/noto/NotoSansCJK-Regular.ttc", "Noto Sans CJK SC"),
    ("en.ttf", "/usr/share/fonts/truetype/quicksand/Quicksand-Bold.ttf", None),
    ("last.ttf", None, None),  # --font: WenQuanYi Micro Hei
]


def face_number(font, family):
    """The index of `family` in a font collection (0 for a single font)."""
    if not family:
        return 0
    out = subprocess.run(["fc-scan", "--format", "%{index} %{family}\n", font], check=True,
                         capture_output=True, text=True).stdout
    for line in out.splitlines():
        index, _, families = line.partition(" ")
        if family in families.split(","):
            return int(index)
    sys.exit("pack_data.py: no face \"%s\" in %s" % (family, font))


def subset_font(font, text, out, number=0):
    with tempfile.NamedTemporaryFile("w", encoding="utf-8", suffix=".txt", delete=False) as t:
        t.write(text)
    try:
        subprocess.run(["pyftsubset", font, "--font-number=%d" % number, "--text-file=" + t.name,
                        "--output-file=" + out, "--layout-features=", "--no-hinting",
                        "--notdef-outline", "--recalc-bounds"], check=True)
    except FileNotFoundError:
        sys.exit("pack_data.py: pyftsubset not found (Debian package fonttools)")
    finally:
        os.unlink(t.name)


def copy_sounds(src, dst):
    os.makedirs(dst)
    for name in sorted(os.listdir(src)):
        path = os.path.join(src, name)
        if name.endswith(".wav") and os.path.getsize(path) > LONG_SOUND:
            out = os.path.join(dst, name[:-4] + ".ogg")
            try:
                subprocess.run(["oggenc", "--quiet", "--quality=4", "--serial=1", "--output=" + out, path], check=True)
            except FileNotFoundError:
                sys.exit("pack_data.py: oggenc not found (Debian package vorbis-tools)")
        elif os.path.isfile(path):
            shutil.copyfile(path, os.path.join(dst, name))


def main():
    ap = argparse.ArgumentParser(description=__doc__)
    ap.add_argument("--assets", required=True)
    ap.add_argument("--sources", required=True)
    ap.add_argument("--font", required=True)
    ap.add_argument("--out", required=True)
    ap.add_argument("--stamp", required=True)
    ap.add_argument("--settings")
    a = ap.parse_args()

    if os.path.exists(a.out):
        shutil.rmtree(a.out)
    assets = os.path.join(a.out, "assets")
    shutil.copytree(os.path.join(a.assets, "Images"), os.path.join(assets, "Images"))
    copy_sounds(os.path.join(a.assets, "Sounds"), os.path.join(assets, "Sounds"))
    os.makedirs(os.path.join(assets, "fonts"))
    text = game_characters([a.assets, a.sources])
    for name, font, family in FACES:
        font = font or a.font
        if not os.path.isfile(font):
            sys.exit("pack_data.py: the font %s is missing (scripts/setup.sh installs it)" % font)
        subset_font(font, text, os.path.join(assets, "fonts", name), face_number(font, family))
    if a.settings:
        shutil.copyfile(a.settings, os.path.join(a.out, "settings.json"))
    with open(a.stamp, "w") as f:
        f.write("%d characters\n" % len(text))


if __name__ == "__main__":
    main()
