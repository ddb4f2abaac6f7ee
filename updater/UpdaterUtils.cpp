/*
 * Splits the command line into arguments, finds switches among them and builds paths next to the
 * program. The switch finders work either on a given argument list or on this process's own.
 */
#include "UpdaterUtils.h"
#include "WideFileSearch.h"
#include "WideFileUtils.h"

TParamList ParamListOf(const wchar_t *CommandLine)
{
    TParamList params;
    String token;
    // The first token is the program itself and is discarded; after that, an empty token ends the
    // list.
    const wchar_t *p = NextParamToken(CommandLine, token);   // the program as typed
    for (;;) {
        p = NextParamToken(p, token);
        if (token.empty()) break;
        params.push_back(token);
    }
    return params;
}

TParamList CommandLineParams() { return ParamListOf(GetCommandLineW()); }

int WideParamCount() { return static_cast<int>(CommandLineParams().size()); }

namespace {
bool SameChars(const wchar_t *a, const wchar_t *b, size_t n, bool ignoreCase)
{
    if (!ignoreCase) return std::char_traits<wchar_t>::compare(a, b, n) == 0;
    // Ordinal comparison with case folding, so the result does not depend on the user's locale.
    return CompareStringOrdinal(a, static_cast<int>(n), b, static_cast<int>(n), TRUE) == CSTR_EQUAL;
}

bool IsSwitchChar(wchar_t c, const String &switchChars)
{
    // With no switch characters, any first character is accepted, so "xauto" matches "auto".
    return switchChars.empty() || switchChars.find(c) != String::npos;
}
} // namespace

bool FindCmdLineSwitchValue(const TParamList &Params, const String &Name, const String &SwitchChars,
                            bool IgnoreCase, String &Value)
{
    for (const String &arg : Params) {
        if (arg.empty() || !IsSwitchChar(arg[0], SwitchChars)) continue;
        // arg is non-empty here, so size() - 1 cannot wrap. For example, "-MakeLangResX" (13
        // characters) against "MakeLangRes" (11) gives Value "X", and "/auto" against "auto" gives
        // an empty Value with true.
        if (arg.size() - 1 < Name.size() || !SameChars(arg.c_str() + 1, Name.c_str(), Name.size(), IgnoreCase)) continue;
        Value = arg.substr(1 + Name.size());
        return true;
    }
    return false;
}

bool FindCmdLineSwitchValue(const String &Name, const String &SwitchChars, bool IgnoreCase, String &Value)
{
    return FindCmdLineSwitchValue(CommandLineParams(), Name, SwitchChars, IgnoreCase, Value);
}

bool FindCmdLineSwitch(const TParamList &Params, const String &Name, const String &SwitchChars, bool IgnoreCase)
{
    for (const String &arg : Params) {
        // The length must match exactly: "-automatic" has 9 characters after the switch, not 4,
        // and is skipped.
        if (arg.empty() || !IsSwitchChar(arg[0], SwitchChars) || arg.size() - 1 != Name.size()) continue;
        if (SameChars(arg.c_str() + 1, Name.c_str(), Name.size(), IgnoreCase)) return true;
    }
    return false;
}

String AppRelativePath(const String &Name)
{
    return WideIncludeTrailingBackslash(WideExtractFileDir(WideParamStr(0))) + Name;
}

void AppRelativePath2(const String &A, const String &B, String &PathA, String &PathB)
{
    PathA = AppRelativePath(A);
    PathB = WideIncludeTrailingBackslash(PathA) + B;
}
