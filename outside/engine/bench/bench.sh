#!/usr/bin/env bash
# Benchmark (not a test): page counting and conversion with our engine against qpdf and pdftotext
# on the same PDFs, in one run.
#   outside/engine/bench/bench.sh [x64 build dir] [pdf...]
# Without PDFs it takes the PDF manuals of Debian's documentation packages found on this machine.
set -euo pipefail
ROOT=$(cd "$(dirname "$0")/../../.." && pwd)
BUILD=${1:-$ROOT/build/x64}
shift || true
cmake --build "$BUILD" --target engine_bench >/dev/null
EXE=$BUILD/outside/engine/engine_bench.exe

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/pdf" "$work/out"
if [ $# -gt 0 ]; then
  for f in "$@"; do cp "$f" "$work/pdf/"; done
else
  while IFS= read -r f; do
    b=$(basename "$f" .gz)
    case "$f" in *.gz) zcat "$f" > "$work/pdf/$b" ;; *) cp "$f" "$work/pdf/$b" ;; esac
  done < <(find /usr/share/doc -name '*.pdf' -o -name '*.pdf.gz' | head -40)
fi
files=("$work"/pdf/*.pdf)
[ -e "${files[0]}" ] || { echo "no PDFs to measure" >&2; exit 1; }
winfiles=()
for f in "${files[@]}"; do winfiles+=("Z:$(echo "$f" | tr / '\\')"); done

. "$ROOT/tools/wine-session.sh"
wine_session_start "$ROOT/build/bench-wine"
trap 'wine_session_stop; rm -rf "$work"' EXIT

now() { date +%s.%N; }
ours() {  # ours <mode> <out>: prints "<inside seconds> <pages> <wall seconds>"
  local t0 t1 line
  t0=$(now)
  line=$("$PL_WINE64" "$EXE" "$1" "$2" "${winfiles[@]}" 2>/dev/null | tr -d '\r' | grep '^TIME')
  t1=$(now)
  echo "$(echo "$line" | awk '{print $2, $4}') $(echo "$t1 - $t0" | bc -l)"
}
peer() {  # peer <command...>: runs it once per file, prints wall seconds
  local t0 t1
  t0=$(now)
  for f in "${files[@]}"; do "$@" "$f" >/dev/null 2>&1 || true; done
  t1=$(now)
  echo "$t1 - $t0" | bc -l
}

"$PL_WINE64" "$EXE" count - "${winfiles[0]}" >/dev/null 2>&1 || true   # warm the Wine session
read -r c_in pages c_wall < <(ours count -)
q=$(peer qpdf --show-npages)
read -r r_in _ r_wall < <(ours rtf 'Z:'"$(echo "$work/out" | tr / '\\')")
read -r d_in _ d_wall < <(ours docx 'Z:'"$(echo "$work/out" | tr / '\\')")
p=$(peer sh -c 'pdftotext "$0" -')

printf '%d files, %d pages\n' "${#files[@]}" "$pages"
printf '%-34s %9s %12s\n' "" "seconds" "pages/s"
row() { printf '%-34s %9.3f %12.1f\n' "$1" "$2" "$(echo "$pages / $2" | bc -l)"; }
row "engine: page count (inside)" "$c_in"
row "engine: page count (with Wine)" "$c_wall"
row "qpdf --show-npages" "$q"
row "engine: PDF to RTF (inside)" "$r_in"
row "engine: PDF to DOCX (inside)" "$d_in"
row "engine: PDF to DOCX (with Wine)" "$d_wall"
row "pdftotext" "$p"
printf 'ratio page count, qpdf / engine:        %6.2f (with Wine start %6.2f)\n' "$(echo "$q / $c_in" | bc -l)" "$(echo "$q / $c_wall" | bc -l)"
printf 'ratio conversion, pdftotext / engine RTF: %6.2f, DOCX %6.2f (with Wine start %6.2f)\n' \
  "$(echo "$p / $r_in" | bc -l)" "$(echo "$p / $d_in" | bc -l)" "$(echo "$p / $d_wall" | bc -l)"
