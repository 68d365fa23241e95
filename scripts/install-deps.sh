#!/usr/bin/env bash
# Installs every Debian package that building, testing and running Verta need. Idempotent.
set -euo pipefail

PACKAGES=(
  build-essential cmake ninja-build pkg-config git python3
  qt6-base-dev qt6-base-dev-tools qt6-declarative-dev qt6-declarative-dev-tools
  qt6-websockets-dev qt6-httpserver-dev qt6-multimedia-dev qt6-svg-dev qt6-tools-dev
  qml6-module-qtquick qml6-module-qtquick-controls qml6-module-qtquick-layouts
  qml6-module-qtquick-window qml6-module-qtqml-workerscript qml6-module-qtquick-templates
  qml6-module-qtquick-dialogs qml6-module-qtquick-shapes qml6-module-qt5compat-graphicaleffects qml6-module-qttest qml6-module-qtmultimedia qml6-module-qt-labs-settings qml6-module-qtcore
  qml6-module-qt-labs-platform qml6-module-qt-labs-folderlistmodel qml6-module-qtqml-models qml6-module-qtqml
  libqt6svg6 libqt6opengl6-dev qt6-qpa-plugins qt6-wayland
  libgl1-mesa-dri libglx-mesa0 libegl1 mesa-utils
  qcoro-qt6-dev qtkeychain-qt6-dev libquazip1-qt6-dev
  xvfb xauth x11-utils imagemagick fonts-dejavu-core fonts-dejavu-extra fonts-noto-color-emoji
  fonts-material-design-icons-iconfont
  dbus dbus-x11 libxkbcommon-x11-0 libxcb-cursor0 libxcb-icccm4 libxcb-image0
  libxcb-keysyms1 libxcb-randr0 libxcb-render-util0 libxcb-shape0 libxcb-xinerama0 libxcb-xkb1
  qt6-translations-l10n
  clang-format
  gstreamer1.0-plugins-good gstreamer1.0-libav
  time curl ca-certificates openssl xdotool pulseaudio
  protobuf-compiler libprotobuf-dev iproute2
  libsqlite3-dev
)

missing=()
for p in "${PACKAGES[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done

# npm fetches the prebuilt media core; a Node that brings its own npm is kept as it is.
if ! command -v npm >/dev/null 2>&1; then
  missing+=(nodejs npm)
fi

if [ ${#missing[@]} -eq 0 ]; then
  echo "[install-deps] all packages present"
else
  SUDO=""
  if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi
  export DEBIAN_FRONTEND=noninteractive
  echo "[install-deps] installing: ${missing[*]}"
  $SUDO apt-get update -qq
  $SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi

# The LiveKit client core, pinned and checked (scripts/fetch-livekit-core.sh).
bash "$(dirname "$0")/fetch-livekit-core.sh"

# The stand-in media server's Node packages, exactly as the lock file pins them; kept while the
# lock file is unchanged.
media_dir="$(dirname "$0")/../standin/media"
if command -v npm >/dev/null 2>&1; then
  lock_sum="$(sha256sum "$media_dir/package-lock.json" | cut -d' ' -f1)"
  if [ "$(cat "$media_dir/node_modules/.verta-lock-sum" 2>/dev/null)" = "$lock_sum" ]; then
    echo "[install-deps] stand-in media server packages present"
  elif (cd "$media_dir" && npm ci --no-audit --no-fund --silent); then
    echo "$lock_sum" >"$media_dir/node_modules/.verta-lock-sum"
  else
    echo "[install-deps] could not install the stand-in media server; its tests are skipped" >&2
  fi
fi

# The official Supabase JavaScript client of the conformance test (tests/conformance), exactly as
# its lock file pins it (npm ci checks every package against the lock's integrity hash), in a
# cache folder of its own; kept while the lock file is unchanged. A test, not part of the program.
conformance_src="$(dirname "$0")/../tests/conformance"
conformance_dir="${VERTA_CONFORMANCE_DIR:-$HOME/.cache/verta/conformance}"
if command -v npm >/dev/null 2>&1; then
  lock_sum="$(sha256sum "$conformance_src/package-lock.json" | cut -d' ' -f1)"
  if [ "$(cat "$conformance_dir/node_modules/.verta-lock-sum" 2>/dev/null)" = "$lock_sum" ]; then
    echo "[install-deps] conformance test client present"
  elif mkdir -p "$conformance_dir" \
    && cp "$conformance_src/package.json" "$conformance_src/package-lock.json" "$conformance_dir/" \
    && (cd "$conformance_dir" && npm ci --no-audit --no-fund --silent); then
    echo "$lock_sum" >"$conformance_dir/node_modules/.verta-lock-sum"
  else
    echo "[install-deps] could not install the conformance test client; that test is skipped" >&2
  fi
fi

# The real content server of the peer test (scripts/fetch-directus.sh); skipped when it cannot be had.
bash "$(dirname "$0")/fetch-directus.sh"
