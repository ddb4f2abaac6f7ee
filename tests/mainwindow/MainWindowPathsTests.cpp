// The main window through real clicks and keys: the output folder choice, the page drop-down and
// the page cell's edit, clicks on the lock and on a finished status, the hand cursor, the help
// button and its menu, the start-up timer, the balloon after adding a locked file, the task-bar
// buttons, and the single-file window started with a Unix path. Message boxes, dialogs, the shell,
// help, the update check and menus answer through their replaceable functions; every wait is
// bounded. Writes mainwindow_paths.png.
#include "AppLink.h"
#include "Dialogs.h"
#include "DragDrop.h"
#include "MainForm.h"
#include "Menus.h"
#include "MultLanguage.h"
#include "PaperlarkBody.h"
#include "PdfUtils.h"
#include "RightConvert.h"
#include "TestFiles.h"
#include "UpdateMain.h"
#include "WideFileUtils.h"
#include "WinTest.h"
#include "uBalloon.h"
#include "PromptAnswers.h"
#include "uPassword.h"
#include <gtest/gtest.h>
#include <commctrl.h>
#include <map>
#include <shlobj.h>

using namespace wintest;
using namespace mwtest;

namespace {

String Native(String p)
{
    for (auto &c : p)
        if (c == L'/') c = L'\\';
    return p;
}

const String kFixtures = Native(String(L"" FIXTURE_DIR) + L"/");

// ---- Seams ----------------------------------------------------------------------------------------

std::vector<String> gLaunched;        // files and folders handed to the shell
std::vector<String> gHelpTopics;      // help requests
struct TUpdateCall {
    TCustomForm *Owner;
    bool Manual;
    String Product, Extra;
};
std::vector<TUpdateCall> gUpdateCalls;

bool RecordUpdateCheck(TCustomForm *Owner, bool Manual, const String &Product, const String &Extra)
{
    gUpdateCalls.push_back({Owner, Manual, Product, Extra});
    return true;
}

HWND WINAPI RecordHelp(HWND, LPCWSTR Topic, UINT, DWORD_PTR)
{
    gHelpTopics.push_back(Topic ? Topic : L"");
    return nullptr;
}


// Top-level windows of this thread with a class name.
struct TFindWindows {
    const wchar_t *Class;
    bool Visible;
    std::vector<HWND> Found;
};

BOOL CALLBACK CollectWindow(HWND W, LPARAM P)
{
    auto *f = reinterpret_cast<TFindWindows *>(P);
    wchar_t name[128] = {};
    GetClassNameW(W, name, 128);
    if (lstrcmpiW(name, f->Class) == 0 && (!f->Visible || IsWindowVisible(W))) f->Found.push_back(W);
    return TRUE;
}

std::vector<HWND> ThreadWindowsOf(const wchar_t *Class, bool VisibleOnly = true)
{
    TFindWindows find{Class, VisibleOnly, {}};
    EnumThreadWindows(GetCurrentThreadId(), CollectWindow, reinterpret_cast<LPARAM>(&find));
    return find.Found;
}

// Stands in for the folder dialog's window: keeps the folder its callback selects at the start.
String *gBrowseStart = nullptr;
LRESULT CALLBACK BrowseProbeProc(HWND W, UINT M, WPARAM Wp, LPARAM Lp)
{
    if (M == BFFM_SETSELECTIONW && Wp && Lp && gBrowseStart) *gBrowseStart = reinterpret_cast<const wchar_t *>(Lp);
    return DefWindowProcW(W, M, Wp, Lp);
}

// Types text key by key (shifted characters with Shift held).
TInput &Type(TInput &In, const String &Text)
{
    for (wchar_t c : Text) {
        const SHORT scan = VkKeyScanW(c);
        const WORD vk = LOBYTE(scan);
        if (HIBYTE(scan) & 1)
            In.Chord({VK_SHIFT, vk});
        else
            In.Key(vk);
    }
    return In;
}

// Home, then Shift+End: the whole line of an edit selected.
TInput &SelectLine(TInput &In)
{
    return In.Key(VK_HOME).Pause(30).KeyDown(VK_SHIFT).Pause(30).Key(VK_END).Pause(30).KeyUp(VK_SHIFT).Pause(30);
}

bool Click(const TPoint &P) { return TInput().MoveTo(P).Pause(40).LeftDown().LeftUp().Run(); }
// Two moves a few pixels apart: the first one's cursor comes before the control has seen the move,
// the second shows what the control chose.
bool MoveMouse(const TPoint &P) { return TInput().MoveTo(P.X + 4, P.Y).Pause(40).MoveTo(P).Run(); }

// A drive letter that names no drive here.
String MissingDrive()
{
    for (wchar_t d = L'Q'; d <= L'Y'; ++d) {
        const String root = String(1, d) + L":\\";
        if (GetDriveTypeW(root.c_str()) == DRIVE_NO_ROOT_DIR) return root;
    }
    return String();
}

// The Unix name Wine gives a Windows path ("" when not under Wine).
String UnixPathOf(const String &Path)
{
    using TProc = char *(CDECL *)(LPCWSTR);
    auto proc = reinterpret_cast<TProc>(
        reinterpret_cast<void *>(GetProcAddress(GetModuleHandleW(L"kernel32.dll"), "wine_get_unix_file_name")));
    if (!proc) return String();
    char *unix = proc(Path.c_str());
    if (!unix) return String();
    const int n = MultiByteToWideChar(CP_UTF8, 0, unix, -1, nullptr, 0);
    String out(n > 0 ? n - 1 : 0, L'\0');
    if (n > 1) MultiByteToWideChar(CP_UTF8, 0, unix, -1, out.data(), n);
    HeapFree(GetProcessHeap(), 0, unix);
    return out;
}

// The contact sheet of this file, written once at the end of the run.
TContactSheet &Sheet()
{
    static TContactSheet sheet(3);
    return sheet;
}

class TSheetWriter : public testing::Environment {
public:
    void TearDown() override
    {
        if (Sheet().Count() > 0) Sheet().Save(L"mainwindow_paths.png");
    }
};
testing::Environment *const gSheet = testing::AddGlobalTestEnvironment(new TSheetWriter);

TShot ShotOf(HWND Wnd)
{
    RECT r{};
    GetWindowRect(Wnd, &r);
    return CaptureScreen(TRect(r.left, r.top, r.right, r.bottom));
}

// ---- Fixture --------------------------------------------------------------------------------------

class MainWindowPaths : public testing::Test {
protected:
    void SetUp() override
    {
        Saved.CustomPath = ProductConfig->CustomPath;
        Saved.CustomDir = ProductConfig->CustomDir;
        Saved.InitDir = ProductConfig->InitDir;
        Saved.SupportUpdate = ProductConfig->SupportUpdate;
        Saved.Balloon = ProductConfig->ShowPasswordBalloon;
        ProductConfig->CustomPath = true;
        ProductConfig->CustomDir = IncludeSlash(Out.Folder());
        ProductConfig->SupportUpdate = false;
        ProductConfig->ShowPasswordBalloon = true;

        SavedShell = ShellExecuteHook;
        ShellExecuteHook = [](HWND, const wchar_t *, const wchar_t *File, const wchar_t *, const wchar_t *, int) {
            gLaunched.push_back(File ? File : L"");
            return 42;
        };
        SavedHelp = HtmlHelpProc;
        HtmlHelpProc = RecordHelp;
        SavedUpdate = CheckProgramUpdateProc;
        CheckProgramUpdateProc = RecordUpdateCheck;
        SavedOpen = GetOpenFileNameHook;
        GetOpenFileNameHook = [this](OPENFILENAMEW &Ofn, DWORD &Error) {
            Error = 0;
            OpenDialogs.push_back(Ofn);
            if (Chosen.empty()) return false;
            // "folder\0name\0name\0\0" as the Explorer-style dialog answers several files.
            String list = Chosen.size() == 1 ? Chosen[0] : ExcludeTrailingPathDelimiter(ExtractFilePath(Chosen[0]));
            list.push_back(L'\0');
            if (Chosen.size() > 1)
                for (const String &c : Chosen) list += ExtractFileName(c) + String(1, L'\0');
            list.push_back(L'\0');
            if (list.size() > Ofn.nMaxFile) return false;
            std::copy(list.begin(), list.end(), Ofn.lpstrFile);
            return true;
        };
        SavedTrack = TrackPopupMenuHook;
        TrackPopupMenuHook = [this](HMENU Menu, UINT, int X, int Y, HWND Owner) {
            Menus.push_back({Menu, TPoint(X, Y)});
            if (ChooseFromMenu) PostMessageW(Owner, WM_COMMAND, MAKEWPARAM(ChooseFromMenu->Command(), 0), 0);
            return TRUE;
        };
        MessageBoxHook = [this](HWND, const String &Text, const String &Caption, unsigned Flags) {
            Boxes.push_back({Text, Caption, Flags});
            for (auto &[key, answer] : Answers)
                if (Text == GetLangText(key)) return answer;
            const unsigned buttons = Flags & 0xF;
            return buttons == MB_YESNO || buttons == MB_YESNOCANCEL ? IDYES : IDOK;
        };
        Answers[L"sFinished_2"] = IDNO;
        gLaunched.clear();
        gHelpTopics.clear();
        gUpdateCalls.clear();
    }

    void TearDown() override
    {
        for (HWND b : ThreadWindowsOf(L"TfrmBalloon", false))
            if (TControl *c = FindControl(b)) static_cast<TCustomForm *>(c)->Free();
        if (Form) {
            Form->Project->Files()->Clear();
            Form->Free();
            frmMainEx = nullptr;
        }
        Pump();
        MessageBoxHook = nullptr;
        ShellExecuteHook = SavedShell;
        HtmlHelpProc = SavedHelp;
        CheckProgramUpdateProc = SavedUpdate;
        GetOpenFileNameHook = SavedOpen;
        TrackPopupMenuHook = SavedTrack;
        ProductConfig->CustomPath = Saved.CustomPath;
        ProductConfig->CustomDir = Saved.CustomDir;
        ProductConfig->InitDir = Saved.InitDir;
        ProductConfig->SupportUpdate = Saved.SupportUpdate;
        ProductConfig->ShowPasswordBalloon = Saved.Balloon;
    }

    // The main window, shown and in front. Show=false leaves it hidden (and its timer idle).
    void Open(bool Show = true)
    {
        Form = Create<TfrmMainEx>(Application);
        frmMainEx = Form;
        if (!Show) return;
        Form->Show();
        ASSERT_TRUE(WaitFor([&] { return IsWindowVisible(Form->Handle()) != 0; }));
        SetForegroundWindow(Form->Handle());
        ASSERT_TRUE(WaitFor([&] { return GetForegroundWindow() == Form->Handle(); }));
        // The start-up timer has run: the window is no longer on top of everything.
        ASSERT_TRUE(WaitFor([&] { return !Form->fstmrStartup->Enabled(); }));
    }

    String Copy(const String &Fixture, const String &Name)
    {
        String to = In / Name;
        CopyFileW((kFixtures + Fixture).c_str(), to.c_str(), FALSE);
        return to;
    }
    void AddAndRefresh(const std::vector<String> &Paths)
    {
        for (auto &p : Paths) Form->AddFile(p);
        Form->RefreshFileList();
    }
    TFSListItem *Row(int I) const { return Form->lstFiles->Items()->Items(I); }
    String Cell(int I, int Column) const
    {
        return Column == 0 ? Row(I)->Caption() : Row(I)->SubItems()->Strings(Column - 1);
    }
    TFileInfo *Entry(int I) const { return Form->Project->Files()->GetFileInfo(I); }
    // A cell of the list in screen coordinates.
    TRect CellOnScreen(int I, int Column) const
    {
        RECT r{};
        ListView_GetSubItemRect(Form->lstFiles->Handle(), I, Column, LVIR_BOUNDS, &r);
        if (Column == 0) {
            RECT next{};
            ListView_GetSubItemRect(Form->lstFiles->Handle(), I, 1, LVIR_BOUNDS, &next);
            r.right = next.left;
        }
        const TPoint a = Form->lstFiles->ClientToScreen(TPoint(r.left, r.top));
        return TRect(a.X, a.Y, a.X + (r.right - r.left), a.Y + (r.bottom - r.top));
    }
    static TPoint Middle(const TRect &R) { return TPoint((R.Left + R.Right) / 2, (R.Top + R.Bottom) / 2); }
    int CountBoxes(const String &Key) const
    {
        int n = 0;
        for (auto &b : Boxes) n += b.Text == GetLangText(Key);
        return n;
    }
    HWND Focus() const { return GetFocus(); }

    struct TBox {
        String Text, Caption;
        unsigned Flags;
    };
    std::vector<TBox> Boxes;
    std::map<String, int> Answers;
    std::vector<OPENFILENAMEW> OpenDialogs;
    std::vector<String> Chosen;
    struct TMenuCall {
        HMENU Menu;
        TPoint At;
    };
    std::vector<TMenuCall> Menus;
    TMenuItem *ChooseFromMenu = nullptr;

    TTempDir In, Out;
    TfrmMainEx *Form = nullptr;

private:
    struct {
        bool CustomPath, SupportUpdate, Balloon;
        String CustomDir, InitDir;
    } Saved;
    TShellExecuteFunc SavedShell;
    decltype(HtmlHelpProc) SavedHelp;
    TCheckProgramUpdateProc SavedUpdate;
    std::function<bool(OPENFILENAMEW &, DWORD &)> SavedOpen;
    std::function<BOOL(HMENU, UINT, int, int, HWND)> SavedTrack;
};

// ---- Output folder --------------------------------------------------------------------------------

// The two radio buttons and a click into the folder box switch the folder mode; each switch
// forgets the output names given so far. A box emptied by the keyboard falls back to the default
// folder, which is made when it is missing.
TEST_F(MainWindowPaths, FolderModeFollowsTheRadioButtonsAndTheFolderBox)
{
    Open();
    AddAndRefresh({Copy(L"simple.pdf", L"a.pdf")});
    auto named = [&] {
        Entry(0)->SetOutFileText(Out / L"a.doc");
        return !Entry(0)->OutFile().empty();
    };

    ASSERT_TRUE(named());
    ASSERT_TRUE(Click(ScreenPointOf(Form->rdSource)));
    EXPECT_TRUE(WaitFor([&] { return !ProductConfig->CustomPath; })) << "same folder as the source";
    EXPECT_TRUE(Form->rdSource->Checked());
    EXPECT_FALSE(Form->rdCustom->Checked());
    EXPECT_EQ(Entry(0)->OutFile(), L"");

    ASSERT_TRUE(named());
    ASSERT_TRUE(Click(ScreenPointOf(Form->rdCustom)));
    EXPECT_TRUE(WaitFor([&] { return ProductConfig->CustomPath; })) << "Customize";
    EXPECT_TRUE(Form->rdCustom->Checked());
    EXPECT_FALSE(Form->rdSource->Checked());
    EXPECT_EQ(Entry(0)->OutFile(), L"");

    // Back to the source folder; a click into the box chooses Customize again.
    ASSERT_TRUE(Click(ScreenPointOf(Form->rdSource)));
    ASSERT_TRUE(WaitFor([&] { return !ProductConfig->CustomPath; }));
    ASSERT_TRUE(named());
    ASSERT_TRUE(Click(ScreenPointOf(Form->btnOutputPath, 20)));
    EXPECT_TRUE(WaitFor([&] { return ProductConfig->CustomPath; })) << "a click into the folder box";
    EXPECT_TRUE(Form->rdCustom->Checked());
    EXPECT_EQ(Entry(0)->OutFile(), L"");
    EXPECT_TRUE(WaitFor([&] { return Focus() == Form->btnOutputPath->Handle(); }));

    // Emptied by the keyboard: the default folder, made when missing.
    const String fallback = ProductConfig->DefaultOutputDir();
    RemoveDirectoryW(fallback.c_str());   // only when empty; it is made again either way
    TInput keys;
    SelectLine(keys).Key(VK_DELETE);
    ASSERT_TRUE(keys.Run());
    EXPECT_TRUE(WaitFor([&] { return Form->btnOutputPath->Text() == fallback; })) << Form->btnOutputPath->Text();
    EXPECT_TRUE(DirectoryExists(fallback));
    EXPECT_EQ(ProductConfig->CustomDir, fallback);
    // Typed: the settings follow the box, without the blanks after it. (A blank typed first would
    // leave a box of blanks for a moment, which the default folder replaces.)
    TInput typed;
    Type(SelectLine(typed), Out.Folder() + L"  ");
    ASSERT_TRUE(typed.Run(10000));
    EXPECT_TRUE(WaitFor([&] { return ProductConfig->CustomDir == Out.Folder(); })) << ProductConfig->CustomDir;
}

// The box's button opens the folder dialog in the box's folder; a chosen folder goes into the box
// with a trailing backslash, a cancelled dialog changes nothing.
TEST_F(MainWindowPaths, BrowseButtonPutsTheChosenFolderIntoTheBox)
{
    Open();
    TTempDir chosen;
    struct TBrowse {
        String Title, Start;
        UINT Flags = 0;
        HWND Owner = nullptr;
    };
    static std::vector<TBrowse> seen;
    static String answer;
    seen.clear();
    auto saved = BrowseForFolderHook;
    BrowseForFolderHook = [](BROWSEINFOW &Info) -> PIDLIST_ABSOLUTE {
        TBrowse b;
        b.Title = Info.lpszTitle ? Info.lpszTitle : L"";
        b.Flags = Info.ulFlags;
        b.Owner = Info.hwndOwner;
        // The dialog's start: what its callback selects once the dialog is up.
        gBrowseStart = &b.Start;
        HWND probe = CreateWindowExW(0, L"STATIC", L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, nullptr, nullptr);
        SetWindowLongPtrW(probe, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&BrowseProbeProc));
        if (Info.lpfn) Info.lpfn(probe, BFFM_INITIALIZED, 0, Info.lParam);
        DestroyWindow(probe);
        gBrowseStart = nullptr;
        seen.push_back(b);
        return answer.empty() ? nullptr : ILCreateFromPathW(answer.c_str());
    };

    const TPoint button = Middle(Form->btnOutputPath->ButtonRect(true));
    answer = chosen.Folder();
    ASSERT_TRUE(Click(button));
    ASSERT_TRUE(WaitFor([&] { return seen.size() == 1; })) << "the folder dialog opens";
    EXPECT_EQ(seen[0].Title, GetLangText(L"sDirSelect"));
    EXPECT_TRUE(seen[0].Flags & BIF_NEWDIALOGSTYLE);
    EXPECT_FALSE(seen[0].Flags & BIF_NONEWFOLDERBUTTON) << "the new-folder button is offered";
    EXPECT_EQ(seen[0].Owner, Form->Handle());
    EXPECT_TRUE(SameText(IncludeSlash(seen[0].Start), IncludeSlash(Out.Folder()))) << seen[0].Start;
    EXPECT_TRUE(WaitFor([&] { return SameText(Form->btnOutputPath->Text(), chosen.Path); }))
        << Form->btnOutputPath->Text();
    EXPECT_TRUE(SameText(ProductConfig->CustomDir, chosen.Path));
    EXPECT_TRUE(ProductConfig->CustomPath);

    // Cancelled: the box keeps its folder.
    answer.clear();
    ASSERT_TRUE(Click(button));
    ASSERT_TRUE(WaitFor([&] { return seen.size() == 2; }));
    EXPECT_TRUE(SameText(IncludeSlash(seen[1].Start), chosen.Path)) << "starts in the box's folder";
    PumpFor(100);
    EXPECT_TRUE(SameText(Form->btnOutputPath->Text(), chosen.Path));
    BrowseForFolderHook = saved;
}

// "Open" opens the folder of the box; a missing folder is made after asking, an impossible one
// is refused; either refusal puts the focus into the box.
TEST_F(MainWindowPaths, OpenButtonChecksTheFolderFirst)
{
    Open();
    const String drive = MissingDrive();
    ASSERT_FALSE(drive.empty()) << "every drive letter from Q to Y is in use";
    struct TCase {
        const char *What;
        String Folder;
        int Create;   // answer to "sCreatePath"
        const wchar_t *Box;
        bool Opens;
    } cases[] = {
        {"an existing folder", Out.Folder(), IDYES, nullptr, true},
        {"a missing folder, made", Out / L"new\\sub", IDYES, L"sCreatePath", true},
        {"a missing folder, not made", Out / L"other", IDNO, L"sCreatePath", false},
        {"a drive that does not exist", drive + L"nowhere", IDYES, L"sInvalidPath", false},
    };
    for (auto &c : cases) {
        SCOPED_TRACE(c.What);
        Boxes.clear();
        gLaunched.clear();
        Answers[L"sCreatePath"] = c.Create;
        TInput typed;
        typed.MoveTo(ScreenPointOf(Form->btnOutputPath, 20)).Pause(40).LeftDown().LeftUp();
        Type(SelectLine(typed), c.Folder);
        ASSERT_TRUE(typed.Run(10000));
        ASSERT_TRUE(WaitFor([&] { return ProductConfig->CustomDir == c.Folder; })) << ProductConfig->CustomDir;
        ASSERT_TRUE(Click(ScreenPointOf(Form->btnBrower)));
        if (c.Opens) {
            EXPECT_TRUE(WaitFor([&] { return gLaunched.size() == 1; }));
            if (!gLaunched.empty()) EXPECT_TRUE(SameText(IncludeSlash(gLaunched[0]), IncludeSlash(c.Folder))) << gLaunched[0];
            EXPECT_TRUE(DirectoryExists(c.Folder));
            EXPECT_NE(Focus(), Form->btnOutputPath->Handle());
        } else {
            EXPECT_TRUE(WaitFor([&] { return Focus() == Form->btnOutputPath->Handle(); })) << "the box gets the focus";
            EXPECT_TRUE(gLaunched.empty());
            EXPECT_FALSE(DirectoryExists(c.Folder));
        }
        if (c.Box) {
            ASSERT_EQ(Boxes.size(), 1u);
            EXPECT_EQ(Boxes[0].Text, GetLangText(c.Box));
        } else {
            EXPECT_TRUE(Boxes.empty());
        }
    }
}

// ---- Pages ----------------------------------------------------------------------------------------

// The selected row's page button opens the drop-down under it; "All" sets every page, the second
// line starts the cell's edit ("All" becomes "1"). A click on the page cell edits it too; a text
// the file cannot have is refused, and the click right after a refusal does not edit.
TEST_F(MainWindowPaths, PageDropDownAndThePageCellsEdit)
{
    Open();
    AddAndRefresh({Copy(L"groff.pdf", L"m.pdf"), Copy(L"simple.pdf", L"s.pdf")});
    ASSERT_GE(Entry(0)->TotalPage(), 2);
    TFSListView *list = Form->lstFiles;
    ASSERT_TRUE(Click(Middle(CellOnScreen(0, 1))));
    ASSERT_TRUE(WaitFor([&] { return Row(0)->Selected() && Form->btnSelPages->Visible(); })) << "one row selected";
    const TRect cell = CellOnScreen(0, 4);
    ASSERT_TRUE(WaitFor([&] {
        const TPoint b = Form->btnSelPages->ClientToScreen(TPoint(0, 0));
        return b.Y == cell.Top && b.X + Form->btnSelPages->Width() == cell.Right + 1;
    })) << "the page button sits at the right of the page cell";

    auto openDropDown = [&] {
        if (!Click(ScreenPointOf(Form->btnSelPages))) return false;
        return WaitFor([&] { return Form->lstPages->Visible() && Focus() == Form->lstPages->Handle(); });
    };
    auto clickLine = [&](int Line) {
        RECT r{};
        SendMessageW(Form->lstPages->Handle(), LB_GETITEMRECT, Line, reinterpret_cast<LPARAM>(&r));
        return Click(Form->lstPages->ClientToScreen(TPoint((r.left + r.right) / 2, (r.top + r.bottom) / 2)));
    };

    ASSERT_TRUE(openDropDown()) << "the drop-down opens and takes the focus";
    EXPECT_EQ(Form->lstPages->ItemIndex(), 0);
    EXPECT_EQ(Form->lstPages->Width(), std::max(140, list->GetColumn(4)->Width()));
    EXPECT_EQ(Form->lstPages->Parent(), Form->btnSelPages->Parent());
    EXPECT_EQ(Form->lstPages->Left() + Form->lstPages->Width(), Form->btnSelPages->Left() + Form->btnSelPages->Width())
        << "right edges aligned";
    EXPECT_EQ(Form->lstPages->Top(), Form->btnSelPages->Top() + Form->btnSelPages->Height()) << "below the button";

    // Second line: "All" becomes "1" and the cell is edited; "1-2" and Enter store it.
    ASSERT_TRUE(clickLine(1));
    ASSERT_TRUE(WaitFor([&] { return list->IsEditing(); })) << "the cell's edit starts";
    EXPECT_FALSE(Form->lstPages->Visible());
    EXPECT_EQ(Cell(0, 4), L"1");
    TInput keys;
    keys.Key(VK_END);
    Type(keys, L"-2");
    keys.Key(VK_RETURN);
    ASSERT_TRUE(keys.Run());
    ASSERT_TRUE(WaitFor([&] { return !list->IsEditing(); }));
    EXPECT_EQ(Entry(0)->PageScore(), L"1-2");
    EXPECT_EQ(Cell(0, 4), L"1-2");

    // First line: every page.
    ASSERT_TRUE(openDropDown());
    ASSERT_TRUE(clickLine(0));
    EXPECT_TRUE(WaitFor([&] { return Entry(0)->PageScore() == L"All"; }));
    EXPECT_EQ(Cell(0, 4), L"All");
    EXPECT_FALSE(list->IsEditing());

    // A click on the cell edits it; a page the file does not have is refused.
    const TPoint inCell(cell.Left + 12, (cell.Top + cell.Bottom) / 2);
    ASSERT_TRUE(Click(inCell));
    ASSERT_TRUE(WaitFor([&] { return list->IsEditing() && list->EditColumn() == 4; })) << "the page cell edits";
    TInput refused;
    SelectLine(refused).Key(VK_DELETE);
    Type(refused, L"9");
    refused.Key(VK_RETURN);
    ASSERT_TRUE(refused.Run());
    ASSERT_TRUE(WaitFor([&] { return !list->IsEditing(); }));
    EXPECT_EQ(CountBoxes(L"sInvalidSelPages"), 1);
    EXPECT_EQ(Entry(0)->PageScore(), L"All");
    EXPECT_EQ(Cell(0, 4), L"All");
    ASSERT_TRUE(Click(inCell));
    PumpFor(150);
    EXPECT_FALSE(list->IsEditing()) << "the click after a refusal does not edit";
    ASSERT_TRUE(Click(inCell));
    ASSERT_TRUE(WaitFor([&] { return list->IsEditing(); })) << "the next one does";
    ASSERT_TRUE(TInput().Key(VK_ESCAPE).Run());
    ASSERT_TRUE(WaitFor([&] { return !list->IsEditing(); }));
    EXPECT_EQ(Entry(0)->PageScore(), L"All");
    EXPECT_TRUE(IsWindowVisible(Form->Handle())) << "Esc ended the edit, not the window";
}

// ---- Lock, status and cursor ---------------------------------------------------------------------

// The hand over the lock of a locked row and over a finished status; a click on the lock asks for
// the password until it is right; a click on a finished status opens the output.
TEST_F(MainWindowPaths, LockAndFinishedStatusAnswerTheMouse)
{
    Open();
    AddAndRefresh({Copy(L"simple.pdf", L"a.pdf"), Copy(L"aes-128.pdf", L"b.pdf")});
    const String output = Out.Write(L"a.doc", "converted");
    Entry(0)->SetOutFileText(output);
    Entry(0)->SetFileStatus(fsFinish);
    Form->RefreshFileList();
    ASSERT_EQ(Cell(0, 5), L"a.doc");
    ASSERT_EQ(Row(1)->ImageIndex(), 0) << "closed lock";

    const TRect icon = Row(1)->DisplayRect(drIcon);
    const TPoint lock = Form->lstFiles->ClientToScreen(TPoint(icon.Left + 5, (icon.Top + icon.Bottom) / 2));
    const HCURSOR hand = Screen->Cursors(crHandPoint);
    struct TPlace {
        const char *What;
        TPoint At;
        bool Hand;
    } places[] = {
        {"the lock of a locked row", lock, true},
        {"the size of a locked row", Middle(CellOnScreen(1, 2)), false},
        {"a finished status", Middle(CellOnScreen(0, 5)), true},
        {"a status without output", Middle(CellOnScreen(1, 5)), false},
    };
    for (auto &p : places) {
        SCOPED_TRACE(p.What);
        ASSERT_TRUE(MoveMouse(p.At));
        EXPECT_TRUE(WaitFor([&] { return (Form->lstFiles->Cursor() == crHandPoint) == p.Hand; }));
        EXPECT_TRUE(WaitFor([&] { return (GetCursor() == hand) == p.Hand; })) << "the cursor on the screen";
    }

    // A click on a status without output opens nothing; on the finished one, the output.
    ASSERT_TRUE(Click(Middle(CellOnScreen(1, 5))));
    PumpFor(100);
    EXPECT_TRUE(gLaunched.empty());
    ASSERT_TRUE(Click(Middle(CellOnScreen(0, 5))));
    ASSERT_TRUE(WaitFor([&] { return gLaunched.size() == 1; }));
    EXPECT_TRUE(SameText(gLaunched[0], output)) << gLaunched[0];

    // The lock: a wrong password, "sReInputPass", the right one.
    gPasswords = {L"wrong", L"userpw"};
    gPrompts = 0;
    UINT_PTR timer = SetTimer(nullptr, 0, 30, AnswerPrompt);
    const bool clicked = Click(lock);
    WaitFor([&] { return Row(1)->ImageIndex() == 1; }, 10000);
    KillTimer(nullptr, timer);
    ASSERT_TRUE(clicked);
    EXPECT_EQ(gPrompts, 2);
    EXPECT_EQ(CountBoxes(L"sReInputPass"), 1);
    EXPECT_EQ(Row(1)->ImageIndex(), 1) << "open lock";
    EXPECT_EQ(Cell(1, 3), IntToStr(Entry(1)->TotalPage()));
    EXPECT_TRUE(Entry(1)->CanConvert());
    // The press that opened the prompt left nothing behind: no drag waits for the mouse, which the
    // list follows again.
    ASSERT_TRUE(MoveMouse(lock));
    EXPECT_TRUE(WaitFor([&] { return GetCapture() == nullptr; })) << "the mouse is still captured";
    EXPECT_TRUE(WaitFor([&] { return Form->lstFiles->Cursor() == crDefault; })) << "no hand over an open lock";
    EXPECT_TRUE(WaitFor([&] { return GetCursor() != hand; }));
    EXPECT_EQ(DragControl(), nullptr) << "a drag waits";
    // A move of the mouse a little way further drags nothing.
    ASSERT_TRUE(MoveMouse(Middle(CellOnScreen(0, 1))));
    PumpFor(100);
    EXPECT_EQ(DragControl(), nullptr);
    EXPECT_EQ(Cell(1, 1), L"b.pdf") << "the rows stay in their order";
}

// ---- Help button ----------------------------------------------------------------------------------

// The help button is windowless and never takes the focus; it draws its glyph and caption on the
// window's background, no button face; its menu opens at the mouse and its entries reach help and
// the update check.
TEST_F(MainWindowPaths, HelpButtonDrawsNoFaceKeepsTheFocusAndOpensItsMenu)
{
    ProductConfig->SupportUpdate = true;
    Open();
    TControl *help = Form->btnHelp;
    EXPECT_EQ(dynamic_cast<TWinControl *>(help), nullptr) << "no window of its own";

    // The window's background with and without the button: the ring along the button's edges is
    // the same (no face, no frame); inside, the glyph and caption are drawn.
    const TPoint at = ScreenPointOf(help, 0, 0);
    const TRect area(at.X, at.Y, at.X + help->Width(), at.Y + help->Height());
    help->SetVisible(false);
    Form->Repaint();
    Pump();
    const TShot bare = CaptureScreen(area);
    help->SetVisible(true);
    Form->Repaint();
    Pump();
    const TShot shown = CaptureScreen(area);
    int ringDiffers = 0, inked = 0;
    for (int y = 0; y < shown.Height; ++y)
        for (int x = 0; x < shown.Width; ++x) {
            const bool ring = x < 3 || y < 3 || x >= shown.Width - 3 || y >= shown.Height - 3;
            const bool differs = ColorDistance(shown.At(x, y), bare.At(x, y)) > 8;
            if (ring) ringDiffers += differs;
            else inked += differs;
        }
    EXPECT_EQ(ringDiffers, 0) << "a face or frame is drawn";
    EXPECT_GT(inked, 20) << "glyph and caption are drawn";
    Sheet().Add(ShotOf(Form->Handle()), L"main window");
    Sheet().Add(bare, L"help: background");
    Sheet().Add(shown, L"help button");

    // A click: the focus stays on the list; the menu opens at the mouse.
    gUpdateCalls.clear();   // the start-up's automatic check
    Form->lstFiles->SetFocus();
    ASSERT_TRUE(WaitFor([&] { return Focus() == Form->lstFiles->Handle(); }));
    const TPoint middle = ScreenPointOf(help);
    ChooseFromMenu = Form->pmiHelp;
    ASSERT_TRUE(Click(middle));
    ASSERT_TRUE(WaitFor([&] { return Menus.size() == 1 && gHelpTopics.size() == 1; })) << "Help";
    EXPECT_EQ(Menus[0].Menu, Form->pmHelp->Handle());
    EXPECT_NEAR(Menus[0].At.X, middle.X, 1) << "at the mouse";
    EXPECT_NEAR(Menus[0].At.Y, middle.Y, 1);
    EXPECT_EQ(gHelpTopics[0], ProgramFolder + L"User Guide.chm::/index.htm");
    EXPECT_EQ(Focus(), Form->lstFiles->Handle()) << "the help button took the focus";
    EXPECT_TRUE(Form->pmiUpdate->Visible());
    EXPECT_TRUE(Form->pmiUpdate->Enabled());

    ChooseFromMenu = Form->pmiUpdate;
    ASSERT_TRUE(Click(middle));
    ASSERT_TRUE(WaitFor([&] { return gUpdateCalls.size() == 1; })) << "Online Update";
    EXPECT_EQ(gUpdateCalls[0].Owner, Form);
    EXPECT_TRUE(gUpdateCalls[0].Manual);
    EXPECT_EQ(gUpdateCalls[0].Product, IntToStr(ProductConfig->ProductID));
    ChooseFromMenu = nullptr;

    // F1 asks for the same page.
    ASSERT_TRUE(TInput().Key(VK_F1).Run());
    EXPECT_TRUE(WaitFor([&] { return gHelpTopics.size() == 2; }));
}

// ---- Start-up -------------------------------------------------------------------------------------

// The first tick after showing: no longer on top of every window, the guide picture takes clicks,
// and the automatic update check starts when the settings allow updates.
TEST_F(MainWindowPaths, StartUpTimerDropsStayOnTopAndStartsTheAutomaticCheck)
{
    for (bool updates : {true, false}) {
        SCOPED_TRACE(updates ? "updates allowed" : "no updates");
        ProductConfig->SupportUpdate = updates;
        gUpdateCalls.clear();
        Open(false);
        EXPECT_FALSE(Form->fstmrStartup->Enabled());
        Form->Show();
        EXPECT_TRUE(Form->fstmrStartup->Enabled());
        EXPECT_TRUE(GetWindowLongW(Form->Handle(), GWL_EXSTYLE) & WS_EX_TOPMOST) << "on top until the first tick";
        EXPECT_FALSE(Form->imgGuide->Enabled());
        ASSERT_TRUE(WaitFor([&] { return !Form->fstmrStartup->Enabled(); }, 3000)) << "the timer ticks";
        EXPECT_FALSE(GetWindowLongW(Form->Handle(), GWL_EXSTYLE) & WS_EX_TOPMOST);
        EXPECT_EQ(Form->FormStyle(), fsNormal);
        EXPECT_TRUE(Form->imgGuide->Enabled());
        PumpFor(100);
        if (updates) {
            ASSERT_EQ(gUpdateCalls.size(), 1u) << "one automatic check";
            EXPECT_EQ(gUpdateCalls[0].Owner, Form);
            EXPECT_FALSE(gUpdateCalls[0].Manual);
            EXPECT_EQ(gUpdateCalls[0].Product, IntToStr(ProductConfig->ProductID));
            EXPECT_EQ(gUpdateCalls[0].Extra, L"");
        } else {
            EXPECT_TRUE(gUpdateCalls.empty());
        }
        Form->Free();
        Form = nullptr;
        frmMainEx = nullptr;
    }
}

// ---- Balloon --------------------------------------------------------------------------------------

// Adding files by the button: the locked one, added last, gets the balloon at its row, tail up;
// ticking "Don't show this again" keeps the next locked file's balloon away.
TEST_F(MainWindowPaths, BalloonPointsAtTheLockedFileJustAdded)
{
    Open();
    Chosen = {Copy(L"simple.pdf", L"a.pdf"), Copy(L"aes-128.pdf", L"b.pdf")};
    ASSERT_TRUE(Click(ScreenPointOf(Form->btnAdd)));
    ASSERT_TRUE(WaitFor([&] { return Form->Project->FileCount() == 2; })) << "two files added";
    ASSERT_EQ(OpenDialogs.size(), 1u);
    EXPECT_EQ(OpenDialogs[0].hwndOwner, Form->Handle());
    EXPECT_TRUE(OpenDialogs[0].Flags & OFN_ALLOWMULTISELECT);
    EXPECT_TRUE(SameText(IncludeSlash(ProductConfig->InitDir), In.Path)) << "the next dialog starts there";

    HWND balloon = nullptr;
    ASSERT_TRUE(WaitFor([&] {
        auto found = ThreadWindowsOf(L"TfrmBalloon");
        balloon = found.empty() ? nullptr : found[0];
        return balloon != nullptr;
    })) << "the balloon shows";
    EXPECT_EQ(ThreadWindowsOf(L"TfrmBalloon").size(), 1u);
    // Tail up (one of the first five rows): its tip, 16 pixels in, on (10, row top + 20) of the list.
    const TRect row = Row(1)->DisplayRect(drBounds);
    const TPoint anchor = Form->lstFiles->ClientToScreen(TPoint(10, row.Top + 20));
    RECT r{};
    GetWindowRect(balloon, &r);
    EXPECT_EQ(r.left, anchor.X - 16);
    EXPECT_EQ(r.top, anchor.Y);
    Sheet().Add(ShotOf(balloon), L"balloon of the added file");

    auto *form = dynamic_cast<TfrmBalloon *>(FindControl(balloon));
    ASSERT_NE(form, nullptr);
    EXPECT_EQ(GetForegroundWindow(), balloon) << "the balloon is the active window";
    ASSERT_TRUE(Click(ScreenPointOf(form->cbxCheck, 6)));
    ASSERT_TRUE(WaitFor([&] { return !ProductConfig->ShowPasswordBalloon; }))
        << "Don't show this again; the balloon " << (IsWindow(balloon) ? "is there" : "has gone");

    // Once the main window is active again the balloon goes; the next locked file gets none.
    SetForegroundWindow(Form->Handle());
    ASSERT_TRUE(WaitFor([&] { return ThreadWindowsOf(L"TfrmBalloon", false).empty(); }, 3000));
    Chosen = {Copy(L"aes-128.pdf", L"c.pdf")};
    ASSERT_TRUE(Click(ScreenPointOf(Form->btnAdd)));
    ASSERT_TRUE(WaitFor([&] { return Form->Project->FileCount() == 3; }));
    PumpFor(300);
    EXPECT_TRUE(ThreadWindowsOf(L"TfrmBalloon").empty());
    EXPECT_EQ(Row(2)->ImageIndex(), 0);
}

// ---- Task-bar buttons -----------------------------------------------------------------------------

// The main window and the update window each have a button of their own on the task bar; the
// hidden application window has none and stays with the main window.
TEST_F(MainWindowPaths, MainAndUpdateWindowsEachHaveATaskBarButton)
{
    // As the program body makes them: the main window is the application's main form and owns
    // the task-bar button.
    struct TShape {
        TCustomForm *Main = Application->MainForm();
        bool OnTaskBar = Application->MainFormOnTaskBar();
        ~TShape()
        {
            Application->SetMainForm(Main);
            Application->SetMainFormOnTaskBar(OnTaskBar);
        }
    } shape;
    Application->SetMainFormOnTaskBar(true);
    Open(false);
    Application->SetMainForm(Form);
    Form->Show();
    ASSERT_TRUE(WaitFor([&] { return IsWindowVisible(Form->Handle()) != 0; }));
    const HWND main = Form->Handle(), app = Application->Handle();
    auto ex = [](HWND W) { return GetWindowLongW(W, GWL_EXSTYLE); };

    auto *update = Create<TUpdateMainForm>(Form);
    update->Show();
    ASSERT_TRUE(WaitFor([&] { return IsWindowVisible(update->Handle()) != 0; }));
    const HWND upd = update->Handle();
    struct TCase {
        const char *What;
        HWND Wnd;
    } windows[] = {{"main window", main}, {"update window", upd}};
    for (auto &w : windows) {
        SCOPED_TRACE(w.What);
        EXPECT_TRUE(ex(w.Wnd) & WS_EX_APPWINDOW);
        EXPECT_FALSE(ex(w.Wnd) & WS_EX_TOOLWINDOW);
        EXPECT_EQ(GetWindow(w.Wnd, GW_OWNER), nullptr) << "an owned window would share its owner's button";
    }
    EXPECT_TRUE(ex(app) & WS_EX_TOOLWINDOW) << "the application window has no button";
    EXPECT_FALSE(ex(app) & WS_EX_APPWINDOW);
    EXPECT_FALSE(IsWindowVisible(app));
    EXPECT_EQ(reinterpret_cast<HWND>(GetWindowLongPtrW(app, GWLP_HWNDPARENT)), main);
    Application->CancelHint();
    Pump();
    Sheet().Add(ShotOf(upd), L"update window");

    update->Free();
    Pump();
    EXPECT_EQ(reinterpret_cast<HWND>(GetWindowLongPtrW(app, GWLP_HWNDPARENT)), main)
        << "the update window's end leaves the application window with the main window";
    EXPECT_TRUE(ex(main) & WS_EX_APPWINDOW);
}

// ---- The single-file window with a Unix path -------------------------------------------------------

// Started as "Paperlark.exe /tmp/.../x.pdf" under Wine: the names it shows and the entry it adds
// are those of the same file given as a Windows path, and the output lands beside the source.
TEST_F(MainWindowPaths, SingleFileWindowNamesAUnixPathAsAWindowsOne)
{
    Open(false);
    const String source = Copy(L"plain.pdf", L"x.pdf");
    const String unixPath = UnixPathOf(source);
    if (unixPath.empty()) GTEST_SKIP() << "not under Wine";
    ASSERT_EQ(unixPath[0], L'/');
    ASSERT_TRUE(IsSingleFileArgument(unixPath)) << WideToUtf8(unixPath);

    struct TSingle {
        TfrmRightConvert *Form = Create<TfrmRightConvert>(Application);
        ~TSingle()
        {
            Form->Free();
            frmRightConvert = nullptr;
        }
    } owner;
    TfrmRightConvert *single = owner.Form;
    frmRightConvert = single;
    single->Show();
    ASSERT_TRUE(single->SetupSingleConversion(unixPath));
    ASSERT_TRUE(WaitFor([&] { return !single->lblSourceName->Text().empty(); }, 10000)) << "the conversion starts";
    TShot shot = ShotOf(single->Handle());
    const String shownSource = single->lblSourceName->Text(), shownTarget = single->lblTragetName->Text();
    const bool finished = WaitFor([&] { return CountBoxes(L"sFinished_2") == 1; }, 60000);
    EXPECT_EQ(shownSource, L"x.pdf");
    EXPECT_EQ(shownTarget, L"x" + Form->Project->GetOutExtName());
    TFileInfo *e = Entry(0);
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(ExtractFileName(e->Source()), L"x.pdf");
    EXPECT_EQ(e->Source().substr(1, 2), L":\\") << WideToUtf8(e->Source());
    EXPECT_TRUE(finished);
    EXPECT_TRUE(FileExists(In / (L"x" + Form->Project->GetOutExtName()))) << "beside the source";
    Sheet().Add(shot, L"single-file window, Unix path");
    EXPECT_TRUE(WaitFor([&] { return !single->Visible(); })) << "the window closes";
}

} // namespace
