// Paperlark.exe from a scratch copy of its folder, driven from outside as a user would: windows
// found by class and process, buttons clicked, message boxes answered, list cells read across the
// process boundary. Every wait is bounded.
#include "TestFiles.h"
#include <windows.h>
#include <commctrl.h>
#include <gtest/gtest.h>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

namespace {

using std::wstring;

wstring Native(wstring p)
{
    for (auto &c : p)
        if (c == L'/') c = L'\\';
    return p;
}

const wstring kProgram = Native(L"" PAPERLARK_EXE);
const wstring kEngineDir = Native(L"" ENGINE_DIR);
const wstring kSkinDir = Native(L"" SKIN_DIR);
const wstring kAssets = Native(L"" ASSETS_DIR);
const wstring kFixtures = Native(L"" FIXTURE_DIR);

void CopyTree(const wstring &From, const wstring &To)
{
    CreateDirectoryW(To.c_str(), nullptr);
    WIN32_FIND_DATAW fd;
    HANDLE h = FindFirstFileW((From + L"\\*").c_str(), &fd);
    if (h == INVALID_HANDLE_VALUE) return;
    do {
        wstring n = fd.cFileName;
        if (n == L"." || n == L"..") continue;
        if (fd.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)
            CopyTree(From + L"\\" + n, To + L"\\" + n);
        else
            CopyFileW((From + L"\\" + n).c_str(), (To + L"\\" + n).c_str(), FALSE);
    } while (FindNextFileW(h, &fd));
    FindClose(h);
}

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
    ULONGLONG end = GetTickCount64() + Ms;
    do {
        if (Done()) return true;
        Sleep(20);
    } while (GetTickCount64() < end);
    return Done();
}

// EnumWindows / EnumChildWindows with a callable (false stops); the callbacks are stdcall on i686.
using TVisit = std::function<bool(HWND)>;
BOOL CALLBACK VisitProc(HWND W, LPARAM P) { return (*reinterpret_cast<TVisit *>(P))(W) ? TRUE : FALSE; }
void EachTop(TVisit Visit) { EnumWindows(VisitProc, reinterpret_cast<LPARAM>(&Visit)); }
void EachChild(HWND Parent, TVisit Visit) { EnumChildWindows(Parent, VisitProc, reinterpret_cast<LPARAM>(&Visit)); }

struct TFind {
    DWORD Pid;
    wstring Class;
    HWND Found = nullptr;
};

// A visible top-level window of the process with that class ("" any).
HWND TopWindow(DWORD Pid, const wstring &Class)
{
    TFind f{Pid, Class};
    EachTop([&](HWND w) {
        DWORD pid = 0;
        GetWindowThreadProcessId(w, &pid);
        if (pid != f.Pid || !IsWindowVisible(w)) return true;
        wchar_t cls[128];
        GetClassNameW(w, cls, 128);
        if (!f.Class.empty() && f.Class != cls) return true;
        f.Found = w;
        return false;
    });
    return f.Found;
}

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
    HWND s = GetDlgItem(Box, 0xFFFF);
    wchar_t text[1024] = L"";
    if (s) GetWindowTextW(s, text, 1024);
    return text;
}

// A message box of the process whose text contains Part.
HWND WaitBox(DWORD Pid, const wstring &Part, unsigned Ms = 60000)
{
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
    LPARAM at = MAKELPARAM((r.right - r.left) / 2, (r.bottom - r.top) / 2);
    PostMessageW(Control, WM_MOUSEMOVE, 0, at);
    PostMessageW(Control, WM_LBUTTONDOWN, MK_LBUTTON, at);
    PostMessageW(Control, WM_LBUTTONUP, 0, at);
}

// A list cell of another process, read through memory of that process.
wstring CellText(HANDLE Process, HWND List, int Row, int Column)
{
    void *remote = VirtualAllocEx(Process, nullptr, sizeof(LVITEMW) + 1024, MEM_COMMIT, PAGE_READWRITE);
    if (!remote) return L"";
    LVITEMW item{};
    item.iSubItem = Column;
    item.cchTextMax = 512;
    item.pszText = reinterpret_cast<LPWSTR>(static_cast<char *>(remote) + sizeof(LVITEMW));
    WriteProcessMemory(Process, remote, &item, sizeof item, nullptr);
    SendMessageW(List, LVM_GETITEMTEXTW, Row, reinterpret_cast<LPARAM>(remote));
    wchar_t text[512] = L"";
    ReadProcessMemory(Process, item.pszText, text, sizeof text - sizeof(wchar_t), nullptr);
    VirtualFreeEx(Process, remote, 0, MEM_RELEASE);
    return text;
}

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
            if (WaitForSingleObject(p.hProcess, 0) == WAIT_TIMEOUT) TerminateProcess(p.hProcess, 9);
            WaitForSingleObject(p.hProcess, 5000);
            CloseHandle(p.hProcess);
            CloseHandle(p.hThread);
        }
    }
    void WriteConfig(const wstring &CustomPath)
    {
        std::string ini = "[OTHER]\r\nProductID=417\r\nLanguage=English\r\nMutexName=QS_Paperlark_e2e_" +
                          std::to_string(GetCurrentProcessId()) + "\r\nSupportUpdate=0\r\n";
        std::string src(Src.Path.begin(), Src.Path.end() - 1);
        ini += "InitDir=" + src + "\r\n[OUTPUT]\r\nCustomPath=" + std::string(CustomPath.begin(), CustomPath.end()) +
               "\r\nCustomDir=" + std::string(Out.Path.begin(), Out.Path.end()) + "\r\n";
        App.Write(L"Config.ini", ini);
    }
    PROCESS_INFORMATION Start(const wstring &Args = L"")
    {
        wstring cmd = L"\"" + (App / L"Paperlark.exe") + L"\"" + (Args.empty() ? L"" : L" " + Args);
        STARTUPINFOW si{};
        si.cb = sizeof si;
        PROCESS_INFORMATION pi{};
        EXPECT_TRUE(CreateProcessW(nullptr, cmd.data(), nullptr, nullptr, FALSE, 0, nullptr, App.Path.c_str(), &si, &pi));
        Started.push_back(pi);
        return pi;
    }
    DWORD ExitCode(const PROCESS_INFORMATION &P, unsigned Ms)
    {
        if (WaitForSingleObject(P.hProcess, Ms) != WAIT_OBJECT_0) return STILL_ACTIVE;
        DWORD code = 0;
        GetExitCodeProcess(P.hProcess, &code);
        return code;
    }
    wstring SrcCopy(const wstring &Fixture, const wstring &Name)
    {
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
    ASSERT_TRUE(Within(60000, [&] { return (main = TopWindow(first.dwProcessId, L"TfrmMainEx")) != nullptr; }));
    ShowWindow(main, SW_MINIMIZE);
    ASSERT_TRUE(Within(5000, [&] { return IsIconic(main) != 0; }));
    auto second = Start();
    EXPECT_EQ(ExitCode(second, 2000 + 3000), 0u) << "a second start ends within 2 s (plus start-up under load)";
    EXPECT_TRUE(Within(5000, [&] { return !IsIconic(main); }));
    PostMessageW(main, WM_CLOSE, 0, 0);
    EXPECT_EQ(ExitCode(first, 20000), 0u);
}

TEST_F(Program, SingleFileConvertsBesideTheSourceAndEnds)
{
    wstring src = SrcCopy(L"plain.pdf", L"x.PDF");
    auto p = Start(L"\"" + src + L"\"");
    HWND box = WaitBox(p.dwProcessId, L"?", 90000);
    ASSERT_TRUE(box) << "the finished question";
    EXPECT_TRUE(TopWindow(p.dwProcessId, L"TfrmRightConvert") != nullptr);
    EXPECT_FALSE(TopWindow(p.dwProcessId, L"TfrmMainEx")) << "the main window stays hidden";
    PostMessageW(box, WM_COMMAND, IDNO, 0);
    EXPECT_EQ(ExitCode(p, 20000), 0u);
    EXPECT_NE(GetFileAttributesW((Src / L"x.doc").c_str()), INVALID_FILE_ATTRIBUTES);
    std::string ini = ReadAll(App / L"Config.ini");
    EXPECT_NE(ini.find("CustomPath=1"), std::string::npos) << ini;
}

TEST_F(Program, AddsThroughTheOpenDialogConvertsAndExits)
{
    SrcCopy(L"plain.pdf", L"a.pdf");
    SrcCopy(L"columns.pdf", L"b.pdf");
    auto p = Start();
    HWND main = nullptr;
    ASSERT_TRUE(Within(60000, [&] { return (main = TopWindow(p.dwProcessId, L"TfrmMainEx")) != nullptr; }));
    HWND add = Child(main, L"TFSButton", L"Add Files ...  ");
    ASSERT_TRUE(add);
    Click(add);
    HWND open = nullptr;
    ASSERT_TRUE(Within(20000, [&] {
        HWND d = TopWindow(p.dwProcessId, L"#32770");
        if (d && !GetDlgItem(d, 0xFFFF)) open = d;
        return open != nullptr;
    }));
    HWND name = GetDlgItem(open, 0x47C);
    if (!name) name = Child(open, L"Edit");
    ASSERT_TRUE(name);
    SendMessageW(name, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(L"\"a.pdf\" \"b.pdf\""));
    PostMessageW(open, WM_COMMAND, IDOK, 0);
    HWND list = nullptr;
    ASSERT_TRUE(Within(30000, [&] {
        list = Child(main, L"TFSListView");
        return list && IsWindowVisible(list) && SendMessageW(list, LVM_GETITEMCOUNT, 0, 0) == 2;
    }));
    HANDLE proc = OpenProcess(PROCESS_VM_OPERATION | PROCESS_VM_READ | PROCESS_VM_WRITE, FALSE, p.dwProcessId);
    ASSERT_TRUE(proc);
    EXPECT_EQ(CellText(proc, list, 0, 1), L"a.pdf");
    EXPECT_EQ(CellText(proc, list, 1, 1), L"b.pdf");

    // The Convert button has no caption: the lowest of the captionless buttons.
    HWND convert = nullptr;
    struct T {
        HWND Best = nullptr;
        LONG Bottom = -1;
    } t;
    EachChild(main, [&](HWND w) {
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
    convert = t.Best;
    ASSERT_TRUE(convert);
    Click(convert);
    HWND done = WaitBox(p.dwProcessId, L"Finished", 120000);
    ASSERT_TRUE(done);
    PostMessageW(done, WM_COMMAND, IDOK, 0);
    EXPECT_TRUE(Within(10000, [&] { return CellText(proc, list, 0, 5) == L"a.doc"; })) << CellText(proc, list, 0, 5);
    EXPECT_EQ(CellText(proc, list, 1, 5), L"b.doc");
    // The documents carry the fixtures' sentences.
    std::string rtf = ReadAll(Out / L"a.doc");
    EXPECT_EQ(rtf.rfind("{\\rtf", 0), 0u);
    EXPECT_NE(rtf.find("Alpha bravo charlie delta echo foxtrot golf hotel."), std::string::npos);
    EXPECT_NE(ReadAll(Out / L"b.doc").find("Left column words start"), std::string::npos);
    CloseHandle(proc);

    PostMessageW(main, WM_CLOSE, 0, 0);
    HWND exitBox = WaitBox(p.dwProcessId, L"exit", 20000);
    ASSERT_TRUE(exitBox);
    PostMessageW(exitBox, WM_COMMAND, IDYES, 0);
    EXPECT_EQ(ExitCode(p, 20000), 0u);
    std::string ini = ReadAll(App / L"Config.ini");
    std::string src(Src.Path.begin(), Src.Path.end());
    EXPECT_NE(ini.find("InitDir=" + src), std::string::npos) << ini;
}

}  // namespace
