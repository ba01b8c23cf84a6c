#!/usr/bin/env bash
# Builds the browser version of the game into WEB_BUILD_DIR (default
# ./build-web); the page as it is deployed is WEB_BUILD_DIR/page
# (web/publish.py): index.html, sw.js, manifest.webmanifest, and the game's
# files and icons named by their content, with Brotli and gzip copies beside
# them for servers that send files precompressed.
#
#   scripts/web.sh [--settings FILE]
#
# --settings FILE packs a settings file into the page (read as the desktop
# game reads --settings FILE): where a deployed page finds its time
# endpoints and backend.
#
# The libraries (SDL2, SDL2_ttf with FreeType, SDL2_image, SDL2_mixer,
# libsodium, SQLite) are built from Debian's source packages (apt-get source) with
# Debian's emscripten, by web/deps/CMakeLists.txt. They are kept in
# ORB_WEB_CACHE (default ~/.cache/orbshrine/web) under a key made of the
# emscripten and package versions and the build recipe, so only the first
# build pays for them; a second one rebuilds the game alone.
set -euo pipefail
ROOT=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
BUILD=${WEB_BUILD_DIR:-$ROOT/build-web}
CACHE=${ORB_WEB_CACHE:-${XDG_CACHE_HOME:-${HOME:?set HOME or ORB_WEB_CACHE}/.cache}/orbshrine/web}
JOBS=${JOBS:-$(nproc 2>/dev/null || echo 2)}
[ "$JOBS" -gt 6 ] && JOBS=6
SETTINGS=

die() { echo "web.sh: $*" >&2; exit 1; }
while [ $# -gt 0 ]; do
  case $1 in
    --settings) SETTINGS=$(realpath "${2:?--settings needs a file}"); shift 2 ;;
    *) die "unknown option $1 (see the top of $0)" ;;
  esac
done
[ -z "$SETTINGS" ] || [ -r "$SETTINGS" ] || die "cannot read the settings file $SETTINGS"

"$ROOT/scripts/setup.sh" --web
mkdir -p "$CACHE"
# One build of the cache at a time (several work trees may share it).
exec 9>"$CACHE/.lock"
flock 9

# Debian's emscripten keeps its library cache under /usr, frozen; it still
# needs to write there now and then, so it runs on a writable copy: real
# folders whose files link to the system's (750 MB not copied), new files
# written beside them, and the lock file its own.
EM_VERSION=$(dpkg-query -W -f='${Version}' emscripten)
EM_DIR=$CACHE/emscripten-$EM_VERSION
if [ ! -f "$EM_DIR/ready" ]; then
  rm -rf "$EM_DIR"
  mkdir -p "$EM_DIR"
  cp -as /usr/share/emscripten/cache "$EM_DIR/cache"
  rm -f "$EM_DIR/cache/cache.lock"
  : >"$EM_DIR/cache/cache.lock"
  {
    sed -e 's/^FROZEN_CACHE *=.*/FROZEN_CACHE = False/' /usr/share/emscripten/.emscripten
    printf "\nCACHE = '%s'\n" "$EM_DIR/cache"
  } >"$EM_DIR/config"
  touch "$EM_DIR/ready"
fi
export EM_CONFIG=$EM_DIR/config
# emcc's JavaScript tools look for their modules where Debian puts them,
# which a Node.js from elsewhere does not search by itself.
[ -d /usr/share/nodejs ] && export NODE_PATH=/usr/share/nodejs${NODE_PATH:+:$NODE_PATH}

# fetch PACKAGE VERSION DIR: the patched source of that version unpacked in
# DIR, whose file "ready" then names the unpacked folder.
fetch() {
  local pkg=$1 v=$2 dir=$3 top
  rm -rf "$dir"
  mkdir -p "$dir"
  (cd "$dir" && apt-get source -qq "$pkg=$v" >"$dir/fetch.log" 2>&1) || return 1
  top=$(cd "$dir" && find . -mindepth 1 -maxdepth 1 -type d -printf '%f\n' | head -n1)
  [ -n "$top" ] || die "apt-get source $pkg=$v unpacked nothing"
  rm -f "$dir"/*.tar.* "$dir"/*.dsc
  echo "$top" >"$dir/ready"
}

# source_dir PACKAGE: where the unpacked source of PACKAGE is (or was: the
# trees are removed once the libraries are built, and fetched again only if
# they must be rebuilt). The newest version the archive lists comes first;
# some security updates are listed but their files are gone, so older ones
# are tried after it.
source_dir() {
  local pkg=$1 v dir versions
  versions=$(apt-cache showsrc "$pkg" | sed -n 's/^Version: //p' | sort -u | sort -r -V)
  [ -n "$versions" ] || die "no source package $pkg (is deb-src enabled? scripts/setup.sh --web does it)"
  for v in $versions; do
    dir=$CACHE/src/${pkg}_${v//:/%}
    if [ -f "$dir/ready" ]; then
      echo "$dir/$(cat "$dir/ready")"
      return
    fi
  done
  for v in $versions; do
    dir=$CACHE/src/${pkg}_${v//:/%}
    if fetch "$pkg" "$v" "$dir"; then
      echo "$dir/$(cat "$dir/ready")"
      return
    fi
    echo "web.sh: $pkg $v cannot be fetched ($(grep -m1 '^E:' "$dir/fetch.log" || echo failed)); trying an older one" >&2
    rm -rf "$dir"
  done
  die "no version of the source package $pkg could be fetched"
}

# The tree of source_dir's answer, fetched again if it was removed.
unpacked() {
  local path=$1 dir v pkg
  [ -d "$path" ] && return 0
  dir=$(dirname "$path")
  pkg=$(basename "$dir")
  v=${pkg#*_}
  fetch "${pkg%%_*}" "${v//%/:}" "$dir" || die "cannot fetch ${pkg%%_*} ${v//%/:} again; remove $dir and retry"
}

PKGS=(libsdl2 freetype libsdl2-ttf libsdl2-image libsdl2-mixer libsodium sqlite3)
declare -A SRC
for p in "${PKGS[@]}"; do SRC[$p]=$(source_dir "$p"); done

KEY=$( {
  echo "emscripten $EM_VERSION"
  for p in "${PKGS[@]}"; do echo "$p ${SRC[$p]##*/src/}"; done
  cat "$ROOT/web/deps/CMakeLists.txt" "$ROOT"/web/deps/freetype/*
  sed -n '/^# deps recipe/,/^# end of deps recipe/p' "${BASH_SOURCE[0]}"
} | sha256sum | cut -c1-16)
DEPS=$CACHE/deps-$KEY

# deps recipe (part of the cache key)
if [ ! -f "$DEPS/ready" ]; then
  echo "web.sh: building the libraries into $DEPS"
  start=$SECONDS
  rm -rf "$DEPS" "$DEPS.build"
  for p in "${PKGS[@]}"; do unpacked "${SRC[$p]}"; done
  mkdir -p "$DEPS.build/sqlite"
  # SQLite's single-file source is generated from its tree by host tools.
  (cd "$DEPS.build/sqlite" && "${SRC[sqlite3]}/configure" --disable-tcl --disable-readline >configure.log 2>&1 &&
    make sqlite3.c >make.log 2>&1) || die "generating sqlite3.c failed (see $DEPS.build/sqlite)"
  emcmake cmake -S "$ROOT/web/deps" -B "$DEPS.build/libs" -G Ninja -DCMAKE_BUILD_TYPE=Release \
    -DSDL2_SRC="${SRC[libsdl2]}" -DFREETYPE_SRC="${SRC[freetype]}" -DSDL2_TTF_SRC="${SRC[libsdl2-ttf]}" \
    -DSDL2_IMAGE_SRC="${SRC[libsdl2-image]}" -DSDL2_MIXER_SRC="${SRC[libsdl2-mixer]}" -DSODIUM_SRC="${SRC[libsodium]}" \
    -DSQLITE_AMALGAMATION="$DEPS.build/sqlite" -DCMAKE_INSTALL_PREFIX="$DEPS" >"$DEPS.build/configure.log"
  cmake --build "$DEPS.build/libs" -j"$JOBS" >"$DEPS.build/build.log" || die "see $DEPS.build/build.log"
  cmake --install "$DEPS.build/libs" >/dev/null
  # nlohmann-json is headers only: Debian's copy serves as it is.
  cp -r /usr/include/nlohmann "$DEPS/include/"
  rm -rf "$DEPS.build"
  touch "$DEPS/ready"
  # The sources (250 MB unpacked) are not needed again unless the recipe changes.
  for p in "${PKGS[@]}"; do rm -rf "${SRC[$p]}"; done
  echo "web.sh: libraries built in $((SECONDS - start)) s"
fi
# end of deps recipe
flock -u 9

emcmake cmake -S "$ROOT" -B "$BUILD" -G Ninja -DCMAKE_BUILD_TYPE=Release -DORB_WEB_DEPS="$DEPS" \
  -DORB_WEB_SETTINGS="$SETTINGS" >/dev/null
cmake --build "$BUILD" -j"$JOBS"
size() { stat -c %s "$1" 2>/dev/null || echo -; }
echo "web.sh: built $BUILD/page/index.html"
for f in "$BUILD"/page/index.*.wasm "$BUILD"/page/index.*.data "$BUILD"/page/index.*.js; do
  printf 'web.sh:   %-22s %9s bytes, %9s Brotli, %9s gzip\n' "${f##*/}" "$(size "$f")" "$(size "$f.br")" "$(size "$f.gz")"
done
