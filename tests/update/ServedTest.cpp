// The whole check against a local HTTP server started by run_signed.sh: the answer, the signed
// stub installer, a tampered one and a captive portal's page.
#include "SkyfetchMgr.h"
#include "TestFolder.h"
#include "UpdateTestEnv.h"
#include "UpdateVersion.h"
#include "UpdateUtils.h"
#include "WideFileUtils.h"
#include "Threads.h"
#include <gtest/gtest.h>
#include <functional>

namespace {

// Polls done and calls CheckSynchronize(10) between polls. It returns true once done holds, or
// false once GetTickCount64 passes the deadline, so the recorder's counters are only looked at
// between these calls.
bool PumpUntil(const std::function<bool()> &done, int ms)
{
    ULONGLONG end = GetTickCount64() + ms;
    while (!done()) {
        if (GetTickCount64() > end) return false;
        CheckSynchronize(10);
    }
    return true;
}

// Counts each callback and keeps the last status and file name, so a test can wait on a count and
// then inspect what the manager reported.
class Recorder : public TObject {
public:
    int checks = 0, downloads = 0, progress = 0;
    unsigned char checkStatus = 0, downloadStatus = 0;
    String file;
    void Checked(TObject *, unsigned char status, TUpdateResponse *) { ++checks; checkStatus = status; }
    void Downloaded(TObject *, unsigned char status, const String &name)
    {
        ++downloads;
        downloadStatus = status;
        file = name;
    }
    void Progress(TObject *, int64_t, int64_t) { ++progress; }
};

class Served : public TrustedSuite {
protected:
    void SetUp() override
    {
        // Skips unless both the trusted root and the server address from the environment are
        // present, so the suite does nothing outside the script.
        if (!Root || EnvText(L"UPD_SERVER").empty()) GTEST_SKIP() << "run through run_signed.sh";
        ASSERT_TRUE(Root->Ok());
        Server = EnvText(L"UPD_SERVER");
        // Points ProductIni at a file in the test folder that does not yet exist; Check writes the
        // update URL into it, and TearDown resets the record afterwards.
        ProductIni = TConfig::Create(Dir.File(L"Skyfetch.ini"), L"");
    }
    void TearDown() override { ProductIni = TConfig{}; }
    void Check(const String &path)
    {
        ProductIni.WriteString(L"Http", L"UpdateUrl", Server + path);
        String url, error;
        // The URL pattern is read back through GetUpdateUrl and filled with product id 42, this
        // program's own file version and "test".
        ASSERT_TRUE(FormatUpdateUrl(GetUpdateUrl(), L"42", GetFileVersionText(WideParamStr(0)), L"test", url, error));
        ASSERT_TRUE(Mgr.CheckForUpdate(url, MakeMethod(&R, &Recorder::Checked)));
        // Each Check waits for exactly one callback, so tests that call it again reset R.checks
        // first.
        ASSERT_TRUE(PumpUntil([&] { return R.checks == 1; }, 20000));
    }
    void Download()
    {
        ASSERT_TRUE(Mgr.DownloadUpdate(MakeMethod(&R, &Recorder::Downloaded), MakeMethod(&R, &Recorder::Progress)));
        ASSERT_TRUE(PumpUntil([&] { return R.downloads == 1; }, 20000));
    }
    String Server;
    TestFolder Dir;
    Recorder R;
    TSkyfetchMgr Mgr;
};

TEST_F(Served, CheckDownloadVerifyAndRecord)
{
    Check(L"/check.xml?p=%s&v=%s&t=%s");
    EXPECT_EQ(R.checkStatus, 1);
    EXPECT_EQ(Mgr.Response->ExeUrl, Server + L"/dl/Setup.exe?token=1");
    EXPECT_EQ(Mgr.Response->LatestVersion(), L"9.1.0.0");

    Download();
    // In these tests status 1 means success and 2 means failure; on failure the manager's last
    // error text is printed.
    ASSERT_EQ(R.downloadStatus, 1) << WideToUtf8(Mgr.LastDownloadError);
    EXPECT_TRUE(Mgr.LastDownloadError.empty());
    // Named from the URL's path, in a fresh folder under the temporary folder.
    String temp = WideGetTempPath();
    EXPECT_EQ(R.file.substr(0, temp.size() + 3), temp + L"UPD");
    // The last ten characters are the backslash and "Setup.exe": the name comes from the URL path,
    // not from the token in the query.
    EXPECT_EQ(R.file.substr(R.file.size() - 10), L"\\Setup.exe");
    EXPECT_EQ(ReadAll(R.file), ReadAll(EnvText(L"UPD_SIGNED")));

    // Records the downloaded version and file in the product record, then reads both back.
    WriteDownloadedUpdate(Mgr.Response->LatestVersion(), R.file);
    EXPECT_EQ(ReadDownloadedVersion(), L"9.1.0.0");
    EXPECT_EQ(ReadDownloadedSetupFile(), R.file);
    DeleteFileW(R.file.c_str());
    RemoveDirectoryW(WideExtractFilePath(R.file).c_str());
}

TEST_F(Served, RejectedInstallersAreDeletedAndReportedAsFailures)
{
    for (const wchar_t *name : {L"Tampered.exe", L"Unsigned.exe", L"Missing.exe"}) {
        SCOPED_TRACE(WideToUtf8(name));
        R.downloads = 0;
        // Sets the installer URL directly, with no check first, so each variant goes straight to
        // the download.
        Mgr.Response->ExeUrl = Server + L"/dl/" + name;
        Download();
        EXPECT_EQ(R.downloadStatus, 2);
        EXPECT_FALSE(Mgr.LastDownloadError.empty());
        printf("%ls: %ls\n", name, Mgr.LastDownloadError.c_str());
        // After rejection, both the file and its download folder are expected to be gone.
        EXPECT_FALSE(std::filesystem::exists(std::filesystem::path(R.file)));
        EXPECT_FALSE(std::filesystem::exists(std::filesystem::path(WideExtractFilePath(R.file))));
    }
}

TEST_F(Served, CaptivePortalAndMissingAnswerFailWithoutAnException)
{
    for (const wchar_t *path : {L"/portal.html?%s%s%s", L"/nothing.xml?%s%s%s"}) {
        SCOPED_TRACE(WideToUtf8(path));
        R.checks = 0;
        // A stale URL is planted so the test can see that a failed check clears it.
        Mgr.Response->ExeUrl = L"http://old/";
        Check(path);
        EXPECT_EQ(R.checkStatus, 2);
        EXPECT_EQ(Mgr.Response->ExeUrl, L"");
    }
}

TEST_F(Served, AnswerAboveOneMebibyteIsAFailedCheck)
{
    // The two answers fall on either side of the size limit in the test's name. The first is
    // accepted, and the rejected one empties both ExeUrl and the version items.
    Check(L"/answer-limit.xml?%s%s%s");
    EXPECT_EQ(R.checkStatus, 1);
    EXPECT_EQ(Mgr.Response->LatestVersion(), L"9.2.0.0");
    EXPECT_EQ(Mgr.Response->ExeUrl, Server + L"/dl/Setup.exe");
    R.checks = 0;
    Check(L"/answer-over.xml?%s%s%s");
    EXPECT_EQ(R.checkStatus, 2);
    EXPECT_EQ(Mgr.Response->ExeUrl, L"");
    EXPECT_EQ(Mgr.Response->Items.Count(), 0);
}

TEST_F(Served, CancelledCheckCallsNoHandler)
{
    ProductIni.WriteString(L"Http", L"UpdateUrl", Server + L"/check.xml?%s%s%s");
    ASSERT_TRUE(Mgr.CheckForUpdate(Server + L"/check.xml", MakeMethod(&R, &Recorder::Checked)));
    // Cancels right after starting the check, then pumps for 1.5 s with a predicate that never
    // holds, giving a late callback time to arrive; none may.
    Mgr.CancelAll();
    PumpUntil([] { return false; }, 1500);
    EXPECT_EQ(R.checks, 0);
}

} // namespace
