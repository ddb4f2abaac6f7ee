// The test authority (shared with the network tests) and the environment the test script sets.
#pragma once
#include "TrustedRoot.h"
#include "SysUtils.h"
#include <windows.h>

inline String EnvText(const wchar_t *name)
{
    wchar_t buffer[2048];
    DWORD n = GetEnvironmentVariableW(name, buffer, 2048);
    return n && n < 2048 ? String(buffer, n) : String();
}
