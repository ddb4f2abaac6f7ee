// Frame widths of a form and its caption buttons: geometry, mouse states, skin parts and painting
// (with the hover fade and the strip animation of the part being drawn).
#include "FormBase.h"
#include "SkinPaint.h"

// ---- TNCMetrics ---------------------------------------------------------------------------------

void TNCMetrics::Publish(TClassPublisher &p)
{
    p.Property(L"CaptionHeight", &TNCMetrics::CaptionHeight, &TNCMetrics::SetCaptionHeight);
    p.Property(L"Top", &TNCMetrics::Top, &TNCMetrics::SetTop);
    p.Property(L"Left", &TNCMetrics::Left, &TNCMetrics::SetLeft);
    p.Property(L"Right", &TNCMetrics::Right, &TNCMetrics::SetRight);
    p.Property(L"Bottom", &TNCMetrics::Bottom, &TNCMetrics::SetBottom);
}

// Notifications are held back while UpdateCount is above zero, so a batch of changes raises
// neither event until it ends.
void TNCMetrics::Changing()
{
    if (UpdateCount <= 0) OnChanging(this);
}

void TNCMetrics::Changed()
{
    if (UpdateCount <= 0) OnChange(this);
}

// Shared by the property setters. An equal value raises no events; a new one is framed by Changing
// before the write and Changed after it, so the form keeps its sizes before the widths move.
void TNCMetrics::SetValue(int &Field, int Value)
{
    if (Field == Value) return;
    Changing();
    Field = Value;
    Changed();
}

// Writes all five fields without notifying anyone. Assign and Reset wrap it in one
// Changing/Changed pair, so a whole set fires each event once rather than five times.
void TNCMetrics::SetAll(int Left, int Top, int Right, int Bottom, int CaptionHeight)
{
    FLeft = Left;
    FTop = Top;
    FRight = Right;
    FBottom = Bottom;
    FCaptionHeight = CaptionHeight;
}

void TNCMetrics::Assign(TPersistent *Source)
{
    if (auto *s = dynamic_cast<TNCMetrics *>(Source)) {
        Changing();
        SetAll(s->FLeft, s->FTop, s->FRight, s->FBottom, s->FCaptionHeight);
        Changed();
        return;
    }
    TPersistent::Assign(Source);
}

void TNCMetrics::Reset()
{
    Changing();
    SetAll(DefaultWidth, DefaultWidth, DefaultWidth, DefaultWidth, DefaultCaptionHeight);
    Changed();
}

// ---- TCaptionButton -----------------------------------------------------------------------------

TCaptionButton::TCaptionButton(TBaseForm *AForm) : Form(AForm)
{
    SkinPart.Init(AForm);
}

TCaptionButton::~TCaptionButton()
{
    // The fade animator and the cached icon copy are owned here; Done releases the skin part,
    // pairing the constructor's Init.
    delete FadeAnimator;
    SkinPart.Done();
    if (IconCopy) DestroyIcon(IconCopy);
}

void TCaptionButton::Publish(TClassPublisher &p)
{
    p.Property(L"SkinName", &TCaptionButton::SkinName, &TCaptionButton::SetSkinName);
    p.Property(L"Hint", &TCaptionButton::Hint, &TCaptionButton::SetHint);
}

void TCaptionButton::Assign(TPersistent *Source)
{
    auto *s = dynamic_cast<TCaptionButton *>(Source);
    if (!s) {
        TPersistent::Assign(Source);
        return;
    }
    // Copies geometry, command, state and skin binding, but not hot, pressed, the animators or the
    // icon copy, then repaints the frame once.
    FBoundsRect = s->FBoundsRect;
    SysCommand = s->SysCommand;
    HitCode = s->HitCode;
    OnClick = s->OnClick;
    FEnabled = s->FEnabled;
    FVisible = s->FVisible;
    SkinPart.SkinName = s->SkinPart.SkinName;
    SkinPart.PartId = s->SkinPart.PartId;
    SkinPart.Part = s->SkinPart.Part;
    FormPart = s->FormPart;
    FHint = s->FHint;
    Repaint();
}

void TCaptionButton::Repaint()
{
    // Every change repaints the whole form frame through the form; a button without a form only
    // stores its state.
    if (Form) Form->RefreshFrame(true);
}

void TCaptionButton::SetBoundsRect(const TRect &Value)
{
    TRect r = Value;
    // A right or bottom edge below its start is read as a size: Left 10 and Right 5 give Right 15.
    if (r.Right < r.Left) r.Right = r.Left + r.Right;
    if (r.Bottom < r.Top) r.Bottom = r.Top + r.Bottom;
    FBoundsRect = r;
}

void TCaptionButton::SetHot(bool Value)
{
    if (FHot == Value) return;
    FHot = Value;
    Repaint();
}

void TCaptionButton::SetPressed(bool Value)
{
    if (FPressed == Value) return;
    FPressed = Value;
    Repaint();
}

void TCaptionButton::SetEnabled(bool Value)
{
    if (FEnabled == Value) return;
    FEnabled = Value;
    Repaint();
}

void TCaptionButton::SetVisible(bool Value)
{
    if (FVisible == Value) return;
    FVisible = Value;
    Repaint();
}

TSkinItemPart *TCaptionButton::ResolvedPart() const
{
    // A part named by the button's own skin name wins over the part supplied by the form's skin
    // item.
    return SkinPart.Part ? SkinPart.Part : FormPart;
}

void TCaptionButton::SetSkinName(const TSkinName &Value)
{
    // Clearing the name drops the own part and falls back to the form's part.
    SkinPart.SetSkinName(Value);
    if (SkinPart.SkinName.empty()) {
        SkinPart.Part = nullptr;
        UpdateFromPart();
        return;
    }
    ApplyOwnPart();
}

void TCaptionButton::ApplyOwnPart()
{
    SkinPart.UpdatePart();
    TSkinItemPart *part = SkinPart.Part;
    if (!part) {
        UpdateFromPart();
        return;
    }
    SetVisible(part->Visible);
    SetEnabled(part->Enabled);
    // The position is resolved against the whole window rectangle (0, 0, Width, Height), so bounds
    // are set only once the window exists.
    if (Form && Form->WindowHandle()) SetBoundsRect(part->Position.CalcRect(TRect(0, 0, Form->Width(), Form->Height())));
}

void TCaptionButton::RefreshOwnSkin()
{
    if (!SkinPart.SkinName.empty()) ApplyOwnPart();
}

void TCaptionButton::ApplyFormItem(TSkinItem *Item, int Id)
{
    // A button with its own skin name ignores form skin updates; RefreshOwnSkin handles it.
    if (!SkinPart.SkinName.empty()) return;
    FormPart = Item ? Item->GetPart(Id) : nullptr;
    UpdateFromPart();
}

void TCaptionButton::UpdateFromPart()
{
    if (TSkinItemPart *part = FormPart) {
        // A part without a defined position hides the button even when marked visible; no part at
        // all hides and disables it.
        SetVisible(part->Position.IsDefined() && part->Visible);
        SetEnabled(part->Enabled);
    } else {
        SetVisible(false);
        SetEnabled(false);
    }
}

void TCaptionButton::Click() { OnClick(Form); }

bool TCaptionButton::HitTest(int X, int Y) const
{
    if (!Form) return false;
    TPoint p(X, Y);
    if (!Form->ScreenToWindow(p)) return false;
    return FBoundsRect.Contains(p);
}

bool TCaptionButton::MouseMove(int X, int Y, bool LeftDown)
{
    // Returns whether the point is over the button, so the caller can claim the message; leaving
    // clears the hot look.
    if (!HitTest(X, Y)) {
        SetHot(false);
        return false;
    }
    if (FVisible && FEnabled) {
        SetHot(true);
        // Coming back over the button with the left button up drops a press left over from a drag
        // that went outside.
        if (!LeftDown) SetPressed(false);
    }
    return true;
}

bool TCaptionButton::MouseDown(int X, int Y)
{
    if (!FVisible || !HitTest(X, Y)) return false;
    if (FEnabled) SetPressed(true);
    // A visible hit is claimed, except on a disabled system icon, which is left for the default
    // handling.
    return !(IsSystemIcon && !FEnabled);
}

bool TCaptionButton::MouseUp(int X, int Y, LPARAM LParam)
{
    if (!FVisible || !FEnabled || !HitTest(X, Y)) return false;
    // Acts only when the press began here: a command button sends its system command with the
    // given LParam, others raise OnClick.
    if (FPressed) {
        FPressed = false;
        if (SysCommand != 0) {
            if (Form) Form->Perform(WM_SYSCOMMAND, SysCommand, LParam);
        } else {
            Click();
        }
    }
    return true;
}

void TCaptionButton::StopFade()
{
    if (FadeAnimator) FadeAnimator->Cancel();
}

void TCaptionButton::FadeRepaint(TObject *) { Repaint(); }
void TCaptionButton::FrameRepaint(TObject *) { Repaint(); }

void TCaptionButton::Paint(TCanvas *Canvas)
{
    TSkinItemPart *part = ResolvedPart();
    // No part, a part without states, and the system icon are all drawn directly, with no fade.
    if (!part || !part->HasStates() || IsSystemIcon) {
        DrawButton(Canvas);
        return;
    }
    if (!FadeAnimator)
        FadeAnimator = new TSkinFadeAnimator(this, true, MakeMethod(this, &TCaptionButton::FadeRepaint));
    FadeAnimator->UpdateState(FHot, FPressed, false);
    // False: the fade's frame is composed onto the canvas already.
    const bool paint = FadeAnimator->BeginPaint(Canvas, FBoundsRect);
    try {
        if (paint) DrawButton(Canvas);
    } catch (...) {
        // On an exception the fade ends without keeping the frame, and the error goes on.
        FadeAnimator->EndPaint(false);
        throw;
    }
    FadeAnimator->EndPaint(true);
}

void TCaptionButton::DrawButton(TCanvas *Canvas)
{
    if (!FVisible || FBoundsRect.IsEmpty()) return;
    bool enabled = FEnabled;
    if (IsSystemIcon) {
        // Set quietly: this runs inside the frame's paint.
        FHot = false;
        FPressed = false;
        enabled = true;
    }
    TSkinItemPart *part = ResolvedPart();
    // The pressed look needs both hot and pressed, so a press dragged off the button draws as
    // normal.
    TSkinItemState *state = part ? part->SelectStateEx(enabled, FHot, FHot && FPressed, false) : nullptr;
    if (!SkinPart.Animator) {
        SkinPart.Animator = new TControlSkinFrameAnimator(nullptr, true);
        SkinPart.Animator->OnRepaint = MakeMethod(this, &TCaptionButton::FrameRepaint);
    }
    SkinPart.UpdateAnimator(state, true);
    if (state) {
        state->Draw(Canvas, FBoundsRect, SkinPart.FrameIndex());
        return;
    }
    if (!IsSystemIcon || !Form) return;
    // The form's icon is copied once at 16x16, first from its resource and then by a plain colour
    // copy if that fails. WM_SETICON drops the copy, so the next draw copies the new icon.
    if (!IconCopy) {
        HICON icon = Form->GetIconHandle();
        if (icon) IconCopy = static_cast<HICON>(CopyImage(icon, IMAGE_ICON, 16, 16, LR_COPYFROMRESOURCE));
        if (!IconCopy && icon) IconCopy = static_cast<HICON>(CopyImage(icon, IMAGE_ICON, 16, 16, LR_COLOR));
    }
    if (IconCopy)
        DrawIconEx(Canvas->Handle(), FBoundsRect.Left, FBoundsRect.Top, IconCopy, FBoundsRect.Width(),
                   FBoundsRect.Height(), 0, nullptr, DI_NORMAL);
}
