// Bitmap helpers of the skin engine: regions from transparent pixels and their nine-grid scaling,
// alpha fills, pixel copies, grey images, grey GDI+ drawing, image loaders, and nine-slice drawing.
#pragma once
#include "Graphics.h"
#include <cstdint>

class TGPGraphic;

// Left, right, top, bottom.
struct TMargins {
    int32_t Left = 0, Right = 0, Top = 0, Bottom = 0;
};

// Region of the non-transparent pixels of rect (relative to its top-left corner), plus one extra
// column and row as the class library's skins expect; 0 for bitmaps other than pf24bit/pf32bit.
// colour clNone with a pf32bit bitmap: alpha 0 is transparent.
HRGN BitmapToRegion(TBitmap *bitmap, const TRect &rect, TColor colour);
// The same as a region-data block (free with std::free), or nullptr.
RGNDATA *BitmapToRegionData(TBitmap *bitmap, const TRect &rect, TColor colour);
// 32 + 16 x count for a rectangle block, else 0.
int RegionDataSize(const RGNDATA *data);
// Maps every rectangle of the block from the source image's nine grid to a window of newW x newH.
void ScaleRegionData(RGNDATA *data, const TRect &srcRect, const TMargins &srcMargins, const TMargins &dstMargins,
                     int newW, int newH);

void StretchDrawToDC(TBitmap *bitmap, HDC dc, const TRect &rect);
// pf32bit only; the rectangle is clamped to the bitmap.
void SetBitmapAlpha(TBitmap *bitmap, uint8_t alpha);
void SetBitmapRectAlpha(TBitmap *bitmap, const TRect &rect, uint8_t alpha);
// pf32bit only; rows and columns outside either bitmap are skipped.
void CopyPixelsToBitmap(TBitmap *source, TBitmap *dest, const TRect &rect, int destRow, int destCol);
void CopyBitmapPixels(TBitmap *dest, TBitmap *source);
// dest becomes the rectangle (clamped to the source) in the source's format.
bool CopyBitmapRect(TBitmap *source, const TRect &rect, TBitmap *dest);
// Grey (77 R + 150 G + 29 B + 128) >> 8 for every pixel not of the colour (clNone: every pixel).
void GrayBitmap(TBitmap *bitmap, TColor colour);
// A grey copy of the rectangle: mode 0 none, 1 colour key, 2 alpha. The key of mode 1 is the
// part's own transparent colour when given, else the copy's bottom-left pixel.
TBitmap *CreateGrayedBitmap(TBitmap *bitmap, const TRect &rect, int mode, TColor transparentColour = clDefault);
void DrawGPGraphic(TCanvas *canvas, TGraphic *graphic, const TRect &rect);

// Loaders of skin images. The first two answer nullptr on any failure; the third raises.
TGPGraphic *LoadGPGraphicFromFile(const String &fileName);
// A TBitmap (pf32bit with the PNG's alpha bytes, or pf24bit), or the picture itself when it has
// two or more frame dimensions.
TGraphic *LoadPNGFromFile(const String &fileName);
TBitmap *LoadBitmapFromFile(const String &fileName);

// ---- Nine-slice drawing -----------------------------------------------------------------------

// Draws srcRect of the bitmap into destRect by nine-slice rules: transparency 0 opaque, 1 colour
// key, 2 per-pixel alpha (a 32-bit DIB section); slice modes 0..8 pick the parts. The DC's clip
// region and stretch mode are as before afterwards. clip may be nullptr.
bool DrawNineSlice(HDC destDC, const TRect &destRect, HBITMAP bitmap, const TRect &srcRect, const TMargins &srcMargins,
                   const TMargins &destMargins, uint8_t transparencyMode, TColor transparentColour, uint8_t sliceMode,
                   const TRect *clip);
// TransparentBlt's arguments by the mask method: pixels of the colour are left out.
bool StretchBltKeyed(HDC destDC, int dx, int dy, int dw, int dh, HDC srcDC, int sx, int sy, int sw, int sh, TColor colour);
