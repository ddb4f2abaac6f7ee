// The process-wide replacements of SetScrollInfo, SetScrollPos, SetScrollRange, GetScrollInfo and
// DispatchMessageA/W: for a window whose scroll bars are skinned they keep Windows from painting
// its own bars and repaint the skinned ones instead. Everything else passes straight through.
#include "FSApiHook.h"
#include "FSNCScrlbr.h"
#include "Seams.h"
#include "Themes.h"
#include "UnitInit.h"
#include <memory>

bool HooksInstalled = false;
int HookMode = -1;

namespace {

using TSetScrollInfo = int(WINAPI *)(HWND, int, LPCSCROLLINFO, BOOL);
using TSetScrollPos = int(WINAPI *)(HWND, int, int, BOOL);
using TSetScrollRange = BOOL(WINAPI *)(HWND, int, int, int, BOOL);
using TGetScrollInfo = BOOL(WINAPI *)(HWND, int, LPSCROLLINFO);
using TDispatchMessageA = LRESULT(WINAPI *)(const MSG *);
using TDispatchMessageW = LRESULT(WINAPI *)(const MSG *);

// The previous entries, in the order SetScrollInfo, SetScrollPos, SetScrollRange,
// DispatchMessageA, DispatchMessageW, GetScrollInfo. The hook set fills them with the real
// functions before anything can reach a replacement.
void *PrevSetScrollInfo = nullptr;
void *PrevSetScrollPos = nullptr;
void *PrevSetScrollRange = nullptr;
void *PrevDispatchMessageA = nullptr;
void *PrevDispatchMessageW = nullptr;
void *PrevGetScrollInfo = nullptr;

ATOM HookAtom = 0;
bool UnitEnded = false;

// A window's link when its skinned bars are active and it belongs to this thread (the bars are
// painted by the thread that owns the window).
TNCScrollLink *ActiveLink(HWND Wnd, int Bar)
{
    if (!Wnd || Bar == SB_CTL) return nullptr;
    // The atom is global: another process's window may hold a pointer of that process.
    if (GetWindowThreadProcessId(Wnd, nullptr) != GetCurrentThreadId()) return nullptr;
    TNCScrollLink *link = FindScrollLink(Wnd);
    return link && link->Active ? link : nullptr;
}

void RepaintBars(TNCScrollLink *Link)
{
    try {
        Link->RepaintProc();
    } catch (...) {
        // nothing may leave a replaced system function
    }
}

int WINAPI NCSetScrollInfo(HWND Wnd, int Bar, LPCSCROLLINFO Info, BOOL Redraw)
{
    auto previous = reinterpret_cast<TSetScrollInfo>(PrevSetScrollInfo);
    TNCScrollLink *link = Redraw ? ActiveLink(Wnd, Bar) : nullptr;
    if (!link) return previous(Wnd, Bar, Info, Redraw);
    const int result = previous(Wnd, Bar, Info, FALSE);
    if (IsWindowVisible(Wnd) && !link->Suspended) RepaintBars(link);
    return result;
}

int WINAPI NCSetScrollPos(HWND Wnd, int Bar, int Pos, BOOL Redraw)
{
    auto previous = reinterpret_cast<TSetScrollPos>(PrevSetScrollPos);
    TNCScrollLink *link = Redraw ? ActiveLink(Wnd, Bar) : nullptr;
    if (!link) return previous(Wnd, Bar, Pos, Redraw);
    const int result = previous(Wnd, Bar, Pos, FALSE);
    if (IsWindowVisible(Wnd)) RepaintBars(link);
    return result;
}

BOOL WINAPI NCSetScrollRange(HWND Wnd, int Bar, int MinPos, int MaxPos, BOOL Redraw)
{
    auto previous = reinterpret_cast<TSetScrollRange>(PrevSetScrollRange);
    TNCScrollLink *link = Redraw ? ActiveLink(Wnd, Bar) : nullptr;
    if (!link) return previous(Wnd, Bar, MinPos, MaxPos, Redraw);
    const BOOL result = previous(Wnd, Bar, MinPos, MaxPos, FALSE);
    if (IsWindowVisible(Wnd)) RepaintBars(link);
    return result;
}

BOOL WINAPI NCGetScrollInfo(HWND Wnd, int Bar, LPSCROLLINFO Info)
{
    const BOOL result = reinterpret_cast<TGetScrollInfo>(PrevGetScrollInfo)(Wnd, Bar, Info);
    if (!result || !Info || !(Info->fMask & SIF_TRACKPOS)) return result;
    TNCScrollLink *link = ActiveLink(Wnd, Bar);
    // Only the bar whose thumb is being dragged reports the dragged position.
    if (link && link->Bar && link->Bar->Tracking &&
        (Bar == SB_HORZ ? nbHorizontal : nbVertical) == link->Bar->TrackingBar)
        Info->nTrackPos = link->TrackPos;
    return result;
}

// A timer procedure (a list view's, on newer systems) may let Windows paint its own bars: while it
// runs, the window's region leaves them out.
template <class TDispatch>
LRESULT DispatchTimer(TDispatch Previous, const MSG *Msg)
{
    if (!Msg || Msg->message != WM_TIMER || !Msg->lParam) return Previous(Msg);
    TNCScrollLink *link = ActiveLink(Msg->hwnd, SB_BOTH);
    if (!link || !link->Bar) return Previous(Msg);
    const HWND wnd = Msg->hwnd;
    RECT wr{};
    if (!GetWindowRect(wnd, &wr)) return Previous(Msg);
    link->Bar->UpdateLayoutNow();
    const TNCLayout layout = link->Bar->Layout;
    HRGN own = CreateRectRgn(0, 0, 0, 0);
    HRGN cut = CreateRectRgn(0, 0, 0, 0);
    if (!own || !cut) {
        if (own) DeleteObject(own);
        if (cut) DeleteObject(cut);
        return Previous(Msg);
    }
    const bool hadRegion = GetWindowRgn(wnd, own) != ERROR;
    if (hadRegion)
        CombineRgn(cut, own, nullptr, RGN_COPY);
    else
        SetRectRgn(cut, 0, 0, wr.right - wr.left, wr.bottom - wr.top);
    for (const TRect &r : {layout.HorzRect, layout.VertRect, layout.GripVisible ? layout.GripRect : TRect()}) {
        if (r.IsEmpty()) continue;
        if (HRGN bar = CreateRectRgnIndirect(r.AsRECT())) {
            CombineRgn(cut, cut, bar, RGN_DIFF);
            DeleteObject(bar);
        }
    }
    // The system owns a region given to a window.
    SetWindowRgn(wnd, cut, FALSE);
    const LRESULT result = Previous(Msg);
    if (IsWindow(wnd)) {
        if (hadRegion) {
            SetWindowRgn(wnd, own, FALSE);
            own = nullptr;
        } else {
            SetWindowRgn(wnd, nullptr, FALSE);
        }
        if (TNCScrollLink *again = ActiveLink(wnd, SB_BOTH)) RepaintBars(again);
    }
    if (own) DeleteObject(own);
    return result;
}

LRESULT WINAPI NCDispatchMessageA(const MSG *Msg)
{
    return DispatchTimer(reinterpret_cast<TDispatchMessageA>(PrevDispatchMessageA), Msg);
}

LRESULT WINAPI NCDispatchMessageW(const MSG *Msg)
{
    return DispatchTimer(reinterpret_cast<TDispatchMessageW>(PrevDispatchMessageW), Msg);
}

TApiHookSet &HookSet()
{
    static std::unique_ptr<TApiHookSet> set = [] {
        std::vector<TApiHookEntry> entries{
            {"SetScrollInfo", reinterpret_cast<void *>(&NCSetScrollInfo), &PrevSetScrollInfo},
            {"SetScrollPos", reinterpret_cast<void *>(&NCSetScrollPos), &PrevSetScrollPos},
            {"SetScrollRange", reinterpret_cast<void *>(&NCSetScrollRange), &PrevSetScrollRange},
        };
        // The list view paints from timer procedures only on Windows 6.0 and later.
        if (WindowsMajorVersion() >= 6) {
            entries.push_back({"DispatchMessageA", reinterpret_cast<void *>(&NCDispatchMessageA), &PrevDispatchMessageA});
            entries.push_back({"DispatchMessageW", reinterpret_cast<void *>(&NCDispatchMessageW), &PrevDispatchMessageW});
        }
        entries.push_back({"GetScrollInfo", reinterpret_cast<void *>(&NCGetScrollInfo), &PrevGetScrollInfo});
        return std::make_unique<TApiHookSet>(L"user32.dll", std::move(entries), 2);
    }();
    return *set;
}

void StartUnit()
{
    UnitEnded = false;
    if (!HookAtom) HookAtom = GlobalAddAtomW(L"FS_HOOK_WNDPROP");
}

void EndUnit()
{
    RemoveScrollHooks();
    UnitEnded = true;
    if (HookAtom) GlobalDeleteAtom(HookAtom);
    HookAtom = 0;
}

TUnitRegistration FSNCScrlbrUnit(L"FSNCScrlbr", uoHookAtom, &StartUnit, &EndUnit);

} // namespace

ATOM ScrollHookAtom()
{
    if (!HookAtom && !UnitEnded) HookAtom = GlobalAddAtomW(L"FS_HOOK_WNDPROP");
    return HookAtom;
}

TNCScrollLink *FindScrollLink(HWND Wnd)
{
    const ATOM atom = HookAtom;
    if (!atom || !Wnd) return nullptr;
    return static_cast<TNCScrollLink *>(GetPropW(Wnd, MAKEINTATOM(atom)));
}

bool InstallScrollHooks()
{
    if (HooksInstalled) return true;
    // Import tables are patched only under visual styles (the common controls then import
    // SetScrollInfo too); otherwise, or with too few importers, the functions are detoured.
    HooksInstalled = HookSet().Install(ThemeServices()->ThemesEnabled());
    HookMode = HooksInstalled ? int(HookSet().Mode()) : -1;
    return HooksInstalled;
}

bool RemoveScrollHooks()
{
    if (!HooksInstalled) return false;
    HookSet().Remove();
    HooksInstalled = false;
    HookMode = -1;
    return true;
}
