#!/usr/bin/env bash
# Builds everything with AddressSanitizer (leak checking included) and UndefinedBehaviorSanitizer
# into build-sanitize/ and runs the tests there under a virtual display. Not part of
# scripts/test.sh: the instrumented build is several times heavier and its tests several times
# slower (their time limits grow with it, cmake/VertaSanitizers.cmake). A sanitizer report fails
# the test that made it; leaks inside the system's own libraries are suppressed
# (scripts/sanitize-suppressions.txt), leaks through our code are not.
# Usage: scripts/sanitize.sh [ctest arguments, e.g. -R tst_unit_errors]
# VERTA_SANITIZE_BUILD_DIR and VERTA_SANITIZE_JOBS (default: every core) change where and how wide.
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
cd "$here"
BUILD_DIR="${VERTA_SANITIZE_BUILD_DIR:-$here/build-sanitize}"
JOBS="${VERTA_SANITIZE_JOBS:-$(nproc)}"
cmake -S . -B "$BUILD_DIR" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DSUPABASE_ANON_KEY=test-anon-key \
  -DVERTA_SANITIZE=ON
cmake --build "$BUILD_DIR" --parallel "$JOBS"
export ASAN_OPTIONS="detect_leaks=1:detect_stack_use_after_return=0:strict_string_checks=0"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"
export LSAN_OPTIONS="suppressions=$here/scripts/sanitize-suppressions.txt:print_suppressions=0"
# Mesa's software driver stays loaded to the end of each test program, so that what it still holds
# there is named, and suppressed, as the system's (tests/support/kept_libraries.cpp).
VERTA_TEST_KEEP_LOADED="$(ls /usr/lib/*/dri/swrast_dri.so 2>/dev/null | head -n 1 || true)"
export VERTA_TEST_KEEP_LOADED
cd "$BUILD_DIR"
# Every test has a session bus and a runtime folder of its own (tests/support/own_bus.sh).
xvfb-run -a -s "-screen 0 1280x1024x24" ctest --output-on-failure -j "$JOBS" "$@"
