#!/usr/bin/env bash
# Preference write benchmark (not a test): one short preference write while a 10,000-row news
# cache is stored, first inside the preference file (as an earlier version kept it), then in the
# cache's own file. Prints the median and slowest write of each. Goal: under 2 ms. Runs once in a
# temporary folder on the disk and once on a memory file system (/dev/shm, when there is one),
# where the disk's sync time does not count.
# Usage: bench/prefs_write.sh [writes, default 50]   (builds into build/ when needed)
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
BUILD_DIR="${BUILD_DIR:-${VERTA_BUILD_DIR:-$here/build}}"
if [ ! -d "$BUILD_DIR" ]; then
  cmake -S "$here" -B "$BUILD_DIR" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DSUPABASE_ANON_KEY=bench-anon-key
fi
cmake --build "$BUILD_DIR" --target verta_bench_prefs_write
. "$here/bench/machine_load.sh"
machine_load before
QT_QPA_PLATFORM=offscreen "$BUILD_DIR/bench/verta_bench_prefs_write" "${1:-50}"
if [ -d /dev/shm ] && [ -w /dev/shm ]; then
  QT_QPA_PLATFORM=offscreen "$BUILD_DIR/bench/verta_bench_prefs_write" "${1:-50}" /dev/shm
fi
machine_load after
