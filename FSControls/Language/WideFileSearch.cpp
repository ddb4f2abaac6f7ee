/*
 * Wraps the Unicode FindFirstFileW/FindNextFileW search in a record that skips entries by
 * attribute and copies each found entry's time, size, attributes and name into its fields, and
 * adds small backslash-path helpers. WideFindFirst resets the record and opens the search, and
 * WideFindNext advances it. Both pass through FindMatchingFile. WideFindClose, also run by the
 * record's destructor, marks the handle invalid, so a second close does nothing.
 */
#include "WideFileSearch.h"
#include <vector>

namespace {

// Skips excluded entries and fills the record from the current one.
int FindMatchingFile(TWideSearchRec &Rec)
{
    // An excluded entry is never returned: the loop steps on until one passes, and a failed step's
    // system error (such as ERROR_NO_MORE_FILES) ends the search.
    while (Rec.FindData.dwFileAttributes & static_cast<DWORD>(Rec.ExcludeAttr)) {
        if (!FindNextFileW(Rec.FindHandle, &Rec.FindData)) return static_cast<int>(GetLastError());
    }
    FILETIME local{};
    WORD dosDate = 0, dosTime = 0;
    if (FileTimeToLocalFileTime(&Rec.FindData.ftLastWriteTime, &local) &&
        FileTimeToDosDateTime(&local, &dosDate, &dosTime))
        Rec.Time = static_cast<int>((static_cast<uint32_t>(dosDate) << 16) | dosTime);
    else
        Rec.Time = -1;
    Rec.Size = (static_cast<int64_t>(Rec.FindData.nFileSizeHigh) << 32) | Rec.FindData.nFileSizeLow;
    Rec.Attr = static_cast<int>(Rec.FindData.dwFileAttributes);
    Rec.Name = Rec.FindData.cFileName;
    return 0;
}

} // namespace

TWideSearchRec::~TWideSearchRec() { WideFindClose(*this); }

int WideFindFirst(const String &Pattern, int Attr, TWideSearchRec &Rec)
{
    WideFindClose(Rec);
    // With faAnyFileNoDir (0xEF) the complement keeps only faDirectory (0x10), so hidden and
    // system files are returned and directories are skipped.
    Rec.ExcludeAttr = ~Attr & (faHidden | faSysFile | faDirectory);
    Rec.FindHandle = FindFirstFileW(Pattern.c_str(), &Rec.FindData);
    if (Rec.FindHandle == INVALID_HANDLE_VALUE) return static_cast<int>(GetLastError());
    const int result = FindMatchingFile(Rec);
    if (result != 0) WideFindClose(Rec);
    return result;
}

int WideFindNext(TWideSearchRec &Rec)
{
    if (Rec.FindHandle == INVALID_HANDLE_VALUE) return ERROR_INVALID_HANDLE;
    if (!FindNextFileW(Rec.FindHandle, &Rec.FindData)) return static_cast<int>(GetLastError());
    return FindMatchingFile(Rec);
}

void WideFindClose(TWideSearchRec &Rec)
{
    if (Rec.FindHandle != INVALID_HANDLE_VALUE) FindClose(Rec.FindHandle);
    Rec.FindHandle = INVALID_HANDLE_VALUE;
}

bool WideIsPathDelimiter(const String &Path, size_t Index) { return Index < Path.size() && Path[Index] == L'\\'; }

String WideIncludeTrailingBackslash(const String &Path)
{
    if (!Path.empty() && WideIsPathDelimiter(Path, Path.size() - 1)) return Path;
    return Path + L'\\';
}

String WideExtractFileDir(const String &Path)
{
    const size_t last = Path.find_last_of(L"\\:");
    if (last == String::npos) return String();
    size_t end = last + 1;
    if (last > 0 && Path[last] == L'\\' && Path[last - 1] != L'\\' && Path[last - 1] != L':') end = last;
    return Path.substr(0, end);
}

String WideGetFullPathName(const String &Name)
{
    if (Name.empty()) return Name;
    std::vector<wchar_t> buffer(1024);
    DWORD n = GetFullPathNameW(Name.c_str(), static_cast<DWORD>(buffer.size()), buffer.data(), nullptr);
    // When the buffer is too small, the call returns the size it needs, terminator included, so it
    // is retried once with that size.
    if (n >= buffer.size()) {
        buffer.resize(n + 1);
        n = GetFullPathNameW(Name.c_str(), static_cast<DWORD>(buffer.size()), buffer.data(), nullptr);
    }
    // Zero means failure, and a second too-large result also falls back to the unexpanded name.
    if (n == 0 || n >= buffer.size()) return Name;
    return String(buffer.data(), n);
}

String WideExpandFileName(const String &Name) { return WideGetFullPathName(Name); }
