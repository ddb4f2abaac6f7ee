/*
 * Splits and formats skin names and keeps a control's skin record. SetSkinName only parses the
 * name, UpdatePart resolves it through SkinEngine and invalidates the control, and ApplyTo copies
 * the resolved part onto a control. The record makes its frame animator on first use, and that
 * animator's frame feeds drawing.
 */
#include "ControlSkin.h"
#include "FSClasses.h"
#include "SkinAnimators.h"

bool ParseSkinName(const String &Text, String &Name, int &Id)
{
    int pos = 1;
    String idText;
    ExtractToken(Text, pos, L"(", Name);
    ExtractToken(Text, pos, L"),", idText);
    // An empty name forces Id 0, so a text without a name never carries an id.
    Id = Name.empty() ? 0 : StrToIntDef(idText, 0);
    return !Name.empty();
}

String FormatSkinName(const String &Name, int Id)
{
    if (Name.empty() || Id == 0) return Name;
    return Format(L"%s(%d)", {Name, Id});
}

void TControlSkinPart::Init(TControl *AControl)
{
    Clear();
    Control = AControl;
}

void TControlSkinPart::Clear()
{
    SkinName.clear();
    PartId = 0;
    Part = nullptr;
}

void TControlSkinPart::Done()
{
    FreeAndNil(Animator);
}

void TControlSkinPart::SetSkinName(const TSkinName &Text)
{
    // An unchanged name is not parsed again.
    if (Text == GetSkinName()) return;
    ParseSkinName(Text, SkinName, PartId);
}

void TControlSkinPart::UpdatePart()
{
    Part = SkinEngine ? SkinEngine->GetPart(SkinName, PartId) : nullptr;
    if (Control) Control->Invalidate();
}

void TControlSkinPart::ApplyTo(TControl *AControl) const
{
    if (Part) Part->ApplyTo(AControl);
}

void TControlSkinPart::UpdateAnimator(TSkinItemState *State, bool Animate)
{
    // Later calls with a null state leave Enabled as it was, and SetState(nullptr) stops the
    // animation.
    if (!Animator)
        Animator = new TControlSkinFrameAnimator(Control, Animate);
    else if (State)
        Animator->SetEnabled(Animate);
    Animator->SetState(State);
}

int TControlSkinPart::FrameIndex() const
{
    return Animator ? Animator->CurrentFrame.load() : 0;
}

void BroadcastSkinChanged(TControl *Control)
{
    if (!Control) return;
    Control->Perform(CM_SKINCHANGED, 0, 0);
    if (auto *parent = dynamic_cast<TWinControl *>(Control))
        for (int i = 0; i < parent->ControlCount(); ++i) BroadcastSkinChanged(parent->Controls(i));
}
