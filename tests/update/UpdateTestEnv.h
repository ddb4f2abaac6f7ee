// The test authority (shared with the network tests) and the environment the test script sets.
#pragma once
#include "TrustedRoot.h"
#include "SysUtils.h"
#include <windows.h>
#include <gtest/gtest.h>

inline String EnvText(const wchar_t *name)
{
    wchar_t buffer[2048];
    DWORD n = GetEnvironmentVariableW(name, buffer, 2048);
    return n && n < 2048 ? String(buffer, n) : String();
}

// Suites whose cases trust the throwaway authority of run_signed.sh (UPD_CA_DER) while they run;
// Root stays nil when the variable is not set.
class TrustedSuite : public ::testing::Test {
protected:
    static inline TrustedRoot *Root = nullptr;
    static void SetUpTestSuite()
    {
        String der = EnvText(L"UPD_CA_DER");
        if (!der.empty()) Root = new TrustedRoot(der);
    }
    static void TearDownTestSuite()
    {
        delete Root;
        Root = nullptr;
    }
};
