// The label that can act as a hyperlink (colour and underline follow the mouse, a click opens its
// target through the shell) and can draw a second, separately clickable text after its caption.
#pragma once
#include "StdCtrls.h"

VCL_ENUM(THyperLinkUnderlineType, hlNever, hlAlways, hlCover)

// Opens a path or URL with the shell's "open" verb (SW_SHOW) through the replaceable shell
// function, with the hourglass cursor meanwhile. False for an empty target or when the shell
// answered 32 or less.
bool OpenTarget(const String &Target);

class TFSLabel : public TLabel {
    VCL_CLASS(TFSLabel, TLabel)
public:
    explicit TFSLabel(TComponent *AOwner = nullptr);
    static void Publish(TClassPublisher &p);

    // On the second text only OnTrailLabelClick; otherwise OnClick, and a link without an OnClick
    // handler opens HyperLink (or, when that is empty, Caption).
    void Click() override;

    bool IsHyperLink() const { return FIsHyperLink; }
    void SetIsHyperLink(bool Value);
    // Empty: the caption is the target.
    String HyperLink() const { return FHyperLink; }
    void SetHyperLink(const String &Value);
    THyperLinkUnderlineType UnderLineType() const { return FUnderLineType; }
    void SetUnderLineType(THyperLinkUnderlineType Value);
    // clNone keeps the font's own colour.
    TColor ActiveFontColor() const { return FActiveFontColor; }
    void SetActiveFontColor(TColor Value);
    TColor InactiveFontColor() const { return FInactiveFontColor; }
    void SetInactiveFontColor(TColor Value);
    String TrailLabel() const { return FTrailLabel; }
    void SetTrailLabel(const String &Value);
    int TrailSpacing() const { return FTrailSpacing; }
    void SetTrailSpacing(int Value);

    bool MouseInside() const { return FMouseInside; }
    bool TrailHot() const { return FTrailHot; }
    int TrailWidth() const { return FTrailWidth; }
    int TrailHeight() const { return FTrailHeight; }
    // Colour and underline of a link for the hot look (nothing for a plain or disabled label).
    void ApplyLinkFont(TFont *Font, bool Hot) const;

    TNotifyEvent OnTrailLabelClick;

protected:
    void Dispatch(TMessage &Message) override;
    void MouseMove(TShiftState Shift, int X, int Y) override;
    void DoDrawText(TRect &Rect, UINT Flags) override;

private:
    void DrawTextOnce(TRect &Rect, String &Text, UINT Flags);

    THyperLinkUnderlineType FUnderLineType = hlCover;
    bool FIsHyperLink = false;
    bool FMouseInside = false;
    String FHyperLink;
    TColor FActiveFontColor = TColor(0x0000CC);
    TColor FInactiveFontColor = TColor(0x990000);
    String FTrailLabel;
    int FTrailSpacing = 10;
    int FTrailWidth = 0, FTrailHeight = 0;
    bool FTrailHot = false;
};
