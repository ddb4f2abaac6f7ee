// The base form as a whole window: construction, the message switch, task-bar icon, show and hide
// fades, docking at screen edges, kept sizes, its own modal loop and the centring of system
// dialogs; the free window routines; the unit that makes TFSHintWindow the hint class.
#include "FSCommon.h"
#include "FSNCScrlbr.h"
#include "FormBase.h"
#include "Seams.h"
#include "UnitInit.h"
#include <dwmapi.h>
#include <shellapi.h>
#include <shobjidl.h>

// Gives the three TKeepingSizeType values their names for the property system.
const bool KeepingSizeNamesRegistered =
    RegisterEnumNames<TKeepingSizeType>(L"TKeepingSizeType", {L"kstUndefine", L"kstClient", L"kstWindow"});

namespace {

constexpr UINT WM_POPUPSYSTEMMENU = 0x0313;   // the shell asks for the window menu at a screen point

// While this unit is registered, hints use TFSHintWindow. Unregistering restores THintWindow only
// if the class is still the one set here.
const TUnitRegistration FormBaseUnit(
    L"FormBase", uoHintWindow, [] { HintWindowClass = TFSHintWindow::StaticClass(); },
    [] {
        if (HintWindowClass == TFSHintWindow::StaticClass()) HintWindowClass = THintWindow::StaticClass();
    });

// A button with a non-zero SysCommand sends that command to the form on click; a zero SysCommand
// raises OnClick instead.
TCaptionButton *MakeButton(TBaseForm *Form, UINT SysCommand, UINT HitCode)
{
    auto *b = new TCaptionButton(Form);
    b->SysCommand = SysCommand;
    b->HitCode = HitCode;
    return b;
}

// DWMWA_NCRENDERING_POLICY := DWMNCRP_DISABLED, when the desktop window manager has the function.
void DisableCompositedFrame(HWND Wnd)
{
    using TSetAttribute = HRESULT(WINAPI *)(HWND, DWORD, LPCVOID, DWORD);
    // The function is looked up once for the whole program. Where it is missing, the call does
    // nothing.
    static TSetAttribute fn = [] {
        HMODULE dwm = LoadLibraryW(L"dwmapi.dll");
        return dwm ? reinterpret_cast<TSetAttribute>(GetProcAddress(dwm, "DwmSetWindowAttribute")) : nullptr;
    }();
    if (!fn) return;
    const DWORD policy = 1;
    fn(Wnd, 2, &policy, sizeof(policy));
}

} // namespace

// ---- Free routines ----------------------------------------------------------------------------------

void MoveIntoWorkArea(HWND Window, int X, int Y, int Height, int Width)
{
    // Right and bottom are clamped first, then left and top, so a window larger than the work area
    // keeps its top-left corner inside. With a work area from 0 to 1000, X 900 and Width 300 give
    // X 700. Height comes before Width in the arguments.
    const TRect wa = Screen->WorkAreaRect();
    if (X + Width > wa.Right) X = wa.Right - Width;
    if (X < wa.Left) X = wa.Left;
    if (Y + Height > wa.Bottom) Y = wa.Bottom - Height;
    if (Y < wa.Top) Y = wa.Top;
    SetWindowPos(Window, nullptr, X, Y, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
}

void CenterWindowOver(HWND Reference, HWND Window)
{
    RECT wr;
    if (!GetWindowRect(Window, &wr)) return;
    TRect ref;
    // The window is centred over a given reference window. Without one, it uses the monitor of the
    // active form, else of the main form, else the first monitor.
    if (Reference) {
        RECT r;
        if (!GetWindowRect(Reference, &r)) return;
        ref = TRect(r);
    } else {
        TCustomForm *form = Screen->ActiveCustomForm();
        if (!form && Application) form = Application->MainForm();
        ref = form ? form->Monitor()->BoundsRect() : Screen->Monitors(0)->BoundsRect();
    }
    const int w = wr.right - wr.left, h = wr.bottom - wr.top;
    // Example: a reference spanning 100 to 900 and a 200-wide window give X = 100 + (800 - 200) /
    // 2 = 400, which is then clamped into the work area.
    MoveIntoWorkArea(Window, ref.Left + (ref.Width() - w) / 2, ref.Top + (ref.Height() - h) / 2, h, w);
}

void TaskbarTab(HWND Window, bool Add)
{
    ITaskbarList *list = nullptr;
    if (FAILED(CoCreateInstance(CLSID_TaskbarList, nullptr, CLSCTX_INPROC_SERVER | CLSCTX_LOCAL_SERVER,
                                IID_ITaskbarList, reinterpret_cast<void **>(&list))) ||
        !list)
        return;
    // The taskbar list must be initialised with HrInit before tabs are added or removed; any
    // failure leaves the taskbar unchanged.
    if (SUCCEEDED(list->HrInit())) {
        if (Add)
            list->AddTab(Window);
        else
            list->DeleteTab(Window);
    }
    list->Release();
}

// ---- Life -------------------------------------------------------------------------------------------

TBaseForm::TBaseForm(TComponent *AOwner)
    : TForm(AOwner), FNCMetrics(new TNCMetrics), FPreviousSystemMetrics(new TNCMetrics),
      FSystemNCMetrics(new TNCMetrics)
{
    // The system icon starts as a 16x16 box at (12, 10). Maximise and restore share HTMAXBUTTON,
    // and the custom button starts hidden.
    FSysMenuIcon = MakeButton(this, 0, HTSYSMENU);
    FSysMenuIcon->IsSystemIcon = true;
    FSysMenuIcon->SetBoundsRect(TRect(12, 10, 28, 26));
    FMinButton = MakeButton(this, SC_MINIMIZE, HTMINBUTTON);
    FMaxButton = MakeButton(this, SC_MAXIMIZE, HTMAXBUTTON);
    FRestoreButton = MakeButton(this, SC_RESTORE, HTMAXBUTTON);
    FCloseButton = MakeButton(this, SC_CLOSE, HTCLOSE);
    FCustomButton = MakeButton(this, 0, HTOBJECT);
    FCustomButton->SetVisible(false);
    FNCScrollBar = new TNCScrollBar(this, SkinEngine);
    // A metrics change notifies the form: sizes are kept before it, and the frame is refreshed
    // after.
    FNCMetrics->OnChanging = MakeMethod(this, &TBaseForm::NCMetricsChanging);
    FNCMetrics->OnChange = MakeMethod(this, &TBaseForm::NCMetricsChanged);
    SetShowHint(true);
    // A form made without form data is never Loaded: its window needs the system's widths too.
    RecalcSystemMetrics();
}

TBaseForm::~TBaseForm()
{
    // The window is destroyed first, while the buttons, scroll bar and metrics that its messages
    // use still exist.
    if (WindowHandle()) DestroyHandle();
    delete FNCScrollBar;
    for (TCaptionButton *b : {FSysMenuIcon, FCloseButton, FMinButton, FMaxButton, FRestoreButton, FCustomButton})
        delete b;
    delete FNCMetrics;
    delete FPreviousSystemMetrics;
    delete FSystemNCMetrics;
}

void TBaseForm::AfterConstruction()
{
    // A maximized form whose window already exists is remade. The skin is then loaded unless
    // designing; a load error is reported through the application and construction carries on.
    if (WindowState() == wsMaximized && WindowHandle()) RecreateWnd();
    if (FSkinEnabled && !FSkinActive && !ComponentState().Contains(csDesigning)) {
        try {
            LoadSkin();
        } catch (...) {
            if (Application) Application->HandleException(this);
        }
    }
    LayoutCaptionButtons();
    inherited::AfterConstruction();
}

void TBaseForm::LoadSkin()
{
    // Buttons are updated only when the skin is both enabled and active.
    if (FSkinEnabled && FSkinActive) {
        UpdateCaptionButtons();
        FCustomButton->RefreshOwnSkin();
    }
}

void TBaseForm::Loaded()
{
    if (!ComponentState().Contains(csDesigning)) {
        // Show fades are turned off for a framed form when DwmCompositionHook reports true.
        if (BorderStyle() != bsNone && DwmCompositionHook && DwmCompositionHook()) FShowAnimate = false;
        RecalcSystemMetrics();
    }
    inherited::Loaded();
}

void TBaseForm::CreateParams(TCreateParams &Params)
{
    inherited::CreateParams(Params);
    // A form with its own task icon is owned by the desktop window and marked as an app window, so
    // it gets its own taskbar button.
    if (FTaskIcon && !ComponentState().Contains(csDesigning)) {
        Params.WndParent = GetDesktopWindow();
        Params.ExStyle |= WS_EX_APPWINDOW;
    }
}

void TBaseForm::CreateWnd()
{
    // WM_NCCALCSIZE at creation already needs the system's widths for this border style.
    RecalcSystemMetrics();
    inherited::CreateWnd();
    // Measured again once the window exists, before the sizes are kept for the skinned frame.
    RecalcSystemMetrics();
    SaveSizes();
    HWND h = WindowHandle();
    if (!ComponentState().Contains(csDesigning)) {
        if (FTaskIcon && Application) {
            HWND app = Application->Handle();
            const LONG ex = GetWindowLongW(app, GWL_EXSTYLE);
            // The application's hidden window becomes a tool window, so it shows no taskbar
            // button. It is owned by this form's window when this is the main form or there is no
            // main form yet.
            if (!(ex & WS_EX_TOOLWINDOW)) SetWindowLongW(app, GWL_EXSTYLE, (ex & ~WS_EX_APPWINDOW) | WS_EX_TOOLWINDOW);
            if (!Application->MainForm() || Application->MainForm() == this)
                SetWindowLongPtrW(app, GWLP_HWNDPARENT, reinterpret_cast<LONG_PTR>(h));
        }
        if (FAutoDock) StartDockTimer();
        DisableCompositedFrame(h);
        FNCScrollBar->AttachToControl(this, true);
    }
    LayoutCaptionButtons();
}

void TBaseForm::DestroyWindowHandle()
{
    HWND h = WindowHandle();
    if (h && FTaskIcon && Application && Application->HandleAllocated()) {
        HWND app = Application->Handle();
        // The application window is released only if this window is still its owner, so it is not
        // left pointing at a destroyed window.
        if (reinterpret_cast<HWND>(GetWindowLongPtrW(app, GWLP_HWNDPARENT)) == h)
            SetWindowLongPtrW(app, GWLP_HWNDPARENT, 0);
    }
    StopDockTimer();
    inherited::DestroyWindowHandle();
}

// ---- Switches ---------------------------------------------------------------------------------------

void TBaseForm::SetTaskIcon(bool Value)
{
    if (FTaskIcon == Value) return;
    FTaskIcon = Value;
    HWND h = WindowHandle();
    if (!h || ComponentState().Contains(csDesigning)) return;
    // With a window already made, style and owner change in place: an app window is owned by the
    // desktop, otherwise by the application window. A visible window's taskbar tab is added or
    // removed at once.
    HWND owner = reinterpret_cast<HWND>(GetWindowLongPtrW(h, GWLP_HWNDPARENT));
    HWND app = Application ? Application->Handle() : nullptr;
    const LONG ex = GetWindowLongW(h, GWL_EXSTYLE);
    if (Value) {
        SetWindowLongW(h, GWL_EXSTYLE, ex | WS_EX_APPWINDOW);
        if (owner && owner == app) SetWindowLongPtrW(h, GWLP_HWNDPARENT, reinterpret_cast<LONG_PTR>(GetDesktopWindow()));
    } else {
        SetWindowLongW(h, GWL_EXSTYLE, ex & ~WS_EX_APPWINDOW);
        if (!owner || owner == GetDesktopWindow()) SetWindowLongPtrW(h, GWLP_HWNDPARENT, reinterpret_cast<LONG_PTR>(app));
    }
    if (IsWindowVisible(h)) TaskbarTab(h, Value);
}

void TBaseForm::SetSkinEnabled(bool Value)
{
    if (FSkinEnabled == Value) return;
    FSkinEnabled = Value;
    if (!WindowHandle() || !FSkinActive || ComponentState().Contains(csLoading)) return;
    // Order matters: sizes are kept under the old frame, the frame is refreshed, then the kept
    // size is restored under the new frame.
    SaveSizes();
    RefreshFrame(true);
    RestoreKeptSize();
    UpdateRegion(true);
    InvalidateAll();
}

void TBaseForm::SetSkinActive(bool Value)
{
    if (FSkinActive == Value) return;
    // During loading outside the designer only the flag changes. Sizes are kept before a skin
    // becomes active.
    const bool loading = ComponentState().Contains(csLoading) && !ComponentState().Contains(csDesigning);
    if (Value && FSkinEnabled && !loading) SaveSizes();
    FSkinActive = Value;
    if (!FSkinEnabled || loading) return;
    if (WindowHandle()) {
        RefreshFrame(true);
        if (Application) Application->ProcessMessages();
    }
    // Without a window the kept client size holds too: the window is made at the skinned size.
    RestoreKeptSize();
}

void TBaseForm::NCMetricsChanging(TObject *) { SaveSizes(); }

void TBaseForm::NCMetricsChanged(TObject *)
{
    RefreshFrame(true);
    InvalidateAll();
}

// ---- Kept sizes ---------------------------------------------------------------------------------------

void TBaseForm::SaveSizes()
{
    // Nothing is kept during loading or while FKeepSizesFrozen is above zero, so sizes taken under
    // one frame are not overwritten mid-change.
    if (ComponentState().Contains(csLoading) && !ComponentState().Contains(csDesigning)) return;
    if (FKeepSizesFrozen > 0) return;
    // Without a window the client size is what the window will get (see GetClientRect).
    const TRect c = GetClientRect();
    FKeptClientWidth = c.Width();
    FKeptClientHeight = c.Height();
    FKeptClientValid = true;
    FKeptWindowWidth = Width();
    FKeptWindowHeight = Height();
}

void TBaseForm::RestoreKeptSize()
{
    HWND h = WindowHandle();
    // A maximized window keeps its size. kstWindow restores the whole window size; otherwise the
    // frame difference is added to the kept client size. Kept client 400x300 with a current client
    // of 390x280 in a 420x330 window gives 430x350. The result then becomes the kept size.
    if ((h && IsZoomed(h)) || WindowState() == wsMaximized) return;
    if (FKeepingSize == kstWindow) {
        SetBounds(Left(), Top(), FKeptWindowWidth, FKeptWindowHeight);
    } else if (FKeptClientValid) {
        const TRect c = GetClientRect();
        SetBounds(Left(), Top(), Width() + FKeptClientWidth - c.Width(), Height() + FKeptClientHeight - c.Height());
    }
    SaveSizes();
}

void TBaseForm::SetBounds(int ALeft, int ATop, int AWidth, int AHeight)
{
    const bool loading = ComponentState().Contains(csLoading);
    const bool sized = AWidth != Width() || AHeight != Height();
    // A skinned form keeps its sizes before each real resize, so a later frame change can restore
    // them.
    if (IsNCSkinned() && sized && !loading) SaveSizes();
    // A showing modal form is kept inside the work area, with right and bottom clamped before left
    // and top.
    if (FormState().Contains(fsModal) && Showing()) {
        const TRect wa = Screen->WorkAreaRect();
        if (ALeft + AWidth > wa.Right) ALeft = wa.Right - AWidth;
        if (ALeft < wa.Left) ALeft = wa.Left;
        if (ATop + AHeight > wa.Bottom) ATop = wa.Bottom - AHeight;
        if (ATop < wa.Top) ATop = wa.Top;
    }
    inherited::SetBounds(ALeft, ATop, AWidth, AHeight);
    // Only a real size change outside loading lays out the caption buttons and rebuilds the window
    // region.
    if (sized && !loading) {
        LayoutCaptionButtons();
        UpdateRegion(true);
    }
}

// ---- Show and hide ------------------------------------------------------------------------------------

void TBaseForm::Animate(int Mode, int Time, int Kind, int Direction)
{
    HWND h = WindowHandle();
    if (!AnimateWindowHook || !h) return;
    const DWORD major = WindowsMajorVersion(), minor = WindowsMinorVersion();
    // Mode 1 hides, Mode 2 shows and activates, and other modes show. Kind 1 slides and other
    // kinds blend. Direction 0 to 4 picks centre, left-to-right, right-to-left, top-down or
    // bottom-up; other directions add nothing. Blends need major version 5 or later.
    if (Kind != 1 && major < 5) return;
    const bool oldSlide = Kind == 1 && (major < 5 || (major == 5 && minor < 1));
    DWORD flags = Mode == 1 ? AW_HIDE : Mode == 2 ? AW_ACTIVATE : 0;
    flags |= Kind == 1 ? AW_SLIDE : AW_BLEND;
    static const DWORD directions[] = {AW_CENTER, AW_HOR_POSITIVE, AW_HOR_NEGATIVE, AW_VER_POSITIVE, AW_VER_NEGATIVE};
    if (Direction >= 0 && Direction <= 4) flags |= directions[Direction];
    const bool buffered = DoubleBuffered();
    const bool busy = FDockBusy;
    auto restore = [&] {
        FAnimating = false;
        FDockBusy = busy;
        SetDoubleBuffered(buffered);
    };
    try {
        // Before version 5.1 the window region is removed for a slide and rebuilt afterwards.
        // Double buffering and FDockBusy are changed for the duration and put back on every exit.
        if (oldSlide) SetWindowRgn(h, nullptr, FALSE);
        SetDoubleBuffered(false);
        FDockBusy = true;
        // Wine's AnimateWindow is ShowWindow, which sends WM_SHOWWINDOW again: that one goes to the
        // platform while this runs.
        FAnimating = true;
        AnimateWindowHook(h, DWORD(Time), flags);
        FAnimating = false;
        FDockBusy = busy;
        // Tells the form the animation has ended, passing 1 if the form is showing.
        Perform(CM_WINDOWANIMATED, Showing() ? 1 : 0, 0);
        if (oldSlide && !ComponentState().Contains(csDestroying)) UpdateRegion(true);
    } catch (...) {
        restore();
        throw;
    }
    restore();
}

void TBaseForm::WMShowWindow(TMessage &Message)
{
    HWND h = WindowHandle();
    if (FAnimating || ComponentState().Contains(csDesigning) || !h) {
        inherited::Dispatch(Message);
        return;
    }
    const bool show = Message.WParam != 0;
    // A normal modal form is moved into the work area before it shows.
    if (show && WindowState() == wsNormal && FormState().Contains(fsModal)) {
        RECT r;
        if (GetWindowRect(h, &r)) MoveIntoWorkArea(h, r.left, r.top, r.bottom - r.top, r.right - r.left);
    }
    const bool maximized = IsZoomed(h) || WindowState() == wsMaximized;
    // The fade runs only without alpha blending, when not maximized, and for a ShowWindow call
    // (LParam 0) rather than an owner being shown or hidden. Showing marks the frame active before
    // fading.
    if (!AlphaBlend() && FShowAnimate && !maximized && Message.LParam == 0 && AnimateWindowHook) {
        if (show) {
            FNCActive = true;
            Resizing(WindowState());
            Animate(2, FAnimateTime, 0, 0);
        } else {
            Animate(1, FAnimateTime, 0, 0);
        }
    }
    inherited::Dispatch(Message);
    // After showing, the buttons are placed for the final size and an auto-docking form snaps to
    // its edge.
    if (show) {
        LayoutCaptionButtons();
        if (FAutoDock) ApplyDock();
    }
}

// ---- Docking ----------------------------------------------------------------------------------------

void TBaseForm::StartDockTimer()
{
    // The dock timer ticks every 500 ms while the window exists; WMTimer uses it to slide the form
    // in and out.
    if (HWND h = WindowHandle()) FDockTimer = StartWindowTimer(h, DockTimerId, 500);
}

void TBaseForm::StopDockTimer()
{
    if (FDockTimer && WindowHandle()) StopWindowTimer(WindowHandle(), DockTimerId);
    FDockTimer = 0;
}

void TBaseForm::SetAutoDock(bool Value)
{
    if (FAutoDock == Value) return;
    FAutoDock = Value;
    if (Value)
        StartDockTimer();
    else
        StopDockTimer();
}

TRect TBaseForm::MonitorRect()
{
    TMonitor *m = Monitor();
    return m ? m->BoundsRect() : Screen->DesktopRect();
}

void TBaseForm::DetectDockEdge(int &X, int &Y)
{
    APPBARDATA abd{};
    abd.cbSize = sizeof(abd);
    UINT taskbar = UINT(-1);
    if (SHAppBarMessage(ABM_GETTASKBARPOS, &abd)) taskbar = abd.uEdge;
    const TRect m = MonitorRect();
    const int snap = SnapBuffer();
    const int w = Width(), h = Height();
    // An edge within SnapBuffer pixels snaps, unless the taskbar is on it, and later checks win
    // the docking side. A form near both left and top ends in that corner with FDockPos dpTop.
    // Example: monitor Left 0, snap 10 and X 6 give X 0.
    if (taskbar != ABE_LEFT && std::abs(X - m.Left) < snap) {
        X = m.Left;
        FDockPos = dpLeft;
    }
    if (taskbar != ABE_TOP && std::abs(Y - m.Top) < snap) {
        Y = m.Top;
        FDockPos = dpTop;
    }
    if (taskbar != ABE_RIGHT && std::abs(X + w - m.Right) < snap) {
        X = m.Right - w;
        FDockPos = dpRight;
    }
    if (taskbar != ABE_BOTTOM && std::abs(Y + h - m.Bottom) < snap) {
        Y = m.Bottom - h;
        FDockPos = dpBottom;
    }
}

void TBaseForm::ApplyDock()
{
    int x = Left(), y = Top();
    DetectDockEdge(x, y);
    SetBounds(x, y, Width(), Height());
}

void TBaseForm::WMWindowPosChanging(TMessage &Message)
{
    auto *wp = reinterpret_cast<WINDOWPOS *>(Message.LParam);
    // Only a pure move of a top-level auto-docking form is snapped, and not while hidden by
    // docking or during a slide. A move to (0, 0), or one that changes the size, passes untouched.
    if (wp && FAutoDock && !FDockedHidden && !FDockBusy && !Parent() && !(wp->flags & SWP_NOMOVE) &&
        (wp->x != 0 || wp->y != 0) && ((wp->flags & SWP_NOSIZE) || (wp->cx == Width() && wp->cy == Height()))) {
        int x = wp->x, y = wp->y;
        DetectDockEdge(x, y);
        wp->x = x;
        wp->y = y;
        // Snapping ends the moving state, so DockSlide can run again.
        FMovingOrSizing = false;
    }
    inherited::Dispatch(Message);
}

void TBaseForm::DockSlide(bool Hide)
{
    HWND h = WindowHandle();
    // Nothing happens without a dock side, when the form is already in the asked state, while
    // moving or sizing, during another slide, or unless the window is normal.
    if (!h || FDockPos == dpNone || FDockedHidden == Hide || FMovingOrSizing || FDockBusy) return;
    if (IsIconic(h) || IsZoomed(h) || WindowState() != wsNormal) return;
    FDockBusy = true;
    try {
        OnBeforeDock(this);
        const bool wasShowing = IsWindowVisible(h) != FALSE;
        // A hidden window is shown without activation before a hide slide. For a show slide its
        // visible style bit is cleared; afterwards the bit is set and the form made visible.
        if (!wasShowing) {
            if (Hide)
                ShowWindow(h, SW_SHOWNA);
            else
                SetWindowLongW(h, GWL_STYLE, GetWindowLongW(h, GWL_STYLE) & ~WS_VISIBLE);
        }
        const TRect m = MonitorRect();
        int direction = 0;
        switch (FDockPos) {
        case dpTop:
            // Hiding slides towards the docked edge and showing slides away from it: top hides
            // with direction 4 (bottom-up) and shows with 3. When showing, the form is first
            // placed flush with the edge.
            direction = Hide ? 4 : 3;
            if (!Hide) SetTop(m.Top);
            break;
        case dpLeft:
            direction = Hide ? 2 : 1;
            if (!Hide) SetLeft(m.Left);
            break;
        case dpRight:
            direction = Hide ? 1 : 2;
            if (!Hide) SetLeft(m.Right - Width());
            break;
        case dpBottom:
            direction = Hide ? 3 : 4;
            if (!Hide) SetTop(m.Bottom - Height());
            break;
        default:
            break;
        }
        Animate(Hide ? 1 : 0, FDockAnimateTime, 1, direction);
        if (ComponentState().Contains(csDestroying) || !IsWindow(h)) return;
        int x = Left(), y = Top();
        switch (FDockPos) {
        // A hidden form keeps a two-pixel strip on screen: docked at the top with Height 300, y
        // becomes -298.
        case dpTop: y = Hide ? 2 - Height() : m.Top; break;
        case dpLeft: x = Hide ? 2 - Width() : m.Left; break;
        case dpRight: x = Hide ? m.Right - 2 : m.Right - Width(); break;
        case dpBottom: y = Hide ? m.Bottom - 2 : m.Bottom - Height(); break;
        default: break;
        }
        SetBounds(x, y, Width(), Height());
        // AnimateWindow(AW_HIDE) leaves the window hidden: the two-pixel strip must show.
        if (Hide && wasShowing && !IsWindowVisible(h))
            SetWindowPos(h, nullptr, 0, 0, 0, 0, SWP_SHOWWINDOW | SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
        if (!wasShowing) {
            SetWindowLongW(h, GWL_STYLE, GetWindowLongW(h, GWL_STYLE) | WS_VISIBLE);
            SetVisible(true);
        }
        // The frame is refreshed after a hide, and after a show unless the form stays on top.
        if (Hide || FormStyle() != fsStayOnTop) RefreshFrame(true);
        FDockedHidden = Hide;
    } catch (...) {
        FDockBusy = false;
        throw;
    }
    FDockBusy = false;
    OnAfterDock(this);
}

void TBaseForm::WMTimer(TMessage &Message)
{
    HWND h = WindowHandle();
    if (Message.WParam != DockTimerId || !h) {
        inherited::Dispatch(Message);
        return;
    }
    if (!FAutoDock || FDockBusy || !Visible()) return;
    POINT c;
    RECT r;
    if (!GetCursorPos(&c) || !GetWindowRect(h, &r)) return;
    // The cursor entering slides a hidden form out and marks it seen; once seen, the cursor
    // leaving slides it back. A form the cursor never entered stays shown.
    if (PtInRect(&r, c)) {
        if (FDockedHidden) DockSlide(false);
        FMouseSeen = true;
    } else if (FMouseSeen) {
        DockSlide(true);
        FMouseSeen = false;
    }
}

// ---- Modal loop and dialogs -------------------------------------------------------------------------

HWND TBaseForm::FindPopupParent()
{
    // A child or embedded form has no popup parent. The active window is tried first, then the
    // application's last active popup; a minimized, hidden or disabled one, or this form itself,
    // is rejected.
    if (Parent() || ParentWindow()) return nullptr;
    HWND app = Application ? Application->Handle() : nullptr;
    auto tool = [](HWND w) { return (GetWindowLongW(w, GWL_EXSTYLE) & WS_EX_TOOLWINDOW) != 0; };
    HWND candidate = GetActiveWindow();
    if (!candidate && app) candidate = GetLastActivePopup(app);
    if (candidate && (IsIconic(candidate) || !IsWindowVisible(candidate) || !IsWindowEnabled(candidate)))
        candidate = nullptr;
    if (candidate && candidate == WindowHandle()) candidate = nullptr;
    TCustomForm *main = Application ? Application->MainForm() : nullptr;
    // A tool window is replaced by its nearest non-tool ancestor, else by the main form if that is
    // not a tool window, else by the application window.
    if (candidate && tool(candidate)) {
        HWND found = nullptr;
        for (HWND p = GetParent(candidate); p; p = GetParent(p))
            if (!tool(p)) {
                found = p;
                break;
            }
        if (!found) {
            HWND mainWnd = main && main->HandleAllocated() ? main->WindowHandle() : nullptr;
            found = mainWnd && !tool(mainWnd) ? mainWnd : app;
        }
        candidate = found;
    }
    if (candidate) return candidate;
    // Without a candidate, the choice falls to a top-level owner form with a window, then the main
    // form, then the application window.
    if (auto *owner = dynamic_cast<TCustomForm *>(Owner());
        owner && !owner->Parent() && !owner->ParentWindow() && owner->HandleAllocated())
        return owner->WindowHandle();
    if (main && main != this && main->HandleAllocated()) return main->WindowHandle();
    return app;
}

int TBaseForm::ShowModal()
{
    // Unless both the application and this form use pmAuto, the window is made here. When
    // ModalOwner allows it, its owner is set to the owner's form or to FindPopupParent's choice.
    if (!(Application && Application->ModalPopupMode() == pmAuto && PopupMode() == pmAuto)) {
        HWND popupParent = nullptr;
        if (auto *owner = dynamic_cast<TWinControl *>(Owner())) {
            TCustomForm *form = GetParentForm(owner);
            popupParent = form && form->HandleAllocated() ? form->WindowHandle() : nullptr;
        } else {
            popupParent = FindPopupParent();
        }
        // The window is made here so that its owner is set before the loop disables it.
        if (!Visible() && Enabled()) HandleNeeded();
        if (WindowHandle() && ModalOwner && popupParent && popupParent != WindowHandle())
            SetWindowLongPtrW(WindowHandle(), GWLP_HWNDPARENT, reinterpret_cast<LONG_PTR>(popupParent));
    }
    if (Visible() || !Enabled() || FFormState.Contains(fsModal) || FormStyle() == fsMDIChild)
        throw EInvalidOperation(L"Cannot make a visible window modal");
    // Mouse capture is cancelled, so no drag elsewhere carries on under the modal loop.
    if (HWND capture = GetCapture()) SendMessageW(capture, WM_CANCELMODE, 0, 0);
    ReleaseCapture();
    Application->ModalStarted();
    FFormState.Include(fsModal);
    HWND activeWindow = GetActiveWindow();
    // The focused form is pushed on the screen's saved list and this form becomes focused; restore
    // pops it back.
    auto &saved = Screen->SaveFocusedList();
    saved.insert(saved.begin(), Screen->FocusedForm());
    Screen->SetFocusedForm(this);
    const TCursor saveCursor = Screen->Cursor();
    Screen->SetCursor(crDefault);
    const int saveCount = Screen->CursorCount();
    HWND disabledOwner = nullptr;
    // Restore runs in this order: cursor, owner re-enabled, focus popped, previous active window
    // reactivated, modal state cleared. The saved cursor returns only if the cursor count is
    // unchanged.
    auto restore = [&] {
        Screen->SetCursor(Screen->CursorCount() == saveCount ? saveCursor : crDefault);
        if (disabledOwner && IsWindow(disabledOwner)) EnableWindow(disabledOwner, TRUE);
        if (!saved.empty()) {
            TCustomForm *f = saved.front();
            saved.erase(saved.begin());
            Screen->SetFocusedForm(f);
        } else {
            Screen->SetFocusedForm(nullptr);
        }
        if (activeWindow && IsWindow(activeWindow)) SetActiveWindow(activeWindow);
        FFormState.Exclude(fsModal);
        Application->ModalFinished();
    };
    int result = mrNone;
    try {
        HWND h = Handle();
        HWND owner = GetWindow(h, GW_OWNER);
        SetModalResult(mrNone);
        Show();
        // Only the owner is disabled: other top-level windows of the program stay usable.
        if (owner && owner != Application->Handle() && IsWindowEnabled(owner)) {
            EnableWindow(owner, FALSE);
            disabledOwner = owner;
        }
        try {
            SendMessageW(h, CM_ACTIVATE, 0, 0);
            do {
                Application->HandleMessage();
                // Each message is handled in turn. Termination ends the loop as mrCancel; any
                // other result goes through CloseModal, and the loop goes on while the result is
                // still mrNone.
                if (Application->Terminated())
                    SetModalResult(mrCancel);
                else if (ModalResult() != mrNone)
                    CloseModal();
            } while (ModalResult() == mrNone);
            result = ModalResult();
            SendMessageW(h, CM_DEACTIVATE, 0, 0);
            // If another window took activation meanwhile, the saved active window is not
            // reactivated.
            if (GetActiveWindow() != WindowHandle()) activeWindow = nullptr;
        } catch (...) {
            // The form is hidden on both normal and failing exits, before the outer restore runs.
            Hide();
            throw;
        }
        Hide();
    } catch (...) {
        restore();
        throw;
    }
    restore();
    return result;
}

void TBaseForm::WMActivate(TMessage &Message)
{
    inherited::Dispatch(Message);
    HWND h = WindowHandle();
    const bool active = LOWORD(Message.WParam) != WA_INACTIVE;
    // Activation slides a form hidden by docking back out.
    if (active && !FDockBusy) DockSlide(false);
    if (FLastCenteredDialog && !IsWindow(FLastCenteredDialog)) FLastCenteredDialog = nullptr;
    HWND other = reinterpret_cast<HWND>(Message.LParam);
    // When this form loses activation to a standard dialog (class #32770) that it owns, the dialog
    // is centred over the form, once per dialog window.
    if (!active && FWasActive && other && h && GetWindow(other, GW_OWNER) == h) {
        wchar_t name[101] = {};
        const int n = GetClassNameW(other, name, 101);
        if (n == 6 && wcsncmp(name, L"#32770", 6) == 0 && other != FLastCenteredDialog) {
            CenterWindowOver(h, other);
            FLastCenteredDialog = other;
        }
    }
    FWasActive = active;
}

// ---- Messages -----------------------------------------------------------------------------------------

void TBaseForm::Dispatch(TMessage &Message)
{
    switch (Message.Msg) {
    case WM_NCCALCSIZE:
        // The system paints the frame right after this: the buttons go to their places for the
        // new window size first.
        if (Message.WParam && IsNCSkinned()) {
            const RECT &w = reinterpret_cast<NCCALCSIZE_PARAMS *>(Message.LParam)->rgrc[0];
            LayoutButtonsIn(w.right - w.left, w.bottom - w.top);
        }
        inherited::Dispatch(Message);
        // After the default calculation, the client area is adjusted for the skinned frame widths,
        // except on borderless forms.
        if (IsNCSkinned() && BorderStyle() != bsNone) AdjustNCCalcSize(Message);
        return;
    case WM_NCHITTEST:
        WMNCHitTest(Message);
        return;
    case WM_NCPAINT:
        if (IsNCSkinned() && Showing()) {
            // A showing skinned form paints its own frame for the update region and skips the
            // default painting.
            PaintNCRegion(reinterpret_cast<HRGN>(Message.WParam), true, true);
            Message.Result = 0;
            return;
        }
        break;
    case WM_NCACTIVATE:
        FNCActive = Message.WParam != 0;
        if (!IsNCSkinned()) break;
        // Running fades stop, so the buttons switch straight to the new caption state. Returning 1
        // lets the activation change go ahead.
        for (TCaptionButton *b : {FCloseButton, FMinButton, FMaxButton, FRestoreButton, FCustomButton}) b->StopFade();
        if (FInShowingChanged && WindowsMajorVersion() >= 6) {
            // The system's handling would paint its own caption: it runs without the visible bit,
            // and the frame is painted in its new state afterwards.
            DispatchInvisible(Message);
            if (!FShowAnimate) UpdateRegion(false);
        }
        PaintNCRegion(nullptr, true, true);
        Message.Result = 1;
        return;
    case WM_NCMOUSEMOVE:
        WMNCMouseMove(Message);
        return;
    case WM_NCMOUSELEAVE:
        inherited::Dispatch(Message);
        // Leaving the frame clears the hot look of every button.
        for (TCaptionButton *b : {FSysMenuIcon, FMinButton, FMaxButton, FRestoreButton, FCloseButton, FCustomButton})
            b->MouseLeave();
        return;
    case WM_NCLBUTTONDOWN:
        WMNCLButtonDown(Message);
        return;
    case WM_NCLBUTTONUP:
        WMNCLButtonUp(Message);
        return;
    case WM_NCLBUTTONDBLCLK:
        WMNCLButtonDblClk(Message);
        return;
    case WM_ENTERSIZEMOVE:
        FEnteredSizeMove = true;
        SetRedrawLock(false);
        break;
    case WM_SETCURSOR:
        if (IsNCSkinned()) {
            LPCWSTR cursor = nullptr;
            // On a skinned frame, each sizing edge and corner gets the matching arrow cursor set
            // directly.
            switch (LOWORD(Message.LParam)) {
            case HTLEFT:
            case HTRIGHT: cursor = IDC_SIZEWE; break;
            case HTTOP:
            case HTBOTTOM: cursor = IDC_SIZENS; break;
            case HTTOPLEFT:
            case HTBOTTOMRIGHT: cursor = IDC_SIZENWSE; break;
            case HTTOPRIGHT:
            case HTBOTTOMLEFT: cursor = IDC_SIZENESW; break;
            default: break;
            }
            if (cursor) {
                ::SetCursor(LoadCursorW(nullptr, cursor));
                Message.Result = 1;
                return;
            }
        }
        break;
    case WM_SETTEXT:
    case WM_SETICON:
        if (IsNCSkinned()) {
            // Text and icon are set with the visible bit off. A new icon drops the cached copy, so
            // the next paint copies the new icon.
            DispatchInvisible(Message);
            if (Message.Msg == WM_SETTEXT) {
                UpdateRegion(true);
                // Without a region nothing else repaints the caption text.
                RepaintNonClient();
            } else if (FSysMenuIcon->IconCopy) {
                DestroyIcon(FSysMenuIcon->IconCopy);
                FSysMenuIcon->IconCopy = nullptr;
                RepaintNonClient();
            }
            Update();
            return;
        }
        break;
    case WM_SYSCOMMAND:
        WMSysCommand(Message);
        return;
    case WM_COMMAND:
        inherited::Dispatch(Message);
        // System command IDs start at 0xF000, so a menu command at or above it is reposted as
        // WM_SYSCOMMAND.
        if (IsNCSkinned() && LOWORD(Message.WParam) > 0xEFFF)
            PostMessageW(WindowHandle(), WM_SYSCOMMAND, LOWORD(Message.WParam), 0);
        return;
    case WM_CONTEXTMENU:
        if (IsNCSkinned()) {
            // A right-click on the caption or system icon of a skinned form opens the system menu
            // at the cursor.
            const LRESULT hit = Perform(WM_NCHITTEST, 0, Message.LParam);
            if (hit == HTCAPTION || hit == HTSYSMENU) {
                ShowSystemMenu(WindowHandle(), MessageX(Message.LParam), MessageY(Message.LParam));
                Message.Result = 0;
                return;
            }
        }
        break;
    case WM_POPUPSYSTEMMENU:
        if (IsNCSkinned() && Enabled()) {
            SetForegroundWindow(WindowHandle());
            ShowSystemMenu(WindowHandle(), MessageX(Message.LParam), MessageY(Message.LParam));
            Message.Result = 0;
            return;
        }
        // An unskinned or disabled form passes the message to the default window procedure.
        DefaultHandler(Message);
        return;
    case WM_INITMENU:
        // The system menu's own initialisation runs with the visible bit off.
        if (FSkinEnabled && FSkinActive && WindowHandle() && FSystemMenuHandle &&
            reinterpret_cast<HMENU>(Message.WParam) == FSystemMenuHandle) {
            DispatchInvisible(Message);
            return;
        }
        break;
    case WM_INITMENUPOPUP:
        WMInitMenuPopup(Message);
        return;
    case WM_UNINITMENUPOPUP:
        WMUninitMenuPopup(Message);
        return;
    case WM_GETMINMAXINFO:
        WMGetMinMaxInfo(Message);
        return;
    case WM_SETTINGCHANGE:
        inherited::Dispatch(Message);
        // A setting change can alter the frame widths, so they are measured again and a skinned
        // form's kept size is restored.
        RecalcSystemMetrics();
        if (IsNCSkinned()) {
            RestoreKeptSize();
            Repaint();
        }
        return;
    case WM_STYLECHANGING:
        if (Message.WParam == WPARAM(GWL_STYLE)) {
            auto *s = reinterpret_cast<STYLESTRUCT *>(Message.LParam);
            // Sizes are kept before a style change past that threshold; WM_STYLECHANGED restores
            // them after the frame widths are measured again.
            if (s && (s->styleOld ^ s->styleNew) > 0x10000000u) SaveSizes();
        }
        break;
    case WM_STYLECHANGED:
        inherited::Dispatch(Message);
        RecalcSystemMetrics();
        if (Message.WParam == WPARAM(GWL_STYLE) && IsNCSkinned()) {
            auto *s = reinterpret_cast<STYLESTRUCT *>(Message.LParam);
            if (s && (s->styleOld ^ s->styleNew) > 0x10000000u) RestoreKeptSize();
        }
        return;
    case WM_PRINT:
        WMPrint(Message);
        return;
    case WM_PRINTCLIENT: {
        HDC dc = reinterpret_cast<HDC>(Message.WParam);
        // The device context state is saved and restored around the default printing, also when it
        // throws.
        const int saved = dc ? SaveDC(dc) : 0;
        try {
            inherited::Dispatch(Message);
        } catch (...) {
            if (dc) RestoreDC(dc, saved);
            throw;
        }
        if (dc) RestoreDC(dc, saved);
        return;
    }
    case CM_HINTSHOW:
        CMHintShow(Message);
        return;
    case CM_SHOWINGCHANGED:
        // FInShowingChanged tells WM_NCACTIVATE that the change comes from showing or hiding; it
        // is cleared on every exit.
        FInShowingChanged = true;
        try {
            inherited::Dispatch(Message);
        } catch (...) {
            FInShowingChanged = false;
            throw;
        }
        FInShowingChanged = false;
        if (Showing()) LayoutCaptionButtons();
        return;
    case WM_SHOWWINDOW:
        WMShowWindow(Message);
        return;
    case WM_ACTIVATE:
        WMActivate(Message);
        return;
    case WM_PARENTNOTIFY:
        // A destroyed centred dialog is forgotten, so a later dialog with a reused handle is
        // centred again.
        if (LOWORD(Message.WParam) == WM_DESTROY && reinterpret_cast<HWND>(Message.LParam) == FLastCenteredDialog)
            FLastCenteredDialog = nullptr;
        break;
    case WM_ENABLE:
        inherited::Dispatch(Message);
        // Outside the designer, the form's Enabled follows the window's enabled state.
        if (!ComponentState().Contains(csDesigning)) SetEnabled(Message.WParam != 0);
        return;
    case WM_TIMER:
        WMTimer(Message);
        return;
    case WM_MOVING:
        // A user drag cancels docking; sizing keeps the sizes as they change.
        FMovingOrSizing = true;
        FDockPos = dpNone;
        break;
    case WM_SIZING:
        FMovingOrSizing = true;
        SaveSizes();
        break;
    case WM_WINDOWPOSCHANGING:
        WMWindowPosChanging(Message);
        return;
    default:
        break;
    }
    inherited::Dispatch(Message);
}

// ---- Hint window --------------------------------------------------------------------------------------

TFSHintWindow::TFSHintWindow(TComponent *AOwner) : THintWindow(AOwner) {}

void TFSHintWindow::ActivateHint(const TRect &Rect, const String &Hint)
{
    FActivating = true;
    try {
        SetCaption(Hint);
        TRect r = Rect;
        // The box is made 4 pixels taller and pushed inside the desktop, bottom and right first,
        // then left.
        r.Bottom += 4;
        const TRect desk = Screen->DesktopRect();
        const int w = r.Width(), h = r.Height();
        if (r.Top + h > desk.Bottom) r.Top = desk.Bottom - h;
        if (r.Left + w > desk.Right) r.Left = desk.Right - w;
        if (r.Left < desk.Left) r.Left = desk.Left;
        r.Right = r.Left + w;
        r.Bottom = r.Top + h;
        // The desktop parents the hint; set while there is no window (a change would remake it).
        if (!HandleAllocated() && ParentWindow() != GetDesktopWindow()) SetParentWindow(GetDesktopWindow());
        SetBounds(r.Left, r.Top, w, h);
        HWND wnd = Handle();
        SetWindowPos(wnd, HWND_TOPMOST, r.Left, r.Top, w, h, SWP_NOACTIVATE);
        FLastAnimation = 0;
        BOOL animation = FALSE;
        // The animation runs only if the last hint was over 250 ms ago, the text is under 100
        // characters and the system enables tooltip animation. With fade off, it slides up when
        // the cursor is below the hint's top, otherwise down.
        if (TickCount() - FLastActive > 250 && Hint.size() < 100 && AnimateWindowHook &&
            SystemParametersInfoW(SPI_GETTOOLTIPANIMATION, 0, &animation, 0) && animation) {
            BOOL fade = FALSE;
            SystemParametersInfoW(SPI_GETTOOLTIPFADE, 0, &fade, 0);
            DWORD flags = AW_BLEND;
            if (!fade) {
                POINT c{0, 0};
                GetCursorPos(&c);
                flags = c.y > r.Top ? AW_VER_NEGATIVE : AW_VER_POSITIVE;
            }
            FLastAnimation = flags | AW_SLIDE;
            AnimateWindowHook(wnd, 100, FLastAnimation);
        }
        ShowWindow(wnd, SW_SHOWNOACTIVATE);
        Invalidate();
    } catch (...) {
        // The time is stamped on every exit, so a hint following quickly on another skips the
        // animation.
        FLastActive = TickCount();
        FActivating = false;
        throw;
    }
    FLastActive = TickCount();
    FActivating = false;
}

bool TFSHintWindow::IsHintMsg(const MSG &Msg)
{
    // Mouse moves over a frame do not close the hint, while any frame button message does.
    if (Msg.message == WM_NCMOUSEMOVE) return false;
    if (Msg.message >= WM_NCLBUTTONDOWN && Msg.message <= WM_NCXBUTTONUP) return true;
    return THintWindow::IsHintMsg(Msg);
}

void TFSHintWindow::Dispatch(TMessage &Message)
{
    if (Message.Msg == CM_TEXTCHANGED) {
        // Text set during ActivateHint is ignored here. Otherwise the hint is sized to the text, 6
        // pixels wider and 4 pixels taller.
        if (FActivating) return;
        THintWindow::Dispatch(Message);
        // Measured on the screen: a measuring canvas of the hint's own would make its window.
        const String text = Caption();
        HDC dc = GetDC(nullptr);
        HGDIOBJ old = SelectObject(dc, Canvas()->Font()->Handle());
        SIZE sz{0, 0};
        GetTextExtentPoint32W(dc, text.c_str(), (int)text.size(), &sz);
        SelectObject(dc, old);
        ReleaseDC(nullptr, dc);
        SetWidth(sz.cx + 6);
        SetHeight(sz.cy + 4);
        return;
    }
    THintWindow::Dispatch(Message);
}
