// The menu painter: gives the menus of the form that owns it a flat owner-drawn look (white item
// area, icon column, framed selection bar, drawn check and radio marks, greyed and shadowed
// glyphs, a lighter shortcut column, a raised look for the selected menu-bar item and an optional
// picture strip beside top-level pop-up lists). Nothing happens until Active is set.
//
//   auto *style = Create<TFSMenuStyle>(form);   // owned by the form whose menus it paints
//   style->SetActive(true);
#pragma once
#include "Forms.h"
#include "Menus.h"

class TFSMenuStyle : public TComponent {
    VCL_CLASS(TFSMenuStyle, TComponent)
public:
    explicit TFSMenuStyle(TComponent *AOwner = nullptr);
    ~TFSMenuStyle() override;
    // Takes the handlers off the owner's menus.
    void BeforeDestruction() override;
    static void Publish(TClassPublisher &p);

    // Switching it installs or removes the handlers over the owner's main and pop-up menus and
    // redraws the owner form's menu bar (not while designing).
    bool Active() const { return FActive; }
    void SetActive(bool Value);
    TFont *Font() const { return FFont; }
    // Copies the font and redraws the owner form's menu bar.
    void SetFont(TFont *Value);
    bool DrawSelect() const { return FDrawSelect; }
    void SetDrawSelect(bool Value) { FDrawSelect = Value; }
    int IconWidth() const { return FIconWidth; }
    void SetIconWidth(int Value) { FIconWidth = Value; }
    // Replace drawing handlers the items already have (else only unassigned ones are set).
    bool OverrideOwnerDraw() const { return FOverrideOwnerDraw; }
    void SetOverrideOwnerDraw(bool Value) { FOverrideOwnerDraw = Value; }
    // Stored only.
    bool AutoDetect() const { return FAutoDetect; }
    void SetAutoDetect(bool Value) { FAutoDetect = Value; }
    TColor Color() const { return FColor; }
    void SetColor(TColor Value) { FColor = Value; }
    // Stored only: nothing is drawn in it.
    TColor IconBackColor() const { return FIconBackColor; }
    void SetIconBackColor(TColor Value) { FIconBackColor = Value; }
    TColor MenuBarColor() const { return FMenuBarColor; }
    void SetMenuBarColor(TColor Value) { FMenuBarColor = Value; }
    TColor SelectColor() const { return FSelectColor; }
    void SetSelectColor(TColor Value) { FSelectColor = Value; }
    TColor SelectBorderColor() const { return FSelectBorderColor; }
    void SetSelectBorderColor(TColor Value) { FSelectBorderColor = Value; }
    TColor SelectFontColor() const { return FSelectFontColor; }
    void SetSelectFontColor(TColor Value) { FSelectFontColor = Value; }
    TColor DisabledColor() const { return FDisabledColor; }
    void SetDisabledColor(TColor Value) { FDisabledColor = Value; }
    TColor SeparatorColor() const { return FSeparatorColor; }
    void SetSeparatorColor(TColor Value) { FSeparatorColor = Value; }
    TColor CheckedColor() const { return FCheckedColor; }
    void SetCheckedColor(TColor Value) { FCheckedColor = Value; }
    TColor TransparentColor() const { return FTransparentColor; }
    void SetTransparentColor(TColor Value) { FTransparentColor = Value; }
    TAlignment GlyphAlign() const { return FGlyphAlign; }
    void SetGlyphAlign(TAlignment Value) { FGlyphAlign = Value; }
    TVerticalAlignment GlyphVAlign() const { return FGlyphVAlign; }
    void SetGlyphVAlign(TVerticalAlignment Value) { FGlyphVAlign = Value; }
    // The side-bar picture and its background: made on first read; an empty assignment frees them.
    TBitmap *MenuBarGlyph();
    void SetMenuBarGlyph(TBitmap *Value);
    TBitmap *MenuBarBackGlyph();
    void SetMenuBarBackGlyph(TBitmap *Value);
    bool HasMenuBarGlyph() const;
    bool HasMenuBarBackGlyph() const;
    // SM_CYMENU as last read while drawing a side bar.
    int MenuItemHeight() const { return FMenuItemHeight; }

    TColor CheckFillColor = TColor(0xEDE9E8);
    TColor CheckFillSelectedColor = TColor(0xEDE9E8);

    // The handlers the painter installs (they do nothing unless Active).
    void MeasureItem(TObject *Sender, TCanvas *ACanvas, int &Width, int &Height);
    void DrawItem(TObject *Sender, TCanvas *ACanvas, TRect ARect, bool Selected);
    // True when the event is one of the painter's (any painter's: compared by code).
    static bool IsPainterDraw(const TMenuDrawItemEvent &Event);
    static bool IsPainterMeasure(const TMenuMeasureItemEvent &Event);

protected:
    void Loaded() override;
    void Notification(TComponent *AComponent, TOperation Operation) override;

private:
    struct TGlyphInfo;
    // Install (true) or remove (false) over every menu of the owner.
    void SetHandlers(bool Install);
    void HookItem(TMenuItem *Item, bool Install, bool Recursive);
    // The item, its siblings and their descendants get the handlers (items added later).
    void HookRelatives(TMenuItem *Item);
    void RedrawOwnerMenuBar();
    bool IsBarItem(TMenuItem *Item) const;
    TGlyphInfo GlyphOf(TMenuItem *Item) const;
    // Height a list's items add up to (the side bar's length).
    int ListHeight(TMenuItem *Parent, TCanvas *Canvas);
    bool DrawSideBar(TCanvas *Canvas, int Height);
    void PlaceSideGlyph(TCanvas *Canvas, const TRect &Area);
    void DrawBarLook(TCanvas *Canvas, const TRect &R, bool RightToLeft);
    void DrawGlyph(TCanvas *Canvas, TMenuItem *Item, const TGlyphInfo &Glyph, const TRect &Column, bool Selected,
                   bool RightToLeft);
    void DrawItemText(TCanvas *Canvas, TMenuItem *Item, TRect Area, bool Selected, bool Bar, bool RightToLeft);

    TFont *FFont;
    TBitmap *FMenuBarGlyph = nullptr;
    TBitmap *FMenuBarBackGlyph = nullptr;
    TColor FColor = clWhite;
    TColor FMenuBarColor = clBtnFace;
    TColor FDisabledColor = clBtnShadow;
    TColor FSeparatorColor = clBtnFace;
    TColor FSelectFontColor;
    TColor FSelectColor = TColor(0xEDE9E8);
    TColor FIconBackColor = clBtnFace;
    TColor FSelectBorderColor = clHighlight;
    TColor FCheckedColor = clHighlight;
    TColor FTransparentColor = clFuchsia;
    int FMenuItemHeight = 0;
    int FIconWidth = 24;
    TVerticalAlignment FGlyphVAlign = taAlignTop;
    TAlignment FGlyphAlign = taLeftJustify;
    bool FActive = false;
    bool FDrawSelect = true;
    bool FOverrideOwnerDraw = false;
    bool FAutoDetect = false;
};

// Colour steps of the painter, each through the canvas's nearest colour: Shade darkens red and
// blue by D and green by D - 2 (a negative D lightens); Grey is the mean of the three channels
// plus D (at most 100), at most 240.
TColor MenuShade(TCanvas *Canvas, TColor Color, int D);
TColor MenuGrey(TCanvas *Canvas, TColor Color, int D);
// The menu font as the system reports it (SPI_GETNONCLIENTMETRICS), "MS Sans Serif" taken as
// "Tahoma", in clMenuText.
void GetDefaultMenuFont(TFont *Font);
