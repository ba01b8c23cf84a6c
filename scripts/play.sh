#!/usr/bin/env bash
# Installs what is missing, builds, starts the local backend when the game's
# time endpoints point at this machine, and plays. Arguments go to the game
# (e.g. --headless --script FILE, --locale en_US, --data-dir DIR).
set -euo pipefail
ROOT=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
"$ROOT/scripts/setup.sh"
BUILD_DIR=${BUILD_DIR:-$ROOT/build}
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
