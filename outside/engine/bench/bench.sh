#!/usr/bin/env bash
# Benchmark (not a test): PDF to text with our engine against pdftotext and mutool, in one run of
# alternating rounds, on a set of PDFs and on one file joined from all of them; wall time, CPU time
# (user + system) and page faults of each, then the engine's peak memory and page counting against
# qpdf. Host load moves wall time a lot: compare the CPU times and the ratios of one run.
#   outside/engine/bench/bench.sh [x64 build dir] [pdf...]
# Without PDFs it takes the PDF manuals of Debian's documentation packages found on this machine.
# BENCH_ROUNDS (default 5) sets the rounds; BENCH_LIBREOFFICE=1 also times LibreOffice's PDF
# import to DOCX (minutes per file).
set -euo pipefail
ROOT=$(cd "$(dirname "$0")/../../.." && pwd)
BUILD=${1:-$ROOT/build/x64}
shift || true
ROUNDS=${BENCH_ROUNDS:-5}
cmake --build "$BUILD" --target engine_bench >/dev/null
for tool in pdftotext mutool qpdf /usr/bin/time; do
  command -v "$tool" >/dev/null || { echo "bench.sh needs $tool" >&2; exit 1; }
done

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/pdf" "$work/out"
# The engine as it ships: without debug information.
x86_64-w64-mingw32-strip -o "$work/engine_bench.exe" "$BUILD/outside/engine/engine_bench.exe"
EXE=$work/engine_bench.exe
if [ $# -gt 0 ]; then
  for f in "$@"; do cp "$f" "$work/pdf/"; done
else
  while IFS= read -r f; do
    b=$(basename "$f" .gz)
    case "$f" in *.gz) zcat "$f" > "$work/pdf/$b" ;; *) cp "$f" "$work/pdf/$b" ;; esac
    # A PDF nobody can read (an empty placeholder) is left out.
    qpdf --show-npages "$work/pdf/$b" >/dev/null 2>&1 || rm -f "$work/pdf/$b"
  done < <(find /usr/share/doc -name '*.pdf' -o -name '*.pdf.gz' | sort | head -40)
fi
files=("$work"/pdf/*.pdf)
[ -e "${files[0]}" ] || { echo "no PDFs to measure" >&2; exit 1; }
qpdf --empty --pages "${files[@]}" -- "$work/joined.pdf" 2>/dev/null || true
win() { echo "Z:$(echo "$1" | tr / '\\')"; }
pages_of() { local n=0 f; for f in "$@"; do n=$((n + $(qpdf --show-npages "$f"))); done; echo $n; }

. "$ROOT/tools/wine-session.sh"
wine_session_start "$ROOT/build/bench-wine"
trap 'wine_session_stop; rm -rf "$work"' EXIT
"$PL_WINE64" "$EXE" count - "$(win "${files[0]}")" >/dev/null 2>&1 || true   # warm the Wine session

# measure <label> <command...>: appends "label wall cpu faults" to $work/rows.
measure() {
  local label=$1 stats
  shift
  /usr/bin/time -o "$work/time" -f '%e %U %S %R %F' "$@" >/dev/null 2>&1 || true
  stats=$(tail -1 "$work/time")
  echo "$label $(echo "$stats" | awk '{printf "%.3f %.3f %d", $1, $2 + $3, $4 + $5}')" >> "$work/rows"
}
# ours <set label> <pdf...>: one Wine process converts every file to text.
ours() {
  local label=$1 args=() f
  shift
  for f in "$@"; do args+=("$(win "$f")"); done
  measure "$label" "$PL_WINE64" "$EXE" text "$(win "$work/out")" "${args[@]}"
}
# peer <label> <command> <pdf...>: one process per file, as a user runs it.
peer() {
  local label=$1 cmd=$2
  shift 2
  measure "$label" bash -c 'for f in "$@"; do '"$cmd"' >/dev/null 2>&1 || true; done' _ "$@"
}

: > "$work/rows"
sets=("set")
[ -s "$work/joined.pdf" ] && sets+=("joined")
for round in $(seq "$ROUNDS"); do
  for s in "${sets[@]}"; do
    if [ "$s" = set ]; then list=("${files[@]}"); else list=("$work/joined.pdf"); fi
    # The order turns each round, so no tool always runs after the same one.
    case $((round % 3)) in
      0) ours "$s:engine" "${list[@]}"; peer "$s:pdftotext" 'pdftotext "$f" -' "${list[@]}"; peer "$s:mutool" 'mutool convert -F text -o "'"$work"'/m.txt" "$f"' "${list[@]}" ;;
      1) peer "$s:pdftotext" 'pdftotext "$f" -' "${list[@]}"; peer "$s:mutool" 'mutool convert -F text -o "'"$work"'/m.txt" "$f"' "${list[@]}"; ours "$s:engine" "${list[@]}" ;;
      2) peer "$s:mutool" 'mutool convert -F text -o "'"$work"'/m.txt" "$f"' "${list[@]}"; ours "$s:engine" "${list[@]}"; peer "$s:pdftotext" 'pdftotext "$f" -' "${list[@]}" ;;
    esac
  done
done

set_pages=$(pages_of "${files[@]}")
joined_pages=$([ -s "$work/joined.pdf" ] && pages_of "$work/joined.pdf" || echo 0)
echo "${#files[@]} files, $set_pages pages; joined file $joined_pages pages; $ROUNDS alternating rounds (medians)"
python3 - "$work/rows" <<'PY'
import statistics, sys
rows = {}
for line in open(sys.argv[1]):
    label, wall, cpu, faults = line.split()
    rows.setdefault(label, []).append((float(wall), float(cpu), int(faults)))
med = {k: tuple(statistics.median(x[i] for x in v) for i in range(3)) for k, v in rows.items()}
print("%-18s %9s %9s %12s" % ("", "wall s", "CPU s", "page faults"))
for k in sorted(med):
    print("%-18s %9.3f %9.3f %12d" % (k, *med[k]))
for s in ("set", "joined"):
    e = med.get(s + ":engine")
    if not e:
        continue
    for peer in ("pdftotext", "mutool"):
        p = med[s + ":" + peer]
        print("%-7s %s / engine: wall %.2f, CPU %.2f, page faults %.2f  (above 1: the engine is faster)" % (s, peer, p[0] / e[0], p[1] / e[1], p[2] / max(e[2], 1)))
PY

# Page counting against qpdf, and the engine's peak memory: the largest file, the joined file.
t0=$(date +%s.%N); for f in "${files[@]}"; do qpdf --show-npages "$f" >/dev/null; done; t1=$(date +%s.%N)
count=$("$PL_WINE64" "$EXE" count - $(for f in "${files[@]}"; do win "$f"; done) 2>/dev/null | tr -d '\r' | grep '^TIME' | awk '{print $2}')
printf 'page count: engine %.3f s inside, qpdf --show-npages %.3f s\n' "$count" "$(echo "$t1 - $t0" | bc -l)"
big=$(ls -S "${files[@]}" | head -1)
for f in "$big" "$work/joined.pdf"; do
  [ -s "$f" ] || continue
  line=$("$PL_WINE64" "$EXE" docx - "$(win "$f")" 2>/dev/null | tr -d '\r' | grep '^TIME')
  printf 'peak private memory, PDF to DOCX: %s, %s pages, %d KB: %.1f MiB\n' "$(basename "$f")" "$(echo "$line" | awk '{print $4}')" \
    "$(( $(stat -c %s "$f") / 1024 ))" "$(echo "$(echo "$line" | awk '{print $6}') / 1048576" | bc -l)"
done

if [ "${BENCH_LIBREOFFICE:-0}" = 1 ] && command -v soffice >/dev/null 2>&1; then
  mkdir -p "$work/lo" "$work/lo-profile"
  lo=0; lo_pages=0
  for f in "${files[@]}"; do
    t0=$(date +%s.%N)
    if timeout 300 soffice -env:UserInstallation=file://$work/lo-profile --headless --infilter=writer_pdf_import \
        --convert-to 'docx:MS Word 2007 XML' --outdir "$work/lo" "$f" >/dev/null 2>&1 && [ -s "$work/lo/$(basename "$f" .pdf).docx" ]; then
      t1=$(date +%s.%N)
      lo=$(echo "$lo + $t1 - $t0" | bc -l)
      lo_pages=$((lo_pages + $(qpdf --show-npages "$f")))
    else
      echo "LibreOffice did not convert $(basename "$f") within 300 s" >&2
    fi
  done
  [ "$lo_pages" -gt 0 ] && printf 'LibreOffice PDF import to DOCX: %d pages in %.1f s (%.1f pages/s)\n' "$lo_pages" "$lo" "$(echo "$lo_pages / $lo" | bc -l)"
fi
