#include "SysUtils.h"
#include <windows.h>

const char *Exception::what() const noexcept
{
    if (FWhat.empty() && !FMessage.empty()) {
        try { FWhat = WideToUtf8(FMessage); } catch (...) { return "Exception"; }
    }
    return FWhat.c_str();
}

std::string WideToAnsi(const String &s, unsigned codePage)
{
    if (s.empty()) return {};
    int n = WideCharToMultiByte(codePage, 0, s.data(), (int)s.size(), nullptr, 0, nullptr, nullptr);
    std::string out(n > 0 ? n : 0, '\0');
    if (n > 0) WideCharToMultiByte(codePage, 0, s.data(), (int)s.size(), out.data(), n, nullptr, nullptr);
    return out;
}

String AnsiToWide(const std::string &s, unsigned codePage)
{
    if (s.empty()) return {};
    int n = MultiByteToWideChar(codePage, 0, s.data(), (int)s.size(), nullptr, 0);
    String out(n > 0 ? n : 0, L'\0');
    if (n > 0) MultiByteToWideChar(codePage, 0, s.data(), (int)s.size(), out.data(), n);
    return out;
}

std::string WideToUtf8(const String &s) { return WideToAnsi(s, CP_UTF8); }
String Utf8ToWide(const std::string &s) { return AnsiToWide(s, CP_UTF8); }

String SysErrorMessage(unsigned long code)
{
    wchar_t *buf = nullptr;
    DWORD n = FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
                             nullptr, code, 0, reinterpret_cast<wchar_t *>(&buf), 0, nullptr);
    String r;
    if (n && buf) {
        r.assign(buf, n);
        while (!r.empty() && (r.back() == L'\n' || r.back() == L'\r' || r.back() == L' ' || r.back() == L'.'))
            r.pop_back();
    }
    if (buf) LocalFree(buf);
    return r;
}

void RaiseLastOSError(unsigned long code)
{
    String text = SysErrorMessage(code);
    throw EOSError(L"System Error.  Code: " + std::to_wstring(code) + L".\r\n" + text);
}

void RaiseLastOSError() { RaiseLastOSError(GetLastError()); }
