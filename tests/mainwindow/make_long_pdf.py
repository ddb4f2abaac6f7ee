#!/usr/bin/env python3
"""Writes a PDF of N pages (default 300), each with a few lines of text: a batch that takes a while."""
import sys

out, pages = sys.argv[1], int(sys.argv[2]) if len(sys.argv) > 2 else 300
objs = {1: b"<< /Type /Catalog /Pages 2 0 R >>", 3: b"<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>"}
kids = []
for i in range(pages):
    page, content = 4 + 2 * i, 5 + 2 * i
    lines = "".join("(Page %d line %d of a long document.) Tj 0 -16 Td " % (i + 1, k) for k in range(20))
    stream = ("BT /F1 12 Tf 72 720 Td " + lines + "ET").encode()
    objs[content] = b"<< /Length %d >>\nstream\n" % len(stream) + stream + b"\nendstream"
    objs[page] = (b"<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Resources << /Font << /F1 3 0 R >> >> "
                  b"/Contents %d 0 R >>" % content)
    kids.append(b"%d 0 R" % page)
objs[2] = b"<< /Type /Pages /Kids [" + b" ".join(kids) + b"] /Count %d >>" % pages
data = bytearray(b"%PDF-1.4\n")
offsets = {}
for n in sorted(objs):
    offsets[n] = len(data)
    data += b"%d 0 obj\n" % n + objs[n] + b"\nendobj\n"
xref = len(data)
count = max(objs) + 1
data += b"xref\n0 %d\n0000000000 65535 f \n" % count
for n in range(1, count):
    data += b"%010d 00000 n \n" % offsets[n]
data += b"trailer\n<< /Size %d /Root 1 0 R >>\nstartxref\n%d\n%%%%EOF\n" % (count, xref)
open(out, "wb").write(data)
