// What the updater's start does with its command line and configuration, as decisions the
// program body carries out.
#pragma once
#include "UpdaterUtils.h"

enum class TUpdaterStart {
    Skip,            // automatic start while no check is due: end without a window
    ConfigInvalid,   // "INF_SkyfetchConfigInvalid", then end
    Check,           // start the check with ProductID and the version of AppExePath
};

struct TUpdaterCheckPlan {
    TUpdaterStart Start = TUpdaterStart::Skip;
    bool Automatic = false;
    String ProductID;
    String AppExePath;
    String UrlPattern;
};

// The switch "auto" (the whole argument, "-" or "/", any case).
bool IsAutomaticStart(const TParamList &Params);
// An automatic start goes on only when a check is Due; then an empty ProductID, AppExePath or
// UrlPattern makes the configuration invalid.
TUpdaterCheckPlan PlanUpdaterCheck(bool Automatic, bool Due, const String &ProductID, const String &AppExePath,
                                   const String &UrlPattern);
// The same from the configuration records (ProductIni, SystemIni; UpdateCheckDue with today's date).
TUpdaterCheckPlan PlanUpdaterCheck(const TParamList &Params);
