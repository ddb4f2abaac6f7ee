// What the conversion driver reads and writes of the project and its list entries. The project's
// file list implements these two views; the driver knows nothing else of it.
#pragma once
#include "PdfUtils.h"
#include <cstdint>

class TStrings;

// State of a list entry.
enum TFileStatus : uint8_t { fsNew, fsSkip, fsCoverting, fsFinish, fsError };

// One entry of the conversion list.
class IConvertEntry {
public:
    virtual ~IConvertEntry() = default;
    virtual String GetSource() const = 0;
    virtual String GetOutFile() const = 0;
    virtual void SetOutFile(const String &Value) = 0;
    virtual int GetTotalPage() const = 0;
    // -1 also empties the page list.
    virtual void SetTotalPage(int Value) = 0;
    // A different text is stored, parsed into the page list and resets the status to fsNew.
    virtual void StorePageScore(const String &Value) = 0;
    virtual void ReparsePageList() = 0;
    // Selected page numbers as decimal texts, in conversion order.
    virtual TStrings *GetPageList() = 0;
    virtual TFileStatus GetFileStatus() const = 0;
    virtual void SetFileStatus(TFileStatus Value) = 0;
    virtual bool GetUserPass() const = 0;
    virtual void SetUserPass(bool Value) = 0;
    virtual String GetOwerPasswd() const = 0;
    virtual String GetUserPassword() const = 0;
    virtual bool GetPasswdRight() const = 0;
    virtual void SetPasswdRight(bool Value) = 0;
};

// The project: its entries and its input and output format descriptors.
class IConvertProject {
public:
    virtual ~IConvertProject() = default;
    virtual int FileCount() const = 0;
    // Null for an index outside the list.
    virtual IConvertEntry *GetFileInfo(int Index) = 0;
    virtual TFileFormat GetInFormat() const = 0;
    virtual String GetInExtName() const = 0;
    virtual String GetInVersionName() const = 0;
    virtual TFileFormat GetOutFormat() const = 0;
    virtual String GetOutExtName() const = 0;
    virtual String GetOutVersionName() const = 0;
};
