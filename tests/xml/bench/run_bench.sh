#!/usr/bin/env bash
# Parses one generated document (tens of MB) with our reader (under Wine) and with
# `xmllint --noout`, best of a few runs each, and prints the ratio. Not a test.
#   tests/xml/bench/run_bench.sh [SIZE_MB]     (builds build/bench-xml-x64 first)
set -euo pipefail
ROOT=$(cd "$(dirname "$0")/../../.." && pwd)
SIZE_MB=${1:-40}
BUILD=$ROOT/build/bench-xml-x64
WORK=$(mktemp -d "${TMPDIR:-/tmp}/xmlbench.XXXXXX")
trap 'rm -rf "$WORK"' EXIT

if [ ! -f "$BUILD/build.ninja" ]; then
  cmake -S "$ROOT" -B "$BUILD" -G Ninja -DCMAKE_TOOLCHAIN_FILE="$ROOT/cmake/mingw-x64.cmake" -DCMAKE_BUILD_TYPE=Release >/dev/null
fi
cmake --build "$BUILD" --target xml_bench >/dev/null
EXE=$BUILD/tests/xml/bench/xml_bench.exe

python3 - "$WORK/big.xml" "$SIZE_MB" <<'PY'
import random, sys
random.seed(7)
path, size = sys.argv[1], int(sys.argv[2]) * 1024 * 1024
words = ['alpha', 'beta', 'gamma', 'delta', 'caf\u00e9', '\u65e5\u672c', 'x&amp;y', '&lt;tag&gt;', 'line']
with open(path, 'w', encoding='utf-8') as f:
    f.write('<?xml version="1.0" encoding="utf-8"?>\n<catalog>\n')
    written, i = 0, 0
    while written < size:
        body = ' '.join(random.choice(words) for _ in range(random.randint(3, 12)))
        rec = ('  <item id="%d" kind="k%d" flag="%s">\n    <name>Item %d</name>\n    <text>%s</text>\n'
               '    <!-- note %d -->\n    <sub a="1" b="two"><leaf>%d</leaf><leaf/></sub>\n  </item>\n'
               % (i, i % 7, 'yes' if i % 2 else 'no', i, body, i, i * 3))
        f.write(rec)
        written += len(rec.encode('utf-8'))
        i += 1
    f.write('</catalog>\n')
PY
echo "document: $(du -m "$WORK/big.xml" | cut -f1) MB"

# Ours, under Wine in a throwaway session.
. "$ROOT/tools/wine-session.sh"
wine_session_start "$ROOT/build/bench-xml-wine" >/dev/null 2>&1
trap 'wine_session_stop; rm -rf "$WORK"' EXIT
ours=$("$PL_WINE64" "$EXE" "Z:$(echo "$WORK/big.xml" | tr / '\\')" 3 | tr -d '\r')
echo "ours:    $ours"

# xmllint: its own parse time (--timing), best of three.
best=""
for _ in 1 2 3; do
  t=$(xmllint --noout --timing "$WORK/big.xml" 2>&1 | sed -n 's/^Parsing took \([0-9.]*\) ms.*/\1/p')
  if [ -z "$best" ] || awk "BEGIN{exit !($t < $best)}"; then best=$t; fi
done
start=$(date +%s.%N); xmllint --noout "$WORK/big.xml"; end=$(date +%s.%N)
echo "xmllint: parse_ms=$best wall_ms=$(awk "BEGIN{printf \"%.1f\", ($end-$start)*1000}")"
oursms=$(echo "$ours" | sed -n 's/.*parse_ms=\([0-9.]*\).*/\1/p')
awk -v o="$oursms" -v x="$best" 'BEGIN{printf "ratio (our parse time / xmllint parse time): %.2f  (below 1: ours is faster)\n", o / x}'
