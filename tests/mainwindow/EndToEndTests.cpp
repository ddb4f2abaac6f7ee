// Paperlark.exe from a scratch copy of its folder, driven from outside as a user would: windows
// found by class and process, buttons clicked, message boxes answered, list cells read across the
// process boundary. Every wait is bounded.
#include "TestFiles.h"
#include "WinTest.h"
#include <windows.h>
#include <commctrl.h>
#include <gtest/gtest.h>
#include <cstdio>
#include <functional>
#include <set>
#include <string>
#include <vector>

namespace {

using std::wstring;

// Turns the forward slashes of build-supplied paths into backslashes, so that later joins with
// L"\\" give one separator style throughout the Win32 calls.
wstring Native(wstring p)
{
    for (auto &c : p)
        if (c == L'/') c = L'\\';
    return p;
}

// The empty L"" literal joins with each narrow string macro from the build to form a wide literal.
const wstring kProgram = Native(L"" PAPERLARK_EXE);
const wstring kEngineDir = Native(L"" ENGINE_DIR);
const wstring kSkinDir = Native(L"" SKIN_DIR);
const wstring kAssets = Native(L"" ASSETS_DIR);
const wstring kFixtures = Native(L"" FIXTURE_DIR);

// Copies a folder recursively and overwrites existing target files (FALSE to CopyFileW). A missing
// source leaves only the empty target folder. Errors from single copies or subfolder creation are
// ignored.
void CopyTree(const wstring &From, const wstring &To)
{
    CreateDirectoryW(To.c_str(), nullptr);
    WIN32_FIND_DATAW fd;
    HANDLE h = FindFirstFileW((From + L"\\*").c_str(), &fd);
    if (h == INVALID_HANDLE_VALUE) return;
    do {
        wstring n = fd.cFileName;
        // Skipping the self and parent entries keeps the recursion from climbing or looping.
        if (n == L"." || n == L"..") continue;
        if (fd.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)
            CopyTree(From + L"\\" + n, To + L"\\" + n);
        else
            CopyFileW((From + L"\\" + n).c_str(), (To + L"\\" + n).c_str(), FALSE);
    } while (FindNextFileW(h, &fd));
    FindClose(h);
}

// Reads the whole file as raw bytes. A file that cannot be opened gives an empty string, so a
// caller's find or rfind check then fails instead of crashing.
std::string ReadAll(const wstring &Path)
{
    std::string s;
    FILE *f = _wfopen(Path.c_str(), L"rb");
    if (!f) return s;
    char buf[4096];
    size_t n;
    while ((n = fread(buf, 1, sizeof buf, f)) > 0) s.append(buf, n);
    fclose(f);
    return s;
}

// Pumps nothing (the program is another process): polls in short slices until Done or the timeout.
bool Within(unsigned Ms, const std::function<bool()> &Done)
{
    // The deadline is fixed once, so time spent inside Done counts against Ms.
    ULONGLONG end = GetTickCount64() + Ms;
    do {
        if (Done()) return true;
        Sleep(20);
    } while (GetTickCount64() < end);
    // One last check after the deadline, so a condition met during the final sleep still counts.
    return Done();
}

// EnumWindows / EnumChildWindows with a callable (false stops); the callbacks are stdcall on i686.
using TVisit = std::function<bool(HWND)>;
// The LPARAM carries the address of the TVisit parameter of EachTop or EachChild. That object
// lives until the enumeration returns, and the enumeration runs synchronously, so the pointer
// stays valid for every callback.
BOOL CALLBACK VisitProc(HWND W, LPARAM P) { return (*reinterpret_cast<TVisit *>(P))(W) ? TRUE : FALSE; }
void EachTop(TVisit Visit) { EnumWindows(VisitProc, reinterpret_cast<LPARAM>(&Visit)); }
void EachChild(HWND Parent, TVisit Visit) { EnumChildWindows(Parent, VisitProc, reinterpret_cast<LPARAM>(&Visit)); }

// The search criteria and the result of TopWindow. Found stays null when no window matches.
struct TFind {
    DWORD Pid;
    wstring Class;
    HWND Found = nullptr;
};

// A visible top-level window of the process with that class ("" any).
HWND TopWindow(DWORD Pid, const wstring &Class)
{
    // EnumWindows visits top-level windows in Z order, so the first match wins. Hidden windows and
    // windows of other processes are skipped.
    TFind f{Pid, Class};
    EachTop([&](HWND w) {
        DWORD pid = 0;
        GetWindowThreadProcessId(w, &pid);
        if (pid != f.Pid || !IsWindowVisible(w)) return true;
        wchar_t cls[128];
        // The class name goes into a 128-character buffer. A longer name is truncated and so never
        // equals Class.
        GetClassNameW(w, cls, 128);
        if (!f.Class.empty() && f.Class != cls) return true;
        f.Found = w;
        return false;
    });
    return f.Found;
}

// Finds the first descendant, not only a direct child, whose class equals Class exactly. When Text
// is non-empty, its caption must also match exactly. Returns null otherwise.
HWND Child(HWND Parent, const wstring &Class, const wstring &Text = L"")
{
    struct T {
        wstring Class, Text;
        HWND Found;
    } t{Class, Text, nullptr};
    EachChild(Parent, [&](HWND w) {
        wchar_t cls[128], text[256];
        GetClassNameW(w, cls, 128);
        GetWindowTextW(w, text, 256);
        if (t.Class == cls && (t.Text.empty() || t.Text == text)) {
            t.Found = w;
            return false;
        }
        return true;
    });
    return t.Found;
}

wstring BoxText(HWND Box)
{
    // Reads the text of the child with id 0xFFFF, and gives an empty string when the box has no
    // such child. Other helpers use that child's presence to tell message boxes apart from the
    // Open dialog.
    HWND s = GetDlgItem(Box, 0xFFFF);
    wchar_t text[1024] = L"";
    if (s) GetWindowTextW(s, text, 1024);
    return text;
}

// A message box of the process whose text contains Part.
HWND WaitBox(DWORD Pid, const wstring &Part, unsigned Ms = 60000)
{
    // Each poll looks only at the first visible dialog-class window of the process. Part is
    // matched as a case-sensitive substring. Returns null after Ms.
    HWND found = nullptr;
    Within(Ms, [&] {
        HWND b = TopWindow(Pid, L"#32770");
        if (b && BoxText(b).find(Part) != wstring::npos) found = b;
        return found != nullptr;
    });
    return found;
}

void Click(HWND Control)
{
    RECT r;
    GetClientRect(Control, &r);
    // The point is client-relative and at the centre. For example, an 80x24 button is clicked at
    // (40,12). The messages are posted, so Click returns at once even when the click opens a modal
    // box.
    LPARAM at = MAKELPARAM((r.right - r.left) / 2, (r.bottom - r.top) / 2);
    PostMessageW(Control, WM_MOUSEMOVE, 0, at);
    PostMessageW(Control, WM_LBUTTONDOWN, MK_LBUTTON, at);
    PostMessageW(Control, WM_LBUTTONUP, 0, at);
}

// A list cell of another process, read through memory of that process.
wstring CellText(HANDLE Process, HWND List, int Row, int Column)
{
    // One remote block holds the LVITEMW followed by its text buffer. The list control
    // dereferences pszText inside its own process, so both must live there. 512 wide characters
    // fill exactly the 1024 bytes after the struct.
    void *remote = VirtualAllocEx(Process, nullptr, sizeof(LVITEMW) + 1024, MEM_COMMIT, PAGE_READWRITE);
    if (!remote) return L"";
    LVITEMW item{};
    item.iSubItem = Column;
    item.cchTextMax = 512;
    item.pszText = reinterpret_cast<LPWSTR>(static_cast<char *>(remote) + sizeof(LVITEMW));
    WriteProcessMemory(Process, remote, &item, sizeof item, nullptr);
    SendMessageW(List, LVM_GETITEMTEXTW, Row, reinterpret_cast<LPARAM>(remote));
    wchar_t text[512] = L"";
    // Reads one character less than the local buffer, so text[511] stays zero and the result is
    // terminated even when the remote text fills the buffer.
    ReadProcessMemory(Process, item.pszText, text, sizeof text - sizeof(wchar_t), nullptr);
    // The block is freed on every call, so the many polling reads in the tests do not pile up
    // allocations.
    VirtualFreeEx(Process, remote, 0, MEM_RELEASE);
    return text;
}

// The Convert button has no caption: the lowest of the visible captionless buttons.
HWND ConvertButton(HWND Main)
{
    // Compares screen bottom edges with a strict greater-than, so on a tie the first button
    // enumerated stays chosen.
    struct T {
        HWND Best = nullptr;
        LONG Bottom = -1;
    } t;
    EachChild(Main, [&](HWND w) {
        wchar_t cls[64], text[64];
        GetClassNameW(w, cls, 64);
        GetWindowTextW(w, text, 64);
        RECT r;
        GetWindowRect(w, &r);
        if (wstring(cls) == L"TFSButton" && text[0] == 0 && IsWindowVisible(w) && r.bottom > t.Bottom) {
            t.Best = w;
            t.Bottom = r.bottom;
        }
        return true;
    });
    return t.Best;
}

// Adds files through the program's real Open dialog: "Add Files", the names typed, OK. The list
// window once it shows Count rows, or null.
HWND AddThroughOpenDialog(DWORD Pid, HWND Main, const wstring &Names, int Count)
{
    // The caption must match exactly, including the trailing spaces.
    HWND add = Child(Main, L"TFSButton", L"Add Files ...  ");
    if (!add) return nullptr;
    Click(add);
    HWND open = nullptr;
    if (!Within(20000, [&] {
            HWND d = TopWindow(Pid, L"#32770");
            // The Open dialog is told apart from a message box by the missing 0xFFFF child.
            if (d && !GetDlgItem(d, 0xFFFF)) open = d;
            return open != nullptr;
        }))
        return nullptr;
    // Falls back to the first Edit descendant when the child with that id is absent.
    HWND name = GetDlgItem(open, 0x47C);
    if (!name) name = Child(open, L"Edit");
    if (!name) return nullptr;
    // Names are relative, quoted file names. They resolve against the dialog's folder, and
    // WriteConfig points InitDir at Src.
    SendMessageW(name, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(Names.c_str()));
    PostMessageW(open, WM_COMMAND, IDOK, 0);
    HWND list = nullptr;
    Within(60000, [&] {
        list = Child(Main, L"TFSListView");
        // The row count must equal Count exactly. A list that shows some other number of rows
        // keeps the wait going.
        return list && IsWindowVisible(list) && SendMessageW(list, LVM_GETITEMCOUNT, 0, 0) == Count;
    });
    // Checked again because the result of Within is discarded, so a timeout gives null even when a
    // list exists.
    return list && SendMessageW(list, LVM_GETITEMCOUNT, 0, 0) == Count ? list : nullptr;
}

// Message boxes of the process that stand at once.
int OpenBoxes(DWORD Pid)
{
    // Unlike WaitBox, this counts every standing message box of the process, not only the first
    // one in Z order.
    int n = 0;
    EachTop([&](HWND w) {
        DWORD pid = 0;
        GetWindowThreadProcessId(w, &pid);
        wchar_t cls[32];
        GetClassNameW(w, cls, 32);
        if (pid == Pid && IsWindowVisible(w) && wstring(cls) == L"#32770" && GetDlgItem(w, 0xFFFF)) ++n;
        return true;
    });
    return n;
}

// The window's thread answers within Ms (a dead or stuck thread does not).
bool Answers(HWND Wnd, unsigned Ms = 5000)
{
    DWORD_PTR r = 0;
    // WM_NULL does nothing, so the reply only proves that the thread pumps messages.
    // SMTO_ABORTIFHUNG returns early for a thread the system already considers hung.
    return IsWindow(Wnd) && SendMessageTimeoutW(Wnd, WM_NULL, 0, 0, SMTO_ABORTIFHUNG, Ms, &r) != 0;
}

size_t CountOf(const std::string &Text, const std::string &Part)
{
    size_t n = 0;
    // Counts non-overlapping occurrences, because the search resumes after each match. For
    // example, "aaaa" with "aa" gives 2.
    for (size_t at = Text.find(Part); at != std::string::npos; at = Text.find(Part, at + Part.size())) ++n;
    return n;
}

// Each test gets fresh App, Src and Out temporary folders. SetUp lays out the program folder the
// executable is run from (engine DLL, plugins, Skin\Default, Languages) and writes Config.ini.
// Every Start is recorded, so TearDown can end leftover processes even after a failed ASSERT.
class Program : public testing::Test {
protected:
    void SetUp() override
    {
        CopyFileW(kProgram.c_str(), (App / L"Paperlark.exe").c_str(), FALSE);
        CopyFileW((kEngineDir + L"\\qsFolio.dll").c_str(), (App / L"qsFolio.dll").c_str(), FALSE);
        CopyTree(kEngineDir + L"\\plugins", App / L"plugins");
        CreateDirectoryW((App / L"Skin").c_str(), nullptr);
        CopyTree(kSkinDir, App / L"Skin\\Default");
        CopyTree(kAssets + L"\\Languages", App / L"Languages");
        WriteConfig(L"1");
    }
    void TearDown() override
    {
        for (auto &p : Started) {
            // A zero wait only tests whether the process still runs. A survivor is terminated,
            // then given up to 5 s to go before its handles are closed.
            if (WaitForSingleObject(p.hProcess, 0) == WAIT_TIMEOUT) TerminateProcess(p.hProcess, 9);
            WaitForSingleObject(p.hProcess, 5000);
            CloseHandle(p.hProcess);
            CloseHandle(p.hThread);
        }
    }
    void WriteConfig(const wstring &CustomPath)
    {
        // The mutex name includes this test runner's process id, so it differs between concurrent
        // runs of the suite.
        std::string ini = "[OTHER]\r\nProductID=417\r\nLanguage=English\r\nMutexName=QS_Paperlark_e2e_" +
                          std::to_string(GetCurrentProcessId()) + "\r\nSupportUpdate=0\r\n";
        // InitDir gets Src.Path without its final character.
        // AddsThroughTheOpenDialogConvertsAndExits later looks for the full Src.Path, so a match
        // there shows that the program wrote the value back.
        std::string src(Src.Path.begin(), Src.Path.end() - 1);
        ini += "InitDir=" + src + "\r\n[OUTPUT]\r\nCustomPath=" + std::string(CustomPath.begin(), CustomPath.end()) +
               "\r\nCustomDir=" + std::string(Out.Path.begin(), Out.Path.end()) + "\r\n";
        App.Write(L"Config.ini", ini);
    }
    PROCESS_INFORMATION Start(const wstring &Args = L"")
    {
        // The executable path is quoted so spaces survive. The working directory is App, beside
        // the copied files.
        wstring cmd = L"\"" + (App / L"Paperlark.exe") + L"\"" + (Args.empty() ? L"" : L" " + Args);
        STARTUPINFOW si{};
        si.cb = sizeof si;
        PROCESS_INFORMATION pi{};
        // CreateProcessW may write into the command line, hence the mutable cmd.data(). EXPECT
        // rather than ASSERT means a failed start still records zeroed handles.
        EXPECT_TRUE(CreateProcessW(nullptr, cmd.data(), nullptr, nullptr, FALSE, 0, nullptr, App.Path.c_str(), &si, &pi));
        Started.push_back(pi);
        return pi;
    }
    DWORD ExitCode(const PROCESS_INFORMATION &P, unsigned Ms)
    {
        // A timeout also yields STILL_ACTIVE, so a caller's comparison with 0 fails both for a
        // hung program and for a nonzero exit.
        if (WaitForSingleObject(P.hProcess, Ms) != WAIT_OBJECT_0) return STILL_ACTIVE;
        DWORD code = 0;
        GetExitCodeProcess(P.hProcess, &code);
        return code;
    }
    // The main window of a started program (null when it never shows).
    HWND MainWindowOf(const PROCESS_INFORMATION &P)
    {
        HWND main = nullptr;
        Within(60000, [&] { return (main = TopWindow(P.dwProcessId, L"TfrmMainEx")) != nullptr; });
        return main;
    }
    // Closes the main window, answers the exit question Yes and waits for the program to end:
    // its exit code, or STILL_ACTIVE.
    DWORD CloseAnsweringYes(const PROCESS_INFORMATION &P, HWND Main)
    {
        PostMessageW(Main, WM_CLOSE, 0, 0);
        // The exit question is found by the case-sensitive substring "exit". Without it, nothing
        // is answered and STILL_ACTIVE comes back.
        HWND exitBox = WaitBox(P.dwProcessId, L"exit", 20000);
        if (!exitBox) return STILL_ACTIVE;
        PostMessageW(exitBox, WM_COMMAND, IDYES, 0);
        return ExitCode(P, 30000);
    }
    wstring SrcCopy(const wstring &Fixture, const wstring &Name)
    {
        // Returns the full path of the copy in Src under its new name.
        CopyFileW((kFixtures + L"\\" + Fixture).c_str(), (Src / Name).c_str(), FALSE);
        return Src / Name;
    }

    TTempDir App, Src, Out;
    std::vector<PROCESS_INFORMATION> Started;
};

TEST_F(Program, SecondStartEndsAtOnceAndRestoresTheMinimisedFirst)
{
    auto first = Start();
    HWND main = nullptr;
    // Polls for the main window of the first instance before minimising it, because ShowWindow
    // needs a real handle.
    ASSERT_TRUE(Within(60000, [&] { return (main = TopWindow(first.dwProcessId, L"TfrmMainEx")) != nullptr; }));
    ShowWindow(main, SW_MINIMIZE);
    ASSERT_TRUE(Within(5000, [&] { return IsIconic(main) != 0; }));
    auto second = Start();
    // A second instance must end with code 0 within 5 s, and the minimised first window must then
    // be restored.
    EXPECT_EQ(ExitCode(second, 2000 + 3000), 0u) << "a second start ends within 2 s (plus start-up under load)";
    EXPECT_TRUE(Within(5000, [&] { return !IsIconic(main); }));
    PostMessageW(main, WM_CLOSE, 0, 0);
    EXPECT_EQ(ExitCode(first, 20000), 0u);
}

TEST_F(Program, SingleFileConvertsBesideTheSourceAndEnds)
{
    // The upper-case extension checks that the output is still named x.doc beside the source, in
    // Src rather than Out.
    wstring src = SrcCopy(L"plain.pdf", L"x.PDF");
    auto p = Start(L"\"" + src + L"\"");
    // "?" matches any box of the process whose text holds a question mark.
    HWND box = WaitBox(p.dwProcessId, L"?", 90000);
    ASSERT_TRUE(box) << "the finished question";
    EXPECT_TRUE(TopWindow(p.dwProcessId, L"TfrmRightConvert") != nullptr);
    EXPECT_FALSE(TopWindow(p.dwProcessId, L"TfrmMainEx")) << "the main window stays hidden";
    PostMessageW(box, WM_COMMAND, IDNO, 0);
    EXPECT_EQ(ExitCode(p, 20000), 0u);
    EXPECT_NE(GetFileAttributesW((Src / L"x.doc").c_str()), INVALID_FILE_ATTRIBUTES);
    std::string ini = ReadAll(App / L"Config.ini");
    // CustomPath=1, as written in SetUp, must survive the run.
    EXPECT_NE(ini.find("CustomPath=1"), std::string::npos) << ini;
}

TEST_F(Program, AddsThroughTheOpenDialogConvertsAndExits)
{
    SrcCopy(L"plain.pdf", L"a.pdf");
    SrcCopy(L"columns.pdf", L"b.pdf");
    auto p = Start();
    HWND main = MainWindowOf(p);
    ASSERT_TRUE(main);
    HWND list = AddThroughOpenDialog(p.dwProcessId, main, L"\"a.pdf\" \"b.pdf\"", 2);
    ASSERT_TRUE(list);
    HANDLE proc = OpenProcess(PROCESS_VM_OPERATION | PROCESS_VM_READ | PROCESS_VM_WRITE, FALSE, p.dwProcessId);
    ASSERT_TRUE(proc);
    // Column 1 holds the source name. Column 5 holds the output name once a row is done.
    EXPECT_EQ(CellText(proc, list, 0, 1), L"a.pdf");
    EXPECT_EQ(CellText(proc, list, 1, 1), L"b.pdf");

    HWND convert = ConvertButton(main);
    ASSERT_TRUE(convert);
    Click(convert);
    HWND done = WaitBox(p.dwProcessId, L"Finished", 120000);
    ASSERT_TRUE(done);
    PostMessageW(done, WM_COMMAND, IDOK, 0);
    EXPECT_TRUE(Within(10000, [&] { return CellText(proc, list, 0, 5) == L"a.doc"; })) << CellText(proc, list, 0, 5);
    EXPECT_EQ(CellText(proc, list, 1, 5), L"b.doc");
    // The documents carry the fixtures' sentences.
    std::string rtf = ReadAll(Out / L"a.doc");
    // rfind from position 0 returning 0 is a starts-with test for the RTF header.
    EXPECT_EQ(rtf.rfind("{\\rtf", 0), 0u);
    EXPECT_NE(rtf.find("Alpha bravo charlie delta echo foxtrot golf hotel."), std::string::npos);
    EXPECT_NE(ReadAll(Out / L"b.doc").find("Left column words start"), std::string::npos);
    CloseHandle(proc);

    EXPECT_EQ(CloseAnsweringYes(p, main), 0u);
    std::string ini = ReadAll(App / L"Config.ini");
    std::string src(Src.Path.begin(), Src.Path.end());
    EXPECT_NE(ini.find("InitDir=" + src), std::string::npos) << ini;
}

// The long fixture's page count and how often long.pdf went into it.
struct THeavy {
    int Pages = 0, LongTimes = 0;
};
THeavy HeavyFixture()
{
    THeavy h;
    // heavy.txt holds two whitespace-separated integers. A missing file leaves both at 0, which
    // fails the later Pages assertion.
    std::sscanf(ReadAll(kFixtures + L"\\heavy.txt").c_str(), "%d %d", &h.Pages, &h.LongTimes);
    return h;
}

int CellNumber(HANDLE Process, HWND List, int Row)
{
    wstring t = CellText(Process, List, Row, 5);
    // Gives -1 for empty or non-digit text. For example, "42" gives 42 and "h1.doc" gives -1, so
    // callers can tell a numeric column-5 value from the output name.
    return !t.empty() && t.find_first_not_of(L"0123456789") == wstring::npos ? _wtoi(t.c_str()) : -1;
}

// Documents of thousands of pages through the real Open dialog and a click on Convert, watched
// the whole time: the window's thread answers, never more than one box stands, the list is
// repainted as the batch goes on; then every document is complete and the program ends when
// closed.
TEST_F(Program, HeavyBatchConvertsWhileTheWindowStaysAliveThenExits)
{
    THeavy heavy = HeavyFixture();
    ASSERT_GT(heavy.Pages, 2000);
    const wstring names[] = {L"h1.pdf", L"h2.pdf", L"h3.pdf"};
    for (auto &n : names) SrcCopy(L"heavy.pdf", n);
    auto p = Start();
    HWND main = MainWindowOf(p);
    ASSERT_TRUE(main);
    HWND list = AddThroughOpenDialog(p.dwProcessId, main, L"\"h1.pdf\" \"h2.pdf\" \"h3.pdf\"", 3);
    ASSERT_TRUE(list);
    HANDLE proc = OpenProcess(PROCESS_VM_OPERATION | PROCESS_VM_READ | PROCESS_VM_WRITE, FALSE, p.dwProcessId);
    ASSERT_TRUE(proc);
    HWND convert = ConvertButton(main);
    ASSERT_TRUE(convert);
    Click(convert);

    HWND done = nullptr;
    int mostBoxes = 0;
    std::set<std::vector<uint32_t>> looks;
    wintest::TContactSheet sheet(2);
    ULONGLONG start = GetTickCount64(), nextLook = start;
    // Bounded at 10 minutes. Each pass of about 50 ms checks that the thread answers, records the
    // most boxes seen at once and looks for a box whose text is exactly "Finished".
    while (!done && GetTickCount64() - start < 600000) {
        ASSERT_TRUE(Answers(main)) << "the window's thread stopped answering after " << GetTickCount64() - start << " ms";
        mostBoxes = std::max(mostBoxes, OpenBoxes(p.dwProcessId));
        HWND b = TopWindow(p.dwProcessId, L"#32770");
        if (b && BoxText(b) == L"Finished") done = b;
        if (GetTickCount64() >= nextLook) {
            RECT r;
            GetWindowRect(list, &r);
            wintest::TShot shot = wintest::CaptureScreen(TRect(r.left, r.top, r.right, r.bottom));
            // Only pixel sets not seen before are kept. Up to six of them go onto the contact
            // sheet, labelled with the seconds elapsed.
            if (looks.insert(shot.Pixels).second && sheet.Count() < 6)
                sheet.Add(shot, L"after " + std::to_wstring((GetTickCount64() - start) / 1000) + L" s");
            // nextLook advances from its previous value, not from now, so after a slow pass the
            // captures run back to back until they catch up.
            nextLook += 700;
        }
        Sleep(50);
    }
    ASSERT_TRUE(done) << "no Finished box";
    EXPECT_EQ(mostBoxes, 1);
    EXPECT_GE(looks.size(), 3u) << "the list was not repainted while the batch ran";
    sheet.Save(L"mainwindow_heavy_batch.png");
    PostMessageW(done, WM_COMMAND, IDOK, 0);

    for (int i = 0; i < 3; ++i) {
        // "h1.pdf".substr(0,2) gives "h1", so the expected output is "h1.doc".
        wstring out = names[i].substr(0, 2) + L".doc";
        EXPECT_TRUE(Within(10000, [&] { return CellText(proc, list, i, 5) == out; })) << CellText(proc, list, i, 5);
        std::string rtf = ReadAll(Out / out);
        EXPECT_EQ(rtf.rfind("{\\rtf", 0), 0u) << i;
        EXPECT_NE(rtf.find("Alpha bravo charlie delta echo foxtrot golf hotel."), std::string::npos) << i;
        // An exact count equal to LongTimes shows that no page of the long part was dropped or
        // repeated.
        EXPECT_EQ(CountOf(rtf, "Page 300 line 19 of a long document."), (size_t)heavy.LongTimes) << i;
    }
    CloseHandle(proc);
    EXPECT_EQ(CloseAnsweringYes(p, main), 0u);
}

// Cancel in the middle of a long document: the prompt comes while the engine runs; No goes on,
// Yes stops the document within a page and leaves nothing of it behind.
TEST_F(Program, HeavyBatchCancelledMidwayStopsAndLeavesNoPartialFile)
{
    ASSERT_GT(HeavyFixture().Pages, 2000);
    SrcCopy(L"heavy.pdf", L"k1.pdf");
    SrcCopy(L"heavy.pdf", L"k2.pdf");
    auto p = Start();
    HWND main = MainWindowOf(p);
    ASSERT_TRUE(main);
    HWND list = AddThroughOpenDialog(p.dwProcessId, main, L"\"k1.pdf\" \"k2.pdf\"", 2);
    ASSERT_TRUE(list);
    HANDLE proc = OpenProcess(PROCESS_VM_OPERATION | PROCESS_VM_READ | PROCESS_VM_WRITE, FALSE, p.dwProcessId);
    ASSERT_TRUE(proc);
    HWND convert = ConvertButton(main);
    ASSERT_TRUE(convert);
    Click(convert);
    // Waits until row 0 shows a number of at least 5 in column 5, which shows the conversion is
    // under way.
    ASSERT_TRUE(Within(120000, [&] { return CellNumber(proc, list, 0) >= 5; })) << CellText(proc, list, 0, 5);

    // No: the batch goes on from where it paused.
    Click(convert);
    HWND ask = WaitBox(p.dwProcessId, L"stop the conversion", 10000);
    ASSERT_TRUE(ask) << "no stop prompt";
    int before = CellNumber(proc, list, 0);
    PostMessageW(ask, WM_COMMAND, IDNO, 0);
    // now < 0 also counts as progress, because the cell may have switched to the output name.
    EXPECT_TRUE(Within(60000, [&] { int now = CellNumber(proc, list, 0); return now > before || now < 0; }));
    ASSERT_TRUE(Answers(main));

    // Yes, while a document is being converted.
    int row = -1;
    // Keeps the last row whose column 5 shows a number below 85. A later row overrides an earlier
    // one.
    ASSERT_TRUE(Within(120000, [&] {
        for (int r = 0; r < 2; ++r)
            if (CellNumber(proc, list, r) >= 0 && CellNumber(proc, list, r) < 85) row = r;
        return row >= 0;
    }));
    Click(convert);
    ask = WaitBox(p.dwProcessId, L"stop the conversion", 10000);
    ASSERT_TRUE(ask) << "no stop prompt";
    PostMessageW(ask, WM_COMMAND, IDYES, 0);
    // The stopped row's column 5 must become empty.
    EXPECT_TRUE(Within(20000, [&] { return CellText(proc, list, row, 5).empty(); })) << CellText(proc, list, row, 5);
    wstring stopped = row == 0 ? L"k1.doc" : L"k2.doc";
    EXPECT_TRUE(Within(10000, [&] { return GetFileAttributesW((Out / stopped).c_str()) == INVALID_FILE_ATTRIBUTES; }));
    // Neither the document nor a ".part" file of it may remain in Out.
    EXPECT_EQ(GetFileAttributesW((Out / (stopped + L".part")).c_str()), INVALID_FILE_ATTRIBUTES);
    // A document finished before the stop stays, complete.
    if (row == 1) {
        EXPECT_EQ(CellText(proc, list, 0, 5), L"k1.doc");
        EXPECT_NE(ReadAll(Out / L"k1.doc").find("Page 300 line 19 of a long document."), std::string::npos);
    }
    // A 2 s wait for a "Finished" box must come back null.
    EXPECT_FALSE(WaitBox(p.dwProcessId, L"Finished", 2000)) << "a stopped batch is not finished";
    ASSERT_TRUE(Answers(main));
    CloseHandle(proc);

    EXPECT_EQ(CloseAnsweringYes(p, main), 0u);
}

}  // namespace
