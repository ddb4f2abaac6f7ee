/*
 * Turns the non-transparent pixels of a pf24bit or pf32bit bitmap into a region or a region-data
 * block, remaps that block's rectangles for a resized nine-grid window, and adds pixel helpers:
 * alpha fills, row copies, grey conversion, grey GDI+ drawing and image loaders.
 * BitmapToRegionData wraps BitmapToRegion, and ScaleRegionData works on its block, whose
 * rectangles are relative to the rect's top-left corner. Pixels are stored blue, green, red (then
 * alpha); Rgb and RgbKey both pack them as 0x00RRGGBB, so keys compare directly.
 */
#include "BmpUtils.h"
#include "ColorBlend.h"
#include "GPGraphics.h"
#include "GraphicsIO.h"
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

// Each edge is clamped on its own: (-5, 3, 120, 50) in a 100 x 40 bitmap gives (0, 3, 100, 40).
// Callers check for a width or height of zero or less.
TRect Clamp(const TRect &r, int w, int h)
{
    return TRect(std::clamp<LONG>(r.Left, 0, w), std::clamp<LONG>(r.Top, 0, h), std::clamp<LONG>(r.Right, 0, w),
                 std::clamp<LONG>(r.Bottom, 0, h));
}

// Under the default rounding mode halves go to even: 2.5 gives 2 and 3.5 gives 4.
int RoundEven(double v) { return int(std::nearbyint(v)); }

uint32_t RgbKey(TColor colour)
{
    const COLORREF c = ColorToRGB(colour);
    return uint32_t(GetRValue(c)) << 16 | uint32_t(GetGValue(c)) << 8 | GetBValue(c);
}

// 0x00RRGGBB of pixel x of a pf24bit or pf32bit row.
inline uint32_t Rgb(const uint8_t *row, int x, int bytes)
{
    const uint8_t *p = row + ptrdiff_t(x) * bytes;
    return uint32_t(p[2]) << 16 | uint32_t(p[1]) << 8 | p[0];
}

}   // namespace

// ---- Regions ----------------------------------------------------------------------------------

HRGN BitmapToRegion(TBitmap *bitmap, const TRect &rect, TColor colour)
{
    if (!bitmap || (bitmap->PixelFormat() != pf24bit && bitmap->PixelFormat() != pf32bit) || bitmap->Empty()) return nullptr;
    // Only pixels inside the bitmap are read.
    const TRect r = Clamp(rect, bitmap->Width(), bitmap->Height());
    const int w = r.Width(), h = r.Height();
    if (w <= 0 || h <= 0) return nullptr;
    const int bytes = bitmap->PixelFormat() == pf32bit ? 4 : 3;
    // Alpha 0 counts as transparent only for pf32bit with clNone; otherwise a pixel is transparent
    // when its RGB equals the key.
    const bool alphaTest = bytes == 4 && colour == clNone;
    const uint32_t key = RgbKey(colour);
    // The starting rectangle (0, 0, W + 1, H + 1) minus the transparent runs equals the opaque
    // runs plus the extra column and row; built in one call.
    std::vector<RECT> rects;
    for (int y = 0; y < h; ++y) {
        const uint8_t *row = static_cast<const uint8_t *>(bitmap->ScanLine(r.Top + y));
        int x = 0;
        while (x < w) {
            auto transparent = [&](int cx) {
                const uint8_t *p = row + ptrdiff_t(r.Left + cx) * bytes;
                return alphaTest ? p[3] == 0 : Rgb(row, r.Left + cx, bytes) == key;
            };
            while (x < w && transparent(x)) ++x;
            if (x >= w) break;
            const int x0 = x;
            while (x < w && !transparent(x)) ++x;
            // A run that reaches the right edge ends at w + 1, so it already covers the extra
            // column.
            rects.push_back(RECT{x0, y, x == w ? w + 1 : x, y + 1});
        }
        // Adds the extra column's pixel when the row has no run ending at w + 1. With w = 4, O O T
        // T gives runs 0..2 and 4..5, while O O T O gives only 0..2 and 3..5. The top test catches
        // rows with no run at all.
        if (rects.empty() || rects.back().top != y || rects.back().right != w + 1) rects.push_back(RECT{w, y, w + 1, y + 1});
    }
    rects.push_back(RECT{0, h, w + 1, h + 1});
    // The block is the header followed by the rectangles, in the top-to-bottom, left-to-right
    // order in which they were pushed.
    std::vector<uint8_t> block(sizeof(RGNDATAHEADER) + rects.size() * sizeof(RECT));
    auto *data = reinterpret_cast<RGNDATA *>(block.data());
    data->rdh.dwSize = sizeof(RGNDATAHEADER);
    data->rdh.iType = RDH_RECTANGLES;
    data->rdh.nCount = DWORD(rects.size());
    data->rdh.nRgnSize = DWORD(rects.size() * sizeof(RECT));
    data->rdh.rcBound = RECT{0, 0, w + 1, h + 1};
    std::memcpy(data->Buffer, rects.data(), rects.size() * sizeof(RECT));
    return ExtCreateRegion(nullptr, DWORD(block.size()), data);
}

RGNDATA *BitmapToRegionData(TBitmap *bitmap, const TRect &rect, TColor colour)
{
    HRGN rgn = BitmapToRegion(bitmap, rect, colour);
    if (!rgn) return nullptr;
    // The first call asks for the size and the second fills the block. The region is deleted
    // either way, and the caller owns the block.
    const DWORD size = GetRegionData(rgn, 0, nullptr);
    RGNDATA *data = nullptr;
    if (int(size) > 0) {
        data = static_cast<RGNDATA *>(std::malloc(size));
        if (data && !GetRegionData(rgn, size, data)) {
            std::free(data);
            data = nullptr;
        }
    }
    DeleteObject(rgn);
    return data;
}

int RegionDataSize(const RGNDATA *data)
{
    if (!data || data->rdh.iType != RDH_RECTANGLES) return 0;
    return int(sizeof(RGNDATAHEADER) + data->rdh.nCount * sizeof(RECT));
}

namespace {
// One axis of the nine-grid mapping.
struct TAxisMap {
    // These are the source left margin, middle and right margin sizes, the same three for the
    // destination, and the destination pixels per source pixel for each part.
    int sl, sm, sr, dl, dm, dr;
    double kL, kM, kR;
    TAxisMap(int srcSize, int srcLo, int srcHi, int dstLo, int dstHi, int newSize)
        : sl(srcLo), sm(std::max(0, srcSize - srcLo - srcHi)), sr(srcHi), dl(dstLo), dm(newSize - dstLo - dstHi), dr(dstHi)
    {
        // When the destination margins do not fit, both sets shrink by the same ratio and the
        // middle vanishes. Example: a source of 30 with margins 10 and 10, mapped to size 14 with
        // margins 10 and 10, gives dm = -6, ratio 0.3, sl = sr = 7 and sm = 16. Then 14 - 7 - 7 is
        // 0, so dl = dr = 7 and dm = 0.
        if (dm < 0 && dl + dr > 0) {
            const double ratio = double(-dm) / double(dl + dr);
            sl -= RoundEven(sl * ratio);
            sr -= RoundEven(sr * ratio);
            sm -= dm;
            if (newSize - sl - sr < 1) {
                dl -= RoundEven(dl * ratio);
                dr -= RoundEven(dr * ratio);
            } else {
                dl = dl + 1 - RoundEven(dl * ratio);
                dr -= RoundEven(dr * ratio);
                sl += 1;
            }
            dm = 0;
        } else if (dm < 0) {
            dm = 0;
        }
        // An empty source part gets factor 1, which avoids a division by zero.
        kL = sl ? double(dl) / sl : 1.0;
        kM = sm ? double(dm) / sm : 1.0;
        kR = sr ? double(dr) / sr : 1.0;
    }
    // The right part is measured back from the end, so the source end sl + sm + sr lands on dl +
    // dm + dr. In the example above, a = 30 gives 14, a = 20 gives 7 and a = 3 gives 3.
    LONG Map(LONG a) const
    {
        if (a < sl) return RoundEven(a * kL);
        if (a < sl + sm) return RoundEven((a - sl) * kM) + dl;
        return dl + dm + dr - RoundEven((sl + sm + sr - a) * kR);
    }
};
}   // namespace

void ScaleRegionData(RGNDATA *data, const TRect &srcRect, const TMargins &srcMargins, const TMargins &dstMargins,
                     int newW, int newH)
{
    if (!data || data->rdh.iType != RDH_RECTANGLES) return;
    // Only srcRect's width and height are used. Each rectangle edge is mapped on its own axis.
    const TAxisMap hx(srcRect.Width(), srcMargins.Left, srcMargins.Right, dstMargins.Left, dstMargins.Right, newW);
    const TAxisMap vy(srcRect.Height(), srcMargins.Top, srcMargins.Bottom, dstMargins.Top, dstMargins.Bottom, newH);
    auto *rects = reinterpret_cast<RECT *>(data->Buffer);
    for (DWORD i = 0; i < data->rdh.nCount; ++i) {
        rects[i].left = hx.Map(rects[i].left);
        rects[i].right = hx.Map(rects[i].right);
        rects[i].top = vy.Map(rects[i].top);
        rects[i].bottom = vy.Map(rects[i].bottom);
    }
}

// ---- Pixels -----------------------------------------------------------------------------------

void StretchDrawToDC(TBitmap *bitmap, HDC dc, const TRect &rect)
{
    TCanvas canvas;
    canvas.SetHandle(dc);
    canvas.StretchDraw(rect, bitmap);
    canvas.SetHandle(nullptr);
}

void SetBitmapRectAlpha(TBitmap *bitmap, const TRect &rect, uint8_t alpha)
{
    if (!bitmap || bitmap->PixelFormat() != pf32bit || bitmap->Empty()) return;
    const TRect r = Clamp(rect, bitmap->Width(), bitmap->Height());
    for (int y = r.Top; y < r.Bottom; ++y) {
        auto *row = static_cast<uint8_t *>(bitmap->ScanLine(y));
        for (int x = r.Left; x < r.Right; ++x) row[x * 4 + 3] = alpha;
    }
}

void SetBitmapAlpha(TBitmap *bitmap, uint8_t alpha)
{
    if (bitmap) SetBitmapRectAlpha(bitmap, Rect(0, 0, bitmap->Width(), bitmap->Height()), alpha);
}

void CopyPixelsToBitmap(TBitmap *source, TBitmap *dest, const TRect &rect, int destRow, int destCol)
{
    if (!source || !dest || source->PixelFormat() != pf32bit || dest->PixelFormat() != pf32bit) return;
    if (source->Empty() || dest->Empty()) return;
    for (int i = 0; i < rect.Height(); ++i) {
        const int sr = rect.Top + i, dr = destRow + i;
        if (sr < 0 || sr >= source->Height() || dr < 0 || dr >= dest->Height()) continue;
        // Columns inside both bitmaps.
        const int skip = std::max({0, -int(rect.Left), -destCol});
        const int end = std::min({int(rect.Width()), source->Width() - int(rect.Left), dest->Width() - destCol});
        // skip and end are the same for every row, so an empty span ends the whole copy.
        if (end <= skip) return;
        const auto *sp = static_cast<const uint32_t *>(source->ScanLine(sr)) + rect.Left + skip;
        auto *dp = static_cast<uint32_t *>(dest->ScanLine(dr)) + destCol + skip;
        // memmove allows source and dest to be one bitmap with overlapping areas.
        if (sp != dp) std::memmove(dp, sp, size_t(end - skip) * 4);
    }
}

void CopyBitmapPixels(TBitmap *dest, TBitmap *source)
{
    if (!dest || !source || dest->Empty() || source->Empty()) return;
    if (dest->Width() != source->Width() || dest->Height() != source->Height() || dest->PixelFormat() != source->PixelFormat())
        return;
    // pf24bit rows are padded to 4 bytes: width 5 gives (120 + 31) / 32 * 4 = 16 bytes. Other
    // formats copy nothing.
    size_t bytes;
    if (source->PixelFormat() == pf24bit)
        bytes = size_t(((source->Width() * 24 + 31) / 32) * 4);
    else if (source->PixelFormat() == pf32bit)
        bytes = size_t(source->Width()) * 4;
    else
        return;
    for (int y = 0; y < source->Height(); ++y) std::memcpy(dest->ScanLine(y), source->ScanLine(y), bytes);
}

bool CopyBitmapRect(TBitmap *source, const TRect &rect, TBitmap *dest)
{
    if (!source || !dest) return false;
    int bpp;
    switch (source->PixelFormat()) {
    case pf1bit: bpp = 1; break;
    case pf4bit: bpp = 4; break;
    case pf8bit: bpp = 8; break;
    case pf15bit:
    case pf16bit: bpp = 16; break;
    case pf24bit: bpp = 24; break;
    case pf32bit: bpp = 32; break;
    default: return false;
    }
    const TRect r = Clamp(rect, source->Width(), source->Height());
    dest->SetPixelFormat(source->PixelFormat());
    dest->SetSize(std::max<LONG>(0, r.Width()), std::max<LONG>(0, r.Height()));
    if (bpp <= 8) dest->SetColorTable(source->ColorTable());
    if (dest->Empty()) return true;
    // Whole bytes from the first byte that holds the left edge.
    const size_t start = size_t(r.Left) * bpp / 8;
    // The copy is no longer than the destination row, nor than what remains of the source row
    // after start.
    const size_t bytes = std::min<size_t>(size_t(dest->RowBytes()), size_t(source->RowBytes()) - start);
    for (int i = 0; i < r.Height(); ++i)
        std::memcpy(dest->ScanLine(i), static_cast<const uint8_t *>(source->ScanLine(r.Top + i)) + start, bytes);
    return true;
}

void GrayBitmap(TBitmap *bitmap, TColor colour)
{
    if (!bitmap || bitmap->Empty()) return;
    if (bitmap->PixelFormat() != pf24bit && bitmap->PixelFormat() != pf32bit) bitmap->SetPixelFormat(pf24bit);
    const int bytes = bitmap->PixelFormat() == pf32bit ? 4 : 3;
    const bool all = colour == clNone;
    const uint32_t key = RgbKey(colour);
    for (int y = 0; y < bitmap->Height(); ++y) {
        auto *row = static_cast<uint8_t *>(bitmap->ScanLine(y));
        for (int x = 0; x < bitmap->Width(); ++x) {
            uint8_t *p = row + ptrdiff_t(x) * bytes;
            if (!all && Rgb(row, x, bytes) == key) continue;
            // The weights add up to 256, so white stays 255 and pure red gives (77 x 255 + 128) >>
            // 8 = 77. A pf32bit alpha byte is left as it was.
            const uint8_t g = uint8_t((77 * p[2] + 150 * p[1] + 29 * p[0] + 128) >> 8);
            p[0] = p[1] = p[2] = g;
        }
    }
}

TBitmap *CreateGrayedBitmap(TBitmap *bitmap, const TRect &rect, int mode, TColor transparentColour)
{
    if (!bitmap) return nullptr;
    auto *result = new TBitmap(std::max<LONG>(0, rect.Width()), std::max<LONG>(0, rect.Height()), mode == 2 ? pf32bit : pf24bit);
    try {
        TColor key = clNone;
        if (mode == 2) {
            // Raw pixels are copied only when the source is pf32bit too. The key stays clNone, so
            // every pixel greys and the alpha bytes survive.
            CopyPixelsToBitmap(bitmap, result, rect, 0, 0);
        } else if (!result->Empty()) {
            result->Canvas()->CopyRect(Rect(0, 0, rect.Width(), rect.Height()), bitmap->Canvas(), rect);
            // A colour-keyed part keeps its key colour; an opaque part is grey everywhere.
            if (mode == 1) key = transparentColour != clDefault && transparentColour != clNone ? transparentColour : result->TransparentColor();
        }
        GrayBitmap(result, key);
    } catch (...) {
        // The caller owns the result only when no exception escapes.
        delete result;
        throw;
    }
    return result;
}

void DrawGPGraphic(TCanvas *canvas, TGraphic *graphic, const TRect &rect)
{
    if (!canvas || !graphic || graphic->Empty()) return;
    if (auto *gp = dynamic_cast<TGPGraphic *>(graphic)) {
        TGPImage *img = gp->Image();
        if (!img) return;
        // GDI+ multiplies the colour row by the matrix, so red, green and blue each become 0.299 R
        // + 0.587 G + 0.114 B, while alpha passes through unchanged.
        Gdiplus::ColorMatrix m{};
        const float lum[3] = {0.299f, 0.587f, 0.114f};
        for (int i = 0; i < 3; ++i)
            for (int j = 0; j < 3; ++j) m.m[i][j] = lum[i];
        m.m[3][3] = 1;
        m.m[4][4] = 1;
        TOwned<TGPGraphics> g(new TGPGraphics(canvas->Handle()));
        TGPImageAttributes attr;
        attr.SetColorMatrix(m, Gdiplus::ColorMatrixFlagsDefault, Gdiplus::ColorAdjustTypeBitmap);
        g->DrawImage(img, MakeRect(rect), 0, 0, int(img->GetWidth()), int(img->GetHeight()), Gdiplus::UnitPixel, &attr);
        return;
    }
    // Other graphics are stretched through a pf24bit copy without greying, and a failing assign or
    // conversion is ignored.
    TBitmap tmp;
    try {
        tmp.Assign(graphic);
        tmp.SetPixelFormat(pf24bit);
    } catch (...) {
    }
    canvas->StretchDraw(rect, &tmp);
}

// ---- Loaders ----------------------------------------------------------------------------------

TGPGraphic *LoadGPGraphicFromFile(const String &fileName)
{
    TGPGraphic *g = nullptr;
    try {
        auto stream = gfxio::OpenRead(fileName);
        g = new TGPGraphic;
        g->SetLoadAsBitmap(true);
        g->LoadFromStream(stream.get());
        return g;
    } catch (...) {
        FreeObject(g);
        return nullptr;
    }
}

TGraphic *LoadPNGFromFile(const String &fileName)
{
    TPNGImage *png = nullptr;
    TBitmap *bmp = nullptr;
    try {
        png = new TPNGImage;
        png->LoadFromFile(fileName);
        // A picture with two or more frame dimensions is returned as the PNG object itself.
        if (png->Image()->GetFrameDimensionsCount() >= 2) return png;
        bmp = new TBitmap;
        bmp->Assign(png);
        bmp->SetPixelFormat(png->Image()->GetFlags() & Gdiplus::ImageFlagsHasAlpha ? pf32bit : pf24bit);
        png->Free();
        return bmp;
    } catch (...) {
        FreeObject(bmp);
        FreeObject(png);
        return nullptr;
    }
}

TBitmap *LoadBitmapFromFile(const String &fileName)
{
    // The stream is opened outside the try, so an open failure is raised with nothing allocated,
    // while a load failure frees the bitmap first.
    auto stream = gfxio::OpenRead(fileName);
    auto *b = new TBitmap;
    try {
        b->LoadFromStream(stream.get());
        b->SetPixelFormat(pf24bit);
    } catch (...) {
        b->Free();
        throw;
    }
    return b;
}
