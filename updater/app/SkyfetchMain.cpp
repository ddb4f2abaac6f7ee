// Skyfetch, the stand-alone updater.
#include "AppCore.h"
#include "SkyfetchBody.h"
#include "UnitInit.h"

int WINAPI wWinMain(HINSTANCE, HINSTANCE, LPWSTR, int)
{
    SetErrorMode(SEM_FAILCRITICALERRORS | SEM_NOOPENFILEERRORBOX);
    // Anything the body raises, of any kind, is shown (and logged where a log is hooked up).
    const int rc = RunProgram([] {
        InitializeUnits();
        return RunSkyfetch();
    });
    try {
        FinalizeUnits();
    } catch (...) {
    }
    return rc;
}
