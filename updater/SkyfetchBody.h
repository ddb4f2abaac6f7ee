// Skyfetch's program body: one running instance, its two configuration files, languages and skin,
// the periodic-check gate and the check in the update window.
#pragma once
#include "UpdaterCheck.h"

class TUpdateMainForm;

// Starts the window's check as the command line and the configuration say: an automatic start
// that is not due, or a configuration without ProductID, AppExeName or update URL ("Error" box),
// ends the program without a check. LastUpdateTime is stamped when a check was started.
void RunUpdateCheck(TUpdateMainForm *Form, const TParamList &Params);
// The program ends: at once when the window is the main form, else the window closes.
void CloseOrTerminate(TUpdateMainForm *Form);
// The application's hidden window gets no task-bar button of its own.
void HideApplicationTaskButton();
// The product configuration: Argument with ".ini" when Argument names an existing file, else
// "Skyfetch.ini" beside the program.
String ProductIniPathFor(const String &Argument);
// The whole program; its exit code.
int RunSkyfetch();
