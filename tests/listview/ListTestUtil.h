// Shared pieces of the list-view tests: the environment (themes off and Windows 5.1 through the
// seams, a flat-colour fixture skin), a form on the screen that holds a list, an event log, and
// helpers for rows and pixels.
#pragma once
#include "FSComCtrls.h"
#include "Forms.h"
#include "WinTest.h"
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace lvtest {

// Colours of the fixture skin ($00BBGGRR).
constexpr COLORREF kHeadNormal = RGB(200, 220, 240);
constexpr COLORREF kHeadHot = RGB(180, 200, 255);
constexpr COLORREF kHeadDown = RGB(100, 120, 200);
constexpr COLORREF kHeadDisabled = RGB(160, 160, 160);
constexpr COLORREF kDivider = RGB(40, 40, 90);
constexpr COLORREF kBarRest = RGB(230, 230, 200);
constexpr COLORREF kBarDone = RGB(0, 160, 60);
constexpr int kHeadSkinHeight = 24;
constexpr int kDividerWidth = 2;

inline uint32_t Px(COLORREF C) { return wintest::Rgb(C); }

// Units started, common controls loaded, themes off and version 5.1 through the seams, the fixture
// skin in the global engine ("Header" and "ProgressBar").
class TListEnvironment : public testing::Environment {
public:
    void SetUp() override;
    void TearDown() override;
};
// The fixture skin's folder.
const std::wstring &SkinFolder();
// Points the global engine at another folder (empty: the fixture skin) and tells the lists.
void UseSkinFolder(const std::wstring &Folder);

// Every event of a list view, as text lines ("select 1 1", "check 0 1", "delete r3", ...); rows
// are named by their caption.
class TEventLog : public TObject {
public:
    // Detaches from the list (declare the log after the list's host).
    ~TEventLog() override;
    void Attach(TFSCustomListView *List);
    std::vector<std::string> Lines;
    int Count(const std::string &Prefix) const;
    void Clear() { Lines.clear(); }

    void Select(TObject *Sender, TFSListItem *Item, bool Selected);
    void Check(TObject *Sender, TFSListItem *Item, bool Checked);
    void Deletion(TObject *Sender, TFSListItem *Item);
    void Insert(TObject *Sender, TFSListItem *Item);
    void Edited(TObject *Sender, TFSListItem *Item, String &S);
    void Editing(TObject *Sender, TFSListItem *Item, bool &Allow);
    void ColumnDragged(TObject *Sender);
    void ColumnClick(TObject *Sender, TFSListColumn *Column);
    void DataStateChange(TObject *Sender, int Start, int End, TFSItemStates Old, TFSItemStates New);
    bool AllowEdit = true;
    // Written into S by Edited when not empty.
    String EditedAnswer;

private:
    TFSCustomListView *FList = nullptr;
};

std::string Name(TFSListItem *Item);
std::string Narrow(const String &S);

// A form at a fixed place on the screen with one list view in report view (no border).
class THost {
public:
    explicit THost(int ClientWidth = 520, int ClientHeight = 300);
    ~THost();
    THost(const THost &) = delete;
    THost &operator=(const THost &) = delete;
    // Shows the form in front and waits until it painted.
    bool Show();
    // Repaints the list now.
    void Paint();
    TForm *Form;
    TFSListView *List;
};

// Columns with these widths (captions "C0", "C1", ...).
void AddColumns(TFSCustomListView *List, std::initializer_list<int> Widths);
// A row with a caption and sub-items.
TFSListItem *AddRow(TFSCustomListView *List, const String &Caption, std::initializer_list<const wchar_t *> SubItems);
// Captions of the rows in order.
std::vector<std::string> Captions(TFSCustomListView *List);
// The window's text of a cell as the window shows it (through the callback).
String CellText(TFSCustomListView *List, int Row, int Column);
// A cell's rectangle in client coordinates (LVIR_BOUNDS; column 0 the whole row's label).
TRect CellRect(TFSCustomListView *List, int Row, int Column, int Code = LVIR_BOUNDS);
TRect HeaderItemRect(TFSCustomListView *List, int Index);
String HeaderText(TFSCustomListView *List, int Index);

// The list's client area as the screen shows it.
wintest::TShot ClientShot(HWND Wnd);
// First and last+1 x along row Y of the shot from From to To where the colour is found.
std::pair<int, int> RunX(const wintest::TShot &Shot, int Y, int From, int To, COLORREF Color);
int CountColor(const wintest::TShot &Shot, const TRect &R, COLORREF Color);

// Parks the mouse where no test window is.
void ParkMouse();

} // namespace lvtest
