// Paperlark's main window: the file list (adding, unlocking, page selection, removing, ordering),
// the output folder, the conversion run with its live status cells, the help menu and closing.
// TfrmMainEx is the class the program creates; it brings the edition's widths, colours and fonts.
#pragma once
#include "ActnList.h"
#include "AppEvnts.h"
#include "ConvertClass.h"
#include "DeferredBoxes.h"
#include "ExtCtrls.h"
#include "FSButton.h"
#include "FSClasses.h"
#include "FSComCtrls.h"
#include "FSEdit.h"
#include "FSGroupBox.h"
#include "FSListBox.h"
#include "FSMenuStyle.h"
#include "FSPanel.h"
#include "FSRadioButton.h"
#include "FSSkinButton.h"
#include "ImgList.h"
#include "Menus.h"
#include "PDFInterface.h"
#include "ProductConfig.h"
#include "SkinForm.h"
#include <vector>

// Most entries the list takes.
constexpr int MaxFileCount = 200;
// Longest output path a batch accepts.
constexpr int MaxOutputPathLength = 235;
// The list's timer that is dropped (the system list's own edit timer).
constexpr UINT_PTR ListDroppedTimerId = 42;

// The edition's looks.
struct TEditionColors {
    TColor Odd, Even;
};

class TfrmMain : public TSkinForm, public IPDFInterface {
    VCL_CLASS(TfrmMain, TSkinForm)
public:
    explicit TfrmMain(TComponent *AOwner = nullptr);
    static void Publish(TClassPublisher &p);
    void BeforeDestruction() override;

    // ---- Components ----
    TFSPanel *pnlFiles = nullptr;
    TFSListView *lstFiles = nullptr;
    TImageList *imglstPassword = nullptr;
    TFSButton *btnSelPages = nullptr;
    TFSListBox *lstPages = nullptr;
    TFSButton *btnAdd = nullptr;
    TFSButton *btnDelete = nullptr;
    TFSButton *btnClear = nullptr;
    TImage *imgGuide = nullptr;
    TPopupMenu *pmFileList = nullptr;
    TMenuItem *pmiAdd = nullptr, *pmiRemove = nullptr, *pmiClear = nullptr, *pmiMoveUp = nullptr,
              *pmiMoveDown = nullptr, *pmiOpenPDF = nullptr, *pmiUnlock = nullptr;
    TFSMenuStyle *fsmnstyl = nullptr;
    TFSGroupBox *gbOutputSet = nullptr;
    TFSRadioButton *rdSource = nullptr;
    TFSRadioButton *rdCustom = nullptr;
    TFSButtonEdit *btnOutputPath = nullptr;
    TFSButton *btnBrower = nullptr;
    TFSButton *btnConvert = nullptr;
    // Windowless: it never takes the focus and draws only its glyph and caption.
    TFSSkinButton *btnHelp = nullptr;
    TPopupMenu *pmHelp = nullptr;
    TMenuItem *pmiHelp = nullptr, *pmiProductPage = nullptr, *pmiSupport = nullptr, *pmiUpdate = nullptr,
              *pmiAbout = nullptr;
    TFSButton *btnDebug = nullptr;
    TActionList *ActionList1 = nullptr;
    TAction *actDebug = nullptr;
    TApplicationEvents *AppEvt = nullptr;
    TFSTimer *fstmrStartup = nullptr;

    // ---- Fields ----
    TWndMethod OldListWindowProc;
    TPDFProj *Project = nullptr;
    TConvert *Converter = nullptr;
    bool Converting = false;
    bool ShowInfoTip = false;
    bool EditingPages = false;
    bool PagesRejected = false;
    int BalloonIndex = -1;
    // Boxes of the batch's messages, opened one at a time from the program's loop.
    TDeferredBoxes FBoxes;

    // ---- Virtual operations ----
    void PrepareOutputNames(bool All) override;
    virtual void CreateProject();
    virtual void CreateConverter();
    virtual void UpdateControls();
    virtual void RefreshStatusColumn();
    virtual void RefreshFileList();
    virtual void OpenItemFile(TFSListItem *Item, bool OpenSource);
    bool AddFile(const String &FileName) override;
    virtual TColor RowColor(int Index);
    virtual void SetColumnWidths(bool Narrow);
    virtual bool CanShowGuide();
    virtual void PlacePageButton(TFSListItem *Item);

    // ---- IPDFInterface ----
    TPDFProj *GetProject() override { return Project; }
    bool StartConvert(TPDFProj *AProject) override;
    bool CancelConvert() override;
    TConvert *GetConvert() override { return Converter; }
    TProductConfig *GetConfig() override { return ProductConfig; }
    bool AskPassword(TFileInfo *Entry) override;

    // ---- The file list ----
    void SetupMainWindow();
    bool CheckFileLimit();
    void AddFilesByDialog();
    // Sorted, added while the limit holds; the list is rebuilt when the count changed.
    void AddFiles(TStrings *Names);
    // The shell's drop: refused while converting or full (logged), the handle is always finished.
    void DropFiles(HDROP Drop);
    void Renumber();
    void RemoveSelected();
    void ClearAll();
    void MoveSelected(int Delta);
    void AskPasswordFor(TFSListItem *Item);
    String ExcelFolderName(int Index);
    // The status cell text of a finished output ("" when its output does not exist).
    String OutputDisplayName(int Index);
    TFileInfo *EntryOf(TFSListItem *Item) const;
    bool IsLocked(TFileInfo *Entry) const { return Entry && Entry->UserPass() && !Entry->CanConvert(); }
    bool IsFinished(TFileInfo *Entry) const;
    // Edited text of the page cell: stored, or refused with "sInvalidSelPages" (then false).
    bool ApplyPageText(TFSListItem *Item, String &Text);

    // ---- Conversion control ----
    void ConvertClick();
    bool CheckOutputPathLengths();
    void ClearOutFiles();

    // ---- Event handlers (form data binds them by name) ----
    void FormCreate(TObject *Sender);
    void FormShow(TObject *Sender);
    void FormCloseQuery(TObject *Sender, bool &CanClose);
    void FormKeyDown(TObject *Sender, WORD &Key, TShiftState Shift);
    void btnAddClick(TObject *Sender);
    void btnDeleteClick(TObject *Sender);
    void btnClearClick(TObject *Sender);
    void btnConvertClick(TObject *Sender);
    void btnSelPagesClick(TObject *Sender);
    void btnHelpClick(TObject *Sender);
    void btnBrowerClick(TObject *Sender);
    void btnOutputPathButtonClick(TObject *Sender);
    void btnOutputPathChange(TObject *Sender);
    void btnOutputPathClick(TObject *Sender);
    void rdSourceClick(TObject *Sender);
    void rdCustomClick(TObject *Sender);
    void lstPagesClick(TObject *Sender);
    void lstPagesExit(TObject *Sender);
    void lstFilesMouseDown(TObject *Sender, TMouseButton Button, TShiftState Shift, int X, int Y);
    void lstFilesMouseMove(TObject *Sender, TShiftState Shift, int X, int Y);
    void lstFilesKeyDown(TObject *Sender, WORD &Key, TShiftState Shift);
    void lstFilesSelectItem(TObject *Sender, TFSListItem *Item, bool Selected);
    void lstFilesEdited(TObject *Sender, TFSListItem *Item, String &S);
    void lstFilesInfoTip(TObject *Sender, TFSListItem *Item, String &InfoTip);
    void lstFilesDragOver(TObject *Sender, TObject *Source, int X, int Y, TDragState State, bool &Accept);
    void lstFilesDragDrop(TObject *Sender, TObject *Source, int X, int Y);
    void lstFilesCustomDrawSubItem(TFSCustomListView *Sender, TFSListItem *Item, int SubItem,
                                   TCustomDrawState State, bool &DefaultDraw);
    void lstFilesAdvancedCustomDrawSubItem(TFSCustomListView *Sender, TFSListItem *Item, int SubItem,
                                           TCustomDrawState State, TCustomDrawStage Stage, bool &DefaultDraw);
    void lstFilesAdvancedCustomDrawItem(TFSCustomListView *Sender, TFSListItem *Item, TCustomDrawState State,
                                        TCustomDrawStage Stage, bool &DefaultDraw);
    void pmFileListPopup(TObject *Sender);
    void pmHelpPopup(TObject *Sender);
    void pmiMenuClick(TObject *Sender);
    void actDebugExecute(TObject *Sender);
    void AppEvtException(TObject *Sender, Exception &E);
    void fstmrStartupTimer(TObject *Sender);
    void imgGuideClick(TObject *Sender);

protected:
    void Dispatch(TMessage &Message) override;
    void ListWindowProc(TMessage &Message);
    void EditionTweaks();
    void LoadGuidePicture();
    void MakeLockImages();
    void FillOutputControls();

    // Driver messages.
    void ConvertProgress(int Row, LPARAM Value);
    void ConvertError(int Row, LPARAM Code);
    void ConvertDone(int Row, LPARAM Code);
    void ConvertButton(WPARAM Enable);
    void SetStatusCell(int Row, const String &Text);
    TPaintThrottle FListPaint;

    // The page button's row (the selected one), or null.
    TFSListItem *PageRow() const;
    int LockWidth() const;
    bool OnLockArea(TFSListItem *Item, int X) const;
    int ColumnAt(int X) const;
    TRect CellRect(TFSListItem *Item, int Column) const;
};

// The class the program makes: edition widths, colours and fonts.
class TfrmMainEx : public TfrmMain {
    VCL_CLASS(TfrmMainEx, TfrmMain)
public:
    using TfrmMain::TfrmMain;
    static void Publish(TClassPublisher &p);

    void CreateConverter() override;
    TColor RowColor(int Index) override;
    void SetColumnWidths(bool Narrow) override;

    void FormCreateEx(TObject *Sender);
    void FormShowEx(TObject *Sender);
};

extern TfrmMainEx *frmMainEx;

// ---- Edition tables ----
TEditionColors EditionRowColors(int ProductID, bool Ex);
// Widths of columns 0 to 5.
std::vector<int> EditionColumnWidths(int ProductID, bool Ex, bool Narrow);
bool EditionShowsGuide(int ProductID);

// ---- Pieces kept apart so tests reach them ----
// MakeOutputName that also steps over names given earlier in the batch (any case): "name(i)".
String MakeBatchOutputName(const String &Source, const String &Folder, const String &Ext, bool UseFolder,
                           const std::vector<String> &Taken);
// The built-in texts of an engine error for a file name.
String ConvertErrorText(LPARAM Code, const String &FileName);
// "%s"-style language pattern with one argument, never raising.
String LangFormat(const String &Key, const TVarRecs &Args);

// The update check (the update window's launcher); unset it does nothing.
using TCheckProgramUpdateProc = bool (*)(TCustomForm *Owner, bool Manual, const String &ProductID,
                                         const String &Extra);
extern TCheckProgramUpdateProc CheckProgramUpdateProc;
