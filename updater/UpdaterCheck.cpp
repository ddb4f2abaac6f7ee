/*
 * Turns the command line and configuration into a start plan. An automatic start with no check due
 * is skipped before any product setting is read. Any other start becomes a check or, when a
 * setting is empty, an invalid configuration.
 */
#include "UpdaterCheck.h"
#include "UpdateHelper.h"
#include "UpdateUtils.h"

bool IsAutomaticStart(const TParamList &Params) { return FindCmdLineSwitch(Params, L"auto"); }

TUpdaterCheckPlan PlanUpdaterCheck(bool Automatic, bool Due, const String &ProductID, const String &AppExePath,
                                   const String &UrlPattern)
{
    TUpdaterCheckPlan plan;
    plan.Automatic = Automatic;
    // Start stays Skip from its default here. A manual start ignores Due, so Automatic false with
    // Due false still plans a check.
    if (Automatic && !Due) return plan;
    plan.ProductID = ProductID;
    plan.AppExePath = AppExePath;
    plan.UrlPattern = UrlPattern;
    plan.Start = ProductID.empty() || AppExePath.empty() || UrlPattern.empty() ? TUpdaterStart::ConfigInvalid
                                                                               : TUpdaterStart::Check;
    return plan;
}

TUpdaterCheckPlan PlanUpdaterCheck(const TParamList &Params)
{
    const bool automatic = IsAutomaticStart(Params);
    // Due is computed only for an automatic start, so a manual start never reads the update period
    // or last update time.
    const bool due = automatic && UpdateCheckDue(ReadUpdatePeriod(), ReadLastUpdateTime(), Date());
    if (automatic && !due) return PlanUpdaterCheck(true, false, {}, {}, {});
    return PlanUpdaterCheck(automatic, due, ReadProductID(), ReadAppExePath(), GetUpdateUrl());
}
