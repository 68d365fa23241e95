#!/usr/bin/env bash
# Installs what is needed, builds from scratch into build/ and runs every test under a virtual display.
# Usage: scripts/test.sh [ctest arguments, e.g. -L unit]
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
cd "$here"
bash scripts/install-deps.sh
# Every C++ source of ours is laid out by the repository's .clang-format.
bash scripts/format.sh --check
BUILD_DIR="${VERTA_BUILD_DIR:-$here/build}"
cmake -S . -B "$BUILD_DIR" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DSUPABASE_ANON_KEY=test-anon-key
cmake --build "$BUILD_DIR" --parallel "$(nproc)"
# Every QML document of ours passes qmllint without a warning: the QML modules' lint targets run
# qmllint with the build's import path, and qmllint exits non-zero on any warning (-k 0: all of
# the modules are checked and reported before the script stops).
cmake --build "$BUILD_DIR" --target all_qmllint -- -k 0
export XDG_RUNTIME_DIR="${XDG_RUNTIME_DIR:-$(mktemp -d)}"
chmod 700 "$XDG_RUNTIME_DIR"
cd "$BUILD_DIR"
# The screen tests draw with the xcb platform and Mesa's software OpenGL, each on a virtual display
# and a session bus of its own (tests/support/own_display.sh); the others use the offscreen
# platform and share the session bus started here (set per test by CMake).
xvfb-run -a -s "-screen 0 1280x1024x24" \
  dbus-run-session -- ctest --output-on-failure --timeout 600 -j "$(nproc)" "$@"
