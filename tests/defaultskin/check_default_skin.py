#!/usr/bin/env python3
"""Checks the default skin folder the build lays out, read by the skin reader's rules.

usage: check_default_skin.py SKIN_FOLDER GENERATOR WORK_FOLDER

- xmllint accepts Controls.xml; two generator runs give the same bytes as the built folder;
- every item the windows and controls look up is there with the part ids and state counts they
  use; the names the windows leave undefined on purpose stay undefined (no item, no document);
- every state rectangle lies inside its picture; nothing uses a colour key;
- caption, buttons and progress text keep a contrast of 4.5:1 against what they are drawn on;
- surfaces give the colour their controls inherit (the window's, the card's);
- the single-file window's name-field pixel (50, 50), the About picture's label areas, the
  caption buttons inside the caption strip at 96 and 144 pixels per inch;
- writes a preview sheet (defaultskin_preview.png) into WORK_FOLDER for a person to look at.
"""
import filecmp
import os
import shutil
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import skinmodel as sm  # noqa: E402

# Item -> {part id: number of states}, as the Parts read them. "Forms" have frame 0 (inactive,
# active), caption 1 (font per activation), icon 2 (no states: the window's own icon), and the
# caption buttons restore 3, minimise 4, maximise 5, close 6 (normal, hot, pressed, disabled).
FORM = {0: 2, 1: 2, 2: 0, 3: 4, 4: 4, 5: 4, 6: 4}
PUSH = {0: 5}                       # normal, hot, pressed, disabled, focused or default
GLYPH = {0: 4}                      # normal, hot, pressed, disabled
SCROLL = {pid: 4 for pid in range(14)}
SCROLL.update({3: 1, 10: 1})        # the tracks are drawn with state 0 only

EXPECTED = {
    'MainForm': FORM, 'SkinForm': FORM, 'SkinForm1': {0: 2},
    'Button': PUSH, 'btnAddFile': PUSH, 'btnOpen': PUSH, 'btnPages': PUSH, 'btnConvert': PUSH,
    'btnCancel': PUSH,
    'ArrowHead': GLYPH, 'btnDelete': GLYPH, 'btnClear': GLYPH, 'btnHelp': GLYPH, 'btnBalloonClose': GLYPH,
    'CheckBox': {0: 4, 1: 4}, 'RadioButton': {0: 4, 1: 4},
    'Edit': {0: 4}, 'btnedtPath': {0: 4, 1: 4, 2: 4}, 'ButtonEdit': {0: 4, 1: 4, 2: 4},
    'Panel': {0: 1}, 'Panel1': {0: 1}, 'GroupBox': {0: 4}, 'gbConvert': {0: 4},
    'ProgressBar': {0: 2}, 'ProgressBar_2': {0: 2},
    'Head': {0: 3, 1: 1}, 'Header': {0: 3, 1: 1},
    'ScrollBar': SCROLL, 'SizeGrid': {0: 1, 1: 2},
}

# Looked up by the windows on purpose without a look ("False" and friends), and the form
# component names: an item of a form's name would take that form over.
UNDEFINED = ['False', 'false', 'EditFalse', 'SkinFormfalse', 'frmMain', 'frmMainEx', 'frmRightConvert',
             'frmPassword', 'frmAbout', 'frmBalloon', 'UpdateMainForm']

FILES = ['About.png', 'Controls.png', 'Controls.xml', 'Convert.png', 'Form.png', 'Guide.png']

FORMS = ('MainForm', 'SkinForm', 'SkinForm1')
NARROWEST_BAR = 20                  # progress images must be narrower than any bar drawn
BLACK = (0, 0, 0)

failures = []


def check(cond, message):
    if not cond:
        failures.append(message)
    return cond


def composite(pixel, under):
    a = pixel[3] / 255.0
    return tuple(pixel[k] * a + under[k] * (1 - a) for k in range(3))


def ratio(c0, c1):
    def lin(v):
        v /= 255.0
        return v / 12.92 if v <= 0.04045 else ((v + 0.055) / 1.055) ** 2.4

    def lum(c):
        return 0.2126 * lin(c[0]) + 0.7152 * lin(c[1]) + 0.0722 * lin(c[2])
    a, b = sorted((lum(c0), lum(c1)), reverse=True)
    return (a + 0.05) / (b + 0.05)


def centre_pixel(folder, item, part, st):
    img = folder.part_image(item, part)
    x, y = (st.rect[0] + st.rect[2]) // 2, (st.rect[1] + st.rect[3]) // 2
    if img is None or not (0 <= x < img.w and 0 <= y < img.h):
        return (255, 255, 255, 0)
    return img.get(x, y)


def check_files(skin):
    names = sorted(os.listdir(skin))
    check(names == FILES, 'skin folder holds %s, expected %s' % (names, FILES))


def check_xmllint(skin):
    lint = shutil.which('xmllint')
    if not check(lint is not None, 'xmllint is not installed'):
        return
    r = subprocess.run([lint, '--noout', os.path.join(skin, 'Controls.xml')], capture_output=True, text=True)
    check(r.returncode == 0, 'xmllint rejects Controls.xml: %s' % r.stderr.strip())


def check_determinism(skin, generator):
    with tempfile.TemporaryDirectory() as tmp:
        runs = []
        for k in range(2):
            out = os.path.join(tmp, 'run%d' % k)
            r = subprocess.run([sys.executable, '-B', generator, out], capture_output=True, text=True)
            if not check(r.returncode == 0, 'generator run %d failed: %s' % (k, r.stderr.strip())):
                return
            runs.append(out)
        for name in FILES:
            a, b = os.path.join(runs[0], name), os.path.join(runs[1], name)
            check(filecmp.cmp(a, b, shallow=False), '%s differs between two generator runs' % name)
            check(filecmp.cmp(a, os.path.join(skin, name), shallow=False),
                  '%s in the built folder differs from a fresh generator run' % name)


def check_format(folder):
    doc = folder.doc
    check(not doc.skipped, 'items defined twice (the second is skipped by the reader): %s' % doc.skipped)
    for item in doc.order:
        for part in item.parts:
            check(not part.transparent_colour_given, '%s part %d names a transparent colour (colour key)'
                  % (item.name, part.id))
            if part.states:
                check(part.transparent_mode == 2, '%s part %d is not drawn with alpha' % (item.name, part.id))
            img = folder.part_image(item, part) if part.states else None
            for k, st in enumerate(part.states):
                where = '%s part %d state %d' % (item.name, part.id, k)
                for a in ('width', 'height', 'left', 'top'):
                    check(a in st.attrs, '%s does not give %s' % (where, a.capitalize()))
                L, T, R, B = st.rect
                check(R > L and B > T, '%s has an empty rectangle %s' % (where, st.rect))
                check(img is not None, '%s has no picture' % where)
                if img is not None:
                    check(L >= 0 and T >= 0 and R <= img.w and B <= img.h,
                          '%s rectangle %s lies outside its %dx%d picture' % (where, st.rect, img.w, img.h))
                sl, stp, sr, sb = st.src
                check(sl + sr <= st.width and stp + sb <= st.height, '%s margins %s exceed its size'
                      % (where, st.src))
                # source margins carry over to the next state, destination margins do not
                check(st.margins_given or st.src == (0, 0, 0, 0),
                      '%s inherits source margins %s without destination margins' % (where, st.src))
    for name in ('Controls.png', 'Form.png', 'Convert.png'):
        img = folder.image(name)
        keyed = sum(1 for i in range(0, len(img.px), 4)
                    if img.px[i] == 255 and img.px[i + 1] == 0 and img.px[i + 2] == 255 and img.px[i + 3] == 255)
        check(keyed == 0, '%s has %d opaque key-colour (fuchsia) pixels' % (name, keyed))


def check_items(folder, skin):
    doc = folder.doc
    for name, parts in sorted(EXPECTED.items()):
        item = doc.item(name)
        if not check(item is not None, 'item %s is missing' % name):
            continue
        for pid, count in sorted(parts.items()):
            part = item.part(pid)
            if not check(part is not None, '%s has no part %d' % (name, pid)):
                continue
            check(len(part.states) == count, '%s part %d has %d states, expected %d'
                  % (name, pid, len(part.states), count))
            check(not part.blank, '%s part %d is blank' % (name, pid))
    for name in UNDEFINED:
        check(doc.item(name) is None, 'item %s must stay undefined' % name)
        check(not os.path.exists(os.path.join(skin, name + '.xml')), 'a document %s.xml must not exist' % name)
    # The button edit keeps its frame at part 0: part 0 must not be named "Button".
    for name in ('btnedtPath', 'ButtonEdit'):
        item = doc.item(name)
        if item:
            frame = item.part(0)
            check(frame is not None and frame.name.lower() != 'button', '%s part 0 is named Button' % name)
    sf1 = doc.item('SkinForm1')
    if sf1:
        for pid in range(1, 7):
            p = sf1.part(pid)
            check(p is None or p.blank, 'SkinForm1 (borderless About box) has a caption or button part %d' % pid)


def check_forms(folder):
    doc = folder.doc
    for name in FORMS:
        item = doc.item(name)
        if item is None:
            continue
        frame = item.part(0)
        check(frame.shape == 'auto', '%s part 0 does not give the automatic window shape' % name)
        check(frame.margins is not None, '%s part 0 gives no frame widths (Margins)' % name)
        if name == 'SkinForm1':
            continue
        cap_h = frame.margins[1]
        for dpi in (96, 144):
            strip = sm.scale(cap_h, dpi)
            window = (0, 0, 600, 400)
            cap = item.part(1)
            r = sm.place(cap.position, window, dpi)
            check(r[1] >= 0 and r[3] <= strip, '%s caption text %s leaves the caption strip at %d dpi'
                  % (name, r, dpi))
            icon = item.part(2)
            r = sm.place(icon.position, window, dpi)
            check(r[1] >= 0 and r[3] <= strip, '%s icon %s leaves the caption strip at %d dpi' % (name, r, dpi))
            for pid in (3, 4, 5, 6):
                part = item.part(pid)
                r = sm.place(part.position, window, dpi)
                check(r[1] >= 0 and r[3] <= strip, '%s button %d %s leaves the caption strip at %d dpi'
                      % (name, pid, r, dpi))
                for st in part.states:
                    check(st.width <= r[2] - r[0] and st.height <= r[3] - r[1],
                          '%s button %d picture is larger than its place at %d dpi' % (name, pid, dpi))
        # the caption's two states carry the text colour; it must read on the caption strip
        for k in (0, 1):
            st = frame.states[k]
            img = folder.part_image(item, frame)
            bg = img.get((st.rect[0] + st.rect[2]) // 2, st.rect[1] + cap_h // 2)
            fc = item.part(1).states[k].font_colour
            check(fc is not None and ratio(fc, bg[:3]) >= 4.5, '%s caption text state %d contrast %.2f'
                  % (name, k, ratio(fc or (255, 255, 255), bg[:3])))

    # The single-file window colours its name fields with pixel (50, 50) of "SkinForm"'s picture:
    # it must be the window's own body colour, inside state 0 away from the frame.
    sf = doc.item('SkinForm')
    if sf:
        frame = sf.part(0)
        img = folder.part_image(sf, frame)
        st = frame.states[0]
        L, T, R, B = st.rect
        sl, stp, sr, sb = st.src
        check(img.w > 50 and img.h > 50, 'SkinForm picture is smaller than 51 x 51')
        check(L + sl <= 50 < R - sr and T + stp <= 50 < B - sb,
              'pixel (50, 50) lies outside the body of SkinForm state 0 %s' % (st.rect,))
        check(img.get(50, 50)[3] == 255, 'pixel (50, 50) of SkinForm is not opaque')


def surface(folder):
    sf = folder.doc.item('SkinForm')
    return folder.part_image(sf, sf.part(0)).get(50, 50)[:3]


def check_colours(folder):
    """Controls that take their parent's colour (labels, radio buttons, the update window's labels
    on its transparent pages) must get the colour the skin paints there."""
    doc = folder.doc
    under = surface(folder)
    for name in ('MainForm', 'SkinForm', 'Panel', 'GroupBox', 'gbConvert'):
        item = doc.item(name)
        if item:
            c = item.part(0).states[0].color
            check(c == tuple(under), '%s state 0 colour %s is not the window colour %s' % (name, c, tuple(under)))
    card = doc.item('Panel1')
    if card:
        st = card.part(0).states[0]
        check(st.color == tuple(centre_pixel(folder, card, card.part(0), st)[:3]),
              'Panel1 colour %s differs from its picture' % (st.color,))


def check_contrast(folder):
    """Text drawn over a state (push buttons, progress, header) or, for a glyph without a body,
    over the window; disabled states are exempt."""
    doc = folder.doc
    under = surface(folder)
    bodies = ['Button', 'btnAddFile', 'btnOpen', 'btnPages', 'Head', 'Header']
    for name in bodies:
        item = doc.item(name)
        if not item:
            continue
        part = item.part(0)
        for k, st in enumerate(part.states):
            if k == 3 or st.font_colour is None:
                continue
            bg = composite(centre_pixel(folder, item, part, st), under)
            check(ratio(st.font_colour, bg) >= 4.5, '%s state %d text contrast %.2f' % (name, k,
                                                                                      ratio(st.font_colour, bg)))
    for name in ('ProgressBar', 'ProgressBar_2'):
        item = doc.item(name)
        if not item:
            continue
        part = item.part(0)
        for k, st in enumerate(part.states):
            check(st.spaces is not None, '%s state %d gives no Spaces' % (name, k))
            check(not st.spaces_scale, '%s state %d Spaces are scaled, the picture is not' % (name, k))
            check(st.width < NARROWEST_BAR, '%s state %d is %d wide: a narrower bar draws nothing'
                  % (name, k, st.width))
            bg = composite(centre_pixel(folder, item, part, st), (255, 255, 255))
            check(st.font_colour is not None and ratio(st.font_colour, bg) >= 4.5,
                  '%s state %d percentage contrast %.2f' % (name, k, ratio(st.font_colour or BLACK, bg)))
    helpb = doc.item('btnHelp')
    if helpb:
        for k, st in enumerate(helpb.part(0).states):
            if k != 3 and st.font_colour is not None:
                check(ratio(st.font_colour, under) >= 4.5, 'btnHelp state %d caption contrast %.2f'
                      % (k, ratio(st.font_colour, under)))
    # Hot is lighter and pressed darker than normal on the push button.
    btn = doc.item('Button')
    if btn:
        part = btn.part(0)
        lum = [sum(composite(centre_pixel(folder, btn, part, st), under)) for st in part.states]
        check(lum[1] >= lum[0] > lum[2], 'Button: hot must be lighter and pressed darker than normal %s' % lum)


def check_pictures(skin):
    about, ctype = sm.read_png(os.path.join(skin, 'About.png'))
    check((about.w, about.h) == (423, 241), 'About.png is %dx%d, the About box is 423 x 241' % (about.w, about.h))
    # Labels in dark text: version (right-justified, growing to the left), link, copyright.
    worst = 99.0
    for L, T, R, B in ((300, 120, 392, 134), (32, 171, 228, 185), (32, 203, 340, 217)):
        for y in range(T, B):
            for x in range(L, R):
                worst = min(worst, ratio(BLACK, about.get(x, y)[:3]))
    check(worst >= 4.5, 'About.png label areas: dark text contrast only %.2f' % worst)
    guide, _ = sm.read_png(os.path.join(skin, 'Guide.png'))
    check(guide.w >= 200 and guide.h >= 100, 'Guide.png is only %dx%d' % (guide.w, guide.h))


def main(argv):
    if len(argv) != 4:
        sys.stderr.write(__doc__)
        return 2
    skin, generator, work = argv[1:]
    check_files(skin)
    check_xmllint(skin)
    folder = sm.SkinFolder(skin)
    check_format(folder)
    check_items(folder, skin)
    check_forms(folder)
    check_colours(folder)
    check_contrast(folder)
    check_pictures(skin)
    check_determinism(skin, generator)
    os.makedirs(work, exist_ok=True)
    import preview
    sheet = os.path.join(work, 'defaultskin_preview.png')
    preview.main(['preview', skin, sheet])
    print('preview sheet: %s' % sheet)
    for f in failures:
        print('FAIL: ' + f)
    print('%d failure(s)' % len(failures))
    return 1 if failures else 0


if __name__ == '__main__':
    sys.exit(main(sys.argv))
