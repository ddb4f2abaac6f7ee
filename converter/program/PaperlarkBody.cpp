#include "PaperlarkBody.h"
#include <windows.h>

bool IsSingleFileArgument(const String &Argument)
{
    return !Argument.empty() && FileExists(Argument) && SameText(ExtractFileExt(Argument), L".pdf");
}

namespace {
struct TFindTitle {
    const String *Title;
    HWND Visible = nullptr;
    HWND Any = nullptr;
};

BOOL CALLBACK FindTitleProc(HWND Wnd, LPARAM Param)
{
    auto *find = reinterpret_cast<TFindTitle *>(Param);
    wchar_t text[512];
    int n = GetWindowTextW(Wnd, text, 512);
    if (n < 0 || String(text, n) != *find->Title) return TRUE;
    if (!find->Any) find->Any = Wnd;
    if (IsWindowVisible(Wnd)) {
        find->Visible = Wnd;
        return FALSE;
    }
    return TRUE;
}
}  // namespace

bool ActivateFirstInstance(const String &Title)
{
    // The hidden application window carries the title as well: a visible window of that caption
    // (the main window, minimised or not) is the one to bring back.
    TFindTitle find{&Title};
    EnumWindows(FindTitleProc, reinterpret_cast<LPARAM>(&find));
    HWND first = find.Visible ? find.Visible : find.Any;
    if (!first) return false;
    if (IsIconic(first)) PostMessageW(first, WM_SYSCOMMAND, SC_RESTORE, 0);
    SetForegroundWindow(first);
    return true;
}

#include "AppLink.h"
#include "MultLanguage.h"

void LinkTranslator()
{
    LangTextProc = [](const String &Key) { return GetLangString(Key); };
    SetLanguageProc = [](const String &Name) { SetCurLanguage(Name); };
}
