/*
 * Links the conversion core to the application object and the translator. Each function gives an
 * empty or null result while the application or the installed procedure pointer is absent, so the
 * core can call these functions before those units are wired, or without them.
 */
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

static String ArgumentText(const TVarRec &arg)
{
    switch (arg.VType) {
    case TVarRec::vtInteger:
    case TVarRec::vtInt64: return IntToStr(arg.VInt64);
    case TVarRec::vtExtended: return FloatToStr(arg.VExtended);
    case TVarRec::vtWideString: return String(arg.VWideString);
    case TVarRec::vtAnsiString: return String(arg.VAnsiString.begin(), arg.VAnsiString.end());
    case TVarRec::vtChar: return String(1, wchar_t((unsigned char)arg.VChar));
    case TVarRec::vtWideChar: return String(1, arg.VWideChar);
    case TVarRec::vtBoolean: return arg.VBoolean ? L"True" : L"False";
    // Pointers, like any kind not listed, contribute empty text.
    case TVarRec::vtPointer: break;
    }
    return {};
}

String FormatLangPattern(const String &pattern, TVarRecs args)
{
    try {
        return Format(pattern, args);
    } catch (const Exception &) {
        String text = pattern;
        for (const TVarRec &arg : args) {
            // A blank goes in only when the text does not already end in whitespace. If Format
            // rejects "Page %d" with the text argument "x", the result is "Page %d x".
            if (!text.empty() && !iswspace(text.back())) text += L' ';
            text += ArgumentText(arg);
        }
        return text;
    }
}

void SetLangName(const String &name)
{
    if (SetLanguageProc) SetLanguageProc(name);
}

bool ApplicationRightToLeft() { return false; }
