#!/usr/bin/env bash
# Lays out the project's C++ sources (src/, tests/, standin/, bench/) by the repository's
# .clang-format, in place. With --check, changes nothing and lists the files that would change
# (exit status 1 when there are any), and refuses an include that climbs out of its folder in src/
# ("../"): a library reaches another's headers through that library's own include path.
# Usage: scripts/format.sh [--check]
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
cd "$here"
clang_format="${CLANG_FORMAT:-clang-format}"
if ! command -v "$clang_format" >/dev/null; then
  echo "[format] $clang_format not found: run scripts/install-deps.sh" >&2
  exit 2
fi
mapfile -d '' files < <(find src tests standin bench -type f \( -name '*.cpp' -o -name '*.h' \) -print0 | sort -z)
if [ "${1:-}" = "--check" ]; then
  status=0
  if grep -rn --include='*.cpp' --include='*.h' '#include "\.\./' src; then
    echo "[format] src/ includes a header by a path out of its folder: include it by its library's path" >&2
    status=1
  fi
  for f in "${files[@]}"; do
    if ! "$clang_format" --style=file "$f" | cmp -s - "$f"; then
      echo "$f"
      status=1
    fi
  done
  exit $status
fi
printf '%s\0' "${files[@]}" | xargs -0 -n 50 "$clang_format" --style=file -i
