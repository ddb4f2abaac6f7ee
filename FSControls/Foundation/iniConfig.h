// A configuration file as a record: typed reads and writes of one ini file through the ini helpers.
#pragma once
#include "IniUtils.h"

struct TConfig {
    String FileName;   // empty: not opened; reads give their defaults
    String Second;     // kept as given; no operation uses it

    static TConfig Create(const String &FileName, const String &Second);
    // Writes the system's cached changes; nothing when the file name is empty.
    void Flush() const;
    bool ValueExists(const String &Section, const String &Key) const;
    void ReadString(const String &Section, const String &Key, String &Value, const String &Default) const;
    int ReadInteger(const String &Section, const String &Key, int Default) const;
    TDateTime ReadDateTime(const String &Section, const String &Key, TDateTime Default) const;
    void WriteString(const String &Section, const String &Key, const String &Value) const;
    void WriteBool(const String &Section, const String &Key, bool Value) const;
    void WriteDateTime(const String &Section, const String &Key, TDateTime Value) const;
};

// The product configuration; flushed and released when the units shut down.
extern TConfig ProductIni;
