#!/usr/bin/env bash
# Form-creation benchmark: builds xmlforms_bench (Release, x64) and runs it under Wine: the median
# time to create the largest embedded form over 50 runs, beside libxml2 (xmllint) parsing the same
# description natively; prints the ratio.
set -euo pipefail
ROOT=$(cd "$(dirname "$0")/../.." && pwd)
BUILD=${BUILD:-$ROOT/build/bench-xmlforms-x64}
[ -f "$BUILD/build.ninja" ] || cmake -S "$ROOT" -B "$BUILD" -G Ninja -DCMAKE_BUILD_TYPE=Release \
  -DCMAKE_TOOLCHAIN_FILE="$ROOT/cmake/mingw-x64.cmake" >/dev/null
cmake --build "$BUILD" --target xmlforms_bench | grep -E "error|FAILED" -A3 || true
. "$ROOT/tools/wine-session.sh"
wine_session_start "$BUILD/wine"
trap wine_session_stop EXIT
doc=$(mktemp --suffix=.xfm)
out=$("$PL_WINE64" "$BUILD/tests/xmlforms/xmlforms_bench.exe" 50 "Z:$(tr / '\\' <<<"$doc")")
echo "$out"
ours=$(sed -n 's/^ours_ms=\([0-9.]*\).*/\1/p' <<<"$out")
ms=$(xmllint --noout --timing --repeat "$doc" 2>&1 | sed -n 's/^100 iterations took \([0-9]*\) ms.*/\1/p' | tail -1)
rm -f "$doc"
python3 - "$ours" "${ms:-0}" <<'PY'
import sys
ours = float(sys.argv[1]); peer = float(sys.argv[2]) / 100.0
print(f"xmllint parse of the same description: {peer:.3f} ms")
print(f"ratio ours (create + read, under Wine) / xmllint (parse only, native): {ours / peer:.2f}" if peer > 0 else "xmllint too fast to time")
PY
