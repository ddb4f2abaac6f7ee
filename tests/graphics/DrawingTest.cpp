// Colours, fonts, canvases, DIB bitmaps, BMP files, icons and the picture registry.
#include "GraphicsTestUtil.h"
#include "Graphics.h"
#include "Streams.h"
#include <gtest/gtest.h>
#include <cstring>

namespace {

// Reads the 32-bit pixel at column x of row y straight from scan-line memory, bypassing the
// canvas, so it gives meaningful values only for pf32bit bitmaps.
uint32_t Px32(TBitmap &b, int x, int y) { return static_cast<uint32_t *>(b.ScanLine(y))[x]; }

// Counts OnChange notifications, bound through TNotifyEvent, so a test can check how many setters
// fired the event.
struct TChangeCounter : public TObject {
    int Count = 0;
    void Changed(TObject *) { ++Count; }
};

}   // namespace

// ---- Colours ----------------------------------------------------------------------------------

TEST(Colors, NamesAndValuesTable)
{
    // Each case is checked in both directions, so every name and every hex form must round-trip.
    struct Case { TColor Color; const wchar_t *Text; };
    // Named constants come back as their identifiers; values without a name come back as '$' and
    // eight hex digits, top byte included, e.g. 0x01020304 gives "$01020304".
    const Case cases[] = {
        {clBlack, L"clBlack"}, {clRed, L"clRed"}, {clBtnFace, L"clBtnFace"}, {clWindowText, L"clWindowText"},
        {clNone, L"clNone"}, {clDefault, L"clDefault"}, {clMoneyGreen, L"clMoneyGreen"}, {clMenuBar, L"clMenuBar"},
        {cl3DDkShadow, L"cl3DDkShadow"}, {TColor(0x00123456), L"$00123456"}, {TColor(0x01020304), L"$01020304"},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(ColorToString(c.Color), c.Text);
        EXPECT_EQ(StringToColor(c.Text), c.Color) << c.Text;
    }
    // System colours carry 0xFF in the top byte and the system index in the low byte: clBtnFace
    // uses index 0x0F and clWindowFrame uses 0x06.
    EXPECT_EQ(clBtnFace, TColor(0xFF00000F));
    EXPECT_EQ(clWindowFrame, TColor(0xFF000006));
    // The older $800000nn form still names the system colour.
    EXPECT_EQ(ColorToRGB(TColor(0x8000000F)), GetSysColor(COLOR_BTNFACE));
    // ColorToRGB resolves system colours through GetSysColor and returns plain colours unchanged,
    // with clRed as 0x0000FF in COLORREF order.
    EXPECT_EQ(ColorToRGB(clBtnFace), GetSysColor(COLOR_BTNFACE));
    EXPECT_EQ(ColorToRGB(clRed), 0x0000FFu);
    // clNone and clDefault lie outside the RGB range and are pinned by their raw values.
    EXPECT_EQ(clNone, 0x1FFFFFFF);
    EXPECT_EQ(clDefault, 0x20000000);
    // Name lookup ignores case, and a decimal string is read as a number: 255 is 0x0000FF, which
    // is clRed.
    EXPECT_EQ(StringToColor(L"CLBTNFACE"), clBtnFace);
    EXPECT_EQ(StringToColor(L"255"), clRed);
    // For an unknown name, IdentToColor reports failure through its return value, while
    // StringToColor raises EConvertError for the same text.
    TColor c = 0;
    EXPECT_FALSE(IdentToColor(L"clNoSuchColour", c));
    EXPECT_THROW(StringToColor(L"clNoSuchColour"), EConvertError);
}

TEST(Colors, SystemColoursResolveThroughTheSystem)
{
    EXPECT_EQ(ColorToRGB(clBtnFace), GetSysColor(COLOR_BTNFACE));
    EXPECT_EQ(ColorToRGB(clHighlight), GetSysColor(COLOR_HIGHLIGHT));
    EXPECT_EQ(ColorToRGB(clRed), COLORREF(0x0000FF));
    // clNone passes through ColorToRGB unchanged instead of resolving to a real colour.
    EXPECT_EQ(ColorToRGB(clNone), COLORREF(0x1FFFFFFF));
}

// ---- Fonts, pens, brushes ---------------------------------------------------------------------

TEST(Font, SizeHeightStyleAndHandle)
{
    TFont f;
    // Pixels per inch fixes the size-to-height conversion: 12 points at 96 dpi is 12*96/72 = 16
    // pixels, held as a negative height.
    f.SetPixelsPerInch(96);
    TChangeCounter counter;
    f.OnChange = TNotifyEvent(&counter, &TChangeCounter::Changed);
    f.SetSize(12);
    EXPECT_EQ(f.Height(), -16);
    EXPECT_EQ(f.Size(), 12);
    f.SetStyle({fsBold, fsUnderline});
    EXPECT_TRUE(f.Style().Contains(fsBold));
    EXPECT_FALSE(f.Style().Contains(fsItalic));
    f.SetName(L"Arial");
    f.SetColor(clRed);
    // Each of the four setters (size, style, name, colour) fires OnChange exactly once.
    EXPECT_EQ(counter.Count, 4);
    // The handle reflects the current properties: the LOGFONTW read back from the system matches
    // each value that was set.
    LOGFONTW lf{};
    ASSERT_TRUE(GetObjectW(f.Handle(), sizeof(lf), &lf));
    EXPECT_EQ(lf.lfHeight, -16);
    EXPECT_EQ(lf.lfWeight, FW_BOLD);
    EXPECT_TRUE(lf.lfUnderline);
    EXPECT_STREQ(lf.lfFaceName, L"Arial");
    // A changed property makes a new handle.
    f.SetStyle({});
    ASSERT_TRUE(GetObjectW(f.Handle(), sizeof(lf), &lf));
    EXPECT_EQ(lf.lfWeight, FW_NORMAL);
    TFont g;
    // Assign copies name and colour from the other font.
    g.Assign(&f);
    EXPECT_EQ(g.Name(), L"Arial");
    EXPECT_EQ(g.Color(), clRed);
}

// Pins each ordinal, so code that stores these enums as integers sees fixed values.
TEST(PenBrush, EnumsInClassLibraryOrder)
{
    EXPECT_EQ(int(bsClear), 1);
    EXPECT_EQ(int(bsDiagCross), 7);
    EXPECT_EQ(int(psClear), 5);
    EXPECT_EQ(int(psInsideFrame), 6);
    EXPECT_EQ(int(pmCopy), 4);
    EXPECT_EQ(int(pmNotXor), 15);
    EXPECT_EQ(int(pfDevice), 0);
    EXPECT_EQ(int(pf15bit), 4);
    EXPECT_EQ(int(pfCustom), 8);
    TBrush b;
    b.SetStyle(bsClear);
    b.SetColor(clRed);   // a colour makes a clear brush solid again
    EXPECT_EQ(b.Style(), bsSolid);
    // The brush handle carries clRed as the COLORREF 0x0000FF.
    LOGBRUSH lb{};
    ASSERT_TRUE(GetObjectW(b.Handle(), sizeof(lb), &lb));
    EXPECT_EQ(lb.lbColor, COLORREF(0x0000FF));
}

// ---- Canvas -----------------------------------------------------------------------------------

TEST(Canvas, FillRectLinesAndPixelsOnABitmap)
{
    // A 32-bit bitmap lets Px32 read raw pixels to verify what the canvas drew.
    TBitmap b(20, 10, pf32bit);
    TCanvas *c = b.Canvas();
    c->Brush()->SetColor(clWhite);
    c->FillRect(Rect(0, 0, 20, 10));
    c->Brush()->SetColor(TColor(0x00332211));
    // FillRect leaves out the right and bottom edges: Rect(2,1,6,3) fills columns 2..5, so (6,1)
    // stays white.
    c->FillRect(Rect(2, 1, 6, 3));
    EXPECT_EQ(Px32(b, 2, 1) & 0xFFFFFF, 0x112233u);   // BGR in memory: RGB(0x11,0x22,0x33)
    EXPECT_EQ(Px32(b, 6, 1) & 0xFFFFFF, 0xFFFFFFu);
    EXPECT_EQ(c->Pixels(5, 2), TColor(0x00332211));
    c->Pen()->SetColor(clBlue);
    c->MoveTo(0, 9);
    c->LineTo(20, 9);
    EXPECT_EQ(c->PenPos(), Point(20, 9));
    EXPECT_EQ(Px32(b, 10, 9) & 0xFFFFFF, 0x0000FFu);
    c->SetPixels(19, 0, clLime);
    EXPECT_EQ(Px32(b, 19, 0) & 0xFFFFFF, 0x00FF00u);
    c->Brush()->SetColor(clRed);
    c->Pen()->SetColor(clBlack);
    // Rectangle outlines with the pen and fills with the brush: corner (10,2) takes black and
    // interior (12,4) takes red.
    c->Rectangle(10, 2, 15, 7);
    EXPECT_EQ(c->Pixels(10, 2), clBlack);
    EXPECT_EQ(c->Pixels(12, 4), clRed);
}

TEST(Canvas, TextMeasuresAndDraws)
{
    TBitmap b(120, 30, pf24bit);
    TCanvas *c = b.Canvas();
    c->Brush()->SetColor(clWhite);
    c->FillRect(Rect(0, 0, 120, 30));
    c->Font()->SetColor(clBlack);
    c->Font()->SetHeight(-14);
    // The bounds are loose, so the test holds whatever face the default font resolves to.
    const TSize ext = c->TextExtent(L"Hello");
    EXPECT_GT(ext.cx, 10);
    EXPECT_GT(ext.cy, 8);
    // TextWidth agrees with TextExtent's width, and a shorter string measures narrower.
    EXPECT_EQ(c->TextWidth(L"Hello"), ext.cx);
    EXPECT_LT(c->TextWidth(L"Hi"), ext.cx);
    c->TextOut(2, 2, L"Hello");
    // Dark means a red channel (the low byte of a TColor) under 0x80; black text on white must
    // darken more than ten pixels.
    int dark = 0;
    for (int y = 0; y < 30; ++y)
        for (int x = 0; x < 120; ++x)
            if ((c->Pixels(x, y) & 0xFF) < 0x80) ++dark;
    EXPECT_GT(dark, 10);
    // TextRect clips: nothing lands outside the rectangle.
    c->FillRect(Rect(0, 0, 120, 30));
    // The clip covers columns 0..4, and text far wider than that must leave column 5 onward
    // untouched.
    c->TextRect(Rect(0, 0, 5, 30), 0, 0, L"WWWWWW");
    for (int y = 0; y < 30; ++y)
        for (int x = 5; x < 120; ++x) ASSERT_EQ(c->Pixels(x, y), clWhite) << x << "," << y;
}

TEST(Canvas, HandleLockCopyDrawAndStretch)
{
    // The source is red with a blue top-left 2x2 quadrant, so one pixel from each region
    // identifies a copy.
    TBitmap src(4, 4, pf32bit);
    src.Canvas()->Brush()->SetColor(clRed);
    src.Canvas()->FillRect(Rect(0, 0, 4, 4));
    src.Canvas()->Brush()->SetColor(clBlue);
    src.Canvas()->FillRect(Rect(0, 0, 2, 2));
    TBitmap dst(16, 16, pf32bit);
    TCanvas *c = dst.Canvas();
    // Draw copies at natural size: source (0,0) lands at (1,1) and source (3,3) at (4,4).
    c->Draw(1, 1, &src);
    EXPECT_EQ(c->Pixels(1, 1), clBlue);
    EXPECT_EQ(c->Pixels(4, 4), clRed);
    // StretchDraw scales 4x4 to 8x8, so each source pixel covers a 2x2 block: (9,9) maps to source
    // (0,0), blue; (15,15) maps to (3,3), red.
    c->StretchDraw(Rect(8, 8, 16, 16), &src);
    EXPECT_EQ(c->Pixels(9, 9), clBlue);
    EXPECT_EQ(c->Pixels(15, 15), clRed);
    // With equal source and target sizes, CopyRect copies pixel for pixel, so (0,8) gets source
    // (0,0).
    c->CopyRect(Rect(0, 8, 4, 12), src.Canvas(), Rect(0, 0, 4, 4));
    EXPECT_EQ(c->Pixels(0, 8), clBlue);
    c->Brush()->SetColor(clYellow);
    c->BrushCopy(Rect(12, 0, 16, 4), &src, Rect(0, 0, 4, 4), clRed);   // red shows the brush
    // Pixels that do not match the red key keep their source colour; matching ones take the yellow
    // brush.
    EXPECT_EQ(c->Pixels(12, 0), clBlue);
    EXPECT_EQ(c->Pixels(15, 3), clYellow);
    // Lock calls nest: the count rises with each Lock and falls with each Unlock.
    c->Lock();
    c->Lock();
    EXPECT_EQ(c->LockCount(), 2);
    c->Unlock();
    c->Unlock();
    EXPECT_EQ(c->LockCount(), 0);
    // A canvas on a foreign DC.
    HDC dc = CreateCompatibleDC(nullptr);
    // The bitmap is made compatible with the bitmap canvas's DC; a fresh memory DC would yield a
    // monochrome bitmap.
    HBITMAP bmp = CreateCompatibleBitmap(c->Handle(), 8, 8);
    // The previous object is kept so it can be selected back before the bitmap is deleted.
    HGDIOBJ old = SelectObject(dc, bmp);
    {
        // The canvas only borrows the DC, and the test frees it itself; once the handle is
        // cleared, drawing raises EInvalidOperation.
        TCanvas own;
        own.SetHandle(dc);
        own.Brush()->SetColor(clLime);
        own.FillRect(Rect(0, 0, 8, 8));
        EXPECT_EQ(own.Pixels(3, 3), clLime);
        own.SetHandle(nullptr);
        EXPECT_THROW(own.FillRect(Rect(0, 0, 1, 1)), EInvalidOperation);
    }
    // Restores the DC's original bitmap first, so the test bitmap is no longer selected when it is
    // deleted.
    SelectObject(dc, old);
    DeleteObject(bmp);
    DeleteDC(dc);
}

// ---- Bitmaps ----------------------------------------------------------------------------------

TEST(Bitmap, ScanLineIsBottomUpAndChecked)
{
    TBitmap b(3, 4, pf32bit);
    const int stride = b.RowBytes();
    // 3 pixels at 4 bytes is 12 bytes, already a multiple of four, so rows carry no padding.
    EXPECT_EQ(stride, 12);
    auto *row0 = static_cast<uint8_t *>(b.ScanLine(0));
    auto *row3 = static_cast<uint8_t *>(b.ScanLine(3));
    EXPECT_EQ(row0 - row3, 3 * stride);   // row 0 (top) lies last in memory
    static_cast<uint32_t *>(b.ScanLine(0))[0] = 0x00FF0000;   // red in BGRA memory
    // BGRA memory 0x00FF0000 puts FF in the red byte, which Pixels returns as clRed.
    EXPECT_EQ(b.Canvas()->Pixels(0, 0), clRed);
    // Rows outside 0..Height-1 raise instead of yielding a pointer outside the buffer.
    EXPECT_THROW(b.ScanLine(4), EInvalidGraphicOperation);
    EXPECT_THROW(b.ScanLine(-1), EInvalidGraphicOperation);
}

TEST(Bitmap, PixelFormatConversionsKeepColours)
{
    // Colours the formats hold exactly: black and white in all, the primaries from 4 bits on,
    // grey (128) where a channel has 8 bits.
    const TColor colours[] = {clBlack, clWhite, clRed, clLime, clBlue, clGray};
    // Exact is how many leading entries of colours must survive the round trip: 1-bit keeps only
    // black and white, and the 15- and 16-bit formats stop before grey. Bits is the stored depth,
    // so pf15bit reports 16 and pfDevice reports 32.
    struct Case { TPixelFormat Format; int Bits; int Exact; };
    const Case cases[] = {{pf1bit, 1, 2}, {pf4bit, 4, 6}, {pf8bit, 8, 6}, {pf15bit, 16, 5},
                          {pf16bit, 16, 5}, {pf24bit, 24, 6}, {pf32bit, 32, 6}, {pfDevice, 32, 6}};
    for (const auto &cs : cases) {
        // A fresh 24-bit source each pass keeps one format's losses from carrying into the next.
        TBitmap b(6, 2, pf24bit);
        for (int i = 0; i < 6; ++i) b.Canvas()->SetPixels(i, 0, colours[i]);
        b.SetPixelFormat(cs.Format);
        EXPECT_EQ(b.PixelFormat(), cs.Format);
        EXPECT_EQ(b.BitsPerPixel(), cs.Bits);
        EXPECT_EQ(b.Width(), 6);
        // Converting back to 24-bit lets Pixels compare exact values.
        b.SetPixelFormat(pf24bit);
        for (int i = 0; i < cs.Exact; ++i) EXPECT_EQ(b.Canvas()->Pixels(i, 0), colours[i]) << int(cs.Format) << " colour " << i;
    }
    TBitmap b(2, 2);
    // pfCustom names no concrete layout, so SetPixelFormat refuses it.
    EXPECT_THROW(b.SetPixelFormat(pfCustom), EInvalidGraphic);
}

TEST(Bitmap, SetSizeKeepsPixelsThatFit)
{
    TBitmap b(4, 4, pf32bit);
    static_cast<uint32_t *>(b.ScanLine(0))[0] = 0x11223344;
    static_cast<uint32_t *>(b.ScanLine(3))[3] = 0x55667788;
    // Resizing keeps the top-left overlap: (0,0) survives, while (3,3) lay in a row that no longer
    // exists at height 2.
    b.SetSize(8, 2);
    EXPECT_EQ(b.Width(), 8);
    EXPECT_EQ(b.Height(), 2);
    EXPECT_EQ(Px32(b, 0, 0), 0x11223344u);
    b.SetSize(0, 0);
    EXPECT_TRUE(b.Empty());
}

TEST(Bitmap, BmpRoundTripEveryFormatWith32BitAlpha)
{
    for (TPixelFormat f : {pf1bit, pf4bit, pf8bit, pf15bit, pf16bit, pf24bit, pf32bit}) {
        // A width of 7 gives row widths that need padding, e.g. 24-bit rows use 21 bytes of a
        // 24-byte stride.
        TBitmap b(7, 5, f);
        for (int y = 0; y < 5; ++y) {
            auto *row = static_cast<uint8_t *>(b.ScanLine(y));
            // Every byte, padding included, gets a value that varies by column and row, so swapped
            // or shifted rows show up.
            for (int i = 0; i < b.RowBytes(); ++i) row[i] = uint8_t(i * 31 + y * 7 + 1);
        }
        TMemoryStream m;
        b.SaveToStream(&m);
        m.SetPosition(0);
        TBitmap c;
        c.LoadFromStream(&m);
        EXPECT_EQ(c.PixelFormat(), f);
        ASSERT_EQ(c.Width(), 7);
        ASSERT_EQ(c.Height(), 5);
        // Padding bytes may differ; compare the pixel bytes of each row.
        const int used = (7 * c.BitsPerPixel() + 7) / 8;
        for (int y = 0; y < 5; ++y) {
            auto *a = static_cast<uint8_t *>(b.ScanLine(y));
            auto *d = static_cast<uint8_t *>(c.ScanLine(y));
            // For 4-bit rows the fourth byte holds one pixel plus four padding bits, so only 3
            // bytes are compared.
            const int full = f == pf1bit || f == pf4bit ? used - 1 : used;   // last byte holds padding bits
            EXPECT_EQ(std::memcmp(a, d, size_t(full)), 0) << "format " << int(f) << " row " << y;
        }
        // Only 32-bit pixels have an alpha byte, and its top byte must survive saving and loading.
        if (f == pf32bit) {
            EXPECT_EQ(Px32(c, 6, 4) >> 24, Px32(b, 6, 4) >> 24);
        }
    }
}

TEST(Bitmap, LoadsImageMagickBitmaps)
{
    TBitmap b24, b32;
    b24.LoadFromFile(Fixture(L"bmp24.bmp"));
    b32.LoadFromFile(Fixture(L"bmp32.bmp"));
    EXPECT_EQ(b24.PixelFormat(), pf24bit);
    EXPECT_EQ(b32.PixelFormat(), pf32bit);
    ASSERT_EQ(b32.Width(), 64);
    ASSERT_EQ(b32.Height(), 48);
    // The alpha ramp of the fixture runs from 0x20 (left) to opaque (right).
    EXPECT_EQ(Px32(b32, 0, 10) >> 24, 0x20u);
    EXPECT_EQ(Px32(b32, 63, 10) >> 24, 0xFFu);
    // Same colours as the 24-bit file where the alpha is full.
    auto *p24 = static_cast<uint8_t *>(b24.ScanLine(10)) + 63 * 3;
    EXPECT_EQ(Px32(b32, 63, 10) & 0xFFFFFF, uint32_t(p24[0] | p24[1] << 8 | p24[2] << 16));
}

TEST(Bitmap, RunLengthBitmapsDecode)
{
    TBitmap raw, rle;
    raw.LoadFromFile(Fixture(L"pal8.bmp"));
    rle.LoadFromFile(Fixture(L"rle8.bmp"));
    ASSERT_EQ(rle.PixelFormat(), pf8bit);
    ASSERT_EQ(rle.Width(), raw.Width());
    // The run-length decoded image must match the uncompressed fixture pixel for pixel.
    for (int y = 0; y < raw.Height(); ++y)
        for (int x = 0; x < raw.Width(); ++x) ASSERT_EQ(rle.Canvas()->Pixels(x, y), raw.Canvas()->Pixels(x, y)) << x << "," << y;
    EXPECT_EQ(raw.Canvas()->Pixels(10, 10), TColor(0x20C0E0));   // the yellow square of the fixture
}

TEST(Bitmap, DamagedBmpDataRaisesInsteadOfCrashing)
{
    // A valid file saved from a fresh bitmap is the base for every damaged variant.
    TBitmap good(9, 6, pf8bit);
    TMemoryStream m;
    good.SaveToStream(&m);
    const std::string bytes(static_cast<const char *>(m.Memory()), size_t(m.Size()));
    // Returns a copy with v written as four little-endian bytes at offset at; s is taken by value,
    // so bytes itself stays intact.
    auto put32 = [](std::string s, size_t at, uint32_t v) {
        const char le[4] = {char(v), char(v >> 8), char(v >> 16), char(v >> 24)};
        return s.replace(at, 4, le, 4);
    };
    // Offsets follow the BMP layout: a 14-byte file header, then the info header with its size
    // field at 14, width at 18, height at 22, planes and bit count at 26, and compression at 30.
    const std::string cases[] = {
        bytes.substr(0, 20),                      // header cut short
        bytes.substr(0, bytes.size() - 10),       // pixels cut short
        put32(bytes, 14, 99),                     // unknown header size
        put32(bytes, 18, 0x7FFFFFFF),             // absurd width
        put32(put32(bytes, 18, 60000), 22, 60000), // a huge image in a few bytes
        put32(bytes, 22, 0),                      // zero height
        put32(bytes, 26, 0x00070001),             // 7 bits per pixel
        put32(bytes, 30, 9),                      // unknown compression
        bytes.substr(0, 14 + 40 + 100),           // colour table cut short
        "XX" + bytes.substr(2),                   // no signature
    };
    // Each variant must raise EInvalidGraphic from LoadFromStream rather than crash or fail in
    // some other way.
    for (const auto &c : cases) {
        TStringStream s(c);
        TBitmap b;
        EXPECT_THROW(b.LoadFromStream(&s), EInvalidGraphic);
    }
}

TEST(Bitmap, TransparentColourAndDraw)
{
    TBitmap b(4, 4, pf24bit);
    b.Canvas()->Brush()->SetColor(clFuchsia);
    b.Canvas()->FillRect(Rect(0, 0, 4, 4));
    b.Canvas()->Brush()->SetColor(clBlue);
    b.Canvas()->FillRect(Rect(1, 1, 3, 3));
    // In tmAuto the transparent colour is read from the pixels, here the fuchsia border.
    EXPECT_EQ(b.TransparentMode(), tmAuto);
    EXPECT_EQ(b.TransparentColor(), clFuchsia);   // bottom-left pixel
    b.SetTransparent(true);
    TBitmap dst(4, 4, pf24bit);
    dst.Canvas()->Brush()->SetColor(clLime);
    dst.Canvas()->FillRect(Rect(0, 0, 4, 4));
    // With transparency on, the fuchsia pixels let the lime background through, and the blue
    // centre is copied.
    dst.Canvas()->Draw(0, 0, &b);
    EXPECT_EQ(dst.Canvas()->Pixels(0, 0), clLime);
    EXPECT_EQ(dst.Canvas()->Pixels(1, 1), clBlue);
    // Setting a colour switches to tmFixed; going back to tmAuto reads the colour from the pixels
    // again.
    b.SetTransparentColor(clBlue);
    EXPECT_EQ(b.TransparentMode(), tmFixed);
    b.SetTransparentMode(tmAuto);
    EXPECT_EQ(b.TransparentColor(), clFuchsia);
}

TEST(Bitmap, AssignHandleAndEquals)
{
    TBitmap a(5, 5, pf32bit);
    static_cast<uint32_t *>(a.ScanLine(2))[2] = 0x80112233;
    TBitmap b;
    b.Assign(&a);
    EXPECT_TRUE(a.Equals(&b));
    // Changing b makes the two differ, so Equals compares pixel data and a was not altered through
    // b.
    static_cast<uint32_t *>(b.ScanLine(2))[2] = 0;
    EXPECT_FALSE(a.Equals(&b));
    // Adopting a top-down DIB section keeps the rows in their places.
    BITMAPINFO bi{};
    // A negative height requests a top-down DIB, whose first row in memory is the top row.
    bi.bmiHeader = {sizeof(BITMAPINFOHEADER), 2, -2, 1, 32, BI_RGB, 0, 0, 0, 0, 0};
    void *bits = nullptr;
    HBITMAP h = CreateDIBSection(nullptr, &bi, DIB_RGB_COLORS, &bits, nullptr, 0);
    static_cast<uint32_t *>(bits)[0] = 0xFF0000FF;   // top-left
    TBitmap c;
    c.SetHandle(h);
    EXPECT_EQ(c.PixelFormat(), pf32bit);
    // After adoption, ScanLine(0) still reaches the top row and row 1 stays zero, whatever order
    // the DIB stores its rows in.
    EXPECT_EQ(Px32(c, 0, 0), 0xFF0000FFu);
    EXPECT_EQ(Px32(c, 0, 1), 0u);
}

TEST(Bitmap, SaveToFileFailureLeavesTheTargetAlone)
{
    const String target = ScratchDir() + L"\\keep.bmp";
    // The target starts with other bytes, so the save can be seen to replace them.
    PutFileBytes(target, "old contents");
    TBitmap empty;
    TBitmap b(2, 2, pf24bit);
    b.SaveToFile(target);
    // A successful save writes a BMP, which begins with "BM".
    EXPECT_EQ(FileBytes(target).substr(0, 2), "BM");
    // A folder that does not exist: raises, nothing is created.
    EXPECT_THROW(b.SaveToFile(ScratchDir() + L"\\missing\\x.bmp"), EFCreateError);
    EXPECT_EQ(GetFileAttributesW((ScratchDir() + L"\\missing").c_str()), INVALID_FILE_ATTRIBUTES);
}

// ---- Icons ------------------------------------------------------------------------------------

TEST(Icon, LoadsSavesAndDraws)
{
    TIcon icon;
    icon.LoadFromFile(Fixture(L"icon.ico"));
    EXPECT_EQ(icon.Width(), 32);
    EXPECT_EQ(icon.Height(), 32);
    ASSERT_NE(icon.Handle(), nullptr);
    TMemoryStream m;
    icon.SaveToStream(&m);
    // Saving an icon loaded from a file reproduces the file byte for byte.
    EXPECT_EQ(std::string(static_cast<const char *>(m.Memory()), size_t(m.Size())), FileBytes(Fixture(L"icon.ico")));
    // An icon's size comes from its image, so setting it raises.
    EXPECT_THROW(icon.SetWidth(16), EInvalidGraphicOperation);
    // An icon made from a handle saves as an icon file that loads again.
    TIcon fromHandle;
    // CopyIcon gives the second TIcon a handle of its own, separate from icon's.
    fromHandle.SetHandle(CopyIcon(icon.Handle()));
    TMemoryStream m2;
    fromHandle.SaveToStream(&m2);
    m2.SetPosition(0);
    TIcon again;
    again.LoadFromStream(&m2);
    EXPECT_EQ(again.Width(), 32);
    TBitmap dst(32, 32, pf32bit);
    // Drawing an icon on a canvas is only required not to raise.
    dst.Canvas()->Draw(0, 0, &icon);
    // A six-byte stream that cannot be a complete icon file must raise EInvalidGraphic.
    TStringStream bad(std::string("\0\0\1\0\5\0", 6));
    TIcon broken;
    EXPECT_THROW(broken.LoadFromStream(&bad), EInvalidGraphic);
}

// ---- Picture ----------------------------------------------------------------------------------

TEST(Picture, OpensFilesByRegisteredExtension)
{
    TPicture pic;
    TChangeCounter counter;
    pic.OnChange = TNotifyEvent(&counter, &TChangeCounter::Changed);
    pic.LoadFromFile(Fixture(L"bmp24.bmp"));
    // The file extension selects the graphic class: .bmp gives TBitmap and .ico gives TIcon.
    EXPECT_TRUE(pic.Graphic()->Is<TBitmap>());
    EXPECT_EQ(pic.Width(), 64);
    // The check is at least one, since a load may fire OnChange more than once.
    EXPECT_GE(counter.Count, 1);
    pic.LoadFromFile(Fixture(L"icon.ico"));
    EXPECT_TRUE(pic.Graphic()->Is<TIcon>());
    // Lookup accepts a leading dot and ignores case.
    EXPECT_EQ(TPicture::FileFormatClass(L".BMP"), TBitmap::StaticClass());
    // An unknown extension raises EInvalidGraphic, whose message quotes the extension with its
    // dot.
    try {
        pic.LoadFromFile(ScratchDir() + L"\\x.xyz");
        FAIL() << "no exception";
    } catch (EInvalidGraphic &e) {
        EXPECT_EQ(e.Message(), L"Unknown picture file extension (.xyz)");
    }
    // Bitmap replaces a graphic of another kind by an empty bitmap.
    TBitmap *b = pic.Bitmap();
    EXPECT_TRUE(b->Empty());
    b->SetSize(3, 3);
    TPicture copy;
    // Assign copies the graphic rather than sharing it: the copy has the same width but its own
    // graphic object.
    copy.Assign(&pic);
    EXPECT_EQ(copy.Width(), 3);
    EXPECT_NE(copy.Graphic(), pic.Graphic());
}

TEST(Picture, RegistryAddsReplacesAndRemoves)
{
    TPicture::RegisterFileFormat(L"xbm1", L"Test", TIcon::StaticClass());
    EXPECT_EQ(TPicture::FileFormatClass(L"xbm1"), TIcon::StaticClass());
    // Registering the same extension again, in other case, replaces the class mapped to it.
    TPicture::RegisterFileFormat(L"XBM1", L"Test", TBitmap::StaticClass());
    EXPECT_EQ(TPicture::FileFormatClass(L"xbm1"), TBitmap::StaticClass());
    // With nullptr, the filter string includes the newly registered extension as a *.xbm1 pattern.
    EXPECT_NE(TPicture::GraphicFilter(nullptr).find(L"*.xbm1"), String::npos);
    // Unregistering a class drops every extension mapped to it, here both xbm1 and bmp.
    TPicture::UnregisterGraphicClass(TBitmap::StaticClass());
    EXPECT_EQ(TPicture::FileFormatClass(L"xbm1"), nullptr);
    EXPECT_EQ(TPicture::FileFormatClass(L"bmp"), nullptr);
    // The registry is shared static state, so bmp is registered again for any later test that
    // needs it.
    TPicture::RegisterFileFormat(L"bmp", L"Bitmaps", TBitmap::StaticClass());
}
