// The converter's update launcher: the periodic-check rule and starting a check in the update
// window.
#pragma once
#include "SysUtils.h"

class TCustomForm;

// The periodic-check rule: Period of at least one day, and Today (a date at midnight) minus Last,
// rounded to whole days with halves to even, at least Period. A Period of 0 or less never runs.
bool UpdateCheckDue(int Period, TDateTime Last, TDateTime Today);

// StartUpdateCheck with the version of the running program's own file.
bool CheckProgramUpdate(TCustomForm *Owner, bool Manual, const String &ProductNumber, const String &ThirdText);
// A manual check always runs and shows the update window; an automatic one runs only when
// [System] UpdatePeriod and LastUpdateTime make it due, in a window that stays hidden unless a
// newer version is found. [System] LastUpdateTime is stamped whenever a check was started (a
// failing write goes to the application's exception handler). Always true.
bool StartUpdateCheck(TCustomForm *Owner, bool Manual, const String &ProductNumber, const String &ThirdText,
                      const String &VersionText);
