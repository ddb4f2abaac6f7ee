/*
 * Reads skin settings from XML element attributes into small persistent value objects, and
 * converts attribute text into numbers, colours, charsets, DPI-scaled lengths and word codes. Each
 * value type pairs a ReadXML that fills its fields from one element with an Assign that copies
 * from another object of its own type. Font, pen and brush can also copy to and from the matching
 * graphic objects. TSkinItemPos turns its offsets either into a rectangle inside a given client
 * rect or into anchors and bounds on a control. TSkinAnimation picks one frame's rectangle out of
 * a strip of frames.
 */
#include "SkinTypes.h"
#include "Charsets.h"
#include "FSCommon.h"
#include "FSClasses.h"
#include <initializer_list>

// ---- Text conversions -------------------------------------------------------------------------

int SkinReadInt(const IXMLNodePtr &E, const String &Name, int Default)
{
    // StrToIntDef yields Default for any text that is not an integer, empty text included.
    return StrToIntDef(E->GetAttribute(Name), Default);
}

bool SkinReadBool(const IXMLNodePtr &E, const String &Name, bool Default)
{
    // Text that StrToBoolDef cannot read as a boolean yields Default.
    return StrToBoolDef(E->GetAttribute(Name), Default);
}

TColor SkinTextToColor(const String &Text, TColor Default)
{
    const String t = Trim(Text);
    // Blank or whitespace-only text gives Default, and other text is trimmed before StringToColor
    // reads it.
    return t.empty() ? Default : StringToColor(t);
}

TColor SkinReadColor(const IXMLNodePtr &E, const String &Name, TColor Default)
{
    return SkinTextToColor(E->GetAttribute(Name), Default);
}

uint8_t SkinTextToCharset(const String &Text)
{
    int charset = 0;
    // A charset name is tried first and then a plain number, so text that is neither gives 0.
    if (IdentToCharset(Trim(Text), charset)) return (uint8_t)charset;
    return (uint8_t)StrToIntDef(Text, 0);
}

int SkinScaleLength(int Value)
{
    return ScaleForDPI(Value);
}

namespace {

struct TWord {
    const wchar_t *Text;
    uint8_t Code;
};

// Text is trimmed and compared case-insensitively, and the first matching entry wins. Unknown text
// yields Default, which is 0 for every caller in this file.
uint8_t WordCode(const String &Text, std::initializer_list<TWord> Words, uint8_t Default = 0)
{
    const String t = Trim(Text);
    for (const TWord &w : Words)
        if (SameText(t, w.Text)) return w.Code;
    return Default;
}

} // namespace

uint8_t FillModeFromText(const String &Text)
{
    // "none" and "False" both give 1, while "stretch" and "True" both give 2. Empty or
    // unrecognised text gives 0.
    return WordCode(Text, {{L"none", 1}, {L"False", 1}, {L"stretch", 2}, {L"True", 2}, {L"center", 3},
                           {L"tile", 4}, {L"HCenterTile", 5}, {L"VCenterTile", 6}});
}

uint8_t TransparentModeFromText(const String &Text)
{
    return WordCode(Text, {{L"Mask", 1}, {L"Alpha", 2}});
}

uint8_t StateTypeFromText(const String &Text)
{
    // "box" and "rectangle" share code 1.
    return WordCode(Text, {{L"box", 1}, {L"rectangle", 1}, {L"roundrect", 2}, {L"ellipse", 3},
                           {L"horizontalline", 4}, {L"verticalline", 5}});
}

uint8_t ShadowStyleFromText(const String &Text)
{
    // A missing style trims to the empty string and matches the first entry, so it reads as 1, the
    // same as "offset". Only unrecognised words give 0.
    return WordCode(Text, {{L"", 1}, {L"offset", 1}, {L"double", 2}});
}

uint8_t PenStyleFromText(const String &Text)
{
    // "solid" has code 0, which is also the fallback, so unknown or empty text reads as solid.
    return WordCode(Text, {{L"solid", 0}, {L"dash", 1}, {L"dot", 2}, {L"dashdot", 3}, {L"dashdotdot", 4},
                           {L"clear", 5}, {L"insideframe", 6}, {L"userstyle", 7}, {L"alternate", 8}});
}

uint8_t BrushStyleFromText(const String &Text)
{
    // As with pens, unknown or empty text falls back to code 0, the same as "solid".
    return WordCode(Text, {{L"solid", 0}, {L"clear", 1}, {L"horizontal", 2}, {L"vertical", 3}, {L"fdiagonal", 4},
                           {L"bdiagonal", 5}, {L"cross", 6}, {L"diagcross", 7}});
}

TControlShapeType ShapeTypeFromText(const String &Text)
{
    // Unrecognised text yields the enum value 0.
    return (TControlShapeType)WordCode(Text, {{L"Rect", fstRect}, {L"RoundRect", fstRoundRect},
                                              {L"Ellipse", fstEllipse}, {L"Auto", fstAuto}});
}

// Parses "left,top,width,height" and turns the last two into edges. For example, "10,20,30,40"
// gives Left 10, Top 20, Right 40 and Bottom 60. Fields written before a failing piece stay
// changed.
bool ParseRectText(const String &Text, TRect &Rect)
{
    int pos = 1;
    for (int i = 0; i < 4; ++i) {
        String piece;
        ExtractToken(Text, pos, L",", piece);
        if (piece.empty()) return false;
        const int v = StrToIntDef(piece, -1);
        // -1 doubles as the parse-failure marker, so a literal -1 is rejected as well.
        if (v == -1) return false;
        switch (i) {
        case 0: Rect.Left = v; break;
        case 1: Rect.Top = v; break;
        case 2: Rect.Right = Rect.Left + v; break;
        default: Rect.Bottom = Rect.Top + v; break;
        }
    }
    return true;
}

String ExtractImageType(const String &FileName)
{
    // When the last '.', '\' or ':' is a separator, the final name has no extension. "bg.png"
    // gives "png", and "a.d\img" gives an empty string.
    const size_t i = FileName.find_last_of(L".\\:");
    if (i == String::npos || FileName[i] != L'.') return String();
    return FileName.substr(i + 1);
}

// ---- TBorderMargins ---------------------------------------------------------------------------

void TBorderMargins::ReadXML(const IXMLNodePtr &E)
{
    Left = SkinReadInt(E, L"Left", 0);
    Right = SkinReadInt(E, L"Right", 0);
    Top = SkinReadInt(E, L"Top", 0);
    Bottom = SkinReadInt(E, L"Bottom", 0);
    // Margins are read raw and scaled only when Scale holds, and Scale falls back to DefaultScale.
    Scale = SkinReadBool(E, L"Scale", DefaultScale);
    if (Scale) {
        Left = SkinScaleLength(Left);
        Right = SkinScaleLength(Right);
        Top = SkinScaleLength(Top);
        Bottom = SkinScaleLength(Bottom);
    }
}

void TBorderMargins::Assign(TPersistent *Source)
{
    if (auto *s = dynamic_cast<TBorderMargins *>(Source)) {
        Left = s->Left;
        Right = s->Right;
        Top = s->Top;
        Bottom = s->Bottom;
        Scale = s->Scale;
        // DefaultScale is copied too, so later reads on this object use the source's fallback.
        DefaultScale = s->DefaultScale;
        return;
    }
    inherited::Assign(Source);
}

// ---- TSkinItemPos -----------------------------------------------------------------------------

void TSkinItemPos::ReadXML(const IXMLNodePtr &E)
{
    // An empty RelPos becomes 9 and non-numeric text becomes 255. A number is truncated to a byte,
    // so 265 becomes 9. Every value from 9 up means a free position.
    const String rel = Trim(E->GetAttribute(L"RelPos"));
    int v = 0;
    if (rel.empty())
        RelPos = 9;
    else
        RelPos = TryStrToInt(rel, v) ? (uint8_t)v : 255;
    // Unlike the margins, positions scale by default.
    Scale = SkinReadBool(E, L"Scale", true);
    X = SkinReadInt(E, L"X", 0);
    Y = SkinReadInt(E, L"Y", 0);
    X2 = SkinReadInt(E, L"X2", 0);
    Y2 = SkinReadInt(E, L"Y2", 0);
    Width = SkinReadInt(E, L"Width", 0);
    Height = SkinReadInt(E, L"Height", 0);
    if (Scale)
        for (int *length : {&X, &Y, &X2, &Y2, &Width, &Height}) *length = SkinScaleLength(*length);
}

void TSkinItemPos::Assign(TPersistent *Source)
{
    if (auto *s = dynamic_cast<TSkinItemPos *>(Source)) {
        RelPos = s->RelPos;
        X = s->X;
        Y = s->Y;
        X2 = s->X2;
        Y2 = s->Y2;
        Width = s->Width;
        Height = s->Height;
        Scale = s->Scale;
        return;
    }
    inherited::Assign(Source);
}

bool TSkinItemPos::IsDefined() const
{
    // A free position still counts as defined when any offset or size is nonzero.
    return RelPos < 9 || X != 0 || Y != 0 || X2 != 0 || Y2 != 0 || Width != 0 || Height != 0;
}

TRect TSkinItemPos::CalcRect(const TRect &C) const
{
    // RelPos picks the corner or edges that X and Y are measured from. X2 and Y2 are insets from
    // the right and bottom when the rect stretches. For RelPos 3 with C (0,0,100,50), X 5, Y 5,
    // Width 20 and Height 10, the result is (75,35,95,45).
    switch (RelPos) {
    case 1: return TRect(C.Right - X - Width, C.Top + Y, C.Right - X, C.Top + Y + Height);
    case 2: return TRect(C.Left + X, C.Bottom - Y - Height, C.Left + X + Width, C.Bottom - Y);
    case 3: return TRect(C.Right - X - Width, C.Bottom - Y - Height, C.Right - X, C.Bottom - Y);
    case 4: return TRect(C.Left + X, C.Top + Y, C.Left + X + Width, C.Bottom - Y2);
    case 5: return TRect(C.Left + X, C.Top + Y, C.Right - X2, C.Top + Y + Height);
    case 6: return TRect(C.Right - X - Width, C.Top + Y, C.Right - X, C.Bottom - Y2);
    case 7: return TRect(C.Left + X, C.Bottom - Y - Height, C.Right - X2, C.Bottom - Y);
    case 8: return TRect(C.Left + X, C.Top + Y, C.Right - X2, C.Bottom - Y2);
    // RelPos 0 and every free value from 9 up place a fixed-size box from the top-left.
    default: return Bounds(C.Left + X, C.Top + Y, Width, Height);
    }
}

void TSkinItemPos::ApplyToControl(TControl *Control) const
{
    if (!Control) return;
    // A zero Width or Height keeps the control's current size in that direction.
    const int width = Width != 0 ? Width : Control->Width();
    const int height = Height != 0 ? Height : Control->Height();
    TWinControl *parent = Control->Parent();
    // Without a parent or a defined position, the control is only resized, and only when a size
    // was given.
    if (!parent || !IsDefined()) {
        if (Width != 0 || Height != 0) Control->SetBounds(Control->Left(), Control->Top(), width, height);
        return;
    }
    if (RelPos >= 9) {
        Control->SetBounds(Control->Left(), Control->Top(), width, height);
        return;
    }
    // Indexed by RelPos 0..8, each entry anchors the same edges that CalcRect measures from.
    static const TAnchors kAnchors[9] = {
        {akLeft, akTop},           {akTop, akRight},          {akLeft, akBottom},
        {akRight, akBottom},       {akLeft, akTop, akBottom}, {akLeft, akTop, akRight},
        {akTop, akRight, akBottom}, {akLeft, akRight, akBottom}, {akLeft, akTop, akRight, akBottom},
    };
    const TAnchors anchors = kAnchors[RelPos];
    Control->SetAnchors(anchors);
    // Offsets are relative to the parent's client area. For RelPos 8, a client width of 200, X 10
    // and X2 20 give left 10 and width 170.
    int left = Control->Left(), top = Control->Top(), w = width, h = height;
    if (anchors.Contains(akLeft)) left = X;
    if (anchors.Contains(akTop)) top = Y;
    if (anchors.Contains(akRight)) {
        if (anchors.Contains(akLeft))
            w = parent->ClientWidth() - X2 - X;
        else
            left = parent->ClientWidth() - w - X;
    }
    if (anchors.Contains(akBottom)) {
        if (anchors.Contains(akTop))
            h = parent->ClientHeight() - Y2 - Y;
        else
            top = parent->ClientHeight() - h - Y;
    }
    Control->SetBounds(left, top, w, h);
}

// ---- TSkinFont --------------------------------------------------------------------------------

void TSkinFont::ReadXML(const IXMLNodePtr &E)
{
    // Unset attributes leave an empty name, clNone, size 0 and charset 0. ApplyTo skips each of
    // these, so the target font keeps its own values.
    Name = E->GetAttribute(L"Name");
    Size = SkinReadInt(E, L"Size", 0);
    Color = SkinReadColor(E, L"Color", clNone);
    Charset = SkinTextToCharset(E->GetAttribute(L"Charset"));
    TFontStyles style;
    // The lower-cased text is searched for substrings, so any separator works, and "Bold Italic"
    // sets both styles.
    const String words = LowerCase(E->GetAttribute(L"Style"));
    if (words.find(L"bold") != String::npos) style.Include(fsBold);
    if (words.find(L"italic") != String::npos) style.Include(fsItalic);
    if (words.find(L"underline") != String::npos) style.Include(fsUnderline);
    if (words.find(L"strikeout") != String::npos) style.Include(fsStrikeOut);
    SetStyle(style);
    Loaded = true;
}

void TSkinFont::Assign(TPersistent *Source)
{
    if (auto *s = dynamic_cast<TSkinFont *>(Source)) {
        Name = s->Name;
        Size = s->Size;
        Color = s->Color;
        SetStyle(s->Style);
        Charset = s->Charset;
        Loaded = s->Loaded;
        return;
    }
    // Copying from a TFont leaves Loaded as it was.
    if (auto *f = dynamic_cast<TFont *>(Source)) {
        Name = f->Name();
        Size = f->Size();
        Color = f->Color();
        SetStyle(f->Style());
        Charset = f->Charset();
        return;
    }
    inherited::Assign(Source);
}

void TSkinFont::ApplyTo(TFont *Font) const
{
    if (!Font) return;
    if (!Name.empty()) Font->SetName(Name);
    if (Color != clNone) Font->SetColor(Color);
    if (Size != 0) Font->SetSize(Size);
    if (HasStyle) Font->SetStyle(Style);
    if (Charset != 0) Font->SetCharset(Charset);
}

void TSkinFont::AssignTo(TPersistent *Dest)
{
    if (auto *f = dynamic_cast<TFont *>(Dest)) {
        ApplyTo(f);
        return;
    }
    inherited::AssignTo(Dest);
}

// ---- TSkinPen, TSkinBrush ---------------------------------------------------------------------

void TSkinPen::ReadXML(const IXMLNodePtr &E)
{
    // Pen width falls back to 1, and colour falls back to clNone, which AssignTo then leaves
    // unapplied.
    Style = PenStyleFromText(E->GetAttribute(L"Style"));
    Width = SkinReadInt(E, L"Width", 1);
    Color = SkinReadColor(E, L"Color", clNone);
}

void TSkinPen::Assign(TPersistent *Source)
{
    if (auto *s = dynamic_cast<TSkinPen *>(Source)) {
        Style = s->Style;
        Width = s->Width;
        Color = s->Color;
        return;
    }
    if (auto *p = dynamic_cast<TPen *>(Source)) {
        Style = (uint8_t)p->Style();
        Width = p->Width();
        Color = p->Color();
        return;
    }
    inherited::Assign(Source);
}

void TSkinPen::AssignTo(TPersistent *Dest)
{
    if (auto *p = dynamic_cast<TPen *>(Dest)) {
        // Colour is copied only when set, but style and width always overwrite the pen's.
        if (Color != clNone) p->SetColor(Color);
        p->SetStyle((TPenStyle)Style);
        p->SetWidth(Width);
        return;
    }
    inherited::AssignTo(Dest);
}

void TSkinBrush::ReadXML(const IXMLNodePtr &E)
{
    Color = SkinReadColor(E, L"Color", clNone);
    Style = BrushStyleFromText(E->GetAttribute(L"Style"));
}

void TSkinBrush::Assign(TPersistent *Source)
{
    if (auto *s = dynamic_cast<TSkinBrush *>(Source)) {
        Color = s->Color;
        Style = s->Style;
        return;
    }
    if (auto *b = dynamic_cast<TBrush *>(Source)) {
        Color = b->Color();
        Style = (uint8_t)b->Style();
        return;
    }
    inherited::Assign(Source);
}

void TSkinBrush::AssignTo(TPersistent *Dest)
{
    if (auto *b = dynamic_cast<TBrush *>(Dest)) {
        // Colour is copied only when set, but style always overwrites the brush's.
        if (Color != clNone) b->SetColor(Color);
        b->SetStyle((TBrushStyle)Style);
        return;
    }
    inherited::AssignTo(Dest);
}

// ---- TSkinFrames, TSkinShadow, TSkinControlShape, TSkinAnimation ------------------------------

void TSkinFrames::ReadXML(const IXMLNodePtr &E)
{
    // These attribute names are lower-case, unlike most others here, and a missing side reads as
    // false.
    Left = SkinReadBool(E, L"left", false);
    Top = SkinReadBool(E, L"top", false);
    Right = SkinReadBool(E, L"right", false);
    Bottom = SkinReadBool(E, L"bottom", false);
}

void TSkinFrames::Assign(TPersistent *Source)
{
    if (auto *s = dynamic_cast<TSkinFrames *>(Source)) {
        Left = s->Left;
        Top = s->Top;
        Right = s->Right;
        Bottom = s->Bottom;
        return;
    }
    inherited::Assign(Source);
}

void TSkinShadow::ReadXML(const IXMLNodePtr &E)
{
    X = SkinReadInt(E, L"X", 0);
    Y = SkinReadInt(E, L"Y", 0);
    X2 = SkinReadInt(E, L"X2", 0);
    Y2 = SkinReadInt(E, L"Y2", 0);
    Color = SkinReadColor(E, L"Color", clNone);
    Color2 = SkinReadColor(E, L"Color2", clNone);
    // A missing style attribute reads as 1, because an empty string matches the first entry.
    Style = ShadowStyleFromText(E->GetAttribute(L"style"));
}

void TSkinShadow::Assign(TPersistent *Source)
{
    if (auto *s = dynamic_cast<TSkinShadow *>(Source)) {
        X = s->X;
        Y = s->Y;
        X2 = s->X2;
        Y2 = s->Y2;
        Color = s->Color;
        Color2 = s->Color2;
        Style = s->Style;
        return;
    }
    inherited::Assign(Source);
}

void TSkinControlShape::ReadXML(const IXMLNodePtr &E)
{
    Type = ShapeTypeFromText(E->GetAttribute(L"type"));
    // Width and Height are read only for round rects, so other types keep whatever values they
    // held before.
    if (Type == fstRoundRect) {
        Width = SkinReadInt(E, L"width", 0);
        Height = SkinReadInt(E, L"height", 0);
    }
}

void TSkinControlShape::Assign(TPersistent *Source)
{
    if (auto *s = dynamic_cast<TSkinControlShape *>(Source)) {
        Width = s->Width;
        Height = s->Height;
        Type = s->Type;
        return;
    }
    inherited::Assign(Source);
}

void TSkinAnimation::ReadXML(const IXMLNodePtr &E)
{
    FrameCount = SkinReadInt(E, L"FrameCount", 1);
    FrameDelay = SkinReadInt(E, L"FrameDelay", 10);
    const String arrange = Trim(E->GetAttribute(L"Arrange"));
    // Arrange is false for empty text or "Horizontal", and any other word stacks frames
    // vertically.
    Arrange = !(arrange.empty() || SameText(arrange, L"Horizontal"));
}

TRect TSkinAnimation::FrameRect(int Index, const TRect &Rect) const
{
    // With a single frame or an out-of-range index, Rect comes back unchanged. Otherwise frame 2
    // of a horizontal (0,0,16,16) strip is (32,0,48,16).
    if (FrameCount <= 1 || Index < 0 || Index >= FrameCount) return Rect;
    TRect r = Rect;
    if (Arrange)
        r.Offset(0, Index * Rect.Height());
    else
        r.Offset(Index * Rect.Width(), 0);
    return r;
}
