// Contact sheets, animations off. The fixture sheet shows every control in every state over a
// checkerboard and checks state choice and placement at exact pixels (flat state colours with a
// marker pixel at each state's top-left corner); it is written as skincontrols_sheet.png (into
// PL_SHEET_DIR when set, else the test's build folder), which sheet-check.sh compares with the
// approved picture beside this file. All cells are then painted 200 times: the live GDI object
// count must return to its start. The default skin's sheet shows the real look of the controls.
#include "ControlsTestUtil.h"
#include "Themes.h"
#include <functional>
#include <map>

using namespace wintest;
using namespace sc;

namespace {

// The sheets' grid has 4 cells per row, each 220 by 56 pixels; each control sits 10 pixels in from
// its cell's corner.
constexpr int kColumns = 4, kCellWidth = 220, kCellHeight = 56;

// One sheet entry holds its label on the contact sheet, the placed control, and optional steps run
// around its shot.
struct TCell {
    String Label;
    TControl *Control = nullptr;
    std::function<void()> Before;   // just before the shot (focus, forced theme state)
    std::function<void()> After;    // undoes Before
    // Check probes the shot; it stays empty for cells that are only shown.
    std::function<void(const TShot &)> Check;
};

// Cells placed in a grid on one form, shot one by one and gathered into a sheet.
class TSheet {
public:
    explicit TSheet(THostForm *AForm) : Form(AForm) {}
    // Add places a new T in the next grid cell, runs Setup on it at once, and stores the other
    // steps bound to that control. W and H go to Place as given (-1 for check boxes, radio buttons
    // and labels). For example, the sixth cell, i = 5, lands at (10 + 220, 10 + 56) = (230, 66).
    template <class T>
    T *Add(const String &Label, int W, int H, std::function<void(T *)> Setup,
           std::function<void(T *, const TShot &)> Check = {}, std::function<void(T *)> Before = {},
           std::function<void(T *)> After = {})
    {
        const int i = (int)Cells.size();
        T *c = Place<T>(Form, 10 + (i % kColumns) * kCellWidth, 10 + (i / kColumns) * kCellHeight, W, H);
        Setup(c);
        TCell cell;
        cell.Label = Label;
        cell.Control = c;
        // Each lambda captures the control pointer and a copy of the std::function, so the stored
        // steps still work after Add's arguments are gone.
        if (Before) cell.Before = [c, Before] { Before(c); };
        if (After) cell.After = [c, After] { After(c); };
        if (Check) cell.Check = [c, Check](const TShot &s) { Check(c, s); };
        Cells.push_back(std::move(cell));
        return c;
    }
    // Rows gives the number of rows needed for Count cells, rounded up: Rows(52) = (52 + 3) / 4 =
    // 13, and Rows(53) = 14.
    static int Rows(int Count) { return (Count + kColumns - 1) / kColumns; }

    // Cells are shot in the order they were added, and the contact sheet and any shots gathered by
    // the checks follow that order.
    void ShootAll(TContactSheet &Sheet)
    {
        for (TCell &cell : Cells) {
            SCOPED_TRACE(Narrow(cell.Label));
            // Before runs first, so focus or a forced theme state is in place when the cell
            // repaints. After runs only once the check is done, so that state is undone before the
            // next cell is shot.
            if (cell.Before) cell.Before();
            // Invalidating makes the shot show the state Before just set rather than an earlier
            // paint.
            cell.Control->Invalidate();
            TShot s = ShotOf(cell.Control);
            if (cell.Check) cell.Check(s);
            if (cell.After) cell.After();
            Sheet.Add(s, cell.Label);
        }
    }
    void PaintAll()
    {
        // RedrawWindow erases and repaints the form and all its children synchronously, because of
        // RDW_UPDATENOW. The GDI check uses one call as one round of painting.
        RedrawWindow(Form->Handle(), nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_ALLCHILDREN | RDW_UPDATENOW);
    }

    THostForm *Form;
    std::vector<TCell> Cells;
};

// SheetPath builds a sheet file name inside the folder named by PL_SHEET_DIR, or returns the bare
// name when that variable cannot be used.
String SheetPath(const wchar_t *Name)
{
    wchar_t dir[MAX_PATH] = {};
    const DWORD n = GetEnvironmentVariableW(L"PL_SHEET_DIR", dir, MAX_PATH);
    // GetEnvironmentVariableW returns 0 for a missing variable, and the needed size, at least
    // MAX_PATH here, when the value does not fit. Both cases fall back to the bare name, which is
    // relative to the working folder.
    if (n == 0 || n >= MAX_PATH) return Name;
    String p = dir;
    // The backslash is added only when missing, so a folder given with or without a trailing
    // backslash yields the same path.
    if (p.back() != L'\\') p += L'\\';
    return p + Name;
}

// Where a marker pixel of a shot is, other than the body's at (0, 0); (-1, -1) when none.
TPoint FindMarker(const TShot &S)
{
    // The scan goes row by row, so the marker returned is the topmost one, and the leftmost within
    // that row.
    for (int y = 0; y < S.Height; ++y)
        for (int x = 0; x < S.Width; ++x)
            if ((x || y) && S.At(x, y) == kMark) return TPoint(x, y);
    return TPoint(-1, -1);
}

// Pixels where the checkerboard shows at the control's place on the form.
bool ShowsPattern(TControl *C, const TShot &S, int X, int Y)
{
    // PatternAt takes form coordinates, so the shot's pixel is compared at the control's offset on
    // the form.
    return S.At(X, Y) == THostForm::PatternAt(C->Left() + X, C->Top() + Y);
}

// Grey gives the expected colour of a greyed look: a weighted sum with weights 77, 150 and 29,
// which add up to 256, rounded by the +128 before the shift. For example, pure red 0xFF0000 gives
// (77 * 255 + 128) >> 8 = 77, so Rgb(77, 77, 77).
constexpr uint32_t Grey(uint32_t rgb)
{
    const uint32_t r = rgb >> 16, g = (rgb >> 8) & 0xFF, b = rgb & 0xFF;
    const uint32_t v = (77 * r + 150 * g + 29 * b + 128) >> 8;
    return Rgb(int(v), int(v), int(v));
}

// Hot sends the mouse-enter message directly, so a cell turns hot without moving the real mouse
// and whatever its position.
void Hot(TControl *C) { C->Perform(CM_MOUSEENTER, 0, 0); }
// Focus can arrive after SetFocus returns; the wait keeps the shot from being taken too early.
void Focus(TWinControl *C)
{
    C->SetFocus();
    WaitFor([&] { return C->Focused(); });
}
// ClassicOn and ClassicOff serve as a cell's Before and After, so the classic look is forced only
// while that one cell is shot.
void ClassicOn(TControl *) { SetThemesEnabledOverride(0); }
void ClassicOff(TControl *) { SetThemesEnabledOverride(-1); }

// Probes of the body of a push or speed button: the marker at the top-left corner and the state's
// colour away from the caption.
void BodyIs(TControl *C, const TShot &S, uint32_t Color, uint32_t Marker = kMark)
{
    // Besides the marker, BodyIs probes (3, 3) and the point 3 pixels in from the bottom-right
    // corner, both taken to be clear of the centred caption.
    EXPECT_EQ(S.At(0, 0), Marker);
    EXPECT_EQ(S.At(3, 3), Color);
    EXPECT_EQ(S.At(C->Width() - 3, C->Height() - 3), Color);
}

// The check box's glyph: at the left (or right) edge, centred vertically.
void GlyphIs(TFSCheckControl *C, const TShot &S, uint32_t Color, bool Right = false, uint32_t Marker = kMark)
{
    // GlyphIs takes the glyph to be 14 pixels square and centred vertically. A 20-pixel-high box
    // gives y = 3, a right-hand glyph starts at Width - 14, and the colour is probed 7 pixels in,
    // at the glyph's centre.
    const int x = Right ? C->Width() - 14 : 0, y = (C->Height() - 14) / 2;
    EXPECT_EQ(S.At(x, y), Marker);
    EXPECT_EQ(S.At(x + 7, y + 7), Color);
}

void AddFixtureCells(TSheet &Sh, std::map<String, TPoint> &Markers)
{
    // ---- push buttons ----
    auto button = [&](const String &label, std::function<void(TTestButton *)> setup,
                      std::function<void(TTestButton *, const TShot &)> check,
                      std::function<void(TTestButton *)> before = {}, std::function<void(TTestButton *)> after = {}) {
        // Every push button cell is 100 by 30. The caption "Button" is set before the cell's own
        // setup, so that setup can still change it.
        Sh.Add<TTestButton>(label, 100, 30,
                            [setup](TTestButton *b) {
                                b->SetCaption(L"Button");
                                setup(b);
                            },
                            check, before, after);
    };
    auto none = [](TTestButton *) {};
    button(L"button normal", none, [](TTestButton *b, const TShot &s) { BodyIs(b, s, kNormal); });
    button(L"button hot", Hot, [](TTestButton *b, const TShot &s) { BodyIs(b, s, kHot); });
    // Hot and pressed together give the down look. Pressed alone, in the next cell, keeps the
    // normal look because the mouse is not over the button.
    button(L"button hot+pressed: state 2", [](TTestButton *b) { Hot(b); b->SetPressed(true); },
           [](TTestButton *b, const TShot &s) { BodyIs(b, s, kDown); });
    button(L"button pressed, mouse out", [](TTestButton *b) { b->SetPressed(true); },
           [](TTestButton *b, const TShot &s) { BodyIs(b, s, kNormal); });
    button(L"button focused: state 4", none, [](TTestButton *b, const TShot &s) { BodyIs(b, s, kFocus); },
           [](TTestButton *b) { Focus(b); });
    // A Default button shows the focused look without having focus.
    button(L"button Default: state 4", [](TTestButton *b) { b->SetDefault(true); },
           [](TTestButton *b, const TShot &s) { BodyIs(b, s, kFocus); });
    button(L"button disabled: state 3", [](TTestButton *b) { b->SetEnabled(false); },
           [](TTestButton *b, const TShot &s) { BodyIs(b, s, kDisabled); });
    // A one-state skin shows that single state whatever the control's state.
    button(L"one state, hot: state 0", [](TTestButton *b) { b->SetSkinName(L"OneState"); Hot(b); },
           [](TTestButton *b, const TShot &s) { BodyIs(b, s, kSingle); });
    // With only one state, disabled is drawn by greying that state, so both the body and the
    // marker are expected in their grey form.
    button(L"one state, disabled: grey", [](TTestButton *b) { b->SetSkinName(L"OneState"); b->SetEnabled(false); },
           [](TTestButton *b, const TShot &s) { BodyIs(b, s, kSingleGrey, Grey(kMark)); });
    // Where the skin's body is see-through, the form's checkerboard shows; the button reports
    // itself transparent.
    button(L"button transparent part", [](TTestButton *b) { b->SetSkinName(L"SeeThrough"); },
           [](TTestButton *b, const TShot &s) {
               EXPECT_TRUE(b->Transparent());
               EXPECT_EQ(s.At(0, 0), kMark);
               EXPECT_TRUE(ShowsPattern(b, s, 5, 5));
               EXPECT_TRUE(ShowsPattern(b, s, b->Width() - 2, b->Height() - 2));
           });
    // The system-drawn cells carry no check and only appear on the sheet.
    button(L"system face, themed, hot", [](TTestButton *b) { b->SetSkinName(L"False"); Hot(b); }, {});
    button(L"system face, classic, pressed", [](TTestButton *b) { b->SetSkinName(L"False"); Hot(b); b->SetPressed(true); },
           {}, ClassicOn, ClassicOff);
    const std::pair<TFSButtonLayout, const wchar_t *> layouts[] = {
        {blGlyphLeft, L"glyph left"}, {blGlyphRight, L"glyph right"}, {blGlyphTop, L"glyph top"},
        {blGlyphBottom, L"glyph bottom"}};
    // Each layout cell records where its glyph's marker lies; the test body compares the four
    // places after shooting.
    for (auto [layout, name] : layouts) {
        const String label = name;
        Sh.Add<TTestButton>(label, 100, 46,
                            [layout](TTestButton *b) {
                                b->SetCaption(L"Go");
                                b->SetGlyphSkinName(L"Glyph3");
                                b->SetLayout(layout);
                            },
                            [&Markers, label](TTestButton *, const TShot &s) {
                                Markers[label] = FindMarker(s);
                                const TPoint m = FindMarker(s);
                                // The glyph's own colour is probed 6 pixels in from its marker.
                                EXPECT_EQ(s.At(m.X + 6, m.Y + 6), kGlyphN);
                            });
    }

    // ---- speed buttons ----
    auto speed = [&](const String &label, std::function<void(TTestSkinButton *)> setup,
                     std::function<void(TTestSkinButton *, const TShot &)> check) {
        Sh.Add<TTestSkinButton>(label, 100, 30,
                                [setup](TTestSkinButton *b) {
                                    b->SetCaption(L"Speed");
                                    setup(b);
                                },
                                check);
    };
    speed(L"speed body centred", [](TTestSkinButton *b) { b->SetSkinName(L"BodyNone"); },
          [](TTestSkinButton *b, const TShot &s) {
              // The BodyNone body keeps its own size and is centred. A 30 by 14 body in a 100 by
              // 30 button starts at (35, 8), so (2, 2), outside it, shows the checkerboard.
              const int x = (100 - 30) / 2, y = (30 - 14) / 2;
              EXPECT_EQ(s.At(x, y), kMark);
              EXPECT_EQ(s.At(x + 2, y + 2), kNormal);
              EXPECT_TRUE(ShowsPattern(b, s, 2, 2));
          });
    speed(L"speed body stretched", [](TTestSkinButton *b) { b->SetSkinName(L"BodyStretch"); },
          [](TTestSkinButton *b, const TShot &s) { BodyIs(b, s, kNormal); });
    speed(L"speed hot", [](TTestSkinButton *b) { b->SetSkinName(L"BodyStretch"); Hot(b); },
          [](TTestSkinButton *b, const TShot &s) { BodyIs(b, s, kHot); });
    speed(L"speed Down", [](TTestSkinButton *b) { b->SetSkinName(L"BodyStretch"); b->SetDown(true); },
          [](TTestSkinButton *b, const TShot &s) { BodyIs(b, s, kDown); });
    // A disabled speed button is the normal look greyed, marker included.
    speed(L"speed disabled: grey", [](TTestSkinButton *b) { b->SetSkinName(L"BodyStretch"); b->SetEnabled(false); },
          [](TTestSkinButton *b, const TShot &s) { BodyIs(b, s, Grey(kNormal), Grey(kMark)); });
    speed(L"speed without body, glyph", [](TTestSkinButton *b) { b->SetSkinName(L"False"); b->SetGlyphSkinName(L"Glyph3"); },
          [](TTestSkinButton *b, const TShot &s) {
              // Without a body the button is transparent, and only its glyph, found by its marker,
              // is drawn.
              EXPECT_TRUE(b->Transparent());
              EXPECT_TRUE(ShowsPattern(b, s, 1, 1));
              EXPECT_NE(FindMarker(s).X, -1);
          });
    speed(L"speed themed frame", [](TTestSkinButton *b) { b->SetSkinName(L"False"); b->SetThemedFrame(true); }, {});

    // ---- check boxes and radio buttons ----
    auto check = [&](const String &label, std::function<void(TTestCheckBox *)> setup,
                     std::function<void(TTestCheckBox *, const TShot &)> probe,
                     std::function<void(TTestCheckBox *)> before = {}, std::function<void(TTestCheckBox *)> after = {}) {
        Sh.Add<TTestCheckBox>(label, -1, -1,
                              [setup](TTestCheckBox *c) {
                                  c->SetCaption(L"Check box");
                                  setup(c);
                              },
                              probe, before, after);
    };
    check(L"check unchecked", [](TTestCheckBox *) {}, [](TTestCheckBox *c, const TShot &s) { GlyphIs(c, s, kUnN); });
    check(L"check checked", [](TTestCheckBox *c) { c->SetChecked(true); },
          [](TTestCheckBox *c, const TShot &s) { GlyphIs(c, s, kChkN); });
    check(L"check checked hot", [](TTestCheckBox *c) { c->SetChecked(true); Hot(c); },
          [](TTestCheckBox *c, const TShot &s) { GlyphIs(c, s, kChkH); });
    // Pressed without hot still gives the check box its pressed look, unlike the push button,
    // which needs hot as well.
    check(L"check unchecked pressed", [](TTestCheckBox *c) { c->SetPressed(true); },
          [](TTestCheckBox *c, const TShot &s) { GlyphIs(c, s, kUnD); });
    check(L"check checked disabled", [](TTestCheckBox *c) { c->SetChecked(true); c->SetEnabled(false); },
          [](TTestCheckBox *c, const TShot &s) { GlyphIs(c, s, kChkOff); });
    // Unchecked and disabled is greyed from the normal look, marker included, while checked and
    // disabled has its own colour, kChkOff.
    check(L"check unchecked disabled: grey", [](TTestCheckBox *c) { c->SetEnabled(false); },
          [](TTestCheckBox *c, const TShot &s) { GlyphIs(c, s, Grey(kUnN), false, Grey(kMark)); });
    check(L"check focused", [](TTestCheckBox *) {}, [](TTestCheckBox *c, const TShot &s) { GlyphIs(c, s, kUnN); },
          [](TTestCheckBox *c) { Focus(c); });
    check(L"check transparent, shadow", [](TTestCheckBox *c) { c->SetTransparent(true); c->SetShadow(true); },
          [](TTestCheckBox *c, const TShot &s) {
              GlyphIs(c, s, kUnN);
              EXPECT_TRUE(ShowsPattern(c, s, c->Width() - 1, 0));
          });
    // taLeftJustify puts the caption on the left and the glyph at the right edge.
    check(L"check glyph right", [](TTestCheckBox *c) { c->SetAlignment(taLeftJustify); c->SetChecked(true); },
          [](TTestCheckBox *c, const TShot &s) { GlyphIs(c, s, kChkN, true); });
    check(L"check system, themed", [](TTestCheckBox *c) { c->SetSkinName(L"NoSuchItem"); c->SetChecked(true); },
          [](TTestCheckBox *c, const TShot &) { EXPECT_EQ(c->GlyphSize(), TSize(13, 13)); });
    check(L"check system, classic", [](TTestCheckBox *c) { c->SetSkinName(L"NoSuchItem"); c->SetChecked(true); }, {},
          ClassicOn, ClassicOff);
    auto radio = [&](const String &label, std::function<void(TTestRadioButton *)> setup,
                     std::function<void(TTestRadioButton *, const TShot &)> probe,
                     std::function<void(TTestRadioButton *)> before = {},
                     std::function<void(TTestRadioButton *)> after = {}) {
        Sh.Add<TTestRadioButton>(label, -1, -1,
                                 [setup](TTestRadioButton *c) {
                                     c->SetCaption(L"Radio");
                                     // Each radio button takes a group index from its own address,
                                     // so checking one never unchecks another cell's button.
                                     c->SetGroupIndex(int(intptr_t(c)));   // each one alone
                                     setup(c);
                                 },
                                 probe, before, after);
    };
    radio(L"radio unchecked", [](TTestRadioButton *) {}, [](TTestRadioButton *c, const TShot &s) { GlyphIs(c, s, kRadOff); });
    radio(L"radio checked", [](TTestRadioButton *c) { c->SetChecked(true); },
          [](TTestRadioButton *c, const TShot &s) { GlyphIs(c, s, kRadOn); });
    radio(L"radio system, themed", [](TTestRadioButton *c) { c->SetSkinName(L"NoSuchItem"); c->SetChecked(true); }, {});
    radio(L"radio system, classic pressed", [](TTestRadioButton *c) { c->SetSkinName(L"NoSuchItem"); c->SetPressed(true); },
          {}, ClassicOn, ClassicOff);

    // ---- progress bars ----
    struct TBar {
        int Position;
        bool Skinned;
    };
    // Six bars cover three positions, each with the skin's item and with a skin name that finds
    // none, which gives plain drawing.
    for (TBar bar : {TBar{0, true}, TBar{37, true}, TBar{100, true}, TBar{0, false}, TBar{37, false}, TBar{100, false}}) {
        const String label = Format(L"progress %d %s", {bar.Position, bar.Skinned ? L"skinned" : L"plain"});
        Sh.Add<TFSProgressBar>(label, 200, 16,
                               [bar](TFSProgressBar *p) {
                                   if (!bar.Skinned) p->SetSkinName(L"NoSuchProgress");
                                   p->SetShowPercent(true);
                                   p->SetPosition(bar.Position);
                               },
                               [bar](TFSProgressBar *, const TShot &s) {
                                   // The bar splits where the done share ends (clear of the centred text).
                                   const uint32_t done = bar.Skinned ? kDone : Rgb(0, 0, 255);
                                   const uint32_t rest = bar.Skinned ? kRest : Rgb(255, 255, 255);
                                   // (clWindowFrame is grey under Wine.)
                                   const int edge = bar.Skinned ? 200 * bar.Position / 100 : 1 + 198 * bar.Position / 100;
                                   // At 0 there is no done share and at 100 no rest share, so only
                                   // the share that exists is probed.
                                   if (bar.Position > 0) {
                                       EXPECT_EQ(s.At(edge - 1, 2), done);
                                   }
                                   if (bar.Position < 100) {
                                       EXPECT_EQ(s.At(edge, 2), rest);
                                   }
                                   if (!bar.Skinned) {
                                       // The plain bar's frame pixel is compared with the system's
                                       // window-frame colour rather than a fixed value.
                                       EXPECT_EQ(s.At(0, 0), wintest::Rgb(GetSysColor(COLOR_WINDOWFRAME)));
                                   }
                               });
    }

    // ---- labels ----
    auto label = [&](const String &name, std::function<void(TFSLabel *)> setup,
                     std::function<void(TFSLabel *, const TShot &)> probe) {
        // Every label cell is a bold link, with its caption set before the cell's own setup.
        Sh.Add<TFSLabel>(name, -1, -1,
                         [setup](TFSLabel *l) {
                             l->SetCaption(L"Open the folder");
                             l->SetIsHyperLink(true);
                             l->Font()->SetStyle(TFontStyles{fsBold});
                             setup(l);
                         },
                         probe);
    };
    label(L"link", [](TFSLabel *) {},
          [](TFSLabel *, const TShot &s) {
              EXPECT_TRUE(HasColor(s, Rgb(0, 0, 153)));
              EXPECT_FALSE(HasColor(s, Rgb(204, 0, 0)));
          });
    label(L"link hot", Hot,
          [](TFSLabel *, const TShot &s) {
              EXPECT_TRUE(HasColor(s, Rgb(204, 0, 0)));
              EXPECT_FALSE(HasColor(s, Rgb(0, 0, 153)));
          });
    label(L"link, second text hot",
          [](TFSLabel *l) {
              l->SetTrailLabel(L"More");
              Hot(l);
              // A mouse move near the right edge, at mid height, makes the second text hot while
              // the caption keeps its normal colour, so both link colours show.
              l->Perform(WM_MOUSEMOVE, 0, PointToLParam(l->Width() - 2, l->Height() / 2));
          },
          [](TFSLabel *l, const TShot &s) {
              EXPECT_TRUE(l->TrailHot());
              EXPECT_TRUE(HasColor(s, Rgb(204, 0, 0)));
              EXPECT_TRUE(HasColor(s, Rgb(0, 0, 153)));
          });
    label(L"label disabled", [](TFSLabel *l) { l->SetIsHyperLink(false); l->SetEnabled(false); }, {});
}

} // namespace

TEST(SkinControlsSheet, FixtureCells)
{
    UseFixtureSkin();
    // The form is sized for 52 cells; the assertion below fails once more cells are added than the
    // form holds.
    THostForm *form = ShowHostForm(kColumns * kCellWidth + 10, TSheet::Rows(52) * kCellHeight + 10);
    TSheet sheet(form);
    std::map<String, TPoint> markers;
    AddFixtureCells(sheet, markers);
    ASSERT_LE(TSheet::Rows((int)sheet.Cells.size()) * kCellHeight + 10, form->ClientHeight());
    TContactSheet contact(6);
    sheet.ShootAll(contact);

    // The glyph stands before, after, above or below the caption.
    const TPoint left = markers[L"glyph left"], right = markers[L"glyph right"];
    const TPoint top = markers[L"glyph top"], bottom = markers[L"glyph bottom"];
    EXPECT_LT(left.X, right.X);
    EXPECT_EQ(left.Y, right.Y);
    EXPECT_LT(top.Y, bottom.Y);
    EXPECT_EQ(top.X, bottom.X);
    // The top and bottom glyphs are centred: (100 - 12) / 2 = 44, taking the glyph as 12 pixels
    // wide.
    EXPECT_EQ(top.X, (100 - 12) / 2);
    EXPECT_TRUE(contact.Save(SheetPath(L"skincontrols_sheet.png")));

    // Painting every cell leaves no GDI object behind.
    sheet.PaintAll();
    Pump();
    const int start = GdiObjectCount();
    for (int i = 0; i < 200; ++i) sheet.PaintAll();
    Pump();
    EXPECT_EQ(GdiObjectCount(), start);
    form->Free();
    Pump();
}

TEST(SkinControlsSheet, DefaultSkinLook)
{
    // The destructor puts the fixture skin back when the test ends, even after a failed ASSERT
    // returns early, so later tests do not run with the default skin.
    struct TBackToFixture {
        ~TBackToFixture() { UseFixtureSkin(); }
    } back;
    UseSkinFolder(DefaultSkinFolder());
    ASSERT_NE(SkinEngine->FindItem(L"Button"), nullptr) << "the build's default skin is missing";
    // Nine rows leave room for the 28 cells added below, which need Rows(28) = 7.
    THostForm *form = ShowHostForm(kColumns * kCellWidth + 10, 9 * kCellHeight + 10, true, Rgb(0xF3, 0xF4, 0xF6));
    TSheet sheet(form);
    std::vector<TShot> looks;
    // Each cell's check only keeps its shot, so looks holds one shot per cell in the order the
    // cells were added.
    auto keep = [&](auto *, const TShot &s) { looks.push_back(s); };
    auto button = [&](const String &l, std::function<void(TTestButton *)> setup, std::function<void(TTestButton *)> before = {}) {
        sheet.Add<TTestButton>(l, 90, 25, [setup](TTestButton *b) { b->SetCaption(L"Convert"); setup(b); }, keep, before);
    };
    button(L"button", [](TTestButton *) {});
    button(L"button hot", Hot);
    button(L"button pressed", [](TTestButton *b) { Hot(b); b->SetPressed(true); });
    button(L"button focused", [](TTestButton *) {}, [](TTestButton *b) { Focus(b); });
    button(L"button Default", [](TTestButton *b) { b->SetDefault(true); });
    button(L"button disabled", [](TTestButton *b) { b->SetEnabled(false); });
    button(L"button with glyph", [](TTestButton *b) { b->SetGlyphSkinName(L"btnHelp"); b->SetCaption(L"Help"); });
    sheet.Add<TTestSkinButton>(L"help glyph", 40, 30, [](TTestSkinButton *b) { b->SetSkinName(L"False"); b->SetGlyphSkinName(L"btnHelp"); }, keep);
    sheet.Add<TTestSkinButton>(L"help glyph hot", 40, 30, [](TTestSkinButton *b) { b->SetSkinName(L"False"); b->SetGlyphSkinName(L"btnHelp"); Hot(b); }, keep);
    sheet.Add<TTestSkinButton>(L"balloon close", 30, 30, [](TTestSkinButton *b) { b->SetSkinName(L"False"); b->SetGlyphSkinName(L"btnBalloonClose"); }, keep);
    // i % 2 picks unchecked or checked, and i / 2 picks normal, hot or disabled; for example, i =
    // 3 is checked and hot, matching names[3].
    for (int i = 0; i < 6; ++i) {
        const bool checked = i % 2 == 1;
        const wchar_t *names[] = {L"check", L"check checked", L"check hot", L"check checked hot", L"check disabled",
                                  L"check checked disabled"};
        sheet.Add<TTestCheckBox>(names[i], -1, -1, [=](TTestCheckBox *c) {
            c->SetCaption(L"Don't show this again");
            c->SetChecked(checked);
            if (i / 2 == 1) Hot(c);
            if (i / 2 == 2) c->SetEnabled(false);
        }, keep);
    }
    for (int i = 0; i < 4; ++i) {
        const wchar_t *names[] = {L"radio", L"radio checked", L"radio hot", L"radio disabled"};
        sheet.Add<TTestRadioButton>(names[i], -1, -1, [=](TTestRadioButton *c) {
            c->SetCaption(L"Same folder as source");
            // Distinct group indexes keep each radio button alone, so only the one with i == 1
            // ends up checked.
            c->SetGroupIndex(100 + i);
            c->SetChecked(i == 1);
            if (i == 2) Hot(c);
            if (i == 3) c->SetEnabled(false);
        }, keep);
    }
    // Two skin items times three positions give six bars.
    for (const wchar_t *skin : {L"ProgressBar", L"ProgressBar_2"})
        for (int pos : {0, 37, 100})
            sheet.Add<TFSProgressBar>(Format(L"%s %d", {String(skin), pos}), 200, 16, [=](TFSProgressBar *p) {
                p->SetSkinName(skin);
                p->SetShowPercent(true);
                p->SetPosition(pos);
            }, keep);
    sheet.Add<TFSLabel>(L"link", -1, -1, [](TFSLabel *l) { l->SetCaption(L"Open the output folder"); l->SetIsHyperLink(true); }, keep);
    sheet.Add<TFSLabel>(L"link hot", -1, -1, [](TFSLabel *l) { l->SetCaption(L"Open the output folder"); l->SetIsHyperLink(true); Hot(l); }, keep);
    TContactSheet contact(6);
    sheet.ShootAll(contact);
    EXPECT_TRUE(contact.Save(SheetPath(L"skincontrols_default_skin.png")));

    // The skin draws these looks differently: hot, pressed and disabled buttons, checked boxes.
    ASSERT_GE(looks.size(), 16u);
    // Two looks differ when their widths differ or any pixel does.
    auto differ = [](const TShot &a, const TShot &b) { return a.Width != b.Width || a.Pixels != b.Pixels; };
    // Looks follow the order of adding: 0 to 6 are push buttons, 7 to 9 speed buttons, 10 to 15
    // check boxes, 16 to 19 radio buttons, then bars and links. So 10 against 11 is unchecked
    // against checked, and 16 against 17 is the same for radio buttons.
    EXPECT_TRUE(differ(looks[0], looks[1])) << "hot button";
    EXPECT_TRUE(differ(looks[0], looks[2])) << "pressed button";
    EXPECT_TRUE(differ(looks[0], looks[5])) << "disabled button";
    EXPECT_TRUE(differ(looks[10], looks[11])) << "checked box";
    EXPECT_TRUE(differ(looks[16], looks[17])) << "checked radio button";
    form->Free();
    Pump();
}
