/*
 * Runs the Skyfetch updater. A named mutex makes a second instance return at once. The first
 * instance then loads both configurations and the language folder, which may instead run the
 * translator export and end. Otherwise it applies the language and skin, creates the update
 * window, starts its check and runs the message loop, and it clears the global configurations
 * before returning.
 */
#include "SkyfetchBody.h"
#include "DateUtils.h"
#include "Forms.h"
#include "LangResource.h"
#include "UpdateMain.h"
#include "UpdateTexts.h"
#include "UpdateUtils.h"
#include "UpdateVersion.h"
#include "UpdaterSkin.h"
#include "WideFileUtils.h"

void CloseOrTerminate(TUpdateMainForm *Form)
{
    // Both calls happen before Application->Run, so the main form is never shown and the loop ends
    // at once.
    if (Application && Application->MainForm() == Form) {
        Application->SetShowMainForm(false);
        Application->Terminate();
    } else if (Form) {
        Form->Close();
    }
}

void HideApplicationTaskButton()
{
    HWND app = Application->Handle();
    LONG_PTR ex = GetWindowLongPtrW(app, GWL_EXSTYLE);
    // With the application window's button removed, the main form carries the only task-bar
    // button, as SetMainFormOnTaskBar then asks.
    SetWindowLongPtrW(app, GWL_EXSTYLE, (ex | WS_EX_TOOLWINDOW) & ~LONG_PTR(WS_EX_APPWINDOW));
}

String ProductIniPathFor(const String &Argument)
{
    // The extension is replaced even for an existing argument: "C:\p\Prod.cfg" gives
    // "C:\p\Prod.ini".
    const String config = !Argument.empty() && WideFileExists(Argument) ? Argument : DefaultUpdateIniPath();
    return WideChangeFileExt(config, L".ini");
}

void RunUpdateCheck(TUpdateMainForm *Form, const TParamList &Params)
{
    const TUpdaterCheckPlan plan = PlanUpdaterCheck(Params);
    switch (plan.Start) {
    case TUpdaterStart::Skip:
        CloseOrTerminate(Form);
        return;
    case TUpdaterStart::ConfigInvalid:
        MessageBoxByIcon(nullptr, UpdateText(INF_SkyfetchConfigInvalid), MB_ICONERROR);
        CloseOrTerminate(Form);
        return;
    case TUpdaterStart::Check:
        break;
    }
    // The installer a download will be checked against is signed like this updater (the default).
    Form->BeginCheck(plan.ProductID, GetFileVersionText(plan.AppExePath), String());
    try {
        // A failed stamp is reported through the application's exception handler but does not stop
        // the check.
        WriteLastUpdateTime(Now());
    } catch (...) {
        if (Application) Application->HandleException(nullptr);
    }
}

int RunSkyfetch()
{
    HANDLE mutex = CreateMutexW(nullptr, FALSE, L"QSSkyfetch");
    // ERROR_ALREADY_EXISTS is also set when a handle is returned, so that handle is closed before
    // the second instance ends with 0.
    if (GetLastError() == ERROR_ALREADY_EXISTS) {
        if (mutex) CloseHandle(mutex);
        return 0;
    }
    HideApplicationTaskButton();
    Application->SetMainFormOnTaskBar(true);
    ProductIni = TConfig::Create(ProductIniPathFor(WideParamStr(1)), L"");
    LoadSystemConfig();
    int rc = 0;
    const TLanguageFolderLoad languages = LoadLanguageFiles();
    // After the export the window and message loop are skipped, and the export's exit code is
    // returned.
    if (languages.EndProgram) {
        rc = languages.ExitCode;
    } else {
        ApplyDefaultLanguage();
        ApplyDefaultSkin();
        Application->Initialize();
        UpdateWindowStandalone = true;
        Application->CreateForm(UpdateMainForm);
        RunUpdateCheck(UpdateMainForm, CommandLineParams());
        Application->Run();
    }
    if (mutex) CloseHandle(mutex);
    ProductIni = TConfig();
    SystemIni = TConfig();
    return rc;
}
