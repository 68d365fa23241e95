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
cd "$BUILD_DIR"
# Every test runs on a session bus and in a runtime folder of its own that hold nothing of the
# machine's session (tests/support/own_bus.sh). The screen tests draw with the xcb platform and
# Mesa's software OpenGL, each on a virtual display of its own (tests/support/own_display.sh); the
# others with the offscreen platform (set per test by CMake), under the display started here,
# never the machine's.
xvfb-run -a -s "-screen 0 1280x1024x24" ctest --output-on-failure --timeout 600 -j "$(nproc)" "$@"
