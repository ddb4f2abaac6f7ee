// Dragging rows (cursors, auto-scroll, drop highlight, dropping with MoveSelected), the insert
// mark, groups and work areas. What Wine ignores (groups, work areas, the window's insert mark)
// is checked where it reaches the window: a recorder in front of the list's window procedure
// keeps and answers those messages.
#include "DragDrop.h"
#include "ListTestUtil.h"
#include "Seams.h"
#include "Themes.h"
#include <map>

using namespace lvtest;

// Reaches the list's insert-mark caret bitmap.
struct TListViewAccess {
    // Gives the bitmap the list uses for its own insert caret when themes are off.
    static HBITMAP CaretBitmap(TFSCustomListView *L) { return L->FCaretBitmap; }
    // Gives the drag image list the list owns, to compare with what GetDragImages returns.
    static TDragImageList *DragImage(TFSCustomListView *L) { return L->FDragImage; }
};

namespace {

// ---- Cursors -------------------------------------------------------------------------------------------

TEST(ListDrag, TheFiveCursorsLoadByNameWithTheirHotSpots)
{
    // One cursor with its resource name and its expected hot spot.
    struct TCase {
        TFSListCursor Which;
        const wchar_t *Name;
        int X, Y;
    };
    // Left, up and right share the hot spot 14,7. Down uses 15,22, and the multi-row cursor uses
    // 0,0.
    const TCase cases[] = {{lcDragMultiIcon, L"DragMultiIcon", 0, 0},
                           {lcAutoScrollUp, L"AutoScrollUp", 14, 7},
                           {lcAutoScrollDown, L"AutoScrollDown", 15, 22},
                           {lcAutoScrollLeft, L"AutoScrollLeft", 14, 7},
                           {lcAutoScrollRight, L"AutoScrollRight", 14, 7}};
    for (const TCase &c : cases) {
        SCOPED_TRACE(Narrow(c.Name));
        EXPECT_STREQ(FSListCursorName(c.Which), c.Name);
        // The same name must also load as a cursor resource of the test program itself.
        HCURSOR own = LoadCursorW(GetModuleHandleW(nullptr), c.Name);
        ASSERT_NE(own, nullptr) << "a resource of the program";
        HCURSOR h = FSListCursorHandle(c.Which);
        ASSERT_NE(h, nullptr);
        // FSListCursor gives the index under which the handle was registered in the screen's
        // cursor table, and it must not be crDefault.
        EXPECT_EQ(Screen->Cursors(FSListCursor(c.Which)), h) << "registered in the screen's table";
        EXPECT_NE(FSListCursor(c.Which), crDefault);
        ICONINFO info{};
        ASSERT_TRUE(GetIconInfo(h, &info));
        // fIcon false marks a cursor, so the hot spot fields hold meaningful values.
        EXPECT_FALSE(info.fIcon);
        EXPECT_EQ(int(info.xHotspot), c.X);
        EXPECT_EQ(int(info.yHotspot), c.Y);
        BITMAP bm{};
        GetObjectW(info.hbmMask, sizeof(bm), &bm);
        EXPECT_EQ(bm.bmWidth, 32);
        // Without a colour bitmap, the mask holds the AND and XOR halves one above the other,
        // which gives 32 by 64.
        EXPECT_EQ(bm.bmHeight, info.hbmColor ? 32 : 64) << "monochrome: AND and XOR masks";
        // GetIconInfo hands out bitmaps that the caller must delete.
        if (info.hbmMask) DeleteObject(info.hbmMask);
        if (info.hbmColor) DeleteObject(info.hbmColor);
    }
    // Five different table entries.
    std::set<TCursor> indexes;
    // The values 0 to 4 are cast to the enumeration. Five distinct indexes mean that no two
    // cursors share a table slot.
    for (int i = 0; i < 5; ++i) indexes.insert(FSListCursor(TFSListCursor(i)));
    EXPECT_EQ(indexes.size(), 5u);
}

// ---- Dragging --------------------------------------------------------------------------------------------

// Accepts drags of its list (or refuses them) and moves the selected rows where they are dropped.
class TDropper : public TObject {
public:
    // Tests set Accept to false to make OnDragOver refuse.
    bool Accept = true;
    int Drops = 0;
    void Over(TObject *Sender, TObject *Source, int, int, TDragState, bool &Accepted)
    {
        // Only drags that come from the list itself are accepted.
        Accepted = Accept && Source == Sender;
    }
    void Drop(TObject *Sender, TObject *, int X, int Y)
    {
        ++Drops;
        auto *lv = static_cast<TFSCustomListView *>(Sender);
        // The selected rows move to the row under the drop point, or MoveSelected gets -1 when the
        // point hits no row.
        TFSListItem *row = lv->GetItemAt(X, Y);
        lv->Items()->MoveSelected(row ? row->Index() : -1);
    }
};

// A list of Rows rows without a header (so its top edge is rows), shown, with a drop handler.
struct TDragHost {
    // Rows rows in a 300 by 220 host. Without headers, row k spans k*rh to (k+1)*rh in client
    // coordinates, which the tests use for their points.
    explicit TDragHost(int Rows) : Host(300, 220)
    {
        TFSListView *lv = Host.List;
        lv->SetShowColumnHeaders(false);
        lv->SetMultiSelect(true);
        lv->OnDragOver = TDragOverEvent(&Dropper, &TDropper::Over);
        lv->OnDragDrop = TDragDropEvent(&Dropper, &TDropper::Drop);
        AddColumns(lv, {200});
        // The rows are added between BeginUpdate and EndUpdate as one batch.
        lv->Items()->BeginUpdate();
        for (int i = 0; i < Rows; ++i) AddRow(lv, IntToStr(i), {});
        lv->Items()->EndUpdate();
        EXPECT_TRUE(Host.Show());
    }
    ~TDragHost()
    {
        // A drag still running at the end is cancelled through its drag window, and the queue is
        // pumped, so no drag carries into the next test.
        if (TDragObject *obj = DragObject()) SendMessageW(obj->DragHandle(), WM_CANCELMODE, 0, 0);
        wintest::Pump();
    }
    TFSListView *List() { return Host.List; }
    // Moves the mouse to the list's client point and waits until the drag saw it.
    bool MoveTo(int X, int Y)
    {
        const TPoint p = wintest::ScreenPointOf(List(), X, Y);
        // After sending the synthetic move, waits until the system cursor is there and, during a
        // drag, until the drag object has recorded the same screen point; otherwise the checks
        // could read state from before the move.
        if (!wintest::TInput().MoveTo(p).Run()) return false;
        return wintest::WaitFor([&] {
            POINT c{};
            GetCursorPos(&c);
            TDragObject *obj = DragObject();
            return c.x == p.X && c.y == p.Y && (!obj || (obj->DragPos().X == p.X && obj->DragPos().Y == p.Y));
        });
    }
    int RowHeight()
    {
        // The tests compute row centres as k*rh + rh/2 from this height.
        const TRect r = List()->Items()->Items(0)->DisplayRect(drBounds);
        return r.Bottom - r.Top;
    }
    TDropper Dropper;   // made before the host, gone after it
    THost Host;
};

TEST(ListDrag, CursorOfOneAndOfSeveralRows)
{
    TDragHost h(10);
    TFSListView *lv = h.List();
    const int rh = h.RowHeight();
    // Only row 1 is selected, and the drag starts from its centre.
    lv->Items()->Items(1)->SetSelected(true);
    ASSERT_TRUE(h.MoveTo(20, rh + rh / 2));
    lv->BeginDrag(true);
    // A single row starts the drag with crDrag.
    EXPECT_EQ(lv->DragStartCursor(), TCursor(crDrag));
    // One row: the list's own 32 x 32 drag list, which holds no image (the cursor alone shows).
    TDragImageList *own = lv->GetDragImages();
    ASSERT_NE(own, nullptr);
    EXPECT_EQ(own, TListViewAccess::DragImage(lv));
    EXPECT_EQ(own->Width(), 32);
    EXPECT_EQ(own->Height(), 32);
    EXPECT_EQ(own->Count(), 0);
    // The first drag is cancelled before a second one starts with rows 1 and 2 selected.
    SendMessageW(DragObject()->DragHandle(), WM_CANCELMODE, 0, 0);
    lv->Items()->Items(2)->SetSelected(true);
    lv->BeginDrag(true);
    // Two selected rows use the multi-row cursor and no drag image list.
    EXPECT_EQ(lv->DragStartCursor(), FSListCursor(lcDragMultiIcon));
    EXPECT_EQ(lv->GetDragImages(), nullptr);
    ASSERT_TRUE(h.MoveTo(20, 3 * rh + rh / 2));
    // Over row 3, OnDragOver accepts, so the system cursor shows that cursor's handle.
    EXPECT_EQ(GetCursor(), FSListCursorHandle(lcDragMultiIcon)) << "the accepted drag shows it";
}

TEST(ListDrag, AutoScrollUpStepsStopsAtTheTopAndOnLeaving)
{
    TDragHost h(100);
    TFSListView *lv = h.List();
    const int rh = h.RowHeight();
    // Scrolling row 60 into view puts the top row above 10, which leaves room to scroll up.
    lv->Items()->Items(60)->MakeVisible(false);
    const int top = lv->TopItem()->Index();
    ASSERT_GT(top, 10);
    lv->Items()->Items(top + 5)->SetSelected(true);
    // Keeps only the LVM_SCROLL messages the list's window receives.
    wintest::TMessageRecorder rec(lv, [](UINT Msg) { return Msg == LVM_SCROLL; });
    // Only the ticks the test sends: the auto-scroll timer does not run by itself here.
    auto savedSet = SetTimerHook;
    auto savedKill = KillTimerHook;
    // Timer 11 of the list's window, which is ticked by hand below, is only pretended: SetTimer
    // returns its id and KillTimer returns TRUE. Every other timer goes to the saved hooks.
    SetTimerHook = [&](HWND W, UINT_PTR Id, UINT Ms) { return W == lv->Handle() && Id == 11 ? Id : savedSet(W, Id, Ms); };
    KillTimerHook = [&](HWND W, UINT_PTR Id) { return W == lv->Handle() && Id == 11 ? TRUE : savedKill(W, Id); };
    // TRestore puts the hooks back even when an ASSERT leaves the test early.
    struct TRestore {
        std::function<void()> F;
        ~TRestore() { F(); }
    } restore{[&] {
        SetTimerHook = savedSet;
        KillTimerHook = savedKill;
    }};
    // The drag starts from the centre of row 5, the selected row top+5.
    ASSERT_TRUE(h.MoveTo(20, 5 * rh + rh / 2));
    lv->BeginDrag(true);

    // 10 px under the top: the up cursor, 30 px per tick.
    ASSERT_TRUE(h.MoveTo(20, 10));
    EXPECT_TRUE(lv->AutoScrolling());
    EXPECT_EQ(lv->AutoScrollStep(), TPoint(0, -30));
    EXPECT_EQ(lv->DragCursor(), FSListCursor(lcAutoScrollUp));
    EXPECT_EQ(GetCursor(), FSListCursorHandle(lcAutoScrollUp));
    // One manual tick must send exactly one LVM_SCROLL, with dx 0 and dy -30.
    SendMessageW(lv->Handle(), WM_TIMER, 11, 0);
    std::string got;
    // The recorded WParam,LParam pairs go into the failure message.
    for (auto &m : rec.Messages) got += std::to_string(int(m.WParam)) + "," + std::to_string(int(m.LParam)) + " ";
    ASSERT_EQ(rec.Count(LVM_SCROLL), 1) << got;
    EXPECT_EQ(int(rec.Messages[0].WParam), 0);
    EXPECT_EQ(int(rec.Messages[0].LParam), -30);
    EXPECT_LT(lv->TopItem()->Index(), top) << "the window moved";
    EXPECT_TRUE(lv->AutoScrolling());

    // Back in the middle: the drag cursor again, no timer.
    ASSERT_TRUE(h.MoveTo(20, 100));
    EXPECT_FALSE(lv->AutoScrolling());
    EXPECT_EQ(lv->DragCursor(), TCursor(crDrag));

    // At the top nothing moves any more: the scrolling stops by itself.
    lv->Items()->Items(0)->MakeVisible(false);
    ASSERT_TRUE(h.MoveTo(20, 5));
    EXPECT_TRUE(lv->AutoScrolling());
    rec.Clear();
    // At the top the tick still sends one LVM_SCROLL, but the top row stays the same, so the
    // scrolling ends.
    SendMessageW(lv->Handle(), WM_TIMER, 11, 0);
    EXPECT_EQ(rec.Count(LVM_SCROLL), 1);
    EXPECT_FALSE(lv->AutoScrolling()) << "an unchanged position counts as refused";

    // Leaving the list: the drag cursor is back and nothing scrolls.
    ASSERT_TRUE(h.MoveTo(20, 10));
    EXPECT_TRUE(lv->AutoScrolling());
    // The mouse moves to point 5,5 of the host form, and the test waits until the drag target is
    // no longer the list.
    const TPoint outside = wintest::ScreenPointOf(h.Host.Form, 5, 5);
    ASSERT_TRUE(wintest::TInput().MoveTo(outside).Run());
    ASSERT_TRUE(wintest::WaitFor([&] { return DragObject() && DragObject()->DragTarget() != lv; }));
    EXPECT_FALSE(lv->AutoScrolling());
    EXPECT_EQ(lv->DragCursor(), TCursor(crDrag));
}

TEST(ListDrag, WithoutAVerticalBarNothingScrolls)
{
    TDragHost h(3);
    TFSListView *lv = h.List();
    // Three rows fit without a vertical scroll bar, which the window style confirms.
    ASSERT_FALSE(GetWindowLongPtrW(lv->Handle(), GWL_STYLE) & WS_VSCROLL);
    lv->Items()->Items(2)->SetSelected(true);
    ASSERT_TRUE(h.MoveTo(20, 2 * h.RowHeight() + 3));
    lv->BeginDrag(true);
    // The same 10 px that started scrolling in the earlier test do nothing here.
    ASSERT_TRUE(h.MoveTo(20, 10));
    EXPECT_FALSE(lv->AutoScrolling());
    EXPECT_EQ(lv->DragCursor(), TCursor(crDrag));
}

TEST(ListDrag, HighlightFollowsAcceptedMovesAndTheDropMovesTheRows)
{
    TDragHost h(6);
    TFSListView *lv = h.List();
    const int rh = h.RowHeight();
    lv->Items()->Items(3)->SetSelected(true);
    lv->Items()->Items(4)->SetSelected(true);
    // Rows 3 and 4 are dragged, starting from the centre of row 3.
    ASSERT_TRUE(h.MoveTo(20, 3 * rh + rh / 2));
    lv->BeginDrag(true);
    ASSERT_TRUE(h.MoveTo(20, 1 * rh + rh / 2));
    EXPECT_TRUE(lv->Items()->Items(1)->DropTarget());
    ASSERT_TRUE(h.MoveTo(20, 0 * rh + rh / 2));
    EXPECT_TRUE(lv->Items()->Items(0)->DropTarget());
    EXPECT_FALSE(lv->Items()->Items(1)->DropTarget()) << "the highlight moved on";
    h.Dropper.Accept = false;
    ASSERT_TRUE(h.MoveTo(20, 1 * rh + rh / 2));
    EXPECT_FALSE(lv->Items()->Items(1)->DropTarget()) << "a refused move highlights nothing";
    EXPECT_FALSE(lv->Items()->Items(0)->DropTarget()) << "and clears the old highlight";
    h.Dropper.Accept = true;
    ASSERT_TRUE(h.MoveTo(20, 1 * rh + rh / 2 + 2));
    // Releasing the button on the drag window drops on row 1. Drop calls MoveSelected(1), so rows
    // 3 and 4 land before the old row 1, giving 0,3,4,1,2,5.
    SendMessageW(DragObject()->DragHandle(), WM_LBUTTONUP, 0, 0);
    wintest::Pump();
    EXPECT_EQ(h.Dropper.Drops, 1);
    EXPECT_EQ(Captions(lv), (std::vector<std::string>{"0", "3", "4", "1", "2", "5"}));
    EXPECT_EQ(DragObject(), nullptr);
    EXPECT_FALSE(lv->AutoScrolling());
}

// ---- Insert mark -------------------------------------------------------------------------------------------

TEST(ListDrag, InsertMarkOfTheWindowWithThemes)
{
    TDragHost h(5);
    TFSListView *lv = h.List();
    // With themes forced on, the list asks the window for its insert mark with LVM_SETINSERTMARK
    // instead of drawing its own caret.
    SetThemesEnabledOverride(1);
    std::vector<std::pair<int, DWORD>> marks;
    wintest::TMessageRecorder rec(lv, [](UINT Msg) { return Msg == LVM_SETINSERTMARK; });
    // Each request is recorded, and returning false lets it go on to the window.
    rec.Before = [&](TMessage &M) {
        if (M.Msg == LVM_SETINSERTMARK) {
            auto *im = reinterpret_cast<LVINSERTMARK *>(M.LParam);
            marks.emplace_back(im->iItem, im->dwFlags);
        }
        return false;
    };
    lv->SetInsertMark(2, true);
    lv->SetInsertMark(-1, false);
    SetThemesEnabledOverride(0);
    // Row 2 after gives LVIM_AFTER; -1 is sent with flags 0.
    EXPECT_EQ(marks, (std::vector<std::pair<int, DWORD>>{{2, LVIM_AFTER}, {-1, 0}}));
    EXPECT_EQ(lv->InsertMarkIndex(), -1) << "the caret was never used";
}

TEST(ListDrag, InsertCaretWithoutThemes)
{
    // Kept to check that the list restores the system blink time.
    const UINT blink = GetCaretBlinkTime();
    {
        TDragHost h(30);
        TFSListView *lv = h.List();
        const TRect client = lv->ClientRect();
        auto rect = [&](int i) { return lv->Items()->Items(i)->DisplayRect(drBounds); };
        // The last fully visible row: the top row plus the rows per page, minus one.
        const int last = lv->TopItem()->Index() + (int)SendMessageW(lv->Handle(), LVM_GETCOUNTPERPAGE, 0, 0) - 1;
        struct TCase {
            int Row;
            bool After;
            TPoint Expected;
        };
        // Top arrangement (report view): before = left of the row, clamped at 0; after = right.
        const TCase top[] = {{0, false, TPoint(rect(0).Left, rect(0).Top)},
                             {3, true, TPoint(std::min<int>(rect(3).Right + 5, client.Right) == rect(3).Right + 5
                                                  ? rect(3).Right + 5
                                                  : rect(3).Right,
                                              rect(3).Top)}};
        for (const TCase &c : top) {
            SCOPED_TRACE(c.Row);
            lv->SetInsertMark(c.Row, c.After);
            POINT p{};
            GetCaretPos(&p);
            EXPECT_EQ(TPoint(p.x, p.y), c.Expected);
            EXPECT_TRUE(lv->InsertCaretShown());
        }
        // While the caret is shown, the blink time is 500 ms.
        EXPECT_EQ(GetCaretBlinkTime(), 500u);
        // The caret picture: 8 wide, the height of a row; black with (0,255,255) bars.
        HBITMAP bmp = TListViewAccess::CaretBitmap(lv);
        ASSERT_NE(bmp, nullptr);
        BITMAP bm{};
        GetObjectW(bmp, sizeof(bm), &bm);
        const TRect sel = lv->Items()->Items(0)->DisplayRect(drSelectBounds);
        EXPECT_EQ(bm.bmWidth, 8);
        EXPECT_EQ(bm.bmHeight, sel.Bottom - sel.Top);
        HDC dc = CreateCompatibleDC(nullptr);
        HGDIOBJ old = SelectObject(dc, bmp);
        const COLORREF mark = RGB(0, 255, 255);
        EXPECT_EQ(GetPixel(dc, 0, 0), mark) << "top bar, row 0";
        EXPECT_EQ(GetPixel(dc, 7, 0), mark);
        EXPECT_EQ(GetPixel(dc, 0, 1), RGB(0, 0, 0)) << "the arrow narrows";
        EXPECT_EQ(GetPixel(dc, 2, 2), mark);
        EXPECT_EQ(GetPixel(dc, 6, 2), RGB(0, 0, 0)) << "half-open: 2..5";
        EXPECT_EQ(GetPixel(dc, 3, bm.bmHeight / 2), mark) << "the stem";
        EXPECT_EQ(GetPixel(dc, 5, bm.bmHeight / 2), RGB(0, 0, 0));
        EXPECT_EQ(GetPixel(dc, 0, bm.bmHeight - 1), mark) << "bottom bar";
        SelectObject(dc, old);
        DeleteDC(dc);

        // -1 hides it and gives the blink time back; the index stays.
        lv->SetInsertMark(-1, false);
        EXPECT_FALSE(lv->InsertCaretShown());
        EXPECT_EQ(GetCaretBlinkTime(), blink);
        EXPECT_EQ(lv->InsertMarkIndex(), 3);

        // Left arrangement: above or below the row, clamped at the client's edges.
        lv->IconOptions()->SetArrangement(iaLeft);
        // HandleNeeded makes sure the window exists before the rectangles are read in the new
        // arrangement.
        lv->HandleNeeded();
        ASSERT_EQ(lv->Items()->Count(), 30);
        // The last visible row is not the last row, so the case with last checks the clamp at the
        // client's bottom edge.
        ASSERT_LT(last, 29);
        // Before is 5 px above the row and after is 5 px below it. Row 0 before sits at its own
        // top, and the last visible row after falls back to its bottom when +5 would pass the
        // client's bottom.
        const TCase left[] = {{0, false, TPoint(rect(0).Left, rect(0).Top)},
                              {4, false, TPoint(rect(4).Left, rect(4).Top - 5)},
                              {4, true, TPoint(rect(4).Left, rect(4).Bottom + 5)},
                              {last, true,
                               TPoint(rect(last).Left, rect(last).Bottom + 5 > client.Bottom ? rect(last).Bottom
                                                                                               : rect(last).Bottom + 5)}};
        for (const TCase &c : left) {
            SCOPED_TRACE(c.Row);
            lv->SetInsertMark(c.Row, c.After);
            POINT p{};
            GetCaretPos(&p);
            EXPECT_EQ(TPoint(p.x, p.y), c.Expected);
        }
        EXPECT_EQ(GetCaretBlinkTime(), 500u);
        // Destroying the window gives the blink time back too.
    }
    // After the host and its window are gone.
    EXPECT_EQ(GetCaretBlinkTime(), blink);
}

// ---- Groups --------------------------------------------------------------------------------------------------

// Keeps what the window is told about groups (Wine's window ignores them) and answers their state.
struct TGroupStore {
    // Keeps the LVGROUP fields of one insertion, together with the insertion index taken from
    // WParam.
    struct TGroup {
        UINT Size = 0, Mask = 0, State = 0, StateMask = 0, Align = 0;
        int Id = 0, Index = 0;
        std::wstring Header, Subtitle, Top;
    };
    std::vector<TGroup> Inserted;        // every insertion in order
    std::map<int, TGroup> Groups;         // the window's groups by id
    // Filled only from LVM_SETITEMW messages that carry LVIF_GROUPID, in the order they were sent.
    std::vector<std::pair<int, int>> ItemGroups;   // (item, group) of LVM_SETITEM with a group
    std::map<int, UINT> WindowState;
    // Stays -1 until LVM_ENABLEGROUPVIEW arrives.
    int Enabled = -1;
    explicit TGroupStore(TFSCustomListView *List)
        : Rec(List, [](UINT M) {
              return M == LVM_INSERTGROUP || M == LVM_REMOVEGROUP || M == LVM_ENABLEGROUPVIEW || M == LVM_SETITEMW ||
                     M == LVM_GETGROUPSTATE;
          })
    {
        Rec.Before = [this](TMessage &M) { return Handle(M); };
    }
    // Returning true answers the message here, and it never reaches the window. LVM_SETITEMW is
    // only watched and returns false, so it passes on.
    bool Handle(TMessage &M)
    {
        switch (M.Msg) {
        case LVM_INSERTGROUP: {
            auto *g = reinterpret_cast<LVGROUP *>(M.LParam);
            TGroup k;
            k.Size = g->cbSize;
            k.Mask = g->mask;
            k.State = g->state;
            k.StateMask = g->stateMask;
            k.Align = g->uAlign;
            k.Id = g->iGroupId;
            k.Index = int(M.WParam);
            // The header is copied with the length the sender put in cchHeader.
            if (g->mask & LVGF_HEADER) k.Header.assign(g->pszHeader, g->cchHeader);
            // The subtitle and the top description are read only from a full-size record; a
            // shorter cbSize record lacks those fields.
            if (g->cbSize == sizeof(LVGROUP) && (g->mask & LVGF_SUBTITLE)) k.Subtitle.assign(g->pszSubtitle);
            if (g->cbSize == sizeof(LVGROUP) && (g->mask & LVGF_DESCRIPTIONTOP)) k.Top.assign(g->pszDescriptionTop);
            Inserted.push_back(k);
            Groups[k.Id] = k;
            // The given index is answered back as the insertion result.
            M.Result = M.WParam;
            return true;
        }
        case LVM_REMOVEGROUP:
            // 1 when the id was known, -1 otherwise.
            M.Result = Groups.erase(int(M.WParam)) ? 1 : -1;
            return true;
        case LVM_ENABLEGROUPVIEW:
            Enabled = int(M.WParam);
            M.Result = 1;
            return true;
        case LVM_GETGROUPSTATE:
            // Only the bits asked for in LParam's mask are returned.
            M.Result = WindowState[int(M.WParam)] & UINT(M.LParam);
            return true;
        case LVM_SETITEMW: {
            auto *it = reinterpret_cast<LVITEMW *>(M.LParam);
            if (it->mask & LVIF_GROUPID) ItemGroups.emplace_back(it->iItem, it->iGroupId);
            return false;
        }
        }
        return false;
    }
    wintest::TMessageRecorder Rec;
};

TEST(ListGroups, IdentifiersRowsRecordsAndStates)
{
    THost host;
    TFSListView *lv = host.List;
    lv->HandleNeeded();
    AddColumns(lv, {80});
    for (int i = 0; i < 4; ++i) AddRow(lv, IntToStr(i), {});
    TGroupStore store(lv);
    TFSListGroups *groups = lv->Groups();
    TFSListGroup *g0 = groups->Add();
    TFSListGroup *g1 = groups->Add();
    TFSListGroup *g2 = groups->Add();
    // Ids are handed out 0, 1 and 2 in the order of Add.
    EXPECT_EQ(g0->GroupID(), 0);
    EXPECT_EQ(g1->GroupID(), 1);
    EXPECT_EQ(g2->GroupID(), 2);
    EXPECT_EQ(store.Groups.size(), 3u) << "each joins the window";
    EXPECT_EQ(store.Inserted.back().Index, 2);
    EXPECT_EQ(store.Inserted.back().StateMask, 0u);

    // A taken identifier is refused; a free one moves the group's rows along.
    lv->Items()->Items(1)->SetGroupID(1);
    lv->Items()->Items(2)->SetGroupID(1);
    // Id 2 belongs to g2, so g1 keeps 1. Id 7 is free: rows 1 and 2 move with the group, and the
    // window's group is re-keyed.
    g1->SetGroupID(2);
    EXPECT_EQ(g1->GroupID(), 1);
    g1->SetGroupID(7);
    EXPECT_EQ(g1->GroupID(), 7);
    EXPECT_EQ(lv->Items()->Items(1)->GroupID(), 7);
    EXPECT_TRUE(store.Groups.count(7) && !store.Groups.count(1));
    // Back to 1 for the rest of the test.
    g1->SetGroupID(1);

    // Re-inserting every group (a header change) keeps every row's group.
    store.ItemGroups.clear();
    g0->SetHeader(L"First");
    EXPECT_EQ(store.Groups[0].Header, L"First");
    EXPECT_TRUE(store.Groups[0].Mask & LVGF_HEADER);
    EXPECT_EQ(lv->Items()->Items(1)->GroupID(), 1);
    EXPECT_EQ(lv->Items()->Items(2)->GroupID(), 1);
    EXPECT_EQ(store.ItemGroups.back().second, 1) << "given back to the window last";

    // Deleting a group moves its rows to no group; the next new group takes the free id.
    store.ItemGroups.clear();
    g1->Free();
    EXPECT_EQ(lv->Items()->Items(1)->GroupID(), -1);
    EXPECT_EQ(lv->Items()->Items(2)->GroupID(), -1);
    EXPECT_FALSE(store.Groups.count(1));
    bool told = false;
    for (auto &ig : store.ItemGroups) told |= ig == std::make_pair(1, -1);
    EXPECT_TRUE(told) << "the window hears of row 1's new group";
    // A made-up LVN_GETDISPINFOW asks for row 1's group. The preset 99 must be overwritten with
    // -1.
    NMLVDISPINFOW di{};
    di.hdr.hwndFrom = lv->Handle();
    di.hdr.code = LVN_GETDISPINFOW;
    di.item.mask = LVIF_GROUPID;
    di.item.iItem = 1;
    di.item.lParam = reinterpret_cast<LPARAM>(lv->Items()->Items(1));
    di.item.iGroupId = 99;
    lv->Perform(CN_NOTIFY, 0, reinterpret_cast<LPARAM>(&di));
    EXPECT_EQ(di.item.iGroupId, -1);
    // With ids 0 and 2 in use, 1 is the free id the next group takes.
    EXPECT_EQ(groups->Add()->GroupID(), 1);

    // The state merges the window's view of the group.
    g2->SetState(TListGroupStateSet{lgsNormal, lgsCollapsible});
    store.WindowState[2] = LVGS_COLLAPSED | LVGS_SELECTED;
    EXPECT_EQ(g2->State(), (TListGroupStateSet{lgsNormal, lgsCollapsible, lgsCollapsed, lgsSelected}));
    store.WindowState[2] = 0;
    EXPECT_EQ(g2->State(), (TListGroupStateSet{lgsNormal, lgsCollapsible}));

    // Group view follows the property at once.
    lv->SetGroupView(true);
    EXPECT_EQ(store.Enabled, 1);
}

TEST(ListGroups, TheXPRecordLeavesOutWhatOnlyVistaKnows)
{
    THost host;
    TFSListView *lv = host.List;
    lv->HandleNeeded();
    TGroupStore store(lv);
    TFSListGroup *g = lv->Groups()->Add();
    g->SetHeader(L"H");
    g->SetSubtitle(L"Sub");
    g->SetTopDescription(L"Top");
    g->SetState(TListGroupStateSet{lgsNormal, lgsHidden, lgsCollapsed});
    g->SetHeaderAlign(taCenter);
    g->SetFooterAlign(taRightJustify);
    // The environment's version seam says 5.1.
    const auto &xp = store.Groups[g->GroupID()];
    // On 5.1 the record is the shorter one, 40 bytes on 32-bit and 52 on 64-bit. The Vista-only
    // mask bits, the collapsed state and the footer alignment are dropped.
    EXPECT_EQ(xp.Size, UINT(sizeof(void *) == 8 ? 52 : 40));
    EXPECT_EQ(xp.Mask, UINT(LVGF_ALIGN | LVGF_STATE | LVGF_GROUPID | LVGF_HEADER));
    EXPECT_EQ(xp.State, UINT(LVGS_HIDDEN));
    EXPECT_EQ(xp.Align, UINT(LVGA_HEADER_CENTER));

    auto savedVersion = WindowsVersionHook;
    // The version seam now reports 6.0.
    WindowsVersionHook = [](DWORD &Major, DWORD &Minor) {
        Major = 6;
        Minor = 0;
    };
    g->SetTask(L"T");   // re-inserts
    WindowsVersionHook = savedVersion;
    const auto &vista = store.Groups[g->GroupID()];
    // The full LVGROUP adds title image, extended image, subtitle and top description, and keeps
    // the collapsed state and the footer alignment.
    EXPECT_EQ(vista.Size, UINT(sizeof(LVGROUP)));
    EXPECT_EQ(vista.Mask, UINT(LVGF_ALIGN | LVGF_STATE | LVGF_GROUPID | LVGF_HEADER | LVGF_TITLEIMAGE |
                               LVGF_EXTENDEDIMAGE | LVGF_SUBTITLE | LVGF_DESCRIPTIONTOP));
    EXPECT_EQ(vista.Subtitle, L"Sub");
    EXPECT_EQ(vista.Top, L"Top");
    EXPECT_EQ(vista.State, UINT(LVGS_HIDDEN | LVGS_COLLAPSED));
    EXPECT_EQ(vista.Align, UINT(LVGA_HEADER_CENTER | LVGA_FOOTER_RIGHT));
}

// ---- Work areas ---------------------------------------------------------------------------------------------

TEST(ListWorkAreas, RectanglesReachTheWindowAndOutlinesFollowTheView)
{
    THost host(320, 240);
    TFSListView *lv = host.List;
    lv->SetViewStyle(vsIcon);
    for (int i = 0; i < 60; ++i) AddRow(lv, IntToStr(i), {});
    ASSERT_TRUE(host.Show());
    std::vector<std::vector<RECT>> sent;
    // WParam is the number of rectangles and LParam their array.
    wintest::TMessageRecorder rec(lv, [](UINT M) { return M == LVM_SETWORKAREAS; });
    rec.Before = [&](TMessage &M) {
        // (Wine's window follows each with an empty request of its own.)
        if (auto *r = reinterpret_cast<RECT *>(M.LParam)) sent.emplace_back(r, r + M.WParam);
        return false;
    };
    const COLORREF red = RGB(220, 0, 0), blue = RGB(0, 0, 220);
    TFSWorkArea *a = lv->WorkAreas()->Add();
    a->SetRect(TRect(10, 10, 150, 100));
    a->SetColor(TColor(red));
    a->SetDisplayName(L"Inbox");
    TFSWorkArea *b = lv->WorkAreas()->Add();
    b->SetRect(TRect(160, 10, 280, 100));
    b->SetColor(TColor(blue));
    ASSERT_FALSE(sent.empty());
    std::string sizes;
    for (auto &v : sent) sizes += std::to_string(v.size()) + " ";
    // The list is sent again as areas are added; the last send holds both areas in order, the
    // second starting at x 160.
    ASSERT_EQ(sent.back().size(), 2u) << "all areas, in order: " << sizes;
    EXPECT_EQ(sent.back()[1].left, 160);
    lv->SetShowWorkAreas(true);
    host.Paint();
    wintest::TShot shot = ClientShot(lv->Handle());
    // Collects both screenshots into one picture, saved below.
    wintest::TContactSheet sheet(2);
    sheet.Add(shot, L"work areas");
    // Dotted: about every other pixel of the top edge in the area's colour.
    const int topRed = CountColor(shot, TRect(12, 10, 148, 11), red);
    EXPECT_GT(topRed, 40);
    EXPECT_LT(topRed, 110);
    EXPECT_GT(CountColor(shot, TRect(162, 10, 278, 11), blue), 40);
    // "Inbox" is drawn in red under the red area's bottom-left corner. The blue area has no name,
    // so nothing blue appears there.
    EXPECT_GT(CountColor(shot, TRect(10, 101, 80, 120), red), 5) << "the name under the bottom-left corner";
    EXPECT_EQ(CountColor(shot, TRect(160, 101, 230, 120), blue), 0) << "no name, no text";

    // Scrolled by the window: the outlines move with the view.
    SendMessageW(lv->Handle(), LVM_SCROLL, 0, 40);
    POINT origin{};
    SendMessageW(lv->Handle(), LVM_GETORIGIN, 0, reinterpret_cast<LPARAM>(&origin));
    host.Paint();
    shot = ClientShot(lv->Handle());
    sheet.Add(shot, L"scrolled");
    sheet.Save(L"listview_workareas.png");
    // The outline follows the view origin the window reports (Wine counts it negative).
    ASSERT_NE(origin.y, 0);
    // The outline's top edge moves to 10 minus the origin's y in client coordinates.
    const int y = 10 - origin.y;
    EXPECT_GT(CountColor(shot, TRect(12, y, 148, y + 1), red), 40);
    EXPECT_EQ(CountColor(shot, TRect(12, 10, 148, 11), red), 0) << "nothing left at the old place";
}

} // namespace
