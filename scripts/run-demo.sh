#!/usr/bin/env bash
# Builds the application against the stand-in back end, starts the stand-in with demo data on
# loopback and runs the application. Without a display it runs the demonstration under a virtual
# display instead: a demo member signs in, the home screen, the news feed, the profile and the
# profile form are shown, the stand-in is stopped and the feed is shown again from the offline
# copy; a screenshot of each is saved and the lines starting "[demo]" say where.
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
cd "$here"
bash scripts/install-deps.sh
PORT="${VERTA_STANDIN_PORT:-54321}"
BASE="http://127.0.0.1:${PORT}"
BUILD_DIR="${VERTA_DEMO_BUILD_DIR:-$here/build-demo}"
cmake -S . -B "$BUILD_DIR" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVERTA_BUILD_TESTS=ON \
  -DSUPABASE_URL="${BASE}/supabase" -DSUPABASE_ANON_KEY=demo-anon-key \
  -DDIRECTUS_URL="${BASE}/directus" -DBRAKMOOR_WEB_BASE_URL="${BASE}" \
  -DECOSYSTEM_API_BASE_URL="${BASE}/ecosystem"
export XDG_RUNTIME_DIR="${XDG_RUNTIME_DIR:-$(mktemp -d)}"
chmod 700 "$XDG_RUNTIME_DIR"
if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
  cmake --build "$BUILD_DIR" --parallel "$(nproc)" --target verta_demo_tour
  VERTA_BUILD_DIR="$BUILD_DIR" QT_QPA_PLATFORM=xcb LIBGL_ALWAYS_SOFTWARE=1 QT_QUICK_CONTROLS_STYLE=Basic \
    xvfb-run -a -s "-screen 0 1280x1024x24" \
    dbus-run-session --config-file="$here/tests/support/session-bus.conf" -- "$BUILD_DIR/tests/demo_tour/verta_demo_tour" "$@"
  exit $?
fi

cmake --build "$BUILD_DIR" --parallel "$(nproc)" --target verta verta-standin

# The stand-in media server carries the calls' sound and video when its packages are installed;
# it and the stand-in back end share the signing key and secret of standin/demo/media_room.json.
MEDIA_SETTINGS="$here/standin/demo/media_room.json"
media_pid=""
standin_args=(--port "$PORT")
if [ -d "$here/standin/media/node_modules/werift" ]; then
  node "$here/standin/media/server.js" --host 127.0.0.1 --port 7880 --settings "$MEDIA_SETTINGS" &
  media_pid=$!
  standin_args+=(--media-room "$MEDIA_SETTINGS")
else
  echo "[demo] the stand-in media server is not installed (scripts/install-deps.sh): calls carry no media" >&2
fi
"$BUILD_DIR/standin/verta-standin" "${standin_args[@]}" &
standin_pid=$!
trap 'kill $standin_pid $media_pid 2>/dev/null || true' EXIT
for _ in $(seq 1 50); do
  curl -s -o /dev/null "$BASE/directus/server/ping" && break
  sleep 0.1
done
"$BUILD_DIR/src/verta" "$@"
