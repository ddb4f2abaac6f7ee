#!/usr/bin/env bash
# Real readers open what the engine wrote (engine_tests leaves it in $1); the text is compared
# word by word with pdftotext's on the same PDFs (in $2).
set -u
out=$1; fx=$2; fail=0
note() { echo "$*"; }
bad() { echo "FAIL: $*"; fail=1; }

# Word similarity in reading order (and as a set) against pdftotext's text: see similarity.py.
similar() {  # similar <our text file> <reference text file> <label> [order floor] [set floor] [marker file]
  python3 "$(dirname "$0")/similarity.py" "$1" "$2" "$3" "${4:-0.98}" "${5:-0}" "${6:-}" || fail=1
}

tmp=$(mktemp -d); trap 'rm -rf "$tmp"' EXIT
for f in plain.doc plain.docx plain.html plain.txt plain.xls columns.txt groff.txt objstm.txt groff.docx aes-256.doc \
         cyrillic-cjk.txt cyrillic-cjk.docx; do
  [ -s "$out/$f" ] || bad "$f missing"
done
[ $fail -eq 0 ] || exit 1
# The zip container itself must be clean, not merely readable by a lenient reader.
for f in "$out"/*.docx; do
  unzip -tq "$f" >/dev/null 2>&1 || bad "unzip finds errors in $(basename "$f")"
done

unrtf --text "$out/plain.doc" 2>/dev/null | sed '/^###/d;/^-----------------$/d' > "$tmp/rtf.txt" || bad "unrtf cannot read plain.doc"
similar "$tmp/rtf.txt" "$fx/plain.pdftotext.txt" "RTF via unrtf"
unrtf --text "$out/aes-256.doc" 2>/dev/null | sed '/^###/d;/^-----------------$/d' > "$tmp/aes.txt"
similar "$tmp/aes.txt" "$fx/plain.pdftotext.txt" "RTF of the AES-256 file"
docx2txt "$out/plain.docx" - > "$tmp/docx.txt" 2>/dev/null || bad "docx2txt cannot read plain.docx"
similar "$tmp/docx.txt" "$fx/plain.pdftotext.txt" "DOCX via docx2txt"
docx2txt "$out/groff.docx" - > "$tmp/gdocx.txt" 2>/dev/null || bad "docx2txt cannot read groff.docx"
similar "$tmp/gdocx.txt" "$fx/groff.pdftotext.txt" "groff DOCX via docx2txt"
xmllint --html --noout "$out/plain.html" || bad "xmllint rejects plain.html"
xmllint --html --xpath 'string(//body)' "$out/plain.html" > "$tmp/html.txt" 2>/dev/null
similar "$tmp/html.txt" "$fx/plain.pdftotext.txt" "HTML"
xmllint --noout "$out/plain.xls" || bad "plain.xls is not well-formed SpreadsheetML"
similar "$out/plain.txt" "$fx/plain.pdftotext.txt" "text, plain.pdf"
similar "$out/objstm.txt" "$fx/objstm.pdftotext.txt" "text, object streams"
similar "$out/groff.txt" "$fx/groff.pdftotext.txt" "text, groff"
similar "$out/columns.txt" "$fx/columns.pdftotext.txt" "text, two columns"
similar "$out/cyrillic-cjk.txt" "$fx/cyrillic-cjk.pdftotext.txt" "text, Cyrillic and CJK"
docx2txt "$out/cyrillic-cjk.docx" - > "$tmp/cjk.txt" 2>/dev/null || bad "docx2txt cannot read cyrillic-cjk.docx"
similar "$tmp/cjk.txt" "$fx/cyrillic-cjk.pdftotext.txt" "DOCX, Cyrillic and CJK"

# Documents from a word processor (LibreOffice Writer), and CJK text in predefined CMaps with no
# ToUnicode map: every distinctive text present, and the words in pdftotext's order.
for sub in writer cjk; do
  n=0
  for ref in "$fx/$sub"/*.pdftotext.txt; do
    [ -e "$ref" ] || continue
    name=$(basename "$ref" .pdftotext.txt)
    [ -e "$out/$sub/$name.txt" ] || { bad "no text for $sub/$name.pdf"; continue; }
    similar "$out/$sub/$name.txt" "$ref" "$sub/$name.pdf" 0.98 0 "$fx/$sub/$name.markers"
    n=$((n + 1))
  done
  echo "$n $sub PDFs compared"
done
if command -v soffice >/dev/null 2>&1 && [ ! -e "$fx/writer/writer-report.pdf" ]; then
  bad "LibreOffice is installed but made no writer-report.pdf"
fi

# Real documents of other producers (Debian's documentation PDFs, when the machine has them).
# Two read their blocks in another order than pdftotext, with every word there: footnotes beside
# two columns (sample_docs), and formulas whose primes pdftotext turns into digits (crc-doc).
declare -A order_differs=([sample_docs]="0.80 0.97" [crc-doc.1.0]="0.85 0.95")  # floors in order and as a set
n=0
for ref in "$fx"/debian/*.pdftotext.txt; do
  [ -e "$ref" ] || continue
  name=$(basename "$ref" .pdftotext.txt)
  [ -s "$ref" ] || continue  # no text to compare (a picture-only file)
  [ -e "$out/debian/$name.txt" ] || { bad "no text for debian/$name.pdf"; continue; }
  if [ -n "${order_differs[$name]:-}" ]; then
    similar "$out/debian/$name.txt" "$ref" "debian/$name.pdf" ${order_differs[$name]}
  else
    similar "$out/debian/$name.txt" "$ref" "debian/$name.pdf" 0.95
  fi
  n=$((n + 1))
done
echo "$n documentation PDFs compared"
exit $fail
