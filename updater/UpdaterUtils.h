// The updater's command line and program-relative paths.
#pragma once
#include "SysUtils.h"
#include <vector>

// Arguments after the program name.
using TParamList = std::vector<String>;

// The arguments of a command line as WideParamStr splits them (blanks separate, quotes group and
// are removed, a leading pair of quotes is skipped, 8192 characters at most per argument).
TParamList ParamListOf(const wchar_t *CommandLine);
// This process's arguments.
TParamList CommandLineParams();
int WideParamCount();

// The first argument whose first character is one of SwitchChars (any character when empty) and
// whose next characters are Name: Value := the rest of it ("-MakeLangResX" gives "X" for
// "MakeLangRes"). False when there is none.
bool FindCmdLineSwitchValue(const TParamList &Params, const String &Name, const String &SwitchChars,
                            bool IgnoreCase, String &Value);
bool FindCmdLineSwitchValue(const String &Name, const String &SwitchChars, bool IgnoreCase, String &Value);
// An argument that is exactly one of SwitchChars followed by Name ("-automatic" is not "auto").
bool FindCmdLineSwitch(const TParamList &Params, const String &Name, const String &SwitchChars = L"-/",
                       bool IgnoreCase = true);

// The program's folder with one trailing backslash, then Name.
String AppRelativePath(const String &Name);
// PathA := AppRelativePath(A); PathB := PathA with a trailing backslash, then B.
void AppRelativePath2(const String &A, const String &B, String &PathA, String &PathB);
