/*
 * Decides whether a periodic update check is due and starts one in the single update window,
 * creating it on first use. The configuration is loaded before the period and last-check stamp are
 * read, and the new stamp is written only after the window has begun its check.
 */
#include "UpdateHelper.h"
#include "DateUtils.h"
#include "Forms.h"
#include "UpdateMain.h"
#include "UpdateUtils.h"
#include "UpdateVersion.h"
#include "WideFileUtils.h"

bool UpdateCheckDue(int Period, TDateTime Last, TDateTime Today)
{
    // Example: with Period 7, a gap of 6.6 days rounds to 7, so a check is due; a gap of 6.4
    // rounds to 6, so it is not.
    return Period >= 1 && Round(Today - Last) >= Period;
}

bool CheckProgramUpdate(TCustomForm *Owner, bool Manual, const String &ProductNumber, const String &ThirdText)
{
    return StartUpdateCheck(Owner, Manual, ProductNumber, ThirdText, GetFileVersionText(WideParamStr(0)));
}

bool StartUpdateCheck(TCustomForm *Owner, bool Manual, const String &ProductNumber, const String &ThirdText,
                      const String &VersionText)
{
    LoadUpdateConfig();
    if (!Manual && !UpdateCheckDue(ReadUpdatePeriod(), ReadLastUpdateTime(), Date())) return true;
    if (!UpdateMainForm) UpdateMainForm = Create<TUpdateMainForm>(Owner);
    TUpdateMainForm *window = UpdateMainForm;
    if (Manual) {
        window->Show();
        window->Repaint();
    } else {
        window->HandleNeeded();
    }
    window->BeginCheck(ProductNumber, VersionText, ThirdText);
    try {
        WriteLastUpdateTime(Now());
    } catch (...) {
        if (Application) Application->HandleException(nullptr);
    }
    return true;
}
