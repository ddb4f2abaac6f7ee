/*
 * Main window of the converter. It mirrors the project's file entries in the list view, lets the
 * user add, remove, reorder and unlock entries and choose their pages, and starts or cancels the
 * conversion driver. The driver answers with posted WM_CONVERT_* messages, which Dispatch routes
 * to ConvertProgress, ConvertError, ConvertDone and ConvertButton; boxes raised there go through
 * FBoxes, so they never open inside another modal loop. List rows match entries by index, so every
 * change to the entries is followed by RefreshFileList or Renumber. TfrmMainEx replaces the
 * driver, row colours and column widths through the virtual CreateConverter, RowColor and
 * SetColumnWidths.
 */
#include "MainForm.h"
#include "AppLink.h"
#include "DeferredBoxes.h"
#include "Dialogs.h"
#include "MultLanguage.h"
#include "PdfUtils.h"
#include "Seams.h"
#include "uAbout.h"
#include "uBalloon.h"
#include "uPassword.h"
#include <algorithm>
#include <commctrl.h>

TfrmMainEx *frmMainEx = nullptr;
TCheckProgramUpdateProc CheckProgramUpdateProc = nullptr;

// Null until frmMainEx is assigned; BeforeDestruction clears it again.
IPDFInterface *GetPDFInterface() { return frmMainEx ? static_cast<IPDFInterface *>(frmMainEx) : nullptr; }

// ---- Edition tables ---------------------------------------------------------------------------

TEditionColors EditionRowColors(int ProductID, bool Ex)
{
    // Only product 533 in the Ex layout gets a different first colour; every other case uses the
    // same pair.
    if (Ex && ProductID == 533) return {TColor(0xFFF1EA), TColor(0xFFFFFF)};
    return {TColor(0xFFF8F1), TColor(0xFFFFFF)};
}

std::vector<int> EditionColumnWidths(int ProductID, bool Ex, bool Narrow)
{
    std::vector<int> w;
    // Six widths, one per column. With Narrow the third column shrinks, so the plain layout
    // becomes {45, 165, 52, 85, 105, 178}.
    if (!Ex)
        w = {45, 165, 70, 85, 105, 178};
    else if (ProductID == 533)
        w = {45, 185, 70, 75, 100, 150};
    else
        w = {45, 185, 70, 75, 100, 145};
    if (Narrow) w[2] = 52;
    return w;
}

bool EditionShowsGuide(int ProductID)
{
    // The guide is hidden for the listed IDs. 417, which the form uses when there are no settings,
    // is among them, so without settings the guide never shows.
    static const int NoGuide[] = {417, 485, 486, 509, 524, 533, 534, 536, 551};
    return std::find(std::begin(NoGuide), std::end(NoGuide), ProductID) == std::end(NoGuide);
}

// ---- Texts ------------------------------------------------------------------------------------

String LangFormat(const String &Key, const TVarRecs &Args) { return FormatLangPattern(GetLangText(Key), Args); }

String ConvertErrorText(LPARAM Code, const String &FileName)
{
    // Only these two codes get their own text, naming the file; any other code gets the general
    // text.
    if (Code == 864) return L"Reading error! You need to remove \"" + FileName + L"\" from the file list.";
    if (Code == 896) return L"Writing error! You need to remove \"" + FileName + L"\" from the file list.";
    return L"An unknown error occurred to this PDF file";
}

static void InfoBox(const String &Text) { ShowMessageBox(Text, 1, 1); }

// ---- Output names -----------------------------------------------------------------------------

static bool NameTaken(const String &Path, const std::vector<String> &Taken)
{
    // A name counts as taken when a file or folder with it exists, or when this batch has already
    // handed it out (compared without regard to case).
    if (FileExists(Path) || DirectoryExists(Path)) return true;
    for (const String &t : Taken)
        if (SameText(t, Path)) return true;
    return false;
}

String MakeBatchOutputName(const String &Source, const String &Folder, const String &Ext, bool UseFolder,
                           const std::vector<String> &Taken)
{
    // The first name is kept when no earlier entry of this batch was given it; only the numbered
    // names are also checked against the disk.
    String result = MakeOutputName(Source, Folder, Ext, UseFolder);
    // HTML and Excel outputs each get their own folder, so for these the numbered candidate is a
    // folder holding the file.
    bool folderKind = Ext == L".html" || IsExcelOutputExt(Ext);
    auto clash = [&](const String &out) {
        for (const String &t : Taken)
            if (SameText(t, out)) return true;
        return false;
    };
    if (!clash(result)) return result;
    // The numbered names sit next to the source, or in the custom folder when one is in use and
    // set.
    String base = UseFolder && !Folder.empty() ? IncludeSlash(Folder) + ExtractFileName(Source) : Source;
    String stem = ChangeFileExt(base, L"");
    for (int i = 1; i < INT_MAX; ++i) {
        if (!folderKind) {
            // "C:\in\a.pdf" with ".docx" tries "C:\in\a(1).docx", then "C:\in\a(2).docx", and so
            // on.
            String candidate = stem + L"(" + IntToStr(i) + L")" + Ext;
            if (!NameTaken(candidate, Taken)) return candidate;
        } else {
            String dir = Trim(stem) + L"(" + IntToStr(i) + L")";
            // For ".html" the second try is "C:\in\a(2)\index.html"; a candidate counts only when
            // no folder or file with its folder's name exists yet.
            String candidate = Ext == L".html" ? dir + L"\\index.html" : dir + L"\\Sheet" + Ext;
            if (!DirectoryExists(dir) && !FileExists(dir) && !clash(candidate)) return candidate;
        }
    }
    // Reached only when every number up to INT_MAX is taken.
    return result;
}

// ---- TfrmMain ---------------------------------------------------------------------------------

TfrmMain::TfrmMain(TComponent *AOwner) : TSkinForm(AOwner) {}

// Binds the names used in the form's resource to fields and handlers, so each name must match the
// resource exactly.
void TfrmMain::Publish(TClassPublisher &p)
{
    p.Field(L"pnlFiles", &TfrmMain::pnlFiles);
    p.Field(L"lstFiles", &TfrmMain::lstFiles);
    p.Field(L"imglstPassword", &TfrmMain::imglstPassword);
    p.Field(L"btnSelPages", &TfrmMain::btnSelPages);
    p.Field(L"lstPages", &TfrmMain::lstPages);
    p.Field(L"btnAdd", &TfrmMain::btnAdd);
    p.Field(L"btnDelete", &TfrmMain::btnDelete);
    p.Field(L"btnClear", &TfrmMain::btnClear);
    p.Field(L"imgGuide", &TfrmMain::imgGuide);
    p.Field(L"pmFileList", &TfrmMain::pmFileList);
    p.Field(L"pmiAdd", &TfrmMain::pmiAdd);
    p.Field(L"pmiRemove", &TfrmMain::pmiRemove);
    p.Field(L"pmiClear", &TfrmMain::pmiClear);
    p.Field(L"pmiMoveUp", &TfrmMain::pmiMoveUp);
    p.Field(L"pmiMoveDown", &TfrmMain::pmiMoveDown);
    p.Field(L"pmiOpenPDF", &TfrmMain::pmiOpenPDF);
    p.Field(L"pmiUnlock", &TfrmMain::pmiUnlock);
    p.Field(L"fsmnstyl", &TfrmMain::fsmnstyl);
    p.Field(L"gbOutputSet", &TfrmMain::gbOutputSet);
    p.Field(L"rdSource", &TfrmMain::rdSource);
    p.Field(L"rdCustom", &TfrmMain::rdCustom);
    p.Field(L"btnOutputPath", &TfrmMain::btnOutputPath);
    p.Field(L"btnBrower", &TfrmMain::btnBrower);
    p.Field(L"btnConvert", &TfrmMain::btnConvert);
    p.Field(L"btnHelp", &TfrmMain::btnHelp);
    p.Field(L"pmHelp", &TfrmMain::pmHelp);
    p.Field(L"pmiHelp", &TfrmMain::pmiHelp);
    p.Field(L"pmiProductPage", &TfrmMain::pmiProductPage);
    p.Field(L"pmiSupport", &TfrmMain::pmiSupport);
    p.Field(L"pmiUpdate", &TfrmMain::pmiUpdate);
    p.Field(L"pmiAbout", &TfrmMain::pmiAbout);
    p.Field(L"btnDebug", &TfrmMain::btnDebug);
    p.Field(L"ActionList1", &TfrmMain::ActionList1);
    p.Field(L"actDebug", &TfrmMain::actDebug);
    p.Field(L"AppEvt", &TfrmMain::AppEvt);
    p.Field(L"fstmrStartup", &TfrmMain::fstmrStartup);

    p.Method(L"FormCreate", &TfrmMain::FormCreate);
    p.Method(L"FormShow", &TfrmMain::FormShow);
    p.Method(L"FormCloseQuery", &TfrmMain::FormCloseQuery);
    p.Method(L"FormKeyDown", &TfrmMain::FormKeyDown);
    p.Method(L"btnAddClick", &TfrmMain::btnAddClick);
    p.Method(L"btnDeleteClick", &TfrmMain::btnDeleteClick);
    p.Method(L"btnClearClick", &TfrmMain::btnClearClick);
    p.Method(L"btnConvertClick", &TfrmMain::btnConvertClick);
    p.Method(L"btnSelPagesClick", &TfrmMain::btnSelPagesClick);
    p.Method(L"btnHelpClick", &TfrmMain::btnHelpClick);
    p.Method(L"btnBrowerClick", &TfrmMain::btnBrowerClick);
    p.Method(L"btnOutputPathButtonClick", &TfrmMain::btnOutputPathButtonClick);
    p.Method(L"btnOutputPathChange", &TfrmMain::btnOutputPathChange);
    p.Method(L"btnOutputPathClick", &TfrmMain::btnOutputPathClick);
    p.Method(L"rdSourceClick", &TfrmMain::rdSourceClick);
    p.Method(L"rdCustomClick", &TfrmMain::rdCustomClick);
    p.Method(L"lstPagesClick", &TfrmMain::lstPagesClick);
    p.Method(L"lstPagesExit", &TfrmMain::lstPagesExit);
    p.Method(L"lstFilesMouseDown", &TfrmMain::lstFilesMouseDown);
    p.Method(L"lstFilesMouseMove", &TfrmMain::lstFilesMouseMove);
    p.Method(L"lstFilesKeyDown", &TfrmMain::lstFilesKeyDown);
    p.Method(L"lstFilesSelectItem", &TfrmMain::lstFilesSelectItem);
    p.Method(L"lstFilesEdited", &TfrmMain::lstFilesEdited);
    p.Method(L"lstFilesInfoTip", &TfrmMain::lstFilesInfoTip);
    p.Method(L"lstFilesDragOver", &TfrmMain::lstFilesDragOver);
    p.Method(L"lstFilesDragDrop", &TfrmMain::lstFilesDragDrop);
    p.Method(L"lstFilesCustomDrawSubItem", &TfrmMain::lstFilesCustomDrawSubItem);
    p.Method(L"lstFilesAdvancedCustomDrawSubItem", &TfrmMain::lstFilesAdvancedCustomDrawSubItem);
    p.Method(L"lstFilesAdvancedCustomDrawItem", &TfrmMain::lstFilesAdvancedCustomDrawItem);
    p.Method(L"pmFileListPopup", &TfrmMain::pmFileListPopup);
    p.Method(L"pmHelpPopup", &TfrmMain::pmHelpPopup);
    p.Method(L"pmiMenuClick", &TfrmMain::pmiMenuClick);
    p.Method(L"actDebugExecute", &TfrmMain::actDebugExecute);
    p.Method(L"AppEvtException", &TfrmMain::AppEvtException);
    p.Method(L"fstmrStartupTimer", &TfrmMain::fstmrStartupTimer);
    p.Method(L"imgGuideClick", &TfrmMain::imgGuideClick);
}

void TfrmMain::BeforeDestruction()
{
    // The settings keep the output format; the driver goes before the project it works on.
    if (ProductConfig && Project) ProductConfig->OutFormat = Project->GetOutFormat();
    if (Converter) {
        // The driver is detached from the window first, so it has no target for messages while it
        // is freed.
        Converter->SetTargetWnd(nullptr);
        Converter->Free();
        Converter = nullptr;
    }
    if (Project) {
        Project->Free();
        Project = nullptr;
    }
    if (frmMainEx == this) frmMainEx = nullptr;
    TSkinForm::BeforeDestruction();
}

// ---- Set-up -----------------------------------------------------------------------------------

void TfrmMain::FormCreate(TObject *)
{
    // Uses the application's title, or an empty caption when there is no Application.
    SetCaption(Application ? Application->Title() : String());
    SetPosition(poScreenCenter);
    SetupMainWindow();
}

// Order matters: the project must exist before the driver, which is built on it, and the window
// handle must exist before the driver and FBoxes are given it.
void TfrmMain::SetupMainWindow()
{
    BalloonIndex = -1;
    if (Application) Application->SetHintPause(0);
    // The debug button shows only when "Debug.txt" lies in the program folder.
    if (btnDebug) btnDebug->SetVisible(FileExists(ProgramFolder + L"Debug.txt"));
    DragAcceptFiles(Handle(), TRUE);
    SetColumnWidths(false);

    lstFiles->OnAdvancedCustomDraw = {};
    // On Windows major version 6 the advanced draw handlers are removed; lstFilesCustomDrawSubItem
    // then sets the row brush itself.
    if (WindowsMajorVersion() == 6) {
        lstFiles->OnAdvancedCustomDrawSubItem = {};
        lstFiles->OnAdvancedCustomDrawItem = {};
    }
    // The list's own window procedure is kept so that ListWindowProc can pass every message on to
    // it.
    OldListWindowProc = lstFiles->WindowProc;
    lstFiles->WindowProc = MakeMethod(this, &TfrmMain::ListWindowProc);

    // The page picker needs two entries, "All" and one that opens the page editor; they are
    // rebuilt when the resource gives fewer than two.
    if (lstPages->Items()->Count() < 2) {
        lstPages->Items()->Clear();
        lstPages->Items()->Add(L"All");
        lstPages->Items()->Add(String());
    }
    String selPages = GetLangText(L"sSelPages");
    if (!selPages.empty()) lstPages->Items()->SetString(1, selPages);
    // Button and picker become children of the list, so the list-client coordinates from CellRect
    // place them directly.
    btnSelPages->SetParent(lstFiles);
    lstPages->SetParent(lstFiles);

    TranslateForm(this);
    // Emptied after translation, so a translated caption never shows on the convert button.
    btnConvert->SetCaption(String());

    CreateProject();
    FillOutputControls();
    CreateConverter();
    Converter->SetTargetWnd(Handle());
    FBoxes.SetWindow(Handle());
    MakeLockImages();
    EditionTweaks();
    LoadGuidePicture();
    UpdateControls();
}

void TfrmMain::FillOutputControls()
{
    // OnChange is detached while the saved folder is filled in; otherwise btnOutputPathChange
    // would run, switch to the custom folder and clear every output name.
    TNotifyEvent change = btnOutputPath->OnChange;
    btnOutputPath->OnChange = {};
    if (ProductConfig) {
        btnOutputPath->SetText(ProductConfig->CustomDir);
        if (ProductConfig->CustomPath)
            rdCustom->SetChecked(true);
        else
            rdSource->SetChecked(true);
    }
    btnOutputPath->OnChange = change;
}

// Fuchsia is the mask colour, so it comes out transparent. The image order 0 closed, 1 open
// matches the image index RefreshFileList gives by CanConvert.
void TfrmMain::MakeLockImages()
{
    // Two 13 x 23 locks drawn here: 0 closed (red), 1 open (green).
    imglstPassword->SetSize(13, 23);
    imglstPassword->Clear();
    for (int open = 0; open < 2; ++open) {
        TBitmap bmp;
        bmp.SetSize(13, 23);
        TCanvas *c = bmp.Canvas();
        c->Brush()->SetColor(clFuchsia);
        c->FillRect(TRect(0, 0, 13, 23));
        TColor body = open ? TColor(0x2E9E3C) : TColor(0x2F2FC8);
        // Shackle: a ring whose lower half the body covers; the open one stands to the right.
        c->Pen()->SetColor(TColor(0x6E6E6E));
        c->Pen()->SetWidth(2);
        c->Brush()->SetStyle(bsClear);
        int dx = open ? 3 : 0;
        // The ring spans y 3 to 15 and the body starts at y 10, so only the ring's upper part
        // shows; dx moves the open shackle 3 pixels right.
        c->Ellipse(3 + dx, 3, 10 + dx, 15);
        c->Pen()->SetWidth(1);
        c->Brush()->SetStyle(bsSolid);
        c->Brush()->SetColor(body);
        c->Pen()->SetColor(body);
        c->Rectangle(1, 10, 12, 19);
        // Three white pixels in column 6 form the keyhole.
        for (int y = 13; y <= 15; ++y) c->SetPixels(6, y, clWhite);
        imglstPassword->AddMasked(&bmp, clFuchsia);
    }
}

void TfrmMain::EditionTweaks()
{
    gbOutputSet->SetTransparent(true);
    // 417 stands in as the product when there are no settings.
    int pid = ProductConfig ? ProductConfig->ProductID : 417;
    if (pid == 418) {
        // Product 418 gets no lock images, the menu style, a trimmed browse caption anchored
        // top-right, and a 480-pixel output group.
        imglstPassword->Clear();
        fsmnstyl->SetActive(true);
        btnBrower->SetCaption(Trim(btnBrower->Caption()));
        btnBrower->SetAnchors(TAnchors{akTop, akRight});
        gbOutputSet->SetWidth(480);
    } else {
        fsmnstyl->SetActive(false);
    }
}

void TfrmMain::LoadGuidePicture()
{
    imgGuide->SetStretch(true);
    String guide = ProgramFolder + L"Skin\\Default\\Guide.png";
    // A missing guide picture is skipped; a picture that fails to load is logged instead of
    // raising.
    if (FileExists(guide)) {
        try {
            imgGuide->Picture()->LoadFromFile(guide);
        } catch (Exception &e) {
            WriteLogException(e.ClassName(), e.Message());
        }
    }
    imgGuide->SetParent(pnlFiles);
    // The picture takes the list's place and covers the whole panel; UpdateControls shows it
    // instead of an empty list.
    imgGuide->SetBounds(lstFiles->Left(), lstFiles->Top(), pnlFiles->Width(), pnlFiles->Height());
}

void TfrmMain::CreateProject()
{
    Project = Create<TPDFProj>(nullptr);
}

// TfrmMainEx overrides this to build a different driver on the same project.
void TfrmMain::CreateConverter() { Converter = new TConvert(Project); }

TColor TfrmMain::RowColor(int Index)
{
    TEditionColors c = EditionRowColors(ProductConfig ? ProductConfig->ProductID : 417, false);
    // Rows alternate by index: row 3 takes Odd and row 4 takes Even.
    return Index % 2 ? c.Odd : c.Even;
}

static void ApplyWidths(TFSListView *List, const std::vector<int> &Widths)
{
    // Only as many columns as both the list and the table have are set.
    const int count = std::min(List->Columns()->Count(), (int)Widths.size());
    for (int i = 0; i < count; ++i) List->GetColumn(i)->SetWidth(Widths[i]);
    // The last column takes its width when the client has room for it, and gives way to the
    // vertical scroll bar (or a narrower list) otherwise: the columns never pass the client's
    // right edge, so no horizontal bar comes with the vertical one.
    if (count > 0) {
        TFSListColumn *last = List->GetColumn(count - 1);
        last->SetMaxWidth(Widths[count - 1]);
        last->SetAutoSize(true);
    }
}

void TfrmMain::SetColumnWidths(bool Narrow)
{
    ApplyWidths(lstFiles, EditionColumnWidths(ProductConfig ? ProductConfig->ProductID : 417, false, Narrow));
}

bool TfrmMain::CanShowGuide() { return EditionShowsGuide(ProductConfig ? ProductConfig->ProductID : 417); }

// ---- Adding files ---------------------------------------------------------------------------------

bool TfrmMain::CheckFileLimit()
{
    // When the list is full this shows the limit box and returns false.
    if (Project->FileCount() < MaxFileCount) return true;
    InfoBox(LangFormat(L"sFileCountLimit", {MaxFileCount}));
    return false;
}

TFileInfo *TfrmMain::EntryOf(TFSListItem *Item) const
{
    if (!Item) return nullptr;
    // Works only while rows and entries stand in the same order.
    return Project->Files()->GetFileInfo(Item->Index());
}

bool TfrmMain::AddFile(const String &FileName)
{
    TFileItr *in = Project->InItr();
    String ext = in ? in->ExtName() : String(L".pdf");
    // A file with another extension is skipped without a box; the extension comes from the input
    // format, ".pdf" without one.
    if (!SameText(ExtractFileExt(FileName), ext)) return false;
    if (!FileExists(FileName)) {
        InfoBox(LangFormat(L"sFileNotFound", {FileName}));
        return false;
    }
    String name = ExtractFileName(FileName);
    TFileList *files = Project->Files();
    for (int i = 0; i < files->Count(); ++i)
        if (SameText(ExtractFileName(files->GetFileInfo(i)->Source()), name)) {
            InfoBox(LangFormat(L"sFileAlreadyExists", {name}));
            return false;
        }
    // The entry is added before the checks so that the driver's CheckFile can read it.
    TFileInfo *entry = files->AddFileInfo();
    // The new entry goes again on every refusing path, a raising one included.
    try {
        // The output name is made before a batch; here OutFile stays empty.
        entry->StoreSourceAndSize(FileName);
        entry->SetFileFormat(in ? in->Format : ffPdf);
        entry->StorePageScore(L"All");
        // A file the driver refuses is removed again and reported.
        if (!Converter->CheckFile(entry)) {
            files->Delete(files->IndexOf(entry));
            InfoBox(LangFormat(L"sNotPdfFile", {FileName}));
            return false;
        }
    } catch (...) {
        int at = files->IndexOf(entry);
        if (at >= 0) files->Delete(at);
        throw;
    }
    // Marks the row for the password balloon; with several protected files the last one wins.
    // RefreshFileList shows the balloon and clears the mark.
    if (entry->UserPass()) BalloonIndex = std::min(files->Count() - 1, MaxFileCount - 1);
    return true;
}

void TfrmMain::AddFiles(TStrings *Names)
{
    int before = Project->FileCount();
    TStringList sorted;
    // Files are added in sorted name order, whatever order the dialog or drop gave.
    sorted.Assign(Names);
    sorted.Sort();
    for (int i = 0; i < sorted.Count(); ++i) {
        // When the limit is reached partway, the box shows once and the remaining names are
        // dropped.
        if (!CheckFileLimit()) break;
        AddFile(sorted.Strings(i));
    }
    // The list is rebuilt only when something was added.
    if (Project->FileCount() != before) RefreshFileList();
}

void TfrmMain::AddFilesByDialog()
{
    if (lstFiles->Visible() && lstFiles->CanFocus()) lstFiles->SetFocus();
    if (!CheckFileLimit()) return;
    TOpenDialog *dlg = Create<TOpenDialog>(this);
    try {
        dlg->SetFilter(L"Adobe PDF Files (*.pdf)|*.pdf");
        dlg->SetOptions(dlg->Options() + TOpenOptions{ofAllowMultiSelect});
        dlg->SetDefaultExt(L".pdf");
        if (ProductConfig) dlg->SetInitialDir(ProductConfig->InitDir);
        if (dlg->Execute(Handle()) && dlg->Files()->Count() > 0) {
            String folder = ExtractFilePath(dlg->Files()->Strings(0));
            // The folder of the first chosen file becomes the next starting folder.
            if (ProductConfig && DirectoryExists(folder)) ProductConfig->InitDir = folder;
            AddFiles(dlg->Files());
        }
    } catch (...) {
        // The dialog is freed on both paths, an exception included.
        dlg->Free();
        throw;
    }
    dlg->Free();
}

void TfrmMain::DropFiles(HDROP Drop)
{
    // Drops are ignored while converting, with only a log line; a full list shows the limit box.
    // The drop handle is released on every path.
    if (Converting || Project->FileCount() >= MaxFileCount) {
        WriteLog(L"WMDROPFILES Faild.");
        if (!Converting) CheckFileLimit();
        DragFinish(Drop);
        return;
    }
    TStringList names;
    try {
        GetDroppedFiles(Drop, names);
    } catch (...) {
        DragFinish(Drop);
        throw;
    }
    // Released before AddFiles, whose boxes could otherwise hold the drop open.
    DragFinish(Drop);
    AddFiles(&names);
}

// ---- The list ---------------------------------------------------------------------------------

String TfrmMain::ExcelFolderName(int Index)
{
    TFileInfo *e = Project->Files()->GetFileInfo(Index);
    if (!e) return String();
    // The name of the output's folder: "C:\out\12\Sheet" gives "12", which becomes "12 ".
    String folder = ExcludeTrailingPathDelimiter(ExtractFilePath(e->OutFile()));
    String name = ExtractFileName(folder);
    // A plain number would be drawn as a progress bar in the status column.
    bool number = !name.empty() && std::all_of(name.begin(), name.end(), [](wchar_t c) { return c >= L'0' && c <= L'9'; });
    return number ? name + L" " : name;
}

bool TfrmMain::IsFinished(TFileInfo *Entry) const
{
    // Finished means the status is fsFinish and the output still exists, as a file or as a folder.
    return Entry && Entry->FileStatus() == fsFinish && !Entry->OutFile().empty() &&
           (FileExists(Entry->OutFile()) || DirectoryExists(Entry->OutFile()));
}

String TfrmMain::OutputDisplayName(int Index)
{
    TFileInfo *e = Project->Files()->GetFileInfo(Index);
    // Empty unless the output file exists; Excel output shows its folder name.
    if (!e || e->OutFile().empty() || !FileExists(e->OutFile())) return String();
    if (Project->GetOutFormat() == ffExcel) return ExcelFolderName(Index);
    return ExtractFileName(e->OutFile());
}

void TfrmMain::RefreshFileList()
{
    TFileList *files = Project->Files();
    TFSListItems *items = lstFiles->Items();
    // Drawing off while rows go in: a visible list repaints per row otherwise.
    items->BeginUpdate();
    try {
        items->Clear();
        for (int i = 0; i < files->Count(); ++i) {
            TFileInfo *e = files->GetFileInfo(i);
            TFSListItem *row = items->Add();
            bool locked = IsLocked(e);
            // Only password-protected entries get a lock image: 1 once they can be converted, 0
            // while locked.
            if (e->UserPass()) row->SetImageIndex(e->CanConvert() ? 1 : 0);
            row->SetCaption(IntToStr(i + 1));
            row->SubItems()->Add(ExtractFileName(e->Source()));
            row->SubItems()->Add(FormatFileSize(e->Source()));
            // A locked entry's page count is not known yet.
            row->SubItems()->Add(locked ? GetLangText(L"sUnknown") : IntToStr(e->TotalPage()));
            row->SubItems()->Add(e->PageScore());
            row->SubItems()->Add(OutputDisplayName(i));
            // Each row's Data points at its entry.
            row->SetData(e);
        }
    } catch (...) {
        items->EndUpdate();
        throw;
    }
    items->EndUpdate();
    // The balloon shows only for a marked row that is still locked, when the settings allow it and
    // the list has a window.
    if (BalloonIndex >= 0 && BalloonIndex < items->Count() && ProductConfig && ProductConfig->ShowPasswordBalloon &&
        IsLocked(files->GetFileInfo(BalloonIndex)) && lstFiles->HandleAllocated()) {
        TFSListItem *row = items->Items(BalloonIndex);
        TRect r = row->DisplayRect(drBounds);
        // For the first five rows the tail points up and the anchor is 20 pixels below the row's
        // top, 10 pixels in from the left.
        bool tailUp = BalloonIndex < 5;
        TPoint anchor = lstFiles->ClientToScreen(TPoint(10, r.Top + (tailUp ? 20 : 0)));
        TPoint limit = lstFiles->ClientToScreen(TPoint(0, lstFiles->Height()));
        ShowBalloon(anchor, limit, tailUp);
    }
    UpdateControls();
    // Cleared so the balloon shows only once per mark.
    BalloonIndex = -1;
}

void TfrmMain::Renumber()
{
    TFSListItems *items = lstFiles->Items();
    items->BeginUpdate();
    // Row numbers start at 1.
    for (int i = 0; i < items->Count(); ++i) items->Items(i)->SetCaption(IntToStr(i + 1));
    items->EndUpdate();
}

void TfrmMain::UpdateControls()
{
    int rows = lstFiles->Items()->Count();
    bool one = lstFiles->SelCount() == 1;
    // The page button needs exactly one selected row, no open editor and no running batch.
    btnSelPages->SetVisible(one && !lstFiles->IsEditing() && !Converting);
    lstPages->SetVisible(false);
    bool guide = rows == 0 && CanShowGuide();
    imgGuide->SetVisible(guide);
    // The list stays visible when the guide is not allowed, even when it is empty.
    lstFiles->SetVisible(rows > 0 || !CanShowGuide());
    // While converting, the convert button's enabled state is left to WM_CONVERT_BUTTON from the
    // driver.
    if (!Converting) btnConvert->SetEnabled(rows > 0);
    btnAdd->SetEnabled(!Converting);
    btnDelete->SetEnabled(!Converting && lstFiles->SelCount() > 0);
    btnClear->SetEnabled(!Converting && rows > 0);
    rdSource->SetEnabled(!Converting);
    rdCustom->SetEnabled(!Converting);
    btnOutputPath->SetEnabled(!Converting);
    rdSource->Invalidate();
    rdCustom->Invalidate();
    // During a batch the convert button is skinned as the cancel button.
    btnConvert->SetSkinName(Converting ? L"btnCancel" : L"btnConvert");
    if (pmiUpdate) pmiUpdate->SetVisible(ProductConfig && ProductConfig->SupportUpdate);
}

void TfrmMain::RefreshStatusColumn()
{
    TFSListItems *items = lstFiles->Items();
    String skipped = GetLangText(L"sSkipped");
    // Sub-item 4 is the status column. Finished rows show their output; while converting, every
    // unfinished row shows the waiting text.
    for (int i = 0; i < items->Count() && i < Project->FileCount(); ++i) {
        TFileInfo *e = Project->Files()->GetFileInfo(i);
        TSubItems *sub = items->Items(i)->SubItems();
        // Rows not yet filled are skipped.
        if (sub->Count() < 5) continue;
        if (IsFinished(e))
            sub->SetString(4, e->FileFormat() == ffExcel || Project->GetOutFormat() == ffExcel ? ExcelFolderName(i)
                                                                                               : ExtractFileName(e->OutFile()));
        else if (Converting)
            sub->SetString(4, GetLangText(L"sWaiting"));
        else if (sub->Strings(4) != skipped || skipped.empty() || (e && e->CanConvert()))
            // "Skipped" stays only while the entry still cannot be converted.
            sub->SetString(4, String());
    }
}

void TfrmMain::SetStatusCell(int Row, const String &Text)
{
    // Rows out of range are ignored, and missing sub-items are added so the status cell exists.
    if (Row < 0 || Row >= lstFiles->Items()->Count()) return;
    TSubItems *sub = lstFiles->Items()->Items(Row)->SubItems();
    while (sub->Count() < 5) sub->Add(String());
    sub->SetString(4, Text);
}

void TfrmMain::OpenItemFile(TFSListItem *Item, bool OpenSource)
{
    TFileInfo *e = EntryOf(Item);
    if (!e) return;
    if (OpenSource) {
        if (FileExists(e->Source())) OpenDocument(e->Source());
        return;
    }
    // For Excel output, the containing folder is opened.
    if (Project->GetOutFormat() == ffExcel) {
        String folder = ExtractFilePath(e->OutFile());
        if (DirectoryExists(folder)) OpenFolder(folder);
        return;
    }
    if (FileExists(e->OutFile())) OpenDocument(e->OutFile());
}

// ---- Page selection ---------------------------------------------------------------------------

TRect TfrmMain::CellRect(TFSListItem *Item, int Column) const
{
    // Coordinates are list-client coordinates; an empty rectangle means no window or a failed
    // query.
    TRect r(0, 0, 0, 0);
    if (!Item || !lstFiles->HandleAllocated()) return r;
    RECT rc{};
    int index = Item->Index();
    if (!ListView_GetSubItemRect(lstFiles->Handle(), index, Column, LVIR_BOUNDS, &rc)) return r;
    // For column 0 the list view reports the whole row, so its right edge is cut back to where
    // column 1 begins.
    if (Column == 0) {
        RECT next{};
        if (ListView_GetSubItemRect(lstFiles->Handle(), index, 1, LVIR_BOUNDS, &next)) rc.right = next.left;
    }
    return TRect(rc.left, rc.top, rc.right, rc.bottom);
}

int TfrmMain::ColumnAt(int X) const
{
    int left = 0;
    // Column edges move left by the horizontal scroll. With widths 45 and 165 and no scroll, X =
    // 100 falls in column 1; past the last column the result is -1.
    if (lstFiles->HandleAllocated()) left = -GetScrollPos(lstFiles->Handle(), SB_HORZ);
    for (int i = 0; i < lstFiles->Columns()->Count(); ++i) {
        int w = lstFiles->GetColumn(i)->Width();
        if (X >= left && X < left + w) return i;
        left += w;
    }
    return -1;
}

// 13 matches the width of the lock images.
int TfrmMain::LockWidth() const { return imglstPassword ? imglstPassword->Width() : 13; }

bool TfrmMain::OnLockArea(TFSListItem *Item, int X) const
{
    TFileInfo *e = EntryOf(Item);
    // Only locked entries have a lock area, and none during a batch.
    if (!IsLocked(e) || Converting) return false;
    TRect row = Item->DisplayRect(drBounds);
    TRect icon = Item->DisplayRect(drIcon);
    // The area runs from the row's left edge to the icon's left plus one lock width.
    return X >= row.Left && X < icon.Left + LockWidth();
}

TFSListItem *TfrmMain::PageRow() const
{
    // A row for page selection exists only when exactly one row is selected.
    return lstFiles->SelCount() == 1 ? lstFiles->Selected() : nullptr;
}

void TfrmMain::PlacePageButton(TFSListItem *Item)
{
    if (!Item) return;
    // Column 4 holds the page selection.
    TRect cell = CellRect(Item, 4);
    btnSelPages->SetTop(cell.Top);
    // The button is right-aligned in the cell and as tall as the row, at least 1 pixel.
    btnSelPages->SetLeft(cell.Right + 1 - btnSelPages->Width());
    btnSelPages->SetHeight(std::max(1, (int)(cell.Bottom - cell.Top)));
    btnSelPages->SetVisible(true);
    lstPages->SetLeft(btnSelPages->Left() + btnSelPages->Width() - lstPages->Width());
    int below = btnSelPages->Top() + btnSelPages->Height();
    // The picker opens below the button, or above it when it would pass the list's client bottom.
    if (below + lstPages->Height() > lstFiles->ClientHeight())
        lstPages->SetTop(btnSelPages->Top() - lstPages->Height());
    else
        lstPages->SetTop(below);
}

void TfrmMain::btnSelPagesClick(TObject *)
{
    TFSListItem *row = PageRow();
    if (!row) return;
    // The picker is at least 140 pixels wide, wider when the column is.
    lstPages->SetWidth(std::max(140, lstFiles->GetColumn(4)->Width()));
    PlacePageButton(row);
    lstPages->SetTop(btnSelPages->Top() + btnSelPages->Height());
    lstPages->SetVisible(true);
    lstPages->BringToFront();
    if (lstPages->CanFocus()) lstPages->SetFocus();
    // The first entry ("All") starts selected.
    lstPages->SetItemIndex(0);
}

void TfrmMain::lstPagesClick(TObject *)
{
    lstPages->SetVisible(false);
    TFSListItem *row = PageRow();
    TFileInfo *e = EntryOf(row);
    if (!e) return;
    if (lstPages->ItemIndex() == 0) {
        // The pages cell is sub-item 3, column 4.
        row->SubItems()->SetString(3, L"All");
        e->StorePageScore(L"All");
    } else if (lstPages->ItemIndex() == 1) {
        // The editor starts from "1" instead of "All".
        if (SameText(row->SubItems()->Strings(3), L"All")) row->SubItems()->SetString(3, L"1");
        // Drag and the Delete key stay off while the page editor is open.
        EditingPages = true;
        row->EditSubItem(4, row->SubItems()->Strings(3));
    }
}

void TfrmMain::lstPagesExit(TObject *) { lstPages->SetVisible(false); }

bool TfrmMain::ApplyPageText(TFSListItem *Item, String &Text)
{
    TFileInfo *e = EntryOf(Item);
    if (!e) return true;
    // An unchanged text is accepted as it stands.
    if (SameText(Text, e->PageScore())) return true;
    // An empty text, or any text for a locked entry whose page count is unknown, becomes "All".
    if (Trim(Text).empty() || IsLocked(e)) Text = L"All";
    if (IsValidPageRange(Text, e->TotalPage())) {
        // An accepted selection clears the status cell.
        SetStatusCell(Item->Index(), String());
        e->StorePageScore(Text);
        return true;
    }
    InfoBox(GetLangText(L"sInvalidSelPages"));
    // A rejected text is put back to the stored selection, and PagesRejected keeps the next click
    // from opening the editor again.
    Text = e->PageScore();
    PagesRejected = true;
    return false;
}

void TfrmMain::lstFilesEdited(TObject *, TFSListItem *Item, String &S)
{
    PagesRejected = false;
    EditingPages = false;
    ApplyPageText(Item, S);
    // Writes the text as ApplyPageText left it, accepted or restored.
    if (Item && Item->SubItems()->Count() > 3) Item->SubItems()->SetString(3, S);
    if (TFSListItem *row = PageRow()) PlacePageButton(row);
}

// ---- Passwords --------------------------------------------------------------------------------

bool TfrmMain::AskPassword(TFileInfo *Entry)
{
    if (!Entry) return false;
    // Asks until the file opens or the user cancels; each wrong password shows a box and asks
    // again.
    for (;;) {
        String password;
        if (!AskPdfPassword(password)) return false;
        Entry->SetUserPassword(password);
        Converter->CheckFile(Entry);
        if (Entry->CanConvert()) return true;
        InfoBox(GetLangText(L"sReInputPass"));
    }
}

void TfrmMain::AskPasswordFor(TFSListItem *Item)
{
    TFileInfo *e = EntryOf(Item);
    if (!e || !AskPassword(e)) return;
    // The open lock image, and the page count that is now known.
    Item->SetImageIndex(1);
    Item->SubItems()->SetString(2, IntToStr(e->TotalPage()));
    // A batch skipped it while it was locked; it can be converted now.
    String skipped = GetLangText(L"sSkipped");
    if (!skipped.empty() && Item->SubItems()->Count() > 4 && Item->SubItems()->Strings(4) == skipped)
        Item->SubItems()->SetString(4, String());
    // The page list is built again now that the page count is known.
    String pages = Item->SubItems()->Strings(3);
    // StorePageScore parses only a changed text, so the empty text first makes the same selection
    // be parsed again against the known page count.
    e->StorePageScore(String());
    e->StorePageScore(pages.empty() ? String(L"All") : pages);
}

// ---- Removing and ordering ------------------------------------------------------------------------

void TfrmMain::RemoveSelected()
{
    lstPages->SetVisible(false);
    if (lstFiles->SelCount() == 0) return;
    // The single selected row's index is kept so the selection can return there after deletion.
    int remembered = lstFiles->SelCount() == 1 ? lstFiles->Selected()->Index() : -1;
    if (ShowMessageBox(GetLangText(L"sDeleteFiles"), 3, 2) == IDNO) return;
    TFSListItems *items = lstFiles->Items();
    items->BeginUpdate();
    // Deleting from the end keeps the indexes of the rows still to be checked valid; row and entry
    // go at the same index, so they stay aligned.
    for (int i = items->Count() - 1; i >= 0; --i)
        if (items->Items(i)->Selected()) {
            items->Delete(i);
            Project->Files()->Delete(i);
        }
    items->EndUpdate();
    // The remembered index, when it still exists, otherwise the first row.
    int target = remembered >= 0 && remembered < items->Count() ? remembered : 0;
    if (items->Count() > 0) {
        items->Items(target)->SetSelected(true);
        items->Items(target)->SetFocused(true);
    }
    Renumber();
    UpdateControls();
    if (items->Count() > 0) lstFiles->Invalidate();
}

void TfrmMain::ClearAll()
{
    if (ShowMessageBox(GetLangText(L"sClearFiles"), 3, 2) == IDNO) return;
    // Entries and rows are both emptied at once, after the confirmation.
    Project->Files()->Clear();
    lstFiles->Items()->Clear();
    UpdateControls();
}

void TfrmMain::MoveSelected(int Delta)
{
    TFSListItem *row = PageRow();
    if (!row) return;
    // One selected row moves by Delta, and only within the list.
    int from = row->Index(), to = from + Delta;
    if (to < 0 || to >= Project->FileCount()) return;
    Project->Files()->Move(from, to);
    RefreshFileList();
    // The list is rebuilt, so the moved row is found again by its new index.
    TFSListItem *moved = lstFiles->Items()->Items(to);
    lstFiles->ClearSelection();
    moved->SetSelected(true);
    moved->SetFocused(true);
    Renumber();
    UpdateControls();
}

void TfrmMain::lstFilesDragOver(TObject *, TObject *Source, int, int, TDragState, bool &Accept)
{
    // Only rows dragged within the list are accepted, and not while the page editor is open or a
    // batch runs.
    Accept = Source == lstFiles && !EditingPages && !Converting;
}

void TfrmMain::lstFilesDragDrop(TObject *, TObject *Source, int X, int Y)
{
    if (Source != lstFiles) return;
    TFSListItem *target = lstFiles->GetItemAt(X, Y);
    if (!target) return;
    int to = target->Index();
    std::vector<int> selected;
    for (int i = 0; i < lstFiles->Items()->Count(); ++i)
        if (lstFiles->Items()->Items(i)->Selected()) selected.push_back(i);
    // Dropping a single row onto itself does nothing.
    if (selected.empty() || (selected.size() == 1 && selected[0] == to)) return;
    // The selected entries, in order, go to the target's place (after it when moving down).
    std::vector<TFileInfo *> moving;
    for (int i : selected) moving.push_back(Project->Files()->GetFileInfo(i));
    bool down = selected.front() < to;
    TFileList *files = Project->Files();
    // to follows the target as entries leave. Rows A B C D E with B and C dropped on E: to goes 4
    // → 3 → 2, insertAt is 3, and the list becomes A D E B C.
    for (TFileInfo *e : moving) {
        int at = files->IndexOf(e);
        files->Extract(e);
        if (at < to) --to;
    }
    // Moving up inserts at the target: D dropped on B gives A D B C E.
    int insertAt = down ? to + 1 : to;
    insertAt = std::min(std::max(insertAt, 0), files->Count());
    for (size_t k = 0; k < moving.size(); ++k) files->TList::Insert(insertAt + (int)k, moving[k]);
    RefreshFileList();
    lstFiles->ClearSelection();
    for (size_t k = 0; k < moving.size(); ++k) lstFiles->Items()->Items(insertAt + (int)k)->SetSelected(true);
    // All moved rows stay selected and the first gets the focus.
    lstFiles->Items()->Items(insertAt)->SetFocused(true);
    Renumber();
    UpdateControls();
}

// ---- Mouse and keys on the list -------------------------------------------------------------------

void TfrmMain::lstFilesMouseMove(TObject *, TShiftState Shift, int X, int Y)
{
    TFSListItem *row = lstFiles->GetItemAt(X, Y);
    if (!row) {
        lstFiles->SetCursor(crDefault);
        ShowInfoTip = false;
        return;
    }
    int column = ColumnAt(X);
    // The file-path tip shows only over the name column (1) with no key held.
    ShowInfoTip = Shift.Empty() && column == 1;
    TFileInfo *e = EntryOf(row);
    // The hand cursor marks the lock area and a finished row's output cell (column 5).
    bool hand = OnLockArea(row, X) || (column == 5 && IsFinished(e));
    lstFiles->SetCursor(hand ? crHandPoint : crDefault);
}

void TfrmMain::lstFilesInfoTip(TObject *, TFSListItem *Item, String &InfoTip)
{
    TFileInfo *e = EntryOf(Item);
    InfoTip = ShowInfoTip && e ? e->Source() : String();
}

void TfrmMain::lstFilesMouseDown(TObject *, TMouseButton Button, TShiftState, int X, int Y)
{
    if (Button != mbLeft) return;
    EditingPages = false;
    lstPages->SetVisible(false);
    TFSListItem *row = lstFiles->GetItemAt(X, Y);
    int column = ColumnAt(X);
    // A click on the lock asks for the password.
    if (row && OnLockArea(row, X)) {
        AskPasswordFor(row);
    } else if (Converting || PagesRejected || column != 4) {
        if (row && column == 5 && IsFinished(EntryOf(row))) OpenItemFile(row, false);
    } else if (row) {
        EditingPages = true;
        row->EditSubItem(4, row->SubItems()->Strings(3));
    }
    // The rejection blocks only this one click.
    PagesRejected = false;
}

void TfrmMain::lstFilesKeyDown(TObject *, WORD &Key, TShiftState Shift)
{
    // Delete works only while the delete button is enabled and no editor is open.
    if (Key == VK_DELETE && btnDelete->Enabled() && !EditingPages && !lstFiles->IsEditing()) {
        RemoveSelected();
        Key = 0;
    } else if (Key == 'A' && Shift.Contains(ssCtrl)) {
        lstFiles->SelectAll();
        Key = 0;
    }
}

void TfrmMain::lstFilesSelectItem(TObject *, TFSListItem *Item, bool Selected)
{
    // Automatic drag with fewer than two selected rows, manual drag otherwise.
    lstFiles->SetDragMode(lstFiles->SelCount() < 2 ? dmAutomatic : dmManual);
    if (Item) Item->SetFocused(Selected);
    UpdateControls();
}

// ---- Drawing ----------------------------------------------------------------------------------

void TfrmMain::lstFilesCustomDrawSubItem(TFSCustomListView *Sender, TFSListItem *Item, int SubItem,
                                         TCustomDrawState, bool &DefaultDraw)
{
    DefaultDraw = true;
    if (SubItem == 4) {
        // The button is shown only when the page column is wider than it.
        bool fits = lstFiles->GetColumn(4)->Width() > btnSelPages->Width();
        if (lstFiles->SelCount() == 1 && Item->Selected() && !Converting && fits) {
            PlacePageButton(Item);
        } else {
            TFSListItem *under = lstFiles->GetItemAt(btnSelPages->Left(), btnSelPages->Top() + 10);
            // The button stays as long as the row under it is still the single selected row.
            if (lstFiles->SelCount() != 1 || !under || !under->Selected() || !fits) {
                btnSelPages->SetVisible(false);
                lstPages->SetVisible(false);
            }
        }
    }
    TCanvas *c = Sender->Canvas();
    TFileInfo *e = EntryOf(Item);
    // A finished output cell is drawn underlined like a link; a locked entry's status cell gets
    // its own colour.
    if (SubItem == 5 && IsFinished(e)) {
        c->Font()->SetColor(TColor(0xFF0000));
        c->Font()->SetStyle(TFontStyles{fsUnderline});
    } else if (SubItem == 5 && IsLocked(e)) {
        c->Font()->SetColor(TColor(0x0000FF));
        c->Font()->SetStyle(TFontStyles{});
    } else {
        c->Font()->SetColor(clWindowText);
        c->Font()->SetStyle(TFontStyles{});
    }
    // On major version 6 the advanced handlers are gone, so the brush is set here, with one colour
    // for every row.
    if (WindowsMajorVersion() == 6) c->Brush()->SetColor(RowColor(0));
}

void TfrmMain::lstFilesAdvancedCustomDrawSubItem(TFSCustomListView *Sender, TFSListItem *Item, int,
                                                 TCustomDrawState, TCustomDrawStage, bool &DefaultDraw)
{
    DefaultDraw = true;
    Sender->Canvas()->Brush()->SetColor(RowColor(Item->Index()));
}

void TfrmMain::lstFilesAdvancedCustomDrawItem(TFSCustomListView *Sender, TFSListItem *Item, TCustomDrawState,
                                              TCustomDrawStage, bool &DefaultDraw)
{
    DefaultDraw = true;
    TCanvas *c = Sender->Canvas();
    c->Brush()->SetColor(RowColor(Item->Index()));
    TRect row = Item->DisplayRect(drBounds);
    TPoint pos = Item->GetPosition();
    // A row without a lock image has the space where the lock would be filled with the row colour.
    int right = pos.X + (Item->ImageIndex() < 0 ? LockWidth() : 0);
    if (right > row.Left) c->FillRect(TRect(row.Left, row.Top, right, row.Bottom));
}

void TfrmMain::ListWindowProc(TMessage &Message)
{
    // This timer of the list is swallowed before the list sees it.
    if (Message.Msg == WM_TIMER && Message.WParam == ListDroppedTimerId) return;
    OldListWindowProc(Message);
    if (Message.Msg == WM_NOTIFY) {
        // For WM_NOTIFY, LParam points at an NMHDR. After these notification codes the whole list
        // is repainted.
        int code = reinterpret_cast<NMHDR *>(Message.LParam)->code;
        if (code == -305 || code == -307 || code == -325 || code == -327) lstFiles->Invalidate();
    }
}

// ---- Pop-up menus and commands ----------------------------------------------------------------

void TfrmMain::pmFileListPopup(TObject *)
{
    // The menu mirrors the buttons' enabled states.
    pmiAdd->SetEnabled(btnAdd->Enabled());
    pmiRemove->SetEnabled(btnDelete->Enabled());
    pmiClear->SetEnabled(btnClear->Enabled());
    bool one = lstFiles->SelCount() == 1;
    pmiOpenPDF->SetEnabled(one);
    // Unlock shows only for a single locked entry, and is enabled only outside a batch.
    pmiUnlock->SetVisible(one && IsLocked(EntryOf(lstFiles->Selected())));
    pmiUnlock->SetEnabled(one && !Converting);
}

void TfrmMain::pmHelpPopup(TObject *) { pmiUpdate->SetEnabled(!Converting); }

void TfrmMain::pmiMenuClick(TObject *Sender)
{
    if (Sender == pmiAdd) AddFilesByDialog();
    else if (Sender == pmiRemove) RemoveSelected();
    else if (Sender == pmiClear) ClearAll();
    else if (Sender == pmiMoveUp) MoveSelected(-1);
    else if (Sender == pmiMoveDown) MoveSelected(1);
    else if (Sender == pmiOpenPDF) OpenItemFile(PageRow(), true);
    else if (Sender == pmiUnlock) AskPasswordFor(PageRow());
    else if (Sender == pmiHelp) ShowHelp(ProgramFolder + L"User Guide.chm::/index.htm");
    else if (Sender == pmiProductPage) { if (ProductConfig) OpenURL(ProductConfig->HomePage); }
    else if (Sender == pmiSupport) { if (ProductConfig) OpenURL(ProductConfig->SupportPage); }
    else if (Sender == pmiUpdate) {
        // The Update item passes true; the start-up check passes false.
        if (ProductConfig && ProductConfig->SupportUpdate && CheckProgramUpdateProc)
            CheckProgramUpdateProc(this, true, IntToStr(ProductConfig->ProductID), String());
    } else if (Sender == pmiAbout) ShowAbout();
}

void TfrmMain::btnAddClick(TObject *) { AddFilesByDialog(); }
void TfrmMain::imgGuideClick(TObject *) { AddFilesByDialog(); }
void TfrmMain::btnDeleteClick(TObject *) { RemoveSelected(); }
void TfrmMain::btnClearClick(TObject *) { ClearAll(); }

void TfrmMain::btnHelpClick(TObject *)
{
    lstPages->SetVisible(false);
    TPoint p;
    GetCursorPos(reinterpret_cast<POINT *>(&p));
    pmHelp->Popup(p.X, p.Y);
}

void TfrmMain::actDebugExecute(TObject *) { OpenDocument(ProgramFolder + L"Log\\Log.txt"); }

void TfrmMain::AppEvtException(TObject *, Exception &E)
{
    // Exceptions are logged only while HeapLog is set.
    if (HeapLog) WriteLogException(E.ClassName(), E.Message());
}

void TfrmMain::FormKeyDown(TObject *, WORD &Key, TShiftState)
{
    switch (Key) {
    case VK_F1:
        ShowHelp(ProgramFolder + L"User Guide.chm::/index.htm");
        Key = 0;
        break;
    case VK_F12:
        if (btnDebug && btnDebug->Visible()) actDebugExecute(this);
        Key = 0;
        break;
    case VK_ESCAPE:
        // Escape ends an open edit without keeping it, otherwise it closes the window.
        if (lstFiles->IsEditing()) {
            lstFiles->EndEdit(false);
        } else {
            Close();
        }
        Key = 0;
        break;
    case VK_RETURN:
        // Return is consumed only when it commits an open edit.
        if (lstFiles->IsEditing() && lstFiles->SelCount() > 0) {
            lstFiles->EndEdit(true);
            Key = 0;
        }
        break;
    }
}

// ---- Output folder ----------------------------------------------------------------------------

void TfrmMain::ClearOutFiles() { Project->Files()->ClearOutFiles(); }

void TfrmMain::rdSourceClick(TObject *)
{
    // Switching the output place clears every output name, so the next batch names its files
    // again.
    if (ProductConfig && ProductConfig->CustomPath) {
        ProductConfig->CustomPath = false;
        ClearOutFiles();
    }
}

void TfrmMain::rdCustomClick(TObject *)
{
    if (ProductConfig && !ProductConfig->CustomPath) {
        // Editing the folder field also switches to the custom folder.
        rdCustom->SetChecked(true);
        ProductConfig->CustomPath = true;
        ClearOutFiles();
    }
}

void TfrmMain::btnOutputPathClick(TObject *Sender) { rdCustomClick(Sender); }

void TfrmMain::btnOutputPathChange(TObject *Sender)
{
    rdCustomClick(Sender);
    // An empty field is filled with the default folder, which is created. Setting the text runs
    // this handler once more, and the text is no longer empty then.
    if (Trim(btnOutputPath->Text()).empty() && ProductConfig) {
        String dir = ProductConfig->DefaultOutputDir();
        ForceDirectories(dir);
        btnOutputPath->SetText(dir);
    }
    if (ProductConfig) ProductConfig->CustomDir = Trim(btnOutputPath->Text());
}

void TfrmMain::btnOutputPathButtonClick(TObject *)
{
    String dir = Trim(btnOutputPath->Text());
    // A text that is no folder makes the dialog start without a folder.
    if (!DirectoryExists(dir)) dir.clear();
    if (SelectDirectory(GetLangText(L"sDirSelect"), String(), dir, {sdNewUI, sdNewFolder}, this) &&
        DirectoryExists(dir))
        btnOutputPath->SetText(IncludeSlash(dir));
}

void TfrmMain::btnBrowerClick(TObject *)
{
    // The folder opens only when CheckOutputDir accepts it; otherwise the focus goes to the field.
    if (ProductConfig && ProductConfig->CheckOutputDir())
        OpenFolder(ProductConfig->CustomDir);
    else if (btnOutputPath->CanFocus())
        btnOutputPath->SetFocus();
}

// ---- Conversion -------------------------------------------------------------------------------

void TfrmMain::PrepareOutputNames(bool All)
{
    TFileList *files = Project->Files();
    String ext = Project->GetOutExtName();
    String dir = ProductConfig ? ProductConfig->CustomDir : String();
    bool custom = ProductConfig && ProductConfig->CustomPath;
    std::vector<String> taken;
    for (int i = 0; i < files->Count(); ++i) {
        TFileInfo *e = files->GetFileInfo(i);
        // With All false, an entry that is not new and whose output exists keeps its name, which
        // is still counted as taken.
        if (!All && e->FileStatus() != fsNew && !e->OutFile().empty() && FileExists(e->OutFile())) {
            taken.push_back(e->OutFile());
            continue;
        }
        // Finished entries being named again start over as new.
        if (e->FileStatus() == fsFinish) e->SetFileStatus(fsNew);
        // Names given earlier in this batch are taken as much as files on disk.
        e->SetOutFileText(MakeBatchOutputName(e->Source(), dir, ext, custom, taken));
        taken.push_back(e->OutFile());
    }
}

bool TfrmMain::CheckOutputPathLengths()
{
    bool ok = true;
    for (int i = 0; i < Project->FileCount(); ++i) {
        const String &out = Project->Files()->GetFileInfo(i)->OutFile();
        // Every path longer than MaxOutputPathLength gets its own box before false is returned.
        if ((int)out.size() > MaxOutputPathLength) {
            MessageBoxHook(Handle(), LangFormat(L"sFileNameOverLong", {out}), L"Destination Path Too Long", MB_OK);
            ok = false;
        }
    }
    return ok;
}

bool TfrmMain::StartConvert(TPDFProj *)
{
    btnConvert->SetEnabled(false);
    btnConvert->Update();
    bool started = false;
    try {
        // An exception from Start counts as a failed start.
        started = Converter->Start();
    } catch (...) {
        started = false;
    }
    // On failure the batch state is cleared here, since no done message will arrive.
    if (!started) {
        Converting = false;
        UpdateControls();
        RefreshStatusColumn();
    }
    btnConvert->SetEnabled(true);
    return started;
}

bool TfrmMain::CancelConvert()
{
    // The driver is paused while the box is open: Yes stops it, No resumes it.
    Converter->Pause();
    if (ShowMessageBox(GetLangText(L"sCancelConverting"), 3, 2) == IDYES) {
        btnConvert->SetEnabled(false);
        btnConvert->Update();
        Converter->Stop();
        btnConvert->SetEnabled(true);
        Converting = false;
        return true;
    }
    Converter->Resume();
    return false;
}

void TfrmMain::ConvertClick()
{
    // During a batch the button acts as cancel.
    if (Converting) {
        if (CancelConvert()) {
            UpdateControls();
            RefreshStatusColumn();
        }
        return;
    }
    // A custom folder that fails CheckOutputDir keeps the batch from starting.
    if (ProductConfig && ProductConfig->CustomPath && !ProductConfig->CheckOutputDir()) {
        if (btnOutputPath->CanFocus()) btnOutputPath->SetFocus();
        return;
    }
    int done = 0;
    for (int i = 0; i < Project->FileCount(); ++i)
        if (IsFinished(Project->Files()->GetFileInfo(i))) ++done;
    if (done > 0) {
        // With finished files, Yes converts everything again, No converts only the rest (nothing
        // when all are done), and Cancel stops.
        int answer = ShowMessageBox(GetLangText(L"sCvtAgain"), 4, 2);
        if (answer == IDCANCEL) return;
        if (answer == IDYES) {
            PrepareOutputNames(true);
        } else {
            if (done == Project->FileCount()) {
                InfoBox(GetLangText(L"sNoNeedConvert"));
                return;
            }
            PrepareOutputNames(false);
        }
    } else {
        PrepareOutputNames(true);
    }
    // Paths are checked after naming, since only then is every output path known.
    if (!CheckOutputPathLengths()) return;
    Converting = true;
    RefreshStatusColumn();
    UpdateControls();
    StartConvert(Project);
}

void TfrmMain::btnConvertClick(TObject *) { ConvertClick(); }

void TfrmMain::ConvertProgress(int Row, LPARAM Value)
{
    // What waits behind this message is taken now: the latest value of each row wins, and a flood
    // of progress never keeps input and painting waiting.
    std::map<int, LPARAM> latest{{Row, Value}};
    TakeQueuedProgress(Handle(), latest);
    // Values are capped at 100: 120 shows as "100". The latest value per row wins.
    for (auto &[row, value] : latest) SetStatusCell(row, IntToStr((int)std::min<LPARAM>(value, 100)));
    // Painted at most once per throttle interval while messages keep coming.
    if (FListPaint.Due()) lstFiles->Update();
}

void TfrmMain::ConvertError(int Row, LPARAM Code)
{
    TFileInfo *e = Project->Files()->GetFileInfo(Row);
    String text = ConvertErrorText(Code, e ? ExtractFileName(e->Source()) : String());
    // The error box waits in FBoxes instead of opening inside this handler.
    FBoxes.Add([text] { InfoBox(text); });
}

void TfrmMain::ConvertDone(int Row, LPARAM Code)
{
    TFileInfo *e = Project->Files()->GetFileInfo(Row);
    if (e) {
        // An entry that still cannot be converted shows the skipped text; code 3 leaves the cell
        // empty.
        if (e->CanConvert())
            SetStatusCell(Row, Code == 3 ? String() : OutputDisplayName(Row));
        else
            SetStatusCell(Row, GetLangText(L"sSkipped"));
    }
    // A positive code ends the batch.
    if (Code > 0) {
        Converting = false;
        UpdateControls();
        RefreshStatusColumn();
    }
    // Every row's final state shows at once, whatever else is queued.
    lstFiles->Update();
    // The finished box is queued for positive codes other than 3.
    if (Code > 0 && Code != 3) {
        String text = GetLangText(L"sFinished");
        FBoxes.Add([text] { InfoBox(text); });
    }
}

void TfrmMain::ConvertButton(WPARAM Enable)
{
    // Sent by the driver, since UpdateControls leaves the button alone during a batch.
    btnConvert->SetEnabled(Enable != 0);
    btnConvert->Update();
}

void TfrmMain::Dispatch(TMessage &Message)
{
    // Messages posted by the driver, and file drops, are handled here before the base dispatch.
    switch (Message.Msg) {
    case WM_DROPFILES:
        DropFiles(reinterpret_cast<HDROP>(Message.WParam));
        Message.Result = 0;
        return;
    case WM_CONVERT_PROGRESS:
        ConvertProgress((int)Message.WParam, Message.LParam);
        return;
    case WM_CONVERT_ERROR:
        ConvertError((int)Message.WParam, Message.LParam);
        return;
    case WM_CONVERT_DONE:
        ConvertDone((int)Message.WParam, Message.LParam);
        return;
    case WM_CONVERT_BUTTON:
        ConvertButton(Message.WParam);
        return;
    }
    TSkinForm::Dispatch(Message);
}

// ---- Start-up and closing ---------------------------------------------------------------------------

void TfrmMain::FormShow(TObject *) { fstmrStartup->SetEnabled(true); }

// A one-shot start-up timer: the update check runs after the window first shows.
void TfrmMain::fstmrStartupTimer(TObject *)
{
    fstmrStartup->SetEnabled(false);
    SetFormStyle(fsNormal);
    imgGuide->SetEnabled(true);
    if (ProductConfig && ProductConfig->SupportUpdate && CheckProgramUpdateProc)
        CheckProgramUpdateProc(this, false, IntToStr(ProductConfig->ProductID), String());
}

void TfrmMain::FormCloseQuery(TObject *, bool &CanClose)
{
    // The driver is told about the close before any box opens, and told again if the close is
    // refused.
    Converter->SetClosing(true);
    if (Converting) {
        CanClose = CancelConvert();
        if (CanClose) {
            UpdateControls();
            RefreshStatusColumn();
        }
    } else if (Project->FileCount() > 0) {
        // A non-empty list asks for confirmation before closing.
        CanClose = ShowMessageBox(GetLangText(L"sExitProgram"), 3, 2) == IDYES;
    } else {
        CanClose = true;
    }
    if (!CanClose) Converter->SetClosing(false);
}

// ---- TfrmMainEx -------------------------------------------------------------------------------

void TfrmMainEx::Publish(TClassPublisher &p)
{
    p.Method(L"FormCreateEx", &TfrmMainEx::FormCreateEx);
    p.Method(L"FormShowEx", &TfrmMainEx::FormShowEx);
}

// The Ex form builds its own driver on the same project.
void TfrmMainEx::CreateConverter() { Converter = new TPaperlarkConvert(Project); }

TColor TfrmMainEx::RowColor(int Index)
{
    TEditionColors c = EditionRowColors(ProductConfig ? ProductConfig->ProductID : 417, true);
    return Index % 2 ? c.Odd : c.Even;
}

void TfrmMainEx::SetColumnWidths(bool Narrow)
{
    ApplyWidths(lstFiles, EditionColumnWidths(ProductConfig ? ProductConfig->ProductID : 417, true, Narrow));
}

void TfrmMainEx::FormCreateEx(TObject *Sender)
{
    // The base set-up runs first. Then the group's font is made bold and its children are kept
    // plain.
    FormCreate(Sender);
    gbOutputSet->Font()->SetStyle(gbOutputSet->Font()->Style() + TFontStyles{fsBold});
    TFontStyles plain = rdSource->Font()->Style() - TFontStyles{fsBold};
    for (TControl *c : std::initializer_list<TControl *>{rdSource, rdCustom, btnOutputPath, btnBrower}) {
        c->Font()->SetStyle(plain);
    }
}

void TfrmMainEx::FormShowEx(TObject *Sender)
{
    lstFiles->SetBorderColor(TColor(0x948B7E));
    btnHelp->Font()->SetColor(TColor(0x734C34));
    if (ProductConfig && ProductConfig->ProductID == 533) {
        btnDelete->SetGlyphSkinName(L"false");
        btnClear->SetGlyphSkinName(L"false");
        btnBrower->SetCaption(String());
        lstFiles->SetBorderColor(TColor(0x9F907F));
        gbOutputSet->Font()->SetColor(TColor(0x8F5E0F));
        rdSource->Font()->SetColor(TColor(0x6B350A));
        rdCustom->Font()->SetColor(TColor(0x6B350A));
        pnlFiles->SetHeight(pnlFiles->Height() + 3);
    }
    // The base FormShow runs last and starts the start-up timer.
    FormShow(Sender);
}
