// TBitmap over a DIB section, its BMP reader and writer, TIcon and TPicture.
#include "Graphics.h"
#include "GraphicsIO.h"
#include <algorithm>
#include <cstring>
#include <mutex>

namespace {

const wchar_t *const SInvalidBitmap = L"Bitmap image is not valid";
const wchar_t *const SInvalidIcon = L"Icon image is not valid";

// Bits per pixel in memory for a format. pf15bit and pf16bit both use 16-bit words, and any format
// without its own case falls to 32 bits.
int FormatBits(TPixelFormat f)
{
    switch (f) {
    case pf1bit: return 1;
    case pf4bit: return 4;
    case pf8bit: return 8;
    case pf15bit:
    case pf16bit: return 16;
    case pf24bit: return 24;
    default: return 32;   // pfDevice and pf32bit
    }
}

int StrideOf(int width, int bits)
{
    // Rows are padded to whole 32-bit words. For example, width 10 at 24 bits gives (240+31)/32 =
    // 8 words, which is 32 bytes, and width 3 at 1 bit gives 4 bytes. The 64-bit product keeps
    // width*bits from overflowing int.
    return int(((int64_t(width) * bits + 31) / 32) * 4);
}

// Default palette for the indexed formats: black and white for pf1bit, 16 VGA colours for pf4bit,
// and for pf8bit those 16 plus a 6x6x6 cube (levels 0, 51 … 255) plus 24 greys (8 … 238), 256 in
// all. Formats above 8 bits get an empty table.
std::vector<RGBQUAD> DefaultColorTable(TPixelFormat f)
{
    std::vector<RGBQUAD> t;
    static const uint8_t vga[16][3] = {{0, 0, 0},       {128, 0, 0},   {0, 128, 0},   {128, 128, 0},
                                       {0, 0, 128},     {128, 0, 128}, {0, 128, 128}, {128, 128, 128},
                                       {192, 192, 192}, {255, 0, 0},   {0, 255, 0},   {255, 255, 0},
                                       {0, 0, 255},     {255, 0, 255}, {0, 255, 255}, {255, 255, 255}};
    // RGBQUAD stores blue, green, red, reserved, so the arguments are placed in reverse order.
    auto add = [&](uint8_t r, uint8_t g, uint8_t b) { t.push_back(RGBQUAD{b, g, r, 0}); };
    if (f == pf1bit) {
        add(0, 0, 0);
        add(255, 255, 255);
    } else if (f == pf4bit || f == pf8bit) {
        for (auto &c : vga) add(c[0], c[1], c[2]);
        if (f == pf8bit) {
            for (int r = 0; r < 6; ++r)
                for (int g = 0; g < 6; ++g)
                    for (int b = 0; b < 6; ++b) add(uint8_t(r * 51), uint8_t(g * 51), uint8_t(b * 51));
            for (int i = 0; i < 24; ++i) add(uint8_t(8 + i * 10), uint8_t(8 + i * 10), uint8_t(8 + i * 10));
        }
    }
    return t;
}

// BITMAPINFO with room for 256 colours or three masks.
struct TBitmapInfo {
    BITMAPINFOHEADER Header{};
    RGBQUAD Colors[256]{};
    // Colors follows Header directly, which matches BITMAPINFO's header-then-colours layout, so
    // the cast lets the API read up to 256 entries where BITMAPINFO declares one.
    BITMAPINFO *Get() { return reinterpret_cast<BITMAPINFO *>(this); }
};

// A positive biHeight makes the section bottom-up, which ScanLine, SetSize and the BMP reader and
// writer all assume. pf16bit stores its 5-6-5 masks in the colour slots under BI_BITFIELDS.
// pf15bit stays BI_RGB, which at 16 bits means 5-5-5. biClrUsed is set only when a table is given.
void FillInfo(TBitmapInfo &bi, int width, int height, TPixelFormat f, const std::vector<RGBQUAD> &table)
{
    bi.Header.biSize = sizeof(BITMAPINFOHEADER);
    bi.Header.biWidth = width;
    bi.Header.biHeight = height;
    bi.Header.biPlanes = 1;
    bi.Header.biBitCount = WORD(FormatBits(f));
    bi.Header.biCompression = BI_RGB;
    if (f == pf16bit) {
        bi.Header.biCompression = BI_BITFIELDS;
        DWORD masks[3] = {0xF800, 0x07E0, 0x001F};
        std::memcpy(bi.Colors, masks, sizeof(masks));
    } else if (!table.empty()) {
        bi.Header.biClrUsed = DWORD(table.size());
        std::copy(table.begin(), table.end(), bi.Colors);
    }
}

// Scoped memory DC that selects a bitmap and puts the previous object back before deleting the DC,
// so the bitmap is free again afterwards. If the DC cannot be created, nothing is selected.
// Copying is disabled so the DC is deleted once.
struct TMemDC {
    HDC DC = CreateCompatibleDC(nullptr);
    HGDIOBJ Old = nullptr;
    explicit TMemDC(HBITMAP bmp) { if (DC && bmp) Old = SelectObject(DC, bmp); }
    ~TMemDC()
    {
        if (DC) {
            if (Old) SelectObject(DC, Old);
            DeleteDC(DC);
        }
    }
    TMemDC(const TMemDC &) = delete;
    TMemDC &operator=(const TMemDC &) = delete;
};

// Little-endian field readers and writers, independent of host byte order, for the BMP and ICO
// layouts.
uint32_t Get32(const uint8_t *p) { return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24; }
uint16_t Get16(const uint8_t *p) { return uint16_t(p[0] | p[1] << 8); }
void Put32(std::string &s, uint32_t v) { for (int i = 0; i < 4; ++i) s.push_back(char((v >> (8 * i)) & 0xFF)); }
void Put16(std::string &s, uint16_t v) { s.push_back(char(v & 0xFF)); s.push_back(char(v >> 8)); }

// Channel value of a masked pixel scaled to 0..255.
uint8_t MaskChannel(uint32_t px, uint32_t mask)
{
    // The zero-mask return also keeps the shift loop below from running forever. For mask 0x7E0,
    // shift is 5 and m is 63. A field of 63 scales to 255, and 32 gives (8160+31)/63 = 130.
    if (!mask) return 0;
    int shift = 0;
    while (!((mask >> shift) & 1)) ++shift;
    uint32_t m = mask >> shift;
    uint32_t v = (px & mask) >> shift;
    return uint8_t(m ? (v * 255 + m / 2) / m : 0);
}

}   // namespace

// ---- Bitmap canvas ----------------------------------------------------------------------------

// Canvas over the bitmap's own memory DC.
class TBitmapCanvas : public TCanvas {
    VCL_CLASS(TBitmapCanvas, TCanvas)
public:
    explicit TBitmapCanvas(TBitmap *bitmap = nullptr) : FBitmap(bitmap) {}
    ~TBitmapCanvas() override { FreeContext(); }
    // Detaches the DC from the canvas first, then puts back the stock bitmap and palette before
    // deleting it. A bitmap still selected into a DC cannot be deleted or selected elsewhere, so
    // TBitmap calls this before replacing or deleting its section. With no DC it does nothing.
    void FreeContext()
    {
        HDC dc = HandleAllocated() ? Handle() : nullptr;
        if (!dc) return;
        SetHandle(nullptr);
        if (FOldBitmap) SelectObject(dc, FOldBitmap);
        if (FOldPalette) SelectPalette(dc, FOldPalette, TRUE);
        FOldBitmap = nullptr;
        FOldPalette = nullptr;
        DeleteDC(dc);
    }
    // Exchanges the images (section, bits, palette, colour table) of two bitmaps; their sizes and
    // formats are the callers' to set. Here because the canvas is the bitmap's friend.
    static void SwapImages(TBitmap &a, TBitmap &b)
    {
        std::swap(a.FHandle, b.FHandle);
        std::swap(a.FBits, b.FBits);
        std::swap(a.FPalette, b.FPalette);
        std::swap(a.FColorTable, b.FColorTable);
    }

protected:
    void CreateHandle() override
    {
        // With no owning bitmap no DC is made. A bitmap without a section leaves the new DC with
        // its default bitmap.
        if (!FBitmap) return;
        HDC dc = CreateCompatibleDC(nullptr);
        if (!dc) throw EOutOfResources(L"Out of system resources");
        if (FBitmap->FHandle) FOldBitmap = SelectObject(dc, FBitmap->FHandle);
        if (FBitmap->FPalette) {
            // The bitmap's palette is selected as background and realised so indexed colours map
            // to it when drawing.
            FOldPalette = SelectPalette(dc, FBitmap->FPalette, TRUE);
            RealizePalette(dc);
        }
        SetHandle(dc);
    }
    void Changed() override
    {
        TCanvas::Changed();
        // Forwards canvas drawing to the bitmap, so listeners on the bitmap (such as a TPicture)
        // hear of it.
        if (FBitmap) FBitmap->Changed(FBitmap);
    }

private:
    TBitmap *FBitmap;
    HGDIOBJ FOldBitmap = nullptr;
    HPALETTE FOldPalette = nullptr;
};

// ---- Bitmap -----------------------------------------------------------------------------------

TBitmap::TBitmap() = default;

TBitmap::TBitmap(int width, int height, TPixelFormat format)
{
    // pfCustom has no storage layout, so it is rejected before anything is allocated.
    if (format == pfCustom) throw EInvalidGraphic(L"Invalid pixel format");
    FPixelFormat = format;
    NewImage(width, height, format, nullptr);
}

TBitmap::~TBitmap()
{
    // The canvas goes first: its destructor frees the DC holding the section, and nulling it keeps
    // DeleteImage from calling into it.
    delete FCanvas;
    FCanvas = nullptr;
    DeleteImage();
}

// Releases the canvas DC, the section and the palette. Size, format and colour table are kept.
// FBits pointed into the section's memory, so it is cleared with it.
void TBitmap::DeleteImage()
{
    if (FCanvas) FCanvas->FreeContext();
    if (FHandle) DeleteObject(FHandle);
    if (FPalette) DeleteObject(FPalette);
    FHandle = nullptr;
    FPalette = nullptr;
    FBits = nullptr;
}

void TBitmap::NewImage(int width, int height, TPixelFormat format, const std::vector<RGBQUAD> *table)
{
    // Both checks run before DeleteImage, so an invalid or oversized request leaves the current
    // image in place. The limit is 0x7FFFFFFF bytes of pixel memory.
    if (width < 0 || height < 0) throw EInvalidGraphic(SInvalidBitmap);
    int bits = FormatBits(format);
    if (int64_t(StrideOf(width, bits)) * height > 0x7FFFFFFF) throw EOutOfResources(L"Out of system resources");
    DeleteImage();
    FWidth = width;
    FHeight = height;
    FPixelFormat = format;
    // A null table means the format's default palette. The table is kept even when the size is
    // empty, so a later SetSize reuses it.
    FColorTable = table ? *table : DefaultColorTable(format);
    // Zero width or height leaves the bitmap without a section. FHandle and FBits stay null, and
    // other methods treat that as empty.
    if (width == 0 || height == 0) return;
    TBitmapInfo bi;
    FillInfo(bi, width, height, format, FColorTable);
    void *p = nullptr;
    HBITMAP h = CreateDIBSection(nullptr, bi.Get(), DIB_RGB_COLORS, &p, nullptr, 0);
    if (!h || !p) {
        if (h) DeleteObject(h);
        throw EOutOfResources(L"Out of system resources");
    }
    FHandle = h;
    FBits = static_cast<uint8_t *>(p);
    if (!FColorTable.empty()) {
        // A logical palette mirroring the colour table is made for indexed formats and held in
        // FPalette. The buffer only needs to outlive the CreatePalette call.
        std::vector<uint8_t> lp(sizeof(LOGPALETTE) + FColorTable.size() * sizeof(PALETTEENTRY));
        auto *pal = reinterpret_cast<LOGPALETTE *>(lp.data());
        pal->palVersion = 0x300;
        pal->palNumEntries = WORD(FColorTable.size());
        for (size_t i = 0; i < FColorTable.size(); ++i)
            pal->palPalEntry[i] = PALETTEENTRY{FColorTable[i].rgbRed, FColorTable[i].rgbGreen, FColorTable[i].rgbBlue, 0};
        FPalette = CreatePalette(pal);
    }
}

int TBitmap::BitsPerPixel() const { return FormatBits(FPixelFormat); }
int TBitmap::RowBytes() const { return StrideOf(FWidth, BitsPerPixel()); }

void TBitmap::Changed(TObject *sender)
{
    TGraphic::Changed(sender);
}

void TBitmap::SetSize(int width, int height)
{
    // Returns early when the size is unchanged and there is already a section, or the size is
    // empty and none is expected. Same-size calls on a bitmap that lacks its section rebuild it.
    if (width == FWidth && height == FHeight && (FHandle || width == 0 || height == 0)) return;
    if (width < 0) width = 0;
    if (height < 0) height = 0;
    // Keep the pixels that fit, as the class library does.
    HBITMAP oldHandle = FHandle;
    uint8_t *oldBits = FBits;
    int oldW = FWidth, oldH = FHeight;
    HPALETTE oldPal = FPalette;
    // The old section and palette are detached so DeleteImage inside NewImage does not destroy
    // them. They are still needed to copy pixels, and to restore if creation throws.
    FHandle = nullptr;
    FPalette = nullptr;
    FBits = nullptr;
    if (FCanvas) FCanvas->FreeContext();
    auto table = FColorTable;
    try {
        NewImage(width, height, FPixelFormat, &table);
    } catch (...) {
        // If the new image cannot be made, the old section, bits, size and palette are put back as
        // they were.
        FHandle = oldHandle;
        FBits = oldBits;
        FWidth = oldW;
        FHeight = oldH;
        FPalette = oldPal;
        throw;
    }
    if (oldHandle && FHandle) {
        // Flushes pending GDI drawing so the old memory is complete before it is read directly.
        GdiFlush();
        // The overlap is anchored at the top-left. For example, old 4x3 and new 2x5 at 24 bits
        // copy 3 rows of min(12, 8) = 8 bytes. New top row 0 is memory row 4, filled from old
        // memory row 2.
        int rows = std::min(oldH, FHeight);
        int bytes = std::min(StrideOf(oldW, BitsPerPixel()), RowBytes());
        int oldStride = StrideOf(oldW, BitsPerPixel());
        for (int y = 0; y < rows; ++y)   // top rows: counted from the end of bottom-up memory
            std::memcpy(FBits + size_t(FHeight - 1 - y) * RowBytes(), oldBits + size_t(oldH - 1 - y) * oldStride, size_t(bytes));
    }
    if (oldHandle) DeleteObject(oldHandle);
    if (oldPal) DeleteObject(oldPal);
    Changed(this);
}

void TBitmap::SetPixelFormat(TPixelFormat v)
{
    if (v == pfCustom) throw EInvalidGraphic(L"Invalid pixel format");
    if (v == FPixelFormat) return;
    // Without a section only the format and its default palette change. The image is made at the
    // next SetSize.
    if (!FHandle) {
        FPixelFormat = v;
        FColorTable = DefaultColorTable(v);
        Changed(this);
        return;
    }
    TBitmap tmp;
    tmp.NewImage(FWidth, FHeight, v, nullptr);
    GdiFlush();
    // The bitmap can be selected into one DC only.
    if (FCanvas) FCanvas->FreeContext();
    // A 32-bit to 32-bit change is a raw copy, so alpha is kept. pfDevice also stores 32 bits, so
    // it takes this path too. Every other pair is converted by BitBlt, which maps colours through
    // GDI and does not keep alpha.
    if (FormatBits(v) == 32 && BitsPerPixel() == 32) {
        std::memcpy(tmp.FBits, FBits, size_t(RowBytes()) * FHeight);   // alpha bytes survive
    } else {
        TMemDC src(FHandle), dst(tmp.FHandle);
        // The source palette is selected so indexed pixels resolve to their own colours during the
        // blit.
        if (FPalette) SelectPalette(src.DC, FPalette, TRUE);
        BitBlt(dst.DC, 0, 0, FWidth, FHeight, src.DC, 0, 0, SRCCOPY);
        GdiFlush();
    }
    if (FCanvas) FCanvas->FreeContext();
    // After the swap, tmp holds the old section and palette and frees them when it goes out of
    // scope.
    TBitmapCanvas::SwapImages(*this, tmp);
    FPixelFormat = v;
    Changed(this);
}

void TBitmap::SetAlphaFormat(TAlphaFormat v)
{
    if (v != FAlphaFormat) {
        FAlphaFormat = v;
        Changed(this);
    }
}

void *TBitmap::ScanLine(int row)
{
    // Rows are numbered from the top while memory is bottom-up. With height 10, row 0 starts 9
    // strides into the buffer. The flush makes earlier GDI drawing visible through the returned
    // pointer.
    if (!FHandle || row < 0 || row >= FHeight) throw EInvalidGraphicOperation(L"Scan line index out of range");
    GdiFlush();
    return FBits + size_t(FHeight - 1 - row) * RowBytes();
}

// The bitmap still owns the returned handle and deletes it in DeleteImage. Use ReleaseHandle to
// take it.
HBITMAP TBitmap::Handle() { return FHandle; }

HPALETTE TBitmap::Palette() { return FPalette; }

void TBitmap::SetColorTable(const std::vector<RGBQUAD> &table)
{
    // Only indexed formats have a table. The table is cut to 2^bits entries: 300 entries given for
    // pf8bit keep 256, and shorter tables are kept whole.
    if (FormatBits(FPixelFormat) > 8) return;
    std::vector<RGBQUAD> t(table.begin(), table.begin() + std::min<size_t>(table.size(), size_t(1) << FormatBits(FPixelFormat)));
    if (!FHandle) {
        FColorTable = t;
        return;
    }
    // Same pixels (indices), new colours.
    TBitmap tmp;
    tmp.NewImage(FWidth, FHeight, FPixelFormat, &t);
    GdiFlush();
    std::memcpy(tmp.FBits, FBits, size_t(RowBytes()) * FHeight);
    if (FCanvas) FCanvas->FreeContext();
    TBitmapCanvas::SwapImages(*this, tmp);
    Changed(this);
}

// Takes ownership of h. Its image is copied into a section owned by this bitmap, and h is deleted
// at the end. A null h empties the bitmap.
void TBitmap::SetHandle(HBITMAP h)
{
    if (h == FHandle) return;
    if (!h) {
        DeleteImage();
        FWidth = FHeight = 0;
        Changed(this);
        return;
    }
    DIBSECTION ds{};
    // GetObjectW returns the full DIBSECTION size only for DIB sections. Device-dependent bitmaps
    // fill just the BITMAP part and become pfDevice, except monochrome ones, which become pf1bit.
    int got = GetObjectW(h, sizeof(ds), &ds);
    if (!got) throw EInvalidGraphic(SInvalidBitmap);
    int w = ds.dsBm.bmWidth, hgt = std::abs(ds.dsBm.bmHeight);
    int bpp = ds.dsBm.bmBitsPixel * ds.dsBm.bmPlanes;
    TPixelFormat f = pfDevice;
    if (got == int(sizeof(DIBSECTION)) && ds.dsBm.bmBits) {
        bpp = ds.dsBmih.biBitCount;
        f = bpp == 1 ? pf1bit : bpp == 4 ? pf4bit : bpp == 8 ? pf8bit : bpp == 24 ? pf24bit : bpp == 32 ? pf32bit : pf16bit;
        // A 16-bit section counts as pf16bit only with bitfields whose green mask is 0x7E0.
        // Anything else is read as 5-5-5.
        if (bpp == 16 && !(ds.dsBmih.biCompression == BI_BITFIELDS && ds.dsBitfields[1] == 0x7E0)) f = pf15bit;
    } else if (bpp == 1) {
        f = pf1bit;
    }
    std::vector<RGBQUAD> table;
    if (FormatBits(f) <= 8) {
        TMemDC dc(h);
        table.resize(size_t(1) << FormatBits(f));
        // GetDIBColorTable returns 0 for bitmaps without a DIB colour table, and the default
        // palette is used instead.
        UINT n = GetDIBColorTable(dc.DC, 0, UINT(table.size()), table.data());
        if (n) table.resize(n); else table = DefaultColorTable(f);
    }
    TBitmap tmp;
    tmp.NewImage(w, hgt, f, &table);
    if (tmp.FHandle) {
        // pf32bit and pfDevice both take this path. For example, a 24-bit screen bitmap comes
        // through as pfDevice into a 32-bit section filled by GetDIBits. The positive height in
        // the header asks for bottom-up rows, matching the section.
        if (FormatBits(f) == 32) {
            // The system knows the source's row order; 32-bit rows keep their alpha bytes.
            TBitmapInfo bi;
            FillInfo(bi, w, hgt, pf32bit, {});
            HDC dc = GetDC(nullptr);
            int rows = GetDIBits(dc, h, 0, UINT(hgt), tmp.FBits, bi.Get(), DIB_RGB_COLORS);
            ReleaseDC(nullptr, dc);
            if (rows != hgt) throw EInvalidGraphic(SInvalidBitmap);
        } else {
            TMemDC src(h), dst(tmp.FHandle);
            BitBlt(dst.DC, 0, 0, w, hgt, src.DC, 0, 0, SRCCOPY);
            GdiFlush();
        }
    }
    // DeleteImage runs before the swap, so tmp receives null handles and has nothing left to free.
    DeleteImage();
    TBitmapCanvas::SwapImages(*this, tmp);
    FWidth = w;
    FHeight = hgt;
    FPixelFormat = f;
    DeleteObject(h);
    Changed(this);
}

HBITMAP TBitmap::ReleaseHandle()
{
    // The caller takes ownership of the section. The canvas DC is released first so the handle is
    // returned unselected. The palette is deleted, and the format and colour table stay.
    if (FCanvas) FCanvas->FreeContext();
    HBITMAP h = FHandle;
    FHandle = nullptr;
    FBits = nullptr;
    if (FPalette) DeleteObject(FPalette);
    FPalette = nullptr;
    FWidth = FHeight = 0;
    return h;
}

TCanvas *TBitmap::Canvas()
{
    // The canvas is created on first use, owned by the bitmap and deleted in its destructor.
    if (!FCanvas) FCanvas = new TBitmapCanvas(this);
    return FCanvas;
}

HDC TBitmap::CanvasDC()
{
    // Draw and TransparentColor read pixels through this DC, which holds the bitmap's section.
    return Canvas()->Handle();
}

void TBitmap::FreeImage()
{
    // Only releases the canvas DC. The pixels and section stay.
    if (FCanvas) FCanvas->FreeContext();
}

TColor TBitmap::TransparentColor()
{
    // A fixed colour wins. Otherwise an empty bitmap has none, pf1bit uses white, and other
    // formats use the bottom-left pixel (DC row FHeight-1), with the high byte cleared.
    if (FTransparentColor != clDefault) return FTransparentColor;
    if (!FHandle) return clDefault;
    if (FPixelFormat == pf1bit) return clWhite;
    return TColor(GetPixel(CanvasDC(), 0, FHeight - 1) & 0xFFFFFF);
}

void TBitmap::SetTransparentColor(TColor v)
{
    if (v == FTransparentColor) return;
    FTransparentColor = v;
    // clDefault switches back to automatic mode, and any other colour fixes it.
    FTransparentMode = v == clDefault ? tmAuto : tmFixed;
    Changed(this);
}

void TBitmap::SetTransparentMode(TTransparentMode v)
{
    if (v == FTransparentMode) return;
    if (v == tmAuto)
        SetTransparentColor(clDefault);
    else
        SetTransparentColor(TransparentColor());
}

void TBitmap::Draw(TCanvas *canvas, const TRect &r)
{
    if (!FHandle || !canvas) return;
    HDC dst = canvas->Handle();
    HDC src = CanvasDC();
    // Three paths. A transparent bitmap is stretched with its key colour left out. A 32-bit bitmap
    // that uses alpha is alpha-blended. Everything else is stretched using the canvas copy mode as
    // the raster operation.
    if (Transparent()) {
        GdiTransparentBlt(dst, r.Left, r.Top, r.Width(), r.Height(), src, 0, 0, FWidth, FHeight,
                          ColorToRGB(TransparentColor()));
    } else if (FPixelFormat == pf32bit && FAlphaFormat != afIgnored) {
        BLENDFUNCTION bf{AC_SRC_OVER, 0, 255, AC_SRC_ALPHA};
        if (FAlphaFormat == afPremultiplied) {
            GdiAlphaBlend(dst, r.Left, r.Top, r.Width(), r.Height(), src, 0, 0, FWidth, FHeight, bf);
        } else {
            // Straight alpha is premultiplied into a temporary bitmap, because AC_SRC_ALPHA
            // blending expects premultiplied colour. For example, channel 200 at alpha 128 becomes
            // (25600+127)/255 = 100.
            TBitmap pre(FWidth, FHeight, pf32bit);
            GdiFlush();
            // 32-bit rows have no padding, so pixel i of the whole image lies at byte i*4 in both
            // buffers.
            const size_t n = size_t(FWidth) * FHeight;
            for (size_t i = 0; i < n; ++i) {
                const uint8_t *s = FBits + i * 4;
                uint8_t *d = pre.FBits + i * 4;
                for (int c = 0; c < 3; ++c) d[c] = uint8_t((s[c] * s[3] + 127) / 255);
                d[3] = s[3];
            }
            GdiAlphaBlend(dst, r.Left, r.Top, r.Width(), r.Height(), pre.CanvasDC(), 0, 0, FWidth, FHeight, bf);
        }
    } else {
        // COLORONCOLOR drops rows and columns when shrinking instead of merging them. The
        // destination's previous mode is restored afterwards.
        int oldMode = SetStretchBltMode(dst, COLORONCOLOR);
        StretchBlt(dst, r.Left, r.Top, r.Width(), r.Height(), src, 0, 0, FWidth, FHeight, DWORD(canvas->CopyMode()));
        SetStretchBltMode(dst, oldMode);
    }
}

void TBitmap::Assign(TPersistent *Source)
{
    // A null source empties the bitmap. Assigning a bitmap to itself changes nothing.
    if (!Source) {
        DeleteImage();
        FWidth = FHeight = 0;
        Changed(this);
        return;
    }
    if (auto *b = dynamic_cast<TBitmap *>(Source)) {
        if (b == this) return;
        TBitmap tmp;
        // The copy is built in tmp first, so a failed allocation leaves this bitmap unchanged.
        // Equal size and format give equal strides, so one memcpy copies every row.
        tmp.NewImage(b->FWidth, b->FHeight, b->FPixelFormat, &b->FColorTable);
        if (b->FHandle && tmp.FHandle) {
            GdiFlush();
            std::memcpy(tmp.FBits, b->FBits, size_t(b->RowBytes()) * b->FHeight);
        }
        DeleteImage();
        TBitmapCanvas::SwapImages(*this, tmp);
        FWidth = b->FWidth;
        FHeight = b->FHeight;
        FPixelFormat = b->FPixelFormat;
        FAlphaFormat = b->FAlphaFormat;
        FTransparentColor = b->FTransparentColor;
        FTransparentMode = b->FTransparentMode;
        FTransparent = b->FTransparent;
        Changed(this);
        return;
    }
    if (auto *icon = dynamic_cast<TIcon *>(Source)) {
        // An icon is rendered into a 32-bit image of the icon's size with DrawIconEx.
        NewImage(icon->Width(), icon->Height(), pf32bit, nullptr);
        if (FHandle) {
            HDC dc = CanvasDC();
            DrawIconEx(dc, 0, 0, icon->Handle(), FWidth, FHeight, 0, nullptr, DI_NORMAL);
        }
        Changed(this);
        return;
    }
    TGraphic::Assign(Source);
}

bool TBitmap::Equals(TGraphic *other)
{
    auto *b = dynamic_cast<TBitmap *>(other);
    if (!b) return false;
    // Two empty bitmaps are equal, and an empty one never equals a non-empty one. The comparison
    // covers all pixel memory, row padding included, and the colour table. Alpha and transparency
    // settings are not compared.
    if (Empty() || b->Empty()) return Empty() && b->Empty();
    if (b->FWidth != FWidth || b->FHeight != FHeight || b->FPixelFormat != FPixelFormat) return false;
    GdiFlush();
    return std::memcmp(FBits, b->FBits, size_t(RowBytes()) * FHeight) == 0 && FColorTable.size() == b->FColorTable.size() &&
           std::memcmp(FColorTable.data(), b->FColorTable.data(), FColorTable.size() * sizeof(RGBQUAD)) == 0;
}

// ---- BMP reading and writing ------------------------------------------------------------------

void TBitmap::LoadFromStream(TStream *stream)
{
    // File header first: its size field tells how much belongs to this bitmap.
    uint8_t fh[14];
    if (gfxio::Read(stream, fh, 14) != 14 || fh[0] != 'B' || fh[1] != 'M') throw EInvalidGraphic(SInvalidBitmap);
    uint32_t fileSize = Get32(fh + 2), offBits = Get32(fh + 10);
    int64_t rest = gfxio::Size(stream) - gfxio::Position(stream);
    // The header's file size is trusted only when it exceeds 14 and fits in what remains.
    // Otherwise the rest of the stream is taken. For example, size 1000 with 5000 bytes left reads
    // 986 bytes, and size 0 reads all 5000.
    int64_t want = fileSize > 14 && int64_t(fileSize) - 14 <= rest ? int64_t(fileSize) - 14 : rest;
    if (want < 12 || want > 0x7FFFFFFF) throw EInvalidGraphic(SInvalidBitmap);
    std::string body(size_t(want), '\0');
    if (gfxio::Read(stream, body.data(), body.size()) != body.size()) throw EInvalidGraphic(SInvalidBitmap);
    const uint8_t *p = reinterpret_cast<const uint8_t *>(body.data());
    const size_t len = body.size();

    // The header size picks the layout. 12 is the core header with 16-bit dimensions and 3-byte
    // palette entries. The accepted larger sizes are read with the 40-byte field layout at their
    // start.
    uint32_t hs = Get32(p);
    int32_t w, h;
    int bpp, planes;
    uint32_t compression = BI_RGB, clrUsed = 0;
    uint32_t masks[4] = {0, 0, 0, 0};
    size_t palEntry = 4, palOffset = hs;
    if (hs == 12) {
        w = Get16(p + 4);
        h = int16_t(Get16(p + 6));
        planes = Get16(p + 8);
        bpp = Get16(p + 10);
        palEntry = 3;
    } else if (hs == 40 || hs == 52 || hs == 56 || hs == 64 || hs == 108 || hs == 124) {
        if (len < hs) throw EInvalidGraphic(SInvalidBitmap);
        w = int32_t(Get32(p + 4));
        h = int32_t(Get32(p + 8));
        planes = Get16(p + 12);
        bpp = Get16(p + 14);
        compression = Get32(p + 16);
        clrUsed = Get32(p + 32);
        if (compression == BI_BITFIELDS || compression == 6 /* BI_ALPHABITFIELDS */) {
            int n = compression == 6 ? 4 : 3;
            // With a 40-byte header the masks follow it and push the palette offset along. Longer
            // headers hold the masks inside, with alpha at offset 52 when the header reaches 56
            // bytes. BI_ALPHABITFIELDS is then folded into BI_BITFIELDS so the later checks accept
            // it.
            if (hs == 40) {
                if (len < hs + 4 * n) throw EInvalidGraphic(SInvalidBitmap);
                for (int i = 0; i < n; ++i) masks[i] = Get32(p + 40 + 4 * i);
                palOffset += 4 * n;
            } else {
                for (int i = 0; i < 3; ++i) masks[i] = Get32(p + 40 + 4 * i);
                if (hs >= 56) masks[3] = Get32(p + 52);
            }
            compression = BI_BITFIELDS;
        } else if (compression == BI_RGB && hs >= 56 && bpp == 32) {
            masks[3] = Get32(p + 52);
        }
    } else {
        throw EInvalidGraphic(SInvalidBitmap);
    }
    // A negative height marks top-down rows. Widening to 64 bits before negating keeps INT32_MIN
    // from overflowing.
    bool topDown = h < 0;
    int64_t absH = h < 0 ? -int64_t(h) : h;
    if (w <= 0 || absH <= 0 || planes != 1 || w > 65535 * 4 || absH > 65535 * 4) throw EInvalidGraphic(SInvalidBitmap);
    if (!(bpp == 1 || bpp == 4 || bpp == 8 || bpp == 16 || bpp == 24 || bpp == 32)) throw EInvalidGraphic(SInvalidBitmap);
    if (compression == BI_BITFIELDS && bpp != 16 && bpp != 32) throw EInvalidGraphic(SInvalidBitmap);
    // Run-length data must match its depth and be bottom-up. Compression codes above BI_BITFIELDS
    // are rejected.
    if ((compression == BI_RLE8 && bpp != 8) || (compression == BI_RLE4 && bpp != 4) || compression > BI_BITFIELDS ||
        (topDown && (compression == BI_RLE8 || compression == BI_RLE4)))
        throw EInvalidGraphic(SInvalidBitmap);

    std::vector<RGBQUAD> table;
    if (bpp <= 8) {
        size_t n = size_t(1) << bpp;
        // A nonzero clrUsed below 2^bpp shortens the palette. For example, 8 bits with clrUsed 16
        // reads 16 entries, 64 bytes with 4-byte entries.
        if (clrUsed && clrUsed < n) n = clrUsed;
        if (palOffset + n * palEntry > len) throw EInvalidGraphic(SInvalidBitmap);
        for (size_t i = 0; i < n; ++i) {
            const uint8_t *e = p + palOffset + i * palEntry;
            table.push_back(RGBQUAD{e[0], e[1], e[2], 0});
        }
        palOffset += n * palEntry;
    }
    // offBits counts from the start of the file while body starts after its 14-byte header. It is
    // used only when it lies past the palette and inside the body. For example, 8 bits with a
    // 40-byte header and 256 colours gives palOffset 1064, and offBits 1078 maps to 1064.
    size_t dataOff = offBits >= 14 + palOffset && offBits - 14 < len ? offBits - 14 : palOffset;
    if (dataOff > len) throw EInvalidGraphic(SInvalidBitmap);
    const uint8_t *data = p + dataOff;
    const size_t dataLen = len - dataOff;
    const int height = int(absH);

    TPixelFormat f;
    bool generic = false;   // per-pixel conversion through the masks
    switch (bpp) {
    case 1: f = pf1bit; break;
    case 4: f = pf4bit; break;
    case 8: f = pf8bit; break;
    case 16:
        // 16-bit data keeps its layout when it is 5-5-5 or 5-6-5. Any other masks, like
        // non-standard 32-bit masks, are expanded per pixel into pf32bit.
        if (compression == BI_RGB || (masks[0] == 0x7C00 && masks[1] == 0x3E0 && masks[2] == 0x1F)) f = pf15bit;
        else if (masks[0] == 0xF800 && masks[1] == 0x7E0 && masks[2] == 0x1F) f = pf16bit;
        else { f = pf32bit; generic = true; }
        break;
    case 24: f = pf24bit; break;
    default:
        f = pf32bit;
        if (compression == BI_BITFIELDS && !(masks[0] == 0xFF0000 && masks[1] == 0xFF00 && masks[2] == 0xFF)) generic = true;
        break;
    }

    // The bytes at hand bound the size before any memory is taken: raw rows must all be there,
    // run-length data expands at most 255 pixels per 2 bytes.
    const int srcStride = StrideOf(w, bpp);
    if (compression == BI_RLE8 || compression == BI_RLE4) {
        // Caps RLE images at 128 pixels per input byte, which is 255 pixels per 2-byte run rounded
        // up, plus a small allowance.
        if (int64_t(w) * height > int64_t(dataLen) * 128 + 4096) throw EInvalidGraphic(SInvalidBitmap);
    } else if (int64_t(srcStride) * height > int64_t(dataLen)) {
        throw EInvalidGraphic(SInvalidBitmap);
    }
    TBitmap tmp;
    // Decoding goes into tmp, so this bitmap changes only after the whole image has been read.
    tmp.NewImage(w, height, f, bpp <= 8 ? &table : nullptr);
    if (compression == BI_RLE8 || compression == BI_RLE4) {
        // The system decodes run-length data; it stops at the end of the given bytes.
        TBitmapInfo bi;
        bi.Header.biSize = sizeof(BITMAPINFOHEADER);
        bi.Header.biWidth = w;
        bi.Header.biHeight = height;
        bi.Header.biPlanes = 1;
        bi.Header.biBitCount = WORD(bpp);
        bi.Header.biCompression = compression;
        // biSizeImage tells SetDIBits how many compressed bytes it may read. Any positive row
        // count is accepted, so truncated run-length data still loads.
        bi.Header.biSizeImage = DWORD(dataLen);
        bi.Header.biClrUsed = DWORD(table.size());
        std::copy(table.begin(), table.end(), bi.Colors);
        std::vector<uint8_t> copy(data, data + dataLen);
        HDC dc = GetDC(nullptr);
        int rows = SetDIBits(dc, tmp.FHandle, 0, UINT(height), copy.data(), bi.Get(), DIB_RGB_COLORS);
        ReleaseDC(nullptr, dc);
        if (rows <= 0) throw EInvalidGraphic(SInvalidBitmap);
    } else {
        if (int64_t(srcStride) * height > int64_t(dataLen)) throw EInvalidGraphic(SInvalidBitmap);
        const int dstStride = tmp.RowBytes();
        for (int y = 0; y < height; ++y) {
            // Memory row y of our bottom-up image is the file's row y (bottom-up) or height-1-y (top-down).
            const uint8_t *src = data + size_t(topDown ? height - 1 - y : y) * srcStride;
            uint8_t *dst = tmp.FBits + size_t(y) * dstStride;
            if (!generic) {
                std::memcpy(dst, src, size_t(std::min(srcStride, dstStride)));
                continue;
            }
            for (int x = 0; x < w; ++x) {
                uint32_t px = bpp == 16 ? Get16(src + 2 * x) : Get32(src + 4 * x);
                // Output bytes are blue, green, red, alpha, with alpha 0 when no alpha mask is
                // given. For example, with 4-4-4 masks 0xF00/0xF0/0xF, pixel 0x0F80 gives red 0
                // and green (8*255+7)/15 = 136.
                dst[4 * x + 0] = MaskChannel(px, masks[2]);
                dst[4 * x + 1] = MaskChannel(px, masks[1]);
                dst[4 * x + 2] = MaskChannel(px, masks[0]);
                dst[4 * x + 3] = masks[3] ? MaskChannel(px, masks[3]) : 0;
            }
        }
    }
    // As in SetHandle, clearing first leaves tmp with null handles after the swap. Alpha format
    // and transparency settings are not touched by loading.
    DeleteImage();
    TBitmapCanvas::SwapImages(*this, tmp);
    FWidth = w;
    FHeight = height;
    FPixelFormat = f;
    Changed(this);
}

void TBitmap::SaveToStream(TStream *stream)
{
    // An empty bitmap writes nothing. Otherwise a 40-byte info header and bottom-up rows are
    // written straight from memory, padding included.
    if (!FHandle) return;
    GdiFlush();
    const int bits = BitsPerPixel();
    const size_t imageSize = size_t(RowBytes()) * FHeight;
    // For a 10x10 pf8bit image with 256 colours: stride 12, image 120, table 1024, pixel offset
    // 1078, file size 1198. pf16bit carries its three 4-byte masks instead of a table.
    const size_t extra = FPixelFormat == pf16bit ? 12 : FColorTable.size() * 4;
    const size_t off = 14 + 40 + extra;
    std::string s;
    s.reserve(off + imageSize);
    s += "BM";
    Put32(s, uint32_t(off + imageSize));
    Put32(s, 0);
    Put32(s, uint32_t(off));
    Put32(s, 40);
    Put32(s, uint32_t(FWidth));
    Put32(s, uint32_t(FHeight));
    Put16(s, 1);
    Put16(s, uint16_t(bits));
    // pf15bit is written as plain 16-bit BI_RGB, which readers take as 5-5-5.
    Put32(s, FPixelFormat == pf16bit ? BI_BITFIELDS : BI_RGB);
    Put32(s, uint32_t(imageSize));
    Put32(s, 3780);   // 96 dpi in pixels per metre
    Put32(s, 3780);
    // The colour count is written only for indexed formats. The next field, 0, marks every colour
    // as important.
    Put32(s, bits <= 8 ? uint32_t(FColorTable.size()) : 0);
    Put32(s, 0);
    if (FPixelFormat == pf16bit) {
        Put32(s, 0xF800);
        Put32(s, 0x07E0);
        Put32(s, 0x001F);
    } else {
        for (const auto &c : FColorTable) {
            s.push_back(char(c.rgbBlue));
            s.push_back(char(c.rgbGreen));
            s.push_back(char(c.rgbRed));
            s.push_back(0);
        }
    }
    s.append(reinterpret_cast<const char *>(FBits), imageSize);
    gfxio::Write(stream, s.data(), s.size());
}

// ---- Icon -------------------------------------------------------------------------------------

TIcon::TIcon() = default;

TIcon::~TIcon()
{
    if (FHandle) DestroyIcon(FHandle);
}

// Drops the handle, the raw file bytes and the measured size. The requested size is kept for the
// next load.
void TIcon::ClearIcon()
{
    if (FHandle) DestroyIcon(FHandle);
    FHandle = nullptr;
    FData.clear();
    FWidth = FHeight = 0;
}

void TIcon::Assign(TPersistent *Source)
{
    if (!Source) {
        ClearIcon();
        Changed(this);
        return;
    }
    if (auto *i = dynamic_cast<TIcon *>(Source)) {
        if (i == this) return;
        ClearIcon();
        // Loaded file bytes are copied and a separate handle is made from them. Without bytes the
        // handle is duplicated, so each icon destroys only its own.
        FData = i->FData;
        FRequestedWidth = i->FRequestedWidth;
        FRequestedHeight = i->FRequestedHeight;
        if (!FData.empty()) {
            NewHandleFromData();
        } else if (i->FHandle) {
            FHandle = CopyIcon(i->FHandle);
            FWidth = i->FWidth;
            FHeight = i->FHeight;
        }
        Changed(this);
        return;
    }
    TGraphic::Assign(Source);
}

HICON TIcon::Handle() { return FHandle; }

// The icon takes ownership of h. GetIconInfo creates bitmap copies that must be deleted here. A
// monochrome icon has only a mask stacking two halves, so its height is halved. FData is cleared,
// so saving rebuilds the file from the handle.
void TIcon::SetHandle(HICON h)
{
    ClearIcon();
    FHandle = h;
    ICONINFO ii{};
    if (h && GetIconInfo(h, &ii)) {
        BITMAP bm{};
        if (ii.hbmColor && GetObjectW(ii.hbmColor, sizeof(bm), &bm)) {
            FWidth = bm.bmWidth;
            FHeight = bm.bmHeight;
        } else if (ii.hbmMask && GetObjectW(ii.hbmMask, sizeof(bm), &bm)) {
            FWidth = bm.bmWidth;
            FHeight = bm.bmHeight / 2;
        }
        if (ii.hbmColor) DeleteObject(ii.hbmColor);
        if (ii.hbmMask) DeleteObject(ii.hbmMask);
    }
    Changed(this);
}

HICON TIcon::ReleaseHandle()
{
    // The caller takes ownership of the handle. The raw bytes and size are dropped as well.
    HICON h = FHandle;
    FHandle = nullptr;
    FData.clear();
    FWidth = FHeight = 0;
    return h;
}

void TIcon::SetSize(int width, int height)
{
    FRequestedWidth = width;
    FRequestedHeight = height;
    // A new image is chosen only when file bytes are held. An icon known only by its handle keeps
    // its image.
    if (!FData.empty()) {
        NewHandleFromData();
        Changed(this);
    }
}

int TIcon::GetWidth() { return FWidth; }
int TIcon::GetHeight() { return FHeight; }
// An icon's size comes from the image chosen. Use SetSize to request another entry.
void TIcon::SetWidthValue(int) { throw EInvalidGraphicOperation(L"Cannot change the size of an icon"); }
void TIcon::SetHeightValue(int) { throw EInvalidGraphicOperation(L"Cannot change the size of an icon"); }

void TIcon::NewHandleFromData()
{
    const uint8_t *p = reinterpret_cast<const uint8_t *>(FData.data());
    const size_t len = FData.size();
    // The 6-byte header has reserved word 0, type 1 (icon) or 2 (cursor), and an entry count. Each
    // directory entry takes 16 bytes.
    if (len < 6 || Get16(p) != 0 || (Get16(p + 2) != 1 && Get16(p + 2) != 2)) throw EInvalidGraphic(SInvalidIcon);
    int count = Get16(p + 4);
    if (count == 0 || 6 + size_t(count) * 16 > len) throw EInvalidGraphic(SInvalidIcon);
    int wantW = FRequestedWidth ? FRequestedWidth : GetSystemMetrics(SM_CXICON);
    int wantH = FRequestedHeight ? FRequestedHeight : GetSystemMetrics(SM_CYICON);
    int best = -1, bestScore = INT32_MIN;
    for (int i = 0; i < count; ++i) {
        const uint8_t *e = p + 6 + i * 16;
        int ew = e[0] ? e[0] : 256, eh = e[1] ? e[1] : 256, ebpp = Get16(e + 6);
        uint32_t size = Get32(e + 8), off = Get32(e + 12);
        // A width or height byte of 0 means 256. Entries whose data runs past the end, or is
        // shorter than a 40-byte header, are skipped.
        if (off > len || size > len - off || size < 40) continue;
        // Exact size first, then the deepest colour; otherwise the largest.
        int score = (ew == wantW && eh == wantH ? 1 << 20 : 0) + ew * eh * 4 + ebpp;
        if (score > bestScore) {
            bestScore = score;
            best = i;
        }
    }
    if (best < 0) throw EInvalidGraphic(SInvalidIcon);
    const uint8_t *e = p + 6 + best * 16;
    int ew = e[0] ? e[0] : 256, eh = e[1] ? e[1] : 256;
    uint32_t size = Get32(e + 8), off = Get32(e + 12);
    std::vector<uint8_t> res(p + off, p + off + size);
    // A new handle is made before the old one is destroyed, so a failure keeps the current icon.
    // The last argument's flag is true for icons and false for cursors.
    HICON h = CreateIconFromResourceEx(res.data(), size, Get16(p + 2) == 1, 0x00030000, ew, eh, LR_DEFAULTCOLOR);
    if (!h) throw EInvalidGraphic(SInvalidIcon);
    if (FHandle) DestroyIcon(FHandle);
    FHandle = h;
    FWidth = ew;
    FHeight = eh;
}

void TIcon::LoadFromStream(TStream *stream)
{
    // The directory tells where the file ends.
    uint8_t head[6];
    if (gfxio::Read(stream, head, 6) != 6) throw EInvalidGraphic(SInvalidIcon);
    int count = Get16(head + 4);
    std::string dir(size_t(count) * 16, '\0');
    if (gfxio::Read(stream, dir.data(), dir.size()) != dir.size()) throw EInvalidGraphic(SInvalidIcon);
    // The icon ends at the furthest offset+size among its entries. For example, entries at 38+1000
    // and 1038+4000 give an end of 5038 and a body of 5000 bytes. Reading exactly that much leaves
    // the stream just after the icon.
    uint64_t end = 6 + dir.size();
    for (int i = 0; i < count; ++i) {
        const uint8_t *e = reinterpret_cast<const uint8_t *>(dir.data()) + i * 16;
        end = std::max<uint64_t>(end, uint64_t(Get32(e + 12)) + Get32(e + 8));
    }
    int64_t rest = gfxio::Size(stream) - gfxio::Position(stream);
    if (int64_t(end - 6 - dir.size()) > rest) throw EInvalidGraphic(SInvalidIcon);
    std::string data(reinterpret_cast<const char *>(head), 6);
    data += dir;
    std::string body(size_t(end - data.size()), '\0');
    if (gfxio::Read(stream, body.data(), body.size()) != body.size()) throw EInvalidGraphic(SInvalidIcon);
    data += body;
    std::string old;
    std::swap(old, FData);
    FData = std::move(data);
    // The previous bytes are restored if parsing fails. NewHandleFromData changes the handle and
    // size only on success, so a bad file leaves the icon as it was.
    try {
        NewHandleFromData();
    } catch (...) {
        FData = std::move(old);
        throw;
    }
    Changed(this);
}

void TIcon::SaveToStream(TStream *stream)
{
    // Loaded bytes are written back unchanged. A handle alone is encoded as a new file.
    if (!FData.empty()) {
        gfxio::Write(stream, FData.data(), FData.size());
        return;
    }
    if (!FHandle) return;
    // One 32-bit entry with its AND mask, made from the handle.
    ICONINFO ii{};
    if (!GetIconInfo(FHandle, &ii)) throw EInvalidGraphic(SInvalidIcon);
    // Deletes the bitmaps GetIconInfo created on every exit path, including the throws below.
    struct Cleanup {
        ICONINFO &i;
        ~Cleanup() { if (i.hbmColor) DeleteObject(i.hbmColor); if (i.hbmMask) DeleteObject(i.hbmMask); }
    } cleanup{ii};
    if (!ii.hbmColor) throw EInvalidGraphic(SInvalidIcon);
    const int w = FWidth, h = FHeight;
    TBitmapInfo bi;
    bi.Header.biSize = sizeof(BITMAPINFOHEADER);
    bi.Header.biWidth = w;
    bi.Header.biHeight = h;
    bi.Header.biPlanes = 1;
    bi.Header.biBitCount = 32;
    std::vector<uint8_t> color(size_t(w) * h * 4);
    const int maskStride = StrideOf(w, 1);
    std::vector<uint8_t> mask(size_t(maskStride) * h);
    HDC dc = GetDC(nullptr);
    int ok1 = GetDIBits(dc, ii.hbmColor, 0, UINT(h), color.data(), bi.Get(), DIB_RGB_COLORS);
    TBitmapInfo mi;
    mi.Header.biSize = sizeof(BITMAPINFOHEADER);
    mi.Header.biWidth = w;
    mi.Header.biHeight = h;
    mi.Header.biPlanes = 1;
    mi.Header.biBitCount = 1;
    // An icon without a mask bitmap writes an all-zero AND mask, and that case counts as success.
    int ok2 = ii.hbmMask ? GetDIBits(dc, ii.hbmMask, 0, UINT(h), mask.data(), mi.Get(), DIB_RGB_COLORS) : 1;
    ReleaseDC(nullptr, dc);
    if (!ok1 || !ok2) throw EInvalidGraphic(SInvalidIcon);
    std::string s;
    // For a 32x32 icon: colour 4096 bytes, mask rows of 4 bytes giving 128, so image size is
    // 40+4224 = 4264. The image starts at offset 22, after the 6-byte header and one 16-byte
    // entry.
    const uint32_t imgSize = uint32_t(40 + color.size() + mask.size());
    Put16(s, 0);
    Put16(s, 1);
    Put16(s, 1);
    s.push_back(char(w >= 256 ? 0 : w));
    s.push_back(char(h >= 256 ? 0 : h));
    s.push_back(0);
    s.push_back(0);
    Put16(s, 1);
    Put16(s, 32);
    Put32(s, imgSize);
    Put32(s, 22);
    Put32(s, 40);
    Put32(s, uint32_t(w));
    // The image's height is doubled because the colour rows and the AND mask rows are stacked in
    // one image.
    Put32(s, uint32_t(h * 2));
    Put16(s, 1);
    Put16(s, 32);
    Put32(s, 0);
    Put32(s, uint32_t(color.size() + mask.size()));
    Put32(s, 0);
    Put32(s, 0);
    Put32(s, 0);
    Put32(s, 0);
    s.append(reinterpret_cast<const char *>(color.data()), color.size());
    s.append(reinterpret_cast<const char *>(mask.data()), mask.size());
    gfxio::Write(stream, s.data(), s.size());
}

void TIcon::Draw(TCanvas *canvas, const TRect &r)
{
    if (!FHandle || !canvas) return;
    // The icon is stretched to r. DI_NORMAL draws it with both its mask and its image.
    DrawIconEx(canvas->Handle(), r.Left, r.Top, FHandle, r.Width(), r.Height(), 0, nullptr, DI_NORMAL);
}

// ---- Picture ----------------------------------------------------------------------------------

namespace {

// One registry entry, with the extension stored lower-case and without its dot.
struct TFileFormat {
    String Extension;
    String Description;
    TGraphicClass Class;
};

std::mutex &FormatsLock()
{
    // A function-local static is created on first use, with thread-safe initialisation. It guards
    // every access to the format list below.
    static std::mutex m;
    return m;
}

std::vector<TFileFormat> &FileFormats()
{
    // bmp and ico are built in. List order sets the order of GraphicFilter.
    static std::vector<TFileFormat> formats = {
        {L"bmp", L"Bitmaps", TBitmap::StaticClass()},
        {L"ico", L"Icons", TIcon::StaticClass()},
    };
    return formats;
}

String NormalExt(const String &ext)
{
    // Lookups ignore case and one leading dot, so ".BMP" matches "bmp".
    String e = LowerCase(ext);
    if (!e.empty() && e[0] == L'.') e.erase(0, 1);
    return e;
}

}   // namespace

TPicture::~TPicture()
{
    if (FGraphic) FGraphic->Free();
}

void TPicture::RegisterFileFormat(const String &extension, const String &description, TGraphicClass graphicClass)
{
    std::lock_guard<std::mutex> lock(FormatsLock());
    auto &formats = FileFormats();
    String ext = NormalExt(extension);
    // Registering an existing extension replaces its description and class instead of adding a
    // second entry.
    for (auto &f : formats)
        if (f.Extension == ext) {
            f.Description = description;
            f.Class = graphicClass;
            return;
        }
    formats.push_back({ext, description, graphicClass});
}

void TPicture::UnregisterGraphicClass(TGraphicClass graphicClass)
{
    std::lock_guard<std::mutex> lock(FormatsLock());
    auto &formats = FileFormats();
    // Removes every extension registered to exactly this class. Subclasses keep their entries.
    formats.erase(std::remove_if(formats.begin(), formats.end(), [&](const TFileFormat &f) { return f.Class == graphicClass; }),
                  formats.end());
}

TGraphicClass TPicture::FileFormatClass(const String &extension)
{
    std::lock_guard<std::mutex> lock(FormatsLock());
    String ext = NormalExt(extension);
    for (auto &f : FileFormats())
        if (f.Extension == ext) return f.Class;
    // Returns null for an unknown extension.
    return nullptr;
}

String TPicture::GraphicFilter(TGraphicClass graphicClass)
{
    std::lock_guard<std::mutex> lock(FormatsLock());
    String all, parts, filters;
    for (auto &f : FileFormats()) {
        if (graphicClass && !f.Class->InheritsFrom(graphicClass)) continue;
        if (!all.empty()) all += L";";
        all += L"*." + f.Extension;
        parts += L"|" + f.Description + L" (*." + f.Extension + L")|*." + f.Extension;
    }
    // With the built-in list and no class, this gives "All (*.bmp;*.ico)|*.bmp;*.ico|Bitmaps
    // (*.bmp)|*.bmp|Icons (*.ico)|*.ico". With no match the result is "All ()|".
    return L"All (" + all + L")|" + all + parts;
}

void TPicture::Changed(TObject *)
{
    OnChange(this);
}

void TPicture::AdoptGraphic(TGraphic *g)
{
    // The picture owns its graphic. It frees the previous one, hooks the new one's changes, and
    // notifies even when the new graphic is null.
    if (FGraphic) FGraphic->Free();
    FGraphic = g;
    if (g) g->OnChange = TNotifyEvent(this, &TPicture::Changed);
    Changed(this);
}

void TPicture::SetGraphic(TGraphic *v)
{
    if (!v) {
        AdoptGraphic(nullptr);
        return;
    }
    if (v == FGraphic) return;
    // The picture stores a copy of the same class and never keeps v, which stays the caller's. The
    // copy is made before the old graphic is freed, so a failed Assign leaves the picture
    // unchanged.
    auto *g = static_cast<TGraphic *>(v->ClassType()->CreateInstance());
    try {
        g->Assign(v);
    } catch (...) {
        g->Free();
        throw;
    }
    AdoptGraphic(g);
}

void TPicture::ForceType(TGraphicClass cls)
{
    // A graphic of the class or a subclass is kept. Anything else is replaced by an empty
    // instance, and its contents are lost.
    if (FGraphic && FGraphic->ClassType()->InheritsFrom(cls)) return;
    AdoptGraphic(static_cast<TGraphic *>(cls->CreateInstance()));
}

TBitmap *TPicture::Bitmap()
{
    ForceType(TBitmap::StaticClass());
    return static_cast<TBitmap *>(FGraphic);
}

TIcon *TPicture::Icon()
{
    ForceType(TIcon::StaticClass());
    return static_cast<TIcon *>(FGraphic);
}

int TPicture::Width() const { return FGraphic ? FGraphic->Width() : 0; }
int TPicture::Height() const { return FGraphic ? FGraphic->Height() : 0; }

void TPicture::Assign(TPersistent *Source)
{
    if (!Source) {
        SetGraphic(nullptr);
    } else if (auto *p = dynamic_cast<TPicture *>(Source)) {
        // A picture with no graphic passes null, which empties this picture.
        SetGraphic(p->FGraphic);
    } else if (auto *g = dynamic_cast<TGraphic *>(Source)) {
        SetGraphic(g);
    } else {
        TPersistent::Assign(Source);
    }
}

void TPicture::LoadFromFile(const String &fileName)
{
    String ext = ExtractFileExt(fileName);
    // The extension picks the class. The new graphic is adopted only after it has loaded, so a
    // failure leaves the current one.
    TGraphicClass cls = FileFormatClass(ext);
    if (!cls) throw EInvalidGraphic(L"Unknown picture file extension (" + ext + L")");
    auto *g = static_cast<TGraphic *>(cls->CreateInstance());
    try {
        g->LoadFromFile(fileName);
    } catch (...) {
        g->Free();
        throw;
    }
    AdoptGraphic(g);
}

void TPicture::SaveToFile(const String &fileName)
{
    // With no graphic, no file is written.
    if (FGraphic) FGraphic->SaveToFile(fileName);
}
