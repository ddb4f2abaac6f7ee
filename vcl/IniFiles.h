// Ini files of the class library: TCustomIniFile and TIniFile over the private-profile functions.
#pragma once
#include "StringList.h"
#include "DateUtils.h"

class TCustomIniFile : public TObject {
    VCL_CLASS(TCustomIniFile, TObject)
public:
    explicit TCustomIniFile(const String &AFileName) : FFileName(AFileName) {}
    const String &FileName() const { return FFileName; }

    virtual String ReadString(const String &Section, const String &Ident, const String &Default) = 0;
    virtual void WriteString(const String &Section, const String &Ident, const String &Value) = 0;
    // Decimal or hexadecimal ("$1F", "0x1F"); Default when missing or not a number.
    virtual int ReadInteger(const String &Section, const String &Ident, int Default);
    virtual void WriteInteger(const String &Section, const String &Ident, int Value);
    // Integer != 0; written as "0" / "1".
    virtual bool ReadBool(const String &Section, const String &Ident, bool Default);
    virtual void WriteBool(const String &Section, const String &Ident, bool Value);
    // Text in the user's locale format; Default when missing or unreadable.
    virtual TDateTime ReadDateTime(const String &Section, const String &Ident, TDateTime Default);
    virtual void WriteDateTime(const String &Section, const String &Ident, TDateTime Value);
    virtual TDateTime ReadDate(const String &Section, const String &Ident, TDateTime Default);
    virtual void WriteDate(const String &Section, const String &Ident, TDateTime Value);
    virtual double ReadFloat(const String &Section, const String &Ident, double Default);
    virtual void WriteFloat(const String &Section, const String &Ident, double Value);

    virtual void ReadSection(const String &Section, TStrings *Strings) = 0;   // key names in file order
    virtual void ReadSections(TStrings *Strings) = 0;
    virtual void ReadSectionValues(const String &Section, TStrings *Strings);  // "key=value" lines
    virtual void EraseSection(const String &Section) = 0;
    virtual void DeleteKey(const String &Section, const String &Ident) = 0;
    virtual void UpdateFile() = 0;
    virtual bool SectionExists(const String &Section);
    virtual bool ValueExists(const String &Section, const String &Ident);  // ignoring case

private:
    String FFileName;
};

// Every call goes to the file through the system (which may cache; UpdateFile flushes).
// A failed write raises EIniFileException "Unable to write to %s".
class TIniFile : public TCustomIniFile {
    VCL_CLASS(TIniFile, TCustomIniFile)
public:
    using TCustomIniFile::TCustomIniFile;
    ~TIniFile() override;

    String ReadString(const String &Section, const String &Ident, const String &Default) override;
    void WriteString(const String &Section, const String &Ident, const String &Value) override;
    void ReadSection(const String &Section, TStrings *Strings) override;
    void ReadSections(TStrings *Strings) override;
    void EraseSection(const String &Section) override;
    void DeleteKey(const String &Section, const String &Ident) override;
    void UpdateFile() override;
};
