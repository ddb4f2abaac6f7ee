#!/usr/bin/env python3
"""Draws Paperlark's and Skyfetch's default skin: Controls.xml, the image sheets, About.png and
Guide.png, into the folder given on the command line.

Everything here is our own drawing. The output depends only on this file and raster.py: no time
stamps, fixed order, so two runs give the same bytes.

Look: light neutral surfaces, one accent colour (the Convert button, checked marks, progress and
focus), 1-pixel borders, small corners drawn with alpha. Images are drawn for 96 pixels per inch;
the reader scales lengths (positions, form frame widths) but never images, so controls keep
their corner sizes (one Margins element: the destination margins are an unscaled copy) while form
frames follow the scaled frame widths (a second, scaled Margins element).
"""
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from raster import (Canvas, arc, circle, contrast, hex8, lgrad, mix, polygon, polyline,  # noqa: E402
                    rgb, rrect, segment, vgrad, with_alpha)

# ---- palette ---------------------------------------------------------------------------------

WHITE = rgb('#FFFFFF')
SURFACE = rgb('#F3F4F6')          # window body; also pixel (50, 50) of the form image
CAPTION_TOP = rgb('#FFFFFF')
CAPTION_BOT = rgb('#F9FAFB')
CAPTION_INACTIVE = rgb('#F6F7F8')
SEPARATOR = rgb('#E2E5E9')
FRAME_ACTIVE = rgb('#7D8898')
FRAME_INACTIVE = rgb('#B8BFC8')

TEXT = rgb('#1E2530')
TEXT2 = rgb('#475262')
TEXT_DISABLED = rgb('#8F99A6')
CAPTION_TEXT_INACTIVE = rgb('#667080')

BORDER = rgb('#BCC3CD')
BORDER_BOTTOM = rgb('#A9B1BD')
BORDER_HOT = rgb('#96A0AE')
BORDER_PRESSED = rgb('#85909F')
BORDER_DISABLED = rgb('#D9DDE2')
FILL_TOP = rgb('#FFFFFF')
FILL_BOT = rgb('#F0F2F5')
HOT_TOP = rgb('#FFFFFF')
HOT_BOT = rgb('#F8F9FB')
PRESSED_TOP = rgb('#DCE1E7')
PRESSED_BOT = rgb('#E5E9EE')
DISABLED_FILL = rgb('#F5F6F8')

ACCENT = rgb('#2563EB')
ACCENT_TOP = rgb('#2F6CEE')
ACCENT_BOT = rgb('#2159DD')
ACCENT_BORDER = rgb('#1C4CC0')
ACCENT_HOT_TOP = rgb('#4C83F2')
ACCENT_HOT_BOT = rgb('#3A73EE')
ACCENT_PRESSED_TOP = rgb('#1B47B5')
ACCENT_PRESSED_BOT = rgb('#1F52C9')
ACCENT_PRESSED_BORDER = rgb('#163B96')
ACCENT_TINT_TOP = rgb('#F2F6FE')
ACCENT_TINT_BOT = rgb('#E4ECFD')
ACCENT_TINT_BORDER = rgb('#9DB6EE')
ACCENT_TEXT = rgb('#1D47B0')
FOCUS_RING = rgb('#7FA6F5')
DISABLED_ACCENT = rgb('#C3CBD6')

DANGER = rgb('#C8373D')
DANGER_HOT = rgb('#D9434A')
DANGER_PRESSED = rgb('#B02C32')

TRACK = rgb('#EEF0F3')
TRACK_BORDER = rgb('#C8CFD8')
SCROLL_TRACK = rgb('#F3F4F6')
SCROLL_EDGE = rgb('#E4E7EB')
THUMB = rgb('#C3CAD3')
THUMB_HOT = rgb('#A7B0BC')
THUMB_PRESSED = rgb('#8D98A6')
THUMB_DISABLED = rgb('#E0E4E9')
GLYPH = rgb('#566170')
GLYPH_HOT = rgb('#2F3946')
GLYPH_PRESSED = rgb('#1E2530')
GLYPH_DISABLED = rgb('#BCC3CC')

CLEAR = (0.0, 0.0, 0.0, 0.0)

# State order of the parts that follow the mouse: normal, hot, pressed, disabled (focus is 4).
NORMAL, HOT, PRESSED, DISABLED, FOCUSED = range(5)


# ---- image sheets ----------------------------------------------------------------------------

class Sheet:
    """Images laid out in rows; every state names its rectangle explicitly in the XML."""
    GAP = 2

    def __init__(self, name):
        self.name = name
        self.placed = []
        self.y = 0
        self.width = 0

    def row(self, canvases):
        x, rects = 0, []
        for c in canvases:
            self.placed.append((c, x, self.y))
            rects.append((x, self.y, c.w, c.h))
            x += c.w + self.GAP
        self.width = max(self.width, x - self.GAP)
        self.y += max(c.h for c in canvases) + self.GAP
        return rects

    def save(self, folder):
        sheet = Canvas(self.width, self.y - self.GAP)
        for c, x, y in self.placed:
            sheet.blit(c, x, y)
        sheet.save_png(os.path.join(folder, self.name))
        return sheet


# ---- drawing helpers -------------------------------------------------------------------------

def body(w, h, r, top, bot, border_top, border_bot=None, inset=0):
    """A rounded body with a 1-pixel border; the border may darken towards the bottom."""
    c = Canvas(w, h)
    x0, y0, x1, y1 = inset, inset, w - inset, h - inset
    c.fill(rrect(x0, y0, x1, y1, r), vgrad(y0, y1, border_top, border_bot or border_top))
    c.fill(rrect(x0 + 1, y0 + 1, x1 - 1, y1 - 1, max(0, r - 1)), vgrad(y0 + 1, y1 - 1, top, bot))
    return c


def focus_ring_inside(c, r, colour=ACCENT):
    """Focus look for small controls: accent border and a soft inner ring."""
    w, h = c.w, c.h
    c.fill(rrect(0, 0, w, h, r).inner(1), colour)
    c.fill(rrect(1, 1, w - 1, h - 1, max(0, r - 1)).inner(1), with_alpha(colour, 0.28))


def button_states(w, h, r):
    """Neutral push button: normal, hot (lighter), pressed (darker), disabled, focused."""
    normal = body(w, h, r, FILL_TOP, FILL_BOT, BORDER, BORDER_BOTTOM)
    hot = body(w, h, r, HOT_TOP, HOT_BOT, BORDER_HOT, BORDER_PRESSED)
    pressed = body(w, h, r, PRESSED_TOP, PRESSED_BOT, BORDER_PRESSED)
    disabled = body(w, h, r, DISABLED_FILL, DISABLED_FILL, BORDER_DISABLED)
    focused = body(w, h, r, FILL_TOP, FILL_BOT, BORDER, BORDER_BOTTOM)
    focus_ring_inside(focused, r)
    return [normal, hot, pressed, disabled, focused]


def tinted_button_states(w, h, r):
    """Accent-tinted button for "Add files": lighter than the primary action, clearly a button."""
    normal = body(w, h, r, ACCENT_TINT_TOP, ACCENT_TINT_BOT, ACCENT_TINT_BORDER)
    hot = body(w, h, r, rgb('#F8FAFF'), rgb('#EDF3FE'), rgb('#7FA0EA'))
    pressed = body(w, h, r, rgb('#D5E1FA'), rgb('#DDE7FB'), rgb('#6C8FDF'))
    disabled = body(w, h, r, DISABLED_FILL, DISABLED_FILL, BORDER_DISABLED)
    focused = body(w, h, r, ACCENT_TINT_TOP, ACCENT_TINT_BOT, ACCENT_TINT_BORDER)
    focus_ring_inside(focused, r)
    return [normal, hot, pressed, disabled, focused]


BUTTON_TEXT = [TEXT, TEXT, TEXT, TEXT_DISABLED, TEXT]
TINTED_TEXT = [ACCENT_TEXT, ACCENT_TEXT, rgb('#17398F'), TEXT_DISABLED, ACCENT_TEXT]


# ---- glyphs (pictograms) ---------------------------------------------------------------------

GLYPH_COLOURS = [GLYPH, GLYPH_HOT, GLYPH_PRESSED, GLYPH_DISABLED]


def glyph_arrowhead(colour):
    c = Canvas(9, 6)
    c.fill(polyline([(1.2, 1.4), (4.5, 4.6), (7.8, 1.4)], 1.5), colour)
    return c


def glyph_trash(colour):
    c = Canvas(16, 16)
    c.fill(segment(2.5, 3.75, 13.5, 3.75, 1.5), colour)                  # lid
    c.fill(rrect(6, 1.25, 10, 3.5, 1).inner(1.25), colour)              # handle
    c.fill(polygon([(3.6, 5.5), (12.4, 5.5), (11.6, 14.8), (4.4, 14.8)]).inner(1.4), colour)
    c.fill(segment(6.6, 7.6, 6.8, 12.6, 1.2), colour)
    c.fill(segment(9.4, 7.6, 9.2, 12.6, 1.2), colour)
    return c


def glyph_clear(colour):
    """A list whose lines are struck out by a small cross: remove every entry."""
    c = Canvas(16, 16)
    for y, x1 in ((3.5, 13.5), (7.5, 13.5), (11.5, 7.5)):
        c.fill(segment(2.5, y, x1, y, 1.5), colour)
    c.fill(segment(10.2, 9.7, 14.0, 13.5, 1.5), colour)
    c.fill(segment(14.0, 9.7, 10.2, 13.5, 1.5), colour)
    return c


def glyph_help(ring, mark, filled):
    c = Canvas(16, 16)
    disc = circle(8, 8, 7.25)
    if filled:
        c.fill(disc, ring)
    else:
        c.fill(disc.inner(1.3), ring)
    c.fill(arc(8, 6.2, 2.35, 185, 395, 1.5), mark)
    c.fill(segment(8 + 2.35 * 0.8, 6.2 + 2.35 * 0.6, 8, 9.3, 1.5), mark)
    c.fill(segment(8, 9.3, 8, 9.9, 1.5), mark)
    c.fill(circle(8, 12.2, 0.95), mark)
    return c


def glyph_close_small(colour, backing):
    c = Canvas(16, 16)
    if backing:
        c.fill(rrect(0, 0, 16, 16, 3), backing)
    c.fill(segment(4.6, 4.6, 11.4, 11.4, 1.4), colour)
    c.fill(segment(11.4, 4.6, 4.6, 11.4, 1.4), colour)
    return c


def glyph_folder(colour):
    c = Canvas(14, 12)
    outline = polygon([(1.0, 1.5), (5.2, 1.5), (6.7, 3.2), (13.0, 3.2), (13.0, 11.0), (1.0, 11.0)])
    c.fill(outline.inner(1.25), colour)
    c.fill(segment(1.5, 5.2, 12.5, 5.2, 1.1), with_alpha(colour, colour[3] * 0.8))
    return c


def glyph_check(colour):
    c = Canvas(15, 15)
    c.fill(polyline([(3.7, 7.7), (6.3, 10.3), (11.3, 4.9)], 1.9), colour)
    return c


# ---- forms -----------------------------------------------------------------------------------

FRAME_W, FRAME_H = 64, 72       # one frame state; pixel (50, 50) lies in its flat body
CAPTION_H = 32                  # caption strip, rows 0..31; the client area starts below it
FRAME_RADIUS = 7
FRAME_SLICE = (8, CAPTION_H, 8, 8)


def draw_frame(active):
    c = Canvas(FRAME_W, FRAME_H)
    shape = rrect(0, 0, FRAME_W, FRAME_H, FRAME_RADIUS)
    top, bot = (CAPTION_TOP, CAPTION_BOT) if active else (CAPTION_INACTIVE, CAPTION_INACTIVE)
    c.fill_rect(0, 0, FRAME_W, CAPTION_H - 1, vgrad(0, CAPTION_H - 1, top, bot))
    c.fill_rect(0, CAPTION_H - 1, FRAME_W, CAPTION_H, SEPARATOR)
    c.fill_rect(0, CAPTION_H, FRAME_W, FRAME_H, SURFACE)
    c.fill(shape.inner(1), FRAME_ACTIVE if active else FRAME_INACTIVE)
    # The window region keeps whole pixels only; cut the corners the same way here.
    c.clip_hard(shape)
    return c


def draw_shape_mask(size, radius):
    """Part 0 of the About box: only its alpha matters, it becomes the window region."""
    c = Canvas(size, size)
    c.fill_rect(0, 0, size, size, WHITE)
    c.clip_hard(rrect(0, 0, size, size, radius))
    return c


CAPTION_BUTTON = (32, 24)


def caption_button(kind, state):
    w, h = CAPTION_BUTTON
    c = Canvas(w, h)
    backing = {HOT: rgb('#E6E9ED'), PRESSED: rgb('#D6DBE1')}.get(state)
    colour = [TEXT2, TEXT, TEXT, GLYPH_DISABLED][state]
    if kind == 'close':
        backing = {HOT: DANGER_HOT, PRESSED: DANGER_PRESSED}.get(state)
        if state in (HOT, PRESSED):
            colour = WHITE
    if backing:
        c.fill(rrect(0, 0, w, h, 4), backing)
    cx, cy = w / 2.0, h / 2.0
    if kind == 'close':
        d = 4.6
        c.fill(segment(cx - d, cy - d, cx + d, cy + d, 1.25), colour)
        c.fill(segment(cx + d, cy - d, cx - d, cy + d, 1.25), colour)
    elif kind == 'min':
        c.fill_rect(11, 12, 21, 13, colour)
    elif kind == 'max':
        c.fill(rrect(11, 7, 21, 17, 1).inner(1), colour)
    elif kind == 'restore':
        c.fill(rrect(11, 9, 19, 17, 1).inner(1), colour)
        back = rrect(13, 7, 21, 15, 1).inner(1) - rrect(11, 9, 19, 17, 1)
        c.fill(back, colour)
    return c


# ---- controls --------------------------------------------------------------------------------

def toggle_states(checked, outer, inner, mark):
    """Check box and radio button glyphs: checked is an accent disc with a white mark; unchecked
    an outline whose border turns accent under the mouse."""
    out = []
    for state in range(4):
        c = Canvas(15, 15)
        if checked:
            c.fill(outer, [ACCENT, ACCENT_HOT_BOT, ACCENT_PRESSED_BOT, DISABLED_ACCENT][state])
            overlay(c, mark)
        else:
            c.fill(outer, [BORDER_HOT, ACCENT, ACCENT_PRESSED_BORDER, BORDER_DISABLED][state])
            c.fill(inner, [WHITE, rgb('#F3F7FE'), rgb('#E2EAF9'), DISABLED_FILL][state])
        out.append(c)
    return out


def check_states(checked):
    return toggle_states(checked, rrect(0, 0, 15, 15, 3.5), rrect(1, 1, 14, 14, 2.5), glyph_check(WHITE))


def radio_states(checked):
    dot = Canvas(15, 15)
    dot.fill(circle(7.5, 7.5, 2.9), WHITE)
    return toggle_states(checked, circle(7.5, 7.5, 7.5), circle(7.5, 7.5, 6.5), dot)


def edit_states():
    out = []
    for state in range(4):
        c = Canvas(12, 12)
        border = [BORDER, BORDER_HOT, ACCENT, BORDER_DISABLED][state]
        fill = DISABLED_FILL if state == DISABLED else WHITE
        c.fill(rrect(0, 0, 12, 12, 3), border)
        c.fill(rrect(1, 1, 11, 11, 2), fill)
        out.append(c)
    return out


def browse_body_states():
    """The button inside the path edit: a separator normally, a soft face when hot or pressed."""
    out = []
    for state in range(4):
        c = Canvas(20, 19)
        face = {HOT: rgb('#EBEEF2'), PRESSED: rgb('#D9DEE5')}.get(state)
        if face:
            c.fill(rrect(1, 1, 19, 18, 2.5), face)
        else:
            sep = BORDER_DISABLED if state == DISABLED else rgb('#DDE1E7')
            c.fill_rect(0, 4, 1, 15, sep)
        out.append(c)
    return out


def panel_card():
    c = Canvas(16, 16)
    c.fill(rrect(0, 0, 16, 16, 6), rgb('#D3D9E0'))
    c.fill(rrect(1, 1, 15, 15, 5), WHITE)
    return c


def group_states():
    out = []
    for colour in (rgb('#CDD4DC'), rgb('#AFB8C4'), rgb('#CDD4DC'), rgb('#E2E6EB')):
        c = Canvas(16, 16)
        c.fill(rrect(0, 0, 16, 16, 5).inner(1), colour)
        out.append(c)
    return out


def progress_states(h, r):
    """Rest: an empty trough. Done: the same trough with the accent bar inset by 2 pixels; the
    painter shows the done state left of the progress edge, whose insets are the Spaces."""
    w = 12
    rest = Canvas(w, h)
    rest.fill(rrect(0, 0, w, h, r), TRACK_BORDER)
    rest.fill(rrect(1, 1, w - 1, h - 1, r - 1), vgrad(1, h - 1, rgb('#E8EBEF'), rgb('#F1F3F5')))
    done = Canvas(w, h)
    done.blit(rest, 0, 0)
    done.fill(rrect(2, 2, w - 2, h - 2, max(1, r - 2)), vgrad(2, h - 2, ACCENT_HOT_BOT, ACCENT_BOT))
    return rest, done


def header_states():
    out = []
    for top, bot in ((WHITE, rgb('#F6F7F9')), (rgb('#F5F8FD'), rgb('#EAF0FA')), (rgb('#E3E8EF'), rgb('#E9EDF2'))):
        c = Canvas(8, 24)
        c.fill_rect(0, 0, 8, 23, vgrad(0, 23, top, bot))
        c.fill_rect(0, 23, 8, 24, rgb('#D3D9E0'))
        out.append(c)
    return out


def header_divider():
    c = Canvas(1, 24)
    c.fill_rect(0, 5, 1, 19, rgb('#D8DDE4'))
    return c


# ---- scroll bars -----------------------------------------------------------------------------

SB = 17


def scroll_track(vertical):
    if vertical:
        c = Canvas(SB, 8)
        c.fill_rect(0, 0, SB, 8, SCROLL_TRACK)
        c.fill_rect(0, 0, 1, 8, SCROLL_EDGE)
    else:
        c = Canvas(8, SB)
        c.fill_rect(0, 0, 8, SB, SCROLL_TRACK)
        c.fill_rect(0, 0, 8, 1, SCROLL_EDGE)
    return c


def scroll_button(state):
    c = Canvas(SB, SB)
    face = {HOT: rgb('#E1E5EA'), PRESSED: rgb('#CDD3DB')}.get(state)
    if face:
        c.fill(rrect(2, 2, SB - 2, SB - 2, 3), face)
    return c


def scroll_arrow(direction, colour):
    if direction in ('up', 'down'):
        c = Canvas(7, 4)
        pts = [(0, 4), (3.5, 0.2), (7, 4)] if direction == 'up' else [(0, 0), (3.5, 3.8), (7, 0)]
    else:
        c = Canvas(4, 7)
        pts = [(4, 0), (0.2, 3.5), (4, 7)] if direction == 'left' else [(0, 0), (3.8, 3.5), (0, 7)]
    c.fill(polygon(pts), colour)
    return c


def scroll_thumb(vertical, colour):
    if vertical:
        c = Canvas(SB, 24)
        c.fill(rrect(4, 2, 13, 22, 4.5), colour)
    else:
        c = Canvas(24, SB)
        c.fill(rrect(2, 4, 22, 13, 4.5), colour)
    return c


def scroll_grip(vertical, alpha):
    c = Canvas(5, 5)
    for k in (0, 2, 4):
        if vertical:
            c.fill_rect(0, k, 5, k + 1, with_alpha(WHITE, alpha))
        else:
            c.fill_rect(k, 0, k + 1, 5, with_alpha(WHITE, alpha))
    return c


def size_grip(colour):
    c = Canvas(10, 10)
    for gx, gy in ((8, 2), (8, 5), (5, 5), (8, 8), (5, 8), (2, 8)):
        c.fill(rrect(gx - 1, gy - 1, gx + 1, gy + 1, 0.4), colour)
    return c


# ---- the Convert and Cancel button -----------------------------------------------------------

CONVERT_W, CONVERT_H = 136, 40


def page_outline(c, x, y, w, h, colour, stroke, fill=None):
    fold = 6
    pts = [(x, y), (x + w - fold, y), (x + w, y + fold), (x + w, y + h), (x, y + h)]
    if fill:
        c.fill(polygon(pts), fill)
    c.fill(polygon(pts).inner(stroke), colour)
    c.fill(polyline([(x + w - fold, y + 0.5), (x + w - fold, y + fold), (x + w - 0.5, y + fold)], stroke * 0.9),
           colour)


def convert_states():
    out = []
    for state in range(5):
        c = Canvas(CONVERT_W, CONVERT_H)
        r = 6
        ins = 2
        if state == FOCUSED:
            c.fill(rrect(0, 0, CONVERT_W, CONVERT_H, r + 2).inner(2), FOCUS_RING)
        tops = [(ACCENT_TOP, ACCENT_BOT, ACCENT_BORDER), (ACCENT_HOT_TOP, ACCENT_HOT_BOT, ACCENT_BORDER),
                (ACCENT_PRESSED_TOP, ACCENT_PRESSED_BOT, ACCENT_PRESSED_BORDER),
                (rgb('#CBD2DC'), rgb('#C1C9D4'), rgb('#B3BCC8')), (ACCENT_TOP, ACCENT_BOT, ACCENT_BORDER)][state]
        face = body(CONVERT_W, CONVERT_H, r, tops[0], tops[1], tops[2], inset=ins)
        overlay(c, face)
        ink = with_alpha(WHITE, 0.92 if state == DISABLED else 1.0)
        cx, cy = CONVERT_W / 2.0, CONVERT_H / 2.0
        # source page -> arrow -> converted page with text lines
        page_outline(c, cx - 31, cy - 11, 16, 22, ink, 1.7)
        c.fill(rrect(cx - 28, cy - 7, cx - 21, cy - 4, 1), ink)
        c.fill(segment(cx - 8, cy, cx + 7, cy, 2.0), ink)
        c.fill(polyline([(cx + 2.5, cy - 4.5), (cx + 7.2, cy), (cx + 2.5, cy + 4.5)], 2.0), ink)
        line = tops[1]
        page_outline(c, cx + 15, cy - 11, 16, 22, ink, 1.7, fill=ink)
        for k, x1 in ((0, 12), (1, 12), (2, 8)):
            yy = cy - 3.5 + k * 4
            c.fill(segment(cx + 18.5, yy, cx + 15 + x1, yy, 1.4), line)
        out.append(c)
    return out


def cancel_states():
    out = []
    for state in range(5):
        c = Canvas(CONVERT_W, CONVERT_H)
        r = 6
        if state == FOCUSED:
            c.fill(rrect(0, 0, CONVERT_W, CONVERT_H, r + 2).inner(2), FOCUS_RING)
        look = [(FILL_TOP, FILL_BOT, BORDER, BORDER_BOTTOM), (HOT_TOP, HOT_BOT, BORDER_HOT, BORDER_PRESSED),
                (PRESSED_TOP, PRESSED_BOT, BORDER_PRESSED, BORDER_PRESSED),
                (DISABLED_FILL, DISABLED_FILL, BORDER_DISABLED, BORDER_DISABLED),
                (FILL_TOP, FILL_BOT, BORDER, BORDER_BOTTOM)][state]
        overlay(c, body(CONVERT_W, CONVERT_H, r, look[0], look[1], look[2], look[3], inset=2))
        ink = [DANGER, DANGER_HOT, DANGER_PRESSED, GLYPH_DISABLED, DANGER][state]
        cx, cy = CONVERT_W / 2.0, CONVERT_H / 2.0
        c.fill(circle(cx, cy, 10).inner(1.8), ink)
        c.fill(rrect(cx - 3.5, cy - 3.5, cx + 3.5, cy + 3.5, 1.2), ink)
        out.append(c)
    return out


def overlay(dst, src):
    """src over dst, same size."""
    for i in range(len(dst.a)):
        a = src.a[i]
        if a:
            k = 1 - a
            dst.r[i] = src.r[i] + dst.r[i] * k
            dst.g[i] = src.g[i] + dst.g[i] * k
            dst.b[i] = src.b[i] + dst.b[i] * k
            dst.a[i] = a + dst.a[i] * k


# ---- About.png and Guide.png -----------------------------------------------------------------

ABOUT_W, ABOUT_H = 423, 241
ABOUT_RADIUS = 8
HERO_H = 104


def paper_plane(c, x, y, s, ink, shade):
    """A paper plane (the lark made of paper), nose at the upper right; s scales it."""
    def p(u, v):
        return (x + u * s, y + v * s)
    c.fill(polygon([p(0, 30), p(64, 0), p(26, 40)]), ink)             # upper wing
    c.fill(polygon([p(26, 40), p(64, 0), p(46, 58)]), ink)            # lower wing
    c.fill(polygon([p(26, 40), p(64, 0), p(30, 54)]), shade)          # fold in the shadow
    c.fill(polygon([p(26, 40), p(30, 54), p(34, 47)]), shade)


def draw_about(folder):
    c = Canvas(ABOUT_W, ABOUT_H)
    c.fill_rect(0, 0, ABOUT_W, ABOUT_H, WHITE)
    c.fill_rect(0, 0, ABOUT_W, HERO_H, lgrad(0, 0, ABOUT_W, HERO_H, rgb('#2F6DEF'), rgb('#1B3E9E')))
    for cx, cy, r, a in ((372, 14, 78, 0.07), (300, 118, 60, 0.06), (40, -30, 70, 0.05)):
        c.fill(circle(cx, cy, r) & rrect(0, 0, ABOUT_W, HERO_H), with_alpha(WHITE, a))
    # flight trail behind the plane's tail
    for k in range(10):
        t = k / 9.0
        x = (1 - t) ** 2 * 22 + 2 * (1 - t) * t * 52 + t * t * 96
        y = (1 - t) ** 2 * 96 + 2 * (1 - t) * t * 66 + t * t * 60
        c.fill(circle(x, y, 1.1 + 0.7 * t), with_alpha(WHITE, 0.22 + 0.45 * t))
    paper_plane(c, 104, 18, 1.05, WHITE, rgb('#C9D8FA'))
    # two pages and an arrow: what the program does, right of the plane
    page_outline(c, 250, 30, 34, 44, with_alpha(WHITE, 0.55), 1.6, fill=with_alpha(WHITE, 0.10))
    c.fill(rrect(256, 38, 270, 44, 1.5), with_alpha(WHITE, 0.55))
    c.fill(segment(296, 52, 318, 52, 2.2), with_alpha(WHITE, 0.7))
    c.fill(polyline([(311, 45.5), (318.5, 52), (311, 58.5)], 2.2), with_alpha(WHITE, 0.7))
    page_outline(c, 330, 30, 34, 44, with_alpha(WHITE, 0.9), 1.6, fill=with_alpha(WHITE, 0.9))
    for k, ln in ((0, 24), (1, 24), (2, 24), (3, 14)):
        c.fill(segment(336, 44 + k * 7, 330 + ln, 44 + k * 7, 2.0), rgb('#8FAEF0'))
    # quiet lower area for the version, link and copyright labels
    c.fill_rect(32, 156, ABOUT_W - 32, 157, rgb('#E7EAEE'))
    c.fill_rect(0, HERO_H, ABOUT_W, HERO_H + 1, rgb('#D9DFE8'))
    shape = rrect(0, 0, ABOUT_W, ABOUT_H, ABOUT_RADIUS)
    c.fill(shape.inner(1), rgb('#8792A2'))
    c.clip_hard(shape)
    c.save_png(os.path.join(folder, 'About.png'), opaque=True)
    return c


GUIDE_W, GUIDE_H = 640, 280


def draw_guide(folder):
    """Shown instead of an empty file list: drop PDF files here, or add them. No words."""
    c = Canvas(GUIDE_W, GUIDE_H)
    c.fill_rect(0, 0, GUIDE_W, GUIDE_H, WHITE)
    zone = rrect(18, 16, GUIDE_W - 18, GUIDE_H - 16, 14)
    c.fill(zone, rgb('#F8FAFD'))
    # dashed outline of the drop zone, dashes laid along the straight edges
    dash, gap, ink = 10, 7, rgb('#B4C2D6')
    x0, y0, x1, y1, r = 18.75, 16.75, GUIDE_W - 18.75, GUIDE_H - 16.75, 14
    x = x0 + r
    while x < x1 - r:
        e = min(x + dash, x1 - r)
        c.fill(segment(x, y0, e, y0, 1.5), ink)
        c.fill(segment(x, y1, e, y1, 1.5), ink)
        x += dash + gap
    y = y0 + r
    while y < y1 - r:
        e = min(y + dash, y1 - r)
        c.fill(segment(x0, y, x0, e, 1.5), ink)
        c.fill(segment(x1, y, x1, e, 1.5), ink)
        y += dash + gap
    for cx, cy, a0 in ((x0 + r, y0 + r, 180), (x1 - r, y0 + r, 270), (x1 - r, y1 - r, 0), (x0 + r, y1 - r, 90)):
        c.fill(arc(cx, cy, r, a0 + 10, a0 + 80, 1.5), ink)

    cx = GUIDE_W / 2.0
    line_ink = rgb('#8E9CB0')
    # a PDF page falling into a tray, an arrow showing the way
    c.fill(segment(cx, 34, cx, 58, 4.0), ACCENT)
    c.fill(polygon([(cx - 11, 54), (cx + 11, 54), (cx, 67)]), ACCENT)
    pw, ph = 50, 62
    px, py = cx - pw / 2, 74
    page_outline(c, px - 14, py + 8, pw, ph, rgb('#B3BFCF'), 1.6, fill=rgb('#FBFCFE'))
    c.fill(rrect(px + 4, py + 5, px + pw + 4, py + ph + 5, 3), with_alpha(rgb('#1E2530'), 0.06), feather=4)
    page_outline(c, px, py, pw, ph, line_ink, 2.0, fill=WHITE)
    c.fill(rrect(px + 6, py + 9, px + 26, py + 19, 2), rgb('#E5484D'))
    for k, w in ((0, 36), (1, 36), (2, 36), (3, 22)):
        yy = py + 28 + k * 7
        c.fill(segment(px + 8, yy, px + 8 + w, yy, 2.2), rgb('#CCD5E1'))
    tray_top, tray_bot = 120, 166
    tray = polygon([(cx - 62, tray_top), (cx - 40, tray_top), (cx - 30, tray_top + 16), (cx + 30, tray_top + 16),
                    (cx + 40, tray_top), (cx + 62, tray_top), (cx + 62, tray_bot), (cx - 62, tray_bot)])
    c.fill(tray, rgb('#EAF0FB'))
    c.fill(tray.inner(2.2), line_ink)
    c.fill(rrect(cx - 62, tray_top, cx + 62, tray_bot, 6).inner(2.2) & rrect(cx - 70, tray_top + 10, cx + 70, 300),
           line_ink)

    # or: the add button, a plus and a folder
    bx0, bx1, by0, by1 = cx - 58, cx + 58, 194, 234
    c.fill(rrect(bx0 + 1, by0 + 3, bx1 + 1, by1 + 3, 20), with_alpha(rgb('#1E2530'), 0.08), feather=3)
    c.fill(rrect(bx0, by0, bx1, by1, 20), vgrad(by0, by1, ACCENT_TOP, ACCENT_BOT))
    mx, my = bx0 + 36, (by0 + by1) / 2.0
    c.fill(segment(mx - 8, my, mx + 8, my, 3.0), WHITE)
    c.fill(segment(mx, my - 8, mx, my + 8, 3.0), WHITE)
    fx, fy = bx0 + 62, my - 9
    folder_icon = polygon([(fx, fy), (fx + 9, fy), (fx + 12, fy + 3.5), (fx + 26, fy + 3.5), (fx + 26, fy + 19), (fx, fy + 19)])
    c.fill(folder_icon.inner(2.0), WHITE)
    c.fill(segment(fx + 1, fy + 7.5, fx + 25, fy + 7.5, 1.8), WHITE)
    c.save_png(os.path.join(folder, 'Guide.png'), opaque=True)
    return c


# ---- XML -------------------------------------------------------------------------------------

def tcolor(c):
    """Colour text in TColor byte order ($00BBGGRR)."""
    r, g, b = (int(round(v * 255)) for v in c[:3])
    return '$00%02X%02X%02X' % (b, g, r)


class State:
    def __init__(self, rect, margins=None, dest=None, font=None, spaces=None, align=None, color=None):
        self.rect, self.margins, self.dest = rect, margins, dest
        self.font, self.spaces, self.align, self.color = font, spaces, align, color


def margins_xml(tag, m, scale=None):
    s = '<%s Left="%d" Top="%d" Right="%d" Bottom="%d"' % ((tag,) + tuple(m))
    if scale is not None:
        s += ' Scale="%s"' % ('True' if scale else 'False')
    return s + '/>'


def state_xml(st, ind):
    x, y, w, h = st.rect
    head = '%s<State Left="%d" Top="%d" Width="%d" Height="%d"' % (ind, x, y, w, h)
    kids = []
    if st.margins:
        kids.append(margins_xml('Margins', st.margins))
    if st.dest:
        kids.append(margins_xml('Margins', st.dest))
    if st.spaces:
        kids.append(margins_xml('Spaces', st.spaces, scale=False))
    if st.color:
        kids.append('<Color>%s</Color>' % tcolor(st.color))
    if st.font:
        kids.append('<Font Color="%s"/>' % tcolor(st.font))
    if st.align is not None:
        kids.append('<Alignment>%d</Alignment>' % st.align)
    if not kids:
        return [head + '/>']
    return [head + '>'] + [ind + '  ' + k for k in kids] + [ind + '</State>']


class Part:
    def __init__(self, states=(), pid=None, fill=None, graphic=None, position=None, margins=None, shape=None,
                 blank=False, alpha=True, note=None):
        self.states, self.pid, self.fill, self.graphic = list(states), pid, fill, graphic
        self.position, self.margins, self.shape, self.blank, self.alpha = position, margins, shape, blank, alpha
        self.note = note


def part_xml(p, ind):
    # A comment inside a Part would make an empty one non-blank: notes go before it.
    head = [ind + '<!-- %s -->' % p.note] if p.note else []
    if p.blank:
        return head + [ind + '<Part/>']
    attrs = ''
    if p.pid is not None:
        attrs += ' id="%d"' % p.pid
    if p.fill:
        attrs += ' FillMode="%s"' % p.fill
    if p.alpha and p.states:
        attrs += ' TransparentMode="Alpha"'
    lines = head + [ind + '<Part%s>' % attrs]
    inner = ind + '  '
    if p.graphic:
        lines.append(inner + '<Graphic Name="%s"/>' % p.graphic)
    if p.position:
        lines.append(inner + '<Position ' + ' '.join('%s="%d"' % kv for kv in p.position) + '/>')
    if p.margins:
        lines.append(inner + margins_xml('Margins', p.margins))
    if p.shape:
        lines.append(inner + '<Shape type="%s"/>' % p.shape)
    for st in p.states:
        lines += state_xml(st, inner)
    lines.append(ind + '</Part>')
    return lines


class Item:
    def __init__(self, name, parts, graphic=None, note=None):
        self.name, self.parts, self.graphic, self.note = name, parts, graphic, note


def item_xml(it):
    lines = []
    if it.note:
        lines.append('  <!-- %s -->' % it.note)
    lines.append('  <Item name="%s">' % it.name)
    if it.graphic:
        lines.append('    <Graphic Name="%s"/>' % it.graphic)
    for p in it.parts:
        lines += part_xml(p, '    ')
    lines.append('  </Item>')
    return lines


def states(rects, margins=None, fonts=None, **kw):
    out = []
    for i, r in enumerate(rects):
        out.append(State(r, margins=margins, font=fonts[i] if fonts else None, **kw))
    return out


# ---- the skin --------------------------------------------------------------------------------

def build(folder):
    os.makedirs(folder, exist_ok=True)
    items = []

    # Forms sheet: the single-file window reads pixel (50, 50) of "SkinForm"'s picture, so the
    # inactive frame sits at the sheet's origin with its flat body under that pixel.
    forms = Sheet('Form.png')
    frame = forms.row([draw_frame(False), draw_frame(True), draw_shape_mask(24, ABOUT_RADIUS), Canvas(1, 1)])
    frame_inactive, frame_active, about_mask, clear_px = frame
    cap_rects = {}
    for kind in ('restore', 'min', 'max', 'close'):
        cap_rects[kind] = forms.row([caption_button(kind, s) for s in range(4)])

    dest = tuple(FRAME_SLICE)          # second Margins: scaled with the frame widths
    bx, by = CAPTION_BUTTON

    def form_item(name, note):
        parts = [
            Part([State(frame_inactive, margins=FRAME_SLICE, dest=dest, color=SURFACE),
                  State(frame_active, margins=FRAME_SLICE, dest=dest)],
                 margins=(1, CAPTION_H, 1, 1), shape='Auto',
                 note='frame: Margins are the frame widths (top = caption); states inactive, active; '
                      'Color is the window colour its controls inherit'),
            Part([State(clear_px, font=CAPTION_TEXT_INACTIVE, align=0), State(clear_px, font=TEXT, align=0)],
                 position=(('RelPos', 5), ('X', 34), ('X2', 110), ('Y', 0), ('Height', CAPTION_H - 1)),
                 note='caption text: place, colour and alignment, inactive and active'),
            Part(position=(('RelPos', 0), ('X', 10), ('Y', 8), ('Width', 16), ('Height', 16)), alpha=False,
                 note="system menu icon: no states, the window's own icon"),
        ]
        for kind, x in (('restore', 38), ('min', 72), ('max', 38), ('close', 4)):
            parts.append(Part(states(cap_rects[kind]), fill='center',
                              position=(('RelPos', 1), ('X', x), ('Y', 4), ('Width', bx), ('Height', by)),
                              note={'restore': 'restore', 'min': 'minimise', 'max': 'maximise',
                                    'close': 'close'}[kind] + ': normal, hot, pressed, disabled'))
        return Item(name, parts, graphic='Form.png', note=note)

    items.append(form_item('MainForm', 'Main window: frame (0 inactive, 1 active), caption, icon, restore, '
                                       'minimise, maximise, close'))
    items.append(form_item('SkinForm', 'Single-file window, password dialog, update window'))
    items.append(Item('SkinForm1', [Part([State(about_mask, margins=(9, 9, 9, 9), dest=(9, 9, 9, 9)),
                                          State(about_mask, margins=(9, 9, 9, 9), dest=(9, 9, 9, 9))],
                                         margins=(0, 0, 0, 0), shape='Auto')]
                      + [Part(blank=True) for _ in range(6)],
                      graphic='Form.png', note='About box: borderless, its shape comes from part 0'))

    # Controls sheet (the document's default image).
    ctl = Sheet('Controls.png')
    btn = ctl.row(button_states(20, 25, 4))
    tint = ctl.row(tinted_button_states(20, 25, 4))
    small = ctl.row(button_states(14, 17, 3))
    m5 = (5, 5, 5, 5)
    items.append(Item('Button', [Part(states(btn, m5, BUTTON_TEXT))],
                      note='Push buttons: 0 normal, 1 hot, 2 pressed, 3 disabled, 4 focused or default'))
    items.append(Item('btnAddFile', [Part(states(tint, m5, TINTED_TEXT))]))
    items.append(Item('btnOpen', [Part(states(btn, m5, BUTTON_TEXT))]))
    items.append(Item('btnPages', [Part(states(small, (4, 4, 4, 4), BUTTON_TEXT))]))

    conv = Sheet('Convert.png')
    convert = conv.row(convert_states())
    cancel = conv.row(cancel_states())
    items.append(Item('btnConvert', [Part(states(convert, (9, 9, 9, 9)), fill='center', graphic='Convert.png')],
                      note='No caption at run time: the picture says what the button does'))
    items.append(Item('btnCancel', [Part(states(cancel, (9, 9, 9, 9)), fill='center', graphic='Convert.png')]))

    arrow = ctl.row([glyph_arrowhead(c) for c in GLYPH_COLOURS])
    trash_colours = [GLYPH, DANGER, DANGER_PRESSED, GLYPH_DISABLED]
    trash = ctl.row([glyph_trash(c) for c in trash_colours])
    clear_colours = [GLYPH, ACCENT, ACCENT_PRESSED_BORDER, GLYPH_DISABLED]
    clearg = ctl.row([glyph_clear(c) for c in clear_colours])
    helpg = ctl.row([glyph_help(TEXT2, TEXT2, False), glyph_help(ACCENT, WHITE, True),
                     glyph_help(ACCENT_PRESSED_BOT, WHITE, True), glyph_help(GLYPH_DISABLED, GLYPH_DISABLED, False)])
    closeg = ctl.row([glyph_close_small(GLYPH, None), glyph_close_small(TEXT, rgb('#DCE2E9')),
                      glyph_close_small(TEXT, rgb('#C8D0DA')), glyph_close_small(GLYPH_DISABLED, None)])
    items.append(Item('ArrowHead', [Part(states(arrow))], note='Glyphs: 0 normal, 1 hot, 2 pressed, 3 disabled'))
    items.append(Item('btnDelete', [Part(states(trash))]))
    items.append(Item('btnClear', [Part(states(clearg))]))
    # The help button has no body: its glyph states colour its caption.
    items.append(Item('btnHelp', [Part(states(helpg, fonts=[TEXT2, ACCENT_TEXT, ACCENT_PRESSED_BORDER,
                                                             TEXT_DISABLED]))]))
    items.append(Item('btnBalloonClose', [Part(states(closeg))]))

    chk_on, chk_off = ctl.row(check_states(True)), ctl.row(check_states(False))
    rad_on, rad_off = ctl.row(radio_states(True)), ctl.row(radio_states(False))
    items.append(Item('CheckBox', [Part(states(chk_on)), Part(states(chk_off))],
                      note='Check box and radio button: part 0 checked, part 1 unchecked'))
    items.append(Item('RadioButton', [Part(states(rad_on)), Part(states(rad_off))]))

    edit = ctl.row(edit_states())
    browse = ctl.row(browse_body_states())
    folderg = ctl.row([glyph_folder(c) for c in GLYPH_COLOURS])
    items.append(Item('Edit', [Part(states(edit, (4, 4, 4, 4)))], note='Edit frame: 0 normal, 1 hot, 2 pressed, '
                                                                        '3 disabled'))
    for name in ('btnedtPath', 'ButtonEdit'):
        items.append(Item(name, [Part(states(edit, (4, 4, 4, 4))), Part(states(browse, (2, 4, 4, 4))),
                                 Part(states(folderg))],
                          note='Button edit: part 0 frame, part 1 button body, part 2 glyph'
                          if name == 'btnedtPath' else None))

    card = ctl.row([panel_card(), Canvas(8, 8)])
    items.append(Item('Panel', [Part([State(card[1], margins=(2, 2, 2, 2), color=SURFACE)])],
                      note='Panels: "Panel" lets the window show through, "Panel1" is the file list\'s card; '
                           'Color is what their controls inherit'))
    items.append(Item('Panel1', [Part([State(card[0], margins=(7, 7, 7, 7), color=WHITE)])]))
    group = ctl.row(group_states())
    for name in ('GroupBox', 'gbConvert'):
        gstates = states(group, (6, 6, 6, 6))
        gstates[0].color = SURFACE
        items.append(Item(name, [Part(gstates)], note='Group boxes: 0 normal, 1 hot, 2 as normal, 3 disabled'
                          if name == 'GroupBox' else None))

    prog = ctl.row(list(progress_states(16, 4)))
    prog2 = ctl.row(list(progress_states(18, 5)))
    spaces = (2, 0, 2, 0)
    for name, rects in (('ProgressBar', prog), ('ProgressBar_2', prog2)):
        items.append(Item(name, [Part([State(rects[0], margins=(5, 5, 5, 5), spaces=spaces, font=TEXT),
                                       State(rects[1], margins=(5, 5, 5, 5), spaces=spaces, font=WHITE)])],
                          note='Progress: 0 rest, 1 done; Spaces are the insets of the bar'
                          if name == 'ProgressBar' else None))

    head = ctl.row(header_states() + [header_divider()])
    for name in ('Head', 'Header'):
        items.append(Item(name, [Part(states(head[:3], (0, 0, 0, 1), [TEXT2, TEXT, TEXT])),
                                 Part([State(head[3], margins=(0, 5, 0, 5))])],
                          note='List header: part 0 sections (0 normal, 1 hot, 2 pressed), part 1 divider'
                          if name == 'Head' else None))

    # Scroll bars: part ids as the scroll bar paints them.
    sbtn = ctl.row([scroll_button(s) for s in range(4)])
    arrows = {d: ctl.row([scroll_arrow(d, c) for c in GLYPH_COLOURS]) for d in ('left', 'right', 'up', 'down')}
    thumb_colours = [THUMB, THUMB_HOT, THUMB_PRESSED, THUMB_DISABLED]
    vthumb = ctl.row([scroll_thumb(True, c) for c in thumb_colours])
    hthumb = ctl.row([scroll_thumb(False, c) for c in thumb_colours])
    grip_alpha = [0.55, 0.6, 0.6, 0.0]
    vgrip = ctl.row([scroll_grip(True, a) for a in grip_alpha])
    hgrip = ctl.row([scroll_grip(False, a) for a in grip_alpha])
    corner = Canvas(SB, SB)
    corner.fill_rect(0, 0, SB, SB, SCROLL_TRACK)
    tracks = ctl.row([scroll_track(False), scroll_track(True), corner, size_grip(rgb('#9CA6B3')),
                      size_grip(GLYPH_HOT)])
    sm = (4, 4, 4, 4)
    sb_parts = [
        Part(states(sbtn, sm), pid=0),                                          # left arrow button
        Part(states(hthumb, (6, 4, 6, 4)), pid=1),                              # horizontal thumb
        Part(states(sbtn, sm), pid=2),                                          # right arrow button
        Part([State(tracks[0], margins=(0, 1, 0, 0))], pid=3),                  # horizontal track
        Part(states(arrows['left']), pid=4),
        Part(states(arrows['right']), pid=5),
        Part(states(hgrip), pid=6),
        Part(states(sbtn, sm), pid=7),                                          # up arrow button
        Part(states(vthumb, (4, 6, 4, 6)), pid=8),                              # vertical thumb
        Part(states(sbtn, sm), pid=9),                                          # down arrow button
        Part([State(tracks[1], margins=(1, 0, 0, 0))], pid=10),                 # vertical track
        Part(states(arrows['up']), pid=11),
        Part(states(arrows['down']), pid=12),
        Part(states(vgrip), pid=13),
    ]
    items.append(Item('ScrollBar', sb_parts, note='Scroll bars: 0-6 horizontal (arrow buttons 0 and 2, thumb 1, '
                                                  'track 3, arrow glyphs 4 and 5, grip 6), 7-13 vertical likewise'))
    items.append(Item('SizeGrid', [Part([State(tracks[2])]), Part(states(tracks[3:5]))],
                      note='Corner between two scroll bars: 0 background, 1 grip (0 normal, 1 hot)'))

    # ---- write -----------------------------------------------------------------------------
    forms.save(folder)
    ctl.save(folder)
    conv.save(folder)
    draw_about(folder)
    draw_guide(folder)

    lines = ['<?xml version="1.0" encoding="UTF-8"?>',
             '<!-- Paperlark default skin, drawn by assets/skin/make_default_skin.py. Generated: edit the generator. -->',
             '<Skin>',
             '  <Graphic Name="Controls.png"/>']
    for it in items:
        lines += item_xml(it)
    lines.append('</Skin>')
    with open(os.path.join(folder, 'Controls.xml'), 'w', encoding='utf-8', newline='\n') as f:
        f.write('\n'.join(lines) + '\n')
    return items


OUTPUTS = ('Controls.xml', 'Controls.png', 'Form.png', 'Convert.png', 'About.png', 'Guide.png')


def main(argv):
    if len(argv) != 2:
        sys.stderr.write('usage: make_default_skin.py OUTPUT_FOLDER\n')
        return 2
    build(argv[1])
    return 0


if __name__ == '__main__':
    sys.exit(main(sys.argv))
