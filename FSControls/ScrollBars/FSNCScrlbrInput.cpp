// TNCScrollBar input: hot and pressed elements, arrow and page clicks with auto-repeat, the thumb
// and grip drag loops, and the non-client painting messages that must leave the bars to us.
#include "FSNCScrlbr.h"
#include "FSCommon.h"
#include "Threads.h"
#include <commctrl.h>
#include <windowsx.h>

// State of one running drag loop. BeforeMessage sets its flags and RunDragLoop reads them between
// messages. Loops nest through Outer, and FLoop points at the innermost.
struct TNCScrollBar::TDragLoop {
    bool End = false;         // WM_CANCELMODE or the capture went elsewhere
    bool Destroyed = false;   // the window is being destroyed
    bool Quit = false;        // WM_QUIT came: posted again once the loop is over
    WPARAM QuitCode = 0;
    TDragLoop *Outer = nullptr;
};

namespace {

TPoint LParamPoint(LPARAM LParam) { return TPoint(GET_X_LPARAM(LParam), GET_Y_LPARAM(LParam)); }

TPoint ScreenToClientOf(HWND Wnd, const TPoint &P)
{
    POINT p{P.X, P.Y};
    ScreenToClient(Wnd, &p);
    return TPoint(p.x, p.y);
}

// The left button as the user holds it (the physical one, whichever side it is on).
bool PrimaryButtonDown()
{
    return GetKeyState(GetSystemMetrics(SM_SWAPBUTTON) ? VK_RBUTTON : VK_LBUTTON) < 0;
}

UINT FirstRepeatDelay()
{
    // With the caret blinking switched off the blink time is INFINITE; repeat as by default then.
    const UINT blink = GetCaretBlinkTime();
    // Example: a blink time of 530 gives a first repeat after 530 ms. A 0 (GetCaretBlinkTime's
    // failure value) or anything above 5000 gives 500.
    return blink == 0 || blink > 5000 ? 500 : blink;
}

} // namespace

// Returns true when the previous procedure is to handle M, with AfterMessage following, and false
// when M was dealt with here. The first switch runs even while the bars are inactive, so a running
// drag loop always learns of destruction, cancellation or lost capture.
bool TNCScrollBar::BeforeMessage(TMessage &M)
{
    switch (M.Msg) {
    case WM_DESTROY:
    case WM_NCDESTROY:
        for (TDragLoop *l = FLoop; l; l = l->Outer) l->Destroyed = true;
        if (M.Msg == WM_NCDESTROY) {
            StopTimer();
            UnlinkWindow();
            return TSkinControl::BeforeMessage(M);
        }
        break;
    case WM_CANCELMODE:
        if (FLoop) FLoop->End = true;
        break;
    case WM_CAPTURECHANGED:
        // lParam is the window taking the capture. Capture passing to this window itself keeps the
        // loop running.
        if (FLoop && reinterpret_cast<HWND>(M.LParam) != Handle) FLoop->End = true;
        break;
    }
    if (!Link.Active) return TSkinControl::BeforeMessage(M);

    switch (M.Msg) {
    case WM_NCMOUSEMOVE:
        // wParam holds the hit-test code and lParam a screen point. MouseMove measures along the
        // bar in client coordinates.
        return MouseMove(UINT(M.WParam), ScreenToClientOf(Handle, LParamPoint(M.LParam)));
    case WM_MOUSEMOVE: {
        // The bar rectangles are in window coordinates: the client point is converted first.
        const TPoint client = LParamPoint(M.LParam);
        POINT s{client.X, client.Y};
        ClientToScreen(Handle, &s);
        TPoint w(s.x, s.y);
        ScreenToWindowPoint(Handle, w);
        // WM_MOUSEMOVE carries no hit-test code, so one is derived from the current layout.
        UpdateLayoutNow();
        UINT hit = HTNOWHERE;
        if (Layout.VertRect.Contains(w))
            hit = HTVSCROLL;
        else if (Layout.HorzRect.Contains(w))
            hit = HTHSCROLL;
        else if (FAddSizeGrid && Layout.GripVisible && Layout.GripRect.Contains(w))
            hit = HTBOTTOMRIGHT;
        return MouseMove(hit, client);
    }
    case WM_NCMOUSELEAVE:
    case WM_MOUSELEAVE:
        return MouseLeave(M);
    case WM_NCLBUTTONDOWN:
    case WM_NCLBUTTONDBLCLK:
        return ButtonDown(M);
    case WM_TIMER: {
        if (M.WParam != NCScrollTimerId) return true;
        if (!TimerActive || !ScrollMessage || !PrimaryButtonDown()) {
            // The release went to another window: the repeat ends here.
            StopTimer();
            return false;
        }
        // The sent scroll message may free this object. The local copy keeps the flag readable,
        // and wnd keeps the handle.
        const std::shared_ptr<bool> alive = Alive;
        const HWND wnd = Handle;
        SendMessageW(wnd, ScrollMessage, MAKEWPARAM(ScrollCode, 0), 0);
        // Re-arming the same id replaces the first delay with 50 ms: after a first wait of, say,
        // 500 ms, the step repeats about 20 times a second.
        if (*alive && TimerActive && IsWindow(wnd)) SetTimer(wnd, NCScrollTimerId, 50, nullptr);
        return false;
    }
    case WM_NCLBUTTONUP: {
        StopTimer();
        UseTrackPos = false;
        const bool wasPressed = PressedPart != npNone;
        PressedPart = npNone;
        // On a bar, the previous procedure gets the release first, and our bars are then drawn
        // over whatever it painted.
        if (M.WParam == HTHSCROLL || M.WParam == HTVSCROLL) {
            const std::shared_ptr<bool> alive = Alive;
            CallPrevious(M);
            if (*alive) Repaint();
            return false;
        }
        if (wasPressed) Repaint();
        return true;
    }
    case WM_LBUTTONUP:
        StopTimer();
        // A client release after a press on our bars is forwarded and followed by a repaint.
        // Otherwise it passes on untouched.
        if (PressedPart != npNone) {
            PressedPart = npNone;
            const std::shared_ptr<bool> alive = Alive;
            CallPrevious(M);
            if (*alive) Repaint();
            return false;
        }
        return true;
    case WM_HSCROLL:
    case WM_VSCROLL:
        return ScrollMessageArrived(M);
    case WM_NCPAINT:
        return NCPaint(M);
    case WM_PRINT:
        return Print(M);
    case LVM_DELETEALLITEMS:
        if (!AttachedControl) return true;
        {
            // Each range change of the emptying list would repaint the bars.
            const std::shared_ptr<bool> alive = Alive;
            // Suspended is cleared only if the object survived the deletion.
            Link.Suspended = TRUE;
            CallPrevious(M);
            if (*alive) Link.Suspended = FALSE;
        }
        // Returns false because CallPrevious has already run. Returning true would have the
        // dispatcher forward the message a second time.
        return false;
    }
    return TSkinControl::BeforeMessage(M);
}

void TNCScrollBar::AfterMessage(TMessage &M)
{
    switch (M.Msg) {
    case WM_WINDOWPOSCHANGED:
        if (Link.Active && !AttachedControl) Repaint();
        break;
    case WM_NCDESTROY:
        StopTimer();
        break;
    case CM_SKINCHANGED:
        RefreshSkin();
        RedrawFrame();
        break;
    case WM_NCACTIVATE:
        // The system repaints the whole frame, bars included.
        if (Link.Active) Repaint();
        break;
    case WM_SETTEXT:
        // WS_CAPTION is two style bits, so both must be set. Only a window with a title bar
        // repaints its bars on a text change.
        if (Link.Active && (GetWindowLongW(Handle, GWL_STYLE) & WS_CAPTION) == WS_CAPTION) Repaint();
        break;
    default:
        TSkinControl::AfterMessage(M);
    }
}

// ---- Mouse over the bars ------------------------------------------------------------------------

bool TNCScrollBar::MouseMove(UINT HitCode, const TPoint &ClientPt)
{
    // Returns false when the move was over a bar or the corner and was handled here, true to pass
    // it on. Over the corner, the sizing cursor is set directly only while this window holds
    // capture, and the replaced cursor is kept for restoring.
    if ((HitCode == HTBOTTOMLEFT || HitCode == HTBOTTOMRIGHT) && FAddSizeGrid) {
        if (!GripHot) {
            GripHot = true;
            if (GetCapture() == Handle) SavedCursor = SetCursor(LoadCursorW(nullptr, IDC_SIZENWSE));
        }
        HotPart = npNone;
        Repaint();
        // TME_NONCLIENT asks for WM_NCMOUSELEAVE when the pointer leaves the non-client area, and
        // MouseLeave uses it to clear the hot state.
        TRACKMOUSEEVENT tme{sizeof(tme), TME_LEAVE | TME_NONCLIENT, Handle, HOVER_DEFAULT};
        TrackMouseEvent(&tme);
        return false;
    }
    if (GripHot) {
        GripHot = false;
        if (SavedCursor) SetCursor(SavedCursor);
        SavedCursor = nullptr;
    }
    const int old = HotPart;
    bool handled = true;
    if (HitCode == HTHSCROLL || HitCode == HTVSCROLL) {
        const TNCBar bar = HitCode == HTHSCROLL ? nbHorizontal : nbVertical;
        UpdateLayoutNow();
        UpdateBarMetricsNow(bar);
        // Track hits (codes 2 and 3) and -1 leave no part hot.
        const int hit = HitTestBar(bar == nbHorizontal ? ClientPt.X : ClientPt.Y, Metrics[bar]);
        if (bar == nbHorizontal)
            HotPart = hit == 0 ? npLeftArrow : hit == 1 ? npRightArrow : hit == 5 ? npHorzThumb : npNone;
        else
            HotPart = hit == 0 ? npUpArrow : hit == 1 ? npDownArrow : hit == 5 ? npVertThumb : npNone;
    } else {
        handled = false;
    }
    if (HotPart != old) Repaint();
    if (HotPart != npNone) {
        TRACKMOUSEEVENT tme{sizeof(tme), TME_LEAVE | TME_NONCLIENT, Handle, HOVER_DEFAULT};
        TrackMouseEvent(&tme);
    }
    return !handled;
}

// Returns true to pass the leave on untouched. Returns false when it was forwarded here and the
// hot, pressed and corner states were cleared.
bool TNCScrollBar::MouseLeave(TMessage &M)
{
    const std::shared_ptr<bool> alive = Alive;
    if (HotPart != npNone || GripHot) {
        POINT p;
        GetCursorPos(&p);
        TPoint w(p.x, p.y);
        ScreenToWindowPoint(Handle, w);
        UpdateLayoutNow();
        // A leave arriving while the pointer is still over a bar, such as the client-area leave
        // when moving onto a bar, keeps the hot part.
        if (HotPart != npNone && (Layout.HorzRect.Contains(w) || Layout.VertRect.Contains(w))) return true;
        StopTimer();
        // The previous procedure may free this object, so Alive is checked before any state is
        // touched.
        CallPrevious(M);
        if (!*alive) return false;
        HotPart = npNone;
        PressedPart = npNone;
        if (GripHot) {
            GripHot = false;
            if (SavedCursor) SetCursor(SavedCursor);
            SavedCursor = nullptr;
        }
        Repaint();
        return false;
    }
    if (M.Msg == WM_NCMOUSELEAVE) {
        // The system's hover tracking may have drawn its own bar: ours goes back on top.
        CallPrevious(M);
        if (*alive) Repaint();
        return false;
    }
    return true;
}

// Returns true to let the previous procedure take the press: other hit codes, a corner without
// FAddSizeGrid, or a thumb without LiveTracking. Returns false when the press was handled here.
bool TNCScrollBar::ButtonDown(TMessage &M)
{
    const TPoint screen = LParamPoint(M.LParam);
    const TPoint pt = ScreenToClientOf(Handle, screen);
    UINT msg = 0;
    TNCBar bar = nbVertical;
    int hit = -1;
    const int oldPressed = PressedPart;
    switch (M.WParam) {
    case HTHSCROLL:
    case HTVSCROLL:
        bar = M.WParam == HTHSCROLL ? nbHorizontal : nbVertical;
        msg = bar == nbHorizontal ? WM_HSCROLL : WM_VSCROLL;
        UpdateLayoutNow();
        UpdateBarMetricsNow(bar);
        hit = HitTestBar(bar == nbHorizontal ? pt.X : pt.Y, Metrics[bar]);
        // The corner square carved out of the vertical bar.
        if (hit == -1) {
            if (FAddSizeGrid) GripDrag(screen);
            return false;
        }
        if (!Metrics[bar].Scrollable) return false;
        if (bar == nbHorizontal)
            PressedPart = hit == 0 ? npLeftArrow : hit == 1 ? npRightArrow : hit == 5 ? npHorzThumb : npNone;
        else
            PressedPart = hit == 0 ? npUpArrow : hit == 1 ? npDownArrow : hit == 5 ? npVertThumb : npNone;
        break;
    case HTBOTTOMLEFT:
    case HTBOTTOMRIGHT:
        if (!FAddSizeGrid) return true;
        GripDrag(screen);
        return false;
    default:
        return true;
    }
    if (PressedPart != oldPressed) Repaint();
    // Hits 0 to 3 are the arrows and the track on either side of the thumb. Example: a click below
    // a vertical thumb hits 3, sends SB_PAGEDOWN at once, and the timer repeats it.
    if (hit >= 0 && hit <= 3) {
        // Line and page codes equal the hit codes.
        const std::shared_ptr<bool> alive = Alive;
        const HWND wnd = Handle;
        ScrollCode = UINT(hit);
        SendMessageW(wnd, msg, MAKEWPARAM(hit, 0), 0);
        if (!*alive || !IsWindow(wnd)) return false;
        ScrollMessage = msg;
        SetTimer(wnd, NCScrollTimerId, FirstRepeatDelay(), nullptr);
        TimerActive = true;
        return false;
    }
    // The thumb.
    UseTrackPos = true;
    DragThumbPos = Metrics[bar].ThumbPos;
    DragStart = screen;
    if (!LiveTracking) return true;
    ThumbDrag(bar, msg);
    return false;
}

bool TNCScrollBar::ScrollMessageArrived(TMessage &M)
{
    // A scroll-bar control's messages (lParam: its window) are not about our bars.
    if (M.LParam) return true;
    // The code is mirrored into PressedPart before the message is handled, so a repaint during
    // handling shows the matching part pressed, whoever sent it.
    const bool vert = M.Msg == WM_VSCROLL;
    const UINT code = LOWORD(M.WParam);
    switch (code) {
    case SB_LINEUP:
        PressedPart = vert ? npUpArrow : npLeftArrow;
        break;
    case SB_LINEDOWN:
        PressedPart = vert ? npDownArrow : npRightArrow;
        break;
    case SB_PAGEUP:
    case SB_PAGEDOWN:
        PressedPart = npNone;
        break;
    case SB_THUMBPOSITION:
    case SB_THUMBTRACK:
        PressedPart = vert ? npVertThumb : npHorzThumb;
        break;
    }
    const std::shared_ptr<bool> alive = Alive;
    // After a thumb track the bars repaint at once. SB_ENDSCROLL clears the pressed part and the
    // track position.
    CallPrevious(M);
    if (!*alive) return false;
    if (code == SB_THUMBTRACK) {
        Repaint();
    } else if (code == SB_ENDSCROLL) {
        PressedPart = npNone;
        UseTrackPos = false;
        Repaint();
    }
    return false;
}

// ---- Drag loops ---------------------------------------------------------------------------------

bool TNCScrollBar::RunDragLoop(TDragLoop &Loop, HWND Wnd, const std::function<bool(MSG &)> &OnMessage)
{
    // Pushes Loop onto the FLoop chain and pumps messages until one of these happens: the object
    // or window is gone, Loop.End is set, capture is lost, WM_QUIT arrives (only recorded, for the
    // caller to post again), or OnMessage returns true. Returns false when the object or window
    // went away.
    const std::shared_ptr<bool> alive = Alive;
    Loop.Outer = FLoop;
    FLoop = &Loop;
    auto gone = [&] { return !*alive || Loop.Destroyed || !IsWindow(Wnd); };
    bool whole = true;
    try {
        for (;;) {
            if (gone()) {
                whole = false;
                break;
            }
            if (Loop.End || GetCapture() != Wnd) break;
            MSG msg;
            if (!PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
                // Worker threads' synchronised calls keep running while the user drags.
                if (IsMainThread()) CheckSynchronize();
                HANDLE sync = SyncEvent();
                // With the queue empty, the loop waits up to 100 ms for input or the
                // synchronisation event, then looks again.
                MsgWaitForMultipleObjects(1, &sync, FALSE, 100, QS_ALLINPUT);
                continue;
            }
            if (msg.message == WM_QUIT) {
                Loop.Quit = true;
                Loop.QuitCode = msg.wParam;
                break;
            }
            if (OnMessage(msg)) {
                whole = !gone();
                break;
            }
        }
    } catch (...) {
        if (*alive) FLoop = Loop.Outer;
        throw;
    }
    if (*alive) FLoop = Loop.Outer;
    return whole;
}

// Moves the thumb with the pointer while this window holds capture. SB_THUMBTRACK goes out only
// when the new offset maps to a new position; otherwise only the thumb is redrawn. After the loop
// ends, finish sends SB_THUMBPOSITION and then SB_ENDSCROLL.
void TNCScrollBar::ThumbDrag(TNCBar Bar, UINT Msg)
{
    const HWND wnd = Handle;
    const std::shared_ptr<bool> alive = Alive;
    UpdateLayoutNow();
    UpdateBarMetricsNow(Bar);
    DragThumbPos = Metrics[Bar].ThumbPos;
    Tracking = true;
    TrackingBar = Bar;
    // Because lastSent starts at the current track position, a drag that never changes the
    // position sends no SB_THUMBTRACK.
    int lastSent = ScrollInfo[Bar].nTrackPos;
    Link.TrackPos = lastSent;
    SetCapture(wnd);
    TDragLoop loop;

    // The closing messages, from locals only: they go out also when this object went away while
    // its window lives on, and not at all once the window is gone.
    auto finish = [&] {
        if (!IsWindow(wnd) || loop.Destroyed) return;
        if (*alive) Link.TrackPos = lastSent;
        // Still tracking: a window that reads the track position on SB_THUMBPOSITION gets the
        // position the thumb was dropped at.
        SendMessageW(wnd, Msg, MAKEWPARAM(SB_THUMBPOSITION, WORD(lastSent)), 0);
        if (*alive) Tracking = false;
        if (IsWindow(wnd) && !loop.Destroyed) SendMessageW(wnd, Msg, MAKEWPARAM(SB_ENDSCROLL, 0), 0);
        if (GetCapture() == wnd) ReleaseCapture();
    };
    try {
        RunDragLoop(loop, wnd, [&](MSG &m) {
            const bool move =
                m.message == WM_NCMOUSEMOVE || (m.message == WM_MOUSEMOVE && (m.wParam & MK_LBUTTON));
            if (move && m.hwnd == wnd) {
                // The queued point is on the screen, like DragStart (a client move's lParam is not).
                const int delta = Bar == nbHorizontal ? m.pt.x - DragStart.X : m.pt.y - DragStart.Y;
                int offset = delta + DragThumbPos;
                const int pos = ThumbDragPosition(offset, ScrollInfo[Bar], Metrics[Bar]);
                Metrics[Bar].ThumbPos = offset;
                if (pos == lastSent) {
                    Repaint();
                } else {
                    Link.TrackPos = pos;
                    lastSent = pos;
                    SendMessageW(wnd, Msg, MAKEWPARAM(SB_THUMBTRACK, WORD(pos)), 0);
                }
                return false;
            }
            if (m.message == WM_MOUSEMOVE && m.hwnd == wnd) return true;   // the button is up
            TranslateMessage(&m);
            DispatchMessageW(&m);
            return m.message == WM_LBUTTONUP || m.message == WM_NCLBUTTONUP;
        });
    } catch (...) {
        finish();
        if (*alive) Tracking = false;
        if (loop.Quit) PostQuitMessage(int(loop.QuitCode));
        throw;
    }
    finish();
    if (*alive && !IsWindow(wnd)) Tracking = false;
    // The WM_QUIT the loop took from the queue is posted again, so the caller's message loop ends
    // too.
    if (loop.Quit) PostQuitMessage(int(loop.QuitCode));
}

// Resizes the window to its starting size plus the pointer's screen movement since Start. Example:
// a 300 x 200 window dragged from (500, 400) to (520, 390) becomes 320 x 190.
void TNCScrollBar::GripDrag(const TPoint &Start)
{
    const HWND wnd = Handle;
    const std::shared_ptr<bool> alive = Alive;
    const bool left = (GetWindowLongW(wnd, GWL_EXSTYLE) & WS_EX_LEFTSCROLLBAR) != 0;
    const HCURSOR previous = SetCursor(LoadCursorW(nullptr, left ? IDC_SIZENESW : IDC_SIZENWSE));
    SetCapture(wnd);
    RECT wr{};
    GetWindowRect(wnd, &wr);
    const int width = wr.right - wr.left, height = wr.bottom - wr.top;
    TPoint last = Start;
    TDragLoop loop;
    auto finish = [&] {
        if (!IsWindow(wnd) || loop.Destroyed) return;
        SetCursor(previous);
        if (*alive) Repaint();
        if (GetCapture() == wnd) ReleaseCapture();
    };
    try {
        RunDragLoop(loop, wnd, [&](MSG &m) {
            const bool move =
                m.message == WM_NCMOUSEMOVE || (m.message == WM_MOUSEMOVE && (m.wParam & MK_LBUTTON));
            if (move) {
                if (m.pt.x != last.X || m.pt.y != last.Y) {
                    last = TPoint(m.pt.x, m.pt.y);
                    SetWindowPos(wnd, nullptr, 0, 0, width + last.X - Start.X, height + last.Y - Start.Y,
                                 SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE | SWP_NOCOPYBITS | SWP_FRAMECHANGED);
                    // Paints the resized window at once, so it keeps up with the pointer during
                    // the drag.
                    UpdateWindow(wnd);
                }
                return false;
            }
            // A client move without the button, a release or Esc end it; the size reached stays.
            if (m.message == WM_MOUSEMOVE || m.message == WM_LBUTTONUP || m.message == WM_NCLBUTTONUP) return true;
            if (m.message == WM_KEYDOWN && m.wParam == VK_ESCAPE) return true;
            TranslateMessage(&m);
            DispatchMessageW(&m);
            return false;
        });
    } catch (...) {
        finish();
        if (loop.Quit) PostQuitMessage(int(loop.QuitCode));
        throw;
    }
    finish();
    if (loop.Quit) PostQuitMessage(int(loop.QuitCode));
}

// ---- Non-client painting messages ----------------------------------------------------------------

bool TNCScrollBar::NCPaint(TMessage &M)
{
    // The update region, minus the bar and corner rectangles in screen coordinates, goes to the
    // previous procedure as wParam, so the frame painting leaves our bars alone. PaintNC then
    // draws the bars.
    RECT wr{};
    if (!GetWindowRect(Handle, &wr)) return true;
    UpdateLayoutNow();
    HRGN region = CreateRectRgn(0, 0, 0, 0);
    if (!region) return true;
    // A wParam of 1 means the whole frame: the window region moved to screen coordinates, or else
    // the window rectangle.
    if (M.WParam <= 1) {
        if (GetWindowRgn(Handle, region) != ERROR)
            OffsetRgn(region, wr.left, wr.top);
        else
            SetRectRgn(region, wr.left, wr.top, wr.right + 1, wr.bottom + 1);
    } else if (CombineRgn(region, reinterpret_cast<HRGN>(M.WParam), nullptr, RGN_COPY) == ERROR) {
        SetRectRgn(region, wr.left, wr.top, wr.right + 1, wr.bottom + 1);
    }
    for (TRect r : {Layout.HorzRect, Layout.VertRect, Layout.GripVisible ? Layout.GripRect : TRect()}) {
        if (r.IsEmpty()) continue;
        r.Offset(wr.left, wr.top);
        if (HRGN cut = CreateRectRgnIndirect(r.AsRECT())) {
            CombineRgn(region, region, cut, RGN_DIFF);
            DeleteObject(cut);
        }
    }
    const std::shared_ptr<bool> alive = Alive;
    const WPARAM saved = M.WParam;
    M.WParam = reinterpret_cast<WPARAM>(region);
    CallPrevious(M);
    M.WParam = saved;
    // The system's frame painting may have taken the region over (GetDCEx with an intersecting
    // region deletes it at ReleaseDC, as Wine does): delete it only while it is still ours.
    if (GetObjectType(region) == OBJ_REGION) DeleteObject(region);
    if (*alive) PaintNC(nullptr, nullptr);
    return false;
}

// Without PRF_NONCLIENT, or for a hidden window under PRF_CHECKVISIBLE, the message passes on.
// Otherwise the bars are clipped out while the previous procedure prints, then PaintNC draws them
// on the same DC.
bool TNCScrollBar::Print(TMessage &M)
{
    HDC dc = reinterpret_cast<HDC>(M.WParam);
    if (!dc || !(M.LParam & PRF_NONCLIENT)) return true;
    if ((M.LParam & PRF_CHECKVISIBLE) && !IsWindowVisible(Handle)) return true;
    UpdateLayoutNow();
    const int state = SaveDC(dc);
    for (const TRect &r : {Layout.HorzRect, Layout.VertRect, Layout.GripVisible ? Layout.GripRect : TRect()})
        if (!r.IsEmpty()) ExcludeClipRect(dc, r.Left, r.Top, r.Right, r.Bottom);
    const std::shared_ptr<bool> alive = Alive;
    CallPrevious(M);
    RestoreDC(dc, state);
    if (*alive) PaintNC(dc, nullptr);
    return false;
}
