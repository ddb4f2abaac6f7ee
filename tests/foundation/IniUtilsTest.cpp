/*
 * Tests the INI helpers and the TConfig record against real files in a scratch folder per test.
 * Each read helper returns the caller's default when the file, section or key is missing or the
 * text does not parse. Writes raise an Exception when the file cannot be written, and they leave
 * it untouched. TConfig binds a file name to the same operations. The unit test at the end checks
 * that FinalizeUnits writes out ProductIni and clears its file name.
 */
#include <gtest/gtest.h>
#include <algorithm>
#include "FoundationTestUtils.h"
#include "IniUtils.h"
#include "StringList.h"
#include "iniConfig.h"

namespace {

TEST(IniUtils, IntegersDecimalAndHex)
{
    ScratchDir dir;
    // Covers the 0x, 0X and $ hex prefixes, a prefix with no digits, trailing garbage, an empty
    // value and a negative decimal.
    String ini = dir.Write(L"numbers.ini",
                           "[N]\r\nlower=0x1F\r\nupper=0X1f\r\ndollar=$1F\r\nbare=0x\r\nmixed=12abc\r\n"
                           "empty=\r\nnegative=-17\r\nplain=250\r\nhexneg=0xFFFFFFFF\r\n");
    struct Case {
        const wchar_t *Key;
        int Expected;
    } cases[] = {
        {L"lower", 31}, {L"upper", 31}, {L"dollar", 31},   {L"bare", -99},     {L"mixed", -99},
        {L"empty", -99}, {L"missing", -99}, {L"negative", -17}, {L"plain", 250}, {L"hexneg", -1},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(WideToUtf8(c.Key));
        // hexneg shows that hex is read as 32 bits and wraps, so 0xFFFFFFFF comes back as -1;
        // bare, mixed, empty and missing all give the default -99.
        EXPECT_EQ(IniReadInteger(ini, L"N", c.Key, -99), c.Expected);
    }
    // A missing file also yields the default.
    EXPECT_EQ(IniReadInteger(dir.File(L"no-such.ini"), L"N", L"lower", 5), 5);
}

TEST(IniUtils, StringsEmptyValuesAndDefaults)
{
    ScratchDir dir;
    String ini = dir.Write(L"strings.ini", "[S]\r\nempty=\r\nname=Caf\xc3\xa9\r\n");
    String v = L"junk";
    IniReadString(ini, L"S", L"empty", v, L"default");
    EXPECT_EQ(v, L"");   // present but empty: not the default
    IniReadString(ini, L"S", L"missing", v, L"default");
    EXPECT_EQ(v, L"default");
    // A missing section behaves like a missing key.
    IniReadStringW(ini, L"Nope", L"empty", v, L"d2");
    EXPECT_EQ(v, L"d2");

    // The system keeps Unicode text in a UTF-16 file (an 8-bit file gets the ANSI code page).
    String wide = dir.Write(L"wide.ini", std::string("\xff\xfe[\0W\0]\0\r\0\n\0", 12));
    IniWriteString(wide, L"W", L"Text", L"\u4e2d\u6587 and more");
    // The lowercase key text finds Text, so key lookup ignores case.
    IniReadStringW(wide, L"W", L"text", v, L"");
    EXPECT_EQ(v, L"\u4e2d\u6587 and more");

    // Values longer than the buffer are cut to it.
    IniWriteStringW(ini, L"W", L"Long", String(5000, L'z'));
    IniReadString(ini, L"W", L"Long", v, L"");
    EXPECT_EQ(v, String(4095, L'z'));
}

TEST(IniUtils, BoolsAreWrittenAsDigits)
{
    ScratchDir dir;
    String ini = dir.File(L"bools.ini");
    IniWriteBool(ini, L"B", L"On", true);
    IniWriteBool(ini, L"B", L"Off", false);
    // Flushing before the raw byte read makes the written keys visible in the file.
    IniFlush(ini);
    std::string bytes = ReadBytes(ini);
    EXPECT_NE(bytes.find("On=1"), std::string::npos) << bytes;
    EXPECT_NE(bytes.find("Off=0"), std::string::npos) << bytes;
    // A bool written as 1 reads back as the integer 1.
    EXPECT_EQ(IniReadInteger(ini, L"B", L"On", -1), 1);
}

TEST(IniUtils, DateTimesRoundTripInTheLocaleFormat)
{
    ScratchDir dir;
    String ini = dir.File(L"dates.ini");
    // A leap day checks that the locale text survives the round trip.
    const TDateTime stamp = EncodeDateTime(2024, 2, 29, 13, 5, 9, 0);
    const TDateTime day = EncodeDate(2023, 12, 31);
    IniWriteDateTime(ini, L"D", L"Stamp", stamp);
    IniWriteDateTime(ini, L"D", L"Day", day);
    // The tolerance is half a second expressed in days (1/86400/2), to absorb rounding in the text
    // form.
    EXPECT_NEAR(IniReadDateTime(ini, L"D", L"Stamp", -1), stamp, 1.0 / 86400.0 / 2);
    EXPECT_EQ(IniReadDateTime(ini, L"D", L"Day", -1), day);

    String text;
    IniReadString(ini, L"D", L"Day", text, L"");
    EXPECT_EQ(text, DateToStr(day));   // no time part written for midnight
    IniReadString(ini, L"D", L"Stamp", text, L"");
    EXPECT_EQ(text, DateTimeToStr(stamp));

    IniWriteString(ini, L"D", L"Bad", L"not a date");
    IniWriteString(ini, L"D", L"Empty", L"");
    // Unparseable, empty and missing values all return the given default.
    EXPECT_EQ(IniReadDateTime(ini, L"D", L"Bad", 12.5), 12.5);
    EXPECT_EQ(IniReadDateTime(ini, L"D", L"Empty", 12.5), 12.5);
    EXPECT_EQ(IniReadDateTime(ini, L"D", L"Missing", 12.5), 12.5);
}

TEST(IniUtils, SectionKeysInFileOrderAndExistsIgnoringCase)
{
    ScratchDir dir;
    // Zeta, UpdateUrl, alpha is not sorted order, so the check below proves that file order is
    // kept; alpha has an empty value.
    String ini = dir.Write(L"sect.ini", "[Http]\r\nZeta=1\r\nUpdateUrl=http://x\r\nalpha=\r\n[Other]\r\nq=2\r\n");
    TStringList keys;
    keys.Add(L"stale");
    // The list is cleared before it is filled, so the stale entry is gone.
    IniReadSection(ini, L"Http", &keys);
    ASSERT_EQ(keys.Count(), 3);
    EXPECT_EQ(keys[0], L"Zeta");
    EXPECT_EQ(keys[1], L"UpdateUrl");
    EXPECT_EQ(keys[2], L"alpha");
    // An update count back at zero means any BeginUpdate during the read was matched by an
    // EndUpdate.
    EXPECT_EQ(keys.UpdateCount(), 0);

    EXPECT_TRUE(IniValueExists(ini, L"Http", L"UPDATEURL"));
    EXPECT_TRUE(IniValueExists(ini, L"http", L"updateurl"));
    EXPECT_TRUE(IniValueExists(ini, L"Http", L"ALPHA"));   // an empty value still exists
    // q lives in another section; lookup stays within the named one.
    EXPECT_FALSE(IniValueExists(ini, L"Http", L"q"));
    EXPECT_FALSE(IniValueExists(dir.File(L"missing.ini"), L"Http", L"Zeta"));

    // An absent section empties the list rather than keeping the previous keys.
    IniReadSection(ini, L"Nothing", &keys);
    EXPECT_EQ(keys.Count(), 0);
}

TEST(IniUtils, FailedWritesRaiseAndChangeNothing)
{
    ScratchDir dir;
    String ini = dir.Write(L"locked.ini", "[S]\r\nk=old\r\n");
    // Held open without sharing by someone else (a read-only attribute does not stop root under Wine).
    HANDLE lock = CreateFileW(ini.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(lock, INVALID_HANDLE_VALUE);
    try {
        IniWriteString(ini, L"S", L"k", L"new");
        ADD_FAILURE() << "a locked file was written";
    } catch (const Exception &e) {
        // The message names the full path.
        EXPECT_EQ(e.Message(), L"Unable to write to " + ini);
    }
    CloseHandle(lock);
    // Once the lock is released, the file's bytes are the same as before the failed write.
    EXPECT_EQ(ReadBytes(ini), "[S]\r\nk=old\r\n");

    String nowhere = dir.File(L"no\\such\\folder\\x.ini");
    // A folder that does not exist and an empty file name both raise.
    EXPECT_THROW(IniWriteBool(nowhere, L"S", L"k", true), Exception);
    EXPECT_THROW(IniWriteString(L"", L"S", L"k", L"v"), Exception);
}

TEST(Config, RecordReadsAndWritesItsFile)
{
    ScratchDir dir;
    TConfig cfg = TConfig::Create(dir.File(L"Skyfetch.ini"), L"");
    EXPECT_EQ(cfg.FileName, dir.File(L"Skyfetch.ini"));
    cfg.WriteString(L"System", L"DefSkin", L"Default");
    cfg.WriteBool(L"DownloadedUpdate", L"AutoInstall", false);
    // Stored as text and read as an integer, 0x10 gives 16.
    cfg.WriteString(L"System", L"UpdatePeriod", L"0x10");
    const TDateTime when = EncodeDateTime(2025, 1, 2, 3, 4, 5, 0);
    cfg.WriteDateTime(L"System", L"LastUpdateTime", when);
    cfg.Flush();

    String v;
    cfg.ReadString(L"System", L"DefSkin", v, L"x");
    EXPECT_EQ(v, L"Default");
    EXPECT_EQ(cfg.ReadInteger(L"System", L"UpdatePeriod", 0), 16);
    // The bool false reads back as the integer 0.
    EXPECT_EQ(cfg.ReadInteger(L"DownloadedUpdate", L"AutoInstall", -1), 0);
    EXPECT_NEAR(cfg.ReadDateTime(L"System", L"LastUpdateTime", 0), when, 1.0 / 86400.0 / 2);
    EXPECT_TRUE(cfg.ValueExists(L"system", L"defskin"));
    EXPECT_FALSE(cfg.ValueExists(L"System", L"DefLanguage"));

    // An unopened record: reads give their defaults, Flush does nothing.
    TConfig none;
    none.Flush();
    none.ReadString(L"System", L"UpdateUrl", v, L"");
    EXPECT_EQ(v, L"");
    EXPECT_EQ(none.ReadInteger(L"System", L"UpdatePeriod", 7), 7);
    EXPECT_FALSE(none.ValueExists(L"System", L"UpdateUrl"));
    // On an unopened record only writes raise.
    EXPECT_THROW(none.WriteString(L"System", L"x", L"y"), Exception);
}

} // namespace

#include "FSClasses.h"
#include "Rtti.h"
#include "UnitInit.h"

namespace {

TEST(FoundationUnits, StartUpRegistersAndShutDownFlushesTheProductConfig)
{
    static bool ran = false;   // units start and end once per process
    // A repeated run in the same process skips instead of starting the units twice.
    if (ran) GTEST_SKIP();
    ran = true;
    InitializeUnits();
    auto units = InitializedUnits();
    for (const wchar_t *name : {L"WideFileUtils", L"iniConfig", L"FSTimer"})
        EXPECT_NE(std::find(units.begin(), units.end(), String(name)), units.end()) << WideToUtf8(name);
    // Starting the units registers the timer class, so it can be looked up by name.
    EXPECT_EQ(GetClass(L"TFSTimer"), TFSTimer::StaticClass());
    EXPECT_TRUE(IsWinNT);

    ScratchDir dir;
    ProductIni = TConfig::Create(dir.File(L"Skyfetch.ini"), L"");
    ProductIni.WriteString(L"System", L"CodeKey2", L"abc");
    // Finalizing writes ProductIni's pending value to disk and then clears its file name; the read
    // below opens the file directly to prove the value was written.
    FinalizeUnits();
    EXPECT_EQ(ProductIni.FileName, L"");
    String v;
    IniReadString(dir.File(L"Skyfetch.ini"), L"System", L"CodeKey2", v, L"");
    EXPECT_EQ(v, L"abc");
}

} // namespace
