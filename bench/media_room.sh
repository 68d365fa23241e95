#!/usr/bin/env bash
# Media-room join benchmark (not a test): a listener joins a room where a publisher sends a tone,
# several times; prints the time to the room being joined, to the first received sound frame and
# to the first frame carrying the tone (each run and the medians), and the listener process's peak
# memory. The stand-in media server and both participants run in a network namespace of their own
# (libwebrtc gathers no loopback candidates), removed at the end. Needs root (ip netns).
# Usage: bench/media_room.sh [runs, default 5]   (builds into build/ when needed)
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
BUILD_DIR="${BUILD_DIR:-${VERTA_BUILD_DIR:-$here/build}}"
RUNS="${1:-5}"
if [ "$(id -u)" -ne 0 ]; then
  echo "[bench] needs root to make a network namespace" >&2
  exit 2
fi
if [ ! -d "$BUILD_DIR" ]; then
  cmake -S "$here" -B "$BUILD_DIR" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DSUPABASE_ANON_KEY=bench-anon-key
fi
cmake --build "$BUILD_DIR" --target verta_bench_media_room
bench="$BUILD_DIR/bench/verta_bench_media_room"
ns="verta-bench-$$"
key="bench-key"
secret="$(openssl rand -hex 24)"
server_pid=""
publisher_pid=""
cleanup() {
  [ -n "$publisher_pid" ] && kill "$publisher_pid" 2>/dev/null || true
  [ -n "$server_pid" ] && kill "$server_pid" 2>/dev/null || true
  ip netns delete "$ns" 2>/dev/null || true
}
trap cleanup EXIT
ip netns add "$ns"
ip link add vb0 netns "$ns" type veth peer name vb1 netns "$ns"
ip -n "$ns" addr add 10.231.9.1/24 dev vb0
ip -n "$ns" addr add 10.231.9.2/24 dev vb1
for dev in lo vb0 vb1; do ip -n "$ns" link set "$dev" up; done
url="ws://10.231.9.1:7880"
ip netns exec "$ns" node "$here/standin/media/server.js" --host 10.231.9.1 --port 7880 --key "$key" --secret "$secret" &
server_pid=$!
for _ in $(seq 1 100); do
  ip netns exec "$ns" bash -c "exec 3<>/dev/tcp/10.231.9.1/7880" 2>/dev/null && break
  sleep 0.1
done
ip netns exec "$ns" "$bench" publish "$url" "$key" "$secret" &
publisher_pid=$!
sleep 2
. "$here/bench/machine_load.sh"
machine_load before
ip netns exec "$ns" "$bench" join "$url" "$key" "$secret" "$RUNS"
machine_load after
