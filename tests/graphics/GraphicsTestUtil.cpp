#include "GraphicsTestUtil.h"
#include "GdiPlusObjects.h"
#include "GPGraphics.h"
#include <shellapi.h>
#include <gtest/gtest.h>
#include <fstream>
#include <iterator>

namespace {
String ToWindowsPath(const std::string &unixPath)
{
    String w = Utf8ToWide(unixPath);
    for (auto &c : w)
        if (c == L'/') c = L'\\';
    return L"Z:" + w;
}

String GScratch;

class GraphicsEnvironment : public testing::Environment {
public:
    void SetUp() override
    {
        StartGdiplus();
        RegisterPictureFormats();
    }
    void TearDown() override
    {
        if (!GScratch.empty()) {
            std::wstring from = GScratch + L'\0';
            SHFILEOPSTRUCTW op{};
            op.wFunc = FO_DELETE;
            op.pFrom = from.c_str();
            op.fFlags = FOF_NO_UI;
            SHFileOperationW(&op);
        }
    }
};
const auto *const GEnv = testing::AddGlobalTestEnvironment(new GraphicsEnvironment);
}   // namespace

String Fixture(const std::wstring &name)
{
    return ToWindowsPath(PL_GFX_FIXTURES) + L"\\" + name;
}

String ScratchDir()
{
    if (GScratch.empty()) {
        wchar_t tmp[MAX_PATH];
        GetTempPathW(MAX_PATH, tmp);
        GScratch = String(tmp) + L"gfxtest-" + IntToStr(GetCurrentProcessId()) + L"-" + IntToStr(GetTickCount64());
        CreateDirectoryW(GScratch.c_str(), nullptr);
    }
    return GScratch;
}

bool RunningUnderWine()
{
    HMODULE nt = GetModuleHandleW(L"ntdll.dll");
    return nt && GetProcAddress(nt, "wine_get_version");
}

std::string FileBytes(const String &path)
{
    HANDLE h = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
    if (h == INVALID_HANDLE_VALUE) return {};
    std::string s;
    char buf[65536];
    DWORD got = 0;
    while (ReadFile(h, buf, sizeof(buf), &got, nullptr) && got) s.append(buf, got);
    CloseHandle(h);
    return s;
}

void PutFileBytes(const String &path, const std::string &bytes)
{
    HANDLE h = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    DWORD w = 0;
    WriteFile(h, bytes.data(), DWORD(bytes.size()), &w, nullptr);
    CloseHandle(h);
}
