/*
 * Sets up the list-view test run and supplies the helpers the tests share. SetUp starts the units,
 * turns themes off and reports Windows 5.1 through the seams, loads the list-view common controls,
 * then writes a flat-colour skin into a temporary folder and points the global skin engine at it;
 * TearDown undoes these steps in reverse. THost builds a form holding one report-view list, and
 * TEventLog hooks that list's events and records each as a text line. The remaining functions read
 * cells, headers and pixels straight from the windows through list-view and header messages.
 */
#include "ListTestUtil.h"
#include "ControlSkin.h"
#include "FixtureSkin.h"
#include "Seams.h"
#include "SkinEngine.h"
#include "TestFiles.h"
#include "Themes.h"
#include "UnitInit.h"
#include <algorithm>
#include <memory>

namespace lvtest {

namespace {

// Holds the fixture skin's temporary folder from SetUp until TearDown resets it.
std::unique_ptr<TTempDir> gSkinDir;
// Kept apart from the folder object so SkinFolder can return a reference and UseSkinFolder can
// fall back to it.
std::wstring gSkinPath;

void WriteFixtureSkin(const std::wstring &Folder)
{
    TFixtureSkin skin(Folder);
    TFixtureSkin::Item &head = skin.AddItem(L"Header");
    // Part 0 holds one colour per header state in the order normal, hot, down, disabled, all at
    // the skin height; part 1 is the divider, kDividerWidth wide.
    head.AddPart(0)
        .Size(20, kHeadSkinHeight)
        .Colors({int32_t(kHeadNormal), int32_t(kHeadHot), int32_t(kHeadDown), int32_t(kHeadDisabled)});
    head.AddPart(1).Size(kDividerWidth, kHeadSkinHeight).Colors({int32_t(kDivider)});
    TFixtureSkin::Item &bar = skin.AddItem(L"ProgressBar");
    // The progress bar's two colours are the empty track and the filled part.
    bar.AddPart(0).Size(20, 12).Colors({int32_t(kBarRest), int32_t(kBarDone)});
    skin.Write();
}

} // namespace

void TListEnvironment::SetUp()
{
    // The units start first because SkinEngine is used at the end of this method.
    InitializeUnits();
    SetThemesEnabledOverride(0);
    // Any code that asks the version through this seam sees 5.1.
    WindowsVersionHook = [](DWORD &Major, DWORD &Minor) {
        Major = 5;
        Minor = 1;
    };
    INITCOMMONCONTROLSEX icc{sizeof(icc), ICC_LISTVIEW_CLASSES};
    InitCommonControlsEx(&icc);
    // The skin is written before the engine is pointed at its folder, so the engine never sees an
    // empty folder.
    gSkinDir = std::make_unique<TTempDir>();
    gSkinPath = gSkinDir->Path;
    WriteFixtureSkin(gSkinPath);
    SkinEngine->SetSkinFolder(gSkinPath);
}

void TListEnvironment::TearDown()
{
    // The engine is detached before the units finish; the check skips this when no engine exists.
    if (SkinEngine) SkinEngine->SetSkinFolder(L"");
    FinalizeUnits();
    // The folder is released only after nothing points at it any more.
    gSkinDir.reset();
    SetThemesEnabledOverride(-1);
}

const std::wstring &SkinFolder() { return gSkinPath; }

// An empty argument restores the fixture skin rather than clearing the engine's folder.
void UseSkinFolder(const std::wstring &Folder) { SkinEngine->SetSkinFolder(Folder.empty() ? gSkinPath : Folder); }

// ---- Events ---------------------------------------------------------------------------------------

std::string Narrow(const String &S)
{
    std::string out;
    for (wchar_t c : S) out.push_back(c < 128 ? char(c) : '?');
    return out;
}

std::string Name(TFSListItem *Item) { return Item ? Narrow(Item->Caption()) : std::string("nil"); }

TEventLog::~TEventLog()
{
    // Declared after the list's host, the log goes first: the list must not call it afterwards.
    if (!FList) return;
    // Each handler set in Attach is cleared here, so the two lists must be changed together.
    FList->OnSelectItem = {};
    FList->OnCheckItem = {};
    FList->OnDeletion = {};
    FList->OnInsert = {};
    FList->OnEdited = {};
    FList->OnEditing = {};
    FList->OnColumnDragged = {};
    FList->OnColumnClick = {};
    FList->OnDataStateChange = {};
}

void TEventLog::Attach(TFSCustomListView *List)
{
    FList = List;
    List->OnSelectItem = TLVSelectItemEvent(this, &TEventLog::Select);
    List->OnCheckItem = TLVCheckedItemEvent(this, &TEventLog::Check);
    List->OnDeletion = TLVDeletedEvent(this, &TEventLog::Deletion);
    // Insert reuses the deletion event type because both pass only the sender and the item.
    List->OnInsert = TLVDeletedEvent(this, &TEventLog::Insert);
    List->OnEdited = TLVEditedEvent(this, &TEventLog::Edited);
    List->OnEditing = TLVEditingEvent(this, &TEventLog::Editing);
    List->OnColumnDragged = TNotifyEvent(this, &TEventLog::ColumnDragged);
    List->OnColumnClick = TLVColumnClickEvent(this, &TEventLog::ColumnClick);
    List->OnDataStateChange = TLVOwnerDataStateChangeEvent(this, &TEventLog::DataStateChange);
}

int TEventLog::Count(const std::string &Prefix) const
{
    // A line counts when it starts with Prefix; an empty Prefix counts every line, and "select r1"
    // also matches "select r10 0".
    return (int)std::count_if(Lines.begin(), Lines.end(),
                              [&](const std::string &l) { return l.compare(0, Prefix.size(), Prefix) == 0; });
}

void TEventLog::Select(TObject *, TFSListItem *Item, bool Selected)
{
    Lines.push_back("select " + Name(Item) + (Selected ? " 1" : " 0"));
}
void TEventLog::Check(TObject *, TFSListItem *Item, bool Checked)
{
    Lines.push_back("check " + Name(Item) + (Checked ? " 1" : " 0"));
}
void TEventLog::Deletion(TObject *, TFSListItem *Item) { Lines.push_back("delete " + Name(Item)); }
void TEventLog::Insert(TObject *, TFSListItem *Item) { Lines.push_back("insert " + Name(Item)); }
void TEventLog::Edited(TObject *, TFSListItem *Item, String &S)
{
    Lines.push_back("edited " + Name(Item) + " " + Narrow(S));
    // An empty EditedAnswer leaves the list's new text as it is.
    if (!EditedAnswer.empty()) S = EditedAnswer;
}
void TEventLog::Editing(TObject *, TFSListItem *Item, bool &Allow)
{
    Lines.push_back("editing " + Name(Item));
    // Allow is always overwritten, so a test denies editing by setting AllowEdit to false.
    Allow = AllowEdit;
}
void TEventLog::ColumnDragged(TObject *) { Lines.push_back("dragged"); }
void TEventLog::ColumnClick(TObject *, TFSListColumn *Column)
{
    // A null column is logged as "click -1".
    Lines.push_back("click " + std::to_string(Column ? Column->Index() : -1));
}
void TEventLog::DataStateChange(TObject *, int Start, int End, TFSItemStates Old, TFSItemStates New)
{
    Lines.push_back("states " + std::to_string(Start) + " " + std::to_string(End) + " " +
                    std::to_string(Old.Bits()) + " " + std::to_string(New.Bits()));
}

// ---- Host -----------------------------------------------------------------------------------------

THost::THost(int ClientWidth, int ClientHeight) : Form(CreateNew<TForm>(nullptr))
{
    Form->SetBorderStyle(bsSingle);
    Form->SetCaption(L"List view");
    // The outer size is only a first guess; the client size is then set exactly.
    Form->SetBounds(30, 30, ClientWidth + 20, ClientHeight + 40);
    Form->SetClientWidth(ClientWidth);
    Form->SetClientHeight(ClientHeight);
    List = Create<TFSListView>(Form);
    // This leaves a 10-pixel margin on each side, so the default 520 by 300 client gives a 500 by
    // 280 list.
    List->SetBounds(10, 10, ClientWidth - 20, ClientHeight - 20);
    List->SetBorderStyle(bsNone);
    List->SetViewStyle(vsReport);
    List->SetParent(Form);
}

THost::~THost()
{
    Form->Free();
    // Pumping after Free lets the messages from the destruction run before the next test starts.
    wintest::Pump();
}

bool THost::Show()
{
    Form->Show();
    SetForegroundWindow(Form->Handle());
    return wintest::WaitFor([&] {
        // The form counts as painted only when it is visible and neither it nor the list has an
        // update region left.
        return IsWindowVisible(Form->Handle()) && !GetUpdateRect(Form->Handle(), nullptr, FALSE) &&
               !GetUpdateRect(List->Handle(), nullptr, FALSE);
    });
}

void THost::Paint()
{
    InvalidateRect(List->Handle(), nullptr, TRUE);
    // The header is a child window of its own, so it is invalidated separately; RDW_UPDATENOW then
    // paints before the call returns.
    if (List->HeaderHandle()) InvalidateRect(List->HeaderHandle(), nullptr, TRUE);
    RedrawWindow(List->Handle(), nullptr, nullptr, RDW_UPDATENOW | RDW_ALLCHILDREN | RDW_FRAME | RDW_INVALIDATE);
    wintest::Pump();
}

// ---- Rows and cells --------------------------------------------------------------------------------

void AddColumns(TFSCustomListView *List, std::initializer_list<int> Widths)
{
    int i = 0;
    for (int w : Widths) {
        TFSListColumn *c = List->Columns()->Add();
        c->SetCaption(L"C" + IntToStr(i++));
        c->SetWidth(w);
    }
}

TFSListItem *AddRow(TFSCustomListView *List, const String &Caption, std::initializer_list<const wchar_t *> SubItems)
{
    TFSListItem *row = List->Items()->Add();
    row->SetCaption(Caption);
    for (const wchar_t *s : SubItems) row->SubItems()->Add(s);
    return row;
}

std::vector<std::string> Captions(TFSCustomListView *List)
{
    std::vector<std::string> out;
    for (int i = 0; i < List->Items()->Count(); ++i) out.push_back(Name(List->Items()->Items(i)));
    return out;
}

String CellText(TFSCustomListView *List, int Row, int Column)
{
    // The zeroed buffer makes the result empty when the message fails; text longer than 1023
    // characters is cut.
    wchar_t buffer[1024] = {};
    LVITEMW it{};
    it.iSubItem = Column;
    it.pszText = buffer;
    it.cchTextMax = 1024;
    SendMessageW(List->Handle(), LVM_GETITEMTEXTW, WPARAM(Row), reinterpret_cast<LPARAM>(&it));
    return buffer;
}

TRect CellRect(TFSCustomListView *List, int Row, int Column, int Code)
{
    RECT r{};
    // On input LVM_GETSUBITEMRECT reads the sub-item index from top and the LVIR code from left,
    // then overwrites the whole rectangle.
    r.top = Column;
    r.left = Code;
    SendMessageW(List->Handle(), LVM_GETSUBITEMRECT, WPARAM(Row), reinterpret_cast<LPARAM>(&r));
    return TRect(r.left, r.top, r.right, r.bottom);
}

TRect HeaderItemRect(TFSCustomListView *List, int Index)
{
    RECT r{};
    SendMessageW(List->HeaderHandle(), HDM_GETITEMRECT, WPARAM(Index), reinterpret_cast<LPARAM>(&r));
    return TRect(r.left, r.top, r.right, r.bottom);
}

String HeaderText(TFSCustomListView *List, int Index)
{
    wchar_t buffer[100] = {};
    HDITEMW hi{};
    hi.mask = HDI_TEXT;
    hi.pszText = buffer;
    hi.cchTextMax = 100;
    SendMessageW(List->HeaderHandle(), HDM_GETITEMW, WPARAM(Index), reinterpret_cast<LPARAM>(&hi));
    return buffer;
}

wintest::TShot ClientShot(HWND Wnd) { return wintest::CaptureClient(Wnd); }

std::pair<int, int> RunX(const wintest::TShot &Shot, int Y, int From, int To, COLORREF Color)
{
    int first = -1, last = -1;
    // The range is clipped to the shot; if the colour is found only at x 5 to 9, the result is {5,
    // 10}, and if it is not found at all, {-1, -1}.
    for (int x = std::max(From, 0); x < std::min(To, Shot.Width); ++x) {
        if (Shot.At(x, Y) != Px(Color)) continue;
        if (first < 0) first = x;
        last = x + 1;
    }
    return {first, last};
}

int CountColor(const wintest::TShot &Shot, const TRect &R, COLORREF Color)
{
    int n = 0;
    // The rectangle is clipped to the shot, so parts outside it add nothing.
    for (int y = std::max(0, (int)R.Top); y < std::min(Shot.Height, (int)R.Bottom); ++y)
        for (int x = std::max(0, (int)R.Left); x < std::min(Shot.Width, (int)R.Right); ++x) n += Shot.At(x, y) == Px(Color);
    return n;
}

void ParkMouse()
{
    // The pointer goes 3 pixels in from the bottom-right corner of the primary screen.
    wintest::TInput().MoveTo(GetSystemMetrics(SM_CXSCREEN) - 3, GetSystemMetrics(SM_CYSCREEN) - 3).Run();
}

} // namespace lvtest
