#!/usr/bin/env python3
"""Builds the engine's PDF corpus with real tools (ghostscript, groff, qpdf) and records
qpdf's answers (page count, whether a password is needed) in expected.txt."""
import os, subprocess, sys

out = sys.argv[1]
os.makedirs(out, exist_ok=True)

def run(*args, **kw):
    return subprocess.run(list(args), stdout=subprocess.PIPE, stderr=subprocess.PIPE, **kw)

def path(name):
    return os.path.join(out, name)

PAGES = [
    ["Alpha bravo charlie delta echo foxtrot golf hotel.",
     "India juliet kilo lima mike november oscar papa.",
     "",
     "Quebec romeo sierra tango uniform victor whiskey."],
    ["Second page begins here with lighthouse keepers.",
     "They watched the harbour through the winter storms.",
     "",
     "Marmalade sandwiches were their favourite supper."],
    ["Third page closes the story of the keepers.",
     "Spring arrived and the ships returned safely home."],
]

def ps_escape(s):
    return s.replace("\\", "\\\\").replace("(", "\\(").replace(")", "\\)")

ps = ["%!PS-Adobe-3.0", "/Helvetica findfont 12 scalefont setfont"]
for page in PAGES:
    y = 720
    for line in page:
        if line:
            ps.append("72 %d moveto (%s) show" % (y, ps_escape(line)))
        y -= 15 if line else 10
    ps.append("showpage")
open(path("plain.ps"), "w").write("\n".join(ps) + "\n")
run("ps2pdf", path("plain.ps"), path("plain.pdf"))
os.remove(path("plain.ps"))

# Two columns on one page, left column first.
cols = ["%!PS-Adobe-3.0", "/Times-Roman findfont 11 scalefont setfont"]
left = ["Left column words start", "the reading order and", "continue down the column", "until it reaches the end."]
right = ["Right column follows after", "the left column is done", "and finishes the page", "with closing remarks."]
for i, l in enumerate(left):
    cols.append("72 %d moveto (%s) show" % (700 - 14 * i, l))
for i, l in enumerate(right):
    cols.append("320 %d moveto (%s) show" % (700 - 14 * i, l))
cols.append("showpage")
open(path("columns.ps"), "w").write("\n".join(cols) + "\n")
run("ps2pdf", path("columns.ps"), path("columns.pdf"))
os.remove(path("columns.ps"))

# groff manual-style document, when groff is there.
import random
rnd = random.Random(7)
nouns = ["lamp", "harbour", "keeper", "boat", "storm", "lantern", "ledger", "island", "winter", "signal", "tide", "cliff"]
verbs = ["trimmed", "watched", "recorded", "repaired", "painted", "counted", "guarded", "crossed", "measured", "lit"]
adjs = ["northern", "quiet", "brass", "heavy", "distant", "narrow", "frozen", "bright", "patient", "salty"]
def sentence(i):
    return "On day %d the %s %s %s the %s %s near the %s. " % (i, rnd.choice(adjs), rnd.choice(nouns), rnd.choice(verbs),
                                                          rnd.choice(adjs), rnd.choice(nouns), rnd.choice(nouns))
paras = []
for p in range(12):
    paras.append(".PP\n" + "".join(sentence(p * 10 + k) for k in range(10)))
roff = ".TL\nKeepers of the Light\n.AU\nA. Writer\n" + "\n".join(paras) + "\n"
r = run("groff", "-ms", "-Tps", input=roff.encode())
if r.returncode == 0 and r.stdout:
    open(path("groff.ps"), "wb").write(r.stdout)
    run("ps2pdf", path("groff.ps"), path("groff.pdf"))
    os.remove(path("groff.ps"))

run("qpdf", "--object-streams=generate", path("plain.pdf"), path("objstm.pdf"))

# Incremental update: a second page added by an appended revision.
def obj(n, body):
    return ("%d 0 obj\n%s\nendobj\n" % (n, body)).encode("latin-1")

def content(text):
    s = "BT /F1 12 Tf 72 700 Td (%s) Tj ET" % text
    return "<< /Length %d >>\nstream\n%s\nendstream" % (len(s), s)

base = bytearray(b"%PDF-1.4\n%\xe2\xe3\xcf\xd3\n")
offs = {}
objs = {1: "<< /Type /Catalog /Pages 2 0 R >>",
        2: "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
        3: "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Resources << /Font << /F1 5 0 R >> >> /Contents 4 0 R >>",
        4: content("Original first page"),
        5: "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding >>"}
for n in sorted(objs):
    offs[n] = len(base)
    base += obj(n, objs[n])
xref = len(base)
base += b"xref\n0 6\n0000000000 65535 f \n"
for n in range(1, 6):
    base += b"%010d 00000 n \n" % offs[n]
base += b"trailer\n<< /Size 6 /Root 1 0 R >>\nstartxref\n%d\n%%%%EOF\n" % xref
open(path("simple.pdf"), "wb").write(base)
inc = bytearray(base)
upd = {2: "<< /Type /Pages /Kids [3 0 R 6 0 R] /Count 2 >>",
       6: "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Resources << /Font << /F1 5 0 R >> >> /Contents 7 0 R >>",
       7: content("Appended second page")}
noffs = {}
for n in sorted(upd):
    noffs[n] = len(inc)
    inc += obj(n, upd[n])
x2 = len(inc)
inc += b"xref\n0 1\n0000000000 65535 f \n2 1\n%010d 00000 n \n6 2\n%010d 00000 n \n%010d 00000 n \n" % (noffs[2], noffs[6], noffs[7])
inc += b"trailer\n<< /Size 8 /Root 1 0 R /Prev %d >>\nstartxref\n%d\n%%%%EOF\n" % (xref, x2)
open(path("incremental.pdf"), "wb").write(inc)

# Damage qpdf can still repair: a wrong startxref, and xref entries pointing nowhere.
plain = open(path("plain.pdf"), "rb").read()
sx = plain.rfind(b"startxref")
open(path("damaged-startxref.pdf"), "wb").write(plain[:sx] + b"startxref\n123\n%%EOF\n")
bad = bytearray(inc)
xr = bad.find(b"xref\n0 6\n")
for i in range(1, 6):
    p = xr + len(b"xref\n0 6\n") + 20 * i
    bad[p:p + 10] = b"%010d" % (7 * i)
open(path("damaged-offsets.pdf"), "wb").write(bytes(bad))
open(path("garbage.pdf"), "wb").write(b"This is not a PDF file at all.\n" * 40)

# Encrypted variants.
weak = ["--allow-weak-crypto"]
enc = [
    ("rc4-40.pdf", ["userpw", "ownerpw", "40"]),
    ("rc4-128.pdf", ["userpw", "ownerpw", "128", "--use-aes=n"]),
    ("aes-128.pdf", ["userpw", "ownerpw", "128", "--use-aes=y"]),
    ("aes-256.pdf", ["userpw", "ownerpw", "256"]),
    ("aes-256-r5.pdf", ["userpw", "ownerpw", "256", "--force-R5"]),
    ("perms-only.pdf", ["", "ownerpw", "256"]),
    ("perms-only-rc4.pdf", ["", "ownerpw", "128", "--use-aes=n"]),
    ("umlaut-rc4.pdf", ["pässwörd", "ownerpw", "128", "--use-aes=n"]),
    ("umlaut-aes256.pdf", ["pässwörd", "ownerpw", "256"]),
    ("objstm-aes.pdf", ["userpw", "ownerpw", "128", "--use-aes=y"]),
]
for name, args in enc:
    src = path("objstm.pdf") if name.startswith("objstm") else path("plain.pdf")
    extra = ["--object-streams=generate"] if name.startswith("objstm") else []
    r = run("qpdf", *weak, *extra, "--encrypt", *args, "--", src, path(name))
    if r.returncode not in (0, 3):
        sys.stderr.write("qpdf failed for %s: %s\n" % (name, r.stderr.decode()))

# qpdf's answers: name, password tried, page count (-1 when qpdf cannot read), needs password.
lines = []
names = sorted(f for f in os.listdir(out) if f.endswith(".pdf")) + ["missing.pdf"]
for name in names:
    p = path(name)
    need = run("qpdf", "--requires-password", p).returncode
    needs = 1 if need == 0 else 0
    for pw in ["", "userpw", "ownerpw", "pässwörd", "wrong"]:
        r = run("qpdf", "--show-npages", "--password=" + pw, p)
        n = int(r.stdout.decode().strip()) if r.returncode in (0, 3) and r.stdout.strip() else -1
        lines.append("%s\t%s\t%d\t%d" % (name, pw, n, needs))
open(path("expected.txt"), "w", encoding="utf-8").write("\n".join(lines) + "\n")

# pdftotext's text, for the peer comparison.
for name in ["plain.pdf", "columns.pdf", "groff.pdf", "objstm.pdf"]:
    if os.path.exists(path(name)):
        run("pdftotext", path(name), path(name[:-4] + ".pdftotext.txt"))
