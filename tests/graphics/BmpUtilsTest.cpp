// Regions from pixels, region scaling, alpha fills, pixel copies, grey images and the loaders.
#include "GraphicsTestUtil.h"
#include "BmpUtils.h"
#include "GPGraphics.h"
#include <gtest/gtest.h>
#include <cstdlib>
#include <cstring>
#include <random>

namespace {
// Reference to pixel (x, y) of a 32-bit bitmap through its scan line; it does no bounds check.
uint32_t &At(TBitmap &b, int x, int y) { return static_cast<uint32_t *>(b.ScanLine(y))[x]; }

// Every point of (-1..W+1) x (-1..H+1) against the expected membership.
void ExpectRegion(HRGN rgn, int w, int h, const std::function<bool(int, int)> &opaque)
{
    ASSERT_NE(rgn, nullptr);
    // The expected region is the opaque pixels plus one whole extra column at x = w and one whole
    // extra row at y = h. The scan starts one before 0 and ends one past that column and row, so
    // any leak outside shows up.
    for (int y = -1; y <= h + 1; ++y)
        for (int x = -1; x <= w + 1; ++x) {
            const bool want = x >= 0 && y >= 0 && x <= w && y <= h && (x == w || y == h || opaque(x, y));
            ASSERT_EQ(PtInRegion(rgn, x, y) != FALSE, want) << x << "," << y;
        }
}
}   // namespace

TEST(BmpUtils, BitmapToRegionMatchesABruteForceScan)
{
    // The fixed seed makes every run build the same six bitmaps.
    std::mt19937 rng(5);
    for (int round = 0; round < 6; ++round) {
        const int w = 5 + int(rng() % 30), h = 3 + int(rng() % 20);
        // There are three spare columns and two spare rows on each side of the rectangle at (3,
        // 2). Their pixels must not reach the region, whose coordinates are relative to that
        // origin.
        TBitmap b(w + 6, h + 4, pf32bit);
        for (int y = 0; y < b.Height(); ++y)
            for (int x = 0; x < b.Width(); ++x) At(b, x, y) = (rng() % 3 ? 0xFF000000u : 0u) | (rng() % 2 ? 0xFF00FF : 0x123456);
        const TRect r = Bounds(3, 2, w, h);
        // Alpha test.
        HRGN a = BitmapToRegion(&b, r, clNone);
        // clNone selects the alpha test: any pixel with a non-zero alpha byte is inside.
        ExpectRegion(a, w, h, [&](int x, int y) { return (At(b, 3 + x, 2 + y) >> 24) != 0; });
        DeleteObject(a);
        // Colour key (fuchsia), alpha ignored.
        HRGN k = BitmapToRegion(&b, r, clFuchsia);
        // Fuchsia has red and blue both at 0xFF, so comparing the low 24 bits with 0xFF00FF holds
        // whichever way the colour bytes are ordered.
        ExpectRegion(k, w, h, [&](int x, int y) { return (At(b, 3 + x, 2 + y) & 0xFFFFFF) != 0xFF00FF; });
        DeleteObject(k);
    }
    // Fully transparent: only the extra column and row.
    TBitmap clear(4, 3, pf32bit);
    HRGN c = BitmapToRegion(&clear, Rect(0, 0, 4, 3), clNone);
    ExpectRegion(c, 4, 3, [](int, int) { return false; });
    DeleteObject(c);
    // Alpha 1 is inside.
    At(clear, 1, 1) = 0x01000000;
    // Alpha 1 already counts as inside: the test is for non-zero, not a threshold.
    HRGN one = BitmapToRegion(&clear, Rect(0, 0, 4, 3), clNone);
    EXPECT_TRUE(PtInRegion(one, 1, 1));
    DeleteObject(one);
    TBitmap pal(4, 4, pf8bit);
    // A bitmap that is not 32-bit gives no region.
    EXPECT_EQ(BitmapToRegion(&pal, Rect(0, 0, 4, 4), clNone), nullptr);
    // A rectangle past the bitmap reads only what is inside.
    HRGN past = BitmapToRegion(&clear, Rect(2, 1, 50, 50), clNone);
    // Only success is checked; the rectangle is clipped to the 4x3 bitmap.
    EXPECT_NE(past, nullptr);
    DeleteObject(past);
}

TEST(BmpUtils, RegionDataAndScaling)
{
    TBitmap b(20, 10, pf32bit);
    for (int y = 0; y < 10; ++y)
        for (int x = 0; x < 20; ++x) At(b, x, y) = (x + y) % 3 ? 0xFF000000 : 0;
    // This gives diagonal stripes: every pixel whose x + y is divisible by 3 is transparent.
    RGNDATA *data = BitmapToRegionData(&b, Rect(0, 0, 20, 10), clNone);
    ASSERT_NE(data, nullptr);
    // The size is 32 bytes of header plus 16 bytes per rectangle; a null block measures 0.
    EXPECT_EQ(RegionDataSize(data), int(32 + 16 * data->rdh.nCount));
    EXPECT_EQ(RegionDataSize(nullptr), 0);
    // Byte copy of the original, kept for comparison after each rescale.
    std::vector<uint8_t> copy(reinterpret_cast<uint8_t *>(data), reinterpret_cast<uint8_t *>(data) + RegionDataSize(data));
    TMargins m{4, 5, 2, 3};
    // Same margins and same size, so the rectangles must come back byte for byte.
    ScaleRegionData(data, Rect(0, 0, 20, 10), m, m, 20, 10);
    EXPECT_EQ(std::memcmp(copy.data(), data, copy.size()), 0);   // identity
    // Wider window: the right part moves by the growth, the left part stays.
    ScaleRegionData(data, Rect(0, 0, 20, 10), m, m, 30, 10);
    // The margins here are left 4 and right 5. Left edges below 4 stay put, and those at 15 = 20 -
    // 5 or beyond shift by the growth 30 - 20 = 10.
    const auto *before = reinterpret_cast<const RECT *>(reinterpret_cast<RGNDATA *>(copy.data())->Buffer);
    const auto *after = reinterpret_cast<const RECT *>(data->Buffer);
    for (DWORD i = 0; i < data->rdh.nCount; ++i) {
        if (before[i].left < 4) {
            EXPECT_EQ(after[i].left, before[i].left);
        }
        if (before[i].left >= 15) {
            EXPECT_EQ(after[i].left, before[i].left + 10);
        }
    }
    std::free(data);
    // Narrower than the destination margins: both margins shrink by one ratio; one pixel goes
    // back to the left when the width still exceeds the shrunk source margins.
    RGNDATA *d2 = BitmapToRegionData(&b, Rect(0, 0, 20, 10), clNone);
    TMargins big{8, 8, 0, 0};
    // Margins 8 + 8 exceed the new width 10, so they shrink; edges may still land one past that
    // width, hence the bound of 11.
    ScaleRegionData(d2, Rect(0, 0, 20, 10), big, big, 10, 10);
    for (DWORD i = 0; i < d2->rdh.nCount; ++i) {
        const RECT &r = reinterpret_cast<const RECT *>(d2->Buffer)[i];
        EXPECT_GE(r.left, 0);
        EXPECT_LE(r.right, 11);
    }
    std::free(d2);
}

TEST(BmpUtils, AlphaFillsAndPixelCopiesStayInside)
{
    TBitmap a(6, 4, pf32bit), b(3, 3, pf32bit), c(6, 4, pf24bit);
    // Sets the alpha byte of every pixel.
    SetBitmapAlpha(&a, 0x80);
    EXPECT_EQ(At(a, 5, 3) >> 24, 0x80u);
    // The rectangle is clipped to the bitmap, so only x 4..5 and y 2..3 become opaque.
    SetBitmapRectAlpha(&a, Rect(4, 2, 100, 100), 0xFF);
    EXPECT_EQ(At(a, 5, 3) >> 24, 0xFFu);
    EXPECT_EQ(At(a, 3, 3) >> 24, 0x80u);
    SetBitmapAlpha(&c, 1);   // not 32-bit: nothing
    At(a, 1, 1) = 0x11223344;
    // Source (1,1) lands at destination (0,0), and the parts of the rectangle beyond the 3x3 b are
    // dropped.
    CopyPixelsToBitmap(&a, &b, Rect(1, 1, 5, 4), 0, 0);
    EXPECT_EQ(At(b, 0, 0), 0x11223344u);
    // Both the rectangle and the offset reach outside; the check after the next call shows b(0,0)
    // kept its value.
    CopyPixelsToBitmap(&a, &b, Rect(-5, -5, 50, 50), -2, 7);   // clamped: no crash
    TBitmap same(6, 4, pf32bit);
    CopyBitmapPixels(&same, &a);
    EXPECT_EQ(At(same, 1, 1), 0x11223344u);
    // CopyBitmapPixels copies only between bitmaps of equal size.
    CopyBitmapPixels(&b, &a);   // sizes differ: nothing
    EXPECT_EQ(At(b, 0, 0), 0x11223344u);
    TBitmap part;
    // The copy takes the rectangle's size and the 32-bit format.
    EXPECT_TRUE(CopyBitmapRect(&a, Rect(1, 1, 4, 3), &part));
    EXPECT_EQ(part.Width(), 3);
    EXPECT_EQ(part.PixelFormat(), pf32bit);
    EXPECT_EQ(At(part, 0, 0), 0x11223344u);
    // The rectangle is clipped to the bitmap: 6 - 4 = 2 columns.
    EXPECT_TRUE(CopyBitmapRect(&a, Rect(4, 2, 40, 40), &part));
    EXPECT_EQ(part.Width(), 2);
}

TEST(BmpUtils, GreyImages)
{
    TBitmap b(3, 1, pf24bit);
    b.Canvas()->SetPixels(0, 0, clRed);
    b.Canvas()->SetPixels(1, 0, clWhite);
    b.Canvas()->SetPixels(2, 0, clFuchsia);
    // White stays white, and the key colour fuchsia is left as it is.
    GrayBitmap(&b, clFuchsia);
    EXPECT_EQ(b.Canvas()->Pixels(0, 0), TColor(0x4D4D4D));   // (19635 + 128) >> 8 = 77
    EXPECT_EQ(b.Canvas()->Pixels(1, 0), clWhite);
    EXPECT_EQ(b.Canvas()->Pixels(2, 0), clFuchsia);
    // A keyed part keeps its own key colour; an opaque part is grey everywhere.
    TBitmap src(4, 2, pf24bit);
    src.Canvas()->Brush()->SetColor(clLime);
    src.Canvas()->FillRect(Rect(0, 0, 4, 2));
    src.Canvas()->SetPixels(1, 0, clFuchsia);
    // With 1 and a key colour, key-coloured pixels keep the key while the others are greyed.
    TOwned<TBitmap> keyed(CreateGrayedBitmap(&src, Rect(0, 0, 4, 2), 1, clFuchsia));
    EXPECT_EQ(keyed->Canvas()->Pixels(1, 0), clFuchsia);
    EXPECT_NE(keyed->Canvas()->Pixels(0, 0), clLime);
    TOwned<TBitmap> opaque(CreateGrayedBitmap(&src, Rect(0, 0, 4, 2), 0));
    EXPECT_NE(opaque->Canvas()->Pixels(0, 1), clLime);   // the bottom-left colour is grey too
    TBitmap alpha(2, 2, pf32bit);
    At(alpha, 0, 0) = 0x80FF0000;
    // With 2 on a 32-bit source, the alpha byte 0x80 is kept and red 0xFF becomes 0x4D in each
    // colour channel, the same grey as in the 24-bit case above.
    TOwned<TBitmap> ga(CreateGrayedBitmap(&alpha, Rect(0, 0, 2, 2), 2));
    EXPECT_EQ(At(*ga, 0, 0), 0x804D4D4Du);
    // A null source gives a null result.
    EXPECT_EQ(CreateGrayedBitmap(nullptr, Rect(0, 0, 1, 1), 0), nullptr);
}

TEST(BmpUtils, GreyDrawingOfPictures)
{
    TPNGImage png;
    png.LoadFromFile(Fixture(L"rgb.png"));
    TBitmap dst(64, 48, pf32bit);
    DrawGPGraphic(dst.Canvas(), &png, Rect(0, 0, 64, 48));
    const uint32_t p = At(dst, 10, 10);   // the green square
    // Grey output has equal channels, so blue and green of the formerly green square must agree
    // within rounding.
    EXPECT_NEAR(int(p & 0xFF), int((p >> 8) & 0xFF), 2);
    EXPECT_NEAR(int(p & 0xFF), 150, 3);
    TBitmap other(4, 4, pf24bit);
    // A plain 24-bit bitmap is accepted too; only the absence of failure is checked.
    DrawGPGraphic(dst.Canvas(), &other, Rect(0, 0, 4, 4));
}

TEST(BmpUtils, LoadersKeepAlphaAndFailQuietly)
{
    // A PNG with alpha loads as a 32-bit TBitmap whose rows match the 32-bit BMP fixture: 64
    // pixels of 4 bytes in each of 48 rows.
    TOwned<TGraphic> g(LoadPNGFromFile(Fixture(L"rgba.png")));
    auto *b = dynamic_cast<TBitmap *>(g.get());
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(b->PixelFormat(), pf32bit);
    TBitmap ref;
    ref.LoadFromFile(Fixture(L"bmp32.bmp"));
    for (int y = 0; y < 48; ++y) ASSERT_EQ(std::memcmp(b->ScanLine(y), ref.ScanLine(y), 64 * 4), 0);
    TOwned<TGraphic> rgb(LoadPNGFromFile(Fixture(L"rgb.png")));
    // Without alpha, the loaded bitmap is 24-bit.
    EXPECT_EQ(static_cast<TBitmap *>(rgb.get())->PixelFormat(), pf24bit);
    // A missing PNG gives null, and so does a missing file for the GDI+ loader below, while the
    // BMP loader throws instead.
    EXPECT_EQ(LoadPNGFromFile(ScratchDir() + L"\\none.png"), nullptr);
    TOwned<TGPGraphic> gp(LoadGPGraphicFromFile(Fixture(L"anim.gif")));
    ASSERT_NE(gp, nullptr);
    EXPECT_TRUE(gp->Image()->Is<TGPBitmap>());
    EXPECT_EQ(LoadGPGraphicFromFile(Fixture(L"make-fixtures-missing.gif")), nullptr);
    TOwned<TBitmap> bmp(LoadBitmapFromFile(Fixture(L"bmp32.bmp")));
    // The 32-bit BMP fixture comes back 24-bit from this loader.
    EXPECT_EQ(bmp->PixelFormat(), pf24bit);
    EXPECT_THROW(LoadBitmapFromFile(ScratchDir() + L"\\none.bmp"), Exception);
}

TEST(BmpUtils, ScaleRegionDataWorkedValues)
{
    struct Case { int SrcW; TMargins Src, Dst; int NewW; std::vector<LONG> In, Out; };
    // In case one, 4 and 16 keep their distance 4 from the nearer edge, while 8, the end of the
    // left margin, lands at the shrunk margin 5. In case three, the middle 4..16 of width 12
    // becomes 4..28 of width 24, so 10 maps to 4 + 6 * 2 = 16.
    const Case cases[] = {
        // Margins 8 + 8 into 10 pixels: all margins shrink to 5, no pixel goes back.
        {20, {8, 8, 0, 0}, {8, 8, 0, 0}, 10, {0, 4, 8, 16, 20}, {0, 4, 5, 6, 10}},
        // Source 4 + 4, destination 8 + 8 into 12: the left margins get one pixel back.
        {20, {4, 4, 0, 0}, {8, 8, 0, 0}, 12, {0, 2, 4, 20, 22}, {0, 4, 7, 7, 11}},
        // Wider: corners keep their size, the middle stretches.
        {20, {4, 4, 0, 0}, {4, 4, 0, 0}, 32, {0, 4, 10, 16, 20}, {0, 4, 16, 28, 32}},
    };
    for (const auto &c : cases) {
        // Builds a region block by hand with one zero-width rectangle per input x, spanning rows 3
        // to 7, so each left edge can be checked on its own.
        std::vector<uint8_t> block(sizeof(RGNDATAHEADER) + c.In.size() * sizeof(RECT));
        auto *data = reinterpret_cast<RGNDATA *>(block.data());
        data->rdh = {sizeof(RGNDATAHEADER), RDH_RECTANGLES, DWORD(c.In.size()), 0, {0, 0, 0, 0}};
        auto *rects = reinterpret_cast<RECT *>(data->Buffer);
        for (size_t i = 0; i < c.In.size(); ++i) rects[i] = RECT{c.In[i], 3, c.In[i], 7};
        // The height stays 10, so top and bottom must not move.
        ScaleRegionData(data, Rect(0, 0, c.SrcW, 10), c.Src, c.Dst, c.NewW, 10);
        for (size_t i = 0; i < c.In.size(); ++i) {
            EXPECT_EQ(rects[i].left, c.Out[i]) << c.NewW << " a=" << c.In[i];
            EXPECT_EQ(rects[i].top, 3);
            EXPECT_EQ(rects[i].bottom, 7);
        }
    }
}
