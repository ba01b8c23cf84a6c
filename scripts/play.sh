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

cloud_args=(--build-dir "$BUILD_DIR")
prev=
for a in "$@"; do
  [ "$prev" = "--data-dir" ] && cloud_args+=(--data-dir "$a")
  [ "$prev" = "--settings" ] && cloud_args+=(--settings "$a")
  prev=$a
done
"$ROOT/scripts/cloud.sh" start "${cloud_args[@]}"
trap '"$ROOT/scripts/cloud.sh" stop "${cloud_args[@]}" || true' EXIT
"$BUILD_DIR/orbshrine" "$@"
