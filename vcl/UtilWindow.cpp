/*
 * Makes hidden tool windows of one private class that send every message to a stored method. Each
 * window owns a heap copy of its method, handed over through the creation parameter during
 * WM_NCCREATE, kept in the window's user data and freed at WM_NCDESTROY. A thread-local record of
 * the window being handled lets DefaultUtilWindowProc reach DefWindowProc for it.
 */
#include "UtilWindow.h"

namespace {

const wchar_t *const kUtilClass = L"TPUtilWindow";
thread_local HWND CurrentWindow = nullptr;

LRESULT CALLBACK UtilWndProc(HWND Wnd, UINT Msg, WPARAM WParam, LPARAM LParam)
{
    auto *method = reinterpret_cast<TWndMethod *>(GetWindowLongPtrW(Wnd, GWLP_USERDATA));
    if (Msg == WM_NCCREATE) {
        auto **slot = static_cast<TWndMethod **>(reinterpret_cast<CREATESTRUCTW *>(LParam)->lpCreateParams);
        method = *slot;
        *slot = nullptr;   // the window owns it now
        SetWindowLongPtrW(Wnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(method));
    }
    // Messages sent before WM_NCCREATE find no method and get default handling.
    if (!method) return DefWindowProcW(Wnd, Msg, WParam, LParam);
    if (Msg == WM_NCDESTROY) {
        SetWindowLongPtrW(Wnd, GWLP_USERDATA, 0);
        delete method;
        return DefWindowProcW(Wnd, Msg, WParam, LParam);
    }
    // A copy: the method may destroy this window (and the stored method) while it runs.
    const TWndMethod call = *method;
    TMessage m{Msg, WParam, LParam, 0};
    // Saved and restored, so a message handled inside another keeps the outer window current.
    const HWND saved = CurrentWindow;
    CurrentWindow = Wnd;
    try {
        call(m);
    } catch (...) {
        if (ApplicationHandleException) ApplicationHandleException(nullptr);
    }
    CurrentWindow = saved;
    return m.Result;
}

void RegisterUtilClass()
{
    static const bool done = [] {
        WNDCLASSW wc{};
        wc.lpfnWndProc = &UtilWndProc;
        wc.hInstance = GetModuleHandleW(nullptr);
        wc.lpszClassName = kUtilClass;
        return RegisterClassW(&wc) != 0 || GetLastError() == ERROR_CLASS_ALREADY_EXISTS;
    }();
    (void)done;
}

} // namespace

HWND AllocateHWnd(const TWndMethod &Method)
{
    RegisterUtilClass();
    auto *method = new TWndMethod(Method);
    TWndMethod *slot = method;
    HWND h = CreateWindowExW(WS_EX_TOOLWINDOW, kUtilClass, L"", WS_POPUP, 0, 0, 0, 0, nullptr, nullptr,
                             GetModuleHandleW(nullptr), &slot);
    // The slot is null when the window adopted the method, so this deletes only a copy that was
    // not adopted.
    delete slot;   // not adopted: the window was never made
    if (!h) RaiseLastOSError();
    return h;
}

void DeallocateHWnd(HWND Wnd)
{
    // Destroying the window sends WM_NCDESTROY, which frees its method.
    if (Wnd && IsWindow(Wnd)) DestroyWindow(Wnd);
}

void DefaultUtilWindowProc(TMessage &Message)
{
    Message.Result = DefWindowProcW(CurrentWindow, Message.Msg, Message.WParam, Message.LParam);
}
