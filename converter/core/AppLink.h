// What the conversion core needs from the application and the translator, behind small functions
// wired to those units once they exist.
#pragma once
#include "SysUtils.h"

// The application's hidden main window (owner of message boxes and shell windows); null without one.
HWND ApplicationWindow();
// The application's title (caption of message boxes).
String ApplicationTitle();
// The current language's text for a key; empty when there is none.
String GetLangText(const String &key);
// Makes a language current (by its "LangName").
void SetLangName(const String &name);
// Format for translators' patterns: never raises. A pattern that does not fit its arguments (a
// "%d" where a text is given, a missing argument) gives the pattern followed by each argument
// after a blank, so a faulty translation still shows what it is about.
String FormatLangPattern(const String &pattern, TVarRecs args);

// Replaceable ends of the two translator functions; unset they give no text and do nothing.
using TLangTextProc = String (*)(const String &key);
using TSetLanguageProc = void (*)(const String &name);
extern TLangTextProc LangTextProc;
extern TSetLanguageProc SetLanguageProc;

// True when the application reads right to left (adds right-to-left reading to message boxes).
bool ApplicationRightToLeft();
