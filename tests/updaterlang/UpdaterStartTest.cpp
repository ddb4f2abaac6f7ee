// The updater's start: command line, program-relative paths, the periodic gate, the configuration
// check, the product's path, and the texts of the update module.
#include <gtest/gtest.h>
#include "FixtureSkin.h"
#include "LangResource.h"
#include "MultiLang.h"
#include "SkinEngine.h"
#include "TestFiles.h"
#include "UnitInit.h"
#include "UpdateHelper.h"
#include "UpdateTexts.h"
#include "UpdateUtils.h"
#include "UpdaterCheck.h"
#include "UpdaterSkin.h"
#include "WideFileUtils.h"

namespace {

// Quotes are removed and can sit inside a token, runs of spaces separate arguments, and the
// program name is not included. A doubled quote before "quoted" adds nothing to that token.
TEST(UpdaterCommandLine, ArgumentsSplitLikeWideParamStr)
{
    struct Case {
        const wchar_t *line;
        TParamList params;
    } cases[] = {
        {L"Skyfetch.exe", {}},
        {L"\"C:\\Program Files\\Skyfetch.exe\" -auto", {L"-auto"}},
        {L"Skyfetch.exe \"C:\\My Apps\\Product.exe\"   /AUTO", {L"C:\\My Apps\\Product.exe", L"/AUTO"}},
        {L"Skyfetch.exe -MakeFormRes:\"my forms.xml\"", {L"-MakeFormRes:my forms.xml"}},
        {L"Skyfetch.exe \"\"quoted x", {L"quoted", L"x"}},
    };
    for (const Case &c : cases) EXPECT_EQ(ParamListOf(c.line), c.params) << c.line;
    // On the live command line, WideParamCount agrees with the size of the parameter list.
    EXPECT_EQ(WideParamCount(), static_cast<int>(CommandLineParams().size()));
}

// A parameter matches when its first character is in chars and the switch name follows as a
// prefix, and whatever comes after the name becomes the value. With an empty chars set the first
// character is skipped whatever it is. ignoreCase false makes the name match case-sensitive,
// "-Make" is too short to match, and the first matching parameter wins.
TEST(UpdaterCommandLine, SwitchValuesArePrefixMatches)
{
    struct Case {
        TParamList params;
        const wchar_t *chars;
        bool ignoreCase;
        bool found;
        const wchar_t *value;
    } cases[] = {
        {{L"-MakeLangResX"}, L"-/", true, true, L"X"},
        {{L"/makelangres:out.dat"}, L"-/", true, true, L":out.dat"},
        {{L"-MakeLangRes"}, L"-/", true, true, L""},
        {{L"-makelangres"}, L"-/", false, false, L""},
        {{L"MakeLangRes"}, L"-/", true, false, L""},
        {{L"+MakeLangRes1"}, L"", true, true, L"1"},
        {{L"-Make"}, L"-/", true, false, L""},
        {{L"C:\\x.exe", L"-MakeLangResA", L"-MakeLangResB"}, L"-/", true, true, L"A"},
    };
    for (const Case &c : cases) {
        String value = L"unchanged";
        EXPECT_EQ(FindCmdLineSwitchValue(c.params, L"MakeLangRes", c.chars, c.ignoreCase, value), c.found)
            << c.params.back();
        // The value is checked only when the switch is found.
        if (c.found) {
            EXPECT_EQ(value, c.value) << c.params.back();
        }
    }
}

// The argument must be exactly "auto" behind a single '-' or '/', in any case. Longer words, a
// missing or doubled switch character and a path do not count.
TEST(UpdaterCommandLine, AutoIsTheWholeSwitch)
{
    struct Case {
        const wchar_t *arg;
        bool automatic;
    } cases[] = {
        {L"-auto", true}, {L"/AUTO", true}, {L"-Auto", true}, {L"-automatic", false},
        {L"auto", false}, {L"--auto", false}, {L"-aut", false}, {L"C:\\auto", false},
    };
    // The product path comes first, before the tested argument.
    for (const Case &c : cases) EXPECT_EQ(IsAutomaticStart({L"C:\\Product.exe", c.arg}), c.automatic) << c.arg;
}

TEST(UpdaterPaths, RelativeToTheProgramFolder)
{
    const String exe = WideParamStr(0);
    // rfind + 1 keeps the backslash. With no backslash, npos + 1 wraps to 0 and the folder is
    // empty.
    const String folder = exe.substr(0, exe.rfind(L'\\') + 1);
    EXPECT_EQ(AppRelativePath(L"Languages\\*.dat"), folder + L"Languages\\*.dat");
    String skinFolder, file;
    // The folder comes back without a trailing backslash, and the file is the second part joined
    // below that folder.
    AppRelativePath2(L"Skin", L"Default", skinFolder, file);
    EXPECT_EQ(skinFolder, folder + L"Skin");
    EXPECT_EQ(file, folder + L"Skin\\Default");
}

// A period of zero or less is never due. Otherwise the elapsed days are rounded half to even and
// compared with the period. For example, 2.5 rounds to 2, which is below 3, while 3.5 rounds to 4
// and 1.5 rounds to 2, so both are due.
TEST(UpdaterGate, DaysSinceTheLastCheckRoundHalfToEven)
{
    const TDateTime today = 45000;   // a midnight
    struct Case {
        int period;
        double daysAgo;
        bool due;
    } cases[] = {
        {0, 100, false},  {-1, 100, false}, {7, 8, true},      {7, 6.4, false}, {3, 2.25, false},
        {3, 2.5, false},  {3, 3.5, true},   {2, 1.5, true},    {1, 0.4, false}, {1, 0.6, true},
    };
    for (const Case &c : cases)
        EXPECT_EQ(UpdateCheckDue(c.period, today - c.daysAgo, today), c.due) << c.period << " " << c.daysAgo;
    // A last-check value of 0 lies far in the past, so the check is due.
    EXPECT_TRUE(UpdateCheckDue(1, 0, today)) << "never checked";
}

// An automatic start that is not due is skipped even when the configuration is empty. Every other
// start needs a product id, an executable and a URL, otherwise it is ConfigInvalid. Automatic is
// passed through unchanged.
TEST(UpdaterGate, AutomaticStartsWaitForTheGateAndEveryStartNeedsTheConfiguration)
{
    struct Case {
        bool automatic, due;
        const wchar_t *id, *exe, *url;
        TUpdaterStart start;
    } cases[] = {
        {true, false, L"42", L"C:\\P.exe", L"http://x/%s%s%s", TUpdaterStart::Skip},
        {true, false, L"", L"", L"", TUpdaterStart::Skip},
        {true, true, L"42", L"C:\\P.exe", L"http://x/%s%s%s", TUpdaterStart::Check},
        {false, false, L"42", L"C:\\P.exe", L"http://x/%s%s%s", TUpdaterStart::Check},
        {false, false, L"", L"C:\\P.exe", L"http://x/%s%s%s", TUpdaterStart::ConfigInvalid},
        {false, false, L"42", L"", L"http://x/%s%s%s", TUpdaterStart::ConfigInvalid},
        {true, true, L"42", L"C:\\P.exe", L"", TUpdaterStart::ConfigInvalid},
    };
    for (const Case &c : cases) {
        const TUpdaterCheckPlan plan = PlanUpdaterCheck(c.automatic, c.due, c.id, c.exe, c.url);
        EXPECT_EQ(plan.Start, c.start) << c.automatic << c.due << " '" << c.id << "' '" << c.exe << "' '" << c.url << "'";
        EXPECT_EQ(plan.Automatic, c.automatic);
    }
}

// The updater's two configuration files in a scratch folder; each Open uses fresh folders, so no
// cached profile is read.
class UpdaterConfig : public testing::Test {
protected:
    void SetUp() override
    {
        CreateDirectoryW((Dir / L"elsewhere").c_str(), nullptr);
        GetCurrentDirectoryW(MAX_PATH, SavedDir);
        // With the current directory elsewhere, a relative program name that wrongly resolved
        // against it would fail the expected paths.
        SetCurrentDirectoryW((Dir / L"elsewhere").c_str());
    }
    void TearDown() override
    {
        SetCurrentDirectoryW(SavedDir);
        // ProductIni and SystemIni are shared, so they are reset for the next test.
        ProductIni = TConfig{};
        SystemIni = TConfig{};
    }
    // Returns the folder holding "updater" and "product".
    String Open(const std::string &product, const std::string &system)
    {
        // Each call counts up to a new set folder.
        const String base = Dir / (L"set" + std::to_wstring(++Sets) + L"\\");
        CreateDirectoryW(base.c_str(), nullptr);
        CreateDirectoryW((base + L"updater").c_str(), nullptr);
        CreateDirectoryW((base + L"product").c_str(), nullptr);
        WriteFileBytes(base + L"product\\Product.ini", product);
        ProductIni = TConfig::Create(base + L"product\\Product.ini", L"");
        // The system file is reset so that an empty system text does not reuse the previous case's
        // file.
        SystemIni = TConfig{};
        if (!system.empty()) {
            WriteFileBytes(base + L"updater\\Skyfetch.ini", system);
            SystemIni = TConfig::Create(base + L"updater\\Skyfetch.ini", L"");
        }
        return base;
    }
    static std::string LastCheck(double daysAgo)
    {
        // Each wide character of the formatted date is narrowed to one byte for the ini text.
        const String text = FormatFixedDateTime(Date() - daysAgo);
        return "LastUpdateTime=" + std::string(text.begin(), text.end()) + "\r\n";
    }
    TTempDir Dir;
    wchar_t SavedDir[MAX_PATH];
    int Sets = 0;
};

// The URL carries the three %s placeholders the configuration check asks for.
const std::string kSystem = "[System]\r\nProductID=42\r\nAppExeName=Product.exe\r\nUpdateUrl=http://127.0.0.1/%s/%s/%s\r\n";

// The product file supplies the period and the last check, and kSystem supplies a valid
// configuration. With a period of 3 and 2.5 days the result is Skip, because 2.5 rounds to 2.
// "-automatic" is not the auto switch, so that case is not gated.
TEST_F(UpdaterConfig, GateReadsThePeriodAndTheLastCheckOfTheProduct)
{
    struct Case {
        std::string product;
        TParamList params;
        TUpdaterStart start;
    } cases[] = {
        {"[System]\r\nUpdatePeriod=0\r\n", {L"/AUTO"}, TUpdaterStart::Skip},
        {"[System]\r\nUpdatePeriod=7\r\n" + LastCheck(8), {L"-auto"}, TUpdaterStart::Check},
        {"[System]\r\nUpdatePeriod=3\r\n" + LastCheck(2.5), {L"-auto"}, TUpdaterStart::Skip},
        {"[System]\r\nUpdatePeriod=0\r\n", {L"-automatic"}, TUpdaterStart::Check},
        {"[System]\r\nUpdatePeriod=0\r\n", {}, TUpdaterStart::Check},
    };
    for (const Case &c : cases) {
        Open(c.product, kSystem);
        EXPECT_EQ(PlanUpdaterCheck(c.params).Start, c.start) << c.product;
    }
}

TEST_F(UpdaterConfig, MissingProductIdMakesTheConfigurationInvalid)
{
    // ProductID is missing from both files.
    Open("[System]\r\n", "[System]\r\nAppExeName=Product.exe\r\nUpdateUrl=http://127.0.0.1/%s%s%s\r\n");
    EXPECT_EQ(PlanUpdaterCheck(TParamList{}).Start, TUpdaterStart::ConfigInvalid);
}

// A scheduler starts the updater in its own folder: a relative program name still means the one
// beside the configuration that names it.
TEST_F(UpdaterConfig, RelativeAppExeNameResolvesAgainstTheIniThatHoldsIt)
{
    // A relative name resolves against the folder of the ini that holds it, with ".." collapsed. A
    // name missing from both files gives an empty path.
    struct Case {
        std::string system, product;
        const wchar_t *expected;   // below the case's folder; nullptr: empty
    } cases[] = {
        {kSystem, "", L"updater\\Product.exe"},
        {"[System]\r\nAppExeName=..\\product\\Product.exe\r\n", "", L"product\\Product.exe"},
        {"", "[System]\r\nAppExeName=Product.exe\r\n", L"product\\Product.exe"},
        {"[System]\r\nProductID=1\r\n", "", nullptr},
    };
    for (const Case &c : cases) {
        const String base = Open(c.product, c.system);
        EXPECT_EQ(ReadAppExePath(), c.expected ? base + c.expected : String()) << c.system << c.product;
    }
    Open("", "[System]\r\nAppExeName=C:\\Apps\\Product.exe\r\n");
    // An absolute name is returned as written.
    EXPECT_EQ(ReadAppExePath(), L"C:\\Apps\\Product.exe");
    const String base = Open("", kSystem);
    const TUpdaterCheckPlan plan = PlanUpdaterCheck(TParamList{});
    // The plan carries the resolved path and the product id.
    EXPECT_EQ(plan.AppExePath, base + L"updater\\Product.exe");
    EXPECT_EQ(plan.ProductID, L"42");
}

TEST_F(UpdaterConfig, TheProductsSkinBesideTheProgramIsLoaded)
{
    InitializeUnits();
    ASSERT_NE(SkinEngine, nullptr);
    const String exe = WideParamStr(0);
    // The process id keeps the skin folder apart from other test runs that share the program
    // folder.
    const std::string skinPath = "skins-" + std::to_string(GetCurrentProcessId());
    // SkinPath is taken relative to the program's folder, and DefSkin names the subfolder below
    // it.
    const String root = exe.substr(0, exe.rfind(L'\\') + 1) + String(skinPath.begin(), skinPath.end());
    CreateDirectoryW(root.c_str(), nullptr);
    TFixtureSkin skin(root + L"\\Blue");
    // One item with one coloured part is enough for FindCachedItem to succeed.
    skin.AddItem(L"UpdaterButton").AddPart().Colors({0xFF0000});
    skin.Write();
    Open("[System]\r\nSkinPath=" + skinPath + "\r\nDefSkin=Blue\r\n", "");
    EXPECT_TRUE(ApplyDefaultSkin());
    EXPECT_NE(SkinEngine->FindCachedItem(L"UpdaterButton"), nullptr);
    // An empty folder name loads no skin.
    EXPECT_FALSE(LoadSkinFolder(L""));
    TTempDir::RemoveTree(root);
}

TEST(UpdateTexts, KeysAndEnglishDefaults)
{
    // Selecting "none" leaves the texts untranslated, so each one comes back as its English
    // default.
    LanguageMgr()->SelectLanguage(L"none");
    struct Case {
        TUpdateTextDef text;
        const wchar_t *key, *english;
    } cases[] = {
        {INF_UpdateConnectServer, L"INF_UpdateConnectServer", L"Checking new version."},
        {INF_SkyfetchConfigInvalid, L"INF_SkyfetchConfigInvalid", L"The Skyfetch.ini config file is incorrect."},
        {INF_UpdateNewVersion, L"INF_UpdateNewVersion", L"Find new version.Would you like to update now?"},
        {INF_UpdateLastVersion, L"INF_UpdateLastVersion", L"Your program is already the latest version."},
        {INF_UpdateFaildToDownladXML, L"INF_UpdateFaildToDownladXML",
         L"Checking failed!Please check whether the network is connected."},
        {INF_UpdateDownloading, L"INF_UpdateDownloading", L"Downloading update, please wait..."},
        {INF_DownloadingPercent, L"INF_DownloadingPercent", L"(downloaded %s, total %s)"},
        {INF_DownloadUpdateFileFail, L"INF_DownloadUpdateFileFail", L"download file failed."},
        {INF_RunSetupFail, L"INF_RunSetupFail", L"The installer could not be started."},
    };
    for (const Case &c : cases) {
        // Each text's key is spelled like its identifier.
        EXPECT_STREQ(c.text.Key, c.key);
        EXPECT_EQ(UpdateText(c.text), c.english) << c.key;
    }
}

TEST(UpdateTexts, TheTranslatedNewVersionQuestionIsEscapedIntoThePage)
{
    TTempDir dir;
    WriteFileBytes(dir / L"x.dat", R"(<?xml version="1.0" encoding="UTF-8"?>
<LanguageResource Id="XX" name="Test"><Strings><INF_UpdateNewVersion>Neu: &lt;b&gt; &amp; &lt;script&gt;</INF_UpdateNewVersion></Strings></LanguageResource>)");
    // The XML entities are decoded on load, so the raw text contains real angle brackets and an
    // ampersand.
    ASSERT_EQ(LanguageMgr()->LoadFiles(dir / L"*.dat"), 1);
    ASSERT_TRUE(SelectLanguageById(L"XX"));
    // The translated question is HTML-escaped again inside <p><b>, while the body is appended as
    // given.
    EXPECT_EQ(NewVersionBody(L"<b>news</b>"), L"<p><b>Neu: &lt;b&gt; &amp; &lt;script&gt;</b></p><b>news</b>");
    // Unloading every language brings back the English question.
    LanguageMgr()->LoadFiles(String());
    EXPECT_EQ(NewVersionBody(L""), L"<p><b>Find new version.Would you like to update now?</b></p>");
}

} // namespace
