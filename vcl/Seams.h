// Replaceable system functions of the window layer: tests swap them so that nothing blocks, waits
// on a real clock or depends on what Wine happens to report. Each has a default that calls the
// system. (Message boxes: MessageBoxHook in AppCore.h; shell launches: ShellExecuteHook of the
// file helpers.)
#pragma once
#include <windows.h>
#include "SysUtils.h"
#include <functional>

// Milliseconds of the clock that animations, hints and drags measure with (GetTickCount).
extern std::function<DWORD()> TickCountHook;
DWORD TickCount();

// Window timers of the hint and drag machinery (SetTimer / KillTimer). A test may fire them at
// once by posting WM_TIMER itself.
extern std::function<UINT_PTR(HWND Wnd, UINT_PTR Id, UINT Elapse)> SetTimerHook;
extern std::function<BOOL(HWND Wnd, UINT_PTR Id)> KillTimerHook;
UINT_PTR StartWindowTimer(HWND Wnd, UINT_PTR Id, UINT Elapse);
BOOL StopWindowTimer(HWND Wnd, UINT_PTR Id);

// AnimateWindow (Wine's re-enters WM_SHOWWINDOW); empty: not available.
extern std::function<BOOL(HWND Wnd, DWORD Time, DWORD Flags)> AnimateWindowHook;
// The desktop window manager composes windows (DwmIsCompositionEnabled; false without it).
extern std::function<bool()> DwmCompositionHook;
// The system's version (major, minor); Wine reports 6.1.
extern std::function<void(DWORD &Major, DWORD &Minor)> WindowsVersionHook;
DWORD WindowsMajorVersion();
DWORD WindowsMinorVersion();

// Help requests (a help file and a context or keyword). Returns true when help was shown.
extern std::function<bool(HWND Owner, const String &HelpFile, UINT Command, ULONG_PTR Data)> HelpHook;
