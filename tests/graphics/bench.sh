#!/usr/bin/env bash
# Builds and runs the graphics benchmark under Wine: our blends and nine-slice drawing against the
# system's AlphaBlend on full-HD buffers, in frames per second, then colour-key drawing against the
# system's TransparentBlt. "bench.sh keyed" runs only the colour-key part.
set -euo pipefail
ROOT=$(cd "$(dirname "$0")/../.." && pwd)
BUILD=${BUILD:-$ROOT/build/bench-x64}
[ -f "$BUILD/build.ninja" ] || cmake -S "$ROOT" -B "$BUILD" -G Ninja -DCMAKE_BUILD_TYPE=Release \
  -DCMAKE_TOOLCHAIN_FILE="$ROOT/cmake/mingw-x64.cmake" >/dev/null
cmake --build "$BUILD" --target graphics_bench | grep -E "error|FAILED" -A3 || true
. "$ROOT/tools/wine-session.sh"
wine_session_start "$BUILD/wine"
trap wine_session_stop EXIT
"$PL_WINE64" "$BUILD/tests/graphics/graphics_bench.exe" "$@"
