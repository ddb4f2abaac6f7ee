// The base form's non-client area: frame widths, size calculation, hit testing, the double-buffered
// frame paint, caption-button mouse handling, the system menu and the messages whose default
// handling would paint the system's caption over ours.
#include "FSCommon.h"
#include "FormBase.h"
#include "Seams.h"

namespace {

bool IsBorderCode(WPARAM Hit) { return Hit == HTGROWBOX || (Hit >= HTLEFT && Hit <= HTBOTTOMRIGHT); }

// The visible style bit taken out of a window for a scope; put back only when it was set.
class TInvisibleScope {
public:
    // A null handle reads as style 0, so the scope records the window as hidden and changes
    // nothing on either end.
    explicit TInvisibleScope(HWND Wnd) : FWnd(Wnd)
    {
        const LONG style = Wnd ? GetWindowLongW(Wnd, GWL_STYLE) : 0;
        FWasVisible = (style & WS_VISIBLE) != 0;
        if (FWasVisible) SetWindowLongW(Wnd, GWL_STYLE, style & ~WS_VISIBLE);
    }
    // IsWindow guards against the window being destroyed while the scope was open; then nothing is
    // put back.
    ~TInvisibleScope()
    {
        if (FWasVisible && IsWindow(FWnd))
            SetWindowLongW(FWnd, GWL_STYLE, GetWindowLongW(FWnd, GWL_STYLE) | WS_VISIBLE);
    }
    // Copying is deleted so two scopes can never both restore the same saved bit.
    TInvisibleScope(const TInvisibleScope &) = delete;
    TInvisibleScope &operator=(const TInvisibleScope &) = delete;

private:
    HWND FWnd;
    bool FWasVisible = false;
};

} // namespace

// ---- Pure layout ----------------------------------------------------------------------------------

LRESULT NCHitTestRule(const TNCHitInput &In)
{
    // Starts from the platform's own hit code, and each later step may override it. The order is
    // the rule: caption band, then child controls, then the platform's caption-button codes folded
    // into HTCAPTION, then skinned buttons, then sizing borders.
    LRESULT r = In.Platform;
    const int x = In.Point.X, y = In.Point.Y;
    if (y >= In.Top && y < In.CaptionHeight) r = HTCAPTION;
    if (In.ChildControl) r = HTCLIENT;
    // The platform's caption-button codes refer to buttons the skin replaces, so they are treated
    // as plain caption to keep the default handler from acting on them.
    if (r == HTSYSMENU || r == HTMINBUTTON || r == HTMAXBUTTON || r == HTCLOSE || r == HTHELP) r = HTCAPTION;
    // The first visible button containing the point wins, so the list order decides overlaps. A
    // disabled system icon still drags like caption; any other disabled button returns HTOBJECT,
    // which takes no action.
    for (const TNCHitButton &b : In.Buttons) {
        if (!b.Visible || !b.Bounds.Contains(In.Point)) continue;
        if (b.Enabled) return b.HitCode;
        return b.SystemIcon ? HTCAPTION : HTOBJECT;
    }
    // Sizing borders are only reported for sizeable styles and never while maximized. They win
    // over the caption and child-control codes but not over a button hit.
    if ((In.BorderStyle == bsSizeable || In.BorderStyle == bsSizeToolWin) && !In.Maximized) {
        const int W = In.Width, H = In.Height;
        // Right and bottom borders count their full width (x >= W - Right).
        const bool left = x < In.Left, top = y < In.Top, right = x >= W - In.Right, bottom = y >= H - In.Bottom;
        if (left && top) return HTTOPLEFT;
        if (right && top) return HTTOPRIGHT;
        if (right && bottom) return HTBOTTOMRIGHT;
        if (left && bottom) return HTBOTTOMLEFT;
        if (left) return HTLEFT;
        if (top) return HTTOP;
        if (right) return HTRIGHT;
        if (bottom) return HTBOTTOM;
    }
    return r;
}

void MaximizedGeometry(const TRect &WorkArea, const TRect &MonitorRect, const TNCMetrics &System, POINT &Position,
                       POINT &Size)
{
    // The system frame is pushed off the work area's edges. Work area (0,0,1920,1040), monitor
    // (0,0,1920,1080) and a frame of 8 give position (-8,-8) and size (1936,1056).
    Position.x = WorkArea.Left - MonitorRect.Left - System.Left();
    Position.y = WorkArea.Top - MonitorRect.Top - System.Top();
    Size.x = WorkArea.Width() + 2 * System.Right();
    Size.y = WorkArea.Height() + 2 * System.Bottom();
}

// ---- Metrics and coordinates ----------------------------------------------------------------------

void TBaseForm::RecalcSystemMetrics()
{
    // The metrics are saved before they are overwritten, so FPreviousSystemMetrics holds the
    // values from the last call.
    FPreviousSystemMetrics->Assign(FSystemNCMetrics);
    FSmallCaptionMetric = GetSystemMetrics(SM_CYSMCAPTION);
    FCaptionMetric = GetSystemMetrics(SM_CYCAPTION);
    FMenuMetric = GetSystemMetrics(SM_CYMENU);
    FDlgFrameX = GetSystemMetrics(SM_CXDLGFRAME);
    FDlgFrameY = GetSystemMetrics(SM_CYDLGFRAME);
    FFrameX = GetSystemMetrics(SM_CXFRAME);
    FFrameY = GetSystemMetrics(SM_CYFRAME);

    TFormBorderStyle style = BorderStyle();
    bool small = false;
    // The live window's WS_EX_TOOLWINDOW bit overrides the declared border style in both
    // directions, so metrics match what the system actually draws. Without a handle the declared
    // style is used as is.
    if (HWND h = WindowHandle()) {
        const bool tool = (GetWindowLongW(h, GWL_EXSTYLE) & WS_EX_TOOLWINDOW) != 0;
        if (tool) {
            if (style == bsSingle || style == bsDialog) style = bsToolWindow;
            if (style == bsSizeable) style = bsSizeToolWin;
        } else {
            if (style == bsToolWindow) style = bsDialog;
            if (style == bsSizeToolWin) style = bsSizeable;
        }
    }
    small = style == bsToolWindow || style == bsSizeToolWin;
    // BeginUpdate and EndUpdate bracket the change so SetAll is applied as one update.
    FSystemNCMetrics->BeginUpdate();
    if (style == bsNone) {
        FCaptionMetric = 0;
        // bsNone zeroes every frame width but keeps the caption height already stored.
        FSystemNCMetrics->SetAll(0, 0, 0, 0, FSystemNCMetrics->CaptionHeight());
    } else {
        const int caption = small ? FSmallCaptionMetric : FCaptionMetric;
        // Sizeable styles use the thick sizing frame; every other framed style uses the dialog
        // frame widths.
        if (style == bsSizeable || style == bsSizeToolWin)
            FSystemNCMetrics->SetAll(FFrameX, FFrameY, FFrameX, FFrameY, caption);
        else
            FSystemNCMetrics->SetAll(FDlgFrameX, FDlgFrameY, FDlgFrameX, FDlgFrameY, caption);
    }
    FSystemNCMetrics->EndUpdate();
}

bool TBaseForm::IsNCSkinned() const
{
    HWND h = WindowHandle();
    // Skinned painting needs a live, non-minimized window with the skin both enabled and active;
    // every non-client handler below falls back to default behaviour when this is false.
    return h && !IsIconic(h) && FSkinEnabled && FSkinActive;
}

bool TBaseForm::IsSizeable() const { return BorderStyle() == bsSizeable || BorderStyle() == bsSizeToolWin; }

bool TBaseForm::NCNarrowerThanSystem() const
{
    const TNCMetrics &n = *FNCMetrics, &s = *FSystemNCMetrics;
    // Top and caption are compared as one sum, so a thinner top edge balanced by a taller caption
    // does not count as narrower.
    return n.Left() < s.Left() || n.Right() < s.Right() || n.Bottom() < s.Bottom() ||
           n.Top() + n.CaptionHeight() < s.Top() + s.CaptionHeight();
}

int TBaseForm::CaptionTextReserve() const
{
    // The text reserve doubles when any of the minimize, maximize or restore buttons is visible.
    return (FMinButton->Visible() || FMaxButton->Visible() || FRestoreButton->Visible()) ? 50 : 25;
}

bool TBaseForm::ScreenToWindow(TPoint &P) const { return WindowHandle() && ScreenToWindowPoint(WindowHandle(), P); }
bool TBaseForm::WindowToScreen(TPoint &P) const { return WindowHandle() && WindowToScreenPoint(WindowHandle(), P); }

bool TBaseForm::WindowToClient(TPoint &P) const
{
    if (!WindowToScreen(P)) return false;
    // The point travels window to screen to client, because the platform only converts between
    // screen and client coordinates.
    POINT p{P.X, P.Y};
    ::ScreenToClient(WindowHandle(), &p);
    P = TPoint(p.x, p.y);
    return true;
}

TRect TBaseForm::GetClientRectInWindow() const
{
    // With a handle, the platform's real client rectangle is used; the metric-based calculation
    // below only applies before the window exists.
    if (HWND h = WindowHandle()) {
        RECT cr;
        ::GetClientRect(h, &cr);
        TRect r(cr);
        if (ClientToWindowRect(h, r)) return r;
    }
    const TRect c = GetClientRect();
    int left = FNCMetrics->Left(), top = FNCMetrics->Top() + FNCMetrics->CaptionHeight();
    // Unskinned or frameless forms use the system metrics, and bsNone has no top offset at all.
    if (!(FSkinEnabled && FSkinActive) || BorderStyle() == bsNone) {
        left = FSystemNCMetrics->Left();
        top = BorderStyle() == bsNone ? 0 : FSystemNCMetrics->Top() + FSystemNCMetrics->CaptionHeight();
    }
    return TRect(left, top, left + c.Width(), top + c.Height());
}

TRect TBaseForm::GetClientRect() const
{
    // Only a skinned, framed form without a handle derives its client size from the skin metrics.
    // Each dimension is clamped at 0 so frames wider than the form give an empty rectangle rather
    // than a negative one.
    if (WindowHandle() || !FSkinEnabled || !FSkinActive || BorderStyle() == bsNone) return inherited::GetClientRect();
    const TNCMetrics &n = *FNCMetrics;
    return TRect(0, 0, std::max(0, Width() - n.Left() - n.Right()),
                 std::max(0, Height() - n.Top() - n.CaptionHeight() - n.Bottom()));
}

// ---- Refreshing and painting ----------------------------------------------------------------------

void TBaseForm::RefreshFrame(bool FrameChanged)
{
    // Neither moving nor resizing, this only makes the system recompute the frame when
    // FrameChanged adds SWP_FRAMECHANGED, which sends WM_NCCALCSIZE again.
    if (HWND h = WindowHandle())
        SetWindowPos(h, nullptr, 0, 0, 0, 0,
                     SWP_NOSIZE | SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE | SWP_NOOWNERZORDER |
                         (FrameChanged ? SWP_FRAMECHANGED : 0));
}

void TBaseForm::InvalidateAll()
{
    // RDW_NOFRAME leaves the non-client area out, so only the client area and all children are
    // invalidated and erased.
    if (HWND h = WindowHandle()) RedrawWindow(h, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_ALLCHILDREN | RDW_NOFRAME);
}

void TBaseForm::RepaintNonClient() { PaintNCRegion(nullptr, true, true); }

// A null UpdateRegion paints the whole frame. The window DC and the region returned by
// GetWindowRegion are released here on both the normal and the exception path.
void TBaseForm::PaintNCRegion(HRGN UpdateRegion, bool ExcludeClient, bool DoubleBuffered)
{
    if (!IsNCSkinned()) return;
    HWND h = WindowHandle();
    RECT wr;
    if (!GetWindowRect(h, &wr)) return;
    HDC dc = GetWindowDCEx(h, UpdateRegion);
    if (!dc) return;
    try {
        if (HRGN shape = GetWindowRegion()) {
            // Intersecting with the window's shape keeps painting inside a non-rectangular window.
            ExtSelectClipRgn(dc, shape, RGN_AND);
            DeleteObject(shape);
        }
        PaintNonClient(dc, TRect(0, 0, wr.right - wr.left, wr.bottom - wr.top), &TBaseForm::DrawNC, DoubleBuffered,
                       ExcludeClient);
    } catch (...) {
        ReleaseDC(h, dc);
        throw;
    }
    ReleaseDC(h, dc);
}

void TBaseForm::PaintNonClient(HDC Target, const TRect &Rect, TNCPaintProc Proc, bool DoubleBuffered,
                               bool ExcludeClient)
{
    // The canvas is locked and its current handle saved, because painting borrows the form's own
    // canvas. cleanup restores the handle and the target DC's state on every exit path.
    if (!Target || !Proc) return;
    TCanvas *canvas = Canvas();
    canvas->Lock();
    HDC savedHandle = canvas->HandleAllocated() ? canvas->Handle() : nullptr;
    const int savedTarget = SaveDC(Target);
    HDC memory = nullptr, maskDC = nullptr;
    HBITMAP bitmap = nullptr, mask = nullptr;
    HGDIOBJ oldBitmap = nullptr, oldMask = nullptr;
    auto cleanup = [&] {
        canvas->SetHandle(savedHandle);
        RestoreDC(Target, savedTarget);
        if (memory) {
            SelectObject(memory, oldBitmap);
            DeleteDC(memory);
        }
        if (maskDC) {
            if (oldMask) SelectObject(maskDC, oldMask);
            DeleteDC(maskDC);
        }
        if (bitmap) DeleteObject(bitmap);
        if (mask) DeleteObject(mask);
        canvas->Unlock();
    };
    try {
        const int w = Rect.Width(), h = Rect.Height();
        // Without double buffering the paint procedure draws straight onto the target DC. With
        // double buffering, a zero width or height paints nothing at all.
        if (!DoubleBuffered) {
            canvas->SetHandle(Target);
            (this->*Proc)();
        } else if (w > 0 && h > 0) {
            HDC screen = GetDC(nullptr);
            // The colour bitmap is compatible with the screen DC, while the mask is a 1-bit
            // monochrome bitmap of the same size.
            bitmap = CreateCompatibleBitmap(screen, w, h);
            ReleaseDC(nullptr, screen);
            memory = CreateCompatibleDC(Target);
            mask = CreateBitmap(w, h, 1, 1, nullptr);
            maskDC = CreateCompatibleDC(nullptr);
            // Any failed allocation throws before anything is selected; the handles already
            // created are freed in cleanup.
            if (!bitmap || !memory || !mask || !maskDC) throw EOutOfResources(L"Out of system resources");
            oldBitmap = SelectObject(memory, bitmap);
            oldMask = SelectObject(maskDC, mask);
            canvas->SetHandle(memory);
            PrepareNCDC(Target, ExcludeClient);
            // The mask: black outside the client area (copied), white inside it (kept).
            const RECT r = Rect;
            // The mask's origin is shifted to Rect's corner so that mask coordinates line up with
            // the source coordinates MaskBlt reads.
            SetWindowOrgEx(maskDC, Rect.Left, Rect.Top, nullptr);
            FillRect(maskDC, &r, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
            PrepareNCDC(maskDC, ExcludeClient);
            FillRect(maskDC, &r, static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH)));
            // The mask is deselected before MaskBlt, which needs the bitmap not selected into any
            // DC; clearing oldMask stops cleanup from selecting it back.
            SelectObject(maskDC, oldMask);
            oldMask = nullptr;
            SetWindowOrgEx(memory, Rect.Left, Rect.Top, nullptr);
            PrepareNCDC(memory, ExcludeClient);
            (this->*Proc)();
            // AfterNCPaint runs on the memory DC before the copy, so whatever it draws reaches the
            // target along with the frame.
            AfterNCPaint(memory, ExcludeClient);
            // Source copy where the mask is black, the destination kept where it is white.
            MaskBlt(Target, Rect.Left, Rect.Top, w, h, memory, Rect.Left, Rect.Top, mask, 0, 0, 0xCCAA0000);
        }
    } catch (...) {
        cleanup();
        throw;
    }
    cleanup();
}

// ---- Size calculation and hit testing -------------------------------------------------------------

void TBaseForm::AdjustNCCalcSize(TMessage &Message)
{
    // A new window only gets WM_NCCALCSIZE(FALSE): its rectangle is adjusted as well.
    RECT *r = Message.WParam ? &reinterpret_cast<NCCALCSIZE_PARAMS *>(Message.LParam)->rgrc[0]
                             : reinterpret_cast<RECT *>(Message.LParam);
    // Each edge moves by the difference between the skin width and the system width. System left 8
    // with skin left 4 gives left += -4, so the client area grows 4 pixels into the frame the
    // system reserved.
    if (!r) return;
    const TNCMetrics &n = *FNCMetrics, &s = *FSystemNCMetrics;
    r->left += n.Left() - s.Left();
    r->right += s.Right() - n.Right();
    r->top += n.Top() + n.CaptionHeight() - s.Top() - s.CaptionHeight();
    r->bottom += s.Bottom() - n.Bottom();
    // Clamping keeps the client rectangle from inverting when the skin frame is larger than the
    // window.
    if (r->right < r->left) r->right = r->left;
    if (r->bottom < r->top) r->bottom = r->top;
    if (Message.WParam) {
        auto *p = reinterpret_cast<NCCALCSIZE_PARAMS *>(Message.LParam);
        // Copying the new client rectangle into the destination slot and returning WVR_VALIDRECTS
        // reports which area the system may keep.
        p->rgrc[1] = p->rgrc[0];
        Message.Result = WVR_VALIDRECTS;
    } else {
        Message.Result = 0;
    }
}

std::vector<TCaptionButton *> TBaseForm::ButtonsInHitOrder() const
{
    std::vector<TCaptionButton *> list;
    // The system icon comes first, and only for bsSingle and bsSizeable forms. All five other
    // buttons are always listed, and the hit rule skips the hidden ones.
    if (BorderStyle() == bsSingle || BorderStyle() == bsSizeable) list.push_back(FSysMenuIcon);
    for (TCaptionButton *b : {FMinButton, FMaxButton, FRestoreButton, FCloseButton, FCustomButton}) list.push_back(b);
    return list;
}

void TBaseForm::WMNCHitTest(TMessage &Message)
{
    // The default handler runs first so its result can serve as the platform code the rule starts
    // from.
    inherited::Dispatch(Message);
    if (!IsNCSkinned()) return;
    HWND h = WindowHandle();
    RECT wr;
    if (!GetWindowRect(h, &wr)) return;
    const TPoint screen(MessageX(Message.LParam), MessageY(Message.LParam));
    TNCHitInput in;
    // Screen coordinates become window-relative, the space the button bounds and frame widths are
    // measured in.
    in.Point = TPoint(screen.X - wr.left, screen.Y - wr.top);
    in.Width = wr.right - wr.left;
    in.Height = wr.bottom - wr.top;
    in.Left = FNCMetrics->Left();
    in.Top = FNCMetrics->Top();
    in.Right = FNCMetrics->Right();
    in.Bottom = FNCMetrics->Bottom();
    in.CaptionHeight = FNCMetrics->CaptionHeight();
    in.BorderStyle = BorderStyle();
    in.Maximized = IsZoomed(h) != FALSE;
    in.Platform = Message.Result;
    for (TCaptionButton *b : ButtonsInHitOrder()) {
        // A button without a part to show (the icon shows the form's icon) takes no clicks.
        const bool shown = b->Visible() && (b->ResolvedPart() || b->IsSystemIcon);
        in.Buttons.push_back({b->BoundsRect(), shown, b->Enabled(), b->HitCode, b->IsSystemIcon});
    }
    POINT cp{screen.X, screen.Y};
    ::ScreenToClient(h, &cp);
    // A child control under the point makes the result HTCLIENT unless it is marked csNoStdEvents.
    if (TControl *c = ControlAtPos(TPoint(cp.x, cp.y), false, false, false))
        in.ChildControl = !c->ControlStyle().Contains(csNoStdEvents);
    Message.Result = NCHitTestRule(in);
}

// ---- Caption buttons ------------------------------------------------------------------------------

bool TBaseForm::LayoutButtonsIn(int Width, int Height)
{
    // Positions are computed against the whole window rectangle. A button whose part does not
    // resolve keeps its previous bounds and does not count as changed.
    const TRect window(0, 0, Width, Height);
    bool changed = false;
    for (TCaptionButton *b : {FSysMenuIcon, FMinButton, FRestoreButton, FMaxButton, FCloseButton, FCustomButton})
        if (TSkinItemPart *part = b->ResolvedPart()) {
            const TRect r = part->Position.CalcRect(window);
            if (r != b->BoundsRect()) changed = true;
            b->SetBoundsRect(r);
        }
    return changed;
}

void TBaseForm::LayoutCaptionButtons()
{
    HWND h = WindowHandle();
    if (!h) return;
    RECT wr;
    if (!GetWindowRect(h, &wr)) return;
    // Buttons that moved after the frame was painted are shown at their new places at once.
    if (LayoutButtonsIn(wr.right - wr.left, wr.bottom - wr.top) && IsNCSkinned() && IsWindowVisible(h))
        RepaintNonClient();
}

void TBaseForm::UpdateCaptionButtons()
{
    const TBorderIcons icons = BorderIcons();
    const bool framed = BorderStyle() == bsSingle || BorderStyle() == bsSizeable;
    // This can only hide the system icon, never show it, because the current visibility is part of
    // the condition.
    FSysMenuIcon->SetVisible(FSysMenuIcon->Visible() && icons.Contains(biSystemMenu));
    FMinButton->SetVisible(icons.Contains(biMinimize) && framed);
    // The maximize button follows the minimize button's visibility; it stays visible but disabled
    // when biMaximize is absent. Restore is shown exactly when maximize is hidden on a framed
    // form.
    FMaxButton->SetVisible(FMinButton->Visible() && framed);
    FMaxButton->SetEnabled(FMaxButton->Visible() && icons.Contains(biMaximize));
    FRestoreButton->SetVisible(!FMaxButton->Visible() && framed);
    FCloseButton->SetVisible(icons.Contains(biSystemMenu));
}

void TBaseForm::Resizing(TWindowState State)
{
    inherited::Resizing(State);
    // Resizing is treated as the end of any move or size, so the flag is cleared before the skin
    // check.
    FMovingOrSizing = false;
    if (!FSkinEnabled) return;
    const bool allowed = (BorderStyle() == bsSingle || BorderStyle() == bsSizeable) && BorderIcons().Contains(biMaximize);
    switch (State) {
    case wsNormal:
        FMaxButton->SetVisible(allowed);
        FRestoreButton->SetVisible(false);
        break;
    // Minimizing shows restore but leaves the maximize button as it was.
    case wsMinimized:
        FRestoreButton->SetVisible(allowed);
        break;
    case wsMaximized:
        FMaxButton->SetVisible(false);
        FRestoreButton->SetVisible(allowed);
        break;
    }
    // Layout and the window region are skipped while minimized or while the form is still loading.
    if (State != wsMinimized && !ComponentState().Contains(csLoading)) {
        LayoutCaptionButtons();
        UpdateRegion(true);
    }
}

void TBaseForm::ClickSystemButton(TCaptionButton *Button)
{
    HWND h = WindowHandle();
    // The button's Click runs before the window command, so handlers see the state from before the
    // change.
    Button->Click();
    switch (Button->SysCommand) {
    case SC_MINIMIZE:
        if (h) ShowWindow(h, SW_MINIMIZE);
        // Resizing is called directly so the caption buttons follow the minimize at once.
        Resizing(WindowState());
        break;
    case SC_MAXIMIZE:
        // The maximize command toggles: an already zoomed window is restored instead.
        if (h) ShowWindow(h, IsZoomed(h) ? SW_RESTORE : SW_SHOWMAXIMIZED);
        break;
    case SC_RESTORE:
        if (h) ShowWindow(h, SW_RESTORE);
        break;
    case SC_CLOSE:
        Close();
        break;
    default:
        break;
    }
}

// ---- Mouse ------------------------------------------------------------------------------------------

void TBaseForm::WMNCMouseMove(TMessage &Message)
{
    // The default handler runs first; skinned handling only adds to it.
    inherited::Dispatch(Message);
    if (IsNCSkinned()) {
        const int x = MessageX(Message.LParam), y = MessageY(Message.LParam);
        POINT cp{x, y};
        ::ScreenToClient(WindowHandle(), &cp);
        // The hint system gets a synthetic WM_MOUSEMOVE in client coordinates, so hints work over
        // the skinned frame too.
        TMessage move{WM_MOUSEMOVE, 0, PointToLParam(cp.x, cp.y), 0};
        if (Application) Application->HintMouseMessage(this, move);
        // With swapped mouse buttons the primary button is VK_RBUTTON, so leftDown always tests
        // the primary one.
        const bool leftDown = GetKeyState(GetSystemMetrics(SM_SWAPBUTTON) ? VK_RBUTTON : VK_LBUTTON) < 0;
        bool hit = false;
        // Every button receives the move, with no early exit, so a button the cursor has left can
        // drop its hot state.
        for (TCaptionButton *b : {FSysMenuIcon, FMinButton, FMaxButton, FRestoreButton, FCloseButton, FCustomButton})
            if (b->MouseMove(x, y, leftDown)) hit = true;
        if (hit) {
            // TME_NONCLIENT asks for WM_NCMOUSELEAVE, so the buttons hear when the cursor leaves
            // the frame.
            TRACKMOUSEEVENT tme{sizeof(tme), TME_LEAVE | TME_NONCLIENT, WindowHandle(), HOVER_DEFAULT};
            TrackMouseEvent(&tme);
            Message.Result = 0;
        }
    }
    // Both lines run whether or not the frame is skinned.
    FMouseSeen = true;
    if (FDockedHidden) DockSlide(false);
}

void TBaseForm::CaptionDrag()
{
    ReleaseCapture();
    // Capture is released first, then SC_MOVE combined with HTCAPTION starts the system's move
    // loop as if the caption had been dragged.
    Perform(WM_SYSCOMMAND, SC_MOVE | HTCAPTION, 0);
}

void TBaseForm::SetRedrawLock(bool On)
{
    HWND h = WindowHandle();
    // Repeated calls with the same state do nothing, so the lock and unlock calls stay balanced.
    if (!h || FRedrawLocked == On) return;
    FRedrawLocked = On;
    SendMessageW(h, WM_SETREDRAW, On ? 0 : 1, 0);
}

void TBaseForm::WMNCLButtonDown(TMessage &Message)
{
    if (!IsNCSkinned()) {
        inherited::Dispatch(Message);
        return;
    }
    HWND h = WindowHandle();
    const int x = MessageX(Message.LParam), y = MessageY(Message.LParam);
    // The system icon's MouseDown result is ignored; its press then reaches the HTSYSMENU case
    // through the hit code.
    FSysMenuIcon->MouseDown(x, y);   // shows the menu through the hit code below
    for (TCaptionButton *b : {FMinButton, FMaxButton, FRestoreButton, FCloseButton, FCustomButton})
        if (b->MouseDown(x, y)) {
            Message.Result = 0;
            return;
        }
    switch (Message.WParam) {
    case HTCAPTION:
        BringWindowToTop(h);
        // A maximized window is brought to the top but never dragged.
        if (!IsZoomed(h)) CaptionDrag();
        Message.Result = 0;
        return;
    case HTSYSMENU:
        // FSystemMenuOpen blocks a second menu while one is tracking. The tick count lets
        // WMUninitMenuPopup detect a quick second click on the icon.
        if (!FSystemMenuOpen) {
            FSystemMenuOpen = true;
            FSystemMenuTick = TickCount();
            TPoint p(SystemMenuX, SystemMenuY);
            WindowToScreen(p);
            ShowSystemMenu(h, p.X, p.Y);
            // A menu that could not open sends no WM_UNINITMENUPOPUP.
            FSystemMenuOpen = false;
        }
        Message.Result = 0;
        return;
    case HTMENU:
        inherited::Dispatch(Message);
        // The frame is repainted after the default menu handling has drawn over it.
        RepaintNonClient();
        return;
    default:
        if (IsBorderCode(Message.WParam)) {
            // WM_SETREDRAW(0) clears WS_VISIBLE, and the system's sizing loop does not start for an
            // invisible window: without WM_ENTERSIZEMOVE the press goes in again unlocked.
            FEnteredSizeMove = false;
            // The redraw lock keeps the system from painting its own frame while the sizing loop
            // runs. Both paths unlock it, including an exception thrown by the default handler.
            SetRedrawLock(true);
            try {
                inherited::Dispatch(Message);
            } catch (...) {
                SetRedrawLock(false);
                throw;
            }
            SetRedrawLock(false);
            // FEnteredSizeMove stays false unless it is set during the first dispatch; in that
            // case the press is dispatched a second time with redraw unlocked.
            if (!FEnteredSizeMove && IsWindow(h)) inherited::Dispatch(Message);
            return;
        }
        inherited::Dispatch(Message);
        return;
    }
}

void TBaseForm::WMNCLButtonUp(TMessage &Message)
{
    if (!IsNCSkinned()) {
        inherited::Dispatch(Message);
        return;
    }
    // The redraw lock taken for a border press is released on the matching button-up.
    if (IsBorderCode(Message.WParam)) SetRedrawLock(false);
    // The platform's caption-button codes become HTOBJECT so the default handler takes no system
    // action for buttons the skin draws.
    if (Message.WParam == HTMINBUTTON || Message.WParam == HTMAXBUTTON || Message.WParam == HTCLOSE ||
        Message.WParam == HTHELP)
        Message.WParam = HTOBJECT;
    const int x = MessageX(Message.LParam), y = MessageY(Message.LParam);
    // The system icon gets the release only on bsSingle and bsSizeable forms, the only styles
    // where it takes part in hit testing.
    if (BorderStyle() == bsSingle || BorderStyle() == bsSizeable) FSysMenuIcon->MouseUp(x, y, Message.LParam);
    bool taken = false;
    for (TCaptionButton *b : {FMinButton, FMaxButton, FRestoreButton, FCloseButton, FCustomButton})
        if (b->MouseUp(x, y, Message.LParam)) {
            taken = true;
            break;
        }
    // A button's MouseUp may have closed and destroyed the form, so nothing more touches its
    // state.
    if (ComponentState().Contains(csDestroying)) return;
    for (TCaptionButton *b : {FSysMenuIcon, FMinButton, FMaxButton, FRestoreButton, FCloseButton, FCustomButton})
        b->SetPressed(false);
    // A release no button took goes to the default handler, and capture is released afterwards.
    if (!taken) {
        inherited::Dispatch(Message);
        ReleaseCapture();
    }
}

void TBaseForm::WMNCLButtonDblClk(TMessage &Message)
{
    HWND h = WindowHandle();
    if (IsNCSkinned() && Message.WParam == HTCAPTION) {
        // A double-click on the caption restores a zoomed or minimized window, and maximizes only
        // when the maximize button is visible and enabled. Otherwise it does nothing, but it is
        // still consumed.
        if (IsZoomed(h) || IsIconic(h))
            ShowWindow(h, SW_RESTORE);
        else if (FMaxButton->Visible() && FMaxButton->Enabled())
            ShowWindow(h, SW_SHOWMAXIMIZED);
        Message.Result = 0;
        return;
    }
    inherited::Dispatch(Message);
}

// ---- System menu ----------------------------------------------------------------------------------

void TBaseForm::ShowSystemMenu(HWND Owner, int X, int Y)
{
    HWND h = WindowHandle();
    if (!h) return;
    // The handle is stored so WMInitMenuPopup can recognise this menu. TrackPopupMenuEx does not
    // return until the menu closes.
    FSystemMenuHandle = GetSystemMenu(h, FALSE);
    if (FSystemMenuHandle) TrackPopupMenuEx(FSystemMenuHandle, TPM_RIGHTBUTTON, X, Y, Owner, nullptr);
}

void TBaseForm::WMSysCommand(TMessage &Message)
{
    // At design time every system command keeps its default behaviour.
    if (ComponentState().Contains(csDesigning)) {
        inherited::Dispatch(Message);
        return;
    }
    // Wine sends SC_SIZE plus the border's code (0xF002): compare the command bits only.
    switch (Message.WParam & 0xFFF0) {
    // Window commands from the keyboard or the system menu go through the same buttons as mouse
    // clicks, so the button Click handlers always run.
    case SC_MINIMIZE:
        ClickSystemButton(FMinButton);
        Message.Result = 0;
        return;
    case SC_MAXIMIZE:
        ClickSystemButton(FMaxButton);
        Message.Result = 0;
        return;
    case SC_RESTORE:
        ClickSystemButton(FRestoreButton);
        Message.Result = 0;
        return;
    case SC_CLOSE:
        ClickSystemButton(FCloseButton);
        Message.Result = 0;
        return;
    case SC_KEYMENU:
        // Only Alt+Space opens the skinned system menu; every other SC_KEYMENU is consumed without
        // default handling.
        if (Message.LParam == VK_SPACE) {
            TPoint p(SystemMenuX, SystemMenuY);
            if (WindowToScreen(p)) ShowSystemMenu(WindowHandle(), p.X, p.Y);
        }
        Message.Result = 0;
        return;
    default:
        inherited::Dispatch(Message);
        return;
    }
}

void TBaseForm::DispatchInvisible(TMessage &Message)
{
    // With the visible bit cleared, the default handling cannot paint the system's caption over
    // the skinned one; the scope puts it back when it ends, even on an exception.
    TInvisibleScope scope(WindowHandle());
    inherited::Dispatch(Message);
}

void TBaseForm::WMInitMenuPopup(TMessage &Message)
{
    HWND h = WindowHandle();
    HMENU menu = reinterpret_cast<HMENU>(Message.WParam);
    // Wine's notification for the window menu has HIWORD(lParam) 0: the menu is known by its handle.
    const bool system = HIWORD(Message.LParam) != 0 || (FSystemMenuHandle && menu == FSystemMenuHandle) ||
                        (h && menu == GetSystemMenu(h, FALSE));
    // Menus other than the window menu, an unskinned form or a missing handle get plain default
    // handling.
    if (!system || !FSkinEnabled || !FSkinActive || !h) {
        inherited::Dispatch(Message);
        return;
    }
    DispatchInvisible(Message);
    const bool minimized = IsIconic(h) != FALSE, maximized = IsZoomed(h) != FALSE;
    const bool normal = !minimized && !maximized;
    // Items are enabled from the skinned buttons' state rather than the system's own, so the menu
    // matches what the frame shows.
    auto set = [menu](UINT id, bool on) { EnableMenuItem(menu, id, MF_BYCOMMAND | (on ? MF_ENABLED : MF_GRAYED | MF_DISABLED)); };
    set(SC_MINIMIZE, !minimized && FMinButton->Visible() && FMinButton->Enabled());
    set(SC_SIZE, normal && IsSizeable());
    set(SC_MOVE, normal);
    set(SC_RESTORE, !normal && FRestoreButton->Enabled());
    set(SC_MAXIMIZE, !maximized && FMaxButton->Visible() && FMaxButton->Enabled());
    // The default item is maximize for a normal window and restore otherwise.
    SetMenuDefaultItem(menu, normal ? SC_MAXIMIZE : SC_RESTORE, FALSE);
}

void TBaseForm::WMUninitMenuPopup(TMessage &Message)
{
    inherited::Dispatch(Message);
    if (!FSystemMenuOpen) return;
    FSystemMenuOpen = false;
    // Closing the menu within the double-click time with the cursor still on the icon counts as a
    // double-click and closes the form. With a 500 ms double-click time, a close after 300 ms
    // qualifies and one after 600 ms does not.
    if (TickCount() - FSystemMenuTick > GetDoubleClickTime()) return;
    POINT c;
    if (!GetCursorPos(&c)) return;
    if (FSysMenuIcon->HitTest(c.x, c.y)) Perform(WM_SYSCOMMAND, SC_CLOSE, 0);
}

// ---- Geometry messages ----------------------------------------------------------------------------

void TBaseForm::WMGetMinMaxInfo(TMessage &Message)
{
    // The default handler fills the structure first; only the maximized position and size are
    // replaced.
    inherited::Dispatch(Message);
    auto *mmi = reinterpret_cast<MINMAXINFO *>(Message.LParam);
    HWND h = WindowHandle();
    if (!mmi || !h) return;
    HMONITOR monitor = MonitorFromWindow(h, MONITOR_DEFAULTTONEAREST);
    MONITORINFO mi{};
    mi.cbSize = sizeof(mi);
    if (!GetMonitorInfoW(monitor, &mi)) return;
    // System metrics, not skin metrics, are used, so the system frame of a maximized window lies
    // past the work area's edges.
    MaximizedGeometry(TRect(mi.rcWork), TRect(mi.rcMonitor), *FSystemNCMetrics, mmi->ptMaxPosition, mmi->ptMaxSize);
    Message.Result = 0;
}

// ---- Printing ---------------------------------------------------------------------------------------

void TBaseForm::WMPrint(TMessage &Message)
{
    HWND h = WindowHandle();
    HDC dc = reinterpret_cast<HDC>(Message.WParam);
    if (!h || !dc) {
        inherited::Dispatch(Message);
        return;
    }
    const LPARAM original = Message.LParam;
    // PRF_CHECKVISIBLE is always added, while everything else keeps the caller's flags.
    const UINT flags = UINT(Message.LParam) | PRF_CHECKVISIBLE;
    const bool buffered = DoubleBuffered();
    // Double buffering is switched off and a layered style removed for the copy. Their previous
    // values, including the layered attributes, are restored in restore.
    SetDoubleBuffered(false);
    const LONG ex = GetWindowLongW(h, GWL_EXSTYLE);
    const bool layered = AlphaBlend() && (ex & WS_EX_LAYERED);
    COLORREF key = 0;
    BYTE alpha = 255;
    DWORD lwa = 0;
    if (layered) {
        GetLayeredWindowAttributes(h, &key, &alpha, &lwa);
        SetWindowLongW(h, GWL_EXSTYLE, ex & ~WS_EX_LAYERED);
    }
    const LONG style = GetWindowLongW(h, GWL_STYLE);
    const bool invisible = !(style & WS_VISIBLE);
    // A hidden window is made visible for the copy so that painting takes place, then hidden again
    // afterwards.
    if (invisible) SetWindowLongW(h, GWL_STYLE, style | WS_VISIBLE);
    FPaintingCopy = true;
    FControlState.Include(csPaintCopy);
    const int saved = SaveDC(dc);
    auto restore = [&] {
        RestoreDC(dc, saved);
        FControlState.Exclude(csPaintCopy);
        FPaintingCopy = false;
        if (invisible && IsWindow(h)) SetWindowLongW(h, GWL_STYLE, GetWindowLongW(h, GWL_STYLE) & ~WS_VISIBLE);
        if (layered && IsWindow(h)) {
            SetWindowLongW(h, GWL_EXSTYLE, GetWindowLongW(h, GWL_EXSTYLE) | WS_EX_LAYERED);
            SetLayeredWindowAttributes(h, key, alpha, lwa);
        }
        SetDoubleBuffered(buffered);
        Message.LParam = original;
    };
    try {
        RECT wr;
        GetWindowRect(h, &wr);
        // For a shaped window the screen beneath is copied first, so the area outside the shape
        // shows what is under the window.
        if (HRGN shape = GetWindowRegion()) {
            CopyScreenToDC(dc, TRect(wr));
            ExtSelectClipRgn(dc, shape, RGN_AND);
            DeleteObject(shape);
        }
        if (flags & PRF_NONCLIENT) {
            if (IsNCSkinned()) {
                // The skinned frame is painted directly, without a buffer, with the client area
                // excluded.
                PaintNonClient(dc, TRect(0, 0, wr.right - wr.left, wr.bottom - wr.top), &TBaseForm::DrawNC, false, true);
            } else {
                TMessage nc{WM_PRINT, Message.WParam,
                            LPARAM(flags & ~UINT(PRF_CLIENT | PRF_ERASEBKGND | PRF_CHILDREN | 0x100 | 0x200)), 0};
                DefaultHandler(nc);
            }
        }
        const TRect client = GetClientRectInWindow();
        POINT org;
        GetWindowOrgEx(dc, &org);
        // The origin is shifted by the client offset so the erase and client painting land inside
        // the frame. It is put back before the children are printed.
        SetWindowOrgEx(dc, org.x - client.Left, org.y - client.Top, nullptr);
        if (flags & PRF_ERASEBKGND) Perform(WM_ERASEBKGND, Message.WParam, 0);
        if (flags & PRF_CLIENT) Perform(WM_PRINTCLIENT, Message.WParam, LPARAM(flags));
        SetWindowOrgEx(dc, org.x, org.y, nullptr);
        if (flags & PRF_CHILDREN) PrintChildren(this, dc, flags);
    } catch (...) {
        restore();
        throw;
    }
    restore();
    Message.Result = 1;
}

// ---- Hints ------------------------------------------------------------------------------------------

void TBaseForm::CMHintShow(TMessage &Message)
{
    auto *info = reinterpret_cast<THintInfo *>(Message.LParam);
    // Only hints meant for the form itself are changed, and they always use the skinned hint
    // window class.
    if (info && info->HintControl == this) {
        info->HintWindowClass = TFSHintWindow::StaticClass();
        POINT c;
        if (GetCursorPos(&c)) {
            // The first visible button with a non-empty hint under the cursor supplies the text;
            // the system icon never does. CursorRect is converted to client coordinates so the
            // hint is tied to that button's area.
            for (TCaptionButton *b : {FCustomButton, FMinButton, FMaxButton, FRestoreButton, FCloseButton}) {
                if (b->Hint().empty() || !b->Visible() || !b->HitTest(c.x, c.y)) continue;
                info->HintStr = b->Hint();
                TPoint tl(b->BoundsRect().Left, b->BoundsRect().Top), br(b->BoundsRect().Right, b->BoundsRect().Bottom);
                WindowToClient(tl);
                WindowToClient(br);
                info->CursorRect = TRect(tl.X, tl.Y, br.X, br.Y);
                Message.Result = 0;
                return;
            }
        }
    }
    inherited::Dispatch(Message);
}
