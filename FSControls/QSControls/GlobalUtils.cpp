/*
 * Parses and writes the Internet dates of HTTP headers, with token helpers beneath them.
 * ParseInternetDate drops an optional day name, picks dash or blank as the field separator, and
 * reads day and month in either order. It then reads the year and an optional clock time, and
 * leaves the rest (the zone) in its argument. HttpDateToLocal takes off a numeric zone and adds
 * the system's local offset. FormatGmtDate writes the RFC 1123 form, and HttpDateString converts
 * local time to GMT first.
 */
#include "GlobalUtils.h"
#include <cmath>
#include <cwchar>

const wchar_t *const HttpDayNames[7] = {L"SUN", L"MON", L"TUE", L"WED", L"THU", L"FRI", L"SAT"};
const wchar_t *const HttpMonthNames[12] = {L"Jan", L"Feb", L"Mar", L"Apr", L"May", L"Jun",
                                           L"Jul", L"Aug", L"Sep", L"Oct", L"Nov", L"Dec"};
const wchar_t *const HttpMonthNamesUpper[12] = {L"JAN", L"FEB", L"MAR", L"APR", L"MAY", L"JUN",
                                                L"JUL", L"AUG", L"SEP", L"OCT", L"NOV", L"DEC"};

String FetchToken(String &text, const String &delimiter, bool del, bool caseSensitive)
{
    size_t at;
    if (caseSensitive || delimiter == L" ")
        at = text.find(delimiter);
    else
        at = UpperCase(text).find(UpperCase(delimiter));
    // find with an empty delimiter gives 0, so an empty delimiter is handled as not found and the
    // whole text is returned.
    if (at == String::npos || delimiter.empty()) {
        String all = text;
        if (del) text.clear();
        return all;
    }
    String token = text.substr(0, at);
    if (del) text.erase(0, at + delimiter.size());
    return token;
}

String FetchTokenNoCase(String &text, const String &delimiter, bool del)
{
    return FetchToken(text, delimiter, del, false);
}

int IndexOfText(const String &text, const wchar_t *const *items, int count, bool caseSensitive)
{
    for (int i = 0; i < count; ++i)
        if (caseSensitive ? text == items[i] : SameText(text, items[i])) return i;
    return -1;
}

// IndexOfText gives -1 for no match, so an unknown name yields 0; "jan" upper-cases to "JAN" at
// index 0 and yields 1.
int MonthFromName(const String &text) { return IndexOfText(UpperCase(text), HttpMonthNamesUpper, 12, true) + 1; }

// The day table is upper-case too, so upper-casing the input makes the match case-insensitive.
int DayFromName(const String &text) { return IndexOfText(UpperCase(text), HttpDayNames, 7, true) + 1; }

TDateTime ParseInternetDate(String &text)
{
    String s = Trim(text);
    text = s;
    if (s.empty()) return 0;
    if (s.size() >= 3 && DayFromName(s.substr(0, 3)) > 0) {
        // "Sun,06 Nov 1994" gets a blank after the comma, so the blank-delimited fetch that
        // follows removes the day name with its comma.
        if (s.size() >= 5 && s[3] == L',' && s[4] != L' ') s.insert(4, L" ");
        FetchToken(s, L" ", true);
        s = TrimLeft(s);
    }
    size_t firstBlank = s.find(L' ');
    size_t dash = s.find(L'-', 1);
    // A dash before the first blank, as in "06-Nov-94", makes the dash the day and month
    // separator; otherwise blanks are used.
    String sep = dash != String::npos && (firstBlank == String::npos || dash < firstBlank) ? L"-" : L" ";

    int day = 1, month = 0;
    auto takeDay = [&] {
        day = StrToIntDef(FetchToken(s, sep, true), 1);
        s = TrimLeft(s);
    };
    auto takeMonth = [&] {
        month = MonthFromName(FetchToken(s, sep, true));
        s = TrimLeft(s);
    };
    String peek = s;
    // Fetching from a copy only looks ahead: a leading month name, as in asctime's "Nov  6", is
    // read before the day.
    if (MonthFromName(FetchToken(peek, sep, false)) > 0) {
        takeMonth();
        takeDay();
    } else {
        takeDay();
        takeMonth();
    }
    String yearToken = FetchToken(s, L" ", true);
    int year = StrToIntDef(yearToken, 1900);
    // 1900 is the fallback for a token that is not a number. In "08:49:37 1994" the clock fails,
    // so the year comes from the rest, and the clock token is kept in s for the time parsing.
    if (year == 1900) {
        // The time came before the year (asctime): the rest is the year.
        year = StrToIntDef(Trim(s), 1900);
        s = yearToken;
    }
    // Two-digit years: 94 becomes 1994, 05 becomes 2005.
    if (year < 80)
        year += 2000;
    else if (year < 100)
        year += 1900;

    TDateTime result;
    if (!TryEncodeDate(year, month, day, result)) {
        text = s;
        return 0;
    }
    int half = 0;   // 1 AM, 2 PM
    size_t at = s.find(L"AM");
    if (at != String::npos) {
        s = s.substr(0, at);
        half = 1;
    } else if ((at = s.find(L"PM")) != String::npos) {
        s = s.substr(0, at);
        half = 2;
    }
    if (s.find(L':') != String::npos) {
        String clock = FetchToken(s, L" ", true);
        int hour = StrToIntDef(FetchToken(clock, L":", true), 0);
        int minute = StrToIntDef(FetchToken(clock, L":", true), 0);
        int second = StrToIntDef(FetchToken(clock, L":", true), 0);
        // 12 AM becomes hour 0, and 1 PM becomes 13.
        if (half == 1 && hour == 12) hour = 0;
        if (half == 2 && hour < 12) hour += 12;
        TDateTime t;
        if (!TryEncodeTime(hour, minute, second, 0, t)) {
            text = s;
            return 0;
        }
        result += t;
        s = TrimLeft(s);
    }
    text = s;
    return result;
}

TDateTime ParseZoneOffset(const String &text)
{
    String s = Trim(text).substr(0, 5);
    // Up to five characters are kept, one sign and four digits, so "+0130" gives 90 minutes, or
    // 0.0625 day.
    if (s.empty() || (s[0] != L'+' && s[0] != L'-')) return 0;
    int hours = StrToIntDef(s.substr(1, 2), 0);
    int minutes = s.size() > 3 ? StrToIntDef(s.substr(3, 2), 0) : 0;
    if (hours < 0 || minutes < 0) return 0;
    TDateTime offset = (hours * 60.0 + minutes) / 1440.0;
    return s[0] == L'-' ? -offset : offset;
}

TDateTime LocalUtcOffset()
{
    TIME_ZONE_INFORMATION tzi{};
    DWORD r = GetTimeZoneInformation(&tzi);
    // The system bias is UTC minus local in minutes. Negating it and dividing by 1440 gives local
    // minus UTC in days; a bias of -60 gives +1/24.
    long bias = tzi.Bias;
    if (r == TIME_ZONE_ID_STANDARD)
        bias += tzi.StandardBias;
    else if (r == TIME_ZONE_ID_DAYLIGHT)
        bias += tzi.DaylightBias;
    return -bias / 1440.0;
}

TDateTime LocalToGmt(TDateTime local) { return local - LocalUtcOffset(); }

TDateTime HttpDateToLocal(const String &text)
{
    if (text.empty()) return 0;
    String rest = text;
    TDateTime d = ParseInternetDate(rest);
    if (d == 0) return 0;
    // Only a rest longer than four characters, such as "+0100", is taken as an offset; "GMT" gives
    // none. "08:00:00 +0100" becomes 07:00 UTC.
    if (rest.size() > 4) d -= ParseZoneOffset(rest);
    return d + LocalUtcOffset();
}

String FormatGmtDate(TDateTime gmt)
{
    unsigned short y, mo, d, h, mi, s, ms;
    // Round to the second so that 08:49:36.9999 does not print as 36.
    TDateTime x = std::floor(gmt * 86400.0 + 0.5) / 86400.0;
    DecodeDateTime(x, y, mo, d, h, mi, s, ms);
    wchar_t buf[64];
    // The VCL DayOfWeek gives 1 for Sunday, so (1+6)%7 selects "SUN"; month 1 selects index 0,
    // "Jan".
    swprintf(buf, 64, L"%ls, %.2d %ls %.4d %.2d:%.2d:%.2d GMT", HttpDayNames[(DayOfWeek(x) + 6) % 7], (int)d,
             HttpMonthNames[(mo + 11) % 12], (int)y, (int)h, (int)mi, (int)s);
    return buf;
}

String HttpDateString(TDateTime local) { return FormatGmtDate(LocalToGmt(local)); }
