// Shared pieces of the skinned-control tests: the flat-colour fixture skin (every state one colour
// with a one-pixel marker at its top-left corner), a host form with a checkerboard background on
// the screen, test classes that open the controls' protected state, and settled screen shots.
#pragma once
#include "FSButton.h"
#include "FSCheckBox.h"
#include "FSExtCtrls.h"
#include "FSProgressBar.h"
#include "FSRadioButton.h"
#include "FSSkinButton.h"
#include "FixtureSkin.h"
#include "SkinAnimators.h"
#include "TestFiles.h"
#include "WinTest.h"
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace sc {

// Fixture colours as 0x00RRGGBB (what the screen shows) and as TColor (what the skin writes).
constexpr uint32_t Rgb(int r, int g, int b) { return uint32_t(r << 16 | g << 8 | b); }
constexpr TColor ToColor(uint32_t rgb) { return TColor(((rgb & 0xFF) << 16) | (rgb & 0xFF00) | (rgb >> 16)); }

// "Button" (20 x 10, margins 2): normal, hot, down, disabled, focused.
constexpr uint32_t kNormal = Rgb(200, 40, 40), kHot = Rgb(40, 180, 40), kDown = Rgb(40, 40, 200),
                   kDisabled = Rgb(120, 120, 120), kFocus = Rgb(230, 200, 0);
// "OneState": one state; its grey copy is (77 R + 150 G + 29 B + 128) >> 8 = 124.
constexpr uint32_t kSingle = Rgb(200, 100, 50), kSingleGrey = Rgb(124, 124, 124);
// Glyph parts (12 x 12): "Glyph3" normal, hot, down; "GlyphOne" one state.
constexpr uint32_t kGlyphN = Rgb(0, 160, 160), kGlyphH = Rgb(160, 0, 160), kGlyphD = Rgb(90, 60, 20);
// Check box (14 x 14): part 0 checked, part 1 unchecked (no disabled state: grey copy).
constexpr uint32_t kChkN = Rgb(0, 100, 0), kChkH = Rgb(0, 200, 100), kChkD = Rgb(0, 60, 120), kChkOff = Rgb(90, 90, 90);
constexpr uint32_t kUnN = Rgb(250, 150, 150), kUnH = Rgb(250, 100, 200), kUnD = Rgb(150, 50, 50);
// Radio button (14 x 14).
constexpr uint32_t kRadOn = Rgb(70, 0, 140), kRadOff = Rgb(180, 180, 250);
// "ProgressBar": state 0 rest, state 1 done.
constexpr uint32_t kRest = Rgb(220, 220, 220), kDone = Rgb(30, 120, 220);
// The corner marker of every state.
constexpr uint32_t kMark = Rgb(255, 255, 0);
// The host form's checkerboard (8-pixel squares).
constexpr uint32_t kPatA = Rgb(255, 255, 255), kPatB = Rgb(0, 0, 0);

// Writes the fixture skin once and points the global engine at it (also after another folder).
void UseFixtureSkin();
// Points the global engine at a folder (a reload).
void UseSkinFolder(const std::wstring &Folder);
// The build tree's default skin folder (Wine path, trailing backslash).
std::wstring DefaultSkinFolder();

// A form whose client area is a checkerboard of 8-pixel squares (kPatA at the top-left corner).
class THostForm : public TForm {
    VCL_CLASS(THostForm, TForm)
public:
    explicit THostForm(TComponent *AOwner = nullptr);
    static uint32_t PatternAt(int X, int Y) { return ((X / 8 + Y / 8) % 2) ? kPatB : kPatA; }
    // Paint one colour instead of the checkerboard.
    bool Plain = false;
    uint32_t PlainColor = 0;

protected:
    void Paint() override;
};

// A host form of that client size, shown in front and settled; the mouse is parked outside it.
THostForm *ShowHostForm(int ClientWidth = 420, int ClientHeight = 260, bool Plain = false, uint32_t PlainColor = 0);

template <class T>
T *Place(TWinControl *Parent, int X, int Y, int W = -1, int H = -1)
{
    T *c = Create<T>(Parent);
    c->SetParent(Parent);
    c->SetBounds(X, Y, W < 0 ? c->Width() : W, H < 0 ? c->Height() : H);
    return c;
}

// Paints what is pending and waits until the window of the control (its parent's for a windowless
// one) has nothing left to paint.
bool Settle(TControl *Control);
// The control as the screen shows it, after settling.
wintest::TShot ShotOf(TControl *Control);
// Screen rectangle of a control.
TRect ScreenRectOf(TControl *Control);
inline std::string Narrow(const std::wstring &S) { return std::string(S.begin(), S.end()); }
// Whether any pixel of the shot has this colour.
bool HasColor(const wintest::TShot &Shot, uint32_t Color);

// Counts events of a control.
struct TEvents {
    int Clicks = 0, Changes = 0, TrailClicks = 0;
    void Click(TObject *) { ++Clicks; }
    void Change(TObject *) { ++Changes; }
    void TrailClick(TObject *) { ++TrailClicks; }
    TNotifyEvent OnClick() { return TNotifyEvent(this, &TEvents::Click); }
    TNotifyEvent OnChange() { return TNotifyEvent(this, &TEvents::Change); }
    TNotifyEvent OnTrail() { return TNotifyEvent(this, &TEvents::TrailClick); }
};

// The controls with their protected state opened for the tests.
class TTestButton : public TFSButton {
    VCL_CLASS(TTestButton, TFSButton)
public:
    using TFSButton::TFSButton;
    using TFSCustomButton::SetPressed;
};

class TTestSkinButton : public TFSSkinButton {
    VCL_CLASS(TTestSkinButton, TFSSkinButton)
public:
    using TFSSkinButton::TFSSkinButton;
    using TFSSkinButton::SetState;
};

class TTestCheckBox : public TFSCheckBox {
    VCL_CLASS(TTestCheckBox, TFSCheckBox)
public:
    using TFSCheckBox::TFSCheckBox;
    using TFSCheckControl::SetPressed;
};

class TTestRadioButton : public TFSRadioButton {
    VCL_CLASS(TTestRadioButton, TFSRadioButton)
public:
    using TFSRadioButton::TFSRadioButton;
    using TFSCheckControl::SetPressed;
};

// Records the shell launches of OpenTarget (nothing on the host starts).
class TShellRecorder {
public:
    TShellRecorder();
    ~TShellRecorder();
    std::vector<std::wstring> Files, Verbs;
    int Answer = 42;
};

} // namespace sc
