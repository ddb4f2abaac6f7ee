// Visual styles behind one wrapper: whether they are on (tests force the answer; Wine always has
// them on) and drawing of the few theme parts the controls use.
#pragma once
#include "Controls.h"

// The theme classes the controls draw from.
enum TThemedElement { teButton, teEdit, teHeader, teScrollBar, teStatus, teToolTip, teElementCount };

// One part in one state of a theme class (the system's part and state numbers, e.g. BP_CHECKBOX,
// CBS_CHECKEDHOT).
struct TThemedElementDetails {
    TThemedElement Element = teButton;
    int Part = 0;
    int State = 0;
};

class TThemeServices {
public:
    TThemeServices() = default;
    ~TThemeServices();
    TThemeServices(const TThemeServices &) = delete;
    TThemeServices &operator=(const TThemeServices &) = delete;

    // The forced answer when a test set one, else whether the system draws themed controls.
    bool ThemesEnabled() const;
    bool ThemesAvailable() const;
    TThemedElementDetails GetElementDetails(TThemedElement Element, int Part, int State) const
    {
        return TThemedElementDetails{Element, Part, State};
    }
    // The theme handle of a class (opened on first use; nullptr without themes).
    HANDLE Theme(TThemedElement Element);
    // Draws the part into R (clipped to ClipRect when given); nothing when themes are off.
    void DrawElement(HDC DC, const TThemedElementDetails &Details, const TRect &R, const TRect *ClipRect = nullptr);
    void DrawText(HDC DC, const TThemedElementDetails &Details, const String &S, const TRect &R, DWORD Flags,
                  DWORD Flags2 = 0);
    TRect ContentRect(HDC DC, const TThemedElementDetails &Details, const TRect &BoundingRect);
    bool HasTransparentParts(const TThemedElementDetails &Details);
    // Paints the parent's background and content under Window into DC (the parent gets
    // WM_ERASEBKGND and WM_PRINTCLIENT); with OnlyIfTransparent only for parts with transparency.
    void DrawParentBackground(HWND Window, HDC Target, const TThemedElementDetails *Details, bool OnlyIfTransparent,
                              const TRect *Bounds = nullptr);
    // Closes the theme handles (after WM_THEMECHANGED).
    void UpdateThemes();

private:
    HANDLE FThemes[teElementCount] = {};
};

TThemeServices *ThemeServices();
// Tests: -1 the system's answer, 0 themes off, 1 themes on.
void SetThemesEnabledOverride(int Value);
int ThemesEnabledOverride();
