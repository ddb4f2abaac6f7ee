// Skyfetch.exe as a user starts it, in the scratch dist/ of run_skyfetch.sh: its windows and
// message boxes are read and answered from here, the server's request log and the stub's command
// lines show what it asked for and what it started.
#include "TestFiles.h"
#include "TrustedRoot.h"
#include "DateUtils.h"
#include "UpdateUtils.h"
#include "SysUtils.h"
#include <gtest/gtest.h>
#include <windows.h>
#include <filesystem>
#include <fstream>
#include <functional>
#include <set>
#include <sstream>

namespace {

// GetEnvironmentVariableW returns 0 for an unset variable and the needed size, at least 2048, for
// a value that does not fit, so both cases give an empty String.
String Env(const wchar_t *name)
{
    wchar_t buffer[2048];
    DWORD n = GetEnvironmentVariableW(name, buffer, 2048);
    return n && n < 2048 ? String(buffer, n) : String();
}

String WindowText(HWND h)
{
    // The buffer starts empty, so a failed call returns an empty String.
    wchar_t buffer[1024] = L"";
    GetWindowTextW(h, buffer, 1024);
    return buffer;
}

String ClassOf(HWND h)
{
    wchar_t buffer[256] = L"";
    GetClassNameW(h, buffer, 256);
    return buffer;
}

// Caption of a message box and the joined text of its static labels.
struct Box {
    String Caption, Text;
};

// Filter and result of one pass of EnumWindows: the process id to match and the visible top-level
// windows that belong to it.
struct Scan {
    DWORD Pid;
    std::vector<HWND> Windows;
};

// Returning TRUE for every window keeps the enumeration going, so all top-level windows are seen.
BOOL CALLBACK CollectProcessWindow(HWND h, LPARAM p)
{
    auto *s = reinterpret_cast<Scan *>(p);
    DWORD pid = 0;
    GetWindowThreadProcessId(h, &pid);
    if (pid == s->Pid && IsWindowVisible(h)) s->Windows.push_back(h);
    return TRUE;
}

BOOL CALLBACK CollectBoxText(HWND c, LPARAM p)
{
    // Only Static children with control id 0xFFFF count, and their texts are appended in
    // enumeration order with nothing between them.
    if (ClassOf(c) == L"Static" && GetDlgCtrlID(c) == 0xFFFF) reinterpret_cast<Box *>(p)->Text += WindowText(c);
    return TRUE;
}

// The visible "Upgrade" (page 2) and "Close" (page 3) buttons of the update window.
struct Buttons {
    HWND Upgrade = nullptr, Close = nullptr;
};

// Buttons are matched by their exact English text among visible children, so a translated caption
// is not found; if two match, the last one seen is kept.
BOOL CALLBACK FindButtons(HWND c, LPARAM p)
{
    auto *f = reinterpret_cast<Buttons *>(p);
    if (!IsWindowVisible(c)) return TRUE;
    const String t = WindowText(c);
    if (t == L"Upgrade") f->Upgrade = c;
    if (t == L"Close") f->Close = c;
    return TRUE;
}

// What one run showed.
struct SkyRun {
    // Exited is true only when the process ended by itself before the time bound.
    bool Exited = false;
    DWORD ExitCode = 0;
    std::vector<Box> Boxes;
    bool WindowShown = false;   // the update window was visible
    bool UpgradeShown = false;  // page 2
    bool CloseShown = false;    // page 3
};

// What the driver does when it sees the update window: nothing, click "Upgrade", or close it.
enum class TAct { Wait, Upgrade, Close };

// Each test starts Skyfetch.exe from the scratch distribution named by SKY_DIST and reads the
// configuration, the server log and the stub log that the run leaves.
class SkyfetchProgram : public ::testing::Test {
protected:
    // Shared by every test of the suite; it stays null when UPD_CA_DER is not set, and SetUp then
    // skips the test.
    static inline TrustedRoot *Root = nullptr;
    static void SetUpTestSuite()
    {
        if (!Env(L"UPD_CA_DER").empty()) Root = new TrustedRoot(Env(L"UPD_CA_DER"));
    }
    static void TearDownTestSuite()
    {
        delete Root;
        Root = nullptr;
    }
    // Each test starts from a fresh configuration holding only the product id, the program name
    // and the newer.xml answer, and from an empty stub log.
    void SetUp() override
    {
        Dist = Env(L"SKY_DIST");
        if (Dist.empty() || !Root) GTEST_SKIP() << "run through run_skyfetch.sh";
        ASSERT_TRUE(Root->Ok());
        Server = Env(L"SKY_SERVER");
        // The old configuration is deleted first, so a DownloadedUpdate section or a period left
        // by an earlier test cannot carry over.
        DeleteFileW(Ini().c_str());
        // Emptied so that StubLines sees only the starts of this test.
        WriteFileBytes(Env(L"SKY_STUB_LOG"), "");
        Set(L"System", L"ProductID", L"417");
        Set(L"System", L"AppExeName", L"Product.exe");   // relative: beside the configuration
        UseAnswer(L"newer.xml");
    }
    String Ini() const { return Dist + L"\\Skyfetch.ini"; }
    void Set(const String &section, const String &key, const String &value)
    {
        WritePrivateProfileStringW(section.c_str(), key.c_str(), value.c_str(), Ini().c_str());
    }
    String Get(const String &section, const String &key)
    {
        wchar_t buffer[1024] = L"";
        GetPrivateProfileStringW(section.c_str(), key.c_str(), L"", buffer, 1024, Ini().c_str());
        return buffer;
    }
    void UseAnswer(const String &file) { Set(L"System", L"UpdateUrl", Server + L"/" + file + L"?pid=%s&ver=%s&t=%s"); }
    // Request lines of the server log containing Needle.
    int Requests(const std::string &needle)
    {
        // The whole log is read on each call, so counts add up over a test; tests take a count
        // before a run and subtract it afterwards.
        std::stringstream log(ReadFileBytes(Env(L"SKY_SERVER_LOG")));
        int n = 0;
        for (std::string line; std::getline(log, line);)
            if (line.find(needle) != std::string::npos) ++n;
        return n;
    }
    // The command lines the stub was started with.
    std::vector<String> StubLines()
    {
        std::string bytes = ReadFileBytes(Env(L"SKY_STUB_LOG"));
        // The stub writes its command line as UTF-16 followed by L"\n", so the bytes are read back
        // as wchar_t; a stray odd byte is dropped by the division.
        String text(reinterpret_cast<const wchar_t *>(bytes.data()), bytes.size() / sizeof(wchar_t));
        std::vector<String> lines;
        size_t start = 0;
        // Only lines that end in '\n' are taken, so a line still being written, with no newline
        // yet, is left out.
        for (size_t at; (at = text.find(L'\n', start)) != String::npos; start = at + 1)
            lines.push_back(text.substr(start, at - start));
        return lines;
    }
    bool WaitForStub(size_t count, DWORD ms = 15000)
    {
        // Polls every 50 ms until at least count lines have been written or ms has passed, 15
        // seconds by default.
        for (ULONGLONG end = GetTickCount64() + ms; GetTickCount64() < end; Sleep(50))
            if (StubLines().size() >= count) return true;
        return false;
    }

    // Starts Skyfetch with Args from a folder that is not its own, answers its message boxes with
    // OK and acts on its window; ends it after TimeoutMs.
    SkyRun Run(const String &Args, std::function<TAct(const SkyRun &)> Policy = {}, DWORD TimeoutMs = 30000)
    {
        SkyRun run;
        // The path is quoted so that spaces in Dist do not split it; CreateProcessW may write to
        // the command buffer, so a mutable String is passed through data().
        String command = L"\"" + Dist + L"\\Skyfetch.exe\" " + Args;
        STARTUPINFOW si{sizeof si};
        PROCESS_INFORMATION pi{};
        // The working directory is the scratch folder, so the relative AppExeName must be resolved
        // beside the configuration rather than against the working directory.
        if (!CreateProcessW(nullptr, command.data(), nullptr, nullptr, FALSE, 0, nullptr, Scratch.Folder().c_str(), &si,
                            &pi)) {
            ADD_FAILURE() << "Skyfetch did not start: " << GetLastError();
            return run;
        }
        // Only the process handle is needed, for waiting and for the exit code.
        CloseHandle(pi.hThread);
        // answered keeps each dialog from being recorded and answered twice; clicked keeps a
        // button or window from getting the same action on every 50 ms pass.
        std::set<HWND> answered, clicked;
        Scan scan{pi.dwProcessId, {}};
        for (ULONGLONG end = GetTickCount64() + TimeoutMs; GetTickCount64() < end;) {
            // The exit is checked before scanning, so a process that ended stops the loop at once.
            if (WaitForSingleObject(pi.hProcess, 50) == WAIT_OBJECT_0) {
                run.Exited = true;
                break;
            }
            // The list is rebuilt on each pass, because windows come and go between passes.
            scan.Windows.clear();
            EnumWindows(CollectProcessWindow, reinterpret_cast<LPARAM>(&scan));
            for (HWND w : scan.Windows) {
                // Windows of the standard dialog class are taken as message boxes and never count
                // as the update window.
                if (ClassOf(w) == L"#32770") {
                    if (answered.insert(w).second) {
                        Box b{WindowText(w), L""};
                        EnumChildWindows(w, CollectBoxText, reinterpret_cast<LPARAM>(&b));
                        run.Boxes.push_back(b);
                        // IDOK is posted whatever buttons the box has, and the box is not waited
                        // on.
                        PostMessageW(w, WM_COMMAND, IDOK, 0);
                    }
                    continue;
                }
                // Any other visible window of the process is taken as the update window.
                run.WindowShown = true;
                Buttons found;
                EnumChildWindows(w, FindButtons, reinterpret_cast<LPARAM>(&found));
                HWND upgrade = found.Upgrade, close = found.Close;
                run.UpgradeShown |= upgrade != nullptr;
                run.CloseShown |= close != nullptr;
                // Policy sees the run so far, including the boxes and page flags gathered on
                // earlier passes; with no Policy the driver only waits.
                const TAct act = Policy ? Policy(run) : TAct::Wait;
                // The click is posted once per button handle as a press and a release at the
                // centre of its client area; an 80 by 24 button gets (40, 12).
                if (act == TAct::Upgrade && upgrade && clicked.insert(upgrade).second) {
                    RECT r;
                    GetClientRect(upgrade, &r);
                    const LPARAM at = MAKELPARAM(r.right / 2, r.bottom / 2);
                    PostMessageW(upgrade, WM_LBUTTONDOWN, MK_LBUTTON, at);
                    PostMessageW(upgrade, WM_LBUTTONUP, 0, at);
                } else if (act == TAct::Close && clicked.insert(w).second) {
                    PostMessageW(w, WM_CLOSE, 0, 0);
                }
            }
        }
        if (!run.Exited) {
            // A run that did not end in time is killed with exit code 99, which then becomes its
            // ExitCode, and is waited on for up to 5 seconds.
            TerminateProcess(pi.hProcess, 99);
            WaitForSingleObject(pi.hProcess, 5000);
        }
        // The exit code is read in both cases, so ASecondInstanceEndsAtOnce can tell a clean exit
        // from the 99 of a killed run.
        GetExitCodeProcess(pi.hProcess, &run.ExitCode);
        CloseHandle(pi.hProcess);
        return run;
    }

    String Dist, Server;
    TTempDir Scratch;
};

TEST_F(SkyfetchProgram, ManualUpgradeDownloadsRecordsAndStartsTheInstaller)
{
    // Upgrade is clicked as soon as page 2 is seen; the run must then end by itself after handing
    // over to the installer.
    const SkyRun run = Run(L"", [](const SkyRun &r) { return r.UpgradeShown ? TAct::Upgrade : TAct::Wait; });
    EXPECT_TRUE(run.Exited);
    EXPECT_TRUE(run.UpgradeShown);
    // On failure the text of the first box is printed.
    EXPECT_TRUE(run.Boxes.empty()) << (run.Boxes.empty() ? "" : WideToUtf8(run.Boxes[0].Text));
    // The request names the product and the version of Product.exe beside the configuration.
    EXPECT_EQ(Requests("GET /newer.xml?pid=417&ver=2.0.0.0"), 1);
    // The installer is fetched exactly once.
    EXPECT_EQ(Requests("GET /dl/Setup.exe"), 1);
    // A manual upgrade records the downloaded version and file with AutoInstall set to "0".
    EXPECT_EQ(Get(L"DownloadedUpdate", L"Version"), L"9.1.0.0");
    EXPECT_EQ(Get(L"DownloadedUpdate", L"AutoInstall"), L"0");
    const String setup = Get(L"DownloadedUpdate", L"SetupFile");
    EXPECT_NE(setup.find(L"Setup.exe"), String::npos);
    // The stub, started as the installer, gets the silent switch and the distribution folder,
    // quoted and without a trailing backslash.
    ASSERT_TRUE(WaitForStub(1));
    const String line = StubLines()[0];
    EXPECT_NE(line.find(L"/SILENT /DIR=\"" + Dist + L"\""), String::npos) << WideToUtf8(line);
}

TEST_F(SkyfetchProgram, ARecordedInstaller)
{
    struct Case {
        const char *Name;
        const wchar_t *Version;
        const wchar_t *File;   // environment variable of the recorded file
        bool Runs;
    } cases[] = {
        {"newer and signed: started at once", L"9.1.0.0", L"SKY_SIGNED", true},
        {"older: a normal check", L"1.0.0.0", L"SKY_SIGNED", false},
        {"tampered: forgotten, a normal check", L"9.1.0.0", L"SKY_TAMPERED", false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.Name);
        // A copy: a run deletes what it rejects or hands over.
        const String recorded = Scratch.File(L"Recorded.exe");
        ASSERT_TRUE(CopyFileW(Env(c.File).c_str(), recorded.c_str(), FALSE));
        Set(L"DownloadedUpdate", L"Version", c.Version);
        Set(L"DownloadedUpdate", L"SetupFile", recorded);
        // The stub log is emptied per case, so StubLines()[0] belongs to this case.
        WriteFileBytes(Env(L"SKY_STUB_LOG"), "");
        const int before = Requests("GET /newer.xml");
        // Runs that go on to a normal check reach page 2 and are closed there, so they end well
        // within the time bound.
        const SkyRun run = Run(L"", [](const SkyRun &r) { return r.UpgradeShown ? TAct::Close : TAct::Wait; });
        EXPECT_TRUE(run.Exited);
        // Starting the recorded installer replaces the check, so the server sees no request in
        // that case and exactly one in the others.
        EXPECT_EQ(Requests("GET /newer.xml") - before, c.Runs ? 0 : 1);
        if (c.Runs) {
            ASSERT_TRUE(WaitForStub(1));
            EXPECT_NE(StubLines()[0].find(L"/SILENT"), String::npos);
        } else {
            EXPECT_TRUE(run.UpgradeShown);
            EXPECT_TRUE(StubLines().empty());
        }
        const bool tampered = String(c.File) == L"SKY_TAMPERED";
        // Only the tampered file clears SetupFile; the older one stays recorded and the signed one
        // stays recorded after the hand-over.
        EXPECT_EQ(Get(L"DownloadedUpdate", L"SetupFile").empty(), tampered);
        if (tampered) {
            EXPECT_EQ(GetFileAttributesW(recorded.c_str()), INVALID_FILE_ATTRIBUTES);
        }
        // The copy may already be gone; the deletion only clears what is left for the next case.
        DeleteFileW(recorded.c_str());
    }
}

TEST_F(SkyfetchProgram, ThePeriodicGate)
{
    // The switch spelling and the period decide whether a check runs: /AUTO with period 0 never
    // checks, -auto checks once the period has passed, and -automatic counts as a manual start.
    struct Case {
        const char *Name;
        const wchar_t *Args;
        const wchar_t *Period;
        double DaysAgo;
        bool Checks;
    } cases[] = {
        {"/AUTO, period 0", L"/AUTO", L"0", 30, false},
        {"-auto, period 7, 8 days", L"-auto", L"7", 8, true},
        {"-auto, period 3, 2.5 days", L"-auto", L"3", 2.5, false},
        {"-automatic is a manual start", L"-automatic", L"0", 0, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.Name);
        Set(L"System", L"UpdatePeriod", c.Period);
        // LastUpdateTime is set DaysAgo days before Date(), written in the fixed date format the
        // program reads.
        Set(L"System", L"LastUpdateTime", FormatFixedDateTime(Date() - c.DaysAgo));
        const int before = Requests("GET /newer.xml");
        const SkyRun run = Run(c.Args, [](const SkyRun &r) { return r.UpgradeShown ? TAct::Close : TAct::Wait; });
        EXPECT_TRUE(run.Exited);
        // The window shows exactly when a check runs, and each check sends one request.
        EXPECT_EQ(run.WindowShown, c.Checks);
        EXPECT_EQ(Requests("GET /newer.xml") - before, c.Checks ? 1 : 0);
        EXPECT_TRUE(run.Boxes.empty());
    }
}

TEST_F(SkyfetchProgram, PagesAndFailuresTheUserSees)
{
    // No ProductID: the configuration error, then the end.
    WritePrivateProfileStringW(L"System", L"ProductID", nullptr, Ini().c_str());
    SkyRun run = Run(L"");
    EXPECT_TRUE(run.Exited);
    ASSERT_EQ(run.Boxes.size(), 1u);
    EXPECT_EQ(run.Boxes[0].Caption, L"Error");
    EXPECT_EQ(run.Boxes[0].Text, L"The Skyfetch.ini config file is incorrect.");
    EXPECT_FALSE(run.WindowShown);
    // Restored so that the later parts of this test have a valid configuration.
    Set(L"System", L"ProductID", L"417");

    // Nothing new: the information page stays shown (no unseen end in the updater).
    UseAnswer(L"latest.xml");
    // The window is closed only once page 3 is seen, so the run shows that the information page
    // comes up.
    run = Run(L"", [](const SkyRun &r) { return r.CloseShown ? TAct::Close : TAct::Wait; });
    EXPECT_TRUE(run.Exited);
    EXPECT_TRUE(run.CloseShown);
    EXPECT_FALSE(run.UpgradeShown);
    EXPECT_EQ(Requests("GET /latest.xml?pid=417&ver=2.0.0.0"), 1);

    // A failed check: the information page.
    UseAnswer(L"missing.xml");
    run = Run(L"", [](const SkyRun &r) { return r.CloseShown ? TAct::Close : TAct::Wait; });
    EXPECT_TRUE(run.Exited);
    EXPECT_TRUE(run.CloseShown);
    EXPECT_TRUE(run.Boxes.empty());

    // An unsigned installer: the download failure, nothing recorded, nothing started.
    UseAnswer(L"unsigned.xml");
    // The policy waits for page 2, clicks Upgrade while no box has come, and closes the window
    // once the error box has been recorded and answered.
    run = Run(L"", [](const SkyRun &r) {
        if (!r.UpgradeShown) return TAct::Wait;
        return r.Boxes.empty() ? TAct::Upgrade : TAct::Close;
    });
    EXPECT_TRUE(run.Exited);
    ASSERT_EQ(run.Boxes.size(), 1u);
    EXPECT_EQ(run.Boxes[0].Caption, L"Error");
    EXPECT_EQ(run.Boxes[0].Text, L"download file failed.");
    // A rejected download leaves nothing recorded and starts nothing.
    EXPECT_EQ(Get(L"DownloadedUpdate", L"SetupFile"), L"");
    EXPECT_TRUE(StubLines().empty());
}

TEST_F(SkyfetchProgram, ASecondInstanceEndsAtOnce)
{
    // The named mutex is held by the test process, standing in for an updater that is already
    // running.
    HANDLE mutex = CreateMutexW(nullptr, FALSE, L"QSSkyfetch");   // as a running updater holds it
    ASSERT_NE(mutex, nullptr);
    // "GET /" matches every request line, so any request made by this run would raise the count.
    const int before = Requests("GET /");
    // No policy and a 10 second bound: the second instance must end by itself.
    const SkyRun run = Run(L"", {}, 10000);
    // Released only after the run, so the mutex stays held for the whole run.
    CloseHandle(mutex);
    EXPECT_TRUE(run.Exited);
    // An exit code of 0 rules out the 99 of a killed run.
    EXPECT_EQ(run.ExitCode, 0u);
    EXPECT_FALSE(run.WindowShown);
    EXPECT_TRUE(run.Boxes.empty());
    EXPECT_EQ(Requests("GET /"), before);
}

} // namespace
