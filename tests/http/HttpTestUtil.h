// Small helpers of the HTTP tests: environment, host files, a unique temporary folder.
#pragma once
#include "HTTPClient.h"
#include "GlobalUtils.h"
#include "WideFileUtils.h"
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

inline String Env(const wchar_t *name)
{
    wchar_t buf[1024];
    DWORD n = GetEnvironmentVariableW(name, buf, 1024);
    return n && n < 1024 ? String(buf, n) : String();
}

inline std::string ReadHostFile(const String &path)
{
    std::ifstream f(std::filesystem::path(path), std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
}

inline void WriteHostFile(const String &path, const std::string &bytes)
{
    std::ofstream f(std::filesystem::path(path), std::ios::binary | std::ios::trunc);
    f << bytes;
}

// A fresh folder under the temporary path, removed with everything in it.
class TempFolder {
public:
    TempFolder()
    {
        static int counter = 0;
        FPath = WideGetTempPath() + L"http-test-" + std::to_wstring(GetCurrentProcessId()) + L"-" +
                std::to_wstring(++counter) + L"-" + std::to_wstring(GetTickCount());
        std::filesystem::create_directories(std::filesystem::path(FPath));
    }
    ~TempFolder()
    {
        std::error_code ec;
        std::filesystem::remove_all(std::filesystem::path(FPath), ec);
    }
    const String &Path() const { return FPath; }
    int Count() const
    {
        int n = 0;
        for (auto &e : std::filesystem::directory_iterator(std::filesystem::path(FPath))) (void)e, ++n;
        return n;
    }

private:
    String FPath;
};
