/*
 * Converts between calendar fields, Windows SYSTEMTIME and FILETIME values, strings and TDateTime,
 * a double whose whole part counts days from 1899-12-30 and whose fraction is the time of day.
 * Encoding validates the fields and sums days since 0001-01-01. Decoding goes through Split and
 * DaysToDate, and the decoders, the formatter and DayOfWeek all rely on them. Formatting walks a
 * pattern recursively and expands runs of specifier letters, using names and separators from
 * TFormatSettings. Parsing moves one Scanner cursor through ScanDate, ScanTime and ScanAmPm, and
 * the Try functions assign their output only after the whole string has been consumed.
 */
#include "DateUtils.h"
#include <cmath>
#include <cwctype>

namespace {

constexpr int DateDelta = 693594;  // days from 0001-01-01 to 1899-12-30
// Row 0 is for common years and row 1 for leap years. Entry [leap][m] holds the days of the year
// before the first of month m, so [1][3] is 60; column 0 is unused.
const int DaysBefore[2][13] = {{0, 0, 31, 59, 90, 120, 151, 181, 212, 243, 273, 304, 334},
                               {0, 0, 31, 60, 91, 121, 152, 182, 213, 244, 274, 305, 335}};

// Whole days since 0001-01-01 (day 1) and milliseconds of the day; the time of a negative
// date-time is its absolute fraction, as in the class library.
void Split(TDateTime dt, int64_t &days, int64_t &ms)
{
    double ip;
    double frac = std::modf(dt, &ip);
    days = (int64_t)ip + DateDelta;
    // modf keeps the sign of dt, so fabs turns -1.25 into days 693593 (1899-12-29) and ms
    // 21600000, which is 06:00.
    ms = (int64_t)std::llround(std::fabs(frac) * MSecsPerDay);
    // Rounding can reach a full day: a fraction of 0.9999999999 gives 86400000 ms. That is carried
    // into the next day away from zero, so hours stay below 24.
    if (ms >= (int64_t)MSecsPerDay) {
        ms -= (int64_t)MSecsPerDay;
        days += dt < 0 ? -1 : 1;
    }
}

// Peels off 400-, 100-, 4- and 1-year cycles of 146097, 36524, 1461 and 365 days, leaving t as the
// zero-based day of the year. The month is the last one whose DaysBefore entry does not exceed t,
// so t = 59 in a leap year gives February 29.
void DaysToDate(int64_t days, int &y, int &m, int &d)
{
    // days: 1 = 0001-01-01
    int64_t t = days - 1;
    int64_t y400 = t / 146097; t %= 146097;
    int64_t y100 = t / 36524; t %= 36524;
    // Only the last day of a 400-year cycle (t = 146096) yields four centuries. Pulling it back
    // into the third makes the year 400, and t ends on December 31.
    if (y100 == 4) { y100 = 3; t += 36524; }
    int64_t y4 = t / 1461; t %= 1461;
    int64_t y1 = t / 365; t %= 365;
    // Likewise, the 366th day of a leap year yields y1 of 4, and clamping keeps it in that year
    // with t = 365.
    if (y1 == 4) { y1 = 3; t += 365; }
    y = int(y400 * 400 + y100 * 100 + y4 * 4 + y1 + 1);
    int leap = IsLeapYear(y) ? 1 : 0;
    m = 12;
    while (m > 1 && DaysBefore[leap][m] > t) --m;
    d = int(t - DaysBefore[leap][m] + 1);
}

} // namespace

// 2000 is a leap year, 1900 is not.
bool IsLeapYear(int year) { return year % 4 == 0 && (year % 100 != 0 || year % 400 == 0); }

int DaysInAMonth(int year, int month)
{
    static const int n[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    // A month outside 1..12 returns 0, which makes TryEncodeDate reject any day.
    if (month < 1 || month > 12) return 0;
    return month == 2 && IsLeapYear(year) ? 29 : n[month - 1];
}

bool TryEncodeDate(int year, int month, int day, TDateTime &date)
{
    if (year < 1 || year > 9999 || month < 1 || month > 12 || day < 1 || day > DaysInAMonth(year, month))
        return false;
    int64_t i = year - 1;
    // Counts days with 0001-01-01 as 1. For 1899-12-30, i = 1898 gives 692770 + 474 - 18 + 4 + 334
    // + 30 = 693594, so the result is 0.
    int64_t days = i * 365 + i / 4 - i / 100 + i / 400 + DaysBefore[IsLeapYear(year) ? 1 : 0][month] + day;
    date = (double)(days - DateDelta);
    return true;
}

bool TryEncodeTime(int hour, int min, int sec, int msec, TDateTime &time)
{
    if (hour < 0 || hour > 23 || min < 0 || min > 59 || sec < 0 || sec > 59 || msec < 0 || msec > 999) {
        // 24:00:00.000 is the only out-of-range time accepted, and it encodes as exactly 1.0.
        if (!(hour == 24 && min == 0 && sec == 0 && msec == 0)) return false;
    }
    time = (hour * 3600000.0 + min * 60000.0 + sec * 1000.0 + msec) / MSecsPerDay;
    return true;
}

TDateTime EncodeDate(int year, int month, int day)
{
    TDateTime d;
    if (!TryEncodeDate(year, month, day, d)) throw EConvertError(L"Invalid argument to date encode");
    return d;
}

TDateTime EncodeTime(int hour, int min, int sec, int msec)
{
    TDateTime t;
    if (!TryEncodeTime(hour, min, sec, msec, t)) throw EConvertError(L"Invalid argument to time encode");
    return t;
}

TDateTime EncodeDateTime(int year, int month, int day, int hour, int min, int sec, int msec)
{
    TDateTime d = EncodeDate(year, month, day), t = EncodeTime(hour, min, sec, msec);
    // Before 1899-12-30 the serial is negative and the time is its absolute fraction, so the time
    // is subtracted. 1899-12-29 06:00 gives -1 - 0.25 = -1.25, which Split decodes back.
    return d >= 0 ? d + t : d - t;
}

void DecodeDateTime(TDateTime dt, unsigned short &year, unsigned short &month, unsigned short &day,
                    unsigned short &hour, unsigned short &min, unsigned short &sec, unsigned short &msec)
{
    int64_t days, ms;
    Split(dt, days, ms);
    int y = 0, m = 0, d = 0;
    // Serials before 0001-01-01 leave year, month and day at 0, while the time fields are still
    // filled.
    if (days >= 1) DaysToDate(days, y, m, d);
    year = (unsigned short)y; month = (unsigned short)m; day = (unsigned short)d;
    // Split keeps ms below MSecsPerDay, so hour stays within 0..23.
    hour = (unsigned short)(ms / 3600000);
    min = (unsigned short)(ms / 60000 % 60);
    sec = (unsigned short)(ms / 1000 % 60);
    msec = (unsigned short)(ms % 1000);
}

void DecodeDate(TDateTime dt, unsigned short &year, unsigned short &month, unsigned short &day)
{
    unsigned short h, n, s, z;
    DecodeDateTime(dt, year, month, day, h, n, s, z);
}

void DecodeTime(TDateTime dt, unsigned short &hour, unsigned short &min, unsigned short &sec, unsigned short &msec)
{
    unsigned short y, m, d;
    DecodeDateTime(dt, y, m, d, hour, min, sec, msec);
}

// Returns 1 for Sunday through 7 for Saturday; day 1, a Monday, gives 1 + 1 = 2.
int DayOfWeek(TDateTime dt)
{
    int64_t days, ms;
    Split(dt, days, ms);
    return int(days % 7) + 1;  // 0001-01-01 was a Monday: days % 7 == 1
}

void DateTimeToSystemTime(TDateTime dt, SYSTEMTIME &st)
{
    DecodeDateTime(dt, st.wYear, st.wMonth, st.wDay, st.wHour, st.wMinute, st.wSecond, st.wMilliseconds);
    // SYSTEMTIME counts Sunday as 0, hence the minus one.
    st.wDayOfWeek = (WORD)(DayOfWeek(dt) - 1);
}

TDateTime SystemTimeToDateTime(const SYSTEMTIME &st)
{
    // Throws EConvertError through EncodeDateTime when any field is out of range.
    return EncodeDateTime(st.wYear, st.wMonth, st.wDay, st.wHour, st.wMinute, st.wSecond, st.wMilliseconds);
}

TDateTime FileTimeToDateTime(const FILETIME &ft)
{
    FILETIME local;
    SYSTEMTIME st;
    // The UTC file time is shifted to local time first. If either Windows conversion fails the
    // result is 0 (1899-12-30 midnight), and a year above 9999 throws from EncodeDate.
    if (!FileTimeToLocalFileTime(&ft, &local) || !FileTimeToSystemTime(&local, &st)) return 0;
    return SystemTimeToDateTime(st);
}

TDateTime Now()
{
    SYSTEMTIME st;
    GetLocalTime(&st);
    return SystemTimeToDateTime(st);
}

// Now is positive for current dates, so trunc removes just the time.
TDateTime Date() { return std::trunc(Now()); }

TDateTime Time()
{
    TDateTime n = Now();
    return n - std::trunc(n);
}

TDateTime IncDay(TDateTime dt, int days) { return dt + days; }
// Hours are divided as doubles, so 36 hours adds 1.5 days.
TDateTime IncHour(TDateTime dt, int64_t hours) { return dt + hours / 24.0; }
TDateTime IncMinute(TDateTime dt, int64_t minutes) { return dt + minutes / 1440.0; }
TDateTime IncSecond(TDateTime dt, int64_t seconds) { return dt + seconds / 86400.0; }

TDateTime IncMonth(TDateTime dt, int months)
{
    unsigned short y, m, d;
    DecodeDate(dt, y, m, d);
    // Counts months from year 0 so the year rolls over: 2024-12 plus one month gives total 24300,
    // which is year 2025, month 1.
    int total = y * 12 + (m - 1) + months;
    int ny = total / 12, nm = total % 12 + 1;
    // Clamps the day to the target month's length, so 2024-01-31 plus one month gives February 29.
    int nd = std::min<int>(d, DaysInAMonth(ny, nm));
    double ip;
    double frac = std::modf(dt, &ip);
    // Adding the original fraction back keeps the time of day; EncodeDate throws if the year
    // leaves 1..9999.
    return EncodeDate(ny, nm, nd) + frac;
}

int64_t MilliSecondsBetween(TDateTime a, TDateTime b)
{
    // Argument order does not matter, and the distance is rounded to whole milliseconds.
    return (int64_t)std::llround(std::fabs(a - b) * MSecsPerDay);
}

int64_t SecondsBetween(TDateTime a, TDateTime b) { return MilliSecondsBetween(a, b) / 1000; }
// Whole days are truncated, so dates 1.5 days apart give 1.
int DaysBetween(TDateTime a, TDateTime b) { return int(MilliSecondsBetween(a, b) / (int64_t)MSecsPerDay); }

// ---- Formatting -------------------------------------------------------------------------------

namespace {

// Pads with zeros on the left but never truncates: Pad(7, 2) is "07", while Pad(2024, 2) stays
// "2024".
String Pad(int v, int width)
{
    String s = std::to_wstring(v);
    while ((int)s.size() < width) s.insert(s.begin(), L'0');
    return s;
}

// Only f is lowered, so word must be lowercase; running past the end of f fails the match.
bool StartsAt(const String &f, size_t i, const wchar_t *word)
{
    for (size_t k = 0; word[k]; ++k)
        if (i + k >= f.size() || std::towlower(f[i + k]) != word[k]) return false;
    return true;
}

// True when an am/pm specifier follows position i (it makes hours 12-hour).
bool HasAmPm(const String &f, size_t i)
{
    // Scans to the end of the pattern rather than just the next token, so "hh:nn am/pm" makes
    // hours 12-hour. Quoted text is skipped, and an unterminated quote ends the search with false.
    for (; i < f.size(); ++i) {
        if (f[i] == L'"' || f[i] == L'\'') {
            size_t j = f.find(f[i], i + 1);
            if (j == String::npos) return false;
            i = j;
        } else if (StartsAt(f, i, L"am/pm") || StartsAt(f, i, L"a/p") || StartsAt(f, i, L"ampm")) {
            return true;
        }
    }
    return false;
}

void FormatInto(String &out, const String &f, TDateTime dt, const TFormatSettings &fs, int depth)
{
    // Caps recursion, because c, t, ddddd and dddddd expand settings formats that may contain
    // those same specifiers.
    if (depth > 3) return;
    unsigned short y, mo, d, h, mi, s, ms;
    DecodeDateTime(dt, y, mo, d, h, mi, s, ms);
    // Set after an h run and kept across literals, separators and am/pm, so the m in "hh:mm"
    // prints minutes. Any other specifier clears it.
    bool lastWasHour = false;
    for (size_t i = 0; i < f.size();) {
        wchar_t c = f[i];
        wchar_t lc = (wchar_t)std::towlower(c);
        size_t run = 1;
        while (i + run < f.size() && std::towlower(f[i + run]) == lc) ++run;
        switch (lc) {
        case L'"':
        case L'\'': {
            size_t j = f.find(c, i + 1);
            // An unterminated quote copies the rest of the pattern literally and ends the loop.
            if (j == String::npos) j = f.size();
            out += f.substr(i + 1, j - i - 1);
            i = j + 1;
            continue;
        }
        case L'c':
            FormatInto(out, fs.ShortDateFormat, dt, fs, depth + 1);
            // The time part is appended only when the time is not exactly midnight.
            if (h || mi || s || ms) {
                out += L' ';
                FormatInto(out, fs.LongTimeFormat, dt, fs, depth + 1);
            }
            // c is consumed one letter at a time, so "cc" repeats the whole output.
            i += 1;
            lastWasHour = false;
            continue;
        case L'y':
            // yy gives the last two digits, and three or more y letters give four digits.
            out += run <= 2 ? Pad(y % 100, 2) : Pad(y, 4);
            break;
        case L'm':
            if (lastWasHour && run <= 2) {
                out += Pad(mi, (int)run);
            } else if (run <= 2) {
                out += Pad(mo, (int)run);
            } else {
                if (run > 4) run = 4;
                // Month 0, from a date before year 1, prints no name.
                if (mo >= 1) out += run == 3 ? fs.ShortMonthNames[mo - 1] : fs.LongMonthNames[mo - 1];
            }
            break;
        case L'd':
            // d and dd give the day number, ddd and dddd the short and long day names, and ddddd
            // and dddddd the short and long date formats. Longer runs leave the excess as a new
            // run.
            if (run > 6) run = 6;
            {
                // Index 0 is Sunday in the day-name arrays.
                int dow = DayOfWeek(dt) - 1;
                switch (run) {
                case 1: case 2: out += Pad(d, (int)run); break;
                case 3: out += fs.ShortDayNames[dow]; break;
                case 4: out += fs.LongDayNames[dow]; break;
                case 5: FormatInto(out, fs.ShortDateFormat, dt, fs, depth + 1); break;
                default: FormatInto(out, fs.LongDateFormat, dt, fs, depth + 1); break;
                }
            }
            break;
        case L'h': {
            if (run > 2) run = 2;
            int hh = h;
            // Switches to 12-hour only when am/pm appears later in the pattern; hours 0 and 12
            // both print as 12.
            if (HasAmPm(f, i + run)) {
                hh = h % 12;
                if (hh == 0) hh = 12;
            }
            out += Pad(hh, (int)run);
            i += run;
            lastWasHour = true;
            // Uses continue instead of break so that lastWasHour survives.
            continue;
        }
        case L'n':
            if (run > 2) run = 2;
            out += Pad(mi, (int)run);
            break;
        case L's':
            if (run > 2) run = 2;
            out += Pad(s, (int)run);
            break;
        case L'z':
            if (run > 3) run = 3;
            // A single z prints 0..999 without padding, while zz and zzz both give three digits.
            out += run == 1 ? std::to_wstring(ms) : Pad(ms, 3);
            break;
        case L't':
            if (run > 2) run = 2;
            FormatInto(out, run == 1 ? fs.ShortTimeFormat : fs.LongTimeFormat, dt, fs, depth + 1);
            break;
        case L'a':
            if (StartsAt(f, i, L"am/pm")) {
                String t = h < 12 ? L"am" : L"pm";
                // Only the first letter's case decides: "Am/pm" prints upper case and "aM/PM"
                // lower case.
                if (f[i] == L'A') t = h < 12 ? L"AM" : L"PM";
                out += t;
                i += 5;
                continue;
            }
            if (StartsAt(f, i, L"a/p")) {
                out += f[i] == L'A' ? (h < 12 ? L'A' : L'P') : (h < 12 ? L'a' : L'p');
                i += 3;
                continue;
            }
            if (StartsAt(f, i, L"ampm")) {
                out += h < 12 ? fs.TimeAMString : fs.TimePMString;
                i += 4;
                continue;
            }
            // An a that starts no specifier is copied as written.
            out += c;
            i += 1;
            continue;
        case L'/':
            out += fs.DateSeparator;
            i += 1;
            continue;
        case L':':
            out += fs.TimeSeparator;
            i += 1;
            continue;
        default:
            out += c;
            i += 1;
            continue;
        }
        i += run;
        lastWasHour = false;
    }
}

} // namespace

String FormatDateTime(const String &fmt, TDateTime dt, const TFormatSettings &fs)
{
    String out;
    // An empty pattern behaves as "c".
    FormatInto(out, fmt.empty() ? String(L"c") : fmt, dt, fs, 0);
    return out;
}

String DateTimeToStr(TDateTime dt, const TFormatSettings &fs) { return FormatDateTime(L"c", dt, fs); }
String DateToStr(TDateTime dt, const TFormatSettings &fs) { return FormatDateTime(L"ddddd", dt, fs); }
String TimeToStr(TDateTime dt, const TFormatSettings &fs) { return FormatDateTime(L"tt", dt, fs); }

// ---- Parsing ----------------------------------------------------------------------------------

namespace {

// Holds a reference, so the string must outlive the Scanner. Char and Word advance i only on a
// match, and Number only over the digits it reads.
struct Scanner {
    const String &s;
    size_t i = 0;
    void Blanks() { while (i < s.size() && s[i] == L' ') ++i; }
    bool Number(int &v, int &digits)
    {
        v = 0;
        digits = 0;
        // Stops after nine digits so v stays below 1000000000 and fits an int. Any further digits
        // stay unread.
        while (i < s.size() && s[i] >= L'0' && s[i] <= L'9' && digits < 9) {
            v = v * 10 + (s[i++] - L'0');
            ++digits;
        }
        return digits > 0;
    }
    bool Char(wchar_t c)
    {
        if (i < s.size() && s[i] == c) { ++i; return true; }
        return false;
    }
    bool Word(const String &w)
    {
        // An empty word never matches, so an empty AM or PM string in the settings is not taken as
        // present; the comparison ignores case under the user's locale.
        if (w.empty() || i + w.size() > s.size()) return false;
        if (CompareStringW(LOCALE_USER_DEFAULT, NORM_IGNORECASE, s.data() + i, (int)w.size(), w.data(), (int)w.size()) != CSTR_EQUAL)
            return false;
        i += w.size();
        return true;
    }
};

// Order of day, month, year in a short date pattern: "DMY", "MDY" or "YMD".
String DateOrder(const String &f)
{
    String order;
    for (size_t i = 0; i < f.size(); ++i) {
        wchar_t c = (wchar_t)std::towupper(f[i]);
        if (c == L'"' || c == L'\'') {
            size_t j = f.find(f[i], i + 1);
            if (j == String::npos) break;
            i = j;
            continue;
        }
        // Takes the first D, M and Y outside quotes, so "dd/MM/yyyy" gives "DMY". If any letter is
        // missing it falls back to "MDY".
        if ((c == L'D' || c == L'M' || c == L'Y') && order.find(c) == String::npos) order += c;
    }
    return order.size() == 3 ? order : String(L"MDY");
}

bool ScanDate(Scanner &sc, TDateTime &date, const TFormatSettings &fs)
{
    String order = DateOrder(fs.ShortDateFormat);
    int v[3], dg[3], n = 0;
    sc.Blanks();
    for (; n < 3; ++n) {
        if (n > 0) {
            size_t save = sc.i;
            sc.Blanks();
            // A missing separator rewinds past the blanks and ends the date, leaving what follows,
            // such as a time, unread.
            if (!sc.Char(fs.DateSeparator)) { sc.i = save; break; }
            sc.Blanks();
        }
        if (!sc.Number(v[n], dg[n])) return false;
    }
    // A single number is never a date, which lets TryStrToDateTime retry "10:30" as a time.
    if (n < 2) return false;
    int y = 0, m = 0, d = 0, yDigits = 4;
    if (n == 2) {
        // Day and month only: the current year.
        SYSTEMTIME st;
        GetLocalTime(&st);
        y = st.wYear;
        String o = order;
        // Dropping the year leaves the letters that say which number is the month: with "DMY",
        // "5/3" is 5 March of the current year.
        o.erase(o.find(L'Y'), 1);
        (o[0] == L'M' ? m : d) = v[0];
        (o[0] == L'M' ? d : m) = v[1];
    } else {
        for (int k = 0; k < 3; ++k) {
            if (order[k] == L'Y') { y = v[k]; yDigits = dg[k]; }
            else if (order[k] == L'M') m = v[k];
            else d = v[k];
        }
        // yDigits counts the digits typed, so "0030" stays year 30 while "30" goes through the
        // window.
        if (yDigits <= 2) {
            SYSTEMTIME st;
            GetLocalTime(&st);
            // In 2024 with a window of 50, century is 1974 and c is 1900. "80" becomes 1980, and
            // "30" becomes 1930, which is below 1974, so 2030. With a window of 0 the shift is
            // skipped and "80" becomes 2080.
            int century = st.wYear - fs.TwoDigitYearCenturyWindow;
            int c = century / 100 * 100;
            y += c;
            if (fs.TwoDigitYearCenturyWindow > 0 && y < century) y += 100;
        }
    }
    return TryEncodeDate(y, m, d, date);
}

bool ScanAmPm(Scanner &sc, const TFormatSettings &fs, int &ampm)
{
    sc.Blanks();
    // Settings strings are tried before the literal AM and PM; 1 means AM and 2 means PM.
    if (sc.Word(fs.TimeAMString) || sc.Word(L"AM")) { ampm = 1; return true; }
    if (sc.Word(fs.TimePMString) || sc.Word(L"PM")) { ampm = 2; return true; }
    return false;
}

bool ScanTime(Scanner &sc, TDateTime &time, const TFormatSettings &fs)
{
    int ampm = 0;
    // An AM/PM marker may come before the hour as well as after it.
    ScanAmPm(sc, fs, ampm);
    sc.Blanks();
    int h = 0, mi = 0, s = 0, ms = 0, dg = 0;
    if (!sc.Number(h, dg)) return false;
    // Accepts the settings time separator, and also ':' when the settings use another one.
    if (sc.Char(fs.TimeSeparator) || (fs.TimeSeparator != L':' && sc.Char(L':'))) {
        if (!sc.Number(mi, dg)) return false;
        if (sc.Char(fs.TimeSeparator) || (fs.TimeSeparator != L':' && sc.Char(L':'))) {
            if (!sc.Number(s, dg)) return false;
            if (sc.Char(fs.DecimalSeparator) || sc.Char(L'.')) {
                // The digits after the separator are taken as a millisecond count, and
                // TryEncodeTime rejects counts above 999.
                if (!sc.Number(ms, dg)) return false;
            }
        }
    } else if (ampm == 0) {
        // A bare number is a time only when AM/PM follows.
        size_t save = sc.i;
        int a = 0;
        // Only checks that AM/PM follows, then rewinds so the later ScanAmPm consumes it. "3 PM"
        // passes, and "3" alone fails.
        if (!ScanAmPm(sc, fs, a)) return false;
        sc.i = save;
    }
    if (ampm == 0) ScanAmPm(sc, fs, ampm);
    if (ampm) {
        // With AM/PM the hour must be 1..12: 12 AM becomes 0, 12 PM stays 12, and 3 PM becomes 15.
        if (h < 1 || h > 12) return false;
        if (ampm == 1 && h == 12) h = 0;
        else if (ampm == 2 && h < 12) h += 12;
    }
    return TryEncodeTime(h, mi, s, ms, time);
}

bool AtEnd(Scanner &sc)
{
    // Trailing blanks are allowed.
    sc.Blanks();
    return sc.i == sc.s.size();
}

} // namespace

bool TryStrToDate(const String &s, TDateTime &value, const TFormatSettings &fs)
{
    Scanner sc{s};
    TDateTime d;
    // value is written only on success, so it keeps its old contents on failure.
    if (!ScanDate(sc, d, fs) || !AtEnd(sc)) return false;
    value = d;
    return true;
}

bool TryStrToTime(const String &s, TDateTime &value, const TFormatSettings &fs)
{
    Scanner sc{s};
    TDateTime t;
    if (!ScanTime(sc, t, fs) || !AtEnd(sc)) return false;
    value = t;
    return true;
}

bool TryStrToDateTime(const String &s, TDateTime &value, const TFormatSettings &fs)
{
    Scanner sc{s};
    TDateTime d = 0, t = 0;
    // A failed date scan may have moved the cursor, so it is reset before the whole string is read
    // as a time.
    if (!ScanDate(sc, d, fs)) {
        sc.i = 0;
        if (!ScanTime(sc, t, fs) || !AtEnd(sc)) return false;
        value = t;
        return true;
    }
    // Anything after the date must be a complete time; a date alone gives midnight.
    if (!AtEnd(sc) && (!ScanTime(sc, t, fs) || !AtEnd(sc))) return false;
    // Uses the same sign rule as EncodeDateTime.
    value = d >= 0 ? d + t : d - t;
    return true;
}

TDateTime StrToDate(const String &s, const TFormatSettings &fs)
{
    TDateTime v;
    // Throws EConvertError quoting the input.
    if (!TryStrToDate(s, v, fs)) throw EConvertError(L"'" + s + L"' is not a valid date");
    return v;
}

TDateTime StrToTime(const String &s, const TFormatSettings &fs)
{
    TDateTime v;
    if (!TryStrToTime(s, v, fs)) throw EConvertError(L"'" + s + L"' is not a valid time");
    return v;
}

TDateTime StrToDateTime(const String &s, const TFormatSettings &fs)
{
    TDateTime v;
    if (!TryStrToDateTime(s, v, fs)) throw EConvertError(L"'" + s + L"' is not a valid date and time");
    return v;
}

TDateTime StrToDateTimeDef(const String &s, TDateTime def, const TFormatSettings &fs)
{
    TDateTime v;
    // Returns def instead of throwing.
    return TryStrToDateTime(s, v, fs) ? v : def;
}
