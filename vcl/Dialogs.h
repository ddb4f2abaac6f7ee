// The system's common dialogs: the Open dialog and the folder dialog, each through one replaceable
// function (tests swap them: both are modal).
#pragma once
#include "Controls.h"
#include "StringList.h"
#include <commdlg.h>
#include <cderr.h>
#include <functional>
#include <shlobj.h>

VCL_ENUM(TOpenOption, ofReadOnly, ofOverwritePrompt, ofHideReadOnly, ofNoChangeDir, ofShowHelp, ofNoValidate,
         ofAllowMultiSelect, ofExtensionDifferent, ofPathMustExist, ofFileMustExist, ofCreatePrompt, ofShareAware,
         ofNoReadOnlyReturn, ofNoTestFileCreate, ofNoNetworkButton, ofNoLongNames, ofOldStyleDialog,
         ofNoDereferenceLinks, ofEnableIncludeNotify, ofEnableSizing, ofDontAddToRecent, ofForceShowHidden)
using TOpenOptions = TSet<TOpenOption>;

enum TSelectDirExtOpt { sdNewFolder, sdShowEdit, sdShowShares, sdNewUI, sdShowFiles, sdValidateDir };
using TSelectDirExtOpts = TSet<TSelectDirExtOpt>;

// GetOpenFileNameW: true when the user confirmed; otherwise Error is CommDlgExtendedError().
extern std::function<bool(OPENFILENAMEW &Ofn, DWORD &Error)> GetOpenFileNameHook;
// SHBrowseForFolderW: the chosen folder (the caller frees it with CoTaskMemFree), or nullptr.
extern std::function<PIDLIST_ABSOLUTE(BROWSEINFOW &Info)> BrowseForFolderHook;

class TCommonDialog : public TComponent {
    VCL_CLASS(TCommonDialog, TComponent)
public:
    using TComponent::TComponent;
    static void Publish(TClassPublisher &p);
    // Owned by the active form's window (else the application's main window).
    bool Execute();
    virtual bool Execute(HWND ParentWnd) = 0;
    int HelpContext() const { return FHelpContext; }
    void SetHelpContext(int Value) { FHelpContext = Value; }
    TNotifyEvent OnShow;
    TNotifyEvent OnClose;

private:
    int FHelpContext = 0;
};

// The Open dialog. With ofAllowMultiSelect Files holds every chosen path; FileName the first.
// The name buffer holds 200 long paths from the start and grows when the system asks for more.
class TOpenDialog : public TCommonDialog {
    VCL_CLASS(TOpenDialog, TCommonDialog)
public:
    explicit TOpenDialog(TComponent *AOwner = nullptr);
    ~TOpenDialog() override;
    static void Publish(TClassPublisher &p);
    using TCommonDialog::Execute;
    bool Execute(HWND ParentWnd) override;

    // Added to names typed without one ("pdf" or ".pdf").
    String DefaultExt() const { return FDefaultExt; }
    void SetDefaultExt(const String &Value) { FDefaultExt = Value; }
    String FileName() const { return FFileName; }
    void SetFileName(const String &Value) { FFileName = Value; }
    TStrings *Files() const { return FFiles; }
    // "Description|*.ext|Description|*.a;*.b".
    String Filter() const { return FFilter; }
    void SetFilter(const String &Value) { FFilter = Value; }
    int FilterIndex() const { return FFilterIndex; }
    void SetFilterIndex(int Value) { FFilterIndex = Value; }
    String InitialDir() const { return FInitialDir; }
    void SetInitialDir(const String &Value) { FInitialDir = Value; }
    TOpenOptions Options() const { return FOptions; }
    void SetOptions(TOpenOptions Value) { FOptions = Value; }
    String Title() const { return FTitle; }
    void SetTitle(const String &Value) { FTitle = Value; }

private:
    TStringList *FFiles;
    String FDefaultExt, FFileName, FFilter, FInitialDir, FTitle;
    int FFilterIndex = 1;
    TOpenOptions FOptions{ofHideReadOnly, ofEnableSizing};
};

// The folder dialog: Caption above the tree, Root its top ("" the desktop), Directory the folder
// it starts in (when it exists) and the chosen one. sdNewUI the resizable dialog, sdNewFolder
// its new-folder button, sdShowEdit an edit box. True when the user chose a folder.
bool SelectDirectory(const String &Caption, const String &Root, String &Directory,
                     TSelectDirExtOpts Options = {sdNewUI}, TWinControl *Parent = nullptr);
