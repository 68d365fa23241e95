#!/usr/bin/env bash
# Runs a test program on a session bus and in a runtime folder of its own, with nothing of the
# machine's session: the bus (tests/support/session-bus.conf) starts no service on demand, so no
# keyring, password prompt or notification server of the machine takes part unless the test
# starts it, and the fresh runtime folder holds no sound server's or other program's sockets.
# Usage: own_bus.sh <test program> [arguments...]
set -uo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
runtime="$(mktemp -d)"
chmod 700 "$runtime"
trap 'rm -rf "$runtime"' EXIT
trap 'exit 143' TERM INT
export XDG_RUNTIME_DIR="$runtime"
# What points a program at the services of the machine's desktop session, or chooses its desktop's
# integration (a platform theme that asks the desktop portal).
unset AT_SPI_BUS_ADDRESS PULSE_SERVER WAYLAND_DISPLAY GNOME_KEYRING_CONTROL \
  XDG_CURRENT_DESKTOP XDG_SESSION_DESKTOP DESKTOP_SESSION
# Nor the machine's Vulkan drivers: where GStreamer's Vulkan plugin is installed, its device
# provider opens every Vulkan driver whenever the cameras are listed and unloads them again,
# leaving allocations behind that a sanitizer build's leak checker cannot name. The tests draw
# with OpenGL; the Vulkan loader is pointed at a driver list that does not exist.
export VK_DRIVER_FILES="$runtime/no-vulkan-driver.json" VK_ICD_FILENAMES="$runtime/no-vulkan-driver.json"
dbus-run-session --config-file="$here/session-bus.conf" -- "$@"
