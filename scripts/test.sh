#!/usr/bin/env bash
# Installs what is missing, builds with Ninja, and runs every test: the unit,
# scene, integration and scenario tests, then the same tests built with
# AddressSanitizer and UndefinedBehaviorSanitizer (ORB_SKIP_SANITIZERS=1 skips those).
# The backend's tests start a throwaway PostgreSQL on loopback for themselves
# (a CTest fixture).
#
# With --web (or ORB_WEB=1) it also builds the browser version
# (scripts/web.sh) and plays it in headless chromium (web/test), after the
# first round of tests; CI does.
set -euo pipefail
ROOT=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
WEB=${ORB_WEB:-0}
for a in "$@"; do
  case $a in
    --web) WEB=1 ;;
    *) echo "usage: $0 [--web]" >&2; exit 2 ;;
  esac
done
"$ROOT/scripts/setup.sh" --tests
# Every core builds and tests (JOBS=N to share the machine).
JOBS=${JOBS:-$(nproc 2>/dev/null || echo 2)}
# No display is needed: screenshots use the software renderer, and sound goes nowhere.
export SDL_AUDIODRIVER=${SDL_AUDIODRIVER:-dummy}

run_suite() {
  local dir=$1; shift
  BUILD_DIR=$dir BUILD_TYPE=${BUILD_TYPE:-RelWithDebInfo} JOBS=$JOBS "$ROOT/scripts/build.sh" "$@"
  (cd "$dir" && ctest --output-on-failure -j"$JOBS" --timeout 600)
}

echo "== tests"
run_suite "${BUILD_DIR:-$ROOT/build}"
if [ "$WEB" = 1 ]; then
  echo "== the browser build, played in chromium"
  "$ROOT/scripts/setup.sh" --web-test
  start=$SECONDS
  WEB_BUILD_DIR=${WEB_BUILD_DIR:-$ROOT/build-web} JOBS=$JOBS "$ROOT/scripts/web.sh"
  echo "== browser build took $((SECONDS - start)) s"
  (cd "$ROOT/web/test" && npm ci --no-audit --no-fund --loglevel=error)
  (cd "$ROOT/web/test" && ORB_WEB_BUILD=${WEB_BUILD_DIR:-$ROOT/build-web} \
    ORB_CLOUD_BIN="${BUILD_DIR:-$ROOT/build}/server/orbshrine-cloud" node --test --test-concurrency=1 play.test.mjs input.test.mjs saves.test.mjs pwa.test.mjs)
fi
if [ "${ORB_SKIP_SANITIZERS:-0}" != "1" ]; then
  echo "== tests with ASan/UBSan"
  ASAN_OPTIONS=detect_leaks=1 BUILD_TYPE=Debug run_suite "${SAN_BUILD_DIR:-$ROOT/build-asan}" -DORB_SANITIZE=ON -DORB_BENCH=OFF
fi
echo "== all tests passed"
