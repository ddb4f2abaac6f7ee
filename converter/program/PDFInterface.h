// What the single-file window asks of the main window: its project, driver and settings, adding a
// file, naming outputs, asking for a password, starting and cancelling the batch.
#pragma once
#include "PDFProj.h"

class TConvert;
class TProductConfig;

class IPDFInterface {
public:
    virtual TPDFProj *GetProject() = 0;
    virtual bool AddFile(const String &FileName) = 0;
    // True when the batch started (the driver's Start succeeded).
    virtual bool StartConvert(TPDFProj *Project) = 0;
    virtual bool CancelConvert() = 0;
    virtual TConvert *GetConvert() = 0;
    virtual TProductConfig *GetConfig() = 0;
    virtual void PrepareOutputNames(bool All) = 0;
    virtual bool AskPassword(TFileInfo *Entry) = 0;

protected:
    ~IPDFInterface() = default;
};

// The main window's interface; null while that window does not exist.
IPDFInterface *GetPDFInterface();
