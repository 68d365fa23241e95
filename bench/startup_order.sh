#!/usr/bin/env bash
# Writes cmake/startup_order.txt: the sections of the application's code that a start runs to
# its first frame, which the application's link lays side by side (src/CMakeLists.txt). The
# kernel maps a program's pages in blocks around each page a start touches, so the fewer blocks
# that code spans, the less of the program is resident after a start (bench/startup.sh).
# Run it again when the start changes (new long-lived services, another first screen) and commit
# the list; a function missing from it is only laid out where the link would put it anyway.
# Functions: callgrind (valgrind) names every function that runs. Data: a second start with the
# program's file out of the page cache and no read-ahead on its disk, so that exactly the pages it
# reads become resident; that needs root (elsewhere the data part of the list is kept as it is).
# Usage: bench/startup_order.sh   (builds into build/ when needed)
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
BUILD_DIR="${BUILD_DIR:-${VERTA_BUILD_DIR:-$here/build}}"
out="$here/cmake/startup_order.txt"
if [ "${VERTA_ORDER_INNER:-}" != 1 ]; then
  if [ ! -x "$BUILD_DIR/src/verta" ]; then
    bash "$here/scripts/install-deps.sh"
    cmake -S "$here" -B "$BUILD_DIR" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DSUPABASE_ANON_KEY=bench-anon-key
    cmake --build "$BUILD_DIR" --target verta
  fi
  command -v valgrind >/dev/null || { echo "[startup-order] valgrind is needed" >&2; exit 1; }
  if [ -n "${DISPLAY:-}" ]; then VERTA_ORDER_INNER=1 BUILD_DIR="$BUILD_DIR" bash "$0"; else
    VERTA_ORDER_INNER=1 BUILD_DIR="$BUILD_DIR" xvfb-run -a -s "-screen 0 1280x1024x24" bash "$0"; fi
  exit 0
fi

export QT_QPA_PLATFORM=xcb LIBGL_ALWAYS_SOFTWARE=1 QT_QUICK_CONTROLS_STYLE=Basic
export XDG_RUNTIME_DIR="${XDG_RUNTIME_DIR:-$(mktemp -d)}"
tmp="$(mktemp -d)"
trap 'rm -rf "$tmp"' EXIT
# A first start as the benchmark makes it: no preferences yet, ended at the first frame.
export VERTA_PREFS_FILE="$tmp/prefs.json"
export VERTA_BENCH_T0="$(date +%s%N)"
valgrind --tool=callgrind --demangle=no --callgrind-out-file="$tmp/callgrind.out" \
  "$BUILD_DIR/src/verta" >"$tmp/run.log" 2>&1 || true
grep -q '^first-frame-ms=' "$tmp/run.log" || { echo "[startup-order] the run drew no frame:" >&2; cat "$tmp/run.log" >&2; exit 1; }
nm --defined-only "$BUILD_DIR/src/verta" >"$tmp/symbols"
nm --defined-only -S "$BUILD_DIR/src/verta" >"$tmp/sized-symbols"
readelf -S -W "$BUILD_DIR/src/verta" >"$tmp/sections"

# The data read: a cold start whose every resident page of the program was read by it.
: >"$tmp/resident"
if [ "$(id -u)" = 0 ]; then
  binary="$(readlink -f "$BUILD_DIR/src/verta")"
  device="$(basename "$(findmnt -n -o SOURCE --target "$binary")")"
  queue="/sys/class/block/$device/queue/read_ahead_kb"
  [ -e "$queue" ] || queue="/sys/class/block/$device/../queue/read_ahead_kb"
  if [ -w "$queue" ]; then
    readahead="$(cat "$queue")"
    trap 'echo "$readahead" >"$queue"; rm -rf "$tmp"' EXIT
    echo 0 >"$queue"
    sync
    python3 -c 'import os, sys; fd = os.open(sys.argv[1], os.O_RDONLY); os.posix_fadvise(fd, 0, 0, os.POSIX_FADV_DONTNEED); os.close(fd)' "$binary"
    export VERTA_PREFS_FILE="$tmp/prefs-cold.json" VERTA_BENCH_RESIDENT="$tmp/resident"
    export VERTA_BENCH_T0="$(date +%s%N)"
    "$binary" >"$tmp/cold.log" 2>&1 || true
    echo "$readahead" >"$queue"
  fi
fi
[ -s "$tmp/resident" ] || echo "[startup-order] no cold start measured (needs root): the data part of the list is kept"

python3 - "$tmp/callgrind.out" "$tmp/symbols" "$BUILD_DIR/src/verta" "$out" "$tmp/resident" "$tmp/sized-symbols" "$tmp/sections" <<'EOF'
import os, re, sys
profile, symbols, binary, out, resident, sized, section_table = sys.argv[1:]
binary = os.path.realpath(binary)
objects, functions, run = {}, {}, set()
current = None
for line in open(profile, errors='replace'):
    m = re.match(r'^(c?ob)=\((\d+)\)(?: (.*))?', line)
    if m:
        if m.group(3):
            objects[m.group(2)] = m.group(3).strip()
        if m.group(1) == 'ob':
            current = os.path.realpath(objects[m.group(2)])
        continue
    m = re.match(r'^(c?fn)=\((\d+)\)(?: (.*))?', line)
    if m:
        if m.group(3):
            functions[m.group(2)] = m.group(3).strip()
        if m.group(1) == 'fn' and current == binary:
            run.add(functions[m.group(2)])
code = set()
for line in open(symbols):
    parts = line.split()
    if len(parts) == 3 and parts[1] in 'tTWw':
        code.add(parts[2])
sections = set()
for name in run & code:
    # Static initialisers are all in .text.startup (one line below for every one of them).
    if name.startswith('_GLOBAL__sub_I') or name.startswith('_Z41__static_initialization_and_destruction'):
        continue
    if name.endswith('.cold'):
        sections.add('.text.unlikely.' + name[:-len('.cold')])
    else:
        sections.add('.text.' + name)
        # A complete-object constructor or destructor is an alias of the base-object one,
        # whose name the section has.
        for complete, base in (('C1E', 'C2E'), ('C1I', 'C2I'), ('D1Ev', 'D2Ev'), ('D0Ev', 'D2Ev')):
            if complete in name:
                sections.add('.text.' + name.replace(complete, base, 1))
# Read-only data on the pages the cold start read (with what shares a page with it).
data = set()
pages = {int(line, 16) // 4096 for line in open(resident) if line.strip()}
if pages:
    rodata = None
    for line in open(section_table):
        fields = line.split(']')[-1].split()
        if len(fields) > 4 and fields[0] == '.rodata':
            start = int(fields[2], 16)
            rodata = (start, start + int(fields[4], 16), int(fields[3], 16) - start)
    for line in open(sized):
        fields = line.split()
        if len(fields) != 4 or fields[2] not in 'rRvV':
            continue
        address, size = int(fields[0], 16), max(int(fields[1], 16), 1)
        if not rodata or not rodata[0] <= address < rodata[1]:
            continue
        offset = address + rodata[2]  # in the file, as the resident pages are given
        if any(page in pages for page in range(offset // 4096, (offset + size - 1) // 4096 + 1)):
            data.add('.rodata.' + fields[3])
elif os.path.exists(out):
    data = {line.strip() for line in open(out) if line.startswith('.rodata.')}
with open(out, 'w') as f:
    f.write('.text.startup.*\n')
    for section in sorted(sections) + sorted(data):
        f.write(section + '\n')
print(f'[startup-order] {len(sections)} functions and {len(data)} data written to {out}')
EOF
