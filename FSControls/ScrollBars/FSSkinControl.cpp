/*
 * Puts a skinning object in front of one window's messages. A control's WindowProc is swapped for
 * Dispatcher; any other window goes through FSubclass. Dispatcher refreshes Handle, lets
 * BeforeMessage decide whether CallPrevious runs, and then runs AfterMessage. The shared Alive
 * flag, cleared in the destructor, stops each step once a handler has freed the object.
 */
#include "FSSkinControl.h"
#include "FSCommon.h"

TSkinControl::TSkinControl(TWinControl *AOwnerControl, TFSSkinEngine *AEngine)
    : Engine(AEngine), OwnerControl(AOwnerControl)
{
}

TSkinControl::~TSkinControl()
{
    *Alive = false;
    // The saved method goes back only if the control still holds ours, so a method installed since
    // then is left in place.
    if (AttachedControl && IsDispatcher(AttachedControl->WindowProc)) AttachedControl->WindowProc = SavedWindowProc;
    FSubclass.Detach();
}

TFSSkinEngine *TSkinControl::SkinEngineOf() const { return Engine ? Engine : SkinEngine; }

void TSkinControl::Assign(TPersistent *Source)
{
    if (auto *s = dynamic_cast<TSkinControl *>(Source)) {
        AttachedControl = s->AttachedControl;
        OwnerControl = s->OwnerControl;
        return;
    }
    TPersistent::Assign(Source);
}

bool TSkinControl::IsDispatcher(const TWndMethod &Method) const
{
    return Method == TWndMethod(const_cast<TSkinControl *>(this), &TSkinControl::Dispatcher);
}

void TSkinControl::HookControl(TWinControl *Control)
{
    // A second hook would save the dispatcher as the previous method, and CallPrevious would then
    // call itself.
    if (!Control || IsDispatcher(Control->WindowProc)) return;
    SavedWindowProc = Control->WindowProc;
    Control->WindowProc = TWndMethod(this, &TSkinControl::Dispatcher);
}

void TSkinControl::AttachControl()
{
    if (Attached || !OwnerControl) return;
    AttachedControl = OwnerControl;
    Handle = OwnerControl->Handle();
    HookControl(OwnerControl);
    OwnerControl->SetDoubleBuffered(true);
    OwnerControl->Invalidate();
    Attached = true;
}

bool TSkinControl::AttachHandle(HWND Wnd)
{
    // Any earlier subclass is undone first, so the object follows one window at a time.
    UnhookWindow();
    Handle = Wnd;
    Attached = FSubclass.Attach(Wnd, TWndMethod(this, &TSkinControl::Dispatcher));
    return Attached;
}

void TSkinControl::UnhookWindow() { FSubclass.Detach(); }

void TSkinControl::Dispatcher(TMessage &Message)
{
    // A control may re-create its window, so the handle is read again for every message.
    if (AttachedControl && AttachedControl->HandleAllocated()) Handle = AttachedControl->WindowHandle();
    // The handlers may free this object (a window destroyed in a handler takes its control along).
    const std::shared_ptr<bool> alive = Alive;
    if (!BeforeMessage(Message) || !*alive) return;
    CallPrevious(Message);
    if (*alive) AfterMessage(Message);
}

void TSkinControl::CallPrevious(TMessage &Message)
{
    if (AttachedControl) {
        if (SavedWindowProc)
            SavedWindowProc(Message);
        else
            Message.Result = DefWindowProcW(Handle, Message.Msg, Message.WParam, Message.LParam);
    } else if (FSubclass.Attached()) {
        FSubclass.DefaultHandler(Message);
    } else {
        Message.Result = Handle ? DefWindowProcW(Handle, Message.Msg, Message.WParam, Message.LParam) : 0;
    }
}

LRESULT TSkinControl::CallPrevious(UINT Msg, WPARAM WParam, LPARAM LParam)
{
    TMessage m{Msg, WParam, LParam, 0};
    CallPrevious(m);
    return m.Result;
}

bool TSkinControl::BeforeMessage(TMessage &Message)
{
    if (Message.Msg != WM_NCDESTROY) return true;
    const std::shared_ptr<bool> alive = Alive;
    CallPrevious(Message);
    if (!*alive) return false;
    Detached();
    // BeforeMessage returns false here, so AfterMessage is run from inside it.
    if (*alive) AfterMessage(Message);
    return false;
}

void TSkinControl::AfterMessage(TMessage &Message)
{
    if (Message.Msg == WM_SETREDRAW) Redraw = Message.WParam != 0;
}

void TSkinControl::Detached()
{
    // A control keeps its window method across re-created windows; a plain window is gone.
    if (AttachedControl) return;
    UnhookWindow();
    Attached = false;
    Handle = nullptr;
}

void TSkinControl::PaintBackground(HDC DC, const TRect &R)
{
    FillRect(DC, R.AsRECT(), GetSysColorBrush(COLOR_BTNFACE));
}

void TSkinControl::PaintNC(HDC DC, HRGN Region)
{
    try {
        RECT wr;
        if (!Handle || !GetWindowRect(Handle, &wr)) return;
        WindowRect = wr;
        HDC dc = DC;
        if (!dc) dc = GetWindowDCEx(Handle, Region);
        if (!dc) return;
        try {
            DrawNC(dc, TRect(0, 0, wr.right - wr.left, wr.bottom - wr.top));
        } catch (...) {
            // the next paint tries again
        }
        // Only a DC obtained here is released.
        if (!DC) ReleaseDC(Handle, dc);
    } catch (...) {
    }
}

void TSkinControl::DrawNC(HDC, const TRect &) {}
