/*
 * Implements a label that can act as a hyperlink and show a second clickable "trail" text at its
 * right edge. Mouse messages keep FMouseInside and FTrailHot up to date, DoDrawText reads them to
 * pick link colours and underlines for each of the two texts, and Click uses FTrailHot to decide
 * which action runs. Changing a setter invalidates the label only when the change can be seen.
 * OpenTarget opens a link target through the shell.
 */
#include "FSExtCtrls.h"
#include "FSButton.h"
#include "WideFileUtils.h"

namespace {

// Registers TFSLabel when the program starts, so it can be created by class name.
const bool kRegistered = [] {
    RegisterClasses({TFSLabel::StaticClass()});
    return true;
}();

} // namespace

// Returns false for an empty target. Otherwise it shows the hourglass cursor while the shell opens
// the target, and returns whether the shell's result is above 32, the Win32 convention for
// success.
bool OpenTarget(const String &Target)
{
    if (Target.empty()) return false;
    const TCursor saved = Screen ? Screen->Cursor() : crDefault;
    if (Screen) Screen->SetCursor(crHourGlass);
    int result = 0;
    try {
        result = WideShellExecute(nullptr, L"open", Target, String(), String(), SW_SHOW);
    } catch (...) {
        if (Screen) Screen->SetCursor(saved);
        throw;
    }
    if (Screen) Screen->SetCursor(saved);
    return result > 32;
}

TFSLabel::TFSLabel(TComponent *AOwner) : TLabel(AOwner) { SetShowAccelChar(false); }

void TFSLabel::Publish(TClassPublisher &p)
{
    p.Property(L"IsHyperLink", &TFSLabel::IsHyperLink, &TFSLabel::SetIsHyperLink);
    p.Property(L"HyperLink", &TFSLabel::HyperLink, &TFSLabel::SetHyperLink);
    p.Property(L"UnderLineType", &TFSLabel::UnderLineType, &TFSLabel::SetUnderLineType);
    p.Property(L"ActiveFontColor", &TFSLabel::ActiveFontColor, &TFSLabel::SetActiveFontColor, L"TColor");
    p.Property(L"InactiveFontColor", &TFSLabel::InactiveFontColor, &TFSLabel::SetInactiveFontColor, L"TColor");
    p.Property(L"TrailLabel", &TFSLabel::TrailLabel, &TFSLabel::SetTrailLabel);
    p.Property(L"TrailSpacing", &TFSLabel::TrailSpacing, &TFSLabel::SetTrailSpacing);
    p.Property(L"OnTrailLabelClick", &TFSLabel::OnTrailLabelClick, &TFSLabel::OnTrailLabelClick);
}

void TFSLabel::Click()
{
    // A click on the hot trail text runs only OnTrailLabelClick. The inherited click and the link
    // do not run.
    if (OnTrailLabelClick && FTrailHot) {
        OnTrailLabelClick(this);
        return;
    }
    inherited::Click();
    // A handler of its own decides what a click does.
    if (!FIsHyperLink || OnClick) return;
    // Opens HyperLink, or the caption when HyperLink is empty.
    OpenTarget(!FHyperLink.empty() ? FHyperLink : Caption());
}

void TFSLabel::SetIsHyperLink(bool Value)
{
    if (FIsHyperLink == Value) return;
    FIsHyperLink = Value;
    SetCursor(Value ? crHandPoint : crDefault);
    Invalidate();
}

void TFSLabel::SetHyperLink(const String &Value)
{
    if (FHyperLink == Value) return;
    FHyperLink = Value;
    Invalidate();
}

void TFSLabel::SetUnderLineType(THyperLinkUnderlineType Value)
{
    if (FUnderLineType == Value) return;
    FUnderLineType = Value;
    // ApplyLinkFont ignores the underline type on a label that is not a link, so only a link needs
    // repainting.
    if (FIsHyperLink) Invalidate();
}

void TFSLabel::SetActiveFontColor(TColor Value)
{
    if (FActiveFontColor == Value) return;
    FActiveFontColor = Value;
    // The active colour only shows while the mouse is inside, and the inactive colour only while
    // it is outside.
    if (FMouseInside) Invalidate();
}

void TFSLabel::SetInactiveFontColor(TColor Value)
{
    if (FInactiveFontColor == Value) return;
    FInactiveFontColor = Value;
    if (!FMouseInside) Invalidate();
}

void TFSLabel::SetTrailLabel(const String &Value)
{
    if (FTrailLabel == Value) return;
    FTrailLabel = Value;
    Invalidate();
    // The measured width includes the trail text, so AutoSize bounds are recalculated.
    AdjustBounds();
}

void TFSLabel::SetTrailSpacing(int Value)
{
    if (FTrailSpacing == Value) return;
    FTrailSpacing = Value;
    Invalidate();
    AdjustBounds();
}

void TFSLabel::ApplyLinkFont(TFont *Font, bool Hot) const
{
    // A disabled label, or one that is not a link, keeps its own font. The colour clNone also
    // leaves the font colour unchanged.
    if (!FIsHyperLink || !Enabled()) return;
    const TColor color = Hot ? FActiveFontColor : FInactiveFontColor;
    if (color != clNone) Font->SetColor(color);
    TFontStyles style = Font->Style();
    if (FUnderLineType == hlAlways || (FUnderLineType == hlCover && Hot)) style.Include(fsUnderline);
    else style.Exclude(fsUnderline);
    Font->SetStyle(style);
}

void TFSLabel::Dispatch(TMessage &Message)
{
    switch (Message.Msg) {
    case CM_MOUSEENTER:
        inherited::Dispatch(Message);
        // Only a message whose LParam is 0 changes the hover state.
        if (Message.LParam != 0) return;
        FMouseInside = true;
        if (FIsHyperLink) Invalidate();
        return;
    case CM_MOUSELEAVE:
        inherited::Dispatch(Message);
        if (Message.LParam != 0) return;
        FMouseInside = false;
        // Leaving the label also ends the trail hover, so the trail does not stay highlighted.
        FTrailHot = false;
        if (FIsHyperLink) Invalidate();
        return;
    case CM_ENABLEDCHANGED:
        inherited::Dispatch(Message);
        // A disabled label measures one pixel wider and taller (see DrawTextOnce), so its bounds
        // are recalculated.
        AdjustBounds();
        return;
    case CM_HINTSHOW: {
        auto *info = reinterpret_cast<THintInfo *>(Message.LParam);
        // An empty hint for this label shows the caption. The message is then handled here and not
        // passed on.
        if (info && info->HintControl == this && info->HintStr.empty()) {
            info->HintStr = Caption();
            Message.Result = 0;
            return;
        }
        break;
    }
    }
    inherited::Dispatch(Message);
}

void TFSLabel::MouseMove(TShiftState Shift, int X, int Y)
{
    inherited::MouseMove(Shift, X, Y);
    const TRect client = ClientRect();
    // The trail is hot over the rightmost FTrailWidth pixels of the client area. For example, with
    // Right 100 and a trail 30 wide, that is X from 70 to 99.
    const bool hot = client.Contains(TPoint(X, Y)) && X >= client.Right - FTrailWidth;
    if (hot == FTrailHot) return;
    FTrailHot = hot;
    Invalidate();
}

void TFSLabel::DrawTextOnce(TRect &Rect, String &Text, UINT Flags)
{
    TCanvas *c = Canvas();
    if (Enabled()) {
        c->TextRect(Rect, Text, Flags);
        return;
    }
    // Embossed: highlight one pixel down and right, shadow in place.
    const TColor color = c->Font()->Color();
    TRect shifted = Rect;
    shifted.Offset(1, 1);
    c->Font()->SetColor(clBtnHighlight);
    c->TextRect(shifted, Text, Flags);
    c->Font()->SetColor(clBtnShadow);
    c->TextRect(Rect, Text, Flags);
    c->Font()->SetColor(color);
    // The shifted highlight makes the drawn text one pixel bigger in each direction, so the
    // measured rectangle grows to match.
    if (Flags & DT_CALCRECT) {
        Rect.Right += 1;
        Rect.Bottom += 1;
    }
}

void TFSLabel::DoDrawText(TRect &Rect, UINT Flags)
{
    TCanvas *c = Canvas();
    const bool measuring = (Flags & DT_CALCRECT) != 0;
    String text = GetLabelText();
    // An empty caption, or a lone "&" that draws nothing, is measured as a space so the label
    // keeps the height of one line.
    if (measuring && (text.empty() || (ShowAccelChar() && text == L"&"))) text += L" ";
    if (!ShowAccelChar()) Flags |= DT_NOPREFIX;
    Flags = DrawTextBiDiModeFlags(Flags);
    c->SetFont(Font());
    // The main text uses the active look only while the mouse is inside and not over the trail.
    ApplyLinkFont(c->Font(), FMouseInside && !FTrailHot);

    if (EllipsisPosition() != epNone && !AutoSize()) {
        Flags &= ~UINT(DT_EXPANDTABS);
        switch (EllipsisPosition()) {
        case epPathEllipsis: Flags |= DT_PATH_ELLIPSIS; break;
        case epEndEllipsis: Flags |= DT_END_ELLIPSIS; break;
        case epWordEllipsis: Flags |= DT_WORD_ELLIPSIS; break;
        default: break;
        }
        if (WordWrap() && (EllipsisPosition() == epEndEllipsis || EllipsisPosition() == epWordEllipsis)) {
            // Wrapped text is cut word by word until it fits, then ends in "...".
            const String dots = L"...";
            const int dotsWidth = c->TextWidth(dots);
            String cut = text;
            bool shortened = false;
            while (!cut.empty()) {
                TRect r = Rect;
                r.Right -= dotsWidth;
                String probe = cut + dots;
                c->TextRect(r, probe, Flags | DT_CALCRECT);
                // Stops once the text fits the client height or takes no more than one font
                // height. If every word is cut away, the text stays unchanged.
                if (r.Height() <= ClientHeight() || r.Height() <= Font()->Height()) break;
                cut = CutLastWord(cut);
                shortened = true;
            }
            if (shortened && !cut.empty()) text = cut + dots;
        }
    }

    // The trail's flags are taken before an end ellipsis can be added, so the trail text is never
    // shortened.
    const UINT trailFlags = Flags;
    if (!FTrailLabel.empty()) {
        const TSize extent = c->TextExtent(FTrailLabel);
        FTrailWidth = extent.cx;
        FTrailHeight = extent.cy;
        if (!measuring) {
            // For example, with Rect 0..200, a trail 40 wide and spacing 4, the main text gets
            // 0..156 and the trail is drawn at 160..200.
            Rect.Right -= FTrailWidth + FTrailSpacing;
            if (EllipsisPosition() == epNone && c->TextWidth(text) > Rect.Width()) Flags |= DT_END_ELLIPSIS;
        }
    }

    DrawTextOnce(Rect, text, Flags);

    if (!FTrailLabel.empty()) {
        c->SetFont(Font());
        ApplyLinkFont(c->Font(), FTrailHot);
        if (!measuring) {
            TRect trail(Rect.Right + FTrailSpacing, Rect.Top, Rect.Right + FTrailSpacing + FTrailWidth, Rect.Bottom);
            String t = FTrailLabel;
            DrawTextOnce(trail, t, trailFlags);
        }
        // While drawing, this gives Rect back its width. While measuring, it adds the trail to the
        // measured width.
        Rect.Right += FTrailWidth + FTrailSpacing;
    }
}
