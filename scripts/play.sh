#!/usr/bin/env bash
# Installs what is missing, builds, starts the local backend when the game's
# time endpoints point at this machine, and plays. Arguments go to the game
# (e.g. --headless --script FILE, --locale en_US, --data-dir DIR).
#
#   scripts/play.sh --web [--port N]
#
# builds the browser version instead (scripts/web.sh), serves it on
# http://127.0.0.1:N/ (default 8080) with the backend beside it, and prints
# the address to open; Ctrl-C stops both.
set -euo pipefail
ROOT=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
"$ROOT/scripts/setup.sh"
BUILD_DIR=${BUILD_DIR:-$ROOT/build}

if [ "${1:-}" = --web ]; then
  shift
  port=8080
  while [ $# -gt 0 ]; do
    case $1 in
      --port) port=${2:?--port needs a number}; shift 2 ;;
      *) echo "play.sh: --web takes only --port N" >&2; exit 2 ;;
    esac
  done
  BUILD_DIR=$BUILD_DIR TARGETS=orbshrine-cloud "$ROOT/scripts/build.sh"
  WEB_BUILD_DIR=${WEB_BUILD_DIR:-$ROOT/build-web} "$ROOT/scripts/web.sh"
  "$ROOT/scripts/cloud.sh" start --build-dir "$BUILD_DIR"
  trap '"$ROOT/scripts/cloud.sh" stop --build-dir "$BUILD_DIR" || true' EXIT
  echo "play.sh: open the address below in a browser (Ctrl-C stops)"
  python3 "$ROOT/web/serve.py" --dir "${WEB_BUILD_DIR:-$ROOT/build-web}/page" --host 127.0.0.1 --port "$port"
  exit 0
fi

# Only the game and its backend: the tests and benchmarks are test.sh's business.
BUILD_DIR=$BUILD_DIR TARGETS="orbshrine orbshrine-cloud" "$ROOT/scripts/build.sh"

# The backend keeps its store in its own folder, whatever the game's
# --data-dir: two copies of the game with two data folders are two devices
# on one backend. The copy that started it stops it.
cloud_args=(--build-dir "$BUILD_DIR")
prev=
for a in "$@"; do
  [ "$prev" = "--settings" ] && cloud_args+=(--settings "$a")
  prev=$a
done
if "$ROOT/scripts/cloud.sh" status "${cloud_args[@]}" >/dev/null 2>&1; then
  "$ROOT/scripts/cloud.sh" status "${cloud_args[@]}"
else
  "$ROOT/scripts/cloud.sh" start "${cloud_args[@]}"
  trap '"$ROOT/scripts/cloud.sh" stop "${cloud_args[@]}" || true' EXIT
fi
"$BUILD_DIR/orbshrine" "$@"
