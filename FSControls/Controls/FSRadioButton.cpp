/*
 * A radio button built on the shared check control with the "RadioButton" skin item. Click,
 * PressReleased and SpaceReleased check it, and checking clears the same GroupIndex among its
 * siblings. Its system glyph is the themed radio-button element, or the classic frame control when
 * themes are off.
 */
#include "FSRadioButton.h"
#include "Themes.h"
#include <uxtheme.h>
#include <vssym32.h>

namespace {

const bool kRegistered = [] {
    RegisterClasses({TFSRadioButton::StaticClass()});
    return true;
}();

} // namespace

TFSRadioButton::TFSRadioButton(TComponent *AOwner) : TFSCheckControl(AOwner, L"RadioButton")
{
    ApplySkin(true);
    SetBounds(0, 0, 121, 17);
}

void TFSRadioButton::Publish(TClassPublisher &p)
{
    p.Property(L"GroupIndex", &TFSRadioButton::GroupIndex, &TFSRadioButton::SetGroupIndex);
}

void TFSRadioButton::Click()
{
    SetChecked(true);
    // Calls TCustomControl::Click directly, so the check control's own Click is not run.
    TCustomControl::Click();
}

void TFSRadioButton::SetChecked(bool Value)
{
    if (FChecked == Value) return;
    SetTabStop(Value);
    FChecked = Value;
    if (Value && Parent()) {
        TWinControl *parent = Parent();
        for (int i = 0; i < parent->ControlCount(); ++i) {
            auto *other = dynamic_cast<TFSRadioButton *>(parent->Controls(i));
            // Only direct controls of the same parent are searched. Unchecking cannot cascade,
            // because SetChecked(false) visits no siblings.
            if (other && other != this && other->FGroupIndex == FGroupIndex) other->SetChecked(false);
        }
    }
    Invalidate();
}

void TFSRadioButton::MouseDown(TMouseButton Button, TShiftState Shift, int X, int Y)
{
    // Only a left press on an enabled button reaches OnMouseDown.
    if (Button != mbLeft || !Enabled()) return;
    FocusIfPossible();
    SetPressed(true);
    // Also goes straight to TCustomControl, past the check control's MouseDown.
    TCustomControl::MouseDown(Button, Shift, X, Y);
}

void TFSRadioButton::PressReleased()
{
    SetPressed(false);
    // Releasing over a button that is already checked fires no OnClick.
    if (!FChecked) Click();
}

void TFSRadioButton::SpaceReleased()
{
    SetPressed(false);
    if (!FChecked) {
        SetChecked(true);
        // Click sets Checked again, which returns at once since it is already true.
        Click();
    }
}

void TFSRadioButton::AcceleratorTyped() { FocusIfPossible(); }

void TFSRadioButton::DrawSystemGlyph(HDC DC, const TRect &R)
{
    const bool enabled = Enabled(), hot = MouseInClient();
    if (ThemeServices()->ThemesEnabled()) {
        int state;
        // Disabled outranks pressed, and pressed outranks hot.
        if (!enabled) state = FChecked ? RBS_CHECKEDDISABLED : RBS_UNCHECKEDDISABLED;
        else if (FPressed) state = FChecked ? RBS_CHECKEDPRESSED : RBS_UNCHECKEDPRESSED;
        else if (hot) state = FChecked ? RBS_CHECKEDHOT : RBS_UNCHECKEDHOT;
        else state = FChecked ? RBS_CHECKEDNORMAL : RBS_UNCHECKEDNORMAL;
        if (Transparent()) {
            // Under a double-buffered parent, the parent's erase is run into this DC. Otherwise
            // the theme draws the parent's background, which needs a window handle.
            if (Parent() && Parent()->DoubleBuffered()) PerformEraseBackground(this, DC);
            else if (HandleAllocated()) ThemeServices()->DrawParentBackground(WindowHandle(), DC, nullptr, false);
        }
        ThemeServices()->DrawElement(DC, ThemeServices()->GetElementDetails(teButton, BP_RADIOBUTTON, state), R);
        return;
    }
    // The classic glyph is never drawn see-through; a press shows it checked.
    UINT flags = DFCS_BUTTONRADIO;
    if (!enabled) flags |= DFCS_INACTIVE;
    else if (FPressed || FChecked) flags |= DFCS_CHECKED;
    RECT r{R.Left, R.Top, R.Right, R.Bottom};
    DrawFrameControl(DC, &r, DFC_BUTTON, flags);
}
