/*
 * Keeps the panel's look tied to one skin part. The constructor, Loaded, a name change and
 * CM_SKINCHANGED each run ApplySkin, which resolves the part, copies its settings onto the panel
 * and follows its transparency. A see-through panel erases by drawing its parent's background.
 * Paint fills with Color only when the panel is opaque, then lays state 0 of the part over the
 * client area.
 */
#include "FSPanel.h"
#include "SkinPaint.h"

namespace {

// Runs during static initialisation, so the class is registered for streaming before any form is
// loaded.
const bool kRegistered = [] {
    RegisterClasses({TFSPanel::StaticClass()});
    return true;
}();

} // namespace

void SetTransparentStyle(TControl *Control, bool Value)
{
    TControlStyle style = Control->ControlStyle();
    if (Value) {
        style.Include(csParentBackground);
        style.Exclude(csOpaque);
    } else {
        style.Include(csOpaque);
        style.Exclude(csParentBackground);
    }
    Control->SetControlStyle(style);
}

void EraseTransparentBackground(TWinControl *Control, bool Transparent, TMessage &Message)
{
    if (Transparent && (!Control->DoubleBuffered() || Message.WParam == WPARAM(Message.LParam)))
        DrawParentBackground(Control, reinterpret_cast<HDC>(Message.WParam));
    // The erase is reported as done in every case, which keeps the default erase from filling over
    // the parent's background.
    Message.Result = 1;
}

TFSPanel::TFSPanel(TComponent *AOwner) : TCustomControl(AOwner)
{
    SetControlStyle(ControlStyle() + TControlStyle{csAcceptsControls, csOpaque, csReplicatable, csPannable});
    SetBounds(Left(), Top(), 185, 41);
    FSkin.Init(this);
    FSkin.SetSkinName(L"Panel");
    ApplySkin();
}

void TFSPanel::Publish(TClassPublisher &p)
{
    p.Property(L"SkinName", &TFSPanel::SkinName, &TFSPanel::SetSkinName);
    p.Property(L"Transparent", &TFSPanel::Transparent, &TFSPanel::SetTransparent);
}

void TFSPanel::SetSkinName(const TSkinName &Value)
{
    if (Value == FSkin.GetSkinName()) return;
    FSkin.SetSkinName(Value);
    // Clearing the part makes ApplySkin resolve it afresh for the new name.
    FSkin.Part = nullptr;
    ApplySkin();
    // SWP_FRAMECHANGED makes Windows recompute the non-client frame for the new part.
    if (HandleAllocated())
        SetWindowPos(WindowHandle(), nullptr, 0, 0, 0, 0,
                     SWP_FRAMECHANGED | SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
}

void TFSPanel::SetTransparent(bool Value)
{
    if (FTransparent == Value) return;
    FTransparent = Value;
    SetTransparentStyle(this, Value);
    Invalidate();
}

void TFSPanel::ApplySkin()
{
    FSkin.UpdatePart();
    if (FSkin.HasPart()) {
        FSkin.ApplyTo(this);
        SetTransparent(FSkin.Part->IsTransparent());
    }
    // A see-through panel composes its parent and its own look in one buffer.
    if (Transparent()) SetDoubleBuffered(true);
    Invalidate();
}

void TFSPanel::Loaded()
{
    inherited::Loaded();
    // Applied again once all streamed properties are in place.
    ApplySkin();
}

void TFSPanel::Dispatch(TMessage &Message)
{
    switch (Message.Msg) {
    case CM_SKINCHANGED:
        inherited::Dispatch(Message);
        ApplySkin();
        return;
    case WM_ERASEBKGND:
        EraseTransparentBackground(this, Transparent(), Message);
        return;
    }
    inherited::Dispatch(Message);
}

void TFSPanel::Paint()
{
    TCanvas *c = Canvas();
    const TRect client = ClientRect();
    if (!Transparent()) {
        c->Brush()->SetColor(Color());
        c->Brush()->SetStyle(bsSolid);
        c->FillRect(client);
    }
    DrawDesignFrame(this, c);
    // Only state 0: a panel has no hot or disabled look.
    if (FSkin.Part)
        if (TSkinItemState *state = FSkin.Part->StateAt(0)) state->Draw(c, client);
}
