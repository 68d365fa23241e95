#!/usr/bin/env bash
# Installs the built .deb into a fresh Debian 12 (a minimal debootstrap tree, made once and kept
# as a clean copy) with apt, as a member would, and starts the installed program there: it must
# come up and stay up with nothing else installed, its QML modules and plugins all found.
# Needs root (chroot) and the Debian mirror. Not part of the test command: it downloads the base
# system and the program's dependencies.
# Usage: sudo scripts/check-deb.sh [path/to/verta_<version>_amd64.deb]
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
deb="${1:-$(ls "$here"/build/verta_*_amd64.deb 2>/dev/null | head -n 1)}"
[ -f "$deb" ] || { echo "no package: run cpack -G DEB in build/ first" >&2; exit 2; }
[ "$(id -u)" = 0 ] || { echo "needs root for the chroot" >&2; exit 2; }

cache="${VERTA_DEB_CHECK_DIR:-$HOME/.cache/verta/deb-check}"
base="$cache/bookworm-base"
root="$cache/bookworm-run"
command -v debootstrap >/dev/null || apt-get install -y -q debootstrap
if [ ! -f "$base/etc/debian_version" ]; then
  rm -rf "$base"
  debootstrap --variant=minbase bookworm "$base" http://deb.debian.org/debian
fi

cleanup() { umount "$root/proc" 2>/dev/null || true; rm -rf "$root"; }
trap cleanup EXIT
rm -rf "$root"
cp -a "$base" "$root"
mount --bind /proc "$root/proc"
cp "$deb" "$root/tmp/verta.deb"
chroot "$root" bash -c 'apt-get update -q && DEBIAN_FRONTEND=noninteractive apt-get install -y -q /tmp/verta.deb'

# A member's own account and home folder; the window draws offscreen (no display server in a
# fresh system). Fifteen seconds up with no load failure is a pass.
chroot "$root" bash -c '
  useradd -m member
  su member -c "cd ~ && XDG_RUNTIME_DIR=/tmp/run-member QT_QPA_PLATFORM=offscreen timeout 15 /usr/bin/verta" \
    > /tmp/verta.log 2>&1 || code=$?
  cat /tmp/verta.log
  if [ "${code:-0}" != 124 ]; then echo "the program ended early (exit ${code:-0})" >&2; exit 1; fi
  if grep -E "is not installed|module .* not found|Cannot load library|failed to load|could not load" /tmp/verta.log; then
    echo "the installed program misses a part of itself" >&2; exit 1
  fi
  echo "the installed program runs on a fresh Debian 12"
'
