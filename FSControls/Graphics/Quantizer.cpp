/*
 * Reduces an image to an 8-bit indexed bitmap in two passes. A scan pass feeds every pixel of a
 * 32-bit ARGB copy into an octree whose leaves sum channel values. MakePalette then merges the
 * deepest inner nodes until few enough leaves remain and numbers them depth first. The map pass
 * runs a serpentine error-diffusion ditherer over each row. For each adjusted pixel it asks the
 * quantizer, through a colour lookup, for the leaf's index and colour. FindPaletteSlot gives
 * meaningful indices only after BuildPalette has numbered the leaves.
 */
#include "Quantizer.h"
#include <algorithm>

// ---- Octree -----------------------------------------------------------------------------------

class TOctreeNode {
public:
    // A node at depth FMaxColorBits is a leaf and raises the leaf count. A shallower node goes to
    // the front of its level's reducible list, so the newest node of a level is merged first.
    TOctreeNode(int level, TOctree *tree)
    {
        FLeaf = level == tree->FMaxColorBits;
        if (FLeaf) {
            ++tree->FLeafCount;
        } else {
            FNextReducible = tree->FReducibleNodes[level];
            tree->FReducibleNodes[level] = this;
        }
    }
    ~TOctreeNode()
    {
        for (auto *c : FChildren) delete c;
    }
    TOctreeNode(const TOctreeNode &) = delete;
    TOctreeNode &operator=(const TOctreeNode &) = delete;

    void Count(ARGB pixel)
    {
        FRed += int((pixel >> 16) & 0xFF);
        FGreen += int((pixel >> 8) & 0xFF);
        FBlue += int(pixel & 0xFF);
        ++FPixelCount;
    }
    ARGB Average() const
    {
        if (FPixelCount <= 0) return 0xFF000000;
        return ArgbColor(255, uint8_t(FRed / FPixelCount), uint8_t(FGreen / FPixelCount), uint8_t(FBlue / FPixelCount));
    }

    TOctreeNode *FChildren[8] = {};
    int FRed = 0, FGreen = 0, FBlue = 0;
    bool FLeaf = false;
    TOctreeNode *FNextReducible = nullptr;
    int FPaletteIndex = 0;
    int FPixelCount = 0;
};

namespace {
// Takes bit 7 - level of each channel: red becomes bit 2, green bit 1 and blue bit 0. At level 0,
// red 0x80, green 0x00 and blue 0xFF give bits 1, 0, 1, so the index is 5.
inline int ChildIndex(ARGB pixel, int level)
{
    const int shift = 7 - level;
    return int((((pixel >> 16) >> shift) & 1) << 2 | (((pixel >> 8) >> shift) & 1) << 1 | ((pixel >> shift) & 1));
}
}   // namespace

TOctree::TOctree(int maxColorBits) : FMaxColorBits(maxColorBits)
{
    FRoot = new TOctreeNode(0, this);
}

TOctree::~TOctree()
{
    delete FRoot;
}

void TOctree::InsertColor(ARGB pixel)
{
    // Repeats of the last colour count into the same leaf without a walk. MergeDeepest clears
    // FPreviousNode because it may delete that leaf.
    if (pixel == FPreviousColor && FPreviousNode) {
        FPreviousNode->Count(pixel);
        return;
    }
    FPreviousColor = pixel;
    TOctreeNode *node = FRoot;
    // After merges a leaf can sit above depth FMaxColorBits, and the walk stops there, so the
    // pixel joins the merged colour.
    for (int level = 0;; ++level) {
        if (node->FLeaf) {
            node->Count(pixel);
            FPreviousNode = node;
            return;
        }
        int idx = ChildIndex(pixel, level);
        if (!node->FChildren[idx]) node->FChildren[idx] = new TOctreeNode(level + 1, this);
        node = node->FChildren[idx];
    }
}

void TOctree::MergeDeepest()
{
    // Searches down from the deepest inner level, stopping at level 0. If that list is empty too,
    // node is null and nothing changes.
    int level = FMaxColorBits - 1;
    while (level > 0 && !FReducibleNodes[level]) --level;
    TOctreeNode *node = level >= 0 ? FReducibleNodes[level] : nullptr;
    if (!node) return;
    FReducibleNodes[level] = node->FNextReducible;
    int children = 0;
    // Inner nodes are never counted, so only the sums need resetting before the children's totals
    // are added.
    node->FRed = node->FGreen = node->FBlue = 0;
    for (auto *&c : node->FChildren) {
        if (!c) continue;
        node->FRed += c->FRed;
        node->FGreen += c->FGreen;
        node->FBlue += c->FBlue;
        node->FPixelCount += c->FPixelCount;
        ++children;
        delete c;
        c = nullptr;
    }
    node->FLeaf = true;
    // k children become one leaf, so merging three leaves lowers the count by 2.
    FLeafCount -= children - 1;
    FPreviousNode = nullptr;
}

void TOctree::BuildPalette(int count, std::vector<ARGB> &colors)
{
    // Stops when the count fits or nothing is left to merge; in the second case more than count
    // leaves remain.
    while (FLeafCount > count) {
        int before = FLeafCount;
        bool anyReducible = false;
        for (auto *n : FReducibleNodes) anyReducible |= n != nullptr;
        if (!anyReducible) break;
        MergeDeepest();
        if (FLeafCount == before && !anyReducible) break;
    }
    colors.clear();
    // Depth first, children in index order.
    struct Walk {
        static void Go(TOctreeNode *n, std::vector<ARGB> &out)
        {
            if (!n) return;
            if (n->FLeaf) {
                // The leaf's position in colors becomes the index that FindPaletteSlot returns.
                n->FPaletteIndex = int(out.size());
                out.push_back(n->Average());
                return;
            }
            for (auto *c : n->FChildren) Go(c, out);
        }
    };
    Walk::Go(FRoot, colors);
}

int TOctree::FindPaletteSlot(ARGB pixel, ARGB &color) const
{
    const TOctreeNode *node = FRoot;
    // Where the pixel's child is missing, the highest-index existing child is taken, so colours
    // never scanned still reach a leaf. A node without any children ends the walk with index 0 and
    // opaque black.
    for (int level = 0; node && !node->FLeaf; ++level) {
        const TOctreeNode *next = node->FChildren[ChildIndex(pixel, level)];
        for (int i = 7; !next && i >= 0; --i) next = node->FChildren[i];
        node = next;
    }
    if (!node || !node->FLeaf) {
        color = 0xFF000000;
        return 0;
    }
    color = node->Average();
    return node->FPaletteIndex;
}

// ---- Quantizers -------------------------------------------------------------------------------

TGPBitmap *TQuantizer::QuantizeImage(TGPImage *image)
{
    const int w = int(image->GetWidth()), h = int(image->GetHeight());
    // Drawing into a 32-bit ARGB copy gives one pixel layout to read, whatever the source format
    // is.
    TOwned<TGPBitmap> copy(new TGPBitmap(w, h, PixelFormat32bppARGB));
    TOwned<TGPBitmap> result(new TGPBitmap(w, h, PixelFormat8bppIndexed));
    {
        TOwned<TGPGraphics> g(new TGPGraphics(copy.get()));
        g->SetPageUnit(Gdiplus::UnitPixel);
        g->DrawImage(image, MakeRect(0, 0, w, h));
    }
    TGPBitmapData data{};
    copy->LockBits(MakeRect(0, 0, w, h), Gdiplus::ImageLockModeRead, PixelFormat32bppARGB, data);
    // Declared after copy, so the bits are unlocked before copy is freed, on return or on an
    // exception. Errors while unlocking are dropped.
    struct Unlock {
        TGPBitmap *B;
        TGPBitmapData &D;
        ~Unlock()
        {
            try {
                B->UnlockBits(D);
            } catch (...) {
            }
        }
    } unlock{copy.get(), data};
    if (!FSinglePass) ScanPass(data, w, h);
    TGPColorPalette palette = result->GetPalette();
    // Padding with opaque black lets MakePalette write any index up to 255.
    if (palette.Entries.size() < 256) palette.Entries.resize(256, 0xFF000000);
    MakePalette(palette);
    result->SetPalette(palette);
    MapPass(data, result.get(), w, h);
    return result.release();
}

void TQuantizer::ScanPass(const TGPBitmapData &data, int width, int height)
{
    for (int y = 0; y < height; ++y) {
        const ARGB *row = reinterpret_cast<const ARGB *>(static_cast<const uint8_t *>(data.Scan0) + ptrdiff_t(y) * data.Stride);
        for (int x = 0; x < width; ++x) InitialPixel(row[x]);
    }
}

void TQuantizer::MapPass(const TGPBitmapData &data, TGPBitmap *result, int width, int height)
{
    TGPBitmapData out{};
    result->LockBits(MakeRect(0, 0, width, height), Gdiplus::ImageLockModeWrite, PixelFormat8bppIndexed, out);
    try {
        TOctreeColorLookup lookup(this);
        TStuckiDitherer ditherer(width, &lookup);
        for (int y = 0; y < height; ++y) {
            const ARGB *row = reinterpret_cast<const ARGB *>(static_cast<const uint8_t *>(data.Scan0) + ptrdiff_t(y) * data.Stride);
            uint8_t *dst = static_cast<uint8_t *>(out.Scan0) + ptrdiff_t(y) * out.Stride;
            // Rows alternate direction. DitherPixel moves the column, and the row ends once the
            // column leaves 0..width-1.
            while (ditherer.Column() >= 0 && ditherer.Column() < width) {
                const int x = ditherer.Column();
                const ARGB px = row[x];
                // Alpha is dropped here and NearestColor rebuilds the colour with alpha 255, so
                // the transparency branch of PixelIndex is not reached in this pass.
                dst[x] = uint8_t(ditherer.DitherPixel(int((px >> 16) & 0xFF), int((px >> 8) & 0xFF), int(px & 0xFF)));
            }
            ditherer.NextRow();
        }
    } catch (...) {
        // The result is unlocked before rethrowing, and an unlock error does not replace the
        // original exception.
        try {
            result->UnlockBits(out);
        } catch (...) {
        }
        throw;
    }
    result->UnlockBits(out);
}

TOctreeQuantizer::TOctreeQuantizer(int maxColors, int maxColorBits)
{
    // maxColors is also the transparency index. With 255, the octree colours take indices 0..253
    // and index 255 marks transparency.
    if (maxColors >= 256) throw Exception(L"The number of colors should be less than 256");
    if (maxColorBits <= 0 || maxColorBits >= 9) throw Exception(L"This should be between 1 and 8");
    FSinglePass = false;
    FOctree = new TOctree(maxColorBits);
    FMaxColors = maxColors;
}

TOctreeQuantizer::~TOctreeQuantizer()
{
    delete FOctree;
}

void TOctreeQuantizer::InitialPixel(ARGB pixel)
{
    FOctree->InsertColor(pixel);
}

int TOctreeQuantizer::PixelIndex(ARGB pixel)
{
    if ((pixel >> 24) == 0) {
        FLastColor = 0xFF000000;
        return FMaxColors;
    }
    return FOctree->FindPaletteSlot(pixel, FLastColor);
}

void TOctreeQuantizer::MakePalette(TGPColorPalette &palette)
{
    std::vector<ARGB> colors;
    // At most FMaxColors - 1 leaves are asked for, so colours normally fill indices 0..FMaxColors
    // - 2. Index FMaxColors is then set as the transparency slot.
    FOctree->BuildPalette(FMaxColors - 1, colors);
    if (palette.Entries.size() <= size_t(std::max(FMaxColors, 0))) palette.Entries.resize(size_t(FMaxColors) + 1, 0xFF000000);
    for (size_t i = 0; i < colors.size() && i < palette.Entries.size(); ++i) palette.Entries[i] = colors[i];
    palette.Entries[size_t(FMaxColors)] = 0xFF000000;
}

// ---- Colour lookup and ditherers --------------------------------------------------------------

int TOctreeColorLookup::NearestColor(int red, int green, int blue, int &pr, int &pg, int &pb)
{
    // Relies on PixelIndex storing the matched colour, which LastPaletteColor returns right after.
    int idx = FQuantizer->PixelIndex(ArgbColor(255, uint8_t(red), uint8_t(green), uint8_t(blue)));
    ARGB c = FQuantizer->LastPaletteColor();
    pr = int((c >> 16) & 0xFF);
    pg = int((c >> 8) & 0xFF);
    pb = int(c & 0xFF);
    return idx;
}

T5by3Ditherer::T5by3Ditherer(int width, TColorLookup *lookup) : TDitherEngine(width, lookup)
{
    // Two spare cells on each side hold errors spread up to two columns past the row's ends; cell
    // x + 2 holds pixel x.
    for (auto &r : FRows) r.assign(size_t(std::max(width, 0)) + 4, 0);
    FDivisor = 1;
    FDoubleDirection = 2 * FDirection;
    FCursor = 2;
}

int T5by3Ditherer::DitherPixel(int red, int green, int blue)
{
    const int h = FDivisor / 2;
    // Adds the accumulated error divided by FDivisor with rounding, then clamps to 0..255. With a
    // divisor of 42 and an accumulated 84, (84 + 21) / 42 adds 2.
    auto adjust = [&](int value, int row) { return std::clamp(value + (FRows[row][size_t(FCursor)] + h) / FDivisor, 0, 255); };
    const int r = adjust(red, 0), g = adjust(green, 3), b = adjust(blue, 6);
    int pr = 0, pg = 0, pb = 0;
    const int index = FLookup->NearestColor(r, g, b, pr, pg, pb);
    // The column moves before the error is spread but the cursor moves after, so SpreadError works
    // around the pixel just mapped.
    FColumn += FDirection;
    int *base[9];
    for (int i = 0; i < 9; ++i) base[i] = FRows[i].data() + FCursor;
    SpreadError(base[0], base[1], base[2], r - pr);
    SpreadError(base[3], base[4], base[5], g - pg);
    SpreadError(base[6], base[7], base[8], b - pb);
    FCursor += FDirection;
    return index;
}

void T5by3Ditherer::NextRow()
{
    // For each channel the finished row is zeroed and rotated to the back. The next row becomes
    // current and a clean row takes the farthest place.
    for (int c = 0; c < 3; ++c) {
        auto &r0 = FRows[c * 3], &r1 = FRows[c * 3 + 1], &r2 = FRows[c * 3 + 2];
        std::fill(r0.begin(), r0.end(), 0);
        std::swap(r0, r1);   // row 0 := old row 1, row 1 := zeroed old row 0
        std::swap(r1, r2);   // row 1 := old row 2, row 2 := zeroed old row 0
    }
    // Serpentine scan: for width 10, a right-to-left row starts at column 9, which is cell 11.
    FDirection = -FDirection;
    FColumn = FDirection > 0 ? 0 : FWidth - 1;
    FDoubleDirection = 2 * FDirection;
    FCursor = FDirection > 0 ? 2 : FWidth + 1;
}

TStuckiDitherer::TStuckiDitherer(int width, TColorLookup *lookup) : T5by3Ditherer(width, lookup)
{
    FDivisor = 42;
}

void TStuckiDitherer::SpreadError(int *row0, int *row1, int *row2, int e)
{
    if (e == 0) return;
    // The current row gets weights 8 and 4 ahead, the next row 2 4 8 4 2, and the row after 1 2 4
    // 2 1. They sum to 42, the divisor, and "ahead" follows the scan direction.
    const int d = FDirection, dd = FDoubleDirection;
    row0[d] += 8 * e;
    row0[dd] += 4 * e;
    row1[-dd] += 2 * e;
    row1[-d] += 4 * e;
    row1[0] += 8 * e;
    row1[d] += 4 * e;
    row1[dd] += 2 * e;
    row2[-dd] += e;
    row2[-d] += 2 * e;
    row2[0] += 4 * e;
    row2[d] += 2 * e;
    row2[dd] += e;
}
