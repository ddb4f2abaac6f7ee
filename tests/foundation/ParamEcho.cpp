// Small program with a known version resource, run by the foundation tests:
//   (no switch)               writes WideParamStr(0..3), one UTF-8 line each, to the file named by
//                             FOUND_PARAM_OUT
//   --times-set FILE          sets FILE's last write to 2019-07-14 08:30:15 and last access to
//                             2020-02-29 23:59:58 (local time) with SetFileTimes
//   --times-get FILE          prints FILE's local last-write and last-access times from GetFileTimes
#include <cstdio>
#include "DateUtils.h"
#include "WideFileUtils.h"

static std::string Stamp(TDateTime t)
{
    return WideToUtf8(FormatDateTime(L"yyyy-mm-dd hh:nn:ss", t));
}

int wmain()
{
    const String mode = WideParamStr(1);
    if (mode == L"--times-set") {
        const TDateTime write = EncodeDateTime(2019, 7, 14, 8, 30, 15, 0);
        const TDateTime access = EncodeDateTime(2020, 2, 29, 23, 59, 58, 0);
        return SetFileTimes(WideParamStr(2), nullptr, &access, &write) ? 0 : 4;
    }
    if (mode == L"--times-get") {
        TDateTime c, a, w;
        if (!GetFileTimes(WideParamStr(2), c, a, w)) return 5;
        std::printf("write=%s\naccess=%s\n", Stamp(w).c_str(), Stamp(a).c_str());
        return 0;
    }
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
