/*
 * Draws owner-drawn main and pop-up menus in a custom style. SetActive installs DrawItem and
 * MeasureItem on the items of the owner's TMainMenu and TPopupMenu components, and later removes
 * only those same handlers. MeasureItem sizes an item from the font, the shortcut and the glyph.
 * DrawItem paints, in this order, an optional side bar for top-level pop-up lists, the background,
 * the selection, the check marks, the glyph and the text. Glyphs are copied into pixel arrays,
 * greyed or shadowed pixel by pixel, and drawn with the key colour left out. Every DrawItem call
 * hooks the item's relatives again, so items added later also get the style.
 */
#include "FSMenuStyle.h"
#include "BmpUtils.h"
#include <algorithm>
#include <cmath>

namespace {

const bool kRegistered = [] {
    RegisterClasses({TFSMenuStyle::StaticClass()});
    return true;
}();

// The colour DrawKeyed leaves out. Shadow copies use it to mark pixels to skip, and greying keeps
// it as it is.
constexpr TColor kGlyphKey = TColor(0xFF00FF);

int Clamp255(int v) { return v < 0 ? 0 : v > 255 ? 255 : v; }

// Rounds to the nearest colour the canvas's device can show. Without a handle the colour comes
// back unchanged.
TColor Nearest(TCanvas *Canvas, COLORREF c)
{
    if (Canvas && Canvas->HandleAllocated()) return TColor(GetNearestColor(Canvas->Handle(), c));
    return TColor(c);
}

// A null pointer and an empty bitmap both count as not set.
bool BitmapSet(const TBitmap *B) { return B && !const_cast<TBitmap *>(B)->Empty(); }

// A 24-bit copy of a picture's pixels (the key colour stays where the picture is transparent).
struct TPixels {
    int W = 0, H = 0;
    std::vector<COLORREF> P;
    COLORREF &At(int x, int y) { return P[size_t(y) * W + x]; }
};

// Reads the bitmap pixel by pixel with GetPixel on its canvas, so the cost grows with the glyph's
// area.
TPixels ReadPixels(TBitmap *B)
{
    TPixels px;
    px.W = B->Width();
    px.H = B->Height();
    px.P.resize(size_t(px.W) * px.H);
    HDC dc = B->Canvas()->Handle();
    for (int y = 0; y < px.H; ++y)
        for (int x = 0; x < px.W; ++x) px.At(x, y) = GetPixel(dc, x, y);
    return px;
}

// Draws pixels at (X, Y), leaving out those of the key colour.
void DrawKeyed(TCanvas *Canvas, TPixels &Px, int X, int Y)
{
    if (Px.W <= 0 || Px.H <= 0) return;
    // The pixels are written into a new 24-bit bitmap and copied at the same size with
    // StretchBltKeyed, which is given the key colour.
    TBitmap b(Px.W, Px.H, pf24bit);
    HDC src = b.Canvas()->Handle();
    for (int y = 0; y < Px.H; ++y)
        for (int x = 0; x < Px.W; ++x) SetPixel(src, x, y, Px.At(x, y));
    StretchBltKeyed(Canvas->Handle(), X, Y, Px.W, Px.H, src, 0, 0, Px.W, Px.H, kGlyphKey);
}

void Line(TCanvas *C, std::initializer_list<TPoint> Points)
{
    // Needs at least one point: the first point is a MoveTo and each later one a LineTo. GDI's
    // LineTo leaves each line's last pixel undrawn.
    auto it = Points.begin();
    C->MoveTo(it->X, it->Y);
    for (++it; it != Points.end(); ++it) C->LineTo(it->X, it->Y);
}

void FillRectIn(TCanvas *C, const TRect &R, TColor Color)
{
    C->Brush()->SetStyle(bsSolid);
    C->Brush()->SetColor(Color);
    C->FillRect(R);
}

} // namespace

// Subtracts D from red and blue but only D-2 from green, clamping each to 0..255; a negative D
// lightens. Example: white with D 70 gives (185, 187, 185) before it is rounded to the nearest
// device colour.
TColor MenuShade(TCanvas *Canvas, TColor Color, int D)
{
    const COLORREF c = ColorToRGB(Color);
    return Nearest(Canvas, RGB(Clamp255(GetRValue(c) - D), Clamp255(GetGValue(c) - D + 2), Clamp255(GetBValue(c) - D)));
}

// Grey from the channel average plus D, with D capped at 100 and the result at 240. Example:
// RGB(30, 60, 90) with D 60 averages 60, giving grey 120.
TColor MenuGrey(TCanvas *Canvas, TColor Color, int D)
{
    const COLORREF c = ColorToRGB(Color);
    if (D > 100) D = 100;
    int v = (GetRValue(c) + GetGValue(c) + GetBValue(c)) / 3 + D;
    if (v > 240) v = 240;
    v = Clamp255(v);
    return Nearest(Canvas, RGB(v, v, v));
}

// Starts from the system's menu font when SystemParametersInfo succeeds. The name "MS Sans Serif"
// is swapped for Tahoma, and the colour is set to clMenuText either way.
void GetDefaultMenuFont(TFont *Font)
{
    NONCLIENTMETRICSW ncm{};
    ncm.cbSize = sizeof(ncm);
    if (SystemParametersInfoW(SPI_GETNONCLIENTMETRICS, ncm.cbSize, &ncm, 0))
        if (HFONT f = CreateFontIndirectW(&ncm.lfMenuFont)) Font->SetHandle(f);
    if (SameText(Font->Name(), L"MS Sans Serif")) Font->SetName(L"Tahoma");
    Font->SetColor(clMenuText);
}

// ---- TFSMenuStyle ---------------------------------------------------------------------------------

struct TFSMenuStyle::TGlyphInfo {
    TCustomImageList *Images = nullptr;   // the item's image list (glyph or not)
    bool FromList = false;                // the glyph is the list's picture at ImageIndex
    TBitmap *Bitmap = nullptr;            // else the item's own bitmap
    int Width = 0, Height = 0;            // for measuring: a non-bar item counts at least IconWidth
    int ImageWidth = 0, ImageHeight = 0;  // the picture's own size
};

TFSMenuStyle::TFSMenuStyle(TComponent *AOwner) : TComponent(AOwner), FFont(new TFont)
{
    GetDefaultMenuFont(FFont);
    // The selected-text colour starts out as the menu font's colour.
    FSelectFontColor = FFont->Color();
}

TFSMenuStyle::~TFSMenuStyle()
{
    delete FFont;
    delete FMenuBarGlyph;
    delete FMenuBarBackGlyph;
}

void TFSMenuStyle::BeforeDestruction()
{
    // Handlers are only removed at run time and with an owner, which are the same conditions under
    // which SetActive installs them.
    if (!ComponentState().Contains(csDesigning) && Owner()) SetHandlers(false);
    inherited::BeforeDestruction();
}

void TFSMenuStyle::Publish(TClassPublisher &p)
{
    p.Property(L"Font", &TFSMenuStyle::Font, &TFSMenuStyle::SetFont);
    p.Property(L"DrawSelect", &TFSMenuStyle::DrawSelect, &TFSMenuStyle::SetDrawSelect);
    p.Property(L"IconWidth", &TFSMenuStyle::IconWidth, &TFSMenuStyle::SetIconWidth);
    p.Property(L"OverrideOwnerDraw", &TFSMenuStyle::OverrideOwnerDraw, &TFSMenuStyle::SetOverrideOwnerDraw);
    p.Property(L"AutoDetect", &TFSMenuStyle::AutoDetect, &TFSMenuStyle::SetAutoDetect);
    p.Property(L"Active", &TFSMenuStyle::Active, &TFSMenuStyle::SetActive);
    p.Property(L"Color", &TFSMenuStyle::Color, &TFSMenuStyle::SetColor, L"TColor");
    p.Property(L"IconBackColor", &TFSMenuStyle::IconBackColor, &TFSMenuStyle::SetIconBackColor, L"TColor");
    p.Property(L"MenuBarColor", &TFSMenuStyle::MenuBarColor, &TFSMenuStyle::SetMenuBarColor, L"TColor");
    p.Property(L"SelectColor", &TFSMenuStyle::SelectColor, &TFSMenuStyle::SetSelectColor, L"TColor");
    p.Property(L"SelectBorderColor", &TFSMenuStyle::SelectBorderColor, &TFSMenuStyle::SetSelectBorderColor, L"TColor");
    p.Property(L"SelectFontColor", &TFSMenuStyle::SelectFontColor, &TFSMenuStyle::SetSelectFontColor, L"TColor");
    p.Property(L"DisabledColor", &TFSMenuStyle::DisabledColor, &TFSMenuStyle::SetDisabledColor, L"TColor");
    p.Property(L"SeparatorColor", &TFSMenuStyle::SeparatorColor, &TFSMenuStyle::SetSeparatorColor, L"TColor");
    p.Property(L"CheckedColor", &TFSMenuStyle::CheckedColor, &TFSMenuStyle::SetCheckedColor, L"TColor");
    p.Property(L"TransparentColor", &TFSMenuStyle::TransparentColor, &TFSMenuStyle::SetTransparentColor, L"TColor");
    p.Property(L"GlyphAlign", &TFSMenuStyle::GlyphAlign, &TFSMenuStyle::SetGlyphAlign);
    p.Property(L"GlyphVAlign", &TFSMenuStyle::GlyphVAlign, &TFSMenuStyle::SetGlyphVAlign);
    p.Property(L"MenuBarGlyph", &TFSMenuStyle::MenuBarGlyph, &TFSMenuStyle::SetMenuBarGlyph);
    p.Property(L"MenuBarBackGlyph", &TFSMenuStyle::MenuBarBackGlyph, &TFSMenuStyle::SetMenuBarBackGlyph);
}

void TFSMenuStyle::SetFont(TFont *Value)
{
    // The owner form's menu bar is redrawn so that bar items show the new font.
    FFont->Assign(Value);
    RedrawOwnerMenuBar();
}

TBitmap *TFSMenuStyle::MenuBarGlyph()
{
    // Created the first time it is read, so a reader always gets an object. Loaded and the setters
    // free it again when it is empty.
    if (!FMenuBarGlyph) FMenuBarGlyph = new TBitmap;
    return FMenuBarGlyph;
}

TBitmap *TFSMenuStyle::MenuBarBackGlyph()
{
    if (!FMenuBarBackGlyph) FMenuBarBackGlyph = new TBitmap;
    return FMenuBarBackGlyph;
}

void TFSMenuStyle::SetMenuBarGlyph(TBitmap *Value)
{
    // Passing null or an empty bitmap frees the stored glyph instead of keeping an empty copy.
    if (!BitmapSet(Value)) {
        FreeAndNil(FMenuBarGlyph);
        return;
    }
    MenuBarGlyph()->Assign(Value);
}

void TFSMenuStyle::SetMenuBarBackGlyph(TBitmap *Value)
{
    if (!BitmapSet(Value)) {
        FreeAndNil(FMenuBarBackGlyph);
        return;
    }
    MenuBarBackGlyph()->Assign(Value);
}

bool TFSMenuStyle::HasMenuBarGlyph() const { return BitmapSet(FMenuBarGlyph); }
bool TFSMenuStyle::HasMenuBarBackGlyph() const { return BitmapSet(FMenuBarBackGlyph); }

void TFSMenuStyle::Loaded()
{
    inherited::Loaded();
    // Reading the glyph properties during loading can create empty bitmaps through the getters.
    // These are freed so the side-bar checks treat them as absent.
    if (!HasMenuBarGlyph()) FreeAndNil(FMenuBarGlyph);
    if (!HasMenuBarBackGlyph()) FreeAndNil(FMenuBarBackGlyph);
}

void TFSMenuStyle::Notification(TComponent *AComponent, TOperation Operation)
{
    inherited::Notification(AComponent, Operation);
}

void TFSMenuStyle::SetActive(bool Value)
{
    // The flag is stored even at design time or without an owner, where no handlers are touched.
    // Handlers are first removed from every item, so turning the style on again does not depend on
    // its earlier state.
    FActive = Value;
    if (ComponentState().Contains(csDesigning) || !Owner()) return;
    SetHandlers(false);
    if (Value) SetHandlers(true);
    RedrawOwnerMenuBar();
}

void TFSMenuStyle::RedrawOwnerMenuBar()
{
    // Only a form owner that already has a window gets its bar redrawn; any other owner is
    // ignored.
    if (auto *form = dynamic_cast<TCustomForm *>(Owner()))
        if (form->HandleAllocated()) DrawMenuBar(form->WindowHandle());
}

bool TFSMenuStyle::IsPainterDraw(const TMenuDrawItemEvent &Event)
{
    // Compares the bound method's code, so only handlers pointing at this class's DrawItem count.
    // Other owner-draw handlers are left alone.
    return Event.Assigned() && Event.Code() == TMenuDrawItemEvent::CodeOf<TFSMenuStyle>(&TFSMenuStyle::DrawItem);
}

bool TFSMenuStyle::IsPainterMeasure(const TMenuMeasureItemEvent &Event)
{
    return Event.Assigned() &&
           Event.Code() == TMenuMeasureItemEvent::CodeOf<TFSMenuStyle>(&TFSMenuStyle::MeasureItem);
}

void TFSMenuStyle::HookItem(TMenuItem *Item, bool Install, bool Recursive)
{
    if (Install) {
        // An existing handler is kept unless OverrideOwnerDraw is set.
        if (!Item->OnDrawItem || FOverrideOwnerDraw) Item->OnDrawItem = TMenuDrawItemEvent(this, &TFSMenuStyle::DrawItem);
        if (!Item->OnMeasureItem || FOverrideOwnerDraw)
            Item->OnMeasureItem = TMenuMeasureItemEvent(this, &TFSMenuStyle::MeasureItem);
    } else {
        // Removal clears only handlers that belong to this class.
        if (IsPainterDraw(Item->OnDrawItem)) Item->OnDrawItem.Clear();
        if (IsPainterMeasure(Item->OnMeasureItem)) Item->OnMeasureItem.Clear();
    }
    if (Recursive)
        for (int i = 0; i < Item->Count(); ++i) HookItem(Item->Items(i), Install, true);
}

void TFSMenuStyle::SetHandlers(bool Install)
{
    TComponent *owner = Owner();
    if (!owner) return;
    for (int c = 0; c < owner->ComponentCount(); ++c) {
        auto *menu = dynamic_cast<TMenu *>(owner->Components(c));
        // Only main and pop-up menus are styled; any other TMenu descendant is skipped.
        if (!menu || !(dynamic_cast<TMainMenu *>(menu) || dynamic_cast<TPopupMenu *>(menu))) continue;
        TMenuItem *root = menu->Items();
        for (int i = 0; i < root->Count(); ++i) {
            // Owner draw is switched inside the loop over top-level items, so a menu with no items
            // keeps its current owner-draw setting.
            menu->SetOwnerDraw(Install);
            HookItem(root->Items(i), Install, true);
        }
    }
}

void TFSMenuStyle::HookRelatives(TMenuItem *Item)
{
    // For a root item, hooks the item with its whole subtree. Otherwise it hooks every sibling on
    // its own and the subtrees below each sibling. Each is hooked only when it lacks this class's
    // draw handler, so items inserted after SetActive get the style once a neighbour is drawn.
    TMenuItem *parent = Item->Parent();
    if (!parent) {
        if (!IsPainterDraw(Item->OnDrawItem)) HookItem(Item, true, true);
        return;
    }
    for (int i = 0; i < parent->Count(); ++i) {
        TMenuItem *sibling = parent->Items(i);
        if (!IsPainterDraw(sibling->OnDrawItem)) HookItem(sibling, true, false);
        for (int j = 0; j < sibling->Count(); ++j)
            if (!IsPainterDraw(sibling->Items(j)->OnDrawItem)) HookItem(sibling->Items(j), true, true);
    }
}

bool TFSMenuStyle::IsBarItem(TMenuItem *Item) const
{
    // Bar items are the direct children of a main menu's root; pop-up menu items never are.
    auto *menu = dynamic_cast<TMainMenu *>(Item->GetParentMenu());
    return menu && Item->Parent() == menu->Items();
}

TFSMenuStyle::TGlyphInfo TFSMenuStyle::GlyphOf(TMenuItem *Item) const
{
    TGlyphInfo g;
    const bool bar = IsBarItem(Item);
    TMenu *menu = Item->GetParentMenu();
    // Bar items use the menu's Images. Other items prefer their parent's SubMenuImages and fall
    // back to the menu's Images.
    if (bar)
        g.Images = menu ? menu->Images() : nullptr;
    else if (Item->Parent() && Item->Parent()->SubMenuImages())
        g.Images = Item->Parent()->SubMenuImages();
    else
        g.Images = menu ? menu->Images() : nullptr;
    // A list with a set index wins over the item's own bitmap. A bitmap of width 0 counts as no
    // glyph, and both sizes then stay 0.
    if (g.Images && Item->ImageIndex() != -1) {
        g.FromList = true;
        g.ImageWidth = g.Images->Width();
        g.ImageHeight = g.Images->Height();
    } else if (Item->HasBitmap() && Item->Bitmap()->Width() > 0) {
        g.Bitmap = Item->Bitmap();
        g.ImageWidth = g.Bitmap->Width();
        g.ImageHeight = g.Bitmap->Height();
    }
    g.Width = g.ImageWidth;
    g.Height = g.ImageHeight;
    // Example: a list picture 16 wide with IconWidth 24 counts as 24 wide in a pop-up but 16 on
    // the bar.
    if (!bar) g.Width = std::max(g.Width, FIconWidth);
    return g;
}

void TFSMenuStyle::MeasureItem(TObject *Sender, TCanvas *ACanvas, int &Width, int &Height)
{
    auto *item = dynamic_cast<TMenuItem *>(Sender);
    if (!FActive || !item || !ACanvas) return;
    const bool separator = item->IsLine();
    String text = separator ? String() : item->Caption();
    const String shortcut = ShortCutToText(item->ShortCut());
    // A shortcut appends its text plus three "W" widths, which become the gap between the caption
    // and the shortcut.
    if (!Trim(shortcut).empty()) text += shortcut + L"WWW";
    ACanvas->SetFont(FFont);
    int tw = ACanvas->TextWidth(text);
    // The width of one ampersand is taken off because the accelerator prefix is not drawn. Only
    // one is subtracted, however many the caption contains.
    if (text.find(L'&') != String::npos) tw -= ACanvas->TextWidth(L"&");
    const TGlyphInfo glyph = GlyphOf(item);
    // Example: text 80 wide and a glyph column 24 wide make Width at least 80 + 24 + 10 = 114. The
    // image list's width, or 20 without a list, is then added.
    Width = std::max(Width, tw + glyph.Width + 10);
    if (separator) {
        Height = 4;
    } else {
        const int h = ACanvas->TextHeight(text.empty() ? String(L"W") : text);
        // Text height plus three quarters of it, rounded: with h 13 that is 13 + 10 = 23. Then at
        // least the glyph height plus 4.
        Height = std::max(Height, h + int(std::nearbyint(h * 0.75)));
        Height = std::max(Height, glyph.Height + 4);
    }
    // The max calls only grow the sizes, so a larger size proposed by the caller is kept. The list
    // width is added on top of the glyph width counted above.
    if (glyph.Images) {
        Width += glyph.Images->Width();
        Height += 1;
    } else {
        Width += 20;
    }
}

// Sums the heights of a list's visible items for the side bar. Separators count 4. Other items are
// measured, and fall back to the system menu height when the measure leaves 0.
int TFSMenuStyle::ListHeight(TMenuItem *Parent, TCanvas *Canvas)
{
    int total = 0;
    for (int i = 0; i < Parent->Count(); ++i) {
        TMenuItem *c = Parent->Items(i);
        if (!c->Visible()) continue;
        if (c->IsLine()) {
            total += 4;
            continue;
        }
        int w = 0, h = 0;
        const bool active = FActive;
        // MeasureItem returns early when the style is inactive, so FActive is forced on for the
        // call and restored straight after it.
        FActive = true;
        MeasureItem(c, Canvas, w, h);
        FActive = active;
        total += h != 0 ? h : GetSystemMetrics(SM_CYMENU);
    }
    return total;
}

void TFSMenuStyle::PlaceSideGlyph(TCanvas *Canvas, const TRect &Area)
{
    // The background glyph is stretched over the whole area first. The glyph is then drawn at its
    // own size, placed by GlyphAlign and GlyphVAlign and top-left by default.
    if (HasMenuBarBackGlyph()) Canvas->StretchDraw(Area, FMenuBarBackGlyph);
    if (!HasMenuBarGlyph()) return;
    const int w = FMenuBarGlyph->Width(), h = FMenuBarGlyph->Height();
    int x = Area.Left, y = Area.Top;
    if (FGlyphAlign == taRightJustify) x = Area.Right - w;
    else if (FGlyphAlign == taCenter) x = Area.Left + (Area.Width() - w) / 2;
    if (FGlyphVAlign == taAlignBottom) y = Area.Bottom - h;
    else if (FGlyphVAlign == taVerticalCenter) y = Area.Top + (Area.Height() - h) / 2;
    Canvas->Draw(x, y, FMenuBarGlyph);
}

bool TFSMenuStyle::DrawSideBar(TCanvas *Canvas, int Height)
{
    // The side bar covers the icon column over the list's full height from the top, not only the
    // current item's rectangle.
    const TRect area(0, 0, FIconWidth, Height);
    // When both glyphs exist and the glyph fits, the bar is built in an off-screen bitmap and
    // copied with one BitBlt. The return value tells DrawItem whether to keep its background fill
    // off the column.
    if (HasMenuBarGlyph() && HasMenuBarBackGlyph() && area.Width() >= FMenuBarGlyph->Width() &&
        area.Height() >= FMenuBarGlyph->Height()) {
        TBitmap buffer(area.Width(), area.Height(), pf24bit);
        PlaceSideGlyph(buffer.Canvas(), TRect(0, 0, area.Width(), area.Height()));
        BitBlt(Canvas->Handle(), area.Left, area.Top, area.Width(), area.Height(), buffer.Canvas()->Handle(), 0, 0,
               SRCCOPY);
        return true;
    }
    PlaceSideGlyph(Canvas, area);
    return false;
}

void TFSMenuStyle::DrawBarLook(TCanvas *C, const TRect &R, bool RightToLeft)
{
    // Selected bar item: filled with SelectColor and outlined on three sides. On the right is a
    // strip in MenuBarColor shades 10, 30, 60 and 100 with short lines near the top. Right-to-left
    // draws a 2-pixel strip shaded from white instead.
    const int l = R.Left, t = R.Top, r = R.Right, b = R.Bottom;
    FillRectIn(C, R, FSelectColor);
    C->Pen()->SetStyle(psSolid);
    C->Pen()->SetColor(FSelectBorderColor);
    if (RightToLeft) {
        Line(C, {TPoint(l, b), TPoint(l, t), TPoint(r - 3, t), TPoint(r - 3, b)});
        FillRectIn(C, TRect(r - 2, t + 2, r, b), MenuShade(C, clWhite, 70));
        return;
    }
    Line(C, {TPoint(l, b), TPoint(l, t), TPoint(r - 8, t), TPoint(r - 8, b)});
    FillRectIn(C, TRect(r - 7, t, r, b), MenuShade(C, FMenuBarColor, 10));
    FillRectIn(C, TRect(r - 7, t + 3, r - 2, b), MenuShade(C, FMenuBarColor, 30));
    FillRectIn(C, TRect(r - 7, t + 5, r - 3, b), MenuShade(C, FMenuBarColor, 60));
    FillRectIn(C, TRect(r - 7, t + 6, r - 5, b), MenuShade(C, FMenuBarColor, 100));
    C->Pen()->SetColor(FMenuBarColor);
    Line(C, {TPoint(r - 5, t + 1), TPoint(r - 1, t + 1), TPoint(r - 1, t + 6)});
    Line(C, {TPoint(r - 3, t + 2), TPoint(r - 2, t + 2), TPoint(r - 2, t + 3), TPoint(r - 3, t + 3)});
    C->Pen()->SetColor(MenuShade(C, FMenuBarColor, 10));
    Line(C, {TPoint(r - 6, t + 3), TPoint(r - 3, t + 3), TPoint(r - 3, t + 6), TPoint(r - 4, t + 6), TPoint(r - 4, t + 3)});
    C->Pen()->SetColor(MenuShade(C, FMenuBarColor, 30));
    Line(C, {TPoint(r - 5, t + 5), TPoint(r - 4, t + 5), TPoint(r - 4, t + 9)});
    C->Pen()->SetColor(MenuShade(C, FMenuBarColor, 40));
    Line(C, {TPoint(r - 6, t + 5), TPoint(r - 6, t + 7)});
}

void TFSMenuStyle::DrawGlyph(TCanvas *C, TMenuItem *Item, const TGlyphInfo &Glyph, const TRect &Column, bool Selected,
                             bool RightToLeft)
{
    TPixels px;
    if (Glyph.FromList) {
        const int index = Item->ImageIndex();
        // An index outside the list draws nothing.
        if (index < 0 || index >= Glyph.Images->Count()) return;
        TBitmap b(Glyph.Images->Width(), Glyph.Images->Height(), pf24bit);
        // The list picture is drawn over TransparentColor, so its transparent parts carry that
        // colour into the copied pixels.
        FillRectIn(b.Canvas(), TRect(0, 0, b.Width(), b.Height()), FTransparentColor);
        Glyph.Images->Draw(b.Canvas(), 0, 0, index, true);
        px = ReadPixels(&b);
    } else if (Glyph.Bitmap) {
        px = ReadPixels(Glyph.Bitmap);
    } else {
        return;
    }
    if (px.W <= 0 || px.H <= 0) return;
    const bool enabled = Item->Enabled();
    const bool checked = Item->Checked();
    // Centred in the column; a picture wider than the column is placed 2 pixels from the left
    // edge, or the right edge in right-to-left. Example: 16 wide in a 24 column gives x = Left +
    // 4.
    int x = Column.Left + (Column.Width() - px.W) / 2;
    if (px.W > Column.Width()) x = RightToLeft ? Column.Right - 2 - px.W : Column.Left + 2;
    int y = Column.Top + 4;
    // Selected, enabled, unchecked pop-up glyphs move one pixel up and left. The shadow is drawn
    // at +2 from that point.
    if (Selected && enabled && !checked && !IsBarItem(Item)) {
        --x;
        --y;
    }
    const COLORREF key = ColorToRGB(kGlyphKey);
    if (!enabled) {
        // Disabled glyphs are greyed pixel by pixel, lighter when selected; key pixels stay as
        // they are.
        for (COLORREF &p : px.P)
            if (p != key) p = ColorToRGB(MenuGrey(C, TColor(p), Selected ? 70 : 60));
    } else if (Selected && !checked) {
        TPixels shadow = px;
        // The bottom-left pixel is taken as the background. In the shadow copy every other pixel
        // becomes the shade, and pixels of the corner's colour become the key so they are skipped.
        const COLORREF corner = px.At(0, px.H - 1);
        const COLORREF shade = ColorToRGB(MenuShade(C, FSelectColor, 50));
        for (COLORREF &p : shadow.P) p = p != corner ? shade : key;
        DrawKeyed(C, shadow, x + 2, y + 2);
    }
    DrawKeyed(C, px, x, y);
}

void TFSMenuStyle::DrawItemText(TCanvas *C, TMenuItem *Item, TRect Area, bool Selected, bool Bar, bool RightToLeft)
{
    const bool enabled = Item->Enabled();
    // Indents the text 5 pixels from the leading edge.
    if (RightToLeft) Area.Right -= 5;
    else Area.Left += 5;
    // Disabled beats selected, but a selected, enabled bar item keeps the plain font colour.
    TColor color = FFont->Color();
    if (Selected) color = FSelectFontColor;
    if (!enabled) color = FDisabledColor;
    if (Selected && Bar && enabled) color = FFont->Color();
    UINT flags = DT_SINGLELINE;
    if (RightToLeft) flags |= DT_RIGHT | DT_RTLREADING;
    // Centred vertically on the height of "W", not on the caption's own height.
    Area.Top += (Area.Height() - C->TextHeight(L"W")) / 2;
    C->Brush()->SetStyle(bsClear);
    String text = L" " + Item->Caption();
    // The default item gets four offset copies of its text, each coloured by shading the canvas
    // pixel at that copy's corner, before the real text is drawn over them.
    if (Item->Default() && enabled) {
        const TRect halo[4] = {TRect(Area.Left + 1, Area.Top, Area.Right, Area.Bottom),
                               TRect(Area.Left + 1, Area.Top + 2, Area.Right + 1, Area.Bottom),
                               TRect(Area.Left, Area.Top + 1, Area.Right, Area.Bottom),
                               TRect(Area.Left + 1, Area.Top + 1, Area.Right + 1, Area.Bottom)};
        const int steps[4] = {30, 30, 40, 60};
        for (int i = 0; i < 4; ++i) {
            TRect r = halo[i];
            C->Font()->SetColor(MenuShade(C, C->Pixels(r.Left, r.Top), steps[i]));
            C->TextRect(r, text, flags);
        }
    }
    C->Font()->SetColor(color);
    TRect r = Area;
    C->TextRect(r, text, flags);
    String shortcut = ShortCutToText(Item->ShortCut());
    if (shortcut.empty()) return;
    shortcut += L" ";
    // The shortcut uses the text colour lightened by 40 and is aligned to the far edge, 10 pixels
    // in.
    C->Font()->SetColor(MenuShade(C, color, -40));
    TRect s = Area;
    if (RightToLeft) s.Left += 10;
    else s.Right -= 10;
    C->TextRect(s, shortcut, RightToLeft ? (DT_SINGLELINE | DT_LEFT | DT_RTLREADING) : (DT_SINGLELINE | DT_RIGHT));
}

void TFSMenuStyle::DrawItem(TObject *Sender, TCanvas *ACanvas, TRect ARect, bool Selected)
{
    auto *item = dynamic_cast<TMenuItem *>(Sender);
    if (!FActive || !item || !ACanvas) return;
    TCanvas *c = ACanvas;
    TMenu *menu = item->GetParentMenu();
    const bool rtl = menu && menu->IsRightToLeft();
    const bool separator = item->IsLine();
    const bool bar = IsBarItem(item);
    const bool enabled = item->Enabled();

    // 2. The side bar of a top-level pop-up list.
    bool sideBar = false;
    // Only items directly under a root, that is top-level pop-up lists, get the side bar, and only
    // when a glyph is set. The bar is drawn again for every item drawn.
    if (!bar && item->Parent() && !item->Parent()->Parent() && (HasMenuBarGlyph() || HasMenuBarBackGlyph())) {
        FMenuItemHeight = GetSystemMetrics(SM_CYMENU);
        sideBar = DrawSideBar(c, ListHeight(item->Parent(), c));
    }

    // 3. Font and rectangle.
    c->SetFont(FFont);
    if (rtl) c->Font()->SetCharset(178);
    TRect r = ARect;
    r.Bottom += 1;

    // 4., 5. Icon column, mark box and text area.
    const TGlyphInfo glyph = GlyphOf(item);
    TRect column(r.Left, r.Top, r.Left + FIconWidth, r.Bottom);
    if (rtl) column = TRect(r.Right - FIconWidth, r.Top, r.Right, r.Bottom);
    TRect mark;
    // A list glyph gets a mark box filling most of the column. Otherwise a 10 by 10 box is
    // centred, for example at column.Left + 7 in a column 24 wide.
    if (glyph.FromList) {
        mark = TRect(column.Left + 1, column.Top + 2, column.Right - 3, column.Bottom - 2);
    } else {
        const int mx = column.Left + (column.Width() - 10) / 2, my = column.Top + (column.Height() - 10) / 2;
        mark = TRect(mx, my, mx + 10, my + 10);
    }
    TRect text;
    // Text starts after the column, or after an own bitmap wider than the column plus 4; a bitmap
    // 40 wide in a column 24 wide puts the text at 44.
    const int textStart = glyph.Bitmap && glyph.ImageWidth > column.Width() ? glyph.ImageWidth + 4 : FIconWidth;
    if (rtl) text = TRect(r.Left, r.Top, r.Right - textStart, r.Bottom);
    else text = TRect(r.Left + textStart, r.Top, r.Right, r.Bottom);
    // Bar items without a list glyph use the whole rectangle for text. With one, the text area
    // reaches 5 pixels further toward the glyph.
    if (bar) {
        if (!glyph.FromList) text = r;
        else if (rtl) text.Right += 5;
        else text.Left -= 5;
    }

    // 6. Background.
    TRect body = r;
    // With a side bar built off-screen, the background leaves the column out so the bar stays
    // visible.
    if (sideBar) {
        if (rtl) body.Right = column.Left;
        else body.Left = column.Right;
    }
    if (bar) {
        FillRectIn(c, r, FMenuBarColor);
    } else {
        FillRectIn(c, body, FColor);
        if (!sideBar) FillRectIn(c, column, FMenuBarColor);
    }

    // 8. Selection.
    if (Selected && FDrawSelect) {
        if (bar) {
            DrawBarLook(c, r, rtl);
        } else if (enabled) {
            TRect s(body.Left, body.Top + 1, body.Right, body.Bottom - 1);
            c->Pen()->SetStyle(psSolid);
            c->Pen()->SetColor(FSelectBorderColor);
            c->Brush()->SetStyle(bsSolid);
            c->Brush()->SetColor(FSelectColor);
            c->Rectangle(s);
        }
    }

    // 9. Check and radio marks.
    if (item->Checked() && !separator) {
        c->Pen()->SetStyle(psSolid);
        c->Brush()->SetStyle(bsSolid);
        c->Brush()->SetColor(Selected ? CheckFillSelectedColor : CheckFillColor);
        // Radio items get a rounded box or a circle. Checks get a plain box around a list glyph,
        // and otherwise a box with a tick drawn from five lines.
        if (item->RadioItem()) {
            c->Pen()->SetColor(FSelectBorderColor);
            if (glyph.FromList) c->RoundRect(mark.Left, mark.Top, mark.Right, mark.Bottom, 6, 6);
            else c->Ellipse(mark.Left, mark.Top, mark.Right, mark.Bottom);
        } else if (glyph.FromList) {
            c->Pen()->SetColor(FSelectBorderColor);
            c->Rectangle(mark);
        } else {
            c->Pen()->SetColor(FCheckedColor);
            c->Rectangle(mark);
            const int x1 = mark.Left, y1 = mark.Top, x2 = mark.Right, y2 = mark.Bottom;
            c->Pen()->SetColor(FSelectBorderColor);
            Line(c, {TPoint(x1 + 1, y1 + 5), TPoint(x1 + 4, y2 - 2)});
            Line(c, {TPoint(x1 + 2, y1 + 5), TPoint(x1 + 4, y2 - 3)});
            Line(c, {TPoint(x1 + 2, y1 + 4), TPoint(x1 + 5, y2 - 3)});
            Line(c, {TPoint(x1 + 4, y2 - 3), TPoint(x2 + 2, y1 - 1)});
            Line(c, {TPoint(x1 + 4, y2 - 2), TPoint(x2 - 2, y1 + 3)});
        }
    }

    // 10. Glyph.
    if (FIconWidth != 0 && !separator) DrawGlyph(c, item, glyph, column, Selected, rtl);

    // 11., 12. Separator line or text.
    if (separator) {
        // The separator runs through the middle row, inset 7 pixels on the icon-column side.
        const int y = r.Top + int(std::nearbyint(r.Height() / 2.0));
        c->Pen()->SetStyle(psSolid);
        c->Pen()->SetColor(FSeparatorColor);
        if (rtl) Line(c, {TPoint(text.Left, y), TPoint(text.Right - 7, y)});
        else Line(c, {TPoint(text.Left + 7, y), TPoint(text.Right, y)});
    } else {
        DrawItemText(c, item, text, Selected, bar, rtl);
    }

    // 13. Items added later get the look too.
    HookRelatives(item);
}
