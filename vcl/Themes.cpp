/*
 * Implements the theme wrapper: `ThemeServices()` returns one static `TThemeServices` that caches
 * a theme handle per element, opened on first use with `OpenThemeData`. The drawing and query
 * methods go through `ThemesEnabled()` and `Theme()`, and they do nothing, or return their input,
 * when themes are off or no handle opens. A test override kept in `Forced` takes precedence over
 * the system's answer. `UpdateThemes` closes the cached handles, so the next `Theme` call opens
 * fresh ones.
 */
#include "Themes.h"
#include <uxtheme.h>
#include <atomic>

namespace {

// -1 means no override, 0 forces themes off and 1 forces them on; it is atomic so one thread can
// set it while another reads it.
std::atomic<int> Forced{-1};

// Gives the window class name that `OpenThemeData` opens for the element; any other value gives an
// empty name.
const wchar_t *ClassNameOf(TThemedElement e)
{
    switch (e) {
    case teButton: return L"BUTTON";
    case teEdit: return L"EDIT";
    case teHeader: return L"HEADER";
    case teScrollBar: return L"SCROLLBAR";
    case teStatus: return L"STATUS";
    case teToolTip: return L"TOOLTIP";
    default: return L"";
    }
}

} // namespace

TThemeServices *ThemeServices()
{
    static TThemeServices services;
    return &services;
}

// Collapses every value to -1, 0 or 1: for example 5 becomes 1 and -7 becomes -1.
void SetThemesEnabledOverride(int Value) { Forced = Value < 0 ? -1 : (Value ? 1 : 0); }
int ThemesEnabledOverride() { return Forced; }

// Closes any handles still open so the static instance leaves none behind.
TThemeServices::~TThemeServices() { UpdateThemes(); }

bool TThemeServices::ThemesAvailable() const { return IsThemeActive() != FALSE; }

bool TThemeServices::ThemesEnabled() const
{
    const int forced = Forced;
    // A forced answer wins even when the system has visual styles turned off.
    if (forced >= 0) return forced == 1;
    return IsThemeActive() && IsAppThemed();
}

HANDLE TThemeServices::Theme(TThemedElement Element)
{
    // Keeps the array index in range: an out-of-range element returns nullptr and leaves FThemes
    // alone.
    if (Element < 0 || Element >= teElementCount) return nullptr;
    // A failed open stores nullptr, so the next call tries to open it again.
    if (!FThemes[Element]) FThemes[Element] = OpenThemeData(nullptr, ClassNameOf(Element));
    return FThemes[Element];
}

void TThemeServices::UpdateThemes()
{
    // Each slot is reset so that `Theme` reopens it on next use.
    for (HANDLE &h : FThemes) {
        if (h) CloseThemeData(h);
        h = nullptr;
    }
}

void TThemeServices::DrawElement(HDC DC, const TThemedElementDetails &Details, const TRect &R, const TRect *ClipRect)
{
    if (!ThemesEnabled()) return;
    HANDLE theme = Theme(Details.Element);
    if (!theme) return;
    DrawThemeBackground(theme, DC, Details.Part, Details.State, R.AsRECT(), ClipRect ? ClipRect->AsRECT() : nullptr);
}

void TThemeServices::DrawText(HDC DC, const TThemedElementDetails &Details, const String &S, const TRect &R,
                              DWORD Flags, DWORD Flags2)
{
    if (!ThemesEnabled()) return;
    HANDLE theme = Theme(Details.Element);
    if (!theme) return;
    ::DrawThemeText(theme, DC, Details.Part, Details.State, S.c_str(), (int)S.size(), Flags, Flags2, R.AsRECT());
}

TRect TThemeServices::ContentRect(HDC DC, const TThemedElementDetails &Details, const TRect &BoundingRect)
{
    // Both start as the bounding rect, so with themes off or no handle the content rect comes back
    // unchanged.
    RECT r = BoundingRect, bounds = BoundingRect;
    if (HANDLE theme = ThemesEnabled() ? Theme(Details.Element) : nullptr)
        GetThemeBackgroundContentRect(theme, DC, Details.Part, Details.State, &bounds, &r);
    return r;
}

bool TThemeServices::HasTransparentParts(const TThemedElementDetails &Details)
{
    HANDLE theme = ThemesEnabled() ? Theme(Details.Element) : nullptr;
    return theme && IsThemeBackgroundPartiallyTransparent(theme, Details.Part, Details.State);
}

void TThemeServices::DrawParentBackground(HWND Window, HDC Target, const TThemedElementDetails *Details,
                                          bool OnlyIfTransparent, const TRect *Bounds)
{
    // Without Details the transparency test is skipped and the parent is always painted; with
    // themes off `HasTransparentParts` is false, so OnlyIfTransparent then paints nothing.
    if (OnlyIfTransparent && Details && !HasTransparentParts(*Details)) return;
    RECT r;
    RECT *pr = nullptr;
    // Copied into a local RECT for the call; without Bounds the call gets nullptr.
    if (Bounds) {
        r = *Bounds->AsRECT();
        pr = &r;
    }
    DrawThemeParentBackground(Window, Target, pr);
}
