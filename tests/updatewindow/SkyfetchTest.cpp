// Skyfetch's start-up choices in process, the shipped English language file and a translated window.
#include "LangResource.h"
#include "MultiLang.h"
#include "SkyfetchBody.h"
#include "TestFiles.h"
#include "UpdateMain.h"
#include "UpdateTexts.h"
#include "UpdateUtils.h"
#include "WideFileUtils.h"
#include "WinTest.h"
#include <gtest/gtest.h>
#include <filesystem>

namespace {

// Replaces only the first occurrence and returns s unchanged when from is absent.
std::string Replace(std::string s, const std::string &from, const std::string &to)
{
    size_t at = s.find(from);
    if (at != std::string::npos) s.replace(at, from.size(), to);
    return s;
}

TEST(SkyfetchStart, TheProductConfigurationFromTheFirstArgument)
{
    TTempDir dir;
    // The file holds only "MZ"; only its existence matters to ProductIniPathFor.
    const std::wstring program = dir.Write(L"Product.exe", "MZ");
    struct Case {
        const char *Name;
        String Argument, Expected;
    } cases[] = {
        {"an existing program", program, dir.File(L"Product.ini")},
        {"a missing file", dir.File(L"Missing.exe"), DefaultUpdateIniPath()},
        {"only a switch", L"-auto", DefaultUpdateIniPath()},
        {"nothing", L"", DefaultUpdateIniPath()},
    };
    // An existing program yields an ini beside it with the same base name; a missing file, a
    // switch or nothing falls back to the default path.
    for (const Case &c : cases) EXPECT_EQ(ProductIniPathFor(c.Argument), c.Expected) << c.Name;
    // The default is Skyfetch.ini in the folder of the running executable.
    EXPECT_EQ(DefaultUpdateIniPath(), WideExtractFilePath(WideParamStr(0)) + L"Skyfetch.ini");
}

TEST(SkyfetchStart, TheGateAndAnInvalidConfigurationEndTheProgramWithoutAWindow)
{
    TTempDir dir;
    // An empty configuration in a temporary folder, so the manual cases find nothing configured.
    ProductIni = TConfig::Create(dir.File(L"Product.ini"), L"");
    // Message boxes are captured here instead of being shown, so they can be checked and do not
    // block.
    wintest::TBlockingSeams boxes;
    struct Case {
        const char *Name;
        TParamList Params;
        bool Box;
    } cases[] = {
        {"automatic, period 0", {L"/AUTO"}, false},
        {"manual, nothing configured", {}, true},
        {"-automatic is no automatic start", {L"-automatic"}, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.Name);
        // Cleared per case, so the size check counts only this case's box.
        boxes.Boxes.clear();
        UpdateWindowStandalone = true;
        // Kept in both the global and a local, since RunUpdateCheck works on the global window.
        TUpdateMainForm *f = UpdateMainForm = Create<TUpdateMainForm>(nullptr);
        Application->SetMainForm(f);
        RunUpdateCheck(f, c.Params);
        // WaitFor polls, pumping, until the application has been asked to terminate.
        EXPECT_TRUE(wintest::WaitFor([] { return Application->Terminated(); }));
        // The main form must not be shown on start: each case ends with no window.
        EXPECT_FALSE(Application->ShowMainForm());
        EXPECT_FALSE(f->Showing());
        ASSERT_EQ(boxes.Boxes.size(), c.Box ? 1u : 0u);
        if (c.Box) {
            EXPECT_EQ(boxes.Boxes[0].Text, L"The Skyfetch.ini config file is incorrect.");
            EXPECT_EQ(boxes.Boxes[0].Caption, L"Error");
        }
        // The application is reset before the form is freed, so the next case starts with no main
        // form and no pending termination.
        Application->SetMainForm(nullptr);
        Application->SetShowMainForm(true);
        Application->ResetTerminated();
        f->Free();
        UpdateMainForm = nullptr;
    }
    // The globals are reset once after all cases, for the tests that follow.
    UpdateWindowStandalone = false;
    ProductIni = TConfig{};
}

// The shipped Languages\ENU.dat is the window's language file in English: its texts and the Forms
// part the export writes from the embedded description (this program embeds the same one).
TEST(SkyfetchLanguages, TheShippedEnglishFileMatchesTheWindow)
{
    TTempDir dir;
    IXMLDocumentPtr doc = ComposeLanguageFile(L"ENU", L"English", 1033);
    ASSERT_TRUE(SaveXMLDocUTF8(doc, dir.File(L"ENU.dat")));
    const std::string made = ReadFileBytes(dir.File(L"ENU.dat"));
    const std::string shipped = ReadFileBytes(std::filesystem::path(PL_UPDATER_DIR L"/Languages/ENU.dat").wstring());
    // Written to the working directory only when the files differ, so a mismatch can be compared
    // by hand.
    if (made != shipped) WriteFileBytes(L"ENU.generated.dat", made);   // in the build folder, to compare
    EXPECT_EQ(made, shipped) << "updater/Languages/ENU.dat is out of date; see ENU.generated.dat";
    // The export must hold both a control name and a message key.
    EXPECT_NE(made.find("btnSetup"), std::string::npos);
    EXPECT_NE(made.find("INF_UpdateFaildToDownladXML"), std::string::npos);
}

// A translator's file made from the export, with an Id, a name, a caption and a text changed,
// translates the window and its messages.
TEST(SkyfetchLanguages, ATranslationMadeFromTheExportTranslatesTheWindow)
{
    TTempDir dir;
    CreateDirectoryW(dir.File(L"Languages").c_str(), nullptr);
    IXMLDocumentPtr doc = ComposeLanguageFile(L"DEU", L"Deutsch", 1031);
    const std::wstring file = dir.File(L"Languages\\deu.dat");
    ASSERT_TRUE(SaveXMLDocUTF8(doc, file));
    std::string text = ReadFileBytes(file);
    // If the export ever stops holding this exact caption, the text stays unchanged and the check
    // on btnSetup fails.
    text = Replace(text, "Caption=\"Upgrade\"", "Caption=\"Aktualisieren\"");
    text = Replace(text, ">Your program is already the latest version.<", ">Schon die neueste Version.<");
    WriteFileBytes(file, text);

    // LoadFiles returns the number of files loaded, so exactly one must be found.
    ASSERT_EQ(LanguageMgr()->LoadFiles(dir.File(L"Languages\\*.dat")), 1);
    ASSERT_TRUE(SelectLanguageById(L"deu"));
    TUpdateMainForm *f = Create<TUpdateMainForm>(nullptr);
    EXPECT_EQ(f->btnSetup->Caption(), L"Aktualisieren");
    // Only the changed caption is translated; btnClose keeps its English text.
    EXPECT_EQ(f->btnClose->Caption(), L"Close");
    EXPECT_EQ(UpdateText(INF_UpdateLastVersion), L"Schon die neueste Version.");
    f->Free();

    // Back to the built-in texts.
    TTempDir empty;
    // Loading from an empty folder drops the translation, so the built-in texts come back.
    LanguageMgr()->LoadFiles(empty.File(L"*.dat"));
    EXPECT_EQ(UpdateText(INF_UpdateLastVersion), L"Your program is already the latest version.");
}

} // namespace
