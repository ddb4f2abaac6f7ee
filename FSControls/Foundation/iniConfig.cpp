/*
 * Implements the configuration record by passing its file name, with the caller's section, key and
 * value, straight to the ini helpers, and holds the product-wide record. At unit shutdown that
 * record is flushed and then replaced by an empty one.
 */
#include "iniConfig.h"
#include "UnitInit.h"

TConfig ProductIni;

namespace {
// No start-up step. The shutdown step flushes before it clears, because after the reset FileName
// is empty and Flush would skip.
TUnitRegistration iniConfigUnit(L"iniConfig", uoFileHelpers, nullptr, [] {
    ProductIni.Flush();
    ProductIni = TConfig{};
});
}

TConfig TConfig::Create(const String &FileName, const String &Second) { return TConfig{FileName, Second}; }

void TConfig::Flush() const
{
    // An empty name means nothing is flushed.
    if (!FileName.empty()) IniFlush(FileName);
}

bool TConfig::ValueExists(const String &Section, const String &Key) const
{
    return IniValueExists(FileName, Section, Key);
}

void TConfig::ReadString(const String &Section, const String &Key, String &Value, const String &Default) const
{
    IniReadStringW(FileName, Section, Key, Value, Default);
}

int TConfig::ReadInteger(const String &Section, const String &Key, int Default) const
{
    return IniReadInteger(FileName, Section, Key, Default);
}

TDateTime TConfig::ReadDateTime(const String &Section, const String &Key, TDateTime Default) const
{
    return IniReadDateTime(FileName, Section, Key, Default);
}

void TConfig::WriteString(const String &Section, const String &Key, const String &Value) const
{
    IniWriteStringW(FileName, Section, Key, Value);
}

void TConfig::WriteBool(const String &Section, const String &Key, bool Value) const
{
    IniWriteBool(FileName, Section, Key, Value);
}

void TConfig::WriteDateTime(const String &Section, const String &Key, TDateTime Value) const
{
    IniWriteDateTime(FileName, Section, Key, Value);
}
