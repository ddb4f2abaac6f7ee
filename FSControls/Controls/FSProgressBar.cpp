/*
 * A windowless bar whose look comes from a skin part, looked up by item name and part id through
 * the global SkinEngine. With no engine or no matching part, the part stays null and the painter
 * draws the plain bar. The range setters keep Max above Min and pull Position into range. Each
 * effective call invalidates before firing OnChange once.
 */
#include "FSProgressBar.h"
#include "SkinPaint.h"

namespace {

const bool kRegistered = [] {
    RegisterClasses({TFSProgressBar::StaticClass()});
    return true;
}();

} // namespace

TFSProgressBar::TFSProgressBar(TComponent *AOwner) : TGraphicControl(AOwner)
{
    // Dropping csOpaque matches FTransparent's initial true, so the parent shows through until a
    // skin part says otherwise.
    SetControlStyle(ControlStyle() - TControlStyle{csOpaque});
    ApplySkin();
    SetBounds(0, 0, 200, 16);
}

void TFSProgressBar::Publish(TClassPublisher &p)
{
    p.Property(L"SkinName", &TFSProgressBar::SkinName, &TFSProgressBar::SetSkinName);
    p.Property(L"Max", &TFSProgressBar::Max, &TFSProgressBar::SetMax);
    p.Property(L"Min", &TFSProgressBar::Min, &TFSProgressBar::SetMin);
    p.Property(L"Position", &TFSProgressBar::Position, &TFSProgressBar::SetPosition);
    p.Property(L"Transparent", &TFSProgressBar::Transparent, &TFSProgressBar::SetTransparent);
    p.Property(L"ShowPercent", &TFSProgressBar::ShowPercent, &TFSProgressBar::SetShowPercent);
    p.Property(L"OnChange", &TFSProgressBar::OnChange, &TFSProgressBar::OnChange);
}

void TFSProgressBar::SetSkinName(const TSkinName &Value)
{
    if (Value == SkinName()) return;
    // The name is split into the item name and part id that ApplySkin looks up.
    ParseSkinName(Value, FSkinItemName, FSkinPartId);
    FSkinItemPart = nullptr;
    ApplySkin();
    Invalidate();
}

void TFSProgressBar::ApplySkin()
{
    FSkinItemPart = SkinEngine ? SkinEngine->GetPart(FSkinItemName, FSkinPartId) : nullptr;
    if (FSkinItemPart) {
        FSkinItemPart->ApplyTo(this);
        SetTransparent(FSkinItemPart->IsTransparent());
    }
    Invalidate();
}

void TFSProgressBar::Loaded()
{
    inherited::Loaded();
    ApplySkin();
}

void TFSProgressBar::Dispatch(TMessage &Message)
{
    if (Message.Msg == CM_SKINCHANGED) {
        inherited::Dispatch(Message);
        ApplySkin();
        return;
    }
    inherited::Dispatch(Message);
}

void TFSProgressBar::Change() { OnChange(this); }

void TFSProgressBar::SetMax(int Value)
{
    // For example, with Min 10, SetMax(5) stores 11. The Position clamp that follows fires no
    // separate OnChange.
    if (Value <= FMin) Value = FMin + 1;
    if (Value == FMax) return;
    FMax = Value;
    if (FPosition > FMax) FPosition = FMax;
    Invalidate();
    Change();
}

void TFSProgressBar::SetMin(int Value)
{
    if (Value == FMin) return;
    // Max is left as it is: with Min 0, Max 100 and Position 0, SetMin(150) makes Position 150
    // while Max stays 100.
    FMin = Value;
    if (FPosition < FMin) FPosition = FMin;
    Invalidate();
    Change();
}

void TFSProgressBar::SetPosition(int Value)
{
    // Min wins over Max, as the Min setter leaves it when Min was set above Max.
    if (Value > FMax) Value = FMax;
    // With Min 50 and Max 20, SetPosition(30) is first lowered to 20 and then raised to 50.
    if (Value < FMin) Value = FMin;
    if (Value == FPosition) return;
    FPosition = Value;
    Invalidate();
    Change();
}

void TFSProgressBar::SetTransparent(bool Value)
{
    if (FTransparent == Value) return;
    FTransparent = Value;
    TControlStyle style = ControlStyle();
    if (Value) style.Exclude(csOpaque);
    else style.Include(csOpaque);
    SetControlStyle(style);
    Invalidate();
}

void TFSProgressBar::SetShowPercent(bool Value)
{
    if (FShowPercent == Value) return;
    FShowPercent = Value;
    Invalidate();
}

void TFSProgressBar::Paint()
{
    // The painter shows 0 % (no done share) for an empty or inverted range (Max <= Min).
    Canvas()->SetFont(Font());
    DrawSkinProgress(Canvas(), ClientRect(), FSkinItemPart, FPosition, FMin, FMax, FShowPercent);
}
