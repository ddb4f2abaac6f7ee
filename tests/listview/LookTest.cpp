// The list as the main window sets it up (six columns, a skinned header, a live progress column,
// in-place page editing) on the screen, checked by pixels from the flat-colour fixture skin, and
// the mouse and keyboard paths that Wine delivers (selection, check boxes, editing).
#include "ListTestUtil.h"

using namespace lvtest;

namespace {

// The main window's file list: six columns, progress bars in "Status".
struct TFileList {
    // Builds the file list inside a 620x260 host and adds the six columns. Each row gets caption
    // i+1 and four sub-items. The fifth sub-item (Status) comes from status[i % 5]: row 0 "37", 1
    // "37%", 2 empty, 3 "-1", 4 "250", 5 none, 6 "37" again.
    explicit TFileList(int Rows) : Host(620, 260)
    {
        TFSListView *lv = Host.List;
        lv->SetRowSelect(true);
        lv->SetMultiSelect(true);
        lv->SetProgressSkin(L"ProgressBar");
        lv->SetProgressColumn(5);
        lv->SetShowSortMark(true);
        const std::pair<const wchar_t *, int> columns[] = {{L"No.", 40},   {L"File name", 180}, {L"Pages", 70},
                                                           {L"Size", 70}, {L"Output", 110},     {L"Status", 120}};
        for (auto &c : columns) {
            TFSListColumn *col = lv->Columns()->Add();
            col->SetCaption(c.first);
            col->SetWidth(c.second);
        }
        const wchar_t *status[] = {L"37", L"37%", L"", L"-1", L"250"};
        for (int i = 0; i < Rows; ++i) {
            TFSListItem *row = AddRow(lv, IntToStr(i + 1), {L"report.pdf", L"All", L"1.2 MB", L"Word"});
            if (i != 5) row->SubItems()->Add(status[i % 5]);   // row 5 has four sub-items
        }
    }
    TFSListView *List() { return Host.List; }
    THost Host;
};

// The done part's span along one line of a cell (the label's glyphs inside it count), and the
// cell's inner width.
std::pair<int, int> BarRun(TFSCustomListView *Lv, const wintest::TShot &Shot, int Row, int Column)
{
    const TRect cell = CellRect(Lv, Row, Column);
    const int y = cell.Top + 2;
    const auto run = RunX(Shot, y, cell.Left, cell.Right, kBarDone);
    return {run.second - run.first, (cell.Right - 1) - (cell.Left + 2)};
}

TEST(ListLook, SkinnedHeaderAndLiveProgressBars)
{
    // Seven rows, so every Status case appears at least once and row 6 repeats the 37 case.
    TFileList f(7);
    TFSListView *lv = f.List();
    ASSERT_TRUE(f.Host.Show());
    ParkMouse();
    f.Host.Paint();
    // Until the screen shows the skinned header and the first bar.
    wintest::TShot shot = wintest::WaitForShot([&] { return ClientShot(lv->Handle()); }, [&](const wintest::TShot &s) {
        const auto [done, inner] = BarRun(lv, s, 0, 5);
        return CountColor(s, TRect(0, 0, 600, kHeadSkinHeight), kHeadNormal) > 2000 && std::abs(done - inner * 37 / 100) <= 3;
    });
    // The bar length and inner width both come from the same shot, so later expectations share one
    // reference width.
    const int done0 = BarRun(lv, shot, 0, 5).first, width = BarRun(lv, shot, 0, 5).second;
    wintest::TContactSheet sheet(1);
    sheet.Add(shot, L"six columns, Status 37 / 37% / empty / -1 / 250 / none / 37");

    // The header takes the skin's height and colour.
    RECT hr{};
    GetWindowRect(lv->HeaderHandle(), &hr);
    EXPECT_EQ(hr.bottom - hr.top, kHeadSkinHeight);
    EXPECT_GT(CountColor(shot, TRect(0, 0, 600, kHeadSkinHeight), kHeadNormal), 2000);
    // Divider pixels must number more than four times the header height, meaning several
    // full-height divider columns.
    EXPECT_GT(CountColor(shot, TRect(0, 0, 600, kHeadSkinHeight), kDivider), kHeadSkinHeight * 4) << "dividers";
    // With seven rows in a 260 px host, the client area's bottom line lies below the rows and
    // shows the plain window colour.
    EXPECT_EQ(shot.At(300, shot.Height - 5), Px(RGB(255, 255, 255))) << "the window colour below the rows";

    // Only a whole integer other than -1 gets a bar; 250 fills it.
    EXPECT_NEAR(done0, width * 37 / 100, 3) << "37";
    // These are rows with "37%", empty, "-1" and no fifth sub-item. None of them may show a single
    // pixel of either bar colour.
    for (int row : {1, 2, 3, 5}) {
        SCOPED_TRACE(row);
        const TRect cell = CellRect(lv, row, 5);
        EXPECT_EQ(CountColor(shot, cell, kBarDone) + CountColor(shot, cell, kBarRest), 0) << "text only";
    }
    // 250 is clamped to the full inner width, within 2 px.
    EXPECT_NEAR(BarRun(lv, shot, 4, 5).first, width, 2) << "250 at most full";
    const TRect bar = CellRect(lv, 0, 5);
    // The two pixels at the cell's left edge on the scan line carry no done colour, so the bar
    // starts 2 px in.
    EXPECT_EQ(CountColor(shot, TRect(bar.Left, bar.Top + 2, bar.Left + 2, bar.Top + 3), kBarDone), 0) << "2 px in";

    // The driver writes a new percentage: the bar follows.
    lv->Items()->Items(0)->SubItems()->SetString(4, L"80");
    f.Host.Paint();
    shot = wintest::WaitForShot([&] { return ClientShot(lv->Handle()); },
                                [&](const wintest::TShot &s) { return std::abs(BarRun(lv, s, 0, 5).first - width * 80 / 100) <= 3; });
    EXPECT_NEAR(BarRun(lv, shot, 0, 5).first, width * 80 / 100, 3);
    sheet.Add(shot, L"row 1 at 80");

    // Sort mark and column lines.
    lv->Columns()->Items(1)->SetSortMark(smsAsc);
    lv->SetColLines(true);
    lv->SetLinesColor(TColor(RGB(250, 0, 250)));
    lv->SetLinesWidth(1);
    f.Host.Paint();
    const TRect section = HeaderItemRect(lv, 1);
    // The column line is expected at the section's last pixel. The rows span from 2 px under the
    // header down to the bottom of row 6.
    const int lineX = section.Right - 1;
    const int rowsTop = kHeadSkinHeight + 2, rowsBottom = CellRect(lv, 6, 0).Bottom;
    shot = wintest::WaitForShot([&] { return ClientShot(lv->Handle()); }, [&](const wintest::TShot &s) {
        // At least three quarters of that vertical line must be in the line colour, and the File
        // name section must hold more than 6 grey arrow pixels.
        return CountColor(s, TRect(lineX, rowsTop, lineX + 1, rowsBottom), RGB(250, 0, 250)) > (rowsBottom - rowsTop) * 3 / 4 &&
               CountColor(s, TRect(section.Left, 0, section.Right, kHeadSkinHeight), RGB(128, 128, 128)) > 6;
    });
    sheet.Add(shot, L"sort mark on File name, column lines");
    EXPECT_GT(CountColor(shot, TRect(lineX, rowsTop, lineX + 1, rowsBottom), RGB(250, 0, 250)),
              (rowsBottom - rowsTop) * 3 / 4)
        << "a line at the section's right edge";
    EXPECT_GT(CountColor(shot, TRect(section.Left, 0, section.Right, kHeadSkinHeight), RGB(128, 128, 128)), 6)
        << "the grey arrow";
    sheet.Save(L"listview_file_list.png");
}

TEST(ListLook, BorderRingOnlyWithoutCtl3D)
{
    // A single green border with Ctl3D off must draw a ring on the window's outer pixels. With
    // Ctl3D on, the left-middle pixel must lose that colour.
    THost host(300, 200);
    TFSListView *lv = host.List;
    lv->SetBorderStyle(bsSingle);
    lv->SetBorderColor(TColor(RGB(0, 200, 0)));
    lv->SetCtl3D(false);
    ASSERT_TRUE(host.Show());
    host.Paint();
    TRect wr;
    // The border lies outside the client area, so the screen rectangle of the whole window is
    // captured.
    GetWindowRect(lv->Handle(), reinterpret_cast<RECT *>(&wr));
    wintest::TShot ring = wintest::WaitForShot([&] { return wintest::CaptureScreen(wr); }, [](const wintest::TShot &s) {
        return s.At(0, s.Height / 2) == Px(RGB(0, 200, 0)) && s.At(s.Width - 1, 3) == Px(RGB(0, 200, 0));
    });
    EXPECT_EQ(ring.At(0, ring.Height / 2), Px(RGB(0, 200, 0)));
    EXPECT_EQ(ring.At(ring.Width - 1, 3), Px(RGB(0, 200, 0)));
    lv->SetCtl3D(true);
    lv->HandleNeeded();
    host.Paint();
    GetWindowRect(lv->Handle(), reinterpret_cast<RECT *>(&wr));
    wintest::TShot plain = wintest::WaitForShot([&] { return wintest::CaptureScreen(wr); },
                                                [](const wintest::TShot &s) { return s.At(0, s.Height / 2) != Px(RGB(0, 200, 0)); });
    EXPECT_NE(plain.At(0, plain.Height / 2), Px(RGB(0, 200, 0)));
    wintest::TContactSheet sheet(2);
    sheet.Add(ring, L"Ctl3D off");
    sheet.Add(plain, L"Ctl3D on");
    sheet.Save(L"listview_border.png");
}

// ---- Input --------------------------------------------------------------------------------------

TEST(ListInput, SelectionAndCheckBoxClicks)
{
    // Four rows with single selection. Check boxes are switched on after the handle exists.
    TFileList f(4);
    TFSListView *lv = f.List();
    lv->SetMultiSelect(false);
    lv->HandleNeeded();
    lv->SetCheckboxes(true);
    TEventLog log;
    log.Attach(lv);
    ASSERT_TRUE(f.Host.Show());
    const TRect r1 = CellRect(lv, 1, 1), r2 = CellRect(lv, 2, 1);
    // Clicks 20 px into the File name cell of row 1, at its vertical middle.
    ASSERT_TRUE(wintest::TInput().Click(wintest::ScreenPointOf(lv, r1.Left + 20, (r1.Top + r1.Bottom) / 2)).Run());
    ASSERT_TRUE(wintest::WaitFor([&] { return lv->Items()->Items(1)->Selected(); }));
    log.Clear();
    ASSERT_TRUE(wintest::TInput().Click(wintest::ScreenPointOf(lv, r2.Left + 20, (r2.Top + r2.Bottom) / 2)).Run());
    ASSERT_TRUE(wintest::WaitFor([&] { return lv->Items()->Items(2)->Selected(); }));
    // After the second click, the entry for the previous row (caption 2) comes before the entry
    // for the newly selected row (caption 3).
    EXPECT_EQ(log.Lines, (std::vector<std::string>{"select 2 0", "select 3 1"}));

    // A click on the check-box image: checked, one event.
    log.Clear();
    // With LVIR_ICON the rectangle starts at the icon, and with LVIR_BOUNDS it starts at the row's
    // left edge. The state image sits between them, so x is their midpoint; for example, bounds 0
    // and icon 18 give 9.
    RECT icon{};
    icon.left = LVIR_ICON;
    SendMessageW(lv->Handle(), LVM_GETITEMRECT, 3, reinterpret_cast<LPARAM>(&icon));
    RECT label{};
    label.left = LVIR_BOUNDS;
    SendMessageW(lv->Handle(), LVM_GETITEMRECT, 3, reinterpret_cast<LPARAM>(&label));
    const int x = label.left + (icon.left - label.left) / 2;
    ASSERT_TRUE(wintest::TInput().Click(wintest::ScreenPointOf(lv, x, (label.top + label.bottom) / 2)).Run());
    ASSERT_TRUE(wintest::WaitFor([&] { return lv->Items()->Items(3)->Checked(); }));
    // Gives a late second check event 100 ms to arrive before counting, so exactly one can be
    // verified.
    wintest::PumpFor(100);
    EXPECT_EQ(log.Count("check"), 1) << ::testing::PrintToString(log.Lines);
    // The state-image index is held in bits 12 to 15, and index 2 is the checked image.
    EXPECT_EQ((SendMessageW(lv->Handle(), LVM_GETITEMSTATE, 3, LVIS_STATEIMAGEMASK) & LVIS_STATEIMAGEMASK) >> 12, 2);
}

TEST(ListInput, PageEditInPlace)
{
    TFileList f(3);
    TFSListView *lv = f.List();
    TEventLog log;
    log.Attach(lv);
    ASSERT_TRUE(f.Host.Show());
    TFSListItem *row = lv->Items()->Items(1);
    // Deleting index 4 before index 3 keeps the second delete's index valid, and leaves sub-items
    // 0 to 2.
    row->SubItems()->Delete(4);
    row->SubItems()->Delete(3);   // three sub-items left
    ASSERT_EQ(row->SubItems()->Count(), 3);

    // Column 4 of a row with three sub-items: the given text, placed on the cell.
    ASSERT_TRUE(row->EditSubItem(4, L"1-3"));
    ASSERT_TRUE(lv->IsEditing());
    HWND editor = lv->EditorHandle();
    ASSERT_TRUE(IsWindow(editor));
    wchar_t text[64] = {};
    GetWindowTextW(editor, text, 64);
    EXPECT_STREQ(text, L"1-3");
    // While a sub-item is edited the window holds no caption text, yet the shot below shows the
    // caption still drawn.
    EXPECT_EQ(CellText(lv, 1, 0), L"") << "the caption column is empty while a sub-item is edited";
    const TRect cell = CellRect(lv, 1, 4, LVIR_LABEL);
    RECT er{};
    // Waits until the editor, mapped from screen to list-client coordinates, sits 3 px right of
    // the label rectangle's left edge at its top. Its width must be at least the cell width minus
    // 4.
    wintest::WaitFor([&] {
        GetWindowRect(editor, &er);
        MapWindowPoints(nullptr, lv->Handle(), reinterpret_cast<POINT *>(&er), 2);
        return er.left == cell.Left + 3 && er.top == cell.Top;
    });
    EXPECT_EQ(er.left, cell.Left + 3);
    EXPECT_EQ(er.top, cell.Top);
    EXPECT_GE(er.right - er.left, cell.Width() - 4);
    f.Host.Paint();
    const TRect first = CellRect(lv, 1, 0, LVIR_LABEL);
    wintest::TShot shot = wintest::WaitForShot([&] { return ClientShot(lv->Handle()); },
                                               [&](const wintest::TShot &s) { return CountColor(s, first, RGB(0, 0, 0)) > 3; });
    wintest::TContactSheet sheet(1);
    sheet.Add(shot, L"editing Output of row 2");
    EXPECT_GT(CountColor(shot, first, RGB(0, 0, 0)), 3) << "the list draws the caption itself meanwhile";
    sheet.Save(L"listview_edit.png");

    // Enter takes it: OnEdited, then the fourth sub-item.
    ASSERT_TRUE(wintest::TInput().Key(VK_RETURN).Run());
    ASSERT_TRUE(wintest::WaitFor([&] { return !lv->IsEditing(); }));
    EXPECT_EQ(log.Count("edited"), 1);
    EXPECT_EQ(log.Lines.back(), "edited 2 1-3");
    ASSERT_EQ(row->SubItems()->Count(), 4);
    EXPECT_EQ(row->SubItems()->Strings(3), L"1-3");
    EXPECT_EQ(CellText(lv, 1, 0), L"2");

    // Scrolling cancels a running edit without taking it.
    log.Clear();
    // Column 2 is sub-item 1 ("All"). A single SB_LINEDOWN ends the edit synchronously, with no
    // event and no change to the text.
    ASSERT_TRUE(row->EditSubItem(2, L"5"));
    SendMessageW(lv->Handle(), WM_VSCROLL, SB_LINEDOWN, 0);
    EXPECT_FALSE(lv->IsEditing());
    EXPECT_EQ(log.Count("edited"), 0);
    EXPECT_EQ(row->SubItems()->Strings(1), L"All");
}

// The owner's own editor: an edit control made on request (the list destroys it at the end).
class TEditorMaker : public TObject {
public:
    int Made = 0;
    HWND Last = nullptr;
    // OnGetEditControl handler. It counts its calls, keeps the last handle, and creates a hidden
    // 10x10 EDIT as a child of the list; the test expects the list to show it on the cell and size
    // it there.
    HWND Make(TFSCustomListView *Sender)
    {
        ++Made;
        Last = CreateWindowW(L"EDIT", L"", WS_CHILD | WS_BORDER | ES_AUTOHSCROLL, 0, 0, 10, 10, Sender->Handle(), nullptr,
                             GetModuleHandleW(nullptr), nullptr);
        return Last;
    }
};

// Each of the three edits asks the maker for a fresh editor. Enter takes "12" and the list
// destroys that editor. Esc and a focus move each end an edit without an event or a text change.
TEST(ListInput, ReplacementEditorEnterEscAndFocusLoss)
{
    TEditorMaker maker;
    TFileList f(3);
    TFSListView *lv = f.List();
    TEventLog log;
    log.Attach(lv);
    lv->OnGetEditControl = TLVGetEditControlEvent(&maker, &TEditorMaker::Make);
    ASSERT_TRUE(f.Host.Show());
    TFSListItem *row = lv->Items()->Items(0);

    ASSERT_TRUE(row->EditSubItem(2, L"7"));
    HWND editor = lv->EditorHandle();
    ASSERT_EQ(editor, maker.Last);
    EXPECT_TRUE(IsWindowVisible(editor));
    wchar_t text[32] = {};
    GetWindowTextW(editor, text, 32);
    EXPECT_STREQ(text, L"7");
    RECT er{};
    GetWindowRect(editor, &er);
    MapWindowPoints(nullptr, lv->Handle(), reinterpret_cast<POINT *>(&er), 2);
    const TRect cell = CellRect(lv, 0, 2, LVIR_LABEL);
    EXPECT_EQ(er.left, cell.Left + 3) << "placed on the cell";
    EXPECT_EQ(er.top, cell.Top);
    SetWindowTextW(editor, L"12");
    ASSERT_TRUE(wintest::TInput().Key(VK_RETURN).Run());
    ASSERT_TRUE(wintest::WaitFor([&] { return !lv->IsEditing(); }));
    EXPECT_EQ(log.Lines.back(), "edited 1 12");
    EXPECT_EQ(row->SubItems()->Strings(1), L"12");
    EXPECT_FALSE(IsWindow(editor)) << "the list destroys the replacement";

    // Esc: nothing taken, no event.
    log.Clear();
    ASSERT_TRUE(row->EditSubItem(2, L"x"));
    ASSERT_TRUE(wintest::TInput().Key(VK_ESCAPE).Run());
    ASSERT_TRUE(wintest::WaitFor([&] { return !lv->IsEditing(); }));
    EXPECT_EQ(log.Count("edited"), 0);
    EXPECT_EQ(row->SubItems()->Strings(1), L"12");

    // The focus going elsewhere ends it the same way.
    ASSERT_TRUE(row->EditSubItem(2, L"y"));
    ::SetFocus(lv->Handle());
    ASSERT_TRUE(wintest::WaitFor([&] { return !lv->IsEditing(); }));
    EXPECT_EQ(log.Count("edited"), 0);
    EXPECT_EQ(row->SubItems()->Strings(1), L"12");
    EXPECT_EQ(maker.Made, 3);
}

class TTipper : public TObject {
public:
    std::vector<std::string> Asked;
    // Records the text InfoTip held on entry, then replaces it with the row's file name and
    // caption.
    void Tip(TObject *, TFSListItem *Item, String &InfoTip)
    {
        Asked.push_back(Narrow(InfoTip));
        InfoTip = L"File " + Item->SubItems()->Strings(0) + L", row " + Item->Caption();
    }
};

// Drives CM_HINTSHOW directly with a THintInfo pointing at row 1's File name cell, first without
// OnInfoTip and then with it.
TEST(ListInput, InfoTipsThroughTheHintMachinery)
{
    TTipper tipper;
    TFileList f(3);
    TFSListView *lv = f.List();
    ASSERT_TRUE(f.Host.Show());
    THintInfo info;
    info.HintControl = lv;
    const TRect cell = CellRect(lv, 1, 1);
    info.CursorPos = TPoint(cell.Left + 5, cell.Top + 3);
    // Without OnInfoTip the class library's own hint handling answers.
    lv->Perform(CM_HINTSHOW, 0, reinterpret_cast<LPARAM>(&info));
    EXPECT_TRUE(info.HintStr.empty());

    lv->OnInfoTip = TLVInfoTipEvent(&tipper, &TTipper::Tip);
    // With a handler, a point on a row returns 0 and fills in the hint: the text, the row's bounds
    // as the cursor rectangle, the bounds' screen corner shifted by the cursor size, and the
    // client width as the maximum width.
    EXPECT_EQ(lv->Perform(CM_HINTSHOW, 0, reinterpret_cast<LPARAM>(&info)), 0);
    EXPECT_EQ(tipper.Asked, (std::vector<std::string>{"2"})) << "the text starts as the caption";
    EXPECT_EQ(info.HintStr, L"File report.pdf, row 2");
    const TRect bounds = lv->Items()->Items(1)->DisplayRect(drBounds);
    EXPECT_EQ(info.CursorRect, bounds);
    const TPoint corner = lv->ClientToScreen(TPoint(bounds.Left, bounds.Top));
    EXPECT_EQ(info.HintPos, TPoint(corner.X + GetSystemMetrics(SM_CXCURSOR), corner.Y + GetSystemMetrics(SM_CYCURSOR)));
    EXPECT_EQ(info.HintMaxWidth, lv->ClientWidth());
    // Below the rows: no tip.
    info.CursorPos = TPoint(20, lv->ClientHeight() - 5);
    // A point below the last row returns nonzero, which means no tip is shown.
    EXPECT_NE(lv->Perform(CM_HINTSHOW, 0, reinterpret_cast<LPARAM>(&info)), 0);
    lv->OnInfoTip = {};
}

// ---- Header ---------------------------------------------------------------------------------------

// Drags the mouse on the header from client X to X + DX (at the header's middle height).
bool DragHeader(TFSCustomListView *Lv, int X, int DX)
{
    // Presses at client X (only its X is used) at the header's vertical middle, then moves in four
    // steps of DX/4 with 30 ms pauses before releasing. For example, DX = 80 moves through +20,
    // +40, +60 and +80.
    RECT hr{};
    GetWindowRect(Lv->HeaderHandle(), &hr);
    const int y = (hr.top + hr.bottom) / 2;
    const TPoint from = wintest::ScreenPointOf(Lv, X, 0);
    wintest::TInput in;
    in.MoveTo(from.X, y).Pause(30).LeftDown().Pause(30);
    for (int i = 1; i <= 4; ++i) in.MoveTo(from.X + DX * i / 4, y).Pause(30);
    in.LeftUp().Pause(30);
    return in.Run();
}

TEST(ListHeader, ResizeIsClampedAndCanBeSwitchedOff)
{
    TFileList f(3);
    TFSListView *lv = f.List();
    ASSERT_TRUE(f.Host.Show());
    TFSListColumn *pages = lv->Columns()->Items(2);
    pages->SetMinWidth(40);
    pages->SetMaxWidth(100);
    // Recomputed on each use, because the divider moves after every resize.
    auto divider = [&] { return HeaderItemRect(lv, 2).Right - 1; };
    // Pages starts at 70. Dragging +80 asks for 150, which is clamped to MaxWidth 100. Dragging
    // -90 from 100 asks for 10, which is clamped to MinWidth 40.
    ASSERT_TRUE(DragHeader(lv, divider(), 80));
    EXPECT_TRUE(wintest::WaitFor([&] { return pages->Width() == 100; })) << "MaxWidth: " << pages->Width();
    EXPECT_EQ(SendMessageW(lv->Handle(), LVM_GETCOLUMNWIDTH, 2, 0), 100);
    ASSERT_TRUE(DragHeader(lv, divider(), -90));
    EXPECT_TRUE(wintest::WaitFor([&] { return pages->Width() == 40; })) << "MinWidth: " << pages->Width();

    // The window's tracking (sent here: Wine's header has none) is clamped too.
    HDITEMW item{};
    item.mask = HDI_WIDTH;
    item.cxy = 10;
    NMHEADERW nm{};
    nm.hdr.hwndFrom = lv->HeaderHandle();
    nm.hdr.idFrom = GetDlgCtrlID(lv->HeaderHandle());
    nm.hdr.code = HDN_TRACKW;
    nm.iItem = 2;
    nm.pitem = &item;
    // The list's handler clamps the requested width by writing into the same HDITEMW, so cxy 10
    // comes back as 40.
    SendMessageW(lv->Handle(), WM_NOTIFY, nm.hdr.idFrom, reinterpret_cast<LPARAM>(&nm));
    EXPECT_EQ(item.cxy, 40);

    // Switched off: no tracking starts, divider double-clicks do nothing.
    lv->SetAllowColumnResize(false);
    ASSERT_TRUE(DragHeader(lv, divider(), 50));
    wintest::PumpFor(60);
    EXPECT_EQ(pages->Width(), 40);
    nm.hdr.code = HDN_BEGINTRACKW;
    // A nonzero result to HDN_BEGINTRACKW keeps the header from starting to track.
    EXPECT_EQ(SendMessageW(lv->Handle(), WM_NOTIFY, nm.hdr.idFrom, reinterpret_cast<LPARAM>(&nm)), 1);
}

// A bare notification header at the very end of a readable page, the page behind it closed: a
// read past the header by the program's own code is recorded and let through (the page opens,
// all zeros), so the test fails instead of crashing.
class TBareHeader {
public:
    // Commits two pages and places the NMHDR so that it ends exactly at the end of the first page,
    // with nothing readable after it once Arm closes the second page. The vectored handler is
    // installed first in the chain and finds this object through the static Self.
    TBareHeader()
    {
        SYSTEM_INFO si{};
        GetSystemInfo(&si);
        FPage = si.dwPageSize;
        // Newly committed pages are zero-filled, so a read that reopens the second page sees only
        // zeros.
        FBase = static_cast<BYTE *>(VirtualAlloc(nullptr, 2 * FPage, MEM_RESERVE | MEM_COMMIT, PAGE_READWRITE));
        Hdr = reinterpret_cast<NMHDR *>(FBase + FPage - sizeof(NMHDR));
        Self = this;
        FHandler = AddVectoredExceptionHandler(1, &TBareHeader::Handler);
    }
    ~TBareHeader()
    {
        // The handler is removed before the pages are freed, so it never inspects an address range
        // that no longer exists.
        RemoveVectoredExceptionHandler(FHandler);
        Self = nullptr;
        VirtualFree(FBase, 0, MEM_RELEASE);
    }
    // Closes the page behind the header again.
    void Arm()
    {
        DWORD old = 0;
        VirtualProtect(FBase + FPage, FPage, PAGE_NOACCESS, &old);
    }
    NMHDR *Hdr = nullptr;
    int OwnReads = 0;      // by this program's code
    int SystemReads = 0;   // by the system's list view

private:
    static LONG CALLBACK Handler(EXCEPTION_POINTERS *E)
    {
        TBareHeader *self = Self;
        const EXCEPTION_RECORD *r = E->ExceptionRecord;
        // Only access violations that carry the faulting address are considered. Everything else
        // is passed on.
        if (!self || r->ExceptionCode != EXCEPTION_ACCESS_VIOLATION || r->NumberParameters < 2)
            return EXCEPTION_CONTINUE_SEARCH;
        // ExceptionInformation[1] is the accessed address, and the second page is the only range
        // handled here.
        const ULONG_PTR at = r->ExceptionInformation[1], closed = ULONG_PTR(self->FBase + self->FPage);
        if (at < closed || at >= closed + self->FPage) return EXCEPTION_CONTINUE_SEARCH;
        HMODULE module = nullptr;
        GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                           static_cast<LPCWSTR>(r->ExceptionAddress), &module);
        // A fault in this program's module counts as an own read. Any other module, or a failed
        // lookup leaving module null, counts as a system read.
        ++(module == GetModuleHandleW(nullptr) ? self->OwnReads : self->SystemReads);
        DWORD old = 0;
        // Reopens the page so that the faulting access succeeds when it is retried. Arm must close
        // the page again before the next notification.
        VirtualProtect(reinterpret_cast<void *>(closed), self->FPage, PAGE_READWRITE, &old);
        return EXCEPTION_CONTINUE_EXECUTION;
    }
    static inline TBareHeader *Self = nullptr;
    BYTE *FBase = nullptr;
    DWORD FPage = 0;
    void *FHandler = nullptr;
};

// Capture release and custom draw come from the header as a bare header or another record: the
// list reads no section record behind them.
TEST(ListHeader, NotificationsWithoutASectionReadOnlyTheirHeader)
{
    TFileList f(3);
    TFSListView *lv = f.List();
    ASSERT_TRUE(f.Host.Show());
    const HWND header = lv->HeaderHandle();
    ASSERT_TRUE(header);
    TBareHeader bare;
    // For each code: close the page, write a bare header with the header window as sender, send
    // it, and require that no own read happened. The counter is reset before the next code.
    for (UINT code : {UINT(NM_RELEASEDCAPTURE), UINT(NM_CUSTOMDRAW)}) {
        SCOPED_TRACE(testing::Message() << "code " << int(code));
        bare.Arm();
        *bare.Hdr = NMHDR{header, UINT_PTR(GetDlgCtrlID(header)), code};
        SendMessageW(lv->Handle(), WM_NOTIFY, bare.Hdr->idFrom, reinterpret_cast<LPARAM>(bare.Hdr));
        EXPECT_EQ(bare.OwnReads, 0) << "read past the header";
        bare.OwnReads = 0;
    }
    // The widths stay as they were.
    EXPECT_EQ(lv->Columns()->Items(2)->Width(), 70);
    EXPECT_EQ(SendMessageW(lv->Handle(), LVM_GETCOLUMNWIDTH, 2, 0), 70);
}

TEST(ListHeader, ClicksToggleSortMarksAndDragsReorderOnce)
{
    TFileList f(3);
    TFSListView *lv = f.List();
    lv->SetFullDrag(true);
    TEventLog log;
    log.Attach(lv);
    ASSERT_TRUE(f.Host.Show());
    int shift = 0;
    // Clicks a header section at its vertical middle and waits until that column shows the
    // expected mark.
    auto clickSection = [&](int i, TFSColumnSortStyle Mark) {
        const TRect r = HeaderItemRect(lv, i);
        RECT hr{};
        GetWindowRect(lv->HeaderHandle(), &hr);
        // Each click a little further on, so that two never make a double-click.
        shift = (shift + 12) % 36;
        const TPoint p = wintest::ScreenPointOf(lv, r.Left + 16 + shift, 0);
        EXPECT_TRUE(wintest::TInput().MoveTo(p.X, (hr.top + hr.bottom) / 2).Pause(30).LeftDown().Pause(30).LeftUp().Run());
        EXPECT_TRUE(wintest::WaitFor([&] { return lv->Columns()->Items(i)->SortMark() == Mark; }))
            << "section " << i << " mark " << int(lv->Columns()->Items(i)->SortMark());
    };
    // A second click on the same section turns ascending into descending. A click on another
    // section sets it ascending and clears the first one's mark.
    clickSection(1, smsAsc);
    clickSection(1, smsDesc);
    clickSection(3, smsAsc);
    EXPECT_EQ(lv->Columns()->Items(1)->SortMark(), smsNone);
    EXPECT_EQ(lv->Columns()->Items(3)->SortMark(), smsAsc);

    // Dragging "File name" behind "Size": the collection follows the window's order, one event.
    log.Clear();
    const TRect name = HeaderItemRect(lv, 1), size = HeaderItemRect(lv, 3);
    // Drags from the middle of File name to 10 px inside Size's right edge.
    ASSERT_TRUE(DragHeader(lv, (name.Left + name.Right) / 2, size.Right - 10 - (name.Left + name.Right) / 2));
    ASSERT_TRUE(wintest::WaitFor([&] { return log.Count("dragged") > 0; }, 2000));
    EXPECT_EQ(log.Count("dragged"), 1);
    std::vector<std::string> captions;
    for (int i = 0; i < lv->Columns()->Count(); ++i) captions.push_back(Narrow(lv->Columns()->Items(i)->Caption()));
    // The collection order now matches the window: File name sits after Size, with the others in
    // their original order.
    EXPECT_EQ(captions, (std::vector<std::string>{"No.", "Pages", "Size", "File name", "Output", "Status"}));
    int order[6] = {};
    SendMessageW(lv->Handle(), LVM_GETCOLUMNORDERARRAY, 6, reinterpret_cast<LPARAM>(order));
    // Each column's OrderTag equals the window's column-order entry at the same index.
    for (int i = 0; i < 6; ++i) EXPECT_EQ(lv->Columns()->Items(i)->OrderTag(), order[i]) << i;
}

} // namespace
