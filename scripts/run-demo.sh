#!/usr/bin/env bash
# Builds the application against the stand-in back end, starts the stand-in with demo data on
# loopback and runs the application. Without a display it runs under a virtual display for
# VERTA_DEMO_SECONDS (default 20) and saves a screenshot, printing where.
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
cd "$here"
bash scripts/install-deps.sh
PORT="${VERTA_STANDIN_PORT:-54321}"
BASE="http://127.0.0.1:${PORT}"
BUILD_DIR="${VERTA_DEMO_BUILD_DIR:-$here/build-demo}"
cmake -S . -B "$BUILD_DIR" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVERTA_BUILD_TESTS=OFF \
  -DSUPABASE_URL="${BASE}/supabase" -DSUPABASE_ANON_KEY=demo-anon-key \
  -DDIRECTUS_URL="${BASE}/directus" -DBRAKMOOR_WEB_BASE_URL="${BASE}" \
  -DECOSYSTEM_API_BASE_URL="${BASE}/ecosystem"
cmake --build "$BUILD_DIR" --parallel "$(nproc)" --target verta verta-standin

"$BUILD_DIR/standin/verta-standin" --port "$PORT" &
standin_pid=$!
trap 'kill $standin_pid 2>/dev/null || true' EXIT
for _ in $(seq 1 50); do
  curl -s -o /dev/null "$BASE/directus/server/ping" && break
  sleep 0.1
done

export XDG_RUNTIME_DIR="${XDG_RUNTIME_DIR:-$(mktemp -d)}"
chmod 700 "$XDG_RUNTIME_DIR"
if [ -n "${DISPLAY:-}" ] || [ -n "${WAYLAND_DISPLAY:-}" ]; then
  "$BUILD_DIR/src/verta" "$@"
else
  shot="$BUILD_DIR/demo-screenshot.png"
  seconds="${VERTA_DEMO_SECONDS:-20}"
  xvfb-run -a -s "-screen 0 1280x1024x24" bash -c '
    export QT_QPA_PLATFORM=xcb LIBGL_ALWAYS_SOFTWARE=1
    "$0" "${@:3}" &
    app=$!
    sleep "$1"
    import -window root "$2" || true
    kill $app 2>/dev/null || true
    wait $app 2>/dev/null || true
  ' "$BUILD_DIR/src/verta" "$seconds" "$shot" "$@"
  echo "[demo] no display: ran under a virtual display; screenshot saved to $shot"
fi
