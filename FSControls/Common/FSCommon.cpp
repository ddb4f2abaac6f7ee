// Shared helpers of the skinned forms and controls.
#include "FSCommon.h"
#include "Screen.h"
#include "Themes.h"
#include <uxtheme.h>
#include <vssym32.h>
#include <atomic>

// ---- Cursors ----------------------------------------------------------------------------------

int16_t RegisterCursor(HCURSOR Cursor)
{
    // Without a screen object there is no cursor table, so 0 is returned and Cursor is not stored.
    if (!Screen) return 0;
    // Indexes without a cursor answer the default cursor's handle.
    const HCURSOR empty = Screen->Cursors(crDefault);
    int index = 1;
    bool found = false;
    // The search runs down from -3, so -1 and -2 are never taken. The first free negative index
    // wins, and the flag ends both loops.
    for (int i = -3; i >= -32768 && !found; --i)
        if (Screen->Cursors(i) == empty) {
            index = i;
            found = true;
        }
    // This loop runs only when every index from -3 to -32768 is taken.
    for (int i = 1; i <= 32767 && !found; ++i)
        if (Screen->Cursors(i) == empty) {
            index = i;
            found = true;
        }
    // The index always lies in -32768..32767, so the int16_t cast that follows keeps its value.
    Screen->SetCursors(index, Cursor);
    return int16_t(index);
}

// ---- Button content ---------------------------------------------------------------------------

namespace {

enum TAxisAlign { aaStart, aaEnd, aaCentre, aaNone };

TAxisAlign AxisOf(TAlignment A)
{
    // Any other value maps to aaNone. PlacePair and PlaceOne ignore aaNone and leave their outputs
    // unchanged.
    return A == taLeftJustify ? aaStart : A == taRightJustify ? aaEnd : A == taCenter ? aaCentre : aaNone;
}

TAxisAlign AxisOf(TVerticalAlignment A)
{
    // As in the horizontal version, any value outside the three maps to aaNone.
    return A == taAlignTop ? aaStart : A == taAlignBottom ? aaEnd : A == taVerticalCenter ? aaCentre : aaNone;
}

// Two items one after the other along an axis of Length, Spacing apart, aligned as a block.
void PlacePair(TAxisAlign Align, int Length, int FirstSize, int SecondSize, int Spacing, int Margin, int Offset,
               int &First, int &Second)
{
    // Worked examples with Length 75, FirstSize 16, SecondSize 30, Spacing 4, Margin 4 and Offset
    // 0. Start gives First 4 and Second 24. End gives First 75-30-4-16-4 = 21 and Second 41.
    // Centre gives (75-30-16-4)/2 = 12 (integer division), so First 12 and Second 32. The centre
    // case ignores Margin.
    switch (Align) {
    case aaStart:
        First = Margin + Offset;
        Second = Margin + FirstSize + Spacing + Offset;
        break;
    case aaEnd:
        First = Length - SecondSize - Spacing - FirstSize - Margin + Offset;
        Second = Length - SecondSize - Margin + Offset;
        break;
    case aaCentre: {
        const int c = (Length - SecondSize - FirstSize - Spacing) / 2;
        First = c + Offset;
        Second = c + FirstSize + Spacing + Offset;
        break;
    }
    default:
        break;
    }
}

// One item aligned by itself along an axis of Length.
void PlaceOne(TAxisAlign Align, int Length, int Size, int Margin, int Offset, int &Pos)
{
    // Centre ignores Margin. For example, Length 25 and Size 16 give (25-16)/2 = 4 plus Offset.
    switch (Align) {
    case aaStart: Pos = Margin + Offset; break;
    case aaEnd: Pos = Length - Size - Margin + Offset; break;
    case aaCentre: Pos = (Length - Size) / 2 + Offset; break;
    default: break;
    }
}

}   // namespace

void CalcButtonLayout(TFSButtonLayout Layout, TAlignment Alignment, TVerticalAlignment VerticalAlignment, int Width,
                      int Height, int GlyphWidth, int GlyphHeight, int TextWidth, int TextHeight, int Offset,
                      int Margin, int Spacing, int &GlyphX, int &GlyphY, int &TextX, int &TextY)
{
    // Only the three known alignment values place anything; others give aaNone.
    const TAxisAlign h = AxisOf(Alignment), v = AxisOf(VerticalAlignment);
    const int M = Margin, O = Offset, S = Spacing;
    switch (Layout) {
    case blGlyphLeft:
        PlacePair(h, Width, GlyphWidth, TextWidth, S, M, O, GlyphX, TextX);
        break;
    case blGlyphRight:
        // With the glyph on the right the caption comes first, so the sizes and the outputs are
        // passed in swapped order.
        PlacePair(h, Width, TextWidth, GlyphWidth, S, M, O, TextX, GlyphX);
        break;
    case blGlyphTop:
        PlacePair(v, Height, GlyphHeight, TextHeight, S, M, O, GlyphY, TextY);
        break;
    case blGlyphBottom:
        PlacePair(v, Height, TextHeight, GlyphHeight, S, M, O, TextY, GlyphY);
        break;
    // An unknown layout returns before the cross axis is placed, so all four outputs keep their
    // incoming values.
    default:
        return;
    }
    // The other axis places each by itself.
    if (Layout == blGlyphLeft || Layout == blGlyphRight) {
        PlaceOne(v, Height, GlyphHeight, M, O, GlyphY);
        PlaceOne(v, Height, TextHeight, M, O, TextY);
    } else {
        PlaceOne(h, Width, GlyphWidth, M, O, GlyphX);
        PlaceOne(h, Width, TextWidth, M, O, TextX);
    }
}

// ---- Keyboard cues and redrawing --------------------------------------------------------------

int QueryUIState(HWND Wnd)
{
    // The result is the UISF_ bit set for the window. A set bit means that cue is hidden.
    return int(SendMessageW(Wnd, WM_QUERYUISTATE, 0, 0));
}

bool FocusCuesVisible(HWND Wnd)
{
    return (QueryUIState(Wnd) & UISF_HIDEFOCUS) == 0;
}

bool AccelCuesVisible(HWND Wnd)
{
    return (QueryUIState(Wnd) & UISF_HIDEACCEL) == 0;
}

bool RedrawRectDifference(HWND Wnd, const TRect &A, const TRect &B, UINT Flags)
{
    // Both regions must exist. If either creation fails, nothing is redrawn and false is returned.
    HRGN a = CreateRectRgn(A.Left, A.Top, A.Right, A.Bottom);
    HRGN b = CreateRectRgn(B.Left, B.Top, B.Right, B.Bottom);
    bool result = false;
    if (a && b) {
        // The difference is written into a, which then serves as the update region. Its
        // coordinates are the client coordinates RedrawWindow expects.
        CombineRgn(a, a, b, RGN_DIFF);
        result = RedrawWindow(Wnd, nullptr, a, Flags) != FALSE;
    }
    // RedrawWindow does not take the region, so both regions are deleted here whatever happened.
    if (a) DeleteObject(a);
    if (b) DeleteObject(b);
    return result;
}

bool GetKeyboardCues()
{
    // If SystemParametersInfoW fails, cues stays FALSE and the result is false.
    BOOL cues = FALSE;
    SystemParametersInfoW(SPI_GETKEYBOARDCUES, 0, &cues, 0);
    return cues != FALSE;
}

// ---- Backgrounds and printing -----------------------------------------------------------------

void DrawParentBackground(TControl *Control, HDC DC)
{
    if (!Control || !Control->Parent() || !DC) return;
    TWinControl *parent = Control->Parent();
    // The DC's state is saved so the origin shift and clip below are undone by RestoreDC.
    const int saved = SaveDC(DC);
    POINT org{};
    GetWindowOrgEx(DC, &org);
    // Moving the window origin by the control's Left/Top makes the parent's coordinates under the
    // control land at the DC's (0, 0).
    SetWindowOrgEx(DC, org.x + Control->Left(), org.y + Control->Top(), nullptr);
    const TRect b = Control->BoundsRect();
    // BoundsRect is in parent coordinates, which are now the DC's logical ones. The parent
    // therefore paints only the area under the control.
    IntersectClipRect(DC, b.Left, b.Top, b.Right, b.Bottom);
    // WPARAM and LPARAM both carry the DC. TFSCustomButton::EraseBackground treats that equality
    // as the erase of its own double buffer.
    parent->Perform(WM_ERASEBKGND, WPARAM(DC), LPARAM(DC));
    parent->Perform(WM_PAINT, WPARAM(DC), 0);
    SetWindowOrgEx(DC, org.x, org.y, nullptr);
    RestoreDC(DC, saved);
}

bool CopyScreenToDC(HDC DC, const TRect &ScreenRect)
{
    // The screen DC is used, so ScreenRect is in screen coordinates, and the copy lands at the
    // target's (0, 0).
    HDC screen = GetDC(nullptr);
    if (!screen) return false;
    const bool ok = BitBlt(DC, 0, 0, ScreenRect.Width(), ScreenRect.Height(), screen, ScreenRect.Left, ScreenRect.Top,
                           SRCCOPY) != FALSE;
    ReleaseDC(nullptr, screen);
    return ok;
}

void PrintChildren(TWinControl *Parent, HDC DC, UINT Flags)
{
    if (!Parent || !DC || !Parent->HandleAllocated()) return;
    RECT parentRect{};
    // The parent's screen rectangle is the reference that each child's offset is measured from.
    if (!GetWindowRect(Parent->WindowHandle(), &parentRect)) return;
    for (int i = 0; i < Parent->ControlCount(); ++i) {
        auto *child = dynamic_cast<TWinControl *>(Parent->Controls(i));
        // Only windowed children with a handle are printed. Graphic controls are skipped.
        if (!child || !child->HandleAllocated()) continue;
        HWND h = child->WindowHandle();
        // The child's own visibility: the form being printed may itself still be hidden, and its
        // children's windows with it.
        if ((Flags & PRF_CHECKVISIBLE) && !child->Visible()) continue;
        RECT r{};
        if (!GetWindowRect(h, &r)) continue;
        // The print DC's origin is the parent's window corner.
        const int x = r.left - parentRect.left, y = r.top - parentRect.top;
        const bool buffered = child->DoubleBuffered();
        // Double buffering is switched off only for the WM_PRINT. The previous value is put back
        // on both the normal and the exception path.
        child->SetDoubleBuffered(false);
        const int saved = SaveDC(DC);
        // The clip is the child's rectangle in parent-window coordinates. Moving the window origin
        // by (-x, -y) then maps the child's (0, 0) to (x, y).
        IntersectClipRect(DC, x, y, x + (r.right - r.left), y + (r.bottom - r.top));
        OffsetWindowOrgEx(DC, -x, -y, nullptr);
        try {
            // The caller's flags are kept, and the non-client area and background are always
            // requested as well.
            child->Perform(WM_PRINT, WPARAM(DC), LPARAM(Flags | PRF_NONCLIENT | PRF_ERASEBKGND));
        } catch (...) {
            // The DC and the child's buffering are restored before the exception is rethrown, so a
            // failing child leaves neither changed.
            RestoreDC(DC, saved);
            child->SetDoubleBuffered(buffered);
            throw;
        }
        RestoreDC(DC, saved);
        child->SetDoubleBuffered(buffered);
    }
}

// ---- Borders and focus ------------------------------------------------------------------------

void DrawBorder(HDC DC, const TRect &R, TColor InnerColor, TColor OuterColor, bool Highlight)
{
    RECT r{R.Left, R.Top, R.Right, R.Bottom};
    // The outer frame is the one-pixel edge of R itself.
    if (OuterColor != clNone) {
        HBRUSH b = CreateSolidBrush(ColorToRGB(OuterColor));
        FrameRect(DC, &r, b);
        DeleteObject(b);
    }
    // clWindowFrame, like clNone, suppresses the inner frame and the highlight.
    if (InnerColor == clNone || InnerColor == clWindowFrame) return;
    // The inner frame sits one pixel inside the outer one.
    InflateRect(&r, -1, -1);
    HBRUSH b = CreateSolidBrush(ColorToRGB(InnerColor));
    FrameRect(DC, &r, b);
    DeleteObject(b);
    if (Highlight) {
        HPEN pen = CreatePen(PS_SOLID, 1, ColorToRGB(InnerColor));
        HGDIOBJ old = SelectObject(DC, pen);
        POINT last{};
        // The current pen position is saved and moved back afterwards, so the caller's position is
        // unchanged. LineTo excludes its end point.
        MoveToEx(DC, r.left + 1, r.bottom - 2, &last);
        LineTo(DC, r.left + 1, r.top + 1);
        LineTo(DC, r.right - 1, r.top + 1);
        MoveToEx(DC, last.x, last.y, nullptr);
        // The previous pen is reselected before the created one is deleted.
        SelectObject(DC, old);
        DeleteObject(pen);
    }
}

HDC GetWindowDCEx(HWND Wnd, HRGN Region)
{
    HDC dc = GetWindowDC(Wnd);
    // Region handles 0 and 1 mean the whole window, as in WM_NCPAINT's wParam, so the plain window
    // DC is returned.
    if (!dc || reinterpret_cast<uintptr_t>(Region) <= 1) return dc;
    // A window-relative copy clips; the caller's region (often the system's) stays the caller's.
    RECT wr{};
    // The copy is offset from screen to window coordinates. The caller's region is only read.
    HRGN copy = CreateRectRgn(0, 0, 0, 0);
    if (copy && GetWindowRect(Wnd, &wr) && CombineRgn(copy, Region, nullptr, RGN_COPY) != ERROR) {
        OffsetRgn(copy, -wr.left, -wr.top);
        // RGN_AND intersects with the DC's existing clip. The DC keeps its own copy, so deleting
        // the region below is fine.
        ExtSelectClipRgn(dc, copy, RGN_AND);
    }
    if (copy) DeleteObject(copy);
    return dc;
}

void DrawWindowBorder(HWND Wnd, HRGN Region, TColor InnerColor, TColor OuterColor, bool Highlight)
{
    // With no colour to draw, the window DC is not fetched at all.
    if (InnerColor == clNone && OuterColor == clNone) return;
    RECT wr{};
    if (!GetWindowRect(Wnd, &wr)) return;
    HDC dc = GetWindowDCEx(Wnd, Region);
    if (!dc) return;
    try {
        // The rectangle is in window coordinates, so the border covers the whole window including
        // its non-client area.
        DrawBorder(dc, TRect(0, 0, wr.right - wr.left, wr.bottom - wr.top), InnerColor, OuterColor, Highlight);
    } catch (...) {
        ReleaseDC(Wnd, dc);
        throw;
    }
    ReleaseDC(Wnd, dc);
}

void DrawFocusRectDC(HDC DC, const TRect &R)
{
    const int saved = SaveDC(DC);
    // Fixed background and text colours make the dotted rectangle independent of whatever colours
    // the DC had. RestoreDC puts them back.
    SetBkColor(DC, RGB(255, 255, 255));
    SetTextColor(DC, RGB(0, 0, 0));
    RECT r{R.Left, R.Top, R.Right, R.Bottom};
    DrawFocusRect(DC, &r);
    RestoreDC(DC, saved);
}

void DrawFocusRectOn(TCanvas *Canvas, const TRect &R)
{
    if (Canvas) DrawFocusRectDC(Canvas->Handle(), R);
}

void DrawDesignFrame(TControl *Control, TCanvas *Canvas)
{
    // Outside the designer, or without a control or canvas, nothing is drawn.
    if (!Control || !Canvas || !Control->ComponentState().Contains(csDesigning)) return;
    Canvas->Pen()->SetColor(clBlack);
    Canvas->Pen()->SetStyle(psDash);
    // A clear brush keeps Rectangle from filling the control, so only the dashed outline appears.
    Canvas->Brush()->SetStyle(bsClear);
    Canvas->Rectangle(0, 0, Control->Width(), Control->Height());
}

// ---- System check boxes and push buttons ------------------------------------------------------

namespace {

TWinControl *AsWindowed(TControl *Control)
{
    return dynamic_cast<TWinControl *>(Control);
}

bool ParentDoubleBuffered(TControl *Control)
{
    // It is the parent's double buffering that decides, not the control's own.
    return Control && Control->Parent() && Control->Parent()->DoubleBuffered();
}

void ThemeParentBackground(TWinControl *Control, HDC DC)
{
    // Nothing is drawn before the window handle exists.
    if (Control && Control->HandleAllocated())
        ThemeServices()->DrawParentBackground(Control->WindowHandle(), DC, nullptr, false, nullptr);
}

}   // namespace

void DrawCheckGlyph(TControl *Control, HDC DC, const TRect &R, bool Enabled, bool Hot, bool Pressed, bool Checked,
                    bool Transparent)
{
    if (ThemeServices()->ThemesEnabled()) {
        int state;
        // Disabled takes precedence over pressed, and pressed over hot.
        if (!Enabled) state = Checked ? CBS_CHECKEDDISABLED : CBS_UNCHECKEDDISABLED;
        else if (Pressed) state = Checked ? CBS_CHECKEDPRESSED : CBS_UNCHECKEDPRESSED;
        else if (Hot) state = Checked ? CBS_CHECKEDHOT : CBS_UNCHECKEDHOT;
        else state = Checked ? CBS_CHECKEDNORMAL : CBS_UNCHECKEDNORMAL;
        if (Transparent) {
            TWinControl *windowed = AsWindowed(Control);
            // Graphic controls, or controls whose parent is double-buffered, erase through
            // PerformEraseBackground. Windowed controls otherwise get the theme's parent
            // background.
            if (!windowed || ParentDoubleBuffered(Control)) PerformEraseBackground(Control, DC);
            else ThemeParentBackground(windowed, DC);
        }
        ThemeServices()->DrawElement(DC, ThemeServices()->GetElementDetails(teButton, BP_CHECKBOX, state), R);
        return;
    }
    // The classic path ignores Hot and Pressed. A disabled box is drawn inactive without its check
    // mark.
    UINT flags = DFCS_BUTTONCHECK;
    if (Transparent) flags |= DFCS_TRANSPARENT;
    if (!Enabled) flags |= DFCS_INACTIVE;
    else if (Checked) flags |= DFCS_CHECKED;
    RECT r{R.Left, R.Top, R.Right, R.Bottom};
    DrawFrameControl(DC, &r, DFC_BUTTON, flags);
}

void DrawButtonFace(TControl *Control, HDC DC, const TRect &R, bool Enabled, bool Hot, bool Pressed, bool Focused,
                    bool Default, bool Transparent)
{
    if (ThemeServices()->ThemesEnabled()) {
        int state;
        // Defaulted is shown only when the button is enabled, not pressed and not hot, and it is
        // either focused or the default.
        if (!Enabled) state = PBS_DISABLED;
        else if (Pressed) state = PBS_PRESSED;
        else if (Hot) state = PBS_HOT;
        else if (Focused || Default) state = PBS_DEFAULTED;
        else state = PBS_NORMAL;
        if (Transparent) {
            // Here a graphic control gets no background at all. Only windowed controls are erased.
            if (TWinControl *windowed = AsWindowed(Control)) {
                if (ParentDoubleBuffered(Control)) PerformEraseBackground(Control, DC);
                else ThemeParentBackground(windowed, DC);
            }
        }
        ThemeServices()->DrawElement(DC, ThemeServices()->GetElementDetails(teButton, BP_PUSHBUTTON, state), R);
        return;
    }
    RECT r{R.Left, R.Top, R.Right, R.Bottom};
    // The classic face reflects only Pressed. Enabled, Hot, Focused, Default and Transparent do
    // not change it.
    DrawFrameControl(DC, &r, DFC_BUTTON, DFCS_BUTTONPUSH | (Pressed ? DFCS_PUSHED : 0));
}

// ---- Coordinates ------------------------------------------------------------------------------

bool ClientToWindowRect(HWND Wnd, TRect &R)
{
    RECT wr{};
    if (!GetWindowRect(Wnd, &wr)) return false;
    POINT pts[2] = {{R.Left, R.Top}, {R.Right, R.Bottom}};
    // The client corners are mapped to screen, then the window's screen origin is subtracted.
    // Example: window at (100, 100) and client origin at (108, 130) turn (0, 0, 50, 20) into (8,
    // 30, 58, 50).
    MapWindowPoints(Wnd, HWND_DESKTOP, pts, 2);
    // The width and height come from R itself, so only the top-left corner depends on the mapping.
    const int w = R.Width(), h = R.Height();
    R.Left = pts[0].x - wr.left;
    R.Top = pts[0].y - wr.top;
    R.Right = R.Left + w;
    R.Bottom = R.Top + h;
    return true;
}

bool ScreenToWindowPoint(HWND Wnd, TPoint &P)
{
    RECT wr{};
    if (!GetWindowRect(Wnd, &wr)) return false;
    // Screen coordinates become coordinates relative to the window's top-left corner, including
    // its non-client area.
    P.X -= wr.left;
    P.Y -= wr.top;
    return true;
}

bool WindowToScreenPoint(HWND Wnd, TPoint &P)
{
    RECT wr{};
    if (!GetWindowRect(Wnd, &wr)) return false;
    P.X += wr.left;
    P.Y += wr.top;
    return true;
}

// ---- DPI --------------------------------------------------------------------------------------

namespace {
// 0 means no resolution has been cached yet.
std::atomic<int> CachedPixelsPerInch{0};
}

void SetScaleForDPICache(int PixelsPerInch)
{
    // Setting 0 makes the next ScaleForDPI without a screen read the device again.
    CachedPixelsPerInch = PixelsPerInch;
}

int ScaleForDPI(int Value)
{
    int ppi;
    // A live screen object always wins, and the cache is neither read nor written.
    if (Screen) {
        ppi = Screen->PixelsPerInch();
    } else {
        ppi = CachedPixelsPerInch;
        if (ppi == 0) {
            HDC dc = GetDC(nullptr);
            // With no screen DC, or a non-positive answer, 96 is used, which leaves values
            // unscaled.
            ppi = dc ? GetDeviceCaps(dc, LOGPIXELSY) : 96;
            if (dc) ReleaseDC(nullptr, dc);
            if (ppi <= 0) ppi = 96;
            CachedPixelsPerInch = ppi;
        }
    }
    // For example, Value 16 at 144 ppi gives 24, and Value 5 at 120 ppi gives 6.25, which MulDiv
    // rounds to 6.
    return MulDiv(Value, ppi, 96);
}

void ScaleForDPIInPlace(int &Value)
{
    Value = ScaleForDPI(Value);
}

// ---- Icons ------------------------------------------------------------------------------------

void GetIconSize(HICON Icon, int &Width, int &Height)
{
    // The outputs are zeroed first, so any early return reports 0 x 0.
    Width = 0;
    Height = 0;
    ICONINFO info{};
    // GetIconInfo creates copies of the icon's bitmaps, which are deleted below.
    if (!Icon || !GetIconInfo(Icon, &info)) return;
    // A monochrome icon has no colour bitmap and reports 0 x 0, although its mask is still freed.
    if (info.hbmColor) {
        BITMAP bm{};
        if (GetObjectW(info.hbmColor, sizeof(bm), &bm)) {
            Width = bm.bmWidth;
            Height = bm.bmHeight;
        }
        DeleteObject(info.hbmColor);
    }
    if (info.hbmMask) DeleteObject(info.hbmMask);
}

// ---- Byte counts ------------------------------------------------------------------------------

String TrimFractionZeros(const String &S)
{
    // The text is scanned from the end. end marks just past the last non-zero character seen to
    // the right of the point.
    int end = -1;   // end of the kept text, once marked
    for (int i = int(S.size()) - 1; i >= 0; --i) {
        const wchar_t c = S[size_t(i)];
        const bool zero = c == L'0' || c == L' ';
        const bool point = c == L'.';
        // Traces: "1.50" gives end 3, then "1.5". "2.00" never sets end, so the point goes too and
        // the result is "2". "1.05" keeps "1.05".
        if (point) return end >= 0 ? S.substr(0, size_t(end)) : S.substr(0, size_t(i));
        if (!zero && end < 0) end = i + 1;
    }
    // Text without a "." comes back unchanged.
    return S;
}

String FormatByteSizeEx(int Precision, uint64_t Size)
{
    // Zero has no unit.
    if (Size == 0) return L"0";
    // Sizes below 1024 are whole bytes, printed without a fraction.
    if (Size < 1024) return Format(L"%dB", {int(Size)});
    struct TUnit {
        uint64_t Below;
        long double Divisor;
        const wchar_t *Name;
    };
    static const TUnit units[] = {
        {uint64_t(1) << 20, 1024.0L, L"KB"},
        {uint64_t(1) << 30, 1048576.0L, L"MB"},
        {uint64_t(1) << 40, 1073741824.0L, L"GB"},
        {UINT64_MAX, 1099511627776.0L, L"TB"},
    };
    // The first unit whose bound exceeds Size is used. The TB entry matches every remaining size,
    // so the loop always returns.
    for (const TUnit &u : units)
        if (Size < u.Below || u.Below == UINT64_MAX)
            return TrimFractionZeros(Format(L"%.*f", {Precision, (long double)Size / u.Divisor})) + u.Name;
    return L"";
}

String FormatByteSize(uint64_t Size)
{
    // One decimal place.
    return FormatByteSizeEx(1, Size);
}
