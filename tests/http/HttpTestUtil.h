// Small helpers of the HTTP tests: the environment the peer script sets; files and scratch folders
// come from TestFiles.h.
#pragma once
#include "HTTPClient.h"
#include "GlobalUtils.h"
#include "WideFileUtils.h"
#include "TestFiles.h"
#include <string>

inline String Env(const wchar_t *name)
{
    wchar_t buf[1024];
    DWORD n = GetEnvironmentVariableW(name, buf, 1024);
    return n && n < 1024 ? String(buf, n) : String();
}
