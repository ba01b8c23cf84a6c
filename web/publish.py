#!/usr/bin/env python3
"""Lays out the page as it is deployed, in one folder (OUT) that a server
serves as it stands (web/serve.py, or nginx with web/nginx.conf):

    index.html                  the start page (not renamed: it is the address)
    sw.js                       the service worker (not renamed: the browser
                                looks for it under one name)
    manifest.webmanifest        what a phone needs to install the page
    index.HASH.js, .wasm, .data the game, each named by its content
    icon-192.HASH.png ...       the icons (web/make_icons.cpp)
    privacy.html                the privacy policy (not renamed: the game
                                opens it by that address)

HASH is the first 12 hex digits of the file's SHA-256, so a file that
changes gets a new name; a server may let browsers keep the renamed files
for good, and must have them ask again for the three fixed names. The build
as a whole has a version made of every file's content, index.html's and the
service worker's included: the service worker keeps each version in a cache
of its own, and a new version is a new service worker.

Every file that compresses is also written as NAME.br (Brotli) and NAME.gz
(gzip), for servers that send a precompressed copy.

    web/publish.py --build BUILD_DIR --icons ICON_DIR --sw web/sw.js --out OUT

BUILD_DIR holds what emcc made (index.html, index.js, index.wasm,
index.data); web/shell.html's @ORB_FILE:name@ marks are replaced by the
published names, and @ORB_BUILD@ by what the page's loader needs to know."""
import argparse
import concurrent.futures
import gzip
import hashlib
import json
import os
import re
import shutil
import subprocess
import sys

GAME_FILES = ["index.js", "index.wasm", "index.data"]
ICONS = [
    # (file, size, purpose)
    ("icon-192.png", 192, "any"),
    ("icon-512.png", 512, "any"),
    ("maskable-192.png", 192, "maskable"),
    ("maskable-512.png", 512, "maskable"),
    ("apple-touch-icon.png", 180, None),
    ("favicon.png", 32, None),
]
COMPRESSED = (".html", ".js", ".wasm", ".data", ".webmanifest")
HASH_DIGITS = 12
# The script tag emcc puts in place of {{{ SCRIPT }}}: the page's loader
# starts the game itself, once its files are in and any update is applied.
EMCC_SCRIPT = '<script async type="text/javascript" src="index.js"></script>'
NAME = "Orb Shrine"
COLOUR = "#000000"  # the page's own background, the game's bars


def die(message):
    sys.exit("publish.py: " + message)


def digest(data, digits=HASH_DIGITS):
    return hashlib.sha256(data).hexdigest()[:digits]


def hashed_name(name, data):
    stem, ext = os.path.splitext(name)
    return "%s.%s%s" % (stem, digest(data), ext)


def read(path):
    try:
        with open(path, "rb") as f:
            return f.read()
    except OSError as e:
        die("cannot read %s (%s)" % (path, e.strerror))


def manifest(names):
    icons = []
    for file, size, purpose in ICONS:
        if purpose:
            icons.append({"src": names[file], "sizes": "%dx%d" % (size, size), "type": "image/png", "purpose": purpose})
    return {
        "id": "./",
        "name": NAME,
        "short_name": NAME,
        "description": "An idle game of orbs at a shrine.",
        "start_url": "./",
        "scope": "./",
        "display": "standalone",
        "orientation": "portrait",
        "theme_color": COLOUR,
        "background_color": COLOUR,
        "icons": icons,
    }


def fill_page(html, names, loader):
    if html.count(EMCC_SCRIPT) != 1:
        die("index.html does not hold emcc's script tag once (%s); has emcc changed?" % EMCC_SCRIPT)
    html = html.replace(EMCC_SCRIPT, "")
    if html.count("@ORB_BUILD@") != 1:
        die("web/shell.html must hold @ORB_BUILD@ once")
    html = html.replace("@ORB_BUILD@", json.dumps(loader, sort_keys=True))

    def name_of(m):
        if m.group(1) not in names:
            die("web/shell.html names %s, which the page does not have" % m.group(1))
        return names[m.group(1)]
    return re.sub(r"@ORB_FILE:([\w.-]+)@", name_of, html)


def compress(path):
    """NAME.gz and NAME.br beside NAME, each only when it is smaller."""
    data = read(path)
    gz = gzip.compress(data, 9, mtime=0)
    if len(gz) < len(data):
        with open(path + ".gz", "wb") as f:
            f.write(gz)
    try:
        subprocess.run(["brotli", "--quality=11", "--force", "--output=" + path + ".br", path], check=True)
    except FileNotFoundError:
        die("brotli not found (Debian package brotli; scripts/setup.sh --web installs it)")
    if os.path.getsize(path + ".br") >= len(data):
        os.unlink(path + ".br")


def main():
    ap = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    ap.add_argument("--build", required=True)
    ap.add_argument("--icons", required=True)
    ap.add_argument("--sw", required=True)
    ap.add_argument("--out", required=True)
    a = ap.parse_args()

    files = {}  # published name -> bytes
    names = {}  # build's name -> published name
    for name in GAME_FILES:
        data = read(os.path.join(a.build, name))
        names[name] = hashed_name(name, data)
        files[names[name]] = data
    for file, _, _ in ICONS:
        data = read(os.path.join(a.icons, file))
        names[file] = hashed_name(file, data)
        files[names[file]] = data
    # The privacy policy keeps its name: the game opens it by that address.
    files["privacy.html"] = read(os.path.join(a.build, "privacy.html"))
    names["manifest.webmanifest"] = "manifest.webmanifest"
    files["manifest.webmanifest"] = (json.dumps(manifest(names), indent=2, ensure_ascii=False) + "\n").encode()

    # The version covers every file, the page and the worker included; the
    # page carries it, so that the worker can tell its own page from another.
    template = read(a.sw).decode()
    html = read(os.path.join(a.build, "index.html")).decode()
    loader = {
        "sizes": {"wasm": len(files[names["index.wasm"]]), "data": len(files[names["index.data"]])},
        "files": {k: names[k] for k in GAME_FILES},
        "version": "",
    }
    whole = hashlib.sha256()
    for name in sorted(files):
        whole.update(name.encode() + b"\0" + digest(files[name], 64).encode() + b"\0")
    whole.update(html.encode() + b"\0" + template.encode())
    version = whole.hexdigest()[:HASH_DIGITS]
    loader["version"] = version
    files["index.html"] = fill_page(html, names, loader).encode()

    cached = ["./"] + sorted(n for n in files if n != "index.html")
    if "@ORB_VERSION@" not in template or "@ORB_FILES@" not in template:
        die("%s must hold @ORB_VERSION@ and @ORB_FILES@" % a.sw)
    files["sw.js"] = template.replace("@ORB_VERSION@", version).replace("@ORB_FILES@", json.dumps(cached)).encode()

    if os.path.exists(a.out):
        shutil.rmtree(a.out)
    os.makedirs(a.out)
    for name, data in files.items():
        with open(os.path.join(a.out, name), "wb") as f:
            f.write(data)
    to_compress = [os.path.join(a.out, n) for n in files if n.endswith(COMPRESSED)]
    with concurrent.futures.ThreadPoolExecutor(max_workers=4) as pool:
        list(pool.map(compress, to_compress))
    print("publish.py: version %s in %s" % (version, a.out))


if __name__ == "__main__":
    main()
