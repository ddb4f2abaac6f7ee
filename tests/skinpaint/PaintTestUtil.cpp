/*
 * Backs the paint tests' pixel checks. TDib owns a bottom-up 32-bit DIB section selected into its
 * own memory DC, reads and writes pixels straight through the section's bits, and lends a canvas
 * on that DC. WriteImage, Distance and Mix build the pictures and expected colours that tests
 * compare against.
 */
#include "PaintTestUtil.h"
#include <algorithm>
#include <cstdlib>

TDib::TDib(int AWidth, int AHeight, uint32_t FillRgb) : FWidth(AWidth), FHeight(AHeight)
{
    BITMAPINFO bi{};
    // Bottom-up, as the pictures the programs paint into: Wine reports a top-down section as
    // bottom-up (a positive height in its DIBSECTION), which the blends that write pixels
    // directly would take for the other orientation.
    bi.bmiHeader = {sizeof(BITMAPINFOHEADER), AWidth, AHeight, 1, 32, BI_RGB, 0, 0, 0, 0, 0};
    void *bits = nullptr;
    FBitmap = CreateDIBSection(nullptr, &bi, DIB_RGB_COLORS, &bits, nullptr, 0);
    FBits = static_cast<uint32_t *>(bits);
    FDC = CreateCompatibleDC(nullptr);
    FOld = SelectObject(FDC, FBitmap);
    Fill(FillRgb);
}

TDib::~TDib()
{
    // Detaches the canvas first so it no longer holds the DC that is deleted below.
    if (FCanvas) FCanvas->SetHandle(nullptr);
    // Putting the DC's first bitmap back frees the DIB section from the DC so DeleteObject can
    // delete it.
    SelectObject(FDC, FOld);
    DeleteDC(FDC);
    DeleteObject(FBitmap);
}

uint32_t TDib::Argb(int X, int Y) const
{
    // Flushes batched GDI drawing so the bits show it before they are read.
    GdiFlush();
    // Rows are stored bottom-up, so window row Y is memory row FHeight-1-Y; with height 60, Y=0
    // reads row 59.
    return FBits[size_t(FHeight - 1 - Y) * FWidth + X];
}

uint32_t TDib::Rgb(int X, int Y) const { return Argb(X, Y) & 0xFFFFFF; }

void TDib::Fill(uint32_t Argb)
{
    GdiFlush();
    std::fill_n(FBits, size_t(FWidth) * FHeight, Argb);
}

int TDib::ChangedOutside(const TRect &Inside) const
{
    int n = 0;
    for (int y = 0; y < FHeight; ++y)
        for (int x = 0; x < FWidth; ++x)
            if (!Inside.Contains(TPoint(x, y)) && Rgb(x, y) != kSentinel) ++n;
    return n;
}

int TDib::Count(const TRect &R, uint32_t Colour) const
{
    int n = 0;
    // Clamps R to the target, so pixels of R outside it are not counted.
    for (int y = std::max<int>(0, R.Top); y < std::min<int>(FHeight, R.Bottom); ++y)
        for (int x = std::max<int>(0, R.Left); x < std::min<int>(FWidth, R.Right); ++x)
            if (Rgb(x, y) == Colour) ++n;
    return n;
}

TCanvas *TDib::Canvas()
{
    if (!FCanvas) {
        FCanvas.reset(new TCanvas);
        FCanvas->SetHandle(FDC);
    }
    return FCanvas.get();
}

void WriteImage(const std::wstring &Path, int Width, int Height, const std::function<uint32_t(int X, int Y)> &Pixel)
{
    std::vector<uint32_t> px(size_t(Width) * Height);
    for (int y = 0; y < Height; ++y)
        for (int x = 0; x < Width; ++x) px[size_t(y) * Width + x] = Pixel(x, y);
    TFixtureSkin::WritePng(Path, Width, Height, px);
}

int Distance(uint32_t A, uint32_t B)
{
    int d = 0;
    for (int shift = 0; shift < 24; shift += 8) d = std::max(d, std::abs(int((A >> shift) & 0xFF) - int((B >> shift) & 0xFF)));
    return d;
}

uint32_t Mix(uint32_t Leaving, uint32_t Entering, int Alpha)
{
    uint32_t out = 0;
    for (int shift = 0; shift < 24; shift += 8) {
        const int l = (Leaving >> shift) & 0xFF, e = (Entering >> shift) & 0xFF;
        // Rounded per-channel blend; for Leaving FF, Entering 00 and Alpha 64: (0 + 255*191 + 127)
        // / 255 = 191.
        out |= uint32_t((e * Alpha + l * (255 - Alpha) + 127) / 255) << shift;
    }
    return out;
}
