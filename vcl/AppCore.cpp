/*
 * Runs the application object behind a hidden top-level window. Handle registers the window class
 * and creates the window on the main thread. StaticWndProc finds the object for each message
 * through the window's user data, and WndProc passes the message through the window hooks before
 * its own cases. Run, HandleMessage and ProcessMessages pump the thread's queue through
 * ProcessMessage and wait in Idle, while worker threads wake the loop by posting WM_NULL to the
 * shared handle. Exceptions from the loop, the window procedure and RunProgram end in
 * HandleException or ShowException, and message boxes go through ShowMessageBoxVia so the modal
 * level counts them.
 */
#include "AppCore.h"
#include "Threads.h"
#include <algorithm>

namespace {

const wchar_t kAppWindowClass[] = L"TApplication";

int SystemMessageBox(HWND Owner, const String &Text, const String &Caption, unsigned Flags)
{
    return MessageBoxW(Owner, Text.c_str(), Caption.c_str(), Flags);
}

String ModuleFileName()
{
    std::wstring buf(MAX_PATH, L'\0');
    // The buffer starts at MAX_PATH characters. A result equal to the buffer size means the path
    // was cut, so the buffer doubles and the call repeats (260, 520, 1040 and so on until the path
    // fits); a result of zero gives an empty string.
    for (;;) {
        DWORD n = GetModuleFileNameW(nullptr, buf.data(), (DWORD)buf.size());
        if (n == 0) return {};
        if (n < buf.size()) {
            buf.resize(n);
            return buf;
        }
        buf.resize(buf.size() * 2);
    }
}

} // namespace

TMessageBoxFunc MessageBoxHook = &SystemMessageBox;
TNotifyEvent ApplicationHandleException;

int ShowMessageBoxVia(HWND Owner, const String &Text, const String &Caption, unsigned Flags)
{
    // The hook is copied first, so reassigning MessageBoxHook while the box is open does not
    // change the call in progress; an empty hook falls back to the system box.
    TMessageBoxFunc hook = MessageBoxHook;
    // A box runs a modal loop of its own: code that must not open a window inside one can tell.
    TApplication *app = IsMainThread() ? Application : nullptr;
    // The modal level is touched only on the main thread, and it must drop again whether the box
    // returns or throws, hence the catch that rethrows.
    if (app) app->ModalStarted();
    try {
        int result = hook ? hook(Owner, Text, Caption, Flags) : SystemMessageBox(Owner, Text, Caption, Flags);
        if (app) app->ModalFinished();
        return result;
    } catch (...) {
        if (app) app->ModalFinished();
        throw;
    }
}

TApplication::TApplication(TComponent *AOwner) : TComponent(AOwner)
{
    // The default title is the program's file name without extension.
    String name = ModuleFileName();
    // Example: a module path C:\apps\Tool.exe keeps Tool.exe after the last slash or backslash and
    // then Tool; a name like a.b.exe loses only the last extension and gives a.b, and an empty
    // path gives an empty title.
    size_t slash = name.find_last_of(L"\\/");
    if (slash != String::npos) name.erase(0, slash + 1);
    size_t dot = name.rfind(L'.');
    if (dot != String::npos) name.erase(dot);
    FTitle = name;
    // Installs this object as the waker of the main thread and as the global exception handler.
    // The destructor undoes each only while it still points at this object, so another object that
    // took either over keeps it.
    SetWakeMainThread(TNotifyEvent(this, &TApplication::WakeMainThread));
    ApplicationHandleException = TNotifyEvent(this, &TApplication::DoHandleException);
}

TApplication::~TApplication()
{
    if (GetWakeMainThread() == TNotifyEvent(this, &TApplication::WakeMainThread)) SetWakeMainThread(nullptr);
    if (ApplicationHandleException == TNotifyEvent(this, &TApplication::DoHandleException))
        ApplicationHandleException = nullptr;
    DestroyHandle();
    delete FIcon;
}

HWND TApplication::Handle()
{
    if (FHandle) return FHandle;
    // Before the window exists, other threads get nullptr and never create it; once it is made,
    // the atomic handle is returned on any thread.
    if (!IsMainThread()) return nullptr;   // the window belongs to the main thread
    HINSTANCE inst = GetModuleHandleW(nullptr);
    WNDCLASSW wc{};
    if (!GetClassInfoW(inst, kAppWindowClass, &wc)) {
        wc.lpfnWndProc = &TApplication::StaticWndProc;
        wc.hInstance = inst;
        wc.hIcon = LoadIconW(inst, L"MAINICON");
        wc.hCursor = LoadCursorW(nullptr, reinterpret_cast<LPCWSTR>(IDC_ARROW));
        wc.lpszClassName = kAppWindowClass;
        if (!RegisterClassW(&wc)) RaiseLastOSError();
    }
    // The window sits at the screen centre with zero size, and this pointer goes in as the
    // creation parameter that StaticWndProc stores at WM_NCCREATE.
    const int x = GetSystemMetrics(SM_CXSCREEN) / 2, y = GetSystemMetrics(SM_CYSCREEN) / 2;
    HWND h = CreateWindowExW(0, kAppWindowClass, FTitle.c_str(),
                             WS_POPUP | WS_CAPTION | WS_CLIPSIBLINGS | WS_SYSMENU | WS_MINIMIZEBOX, x, y, 0, 0,
                             nullptr, nullptr, inst, this);
    if (!h) RaiseLastOSError();
    FHandle = h;
    return FHandle;
}

void TApplication::DestroyHandle()
{
    if (!FHandle) return;
    HWND h = FHandle;
    // FHandle is cleared and the user data zeroed before DestroyWindow, so the messages sent while
    // the window dies go straight to DefWindowProcW in StaticWndProc instead of reaching WndProc.
    FHandle = nullptr;
    SetWindowLongPtrW(h, GWLP_USERDATA, 0);
    DestroyWindow(h);
}

LRESULT CALLBACK TApplication::StaticWndProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp)
{
    // WM_NCCREATE is the first message carrying the creation parameters, and the pointer stored
    // here is how every later message finds the object; messages before it, or after DestroyHandle
    // zeroed it, get default handling.
    if (msg == WM_NCCREATE) {
        auto *cs = reinterpret_cast<CREATESTRUCTW *>(lp);
        SetWindowLongPtrW(hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(cs->lpCreateParams));
    }
    auto *app = reinterpret_cast<TApplication *>(GetWindowLongPtrW(hwnd, GWLP_USERDATA));
    if (!app) return DefWindowProcW(hwnd, msg, wp, lp);
    // Result starts at 0, which is also what the window procedure returns when WndProc throws.
    TMessage m{msg, wp, lp, 0};
    try {
        if (!app->FHandle) app->FHandle = hwnd;   // messages sent during CreateWindowEx
        app->WndProc(m);
    } catch (...) {
        // Nothing may leave a window procedure.
        try {
            app->HandleException(app);
        } catch (...) {
        }
    }
    return m.Result;
}

void TApplication::WndProc(TMessage &Message)
{
    const std::vector<TWindowHook> hooks = FWindowHooks;   // a hook may unhook itself
    // The first hook that returns true ends processing: the message then gets neither the cases
    // below nor DefWindowProcW, so that hook sets Result itself.
    for (const TWindowHook &hook : hooks)
        if (hook(Message)) return;
    switch (Message.Msg) {
    // WM_NULL is what WakeMainThread posts; it runs the calls other threads queued for the main
    // thread.
    case WM_NULL:
        CheckSynchronize();
        break;
    case WM_CLOSE:
        return;   // never destroyed from outside; the main form decides about closing
    case WM_TIMER:
        // Only the hint timer is taken here; other timers go on to DefWindowProcW.
        if (FHintTimer && Message.WParam == FHintTimer) {
            HintTimerExpired();
            return;
        }
        break;
    case WM_ACTIVATEAPP:
        FActive = Message.WParam != 0;
        if (FActive)
            OnActivate(this);
        else
            OnDeactivate(this);
        break;
    case WM_NCDESTROY: {
        // The handle is saved before FHandle is cleared, so the default handling still receives
        // the window being destroyed.
        HWND h = FHandle;
        FHandle = nullptr;   // destroyed from outside: made again on next use
        Message.Result = DefWindowProcW(h, Message.Msg, Message.WParam, Message.LParam);
        return;
    }
    default:
        break;
    }
    Message.Result = DefWindowProcW(FHandle, Message.Msg, Message.WParam, Message.LParam);
}

void TApplication::WakeMainThread(TObject *)
{
    if (HWND h = FHandle) PostMessageW(h, WM_NULL, 0, 0);
}

bool TApplication::ProcessMessage(MSG &Msg)
{
    // WM_QUIT sets Terminated but still counts as a processed message, so ProcessMessages goes on
    // draining the queue after it.
    if (!PeekMessageW(&Msg, nullptr, 0, 0, PM_REMOVE)) return false;
    if (Msg.message == WM_QUIT) {
        FTerminated = true;
        return true;
    }
    bool handled = false;
    OnMessage(Msg, handled);
    // A message that OnMessage handled skips everything else. IsHintMsg runs first and always
    // returns false, so key messages still reach IsKeyMsg, and a key its control took is neither
    // translated nor dispatched.
    if (!handled && !IsHintMsg(Msg) && !IsKeyMsg(Msg)) {
        TranslateMessage(&Msg);
        DispatchMessageW(&Msg);
    }
    return true;
}

void TApplication::ProcessMessages()
{
    Handle();
    MSG msg;
    while (ProcessMessage(msg)) {
    }
    if (IsMainThread()) CheckSynchronize();
}

void TApplication::Idle()
{
    DoMouseIdle();
    // Done starts true, so the thread sleeps unless OnIdle clears it or a synchronised call ran;
    // in that case the loop comes back at once. The wait ends on any new input or when the
    // synchronisation event is signalled.
    bool done = true;
    OnIdle(this, done);
    if (IsMainThread() && CheckSynchronize()) done = false;
    if (done) {
        HANDLE ev = SyncEvent();
        MsgWaitForMultipleObjects(1, &ev, FALSE, INFINITE, QS_ALLINPUT);
    }
}

void TApplication::HandleMessage()
{
    Handle();
    MSG msg;
    if (!ProcessMessage(msg)) Idle();
}

void TApplication::Run()
{
    // The window is made before the main form shows, so hint timers and WM_NULL wake-ups have a
    // target. Each loop step has its own try, so an exception reaches HandleException and the loop
    // goes on until WM_QUIT sets Terminated.
    Handle();
    FRunning = true;
    RunMainForm();
    do {
        try {
            HandleMessage();
        } catch (...) {
            HandleException(this);
        }
    } while (!FTerminated);
    FRunning = false;
}

void TApplication::Terminate()
{
    // Off the main thread, the quit message is posted by thread id to the main thread's queue,
    // where its loop reads it.
    if (IsMainThread())
        PostQuitMessage(0);
    else
        PostThreadMessageW(MainThreadID, WM_QUIT, 0, 0);
}

void TApplication::ModalStarted()
{
    // Only the outermost level raises the events. A box opened from a modal form takes the level
    // from 1 to 2 and back without a second OnModalBegin or OnModalEnd, and the check in
    // ModalFinished keeps an unmatched call from taking the level below zero.
    if (++FModalLevel == 1) OnModalBegin(this);
}

void TApplication::ModalFinished()
{
    if (FModalLevel > 0 && --FModalLevel == 0) OnModalEnd(this);
}

void TApplication::SetTitle(const String &Value)
{
    FTitle = Value;
    if (FHandle) SetWindowTextW(FHandle, FTitle.c_str());
}

String TApplication::ExeName() const { return ModuleFileName(); }

void TApplication::HandleException(TObject *Sender)
{
    std::exception_ptr current = std::current_exception();
    // Outside a catch block there is no current exception, and nothing happens.
    if (!current) return;
    // Without OnException the exception is logged as well as shown (both inside the catch blocks,
    // where it is still the current exception).
    auto report = [&](Exception &E) {
        if (OnException) {
            OnException(Sender, E);
        } else {
            LogHandledException();
            ShowException(E);
        }
    };
    try {
        // Rethrowing sorts the exception by type. EAbort is dropped silently and a class-library
        // Exception is reported as it is. A std::exception is wrapped with its what() text
        // converted from UTF-8, and anything else becomes Unknown exception.
        std::rethrow_exception(current);
    } catch (EAbort &) {
    } catch (Exception &e) {
        report(e);
    } catch (const std::exception &e) {
        Exception wrapped(Utf8ToWide(e.what()));
        report(wrapped);
    } catch (...) {
        Exception wrapped(L"Unknown exception");
        report(wrapped);
    }
}

void TApplication::ShowException(Exception &E)
{
    String msg = E.Message();
    // A period is added only when the last character's code is above the period's: Saved becomes
    // Saved., but Saved. and Done! stay as they are, since an exclamation mark sorts below the
    // period.
    if (!msg.empty() && msg.back() > L'.') msg += L'.';
    ShowMessageBoxVia(FHandle, msg, FTitle, MB_OK | MB_ICONSTOP);
}

int TApplication::MessageBox(const String &Text, const String &Caption, unsigned Flags)
{
    return ShowMessageBoxVia(FHandle, Text, Caption, Flags);
}

void TApplication::HookMainWindow(const TWindowHook &Hook)
{
    // Empty hooks are ignored and each hook is held once, so hooking the same method twice adds
    // nothing and one UnhookMainWindow removes it.
    if (!Hook) return;
    if (std::find(FWindowHooks.begin(), FWindowHooks.end(), Hook) == FWindowHooks.end())
        FWindowHooks.push_back(Hook);
}

void TApplication::UnhookMainWindow(const TWindowHook &Hook)
{
    auto it = std::find(FWindowHooks.begin(), FWindowHooks.end(), Hook);
    if (it != FWindowHooks.end()) FWindowHooks.erase(it);
}

// Defined after MessageBoxHook and ApplicationHandleException in this file, so both are
// initialised before this constructor assigns them.
TApplication *Application = Create<TApplication>();

int RunProgram(const std::function<int()> &Body)
{
    try {
        return Body();
    } catch (...) {
        // Reporting happens inside the catch, where the exception is still current. The bare throw
        // rethrows it only to tell EAbort apart, which is logged but not shown. Without an
        // application the box has no owner and an empty caption, and a failure while reporting is
        // swallowed so the result stays 1.
        try {
            LogHandledException();
            String cls, msg;
            DescribeCurrentException(cls, msg);
            bool silent = false;
            try {
                throw;
            } catch (const EAbort &) {
                silent = true;
            } catch (...) {
            }
            if (!silent) {
                Exception shown(msg);
                if (Application)
                    Application->ShowException(shown);
                else
                    ShowMessageBoxVia(nullptr, msg, String(), MB_OK | MB_ICONSTOP);
            }
        } catch (...) {
            // Nothing more can be reported.
        }
        return 1;
    }
}
