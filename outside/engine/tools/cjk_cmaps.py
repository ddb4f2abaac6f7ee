#!/usr/bin/env python3
"""Writes the predefined CJK CMaps (code to CID, usecmap resolved) and the CID-to-Unicode tables of
the CJK character collections as compressed C++ tables, read from Adobe's CMap resources that
Debian's poppler-data installs:
    cjk_cmaps.py <cMap folder> <output.cpp>
CID to Unicode comes from each collection's own "Adobe-<collection>-UCS2" CMap, which carries the
same permissive licence as the rest. Without the folder the tables are empty: such text is dropped."""
import os, re, sys, zlib

COLLECTIONS = ["GB1", "CNS1", "Japan1", "Korea1", "KR"]
TOKEN = re.compile(rb"<([0-9A-Fa-f]*)>|(-?\d+)|/([^\s/<>\[\]()]+)|([A-Za-z]+)|\[|\]")


def tokens(data):
    data = re.sub(rb"%[^\r\n]*", b"", data)
    for m in TOKEN.finditer(data):
        if m.group(1) is not None:
            yield ("hex", m.group(1))
        elif m.group(2) is not None:
            yield ("int", int(m.group(2)))
        elif m.group(3) is not None:
            yield ("name", m.group(3).decode("latin-1"))
        elif m.group(4) is not None:
            yield ("op", m.group(4).decode("latin-1"))
        else:
            yield ("punct", m.group(0))


def code(h):
    return len(h) // 2, int(h, 16) if h else 0


def read_cmap(path):
    """Returns (usecmap, wmode, ordering, codespace, ranges, bf) of one CMap file."""
    info = {"use": None, "wmode": 0, "ordering": None, "cs": [], "ranges": [], "bf": {}}
    toks = list(tokens(open(path, "rb").read()))
    i = 0
    prev = []
    while i < len(toks):
        kind, v = toks[i]
        i += 1
        if kind != "op":
            prev = (prev + [(kind, v)])[-2:]
            continue
        if v == "usecmap" and prev and prev[-1][0] == "name":
            info["use"] = prev[-1][1]
        elif v == "def" and len(prev) == 2 and prev[0] == ("name", "WMode") and prev[1][0] == "int":
            info["wmode"] = prev[1][1]
        elif v in ("begincodespacerange", "begincidrange", "begincidchar", "beginnotdefrange", "beginbfchar", "beginbfrange"):
            end = "end" + v[5:]
            body = []
            while i < len(toks) and toks[i] != ("op", end):
                body.append(toks[i])
                i += 1
            i += 1
            if v == "begincodespacerange":
                for k in range(0, len(body) - 1, 2):
                    (n, lo), (_, hi) = code(body[k][1]), code(body[k + 1][1])
                    info["cs"].append((n, lo, hi))
            elif v == "begincidrange":
                for k in range(0, len(body) - 2, 3):
                    (n, lo), (_, hi) = code(body[k][1]), code(body[k + 1][1])
                    info["ranges"].append((n, lo, hi, body[k + 2][1]))
            elif v == "begincidchar":
                for k in range(0, len(body) - 1, 2):
                    n, c = code(body[k][1])
                    info["ranges"].append((n, c, c, body[k + 1][1]))
            elif v == "beginbfchar":
                for k in range(0, len(body) - 1, 2):
                    info["bf"][code(body[k][1])[1]] = bytes.fromhex(body[k + 1][1].decode()).decode("utf-16-be", "replace")
            elif v == "beginbfrange":
                k = 0
                while k + 2 < len(body):
                    lo, hi = code(body[k][1])[1], code(body[k + 1][1])[1]
                    if body[k + 2] == ("punct", b"["):
                        k += 3
                        c = lo
                        while k < len(body) and body[k] != ("punct", b"]"):
                            info["bf"][c] = bytes.fromhex(body[k][1].decode()).decode("utf-16-be", "replace")
                            c += 1
                            k += 1
                        k += 1
                    else:
                        dst = bytes.fromhex(body[k + 2][1].decode())
                        for c in range(lo, hi + 1):
                            last = (int.from_bytes(dst[-2:], "big") + c - lo) & 0xFFFF
                            info["bf"][c] = (dst[:-2] + last.to_bytes(2, "big")).decode("utf-16-be", "replace")
                        k += 3
        prev = []
    text = open(path, "rb").read()
    m = re.search(rb"/Ordering\s*\(([^)]*)\)", text)
    info["ordering"] = m.group(1).decode("latin-1") if m else None
    return info


def varint(v, out):
    assert v >= 0
    while True:
        b = v & 0x7F
        v >>= 7
        if v:
            out.append(b | 0x80)
        else:
            out.append(b)
            return


def zigzag(v):
    return v * 2 if v >= 0 else -v * 2 - 1


def unicode_kind(name):
    if not name.startswith("Uni"):
        return 0
    if "UCS2" in name or "UTF16" in name:
        return 1
    if "UTF8" in name:
        return 2
    if "UTF32" in name:
        return 3
    return 0


def c_bytes(var, data):
    """A byte array as string literals (much quicker to compile than a list of numbers)."""
    lines = ["static const unsigned char %s[] =" % var]
    for k in range(0, len(data), 64):
        lines.append('    "%s"' % "".join("\\%03o" % b for b in data[k:k + 64]))
    lines[-1] += ";"
    return lines


folder, out = sys.argv[1], sys.argv[2]
files = {}
for coll in COLLECTIONS:
    d = os.path.join(folder, "Adobe-" + coll)
    if os.path.isdir(d):
        for name in sorted(os.listdir(d)):
            files[name] = (coll, os.path.join(d, name))
def code_point(kind, n, c):
    """Code point of a code of a Unicode CMap; None when the bytes are no character."""
    b = c.to_bytes(n, "big")
    try:
        if kind == 1:
            t = b.decode("utf-16-be")
        elif kind == 2:
            t = b.decode("utf-8")
        else:
            t = b.decode("utf-32-be")
    except (UnicodeDecodeError, ValueError):
        return None
    return ord(t) if len(t) == 1 else None


def own_ranges(name, info):
    """The file's own ranges as (bytes, lo, hi, cid); for Unicode CMaps in code points (bytes 0)."""
    kind = unicode_kind(name)
    if not kind:
        return info["ranges"]
    out = []
    for n, lo, hi, cid in info["ranges"]:
        a, b = code_point(kind, n, lo), code_point(kind, n, hi)
        if a is not None and b is not None and b - a == hi - lo:
            out.append((0, a, b, cid))
            continue
        for c in range(lo, hi + 1):
            cp = code_point(kind, n, c)
            if cp is not None:
                out.append((0, cp, cp, cid + c - lo))
    return out


def pack(cs, ranges):
    ranges = sorted(set(ranges))
    merged = []
    for r in ranges:  # overlaps cut away; neighbours that continue each other joined
        if merged and merged[-1][0] == r[0] and r[1] <= merged[-1][2]:
            if r[2] <= merged[-1][2]:
                continue
            r = (r[0], merged[-1][2] + 1, r[2], r[3] + merged[-1][2] + 1 - r[1])
        if merged and merged[-1][0] == r[0] and merged[-1][2] + 1 == r[1] and merged[-1][3] + merged[-1][2] - merged[-1][1] + 1 == r[3]:
            merged[-1] = (r[0], merged[-1][1], r[2], merged[-1][3])
        else:
            merged.append(r)
    blob = bytearray()
    varint(len(cs), blob)
    for n, lo, hi in cs:
        varint(n, blob)
        varint(lo, blob)
        varint(hi, blob)
    varint(len(merged), blob)
    prev_n, prev_end, prev_cid = -1, 0, 0
    for n, lo, hi, cid in merged:
        if n != prev_n:
            prev_end = 0
        varint(n, blob)
        varint(lo - prev_end, blob)
        varint(hi - lo, blob)
        varint(zigzag(cid - prev_cid), blob)
        prev_n, prev_end, prev_cid = n, hi + 1, cid + hi - lo + 1
    return bytes(blob)


lines = ["// Generated by cjk_cmaps.py from Adobe's CMap resources (poppler-data). Do not edit.",
         '#include "CjkTables.h"', "", "namespace pdf {", ""]
infos = {}
for name in sorted(files):
    coll, path = files[name]
    if name != "Adobe-%s-UCS2" % coll:
        info = read_cmap(path)
        if info["ranges"] or info["use"] in files:
            infos[name] = info
names = sorted(infos)
entries, colls, blobs, total = [], [], {}, 0
for name in names:
    info = infos[name]
    kind = unicode_kind(name)
    blob = pack([] if kind else info["cs"], own_ranges(name, info))
    if blob not in blobs:  # the same table under several names is kept once
        z = zlib.compress(blob, 9)
        blobs[blob] = ("kCMap%d" % len(blobs), len(z))
        lines += c_bytes(blobs[blob][0], z)
        total += len(z)
    var, size = blobs[blob]
    base = names.index(info["use"]) if info["use"] in infos else -1
    entries.append('    {"%s", "%s", %d, %d, %d, %s, %d, %d},' % (name, files[name][0], kind, info["wmode"], base, var, size, len(blob)))
for coll in COLLECTIONS:
    name = "Adobe-%s-UCS2" % coll
    if name not in files:
        continue
    bf = read_cmap(files[name][1])["bf"]
    blob = bytearray()
    varint(len(bf), blob)
    prev_cid, prev_u = -1, 0
    for cid in sorted(bf):
        enc = bf[cid].encode("utf-16-be", "surrogatepass")
        units = [int.from_bytes(enc[k:k + 2], "big") for k in range(0, len(enc), 2)]
        varint(cid - prev_cid - 1, blob)
        varint(len(units), blob)
        for u in units:
            varint(zigzag(u - prev_u), blob)
            prev_u = u
        prev_cid = cid
    z = zlib.compress(bytes(blob), 9)
    var = "kUcs%s" % coll
    lines += c_bytes(var, z)
    colls.append('    {"%s", %s, %d, %d},' % (coll, var, len(z), len(blob)))
    total += len(z)
lines.append("")
if entries:
    lines += ["const PackedCMap kPackedCMaps[] = {"] + entries + ["};", "const int kPackedCMapCount = %d;" % len(entries)]
else:
    lines += ["const PackedCMap kPackedCMaps[1] = {};", "const int kPackedCMapCount = 0;"]
if colls:
    lines += ["const PackedCollection kPackedCollections[] = {"] + colls + ["};", "const int kPackedCollectionCount = %d;" % len(colls)]
else:
    lines += ["const PackedCollection kPackedCollections[1] = {};", "const int kPackedCollectionCount = 0;"]
lines += ["", "}  // namespace pdf", ""]
tmp = out + ".tmp"
open(tmp, "w").write("\n".join(lines))
os.replace(tmp, out)
if os.environ.get("CJK_CMAPS_VERBOSE"):
    sys.stderr.write("cjk_cmaps: %d CMaps, %d tables, %d collections, %d bytes packed\n" % (len(entries), len(blobs), len(colls), total))
