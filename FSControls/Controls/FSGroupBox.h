// The skinned group box: a frame with a caption around its children, drawn from a skin part
// ("GroupBox" by default) or as the system's etched (3D) or single-line frame. Children are
// aligned below the caption's line.
#pragma once
#include "ControlSkin.h"
#include "FSCommon.h"

class TFSCustomGroupBox : public TCustomControl {
    VCL_CLASS(TFSCustomGroupBox, TCustomControl)
public:
    explicit TFSCustomGroupBox(TComponent *AOwner = nullptr);

    TSkinName SkinName() const { return FSkin.GetSkinName(); }
    void SetSkinName(const TSkinName &Value);
    // Reads ParentBackground: true shows the parent (csParentBackground, no csOpaque).
    bool Transparent() const { return ParentBackground(); }
    void SetTransparent(bool Value);
    TSkinItemPart *SkinItemPart() const { return FSkin.Part; }

    // The rectangle of the caption (client coordinates, empty without a caption) and the frame
    // below it, as Paint places them; the caption's gap in the frame is this box widened by 2.
    TRect CaptionRect();
    TRect FrameRect();

protected:
    void CreateParams(TCreateParams &Params) override;
    void Dispatch(TMessage &Message) override;
    // Below the height of "0" in the font, inset by 1 (2 with Ctl3D) on every side.
    void AdjustClientRect(TRect &Rect) override;
    void Paint() override;
    void ApplySkin();

private:
    // Height of "0" in the box's font (measured without the window).
    int ZeroHeight() const;
    void DrawCaption(TCanvas *C, TRect R, UINT Flags);

    TControlSkinPart FSkin;
    bool FTransparent = false;
};

class TFSGroupBox : public TFSCustomGroupBox {
    VCL_CLASS(TFSGroupBox, TFSCustomGroupBox)
public:
    using TFSCustomGroupBox::TFSCustomGroupBox;
    static void Publish(TClassPublisher &p);
};
