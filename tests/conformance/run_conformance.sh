#!/usr/bin/env bash
# Runs the conformance script with Node's test runner: run_conformance.sh <node_modules> <stand-in> <script>
# Exit 77 (skipped, with the reason) without Node or without the installed client.
set -euo pipefail
modules="$1" standin="$2" script="$3"
if ! command -v node >/dev/null 2>&1; then
  echo "conformance test skipped: no node on this machine"
  exit 77
fi
if [ ! -f "$modules/@supabase/supabase-js/package.json" ]; then
  echo "conformance test skipped: $modules lacks @supabase/supabase-js (run scripts/install-deps.sh)"
  exit 77
fi
# Node before 22 has the WebSocket the realtime client uses behind a flag.
flags=()
if ! node -e "process.exit(typeof WebSocket === 'undefined' ? 1 : 0)"; then
  flags+=(--experimental-websocket)
fi
export VERTA_STANDIN="$standin" VERTA_CONFORMANCE_MODULES="$modules"
exec node "${flags[@]}" --no-warnings --test --test-reporter=spec "$script"
