// The main window's file list as the user sees it after Clear, Remove, End, moving and dragging,
// on a short list (no scroll bar) and a long one: what the screen shows is what a full repaint of
// the model draws, each visible row shows its own file name (told apart by the width of the name),
// its own lock and its selection, and nothing of a removed row is left. Input goes through real
// clicks and keys. Contact sheets: filelist_clear.png, filelist_remove.png, filelist_end.png,
// filelist_move.png, filelist_status.png.
#include "AppLink.h"
#include "MainForm.h"
#include "MultLanguage.h"
#include "Seams.h"
#include "TestFiles.h"
#include "WinTest.h"
#include "PromptAnswers.h"
#include "uPassword.h"
#include <gtest/gtest.h>
#include <map>
#include <set>
#include <sstream>

using namespace wintest;
using namespace mwtest;

namespace {

const String kCorpus = String(L"" FIXTURE_DIR) + L"/";

String CorpusFile(const String &Name)
{
    String p = kCorpus + Name;
    for (auto &c : p)
        if (c == L'/') c = L'\\';
    return p;
}

// Lock bodies as the main window draws them (0x00RRGGBB).
constexpr uint32_t kClosedLock = 0xC82F2F;
constexpr uint32_t kOpenLock = 0x3C9E2E;

enum TLock { lkNone, lkClosed, lkOpen };

std::string Narrow(const String &S) { return std::string(S.begin(), S.end()); }

// Ink of a rectangle: pixels far from the rectangle's most common colour.
struct TInk {
    int Left = INT_MAX, Right = -1, Count = 0;
    int Width() const { return Count ? Right - Left + 1 : 0; }
};

uint32_t Background(const TShot &Shot, const TRect &R)
{
    std::map<uint32_t, int> seen;
    for (int y = std::max<int>(R.Top, 0); y < std::min<int>(R.Bottom, Shot.Height); ++y)
        for (int x = std::max<int>(R.Left, 0); x < std::min<int>(R.Right, Shot.Width); ++x) ++seen[Shot.At(x, y)];
    uint32_t best = 0;
    int most = -1;
    for (auto &[c, n] : seen)
        if (n > most) best = c, most = n;
    return best;
}

TInk InkOf(const TShot &Shot, const TRect &R)
{
    TInk ink;
    const uint32_t bg = Background(Shot, R);
    for (int y = std::max<int>(R.Top, 0); y < std::min<int>(R.Bottom, Shot.Height); ++y)
        for (int x = std::max<int>(R.Left, 0); x < std::min<int>(R.Right, Shot.Width); ++x)
            if (ColorDistance(Shot.At(x, y), bg) > 90) {
                ink.Left = std::min(ink.Left, x);
                ink.Right = std::max(ink.Right, x);
                ++ink.Count;
            }
    return ink;
}

int CountNear(const TShot &Shot, const TRect &R, uint32_t Color, int Tolerance = 24)
{
    int n = 0;
    for (int y = std::max<int>(R.Top, 0); y < std::min<int>(R.Bottom, Shot.Height); ++y)
        for (int x = std::max<int>(R.Left, 0); x < std::min<int>(R.Right, Shot.Width); ++x)
            n += ColorDistance(Shot.At(x, y), Color) <= Tolerance;
    return n;
}

// Message boxes answer Yes (or OK) and are counted.
struct TYesBoxes {
    std::vector<String> Texts;
    TYesBoxes()
    {
        MessageBoxHook = [this](HWND, const String &Text, const String &, unsigned Flags) {
            Texts.push_back(Text);
            unsigned buttons = Flags & 0xF;
            return buttons == MB_YESNO || buttons == MB_YESNOCANCEL ? IDYES : IDOK;
        };
    }
    ~TYesBoxes() { MessageBoxHook = nullptr; }
};

class FileList : public testing::Test {
protected:
    void SetUp() override
    {
        ProductConfig->CustomPath = true;
        ProductConfig->CustomDir = IncludeSlash(Out.Folder());
        ProductConfig->SupportUpdate = false;
        ProductConfig->ShowPasswordBalloon = false;
        Form = Create<TfrmMainEx>(Application);
        frmMainEx = Form;
        Form->Show();
        ASSERT_TRUE(WaitFor([&] { return IsWindowVisible(Form->Handle()) != 0; }));
        SetForegroundWindow(Form->Handle());
        Park();
    }
    void TearDown() override
    {
        Form->Project->Files()->Clear();
        Form->Free();
        frmMainEx = nullptr;
        Pump();
    }
    TFSListView *List() const { return Form->lstFiles; }
    int Rows() const { return List()->Items()->Count(); }
    TFSListItem *Row(int I) const { return List()->Items()->Items(I); }
    // The mouse away from the window, and no hint shown.
    static void Park()
    {
        TInput().MoveTo(GetSystemMetrics(SM_CXSCREEN) - 3, GetSystemMetrics(SM_CYSCREEN) - 3).Run();
        Application->CancelHint();
        Pump();
    }

    // Name of file I: its width tells rows apart on the screen.
    static String NameOf(int I)
    {
        wchar_t head[8];
        swprintf(head, 8, L"%03d", I);
        return String(head) + String(size_t(I % 7), L'w') + L".pdf";
    }
    // N files; Closed are encrypted without password, Open encrypted with the right one.
    void Fill(int N, const std::set<int> &Closed = {}, const std::set<int> &Open = {})
    {
        for (int i = 0; i < N; ++i) {
            bool locked = Closed.count(i) || Open.count(i);
            String to = In / NameOf(i);
            CopyFileW(CorpusFile(locked ? L"aes-128.pdf" : L"simple.pdf").c_str(), to.c_str(), FALSE);
            ASSERT_TRUE(Form->AddFile(to)) << i;
            if (Open.count(i)) {
                TFileInfo *e = Form->Project->Files()->GetFileInfo(i);
                e->SetUserPassword(L"userpw");
                Form->Converter->CheckFile(e);
                ASSERT_TRUE(e->CanConvert());
            }
        }
        Form->RefreshFileList();
        ASSERT_EQ(Rows(), N);
    }
    TLock LockOf(int I) const
    {
        TFileInfo *e = Form->Project->Files()->GetFileInfo(I);
        if (!e->UserPass()) return lkNone;
        return e->CanConvert() ? lkOpen : lkClosed;
    }

    // Handles every pending paint (the list, its header and page button, the form).
    static bool Settle()
    {
        return WaitFor([] { return (HIWORD(GetQueueStatus(QS_PAINT)) & QS_PAINT) == 0; });
    }
    TShot Shot()
    {
        Settle();
        return CaptureClient(List()->Handle());
    }
    TRect SubRect(int I, int Column, int Code = LVIR_BOUNDS) const
    {
        RECT r{};
        ListView_GetSubItemRect(List()->Handle(), I, Column, Code, &r);
        return TRect(r.left, r.top, r.right, r.bottom);
    }
    TPoint ScreenOfCell(int I, int Column) const
    {
        TRect r = SubRect(I, Column);
        return ScreenPointOf(List(), r.Left + 6, (r.Top + r.Bottom) / 2);
    }
    int FirstVisible() const { return ListView_GetTopIndex(List()->Handle()); }
    int RowHeight() const
    {
        TRect r = SubRect(0, 1);
        return r.Bottom - r.Top;
    }
    int ClientBottom() const
    {
        RECT c;
        GetClientRect(List()->Handle(), &c);
        return c.bottom;
    }

    // The screen shows the model: a full repaint changes no pixel; every visible row shows its own
    // name, lock and selection; below the last row only the window colour; the page button sits on
    // the one selected row. The shot goes onto the sheet (and the repainted one when they differ).
    void ExpectScreenShowsModel(const char *What, TContactSheet *Sheet = nullptr, TShot *Seen = nullptr)
    {
        SCOPED_TRACE(What);
        const TShot seen = Shot();
        if (Seen) *Seen = seen;
        const String label(What, What + strlen(What));
        if (Sheet) Sheet->Add(seen, label);
        // The list's own pixels (its header and page button are windows of their own).
        RedrawWindow(List()->Handle(), nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_UPDATENOW);
        const TShot fresh = Shot();
        ASSERT_EQ(seen.Width, fresh.Width);
        int differ = 0;
        TRect box(INT_MAX, INT_MAX, -1, -1);
        for (int y = 0; y < seen.Height; ++y)
            for (int x = 0; x < seen.Width; ++x)
                if (seen.At(x, y) != fresh.At(x, y)) {
                    ++differ;
                    box = TRect(std::min<int>(box.Left, x), std::min<int>(box.Top, y), std::max<int>(box.Right, x),
                                std::max<int>(box.Bottom, y));
                }
        EXPECT_EQ(differ, 0) << "stale pixels in " << box.Left << "," << box.Top << " - " << box.Right << ","
                             << box.Bottom;
        if (differ && Sheet) Sheet->Add(fresh, L"repainted: " + label);

        // The rows the window shows are the rows of the model.
        ASSERT_EQ(Rows(), Form->Project->FileCount());
        // The list keeps showing its selection without the focus, in the face colour.
        const bool focused = GetFocus() == List()->Handle();
        const uint32_t highlight = Rgb(GetSysColor(focused ? COLOR_HIGHLIGHT : COLOR_BTNFACE));
        const int bottom = ClientBottom();
        const int top = FirstVisible();
        int lastBottom = -1;
        for (int i = top; i < Rows(); ++i) {
            TRect name = SubRect(i, 1);
            if (name.Top >= bottom) break;
            lastBottom = name.Bottom;
            TFileInfo *e = Form->Project->Files()->GetFileInfo(i);
            EXPECT_EQ(Row(i)->Caption(), IntToStr(i + 1)) << i;
            EXPECT_EQ(Row(i)->Data(), (void *)e) << i;
            // The name cell: ink as wide as the entry's name (rows differ by a letter or more).
            TRect inner(name.Left + 1, name.Top + 1, name.Right - 2, std::min<int>(name.Bottom - 2, bottom));
            if (inner.Bottom - inner.Top >= RowHeight() - 3) {
                const String file = ExtractFileName(e->Source());
                const int width = InkOf(seen, inner).Width();
                EXPECT_GT(width, 0) << "row " << i << " shows no name";
                auto known = NameWidths.find(file);
                if (known == NameWidths.end())
                    NameWidths[file] = width;
                else
                    EXPECT_NEAR(width, known->second, 1) << "row " << i << " shows another name than " << Narrow(file);
            }
            // The lock: closed, open or none, as the entry is.
            const TRect image = SubRect(i, 0, LVIR_ICON);
            const TRect icon(image.Left, name.Top + 1, image.Right, std::min<int>(name.Bottom - 1, bottom));
            const int closed = CountNear(seen, icon, kClosedLock), open = CountNear(seen, icon, kOpenLock);
            switch (LockOf(i)) {
            case lkNone: EXPECT_EQ(closed + open, 0) << "row " << i << " has no lock"; break;
            case lkClosed: EXPECT_TRUE(closed > 10 && open == 0) << "row " << i << " closed lock"; break;
            case lkOpen: EXPECT_TRUE(open > 10 && closed == 0) << "row " << i << " open lock"; break;
            }
            // Selection: the name cell's free end is the highlight exactly on selected rows.
            const int y = std::min<int>((name.Top + name.Bottom) / 2, bottom - 1);
            const bool lit = seen.At(name.Right - 4, y) == highlight;
            EXPECT_EQ(lit, Row(i)->Selected()) << "row " << i << " selection drawn";
        }
        // Nothing below the last row but the window's colour.
        if (lastBottom >= 0 && lastBottom < bottom) {
            TRect rest(0, lastBottom + 1, seen.Width, bottom);
            EXPECT_EQ(InkOf(seen, rest).Count, 0) << "something drawn below the last row";
            EXPECT_EQ(Background(seen, rest), Rgb(ColorToRGB(List()->Color())));
        }
        if (Rows() == 0) {
            RECT header{};
            GetWindowRect(List()->HeaderHandle(), &header);
            const TRect all(0, header.bottom - header.top + 1, seen.Width, bottom);
            EXPECT_EQ(InkOf(seen, all).Count, 0) << "an empty list shows no rows";
        }
        // The page button: on the one selected row, else hidden.
        const bool one = List()->SelCount() == 1;
        EXPECT_EQ(Form->btnSelPages->Visible(), one && !Form->Converting);
        if (one && Form->btnSelPages->Visible()) {
            const TRect sel = SubRect(List()->Selected()->Index(), 4);
            EXPECT_EQ(Form->btnSelPages->Top(), sel.Top);
        }
    }

    int Selected() const
    {
        TFSListItem *s = List()->Selected();
        return s ? s->Index() : -1;
    }
    std::vector<String> Names() const
    {
        std::vector<String> n;
        for (int i = 0; i < Form->Project->FileCount(); ++i)
            n.push_back(ExtractFileName(Form->Project->Files()->GetFileInfo(i)->Source()));
        return n;
    }
    bool ClickRow(int I)
    {
        // Never twice on one spot: two clicks there make a double click, which selects nothing.
        TPoint p = ScreenOfCell(I, 1);
        p.X += 8 * (++Clicks % 5);
        if (!TInput().MoveTo(p).Pause(40).LeftDown().LeftUp().Run()) return false;
        const bool ok = WaitFor([&] { return List()->SelCount() == 1 && Row(I)->Selected(); });
        if (!ok) ADD_FAILURE() << "the click on row " << I << " selected row " << Selected();
        Park();
        return ok;
    }
    bool ClickButton(TControl *Button)
    {
        return TInput().MoveTo(ScreenPointOf(Button)).Pause(40).LeftDown().LeftUp().Pause(20).MoveTo(
                   GetSystemMetrics(SM_CXSCREEN) - 3, 3).Run();
    }

    int Clicks = 0;
    // The ink width of each file name, as first seen in its row.
    std::map<String, int> NameWidths;
    TYesBoxes Boxes;
    TTempDir In, Out;
    TfrmMainEx *Form = nullptr;
};

// ---- Clear ------------------------------------------------------------------------------------------

TEST_F(FileList, ClearLeavesNothingOfTheRowsOnTheScreen)
{
    TContactSheet sheet(2);
    for (int n : {8, 60}) {
        SCOPED_TRACE(n);
        Fill(n, {2}, {5});
        ASSERT_TRUE(ClickRow(1));
        ExpectScreenShowsModel(n == 8 ? "8 rows, row 2 selected" : "60 rows, row 2 selected", &sheet);
        ASSERT_TRUE(ClickButton(Form->btnClear));
        ASSERT_TRUE(WaitFor([&] { return Rows() == 0; }));
        EXPECT_EQ(Form->Project->FileCount(), 0);
        EXPECT_FALSE(Form->btnDelete->Enabled());
        EXPECT_FALSE(Form->btnClear->Enabled());
        EXPECT_FALSE(Form->btnConvert->Enabled());
        ExpectScreenShowsModel(n == 8 ? "8 rows cleared" : "60 rows cleared", &sheet);
        EXPECT_FALSE(Form->btnSelPages->Visible());
        // A click where a row was does nothing.
        ASSERT_TRUE(TInput().Click(ScreenPointOf(List(), 60, 40)).Run());
        ExpectScreenShowsModel(n == 8 ? "8 rows cleared, clicked" : "60 rows cleared, clicked");
    }
    EXPECT_TRUE(sheet.Save(L"filelist_clear.png"));
}

// ---- Remove -----------------------------------------------------------------------------------------

TEST_F(FileList, RemoveRepaintsAndSelectsTheRowInTheRemovedOnesPlace)
{
    TContactSheet sheet(4);
    struct TCase {
        int Count, Remove;
        bool Key;   // Delete key, else the Remove button
    } cases[] = {{8, 2, false}, {8, 0, true}, {8, 7, false}, {40, 0, false}, {40, 20, true}, {40, 39, false}};
    for (auto &c : cases) {
        std::ostringstream what;
        what << "remove row " << c.Remove << " of " << c.Count;
        SCOPED_TRACE(what.str());
        Form->Project->Files()->Clear();
        Form->RefreshFileList();
        // Locks around the removed row: one closed after it, one open before the last.
        Fill(c.Count, {std::min(c.Remove + 3, c.Count - 1)}, {c.Count - 2});
        if (c.Remove > 12) List()->Items()->Items(c.Remove)->MakeVisible(false);
        ASSERT_TRUE(ClickRow(c.Remove));
        std::vector<String> names = Names();
        names.erase(names.begin() + c.Remove);
        if (c.Key)
            ASSERT_TRUE(TInput().Key(VK_DELETE).Run());
        else
            ASSERT_TRUE(ClickButton(Form->btnDelete));
        ASSERT_TRUE(WaitFor([&] { return Rows() == c.Count - 1; }));
        EXPECT_EQ(Names(), names);
        // The row that moved into the removed one's place, or row 0 after the last row.
        const int want = c.Remove < c.Count - 1 ? c.Remove : 0;
        EXPECT_EQ(List()->SelCount(), 1);
        EXPECT_EQ(Selected(), want);
        EXPECT_TRUE(Row(want)->Focused());
        EXPECT_TRUE(Form->btnDelete->Enabled());
        ExpectScreenShowsModel(what.str().c_str(), c.Count == 8 ? &sheet : nullptr);
    }
    EXPECT_TRUE(sheet.Save(L"filelist_remove.png"));
}

// ---- End --------------------------------------------------------------------------------------------

TEST_F(FileList, EndShowsTheLastRowsAsTheyAre)
{
    TContactSheet sheet(4);
    for (int n : {8, 119}) {
        SCOPED_TRACE(n);
        Form->Project->Files()->Clear();
        Form->RefreshFileList();
        Fill(n, {n - 1, n - 7}, {n - 3});
        const int last = n - 1;
        ASSERT_TRUE(ClickRow(0));
        ExpectScreenShowsModel(n == 8 ? "8 rows, row 0 selected" : "119 rows, row 0 selected", &sheet);
        ASSERT_TRUE(TInput().Key(VK_END).Run());
        ASSERT_TRUE(WaitFor([&] { return Row(last)->Selected() && List()->SelCount() == 1; }));
        EXPECT_TRUE(Row(last)->Focused());
        ExpectScreenShowsModel(n == 8 ? "8 rows, End" : "119 rows, End", &sheet);
        // The last row is wholly in view.
        EXPECT_LE(SubRect(last, 1).Bottom, ClientBottom());
        ASSERT_TRUE(TInput().Key(VK_HOME).Run());
        ASSERT_TRUE(WaitFor([&] { return Row(0)->Selected(); }));
        ExpectScreenShowsModel(n == 8 ? "8 rows, Home" : "119 rows, Home", &sheet);
        ASSERT_TRUE(TInput().Key(VK_END).Key(VK_UP).Key(VK_UP).Run());
        ASSERT_TRUE(WaitFor([&] { return Row(last - 2)->Selected(); }));
        ExpectScreenShowsModel(n == 8 ? "8 rows, End, Up, Up" : "119 rows, End, Up, Up", &sheet);
    }
    EXPECT_TRUE(sheet.Save(L"filelist_end.png"));
}

// ---- Moving and dragging ----------------------------------------------------------------------------

TEST_F(FileList, MovedAndDraggedRowsShowTheirOwnLocks)
{
    TContactSheet sheet(3);
    for (int n : {8, 40}) {
        SCOPED_TRACE(n);
        Form->Project->Files()->Clear();
        Form->RefreshFileList();
        Fill(n, {1}, {3});

        // Move down and up (the list's hidden menu entries).
        ASSERT_TRUE(ClickRow(4));
        Form->pmiMenuClick(Form->pmiMoveUp);
        EXPECT_EQ(Selected(), 3);
        EXPECT_EQ(ExtractFileName(Form->Project->Files()->GetFileInfo(3)->Source()), NameOf(4));
        ExpectScreenShowsModel(n == 8 ? "8: row 4 moved up" : "40: row 4 moved up", &sheet);
        Form->pmiMenuClick(Form->pmiMoveDown);
        EXPECT_EQ(Selected(), 4);
        ExpectScreenShowsModel("moved down again");

        // Drag row 5 up onto row 1 (a closed lock) by the mouse.
        ASSERT_TRUE(ClickRow(5));
        std::vector<String> names = Names();
        String moved = names[5];
        names.erase(names.begin() + 5);
        names.insert(names.begin() + 1, moved);
        const TPoint from = ScreenOfCell(5, 1), to = ScreenOfCell(1, 1);
        TInput drag;
        drag.MoveTo(from).LeftDown().Pause(30);
        for (int k = 1; k <= 6; ++k) drag.MoveTo(from.X, from.Y + (to.Y - from.Y) * k / 6).Pause(30);
        drag.LeftUp();
        ASSERT_TRUE(drag.Run());
        ASSERT_TRUE(WaitFor([&] { return Names() == names; })) << "dropped";
        EXPECT_EQ(Selected(), 1);
        EXPECT_EQ(List()->SelCount(), 1);
        Park();
        ExpectScreenShowsModel(n == 8 ? "8: row 5 dragged onto row 1" : "40: row 5 dragged onto row 1", &sheet);
    }
    EXPECT_TRUE(sheet.Save(L"filelist_move.png"));
}

} // namespace

namespace {

// ---- The Status column ------------------------------------------------------------------------------

// The row of the underline (the longest ink run) in a cell, and whether the last Tail columns of the
// ink hold nothing above the text's baseline: dots of an ellipsis do not, cut letters do.
struct TTextEnd {
    int Underline = -1;
    int InkAboveBaseline = 0;
};

TTextEnd TextEnd(const TShot &Shot, const TRect &R, int Tail = 7)
{
    TTextEnd end;
    const uint32_t bg = Background(Shot, R);
    int best = 0, right = -1, top = INT_MAX;
    for (int y = R.Top; y < R.Bottom; ++y) {
        int n = 0;
        for (int x = R.Left; x < R.Right; ++x)
            if (ColorDistance(Shot.At(x, y), bg) > 90) {
                ++n;
                right = std::max(right, x);
                top = std::min(top, y);
            }
        if (n > best) best = n, end.Underline = y;
    }
    if (end.Underline < 0) return end;
    for (int y = top; y < end.Underline - 3; ++y)
        for (int x = right - Tail + 1; x <= right; ++x) end.InkAboveBaseline += ColorDistance(Shot.At(x, y), bg) > 90;
    return end;
}

} // namespace

// Finished outputs are blue links; in the selected row the Status cell is highlighted like the rest
// of the row; a name longer than the cell ends in an ellipsis, on a short list and on one with a
// vertical scroll bar. Sheet: filelist_status.png.
TEST_F(FileList, StatusCellsOfFinishedRowsSelectedAndLong)
{
    TContactSheet sheet(1);
    const String longName = L"Quarterly report for the whole year with every appendix and its notes.doc";
    const String names[] = {L"short.doc", longName, L"Annual summary of all the accounts of this year.doc"};
    for (int n : {8, 40}) {
        SCOPED_TRACE(n);
        Form->Project->Files()->Clear();
        Form->RefreshFileList();
        Fill(n, {5});
        for (int i = 0; i < 3; ++i) {
            String out = Out / names[i];
            if (!FileExists(out)) Out.Write(names[i], "x");
            TFileInfo *e = Form->Project->Files()->GetFileInfo(i);
            e->SetOutFileText(out);
            e->SetFileStatus(fsFinish);
        }
        Form->RefreshFileList();
        ASSERT_EQ(Row(1)->SubItems()->Strings(4), longName);
        ASSERT_TRUE(ClickRow(1));
        // What the user sees right after the click.
        TShot shot;
        ExpectScreenShowsModel(n == 8 ? "8 rows, finished rows 0 to 2, row 1 selected"
                                      : "40 rows, finished rows 0 to 2, row 1 selected",
                               &sheet, &shot);

        const bool focused = GetFocus() == List()->Handle();
        const uint32_t lit = Rgb(GetSysColor(focused ? COLOR_HIGHLIGHT : COLOR_BTNFACE));
        const uint32_t window = Rgb(ColorToRGB(List()->Color()));
        // The cell in the row's background, apart from the glyphs: no box of another colour
        // behind the name.
        for (int row : {0, 1, 2, 3}) {
            SCOPED_TRACE(row);
            TRect cell = SubRect(row, 5);
            cell = TRect(cell.Left + 1, cell.Top + 1, cell.Right - 2, cell.Bottom - 2);
            const int area = (cell.Right - cell.Left) * (cell.Bottom - cell.Top);
            EXPECT_GT(CountNear(shot, cell, row == 1 ? lit : window, 0) * 100 / area, 70) << "Status cell background";
        }
        // The names: blue links outside the selection, ending in an ellipsis when too long.
        EXPECT_GT(CountNear(shot, SubRect(0, 5), 0x0000FF, 60), 20) << "blue link";
        for (int row : {1, 2}) {
            SCOPED_TRACE(row);
            TRect cell = SubRect(row, 5);
            cell = TRect(cell.Left + 1, cell.Top + 1, cell.Right - 2, cell.Bottom - 2);
            const TTextEnd end = TextEnd(shot, cell);
            ASSERT_GE(end.Underline, 0) << "underlined name";
            EXPECT_EQ(end.InkAboveBaseline, 0) << "the name is cut off without an ellipsis";
        }
        EXPECT_EQ(GetWindowLongW(List()->Handle(), GWL_STYLE) & WS_HSCROLL, 0) << "no horizontal scroll bar";
    }
    EXPECT_TRUE(sheet.Save(L"filelist_status.png"));
}

// The last column gives way to the vertical scroll bar, so no horizontal one comes with it, and
// takes its width back when the bar goes.
TEST_F(FileList, ColumnsFitBesideTheVerticalScrollBar)
{
    const std::vector<int> table = EditionColumnWidths(ProductConfig->ProductID, true, false);
    auto widths = [&] {
        std::vector<int> w;
        for (int k = 0; k < 6; ++k) w.push_back(ListView_GetColumnWidth(List()->Handle(), k));
        return w;
    };
    auto style = [&] { return GetWindowLongW(List()->Handle(), GWL_STYLE); };
    RECT client{};
    for (int n : {8, 60, 8}) {
        SCOPED_TRACE(n);
        Form->Project->Files()->Clear();
        Form->RefreshFileList();
        Fill(n, {1});
        Settle();
        GetClientRect(List()->Handle(), &client);
        std::vector<int> w = widths();
        int sum = 0;
        for (int x : w) sum += x;
        EXPECT_EQ(style() & WS_HSCROLL, 0) << "no horizontal scroll bar";
        EXPECT_LE(sum, client.right);
        EXPECT_EQ(std::vector<int>(w.begin(), w.end() - 1), std::vector<int>(table.begin(), table.end() - 1));
        if (n > 8) {
            EXPECT_NE(style() & WS_VSCROLL, 0);
            EXPECT_EQ(w[5], client.right - (sum - w[5])) << "Status fills the rest";
        } else {
            EXPECT_EQ(style() & WS_VSCROLL, 0);
            EXPECT_EQ(w[5], std::min(table[5], (int)client.right - (sum - w[5])));
        }
        // Scrolled to the end the last row is wholly in view, not under a bar.
        ASSERT_TRUE(ClickRow(0));
        ASSERT_TRUE(TInput().Key(VK_END).Run());
        ASSERT_TRUE(WaitFor([&] { return Row(n - 1)->Selected(); }));
        EXPECT_LE(SubRect(n - 1, 1).Bottom, ClientBottom());
        EXPECT_EQ(GetScrollPos(List()->Handle(), SB_HORZ), 0);
    }
}

// "Skipped" goes once the entry can be converted: after the lock was opened by its click, and when
// the status column is refreshed; a still locked entry keeps it.
TEST_F(FileList, SkippedGoesWhenTheEntryCanBeConverted)
{
    Fill(4, {1, 2});
    const String skipped = GetLangText(L"sSkipped");
    auto status = [&](int I) { return Row(I)->SubItems()->Strings(4); };
    // The batch ends with both locked entries skipped.
    SendMessageW(Form->Handle(), WM_CONVERT_DONE, 1, 0);
    SendMessageW(Form->Handle(), WM_CONVERT_DONE, 2, 0);
    ASSERT_EQ(status(1), skipped);
    ASSERT_EQ(status(2), skipped);
    Form->RefreshStatusColumn();
    EXPECT_EQ(status(1), skipped) << "still locked";

    // Row 1's lock clicked, the right password typed: open lock, no "Skipped".
    gPasswords = {L"userpw"};
    gPrompts = 0;
    UINT_PTR timer = SetTimer(nullptr, 0, 30, AnswerPrompt);
    const TRect icon = SubRect(1, 0, LVIR_ICON);
    ASSERT_TRUE(TInput().Click(ScreenPointOf(List(), icon.Left + 6, (icon.Top + icon.Bottom) / 2)).Run());
    EXPECT_TRUE(WaitFor([&] { return Row(1)->ImageIndex() == 1; }));
    KillTimer(nullptr, timer);
    Park();
    EXPECT_EQ(gPrompts, 1);
    EXPECT_EQ(status(1), L"");
    EXPECT_EQ(status(2), skipped);
    ExpectScreenShowsModel("row 1 unlocked");

    // Row 2 opened through its entry: the next refresh of the column drops its "Skipped".
    TFileInfo *e = Form->Project->Files()->GetFileInfo(2);
    e->SetUserPassword(L"userpw");
    Form->Converter->CheckFile(e);
    ASSERT_TRUE(e->CanConvert());
    Form->RefreshStatusColumn();
    EXPECT_EQ(status(2), L"");
}

// The custom-draw answer for a Status cell holding a finished output: outside the selection the
// window takes the events' colours (the blue link); in a selected row it keeps its own (the
// selection's), in that cell as in the others; the underlined font applies to both. Wine draws a
// returned background behind a selected cell's text only at times, so the answer itself is checked.
TEST_F(FileList, ASelectedRowKeepsTheSelectionColoursInTheDrawAnswer)
{
    Fill(3);
    for (int i = 0; i < 2; ++i) {
        TFileInfo *e = Form->Project->Files()->GetFileInfo(i);
        e->SetOutFileText(Out.Write(L"out" + IntToStr(i) + L".doc", "x"));
        e->SetFileStatus(fsFinish);
    }
    Form->RefreshFileList();
    ASSERT_TRUE(ClickRow(0));
    HDC dc = GetDC(List()->Handle());
    const COLORREF text = RGB(1, 2, 3), back = RGB(4, 5, 6);
    for (int row : {0, 1}) {
        for (int column : {2, 5}) {
            SCOPED_TRACE(row * 10 + column);
            NMLVCUSTOMDRAW cd{};
            cd.nmcd.hdr.hwndFrom = List()->Handle();
            cd.nmcd.hdr.code = NM_CUSTOMDRAW;
            cd.nmcd.hdc = dc;
            cd.nmcd.dwDrawStage = CDDS_ITEMPREPAINT | CDDS_SUBITEM;
            cd.nmcd.dwItemSpec = (DWORD_PTR)row;
            cd.nmcd.uItemState = row == 0 ? CDIS_SELECTED | CDIS_FOCUS : 0;
            cd.iSubItem = column;
            cd.clrText = text;
            cd.clrTextBk = back;
            const LRESULT answer = List()->Perform(CN_NOTIFY, 0, reinterpret_cast<LPARAM>(&cd));
            if (row == 0) {
                EXPECT_EQ(cd.clrText, text) << "the selection's text colour stays";
                EXPECT_EQ(cd.clrTextBk, back) << "the selection's background stays";
            } else {
                EXPECT_EQ(cd.clrText, column == 5 ? RGB(0, 0, 255) : ColorToRGB(clWindowText));
                EXPECT_NE(cd.clrTextBk, back);
            }
            if (column == 5) {
                EXPECT_TRUE(answer & CDRF_NEWFONT) << "the link's underlined font";
            }
            // The row's postpaint lets go of the font made for the cell.
            NMLVCUSTOMDRAW post = cd;
            post.nmcd.dwDrawStage = CDDS_ITEMPOSTPAINT;
            List()->Perform(CN_NOTIFY, 0, reinterpret_cast<LPARAM>(&post));
        }
    }
    ReleaseDC(List()->Handle(), dc);
}
