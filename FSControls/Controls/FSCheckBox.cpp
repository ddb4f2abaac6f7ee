/*
 * Implements the two-state control shared with the radio button, and the check box built on it.
 * Setters store a value and then either re-measure through AdjustBounds or only repaint. Dispatch
 * turns key, mouse, focus, UI-state and skin messages into pressed-state changes and repaints, and
 * passes the control-specific moments (space released, accelerator typed, press released, system
 * glyph) to the subclass's virtual hooks. GlyphRoutine and CaptionRoutine both measure and draw,
 * so AdjustBounds and Paint lay out glyph and caption with the same code. Paint runs between the
 * fade animator's BeginPaint and EndPaint, and the glyph's frame comes from a second, frame
 * animator; both are created on first use and freed by the destructor.
 */
#include "FSCheckBox.h"
#include "SkinAnimators.h"
#include "SkinPaint.h"

namespace {

// Registers the check box class once, during static initialization; the stored flag is not read
// anywhere in this file.
const bool kRegistered = [] {
    RegisterClasses({TFSCheckBox::StaticClass()});
    return true;
}();

// Width and height the layout uses for the system glyph, reported by GlyphRoutine when no skin
// item was found.
constexpr int kSystemGlyphSize = 13;

} // namespace

// ---- TFSCheckControl ------------------------------------------------------------------------------

TFSCheckControl::TFSCheckControl(TComponent *AOwner, const wchar_t *DefaultItemName)
    : TCustomControl(AOwner), FSkinItemName(DefaultItemName)
{
    // Clicks are raised by the control itself.
    SetControlStyle(ControlStyle() - TControlStyle{csClickEvents});
    SetParentColor(true);
    SetParentFont(true);
    SetTabStop(true);
    // The hide-focus flag starts from the keyboard-cue setting; WM_UPDATEUISTATE in Dispatch
    // changes it later.
    FHideFocus = !GetKeyboardCues();
}

TFSCheckControl::~TFSCheckControl()
{
    // The animators are only created in GlyphRoutine and Paint, so either may still be null here.
    FreeAndNil(FFrameAnimator);
    FreeAndNil(FFadeAnimator);
}

void TFSCheckControl::Publish(TClassPublisher &p)
{
    p.Property(L"SkinName", &TFSCheckControl::SkinName, &TFSCheckControl::SetSkinName);
    p.Property(L"Checked", &TFSCheckControl::Checked, &TFSCheckControl::SetChecked);
    p.Property(L"Alignment", &TFSCheckControl::Alignment, &TFSCheckControl::SetAlignment);
    p.Property(L"AutoSize", &TFSCheckControl::AutoSize, &TFSCheckControl::SetAutoSize);
    p.Property(L"Layout", &TFSCheckControl::Layout, &TFSCheckControl::SetLayout);
    p.Property(L"Spacing", &TFSCheckControl::Spacing, &TFSCheckControl::SetSpacing);
    p.Property(L"WordWrap", &TFSCheckControl::WordWrap, &TFSCheckControl::SetWordWrap);
    p.Property(L"Shadow", &TFSCheckControl::Shadow, &TFSCheckControl::SetShadow);
    p.Property(L"Transparent", &TFSCheckControl::Transparent, &TFSCheckControl::SetTransparent);
}

void TFSCheckControl::SetSkinName(const TSkinName &Value)
{
    // Compares the formatted name, so assigning the same item name and id does nothing.
    if (Value == SkinName()) return;
    // Writes both the item name and the part id; the item pointer is dropped so ApplySkin looks it
    // up again.
    ParseSkinName(Value, FSkinItemName, FSkinPartId);
    FSkinItem = nullptr;
    ApplySkin(true);
}

void TFSCheckControl::ApplySkin(bool AutoSizeAfter)
{
    // The id is kept for the name only; the item's first part is the one applied.
    FSkinItem = SkinEngine ? SkinEngine->FindItem(FSkinItemName) : nullptr;
    // With no skin engine or no item of that name nothing is applied, and GlyphRoutine falls back
    // to the system glyph.
    if (FSkinItem)
        if (TSkinItemPart *part = FSkinItem->PartAt(0)) part->ApplyTo(this);
    // Loaded passes false because it calls AdjustBounds itself right afterwards.
    if (AutoSizeAfter) AdjustBounds();
    Invalidate();
}

void TFSCheckControl::SetChecked(bool Value)
{
    if (FChecked == Value) return;
    FChecked = Value;
    Invalidate();
}

void TFSCheckControl::SetAlignment(TAlignment Value)
{
    if (FAlignment == Value) return;
    FAlignment = Value;
    AdjustBounds();
    Invalidate();
}

void TFSCheckControl::SetAutoSize(bool Value)
{
    if (FAutoSize == Value) return;
    FAutoSize = Value;
    AdjustBounds();
    Invalidate();
}

void TFSCheckControl::SetLayout(TTextLayout Value)
{
    if (FLayout == Value) return;
    FLayout = Value;
    AdjustBounds();
    Invalidate();
}

void TFSCheckControl::SetSpacing(int Value)
{
    if (FSpacing == Value) return;
    FSpacing = Value;
    AdjustBounds();
    Invalidate();
}

void TFSCheckControl::SetWordWrap(bool Value)
{
    if (FWordWrap == Value) return;
    FWordWrap = Value;
    AdjustBounds();
    Invalidate();
}

void TFSCheckControl::SetShadow(bool Value)
{
    if (FShadow == Value) return;
    FShadow = Value;
    Invalidate();
}

void TFSCheckControl::SetTransparent(bool Value)
{
    if (FTransparent == Value) return;
    FTransparent = Value;
    // Turning transparency on also turns double buffering on; turning it off leaves double
    // buffering as it is.
    if (Value) {
        SetDoubleBuffered(true);
        SetControlStyle(ControlStyle() + TControlStyle{csParentBackground});
    } else {
        SetControlStyle(ControlStyle() - TControlStyle{csParentBackground});
    }
    Invalidate();
}

void TFSCheckControl::SetPressed(bool Value)
{
    if (FPressed == Value) return;
    FPressed = Value;
    Invalidate();
}

void TFSCheckControl::FocusIfPossible()
{
    if (CanFocus() && !Focused()) SetFocus();
}

void TFSCheckControl::CreateParams(TCreateParams &Params)
{
    inherited::CreateParams(Params);
    // CS_HREDRAW and CS_VREDRAW repaint the whole control on resize, because glyph and caption
    // positions depend on the client size.
    Params.WindowClass.style |= CS_PARENTDC | CS_HREDRAW | CS_VREDRAW;
    // Without CS_DBLCLKS a quick second click arrives as another button-down instead of a double
    // click, so each click toggles; design mode keeps double clicks.
    if (!ComponentState().Contains(csDesigning)) Params.WindowClass.style &= ~UINT(CS_DBLCLKS);
}

void TFSCheckControl::CreateWnd()
{
    inherited::CreateWnd();
    // UIS_INITIALIZE makes the window set up its focus and accelerator cue state, which comes back
    // as WM_UPDATEUISTATE and sets FHideFocus.
    Perform(WM_CHANGEUISTATE, MAKEWPARAM(UIS_INITIALIZE, 0), 0);
}

void TFSCheckControl::Loaded()
{
    inherited::Loaded();
    // The first sizing after streaming: AdjustBounds returned early while csReading or csLoading
    // was set.
    ApplySkin(false);
    AdjustBounds();
}

void TFSCheckControl::MouseDown(TMouseButton Button, TShiftState Shift, int X, int Y)
{
    inherited::MouseDown(Button, Shift, X, Y);
    // The inherited handler runs for every button, but only a left press on an enabled control
    // takes the focus and shows the pressed look.
    if (Button != mbLeft || !Enabled()) return;
    FocusIfPossible();
    SetPressed(true);
}

void TFSCheckControl::MouseUp(TMouseButton Button, TShiftState Shift, int X, int Y)
{
    // The release reaches PressReleased only while FPressed is set, which MouseDown or the space
    // key set and disabling clears.
    inherited::MouseUp(Button, Shift, X, Y);
    // Only a release that ends a press on the control counts (released inside or outside); a
    // stray release, such as the one after a double click that closed a window above, does not.
    if (Button == mbLeft && Enabled() && FPressed) PressReleased();
}

void TFSCheckControl::Dispatch(TMessage &Message)
{
    switch (Message.Msg) {
    case CN_KEYDOWN:
        inherited::Dispatch(Message);
        // Space down shows the pressed look; the matching CN_KEYUP calls SpaceReleased, where the
        // check box toggles.
        if (Message.WParam == VK_SPACE) SetPressed(true);
        return;
    case CN_KEYUP:
        inherited::Dispatch(Message);
        if (Message.WParam == VK_SPACE) SpaceReleased();
        return;
    case CN_COMMAND:
        // A notification code of 0 in the high word is BN_CLICKED; other codes are dropped without
        // reaching the inherited handler.
        if (HIWORD(Message.WParam) == 0) Click();
        return;
    case CM_DIALOGCHAR:
        // The typed accelerator matches the caption's marked letter; Result 1 tells the form the
        // character was used, otherwise it falls through to the inherited handler.
        if (IsAccel(WORD(Message.WParam), Caption()) && CanFocus()) {
            AcceleratorTyped();
            Message.Result = 1;
            return;
        }
        break;
    case CM_ENABLEDCHANGED:
        inherited::Dispatch(Message);
        // Disabling drops a press in progress, so a later mouse-up or space-up cannot click a
        // disabled control.
        if (!Enabled()) SetPressed(false);
        Invalidate();
        return;
    case CM_MOUSEENTER:
    case CM_MOUSELEAVE:
        inherited::Dispatch(Message);
        if (Enabled()) Invalidate();
        return;
    case CM_FONTCHANGED:
        inherited::Dispatch(Message);
        AdjustBounds();
        return;
    case CM_TEXTCHANGED:
        inherited::Dispatch(Message);
        AdjustBounds();
        Invalidate();
        return;
    case CM_SYSCOLORCHANGE:
        inherited::Dispatch(Message);
        Invalidate();
        return;
    case CM_SKINCHANGED:
        inherited::Dispatch(Message);
        SkinChanged();
        return;
    case WM_SETFOCUS:
        inherited::Dispatch(Message);
        if (Focused()) Invalidate();
        return;
    case WM_KILLFOCUS:
        inherited::Dispatch(Message);
        // Repaint draws at once, so the focus rectangle is gone before the next control paints its
        // focus.
        if (!Focused()) Repaint();
        return;
    case WM_UPDATEUISTATE: {
        inherited::Dispatch(Message);
        const WORD action = LOWORD(Message.WParam);
        // Only the hide-focus flag is stored; accelerator cue changes still repaint because Paint
        // reads the accelerator cue state itself.
        if (action == UIS_SET || action == UIS_CLEAR) {
            if (HIWORD(Message.WParam) & UISF_HIDEFOCUS) FHideFocus = action == UIS_SET;
            Invalidate();
        }
        return;
    }
    case WM_ERASEBKGND:
        if (!FTransparent) {
            inherited::Dispatch(Message);
            return;
        }
        // A double-buffered paint sends this message with the memory DC in both WParam and LParam;
        // only that erase, or any erase without double buffering, draws the parent background, and
        // the result 1 marks the background as done either way.
        if (!DoubleBuffered() || Message.WParam == WPARAM(Message.LParam))
            DrawParentBackground(this, reinterpret_cast<HDC>(Message.WParam));
        Message.Result = 1;
        return;
    }
    inherited::Dispatch(Message);
}

// ---- Glyph, caption, size -------------------------------------------------------------------------

TRect TFSCheckControl::GlyphRoutine(const TRect &R, bool Measure)
{
    if (!FSkinItem) {
        // No skin item: measuring gives the fixed system size, drawing is handed to the subclass.
        if (Measure) return TRect(0, 0, kSystemGlyphSize, kSystemGlyphSize);
        DrawSystemGlyph(Canvas()->Handle(), R);
        return R;
    }
    // The first argument is 0 when checked and 1 when not; enabled, hover and press choose among
    // that part's states.
    TSkinItemState *state = FSkinItem->SelectState(FChecked ? 0 : 1, Enabled(), MouseInClient(), FPressed);
    // A missing state measures 0 x 0 and draws nothing below.
    if (Measure) return state ? TRect(0, 0, state->GetWidth(), state->GetHeight()) : TRect();
    // The frame animator is created on the first draw, never for measuring, and is pointed at the
    // selected state before its CurrentFrame is read.
    if (!FFrameAnimator) FFrameAnimator = new TControlSkinFrameAnimator(this, true);
    FFrameAnimator->SetEnabled(true);
    FFrameAnimator->SetState(state);
    if (state) state->Draw(Canvas(), R, FFrameAnimator->CurrentFrame);
    return R;
}

TSize TFSCheckControl::GlyphSize()
{
    // Measuring ignores the rectangle, so an empty one is passed.
    const TRect r = GlyphRoutine(TRect(), true);
    return TSize(r.Width(), r.Height());
}

void TFSCheckControl::CaptionRoutine(TRect &R, UINT Flags)
{
    TCanvas *c = Canvas();
    c->Brush()->SetStyle(bsClear);
    c->SetFont(Font());
    String caption = Caption();
    // Measuring passes DT_CALCRECT to the same TextRect call; the callers read the width and
    // height left in R afterwards.
    if (Flags & DT_CALCRECT) {
        c->TextRect(R, caption, Flags);
        return;
    }
    // A disabled caption is drawn twice: highlight colour offset by one pixel, then shadow colour
    // on top; the Shadow property has no effect while disabled.
    if (!Enabled()) {
        TRect shadow = R;
        shadow.Offset(1, 1);
        c->Font()->SetColor(clBtnHighlight);
        c->TextRect(shadow, caption, Flags);
        c->Font()->SetColor(clBtnShadow);
        c->TextRect(R, caption, Flags);
    } else if (FShadow) {
        TRect shadow = R;
        shadow.Offset(1, 1);
        c->Font()->SetColor(clBlack);
        c->TextRect(shadow, caption, Flags);
        c->Font()->SetColor(clWhite);
        c->TextRect(R, caption, Flags);
    } else {
        c->TextRect(R, caption, Flags);
    }
    // The focus rectangle runs the full client height, from one pixel left of the caption to one
    // pixel past its width.
    if (!FHideFocus && Focused() && !caption.empty()) {
        c->Brush()->SetColor(Color());
        const int width = c->TextWidth(caption);
        DrawFocusRectOn(c, TRect(R.Left - 1, 0, R.Left + width + 1, ClientHeight()));
    }
}

void TFSCheckControl::AdjustBounds()
{
    // While properties are streamed they arrive in any order, so sizing waits until Loaded.
    if (!FAutoSize || ComponentState().Contains(csReading) || ComponentState().Contains(csLoading)) return;
    // A screen DC is used so the size can be measured before the window handle exists.
    HDC dc = GetDC(nullptr);
    if (!dc) return;
    TSize glyph;
    TRect text;
    try {
        PaintOnCanvas(Canvas(), dc, [&] {
            glyph = GlyphSize();
            // The caption gets the width left after glyph and spacing, which matters with
            // WordWrap: width 121, glyph 13 and spacing 4 leave 104 pixels to break into.
            text = TRect(0, 0, Width() - glyph.cx - FSpacing, Height());
            CaptionRoutine(text, DT_CALCRECT | DT_EXPANDTABS | (FWordWrap ? DT_WORDBREAK : 0));
        });
    } catch (...) {
        ReleaseDC(nullptr, dc);
        throw;
    }
    ReleaseDC(nullptr, dc);
    // Example: glyph 13 x 13, spacing 4 and caption 40 x 13 give width 13 + 4 + 40 + 1 = 58 and
    // height max(13, 15) = 15.
    SetBounds(Left(), Top(), glyph.cx + FSpacing + text.Width() + 1, std::max<int>(glyph.cy, text.Height() + 2));
}

// ---- Painting -------------------------------------------------------------------------------------

void TFSCheckControl::Paint()
{
    TCanvas *c = Canvas();
    if (!FFadeAnimator) FFadeAnimator = new TControlSkinFadeAnimator(this, true);
    FFadeAnimator->UpdateState(Enabled(), MouseInClient(), FPressed, Focused());
    // When BeginPaint returns false nothing is drawn and EndPaint is not called.
    if (!FFadeAnimator->BeginPaint(c, ClientRect())) return;
    try {
        UINT flags = DT_EXPANDTABS | (FWordWrap ? DT_WORDBREAK : 0);
        // Hides the accelerator underlines while the window's accelerator cues are off.
        if (HandleAllocated() && !AccelCuesVisible(WindowHandle())) flags |= DT_HIDEPREFIX;
        const TSize glyph = GlyphSize();
        // Right-to-left reading always uses taLeftJustify, which puts the glyph on the right.
        const TAlignment alignment = UseRightToLeftReading() ? taLeftJustify : FAlignment;
        const int cw = ClientWidth(), ch = ClientHeight();
        // Vertical offset for an item of height h: 0 for tlTop, half the spare height for
        // tlCenter, all of it for tlBottom; height 17 and a 13-pixel glyph centred give 2.
        auto shiftFor = [&](int h) {
            switch (FLayout) {
            case tlBottom: return ch - h;
            case tlCenter: return (ch - h) / 2;
            default: return 0;
            }
        };

        // taLeftJustify puts the glyph at the right edge; any other alignment puts it at the left.
        TRect glyphRect = alignment == taLeftJustify ? TRect(cw - glyph.cx, 0, cw, glyph.cy)
                                                     : TRect(0, 0, glyph.cx, glyph.cy);
        glyphRect.Offset(0, shiftFor(glyph.cy));
        GlyphRoutine(glyphRect, false);

        // The caption is measured first so its height can centre or bottom-align it; it is then
        // drawn into the full-height rectangle shifted by that offset.
        TRect measured(0, 0, cw - glyph.cx - FSpacing, ch);
        CaptionRoutine(measured, flags | DT_CALCRECT);
        TRect text = ClientRect();
        if (alignment == taLeftJustify) text.Right -= glyph.cx + FSpacing;
        else text.Left = glyph.cx + FSpacing;
        text.Offset(0, shiftFor(measured.Height()));
        CaptionRoutine(text, flags);
    } catch (...) {
        // EndPaint(false) ends the animator's paint on an exception before the exception
        // propagates.
        FFadeAnimator->EndPaint(false);
        throw;
    }
    FFadeAnimator->EndPaint(true);
}

// ---- TFSCheckBox ----------------------------------------------------------------------------------

TFSCheckBox::TFSCheckBox(TComponent *AOwner) : TFSCheckControl(AOwner, L"CheckBox")
{
    // The class is set up before sizing, so a found skin item's part is applied from the start.
    ApplySkin(true);
    SetBounds(0, 0, 121, 17);
}

void TFSCheckBox::Click()
{
    // Checked changes before the inherited Click, so the click handler reads the new value.
    SetChecked(!FChecked);
    inherited::Click();
}

void TFSCheckBox::DrawSystemGlyph(HDC DC, const TRect &R)
{
    DrawCheckGlyph(this, DC, R, Enabled(), MouseInClient(), FPressed, FChecked, Transparent());
}

void TFSCheckBox::SpaceReleased()
{
    SetPressed(false);
    Click();
}

void TFSCheckBox::AcceleratorTyped()
{
    FocusIfPossible();
    // Toggles Checked without calling Click, so the click handler does not run for an accelerator.
    SetChecked(!FChecked);
}

void TFSCheckBox::PressReleased()
{
    // Same order as a space release: the pressed look clears before Click toggles and notifies.
    SetPressed(false);
    Click();
}
