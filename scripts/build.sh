#!/usr/bin/env bash
# Configures and builds into BUILD_DIR (default ./build) with Ninja.
# Extra arguments go to cmake. TARGETS="a b" builds only those targets;
# JOBS=N sets the parallel jobs (default: every core); ORB_WERROR=ON stops
# on any compiler warning (scripts/test.sh sets it; left unset it is off, also
# in a folder an earlier run set up with it on).
set -euo pipefail
ROOT=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
BUILD_DIR=${BUILD_DIR:-$ROOT/build}
JOBS=${JOBS:-$(nproc 2>/dev/null || echo 2)}
# A folder first set up for another generator is set up again for Ninja (one full rebuild).
if [ -f "$BUILD_DIR/CMakeCache.txt" ] && ! grep -q '^CMAKE_GENERATOR:INTERNAL=Ninja$' "$BUILD_DIR/CMakeCache.txt"; then
  echo "build: $BUILD_DIR was set up for another generator; setting it up again for Ninja"
  rm -rf "$BUILD_DIR/CMakeCache.txt" "$BUILD_DIR/CMakeFiles"
fi
cmake -S "$ROOT" -B "$BUILD_DIR" -G Ninja -DCMAKE_BUILD_TYPE="${BUILD_TYPE:-RelWithDebInfo}" \
  -DORB_WERROR="${ORB_WERROR:-OFF}" "$@" >/dev/null
targets=()
for t in ${TARGETS:-}; do targets+=(--target "$t"); done
cmake --build "$BUILD_DIR" -j"$JOBS" "${targets[@]}"
