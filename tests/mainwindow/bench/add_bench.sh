#!/usr/bin/env bash
# Adding N real PDF files (default 200) to Paperlark's main window through the Open dialog, from the
# dialog's return to the painted list with pages, sizes and lock states, beside a pdfinfo loop over
# the same files; medians of ROUNDS rounds (default 5) and the ratio.
# Usage: tests/mainwindow/bench/add_bench.sh [build dir] [N] [rounds]
# ADD_SET=<new or empty folder> keeps the made files there; a later run takes them again.
set -uo pipefail
ROOT=$(cd "$(dirname "$0")/../../.." && pwd)
BUILD=$(realpath "${1:-$ROOT/build/x64}")
N=${2:-200}
ROUNDS=${3:-5}
BENCH=$BUILD/tests/mainwindow/mainwindow_bench.exe
[ -f "$BUILD/build.ninja" ] || { echo "no configured build in $BUILD" >&2; exit 2; }
command -v pdfinfo >/dev/null || { echo "add_bench.sh needs pdfinfo" >&2; exit 1; }
cmake --build "$BUILD" --target mainwindow_bench >/dev/null || exit 1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
files=${ADD_SET:-$work/in}
if [ "$(wc -l < "$files/expected.txt" 2>/dev/null)" != "$N" ]; then
  if [ -d "$files" ] && [ -n "$(ls -A "$files")" ]; then
    echo "$files holds other files: give a new or empty folder" >&2
    exit 2
  fi
  "$ROOT/tests/mainwindow/bench/make_add_set.sh" "$files" "$BUILD/tests/mainwindow/fixtures" "$N" || exit 1
fi
files=$(realpath "$files")
pages=$(awk '$2 != "locked" {s += $2; if ($2 > m) m = $2} $2 == "locked" {l++}
  END {printf "%d pages in all, at most %d in one file, %d files locked", s, m, l}' "$files/expected.txt")
echo "set: $N files, $(du -sh "$files" | cut -f1), $pages"

# pdfinfo_round: one pdfinfo process per file, as a script over a folder runs it.
pdfinfo_round() {
  local start f
  start=$(date +%s%N)
  for f in "$files"/*.pdf; do pdfinfo "$f" >/dev/null 2>&1; done
  echo $((($(date +%s%N) - start) / 1000000))
}
peer=()
for _ in $(seq "$ROUNDS"); do peer+=("$(pdfinfo_round)"); done

. "$ROOT/tools/wine-session.sh"
wine_session_start "$BUILD/bench-wine"
trap 'wine_session_stop; rm -rf "$work"' EXIT
out=$(cd "$(dirname "$BENCH")" && "$PL_WINE64" "$BENCH" add "Z:$(echo "$files" | tr / '\\')" "$ROUNDS")
rc=$?
echo "$out"
# A second pdfinfo pass after ours, so both see the same load over the run.
for _ in $(seq "$ROUNDS"); do peer+=("$(pdfinfo_round)"); done
median() { printf '%s\n' "$@" | sort -n | awk '{a[NR] = $1} END {print (NR % 2) ? a[(NR + 1) / 2] : (a[NR / 2] + a[NR / 2 + 1]) / 2}'; }
peer_ms=$(median "${peer[@]}")
ours_ms=$(echo "$out" | awk '/^add_ms/ {print $2}')
echo "pdfinfo_loop_ms $peer_ms"
[ -n "$ours_ms" ] && awk -v o="$ours_ms" -v p="$peer_ms" 'BEGIN { printf "window/pdfinfo %.2f\n", o / p }'
exit $rc
