// Skin names ("Button", "Button(2)") and the record a skinned control keeps of what its name
// resolves to, plus the skin-changed broadcast over a control tree.
//
//   FSkin.Init(this); FSkin.SetSkinName(L"Button"); FSkin.UpdatePart();
//   if (FSkin.HasPart()) FSkin.ApplyTo(this);            // on CM_SKINCHANGED: the same again
#pragma once
#include "SkinEngine.h"

class TControlSkinFrameAnimator;

// An item name, optionally followed by a part id in parentheses.
using TSkinName = String;

// Name: the text up to the first "("; Id: the integer up to the next ")" or "," (0 when empty or
// not a number). False, with Id 0, when Name is empty.
bool ParseSkinName(const String &Text, String &Name, int &Id);
// "Name(Id)" for a name with a non-zero id; otherwise the name alone.
String FormatSkinName(const String &Name, int Id);

// Embedded in a skinned control. Part is borrowed from SkinEngine: valid until the engine's next
// reload has finished; the reload's CM_SKINCHANGED makes the control resolve it again.
struct TControlSkinPart {
    TControlSkinPart() = default;
    TControlSkinPart(const TControlSkinPart &) = delete;
    TControlSkinPart &operator=(const TControlSkinPart &) = delete;
    ~TControlSkinPart() { Done(); }

    // Empty name, id 0, no part; Init also binds the control. The animator is kept.
    void Init(TControl *AControl);
    void Clear();
    // Frees the animator.
    void Done();
    TSkinName GetSkinName() const { return FormatSkinName(SkinName, PartId); }
    // Splits a text that differs (with case) from GetSkinName; the part is resolved by UpdatePart.
    void SetSkinName(const TSkinName &Text);
    // Part := SkinEngine's part for the name and id; the control repaints.
    void UpdatePart();
    bool HasPart() const { return Part != nullptr; }
    // Placement, colour, enabled, visible and font of the resolved part.
    void ApplyTo(TControl *AControl) const;
    // Points the frame animator (made on first call, enabled by Animate) at the state being drawn;
    // nullptr stops it.
    void UpdateAnimator(TSkinItemState *State, bool Animate);
    // The animator's frame for drawing; 0 without an animator.
    int FrameIndex() const;

    TControl *Control = nullptr;
    String SkinName;
    int PartId = 0;
    TSkinItemPart *Part = nullptr;
    TControlSkinFrameAnimator *Animator = nullptr;   // owned
};

// Performs CM_SKINCHANGED on Control, then on each child of a windowed control, depth first, by
// index (a handler may change the children).
void BroadcastSkinChanged(TControl *Control);
