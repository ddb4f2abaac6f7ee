// The converter's update launcher: when a periodic check is due, and (with the update window)
// starting the check.
#pragma once
#include "SysUtils.h"

// The periodic-check rule: Period of at least one day, and Today (a date at midnight) minus Last,
// rounded to whole days with halves to even, at least Period. A Period of 0 or less never runs.
bool UpdateCheckDue(int Period, TDateTime Last, TDateTime Today);
