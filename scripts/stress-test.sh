#!/usr/bin/env bash
# Shows that the tests hold on a busy and on a small machine: builds into build/ (the folder of
# scripts/test.sh; VERTA_BUILD_DIR names another), then runs the suite three times in a row with
# every core busy (stress-ng's processor load, one worker per core, beside ctest with a job per
# core), then three times held to two cores (`taskset -c 0,1`, two jobs), and prints the failures
# of each run and a summary at the end. Not part of scripts/test.sh: a full round of six runs
# takes about an hour on 15 cores. Like the test command, it needs nothing of the
# machine's session: every test has its own session bus and runtime folder, the screen tests
# their own display, the others the virtual display started here.
# Usage: scripts/stress-test.sh [ctest arguments, e.g. -L unit or -R tst_screen_home]
# VERTA_STRESS_RUNS (default 3) sets how many runs each of the two ways makes.
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
cd "$here"
BUILD_DIR="${VERTA_BUILD_DIR:-$here/build}"
RUNS="${VERTA_STRESS_RUNS:-3}"
LOG_DIR="$BUILD_DIR/stress"

# The load generator, installed the way scripts/install-deps.sh installs (idempotent).
if ! command -v stress-ng >/dev/null 2>&1; then
  SUDO=""
  if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi
  echo "[stress-test] installing stress-ng"
  DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq --no-install-recommends stress-ng
fi

cmake -S . -B "$BUILD_DIR" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DSUPABASE_ANON_KEY=test-anon-key
cmake --build "$BUILD_DIR" --parallel "$(nproc)"
mkdir -p "$LOG_DIR"
cd "$BUILD_DIR"

load=""
stop_load() {
  if [ -n "$load" ]; then
    kill "$load" 2>/dev/null || true
    wait "$load" 2>/dev/null || true
    load=""
  fi
}
trap stop_load EXIT

minutes() { printf '%d min %02d s' $(($1 / 60)) $(($1 % 60)); }
summary=()
failed_runs=0

# run <name> <jobs> <command...>: one run of the suite with <jobs> jobs, started through <command>
# (env, or taskset), its failures printed.
run() {
  local name="$1" jobs="$2"
  shift 2
  local log="$LOG_DIR/$name.log" start status=0
  start=$(date +%s)
  echo "[stress-test] $name: $(uptime | sed 's/.*load average/load average/')"
  "$@" xvfb-run -a -s "-screen 0 1280x1024x24" \
    ctest --output-on-failure --timeout 600 -j "$jobs" "${ctest_args[@]}" >"$log" 2>&1 || status=$?
  local took=$(($(date +%s) - start))
  local failures
  failures="$(sed -n '/The following tests FAILED:/,$p' "$log" | grep -E '^\s+[0-9]+ - ' || true)"
  local count=0
  [ -n "$failures" ] && count=$(printf '%s\n' "$failures" | wc -l)
  if [ "$status" -ne 0 ] && [ "$count" -eq 0 ]; then
    failures="  ctest ended with $status (see $log)"
    count=1
  fi
  echo "[stress-test] $name: $count failed in $(minutes "$took") ($(grep -E 'tests passed' "$log" || echo 'no summary'))"
  [ -n "$failures" ] && printf '%s\n' "$failures"
  summary+=("$name: $count failed, $(minutes "$took")")
  [ "$count" -eq 0 ] || failed_runs=$((failed_runs + 1))
}

ctest_args=("$@")
cores="$(nproc)"
stress-ng --cpu "$cores" --quiet >/dev/null 2>&1 &
load=$!
for i in $(seq 1 "$RUNS"); do
  run "busy-$i" "$cores" env
done
stop_load
for i in $(seq 1 "$RUNS"); do
  run "two-cores-$i" 2 taskset -c 0,1
done

echo "[stress-test] logs in $LOG_DIR"
printf '[stress-test] %s\n' "${summary[@]}"
[ "$failed_runs" -eq 0 ]
