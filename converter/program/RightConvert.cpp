/*
 * Converts one PDF in a small window, using the main window's project, driver and settings through
 * GetPDFInterface. SetupSingleConversion adds the file and arms a timer. The timer tick names the
 * output beside the source, asks for a password when the entry is locked, and starts the batch.
 * The driver then posts progress, button, error and done messages, which Dispatch handles. Error
 * boxes and the final question are queued in FBoxes so each opens after the ones before it, and
 * closing during a run first asks the driver to cancel.
 */
#include "RightConvert.h"
#include "AppLink.h"
#include "ConvertClass.h"
#include "MainForm.h"
#include "MultLanguage.h"
#include "PdfUtils.h"
#include "SkinItems.h"

TfrmRightConvert *frmRightConvert = nullptr;

void TfrmRightConvert::Publish(TClassPublisher &p)
{
    p.Field(L"btnClose", &TfrmRightConvert::btnClose);
    p.Field(L"btnHelp", &TfrmRightConvert::btnHelp);
    p.Field(L"gbConvert", &TfrmRightConvert::gbConvert);
    p.Field(L"lblSource", &TfrmRightConvert::lblSource);
    p.Field(L"lblTraget", &TfrmRightConvert::lblTraget);
    p.Field(L"lblSourceName", &TfrmRightConvert::lblSourceName);
    p.Field(L"lblTragetName", &TfrmRightConvert::lblTragetName);
    p.Field(L"pbProgress", &TfrmRightConvert::pbProgress);
    p.Field(L"fstmrConvert", &TfrmRightConvert::fstmrConvert);
    p.Method(L"fstmrConvertTimer", &TfrmRightConvert::fstmrConvertTimer);
    p.Method(L"btnCloseClick", &TfrmRightConvert::btnCloseClick);
    p.Method(L"btnHelpClick", &TfrmRightConvert::btnHelpClick);
    p.Method(L"FormCloseQuery", &TfrmRightConvert::FormCloseQuery);
    p.Method(L"FormKeyDown", &TfrmRightConvert::FormKeyDown);
}

void TfrmRightConvert::SetNameFieldColours()
{
    // The form's skin picture at (50, 50); a skin without a picture leaves the fields' colour.
    TSkinItem *item = SkinItem();
    TSkinImageRef *image = item ? item->GetImage() : nullptr;
    TBitmap *bmp = image ? image->GetBitmap() : nullptr;
    // Pixel (50, 50) needs a bitmap wider and taller than 50, so a smaller or missing picture
    // returns before any colour is set.
    if (!bmp || bmp->Width() <= 50 || bmp->Height() <= 50) return;
    TColor c = bmp->Canvas()->Pixels(50, 50);
    lblSourceName->SetColor(c);
    lblTragetName->SetColor(c);
}

bool TfrmRightConvert::SetupSingleConversion(const String &AFileName)
{
    // The full Windows form: a path given the Unix way under Wine ("/tmp/x.pdf") or a relative one
    // then names the file, its output and its list entry as a Windows path does.
    FileName = ExpandFileName(AFileName);
    TranslateForm(this);
    SetNameFieldColours();
    SetCaption(Application ? Application->Title() : String());
    // Converting starts false, so closing before the batch starts skips the cancel request in
    // FormCloseQuery.
    Converting = false;
    SetTaskIcon(false);
    IPDFInterface *pdf = GetPDFInterface();
    // If the main window is absent or refuses the file, this window closes and the false result
    // tells the program body to skip the message loop.
    if (pdf && pdf->AddFile(FileName)) {
        fstmrConvert->SetEnabled(true);
        return true;
    }
    Close();
    return false;
}

void TfrmRightConvert::fstmrConvertTimer(TObject *)
{
    // The timer fires only once: it is disabled first, so the batch is started a single time.
    fstmrConvert->SetEnabled(false);
    IPDFInterface *pdf = GetPDFInterface();
    if (!pdf) {
        Close();
        return;
    }
    // Driver messages and deferred boxes are both aimed at this window, so its Dispatch receives
    // them.
    pdf->GetConvert()->SetTargetWnd(Handle());
    FBoxes.SetWindow(Handle());
    // The output goes beside the source whatever the settings say; they keep their folder mode.
    TProductConfig *config = pdf->GetConfig();
    bool custom = config && config->CustomPath;
    if (config) config->CustomPath = false;
    pdf->PrepareOutputNames(true);
    if (config) config->CustomPath = custom;

    // Entry 0 is the file added during setup. When it is null, the target field stays empty and
    // the password check is skipped.
    TFileInfo *entry = pdf->GetProject()->Files()->GetFileInfo(0);
    lblSourceName->SetText(ExtractFileName(FileName));
    lblTragetName->SetText(entry ? ExtractFileName(entry->OutFile()) : String());
    // Painted now: the password prompt may stand over it next.
    RedrawWindow(Handle(), nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_FRAME | RDW_ALLCHILDREN | RDW_UPDATENOW);

    // A locked entry has a user password and cannot be converted yet; if the prompt is refused,
    // the window closes without starting.
    if (entry && entry->UserPass() && !entry->CanConvert() && !pdf->AskPassword(entry)) {
        Close();
        return;
    }
    // The close button is disabled while StartConvert runs, so no close request can arrive
    // mid-start.
    btnClose->SetEnabled(false);
    bool started = pdf->StartConvert(pdf->GetProject());
    btnClose->SetEnabled(true);
    if (!started) {
        // Nothing will be posted: without this the window would wait for ever.
        ShowMessageBox(ConvertErrorText(0, String()), 1, 1);
        Close();
        return;
    }
    Converting = true;
}

void TfrmRightConvert::ConvertDone(LPARAM Code)
{
    // From here on Converting is false, so a close no longer goes to CancelConvert.
    Converting = false;
    btnClose->SetEnabled(false);
    btnClose->Update();
    // After the boxes of the errors before it.
    FBoxes.Add([this, Code] { FinishConversion(Code); });
}

void TfrmRightConvert::FinishConversion(LPARAM Code)
{
    IPDFInterface *pdf = GetPDFInterface();
    TFileInfo *entry = pdf ? pdf->GetProject()->Files()->GetFileInfo(0) : nullptr;
    // Only code 1 leads to the result check; any other code just closes. For example, code 1 with
    // the entry at fsFinish and its output present asks the open question.
    if (Code == 1) {
        bool produced = entry && entry->FileStatus() == fsFinish && FileExists(entry->OutFile());
        if (produced) {
            if (ShowMessageBox(GetLangText(L"sFinished_2"), 3, 1) == IDYES) {
                // The output is checked again because it may have been removed while the question
                // was open.
                if (FileExists(entry->OutFile()))
                    OpenDocument(entry->OutFile());
                else
                    ShowMessageBox(FormatLangPattern(GetLangText(L"sFileNotFound"), {entry->OutFile()}), 1, 1);
            }
        } else if (!FErrorShown) {
            // The engine refused the file: say so instead of offering an output that is not there.
            FErrorShown = true;
            ShowMessageBox(ConvertErrorText(0, String()), 1, 1);
        }
    }
    FClosing = true;
    Close();
}

void TfrmRightConvert::Dispatch(TMessage &Message)
{
    switch (Message.Msg) {
    case WM_CONVERT_PROGRESS: {
        // The latest value that waits wins; values above 100 are not positions.
        std::map<int, LPARAM> latest{{(int)Message.WParam, Message.LParam}};
        TakeQueuedProgress(Handle(), latest);
        LPARAM value = latest.rbegin()->second;
        if (value <= 100) pbProgress->SetPosition((int)value);
        if (FBarPaint.Due()) pbProgress->Update();
        return;
    }
    case WM_CONVERT_BUTTON:
        // A non-zero WParam enables the close button, and Update repaints it immediately.
        btnClose->SetEnabled(Message.WParam != 0);
        btnClose->Update();
        return;
    case WM_CONVERT_ERROR: {
        IPDFInterface *pdf = GetPDFInterface();
        // WParam is the row; if it has no entry, the error text gets an empty file name. Setting
        // FErrorShown stops FinishConversion from adding the generic error box.
        TFileInfo *entry = pdf ? pdf->GetProject()->Files()->GetFileInfo((int)Message.WParam) : nullptr;
        FErrorShown = true;
        String text = ConvertErrorText(Message.LParam, entry ? ExtractFileName(entry->Source()) : String());
        FBoxes.Add([text] { ShowMessageBox(text, 1, 1); });
        return;
    }
    case WM_CONVERT_DONE:
        ConvertDone(Message.LParam);
        return;
    }
    TSkinForm::Dispatch(Message);
}

void TfrmRightConvert::btnCloseClick(TObject *) { Close(); }

void TfrmRightConvert::btnHelpClick(TObject *) { ShowHelp(ProgramFolder + L"User Guide.chm::/index.htm"); }

void TfrmRightConvert::FormKeyDown(TObject *, WORD &Key, TShiftState)
{
    // Key is set to 0 so the key goes no further. Escape closes through FormCloseQuery, the same
    // way the close button does.
    if (Key == VK_ESCAPE) {
        Key = 0;
        Close();
    } else if (Key == VK_F1) {
        Key = 0;
        btnHelpClick(this);
    }
}

void TfrmRightConvert::FormCloseQuery(TObject *, bool &CanClose)
{
    // An idle close, or a close with no main window, goes ahead unasked. During a run the driver
    // is marked as closing and asked to cancel. If it refuses, the button and the closing flag are
    // restored and the window stays open.
    if (!Converting) return;
    IPDFInterface *pdf = GetPDFInterface();
    if (!pdf) return;
    pdf->GetConvert()->SetClosing(true);
    btnClose->SetEnabled(false);
    CanClose = pdf->CancelConvert();
    if (!CanClose) {
        btnClose->SetEnabled(true);
        pdf->GetConvert()->SetClosing(false);
    } else {
        Converting = false;
    }
}
