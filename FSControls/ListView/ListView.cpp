// TFSCustomListView: properties, the window (class, styles, extended styles, creation steps),
// rows kept across window re-creation, column updates and automatic widths, image lists, row
// lookup, skin lookups and the selection operations.
#include "FSComCtrls.h"
#include "ControlSkin.h"
#include "FSNCScrlbr.h"
#include "ListLayout.h"
#include "Seams.h"
#include "SkinEngine.h"
#include "Themes.h"
#include "UnitInit.h"
#include "WideFileUtils.h"
#include <uxtheme.h>
#include <algorithm>

namespace {

// Runs when the unit initialises. The GetClass check skips registration when a class named
// TFSListView is already known, so a second initialisation does not register it twice.
TUnitRegistration fsListViewUnit(L"FSComCtrls", uoClassLibrary, [] {
    if (!GetClass(L"TFSListView")) RegisterClass<TFSListView>();
}, nullptr);

// Icon arrangements the headers name only partly.
#ifndef LVA_ALIGNRIGHT
#define LVA_ALIGNRIGHT 0x0003
#endif
#ifndef LVA_ALIGNBOTTOM
#define LVA_ALIGNBOTTOM 0x0004
#endif

// Indexed by the view style value in CreateParams and ApplyViewStyle. The order must follow the
// view style enumeration: icon, small icon, list, report.
constexpr UINT kViewBits[] = {LVS_ICON, LVS_SMALLICON, LVS_LIST, LVS_REPORT};

// The comparison callback for LVM_SORTITEMS. L1 and L2 are the lParam values that InsertWindowRow
// gives each row, which are row pointers. Sort is the list view itself, which AlphaSort passes as
// the message's wParam.
int CALLBACK CompareRows(LPARAM L1, LPARAM L2, LPARAM Sort)
{
    auto *lv = reinterpret_cast<TFSCustomListView *>(Sort);
    auto *a = reinterpret_cast<TFSListItem *>(L1);
    auto *b = reinterpret_cast<TFSListItem *>(L2);
    // A row without a pointer compares equal to everything, so the sort leaves it where it is.
    if (!a || !b) return 0;
    // Any exception is swallowed and the pair counts as equal, so nothing propagates out through
    // the window's own sort loop.
    try {
        if (lv->OnCompare) {
            int result = 0;
            // The result starts at 0, so a handler that never sets it reports the two rows as
            // equal. The data argument is always 0 here.
            lv->OnCompare(lv, a, b, 0, result);
            return result;
        }
        // Without a handler, captions are compared with AnsiCompareStr, which is case-sensitive
        // and follows the locale.
        return AnsiCompareStr(a->Caption(), b->Caption());
    } catch (...) {
        return 0;
    }
}

} // namespace

// ---- Icon options ------------------------------------------------------------------------------------

TFSIconOptions::TFSIconOptions(TFSCustomListView *AOwner) : FOwner(AOwner)
{
    // Every setter below calls FOwner->RecreateWnd, so a null owner is refused here instead of
    // failing later.
    if (!AOwner) throw EInvalidOperation(L"Invalid owner");
}

// Publishes the three icon options with their getter and setter pairs. Each setter re-creates the
// owner's window.
void TFSIconOptions::Publish(TClassPublisher &p)
{
    p.Property(L"Arrangement", &TFSIconOptions::Arrangement, &TFSIconOptions::SetArrangement);
    p.Property(L"AutoArrange", &TFSIconOptions::AutoArrange, &TFSIconOptions::SetAutoArrange);
    p.Property(L"WrapText", &TFSIconOptions::WrapText, &TFSIconOptions::SetWrapText);
}

// Copies through the setters rather than the fields, so each value that differs re-creates the
// owner's window. Copying all three can cost up to three re-creations. Any other source goes to
// the inherited Assign.
void TFSIconOptions::Assign(TPersistent *Source)
{
    if (auto *o = dynamic_cast<TFSIconOptions *>(Source)) {
        SetArrangement(o->Arrangement());
        SetAutoArrange(o->AutoArrange());
        SetWrapText(o->WrapText());
        return;
    }
    inherited::Assign(Source);
}

// The owning list view serves as the persistence owner of these options.
TPersistent *TFSIconOptions::GetOwner() const { return FOwner; }

void TFSIconOptions::SetArrangement(TIconArrangement Value)
{
    // An unchanged value returns early, so no needless re-creation happens. The arrangement is
    // read only in CreateParams, as LVS_ALIGNLEFT or LVS_ALIGNTOP, so a change needs a new window.
    if (Value == FArrangement) return;
    FArrangement = Value;
    FOwner->RecreateWnd();
}

void TFSIconOptions::SetAutoArrange(bool Value)
{
    // Auto-arrange maps to LVS_AUTOARRANGE, which is a creation style, hence the re-creation.
    if (Value == FAutoArrange) return;
    FAutoArrange = Value;
    FOwner->RecreateWnd();
}

void TFSIconOptions::SetWrapText(bool Value)
{
    // Wrapping is the absence of LVS_NOLABELWRAP, which is a creation style, hence the
    // re-creation.
    if (Value == FWrapText) return;
    FWrapText = Value;
    FOwner->RecreateWnd();
}

// ---- Life ----------------------------------------------------------------------------------------------

TFSCustomListView::TFSCustomListView(TComponent *AOwner) : TWinControl(AOwner)
{
    // Made first: measuring the window's frame (SetBounds) asks for the window parameters.
    FColumns = new TFSListColumns(this);
    FIconOptions = new TFSIconOptions(this);
    FGroups = new TFSListGroups(this);
    FWorkAreas = new TFSWorkAreas(this);
    // The style set drops csCaptureMouse and adds drag image display, reflection, and panning.
    TControlStyle style = ControlStyle();
    style.Exclude(csCaptureMouse);
    style.Include(csDisplayDragImage);
    style.Include(csReflector);
    style.Include(csPannable);
    SetControlStyle(style);
    // Keeps the current position and sets the default size of 250 by 150.
    SetBounds(Left(), Top(), 250, 150);
    SetParentColor(false);
    SetColor(clWindow);
    SetTabStop(true);
    // The drag image list is not owned by any component and is freed in the destructor.
    FDragImage = new TDragImageList(nullptr);
    FDragImage->SetSize(32, 32);
    // One handler serves all four image list links. ImageListChange tells the lists apart by
    // Sender.
    const TNotifyEvent change(this, &TFSCustomListView::ImageListChange);
    FLargeChangeLink = new TChangeLink;
    FSmallChangeLink = new TChangeLink;
    FStateChangeLink = new TChangeLink;
    FGroupHeaderChangeLink = new TChangeLink;
    for (TChangeLink *l : {FLargeChangeLink, FSmallChangeLink, FStateChangeLink, FGroupHeaderChangeLink})
        l->OnChange = change;
    // The non-client scroll bar is built with the global skin engine at construction time.
    // CreateWnd attaches it later, and only when FAttachScrollBars is set.
    FNCScrollBar = new TNCScrollBar(this, SkinEngine);
    FCanvas = new TControlCanvas;
    FCanvas->SetControl(this);
    FHeaderCanvas = new TCanvas;
}

void TFSCustomListView::AfterConstruction()
{
    // The collection comes first, because NewRow passes FListItems as the owner of the temporary
    // row.
    FListItems = NewRowCollection();
    FTempItem = NewRow();
    inherited::AfterConstruction();
    // The engine is remembered in FSkinEngine so that BeforeDestruction can unregister from the
    // same engine it registered with.
    if (SkinEngine) {
        FSkinEngine = SkinEngine;
        FSkinEngine->RegisterSkinCallback(TSkinChangeEvent(this, &TFSCustomListView::SkinChanged));
    }
    // Runs even before a window exists. InvalidateHeader does nothing while there is no header
    // handle.
    LookupHeaderSkin();
}

void TFSCustomListView::BeforeDestruction()
{
    // Unregisters only while the remembered engine is still the global one.
    if (FSkinEngine && FSkinEngine == SkinEngine)
        FSkinEngine->UnregisterSkinCallback(TSkinChangeEvent(this, &TFSCustomListView::SkinChanged));
    FSkinEngine = nullptr;
    // The scroll bar lets go of the window method before the window goes.
    delete FNCScrollBar;
    FNCScrollBar = nullptr;
    inherited::BeforeDestruction();
    // The field is cleared before the free, so anything reached while freeing sees no temporary
    // row.
    if (FTempItem) {
        TFSListItem *temp = FTempItem;
        FTempItem = nullptr;
        temp->Free();
    }
    // Rows are cleared before the collection is freed, and the field is nulled first for the same
    // reason as the temporary row.
    if (FListItems) {
        FListItems->Clear();
        TFSListItems *items = FListItems;
        FListItems = nullptr;
        items->Free();
    }
}

TFSCustomListView::~TFSCustomListView()
{
    // The header subclass is detached only while a header is still attached. DestroyWindowHandle
    // normally detaches it earlier through DetachHeader.
    if (FHeaderHandle) FHeaderSub.Detach();
    FEditorSub.Detach();
    FreeObject(FListItems);
    delete FNCScrollBar;
    delete FColumns;
    delete FIconOptions;
    delete FGroups;
    delete FWorkAreas;
    // Each image list forgets its change link before the link is deleted, so no list keeps a
    // pointer to a freed link.
    if (FLargeImages) FLargeImages->UnRegisterChanges(FLargeChangeLink);
    if (FSmallImages) FSmallImages->UnRegisterChanges(FSmallChangeLink);
    if (FStateImages) FStateImages->UnRegisterChanges(FStateChangeLink);
    if (FGroupHeaderImages) FGroupHeaderImages->UnRegisterChanges(FGroupHeaderChangeLink);
    delete FLargeChangeLink;
    delete FSmallChangeLink;
    delete FStateChangeLink;
    delete FGroupHeaderChangeLink;
    delete FDragImage;
    delete FHeaderCanvas;
    delete FCanvas;
}

// Rows are created with FListItems as their collection, so this must not run before
// AfterConstruction has made the collection.
TFSListItem *TFSCustomListView::NewRow() { return Create<TFSListItem>(FListItems); }

// Makes the row collection owned by this list view.
TFSListItems *TFSCustomListView::NewRowCollection() { return Create<TFSListItems>(this); }

// ---- Window parameters and creation ----------------------------------------------------------------

void TFSCustomListView::CreateParams(TCreateParams &Params)
{
    // Registers the common controls' list view classes before the window class is used.
    INITCOMMONCONTROLSEX icc{sizeof(icc), ICC_LISTVIEW_CLASSES};
    InitCommonControlsEx(&icc);
    inherited::CreateParams(Params);
    // The window is built on the system list view class.
    CreateSubClass(Params, WC_LISTVIEWW);
    // LVS_SHAREIMAGELISTS stops the window from destroying the image lists it is given, because
    // the lists belong to their components. The view bit comes from kViewBits.
    Params.Style |= WS_CLIPCHILDREN | LVS_SHAREIMAGELISTS | kViewBits[FViewStyle];
    // Only a single border draws a frame: a client edge when Ctl3D is on, otherwise a plain
    // WS_BORDER.
    if (FBorderStyle == bsSingle) {
        if (Ctl3D()) {
            Params.ExStyle |= WS_EX_CLIENTEDGE;
        } else {
            Params.Style |= WS_BORDER;
        }
    }
    // iaLeft gives LVS_ALIGNLEFT. Any other arrangement aligns to the top.
    if (FIconOptions->Arrangement() == iaLeft)
        Params.Style |= LVS_ALIGNLEFT;
    else
        Params.Style |= LVS_ALIGNTOP;
    // Several properties are the negation of their style bit. ReadOnly off allows label editing,
    // MultiSelect off sets LVS_SINGLESEL, and HideSelection off keeps the selection shown.
    if (!FReadOnly) Params.Style |= LVS_EDITLABELS;
    if (!FMultiSelect) Params.Style |= LVS_SINGLESEL;
    if (!FHideSelection) Params.Style |= LVS_SHOWSELALWAYS;
    if (FIconOptions->AutoArrange()) Params.Style |= LVS_AUTOARRANGE;
    if (!FIconOptions->WrapText()) Params.Style |= LVS_NOLABELWRAP;
    if (!FShowColumnHeaders) Params.Style |= LVS_NOCOLUMNHEADER;
    // Turning ColumnClick off makes the header buttons non-clickable through LVS_NOSORTHEADER.
    if (!FColumnClick) Params.Style |= LVS_NOSORTHEADER;
    if (FOwnerData) Params.Style |= LVS_OWNERDATA;
    if (FOwnerDraw) Params.Style |= LVS_OWNERDRAWFIXED;
    if (FNoScroll) Params.Style |= LVS_NOSCROLL;
    // Clears the full-repaint-on-resize class styles, so resizing does not invalidate the whole
    // window.
    Params.WindowClass.style &= ~UINT(CS_HREDRAW | CS_VREDRAW);
}

void TFSCustomListView::CreateWnd()
{
    // 1. The window, its extended styles, colours, row count hint and hover time.
    inherited::CreateWnd();
    // The steps that follow run in a fixed order. Each one needs the handle that the inherited
    // CreateWnd has just made.
    const HWND h = WindowHandle();
    ApplyExtendedStyles();
    ApplyColors();
    // Preallocates room for FAllocBy rows in a normal list. An owner-data list gets its count from
    // RestoreRows or SyncOwnerDataCount instead.
    if (FAllocBy > 0 && !FOwnerData) SendMessageW(h, LVM_SETITEMCOUNT, WPARAM(FAllocBy), 0);
    // -1 means the hover time was never set, so the system default stays.
    if (FHoverTime != -1) SendMessageW(h, LVM_SETHOVERTIME, 0, LPARAM(FHoverTime));
    // 2. Rows kept from the previous window, or the owner-data count.
    if (FHasSavedRows || FSavedOwnerDataCount >= 0)
        RestoreRows();
    else
        FListItems->SyncOwnerDataCount();
    // 3. Columns.
    RebuildColumns();
    // 4. Image lists.
    SetImageListHandle(LVSIL_NORMAL, FLargeImages);
    // The normal and small lists are always sent, and a null list clears the window's slot. The
    // state and group header lists are sent only when set.
    SetImageListHandle(LVSIL_SMALL, FSmallImages);
    if (FStateImages) SetImageListHandle(LVSIL_STATE, FStateImages);
    if (FGroupHeaderImages) SetImageListHandle(LVSIL_GROUPHEADER, FGroupHeaderImages);
    // 5. Automatic column widths.
    ApplyAutoColumnWidths();
    // 6. The explorer look where the system has one.
    if (ThemeServices()->ThemesEnabled() && WindowsMajorVersion() > 5) SetWindowTheme(h, L"explorer", nullptr);
    // 7. Group view.
    ApplyGroupView();
    // Work areas are sent only when at least one is defined.
    if (FWorkAreas->Count()) SendWorkAreas();
    // 8. Skinned scroll bars.
    if (FAttachScrollBars && FNCScrollBar && !ComponentState().Contains(csDesigning))
        FNCScrollBar->AttachToControl(this, true);
    // 9. The image lists again (the group view may have replaced them).
    SetImageListHandle(LVSIL_SMALL, FSmallImages);
    SetImageListHandle(LVSIL_NORMAL, FLargeImages);
    // 10. Transparency.
    if (FTransparent) {
        SendMessageW(h, LVM_SETTEXTBKCOLOR, 0, LPARAM(CLR_NONE));
        SendMessageW(h, LVM_SETBKCOLOR, 0, LPARAM(CLR_NONE));
    }
    // 11. Scroll units.
    if (FNCScrollBar) {
        // List and report views scroll by one unit. Icon views scroll by the item spacing, where
        // wParam TRUE asks for the small icon spacing. The low word is horizontal and the high
        // word vertical. For example, a spacing of 0x004B0050 gives 80 across and 75 down.
        if (FViewStyle == vsList || FViewStyle == vsReport) {
            FNCScrollBar->SetHorzScrollUnit(1);
            FNCScrollBar->SetVertScrollUnit(1);
        } else {
            const DWORD spacing =
                (DWORD)SendMessageW(h, LVM_GETITEMSPACING, FViewStyle == vsSmallIcon ? TRUE : FALSE, 0);
            FNCScrollBar->SetHorzScrollUnit(LOWORD(spacing));
            FNCScrollBar->SetVertScrollUnit(HIWORD(spacing));
        }
    }
    // 12. The header.
    if (!FHeaderHandle) AttachHeader(reinterpret_cast<HWND>(SendMessageW(h, LVM_GETHEADER, 0, 0)));
}

// Rebuilds the whole extended style set from the properties, so every setter can call it after
// changing one field. It does nothing without a handle.
void TFSCustomListView::ApplyExtendedStyles()
{
    if (!HandleAllocated()) return;
    const HWND h = WindowHandle();
    // A state image list of the program's is detached while the styles change.
    if (FStateImages) SendMessageW(h, LVM_SETIMAGELIST, LVSIL_STATE, 0);
    // Check boxes and the sub-item images with info tips are alternatives. An owner-data list
    // never gets check boxes.
    DWORD ex = FCheckboxes && !FOwnerData ? LVS_EX_CHECKBOXES : (LVS_EX_SUBITEMIMAGES | LVS_EX_INFOTIP);
    if (FGridLines) ex |= LVS_EX_GRIDLINES;
    if (FHotTrack) ex |= LVS_EX_TRACKSELECT;
    if (FRowSelect) ex |= LVS_EX_FULLROWSELECT;
    if (FFlatScrollBars) ex |= LVS_EX_FLATSB;
    if (FFullDrag) ex |= LVS_EX_HEADERDRAGDROP;
    if (FShowWorkAreas) ex |= LVS_EX_MULTIWORKAREAS;
    if (FBorderSelect) ex |= LVS_EX_BORDERSELECT;
    // The hand cursor wins and gives one-click activation. Either underline style alone gives
    // two-click activation. The underline bits themselves are added independently.
    if (FHotTrackStyles.Contains(htHandPoint))
        ex |= LVS_EX_ONECLICKACTIVATE;
    else if (FHotTrackStyles.Contains(htUnderlineCold) || FHotTrackStyles.Contains(htUnderlineHot))
        ex |= LVS_EX_TWOCLICKACTIVATE;
    if (FHotTrackStyles.Contains(htUnderlineHot)) ex |= LVS_EX_UNDERLINEHOT;
    if (FHotTrackStyles.Contains(htUnderlineCold)) ex |= LVS_EX_UNDERLINECOLD;
    if (FSysDoubleBuffered && IsWinXPOrLater) ex |= LVS_EX_DOUBLEBUFFER;
    // With wParam 0 the message sets every extended style bit, so any style not set above is
    // cleared.
    SendMessageW(h, LVM_SETEXTENDEDLISTVIEWSTYLE, 0, LPARAM(ex));
    // The program's state list is attached again, because the window may have replaced it with its
    // own check box images.
    if (FStateImages) SendMessageW(h, LVM_SETIMAGELIST, LVSIL_STATE, reinterpret_cast<LPARAM>(FStateImages->Handle()));
}

void TFSCustomListView::ApplyColors()
{
    if (!HandleAllocated()) return;
    const HWND h = WindowHandle();
    // A transparent list paints no background behind items or text (CLR_NONE). Otherwise both
    // backgrounds follow Color.
    const COLORREF bk = FTransparent ? CLR_NONE : ColorToRGB(Color());
    SendMessageW(h, LVM_SETTEXTBKCOLOR, 0, LPARAM(bk));
    SendMessageW(h, LVM_SETBKCOLOR, 0, LPARAM(bk));
    // The text colour follows the font's colour.
    SendMessageW(h, LVM_SETTEXTCOLOR, 0, LPARAM(ColorToRGB(Font()->Color())));
}

// ---- Rows across window re-creation ----------------------------------------------------------------

void TFSCustomListView::DestroyWnd()
{
    // Only a re-creation keeps its rows; the final destruction goes through DestroyWindowHandle.
    if (HandleAllocated() && !ComponentState().Contains(csDestroying)) SaveRowsForRecreate();
    // FKeepingRows stays true for the whole inherited destruction and is reset on both the normal
    // and the exceptional path.
    FKeepingRows = true;
    try {
        inherited::DestroyWnd();
    } catch (...) {
        FKeepingRows = false;
        throw;
    }
    FKeepingRows = false;
}

void TFSCustomListView::SaveRowsForRecreate()
{
    // Any open label edit is cancelled before the rows are read out of the window.
    EndEdit(false);
    const HWND h = WindowHandle();
    // The count is taken from the window rather than the collection, because the saved list must
    // match the window's order.
    const int count = (int)SendMessageW(h, LVM_GETITEMCOUNT, 0, 0);
    FSavedRows.clear();
    FSavedChecks.clear();
    // -1 marks that no owner-data count was saved. CreateWnd tests it with >= 0.
    FSavedOwnerDataCount = -1;
    if (!FOwnerData) {
        FSavedRows.reserve((size_t)count);
        for (int i = 0; i < count; ++i) {
            // Each row object is collected by its window index. FSavedRows and FSavedChecks are
            // pushed in the same iteration, so their indices stay aligned even when a row is
            // skipped.
            TFSListItem *row = FListItems->WindowRow(i);
            if (!row) continue;
            // The window's check mark is copied into the row's FChecked and into the parallel
            // vector. RestoreRows prefers the vector and falls back to FChecked.
            if (FCheckboxes) {
                const bool checked = row->Checked();
                row->FChecked = checked;
                FSavedChecks.push_back(checked ? 1 : 0);
            }
            FSavedRows.push_back(row);
        }
        // Set even when the window held no rows, so CreateWnd takes the restore path and does not
        // run SyncOwnerDataCount.
        FHasSavedRows = true;
    } else if (!FListItems->HasOwnRows()) {
        FSavedOwnerDataCount = count;
    }
    // The first selected index, or -1 when nothing is selected. RestoreRows reselects it if it is
    // still in range.
    FSavedSelected = (int)SendMessageW(h, LVM_GETNEXTITEM, WPARAM(-1), LVNI_SELECTED);
}

void TFSCustomListView::InsertWindowRow(TFSListItem *Item, int Index, bool Checked)
{
    const HWND h = WindowHandle();
    LVITEMW it{};
    // The lParam carries the row pointer, which CompareRows and RowOfItem read back.
    // I_IMAGECALLBACK makes the window ask for the image whenever it paints.
    it.mask = LVIF_PARAM | LVIF_IMAGE;
    it.iItem = Index;
    it.iImage = I_IMAGECALLBACK;
    it.lParam = reinterpret_cast<LPARAM>(Item);
    // Inside an update every row gets the callback at once: a caption set during the update then
    // needs no message (and no change notifications) per row.
    const bool callback = !Item->FCaption.empty() || (FListItems && FListItems->UpdateCount() > 0);
    // Without LVIF_TEXT the window stores an empty caption. A row with an empty caption outside an
    // update therefore never asks for its text.
    if (callback) {
        it.mask |= LVIF_TEXT;
        it.pszText = LPSTR_TEXTCALLBACKW;
    }
    if (Item->FIndent != 0) {
        it.mask |= LVIF_INDENT;
        it.iIndent = Item->FIndent;
    }
    const int index = (int)SendMessageW(h, LVM_INSERTITEMW, 0, reinterpret_cast<LPARAM>(&it));
    Item->FCachedIndex = index;
    // The callback flag is kept only when the insertion succeeded. A failed insertion returns -1,
    // and the row then keeps -1 as its cached index.
    Item->FTextCallback = callback && index >= 0;
    if (index < 0) return;
    // A row that comes back (moved, or kept across re-creation) brings its texts and images.
    TSubItems *subs = Item->FSubItems;
    // Sub-item k belongs to window column k + 1, because column 0 holds the caption. Every
    // sub-item text is a callback, and an image callback is added only for sub-items that have an
    // image.
    for (int k = 0; k < subs->Count(); ++k) {
        LVITEMW s{};
        s.iSubItem = k + 1;
        s.pszText = LPSTR_TEXTCALLBACKW;
        SendMessageW(h, LVM_SETITEMTEXTW, WPARAM(index), reinterpret_cast<LPARAM>(&s));
        if (subs->ImageIndex(k) != -1) {
            LVITEMW img{};
            img.mask = LVIF_IMAGE;
            img.iItem = index;
            img.iSubItem = k + 1;
            img.iImage = I_IMAGECALLBACK;
            SendMessageW(h, LVM_SETITEMW, 0, reinterpret_cast<LPARAM>(&img));
        }
    }
    LVITEMW st{};
    if (Item->FOverlayIndex != -1) {
        // The overlay index goes into bits 8 to 11, stored as index + 1. Index 0 gives 0x0100 and
        // index 2 gives 0x0300. Index 15 gives 0x1000, which the mask cuts to 0, so no overlay is
        // shown.
        st.stateMask = 0x0F00;
        st.state = UINT((Item->FOverlayIndex + 1) << 8) & 0x0F00;
        SendMessageW(h, LVM_SETITEMSTATE, WPARAM(index), reinterpret_cast<LPARAM>(&st));
    }
    // A checked row gets state image 2, the checked box. Otherwise a custom state index goes into
    // bits 12 to 15 as index + 1, but only without check boxes. Index 0, for example, gives
    // 0x1000.
    if (Checked) {
        st.stateMask = LVIS_STATEIMAGEMASK;
        st.state = INDEXTOSTATEIMAGEMASK(2);
        SendMessageW(h, LVM_SETITEMSTATE, WPARAM(index), reinterpret_cast<LPARAM>(&st));
    } else if (Item->FStateIndex != -1 && !FCheckboxes) {
        st.stateMask = LVIS_STATEIMAGEMASK;
        st.state = UINT((Item->FStateIndex + 1) << 12) & 0xF000;
        SendMessageW(h, LVM_SETITEMSTATE, WPARAM(index), reinterpret_cast<LPARAM>(&st));
    }
}

void TFSCustomListView::RestoreRows()
{
    const HWND h = WindowHandle();
    std::vector<TFSListItem *> rows;
    std::vector<uint8_t> checks;
    // The saved vectors are swapped out at once, so they are empty again even if the restore
    // throws.
    rows.swap(FSavedRows);
    checks.swap(FSavedChecks);
    FHasSavedRows = false;
    const int ownerDataCount = FSavedOwnerDataCount;
    FSavedOwnerDataCount = -1;
    // The update count that BeginUpdate raises makes InsertWindowRow give every row a text
    // callback, so restoring sends no caption per row.
    FRestoring = true;
    FListItems->BeginUpdate();
    try {
        for (size_t i = 0; i < rows.size(); ++i) {
            // The mark saved from the window wins. FChecked is the fallback when no vector entry
            // exists.
            const bool checked = FCheckboxes && (i < checks.size() ? checks[i] != 0 : rows[i]->FChecked);
            InsertWindowRow(rows[i], (int)i, checked);
        }
        // The saved owner-data count is sent back without scrolling. An owner-data list that has
        // its own rows resynchronises from the collection instead.
        if (FOwnerData && ownerDataCount >= 0 && !FListItems->HasOwnRows())
            SendMessageW(h, LVM_SETITEMCOUNT, WPARAM(ownerDataCount), LVSICF_NOSCROLL);
        else if (FOwnerData)
            FListItems->SyncOwnerDataCount();
        // The new window is given the control's font.
        SendMessageW(h, WM_SETFONT, reinterpret_cast<WPARAM>(Font()->Handle()), 0);
        // The old selection is restored only if that index still exists in the new window, and it
        // is scrolled into view.
        if (FSavedSelected >= 0 && FSavedSelected < (int)SendMessageW(h, LVM_GETITEMCOUNT, 0, 0)) {
            LVITEMW st{};
            st.stateMask = LVIS_SELECTED;
            st.state = LVIS_SELECTED;
            SendMessageW(h, LVM_SETITEMSTATE, WPARAM(FSavedSelected), reinterpret_cast<LPARAM>(&st));
            SendMessageW(h, LVM_ENSUREVISIBLE, WPARAM(FSavedSelected), FALSE);
        }
    } catch (...) {
        FListItems->EndUpdate();
        FRestoring = false;
        throw;
    }
    // The saved selection is cleared after a successful restore, before the update ends.
    FSavedSelected = -1;
    FListItems->EndUpdate();
    FRestoring = false;
}

void TFSCustomListView::DestroyWindowHandle()
{
    // This is the final destruction path. The caret, group view, edit, and header subclass are
    // released while the handle still exists, before the inherited call destroys the window.
    DestroyInsertCaret();
    if (FGroupView && HandleAllocated() && IsWinXPOrLater) SendMessageW(WindowHandle(), LVM_ENABLEGROUPVIEW, FALSE, 0);
    EndEdit(false);
    DetachHeader();
    inherited::DestroyWindowHandle();
}

// ---- Header window -----------------------------------------------------------------------------------

void TFSCustomListView::AttachHeader(HWND Header)
{
    // A null header, or the one already attached, is ignored. Any previous header is released
    // before the new one is subclassed.
    if (!Header || Header == FHeaderHandle) return;
    DetachHeader();
    // FHeaderHandle is set only when subclassing succeeds, so a null field means no header
    // procedure is installed.
    if (FHeaderSub.Attach(Header, TWndMethod(this, &TFSCustomListView::HeaderWndProc))) FHeaderHandle = Header;
}

void TFSCustomListView::DetachHeader()
{
    FHeaderSub.Detach();
    FHeaderHandle = nullptr;
    // The hot and pressed header sections refer to the old header, so they reset to -1, meaning
    // none.
    FHotSection = -1;
    FPressedSection = -1;
}

void TFSCustomListView::InvalidateHeader()
{
    // IsWindow guards against a header handle the system has already destroyed.
    if (FHeaderHandle && IsWindow(FHeaderHandle)) InvalidateRect(FHeaderHandle, nullptr, TRUE);
}

// ---- Columns -----------------------------------------------------------------------------------------

void TFSCustomListView::RebuildColumns()
{
    if (!HandleAllocated()) return;
    const HWND h = WindowHandle();
    // Columns are held in an update while the window's columns are replaced.
    FColumns->BeginUpdate();
    try {
        // -1 means no header is attached, so the column count cannot be asked for.
        int count = FHeaderHandle ? (int)SendMessageW(FHeaderHandle, HDM_GETITEMCOUNT, 0, 0) : -1;
        if (count >= 0) {
            // Columns are deleted from the last one down, so the remaining indices do not shift.
            for (int i = count - 1; i >= 0; --i) SendMessageW(h, LVM_DELETECOLUMN, WPARAM(i), 0);
        } else {
            // Without a header, column 0 is deleted until the window refuses. The guard caps this
            // at 4096 attempts.
            for (int guard = 0; guard < 4096 && SendMessageW(h, LVM_DELETECOLUMN, 0, 0); ++guard) {
            }
        }
        for (int i = 0; i < FColumns->Count(); ++i) {
            TFSListColumn *c = FColumns->Items(i);
            LVCOLUMNW lvc{};
            // Only a left format and the width are sent here. UpdateColumnNow sends the caption,
            // alignment, and image.
            lvc.mask = LVCF_FMT | LVCF_WIDTH;
            lvc.fmt = LVCFMT_LEFT;
            lvc.cx = c->FWidth;
            SendMessageW(h, LVM_INSERTCOLUMNW, WPARAM(i), reinterpret_cast<LPARAM>(&lvc));
            // FOrderTag holds the window's column index. UpdateColumnNow and FixedColumnWidth
            // address the column through it.
            c->FOrderTag = i;
        }
    } catch (...) {
        FColumns->EndUpdate();
        throw;
    }
    FColumns->EndUpdate();
}

void TFSCustomListView::UpdateColumnNow(TFSListColumn *Column)
{
    const HWND h = WindowHandle();
    // A local copy is taken because pszText needs a writable buffer.
    String caption = Column->FCaption;
    LVCOLUMNW lvc{};
    lvc.mask = LVCF_TEXT | LVCF_FMT;
    lvc.pszText = caption.data();
    // The window's first column is always left-aligned, whatever FAlignment says.
    if (Column->Index() == 0) {
        lvc.fmt = LVCFMT_LEFT;
    } else {
        TAlignment a = Column->FAlignment;
        // In right-to-left mode, left and right are swapped so the alignment reads the same on the
        // mirrored side. Centre stays centred.
        if (UseRightToLeftAlignment()) {
            if (a == taLeftJustify)
                a = taRightJustify;
            else if (a == taRightJustify)
                a = taLeftJustify;
        }
        lvc.fmt = a == taRightJustify ? LVCFMT_RIGHT : a == taCenter ? LVCFMT_CENTER : LVCFMT_LEFT;
    }
    if (Column->FImageIndex != -1) {
        lvc.mask |= LVCF_IMAGE;
        lvc.iImage = Column->FImageIndex;
        // Both the image flags and LVCF_IMAGE are set only when the column has an image index.
        lvc.fmt |= LVCFMT_IMAGE | LVCFMT_COL_HAS_IMAGES;
    }
    // A non-negative width is sent with the column. A negative width is a width type and goes
    // through LVM_SETCOLUMNWIDTH below.
    if (Column->FWidth >= 0) {
        lvc.mask |= LVCF_WIDTH;
        lvc.cx = Column->FWidth;
    }
    SendMessageW(h, LVM_SETCOLUMNW, WPARAM(Column->FOrderTag), reinterpret_cast<LPARAM>(&lvc));
    if (Column->FWidth < 0) {
        // List view mode sends the width type with column -1. Report mode sends it for the column
        // itself, but not in owner-data mode.
        if (FViewStyle == vsList)
            SendMessageW(h, LVM_SETCOLUMNWIDTH, WPARAM(-1), Column->FWidth);
        else if (FViewStyle == vsReport && !FOwnerData)
            SendMessageW(h, LVM_SETCOLUMNWIDTH, WPARAM(Column->FOrderTag), Column->FWidth);
    }
}

void TFSCustomListView::UpdateColumn(int Index)
{
    // Nothing is sent while a column is being dragged, or for an index out of range.
    if (!HandleAllocated() || FColumnDragged || Index < 0 || Index >= FColumns->Count()) return;
    UpdateColumnNow(FColumns->Items(Index));
}

void TFSCustomListView::UpdateColumns()
{
    // Resends every column. This needs a handle and no column drag in progress.
    if (!HandleAllocated() || FColumnDragged) return;
    for (int i = 0; i < FColumns->Count(); ++i) UpdateColumnNow(FColumns->Items(i));
}

int TFSCustomListView::FixedColumnWidth(TFSListColumn *Column)
{
    const int w = Column->GetWidth();
    // A non-negative width counts as it stands.
    if (w >= 0) return w;
    // A width type counts with the width the window gave it.
    return (int)SendMessageW(WindowHandle(), LVM_GETCOLUMNWIDTH, WPARAM(Column->FOrderTag), 0);
}

void TFSCustomListView::ApplyAutoColumnWidths()
{
    // Skipped while the component is being read or loaded. Loaded calls this again once loading is
    // complete.
    if (!HandleAllocated() || ComponentState().Contains(csReading) || ComponentState().Contains(csLoading)) return;
    std::vector<TFSListColumn *> autos;
    // The free space is the client width minus every fixed column, and a width type counts with
    // its window width. For example, a client width of 500 with fixed columns of 120 and 80 leaves
    // 300.
    int free = ClientWidth();
    for (int i = 0; i < FColumns->Count(); ++i) {
        TFSListColumn *c = FColumns->Items(i);
        if (c->FAutoSize)
            autos.push_back(c);
        else
            free -= FixedColumnWidth(c);
    }
    // With no automatic columns, nothing changes.
    if (autos.empty()) return;
    std::vector<listlayout::TAutoColumn> shares(autos.size());
    for (size_t i = 0; i < autos.size(); ++i) {
        shares[i].MinWidth = autos[i]->FMinWidth;
        shares[i].MaxWidth = autos[i]->FMaxWidth;
    }
    // For example, with 301 free and two columns, A limited to 100 and B unlimited: A's first
    // share is 150 + 1 = 151, which clamps to 100, so A leaves and Free drops to 201. B's share of
    // 150 was unchanged, so B stays. In the next round B alone gets 201.
    listlayout::DistributeAutoWidths(free, shares);
    FColumns->BeginUpdate();
    try {
        // The widths go through SetWidth, inside one column update.
        for (size_t i = 0; i < autos.size(); ++i) autos[i]->SetWidth(shares[i].Width);
    } catch (...) {
        FColumns->EndUpdate();
        throw;
    }
    FColumns->EndUpdate();
}

void TFSCustomListView::Resize()
{
    inherited::Resize();
    // A resize changes the client width, so the automatic widths are shared out again.
    ApplyAutoColumnWidths();
}

void TFSCustomListView::ChangeScale(int M, int D)
{
    inherited::ChangeScale(M, D);
    // An unchanged scale returns before any column is touched.
    if (M == D) return;
    FColumns->BeginUpdate();
    try {
        for (int i = 0; i < FColumns->Count(); ++i) {
            TFSListColumn *c = FColumns->Items(i);
            // Width types stay width types.
            if (c->FWidth >= 0) c->SetWidth(MulDiv(c->FWidth, M, D));
        }
    } catch (...) {
        FColumns->EndUpdate();
        throw;
    }
    FColumns->EndUpdate();
}

String TFSCustomListView::ColumnCaption(int Index) const
{
    // An index out of range gives an empty caption.
    return Index >= 0 && Index < FColumns->Count() ? FColumns->Items(Index)->Caption() : String();
}

void TFSCustomListView::SetColumnCaption(int Index, const String &Caption)
{
    // An index out of range is ignored.
    if (Index >= 0 && Index < FColumns->Count()) FColumns->Items(Index)->SetCaption(Caption);
}

// ---- Row lookup ----------------------------------------------------------------------------------------

TFSListItem *TFSCustomListView::RowOfItem(const LVITEMW &Item, bool SubItemRequest)
{
    TFSListItem *row = nullptr;
    // In a normal list the row comes from the lParam when the request carries one. Otherwise it
    // comes from the row stored at that window index.
    if (!FOwnerData) {
        if (Item.mask & LVIF_PARAM)
            row = reinterpret_cast<TFSListItem *>(Item.lParam);
        else if (Item.iItem >= 0 && HandleAllocated())
            row = FListItems->WindowRow(Item.iItem);
    } else if (Item.iItem >= 0) {
        // An owner-data list with its own rows looks the row up in the collection.
        if (FListItems->HasOwnRows()) {
            row = FListItems->GetItem(Item.iItem);
        } else if (SubItemRequest) {
            row = FTempItem;
        } else {
            // The one temporary row is reset and refilled through FetchOwnerData on each call. A
            // pointer kept from one call shows another row's contents after the next fetch.
            row = FTempItem;
            row->FCachedIndex = Item.iItem;
            row->FData = reinterpret_cast<void *>(Item.lParam);
            row->FSubItems->Clear();
            row->FCaption.clear();
            if (Item.mask & LVIF_IMAGE) row->FImageIndex = Item.iImage;
            if (Item.mask & LVIF_INDENT) row->FIndent = Item.iIndent;
            if (Item.mask & LVIF_GROUPID) row->FGroupID = Item.iGroupId;
            FetchOwnerData(row);
        }
    }
    // Index -1 forgets the last fetched row. Any other resolved row is remembered and takes the
    // requested index as its cached index.
    if (Item.iItem == -1) {
        FLastFetched = nullptr;
    } else if (row) {
        FLastFetched = row;
        row->FCachedIndex = Item.iItem;
    }
    return row;
}

TFSListItem *TFSCustomListView::RowAtIndex(int Index)
{
    // A negative index, a missing handle, or an index at or beyond the window's count gives null.
    if (Index < 0 || !HandleAllocated() || Index >= (int)SendMessageW(WindowHandle(), LVM_GETITEMCOUNT, 0, 0))
        return nullptr;
    // The mask is left empty, so a normal list resolves through WindowRow rather than the lParam.
    LVITEMW it{};
    it.iItem = Index;
    return RowOfItem(it);
}

// ---- Skin --------------------------------------------------------------------------------------------

void TFSCustomListView::LookupHeaderSkin()
{
    // Resolves to null when there is no engine or the name is empty.
    FHeaderSkinItem = SkinEngine && !FHeadSkinName.empty() ? SkinEngine->FindItem(FHeadSkinName) : nullptr;
    InvalidateHeader();
}

void TFSCustomListView::LookupProgressPart()
{
    // The lookup stops early when a part is already cached, when there is no skin name, or when
    // there is no engine. Callers therefore clear FProgressPart first to force a new lookup.
    if (FProgressPart || FProgressSkin.empty() || !SkinEngine) return;
    String name;
    int index = 0;
    // A name that does not parse leaves the previous item name and index untouched.
    if (!ParseSkinName(FProgressSkin, name, index)) return;
    FProgressItemName = name;
    FProgressIndex = index;
    // The part is taken only when the parsed index lies within the item's part count.
    if (TSkinItem *item = SkinEngine->FindItem(name))
        if (index >= 0 && index < item->GetPartCount()) FProgressPart = item->PartAt(index);
}

void TFSCustomListView::SkinChanged(TFSSkinEngine *Engine, int Phase)
{
    (void)Engine;
    // Only phase 1 is acted on. All other phases are ignored.
    if (Phase != 1) return;
    LookupHeaderSkin();
    // The cached part may belong to the previous skin, so it is cleared before the lookup.
    FProgressPart = nullptr;
    LookupProgressPart();
    if (HandleAllocated()) Invalidate();
}

int TFSCustomListView::HeaderHeightRule() const
{
    int skinHeight = 0;
    // The skin height is read from the first part's first state and stays 0 when either is
    // missing.
    if (FHeaderSkinItem)
        if (TSkinItemPart *part = FHeaderSkinItem->PartAt(0))
            if (TSkinItemState *s = part->StateAt(0)) skinHeight = s->GetHeight();
    // A fixed HeaderHeight of 0 or more, such as 30, is returned as it stands. -1 means no height
    // rule applies.
    return listlayout::HeaderHeightFor(FHeaderHeight, FOwnerDrawHeader, FHeaderSkinItem != nullptr, skinHeight);
}

void TFSCustomListView::Loaded()
{
    inherited::Loaded();
    // These steps depend on properties that were streamed in while loading kept the window work
    // back.
    ApplyGroupView();
    LookupHeaderSkin();
    FProgressPart = nullptr;
    LookupProgressPart();
    ApplyAutoColumnWidths();
}

// ---- Image lists -------------------------------------------------------------------------------------

void TFSCustomListView::SetImageListHandle(int Which, TCustomImageList *List)
{
    // Without a handle nothing is sent. CreateWnd sends every list once the window exists.
    if (!HandleAllocated()) return;
    SendMessageW(WindowHandle(), LVM_SETIMAGELIST, WPARAM(Which),
                 reinterpret_cast<LPARAM>(List ? List->Handle() : nullptr));
}

void TFSCustomListView::SetImageListProperty(TCustomImageList *&Field, TChangeLink *Link, TCustomImageList *Value,
                                             int Which)
{
    // Setting the same list again does nothing.
    if (Field == Value) return;
    if (Field) {
        Field->UnRegisterChanges(Link);
        // Removing the free notification as well means a list that is no longer used does not call
        // Notification when it is destroyed.
        Field->RemoveFreeNotification(this);
    }
    Field = Value;
    if (Value) {
        Value->RegisterChanges(Link);
        // A free notification makes Notification clear this field if the list is destroyed.
        Value->FreeNotification(this);
    }
    SetImageListHandle(Which, Value);
    Invalidate();
}

void TFSCustomListView::SetLargeImages(TCustomImageList *Value)
{
    SetImageListProperty(FLargeImages, FLargeChangeLink, Value, LVSIL_NORMAL);
}

void TFSCustomListView::SetSmallImages(TCustomImageList *Value)
{
    SetImageListProperty(FSmallImages, FSmallChangeLink, Value, LVSIL_SMALL);
}

void TFSCustomListView::SetGroupHeaderImages(TCustomImageList *Value)
{
    SetImageListProperty(FGroupHeaderImages, FGroupHeaderChangeLink, Value, LVSIL_GROUPHEADER);
}

void TFSCustomListView::SetStateImages(TCustomImageList *Value)
{
    if (FStateImages == Value) return;
    std::vector<uint8_t> checks;
    // The check marks survive only for a normal list with check boxes and a handle.
    const bool keep = FCheckboxes && HandleAllocated() && !FOwnerData;
    // Each row's mark is read before the window's state images change.
    if (keep)
        for (int i = 0; i < FListItems->RowCount(); ++i)
            if (TFSListItem *row = FListItems->GetItem(i)) checks.push_back(row->Checked() ? 1 : 0);
    if (FStateImages) {
        FStateImages->UnRegisterChanges(FStateChangeLink);
        FStateImages->RemoveFreeNotification(this);
    }
    FStateImages = Value;
    if (Value) {
        Value->RegisterChanges(FStateChangeLink);
        Value->FreeNotification(this);
        SetImageListHandle(LVSIL_STATE, Value);
        // The new list is attached first, then each saved mark is reapplied. The stored flag is
        // inverted first, so it differs from the value given to SetChecked.
        for (size_t i = 0; keep && i < checks.size(); ++i)
            if (TFSListItem *row = FListItems->GetItem((int)i)) {
                row->FChecked = !checks[i];
                row->SetChecked(checks[i] != 0);
            }
    } else {
        SetImageListHandle(LVSIL_STATE, nullptr);
        // With no state list of the program's, check boxes are switched off and on again.
        // SetCheckboxes(false) saves the marks into FChecked, and SetCheckboxes(true) writes them
        // back as state images 2 and 1.
        if (FCheckboxes) {
            SetCheckboxes(false);
            SetCheckboxes(true);
        }
    }
    Invalidate();
}

void TFSCustomListView::ImageListChange(TObject *Sender)
{
    // The tests are independent, so one list used in several roles is resent for each role.
    if (!HandleAllocated()) return;
    if (Sender == FLargeImages) SetImageListHandle(LVSIL_NORMAL, FLargeImages);
    if (Sender == FSmallImages) SetImageListHandle(LVSIL_SMALL, FSmallImages);
    if (Sender == FStateImages) SetImageListHandle(LVSIL_STATE, FStateImages);
    if (Sender == FGroupHeaderImages) SetImageListHandle(LVSIL_GROUPHEADER, FGroupHeaderImages);
}

void TFSCustomListView::Notification(TComponent *AComponent, TOperation Operation)
{
    inherited::Notification(AComponent, Operation);
    // Only removals matter. Each removed list is cleared through its setter, which also
    // unregisters the list's change link.
    if (Operation != opRemove) return;
    if (AComponent == FLargeImages) SetLargeImages(nullptr);
    if (AComponent == FSmallImages) SetSmallImages(nullptr);
    if (AComponent == FStateImages) SetStateImages(nullptr);
    if (AComponent == FGroupHeaderImages) SetGroupHeaderImages(nullptr);
}

// ---- Property setters --------------------------------------------------------------------------------

void TFSCustomListView::SetAllocBy(int Value)
{
    if (Value == FAllocBy) return;
    FAllocBy = Value;
    if (!HandleAllocated()) return;
    // A normal list preallocates in the window. An owner-data list with its own rows reserves room
    // in its vector instead.
    if (!FOwnerData)
        SendMessageW(WindowHandle(), LVM_SETITEMCOUNT, WPARAM(Value), 0);
    else if (FListItems->FOwnRows && Value > 0)
        FListItems->FOwnRows->reserve((size_t)Value);
}

void TFSCustomListView::SetBorderColor(TColor Value)
{
    if (Value == FBorderColor) return;
    FBorderColor = Value;
    // Only the non-client frame is redrawn, without the children.
    if (HandleAllocated()) RedrawWindow(WindowHandle(), nullptr, nullptr, RDW_FRAME | RDW_INVALIDATE | RDW_NOCHILDREN);
}

void TFSCustomListView::SetBorderSelect(bool Value)
{
    if (Value == FBorderSelect) return;
    FBorderSelect = Value;
    if (HandleAllocated()) {
        ApplyExtendedStyles();
        Invalidate();
    }
}

void TFSCustomListView::SetBorderStyle(TBorderStyle Value)
{
    if (Value == FBorderStyle) return;
    FBorderStyle = Value;
    RecreateWnd();
}

void TFSCustomListView::SetCheckboxes(bool Value)
{
    if (Value == FCheckboxes) return;
    // Check states move between the window and the rows only for a normal list that has a window.
    const bool rows = HandleAllocated() && !FOwnerData;
    // Before check boxes go off, each row's window mark is copied into FChecked, because
    // ApplyExtendedStyles then drops LVS_EX_CHECKBOXES.
    if (!Value && rows)
        for (int i = 0; i < FListItems->RowCount(); ++i)
            if (TFSListItem *row = FListItems->GetItem(i)) row->FChecked = row->Checked();
    FCheckboxes = Value;
    ApplyExtendedStyles();
    // When check boxes come on, each row gets state image 2 if FChecked is set and 1 otherwise.
    if (Value && rows) {
        const HWND h = WindowHandle();
        for (int i = 0; i < FListItems->RowCount(); ++i) {
            TFSListItem *row = FListItems->GetItem(i);
            if (!row) continue;
            LVITEMW st{};
            st.stateMask = LVIS_STATEIMAGEMASK;
            st.state = INDEXTOSTATEIMAGEMASK(row->FChecked ? 2 : 1);
            SendMessageW(h, LVM_SETITEMSTATE, WPARAM(i), reinterpret_cast<LPARAM>(&st));
        }
    }
}

// For flags that live in the extended styles. These can change on a live window, without
// re-creation.
#define LV_EXSTYLE_SETTER(Name, Field)                                                                        \
    void TFSCustomListView::Set##Name(bool Value)                                                             \
    {                                                                                                         \
        if (Value == Field) return;                                                                           \
        Field = Value;                                                                                        \
        ApplyExtendedStyles();                                                                                \
    }
LV_EXSTYLE_SETTER(FlatScrollBars, FFlatScrollBars)
LV_EXSTYLE_SETTER(FullDrag, FFullDrag)
LV_EXSTYLE_SETTER(GridLines, FGridLines)
LV_EXSTYLE_SETTER(HotTrack, FHotTrack)
LV_EXSTYLE_SETTER(RowSelect, FRowSelect)
LV_EXSTYLE_SETTER(SysDoubleBuffered, FSysDoubleBuffered)
#undef LV_EXSTYLE_SETTER

void TFSCustomListView::SetHotTrackStyles(TListHotTrackStyles Value)
{
    if (Value == FHotTrackStyles) return;
    FHotTrackStyles = Value;
    ApplyExtendedStyles();
}

// For flags that CreateParams reads as creation styles, so a change needs a new window.
#define LV_RECREATE_SETTER(Name, Field)                                                                       \
    void TFSCustomListView::Set##Name(bool Value)                                                             \
    {                                                                                                         \
        if (Value == Field) return;                                                                           \
        Field = Value;                                                                                        \
        RecreateWnd();                                                                                        \
    }
LV_RECREATE_SETTER(ColumnClick, FColumnClick)
LV_RECREATE_SETTER(HideSelection, FHideSelection)
LV_RECREATE_SETTER(MultiSelect, FMultiSelect)
LV_RECREATE_SETTER(OwnerDraw, FOwnerDraw)
LV_RECREATE_SETTER(ReadOnly, FReadOnly)
LV_RECREATE_SETTER(ShowColumnHeaders, FShowColumnHeaders)
#undef LV_RECREATE_SETTER

void TFSCustomListView::SetNoScroll(bool Value)
{
    if (Value == FNoScroll) return;
    FNoScroll = Value;
    // Without a handle the value only waits for CreateParams.
    if (HandleAllocated()) RecreateWnd();
}

void TFSCustomListView::SetOwnerData(bool Value)
{
    if (Value == FOwnerData) return;
    // The rows are cleared before the mode changes. Leaving owner-data mode also frees the
    // own-rows store.
    FListItems->Clear();
    if (!Value) FListItems->FreeOwnRows();
    FOwnerData = Value;
    // LVS_OWNERDATA is a creation style, so the window is re-created.
    RecreateWnd();
}

// For settings that only affect this control's own painting.
#define LV_INVALIDATE_SETTER(Type, Name, Field)                                                               \
    void TFSCustomListView::Set##Name(Type Value)                                                             \
    {                                                                                                         \
        if (Value == Field) return;                                                                           \
        Field = Value;                                                                                        \
        Invalidate();                                                                                         \
    }
LV_INVALIDATE_SETTER(bool, ColLines, FColLines)
LV_INVALIDATE_SETTER(bool, RowLines, FRowLines)
LV_INVALIDATE_SETTER(TColor, LinesColor, FLinesColor)
LV_INVALIDATE_SETTER(int, LinesWidth, FLinesWidth)
LV_INVALIDATE_SETTER(bool, ProgLabelCenter, FProgLabelCenter)
#undef LV_INVALIDATE_SETTER

void TFSCustomListView::SetProgressColumn(int Value)
{
    // Zero and negative values turn the progress column off as -1, so column 0 can never show
    // progress. SetProgressColumn(0) stores -1.
    if (Value <= 0) Value = -1;
    if (Value == FProgressColumn) return;
    FProgressColumn = Value;
    Invalidate();
}

void TFSCustomListView::SetTransparent(bool Value)
{
    if (Value == FTransparent) return;
    FTransparent = Value;
    // csOpaque is dropped while the list is transparent. ApplyColors then sends CLR_NONE for both
    // backgrounds.
    TControlStyle style = ControlStyle();
    if (Value)
        style.Exclude(csOpaque);
    else
        style.Include(csOpaque);
    SetControlStyle(style);
    ApplyColors();
    Invalidate();
}

void TFSCustomListView::SetShowWorkAreas(bool Value)
{
    // Always reapplies the extended styles and repaints, even when the value is unchanged.
    FShowWorkAreas = Value;
    ApplyExtendedStyles();
    Invalidate();
}

void TFSCustomListView::SetOwnerDrawHeader(bool Value)
{
    if (Value == FOwnerDrawHeader) return;
    FOwnerDrawHeader = Value;
    InvalidateHeader();
}

void TFSCustomListView::SetShowSortMark(bool Value)
{
    if (Value == FShowSortMark) return;
    FShowSortMark = Value;
    InvalidateHeader();
}

void TFSCustomListView::SetHeaderHeight(int Value)
{
    if (Value == FHeaderHeight) return;
    FHeaderHeight = Value;
    // A hidden list, or one without a window, only keeps the value. The height is taken in one
    // pixel larger and then back with SWP_FRAMECHANGED, so the window sees a real size change.
    if (HandleAllocated() && IsWindowVisible(WindowHandle())) {
        // A size change makes the window lay its header out again.
        const HWND h = WindowHandle();
        const int w = Width(), height = Height();
        const UINT flags = SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE;
        SetWindowPos(h, nullptr, 0, 0, w, height + 1, flags);
        SetWindowPos(h, nullptr, 0, 0, w, height, flags | SWP_FRAMECHANGED);
        Invalidate();
    }
}

void TFSCustomListView::SetHeadSkinName(const String &Value)
{
    if (Value == FHeadSkinName) return;
    FHeadSkinName = Value;
    // The cached skin item is dropped before the new name is looked up.
    FHeaderSkinItem = nullptr;
    LookupHeaderSkin();
    if (HandleAllocated()) Invalidate();
}

void TFSCustomListView::SetProgressSkin(const String &Value)
{
    if (Value == FProgressSkin) return;
    FProgressSkin = Value;
    String name;
    int index = 0;
    ParseSkinName(Value, name, index);
    FProgressItemName = name;
    FProgressIndex = index;
    // The part cached for the old skin name is dropped so that LookupProgressPart searches again.
    FProgressPart = nullptr;
    LookupProgressPart();
    if (HandleAllocated()) Invalidate();
}

void TFSCustomListView::ApplyViewStyle(TViewStyle Value)
{
    if (Value == FViewStyle) return;
    FViewStyle = Value;
    if (!HandleAllocated()) return;
    const HWND h = WindowHandle();
    const LONG_PTR style = GetWindowLongPtrW(h, GWL_STYLE);
    // Only the LVS_TYPEMASK bits are replaced, so the view changes on the live window without
    // re-creation.
    SetWindowLongPtrW(h, GWL_STYLE, (style & ~LONG_PTR(LVS_TYPEMASK)) | kViewBits[Value]);
    UpdateColumns();
    // Icon views are arranged again, following the icon arrangement option.
    if (Value == vsIcon || Value == vsSmallIcon)
        SendMessageW(h, LVM_ARRANGE, FIconOptions->Arrangement() == iaLeft ? LVA_ALIGNLEFT : LVA_ALIGNTOP, 0);
    // A header may appear only once the view changes, so it is attached here if it is not attached
    // yet.
    if (!FHeaderHandle) AttachHeader(reinterpret_cast<HWND>(SendMessageW(h, LVM_GETHEADER, 0, 0)));
}

void TFSCustomListView::SetSortType(TSortType Value)
{
    if (Value == FSortType) return;
    FSortType = Value;
    // stText and stBoth sort at once. stData sorts only when OnCompare is set, and stNone does not
    // sort.
    if (Value == stText || Value == stBoth || ((Value == stData || Value == stBoth) && OnCompare)) AlphaSort();
}

int TFSCustomListView::HoverTime() const
{
    // With a window, the window's value is the truth. Otherwise it is the value kept for the next
    // window.
    if (HandleAllocated()) return (int)SendMessageW(WindowHandle(), LVM_GETHOVERTIME, 0, 0);
    return FHoverTime;
}

void TFSCustomListView::SetHoverTime(int Value)
{
    // The new value is compared with the effective hover time, which is the window's own when a
    // handle exists.
    if (Value == HoverTime()) return;
    // Kept for the next window as well.
    FHoverTime = Value;
    if (HandleAllocated()) SendMessageW(WindowHandle(), LVM_SETHOVERTIME, 0, LPARAM(Value));
}

void TFSCustomListView::SetGroupView(bool Value)
{
    if (Value == FGroupView) return;
    FGroupView = Value;
    // Group view is sent only with a window on XP or later. CreateWnd's ApplyGroupView covers a
    // later window.
    if (HandleAllocated() && IsWinXPOrLater) SendMessageW(WindowHandle(), LVM_ENABLEGROUPVIEW, Value, 0);
}

// ---- Rows and selection ------------------------------------------------------------------------------

TFSListItem *TFSCustomListView::GetSelected() const
{
    if (!HandleAllocated()) return nullptr;
    // Starting from -1 searches from the first row. The window index is mapped back through the
    // collection.
    const int i = (int)SendMessageW(WindowHandle(), LVM_GETNEXTITEM, WPARAM(-1), LVNI_ALL | LVNI_SELECTED);
    return i >= 0 ? FListItems->GetItem(i) : nullptr;
}

void TFSCustomListView::SetSelected(TFSListItem *Value)
{
    // A row is selected through the row itself. Null deselects every selected row instead.
    if (Value) {
        Value->SetSelected(true);
        return;
    }
    if (!HandleAllocated()) return;
    // Each search continues from the last row found. State 0 with LVIS_SELECTED in the mask clears
    // the selection bit.
    for (int i = (int)SendMessageW(WindowHandle(), LVM_GETNEXTITEM, WPARAM(-1), LVNI_SELECTED); i >= 0;
         i = (int)SendMessageW(WindowHandle(), LVM_GETNEXTITEM, WPARAM(i), LVNI_SELECTED)) {
        LVITEMW st{};
        st.stateMask = LVIS_SELECTED;
        SendMessageW(WindowHandle(), LVM_SETITEMSTATE, WPARAM(i), reinterpret_cast<LPARAM>(&st));
    }
}

TFSListItem *TFSCustomListView::ItemFocused() const
{
    if (!HandleAllocated()) return nullptr;
    const int i = (int)SendMessageW(WindowHandle(), LVM_GETNEXTITEM, WPARAM(-1), LVNI_ALL | LVNI_FOCUSED);
    return i >= 0 ? FListItems->GetItem(i) : nullptr;
}

void TFSCustomListView::SetItemFocused(TFSListItem *Value)
{
    // Null removes the focus from whichever row holds it.
    if (Value)
        Value->SetFocused(true);
    else if (TFSListItem *f = ItemFocused())
        f->SetFocused(false);
}

TFSListItem *TFSCustomListView::GetDropTarget() const
{
    if (HandleAllocated()) {
        const int i = (int)SendMessageW(WindowHandle(), LVM_GETNEXTITEM, WPARAM(-1), LVNI_ALL | LVNI_DROPHILITED);
        if (i >= 0) return FListItems->GetItem(i);
    }
    // Without a drop-highlighted row in the window, or without a window, the last remembered drop
    // target is returned.
    return FLastDropTarget;
}

void TFSCustomListView::SetDropTarget(TFSListItem *Value)
{
    if (!HandleAllocated()) return;
    // Null takes the highlight away from the current drop target, if there is one.
    if (Value)
        Value->SetDropTarget(true);
    else if (TFSListItem *t = GetDropTarget())
        t->SetDropTarget(false);
}

int TFSCustomListView::ItemIndex() const
{
    if (!HandleAllocated()) return -1;
    // The first selected index, or -1 when nothing is selected or there is no window.
    return (int)SendMessageW(WindowHandle(), LVM_GETNEXTITEM, WPARAM(-1), LVNI_ALL | LVNI_SELECTED);
}

void TFSCustomListView::SetItemIndex(int Value)
{
    // A negative value deselects only the first selected row.
    if (Value >= 0) {
        if (TFSListItem *row = FListItems->GetItem(Value)) row->SetSelected(true);
    } else if (TFSListItem *row = GetSelected()) {
        row->SetSelected(false);
    }
}

TFSListItem *TFSCustomListView::GetNextItem(TFSListItem *StartItem, TSearchDirection Direction,
                                            TFSItemStates States) const
{
    if (!HandleAllocated()) return nullptr;
    // The direction table must follow the order of the search direction values. The last entry
    // searches all rows.
    static const UINT directions[] = {LVNI_TOLEFT, LVNI_TORIGHT, LVNI_ABOVE, LVNI_BELOW, LVNI_ALL};
    UINT flags = directions[Direction];
    if (States.Contains(isCut)) flags |= LVNI_CUT;
    if (States.Contains(isDropHilited)) flags |= LVNI_DROPHILITED;
    if (States.Contains(isFocused)) flags |= LVNI_FOCUSED;
    if (States.Contains(isSelected)) flags |= LVNI_SELECTED;
    // Without a start row, the search begins before the first row.
    const int start = StartItem ? StartItem->GetIndex() : -1;
    const int i = (int)SendMessageW(WindowHandle(), LVM_GETNEXTITEM, WPARAM(start), LPARAM(flags));
    return i >= 0 ? FListItems->GetItem(i) : nullptr;
}

TFSListItem *TFSCustomListView::GetNearestItem(const TPoint &Point, TSearchDirection Direction) const
{
    if (!HandleAllocated()) return nullptr;
    // Maps each direction to the virtual key that LVFI_NEARESTXY uses to search from Point. The
    // all-rows direction uses VK_HOME.
    static const UINT keys[] = {VK_LEFT, VK_RIGHT, VK_UP, VK_DOWN, VK_HOME};
    LVFINDINFOW fi{};
    fi.flags = LVFI_NEARESTXY;
    fi.pt = POINT{Point.X, Point.Y};
    fi.vkDirection = keys[Direction];
    const int i = (int)SendMessageW(WindowHandle(), LVM_FINDITEMW, WPARAM(-1), reinterpret_cast<LPARAM>(&fi));
    return i >= 0 ? FListItems->GetItem(i) : nullptr;
}

TFSListItem *TFSCustomListView::GetItemAt(int X, int Y) const
{
    if (!HandleAllocated()) return nullptr;
    LVHITTESTINFO hit{};
    hit.pt = POINT{X, Y};
    const int i = (int)SendMessageW(WindowHandle(), LVM_HITTEST, 0, reinterpret_cast<LPARAM>(&hit));
    // Only a hit on the item itself counts. Hits beside or between items give null.
    return i >= 0 && (hit.flags & LVHT_ONITEM) ? FListItems->GetItem(i) : nullptr;
}

TFSListItem *TFSCustomListView::TopItem() const
{
    // Only list and report views have a top row. Icon views give null.
    if (!HandleAllocated() || (FViewStyle != vsList && FViewStyle != vsReport)) return nullptr;
    const int i = (int)SendMessageW(WindowHandle(), LVM_GETTOPINDEX, 0, 0);
    return i >= 0 ? FListItems->GetItem(i) : nullptr;
}

int TFSCustomListView::SelCount() const
{
    // Without a window the count is 0.
    return HandleAllocated() ? (int)SendMessageW(WindowHandle(), LVM_GETSELECTEDCOUNT, 0, 0) : 0;
}

TFSListItem *TFSCustomListView::AddItem(const String &Caption, void *Data)
{
    // The new row is appended, then given its caption and data.
    TFSListItem *row = FListItems->Add();
    row->SetCaption(Caption);
    row->SetData(Data);
    return row;
}

void TFSCustomListView::Clear()
{
    // The clear runs inside an update, and the update ends on both paths.
    FListItems->BeginUpdate();
    try {
        FListItems->Clear();
    } catch (...) {
        FListItems->EndUpdate();
        throw;
    }
    FListItems->EndUpdate();
}

void TFSCustomListView::ClearSelection()
{
    if (!HandleAllocated()) return;
    LVITEMW st{};
    st.stateMask = LVIS_SELECTED;
    // Index -1 applies the state to every row. A mask with state 0 clears every selection.
    SendMessageW(WindowHandle(), LVM_SETITEMSTATE, WPARAM(-1), reinterpret_cast<LPARAM>(&st));
}

void TFSCustomListView::SelectAll()
{
    if (!HandleAllocated()) return;
    LVITEMW st{};
    st.stateMask = LVIS_SELECTED;
    // The same index -1 with the state set selects every row.
    st.state = LVIS_SELECTED;
    SendMessageW(WindowHandle(), LVM_SETITEMSTATE, WPARAM(-1), reinterpret_cast<LPARAM>(&st));
}

void TFSCustomListView::DeleteSelected()
{
    if (!HandleAllocated()) return;
    FListItems->BeginUpdate();
    try {
        // Rows are visited from last to first, so deleting a row does not shift the rows still to
        // be visited.
        for (int i = FListItems->RowCount() - 1; i >= 0; --i) {
            TFSListItem *row = FListItems->GetItem(i);
            if (row && row->Selected()) RowDeleted(row);
        }
    } catch (...) {
        FListItems->EndUpdate();
        throw;
    }
    FListItems->EndUpdate();
}

void TFSCustomListView::CopySelection(TFSCustomListView *Destination)
{
    if (!Destination || !HandleAllocated()) return;
    for (int i = (int)SendMessageW(WindowHandle(), LVM_GETNEXTITEM, WPARAM(-1), LVNI_SELECTED); i >= 0;
         i = (int)SendMessageW(WindowHandle(), LVM_GETNEXTITEM, WPARAM(i), LVNI_SELECTED))
        if (TFSListItem *row = FListItems->GetItem(i)) Destination->AddItem(row->Caption(), row->Data());
}

bool TFSCustomListView::AlphaSort()
{
    // An owner-data list cannot be sorted by the window, so the call returns false.
    if (!HandleAllocated() || FOwnerData) return false;
    // wParam carries this list view, which reaches CompareRows as its Sort argument. lParam
    // carries the comparison function.
    return SendMessageW(WindowHandle(), LVM_SORTITEMS, reinterpret_cast<WPARAM>(this),
                        reinterpret_cast<LPARAM>(&CompareRows)) != 0;
}

void TFSCustomListView::Arrange(TListArrangement Code)
{
    if (!HandleAllocated()) return;
    // The code table must follow the order of the list arrangement values.
    static const UINT codes[] = {LVA_ALIGNBOTTOM, LVA_ALIGNLEFT, LVA_ALIGNRIGHT, LVA_ALIGNTOP, LVA_DEFAULT,
                                 LVA_SNAPTOGRID};
    SendMessageW(WindowHandle(), LVM_ARRANGE, codes[Code], 0);
}

void TFSCustomListView::Scroll(int DX, int DY)
{
    // The distances are passed to the window unchanged.
    if (HandleAllocated()) SendMessageW(WindowHandle(), LVM_SCROLL, WPARAM(DX), LPARAM(DY));
}

// ---- Actions ---------------------------------------------------------------------------------------------

void TFSListViewActionLink::AddItem(const String &Caption, int ImageIndex, void *Data)
{
    // A row is added only when the client is one of these list views, and the action's image index
    // is then set on it.
    if (auto *list = dynamic_cast<TFSCustomListView *>(FClient))
        if (TFSListItem *row = list->AddItem(Caption, Data)) row->SetImageIndex(ImageIndex);
}

void TFSListViewActionLink::SetImages(TCustomImageList *Value)
{
    // The images are passed on as the small images only when the link reports them as linked.
    if (auto *list = dynamic_cast<TFSCustomListView *>(FClient); list && IsImagesLinked()) list->SetSmallImages(Value);
}

TClass TFSCustomListView::GetActionLinkClass() const { return TFSListViewActionLink::StaticClass(); }

void TFSCustomListView::ActionChange(TObject *Sender, bool CheckDefaults)
{
    TWinControl::ActionChange(Sender, CheckDefaults);
    if (auto *action = dynamic_cast<TCustomStaticListAction *>(Sender)) {
        // Without CheckDefaults, both the images and the item index are taken from the action.
        // With it, images are taken only when none are set.
        if (!CheckDefaults || !SmallImages()) SetSmallImages(action->Images());
        if (!CheckDefaults || ItemIndex() != -1) SetItemIndex(action->ItemIndex());
    }
}

// ---- Published -------------------------------------------------------------------------------------------

void TFSListView::Publish(TClassPublisher &p)
{
    using L = TFSCustomListView;
    // Each property is registered by name with its getter and setter. The colours also name their
    // type, TColor. The events register the same member as getter and setter.
    p.Property(L"AllocBy", &L::AllocBy, &L::SetAllocBy);
    p.Property(L"AllowColumnResize", &L::AllowColumnResize, &L::SetAllowColumnResize);
    p.Property(L"BorderColor", &L::BorderColor, &L::SetBorderColor, L"TColor");
    p.Property(L"BorderSelect", &L::BorderSelect, &L::SetBorderSelect);
    p.Property(L"BorderStyle", &L::BorderStyle, &L::SetBorderStyle);
    p.Property(L"Checkboxes", &L::Checkboxes, &L::SetCheckboxes);
    p.Property(L"ColLines", &L::ColLines, &L::SetColLines);
    p.Property(L"ColumnClick", &L::ColumnClick, &L::SetColumnClick);
    p.Property(L"Columns", &L::Columns, &L::SetColumns);
    p.Property(L"FlatScrollBars", &L::FlatScrollBars, &L::SetFlatScrollBars);
    p.Property(L"FullDrag", &L::FullDrag, &L::SetFullDrag);
    p.Property(L"GridLines", &L::GridLines, &L::SetGridLines);
    p.Property(L"GroupHeaderImages", &L::GroupHeaderImages, &L::SetGroupHeaderImages);
    p.Property(L"GroupView", &L::GroupView, &L::SetGroupView);
    p.Property(L"Groups", &L::Groups, &L::SetGroups);
    p.Property(L"HeadSkinName", &L::HeadSkinName, &L::SetHeadSkinName);
    p.Property(L"HeaderHeight", &L::HeaderHeight, &L::SetHeaderHeight);
    p.Property(L"HideSelection", &L::HideSelection, &L::SetHideSelection);
    p.Property(L"HotTrack", &L::HotTrack, &L::SetHotTrack);
    p.Property(L"HotTrackStyles", &L::HotTrackStyles, &L::SetHotTrackStyles);
    p.Property(L"HoverTime", &L::HoverTime, &L::SetHoverTime);
    p.Property(L"IconOptions", &L::IconOptions, &L::SetIconOptions);
    p.Property(L"Items", &L::Items, &L::SetItems);
    p.Property(L"LargeImages", &L::LargeImages, &L::SetLargeImages);
    p.Property(L"SmallImages", &L::SmallImages, &L::SetSmallImages);
    p.Property(L"StateImages", &L::StateImages, &L::SetStateImages);
    p.Property(L"LinesColor", &L::LinesColor, &L::SetLinesColor, L"TColor");
    p.Property(L"LinesWidth", &L::LinesWidth, &L::SetLinesWidth);
    p.Property(L"MultiSelect", &L::MultiSelect, &L::SetMultiSelect);
    p.Property(L"NoScroll", &L::NoScroll, &L::SetNoScroll);
    p.Property(L"OwnerData", &L::OwnerData, &L::SetOwnerData);
    p.Property(L"OwnerDraw", &L::OwnerDraw, &L::SetOwnerDraw);
    p.Property(L"OwnerDrawHeader", &L::OwnerDrawHeader, &L::SetOwnerDrawHeader);
    p.Property(L"ProgLabelCenter", &L::ProgLabelCenter, &L::SetProgLabelCenter);
    p.Property(L"ProgressColumn", &L::ProgressColumn, &L::SetProgressColumn);
    p.Property(L"ProgressSkin", &L::ProgressSkin, &L::SetProgressSkin);
    p.Property(L"ReadOnly", &L::ReadOnly, &L::SetReadOnly);
    p.Property(L"RowLines", &L::RowLines, &L::SetRowLines);
    p.Property(L"RowSelect", &L::RowSelect, &L::SetRowSelect);
    p.Property(L"ShowColumnHeaders", &L::ShowColumnHeaders, &L::SetShowColumnHeaders);
    p.Property(L"ShowSortMark", &L::ShowSortMark, &L::SetShowSortMark);
    p.Property(L"ShowWorkAreas", &L::ShowWorkAreas, &L::SetShowWorkAreas);
    p.Property(L"SortType", &L::SortType, &L::SetSortType);
    p.Property(L"SysDoubleBuffered", &L::SysDoubleBuffered, &L::SetSysDoubleBuffered);
    p.Property(L"Transparent", &L::Transparent, &L::SetTransparent);
    p.Property(L"ViewStyle", &L::ViewStyle, &L::SetViewStyle);
    p.Property(L"OnAdvancedCustomDraw", &L::OnAdvancedCustomDraw, &L::OnAdvancedCustomDraw);
    p.Property(L"OnAdvancedCustomDrawItem", &L::OnAdvancedCustomDrawItem, &L::OnAdvancedCustomDrawItem);
    p.Property(L"OnAdvancedCustomDrawSubItem", &L::OnAdvancedCustomDrawSubItem, &L::OnAdvancedCustomDrawSubItem);
    p.Property(L"OnCustomDraw", &L::OnCustomDraw, &L::OnCustomDraw);
    p.Property(L"OnCustomDrawItem", &L::OnCustomDrawItem, &L::OnCustomDrawItem);
    p.Property(L"OnCustomDrawSubItem", &L::OnCustomDrawSubItem, &L::OnCustomDrawSubItem);
    p.Property(L"OnDrawItem", &L::OnDrawItem, &L::OnDrawItem);
    p.Property(L"OnChange", &L::OnChange, &L::OnChange);
    p.Property(L"OnChanging", &L::OnChanging, &L::OnChanging);
    p.Property(L"OnColumnClick", &L::OnColumnClick, &L::OnColumnClick);
    p.Property(L"OnColumnRightClick", &L::OnColumnRightClick, &L::OnColumnRightClick);
    p.Property(L"OnColumnDragged", &L::OnColumnDragged, &L::OnColumnDragged);
    p.Property(L"OnCompare", &L::OnCompare, &L::OnCompare);
    p.Property(L"OnData", &L::OnData, &L::OnData);
    p.Property(L"OnDataFind", &L::OnDataFind, &L::OnDataFind);
    p.Property(L"OnDataHint", &L::OnDataHint, &L::OnDataHint);
    p.Property(L"OnDataStateChange", &L::OnDataStateChange, &L::OnDataStateChange);
    p.Property(L"OnDeletion", &L::OnDeletion, &L::OnDeletion);
    p.Property(L"OnInsert", &L::OnInsert, &L::OnInsert);
    p.Property(L"OnEditing", &L::OnEditing, &L::OnEditing);
    p.Property(L"OnEdited", &L::OnEdited, &L::OnEdited);
    p.Property(L"OnGetImageIndex", &L::OnGetImageIndex, &L::OnGetImageIndex);
    p.Property(L"OnGetSubItemImage", &L::OnGetSubItemImage, &L::OnGetSubItemImage);
    p.Property(L"OnGetEditControl", &L::OnGetEditControl, &L::OnGetEditControl);
    p.Property(L"OnInfoTip", &L::OnInfoTip, &L::OnInfoTip);
    p.Property(L"OnSelectItem", &L::OnSelectItem, &L::OnSelectItem);
    p.Property(L"OnCheckItem", &L::OnCheckItem, &L::OnCheckItem);
    p.Property(L"OnSortMarkChange", &L::OnSortMarkChange, &L::OnSortMarkChange);
}
