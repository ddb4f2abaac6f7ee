// Skyfetch, the stand-alone updater.
#include "AppCore.h"
#include "SkyfetchBody.h"
#include "UnitInit.h"

int WINAPI wWinMain(HINSTANCE, HINSTANCE, LPWSTR, int)
{
    SetErrorMode(SEM_FAILCRITICALERRORS | SEM_NOOPENFILEERRORBOX);
    int rc = 0;
    try {
        InitializeUnits();
        rc = RunSkyfetch();
    } catch (Exception &e) {
        if (Application) Application->ShowException(e);
        rc = 1;
    }
    try {
        FinalizeUnits();
    } catch (...) {
    }
    return rc;
}
