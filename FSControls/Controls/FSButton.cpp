/*
 * A skinned push button. TFSCustomButton holds a body skin part, a glyph skin part and an optional
 * picture glyph, and it reapplies the skins when constructed, on Loaded and on CM_SKINCHANGED.
 * Paint goes through a fade animator into PaintLook. PaintLook picks a skin state or the system
 * face, measures the caption and glyph, places them with CalcButtonLayout and adds the focus
 * rectangle. Dispatch turns mouse, Space, Enter/Escape and accelerator messages into the pressed
 * and key-active flags and into Click, which also sets the parent form's ModalResult. TFSButton
 * publishes the properties and is registered during static initialisation.
 */
#include "FSButton.h"
#include "BmpUtils.h"
#include "SkinAnimators.h"
#include "SkinPaint.h"
#include "Themes.h"

namespace {

// The lambda runs once during static initialisation. The constant exists only to trigger the
// registration.
const bool kRegistered = [] {
    RegisterClasses({TFSButton::StaticClass()});
    return true;
}();

} // namespace

// ---- Shared button helpers ------------------------------------------------------------------------

String CutLastWord(const String &Text)
{
    // The text before the last space or tab is kept and the blank itself is dropped. For example,
    // "Save file" becomes "Save".
    const size_t blank = Text.find_last_of(L" \t");
    if (blank != String::npos) return Text.substr(0, blank);
    if (Text.empty()) return Text;
    // Without a blank, one character is dropped. A trailing surrogate pair is removed whole, so no
    // lone high surrogate is left.
    size_t n = Text.size() - 1;
    if (n > 0 && IS_LOW_SURROGATE(Text[n]) && IS_HIGH_SURROGATE(Text[n - 1])) --n;
    return Text.substr(0, n);
}

UINT ButtonAlignmentFlags(TAlignment Alignment, TVerticalAlignment VerticalAlignment)
{
    UINT flags = 0;
    switch (Alignment) {
    case taLeftJustify: flags |= DT_LEFT; break;
    case taRightJustify: flags |= DT_RIGHT; break;
    // Every other value, including centre, gives DT_CENTER. The vertical switch below defaults to
    // DT_VCENTER in the same way.
    default: flags |= DT_CENTER; break;
    }
    switch (VerticalAlignment) {
    case taAlignTop: flags |= DT_TOP; break;
    case taAlignBottom: flags |= DT_BOTTOM; break;
    default: flags |= DT_VCENTER; break;
    }
    return flags;
}

bool PictureHasGraphic(TPicture *Picture)
{
    // A picture holding an empty graphic counts as having none.
    return Picture && Picture->Graphic() && !Picture->Graphic()->Empty();
}

void AssignButtonGlyph(TPicture *&Glyph, TPicture *Value, bool Designing, const TNotifyEvent &OnChange)
{
    if (PictureHasGraphic(Value)) {
        // The picture is created on first use, with OnChange hooked up.
        if (!Glyph) {
            Glyph = new TPicture;
            Glyph->OnChange = OnChange;
        }
        Glyph->Assign(Value);
    } else if (Glyph) {
        // Clearing empties the picture. At run time it is also freed and Glyph is set to null, so
        // every user checks it through PictureHasGraphic.
        Glyph->Assign(nullptr);
        if (!Designing) {
            delete Glyph;
            Glyph = nullptr;
        }
    }
}

TSize ButtonGlyphSize(TPicture *Glyph, const TControlSkinPart &GlyphPart)
{
    if (PictureHasGraphic(Glyph)) {
        // Icons are measured from their colour bitmap rather than through the picture's Width and
        // Height.
        if (auto *icon = dynamic_cast<TIcon *>(Glyph->Graphic())) {
            int w = 0, h = 0;
            GetIconSize(icon->Handle(), w, h);
            return TSize(w, h);
        }
        return TSize(Glyph->Width(), Glyph->Height());
    }
    // Without a picture, the glyph skin part's size is used, and 0 x 0 when there is none.
    if (GlyphPart.Part) return GlyphPart.Part->GetSize();
    return TSize(0, 0);
}

void DrawButtonPicture(TCanvas *Canvas, TPicture *Picture, int X, int Y, bool Enabled)
{
    if (!PictureHasGraphic(Picture)) return;
    TGraphic *graphic = Picture->Graphic();
    // Only disabled non-icon graphics go through DrawGPGraphic, at their own size. Icons and
    // enabled graphics are drawn as they are.
    if (!Enabled && !dynamic_cast<TIcon *>(graphic))
        DrawGPGraphic(Canvas, graphic, TRect(X, Y, X + graphic->Width(), Y + graphic->Height()));
    else
        Canvas->Draw(X, Y, graphic);
}

void DrawGlyphState(TCanvas *Canvas, TControlSkinPart &GlyphPart, TSkinItemState *State, int X, int Y)
{
    // The animator is updated even for a null state, before the early return.
    GlyphPart.UpdateAnimator(State, true);
    if (!State) return;
    State->Font.ApplyTo(Canvas->Font());
    State->DrawAt(Canvas, X, Y, GlyphPart.FrameIndex());
}

// ---- TFSCustomButton ------------------------------------------------------------------------------

TFSCustomButton::TFSCustomButton(TComponent *AOwner) : TCustomControl(AOwner)
{
    // The button is opaque until a see-through skin part turns Transparent on.
    SetControlStyle(ControlStyle() + TControlStyle{csOpaque});
    // The position is kept and the default size is 75 x 25.
    SetBounds(Left(), Top(), 75, 25);
    SetTabStop(true);
    FSkinPart.Init(this);
    FGlyphSkinPart.Init(this);
    FSkinPart.SetSkinName(L"Button");
    // Applied at once, so a button made in code is skinned too.
    ApplyBodySkin();
    // The picture exists from the start, but AssignButtonGlyph may free it later at run time.
    FGlyph = new TPicture;
    FGlyph->OnChange = TNotifyEvent(this, &TFSCustomButton::GlyphChanged);
}

TFSCustomButton::~TFSCustomButton()
{
    // The animator is freed before the skin parts it animates are released.
    FreeAndNil(FFadeAnimator);
    FSkinPart.Done();
    FGlyphSkinPart.Done();
    delete FGlyph;
}

void TFSCustomButton::Click()
{
    // The form's ModalResult is set from FModalResult before the inherited Click runs the click
    // handlers.
    if (TCustomForm *form = GetParentForm(this)) form->SetModalResult(FModalResult);
    inherited::Click();
}

void TFSCustomButton::SetSkinName(const TSkinName &Value)
{
    FSkinPart.SetSkinName(Value);
    ApplyBodySkin();
}

void TFSCustomButton::SetGlyphSkinName(const TSkinName &Value)
{
    FGlyphSkinPart.SetSkinName(Value);
    ApplyGlyphSkin();
}

void TFSCustomButton::ApplyBodySkin()
{
    // The part is resolved from the skin name first. Without one, only an invalidate follows.
    FSkinPart.UpdatePart();
    if (FSkinPart.HasPart()) {
        FSkinPart.ApplyTo(this);
        // Transparency follows the part, which also switches the control style in SetTransparent.
        SetTransparent(FSkinPart.Part->IsTransparent());
        // A see-through part needs the double buffer; it stays on.
        if (FTransparent) SetDoubleBuffered(true);
    }
    Invalidate();
}

void TFSCustomButton::ApplyGlyphSkin()
{
    FGlyphSkinPart.UpdatePart();
    if (FGlyphSkinPart.HasPart()) FGlyphSkinPart.ApplyTo(this);
    Invalidate();
}

void TFSCustomButton::SetGlyph(TPicture *Value)
{
    AssignButtonGlyph(FGlyph, Value, ComponentState().Contains(csDesigning),
                      TNotifyEvent(this, &TFSCustomButton::GlyphChanged));
    Invalidate();
}

void TFSCustomButton::GlyphChanged(TObject *) { Invalidate(); }

void TFSCustomButton::SetLayout(TFSButtonLayout Value)
{
    if (FLayout == Value) return;
    FLayout = Value;
    Invalidate();
}

void TFSCustomButton::SetAlignment(TAlignment Value)
{
    if (FAlignment == Value) return;
    FAlignment = Value;
    Invalidate();
}

void TFSCustomButton::SetVerticalAlignment(TVerticalAlignment Value)
{
    if (FVerticalAlignment == Value) return;
    FVerticalAlignment = Value;
    Invalidate();
}

void TFSCustomButton::SetMargin(int Value)
{
    if (FMargin == Value) return;
    FMargin = Value;
    Invalidate();
}

void TFSCustomButton::SetSpacing(int Value)
{
    if (FSpacing == Value) return;
    FSpacing = Value;
    Invalidate();
}

void TFSCustomButton::SetDownOffset(bool Value)
{
    if (FDownOffset == Value) return;
    FDownOffset = Value;
    Invalidate();
}

void TFSCustomButton::SetTransparent(bool Value)
{
    if (FTransparent == Value) return;
    FTransparent = Value;
    // Transparent drops csOpaque and takes csParentBackground, and opaque does the reverse.
    TControlStyle style = ControlStyle();
    if (Value) {
        style.Exclude(csOpaque);
        style.Include(csParentBackground);
    } else {
        style.Include(csOpaque);
        style.Exclude(csParentBackground);
    }
    SetControlStyle(style);
    Invalidate();
}

void TFSCustomButton::SetDefault(bool Value)
{
    // There is no equality check, so setting the same value still re-notifies the form.
    FDefault = Value;
    // The form gets CM_FOCUSCHANGED naming its active control. That is the message Dispatch's
    // focus branch reads to update FKeyActive.
    if (HandleAllocated())
        if (TCustomForm *form = GetParentForm(this))
            form->Perform(CM_FOCUSCHANGED, 0, reinterpret_cast<LPARAM>(form->ActiveControl()));
    Invalidate();
}

bool TFSCustomButton::RepaintNeeded() const
{
    // A disabled button never repaints for hover or press.
    if (!Enabled()) return false;
    // Without a body part, the system face changes with each state. Otherwise only multi-state
    // body or glyph parts need a repaint.
    if (!FSkinPart.HasPart()) return true;
    if (FSkinPart.Part->GetStateCount() > 1) return true;
    return FGlyphSkinPart.HasPart() && FGlyphSkinPart.Part->GetStateCount() > 1;
}

void TFSCustomButton::SetPressed(bool Value)
{
    if (FPressed == Value) return;
    FPressed = Value;
    if (RepaintNeeded()) Invalidate();
}

void TFSCustomButton::CreateParams(TCreateParams &Params)
{
    inherited::CreateParams(Params);
    // CS_PARENTDC is added to the window class style.
    Params.WindowClass.style |= CS_PARENTDC;
    // A quick second click is a second press, and clicks again.
    if (!ComponentState().Contains(csDesigning)) Params.WindowClass.style &= ~UINT(CS_DBLCLKS);
}

void TFSCustomButton::CreateWnd()
{
    inherited::CreateWnd();
    // The window's UI state is initialised as soon as it exists. PaintLook reads it through
    // FocusCuesVisible and AccelCuesVisible.
    Perform(WM_CHANGEUISTATE, MAKEWPARAM(UIS_INITIALIZE, 0), 0);
}

void TFSCustomButton::Loaded()
{
    inherited::Loaded();
    ApplyBodySkin();
    ApplyGlyphSkin();
}

void TFSCustomButton::MouseDown(TMouseButton Button, TShiftState Shift, int X, int Y)
{
    inherited::MouseDown(Button, Shift, X, Y);
    // Only the left button presses the button. Others just reach the inherited handler.
    if (Button != mbLeft) return;
    // Focus is taken first, and then the button is marked key-active and pressed.
    if (CanFocus() && !Focused()) SetFocus();
    FKeyActive = true;
    SetPressed(true);
}

bool TFSCustomButton::AnswersDialogKey(const TMessage &Message) const
{
    // Any Shift, Ctrl or Alt state, or a button that cannot take focus, leaves the key to others.
    if (!KeyDataToShiftState(Message.LParam).Empty() || !CanFocus()) return false;
    if (Message.WParam == VK_ESCAPE) return FCancel;
    if (Message.WParam != VK_RETURN) return false;
    // A key-active button, which is the one being focused or pressed, always answers Enter.
    if (FKeyActive) return true;
    if (!FDefault) return false;
    // Enter belongs to the focused button when a button has the focus: the default button
    // answers only while the focus is elsewhere (an edit, a list).
    TCustomForm *form = GetParentForm(const_cast<TFSCustomButton *>(this));
    auto *focused = form ? dynamic_cast<TFSCustomButton *>(form->ActiveControl()) : nullptr;
    // Example: with focus in an edit, the active control is no TFSCustomButton, so the default
    // button clicks. With another button focused, that button answers instead.
    return !focused || focused == this || !focused->Focused();
}

void TFSCustomButton::Dispatch(TMessage &Message)
{
    switch (Message.Msg) {
    case CM_DIALOGKEY:
        if (AnswersDialogKey(Message)) {
            Click();
            Invalidate();
            // A result of 1 tells the sender the key was used.
            Message.Result = 1;
            return;
        }
        break;
    case CM_DIALOGCHAR:
        // The character must match the caption's accelerator, and the button must be able to take
        // focus.
        if (IsAccel(WORD(Message.WParam), Caption()) && CanFocus()) {
            Click();
            Message.Result = 1;
            return;
        }
        break;
    case CM_ENABLEDCHANGED:
        inherited::Dispatch(Message);
        // Disabling drops the key-active and pressed states, so a later enable starts unpressed.
        if (!Enabled()) {
            FKeyActive = false;
            SetPressed(false);
        }
        Invalidate();
        return;
    // LParam names the control taking focus. Only a TFSCustomButton there changes FKeyActive, and
    // any other control leaves it as it is.
    case CM_FOCUSCHANGED: {
        inherited::Dispatch(Message);
        auto *sender = reinterpret_cast<TObject *>(Message.LParam);
        if (auto *button = dynamic_cast<TFSCustomButton *>(sender)) {
            const bool active = button == this;
            if (active != FKeyActive) {
                FKeyActive = active;
                Invalidate();
            }
        }
        return;
    }
    case CM_MOUSEENTER:
        inherited::Dispatch(Message);
        if (RepaintNeeded()) Invalidate();
        return;
    case CM_MOUSELEAVE:
        inherited::Dispatch(Message);
        // The pressed flag is cleared directly, not through SetPressed.
        FPressed = false;
        if (RepaintNeeded()) Invalidate();
        return;
    case CM_TEXTCHANGED:
        inherited::Dispatch(Message);
        Invalidate();
        return;
    case CM_SKINCHANGED:
        inherited::Dispatch(Message);
        ApplyBodySkin();
        ApplyGlyphSkin();
        return;
    case WM_SETFOCUS:
        // FKeyActive is set before the inherited handler runs, so any repaint it causes already
        // shows the key-active look.
        FKeyActive = Enabled();
        inherited::Dispatch(Message);
        if (Focused()) Invalidate();
        return;
    case WM_KILLFOCUS:
        FKeyActive = false;
        inherited::Dispatch(Message);
        // Repaint draws at once instead of waiting for the next paint cycle.
        if (!Focused()) Repaint();
        return;
    case WM_LBUTTONUP:
        inherited::Dispatch(Message);
        SetPressed(false);
        return;
    case WM_ERASEBKGND:
        EraseBackground(Message);
        return;
    case WM_UPDATEUISTATE:
        inherited::Dispatch(Message);
        // Only setting or clearing cue flags changes what PaintLook draws.
        if (LOWORD(Message.WParam) == UIS_SET || LOWORD(Message.WParam) == UIS_CLEAR) Invalidate();
        return;
    case CN_COMMAND:
        // Notification code 0 is BN_CLICKED. The message is not passed on.
        if (HIWORD(Message.WParam) == 0) Click();
        return;
    case CN_KEYDOWN:
        inherited::Dispatch(Message);
        // Space presses on key down and clicks on key up, with the release following the click.
        if (Message.WParam == VK_SPACE) SetPressed(true);
        return;
    case CN_KEYUP:
        inherited::Dispatch(Message);
        if (Message.WParam == VK_SPACE) {
            Click();
            SetPressed(false);
        }
        return;
    }
    inherited::Dispatch(Message);
}

void TFSCustomButton::EraseBackground(TMessage &Message)
{
    // Skinned or unthemed buttons handle the erase here. A themed face without a body part draws
    // its background in DrawButtonFace.
    if (FSkinPart.HasPart() || !ThemeServices()->ThemesEnabled()) {
        if (!FTransparent) {
            inherited::Dispatch(Message);
            return;
        }
        // A double-buffered button is erased once, by its own buffer's erase.
        if (!DoubleBuffered() || Message.WParam == WPARAM(Message.LParam))
            DrawParentBackground(this, reinterpret_cast<HDC>(Message.WParam));
    }
    // Without a body part the themed face draws the parent's background itself.
    Message.Result = 1;
}

void TFSCustomButton::Paint()
{
    TCanvas *c = Canvas();
    const TRect client = ClientRect();
    const bool hot = MouseInClient();
    const bool focused = Focused();
    // The animator is created on the first paint and reused afterwards.
    if (!FFadeAnimator) FFadeAnimator = new TControlSkinFadeAnimator(this, true);
    FFadeAnimator->UpdateState(Enabled(), hot, FPressed, focused);
    // When BeginPaint returns false, PaintLook is not called for this paint.
    if (!FFadeAnimator->BeginPaint(c, client)) return;
    try {
        PaintLook(c, hot, focused);
    } catch (...) {
        // EndPaint(false) is called before the exception is rethrown.
        FFadeAnimator->EndPaint(false);
        throw;
    }
    FFadeAnimator->EndPaint(true);
}

void TFSCustomButton::PaintLook(TCanvas *C, bool Hot, bool Focused)
{
    const TRect client = ClientRect();
    // The pressed look shows only while the mouse is over the button.
    const bool down = Hot && FPressed;
    // DownOffset moves glyph and caption one pixel right and down.
    const int shift = down && FDownOffset ? 1 : 0;
    C->SetFont(Font());

    TSkinItemState *body =
        FSkinPart.Part ? FSkinPart.Part->SelectStateEx(Enabled(), Hot, down, Focused || FDefault) : nullptr;
    FSkinPart.UpdateAnimator(body, true);
    if (body) {
        body->Font.ApplyTo(C->Font());
        // When the state draws nothing, DrawDesignFrame outlines the button, which it does only in
        // the designer.
        if (!body->Draw(C, client, FSkinPart.FrameIndex())) DrawDesignFrame(this, C);
    } else {
        // Without a body state, the system push button is drawn with Transparent on, and disabled
        // text turns grey.
        DrawButtonFace(this, C->Handle(), client, Enabled(), Hot, down, Focused, FDefault, true);
        if (!Enabled()) C->Font()->SetColor(clGrayText);
    }

    UINT flags = ButtonAlignmentFlags(FAlignment, FVerticalAlignment) | DT_EXPANDTABS;
    // Accelerator underlines are hidden while the window's UI state hides them.
    if (HandleAllocated() && !AccelCuesVisible(WindowHandle())) flags |= DT_HIDEPREFIX;
    String caption = Caption();
    TSize text(0, 0);
    if (!caption.empty()) {
        // DT_CALCRECT measures within the client width and returns the caption's needed size in r.
        TRect r(0, 0, client.Width(), 0);
        C->TextRect(r, caption, flags | DT_CALCRECT);
        text = TSize(r.Width(), r.Height());
    }
    const TSize glyph = ButtonGlyphSize(FGlyph, FGlyphSkinPart);
    // Spacing applies only between a caption and a non-empty glyph.
    const int spacing = !caption.empty() && glyph.cx != 0 && glyph.cy != 0 ? FSpacing : 0;
    int gx = 0, gy = 0, tx = 0, ty = 0;
    CalcButtonLayout(FLayout, FAlignment, FVerticalAlignment, Width(), Height(), glyph.cx, glyph.cy, text.cx,
                     text.cy, shift, FMargin, spacing, gx, gy, tx, ty);

    DrawGlyphAt(C, gx, gy, Hot, down, Focused);
    // A clear brush keeps the caption from painting over the face behind it.
    C->Brush()->SetStyle(bsClear);
    if (!caption.empty()) {
        // The caption is drawn in exactly the rectangle measured above, at its laid-out position.
        TRect r(tx, ty, tx + text.cx, ty + text.cy);
        C->TextRect(r, caption, flags);
    }
    if (Focused && HandleAllocated() && FocusCuesVisible(WindowHandle())) {
        // The focus rectangle is inset 3 pixels on each side.
        DrawFocusRectOn(C, TRect(client.Left + 3, client.Top + 3, client.Right - 3, client.Bottom - 3));
    }
}

void TFSCustomButton::DrawGlyphAt(TCanvas *C, int X, int Y, bool Hot, bool Down, bool Focused)
{
    // A picture glyph takes precedence over the glyph skin part.
    if (PictureHasGraphic(FGlyph)) {
        DrawButtonPicture(C, FGlyph, X, Y, Enabled());
        return;
    }
    if (!FGlyphSkinPart.Part) return;
    DrawGlyphState(C, FGlyphSkinPart, FGlyphSkinPart.Part->SelectStateEx(Enabled(), Hot, Down, Focused || FDefault), X,
                   Y);
}

// ---- TFSButton ------------------------------------------------------------------------------------

void TFSButton::Publish(TClassPublisher &p)
{
    // Each property name is bound to its getter and setter, and these names are what the publisher
    // exposes.
    p.Property(L"SkinName", &TFSButton::SkinName, &TFSButton::SetSkinName);
    p.Property(L"GlyphSkinName", &TFSButton::GlyphSkinName, &TFSButton::SetGlyphSkinName);
    p.Property(L"Glyph", &TFSButton::Glyph, &TFSButton::SetGlyph);
    p.Property(L"Layout", &TFSButton::Layout, &TFSButton::SetLayout);
    p.Property(L"Alignment", &TFSButton::Alignment, &TFSButton::SetAlignment);
    p.Property(L"VerticalAlignment", &TFSButton::VerticalAlignment, &TFSButton::SetVerticalAlignment);
    p.Property(L"Margin", &TFSButton::Margin, &TFSButton::SetMargin);
    p.Property(L"Spacing", &TFSButton::Spacing, &TFSButton::SetSpacing);
    p.Property(L"DownOffset", &TFSButton::DownOffset, &TFSButton::SetDownOffset);
    p.Property(L"Transparent", &TFSButton::Transparent, &TFSButton::SetTransparent);
    p.Property(L"Default", &TFSButton::Default, &TFSButton::SetDefault);
    p.Property(L"Cancel", &TFSButton::Cancel, &TFSButton::SetCancel);
    p.Property(L"ModalResult", &TFSButton::ModalResult, &TFSButton::SetModalResult);
}
