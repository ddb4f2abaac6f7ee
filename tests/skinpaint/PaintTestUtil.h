// Shared pieces of the state-painting tests: a 32-bit DIB target filled with a sentinel, pixel
// colours as 0x00RRGGBB, and images written from a pixel function.
#pragma once
#include "SkinTestUtil.h"
#include <cstdint>
#include <functional>

// The colour every target starts with; painting that leaves a pixel alone leaves this.
constexpr uint32_t kSentinel = 0x123456;

// 0x00RRGGBB of a TColor.
inline uint32_t Px(TColor Colour)
{
    const COLORREF c = ColorToRGB(Colour);
    return uint32_t(GetRValue(c)) << 16 | uint32_t(GetGValue(c)) << 8 | GetBValue(c);
}

// A 32-bit DIB section selected into its own memory DC.
class TDib {
public:
    TDib(int AWidth, int AHeight, uint32_t FillRgb = kSentinel);
    ~TDib();
    TDib(const TDib &) = delete;
    TDib &operator=(const TDib &) = delete;
    HDC DC() const { return FDC; }
    int Width() const { return FWidth; }
    int Height() const { return FHeight; }
    // 0x00RRGGBB (GDI shapes leave alpha 0, so colours are compared without it).
    uint32_t Rgb(int X, int Y) const;
    uint32_t Argb(int X, int Y) const;
    void Fill(uint32_t Argb);
    // Pixels outside Inside that are not the sentinel.
    int ChangedOutside(const TRect &Inside) const;
    // Pixels of exactly this colour inside R.
    int Count(const TRect &R, uint32_t Rgb) const;
    // A canvas on the DC (for the canvas forms of the drawing calls).
    TCanvas *Canvas();

private:
    HDC FDC = nullptr;
    HBITMAP FBitmap = nullptr;
    HGDIOBJ FOld = nullptr;
    uint32_t *FBits = nullptr;
    int FWidth, FHeight;
    TOwned<TCanvas> FCanvas;
};

// A 32-bit PNG whose pixels ($AARRGGBB) come from Pixel(x, y).
void WriteImage(const std::wstring &Path, int Width, int Height, const std::function<uint32_t(int X, int Y)> &Pixel);
// Largest channel difference of two 0x00RRGGBB colours.
int Distance(uint32_t A, uint32_t B);
// The expected colour of Entering blended over Leaving with weight Alpha (0..255).
uint32_t Mix(uint32_t Leaving, uint32_t Entering, int Alpha);
