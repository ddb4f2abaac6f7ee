#include "uPassword.h"
#include "MultLanguage.h"
#include "PdfUtils.h"

void TfrmPassword::Publish(TClassPublisher &p)
{
    p.Field(L"lblTitle", &TfrmPassword::lblTitle);
    p.Field(L"edtPassword", &TfrmPassword::edtPassword);
    p.Field(L"btnOK", &TfrmPassword::btnOK);
    p.Field(L"btnCancel", &TfrmPassword::btnCancel);
    p.Method(L"FormCreate", &TfrmPassword::FormCreate);
    p.Method(L"FormKeyDown", &TfrmPassword::FormKeyDown);
    p.Method(L"edtPasswordChange", &TfrmPassword::edtPasswordChange);
}

void TfrmPassword::FormCreate(TObject *)
{
    TranslateForm(this);
    SetPosition(poMainFormCenter);
    SetCaption(Application ? Application->Title() : String());
}

void TfrmPassword::FormKeyDown(TObject *, WORD &Key, TShiftState)
{
    switch (Key) {
    case VK_RETURN:
        if (btnOK->Enabled()) SetModalResult(mrOk);
        break;
    case VK_ESCAPE:
        SetModalResult(mrCancel);
        break;
    case VK_F1:
        ShowHelp(ProgramFolder + L"User Guide.chm::/index.htm");
        break;
    }
}

void TfrmPassword::edtPasswordChange(TObject *) { btnOK->SetEnabled(!edtPassword->Text().empty()); }

bool AskPdfPassword(String &Password)
{
    TfrmPassword *f = Create<TfrmPassword>(nullptr);
    bool ok = false;
    try {
        ok = f->ShowModal() == mrOk;
        if (ok) Password = f->edtPassword->Text();
    } catch (...) {
        f->Free();
        throw;
    }
    f->Free();
    return ok;
}
