/*
 * Runs the update window through three pages kept in Pages by number: 1 for the marquee and
 * download progress, 2 for the news with the setup button, and 3 for a plain message. BeginCheck
 * either starts a recorded installer or asks Manager for the answer. CheckDone and ShowCheckResult
 * choose the page. StartDownload queues the installer, DownloadProgress feeds the bar, and
 * DownloadDone records the file before RunSetup hands over. Closing always frees the form, and its
 * OnDestroy clears UpdateMainForm.
 */
#include "UpdateMain.h"
#include "FSCommon.h"
#include "InstallerCheck.h"
#include "UpdateTexts.h"
#include "UpdateUtils.h"
#include "UpdateVersion.h"
#include "WideFileUtils.h"
#ifdef UPDATE_HAVE_LANGMGR
#include "MultiLang.h"
#endif
#include <climits>

TUpdateMainForm *UpdateMainForm = nullptr;
bool UpdateWindowStandalone = false;

namespace {

const bool kRegistered = [] {
    RegisterClasses({TUpdateMainForm::StaticClass()});
    return true;
}();

} // namespace

String SetupParameters(const String &ProgramFolder)
{
    String folder = ProgramFolder;
    while (folder.size() > 1 && folder.back() == L'\\') folder.pop_back();
    // Example: "C:\\" trims to "C:", which becomes "C:\." so that the quoted folder neither ends
    // in a backslash nor reads as the drive's current folder.
    if (folder.size() == 2 && folder[1] == L':') folder += L"\\.";
    return Format(L"/SILENT /DIR=\"%s\"", {folder});
}

TUpdateMainForm::TUpdateMainForm(TComponent *AOwner) : TSkinForm(AOwner) {}

// Manager and Pages are created in AfterConstruction and owned by the form. BeforeDestruction has
// already cancelled Manager's transfers by this point.
TUpdateMainForm::~TUpdateMainForm()
{
    delete Manager;
    delete Pages;
}

void TUpdateMainForm::Publish(TClassPublisher &p)
{
    p.Field(L"CheckPanel", &TUpdateMainForm::CheckPanel);
    p.Field(L"lblProgressMsg", &TUpdateMainForm::lblProgressMsg);
    p.Field(L"ProgressBar", &TUpdateMainForm::ProgressBar);
    p.Field(L"btnCancel", &TUpdateMainForm::btnCancel);
    p.Field(L"WhatNewPanel", &TUpdateMainForm::WhatNewPanel);
    p.Field(L"WhatNewWEB", &TUpdateMainForm::WhatNewWEB);
    p.Field(L"btnSetup", &TUpdateMainForm::btnSetup);
    p.Field(L"btnCancel2", &TUpdateMainForm::btnCancel2);
    p.Field(L"InformationPanel", &TUpdateMainForm::InformationPanel);
    p.Field(L"lblInformation", &TUpdateMainForm::lblInformation);
    p.Field(L"btnClose", &TUpdateMainForm::btnClose);
    p.Method(L"SkinFormCreate", &TUpdateMainForm::SkinFormCreate);
    p.Method(L"SkinFormClose", &TUpdateMainForm::SkinFormClose);
    p.Method(L"SkinFormDestroy", &TUpdateMainForm::SkinFormDestroy);
    p.Method(L"btnCancelClick", &TUpdateMainForm::btnCancelClick);
    p.Method(L"btnSetupClick", &TUpdateMainForm::btnSetupClick);
}

void TUpdateMainForm::AfterConstruction()
{
    if (!FormDataRead()) InitFormData();
    SetTaskIcon(true);
    ModalOwner = false;
    // Manager and Pages must exist before any page is registered. ShowPage(1) then shows the check
    // panel because CurrentPageNo starts at 0, which no page uses.
    Manager = new TSkyfetchMgr();
    Pages = new TIdentList();
    RegisterPage(1, CheckPanel);
    RegisterPage(2, WhatNewPanel);
    RegisterPage(3, InformationPanel);
    ShowPage(1);
    if (ProgressBar) ProgressBar->SetDoubleBuffered(true);
    if (!UpdateWindowStandalone) {
        if (HICON icon = static_cast<HICON>(
                LoadImageW(GetModuleHandleW(nullptr), L"QSSkyfetch", IMAGE_ICON, 16, 16, LR_DEFAULTCOLOR)))
            Icon()->SetHandle(icon);
        for (TFSButton *b : {btnCancel, btnSetup, btnCancel2, btnClose})
            if (b) b->SetDoubleBuffered(true);
    }
    // Inherited last, so OnCreate (SkinFormCreate) runs with the controls, the manager and the
    // pages already in place.
    inherited::AfterConstruction();
}

void TUpdateMainForm::BeforeDestruction()
{
    if (Manager) Manager->CancelAll();
    inherited::BeforeDestruction();
}

void TUpdateMainForm::SkinFormCreate(TObject *)
{
#ifdef UPDATE_HAVE_LANGMGR
    LangMgrTranslateForm(this);
#endif
}

void TUpdateMainForm::SkinFormClose(TObject *, TCloseAction &Action) { Action = caFree; }

void TUpdateMainForm::SkinFormDestroy(TObject *)
{
    if (UpdateMainForm == this) UpdateMainForm = nullptr;
}

void TUpdateMainForm::btnCancelClick(TObject *) { Close(); }

void TUpdateMainForm::btnSetupClick(TObject *) { StartDownload(); }

void TUpdateMainForm::BeginCheck(const String &ProductNumber, const String &Version, const String &ThirdText)
{
    // A downloaded installer recorded earlier: newer by number, and still the file that was checked.
    const String recorded = ReadDownloadedVersion();
    if (IsNewerVersion(recorded, Version)) {
        const String setup = ReadDownloadedSetupFile();
        if (!setup.empty() && WideFileExists(setup)) {
            String error;
            if (CheckDownloadedInstaller(setup, error)) {
                // A started installer ends the application. When RunSetup declines, the window
                // closes and no check is made.
                if (!RunSetup(setup)) Close();
                return;
            }
            WriteDownloadedUpdate(String(), String());   // rejected (and deleted): check again
        }
    }
    const String pattern = GetUpdateUrl();
    String url, error;
    // A missing or unformattable URL pattern is reported as a bad configuration, and no fetch is
    // queued.
    if (pattern.empty() || !FormatUpdateUrl(pattern, ProductNumber, Version, ThirdText, url, error)) {
        MessageBoxByIcon(nullptr, UpdateText(INF_SkyfetchConfigInvalid), MB_ICONERROR);
        Close();
        return;
    }
    lblProgressMsg->SetCaption(UpdateText(INF_UpdateConnectServer));
    Manager->CheckForUpdate(url, TUpdateCheckEvent(this, &TUpdateMainForm::CheckDone));
    ProgressBar->SetMarqueeInterval(100);
    ProgressBar->SetStyle(pbstMarquee);
    HWND bar = ProgressBar->Handle();
    // The PBS_MARQUEE style bit and PBM_SETMARQUEE (on, 100 ms) are also set directly on the bar's
    // handle, alongside the style property.
    SetWindowLongW(bar, GWL_STYLE, GetWindowLongW(bar, GWL_STYLE) | PBS_MARQUEE);
    SendMessageW(bar, PBM_SETMARQUEE, 1, 100);
}

void TUpdateMainForm::StopMarquee()
{
    // The style property stays marquee; without the bit the bar ignores the message.
    HWND bar = ProgressBar->Handle();
    SetWindowLongW(bar, GWL_STYLE, GetWindowLongW(bar, GWL_STYLE) & ~LONG(PBS_MARQUEE));
    SendMessageW(bar, PBM_SETMARQUEE, 1, 100);
}

void TUpdateMainForm::CheckDone(TObject *, unsigned char Status, TUpdateResponse *Response)
{
    StopMarquee();
    // Status 2 and a missing response both end on page 3 with the network-failure text.
    if (Status == 1 && Response) {
        ShowCheckResult(Response);
        return;
    }
    lblInformation->SetCaption(UpdateText(INF_UpdateFaildToDownladXML));
    ShowPage(3);
}

void TUpdateMainForm::ShowCheckResult(TUpdateResponse *Response)
{
    const bool newer = !Response->ExeUrl.empty();
    btnSetup->SetEnabled(newer);
    if (newer) {
        btnSetup->SetVisible(true);
        ShowPage(2);
        Show();
        HWND window = Handle();
        const String body = NewVersionBody(Response->WhatsNewHtml());
        WhatNewWEB->LoadHtml(body);
        // The load waits in a message loop: the window may have been closed meanwhile.
        if (!IsWindow(window)) return;
        Repaint();
        return;
    }
    lblInformation->SetCaption(UpdateText(INF_UpdateLastVersion));
    ShowPage(3);
    // An automatic check that found nothing closes its never-shown window; a manual check or the
    // stand-alone updater keeps page 3 on screen.
    if (!Showing() && !UpdateWindowStandalone) Close();
}

void TUpdateMainForm::StartDownload()
{
    // Without an installer URL there is nothing to fetch, so the window simply closes.
    if (Manager->Response->ExeUrl.empty()) {
        Close();
        return;
    }
    // Both texts are looked up once here so that each progress event can rebuild the caption.
    DownloadingText = UpdateText(INF_UpdateDownloading);
    ProgressFormat = UpdateText(INF_DownloadingPercent);
    lblProgressMsg->SetCaption(DownloadingText);
    const bool queued = Manager->DownloadUpdate(THttpFileDoneEvent(this, &TUpdateMainForm::DownloadDone),
                                                THTTPProgressEvent(this, &TUpdateMainForm::DownloadProgress));
    ShowPage(1);
    // Nothing queued would leave "Downloading..." for ever: report it as the failed download it is.
    if (!queued) DownloadFailed();
}

void TUpdateMainForm::DownloadProgress(TObject *, int64_t Position, int64_t Total)
{
    if (Total > 0)
        lblProgressMsg->SetCaption(DownloadingText +
                                   Format(ProgressFormat, {FormatByteSize(Position), FormatByteSize(Total)}));
    // The bar counts in int: sizes past its range go in by a common factor.
    int64_t scale = 1;
    while (Total / scale > INT_MAX) scale *= 1024;
    // Example: a Total of 5,368,709,120 exceeds INT_MAX, so scale becomes 1024 and the bar's
    // maximum is 5,242,880.
    ProgressBar->SetMax(static_cast<int>(Total / scale));
    ProgressBar->SetPosition(static_cast<int>(Position / scale));
}

void TUpdateMainForm::DownloadDone(TObject *, unsigned char Status, const String &FileName)
{
    if (Status != 1) {
        DownloadFailed();
        return;
    }
    // Recorded before starting, so if setup does not start now, the next BeginCheck finds this
    // installer and can offer it again without downloading.
    WriteDownloadedUpdate(Manager->Response->LatestVersion(), FileName);
    RunSetup(FileName);
}

void TUpdateMainForm::DownloadFailed()
{
    MessageBoxByIcon(Handle(), UpdateText(INF_DownloadUpdateFileFail), MB_ICONERROR);
}

bool TUpdateMainForm::RunSetup(const String &FileName)
{
    // Ending the application skips its main window's own closing: ask it first (a batch may run).
    TCustomForm *main = Application ? Application->MainForm() : nullptr;
    if (main && main != this && !main->CloseQuery()) return false;
    WideMoveFileEx(FileName, String(), MOVEFILE_DELAY_UNTIL_REBOOT);
    const String parameters = SetupParameters(WideExtractFilePath(WideParamStr(0)));
    // ShellExecute reports failure with a value of 32 or less.
    if (WideShellExecute(nullptr, L"open", FileName, parameters, String(), SW_SHOWNORMAL) <= 32) {
        MessageBoxByIcon(HandleAllocated() ? WindowHandle() : nullptr, UpdateText(INF_RunSetupFail), MB_ICONERROR);
        return false;
    }
    // Terminate only asks the application to end; Close also frees this window.
    if (Application) Application->Terminate();
    Close();
    return true;
}

void TUpdateMainForm::RegisterPage(int PageNo, TControl *Page)
{
    // A missing control is skipped, which leaves its page number unregistered, so showing that
    // number shows nothing.
    if (!Page) return;
    Pages->Add(PageNo, Page);
    Page->SetVisible(false);
}

TControl *TUpdateMainForm::PageControl(int PageNo) const
{
    return Pages ? static_cast<TControl *>(Pages->FindObject(PageNo)) : nullptr;
}

void TUpdateMainForm::ShowPage(int PageNo)
{
    if (PageNo == CurrentPageNo) return;
    TControl *old = CurrentPage();
    CurrentPageNo = static_cast<unsigned char>(PageNo);
    // The new page is shown and raised before the old one is hidden. An unregistered number still
    // hides the old page.
    if (TControl *page = CurrentPage()) {
        page->SetVisible(true);
        page->BringToFront();
    }
    if (old) old->SetVisible(false);
}
