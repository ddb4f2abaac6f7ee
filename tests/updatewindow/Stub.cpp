// A stand-in for both the program Skyfetch updates (its version is what the check sends) and the
// installer it starts: appends its command line to the file named by SKY_STUB_LOG, then ends.
#include <windows.h>

int main()
{
    wchar_t log[MAX_PATH];
    if (!GetEnvironmentVariableW(L"SKY_STUB_LOG", log, MAX_PATH)) return 0;
    HANDLE f = CreateFileW(log, FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_ALWAYS,
                           FILE_ATTRIBUTE_NORMAL, nullptr);
    if (f == INVALID_HANDLE_VALUE) return 1;
    const wchar_t *line = GetCommandLineW();
    DWORD written = 0;
    WriteFile(f, line, DWORD(lstrlenW(line) * sizeof(wchar_t)), &written, nullptr);
    WriteFile(f, L"\n", sizeof(wchar_t), &written, nullptr);
    CloseHandle(f);
    return 0;
}
