// Nine-slice drawing over a source whose nine zones are solid distinct colours.
#include "GraphicsTestUtil.h"
#include "BmpUtils.h"
#include <gtest/gtest.h>
#include <cstring>

namespace {

// Background fills each destination; Poison fills the source bitmap outside its 30 x 30 area, so
// seeing Poison means a read past the source rectangle.
constexpr uint32_t Background = 0xFF102030, Poison = 0xFFABCDEF;
constexpr int M = 8;   // source margins on every side of the 30 x 30 source

// Zone colour by zone column and row (0..2); alpha 255.
uint32_t ZoneColour(int zc, int zr) { return 0xFF000000u | uint32_t(40 + zc * 70) << 16 | uint32_t(30 + zr * 80) << 8 | uint32_t(200 - zc * 30 - zr * 20); }
// Source zone of a coordinate for the 8-pixel margins: 0..7 gives 0, 8..21 gives 1, 22..29 gives
// 2.
int Zone(int v) { return v < M ? 0 : v < 30 - M ? 1 : 2; }

// A 40 x 40 bitmap: the 30 x 30 source at (0, 0) and poison around it.
struct TSource {
    TBitmap Bmp{40, 40, pf32bit};
    // With alphaZones the centre gets alpha 0 and the top-left corner alpha 0x80; the other zones
    // stay opaque.
    explicit TSource(bool alphaZones = false)
    {
        for (int y = 0; y < 40; ++y)
            for (int x = 0; x < 40; ++x) {
                uint32_t c = x < 30 && y < 30 ? ZoneColour(Zone(x), Zone(y)) : Poison;
                if (alphaZones && x < 30 && y < 30) {
                    if (Zone(x) == 1 && Zone(y) == 1) c &= 0x00FFFFFF;                       // centre clear
                    if (Zone(x) == 0 && Zone(y) == 0) c = (c & 0x00FFFFFF) | 0x80000000;     // top-left half
                }
                static_cast<uint32_t *>(Bmp.ScanLine(y))[x] = c;
            }
    }
};

// The bitmap is 10 pixels larger each way and drawing goes at (5, 5), leaving a 5-pixel frame of
// Background to catch anything drawn outside the destination.
struct TDest {
    TBitmap Bmp;
    TDest(int w, int h) : Bmp(w + 10, h + 10, pf32bit)
    {
        for (int y = 0; y < Bmp.Height(); ++y)
            for (int x = 0; x < Bmp.Width(); ++x) static_cast<uint32_t *>(Bmp.ScanLine(y))[x] = Background;
    }
    // Coordinates are relative to the drawing's origin, so At(-5, -5) is the bitmap's top-left
    // pixel; alpha is forced to 255 so only colour is compared.
    uint32_t At(int x, int y) { return static_cast<uint32_t *>(Bmp.ScanLine(y + 5))[x + 5] | 0xFF000000; }
    HDC DC() { return Bmp.Canvas()->Handle(); }
};

// Per colour channel (f * a + d * (256 - a) + 128) >> 8; for example f = 200, d = 0, a = 128 gives
// 100.
uint32_t Mix(uint32_t f, uint32_t d, uint32_t a)
{
    uint32_t out = 0;
    for (int s = 0; s < 24; s += 8) out |= (((((f >> s) & 0xFF) * a + ((d >> s) & 0xFF) * (256 - a) + 128) >> 8) & 0xFF) << s;
    return out | 0xFF000000;
}

struct TPartGeom { int x, y, w, h, zc, zr; };

}   // namespace

// For four sizes, all nine slice modes and the three transparency modes, works out which parts the
// slice mode draws and where, then checks each part's inner pixels and that every other pixel kept
// Background.
TEST(NineSlice, ZonesLandWhereTheModesPutThem)
{
    TSource plain, alpha(true);
    const TRect src(0, 0, 30, 30);
    const TMargins sm{M, M, M, M};
    struct Size { int W, H; TMargins D; };
    const Size sizes[] = {{60, 50, {8, 8, 8, 8}}, {30, 30, {8, 8, 8, 8}}, {41, 37, {5, 9, 6, 4}}, {20, 60, {10, 10, 3, 12}}};
    for (const auto &sz : sizes)
        for (int slice = 0; slice <= 8; ++slice)
            for (int tm = 0; tm <= 2; ++tm) {
                SCOPED_TRACE(testing::Message() << sz.W << "x" << sz.H << " slice " << slice << " mode " << tm);
                TDest d(sz.W, sz.H);
                TSource &s = tm == 2 ? alpha : plain;
                // The centre zone colour with its red and blue bytes swapped into COLORREF order,
                // so the key in mode 1 matches exactly the centre zone.
                const TColor key = TColor(((ZoneColour(1, 1) >> 16) & 0xFF) | (ZoneColour(1, 1) & 0xFF00) | ((ZoneColour(1, 1) & 0xFF) << 16));
                ASSERT_TRUE(DrawNineSlice(d.DC(), Bounds(5, 5, sz.W, sz.H), s.Bmp.Handle(), src, sm, sz.D, uint8_t(tm), key,
                                          uint8_t(slice), nullptr));
                GdiFlush();
                const int W = sz.W, H = sz.H, dl = sz.D.Left, dr = sz.D.Right, dt = sz.D.Top, db = sz.D.Bottom;
                // R is the area the slice mode draws into: the whole rectangle, or for modes 3, 5,
                // 6 and 8 the left, right, top or bottom band as wide or tall as that destination
                // margin.
                TRect R(0, 0, W, H);
                if (slice == 3) R = TRect(0, 0, dl, H);
                if (slice == 5) R = TRect(W - dr, 0, W, H);
                if (slice == 6) R = TRect(0, 0, W, dt);
                if (slice == 8) R = TRect(0, H - db, W, H);
                const bool cornersL = slice == 0 || slice == 1 || slice == 3 || slice == 6 || slice == 8;
                const bool cornersR = slice == 0 || slice == 1 || slice == 5 || slice == 6 || slice == 8;
                const bool cornersT = slice == 0 || slice == 1 || slice == 3 || slice == 5 || slice == 6;
                const bool cornersB = slice == 0 || slice == 1 || slice == 3 || slice == 5 || slice == 8;
                // e and l are the left and right insets of the horizontal middle parts, f and o
                // the top and bottom insets of the vertical ones. For 60 x 50 with margins of 8,
                // mode 0 gives u = 44 and v = 34; mode 4 draws no corners, so e = l = 0 and u =
                // 60.
                const int e = cornersL || slice == 7 ? dl : 0, l = cornersR || slice == 7 ? dr : 0;
                const int f = cornersT || slice == 4 ? dt : 0, o = cornersB || slice == 4 ? db : 0;
                const int u = W - e - l, v = H - f - o;
                std::vector<TPartGeom> parts;
                auto in = [&](std::initializer_list<int> modes) {
                    for (int m : modes)
                        if (m == slice) return true;
                    return false;
                };
                // One entry per part the mode draws: mode 0 lists all nine, mode 1 all but the
                // centre, mode 2 only the centre, placed in R with the insets above.
                if (in({0, 1, 3, 6})) parts.push_back({R.Left, R.Top, dl, dt, 0, 0});
                if (in({0, 1, 5, 6})) parts.push_back({R.Right - dr, R.Top, dr, dt, 2, 0});
                if (in({0, 1, 3, 8})) parts.push_back({R.Left, R.Bottom - db, dl, db, 0, 2});
                if (in({0, 1, 5, 8})) parts.push_back({R.Right - dr, R.Bottom - db, dr, db, 2, 2});
                if (in({0, 1, 4, 6})) parts.push_back({R.Left + e, R.Top, u, dt, 1, 0});
                if (in({0, 1, 3, 7})) parts.push_back({R.Left, R.Top + f, dl, v, 0, 1});
                if (in({0, 1, 5, 7})) parts.push_back({R.Right - dr, R.Top + f, dr, v, 2, 1});
                if (in({0, 1, 4, 8})) parts.push_back({R.Left + e, R.Bottom - db, u, db, 1, 2});
                if (in({0, 2, 4, 7})) parts.push_back({R.Left + e, R.Top + f, u, v, 1, 1});
                std::vector<bool> covered(size_t(W) * H, false);
                for (const auto &p : parts) {
                    // Middle parts drop to zero or negative size when the destination margins fill
                    // the size; they are skipped, so no pixel is expected from them.
                    if (p.w <= 0 || p.h <= 0) continue;
                    for (int y = p.y; y < p.y + p.h; ++y)
                        for (int x = p.x; x < p.x + p.w; ++x) covered[size_t(y) * W + x] = true;
                    // Whole zones: the part's inner pixels (one pixel in from its edges).
                    uint32_t want = ZoneColour(p.zc, p.zr);
                    // The centre is the key colour in mode 1 and has alpha 0 in mode 2, so
                    // Background shows through; the mode-2 top-left with alpha 0x80 mixes half and
                    // half.
                    if (tm == 1 && p.zc == 1 && p.zr == 1) want = Background;
                    if (tm == 2 && p.zc == 1 && p.zr == 1) want = Background;
                    if (tm == 2 && p.zc == 0 && p.zr == 0) want = Mix(want, Background, 128);
                    // Only inner pixels are held to the zone colour, so pixels on the seams
                    // between neighbouring parts are not checked against one zone.
                    for (int y = p.y + 1; y < p.y + p.h - 1; ++y)
                        for (int x = p.x + 1; x < p.x + p.w - 1; ++x)
                            ASSERT_EQ(d.At(x, y), want) << "part " << p.zc << "," << p.zr << " at " << x << "," << y;
                }
                // Nothing outside the parts (and nothing outside the destination rectangle).
                for (int y = 0; y < H; ++y)
                    for (int x = 0; x < W; ++x)
                        if (!covered[size_t(y) * W + x]) {
                            ASSERT_EQ(d.At(x, y), Background) << x << "," << y;
                        }
                // Row -5 is the top row of the frame, checked across the whole bitmap width.
                for (int x = -5; x < W + 5; ++x) ASSERT_EQ(d.At(x, -5), Background);
            }
}

// Destinations narrower than the two 8-pixel source margins together: no pixel may show Poison,
// which lies just right of and below the source rectangle.
TEST(NineSlice, ShrunkMarginsNeverReadPastTheSource)
{
    TSource s;
    const TMargins m{8, 8, 8, 8};
    for (int w : {10, 11, 12, 13, 15, 16, 3, 1})
        for (int tm = 0; tm <= 2; ++tm) {
            TDest d(w, w);
            ASSERT_TRUE(DrawNineSlice(d.DC(), Bounds(5, 5, w, w), s.Bmp.Handle(), Rect(0, 0, 30, 30), m, m, uint8_t(tm), clBlack, 0, nullptr))
                << w;
            GdiFlush();
            for (int y = 0; y < w; ++y)
                for (int x = 0; x < w; ++x) ASSERT_NE(d.At(x, y), Poison) << "width " << w << " mode " << tm << " at " << x << "," << y;
            // The corners keep their colours.
            EXPECT_EQ(d.At(0, 0), ZoneColour(0, 0));
            // At width 1 the only pixel is also the top-left corner, already checked above.
            if (w > 1) {
                EXPECT_EQ(d.At(w - 1, w - 1), ZoneColour(2, 2)) << "width " << w << " mode " << tm;
            }
        }
    // 11 pixels: the top-right corner, drawn later, covers column 5.
    TDest d(11, 11);
    DrawNineSlice(d.DC(), Bounds(5, 5, 11, 11), s.Bmp.Handle(), Rect(0, 0, 30, 30), m, m, 0, clBlack, 0, nullptr);
    GdiFlush();
    EXPECT_EQ(d.At(5, 0), ZoneColour(2, 0));
    EXPECT_EQ(d.At(4, 0), ZoneColour(0, 0));
}

// Covers whole-image stretching, restored clip region and stretch mode when the clip rectangle
// misses the destination, slice mode 4, and false results for bad input.
TEST(NineSlice, WholeImageClipStateAndTiles)
{
    TSource s, alpha(true);
    const TMargins none{0, 0, 0, 0}, five{5, 5, 5, 5}, m{8, 8, 8, 8};
    // Slice mode 0 without source margins: the image stretched whole, destination margins ignored.
    for (int tm = 0; tm <= 2; ++tm) {
        TDest d(60, 60);
        TSource &src = tm == 2 ? alpha : s;
        // A one-pixel checker background: any detour through a smaller copy would blur it.
        constexpr uint32_t Other = 0xFF405060;
        for (int y = 0; y < 70; ++y)
            for (int x = 0; x < 70; ++x) static_cast<uint32_t *>(d.Bmp.ScanLine(y))[x] = (x + y) % 2 ? Other : Background;
        ASSERT_TRUE(DrawNineSlice(d.DC(), Bounds(5, 5, 60, 60), src.Bmp.Handle(), Rect(0, 0, 30, 30), none, five, uint8_t(tm), clBlack, 0, nullptr));
        GdiFlush();
        // The 30 x 30 image stretched to 60 x 60 puts source (15, 2), zone (1, 0), at destination
        // (30, 4), and zone (2, 2) at (59, 59).
        EXPECT_EQ(d.At(30, 4), tm == 2 ? ZoneColour(1, 0) : ZoneColour(1, 0));
        EXPECT_EQ(d.At(59, 59), ZoneColour(2, 2));
        // The background under a stretched image is not pixelated: the clear centre shows it intact.
        for (int y = 20; y < 40; ++y)
            for (int x = 20; x < 40; ++x)
                ASSERT_EQ(d.At(x, y), tm == 2 ? ((x + y) % 2 ? Other : Background) : ZoneColour(1, 1)) << x << "," << y;
        if (tm == 2) {
            EXPECT_EQ(d.At(2, 2), Mix(ZoneColour(0, 0), Background, 128));   // (2+5)+(2+5) even
            EXPECT_EQ(d.At(3, 2), Mix(ZoneColour(0, 0), Other, 128));
        }
    }
    // A clip rectangle that excludes the destination leaves it unchanged; the caller's clip region
    // and stretch mode come back.
    TDest d(30, 30);
    HDC dc = d.DC();
    HRGN callerClip = CreateRectRgn(0, 0, 38, 38);
    SelectClipRgn(dc, callerClip);
    SetStretchBltMode(dc, HALFTONE);
    const TRect away(100, 100, 120, 120);
    // The clip rectangle (100, 100)-(120, 120) lies wholly outside the destination at (5, 5)-(35,
    // 35).
    DrawNineSlice(dc, Bounds(5, 5, 30, 30), s.Bmp.Handle(), Rect(0, 0, 30, 30), m, m, 0, clBlack, 0, &away);
    GdiFlush();
    EXPECT_EQ(d.At(10, 10), Background);
    EXPECT_EQ(GetStretchBltMode(dc), HALFTONE);
    HRGN now = CreateRectRgn(0, 0, 0, 0);
    // GetClipRgn returns 1 only when the DC has a clip region, which it copies into now.
    ASSERT_EQ(GetClipRgn(dc, now), 1);
    EXPECT_TRUE(EqualRgn(now, callerClip));
    SelectClipRgn(dc, nullptr);
    DeleteObject(now);
    DeleteObject(callerClip);
    // Slice mode 4 over a 20-pixel tile: top edge, centre and bottom edge span the full width.
    TDest tile(20, 40);
    DrawNineSlice(tile.DC(), Bounds(5, 5, 20, 40), s.Bmp.Handle(), Rect(0, 0, 30, 30), m, m, 0, clBlack, 4, nullptr);
    GdiFlush();
    // Without corners in mode 4, column 0 at row 3 lies in the top edge, and row 36 lies in the
    // bottom 8 rows (32 to 39).
    EXPECT_EQ(tile.At(0, 3), ZoneColour(1, 0));
    EXPECT_EQ(tile.At(19, 20), ZoneColour(1, 1));
    EXPECT_EQ(tile.At(10, 36), ZoneColour(1, 2));
    // Empty destination and unknown transparency mode.
    EXPECT_FALSE(DrawNineSlice(tile.DC(), Bounds(5, 5, 0, 10), s.Bmp.Handle(), Rect(0, 0, 30, 30), m, m, 0, clBlack, 0, nullptr));
    // Mode 3 is outside the 0..2 range used above and is expected to fail.
    EXPECT_FALSE(DrawNineSlice(tile.DC(), Bounds(5, 5, 10, 10), s.Bmp.Handle(), Rect(0, 0, 30, 30), m, m, 3, clBlack, 0, nullptr));
}

// Each pixel of the 4 x 4 key-and-blue checker becomes a 2 x 2 block; destination (2, 0) comes
// from source (1, 0), the key, so it stays lime.
TEST(NineSlice, KeyedStretchLeavesTheKeyColourOut)
{
    TBitmap src(4, 4, pf24bit);
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 4; ++x) src.Canvas()->SetPixels(x, y, (x + y) % 2 ? clFuchsia : clBlue);
    TBitmap dst(8, 8, pf24bit);
    dst.Canvas()->Brush()->SetColor(clLime);
    dst.Canvas()->FillRect(Rect(0, 0, 8, 8));
    ASSERT_TRUE(StretchBltKeyed(dst.Canvas()->Handle(), 0, 0, 8, 8, src.Canvas()->Handle(), 0, 0, 4, 4, clFuchsia));
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 8; ++x)
            ASSERT_EQ(dst.Canvas()->Pixels(x, y), ((x / 2 + y / 2) % 2) ? clLime : clBlue) << x << "," << y;
    // A key colour that does not occur copies like an opaque stretch.
    ASSERT_TRUE(StretchBltKeyed(dst.Canvas()->Handle(), 0, 0, 4, 4, src.Canvas()->Handle(), 0, 0, 4, 4, clRed));
    // Red does not occur, so the fuchsia at source (1, 0) is copied as it is.
    EXPECT_EQ(dst.Canvas()->Pixels(1, 0), clFuchsia);
    EXPECT_FALSE(StretchBltKeyed(dst.Canvas()->Handle(), 0, 0, 0, 4, src.Canvas()->Handle(), 0, 0, 4, 4, clRed));
}
