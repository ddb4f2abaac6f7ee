// The skinned speed button: a windowless button that never takes the focus and can stay down.
// It paints a body part (centred at its natural size or stretched, by the part's fill mode) and a
// glyph part, or only the glyph and caption when the skin has no body; buttons of one GroupIndex
// on one parent release each other.
#pragma once
#include "FSButton.h"

class TFSSkinButton : public TGraphicControl {
    VCL_CLASS(TFSSkinButton, TGraphicControl)
public:
    // State values.
    static constexpr uint8_t bsUp = 0, bsDisabled = 1, bsPressed = 2, bsHeld = 3;

    explicit TFSSkinButton(TComponent *AOwner = nullptr);
    ~TFSSkinButton() override;
    static void Publish(TClassPublisher &p);

    void Click() override;

    TSkinName SkinName() const { return FSkinPart.GetSkinName(); }
    void SetSkinName(const TSkinName &Value);
    TSkinName GlyphSkinName() const { return FGlyphSkinPart.GetSkinName(); }
    void SetGlyphSkinName(const TSkinName &Value);
    TPicture *Glyph() const { return FGlyph; }
    void SetGlyph(TPicture *Value);
    int GroupIndex() const { return FGroupIndex; }
    void SetGroupIndex(int Value);
    bool Down() const { return FDown; }
    void SetDown(bool Value);
    bool AllowAllUp() const { return FAllowAllUp; }
    void SetAllowAllUp(bool Value);
    bool Exclusive() const { return FExclusive; }
    void SetExclusive(bool Value) { FExclusive = Value; }
    TFSButtonLayout Layout() const { return FLayout; }
    void SetLayout(TFSButtonLayout Value);
    TAlignment Alignment() const { return FAlignment; }
    void SetAlignment(TAlignment Value);
    TVerticalAlignment VerticalAlignment() const { return FVerticalAlignment; }
    void SetVerticalAlignment(TVerticalAlignment Value);
    int Spacing() const { return FSpacing; }
    void SetSpacing(int Value);
    // Values below -1 are ignored.
    int Margin() const { return FMargin; }
    void SetMargin(int Value);
    int DownOffset() const { return FDownOffset; }
    void SetDownOffset(int Value) { FDownOffset = Value; }
    bool Transparent() const { return FTransparent; }
    void SetTransparent(bool Value);
    bool ThemedFrame() const { return FThemedFrame; }
    void SetThemedFrame(bool Value);
    bool WordWrap() const { return FWordWrap; }
    void SetWordWrap(bool Value);
    // Stored only: the glyph part's fill mode sets it, no drawing reads it.
    bool Stretch() const { return FStretch; }
    void SetStretch(bool Value);

    uint8_t State() const { return FState; }
    bool Hot() const { return FHot; }
    bool Dragging() const { return FDragging; }
    bool BodyStretch() const { return FBodyStretch; }
    bool RepaintNeeded() const;
    const TControlSkinPart &SkinPart() const { return FSkinPart; }
    const TControlSkinPart &GlyphSkinPart() const { return FGlyphSkinPart; }

    // The caption as drawn into Rect (measured instead with DT_CALCRECT, Rect receiving the box).
    // With WordWrap the text is cut at its last blank until it fits Rect's height or is one line.
    void DrawCaption(TCanvas *C, TRect &Rect, UINT Flags);

protected:
    void Dispatch(TMessage &Message) override;
    void Loaded() override;
    void Paint() override;
    void MouseDown(TMouseButton Button, TShiftState Shift, int X, int Y) override;
    void MouseMove(TShiftState Shift, int X, int Y) override;
    void MouseUp(TMouseButton Button, TShiftState Shift, int X, int Y) override;
    void SetState(uint8_t Value);
    void SetHot(bool Value);
    void ApplyBodySkin();
    void ApplyGlyphSkin();

private:
    void PaintLook(TCanvas *C);
    void AnnounceGroup();
    void ButtonPressed(TMessage &Message);
    bool Inside(int X, int Y) const;
    void GlyphChanged(TObject *Sender);

    int FGroupIndex = 0;
    bool FDown = false;
    bool FDragging = false;
    bool FAllowAllUp = false;
    TFSButtonLayout FLayout = blGlyphLeft;
    int FSpacing = 4;
    bool FTransparent = true;
    int FMargin = 4;
    bool FHot = false;
    TVerticalAlignment FVerticalAlignment = taVerticalCenter;
    bool FExclusive = false;
    int FDownOffset = 1;
    TAlignment FAlignment = taCenter;
    bool FWordWrap = false;
    TPicture *FGlyph = nullptr;
    bool FBodyStretch = false;
    bool FStretch = true;
    bool FThemedFrame = false;
    uint8_t FState = bsUp;
    TControlSkinPart FSkinPart;
    TControlSkinPart FGlyphSkinPart;
    TControlSkinFadeAnimator *FFadeAnimator = nullptr;
};
