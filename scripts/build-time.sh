#!/usr/bin/env bash
# Measures what a CI machine with 2 cores pays: configure, build everything from scratch and run
# every test, with 2 jobs, in a fresh build folder (build-time/ unless VERTA_BUILD_DIR is set).
# Prints the wall-clock time of the build and of build plus tests. The goal is under 30 minutes.
# Usage: scripts/build-time.sh [jobs]   (default 2)
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
cd "$here"
bash scripts/install-deps.sh
JOBS="${1:-2}"
BUILD_DIR="${VERTA_BUILD_DIR:-$here/build-time}"
rm -rf "$BUILD_DIR"
export XDG_RUNTIME_DIR="${XDG_RUNTIME_DIR:-$(mktemp -d)}"
chmod 700 "$XDG_RUNTIME_DIR"

minutes() { printf '%d min %02d s' $(($1 / 60)) $(($1 % 60)); }

start=$(date +%s)
cmake -S . -B "$BUILD_DIR" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DSUPABASE_ANON_KEY=test-anon-key
cmake --build "$BUILD_DIR" --parallel "$JOBS"
built=$(date +%s)
status=0
(cd "$BUILD_DIR" && xvfb-run -a -s "-screen 0 1280x1024x24" \
  dbus-run-session -- ctest --output-on-failure --timeout 600 -j "$JOBS") || status=$?
finished=$(date +%s)

echo "[build-time] $JOBS jobs: configure and build $(minutes $((built - start))), tests $(minutes $((finished - built))), together $(minutes $((finished - start)))"
exit $status
