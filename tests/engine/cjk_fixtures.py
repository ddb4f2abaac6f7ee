"""CJK text shown through the predefined CMaps, with the font not embedded and no ToUnicode map, as
older Asian-language producers wrote it: written byte by byte, since no tool here makes such files.
Each PDF gets pdftotext's text (<name>.pdftotext.txt) and its lines as markers (<name>.markers)."""
import os, re, subprocess, zlib

CMAP_DIR = "/usr/share/poppler/cMap"

# name, collection, font, lines of (CMap, Python codec, text)
DOCS = [
    ("cjk-gb1", "GB1", 2, "STSong-Light", [
        ("GBK-EUC-H", "gbk", "GBK 简体中文：灯塔看守人的年度报告"),
        ("GB-EUC-H", "gb2312", "GB2312 中华人民共和国的灯塔"),
        ("UniGB-UCS2-H", "utf-16-be", "UCS2 统一码测试汉字"),
        ("UniGB-UTF16-H", "utf-16-be", "UTF16 北京上海广州"),
        ("GBK-EUC-H", "gbk", "Mixed 灯塔 2024 year"),
    ]),
    ("cjk-japan1", "Japan1", 2, "HeiseiMin-W3", [
        ("90ms-RKSJ-H", "cp932", "RKSJ 日本語のテスト：東京タワー"),
        ("EUC-H", "euc_jp", "EUCJP 灯台守の記録です"),
        ("UniJIS-UCS2-H", "utf-16-be", "UCS2 ひらがなとカタカナ"),
        ("UniJIS-UTF16-H", "utf-16-be", "UTF16 富士山と桜の季節"),
        ("UniJIS-UTF8-H", "utf-8", "UTF8 雪の日の港"),
        ("UniJIS-UTF32-H", "utf-32-be", "UTF32 月の夜の灯り"),
        ("*90ms-RKSJ-H", "cp932", "EMBEDDED 港の灯りと船"),
    ]),
    ("cjk-korea1", "Korea1", 1, "HYSMyeongJo-Medium", [
        ("KSCms-UHC-H", "cp949", "UHC 한국어 시험: 등대지기의 보고서"),
        ("KSC-EUC-H", "euc_kr", "EUCKR 서울과 부산의 등대"),
        ("UniKS-UCS2-H", "utf-16-be", "UCS2 연례 보고서입니다"),
        ("UniKS-UTF16-H", "utf-16-be", "UTF16 바다와 섬"),
    ]),
    ("cjk-cns1", "CNS1", 0, "MSung-Light", [
        ("ETen-B5-H", "cp950", "BIG5 繁體中文：燈塔看守人的年度報告"),
        ("ETenms-B5-H", "cp950", "ETENMS 臺北與高雄的港口"),
        ("UniCNS-UCS2-H", "utf-16-be", "UCS2 萬里長城"),
        ("UniCNS-UTF16-H", "utf-16-be", "UTF16 風雨中的燈塔"),
    ]),
]
# Vertical writing: columns from right to left.
VERTICAL = ("cjk-vertical", "Japan1", 2, "HeiseiMin-W3", [
    ("90ms-RKSJ-V", "cp932", "縦書きの灯台守の日記"),
    ("UniJIS-UTF16-V", "utf-16-be", "港に船が帰ってきた"),
])


def cmap_ranges(name, depth=0):
    """Code ranges of a predefined CMap as (bytes, lo, hi, cid), its own before those it builds on."""
    for coll in os.listdir(CMAP_DIR):
        path = os.path.join(CMAP_DIR, coll, name)
        if os.path.exists(path):
            break
    else:
        return []
    text = open(path, "rb").read().decode("latin-1")
    out = []
    for block in re.findall(r"begincidrange(.*?)endcidrange", text, re.S):
        for lo, hi, cid in re.findall(r"<([0-9a-fA-F]+)>\s*<([0-9a-fA-F]+)>\s*(\d+)", block):
            out.append((len(lo) // 2, int(lo, 16), int(hi, 16), int(cid)))
    for block in re.findall(r"begincidchar(.*?)endcidchar", text, re.S):
        for c, cid in re.findall(r"<([0-9a-fA-F]+)>\s*(\d+)", block):
            out.append((len(c) // 2, int(c, 16), int(c, 16), int(cid)))
    use = re.search(r"/([\w.-]+)\s+usecmap", text)
    if use and depth < 4:
        out += cmap_ranges(use.group(1), depth + 1)
    return out


def cid_of(ranges, code_bytes):
    n, v = len(code_bytes), int.from_bytes(code_bytes, "big")
    for b, lo, hi, cid in ranges:
        if b == n and lo <= v <= hi:
            return cid + v - lo
    return None


def stream(raw, extra=b""):
    data = zlib.compress(raw)
    return b"<< /Length %d /Filter /FlateDecode %s>>\nstream\n" % (len(data), extra) + data + b"\nendstream"


def write_pdf(path, objs):
    out = bytearray(b"%PDF-1.5\n%\xe2\xe3\xcf\xd3\n")
    offs = {}
    for n in sorted(objs):
        offs[n] = len(out)
        out += b"%d 0 obj\n" % n + objs[n] + b"\nendobj\n"
    x = len(out)
    out += b"xref\n0 %d\n0000000000 65535 f \n" % (max(objs) + 1)
    for n in range(1, max(objs) + 1):
        out += b"%010d 00000 n \n" % offs[n] if n in offs else b"0000000000 65535 f \n"
    out += b"trailer\n<< /Size %d /Root 1 0 R >>\nstartxref\n%d\n%%%%EOF\n" % (max(objs) + 1, x)
    open(path, "wb").write(bytes(out))


def make_doc(path, doc, vertical=False):
    _, coll, supplement, fontname, lines = doc
    objs = {1: b"<< /Type /Catalog /Pages 2 0 R >>", 2: b"<< /Type /Pages /Kids [3 0 R] /Count 1 >>"}
    nxt = [10]

    def new(body):
        objs[nxt[0]] = body
        nxt[0] += 1
        return nxt[0] - 1

    desc = new(b"<< /Type /FontDescriptor /FontName /%s /Flags 6 /FontBBox [-100 -200 1100 900] /ItalicAngle 0 /Ascent 880 "
               b"/Descent -120 /CapHeight 700 /StemV 80 >>" % fontname.encode())
    fonts, content = {}, b""
    for i, (cmap, codec, text) in enumerate(lines):
        embedded = cmap.startswith("*")
        cmap = cmap.lstrip("*")
        key = (cmap, embedded)
        if key not in fonts:
            ranges = cmap_ranges(cmap)
            # Half-width Roman characters 500 wide, everything else the default full width.
            widths = {}
            for ch in "".join(t for _, _, t in lines):
                if " " <= ch <= "~":
                    cid = cid_of(ranges, ch.encode(codec))
                    if cid is not None:
                        widths[cid] = 500
            w = b" ".join(b"%d [%d]" % (c, widths[c]) for c in sorted(widths))
            cid = new(b"<< /Type /Font /Subtype /CIDFontType0 /BaseFont /%s /CIDSystemInfo << /Registry (Adobe) /Ordering (%s) "
                      b"/Supplement %d >> /FontDescriptor %d 0 R /DW 1000 /W [%s] >>" % (fontname.encode(), coll.encode(), supplement, desc, w))
            if embedded:
                # An embedded CMap that builds on the predefined one and adds nothing.
                cm = (b"/CIDInit /ProcSet findresource begin 12 dict begin begincmap /%s usecmap\n/CIDSystemInfo << /Registry (Adobe) "
                      b"/Ordering (%s) /Supplement %d >> def\n/CMapName /Custom-%s def /CMapType 1 def\nendcmap CMapName currentdict "
                      b"/CMap defineresource pop end end\n" % (cmap.encode(), coll.encode(), supplement, cmap.encode()))
                enc = b"%d 0 R" % new(stream(cm, b"/Type /CMap /CMapName /Custom /CIDSystemInfo << /Registry (Adobe) /Ordering (%s) /Supplement %d >> "
                                        % (coll.encode(), supplement)))
            else:
                enc = b"/" + cmap.encode()
            fonts[key] = (b"F%d" % (len(fonts) + 1), new(b"<< /Type /Font /Subtype /Type0 /BaseFont /%s-%s /Encoding %s /DescendantFonts [%d 0 R] >>"
                                                          % (fontname.encode(), cmap.encode(), enc, cid)))
        name, _ = fonts[key]
        codes = text.encode(codec)
        if vertical:
            content += b"BT /%s 16 Tf %d 740 Td <%s> Tj ET\n" % (name, 520 - 40 * i, codes.hex().encode())
        else:
            content += b"BT /%s 14 Tf 72 %d Td <%s> Tj ET\n" % (name, 720 - 30 * i, codes.hex().encode())
    res = b" ".join(b"/%s %d 0 R" % f for f in fonts.values())
    objs[3] = (b"<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Resources << /Font << %s >> >> /Contents %d 0 R >>"
               % (res, new(stream(content))))
    write_pdf(path, objs)


def make(out):
    os.makedirs(out, exist_ok=True)
    names = []
    for doc, vertical in [(d, False) for d in DOCS] + [(VERTICAL, True)]:
        pdf = os.path.join(out, doc[0] + ".pdf")
        make_doc(pdf, doc, vertical)
        subprocess.run(["pdftotext", pdf, os.path.join(out, doc[0] + ".pdftotext.txt")], stdout=subprocess.PIPE, stderr=subprocess.PIPE)
        open(os.path.join(out, doc[0] + ".markers"), "w", encoding="utf-8").write("\n".join(t for _, _, t in doc[4]) + "\n")
        names.append(doc[0])
    return names
