// Version texts, version comparison and the update request URL.
#pragma once
#include "SysUtils.h"

// The fixed file version as "a.b.c.d"; "0.0.0.0" for a file without version information.
String GetFileVersionText(const String &FileName);
// Numeric comparison per dot-separated component ("10.0.0.0" > "9.0.0.0"); missing components
// count as 0 and a component's non-digit tail is ignored. <0, 0, >0 as a is older, equal, newer.
int CompareVersions(const String &A, const String &B);
inline bool IsNewerVersion(const String &Candidate, const String &Current)
{
    return CompareVersions(Candidate, Current) > 0;
}
// The request URL: Pattern formatted with (product number, version text, third text). False with
// Error set when the pattern is empty or is no format text for three text arguments.
bool FormatUpdateUrl(const String &Pattern, const String &ProductNumber, const String &VersionText,
                     const String &ThirdText, String &URL, String &Error);
