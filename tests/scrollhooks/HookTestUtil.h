// Shared pieces of the hook tests: a window with a vertical scroll bar and calls that always go
// through the program's import slot (never a cached pointer).
#pragma once
#include <windows.h>
#include <cstdint>
#include <cstring>

namespace hooktest {

inline HWND ScrollWindow()
{
    static bool registered = false;
    if (!registered) {
        WNDCLASSW wc{};
        wc.lpfnWndProc = DefWindowProcW;
        wc.hInstance = GetModuleHandleW(nullptr);
        wc.lpszClassName = L"HookTestWindow";
        RegisterClassW(&wc);
        registered = true;
    }
    HWND h = CreateWindowExW(0, L"HookTestWindow", L"hooks", WS_OVERLAPPEDWINDOW | WS_VSCROLL, 0, 0, 200, 150, nullptr,
                             nullptr, GetModuleHandleW(nullptr), nullptr);
    SCROLLINFO si{sizeof(si), SIF_RANGE | SIF_PAGE | SIF_POS, 0, 100, 10, 0, 0};
    SetScrollInfo(h, SB_VERT, &si, FALSE);
    return h;
}

__attribute__((noinline)) inline int SetPosByInfo(HWND h, int pos)
{
    SCROLLINFO si{sizeof(si), SIF_POS, 0, 0, 0, pos, 0};
    return SetScrollInfo(h, SB_VERT, &si, FALSE);
}

__attribute__((noinline)) inline int SetPos(HWND h, int pos)
{
    return SetScrollPos(h, SB_VERT, pos, FALSE);
}

__attribute__((noinline)) inline int PosByInfo(HWND h)
{
    SCROLLINFO si{sizeof(si), SIF_POS, 0, 0, 0, 0, 0};
    GetScrollInfo(h, SB_VERT, &si);
    return si.nPos;
}

inline void *User32Proc(const char *name)
{
    return reinterpret_cast<void *>(GetProcAddress(GetModuleHandleW(L"user32.dll"), name));
}

}   // namespace hooktest
