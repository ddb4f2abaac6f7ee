// Value classes read from skin documents: margins, placement, font, pen, brush, frame sides,
// shadow, window shape and frame strip, with the word vocabularies of the skin format.
//
// Reading conventions: a missing attribute is empty text; integers and Booleans fall back to
// their defaults on malformed text; a colour that is neither a clXxx name nor a number raises
// EConvertError, which discards the whole document being read.
#pragma once
#include "BmpUtils.h"
#include "Controls.h"
#include "FSxmldom.h"
#include <cstdint>

class TSkinItemState;

enum TControlShapeType { fstNormal, fstRect, fstRoundRect, fstEllipse, fstAuto };
enum TKeepingSizeType { kstUndefine, kstClient, kstWindow };

// ---- Text conversions of the skin format ------------------------------------------------------

int SkinReadInt(const IXMLNodePtr &E, const String &Name, int Default);
bool SkinReadBool(const IXMLNodePtr &E, const String &Name, bool Default);
// Empty text gives Default; other text goes through StringToColor (which may raise).
TColor SkinTextToColor(const String &Text, TColor Default);
TColor SkinReadColor(const IXMLNodePtr &E, const String &Name, TColor Default);
// A character-set identifier ("RUSSIAN_CHARSET"), else an integer; 0 for anything else.
uint8_t SkinTextToCharset(const String &Text);
// A length marked for scaling: value x screen pixels per inch / 96, rounded as MulDiv rounds.
int SkinScaleLength(int Value);

// Word vocabularies (any case); words not listed give 0 (the shadow style: see below).
uint8_t FillModeFromText(const String &Text);         // none/False 1, stretch/True 2, center 3, tile 4, HCenterTile 5, VCenterTile 6
uint8_t TransparentModeFromText(const String &Text);  // Mask 1, Alpha 2
uint8_t StateTypeFromText(const String &Text);        // box/rectangle 1, roundrect 2, ellipse 3, horizontalline 4, verticalline 5
uint8_t ShadowStyleFromText(const String &Text);      // empty/offset 1, double 2, other 0
uint8_t PenStyleFromText(const String &Text);         // the order of TPenStyle
uint8_t BrushStyleFromText(const String &Text);       // the order of TBrushStyle
TControlShapeType ShapeTypeFromText(const String &Text);

// "left,top,width,height" into Rect (right = left + width, bottom = top + height), stored piece by
// piece as read. An empty piece or one that is not an integer (or is -1) stops; true only when all
// four were read.
bool ParseRectText(const String &Text, TRect &Rect);
// The text after the last "." when that dot comes after the last "\" and ":"; else empty.
String ExtractImageType(const String &FileName);

// ---- Value classes ----------------------------------------------------------------------------

// Margins, Padding and Spaces. DefaultScale is fixed by the owner: it is the value of Scale when
// the element does not say.
class TBorderMargins : public TPersistent {
    VCL_CLASS(TBorderMargins, TPersistent)
public:
    explicit TBorderMargins(bool ADefaultScale = false) : Scale(ADefaultScale), DefaultScale(ADefaultScale) {}
    void ReadXML(const IXMLNodePtr &E);
    // Copies all six fields, DefaultScale included.
    void Assign(TPersistent *Source) override;
    bool IsEmpty() const { return Left == 0 && Right == 0 && Top == 0 && Bottom == 0; }
    TMargins AsMargins() const { return TMargins{Left, Right, Top, Bottom}; }

    int Left = 0, Right = 0, Top = 0, Bottom = 0;
    bool Scale;
    bool DefaultScale;
};

// Placement of a part inside a container (RelPos 0..8) or at the control's own place (9 and up).
class TSkinItemPos : public TPersistent {
    VCL_CLASS(TSkinItemPos, TPersistent)
public:
    // Reads every placement attribute again (absent ones take their defaults).
    void ReadXML(const IXMLNodePtr &E);
    void Assign(TPersistent *Source) override;
    // RelPos below 9 or any length set.
    bool IsDefined() const;
    TRect CalcRect(const TRect &Container) const;
    // Sets the control's anchors and bounds by RelPos inside its parent's client area.
    void ApplyToControl(TControl *Control) const;

    uint8_t RelPos = 9;
    int X = 0, Y = 0, X2 = 0, Y2 = 0, Width = 0, Height = 0;
    bool Scale = true;
};

class TSkinFont : public TPersistent {
    VCL_CLASS(TSkinFont, TPersistent)
public:
    // Every Font element sets the style (empty without the words) and marks the font loaded.
    void ReadXML(const IXMLNodePtr &E);
    // From a TSkinFont (Loaded too) or a TFont (Loaded unchanged); either way HasStyle becomes true.
    void Assign(TPersistent *Source) override;
    // Lays the set values over Font: name, colour, size, style (only with HasStyle), charset.
    void ApplyTo(TFont *Font) const;
    void SetStyle(TFontStyles Value) { Style = Value; HasStyle = true; }

    bool HasStyle = false;
    String Name;
    int Size = 0;
    TColor Color = clNone;
    uint8_t Charset = 0;
    bool Loaded = false;
    TFontStyles Style;

protected:
    void AssignTo(TPersistent *Dest) override;
};

class TSkinPen : public TPersistent {
    VCL_CLASS(TSkinPen, TPersistent)
public:
    void ReadXML(const IXMLNodePtr &E);
    void Assign(TPersistent *Source) override;
    bool IsSet() const { return Color != clNone || Style != 0; }

    uint8_t Style = 0;
    int Width = 1;
    TColor Color = clNone;

protected:
    // To a TPen: the colour when set, then style and width.
    void AssignTo(TPersistent *Dest) override;
};

class TSkinBrush : public TPersistent {
    VCL_CLASS(TSkinBrush, TPersistent)
public:
    void ReadXML(const IXMLNodePtr &E);
    void Assign(TPersistent *Source) override;
    bool IsSet() const { return Color != clNone; }

    TColor Color = clNone;
    uint8_t Style = 0;

protected:
    // To a TBrush: the colour when set, then the style.
    void AssignTo(TPersistent *Dest) override;
};

// Sides of a box state; all on unless a Frame element names them.
class TSkinFrames : public TPersistent {
    VCL_CLASS(TSkinFrames, TPersistent)
public:
    void ReadXML(const IXMLNodePtr &E);
    void Assign(TPersistent *Source) override;
    bool AllSides() const { return Left && Top && Right && Bottom; }

    bool Left = true, Top = true, Right = true, Bottom = true;
};

class TSkinShadow : public TPersistent {
    VCL_CLASS(TSkinShadow, TPersistent)
public:
    void ReadXML(const IXMLNodePtr &E);
    void Assign(TPersistent *Source) override;
    bool IsSet() const { return Style != 0 && (X != 0 || Y != 0); }

    int X = 0, Y = 0, X2 = 0, Y2 = 0;
    TColor Color = clNone, Color2 = clNone;
    uint8_t Style = 0;
};

class TSkinControlShape : public TPersistent {
    VCL_CLASS(TSkinControlShape, TPersistent)
public:
    void ReadXML(const IXMLNodePtr &E);
    void Assign(TPersistent *Source) override;

    int Width = 0, Height = 0;   // corner ellipse of fstRoundRect
    TControlShapeType Type = fstNormal;
};

// A state image that is a strip of frames.
class TSkinAnimation : public TPersistent {
    VCL_CLASS(TSkinAnimation, TPersistent)
public:
    explicit TSkinAnimation(TSkinItemState *AState = nullptr) : State(AState) {}
    void ReadXML(const IXMLNodePtr &E);
    // Rect moved to frame Index (down with Arrange, else right); Rect itself for a single frame
    // or an index outside the strip.
    TRect FrameRect(int Index, const TRect &Rect) const;

    TSkinItemState *State;
    int FrameCount = 1;
    int FrameDelay = 10;   // ms between frames
    bool Arrange = false;  // frames stacked downwards
};
