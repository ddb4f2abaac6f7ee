/*
 * Tests the conversion project model: how a file entry takes its output name and size from its
 * source, parses page selections against a page count and decides whether it can convert; how
 * format descriptors follow the Office installation in the sandboxed registry; how the project
 * reads its formats from the settings; and how it saves and reloads entries as XML without
 * passwords. Entries are made with a null owner and freed through TOwned. ProjectFixture gives
 * each test a temporary folder and a registry sandbox that must open.
 */
#include "PDFProj.h"
#include "ProductConfig.h"
#include "TestUtil.h"
#include <gtest/gtest.h>

namespace {
std::wstring Pages(TStrings *list)
{
    std::wstring s;
    // Joins the list with commas and no spaces, e.g. "1,2,3,5", so a page list compares as one
    // string.
    for (int i = 0; i < list->Count(); ++i) s += (i ? L"," : L"") + list->Get(i);
    return s;
}

// Entries and projects are made as the class library makes them: Create, then Free.
template <class T>
TOwned<T> Make()
{
    return TOwned<T>(Create<T>(static_cast<TObject *>(nullptr)));
}
}  // namespace

class ProjectFixture : public ::testing::Test {
protected:
    // Every fixture test stops early if the registry sandbox did not open, so no test reads the
    // real registry.
    void SetUp() override { ASSERT_TRUE(Registry.Ok); }
    TTempDir Dir;
    TRegistrySandbox Registry;  // no Office unless a test installs it
};

TEST_F(ProjectFixture, StoreSourceDerivesOutputOnce)
{
    std::wstring pdf = Dir / L"doc.pdf";
    WriteFileBytes(pdf, std::string(3000, 'x'));
    auto info = Make<TFileInfo>();
    info->StoreSource(pdf);
    EXPECT_EQ(info->Source(), pdf);
    EXPECT_EQ(info->OutFile(), Dir / L"doc");  // no Word: the extension is removed
    EXPECT_EQ(info->FileSize(), 3000);

    // an OutFile already set keeps itself and the size
    WriteFileBytes(Dir / L"other.pdf", "y");
    // The output name and size are derived only while OutFile is empty. Here only Source changes;
    // the 1-byte size of other.pdf is not taken.
    info->StoreSource(Dir / L"other.pdf");
    EXPECT_EQ(info->Source(), Dir / L"other.pdf");
    EXPECT_EQ(info->OutFile(), Dir / L"doc");
    EXPECT_EQ(info->FileSize(), 3000);

    InstallOffice(Dir.Path, L"12.0", L"Word");
    auto word = Make<TFileInfo>();
    word->StoreSource(pdf);
    // Once Word 12.0 is installed, a fresh entry gets .docx in place of a bare name.
    EXPECT_EQ(word->OutFile(), Dir / L"doc.docx");
    auto missing = Make<TFileInfo>();
    missing->StoreSource(Dir / L"gone.pdf");
    // A source that does not exist gives a size of 0, not a failure.
    EXPECT_EQ(missing->FileSize(), 0);
}

TEST_F(ProjectFixture, PageSelectionAndCount)
{
    auto info = Make<TFileInfo>();
    info->SetTotalPage(-1);
    info->StorePageScore(L"All");
    // With the count unknown (-1), even "All" expands to no pages.
    EXPECT_EQ(info->PageList()->Count(), 0);  // count unknown
    info->SetTotalPage(4);
    // Setting the count does not rebuild the list; ReparsePageList does, and "All" then gives
    // every page from 1 to 4.
    info->ReparsePageList();
    EXPECT_EQ(Pages(info->PageList()), L"1,2,3,4");

    info->SetFileStatus(fsFinish);
    info->StorePageScore(L"All");  // the same text changes nothing
    EXPECT_EQ(info->GetFileStatus(), fsFinish);
    info->StorePageScore(L"1-3,5");
    // Changed page text resets a finished entry to fsNew, so the entry will be converted again.
    EXPECT_EQ(info->GetFileStatus(), fsNew);
    EXPECT_EQ(Pages(info->PageList()), L"1,2,3,5");

    info->SetTotalPage(-1);
    EXPECT_EQ(info->PageList()->Count(), 0);
    // Dropping the count empties the parsed list but keeps the text, so it can be parsed again
    // later.
    EXPECT_EQ(info->PageScore(), L"1-3,5");

    // a hostile count is capped at what a document can hold
    info->SetTotalPage(2000000000);
    EXPECT_EQ(info->TotalPage(), MaxDocumentPages);
}

TEST(FileInfo, CanConvert)
{
    // Only an entry with a user password but without the password right cannot convert; the other
    // three combinations can.
    struct Case { bool userPass, right, can; } cases[] = {{false, false, true}, {false, true, true}, {true, true, true}, {true, false, false}};
    for (auto &c : cases) {
        auto info = Make<TFileInfo>();
        info->SetUserPass(c.userPass);
        info->SetPasswdRight(c.right);
        EXPECT_EQ(info->CanConvert(), c.can) << c.userPass << c.right;
    }
}

TEST_F(ProjectFixture, DescriptorsReadOfficeEveryTime)
{
    TOwned<TFileItr> word(TFileItr::CreateFor(ffWord));
    TOwned<TFileItr> ppt(TFileItr::CreateFor(ffPPT));
    EXPECT_EQ(word->Owner(), nullptr);
    EXPECT_EQ(word->ExtName(), L".doc");
    EXPECT_EQ(word->VersionName(), L"rtf1.7");
    EXPECT_EQ(ppt->ExtName(), L"");
    EXPECT_EQ(ppt->VersionName(), L"");
    InstallOffice(Dir.Path, L"12.0", L"Word");
    // The same descriptor objects report new values after Office is installed, so they read the
    // registry on each call rather than at creation.
    EXPECT_EQ(word->ExtName(), L".docx");
    EXPECT_EQ(word->VersionName(), L"word2007");
}

TEST_F(ProjectFixture, ProjectListAndDriverView)
{
    auto proj = Make<TPDFProj>();
    EXPECT_EQ(proj->RootName, L"PDFProduct");
    ASSERT_NE(proj->Files(), nullptr);
    EXPECT_EQ(proj->Files()->Owner(), proj.get());
    ASSERT_NE(proj->OutItr(), nullptr);
    EXPECT_EQ(proj->GetOutFormat(), ffWord);  // no settings object: the defaults
    EXPECT_EQ(proj->GetInFormat(), ffPdf);
    EXPECT_EQ(proj->GetOutExtName(), L".doc");
    EXPECT_EQ(proj->GetOutVersionName(), L"rtf1.7");
    EXPECT_EQ(proj->GetInVersionName(), L"1.7");

    TFileInfo *a = proj->Files()->AddFileInfo();
    TFileInfo *b = proj->Files()->AddFileInfo();
    a->SetOutFile(L"C:\\a.doc");
    b->SetOutFile(L"C:\\b.doc");
    EXPECT_EQ(proj->FileCount(), 2);
    // GetFileInfo counts from 0, and an index outside 0..Count-1 (2 or -1 here) gives nullptr.
    EXPECT_EQ(proj->GetFileInfo(1), static_cast<IConvertEntry *>(b));
    EXPECT_EQ(proj->GetFileInfo(2), nullptr);
    EXPECT_EQ(proj->GetFileInfo(-1), nullptr);
    // ClearOutFiles empties every entry's output name but keeps the entries.
    proj->Files()->ClearOutFiles();
    EXPECT_EQ(a->OutFile(), L"");
    EXPECT_EQ(b->OutFile(), L"");
    proj->Files()->Delete(0);
    EXPECT_EQ(proj->FileCount(), 1);
}

TEST_F(ProjectFixture, FormatsComeFromTheSettings)
{
    WriteFileBytes(Dir / L"Config.ini", "[Format]\r\nInFormat=ffPdf\r\nOutFormat=ffHtml\r\n");
    ASSERT_EQ(ProductConfig, nullptr);
    ProductConfig = new TProductConfig(Dir / L"Config.ini");
    auto proj = Make<TPDFProj>();
    // The settings object is gone before the checks, so the project must have taken its formats
    // when it was made.
    delete ProductConfig;
    ProductConfig = nullptr;
    EXPECT_EQ(proj->GetOutFormat(), ffHtml);
    EXPECT_EQ(proj->GetOutExtName(), L".html");
    EXPECT_EQ(proj->GetOutVersionName(), L"html4.0");
}

TEST_F(ProjectFixture, XmlKeepsEntriesButNoPasswords)
{
    std::wstring pdf = Dir / L"doc.pdf";
    WriteFileBytes(pdf, "%PDF-1.4");
    std::wstring file = Dir / L"project.xml";
    {
        auto proj = Make<TPDFProj>();
        TFileInfo *e = proj->Files()->AddFileInfo();
        e->StoreSource(pdf);
        e->SetTotalPage(12);
        e->StorePageScore(L"2-4");
        e->SetFileFormat(ffPdf);
        e->SetFileStatus(fsFinish);
        e->SetUserPass(true);
        e->SetUserPassword(L"secret");
        e->SetPasswdRight(true);
        String text = e->GetXMLText();
        EXPECT_NE(text.find(L"<PageScore>2-4</PageScore>"), String::npos) << std::string(text.begin(), text.end());
        EXPECT_NE(text.find(L"<FileStatus>fsFinish</FileStatus>"), String::npos);
        EXPECT_NE(text.find(L"<FileFormat>ffPdf</FileFormat>"), String::npos);
        // PageList is not stored; it is rebuilt from PageScore when loaded, as the check "2,3,4"
        // below shows.
        EXPECT_EQ(text.find(L"PageList"), String::npos);
        proj->SaveToFile(file);
    }
    std::string xml = ReadFileBytes(file);
    EXPECT_NE(xml.find("<PDFProduct"), std::string::npos) << xml;
    EXPECT_NE(xml.find("<TFileInfo>"), std::string::npos) << xml;
    EXPECT_EQ(xml.find("secret"), std::string::npos) << xml;
    // the property order of the file
    const char *order[] = {"<Source>", "<OutFile>", "<FileSize>", "<TotalPage>", "<FileFormat>", "<PageScore>",
                           "<FileStatus>", "<UserPass>", "<OwerPasswd", "<UserPassword", "<PasswdRight>"};
    size_t at = 0;
    // Each search starts where the previous tag was found, so the tags must appear in exactly this
    // order. "<OwerPasswd" is spelled as the file writes it.
    for (const char *tag : order) {
        size_t next = xml.find(tag, at);
        ASSERT_NE(next, std::string::npos) << tag;
        at = next;
    }

    auto back = Make<TPDFProj>();
    back->LoadFromFile(file);
    ASSERT_EQ(back->FileCount(), 1);
    TFileInfo *e = back->Files()->GetFileInfo(0);
    EXPECT_EQ(e->Source(), pdf);
    EXPECT_EQ(e->TotalPage(), 12);
    EXPECT_EQ(e->PageScore(), L"2-4");
    EXPECT_EQ(Pages(e->PageList()), L"2,3,4");
    EXPECT_EQ(e->GetFileStatus(), fsFinish);
    EXPECT_TRUE(e->UserPass());
    // The UserPass flag comes back, but the password itself was never written, so it loads empty.
    EXPECT_EQ(e->UserPassword(), L"");
}
