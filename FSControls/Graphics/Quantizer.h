// Colour reduction for GIF: an octree quantizer builds a palette of at most 254 colours and a
// serpentine Stucki ditherer maps every pixel to it, giving an 8-bit indexed GDI+ bitmap.
#pragma once
#include "GdiPlusObjects.h"
#include <vector>

class TQuantizer : public TObject {
    VCL_CLASS(TQuantizer, TObject)
public:
    // A new 8-bit indexed bitmap of the image's size, owned by the caller. GDI+ failures raise.
    TGPBitmap *QuantizeImage(TGPImage *image);

    virtual void InitialPixel(ARGB pixel) { (void)pixel; }
    // Every pixel, rows from the top, left to right.
    virtual void ScanPass(const TGPBitmapData &data, int width, int height);
    // Dithers the copy's pixels into the result, rows in serpentine order.
    virtual void MapPass(const TGPBitmapData &data, TGPBitmap *result, int width, int height);
    virtual int PixelIndex(ARGB pixel) = 0;
    virtual void MakePalette(TGPColorPalette &palette) = 0;
    // Palette colour of the last PixelIndex (alpha 255).
    virtual ARGB LastPaletteColor() const = 0;

protected:
    bool FSinglePass = false;
};

class TOctreeNode;

class TOctree : public TObject {
    VCL_CLASS(TOctree, TObject)
public:
    explicit TOctree(int maxColorBits = 8);
    ~TOctree() override;
    void InsertColor(ARGB pixel);
    // Merges the newest inner node of the deepest level that has one into a leaf.
    void MergeDeepest();
    // Merges until at most count leaves remain, then numbers the leaves depth first.
    void BuildPalette(int count, std::vector<ARGB> &colors);
    // Palette index of the pixel's leaf (a missing branch takes the highest existing child);
    // the leaf's average colour with alpha 255 comes back in color.
    int FindPaletteSlot(ARGB pixel, ARGB &color) const;
    int LeafCount() const { return FLeafCount; }

private:
    friend class TOctreeNode;
    int FLeafCount = 0;
    int FMaxColorBits;
    ARGB FPreviousColor = 0;
    TOctreeNode *FReducibleNodes[8] = {};
    TOctreeNode *FPreviousNode = nullptr;
    TOctreeNode *FRoot = nullptr;
};

class TOctreeQuantizer : public TQuantizer {
    VCL_CLASS(TOctreeQuantizer, TQuantizer)
public:
    // maxColors below 256 ("The number of colors should be less than 256"), maxColorBits 1..8
    // ("This should be between 1 and 8").
    TOctreeQuantizer(int maxColors = 255, int maxColorBits = 8);
    ~TOctreeQuantizer() override;
    void InitialPixel(ARGB pixel) override;
    // Alpha 0: the transparency index (maxColors); otherwise the octree's slot.
    int PixelIndex(ARGB pixel) override;
    void MakePalette(TGPColorPalette &palette) override;
    ARGB LastPaletteColor() const override { return FLastColor; }
    TOctree *Octree() const { return FOctree; }

private:
    TOctree *FOctree;
    int FMaxColors;
    ARGB FLastColor = 0;
};

class TColorLookup : public TObject {
    VCL_CLASS(TColorLookup, TObject)
public:
    virtual int NearestColor(int red, int green, int blue, int &pr, int &pg, int &pb) = 0;
};

class TOctreeColorLookup : public TColorLookup {
    VCL_CLASS(TOctreeColorLookup, TColorLookup)
public:
    explicit TOctreeColorLookup(TQuantizer *quantizer = nullptr) : FQuantizer(quantizer) {}
    int NearestColor(int red, int green, int blue, int &pr, int &pg, int &pb) override;

private:
    TQuantizer *FQuantizer;
};

class TDitherEngine : public TObject {
    VCL_CLASS(TDitherEngine, TObject)
public:
    TDitherEngine(int width = 0, TColorLookup *lookup = nullptr) : FLookup(lookup), FWidth(width) {}
    // Palette index for the pixel at the current column; the column moves on.
    virtual int DitherPixel(int red, int green, int blue) = 0;
    virtual void NextRow() = 0;
    int Column() const { return FColumn; }
    int Direction() const { return FDirection; }

protected:
    TColorLookup *FLookup;
    int FWidth;
    int FDirection = 1;
    int FColumn = 0;
};

// Error diffusion over five columns and three rows.
class T5by3Ditherer : public TDitherEngine {
    VCL_CLASS(T5by3Ditherer, TDitherEngine)
public:
    T5by3Ditherer(int width = 0, TColorLookup *lookup = nullptr);
    int DitherPixel(int red, int green, int blue) override;
    void NextRow() override;

protected:
    // Adds the error e to the three rows around the cursor (cells relative to it).
    virtual void SpreadError(int *row0, int *row1, int *row2, int e) = 0;
    // Rows: red 0..2, green 3..5, blue 6..8; pixel x at cell x + 2.
    std::vector<int> FRows[9];
    int FDivisor = 1;
    int FDoubleDirection = 2;
    int FCursor = 2;
};

class TStuckiDitherer : public T5by3Ditherer {
    VCL_CLASS(TStuckiDitherer, T5by3Ditherer)
public:
    TStuckiDitherer(int width = 0, TColorLookup *lookup = nullptr);

protected:
    void SpreadError(int *row0, int *row1, int *row2, int e) override;
};
