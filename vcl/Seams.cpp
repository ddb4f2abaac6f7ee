/*
 * Supplies the default implementations behind the replaceable system hooks, plus thin wrappers
 * that callers use instead of the raw calls. Each wrapper calls its hook when one is set. When a
 * test has emptied the hook, the wrapper falls back to the system function. The version wrappers
 * start from 6 and 1, so they still return numbers when the hook is empty or the query fails.
 */
#include "Seams.h"

namespace {

using TDwmIsCompositionEnabled = HRESULT(WINAPI *)(BOOL *);

bool SystemComposition()
{
    // The export is looked up once, on the first call. The static local's initializer runs only
    // once. If dwmapi.dll or its export is missing, fn stays null and composition reads as off.
    static TDwmIsCompositionEnabled fn = [] {
        HMODULE dwm = LoadLibraryW(L"dwmapi.dll");
        return dwm ? reinterpret_cast<TDwmIsCompositionEnabled>(GetProcAddress(dwm, "DwmIsCompositionEnabled"))
                   : nullptr;
    }();
    BOOL on = FALSE;
    // A failed HRESULT counts as off even if the call wrote to on.
    return fn && SUCCEEDED(fn(&on)) && on;
}

void SystemVersion(DWORD &Major, DWORD &Minor)
{
    // GetVersionEx lies to programs without a manifest; the kernel's own numbers do not.
    using TRtlGetVersion = LONG(WINAPI *)(OSVERSIONINFOW *);
    // The lookup is cached in a static on the first call. RtlGetVersion returns 0 (STATUS_SUCCESS)
    // when it filled vi.
    static TRtlGetVersion fn = reinterpret_cast<TRtlGetVersion>(
        GetProcAddress(GetModuleHandleW(L"ntdll.dll"), "RtlGetVersion"));
    OSVERSIONINFOW vi{};
    vi.dwOSVersionInfoSize = sizeof(vi);
    if (fn && fn(&vi) == 0) {
        Major = vi.dwMajorVersion;
        Minor = vi.dwMinorVersion;
    } else {
        // Fallback numbers when the export is missing or the call fails.
        Major = 6;
        Minor = 1;
    }
}

bool SystemHelp(HWND Owner, const String &HelpFile, UINT Command, ULONG_PTR Data)
{
    (void)Owner;
    (void)HelpFile;
    (void)Command;
    (void)Data;
    // Every request is reported as not shown.
    return false;   // the programs show their help through the shell
}

} // namespace

std::function<DWORD()> TickCountHook = [] { return GetTickCount(); };
std::function<UINT_PTR(HWND, UINT_PTR, UINT)> SetTimerHook = [](HWND w, UINT_PTR id, UINT ms) {
    return SetTimer(w, id, ms, nullptr);
};
std::function<BOOL(HWND, UINT_PTR)> KillTimerHook = [](HWND w, UINT_PTR id) { return KillTimer(w, id); };
std::function<BOOL(HWND, DWORD, DWORD)> AnimateWindowHook = [](HWND w, DWORD t, DWORD f) {
    return AnimateWindow(w, t, f);
};
std::function<bool()> DwmCompositionHook = &SystemComposition;
std::function<void(DWORD &, DWORD &)> WindowsVersionHook = &SystemVersion;
std::function<bool(HWND, const String &, UINT, ULONG_PTR)> HelpHook = &SystemHelp;

// An emptied std::function is tested here, so calling it never throws bad_function_call. The same
// pattern guards the timer wrappers below.
DWORD TickCount() { return TickCountHook ? TickCountHook() : GetTickCount(); }

UINT_PTR StartWindowTimer(HWND Wnd, UINT_PTR Id, UINT Elapse)
{
    return SetTimerHook ? SetTimerHook(Wnd, Id, Elapse) : SetTimer(Wnd, Id, Elapse, nullptr);
}

BOOL StopWindowTimer(HWND Wnd, UINT_PTR Id) { return KillTimerHook ? KillTimerHook(Wnd, Id) : KillTimer(Wnd, Id); }

DWORD WindowsMajorVersion()
{
    // Both version functions run the whole hook and return one half of its answer. If the hook is
    // empty, the defaults come back unchanged.
    DWORD major = 6, minor = 1;
    if (WindowsVersionHook) WindowsVersionHook(major, minor);
    return major;
}

DWORD WindowsMinorVersion()
{
    DWORD major = 6, minor = 1;
    if (WindowsVersionHook) WindowsVersionHook(major, minor);
    return minor;
}
