// The colour-key stretch as it was drawn before (the mask method with four GDI bitmaps and a
// screen DC per call): the reference the keyed tests compare against and the benchmark's "before".
#pragma once
#include "Graphics.h"

// Key pixels keep the destination and the others take the stretched source; the result returned is
// that of the final SRCPAINT blit only.
inline bool ReferenceKeyed(HDC destDC, int dx, int dy, int dw, int dh, HDC srcDC, int sx, int sy, int sw, int sh, TColor colour)
{
    HDC screen = GetDC(nullptr);
    auto dib24 = [](int w, int h) {
        BITMAPINFO bi{};
        bi.bmiHeader = {sizeof(BITMAPINFOHEADER), w, h, 1, 24, BI_RGB, 0, 0, 0, 0, 0};
        void *bits = nullptr;
        return CreateDIBSection(nullptr, &bi, DIB_RGB_COLORS, &bits, nullptr, 0);
    };
    HBITMAP bmps[4] = {dib24(sw, sh), CreateBitmap(sw, sh, 1, 1, nullptr), CreateCompatibleBitmap(screen, dw, dh),
                       dib24(dw, dh)};
    HDC dcs[4];
    HGDIOBJ olds[4];
    for (int i = 0; i < 4; ++i) {
        dcs[i] = CreateCompatibleDC(screen);
        olds[i] = SelectObject(dcs[i], bmps[i]);
    }
    HDC copy = dcs[0], mask = dcs[1], smask = dcs[2], scopy = dcs[3];
    BitBlt(copy, 0, 0, sw, sh, srcDC, sx, sy, SRCCOPY);
    SetBkColor(mask, RGB(0, 0, 0));
    SetTextColor(mask, RGB(255, 255, 255));
    BitBlt(mask, 0, 0, sw, sh, nullptr, 0, 0, BLACKNESS);
    SetBkColor(copy, ColorToRGB(colour));
    // Colour-to-monochrome conversion makes pixels equal to copy's background colour (the key)
    // white, so XOR over the black mask leaves 1 at key pixels and 0 elsewhere.
    BitBlt(mask, 0, 0, sw, sh, copy, 0, 0, SRCINVERT);
    SetBkColor(copy, RGB(0, 0, 0));
    SetTextColor(copy, RGB(255, 255, 255));
    // Monochrome-to-colour conversion uses copy's text and background colours, so key pixels AND
    // to black while the rest stay as they were.
    BitBlt(copy, 0, 0, sw, sh, mask, 0, 0, SRCAND);
    SetStretchBltMode(smask, COLORONCOLOR);
    StretchBlt(smask, 0, 0, dw, dh, mask, 0, 0, sw, sh, SRCCOPY);
    SetStretchBltMode(scopy, COLORONCOLOR);
    StretchBlt(scopy, 0, 0, dw, dh, copy, 0, 0, sw, sh, SRCCOPY);
    // With smask's default text and background colours the stretched mask is white at key pixels,
    // so AND keeps the destination there and clears it elsewhere, ready for the OR of scopy.
    BitBlt(destDC, dx, dy, dw, dh, smask, 0, 0, SRCAND);
    const bool ok = BitBlt(destDC, dx, dy, dw, dh, scopy, 0, 0, SRCPAINT) != FALSE;
    for (int i = 0; i < 4; ++i) {
        SelectObject(dcs[i], olds[i]);
        DeleteDC(dcs[i]);
        DeleteObject(bmps[i]);
    }
    ReleaseDC(nullptr, screen);
    return ok;
}
