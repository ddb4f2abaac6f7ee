// Small program with a known version resource: writes its arguments as WideParamStr sees them
// (indexes 0 to 3, one UTF-8 line each) to the file named by FOUND_PARAM_OUT.
#include "WideFileUtils.h"

int wmain()
{
    wchar_t out[MAX_PATH + 1] = {};
    if (!GetEnvironmentVariableW(L"FOUND_PARAM_OUT", out, MAX_PATH)) return 2;
    std::string text;
    for (int i = 0; i <= 3; ++i) text += WideToUtf8(WideParamStr(i)) + "\n";
    HANDLE h = CreateFileW(out, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE) return 3;
    DWORD done = 0;
    WriteFile(h, text.data(), (DWORD)text.size(), &done, nullptr);
    CloseHandle(h);
    return 0;
}
