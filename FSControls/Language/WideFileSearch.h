// Directory search and path helpers on Unicode strings, used to find language files and by the updater.
#pragma once
#include "SysUtils.h"
#include <cstdint>

// File attributes as the class library's search names them.
constexpr int faReadOnly = 0x01;
constexpr int faHidden = 0x02;
constexpr int faSysFile = 0x04;
constexpr int faVolumeID = 0x08;
constexpr int faDirectory = 0x10;
constexpr int faArchive = 0x20;
constexpr int faSymLink = 0x40;
constexpr int faNormal = 0x80;
// Every file but directories, hidden and system files included.
constexpr int faAnyFileNoDir = 0xEF;

// One entry of a running search. The destructor closes a search left open.
struct TWideSearchRec {
    int Time = 0;            // last write, local time, DOS date in the high word and DOS time in the low
    int64_t Size = 0;
    int Attr = 0;
    String Name;
    int ExcludeAttr = 0;     // entries with any of these attributes are skipped
    HANDLE FindHandle = INVALID_HANDLE_VALUE;
    WIN32_FIND_DATAW FindData{};

    TWideSearchRec() = default;
    TWideSearchRec(const TWideSearchRec &) = delete;
    TWideSearchRec &operator=(const TWideSearchRec &) = delete;
    ~TWideSearchRec();
};

// First entry matching Pattern whose attributes do not hit the excluded set (hidden, system and
// directory, minus those in Attr). 0 on success, else the system error; a failed search is closed.
int WideFindFirst(const String &Pattern, int Attr, TWideSearchRec &Rec);
// Next matching entry: 0, or the system error (ERROR_NO_MORE_FILES at the end).
int WideFindNext(TWideSearchRec &Rec);
void WideFindClose(TWideSearchRec &Rec);

bool WideIsPathDelimiter(const String &Path, size_t Index);
// The path with a backslash appended unless it already ends in one.
String WideIncludeTrailingBackslash(const String &Path);
// The text up to the last "\" or ":", without that backslash unless it follows ":" or "\".
String WideExtractFileDir(const String &Path);
// The full path of a name (GetFullPathName); the name itself when the system cannot expand it.
String WideGetFullPathName(const String &Name);
String WideExpandFileName(const String &Name);
