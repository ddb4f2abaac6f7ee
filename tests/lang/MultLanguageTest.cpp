/*
 * Tests the XML language reader. SetCurLanguage picks a language element from the file in
 * ProgramFolder, TranslateForm applies that element's Forms entries to a form's components, and
 * GetLangString reads its Strings. The fixture points ProgramFolder at a temporary folder, drops
 * any loaded document, and collects reported errors through LanguageErrorHook; TearDown undoes all
 * three. The cases cover a missing file, bad attribute values, item lists, columns, choosing a
 * language by LangName, malformed files, and an export and import round trip through
 * TMutlLanguage. The last test loads the shipped file from the assets folder.
 */
#include <gtest/gtest.h>
#include "LangFixture.h"
#include "MultLanguage.h"
#include "PdfUtils.h"
#include "TestForm.h"

namespace {

// The sample mixes valid entries with traps: "Only" has a LangName but no Id, "missing" names no
// component, Left is no number, Big needs 64 bits, one Item has no Caption, a fourth Column has no
// partner, and "Again" repeats the Deutsch name.
const char *const kLanguages = R"(<?xml version="1.0" encoding="UTF-8"?>
<LanguageResource>
  <Only LangName="Deutsch"/>
  <English LangName="English" Id="ENU">
    <Forms>
      <TTestForm>
        <btnGo Caption="Convert" Hint="Start &amp; go" Default="true" Visible="False" Color="clRed" Bogus="x"/>
        <missing Caption="nobody"/>
        <!-- a comment among components -->
        <btnInner Caption="Inner text" Left="not a number" Big="12345678901"/>
        <rgMode Caption="Output mode"><Items><Item Caption="Fast"/><!-- c --><Item Caption="Exact"/><Item/></Items></rgMode>
        <lstFiles Hint="The files"><Columns><Column Caption="File name"/><Column Caption="File size"/><Column/><Column Caption="Beyond"/></Columns></lstFiles>
        <dlgOpen Title="Open PDF files"/>
      </TTestForm>
    </Forms>
    <Strings>
      <sFileNotFound>The file "%s" was not found.</sFileNotFound>
      <sEmpty></sEmpty>
      <sTrail>trailing blanks  </sTrail>
    </Strings>
  </English>
  <Deutsch LangName="Deutsch" Id="DEU">
    <Forms><TTestForm><btnGo Caption="Umwandeln"/></TTestForm></Forms>
    <Strings><sFileNotFound>Die Datei "%s" fehlt.</sFileNotFound></Strings>
  </Deutsch>
  <Again LangName="Deutsch" Id="second"><Strings><sFileNotFound>second</sFileNotFound></Strings></Again>
</LanguageResource>
)";

class MultLanguageTest : public testing::Test {
protected:
    void SetUp() override
    {
        // ProgramFolder is global, so it is saved for TearDown; each test here writes its language
        // file into the temporary folder.
        SavedFolder = ProgramFolder;
        ProgramFolder = Folder.Path;
        // Drops a document left loaded by an earlier test, so the next lookup reads this test's
        // file.
        FreeLanguageDoc();
        LanguageErrorHook = [this](const String &t) { Errors.push_back(t); };
        MessageLog().clear();
    }
    void TearDown() override
    {
        LanguageErrorHook = nullptr;
        FreeLanguageDoc();
        // Clearing the current language keeps it from carrying into later tests.
        SetCurLanguage(L"");
        ProgramFolder = SavedFolder;
    }
    TTempFolder Folder{L"conv"};
    String SavedFolder;
    std::vector<String> Errors;
};

TEST_F(MultLanguageTest, WithoutALanguageFileTextsAreEmptyAndFormsKeepTheirCaptions)
{
    SetCurLanguage(L"English");
    String text = L"unchanged";
    // Without a file, the out-parameter form leaves its argument untouched, while the returning
    // form gives an empty string.
    GetLangString(L"sFileNotFound", text);
    EXPECT_EQ(text, L"unchanged");
    EXPECT_EQ(GetLangString(L"sFileNotFound"), L"");
    TOwned<TTestForm> f(MakeTestForm());
    TranslateForm(f.get());
    EXPECT_EQ(f->btnGo->Caption(), L"Go");
    EXPECT_TRUE(Errors.empty());   // a missing file is not reported
}

TEST_F(MultLanguageTest, TranslatesNestedComponentsItemListsAndColumnsByTheFilesPolicy)
{
    Folder.Write(LanguageFileName, kLanguages);
    SetCurLanguage(L"English");
    TOwned<TTestForm> f(MakeTestForm());
    // Invalidates counts every repaint since construction, so the difference below isolates the
    // one repaint caused by translating the columns.
    const int invalidatesBefore = f->lstFiles->Invalidates;   // building the form repaints too
    TranslateForm(f.get());

    EXPECT_EQ(f->btnGo->Caption(), L"Convert");
    EXPECT_EQ(f->btnGo->Hint(), L"Start & go");
    EXPECT_TRUE(f->btnGo->Default);                      // Booleans by name, any case
    EXPECT_FALSE(f->btnGo->Visible());
    EXPECT_EQ(f->btnGo->Color(), clRed);                 // colour identifiers
    EXPECT_EQ(f->btnInner->Caption(), L"Inner text");    // a control inside a scroll box, after a comment
    EXPECT_EQ(f->btnInner->Big, 12345678901LL);
    // Left="not a number" produces one error naming btnInner.Left and leaves Left at 0. Big, which
    // follows it, is still applied.
    EXPECT_EQ(f->btnInner->Left(), 0);                   // the bad value is reported and skipped
    ASSERT_EQ(Errors.size(), 1u);
    EXPECT_NE(Errors[0].find(L"btnInner.Left"), String::npos);

    EXPECT_EQ(f->rgMode->Caption(), L"Output mode");     // the element's own attributes, then its items
    // The three Item elements replace One and Two, and the Item without a Caption becomes an empty
    // line. The comment between them adds nothing.
    ASSERT_EQ(f->rgMode->Items()->Count(), 3);
    EXPECT_EQ(f->rgMode->Items()->Strings(0), L"Fast");
    EXPECT_EQ(f->rgMode->Items()->Strings(1), L"Exact");
    EXPECT_EQ(f->rgMode->Items()->Strings(2), L"");

    EXPECT_EQ(f->lstFiles->Hint(), L"The files");
    // Columns are paired by position, so the fourth Column has no built-in column to go to.
    ASSERT_EQ(f->lstFiles->Columns()->Count(), 3);       // a fourth column in the file is ignored
    EXPECT_EQ(f->lstFiles->Column(0)->Caption, L"File name");
    EXPECT_EQ(f->lstFiles->Column(1)->Caption, L"File size");
    EXPECT_EQ(f->lstFiles->Column(2)->Caption, L"");
    EXPECT_EQ(f->lstFiles->Invalidates - invalidatesBefore, 1);

    EXPECT_EQ(f->dlgOpen->Title, L"Open PDF files");     // components that are no controls too
    // lbLog has no entry in the file and keeps its built-in line.
    EXPECT_EQ(f->lbLog->Items()->Strings(0), L"built-in line");

    EXPECT_EQ(GetLangString(L"sFileNotFound"), L"The file \"%s\" was not found.");
    String text = L"x";
    GetLangString(L"sEmpty", text);
    EXPECT_EQ(text, L"x");   // an element without text leaves the text as it was
    EXPECT_EQ(GetLangString(L"sEmpty"), L"");
    // The text keeps its trailing blanks.
    EXPECT_EQ(GetLangString(L"sTrail"), L"trailing blanks  ");
    EXPECT_EQ(GetLangString(L"sNoSuchKey"), L"");
}

TEST_F(MultLanguageTest, SwitchingLanguagesUsesTheFirstElementWithTwoAttributes)
{
    Folder.Write(LanguageFileName, kLanguages);
    SetCurLanguage(L"English");
    TOwned<TTestForm> f(MakeTestForm());
    TranslateForm(f.get());
    EXPECT_EQ(GetLangString(L"sFileNotFound"), L"The file \"%s\" was not found.");

    SetCurLanguage(L"Deutsch");   // the first "Deutsch" has only one attribute; the last comes too late
    EXPECT_EQ(GetLangString(L"sFileNotFound"), L"Die Datei \"%s\" fehlt.");
    TOwned<TTestForm> g(MakeTestForm());
    TranslateForm(g.get());
    EXPECT_EQ(g->btnGo->Caption(), L"Umwandeln");
    EXPECT_EQ(g->rgMode->Caption(), L"Mode");   // not in this language: built-in

    SetCurLanguage(L"Klingon");
    EXPECT_EQ(GetLangString(L"sFileNotFound"), L"");
    // An unknown language name gives empty texts and reports this exact error text, spelling
    // included.
    EXPECT_NE(std::find(Errors.begin(), Errors.end(), L"GetLangNodeFromDoc Faild."), Errors.end());
}

TEST_F(MultLanguageTest, MalformedOrForeignFilesFallBackToEmptyTexts)
{
    // The first three files fail to parse and report "GetMultXML Faild." first. A well-formed file
    // with another root reports "1" first.
    struct Case { const char *name, *xml; const wchar_t *firstError; } cases[] = {
        {"mismatched tags", "<LanguageResource><English LangName=\"English\" Id=\"E\"><Strings><sA>a</sB>", L"GetMultXML Faild."},
        {"not xml", "\x01\x02 garbage", L"GetMultXML Faild."},
        {"empty", "", L"GetMultXML Faild."},
        {"other root", "<Resources><x/><y/></Resources>", L"1"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Errors.clear();
        // The document is freed before each case so that SetCurLanguage reads the newly written
        // file and not the previous one.
        FreeLanguageDoc();
        Folder.Write(LanguageFileName, c.xml);
        SetCurLanguage(L"English");
        EXPECT_EQ(GetLangString(L"sA"), L"");
        TOwned<TTestForm> f(MakeTestForm());
        TranslateForm(f.get());
        // In every case the form keeps its built-in caption.
        EXPECT_EQ(f->btnGo->Caption(), L"Go");
        ASSERT_FALSE(Errors.empty());
        EXPECT_EQ(Errors[0], c.firstError);
    }
}

TEST_F(MultLanguageTest, ExportWritesTheLayoutThatImportReads)
{
    TOwned<TTestForm> f(MakeTestForm());
    // The items are replaced so that the export can be recognised, and the "&" checks that markup
    // escaping survives the round trip.
    f->rgMode->Items()->SetText(L"First\r\nSecond & third\r\n");
    IXMLDocumentPtr doc = NewXMLDocument();
    IXMLElementPtr root = doc->CreateElement(L"TTestForm");
    doc->AppendChild(IXMLNodePtr(root.get()));
    IXMLNodePtr node(root.get());
    TMutlLanguage t(f.get());
    EXPECT_TRUE(t.ExportComponent(f->rgMode, node));
    EXPECT_TRUE(t.ExportComponent(f->lstFiles, node));
    // The radio group and the list view each export something and report true; the button reports
    // false.
    EXPECT_FALSE(t.ExportComponent(f->btnGo, node));
    const String xml = root->MarkupText();
    // Both exports land under the single TTestForm root element.
    EXPECT_NE(xml.find(L"<rgMode Caption=\"Mode\"><Items><Item Caption=\"First\""), String::npos) << WideToUtf8(xml);
    EXPECT_NE(xml.find(L"<Column Caption=\"Pages\""), String::npos) << WideToUtf8(xml);

    TOwned<TTestForm> g(MakeTestForm());
    // The exported node is fed into a fresh form. Its two items and the built-in third column
    // caption "Pages" must come back unchanged.
    TMutlLanguage(g.get()).TranslateComponents(node);
    EXPECT_EQ(g->rgMode->Items()->Text(), L"First\r\nSecond & third\r\n");
    EXPECT_EQ(g->lstFiles->Column(2)->Caption, L"Pages");
}

} // namespace

namespace {

// The shipped language file: every key the converter asks for has a text, and the texts used as
// format patterns take their arguments.
TEST(ShippedLanguageFile, EnglishCarriesEveryConverterKey)
{
    const String saved = ProgramFolder;
    // The shipped file lies in assets, relative to the test sources. PL_TEST_SOURCE_DIR is joined
    // as a wide literal, and its forward slashes are turned into backslashes below.
    ProgramFolder = String(L"" PL_TEST_SOURCE_DIR) + L"\\..\\..\\assets\\";
    for (wchar_t &c : ProgramFolder)
        if (c == L'/') c = L'\\';
    FreeLanguageDoc();
    std::vector<String> errors;
    LanguageErrorHook = [&](const String &t) { errors.push_back(t); };
    SetCurLanguage(L"English");
    const wchar_t *keys[] = {
        L"AppName", L"sFileNotFound", L"sNotPdfFile", L"sFileAlreadyExists", L"sFileCountLimit", L"sFileNameOverLong",
        L"sInvalidSelPages", L"sSelPages", L"sReInputPass", L"sDeleteFiles", L"sClearFiles", L"sUnknown", L"sWaiting",
        L"sSkipped", L"sFinished", L"sFinished_2", L"sCvtAgain", L"sNoNeedConvert", L"sDirSelect", L"sExitProgram",
        L"sCancelConverting", L"sCopyright", L"sInvalidPath", L"sCreatePath", L"sCreatePathErr", L"sFileconvertFaild",
    };
    for (const wchar_t *k : keys) EXPECT_FALSE(GetLangString(k).empty()) << WideToUtf8(k);
    // The patterns must accept their arguments: sFileCountLimit an integer, and the keys below a
    // string.
    EXPECT_NO_THROW(Format(GetLangString(L"sFileCountLimit"), {200}));
    for (const wchar_t *k : {L"sFileNotFound", L"sNotPdfFile", L"sFileAlreadyExists", L"sFileNameOverLong", L"sCopyright"})
        EXPECT_NO_THROW(Format(GetLangString(k), {String(L"x")})) << WideToUtf8(k);
    ASSERT_TRUE(GetFormsNode());
    // Each of the five form classes needs an element under Forms.
    for (const wchar_t *form : {L"TfrmMainEx", L"TfrmRightConvert", L"TfrmPassword", L"TfrmBalloon", L"TfrmAbout"})
        EXPECT_TRUE(GetFormsNode()->SelectSingleNode(form)) << WideToUtf8(form);
    // Any error raised while loading or looking up keys fails the test.
    EXPECT_TRUE(errors.empty());
    LanguageErrorHook = nullptr;
    FreeLanguageDoc();
    SetCurLanguage(L"");
    ProgramFolder = saved;
}

} // namespace
