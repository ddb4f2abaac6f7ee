// Language files: the folder search, loading a Languages folder, choosing a language.
#include <gtest/gtest.h>
#include "AppCore.h"
#include "LangResource.h"
#include "MultiLang.h"
#include "SkinEngine.h"
#include "TestFiles.h"
#include "UnitInit.h"
#include "WideFileSearch.h"
#include <algorithm>

namespace {

// Collects every name the wide search returns for the pattern and attribute mask. The loop stops
// at the first non-zero result, whether that is "no more files" or an error. The names are sorted
// so each comparison does not depend on the order the file system lists entries in.
std::vector<std::wstring> FindAll(const std::wstring &pattern, int attr)
{
    std::vector<std::wstring> names;
    TWideSearchRec rec;
    for (int r = WideFindFirst(pattern, attr, rec); r == 0; r = WideFindNext(rec)) names.push_back(rec.Name);
    // The record is closed even when WideFindFirst matched nothing.
    WideFindClose(rec);
    std::sort(names.begin(), names.end());
    return names;
}

// A zero mask shows only plain files. faAnyFileNoDir adds hidden and system files but no folders.
// faHidden adds hidden files only, and faDirectory adds folders only. other.txt never shows,
// because the pattern asks for *.dat.
TEST(WideFileSearch, AttributesAskedForDecideWhichHiddenSystemAndDirectoryEntriesShow)
{
    TTempDir dir;
    WriteFileBytes(dir / L"plain.dat", "p");
    WriteFileBytes(dir / L"hidden.dat", "h");
    WriteFileBytes(dir / L"system.dat", "s");
    WriteFileBytes(dir / L"other.txt", "o");
    // SetFileAttributesW replaces the whole attribute set, so hidden.dat carries only the hidden
    // flag and nothing else.
    SetFileAttributesW((dir / L"hidden.dat").c_str(), FILE_ATTRIBUTE_HIDDEN);
    SetFileAttributesW((dir / L"system.dat").c_str(), FILE_ATTRIBUTE_SYSTEM);
    // The folder gets a .dat name so the pattern matches it, and only the attribute mask can keep
    // it out.
    CreateDirectoryW((dir / L"folder.dat").c_str(), nullptr);

    using V = std::vector<std::wstring>;
    struct Case {
        int attr;
        V expected;
    } cases[] = {
        {0, {L"plain.dat"}},
        {faAnyFileNoDir, {L"hidden.dat", L"plain.dat", L"system.dat"}},
        {faHidden, {L"hidden.dat", L"plain.dat"}},
        {faDirectory, {L"folder.dat", L"plain.dat"}},
    };
    // Streaming the mask into the failure message names the case that failed.
    for (const Case &c : cases) EXPECT_EQ(FindAll(dir / L"*.dat", c.attr), c.expected) << "attributes " << c.attr;

    TWideSearchRec rec;
    // When nothing matches, the Windows error code comes back instead of 0.
    EXPECT_EQ(WideFindFirst(dir / L"*.none", faAnyFileNoDir, rec), ERROR_FILE_NOT_FOUND);
    EXPECT_EQ(rec.FindHandle, INVALID_HANDLE_VALUE);   // a failed search is closed
}

TEST(WideFileSearch, RecordCarriesSizeAttributesAndLocalDosTime)
{
    TTempDir dir;
    const std::wstring file = dir / L"sized.dat";
    // The 1234 bytes give a known value for rec.Size.
    WriteFileBytes(file, std::string(1234, 'x'));
    // 2021-03-04 05:06:08 local time.
    SYSTEMTIME local{2021, 3, 0, 4, 5, 6, 8, 0};
    // SetFileTime takes UTC, while the record should report local time, so the local time is
    // converted to UTC here and the search has to convert it back.
    FILETIME lft, utc;
    ASSERT_TRUE(SystemTimeToFileTime(&local, &lft));
    ASSERT_TRUE(LocalFileTimeToFileTime(&lft, &utc));
    // FILE_WRITE_ATTRIBUTES is enough access for SetFileTime.
    HANDLE h = CreateFileW(file.c_str(), FILE_WRITE_ATTRIBUTES, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    // Only the last-write time is set, because creation and access are passed as null. That is the
    // time rec.Time must carry.
    ASSERT_TRUE(SetFileTime(h, nullptr, nullptr, &utc));
    CloseHandle(h);

    TWideSearchRec rec;
    ASSERT_EQ(WideFindFirst(file, faAnyFileNoDir, rec), 0);
    EXPECT_EQ(rec.Name, L"sized.dat");
    EXPECT_EQ(rec.Size, 1234);
    EXPECT_EQ(rec.Attr & faDirectory, 0);
    // A DOS date packs years since 1980 into bits 9 to 15, the month into bits 5 to 8 and the day
    // into bits 0 to 4.
    const int dosDate = ((2021 - 1980) << 9) | (3 << 5) | 4;
    // A DOS time packs the hour into bits 11 to 15 and the minute into bits 5 to 10. The seconds
    // are halved into bits 0 to 4, so 8 seconds is stored as 4.
    const int dosTime = (5 << 11) | (6 << 5) | (8 / 2);
    // The date fills the high 16 bits and the time fills the low 16 bits.
    EXPECT_EQ(rec.Time, (dosDate << 16) | dosTime);
    // The pattern names one file, so the next call finds nothing more.
    EXPECT_EQ(WideFindNext(rec), ERROR_NO_MORE_FILES);
}

// The folder keeps its backslash only when it is a root, as in "C:\" or "\". A drive-relative name
// keeps "C:", a UNC path ends at the share, a bare name gives an empty string, and a trailing
// backslash is dropped.
TEST(WidePaths, FolderOfAPathAndTrailingBackslash)
{
    struct Case {
        const wchar_t *path, *dir;
    } cases[] = {
        {L"C:\\Program Files\\Skyfetch\\Skyfetch.exe", L"C:\\Program Files\\Skyfetch"},
        {L"C:\\Skyfetch.exe", L"C:\\"},
        {L"C:Skyfetch.exe", L"C:"},
        {L"\\\\server\\share\\x.dat", L"\\\\server\\share"},
        {L"\\x.dat", L"\\"},
        {L"x.dat", L""},
        {L"Languages\\", L"Languages"},
    };
    for (const Case &c : cases) EXPECT_EQ(WideExtractFileDir(c.path), c.dir) << c.path;
    EXPECT_EQ(WideIncludeTrailingBackslash(L"C:\\a"), L"C:\\a\\");
    // Adding a backslash that is already there leaves the path as it was.
    EXPECT_EQ(WideIncludeTrailingBackslash(L"C:\\a\\"), L"C:\\a\\");
    wchar_t cwd[MAX_PATH];
    GetCurrentDirectoryW(MAX_PATH, cwd);
    // A relative name is expanded against the current directory.
    EXPECT_EQ(WideExpandFileName(L"x.dat"), WideIncludeTrailingBackslash(cwd) + L"x.dat");
}

// The root tag is all lower case and LangID is 0, and the file holds one translated string.
const char *const kGerman = R"(<?xml version="1.0" encoding="UTF-8"?>
<languageresource Id="DEU" name="Deutsch" LangID="0"><Strings><INF_UpdateLastVersion>Aktuell.</INF_UpdateLastVersion></Strings></languageresource>
)";
// The root element is not a language resource, so loading must skip this file.
const char *const kForeign = R"(<?xml version="1.0"?><OtherResource Id="XXX" name="Foreign"/>)";
// LocaleName is text that the installed locale's name should replace. The charset is given by its
// constant's name, the style as a comma list, and the help file as a path relative to this file.
const char *const kEnglish = R"(<?xml version="1.0" encoding="UTF-8"?>
<LanguageResource Id="ENU" name="English" LangID="1033" LocaleName="as written" CodePage="1252">
  <Default>
    <Font Charset="SHIFTJIS_CHARSET" Name="Segoe UI" Size="10" Color="clNavy" Style="Bold, Underline"/>
    <Help file="doc\help.chm"/>
  </Default>
</LanguageResource>
)";

// LanguageMgr() hands back a manager that tests share, so TearDown empties it and puts back the
// skin-id hook and the exception handler that tests replace.
class LanguageFolder : public testing::Test {
protected:
    void SetUp() override
    {
        CreateDirectoryW((Dir / L"Languages").c_str(), nullptr);
        Mgr = LanguageMgr();
        SavedHook = SkinLanguageIdHook;
        SavedHandler = ApplicationHandleException;
    }
    void TearDown() override
    {
        // An empty pattern loads nothing and drops the current language before the list is
        // cleared.
        Mgr->LoadFiles(String());
        Mgr->Languages->Clear();
        SkinLanguageIdHook = SavedHook;
        ApplicationHandleException = SavedHandler;
    }
    void Write(const wchar_t *name, const char *xml) { WriteFileBytes(Dir / (std::wstring(L"Languages\\") + name), xml); }
    // Only .dat files in the Languages subfolder are searched.
    String Pattern() const { return Dir / L"Languages\\*.dat"; }

    TTempDir Dir;
    TLanguageMgr *Mgr = nullptr;
    std::function<void(int)> SavedHook;
    TNotifyEvent SavedHandler;
};

TEST_F(LanguageFolder, LanguageResourceRootInAnyCaseCountsAndAForeignRootDoesNot)
{
    Write(L"deutsch.dat", kGerman);
    Write(L"foreign.dat", kForeign);
    // The content is valid, but the name does not match the pattern.
    Write(L"notes.txt", kGerman);
    // Only deutsch.dat counts: the foreign root and the .txt file are left out.
    EXPECT_EQ(Mgr->LoadFiles(Pattern()), 1);
    ASSERT_EQ(Mgr->Languages->Count(), 1);
    TLanguageItem *de = Mgr->Languages->GetItem(0);
    EXPECT_EQ(de->Id, L"DEU");
    EXPECT_EQ(de->Name, L"Deutsch");
    EXPECT_EQ(de->FileName, Dir / L"Languages\\deutsch.dat");
    EXPECT_FALSE(de->Document) << "documents are released after loading the folder";
    // Loading a folder selects no language.
    EXPECT_EQ(Mgr->Current, nullptr);
    EXPECT_EQ(Mgr->CurrentIndex, -1);
}

TEST_F(LanguageFolder, SelectingByIdIgnoresCaseLoadsTheFileAndTellsTheSkinEngine)
{
    Write(L"deutsch.dat", kGerman);
    Write(L"english.dat", kEnglish);
    std::vector<int> skinIds;
    // The hook records every LangID it is passed, in order.
    SkinLanguageIdHook = [&](int id) { skinIds.push_back(id); };
    ASSERT_EQ(Mgr->LoadFiles(Pattern()), 2);

    // "enu" finds "ENU" because the id match ignores case.
    EXPECT_TRUE(SelectLanguageById(L"enu"));
    ASSERT_NE(Mgr->Current, nullptr);
    TLanguageItem *en = Mgr->Current;
    EXPECT_EQ(en->Id, L"ENU");
    EXPECT_TRUE(en->Document);
    // One selection calls the hook once, with the file's LangID.
    EXPECT_EQ(skinIds, std::vector<int>{1033});
    // The help file lies relative to the language file's folder.
    EXPECT_EQ(en->Folder, Dir / L"Languages\\");
    // Folder ends in a backslash, and the help file's relative path is joined to it.
    EXPECT_EQ(en->HelpFile, Dir / L"Languages\\doc\\help.chm");
    // An installed locale's own name replaces the file's.
    EXPECT_EQ(en->LocaleName, LocaleNameOfLangID(1033));
    EXPECT_NE(en->LocaleName, L"as written");
    EXPECT_EQ(en->CodePage, 1252);
    // The charset is the one the file names.
    EXPECT_EQ(en->Font->Charset(), 128);
    EXPECT_EQ(en->Font->Name(), L"Segoe UI");
    EXPECT_EQ(en->Font->Size(), 10);
    EXPECT_TRUE(en->Font->Style().Contains(fsBold));
    EXPECT_TRUE(en->Font->Style().Contains(fsUnderline));
    EXPECT_FALSE(en->Font->Style().Contains(fsItalic));

    EXPECT_TRUE(SelectLanguageById(L"DEU"));
    EXPECT_EQ(LangMgrGetString(L"INF_UpdateLastVersion", L"latest"), L"Aktuell.");
    // A LangID of 0 is still passed on to the hook.
    EXPECT_EQ(skinIds.back(), 0);

    // An unknown id returns false and clears Current, so strings fall back to their default text.
    EXPECT_FALSE(SelectLanguageById(L"FRA"));
    EXPECT_EQ(Mgr->Current, nullptr);
    EXPECT_EQ(LangMgrGetString(L"INF_UpdateLastVersion", L"latest"), L"latest");
}

// The hook keeps the value saved in SetUp, so this test checks that the id reaches the skin engine
// that InitializeUnits creates.
TEST_F(LanguageFolder, TheSkinEngineLearnsTheSelectedLanguagesId)
{
    InitializeUnits();
    ASSERT_NE(SkinEngine, nullptr);
    Write(L"english.dat", kEnglish);
    ASSERT_EQ(Mgr->LoadFiles(Pattern()), 1);
    ASSERT_TRUE(SelectLanguageById(L"ENU"));
    EXPECT_EQ(SkinEngine->LangId, 1033);
}

TEST_F(LanguageFolder, LocaleNamesComeFromTheInstalledLocales)
{
    wchar_t expected[256] = {};
    // The expected text comes from the same LOCALE_SLANGUAGE query.
    ASSERT_GT(GetLocaleInfoW(1033, LOCALE_SLANGUAGE, expected, 256), 0);
    EXPECT_EQ(LocaleNameOfLangID(1033), expected);
    // A LangID of 0 gives an empty name, and so does the other id tested here.
    EXPECT_EQ(LocaleNameOfLangID(0), L"");
    EXPECT_EQ(LocaleNameOfLangID(0x7FF0), L"");
}

// Meant as the ApplicationHandleException handler. It counts calls and rethrows the exception
// being handled to read its message. Handle must run inside a catch block, because a bare throw
// with no active exception calls std::terminate.
struct TExceptionCounter {
    int Count = 0;
    String LastMessage;
    void Handle(TObject *)
    {
        ++Count;
        try {
            throw;
        } catch (const Exception &e) {
            LastMessage = e.Message();
        } catch (...) {
        }
    }
};

TEST_F(LanguageFolder, HiddenFilesCountDirectoriesDoNotAndAnUnreadableFileGoesToTheExceptionHandler)
{
    // The letter prefixes set the expected order, with ENU ahead of FRA.
    Write(L"a_english.dat", kEnglish);
    Write(L"b_locked.dat", kGerman);
    // This file counts even though it is hidden.
    Write(L"c_hidden.dat", R"(<LanguageResource Id="FRA" name="Francais"/>)");
    // Without a name attribute the file is not counted.
    Write(L"d_noname.dat", R"(<LanguageResource Id="ITA"/>)");
    // The root tag lacks its opening '<', so the file is not counted, and it does not reach the
    // exception handler either.
    Write(L"e_broken.dat", R"(LanguageResource Id="ESP" name="Espanol"/>)");
    SetFileAttributesW((Dir / L"Languages\\c_hidden.dat").c_str(), FILE_ATTRIBUTE_HIDDEN);
    CreateDirectoryW((Dir / L"Languages\\folder.dat").c_str(), nullptr);
    // Another program holds the file open without sharing it.
    HANDLE locked = CreateFileW((Dir / L"Languages\\b_locked.dat").c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr,
                                OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(locked, INVALID_HANDLE_VALUE);
    TExceptionCounter counter;
    ApplicationHandleException = TNotifyEvent(&counter, &TExceptionCounter::Handle);

    // The lock is released only after loading, so the failure happens during the load.
    const int count = Mgr->LoadFiles(Pattern());
    CloseHandle(locked);
    String ids;
    // The loaded ids go into the failure message so a wrong count shows which files got in.
    for (int i = 0; i < Mgr->Languages->Count(); ++i) ids += Mgr->Languages->GetItem(i)->Id + L" ";
    EXPECT_EQ(count, 2) << ids;
    EXPECT_EQ(counter.Count, 1);
    // The handler's message names the file that could not be read.
    EXPECT_NE(counter.LastMessage.find(L"b_locked.dat"), String::npos) << counter.LastMessage;
    EXPECT_EQ(Mgr->Languages->IndexOfId(L"ENU"), 0);
    // IndexOfId ignores case, and DEU is absent because its file was locked.
    EXPECT_EQ(Mgr->Languages->IndexOfId(L"fra"), 1);
    EXPECT_EQ(Mgr->Languages->IndexOfId(L"DEU"), -1);
}

TEST_F(LanguageFolder, ANewLoadReplacesTheLanguagesAndAnEmptyPatternLoadsNothing)
{
    Write(L"deutsch.dat", kGerman);
    ASSERT_EQ(Mgr->LoadFiles(Pattern()), 1);
    ASSERT_TRUE(SelectLanguageById(L"DEU"));
    DeleteFileW((Dir / L"Languages\\deutsch.dat").c_str());
    Write(L"english.dat", kEnglish);
    // A second load replaces the list: the deleted German file is gone and the selection is
    // cleared.
    EXPECT_EQ(Mgr->LoadFiles(Pattern()), 1);
    EXPECT_EQ(Mgr->Current, nullptr);
    EXPECT_EQ(Mgr->Languages->IndexOfId(L"DEU"), -1);
    // An empty pattern loads nothing and returns 0.
    EXPECT_EQ(Mgr->LoadFiles(String()), 0);
}

TEST_F(LanguageFolder, ABarePatternSearchesTheCurrentFolder)
{
    Write(L"deutsch.dat", kGerman);
    wchar_t saved[MAX_PATH];
    GetCurrentDirectoryW(MAX_PATH, saved);
    SetCurrentDirectoryW((Dir / L"Languages").c_str());
    const int count = Mgr->LoadFiles(L"*.dat");
    // The current directory is put back before any ASSERT can return early and leave it changed.
    SetCurrentDirectoryW(saved);
    ASSERT_EQ(count, 1);
    // FileName keeps the name as the bare pattern found it, while FullPath is made absolute from
    // the current directory.
    EXPECT_EQ(Mgr->Languages->GetItem(0)->FileName, L"deutsch.dat");
    EXPECT_EQ(Mgr->Languages->GetItem(0)->FullPath, Dir / L"Languages\\deutsch.dat");
}

} // namespace
