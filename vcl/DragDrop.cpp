/*
 * Runs one mouse drag at a time through the single GDrag manager. BeginDrag makes a drag pending
 * and hands the mouse capture to a hidden window. That window's Proc turns mouse messages into
 * Init once the threshold is passed, MoveTo while active, and Done on release or cancel. MoveTo
 * and Done reach targets through Send, which fills a TDragRec and performs CM_DRAG; DoDragMsg on
 * the target turns that into DragOver and DragDrop. Handlers may end the drag, start another or
 * free controls while called, so the manager clears its state before calling out and checks it
 * afterwards, and DragControlFreed drops references to freed controls.
 */
#include "DragDrop.h"
#include "ActnList.h"
#include "ImgList.h"
#include "Screen.h"
#include "UtilWindow.h"
#include <cstdlib>

namespace {

// The keyboard hook posts this to the capture window, so the cancel runs in that window's message
// handling rather than inside the hook.
constexpr UINT WM_DRAGCANCEL = WM_APP + 0x0D0;

} // namespace

// The one running drag. It is pending from BeginDrag until the mouse passed the threshold, then
// active until dropped or cancelled. A hidden window holds the mouse capture meanwhile; a thread
// keyboard hook turns Esc into a cancel.
struct TDragManager {
    TControl *Control = nullptr;     // the source; nullptr: no drag
    TDragObject *Object = nullptr;   // once active
    // True when the manager deletes Object at the end: always for a TDragControlObjectEx, never
    // for another object a handler supplied.
    bool OwnsObject = false;
    bool Active = false;
    // Set while Release gives up the capture, so the WM_CAPTURECHANGED this causes is not taken as
    // a cancel.
    bool Releasing = false;
    // Pixels the mouse must move on either axis from StartPos before a pending drag becomes
    // active.
    int Threshold = 0;
    TPoint StartPos;
    TPoint Pos;
    TControl *Target = nullptr;
    // The current target's answer to the last enter or move message.
    bool Accepted = false;
    TDragImageList *Images = nullptr;
    HWND Capture = nullptr;
    HHOOK KeyHook = nullptr;
    // A drag being finished: what its handlers may free meanwhile.
    TControl *EndingSource = nullptr;
    TControl *EndingTarget = nullptr;
    TDragObject *EndingObject = nullptr;

    void Proc(TMessage &Message);
    void Begin(TControl *Source, bool Immediate, int AThreshold);
    void Init();
    void MoveTo(const TPoint &P);
    void Done(bool Drop);
    void Abort();
    void Release();
    bool Send(TControl *To, TDragMessage Msg, TDragObject *Obj, const TPoint &At);
    void Freed(TControl *Control);
    static LRESULT CALLBACK KeyProc(int Code, WPARAM WParam, LPARAM LParam);
};

namespace {

// The only manager; DragControl, DragObject, DragControlFreed and every control's drag calls read
// or change it.
TDragManager GDrag;

// Where the mouse was when the message being handled was sent (the cursor may have moved on
// while the queue waited).
TPoint MessagePoint()
{
    const DWORD p = GetMessagePos();
    // Sign-extending through short keeps points left of or above the primary monitor negative.
    return TPoint(short(LOWORD(p)), short(HIWORD(p)));
}

// The control under a screen point that may take a drop (windowless ones included).
TControl *TargetAt(const TPoint &P)
{
    TControl *c = FindDragTarget(P, false);
    // A disabled control is no target: it gets no messages and Accepted stays false.
    return c && c->Enabled() ? c : nullptr;
}

} // namespace

LRESULT CALLBACK TDragManager::KeyProc(int Code, WPARAM WParam, LPARAM LParam)
{
    // Esc cancels and goes nowhere else; the cancel itself runs from the drag window.
    if (Code == HC_ACTION && WParam == VK_ESCAPE && GDrag.Control) {
        // Bit 31 of LParam is set on key release, so only the press posts the cancel; returning 1
        // keeps Esc from the focused control in both cases.
        if (!(LParam & 0x80000000) && GDrag.Capture) PostMessageW(GDrag.Capture, WM_DRAGCANCEL, 0, 0);
        return 1;
    }
    return CallNextHookEx(nullptr, Code, WParam, LParam);
}

bool TDragManager::Send(TControl *To, TDragMessage Msg, TDragObject *Obj, const TPoint &At)
{
    // A missing target counts as not accepted.
    if (!To) return false;
    TDragRec rec;
    rec.Pos = At;
    rec.Source = Obj;
    rec.Target = To;
    if (Obj) {
        Obj->FDragPos = At;
        Obj->FDragTarget = To;
        Obj->FDragTargetPos = To->ScreenToClient(At);
    }
    // The control's answer is the accept flag: for enter or move, nonzero means the drop would be
    // taken.
    return To->Perform(CM_DRAG, WPARAM(Msg), reinterpret_cast<LPARAM>(&rec)) != 0;
}

void TDragManager::Begin(TControl *Source, bool Immediate, int AThreshold)
{
    Control = Source;
    Object = nullptr;
    OwnsObject = false;
    Active = false;
    Target = nullptr;
    Accepted = false;
    Images = nullptr;
    // A negative threshold means the mouse's setting, or 5 pixels when there is no Mouse object.
    Threshold = AThreshold < 0 ? (Mouse ? Mouse->DragThreshold() : 5) : AThreshold;
    StartPos = Pos = MessagePoint();
    // The capture window is created once and reused while it is still a window.
    if (!Capture || !IsWindow(Capture)) Capture = AllocateHWnd(MakeMethod(this, &TDragManager::Proc));
    SetCapture(Capture);
    // A thread hook sees only this thread's keyboard input; it is installed once per drag and
    // removed by Release.
    if (!KeyHook) KeyHook = SetWindowsHookExW(WH_KEYBOARD, &TDragManager::KeyProc, nullptr, GetCurrentThreadId());
    // Immediate skips the threshold and starts the drag now.
    if (Immediate) Init();
}

void TDragManager::Init()
{
    TControl *source = Control;
    TDragObject *obj = nullptr;
    source->DoStartDrag(obj);
    // OnStartDrag may end this drag or start one; then an object it made is dropped, and deleted
    // only if it is the manager-owned kind.
    if (Control != source || Active) {   // the handler ended the drag (or started it)
        if (obj && dynamic_cast<TDragControlObjectEx *>(obj)) delete obj;
        return;
    }
    if (!obj) {
        obj = new TDragControlObjectEx(source);
        OwnsObject = true;
    } else {
        // A handler's own object is deleted at the end only when it is a TDragControlObjectEx.
        OwnsObject = dynamic_cast<TDragControlObjectEx *>(obj) != nullptr;
    }
    Object = obj;
    Object->FDragHandle = Capture;
    Object->FCancelling = Object->FDropped = false;
    Active = true;
    Pos = MessagePoint();
    Images = Object->GetDragImages();
    // An empty image list shows nothing, so Images stays nullptr and is neither moved nor ended
    // later.
    if (Images && Images->Count() > 0)
        Images->BeginDrag(GetDesktopWindow(), Pos.X, Pos.Y);
    else
        Images = nullptr;
    // The first move finds the target under the cursor and sets the cursor at once.
    MoveTo(Pos);
}

void TDragManager::MoveTo(const TPoint &P)
{
    Pos = P;
    TDragObject *obj = Object;
    TControl *target = TargetAt(P);
    if (target != Target) {
        TControl *old = Target;
        // Target is cleared before the leave message, so a handler that ends the drag does not
        // send the old target a second leave.
        Target = nullptr;
        Accepted = false;
        if (old) Send(old, dmDragLeave, obj, P);
        // Object differs from obj when a handler ended this drag and started another; nothing more
        // is done for the old one.
        if (!Control || Object != obj) return;   // a handler ended the drag
        Target = target;
        // Accepted is the new target's enter answer; with no target it is false.
        Accepted = target && Send(target, dmDragEnter, obj, P);
    } else if (Target) {
        Accepted = Send(Target, dmDragMove, obj, P);
    }
    if (!Control || Object != obj) return;
    obj->FDragPos = P;
    obj->FDragTarget = Target;
    const TPoint local = Target ? Target->ScreenToClient(P) : P;
    const TCursor cursor = obj->GetDragCursor(Accepted, local.X, local.Y);
    // With no target the cursor is asked for with screen coordinates.
    if (Screen) ::SetCursor(Screen->Cursors(cursor));
    if (Images) Images->DragMove(P.X, P.Y);
}

void TDragManager::Release()
{
    // Releasing stays set only for the two calls below.
    Releasing = true;
    if (KeyHook) {
        UnhookWindowsHookEx(KeyHook);
        KeyHook = nullptr;
    }
    if (Capture && GetCapture() == Capture) ReleaseCapture();
    Releasing = false;
}

void TDragManager::Done(bool Drop)
{
    if (!Control) return;
    if (!Active) {
        Control = nullptr;
        Release();
        return;
    }
    TDragObject *obj = Object;
    const bool owns = OwnsObject;
    TDragImageList *images = Images;
    // A drop needs all three: Drop asked for, a target under the mouse, and its last answer
    // accepting. Example: EndDrag(true) over a target whose DragOver refused is handled as a
    // cancel.
    const bool dropped = Drop && Target && Accepted;
    const TPoint pos = Pos;
    // Freed sets these to nullptr when a handler below frees that control, so later steps skip it.
    EndingSource = Control;
    EndingTarget = Target;
    EndingObject = obj;
    // The drag is over for everyone from here on: the handlers below may start another.
    Control = nullptr;
    Object = nullptr;
    Target = nullptr;
    Images = nullptr;
    Active = false;
    Release();
    if (images) images->EndDrag();
    obj->FCancelling = !dropped;
    obj->FDropped = dropped;
    TPoint targetPos;
    if (EndingTarget) {
        // Client coordinates are taken before any handler runs, while the target is still known to
        // exist.
        targetPos = EndingTarget->ScreenToClient(pos);
        if (dropped) {
            Send(EndingTarget, dmDragDrop, obj, pos);
        } else {
            Send(EndingTarget, dmDragLeave, obj, pos);
            // The leave handler may have freed the target; Freed then cleared EndingTarget.
            if (EndingTarget) Send(EndingTarget, dmDragCancel, obj, pos);
        }
    }
    // Finished gets nullptr as the target for a cancel.
    TControl *target = dropped ? EndingTarget : nullptr;
    try {
        // DragCanceled reaches the source only on a cancel; a TBaseDragControlObject's Finished
        // passes the end to its control as DoEndDrag.
        if (!dropped && EndingSource) EndingSource->DragCanceled();
        if (EndingObject) obj->Finished(target, targetPos.X, targetPos.Y, dropped);
    } catch (...) {
        // An owned object is still deleted and the Ending fields cleared before the exception goes
        // on.
        if (owns && EndingObject) delete obj;
        EndingSource = EndingTarget = nullptr;
        EndingObject = nullptr;
        throw;
    }
    if (owns && EndingObject) delete obj;
    // Clears the press state so the release that ended the drag is not taken as a click.
    if (EndingSource)
        EndingSource->SetControlState(EndingSource->ControlState() - TControlState{csLButtonDown, csClicked});
    EndingSource = EndingTarget = nullptr;
    EndingObject = nullptr;
}

void TDragManager::Abort()
{
    // The source is going away: its targets hear of the end, it does not.
    TDragObject *obj = Object;
    TControl *target = Target;
    const bool owns = OwnsObject;
    TDragImageList *images = Images;
    Control = nullptr;
    Object = nullptr;
    Target = nullptr;
    Images = nullptr;
    Active = false;
    Release();
    if (images) images->EndDrag();
    // With no object the drag was still pending and no target was told of it.
    if (obj && target) {
        obj->FCancelling = true;
        Send(target, dmDragLeave, obj, Pos);
        Send(target, dmDragCancel, obj, Pos);
    }
    if (owns) delete obj;
}

void TDragManager::Freed(TControl *C)
{
    // Each reference to the freed control is cleared, so later messages and handlers do not reach
    // it.
    if (Target == C) {
        Target = nullptr;
        Accepted = false;
    }
    if (EndingTarget == C) EndingTarget = nullptr;
    if (EndingSource == C) {
        EndingSource = nullptr;
        // Clearing the object's control keeps Finished from calling DoEndDrag on the freed source.
        if (auto *o = dynamic_cast<TBaseDragControlObject *>(EndingObject); o && o->Control() == C) o->SetControl(nullptr);
    }
    if (Control == C) {
        if (auto *o = dynamic_cast<TBaseDragControlObject *>(Object); o && o->Control() == C) o->SetControl(nullptr);
        // A freed source aborts the drag: targets are told, the source is not.
        Abort();
    }
}

void TDragManager::Proc(TMessage &Message)
{
    switch (Message.Msg) {
    case WM_MOUSEMOVE:
        if (Control) {
            const TPoint p = MessagePoint();
            if (!Active && !(Message.WParam & MK_LBUTTON)) {
                // The button went up where this window did not see it (a modal window opened by the
                // press took the release): the press is over and no drag follows.
                TControl *source = Control;
                Control = nullptr;
                Release();
                source->SetControlState(source->ControlState() - TControlState{csLButtonDown});
            } else if (!Active) {
                // Example: Threshold 5, start (100,100): a move to (103,105) passes on Y and
                // starts the drag; (104,104) does not.
                if (std::abs(p.X - StartPos.X) >= Threshold || std::abs(p.Y - StartPos.Y) >= Threshold) Init();
            } else {
                MoveTo(p);
            }
        }
        return;
    case WM_LBUTTONUP:
        if (Control) {
            if (!Active) {
                // Released before the threshold: no drag; the press completes as a click.
                TControl *source = Control;
                Control = nullptr;
                Release();
                const TPoint p = source->ScreenToClient(MessagePoint());
                // The release is replayed to the source in client coordinates, since the capture
                // window received the real one.
                source->Perform(WM_LBUTTONUP, Message.WParam, PointToLParam(p.X, p.Y));
            } else {
                // A final move at the release point, so the drop goes to the control under it with
                // a fresh accept answer.
                MoveTo(MessagePoint());
                Done(true);
            }
        }
        return;
    case WM_RBUTTONDOWN:
    // Right button, Esc through the hook and system cancel-mode all cancel; Done ignores them when
    // no drag runs.
    case WM_DRAGCANCEL:
    case WM_CANCELMODE:
        Done(false);
        return;
    case WM_CAPTURECHANGED:
        // Losing the capture to another window cancels; losing it through Release does not.
        if (Control && !Releasing) Done(false);
        return;
    case WM_SETCURSOR:
        // Handled here so default handling does not replace the cursor MoveTo set.
        Message.Result = TRUE;
        return;
    default:
        DefaultUtilWindowProc(Message);
        return;
    }
}

TControl *DragControl() { return GDrag.Control; }
// A pending drag has no object yet.
TDragObject *DragObject() { return GDrag.Active ? GDrag.Object : nullptr; }
void DragControlFreed(TControl *Control) { GDrag.Freed(Control); }

// ---- Drag objects ---------------------------------------------------------------------------------

TCursor TDragObject::GetDragCursor(bool Accepted, int, int) { return Accepted ? crDrag : crNoDrop; }

void TDragObject::HideDragImage()
{
    if (TDragImageList *images = GetDragImages()) images->HideDragImage();
}

void TDragObject::ShowDragImage()
{
    if (TDragImageList *images = GetDragImages()) images->ShowDragImage();
}

void TDragObject::Finished(TObject *, int, int, bool) {}

void TBaseDragControlObject::Finished(TObject *Target, int X, int Y, bool Accepted)
{
    (void)Accepted;
    // After the source was freed FControl is nullptr and nothing is called.
    if (FControl) FControl->DoEndDrag(Target, X, Y);
}

TCursor TDragControlObject::GetDragCursor(bool Accepted, int X, int Y)
{
    // After the source was freed there is no control, so the default cursors apply.
    if (!Control()) return TDragObject::GetDragCursor(Accepted, X, Y);
    return Accepted ? Control()->DragCursor() : crNoDrop;
}

TDragImageList *TDragControlObject::GetDragImages() { return Control() ? Control()->GetDragImages() : nullptr; }

// ---- TControl -------------------------------------------------------------------------------------

void TControl::BeginDrag(bool Immediate, int Threshold)
{
    // Ignored while any drag runs, pending or active, and at design time.
    if (GDrag.Control || ComponentState().Contains(csDesigning)) return;
    GDrag.Begin(this, Immediate, Threshold);
}

void TControl::EndDrag(bool Drop)
{
    // Only the current source can end a drag.
    if (GDrag.Control == this) GDrag.Done(Drop);
}

bool TControl::Dragging() const { return GDrag.Control == this; }

void TControl::DoStartDrag(TDragObject *&DragObject) { OnStartDrag(this, DragObject); }

void TControl::DoEndDrag(TObject *Target, int X, int Y) { OnEndDrag(this, Target, X, Y); }

void TControl::DragOver(TObject *Source, int X, int Y, TDragState State, bool &Accept)
{
    // Without an OnDragOver handler Accept is false; with one it starts true and the handler may
    // refuse.
    Accept = static_cast<bool>(OnDragOver);
    OnDragOver(this, Source, X, Y, State, Accept);
}

void TControl::DragDrop(TObject *Source, int X, int Y) { OnDragDrop(this, Source, X, Y); }

void TControl::DoDragMsg(TMessage &Message)
{
    auto *rec = reinterpret_cast<TDragRec *>(Message.LParam);
    Message.Result = 0;
    if (!rec) return;
    // Handlers see the dragged control for drags of a control, else the drag object.
    TObject *source = rec->Source;
    if (auto *c = dynamic_cast<TBaseDragControlObject *>(rec->Source); c && c->Control()) source = c->Control();
    const TPoint p = ScreenToClient(rec->Pos);
    switch (TDragMessage(Message.WParam)) {
    case dmDragEnter:
    case dmDragLeave:
    case dmDragMove: {
        const TDragState state = Message.WParam == dmDragEnter   ? dsDragEnter
                                 : Message.WParam == dmDragLeave ? dsDragLeave
                                                                 : dsDragMove;
        bool accept = false;
        DragOver(source, p.X, p.Y, state, accept);
        Message.Result = accept ? 1 : 0;
        return;
    }
    case dmDragDrop:
        DragDrop(source, p.X, p.Y);
        return;
    case dmFindTarget:
        // Answers with the control's own address for target lookups.
        Message.Result = reinterpret_cast<LRESULT>(this);
        return;
    // dmDragCancel and any other message leave the result 0 and do nothing.
    default:
        return;
    }
}

void TControl::PublishDragAndAction(TClassPublisher &p)
{
    p.Property(L"Action", &TControl::Action, &TControl::SetAction);
    p.Property(L"DragCursor", &TControl::DragCursor, &TControl::SetDragCursor, L"TCursor");
    p.Property(L"DragKind", &TControl::DragKind, &TControl::SetDragKind);
    p.Property(L"DragMode", &TControl::DragMode, &TControl::SetDragMode);
    p.Property(L"OnDragDrop", &TControl::OnDragDrop, &TControl::OnDragDrop);
    p.Property(L"OnDragOver", &TControl::OnDragOver, &TControl::OnDragOver);
    p.Property(L"OnEndDock", &TControl::OnEndDock, &TControl::OnEndDock);
    p.Property(L"OnEndDrag", &TControl::OnEndDrag, &TControl::OnEndDrag);
    p.Property(L"OnStartDock", &TControl::OnStartDock, &TControl::OnStartDock);
    p.Property(L"OnStartDrag", &TControl::OnStartDrag, &TControl::OnStartDrag);
}

void TWinControl::PublishDocking(TClassPublisher &p)
{
    p.Property(L"DockSite", &TWinControl::DockSite, &TWinControl::SetDockSite);
    p.Property(L"UseDockManager", &TWinControl::UseDockManager, &TWinControl::SetUseDockManager);
    p.Property(L"OnDockDrop", &TWinControl::OnDockDrop, &TWinControl::OnDockDrop);
    p.Property(L"OnDockOver", &TWinControl::OnDockOver, &TWinControl::OnDockOver);
    p.Property(L"OnGetSiteInfo", &TWinControl::OnGetSiteInfo, &TWinControl::OnGetSiteInfo);
    p.Property(L"OnUnDock", &TWinControl::OnUnDock, &TWinControl::OnUnDock);
}
