/*
 * Wraps the wide-character Windows calls for files, file times, temporary names, paths, the
 * command line, shell execution and version resources, turning failures into empty strings, zero
 * or false instead of exceptions. Two global flags record the system version; they are filled
 * during static initialisation and again by the unit's registered initialisation. WideFileOpen's
 * mode bits drive the opens here, including the fixed modes used for size and time access.
 */
#include "WideFileUtils.h"
#include "DateUtils.h"
#include "UnitInit.h"
#include <shellapi.h>
#include <winver.h>
#include <vector>

// Both default to true, the values kept when neither version call succeeds.
bool IsWinNT = true;
bool IsWinXPOrLater = true;

namespace {

// Reads the real system version (GetVersionEx is subject to compatibility shims).
void InitVersionFlags()
{
    OSVERSIONINFOEXW info{};
    info.dwOSVersionInfoSize = sizeof(info);
    using RtlGetVersionFn = LONG(WINAPI *)(OSVERSIONINFOEXW *);
    auto rtlGetVersion = reinterpret_cast<RtlGetVersionFn>(
        reinterpret_cast<void *>(GetProcAddress(GetModuleHandleW(L"ntdll.dll"), "RtlGetVersion")));
    // RtlGetVersion returns 0 on success; otherwise GetVersionExW is tried with the smaller
    // OSVERSIONINFOW size.
    if (!rtlGetVersion || rtlGetVersion(&info) != 0) {
        info.dwOSVersionInfoSize = sizeof(OSVERSIONINFOW);
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
        if (!GetVersionExW(reinterpret_cast<OSVERSIONINFOW *>(&info))) return;
#pragma GCC diagnostic pop
    }
    IsWinNT = info.dwPlatformId == VER_PLATFORM_WIN32_NT;
    // Version 5.1 and later count: 5.0 gives false, while 5.1 and 6.x give true.
    IsWinXPOrLater = (info.dwMajorVersion == 5 && info.dwMinorVersion > 0) || info.dwMajorVersion > 5;
}

// Set during static initialisation already, so that nothing can read them unset.
struct VersionFlagsInit {
    VersionFlagsInit() { InitVersionFlags(); }
} versionFlagsInit;
TUnitRegistration wideFileUtilsUnit(L"WideFileUtils", uoFileHelpers, &InitVersionFlags, nullptr);

// Empty strings reach the system as null pointers, meaning the argument is absent.
const wchar_t *NullIfEmpty(const String &s) { return s.empty() ? nullptr : s.c_str(); }

// Stops at the first zero or at capacity, so an unterminated buffer is never read past its end.
String UpToZero(const wchar_t *buffer, size_t capacity)
{
    size_t n = 0;
    while (n < capacity && buffer[n]) ++n;
    return String(buffer, n);
}

// UTC file time to local date-time, 0 when it does not convert.
TDateTime FileTimeToLocalDateTime(const FILETIME &ft)
{
    SYSTEMTIME utc, local;
    if (!FileTimeToSystemTime(&ft, &utc)) return 0;
    if (!SystemTimeToTzSpecificLocalTime(nullptr, &utc, &local)) return 0;
    try {
        return SystemTimeToDateTime(local);
    } catch (...) {
        return 0;
    }
}

} // namespace

// ---- Files ----------------------------------------------------------------------------------

HANDLE WideCreateFile(const String &name, DWORD desiredAccess, DWORD shareMode, LPSECURITY_ATTRIBUTES security,
                      DWORD creationDisposition, DWORD flagsAndAttributes, HANDLE templateFile)
{
    return CreateFileW(name.c_str(), desiredAccess, shareMode, security, creationDisposition, flagsAndAttributes,
                       templateFile);
}

HANDLE WideFileCreate(const String &name)
{
    return WideCreateFile(name, GENERIC_READ | GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL,
                          nullptr);
}

HANDLE WideFileOpen(const String &name, unsigned mode)
{
    static const DWORD access[3] = {GENERIC_READ, GENERIC_WRITE, GENERIC_READ | GENERIC_WRITE};
    static const DWORD share[5] = {0, 0, FILE_SHARE_READ, FILE_SHARE_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE};
    // Bits 0-1 pick the access and bits 4-7 the sharing. 0x20 gives read access with
    // FILE_SHARE_READ, and 0x21 gives write access with FILE_SHARE_READ. Share codes 0 and 1 both
    // mean no sharing.
    unsigned a = mode & 3, s = (mode & 0xF0) >> 4;
    if (a > 2 || s > 4) {
        // Sets the last error so callers that report GetLastError, such as TWideFileStream, still
        // show a reason.
        SetLastError(ERROR_INVALID_PARAMETER);
        return INVALID_HANDLE_VALUE;
    }
    return WideCreateFile(name, access[a], share[s], nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
}

DWORD WideGetFileAttributes(const String &name) { return GetFileAttributesW(name.c_str()); }

bool WideFileExists(const String &name)
{
    DWORD attr = WideGetFileAttributes(name);
    // A missing path gives INVALID_FILE_ATTRIBUTES, and a directory is not counted as a file.
    return attr != INVALID_FILE_ATTRIBUTES && (attr & FILE_ATTRIBUTE_DIRECTORY) == 0;
}

int64_t GetFileSize64(const String &name)
{
    // Gives 0 also when the file cannot be opened or its size cannot be read, the same as an empty
    // file.
    HANDLE h = WideFileOpen(name, 0x20);
    if (h == INVALID_HANDLE_VALUE) return 0;
    LARGE_INTEGER size{};
    if (!GetFileSizeEx(h, &size)) size.QuadPart = 0;
    CloseHandle(h);
    return size.QuadPart;
}

bool GetFileTimes(const String &name, TDateTime &creation, TDateTime &lastAccess, TDateTime &lastWrite)
{
    // FindFirstFile would answer a wildcard with some other file's times.
    if (name.find_first_of(L"*?") != String::npos) return false;
    WIN32_FIND_DATAW data;
    HANDLE h = FindFirstFileW(name.c_str(), &data);
    if (h == INVALID_HANDLE_VALUE) return false;
    // The handle is closed at once; data already holds the first match.
    FindClose(h);
    if (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) return false;
    creation = FileTimeToLocalDateTime(data.ftCreationTime);
    lastAccess = FileTimeToLocalDateTime(data.ftLastAccessTime);
    lastWrite = FileTimeToLocalDateTime(data.ftLastWriteTime);
    return true;
}

void DateTimeToFileTime(FILETIME &fileTime, TDateTime value)
{
    // Any failure below leaves the zeroed FILETIME.
    fileTime = FILETIME{};
    SYSTEMTIME local, utc;
    if (!(value > -693594.0 && value < 2958466.0)) return;   // years 1..9999; NaN fails too
    try {
        DateTimeToSystemTime(value, local);
    } catch (...) {
        return;
    }
    FILETIME ft;
    // File times start in 1601; not every system refuses earlier dates by itself.
    if (local.wYear < 1601 || !TzSpecificLocalTimeToSystemTime(nullptr, &local, &utc) || utc.wYear < 1601) return;
    if (!SystemTimeToFileTime(&utc, &ft)) return;
    fileTime = ft;
}

bool SetFileTimes(const String &name, const TDateTime *creation, const TDateTime *lastAccess,
                  const TDateTime *lastWrite)
{
    HANDLE h = WideFileOpen(name, 0x21);
    if (h == INVALID_HANDLE_VALUE) return false;
    FILETIME c{}, a{}, w{};
    if (creation) DateTimeToFileTime(c, *creation);
    if (lastAccess) DateTimeToFileTime(a, *lastAccess);
    if (lastWrite) DateTimeToFileTime(w, *lastWrite);
    // A null pointer leaves that time unchanged; a value that did not convert is passed as the
    // zeroed FILETIME.
    bool ok = SetFileTime(h, creation ? &c : nullptr, lastAccess ? &a : nullptr, lastWrite ? &w : nullptr) != 0;
    CloseHandle(h);
    return ok;
}

bool WideMoveFileEx(const String &existingName, const String &newName, DWORD flags)
{
    return MoveFileExW(NullIfEmpty(existingName), NullIfEmpty(newName), flags) != 0;
}

// ---- Temporary files ------------------------------------------------------------------------

String WideGetTempPath()
{
    wchar_t buffer[262] = {};
    if (!GetTempPathW(262, buffer)) return {};
    return UpToZero(buffer, 262);
}

String WideGetTempFileName(const String &folder, const String &prefix, UINT unique)
{
    wchar_t buffer[261] = {};
    if (!GetTempFileNameW(folder.c_str(), prefix.c_str(), unique, buffer)) return {};
    return UpToZero(buffer, 261);
}

// ---- Paths ----------------------------------------------------------------------------------

int WideLastDelimiter(const String &delimiters, const String &text)
{
    // Gives the 1-based position of the last delimiter, or 0 when there is none: "C:\a.txt" with
    // ".\:" gives 5, the dot.
    size_t i = text.find_last_of(delimiters);
    return i == String::npos ? 0 : static_cast<int>(i) + 1;
}

String WideChangeFileExt(const String &fileName, const String &extension)
{
    int i = WideLastDelimiter(L".\\:", fileName);
    // The dot is cut only when it is the last delimiter. "a.txt" with ".bak" gives "a.bak", while
    // "dir.x\file" keeps the whole name and appends the extension.
    size_t keep = (i > 0 && fileName[i - 1] == L'.') ? static_cast<size_t>(i - 1) : fileName.size();
    return fileName.substr(0, keep) + extension;
}

String WideExtractFilePath(const String &fileName)
{
    // Keeps everything through the last backslash or colon: "C:\x\y.txt" gives "C:\x\", and
    // "y.txt" gives an empty string.
    return fileName.substr(0, static_cast<size_t>(WideLastDelimiter(L"\\:", fileName)));
}

String WideExtractFileExt(const String &fileName)
{
    int i = WideLastDelimiter(L".\\:", fileName);
    // The extension includes its dot: "a.tar.gz" gives ".gz". A dot in a folder name does not
    // count.
    if (i > 0 && fileName[i - 1] == L'.') return fileName.substr(static_cast<size_t>(i - 1));
    return {};
}

static String AppFolder()
{
    String folder = WideExtractFilePath(WideGetModuleFileName(nullptr));
    // Ensures a trailing backslash, also when the module path is empty.
    if (folder.empty() || folder.back() != L'\\') folder += L'\\';
    return folder;
}

String GetAppFilePath(const String &fileName) { return AppFolder() + fileName; }

String GetAppSubFilePath(const String &subFolder, const String &fileName, String &folder)
{
    // folder receives the joined folder as given, without the backslash added to the result.
    folder = AppFolder() + subFolder;
    String result = folder;
    if (result.empty() || result.back() != L'\\') result += L'\\';
    return result + fileName;
}

// ---- Text -----------------------------------------------------------------------------------

size_t WideStrLen(const wchar_t *text)
{
    size_t n = 0;
    if (text)
        while (text[n]) ++n;
    return n;
}

String WideFormat(const String &pattern, TVarRecs args) { return Format(pattern, args); }

// ---- Command line ---------------------------------------------------------------------------

const wchar_t *NextParamToken(const wchar_t *p, String &token)
{
    token.clear();
    if (!p) return p;
    for (;;) {
        while (*p != 0 && *p <= L' ') ++p;
        if (p[0] == L'"' && p[1] == L'"') {
            p += 2;
            continue;
        }
        break;
    }
    // Quotes are dropped and quoted and plain parts join: a"b c"d gives the token ab cd.
    while (*p > L' ' && token.size() < MaxParamTokenLength) {
        if (*p == L'"') {
            // A quoted part that would pass the limit is cut there; the rest starts the next token.
            const wchar_t *q = p + 1;
            while (*q != 0 && *q != L'"' && token.size() < MaxParamTokenLength) token += *q++;
            // An unterminated quote stops at the end of the text, which also ends the outer loop.
            p = q;
            if (*p == L'"') ++p;
            else if (*p != 0) break;
        } else {
            token += *p++;
        }
    }
    return p;
}

String WideGetModuleFileName(HMODULE module)
{
    wchar_t buffer[261] = {};
    if (!GetModuleFileNameW(module, buffer, 261)) return {};
    // At most 260 characters are kept; the result is an empty string when the call fails.
    return UpToZero(buffer, 260);
}

String WideParamStr(int index)
{
    if (index < 0) return {};
    // Index 0 is the module's full path rather than the program name as typed. A negative index,
    // or one past the last argument, gives an empty string.
    if (index == 0) return WideGetModuleFileName(nullptr);
    const wchar_t *p = GetCommandLineW();
    String token;
    p = NextParamToken(p, token);   // the program as typed
    for (int i = 1; i <= index; ++i) {
        p = NextParamToken(p, token);
        if (token.empty()) return {};
    }
    return token;
}

// ---- Shell ----------------------------------------------------------------------------------

TShellExecuteFunc ShellExecuteHook = [](HWND owner, const wchar_t *operation, const wchar_t *file,
                                         const wchar_t *parameters, const wchar_t *directory, int show) {
    // The HINSTANCE result is narrowed to int; values above 32 mean success.
    return static_cast<int>(
        reinterpret_cast<INT_PTR>(ShellExecuteW(owner, operation, file, parameters, directory, show)));
};

int WideShellExecute(HWND owner, const String &operation, const String &file, const String &parameters,
                     const String &directory, int showCommand)
{
    // Without a hook nothing runs and SE_ERR_ACCESSDENIED is returned.
    if (!ShellExecuteHook) return SE_ERR_ACCESSDENIED;
    return ShellExecuteHook(owner, NullIfEmpty(operation), NullIfEmpty(file), NullIfEmpty(parameters),
                            NullIfEmpty(directory), showCommand);
}

// ---- Version information --------------------------------------------------------------------

DWORD WideGetFileVersionInfoSize(const String &fileName, DWORD &handle)
{
    handle = 0;
    return GetFileVersionInfoSizeW(fileName.c_str(), &handle);
}

bool WideGetFileVersionInfo(const String &fileName, DWORD handle, DWORD size, void *buffer)
{
    return GetFileVersionInfoW(fileName.c_str(), handle, size, buffer) != 0;
}

uint64_t GetFileVersion64(const String &fileName)
{
    DWORD handle = 0;
    DWORD size = WideGetFileVersionInfoSize(fileName, handle);
    if (size == 0) return 0;
    std::vector<unsigned char> buffer(size);
    if (!WideGetFileVersionInfo(fileName, handle, size, buffer.data())) return 0;
    VS_FIXEDFILEINFO *info = nullptr;
    UINT len = 0;
    // The size check makes sure the whole fixed block was returned before its fields are read.
    if (!VerQueryValueW(buffer.data(), L"\\", reinterpret_cast<void **>(&info), &len) || !info ||
        len < sizeof(VS_FIXEDFILEINFO))
        return 0;
    return (static_cast<uint64_t>(info->dwFileVersionMS) << 32) | info->dwFileVersionLS;
}
