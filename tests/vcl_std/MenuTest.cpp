// Menus: shortcut texts, the system menus built from items, pop-ups through the seam and for
// real (owner drawing recorded, closed with Esc), a form's menu bar, its shortcuts and the
// routing of menu messages.
#include "Menus.h"
#include "StdTestUtil.h"
#include <gtest/gtest.h>

using namespace stdtest;

namespace {

// Creates the item with Owner as its owner, not with the menu or parent item, so freeing Owner
// frees every item made this way. The item is then appended at the end of Parent, and it is
// returned so the caller can set it up further.
TMenuItem *AddItem(TMenuItem *Parent, const String &Caption, TComponent *Owner)
{
    TMenuItem *i = Create<TMenuItem>(Owner);
    i->SetCaption(Caption);
    Parent->Add(i);
    return i;
}

// Asks only for the type flags of the item at position Pos, because TRUE means by position. If the
// call fails, mii stays zero-filled, so every flag test on the result reads false.
UINT ItemType(HMENU Menu, UINT Pos)
{
    MENUITEMINFOW mii{};
    mii.cbSize = sizeof(mii);
    mii.fMask = MIIM_FTYPE;
    GetMenuItemInfoW(Menu, Pos, TRUE, &mii);
    return mii.fType;
}

// Reads the item's text by position into a 128-character buffer, so longer texts are cut. The
// zero-filled buffer gives an empty string if the call fails. An item's shortcut text shows up
// here after a tab.
String ItemText(HMENU Menu, UINT Pos)
{
    wchar_t buf[128] = {};
    GetMenuStringW(Menu, Pos, buf, 128, MF_BYPOSITION);
    return buf;
}

// Replaces the modal menu call; records it and may choose an item by posting its command.
struct TTrackSeam {
    // Old is declared first, so its initializer saves the current hook before the constructor body
    // replaces it. The destructor puts that saved hook back.
    std::function<BOOL(HMENU, UINT, int, int, HWND)> Old = TrackPopupMenuHook;
    HMENU Menu = nullptr;
    UINT Flags = 0;
    POINT At{};
    HWND Owner = nullptr;
    int Calls = 0;
    TMenuItem *Choose = nullptr;
    TTrackSeam()
    {
        // The lambda keeps this, so the seam must outlive every popup made while it is installed.
        // It records the arguments and returns TRUE without showing a menu. The command is posted,
        // not sent, so the chosen item's click runs only once messages are pumped.
        TrackPopupMenuHook = [this](HMENU m, UINT f, int x, int y, HWND o) {
            ++Calls;
            Menu = m;
            Flags = f;
            At = {x, y};
            Owner = o;
            if (Choose) PostMessageW(o, WM_COMMAND, MAKEWPARAM(Choose->Command(), 0), 0);
            return TRUE;
        };
    }
    // Later tests and the real pop-up test then reach the real modal menu call again.
    ~TTrackSeam() { TrackPopupMenuHook = Old; }
};

// Logs measure and draw requests in the order they arrive, one entry per call.
struct TDrawLog {
    struct TCall {
        String Item;
        bool Measure;
        TRect Rect;
        bool Selected;
        bool HasDC;
    };
    std::vector<TCall> Calls;
    // Reports a fixed 120 x 24 size. The tests expect these numbers in the returned
    // MEASUREITEMSTRUCT and as the height of the rectangles passed to Draw.
    void Measure(TObject *Sender, TCanvas *Canvas, int &Width, int &Height)
    {
        Calls.push_back({static_cast<TMenuItem *>(Sender)->Caption(), true, TRect(), false, Canvas->Handle() != nullptr});
        Width = 120;
        Height = 24;
    }
    // Fills the whole rectangle navy when selected and white otherwise. The menu-bar test reads
    // the centre pixel of its bitmap to tell which case ran.
    void Draw(TObject *Sender, TCanvas *Canvas, TRect Rect, bool Selected)
    {
        Calls.push_back({static_cast<TMenuItem *>(Sender)->Caption(), false, Rect, Selected, Canvas->Handle() != nullptr});
        Canvas->Brush()->SetColor(Selected ? clNavy : clWhite);
        Canvas->FillRect(Rect);
    }
    // Counts the calls for one caption, either measures (Measure true) or draws.
    int Count(const String &Item, bool Measure) const
    {
        int n = 0;
        for (const TCall &c : Calls) n += c.Item == Item && c.Measure == Measure;
        return n;
    }
};

} // namespace

// Each case is checked both ways: key to text, then text back to the same key.
TEST(MenuShortCut, TextsRoundTrip)
{
    struct Case {
        TShortCut Key;
        const wchar_t *Text;
    } cases[] = {
        {VK_F12, L"F12"},
        {TShortCut(scCtrl | 'O'), L"Ctrl+O"},
        {TShortCut(scShift | scCtrl | VK_DELETE), L"Shift+Ctrl+Del"},
        {TShortCut(scAlt | VK_F4), L"Alt+F4"},
        {TShortCut(scCtrl | VK_RETURN), L"Ctrl+Enter"},
        {TShortCut(scShift | VK_NEXT), L"Shift+PgDn"},
        {TShortCut('7'), L"7"},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(ShortCutToText(c.Key), String(c.Text));
        EXPECT_EQ(TextToShortCut(c.Text), c.Key) << c.Text;
    }
    // Text is parsed without regard to case.
    EXPECT_EQ(TextToShortCut(L"ctrl+o"), TShortCut(scCtrl | 'O'));
    // An incomplete or unknown text gives 0, and 0 turns back into an empty text.
    EXPECT_EQ(TextToShortCut(L"Ctrl+"), 0);
    EXPECT_EQ(TextToShortCut(L"Nothing"), 0);
    EXPECT_EQ(ShortCut('S', {ssCtrl, ssShift}), TShortCut(scCtrl | scShift | 'S'));
    EXPECT_EQ(ShortCutToText(0), L"");
}

TEST(Menu, ItemsBuildTheSystemMenuAndChangesRebuildIt)
{
    TOwned<TComponent> owner(Create<TComponent>(nullptr));
    TPopupMenu *pm = Create<TPopupMenu>(owner.get());
    TMenuItem *open = AddItem(pm->Items(), L"&Open", owner.get());
    open->SetShortCut(TShortCut(scCtrl | 'O'));
    AddItem(pm->Items(), L"-", owner.get());
    TMenuItem *a = AddItem(pm->Items(), L"A", owner.get());
    TMenuItem *b = AddItem(pm->Items(), L"B", owner.get());
    a->SetRadioItem(true);
    b->SetRadioItem(true);
    a->SetChecked(true);
    TMenuItem *hidden = AddItem(pm->Items(), L"Hidden", owner.get());
    hidden->SetVisible(false);
    TMenuItem *sub = AddItem(pm->Items(), L"Sub", owner.get());
    TMenuItem *child = AddItem(sub, L"Child", owner.get());

    // Reading Handle builds the system menu from the visible items: Open, separator, A, B and Sub
    // at positions 0 to 4.
    HMENU m = pm->Handle();
    ASSERT_EQ(GetMenuItemCount(m), 5) << "the hidden item is left out";
    EXPECT_EQ(ItemText(m, 0), L"&Open\tCtrl+O");
    EXPECT_TRUE(ItemType(m, 1) & MFT_SEPARATOR);
    EXPECT_TRUE(ItemType(m, 2) & MFT_RADIOCHECK);
    EXPECT_EQ(GetMenuState(m, 2, MF_BYPOSITION) & MF_CHECKED, UINT(MF_CHECKED));
    EXPECT_EQ(GetMenuItemID(m, 0), open->Command());
    HMENU subMenu = GetSubMenu(m, 4);
    ASSERT_EQ(subMenu, sub->Handle());
    EXPECT_EQ(GetMenuItemCount(subMenu), 1);

    // A radio item's check takes the others' away; changes show in the live menu.
    b->SetChecked(true);
    // Checking B cleared A, because both are radio items.
    EXPECT_FALSE(a->Checked());
    EXPECT_EQ(GetMenuState(m, 2, MF_BYPOSITION) & MF_CHECKED, 0u);
    EXPECT_EQ(GetMenuState(m, 3, MF_BYPOSITION) & MF_CHECKED, UINT(MF_CHECKED));
    // Showing Hidden inserts it at position 4, which moves Sub to position 5.
    hidden->SetVisible(true);
    EXPECT_EQ(GetMenuItemCount(m), 6);
    open->SetEnabled(false);
    EXPECT_TRUE(GetMenuState(m, 0, MF_BYPOSITION) & MF_GRAYED);
    open->SetCaption(L"&Load");
    EXPECT_EQ(ItemText(m, 0), L"&Load\tCtrl+O");

    // Freeing an item takes it out; an item that lost its sub-items is a command again.
    child->Free();
    EXPECT_EQ(sub->Count(), 0);
    // Sub has no children left, so position 5 is now a plain command with no sub-menu.
    EXPECT_EQ(GetSubMenu(m, 5), nullptr);
    // The search ignores case and the & marker, so "load" finds "&Load".
    EXPECT_EQ(pm->Items()->Find(L"load"), open);
    // The item is already in this menu, so adding it again throws.
    EXPECT_THROW(pm->Items()->Add(open), EMenuError);
}

TEST(Menu, PopupRunsOnPopupThenTheChosenItemsClick)
{
    // Declared first, so the hook is restored only after everything else in the test is destroyed.
    TTrackSeam seam;
    TOwned<TComponent> owner(Create<TComponent>(nullptr));
    TPopupMenu *pm = Create<TPopupMenu>(owner.get());
    TMenuItem *open = AddItem(pm->Items(), L"&Open", owner.get());
    TCounter popped, clicked;
    std::vector<String> order;
    pm->OnPopup = popped.Event();
    open->OnClick = clicked.Event();
    // With Choose set, the seam posts Open's command to the owner window it is given.
    seam.Choose = open;
    pm->Popup(150, 160);
    EXPECT_EQ(popped.Count, 1);
    EXPECT_EQ(seam.Calls, 1);
    EXPECT_EQ(seam.Menu, pm->Handle());
    EXPECT_EQ(seam.At.x, 150);
    EXPECT_EQ(seam.At.y, 160);
    EXPECT_EQ(seam.Owner, PopupListWindow());
    EXPECT_TRUE(seam.Flags & TPM_RIGHTBUTTON);
    EXPECT_FALSE(seam.Flags & TPM_LAYOUTRTL);
    EXPECT_EQ(clicked.Count, 0) << "the command comes as a posted message";
    // The posted command is handled only while waiting, which raises the click count to 1.
    ASSERT_TRUE(wintest::WaitFor([&] { return clicked.Count == 1; }));
    EXPECT_EQ(clicked.LastSender, open);

    // A sub-menu opening runs its item's click; right-to-left menus read and open mirrored.
    TMenuItem *sub = AddItem(pm->Items(), L"Sub", owner.get());
    AddItem(sub, L"Child", owner.get());
    TCounter opened;
    sub->OnClick = opened.Event();
    // Simulates the sub-menu opening. The last argument 1 is Sub's position in the pop-up, after
    // Open.
    SendMessageW(PopupListWindow(), WM_INITMENUPOPUP, reinterpret_cast<WPARAM>(sub->Handle()), 1);
    EXPECT_EQ(opened.Count, 1);
    pm->SetBiDiMode(bdRightToLeft);
    // Nothing is posted this time; the call only records the right-to-left flags.
    seam.Choose = nullptr;
    pm->Popup(10, 10);
    EXPECT_TRUE(seam.Flags & TPM_LAYOUTRTL);
    EXPECT_TRUE(ItemType(pm->Handle(), 0) & MFT_RIGHTORDER);
}

// The system asks the pop-up's owner window to measure and draw owner-drawn items; the calls
// reach the items' handlers with a device context and the measured size.
TEST(Menu, OwnerDrawnPopupMeasuresAndDrawsItsItems)
{
    // The form owns the pop-up and the items, and freeing it at the end frees them all.
    TForm *form = MakeHost();
    TPopupMenu *pm = Create<TPopupMenu>(form);
    pm->SetOwnerDraw(true);
    TDrawLog log;
    std::vector<TMenuItem *> items;
    for (const wchar_t *c : {L"First", L"Second", L"Third"}) {
        TMenuItem *i = AddItem(pm->Items(), c, form);
        i->OnMeasureItem = MakeMethod(&log, &TDrawLog::Measure);
        i->OnDrawItem = MakeMethod(&log, &TDrawLog::Draw);
        items.push_back(i);
    }
    HMENU menu = pm->Handle();
    ASSERT_EQ(GetMenuItemCount(menu), 3);
    HWND owner = PopupListWindow();
    // A real device context of the owner window, so the handlers receive a canvas with a handle.
    HDC dc = GetDC(owner);
    for (int n = 0; n < 3; ++n) {
        EXPECT_TRUE(ItemType(menu, UINT(n)) & MFT_OWNERDRAW);
        MEASUREITEMSTRUCT mis{};
        mis.CtlType = ODT_MENU;
        // itemID and itemData both carry the item's command.
        mis.itemID = items[size_t(n)]->Command();
        mis.itemData = items[size_t(n)]->Command();
        EXPECT_TRUE(SendMessageW(owner, WM_MEASUREITEM, 0, reinterpret_cast<LPARAM>(&mis)));
        EXPECT_EQ(mis.itemWidth, 120u);
        EXPECT_EQ(mis.itemHeight, 24u);
        DRAWITEMSTRUCT dis{};
        dis.CtlType = ODT_MENU;
        dis.itemID = mis.itemID;
        dis.itemData = mis.itemData;
        // Only the second item is marked selected, which the log check below expects.
        dis.itemState = n == 1 ? ODS_SELECTED : 0;
        dis.hwndItem = reinterpret_cast<HWND>(menu);
        dis.hDC = dc;
        // Rectangles are stacked 24 pixels apart; for example, n = 2 gives (0, 48, 120, 72).
        dis.rcItem = {0, 24 * n, 120, 24 * n + 24};
        EXPECT_TRUE(SendMessageW(owner, WM_DRAWITEM, 0, reinterpret_cast<LPARAM>(&dis)));
    }
    ReleaseDC(owner, dc);
    // Each item gets a measure and then a draw, so item n's entries sit at 2n and 2n+1.
    ASSERT_EQ(log.Calls.size(), 6u);
    for (size_t n = 0; n < 3; ++n) {
        const TDrawLog::TCall &m = log.Calls[2 * n], &d = log.Calls[2 * n + 1];
        EXPECT_EQ(m.Item, items[n]->Caption());
        EXPECT_TRUE(m.Measure);
        EXPECT_TRUE(m.HasDC);
        EXPECT_EQ(d.Item, items[n]->Caption());
        EXPECT_FALSE(d.Measure);
        EXPECT_TRUE(d.HasDC);
        EXPECT_EQ(d.Rect, TRect(0, 24 * int(n), 120, 24 * int(n) + 24));
        EXPECT_EQ(d.Selected, n == 1);
    }
    // A command id that no item has is left to the window.
    MEASUREITEMSTRUCT stray{};
    stray.CtlType = ODT_MENU;
    stray.itemData = 0xFFF0;
    // The message goes straight to DispatchMenuMessage without a window; false means no item took
    // it.
    TMessage msg{WM_MEASUREITEM, 0, reinterpret_cast<LPARAM>(&stray), 0};
    EXPECT_FALSE(DispatchMenuMessage(msg));
    form->Free();
}

// The real, modal pop-up opens on the screen, measures and draws its owner-drawn items through
// their handlers, and closes with Esc.
TEST(Menu, RealOwnerDrawnPopupDrawsItsItemsAndClosesWithEsc)
{
    TForm *form = MakeHost();
    TPopupMenu *pm = Create<TPopupMenu>(form);
    pm->SetOwnerDraw(true);
    TDrawLog log;
    for (const wchar_t *c : {L"First", L"Second"}) {
        TMenuItem *i = AddItem(pm->Items(), c, form);
        i->OnMeasureItem = MakeMethod(&log, &TDrawLog::Measure);
        i->OnDrawItem = MakeMethod(&log, &TDrawLog::Draw);
    }
    ASSERT_TRUE(demo::ShowAndSettle(form));
    TCounter closed;
    pm->OnClose = closed.Event();
    {
        // The closer's thread waits for the visible pop-up window of that class while Popup blocks
        // this thread in the menu loop. If Esc fails, WM_CANCELMODE goes to the owner window.
        // Leaving the block joins the thread before the counts are checked.
        TEscCloser closer(L"#32768", 15000, PopupListWindow());
        pm->Popup(form->Left() + 40, form->Top() + 60);
        // Found is false when Esc did not close the pop-up.
        EXPECT_TRUE(closer.Found());
    }
    EXPECT_EQ(closed.Count, 1);
    for (const wchar_t *c : {L"First", L"Second"}) {
        // At least once, since the system may measure or draw an item more than once.
        EXPECT_GE(log.Count(c, true), 1) << c;
        EXPECT_GE(log.Count(c, false), 1) << c;
    }
    for (const TDrawLog::TCall &c : log.Calls) {
        EXPECT_TRUE(c.HasDC);
        if (!c.Measure) EXPECT_EQ(c.Rect.Height(), 24) << "the measured height is used";
    }
    form->Free();
}

TEST(Menu, FormMenuBarShortcutsAndOwnerDrawMessages)
{
    TForm *form = MakeHost(300, 200);
    TMainMenu *mm = Create<TMainMenu>(form);
    TMenuItem *file = AddItem(mm->Items(), L"&File", form);
    TMenuItem *open = AddItem(file, L"&Open", form);
    open->SetShortCut(TShortCut(scCtrl | 'O'));
    TMenuItem *off = AddItem(file, L"Off", form);
    off->SetShortCut(TShortCut(scCtrl | 'K'));
    off->SetEnabled(false);
    TCounter opened, offs;
    open->OnClick = opened.Event();
    off->OnClick = offs.Event();
    form->SetMenu(mm);
    // Set after SetMenu, so the 200 is kept with the bar in place, as the check after showing
    // confirms.
    form->SetClientHeight(200);   // measured with the bar
    ASSERT_TRUE(demo::ShowAndSettle(form));
    HWND h = form->Handle();
    ASSERT_EQ(GetMenu(h), mm->Handle());
    EXPECT_EQ(form->ClientHeight(), 200);
    EXPECT_EQ(ItemText(GetMenu(h), 0), L"&File");
    // A caption change shows at once in the window's menu bar.
    file->SetCaption(L"&Datei");
    EXPECT_EQ(ItemText(GetMenu(h), 0), L"&Datei");

    // The form asks its menu for shortcuts; a disabled item's shortcut does nothing.
    ASSERT_TRUE(wintest::TInput().Chord({VK_CONTROL, 'O'}).Chord({VK_CONTROL, 'K'}).Run());
    ASSERT_TRUE(wintest::WaitFor([&] { return opened.Count == 1; }));
    // Pumps a little longer, so a click from the disabled item's shortcut would have been counted.
    wintest::PumpFor(50);
    EXPECT_EQ(offs.Count, 0);

    // The bar's menu messages reach the items through the form.
    TDrawLog log;
    open->OnMeasureItem = MakeMethod(&log, &TDrawLog::Measure);
    open->OnDrawItem = MakeMethod(&log, &TDrawLog::Draw);
    // The fields in order are control type, control id, item id, width, height and item data; the
    // item's command goes in the id and the data.
    MEASUREITEMSTRUCT mis{ODT_MENU, 0, open->Command(), 0, 0, open->Command()};
    // The form's window passes the request on to Open's handler, which sets the 24-pixel height.
    EXPECT_EQ(SendMessageW(h, WM_MEASUREITEM, 0, reinterpret_cast<LPARAM>(&mis)), TRUE);
    EXPECT_EQ(mis.itemHeight, 24u);
    wintest::TDib dib(100, 30);
    // Draws the selected item into a 100 x 30 off-screen bitmap, which Draw fills navy.
    DRAWITEMSTRUCT dis{ODT_MENU, 0, open->Command(), ODA_DRAWENTIRE, ODS_SELECTED, reinterpret_cast<HWND>(file->Handle()),
                       dib.DC, RECT{0, 0, 100, 30}, open->Command()};
    EXPECT_EQ(SendMessageW(h, WM_DRAWITEM, 0, reinterpret_cast<LPARAM>(&dis)), TRUE);
    // The measure is entry 0 and the draw is entry 1.
    ASSERT_EQ(log.Calls.size(), 2u);
    EXPECT_TRUE(log.Calls[1].Selected);
    // Finishes pending GDI work before the bitmap's pixels are read.
    GdiFlush();
    EXPECT_EQ(dib.Shot().At(50, 15), wintest::Rgb(ColorToRGB(clNavy)));
    // Sent synchronously, so the click has run before the next line.
    SendMessageW(h, WM_COMMAND, MAKEWPARAM(open->Command(), 0), 0);
    EXPECT_EQ(opened.Count, 2);

    // Freeing the menu takes the bar off the window first.
    mm->Free();
    // Both the form's reference and the window's bar are gone once the menu is freed.
    EXPECT_EQ(form->Menu(), nullptr);
    EXPECT_EQ(GetMenu(h), nullptr);
    form->Free();
}

TEST(Menu, RightClickShowsTheControlsPopupMenuForIt)
{
    // Installed before the click, so the pop-up call is recorded instead of opening a modal menu.
    TTrackSeam seam;
    TForm *form = MakeHost();
    auto *target = Put<demo::TPatternControl>(form, 20, 20, 100, 60);
    TPopupMenu *pm = Create<TPopupMenu>(form);
    AddItem(pm->Items(), L"Item", form);
    target->SetPopupMenu(pm);
    ASSERT_TRUE(demo::ShowAndSettle(form));
    // A screen point over the target, used both for the click and for the expected pop-up
    // position.
    const TPoint p = wintest::ScreenPointOf(target);
    ASSERT_TRUE(wintest::TInput().MoveTo(p).RightDown().RightUp().Run());
    // The right-click reaches the pop-up call asynchronously, so the test waits for it.
    ASSERT_TRUE(wintest::WaitFor([&] { return seam.Calls == 1; }));
    // The pop-up records the control it was opened for.
    EXPECT_EQ(pm->PopupComponent(), target);
    // The menu opens at the cursor point of the right-click.
    EXPECT_EQ(seam.At.x, p.X);
    EXPECT_EQ(seam.At.y, p.Y);
    form->Free();
}
