#!/usr/bin/env bash
# Measures every figure of docs/performance.md: this build beside a baseline
# build, in one run, medians of 5, on a virtual display without a GPU; then
# the browser build's (bench/browser_bench.mjs, headless chromium) beside the
# desktop's first start and frame from the same run.
#   bench/run_figures.sh BUILD_DIR [BASELINE_BUILD_DIR]
# Both folders hold Release builds with the benchmarks (the baseline's built
# from the same bench/ sources with -DORB_BASELINE; see docs/performance.md).
# The browser's figures need the web build (WEB_BUILD_DIR, default
# ./build-web, from scripts/web.sh) and web/test's npm packages.
# Results go to $OUT (default ./figures), one file per benchmark and build.
set -euo pipefail
ROOT=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
BUILD=$(cd "${1:?usage: bench/run_figures.sh BUILD_DIR [BASELINE_BUILD_DIR]}" && pwd)
BASE=${2:+$(cd "$2" && pwd)}
OUT=${OUT:-$PWD/figures}
mkdir -p "$OUT"
# Saves must reach a real disk: /tmp may live in memory. A folder given in
# ORB_BENCH_DIR is the caller's; only one made here is removed at the end.
made=
if [ -z "${ORB_BENCH_DIR:-}" ]; then
  ORB_BENCH_DIR=$(mktemp -d -p "$PWD" bench-XXXXXX)
  made=1
fi
export ORB_BENCH_DIR
export SDL_AUDIODRIVER=dummy
REPS=(--benchmark_repetitions=5 --benchmark_report_aggregates_only=true)
display() { xvfb-run -a -s "-screen 0 1280x1024x24" "$@"; }

for bench in save_frame_bench headless_wait_bench window_bench start_bench; do
  for dir in "$BUILD" ${BASE:+"$BASE"}; do
    tag=$([ "$dir" = "$BUILD" ] && echo current || echo baseline)
    echo "== $bench ($tag)"
    display "$dir/bench/$bench" "${REPS[@]}" | tee "$OUT/$bench.$tag.txt"
  done
done
# The window left alone, online and offline, at 0, 572 and 5,000 orbs, each
# beside the baseline's binary, and the floor: a bare window showing a still
# picture of the offline screen.
echo "== idle_bench"
if [ -n "$BASE" ]; then
  ORB_BASELINE_BIN=$BASE/orbshrine display "$BUILD/bench/idle_bench" "${REPS[@]}" | tee "$OUT/idle_bench.txt"
else
  display "$BUILD/bench/idle_bench" "${REPS[@]}" \
    --benchmark_filter='BM_IdleWindow/./0/|BM_IdleOffline/./[01]/0/|BM_IdleBareWindow' \
    | tee "$OUT/idle_bench.txt"
fi
echo "== frame_bench"
"$BUILD/bench/frame_bench" "${REPS[@]}" --benchmark_filter='^BM_StepAndRender$' | tee "$OUT/frame_bench.current.txt"
WEB=${WEB_BUILD_DIR:-$PWD/build-web}
if [ -f "$WEB/page/index.html" ]; then
  echo "== browser_bench"
  ORB_WEB_BUILD=$WEB ORB_GAME_BIN=$BUILD/orbshrine ORB_CLOUD_BIN=$BUILD/server/orbshrine-cloud \
    node "$ROOT/bench/browser_bench.mjs" --desktop "$OUT" | tee "$OUT/browser_bench.txt"
else
  echo "== browser_bench not run: no page in $WEB (scripts/web.sh builds it)"
fi
[ -z "$made" ] || rm -rf "$ORB_BENCH_DIR"
