#include "UpdateHelper.h"

bool UpdateCheckDue(int Period, TDateTime Last, TDateTime Today)
{
    return Period >= 1 && Round(Today - Last) >= Period;
}
