// The menu painter: measuring, installing and removing its handlers over the owner's menus,
// items added later, and a real pop-up menu drawn by it (grabbed and closed from inside its loop).
#include "EditTestUtil.h"
#include <cmath>

using namespace se;
using namespace wintest;

namespace {

struct TMenuFixture {
    TForm *Form = CreateNew<TForm>(nullptr);
    TFormGuard Guard{Form};
    TFSMenuStyle *Style = Create<TFSMenuStyle>(Form);
    TMainMenu *Main = Create<TMainMenu>(Form);
    TPopupMenu *Popup = Create<TPopupMenu>(Form);
    TPopupMenu *WithImages = Create<TPopupMenu>(Form);
    TCustomImageList *Images = Create<TCustomImageList>(Form);

    TMenuFixture()
    {
        Images->SetSize(16, 16);
        TBitmap b(16, 16, pf24bit);
        b.Canvas()->Brush()->SetColor(clGreen);
        b.Canvas()->FillRect(TRect(0, 0, 16, 16));
        Images->Add(&b, nullptr);
        WithImages->SetImages(Images);
    }
    TMenuItem *Add(TMenuItem *Parent, const String &Caption, TShortCut ShortCut = 0)
    {
        auto *i = Create<TMenuItem>(Form);
        i->SetCaption(Caption);
        i->SetShortCut(ShortCut);
        Parent->Add(i);
        return i;
    }
};

// The application's own drawing handler.
struct TAppDraw {
    int Calls = 0;
    void Draw(TObject *, TCanvas *, TRect, bool) { ++Calls; }
};

} // namespace

// Text + shortcut + "WWW" less one "&", the glyph column (at least IconWidth but for bar items),
// 10, then the image list's width or 20; height h + 0.75 h (halves to even), separators 4, one
// more with an image list.
TEST(MenuStyle, MeasureTable)
{
    TMenuFixture f;
    f.Style->SetActive(true);
    TBitmap bmp(8, 8, pf24bit);
    TCanvas *c = bmp.Canvas();
    c->SetFont(f.Style->Font());
    auto tw = [&](const String &s) { return c->TextWidth(s); };
    auto rowHeight = [&](const String &s) {
        const int h = c->TextHeight(s);
        return h + int(std::nearbyint(h * 0.75));
    };
    TMenuItem *file = f.Add(f.Main->Items(), L"File");
    TMenuItem *open = f.Add(f.Popup->Items(), L"Open");
    TMenuItem *save = f.Add(f.Popup->Items(), L"&Save", ShortCut('S', TShiftState{ssCtrl}));
    TMenuItem *line = f.Add(f.Popup->Items(), L"-");
    TMenuItem *pic = f.Add(f.WithImages->Items(), L"Picture");
    pic->SetImageIndex(0);
    TMenuItem *picLine = f.Add(f.WithImages->Items(), L"-");
    const String saveText = L"&Save" + ShortCutToText(save->ShortCut()) + L"WWW";
    struct {
        TMenuItem *Item;
        int IconWidth, W, H;
    } rows[] = {
        {open, 24, tw(L"Open") + 24 + 10 + 20, rowHeight(L"Open")},
        {save, 24, tw(saveText) - tw(L"&") + 24 + 10 + 20, rowHeight(saveText)},
        {line, 24, 0 + 24 + 10 + 20, 4},
        {pic, 24, tw(L"Picture") + 24 + 10 + 16, std::max(rowHeight(L"Picture"), 20) + 1},
        {picLine, 24, 24 + 10 + 16, 5},
        {file, 24, tw(L"File") + 10 + 20, rowHeight(L"File")},
        {open, 0, tw(L"Open") + 10 + 20, rowHeight(L"Open")},
    };
    for (auto &row : rows) {
        f.Style->SetIconWidth(row.IconWidth);
        int w = 0, h = 0;
        f.Style->MeasureItem(row.Item, c, w, h);
        EXPECT_EQ(w, row.W) << row.Item->Caption().size() << " icon " << row.IconWidth;
        EXPECT_EQ(h, row.H) << row.Item->Caption().size();
    }
    // Halves go to the even neighbour: a 14-pixel text makes a 24-pixel row.
    EXPECT_EQ(14 + int(std::nearbyint(14 * 0.75)), 24);
    // Width and height are only raised.
    f.Style->SetIconWidth(24);
    int w = 500, h = 60;
    f.Style->MeasureItem(open, c, w, h);
    EXPECT_EQ(w, 520);
    EXPECT_EQ(h, 60);
    // Inactive: nothing.
    f.Style->SetActive(false);
    w = h = 0;
    f.Style->MeasureItem(open, c, w, h);
    EXPECT_EQ(w, 0);
}

// Installing sets unassigned handlers (all of them with OverrideOwnerDraw); removing clears only
// the painter's own; an item added later is hooked once a sibling was drawn.
TEST(MenuStyle, ActivationTable)
{
    TMenuFixture f;
    TAppDraw app;
    TMenuItem *file = f.Add(f.Main->Items(), L"File");
    TMenuItem *a = f.Add(file, L"A");
    TMenuItem *b = f.Add(file, L"B");
    TMenuItem *c = f.Add(f.Popup->Items(), L"C");
    b->OnDrawItem = MakeMethod(&app, &TAppDraw::Draw);
    const auto appDraw = b->OnDrawItem;

    f.Style->SetActive(true);
    for (TMenuItem *i : {file, a, c}) {
        EXPECT_TRUE(TFSMenuStyle::IsPainterDraw(i->OnDrawItem));
        EXPECT_TRUE(TFSMenuStyle::IsPainterMeasure(i->OnMeasureItem));
    }
    EXPECT_EQ(b->OnDrawItem, appDraw) << "the application's handler stays";
    EXPECT_TRUE(TFSMenuStyle::IsPainterMeasure(b->OnMeasureItem));
    EXPECT_TRUE(f.Main->OwnerDraw());
    EXPECT_TRUE(f.Popup->OwnerDraw());

    f.Style->SetActive(false);
    for (TMenuItem *i : {file, a, b, c}) EXPECT_FALSE(i->OnMeasureItem.Assigned());
    for (TMenuItem *i : {file, a, c}) EXPECT_FALSE(i->OnDrawItem.Assigned());
    EXPECT_EQ(b->OnDrawItem, appDraw);
    EXPECT_FALSE(f.Main->OwnerDraw());

    f.Style->SetOverrideOwnerDraw(true);
    f.Style->SetActive(true);
    EXPECT_TRUE(TFSMenuStyle::IsPainterDraw(b->OnDrawItem));
    f.Style->SetActive(false);
    EXPECT_FALSE(b->OnDrawItem.Assigned()) << "the replaced handler is not remembered";
    f.Style->SetOverrideOwnerDraw(false);
    b->OnDrawItem = appDraw;

    // A late item: hooked after a sibling's drawing.
    f.Style->SetActive(true);
    TMenuItem *late = f.Add(file, L"Late");
    TMenuItem *lateChild = f.Add(late, L"Child");
    EXPECT_FALSE(late->OnDrawItem.Assigned());
    TBitmap bmp(200, 30, pf24bit);
    f.Style->DrawItem(a, bmp.Canvas(), TRect(0, 0, 200, 24), false);
    EXPECT_TRUE(TFSMenuStyle::IsPainterDraw(late->OnDrawItem));
    EXPECT_TRUE(TFSMenuStyle::IsPainterDraw(lateChild->OnDrawItem));
    EXPECT_EQ(b->OnDrawItem, appDraw);

    // The painter's destruction takes its handlers away.
    f.Style->Free();
    EXPECT_FALSE(a->OnDrawItem.Assigned());
    EXPECT_EQ(b->OnDrawItem, appDraw);
}

// An image index outside the list draws no glyph and raises nothing; an inactive painter draws
// nothing at all.
TEST(MenuStyle, DrawingEdges)
{
    TMenuFixture f;
    TMenuItem *pic = f.Add(f.WithImages->Items(), L"Picture");
    pic->SetImageIndex(7);
    TBitmap bmp(200, 30, pf24bit);
    bmp.Canvas()->Brush()->SetColor(clBlack);
    bmp.Canvas()->FillRect(TRect(0, 0, 200, 30));
    f.Style->DrawItem(pic, bmp.Canvas(), TRect(0, 0, 200, 24), true);
    EXPECT_EQ(bmp.Canvas()->Pixels(100, 10), clBlack) << "inactive";
    f.Style->SetActive(true);
    EXPECT_NO_THROW(f.Style->DrawItem(pic, bmp.Canvas(), TRect(0, 0, 200, 24), false));
    EXPECT_EQ(ColorToRGB(bmp.Canvas()->Pixels(12, 12)), ColorToRGB(f.Style->MenuBarColor())) << "empty icon column";
    EXPECT_EQ(ColorToRGB(bmp.Canvas()->Pixels(150, 12)), ColorToRGB(clWhite));
}

TEST(MenuStyle, ColourSteps)
{
    EXPECT_EQ(MenuShade(nullptr, TColor(RGB(100, 100, 100)), 40), TColor(RGB(60, 62, 60)));
    EXPECT_EQ(MenuShade(nullptr, TColor(RGB(250, 10, 0)), -40), TColor(RGB(255, 52, 40)));
    EXPECT_EQ(MenuShade(nullptr, TColor(RGB(10, 1, 10)), 30), TColor(RGB(0, 0, 0)));
    EXPECT_EQ(MenuGrey(nullptr, TColor(RGB(30, 60, 90)), 60), TColor(RGB(120, 120, 120)));
    EXPECT_EQ(MenuGrey(nullptr, TColor(RGB(200, 200, 200)), 150), TColor(RGB(240, 240, 240)));
    TFont font;
    GetDefaultMenuFont(&font);
    EXPECT_FALSE(SameText(font.Name(), L"MS Sans Serif"));
    EXPECT_EQ(font.Color(), clMenuText);
}

// A real pop-up menu: from inside the menu's own loop, a guard waits for the menu window and for
// the painter's look to reach the screen, grabs it and ends the menu; a menu that never shows or
// never shows that look ends the loop as a failure after the bound.
TEST(MenuStyle, RealPopup)
{
    TMenuFixture f;
    f.Add(f.Popup->Items(), L"Open");
    TMenuItem *checked = f.Add(f.Popup->Items(), L"Checked");
    checked->SetChecked(true);
    f.Add(f.Popup->Items(), L"-");
    f.Add(f.Popup->Items(), L"Close", ShortCut('W', TShiftState{ssCtrl}));
    f.Style->SetActive(true);
    f.Form->SetBounds(100, 100, 300, 200);
    ShowHost(f.Form);

    // Inside the border: the icon column in MenuBarColor, the item area in Color (white).
    const int border = 3;
    struct TLook {
        int Column = 0, Body = 0;
    };
    auto lookOf = [&](const TShot &s) {
        TLook l;
        for (int y = border; y < s.Height - border; ++y) {
            l.Column += s.At(border + 4, y) == Rgb(ColorToRGB(clBtnFace));
            l.Body += s.At(s.Width - border - 6, y) == Rgb(ColorToRGB(clWhite));
        }
        return l;
    };
    TShot shot;
    bool seen = false, grabbed = false;
    {
        TModalGuard guard(10000, [] { EndMenu(); }, [&] {
            HWND menu = VisibleMenuWindow();
            if (!menu) return false;
            seen = true;
            RECT r{};
            GetWindowRect(menu, &r);
            shot = CaptureScreen(TRect(r));
            const TLook l = lookOf(shot);
            if (shot.Height <= 2 * border || l.Column <= shot.Height / 2 || l.Body <= shot.Height / 2) return false;
            grabbed = true;
            EndMenu();
            return true;
        });
        f.Popup->Popup(150, 150);
        EXPECT_FALSE(guard.TimedOut()) << (seen ? "the menu never showed the painter's look" : "no menu window");
    }
    ASSERT_TRUE(seen);
    ASSERT_FALSE(shot.Empty());
    WritePng(L"skinedits_popup.png", shot);
    EXPECT_TRUE(grabbed);
    const TLook look = lookOf(shot);
    EXPECT_GT(look.Column, shot.Height / 2);
    EXPECT_GT(look.Body, shot.Height / 2);
}
