// Shared pieces of the skinned-form tests: the fixture skin (flat colours, known positions), the
// global skin engine pointed at it, a form class that opens its protected parts, and seams that
// record instead of animating.
#pragma once
#include "FixtureSkin.h"
#include "SkinForm.h"
#include "TestFiles.h"
#include "WinTest.h"
#include <gtest/gtest.h>
#include <atomic>
#include <vector>

namespace sf {

// Exact colours of the fixture skin (COLORREF order, as the screen probes compare them).
constexpr COLORREF kInactive = RGB(0x60, 0x68, 0x78);
constexpr COLORREF kActive = RGB(0x18, 0x50, 0xA0);
constexpr COLORREF kClient = RGB(0xF4, 0xEE, 0xDC);
constexpr COLORREF kSecondActive = RGB(0xA0, 0x40, 0x40);
constexpr COLORREF kSecondInactive = RGB(0x70, 0x30, 0x30);
constexpr COLORREF kCaptionActive = RGB(0xFF, 0xFF, 0xFF);
constexpr COLORREF kCaptionInactive = RGB(0xC0, 0xC0, 0xC0);
constexpr COLORREF kIcon = RGB(0x30, 0xA0, 0x30);
constexpr COLORREF kPanelFont = RGB(0xFF, 0x00, 0x00);

struct TButtonLook {
    COLORREF Normal, Hot, Pressed, Disabled;
};
constexpr TButtonLook kRestore{RGB(0x80, 0x40, 0x00), RGB(0xC0, 0x70, 0x10), RGB(0x50, 0x20, 0x00), RGB(0x90, 0x90, 0x90)};
constexpr TButtonLook kMin{RGB(0x00, 0x70, 0x70), RGB(0x10, 0xB0, 0xB0), RGB(0x00, 0x40, 0x40), RGB(0x88, 0x88, 0x88)};
constexpr TButtonLook kMax{RGB(0x60, 0x00, 0x80), RGB(0x90, 0x30, 0xC0), RGB(0x38, 0x00, 0x50), RGB(0x80, 0x80, 0x80)};
constexpr TButtonLook kClose{RGB(0xB0, 0x10, 0x10), RGB(0xF0, 0x40, 0x40), RGB(0x70, 0x00, 0x00), RGB(0x84, 0x84, 0x84)};

// Frame widths of "SkinForm": Margins (4, 28, 4, 4).
constexpr int kLeft = 4, kTop = 28, kRight = 4, kBottom = 4;
// Button places (window coordinates, W the window width): close, max/restore, min from the right.
inline TRect CloseRect(int W) { return TRect(W - 26, 4, W - 6, 24); }
inline TRect MaxRect(int W) { return TRect(W - 50, 4, W - 30, 24); }
inline TRect MinRect(int W) { return TRect(W - 74, 4, W - 54, 24); }
inline TRect IconRect() { return TRect(6, 6, 22, 22); }

// Writes the fixture skin once and points the global engine at it (reloading when another test
// pointed it elsewhere).
void UseFixtureSkin();
// The folder of the default skin the build lays out.
std::wstring DefaultSkinFolder();
// Points the global engine at a folder.
void UseSkinFolder(const std::wstring &Folder);

// A windowed child that paints one colour and counts its paints.
class TSolidPanel : public TCustomControl {
    VCL_CLASS(TSolidPanel, TCustomControl)
public:
    explicit TSolidPanel(TComponent *AOwner = nullptr);
    COLORREF Fill = RGB(0x20, 0xC0, 0x60);
    int Paints = 0;
    std::vector<TControl *> *SkinLog = nullptr;

protected:
    void Paint() override;
    void Dispatch(TMessage &Message) override;
};

// A skinned form with its protected parts open to the tests.
class TTestForm : public TSkinForm {
    VCL_CLASS(TTestForm, TSkinForm)
public:
    using TSkinForm::TSkinForm;
    using TSkinForm::GetWindowRegion;
    using TSkinForm::LayoutCaptionButtons;
    std::vector<TControl *> *SkinLog = nullptr;

protected:
    void Dispatch(TMessage &Message) override;
};

// A fixture form made without form data: no fades, client colour kClient, at Bounds.
template <class T = TTestForm>
T *NewForm(const TRect &Bounds, const String &Caption = L"Skinned", TComponent *Owner = nullptr)
{
    T *f = CreateNew<T>(Owner);
    f->SetShowAnimate(false);
    f->SetColor(TColor(kClient));
    f->SetCaption(Caption);
    f->SetBounds(Bounds.Left, Bounds.Top, Bounds.Width(), Bounds.Height());
    return f;
}

TRect WindowRectOf(HWND Wnd);
// The client area's top-left corner relative to the window's.
TPoint ClientOffset(HWND Wnd);
// Screen point of a window point.
TPoint AtWindow(HWND Wnd, int X, int Y);
inline TPoint Centre(const TRect &R) { return TPoint((R.Left + R.Right) / 2, (R.Top + R.Bottom) / 2); }
// The colour on screen at a window point (0x00RRGGBB compared as COLORREF).
COLORREF WindowPixel(HWND Wnd, int X, int Y);
// Waits until the screen shows Color at a window point.
bool WaitForPixel(HWND Wnd, int X, int Y, COLORREF Color, unsigned TimeoutMs = 3000);
// Shows and activates a form and waits until it is active and painted.
void ShowActive(TCustomForm *Form);
// Captures the window as the screen shows it.
wintest::TShot ShotOf(HWND Wnd);
// Writes a shot as build/<Name> (the test's working folder).
void SavePng(const String &Name, const wintest::TShot &Shot);

// AnimateWindow replaced by a recorder (doing nothing) while in scope; DwmIsCompositionEnabled
// answers Composition.
class TAnimationSeams {
public:
    explicit TAnimationSeams(bool Record = true, bool Composition = false);
    ~TAnimationSeams();
    struct TCall {
        HWND Wnd;
        DWORD Time, Flags;
    };
    std::vector<TCall> Calls;

private:
    std::function<BOOL(HWND, DWORD, DWORD)> FOldAnimate;
    std::function<bool()> FOldDwm;
};

// A clock for TickCount that tests move by hand.
class TFakeClock {
public:
    TFakeClock();
    ~TFakeClock();
    static std::atomic<DWORD> Now;

private:
    std::function<DWORD()> FOld;
};

} // namespace sf
