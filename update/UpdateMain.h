// The update window of both programs: checks for a newer version, shows what is new, downloads the
// installer with its progress, records it and hands over to it.
#pragma once
#include "ComCtrls.h"
#include "FSButton.h"
#include "FSClasses.h"
#include "FSPanel.h"
#include "SkinForm.h"
#include "SkyfetchMgr.h"
#include "StdCtrls.h"
#include "WebBrowser.h"

class TUpdateMainForm : public TSkinForm {
    VCL_CLASS(TUpdateMainForm, TSkinForm)
public:
    explicit TUpdateMainForm(TComponent *AOwner = nullptr);
    ~TUpdateMainForm() override;
    // The construction steps that need the form's controls (pages, task icon, the converter's
    // icon and double-buffered buttons), then OnCreate.
    void AfterConstruction() override;
    // Cancels the manager's transfers before anything of the window goes, so no handler runs later.
    void BeforeDestruction() override;
    static void Publish(TClassPublisher &p);

    TFSPanel *CheckPanel = nullptr;
    TLabel *lblProgressMsg = nullptr;
    TProgressBar *ProgressBar = nullptr;
    TFSButton *btnCancel = nullptr;
    TFSPanel *WhatNewPanel = nullptr;
    TWebBrowser *WhatNewWEB = nullptr;
    TFSButton *btnSetup = nullptr;
    TFSButton *btnCancel2 = nullptr;
    TFSPanel *InformationPanel = nullptr;
    TLabel *lblInformation = nullptr;
    TFSButton *btnClose = nullptr;

    TIdentList *Pages = nullptr;
    unsigned char CurrentPageNo = 0;
    TSkyfetchMgr *Manager = nullptr;
    String DownloadingText;
    String ProgressFormat;

    void SkinFormCreate(TObject *Sender);
    void SkinFormClose(TObject *Sender, TCloseAction &Action);
    void SkinFormDestroy(TObject *Sender);
    void btnCancelClick(TObject *Sender);
    void btnSetupClick(TObject *Sender);

    // A recorded installer newer than Version that passes the installer check is started at once;
    // one that fails it is forgotten. Otherwise the answer is asked for (marquee on page 1).
    void BeginCheck(const String &ProductNumber, const String &Version, const String &ThirdText);
    void CheckDone(TObject *Task, unsigned char Status, TUpdateResponse *Response);
    void ShowCheckResult(TUpdateResponse *Response);
    void StartDownload();
    void DownloadProgress(TObject *Client, int64_t Position, int64_t Total);
    void DownloadDone(TObject *Task, unsigned char Status, const String &FileName);
    // Hands over to the installer and ends the application. False, with nothing started, when the
    // main window refuses to close (work in progress) or the installer cannot be started (reported).
    bool RunSetup(const String &FileName);

    void RegisterPage(int PageNo, TControl *Page);
    void ShowPage(int PageNo);
    TControl *CurrentPage() const { return PageControl(CurrentPageNo); }
    TControl *PageControl(int PageNo) const;

private:
    void StopMarquee();
    void DownloadFailed();
};

// The window in use; cleared when it is destroyed.
extern TUpdateMainForm *UpdateMainForm;
// Set by the stand-alone updater before it makes the window: no separate small icon, plain
// buttons, and a check that finds nothing new shows its page instead of closing the window.
extern bool UpdateWindowStandalone;

// The parameters of the installer: "/SILENT /DIR="<folder>"" with the folder without its trailing
// backslash (a backslash before the closing quote would escape it), a root as "C:\.".
String SetupParameters(const String &ProgramFolder);
