#!/usr/bin/env python3
"""Builds the engine's PDF corpus with real tools (ghostscript, groff, qpdf, LibreOffice) and records
qpdf's answers (page count, whether a password is needed) in expected.txt."""
import os, subprocess, sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import cjk_fixtures, writer_docs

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

# An accent drawn as a glyph of its own over its letter, in a standard font that the file gives
# no widths for, and a line drawn twice a little apart
# (fake bold): the text reads "Möller" and the line once.
acc = ["%!PS-Adobe-3.0", "/Helvetica findfont 12 scalefont setfont",
       "72 700 moveto (M) show currentpoint pop /x exch def",
       "x 700 moveto (o) show",
       r"x (o) stringwidth pop (\310) stringwidth pop sub 2 div add 700 moveto (\310) show",
       "x (o) stringwidth pop add 700 moveto (ller wrote this.) show",
       "72 680 moveto (Overprinted words stay single.) show",
       "72.35 680.2 moveto (Overprinted words stay single.) show",
       "showpage"]
open(path("accents.ps"), "w").write("\n".join(acc) + "\n")
run("ps2pdf", path("accents.ps"), path("accents.pdf"))
os.remove(path("accents.ps"))

# Documentation PDFs of Debian packages on this machine: real files from other producers.
import glob, gzip, shutil
deb = path("debian")
os.makedirs(deb, exist_ok=True)
found = sorted(glob.glob("/usr/share/doc/**/*.pdf", recursive=True) + glob.glob("/usr/share/doc/**/*.pdf.gz", recursive=True))
taken = set()
for f in found:
    name = os.path.basename(f)[:-3] if f.endswith(".gz") else os.path.basename(f)
    if name in taken or len(taken) >= 24:
        continue
    target = os.path.join(deb, name)
    if f.endswith(".gz"):
        with gzip.open(f, "rb") as a, open(target, "wb") as b:
            shutil.copyfileobj(a, b)
    else:
        shutil.copyfile(f, target)
    if os.path.getsize(target) > 8 << 20:
        os.remove(target)
        continue
    taken.add(name)
    run("pdftotext", target, target[:-4] + ".pdftotext.txt")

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

# Documents from a word processor (LibreOffice Writer) and CJK text in predefined CMaps.
writer_docs.make(path("writer"))
cjk_fixtures.make(path("cjk"))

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

# Cyrillic and CJK text in Type0 fonts (Identity-H, ToUnicode) made from Debian's TrueType fonts.
import struct, zlib

def ttf_tables(data):
    n = struct.unpack(">H", data[4:6])[0]
    t = {}
    for i in range(n):
        tag, _, off, ln = struct.unpack(">4sIII", data[12 + 16 * i:28 + 16 * i])
        t[tag.decode("latin-1")] = data[off:off + ln]
    return t

def ttf_cmap(t):
    cmap = t["cmap"]
    n = struct.unpack(">H", cmap[2:4])[0]
    best = None
    for i in range(n):
        pid, eid, off = struct.unpack(">HHI", cmap[4 + 8 * i:12 + 8 * i])
        fmt = struct.unpack(">H", cmap[off:off + 2])[0]
        if pid == 3 and eid in (1, 10) and fmt in (4, 12):
            if best is None or fmt == 12:
                best = (fmt, off)
    fmt, off = best
    m = {}
    if fmt == 4:
        segs = struct.unpack(">H", cmap[off + 6:off + 8])[0] // 2
        base = off + 14
        ends = struct.unpack(">%dH" % segs, cmap[base:base + 2 * segs])
        starts = struct.unpack(">%dH" % segs, cmap[base + 2 * segs + 2:base + 4 * segs + 2])
        deltas = struct.unpack(">%dh" % segs, cmap[base + 4 * segs + 2:base + 6 * segs + 2])
        roff_pos = base + 6 * segs + 2
        roffs = struct.unpack(">%dH" % segs, cmap[roff_pos:roff_pos + 2 * segs])
        for s in range(segs):
            for c in range(starts[s], ends[s] + 1):
                if c == 0xFFFF:
                    continue
                if roffs[s] == 0:
                    g = (c + deltas[s]) & 0xFFFF
                else:
                    p = roff_pos + 2 * s + roffs[s] + 2 * (c - starts[s])
                    g = struct.unpack(">H", cmap[p:p + 2])[0]
                    if g:
                        g = (g + deltas[s]) & 0xFFFF
                m[c] = g
    else:
        ngroups = struct.unpack(">I", cmap[off + 12:off + 16])[0]
        for i in range(ngroups):
            sc, ec, sg = struct.unpack(">III", cmap[off + 16 + 12 * i:off + 28 + 12 * i])
            for c in range(sc, ec + 1):
                m[c] = sg + c - sc
    return m

def ttf_widths(t, gids):
    upem = struct.unpack(">H", t["head"][18:20])[0]
    nh = struct.unpack(">H", t["hhea"][34:36])[0]
    hmtx = t["hmtx"]
    w = {}
    for g in gids:
        i = min(g, nh - 1)
        w[g] = struct.unpack(">H", hmtx[4 * i:4 * i + 2])[0] * 1000 // upem
    return w

def cid_pdf(lines, outpath):
    objs = {}
    fonts = {}
    nxt = [4]
    def new(body):
        n = nxt[0]; nxt[0] += 1; objs[n] = body; return n
    def stream(dict_extra, raw, compress=True):
        data = zlib.compress(raw) if compress else raw
        return (b"<< /Length %d %s%s >>\nstream\n" % (len(data), b"/Filter /FlateDecode " if compress else b"", dict_extra)) + data + b"\nendstream"
    content = b""
    y = 700
    for fontfile, size, text in lines:
        data = open(fontfile, "rb").read()
        t = ttf_tables(data)
        cmap = ttf_cmap(t)
        gids = [cmap.get(ord(ch), 0) for ch in text]
        if fontfile not in fonts:
            fonts[fontfile] = {"name": "F%d" % (len(fonts) + 1), "used": {}, "t": t, "data": data}
        f = fonts[fontfile]
        for ch, g in zip(text, gids):
            f["used"][g] = ch
        content += b"BT /%s %d Tf 72 %d Td <%s> Tj ET\n" % (f["name"].encode(), size, y, "".join("%04X" % g for g in gids).encode())
        y -= size * 2
    res = b""
    for fontfile, f in fonts.items():
        used = f["used"]
        w = ttf_widths(f["t"], used.keys())
        ff = new(stream(b"/Length1 %d" % len(f["data"]), f["data"]))
        desc = new(b"<< /Type /FontDescriptor /FontName /%s /Flags 4 /FontBBox [-1000 -300 2000 1000] /ItalicAngle 0 "
                   b"/Ascent 900 /Descent -250 /CapHeight 700 /StemV 80 /FontFile2 %d 0 R >>" % (f["name"].encode() + b"Base", ff))
        warr = b" ".join(b"%d [%d]" % (g, w[g]) for g in sorted(used))
        cid = new(b"<< /Type /Font /Subtype /CIDFontType2 /BaseFont /%s /CIDSystemInfo << /Registry (Adobe) /Ordering (Identity) "
                  b"/Supplement 0 >> /FontDescriptor %d 0 R /CIDToGIDMap /Identity /W [%s] >>" % (f["name"].encode() + b"Base", desc, warr))
        cm = "/CIDInit /ProcSet findresource begin 12 dict begin begincmap /CMapName /Adobe-Identity-UCS def /CMapType 2 def\n" \
             "1 begincodespacerange <0000> <FFFF> endcodespacerange\n%d beginbfchar\n" % len(used)
        cm += "".join("<%04X> <%s>\n" % (g, ch.encode("utf-16-be").hex().upper()) for g, ch in sorted(used.items()))
        cm += "endbfchar\nendcmap CMapName currentdict /CMap defineresource pop end end\n"
        tu = new(stream(b"", cm.encode()))
        font = new(b"<< /Type /Font /Subtype /Type0 /BaseFont /%s /Encoding /Identity-H /DescendantFonts [%d 0 R] /ToUnicode %d 0 R >>"
                   % (f["name"].encode() + b"Base", cid, tu))
        res += b"/%s %d 0 R " % (f["name"].encode(), font)
    cont = new(stream(b"", content))
    objs[1] = b"<< /Type /Catalog /Pages 2 0 R >>"
    objs[2] = b"<< /Type /Pages /Kids [3 0 R] /Count 1 >>"
    objs[3] = b"<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Resources << /Font << %s>> >> /Contents %d 0 R >>" % (res, cont)
    cjk_fixtures.write_pdf(outpath, objs)

dejavu = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf"
droid = "/usr/share/fonts/truetype/droid/DroidSansFallbackFull.ttf"
if os.path.exists(dejavu) and os.path.exists(droid):
    cid_pdf([(dejavu, 14, "Съешь же ещё этих мягких булок"),
             (dejavu, 14, "Широкая электрификация южных губерний"),
             (droid, 14, "你好世界 東京タワー 中文测试")], path("cyrillic-cjk.pdf"))
    run("pdftotext", path("cyrillic-cjk.pdf"), path("cyrillic-cjk.pdftotext.txt"))
