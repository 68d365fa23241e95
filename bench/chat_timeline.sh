#!/usr/bin/env bash
# Builds and runs the chat channel benchmark under a virtual display (see bench/chat_timeline).
# Usage: bash bench/chat_timeline.sh [messages, default 10000]
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
BUILD_DIR="${VERTA_BENCH_BUILD_DIR:-$here/build}"
cmake -S "$here" -B "$BUILD_DIR" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$BUILD_DIR" --target verta_bench_chat_timeline
. "$here/bench/machine_load.sh"
machine_load before
export XDG_RUNTIME_DIR="${XDG_RUNTIME_DIR:-$(mktemp -d)}"
chmod 700 "$XDG_RUNTIME_DIR"
VERTA_BUILD_DIR="$BUILD_DIR" QT_QPA_PLATFORM=xcb LIBGL_ALWAYS_SOFTWARE=1 \
  xvfb-run -a -s "-screen 0 1280x1024x24" dbus-run-session "$BUILD_DIR/bench/verta_bench_chat_timeline" "$@" || rc=$?
machine_load after
exit "${rc:-0}"
