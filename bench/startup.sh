#!/usr/bin/env bash
# Start-up benchmark (not a test): cold start to the first frame of the root view and peak
# memory of the application, each as a ratio against a minimal Qt Quick window built the same
# way, measured side by side (alternating runs) in one run: medians, with the fastest and slowest
# run, and the machine's load before and after. Goal: time <= 1.1x, memory <= 1.1x. Warns when
# cmake/startup_order.txt no longer names the program's code (its functions renamed or gone since
# bench/startup_order.sh wrote it), as the start then reads more of the program than it needs.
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

# The start-up layout list against the program: the share of its functions the program still has.
order="$here/cmake/startup_order.txt"
if [ -f "$order" ] && command -v nm >/dev/null; then
  nm --defined-only "$BUILD_DIR/src/verta" | awk '{ print ".text." $3 }' | sort -u >"${TMPDIR:-/tmp}/verta-symbols-$$"
  listed="$(grep -E '^\.text\.' "$order" | grep -vE '^\.text\.(startup|unlikely)\.' | sort -u)"
  total="$(printf '%s\n' "$listed" | grep -c . || true)"
  found="$(printf '%s\n' "$listed" | comm -12 - "${TMPDIR:-/tmp}/verta-symbols-$$" | grep -c . || true)"
  rm -f "${TMPDIR:-/tmp}/verta-symbols-$$"
  if [ "$total" -gt 0 ] && [ $((found * 100)) -lt $((total * 90)) ]; then
    echo "[bench] WARNING: cmake/startup_order.txt names $total functions, the program has only $found of them:" \
      "run bench/startup_order.sh again and commit the list"
  else
    echo "[bench] start-up layout: $found of the $total functions cmake/startup_order.txt names are in the program"
  fi
fi

# Both programs run on a virtual display and a session bus of their own, on which no service can
# be started: without a bus, the program's first read of the protected storage would start one
# (dbus-launch), and on the machine's bus it could start the machine's keyring; neither is the
# program's start-up.
bus="$(mktemp -d)"
trap 'rm -rf "$bus"' EXIT
cat >"$bus/session.conf" <<'CONF'
<!DOCTYPE busconfig PUBLIC "-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN"
 "http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">
<busconfig>
  <type>session</type>
  <listen>unix:tmpdir=/tmp</listen>
  <auth>EXTERNAL</auth>
  <policy context="default">
    <allow send_destination="*" eavesdrop="true"/>
    <allow eavesdrop="true"/>
    <allow own="*"/>
  </policy>
</busconfig>
CONF
. "$here/bench/machine_load.sh"
machine_load before
results="$(VERTA_BENCH_INNER=1 BUILD_DIR="$BUILD_DIR" xvfb-run -a -s "-screen 0 1280x1024x24" \
  dbus-run-session --config-file="$bus/session.conf" -- bash "$0" "$RUNS")"

printf '%s\n' "$results" | awk '
  { n[$1]++; t[$1, n[$1]] = $2; m[$1, n[$1]] = $3 }
  function median(arr, key, count,   i, j, v, tmp) {
    for (i = 1; i <= count; i++) v[i] = arr[key, i]
    for (i = 1; i <= count; i++) for (j = i + 1; j <= count; j++) if (v[j] < v[i]) { tmp = v[i]; v[i] = v[j]; v[j] = tmp }
    lo = v[1]; hi = v[count]
    return (count % 2) ? v[(count + 1) / 2] : (v[count / 2] + v[count / 2 + 1]) / 2
  }
  END {
    tm = median(t, "minimal", n["minimal"]); tml = lo; tmh = hi
    tv = median(t, "verta", n["verta"]); tvl = lo; tvh = hi
    mm = median(m, "minimal", n["minimal"]); mml = lo; mmh = hi
    mv = median(m, "verta", n["verta"]); mvl = lo; mvh = hi
    printf "runs: %d each (medians, fastest-slowest run in brackets)\n", n["verta"]
    printf "first frame: minimal %.1f ms [%.1f-%.1f], verta %.1f ms [%.1f-%.1f], ratio %.2fx (goal <= 1.1x)\n", tm, tml, tmh, tv, tvl, tvh, tv / tm
    printf "peak memory: minimal %.1f MB [%.1f-%.1f], verta %.1f MB [%.1f-%.1f], ratio %.2fx (goal <= 1.1x)\n", mm / 1024, mml / 1024, mmh / 1024, mv / 1024, mvl / 1024, mvh / 1024, mv / mm
  }'
machine_load after
