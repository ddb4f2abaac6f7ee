#!/usr/bin/env python3
"""Joins the engine's fixture documents with qpdf, over and over, into one PDF of at least N pages
(default 3000): a file that keeps the engine and the window busy for a while. Beside it, <out>.txt
holds the page count and how often long.pdf went in (each time with its last line "Page 300 line
19 of a long document.")."""
import glob, os, subprocess, sys

fixtures, out = sys.argv[1], sys.argv[2]
want = int(sys.argv[3]) if len(sys.argv) > 3 else 3000


def pages(f):
    r = subprocess.run(["qpdf", "--show-npages", f], capture_output=True, text=True)
    return int(r.stdout) if r.returncode in (0, 3) and r.stdout.strip().isdigit() else 0


names = ["long.pdf", "groff.pdf", "plain.pdf", "columns.pdf", "objstm.pdf"]
parts = [os.path.join(fixtures, n) for n in names] + sorted(glob.glob(os.path.join(fixtures, "debian", "*.pdf")))
parts = [(p, pages(p)) for p in parts if os.path.exists(p)]
parts = [(p, n) for p, n in parts if n > 0]
if not parts:
    sys.exit("no fixture documents in " + fixtures)
chosen, total = [], 0
while total < want:
    for p, n in parts:
        chosen.append(p)
        total += n
        if total >= want:
            break
tmp = out + ".part"
r = subprocess.run(["qpdf", "--warning-exit-0", "--empty", "--pages", *chosen, "--", tmp], capture_output=True, text=True)
if r.returncode != 0:
    sys.exit("qpdf: " + r.stderr)
long_times = sum(1 for p in chosen if os.path.basename(p) == "long.pdf")
with open(os.path.splitext(out)[0] + ".txt", "w") as f:
    f.write("%d %d\n" % (pages(tmp), long_times))
os.replace(tmp, out)
