/*
 * Checks three installer helpers: the one that turns a download URL into an installer file name,
 * the one that makes a fresh download folder, and the one that rejects unsigned or missing
 * installers. Every name case expects the query and fragment to be ignored. Percent escapes are
 * decoded before path separators are stripped. Reserved device names and illegal characters are
 * rewritten. Two folder calls must give distinct folders, and CheckDownloadedInstaller must delete
 * what VerifyInstallerSignatureAgainst only reports.
 */
#include "InstallerCheck.h"
#include "TestFolder.h"
#include <gtest/gtest.h>

namespace {

TEST(InstallerName, FromTheUrlPathOnly)
{
    struct { const wchar_t *url, *name; } cases[] = {
        {L"http://h/dl/setup.exe", L"setup.exe"},
        {L"http://h/dl/setup.exe?session=1&f=evil.bat", L"setup.exe"},
        {L"http://h/dl/a.msi#frag.exe", L"a.msi"},
        {L"http://h/dl/..%2F..%2Fwindows%5Cevil.exe", L"evil.exe"},
        {L"http://h/dl/%2e%2e", L"update"},
        {L"http://h/", L"update"},
        {L"http://h", L"update"},
        {L"http://h/get.php?file=setup.exe", L"get.php"},
        {L"http://h/dl/setup", L"setup"},
        {L"http://h/dl/setup.ex e", L"setup"},
        {L"http://h/dl/setup.<x>", L"setup.x"},
        {L"http://h/dl/My%20Setup%202.0.exe", L"My Setup 2.0.exe"},
        {L"http://h/dl/con.exe", L"_con.exe"},
        {L"http://h/dl/a:b|c*.exe", L"abc.exe"},
        {L"http://h/dl/setup.exe.", L"setup.exe"},
        {L"http://h/dl/.hidden", L"hidden"},
    };
    for (auto &c : cases) {
        // SCOPED_TRACE tags each failure with its URL, since all cases share one EXPECT.
        SCOPED_TRACE(WideToUtf8(c.url));
        EXPECT_EQ(InstallerFileNameFromUrl(c.url), c.name);
    }
    // A 300-character stem plus ".exe" is over the limit and is expected to be cut to 100
    // characters in all, keeping the extension. That puts ".exe" at offset 96.
    String longName = InstallerFileNameFromUrl(L"http://h/" + String(300, L'x') + L".exe");
    EXPECT_EQ(longName.size(), 100u);
    EXPECT_EQ(longName.substr(96), L".exe");
}

TEST(InstallerName, FreshFolderEachTime)
{
    TestFolder dir;
    String a = CreateUniqueDownloadFolder(dir.Path()), b = CreateUniqueDownloadFolder(dir.Path());
    ASSERT_FALSE(a.empty());
    ASSERT_FALSE(b.empty());
    EXPECT_NE(a, b);
    EXPECT_EQ(a.back(), L'\\');
    // Folder names are expected to start with "UPD" right after the given base path, which already
    // ends in a backslash.
    EXPECT_EQ(a.substr(0, dir.Path().size() + 3), dir.Path() + L"UPD");
    EXPECT_TRUE(GetFileAttributesW(a.c_str()) & FILE_ATTRIBUTE_DIRECTORY);
    // Under the temporary folder by default.
    String t = CreateUniqueDownloadFolder();
    ASSERT_FALSE(t.empty());
    wchar_t temp[MAX_PATH];
    GetTempPathW(MAX_PATH, temp);
    EXPECT_EQ(t.substr(0, wcslen(temp)), String(temp));
    // Only the folder made in the temporary folder is removed here; the folders under dir go with
    // the TestFolder.
    RemoveDirectoryW(t.c_str());
}

TEST(InstallerCheck, UnsignedAndMissingFilesFailAndAreDeleted)
{
    TestFolder dir;
    String error;
    String plain = dir.Write(L"setup.exe", "MZ not really a program");
    EXPECT_FALSE(VerifyInstallerSignatureAgainst(plain, L"", error));
    EXPECT_FALSE(error.empty());
    EXPECT_TRUE(std::filesystem::exists(std::filesystem::path(plain)));
    // The plain verify call above leaves the file in place, but the combined check must delete a
    // rejected installer.
    EXPECT_FALSE(CheckDownloadedInstaller(plain, error));
    EXPECT_FALSE(std::filesystem::exists(std::filesystem::path(plain)));
    // A missing file has its own fixed message, so it can be told apart from a bad signature.
    EXPECT_FALSE(VerifyInstallerSignatureAgainst(dir.File(L"missing.exe"), L"", error));
    EXPECT_EQ(error, L"the installer is missing");
}

} // namespace
