// Shared control helpers: layout and text tables, cursors, DPI, and drawing checked pixel by pixel
// on DIB sections and on a real window.
#include "FSCommon.h"
#include "Forms.h"
#include "Screen.h"
#include "Themes.h"
#include "WinTest.h"
#include <gtest/gtest.h>
#include <uxtheme.h>
#include <vssym32.h>
#include <cstring>
#include <vector>

namespace {

// ---- Button layout ----------------------------------------------------------------------------

// W 80, H 60, glyph 16 x 12, caption 30 x 10, offset 1, margin 3, spacing 4.
struct TLayoutRow {
    // Layout and Alignment pick the case; Glyph and Text are the expected glyph and caption
    // positions on that row's axis: x for HorzRows and y for VertRows. Example: blGlyphLeft with
    // taLeftJustify gives glyph x 4, which is margin 3 plus offset 1, and caption x 24, which is 4
    // + glyph 16 + spacing 4.
    TFSButtonLayout Layout;
    int Alignment;   // TAlignment or TVerticalAlignment, by the row's axis
    int Glyph, Text;
};

// Horizontal positions: side by side (C = 15) and stacked.
const TLayoutRow HorzRows[] = {
    {blGlyphLeft, taLeftJustify, 4, 24},   {blGlyphLeft, taRightJustify, 28, 48},   {blGlyphLeft, taCenter, 16, 36},
    {blGlyphRight, taLeftJustify, 38, 4},  {blGlyphRight, taRightJustify, 62, 28},  {blGlyphRight, taCenter, 50, 16},
    {blGlyphTop, taLeftJustify, 4, 4},     {blGlyphTop, taRightJustify, 62, 48},    {blGlyphTop, taCenter, 33, 26},
    {blGlyphBottom, taLeftJustify, 4, 4},  {blGlyphBottom, taRightJustify, 62, 48}, {blGlyphBottom, taCenter, 33, 26},
};
// Vertical positions: side by side and stacked (D = 17).
const TLayoutRow VertRows[] = {
    {blGlyphLeft, taAlignTop, 4, 4},     {blGlyphLeft, taAlignBottom, 46, 48},   {blGlyphLeft, taVerticalCenter, 25, 26},
    {blGlyphRight, taAlignTop, 4, 4},    {blGlyphRight, taAlignBottom, 46, 48},  {blGlyphRight, taVerticalCenter, 25, 26},
    {blGlyphTop, taAlignTop, 4, 20},     {blGlyphTop, taAlignBottom, 32, 48},    {blGlyphTop, taVerticalCenter, 18, 34},
    {blGlyphBottom, taAlignTop, 18, 4},  {blGlyphBottom, taAlignBottom, 46, 32}, {blGlyphBottom, taVerticalCenter, 32, 18},
};

// Each horizontal row is paired only with the vertical rows of the same layout, giving nine
// alignment pairs per layout. Either axis's expectations must then hold whatever the other axis's
// alignment is. Example with blGlyphTop and taVerticalCenter: the content is 12 + 4 + 10 = 26
// high, so D = (60 - 26) / 2 = 17. Adding offset 1 puts the glyph at y 18 and the caption at 18 +
// 16 = 34.
TEST(ButtonLayout, EveryRowOfBothAxes)
{
    for (const TLayoutRow &h : HorzRows)
        for (const TLayoutRow &v : VertRows) {
            if (h.Layout != v.Layout) continue;
            // The -99 sentinels show any output that the call left unwritten.
            int gx = -99, gy = -99, tx = -99, ty = -99;
            CalcButtonLayout(h.Layout, TAlignment(h.Alignment), TVerticalAlignment(v.Alignment), 80, 60, 16, 12, 30, 10,
                             1, 3, 4, gx, gy, tx, ty);
            // The message names the layout and both alignments, so a failure points to the exact
            // combination.
            const auto where = ::testing::Message() << "layout " << h.Layout << " align " << h.Alignment << " valign "
                                                    << v.Alignment;
            EXPECT_EQ(gx, h.Glyph) << where;
            EXPECT_EQ(tx, h.Text) << where;
            EXPECT_EQ(gy, v.Glyph) << where;
            EXPECT_EQ(ty, v.Text) << where;
        }
}

TEST(ButtonLayout, HalvingOffsetAndOutOfRangeValues)
{
    int gx = 0, gy = 0, tx = 0, ty = 0;
    // With margin 0 and offset 0, the content is 16 + 4 + 40 = 60 wide in a 75-wide button. (75 -
    // 60) / 2 = 7.5 truncates to 7, so the glyph sits at 7 and the caption at 7 + 20 = 27.
    CalcButtonLayout(blGlyphLeft, taCenter, taVerticalCenter, 75, 25, 16, 16, 40, 13, 0, 0, 4, gx, gy, tx, ty);
    EXPECT_EQ(gx, 7);
    EXPECT_EQ(tx, 27);
    // Content wider than the button: negative, halved toward zero.
    CalcButtonLayout(blGlyphLeft, taCenter, taVerticalCenter, 21, 25, 16, 16, 40, 13, 0, 0, 4, gx, gy, tx, ty);
    // In a 21-wide button, (21 - 60) / 2 = -19.5 truncates toward zero to -19, not -20. The
    // caption then lands at -19 + 20 = 1.
    EXPECT_EQ(gx, -19);
    EXPECT_EQ(tx, 1);
    // The press offset moves everything by one pixel.
    int gx1, gy1, tx1, ty1;
    // Both calls are identical except for the offset (0, then 1), so each coordinate should differ
    // by exactly the offset.
    CalcButtonLayout(blGlyphTop, taLeftJustify, taAlignTop, 80, 60, 16, 12, 30, 10, 0, 3, 4, gx, gy, tx, ty);
    CalcButtonLayout(blGlyphTop, taLeftJustify, taAlignTop, 80, 60, 16, 12, 30, 10, 1, 3, 4, gx1, gy1, tx1, ty1);
    EXPECT_EQ(gx1 - gx, 1);
    EXPECT_EQ(gy1 - gy, 1);
    EXPECT_EQ(tx1 - tx, 1);
    EXPECT_EQ(ty1 - ty, 1);
    // Values outside the enumerations leave the caller's values.
    gx = gy = tx = ty = -99;
    // Layout 7 is not an enumerator, so none of the four outputs is written and all keep -99.
    CalcButtonLayout(TFSButtonLayout(7), taCenter, taVerticalCenter, 80, 60, 16, 12, 30, 10, 1, 3, 4, gx, gy, tx, ty);
    EXPECT_EQ(gx, -99);
    EXPECT_EQ(gy, -99);
    EXPECT_EQ(tx, -99);
    EXPECT_EQ(ty, -99);
    // Only the horizontal alignment is out of range here. The x outputs stay at -99, while the
    // vertical pass still runs: blGlyphLeft with taAlignTop gives 3 + 1 = 4 for both y values.
    CalcButtonLayout(blGlyphLeft, TAlignment(9), taAlignTop, 80, 60, 16, 12, 30, 10, 1, 3, 4, gx, gy, tx, ty);
    EXPECT_EQ(gx, -99);
    EXPECT_EQ(tx, -99);
    EXPECT_EQ(gy, 4);
    EXPECT_EQ(ty, 4);
}

// ---- Texts ------------------------------------------------------------------------------------

TEST(ByteSize, TableOfSizes)
{
    // Sizes pair with the exact text expected from FormatByteSize. Zero has no unit. 1048575 bytes
    // is 1023.999 KB, which prints as 1024KB rather than moving up to MB. UINT64_MAX stays in TB
    // as 2^64 / 2^40 = 16777216.
    const struct {
        uint64_t Size;
        const wchar_t *Text;
    } rows[] = {
        {0, L"0"},
        {512, L"512B"},
        {1023, L"1023B"},
        {1024, L"1KB"},
        {1536, L"1.5KB"},
        {1048575, L"1024KB"},
        {uint64_t(5) << 30, L"5GB"},
        {uint64_t(1) << 40, L"1TB"},
        {uint64_t(3) << 20 | uint64_t(1) << 19, L"3.5MB"},
        {UINT64_MAX, L"16777216TB"},
    };
    // The size is streamed with each failure so the failing row can be identified.
    for (const auto &r : rows) EXPECT_EQ(FormatByteSize(r.Size), r.Text) << r.Size;
    // 1100 / 1024 = 1.074, shown with two decimals as 1.07. With zero decimals 1536 / 1024 = 1.5
    // rounds to 2.
    EXPECT_EQ(FormatByteSizeEx(2, 1100), L"1.07KB");
    EXPECT_EQ(FormatByteSizeEx(0, 1536), L"2KB");
}

TEST(ByteSize, TrimFractionZeros)
{
    // The dot alone counts as the decimal separator, so "1,50" is left alone. Trailing zeros, and
    // then a bare dot, are dropped: "." becomes empty. Trailing spaces also go, as in "3.10 ".
    // Strings without a dot such as "100" keep their zeros.
    const struct {
        const wchar_t *In, *Out;
    } rows[] = {
        {L"0.0", L"0"}, {L"10", L"10"}, {L".", L""}, {L"1.50", L"1.5"}, {L"2.00", L"2"},
        {L"100", L"100"}, {L"3.10 ", L"3.1"}, {L"", L""}, {L"1,50", L"1,50"},
    };
    for (const auto &r : rows) EXPECT_EQ(TrimFractionZeros(r.In), r.Out) << r.In;
}

// ---- Cursors and DPI --------------------------------------------------------------------------

TEST(Cursors, RegisterTakesTheFirstFreeIndexBelowTheStandardOnes)
{
    // The test writes to the global Screen's cursor table, so it needs the screen object.
    ASSERT_TRUE(Screen);
    HCURSOR a = LoadCursor(nullptr, IDC_CROSS), b = LoadCursor(nullptr, IDC_HAND);
    // With both slots free, the first registration takes -23 and the next takes -24.
    const int16_t first = RegisterCursor(a);
    EXPECT_EQ(first, -23);
    EXPECT_EQ(Screen->Cursors(-23), a);
    EXPECT_EQ(RegisterCursor(b), -24);
    EXPECT_EQ(Screen->Cursors(-24), b);
    // Both slots are cleared again so later tests, or a repeat run, find -23 and -24 free.
    Screen->SetCursors(-23, nullptr);
    Screen->SetCursors(-24, nullptr);
}

TEST(Dpi, ScreenValueAndTheCacheWithoutAScreen)
{
    // At 120 pixels per inch, values scale by 120 / 96 and round to nearest: 10 gives 12.5, hence
    // 13; 8 gives exactly 10; 4 gives 5.
    SetScreenPixelsPerInch(120);
    EXPECT_EQ(ScaleForDPI(10), 13);
    EXPECT_EQ(ScaleForDPI(8), 10);
    int v = 4;
    ScaleForDPIInPlace(v);
    EXPECT_EQ(v, 5);
    // At 96 the scale is 1, so values pass through unchanged.
    SetScreenPixelsPerInch(96);
    EXPECT_EQ(ScaleForDPI(13), 13);
    // Zero is set before leaving so later tests do not inherit the forced 96.
    SetScreenPixelsPerInch(0);
    // Without a screen object the cached value counts, filled from the screen DC when empty.
    TScreen *saved = Screen;
    // The global is cleared so ScaleForDPI has to fall back to its cached value. The saved pointer
    // is restored at the end.
    Screen = nullptr;
    // A cache of 144 scales 10 by 144 / 96, giving 15.
    SetScaleForDPICache(144);
    EXPECT_EQ(ScaleForDPI(10), 15);
    // Emptying the cache makes the next call read LOGPIXELSY from the screen DC. Scaling 96 then
    // returns exactly that pixels-per-inch value.
    SetScaleForDPICache(0);
    HDC dc = GetDC(nullptr);
    const int ppi = GetDeviceCaps(dc, LOGPIXELSY);
    ReleaseDC(nullptr, dc);
    EXPECT_EQ(ScaleForDPI(96), ppi);
    Screen = saved;
}

// ---- Drawing on DIB sections ------------------------------------------------------------------

struct TDib {
    // Memory DC that has Bitmap selected into it for as long as the object lives.
    HDC DC;
    HBITMAP Bitmap;
    // The DC's original bitmap, put back before the DC is deleted.
    HGDIOBJ Old;
    // Pixel memory of the DIB section, one 32-bit word per pixel, rows top first.
    uint32_t *Bits;
    int W, H;
    TDib(int w, int h, uint32_t fill = 0xFFFFFF) : W(w), H(h)
    {
        BITMAPINFO bi{};
        // A negative height makes the DIB top-down, so pixel (x, y) is Bits[y * W + x]. At 32 bits
        // with BI_RGB each word reads 0x00RRGGBB.
        bi.bmiHeader = {sizeof(BITMAPINFOHEADER), w, -h, 1, 32, BI_RGB, 0, 0, 0, 0, 0};
        void *bits = nullptr;
        Bitmap = CreateDIBSection(nullptr, &bi, DIB_RGB_COLORS, &bits, nullptr, 0);
        Bits = static_cast<uint32_t *>(bits);
        DC = CreateCompatibleDC(nullptr);
        Old = SelectObject(DC, Bitmap);
        // The pixels are filled directly in memory, so every test starts from a known background
        // colour.
        for (int i = 0; i < w * h; ++i) Bits[i] = fill;
    }
    ~TDib()
    {
        // The old bitmap is reselected first, since a bitmap still selected into a DC cannot be
        // deleted.
        SelectObject(DC, Old);
        DeleteDC(DC);
        DeleteObject(Bitmap);
    }
    uint32_t At(int x, int y) const
    {
        // GDI may batch drawing calls, so they are flushed before the memory is read. The top byte
        // is masked off so only the colour is compared.
        GdiFlush();
        return Bits[y * W + x] & 0xFFFFFF;
    }
    std::vector<uint32_t> Pixels() const
    {
        GdiFlush();
        // A masked copy of all pixels, for comparing whole images with ==.
        std::vector<uint32_t> v(Bits, Bits + W * H);
        for (auto &p : v) p &= 0xFFFFFF;
        return v;
    }
};

// GDI colours are 0x00BBGGRR, so clRed appears in the DIB as 0xFF0000 and clBlue as 0x0000FF.
constexpr uint32_t White = 0xFFFFFF, Red = 0xFF0000, Blue = 0x0000FF;   // as DIB pixels (0xRRGGBB)

// One character per pixel: o outer, i inner, . untouched.
void ExpectPattern(const TDib &d, const std::vector<const char *> &rows, const char *what)
{
    // rows needs at least d.H strings of at least d.W characters each. Any character other than
    // 'o' or 'i' expects the fill colour, white.
    for (int y = 0; y < d.H; ++y)
        for (int x = 0; x < d.W; ++x) {
            // Reads row y, column x, so each string is drawn left to right as the pixels appear.
            const char c = rows[y][x];
            const uint32_t want = c == 'o' ? Blue : c == 'i' ? Red : White;
            EXPECT_EQ(d.At(x, y), want) << what << " at " << x << "," << y;
        }
}

// On an 8 x 7 rectangle the outer colour takes the one-pixel edge and the inner colour the ring
// inside it. With highlight the inner line is two pixels thick on the top and left and one pixel
// on the right and bottom. Without highlight it is one pixel all round.
TEST(Border, OuterInnerHighlightAndTheWindowFrameStop)
{
    {
        TDib d(8, 7);
        DrawBorder(d.DC, TRect(0, 0, 8, 7), clRed, clBlue, true);
        ExpectPattern(d, {"oooooooo", "oiiiiiio", "oiiiiiio", "oii...io", "oii...io", "oiiiiiio", "oooooooo"},
                      "with highlight");
    }
    {
        TDib d(8, 7);
        DrawBorder(d.DC, TRect(0, 0, 8, 7), clRed, clBlue, false);
        ExpectPattern(d, {"oooooooo", "oiiiiiio", "oi....io", "oi....io", "oi....io", "oiiiiiio", "oooooooo"}, "plain");
    }
    // With clWindowFrame as the inner colour, only the outer ring is drawn, highlight or not.
    for (bool highlight : {false, true}) {
        TDib d(8, 7);
        DrawBorder(d.DC, TRect(0, 0, 8, 7), clWindowFrame, clBlue, highlight);
        ExpectPattern(d, {"oooooooo", "o......o", "o......o", "o......o", "o......o", "o......o", "oooooooo"},
                      "window-frame inner colour");
    }
    {
        TDib d(8, 7);
        // With clNone as the outer colour the edge stays untouched, but the inner ring is still
        // drawn.
        DrawBorder(d.DC, TRect(0, 0, 8, 7), clRed, clNone, false);
        ExpectPattern(d, {"........", ".iiiiii.", ".i....i.", ".i....i.", ".i....i.", ".iiiiii.", "........"},
                      "no outer colour");
    }
    // The DC keeps its pen.
    TDib d(8, 7);
    // The pen in the DC before the call must still be current after it.
    HGDIOBJ pen = GetCurrentObject(d.DC, OBJ_PEN);
    DrawBorder(d.DC, TRect(0, 0, 8, 7), clRed, clBlue, true);
    EXPECT_EQ(GetCurrentObject(d.DC, OBJ_PEN), pen);
}

TEST(FocusRect, BlackAndWhiteWhateverTheDCColours)
{
    // Both DIBs start with the same non-white fill, so the drawn rectangle depends on the DC
    // colours.
    TDib a(12, 10, 0x336699), b(12, 10, 0x336699);
    SetBkColor(a.DC, RGB(10, 200, 30));
    SetTextColor(a.DC, RGB(200, 10, 30));
    // The DC's own colours are deliberately not white and black. The result must still match b,
    // drawn with white background and black text, and the DC's colours must be back afterwards.
    DrawFocusRectDC(a.DC, TRect(1, 1, 11, 9));
    EXPECT_EQ(GetBkColor(a.DC), RGB(10, 200, 30));
    EXPECT_EQ(GetTextColor(a.DC), RGB(200, 10, 30));
    SetBkColor(b.DC, RGB(255, 255, 255));
    SetTextColor(b.DC, RGB(0, 0, 0));
    RECT r{1, 1, 11, 9};
    DrawFocusRect(b.DC, &r);
    EXPECT_EQ(a.Pixels(), b.Pixels());
}

// The parent fills its whole background in one colour when asked to erase.
class TErasingParent : public TWinControl {
public:
    using TWinControl::TWinControl;
    // Counts WM_ERASEBKGND messages, so tests can tell whether the parent was asked to erase.
    int Erased = 0;

protected:
    // Erasing fills the control's full Width by Height in RGB(0, 128, 0), which reads 0x008000 in
    // the DIB. The result 1 tells the sender the background was erased.
    void WndProc(TMessage &Message) override
    {
        if (Message.Msg == WM_ERASEBKGND) {
            ++Erased;
            HDC dc = reinterpret_cast<HDC>(Message.WParam);
            HBRUSH b = CreateSolidBrush(RGB(0, 128, 0));
            RECT r{0, 0, Width(), Height()};
            FillRect(dc, &r, b);
            DeleteObject(b);
            Message.Result = 1;
            return;
        }
        TWinControl::WndProc(Message);
    }
};

// A control of class T placed on Parent (which owns it).
template <class T>
T *ChildOf(TWinControl *Parent, int X, int Y, int W, int H)
{
    // Create with Parent as owner, so freeing the parent frees the child as well; SetParent then
    // places it inside Parent.
    T *c = Create<T>(Parent);
    c->SetParent(Parent);
    c->SetBounds(X, Y, W, H);
    return c;
}

// While the object lives, theme use is forced to the given value (1 on, 0 off). The destructor
// sets the override to -1.
struct TThemeMode {
    explicit TThemeMode(int v) { SetThemesEnabledOverride(v); }
    ~TThemeMode() { SetThemesEnabledOverride(-1); }
};

TEST(SystemGlyphs, CheckBoxWithoutThemesIsTheFrameControlWithTheseFlags)
{
    // Themes are off for the whole test, so DrawCheckGlyph must take the DrawFrameControl path.
    TThemeMode off(0);
    // Each row gives glyph states and the DFCS flags whose frame-control drawing must be
    // pixel-equal to ours. Hot and pressed add nothing. Disabled gives DFCS_INACTIVE without
    // DFCS_CHECKED even when checked. Transparent adds DFCS_TRANSPARENT.
    const struct {
        bool Enabled, Hot, Pressed, Checked, Transparent;
        UINT Flags;
    } rows[] = {
        {true, false, false, false, false, DFCS_BUTTONCHECK},
        {true, false, false, true, false, DFCS_BUTTONCHECK | DFCS_CHECKED},
        {true, true, true, true, false, DFCS_BUTTONCHECK | DFCS_CHECKED},   // hot and pressed do nothing
        {false, false, false, true, false, DFCS_BUTTONCHECK | DFCS_INACTIVE},   // disabled: no check mark
        {true, false, false, true, true, DFCS_BUTTONCHECK | DFCS_CHECKED | DFCS_TRANSPARENT},
    };
    for (const auto &r : rows) {
        // Both images start from the same grey, which makes the transparent row meaningful.
        TDib ours(16, 16, 0x808080), ref(16, 16, 0x808080);
        DrawCheckGlyph(nullptr, ours.DC, TRect(1, 1, 14, 14), r.Enabled, r.Hot, r.Pressed, r.Checked, r.Transparent);
        RECT rc{1, 1, 14, 14};
        DrawFrameControl(ref.DC, &rc, DFC_BUTTON, r.Flags);
        EXPECT_EQ(ours.Pixels(), ref.Pixels()) << "flags " << std::hex << r.Flags;
    }
}

TEST(SystemGlyphs, PushButtonWithoutThemesIsTheFrameControl)
{
    TThemeMode off(0);
    for (bool pressed : {false, true})
        for (bool focused : {false, true}) {
            TDib ours(30, 20, 0x808080), ref(30, 20, 0x808080);
            // The reference never carries a focus flag, so focus must not change the unthemed
            // face; only pressed adds DFCS_PUSHED.
            DrawButtonFace(nullptr, ours.DC, TRect(0, 0, 30, 20), true, true, pressed, focused, true, false);
            RECT rc{0, 0, 30, 20};
            DrawFrameControl(ref.DC, &rc, DFC_BUTTON, DFCS_BUTTONPUSH | (pressed ? DFCS_PUSHED : 0));
            EXPECT_EQ(ours.Pixels(), ref.Pixels()) << pressed << focused;
        }
}

// The theme's drawing of one part and state, straight from the theme API.
std::vector<uint32_t> ThemePart(int part, int state, int w, int h, const RECT &rc, uint32_t fill)
{
    TDib ref(w, h, fill);
    // The theme is opened with no window, for the BUTTON class. If that fails the test records it
    // and returns the untouched fill.
    HTHEME theme = OpenThemeData(nullptr, L"BUTTON");
    EXPECT_TRUE(theme);
    if (theme) {
        DrawThemeBackground(theme, ref.DC, part, state, &rc, nullptr);
        CloseThemeData(theme);
    }
    return ref.Pixels();
}

TEST(SystemGlyphs, ThemedStatesFollowTheFirstMatchingRow)
{
    // Themes on. Each checks row lists which theme state our glyph must reproduce. Disabled wins
    // over pressed and hot, pressed wins over hot, and checked chooses between the CHECKED and
    // UNCHECKED states.
    TThemeMode on(1);
    const struct {
        bool Enabled, Hot, Pressed, Checked;
        int State;
    } checks[] = {
        {false, true, true, true, CBS_CHECKEDDISABLED}, {false, false, false, false, CBS_UNCHECKEDDISABLED},
        {true, true, true, true, CBS_CHECKEDPRESSED},   {true, false, true, false, CBS_UNCHECKEDPRESSED},
        {true, true, false, true, CBS_CHECKEDHOT},      {true, true, false, false, CBS_UNCHECKEDHOT},
        {true, false, false, true, CBS_CHECKEDNORMAL},  {true, false, false, false, CBS_UNCHECKEDNORMAL},
    };
    const RECT rc{1, 1, 14, 14};
    // The theme draws something, and checked differs from unchecked.
    const auto unchecked = ThemePart(BP_CHECKBOX, CBS_UNCHECKEDNORMAL, 16, 16, rc, 0x808080);
    // These two checks make sure the theme draws something and tells checked from unchecked.
    // Otherwise equal pixels below would prove nothing.
    EXPECT_NE(unchecked, ThemePart(BP_CHECKBOX, CBS_CHECKEDNORMAL, 16, 16, rc, 0x808080));
    EXPECT_NE(unchecked, TDib(16, 16, 0x808080).Pixels());
    for (const auto &c : checks) {
        TDib ours(16, 16, 0x808080);
        DrawCheckGlyph(nullptr, ours.DC, TRect(1, 1, 14, 14), c.Enabled, c.Hot, c.Pressed, c.Checked, false);
        EXPECT_EQ(ours.Pixels(), ThemePart(BP_CHECKBOX, c.State, 16, 16, rc, 0x808080)) << "state " << c.State;
    }
    // Push buttons follow the same order: disabled, then pressed, then hot. Focused or default
    // alone gives PBS_DEFAULTED, and PBS_NORMAL only when neither is set.
    const struct {
        bool Enabled, Hot, Pressed, Focused, Default;
        int State;
    } buttons[] = {
        {false, true, true, true, true, PBS_DISABLED}, {true, true, true, true, true, PBS_PRESSED},
        {true, true, false, true, true, PBS_HOT},      {true, false, false, true, false, PBS_DEFAULTED},
        {true, false, false, false, true, PBS_DEFAULTED}, {true, false, false, false, false, PBS_NORMAL},
    };
    const RECT rb{0, 0, 40, 22};
    for (const auto &b : buttons) {
        TDib ours(40, 22, 0x808080);
        DrawButtonFace(nullptr, ours.DC, TRect(0, 0, 40, 22), b.Enabled, b.Hot, b.Pressed, b.Focused, b.Default, false);
        EXPECT_EQ(ours.Pixels(), ThemePart(BP_PUSHBUTTON, b.State, 40, 22, rb, 0x808080)) << "state " << b.State;
    }
}

TEST(SystemGlyphs, TransparentWindowlessCheckBoxErasesThroughItsParent)
{
    TThemeMode on(1);
    // The box is a windowless child at (20, 10) of a parent that paints its background solid
    // green.
    auto *parent = Create<TErasingParent>(nullptr);
    parent->SetBounds(0, 0, 100, 60);
    auto *box = ChildOf<TGraphicControl>(parent, 20, 10, 16, 16);
    TDib ours(16, 16, 0x808080);
    // Drawn as transparent with a control given, the glyph first asks the parent to erase exactly
    // once.
    DrawCheckGlyph(box, ours.DC, TRect(0, 0, 16, 16), true, false, false, true, true);
    EXPECT_EQ(parent->Erased, 1);
    // The parent's background first, then the part over it.
    EXPECT_EQ(ours.Pixels(), ThemePart(BP_CHECKBOX, CBS_CHECKEDNORMAL, 16, 16, RECT{0, 0, 16, 16}, 0x008000));
    // Not transparent: no erase.
    DrawCheckGlyph(box, ours.DC, TRect(0, 0, 16, 16), true, false, false, true, false);
    // The count is still 1, so the non-transparent draw sent no erase.
    EXPECT_EQ(parent->Erased, 1);
    parent->Free();
}

// Paints a marker at parent coordinates (25, 15)-(30, 20) when asked to paint into a DC.
class TPaintingParent : public TErasingParent {
public:
    using TErasingParent::TErasingParent;

protected:
    // Only WM_PAINT with a DC in WParam is handled, painting a blue square. Other paint messages
    // go on to the erasing parent.
    void WndProc(TMessage &Message) override
    {
        if (Message.Msg == WM_PAINT && Message.WParam) {
            HDC dc = reinterpret_cast<HDC>(Message.WParam);
            HBRUSH b = CreateSolidBrush(RGB(0, 0, 255));
            RECT r{25, 15, 30, 20};
            FillRect(dc, &r, b);
            DeleteObject(b);
            return;
        }
        TErasingParent::WndProc(Message);
    }
};

// The child covers parent area (20, 10)-(36, 26), so DIB pixel (x, y) shows parent point (20 + x,
// 10 + y).
TEST(ParentBackground, ParentsBackgroundAndContentUnderTheControlOnly)
{
    auto *parent = Create<TPaintingParent>(nullptr);
    parent->SetBounds(0, 0, 100, 60);
    auto *child = ChildOf<TGraphicControl>(parent, 20, 10, 16, 16);
    TDib d(30, 30, 0xFFFFFF);
    // The parent both erases (green) and paints its blue square into the DC, shifted to the
    // child's origin.
    DrawParentBackground(child, d.DC);
    EXPECT_EQ(d.At(0, 0), 0x008000u);     // background
    EXPECT_EQ(d.At(15, 15), 0x008000u);
    // DIB (5, 5) is parent (25, 15), the square's top-left corner. (9, 9) is (29, 19), still
    // inside, since the right and bottom edges at 30 and 20 are exclusive. (10, 10) is (30, 20),
    // outside and therefore green.
    EXPECT_EQ(d.At(5, 5), 0x0000FFu);     // the parent's content at (25, 15)
    EXPECT_EQ(d.At(9, 9), 0x0000FFu);
    EXPECT_EQ(d.At(10, 10), 0x008000u);
    // The DIB is 30 wide but the child only 16, so pixels from 16 onward are untouched.
    EXPECT_EQ(d.At(16, 0), 0xFFFFFFu);    // clipped to the control's bounds
    EXPECT_EQ(d.At(0, 16), 0xFFFFFFu);
    POINT org{-1, -1};
    // The window origin is back at (0, 0) and the clip box spans the full 30-pixel width again, so
    // the DC is left as it was found.
    GetWindowOrgEx(d.DC, &org);
    EXPECT_EQ(org.x, 0);
    EXPECT_EQ(org.y, 0);
    RECT clip{};
    GetClipBox(d.DC, &clip);
    EXPECT_EQ(clip.right, 30);
    // Without a parent: nothing.
    TDib e(8, 8, 0xFFFFFF);
    // A control with no parent has nothing to draw from, so the DIB must stay white.
    auto *orphan = Create<TGraphicControl>(nullptr);
    DrawParentBackground(orphan, e.DC);
    EXPECT_EQ(e.At(0, 0), 0xFFFFFFu);
    orphan->Free();
    parent->Free();
}

TEST(DesignFrame, OnlyWhileDesigning)
{
    // The control is drawn onto a white 20 x 10 bitmap, first at run time and then in design mode.
    auto *control = Create<TGraphicControl>(nullptr);
    control->SetBounds(0, 0, 20, 10);
    TBitmap bmp(20, 10, pf32bit);
    bmp.Canvas()->Brush()->SetColor(clWhite);
    bmp.Canvas()->FillRect(TRect(0, 0, 20, 10));
    // Black pixels along each side of the outline (the dash phase is the system's).
    auto blackOnSide = [&](int side) {
        // Sides 0 and 1 are the top and bottom rows, sides 2 and 3 the left and right columns. For
        // columns y is i % 10, so each pixel is counted twice; only zero versus non-zero matters
        // there.
        int count = 0;
        for (int i = 0; i < 20; ++i) {
            const int x = side < 2 ? i : (side == 2 ? 0 : 19), y = side < 2 ? (side == 0 ? 0 : 9) : i % 10;
            count += bmp.Canvas()->Pixels(x, y) == clBlack;
        }
        return count;
    };
    // Not designing: nothing may be drawn.
    DrawDesignFrame(control, bmp.Canvas());
    for (int side = 0; side < 4; ++side) EXPECT_EQ(blackOnSide(side), 0) << "at run time, side " << side;
    control->SetDesigning(true);
    DrawDesignFrame(control, bmp.Canvas());
    for (int side = 0; side < 4; ++side) EXPECT_GT(blackOnSide(side), 0) << "designing, side " << side;
    // Some but not all 20 top pixels are black, so the line is dashed. The exact pattern is not
    // checked.
    EXPECT_LT(blackOnSide(0), 20);                      // dashed, not solid
    EXPECT_EQ(bmp.Canvas()->Pixels(10, 5), clWhite);   // clear brush: the inside stays
    control->Free();
}

TEST(Icons, SizeOfTheColourBitmapOrNothing)
{
    int w = -1, h = -1;
    // No icon: both sizes are set to 0 rather than left at -1.
    GetIconSize(nullptr, w, h);
    EXPECT_EQ(w, 0);
    EXPECT_EQ(h, 0);
    HDC screen = GetDC(nullptr);
    // The colour bitmap is 20 x 14, and the icon's reported size must match it.
    HBITMAP colour = CreateCompatibleBitmap(screen, 20, 14);
    ReleaseDC(nullptr, screen);
    HBITMAP mask = CreateBitmap(20, 14, 1, 1, nullptr);
    // TRUE marks an icon; the hotspot fields are ignored for icons.
    ICONINFO ii{TRUE, 0, 0, mask, colour};
    HICON icon = CreateIconIndirect(&ii);
    ASSERT_TRUE(icon);
    GetIconSize(icon, w, h);
    EXPECT_EQ(w, 20);
    EXPECT_EQ(h, 14);
    DestroyIcon(icon);
    // A monochrome icon: mask and image share one bitmap of double height, no colour bitmap.
    HBITMAP mono = CreateBitmap(16, 32, 1, 1, nullptr);
    ICONINFO mi{TRUE, 0, 0, mono, nullptr};
    HICON monoIcon = CreateIconIndirect(&mi);
    ASSERT_TRUE(monoIcon);
    // The monochrome icon has no colour bitmap, and the size comes back as 0 x 0 even though the
    // mask is 16 x 32.
    GetIconSize(monoIcon, w, h);
    EXPECT_EQ(w, 0);
    EXPECT_EQ(h, 0);
    DestroyIcon(monoIcon);
    // The icon holds its own copies, so the bitmaps given to CreateIconIndirect are deleted
    // separately.
    DeleteObject(mono);
    DeleteObject(mask);
    DeleteObject(colour);
}

// Every state of the system glyphs in both theme modes, and the borders, on one sheet to look at.
TEST(SystemGlyphs, ContactSheet)
{
    // All states for both theme modes are gathered into one PNG. Only the save result is checked,
    // so the images are for viewing.
    wintest::TContactSheet sheet(8);
    for (int themes : {1, 0}) {
        // The mode object lives inside the loop body, so the override ends before the next mode
        // and before the borders, which are drawn after the loop.
        TThemeMode mode(themes);
        const wchar_t *tag = themes ? L"themed " : L"plain ";
        const struct {
            bool Enabled, Hot, Pressed;
            const wchar_t *Name;
        } states[] = {{true, false, false, L"normal"}, {true, true, false, L"hot"}, {true, true, true, L"pressed"},
                      {false, false, false, L"disabled"}};
        for (const auto &st : states)
            for (bool checked : {false, true}) {
                TDib d(24, 24, 0xE0E0E0);
                DrawCheckGlyph(nullptr, d.DC, TRect(4, 4, 17, 17), st.Enabled, st.Hot, st.Pressed, checked, false);
                sheet.Add(wintest::CaptureDC(d.DC, TRect(0, 0, 24, 24)),
                          String(tag) + L"check " + st.Name + (checked ? L" on" : L" off"));
            }
        for (const auto &st : states)
            for (bool def : {false, true}) {
                TDib d(60, 28, 0xE0E0E0);
                DrawButtonFace(nullptr, d.DC, TRect(2, 2, 58, 26), st.Enabled, st.Hot, st.Pressed, false, def, false);
                sheet.Add(wintest::CaptureDC(d.DC, TRect(0, 0, 60, 28)),
                          String(tag) + L"button " + st.Name + (def ? L" default" : L""));
            }
    }
    for (bool highlight : {false, true}) {
        TDib d(40, 30, 0xFFFFFF);
        DrawBorder(d.DC, TRect(2, 2, 38, 28), clRed, clBlue, highlight);
        sheet.Add(wintest::CaptureDC(d.DC, TRect(0, 0, 40, 30)), highlight ? L"border highlight" : L"border");
    }
    // The only check is that the file was written.
    EXPECT_TRUE(sheet.Save(L"fscommon-glyphs.png"));
}

TEST(SystemGlyphs, DrawingLeavesNoGdiObjectsBehind)
{
    TDib d(40, 30);
    // A plain popup window and a region are used for the calls that need an HWND.
    HWND wnd = CreateWindowExW(0, L"STATIC", L"", WS_POPUP, 0, 0, 40, 30, nullptr, nullptr, nullptr, nullptr);
    HRGN rgn = CreateRectRgn(0, 0, 20, 20);
    // One round makes every call once, in both theme modes where that applies.
    auto round = [&] {
        for (int themes : {1, 0}) {
            TThemeMode mode(themes);
            DrawCheckGlyph(nullptr, d.DC, TRect(0, 0, 16, 16), true, true, false, true, false);
            DrawButtonFace(nullptr, d.DC, TRect(0, 0, 40, 30), true, false, true, false, false, false);
        }
        DrawBorder(d.DC, TRect(0, 0, 40, 30), clRed, clBlue, true);
        DrawWindowBorder(wnd, rgn, clRed, clBlue, true);
        // The DC from GetWindowDCEx is released right away, so only a DC that is not released
        // would change the object count.
        ReleaseDC(wnd, GetWindowDCEx(wnd, rgn));
        RedrawRectDifference(wnd, TRect(0, 0, 30, 30), TRect(0, 0, 10, 10), RDW_INVALIDATE);
        DrawFocusRectDC(d.DC, TRect(1, 1, 20, 20));
        int w, h;
        GetIconSize(LoadIcon(nullptr, IDI_APPLICATION), w, h);
    };
    // The first round is left out of the count, as theme data opened on first use may stay open
    // and count as objects.
    round();   // theme handles open on first use
    const int before = wintest::GdiObjectCount();
    for (int i = 0; i < 5; ++i) round();
    // Five more rounds must leave the process's GDI object count exactly where it was.
    EXPECT_EQ(wintest::GdiObjectCount(), before);
    DeleteObject(rgn);
    DestroyWindow(wnd);
}

// ---- A real window ----------------------------------------------------------------------------

HWND PlainWindow(int x, int y, int w, int h)
{
    // The window class is registered once per process; later calls reuse it.
    static bool registered = false;
    if (!registered) {
        WNDCLASSW wc{};
        wc.lpfnWndProc = DefWindowProcW;
        wc.hInstance = GetModuleHandleW(nullptr);
        wc.hbrBackground = static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH));
        wc.lpszClassName = L"FSCommonTestWindow";
        RegisterClassW(&wc);
        registered = true;
    }
    // Topmost and visible, so the window is on screen for the tests that read pixels back from the
    // screen.
    HWND wnd = CreateWindowExW(WS_EX_TOPMOST, L"FSCommonTestWindow", L"t", WS_POPUP | WS_BORDER | WS_VISIBLE, x, y, w,
                               h, nullptr, nullptr, GetModuleHandleW(nullptr), nullptr);
    // UpdateWindow paints at once, so the white background is there before the test draws.
    UpdateWindow(wnd);
    return wnd;
}

TEST(WindowDC, ClipsToTheRegionAndLeavesItToTheCaller)
{
    // The window is at (40, 30) on screen.
    HWND wnd = PlainWindow(40, 30, 120, 80);
    ASSERT_TRUE(wnd);
    // Screen coordinates, as WM_NCPAINT hands them over.
    HRGN rgn = CreateRectRgn(40 + 10, 30 + 5, 40 + 50, 30 + 25);
    HDC dc = GetWindowDCEx(wnd, rgn);
    ASSERT_TRUE(dc);
    RECT clip{};
    EXPECT_EQ(GetClipBox(dc, &clip), SIMPLEREGION);
    EXPECT_EQ(clip.left, 10);
    EXPECT_EQ(clip.top, 5);
    EXPECT_EQ(clip.right, 50);
    EXPECT_EQ(clip.bottom, 25);
    ReleaseDC(wnd, dc);
    // The region survives the release, unchanged.
    RECT box{};
    // After ReleaseDC the region is still a valid region with its original screen box, so the
    // caller keeps ownership and must delete it.
    EXPECT_EQ(GetObjectType(rgn), DWORD(OBJ_REGION));
    EXPECT_EQ(GetRgnBox(rgn, &box), SIMPLEREGION);
    EXPECT_EQ(box.left, 50);
    EXPECT_EQ(box.bottom, 55);
    // Region values 0 and 1 mean the whole window.
    for (uintptr_t whole : {uintptr_t(0), uintptr_t(1)}) {
        // 0 and 1 are not region handles: both give a DC whose clip covers the whole 120 x 80
        // window.
        HDC all = GetWindowDCEx(wnd, reinterpret_cast<HRGN>(whole));
        ASSERT_TRUE(all);
        EXPECT_EQ(GetClipBox(all, &clip), SIMPLEREGION);
        EXPECT_EQ(clip.right - clip.left, 120);
        EXPECT_EQ(clip.bottom - clip.top, 80);
        ReleaseDC(wnd, all);
    }
    DeleteObject(rgn);
    DestroyWindow(wnd);
}

TEST(WindowDC, WindowBorderDrawsOnTheFrameAndNothingForNoColours)
{
    // A 60 x 40 window with a one-pixel WS_BORDER frame.
    HWND wnd = PlainWindow(200, 30, 60, 40);
    ASSERT_TRUE(wnd);
    // Pending frame paints first, so they cannot cover the border afterwards.
    MSG msg;
    while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&msg);
    // No region: the outer colour, blue, goes on the outermost pixel, with (59, 39) as the
    // opposite corner. The inner colour, red, goes one pixel in, and (2, 2) still shows the white
    // background.
    DrawWindowBorder(wnd, nullptr, clRed, clBlue, false);
    // Read back through the window's own surface.
    HDC dc = GetWindowDC(wnd);
    EXPECT_EQ(GetPixel(dc, 0, 0), RGB(0, 0, 255));
    EXPECT_EQ(GetPixel(dc, 1, 1), RGB(255, 0, 0));
    EXPECT_EQ(GetPixel(dc, 59, 39), RGB(0, 0, 255));
    EXPECT_EQ(GetPixel(dc, 2, 2), RGB(255, 255, 255));
    // Both colours clNone: nothing at all (not even a DC).
    SetPixel(dc, 0, 0, RGB(0, 255, 0));
    DrawWindowBorder(wnd, nullptr, clNone, clNone, true);
    EXPECT_EQ(GetPixel(dc, 0, 0), RGB(0, 255, 0));
    // Limited to a region (screen coordinates): the corner outside it keeps its colour.
    HRGN rgn = CreateRectRgn(200 + 30, 30, 200 + 60, 30 + 40);
    DrawWindowBorder(wnd, rgn, clRed, clBlue, false);
    EXPECT_EQ(GetPixel(dc, 0, 0), RGB(0, 255, 0));
    EXPECT_EQ(GetPixel(dc, 59, 0), RGB(0, 0, 255));
    // The region must still exist after the call, so the caller deletes it.
    EXPECT_EQ(GetObjectType(rgn), DWORD(OBJ_REGION));
    DeleteObject(rgn);
    ReleaseDC(wnd, dc);
    DestroyWindow(wnd);
}

TEST(Coordinates, ClientRectAndPointsAgainstTheWindowCorner)
{
    // An overlapped window has a caption and thick frame, so its client origin is well away from
    // the window corner.
    HWND wnd = CreateWindowExW(0, L"FSCommonTestWindow", L"t", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 70, 60, 200, 150,
                               nullptr, nullptr, GetModuleHandleW(nullptr), nullptr);
    ASSERT_TRUE(wnd);
    RECT wr{};
    GetWindowRect(wnd, &wr);
    POINT origin{0, 0};
    ClientToScreen(wnd, &origin);
    TRect r(2, 3, 12, 8);
    // The rectangle moves by the client origin's offset from the window's top-left corner and
    // keeps its 10 x 5 size.
    ASSERT_TRUE(ClientToWindowRect(wnd, r));
    EXPECT_EQ(r.Left, origin.x - wr.left + 2);
    EXPECT_EQ(r.Top, origin.y - wr.top + 3);
    EXPECT_EQ(r.Width(), 10);
    EXPECT_EQ(r.Height(), 5);
    TPoint p(wr.left + 5, wr.top + 6);
    // Screen to window subtracts the window corner, and the reverse adds it back.
    ASSERT_TRUE(ScreenToWindowPoint(wnd, p));
    EXPECT_EQ(p.X, 5);
    EXPECT_EQ(p.Y, 6);
    ASSERT_TRUE(WindowToScreenPoint(wnd, p));
    EXPECT_EQ(p.X, wr.left + 5);
    DestroyWindow(wnd);
    // A window that no longer exists: false and nothing touched.
    TRect untouched(1, 2, 3, 4);
    TPoint q(7, 8);
    // With the handle destroyed, each call returns false and leaves its argument as it was.
    EXPECT_FALSE(ClientToWindowRect(wnd, untouched));
    EXPECT_FALSE(ScreenToWindowPoint(wnd, q));
    EXPECT_FALSE(WindowToScreenPoint(wnd, q));
    EXPECT_EQ(untouched.Left, 1);
    EXPECT_EQ(q.X, 7);
}

// Records what a WM_PRINT finds in the DC.
class TPrintRecorder : public TCustomControl {
public:
    using TCustomControl::TCustomControl;
    // Number of WM_PRINT messages received.
    int Prints = 0;
    // Window origin of the DC during the last WM_PRINT.
    POINT Origin{};
    // Clip box of the DC during the last WM_PRINT.
    RECT Clip{};
    // LParam flags of the last WM_PRINT.
    LPARAM Flags = 0;
    // DoubleBuffered() during the last print. It starts true, so false shows that buffering was
    // switched off while printing.
    bool BufferedMeanwhile = true;

protected:
    // WM_PRINT is recorded but not passed on, so nothing is drawn.
    void WndProc(TMessage &Message) override
    {
        if (Message.Msg == WM_PRINT) {
            HDC dc = reinterpret_cast<HDC>(Message.WParam);
            ++Prints;
            GetWindowOrgEx(dc, &Origin);
            GetClipBox(dc, &Clip);
            Flags = Message.LParam;
            BufferedMeanwhile = DoubleBuffered();
            return;
        }
        TCustomControl::WndProc(Message);
    }
};

TEST(PrintChildren, EachWindowedChildAtItsPlaceClippedToItself)
{
    auto *form = CreateNew<TForm>(nullptr);
    form->SetBounds(10, 10, 200, 150);
    // Shown, double-buffered windowed child at (10, 20), 30 x 15.
    auto *shown = ChildOf<TPrintRecorder>(form, 10, 20, 30, 15);
    shown->SetDoubleBuffered(true);
    // A hidden windowed child, to test PRF_CHECKVISIBLE.
    auto *hidden = ChildOf<TPrintRecorder>(form, 50, 5, 20, 20);
    hidden->SetVisible(false);
    // Windowless child; it has no handle of its own.
    auto *windowless = Create<TGraphicControl>(form);
    windowless->SetParent(form);
    ASSERT_TRUE(form->Handle());
    ASSERT_TRUE(shown->Handle());
    ASSERT_TRUE(hidden->Handle());
    RECT fr{}, cr{};
    GetWindowRect(form->Handle(), &fr);
    GetWindowRect(shown->Handle(), &cr);
    // The child's offset from the form's window corner, which includes the form's frame and
    // caption.
    const int x = cr.left - fr.left, y = cr.top - fr.top;

    // The DIB is the size of the form's whole window, so child offsets measured from the window
    // corner fit inside it.
    TDib d(fr.right - fr.left, fr.bottom - fr.top);
    PrintChildren(form, d.DC, PRF_CLIENT | PRF_CHILDREN | PRF_CHECKVISIBLE);
    EXPECT_EQ(shown->Prints, 1);
    EXPECT_EQ(hidden->Prints, 0);   // hidden, and the flags ask for visible ones only
    // The origin is moved by minus the child's offset so that the child draws at its own place,
    // and the clip is cut to its 30 x 15 bounds.
    EXPECT_EQ(shown->Origin.x, -x);
    EXPECT_EQ(shown->Origin.y, -y);
    EXPECT_EQ(shown->Clip.left, 0);
    EXPECT_EQ(shown->Clip.top, 0);
    EXPECT_EQ(shown->Clip.right, 30);
    EXPECT_EQ(shown->Clip.bottom, 15);
    // Each child gets the caller's flags plus PRF_NONCLIENT and PRF_ERASEBKGND.
    EXPECT_EQ(shown->Flags, LPARAM(PRF_CLIENT | PRF_CHILDREN | PRF_CHECKVISIBLE | PRF_NONCLIENT | PRF_ERASEBKGND));
    // Double buffering is off during the print and back on afterwards.
    EXPECT_FALSE(shown->BufferedMeanwhile);
    EXPECT_TRUE(shown->DoubleBuffered());
    // The DC comes back as it was.
    POINT org{-1, -1};
    // The form's DC gets back origin 0 and a clip covering its full width.
    GetWindowOrgEx(d.DC, &org);
    EXPECT_EQ(org.x, 0);
    RECT clip{};
    GetClipBox(d.DC, &clip);
    EXPECT_EQ(clip.right, fr.right - fr.left);
    // Without the visibility check hidden children print too.
    PrintChildren(form, d.DC, PRF_CLIENT);
    EXPECT_EQ(shown->Prints, 2);
    EXPECT_EQ(hidden->Prints, 1);
    form->Free();
}

TEST(Redraw, OnlyTheDifferenceIsInvalidated)
{
    HWND wnd = PlainWindow(300, 200, 80, 60);
    ASSERT_TRUE(wnd);
    // The pending update region is cleared, so only what the call invalidates remains.
    ValidateRect(wnd, nullptr);
    // (0, 0, 50, 40) minus (0, 0, 20, 40) leaves the single strip (20, 0, 50, 40).
    EXPECT_TRUE(RedrawRectDifference(wnd, TRect(0, 0, 50, 40), TRect(0, 0, 20, 40), RDW_INVALIDATE));
    RECT box{};
    HRGN update = CreateRectRgn(0, 0, 0, 0);
    EXPECT_EQ(GetUpdateRgn(wnd, update, FALSE), SIMPLEREGION);
    GetRgnBox(update, &box);
    EXPECT_EQ(box.left, 20);
    EXPECT_EQ(box.right, 50);
    EXPECT_EQ(box.bottom, 40);
    DeleteObject(update);
    DestroyWindow(wnd);
}

TEST(Screen, CopyScreenUnderARectangle)
{
    // A 30 x 20 window with a one-pixel border has a 28 x 18 client area, which the fill covers
    // exactly.
    HWND wnd = PlainWindow(400, 300, 30, 20);
    ASSERT_TRUE(wnd);
    HDC dc = GetDC(wnd);
    HBRUSH b = CreateSolidBrush(RGB(200, 40, 90));
    RECT r{0, 0, 28, 18};
    FillRect(dc, &r, b);
    DeleteObject(b);
    ReleaseDC(wnd, dc);
    MSG msg;
    while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&msg);
    GdiFlush();
    POINT client{0, 0};
    ClientToScreen(wnd, &client);
    // A black start, so pixels the copy missed would differ from the expected colour.
    TDib d(10, 6, 0);
    // A 10 x 6 screen area starting four pixels into the client must come back entirely in the
    // fill colour. RGB(200, 40, 90) reads 0xC8285A in the DIB.
    EXPECT_TRUE(CopyScreenToDC(d.DC, TRect(client.x + 4, client.y + 4, client.x + 14, client.y + 10)));
    EXPECT_EQ(d.At(0, 0), 0xC8285Au);
    EXPECT_EQ(d.At(9, 5), 0xC8285Au);
    DestroyWindow(wnd);
}

// WM_QUERYUISTATE answers 0 under Wine whatever was set: a window answers for itself.
LRESULT CALLBACK UIStateProc(HWND wnd, UINT msg, WPARAM wp, LPARAM lp)
{
    // The answer to WM_QUERYUISTATE is whatever GWLP_USERDATA holds.
    if (msg == WM_QUERYUISTATE) return GetWindowLongPtrW(wnd, GWLP_USERDATA);
    return DefWindowProcW(wnd, msg, wp, lp);
}

TEST(Cues, FocusAndAcceleratorsFromTheAnswer)
{
    // The class is registered on each run of the test; a failed second registration does not stop
    // window creation.
    WNDCLASSW wc{};
    wc.lpfnWndProc = UIStateProc;
    wc.hInstance = GetModuleHandleW(nullptr);
    wc.lpszClassName = L"FSCommonUIState";
    RegisterClassW(&wc);
    HWND wnd = CreateWindowExW(0, L"FSCommonUIState", L"", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr,
                               GetModuleHandleW(nullptr), nullptr);
    ASSERT_TRUE(wnd);
    // UISF_HIDEFOCUS is bit 1 and UISF_HIDEACCEL is bit 2. Answer 3 hides both cues and 0 shows
    // both.
    const struct {
        LONG_PTR Answer;
        bool Focus, Accel;
    } rows[] = {{0, true, true}, {1, false, true}, {2, true, false}, {3, false, false}};
    for (const auto &r : rows) {
        SetWindowLongPtrW(wnd, GWLP_USERDATA, r.Answer);
        // QueryUIState returns the window's answer unchanged, and each cue test reads its own bit.
        EXPECT_EQ(QueryUIState(wnd), int(r.Answer));
        EXPECT_EQ(FocusCuesVisible(wnd), r.Focus) << r.Answer;
        EXPECT_EQ(AccelCuesVisible(wnd), r.Accel) << r.Answer;
    }
    DestroyWindow(wnd);
}

}   // namespace
