// The single-file window: converts the one PDF named on the command line through the hidden main
// window, beside its source, with a progress bar; offers to open the result and closes.
#pragma once
#include "DeferredBoxes.h"
#include "FSButton.h"
#include "FSClasses.h"
#include "FSEdit.h"
#include "FSGroupBox.h"
#include "FSProgressBar.h"
#include "SkinForm.h"
#include "StdCtrls.h"

class TfrmRightConvert : public TSkinForm {
    VCL_CLASS(TfrmRightConvert, TSkinForm)
public:
    using TSkinForm::TSkinForm;
    static void Publish(TClassPublisher &p);

    TFSButton *btnClose = nullptr;
    TFSButton *btnHelp = nullptr;
    TFSGroupBox *gbConvert = nullptr;
    TLabel *lblSource = nullptr;
    TLabel *lblTraget = nullptr;
    TFSEdit *lblSourceName = nullptr;
    TFSEdit *lblTragetName = nullptr;
    TFSProgressBar *pbProgress = nullptr;
    TFSTimer *fstmrConvert = nullptr;

    // The file to convert: the first command-line argument as a full Windows path.
    String FileName;
    bool Converting = false;

    // Translates, colours the name fields, adds the file through the main window. True when the
    // conversion will start; otherwise the window is closed.
    bool SetupSingleConversion(const String &AFileName);
    void SetNameFieldColours();

    void fstmrConvertTimer(TObject *Sender);
    void btnCloseClick(TObject *Sender);
    void btnHelpClick(TObject *Sender);
    void FormCloseQuery(TObject *Sender, bool &CanClose);
    void FormKeyDown(TObject *Sender, WORD &Key, TShiftState Shift);

protected:
    void Dispatch(TMessage &Message) override;

    // The driver's boxes, opened one at a time from the program's loop.
    TDeferredBoxes FBoxes;

private:
    void ConvertDone(LPARAM Code);
    // The end of the conversion, after the boxes of its errors: the question, then closing.
    void FinishConversion(LPARAM Code);
    TPaintThrottle FBarPaint;
    bool FErrorShown = false;
    bool FClosing = false;
};

extern TfrmRightConvert *frmRightConvert;
