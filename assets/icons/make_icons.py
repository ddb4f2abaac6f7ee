#!/usr/bin/env python3
"""Draws the programs' icons and writes them as .ico files (standard library only).

    make_icons.py paperlark|skyfetch OUT.ico

Each icon holds 16, 32 and 48 pixel images (32-bit with alpha, plus the 1-bit mask) and a 256
pixel PNG image. Shapes are laid out on a 256-unit grid and scaled; the small sizes use thicker
strokes so they stay readable. The bytes depend only on the drawing.
"""
import os
import struct
import sys
import tempfile

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), '..', 'skin'))
from raster import Canvas, circle, lgrad, polygon, rgb, rrect, segment, vgrad  # noqa: E402

SIZES = (16, 32, 48, 256)

WHITE = rgb('#FFFFFF')
PAGE_EDGE = rgb('#7D8898')
FOLD = rgb('#E2E5E9')
LINE = rgb('#BCC3CD')
ACCENT = rgb('#2563EB')
ACCENT_TOP = rgb('#4C83F2')
ACCENT_DARK = rgb('#1C4CC0')
SHADOW = rgb('#000000', 0.18)


def _stroke(size, units):
    """A stroke width in grid units that is at least about one pixel (1.4 at 16) at this size."""
    k = size / 256.0
    floor = 1.4 if size <= 16 else 1.25 if size <= 32 else 1.0
    return max(units * k, floor)


def draw_paperlark(size):
    """A white page with a folded corner, text lines, and a blue paper plane over its lower right."""
    k = size / 256.0
    c = Canvas(size, size)
    s = lambda v: v * k  # noqa: E731
    x0, y0, x1, y1, fold = s(36), s(12), s(204), s(244), s(64)
    if size <= 16:
        x0, y0, x1, y1, fold = 2.0, 0.0, 13.0, 16.0, 4.0
    elif size <= 32:
        x0, y0, x1, y1, fold = 4.0, 1.0, 26.0, 31.0, 8.0
    page = polygon([(x0, y0), (x1 - fold, y0), (x1, y0 + fold), (x1, y1), (x0, y1)])
    edge = _stroke(size, 8)
    c.fill(page, PAGE_EDGE)
    inner = polygon([(x0 + edge, y0 + edge), (x1 - fold - edge * 0.41, y0 + edge),
                     (x1 - edge, y0 + fold + edge * 0.41), (x1 - edge, y1 - edge), (x0 + edge, y1 - edge)])
    c.fill(inner, vgrad(y0, y1, WHITE, rgb('#F3F4F6')))
    # The folded corner.
    c.fill(polygon([(x1 - fold, y0), (x1, y0 + fold), (x1 - fold, y0 + fold)]), PAGE_EDGE)
    c.fill(polygon([(x1 - fold + edge, y0 + edge * 2.4), (x1 - edge * 2.4, y0 + fold - edge),
                    (x1 - fold + edge, y0 + fold - edge)]), FOLD)
    # Text lines on the upper part of the page.
    lw = _stroke(size, 10)
    lines = [(s(64), s(84), s(136)), (s(64), s(116), s(176)), (s(64), s(148), s(120))]
    if size <= 16:
        lines = [(4.0, 5.5, 9.0), (4.0, 8.5, 10.0)]
    elif size <= 32:
        lines = [(8.0, 11.0, 17.0), (8.0, 15.0, 22.0), (8.0, 19.0, 14.0)]
    for lx, ly, lx1 in lines:
        c.fill(rrect(lx, ly - lw / 2, lx1, ly + lw / 2, lw / 2), LINE)
    # The paper plane: a dart flying up to the right, its near wing lighter than the far one.
    if size <= 16:
        nose, tail, wing, keel = (16.0, 7.0), (5.5, 12.0), (10.0, 15.5), (9.5, 12.0)
    else:
        nose, tail, wing, keel = (s(252), s(112)), (s(96), s(182)), (s(168), s(246)), (s(160), s(184))
    sh = s(6)
    if size > 16:
        c.fill(polygon([(nose[0], nose[1] + sh), (tail[0], tail[1] + sh), (wing[0], wing[1] + sh)]), SHADOW)
    c.fill(polygon([nose, tail, keel]), lgrad(tail[0], tail[1], nose[0], nose[1], ACCENT_TOP, ACCENT))
    c.fill(polygon([nose, keel, wing]), ACCENT_DARK)
    return c


def draw_skyfetch(size):
    """A round blue badge with a white arrow pointing down onto a tray line."""
    k = size / 256.0
    c = Canvas(size, size)
    s = lambda v: v * k  # noqa: E731
    m = 0.0 if size <= 16 else s(8)
    cx = cy = size / 2.0
    r = size / 2.0 - m
    c.fill(circle(cx, cy, r), ACCENT_DARK)
    c.fill(circle(cx, cy, r - max(1.0, s(8))), vgrad(cy - r, cy + r, ACCENT_TOP, ACCENT))
    shaft = _stroke(size, 30)
    head_w, head_h = s(64), s(56)
    top, tip = s(44), s(162)
    tray_y, tray_half = s(192), s(64)
    if size <= 16:
        shaft, head_w, head_h, top, tip, tray_y, tray_half = 2.0, 4.5, 4.0, 2.5, 11.0, 12.5, 4.0
    elif size <= 32:
        shaft, head_w, head_h, top, tip, tray_y, tray_half = 4.0, 8.5, 7.0, 5.5, 21.5, 25.5, 9.0
    c.fill(rrect(cx - shaft / 2, top, cx + shaft / 2, tip - head_h + 0.5, shaft / 4), WHITE)
    c.fill(polygon([(cx - head_w, tip - head_h), (cx + head_w, tip - head_h), (cx, tip)]), WHITE)
    c.fill(segment(cx - tray_half, tray_y, cx + tray_half, tray_y, shaft), WHITE)
    return c


DRAW = {'paperlark': draw_paperlark, 'skyfetch': draw_skyfetch}


def _bmp_image(canvas):
    """A 32-bit icon image: header (twice the height, for the mask), bottom-up BGRA, 1-bit mask."""
    w, h = canvas.w, canvas.h
    rows = canvas.rgba_rows(bleed=False)
    xor = bytearray()
    mask = bytearray()
    stride = ((w + 31) // 32) * 4
    for row in reversed(rows):
        m = bytearray(stride)
        for x in range(w):
            r, g, b, a = row[4 * x:4 * x + 4]
            xor += bytes((b, g, r, a))
            if a == 0:
                m[x // 8] |= 0x80 >> (x % 8)
        mask += m
    header = struct.pack('<IiiHHIIiiII', 40, w, h * 2, 1, 32, 0, len(xor) + len(mask), 0, 0, 0, 0)
    return header + bytes(xor) + bytes(mask)


def _png_image(canvas, folder):
    fd, path = tempfile.mkstemp(suffix='.png', dir=folder)
    os.close(fd)
    try:
        canvas.save_png(path)
        with open(path, 'rb') as f:
            return f.read()
    finally:
        os.remove(path)


def ico_bytes(canvases, folder):
    images = [_png_image(c, folder) if c.w >= 256 else _bmp_image(c) for c in canvases]
    out = struct.pack('<HHH', 0, 1, len(images))
    offset = 6 + 16 * len(images)
    for c, data in zip(canvases, images):
        out += struct.pack('<BBBBHHII', c.w % 256, c.h % 256, 0, 0, 1, 32, len(data), offset)
        offset += len(data)
    return out + b''.join(images)


def main(argv):
    if len(argv) != 3 or argv[1] not in DRAW:
        sys.stderr.write('usage: make_icons.py %s OUT.ico\n' % '|'.join(sorted(DRAW)))
        return 2
    out = os.path.abspath(argv[2])
    folder = os.path.dirname(out)
    os.makedirs(folder, exist_ok=True)
    data = ico_bytes([DRAW[argv[1]](n) for n in SIZES], folder)
    tmp = out + '.part'
    with open(tmp, 'wb') as f:
        f.write(data)
    os.replace(tmp, out)
    return 0


if __name__ == '__main__':
    sys.exit(main(sys.argv))
