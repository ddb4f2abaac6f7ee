// The modal prompt for the password of an encrypted PDF file. It only collects the text; checking
// it and asking again are the caller's business.
#pragma once
#include "FSButton.h"
#include "FSEdit.h"
#include "SkinForm.h"
#include "StdCtrls.h"

class TfrmPassword : public TSkinForm {
    VCL_CLASS(TfrmPassword, TSkinForm)
public:
    using TSkinForm::TSkinForm;
    static void Publish(TClassPublisher &p);

    TLabel *lblTitle = nullptr;
    TFSEdit *edtPassword = nullptr;
    TFSButton *btnOK = nullptr;
    TFSButton *btnCancel = nullptr;

    void FormCreate(TObject *Sender);
    void FormKeyDown(TObject *Sender, WORD &Key, TShiftState Shift);
    void edtPasswordChange(TObject *Sender);

    // Pixels between the top of the edit's inner box and its text line: the line moves down so that
    // the mask characters sit in the middle of the box.
    int PasswordLineOffset() const { return FLineOffset; }

private:
    void EditWindowProc(TMessage &Message);
    TWndMethod FEditWindowProc;
    int FLineOffset = 0;
};

// Shows the prompt (no owner, modal). True only when it was closed with OK; Password is then the
// text exactly as typed (blanks kept), otherwise it is left alone. The form is freed on every path.
bool AskPdfPassword(String &Password);
