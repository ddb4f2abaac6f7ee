// The skinned radio button: the check box's twin (FSCheckBox.h) that never unchecks itself.
// Checking one unchecks the other radio buttons of the same GroupIndex among its parent's direct
// controls, and only the checked one of a group is a tab stop.
#pragma once
#include "FSCheckBox.h"

class TFSRadioButton : public TFSCheckControl {
    VCL_CLASS(TFSRadioButton, TFSCheckControl)
public:
    explicit TFSRadioButton(TComponent *AOwner = nullptr);
    static void Publish(TClassPublisher &p);

    // Checked := true, then OnClick.
    void Click() override;
    // TabStop follows the value; checking unchecks the group's other radio buttons.
    void SetChecked(bool Value) override;
    int GroupIndex() const { return FGroupIndex; }
    void SetGroupIndex(int Value) { FGroupIndex = Value; }

protected:
    void MouseDown(TMouseButton Button, TShiftState Shift, int X, int Y) override;
    void DrawSystemGlyph(HDC DC, const TRect &R) override;
    void SpaceReleased() override;
    void AcceleratorTyped() override;
    void PressReleased() override;
    void SkinChanged() override { ApplySkin(false); }

private:
    int FGroupIndex = 0;
};
