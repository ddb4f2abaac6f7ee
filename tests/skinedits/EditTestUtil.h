// Shared pieces of the skinned edit, container, list box and menu tests: the flat-colour fixture
// skin, host forms, screen shots of controls, and test classes that open protected parts.
#pragma once
#include "FSEdit.h"
#include "FSGroupBox.h"
#include "FSListBox.h"
#include "FSMenuStyle.h"
#include "FSPanel.h"
#include "FixtureSkin.h"
#include "TestFiles.h"
#include "WinTest.h"
#include <gtest/gtest.h>

namespace se {

// Fixture colours (TColor order, $00BBGGRR); the screen probes compare them as COLORREF too.
// Edit frame states: normal, hot, pressed, disabled.
constexpr TColor kEditFrame[4] = {TColor(0x305080), TColor(0x3070C0), TColor(0x103060), TColor(0x909090)};
// Button edit: frame, button body and glyph, normal/hot/pressed/disabled each.
constexpr TColor kBEFrame[4] = {TColor(0x806030), TColor(0xA08040), TColor(0x604020), TColor(0x989898)};
constexpr TColor kBEBody[4] = {TColor(0x2080E0), TColor(0x40A0FF), TColor(0x1050A0), TColor(0xA0A0A0)};
constexpr TColor kBEGlyph[4] = {TColor(0x000000), TColor(0x202020), TColor(0xFFFFFF), TColor(0x606060)};
constexpr TColor kPanel = TColor(0xC08060);
constexpr TColor kGroup[3] = {TColor(0x60A060), TColor(0x80C080), TColor(0xA0A0A0)};
constexpr TColor kHost = TColor(0xE0F0F8);       // host form background
constexpr TColor kEditColor = TColor(0xF0FFF0);  // Color of the edits

// Writes the fixture skin once and points the global engine at it.
void UseFixtureSkin();
// The build's default skin folder (dist/Skin/Default).
std::wstring DefaultSkinFolder();
void UseDefaultSkin();

// A form without form data, client W x H at screen (X, Y) in kHost.
TForm *MakeHost(int W = 420, int H = 300, int X = 60, int Y = 60);
template <class T>
T *Put(TWinControl *Parent, int X, int Y, int W, int H)
{
    T *c = Create<T>(Parent->Owner() ? Parent->Owner() : Parent);
    c->SetBounds(X, Y, W, H);
    c->SetParent(Parent);
    return c;
}
// Shows the form and waits until its window is visible and painted.
void ShowHost(TForm *Form);
// The window of a control as the screen shows it (non-client area included), after painting.
wintest::TShot ShotOf(TWinControl *Control);
// The screen colour at a window point of a control (COLORREF).
COLORREF WindowPixel(TWinControl *Control, int X, int Y);
// Renders WM_PRINT (non-client and client) of a control into a picture of its size.
wintest::TShot PrintOf(TWinControl *Control, COLORREF Background = RGB(255, 255, 255));
// Repaints the whole window (frame included) now.
void RedrawNow(TWinControl *Control);
// The cursor far away from every test window.
void ParkCursor();
inline COLORREF Ref(TColor C) { return ColorToRGB(C); }

class TTestEdit : public TFSEdit {
    VCL_CLASS(TTestEdit, TFSEdit)
public:
    using TFSEdit::TFSEdit;
    using TFSCustomEdit::PaintEdit;
    using TFSCustomEdit::SetPressed;
};

class TTestButtonEdit : public TFSButtonEdit {
    VCL_CLASS(TTestButtonEdit, TFSButtonEdit)
public:
    using TFSButtonEdit::TFSButtonEdit;
    using TFSCustomEdit::PaintEdit;
    using TFSCustomEdit::SetPressed;
    // Events in order: "down", "click", "up".
    std::vector<std::string> Log;
    void Attach()
    {
        OnButtonClick = MakeMethod(this, &TTestButtonEdit::Clicked);
        OnButtonMouseDown = MakeMethod(this, &TTestButtonEdit::Down);
        OnButtonMouseUp = MakeMethod(this, &TTestButtonEdit::Up);
    }
    int Clicks() const { return (int)std::count(Log.begin(), Log.end(), "click"); }

private:
    void Clicked(TObject *) { Log.push_back("click"); }
    void Down(TObject *, TMouseButton, TShiftState, int, int) { Log.push_back("down"); }
    void Up(TObject *, TMouseButton, TShiftState, int, int) { Log.push_back("up"); }
};

// Frees a form at the end of a test.
struct TFormGuard {
    TForm *Form;
    ~TFormGuard()
    {
        if (Form) Form->Free();
        wintest::Pump();
    }
};

} // namespace se
