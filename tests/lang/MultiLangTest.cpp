/*
 * Tests the language manager. AddFile keeps only valid language files, SelectLanguage switches by
 * Id, LangMgrGetString falls back to the given default, and LangMgrTranslateForm applies the
 * selected file's default font and Forms entries to a form. The shared message log shows what the
 * translator sends: WM_LANGUAGE_CLAIMNODE, WM_LANGUAGE_CHANGED with the LangID and the language
 * item, and CM_SKINCHANGED. The fixture empties the manager's list and selects "none" before and
 * after each test. The last test calls SetPropertyByName and ObjectByPropertyPath directly,
 * without the manager.
 */
#include <gtest/gtest.h>
#include "LangFixture.h"
#include "MultiLang.h"
#include "TestForm.h"

namespace {

// The form is matched by its name, frmTest. The entries test the rules for writing values: a Name
// attribute, Visible, a Left that is no number, a 64-bit Big, Default, a nested Font element, a
// comment between column items, multi-line Items text, a btnGo entry placed under pnlTop, a
// Font.Bogus path, and btnInner, which the scroll box claims.
const char *const kEnglish = R"(<?xml version="1.0" encoding="UTF-8"?>
<LanguageResource Id="ENU" name="English" LangID="1033">
  <Default><Font Charset="GB2312_CHARSET" Name="Segoe UI" Size="10" Style="Bold"/></Default>
  <Strings><INF_Hello>Hello, %s</INF_Hello><INF_Empty></INF_Empty></Strings>
  <Forms>
    <frmTest Caption="Test window" Name="renamed" Hint="form hint" Visible="False">
      <btnGo Caption="Go on" Color="clRed" Left="abc" Big="123456789012" Default="True">
        <Font Size="14" Color="clBlue"/>
      </btnGo>
      <lstFiles>
        <Columns><item Caption="File" Width="70"/><!-- a comment between items --><item Caption="Size"/></Columns>
      </lstFiles>
      <lbLog><Items>line one
line two
</Items></lbLog>
      <pnlTop Caption="Panel"><btnGo Hint="reached through the form"/><Font.Bogus Height="-20"/></pnlTop>
      <btnInner Caption="claimed"/>
      <dlgOpen Title="Open files"/>
    </frmTest>
  </Forms>
</LanguageResource>
)";

// The root is in lower case, and the form and button are found by class element plus name
// attribute. Big="12x" fails, so the Hint after it is never applied.
const char *const kGerman = R"(<?xml version="1.0" encoding="UTF-8"?>
<languageresource Id="DEU" name="Deutsch" LangID="1031">
  <Default><Font Name="Arial" Size="9"/></Default>
  <Strings><INF_Hello>Hallo, %s</INF_Hello></Strings>
  <Forms>
    <TTestForm name="frmTest" Caption="Testfenster">
      <Button name="btnGo" Caption="Los" Big="12x" Hint="never set"/>
      <lbLog Caption="Protokoll"/>
    </TTestForm>
  </Forms>
</languageresource>
)";

class MultiLangTest : public testing::Test {
protected:
    void SetUp() override
    {
        MessageLog().clear();
        Mgr = LanguageMgr();
        // With the list empty, no language can be named "none", so the test starts with no current
        // language.
        Mgr->Languages->Clear();
        Mgr->SelectLanguage(L"none");
    }
    void TearDown() override
    {
        Mgr->SelectLanguage(L"none");
        Mgr->Languages->Clear();
    }
    TLanguageItem *Add(const wchar_t *name, const char *xml)
    {
        // The file goes into the Languages subfolder. AddFile returns null for a file it rejects.
        return Mgr->Languages->AddFile(Folder.Write(String(L"Languages\\") + name, xml));
    }
    std::vector<String> Log(UINT msg)
    {
        std::vector<String> out;
        // Collects, in order, the names of the controls that logged msg.
        for (const TLoggedMessage &m : MessageLog())
            if (m.Msg == msg) out.push_back(m.Control);
        return out;
    }
    TTempFolder Folder{L"mgr"};
    TLanguageMgr *Mgr = nullptr;
};

TEST_F(MultiLangTest, WithoutACurrentLanguageDefaultsAreReturnedAndNothingIsSent)
{
    EXPECT_EQ(LangMgrGetString(L"INF_Hello", L"Hello default"), L"Hello default");
    TOwned<TTestForm> f(MakeTestForm());
    // With nothing selected it returns false, and the form and the log stay untouched.
    EXPECT_FALSE(LangMgrTranslateForm(f.get()));
    EXPECT_EQ(f->Caption(), L"Built-in form");
    EXPECT_TRUE(MessageLog().empty());
}

TEST_F(MultiLangTest, OnlyValidLanguageFilesAreKept)
{
    EXPECT_NE(Add(L"en.dat", kEnglish), nullptr);
    EXPECT_NE(Add(L"de.dat", kGerman), nullptr);   // root name in any case
    // A malformed file, another root, a root without a name and an empty file are all refused,
    // which leaves two languages.
    EXPECT_EQ(Add(L"bad.dat", "<LanguageResource Id=\"X\" name=\"Bad\"><a></b></LanguageResource>"), nullptr);
    EXPECT_EQ(Add(L"other.dat", "<Resources Id=\"Y\" name=\"Other\"/>"), nullptr);
    EXPECT_EQ(Add(L"noname.dat", "<LanguageResource Id=\"Z\"/>"), nullptr);
    EXPECT_EQ(Add(L"empty.dat", ""), nullptr);
    EXPECT_EQ(Mgr->Languages->Count(), 2);
    // Ids match in any case: "deu" finds DEU at index 1.
    EXPECT_EQ(Mgr->Languages->IndexOfId(L"deu"), 1);
    // An unknown Id fails and leaves CurrentIndex at -1.
    EXPECT_FALSE(Mgr->SelectLanguage(L"XYZ"));
    EXPECT_EQ(Mgr->CurrentIndex, -1);
    EXPECT_EQ(LangMgrGetString(L"INF_Hello", L"d"), L"d");
}

TEST_F(MultiLangTest, TranslatesTheFormItsComponentsSubObjectsCollectionsAndLists)
{
    ASSERT_NE(Add(L"en.dat", kEnglish), nullptr);
    ASSERT_TRUE(Mgr->SelectLanguage(L"enu"));
    EXPECT_EQ(LangMgrGetString(L"INF_Hello", L"x"), L"Hello, %s");
    // Key lookup ignores case too. An element that exists but is empty gives "" rather than the
    // default.
    EXPECT_EQ(LangMgrGetString(L"inf_empty", L"x"), L"");
    EXPECT_EQ(LangMgrGetString(L"INF_Missing", L"x"), L"x");

    TOwned<TTestForm> f(MakeTestForm());
    f->btnGo->SetLeft(33);
    f->btnGo->LanguageAnswer = 5;            // translates itself: no skin message
    f->sbClaim->ClaimTarget = f->btnInner;   // the scroll box claims the inner button
    ASSERT_TRUE(LangMgrTranslateForm(f.get()));

    EXPECT_EQ(f->Font()->Name(), L"Segoe UI");
    EXPECT_EQ(f->Font()->Size(), 10);
    // GB2312_CHARSET becomes 134, the Windows value of that constant.
    EXPECT_EQ(f->Font()->Charset(), 134);
    EXPECT_EQ(f->Caption(), L"Test window");
    EXPECT_EQ(f->Name(), L"frmTest");        // Name is never written
    EXPECT_EQ(f->Hint(), L"form hint");
    EXPECT_FALSE(f->Visible());              // a form starts hidden; enumerations are not written
    EXPECT_EQ(f->btnGo->Caption(), L"Go on");
    EXPECT_EQ(f->btnGo->Color(), clRed);
    EXPECT_EQ(f->btnGo->Left(), 0);          // not a number: 0
    EXPECT_EQ(f->btnGo->Big, 123456789012LL);
    // Default="True" is not applied, as with Visible: the rules test shows that SetPropertyByName
    // writes neither.
    EXPECT_FALSE(f->btnGo->Default);
    EXPECT_EQ(f->btnGo->Font()->Size(), 14); // sub-object by property path
    EXPECT_EQ(f->btnGo->Font()->Color(), clBlue);
    // btnGo's Hint comes from the entry nested under pnlTop, so entries are looked up on the form
    // by name wherever they sit.
    EXPECT_EQ(f->btnGo->Hint(), L"reached through the form");
    EXPECT_EQ(f->pnlTop->Caption(), L"Panel");
    EXPECT_EQ(f->lstFiles->Column(0)->Caption, L"File");
    EXPECT_EQ(f->lstFiles->Column(0)->Width, 70);
    EXPECT_EQ(f->lstFiles->Column(1)->Caption, L"Size");   // the comment did not shift the pairing
    // The file gives two column items, so the third column keeps "Pages".
    EXPECT_EQ(f->lstFiles->Column(2)->Caption, L"Pages");
    // The Items text replaces the built-in line with two lines.
    EXPECT_EQ(f->lbLog->Items()->Count(), 2);
    EXPECT_EQ(f->lbLog->Items()->Strings(1), L"line two");
    EXPECT_EQ(f->btnInner->Caption(), L"Inner");            // claimed: left alone
    EXPECT_EQ(f->dlgOpen->Title, L"Open files");
    EXPECT_EQ(f->pnlTop->Font()->Height(), -20);            // "Font.Bogus" reached the panel's font

    EXPECT_FALSE(Log(WM_LANGUAGE_CLAIMNODE).empty());
    // The form comes first, then the controls in tree pre-order. btnInner is included although it
    // was claimed, and dlgOpen is absent because it is no control.
    EXPECT_EQ(Log(WM_LANGUAGE_CHANGED), (std::vector<String>{L"frmTest", L"pnlTop", L"btnGo", L"lstFiles", L"rgMode",
                                                             L"lbLog", L"sbClaim", L"btnInner"}));
    // The form and btnGo are left out; btnGo answered the change with 5.
    EXPECT_EQ(Log(CM_SKINCHANGED), (std::vector<String>{L"pnlTop", L"lstFiles", L"rgMode", L"lbLog", L"sbClaim", L"btnInner"}));
    for (const TLoggedMessage &m : MessageLog())
        if (m.Msg == WM_LANGUAGE_CHANGED) {
            // WParam carries the file's LangID, and LParam the current language item.
            EXPECT_EQ(m.WParam, 1033u);
            EXPECT_EQ(m.LParam, reinterpret_cast<LPARAM>(Mgr->Current));
        }
}

TEST_F(MultiLangTest, FormsFoundByClassAndNameAttributeSwitchComponentNamingAndErrorsEndTheElement)
{
    ASSERT_NE(Add(L"en.dat", kEnglish), nullptr);
    TLanguageItem *de = Add(L"de.dat", kGerman);
    ASSERT_NE(de, nullptr);
    ASSERT_TRUE(Mgr->SelectLanguage(L"DEU"));
    EXPECT_EQ(LangMgrGetString(L"INF_Hello", L""), L"Hallo, %s");
    TOwned<TTestForm> f(MakeTestForm());
    ASSERT_TRUE(LangMgrTranslateForm(f.get()));
    // The German Forms entry is a class element with a name attribute, which sets FormsByClass.
    EXPECT_TRUE(de->FormsByClass);
    EXPECT_EQ(f->Caption(), L"Testfenster");
    EXPECT_EQ(f->Font()->Name(), L"Arial");
    EXPECT_EQ(f->btnGo->Caption(), L"Los");   // found by its name attribute
    EXPECT_EQ(f->btnGo->Hint(), L"");         // after the failing 64-bit value: skipped
    EXPECT_EQ(f->lbLog->Caption(), L"Protokoll");

    // The one-entry cache answers the same path without selecting again.
    const String path = L"/LanguageResource/Forms/TTestForm[@name=\"frmTest\"]";
    // First is the form's element. After it is removed from the document, the cached answer for
    // the same path is still returned, while a different path queries the document and finds
    // nothing.
    IXMLNodePtr first = de->SelectCached(path);
    ASSERT_TRUE(first);
    IXMLNodePtr forms = first->GetParentNode();
    forms->RemoveChild(first);
    EXPECT_EQ(de->SelectCached(path), first);
    EXPECT_FALSE(de->SelectCached(L"/LanguageResource/Forms/TTestForm"));

    // Back to English: a language switch re-reads the file.
    ASSERT_TRUE(Mgr->SelectLanguage(L"ENU"));
    TOwned<TTestForm> g(MakeTestForm());
    ASSERT_TRUE(LangMgrTranslateForm(g.get()));
    EXPECT_EQ(g->btnGo->Caption(), L"Go on");
}

TEST_F(MultiLangTest, ATranslationStartedByTheChangeMessageSendsNoSecondBroadcast)
{
    ASSERT_NE(Add(L"en.dat", kEnglish), nullptr);
    ASSERT_TRUE(Mgr->SelectLanguage(L"ENU"));
    TOwned<TTestForm> f(MakeTestForm());
    int nested = 0;
    // The handler runs inside WM_USER+100 to btnGo. On its first call it spoils the caption and
    // translates the same form again, from inside the running translation.
    f->btnGo->OnLanguageChanged = [&] {
        if (nested++ == 0) {
            f->btnGo->SetCaption(L"reset");
            EXPECT_TRUE(LangMgrTranslateForm(f.get()));
        }
    };
    ASSERT_TRUE(LangMgrTranslateForm(f.get()));
    EXPECT_EQ(nested, 1);
    EXPECT_EQ(f->btnGo->Caption(), L"Go on");                 // the nested translation applied the texts
    // Eight is the count of the single outer broadcast, the same list as in the earlier test.
    EXPECT_EQ(Log(WM_LANGUAGE_CHANGED).size(), 8u);           // but sent nothing more
}

TEST(MultiLangRules, PropertyWritingAndPaths)
{
    TOwned<TTestForm> f(MakeTestForm());
    TTestButton *b = f->btnGo;
    // Written tells whether SetPropertyByName reports a write. Booleans, the Font object, the
    // OnClick event and the unknown name are not written.
    struct Case { const wchar_t *name, *value; bool written; } cases[] = {
        {L"Caption", L"text", true}, {L"Left", L"42", true}, {L"Top", L"$10", true}, {L"Color", L"clLime", true},
        {L"Width", L"wide", true}, {L"Big", L"-9000000000", true}, {L"Visible", L"False", false},
        {L"Default", L"True", false}, {L"Font", L"x", false}, {L"OnClick", L"x", false}, {L"Nope", L"1", false},
    };
    for (const Case &c : cases) EXPECT_EQ(SetPropertyByName(b, c.name, c.value), c.written) << WideToUtf8(c.name);
    EXPECT_EQ(b->Caption(), L"text");
    EXPECT_EQ(b->Left(), 42);
    // "$10" is read as hexadecimal, giving 16.
    EXPECT_EQ(b->Top(), 16);
    EXPECT_EQ(b->Color(), clLime);
    // "wide" counts as written, yet Width ends up 0.
    EXPECT_EQ(b->Width(), 0);
    EXPECT_EQ(b->Big, -9000000000LL);
    EXPECT_TRUE(b->Visible());
    // For Big and Color, an unreadable value throws EConvertError instead of returning false.
    EXPECT_THROW(SetPropertyByName(b, L"Big", L"many"), EConvertError);
    EXPECT_THROW(SetPropertyByName(b, L"Color", L"clNoSuchColour"), EConvertError);

    EXPECT_EQ(ObjectByPropertyPath(f.get(), L"Font"), f->Font());
    // A path stops at the first segment that names no object property: "Font.Bogus" gives the
    // font, while "Bogus.Font" and the string property Caption give null.
    EXPECT_EQ(ObjectByPropertyPath(f.get(), L"Font.Bogus"), f->Font());
    EXPECT_EQ(ObjectByPropertyPath(f.get(), L"Bogus.Font"), nullptr);
    EXPECT_EQ(ObjectByPropertyPath(f.get(), L"Caption"), nullptr);
    EXPECT_EQ(ObjectByPropertyPath(f->lstFiles, L"Columns"), f->lstFiles->Columns());
}

} // namespace
