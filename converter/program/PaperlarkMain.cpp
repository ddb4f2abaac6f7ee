// Paperlark's program body: one running instance, the normal or the single-file start-up shape,
// language and title, the windows and the message loop.
#include "Forms.h"
#include "MainForm.h"
#include "MultLanguage.h"
#include "PaperlarkBody.h"
#include "PdfUtils.h"
#include "ProductConfig.h"
#include "RightConvert.h"
#include "SkinEngine.h"
#include "UnitInit.h"
#include "UpdateHelper.h"
#include <shellapi.h>

// Returns the first command-line argument after the program path, or an empty string when there is
// none. The array from CommandLineToArgvW is freed whenever one was returned.
static String FirstArgument()
{
    int argc = 0;
    LPWSTR *argv = CommandLineToArgvW(GetCommandLineW(), &argc);
    String first = argv && argc > 1 ? String(argv[1]) : String();
    if (argv) LocalFree(argv);
    return first;
}

int RunPaperlark(const String &Argument)
{
    SkinEngine->SetSkinFolder(ProgramFolder + L"Skin\\Default\\");
    String mutexName = ProductConfig ? ProductConfig->MutexName : String(L"QS_Paperlark");
    String title = ProductConfig ? ProductConfig->Title : String(L"Paperlark");
    // The mutex is created owned. If it already existed, another instance is running: its window
    // is brought forward, and this instance lets go of the handle and returns 0 before any window
    // is made.
    HANDLE mutex = CreateMutexW(nullptr, TRUE, mutexName.c_str());
    if (mutex && GetLastError() == ERROR_ALREADY_EXISTS) {
        ActivateFirstInstance(title);
        ReleaseMutex(mutex);
        CloseHandle(mutex);
        Application->Terminate();
        return 0;
    }
    // The single-file window is created only for an existing ".pdf" argument. Otherwise
    // frmRightConvert stays null and the normal start-up follows.
    if (IsSingleFileArgument(Argument)) Application->CreateForm(frmRightConvert);
    Application->Initialize();
    Application->SetMainFormOnTaskBar(true);
    SetCurLanguage(ProductConfig ? ProductConfig->ReadLanguage() : String(L"English"));
    Application->SetTitle(title);
    Application->CreateForm(frmMainEx);
    bool run = true;
    // A failed single-file setup has already closed its window, so the message loop is skipped and
    // the mutex is released at once.
    if (frmRightConvert) run = frmRightConvert->SetupSingleConversion(Argument);
    if (run) Application->Run();
    if (mutex) {
        ReleaseMutex(mutex);
        CloseHandle(mutex);
    }
    return 0;
}

int WINAPI wWinMain(HINSTANCE, HINSTANCE, LPWSTR, int)
{
    SetErrorMode(SEM_FAILCRITICALERRORS | SEM_NOOPENFILEERRORBOX);
    // This runs before InitializeUnits, because the settings build the title from the translated
    // "AppName".
    LinkTranslator();
#ifdef PL_HAVE_UPDATE_WINDOW
    CheckProgramUpdateProc = &CheckProgramUpdate;
#endif
    // Anything the body raises, of any kind, is logged and shown before the program ends.
    const int rc = RunProgram([] {
        InitializeUnits();
        return RunPaperlark(FirstArgument());
    });
    // Errors from unit finalisation are logged and not raised, so the body's return code is still
    // returned.
    try {
        FinalizeUnits();
    } catch (...) {
        LogHandledException();
    }
    return rc;
}
