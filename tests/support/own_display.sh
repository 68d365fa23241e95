#!/usr/bin/env bash
# Runs a screen test on a virtual display of its own, so that screen tests run side by side (on a
# shared display their windows would take each other's focus), and, like every test, on a session
# bus and in a runtime folder of its own (own_bus.sh).
# Usage: own_display.sh <test program> [arguments...]
set -uo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
fifo="$(mktemp -u)"
mkfifo "$fifo"
# Xvfb picks a free display itself and writes its number once it accepts clients. It ends with
# this script, however the script ends (a test program runs its test classes one after another,
# each in a process of its own, so the display must outlive every connection but this script).
Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp 3>"$fifo" 2>/dev/null &
server=$!
trap 'kill "$server" 2>/dev/null' EXIT
trap 'exit 143' TERM INT
display=""
read -r display <"$fifo"
rm -f "$fifo"
if [ -z "$display" ]; then
  echo "own_display.sh: the virtual display did not start" >&2
  exit 1
fi
export DISPLAY=":$display"
unset XAUTHORITY
"$here/own_bus.sh" "$@"
