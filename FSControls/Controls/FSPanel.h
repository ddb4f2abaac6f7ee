// The skinned panel: a container that paints state 0 of one skin part ("Panel" by default) over
// its client area behind its children. A part with a mask or alpha makes the panel show its
// parent through (and double-buffered). Links with the skin, the shared helpers and vcl only, so a
// program can take it with the push button and nothing else.
#pragma once
#include "ControlSkin.h"
#include "FSCommon.h"

class TFSPanel : public TCustomControl {
    VCL_CLASS(TFSPanel, TCustomControl)
public:
    explicit TFSPanel(TComponent *AOwner = nullptr);
    static void Publish(TClassPublisher &p);

    // "Panel" or "Item(Id)". A different name resolves the part again and recomputes the frame.
    TSkinName SkinName() const { return FSkin.GetSkinName(); }
    void SetSkinName(const TSkinName &Value);
    // Reads ParentBackground: true shows the parent (csParentBackground, no csOpaque).
    bool Transparent() const { return ParentBackground(); }
    void SetTransparent(bool Value);
    TSkinItemPart *SkinItemPart() const { return FSkin.Part; }

protected:
    void Dispatch(TMessage &Message) override;
    void Loaded() override;
    void Paint() override;
    void ApplySkin();

private:
    TControlSkinPart FSkin;
    bool FTransparent = false;
};

// Transparent on or off: the control style flags of a see-through control (csParentBackground
// without csOpaque) or of an opaque one; shared by the panel and the group box.
void SetTransparentStyle(TControl *Control, bool Value);
// The erase of a control that may show its parent: the parent's background when Transparent
// (only the double buffer's own erase, whose two parameters are equal, when double-buffered).
void EraseTransparentBackground(TWinControl *Control, bool Transparent, TMessage &Message);
