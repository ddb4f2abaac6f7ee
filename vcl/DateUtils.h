// TDateTime: days since 1899-12-30 in the integer part, time of day in the fraction.
#pragma once
#include "SysUtils.h"

using TDateTime = double;
constexpr double MSecsPerDay = 86400000.0;

// Encoding raises EConvertError ("Invalid argument to date encode"/"time encode") on bad fields.
TDateTime EncodeDate(int year, int month, int day);
TDateTime EncodeTime(int hour, int min, int sec, int msec);
bool TryEncodeDate(int year, int month, int day, TDateTime &date);
bool TryEncodeTime(int hour, int min, int sec, int msec, TDateTime &time);
TDateTime EncodeDateTime(int year, int month, int day, int hour, int min, int sec, int msec);
void DecodeDate(TDateTime dt, unsigned short &year, unsigned short &month, unsigned short &day);
void DecodeTime(TDateTime dt, unsigned short &hour, unsigned short &min, unsigned short &sec, unsigned short &msec);
void DecodeDateTime(TDateTime dt, unsigned short &year, unsigned short &month, unsigned short &day,
                    unsigned short &hour, unsigned short &min, unsigned short &sec, unsigned short &msec);
int DayOfWeek(TDateTime dt);  // 1 = Sunday
bool IsLeapYear(int year);
int DaysInAMonth(int year, int month);

TDateTime Now();   // local time
TDateTime Date();
TDateTime Time();
TDateTime IncDay(TDateTime dt, int days = 1);
TDateTime IncHour(TDateTime dt, int64_t hours = 1);
TDateTime IncMinute(TDateTime dt, int64_t minutes = 1);
TDateTime IncSecond(TDateTime dt, int64_t seconds = 1);
TDateTime IncMonth(TDateTime dt, int months = 1);
int DaysBetween(TDateTime a, TDateTime b);       // whole days, always >= 0
int64_t SecondsBetween(TDateTime a, TDateTime b);
int64_t MilliSecondsBetween(TDateTime a, TDateTime b);

void DateTimeToSystemTime(TDateTime dt, SYSTEMTIME &st);
TDateTime SystemTimeToDateTime(const SYSTEMTIME &st);
TDateTime FileTimeToDateTime(const FILETIME &ft);  // UTC file time to local date-time

// Class-library patterns: c d dd ddd dddd ddddd dddddd m mm mmm mmmm yy yyyy h hh n nn s ss z zzz
// t tt am/pm a/p ampm / : and quoted literals; 'm' right after an hour means minutes.
String FormatDateTime(const String &fmt, TDateTime dt, const TFormatSettings &fs = FormatSettings);
// Short date, plus long time when the time is not midnight; StrToDateTime reads this back.
String DateTimeToStr(TDateTime dt, const TFormatSettings &fs = FormatSettings);
String DateToStr(TDateTime dt, const TFormatSettings &fs = FormatSettings);
String TimeToStr(TDateTime dt, const TFormatSettings &fs = FormatSettings);
// Date fields in the order of ShortDateFormat, then an optional time "h[:n[:s[.z]]] [AM|PM]".
// Raise EConvertError "'%s' is not a valid date and time" (or date / time).
TDateTime StrToDateTime(const String &s, const TFormatSettings &fs = FormatSettings);
TDateTime StrToDate(const String &s, const TFormatSettings &fs = FormatSettings);
TDateTime StrToTime(const String &s, const TFormatSettings &fs = FormatSettings);
bool TryStrToDateTime(const String &s, TDateTime &value, const TFormatSettings &fs = FormatSettings);
bool TryStrToDate(const String &s, TDateTime &value, const TFormatSettings &fs = FormatSettings);
bool TryStrToTime(const String &s, TDateTime &value, const TFormatSettings &fs = FormatSettings);
TDateTime StrToDateTimeDef(const String &s, TDateTime def, const TFormatSettings &fs = FormatSettings);
