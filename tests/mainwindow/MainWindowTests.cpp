// The main window and the single-file window on real windows, with the real driver and engine:
// adding, page selection, row order, the conversion run and its messages, closing. Message boxes
// are answered through their seam by their text.
#include "AppLink.h"
#include "MainForm.h"
#include "MultLanguage.h"
#include "PaperlarkBody.h"
#include "PdfUtils.h"
#include "RightConvert.h"
#include "Seams.h"
#include "SkinAnimators.h"
#include "SkinEngine.h"
#include "TestFiles.h"
#include "uPassword.h"
#include "UnitInit.h"
#include "WideFileUtils.h"
#include "PromptAnswers.h"
#include "WinTest.h"
#include <gtest/gtest.h>
#include <map>
#include <thread>
#include <shlobj.h>

using namespace wintest;
using namespace mwtest;

namespace {

const String kFixtures = String(L"" FIXTURE_DIR) + L"/";
// Files the program asked the shell to open.
std::vector<String> gLaunched;

// Builds the absolute path of a fixture and turns every forward slash into a backslash, since the
// build macro may use either kind. For example, "C:/fx/" plus "plain.pdf" becomes
// "C:\fx\plain.pdf".
String Fixture(const String &Name)
{
    String p = kFixtures + Name;
    for (auto &c : p)
        if (c == L'/') c = L'\\';
    return p;
}

// Has the shape of the HtmlHelp entry point and returns no window, so a help request from any form
// opens nothing.
HWND WINAPI NoHelp(HWND, LPCWSTR, UINT, DWORD_PTR) { return nullptr; }

// Runs once before the first test and once after the last. It sets up translation, units, skins,
// the engine folder and the language, and installs the hooks that keep every test away from the
// shell and from help.
class TUnits : public testing::Environment {
public:
    void SetUp() override
    {
        LinkTranslator();
        InitializeUnits();
        // With animations off and AnimateWindowHook reporting success without animating, windows
        // show at once. WaitFor checks on visibility then do not depend on animation time.
        SetSkinAnimationsEnabled(false);
        AnimateWindowHook = [](HWND, DWORD, DWORD) { return TRUE; };
        // The skin and engine folders get the same slash conversion as Fixture. IncludeSlash then
        // adds the trailing separator that later names are appended to.
        String skin = L"" SKIN_DIR;
        for (auto &c : skin)
            if (c == L'/') c = L'\\';
        SkinEngine->SetSkinFolder(IncludeSlash(skin));
        TConvert::EngineFolder = L"" ENGINE_DIR;
        for (auto &c : TConvert::EngineFolder)
            if (c == L'/') c = L'\\';
        TConvert::EngineFolder = IncludeSlash(TConvert::EngineFolder);
        // English is fixed so that texts built with GetLangText match. The literal English error
        // texts expected further down also depend on it.
        SetCurLanguage(L"English");
        Application->SetTitle(L"Paperlark");
        // Nothing may start a host program from a test.
        HtmlHelpProc = NoHelp;
        // Records the file the program asked to open instead of opening it. The single-file tests
        // read gLaunched to see whether the output was offered. The returned 42 is above 32, which
        // ShellExecute callers read as success.
        ShellExecuteHook = [](HWND, const wchar_t *, const wchar_t *File, const wchar_t *, const wchar_t *, int) {
            gLaunched.push_back(File ? File : L"");
            return 42;
        };
    }
    // Undoes SetUp after all tests: the skin animation stops first, then the units are finalised.
    void TearDown() override
    {
        StopSkinAnimation();
        FinalizeUnits();
    }
};
// Registered during static initialisation so gtest runs it before any test. gtest takes ownership
// of the environment object.
testing::Environment *const gUnits = testing::AddGlobalTestEnvironment(new TUnits);

// Every message box, answered by a rule on its text; all of them recorded.
struct TBoxes {
    struct TBox {
        String Text, Caption;
        unsigned Flags;
    };
    // Every box in the order shown, including the ones answered by a rule.
    std::vector<TBox> Shown;
    // Compared against translated texts without arguments. A key whose text is a pattern with
    // arguments never matches its formatted box, so that box falls through to the default answer.
    std::map<String, int> Answers;   // language key -> answer
    // By default "sFinished_2" is answered No, so a single-file run never asks the shell to open
    // its output. The lambda captures this, so the object must stay where it is while the hook is
    // set.
    TBoxes()
    {
        Answers[L"sFinished_2"] = IDNO;
        MessageBoxHook = [this](HWND, const String &Text, const String &Caption, unsigned Flags) {
            Shown.push_back({Text, Caption, Flags});
            // Matching needs the whole box text to equal the translation. The first key in map
            // order whose text matches gives the answer.
            for (auto &[key, answer] : Answers)
                if (Text == GetLangText(key)) return answer;
            // The low four bits of the flags hold the button set. For example,
            // MB_YESNO|MB_ICONQUESTION masks to MB_YESNO and is answered IDYES, while a plain
            // MB_OK box gets IDOK.
            unsigned buttons = Flags & 0xF;
            return buttons == MB_YESNO || buttons == MB_YESNOCANCEL ? IDYES : IDOK;
        };
    }
    // Clears the hook so no later box calls into a destroyed object.
    ~TBoxes() { MessageBoxHook = nullptr; }
    // Counts boxes whose text equals Text exactly. Caption and flags are ignored.
    int Count(const String &Text) const
    {
        int n = 0;
        for (auto &b : Shown) n += b.Text == Text;
        return n;
    }
    // Works only for keys whose text takes no arguments. For patterns, Count with Lang is used
    // instead.
    int CountKey(const String &Key) const { return Count(GetLangText(Key)); }
};

// Builds an expected box text from a pattern key and its arguments. For example,
// Lang(L"sFileCountLimit", {200}) is the limit message with 200 filled in.
String Lang(const String &Key, const TVarRecs &Args) { return FormatLangPattern(GetLangText(Key), Args); }

class MainWindow : public testing::Test {
protected:
    // Points the output at the scratch Out folder through the custom path and turns updates off
    // before the form is created. It also sets the global frmMainEx that other code reaches the
    // window through. A failing ASSERT here skips the test body.
    void SetUp() override
    {
        ProductConfig->CustomPath = true;
        ProductConfig->CustomDir = IncludeSlash(Out.Folder());
        ProductConfig->SupportUpdate = false;
        Form = Create<TfrmMainEx>(Application);
        frmMainEx = Form;
        Form->Show();
        ASSERT_TRUE(WaitFor([&] { return IsWindowVisible(Form->Handle()) != 0; }));
    }
    // A batch still running is cancelled first, with the confirmation answered Yes, so the form is
    // never freed mid-batch. The file list is cleared before Free. Pump then handles messages left
    // for windows that no longer exist.
    void TearDown() override
    {
        if (Form->Converting) {
            Boxes.Answers[L"sCancelConverting"] = IDYES;
            Form->CancelConvert();
        }
        Form->Project->Files()->Clear();
        Form->Free();
        frmMainEx = nullptr;
        Pump();
    }
    // A copy of a fixture under another name in the scratch folder.
    String Copy(const String &Fixture_, const String &Name, const TTempDir &Dir)
    {
        // Overwrites an existing target, because the last argument is FALSE. The copy's result is
        // not checked; a failed copy shows up later when the file is added.
        String to = Dir / Name;
        CopyFileW(Fixture(Fixture_).c_str(), to.c_str(), FALSE);
        return to;
    }
    int Rows() const { return Form->lstFiles->Items()->Count(); }
    // Column 0 is the item caption and every other column is SubItems shifted by one. So Cell(i,
    // 5) reads SubItems(4), the status cell.
    String Cell(int Row, int Column) const
    {
        TFSListItem *it = Form->lstFiles->Items()->Items(Row);
        return Column == 0 ? it->Caption() : it->SubItems()->Strings(Column - 1);
    }
    // Row i shows entry i: its name, its position number and its data pointer.
    void ExpectRowsMatchFiles()
    {
        // An ASSERT failing here returns only from this helper. The calling test goes on and its
        // later checks still run.
        ASSERT_EQ(Rows(), Form->Project->FileCount());
        for (int i = 0; i < Rows(); ++i) {
            TFileInfo *e = Form->Project->Files()->GetFileInfo(i);
            EXPECT_EQ(Cell(i, 0), IntToStr(i + 1)) << i;
            EXPECT_EQ(Cell(i, 1), ExtractFileName(e->Source())) << i;
            EXPECT_EQ(Form->lstFiles->Items()->Items(i)->Data(), (void *)e) << i;
        }
    }
    // AddFile results are ignored and the list is rebuilt once after all adds. The rows therefore
    // reflect only the entries that were accepted.
    void AddAndRefresh(const std::vector<String> &Paths)
    {
        for (auto &p : Paths) Form->AddFile(p);
        Form->RefreshFileList();
    }
    // Waits up to a minute by default for Converting to drop, pumping through WaitFor. It returns
    // false on timeout.
    bool WaitIdle(unsigned Ms = 60000)
    {
        return WaitFor([&] { return !Form->Converting; }, Ms);
    }

    // Declared before Form, so the box hook already exists when SetUp creates the window.
    TBoxes Boxes;
    TTempDir In, Out;
    TfrmMainEx *Form = nullptr;
};

// ---- Adding ---------------------------------------------------------------------------------------

TEST_F(MainWindow, AddFileRefusesWithTheRightMessageAndKeepsNoRefusedEntry)
{
    TTempDir other;
    String plain = Copy(L"plain.pdf", L"plain.pdf", In);
    // Same name in different case, in a different folder. The test expects this to be refused as a
    // duplicate of plain.pdf.
    String twin = Copy(L"plain.pdf", L"PLAIN.pdf", other);
    String text = In.Write(L"notes.txt", "text");
    String damaged = Copy(L"garbage.pdf", L"garbage.pdf", In);
    String missing = In / L"missing.pdf";
    ASSERT_TRUE(Form->AddFile(plain));
    // The accepted entry: the file's size and pages, every page chosen, no output name before a batch.
    TFileInfo *accepted = Form->Project->Files()->GetFileInfo(0);
    WIN32_FILE_ATTRIBUTE_DATA attrs{};
    ASSERT_TRUE(GetFileAttributesExW(plain.c_str(), GetFileExInfoStandard, &attrs));
    // Only the low 32 bits of the size are compared, which holds for a fixture smaller than 4 GiB.
    EXPECT_EQ(accepted->FileSize(), int64_t(attrs.nFileSizeLow));
    EXPECT_EQ(accepted->TotalPage(), 3);
    EXPECT_EQ(accepted->PageScore(), L"All");
    EXPECT_TRUE(accepted->OutFile().empty()) << accepted->OutFile();
    EXPECT_FALSE(accepted->UserPass());

    // Each case gives a path to refuse and the exact box text expected, or an empty text when no
    // box may appear.
    struct TCase {
        const wchar_t *What;
        String Path;
        String Box;   // empty: no box at all
    } cases[] = {
        {L"other extension, silent", text, L""},
        {L"missing file", missing, Lang(L"sFileNotFound", {missing})},
        {L"same name in another folder, any case", twin, Lang(L"sFileAlreadyExists", {String(L"PLAIN.pdf")})},
        {L"not a PDF", damaged, Lang(L"sNotPdfFile", {damaged})},
    };
    // Boxes are cleared per case and the entry count must stay at the single accepted file. A
    // refused path therefore leaves nothing behind in the project.
    for (auto &c : cases) {
        SCOPED_TRACE(c.What);
        Boxes.Shown.clear();
        EXPECT_FALSE(Form->AddFile(c.Path));
        EXPECT_EQ(Form->Project->FileCount(), 1);
        if (String(c.Box).empty()) {
            EXPECT_TRUE(Boxes.Shown.empty());
        } else {
            ASSERT_EQ(Boxes.Shown.size(), 1u);
            EXPECT_EQ(Boxes.Shown[0].Text, c.Box);
        }
    }
}

TEST_F(MainWindow, EncryptedFileShowsClosedLockUnknownPagesAndOpensAfterThePassword)
{
    String plain = Copy(L"plain.pdf", L"a.pdf", In);
    String locked = Copy(L"aes-128.pdf", L"b.pdf", In);
    AddAndRefresh({plain, locked});
    ASSERT_EQ(Rows(), 2);
    // Image index -1 means no lock on an open file, 0 the closed lock. Once a password opens the
    // file, index 1 follows, as checked below.
    EXPECT_EQ(Form->lstFiles->Items()->Items(0)->ImageIndex(), -1);
    EXPECT_EQ(Form->lstFiles->Items()->Items(1)->ImageIndex(), 0);
    // Cell(1, 3) is the page-count column; a locked file shows the translated "unknown" there.
    EXPECT_EQ(Cell(1, 3), GetLangText(L"sUnknown"));
    EXPECT_EQ(Form->BalloonIndex, -1) << "the rebuild resets the balloon row";
    EXPECT_NE(Cell(0, 3), GetLangText(L"sUnknown"));

    // The password through the entry (the dialog itself is the dialogs' business).
    TFileInfo *e = Form->Project->Files()->GetFileInfo(1);
    // The password is set on the entry and the file checked again, without the dialog. After the
    // list is rebuilt, the row shows the opened lock and the real page count.
    e->SetUserPassword(L"userpw");
    Form->Converter->CheckFile(e);
    ASSERT_TRUE(e->CanConvert());
    Form->RefreshFileList();
    EXPECT_EQ(Form->lstFiles->Items()->Items(1)->ImageIndex(), 1);
    EXPECT_EQ(Cell(1, 3), IntToStr(e->TotalPage()));
}


TEST_F(MainWindow, PasswordIsAskedAgainUntilRightOrCancelled)
{
    AddAndRefresh({Copy(L"aes-128.pdf", L"c.pdf", In)});
    TFSListItem *row = Form->lstFiles->Items()->Items(0);
    // A thread timer with no window. It fires inside the prompt's own message loop, where
    // AnswerPrompt answers it from gPasswords.
    UINT_PTR timer = SetTimer(nullptr, 0, 30, AnswerPrompt);

    // Cancelled: still locked.
    gPasswords = {L""};
    gPrompts = 0;
    Form->AskPasswordFor(row);
    EXPECT_EQ(gPrompts, 1);
    EXPECT_EQ(row->ImageIndex(), 0);

    // A wrong password, "sReInputPass", then the right one: unlocked, pages known.
    gPasswords = {L"wrong", L"userpw"};
    gPrompts = 0;
    Form->AskPasswordFor(row);
    KillTimer(nullptr, timer);
    EXPECT_EQ(gPrompts, 2);
    EXPECT_EQ(Boxes.CountKey(L"sReInputPass"), 1);
    EXPECT_EQ(row->ImageIndex(), 1);
    TFileInfo *e = Form->Project->Files()->GetFileInfo(0);
    EXPECT_TRUE(e->CanConvert());
    EXPECT_EQ(row->SubItems()->Strings(2), IntToStr(e->TotalPage()));
    // The page list gets one element per page once the count is known.
    EXPECT_EQ(e->PageList()->Count(), e->TotalPage()) << "the page list is built with the known count";
}

// A real HDROP of the given paths (wide names), as the shell hands it over.
HDROP MakeDrop(const std::vector<String> &Paths)
{
    // One extra character for the empty string that ends the list. Each path adds its length plus
    // its own terminator. GMEM_ZEROINIT supplies all these zeros, which wcscpy leaves in place
    // after each name.
    size_t chars = 1;
    for (auto &p : Paths) chars += p.size() + 1;
    HGLOBAL mem = GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, sizeof(DROPFILES) + chars * sizeof(wchar_t));
    auto *df = static_cast<DROPFILES *>(GlobalLock(mem));
    // pFiles is the offset of the name list from the start of the block, so the names begin right
    // after the DROPFILES header.
    df->pFiles = sizeof(DROPFILES);
    df->fWide = TRUE;
    wchar_t *dst = reinterpret_cast<wchar_t *>(reinterpret_cast<char *>(df) + sizeof(DROPFILES));
    for (auto &p : Paths) {
        wcscpy(dst, p.c_str());
        dst += p.size() + 1;
    }
    GlobalUnlock(mem);
    // The handle is sent with WM_DROPFILES; the receiving window finishes it.
    return static_cast<HDROP>(mem);
}

TEST_F(MainWindow, DropOf205AddsTheFirst200SortedWithOneLimitBox)
{
    std::vector<String> paths;
    // Files are created from f205 down to f001, so the drop order is the reverse of sorted order.
    // %03d pads the numbers, so names sort like the numbers, for example f007 before f010.
    for (int i = 205; i >= 1; --i) {
        wchar_t name[32];
        swprintf(name, 32, L"f%03d.pdf", i);
        paths.push_back(Copy(L"simple.pdf", name, In));
    }
    // A non-PDF at the end of the drop is expected to be skipped without a box.
    paths.push_back(In.Write(L"skip.txt", "x"));
    SendMessageW(Form->Handle(), WM_DROPFILES, (WPARAM)MakeDrop(paths), 0);
    // Only 200 entries are accepted, and they are the first 200 after sorting: f001 to f200. f201
    // to f205 are dropped.
    ASSERT_EQ(Form->Project->FileCount(), 200);
    EXPECT_EQ(Cell(0, 1), L"f001.pdf");
    EXPECT_EQ(Cell(199, 1), L"f200.pdf");
    // The limit box carries the formatted text with 200 filled in, never the raw pattern, and it
    // is the only box of the drop.
    EXPECT_EQ(Boxes.CountKey(L"sFileCountLimit"), 0);
    EXPECT_EQ(Boxes.Count(Lang(L"sFileCountLimit", {200})), 1);
    EXPECT_EQ(Boxes.Shown.size(), 1u);
    ExpectRowsMatchFiles();

    // Full: a further drop is refused with the limit box; the handle is finished either way.
    Boxes.Shown.clear();
    // With the list full, a second drop adds nothing.
    SendMessageW(Form->Handle(), WM_DROPFILES, (WPARAM)MakeDrop({paths[0]}), 0);
    EXPECT_EQ(Form->Project->FileCount(), 200);
}

// ---- Pages ----------------------------------------------------------------------------------------

TEST_F(MainWindow, PageTextIsStoredRejectedOrReadAsAll)
{
    // A two-page fixture, so a selection like "1,2" is valid and "2-1" can be tested.
    String multi = Copy(L"groff.pdf", L"m.pdf", In);   // two pages
    String locked = Copy(L"aes-128.pdf", L"l.pdf", In);
    AddAndRefresh({multi, locked});
    ASSERT_EQ(Rows(), 2);
    TFileInfo *e = Form->Project->Files()->GetFileInfo(0);
    ASSERT_GE(e->TotalPage(), 2);
    TFSListItem *row = Form->lstFiles->Items()->Items(0);

    // Each case gives the typed text, the page score the entry should store and the text the cell
    // should show. It also says whether the invalid-selection box is expected.
    struct TCase {
        int Row;
        String Typed, Stored, Cell;
        bool Box;
    } cases[] = {
        {0, L"1,2", L"1,2", L"1,2", false},
        {0, L"2-1", L"1,2", L"1,2", true},   // rejected: the old selection stays
        {0, L"", L"All", L"All", false},
        {1, L"1-2", L"All", L"All", false},   // a locked entry always converts every page
    };
    for (auto &c : cases) {
        SCOPED_TRACE(c.Typed);
        Boxes.Shown.clear();
        // Reset before each edit so that a rejection in one case does not carry into the next.
        Form->PagesRejected = false;
        TFSListItem *r = Form->lstFiles->Items()->Items(c.Row);
        // The status cell is filled beforehand so that its clearing by an accepted edit can be
        // seen.
        r->SubItems()->SetString(4, L"something");
        String s = c.Typed;
        // The edit handler takes the typed text by reference, as it would from the list's in-place
        // editor.
        Form->lstFilesEdited(Form->lstFiles, r, s);
        EXPECT_EQ(Form->Project->Files()->GetFileInfo(c.Row)->PageScore(), c.Stored);
        // SubItems(3) is the page-selection cell, Cell column 4.
        EXPECT_EQ(r->SubItems()->Strings(3), c.Cell);
        EXPECT_EQ(Boxes.CountKey(L"sInvalidSelPages"), c.Box ? 1 : 0);
        if (!c.Box && c.Row == 0 && c.Typed == L"1,2") EXPECT_EQ(r->SubItems()->Strings(4), L"") << "status emptied";
    }
    (void)row;
}

// ---- Order ----------------------------------------------------------------------------------------

TEST_F(MainWindow, RowsFollowTheFilesAfterRemoveMoveAndDrop)
{
    std::vector<String> paths;
    for (const wchar_t *n : {L"a.pdf", L"b.pdf", L"c.pdf", L"d.pdf", L"e.pdf"}) paths.push_back(Copy(L"simple.pdf", n, In));
    AddAndRefresh(paths);
    ExpectRowsMatchFiles();

    // Removing the only selected row selects the row that moved into its place.
    Form->lstFiles->ClearSelection();
    Form->lstFiles->Items()->Items(1)->SetSelected(true);
    Form->RemoveSelected();
    ExpectRowsMatchFiles();
    EXPECT_EQ(Cell(1, 1), L"c.pdf");
    EXPECT_TRUE(Form->lstFiles->Items()->Items(1)->Selected());

    // The last row removed: row 0 is selected.
    Form->lstFiles->ClearSelection();
    Form->lstFiles->Items()->Items(3)->SetSelected(true);
    Form->RemoveSelected();
    ExpectRowsMatchFiles();
    EXPECT_TRUE(Form->lstFiles->Items()->Items(0)->Selected());

    // Move down and up.
    Form->lstFiles->ClearSelection();
    Form->lstFiles->Items()->Items(0)->SetSelected(true);
    Form->MoveSelected(1);
    ExpectRowsMatchFiles();
    EXPECT_EQ(Cell(1, 1), L"a.pdf");
    EXPECT_TRUE(Form->lstFiles->Items()->Items(1)->Selected());

    // A drag of row 0 onto row 2.
    Form->lstFiles->ClearSelection();
    Form->lstFiles->Items()->Items(0)->SetSelected(true);
    TRect target = Form->lstFiles->Items()->Items(2)->DisplayRect(drBounds);
    Form->lstFilesDragDrop(Form->lstFiles, Form->lstFiles, target.Left + 5, target.Top + 2);
    ExpectRowsMatchFiles();
    EXPECT_EQ(Cell(2, 1), L"c.pdf");
    EXPECT_TRUE(Form->lstFiles->Items()->Items(2)->Selected());
}

// ---- Conversion -----------------------------------------------------------------------------------

TEST_F(MainWindow, BatchConvertsShowsLiveStatusAndFinishes)
{
    String a = Copy(L"plain.pdf", L"a.pdf", In);
    String b = Copy(L"columns.pdf", L"b.pdf", In);
    String locked = Copy(L"aes-128.pdf", L"c.pdf", In);
    AddAndRefresh({a, b, locked});
    ASSERT_EQ(Rows(), 3);
    std::vector<String> seen;
    // Starting the batch turns the button into the cancel button. Entries not yet converted show
    // "waiting" in the status cell.
    Form->btnConvertClick(Form->btnConvert);
    EXPECT_TRUE(Form->Converting);
    EXPECT_EQ(Form->btnConvert->SkinName(), L"btnCancel");
    EXPECT_EQ(Cell(1, 5), GetLangText(L"sWaiting"));
    ASSERT_TRUE(WaitIdle());
    EXPECT_EQ(Boxes.CountKey(L"sFinished"), 1);
    EXPECT_EQ(Form->btnConvert->SkinName(), L"btnConvert");
    // Only the two open files are converted. Each output exists in the custom Out folder and its
    // name fills the row's status cell.
    for (int i = 0; i < 2; ++i) {
        TFileInfo *e = Form->Project->Files()->GetFileInfo(i);
        EXPECT_TRUE(FileExists(e->OutFile())) << e->OutFile();
        EXPECT_EQ(Cell(i, 5), ExtractFileName(e->OutFile()));
        EXPECT_TRUE(SameText(ExtractFilePath(e->OutFile()), IncludeSlash(Out.Folder())));
    }
    // The locked entry is skipped and marked so in the status cell.
    EXPECT_EQ(Cell(2, 5), GetLangText(L"sSkipped"));

    // Everything done, No: nothing to convert, nothing starts.
    Boxes.Shown.clear();
    // With the locked entry gone, every entry is already converted. Answering No to converting
    // again gives the "nothing to convert" box and no new batch.
    Form->Project->Files()->Delete(2);
    Form->RefreshFileList();
    Boxes.Answers[L"sCvtAgain"] = IDNO;
    Form->btnConvertClick(Form->btnConvert);
    EXPECT_EQ(Boxes.CountKey(L"sNoNeedConvert"), 1);
    EXPECT_FALSE(Form->Converting);
}

// The window after a batch: finished names blue and underlined, a locked row red with its lock,
// one row's status as a progress bar. Written as mainwindow_list.png to look at; the lock, the
// bar and the texts are probed by their pixels.
TEST_F(MainWindow, LooksAfterABatch)
{
    AddAndRefresh({Copy(L"plain.pdf", L"a.pdf", In), Copy(L"columns.pdf", L"b.pdf", In),
                   Copy(L"aes-128.pdf", L"c.pdf", In), Copy(L"simple.pdf", L"d.pdf", In)});
    Form->btnConvertClick(Form->btnConvert);
    ASSERT_TRUE(WaitIdle());
    // wParam picks the row and lParam the percentage, so row 3 draws a 40 per cent bar.
    SendMessageW(Form->Handle(), WM_CONVERT_PROGRESS, 3, 40);
    Form->lstFiles->Items()->Items(1)->SetSelected(true);
    Form->lstFiles->Invalidate();
    Pump();
    RECT r;
    GetWindowRect(Form->Handle(), &r);
    // The window is brought forward and repainted. The wait ends when the queue holds no pending
    // paint, so the capture sees the finished drawing.
    SetForegroundWindow(Form->Handle());
    Form->Repaint();
    ASSERT_TRUE(WaitFor([] { return (HIWORD(GetQueueStatus(QS_PAINT)) & QS_PAINT) == 0; }));
    // The screen shot is only written out. The probes below use a capture of the list's client
    // area, in the same coordinates ListView_GetSubItemRect returns.
    TShot shot = CaptureScreen(TRect(r.left, r.top, r.right, r.bottom));
    EXPECT_TRUE(WritePng(L"mainwindow_list.png", shot));
    const HWND lv = Form->lstFiles->Handle();
    const TShot list = CaptureClient(lv);
    auto cellRect = [&](int Row, int Column, int Code = LVIR_BOUNDS) {
        RECT c{};
        ListView_GetSubItemRect(lv, Row, Column, Code, &c);
        return TRect(c.left, c.top, c.right, c.bottom);
    };
    // Counts the pixels of a rectangle whose colour is within Tolerance of Color.
    auto count = [&](const TRect &R, uint32_t Color, int Tolerance) {
        int n = 0;
        for (int y = R.Top; y < R.Bottom; ++y)
            for (int x = R.Left; x < R.Right; ++x) n += ColorDistance(list.At(x, y), Color) <= Tolerance;
        return n;
    };

    // Status texts: the finished name blue, "Skipped" of the locked row red.
    EXPECT_GT(count(cellRect(0, 5), 0x0000FF, 60), 15) << "finished output drawn blue";
    EXPECT_EQ(Cell(2, 5), GetLangText(L"sSkipped"));
    EXPECT_GT(count(cellRect(2, 5), 0xFF0000, 60), 15) << "Skipped drawn red";

    // The lock of row 2: its body exactly where the image puts it (x 1..11, y 10..18 of the
    // 13 x 23 image) in the closed lock's colour, with the three white pixels of its keyhole; no
    // other row shows a lock.
    const uint32_t body = 0xC82F2F;
    // The lock colour is matched exactly, with tolerance 0, so a near colour in another row's icon
    // does not count.
    for (int row : {0, 1, 3}) EXPECT_EQ(count(cellRect(row, 0, LVIR_ICON), body, 0), 0) << "row " << row;
    const TRect icon = cellRect(2, 0, LVIR_ICON);
    // The box starts inverted so that the first matching pixel sets all four sides. Right and
    // Bottom hold the last pixel itself, hence the +1 in the widths.
    TRect box(INT_MAX, INT_MAX, -1, -1);
    int bodyPixels = 0;
    for (int y = icon.Top; y < icon.Bottom; ++y)
        for (int x = icon.Left; x < icon.Right; ++x)
            if (list.At(x, y) == body) {
                ++bodyPixels;
                box = TRect(std::min<int>(box.Left, x), std::min<int>(box.Top, y), std::max<int>(box.Right, x),
                            std::max<int>(box.Bottom, y));
            }
    ASSERT_GT(bodyPixels, 0) << "no closed lock on the locked row";
    EXPECT_EQ(box.Right - box.Left + 1, 11);
    EXPECT_EQ(box.Bottom - box.Top + 1, 9);
    // The lock body fills its 11 by 9 rectangle except for the three keyhole pixels: 99 - 3 = 96.
    EXPECT_EQ(bodyPixels, 11 * 9 - 3);
    // Column 5 is the middle of the 11-pixel-wide body (0 to 10). The keyhole runs down rows 3 to
    // 5 of the body.
    for (int y = 3; y <= 5; ++y) EXPECT_EQ(list.At(box.Left + 5, box.Top + y), 0xFFFFFFu) << "keyhole " << y;
    EXPECT_EQ(box.Left - icon.Left, 1) << "the image's left edge is the icon's";

    // The progress cell of row 3: a bar 2 pixels in from the cell's left and 1 from its right, its
    // done part 40 per cent of it (along a line above the centred label), the rest in another
    // colour, the label in the middle.
    const TRect cell = cellRect(3, 5);
    // The probe line is 3 pixels below the cell top, above the centred label, and the bar's edges
    // sit 2 pixels in from the left and 1 from the right.
    const int y = cell.Top + 3, left = cell.Left + 2, right = cell.Right - 1;
    const uint32_t done = list.At(left + 4, y), rest = list.At(right - 5, y);
    EXPECT_GT(ColorDistance(done, rest), 60) << std::hex << done << " " << rest;
    EXPECT_GT(ColorDistance(done, 0xFFFFFF), 60) << "the done part is drawn";
    // The pixel in the left margin of the cell must equal the pixel 3 rows above the cell in the
    // same column, so nothing of the bar is drawn there.
    EXPECT_EQ(list.At(cell.Left, y), list.At(cell.Left, cell.Top - 3)) << "the 2 pixels left of the bar stay the row's";
    int run = 0;
    // Measures the done colour from 4 pixels inside the bar; the 4 are added back below. For a
    // width of 147 the done part should be 147 * 40 / 100 = 58, give or take 4.
    for (int x = left + 4; x < right && ColorDistance(list.At(x, y), done) <= 12; ++x) ++run;
    const int width = right - left;
    EXPECT_NEAR(run + 4, width * 40 / 100, 4) << "done part of " << width;
    int label = 0;
    // Counts pixels in a 28-pixel band around the cell's centre that differ from the bar colour of
    // the same column on the probe line.
    for (int yy = cell.Top + 4; yy < cell.Bottom - 4; ++yy)
        for (int x = (left + right) / 2 - 14; x < (left + right) / 2 + 14; ++x)
            label += ColorDistance(list.At(x, yy), list.At(x, y)) > 60;   // against the bar above the text
    EXPECT_GT(label, 15) << "the centred percentage";
}

TEST_F(MainWindow, OverlongOutputPathsGetOneBoxEachAndNoBatch)
{
    TTempDir deep;
    String folder = deep.Folder();
    // Nested 30-character folders are added until the folder path is at least 230 characters long.
    // The output names of both files then become too long.
    while (folder.size() < 230) {
        folder += L"\\dddddddddddddddddddddddddddddd";
        CreateDirectoryW(folder.c_str(), nullptr);
    }
    ProductConfig->CustomDir = IncludeSlash(folder);
    AddAndRefresh({Copy(L"simple.pdf", L"a.pdf", In), Copy(L"simple.pdf", L"bb.pdf", In)});
    Form->btnConvertClick(Form->btnConvert);
    int boxes = 0;
    // Counted by caption, because the texts differ per file. One box per file and no batch
    // started.
    for (auto &b : Boxes.Shown) boxes += b.Caption == L"Destination Path Too Long";
    EXPECT_EQ(boxes, 2);
    EXPECT_FALSE(Form->Converting);
}

TEST_F(MainWindow, CancelAnsweredNoResumesAndFinishes)
{
    AddAndRefresh({Copy(L"groff.pdf", L"a.pdf", In), Copy(L"plain.pdf", L"b.pdf", In)});
    Form->btnConvertClick(Form->btnConvert);
    ASSERT_TRUE(Form->Converting);
    // A second click while converting asks to cancel. Answered No, the batch goes on to its end
    // and the second file's output is written.
    Boxes.Answers[L"sCancelConverting"] = IDNO;
    Form->btnConvertClick(Form->btnConvert);
    EXPECT_EQ(Boxes.CountKey(L"sCancelConverting"), 1);
    EXPECT_TRUE(Form->Converting);
    ASSERT_TRUE(WaitIdle());
    EXPECT_EQ(Boxes.CountKey(L"sFinished"), 1);
    EXPECT_TRUE(FileExists(Form->Project->Files()->GetFileInfo(1)->OutFile()));
}

TEST_F(MainWindow, ClosingMidBatchLeavesNoOutputOfTheStoppedEntry)
{
    // A long fixture, so the batch is still running when the window is asked to close.
    AddAndRefresh({Copy(L"long.pdf", L"long.pdf", In)});
    Form->btnConvertClick(Form->btnConvert);
    ASSERT_TRUE(Form->Converting);
    // The engine is on the file's pages now (on its own thread).
    String out = Form->Project->Files()->GetFileInfo(0)->OutFile();
    Boxes.Answers[L"sCancelConverting"] = IDYES;
    bool can = false;
    // can starts false; the handler must set it true once the cancel is confirmed.
    Form->FormCloseQuery(Form, can);
    EXPECT_TRUE(can);
    EXPECT_FALSE(Form->Converting);
    // The driver's confirmation empties the cell; nothing of the entry stays behind.
    EXPECT_TRUE(WaitFor([&] { return Cell(0, 5).empty(); }, 30000)) << Cell(0, 5);
    EXPECT_TRUE(WaitFor([&] { return Out.Count() == 0; }, 10000)) << Out.Count();
    EXPECT_FALSE(FileExists(out));
    EXPECT_EQ(Boxes.CountKey(L"sFinished"), 0);
}

TEST_F(MainWindow, CloseQueryAsksWithEntriesAndClosesAnEmptyList)
{
    bool can = true;
    // With no entries the window closes without asking.
    Form->FormCloseQuery(Form, can);
    EXPECT_TRUE(can);
    EXPECT_TRUE(Boxes.Shown.empty());
    AddAndRefresh({Copy(L"simple.pdf", L"a.pdf", In)});
    // With an entry, the exit question answered No keeps the window open and does not put the
    // converter into its closing state.
    Boxes.Answers[L"sExitProgram"] = IDNO;
    can = true;
    Form->FormCloseQuery(Form, can);
    EXPECT_FALSE(can);
    EXPECT_EQ(Boxes.CountKey(L"sExitProgram"), 1);
    EXPECT_FALSE(Form->Converter->Closing());
}

// One batch never gives two entries one output: names given earlier count as taken.
TEST_F(MainWindow, OutputNamesOfOneBatchNeverCollide)
{
    TTempDir src2;
    String a = Copy(L"simple.pdf", L"a.pdf", In);
    String a1 = Copy(L"simple.pdf", L"a(1).pdf", src2);
    // The custom folder holds a.doc already: "a.pdf" steps to "a(1).doc", and so would "a(1).pdf".
    String ext = Form->Project->GetOutExtName();
    std::string none;
    Out.Write(L"a" + ext, none);
    AddAndRefresh({a, a1});
    Form->PrepareOutputNames(true);
    String o1 = Form->Project->Files()->GetFileInfo(0)->OutFile();
    String o2 = Form->Project->Files()->GetFileInfo(1)->OutFile();
    EXPECT_FALSE(SameText(o1, o2)) << o1;
    EXPECT_TRUE(SameText(ExtractFileName(o1), L"a(1)" + ext));

    // Folder outputs: "a.pdf" and "a .pdf" both want the folder "a".
    std::vector<String> taken;
    // Each name given is added to taken before the next is made, as one batch does.
    String h1 = MakeBatchOutputName(In / L"a.pdf", Out.Folder(), L".html", true, taken);
    taken.push_back(h1);
    String h2 = MakeBatchOutputName(In / L"a .pdf", Out.Folder(), L".html", true, taken);
    EXPECT_FALSE(SameText(h1, h2)) << h1;
    // taken is compared without regard to case. With X:\OUT\B.DOC taken, b.pdf gets b(1).doc in
    // x:\out, and the folder without a trailing separator still gets one before the name.
    taken.push_back(L"X:\\OUT\\B.DOC");
    EXPECT_TRUE(SameText(MakeBatchOutputName(L"Y:\\b.pdf", L"x:\\out", L".doc", true, taken), L"x:\\out\\b(1).doc"));
}

// A translation whose pattern does not fit its argument: the text still shows and the refused
// entry still goes.
TEST_F(MainWindow, FaultyTranslatedPatternNeitherRaisesNorKeepsTheEntry)
{
    // Static so that the lambda can reach it without a capture. LangTextProc holds a plain
    // function pointer, which only a captureless lambda converts to.
    static String (*saved)(const String &) = nullptr;
    saved = LangTextProc;
    LangTextProc = [](const String &Key) -> String {
        // A pattern asking for a number where the callers pass a path.
        if (Key == L"sNotPdfFile" || Key == L"sFileNotFound") return L"Bad %d pattern";
        return saved(Key);
    };
    String damaged = Copy(L"garbage.pdf", L"garbage.pdf", In);
    // The add is refused without an exception, and the entry is not kept.
    EXPECT_NO_THROW(EXPECT_FALSE(Form->AddFile(damaged)));
    EXPECT_EQ(Form->Project->FileCount(), 0);
    ASSERT_EQ(Boxes.Shown.size(), 1u);
    // The box still names the file although its pattern could not be filled.
    EXPECT_NE(Boxes.Shown[0].Text.find(damaged), String::npos);
    EXPECT_NO_THROW(Form->AddFile(In / L"nothere.pdf"));
    LangTextProc = saved;
}

TEST_F(MainWindow, DriverMessagesFillTheStatusCell)
{
    AddAndRefresh({Copy(L"simple.pdf", L"a.pdf", In)});
    // wParam 0 is the row and lParam the percentage. 250 is shown as 100, so values above the
    // range are capped.
    SendMessageW(Form->Handle(), WM_CONVERT_PROGRESS, 0, 37);
    EXPECT_EQ(Cell(0, 5), L"37");
    SendMessageW(Form->Handle(), WM_CONVERT_PROGRESS, 0, 250);
    EXPECT_EQ(Cell(0, 5), L"100");
    // wParam 0 disables the convert button and 1 enables it again.
    SendMessageW(Form->Handle(), WM_CONVERT_BUTTON, 0, 0);
    EXPECT_FALSE(Form->btnConvert->Enabled());
    SendMessageW(Form->Handle(), WM_CONVERT_BUTTON, 1, 0);
    EXPECT_TRUE(Form->btnConvert->Enabled());
    // Each error code in lParam is expected to give exactly one box, with this English text naming
    // the row's file.
    struct {
        LPARAM Code;
        String Text;
    } errors[] = {
        {864, L"Reading error! You need to remove \"a.pdf\" from the file list."},
        {896, L"Writing error! You need to remove \"a.pdf\" from the file list."},
        {5, L"An unknown error occurred to this PDF file"},
    };
    for (auto &e : errors) {
        Boxes.Shown.clear();
        SendMessageW(Form->Handle(), WM_CONVERT_ERROR, 0, e.Code);
        ASSERT_EQ(Boxes.Shown.size(), 1u);
        EXPECT_EQ(Boxes.Shown[0].Text, e.Text);
    }
}

// How far below its first frame this thread takes messages from its queue: a handler that runs a
// message loop of its own takes the next one deeper each time.
class TQueueDepth {
public:
    // Base is the address of a local in the constructor's frame. Proc lowers Lowest whenever a
    // message is taken from this thread's queue. As the stack grows downward, Base - Lowest is how
    // far below the test messages were taken.
    TQueueDepth()
    {
        volatile char probe = 0;
        Base = Lowest = reinterpret_cast<uintptr_t>(&probe);
        // A thread hook with no module, so it sees only GetMessage and PeekMessage calls made on
        // this thread.
        FHook = SetWindowsHookExW(WH_GETMESSAGE, &Proc, nullptr, GetCurrentThreadId());
    }
    ~TQueueDepth() { UnhookWindowsHookEx(FHook); }
    bool Hooked() const { return FHook != nullptr; }
    size_t Deepest() const { return Base - Lowest; }

private:
    // Static, as a hook procedure must be, so Base and Lowest are shared by every instance. Only
    // one instance can measure at a time.
    static LRESULT CALLBACK Proc(int Code, WPARAM W, LPARAM L)
    {
        volatile char probe = 0;
        Lowest = std::min(Lowest, reinterpret_cast<uintptr_t>(&probe));
        return CallNextHookEx(nullptr, Code, W, L);
    }
    static inline uintptr_t Base = 0, Lowest = 0;
    HHOOK FHook;
};

// Posts like a driver that never waits for the window: retries while the queue is full.
void PostHard(HWND Wnd, UINT Msg, WPARAM W, LPARAM L)
{
    while (!PostMessageW(Wnd, Msg, W, L)) Sleep(1);
}

// The entries are set up as already finished, with their output files written. Converting is set
// by hand, so the driver thread alone drives the window, with no engine running.
TEST_F(MainWindow, FloodOfDriverMessagesIsHandledFlatAndEndsInTheFinalState)
{
    AddAndRefresh({Copy(L"simple.pdf", L"a.pdf", In), Copy(L"simple.pdf", L"b.pdf", In), Copy(L"simple.pdf", L"c.pdf", In)});
    ASSERT_EQ(Rows(), 3);
    // Outputs that exist: the done messages name them.
    Form->PrepareOutputNames(true);
    for (int i = 0; i < 3; ++i) {
        TFileInfo *e = Form->Project->Files()->GetFileInfo(i);
        Out.Write(ExtractFileName(e->OutFile()), "{\\rtf1}");
        e->SetFileStatus(fsFinish);
    }
    Form->Converting = true;
    Form->UpdateControls();

    TQueueDepth depth;
    ASSERT_TRUE(depth.Hooked());
    HWND wnd = Form->Handle();
    // 60000 progress messages are spread over the three rows, with percentages 0 to 100. Then come
    // one write error for row 1 and a done message per row; only the last done carries lParam 1.
    std::thread driver([wnd] {
        for (int i = 0; i < 60000; ++i) PostHard(wnd, WM_CONVERT_PROGRESS, i % 3, i % 101);
        PostHard(wnd, WM_CONVERT_ERROR, 1, 896);
        PostHard(wnd, WM_CONVERT_DONE, 0, 0);
        PostHard(wnd, WM_CONVERT_DONE, 1, 0);
        PostHard(wnd, WM_CONVERT_DONE, 2, 1);
    });
    // Waits until the batch has ended and no box is still queued for showing.
    bool idle = WaitFor([&] { return !Form->Converting && !Form->FBoxes.Pending(); }, 120000);
    // Joined before the ASSERT so that a failure never destroys a joinable std::thread, which
    // would terminate the program.
    driver.join();
    ASSERT_TRUE(idle);
    Pump();
    // A handler running its own message loop per message would take each one deeper. Staying under
    // 128 KiB means the flood was handled without such nesting.
    EXPECT_LT(depth.Deepest(), 128u * 1024) << "messages taken " << depth.Deepest() << " bytes below the test";
    for (int i = 0; i < 3; ++i) EXPECT_EQ(Cell(i, 5), ExtractFileName(Form->Project->Files()->GetFileInfo(i)->OutFile())) << i;
    // Exactly two boxes: the write error naming b.pdf, then "Finished".
    ASSERT_EQ(Boxes.Shown.size(), 2u);
    EXPECT_EQ(Boxes.Shown[0].Text, L"Writing error! You need to remove \"b.pdf\" from the file list.");
    EXPECT_EQ(Boxes.Shown[1].Text, GetLangText(L"sFinished"));
}

// A batch whose outputs cannot be written: one error per file, each box opened after the one
// before it closed, in file order, and "Finished" last. The boxes here run a loop of their own
// while they stand, as real ones do.
TEST_F(MainWindow, ErrorBoxesOfABatchOpenOneAtATimeInFileOrder)
{
    std::vector<String> names;
    for (int i = 0; i < 8; ++i) names.push_back(Copy(L"simple.pdf", String(1, wchar_t(L'a' + i)) + L".pdf", In));
    AddAndRefresh(names);
    ASSERT_EQ(Rows(), 8);
    // A file where the output folder should be: nothing can be written below it.
    String blocker = Out.Write(L"blocker", "x");
    Form->PrepareOutputNames(true);
    for (int i = 0; i < 8; ++i) {
        TFileInfo *e = Form->Project->Files()->GetFileInfo(i);
        e->SetOutFileText(blocker + L"\\" + ExtractFileName(e->OutFile()));
    }
    int open = 0, deepest = 0;
    std::vector<String> order;
    // Replaces the recording hook with one that pumps for 150 ms like a standing box and tracks
    // how many boxes are open at once. Boxes.Shown records nothing while it is set.
    auto saved = MessageBoxHook;
    MessageBoxHook = [&](HWND, const String &Text, const String &, unsigned) {
        order.push_back(Text);
        deepest = std::max(deepest, ++open);
        PumpFor(150);
        --open;
        return IDOK;
    };
    // The batch is started directly with StartConvert, after setting the state that
    // btnConvertClick would set.
    Form->Converting = true;
    Form->RefreshStatusColumn();
    Form->UpdateControls();
    ASSERT_TRUE(Form->StartConvert(Form->Project));
    bool idle = WaitFor([&] { return !Form->Converting && !Form->FBoxes.Pending(); }, 60000);
    // Restored before the ASSERT, so a failure does not leave the hook capturing this test's
    // locals.
    MessageBoxHook = saved;
    ASSERT_TRUE(idle);
    EXPECT_EQ(deepest, 1) << "a box opened inside another";
    // Eight write errors in file order, a to h, and "Finished" as the ninth box.
    ASSERT_EQ(order.size(), 9u);
    for (int i = 0; i < 8; ++i)
        EXPECT_EQ(order[i], L"Writing error! You need to remove \"" + ExtractFileName(names[i]) + L"\" from the file list.");
    EXPECT_EQ(order[8], GetLangText(L"sFinished"));
}

TEST_F(MainWindow, ZebraRowsOnTheOlderDrawingBranch)
{
    // Wine reports 6.x, where one colour is drawn; the table itself gives the zebra.
    EXPECT_EQ(Form->RowColor(0), TColor(0xFFFFFF));
    EXPECT_EQ(Form->RowColor(1), TColor(0xFFF8F1));
    // The edition tables are checked directly by their arguments. The window's name column must
    // have 185, the second width of the first table.
    EXPECT_EQ(EditionRowColors(533, true).Odd, TColor(0xFFF1EA));
    EXPECT_EQ(EditionColumnWidths(533, true, false), (std::vector<int>{45, 185, 70, 75, 100, 150}));
    EXPECT_EQ(EditionColumnWidths(417, false, true), (std::vector<int>{45, 165, 52, 85, 105, 178}));
    EXPECT_FALSE(EditionShowsGuide(417));
    EXPECT_TRUE(EditionShowsGuide(418));
    EXPECT_EQ(Form->lstFiles->GetColumn(1)->Width(), 185);
}

// Wine shows no list info tips: the handler's answer is what there is to test.
TEST_F(MainWindow, InfoTipIsTheFullSourcePathOverTheNameCell)
{
    String a = Copy(L"simple.pdf", L"a.pdf", In);
    AddAndRefresh({a});
    TFSListItem *row = Form->lstFiles->Items()->Items(0);
    // The tip starts as "x" so that the handler is seen to overwrite it: the full source path when
    // ShowInfoTip is on, and empty when it is off.
    String tip = L"x";
    Form->ShowInfoTip = true;
    Form->lstFilesInfoTip(Form->lstFiles, row, tip);
    EXPECT_EQ(tip, a);
    Form->ShowInfoTip = false;
    Form->lstFilesInfoTip(Form->lstFiles, row, tip);
    EXPECT_EQ(tip, L"");
}

// A plain test without the fixture, so no TBoxes hook is installed and the form is created and
// freed by hand.
TEST(MainWindowZebra, OtherWindowsVersionsDrawAlternatingRows)
{
    // Wine reports 6.1; forced to 5 the item handlers stay and odd rows get their colour.
    auto saved = WindowsVersionHook;
    // Set before the form is created, so the reported version 5.1 decides which drawing handlers
    // the list gets.
    WindowsVersionHook = [](DWORD &Major, DWORD &Minor) { Major = 5; Minor = 1; };
    TTempDir in;
    auto *form = Create<TfrmMainEx>(Application);
    frmMainEx = form;
    form->Show();
    EXPECT_TRUE(form->lstFiles->OnAdvancedCustomDrawItem);
    EXPECT_TRUE(form->lstFiles->OnAdvancedCustomDrawSubItem);
    for (const wchar_t *n : {L"a.pdf", L"b.pdf"}) {
        String to = in / n;
        CopyFileW(Fixture(L"simple.pdf").c_str(), to.c_str(), FALSE);
        form->AddFile(to);
    }
    form->RefreshFileList();
    form->lstFiles->Repaint();
    Pump();
    RECT sub{};
    // Samples a pixel 4 pixels inside the right edge of column 4, halfway down, in screen
    // coordinates. Row 1, an odd row, should be near 0xF1F8FF and row 0 near white.
    ListView_GetSubItemRect(form->lstFiles->Handle(), 1, 4, LVIR_BOUNDS, &sub);
    TPoint p = ScreenPointOf(form->lstFiles, sub.right - 4, (sub.top + sub.bottom) / 2);
    EXPECT_LT(ColorDistance(ScreenPixel(p.X, p.Y), 0xF1F8FF), 12) << std::hex << ScreenPixel(p.X, p.Y);
    ListView_GetSubItemRect(form->lstFiles->Handle(), 0, 4, LVIR_BOUNDS, &sub);
    p = ScreenPointOf(form->lstFiles, sub.right - 4, (sub.top + sub.bottom) / 2);
    EXPECT_LT(ColorDistance(ScreenPixel(p.X, p.Y), 0xFFFFFF), 12) << std::hex << ScreenPixel(p.X, p.Y);
    // Cleaned up in the order the fixture uses. The version hook is restored only after the form
    // is gone.
    form->Project->Files()->Clear();
    form->Free();
    frmMainEx = nullptr;
    WindowsVersionHook = saved;
}

TEST_F(MainWindow, ListWindowDropsItsTimer42)
{
    int seen = 0;
    TWndMethod saved = Form->OldListWindowProc;
    // Put in as OldListWindowProc, it sees only the messages the list's own procedure passes on,
    // and it forwards each of them.
    struct TSpy {
        int *Seen;
        TWndMethod Next;
        void Proc(TMessage &M)
        {
            if (M.Msg == WM_TIMER) ++*Seen;
            Next(M);
        }
    } spy{&seen, saved};
    Form->OldListWindowProc = MakeMethod(&spy, &TSpy::Proc);
    // A WM_TIMER with id 42 must stop in the list's procedure, while id 43 must reach the old
    // procedure.
    SendMessageW(Form->lstFiles->Handle(), WM_TIMER, 42, 0);
    EXPECT_EQ(seen, 0);
    SendMessageW(Form->lstFiles->Handle(), WM_TIMER, 43, 0);
    EXPECT_EQ(seen, 1);
    Form->OldListWindowProc = saved;
}

// ---- The single-file window -----------------------------------------------------------------------

class SingleFile : public MainWindow {
protected:
    // The single-file window is freed and its global cleared before the base frees the main window
    // it works through.
    void TearDown() override
    {
        if (Single) {
            Single->Free();
            frmRightConvert = nullptr;
        }
        MainWindow::TearDown();
    }
    TfrmRightConvert *Single = nullptr;
    // The window counts as closed once it is no longer visible; it is not destroyed.
    bool Closed() { return !Single->Visible(); }
};

TEST_F(SingleFile, ConvertsBesideTheSourceAndKeepsTheFolderMode)
{
    String src = Copy(L"plain.pdf", L"x.PDF", In);
    Single = Create<TfrmRightConvert>(Application);
    Single->Show();
    // No is already the default answer; set again so that this test does not depend on it. No
    // output is opened.
    Boxes.Answers[L"sFinished_2"] = IDNO;
    ASSERT_TRUE(Single->SetupSingleConversion(src));
    ASSERT_TRUE(WaitFor([&] { return Boxes.CountKey(L"sFinished_2") == 1; }, 60000));
    // The custom folder mode stays set, yet the output is written beside the source. The
    // conversion runs through the main window's project, entry 0.
    EXPECT_TRUE(ProductConfig->CustomPath);
    String out = Form->Project->Files()->GetFileInfo(0)->OutFile();
    EXPECT_TRUE(SameText(ExtractFilePath(out), In.Path)) << out;
    EXPECT_TRUE(FileExists(out));
    EXPECT_GT(Single->pbProgress->Position(), 0);
    EXPECT_TRUE(gLaunched.empty()) << "No opens nothing";
    EXPECT_TRUE(WaitFor([&] { return Closed(); }));
}

// True when neither the window nor any child waits to be painted.
bool FullyPainted(HWND Wnd)
{
    // A non-zero return from GetUpdateRect with no rectangle means the window still has a region
    // to paint. Visible children are checked recursively.
    if (GetUpdateRect(Wnd, nullptr, FALSE)) return false;
    for (HWND c = GetWindow(Wnd, GW_CHILD); c; c = GetWindow(c, GW_HWNDNEXT))
        if (IsWindowVisible(c) && !FullyPainted(c)) return false;
    return true;
}

// Whether the single-file window was painted when the password prompt's window was made over it.
int gPromptsMade = 0;
bool gPaintedUnderPrompt = false;
// On creation of the first window of the password form's class, records whether the single-file
// window was fully painted at that moment. Later prompts are ignored through the counter.
LRESULT CALLBACK WatchPromptCreation(int Code, WPARAM W, LPARAM L)
{
    if (Code == HCBT_CREATEWND) {
        wchar_t cls[64] = L"";
        GetClassNameW(reinterpret_cast<HWND>(W), cls, 64);
        // W of HCBT_CREATEWND is the handle of the window being made. frmRightConvert must be set,
        // so the test assigns it before the hook is installed.
        if (String(cls) == L"TfrmPassword" && gPromptsMade++ == 0 && frmRightConvert)
            gPaintedUnderPrompt = FullyPainted(frmRightConvert->Handle());
    }
    return CallNextHookEx(nullptr, Code, W, L);
}


TEST_F(SingleFile, IsPaintedBeforeThePasswordIsAskedAndCancelClosesIt)
{
    String src = Copy(L"aes-128.pdf", L"locked.pdf", In);
    Single = Create<TfrmRightConvert>(Application);
    frmRightConvert = Single;
    Single->Show();
    gPaintedUnderPrompt = false;
    gPromptsMade = 0;
    HHOOK hook = SetWindowsHookExW(WH_CBT, WatchPromptCreation, nullptr, GetCurrentThreadId());
    // No answers are queued; the test expects the prompt to end cancelled, which closes the window
    // without converting.
    gPasswords = {};
    gPrompts = 0;
    UINT_PTR timer = SetTimer(nullptr, 0, 15, AnswerPrompt);
    ASSERT_TRUE(Single->SetupSingleConversion(src));
    bool closed = WaitFor([&] { return Closed(); }, 20000);
    KillTimer(nullptr, timer);
    UnhookWindowsHookEx(hook);
    ASSERT_TRUE(closed);
    EXPECT_EQ(gPromptsMade, 1);
    EXPECT_TRUE(gPaintedUnderPrompt) << "the window waited to be painted under the prompt";
    EXPECT_EQ(Single->lblSourceName->Text(), L"locked.pdf");
    EXPECT_EQ(Boxes.CountKey(L"sFinished_2"), 0);
    // Cancelled before conversion, so no output exists beside the source.
    EXPECT_FALSE(FileExists(In / L"locked.doc"));
}

TEST_F(SingleFile, FinishedAnsweredYesOpensTheOutput)
{
    String src = Copy(L"simple.pdf", L"w.pdf", In);
    Single = Create<TfrmRightConvert>(Application);
    Single->Show();
    // Yes to the finished box opens exactly one file, the output w.doc beside the source.
    Boxes.Answers[L"sFinished_2"] = IDYES;
    gLaunched.clear();
    ASSERT_TRUE(Single->SetupSingleConversion(src));
    ASSERT_TRUE(WaitFor([&] { return Closed(); }, 60000));
    ASSERT_EQ(gLaunched.size(), 1u);
    EXPECT_TRUE(SameText(gLaunched[0], In / L"w.doc")) << gLaunched[0];
}

TEST_F(SingleFile, DamagedFileSaysSoAndCloses)
{
    String src = Copy(L"garbage.pdf", L"g.pdf", In);
    Single = Create<TfrmRightConvert>(Application);
    Single->Show();
    // Setup fails for a damaged file: one box with the not-PDF text naming the file, then the
    // window closes.
    EXPECT_FALSE(Single->SetupSingleConversion(src));
    EXPECT_EQ(Boxes.Count(Lang(L"sNotPdfFile", {src})), 1);
    EXPECT_TRUE(WaitFor([&] { return Closed(); }));
}

TEST_F(SingleFile, AnEngineErrorIsShownOnceAndNoOutputIsOffered)
{
    String src = Copy(L"plain.pdf", L"y.pdf", In);
    Single = Create<TfrmRightConvert>(Application);
    Single->Show();
    // Builds the state an engine refusal leaves without running the engine. The entry is marked as
    // an error and the window as converting.
    ASSERT_TRUE(Form->AddFile(src));
    Single->FileName = src;
    // The engine refused the file: an error, then the batch's end with no output.
    Form->Project->Files()->GetFileInfo(0)->SetFileStatus(fsError);
    Single->Converting = true;
    SendMessageW(Single->Handle(), WM_CONVERT_ERROR, 0, 864);
    // The batch's end with lParam 1 after an error: the error box is the only box, and no finished
    // box offers an output.
    SendMessageW(Single->Handle(), WM_CONVERT_DONE, 0, 1);
    EXPECT_EQ(Boxes.Count(L"Reading error! You need to remove \"y.pdf\" from the file list."), 1);
    EXPECT_EQ(Boxes.CountKey(L"sFinished_2"), 0);
    EXPECT_EQ(Boxes.Shown.size(), 1u);
    EXPECT_TRUE(WaitFor([&] { return Closed(); }));
}

TEST_F(SingleFile, ABatchThatCannotStartClosesTheWindow)
{
    String src = Copy(L"plain.pdf", L"z.pdf", In);
    Single = Create<TfrmRightConvert>(Application);
    Single->Show();
    ASSERT_TRUE(Single->SetupSingleConversion(src));
    // The engine goes missing before the timer fires: Start fails without posting anything.
    String saved = TConvert::EngineFolder;
    TConvert::EngineFolder = In.Path;
    Form->Converter->Free();
    Form->Converter = new TPaperlarkConvert(Form->Project);
    EXPECT_TRUE(WaitFor([&] { return Closed(); }, 10000));
    // Restored only after the wait, so later tests find the real engine again.
    TConvert::EngineFolder = saved;
    EXPECT_EQ(Boxes.Count(L"An unknown error occurred to this PDF file"), 1);
    EXPECT_EQ(Boxes.CountKey(L"sFinished_2"), 0);
}

// ---- Program body ---------------------------------------------------------------------------------

TEST(ProgramBody, SingleFileArgumentIsAnExistingPdfInAnyCase)
{
    TTempDir dir;
    // An existing file with a .PDF extension in upper case counts. A .txt, a missing .pdf and an
    // empty argument do not.
    String upper = dir.Write(L"x.PDF", "%PDF");
    String txt = dir.Write(L"x.txt", "x");
    EXPECT_TRUE(IsSingleFileArgument(upper));
    EXPECT_FALSE(IsSingleFileArgument(txt));
    EXPECT_FALSE(IsSingleFileArgument(dir / L"gone.pdf"));
    EXPECT_FALSE(IsSingleFileArgument(L""));
}

TEST(ProgramBody, SecondStartRestoresTheMinimisedFirstWindow)
{
    // A window with a known caption, minimised, plays the running first instance.
    // ActivateFirstInstance finds it by title and restores it, and returns false for a title no
    // window has.
    TForm *f = CreateNew<TForm>(Application);
    f->SetCaption(L"Paperlark first instance");
    f->Show();
    ShowWindow(f->Handle(), SW_MINIMIZE);
    ASSERT_TRUE(WaitFor([&] { return IsIconic(f->Handle()) != 0; }));
    EXPECT_TRUE(ActivateFirstInstance(L"Paperlark first instance"));
    EXPECT_TRUE(WaitFor([&] { return !IsIconic(f->Handle()); }));
    EXPECT_FALSE(ActivateFirstInstance(L"no such window title"));
    f->Free();
}

}  // namespace
