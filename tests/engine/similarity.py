#!/usr/bin/env python3
"""Word similarity of our text to pdftotext's, in reading order and as a set:
    similarity.py <our text> <pdftotext's text> <label> [order floor] [set floor] [marker file]
Words are runs of letters and digits in NFC, so spacing around punctuation and the way an accent
is encoded do not count; the order of the words does. Text is compared page by page (form feeds)
when both have the same pages. A marker file names one distinctive text a line: each must appear
in our text (spaces ignored, so CJK line breaks do not count). Exit 1 below a floor or when a
marker is missing."""
import collections, difflib, re, sys, unicodedata


def read(path):
    return unicodedata.normalize("NFKC", open(path, encoding="utf-8", errors="replace").read())


def pages(text):
    return [re.findall(r"\w+", page) for page in text.split("\f")]


def main():
    ours_path, ref_path, label = sys.argv[1:4]
    seq_floor = float(sys.argv[4]) if len(sys.argv) > 4 else 0.95
    bag_floor = float(sys.argv[5]) if len(sys.argv) > 5 else 0.0
    markers = sys.argv[6] if len(sys.argv) > 6 else None
    ours_text = read(ours_path)
    op, rp = pages(ours_text), pages(read(ref_path))
    while len(rp) > len(op) and not rp[-1]:
        rp.pop()
    ours, ref = sum(op, []), sum(rp, [])
    # Page by page when both have the same pages (much faster on long documents), else as a whole.
    pairs = list(zip(op, rp)) if len(op) == len(rp) else [(ours, ref)]
    matched = sum(sum(b.size for b in difflib.SequenceMatcher(None, a, b, autojunk=False).get_matching_blocks()) for a, b in pairs)
    ratio = 2.0 * matched / (len(ours) + len(ref)) if ours or ref else 1.0
    a, b = collections.Counter(ours), collections.Counter(ref)
    bag = 2 * sum((a & b).values()) / max(1, len(ours) + len(ref)) if ours or ref else 1.0
    print("%s: word similarity %.3f in order, %.3f as a set (%d words, pdftotext %d)" % (label, ratio, bag, len(ours), len(ref)))
    ok = True
    if ratio < seq_floor or bag < bag_floor:
        print("FAIL: %s below %.2f in order or %.2f as a set" % (label, seq_floor, bag_floor))
        ok = False
    if markers:
        flat = re.sub(r"\s+", "", ours_text)
        for m in open(markers, encoding="utf-8").read().splitlines():
            if m.strip() and re.sub(r"\s+", "", unicodedata.normalize("NFKC", m)) not in flat:
                print("FAIL: %s lacks the marker %r" % (label, m))
                ok = False
    return 0 if ok else 1


if __name__ == "__main__":
    sys.exit(main())
