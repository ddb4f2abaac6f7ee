/*
 * Tests TProductConfig, which reads product settings from an INI file, makes a language current,
 * builds the title and output folders, writes settings back and checks the output folder through
 * dialogs. It also tests StartProductConfig and EndProductConfig, which bracket a run with log
 * lines. ConfigFixture gives each test its own program folder and a documents folder published
 * through a sandboxed registry value, and it replaces the translator, language setter and message
 * box with recorders. Tests that use the log load the log library from the program folder into the
 * global HeapLog and restore the previous one afterwards.
 */
#include "ProductConfig.h"
#include "AppLink.h"
#include "AppCore.h"
#include "HeapLogIntf.h"
#include "TestUtil.h"
#include <gtest/gtest.h>
#include <map>
#include <vector>

namespace {
// Only "AppName" lookups are recorded beside language changes, so the order shows whether the
// language was set before the title was looked up.
std::vector<std::wstring> LanguageCalls;  // languages made current, and "AppName" lookups
String FakeLangText(const String &key)
{
    static const std::map<String, String> texts = {{L"AppName", L"PDF2Word"},
                                                   {L"sCreatePath", L"Create the folder?"},
                                                   {L"sCreatePathErr", L"The folder cannot be created."},
                                                   {L"sInvalidPath", L"The folder is not valid."}};
    if (key == L"AppName") LanguageCalls.push_back(L"lookup AppName");
    auto it = texts.find(key);
    // Unknown keys return an empty String.
    return it == texts.end() ? String() : it->second;
}
void FakeSetLanguage(const String &name) { LanguageCalls.push_back(L"set " + name); }

struct Box { std::wstring text; unsigned flags; };
std::vector<Box> Boxes;
int BoxAnswer = IDYES;
int FakeBox(HWND, const String &text, const String &, unsigned flags)
{
    Boxes.push_back({text, flags});
    return BoxAnswer;
}

// Turns backslashes into forward slashes, to test the normalisation in CheckOutputDir.
std::wstring Slashed(std::wstring s)
{
    for (auto &c : s)
        if (c == L'\\') c = L'/';
    return s;
}
}  // namespace

// A program folder, a My Documents folder and a registry of this test's own; the translator and
// the message box replaced.
class ConfigFixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(Registry.Ok);
        SavedFolder = ProgramFolder;
        ProgramFolder = Program.Path;
        CreateDirectoryW((Docs.Path + L"Documents").c_str(), nullptr);
        DocsDir = Docs.Path + L"Documents\\";
        // The Personal value is written without DocsDir's trailing backslash, so matches show the
        // config adds it.
        TRegistrySandbox::SetString(HKEY_CURRENT_USER, L"Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\Shell Folders",
                                    L"Personal", DocsDir.substr(0, DocsDir.size() - 1));
        LangTextProc = FakeLangText;
        SetLanguageProc = FakeSetLanguage;
        SavedBox = MessageBoxHook;
        MessageBoxHook = FakeBox;
        LanguageCalls.clear();
        Boxes.clear();
        BoxAnswer = IDYES;
    }
    void TearDown() override
    {
        ProgramFolder = SavedFolder;
        // The language hooks are reset to null rather than restored.
        LangTextProc = nullptr;
        SetLanguageProc = nullptr;
        MessageBoxHook = SavedBox;
    }
    std::wstring Ini() const { return Program / L"Config.ini"; }
    void WriteIni(const std::string &text) { WriteFileBytes(Ini(), text); }

    TTempDir Program, Docs;
    std::wstring DocsDir;
    TRegistrySandbox Registry{true};
    String SavedFolder;
    TMessageBoxFunc SavedBox;
};

TEST(CompanyWord, ByProductNumber)
{
    // A few product numbers map to other words; every other number, including 0 and negatives,
    // falls back to the default word.
    struct Case { int id; const wchar_t *word; } cases[] = {
        {417, L"Brightfold"}, {418, L"Ottermere"}, {532, L"Brightfold"}, {533, L"Quellstone"}, {535, L"Quellstone"},
        {536, L"Quellstone"}, {537, L"Brightfold"}, {0, L"Brightfold"}, {-418, L"Brightfold"},
    };
    for (auto &c : cases) EXPECT_EQ(CompanyWordOf(c.id), c.word) << c.id;
}

TEST_F(ConfigFixture, MissingFileGivesDefaults)
{
    TProductConfig config(Ini());
    EXPECT_EQ(config.ProductID, 417);
    EXPECT_EQ(config.CompanyWord, L"Brightfold");
    // The title joins the company word and the translated "AppName" with a space.
    EXPECT_EQ(config.Title, L"Brightfold PDF2Word");
    // the language is current before the title is composed
    ASSERT_GE(LanguageCalls.size(), 2u);
    EXPECT_EQ(LanguageCalls[0], L"set English");
    EXPECT_EQ(LanguageCalls[1], L"lookup AppName");
    EXPECT_EQ(config.ReadLanguage(), L"English");
    EXPECT_TRUE(config.CustomPath);
    // The default output is a folder named after the title inside My Documents, with a trailing
    // backslash.
    EXPECT_EQ(config.CustomDir, DocsDir + L"Brightfold PDF2Word\\");
    EXPECT_EQ(config.InitDir, DocsDir);  // no "Sample" folder beside the program
    EXPECT_EQ(config.MutexName, L"QS_Paperlark");
    EXPECT_EQ(config.InFormat, ffPdf);
    EXPECT_EQ(config.OutFormat, ffWord);
    EXPECT_TRUE(config.SupportUpdate);
    EXPECT_TRUE(config.ShowPasswordBalloon);
    EXPECT_FALSE(config.HomePage.empty());
    EXPECT_FALSE(config.SupportPage.empty());
    EXPECT_FALSE(config.FAQPage.empty());
    EXPECT_FALSE(config.BrandPage.empty());
    EXPECT_EQ(GetFileAttributesW(Ini().c_str()), INVALID_FILE_ATTRIBUTES);  // reading writes nothing
}

TEST_F(ConfigFixture, ShippedFileReadsAsDefaults)
{
    // The shipped Config.ini is copied in and a Sample folder is created beside it, so InitDir
    // resolves to that folder.
    CopyFileW((std::wstring(HostPath(PL_TEST_SOURCE_DIR)) + L"\\..\\..\\assets\\Config.ini").c_str(), Ini().c_str(), FALSE);
    CreateDirectoryW((Program / L"Sample").c_str(), nullptr);
    TProductConfig config(Ini());
    EXPECT_EQ(config.ProductID, 417);
    EXPECT_EQ(config.MutexName, L"QS_Paperlark");
    EXPECT_EQ(config.OutFormat, ffWord);
    EXPECT_EQ(config.InFormat, ffPdf);
    EXPECT_TRUE(config.CustomPath);
    EXPECT_TRUE(config.SupportUpdate);
    EXPECT_EQ(config.InitDir, Program / L"Sample\\");
    EXPECT_EQ(config.HomePage, L"https://www.brightfold.example/paperlark/");
}

TEST_F(ConfigFixture, ValuesAndBadValues)
{
    std::wstring out = Docs / L"chosen";
    CreateDirectoryW(out.c_str(), nullptr);
    std::string outA(out.begin(), out.end());
    // Traced: ProductID 535 changes the title's word, a missing InitDir falls back to My
    // Documents, the unknown OutFormat name gives ffPdf, and CustomDir gains a trailing backslash.
    WriteIni("[OTHER]\r\nProductID=535\r\nLanguage=Deutsch\r\nInitDir=C:\\no\\such\\folder\r\nMutexName=Other\r\n"
             "SupportUpdate=0\r\n[Format]\r\nInFormat=ffXml\r\nOutFormat=Word2007\r\n[OUTPUT]\r\nCustomPath=0\r\n"
             "CustomDir=" + outA + "\r\n[URL]\r\nHomePage=https://home.test/\r\n");
    TProductConfig config(Ini());
    EXPECT_EQ(config.ProductID, 535);
    EXPECT_EQ(config.Title, L"Quellstone PDF2Word");
    EXPECT_EQ(LanguageCalls[0], L"set Deutsch");
    EXPECT_EQ(config.InitDir, DocsDir);  // a removed folder reads as My Documents
    EXPECT_EQ(config.MutexName, L"Other");
    EXPECT_FALSE(config.SupportUpdate);
    EXPECT_EQ(config.InFormat, ffXml);
    EXPECT_EQ(config.OutFormat, ffPdf);  // no such format name
    EXPECT_FALSE(config.CustomPath);
    EXPECT_EQ(config.CustomDir, out + L"\\");
    EXPECT_EQ(config.HomePage, L"https://home.test/");

    // Unparsable values fall back: a non-number ProductID to 417, a non-boolean CustomPath to
    // true, and a missing CustomDir to the default folder under My Documents.
    WriteIni("[OTHER]\r\nProductID=abc\r\n[OUTPUT]\r\nCustomPath=maybe\r\nCustomDir=C:\\gone\\away\r\n");
    TProductConfig bad(Ini());
    EXPECT_EQ(bad.ProductID, 417);
    EXPECT_TRUE(bad.CustomPath);
    EXPECT_EQ(bad.CustomDir, DocsDir + L"Brightfold PDF2Word\\");
}

TEST_F(ConfigFixture, SaveSettingsRoundTrip)
{
    std::wstring out = Docs / L"saved out";
    CreateDirectoryW(out.c_str(), nullptr);
    {
        // Scoped so this config is gone before the file is read back.
        TProductConfig config(Ini());
        config.CustomPath = false;
        config.CustomDir = out + L"\\";
        config.InitDir = Docs.Path;
        config.SupportUpdate = false;
        config.OutFormat = ffHtml;
        config.MutexName = L"not stored";
        config.SaveSettings();
    }
    std::string text = ReadFileBytes(Ini());
    // The key is written with a lower-case first letter, and MutexName is never saved.
    EXPECT_NE(text.find("supportUpdate=0"), std::string::npos) << text;
    EXPECT_NE(text.find("OutFormat=ffHtml"), std::string::npos) << text;
    EXPECT_EQ(text.find("MutexName"), std::string::npos) << text;
    TProductConfig again(Ini());
    EXPECT_FALSE(again.CustomPath);
    EXPECT_EQ(again.CustomDir, out + L"\\");
    EXPECT_EQ(again.InitDir, Docs.Path);
    EXPECT_FALSE(again.SupportUpdate);
    EXPECT_EQ(again.OutFormat, ffHtml);
}

TEST_F(ConfigFixture, NoMyDocumentsUsesProgramOutputFolder)
{
    // With the Shell Folders key removed there is no documents folder, so the default output
    // becomes Output beside the program, created on load; DefaultOutputDir gives it without a
    // trailing backslash.
    RegDeleteTreeW(HKEY_CURRENT_USER, L"Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\Shell Folders");
    TProductConfig config(Ini());
    EXPECT_EQ(config.CustomDir, Program / L"Output\\");
    EXPECT_NE(GetFileAttributesW((Program / L"Output").c_str()), INVALID_FILE_ATTRIBUTES);
    EXPECT_EQ(config.DefaultOutputDir(), Program / L"Output");
}

namespace {
wchar_t MissingDrive()
{
    DWORD drives = GetLogicalDrives();
    for (wchar_t d = L'Y'; d > L'D'; --d)
        if (!(drives & (1u << (d - L'A')))) return d;
    return 0;
}
}  // namespace

TEST_F(ConfigFixture, CheckOutputDir)
{
    TProductConfig config(Ini());
    // The exact flag sets expected from ShowMessageBox for a question box and an information box.
    const unsigned question = MB_YESNO | MB_ICONQUESTION | MB_DEFBUTTON1 | MB_TOPMOST;
    const unsigned info = MB_OK | MB_ICONINFORMATION | MB_DEFBUTTON1 | MB_TOPMOST;

    // forward slashes of an existing folder: normalised, no question
    config.CustomDir = Slashed(Docs.Path.substr(0, Docs.Path.size() - 1));
    EXPECT_TRUE(config.CheckOutputDir());
    EXPECT_EQ(config.CustomDir, Docs.Path);
    EXPECT_TRUE(Boxes.empty());

    // a new folder: asked, "No" leaves it uncreated
    std::wstring fresh = Docs / L"new/deeper";
    config.CustomDir = fresh;
    BoxAnswer = IDNO;
    EXPECT_FALSE(config.CheckOutputDir());
    ASSERT_EQ(Boxes.size(), 1u);
    EXPECT_EQ(Boxes[0].text, L"Create the folder?");
    EXPECT_EQ(Boxes[0].flags, question);
    // Even after "No", the stored path is normalised to backslashes with a trailing one.
    EXPECT_EQ(config.CustomDir, Docs / L"new\\deeper\\");
    EXPECT_EQ(GetFileAttributesW((Docs / L"new").c_str()), INVALID_FILE_ATTRIBUTES);

    // "Yes" creates it with its parents
    Boxes.clear();
    BoxAnswer = IDYES;
    EXPECT_TRUE(config.CheckOutputDir());
    EXPECT_EQ(Boxes.size(), 1u);
    EXPECT_NE(GetFileAttributesW((Docs / L"new\\deeper").c_str()), INVALID_FILE_ATTRIBUTES);

    // a file stands where a folder is needed: the creation error
    WriteFileBytes(Docs / L"blocker", "x");
    config.CustomDir = Docs / L"blocker\\sub";
    Boxes.clear();
    EXPECT_FALSE(config.CheckOutputDir());
    // The first box is the creation question, answered Yes; the second reports that creation
    // failed.
    ASSERT_EQ(Boxes.size(), 2u);
    EXPECT_EQ(Boxes[1].text, L"The folder cannot be created.");
    EXPECT_EQ(Boxes[1].flags, info);

    // a drive that does not exist, and an invalid character: no question, nothing created
    wchar_t drive = MissingDrive();
    ASSERT_NE(drive, 0);
    // Invalid drives and characters are rejected before any question is asked, so exactly one box
    // appears.
    for (std::wstring bad : {std::wstring(1, drive) + L":\\out", Docs / L"out?x", Docs / L"a<b"}) {
        Boxes.clear();
        config.CustomDir = bad;
        EXPECT_FALSE(config.CheckOutputDir());
        ASSERT_EQ(Boxes.size(), 1u);
        EXPECT_EQ(Boxes[0].text, L"The folder is not valid.");
        EXPECT_EQ(Boxes[0].flags, info);
    }
    // Confirms that no folder was created for the rejected paths.
    EXPECT_EQ(GetFileAttributesW((Docs / L"out").c_str()), INVALID_FILE_ATTRIBUTES);
}

TEST_F(ConfigFixture, StartAndEndLinesInTheLog)
{
    // the log library beside the program
    CopyFileW(HostPath(HEAPLOG_DLL).c_str(), (Program / L"QS_HeapLog.dll").c_str(), FALSE);
    THeapLogObject *savedLog = HeapLog;
    HeapLog = LoadHeapLog(Program.Path);
    ASSERT_NE(HeapLog, nullptr);

    // ProductConfig must be null on entry; EndProductConfig deletes it and sets it back to null.
    ASSERT_EQ(ProductConfig, nullptr);
    ProductConfig = new TProductConfig(Ini());
    ProductConfig->OutFormat = ffTxt;
    StartProductConfig();
    // StartProductConfig creates the default output folder.
    EXPECT_NE(GetFileAttributesW((DocsDir + L"Brightfold PDF2Word").c_str()), INVALID_FILE_ATTRIBUTES);
    EndProductConfig();
    EXPECT_EQ(ProductConfig, nullptr);
    HeapLog = savedLog;

    std::string log = ReadFileBytes(Program / L"Log\\Log.txt");
    std::vector<std::string> lines;
    // Skips the first three bytes of the file, then splits the rest on CRLF.
    for (size_t start = 3; start < log.size();) {
        size_t end = log.find("\r\n", start);
        lines.push_back(log.substr(start, end - start));
        start = end + 2;
    }
    // The expected lines are blank, start, end, blank; only each line's tail is compared because
    // the text is preceded by a prefix on the same line.
    ASSERT_EQ(lines.size(), 4u) << log;
    EXPECT_EQ(lines[0], "");
    auto tail = [](const std::string &s, size_t n) { return s.size() >= n ? s.substr(s.size() - n) : s; };
    std::string start = "-----------Brightfold PDF2Word Start Version:[2.3.4]-------------";
    std::string end = "-------------------Brightfold PDF2Word End.------------------------";
    EXPECT_EQ(tail(lines[1], start.size()), start);
    EXPECT_EQ(tail(lines[2], end.size()), end);
    EXPECT_EQ(lines[3], "");
    // the settings were written back
    EXPECT_NE(ReadFileBytes(Ini()).find("OutFormat=ffTxt"), std::string::npos);
}

TEST_F(ConfigFixture, ASettingsWriteThatFailsAtExitGoesToTheLog)
{
    CopyFileW(HostPath(HEAPLOG_DLL).c_str(), (Program / L"QS_HeapLog.dll").c_str(), FALSE);
    THeapLogObject *savedLog = HeapLog;
    HeapLog = LoadHeapLog(Program.Path);
    ASSERT_NE(HeapLog, nullptr);

    // The settings file's folder is gone by the time the program ends.
    std::wstring gone = Docs / L"gone";
    CreateDirectoryW(gone.c_str(), nullptr);
    ASSERT_EQ(ProductConfig, nullptr);
    // The settings path points into a folder that is removed before the end, so the write-back
    // cannot succeed.
    ProductConfig = new TProductConfig(gone + L"\\Config.ini");
    RemoveDirectoryW(gone.c_str());
    EXPECT_NO_THROW(EndProductConfig());
    EXPECT_EQ(ProductConfig, nullptr);
    HeapLog = savedLog;

    std::string log = ReadFileBytes(Program / L"Log\\Log.txt");
    const size_t end = log.find(" End.---");
    ASSERT_NE(end, std::string::npos) << log;
    const size_t failure = log.find("Exception EIniFileException: Unable to write to ");
    EXPECT_NE(failure, std::string::npos) << log;
    // EndProductConfig must not throw; the write failure is logged after the end line and names
    // the settings file.
    EXPECT_GT(failure, end) << log;
    EXPECT_NE(log.find("gone\\Config.ini", failure), std::string::npos) << log;
}
