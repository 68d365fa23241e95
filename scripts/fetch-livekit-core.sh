#!/usr/bin/env bash
# Fetches the prebuilt LiveKit client core (npm packages of one pinned version), checks each
# tarball against its pinned SHA-512 before unpacking it, and leaves the binaries in
#   ${VERTA_LIVEKIT_DIR:-$HOME/.cache/verta/livekit-core}/<version>/<platform>/
# Idempotent: a present, verified copy is kept. Nothing here runs the downloaded code. The build
# copies the core into the program's library folder; the program loads it only when its SHA-256 is
# the one pinned with VERTA_LIVEKIT_CORE_SHA256 in src/platform/CMakeLists.txt (change both with
# the version).
set -euo pipefail

VERSION=0.12.73
DEST_ROOT="${VERTA_LIVEKIT_DIR:-$HOME/.cache/verta/livekit-core}/${VERSION}"

# platform, package, pinned npm integrity (sha512 of the tarball, base64)
PACKAGES=(
  "linux-x64|@livekit/rtc-ffi-bindings-linux-x64-gnu|sha512-BrP3IyNkcjldeO+SbnF0hX2mipst8aHiBIiGJcQCd8HEjsaabfkYk4Y5uoNsTVMrUSyrNrJte2itAhuxP9FCSA=="
  "win32-x64|@livekit/rtc-ffi-bindings-win32-x64-msvc|sha512-2RnKXMTnNfvjJ3kbuhE1jqFNAQNmqSrxy3GlEnByY61tbtY14QPFn8X/0lh+Mjst8pZdfxkXvtbRyPt5KYHvMA=="
)

want="${1:-}" # a platform to fetch alone; empty: the one of this machine
if [ -z "$want" ]; then
  case "$(uname -s)" in
    Linux) want=linux-x64 ;;
    MINGW*|MSYS*|CYGWIN*) want=win32-x64 ;;
    *) echo "[livekit-core] no prebuilt core for $(uname -s)"; exit 0 ;;
  esac
fi

integrity_of() { # file -> "sha512-<base64>"
  printf 'sha512-%s' "$(openssl dgst -sha512 -binary "$1" | base64 -w0)"
}

for entry in "${PACKAGES[@]}"; do
  IFS='|' read -r platform package integrity <<<"$entry"
  [ "$platform" = "$want" ] || [ "$want" = all ] || continue
  dest="$DEST_ROOT/$platform"
  if [ -f "$dest/.verified" ] && [ "$(cat "$dest/.verified")" = "$integrity" ]; then
    echo "[livekit-core] $package@$VERSION present in $dest"
    continue
  fi
  work="$(mktemp -d)"
  trap 'rm -rf "$work"' EXIT
  if ! (cd "$work" && npm pack --silent "$package@$VERSION" >/dev/null); then
    # Without the core the application still builds and runs; its calls report that the room
    # cannot connect.
    echo "[livekit-core] could not download $package@$VERSION" >&2
    exit 0
  fi
  tarball="$(ls "$work"/*.tgz)"
  got="$(integrity_of "$tarball")"
  if [ "$got" != "$integrity" ]; then
    echo "[livekit-core] checksum mismatch for $package@$VERSION: $got" >&2
    exit 1
  fi
  rm -rf "$dest"
  mkdir -p "$dest"
  tar -xzf "$tarball" -C "$dest" --strip-components=1
  echo "$integrity" >"$dest/.verified"
  echo "[livekit-core] $package@$VERSION verified and unpacked in $dest"
  rm -rf "$work"
  trap - EXIT
done
