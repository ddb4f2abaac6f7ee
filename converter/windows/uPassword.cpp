#include "uPassword.h"
#include "MultLanguage.h"
#include "PdfUtils.h"
#include "uWindowsCommon.h"
#include <algorithm>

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
    FitLabelToText(lblTitle);
    FEditWindowProc = edtPassword->WindowProc;
    edtPassword->WindowProc = MakeMethod(this, &TfrmPassword::EditWindowProc);
    if (edtPassword->HandleAllocated())
        SetWindowPos(edtPassword->Handle(), nullptr, 0, 0, 0, 0,
                     SWP_FRAMECHANGED | SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
}

namespace {

// Top of the mask character's ink below the top of the text line, and its height; false when the
// font gives no glyph metrics.
bool MaskInk(HFONT Font, wchar_t Mask, int &Top, int &Height, int &LineHeight)
{
    HDC dc = GetDC(nullptr);
    if (!dc) return false;
    HGDIOBJ old = SelectObject(dc, Font);
    TEXTMETRICW tm{};
    GetTextMetricsW(dc, &tm);
    GLYPHMETRICS gm{};
    const MAT2 identity{{0, 1}, {0, 0}, {0, 0}, {0, 1}};
    const bool ok = GetGlyphOutlineW(dc, Mask, GGO_METRICS, &gm, 0, nullptr, &identity) != GDI_ERROR;
    SelectObject(dc, old);
    ReleaseDC(nullptr, dc);
    LineHeight = tm.tmHeight;
    Top = tm.tmAscent - gm.gmptGlyphOrigin.y;
    Height = int(gm.gmBlackBoxY);
    return ok && LineHeight > 0;
}

} // namespace

// The system edit writes its line at the top of its client area, and "*" sits at the top of the
// line: the client area starts lower so that the masks come out in the middle of the box.
void TfrmPassword::EditWindowProc(TMessage &Message)
{
    FEditWindowProc(Message);
    if (Message.Msg != WM_NCCALCSIZE || !Message.LParam) return;
    RECT *client = Message.WParam ? &reinterpret_cast<NCCALCSIZE_PARAMS *>(Message.LParam)->rgrc[0]
                                  : reinterpret_cast<RECT *>(Message.LParam);
    const int room = client->bottom - client->top;
    int top = 0, height = 0, line = 0;
    const wchar_t mask = edtPassword->PasswordChar() ? edtPassword->PasswordChar() : L'*';
    if (!MaskInk(edtPassword->Font()->Handle(), mask, top, height, line) || room <= line) {
        FLineOffset = 0;
        return;
    }
    FLineOffset = std::clamp((room - height) / 2 - top, 0, room - line);
    client->top += FLineOffset;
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
