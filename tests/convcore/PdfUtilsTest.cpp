/*
 * Tests the PdfUtils helpers: size text, path checks, page-range validation, format names,
 * extensions chosen from registered application versions, output names, folder deletion, version
 * strings, and the message-box, shell-launch and help calls. Filesystem cases run in TTempDir
 * folders and registry cases in a TRegistrySandbox. The Seams fixture swaps the three function
 * hooks for recorders before each test and restores them afterwards, so dialogs and launches are
 * captured rather than shown.
 */
#include "PdfUtils.h"
#include "AppCore.h"
#include "StringList.h"
#include <shlobj.h>
#include "WideFileUtils.h"
#include "TestUtil.h"
#include <gtest/gtest.h>
#include <map>
#include <vector>

// ---- sizes, slashes, paths -------------------------------------------------------------------

TEST(FormatFileSize, UnitsAndRounding)
{
    // Below 1048576 bytes the text is whole KB rounded up, so 1025 gives 2 KB and 1048575 gives
    // 1024 KB; MB starts at 1048576 with two decimals and GB at 1073741824, so 1073741823 shows as
    // 1024.00 MB.
    struct Case { int64_t size; const wchar_t *text; } cases[] = {
        {0, L"0  KB"}, {1, L"1  KB"}, {1024, L"1  KB"}, {1025, L"2  KB"}, {1048575, L"1024  KB"},
        {1048576, L"1.00  MB"}, {1572864, L"1.50  MB"}, {1073741823, L"1024.00  MB"},
        {1073741824, L"1.00  GB"}, {5368709120LL, L"5.00  GB"},
    };
    for (auto &c : cases) EXPECT_EQ(FormatSizeText(c.size), c.text) << c.size;
}

TEST(FormatFileSize, ReadsTheFile)
{
    TTempDir dir;
    WriteFileBytes(dir / L"one.bin", std::string(1048576, 'x'));
    WriteFileBytes(dir / L"tiny.bin", "x");
    EXPECT_EQ(FormatFileSize(dir / L"one.bin"), L"1.00  MB");
    EXPECT_EQ(FormatFileSize(dir / L"tiny.bin"), L"1  KB");
    // A missing file reads as size zero rather than failing.
    EXPECT_EQ(FormatFileSize(dir / L"missing.bin"), L"0  KB");
}

TEST(IncludeSlash, Table)
{
    // Empty and all-space input are returned unchanged; a trailing forward slash counts as
    // present, and a path without one gets a backslash even when it uses forward slashes.
    struct Case { const wchar_t *in, *out; } cases[] = {
        {L"", L""}, {L"   ", L"   "}, {L"C:\\a", L"C:\\a\\"}, {L"C:\\a\\", L"C:\\a\\"}, {L"D:/out/", L"D:/out/"},
        {L"D:/out", L"D:/out\\"},
    };
    for (auto &c : cases) EXPECT_EQ(IncludeSlash(c.in), c.out) << c.in;
}

// Scans from Y down to E for a letter whose bit is clear in GetLogicalDrives (bit 0 is A), giving
// a drive that cannot resolve; 0 means every letter is taken.
static wchar_t MissingDrive()
{
    DWORD drives = GetLogicalDrives();
    for (wchar_t d = L'Y'; d > L'D'; --d)
        if (!(drives & (1u << (d - L'A')))) return d;
    return 0;
}

TEST(IsValidPath, DriveAndCharacters)
{
    TTempDir dir;
    wchar_t missing = MissingDrive();
    ASSERT_NE(missing, 0);
    // A folder that does not exist yet on an existing drive is valid; a missing drive, a reserved
    // character, a colon after the drive part, a relative path or empty text is not.
    struct Case { std::wstring path; bool valid; } cases[] = {
        {dir.Path + L"new\\folder", true},
        {L"C:/some/new/folder", true},
        {std::wstring(1, missing) + L":\\out", false},
        {L"C:\\out?x", false}, {L"C:\\out\\a:b", false}, {L"C:\\a<b", false}, {L"C:\\a|b", false},
        {L"C:\\a\"b", false}, {L"C:\\a*", false},
        {L"relative\\folder", false}, {L"", false},
    };
    for (auto &c : cases) EXPECT_EQ(IsValidPath(c.path), c.valid) << std::string(c.path.begin(), c.path.end());
}

// ---- page ranges -----------------------------------------------------------------------------

TEST(IsValidPageRange, Table)
{
    // Pages must lie in 1..total and rise strictly without repeats, so "3-3", "1,3,2" and "1-3-5"
    // fail. Spaces around numbers and separators are allowed but "1 2" is not. "All" in any case
    // passes even for a zero or negative total, where any number fails.
    struct Case { const wchar_t *text; int pages; bool valid; } cases[] = {
        {L"All", 10, true}, {L"all", 0, true}, {L"ALL", -1, true},
        {L"1,3,5,6-10", 10, true}, {L"2-4", 10, true}, {L"7", 10, true}, {L"10", 10, true},
        {L"2 , 5", 5, true}, {L" 1 - 3 , 5 ", 5, true}, {L"1-2,4-6,8", 10, true},
        {L"0", 10, false}, {L"5-3", 10, false}, {L"1-3-5", 10, false}, {L"1,", 10, false}, {L"11", 10, false},
        {L"", 10, false}, {L"3-3", 10, false}, {L"1,,2", 10, false}, {L"a", 10, false}, {L"-1", 10, false},
        {L"1.5", 10, false}, {L"$A", 20, false}, {L"+3", 10, false}, {L"99999999999", 10, false},
        {L"1,3,2", 10, false}, {L"1 2", 10, false}, {L"1", 0, false}, {L"1", -1, false}, {L",1", 10, false},
        {L"1-", 10, false},
    };
    for (auto &c : cases) EXPECT_EQ(IsValidPageRange(c.text, c.pages), c.valid) << '"' << std::string(c.text, c.text + wcslen(c.text)) << "\" " << c.pages;
}

// Only plain decimal digits within int range are accepted; 2147483648, empty text and a hex prefix
// all give -1.
TEST(PageNumberOf, DecimalOnly)
{
    EXPECT_EQ(PageNumberOf(L"12"), 12);
    EXPECT_EQ(PageNumberOf(L"2147483647"), 2147483647);
    EXPECT_EQ(PageNumberOf(L"2147483648"), -1);
    EXPECT_EQ(PageNumberOf(L""), -1);
    EXPECT_EQ(PageNumberOf(L"0x10"), -1);
}

// ---- formats ---------------------------------------------------------------------------------

TEST(FileFormatNames, RoundTripAndFallback)
{
    // Every format index round-trips through its name; matching ignores case ("ffword"), and an
    // unknown or empty name falls back to ffPdf.
    for (int i = 0; i < FileFormatCount; ++i) EXPECT_EQ(FormatFromName(FileFormatName((TFileFormat)i)), i);
    EXPECT_EQ(FileFormatName(ffPWSRemove), L"ffPWSRemove");
    EXPECT_EQ(FormatFromName(L"ffword"), ffWord);
    EXPECT_EQ(FormatFromName(L"Word"), ffPdf);
    EXPECT_EQ(FormatFromName(L""), ffPdf);
}

// ---- Office detection over registry fixtures -------------------------------------------------

class OfficeFixture : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(Registry.Ok) << "registry override not available"; }
    // The flags control whether the program file is written and whether the install root ends with
    // a backslash, so tests can build broken installs.
    void Install(const std::wstring &version, const std::wstring &app, bool withFile = true, bool trailingSlash = true)
    {
        InstallOffice(Dir.Path, version, app, withFile, trailingSlash);
    }
    TTempDir Dir;
    TRegistrySandbox Registry;
};

// With nothing registered, the document and slide extensions are empty, while ffExcel still gets
// ".xls" and ffRTF and ffTiff have fixed extensions.
TEST_F(OfficeFixture, NoOfficeGivesRtfRoadExtensions)
{
    EXPECT_FALSE(IsWordInstalled(L"11.0"));
    EXPECT_EQ(GetWordExt(), L"");
    EXPECT_EQ(GetFormatExt(ffWord), L"");
    EXPECT_EQ(GetExcelExt(), L".xls");
    EXPECT_EQ(GetPptExt(), L"");
    EXPECT_EQ(GetFormatExt(ffRTF), L".rtf");
    EXPECT_EQ(GetFormatExt(ffTiff), L".tiff");
    EXPECT_EQ(GetFormatExt(ffImage), L"");
}

TEST_F(OfficeFixture, VersionsDecideExtensions)
{
    struct Case {
        std::vector<std::pair<std::wstring, std::wstring>> installed;  // version, app
        const wchar_t *word, *excel, *ppt;
    } cases[] = {
        {{{L"11.0", L"Word"}}, L".doc", L".xls", L""},
        {{{L"12.0", L"Word"}}, L".docx", L".xls", L""},
        {{{L"14.0", L"Word"}, {L"10.0", L"Word"}}, L".doc", L".xls", L""},
        {{{L"11.0", L"Excel"}, {L"12.0", L"Excel"}}, L"", L".xls", L""},
        {{{L"14.0", L"Excel"}}, L"", L".xlsx", L""},
        {{{L"12.0", L"PowerPoint"}}, L"", L".xls", L".pptx"},
        {{{L"10.0", L"PowerPoint"}, {L"14.0", L"PowerPoint"}}, L"", L".xls", L".ppt"},
        {{{L"9.0", L"Word"}, {L"10.0", L"Excel"}}, L"", L".xls", L""},  // versions never asked
    };
    int n = 0;
    for (auto &c : cases) {
        // Each case clears the key tree first so one case's installs cannot leak into the next.
        RegDeleteTreeW(HKEY_LOCAL_MACHINE, L"Software\\Microsoft\\Office");
        // When an older queried version is present beside a newer one, the older extension wins
        // (14.0 plus 10.0 gives ".doc"); versions that are never queried change nothing, as the
        // last case shows.
        for (auto &[version, app] : c.installed) Install(version, app);
        EXPECT_EQ(GetWordExt(), c.word) << "case " << n;
        EXPECT_EQ(GetFormatExt(ffWord), c.word) << "case " << n;
        EXPECT_EQ(GetExcelExt(), c.excel) << "case " << n;
        EXPECT_EQ(GetFormatExt(ffPPT), c.ppt) << "case " << n;
        ++n;
    }
}

TEST_F(OfficeFixture, KeyWithoutProgramIsNotInstalled)
{
    // A version counts as installed only if its install root leads to an existing program file.
    Install(L"12.0", L"Word", false);
    EXPECT_FALSE(IsWordInstalled(L"12.0"));
    // Without a closing backslash on the root, the program name is appended with no separator, so
    // the file is not found.
    Install(L"11.0", L"Word", true, false);  // root without "\": name appended directly
    EXPECT_FALSE(IsWordInstalled(L"11.0"));
    TRegistrySandbox::CreateKey(HKEY_LOCAL_MACHINE, L"Software\\Microsoft\\Office\\14.0\\Word");
    // An empty Path value under a present key also reads as not installed.
    TRegistrySandbox::SetString(HKEY_LOCAL_MACHINE, L"Software\\Microsoft\\Office\\14.0\\Word\\InstallRoot", L"Path", L"");
    EXPECT_FALSE(IsWordInstalled(L"14.0"));
    EXPECT_EQ(GetWordExt(), L"");
}

// ---- output names ----------------------------------------------------------------------------

TEST(MakeOutputName, FileOutputsStepOverExistingNames)
{
    TTempDir dir;
    std::wstring src = dir / L"doc.pdf";
    WriteFileBytes(src, "%PDF");
    // By default the output sits beside the source; when a name is taken, "(n)" counting from 1
    // goes before the extension.
    EXPECT_EQ(MakeOutputName(src, L"", L".docx", false), dir / L"doc.docx");
    WriteFileBytes(dir / L"doc.docx", "");
    EXPECT_EQ(MakeOutputName(src, L"", L".docx", false), dir / L"doc(1).docx");
    WriteFileBytes(dir / L"doc(1).docx", "");
    EXPECT_EQ(MakeOutputName(src, L"", L".docx", false), dir / L"doc(2).docx");
    // the source itself is never the output
    EXPECT_EQ(MakeOutputName(src, L"", L".pdf", false), dir / L"doc(1).pdf");
    // a folder of the output's name blocks it too
    CreateDirectoryW((dir / L"doc.txt").c_str(), nullptr);
    EXPECT_EQ(MakeOutputName(src, L"", L".txt", false), dir / L"doc(1).txt");
}

TEST(MakeOutputName, ChosenFolder)
{
    TTempDir dir, out;
    std::wstring src = dir / L"report.final.pdf";
    // The folder is passed without a trailing backslash to show that MakeOutputName adds one.
    std::wstring folder = out.Path.substr(0, out.Path.size() - 1);  // no trailing "\"
    // The last flag selects the chosen folder; with false, or with an empty folder, the output
    // goes beside the source. Only the last extension is replaced, so "report.final" is kept.
    EXPECT_EQ(MakeOutputName(src, folder, L".doc", true), out / L"report.final.doc");
    EXPECT_EQ(MakeOutputName(src, folder, L".doc", false), dir / L"report.final.doc");
    EXPECT_EQ(MakeOutputName(src, L"", L".doc", true), dir / L"report.final.doc");
}

TEST(MakeOutputName, FolderOutputs)
{
    TTempDir dir;
    TRegistrySandbox noOffice;  // so the Excel extension is ".xls"
    std::wstring src = dir / L"doc.pdf";
    // ".html" and ".xls" outputs are folders named after the source, each holding a fixed file
    // name; an existing folder pushes the name on to "(1)", "(2)".
    EXPECT_EQ(MakeOutputName(src, L"", L".html", false), dir / L"doc\\index.html");
    CreateDirectoryW((dir / L"doc").c_str(), nullptr);
    EXPECT_EQ(MakeOutputName(src, L"", L".html", false), dir / L"doc(1)\\index.html");
    CreateDirectoryW((dir / L"doc(1)").c_str(), nullptr);
    // "doc" and "doc(1)" both exist, so this output lands in "doc(2)".
    EXPECT_EQ(MakeOutputName(src, L"", L".xls", false), dir / L"doc(2)\\Sheet.xls");
    // a source without extension: its own file must not become the output folder
    std::wstring bare = dir / L"scan";
    WriteFileBytes(bare, "%PDF");
    // The bare source file "scan" already holds that name, so the output folder becomes "scan(1)".
    EXPECT_EQ(MakeOutputName(bare, L"", L".html", false), dir / L"scan(1)\\index.html");
}

// ---- deleting, versions ----------------------------------------------------------------------

TEST(DeleteFolder, RemovesTheContainingFolderOnly)
{
    TTempDir dir;
    std::wstring sub = dir / L"out";
    CreateDirectoryW(sub.c_str(), nullptr);
    WriteFileBytes(sub + L"\\index.html", "<html/>");
    WriteFileBytes(dir / L"keep.txt", "x");
    // DeleteFolder takes a file path and removes the folder containing it, together with the
    // folder's contents; the parent and its other files stay.
    EXPECT_TRUE(DeleteFolder(sub + L"\\index.html"));
    EXPECT_EQ(GetFileAttributesW(sub.c_str()), INVALID_FILE_ATTRIBUTES);
    EXPECT_TRUE(WideFileExists(dir / L"keep.txt"));
    // never a drive root or a bare name
    EXPECT_FALSE(DeleteFolder(L"C:\\index.html"));
    EXPECT_FALSE(DeleteFolder(L"index.html"));
    // Confirms that the refused calls left the system folder in place.
    EXPECT_NE(GetFileAttributesW(L"C:\\windows"), INVALID_FILE_ATTRIBUTES);
}

TEST(VersionStrings, FromTheLogLibrary)
{
    std::wstring dll = HostPath(HEAPLOG_DLL);
    EXPECT_EQ(GetVersionString(dll, L"FileVersion"), L"1.0.0.0");
    EXPECT_EQ(GetShortFileVersion(dll), L"1.0.0");
    EXPECT_EQ(GetVersionString(dll, L"NoSuchValue"), L"");
    EXPECT_EQ(GetVersionString(dll + L".missing", L"FileVersion"), L"");
}

// ---- message boxes and launches (replaced, so nothing blocks or starts) ------------------------

namespace {
// Records each message-box call and returns BoxAnswer, so each test chooses the user's reply.
struct BoxCall { std::wstring text, caption; UINT flags; };
std::vector<BoxCall> Boxes;
int BoxAnswer = IDOK;
int FakeBox(HWND, const String &text, const String &caption, unsigned flags)
{
    Boxes.push_back({text, caption, flags});
    return BoxAnswer;
}

struct ShellCall { std::wstring op, file, params, dir; int show; };
std::vector<ShellCall> Launches;
int ShellAnswer = 42;
int FakeShell(HWND, const wchar_t *op, const wchar_t *file, const wchar_t *params, const wchar_t *dir, int show)
{
    // Null string arguments are stored as empty so recorded calls compare directly; the return
    // value ShellAnswer lets tests mimic launch results.
    Launches.push_back({op ? op : L"", file ? file : L"", params ? params : L"", dir ? dir : L"", show});
    return ShellAnswer;
}

std::vector<std::pair<std::wstring, UINT>> Helps;
HWND WINAPI FakeHelp(HWND, LPCWSTR file, UINT command, DWORD_PTR)
{
    // Records the help file and command; returning no window is enough for the code under test.
    Helps.push_back({file, command});
    return nullptr;
}

class Seams : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The hooks are saved before they are replaced, so TearDown restores them even when a test
        // fails partway through.
        SavedBox = MessageBoxHook;
        SavedShell = ShellExecuteHook;
        SavedHelp = HtmlHelpProc;
        MessageBoxHook = FakeBox;
        ShellExecuteHook = FakeShell;
        HtmlHelpProc = FakeHelp;
        Boxes.clear();
        Launches.clear();
        Helps.clear();
        // ShellAnswer is reset because individual tests change it.
        ShellAnswer = 42;
    }
    void TearDown() override
    {
        MessageBoxHook = SavedBox;
        ShellExecuteHook = SavedShell;
        HtmlHelpProc = SavedHelp;
    }
    TMessageBoxFunc SavedBox;
    TShellExecuteFunc SavedShell;
    THtmlHelpProc SavedHelp;
};
}  // namespace

TEST_F(Seams, MessageBoxFlags)
{
    // Buttons, icon and default button are each an index from 1 to 4 mapped to a flag;
    // out-of-range values (9, 0, 5) fall back to the first choice, and MB_TOPMOST is always added.
    struct Case { int buttons, icon, def; UINT flags; } cases[] = {
        {1, 1, 1, MB_OK | MB_ICONINFORMATION | MB_DEFBUTTON1},
        {2, 2, 2, MB_OKCANCEL | MB_ICONQUESTION | MB_DEFBUTTON2},
        {3, 3, 3, MB_YESNO | MB_ICONERROR | MB_DEFBUTTON3},
        {4, 4, 4, MB_YESNOCANCEL | MB_ICONWARNING | MB_DEFBUTTON4},
        {9, 0, 5, MB_OK | MB_ICONINFORMATION | MB_DEFBUTTON1},
    };
    BoxAnswer = IDNO;
    // The caption comes from the application title, which all tests share, so it is saved and
    // restored.
    String savedTitle = Application->Title();
    Application->SetTitle(L"Brightfold Paperlark");
    for (auto &c : cases) {
        Boxes.clear();
        EXPECT_EQ(ShowMessageBox(L"text", c.buttons, c.icon, c.def), IDNO);
        ASSERT_EQ(Boxes.size(), 1u);
        EXPECT_EQ(Boxes[0].text, L"text");
        EXPECT_EQ(Boxes[0].caption, L"Brightfold Paperlark");
        EXPECT_EQ(Boxes[0].flags, c.flags | MB_TOPMOST) << c.buttons;
    }
    Application->SetTitle(savedTitle);
}

TEST_F(Seams, OpenUrlQuotesOneArgument)
{
    TTempDir dir;
    TRegistrySandbox reg;
    ASSERT_TRUE(reg.Ok);
    // An empty URL returns false without launching anything.
    EXPECT_FALSE(OpenURL(L""));
    EXPECT_TRUE(Launches.empty());

    // no default browser: the fallback, which needs a result above 32
    ShellAnswer = 32;
    EXPECT_FALSE(OpenURL(L"https://example.test/a b"));
    ASSERT_EQ(Launches.size(), 1u);
    EXPECT_EQ(Launches[0].file, L"IEXPLORE.EXE");
    // The URL is passed as a single quoted argument with its spaces kept.
    EXPECT_EQ(Launches[0].params, L"\"https://example.test/a b\"");

    // the default browser from the registry, above 31 is success
    std::wstring browser = dir / L"browser.exe";
    WriteFileBytes(browser, "MZ");
    // The browser path is taken from the first quoted token of the open command.
    TRegistrySandbox::SetString(HKEY_CLASSES_ROOT, L"HTTP\\shell\\open\\command", L"", L"\"" + browser + L"\" -osint -url \"%1\"");
    EXPECT_EQ(GetDefaultBrowser(), browser);
    Launches.clear();
    EXPECT_TRUE(OpenURL(L"https://example.test/?q=\" --evil"));
    ASSERT_EQ(Launches.size(), 1u);
    EXPECT_EQ(Launches[0].file, browser);
    // A double quote inside the URL becomes %22, so it cannot close the quoted argument and add
    // options.
    EXPECT_EQ(Launches[0].params, L"\"https://example.test/?q=%22 --evil\"");
    EXPECT_EQ(Launches[0].show, SW_SHOWNORMAL);

    // An unquoted command line yields no browser.
    TRegistrySandbox::SetString(HKEY_CLASSES_ROOT, L"HTTP\\shell\\open\\command", L"", browser + L" %1");
    EXPECT_EQ(GetDefaultBrowser(), L"");
}

TEST_F(Seams, OpenDocumentAndHelp)
{
    TRegistrySandbox reg;
    // An .html document opens through the fixed browser executable, with the path quoted.
    OpenDocument(L"C:\\out\\doc\\index.html");
    ASSERT_EQ(Launches.size(), 1u);
    EXPECT_EQ(Launches[0].file, L"IEXPLORE.EXE");
    EXPECT_EQ(Launches[0].params, L"\"C:\\out\\doc\\index.html\"");

    Launches.clear();
    // For a PDF, a result of 2 from the plain "Open" counts as failure and triggers a second
    // launch of a fixed reader with the quoted path.
    ShellAnswer = 2;  // no program for the document
    OpenDocument(L"C:\\in\\my file.pdf");
    ASSERT_EQ(Launches.size(), 2u);
    EXPECT_EQ(Launches[0].op, L"Open");
    EXPECT_EQ(Launches[0].file, L"C:\\in\\my file.pdf");
    EXPECT_EQ(Launches[0].show, SW_SHOWMAXIMIZED);
    EXPECT_EQ(Launches[1].file, L"acrord32.exe");
    EXPECT_EQ(Launches[1].params, L"\"C:\\in\\my file.pdf\"");

    Launches.clear();
    // For other document types no second launch follows, even when the first one fails.
    OpenDocument(L"C:\\in\\doc.docx");
    EXPECT_EQ(Launches.size(), 1u);

    ShowHelp(ProgramFolder + L"User Guide.chm::/index.htm");
    ASSERT_EQ(Helps.size(), 1u);
    EXPECT_EQ(Helps[0].first, ProgramFolder + L"User Guide.chm::/index.htm");
    // Help is opened with command value 1 and the full file-plus-topic string unchanged.
    EXPECT_EQ(Helps[0].second, 1u);
}

TEST_F(Seams, RegisterComServerRunsTheSystemTool)
{
    TTempDir dir;
    std::wstring server = dir / L"qsFolio.dll";
    WriteFileBytes(server, "MZ");
    // Registration runs the system registration tool hidden, with "/s" and the quoted server path;
    // only the end of the executable path is checked, since the system folder differs between
    // machines.
    RegisterComServer(server);
    ASSERT_EQ(Launches.size(), 1u);
    std::wstring file = Launches[0].file;
    EXPECT_TRUE(file.size() > 13 && _wcsicmp(file.substr(file.size() - 13).c_str(), L"\\regsvr32.exe") == 0);
    EXPECT_EQ(Launches[0].params.substr(0, 4), L"/s \"");
    EXPECT_EQ(Launches[0].params.back(), L'"');
    EXPECT_EQ(Launches[0].show, SW_HIDE);
}

TEST_F(Seams, OpenFolderFallsBackToMyDocuments)
{
    TTempDir dir;
    // An existing folder is opened with "Open" and passed as the working directory, shown
    // maximised; a missing one falls back to GetMyDocumentsDir.
    OpenFolder(dir.Path);
    ASSERT_EQ(Launches.size(), 1u);
    EXPECT_EQ(Launches[0].op, L"Open");
    EXPECT_EQ(Launches[0].dir, dir.Path);
    EXPECT_EQ(Launches[0].show, SW_SHOWMAXIMIZED);
    Launches.clear();
    OpenFolder(dir / L"no such folder");
    ASSERT_EQ(Launches.size(), 1u);
    EXPECT_EQ(Launches[0].dir, GetMyDocumentsDir());
}

TEST(DroppedFiles, InDropOrder)
{
    // The third name is over 300 characters, beyond MAX_PATH, so truncation of long names would
    // show.
    std::vector<std::wstring> names = {L"C:\\in\\b.pdf", L"C:\\in\\a file.pdf", L"D:\\" + std::wstring(300, L'x') + L".pdf"};
    std::wstring block;
    // Builds a DROPFILES block by hand: wide names each ended by a null, the list ended by one
    // more null, placed right after the header as pFiles states.
    for (auto &n : names) block += n + L'\0';
    block += L'\0';
    HGLOBAL mem = GlobalAlloc(GHND, sizeof(DROPFILES) + block.size() * sizeof(wchar_t));
    auto *df = static_cast<DROPFILES *>(GlobalLock(mem));
    df->pFiles = sizeof(DROPFILES);
    df->fWide = TRUE;
    memcpy(reinterpret_cast<char *>(df) + sizeof(DROPFILES), block.data(), block.size() * sizeof(wchar_t));
    GlobalUnlock(mem);

    TStringList list;
    // The old entry checks that GetDroppedFiles clears the list before adding names in drop order.
    list.Add(L"old entry");
    GetDroppedFiles(static_cast<HDROP>(mem), list);
    ASSERT_EQ(list.Count(), 3);
    for (int i = 0; i < 3; ++i) EXPECT_EQ(list.Get(i), names[i]);
    GlobalFree(mem);
}

TEST(Platform, IsWinNT6FollowsTheSystemsOwnVersionNumber)
{
    // The major version the kernel keeps in its shared data page, which no compatibility layer
    // rewrites: 6 for Vista to 8.1, 10 for Windows 10 and 11.
    const ULONG major = *reinterpret_cast<const volatile ULONG *>(0x7FFE026C);
    // Rejects an implausible read before comparing it with IsWinNT6.
    ASSERT_GE(major, 5u);
    EXPECT_EQ(IsWinNT6(), major == 6) << "major version " << major;
}
