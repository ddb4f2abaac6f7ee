// The update window on real windows under the runner's display, with the update answer from a
// loopback server: pages, the check and its results, the periodic gate, download progress and
// failures, the recorded installer and the hand-over to the installer.
#include "DateUtils.h"
#include "FakeBrowser.h"
#include "LoopbackServer.h"
#include "Registry.h"
#include "TestFiles.h"
#include "UpdateHelper.h"
#include "UpdateMain.h"
#include "UpdateTexts.h"
#include "UpdateUtils.h"
#include "UpdateVersion.h"
#include "WideFileUtils.h"
#include "WinTest.h"
#include <gtest/gtest.h>
#include <memory>
#include <mshtml.h>

using namespace wintest;

namespace {

// %EXE% is replaced by UseServer with the server's installer address; "&amp;" must come out as "&"
// in the text view.
const char kNewer[] = "<?xml version=\"1.0\"?><Update><ExeUrl>%EXE%</ExeUrl><WhatNews>"
                      "<Item><Version>9.1.0.0</Version><Text>Faster &amp; smaller</Text></Item></WhatNews></Update>";
// An empty ExeUrl and no news: the answer for a program that is already the latest.
const char kLatest[] = "<?xml version=\"1.0\"?><Update><ExeUrl></ExeUrl><WhatNews/></Update>";

// Replaces every occurrence, resuming after the inserted text, so a replacement that holds from
// cannot loop: Replace("aa", "a", "ab") gives "abab".
std::string Replace(std::string s, const std::string &from, const std::string &to)
{
    for (size_t at = s.find(from); at != std::string::npos; at = s.find(from, at + to.size()))
        s.replace(at, from.size(), to);
    return s;
}

struct ShellCall {
    String Operation, File, Parameters, Directory;
    int Show = 0;
};

class UpdateWindow : public ::testing::Test {
protected:
    // Each test gets a configuration in its own temporary folder, a recorded shell, no browser
    // factory and converter mode.
    void SetUp() override
    {
        ProductIni = TConfig::Create(Dir.File(L"Skyfetch.ini"), L"");
        SavedShell = ShellExecuteHook;
        // ShellExecute reports success with values above 32, so the default result of 42 counts as
        // a started installer.
        ShellExecuteHook = [this](HWND, const wchar_t *op, const wchar_t *file, const wchar_t *params,
                                  const wchar_t *dir, int show) {
            // Null arguments are stored as empty strings so that the fields can be compared
            // directly.
            Shell.push_back({op ? op : L"", file ? file : L"", params ? params : L"", dir ? dir : L"", show});
            return ShellResult;
        };
        SavedFactory = WebBrowserFactory;
        WebBrowserFactory = nullptr;   // the text view at once (no browser engine in the test prefix)
        UpdateWindowStandalone = false;
    }
    void TearDown() override
    {
        // Frees a window a test left, then pumps so that messages posted to it are handled before
        // the next test.
        if (UpdateMainForm) UpdateMainForm->Free();
        UpdateMainForm = nullptr;
        Pump();
        if (Application) {
            Application->SetMainForm(nullptr);
            Application->ResetTerminated();
        }
        ShellExecuteHook = SavedShell;
        WebBrowserFactory = SavedFactory;
        ProductIni = TConfig{};
        UpdateWindowStandalone = false;
    }
    void UseServer(const std::string &answer)
    {
        // The installer address is built from the server's base, so the answer points back at the
        // same loopback server.
        Server.Route("/check", {200, Replace(answer, "%EXE%", WideToUtf8(Server.Base()) + "/dl/Setup.exe")});
        ProductIni.WriteString(L"Http", L"UpdateUrl", Server.Base() + L"/check?pid=%s&ver=%s&t=%s");
    }
    // A manual check through the converter's launcher, waited for until its result page.
    TUpdateMainForm *CheckManually()
    {
        // A manual check for product "417" with "conv" as the third text.
        EXPECT_TRUE(CheckProgramUpdate(nullptr, true, L"417", L"conv"));
        TUpdateMainForm *f = UpdateMainForm;
        EXPECT_NE(f, nullptr);
        if (f) {
            // Page 1 is the checking page, so leaving it means a result page is shown; the wait is
            // bounded at 15 seconds.
            EXPECT_TRUE(WaitFor([&] { return f->CurrentPageNo != 1; }, 15000));
        }
        return f;
    }
    static bool Marquee(TUpdateMainForm *f)
    {
        // The marquee is read from the progress bar's window style bit rather than from the form.
        return (GetWindowLongW(f->ProgressBar->Handle(), GWL_STYLE) & PBS_MARQUEE) != 0;
    }

    TTempDir Dir;
    LoopbackServer Server;
    TBlockingSeams Boxes;
    std::vector<ShellCall> Shell;
    // The result the shell hook returns; tests set it before a hand-over to simulate a failure.
    int ShellResult = 42;
    TShellExecuteFunc SavedShell;
    TWebBrowserFactory SavedFactory;
};

TEST_F(UpdateWindow, ThePagesAndControlsOfTheDescription)
{
    // Both modes build the same pages and controls; only btnClose's double buffering differs.
    for (bool standalone : {false, true}) {
        SCOPED_TRACE(standalone ? "updater" : "converter");
        UpdateWindowStandalone = standalone;
        TUpdateMainForm *f = Create<TUpdateMainForm>(nullptr);
        EXPECT_EQ(f->Caption(), L"Skyfetch");
        EXPECT_EQ(f->ClientWidth(), 424);
        EXPECT_EQ(f->ClientHeight(), 251);
        EXPECT_TRUE(f->TaskIcon());
        EXPECT_FALSE(f->ModalOwner);
        EXPECT_EQ(f->CurrentPageNo, 1);
        EXPECT_EQ(f->PageControl(1), f->CheckPanel);
        EXPECT_EQ(f->PageControl(2), f->WhatNewPanel);
        EXPECT_EQ(f->PageControl(3), f->InformationPanel);
        // Page numbers run 1 to 3; any other number has no control.
        EXPECT_EQ(f->PageControl(4), nullptr);
        EXPECT_TRUE(f->CheckPanel->Visible());
        EXPECT_FALSE(f->WhatNewPanel->Visible());
        EXPECT_FALSE(f->InformationPanel->Visible());
        EXPECT_EQ(f->lblProgressMsg->Caption(), L"Check updating...");
        EXPECT_FALSE(f->btnSetup->Visible());
        EXPECT_TRUE(f->btnSetup->Default());
        EXPECT_TRUE(f->btnCancel2->Cancel());
        EXPECT_EQ(f->btnCancel2->ModalResult(), 2);
        EXPECT_TRUE(f->ProgressBar->DoubleBuffered());
        EXPECT_EQ(f->btnClose->DoubleBuffered(), !standalone);
        // The new page shows before the old one hides; the same page again changes nothing.
        f->ShowPage(3);
        EXPECT_EQ(f->CurrentPage(), f->InformationPanel);
        EXPECT_TRUE(f->InformationPanel->Visible());
        EXPECT_FALSE(f->CheckPanel->Visible());
        f->ShowPage(3);
        EXPECT_TRUE(f->InformationPanel->Visible());
        f->Free();
    }
}

TEST_F(UpdateWindow, AManualCheckAsksTheServerAndShowsTheNews)
{
    UseServer(kNewer);
    // Taken before the check so the stamp can be compared; 2.0 / 86400 is two seconds in days, the
    // allowed slack.
    const TDateTime before = Now();
    // The launcher reuses an existing window: record what its bar is sent.
    TUpdateMainForm *f = UpdateMainForm = Create<TUpdateMainForm>(nullptr);
    // Only PBM_SETMARQUEE messages are recorded.
    auto bar = std::make_unique<TMessageRecorder>(f->ProgressBar, [](UINT m) { return m == PBM_SETMARQUEE; });
    ASSERT_TRUE(CheckProgramUpdate(nullptr, true, L"417", L"conv"));
    // The launcher must reuse the existing form rather than create another.
    ASSERT_EQ(UpdateMainForm, f);
    EXPECT_TRUE(f->Showing());
    EXPECT_EQ(f->lblProgressMsg->Caption(), L"Checking new version.");
    EXPECT_TRUE(Marquee(f));
    // Stamped at once, whatever the check finds.
    EXPECT_GE(ReadLastUpdateTime(), before - 2.0 / 86400);
    ASSERT_TRUE(WaitFor([&] { return f->CurrentPageNo == 2; }, 15000));
    EXPECT_FALSE(Marquee(f));
    // On with an interval of 100 ms, and the same message again when the bit is gone.
    ASSERT_GE(bar->Count(PBM_SETMARQUEE), 2);
    for (const TMessage &m : bar->Messages) {
        EXPECT_EQ(m.WParam, 1u);
        EXPECT_EQ(m.LParam, 100);
    }
    bar.reset();
    // The Upgrade button shows and is enabled once the check has found news.
    EXPECT_TRUE(f->btnSetup->Visible());
    EXPECT_TRUE(f->btnSetup->Enabled());
    // The request carries the product number, this program's version and the third text.
    ASSERT_EQ(Server.Requests().size(), 1u);
    EXPECT_EQ(Server.Requests()[0], "/check?pid=417&ver=5.1.0.12&t=conv");
    // No browser engine: the same page as text.
    ASSERT_TRUE(f->WhatNewWEB->TextShown());
    const String text = f->WhatNewWEB->ShownText();
    EXPECT_NE(text.find(L"Find new version.Would you like to update now?"), String::npos) << WideToUtf8(text);
    EXPECT_NE(text.find(L"9.1.0.0"), String::npos);
    EXPECT_NE(text.find(L"Faster & smaller"), String::npos);

    TContactSheet sheet(2);
    Pump();
    // The client area is captured after a pump, so the news page has been painted.
    sheet.Add(CaptureClient(f->Handle()), L"news");
    f->lblInformation->SetCaption(UpdateText(INF_UpdateLastVersion));
    f->ShowPage(3);
    f->Repaint();
    Pump();
    sheet.Add(CaptureClient(f->Handle()), L"information");
    EXPECT_TRUE(sheet.Save(L"updatewindow_pages.png"));

    // Cancel closes and frees the window; the global forgets it.
    f->btnCancel2->Click();
    EXPECT_TRUE(WaitFor([] { return UpdateMainForm == nullptr; }));
}

TEST_F(UpdateWindow, CheckResultsByModeAndAnswer)
{
    // Each case gives the answer, whether the check is manual, and what the window does
    // afterwards.
    struct Case {
        const char *Name;
        bool Manual;
        int Status;   // of the answer
        const char *Answer;
        bool WindowStays, Shown;
        const wchar_t *Information;
    } cases[] = {
        {"latest, manual", true, 200, kLatest, true, true, L"Your program is already the latest version."},
        {"failure, manual", true, 404, "", true, true,
         L"Checking failed!Please check whether the network is connected."},
        {"captive portal page", true, 200, "<html><body>Log in</body></html>", true, true,
         L"Checking failed!Please check whether the network is connected."},
        // An automatic check that finds nothing new ends without ever showing a window.
        {"latest, automatic", false, 200, kLatest, false, false, nullptr},
        // A failed automatic check leaves its hidden window until the program ends.
        {"failure, automatic", false, 404, "", true, false,
         L"Checking failed!Please check whether the network is connected."},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.Name);
        Server.Route("/check", {c.Status, c.Answer});
        ProductIni.WriteString(L"Http", L"UpdateUrl", Server.Base() + L"/check?pid=%s&ver=%s&t=%s");
        ProductIni.WriteString(L"System", L"UpdatePeriod", L"1");
        // An empty LastUpdateTime with period 1 lets the automatic cases through the gate, so each
        // case reaches the check.
        ProductIni.WriteString(L"System", L"LastUpdateTime", L"");
        ASSERT_TRUE(StartUpdateCheck(nullptr, c.Manual, L"417", L"", L"1.0.0.0"));
        TUpdateMainForm *f = UpdateMainForm;
        ASSERT_NE(f, nullptr);
        // Right after the call the window is shown only for a manual check.
        EXPECT_EQ(f->Showing(), c.Manual);
        bool everShown = f->Showing();
        if (c.WindowStays) {
            ASSERT_TRUE(WaitFor([&] { return f->CurrentPageNo == 3; }, 15000));
            EXPECT_EQ(f->Showing(), c.Shown);
            EXPECT_EQ(f->lblInformation->Caption(), c.Information);
            f->Free();
            UpdateMainForm = nullptr;
        } else {
            // The poll also records whether the window was ever shown before it went away.
            ASSERT_TRUE(WaitFor([&] {
                if (UpdateMainForm) everShown |= UpdateMainForm->Showing();
                return UpdateMainForm == nullptr;
            }, 15000));
            EXPECT_FALSE(everShown);
        }
    }
}

TEST_F(UpdateWindow, ThePeriodicGate)
{
    UseServer(kLatest);
    struct Case {
        const char *Name;
        bool Manual;
        int Period;       // -1: not written
        double DaysAgo;   // before today's midnight; < 0: LastUpdateTime not written
        bool Runs;
    } cases[] = {
        {"automatic, no period", false, -1, -1, false},
        {"automatic, period 0", false, 0, 30, false},
        {"period 3, 2 days 6 hours", false, 3, 2.25, false},
        {"period 3, 2.5 days rounds to 2", false, 3, 2.5, false},
        {"period 3, 3.5 days rounds to 4", false, 3, 3.5, true},
        {"period 7, 8 days", false, 7, 8, true},
        {"period 7, never checked", false, 7, -1, true},
        {"manual, no period", true, -1, -1, true},
        {"manual, checked today", true, 7, 0, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.Name);
        // A null key makes WritePrivateProfileStringW delete the whole System section, so each
        // case starts with no period and no stamp.
        WritePrivateProfileStringW(L"System", nullptr, nullptr, ProductIni.FileName.c_str());
        if (c.Period >= 0) ProductIni.WriteString(L"System", L"UpdatePeriod", IntToStr(c.Period));
        // DaysAgo is counted back from today's midnight; with period 3, 2.5 days rounds to 2 and
        // stays shut, while 3.5 days rounds to 4 and lets the check through.
        if (c.DaysAgo >= 0) WriteLastUpdateTime(Date() - c.DaysAgo);
        const TDateTime stamped = ReadLastUpdateTime();
        const size_t requests = Server.Requests().size();
        ASSERT_TRUE(StartUpdateCheck(nullptr, c.Manual, L"417", L"", L"1.0.0.0"));
        // The window exists right after the call exactly when the gate lets the check through.
        EXPECT_EQ(UpdateMainForm != nullptr, c.Runs);
        if (!c.Runs) {
            // A check the gate stops leaves the stamp as it was.
            EXPECT_EQ(ReadLastUpdateTime(), stamped);
            continue;
        }
        // A check that runs stamps a time after today's midnight.
        EXPECT_GT(ReadLastUpdateTime(), Date());
        // Exactly one more request must reach the server.
        EXPECT_TRUE(WaitFor([&] { return Server.Requests().size() == requests + 1; }, 15000));
        if (UpdateMainForm) UpdateMainForm->Free();
        UpdateMainForm = nullptr;
        Pump();
    }
}

TEST_F(UpdateWindow, NoUpdateUrlReportsTheConfigurationAndStillStamps)
{
    // No UpdateUrl is written, so the configuration error comes up.
    ASSERT_TRUE(StartUpdateCheck(nullptr, true, L"417", L"", L"1.0.0.0"));
    ASSERT_EQ(Boxes.Boxes.size(), 1u);
    EXPECT_EQ(Boxes.Boxes[0].Text, L"The Skyfetch.ini config file is incorrect.");
    EXPECT_EQ(Boxes.Boxes[0].Caption, L"Error");
    EXPECT_TRUE(WaitFor([] { return UpdateMainForm == nullptr; }));
    // The stamp is written even though no request is made.
    EXPECT_GT(ReadLastUpdateTime(), Date());
    EXPECT_TRUE(Server.Requests().empty());
}

TEST_F(UpdateWindow, DownloadProgressText)
{
    TUpdateMainForm *f = UpdateMainForm = Create<TUpdateMainForm>(nullptr);
    f->DownloadingText = UpdateText(INF_UpdateDownloading);
    f->ProgressFormat = UpdateText(INF_DownloadingPercent);
    f->lblProgressMsg->SetCaption(f->DownloadingText);
    // 1536 bytes of 2 * 1024 * 1024 show as 1.5KB of 2MB, since the units step by 1024.
    f->DownloadProgress(nullptr, 1536, 2 * 1024 * 1024);
    EXPECT_EQ(f->lblProgressMsg->Caption(), L"Downloading update, please wait...(downloaded 1.5KB, total 2MB)");
    EXPECT_EQ(f->ProgressBar->Max(), 2 * 1024 * 1024);
    EXPECT_EQ(f->ProgressBar->Position(), 1536);
    // Total unknown: the label stays, the bar's maximum follows.
    f->DownloadProgress(nullptr, 4096, 0);
    EXPECT_EQ(f->lblProgressMsg->Caption(), L"Downloading update, please wait...(downloaded 1.5KB, total 2MB)");
    EXPECT_EQ(f->ProgressBar->Max(), 0);
    // Past the bar's int range: the same proportion.
    const int64_t six = int64_t(6) << 30;
    f->DownloadProgress(nullptr, six / 2, six);
    EXPECT_EQ(f->lblProgressMsg->Caption(), L"Downloading update, please wait...(downloaded 3GB, total 6GB)");
    EXPECT_GT(f->ProgressBar->Max(), 0);
    EXPECT_EQ(f->ProgressBar->Position(), f->ProgressBar->Max() / 2);
}

TEST_F(UpdateWindow, FailedDownloadsAreReportedAndNothingIsRecorded)
{
    UseServer(kNewer);
    struct Case {
        const char *Name;
        LoopbackServer::Answer Setup;
        bool NoTempFolder;
    } cases[] = {
        {"server error", {404, ""}, false},
        {"unsigned installer", {200, std::string("MZ unsigned installer stand-in")}, false},
        // No download folder can be made: nothing is queued, which is a failed download too.
        {"nothing queued", {200, "MZ"}, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.Name);
        Server.Route("/dl/Setup.exe", c.Setup);
        Boxes.Boxes.clear();
        TUpdateMainForm *f = CheckManually();
        ASSERT_NE(f, nullptr);
        ASSERT_EQ(f->CurrentPageNo, 2);
        // TMP is saved here and restored right after Click returns, so the download folder must be
        // chosen inside Click.
        wchar_t savedTmp[MAX_PATH] = L"";
        GetEnvironmentVariableW(L"TMP", savedTmp, MAX_PATH);
        // Written in every case, but used as TMP only when NoTempFolder is set; a file where the
        // folder should be means no folder can be made.
        const std::wstring blocker = Dir.Write(L"not-a-folder", "x");
        if (c.NoTempFolder) SetEnvironmentVariableW(L"TMP", blocker.c_str());
        f->btnSetup->Click();
        if (c.NoTempFolder) SetEnvironmentVariableW(L"TMP", savedTmp);
        // Right after the click the window is back on page 1 with the downloading text.
        EXPECT_EQ(f->CurrentPageNo, 1);
        EXPECT_EQ(f->lblProgressMsg->Caption(), L"Downloading update, please wait...");
        // The failure arrives as a captured message box within 15 seconds.
        ASSERT_TRUE(WaitFor([&] { return !Boxes.Boxes.empty(); }, 15000));
        EXPECT_EQ(Boxes.Boxes[0].Text, L"download file failed.");
        EXPECT_EQ(Boxes.Boxes[0].Caption, L"Error");
        EXPECT_EQ(f->CurrentPageNo, 1);
        EXPECT_EQ(ReadDownloadedVersion(), L"");
        EXPECT_EQ(ReadDownloadedSetupFile(), L"");
        EXPECT_TRUE(Shell.empty());
        // A failed download does not end the program.
        EXPECT_FALSE(Application->Terminated());
        f->Free();
        UpdateMainForm = nullptr;
    }
}

// The trailing backslash is dropped, and a bare drive becomes "X:\.", so the quoted folder never
// ends in a backslash that would escape the closing quote.
TEST(SetupParameters, TheFolderWithoutItsTrailingBackslash)
{
    struct Case {
        const wchar_t *Folder, *Expected;
    } cases[] = {
        {L"C:\\Program Files\\Paperlark\\", L"/SILENT /DIR=\"C:\\Program Files\\Paperlark\""},
        {L"C:\\Program Files\\Paperlark", L"/SILENT /DIR=\"C:\\Program Files\\Paperlark\""},
        {L"C:\\", L"/SILENT /DIR=\"C:\\.\""},
        {L"D:", L"/SILENT /DIR=\"D:\\.\""},
    };
    for (const Case &c : cases) EXPECT_EQ(SetupParameters(c.Folder), c.Expected) << WideToUtf8(c.Folder);
}

// Returns the pending file rename list, with its null separators turned into '|' so that find can
// search across entries; returns empty when the key cannot be opened or the value is absent.
String PendingRenames()
{
    HKEY key = nullptr;
    if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, L"System\\CurrentControlSet\\Control\\Session Manager", 0, KEY_READ, &key))
        return String();
    DWORD type = 0, size = 0;
    String value;
    // The first call asks only for the size in bytes; the second reads the value into a buffer of
    // that many wide characters.
    if (RegQueryValueExW(key, L"PendingFileRenameOperations", nullptr, &type, nullptr, &size) == 0 && size) {
        value.resize(size / sizeof(wchar_t));
        RegQueryValueExW(key, L"PendingFileRenameOperations", nullptr, &type, reinterpret_cast<BYTE *>(value.data()),
                         &size);
        for (wchar_t &ch : value)
            if (!ch) ch = L'|';
    }
    RegCloseKey(key);
    return value;
}

TEST_F(UpdateWindow, RunSetupHandsOverToTheInstaller)
{
    const std::wstring setup = Dir.Write(L"Setup.exe", "MZ");
    TUpdateMainForm *f = UpdateMainForm = Create<TUpdateMainForm>(nullptr);
    f->Show();
    // A successful hand-over makes exactly one shell call, opening the installer with the
    // parameters built from this executable's folder.
    ASSERT_TRUE(f->RunSetup(setup));
    ASSERT_EQ(Shell.size(), 1u);
    EXPECT_EQ(Shell[0].Operation, L"open");
    EXPECT_EQ(Shell[0].File, setup);
    EXPECT_EQ(Shell[0].Parameters, SetupParameters(WideExtractFilePath(WideParamStr(0))));
    // No backslash may come right before a quote in the parameters.
    EXPECT_EQ(Shell[0].Parameters.find(L"\\\""), String::npos);
    EXPECT_EQ(Shell[0].Directory, L"");
    EXPECT_EQ(Shell[0].Show, SW_SHOWNORMAL);
    // After the hand-over the window is freed and the application terminates.
    EXPECT_TRUE(WaitFor([] { return UpdateMainForm == nullptr && Application->Terminated(); }));
    // Deleted at the next restart.
    EXPECT_NE(PendingRenames().find(setup), String::npos) << WideToUtf8(PendingRenames());
}

// A main window with work in progress refuses to close; the installer must not start under it.
class BusyMainForm : public TForm {
    // CloseQuery counts each time it is asked and refuses while Busy is set.
    VCL_CLASS(BusyMainForm, TForm)
public:
    using TForm::TForm;
    bool Busy = true;
    int Asked = 0;
    bool CloseQuery() override
    {
        ++Asked;
        return !Busy;
    }
};

TEST_F(UpdateWindow, RunSetupAsksTheMainWindowFirst)
{
    const std::wstring setup = Dir.Write(L"Setup.exe", "MZ");
    // Recorded so the test can check that a refused hand-over keeps the record and the file.
    WriteDownloadedUpdate(L"9.1.0.0", setup);
    BusyMainForm *main = CreateNew<BusyMainForm>(nullptr);
    Application->SetMainForm(main);
    TUpdateMainForm *f = UpdateMainForm = Create<TUpdateMainForm>(nullptr);
    // The refusal makes RunSetup return false after asking the main window exactly once, with no
    // shell call.
    EXPECT_FALSE(f->RunSetup(setup));
    EXPECT_EQ(main->Asked, 1);
    EXPECT_TRUE(Shell.empty());
    // Pumps for 50 ms to show that no termination was queued.
    PumpFor(50);
    EXPECT_FALSE(Application->Terminated());
    EXPECT_EQ(ReadDownloadedSetupFile(), setup);
    EXPECT_TRUE(WideFileExists(setup));
    main->Busy = false;
    // Once the main window allows closing, the same file hands over.
    EXPECT_TRUE(f->RunSetup(setup));
    EXPECT_EQ(Shell.size(), 1u);
    EXPECT_TRUE(WaitFor([] { return Application->Terminated(); }));
    Application->SetMainForm(nullptr);
    main->Free();
}

TEST_F(UpdateWindow, AnInstallerThatDoesNotStartIsReported)
{
    ShellResult = 2;   // the system's answer for a missing file
    const std::wstring setup = Dir.Write(L"Setup.exe", "MZ");
    TUpdateMainForm *f = UpdateMainForm = Create<TUpdateMainForm>(nullptr);
    // A shell result of 2 counts as failure: a captured error box and false.
    EXPECT_FALSE(f->RunSetup(setup));
    ASSERT_EQ(Boxes.Boxes.size(), 1u);
    EXPECT_EQ(Boxes.Boxes[0].Text, L"The installer could not be started.");
    EXPECT_EQ(Boxes.Boxes[0].Caption, L"Error");
    PumpFor(50);
    EXPECT_FALSE(Application->Terminated());
    // The window stays and is still the global one.
    EXPECT_EQ(UpdateMainForm, f);
}

TEST_F(UpdateWindow, ARecordedInstallerRunsOnlyWhenNewerAndVerified)
{
    UseServer(kLatest);
    struct Case {
        const char *Name;
        const wchar_t *Recorded;
        bool FileExists;
        bool RecordCleared;
    } cases[] = {
        // 9 is older than 10 by number (as text it would sort after it).
        {"older by number", L"9.0.0.0", true, false},
        // Newer, but no valid signature: deleted, forgotten, and a normal check runs.
        {"newer, unsigned", L"11.0.0.0", true, true},
        {"newer, file gone", L"11.0.0.0", false, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.Name);
        const std::wstring setup = Dir.File(L"Setup.exe");
        // The file is written only when the case needs it; in "file gone" only the record points
        // at it.
        if (c.FileExists) Dir.Write(L"Setup.exe", "MZ not signed");
        WriteDownloadedUpdate(c.Recorded, setup);
        const size_t requests = Server.Requests().size();
        ASSERT_TRUE(StartUpdateCheck(nullptr, true, L"417", L"", L"10.0.0.0"));
        // No case starts an installer; each one goes on to a normal check instead.
        EXPECT_TRUE(Shell.empty());
        EXPECT_TRUE(WaitFor([&] { return Server.Requests().size() == requests + 1; }, 15000));
        // Only the unsigned file clears the record; an older or missing file keeps it.
        EXPECT_EQ(ReadDownloadedSetupFile(), c.RecordCleared ? String() : String(setup));
        if (c.RecordCleared) {
            EXPECT_FALSE(WideFileExists(setup));
        }
        if (UpdateMainForm) UpdateMainForm->Free();
        UpdateMainForm = nullptr;
        DeleteFileW(setup.c_str());
    }
}

TEST_F(UpdateWindow, ClosingDuringACheckCancelsIt)
{
    Server.Route("/check", {200, "", true});
    ProductIni.WriteString(L"Http", L"UpdateUrl", Server.Base() + L"/check?pid=%s&ver=%s&t=%s");
    ASSERT_TRUE(StartUpdateCheck(nullptr, true, L"417", L"", L"1.0.0.0"));
    // The cancel comes only after the server has seen the request, so it lands while the check is
    // in flight.
    ASSERT_TRUE(WaitFor([&] { return Server.Requests().size() == 1; }, 15000));
    UpdateMainForm->btnCancel->Click();
    EXPECT_TRUE(WaitFor([] { return UpdateMainForm == nullptr; }));
    PumpFor(100);   // no handler of the cancelled fetch reaches the freed window
    EXPECT_TRUE(Boxes.Boxes.empty());
}

TEST_F(UpdateWindow, NewsShowAsTextWhenTheBrowserNeverGetsReady)
{
    TFakeBrowser browser;   // stuck at ready state 1, as Wine's without an engine
    browser.State = READYSTATE_LOADING;
    // Each pointer handed out is AddRef'd, following COM's rule for returned interfaces, so the
    // form's Release balances it on the stack object.
    WebBrowserFactory = [&](HWND, TBrowserSite *) {
        browser.AddRef();
        return static_cast<IWebBrowser2 *>(&browser);
    };
    TUpdateMainForm *f = UpdateMainForm = Create<TUpdateMainForm>(nullptr);
    // The ready-state wait is bounded at 200 ms; the load must finish well under 3 seconds.
    f->WhatNewWEB->LoadTimeoutMs = 200;
    f->ShowPage(2);
    f->Show();
    const DWORD start = GetTickCount();
    // S_FALSE tells that the text view was used instead of the browser.
    EXPECT_EQ(f->WhatNewWEB->LoadHtml(L"<p><b>New</b></p><p>Line&nbsp;one<br>two</p>"), S_FALSE);
    EXPECT_LT(GetTickCount() - start, 3000u);
    // The browser was sent to about:blank first and its ready state was polled before the text
    // view was chosen.
    EXPECT_EQ(browser.NavigatedTo, L"about:blank");
    EXPECT_GT(browser.Polls, 0);
    ASSERT_TRUE(f->WhatNewWEB->TextShown());
    EXPECT_NE(f->WhatNewWEB->ShownText().find(L"New"), String::npos);
    EXPECT_NE(f->WhatNewWEB->ShownText().find(L"two"), String::npos);
    f->Free();
    UpdateMainForm = nullptr;
}

// Whether the browser reaches "complete" on a blank page within the bound, pumping meanwhile
// (Wine has no engine unless one is installed in the prefix).
bool BrowserGetsReady(IWebBrowser2 *Browser, unsigned TimeoutMs)
{
    // Sends the browser to about:blank with empty VARIANT arguments, then polls ReadyState through
    // WaitFor until it is complete or the bound passes; a null browser or a failed navigation is
    // false at once.
    if (!Browser) return false;
    VARIANT none;
    VariantInit(&none);
    BSTR url = SysAllocString(L"about:blank");
    const HRESULT hr = Browser->Navigate(url, &none, &none, &none, &none);
    SysFreeString(url);
    if (FAILED(hr)) return false;
    return WaitFor([&] {
        READYSTATE state = READYSTATE_UNINITIALIZED;
        return SUCCEEDED(Browser->get_ReadyState(&state)) && state == READYSTATE_COMPLETE;
    }, TimeoutMs);
}

// The text of the browser's document body; empty without one.
String BrowserBodyText(IWebBrowser2 *Browser)
{
    String text;
    IDispatch *disp = nullptr;
    // Each COM pointer is released after use; a missing document, body or text leaves the result
    // empty.
    if (!Browser || FAILED(Browser->get_Document(&disp)) || !disp) return text;
    IHTMLDocument2 *doc = nullptr;
    if (SUCCEEDED(disp->QueryInterface(__uuidof(IHTMLDocument2), reinterpret_cast<void **>(&doc))) && doc) {
        IHTMLElement *body = nullptr;
        if (SUCCEEDED(doc->get_body(&body)) && body) {
            BSTR inner = nullptr;
            if (SUCCEEDED(body->get_innerText(&inner)) && inner) text = inner;
            SysFreeString(inner);
            body->Release();
        }
        doc->Release();
    }
    disp->Release();
    return text;
}

TEST_F(UpdateWindow, TheSystemBrowserOrTheTextViewWithinItsBound)
{
    // Which one shows the news is decided by the system's browser, asked first on its own: one
    // that gets ready must show the page, only one that does not may leave it to the text view.
    WebBrowserFactory = SavedFactory;
    TUpdateMainForm *f = UpdateMainForm = Create<TUpdateMainForm>(nullptr);
    f->WhatNewWEB->LoadTimeoutMs = 500;
    f->ShowPage(2);
    f->Show();
    IWebBrowser2 *browser = f->WhatNewWEB->DefaultInterface();
    // The browser is tried on its own first, with a 3 second bound, to decide which result the
    // load must give.
    const bool engine = BrowserGetsReady(browser, 3000);
    const DWORD start = GetTickCount();
    const HRESULT hr = f->WhatNewWEB->LoadHtml(L"<p>News</p>");
    // Whichever view wins, the load must end within 5 seconds.
    EXPECT_LT(GetTickCount() - start, 5000u);
    if (engine) {
        SCOPED_TRACE("the browser gets ready");
        EXPECT_EQ(hr, S_OK);
        EXPECT_FALSE(f->WhatNewWEB->TextShown());
        EXPECT_NE(BrowserBodyText(browser).find(L"News"), String::npos);
    } else {
        SCOPED_TRACE("the browser never gets ready");
        EXPECT_EQ(hr, S_FALSE);
        ASSERT_TRUE(f->WhatNewWEB->TextShown());
        EXPECT_NE(f->WhatNewWEB->ShownText().find(L"News"), String::npos);
    }
}

} // namespace
