// Entry point of every test executable: a crash ends the process with the exception code,
// so it can never pass or hang in a debugger dialog.
#include <windows.h>
#include <cstdio>
#include <gtest/gtest.h>

static LONG WINAPI EndOnCrash(EXCEPTION_POINTERS *info)
{
    DWORD code = info && info->ExceptionRecord ? info->ExceptionRecord->ExceptionCode : 1;
    std::fprintf(stderr, "unhandled exception 0x%08lx\n", (unsigned long)code);
    std::fflush(stderr);
    TerminateProcess(GetCurrentProcess(), code);
    return EXCEPTION_EXECUTE_HANDLER;
}

int main(int argc, char **argv)
{
    SetErrorMode(SEM_FAILCRITICALERRORS | SEM_NOGPFAULTERRORBOX | SEM_NOOPENFILEERRORBOX);
    SetUnhandledExceptionFilter(EndOnCrash);
    testing::InitGoogleTest(&argc, argv);
    int rc = RUN_ALL_TESTS();
    // A run that passed but skipped cases ends with 125, which ctest shows as "Skipped".
    const testing::UnitTest &run = *testing::UnitTest::GetInstance();
    if (rc == 0 && run.skipped_test_count() > 0) {
        std::printf("%d of %d cases skipped\n", run.skipped_test_count(), run.test_to_run_count());
        std::fflush(stdout);
        return 125;
    }
    return rc;
}
