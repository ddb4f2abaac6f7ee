// The converter's project: the list of files to convert with their page selections, passwords,
// output paths and states, and the input and output format descriptors naming the engine plug-ins.
#pragma once
#include "BaseProj.h"
#include "ConvertProject.h"
#include "PageList.h"
#include "StringList.h"

// One entry of the conversion list.
class TFileInfo : public TProjObj, public IConvertEntry {
    VCL_CLASS(TFileInfo, TProjObj)
public:
    explicit TFileInfo(TObject *AOwner = nullptr);
    static void Publish(TClassPublisher &p);

    // Sets Source; when OutFile is empty also OutFile (Source with the Word output extension, or
    // without extension when no Word is installed) and FileSize (0 when the file cannot be read).
    void StoreSource(const String &Value);
    // Source and FileSize only, OutFile left empty: for an entry whose output name is made later
    // (no Office detection for a name that would be thrown away).
    void StoreSourceAndSize(const String &Value);
    // A different text is stored, parsed into PageList and resets the status to fsNew.
    void StorePageScore(const String &Value) override;
    // Stores the count, capped at MaxDocumentPages; -1 also empties PageList.
    void SetTotalPage(int Value) override;
    void ReparsePageList() override;
    // As the base, but the two passwords are written empty: a project file keeps no secret in clear.
    void SaveToNode(const IXMLNodePtr &Node) override;
    // False only when the file needs a password and the stored one is wrong.
    bool CanConvert() const { return !(FUserPass && !FPasswdRight); }

    const String &Source() const { return FSource; }
    const String &OutFile() const { return FOutFile; }
    void SetOutFileText(const String &Value) { FOutFile = Value; }
    int64_t FileSize() const { return FFileSize; }
    int TotalPage() const { return FTotalPage; }
    TFileFormat FileFormat() const { return FFileFormat; }
    void SetFileFormat(TFileFormat Value) { FFileFormat = Value; }
    const String &PageScore() const { return FPageScore; }
    TFileStatus FileStatus() const { return FFileStatus; }
    bool UserPass() const { return FUserPass; }
    const String &OwerPasswd() const { return FOwerPasswd; }
    const String &UserPassword() const { return FUserPassword; }
    void SetUserPassword(const String &Value) { FUserPassword = Value; }
    bool PasswdRight() const { return FPasswdRight; }
    // The selected pages as decimal texts, in conversion order (owned by the entry).
    TStringList *PageList() const { return FPageList.get(); }

    // The driver's view.
    String GetSource() const override { return FSource; }
    String GetOutFile() const override { return FOutFile; }
    void SetOutFile(const String &Value) override { FOutFile = Value; }
    int GetTotalPage() const override { return FTotalPage; }
    TStrings *GetPageList() override { return FPageList.get(); }
    TFileStatus GetFileStatus() const override { return FFileStatus; }
    void SetFileStatus(TFileStatus Value) override { FFileStatus = Value; }
    bool GetUserPass() const override { return FUserPass; }
    void SetUserPass(bool Value) override { FUserPass = Value; }
    String GetOwerPasswd() const override { return FOwerPasswd; }
    String GetUserPassword() const override { return FUserPassword; }
    bool GetPasswdRight() const override { return FPasswdRight; }
    void SetPasswdRight(bool Value) override { FPasswdRight = Value; }

private:
    String FSource;
    String FOutFile;
    int64_t FFileSize = 0;
    TFileFormat FFileFormat = ffWord;
    String FPageScore;
    int FTotalPage = 0;
    bool FUserPass = false;
    String FUserPassword;
    TOwned<TStringList> FPageList;
    String FOwerPasswd;
    TFileStatus FFileStatus = fsNew;
    bool FPasswdRight = false;
};

// The conversion list.
class TFileList : public TProjObjList {
    VCL_CLASS(TFileList, TProjObjList)
public:
    explicit TFileList(TObject *AOwner = nullptr);
    // A new entry at the end.
    TFileInfo *AddFileInfo();
    // Null for an index outside the list.
    TFileInfo *GetFileInfo(int Index) const;
    // Every entry's OutFile becomes empty.
    void ClearOutFiles();
};

// A format descriptor; ExtName and VersionName name the engine plug-in and are worked out on every
// read from the Office versions installed then.
class TFileItr : public TProjObj {
    VCL_CLASS(TFileItr, TProjObj)
public:
    explicit TFileItr(TObject *AOwner = nullptr);
    static void Publish(TClassPublisher &p);
    // A descriptor of that format, without owner.
    static TFileItr *CreateFor(TFileFormat Format);

    TFileFormat Format = ffPdf;
    // Extension with its dot / plug-in version name; empty when the format has no plug-in.
    String ExtName() const;
    String VersionName() const;
};

// The output and input descriptors, made from the settings' formats.
class TSetting : public TProjObj {
    VCL_CLASS(TSetting, TProjObj)
public:
    explicit TSetting(TObject *AOwner = nullptr);
    ~TSetting() override;

    bool Active = true;
    TFileItr *OutItr = nullptr;
    TFileItr *InItr = nullptr;
};

class TPDFProj : public TBaseProj, public IConvertProject {
    VCL_CLASS(TPDFProj, TBaseProj)
public:
    explicit TPDFProj(TObject *AOwner = nullptr);
    static void Publish(TClassPublisher &p);
    void AfterConstruction() override;
    void BeforeDestruction() override;

    TFileList *Files() const { return FFiles; }
    TSetting *Setting() const { return FSetting; }
    TFileItr *InItr() const { return FSetting ? FSetting->InItr : nullptr; }
    TFileItr *OutItr() const { return FSetting ? FSetting->OutItr : nullptr; }
    bool Active = true;

    // The driver's view.
    int FileCount() const override { return FFiles ? FFiles->Count() : 0; }
    IConvertEntry *GetFileInfo(int Index) override { return FFiles ? FFiles->GetFileInfo(Index) : nullptr; }
    TFileFormat GetInFormat() const override { return InItr() ? InItr()->Format : ffPdf; }
    String GetInExtName() const override { return InItr() ? InItr()->ExtName() : String(); }
    String GetInVersionName() const override { return InItr() ? InItr()->VersionName() : String(); }
    TFileFormat GetOutFormat() const override { return OutItr() ? OutItr()->Format : ffWord; }
    String GetOutExtName() const override { return OutItr() ? OutItr()->ExtName() : String(); }
    String GetOutVersionName() const override { return OutItr() ? OutItr()->VersionName() : String(); }

protected:
    // Replaces the generically made Files by the project's own list and makes the setting.
    virtual void CreateChildren();

private:
    TFileList *FFiles = nullptr;
    TSetting *FSetting = nullptr;
};
