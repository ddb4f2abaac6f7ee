/*
 * Blends 32-bit pixel rows and device contexts. InitColorBlend runs through the unit registration:
 * it picks the row blenders after a processor test and builds a weight table, which
 * FinalizeColorBlend frees; until then the pointers hold the packed variants. AlphaBlendDC blends
 * equal sizes directly on the bits of two 32-bit DIB sections and passes every other case to
 * AlphaBlendViaCopies. That function stretches directly on the bits when it can, otherwise it goes
 * through temporary 32-bit bitmaps and calls AlphaBlendDC again for the equal-size blend.
 */
#include "ColorBlend.h"
#include "Graphics.h"
#include "UnitInit.h"
#include <algorithm>
#include <cpuid.h>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

bool ProcessorHasMMX = false;
TBlendPixelRowProc BlendPixelRow = &BlendPixelRowMMX;
TBlendPixelRowMasterProc BlendPixelRowMaster = &BlendPixelRowMasterMMX;
const uint64_t *BlendWeightTable = nullptr;

namespace {
// The 257 slots leave room to move the 256-entry table up to the next 8-byte boundary, which is at
// most 7 bytes away.
uint8_t *GWeightBlock = nullptr;   // 257 x 8 bytes, the table aligned to 8 inside it

inline uint32_t Ch(uint32_t px, int shift) { return (px >> shift) & 0xFF; }
}   // namespace

bool DetectProcessorMMX()
{
    // __get_cpuid checks first that the identification instruction exists (the flags-register
    // bit 21 test on 32-bit processors).
    unsigned eax = 0, ebx = 0, ecx = 0, edx = 0;
    if (!__get_cpuid(1, &eax, &ebx, &ecx, &edx)) return false;
    const unsigned family = (eax >> 8) & 0xF;
    // The family comes from EAX bits 8-11 and MMX support from EDX bit 23. A family of 4 or below
    // counts as having no MMX.
    return family > 4 && (edx & (1u << 23)) != 0;
}

void BlendPixelRowMMX(const uint32_t *source, uint32_t *dest, int count)
{
    for (int i = 0; i < count; ++i) {
        const uint32_t s = source[i];
        const uint32_t a = s >> 24;
        if (a == 0) continue;
        if (a == 255) {
            dest[i] = s;
            continue;
        }
        // Weights a and 256 - a add up to 256: channel 200 over 100 at a = 128 gives (25600 +
        // 12800 + 128) >> 8 = 150. Each 16-bit lane stays at most 255 x 256 + 128, so no carry
        // reaches the next lane. The alpha byte is blended too.
        const uint32_t d = dest[i], na = 256 - a;
        // Two channels at a time in 16-bit lanes: (F*a + D*(256-a) + 128) >> 8 never exceeds 255.
        const uint32_t rb = (((s & 0x00FF00FF) * a + (d & 0x00FF00FF) * na + 0x00800080) >> 8) & 0x00FF00FF;
        // Green and alpha are shifted down to bits 0 and 16, and masking the high byte of each
        // lane puts them back without a shift.
        const uint32_t ag = ((((s >> 8) & 0x00FF00FF) * a + ((d >> 8) & 0x00FF00FF) * na + 0x00800080)) & 0xFF00FF00;
        dest[i] = rb | ag;
    }
}

void BlendPixelRowPlain(const uint32_t *source, uint32_t *dest, int count)
{
    for (int i = 0; i < count; ++i) {
        const uint32_t s = source[i];
        const uint32_t a = s >> 24;
        if (a == 0) continue;
        if (a == 255) {
            dest[i] = s;
            continue;
        }
        const uint32_t d = dest[i];
        uint32_t out = 0;
        for (int sh = 0; sh < 32; sh += 8)
            out |= (((Ch(s, sh) * a + 128) >> 8) + ((Ch(d, sh) * (255 - a) + 128) >> 8)) << sh;
        dest[i] = out;
    }
}

void BlendPixelRowMasterMMX(const uint32_t *source, uint32_t *dest, int count, int master)
{
    for (int i = 0; i < count; ++i) {
        const uint32_t s = source[i];
        const uint32_t fa = s >> 24;
        if (fa == 0) continue;
        // The effective weight combines the pixel's alpha and the master alpha: 255 and 128 give
        // 256 x 128 >> 8 = 128. Alpha 255 with master 255 gives 255, so even opaque pixels are
        // blended, never copied.
        const uint32_t w = ((fa + 1) * uint32_t(master)) >> 8;
        if (w == 0) continue;
        const uint32_t d = dest[i], nw = 256 - w;
        const uint32_t rb = (((s & 0x00FF00FF) * w + (d & 0x00FF00FF) * nw + 0x00800080) >> 8) & 0x00FF00FF;
        const uint32_t ag = ((((s >> 8) & 0x00FF00FF) * w + ((d >> 8) & 0x00FF00FF) * nw + 0x00800080)) & 0xFF00FF00;
        dest[i] = rb | ag;
    }
}

void BlendPixelRowMasterPlain(const uint32_t *source, uint32_t *dest, int count, int master)
{
    for (int i = 0; i < count; ++i) {
        const uint32_t s = source[i];
        const uint32_t fa = s >> 24;
        if (fa == 0) continue;
        // This gives the same weight as the packed variant, but only the three colour bytes are
        // blended.
        const uint32_t w = ((uint32_t(master) + 1) * fa) >> 8;
        if (w == 0) continue;
        const uint32_t d = dest[i];
        uint32_t out = 0;   // the alpha byte becomes 0
        for (int sh = 0; sh < 24; sh += 8)
            out |= (((Ch(s, sh) * w + 128) >> 8) + ((Ch(d, sh) * (255 - w) + 128) >> 8)) << sh;
        dest[i] = out;
    }
}

void BlendRowConstantAlpha(const uint32_t *source, uint32_t *dest, int count, int alpha, int bias)
{
    const int a = std::clamp(alpha, 0, 255);
    for (int i = 0; i < count; ++i) {
        const uint32_t s = source[i], d = dest[i];
        uint32_t out = 0;
        for (int sh = 0; sh < 32; sh += 8) {
            // All four bytes are blended with no rounding term, then the bias is added and the sum
            // clamped. Example: 200 over 40 at alpha 64 with bias 10 gives (12800 + 7680) >> 8 +
            // 10 = 90.
            const int t = int((Ch(s, sh) * uint32_t(a) + Ch(d, sh) * uint32_t(256 - a)) >> 8) + bias;
            out |= uint32_t(std::clamp(t, 0, 255)) << sh;
        }
        dest[i] = out;
    }
}

void InitColorBlend()
{
    ProcessorHasMMX = DetectProcessorMMX();
    BlendPixelRow = ProcessorHasMMX ? &BlendPixelRowMMX : &BlendPixelRowPlain;
    BlendPixelRowMaster = ProcessorHasMMX ? &BlendPixelRowMasterMMX : &BlendPixelRowMasterPlain;
    // The table is built once and only with MMX. If calloc fails, the table pointer stays null.
    if (ProcessorHasMMX && !GWeightBlock) {
        GWeightBlock = static_cast<uint8_t *>(std::calloc(257, 8));
        if (GWeightBlock) {
            auto *table = reinterpret_cast<uint64_t *>((reinterpret_cast<uintptr_t>(GWeightBlock) + 7) & ~uintptr_t(7));
            // Each entry repeats i in four 16-bit lanes: 3 gives 0x0003000300030003.
            for (uint64_t i = 0; i < 256; ++i) table[i] = i | i << 16 | i << 32 | i << 48;
            BlendWeightTable = table;
        }
    }
}

void FinalizeColorBlend()
{
    // The pointer is cleared before the block it points into is freed.
    BlendWeightTable = nullptr;
    std::free(GWeightBlock);
    GWeightBlock = nullptr;
}

static TUnitRegistration ColorBlendUnit(L"ColorBlend", uoBlend, &InitColorBlend, &FinalizeColorBlend);

// ---- Device contexts --------------------------------------------------------------------------

uint32_t *TDCBitmapBits::Row(int y) const
{
    const int h = Height < 0 ? -Height : Height;
    if (!Pixels || y < 0 || y >= h) return nullptr;
    // A positive height means rows are stored bottom-up, so with Height 10, y = 0 is storage row
    // 9. A negative height keeps top-down order.
    const int r = Height > 0 ? h - 1 - y : y;
    return reinterpret_cast<uint32_t *>(Pixels + ptrdiff_t(r) * Stride);
}

bool GetDCBitmapBits(HDC dc, TDCBitmapBits &bits)
{
    // The record is cleared first, so every failure leaves it empty.
    bits = TDCBitmapBits();
    HBITMAP bmp = static_cast<HBITMAP>(GetCurrentObject(dc, OBJ_BITMAP));
    if (!bmp) return false;
    DIBSECTION ds{};   // the platform's record (larger than 84 bytes on x64)
    // GetObjectW fills the whole DIBSECTION only for DIB sections, so device-dependent bitmaps
    // fail the size test. Only bitmaps with 32 bits per pixel and reachable bits pass.
    if (GetObjectW(bmp, sizeof(ds), &ds) != int(sizeof(ds)) || !ds.dsBm.bmBits || ds.dsBm.bmBitsPixel != 32) return false;
    bits.Bitmap = bmp;
    bits.Pixels = static_cast<uint8_t *>(ds.dsBm.bmBits);
    bits.Width = ds.dsBm.bmWidth;
    bits.Height = ds.dsBmih.biHeight < 0 ? -ds.dsBm.bmHeight : ds.dsBm.bmHeight;
    bits.Stride = ((ds.dsBm.bmWidth * 32 + 31) / 32) * 4;
    // This flushes queued GDI drawing so the bits are current before they are used directly.
    GdiFlush();
    return true;
}

namespace {
// Nearest-neighbour stretch of 32-bit pixels (alpha bytes kept) into a dw x dh buffer.
void Stretch32(const TDCBitmapBits &src, int sx, int sy, int sw, int sh, uint32_t *dst, int dw, int dh)
{
    const int srcW = src.Width;
    for (int y = 0; y < dh; ++y) {
        // 64-bit products keep y x sh from overflowing. Pixels outside the source become 0.
        const uint32_t *row = src.Row(sy + int(int64_t(y) * sh / dh));
        uint32_t *out = dst + ptrdiff_t(y) * dw;
        for (int x = 0; x < dw; ++x) {
            const int cx = sx + int(int64_t(x) * sw / dw);
            out[x] = row && cx >= 0 && cx < srcW ? row[cx] : 0;
        }
    }
}
}   // namespace

namespace {
void BlendRowByFormat(const uint32_t *sp, uint32_t *dp, int n, int format, int constant)
{
    // Format 0 ignores per-pixel alpha and mixes by the constant alone. Format 1 uses per-pixel
    // alpha, scaled by the constant unless it is 255. Both values come from bytes 2 and 3 of
    // blend.
    if (format == 0)
        BlendRowConstantAlpha(sp, dp, n, constant, 0);
    else if (constant == 255)
        BlendPixelRow(sp, dp, n);
    else
        BlendPixelRowMaster(sp, dp, n, constant);
}

// Both DCs hold 32-bit DIB sections: the source is stretched row by row (nearest pixel, as the
// copies would be) and blended straight onto the destination.
bool StretchBlendDirect(const TDCBitmapBits &d, POINT dorg, int dx, int dy, int dw, int dh, const TDCBitmapBits &s,
                        POINT so, int sx, int sy, int sw, int sh, DWORD blend)
{
    const int constant = int((blend >> 16) & 0xFF), format = int((blend >> 24) & 0xFF);
    if (format != 0 && format != 1) return true;
    // Window origins are subtracted to turn logical coordinates into bitmap coordinates, and
    // columns are clipped to the destination width.
    const int dx0 = dx - dorg.x, sx0 = sx - so.x;
    const int first = std::max(0, -dx0), last = std::min(dw, d.Width - dx0);
    if (last <= first) return true;
    std::vector<int> cols(size_t(last - first));
    for (int x = first; x < last; ++x) cols[size_t(x - first)] = sx0 + int(int64_t(x) * sw / dw);
    std::vector<uint32_t> buf(cols.size());
    for (int y = 0; y < dh; ++y) {
        uint32_t *drow = d.Row(dy - dorg.y + y);
        const uint32_t *srow = s.Row(sy - so.y + int(int64_t(y) * sh / dh));
        if (!drow || !srow) continue;
        for (size_t i = 0; i < cols.size(); ++i) buf[i] = cols[i] >= 0 && cols[i] < s.Width ? srow[cols[i]] : 0;
        BlendRowByFormat(buf.data(), drow + dx0 + first, int(cols.size()), format, constant);
    }
    return true;
}
}   // namespace

bool AlphaBlendViaCopies(HDC destDC, int dx, int dy, int dw, int dh, HDC srcDC, int sx, int sy, int sw, int sh, DWORD blend)
{
    if (dw <= 0 || dh <= 0 || sw <= 0 || sh <= 0) return false;
    {
        TDCBitmapBits s, d;
        POINT so{}, dorg{};
        // The direct path needs both DCs to hold 32-bit DIB sections and both window origins to be
        // readable.
        if (GetDCBitmapBits(srcDC, s) && GetDCBitmapBits(destDC, d) && GetWindowOrgEx(srcDC, &so) && GetWindowOrgEx(destDC, &dorg))
            return StretchBlendDirect(d, dorg, dx, dy, dw, dh, s, so, sx, sy, sw, sh, blend);
    }
    try {
        // The source brought to the destination size; the blend then goes straight onto a 32-bit
        // destination or through a copy of it.
        TBitmap srcCopy(dw, dh, pf32bit);
        srcCopy.Canvas()->Lock();
        // The canvas is unlocked on every return, including exceptions.
        struct Unlock { TBitmap &B; ~Unlock() { B.Canvas()->Unlock(); } } u1{srcCopy};
        TDCBitmapBits sbits;
        POINT so{};
        GetWindowOrgEx(srcDC, &so);
        // A DIB-section source is stretched by hand, keeping its alpha bytes. Otherwise StretchBlt
        // with COLORONCOLOR fills the copy.
        if (GetDCBitmapBits(srcDC, sbits)) {
            std::vector<uint32_t> buf(size_t(dw) * dh);
            Stretch32(sbits, sx - so.x, sy - so.y, sw, sh, buf.data(), dw, dh);
            for (int y = 0; y < dh; ++y) std::memcpy(srcCopy.ScanLine(y), buf.data() + ptrdiff_t(y) * dw, size_t(dw) * 4);
        } else {
            HDC c = srcCopy.Canvas()->Handle();
            SetStretchBltMode(c, COLORONCOLOR);
            if (!StretchBlt(c, 0, 0, dw, dh, srcDC, sx, sy, sw, sh, SRCCOPY)) return false;
            GdiFlush();
        }
        HDC scDC = srcCopy.Canvas()->Handle();
        TDCBitmapBits dbits;
        // With a DIB-section destination, the copy is blended by AlphaBlendDC at equal sizes.
        if (GetDCBitmapBits(destDC, dbits)) return AlphaBlendDC(destDC, dx, dy, dw, dh, scDC, 0, 0, dw, dh, blend);
        TBitmap destCopy(dw, dh, pf32bit);
        destCopy.Canvas()->Lock();
        struct Unlock2 { TBitmap &B; ~Unlock2() { B.Canvas()->Unlock(); } } u2{destCopy};
        HDC dcDC = destCopy.Canvas()->Handle();
        // Otherwise the destination area is copied out, blended there and copied back.
        if (!BitBlt(dcDC, 0, 0, dw, dh, destDC, dx, dy, SRCCOPY)) return false;
        if (!AlphaBlendDC(dcDC, 0, 0, dw, dh, scDC, 0, 0, dw, dh, blend)) return false;
        return BitBlt(destDC, dx, dy, dw, dh, dcDC, 0, 0, SRCCOPY) != FALSE;
    } catch (...) {
        return false;
    }
}

bool AlphaBlendDC(HDC destDC, int dx, int dy, int dw, int dh, HDC srcDC, int sx, int sy, int sw, int sh, DWORD blend)
{
    if (sw <= 0 || sh <= 0) return false;
    if (sw != dw || sh != dh) return AlphaBlendViaCopies(destDC, dx, dy, dw, dh, srcDC, sx, sy, sw, sh, blend);
    POINT so{}, dorg{};
    GetWindowOrgEx(srcDC, &so);
    GetWindowOrgEx(destDC, &dorg);
    TDCBitmapBits s, d;
    if (!GetDCBitmapBits(srcDC, s) || !GetDCBitmapBits(destDC, d)) {
        // True is returned after the fallback, whatever the fallback reports.
        AlphaBlendViaCopies(destDC, dx, dy, dw, dh, srcDC, sx, sy, sw, sh, blend);
        return true;
    }
    const int constant = int((blend >> 16) & 0xFF), format = int((blend >> 24) & 0xFF);
    if (format != 0 && format != 1) return true;
    // Columns inside both bitmaps.
    const int sx0 = sx - so.x, dx0 = dx - dorg.x;
    // Example: sx0 = -3, dx0 = 0, sw = 10, source width 50 and destination width 8 give skip 3 and
    // end 8, so source columns 0..4 blend onto destination columns 3..7.
    const int skip = std::max({0, -sx0, -dx0});
    const int end = std::min({sw, s.Width - sx0, d.Width - dx0});
    if (end <= skip) return true;
    for (int y = 0; y < sh; ++y) {
        const uint32_t *srow = s.Row(sy + y - so.y);
        uint32_t *drow = d.Row(dy + y - dorg.y);
        if (!srow || !drow) continue;
        BlendRowByFormat(srow + sx0 + skip, drow + dx0 + skip, end - skip, format, constant);
    }
    return true;
}

bool BlendBitmapRows(TBitmap *dest, TBitmap *source, int destX, int sourceY, int width, int height, int sourceX,
                     int destY, int master)
{
    if (!dest || !source || dest->PixelFormat() != pf32bit || source->PixelFormat() != pf32bit) return false;
    // Note the parameter order: destX and sourceY come before width, and sourceX and destY after
    // it. Rows always use the master variant, and true means only that both formats were pf32bit.
    const int skip = std::max({0, -sourceX, -destX});
    const int end = std::min({width, source->Width() - sourceX, dest->Width() - destX});
    for (int i = 0; i < height && end > skip; ++i) {
        const int sr = sourceY + i, dr = destY + i;
        if (sr < 0 || sr >= source->Height() || dr < 0 || dr >= dest->Height()) continue;
        const auto *sp = static_cast<const uint32_t *>(source->ScanLine(sr)) + sourceX + skip;
        auto *dp = static_cast<uint32_t *>(dest->ScanLine(dr)) + destX + skip;
        BlendPixelRowMaster(sp, dp, end - skip, master);
    }
    return true;
}
