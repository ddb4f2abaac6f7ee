/*
 * Checks the utility layer: exception messages and class names, UTF-8 conversion, Format pattern
 * rules, integer and float parsing, rounding, string helpers, path splitting, and file and
 * directory calls on non-ASCII names. Table-driven tests stream the pattern or input into each
 * failing expectation, so the report names the row that broke.
 */
#include <gtest/gtest.h>
#include "SysUtils.h"
#include <vector>

TEST(Exceptions, CarryMessageAndClassName)
{
    try {
        throw EConvertError(L"'x' is not a valid integer value");
    } catch (const Exception &e) {
        EXPECT_EQ(e.Message(), L"'x' is not a valid integer value");
        EXPECT_STREQ(e.ClassName(), L"EConvertError");
        // what() returns the same message as narrow text.
        EXPECT_STREQ(e.what(), "'x' is not a valid integer value");
    }
}

TEST(TextConversion, Utf8RoundTripKeepsNonLatin)
{
    // Non-Latin characters and a surrogate pair must survive the trip through UTF-8 unchanged.
    const String s = L"\x0416\x0438\x0437\x043d\x044c \x6587\x5b57 \xD83D\xDE00";
    EXPECT_EQ(Utf8ToWide(WideToUtf8(s)), s);
}

struct FormatCase {
    const wchar_t *pattern;
    std::vector<TVarRec> args;
    const wchar_t *expected;
};

TEST(Format, FollowsClassLibraryPatterns)
{
    const String name = L"Report.pdf";
    // Worked rows: %u reads -1 as unsigned 32-bit, giving 4294967295; "%1:s %0:s %s" gives "b a b"
    // because a plain %s continues after the last explicit index; %*d takes width 4 and then the
    // value 7, and %-*.*f takes width 8, precision 3 and 3.14159 to give "3.142   ".
    const FormatCase cases[] = {
        {L"%s has %d pages", {name, 5}, L"Report.pdf has 5 pages"},
        {L"%5d|%-5d|%.3d", {42, 42, 7}, L"   42|42   |007"},
        {L"%d", {int64_t(-9000000000)}, L"-9000000000"},
        {L"%u", {-1}, L"4294967295"},
        {L"%x %.4x %X", {255, 10, -1}, L"FF 000A FFFFFFFF"},
        {L"%1:s %0:s %s", {L"a", L"b"}, L"b a b"},
        {L"%*d|%-*.*f", {4, 7, 8, 3, 3.14159}, L"   7|3.142   "},
        {L"%.2s|%6s|%-6s|", {L"abcdef", L"ab", L"ab"}, L"ab|    ab|ab    |"},
        {L"100%% %s", {'c'}, L"100% c"},
        {L"%f %.0f %.1f", {1.0, 2.5, -0.04}, L"1.00 2 0.0"},
        {L"%e", {1234.5}, L"1.23450000000000E+003"},
        {L"%.3e", {-0.000123}, L"-1.23E-004"},
        {L"%g %g %g", {0.5, 1e20, 100.0}, L"0.5 1E+020 100"},
        {L"%n", {1234567.891}, L"1,234,567.89"},
        {L"%m", {-12.5}, L"($12.50)"},
        {L"%s %s", {std::string("narrow"), L'w'}, L"narrow w"},
        {L"%p", {(const void *)(uintptr_t)0xAB}, sizeof(void *) == 8 ? L"00000000000000AB" : L"000000AB"},
        {L"%d", {3000000000u}, L"3000000000"},
    };
    // FormatSettings is global; the separators and currency layout that the %n and %m rows rely on
    // are pinned here, and the old values are restored after the loop for the other tests.
    TFormatSettings saved = FormatSettings;
    FormatSettings.DecimalSeparator = L'.';
    FormatSettings.ThousandSeparator = L',';
    FormatSettings.CurrencyString = L"$";
    FormatSettings.CurrencyFormat = 0;
    FormatSettings.NegCurrFormat = 0;
    for (const auto &c : cases)
        EXPECT_EQ(Format(c.pattern, c.args.data(), c.args.size()), c.expected) << c.pattern;
    FormatSettings = saved;
}

TEST(Format, MismatchRaisesConvertError)
{
    // Each row pairs a conversion with the wrong argument type, runs out of arguments, uses an
    // unknown conversion, ends on a lone %, or gives a string where * needs a width.
    const FormatCase cases[] = {
        {L"%d", {L"text"}, nullptr},
        {L"%s", {5}, nullptr},
        {L"%f", {5}, nullptr},
        {L"%s and %s", {L"one"}, nullptr},
        {L"%y", {5}, nullptr},
        {L"50%", {}, nullptr},
        {L"%*d", {L"w", 5}, nullptr},
    };
    for (const auto &c : cases)
        EXPECT_THROW(Format(c.pattern, c.args.data(), c.args.size()), EConvertError) << c.pattern;
    try {
        Format(L"Count: %s", {5});
        FAIL();
    } catch (const EConvertError &e) {
        EXPECT_EQ(e.Message(), L"Format 'Count: %s' invalid or incompatible with argument");
    }
}

TEST(Numbers, StrToIntFormsAndLimits)
{
    // Leading blanks are accepted but trailing ones are not; "$", "0x" and "x" mark hex;
    // "$FFFFFFFF" wraps to -1, while "$100000000" needs 33 bits and fails, as does 2147483648.
    struct { const wchar_t *text; bool ok; int value; } cases[] = {
        {L"42", true, 42}, {L"-42", true, -42}, {L"+7", true, 7}, {L"  12", true, 12},
        {L"$1F", true, 31}, {L"0x1F", true, 31}, {L"0X1f", true, 31}, {L"x10", true, 16},
        {L"-$10", true, -16}, {L"$FFFFFFFF", true, -1}, {L"2147483647", true, 2147483647},
        {L"-2147483648", true, INT32_MIN}, {L"2147483648", false, 0}, {L"$100000000", false, 0},
        {L"12 ", false, 0}, {L"12abc", false, 0}, {L"", false, 0}, {L"0x", false, 0}, {L"$", false, 0},
        {L"-", false, 0}, {L"1.5", false, 0},
    };
    for (const auto &c : cases) {
        int v = -99;
        EXPECT_EQ(TryStrToInt(c.text, v), c.ok) << c.text;
        if (c.ok) {
            EXPECT_EQ(v, c.value) << c.text;
        }
        EXPECT_EQ(StrToIntDef(c.text, -99), c.ok ? c.value : -99) << c.text;
    }
    EXPECT_THROW(StrToInt(L"abc"), EConvertError);
    EXPECT_EQ(StrToInt64(L"9223372036854775807"), INT64_MAX);
    // Hex text wraps in 64 bits just as it does in 32, and one past INT64_MAX fails and yields the
    // default.
    EXPECT_EQ(StrToInt64(L"$FFFFFFFFFFFFFFFF"), -1);
    EXPECT_EQ(StrToInt64Def(L"9223372036854775808", 5), 5);
    EXPECT_EQ(IntToStr(INT64_MIN), L"-9223372036854775808");
    EXPECT_EQ(IntToHex(255, 4), L"00FF");
    // The digit count is only a minimum: -1 prints all 16 hex digits of its 64-bit value.
    EXPECT_EQ(IntToHex(-1, 2), L"FFFFFFFFFFFFFFFF");
}

TEST(Numbers, FloatTextRoundTrip)
{
    struct { double v; const wchar_t *text; } cases[] = {
        {1.5, L"1.5"}, {-0.25, L"-0.25"}, {100, L"100"}, {1e20, L"1E20"}, {1.5e-7, L"1.5E-7"},
        {0.1, L"0.1"}, {123456789012345.0, L"123456789012345"}, {0, L"0"}, {0.00001, L"0.00001"},
    };
    // Each value must print as exactly the given text and parse back to the same double.
    for (const auto &c : cases) {
        EXPECT_EQ(FloatToStr(c.v), c.text);
        EXPECT_DOUBLE_EQ(StrToFloat(c.text), c.v) << c.text;
    }
    EXPECT_DOUBLE_EQ(StrToFloatDef(L" 2.5e3 ", 0), 2500);
    // A comma separator, empty text and an exponent marker without digits are all rejected here;
    // surrounding blanks are accepted.
    EXPECT_DOUBLE_EQ(StrToFloatDef(L"2,5", -1), -1);
    EXPECT_DOUBLE_EQ(StrToFloatDef(L"", -1), -1);
    EXPECT_DOUBLE_EQ(StrToFloatDef(L"1e", -1), -1);
}

TEST(Numbers, RoundIsHalfToEvenAndMulDivRounds)
{
    // Ties go to the even neighbour, so 2.5 gives 2 and -1.5 gives -2; 1e15 + 0.5 is exact in a
    // double, where the spacing is 0.125, so it is a true tie and rounds to the even
    // 1000000000000000.
    struct { double x; int64_t r; } rounds[] = {
        {0.5, 0}, {1.5, 2}, {2.5, 2}, {-0.5, 0}, {-1.5, -2}, {-2.5, -2}, {2.6, 3}, {-2.4, -2}, {1e15 + 0.5, 1000000000000000},
    };
    for (const auto &c : rounds) EXPECT_EQ(Round(c.x), c.r) << c.x;
    EXPECT_EQ(Trunc(-2.9), -2);
    EXPECT_EQ(Trunc(2.9), 2);
    // Windows rounds half away from zero and answers -1 on division by zero or overflow.
    struct { int a, b, c, r; } muls[] = {
        {10, 3, 4, 8}, {10, 1, 4, 3}, {-10, 1, 4, -3}, {7, 1, 2, 4}, {5, 5, 0, -1},
        {1 << 30, 8, 4, -1}, {96, 120, 96, 120}, {2000000000, 3, 4, 1500000000},
    };
    // 10*3/4 = 7.5 rounds to 8 and -10/4 = -2.5 to -3; 2^30*8/4 = 2^31 overflows int and gives -1;
    // 2000000000*3 overflows 32 bits yet 1500000000 comes back, so the product is held wider.
    for (const auto &c : muls) EXPECT_EQ(MulDiv(c.a, c.b, c.c), c.r) << c.a << "*" << c.b << "/" << c.c;
}

TEST(Strings, TrimCaseCompareReplace)
{
    EXPECT_EQ(Trim(L"\t a b \r\n"), L"a b");
    EXPECT_EQ(TrimLeft(L"  a "), L"a ");
    EXPECT_EQ(TrimRight(L"  a "), L"  a");
    // UpperCase changes ASCII letters only, while AnsiUpperCase also maps the non-ASCII letters.
    EXPECT_EQ(UpperCase(L"abc\x00e4"), L"ABC\x00e4");
    EXPECT_EQ(AnsiUpperCase(L"abc\x00e4\x0436"), L"ABC\x00c4\x0416");
    EXPECT_TRUE(SameText(L"Hello", L"hELLO"));
    EXPECT_FALSE(SameText(L"Hello", L"Hell"));
    // Ignoring case, 'a' sorts before 'b', so apple comes first; a case-sensitive compare sees 'a'
    // (0x61) above 'B' (0x42).
    EXPECT_LT(CompareText(L"apple", L"BANANA"), 0);
    EXPECT_GT(CompareStr(L"apple", L"BANANA"), 0);
    EXPECT_EQ(StringReplace(L"a.b.c", L".", L"::", rfReplaceAll), L"a::b::c");
    // Flags of 0 replace only the first match, and matching is case-sensitive unless rfIgnoreCase
    // is given.
    EXPECT_EQ(StringReplace(L"a.b.c", L".", L"", 0), L"ab.c");
    EXPECT_EQ(StringReplace(L"One one ONE", L"one", L"1", rfReplaceAll | rfIgnoreCase), L"1 1 1");
    EXPECT_EQ(StringReplace(L"One one", L"one", L"1", rfReplaceAll), L"One 1");
    // Positions are 1-based and 0 means not found; starting at 5 skips the "lo" at 4 and finds the
    // one at 10.
    EXPECT_EQ(Pos(L"lo", L"hello hello"), 4);
    EXPECT_EQ(Pos(L"lo", L"hello hello", 5), 10);
    EXPECT_EQ(Pos(L"zz", L"hello"), 0);
    EXPECT_EQ(QuotedStr(L"it's"), L"'it''s'");
    EXPECT_EQ(AnsiDequotedStr(L"'it''s'", L'\''), L"it's");
}

TEST(Paths, SplitAndJoin)
{
    // A root keeps its delimiter in the dir ("C:\\"), a dot in a directory name is never taken as
    // an extension, and only the last dot counts (".gz").
    struct { const wchar_t *path, *dir, *filePath, *name, *ext; } cases[] = {
        {L"C:\\a\\b.txt", L"C:\\a", L"C:\\a\\", L"b.txt", L".txt"},
        {L"C:\\b.tar.gz", L"C:\\", L"C:\\", L"b.tar.gz", L".gz"},
        {L"C:b", L"C:", L"C:", L"b", L""},
        {L"name", L"", L"", L"name", L""},
        {L"C:\\dir.x\\noext", L"C:\\dir.x", L"C:\\dir.x\\", L"noext", L""},
        {L"\\\\srv\\share\\f.doc", L"\\\\srv\\share", L"\\\\srv\\share\\", L"f.doc", L".doc"},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(ExtractFileDir(c.path), c.dir) << c.path;
        EXPECT_EQ(ExtractFilePath(c.path), c.filePath) << c.path;
        EXPECT_EQ(ExtractFileName(c.path), c.name) << c.path;
        EXPECT_EQ(ExtractFileExt(c.path), c.ext) << c.path;
    }
    EXPECT_EQ(ChangeFileExt(L"C:\\a\\b.pdf", L".doc"), L"C:\\a\\b.doc");
    EXPECT_EQ(ChangeFileExt(L"C:\\a.b\\c", L".doc"), L"C:\\a.b\\c.doc");
    EXPECT_EQ(IncludeTrailingPathDelimiter(L"C:\\a"), L"C:\\a\\");
    EXPECT_EQ(IncludeTrailingPathDelimiter(L"C:\\a\\"), L"C:\\a\\");
    EXPECT_EQ(ExcludeTrailingPathDelimiter(L"C:\\a\\"), L"C:\\a");
    EXPECT_EQ(ExpandFileName(L"C:\\a\\..\\b\\.\\c.txt"), L"C:\\b\\c.txt");
}

TEST(Files, CreateRenameDeleteWithUnicodeNames)
{
    wchar_t tmp[MAX_PATH];
    GetTempPathW(MAX_PATH, tmp);
    const String base = IncludeTrailingPathDelimiter(tmp) + L"vclcore_" + IntToStr(GetCurrentProcessId());
    const String dir = base + L"\\\x041f\x0430\x043f\x043a\x0430\\\x6587\x4ef6\\deep";
    ASSERT_TRUE(ForceDirectories(dir));
    EXPECT_TRUE(DirectoryExists(dir));
    // Covers a trailing delimiter, an existing root and an empty path; only the empty path fails.
    EXPECT_TRUE(ForceDirectories(dir + L"\\"));
    EXPECT_TRUE(ForceDirectories(L"C:\\"));
    EXPECT_FALSE(ForceDirectories(L""));
    const String f = dir + L"\\\x0444.txt", g = dir + L"\\\x5b57.txt";
    // CREATE_NEW fails on an existing file, so the assertion stops the test if a file of that name
    // is left over.
    HANDLE h = CreateFileW(f.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, 0, nullptr);
    ASSERT_NE(h, INVALID_HANDLE_VALUE);
    CloseHandle(h);
    EXPECT_TRUE(FileExists(f));
    EXPECT_FALSE(FileExists(dir));
    EXPECT_FALSE(DirectoryExists(f));
    EXPECT_TRUE(RenameFile(f, g));
    EXPECT_FALSE(FileExists(f));
    EXPECT_TRUE(DeleteFile(g));
    // The second delete fails because the file is already gone.
    EXPECT_FALSE(DeleteFile(g));
    EXPECT_FALSE(GetCurrentDir().empty());
    // Walks back up from deep to base, one ExtractFileDir step per call, innermost first.
    RemoveDir(dir);
    RemoveDir(ExtractFileDir(dir));
    RemoveDir(ExtractFileDir(ExtractFileDir(dir)));
    RemoveDir(base);
}
