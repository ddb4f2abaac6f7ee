// Text and date helpers of the HTTP client: tokens, name tables, Internet dates, time zones.
#pragma once
#include "SysUtils.h"
#include "DateUtils.h"

// Upper-case day names "SUN".."SAT" (parsing and writing), month names "Jan".."Dec" (writing)
// and "JAN".."DEC" (parsing); 0-based arrays of the 1-based tables.
extern const wchar_t *const HttpDayNames[7];
extern const wchar_t *const HttpMonthNames[12];
extern const wchar_t *const HttpMonthNamesUpper[12];

// The text before the first delimiter; with del the text becomes what follows it. Without the
// delimiter: the whole text (and an empty text with del).
String FetchToken(String &text, const String &delimiter, bool del, bool caseSensitive = true);
String FetchTokenNoCase(String &text, const String &delimiter, bool del);
// Index of the first equal element, -1 when none.
int IndexOfText(const String &text, const wchar_t *const *items, int count, bool caseSensitive);
int MonthFromName(const String &text);   // 1..12, 0 for anything else
int DayFromName(const String &text);     // 1..7, 0 for anything else

// RFC 822/1123, RFC 850 and asctime dates; consumes the text and leaves the rest (the zone) in it.
// 0 on any error.
TDateTime ParseInternetDate(String &text);
// "+hhmm" / "-hhmm" as a date-time offset; anything else (zone names included) 0.
TDateTime ParseZoneOffset(const String &text);
// Local time minus UTC, from the system's time-zone information.
TDateTime LocalUtcOffset();
TDateTime LocalToGmt(TDateTime local);
// An HTTP date converted to local time; 0 for an empty or unreadable text.
TDateTime HttpDateToLocal(const String &text);
// "SUN, 06 Nov 1994 08:49:37 GMT"
String FormatGmtDate(TDateTime gmt);
String HttpDateString(TDateTime local);
