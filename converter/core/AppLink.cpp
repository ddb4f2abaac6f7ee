#include "AppLink.h"

TLangTextProc LangTextProc = nullptr;
TSetLanguageProc SetLanguageProc = nullptr;

HWND ApplicationWindow() { return nullptr; }

String ApplicationTitle()
{
    return {};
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
