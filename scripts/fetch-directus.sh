#!/usr/bin/env bash
# Installs the real content server (Directus 10, pinned with its SQLite driver by
# tests/peer_directus/package-lock.json, integrity-checked by npm) into a cache folder for the
# peer test; kept while the lock file is unchanged. Native modules are built here against the
# system's Node headers and SQLite library, so nothing but the npm registry is reached.
# Never fails the caller: without it the peer test says so and is skipped.
set -uo pipefail

here="$(cd "$(dirname "$0")/.." && pwd)"
spec="$here/tests/peer_directus"
version="$(sed -n 's/.*"directus": "\([0-9.]*\)".*/\1/p' "$spec/package.json" | head -1)"
target="${VERTA_DIRECTUS_DIR:-${XDG_CACHE_HOME:-$HOME/.cache}/verta/directus-$version}"
lock_sum="$(sha256sum "$spec/package-lock.json" | cut -d' ' -f1)"

if [ "$(cat "$target/.verta-lock-sum" 2>/dev/null)" = "$lock_sum" ]; then
  echo "[install-deps] content server for the peer test present ($target)"
  exit 0
fi
if ! command -v npm >/dev/null 2>&1 || [ ! -f /usr/include/node/node.h ]; then
  echo "[install-deps] no npm or Node headers: the content-server peer test is skipped" >&2
  exit 0
fi

fail() {
  echo "[install-deps] could not install the content server ($1); its peer test is skipped" >&2
  exit 0
}

mkdir -p "$target" || fail "no folder $target"
rm -f "$target/.verta-lock-sum"
cp "$spec/package.json" "$spec/package-lock.json" "$target/" || fail "copy"
# Install scripts would fetch prebuilt binaries from outside the registry: the two modules that
# need one are built below instead (the others ship theirs inside their packages).
(cd "$target" && npm ci --ignore-scripts --no-audit --no-fund --silent) || fail "npm ci"
gyp="$(dirname "$(readlink -f "$(command -v npm)")")/../node_modules/node-gyp/bin/node-gyp.js"
[ -f "$gyp" ] || fail "no node-gyp beside npm"
jobs="$(nproc 2>/dev/null || echo 2)"
(cd "$target/node_modules/sqlite3" && node "$gyp" rebuild --nodedir=/usr --sqlite=/usr -j "$jobs" >"$target/sqlite3-build.log" 2>&1) \
  || fail "sqlite3 build, see $target/sqlite3-build.log"
(cd "$target/node_modules/isolated-vm" && node "$gyp" rebuild --nodedir=/usr --release -j "$jobs" >"$target/isolated-vm-build.log" 2>&1) \
  || fail "isolated-vm build, see $target/isolated-vm-build.log"
echo "$lock_sum" >"$target/.verta-lock-sum"
echo "[install-deps] content server for the peer test installed ($target)"
