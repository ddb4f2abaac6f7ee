// Blending of 32-bit pixels (alpha 24-31, red 16-23, green 8-15, blue 0-7): rows by per-pixel
// alpha, by alpha scaled with a master alpha, or by one constant alpha; device contexts holding
// 32-bit DIB sections; 32-bit bitmaps row by row.
#pragma once
#include <windows.h>
#include <cstdint>

class TBitmap;

// Set once at start-up: the processor has the identification instruction, a family above 4 and MMX.
extern bool ProcessorHasMMX;
bool DetectProcessorMMX();

using TBlendPixelRowProc = void (*)(const uint32_t *source, uint32_t *dest, int count);
using TBlendPixelRowMasterProc = void (*)(const uint32_t *source, uint32_t *dest, int count, int master);
// The forms chosen at start-up (the MMX formulas when ProcessorHasMMX, else the plain ones).
extern TBlendPixelRowProc BlendPixelRow;
extern TBlendPixelRowMasterProc BlendPixelRowMaster;

// MMX formulas (computed in portable code): all four channels (F*a + D*(256-a) + 128) >> 8.
void BlendPixelRowMMX(const uint32_t *source, uint32_t *dest, int count);
void BlendPixelRowMasterMMX(const uint32_t *source, uint32_t *dest, int count, int master);
// Plain formulas: ((F*a + 128) >> 8) + ((D*(255-a) + 128) >> 8); the master form zeroes alpha.
void BlendPixelRowPlain(const uint32_t *source, uint32_t *dest, int count);
void BlendPixelRowMasterPlain(const uint32_t *source, uint32_t *dest, int count, int master);
// Every channel ((F*alpha + D*(256-alpha)) >> 8) + bias, clamped to 0..255.
void BlendRowConstantAlpha(const uint32_t *source, uint32_t *dest, int count, int alpha, int bias);

// 256 entries of four 16-bit lanes holding i (entry 128 doubles as the rounding bias); built at
// start-up when the MMX forms are chosen, nullptr otherwise.
extern const uint64_t *BlendWeightTable;

// Chooses the routine forms and builds the weight table (the unit's start-up; idempotent).
void InitColorBlend();
void FinalizeColorBlend();

// The system AlphaBlend's arguments, done on the pixels of 32-bit DIB sections. blend: byte 2
// constant alpha, byte 3 alpha format (0 constant, 1 per-pixel). Differing sizes and DCs without
// a 32-bit DIB section go through temporary copies. Rows and columns outside either bitmap are
// skipped. False for an empty source or a failed copy.
bool AlphaBlendDC(HDC destDC, int dx, int dy, int dw, int dh, HDC srcDC, int sx, int sy, int sw, int sh, DWORD blend);
bool AlphaBlendViaCopies(HDC destDC, int dx, int dy, int dw, int dh, HDC srcDC, int sx, int sy, int sw, int sh, DWORD blend);

// Blends width x height pixels of the source (from sourceX, sourceY) onto the destination (at
// destX, destY) with BlendPixelRowMaster; false unless both are pf32bit. Clamped to both bitmaps.
bool BlendBitmapRows(TBitmap *dest, TBitmap *source, int destX, int sourceY, int width, int height, int sourceX,
                     int destY, int master);

// The 32-bit DIB section selected into a DC (pixels nullptr when there is none).
struct TDCBitmapBits {
    HBITMAP Bitmap = nullptr;
    uint8_t *Pixels = nullptr;
    int Width = 0, Height = 0;   // Height < 0: top-down rows
    int Stride = 0;
    // Pixel row of logical row y (bitmap coordinates), nullptr outside the bitmap.
    uint32_t *Row(int y) const;
};
bool GetDCBitmapBits(HDC dc, TDCBitmapBits &bits);
