// Typed values in ini files through the system's private-profile functions. Nothing is cached here:
// every read and write goes to the file. An empty file name reads the defaults and cannot be written.
#pragma once
#include "DateUtils.h"
#include "SysUtils.h"

class TStrings;

// The value, or Default when the key is missing; values are read up to 4095 characters.
void IniReadString(const String &FileName, const String &Section, const String &Key, String &Value,
                   const String &Default);
void IniReadStringW(const String &FileName, const String &Section, const String &Key, String &Value,
                    const String &Default);
// Decimal, "$" hex, or "0x"/"0X" hex; Default when missing or not an integer.
int IniReadInteger(const String &FileName, const String &Section, const String &Key, int Default);
// Parsed in the user's locale format; Default when missing, empty or not a date-time.
TDateTime IniReadDateTime(const String &FileName, const String &Section, const String &Key, TDateTime Default);
// Raise Exception "Unable to write to %s" when the system refuses the write.
void IniWriteString(const String &FileName, const String &Section, const String &Key, const String &Value);
void IniWriteStringW(const String &FileName, const String &Section, const String &Key, const String &Value);
void IniWriteBool(const String &FileName, const String &Section, const String &Key, bool Value);   // "0"/"1"
void IniWriteDateTime(const String &FileName, const String &Section, const String &Key, TDateTime Value);
// Key names of the section in file order (List is cleared first).
void IniReadSection(const String &FileName, const String &Section, TStrings *List);
// True when the section lists the key, compared ignoring case.
bool IniValueExists(const String &FileName, const String &Section, const String &Key);
// Makes the system write its cached changes of the file.
void IniFlush(const String &FileName);
