/*
 * A windowless button painted from two skin parts, one for its body and one for its glyph. When
 * neither part resolves and ThemedFrame is set, a themed button face is drawn instead. The mouse
 * handlers drive FState and FDown, and SetState and SetHot repaint only when RepaintNeeded finds a
 * look that can change. Buttons with the same nonzero GroupIndex keep in step through
 * CM_BUTTONPRESSED broadcast over the parent: a button going down releases any other down one, and
 * all of them copy AllowAllUp. Paint runs through a fade animator, and PaintLook places the glyph
 * and caption with CalcButtonLayout.
 */
#include "FSSkinButton.h"
#include "ActnList.h"
#include "SkinAnimators.h"
#include "SkinPaint.h"

namespace {

const bool kRegistered = [] {
    RegisterClasses({TFSSkinButton::StaticClass()});
    return true;
}();

} // namespace

TFSSkinButton::TFSSkinButton(TComponent *AOwner) : TGraphicControl(AOwner)
{
    // No double clicks: a quick second click arrives as a second press.
    SetControlStyle(TControlStyle{csCaptureMouse});
    SetBounds(Left(), Top(), 75, 25);
    SetColor(clBtnFace);
    FSkinPart.Init(this);
    FGlyphSkinPart.Init(this);
    FGlyph = new TPicture;
    // Edits made to the picture itself repaint the button through GlyphChanged.
    FGlyph->OnChange = TNotifyEvent(this, &TFSSkinButton::GlyphChanged);
}

TFSSkinButton::~TFSSkinButton()
{
    FreeAndNil(FFadeAnimator);
    FSkinPart.Done();
    FGlyphSkinPart.Done();
    delete FGlyph;
}

void TFSSkinButton::Publish(TClassPublisher &p)
{
    p.Property(L"SkinName", &TFSSkinButton::SkinName, &TFSSkinButton::SetSkinName);
    p.Property(L"GlyphSkinName", &TFSSkinButton::GlyphSkinName, &TFSSkinButton::SetGlyphSkinName);
    p.Property(L"Alignment", &TFSSkinButton::Alignment, &TFSSkinButton::SetAlignment);
    p.Property(L"VerticalAlignment", &TFSSkinButton::VerticalAlignment, &TFSSkinButton::SetVerticalAlignment);
    p.Property(L"DownOffset", &TFSSkinButton::DownOffset, &TFSSkinButton::SetDownOffset);
    p.Property(L"Exclusive", &TFSSkinButton::Exclusive, &TFSSkinButton::SetExclusive);
    p.Property(L"AllowAllUp", &TFSSkinButton::AllowAllUp, &TFSSkinButton::SetAllowAllUp);
    p.Property(L"GroupIndex", &TFSSkinButton::GroupIndex, &TFSSkinButton::SetGroupIndex);
    p.Property(L"Down", &TFSSkinButton::Down, &TFSSkinButton::SetDown);
    p.Property(L"Layout", &TFSSkinButton::Layout, &TFSSkinButton::SetLayout);
    p.Property(L"Margin", &TFSSkinButton::Margin, &TFSSkinButton::SetMargin);
    p.Property(L"Glyph", &TFSSkinButton::Glyph, &TFSSkinButton::SetGlyph);
    p.Property(L"Spacing", &TFSSkinButton::Spacing, &TFSSkinButton::SetSpacing);
    p.Property(L"Transparent", &TFSSkinButton::Transparent, &TFSSkinButton::SetTransparent);
    p.Property(L"ThemedFrame", &TFSSkinButton::ThemedFrame, &TFSSkinButton::SetThemedFrame);
    p.Property(L"WordWrap", &TFSSkinButton::WordWrap, &TFSSkinButton::SetWordWrap);
    p.Property(L"Stretch", &TFSSkinButton::Stretch, &TFSSkinButton::SetStretch);
}

void TFSSkinButton::Click() { inherited::Click(); }

// ---- Skin -----------------------------------------------------------------------------------------

void TFSSkinButton::SetSkinName(const TSkinName &Value)
{
    // There is no equality check, so setting the same name still re-resolves and re-applies the
    // part.
    FSkinPart.SetSkinName(Value);
    ApplyBodySkin();
}

void TFSSkinButton::SetGlyphSkinName(const TSkinName &Value)
{
    FGlyphSkinPart.SetSkinName(Value);
    ApplyGlyphSkin();
}

void TFSSkinButton::ApplyBodySkin()
{
    FSkinPart.UpdatePart();
    if (FSkinPart.HasPart()) {
        FSkinPart.ApplyTo(this);
        // FillMode 1 forces the body to be drawn centred at its own size, and 2 forces it to
        // stretch. Any other value keeps the current setting.
        if (FSkinPart.Part->FillMode == 1) FBodyStretch = false;
        else if (FSkinPart.Part->FillMode == 2) FBodyStretch = true;
    }
    // The button is see-through when there is no body, when the part is transparent, or when an
    // unstretched body leaves the client edges uncovered.
    SetTransparent(!FSkinPart.HasPart() || FSkinPart.Part->IsTransparent() || !FBodyStretch);
    Invalidate();
}

void TFSSkinButton::ApplyGlyphSkin()
{
    FGlyphSkinPart.UpdatePart();
    if (FGlyphSkinPart.HasPart()) {
        FGlyphSkinPart.ApplyTo(this);
        // The same FillMode rule sets the glyph's Stretch. The glyph part does not change
        // transparency.
        if (FGlyphSkinPart.Part->FillMode == 1) FStretch = false;
        else if (FGlyphSkinPart.Part->FillMode == 2) FStretch = true;
    }
    Invalidate();
}

void TFSSkinButton::Loaded()
{
    inherited::Loaded();
    ApplyBodySkin();
    ApplyGlyphSkin();
}

// ---- Properties -----------------------------------------------------------------------------------

void TFSSkinButton::SetGlyph(TPicture *Value)
{
    AssignButtonGlyph(FGlyph, Value, ComponentState().Contains(csDesigning),
                      TNotifyEvent(this, &TFSSkinButton::GlyphChanged));
    Invalidate();
}

void TFSSkinButton::GlyphChanged(TObject *) { Invalidate(); }

void TFSSkinButton::SetGroupIndex(int Value)
{
    if (FGroupIndex == Value) return;
    FGroupIndex = Value;
    AnnounceGroup();
}

void TFSSkinButton::SetAllowAllUp(bool Value)
{
    if (FAllowAllUp == Value) return;
    FAllowAllUp = Value;
    AnnounceGroup();
}

void TFSSkinButton::SetDown(bool Value)
{
    if (FDown == Value) return;
    FDown = Value;
    // Down shows the held state. Only going down is announced, so the group's other down button is
    // released.
    SetState(Value ? bsHeld : bsUp);
    if (Value) AnnounceGroup();
}

void TFSSkinButton::SetLayout(TFSButtonLayout Value)
{
    if (FLayout == Value) return;
    FLayout = Value;
    Invalidate();
}

void TFSSkinButton::SetAlignment(TAlignment Value)
{
    if (FAlignment == Value) return;
    FAlignment = Value;
    Invalidate();
}

void TFSSkinButton::SetVerticalAlignment(TVerticalAlignment Value)
{
    if (FVerticalAlignment == Value) return;
    FVerticalAlignment = Value;
    Invalidate();
}

void TFSSkinButton::SetSpacing(int Value)
{
    if (FSpacing == Value) return;
    FSpacing = Value;
    Invalidate();
}

void TFSSkinButton::SetMargin(int Value)
{
    if (FMargin == Value || Value < -1) return;
    FMargin = Value;
    Invalidate();
}

void TFSSkinButton::SetTransparent(bool Value)
{
    if (FTransparent == Value) return;
    FTransparent = Value;
    TControlStyle style = ControlStyle();
    if (Value) style.Exclude(csOpaque);
    else style.Include(csOpaque);
    SetControlStyle(style);
    Invalidate();
}

void TFSSkinButton::SetThemedFrame(bool Value)
{
    if (FThemedFrame == Value) return;
    FThemedFrame = Value;
    // The themed face is drawn only when no body part resolves, so only then is a repaint queued.
    if (!FSkinPart.HasPart()) Invalidate();
}

void TFSSkinButton::SetWordWrap(bool Value)
{
    if (FWordWrap == Value) return;
    FWordWrap = Value;
    Invalidate();
}

void TFSSkinButton::SetStretch(bool Value)
{
    if (FStretch == Value) return;
    FStretch = Value;
    Invalidate();
}

bool TFSSkinButton::RepaintNeeded() const
{
    // A disabled button never repaints here for hot or state changes. Otherwise a repaint is
    // needed only when some drawn look has more than one state to switch between.
    if (!Enabled()) return false;
    if (!FSkinPart.HasPart() && FThemedFrame) return true;
    if (FSkinPart.HasPart() && FSkinPart.Part->GetStateCount() > 1) return true;
    return FGlyphSkinPart.HasPart() && FGlyphSkinPart.Part->GetStateCount() > 1;
}

void TFSSkinButton::SetState(uint8_t Value)
{
    if (FState == Value) return;
    FState = Value;
    if (RepaintNeeded()) Invalidate();
}

void TFSSkinButton::SetHot(bool Value)
{
    if (FHot == Value) return;
    FHot = Value;
    if (RepaintNeeded()) Invalidate();
}

// ---- Groups ---------------------------------------------------------------------------------------

void TFSSkinButton::AnnounceGroup()
{
    // Group 0 means no group. The broadcast carries the group in WParam and the sender in LParam,
    // and reaches every control of the parent, this one included.
    if (FGroupIndex == 0 || !Parent()) return;
    TMessage m{CM_BUTTONPRESSED, WPARAM(FGroupIndex), reinterpret_cast<LPARAM>(this), 0};
    Parent()->Broadcast(m);
}

void TFSSkinButton::ButtonPressed(TMessage &Message)
{
    auto *sender = dynamic_cast<TFSSkinButton *>(reinterpret_cast<TObject *>(Message.LParam));
    if (!sender || sender == this || int(Message.WParam) != FGroupIndex) return;
    // Only when both buttons are down does this one give way. It is set up directly, without
    // announcing, and a linked custom action is unchecked to match.
    if (sender->FDown && FDown) {
        FDown = false;
        SetState(bsUp);
        if (auto *action = dynamic_cast<TCustomAction *>(Action())) action->SetChecked(false);
    }
    // Every group member copies the sender's AllowAllUp, so setting it on one button spreads to
    // the whole group.
    FAllowAllUp = sender->FAllowAllUp;
}

// ---- Mouse and messages ---------------------------------------------------------------------------

bool TFSSkinButton::Inside(int X, int Y) const
{
    // The bottom edge row counts as inside.
    return X >= 0 && X < ClientWidth() && Y >= 0 && Y <= ClientHeight();
}

void TFSSkinButton::MouseDown(TMouseButton Button, TShiftState Shift, int X, int Y)
{
    // The inherited handler runs first, so OnMouseDown fires for any mouse button, even when this
    // press is then ignored.
    inherited::MouseDown(Button, Shift, X, Y);
    if (Button != mbLeft || !Enabled()) return;
    // A button that is already down keeps its held look while pressed.
    if (!FDown) SetState(bsPressed);
    FDragging = true;
}

void TFSSkinButton::MouseMove(TShiftState Shift, int X, int Y)
{
    inherited::MouseMove(Shift, X, Y);
    if (!FDragging) return;
    // While dragging, a down button keeps the held look. Otherwise the pressed look follows the
    // pointer in and out: leaving the client area mid-press shows the button up.
    if (FDown) SetState(bsHeld);
    else SetState(Inside(X, Y) ? bsPressed : bsUp);
}

void TFSSkinButton::MouseUp(TMouseButton Button, TShiftState Shift, int X, int Y)
{
    inherited::MouseUp(Button, Shift, X, Y);
    if (Button != mbLeft) return;
    // Measured before the drag check. A release with no press started on this button does nothing
    // further.
    const bool inside = Inside(X, Y);
    if (!FDragging) return;
    FDragging = false;
    // Grouped exclusive buttons only go down on release, and a down one stays down. Exclusive
    // buttons outside a group toggle, and plain buttons always come back up. In each case Click
    // fires only for a release inside.
    if (FExclusive && FGroupIndex != 0) {
        if (inside) SetDown(true);
        else if (FDown) SetState(bsHeld);
    } else if (FExclusive) {
        if (inside) SetDown(!FDown);
    } else {
        FDown = false;
        SetState(bsUp);
    }
    if (inside) Click();
}

void TFSSkinButton::Dispatch(TMessage &Message)
{
    switch (Message.Msg) {
    case CM_BUTTONPRESSED:
        ButtonPressed(Message);
        return;
    case CM_DIALOGCHAR:
        // The click fires for a matching accelerator only when the button can be seen and used.
        // Result 1 marks the key as handled; other keys fall through to the inherited handling.
        if (IsAccel(WORD(Message.WParam), Caption()) && Enabled() && Visible() && Parent() && Parent()->Showing()) {
            Click();
            Message.Result = 1;
            return;
        }
        break;
    case CM_ENABLEDCHANGED:
        inherited::Dispatch(Message);
        SetHot(false);
        if (!Enabled()) SetState(bsDisabled);
        return;
    case CM_FONTCHANGED:
    case CM_SYSCOLORCHANGE:
    case CM_TEXTCHANGED:
        inherited::Dispatch(Message);
        Invalidate();
        return;
    case CM_MOUSEENTER:
    case CM_MOUSELEAVE:
        inherited::Dispatch(Message);
        // Hot changes only when LParam is 0. Other values pass through without touching the hot
        // look.
        if (Message.LParam == 0) SetHot(Message.Msg == CM_MOUSEENTER);
        return;
    case CM_SKINCHANGED:
        inherited::Dispatch(Message);
        ApplyBodySkin();
        ApplyGlyphSkin();
        return;
    }
    inherited::Dispatch(Message);
}

// ---- Painting -------------------------------------------------------------------------------------

void TFSSkinButton::Paint()
{
    TCanvas *c = Canvas();
    // Created on the first paint and kept until destruction.
    if (!FFadeAnimator) FFadeAnimator = new TControlSkinFadeAnimator(this, true);
    FFadeAnimator->UpdateState(Enabled(), FHot, FDown || FState == bsPressed, false);
    // When BeginPaint declines, this paint draws nothing more.
    if (!FFadeAnimator->BeginPaint(c, ClientRect())) return;
    try {
        PaintLook(c);
    } catch (...) {
        // The paint is closed as failed before the exception goes on, so the animator is never
        // left mid-paint.
        FFadeAnimator->EndPaint(false);
        throw;
    }
    FFadeAnimator->EndPaint(true);
}

void TFSSkinButton::PaintLook(TCanvas *C)
{
    const TRect client = ClientRect();
    // The design frame is skipped under a themed frame, and for a see-through button that has a
    // glyph part.
    if (!FThemedFrame && (!FGlyphSkinPart.HasPart() || !FTransparent)) DrawDesignFrame(this, C);
    C->SetFont(Font());
    const bool downLook = FDown || FState == bsPressed;

    TSkinItemState *body = FSkinPart.Part ? FSkinPart.Part->SelectState(Enabled(), FHot, downLook) : nullptr;
    TSkinItemState *glyphState =
        FGlyphSkinPart.Part ? FGlyphSkinPart.Part->SelectState(Enabled(), FHot, downLook) : nullptr;
    if (body) {
        FSkinPart.UpdateAnimator(body, true);
        TRect target = client;
        if (!FBodyStretch) {
            const int w = body->GetWidth(), h = body->GetHeight();
            // An unstretched body is centred: a 60x20 body on a 75x25 button lands at (7, 2).
            target = Bounds((Width() - w) / 2, (Height() - h) / 2, w, h);
        }
        body->Font.ApplyTo(C->Font());
        body->Draw(C, target, FSkinPart.FrameIndex());
    } else if (glyphState) {
        // A body-less button takes its caption's font from the glyph part.
        glyphState->Font.ApplyTo(C->Font());
    } else if (FThemedFrame) {
        DrawButtonFace(this, C->Handle(), client, Enabled(), FHot, downLook, false, false, true);
    }

    const UINT flags = (FWordWrap ? DT_WORDBREAK : 0) | ButtonAlignmentFlags(FAlignment, FVerticalAlignment);
    const int shift = downLook ? FDownOffset : 0;
    const TSize glyph = ButtonGlyphSize(FGlyph, FGlyphSkinPart);
    TSize text(0, 0);
    if (!Caption().empty()) {
        TRect area = client;
        // With word wrap, the caption is measured in the space the glyph leaves. A 75-wide button
        // with a 16-wide glyph on the left and Spacing 4 wraps at 55.
        if (FWordWrap) {
            if ((FLayout == blGlyphLeft || FLayout == blGlyphRight) && glyph.cx != 0)
                area.Right -= glyph.cx + FSpacing;
            else if ((FLayout == blGlyphTop || FLayout == blGlyphBottom) && glyph.cy != 0)
                area.Bottom -= glyph.cy + FSpacing;
        }
        // DT_CALCRECT turns area into the caption's measured box. Only its size is kept; the
        // position comes from CalcButtonLayout.
        DrawCaption(C, area, flags | DT_CALCRECT);
        text = TSize(area.Width(), area.Height());
    }
    // Spacing counts only when both a caption and a glyph are drawn.
    const int spacing = !Caption().empty() && glyph.cx != 0 && glyph.cy != 0 ? FSpacing : 0;
    int gx = 0, gy = 0, tx = 0, ty = 0;
    CalcButtonLayout(FLayout, FAlignment, FVerticalAlignment, Width(), Height(), glyph.cx, glyph.cy, text.cx,
                     text.cy, shift, FMargin, spacing, gx, gy, tx, ty);

    // A picture glyph takes precedence over the glyph skin part.
    if (PictureHasGraphic(FGlyph)) {
        if (dynamic_cast<TIcon *>(FGlyph->Graphic()) && glyphState) glyphState->Font.ApplyTo(C->Font());
        DrawButtonPicture(C, FGlyph, gx, gy, Enabled());
    } else if (FGlyphSkinPart.Part) {
        DrawGlyphState(C, FGlyphSkinPart, glyphState, gx, gy);
    }
    if (!Caption().empty()) {
        TRect r(tx, ty, tx + text.cx, ty + text.cy);
        // The caption is drawn into exactly the measured box at the laid-out position. The
        // DownOffset shift for the down look reaches both glyph and text through CalcButtonLayout.
        DrawCaption(C, r, flags);
    }
}

void TFSSkinButton::DrawCaption(TCanvas *C, TRect &Rect, UINT Flags)
{
    // A clear brush makes the text leave the body painted beneath it untouched.
    C->Brush()->SetStyle(bsClear);
    const int available = Rect.Height();
    const bool measuring = (Flags & DT_CALCRECT) != 0;
    String text = Caption();
    // An empty or lone "&" caption is measured as a space, so the box is not measured from a
    // caption that draws no characters.
    if (measuring && (text.empty() || text == L"&")) text += L" ";
    // Reading order applied once, here (applying it twice would mirror the alignment back).
    Flags = DrawTextBiDiModeFlags(Flags) & ~UINT(DT_EXPANDTABS);
    if (FWordWrap) {
        // One line is as short as the caption gets, whatever the sign of Font.Height.
        const int lineHeight = C->TextHeight(L"Wg");
        while (!text.empty()) {
            TRect r = Rect;
            C->TextRect(r, text, Flags | DT_CALCRECT);
            // Words are dropped from the end until the text fits the height it was given or is
            // down to one line. With 20 pixels available and 13-pixel lines, a three-line caption
            // loses words until it fits on one line.
            if (r.Height() <= available || r.Height() <= lineHeight) break;
            text = CutLastWord(text);
        }
    }
    // When called for measuring, this also writes the final box back into Rect for the caller.
    C->TextRect(Rect, text, Flags);
}
