// TApplication's window half: main form, keyboard routing of the message loop, mouse tracking
// when idle, and the hint machinery.
#include "Forms.h"
#include "Hints.h"
#include "Screen.h"
#include "Seams.h"
#include "Threads.h"

namespace {

// Id of the hint timer on the application window; WndProc matches WM_TIMER against the value
// StartWindowTimer returns into FHintTimer.
constexpr UINT_PTR kHintTimerId = 0x4854;

// The text before "|" (the short hint) / after it (the long one; the whole text without "|").
String ShortHint(const String &Hint)
{
    // Example: Save|Saves the file gives Save here and Saves the file from LongHint, while Save
    // alone is both.
    const size_t bar = Hint.find(L'|');
    return bar == String::npos ? Hint : Hint.substr(0, bar);
}

String LongHint(const String &Hint)
{
    const size_t bar = Hint.find(L'|');
    return bar == String::npos ? Hint : Hint.substr(bar + 1);
}

// The hint of a control, or of its nearest parent that has one.
String HintOf(TControl *Control)
{
    // Returns the first non-empty hint walking up the parents, or an empty string when none has
    // one.
    for (TControl *c = Control; c; c = c->Parent())
        if (!c->Hint().empty()) return c->Hint();
    return String();
}

TControl *HintControlOf(TControl *Control)
{
    TControl *c = Control;
    while (c && !c->ShowHint()) c = c->Parent();
    // Picks the nearest control with ShowHint set, but none at all when that control is in design
    // state.
    if (c && c->ComponentState().Contains(csDesigning)) c = nullptr;
    return c;
}

bool ForegroundTask()
{
    DWORD pid = 0;
    HWND fg = GetForegroundWindow();
    if (!fg) return false;
    // True only when the foreground window belongs to this process, so hints do not appear while
    // another program is in front.
    GetWindowThreadProcessId(fg, &pid);
    return pid == GetCurrentProcessId();
}

// Rows between the cursor's hot spot and the lowest row it draws.
int CursorHeightMargin()
{
    // GetIconInfo hands back new mask and colour bitmaps, which are deleted at the end. With no
    // cursor or no usable mask, the full system cursor height is the margin.
    ICONINFO info{};
    HCURSOR cursor = GetCursor();
    int margin = GetSystemMetrics(SM_CYCURSOR);
    if (!cursor || !GetIconInfo(cursor, &info)) return margin;
    BITMAP bm{};
    if (info.hbmMask && GetObjectW(info.hbmMask, sizeof(bm), &bm) && bm.bmWidth > 0) {
        const int height = info.hbmColor ? bm.bmHeight : bm.bmHeight / 2;   // mono: AND then XOR
        // Mask rows are padded to 32 bits: a width of 32 gives 4 bytes per row, and a width of 33
        // gives 8.
        const int rowBytes = ((bm.bmWidth + 31) / 32) * 4;
        std::vector<BYTE> bits(size_t(rowBytes) * bm.bmHeight);
        HDC dc = GetDC(nullptr);
        struct {
            BITMAPINFOHEADER h;
            RGBQUAD colors[2];
        } bi{};
        bi.h.biSize = sizeof(bi.h);
        bi.h.biWidth = bm.bmWidth;
        // A negative height asks for the rows top-down, so row index y counts from the top, as
        // yHotspot does.
        bi.h.biHeight = -bm.bmHeight;
        bi.h.biPlanes = 1;
        bi.h.biBitCount = 1;
        if (GetDIBits(dc, info.hbmMask, 0, bm.bmHeight, bits.data(), reinterpret_cast<BITMAPINFO *>(&bi),
                      DIB_RGB_COLORS)) {
            int last = 0;
            // A mask byte of 0xFF holds eight transparent pixels, so the last row with any other
            // byte is the lowest drawn row.
            for (int y = 0; y < height; ++y)
                for (int b = 0; b < rowBytes; ++b)
                    if (bits[size_t(y) * rowBytes + b] != 0xFF) last = y;   // a drawn pixel on this row
            // Example: a hot spot at row 0 and a last drawn row of 18 give a margin of 19. A
            // result of zero or less falls back to half the system cursor height.
            margin = last - int(info.yHotspot) + 1;
        }
        ReleaseDC(nullptr, dc);
    }
    if (info.hbmMask) DeleteObject(info.hbmMask);
    if (info.hbmColor) DeleteObject(info.hbmColor);
    return margin > 0 ? margin : GetSystemMetrics(SM_CYCURSOR) / 2;
}

} // namespace

// ---- Forms ----------------------------------------------------------------------------------------

void TApplication::SetMainForm(TCustomForm *Value)
{
    if (FMainForm == Value) return;
    // The free notification makes Notification clear FMainForm when the form goes; the old form's
    // notification is removed first.
    if (FMainForm) FMainForm->RemoveFreeNotification(this);
    FMainForm = Value;
    if (Value) Value->FreeNotification(this);
}

void TApplication::Notification(TComponent *AComponent, TOperation Operation)
{
    TComponent::Notification(AComponent, Operation);
    if (Operation != opRemove) return;
    if (AComponent == FMainForm) FMainForm = nullptr;
    if (AComponent == FHintWindow) FHintWindow = nullptr;
}

void TApplication::RunMainForm()
{
    // A main form stored as minimised is not shown; the application minimises instead.
    if (!FMainForm || !FShowMainForm) return;
    if (FMainForm->WindowState() == wsMinimized)
        Minimize();
    else
        FMainForm->SetVisible(true);
}

TIcon *TApplication::Icon()
{
    if (!FIcon) {
        FIcon = new TIcon;
        // The loaded icon is copied, so the TIcon holds a handle of its own.
        if (HICON h = LoadIconW(GetModuleHandleW(nullptr), L"MAINICON")) FIcon->SetHandle(CopyIcon(h));
    }
    return FIcon;
}

HWND TApplication::MainFormHandle()
{
    if (FMainForm && FMainForm->HandleAllocated()) return FMainForm->WindowHandle();
    return Handle();
}

HWND TApplication::ActiveFormHandle()
{
    // Falls back from the screen's active form to the thread's active window, and then to the main
    // form or application window.
    if (TCustomForm *f = Screen->ActiveCustomForm(); f && f->HandleAllocated()) return f->WindowHandle();
    if (HWND active = GetActiveWindow()) return active;
    return MainFormHandle();
}

void TApplication::BringToFront()
{
    HWND h = FMainFormOnTaskBar ? MainFormHandle() : Handle();
    if (!h) return;
    // A visible, enabled pop-up such as a modal dialog comes to the front in place of its owner.
    HWND top = GetLastActivePopup(h);
    if (top && top != h && IsWindowVisible(top) && IsWindowEnabled(top))
        SetForegroundWindow(top);
    else if (IsWindowVisible(h))
        SetForegroundWindow(h);
}

void TApplication::Minimize()
{
    // MainFormOnTaskBar picks the window: the main form's when it owns the task-bar button,
    // otherwise the application window.
    if (FMainFormOnTaskBar && FMainForm)
        ShowWindow(FMainForm->Handle(), SW_MINIMIZE);
    else
        ShowWindow(Handle(), SW_MINIMIZE);
}

void TApplication::Restore()
{
    if (FMainFormOnTaskBar && FMainForm)
        ShowWindow(FMainForm->Handle(), SW_RESTORE);
    else
        ShowWindow(Handle(), SW_RESTORE);
}

void TApplication::ControlDestroyed(TControl *Control)
{
    if (Control == FHintControl) {
        FHintControl = nullptr;
        FHintActive = false;
        StopHintTimer();
        // The hint is stopped and hidden here, so nothing later uses the control being freed.
        HideHint();
    }
    if (Control == static_cast<TControl *>(FHintWindow)) FHintWindow = nullptr;
    if (Control == static_cast<TControl *>(FMainForm)) FMainForm = nullptr;
}

void TApplication::FormDestroyed(TCustomForm *Form)
{
    if (Form == FMainForm) FMainForm = nullptr;
}

// ---- Message routing ------------------------------------------------------------------------------

bool TApplication::IsKeyMsg(MSG &Msg)
{
    if (Msg.message < WM_KEYFIRST || Msg.message > WM_KEYLAST) return false;
    TWinControl *control = nullptr;
    // With the mouse captured, the key goes to the capturing control; otherwise the walk up the
    // parents stops at the first window that FindControl knows.
    if (HWND capture = GetCapture()) {
        control = FindControl(capture);
    } else {
        // The nearest window of ours: foreign windows know nothing of CN_ messages.
        for (HWND w = Msg.hwnd; w && !control; w = GetParent(w)) control = FindControl(w);
    }
    if (!control) return false;
    // The control sees the key as CN_BASE plus the message, and a non-zero result means it took
    // it.
    return control->Perform(CN_BASE + Msg.message, Msg.wParam, Msg.lParam) != 0;
}

bool TApplication::IsHintMsg(MSG &Msg)
{
    if (FHintWindow && FHintWindow->IsHintMsg(Msg)) CancelHint();
    return false;
}

void TApplication::DoMouseIdle()
{
    // Runs only on the main thread. SetMouseControl sends the enter and leave messages, and with
    // no control under the cursor any hint is cancelled. Hint becomes the long hint found there
    // (empty over none), so OnHint fires only when it changes.
    if (!IsMainThread()) return;
    POINT p;
    if (!GetCursorPos(&p)) return;
    TControl *target = FindDragTarget(p, true);
    SetMouseControl(target);
    if (FShowHint && !MouseControl()) CancelHint();
    SetHint(LongHint(HintOf(target)));
}

// ---- Hints ----------------------------------------------------------------------------------------

void TApplication::SetShowHint(bool Value)
{
    if (FShowHint == Value) return;
    FShowHint = Value;
    // Turning hints off cancels the current hint and frees the hint window; the field is cleared
    // before Free, so it never names a window being destroyed.
    if (!Value) {
        CancelHint();
        if (FHintWindow) {
            THintWindow *w = FHintWindow;
            FHintWindow = nullptr;
            w->Free();
        }
    }
}

void TApplication::SetHint(const String &Value)
{
    if (FHint == Value) return;
    FHint = Value;
    OnHint(this);
}

void TApplication::HintMouseMessage(TControl *Control, TMessage &Message)
{
    TPoint pos;
    try {
        pos = Control->ClientToScreen(TPoint(MessageX(Message.LParam), MessageY(Message.LParam)));
    } catch (EInvalidOperation &) {
        return;   // a control without a window to measure from
    }
    // The hint control is found from the screen position rather than from Control, so a parent
    // with ShowHint can supply it.
    TControl *hint = HintControlOf(FindDragTarget(pos, true));
    if (!hint) {
        CancelHint();
        return;
    }
    // The pause restarts only for a new hint control or when the cursor leaves the rectangle of
    // the last hint shown. While a hint is active the short pause applies (50 rather than 500 ms
    // by default), and CM_HINTSHOWPAUSE lets the control change it through the pointer.
    if (hint != FHintControl || !FHintCursorRect.Contains(pos)) {
        const bool wasActive = FHintActive;
        int pause = wasActive ? FHintShortPause : FHintPause;
        hint->Perform(CM_HINTSHOWPAUSE, wasActive, reinterpret_cast<LPARAM>(&pause));
        // CancelHint clears FHintActive, so the value is put back afterwards to keep the short
        // pause for the next control.
        CancelHint();
        FHintActive = wasActive;
        FHintControl = hint;
        StartHintTimer(pause, true);
    }
}

void TApplication::ValidateHintWindow(TClass HintClass)
{
    // A class that is not a THintWindow is replaced by HintWindowClass. A window of another class
    // is freed and remade, and an instance that turns out not to be a THintWindow is deleted in
    // favour of a plain one.
    if (!HintClass || !HintClass->InheritsFrom(THintWindow::StaticClass())) HintClass = HintWindowClass;
    if (FHintWindow && FHintWindow->ClassType() != HintClass) {
        THintWindow *old = FHintWindow;
        FHintWindow = nullptr;
        old->Free();
    }
    if (!FHintWindow) {
        TObject *obj = HintClass->CreateInstance(this);
        FHintWindow = dynamic_cast<THintWindow *>(obj);
        if (!FHintWindow) {
            delete obj;
            FHintWindow = Create<THintWindow>(this);
        }
    }
}

void TApplication::ActivateHint(const TPoint &CursorPos)
{
    FHintActive = false;
    THintInfo info;
    // The hint shows only while hints are on, this process is in front, and the hint control is
    // still the one under the cursor.
    if (FShowHint && FHintControl && ForegroundTask() && FHintControl == FindDragTarget(CursorPos, false)) {
        TControl *control = FHintControl;
        info.HintControl = control;
        info.HintPos = CursorPos;
        // The hint goes just below the drawn part of the cursor.
        info.HintPos.Y += CursorHeightMargin();
        info.HintMaxWidth = Screen->Width();
        info.HintColor = FHintColor;
        // The control's bounds in its own client coordinates.
        const TPoint origin = control->ClientOrigin();
        TPoint parentOrigin(0, 0);
        if (control->Parent())
            parentOrigin = control->Parent()->ClientOrigin();
        else if (auto *w = dynamic_cast<TWinControl *>(control); w && w->ParentWindow()) {
            POINT p{0, 0};
            ::ClientToScreen(w->ParentWindow(), &p);
            parentOrigin = p;
        }
        info.CursorRect = control->BoundsRect();
        // BoundsRect is in the parent's client coordinates; shifting it by the parent's origin
        // minus the control's origin moves it into the control's own. Example: a borderless
        // control at (10, 20) in a parent whose client origin is (100, 100) has its origin at
        // (110, 120), so the rectangle starts at (0, 0).
        info.CursorRect.Offset(parentOrigin.X - origin.X, parentOrigin.Y - origin.Y);
        info.CursorPos = control->ScreenToClient(CursorPos);
        info.HintStr = ShortHint(HintOf(control));
        info.ReshowTimeout = 0;
        info.HideTimeout = FHintHidePause;
        info.HintWindowClass = HintWindowClass;
        // A non-zero reply to CM_HINTSHOW vetoes the hint; otherwise OnShowHint may still change
        // the text and info or refuse. FHintActive also needs a hint control, checked again after
        // the handlers ran.
        bool canShow = control->Perform(CM_HINTSHOW, 0, reinterpret_cast<LPARAM>(&info)) == 0;
        if (canShow) OnShowHint(info.HintStr, canShow, info);
        FHintActive = canShow && FHintControl;
        if (FHintActive && !info.HintStr.empty()) {
            ValidateHintWindow(info.HintWindowClass);
            TRect r = FHintWindow->CalcHintRect(info.HintMaxWidth, info.HintStr, info.HintData);
            r.Offset(info.HintPos.X, info.HintPos.Y);
            FHintCursorRect = TRect(FHintControl->ClientToScreen(info.CursorRect.TopLeft()),
                                    FHintControl->ClientToScreen(info.CursorRect.BottomRight()));
            FHintWindow->SetColor(info.HintColor);
            FHintWindow->ActivateHintData(r, info.HintStr, info.HintData);
            // A reshow timeout set by a handler brings the hint back later through a show timer;
            // otherwise a hide timer removes it after HideTimeout.
            if (info.ReshowTimeout > 0)
                StartHintTimer(info.ReshowTimeout, true);
            else
                StartHintTimer(info.HideTimeout, false);
            return;
        }
    }
    // When nothing was shown, a reshow timeout still retries later; otherwise the hint state is
    // dropped.
    if (info.ReshowTimeout > 0)
        StartHintTimer(info.ReshowTimeout, true);
    else
        CancelHint();
}

void TApplication::HideHint()
{
    // Only the window handle is released; the hint window object stays for reuse.
    if (FHintWindow && FHintWindow->HandleAllocated()) FHintWindow->ReleaseHandle();
}

void TApplication::CancelHint()
{
    // Without a hint control there is nothing to cancel, and the timer is left as it is.
    if (!FHintControl) return;
    HideHint();
    FHintControl = nullptr;
    FHintActive = false;
    StopHintTimer();
}

void TApplication::StartHintTimer(int Value, bool ShowTimer)
{
    StopHintTimer();
    FHintTimerShows = ShowTimer;
    // Negative values become 0. The timer goes to the application window, which Handle makes if
    // needed, and when no timer starts the hint is cancelled.
    FHintTimer = StartWindowTimer(Handle(), kHintTimerId, UINT(Value > 0 ? Value : 0));
    if (!FHintTimer) CancelHint();
}

void TApplication::StopHintTimer()
{
    if (!FHintTimer) return;
    StopWindowTimer(FHandle, FHintTimer);
    FHintTimer = 0;
}

void TApplication::HintTimerExpired()
{
    StopHintTimer();
    // A show timer shows the hint at the cursor's current position, and a hide timer ends it.
    if (FHintTimerShows) {
        POINT p;
        GetCursorPos(&p);
        ActivateHint(p);
    } else {
        CancelHint();
    }
}
