// Row blends, device-context and bitmap blends.
#include "GraphicsTestUtil.h"
#include "ColorBlend.h"
#include <gtest/gtest.h>
#include <vector>

namespace {

// Packs one pixel with alpha in the top byte, then red, green and blue, so Chan(p, 2) is red,
// Chan(p, 0) blue and Chan(p, 3) alpha.
uint32_t Px(uint32_t a, uint32_t r, uint32_t g, uint32_t b) { return a << 24 | r << 16 | g << 8 | b; }
uint32_t Chan(uint32_t p, int i) { return (p >> (8 * i)) & 0xFF; }

// One-line references of the formulas, one channel.
uint32_t RefMMX(uint32_t f, uint32_t d, uint32_t a) { return (f * a + d * (256 - a) + 128) >> 8; }
// Unlike RefMMX, rounds the source and destination terms separately and weights the destination by
// 255 - a instead of 256 - a, so the two forms can differ by one on the same input.
uint32_t RefPlain(uint32_t f, uint32_t d, uint32_t a) { return ((f * a + 128) >> 8) + ((d * (255 - a) + 128) >> 8); }

}   // namespace

TEST(Blend, WorkedValues)
{
    // Mmx and Plain are the expected red results of the two row blends for a single pixel.
    struct Case { uint32_t Src, Dst; uint32_t Mmx, Plain; };
    // Worked: 255 at alpha 128 over 0 gives (32640 + 128) >> 8 = 128 in both forms; 200 at alpha
    // 100 over 100 gives (20000 + 15600 + 128) >> 8 = 139 in MMX form and 78 + 61 = 139 in plain
    // form.
    const Case cases[] = {
        {Px(128, 255, 0, 0), Px(0, 0, 0, 0), 128, 128},
        {Px(100, 200, 0, 0), Px(0, 100, 0, 0), 139, 139},
    };
    for (const auto &c : cases) {
        uint32_t d1 = c.Dst, d2 = c.Dst;
        BlendPixelRowMMX(&c.Src, &d1, 1);
        BlendPixelRowPlain(&c.Src, &d2, 1);
        EXPECT_EQ(Chan(d1, 2), c.Mmx);
        EXPECT_EQ(Chan(d2, 2), c.Plain);
    }
    // Alpha 0 leaves the destination (alpha included); 255 copies the source.
    const uint32_t clear = Px(0, 9, 9, 9), opaque = Px(255, 1, 2, 3);
    uint32_t d = Px(77, 5, 6, 7);
    BlendPixelRowMMX(&clear, &d, 1);
    EXPECT_EQ(d, Px(77, 5, 6, 7));
    // d still carries alpha 77 here, so the equality shows that alpha 255 replaces the alpha byte
    // too.
    BlendPixelRowMMX(&opaque, &d, 1);
    EXPECT_EQ(d, opaque);
    // Master, MMX form: opaque white over black with master 255 gives 254.
    const uint32_t white = Px(255, 255, 255, 255);
    uint32_t black = Px(255, 0, 0, 0);
    // The master weight is ((255 + 1) * 255) >> 8 = 255, and no copy shortcut applies, so red is
    // (255 * 255 + 128) >> 8 = 254.
    BlendPixelRowMasterMMX(&white, &black, 1, 255);
    EXPECT_EQ(Chan(black, 2), 254u);
    // Master, plain form: the alpha byte becomes 0.
    uint32_t p = Px(200, 10, 10, 10);
    const uint32_t half = Px(128, 250, 250, 250);
    // The plain weight here is ((200 + 1) * 128) >> 8 = 100; only the alpha byte is checked.
    BlendPixelRowMasterPlain(&half, &p, 1, 200);
    EXPECT_EQ(p >> 24, 0u);
    // Constant alpha: 0 leaves, 255 gives (255 F + D) / 256.
    const uint32_t s = Px(255, 200, 100, 50);
    uint32_t c0 = Px(10, 20, 30, 40), c1 = Px(10, 20, 30, 40);
    BlendRowConstantAlpha(&s, &c0, 1, 0, 0);
    EXPECT_EQ(c0, Px(10, 20, 30, 40));
    // Alpha 255 is not a copy in this form: red is (255 * 200 + 20 * 1) >> 8 = 199.
    BlendRowConstantAlpha(&s, &c1, 1, 255, 0);
    EXPECT_EQ(Chan(c1, 2), (255u * 200 + 20) / 256);
    // Counts of zero or less change nothing.
    uint32_t z = 5;
    BlendPixelRowMMX(&opaque, &z, 0);
    BlendRowConstantAlpha(&s, &z, -1, 128, 0);
    EXPECT_EQ(z, 5u);
    // Picks the row blend for the processor; the blend entry and the weight table are checked only
    // after this call.
    InitColorBlend();
    EXPECT_TRUE(ProcessorHasMMX);   // every x64 processor
    EXPECT_EQ(BlendPixelRow, &BlendPixelRowMMX);
    ASSERT_NE(BlendWeightTable, nullptr);
    // The entry for weight 128 holds 128 in each of its four 16-bit lanes, one lane per channel.
    EXPECT_EQ(BlendWeightTable[128], 0x0080008000800080ull);
}

TEST(Blend, RowFormulasMatchTheScalarReferenceForAllInputs)
{
    // Every source value F (in all four channels, through red and blue mirrored) against every
    // destination value D, for every alpha.
    std::vector<uint32_t> src(256), dst(256), out(256);
    // 256 alphas times 256 destination values times 256 source values in four channels covers
    // every byte combination the per-pixel formulas can see. Each source row carries alpha a in
    // every pixel, so a is also the blend weight.
    for (uint32_t a = 0; a < 256; ++a) {
        for (uint32_t f = 0; f < 256; ++f) src[f] = Px(a, f, 255 - f, f);
        for (uint32_t dv = 0; dv < 256; ++dv) {
            for (uint32_t f = 0; f < 256; ++f) dst[f] = Px(dv, dv, dv, 255 - dv);
            out = dst;
            BlendPixelRowMMX(src.data(), out.data(), 256);
            for (uint32_t f = 0; f < 256; ++f) {
                for (int ch = 0; ch < 4; ++ch) {
                    const uint32_t F = Chan(src[f], ch), D = Chan(dst[f], ch);
                    // Alpha 0 and 255 are exact shortcuts, because RefMMX itself would turn 255
                    // over 0 at alpha 255 into 254.
                    const uint32_t want = a == 0 ? D : a == 255 ? F : RefMMX(F, D, a);
                    ASSERT_EQ(Chan(out[f], ch), want) << "mmx a=" << a << " F=" << F << " D=" << D << " ch=" << ch;
                }
            }
            out = dst;
            BlendPixelRowPlain(src.data(), out.data(), 256);
            for (uint32_t f = 0; f < 256; ++f)
                for (int ch = 0; ch < 4; ++ch) {
                    const uint32_t F = Chan(src[f], ch), D = Chan(dst[f], ch);
                    const uint32_t want = a == 0 ? D : a == 255 ? F : RefPlain(F, D, a);
                    ASSERT_EQ(Chan(out[f], ch), want) << "plain a=" << a << " F=" << F << " D=" << D;
                }
            // Constant alpha (a as the constant), no rounding term.
            out = dst;
            BlendRowConstantAlpha(src.data(), out.data(), 256, int(a), 0);
            for (uint32_t f = 0; f < 256; ++f)
                for (int ch = 0; ch < 4; ++ch) {
                    const uint32_t F = Chan(src[f], ch), D = Chan(dst[f], ch);
                    // At constant 0 this reduces to (D * 256) >> 8 = D, which is why a zero
                    // constant leaves the row unchanged.
                    ASSERT_EQ(Chan(out[f], ch), (F * a + D * (256 - a)) >> 8);
                }
        }
    }
}

TEST(Blend, MasterFormulasMatchTheScalarReference)
{
    std::vector<uint32_t> src(256), dst(256), out(256);
    for (int master : {0, 1, 37, 128, 200, 254, 255}) {
        for (uint32_t fa = 0; fa < 256; ++fa) {
            for (uint32_t f = 0; f < 256; ++f) src[f] = Px(fa, f, 255 - f, f / 2);
            // Every third destination value, from 0 up to and including 255.
            for (uint32_t dv = 0; dv < 256; dv += 3) {
                for (uint32_t f = 0; f < 256; ++f) dst[f] = Px(dv, dv, 255 - dv, dv);
                out = dst;
                BlendPixelRowMasterMMX(src.data(), out.data(), 256, master);
                // Per-pixel weight of the MMX master form. For example, alpha 255 with master 128
                // gives (256 * 128) >> 8 = 128. Source alpha 0 always yields weight 0 because
                // master stays below 256.
                const uint32_t wm = ((fa + 1) * uint32_t(master)) >> 8;
                for (uint32_t f = 0; f < 256; ++f)
                    for (int ch = 0; ch < 4; ++ch) {
                        const uint32_t F = Chan(src[f], ch), D = Chan(dst[f], ch);
                        ASSERT_EQ(Chan(out[f], ch), fa == 0 || wm == 0 ? D : RefMMX(F, D, wm));
                    }
                out = dst;
                BlendPixelRowMasterPlain(src.data(), out.data(), 256, master);
                // The plain form adds one to master instead: master 0 with alpha 255 gives 255 >>
                // 8 = 0, so the pixel is skipped.
                const uint32_t wp = ((uint32_t(master) + 1) * fa) >> 8;
                for (uint32_t f = 0; f < 256; ++f) {
                    // A skipped pixel must stay identical, alpha byte included.
                    if (fa == 0 || wp == 0) {
                        ASSERT_EQ(out[f], dst[f]);
                        continue;
                    }
                    // Only the three colour channels follow RefPlain; the alpha byte is cleared,
                    // which the next line checks.
                    for (int ch = 0; ch < 3; ++ch) ASSERT_EQ(Chan(out[f], ch), RefPlain(Chan(src[f], ch), Chan(dst[f], ch), wp));
                    ASSERT_EQ(out[f] >> 24, 0u);
                }
            }
        }
    }
}

namespace {
// A 32-bit DIB section selected into its own memory DC.
struct TDibDC {
    TBitmap Bmp;
    TDibDC(int w, int h) : Bmp(w, h, pf32bit) {}
    HDC DC() { return Bmp.Canvas()->Handle(); }
    // Row pointer from ScanLine, indexed as 32-bit pixels with no bounds check, so x and y must
    // lie inside the bitmap.
    uint32_t &At(int x, int y) { return static_cast<uint32_t *>(Bmp.ScanLine(y))[x]; }
    void Fill(uint32_t v)
    {
        for (int y = 0; y < Bmp.Height(); ++y)
            for (int x = 0; x < Bmp.Width(); ++x) At(x, y) = v;
    }
};
}   // namespace

// The last argument packs the blend settings: the top byte is the alpha format (1 means per-pixel
// alpha), and the byte below it is a constant alpha.
TEST(Blend, AlphaBlendDCOnDibSections)
{
    TDibDC src(8, 8), dst(8, 8);
    src.Fill(Px(128, 255, 0, 0));
    src.At(0, 0) = Px(0, 0, 255, 0);
    dst.Fill(Px(255, 0, 0, 200));
    // Destination (2,2)..(5,5) takes source (0,0)..(3,3), so (2,2) meets the transparent source
    // pixel and (3,3) a half-opaque red one.
    ASSERT_TRUE(AlphaBlendDC(dst.DC(), 2, 2, 4, 4, src.DC(), 0, 0, 4, 4, 0x01FF0000));
    EXPECT_EQ(dst.At(2, 2), Px(255, 0, 0, 200));   // alpha 0: unchanged
    EXPECT_EQ(Chan(dst.At(3, 3), 2), 128u);
    // Blue is source 0 over 200 at alpha 128: (200 * 128 + 128) >> 8 = 100.
    EXPECT_EQ(Chan(dst.At(3, 3), 0), RefMMX(0, 200, 128));
    EXPECT_EQ(dst.At(6, 6), Px(255, 0, 0, 200));   // outside the rectangle
    // Alpha format 2 draws nothing but succeeds; an empty source fails.
    TDibDC d2(4, 4);
    d2.Fill(1);
    EXPECT_TRUE(AlphaBlendDC(d2.DC(), 0, 0, 4, 4, src.DC(), 0, 0, 4, 4, 0x02FF0000));
    EXPECT_EQ(d2.At(1, 1), 1u);
    EXPECT_FALSE(AlphaBlendDC(d2.DC(), 0, 0, 4, 4, src.DC(), 0, 0, 0, 4, 0x01FF0000));
    // Constant alpha only.
    TDibDC d3(4, 4);
    d3.Fill(Px(0, 0, 0, 0));
    // Alpha format 0 with constant 0x80: source (4,4)..(7,7) is all half-opaque red, weighted by
    // the constant alone.
    AlphaBlendDC(d3.DC(), 0, 0, 4, 4, src.DC(), 4, 4, 4, 4, 0x00800000);
    // (255 * 128) >> 8 = 127, with no rounding term, as in BlendRowConstantAlpha.
    EXPECT_EQ(Chan(d3.At(1, 1), 2), (255u * 128) >> 8);
    // Rectangles reaching past the bitmaps are clamped, not read or written outside.
    TDibDC d4(4, 4);
    d4.Fill(Px(255, 0, 0, 0));
    // Both origins shift together, so destination (0,0) reads source (4,4): red 255 at alpha 128
    // over black gives 128.
    EXPECT_TRUE(AlphaBlendDC(d4.DC(), -2, -2, 8, 8, src.DC(), 2, 2, 8, 8, 0x01FF0000));
    EXPECT_EQ(Chan(d4.At(0, 0), 2), 128u);
}

TEST(Blend, DeviceDependentDestinationGoesThroughCopies)
{
    TDibDC src(6, 6);
    src.Fill(Px(255, 10, 20, 30));
    src.At(1, 1) = Px(0, 0, 0, 0);
    HDC screen = GetDC(nullptr);
    HDC mem = CreateCompatibleDC(screen);
    // The destination is a device-dependent bitmap compatible with the screen, not a DIB section.
    HBITMAP ddb = CreateCompatibleBitmap(screen, 6, 6);
    ReleaseDC(nullptr, screen);
    HGDIOBJ old = SelectObject(mem, ddb);
    RECT all{0, 0, 6, 6};
    HBRUSH b = CreateSolidBrush(RGB(200, 100, 50));
    FillRect(mem, &all, b);
    DeleteObject(b);
    EXPECT_TRUE(AlphaBlendDC(mem, 0, 0, 6, 6, src.DC(), 0, 0, 6, 6, 0x01FF0000));
    // Opaque source pixels replace the fill, while the transparent one at (1,1) leaves the brush
    // colour.
    EXPECT_EQ(GetPixel(mem, 3, 3), RGB(10, 20, 30));
    EXPECT_EQ(GetPixel(mem, 1, 1), RGB(200, 100, 50));
    // A stretched blend (sizes differ) also goes through copies.
    EXPECT_TRUE(AlphaBlendDC(mem, 0, 0, 6, 6, src.DC(), 3, 3, 3, 3, 0x01FF0000));
    EXPECT_EQ(GetPixel(mem, 0, 0), RGB(10, 20, 30));
    // The original bitmap is reselected before ddb is deleted, because GDI does not delete a
    // bitmap that is still selected into a DC.
    SelectObject(mem, old);
    DeleteObject(ddb);
    DeleteDC(mem);
}

TEST(Blend, BitmapRowsNeed32BitAndStayInside)
{
    TBitmap a(4, 4, pf32bit), b(4, 4, pf32bit), c(4, 4, pf24bit);
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 4; ++x) static_cast<uint32_t *>(b.ScanLine(y))[x] = Px(255, 255, 255, 255);
    // A 24-bit bitmap on either side makes the call fail.
    EXPECT_FALSE(BlendBitmapRows(&a, &c, 0, 0, 4, 4, 0, 0, 255));
    // The 10x10 size is clamped. The blend lands from column 1, row 1 of a, so row 0 and column 0
    // stay 0, and opaque white over 0 gives the same 254 as white over black with master 255
    // above.
    EXPECT_TRUE(BlendBitmapRows(&a, &b, 1, 0, 10, 10, 0, 1, 255));
    EXPECT_EQ(static_cast<uint32_t *>(a.ScanLine(0))[1], 0u);
    EXPECT_EQ(Chan(static_cast<uint32_t *>(a.ScanLine(1))[1], 2), 254u);
    EXPECT_EQ(static_cast<uint32_t *>(a.ScanLine(1))[0], 0u);
    // Negative origins only need to succeed without touching memory outside either bitmap.
    EXPECT_TRUE(BlendBitmapRows(&a, &b, -3, -2, 4, 4, -1, 2, 128));
}
