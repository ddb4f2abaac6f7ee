#!/usr/bin/env bash
# Makes N real PDF files (default 200) in a folder for the add benchmark: the PDF manuals of the
# machine's documentation packages and the window tests' corpus, as they are, rewritten with object
# streams, joined into files of a few hundred pages, and encrypted (with and without an open
# password). The distinct files are made with qpdf, then copied round-robin to N names. Writes
# "expected.txt" beside them: one line per file, its name and page count ("locked" for a file that
# needs an open password).
#   tests/mainwindow/bench/make_add_set.sh <out folder> <corpus folder> [N]
set -euo pipefail
OUT=$1
CORPUS=$2
N=${3:-200}
command -v qpdf >/dev/null || { echo "make_add_set.sh needs qpdf" >&2; exit 1; }
mkdir -p "$OUT"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/src" "$work/set"

# Sources: every readable PDF of the documentation packages, the corpus' real ones and its long file.
while IFS= read -r f; do
  b=$(basename "$f" .gz)
  [ -e "$work/src/$b" ] && continue
  case "$f" in *.gz) zcat "$f" > "$work/src/$b" ;; *) cp "$f" "$work/src/$b" ;; esac
  qpdf --show-npages "$work/src/$b" >/dev/null 2>&1 || rm -f "$work/src/$b"
done < <(find /usr/share/doc -name '*.pdf' -o -name '*.pdf.gz' 2>/dev/null | sort)
for f in "$CORPUS"/debian/*.pdf "$CORPUS"/groff.pdf "$CORPUS"/long.pdf "$CORPUS"/columns.pdf "$CORPUS"/plain.pdf; do
  [ -f "$f" ] || continue
  b=$(basename "$f")
  [ -e "$work/src/$b" ] || cp "$f" "$work/src/$b"
done
srcs=("$work"/src/*.pdf)
[ -e "${srcs[0]}" ] || { echo "no source PDFs found" >&2; exit 1; }

# Variants: as is, with object streams and cross-reference streams, joined, encrypted.
cp "$work"/src/*.pdf "$work/set/"
for f in "${srcs[@]}"; do
  qpdf --object-streams=generate "$f" "$work/set/os-$(basename "$f")" 2>/dev/null || rm -f "$work/set/os-$(basename "$f")"
done
# Files of a few hundred pages: the largest sources joined in pairs, at most 600 pages each.
mapfile -t big < <(for f in "${srcs[@]}"; do echo "$(qpdf --show-npages "$f") $f"; done | sort -rn | awk '{print $2}' | head -6)
for ((i = 0; i + 1 < ${#big[@]}; i += 2)); do
  a=${big[i]} b=${big[i + 1]}
  if [ $(( $(qpdf --show-npages "$a") + $(qpdf --show-npages "$b") )) -le 600 ]; then
    qpdf --empty --pages "$a" "$b" -- "$work/set/joined-$i.pdf" 2>/dev/null || rm -f "$work/set/joined-$i.pdf"
  fi
done
# Encrypted: with an open password (locked until it is typed) and with an owner password only.
n=0
for f in "${big[@]}" "${srcs[@]:0:4}"; do
  n=$((n + 1))
  if [ $((n % 2)) = 1 ]; then
    qpdf --encrypt "open$n" "owner$n" 256 -- "$f" "$work/set/locked-$n.pdf" 2>/dev/null || rm -f "$work/set/locked-$n.pdf"
  else
    qpdf --encrypt "" "owner$n" 128 --use-aes=y -- "$f" "$work/set/owneronly-$n.pdf" 2>/dev/null || rm -f "$work/set/owneronly-$n.pdf"
  fi
done

: > "$OUT/expected.txt"
mapfile -t set < <(ls "$work/set" | sort)
for ((i = 0; i < N; i++)); do
  f=${set[i % ${#set[@]}]}
  name=$(printf 'f%03d-%s' $((i + 1)) "$f")
  cp "$work/set/$f" "$OUT/$name"
  case "$f" in
    locked-*) pages=locked ;;
    *) pages=$(qpdf --show-npages "$OUT/$name") ;;
  esac
  echo "$name $pages" >> "$OUT/expected.txt"
done
echo "$N files from ${#set[@]} distinct PDFs in $OUT" >&2
