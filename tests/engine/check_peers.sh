#!/usr/bin/env bash
# Real readers open what the engine wrote (engine_tests leaves it in $1); the text is compared
# word by word with pdftotext's on the same PDFs (in $2).
set -u
out=$1; fx=$2; fail=0
note() { echo "$*"; }
bad() { echo "FAIL: $*"; fail=1; }

similar() {  # similar <our text file> <reference text file> <label>
  python3 - "$1" "$2" "$3" <<'PY' || fail=1
import sys, difflib, re
ours = re.findall(r"\S+", open(sys.argv[1], encoding="utf-8", errors="replace").read().replace("\ufeff", ""))
ref = re.findall(r"\S+", open(sys.argv[2], encoding="utf-8", errors="replace").read())
ratio = difflib.SequenceMatcher(None, ours, ref, autojunk=False).ratio()
print("%s: word similarity %.3f (%d words, pdftotext %d)" % (sys.argv[3], ratio, len(ours), len(ref)))
sys.exit(0 if ratio >= 0.95 and ref else 1)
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
exit $fail
