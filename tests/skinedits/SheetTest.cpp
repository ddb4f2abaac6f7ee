// Contact sheets: every control of this folder in its states under the flat-colour fixture skin
// (skinedits_sheet.png, into PL_SHEET_DIR when set, else the test's build folder; sheet-check.sh
// draws it into a fresh folder and compares it with approved_sheet.png), the same controls
// under the default skin (skinedits_default_look.png), and a leak check over all of them.
#include "EditTestUtil.h"
#include "SkinEngine.h"
#include <functional>

using namespace se;
using namespace wintest;

namespace {

// One labelled picture of the sheet; Shoot may run many times on the same cell (once per sheet,
// 201 times in the leak test).
struct TCell {
    String Label;
    std::function<TShot()> Shoot;   // paints the cell (again) and returns its picture
};

// Where a sheet is written: PL_SHEET_DIR when set, else the working folder.
String SheetPath(const wchar_t *Name)
{
    wchar_t dir[MAX_PATH] = {};
    // The call returns 0 when the variable is unset, and the needed size (at least MAX_PATH) when
    // the buffer is too small. Both cases fall back to the bare name, which resolves against the
    // working folder.
    const DWORD n = GetEnvironmentVariableW(L"PL_SHEET_DIR", dir, MAX_PATH);
    if (n == 0 || n >= MAX_PATH) return Name;
    String p = dir;
    // Adds a separator only when one is missing, e.g. "D:\sheets" gives
    // "D:\sheets\skinedits_sheet.png".
    if (p.back() != L'\\') p += L'\\';
    return p + Name;
}

// Reads the memory bitmap itself rather than the screen, so menu cells do not depend on any window
// being visible.
TShot ShotOfBitmap(TBitmap &B) { return CaptureDC(B.Canvas()->Handle(), TRect(0, 0, B.Width(), B.Height())); }

// The caller owns the returned bitmap. Inner fills the middle half, e.g. for 20x30 the rectangle
// (5,7)-(15,23); clNone leaves one plain fill.
TBitmap *SolidBitmap(int W, int H, TColor Color, TColor Inner = clNone)
{
    auto *b = new TBitmap(W, H, pf24bit);
    b->Canvas()->Brush()->SetColor(Color);
    b->Canvas()->FillRect(TRect(0, 0, W, H));
    if (Inner != clNone) {
        b->Canvas()->Brush()->SetColor(Inner);
        b->Canvas()->FillRect(TRect(W / 4, H / 4, W - W / 4, H - H / 4));
    }
    return b;
}

// The controls of the sheet on one host form; Cells paint and shoot them.
class TSheet {
public:
    // Every control is built first, then the form is shown, and only then does Prepare set the
    // states, because focusing needs a shown window.
    explicit TSheet(bool Fixture)
    {
        Host = MakeHost(760, 560, 10, 10);
        // The guard frees the host and everything it owns when the sheet is destroyed.
        Guard.Form = Host;
        AddEdits(Fixture);
        AddButtonEdits(Fixture);
        AddContainers(Fixture);
        AddLists();
        AddMenus();
        ShowHost(Host);
        Prepare();
    }

    std::vector<TCell> Cells;
    TForm *Host;

private:
    TFormGuard Guard{nullptr};
    // State changes deferred until the form is visible; Prepare runs each of them once.
    std::vector<std::function<void()>> FPrepare;
    TTestEdit *FFocused = nullptr;
    std::unique_ptr<TBitmap> FGlyph, FSide, FSideBack;

    // The lambda keeps a raw pointer and captures from the screen, so the control must stay
    // uncovered on the shown host each time Shoot runs.
    void Control(const String &Label, TWinControl *C) { Cells.push_back({Label, [C] { return ShotOf(C); }}); }

    TTestEdit *Edit(int X, int Y, const String &Skin)
    {
        // Every edit gets the same size, colour and text, so the cells differ only by skin and
        // state.
        auto *e = Put<TTestEdit>(Host, X, Y, 120, 26);
        e->SetSkinName(Skin);
        e->SetColor(kEditColor);
        e->SetText(L"Text 123");
        return e;
    }

    void AddEdits(bool Fixture)
    {
        const String skin = Fixture ? L"Edit" : L"Edit";
        Control(L"edit", Edit(10, 10, skin));
        auto *hot = Edit(140, 10, skin);
        // The message marks the edit as hovered without moving the real cursor, which ParkCursor
        // keeps away from the form.
        FPrepare.push_back([hot] { hot->Perform(CM_MOUSEENTER, 0, 0); });
        Control(L"edit hot", hot);
        auto *pressed = Edit(270, 10, skin);
        FPrepare.push_back([pressed] { pressed->SetPressed(true); });
        Control(L"edit pressed", pressed);
        auto *disabled = Edit(400, 10, skin);
        disabled->SetEnabled(false);
        Control(L"edit disabled", disabled);
        FFocused = Edit(530, 10, skin);
        Control(L"edit focused", FFocused);
        Control(L"3D, no skin", Edit(10, 46, L"EditFalse"));
        auto *flat = Edit(140, 46, L"EditFalse");
        flat->SetCtl3D(false);
        flat->SetBorderColor(clNavy);
        Control(L"flat BorderColor", flat);
        auto *field = Edit(270, 46, L"EditFalse");
        field->SetBorderStyle(bsNone);
        field->SetReadOnly(true);
        field->SetColor(clBtnFace);
        Control(L"read-only field", field);
        auto *secret = Edit(400, 46, skin);
        secret->SetPasswordChar(L'*');
        // The password edit is pictured through WM_PRINT on the default white background, not from
        // the screen.
        Cells.push_back({L"password print", [secret] { return PrintOf(secret); }});
    }

    TTestButtonEdit *ButtonEdit(int X, int Y, const String &Skin)
    {
        auto *e = Put<TTestButtonEdit>(Host, X, Y, 150, 26);
        e->SetSkinName(Skin);
        e->SetColor(kEditColor);
        e->SetText(L"C:\\Output");
        return e;
    }

    void AddButtonEdits(bool Fixture)
    {
        const String skin = Fixture ? L"ButtonEdit" : L"btnedtPath";
        Control(L"button edit", ButtonEdit(10, 90, skin));
        auto *hot = ButtonEdit(170, 90, skin);
        auto *down = ButtonEdit(330, 90, skin);
        // Packs the centre of the button rectangle as a message point; e.g. a rectangle
        // (120,3)-(146,23) gives (133,13).
        auto at = [](TTestButtonEdit *e) {
            const TRect b = e->ButtonRect(true);
            return PointToLParam((b.Left + b.Right) / 2, (b.Top + b.Bottom) / 2);
        };
        // Both edits get a non-client move over the button; only down also gets the button-down
        // message, so it stays pressed while hot only hovers.
        FPrepare.push_back([hot, down, at] {
            hot->Perform(WM_NCMOUSEMOVE, HTOBJECT, at(hot));
            down->Perform(WM_NCMOUSEMOVE, HTOBJECT, at(down));
            down->Perform(WM_NCLBUTTONDOWN, HTOBJECT, at(down));
        });
        Control(L"button hot", hot);
        Control(L"button down", down);
        auto *disabled = ButtonEdit(490, 90, skin);
        disabled->SetEnabled(false);
        Control(L"button disabled", disabled);
        // The fixture skin defines no item by this name.
        Control(L"system face", ButtonEdit(10, 126, L"NoSuchItem"));
        auto *caption = ButtonEdit(170, 126, skin);
        caption->SetButtonCaption(L"...");
        Control(L"ButtonCaption", caption);
        auto *flat = ButtonEdit(330, 126, L"NoSuchItem");
        flat->SetCtl3D(false);
        Control(L"flat, system face", flat);
    }

    void AddContainers(bool Fixture)
    {
        auto *panel = Put<TFSPanel>(Host, 10, 170, 110, 60);
        panel->SetSkinName(Fixture ? L"Panel" : L"Panel1");
        Control(L"panel", panel);
        auto *alpha = Put<TFSPanel>(Host, 130, 170, 110, 60);
        alpha->SetSkinName(Fixture ? L"PanelAlpha" : L"Panel");
        // A child edit on the panel, so the cell shows a child over the panel's look.
        Put<TFSEdit>(alpha, 10, 20, 80, 24);
        Control(Fixture ? L"panel alpha" : L"panel see-through", alpha);
        auto group = [&](int X, const String &Skin, bool Ctl3D, bool Rtl) {
            auto *g = Put<TFSGroupBox>(Host, X, 240, 140, 80);
            g->SetSkinName(Skin);
            g->SetCaption(L"Output Setting");
            g->SetCtl3D(Ctl3D);
            if (Rtl) g->SetBiDiMode(bdRightToLeft);
            auto *inner = Put<TFSEdit>(g, 0, 0, 50, 24);
            // Aligning to the bottom makes the inner edit's place follow the group's client area,
            // which depends on caption, 3D setting and reading direction.
            inner->SetAlign(alBottom);
            return g;
        };
        const String gb = Fixture ? L"GroupBox" : L"gbConvert";
        Control(L"group box", group(10, gb, true, false));
        // The fixture skin defines no item by this name.
        Control(L"group 3D, no skin", group(160, L"NoGroupBox", true, false));
        Control(L"group flat, no skin", group(310, L"NoGroupBox", false, false));
        Control(L"group right-to-left", group(460, gb, true, true));
        auto *transparentGroup = group(610, Fixture ? L"GroupBox" : L"GroupBox", true, false);
        transparentGroup->SetTransparent(true);
        Control(L"group transparent", transparentGroup);
    }

    void AddLists()
    {
        auto list = [&](int X, bool Ctl3D, int Count) {
            auto *lb = Put<TFSListBox>(Host, X, 330, 130, 90);
            lb->SetCtl3D(Ctl3D);
            lb->Items()->Add(L"All");
            lb->Items()->Add(L"Pages: e.g.(1,3,5,6-10)");
            // A Count of 2 or less adds nothing more; 30 adds "Item 2" to "Item 29", more than fit
            // in the 90-pixel list.
            for (int i = 2; i < Count; ++i) lb->Items()->Add(L"Item " + IntToStr(i));
            return lb;
        };
        Control(L"list flat", list(10, false, 2));
        Control(L"list 3D", list(150, true, 2));
        Control(L"list scrolled", list(290, false, 30));
        auto *printed = list(430, true, 2);
        printed->SetBorderColor(clMaroon);
        Cells.push_back({L"list print", [printed] { return PrintOf(printed); }});
    }

    void AddMenus()
    {
        auto *style = Create<TFSMenuStyle>(Host);
        auto *main = Create<TMainMenu>(Host);
        auto *popup = Create<TPopupMenu>(Host);
        auto *rtlPopup = Create<TPopupMenu>(Host);
        // Without this the form's reading direction would replace the popup's right-to-left
        // setting.
        rtlPopup->SetParentBiDiMode(false);
        rtlPopup->SetBiDiMode(bdRightToLeft);
        auto *images = Create<TCustomImageList>(Host);
        images->SetSize(16, 16);
        std::unique_ptr<TBitmap> green(SolidBitmap(16, 16, TColor(0xFF00FF), clGreen));
        // The outer fill colour is passed as the mask colour, so only the green square is taken as
        // the image.
        images->AddMasked(green.get(), TColor(0xFF00FF));
        auto *imagePopup = Create<TPopupMenu>(Host);
        imagePopup->SetImages(images);
        // These three live as long as the sheet, while green is freed when AddMenus returns.
        FGlyph.reset(SolidBitmap(16, 16, TColor(0xFF00FF), clBlue));
        FSide.reset(SolidBitmap(20, 30, clNavy, clYellow));
        FSideBack.reset(SolidBitmap(8, 8, clTeal));
        auto item = [&](TMenu *Menu, const String &Caption) {
            auto *i = Create<TMenuItem>(Host);
            i->SetCaption(Caption);
            Menu->Items()->Add(i);
            return i;
        };
        style->SetActive(true);
        // Each menu cell draws into a 180x25 picture filled with fuchsia through a 180x24 item
        // rectangle, so the bottom row shows where the painter stops.
        auto cell = [&](const String &Label, TMenuItem *I, bool Selected, std::function<void()> Before = {}) {
            Cells.push_back({Label, [style, I, Selected, Before] {
                                 if (Before) Before();
                                 TBitmap b(180, 25, pf24bit);
                                 b.Canvas()->Brush()->SetColor(clFuchsia);
                                 b.Canvas()->FillRect(TRect(0, 0, 180, 25));
                                 style->DrawItem(I, b.Canvas(), TRect(0, 0, 180, 24), Selected);
                                 return ShotOfBitmap(b);
                             }});
        };
        // The side-bar pictures are shared state of the one style, and only the last two cells set
        // them. Because cells can be shot in repeated rounds, each cell sets the side state it
        // needs before drawing.
        auto clearSide = [style] {
            style->SetMenuBarGlyph(nullptr);
            style->SetMenuBarBackGlyph(nullptr);
        };
        TMenuItem *open = item(popup, L"&Open");
        open->SetShortCut(ShortCut('O', TShiftState{ssCtrl}));
        cell(L"menu item", open, false, clearSide);
        cell(L"menu selected", open, true, clearSide);
        TMenuItem *disabled = item(popup, L"Disabled");
        disabled->SetEnabled(false);
        cell(L"menu disabled", disabled, true, clearSide);
        TMenuItem *checked = item(popup, L"Checked");
        checked->SetChecked(true);
        cell(L"menu checked", checked, false, clearSide);
        TMenuItem *radio = item(popup, L"Radio");
        radio->SetRadioItem(true);
        radio->SetChecked(true);
        cell(L"menu radio", radio, true, clearSide);
        TMenuItem *def = item(popup, L"Default");
        def->SetDefault(true);
        cell(L"menu default", def, false, clearSide);
        cell(L"menu separator", item(popup, L"-"), false, clearSide);
        TMenuItem *pic = item(imagePopup, L"Image list");
        pic->SetImageIndex(0);
        cell(L"menu image", pic, false, clearSide);
        cell(L"menu image selected", pic, true, clearSide);
        TMenuItem *picChecked = item(imagePopup, L"Image checked");
        picChecked->SetImageIndex(0);
        picChecked->SetChecked(true);
        cell(L"menu image checked", picChecked, false, clearSide);
        TMenuItem *bmp = item(popup, L"Bitmap");
        bmp->SetBitmap(FGlyph.get());
        cell(L"menu bitmap selected", bmp, true, clearSide);
        TMenuItem *bmpOff = item(popup, L"Bitmap disabled");
        bmpOff->SetBitmap(FGlyph.get());
        bmpOff->SetEnabled(false);
        cell(L"menu bitmap disabled", bmpOff, false, clearSide);
        TMenuItem *rtl = item(rtlPopup, L"Right to left");
        rtl->SetShortCut(ShortCut('R', TShiftState{ssCtrl}));
        rtl->SetChecked(true);
        cell(L"menu right-to-left", rtl, true, clearSide);
        TMenuItem *bar = item(main, L"File");
        cell(L"bar item", bar, false, clearSide);
        cell(L"bar item selected", bar, true, clearSide);
        cell(L"side bar, picture only", open, false, [this, style] {
            // Clears the back picture first, since the next cell in the list ("both") leaves it
            // set for the following round.
            style->SetMenuBarBackGlyph(nullptr);
            style->SetMenuBarGlyph(FSide.get());
        });
        cell(L"side bar, both", open, false, [this, style] {
            style->SetMenuBarGlyph(FSide.get());
            style->SetMenuBarBackGlyph(FSideBack.get());
        });
    }

    // States set by hand; the focus last (a pressed button edit takes it too). The caret is
    // hidden so that the sheet does not blink.
    void Prepare()
    {
        // Runs the deferred hover and press states once, then moves focus.
        for (auto &p : FPrepare) p();
        FFocused->SetFocus();
        // SetFocus may not take effect at once; waits until the edit reports focus before hiding
        // its caret.
        WaitFor([this] { return FFocused->Focused(); });
        HideCaret(FFocused->Handle());
        Pump();
    }
};

} // namespace

TEST(Sheet, FixtureSkin)
{
    UseFixtureSkin();
    ParkCursor();
    TSheet sheet(true);
    // A contact sheet five cells wide; saving failure ends the test.
    TContactSheet out(5);
    for (auto &c : sheet.Cells) out.Add(c.Shoot(), c.Label);
    ASSERT_TRUE(out.Save(SheetPath(L"skinedits_sheet.png")));
}

// The real default skin, for a person to look at (not compared).
TEST(Sheet, DefaultSkin)
{
    UseDefaultSkin();
    ParkCursor();
    {
        TSheet sheet(false);
        TContactSheet out(5);
        for (auto &c : sheet.Cells) out.Add(c.Shoot(), c.Label);
        EXPECT_TRUE(out.Save(L"skinedits_default_look.png"));
        EXPECT_TRUE(WritePng(L"skinedits_default_form.png", CaptureClient(sheet.Host->Handle())));
    }
    // Restores the fixture skin so later tests in the binary find the engine pointing at it.
    UseFixtureSkin();
}

// Painting every cell 200 times leaves the process's GDI objects where they were.
TEST(Sheet, NoGdiLeaks)
{
    UseFixtureSkin();
    ParkCursor();
    TSheet sheet(true);
    // One round before counting keeps objects created on first painting out of the comparison.
    for (auto &c : sheet.Cells) c.Shoot();
    const int before = GdiObjectCount();
    for (int i = 0; i < 200; ++i)
        for (auto &c : sheet.Cells) c.Shoot();
    // Pumps pending messages so frees they trigger happen before the second count.
    Pump();
    EXPECT_EQ(GdiObjectCount(), before);
}
