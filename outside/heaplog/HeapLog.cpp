// QS_HeapLog.dll: writes the converter's log lines to "Log\Log.txt" beside the library, one line
// per call, each with its local time, UTF-8 with a byte-order mark, CRLF line ends.
#include "HeapLogIntf.h"
#include <string>

namespace {

// Checked before every write, and only a size strictly above 4,194,304 bytes rotates, so one line
// may carry the file past the limit.
constexpr LONGLONG MaxLogSize = 4LL * 1024 * 1024;  // then Log.txt becomes Log.old.txt

struct THeapLog : THeapLogObject {
    // Serialises Append's open, write and close, so that rotation and lines from different threads
    // never interleave.
    CRITICAL_SECTION Lock;
    std::wstring Folder;    // the "Log" folder with its backslash
    std::wstring FileName;  // ...\Log\Log.txt
};

// Made once by CreateTheLog and never freed; every caller of CreateHeapLog gets this same object.
THeapLog *TheLog = nullptr;
// Set in DllMain so that ModuleFolder finds this library's own path, not the program's.
HMODULE ThisModule = nullptr;

std::string ToUtf8(const wchar_t *s, size_t n)
{
    if (!n) return {};
    // The first call only measures the UTF-8 size; if conversion fails, len is 0 and the text is
    // empty.
    int len = WideCharToMultiByte(CP_UTF8, 0, s, (int)n, nullptr, 0, nullptr, nullptr);
    std::string out(len > 0 ? len : 0, '\0');
    if (len > 0) WideCharToMultiByte(CP_UTF8, 0, s, (int)n, out.data(), len, nullptr, nullptr);
    return out;
}

// Opens the log for appending, starting a new file (with BOM) when it is missing or too large.
HANDLE OpenLog(THeapLog *log)
{
    // Called on every open, so a deleted Log folder is made again; failure because it exists is
    // ignored.
    CreateDirectoryW(log->Folder.c_str(), nullptr);
    WIN32_FILE_ATTRIBUTE_DATA data{};
    if (GetFileAttributesExW(log->FileName.c_str(), GetFileExInfoStandard, &data)) {
        LONGLONG size = ((LONGLONG)data.nFileSizeHigh << 32) | data.nFileSizeLow;
        if (size > MaxLogSize) {
            std::wstring old = log->Folder + L"Log.old.txt";
            MoveFileExW(log->FileName.c_str(), old.c_str(), MOVEFILE_REPLACE_EXISTING);
        }
    }
    // Append-only access puts each write at the end, and the share flags let other processes read,
    // rename or delete the file meanwhile.
    HANDLE h = CreateFileW(log->FileName.c_str(), FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                           nullptr, OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE) return h;
    LARGE_INTEGER size{};
    // The mark goes only into a file that is empty now, whether it is new or was just rotated
    // away.
    if (GetFileSizeEx(h, &size) && size.QuadPart == 0) {
        DWORD done = 0;
        WriteFile(h, "\xEF\xBB\xBF", 3, &done, nullptr);
    }
    return h;
}

void Append(THeapLog *log, const std::wstring &text)
{
    std::string bytes = ToUtf8(text.data(), text.size());
    bytes += "\r\n";
    // The file is reopened and closed for each line, so nothing stays buffered and Flush has
    // nothing to do.
    EnterCriticalSection(&log->Lock);
    HANDLE h = OpenLog(log);
    if (h != INVALID_HANDLE_VALUE) {
        DWORD done = 0;
        WriteFile(h, bytes.data(), (DWORD)bytes.size(), &done, nullptr);
        CloseHandle(h);
    }
    LeaveCriticalSection(&log->Lock);
}

std::wstring TimeStamp()
{
    SYSTEMTIME t;
    GetLocalTime(&t);
    wchar_t buf[40];
    // Produces 25 characters (date, time with milliseconds, two spaces) plus the zero, within the
    // 40 of buf.
    wsprintfW(buf, L"%04u-%02u-%02u %02u:%02u:%02u.%03u  ", t.wYear, t.wMonth, t.wDay, t.wHour, t.wMinute, t.wSecond,
              t.wMilliseconds);
    return buf;
}

// A line keeps its own text; an empty line stays empty so the log's blocks stand apart.
std::wstring Stamped(const wchar_t *line)
{
    // A null or empty line gets no time stamp, so the file receives a bare CRLF.
    if (!line || !*line) return {};
    std::wstring s(line);
    for (auto &c : s)
        if (c == L'\r' || c == L'\n') c = L' ';
    return TimeStamp() + s;
}

int WINAPI GetVersionImpl(THeapLogObject *) { return HeapLogTableVersion; }

int WINAPI GetLogFileNameImpl(THeapLogObject *self, wchar_t *buf, int cap)
{
    auto *log = static_cast<THeapLog *>(self);
    // The buffer must hold the zero as well: a 20-character path needs a cap of at least 21.
    if (!log || !buf || cap <= (int)log->FileName.size()) return 0;
    log->FileName.copy(buf, log->FileName.size());
    buf[log->FileName.size()] = 0;
    return (int)log->FileName.size();
}

void WINAPI WriteLineImpl(THeapLogObject *self, const wchar_t *line)
{
    if (self) Append(static_cast<THeapLog *>(self), Stamped(line));
}

void WINAPI FlushImpl(THeapLogObject *) {}  // every line is written through at once

void WINAPI WriteExceptionImpl(THeapLogObject *self, const wchar_t *className, const wchar_t *message)
{
    if (!self) return;
    std::wstring text = L"Exception ";
    text += className && *className ? className : L"(unknown)";
    text += L": ";
    text += message ? message : L"";
    Append(static_cast<THeapLog *>(self), Stamped(text.c_str()));
}

// Entries appear in THeapLogTable's order, 0 to 4.
const THeapLogTable Table = {GetVersionImpl, GetLogFileNameImpl, WriteLineImpl, FlushImpl, WriteExceptionImpl};

std::wstring ModuleFolder()
{
    std::wstring path(MAX_PATH, L'\0');
    for (;;) {
        // A result equal to the buffer size means truncation, so the buffer doubles and the call
        // retries.
        DWORD n = GetModuleFileNameW(ThisModule, path.data(), (DWORD)path.size());
        if (n == 0) return {};
        if (n < path.size()) {
            path.resize(n);
            break;
        }
        path.resize(path.size() * 2);
    }
    // Keeps the trailing separator; with no separator, npos + 1 gives 0 and the folder is empty.
    return path.substr(0, path.find_last_of(L"\\/") + 1);
}

INIT_ONCE CreateOnce = INIT_ONCE_STATIC_INIT;

BOOL CALLBACK CreateTheLog(PINIT_ONCE, PVOID, PVOID *)
{
    auto *log = new THeapLog;
    log->Table = &Table;
    InitializeCriticalSection(&log->Lock);
    log->Folder = ModuleFolder() + L"Log\\";
    log->FileName = log->Folder + L"Log.txt";
    TheLog = log;
    return TRUE;
}

}  // namespace

extern "C" __declspec(dllexport) THeapLogObject *WINAPI CreateHeapLog()
{
    // Concurrent first callers all wait here until exactly one object exists.
    InitOnceExecuteOnce(&CreateOnce, CreateTheLog, nullptr, nullptr);
    return TheLog;
}

extern "C" BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, LPVOID)
{
    if (reason == DLL_PROCESS_ATTACH) {
        ThisModule = instance;
        DisableThreadLibraryCalls(instance);
    }
    return TRUE;
}
