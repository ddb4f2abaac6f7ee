#!/usr/bin/env bash
# Skin start-up benchmark: builds the default skin and skin_bench (Release, x64), times
# SetSkinFolder + the windows' lookups + one miss under Wine, and beside it libxml2 (xmllint)
# parsing the same documents; prints the ratio. "bench.sh <folder>" measures another skin folder.
set -euo pipefail
ROOT=$(cd "$(dirname "$0")/../.." && pwd)
BUILD=${BUILD:-$ROOT/build/bench-skin-x64}
[ -f "$BUILD/build.ninja" ] || cmake -S "$ROOT" -B "$BUILD" -G Ninja -DCMAKE_BUILD_TYPE=Release \
  -DCMAKE_TOOLCHAIN_FILE="$ROOT/cmake/mingw-x64.cmake" >/dev/null
cmake --build "$BUILD" --target skin_bench default_skin | grep -E "error|FAILED" -A3 || true
SKIN=${1:-$BUILD/dist/Skin/Default}
. "$ROOT/tools/wine-session.sh"
wine_session_start "$BUILD/wine"
trap wine_session_stop EXIT
out=$("$PL_WINE64" "$BUILD/tests/skin/skin_bench.exe" "Z:$(realpath "$SKIN" | tr / '\\')" 50)
echo "$out"
ours=$(sed -n 's/^ours_ms=\([0-9.]*\).*/\1/p' <<<"$out")
# libxml2 parsing the same documents, 100 times each
docs=$(ls "$SKIN"/*.xml)
peer_total=0
for d in $docs; do
  ms=$(xmllint --noout --timing --repeat "$d" 2>&1 | sed -n 's/^100 iterations took \([0-9]*\) ms.*/\1/p' | tail -1)
  peer_total=$((peer_total + ${ms:-0}))
done
python3 - "$ours" "$peer_total" <<'PY'
import sys
ours = float(sys.argv[1]); peer = float(sys.argv[2]) / 100.0
print(f"xmllint parse of the same documents: {peer:.3f} ms per round")
print(f"ratio ours (parse + model + lookups, under Wine) / xmllint (parse only, native): {ours / peer:.2f}" if peer > 0 else "xmllint too fast to time")
PY
