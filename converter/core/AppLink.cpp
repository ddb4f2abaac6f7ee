#include "AppLink.h"
#include "AppCore.h"

TLangTextProc LangTextProc = nullptr;
TSetLanguageProc SetLanguageProc = nullptr;

HWND ApplicationWindow()
{
    // Only a window that exists: a worker thread must not make the application window.
    return Application && Application->HandleAllocated() ? Application->Handle() : nullptr;
}

String ApplicationTitle()
{
    return Application ? Application->Title() : String();
}

String GetLangText(const String &key)
{
    return LangTextProc ? LangTextProc(key) : String();
}

void SetLangName(const String &name)
{
    if (SetLanguageProc) SetLanguageProc(name);
}

bool ApplicationRightToLeft() { return false; }
