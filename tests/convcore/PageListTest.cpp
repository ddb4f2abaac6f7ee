/*
 * Tests ParsePageScore, which turns page-range text into a list of page-number strings, and the
 * GetFileAttr/FileAttrs lookup that picks a conversion row for each file format. The page tests
 * run a table of texts and page totals through one reused list and compare the comma-joined
 * result. The plugin tests run inside a temporary folder and a registry sandbox, so the
 * application versions that InstallOffice registers decide which row is chosen.
 */
#include "PageList.h"
#include "StringList.h"
#include "TestUtil.h"
#include <gtest/gtest.h>

namespace {
// Joins entries with commas and no trailing separator, so an empty list and a list holding one
// empty entry both give an empty string.
std::wstring Joined(const TStrings &list)
{
    std::wstring s;
    for (int i = 0; i < list.Count(); ++i) s += (i ? L"," : L"") + list.Get(i);
    return s;
}
}  // namespace

TEST(ParsePageScore, Table)
{
    struct Case { const wchar_t *text; int total; const wchar_t *pages; } cases[] = {
        {L"1,3,5", 10, L"1,3,5"}, {L"6-10", 10, L"6,7,8,9,10"}, {L"1-3,5", 10, L"1,2,3,5"},
        {L"1-3-5", 10, L"1,2,3,4,5"}, {L"4", 10, L"4"}, {L"All", 3, L"1,2,3"}, {L"all", 0, L""},
        {L"All", -1, L""}, {L" 2 , 7 ", -1, L"2,7"}, {L"5-3", 10, L"3"}, {L"x", 10, L"-1"},
        {L"1,", 10, L"1,-1"}, {L"", 10, L"-1"},
        // a range past a known page count stops at the last page
        {L"8-2000000000", 10, L"8,9,10,2000000000"},
    };
    TStringList list;
    for (auto &c : cases) {
        // A "stale" entry is added before each parse, so a match also proves that ParsePageScore
        // clears the list before filling it.
        list.Add(L"stale");
        ParsePageScore(c.text, c.total, list);
        EXPECT_EQ(Joined(list), c.pages) << std::string(c.text, c.text + wcslen(c.text)) << " / " << c.total;
    }
}

TEST(ParsePageScore, HostilePageCountIsCapped)
{
    TStringList list;
    // With an "All" total of two billion, the list is cut at MaxDocumentPages entries; pages count
    // from 1, so the last entry is that cap written as a number.
    ParsePageScore(L"All", 2000000000, list);
    ASSERT_EQ(list.Count(), MaxDocumentPages);
    EXPECT_EQ(list.Get(list.Count() - 1), L"8388607");
    // With an unknown total (-1), a range up to the int maximum ends one entry beyond the cap, and
    // the count check pins that down.
    ParsePageScore(L"1-2147483647", -1, list);
    EXPECT_EQ(list.Count(), MaxDocumentPages + 1);
}

class PluginTable : public ::testing::Test {
protected:
    // Every test here needs the registry override, or lookups would see the real machine's
    // installs.
    void SetUp() override { ASSERT_TRUE(Registry.Ok); }
    // Renders a row as "extension version", or "none" when GetFileAttr returns a negative row; it
    // also checks that each row's Row field equals its own index in FileAttrs.
    static std::wstring Plugin(TFileFormat f)
    {
        int row = GetFileAttr(f);
        if (row < 0) return L"none";
        EXPECT_EQ(FileAttrs[row].Row, row);
        return std::wstring(FileAttrs[row].Ext) + L" " + FileAttrs[row].VersionName;
    }
    TTempDir Dir;
    TRegistrySandbox Registry;
};

TEST_F(PluginTable, WithoutOffice)
{
    struct Case { TFileFormat f; const wchar_t *plugin; } cases[] = {
        {ffWord, L".doc rtf1.7"}, {ffRTF, L".doc rtf1.7"}, {ffXml, L".xml xml1.0"}, {ffExcel, L".xls excel2003"},
        {ffPPT, L"none"}, {ffTiff, L"none"}, {ffPdf, L".pdf 1.7"}, {ffHtml, L".html html4.0"}, {ffTxt, L".txt txt1.0"},
        {ffImage, L"none"}, {ffPWSRemove, L".pdf page1.7"}, {ffTest, L".pdf V1.0.0.0"},
    };
    // The failure message streams the length of the format name, not the name itself.
    for (auto &c : cases) EXPECT_EQ(Plugin(c.f), c.plugin) << FileFormatName(c.f).size();
}

TEST_F(PluginTable, OfficeVersionsChooseRows)
{
    // Installs accumulate in the fixture, so each expectation sees every version registered so
    // far; adding an older version is what moves the choice back to the older row.
    InstallOffice(Dir.Path, L"12.0", L"Word");
    InstallOffice(Dir.Path, L"14.0", L"Word");
    EXPECT_EQ(Plugin(ffWord), L".docx word2007");
    InstallOffice(Dir.Path, L"11.0", L"Word");
    EXPECT_EQ(Plugin(ffWord), L".doc word2003");
    InstallOffice(Dir.Path, L"11.0", L"Excel");
    InstallOffice(Dir.Path, L"12.0", L"Excel");
    EXPECT_EQ(Plugin(ffExcel), L".xls excel2003");
    InstallOffice(Dir.Path, L"14.0", L"PowerPoint");
    EXPECT_EQ(Plugin(ffPPT), L".pptx ppt2010");
    InstallOffice(Dir.Path, L"10.0", L"PowerPoint");
    EXPECT_EQ(Plugin(ffPPT), L".ppt ppt2002");
}
