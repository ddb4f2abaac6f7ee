// The list view with real windows (no pixels): defaults, columns and their width rules, automatic
// widths, rows through the window, moving and extracting rows, rows kept across window
// re-creation, deletion, check states, owner data, the form data's rows, the translator's
// captions, the header height rule and the custom-draw answers (sent synthetically where Wine
// has no such stage).
#include "Filer.h"
#include "ListTestUtil.h"
#include "MultLanguage.h"
#include "PdfUtils.h"
#include "Streams.h"
#include "TestFiles.h"
#include <fstream>
#include <set>

using namespace lvtest;

namespace {

TEST(ListView, DefaultsOfANewList)
{
    // A list created without a parent or window, used to read the property defaults.
    TOwned<TFSListView> lv(Create<TFSListView>(nullptr));
    EXPECT_EQ(lv->Width(), 250);
    EXPECT_EQ(lv->Height(), 150);
    EXPECT_EQ(lv->ViewStyle(), vsIcon);
    EXPECT_EQ(lv->BorderStyle(), bsSingle);
    // Border colour default; the value is checked as it stands.
    EXPECT_EQ(lv->BorderColor(), TColor(0xFF000006));
    EXPECT_EQ(lv->LinesColor(), TColor(0xEDEDED));
    EXPECT_EQ(lv->LinesWidth(), 1);
    EXPECT_EQ(lv->ProgressColumn(), -1);
    EXPECT_EQ(lv->HeaderHeight(), -1);
    EXPECT_EQ(lv->HeadSkinName(), L"Header");
    EXPECT_TRUE(lv->TabStop());
    EXPECT_TRUE(lv->HideSelection());
    EXPECT_TRUE(lv->ShowColumnHeaders());
    EXPECT_TRUE(lv->AllowColumnResize());
    EXPECT_TRUE(lv->OwnerDrawHeader());
    EXPECT_FALSE(lv->ParentColor());
    // Column 0 is refused as the progress column and the property stays -1. Column 5 is accepted
    // even though no columns exist yet.
    lv->SetProgressColumn(0);
    EXPECT_EQ(lv->ProgressColumn(), -1);
    lv->SetProgressColumn(5);
    EXPECT_EQ(lv->ProgressColumn(), 5);
    EXPECT_EQ(lv->Items()->Count(), 0);   // no window, no rows
    EXPECT_FALSE(lv->HandleAllocated());
    // Creating icon options without an owner list throws, so they are never used unattached.
    EXPECT_THROW(TFSIconOptions(nullptr), EInvalidOperation);
}

TEST(ListView, ColumnWidthRulesAndReadBack)
{
    THost host;
    TFSListView *lv = host.List;
    TFSListColumn *a = lv->Columns()->Add();
    // A new column stores 50 as its width.
    EXPECT_EQ(a->StoredWidth(), 50);
    a->SetMinWidth(1);
    // Setting 0 under a minimum of 1 gives 1. With a maximum of 300, setting 500 gives 300, and
    // the window reports the same clamped width.
    a->SetWidth(0);
    EXPECT_EQ(a->Width(), 1);
    a->SetMaxWidth(300);
    a->SetWidth(500);
    EXPECT_EQ(a->Width(), 300);
    EXPECT_EQ(SendMessageW(lv->Handle(), LVM_GETCOLUMNWIDTH, 0, 0), 300);

    TFSListColumn *fit = lv->Columns()->Add();
    fit->SetCaption(L"Fit to contents");
    fit->SetWidth(-1);
    TFSListColumn *head = lv->Columns()->Add();
    head->SetCaption(L"A wide header caption");
    head->SetWidth(-2);
    AddRow(lv, L"r", {L"a longer sub-item text than its header", L"x"});
    // A -1 column (fit to contents) still reports -1 after a row exists, while a -2 column (fit to
    // header) is replaced on its first read by the real width from the window. That width is then
    // stored and matches the window's column 2.
    EXPECT_EQ(fit->Width(), -1) << "fit-to-contents stays a width type";
    const int real = head->Width();
    EXPECT_GT(real, 50) << "fit-to-header becomes the real width on the first read";
    EXPECT_EQ(head->StoredWidth(), real);
    EXPECT_EQ(SendMessageW(lv->Handle(), LVM_GETCOLUMNWIDTH, 2, 0), real);
}

// Records the custom properties a filer is told about.
class TNameFiler : public TFiler {
public:
    // No stream is attached, so only the calls to DefineProperty and DefineBinaryProperty are
    // recorded, with their names, HasData flags and writer procs; the reader procs are dropped.
    TNameFiler() : TFiler(nullptr) {}
    struct TDecl {
        String Name;
        bool HasData;
        TWriterProc Write;
        TStreamProc WriteBinary;
    };
    // Declarations are kept in call order; Find returns the first one with a given name.
    std::vector<TDecl> Decls;
    void DefineProperty(const String &Name, TReaderProc, TWriterProc WriteData, bool HasData) override
    {
        Decls.push_back({Name, HasData, WriteData, nullptr});
    }
    void DefineBinaryProperty(const String &Name, TStreamProc, TStreamProc WriteData, bool HasData) override
    {
        Decls.push_back({Name, HasData, nullptr, WriteData});
    }
    // Nothing is buffered, so there is nothing to flush.
    void FlushBuffer() override {}
    const TDecl *Find(const String &Name) const
    {
        for (const TDecl &d : Decls)
            if (d.Name == Name) return &d;
        return nullptr;
    }
};

TEST(ListView, WidthTypesAndRowsAreFormData)
{
    THost host;
    TFSListView *lv = host.List;
    TFSListColumn *c = lv->Columns()->Add();
    c->SetWidth(-1);
    TNameFiler f;
    c->DefineProperties(&f);
    ASSERT_TRUE(f.Find(L"WidthType"));
    EXPECT_TRUE(f.Find(L"WidthType")->HasData);
    TMemoryStream ms;
    TWriter w(&ms);
    // The writer proc writes into w, and the stream is then read from its start. The value is the
    // first integer after a list start, so the width type is written inside a list.
    f.Find(L"WidthType")->Write(&w);
    ms.SetPosition(0);
    TReader r(&ms);
    r.ReadListBegin();
    EXPECT_EQ(r.ReadInteger(), -1);

    TNameFiler empty;
    // With no rows, both ItemData and Data are declared, but neither has data; Data never has data
    // at all, so only ItemData is ever written.
    lv->Items()->DefineProperties(&empty);
    ASSERT_TRUE(empty.Find(L"ItemData"));
    EXPECT_FALSE(empty.Find(L"ItemData")->HasData) << "no rows: nothing written";
    ASSERT_TRUE(empty.Find(L"Data"));
    EXPECT_FALSE(empty.Find(L"Data")->HasData) << "the older block is never written";

    TFSListItem *row = AddRow(lv, L"first", {L"a", L"b"});
    row->SetSubItemImages(1, 4);
    row->SetUserValue(9);
    AddRow(lv, L"second", {});
    TNameFiler rows;
    lv->Items()->DefineProperties(&rows);
    ASSERT_TRUE(rows.Find(L"ItemData")->HasData);
    TMemoryStream block;
    // The binary writer of ItemData writes the whole block into the memory stream. The stream is
    // rewound and read by a second, independent host, so the rows, sub-item images and user value
    // must all travel through the bytes alone.
    rows.Find(L"ItemData")->WriteBinary(&block);

    THost other;
    block.SetPosition(0);
    other.List->Items()->ReadItemData(&block);
    ASSERT_EQ(Captions(other.List), (std::vector<std::string>{"first", "second"}));
    TFSListItem *back = other.List->Items()->Items(0);
    EXPECT_EQ(back->SubItems()->Count(), 2);
    EXPECT_EQ(back->SubItemImages(1), 4);
    EXPECT_EQ(back->UserValue(), 9);
    // Column 2 of the window shows the row's second sub-item, "b".
    EXPECT_EQ(CellText(other.List, 0, 2), L"b");

    // Another version: nothing is read and the rows stay cleared.
    TMemoryStream bad;
    // A preamble with version 2 and everything else zero. The list held two rows before the read,
    // and afterwards it holds none, so ReadItemData clears the rows before it checks the version.
    bad.WriteBuffer("\x02\0\0\0\0\0\0\0\0", 9);
    bad.SetPosition(0);
    other.List->Items()->ReadItemData(&bad);
    EXPECT_EQ(other.List->Items()->Count(), 0);
}

TEST(ListView, AutomaticWidthsShareTheClientWidth)
{
    // A host wider than the list, so that the list's own width alone sets the client width the
    // automatic columns share.
    THost host(520, 300);
    TFSListView *lv = host.List;
    lv->SetWidth(100);
    ASSERT_EQ(lv->ClientWidth(), 100);
    for (int i = 0; i < 3; ++i) lv->Columns()->Add()->SetAutoSize(true);
    auto widths = [&] {
        std::vector<int> w;
        for (int i = 0; i < lv->Columns()->Count(); ++i)
            w.push_back((int)SendMessageW(lv->Handle(), LVM_GETCOLUMNWIDTH, WPARAM(i), 0));
        return w;
    };
    EXPECT_EQ(widths(), (std::vector<int>{34, 33, 33}));
    lv->Columns()->Items(0)->SetMaxWidth(20);
    // Changing the maximum alone is not checked; the width is changed to 101 and back to 100 so
    // the shares are worked out again for a client width of exactly 100, which gives the same 20,
    // 40, 40 as the pure arithmetic test.
    lv->SetWidth(101);
    lv->SetWidth(100);
    EXPECT_EQ(widths(), (std::vector<int>{20, 40, 40}));

    // Fixed columns wider than the client: shares are 0, never a width type; a fit-to-contents
    // column counts with its real width.
    TFSListColumn *fixed = lv->Columns()->Add();
    // A -1 column counts with the real width its content needs. The long text makes that wider
    // than a 60-wide client, so the free width is negative, the automatic shares become 0, the
    // stored value is 0 rather than a width type, and the fixed column still stores -1.
    fixed->SetWidth(-1);
    AddRow(lv, L"r", {L"", L"", L"a rather long text in the fixed column"});
    lv->SetWidth(60);
    const std::vector<int> w = widths();
    EXPECT_EQ(w[1], 0);
    EXPECT_EQ(w[2], 0);
    EXPECT_EQ(lv->Columns()->Items(1)->StoredWidth(), 0);
    EXPECT_EQ(fixed->StoredWidth(), -1);
}

TEST(ListView, MoveSelectedKeepsOrderSelectionAndCheckStates)
{
    struct Case {
        int Target;
        std::vector<std::string> Order;
    } cases[] = {{1, {"0", "2", "3", "1", "4"}}, {-1, {"0", "1", "4", "2", "3"}}, {4, {"0", "1", "4", "2", "3"}},
                 {0, {"2", "3", "0", "1", "4"}}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.Target);
        THost host;
        TFSListView *lv = host.List;
        lv->SetMultiSelect(true);
        lv->SetCheckboxes(true);
        AddColumns(lv, {60, 60});
        TEventLog log;
        log.Attach(lv);
        for (int i = 0; i < 5; ++i) AddRow(lv, IntToStr(i), {(L"s" + IntToStr(i)).c_str()});
        lv->Items()->Items(2)->SetSelected(true);
        lv->Items()->Items(3)->SetSelected(true);
        // A Space toggle changes only the window's state, not the row's stored flag.
        LVITEMW st{};
        st.stateMask = LVIS_STATEIMAGEMASK;
        st.state = INDEXTOSTATEIMAGEMASK(2);
        SendMessageW(lv->Handle(), LVM_SETITEMSTATE, 3, reinterpret_cast<LPARAM>(&st));
        log.Clear();
        lv->Items()->MoveSelected(c.Target);
        EXPECT_EQ(Captions(lv), c.Order);
        // The move shows up as neither insertions nor deletions, so handlers of those events see
        // no change in the rows.
        EXPECT_EQ(log.Count("insert"), 0);
        EXPECT_EQ(log.Count("delete"), 0);
        std::vector<std::string> selected, checked;
        for (int i = 0; i < 5; ++i) {
            TFSListItem *row = lv->Items()->Items(i);
            if (row->Selected()) selected.push_back(Name(row));
            if (row->Checked()) checked.push_back(Name(row));
        }
        EXPECT_EQ(selected, (std::vector<std::string>{"2", "3"}));
        EXPECT_EQ(checked, (std::vector<std::string>{"3"}));
        // Finds where row "3" landed, to check that its sub-item text moved along with it.
        const int at = int(std::find(c.Order.begin(), c.Order.end(), "3") - c.Order.begin());
        EXPECT_EQ(CellText(lv, at, 1), L"s3") << "sub-items come back with the row";
    }
}

TEST(ListView, ExtractTakesARowOutWithoutDeletingIt)
{
    THost host;
    TFSListView *lv = host.List;
    AddColumns(lv, {60, 60});
    TEventLog log;
    log.Attach(lv);
    for (int i = 0; i < 3; ++i) AddRow(lv, IntToStr(i), {L"x"});
    TFSListItem *row = lv->Items()->Items(1);
    log.Clear();
    // Extract hands back the same object and fires no events. The row keeps its caption and
    // sub-items but reports index -1, because it no longer belongs to the list.
    EXPECT_EQ(lv->Items()->Extract(row), row);
    EXPECT_EQ(log.Lines.size(), 0u);
    EXPECT_EQ(Captions(lv), (std::vector<std::string>{"0", "2"}));
    EXPECT_EQ(row->Caption(), L"1");
    EXPECT_EQ(row->SubItems()->Strings(0), L"x");
    EXPECT_EQ(row->Index(), -1);
    // Re-adding the detached row at position 0 fires exactly one insert event, which carries the
    // row's caption "1".
    lv->Items()->AddItem(row, 0);
    EXPECT_EQ(Captions(lv), (std::vector<std::string>{"1", "0", "2"}));
    EXPECT_EQ(log.Lines, (std::vector<std::string>{"insert 1"}));
}

TEST(ListView, RowsSurviveWindowRecreationAsLiveObjects)
{
    THost host;
    TFSListView *lv = host.List;
    lv->SetCheckboxes(true);
    AddColumns(lv, {60, 60, 60});
    TEventLog log;
    log.Attach(lv);
    // Pointers above 4 GB, as the 64-bit program keeps its file records there.
    std::vector<void *> data;
    std::vector<TFSListItem *> rows;
    const String longCaption(300, L'L');
    for (int i = 0; i < 4; ++i) {
        TFSListItem *row = AddRow(lv, i == 2 ? longCaption : IntToStr(i), {L"a", (L"b" + IntToStr(i)).c_str()});
        // Each value is 4 GB apart from the next and lies above the 32-bit range, so a Data value
        // narrowed to 32 bits on the way through re-creation would compare unequal.
        data.push_back(reinterpret_cast<void *>(uintptr_t(0x7FF012345670ull) + uintptr_t(i) * 0x100000000ull));
        row->SetData(data.back());
        row->SetSmallImageIndex(i + 1);
        row->SetIndent(i);
        rows.push_back(row);
    }
    rows[1]->SetChecked(true);
    rows[3]->SetChecked(true);
    rows[2]->SetSelected(true);
    const HWND before = lv->Handle();
    log.Clear();
    // The style change re-creates the window; HandleNeeded forces the new window now, so the
    // checks below read from it rather than from saved state.
    lv->SetMultiSelect(true);   // re-creates the window (on demand: the form is hidden)
    lv->HandleNeeded();
    EXPECT_NE(lv->Handle(), before);
    EXPECT_EQ(log.Lines.size(), 0u) << "no deletion, insertion, selection or check events";
    ASSERT_EQ(lv->Items()->Count(), 4);
    for (int i = 0; i < 4; ++i) {
        SCOPED_TRACE(i);
        TFSListItem *row = lv->Items()->Items(i);
        EXPECT_EQ(row, rows[(size_t)i]) << "the same row objects";
        EXPECT_EQ(row->Data(), data[(size_t)i]);
        EXPECT_EQ(row->SmallImageIndex(), i + 1);
        EXPECT_EQ(row->Indent(), i);
        EXPECT_EQ(row->Checked(), i == 1 || i == 3);
        EXPECT_EQ(row->Selected(), i == 2);
        EXPECT_EQ(CellText(lv, i, 2), L"b" + IntToStr(i));
    }
    // The 300-character caption reaches the new window whole, not cut at 255 as in the form data
    // block.
    EXPECT_EQ(CellText(lv, 2, 0), longCaption) << "captions are not cut";
    EXPECT_EQ(lv->Columns()->Count(), 3);
    EXPECT_EQ(SendMessageW(lv->Handle(), LVM_GETCOLUMNWIDTH, 1, 0), 60);

    // Destroying the list frees each row once.
    log.Clear();
    // Log lines name rows by caption, so row 2's line carries the long caption. Counting four
    // lines in total, plus one each for rows 0, 1 and 3, shows that every row is deleted exactly
    // once.
    host.List->Free();
    host.List = nullptr;
    std::multiset<std::string> deleted(log.Lines.begin(), log.Lines.end());
    EXPECT_EQ(log.Lines.size(), 4u);
    EXPECT_EQ(deleted.count("delete 0"), 1u);
    EXPECT_EQ(deleted.count("delete 1"), 1u);
    EXPECT_EQ(deleted.count("delete 3"), 1u);
}

TEST(ListView, ClearingDeletesEveryRowLastFirst)
{
    THost host;
    TFSListView *lv = host.List;
    AddColumns(lv, {60});
    TEventLog log;
    log.Attach(lv);
    for (int i = 0; i < 4; ++i) AddRow(lv, IntToStr(i), {});
    log.Clear();
    // Clear deletes from the last row to the first, and each deletion is logged. Deleting a single
    // row logs only that row and leaves the others in order.
    lv->Items()->Clear();
    EXPECT_EQ(log.Lines, (std::vector<std::string>{"delete 3", "delete 2", "delete 1", "delete 0"}));
    EXPECT_EQ(lv->Items()->Count(), 0);
    for (int i = 0; i < 2; ++i) AddRow(lv, IntToStr(i), {});
    log.Clear();
    lv->Items()->Items(0)->Delete();
    EXPECT_EQ(log.Lines, (std::vector<std::string>{"delete 0"}));
    EXPECT_EQ(Captions(lv), (std::vector<std::string>{"1"}));
}

// The window shows every caption whichever way it was set: rows added inside or outside an
// update, captions set inside it, after it or never.
TEST(ListView, CaptionsReachTheWindowInAndOutsideAnUpdate)
{
    THost host;
    TFSListView *lv = host.List;
    AddColumns(lv, {60});
    // Reads the text the window itself holds, not the row object's caption, into a 64-character
    // buffer that every caption here fits.
    auto windowText = [lv](int Index) {
        wchar_t buf[64] = {};
        LVITEMW it{};
        it.iSubItem = 0;
        it.pszText = buf;
        it.cchTextMax = 64;
        SendMessageW(lv->Handle(), LVM_GETITEMTEXTW, WPARAM(Index), reinterpret_cast<LPARAM>(&it));
        return String(buf);
    };
    // Covers each path: a caption first set during the update on a row added before it, a caption
    // set twice during the update, a caption set after EndUpdate, a row never captioned, and a
    // change made outside any update.
    TFSListItem *before = lv->Items()->Add(); // empty caption, outside the update
    lv->Items()->BeginUpdate();
    before->SetCaption(L"before");
    TFSListItem *inside = lv->Items()->Add();
    inside->SetCaption(L"inside");
    inside->SetCaption(L"inside2");
    TFSListItem *later = lv->Items()->Add();
    lv->Items()->Add(); // never captioned
    lv->Items()->EndUpdate();
    later->SetCaption(L"later");
    EXPECT_EQ(windowText(0), L"before");
    EXPECT_EQ(windowText(1), L"inside2");
    EXPECT_EQ(windowText(2), L"later");
    EXPECT_TRUE(windowText(3).empty());
    inside->SetCaption(L"outside");
    EXPECT_EQ(windowText(1), L"outside");
}

TEST(ListView, ChecksOneEventPerChangeAndReadTrueWithoutStateImages)
{
    THost host;
    TFSListView *lv = host.List;
    AddColumns(lv, {60});
    TFSListItem *row = AddRow(lv, L"r", {});
    // Before check boxes are on, the row has no state image, and it then reads as checked.
    EXPECT_TRUE(row->Checked()) << "a row without a state image reads as checked";
    lv->SetCheckboxes(true);
    TEventLog log;
    log.Attach(lv);
    // Turning check boxes on makes the same row read as unchecked. After SetChecked(true), the
    // window holds state image 2.
    EXPECT_FALSE(row->Checked());
    row->SetChecked(true);
    EXPECT_EQ(SendMessageW(lv->Handle(), LVM_GETITEMSTATE, 0, LVIS_STATEIMAGEMASK), LPARAM(INDEXTOSTATEIMAGEMASK(2)));
    // Setting the same state again fires nothing, so the log holds exactly one event per real
    // change.
    row->SetChecked(true);
    row->SetChecked(false);
    EXPECT_EQ(log.Lines, (std::vector<std::string>{"check r 1", "check r 0"}));
    // Switching check boxes off and on keeps the states.
    row->SetChecked(true);
    // The check state survives turning check boxes off and on again.
    lv->SetCheckboxes(false);
    lv->SetCheckboxes(true);
    EXPECT_TRUE(row->Checked());
}

TEST(ListView, ExtendedStylesFollowTheProperties)
{
    THost host;
    TFSListView *lv = host.List;
    auto ex = [&] { return (DWORD)SendMessageW(lv->Handle(), LVM_GETEXTENDEDLISTVIEWSTYLE, 0, 0); };
    // By default, sub-item images and info tips are on and check boxes are off. Turning check
    // boxes on clears the first two.
    EXPECT_TRUE(ex() & LVS_EX_SUBITEMIMAGES);
    EXPECT_TRUE(ex() & LVS_EX_INFOTIP);
    EXPECT_FALSE(ex() & LVS_EX_CHECKBOXES);
    lv->SetCheckboxes(true);
    EXPECT_TRUE(ex() & LVS_EX_CHECKBOXES);
    EXPECT_FALSE(ex() & LVS_EX_SUBITEMIMAGES);
    EXPECT_FALSE(ex() & LVS_EX_INFOTIP);
    lv->SetRowSelect(true);
    lv->SetGridLines(true);
    lv->SetFullDrag(true);
    EXPECT_TRUE(ex() & LVS_EX_FULLROWSELECT);
    EXPECT_TRUE(ex() & LVS_EX_GRIDLINES);
    EXPECT_TRUE(ex() & LVS_EX_HEADERDRAGDROP);
    // The window style is single-select while MultiSelect is off, shares its image lists, clips
    // children and uses report view.
    const LONG_PTR style = GetWindowLongPtrW(lv->Handle(), GWL_STYLE);
    EXPECT_TRUE(style & LVS_SINGLESEL);
    EXPECT_TRUE(style & LVS_SHAREIMAGELISTS);
    EXPECT_TRUE(style & WS_CLIPCHILDREN);
    EXPECT_EQ(style & LVS_TYPEMASK, LVS_REPORT);
    // While the list is transparent, both background colours stay CLR_NONE, even after a solid
    // colour is set.
    lv->SetTransparent(true);
    lv->SetColor(clYellow);
    EXPECT_EQ((COLORREF)SendMessageW(lv->Handle(), LVM_GETBKCOLOR, 0, 0), CLR_NONE);
    EXPECT_EQ((COLORREF)SendMessageW(lv->Handle(), LVM_GETTEXTBKCOLOR, 0, 0), CLR_NONE);
}

TEST(ListView, ScalingLeavesWidthTypesAlone)
{
    THost host;
    TFSListView *lv = host.List;
    AddColumns(lv, {100, -1, -2});
    // Scaling from 96 to 144 turns 100 into 150 and leaves the -1 and -2 width types unchanged.
    lv->ScaleBy(144, 96);
    EXPECT_EQ(lv->Columns()->Items(0)->StoredWidth(), 150);
    EXPECT_EQ(lv->Columns()->Items(1)->StoredWidth(), -1);
    EXPECT_EQ(lv->Columns()->Items(2)->StoredWidth(), -2);
}

TEST(ListView, OwnerDataRowsAndTheNextRowSearch)
{
    THost host;
    TFSListView *lv = host.List;
    lv->SetOwnerData(true);
    AddColumns(lv, {80});
    TEventLog log;
    log.Attach(lv);
    for (int i = 0; i < 5; ++i) AddRow(lv, IntToStr(i), {});
    // With owner data, the window count follows the rows added, and each added row still fires one
    // insert event.
    EXPECT_EQ(SendMessageW(lv->Handle(), LVM_GETITEMCOUNT, 0, 0), 5);
    EXPECT_EQ(log.Count("insert"), 5);
    EXPECT_EQ(CellText(lv, 3, 0), L"3");
    // Owner-data windows keep no cut state: rows 1 and 3 answer it here.
    wintest::TMessageRecorder store(lv, [](UINT Msg) { return Msg == LVM_GETITEMSTATE; });
    store.Before = [](TMessage &M) {
        if (M.Msg != LVM_GETITEMSTATE) return false;
        M.Result = (M.WParam == 1 || M.WParam == 3) ? (M.LParam & LVIS_CUT) : 0;
        return true;
    };
    // An iterating caller moves on from each hit.
    std::vector<int> found;
    // Each search starts after the previous hit. The limit of 10 ends the loop if a search ever
    // returns the same row again, so the test cannot hang.
    for (TFSListItem *r = lv->GetNextItem(nullptr, sdAll, {isCut}); r && found.size() < 10;
         r = lv->GetNextItem(r, sdAll, {isCut}))
        found.push_back(r->Index());
    EXPECT_EQ(found, (std::vector<int>{1, 3}));
    // The checked state of owner data goes through OnDataStateChange.
    log.Clear();
    lv->Items()->Items(2)->SetChecked(true);
    ASSERT_EQ(log.Count("states"), 1);
    // Checking an owner-data row fires a single states event for row 2, whose last field is the
    // bits of the isChecked set.
    EXPECT_EQ(log.Lines.back(), "states 2 2 0 " + std::to_string(TFSItemStates{isChecked}.Bits()));
    // The count survives re-creation.
    lv->SetMultiSelect(true);
    // After the window is re-created, the count and the texts of the owner-data rows are still
    // there.
    EXPECT_EQ(SendMessageW(lv->Handle(), LVM_GETITEMCOUNT, 0, 0), 5);
    EXPECT_EQ(CellText(lv, 4, 0), L"4");
}

// A form with the real list view, for the translator.
class TLvForm : public TForm {
    VCL_CLASS(TLvForm, TForm)
public:
    using TForm::TForm;
    // Published under the same name as the lstFiles element in the language file, so the
    // translator can find the list through the form.
    TFSListView *lstFiles = nullptr;
    static void Publish(TClassPublisher &p) { p.Field(L"lstFiles", &TLvForm::lstFiles); }
};

TEST(ListView, TheTranslatorsCaptionsReachTheHeader)
{
    TTempDir dir;
    // The XML gives captions for the first two columns only; the third keeps the default caption
    // that AddColumns gave it, C2.
    CreateDirectoryW((dir.Path + L"Languages").c_str(), nullptr);
    const std::string xml = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<LanguageResource><English LangName=\"English\" "
                            "Id=\"ENU\"><Forms><TLvForm><lstFiles><Columns><Column Caption=\"Element\"/>"
                            "<Column Caption=\"Dateiname\"/></Columns></lstFiles></TLvForm></Forms></English>"
                            "</LanguageResource>";
    {
        std::ofstream f(WideToUtf8(dir.Path + LanguageFileName), std::ios::binary);
        f << xml;
    }
    const String saved = ProgramFolder;
    // The language file is looked up under ProgramFolder, so the folder is pointed at the
    // temporary directory and restored at the end. FreeLanguageDoc drops any document already
    // loaded, so the new file is the one read.
    ProgramFolder = dir.Path;
    FreeLanguageDoc();
    SetCurLanguage(L"English");
    TOwned<TLvForm> form(CreateNew<TLvForm>(nullptr));
    form->SetName(L"frmLv");
    form->SetBounds(40, 40, 400, 200);
    form->lstFiles = Create<TFSListView>(form.get());
    form->lstFiles->SetName(L"lstFiles");
    form->lstFiles->SetViewStyle(vsReport);
    form->lstFiles->SetParent(form.get());
    form->lstFiles->HandleNeeded();
    AddColumns(form->lstFiles, {60, 60, 60});
    TranslateForm(form.get());
    // The translated captions reach both the header window and the column objects.
    EXPECT_EQ(HeaderText(form->lstFiles, 0), L"Element");
    EXPECT_EQ(HeaderText(form->lstFiles, 1), L"Dateiname");
    EXPECT_EQ(HeaderText(form->lstFiles, 2), L"C2");
    EXPECT_EQ(form->lstFiles->Columns()->Items(1)->Caption(), L"Dateiname");
    // The same through the caption interface.
    IColumnCaptions *captions = form->lstFiles;
    EXPECT_EQ(captions->ColumnCaptionCount(), 3);
    captions->SetColumnCaption(2, L"Seiten");
    EXPECT_EQ(HeaderText(form->lstFiles, 2), L"Seiten");
    FreeLanguageDoc();
    SetCurLanguage(L"");
    ProgramFolder = saved;
}

TEST(ListView, HeaderHeightRule)
{
    THost host;
    TFSListView *lv = host.List;
    AddColumns(lv, {60, 60});
    AddRow(lv, L"r", {L"x"});
    // The header gets its real height only once the host is shown, so the host must be shown
    // before the heights below are checked.
    ASSERT_TRUE(host.Show());
    auto headerHeight = [&] {
        RECT r;
        GetWindowRect(lv->HeaderHandle(), &r);
        return int(r.bottom - r.top);
    };
    // By default, the header takes the skin's height, and row 0 starts directly below it. An
    // explicit height of 30 moves both.
    EXPECT_EQ(headerHeight(), kHeadSkinHeight) << "the skin's state 0 height";
    EXPECT_EQ(CellRect(lv, 0, 0).Top, kHeadSkinHeight);
    lv->SetHeaderHeight(30);
    EXPECT_EQ(headerHeight(), 30);
    EXPECT_EQ(CellRect(lv, 0, 0).Top, 30) << "row 0 starts below the header";
    lv->SetHeaderHeight(-1);
    // With no height set and the header not owner-drawn, resizing the list lays the header out
    // again at the system's height.
    lv->SetOwnerDrawHeader(false);
    lv->SetWidth(lv->Width() + 1);
    EXPECT_NE(headerHeight(), kHeadSkinHeight) << "no rule: the system's height";
}

TEST(ListView, ColumnOrderFollowsTheCollection)
{
    THost host;
    TFSListView *lv = host.List;
    lv->HandleNeeded();
    AddColumns(lv, {50, 60, 70});
    // Moving the third collection item to the front changes the window's column order array to 2,
    // 0, 1, while the window columns keep the order they were created in.
    lv->Columns()->Items(2)->SetIndex(0);
    int order[3] = {};
    SendMessageW(lv->Handle(), LVM_GETCOLUMNORDERARRAY, 3, reinterpret_cast<LPARAM>(order));
    EXPECT_EQ(order[0], 2);
    EXPECT_EQ(order[1], 0);
    EXPECT_EQ(order[2], 1);
    // A caption change goes to the window column of the column's order tag.
    lv->Columns()->Items(0)->SetCaption(L"moved");
    // Collection item 0, created as window column 2, has its caption written to window column 2.
    EXPECT_EQ(HeaderText(lv, 2), L"moved");
}

// ---- Custom draw, answered to synthetic notifications ----------------------------------------------

class TDrawLog : public TObject {
public:
    // One line per call, such as "item r0 0", where the last number is the stage value.
    std::vector<std::string> Lines;
    // When set, the item handler changes the canvas font at pre-paint, which drives the new-font
    // path.
    bool ChangeFont = false;
    void Control(TFSCustomListView *, const TRect &, TCustomDrawStage Stage, bool &)
    {
        Lines.push_back("control " + std::to_string(int(Stage)));
    }
    void Item(TFSCustomListView *Sender, TFSListItem *Item, TCustomDrawState, TCustomDrawStage Stage, bool &)
    {
        Lines.push_back("item " + Name(Item) + " " + std::to_string(int(Stage)));
        if (ChangeFont && Stage == cdPrePaint) {
            Sender->Canvas()->Font()->SetColor(clBlue);
            Sender->Canvas()->Font()->SetStyle(TFontStyles{fsUnderline});
        }
    }
    void Sub(TFSCustomListView *, TFSListItem *Item, int SubItem, TCustomDrawState, TCustomDrawStage Stage, bool &)
    {
        Lines.push_back("sub " + Name(Item) + " " + std::to_string(SubItem) + " " + std::to_string(int(Stage)));
    }
};

// Fills a custom-draw notification on the stack and delivers it through CN_NOTIFY to the list's
// handler, so no painting is needed. The returned flags are the answer, and the fields of cd can
// be read afterwards.
LRESULT SendDraw(TFSCustomListView *List, DWORD Stage, int Item = 0, int SubItem = 0, HDC DC = nullptr)
{
    NMLVCUSTOMDRAW cd{};
    cd.nmcd.hdr.hwndFrom = List->Handle();
    cd.nmcd.hdr.code = NM_CUSTOMDRAW;
    cd.nmcd.dwDrawStage = Stage;
    cd.nmcd.hdc = DC;
    cd.nmcd.dwItemSpec = DWORD_PTR(Item);
    cd.iSubItem = SubItem;
    return List->Perform(CN_NOTIFY, 0, reinterpret_cast<LPARAM>(&cd));
}

TEST(ListView, CustomDrawAnswersEveryStage)
{
    THost host;
    TFSListView *lv = host.List;
    AddColumns(lv, {60, 60});
    AddRow(lv, L"r0", {L"a"});
    HDC dc = GetDC(lv->Handle());
    // No handlers, no progress column, no lines: nothing is asked.
    EXPECT_EQ(SendDraw(lv, CDDS_PREPAINT, 0, 0, dc), CDRF_DODEFAULT);

    TDrawLog log;
    lv->OnAdvancedCustomDraw = TLVAdvancedCustomDrawEvent(&log, &TDrawLog::Control);
    lv->OnAdvancedCustomDrawItem = TLVAdvancedCustomDrawItemEvent(&log, &TDrawLog::Item);
    lv->OnAdvancedCustomDrawSubItem = TLVAdvancedCustomDrawSubItemEvent(&log, &TDrawLog::Sub);
    // With all three handlers set, the control stage asks for item, post-paint and post-erase
    // notifications, and the item stage asks for sub-item notifications. A sub-item stage for
    // column 1 asks for post stages only, and one for column 0 is left to the window.
    EXPECT_EQ(SendDraw(lv, CDDS_PREPAINT, 0, 0, dc), CDRF_NOTIFYITEMDRAW | CDRF_NOTIFYPOSTPAINT | CDRF_NOTIFYPOSTERASE);
    EXPECT_EQ(SendDraw(lv, CDDS_ITEMPREPAINT, 0, 0, dc),
              CDRF_NOTIFYSUBITEMDRAW | CDRF_NOTIFYPOSTPAINT | CDRF_NOTIFYPOSTERASE);
    EXPECT_EQ(SendDraw(lv, CDDS_ITEMPREPAINT | CDDS_SUBITEM, 0, 1, dc), CDRF_NOTIFYPOSTPAINT | CDRF_NOTIFYPOSTERASE);
    EXPECT_EQ(SendDraw(lv, CDDS_ITEMPREPAINT | CDDS_SUBITEM, 0, 0, dc), CDRF_DODEFAULT) << "column 0 is the window's";
    // Stages Wine never sends: pre-erase counts as prepaint, post-erase is its own.
    SendDraw(lv, CDDS_ITEMPREERASE, 0, 0, dc);
    SendDraw(lv, CDDS_ITEMPOSTERASE, 0, 0, dc);
    SendDraw(lv, CDDS_ITEMPOSTPAINT, 0, 0, dc);
    SendDraw(lv, CDDS_PREERASE, 0, 0, dc);
    SendDraw(lv, CDDS_POSTERASE, 0, 0, dc);
    // Control pre-paint gives 0. Item pre-paint gives 0, then sub-item 1 gives 0, and sub-item 0
    // gives no line. Item pre-erase is logged as pre-paint, item post-erase as 3 and item
    // post-paint as 1. The control's pre-erase and post-erase give 2 and 3.
    EXPECT_EQ(log.Lines, (std::vector<std::string>{"control 0", "item r0 0", "sub r0 1 0", "item r0 0", "item r0 3",
                                                   "item r0 1", "control 2", "control 3"}));

    // A canvas change makes the window take our colours and a new font, freed after the row.
    log.ChangeFont = true;
    const int gdi = wintest::GdiObjectCount(OBJ_FONT);
    NMLVCUSTOMDRAW cd{};
    cd.nmcd.hdr.hwndFrom = lv->Handle();
    cd.nmcd.hdr.code = NM_CUSTOMDRAW;
    cd.nmcd.dwDrawStage = CDDS_ITEMPREPAINT;
    cd.nmcd.hdc = dc;
    // Sent by hand so that cd can be read afterwards. The blue text colour appears as 0xFF0000,
    // because COLORREF stores blue in its high byte.
    const LRESULT r = lv->Perform(CN_NOTIFY, 0, reinterpret_cast<LPARAM>(&cd));
    EXPECT_TRUE(r & CDRF_NEWFONT);
    EXPECT_EQ(cd.clrText, COLORREF(0xFF0000));
    // A font with the underline is created for the row and selected into the DC. The row's
    // post-paint removes it again, bringing the font count back to its earlier value.
    EXPECT_GT(wintest::GdiObjectCount(OBJ_FONT), gdi) << "a font made for the row";
    LOGFONTW lf{};
    GetObjectW(GetCurrentObject(dc, OBJ_FONT), sizeof(lf), &lf);
    EXPECT_TRUE(lf.lfUnderline);
    SendDraw(lv, CDDS_ITEMPOSTPAINT, 0, 0, dc);
    EXPECT_EQ(wintest::GdiObjectCount(OBJ_FONT), gdi) << "the row's font goes with its postpaint";
    ReleaseDC(lv->Handle(), dc);
}

TEST(ListView, ProgressColumnAndSubItemEditAskForCellStages)
{
    THost host;
    TFSListView *lv = host.List;
    AddColumns(lv, {60, 60});
    // With no handlers and no progress column, the list asks for no item stages. A progress column
    // makes it ask, but only in report view.
    EXPECT_FALSE(SendDraw(lv, CDDS_PREPAINT) & CDRF_NOTIFYITEMDRAW);
    lv->SetProgressColumn(1);
    EXPECT_TRUE(SendDraw(lv, CDDS_PREPAINT) & CDRF_NOTIFYITEMDRAW);
    lv->SetViewStyle(vsList);
    EXPECT_FALSE(SendDraw(lv, CDDS_PREPAINT) & CDRF_NOTIFYITEMDRAW) << "only in report view";
}

// A static list action linked to the list: its items become rows through the list's own link
// (caption, image, data), its images the small images and its item index the selection, and
// later changes of the action follow; while the list is read, only what is still at its default.
TEST(ListView, AStaticListActionFillsTheListThroughItsLink)
{
    THost host;
    TFSListView *lv = host.List;
    AddColumns(lv, {80});
    // The window exists before the action is linked, so the rows are pushed into a live window.
    lv->Handle();
    TImageList *images = Create<TImageList>(host.Form), *others = Create<TImageList>(host.Form);
    TStaticListAction *action = Create<TStaticListAction>(host.Form);
    int data[3] = {};
    const wchar_t *captions[] = {L"alpha", L"beta", L"gamma"};
    for (int i = 0; i < 3; ++i) {
        TListControlItem *item = action->Items()->Add();
        item->SetCaption(captions[i]);
        // The third item has no image, and each item's data points to its own int, so the pointers
        // can be told apart once they are rows.
        item->SetImageIndex(i == 2 ? -1 : i);
        item->SetData(&data[i]);
    }
    action->SetImages(images);
    action->SetItemIndex(1);

    lv->SetAction(action);
    EXPECT_EQ(lv->Action(), action);
    EXPECT_EQ(Captions(lv), (std::vector<std::string>{"alpha", "beta", "gamma"}));
    ASSERT_EQ(lv->Items()->Count(), 3);
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(lv->Items()->Items(i)->ImageIndex(), i == 2 ? -1 : i);
        EXPECT_EQ(lv->Items()->Items(i)->Data(), &data[i]);
    }
    EXPECT_EQ(lv->SmallImages(), images);
    EXPECT_EQ(lv->ItemIndex(), 1);

    // Later changes to the action's selection and images follow into the list.
    action->SetItemIndex(2);
    EXPECT_EQ(lv->ItemIndex(), 2);
    action->SetImages(others);
    EXPECT_EQ(lv->SmallImages(), others);
    // Freeing the image list that the list uses clears its SmallImages.
    others->Free();
    EXPECT_EQ(lv->SmallImages(), nullptr);

    // Linked while being read: a list with images of its own and no selection keeps both.
    TFSListView *loading = Create<TFSListView>(host.Form);
    loading->SetParent(host.Form);
    loading->SetViewStyle(vsReport);
    AddColumns(loading, {80});
    loading->Handle();
    TImageList *own = Create<TImageList>(host.Form);
    loading->SetSmallImages(own);
    action->SetImages(images);
    // Linked while csLoading is set: the rows are still created, but the list keeps its own image
    // list and its empty selection, even though the action has images and selects item 2.
    loading->SetState(csLoading, true);
    loading->SetAction(action);
    loading->SetState(csLoading, false);
    EXPECT_EQ(Captions(loading), (std::vector<std::string>{"alpha", "beta", "gamma"}));
    EXPECT_EQ(loading->SmallImages(), own);
    EXPECT_EQ(loading->ItemIndex(), -1);
}

} // namespace
