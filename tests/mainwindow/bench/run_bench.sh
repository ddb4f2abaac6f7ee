#!/usr/bin/env bash
# Paperlark's main window on a batch of N copies of one PDF file (default 200 of the three-page
# plain.pdf; heavy.pdf of the same folder is a few thousand pages) beside its driver alone and a
# pdftotext loop over the same files; prints the times and the ratios.
# Usage: tests/mainwindow/bench/run_bench.sh [build dir] [N] [PDF]
set -uo pipefail
ROOT=$(cd "$(dirname "$0")/../../.." && pwd)
BUILD=$(realpath "${1:-$ROOT/build/x64}")
N=${2:-200}
BENCH=$BUILD/tests/mainwindow/mainwindow_bench.exe
SRC=$(realpath "${3:-$BUILD/tests/mainwindow/fixtures/plain.pdf}")
[ -f "$BUILD/build.ninja" ] || { echo "no configured build in $BUILD" >&2; exit 2; }
cmake --build "$BUILD" --target mainwindow_bench >/dev/null || exit 1
[ -f "$SRC" ] || { echo "no PDF file $SRC" >&2; exit 2; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/in" "$work/out" "$work/txt"
for i in $(seq -w 1 "$N"); do cp "$SRC" "$work/in/file$i.pdf"; done

start=$(date +%s%N)
for f in "$work"/in/*.pdf; do pdftotext "$f" "$work/txt/$(basename "$f" .pdf).txt"; done
peer_ms=$(( ($(date +%s%N) - start) / 1000000 ))

. "$ROOT/tools/wine-session.sh"
wine_session_start "$BUILD/bench-wine"
trap 'wine_session_stop; rm -rf "$work"' EXIT
out=$(cd "$(dirname "$BENCH")" && "$PL_WINE64" "$BENCH" "Z:$(echo "$work/in" | tr / '\\')" "Z:$(echo "$work/out" | tr / '\\')")
echo "$out"
window=$(echo "$out" | awk '/^window_ms/ {print $2}')
driver=$(echo "$out" | awk '/^driver_ms/ {print $2}')
echo "pdftotext_loop_ms $peer_ms"
awk -v w="$window" -v d="$driver" -v p="$peer_ms" 'BEGIN {
  printf "window/driver %.2f\nwindow/pdftotext %.2f\ndriver/pdftotext %.2f\n", w / d, w / p, d / p }'
