// TWinControl: the window behind a control (made lazily, superclassed system classes, the one
// window procedure, foreign windows subclassed through a property), painting, notification
// reflection, keyboard and focus, children and tab order.
#include "Controls.h"
#include "Forms.h"
#include "Screen.h"
#include "Themes.h"
#include <algorithm>

namespace {

// The control whose window CreateWindowEx is making on this thread: linked at its first message.
thread_local TWinControl *CreationControl = nullptr;
// Depth of GetClientRect estimates that run CreateParams without a window; while it is above zero,
// CreateParams leaves WndParent empty, so measuring never makes the parent's window.
thread_local int MeasuringDepth = 0;
// Window property under which a subclassed foreign window keeps its TLink.
const wchar_t kSubclassProp[] = L"VclWindowSubclass";
// Last id given to a child window; one counter for all threads.
UINT_PTR NextChildId = 0;

HINSTANCE ModuleInstance() { return GetModuleHandleW(nullptr); }

// Moves the origin so the point DX,DY becomes 0,0: with the origin at 0,0 and DX 10, DY 5, it
// becomes -10,-5, and drawing at 0,0 lands at device 10,5.
void MoveWindowOrg(HDC DC, int DX, int DY)
{
    POINT p;
    GetWindowOrgEx(DC, &p);
    SetWindowOrgEx(DC, p.x - DX, p.y - DY, nullptr);
}

// The application's exception handler, called inside a catch block.
void HandleWindowException(TObject *Sender)
{
    // Must run inside a catch block so the handler sees the current exception; anything the
    // handler itself raises is dropped.
    try {
        if (Application)
            Application->HandleException(Sender);
    } catch (...) {
        // nothing may leave a window procedure
    }
}

// Compares the class procedure, not the window procedure: a foreign window whose procedure Attach
// replaced with ControlWndProc still counts as foreign, which is how ControlWndProc tells the two
// apart.
bool IsOurClass(HWND Wnd)
{
    return reinterpret_cast<WNDPROC>(GetClassLongPtrW(Wnd, GCLP_WNDPROC)) == &ControlWndProc;
}

} // namespace

// ---- The window procedure and foreign windows ------------------------------------------------------

struct TWindowSubclass::TLink {
    HWND Wnd = nullptr;
    // The window procedure Attach replaced; it gets the messages the link does not handle, and
    // CallDefault calls it.
    WNDPROC Original = nullptr;
    TWndMethod Method;
    // The TWindowSubclass holding this link; Detach nulls it so the window's later messages no
    // longer reach that object.
    TWindowSubclass *Owner = nullptr;
    int Depth = 0;        // messages being handled right now
    bool Dead = false;    // detached while handling: freed when the outermost message returns
};

namespace {

void FreeLink(TWindowSubclass::TLink *link)
{
    // The subclass is undone only when the window's property still names this link, and the
    // procedure is restored only while ControlWndProc is still on top, so a procedure installed
    // later stays. The link is deleted in every case.
    if (GetPropW(link->Wnd, kSubclassProp) == link) {
        if (reinterpret_cast<WNDPROC>(GetWindowLongPtrW(link->Wnd, GWLP_WNDPROC)) == &ControlWndProc)
            SetWindowLongPtrW(link->Wnd, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(link->Original));
        RemovePropW(link->Wnd, kSubclassProp);
    }
    delete link;
}

LRESULT ForeignWndProc(HWND Wnd, UINT Msg, WPARAM WParam, LPARAM LParam)
{
    auto *link = static_cast<TWindowSubclass::TLink *>(GetPropW(Wnd, kSubclassProp));
    // Without a link, for example once the property was removed, the message gets default
    // handling.
    if (!link) return DefWindowProcW(Wnd, Msg, WParam, LParam);
    TMessage m{Msg, WParam, LParam, 0};
    // Depth counts this window's messages in progress, nested ones included, so a link detached
    // while handling is freed only after the outermost message returns.
    ++link->Depth;
    // After Detach, or once dead, messages pass straight on to the original procedure; the method
    // reaches that procedure only through CallDefault.
    if (link->Method && !link->Dead) {
        try {
            link->Method(m);
        } catch (...) {
            HandleWindowException(nullptr);
        }
    } else {
        m.Result = CallWindowProcW(link->Original, Wnd, Msg, WParam, LParam);
    }
    --link->Depth;
    if (Msg == WM_NCDESTROY) {
        // The window is gone: the link goes with its last message, whoever holds it.
        link->Dead = true;
        // Detach sees Dead set and only clears the owner's pointer, leaving the freeing to the
        // line below.
        if (link->Owner) link->Owner->Detach();
    }
    if (link->Dead && link->Depth == 0) FreeLink(link);
    return m.Result;
}

} // namespace

// The class procedure of every control window, and the window procedure Attach installs on foreign
// windows. For a control window the user data holds its TWinControl; until that is set, the first
// message claims CreationControl, so FHandle is known during the creation messages themselves. A
// window of this class made without a pending control gets only default handling.
LRESULT CALLBACK ControlWndProc(HWND Wnd, UINT Msg, WPARAM WParam, LPARAM LParam)
{
    if (!IsOurClass(Wnd)) return ForeignWndProc(Wnd, Msg, WParam, LParam);
    auto *control = reinterpret_cast<TWinControl *>(GetWindowLongPtrW(Wnd, GWLP_USERDATA));
    if (!control) {
        control = CreationControl;
        if (!control) return DefWindowProcW(Wnd, Msg, WParam, LParam);
        CreationControl = nullptr;
        control->FHandle = Wnd;
        SetWindowLongPtrW(Wnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(control));
    }
    TMessage m{Msg, WParam, LParam, 0};
    try {
        control->WindowProc(m);
    } catch (...) {
        HandleWindowException(control);
    }
    // The control has let go of the window (and may be gone): no message reaches it any more.
    if (Msg == WM_NCDESTROY) SetWindowLongPtrW(Wnd, GWLP_USERDATA, 0);
    return m.Result;
}

TWindowSubclass::~TWindowSubclass() { Detach(); }

bool TWindowSubclass::Attach(HWND Wnd, const TWndMethod &Method)
{
    // Refuses when this object is attached already, when the window is invalid or of the controls'
    // own class, or when any TWindowSubclass has claimed the window.
    if (FLink || !Wnd || !IsWindow(Wnd) || IsOurClass(Wnd) || GetPropW(Wnd, kSubclassProp)) return false;
    auto *link = new TLink;
    link->Wnd = Wnd;
    link->Method = Method;
    link->Owner = this;
    // The property goes in before the procedure is replaced, so the first message ControlWndProc
    // sees already finds the link.
    if (!SetPropW(Wnd, kSubclassProp, link)) {
        delete link;
        return false;
    }
    SetLastError(0);
    link->Original = reinterpret_cast<WNDPROC>(
        SetWindowLongPtrW(Wnd, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&ControlWndProc)));
    // A zero previous procedure counts as failure, and the property is removed again.
    if (!link->Original) {
        RemovePropW(Wnd, kSubclassProp);
        delete link;
        return false;
    }
    FLink = link;
    return true;
}

void TWindowSubclass::Detach()
{
    TLink *link = FLink;
    if (!link) return;
    // Cleared first, so later messages pass on to the original procedure even when the link lives
    // on.
    FLink = nullptr;
    link->Owner = nullptr;
    link->Method = nullptr;
    if (link->Dead) return;   // freed by the message being handled
    // Someone subclassed the window after us: our link stays in the chain and passes messages on.
    if (reinterpret_cast<WNDPROC>(GetWindowLongPtrW(link->Wnd, GWLP_WNDPROC)) != &ControlWndProc &&
        IsWindow(link->Wnd))
        return;
    // While one of the window's messages is being handled, the link only becomes dead;
    // ForeignWndProc frees it when the outermost message returns.
    if (link->Depth > 0)
        link->Dead = true;
    else
        FreeLink(link);
}

HWND TWindowSubclass::Handle() const { return FLink ? FLink->Wnd : nullptr; }

void TWindowSubclass::DefaultHandler(TMessage &Message)
{
    Message.Result = CallDefault(Message.Msg, Message.WParam, Message.LParam);
}

LRESULT TWindowSubclass::CallDefault(UINT Msg, WPARAM WParam, LPARAM LParam)
{
    // Without a link the result is 0.
    if (!FLink) return 0;
    return CallWindowProcW(FLink->Original, FLink->Wnd, Msg, WParam, LParam);
}

TWinControl *FindControl(HWND Handle)
{
    // Only windows of this process and of the controls' class carry a TWinControl in their user
    // data. The result is nullptr before the first message of a new window and after its
    // WM_NCDESTROY.
    if (!Handle || !IsWindow(Handle)) return nullptr;
    DWORD pid = 0;
    GetWindowThreadProcessId(Handle, &pid);
    if (pid != GetCurrentProcessId() || !IsOurClass(Handle)) return nullptr;
    return reinterpret_cast<TWinControl *>(GetWindowLongPtrW(Handle, GWLP_USERDATA));
}

TControl *FindDragTarget(const TPoint &Pos, bool AllowDisabled)
{
    HWND h = WindowFromPoint(POINT(Pos));
    TWinControl *window = nullptr;
    while (h && !(window = FindControl(h))) h = GetParent(h);
    if (!window) return nullptr;
    TControl *c = window->ControlAtPos(window->ScreenToClient(Pos), AllowDisabled);
    // Pos is converted to that window's client coordinates; when no child control is there, the
    // window itself is the target.
    return c ? c : window;
}

// ---- TWinControl: life and window ---------------------------------------------------------------

TWinControl::TWinControl(TComponent *AOwner) : TControl(AOwner), FBrush(new TBrush), FPadding(new TPadding(this))
{
    // The brush follows the control colour here and on each CM_COLORCHANGED.
    FBrush->SetColor(Color());
}

TWinControl::~TWinControl()
{
    if (FHandle) {
        // Freed without Free: the window must not reach this half-destroyed object.
        HWND h = FHandle;
        FHandle = nullptr;
        SetWindowLongPtrW(h, GWLP_USERDATA, 0);
        // The class's own procedure is put back so the destroy messages reach it rather than
        // ControlWndProc, which with the user data cleared would give them only default handling.
        if (FDefWndProc) SetWindowLongPtrW(h, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(FDefWndProc));
        DestroyWindow(h);
    }
    // Children that outlive this object keep no pointer to it.
    for (TControl *c : FControls) c->FParent = nullptr;
    for (TWinControl *c : FWinControls) c->FParent = nullptr;
    delete FPadding;
    delete FBrush;
}

void TWinControl::BeforeDestruction()
{
    Destroying();
    if (FParent) RemoveFocus(true);
    // Destroying this window also destroys the children's windows; each child's WM_NCDESTROY
    // clears its own FHandle.
    if (FHandle) DestroyWindowHandle();
    // Children go next, each leaving this control (and its owner) as it is freed.
    while (ControlCount() > 0) {
        TControl *c = Controls(ControlCount() - 1);
        RemoveControl(c);
        c->Free();
    }
    inherited::BeforeDestruction();
}

void TWinControl::Publish(TClassPublisher &p)
{
    p.Property(L"Ctl3D", &TWinControl::Ctl3D, &TWinControl::SetCtl3D);
    p.Property(L"DoubleBuffered", &TWinControl::DoubleBuffered, &TWinControl::SetDoubleBuffered);
    p.Property(L"ParentCtl3D", &TWinControl::ParentCtl3D, &TWinControl::SetParentCtl3D);
    p.Property(L"Padding", &TWinControl::Padding, &TWinControl::SetPadding);
    p.Property(L"ParentBackground", &TWinControl::ParentBackground, &TWinControl::SetParentBackground);
    p.Property(L"TabOrder", &TWinControl::TabOrder, &TWinControl::SetTabOrder);
    p.Property(L"TabStop", &TWinControl::TabStop, &TWinControl::SetTabStop);
    p.Property(L"OnKeyDown", &TWinControl::OnKeyDown, &TWinControl::OnKeyDown);
    p.Property(L"OnKeyUp", &TWinControl::OnKeyUp, &TWinControl::OnKeyUp);
    p.Property(L"OnKeyPress", &TWinControl::OnKeyPress, &TWinControl::OnKeyPress);
    p.Property(L"OnEnter", &TWinControl::OnEnter, &TWinControl::OnEnter);
    p.Property(L"OnExit", &TWinControl::OnExit, &TWinControl::OnExit);
    PublishDocking(p);
}

// Made lazily: the parent's window is made first, up the whole chain, because CreateParams names
// it as WndParent.
HWND TWinControl::Handle()
{
    if (!FHandle) {
        if (FParent) FParent->Handle();
        CreateHandle();
    }
    return FHandle;
}

void TWinControl::SetParentWindow(HWND Value)
{
    // Only for a control without a parent control, hosted in a window given by handle.
    if (FParent || FParentWindow == Value) return;
    // A child-style window that already had a parent window is moved to the new one; any other
    // existing window is destroyed, to be made again with the new parent when needed. Clearing the
    // parent window keeps the existing window.
    if (FHandle && Value) {
        if ((GetWindowLongW(FHandle, GWL_STYLE) & WS_CHILD) && FParentWindow)
            ::SetParent(FHandle, Value);
        else {
            DestroyHandle();
        }
    }
    FParentWindow = Value;
    UpdateControlState();
}

bool TWinControl::MeasuringParams() { return MeasuringDepth > 0; }

void TWinControl::CreateParams(TCreateParams &Params)
{
    // Starts from an empty set so nothing of an earlier call remains.
    Params = TCreateParams{};
    Params.Caption = GetText();
    Params.Style = WS_CHILD | WS_CLIPSIBLINGS;
    if (UseRightToLeftReading()) Params.ExStyle |= WS_EX_RTLREADING;
    if (UseRightToLeftAlignment()) Params.ExStyle |= WS_EX_RIGHT;
    if (UseRightToLeftScrollBar()) Params.ExStyle |= WS_EX_LEFTSCROLLBAR;
    // Containers clip their children and carry WS_EX_CONTROLPARENT so dialog navigation steps into
    // them.
    if (FControlStyle.Contains(csAcceptsControls)) {
        Params.Style |= WS_CLIPCHILDREN;
        Params.ExStyle |= WS_EX_CONTROLPARENT;
    }
    // At design time windows stay enabled whatever Enabled says.
    if (!ComponentState().Contains(csDesigning) && !Enabled()) Params.Style |= WS_DISABLED;
    if (FTabStop) Params.Style |= WS_TABSTOP;
    Params.X = Left();
    Params.Y = Top();
    Params.Width = Width();
    Params.Height = Height();
    // While measuring, the parent's window is not asked for, so it is not made just to estimate a
    // client area.
    if (FParent)
        Params.WndParent = MeasuringParams() ? nullptr : FParent->Handle();
    else
        Params.WndParent = FParentWindow;
    Params.WindowClass.style = CS_VREDRAW | CS_HREDRAW | CS_DBLCLKS;
    // DefWindowProcW here is the procedure CreateWnd keeps in FDefWndProc for default handling;
    // the class itself is registered with ControlWndProc.
    Params.WindowClass.lpfnWndProc = &DefWindowProcW;
    Params.WindowClass.hCursor = LoadCursorW(nullptr, reinterpret_cast<LPCWSTR>(IDC_ARROW));
    // No class brush: WM_ERASEBKGND in Dispatch fills the background.
    Params.WindowClass.hbrBackground = nullptr;
    Params.WindowClass.hInstance = ModuleInstance();
    // Each control class registers a window class under its own class name.
    Params.WinClassName = ClassName();
}

// Superclasses a module or system class: its class data, procedure included, becomes the window
// class, which CreateWnd registers under WinClassName with ControlWndProc, keeping the original
// procedure in FDefWndProc.
void TWinControl::CreateSubClass(TCreateParams &Params, const wchar_t *ControlClassName)
{
    if (!ControlClassName) return;
    WNDCLASSW wc{};
    // Looked up in this module first, then among the system's classes; raises when neither has it.
    if (!GetClassInfoW(ModuleInstance(), ControlClassName, &wc) && !GetClassInfoW(nullptr, ControlClassName, &wc))
        RaiseLastOSError();
    // Shared or private DC styles and CS_GLOBALCLASS are dropped and redraw on resize is forced;
    // the name and menu do not come from the copied class.
    wc.style = (wc.style & ~UINT(CS_OWNDC | CS_CLASSDC | CS_PARENTDC | CS_GLOBALCLASS)) | CS_VREDRAW | CS_HREDRAW;
    wc.hInstance = ModuleInstance();
    wc.lpszClassName = nullptr;
    wc.lpszMenuName = nullptr;
    Params.WindowClass = wc;
}

void TWinControl::CreateWnd()
{
    TCreateParams params;
    CreateParams(params);
    // A child-style window cannot exist without a parent window.
    if (!params.WndParent && (params.Style & WS_CHILD) && !(FParent && FParent->FHandle))
        throw EInvalidOperation(Format(L"Control '%s' has no parent window", {Name()}));
    // Kept before the class procedure is replaced below; DefaultHandler calls it.
    FDefWndProc = params.WindowClass.lpfnWndProc;
    WNDCLASSW existing{};
    const bool registered = GetClassInfoW(params.WindowClass.hInstance, params.WinClassName.c_str(), &existing) != 0;
    // A class of this name registered with another procedure is replaced, so every window of it
    // runs through ControlWndProc.
    if (!registered || existing.lpfnWndProc != &ControlWndProc) {
        if (registered) UnregisterClassW(params.WinClassName.c_str(), params.WindowClass.hInstance);
        WNDCLASSW wc = params.WindowClass;
        wc.lpfnWndProc = &ControlWndProc;
        wc.lpszClassName = params.WinClassName.c_str();
        if (!RegisterClassW(&wc)) RaiseLastOSError();
    }
    CreateWindowHandle(params);
    if (!FHandle) RaiseLastOSError();
    // The system may have changed the requested bounds, so the fields are read back from the
    // window.
    UpdateBounds();
    // LParam 1 asks the window to redraw with the new font.
    Perform(WM_SETFONT, reinterpret_cast<WPARAM>(Font()->Handle()), 1);
    if (AutoSize()) AdjustSize();
    // Only visible windowed children get windows now; the rest wait until they are needed.
    for (size_t i = 0; i < FWinControls.size(); ++i)
        if (FWinControls[i]->Visible()) FWinControls[i]->HandleNeeded();
}

void TWinControl::CreateWindowHandle(const TCreateParams &Params)
{
    HMENU id = nullptr;
    if (Params.Style & WS_CHILD) {
        // Example: after 65535 the next id is 1.
        if (++NextChildId > 0xFFFF) NextChildId = 1;   // 16 bits: WM_COMMAND carries the id in a WORD
        id = reinterpret_cast<HMENU>(NextChildId);
    }
    TWinControl *saved = CreationControl;
    // The first message ControlWndProc sees claims it; the outer value is saved so a window made
    // while another is being created does not lose the outer control.
    CreationControl = this;
    HWND h = CreateWindowExW(Params.ExStyle, Params.WinClassName.c_str(), Params.Caption.c_str(), Params.Style,
                             Params.X, Params.Y, Params.Width, Params.Height, Params.WndParent, id,
                             Params.WindowClass.hInstance, Params.Param);
    // Put back only when no message claimed this control.
    if (CreationControl == this) CreationControl = saved;
    // Covers a window whose messages did not claim this control in ControlWndProc.
    if (h && !FHandle) FHandle = h;
}

void TWinControl::CreateHandle()
{
    if (FHandle) return;
    CreateWnd();
    if (FParent)
        SetWindowPos(FHandle, FParent->PrecedingWindow(this), 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
    // Children's anchor rules are recomputed now that the window's bounds are real.
    for (int i = 0; i < ControlCount(); ++i) Controls(i)->UpdateAnchorRules();
}

HWND TWinControl::PrecedingWindow(TWinControl *Control) const
{
    auto it = std::find(FWinControls.begin(), FWinControls.end(), Control);
    if (it != FWinControls.end())
        for (++it; it != FWinControls.end(); ++it)
            if ((*it)->FHandle) return (*it)->FHandle;
    return HWND_TOP;
}

void TWinControl::DestroyHandle()
{
    if (!FHandle) return;
    // Children's windows go first, depth first, so each records its own text before its window is
    // gone.
    for (size_t i = 0; i < FWinControls.size(); ++i) FWinControls[i]->DestroyHandle();
    DestroyWnd();
}

void TWinControl::DestroyWnd()
{
    // Keeps the window's text so the control still has it without a window.
    FText = GetText();
    DestroyWindowHandle();
}

void TWinControl::DestroyWindowHandle()
{
    FControlState.Include(csDestroyingHandle);
    HWND h = FHandle;
    try {
        // A failed DestroyWindow raises only while the window still exists; csDestroyingHandle is
        // cleared on both paths.
        if (h && !DestroyWindow(h) && IsWindow(h)) RaiseLastOSError();
    } catch (...) {
        FControlState.Exclude(csDestroyingHandle);
        throw;
    }
    FControlState.Exclude(csDestroyingHandle);
    FHandle = nullptr;
    FShowing = false;
}

void TWinControl::RecreateWnd()
{
    // Done through CM_RECREATEWND, so the whole destroy and rebuild runs in Dispatch; nothing
    // happens without a window.
    if (FHandle) Perform(CM_RECREATEWND);
}

void TWinControl::UpdateControlState()
{
    TWinControl *c = this;
    // Climbs to the top control and stops as soon as an ancestor is not showing; a panel on a form
    // that is not showing yet stays without a window.
    while (c->FParent) {
        c = c->FParent;
        if (!c->Showing()) return;
    }
    // Only a form, or a control hosted in a given parent window, starts the showing pass down the
    // tree.
    if (dynamic_cast<TCustomForm *>(c) || c->FParentWindow) UpdateShowing();
}

void TWinControl::UpdateShowing()
{
    const bool designing = ComponentState().Contains(csDesigning);
    // Invisible controls, controls hidden at design time by csNoDesignVisible, and controls being
    // read or destroyed do not show.
    const bool show = (Visible() && (!designing || !FControlStyle.Contains(csNoDesignVisible))) &&
                      !FControlState.Contains(csReadingState) && !ComponentState().Contains(csDestroying);
    if (show) {
        // The window and the children's states are made before this control's CM_SHOWINGCHANGED,
        // so a parent window appears with its children in place. When hiding, the children are
        // left as they are.
        if (!FHandle) CreateHandle();
        for (size_t i = 0; i < FWinControls.size(); ++i) FWinControls[i]->UpdateShowing();
    }
    if (FHandle && FShowing != show) {
        FShowing = show;
        try {
            Perform(CM_SHOWINGCHANGED);
        } catch (...) {
            // The flag goes back if showing or hiding the window raised.
            FShowing = !show;
            throw;
        }
    }
}

void TWinControl::UpdateBounds()
{
    RECT r;
    // A minimized window's rectangle is its icon, so the normal position is used instead.
    if (IsIconic(FHandle)) {
        WINDOWPLACEMENT wp{};
        wp.length = sizeof(wp);
        GetWindowPlacement(FHandle, &wp);
        r = wp.rcNormalPosition;
    } else {
        GetWindowRect(FHandle, &r);
        if (GetWindowLongW(FHandle, GWL_STYLE) & WS_CHILD) {
            // The two corners of the RECT are converted as two POINTs from screen to parent client
            // coordinates.
            if (HWND parent = GetParent(FHandle)) {
                ::ScreenToClient(parent, reinterpret_cast<POINT *>(&r.left));
                ::ScreenToClient(parent, reinterpret_cast<POINT *>(&r.right));
            }
        }
    }
    FLeft = r.left;
    FTop = r.top;
    FWidth = r.right - r.left;
    FHeight = r.bottom - r.top;
    UpdateAnchorRules();
}

String TWinControl::GetText() const
{
    // Without a window the control's own text is used.
    if (!FHandle) return TControl::GetText();
    auto *self = const_cast<TWinControl *>(this);
    const LRESULT len = self->Perform(WM_GETTEXTLENGTH);
    if (len <= 0) return String();
    // One extra character for the terminator. The result is cut to what was copied and is never
    // longer than the length reported: 5 reported and 5 copied gives 5 characters.
    String s(size_t(len) + 1, L'\0');
    const LRESULT got = self->Perform(WM_GETTEXT, s.size(), reinterpret_cast<LPARAM>(s.data()));
    s.resize(got > 0 ? std::min(size_t(got), size_t(len)) : 0);
    return s;
}

TRect TWinControl::GetClientRect() const
{
    if (FHandle) {
        RECT r;
        ::GetClientRect(FHandle, &r);
        return r;
    }
    // Without a window the client area is estimated: CreateParams runs with MeasuringDepth raised,
    // then the frame AdjustWindowRectEx gives for those styles, scroll bars left out, is taken
    // off. A frame 4 wide and 4 high turns 100 by 50 into 96 by 46; negative results become 0.
    TCreateParams params;
    ++MeasuringDepth;
    try {
        const_cast<TWinControl *>(this)->CreateParams(params);
    } catch (...) {
        --MeasuringDepth;
        throw;
    }
    --MeasuringDepth;
    RECT frame{0, 0, 0, 0};
    AdjustWindowRectEx(&frame, params.Style & ~DWORD(WS_VSCROLL | WS_HSCROLL), HasMenuBar(), params.ExStyle);
    return TRect(0, 0, std::max<LONG>(0, Width() - (frame.right - frame.left)),
                 std::max<LONG>(0, Height() - (frame.bottom - frame.top)));
}

TPoint TWinControl::ClientOrigin() const
{
    POINT p{0, 0};
    ::ClientToScreen(const_cast<TWinControl *>(this)->Handle(), &p);
    return p;
}

void TWinControl::SetBounds(int ALeft, int ATop, int AWidth, int AHeight)
{
    // CheckNewSize may change the asked width and height, or refuse the change.
    if (!CheckNewSize(AWidth, AHeight)) return;
    if (ALeft == Left() && ATop == Top() && AWidth == Width() && AHeight == Height()) return;
    // With a normal window the fields follow through WM_WINDOWPOSCHANGED and WM_SIZE. A minimized
    // window, or none, gets the fields set here, and a minimized one also gets its restore
    // position.
    if (FHandle && !IsIconic(FHandle)) {
        SetWindowPos(FHandle, nullptr, ALeft, ATop, AWidth, AHeight, SWP_NOZORDER | SWP_NOACTIVATE);
    } else {
        const bool sized = AWidth != Width() || AHeight != Height();
        FLeft = ALeft;
        FTop = ATop;
        FWidth = AWidth;
        FHeight = AHeight;
        if (FHandle) {
            WINDOWPLACEMENT wp{};
            wp.length = sizeof(wp);
            GetWindowPlacement(FHandle, &wp);
            wp.rcNormalPosition = BoundsRect();
            SetWindowPlacement(FHandle, &wp);
        }
        if (sized) {
            // Without a window the layout is kept current too.
            Realign();
            if (!ComponentState().Contains(csLoading)) Resize();
        }
    }
    // The parent is asked to align again in every case.
    UpdateAnchorRules();
    RequestAlign();
}

void TWinControl::SetParent(TWinControl *AParent)
{
    // A parent control and a given parent window exclude each other; SetParentWindow refuses while
    // there is a parent control.
    if (FParent != AParent && AParent) FParentWindow = nullptr;
    TControl::SetParent(AParent);
}

void TWinControl::ReadState(TReader &Reader)
{
    // Alignment waits until the whole state is read; EnableAlign runs even when reading raises.
    DisableAlign();
    try {
        TControl::ReadState(Reader);
    } catch (...) {
        EnableAlign();
        throw;
    }
    EnableAlign();
    // TabOrder values read while loading sat in FTabOrder and are applied now.
    FixupTabList();
    if (FParent) Perform(CM_PARENTCTL3DCHANGED);
    UpdateControlState();
}

void TWinControl::Loaded()
{
    inherited::Loaded();
    FixupTabList();
    // Bounds are read back from an existing window, then the alignment held back while loading
    // runs.
    if (FHandle) UpdateBounds();
    Realign();
}

// ---- Children -------------------------------------------------------------------------------------

TControl *TWinControl::Controls(int Index) const
{
    // Non-windowed children take the low indexes and windowed ones follow: with 2 of the first
    // kind and 3 of the second, index 3 is FWinControls[1].
    const int n = (int)FControls.size();
    if (Index < 0 || Index >= ControlCount()) throw EListError(Format(L"List index out of bounds (%d)", {Index}));
    return Index < n ? FControls[Index] : FWinControls[Index - n];
}

void TWinControl::InsertControl(TControl *AControl)
{
    if (!AControl || AControl->FParent == this) return;
    if (AControl->FParent) AControl->FParent->RemoveControl(AControl);
    // Listeners hear CM_CONTROLLISTCHANGE with LParam 1 before the lists change and
    // CM_CONTROLCHANGE after; RemoveControl sends them in the opposite order with LParam 0.
    Perform(CM_CONTROLLISTCHANGE, reinterpret_cast<WPARAM>(AControl), 1);
    if (auto *w = dynamic_cast<TWinControl *>(AControl)) {
        FWinControls.push_back(w);
        // A new windowed child goes to the end of the tab order.
        FTabList.push_back(w);
    } else {
        FControls.push_back(AControl);
    }
    AControl->FParent = this;
    // While the child is being read, these inherited settings and the alignment are left to its
    // ReadState.
    if (!AControl->ComponentState().Contains(csReading)) {
        AControl->Perform(CM_PARENTCOLORCHANGED);
        AControl->Perform(CM_PARENTFONTCHANGED);
        AControl->Perform(CM_PARENTSHOWHINTCHANGED);
        AControl->Perform(CM_PARENTBIDIMODECHANGED);
        if (auto *w = dynamic_cast<TWinControl *>(AControl)) {
            w->Perform(CM_PARENTCTL3DCHANGED);
            w->UpdateControlState();
        } else if (FHandle)
            AControl->Invalidate();
        AlignControl(AControl);
    }
    Perform(CM_CONTROLCHANGE, reinterpret_cast<WPARAM>(AControl), 1);
}

void TWinControl::RemoveControl(TControl *AControl)
{
    if (!AControl || AControl->FParent != this) return;
    Perform(CM_CONTROLCHANGE, reinterpret_cast<WPARAM>(AControl), 0);
    if (auto *w = dynamic_cast<TWinControl *>(AControl)) {
        // Focus leaves a windowed child and its window goes before the child leaves the lists; for
        // a non-windowed child, the area it covered is repainted.
        w->RemoveFocus(true);
        w->DestroyHandle();
    } else if (FHandle) {
        AControl->InvalidateControl(AControl->Visible(), false);
    }
    if (auto *w = dynamic_cast<TWinControl *>(AControl)) {
        // FParent == this guarantees the control is in one of these lists.
        FWinControls.erase(std::find(FWinControls.begin(), FWinControls.end(), w));
        auto t = std::find(FTabList.begin(), FTabList.end(), w);
        if (t != FTabList.end()) FTabList.erase(t);
    } else {
        FControls.erase(std::find(FControls.begin(), FControls.end(), AControl));
    }
    AControl->FParent = nullptr;
    Perform(CM_CONTROLLISTCHANGE, reinterpret_cast<WPARAM>(AControl), 0);
    // No realignment while this control is being destroyed.
    if (!ComponentState().Contains(csDestroying)) Realign();
}

bool TWinControl::ContainsControl(const TControl *AControl) const
{
    // Walks the parent chain, so the result is true for this control itself and for descendants at
    // any depth.
    for (const TControl *c = AControl; c; c = c->FParent)
        if (c == this) return true;
    return false;
}

// Pos is in this control's client coordinates. Windowed children are tried before the others when
// allowed, and later children before earlier ones. A child must contain the point, be visible or
// shown at design time, be enabled unless disabled ones are allowed, and answer CM_HITTEST, which
// gets the point relative to the child.
TControl *TWinControl::ControlAtPos(const TPoint &Pos, bool AllowDisabled, bool AllowWinControls, bool AllLevels) const
{
    auto hit = [&](TControl *c) -> bool {
        const TRect r = c->BoundsRect();
        if (!r.Contains(Pos)) return false;
        if (!(c->Visible() || (c->ComponentState().Contains(csDesigning) && !c->ControlStyle().Contains(csNoDesignVisible))))
            return false;
        if (!(c->Enabled() || AllowDisabled)) return false;
        return c->Perform(CM_HITTEST, 0, PointToLParam(Pos.X - r.Left, Pos.Y - r.Top)) != 0;
    };
    TControl *result = nullptr;
    if (AllowWinControls)
        for (auto it = FWinControls.rbegin(); it != FWinControls.rend() && !result; ++it)
            if (hit(*it)) result = *it;
    for (auto it = FControls.rbegin(); it != FControls.rend() && !result; ++it)
        if (hit(*it)) result = *it;
    // With AllLevels the search goes on inside a windowed hit: Pos 50,40 over a panel at 10,10
    // becomes 40,30.
    if (AllLevels)
        if (auto *w = dynamic_cast<TWinControl *>(result)) {
            TControl *inner = w->ControlAtPos(TPoint(Pos.X - w->Left(), Pos.Y - w->Top()), AllowDisabled,
                                              AllowWinControls, true);
            if (inner) result = inner;
        }
    return result;
}

void TWinControl::Broadcast(TMessage &Message)
{
    for (int i = 0; i < ControlCount(); ++i) {
        Controls(i)->WindowProc(Message);
        // Stops at the first child that sets a non-zero Result.
        if (Message.Result != 0) return;
    }
}

void TWinControl::NotifyControls(UINT Msg)
{
    TMessage m{Msg, 0, 0, 0};
    Broadcast(m);
}

TControl *TWinControl::FindChildControl(const String &ControlName) const
{
    // Direct children only; names are compared case-insensitively.
    for (int i = 0; i < ControlCount(); ++i)
        if (SameText(Controls(i)->Name(), ControlName)) return Controls(i);
    return nullptr;
}

// ---- Alignment ------------------------------------------------------------------------------------

void TWinControl::DisableAlign() { ++FAlignLevel; }

void TWinControl::EnableAlign()
{
    // Calls nest: only the outermost EnableAlign realigns, and only when a request came in while
    // alignment was disabled. An extra call at level zero does nothing.
    if (FAlignLevel > 0 && --FAlignLevel == 0 && FControlState.Contains(csAlignmentNeeded)) Realign();
}

void TWinControl::Realign() { AlignControl(nullptr); }

void TWinControl::AlignControl(TControl *AControl)
{
    if (ComponentState().Contains(csDestroying)) return;
    // Deferred work is remembered in csAlignmentNeeded.
    if (FAlignLevel != 0 || ComponentState().Contains(csLoading)) {
        FControlState.Include(csAlignmentNeeded);
        return;
    }
    // Alignment is disabled during the pass, so children moved by it only set csAlignmentNeeded;
    // clearing the flag before EnableAlign drops those requests, so the pass does not start again.
    DisableAlign();
    try {
        TRect r = GetClientRect();
        AlignControls(AControl, r);
    } catch (...) {
        FControlState.Exclude(csAlignmentNeeded);
        EnableAlign();
        throw;
    }
    FControlState.Exclude(csAlignmentNeeded);
    EnableAlign();
}

void TWinControl::AdjustClientRect(TRect &Rect)
{
    // Padding shrinks the area: client 0,0,200,100 with 5 on each side leaves 5,5,195,95.
    Rect.Left += FPadding->Left();
    Rect.Top += FPadding->Top();
    Rect.Right -= FPadding->Right();
    Rect.Bottom -= FPadding->Bottom();
}

void TWinControl::AlignControls(TControl *AControl, TRect &Rect)
{
    const TAnchors defaultAnchors{akLeft, akTop};
    bool work = false;
    // Nothing to do when every child is unaligned and has the default left and top anchors.
    for (int i = 0; i < ControlCount() && !work; ++i)
        work = Controls(i)->Align() != alNone || Controls(i)->Anchors() != defaultAnchors;
    if (!work) return;
    AdjustClientRect(Rect);

    // The anchors an alignment implies; a child anchored otherwise is also positioned by its
    // anchor rules.
    auto anchorAlign = [](TAlign a) -> TAnchors {
        switch (a) {
        case alTop: return {akLeft, akTop, akRight};
        case alBottom: return {akLeft, akRight, akBottom};
        case alLeft: return {akLeft, akTop, akBottom};
        case alRight: return {akRight, akTop, akBottom};
        case alClient: return {akLeft, akTop, akRight, akBottom};
        default: return {akLeft, akTop};
        }
    };
    // Order within one alignment: alTop by Top and alLeft by Left, while for alBottom and alRight
    // the child with the farthest edge goes first, so it sits against the border. On equal edges a
    // later child goes after for alTop and alLeft, and before for alBottom and alRight.
    auto insertBefore = [](TControl *c1, TControl *c2, TAlign a) {
        switch (a) {
        case alTop: return c1->Top() < c2->Top();
        case alBottom: return c1->Top() + c1->Height() >= c2->Top() + c2->Height();
        case alLeft: return c1->Left() < c2->Left();
        case alRight: return c1->Left() + c1->Width() >= c2->Left() + c2->Width();
        default: return false;
        }
    };
    auto doPosition = [&](TControl *c, TAlign a) {
        if (a == alNone || c->Anchors() != anchorAlign(a)) {
            // Anchor positioning needs the parent size recorded with the rules; size here is the
            // client area without padding.
            if (c->FOriginalParentSize.X != 0 && c->FOriginalParentSize.Y != 0) {
                int l = c->Left(), t = c->Top(), w = c->Width(), h = c->Height();
                const TRect client = GetClientRect();
                const TPoint size(client.Right, client.Bottom);
                const TAnchors an = c->Anchors();
                // With both side anchors the width changes by the parent's growth: rule 100 with
                // the parent grown from 300 to 400 gives width 200. With only akRight, the left
                // edge becomes the rule plus the growth instead.
                if (an.Contains(akRight)) {
                    if (an.Contains(akLeft))
                        w = size.X - (c->FOriginalParentSize.X - c->FAnchorRules.X);
                    else
                        l = size.X - (c->FOriginalParentSize.X - c->FAnchorRules.X);
                } else if (!an.Contains(akLeft)) {
                    // With neither side anchor the rule is scaled and the control centred on it:
                    // rule 150 with 300 grown to 400 gives 200 minus half the width.
                    l = MulDiv(c->FAnchorRules.X, size.X, c->FOriginalParentSize.X) - w / 2;
                }
                if (an.Contains(akBottom)) {
                    if (an.Contains(akTop))
                        h = size.Y - (c->FOriginalParentSize.Y - c->FAnchorRules.Y);
                    else
                        t = size.Y - (c->FOriginalParentSize.Y - c->FAnchorRules.Y);
                } else if (!an.Contains(akTop)) {
                    t = MulDiv(c->FAnchorRules.Y, size.Y, c->FOriginalParentSize.Y) - h / 2;
                }
                // FAnchorMove stays true only during the SetBounds call and is reset when that
                // call raises.
                c->FAnchorMove = true;
                try {
                    c->SetBounds(l, t, w, h);
                } catch (...) {
                    c->FAnchorMove = false;
                    throw;
                }
                c->FAnchorMove = false;
            }
            if (a == alNone) return;
        }
        // Aligned children fill the remaining Rect across its free dimension and keep their own
        // size along the other; a negative remainder falls back to the child's size. With Rect
        // 0,0,200,100, an alTop child 20 high lands at 0,0,200,20 and Rect.Top becomes 20; an
        // alLeft child 50 wide then gets 0,20,50,100 and Rect.Left becomes 50.
        int w = Rect.Right - Rect.Left;
        if (w < 0 || a == alLeft || a == alRight || a == alCustom) w = c->Width();
        int h = Rect.Bottom - Rect.Top;
        if (h < 0 || a == alTop || a == alBottom || a == alCustom) h = c->Height();
        int l = Rect.Left, t = Rect.Top;
        switch (a) {
        case alTop: Rect.Top += h; break;
        case alBottom: Rect.Bottom -= h; t = Rect.Bottom; break;
        case alLeft: Rect.Left += w; break;
        case alRight: Rect.Right -= w; l = Rect.Right; break;
        // alCustom keeps the child's own bounds and takes no space.
        case alCustom: l = c->Left(); t = c->Top(); break;
        default: break;
        }
        c->FAnchorMove = true;
        try {
            c->SetBounds(l, t, w, h);
        } catch (...) {
            c->FAnchorMove = false;
            throw;
        }
        c->FAnchorMove = false;
        // The control may not have taken the size asked for.
        if (c->Width() != w || c->Height() != h) {
            // The difference is handed back to Rect: an alClient child asked for 100 by 60 that
            // takes 80 by 60 returns 20 to Rect.Right.
            switch (a) {
            case alTop: Rect.Top -= h - c->Height(); break;
            case alBottom: Rect.Bottom += h - c->Height(); break;
            case alLeft: Rect.Left -= w - c->Width(); break;
            case alRight: Rect.Right += w - c->Width(); break;
            case alClient:
                Rect.Right += w - c->Width();
                Rect.Bottom += h - c->Height();
                break;
            default: break;
            }
        }
    };
    std::vector<TControl *> list;
    auto doAlign = [&](TAlign a) {
        list.clear();
        // The control that triggered the pass comes first in its group when it takes part, and the
        // rest are inserted in edge order. Hidden children outside design time take part only in
        // the alNone group, which still applies anchor rules.
        if (AControl && (a == alNone || AControl->Visible() || AControl->ComponentState().Contains(csDesigning)) &&
            AControl->Align() == a)
            list.push_back(AControl);
        for (int i = 0; i < ControlCount(); ++i) {
            TControl *c = Controls(i);
            if (c->Align() != a || c == AControl) continue;
            if (a != alNone && !c->Visible() && !c->ComponentState().Contains(csDesigning)) continue;
            size_t j = 0;
            while (j < list.size() && !insertBefore(c, list[j], a)) ++j;
            list.insert(list.begin() + j, c);
        }
        for (TControl *c : std::vector<TControl *>(list)) doPosition(c, a);
    };
    // Strips are taken in this order, so top and bottom children span the full width and left and
    // right ones fit between them.
    for (TAlign a : {alTop, alBottom, alLeft, alRight, alClient, alCustom, alNone}) doAlign(a);
}

void TWinControl::ChangeScale(int M, int D)
{
    // Alignment waits until children and padding are scaled: padding 4 with M 3 and D 2 becomes 6.
    DisableAlign();
    try {
        ScaleControls(M, D);
        if (M != D) {
            FPadding->SetBounds(MulDiv(FPadding->Left(), M, D), MulDiv(FPadding->Top(), M, D),
                                MulDiv(FPadding->Right(), M, D), MulDiv(FPadding->Bottom(), M, D));
        }
        TControl::ChangeScale(M, D);
    } catch (...) {
        EnableAlign();
        throw;
    }
    EnableAlign();
}

void TWinControl::ScaleControls(int M, int D)
{
    for (int i = 0; i < ControlCount(); ++i) Controls(i)->ChangeScale(M, D);
}

// ---- Focus and tab order ------------------------------------------------------------------------

int TWinControl::TabOrder() const
{
    // Position in the parent's tab list; -1 without a parent or when not in it.
    if (!FParent) return -1;
    auto &list = FParent->FTabList;
    auto it = std::find(list.begin(), list.end(), this);
    return it == list.end() ? -1 : (int)(it - list.begin());
}

void TWinControl::SetTabOrder(int Value)
{
    // While loading, the value is only stored; FixupTabList applies it after reading.
    if (ComponentState().Contains(csLoading))
        FTabOrder = Value;
    else
        UpdateTabOrder(Value);
}

void TWinControl::UpdateTabOrder(int Value)
{
    const int cur = TabOrder();
    if (cur < 0) return;
    auto &list = FParent->FTabList;
    const int count = (int)list.size();
    // Clamped to the list: with 5 children, 9 becomes 4 and -3 becomes 0. Moving B to 3 in A B C D
    // E erases it and inserts it at 3, giving A C D B E.
    Value = std::clamp(Value, 0, count - 1);
    if (Value == cur) return;
    list.erase(list.begin() + cur);
    list.insert(list.begin() + Value, this);
}

void TWinControl::FixupTabList()
{
    const int count = (int)FWinControls.size();
    std::vector<TWinControl *> list(count, nullptr);
    for (TWinControl *c : FWinControls)
        if (c->FTabOrder >= 0 && c->FTabOrder < count) list[c->FTabOrder] = c;
    for (int i = 0; i < count; ++i)
        if (list[i]) list[i]->UpdateTabOrder(i);
}

void TWinControl::SetTabStop(bool Value)
{
    if (FTabStop == Value) return;
    FTabStop = Value;
    if (FHandle) {
        LONG style = GetWindowLongW(FHandle, GWL_STYLE);
        SetWindowLongW(FHandle, GWL_STYLE, Value ? (style | WS_TABSTOP) : (style & ~WS_TABSTOP));
    }
    Perform(CM_TABSTOPCHANGED);
}

void TWinControl::GetTabOrderList(std::vector<TWinControl *> &List) const
{
    // Depth first: a panel holding A and B, then C, lists panel, A, B, C.
    for (TWinControl *c : FTabList) {
        List.push_back(c);
        c->GetTabOrderList(List);
    }
}

TWinControl *TWinControl::FindNextControl(TWinControl *CurControl, bool GoForward, bool CheckTabStop, bool CheckParent)
{
    std::vector<TWinControl *> list;
    GetTabOrderList(list);
    if (list.empty()) return nullptr;
    const int n = (int)list.size();
    auto it = std::find(list.begin(), list.end(), CurControl);
    // Without a known current control, the start sits just outside the list, so the first step
    // goes to the first entry going forward or the last going backward. Each entry is tried at
    // most once, the start last.
    int start = it == list.end() ? (GoForward ? n - 1 : 0) : (int)(it - list.begin());
    int i = start;
    do {
        if (GoForward) {
            if (++i == n) i = 0;
        } else {
            if (i == 0) i = n;
            --i;
        }
        TWinControl *c = list[i];
        // CheckParent limits the result to direct children.
        if (c->CanFocus() && (!CheckTabStop || c->TabStop()) && (!CheckParent || c->FParent == this)) return c;
    } while (i != start);
    return nullptr;
}

void TWinControl::SelectFirst()
{
    TCustomForm *form = GetParentForm(this);
    if (!form) return;
    // Prefers a tab stop, then any control that can take focus.
    TWinControl *c = FindNextControl(nullptr, true, true, false);
    if (!c) c = FindNextControl(nullptr, true, false, false);
    if (c) form->SetActiveControl(c);
}

void TWinControl::SelectNext(TWinControl *CurControl, bool GoForward, bool CheckTabStop)
{
    // Without the tab-stop check, only direct children qualify.
    TWinControl *c = FindNextControl(CurControl, GoForward, CheckTabStop, !CheckTabStop);
    if (c) c->SetFocus();
}

bool TWinControl::CanFocus() const
{
    // Needs a parent form; every control from this one up to, not including, the form must be
    // visible and enabled.
    TCustomForm *form = GetParentForm(const_cast<TWinControl *>(this));
    if (!form) return false;
    for (const TControl *c = this; c && c != form; c = c->FParent)
        if (!(c->Visible() && c->Enabled())) return false;
    return true;
}

// Only the window itself counts: focus in a window inside it does not.
bool TWinControl::Focused() const { return FHandle && GetFocus() == FHandle; }

void TWinControl::SetFocus()
{
    // Goes through the form so the form keeps track of its active control; a control hosted in a
    // given window focuses its own window, which is made if needed.
    if (TCustomForm *form = GetParentForm(this))
        form->FocusControl(this);
    else if (FParentWindow)
        ::SetFocus(Handle());
    else
        throw EInvalidOperation(Format(L"Control '%s' has no parent window", {Name()}));
}

void TWinControl::RemoveFocus(bool Removing)
{
    if (TCustomForm *form = GetParentForm(this)) form->DefocusControl(this, Removing);
}

void TWinControl::SetDoubleBuffered(bool Value)
{
    if (FDoubleBuffered == Value) return;
    FDoubleBuffered = Value;
    Invalidate();
}

void TWinControl::SetCtl3D(bool Value)
{
    if (FCtl3D == Value) return;
    FCtl3D = Value;
    // Setting it directly stops following the parent.
    FParentCtl3D = false;
    Perform(CM_CTL3DCHANGED);
}

void TWinControl::SetParentCtl3D(bool Value)
{
    if (FParentCtl3D == Value) return;
    FParentCtl3D = Value;
    // Turning it on takes the parent's value at once, except while reading.
    if (FParent && Value && !ComponentState().Contains(csReading)) Perform(CM_PARENTCTL3DCHANGED);
}

void TWinControl::SetParentBackground(bool Value)
{
    if (ParentBackground() == Value) return;
    if (Value)
        FControlStyle.Include(csParentBackground);
    else
        FControlStyle.Exclude(csParentBackground);
    Invalidate();
}

// ---- Painting -----------------------------------------------------------------------------------

void TWinControl::Invalidate() { Perform(CM_INVALIDATE); }

void TWinControl::Update()
{
    if (FHandle) UpdateWindow(FHandle);
}

void TWinControl::Repaint()
{
    Invalidate();
    // UpdateWindow paints at once instead of waiting for the message queue.
    Update();
}

void TWinControl::PaintWindow(HDC DC)
{
    TMessage m{WM_PAINT, reinterpret_cast<WPARAM>(DC), 0, 0};
    // The class procedure paints into DC, passed in WParam.
    DefaultHandler(m);
}

void TWinControl::PaintControls(HDC DC, TControl *First)
{
    // Paints the non-windowed children into this window's DC in list order, later ones on top,
    // starting at First when it is found. Each child gets the origin at its top-left and a clip to
    // its bounds, undone after it.
    size_t start = 0;
    if (First) {
        auto it = std::find(FControls.begin(), FControls.end(), First);
        if (it != FControls.end()) start = size_t(it - FControls.begin());
    }
    for (size_t i = start; i < FControls.size(); ++i) {
        TControl *c = FControls[i];
        if (!(c->Visible() || (c->ComponentState().Contains(csDesigning) && !c->ControlStyle().Contains(csNoDesignVisible))))
            continue;
        RECT r = c->BoundsRect();
        // Children outside the DC's clip region are skipped.
        if (!RectVisible(DC, &r)) continue;
        const int save = SaveDC(DC);
        MoveWindowOrg(DC, c->Left(), c->Top());
        IntersectClipRect(DC, 0, 0, c->Width(), c->Height());
        try {
            c->Perform(WM_PAINT, reinterpret_cast<WPARAM>(DC), 0);
        } catch (...) {
            RestoreDC(DC, save);
            throw;
        }
        RestoreDC(DC, save);
    }
}

void TWinControl::PaintHandler(TMessage &Message)
{
    HDC dc = reinterpret_cast<HDC>(Message.WParam);
    PAINTSTRUCT ps{};
    // A DC in WParam comes from WM_PRINTCLIENT or double buffering; otherwise this is a real paint
    // and BeginPaint supplies the DC.
    const bool own = dc == nullptr;
    if (own) dc = BeginPaint(FHandle, &ps);
    try {
        if (FControls.empty()) {
            PaintWindow(dc);
        } else {
            const int save = SaveDC(dc);
            int clip = SIMPLEREGION;
            // Opaque children are clipped out so the window's own painting does not draw under
            // them; once they cover everything, its own painting is skipped.
            for (TControl *c : FControls) {
                if ((c->Visible() || c->ComponentState().Contains(csDesigning)) && c->ControlStyle().Contains(csOpaque)) {
                    clip = ExcludeClipRect(dc, c->Left(), c->Top(), c->Left() + c->Width(), c->Top() + c->Height());
                    if (clip == NULLREGION) break;
                }
            }
            if (clip != NULLREGION) PaintWindow(dc);
            // The clip is restored before the children paint.
            RestoreDC(dc, save);
        }
        PaintControls(dc, nullptr);
    } catch (...) {
        if (own) EndPaint(FHandle, &ps);
        throw;
    }
    if (own) EndPaint(FHandle, &ps);
}

void TWinControl::PaintDoubleBuffered(TMessage &Message)
{
    RECT cr;
    ::GetClientRect(FHandle, &cr);
    PAINTSTRUCT ps{};
    // BeginPaint comes first so the update region is validated even when the client area is empty.
    HDC target = BeginPaint(FHandle, &ps);
    if (cr.right <= 0 || cr.bottom <= 0) {
        EndPaint(FHandle, &ps);
        return;
    }
    // The bitmap is made compatible with the screen, since one made for a fresh memory DC would be
    // monochrome.
    HDC screen = GetDC(nullptr);
    HBITMAP bitmap = CreateCompatibleBitmap(screen, cr.right, cr.bottom);
    ReleaseDC(nullptr, screen);
    HDC memory = CreateCompatibleDC(nullptr);
    HGDIOBJ old = SelectObject(memory, bitmap);
    auto cleanup = [&] {
        SelectObject(memory, old);
        DeleteDC(memory);
        DeleteObject(bitmap);
        EndPaint(FHandle, &ps);
    };
    try {
        // WParam equal to LParam marks this erase as the buffered one, which WM_ERASEBKGND fills;
        // a WM_PAINT with a DC then takes the direct path in WMPaint.
        Perform(WM_ERASEBKGND, reinterpret_cast<WPARAM>(memory), reinterpret_cast<LPARAM>(memory));
        TMessage inner{WM_PAINT, reinterpret_cast<WPARAM>(memory), 0, 0};
        WMPaint(inner);
        Message.Result = inner.Result;
        // The whole client area is copied, not just the update rectangle.
        BitBlt(target, 0, 0, cr.right, cr.bottom, memory, 0, 0, SRCCOPY);
    } catch (...) {
        cleanup();
        throw;
    }
    cleanup();
}

void TWinControl::WMPaint(TMessage &Message)
{
    // Only a system paint, with no DC in WParam, is buffered. Without custom painting or children,
    // the class procedure paints.
    if (!FDoubleBuffered || Message.WParam) {
        if (!FControlState.Contains(csCustomPaint) && ControlCount() == 0)
            DefaultHandler(Message);
        else
            PaintHandler(Message);
    } else {
        PaintDoubleBuffered(Message);
    }
}

void TWinControl::PaintTo(HDC DC, int X, int Y)
{
    // Draws this control and its visible windowed descendants into DC at X,Y, with csPaintCopy set
    // meanwhile; the window is made if needed.
    FControlState.Include(csPaintCopy);
    const int save = SaveDC(DC);
    try {
        MoveWindowOrg(DC, X, Y);
        IntersectClipRect(DC, 0, 0, Width(), Height());
        HWND h = Handle();
        UINT edge = 0, border = 0;
        // WM_PAINT covers only the client area, so the border is drawn here; BF_ADJUST shrinks r
        // to the inside, where the origin and the clip then move.
        if (GetWindowLongW(h, GWL_EXSTYLE) & WS_EX_CLIENTEDGE) {
            edge = EDGE_SUNKEN;
            border = BF_RECT | BF_ADJUST;
        } else if (GetWindowLongW(h, GWL_STYLE) & WS_BORDER) {
            edge = BDR_OUTER;
            border = BF_RECT | BF_ADJUST | BF_MONO;
        }
        if (border) {
            RECT r{0, 0, Width(), Height()};
            DrawEdge(DC, &r, edge, border);
            MoveWindowOrg(DC, r.left, r.top);
            IntersectClipRect(DC, 0, 0, r.right - r.left, r.bottom - r.top);
        }
        Perform(WM_ERASEBKGND, reinterpret_cast<WPARAM>(DC), 0);
        Perform(WM_PAINT, reinterpret_cast<WPARAM>(DC), 0);
        // Children are drawn at their Left and Top relative to this origin.
        for (size_t i = 0; i < FWinControls.size(); ++i)
            if (FWinControls[i]->Visible()) FWinControls[i]->PaintTo(DC, FWinControls[i]->Left(), FWinControls[i]->Top());
    } catch (...) {
        RestoreDC(DC, save);
        FControlState.Exclude(csPaintCopy);
        throw;
    }
    RestoreDC(DC, save);
    FControlState.Exclude(csPaintCopy);
}

HDC TWinControl::GetDeviceContext(HWND &WindowHandle)
{
    WindowHandle = Handle();
    HDC dc = GetDC(WindowHandle);
    // Raises when GetDC fails; the caller releases the DC with ReleaseDC on WindowHandle.
    if (!dc) throw EOutOfResources(L"Out of system resources");
    return dc;
}

// ---- Messages -------------------------------------------------------------------------------------

bool TWinControl::IsControlMouseMsg(TMessage &Message)
{
    TControl *control = nullptr;
    // With the mouse captured by this window, the message goes to the capture control if it is a
    // child of this one; otherwise it goes to the enabled child under the point.
    if (GetCapture() == FHandle) {
        TControl *capture = GetCaptureControl();
        if (capture && capture->FParent == this) control = capture;
    } else {
        control = ControlAtPos(TPoint(MessageX(Message.LParam), MessageY(Message.LParam)), false);
    }
    if (!control) return false;
    // Coordinates become the child's: a click at 30,20 on a child at 10,10 arrives as 20,10.
    const int x = MessageX(Message.LParam) - control->Left();
    const int y = MessageY(Message.LParam) - control->Top();
    Message.Result = control->Perform(Message.Msg, Message.WParam, PointToLParam(x, y));
    return true;
}

void TWinControl::UpdateMouseControl(TMessage &Message)
{
    // TrackMouseEvent is asked once per entry so WM_MOUSELEAVE arrives; WM_MOUSELEAVE and
    // WM_NCDESTROY reset the flag.
    if (!FMouseTracking && FHandle) {
        TRACKMOUSEEVENT tme{sizeof(tme), TME_LEAVE, FHandle, 0};
        FMouseTracking = TrackMouseEvent(&tme) != 0;
    }
    TControl *target = this;
    // The mouse control is the child under the cursor, disabled ones included, else this control.
    if (TControl *c = ControlAtPos(TPoint(MessageX(Message.LParam), MessageY(Message.LParam)), true)) target = c;
    SetMouseControl(target);
}

void TWinControl::WndProc(TMessage &Message)
{
    switch (Message.Msg) {
    case WM_SETFOCUS:
        // The form may refuse the focus, and the message is then dropped.
        if (TCustomForm *form = GetParentForm(this))
            if (!form->SetFocusedControl(this)) return;
        break;
    case WM_KILLFOCUS:
        // Focus loss is ignored while csFocusing is set.
        if (FControlState.Contains(csFocusing)) return;
        break;
    case WM_NCHITTEST: {
        TControl::WndProc(Message);
        // Transparent spots over a non-windowed child become client area, so that child gets the
        // mouse.
        if (Message.Result == HTTRANSPARENT &&
            ControlAtPos(ScreenToClient(TPoint(MessageX(Message.LParam), MessageY(Message.LParam))), false))
            Message.Result = HTCLIENT;
        return;
    }
    case WM_MOUSELEAVE: {
        FMouseTracking = false;
        POINT p;
        GetCursorPos(&p);
        TControl *now = FindDragTarget(p, true);
        TControl *current = MouseControl();
        // Only what this window showed may be left here (the leave can come late).
        if (current && (current == this || current->FParent == this) && now != current) SetMouseControl(now);
        break;
    }
    case WM_CANCELMODE:
        if (GetCapture() == FHandle) {
            TControl *capture = GetCaptureControl();
            if (capture && capture->FParent == this) capture->Perform(WM_CANCELMODE);
        }
        break;
    default:
        if (Message.Msg >= WM_MOUSEFIRST && Message.Msg <= WM_MOUSELAST) {
            if (Message.Msg == WM_MOUSEMOVE) UpdateMouseControl(Message);
            // Mouse messages other than the wheel go to the non-windowed child under the point;
            // when it left Result 0, the window also gets DefWindowProc, without the class
            // procedure or TControl handling.
            if (Message.Msg != WM_MOUSEWHEEL && Message.Msg != WM_MOUSEHWHEEL && IsControlMouseMsg(Message)) {
                if (Message.Result == 0 && FHandle)
                    DefWindowProcW(FHandle, Message.Msg, Message.WParam, Message.LParam);
                return;
            }
        }
        break;
    }
    TControl::WndProc(Message);
}

bool TWinControl::DoControlMsg(HWND ControlHandle, TMessage &Message)
{
    // Reflection: a notification the parent got about a control window is sent back to that
    // control as Msg + CN_BASE; for windows that are not controls the result is false.
    TWinControl *control = FindControl(ControlHandle);
    if (!control) return false;
    Message.Result = control->Perform(Message.Msg + CN_BASE, Message.WParam, Message.LParam);
    return true;
}

void TWinControl::HandleCtlColor(TMessage &Message)
{
    // The child sets its own colours in CN_CTLCOLOR*; other windows get default handling.
    if (!DoControlMsg(reinterpret_cast<HWND>(Message.LParam), Message)) DefaultHandler(Message);
}

void TWinControl::HandleSetCursor(TMessage &Message)
{
    // Only for this window itself, not for child windows passing the message up.
    if (reinterpret_cast<HWND>(Message.WParam) == FHandle) {
        const short hit = (short)LOWORD(Message.LParam);
        if (hit == HTCLIENT) {
            // A screen cursor other than crDefault wins; otherwise the child under the cursor,
            // then this control, chooses. crDefault leaves the cursor to default handling.
            TCursor cursor = Screen ? Screen->Cursor() : crDefault;
            if (cursor == crDefault) {
                POINT p;
                GetCursorPos(&p);
                TControl *c = ControlAtPos(ScreenToClient(p), false);
                cursor = c ? c->Cursor() : Cursor();
            }
            if (cursor != crDefault && Screen) {
                ::SetCursor(Screen->Cursors(cursor));
                Message.Result = 1;
                return;
            }
        } else if (hit == HTERROR) {
            // When the foreground window is not the application's last active pop-up, a left click
            // reported as HTERROR brings the application to the front and skips default handling.
            const UINT mouse = HIWORD(Message.LParam);
            if (mouse == WM_LBUTTONDOWN && Application && Application->HandleAllocated() &&
                GetForegroundWindow() != GetLastActivePopup(Application->Handle())) {
                Application->BringToFront();
                return;
            }
        }
    }
    DefaultHandler(Message);
}

void TWinControl::HandleKeyDialog(TMessage &Message)
{
    // CN_KEYDOWN / CN_SYSKEYDOWN: menus, then keys the control does not want go to the form.
    Message.Result = 1;
    // Result 1 marks the key as used; it is set to 0 at the end so the control gets the key.
    if (IsMenuKey(Message)) return;
    if (Message.Msg == CN_KEYDOWN && !ComponentState().Contains(csDesigning)) {
        // CM_CHILDKEY lets this control claim the key first.
        if (Perform(CM_CHILDKEY, Message.WParam, reinterpret_cast<LPARAM>(this)) != 0) return;
        LRESULT mask = 0;
        switch (Message.WParam) {
        case VK_TAB: mask = DLGC_WANTTAB; break;
        case VK_LEFT:
        case VK_RIGHT:
        case VK_UP:
        case VK_DOWN: mask = DLGC_WANTARROWS; break;
        case VK_RETURN:
        case VK_EXECUTE:
        case VK_ESCAPE:
        case VK_CANCEL: mask = DLGC_WANTALLKEYS; break;
        }
        // A special key goes to the form's CM_DIALOGKEY only when the control neither claims it
        // through CM_WANTSPECIALKEY nor asks for it through WM_GETDLGCODE: Tab in a control
        // without DLGC_WANTTAB goes to the form.
        if (mask && Perform(CM_WANTSPECIALKEY, Message.WParam) == 0 && (Perform(WM_GETDLGCODE) & mask) == 0)
            if (TCustomForm *form = GetParentForm(this))
                if (form->Perform(CM_DIALOGKEY, Message.WParam, Message.LParam) != 0) return;
    }
    Message.Result = 0;
}

bool TWinControl::IsMenuKey(TMessage &Message)
{
    if (ComponentState().Contains(csDesigning)) return false;
    // Pop-up menus of this control and its ancestors are tried before the form's shortcuts;
    // nothing is tried at design time.
    for (TControl *c = this; c; c = c->FParent)
        if (c->PopupMenu() && PopupMenuShortCutHook && PopupMenuShortCutHook(c->PopupMenu(), Message)) return true;
    TCustomForm *form = GetParentForm(this);
    return form && form->IsShortCut(Message);
}

void TWinControl::KeyDown(WORD &Key, TShiftState Shift) { OnKeyDown(this, Key, Shift); }
void TWinControl::KeyUp(WORD &Key, TShiftState Shift) { OnKeyUp(this, Key, Shift); }
void TWinControl::KeyPress(wchar_t &Key) { OnKeyPress(this, Key); }
void TWinControl::DoEnter() { OnEnter(this); }
void TWinControl::DoExit() { OnExit(this); }

bool TWinControl::FormsPreview(TMessage &Message, bool (TWinControl::*Handler)(TMessage &))
{
    TCustomForm *form = GetParentForm(this, false);
    // A form itself previews nothing, so the calls below on the forms do not come back here.
    if (!form || form == this) return false;
    TCustomForm *outer = GetParentForm(form);
    // An outer form with KeyPreview sees the key before the inner form.
    if (outer && outer != form && outer->KeyPreview() && (static_cast<TWinControl *>(outer)->*Handler)(Message))
        return true;
    return form->KeyPreview() && (static_cast<TWinControl *>(form)->*Handler)(Message);
}

bool TWinControl::DoKeyDown(TMessage &Message)
{
    if (FormsPreview(Message, &TWinControl::DoKeyDown)) return true;
    if (FControlStyle.Contains(csNoStdEvents)) return false;
    WORD key = WORD(Message.WParam);
    // A handler that sets Key to 0 consumes it, and default handling is skipped; any other value
    // it sets is what default handling gets.
    KeyDown(key, KeyDataToShiftState(Message.LParam));
    Message.WParam = key;
    return key == 0;
}

bool TWinControl::DoKeyUp(TMessage &Message)
{
    if (FormsPreview(Message, &TWinControl::DoKeyUp)) return true;
    if (FControlStyle.Contains(csNoStdEvents)) return false;
    WORD key = WORD(Message.WParam);
    KeyUp(key, KeyDataToShiftState(Message.LParam));
    Message.WParam = key;
    return key == 0;
}

bool TWinControl::DoKeyPress(TMessage &Message)
{
    if (FormsPreview(Message, &TWinControl::DoKeyPress)) return true;
    if (FControlStyle.Contains(csNoStdEvents)) return false;
    wchar_t ch = wchar_t(Message.WParam);
    KeyPress(ch);
    Message.WParam = ch;
    return ch == 0;
}

void TWinControl::Dispatch(TMessage &Message)
{
    switch (Message.Msg) {
    case WM_PAINT:
        WMPaint(Message);
        return;
    case WM_PRINTCLIENT:
        // A Result of 1 set beforehand, or PRF_CHECKVISIBLE on a hidden control, leaves the
        // message to default handling; otherwise the client is painted into the given DC with
        // csPrintClient set.
        if (Message.Result != 1 && (!(Message.LParam & PRF_CHECKVISIBLE) || Visible())) {
            FControlState.Include(csPrintClient);
            TMessage paint{WM_PAINT, Message.WParam, 0, 0};
            try {
                PaintHandler(paint);
            } catch (...) {
                FControlState.Exclude(csPrintClient);
                throw;
            }
            FControlState.Exclude(csPrintClient);
        } else {
            DefaultHandler(Message);
        }
        return;
    case WM_ERASEBKGND: {
        HDC dc = reinterpret_cast<HDC>(Message.WParam);
        // With themes and ParentBackground, the parent's background is drawn. Otherwise the brush
        // fills, except for the system erase of a double-buffered control, which
        // PaintDoubleBuffered does into its bitmap with WParam equal to LParam. Result 1 reports
        // the background erased in every case.
        if (ThemeServices()->ThemesEnabled() && FParent && FControlStyle.Contains(csParentBackground)) {
            ThemeServices()->DrawParentBackground(FHandle, dc, nullptr, false);
        } else if (!FDoubleBuffered || Message.WParam == WPARAM(Message.LParam)) {
            RECT r = GetClientRect();
            FillRect(dc, &r, FBrush->Handle());
        }
        Message.Result = 1;
        return;
    }
    case WM_COMMAND:
        if (!DoControlMsg(reinterpret_cast<HWND>(Message.LParam), Message)) DefaultHandler(Message);
        return;
    case WM_NOTIFY: {
        auto *hdr = reinterpret_cast<NMHDR *>(Message.LParam);
        if (!hdr || !DoControlMsg(hdr->hwndFrom, Message)) DefaultHandler(Message);
        return;
    }
    case WM_DRAWITEM: {
        auto *dis = reinterpret_cast<DRAWITEMSTRUCT *>(Message.LParam);
        if (!dis || dis->CtlType == ODT_MENU || !DoControlMsg(dis->hwndItem, Message)) DefaultHandler(Message);
        return;
    }
    case WM_MEASUREITEM: {
        auto *mis = reinterpret_cast<MEASUREITEMSTRUCT *>(Message.LParam);
        if (mis && mis->CtlType != ODT_MENU) {
            for (TWinControl *c : FWinControls) {
                // WM_MEASUREITEM carries no window, so the child is found by the id
                // CreateWindowHandle gave it.
                if (c->FHandle && (UINT)GetWindowLongPtrW(c->FHandle, GWLP_ID) == mis->CtlID) {
                    Message.Result = c->Perform(CN_MEASUREITEM, Message.WParam, Message.LParam);
                    return;
                }
            }
        }
        DefaultHandler(Message);
        return;
    }
    case WM_DELETEITEM: {
        auto *dis = reinterpret_cast<DELETEITEMSTRUCT *>(Message.LParam);
        if (!dis || !DoControlMsg(dis->hwndItem, Message)) DefaultHandler(Message);
        return;
    }
    case WM_COMPAREITEM: {
        auto *cis = reinterpret_cast<COMPAREITEMSTRUCT *>(Message.LParam);
        if (!cis || !DoControlMsg(cis->hwndItem, Message)) DefaultHandler(Message);
        return;
    }
    case WM_HSCROLL:
    case WM_VSCROLL:
    case WM_CHARTOITEM:
    case WM_VKEYTOITEM:
        // LParam 0 means the window's own scroll bar, left to default handling.
        if (!Message.LParam || !DoControlMsg(reinterpret_cast<HWND>(Message.LParam), Message)) DefaultHandler(Message);
        return;
    case WM_CTLCOLORMSGBOX:
    case WM_CTLCOLOREDIT:
    case WM_CTLCOLORLISTBOX:
    case WM_CTLCOLORBTN:
    case WM_CTLCOLORDLG:
    case WM_CTLCOLORSCROLLBAR:
    case WM_CTLCOLORSTATIC:
        HandleCtlColor(Message);
        return;
    case CN_CTLCOLORMSGBOX:
    case CN_CTLCOLOREDIT:
    case CN_CTLCOLORLISTBOX:
    case CN_CTLCOLORBTN:
    case CN_CTLCOLORDLG:
    case CN_CTLCOLORSCROLLBAR:
    case CN_CTLCOLORSTATIC: {
        HDC dc = reinterpret_cast<HDC>(Message.WParam);
        // A reflected colour request gets the control's font colour and brush.
        SetTextColor(dc, ColorToRGB(Font()->Color()));
        SetBkColor(dc, ColorToRGB(FBrush->Color()));
        Message.Result = reinterpret_cast<LRESULT>(FBrush->Handle());
        return;
    }
    case WM_KEYDOWN:
    case WM_SYSKEYDOWN:
        if (!DoKeyDown(Message)) DefaultHandler(Message);
        return;
    case WM_KEYUP:
    case WM_SYSKEYUP:
        if (!DoKeyUp(Message)) DefaultHandler(Message);
        return;
    case WM_CHAR:
        if (!DoKeyPress(Message)) DefaultHandler(Message);
        return;
    case CN_KEYDOWN:
    case CN_SYSKEYDOWN:
        HandleKeyDialog(Message);
        return;
    case CN_KEYUP:
        switch (Message.WParam) {
        case VK_TAB:
        case VK_LEFT:
        case VK_RIGHT:
        case VK_UP:
        case VK_DOWN:
        case VK_RETURN:
        case VK_EXECUTE:
        case VK_ESCAPE:
        case VK_CANCEL:
            // Reports whether the control takes the special key itself; these are the keys
            // HandleKeyDialog checks.
            Message.Result = Perform(CM_WANTSPECIALKEY, Message.WParam);
            break;
        }
        return;
    case CN_CHAR:
        Message.Result = 1;
        // Characters the control does not ask for go to the form as CM_DIALOGCHAR, and a non-zero
        // answer consumes them.
        if (!ComponentState().Contains(csDesigning) && (Perform(WM_GETDLGCODE) & DLGC_WANTCHARS) == 0)
            if (TCustomForm *form = GetParentForm(this))
                if (form->Perform(CM_DIALOGCHAR, Message.WParam, Message.LParam) != 0) return;
        Message.Result = 0;
        return;
    case CN_SYSCHAR:
        Message.Result = 1;
        // Alt+Space is left alone; other system characters are offered to the form.
        if (Message.WParam != VK_SPACE)
            if (TCustomForm *form = GetParentForm(this))
                if (form->Perform(CM_DIALOGCHAR, Message.WParam, Message.LParam) != 0) return;
        Message.Result = 0;
        return;
    case CM_DIALOGKEY:
    case CM_DIALOGCHAR:
    case CM_FOCUSCHANGED:
        Broadcast(Message);
        return;
    case CM_ENTER:
        DoEnter();
        return;
    case CM_EXIT:
        DoExit();
        return;
    case WM_SETCURSOR:
        HandleSetCursor(Message);
        return;
    case WM_WINDOWPOSCHANGING:
        if (!ComponentState().Contains(csReading) && !ComponentState().Contains(csDestroying)) {
            auto *wp = reinterpret_cast<WINDOWPOS *>(Message.LParam);
            // The size the system is about to set is checked with CheckNewSize: it is adjusted, or
            // refused with SWP_NOSIZE. Nothing is checked while reading or destroying.
            if (wp && !(wp->flags & SWP_NOSIZE)) {
                int cx = wp->cx, cy = wp->cy;
                if (CheckNewSize(cx, cy)) {
                    wp->cx = cx;
                    wp->cy = cy;
                } else {
                    wp->flags |= SWP_NOSIZE;
                }
            }
        }
        DefaultHandler(Message);
        return;
    case WM_WINDOWPOSCHANGED:
        UpdateBounds();
        DefaultHandler(Message);
        return;
    case WM_SIZE:
        // Fields first, then the children realign, then Resize unless loading.
        UpdateBounds();
        DefaultHandler(Message);
        Realign();
        if (!ComponentState().Contains(csLoading)) Resize();
        return;
    case WM_NCDESTROY:
        DefaultHandler(Message);
        // The window is gone; with FHandle cleared, Handle() makes a new one.
        FHandle = nullptr;
        FShowing = false;
        FMouseTracking = false;
        return;
    case WM_CONTEXTMENU: {
        if (Message.Result != 0) return;
        const TPoint pt(MessageX(Message.LParam), MessageY(Message.LParam));
        // -1,-1 is a menu asked for from the keyboard, which goes straight to TControl handling;
        // otherwise the child under the point may answer first.
        if (!(pt.X == -1 && pt.Y == -1) && FHandle) {
            TControl *c = ControlAtPos(ScreenToClient(pt), false);
            if (c) {
                Message.Result = c->Perform(WM_CONTEXTMENU, Message.WParam, Message.LParam);
                if (Message.Result != 0) return;
            }
        }
        TControl::Dispatch(Message);
        return;
    }
    case WM_SYSCOLORCHANGE:
        Perform(CM_SYSCOLORCHANGE);
        DefaultHandler(Message);
        return;
    case CM_SYSCOLORCHANGE:
        NotifyControls(CM_SYSCOLORCHANGE);
        return;
    case CM_SHOWINGCHANGED:
        // Shows or hides the window to match FShowing without moving, sizing or activating it.
        if (FHandle)
            SetWindowPos(FHandle, nullptr, 0, 0, 0, 0,
                         SWP_NOSIZE | SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE |
                             (FShowing ? SWP_SHOWWINDOW : SWP_HIDEWINDOW));
        return;
    case CM_VISIBLECHANGED:
        if (!Visible() && FParent) RemoveFocus(false);
        if (!ComponentState().Contains(csDesigning)) UpdateControlState();
        return;
    case CM_ENABLEDCHANGED:
        if (!Enabled() && FParent) RemoveFocus(false);
        if (FHandle && !ComponentState().Contains(csDesigning)) EnableWindow(FHandle, Enabled());
        return;
    case CM_COLORCHANGED:
        FBrush->SetColor(Color());
        NotifyControls(CM_PARENTCOLORCHANGED);
        Invalidate();
        return;
    case CM_FONTCHANGED:
        if (FHandle) Perform(WM_SETFONT, reinterpret_cast<WPARAM>(Font()->Handle()), 0);
        NotifyControls(CM_PARENTFONTCHANGED);
        Invalidate();
        return;
    case CM_SHOWHINTCHANGED:
        NotifyControls(CM_PARENTSHOWHINTCHANGED);
        return;
    case CM_CTL3DCHANGED:
        NotifyControls(CM_PARENTCTL3DCHANGED);
        return;
    case CM_PARENTCTL3DCHANGED:
        if (FParentCtl3D && FParent) {
            // A non-zero WParam carries the new value in LParam; otherwise the parent's value is
            // taken. SetCtl3D clears FParentCtl3D, so it is set again.
            SetCtl3D(Message.WParam ? Message.LParam != 0 : FParent->Ctl3D());
            FParentCtl3D = true;
        }
        return;
    case CM_BIDIMODECHANGED:
        NotifyControls(CM_PARENTBIDIMODECHANGED);
        RecreateWnd();
        return;
    case CM_RECREATEWND: {
        // csRecreating is set during the rebuild, and the new window appears only if the showing
        // pass allows it; focus goes back to it when the old window had it.
        const bool focused = Focused();
        FControlState.Include(csRecreating);
        try {
            DestroyHandle();
            UpdateControlState();
        } catch (...) {
            FControlState.Exclude(csRecreating);
            throw;
        }
        FControlState.Exclude(csRecreating);
        if (FHandle && focused) ::SetFocus(FHandle);
        return;
    }
    case CM_INVALIDATE:
        if (FHandle) {
            // A child's invalidation travels up with WParam 1, which passes it on without
            // invalidating the windows it goes through.
            if (FParent) FParent->Perform(CM_INVALIDATE, 1);
            if (Message.WParam == 0) {
                // The background is erased unless the control is opaque.
                InvalidateRect(FHandle, nullptr, !FControlStyle.Contains(csOpaque));
                // Children that show this control's background must paint it again too.
                if (ThemeServices()->ThemesEnabled())
                    for (int i = 0; i < ControlCount(); ++i)
                        if (Controls(i)->ControlStyle().Contains(csParentBackground)) Controls(i)->Invalidate();
            }
        }
        return;
    default:
        TControl::Dispatch(Message);
        return;
    }
}

void TWinControl::DefaultHandler(TMessage &Message)
{
    if (!FHandle) {
        TControl::DefaultHandler(Message);
        return;
    }
    // A context menu the control leaves unanswered goes to the parent first.
    if (Message.Msg == WM_CONTEXTMENU && FParent) {
        Message.Result = FParent->Perform(Message.Msg, Message.WParam, Message.LParam);
        if (Message.Result != 0) return;
    }
    // The procedure kept by CreateWnd: DefWindowProcW is called directly, a superclassed procedure
    // through CallWindowProcW.
    WNDPROC proc = FDefWndProc ? FDefWndProc : &DefWindowProcW;
    if (proc == &DefWindowProcW)
        Message.Result = DefWindowProcW(FHandle, Message.Msg, Message.WParam, Message.LParam);
    else
        Message.Result = CallWindowProcW(proc, FHandle, Message.Msg, Message.WParam, Message.LParam);
}

// ---- TCustomControl -------------------------------------------------------------------------------

TCustomControl::TCustomControl(TComponent *AOwner) : TWinControl(AOwner), FCanvas(new TControlCanvas)
{
    FCanvas->SetControl(this);
}

TCustomControl::~TCustomControl() { delete FCanvas; }

void TCustomControl::Dispatch(TMessage &Message)
{
    if (Message.Msg == WM_PAINT) {
        // While set, WMPaint takes PaintHandler even without children, so PaintWindow and Paint
        // run.
        FControlState.Include(csCustomPaint);
        try {
            TWinControl::Dispatch(Message);
        } catch (...) {
            FControlState.Exclude(csCustomPaint);
            throw;
        }
        FControlState.Exclude(csCustomPaint);
        return;
    }
    TWinControl::Dispatch(Message);
}

void TCustomControl::PaintWindow(HDC DC)
{
    PaintOnCanvas(FCanvas, DC, [this] { Paint(); });
}
