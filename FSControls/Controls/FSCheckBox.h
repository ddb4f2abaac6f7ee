// The skinned check box, and TFSCheckControl, what it shares with the radio button: a windowed
// two-state control that draws a glyph (part 0 of its skin item when checked, part 1 when not, or
// the system's glyph of 13 x 13 when the skin has no such item) and a caption beside it, and by
// default sizes itself to both.
#pragma once
#include "ControlSkin.h"
#include "FSCommon.h"
#include "StdCtrls.h"

class TControlSkinFrameAnimator;
class TControlSkinFadeAnimator;

class TFSCheckControl : public TCustomControl {
    VCL_CLASS(TFSCheckControl, TCustomControl)
public:
    ~TFSCheckControl() override;
    static void Publish(TClassPublisher &p);

    TSkinName SkinName() const { return FormatSkinName(FSkinItemName, FSkinPartId); }
    virtual void SetSkinName(const TSkinName &Value);
    bool Checked() const { return FChecked; }
    // Stores and repaints; raises no click event.
    virtual void SetChecked(bool Value);
    // taRightJustify: glyph left, caption right; taLeftJustify: caption left, glyph right.
    TAlignment Alignment() const { return FAlignment; }
    void SetAlignment(TAlignment Value);
    bool AutoSize() const { return FAutoSize; }
    void SetAutoSize(bool Value) override;
    TTextLayout Layout() const { return FLayout; }
    void SetLayout(TTextLayout Value);
    int Spacing() const { return FSpacing; }
    void SetSpacing(int Value);
    bool WordWrap() const { return FWordWrap; }
    void SetWordWrap(bool Value);
    // Caption white over a black shadow (not while disabled).
    bool Shadow() const { return FShadow; }
    void SetShadow(bool Value);
    // Over the parent's background (double-buffered from then on).
    bool Transparent() const { return FTransparent; }
    void SetTransparent(bool Value);

    bool Pressed() const { return FPressed; }
    bool HideFocus() const { return FHideFocus; }
    TSkinItem *SkinItem() const { return FSkinItem; }
    // Glyph plus Spacing plus caption wide, the taller of glyph and caption high; the position
    // stays. Nothing while the form is read or without AutoSize.
    void AdjustBounds();
    // The glyph's size: the skinned state's, 13 x 13 for the system glyph, 0 x 0 for a skin item
    // without the part.
    TSize GlyphSize();

protected:
    TFSCheckControl(TComponent *AOwner, const wchar_t *DefaultItemName);
    void Dispatch(TMessage &Message) override;
    void CreateParams(TCreateParams &Params) override;
    void CreateWnd() override;
    void Loaded() override;
    void Paint() override;
    void MouseDown(TMouseButton Button, TShiftState Shift, int X, int Y) override;
    void MouseUp(TMouseButton Button, TShiftState Shift, int X, int Y) override;
    void SetPressed(bool Value);
    // Looks the item up again and applies its part 0 (then auto-sizes unless told not to).
    void ApplySkin(bool AutoSizeAfter);
    // CM_SKINCHANGED: the skin again, and the size.
    virtual void SkinChanged() { ApplySkin(true); }
    virtual void DrawSystemGlyph(HDC DC, const TRect &R) = 0;
    // The space bar went up / the accelerator was typed (the message's result is set by the caller).
    virtual void SpaceReleased() = 0;
    virtual void AcceleratorTyped() = 0;
    // The left button went up on an enabled, pressed control.
    virtual void PressReleased() = 0;
    void FocusIfPossible();

    String FSkinItemName;
    int FSkinPartId = 0;
    bool FPressed = false;
    bool FChecked = false;

private:
    // Measure: (0, 0, width, height) of the glyph; otherwise draws it into R.
    TRect GlyphRoutine(const TRect &R, bool Measure);
    void CaptionRoutine(TRect &R, UINT Flags);

    TSkinItem *FSkinItem = nullptr;
    bool FShadow = false;
    bool FTransparent = false;
    TTextLayout FLayout = tlCenter;
    bool FAutoSize = true;
    int FSpacing = 4;
    TAlignment FAlignment = taRightJustify;
    bool FWordWrap = false;
    bool FHideFocus = false;
    TControlSkinFrameAnimator *FFrameAnimator = nullptr;
    TControlSkinFadeAnimator *FFadeAnimator = nullptr;
};

class TFSCheckBox : public TFSCheckControl {
    VCL_CLASS(TFSCheckBox, TFSCheckControl)
public:
    explicit TFSCheckBox(TComponent *AOwner = nullptr);
    // Toggles Checked, then OnClick.
    void Click() override;

protected:
    void DrawSystemGlyph(HDC DC, const TRect &R) override;
    void SpaceReleased() override;
    void AcceleratorTyped() override;
    void PressReleased() override;
};
