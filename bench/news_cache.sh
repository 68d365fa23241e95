#!/usr/bin/env bash
# News cache benchmark (not a test): median times of merging a fresh answer into the cached news
# list (until the merged rows are served) and mapping the merged list to items, at 100, 1,000 and
# 10,000 rows, with the cost per row (flat per-row cost = linear growth), and how long the writer
# thread then took to store the list. Goal: 10,000 rows merged and mapped in under 50 ms.
# Usage: bench/news_cache.sh [runs, default 7]   (builds into build/ when needed)
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
BUILD_DIR="${BUILD_DIR:-${VERTA_BUILD_DIR:-$here/build}}"
if [ ! -d "$BUILD_DIR" ]; then
  cmake -S "$here" -B "$BUILD_DIR" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DSUPABASE_ANON_KEY=bench-anon-key
fi
cmake --build "$BUILD_DIR" --target verta_bench_news_cache
. "$here/bench/machine_load.sh"
machine_load before
QT_QPA_PLATFORM=offscreen "$BUILD_DIR/bench/verta_bench_news_cache" "${1:-7}"
machine_load after
