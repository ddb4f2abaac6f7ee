#!/usr/bin/env bash
# List view benchmark: builds listview_bench (x64) and runs it under Wine: the main window's file
# list beside a bare system list view with six callback columns, same rows; prints times, memory
# and the ratios. Arguments: row counts (default 200 10000).
set -euo pipefail
ROOT=$(cd "$(dirname "$0")/../.." && pwd)
BUILD=${BUILD:-$ROOT/build/bench-listview-x64}
[ -f "$BUILD/build.ninja" ] || cmake -S "$ROOT" -B "$BUILD" -G Ninja -DCMAKE_BUILD_TYPE=Release \
  -DCMAKE_TOOLCHAIN_FILE="$ROOT/cmake/mingw-x64.cmake" >/dev/null
cmake --build "$BUILD" --target listview_bench | grep -E "error|FAILED" -A3 || true
. "$ROOT/tools/wine-session.sh"
wine_session_start "$BUILD/wine"
trap wine_session_stop EXIT
"$PL_WINE64" "$BUILD/tests/listview/listview_bench.exe" "$@"
