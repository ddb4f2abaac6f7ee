// Octree quantizer and Stucki ditherer.
#include "GraphicsTestUtil.h"
#include "Quantizer.h"
#include <gtest/gtest.h>
#include <set>
#include <vector>

namespace {

// Locks the whole bitmap as 32bpp ARGB and copies Width pixels from each row, skipping any padding
// in the stride. The result is row-major, so two bitmaps of the same size compare with ==.
std::vector<ARGB> ArgbPixels(TGPBitmap *b)
{
    const int w = int(b->GetWidth()), h = int(b->GetHeight());
    TGPBitmapData d{};
    b->LockBits(MakeRect(0, 0, w, h), Gdiplus::ImageLockModeRead, PixelFormat32bppARGB, d);
    std::vector<ARGB> px;
    for (int y = 0; y < h; ++y) {
        auto *row = reinterpret_cast<const ARGB *>(static_cast<const uint8_t *>(d.Scan0) + ptrdiff_t(y) * d.Stride);
        px.insert(px.end(), row, row + w);
    }
    b->UnlockBits(d);
    return px;
}

// Same as ArgbPixels but locked as 8bpp indexed. The tests use it on quantizer output, so the
// values are palette indices.
std::vector<uint8_t> Indices(TGPBitmap *b)
{
    const int w = int(b->GetWidth()), h = int(b->GetHeight());
    TGPBitmapData d{};
    b->LockBits(MakeRect(0, 0, w, h), Gdiplus::ImageLockModeRead, PixelFormat8bppIndexed, d);
    std::vector<uint8_t> px;
    for (int y = 0; y < h; ++y) {
        auto *row = static_cast<const uint8_t *>(d.Scan0) + ptrdiff_t(y) * d.Stride;
        px.insert(px.end(), row, row + w);
    }
    b->UnlockBits(d);
    return px;
}

// A lookup that records what it is asked and always answers black at index 0.
class TRecordingLookup : public TColorLookup {
public:
    // Stores each query in call order. Because it always answers black, each pixel's full value
    // becomes error, and the tests can follow exactly how the error spreads.
    int NearestColor(int red, int green, int blue, int &pr, int &pg, int &pb) override
    {
        Asked.push_back({red, green, blue});
        pr = pg = pb = 0;
        return 0;
    }
    std::vector<std::vector<int>> Asked;
};

}   // namespace

TEST(Quantizer, ConstructorChecksItsArguments)
{
    struct Case { int Colors, Bits; const wchar_t *Message; };
    const Case cases[] = {{256, 8, L"The number of colors should be less than 256"},
                          {255, 0, L"This should be between 1 and 8"},
                          {255, 9, L"This should be between 1 and 8"},
                          {300, 0, L"The number of colors should be less than 256"}};
    // {300, 0} breaks both limits and gets the colour message, so the colour count is checked
    // before the bit count.
    for (const auto &c : cases) {
        try {
            TOctreeQuantizer q(c.Colors, c.Bits);
            ADD_FAILURE() << c.Colors << "/" << c.Bits;
        } catch (Exception &e) {
            EXPECT_EQ(e.Message(), c.Message);
        }
    }
    // 255 colours at 8 bits is the largest pair accepted.
    EXPECT_NO_THROW(TOctreeQuantizer(255, 8));
}

TEST(Quantizer, OneColourGivesEntryZeroAndBlackAt255)
{
    TOwned<TGPBitmap> src(new TGPBitmap(9, 7, PixelFormat32bppARGB));
    {
        TOwned<TGPGraphics> g(new TGPGraphics(src.get()));
        g->Clear(0xFF336699);
    }
    TOctreeQuantizer q(255, 8);
    TOwned<TGPBitmap> r(q.QuantizeImage(src.get()));
    EXPECT_EQ(r->GetPixelFormat(), TGPPixelFormat(PixelFormat8bppIndexed));
    const TGPColorPalette pal = r->GetPalette();
    ASSERT_EQ(pal.Entries.size(), 256u);
    // The only colour takes entry 0, entry 255 is opaque black, and every pixel's index is 0.
    EXPECT_EQ(pal.Entries[0], 0xFF336699u);
    EXPECT_EQ(pal.Entries[255], 0xFF000000u);
    for (uint8_t i : Indices(r.get())) ASSERT_EQ(i, 0);
}

TEST(Quantizer, ImagesOfAtMost254ColoursComeBackUnchanged)
{
    for (const wchar_t *name : {L"colors200.png", L"palette.png"}) {
        TOwned<TGPImage> img(TGPImage::FromFile(Fixture(name)));
        // A fresh load of the same file serves as reference, so the quantized pixels are compared
        // against unconverted ones.
        TOwned<TGPBitmap> copy(new TGPBitmap(Fixture(name)));
        TOctreeQuantizer q(255, 8);
        TOwned<TGPBitmap> r(q.QuantizeImage(img.get()));
        EXPECT_EQ(ArgbPixels(r.get()), ArgbPixels(copy.get())) << WideToUtf8(name);
        std::set<uint8_t> used;
        for (uint8_t i : Indices(r.get())) used.insert(i);
        // The highest index used is 253, so no pixel lands on 254 or 255.
        EXPECT_LE(*used.rbegin(), 253);
    }
}

TEST(Quantizer, ManyColoursAreMergedToAtMost254)
{
    TOwned<TGPImage> img(TGPImage::FromFile(Fixture(L"colors300.png")));
    TOctreeQuantizer q(255, 8);
    TOwned<TGPBitmap> r(q.QuantizeImage(img.get()));
    // 300 colours must merge down to at most 254 leaves, but not collapse below 100. Every index
    // must point at a leaf.
    EXPECT_LE(q.Octree()->LeafCount(), 254);
    EXPECT_GT(q.Octree()->LeafCount(), 100);
    for (uint8_t i : Indices(r.get())) ASSERT_LT(i, q.Octree()->LeafCount());
    EXPECT_EQ(r->GetPalette().Entries[255], 0xFF000000u);
}

TEST(Quantizer, MergesTheNewestDeepestNodeFirst)
{
    TOctree tree(8);
    // Two pairs of siblings (colours that differ only in the lowest bit); pair B is newer.
    const ARGB a1 = 0xFF102030, a2 = 0xFF102031, b1 = 0xFF806040, b2 = 0xFF806041;
    for (ARGB c : {a1, a2, b1, b2}) tree.InsertColor(c);
    EXPECT_EQ(tree.LeafCount(), 4);
    std::vector<ARGB> colors;
    // Four leaves for three slots need one merge. The newer pair B is merged while a1 and a2 keep
    // their exact colours. Its blue becomes (0x40 + 0x41) div 2 = 0x40, which FindPaletteSlot
    // reports through found.
    tree.BuildPalette(3, colors);
    ASSERT_EQ(colors.size(), 3u);
    ARGB found = 0;
    EXPECT_EQ(colors[size_t(tree.FindPaletteSlot(a1, found))], a1);
    EXPECT_EQ(colors[size_t(tree.FindPaletteSlot(a2, found))], a2);
    EXPECT_EQ(tree.FindPaletteSlot(b1, found), tree.FindPaletteSlot(b2, found));
    EXPECT_EQ(found, 0xFF806040u);   // (0x40 + 0x41) div 2
    // Runs of one colour count in the same leaf.
    TOctree run(8);
    for (int i = 0; i < 5; ++i) run.InsertColor(0xFF010203);
    EXPECT_EQ(run.LeafCount(), 1);
}

TEST(Quantizer, TransparentPixelsStillGetPaletteColours)
{
    TOwned<TGPBitmap> src(new TGPBitmap(8, 8, PixelFormat32bppARGB));
    TGPBitmapData d{};
    src->LockBits(MakeRect(0, 0, 8, 8), Gdiplus::ImageLockModeWrite, PixelFormat32bppARGB, d);
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 8; ++x)
            reinterpret_cast<ARGB *>(static_cast<uint8_t *>(d.Scan0) + y * d.Stride)[x] = x < 4 ? 0x00FF0000 : 0xFF0000FF;
    src->UnlockBits(d);
    TOctreeQuantizer q(255, 8);
    TOwned<TGPBitmap> r(q.QuantizeImage(src.get()));
    // The left half is clear red and the right half opaque blue; neither may be sent to index 255,
    // the slot of the added black.
    for (uint8_t i : Indices(r.get())) ASSERT_NE(i, 255);
}

TEST(Ditherer, SerpentineRowsAndStuckiWeights)
{
    TRecordingLookup lookup;
    // A ditherer 4 pixels wide starts at column 0.
    TStuckiDitherer d(4, &lookup);
    EXPECT_EQ(d.Column(), 0);
    // Row 0: the first pixel's error of 42 reaches the next pixel as 8 (336 + 21) div 42,
    // the one after as (168 + 8 * 8 + 21) div 42 = 6.
    d.DitherPixel(42, 0, 0);
    d.DitherPixel(0, 0, 0);
    d.DitherPixel(0, 0, 0);
    // Asked[0] is the first pixel, 42. Because the answer is black, its whole value is the error,
    // and the next two queries show its shares.
    EXPECT_EQ(lookup.Asked[1][0], 8);
    EXPECT_EQ(lookup.Asked[2][0], 6);
    d.DitherPixel(0, 0, 0);
    // Each pixel moves the column one step in the current direction, so after four pixels it is 4,
    // one past the last.
    EXPECT_EQ(d.Column(), 4);
    // NextRow flips the direction and starts at the far end: column 3 for right to left, column 0
    // for left to right.
    d.NextRow();
    // Row 1 runs right to left.
    EXPECT_EQ(d.Direction(), -1);
    EXPECT_EQ(d.Column(), 3);
    d.DitherPixel(0, 0, 0);
    EXPECT_EQ(d.Column(), 2);
    d.NextRow();
    EXPECT_EQ(d.Direction(), 1);
    EXPECT_EQ(d.Column(), 0);
    // Values are clamped to 0..255.
    TRecordingLookup l2;
    TStuckiDitherer d2(3, &l2);
    d2.DitherPixel(255, 255, 255);
    // The first pixel of a fresh ditherer carries no error, so the lookup sees 255 unchanged.
    EXPECT_EQ(l2.Asked[0][0], 255);
}
