// The colour-key stretch against the mask method it replaces (four GDI bitmaps, a screen DC per
// call): byte-identical results over destination and source formats, stretch ratios, clipping,
// mapped origins and key colours.
#include "BmpUtils.h"
#include "KeyedReference.h"
#include <gtest/gtest.h>
#include <cstring>
#include <random>
#include <vector>

namespace {

// A bitmap in its own memory DC, its bytes readable.
struct TSurface {
    HDC DC = nullptr;
    HBITMAP Bitmap = nullptr;
    HGDIOBJ Old = nullptr;
    void *Bits = nullptr;
    int W, H, Bpp;
    size_t Stride() const { return ((size_t(W) * Bpp + 31) / 32) * 4; }

    // bpp 0: a bitmap compatible with the screen.
    TSurface(int w, int h, int bpp) : W(w), H(h), Bpp(bpp)
    {
        if (bpp == 0) {
            HDC screen = GetDC(nullptr);
            Bitmap = CreateCompatibleBitmap(screen, w, h);
            ReleaseDC(nullptr, screen);
            BITMAP bm{};
            GetObject(Bitmap, sizeof(bm), &bm);
            Bpp = bm.bmBitsPixel;
        } else {
            BITMAPINFO bi{};
            bi.bmiHeader = {sizeof(BITMAPINFOHEADER), w, -h, 1, WORD(bpp), BI_RGB, 0, 0, 0, 0, 0};
            Bitmap = CreateDIBSection(nullptr, &bi, DIB_RGB_COLORS, &Bits, nullptr, 0);
        }
        DC = CreateCompatibleDC(nullptr);
        Old = SelectObject(DC, Bitmap);
    }
    ~TSurface()
    {
        SelectObject(DC, Old);
        DeleteDC(DC);
        DeleteObject(Bitmap);
    }
    std::vector<uint8_t> Bytes() const
    {
        GdiFlush();
        std::vector<uint8_t> out(Stride() * H);
        if (Bits) std::memcpy(out.data(), Bits, out.size());
        else GetBitmapBits(Bitmap, LONG(out.size()), out.data());
        return out;
    }
    void Put(const std::vector<uint8_t> &bytes)
    {
        if (Bits) std::memcpy(Bits, bytes.data(), bytes.size());
        else SetBitmapBits(Bitmap, DWORD(bytes.size()), bytes.data());
    }
};

// Noise with a share of key-coloured pixels, in the surface's own format (via a 32-bit copy).
void FillNoise(TSurface &s, std::mt19937 &rng, COLORREF key, int keyPercent)
{
    TSurface tmp(s.W, s.H, 32);
    auto *p = static_cast<uint32_t *>(tmp.Bits);
    for (int i = 0; i < s.W * s.H; ++i) {
        const bool k = int(rng() % 100) < keyPercent;
        const uint32_t rgb = k ? (GetRValue(key) << 16 | GetGValue(key) << 8 | GetBValue(key)) : (rng() & 0xFFFFFF);
        p[i] = (rng() & 0xFF000000) | rgb;
    }
    BitBlt(s.DC, 0, 0, s.W, s.H, tmp.DC, 0, 0, SRCCOPY);
    if (s.Bits && s.Bpp == 32) std::memcpy(s.Bits, tmp.Bits, size_t(s.W) * s.H * 4);   // keep the alpha noise too
}

struct TGeometry {
    int dx, dy, dw, dh, sx, sy, sw, sh;
};

TEST(Keyed, SameBytesAsTheMaskMethod)
{
    std::mt19937 rng(12345);
    const TGeometry geometries[] = {
        {3, 2, 8, 8, 1, 1, 8, 8},          // one to one
        {0, 0, 1, 1, 5, 5, 1, 1},          // a single pixel
        {2, 3, 24, 17, 4, 2, 8, 6},        // enlarged, uneven ratios
        {1, 1, 7, 5, 0, 0, 19, 13},        // reduced
        {0, 4, 31, 3, 2, 9, 3, 7},         // wide and flat from tall and narrow
        {5, 5, 12, 12, 14, 14, 8, 8},      // source partly outside its bitmap
        {-3, -2, 10, 10, 0, 0, 10, 10},    // destination partly outside
    };
    const int destFormats[] = {32, 24, 16, 0};
    const int srcFormats[] = {32, 24};
    const TColor keys[] = {clFuchsia, TColor(0x123456), clBtnFace};
    int cases = 0;
    for (int df : destFormats)
        for (int sf : srcFormats)
            for (TColor key : keys)
                for (int keyPercent : {0, 35, 100})
                    for (const TGeometry &g : geometries) {
                        TSurface src(16, 16, sf), a(40, 30, df), b(40, 30, df);
                        FillNoise(src, rng, ColorToRGB(key), keyPercent);
                        FillNoise(a, rng, ColorToRGB(key), 0);
                        b.Put(a.Bytes());
                        const bool ours = StretchBltKeyed(a.DC, g.dx, g.dy, g.dw, g.dh, src.DC, g.sx, g.sy, g.sw, g.sh, key);
                        const bool ref = ReferenceKeyed(b.DC, g.dx, g.dy, g.dw, g.dh, src.DC, g.sx, g.sy, g.sw, g.sh, key);
                        ASSERT_EQ(ours, ref);
                        ASSERT_TRUE(a.Bytes() == b.Bytes())
                            << "dest bpp " << df << ", source bpp " << sf << ", key " << std::hex << key << std::dec
                            << ", key share " << keyPercent << "%, piece " << g.dw << "x" << g.dh << " from " << g.sw
                            << "x" << g.sh;
                        ++cases;
                    }
    EXPECT_EQ(cases, 4 * 2 * 3 * 3 * 7);
}

// Nine-slice drawing moves both origins and clips the destination; the keyed pieces follow.
TEST(Keyed, SameBytesUnderOriginsAndClipping)
{
    std::mt19937 rng(777);
    TSurface src(20, 20, 32), a(50, 40, 32), b(50, 40, 32);
    FillNoise(src, rng, RGB(255, 0, 255), 30);
    FillNoise(a, rng, RGB(255, 0, 255), 0);
    b.Put(a.Bytes());
    for (TSurface *d : {&a, &b}) {
        SetWindowOrgEx(d->DC, -7, -4, nullptr);
        IntersectClipRect(d->DC, 2, 3, 30, 25);
    }
    SetWindowOrgEx(src.DC, 3, 2, nullptr);
    ASSERT_TRUE(StretchBltKeyed(a.DC, 0, 0, 33, 27, src.DC, 1, 1, 11, 9, clFuchsia));
    ASSERT_TRUE(ReferenceKeyed(b.DC, 0, 0, 33, 27, src.DC, 1, 1, 11, 9, clFuchsia));
    EXPECT_TRUE(a.Bytes() == b.Bytes());
}

TEST(Keyed, NoMirroringAndNothingForEmptySizes)
{
    TSurface src(4, 4, 32), dst(8, 8, 32);
    std::memset(dst.Bits, 0x5A, 8 * 8 * 4);
    const std::vector<uint8_t> before = dst.Bytes();
    EXPECT_FALSE(StretchBltKeyed(dst.DC, 8, 0, -8, 8, src.DC, 0, 0, 4, 4, clFuchsia));
    EXPECT_FALSE(StretchBltKeyed(dst.DC, 0, 8, 8, -8, src.DC, 0, 0, 4, 4, clFuchsia));
    EXPECT_FALSE(StretchBltKeyed(dst.DC, 0, 0, 8, 8, src.DC, 0, 0, 0, 4, clFuchsia));
    EXPECT_TRUE(dst.Bytes() == before);
}

}   // namespace
