/*
 * Tests serial dates, where day 0 is 1899-12-30 and the fraction is the time of day, along with
 * formatting, locale-aware parsing and the system clock. Known days are encoded, decoded and
 * checked for weekday. Invalid parts make the Try functions return false and make the plain ones
 * raise EConvertError. Formatting and parsing use a TFormatSettings built from a locale id, and
 * text is parsed with the same settings that formatted it.
 */
#include <gtest/gtest.h>
#include "SysUtils.h"

TEST(Dates, EncodeDecodeKnownDays)
{
    // Serials count days from 1899-12-30, so 1900-01-01 is 2 and earlier days are negative. dow
    // runs from 1 for Sunday to 7 for Saturday, so 1899-12-30, a Saturday, gives 7. The rows reach
    // both ends of the year range, 1 and 9999.
    struct { int y, m, d; double serial; int dow; } cases[] = {
        {1899, 12, 30, 0, 7}, {1900, 1, 1, 2, 2}, {2000, 2, 29, 36585, 3}, {2026, 12, 14, 46370, 2},
        {1, 1, 1, -693593, 2}, {9999, 12, 31, 2958465, 6}, {1899, 12, 29, -1, 6},
    };
    for (const auto &c : cases) {
        EXPECT_DOUBLE_EQ(EncodeDate(c.y, c.m, c.d), c.serial) << c.y << "-" << c.m << "-" << c.d;
        unsigned short y, m, d;
        DecodeDate(c.serial, y, m, d);
        EXPECT_EQ(y, c.y);
        EXPECT_EQ(m, c.m);
        EXPECT_EQ(d, c.d);
        EXPECT_EQ(DayOfWeek(c.serial), c.dow) << c.serial;
    }
    TDateTime dt;
    EXPECT_FALSE(TryEncodeDate(2023, 2, 29, dt));
    EXPECT_FALSE(TryEncodeDate(2023, 13, 1, dt));
    // Year 0 lies outside the accepted range, and 24:00:01 lies past the end of a day.
    EXPECT_THROW(EncodeDate(0, 1, 1), EConvertError);
    EXPECT_THROW(EncodeTime(24, 0, 1, 0), EConvertError);

    // A negative date-time keeps its time as the absolute fraction.
    unsigned short h, n, s, z;
    // -1.25 has day part -1 and fraction 0.25, and 0.25 times 24 gives hour 6.
    DecodeTime(-1.25, h, n, s, z);
    EXPECT_EQ(h, 6);
    DecodeTime(EncodeTime(23, 59, 59, 999), h, n, s, z);
    // Packs the fields into one number: 23*10^7 + 59*10^5 + 59*1000 + 999 = 235959999. The last
    // millisecond of the day must decode without rounding up into the next second or day.
    EXPECT_EQ(h * 10000000 + n * 100000 + s * 1000 + z, 235959999);

    SYSTEMTIME st;
    DateTimeToSystemTime(EncodeDateTime(2024, 3, 5, 14, 7, 9, 250), st);
    // SYSTEMTIME counts weekdays from 0 for Sunday, so this Tuesday is 2, where DayOfWeek would
    // give 3.
    EXPECT_EQ(st.wYear, 2024); EXPECT_EQ(st.wMonth, 3); EXPECT_EQ(st.wDay, 5); EXPECT_EQ(st.wDayOfWeek, 2);
    EXPECT_EQ(st.wHour, 14); EXPECT_EQ(st.wMinute, 7); EXPECT_EQ(st.wSecond, 9); EXPECT_EQ(st.wMilliseconds, 250);
    EXPECT_DOUBLE_EQ(SystemTimeToDateTime(st), EncodeDateTime(2024, 3, 5, 14, 7, 9, 250));
    // 2024 is a leap year, so February has 29 days.
    EXPECT_EQ(DaysBetween(EncodeDate(2024, 3, 1), EncodeDate(2024, 2, 1)), 29);
    // Day 31 does not exist in February, so IncMonth lands on the month's last day, the 29th in
    // 2024.
    EXPECT_DOUBLE_EQ(IncMonth(EncodeDate(2024, 1, 31), 1), EncodeDate(2024, 2, 29));
}

TEST(Dates, FormatDateTimePatterns)
{
    // The format fields are overwritten after Create so that the expected texts do not depend on
    // the machine's locale data.
    TFormatSettings fs = TFormatSettings::Create(MAKELCID(MAKELANGID(LANG_ENGLISH, SUBLANG_ENGLISH_US), SORT_DEFAULT));
    fs.ShortDateFormat = L"M/d/yyyy";
    fs.LongTimeFormat = L"h:nn:ss AMPM";
    fs.DateSeparator = L'/';
    const TDateTime dt = EncodeDateTime(2024, 3, 5, 14, 7, 9, 45);
    // mm right after an hour token means minutes (hh:mm gives 14:07) and elsewhere means month.
    // am/pm keeps the pattern's case, and A/P gives one letter. Text in double or single quotes is
    // copied as is, and c expands to ShortDateFormat followed by LongTimeFormat.
    struct { const wchar_t *fmt, *out; } cases[] = {
        {L"yyyy-mm-dd hh:nn:ss.zzz", L"2024-03-05 14:07:09.045"},
        {L"d/m/yy", L"5/3/24"},
        {L"hh:mm", L"14:07"},
        {L"h:mm am/pm", L"2:07 pm"},
        {L"h:mm A/P", L"2:07 P"},
        {L"ddd, mmm d \"at\" h", L"Tue, Mar 5 at 14"},
        {L"dddd mmmm", L"Tuesday March"},
        {L"c", L"3/5/2024 2:07:09 PM"},
        {L"'yyyy' yyyy", L"yyyy 2024"},
    };
    for (const auto &c : cases) EXPECT_EQ(FormatDateTime(c.fmt, dt, fs), c.out) << c.fmt;
    EXPECT_EQ(DateTimeToStr(EncodeDate(2024, 3, 5), fs), L"3/5/2024");
    // In 12-hour form, 00:30 shows hour 12, not 0.
    EXPECT_EQ(FormatDateTime(L"h AMPM", EncodeTime(0, 30, 0, 0), fs), L"12 AM");
}

TEST(Dates, DateTimeTextRoundTripsInSeveralLocales)
{
    const LCID locales[] = {
        MAKELCID(MAKELANGID(LANG_ENGLISH, SUBLANG_ENGLISH_US), SORT_DEFAULT),
        MAKELCID(MAKELANGID(LANG_GERMAN, SUBLANG_GERMAN), SORT_DEFAULT),
        MAKELCID(MAKELANGID(LANG_ENGLISH, SUBLANG_ENGLISH_UK), SORT_DEFAULT),
        MAKELCID(MAKELANGID(LANG_JAPANESE, SUBLANG_DEFAULT), SORT_DEFAULT),
        MAKELCID(MAKELANGID(LANG_RUSSIAN, SUBLANG_DEFAULT), SORT_DEFAULT),
        LOCALE_USER_DEFAULT,
    };
    const TDateTime values[] = {
        EncodeDateTime(2024, 3, 5, 14, 7, 9, 0), EncodeDateTime(1999, 12, 31, 0, 0, 1, 0),
        EncodeDate(2031, 11, 12), EncodeDateTime(2026, 1, 2, 12, 0, 0, 0), EncodeDateTime(2026, 1, 2, 0, 30, 0, 0),
    };
    // Each value is formatted and then parsed with the same settings and must come back exactly.
    // The date-only value, noon and half past midnight exercise date-only output and both halves
    // of a 12-hour clock.
    for (LCID lcid : locales) {
        TFormatSettings fs = TFormatSettings::Create(lcid);
        for (TDateTime v : values) {
            String text = DateTimeToStr(v, fs);
            // back starts at -1 so a parse that leaves it untouched cannot pass the comparison.
            TDateTime back = -1;
            EXPECT_TRUE(TryStrToDateTime(text, back, fs)) << lcid << " " << WideToUtf8(text);
            EXPECT_DOUBLE_EQ(back, v) << lcid << " " << WideToUtf8(text);
        }
    }
    EXPECT_DOUBLE_EQ(StrToDateTime(DateTimeToStr(EncodeDate(2024, 3, 5))), EncodeDate(2024, 3, 5));
    TDateTime v;
    // The rows cover empty text, an impossible month and day, letters only, hour 25 and trailing
    // junk after a valid date.
    for (const wchar_t *bad : {L"", L"13/45/2024", L"hello", L"3/5/2024 25:00", L"3/5/2024 x"})
        EXPECT_FALSE(TryStrToDateTime(bad, v, TFormatSettings::Create(locales[0]))) << WideToUtf8(bad);
    EXPECT_THROW(StrToDateTime(L"nonsense"), EConvertError);
    // The Def variant returns the fallback where StrToDateTime raises.
    EXPECT_DOUBLE_EQ(StrToDateTimeDef(L"nonsense", 7), 7);
}

TEST(Dates, NowIsCloseToSystemClock)
{
    SYSTEMTIME st;
    GetLocalTime(&st);
    // Five seconds is given in days, since one day is 86400 seconds.
    EXPECT_LT(std::abs(Now() - SystemTimeToDateTime(st)), 5.0 / 86400);
    // Date equals Now with the time fraction truncated away.
    EXPECT_DOUBLE_EQ(Date(), (double)(int64_t)Now());
}
