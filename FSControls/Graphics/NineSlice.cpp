// Nine-slice drawing of skin images and the colour-key stretch.
#include "BmpUtils.h"
#include "ColorBlend.h"
#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

int RoundEven(double v) { return int(std::nearbyint(v)); }

// Memory DC with one bitmap selected; both released with it.
struct TTempDC {
    HDC DC = nullptr;
    HBITMAP Bitmap = nullptr;
    HGDIOBJ Old = nullptr;
    bool OwnsBitmap = true;
    TTempDC(HDC like, HBITMAP bmp, bool ownsBitmap = true) : DC(CreateCompatibleDC(like)), Bitmap(bmp), OwnsBitmap(ownsBitmap)
    {
        if (DC && Bitmap) Old = SelectObject(DC, Bitmap);
    }
    ~TTempDC()
    {
        if (DC) {
            if (Old) SelectObject(DC, Old);
            DeleteDC(DC);
        }
        if (Bitmap && OwnsBitmap) DeleteObject(Bitmap);
    }
    bool Ok() const { return DC && Bitmap && Old; }
    TTempDC(const TTempDC &) = delete;
    TTempDC &operator=(const TTempDC &) = delete;
};

HBITMAP NewDib(int w, int h, WORD bitCount)
{
    BITMAPINFO bi{};
    bi.bmiHeader = {sizeof(BITMAPINFOHEADER), w, h, 1, bitCount, BI_RGB, 0, 0, 0, 0, 0};
    void *bits = nullptr;
    return CreateDIBSection(nullptr, &bi, DIB_RGB_COLORS, &bits, nullptr, 0);
}

// The alpha intermediate is kept between calls (main thread only): fresh memory of a window's size
// costs more to fault in than the drawing itself.
HBITMAP IntermediateDib(int w, int h)
{
    static HBITMAP cached = nullptr;
    static int cw = 0, ch = 0;
    if (!cached || w > cw || h > ch) {
        if (cached) DeleteObject(cached);
        cw = std::max(w, cw);
        ch = std::max(h, ch);
        cached = NewDib(cw, ch, 32);
        if (!cached) cw = ch = 0;
    }
    return cached;
}

enum TPart { pTopLeft, pTopRight, pBottomLeft, pBottomRight, pTop, pLeft, pRight, pBottom, pCentre };

bool PartInMode(TPart p, int mode)
{
    static const uint16_t modes[] = {
        1 << 0 | 1 << 1 | 1 << 3 | 1 << 6,   // top-left
        1 << 0 | 1 << 1 | 1 << 5 | 1 << 6,   // top-right
        1 << 0 | 1 << 1 | 1 << 3 | 1 << 8,   // bottom-left
        1 << 0 | 1 << 1 | 1 << 5 | 1 << 8,   // bottom-right
        1 << 0 | 1 << 1 | 1 << 4 | 1 << 6,   // top edge
        1 << 0 | 1 << 1 | 1 << 3 | 1 << 7,   // left edge
        1 << 0 | 1 << 1 | 1 << 5 | 1 << 7,   // right edge
        1 << 0 | 1 << 1 | 1 << 4 | 1 << 8,   // bottom edge
        1 << 0 | 1 << 2 | 1 << 4 | 1 << 7,   // centre
    };
    return mode >= 0 && mode <= 8 && (modes[p] >> mode) & 1;
}

}   // namespace

namespace {

// A top-down 32-bit DIB section selected into its own memory DC, grown on demand. Making memory
// DCs and selecting bitmaps is what costs under Wine (milliseconds for a DC made without a
// reference DC), so the keyed stretch keeps its three per thread.
class TScratchDib {
public:
    TScratchDib() = default;
    TScratchDib(const TScratchDib &) = delete;
    TScratchDib &operator=(const TScratchDib &) = delete;
    ~TScratchDib() { Free(); }
    // At least w x h; the contents are whatever the last user left.
    bool Ensure(int w, int h)
    {
        if (FDC && w <= FW && h <= FH) return true;
        w = std::max(w, FW);
        h = std::max(h, FH);
        Free();
        FDC = CreateCompatibleDC(nullptr);
        BITMAPINFO bi{};
        bi.bmiHeader = {sizeof(BITMAPINFOHEADER), w, -h, 1, 32, BI_RGB, 0, 0, 0, 0, 0};
        void *bits = nullptr;
        FBitmap = CreateDIBSection(nullptr, &bi, DIB_RGB_COLORS, &bits, nullptr, 0);
        if (!FDC || !FBitmap) {
            Free();
            return false;
        }
        FOld = SelectObject(FDC, FBitmap);
        FBits = static_cast<uint32_t *>(bits);
        FW = w;
        FH = h;
        SetStretchBltMode(FDC, COLORONCOLOR);
        return true;
    }
    HDC DC() const { return FDC; }
    uint32_t *Row(int y) const { return FBits + size_t(y) * FW; }

private:
    void Free()
    {
        if (FDC) {
            if (FOld) SelectObject(FDC, FOld);
            DeleteDC(FDC);
        }
        if (FBitmap) DeleteObject(FBitmap);
        FDC = nullptr;
        FBitmap = nullptr;
        FOld = nullptr;
        FBits = nullptr;
        FW = FH = 0;
    }
    HDC FDC = nullptr;
    HBITMAP FBitmap = nullptr;
    HGDIOBJ FOld = nullptr;
    uint32_t *FBits = nullptr;
    int FW = 0, FH = 0;
};

}   // namespace

// The mask method in DIB sections: the source piece is copied (and stretched nearest-neighbour),
// then one pass turns key pixels into a white mask and a black copy; the destination is ANDed with
// the mask and ORed with the copy. Alpha bytes come out 0 in 32-bit destinations, as with 24-bit
// bitmaps. Stretching keeps pixel values, so keying after the stretch equals keying before it.
bool StretchBltKeyed(HDC destDC, int dx, int dy, int dw, int dh, HDC srcDC, int sx, int sy, int sw, int sh, TColor colour)
{
    // As TransparentBlt: no mirroring.
    if (dw <= 0 || sw <= 0 || dh <= 0 || sh <= 0) return false;
    thread_local TScratchDib source, stretched, mask;
    if (!source.Ensure(sw, sh) || !mask.Ensure(dw, dh)) return false;
    // Parts of the source rectangle outside its bitmap read as black.
    for (int y = 0; y < sh; ++y) std::memset(source.Row(y), 0, size_t(sw) * 4);
    BitBlt(source.DC(), 0, 0, sw, sh, srcDC, sx, sy, SRCCOPY);
    const TScratchDib *copy = &source;
    if (dw != sw || dh != sh) {
        if (!stretched.Ensure(dw, dh)) return false;
        StretchBlt(stretched.DC(), 0, 0, dw, dh, source.DC(), 0, 0, sw, sh, SRCCOPY);
        copy = &stretched;
    }
    GdiFlush();
    const uint32_t key = uint32_t(ColorToRGB(colour));
    const uint32_t keyBgr = ((key & 0xFF) << 16) | (key & 0xFF00) | ((key >> 16) & 0xFF);
    size_t keyed = 0;
    for (int y = 0; y < dh; ++y) {
        uint32_t *c = copy->Row(y), *m = mask.Row(y);
        for (int x = 0; x < dw; ++x) {
            const uint32_t rgb = c[x] & 0x00FFFFFF;
            if (rgb == keyBgr) {
                m[x] = 0x00FFFFFF;
                c[x] = 0;
                ++keyed;
            } else {
                m[x] = 0;
                c[x] = rgb;
            }
        }
    }
    // No key pixel: the copy alone; only key pixels: the mask alone (it still clears alpha).
    if (keyed == 0) return BitBlt(destDC, dx, dy, dw, dh, copy->DC(), 0, 0, SRCCOPY) != FALSE;
    if (!BitBlt(destDC, dx, dy, dw, dh, mask.DC(), 0, 0, SRCAND)) return false;
    if (keyed == size_t(dw) * size_t(dh)) return true;
    return BitBlt(destDC, dx, dy, dw, dh, copy->DC(), 0, 0, SRCPAINT) != FALSE;
}

bool DrawNineSlice(HDC destDC, const TRect &destRect, HBITMAP bitmap, const TRect &srcRect, const TMargins &srcMargins,
                   const TMargins &destMargins, uint8_t transparencyMode, TColor transparentColour, uint8_t sliceMode,
                   const TRect *clip)
{
    // The caller's stretch mode and clip region come back afterwards.
    const int oldStretch = SetStretchBltMode(destDC, COLORONCOLOR);
    HRGN savedClip = CreateRectRgn(0, 0, 0, 0);
    const int hadClip = savedClip ? GetClipRgn(destDC, savedClip) : -1;
    struct RestoreDest {
        HDC dc;
        int stretch, had;
        HRGN rgn;
        ~RestoreDest()
        {
            SetStretchBltMode(dc, stretch);
            if (had == 1) SelectClipRgn(dc, rgn);
            else if (had == 0) SelectClipRgn(dc, nullptr);
            if (rgn) DeleteObject(rgn);
        }
    } restoreDest{destDC, oldStretch, hadClip, savedClip};

    const int W = destRect.Width(), H = destRect.Height();
    if (W < 1 || H < 1) return false;
    // Every path honours clip (the caller's region comes back above).
    if (clip) IntersectClipRect(destDC, clip->Left, clip->Top, clip->Right, clip->Bottom);
    HDC srcDC = CreateCompatibleDC(destDC);
    if (!srcDC) return false;
    HGDIOBJ oldBmp = SelectObject(srcDC, bitmap);
    struct ReleaseSrc {
        HDC dc;
        HGDIOBJ old;
        ~ReleaseSrc()
        {
            if (old) SelectObject(dc, old);
            DeleteDC(dc);
        }
    } releaseSrc{srcDC, oldBmp};
    const int srcW = srcRect.Width(), srcH = srcRect.Height();

    // Whole image in one piece.
    if (sliceMode == 0 && !srcMargins.Left && !srcMargins.Right && !srcMargins.Top && !srcMargins.Bottom) {
        switch (transparencyMode) {
        case 0:
            return StretchBlt(destDC, destRect.Left, destRect.Top, W, H, srcDC, srcRect.Left, srcRect.Top, srcW, srcH, SRCCOPY) != FALSE;
        case 1:
            return StretchBltKeyed(destDC, destRect.Left, destRect.Top, W, H, srcDC, srcRect.Left, srcRect.Top, srcW, srcH,
                                   transparentColour);
        case 2:
            // The source is brought to the destination size (the background keeps its pixels).
            // Blending writes a DIB section's pixels directly, past any clipping: clipped draws
            // take the intermediate below, which reaches the destination through GDI.
            if (!clip && hadClip != 1)
                return AlphaBlendDC(destDC, destRect.Left, destRect.Top, W, H, srcDC, srcRect.Left, srcRect.Top, srcW, srcH, 0x01FF0000);
            break;
        default:
            return false;
        }
    }
    if (transparencyMode > 2) return false;

    int sl = srcMargins.Left, sr = srcMargins.Right, st = srcMargins.Top, sb = srcMargins.Bottom;
    int sm = std::max(0, srcW - sl - sr), smv = std::max(0, srcH - st - sb);
    int dl = destMargins.Left, dr = destMargins.Right, dt = destMargins.Top, db = destMargins.Bottom;
    const int dw = W - dl - dr, dh = H - dt - db;
    if ((sliceMode == 0 || sliceMode == 1 || sliceMode == 6 || sliceMode == 7 || sliceMode == 8) && dw < 0 && dl + dr > 0) {
        const double ratio = double(-dw) / double(dl + dr);
        sl -= RoundEven(sl * ratio);
        sr -= RoundEven(sr * ratio);
        sm -= dw;
        dl -= RoundEven(dl * ratio);
        dr -= RoundEven(dr * ratio);
        if (W - sl - sr > 0) {
            ++sl;
            ++dl;
        }
    }
    if ((sliceMode == 0 || sliceMode == 1 || sliceMode == 3 || sliceMode == 4 || sliceMode == 5) && dh < 0 && dt + db > 0) {
        const double ratio = double(-dh) / double(dt + db);
        st -= RoundEven(st * ratio);
        sb -= RoundEven(sb * ratio);
        smv -= dh;
        dt -= RoundEven(dt * ratio);
        db -= RoundEven(db * ratio);
        if (H - st - sb > 0) {
            ++st;
            ++dt;
        }
    }
    // The grown middle must not reach past the source image.
    sm = std::max(0, std::min(sm, srcW - sl - sr));
    smv = std::max(0, std::min(smv, srcH - st - sb));

    POINT oldSrcOrg{};
    // Source pieces are given from srcRect's corner: logical (0, 0) is its top-left pixel.
    SetWindowOrgEx(srcDC, -srcRect.Left, -srcRect.Top, &oldSrcOrg);
    OffsetWindowOrgEx(destDC, -destRect.Left, -destRect.Top, nullptr);
    struct RestoreOrigins {
        HDC src, dest;
        POINT srcOrg;
        LONG dx, dy;
        ~RestoreOrigins()
        {
            SetWindowOrgEx(src, srcOrg.x, srcOrg.y, nullptr);
            OffsetWindowOrgEx(dest, dx, dy, nullptr);
        }
    } restoreOrigins{srcDC, destDC, oldSrcOrg, destRect.Left, destRect.Top};

    // The mode's destination area.
    TRect R(0, 0, W, H);
    switch (sliceMode) {
    case 3: R = TRect(0, 0, dl, H); break;
    case 5: R = TRect(W - dr, 0, W, H); break;
    case 6: R = TRect(0, 0, W, dt); break;
    case 8: R = TRect(0, H - db, W, H); break;
    default: break;
    }
    auto drawn = [&](TPart p) { return PartInMode(p, sliceMode); };
    const int e = drawn(pTopLeft) || drawn(pBottomLeft) || sliceMode == 7 ? dl : 0;
    const int l = drawn(pTopRight) || drawn(pBottomRight) || sliceMode == 7 ? dr : 0;
    const int f = drawn(pTopLeft) || drawn(pTopRight) || sliceMode == 4 ? dt : 0;
    const int o = drawn(pBottomLeft) || drawn(pBottomRight) || sliceMode == 4 ? db : 0;
    const int u = std::max(0, W - e - l), v = std::max(0, H - f - o);

    struct TGeom { int x, y, w, h, sx, sy, sw, sh; };
    auto geom = [&](TPart p) -> TGeom {
        switch (p) {
        case pTopLeft: return {R.Left, R.Top, dl, dt, 0, 0, sl, st};
        case pTopRight: return {R.Right - dr, R.Top, dr, dt, sl + sm, 0, sr, st};
        case pBottomLeft: return {R.Left, R.Bottom - db, dl, db, 0, st + smv, sl, sb};
        case pBottomRight: return {R.Right - dr, R.Bottom - db, dr, db, sl + sm, st + smv, sr, sb};
        case pTop: return {R.Left + e, R.Top, u, dt, sl, 0, sm, st};
        case pLeft: return {R.Left, R.Top + f, dl, v, 0, st, sl, smv};
        case pRight: return {R.Right - dr, R.Top + f, dr, v, sl + sm, st, sr, smv};
        case pBottom: return {R.Left + e, R.Bottom - db, u, db, sl, st + smv, sm, sb};
        default: return {R.Left + e, R.Top + f, u, v, sl, st, sm, smv};
        }
    };
    static const TPart orders[3][9] = {
        {pTopLeft, pTopRight, pBottomLeft, pBottomRight, pCentre, pTop, pLeft, pRight, pBottom},
        {pTopLeft, pTopRight, pBottomLeft, pBottomRight, pTop, pLeft, pCentre, pRight, pBottom},
        {pTopLeft, pTopRight, pBottomLeft, pBottomRight, pTop, pBottom, pLeft, pRight, pCentre},
    };

    HDC target = destDC;
    HBITMAP interBmp = nullptr;
    if (transparencyMode == 2) interBmp = IntermediateDib(W, H);
    TTempDC inter(destDC, interBmp, false);
    if (transparencyMode == 2) {
        if (!inter.Ok()) return false;
        SetStretchBltMode(inter.DC, COLORONCOLOR);
        BitBlt(inter.DC, 0, 0, W, H, destDC, 0, 0, SRCCOPY);
        target = inter.DC;
    }
    bool result = true;
    for (TPart p : orders[transparencyMode]) {
        if (!drawn(p)) continue;
        TGeom g = geom(p);
        // Never read outside the source rectangle.
        const int sx0 = std::max(0, g.sx), sy0 = std::max(0, g.sy);
        const int sx1 = std::min(srcW, g.sx + g.sw), sy1 = std::min(srcH, g.sy + g.sh);
        if (g.w <= 0 || g.h <= 0 || sx1 <= sx0 || sy1 <= sy0) continue;
        g.sx = sx0;
        g.sy = sy0;
        g.sw = sx1 - sx0;
        g.sh = sy1 - sy0;
        switch (transparencyMode) {
        case 0: result = StretchBlt(target, g.x, g.y, g.w, g.h, srcDC, g.sx, g.sy, g.sw, g.sh, SRCCOPY) != FALSE; break;
        case 1: result = StretchBltKeyed(target, g.x, g.y, g.w, g.h, srcDC, g.sx, g.sy, g.sw, g.sh, transparentColour); break;
        default: AlphaBlendDC(target, g.x, g.y, g.w, g.h, srcDC, g.sx, g.sy, g.sw, g.sh, 0x01FF0000); break;
        }
    }
    if (transparencyMode == 2) {
        GdiFlush();
        result = BitBlt(destDC, 0, 0, W, H, inter.DC, 0, 0, SRCCOPY) != FALSE;
    }
    return result;
}
