/*
 * Registers the group box class and draws its skinned frame. The constructor sets the default
 * "GroupBox" skin, and ApplySkin resolves the skin part and copies its transparency. Paint draws
 * either the part's current state or a system frame, then draws the caption over a gap clipped out
 * of the frame. CaptionRect and FrameRect give Paint its layout, and AdjustClientRect moves
 * children below the caption's line. Dispatch re-applies the skin, repaints or realigns when the
 * skin, text, 3D setting or size changes, and takes the caption's accelerator key.
 */
#include "FSGroupBox.h"
#include "FSPanel.h"
#include "SkinPaint.h"

namespace {

// The value itself is unused; the lambda runs once during static initialisation only to register
// the class.
const bool kRegistered = [] {
    RegisterClasses({TFSGroupBox::StaticClass()});
    return true;
}();

// Size of a text in a font, on a memory DC (no window needed).
TSize MeasureText(TFont *Font, const String &Text)
{
    // A memory DC has no window, so the size can be measured before the box has a handle. The
    // earlier font is selected back before the DC is deleted.
    HDC dc = CreateCompatibleDC(nullptr);
    HGDIOBJ old = SelectObject(dc, Font->Handle());
    SIZE s{};
    GetTextExtentPoint32W(dc, Text.c_str(), (int)Text.size(), &s);
    SelectObject(dc, old);
    DeleteDC(dc);
    return TSize(s.cx, s.cy);
}

} // namespace

TFSCustomGroupBox::TFSCustomGroupBox(TComponent *AOwner) : TCustomControl(AOwner)
{
    SetControlStyle(TControlStyle{csAcceptsControls, csCaptureMouse, csClickEvents, csSetCaption, csOpaque,
                                  csDoubleClicks, csReplicatable});
    // Keeps the current position and sets a default size of 185 by 105.
    SetBounds(Left(), Top(), 185, 105);
    FSkin.Init(this);
    FSkin.SetSkinName(L"GroupBox");
    ApplySkin();
}

void TFSCustomGroupBox::SetSkinName(const TSkinName &Value)
{
    // Setting the same name again does nothing. Otherwise the cached part is cleared so that
    // UpdatePart in ApplySkin looks it up again under the new name.
    if (Value == FSkin.GetSkinName()) return;
    FSkin.SetSkinName(Value);
    FSkin.Part = nullptr;
    ApplySkin();
}

void TFSCustomGroupBox::SetTransparent(bool Value)
{
    // FTransparent only stops repeated calls. The getter reads ParentBackground, which
    // SetTransparentStyle changes.
    if (FTransparent == Value) return;
    FTransparent = Value;
    SetTransparentStyle(this, Value);
    Invalidate();
}

void TFSCustomGroupBox::ApplySkin()
{
    FSkin.UpdatePart();
    // Without a part, the box keeps its current transparency and Paint falls back to the system
    // frame.
    if (FSkin.HasPart()) {
        FSkin.ApplyTo(this);
        SetTransparent(FSkin.Part->IsTransparent());
    }
    Invalidate();
}

void TFSCustomGroupBox::CreateParams(TCreateParams &Params)
{
    inherited::CreateParams(Params);
    // CS_PARENTDC lets the window draw with its parent's DC, clipped to the parent rather than to
    // itself.
    Params.WindowClass.style |= CS_PARENTDC;
}

int TFSCustomGroupBox::ZeroHeight() const { return MeasureText(Font(), L"0").cy; }

void TFSCustomGroupBox::AdjustClientRect(TRect &Rect)
{
    inherited::AdjustClientRect(Rect);
    // Example: a "0" 13 pixels high, with Ctl3D, turns a 185 by 105 client area into Left 2, Top
    // 15, Right 183, Bottom 103.
    Rect.Top += ZeroHeight();
    const int inset = Ctl3D() ? 2 : 1;
    Rect.Left += inset;
    Rect.Top += inset;
    Rect.Right -= inset;
    Rect.Bottom -= inset;
}

TRect TFSCustomGroupBox::CaptionRect()
{
    const String caption = Caption();
    if (caption.empty()) return TRect();
    const TSize s = MeasureText(Font(), caption);
    // The caption sits 8 pixels in from the left edge, or from the right edge in right-to-left; a
    // caption 60 wide in a box 185 wide then starts at 117.
    const int x = UseRightToLeftAlignment() ? Width() - s.cx - 8 : 8;
    return TRect(x, 0, x + s.cx, s.cy);
}

TRect TFSCustomGroupBox::FrameRect()
{
    TRect r = ClientRect();
    // The frame's top line runs through the middle of the caption's height. Without a caption that
    // height is 0 and the frame starts at the top.
    r.Top = CaptionRect().Height() / 2;
    return r;
}

void TFSCustomGroupBox::DrawCaption(TCanvas *C, TRect R, UINT Flags)
{
    // A transparent box draws the text over whatever lies behind it. Otherwise the caption's box
    // is filled with Color, which covers the frame line under the text.
    if (Transparent()) {
        C->Brush()->SetStyle(bsClear);
    } else {
        C->Brush()->SetColor(Color());
        C->Brush()->SetStyle(bsSolid);
    }
    String caption = Caption();
    C->TextRect(R, caption, DrawTextBiDiModeFlags(Flags));
}

void TFSCustomGroupBox::Paint()
{
    TCanvas *c = Canvas();
    // No hover tracking: the hot look shows when something else repaints the box.
    TSkinItemState *state = FSkin.Part ? FSkin.Part->SelectState(Enabled(), MouseInClient(), false) : nullptr;
    c->SetFont(Font());
    const String caption = Caption();
    const TRect captionBox = CaptionRect();
    TRect frame = FrameRect();
    HDC dc = c->Handle();
    // The DC state is saved so that the caption's exclusion only clips the frame; RestoreDC brings
    // back the full clip before the caption is drawn.
    const int save = SaveDC(dc);
    // The gap is 2 pixels wider than the caption on each side, so the frame line stops short of
    // the text.
    if (!caption.empty())
        ExcludeClipRect(dc, captionBox.Left - 2, captionBox.Top, captionBox.Right + 2, captionBox.Bottom);
    if (state) {
        // Skin path: the state draws into the frame rectangle with the animator's current frame
        // index, and Paint returns before the system-frame code below.
        FSkin.UpdateAnimator(state, true);
        state->Draw(c, frame, FSkin.FrameIndex());
        RestoreDC(dc, save);
        if (!caption.empty()) DrawCaption(c, captionBox, DT_SINGLELINE);
        return;
    }
    c->Brush()->SetStyle(bsSolid);
    // Etched look: a highlight frame is drawn one pixel down and right, then the shadow frame is
    // drawn at the original place over it.
    if (Ctl3D()) {
        frame.Offset(1, 1);
        c->Brush()->SetColor(clBtnHighlight);
        c->FrameRect(frame);
        frame.Offset(-1, -1);
        c->Brush()->SetColor(clBtnShadow);
        c->FrameRect(frame);
    } else {
        c->Brush()->SetColor(clWindowFrame);
        c->FrameRect(frame);
    }
    RestoreDC(dc, save);
    if (caption.empty()) return;
    // The system path measures the caption again with DT_CALCRECT. For right-to-left it places the
    // caption against frame.Right, which is the client width taken from FrameRect.
    TRect box(0, 0, 0, ZeroHeight());
    String text = caption;
    c->TextRect(box, text, DrawTextBiDiModeFlags(DT_SINGLELINE | DT_CALCRECT));
    const int x = UseRightToLeftAlignment() ? frame.Right - box.Width() - 8 : 8;
    box = TRect(x, 0, x + box.Width(), box.Height());
    DrawCaption(c, box, DT_SINGLELINE);
}

void TFSCustomGroupBox::Dispatch(TMessage &Message)
{
    switch (Message.Msg) {
    case CM_SKINCHANGED:
        inherited::Dispatch(Message);
        ApplySkin();
        return;
    case WM_ERASEBKGND:
        // An opaque box lets the default erase paint its background and reports it as erased. A
        // transparent box gets the parent's background painted instead.
        if (!Transparent()) {
            inherited::Dispatch(Message);
            Message.Result = 1;
        } else {
            EraseTransparentBackground(this, true, Message);
        }
        return;
    case CM_DIALOGCHAR:
        // The caption's accelerator key calls SelectFirst and marks the message handled; any other
        // key goes on to the default handling.
        if (IsAccel(WORD(Message.WParam), Caption()) && CanFocus()) {
            SelectFirst();
            Message.Result = 1;
            return;
        }
        break;
    case CM_TEXTCHANGED:
    // Caption and 3D changes alter both the drawn caption and the client rectangle from
    // AdjustClientRect, so the children are realigned as well.
    case CM_CTL3DCHANGED:
        inherited::Dispatch(Message);
        Invalidate();
        Realign();
        return;
    case WM_SIZE:
        // The whole box is repainted on resize, because the frame and a right-to-left caption both
        // depend on the width.
        inherited::Dispatch(Message);
        Invalidate();
        return;
    }
    inherited::Dispatch(Message);
}

void TFSGroupBox::Publish(TClassPublisher &p)
{
    p.Property(L"SkinName", &TFSGroupBox::SkinName, &TFSGroupBox::SetSkinName);
    p.Property(L"Transparent", &TFSGroupBox::Transparent, &TFSGroupBox::SetTransparent);
}
