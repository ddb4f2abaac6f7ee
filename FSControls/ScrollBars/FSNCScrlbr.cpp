// TNCScrollBar: attaching, skin lookup, published properties and painting of the bars and the
// corner. Input is in FSNCScrlbrInput.cpp, the scroll-function replacements in FSNCScrlbrHooks.cpp.
#include "FSNCScrlbr.h"
#include "FSCommon.h"
#include "Themes.h"
#include <uxtheme.h>
#include <vssym32.h>

namespace {

// Part ids of the item "ScrollBar" per bar.
struct TBarParts {
    // Track to ThumbGrip are part ids handed to GetStateAt and SelectState of the skin item; the
    // three Code fields are element codes compared with HotPart and PressedPart to pick the hot
    // and pressed look.
    int Track, FirstButton, LastButton, FirstGlyph, LastGlyph, Thumb, ThumbGrip;
    int FirstArrowCode, LastArrowCode, ThumbCode;
};
// PaintBar indexes these rows with TNCBar, so the row order must follow nbHorizontal and
// nbVertical: the first row carries the left/right arrow codes, the second the up/down codes.
constexpr TBarParts kBarParts[2] = {
    {3, 0, 2, 4, 5, 1, 6, npLeftArrow, npRightArrow, npHorzThumb},
    {10, 7, 9, 11, 12, 8, 13, npUpArrow, npDownArrow, npVertThumb},
};

// A nil state draws nothing, so a part the skin lacks leaves whatever was drawn below it (the
// track, or the copied window pixels).
void DrawState(TSkinItemState *State, HDC DC, const TRect &R, bool Centre = false, bool NoShrink = false)
{
    if (State) State->DrawOnDC(DC, R, 0, 0, nullptr, Centre, NoShrink);
}

} // namespace

TNCScrollBar::TNCScrollBar(TWinControl *AControl, TFSSkinEngine *AEngine) : TSkinControl(AControl, AEngine)
{
    // The scroll-function replacements reach this object and its Repaint through Link, which
    // LinkWindow stores as a window property.
    Link.Bar = this;
    Link.RepaintProc = MakeMethod(this, &TNCScrollBar::Repaint);
    Metrics[nbHorizontal].StyleBit = WS_HSCROLL;
    Metrics[nbVertical].StyleBit = WS_VSCROLL;
    // cbSize must be set before a SCROLLINFO is passed to the scroll functions.
    for (SCROLLINFO &si : ScrollInfo) si.cbSize = sizeof(si);
}

TNCScrollBar::~TNCScrollBar()
{
    *Alive = false;
    StopTimer();
    // Once the property is gone, FindScrollLink no longer hands this destroyed object's Link to
    // the replacements.
    UnlinkWindow();
}

void TNCScrollBar::Publish(TClassPublisher &p)
{
    p.Property(L"AddSizeGrid", &TNCScrollBar::AddSizeGrid, &TNCScrollBar::SetAddSizeGrid);
    p.Property(L"Enabled", &TNCScrollBar::Enabled, &TNCScrollBar::SetEnabled);
    p.Property(L"SkinName", &TNCScrollBar::SkinName, &TNCScrollBar::SetSkinName);
    p.Property(L"SizeGridSkinName", &TNCScrollBar::SizeGridSkinName, &TNCScrollBar::SetSizeGridSkinName);
}

void TNCScrollBar::Assign(TPersistent *Source)
{
    // Only these four values are copied, each through its setter. The skin names refresh the items
    // only while attached, and SetEnabled redraws the frame when the value changes.
    if (auto *s = dynamic_cast<TNCScrollBar *>(Source)) {
        // The link stays this bar's, on its own window.
        SetAddSizeGrid(s->AddSizeGrid());
        SetSkinName(s->SkinName());
        SetSizeGridSkinName(s->SizeGridSkinName());
        SetEnabled(s->Enabled());
        return;
    }
    TSkinControl::Assign(Source);
}

// ---- Attaching ----------------------------------------------------------------------------------

void TNCScrollBar::AttachToControl(TWinControl *Control, bool ALiveTracking)
{
    if (!Control) return;
    // A window hooked through AttachToWindow is unlinked and unhooked before the control takes
    // over.
    if (WindowHooked()) {
        // A plain window attached before is let go first.
        UnlinkWindow();
        UnhookWindow();
        Attached = false;
    }
    HotPart = npNone;
    AttachedControl = Control;
    // Handle is read on every call, so a call after the window is re-created links the new window.
    Handle = Control->Handle();
    RefreshSkin();
    LinkWindow();
    LiveTracking = ALiveTracking;
    // Hooking the window method happens once; later calls only refresh the skin, relink and update
    // LiveTracking.
    if (Attached) return;
    HookControl(Control);
    Tracking = false;
    Metrics[nbHorizontal].StyleBit = WS_HSCROLL;
    Metrics[nbVertical].StyleBit = WS_VSCROLL;
    Attached = true;
    // A window on the screen already shows the system's bars.
    if (Link.Active && IsWindowVisible(Handle)) RedrawFrame();
}

void TNCScrollBar::AttachToWindow(HWND Wnd, bool ALiveTracking)
{
    if (TWinControl *control = FindControl(Wnd)) {
        AttachToControl(control, ALiveTracking);
        return;
    }
    HotPart = npNone;
    if (Attached) {
        UnlinkWindow();
        // The control's window method is put back only while it still points to the dispatcher.
        if (AttachedControl && IsDispatcher(AttachedControl->WindowProc)) AttachedControl->WindowProc = SavedWindowProc;
        AttachedControl = nullptr;
        UnhookWindow();
        Attached = false;
    }
    // An invalid Wnd leaves the bar fully detached, because the previous window was let go above.
    if (!Wnd || !IsWindow(Wnd)) return;
    Handle = Wnd;
    RefreshSkin();
    LinkWindow();
    AttachHandle(Wnd);
    Tracking = false;
    LiveTracking = ALiveTracking;
    if (Link.Active && IsWindowVisible(Handle)) RedrawFrame();
}

void TNCScrollBar::LinkWindow()
{
    if (!Handle || !IsWindow(Handle)) return;
    const ATOM atom = ScrollHookAtom();
    // The property is set only when the window has none, so the first link stored on a window
    // keeps it.
    if (atom && !GetPropW(Handle, MAKEINTATOM(atom))) SetPropW(Handle, MAKEINTATOM(atom), &Link);
    TWinControl *owner = OwnerControl ? OwnerControl : AttachedControl;
    // At design time no scroll-function replacements are installed.
    if (!(owner && owner->ComponentState().Contains(csDesigning))) InstallScrollHooks();
}

void TNCScrollBar::UnlinkWindow()
{
    const ATOM atom = ScrollHookAtom();
    // The property is removed only while it still points to this bar's Link, never another bar's.
    if (atom && Handle && IsWindow(Handle) && GetPropW(Handle, MAKEINTATOM(atom)) == &Link)
        RemovePropW(Handle, MAKEINTATOM(atom));
}

void TNCScrollBar::RefreshSkin()
{
    TFSSkinEngine *engine = SkinEngineOf();
    // Both items are nil without an engine or for an unknown name.
    ScrollBarItem = engine ? engine->FindItem(FSkinName) : nullptr;
    SizeGripItem = engine ? engine->FindItem(FSizeGridSkinName) : nullptr;
    // Active needs only the bar item; a missing grip item makes PaintCorner fall back to the
    // background and the system glyph.
    Link.Active = FEnabled && ScrollBarItem != nullptr;
}

void TNCScrollBar::RedrawFrame()
{
    if (Handle && IsWindow(Handle))
        SetWindowPos(Handle, nullptr, 0, 0, 0, 0,
                     SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE | SWP_FRAMECHANGED);
}

void TNCScrollBar::SetEnabled(bool Value)
{
    if (FEnabled == Value) return;
    FEnabled = Value;
    Link.Active = FEnabled && ScrollBarItem != nullptr;
    RedrawFrame();
}

void TNCScrollBar::SetSkinName(const String &Value)
{
    if (FSkinName == Value) return;
    FSkinName = Value;
    // Before attaching only the name is stored; AttachToControl and AttachToWindow call
    // RefreshSkin.
    if (!Attached) return;
    RefreshSkin();
    RedrawFrame();
}

void TNCScrollBar::SetSizeGridSkinName(const String &Value)
{
    if (FSizeGridSkinName == Value) return;
    FSizeGridSkinName = Value;
    if (!Attached) return;
    RefreshSkin();
    RedrawFrame();
}

void TNCScrollBar::StopTimer()
{
    // The timer is killed only while the window still exists, but TimerActive is cleared either
    // way.
    if (TimerActive && Handle && IsWindow(Handle)) KillTimer(Handle, NCScrollTimerId);
    TimerActive = false;
}

void TNCScrollBar::Repaint()
{
    // Counted even when the bars are inactive and nothing is painted.
    ++RepaintCount;
    if (Link.Active) PaintNC(nullptr, nullptr);
}

// ---- Geometry -----------------------------------------------------------------------------------

void TNCScrollBar::UpdateLayoutNow()
{
    if (!Handle) return;
    Style = DWORD(GetWindowLongW(Handle, GWL_STYLE));
    ExStyle = DWORD(GetWindowLongW(Handle, GWL_EXSTYLE));
    RECT c{};
    GetClientRect(Handle, &c);
    TRect client(c);
    ClientToWindowRect(Handle, client);
    SystemMetrics = TNCSystemMetrics::Current();
    // Layout and both bars' metrics are rebuilt from the current styles, client rectangle,
    // AddSizeGrid and system metrics.
    UpdateLayout(client, Style, ExStyle, FAddSizeGrid, SystemMetrics, Layout, Metrics);
}

void TNCScrollBar::UpdateBarMetricsNow(TNCBar Bar)
{
    // While a thumb drag runs the metrics stay frozen, so the thumb keeps following the drag
    // instead of the window's stored position.
    if (Tracking || !Handle) return;
    SCROLLINFO si{};
    si.cbSize = sizeof(si);
    si.fMask = SIF_ALL;
    if (!GetScrollInfo(Handle, Bar == nbHorizontal ? SB_HORZ : SB_VERT, &si)) {
        // On failure the bar is measured from an empty SCROLLINFO.
        si = SCROLLINFO{};
        si.cbSize = sizeof(si);
    }
    UpdateBarMetrics(Bar, Bar == nbHorizontal ? Layout.HorzRect : Layout.VertRect, si, UseTrackPos, SystemMetrics,
                     Metrics[Bar]);
    ScrollInfo[Bar] = si;
}

// ---- Painting -----------------------------------------------------------------------------------

bool TNCScrollBar::BarUsable(const TRect &R, const TRect &Window) const
{
    // Rejects empty rectangles and ones larger than the painted rectangle, so a layout built from
    // stale values is not painted.
    return R.Width() > 0 && R.Height() > 0 && R.Width() <= Window.Width() && R.Height() <= Window.Height();
}

void TNCScrollBar::DrawNC(HDC DC, const TRect &Rect)
{
    if (!Handle) return;
    Style = DWORD(GetWindowLongW(Handle, GWL_STYLE));
    ExStyle = DWORD(GetWindowLongW(Handle, GWL_EXSTYLE));
    if (!(Style & (WS_HSCROLL | WS_VSCROLL))) {
        // Without either scroll style the layout is cleared, so later readers of Layout (such as
        // the timer dispatch) find no bar rectangles.
        Layout = TNCLayout();
        return;
    }
    UpdateLayoutNow();
    const bool horz = (Style & WS_HSCROLL) != 0, vert = (Style & WS_VSCROLL) != 0;
    if (horz && BarUsable(Layout.HorzRect, Rect)) PaintBar(DC, nbHorizontal);
    if (vert && BarUsable(Layout.VertRect, Rect)) PaintBar(DC, nbVertical);
    // The corner is painted when both bars show, or when only the vertical bar shows with
    // AddSizeGrid set.
    if ((horz && vert) || (vert && FAddSizeGrid)) PaintCorner(DC);
}

void TNCScrollBar::PaintBar(HDC DC, TNCBar Bar)
{
    UpdateBarMetricsNow(Bar);
    const TRect r = Bar == nbHorizontal ? Layout.HorzRect : Layout.VertRect;
    const int len = BarLength(Bar, r);
    // Implausibly long bars, empty rectangles and a missing skin item are skipped.
    if (len > 10000 || r.Width() <= 0 || r.Height() <= 0 || !ScrollBarItem) return;
    const TNCBarMetrics &m = Metrics[Bar];
    const TBarParts &ids = kBarParts[Bar];
    const int w = r.Width(), h = r.Height();

    // One bitmap per bar, copied once: the thumb never flickers over the track.
    HDC mem = CreateCompatibleDC(DC);
    HBITMAP bmp = CreateCompatibleBitmap(DC, w, h);
    if (!mem || !bmp) {
        if (bmp) DeleteObject(bmp);
        if (mem) DeleteDC(mem);
        return;
    }
    HGDIOBJ old = SelectObject(mem, bmp);
    // The window's current pixels are copied in first, so transparent parts of the skin show what
    // lies below.
    BitBlt(mem, 0, 0, w, h, DC, r.Left, r.Top, SRCCOPY);
    // HALFTONE gives smoother results when skin images are stretched to the bar size.
    SetStretchBltMode(mem, HALFTONE);
    SetBrushOrgEx(mem, 0, 0, nullptr);
    try {
        const TRect bar(0, 0, w, h);
        DrawState(ScrollBarItem->GetStateAt(ids.Track, 0), mem, bar);

        // Short bars split their length between the two buttons: with len 30 and ArrowSize 17, 34
        // exceeds 30, so each button gets 15.
        const int arrow = len < 2 * m.ArrowSize ? len / 2 : m.ArrowSize;
        auto along = [&](int from, int to) {
            return Bar == nbHorizontal ? TRect(from, 0, to, h) : TRect(0, from, w, to);
        };
        const TRect first = along(0, arrow), last = along(len - arrow, len);
        const bool firstHot = HotPart == ids.FirstArrowCode, firstDown = PressedPart == ids.FirstArrowCode;
        const bool lastHot = HotPart == ids.LastArrowCode, lastDown = PressedPart == ids.LastArrowCode;
        DrawState(ScrollBarItem->SelectState(ids.FirstButton, m.Scrollable, firstHot, firstDown), mem, first);
        DrawState(ScrollBarItem->SelectState(ids.LastButton, m.Scrollable, lastHot, lastDown), mem, last);
        DrawState(ScrollBarItem->SelectState(ids.FirstGlyph, m.Scrollable, firstHot, firstDown), mem, first, true);
        DrawState(ScrollBarItem->SelectState(ids.LastGlyph, m.Scrollable, lastHot, lastDown), mem, last, true);

        // The thumb is drawn only when the bar scrolls and the thumb is shorter than the track.
        if (m.Scrollable && m.TrackLength > 0 && m.ThumbSize < m.TrackLength) {
            // ThumbPos counts from the end of the first button: with arrow 17 and ThumbPos 40 the
            // thumb starts at 57.
            const int start = arrow + m.ThumbPos;
            const TRect thumb = along(start, start + m.ThumbSize);
            const bool hot = HotPart == ids.ThumbCode, down = PressedPart == ids.ThumbCode;
            DrawState(ScrollBarItem->SelectState(ids.Thumb, m.Scrollable, hot, down), mem, thumb);
            // The grip follows FEnabled rather than Scrollable and is drawn centred without
            // shrinking.
            DrawState(ScrollBarItem->SelectState(ids.ThumbGrip, FEnabled, hot, down), mem, thumb, true, true);
        }
        BitBlt(DC, r.Left, r.Top, w, h, mem, 0, 0, SRCCOPY);
    } catch (...) {
        SelectObject(mem, old);
        DeleteObject(bmp);
        DeleteDC(mem);
        throw;
    }
    SelectObject(mem, old);
    DeleteObject(bmp);
    DeleteDC(mem);
}

bool TNCScrollBar::CornerAtSizableBottomRight() const
{
    // Walks from Handle up through the parents while the window has WS_CHILD, stopping at the
    // first with WS_THICKFRAME.
    for (HWND w = Handle; w;) {
        const LONG style = GetWindowLongW(w, GWL_STYLE);
        if (style & WS_THICKFRAME) {
            RECT c{};
            GetClientRect(w, &c);
            POINT br{c.right, c.bottom};
            ClientToScreen(w, &br);
            TPoint corner = Layout.GripRect.TopLeft();
            if (!WindowToScreenPoint(Handle, corner)) return false;
            return br.x == corner.X && br.y == corner.Y;
        }
        w = (style & WS_CHILD) ? GetParent(w) : nullptr;
    }
    return false;
}

void TNCScrollBar::PaintCorner(HDC DC)
{
    // Nothing is drawn when the layout hides the grip or its rectangle is empty.
    if (!Layout.GripVisible || Layout.GripRect.IsEmpty()) return;
    const TRect &g = Layout.GripRect;
    const bool glyphWanted = FAddSizeGrid || CornerAtSizableBottomRight();
    // State 0 of the grip item is the background and state 1 the glyph.
    TSkinItemState *back = SizeGripItem ? SizeGripItem->SelectState(0, true, GripHot, false) : nullptr;
    if (back)
        DrawState(back, DC, g);
    else
        PaintBackground(DC, g);
    // The glyph appears only with AddSizeGrid or when the corner sits at a sizable window's
    // corner; otherwise only the background is drawn.
    if (!glyphWanted) return;
    TSkinItemState *glyph = SizeGripItem ? SizeGripItem->SelectState(1, true, GripHot, false) : nullptr;
    const int gw = glyph ? glyph->GetWidth() : 0, gh = glyph ? glyph->GetHeight() : 0;
    const bool left = (ExStyle & WS_EX_LEFTSCROLLBAR) != 0;
    // A skin glyph goes to the bottom-right at its own size; failing that the themed size box is
    // drawn, else the classic frame control.
    if (gw > 0 && gh > 0) {
        DrawState(glyph, DC, TRect(g.Right - gw, g.Bottom - gh, g.Right, g.Bottom));
    } else if (ThemeServices()->ThemesEnabled() && ThemeServices()->Theme(teScrollBar)) {
        ThemeServices()->DrawElement(
            DC, ThemeServices()->GetElementDetails(teScrollBar, SBP_SIZEBOX, left ? SZB_LEFTALIGN : SZB_RIGHTALIGN), g);
    } else {
        RECT rc = g;
        // With WS_EX_LEFTSCROLLBAR the left-side variant is chosen, as SZB_LEFTALIGN is in the
        // themed branch.
        DrawFrameControl(DC, &rc, DFC_SCROLL, left ? DFCS_SCROLLSIZEGRIPRIGHT : DFCS_SCROLLSIZEGRIP);
    }
}
