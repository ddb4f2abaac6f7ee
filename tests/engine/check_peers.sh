#!/usr/bin/env bash
# Real readers open what the engine wrote (engine_tests leaves it in $1); the text is compared
# word by word with pdftotext's on the same PDFs (in $2).
set -u
out=$1; fx=$2; fail=0
note() { echo "$*"; }
bad() { echo "FAIL: $*"; fail=1; }

# Words are runs of letters and digits in NFC, so spacing around punctuation and the way an
# accent is encoded do not count; the order of the words does.
similar() {  # similar <our text file> <reference text file> <label> [sequence floor] [bag floor]
  python3 - "$@" <<'PY' || fail=1
import sys, difflib, re, unicodedata, collections
def pages(p):  # words of each page (form feeds part pages in both texts)
    text = unicodedata.normalize("NFC", open(p, encoding="utf-8", errors="replace").read())
    return [re.findall(r"\w+", page) for page in text.split("\f")]
op, rp = pages(sys.argv[1]), pages(sys.argv[2])
while len(rp) > len(op) and not rp[-1]:
    rp.pop()
ours, ref = sum(op, []), sum(rp, [])
seq_floor = float(sys.argv[4]) if len(sys.argv) > 4 else 0.95
bag_floor = float(sys.argv[5]) if len(sys.argv) > 5 else 0.0
# Page by page when both have the same pages (much faster on long documents), else as a whole.
pairs = list(zip(op, rp)) if len(op) == len(rp) else [(ours, ref)]
matched = sum(sum(b.size for b in difflib.SequenceMatcher(None, a, b, autojunk=False).get_matching_blocks()) for a, b in pairs)
ratio = 2.0 * matched / (len(ours) + len(ref)) if ours or ref else 1.0
a, b = collections.Counter(ours), collections.Counter(ref)
bag = 2 * sum((a & b).values()) / max(1, len(ours) + len(ref)) if ours or ref else 1.0
print("%s: word similarity %.3f in order, %.3f as a set (%d words, pdftotext %d)" % (sys.argv[3], ratio, bag, len(ours), len(ref)))
if ratio < seq_floor or bag < bag_floor:
    print("FAIL: %s below %.2f in order or %.2f as a set" % (sys.argv[3], seq_floor, bag_floor))
    sys.exit(1)
PY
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

# Real documents of other producers (Debian's documentation PDFs, when the machine has them).
# Three read their blocks in another order than pdftotext, with every word there: a wine table
# (pdftotext reads it row by row, we cell by cell), footnotes beside two columns, and formulas
# whose primes pdftotext turns into digits.
declare -A order_differs=([typesetting]=0.97 [sample_docs]=0.97 [crc-doc.1.0]=0.95)  # floor as a set
n=0
for ref in "$fx"/debian/*.pdftotext.txt; do
  [ -e "$ref" ] || continue
  name=$(basename "$ref" .pdftotext.txt)
  [ -s "$ref" ] || continue  # no text to compare (a picture-only file)
  [ -e "$out/debian/$name.txt" ] || { bad "no text for debian/$name.pdf"; continue; }
  if [ -n "${order_differs[$name]:-}" ]; then
    similar "$out/debian/$name.txt" "$ref" "debian/$name.pdf" 0.85 "${order_differs[$name]}"
  else
    similar "$out/debian/$name.txt" "$ref" "debian/$name.pdf"
  fi
  n=$((n + 1))
done
echo "$n documentation PDFs compared"
exit $fail
