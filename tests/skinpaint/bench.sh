#!/usr/bin/env bash
# State painting benchmark: builds skinpaint_bench (Release, x64) and runs it under Wine. Each
# row times our drawing and the system's GDI (StretchBlt, TransparentBlt, AlphaBlend, a scaled
# ExtCreateRegion) drawing the same pieces, and prints the ratio; the last line checks that keyed
# tiling of a rectangle stays within twice one keyed draw of it. "bench.sh 31" takes 31 runs a row.
set -euo pipefail
ROOT=$(cd "$(dirname "$0")/../.." && pwd)
BUILD=${BUILD:-$ROOT/build/bench-paint-x64}
[ -f "$BUILD/build.ninja" ] || cmake -S "$ROOT" -B "$BUILD" -G Ninja -DCMAKE_BUILD_TYPE=Release \
  -DCMAKE_TOOLCHAIN_FILE="$ROOT/cmake/mingw-x64.cmake" >/dev/null
cmake --build "$BUILD" --target skinpaint_bench | grep -E "error|FAILED" -A3 || true
. "$ROOT/tools/wine-session.sh"
wine_session_start "$BUILD/wine"
trap wine_session_stop EXIT
"$PL_WINE64" "$BUILD/tests/skinpaint/skinpaint_bench.exe" "$@"
