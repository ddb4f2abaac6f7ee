#!/usr/bin/env bash
# Benchmark (not a test): page counting and conversion with our engine against qpdf, pdftotext and,
# where it is installed, LibreOffice's own PDF import to DOCX, on the same PDFs, in one run; then
# the engine's peak memory on the largest PDF and on a document of ten copies of it.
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
ours() {  # ours <mode> <out> [file...]: prints "<inside seconds> <pages> <wall seconds> <peak private bytes>"
  local t0 t1 line mode=$1 dest=$2
  shift 2
  [ $# -gt 0 ] || set -- "${winfiles[@]}"
  t0=$(now)
  line=$("$PL_WINE64" "$EXE" "$mode" "$dest" "$@" 2>/dev/null | tr -d '\r' | grep '^TIME')
  t1=$(now)
  echo "$(echo "$line" | awk '{print $2, $4}') $(echo "$t1 - $t0" | bc -l) $(echo "$line" | awk '{print $6}')"
}
peer() {  # peer <command...>: runs it once per file, prints wall seconds
  local t0 t1
  t0=$(now)
  for f in "${files[@]}"; do "$@" "$f" >/dev/null 2>&1 || true; done
  t1=$(now)
  echo "$t1 - $t0" | bc -l
}

"$PL_WINE64" "$EXE" count - "${winfiles[0]}" >/dev/null 2>&1 || true   # warm the Wine session
read -r c_in pages c_wall _ < <(ours count -)
q=$(peer qpdf --show-npages)
read -r r_in _ r_wall _ < <(ours rtf 'Z:'"$(echo "$work/out" | tr / '\\')")
read -r d_in _ d_wall _ < <(ours docx 'Z:'"$(echo "$work/out" | tr / '\\')")
p=$(peer sh -c 'pdftotext "$0" -')
# LibreOffice per file, each bounded in time; its rate counts the files it finished.
lo=""; lo_pages=0
if command -v soffice >/dev/null 2>&1; then
  mkdir -p "$work/lo" "$work/lo-profile"
  lo=0
  for f in "${files[@]}"; do
    t0=$(now)
    if timeout 300 soffice -env:UserInstallation=file://$work/lo-profile --headless --infilter=writer_pdf_import \
        --convert-to 'docx:MS Word 2007 XML' --outdir "$work/lo" "$f" >/dev/null 2>&1 &&
       [ -s "$work/lo/$(basename "$f" .pdf).docx" ]; then
      t1=$(now)
      lo=$(echo "$lo + $t1 - $t0" | bc -l)
      lo_pages=$((lo_pages + $(qpdf --show-npages "$f")))
    else
      pkill -f "lo-profile" 2>/dev/null || true
      echo "LibreOffice did not convert $(basename "$f") within 300 s" >&2
    fi
  done
  [ "$lo_pages" -gt 0 ] || lo=""
fi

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
[ -n "$lo" ] && printf '%-34s %9.3f %12.1f   (%d pages it finished)\n' "LibreOffice PDF import to DOCX" "$lo" "$(echo "$lo_pages / $lo" | bc -l)" "$lo_pages"
printf 'ratio page count, qpdf / engine:        %6.2f (with Wine start %6.2f)\n' "$(echo "$q / $c_in" | bc -l)" "$(echo "$q / $c_wall" | bc -l)"
printf 'ratio conversion, pdftotext / engine RTF: %6.2f, DOCX %6.2f (with Wine start %6.2f)\n' \
  "$(echo "$p / $r_in" | bc -l)" "$(echo "$p / $d_in" | bc -l)" "$(echo "$p / $d_wall" | bc -l)"
if [ -n "$lo" ]; then
  printf 'ratio pages per second, engine DOCX / LibreOffice: %6.2f (with Wine start %6.2f)\n' \
    "$(echo "($pages / $d_in) / ($lo_pages / $lo)" | bc -l)" "$(echo "($pages / $d_wall) / ($lo_pages / $lo)" | bc -l)"
else
  echo "LibreOffice is not installed or converted nothing: its PDF import was not measured"
fi

# Memory: the largest PDF, and ten copies of it in one document.
big=$(ls -S "${files[@]}" | head -1)
if command -v qpdf >/dev/null 2>&1; then
  qpdf --empty --pages $(for _ in $(seq 10); do printf '%s ' "$big"; done) -- "$work/ten.pdf"
  read -r _ p1 _ m1 < <(ours docx - "Z:$(echo "$big" | tr / '\\')")
  read -r _ p10 _ m10 < <(ours docx - "Z:$(echo "$work/ten.pdf" | tr / '\\')")
  printf 'peak private memory, PDF to DOCX: %s (%d pages, %d KB) %.1f MB; ten copies (%d pages, %d KB) %.1f MB\n' \
    "$(basename "$big")" "$p1" "$(( $(stat -c %s "$big") / 1024 ))" "$(echo "$m1 / 1048576" | bc -l)" \
    "$p10" "$(( $(stat -c %s "$work/ten.pdf") / 1024 ))" "$(echo "$m10 / 1048576" | bc -l)"
fi
