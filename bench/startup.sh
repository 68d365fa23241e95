#!/usr/bin/env bash
# Start-up benchmark (not a test): cold start to the first frame of the root view and peak
# memory of the application, each as a ratio against a minimal Qt Quick window built the same
# way, measured side by side (alternating runs) in one run. Goal: time <= 1.2x, memory <= 1.1x.
# Usage: bench/startup.sh [runs, default 10]   (builds into build/ when needed)
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
BUILD_DIR="${BUILD_DIR:-${VERTA_BUILD_DIR:-$here/build}}"
RUNS="${1:-10}"
if [ "${VERTA_BENCH_INNER:-}" != 1 ] && { [ ! -x "$BUILD_DIR/src/verta" ] || [ ! -x "$BUILD_DIR/bench/verta_bench_minimal_window" ]; }; then
  bash "$here/scripts/install-deps.sh"
  cmake -S "$here" -B "$BUILD_DIR" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DSUPABASE_ANON_KEY=bench-anon-key
  cmake --build "$BUILD_DIR" --target verta verta_bench_minimal_window
fi

run_inner() {
  set -euo pipefail
  export QT_QPA_PLATFORM=xcb LIBGL_ALWAYS_SOFTWARE=1 QT_QUICK_CONTROLS_STYLE=Basic
  export XDG_RUNTIME_DIR="${XDG_RUNTIME_DIR:-$(mktemp -d)}"
  tmp="$(mktemp -d)"
  measure() { # <label> <binary>: prints "<label> <ms> <peak KB>"
    export VERTA_PREFS_FILE="$tmp/prefs-$RANDOM.json"
    export VERTA_BENCH_T0="$(date +%s%N)"
    out="$(/usr/bin/time -f 'peak-kb=%M' "$2" 2>"$tmp/err" || true)"
    ms="$(printf '%s\n' "$out" | sed -n 's/^first-frame-ms=//p' | tail -n1)"
    kb="$(sed -n 's/^peak-kb=//p' "$tmp/err" | tail -n1)"
    echo "$1 ${ms:-nan} ${kb:-nan}"
  }
  # one warm-up of each (file cache), not counted
  measure warm "$BUILD_DIR/bench/verta_bench_minimal_window" >/dev/null
  measure warm "$BUILD_DIR/src/verta" >/dev/null
  for _ in $(seq 1 "$RUNS"); do
    measure minimal "$BUILD_DIR/bench/verta_bench_minimal_window"
    measure verta "$BUILD_DIR/src/verta"
  done
}
if [ "${VERTA_BENCH_INNER:-}" = 1 ]; then run_inner; exit 0; fi

if [ -n "${DISPLAY:-}" ]; then results="$(run_inner)"; else
  results="$(VERTA_BENCH_INNER=1 BUILD_DIR="$BUILD_DIR" xvfb-run -a -s "-screen 0 1280x1024x24" bash "$0" "$RUNS")"; fi

printf '%s\n' "$results" | awk '
  { n[$1]++; t[$1, n[$1]] = $2; m[$1, n[$1]] = $3 }
  function median(arr, key, count,   i, j, v, tmp) {
    for (i = 1; i <= count; i++) v[i] = arr[key, i]
    for (i = 1; i <= count; i++) for (j = i + 1; j <= count; j++) if (v[j] < v[i]) { tmp = v[i]; v[i] = v[j]; v[j] = tmp }
    return (count % 2) ? v[(count + 1) / 2] : (v[count / 2] + v[count / 2 + 1]) / 2
  }
  END {
    tm = median(t, "minimal", n["minimal"]); tv = median(t, "verta", n["verta"])
    mm = median(m, "minimal", n["minimal"]); mv = median(m, "verta", n["verta"])
    printf "runs: %d each (medians)\n", n["verta"]
    printf "first frame: minimal %.1f ms, verta %.1f ms, ratio %.2fx (goal <= 1.2x)\n", tm, tv, tv / tm
    printf "peak memory: minimal %.1f MB, verta %.1f MB, ratio %.2fx (goal <= 1.1x)\n", mm / 1024, mv / 1024, mv / mm
  }'
