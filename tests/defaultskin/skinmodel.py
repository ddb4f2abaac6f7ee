"""Host-side reading of a skin folder by the reader's rules, and a small nine-slice painter.

Used by the default-skin check (check_default_skin.py) and its preview sheet. Standard library only;
PNG decoding is our own (zlib + the five row filters), independent of the generator's writer.
"""
import math
import os
import struct
import xml.etree.ElementTree as ET
import zlib


# ---- PNG -------------------------------------------------------------------------------------

class Image:
    """Straight RGBA, 8 bits a channel; pixels as a flat bytearray."""

    def __init__(self, w, h, px=None):
        self.w, self.h = w, h
        self.px = px if px is not None else bytearray(w * h * 4)

    def get(self, x, y):
        i = (y * self.w + x) * 4
        return tuple(self.px[i:i + 4])

    def put(self, x, y, c):
        i = (y * self.w + x) * 4
        self.px[i:i + 4] = bytes(c)


def read_png(path):
    with open(path, 'rb') as f:
        data = f.read()
    if data[:8] != b'\x89PNG\r\n\x1a\n':
        raise ValueError('%s: not a PNG file' % path)
    pos, idat, ihdr = 8, b'', None
    while pos < len(data):
        n, kind = struct.unpack('>I4s', data[pos:pos + 8])
        body = data[pos + 8:pos + 8 + n]
        if kind == b'IHDR':
            ihdr = struct.unpack('>IIBBBBB', body)
        elif kind == b'IDAT':
            idat += body
        pos += 12 + n
    w, h, depth, ctype, _, _, interlace = ihdr
    if depth != 8 or ctype not in (2, 6) or interlace:
        raise ValueError('%s: only 8-bit RGB or RGBA, not interlaced' % path)
    bpp = 4 if ctype == 6 else 3
    raw = zlib.decompress(idat)
    stride = w * bpp
    out = bytearray(w * h * 4)
    prev = bytearray(stride)
    pos = 0
    for y in range(h):
        ftype = raw[pos]
        row = bytearray(raw[pos + 1:pos + 1 + stride])
        pos += 1 + stride
        for i in range(stride):
            a = row[i - bpp] if i >= bpp else 0
            b = prev[i]
            c = prev[i - bpp] if i >= bpp else 0
            if ftype == 1:
                row[i] = (row[i] + a) & 0xFF
            elif ftype == 2:
                row[i] = (row[i] + b) & 0xFF
            elif ftype == 3:
                row[i] = (row[i] + ((a + b) >> 1)) & 0xFF
            elif ftype == 4:
                p = a + b - c
                pa, pb, pc = abs(p - a), abs(p - b), abs(p - c)
                row[i] = (row[i] + (a if pa <= pb and pa <= pc else b if pb <= pc else c)) & 0xFF
        for x in range(w):
            o = (y * w + x) * 4
            s = x * bpp
            out[o:o + 3] = row[s:s + 3]
            out[o + 3] = row[s + 3] if bpp == 4 else 255
        prev = row
    return Image(w, h, out), ctype


def write_png(path, img):
    raw = bytearray()
    for y in range(img.h):
        raw.append(0)
        raw += img.px[y * img.w * 4:(y + 1) * img.w * 4]

    def chunk(kind, body):
        return struct.pack('>I', len(body)) + kind + body + struct.pack('>I', zlib.crc32(kind + body) & 0xFFFFFFFF)
    with open(path, 'wb') as f:
        f.write(b'\x89PNG\r\n\x1a\n' + chunk(b'IHDR', struct.pack('>IIBBBBB', img.w, img.h, 8, 6, 0, 0, 0))
                + chunk(b'IDAT', zlib.compress(bytes(raw), 6)) + chunk(b'IEND', b''))


# ---- reading a skin document by the reader's rules -------------------------------------------

def _int(text, default=0):
    if text is None:
        return default
    t = text.strip()
    try:
        return int(t[1:], 16) if t.startswith('$') else int(t)
    except ValueError:
        return default


def _attr(el, name):
    """Attribute names match without case; a missing attribute is empty text."""
    low = name.lower()
    for k, v in el.attrib.items():
        if k.lower() == low:
            return v
    return None


def _children(el, name=None):
    return [c for c in el if isinstance(c.tag, str) and (name is None or c.tag.lower() == name.lower())]


def _margins(el):
    return tuple(_int(_attr(el, k)) for k in ('Left', 'Top', 'Right', 'Bottom'))


def _colour(text):
    """TColor text to an (r, g, b) tuple; None for clNone or unset."""
    if text is None or text.strip() == '':
        return None
    v = _int(text, None)
    if v is None:
        raise ValueError('colour %r is not a number' % text)
    if v == 0x1FFFFFFF:
        return None
    return (v & 0xFF, (v >> 8) & 0xFF, (v >> 16) & 0xFF)


FILL_WORDS = {'none': 1, 'false': 1, 'stretch': 2, 'true': 2, 'center': 3, 'tile': 4, 'hcentertile': 5,
              'vcentertile': 6}


class SkinState:
    def __init__(self):
        self.rect = (0, 0, 0, 0)         # left, top, right, bottom
        self.src = (0, 0, 0, 0)
        self.dest = (0, 0, 0, 0)
        self.dest_scale = True
        self.spaces = None
        self.spaces_scale = True
        self.font_colour = None
        self.font_loaded = False
        self.alignment = 0
        self.color = None
        self.margins_given = False
        self.attrs = {}
        self.element = None

    @property
    def width(self):
        return self.rect[2] - self.rect[0]

    @property
    def height(self):
        return self.rect[3] - self.rect[1]


class SkinPart:
    def __init__(self, pid):
        self.id = pid
        self.states = []
        self.blank = False
        self.fill = 0
        self.transparent_mode = 0
        self.transparent_colour_given = False
        self.graphic = None
        self.margins = None
        self.position = None
        self.shape = None
        self.font_colour = None
        self.font_loaded = False
        self.visible = True
        self.name = ''


class SkinItem:
    def __init__(self, name):
        self.name = name
        self.parts = []
        self.graphic = None
        self.maplist = {}

    def part(self, pid):
        pid = self.maplist.get(pid, pid)
        for p in self.parts:
            if p.id == pid:
                return p
        return None

    def image_of(self, part, doc_graphic):
        return part.graphic or self.graphic or doc_graphic


class SkinDocument:
    def __init__(self, path):
        self.path = path
        self.folder = os.path.dirname(path)
        self.items = {}            # lower-case name -> item (first loaded wins)
        self.order = []
        self.graphic = None
        self.skipped = []
        root = ET.parse(path).getroot()
        for el in _children(root):
            tag = el.tag.lower()
            if tag == 'graphic':
                self.graphic = _attr(el, 'Name')
            elif tag == 'item':
                name = _attr(el, 'name') or os.path.splitext(os.path.basename(path))[0]
                if name.lower() in self.items:
                    self.skipped.append(name)
                    continue
                item = self._read_item(el, name)
                self.items[name.lower()] = item
                self.order.append(item)

    def item(self, name):
        return self.items.get(name.lower())

    def _read_item(self, el, name):
        item = SkinItem(name)
        counter = _int(_attr(el, 'PartIdStart'), 0)
        for c in _children(el):
            tag = c.tag.lower()
            if tag == 'part':
                pid = _int(_attr(c, 'id'), counter) if _attr(c, 'id') is not None else counter
                part = self._read_part(c, pid)
                item.parts.append(part)
                counter = pid + 1
            elif tag == 'graphic':
                item.graphic = _attr(c, 'Name')
            elif tag == 'maplist':
                item.maplist = {_int(_attr(e, 'Id')): _int(_attr(e, 'Mapto')) for e in _children(c)}
        return item

    def _read_part(self, el, pid):
        part = SkinPart(pid)
        if not el.attrib and len(list(el)) == 0 and not (el.text or '').strip():
            part.blank = True
            return part
        part.name = _attr(el, 'Name') or ''
        fill = _attr(el, 'FillMode')
        if fill is None:
            fill = _attr(el, 'Stretch')
        part.fill = FILL_WORDS.get((fill or '').lower(), 0)
        vis = _attr(el, 'Visible')
        part.visible = not (vis is not None and vis.strip().lower() in ('false', '0'))
        fonts = _children(el, 'Font')
        if fonts:
            part.font_colour = _colour(_attr(fonts[0], 'Color'))
            part.font_loaded = True
        prev = None
        for c in _children(el):
            tag = c.tag.lower()
            if tag == 'state':
                st = self._read_state(c, prev, part)
                part.states.append(st)
                prev = st
            elif tag == 'position':
                part.position = {k.lower(): _int(v) for k, v in c.attrib.items()}
            elif tag == 'margins':
                part.margins = _margins(c)
            elif tag == 'graphic':
                part.graphic = _attr(c, 'Name')
            elif tag == 'shape':
                part.shape = (_attr(c, 'type') or '').lower()
        if _attr(el, 'TransparentColor'):
            part.transparent_colour_given = True
            part.transparent_mode = 1
        mode = (_attr(el, 'TransparentMode') or '').lower()
        if mode:
            part.transparent_mode = {'mask': 1, 'alpha': 2}.get(mode, 0)
        return part

    def _read_state(self, el, prev, part):
        st = SkinState()
        st.element = el
        st.attrs = {k.lower(): v for k, v in el.attrib.items()}
        if _attr(el, 'TransparentColor'):
            part.transparent_colour_given = True
            part.transparent_mode = 1
        if prev:
            st.rect, st.src, st.font_colour, st.font_loaded = prev.rect, prev.src, prev.font_colour, prev.font_loaded
        pl, pt, pr, pb = st.rect
        left = _int(_attr(el, 'Left'), pr if prev else 0) if _attr(el, 'Left') is not None else (pr if prev else 0)
        top = _int(_attr(el, 'Top'), pb if prev else 0) if _attr(el, 'Top') is not None else (pb if prev else 0)
        right = _int(_attr(el, 'Right'), 0)
        if right == 0:
            right = left + _int(_attr(el, 'Width'), 0)
        bottom = _int(_attr(el, 'Bottom'), 0)
        if bottom == 0:
            bottom = top + _int(_attr(el, 'Height'), 0)
        st.rect = (left, top, right, bottom)
        margins = _children(el, 'Margins')
        if margins:
            st.src = _margins(margins[0])
            if len(margins) > 1:
                st.dest = _margins(margins[1])
                sc = _attr(margins[1], 'Scale')
                st.dest_scale = not (sc is not None and sc.strip().lower() in ('false', '0'))
            else:
                st.dest = st.src
                st.dest_scale = False
        else:
            # the source margins came from the previous state; the destination ones did not
            st.dest = (0, 0, 0, 0)
            st.dest_scale = False
        st.margins_given = bool(margins)
        sp = _children(el, 'Spaces')
        if sp:
            st.spaces = _margins(sp[0])
            sc = _attr(sp[0], 'Scale')
            st.spaces_scale = not (sc is not None and sc.strip().lower() in ('false', '0'))
        fonts = _children(el, 'Font')
        if fonts:
            st.font_colour = _colour(_attr(fonts[0], 'Color'))
            st.font_loaded = True
        col = _children(el, 'Color')
        if col:
            st.color = _colour(col[0].text)
        al = _children(el, 'Alignment')
        if al:
            st.alignment = _int(al[0].text, 0)
        if not st.font_loaded:
            st.font_colour, st.font_loaded = part.font_colour, part.font_loaded
        return st


class SkinFolder:
    """A skin folder as the engine sees it after loading "Controls"."""

    def __init__(self, folder):
        self.folder = folder
        self.doc = SkinDocument(os.path.join(folder, 'Controls.xml'))
        self._images = {}

    def image(self, name):
        key = name.lower()
        if key not in self._images:
            self._images[key] = read_png(os.path.join(self.folder, name))[0]
        return self._images[key]

    def part_image(self, item, part):
        name = item.image_of(part, self.doc.graphic)
        return self.image(name) if name else None


# ---- painting (enough of the engine's rules to preview a look) --------------------------------

def blend(dst, x, y, c, opaque=False):
    if not (0 <= x < dst.w and 0 <= y < dst.h):
        return
    i = (y * dst.w + x) * 4
    a = 255 if opaque else c[3]
    if a == 0:
        return
    if a == 255:
        dst.px[i:i + 3] = bytes(c[:3])
        dst.px[i + 3] = 255
        return
    for k in range(3):
        dst.px[i + k] = (c[k] * a + dst.px[i + k] * (256 - a) + 128) >> 8
    dst.px[i + 3] = max(dst.px[i + 3], a)


def stretch(dst, img, sx, sy, sw, sh, dx, dy, dw, dh, opaque=False, clip=None):
    """Nearest-neighbour copy of a source rectangle onto a destination rectangle."""
    if sw <= 0 or sh <= 0 or dw <= 0 or dh <= 0:
        return
    for y in range(dh):
        ty = dy + y
        if clip and not (clip[1] <= ty < clip[3]):
            continue
        srow = sy + (y * sh) // dh
        for x in range(dw):
            tx = dx + x
            if clip and not (clip[0] <= tx < clip[2]):
                continue
            blend(dst, tx, ty, img.get(sx + (x * sw) // dw, srow), opaque)


def _round_half_even(v):
    return int(round(v))


def _shrink(s0, s1, smid, d0, d1, size, dmid):
    """Margins of one direction when the target cannot hold the destination margins."""
    if dmid < 0 and d0 + d1 > 0:
        ratio = -dmid / float(d0 + d1)
        s0 -= _round_half_even(s0 * ratio)
        s1 -= _round_half_even(s1 * ratio)
        smid -= dmid
        d0 -= _round_half_even(d0 * ratio)
        d1 -= _round_half_even(d1 * ratio)
        if size - s0 - s1 > 0:
            s0 += 1
            d0 += 1
    return s0, s1, smid, d0, d1


def nine_slice(dst, img, src_rect, sm, dm, target, opaque=False, clip=None):
    """All nine pieces of the source rectangle into the target, with the shrink rule."""
    sx0, sy0, sx1, sy1 = src_rect
    L, T, R, B = target
    W, H = R - L, B - T
    if W < 1 or H < 1:
        return
    sl, st, sr, sb = sm
    dl, dt, dr, db = dm
    if sm == (0, 0, 0, 0):
        stretch(dst, img, sx0, sy0, sx1 - sx0, sy1 - sy0, L, T, W, H, opaque, clip)
        return
    sw, sh = sx1 - sx0, sy1 - sy0
    smid, smv = max(0, sw - sl - sr), max(0, sh - st - sb)
    dw, dh = W - dl - dr, H - dt - db
    sl, sr, smid, dl, dr = _shrink(sl, sr, smid, dl, dr, W, dw)
    st, sb, smv, dt, db = _shrink(st, sb, smv, dt, db, H, dh)
    u, v = max(0, W - dl - dr), max(0, H - dt - db)
    pieces = [
        ((0, 0, sl, st), (0, 0, dl, dt)),
        ((sl + smid, 0, sr, st), (W - dr, 0, dr, dt)),
        ((0, st + smv, sl, sb), (0, H - db, dl, db)),
        ((sl + smid, st + smv, sr, sb), (W - dr, H - db, dr, db)),
        ((sl, 0, smid, st), (dl, 0, u, dt)),
        ((sl, st + smv, smid, sb), (dl, H - db, u, db)),
        ((0, st, sl, smv), (0, dt, dl, v)),
        ((sl + smid, st, sr, smv), (W - dr, dt, dr, v)),
        ((sl, st, smid, smv), (dl, dt, u, v)),
    ]
    for (px, py, pw, ph), (qx, qy, qw, qh) in pieces:
        stretch(dst, img, sx0 + px, sy0 + py, pw, ph, L + qx, T + qy, qw, qh, opaque, clip)


def draw_state(dst, folder, item, part, state, target, dpi=96, opaque=False, centre=False, clip=None):
    img = folder.part_image(item, part)
    if img is None or state is None or state.width <= 0 or state.height <= 0:
        return
    L, T, R, B = target
    w, h = state.width, state.height
    if centre or part.fill == 3:
        if R - L >= w and B - T >= h:
            x = L + _round_half_even((R - L - w) / 2.0)
            y = T + _round_half_even((B - T - h) / 2.0)
            target = (x, y, x + w, y + h)
        else:
            target = (L + 1, T + 1, R - 1, B - 1)
    dm = tuple(scale(v, dpi) for v in state.dest) if state.dest_scale else state.dest
    nine_slice(dst, img, state.rect, state.src, dm, target, opaque=opaque or part.transparent_mode != 2, clip=clip)


def scale(v, dpi):
    """MulDiv(v, dpi, 96): rounded half away from zero."""
    n = v * dpi
    return (n + 48) // 96 if n >= 0 else -((-n + 48) // 96)


def select_state(part, enabled=True, hot=False, down=False, focused=False):
    idx = 3 if not enabled else 2 if down else 1 if hot else 4 if focused else 0
    if idx < len(part.states):
        return part.states[idx]
    return part.states[0] if part.states else None


def place(pos, container, dpi=96):
    """TSkinItemPos.CalcRect."""
    rel = pos.get('relpos', 9)
    g = {k: scale(pos.get(k, 0), dpi) for k in ('x', 'y', 'x2', 'y2', 'width', 'height')}
    L, T, R, B = container
    if rel == 1:
        return (R - g['x'] - g['width'], T + g['y'], R - g['x'], T + g['y'] + g['height'])
    if rel == 5:
        return (L + g['x'], T + g['y'], R - g['x2'], T + g['y'] + g['height'])
    return (L + g['x'], T + g['y'], L + g['x'] + g['width'], T + g['y'] + g['height'])


def progress(dst, folder, item, part, target, fraction):
    s0, s1 = part.states[0], part.states[1]
    L, T, R, B = target
    W = R - L
    d = _round_half_even((W - s0.spaces[0] - s1.spaces[2]) * fraction) + s0.spaces[0]
    draw_state(dst, folder, item, part, s1, target, clip=(L, T, L + d, B))
    draw_state(dst, folder, item, part, s0, target, clip=(L + d, T, R, B))
