#include "Controls.h"
#include <algorithm>

// ---- TControl ----------------------------------------------------------------------------------

TControl::TControl(TComponent *AOwner) : TComponent(AOwner), FFont(new TFont)
{
    WindowProc = MakeMethod(this, &TControl::WndProc);
    FFont->OnChange = MakeMethod(this, &TControl::FontChanged);
}

TControl::~TControl()
{
    if (FParent) FParent->RemoveControl(this);
    delete FFont;
}

void TControl::BeforeDestruction()
{
    if (FParent) FParent->RemoveControl(this);
    inherited::BeforeDestruction();
}

void TControl::Publish(TClassPublisher &p)
{
    RegisterGraphicsIdents();
    p.Property(L"Left", &TControl::Left, &TControl::SetLeft);
    p.Property(L"Top", &TControl::Top, &TControl::SetTop);
    p.Property(L"Width", &TControl::Width, &TControl::SetWidth);
    p.Property(L"Height", &TControl::Height, &TControl::SetHeight);
    p.Property(L"Caption", &TControl::Caption, &TControl::SetCaption);
    p.Property(L"Text", &TControl::Text, &TControl::SetText);
    p.Property(L"Color", &TControl::Color, &TControl::SetColor, L"TColor");
    p.Property(L"Font", &TControl::Font, &TControl::SetFont);
    p.Property(L"Hint", &TControl::Hint, &TControl::SetHint);
    p.Property(L"Visible", &TControl::Visible, &TControl::SetVisible);
    p.Property(L"Enabled", &TControl::Enabled, &TControl::SetEnabled);
    p.Property(L"OnClick", &TControl::OnClick, &TControl::OnClick);
}

void TControl::SetParent(TWinControl *AParent)
{
    if (AParent == FParent) return;
    if (AParent) {
        auto *self = dynamic_cast<TWinControl *>(this);
        if (static_cast<TControl *>(AParent) == this || (self && self->ContainsControl(AParent)))
            throw EInvalidOperation(L"A control cannot have itself as its parent");
    }
    if (FParent) FParent->RemoveControl(this);
    if (AParent) AParent->InsertControl(this);
}

TComponent *TControl::GetParentComponent() const { return FParent; }

void TControl::SetParentComponent(TComponent *Value)
{
    if (auto *w = dynamic_cast<TWinControl *>(Value)) SetParent(w);
}

void TControl::SetText(const String &Value)
{
    if (Value == FText) return;
    FText = Value;
    Perform(CM_TEXTCHANGED);
}

void TControl::SetFont(TFont *Value)
{
    if (Value && Value != FFont) FFont->Assign(Value);
}

void TControl::FontChanged(TObject *) { Perform(CM_FONTCHANGED); }

void TControl::SetColor(TColor Value)
{
    if (Value == FColor) return;
    FColor = Value;
    Perform(CM_COLORCHANGED);
}

void TControl::SetVisible(bool Value)
{
    if (Value == FVisible) return;
    FVisible = Value;
    Perform(CM_VISIBLECHANGED, Value);
}

void TControl::SetEnabled(bool Value)
{
    if (Value == FEnabled) return;
    FEnabled = Value;
    Perform(CM_ENABLEDCHANGED);
}

void TControl::SetBounds(int ALeft, int ATop, int AWidth, int AHeight)
{
    FLeft = ALeft;
    FTop = ATop;
    FWidth = AWidth;
    FHeight = AHeight;
}

LRESULT TControl::Perform(UINT Msg, WPARAM WParam, LPARAM LParam)
{
    TMessage m{Msg, WParam, LParam, 0};
    if (WindowProc) WindowProc(m);
    else WndProc(m);
    return m.Result;
}

void TControl::WndProc(TMessage &Message) { DefaultHandler(Message); }

void TControl::DefaultHandler(TMessage &Message) { (void)Message; }

// ---- TWinControl -------------------------------------------------------------------------------

void TWinControl::BeforeDestruction()
{
    // Children go first, each leaving this control (and its owner) as it is freed.
    while (!FControls.empty()) {
        TControl *c = FControls.back();
        RemoveControl(c);
        c->Free();
    }
    inherited::BeforeDestruction();
}

TControl *TWinControl::Controls(int Index) const
{
    if (Index < 0 || Index >= ControlCount()) throw EListError(Format(L"List index out of bounds (%d)", {Index}));
    return FControls[Index];
}

void TWinControl::InsertControl(TControl *AControl)
{
    if (!AControl || AControl->FParent == this) return;
    if (AControl->FParent) AControl->FParent->RemoveControl(AControl);
    FControls.push_back(AControl);
    AControl->FParent = this;
}

void TWinControl::RemoveControl(TControl *AControl)
{
    auto it = std::find(FControls.begin(), FControls.end(), AControl);
    if (it == FControls.end()) return;
    FControls.erase(it);
    AControl->FParent = nullptr;
}

bool TWinControl::ContainsControl(const TControl *AControl) const
{
    if (AControl == this) return true;
    for (TControl *c : FControls) {
        if (c == AControl) return true;
        if (auto *w = dynamic_cast<const TWinControl *>(c); w && w->ContainsControl(AControl)) return true;
    }
    return false;
}

TCustomForm *GetParentForm(TControl *Control)
{
    TControl *c = Control;
    while (c && c->Parent()) c = c->Parent();
    return dynamic_cast<TCustomForm *>(c);
}
