"""Small anti-aliased drawing and PNG writing for the skin generator (standard library only).

Shapes are signed-distance functions in pixel units (negative inside). A pixel's coverage is
0.5 - d at its centre, clamped to 0..1, which gives a one-pixel soft edge; edges placed on whole
pixel coordinates come out crisp. Colours are straight (not premultiplied) RGBA floats 0..1;
the canvas keeps premultiplied floats and writes straight 8-bit RGBA.
"""
import math
import struct
import zlib


# ---- colours ---------------------------------------------------------------------------------

def rgb(hexcode, alpha=1.0):
    h = hexcode.lstrip('#')
    return (int(h[0:2], 16) / 255.0, int(h[2:4], 16) / 255.0, int(h[4:6], 16) / 255.0, alpha)


def mix(c0, c1, t):
    return tuple(a + (b - a) * t for a, b in zip(c0, c1))


def with_alpha(c, alpha):
    return (c[0], c[1], c[2], alpha)


def hex8(c):
    return '#%02X%02X%02X' % tuple(int(round(v * 255)) for v in c[:3])


def _lin(v):
    return v / 12.92 if v <= 0.04045 else ((v + 0.055) / 1.055) ** 2.4


def luminance(c):
    return 0.2126 * _lin(c[0]) + 0.7152 * _lin(c[1]) + 0.0722 * _lin(c[2])


def contrast(c0, c1):
    a, b = luminance(c0), luminance(c1)
    if a < b:
        a, b = b, a
    return (a + 0.05) / (b + 0.05)


# ---- paints ----------------------------------------------------------------------------------

def vgrad(y0, y1, c0, c1):
    """Vertical gradient from c0 at y0 to c1 at y1 (pixel edges)."""
    span = float(y1 - y0) or 1.0

    def paint(x, y):
        t = (y - y0) / span
        return mix(c0, c1, 0.0 if t < 0 else 1.0 if t > 1 else t)
    return paint


def lgrad(x0, y0, x1, y1, c0, c1):
    """Linear gradient along the line (x0, y0) -> (x1, y1)."""
    dx, dy = x1 - x0, y1 - y0
    n = dx * dx + dy * dy or 1.0

    def paint(x, y):
        t = ((x - x0) * dx + (y - y0) * dy) / n
        return mix(c0, c1, 0.0 if t < 0 else 1.0 if t > 1 else t)
    return paint


# ---- shapes ----------------------------------------------------------------------------------

class Shape:
    """A signed-distance function with a bounding box (x0, y0, x1, y1) in pixel edges."""

    def __init__(self, sdf, bbox, inside=None):
        self.sdf = sdf
        self.bbox = bbox
        # optional quick test: True where a pixel centre lies at least one pixel inside
        self.inside = inside

    def stroke(self, width):
        """A band of the given width centred on the outline."""
        f, h = self.sdf, width / 2.0
        x0, y0, x1, y1 = self.bbox
        return Shape(lambda x, y: abs(f(x, y)) - h, (x0 - h, y0 - h, x1 + h, y1 + h))

    def inner(self, width):
        """A band of the given width just inside the outline (a border drawn inside the shape)."""
        f = self.sdf
        return Shape(lambda x, y: max(f(x, y), -f(x, y) - width), self.bbox)

    def grow(self, k):
        f = self.sdf
        x0, y0, x1, y1 = self.bbox
        return Shape(lambda x, y: f(x, y) - k, (x0 - k, y0 - k, x1 + k, y1 + k))

    def __or__(self, other):
        f, g = self.sdf, other.sdf
        a, b = self.bbox, other.bbox
        return Shape(lambda x, y: min(f(x, y), g(x, y)),
                     (min(a[0], b[0]), min(a[1], b[1]), max(a[2], b[2]), max(a[3], b[3])))

    def __and__(self, other):
        f, g = self.sdf, other.sdf
        a, b = self.bbox, other.bbox
        p, q = self.inside, other.inside
        both = (lambda x, y: p(x, y) and q(x, y)) if p and q else None
        return Shape(lambda x, y: max(f(x, y), g(x, y)),
                     (max(a[0], b[0]), max(a[1], b[1]), min(a[2], b[2]), min(a[3], b[3])), both)

    def __sub__(self, other):
        f, g = self.sdf, other.sdf
        return Shape(lambda x, y: max(f(x, y), -g(x, y)), self.bbox)


def rrect(x0, y0, x1, y1, r=0.0):
    """Rounded rectangle with its edges on the given coordinates."""
    cx, cy = (x0 + x1) / 2.0, (y0 + y1) / 2.0
    hx, hy = (x1 - x0) / 2.0, (y1 - y0) / 2.0
    r = min(r, hx, hy)
    bx, by = hx - r, hy - r

    def sdf(x, y):
        qx = abs(x - cx) - bx
        qy = abs(y - cy) - by
        ox, oy = max(qx, 0.0), max(qy, 0.0)
        return math.hypot(ox, oy) + min(max(qx, qy), 0.0) - r

    def inside(x, y):
        return ((x0 + 1 <= x <= x1 - 1 and y0 + r + 1 <= y <= y1 - r - 1)
                or (x0 + r + 1 <= x <= x1 - r - 1 and y0 + 1 <= y <= y1 - 1))
    return Shape(sdf, (x0, y0, x1, y1), inside)


def circle(cx, cy, r):
    return Shape(lambda x, y: math.hypot(x - cx, y - cy) - r, (cx - r, cy - r, cx + r, cy + r))


def segment(x0, y0, x1, y1, width):
    """A line with round caps."""
    dx, dy = x1 - x0, y1 - y0
    n = dx * dx + dy * dy or 1e-9
    h = width / 2.0

    def sdf(x, y):
        t = ((x - x0) * dx + (y - y0) * dy) / n
        t = 0.0 if t < 0 else 1.0 if t > 1 else t
        return math.hypot(x - x0 - dx * t, y - y0 - dy * t) - h
    return Shape(sdf, (min(x0, x1) - h, min(y0, y1) - h, max(x0, x1) + h, max(y0, y1) + h))


def polyline(points, width):
    s = segment(*points[0], *points[1], width)
    for a, b in zip(points[1:], points[2:]):
        s = s | segment(*a, *b, width)
    return s


def polygon(points):
    """Filled polygon (even-odd), exact distance to its edges."""
    pts = list(points)
    n = len(pts)
    xs, ys = [p[0] for p in pts], [p[1] for p in pts]

    def sdf(x, y):
        d = float('inf')
        inside = False
        j = n - 1
        for i in range(n):
            xi, yi = pts[i]
            xj, yj = pts[j]
            ex, ey = xj - xi, yj - yi
            wx, wy = x - xi, y - yi
            ee = ex * ex + ey * ey or 1e-9
            t = (wx * ex + wy * ey) / ee
            t = 0.0 if t < 0 else 1.0 if t > 1 else t
            bx, by = wx - ex * t, wy - ey * t
            dd = bx * bx + by * by
            if dd < d:
                d = dd
            if (yi > y) != (yj > y) and x < (xj - xi) * (y - yi) / (yj - yi) + xi:
                inside = not inside
            j = i
        d = math.sqrt(d)
        return -d if inside else d
    return Shape(sdf, (min(xs), min(ys), max(xs), max(ys)))


def arc(cx, cy, r, a0, a1, width):
    """Stroke along a circle from angle a0 to a1 (degrees, clockwise on screen, 0 = right)."""
    h = width / 2.0
    t0, t1 = math.radians(a0), math.radians(a1)
    p0 = (cx + r * math.cos(t0), cy + r * math.sin(t0))
    p1 = (cx + r * math.cos(t1), cy + r * math.sin(t1))

    def sdf(x, y):
        t = math.atan2(y - cy, x - cx)
        while t < t0:
            t += 2 * math.pi
        if t <= t1:
            return abs(math.hypot(x - cx, y - cy) - r) - h
        return min(math.hypot(x - p0[0], y - p0[1]), math.hypot(x - p1[0], y - p1[1])) - h
    return Shape(sdf, (cx - r - h, cy - r - h, cx + r + h, cy + r + h))


# ---- canvas ----------------------------------------------------------------------------------

class Canvas:
    def __init__(self, w, h):
        self.w, self.h = w, h
        n = w * h
        self.r = [0.0] * n
        self.g = [0.0] * n
        self.b = [0.0] * n
        self.a = [0.0] * n

    def _span(self, bbox, pad=1.0):
        x0, y0, x1, y1 = bbox
        return (max(0, int(math.floor(x0 - pad))), max(0, int(math.floor(y0 - pad))),
                min(self.w, int(math.ceil(x1 + pad))), min(self.h, int(math.ceil(y1 + pad))))

    def fill(self, shape, paint, feather=1.0, opacity=1.0):
        """Paints the shape over what is there. paint: a colour or a function (x, y) -> colour."""
        const = None if callable(paint) else paint
        f = shape.sdf
        quick = shape.inside if feather == 1.0 else None
        X0, Y0, X1, Y1 = self._span(shape.bbox, pad=feather)
        R, G, B, A, w = self.r, self.g, self.b, self.a, self.w
        for y in range(Y0, Y1):
            py = y + 0.5
            row = y * w
            for x in range(X0, X1):
                px = x + 0.5
                if quick and quick(px, py):
                    cov = 1.0
                else:
                    cov = 0.5 - f(px, py) / feather
                    if cov <= 0.0:
                        continue
                    if cov > 1.0:
                        cov = 1.0
                cr, cg, cb, ca = const if const else paint(px, py)
                a = ca * cov * opacity
                if a <= 0.0:
                    continue
                i = row + x
                k = 1.0 - a
                R[i] = cr * a + R[i] * k
                G[i] = cg * a + G[i] * k
                B[i] = cb * a + B[i] * k
                A[i] = a + A[i] * k

    def fill_rect(self, x0, y0, x1, y1, paint):
        """Fast opaque-edged fill of whole pixels (x1, y1 exclusive)."""
        self.fill(rrect(x0, y0, x1, y1, 0), paint)

    def cut(self, shape):
        """Removes what lies inside the shape (alpha goes to 0 there)."""
        f = shape.sdf
        X0, Y0, X1, Y1 = self._span(shape.bbox)
        R, G, B, A, w = self.r, self.g, self.b, self.a, self.w
        for y in range(Y0, Y1):
            for x in range(X0, X1):
                cov = 0.5 - f(x + 0.5, y + 0.5)
                if cov <= 0.0:
                    continue
                k = 0.0 if cov >= 1.0 else 1.0 - cov
                i = y * w + x
                R[i] *= k
                G[i] *= k
                B[i] *= k
                A[i] *= k

    def clip_hard(self, shape):
        """Keeps only the pixels whose centre lies inside the shape, fully; the rest becomes
        transparent. Matches a window region made from alpha 0 (no partial edge pixels)."""
        f, quick = shape.sdf, shape.inside
        R, G, B, A, w = self.r, self.g, self.b, self.a, self.w
        for y in range(self.h):
            for x in range(w):
                if quick and quick(x + 0.5, y + 0.5):
                    continue
                if f(x + 0.5, y + 0.5) > 0.0:
                    i = y * w + x
                    R[i] = G[i] = B[i] = A[i] = 0.0

    def blit(self, src, dx, dy):
        """Copies another canvas in place (replacing pixels)."""
        for y in range(src.h):
            ty = dy + y
            if not 0 <= ty < self.h:
                continue
            for x in range(src.w):
                tx = dx + x
                if 0 <= tx < self.w:
                    i, j = ty * self.w + tx, y * src.w + x
                    self.r[i], self.g[i], self.b[i], self.a[i] = src.r[j], src.g[j], src.b[j], src.a[j]

    def pixel(self, x, y):
        """Straight colour of one pixel."""
        i = y * self.w + x
        a = self.a[i]
        if a <= 0.0:
            return (0.0, 0.0, 0.0, 0.0)
        return (self.r[i] / a, self.g[i] / a, self.b[i] / a, a)

    def rgba_rows(self, opaque=False, bleed=True):
        """Straight 8-bit rows. Fully transparent pixels take the colour of a neighbour, so that a
        copy drawn without its alpha (a form frame) shows no dark fringe."""
        w, h, n = self.w, self.h, self.w * self.h
        A = self.a
        known = [a > 0.0 for a in A]
        r = [self.r[i] / A[i] if known[i] else 0.0 for i in range(n)]
        g = [self.g[i] / A[i] if known[i] else 0.0 for i in range(n)]
        b = [self.b[i] / A[i] if known[i] else 0.0 for i in range(n)]
        if bleed and not opaque:
            for _ in range(4):
                grown = []
                for i in range(n):
                    if known[i]:
                        continue
                    x, y = i % w, i // w
                    for j in (i - 1 if x > 0 else -1, i + 1 if x < w - 1 else -1,
                              i - w if y > 0 else -1, i + w if y < h - 1 else -1):
                        if j >= 0 and known[j]:
                            grown.append((i, j))
                            break
                if not grown:
                    break
                for i, j in grown:
                    r[i], g[i], b[i] = r[j], g[j], b[j]
                for i, _ in grown:
                    known[i] = True

        def to8(values):
            return bytes(0 if v <= 0.0 else 255 if v >= 1.0 else int(v * 255 + 0.5) for v in values)
        chans = [to8(r), to8(g), to8(b)] + ([] if opaque else [to8(A)])
        k = len(chans)
        out = bytearray(n * k)
        for c, data in enumerate(chans):
            out[c::k] = data
        return [bytes(out[y * w * k:(y + 1) * w * k]) for y in range(h)]

    def save_png(self, path, opaque=False):
        write_png(path, self.w, self.h, self.rgba_rows(opaque=opaque), opaque)


# ---- PNG -------------------------------------------------------------------------------------

def _filter_rows(rows, bpp):
    """Each row with the filter (none, sub or up) that gives the smallest sum of absolute values;
    ties keep the lower filter number, so the choice is fixed."""
    out = bytearray()
    prev = bytes(len(rows[0])) if rows else b''
    for row in rows:
        left = bytes(bpp) + row[:-bpp]
        candidates = (row,
                      bytes((a - b) & 0xFF for a, b in zip(row, left)),
                      bytes((a - b) & 0xFF for a, b in zip(row, prev)))
        best = min(range(3), key=lambda k: (sum(v if v < 128 else 256 - v for v in candidates[k]), k))
        out.append(best)
        out += candidates[best]
        prev = row
    return bytes(out)


def _chunk(kind, data):
    return struct.pack('>I', len(data)) + kind + data + struct.pack('>I', zlib.crc32(kind + data) & 0xFFFFFFFF)


def write_png(path, w, h, rows, opaque=False):
    """8-bit RGB (opaque) or RGBA PNG; no time or text chunks, so the bytes depend only on the
    pixels."""
    ihdr = struct.pack('>IIBBBBB', w, h, 8, 2 if opaque else 6, 0, 0, 0)
    data = zlib.compress(_filter_rows(rows, 3 if opaque else 4), 9)
    with open(path, 'wb') as f:
        f.write(b'\x89PNG\r\n\x1a\n' + _chunk(b'IHDR', ihdr) + _chunk(b'IDAT', data) + _chunk(b'IEND', b''))
