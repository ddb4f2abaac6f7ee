/*
 * Tests how update settings are read from and written to the product and system records,
 * ProductIni and SystemIni. The UpdateConfig fixture closes both records before and after each
 * test and opens them on files written into a fresh folder, so no shared state passes between
 * tests. Scramble is the tests' own inverse of UnscrambleValue, letting the URL cases store
 * scrambled values. Further tests cover date storage across locale changes, the caption
 * MessageBoxByIcon picks and the default record path.
 */
#include "AppCore.h"
#include "DateUtils.h"
#include "TestFolder.h"
#include "UpdateUtils.h"
#include <gtest/gtest.h>
#include <vector>

namespace {

// Both records point at files of a fresh folder for the test and are closed again afterwards.
class UpdateConfig : public ::testing::Test {
protected:
    TestFolder Dir;
    void SetUp() override
    {
        // Both records start closed, so no value left by an earlier test can be read.
        ProductIni = TConfig{};
        SystemIni = TConfig{};
    }
    void TearDown() override
    {
        ProductIni = TConfig{};
        SystemIni = TConfig{};
    }
    void OpenProduct(const std::string &text)
    {
        // Rewriting the file and reopening it replaces any earlier product record, so one test can
        // open several contents in turn.
        ProductIni = TConfig::Create(Dir.Write(L"Skyfetch.ini", text), L"");
    }
    void OpenSystem(const std::string &text)
    {
        SystemIni = TConfig::Create(Dir.Write(L"System-Skyfetch.ini", text), L"");
    }
};

// The inverse of the unscrambling, so the tests can store values the way configuration tools do.
String Scramble(const String &plain, const String &key)
{
    // The output has one more word than the text, and that last word holds a check value built
    // from the lengths and the key. For the 27-character URL below and key "k3y!Q" (K = 5), (27 -
    // 5) & 0xFF is 22. The key characters XOR to 0x51, so last is 0x16 ^ 0x51 = 0x47.
    int K = (int)key.size(), n = (int)plain.size() + 1;
    unsigned keyXor = 0;
    for (wchar_t c : key) keyXor ^= (uint16_t)c;
    uint16_t last = (uint16_t)((((int)plain.size() - K) & 0xFF) ^ (keyXor & 0xFF));
    std::vector<uint16_t> u(n);
    // Each character is XORed with the key character at its position modulo K and with last, so
    // XORing again with the same two values gives it back.
    for (int k = 0; k < n - 1; ++k) u[k] = (uint16_t)(plain[k] ^ key[k % K] ^ last);
    u[n - 1] = last;
    // Reversing the same runs again undoes them.
    for (int p = 0, r = 0; p < n - 1; ++r) {
        int length = key[r % K] % 10;
        if (p + length > n - 1) length = n - 1 - p;
        ReverseWords(u.data() + p, length);
        p += length;
    }
    String hex;
    const wchar_t *digits = L"0123456789ABCDEF";
    // Each word is written as the two hex digits of its low byte, so 0x47 becomes "47".
    for (uint16_t v : u) {
        hex.push_back(digits[(v >> 4) & 15]);
        hex.push_back(digits[v & 15]);
    }
    return hex;
}

TEST_F(UpdateConfig, MissingFileGivesEveryDefault)
{
    ProductIni = TConfig::Create(Dir.File(L"Skyfetch.ini"), L"");
    // With the file absent, each reader falls back to its default: zero for period and time, and
    // "ENU", "Default" and "Skin" for language, skin and skin path. The rest are empty strings.
    EXPECT_EQ(ReadUpdatePeriod(), 0);
    EXPECT_EQ(ReadLastUpdateTime(), 0.0);
    EXPECT_EQ(GetCodeKey(), L"");
    EXPECT_EQ(ReadDownloadedVersion(), L"");
    EXPECT_EQ(ReadDownloadedSetupFile(), L"");
    EXPECT_EQ(ReadDefLanguage(), L"ENU");
    EXPECT_EQ(ReadDefSkin(), L"Default");
    EXPECT_EQ(ReadSkinPath(), L"Skin");
    EXPECT_EQ(ReadProductID(), L"");
    EXPECT_EQ(ReadAppExeName(), L"");
    EXPECT_EQ(GetUpdateUrl(), L"");
}

TEST_F(UpdateConfig, EveryKeyIsReadFromItsSection)
{
    // UpdatePeriod is given in hex, 0x1E, and read as 30; CodeKey2 is present but empty, so
    // UpdateUrl is returned exactly as stored.
    OpenProduct("[System]\r\nUpdatePeriod=0x1E\r\nLastUpdateTime=2026-03-04 05:06:07\r\nCodeKey2=\r\n"
                "DefLanguage=DEU\r\nDefSkin=Blue\r\nSkinPath=Skins2\r\nProductID=77\r\nAppExeName=C:\\P\\a.exe\r\n"
                "[DownloadedUpdate]\r\nVersion=1.2.3.4\r\nSetupFile=C:\\T\\UPD1.exe\r\n"
                "[Http]\r\nUpdateUrl=http://h/u?p=%s&v=%s&x=%s\r\n");
    EXPECT_EQ(ReadUpdatePeriod(), 30);
    EXPECT_EQ(ReadLastUpdateTime(), EncodeDateTime(2026, 3, 4, 5, 6, 7, 0));
    EXPECT_EQ(ReadDownloadedVersion(), L"1.2.3.4");
    EXPECT_EQ(ReadDownloadedSetupFile(), L"C:\\T\\UPD1.exe");
    EXPECT_EQ(ReadDefLanguage(), L"DEU");
    EXPECT_EQ(ReadDefSkin(), L"Blue");
    EXPECT_EQ(ReadSkinPath(), L"Skins2");
    EXPECT_EQ(ReadProductID(), L"77");
    EXPECT_EQ(ReadAppExeName(), L"C:\\P\\a.exe");
    EXPECT_EQ(GetUpdateUrl(), L"http://h/u?p=%s&v=%s&x=%s");
}

TEST_F(UpdateConfig, ProductIdAndExeNameComeFromSystemIniWhenItIsOpen)
{
    OpenProduct("[System]\r\nProductID=1\r\nAppExeName=product.exe\r\n");
    OpenSystem("[System]\r\nProductID=2\r\n");
    EXPECT_EQ(ReadProductID(), L"2");
    // With SystemIni open, ProductID and AppExeName come from it alone, so an absent AppExeName
    // there gives an empty one.
    EXPECT_EQ(ReadAppExeName(), L"");   // SystemIni is open: ProductIni is not consulted
}

TEST_F(UpdateConfig, DownloadedUpdateIsRecordedWithAutoInstallZero)
{
    OpenProduct("");
    WriteDownloadedUpdate(L"2.0.0.1", L"C:\\Temp\\UPD7\\setup.exe");
    // The file is read back as text to check the written section and keys, including
    // AutoInstall=0, which no reader here returns.
    std::string text = ReadAll(ProductIni.FileName);
    EXPECT_NE(text.find("[DownloadedUpdate]"), std::string::npos) << text;
    EXPECT_NE(text.find("Version=2.0.0.1"), std::string::npos) << text;
    EXPECT_NE(text.find("AutoInstall=0"), std::string::npos) << text;
    EXPECT_NE(text.find("SetupFile=C:\\Temp\\UPD7\\setup.exe"), std::string::npos) << text;
}

struct UrlCase {
    const char *name;
    std::string product, system;
    String expected;
};

TEST_F(UpdateConfig, UpdateUrlRules)
{
    String key = L"k3y!Q";
    // Scrambled with the same key that the cases store as CodeKey2, so GetUpdateUrl can undo it.
    std::string scrambled = WideToUtf8(Scramble(L"http://u.example/c?%s&%s&%s", key));
    std::string scrambledHttps = WideToUtf8(Scramble(L"https://u.example/c", key));
    // A plain URL passes through with or without a key, and a scrambled http URL is decoded. A
    // scrambled https one comes back as its stored hex text. An UpdateUrl key that is present but
    // empty blocks the SystemIni fallback, and a key name in another letter case still counts.
    // Only an absent key falls back to SystemIni, and only while it is open.
    const UrlCase cases[] = {
        {"plain url without a code key", "[Http]\r\nUpdateUrl=http://plain/%s\r\n", "", L"http://plain/%s"},
        {"plain url with a code key", "[System]\r\nCodeKey2=k3y!Q\r\n[Http]\r\nUpdateUrl=http://plain/%s\r\n", "",
         L"http://plain/%s"},
        {"scrambled url", "[System]\r\nCodeKey2=k3y!Q\r\n[Http]\r\nUpdateUrl=" + scrambled + "\r\n", "",
         L"http://u.example/c?%s&%s&%s"},
        {"scrambled https stays stored text", "[System]\r\nCodeKey2=k3y!Q\r\n[Http]\r\nUpdateUrl=" + scrambledHttps + "\r\n",
         "", String(scrambledHttps.begin(), scrambledHttps.end())},
        {"empty key present: no fallback", "[Http]\r\nUpdateUrl=\r\n", "[System]\r\nUpdateUrl=http://sys/\r\n", L""},
        {"key name in another case", "[Http]\r\nupdateURL=http://case/\r\n", "", L"http://case/"},
        {"no key: system fallback", "[System]\r\nDefSkin=x\r\n", "[System]\r\nUpdateUrl=http://sys/%s\r\n", L"http://sys/%s"},
        {"no key, system not open", "[System]\r\nDefSkin=x\r\n", "", L""},
    };
    for (const UrlCase &c : cases) {
        SCOPED_TRACE(c.name);
        // SetUp is called again to close both records, so that a case without system text cannot
        // see the previous case's SystemIni.
        SetUp();
        OpenProduct(c.product);
        if (!c.system.empty()) OpenSystem(c.system);
        EXPECT_EQ(GetUpdateUrl(), c.expected);
    }
}

TEST(Unscramble, RoundTripsAndRejectsBadInput)
{
    for (String key : {L"a", L"k3y!Q", L"LongerKey123", L"\u00e9x\u00ff"}) {
        for (String plain : {L"http://x/", L"http://update.example.com/check.php?id=%s&ver=%s&t=%s", L"h"}) {
            SCOPED_TRACE(WideToUtf8(key + L" / " + plain));
            // Round trips over several keys, one with characters above 0x7F, and over a
            // one-character text.
            EXPECT_EQ(UnscrambleValue(Scramble(plain, key), key), plain);
            // Lower-case hexadecimal digits read the same.
            EXPECT_EQ(UnscrambleValue(LowerCase(Scramble(plain, key)), key), plain);
        }
    }
    EXPECT_EQ(UnscrambleValue(L"", L"key"), L"");
    EXPECT_EQ(UnscrambleValue(L"zz00", L"key"), L"");            // not hexadecimal
    // Both key characters modulo 10 are 0 (10 and 20), so no run can be undone and the value is
    // rejected.
    EXPECT_EQ(UnscrambleValue(L"41424344", L"\x0a\x14"), L"");    // every run has length 0: not scrambled
    // A stored length below one character gives nothing.
    String r;
    // Two hex digits make a single word, which leaves no characters before the check value.
    UnscrambleText(L"00", 2, L"A", 1, r);
    EXPECT_EQ(r, L"");
}

TEST(Unscramble, ReverseWords)
{
    uint16_t a[] = {1, 2, 3, 4, 5};
    ReverseWords(a, 5);
    EXPECT_EQ((std::vector<uint16_t>(a, a + 5)), (std::vector<uint16_t>{5, 4, 3, 2, 1}));
    ReverseWords(a, 1);
    EXPECT_EQ(a[0], 5);
    // Length 1 leaves the array alone. Length 4 reverses only the first four, turning 5, 4, 3, 2
    // into 2, 3, 4, 5, while the fifth word stays 1.
    ReverseWords(a, 4);
    EXPECT_EQ((std::vector<uint16_t>(a, a + 5)), (std::vector<uint16_t>{2, 3, 4, 5, 1}));
}

TEST_F(UpdateConfig, DatesAreWrittenFixedAndReadInBothForms)
{
    OpenProduct("");
    TDateTime when = EncodeDateTime(2026, 12, 1, 23, 4, 5, 0);
    // The time is stored as year-month-day with a 24-hour clock, whatever FormatSettings holds.
    WriteLastUpdateTime(when);
    EXPECT_NE(ReadAll(ProductIni.FileName).find("LastUpdateTime=2026-12-01 23:04:05"), std::string::npos);
    EXPECT_EQ(ReadLastUpdateTime(), when);

    // A locale change after the write keeps the stored time.
    TFormatSettings saved = FormatSettings;
    // Switches the date format and both separators to dots to show that the fixed form is read and
    // written regardless of the locale.
    FormatSettings.ShortDateFormat = L"dd.MM.yyyy";
    FormatSettings.DateSeparator = L'.';
    FormatSettings.TimeSeparator = L'.';
    EXPECT_EQ(ReadLastUpdateTime(), when);
    WriteLastUpdateTime(when);
    EXPECT_NE(ReadAll(ProductIni.FileName).find("LastUpdateTime=2026-12-01 23:04:05"), std::string::npos);
    // An older file in the locale's own format still reads.
    OpenProduct("[System]\r\nLastUpdateTime=03.02.2025\r\n");
    EXPECT_EQ(ReadLastUpdateTime(), EncodeDate(2025, 2, 3));
    // FormatSettings is global, so it is restored before the remaining cases.
    FormatSettings = saved;

    // With the saved settings back, a month/day/year text with AM/PM is expected to read as 3
    // February 2025, 10:11:12.
    OpenProduct("[System]\r\nLastUpdateTime=2/3/2025 10:11:12 AM\r\n");
    EXPECT_EQ(ReadLastUpdateTime(), EncodeDateTime(2025, 2, 3, 10, 11, 12, 0));
    // Text that is not a date, month 13, 30 February and hour 25 each give 0.0 rather than an
    // error.
    for (const char *bad : {"yesterday", "2025-13-01 00:00:00", "2025-02-30", "2025-02-03 25:00:00"}) {
        SCOPED_TRACE(bad);
        OpenProduct(std::string("[System]\r\nLastUpdateTime=") + bad + "\r\n");
        EXPECT_EQ(ReadLastUpdateTime(), 0.0);
    }
}

TEST(MessageBoxByIcon, CaptionFromIconBitsThroughTheHook)
{
    struct Call { String text, caption; unsigned flags; };
    std::vector<Call> calls;
    TMessageBoxFunc saved = MessageBoxHook;
    // The hook stands in for the message box. It records each call and answers IDOK, so the test
    // opens no window.
    MessageBoxHook = [&](HWND, const String &text, const String &caption, unsigned flags) {
        calls.push_back({text, caption, flags});
        return IDOK;
    };
    const std::pair<unsigned, String> cases[] = {{MB_ICONERROR, L"Error"}, {MB_ICONWARNING, L"Warning"},
                                                 {MB_ICONQUESTION, L"Confirm"}, {MB_ICONINFORMATION, L"Information"},
                                                 {MB_OK, L"Information"}, {MB_ICONERROR | MB_YESNO, L"Error"}};
    // Captions follow the icon bits. MB_OK, which has none, gets "Information", and extra button
    // bits such as MB_YESNO leave the caption unchanged. The flags themselves pass through as
    // given.
    for (auto &[flags, caption] : cases) EXPECT_EQ(MessageBoxByIcon(nullptr, L"text", flags), IDOK);
    // Restored before the assertions, so a failing ASSERT cannot leave the hook in place.
    MessageBoxHook = saved;
    ASSERT_EQ(calls.size(), std::size(cases));
    for (size_t i = 0; i < calls.size(); ++i) {
        EXPECT_EQ(calls[i].caption, cases[i].second);
        EXPECT_EQ(calls[i].flags, cases[i].first);
        EXPECT_EQ(calls[i].text, L"text");
    }
}

TEST(UpdateConfigPath, BesideTheProgram)
{
    String path = DefaultUpdateIniPath();
    wchar_t exe[MAX_PATH];
    GetModuleFileNameW(nullptr, exe, MAX_PATH);
    String expected(exe);
    // Expected path: the program's folder up to and including the last backslash, plus
    // "Skyfetch.ini", compared without regard to letter case.
    expected = expected.substr(0, expected.find_last_of(L'\\') + 1) + L"Skyfetch.ini";
    EXPECT_TRUE(SameText(path, expected)) << WideToUtf8(path);
}

} // namespace
