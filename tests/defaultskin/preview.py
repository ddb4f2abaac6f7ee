#!/usr/bin/env python3
"""Preview sheet of the default skin, painted on the host by the reader's and painter's rules
(skinmodel.py): every item in every state at its natural and at a stretched size, and mock-ups of
the main window, the single-file window (at 96 and 144 pixels per inch) and the About box.
Captions are written by ImageMagick when it is there. This is a look for a person's eye; the
sheet painted by our own state painting under Wine is the controls tests' job.

usage: preview.py SKIN_FOLDER OUT.png
"""
import os
import shutil
import subprocess
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import skinmodel as sm  # noqa: E402

DESKTOP = (58, 74, 94, 255)
SHEET_BG = (226, 229, 233, 255)


class Sheet:
    def __init__(self, w, h):
        self.img = sm.Image(w, h)
        self.fill((0, 0, w, h), SHEET_BG)
        self.texts = []

    def fill(self, rect, colour):
        L, T, R, B = rect
        for y in range(max(0, T), min(self.img.h, B)):
            for x in range(max(0, L), min(self.img.w, R)):
                sm.blend(self.img, x, y, colour)

    def text(self, x, y, s, colour=(30, 37, 48), size=11, bold=False, right=False):
        self.texts.append((x, y, s, colour, size, bold, right))

    def save(self, path):
        sm.write_png(path, self.img)
        if not self.texts or not shutil.which('convert'):
            return
        args = ['convert', path]
        for x, y, s, colour, size, bold, right in self.texts:
            args += ['-font', 'DejaVu-Sans-Bold' if bold else 'DejaVu-Sans', '-pointsize', str(size),
                     '-fill', '#%02X%02X%02X' % colour[:3],
                     '-gravity', 'NorthEast' if right else 'NorthWest',
                     '-annotate', '+%d+%d' % ((self.img.w - x) if right else x, y), s]
        args.append(path)
        subprocess.run(args, check=False)


class Painter:
    def __init__(self, folder, sheet):
        self.f = folder
        self.s = sheet

    def item(self, name):
        it = self.f.doc.item(name)
        if it is None:
            raise KeyError(name)
        return it

    def state(self, name, pid, index, rect, dpi=96, opaque=False):
        it = self.item(name)
        part = it.part(pid)
        st = part.states[index] if index < len(part.states) else part.states[0]
        sm.draw_state(self.s.img, self.f, it, part, st, rect, dpi=dpi, opaque=opaque)
        return st

    def button(self, name, rect, caption='', index=0, glyph=None, glyph_index=None):
        st = self.state(name, 0, index, rect) if name else None
        gw = 0
        if glyph:
            git = self.item(glyph)
            gst = git.part(0).states[index if glyph_index is None else glyph_index]
            gw = gst.width
        colour = st.font_colour if st and st.font_colour else (30, 37, 48)
        text_w = int(len(caption) * 6.2)
        total = gw + (4 if gw and caption else 0) + text_w
        x = rect[0] + (rect[2] - rect[0] - total) // 2
        if glyph:
            gy = rect[1] + (rect[3] - rect[1] - gst.height) // 2
            sm.draw_state(self.s.img, self.f, git, git.part(0), gst, (x, gy, x + gst.width, gy + gst.height))
            if not st and gst.font_colour:
                colour = gst.font_colour
            x += gw + 4
        if caption:
            self.s.text(x, rect[1] + (rect[3] - rect[1] - 13) // 2, caption, colour)

    def form(self, name, rect, active=True, title='', dpi=96, buttons=('min', 'max_disabled', 'close'), hot=None):
        """A skinned window: frame (its alpha is the region), caption, icon and caption buttons.
        Returns the client rectangle."""
        it = self.item(name)
        frame = it.part(0)
        st = frame.states[1 if active else 0]
        L, T, R, B = rect
        # the window region: pixels the frame image leaves transparent are outside the window
        layer = sm.Image(R - L, B - T)
        sm.draw_state(layer, self.f, it, frame, st, (0, 0, R - L, B - T), dpi=dpi, opaque=False)
        full = sm.Image(R - L, B - T)
        sm.draw_state(full, self.f, it, frame, st, (0, 0, R - L, B - T), dpi=dpi, opaque=True)
        for y in range(B - T):
            for x in range(R - L):
                if layer.get(x, y)[3] > 0:
                    sm.blend(self.s.img, L + x, T + y, full.get(x, y), opaque=True)
        m = frame.margins
        client = (L + sm.scale(m[0], dpi), T + sm.scale(m[1], dpi), R - sm.scale(m[2], dpi),
                  B - sm.scale(m[3], dpi))
        cap = it.part(1)
        if cap and cap.states and title:
            cr = sm.place(cap.position, rect, dpi)
            cst = cap.states[1 if active else 0]
            self.s.text(cr[0], cr[1] + (cr[3] - cr[1] - 14) // 2, title, cst.font_colour, size=int(11 * dpi / 96))
        icon = it.part(2)
        if icon and icon.position:
            ir = sm.place(icon.position, rect, dpi)
            self.s.fill(ir, (37, 99, 235, 255))
            self.s.fill((ir[0] + 3, ir[1] + 3, ir[2] - 5, ir[3] - 3), (255, 255, 255, 255))
        ids = {'restore': 3, 'min': 4, 'max': 5, 'max_disabled': 5, 'close': 6}
        for b in buttons:
            part = it.part(ids[b])
            br = sm.place(part.position, rect, dpi)
            index = 3 if b == 'max_disabled' else (1 if b == hot else 0)
            sm.draw_state(self.s.img, self.f, it, part, part.states[index], br, dpi=dpi)
        return client


# Parts that controls draw stretched over their own size; glyphs are always drawn at natural size.
STRETCHED = {'Button': (90, 30), 'btnAddFile': (110, 28), 'btnOpen': (80, 23), 'btnPages': (22, 20),
             'btnConvert': (150, 48), 'btnCancel': (150, 48), 'Edit': (90, 24), 'btnedtPath': (90, 24),
             'ButtonEdit': (90, 24), 'Panel1': (70, 40), 'GroupBox': (70, 40), 'gbConvert': (70, 40),
             'Head': (70, 26), 'Header': (70, 26)}


def contact_rows(p, x0, y0):
    """Every item, every state at natural size; bodies also stretched; progress at 0/37/100 %."""
    s = p.s
    y = y0
    names = [it.name for it in p.f.doc.order if it.name not in ('MainForm', 'SkinForm', 'SkinForm1')]
    for name in names:
        it = p.item(name)
        s.text(x0, y + 2, name, (60, 66, 76), size=10, bold=True)
        x = x0 + 110
        row_h = 20
        for part in it.parts:
            if part.blank or not part.states:
                continue
            for st in part.states:
                sm.draw_state(s.img, p.f, it, part, st, (x, y, x + st.width, y + st.height))
                x += st.width + 6
                row_h = max(row_h, st.height)
            x += 10
        if name in STRETCHED and x0 + 110 + len(it.part(0).states) * (STRETCHED[name][0] + 6) < 1790:
            y += row_h + 6
            x = x0 + 110
            w, h = STRETCHED[name]
            part = it.part(0)
            for st in part.states:
                sm.draw_state(s.img, p.f, it, part, st, (x, y, x + w, y + h))
                x += w + 6
            row_h = h
        if name.startswith('ProgressBar'):
            y += row_h + 6
            x = x0 + 110
            for frac in (0.0, 0.37, 1.0):
                sm.progress(s.img, p.f, it, it.part(0), (x, y, x + 140, y + 18), frac)
                x += 150
            row_h = 18
        y += row_h + 10
    return y


def main_window(p, x, y, dpi=96):
    s = p.s
    W, H = 760, 540
    client = p.form('MainForm', (x, y, x + W, y + H), title='Paperlark', buttons=('min', 'max_disabled', 'close'))
    cl, ct, cr, cb = client
    # help link in the client's top right
    p.button(None, (cr - 70, ct + 6, cr - 8, ct + 28), 'Help', glyph='btnHelp', glyph_index=0)
    panel = (cl + 12, ct + 34, cr - 12, ct + 330)
    p.state('Panel1', 0, 0, panel)
    lx0, ly0, lx1, ly1 = panel[0] + 1, panel[1] + 1, panel[2] - 1, panel[3] - 1
    head = p.item('Head')
    sec_h = head.part(0).states[0].height
    cols = [('Item', 45), ('Filename', 185), ('Size', 70), ('Total Pages', 75), ('Selected Pages', 100),
            ('Status', 200)]
    cx = lx0
    for i, (title, w) in enumerate(cols):
        r = (cx, ly0, min(cx + w, lx1 - 17), ly0 + sec_h)
        p.state('Head', 0, 1 if i == 1 else 0, r)
        if i:
            p.state('Head', 1, 0, (cx - 1, ly0, cx, ly0 + sec_h))
        s.text(cx + 6, ly0 + 5, title, (71, 82, 98), size=10)
        cx += w
    p.state('Head', 0, 0, (cx, ly0, lx1 - 17, ly0 + sec_h))
    rows = [('1', 'Annual report 2024.pdf', '2.4 MB', '48', 'All', 'Annual report 2024.doc'),
            ('2', 'Invoice-0318.pdf', '188 KB', '2', 'All', '37'),
            ('3', 'Contract draft.pdf', '640 KB', 'Unknown', 'All', ''),
            ('4', 'Thesis chapter 3.pdf', '5.1 MB', '62', '1,3,5-9', '')]
    ry = ly0 + sec_h
    for k, row in enumerate(rows):
        rh = 24
        bg = (232, 240, 254, 255) if k == 1 else (255, 255, 255, 255)
        s.fill((lx0, ry, lx1 - 17, ry + rh), bg)
        s.fill((lx0, ry + rh - 1, lx1 - 17, ry + rh), (237, 240, 243, 255))
        cx = lx0
        for i, (title, w) in enumerate(cols):
            text = row[i]
            if i == 5 and text.isdigit():
                pb = p.item('ProgressBar')
                sm.progress(s.img, p.f, pb, pb.part(0), (cx + 2, ry + 2, cx + w - 1, ry + rh - 2), int(text) / 100.0)
                s.text(cx + w // 2 - 10, ry + 5, text + '%', (30, 37, 48), size=10)
            elif text:
                colour = (37, 99, 235) if i == 5 else (200, 55, 61) if text == 'Unknown' else (30, 37, 48)
                s.text(cx + 6, ry + 5, text, colour, size=10)
            cx += w
        if k == 1:
            bx = lx0 + 45 + 185 + 70 + 75 + 100 - 18
            p.button('btnPages', (bx, ry + 3, bx + 17, ry + rh - 3), glyph='ArrowHead')
        ry += rh
    # vertical scroll bar
    sbx = lx1 - 17
    sb = p.item('ScrollBar')
    for pid, r, st in ((10, (sbx, ly0, lx1, ly1), 0), (7, (sbx, ly0, lx1, ly0 + 17), 1),
                       (9, (sbx, ly1 - 17, lx1, ly1), 0), (8, (sbx, ly0 + 30, lx1, ly0 + 130), 0)):
        part = sb.part(pid)
        sm.draw_state(s.img, p.f, sb, part, part.states[st], r)
    for pid, r, st in ((11, (sbx, ly0, lx1, ly0 + 17), 1), (12, (sbx, ly1 - 17, lx1, ly1), 0),
                       (13, (sbx, ly0 + 30, lx1, ly0 + 130), 0)):
        part = sb.part(pid)
        sm.draw_state(s.img, p.f, sb, part, part.states[st], r, centre=True)
    # buttons under the list
    by = panel[3] + 10
    p.button('btnAddFile', (cl + 12, by, cl + 122, by + 25), 'Add Files ...  ')
    p.button('Button', (cl + 130, by, cl + 220, by + 25), 'Remove', glyph='btnDelete')
    p.button('Button', (cl + 228, by, cl + 318, by + 25), 'Clear', index=1, glyph='btnClear', glyph_index=1)
    # output settings
    gb = (cl + 12, by + 38, cl + 520, cb - 14)
    p.state('GroupBox', 0, 0, (gb[0], gb[1] + 7, gb[2], gb[3]))
    s.fill((gb[0] + 6, gb[1], gb[0] + 104, gb[1] + 14), (243, 244, 246, 255))
    s.text(gb[0] + 8, gb[1], 'Output Setting', (30, 37, 48), bold=True)
    p.state('RadioButton', 0, 0, (gb[0] + 14, gb[1] + 28, gb[0] + 29, gb[1] + 43))
    s.text(gb[0] + 34, gb[1] + 29, 'Save to the same folder as source')
    p.state('RadioButton', 1, 1, (gb[0] + 14, gb[1] + 54, gb[0] + 29, gb[1] + 69))
    s.text(gb[0] + 34, gb[1] + 55, 'Customize')
    er = (gb[0] + 110, gb[1] + 51, gb[0] + 400, gb[1] + 73)
    p.state('btnedtPath', 0, 0, er)
    body = p.item('btnedtPath')
    face = (er[2] - 21, er[1] + 1, er[2] - 1, er[3] - 1)
    sm.draw_state(s.img, p.f, body, body.part(1), body.part(1).states[0], face)
    sm.draw_state(s.img, p.f, body, body.part(2), body.part(2).states[0], face, centre=True)
    s.text(er[0] + 6, er[1] + 4, 'C:\\Users\\Me\\Documents\\Paperlark\\', (30, 37, 48))
    p.button('btnOpen', (gb[0] + 408, gb[1] + 49, gb[0] + 488, gb[1] + 74), 'Open')
    cv = p.item('btnConvert').part(0).states[0]
    p.button('btnConvert', (cr - 20 - cv.width, cb - 24 - cv.height, cr - 20, cb - 24))
    return y + H


def single_file_window(p, x, y, dpi=96, active=True):
    s = p.s
    cw, ch = sm.scale(298, dpi), sm.scale(145, dpi)
    it = p.item('SkinForm')
    m = it.part(0).margins
    W = cw + sm.scale(m[0], dpi) + sm.scale(m[2], dpi)
    H = ch + sm.scale(m[1], dpi) + sm.scale(m[3], dpi)
    cl, ct, cr, cb = p.form('SkinForm', (x, y, x + W, y + H), active=active, title='Paperlark', dpi=dpi,
                            buttons=('close',))
    k = dpi / 96.0
    gb = (cl + int(8 * k), ct + int(8 * k), cr - int(8 * k), ct + int(100 * k))
    p.state('gbConvert', 0, 0, gb)
    # name fields take pixel (50, 50) of the form picture as their colour
    img = p.f.part_image(it, it.part(0))
    field = img.get(50, 50)
    s.text(gb[0] + int(10 * k), gb[1] + int(12 * k), 'Source:', bold=True, size=int(11 * k))
    s.fill((gb[0] + int(70 * k), gb[1] + int(10 * k), gb[2] - int(10 * k), gb[1] + int(28 * k)), field)
    s.text(gb[0] + int(72 * k), gb[1] + int(12 * k), 'Annual report 2024.pdf', size=int(11 * k))
    s.text(gb[0] + int(10 * k), gb[1] + int(36 * k), 'Target:', bold=True, size=int(11 * k))
    s.fill((gb[0] + int(70 * k), gb[1] + int(34 * k), gb[2] - int(10 * k), gb[1] + int(52 * k)), field)
    s.text(gb[0] + int(72 * k), gb[1] + int(36 * k), 'Annual report 2024.doc', size=int(11 * k))
    pb = p.item('ProgressBar_2')
    pr = (gb[0] + int(10 * k), gb[1] + int(62 * k), gb[2] - int(10 * k), gb[1] + int(80 * k))
    sm.progress(s.img, p.f, pb, pb.part(0), pr, 0.63)
    s.text((pr[0] + pr[2]) // 2 - 10, pr[1] + 2, '63%', (255, 255, 255), size=int(10 * k))
    bw, bh = int(75 * k), int(25 * k)
    p.button('Button', (cr - int(8 * k) - bw, cb - int(8 * k) - bh, cr - int(8 * k), cb - int(8 * k)), 'Cancel')
    p.button('Button', (cr - int(16 * k) - 2 * bw, cb - int(8 * k) - bh, cr - int(16 * k) - bw, cb - int(8 * k)),
             'Help', index=4)
    return y + H


def about_box(p, x, y):
    s = p.s
    about = sm.read_png(os.path.join(p.f.folder, 'About.png'))[0]
    it = p.item('SkinForm1')
    part = it.part(0)
    layer = sm.Image(about.w, about.h)
    sm.draw_state(layer, p.f, it, part, part.states[1], (0, 0, about.w, about.h))
    for yy in range(about.h):
        for xx in range(about.w):
            if layer.get(xx, yy)[3] > 0:
                sm.blend(s.img, x + xx, y + yy, about.get(xx, yy), opaque=True)
    s.text(x + 348 + 44, y + 120, 'Version:  1.0.0', (30, 37, 48), size=10, right=True)
    s.text(x + 32, y + 171, 'https://www.example.com/paperlark', (30, 37, 48), size=10)
    s.text(x + 32, y + 203, 'Copyright (C) 2025 Paperlark. All rights reserved.', (30, 37, 48), size=10)
    return y + about.h


def main(argv):
    if len(argv) != 3:
        sys.stderr.write(__doc__)
        return 2
    folder = sm.SkinFolder(argv[1])
    sheet = Sheet(1800, 1500)
    sheet.fill((0, 0, 1800, 1500), SHEET_BG)
    sheet.fill((20, 20, 800, 600), DESKTOP)
    p = Painter(folder, sheet)
    main_window(p, 40, 40)
    sheet.fill((20, 620, 800, 1480), DESKTOP)
    y = single_file_window(p, 40, 640)
    single_file_window(p, 380, 640, active=False)
    y = single_file_window(p, 40, y + 20, dpi=144)
    about_box(p, 40, y + 20)
    guide = sm.read_png(os.path.join(folder.folder, 'Guide.png'))[0]
    gx, gy, gw, gh = 520, 1040, 260, 120
    p.state('Panel1', 0, 0, (gx - 1, gy - 1, gx + gw + 1, gy + gh + 1))
    sm.stretch(sheet.img, guide, 0, 0, guide.w, guide.h, gx, gy, gw, gh)
    contact_rows(p, 820, 30)
    sheet.save(argv[2])
    return 0


if __name__ == '__main__':
    sys.exit(main(sys.argv))
