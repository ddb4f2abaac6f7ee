#!/usr/bin/env bash
# Skinned scroll bars: builds ncscroll_bench (Release, x64) and, under Wine, adds 200 rows to a
# list view with skinned bars beside the same list view with the system's bars, once with the
# hooks in the import tables and once as inline detours; prints times, repaints and ratios.
# Under Wine the system's own bars make one round of 200 rows take seconds: ROUNDS (default 3).
set -euo pipefail
ROOT=$(cd "$(dirname "$0")/../.." && pwd)
BUILD=${BUILD:-$ROOT/build/bench-scroll-x64}
[ -f "$BUILD/build.ninja" ] || cmake -S "$ROOT" -B "$BUILD" -G Ninja -DCMAKE_BUILD_TYPE=Release \
  -DCMAKE_TOOLCHAIN_FILE="$ROOT/cmake/mingw-x64.cmake" >/dev/null
cmake --build "$BUILD" --target ncscroll_bench | grep -E "error|FAILED" -A3 || true
. "$ROOT/tools/wine-session.sh"
wine_session_start "$BUILD/wine"
trap wine_session_stop EXIT
for route in import detour; do
  echo "== $route"
  "$PL_WINE64" "$BUILD/tests/ncscroll/ncscroll_bench.exe" "${ROUNDS:-3}" "$route"
done
