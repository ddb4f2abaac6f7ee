// Rows, their sub-items and the row collection: where rows live (window items pointing back at
// row objects, or an own list in owner-data mode), insertion, deletion, extraction, moving,
// the update state and the form data's row blocks.
#include "FSComCtrls.h"
#include "Filer.h"
#include "ListItemStream.h"
#include "Streams.h"
#include <algorithm>

namespace {

// Forwards a message to the list view's window handle and returns the window's reply unchanged.
LRESULT Send(TFSCustomListView *lv, UINT Msg, WPARAM W, LPARAM L)
{
    return SendMessageW(lv->WindowHandle(), Msg, W, L);
}

// Nearly every window message in this file is guarded by this check: it is true only when there is
// a list view and its window exists.
bool Windowed(const TFSCustomListView *lv) { return lv && lv->HandleAllocated(); }

// LVM_SETITEMSTATE changes only the bits named in Mask, so the row's other state bits (selection,
// focus, images) are left as they are.
void SetItemState(TFSCustomListView *lv, int Index, UINT State, UINT Mask)
{
    LVITEMW it{};
    it.stateMask = Mask;
    it.state = State;
    Send(lv, LVM_SETITEMSTATE, WPARAM(Index), reinterpret_cast<LPARAM>(&it));
}

} // namespace

// ---- TSubItems -------------------------------------------------------------------------------------

TSubItems::TSubItems(TFSListItem *AOwner) : FOwner(AOwner) {}

// FImageIndexes stays parallel to the strings, and a new sub-item starts with no image (-1).
// Sub-item i is shown in column i+1, so every column from the insertion point to the end shifts
// and is refreshed. For example, inserting at 1 so that Count becomes 3 refreshes columns 2 and 3.
void TSubItems::InsertItem(int Index, const String &S, TObject *AObject)
{
    inherited::InsertItem(Index, S, AObject);
    FImageIndexes.insert(FImageIndexes.begin() + Index, -1);
    for (int col = Index + 1; col <= Count(); ++col) RefreshColumn(col);
}

void TSubItems::Put(int Index, const String &S)
{
    // Sub-item Index is drawn in column Index+1, so only that one column needs its text refreshed.
    inherited::Put(Index, S);
    RefreshColumn(Index + 1);
}

void TSubItems::Delete(int Index)
{
    // The erase is bounds-checked separately, because the image array is only grown through
    // InsertItem. The whole row is then updated, since every later column moved left.
    inherited::Delete(Index);
    if (Index >= 0 && Index < (int)FImageIndexes.size()) FImageIndexes.erase(FImageIndexes.begin() + Index);
    if (FOwner) FOwner->Update();
}

void TSubItems::Clear()
{
    // Nothing is sent to the window here. The caller is left to refresh the row.
    inherited::Clear();
    FImageIndexes.clear();
}

// Positions outside the image array read as -1 (no image).
int TSubItems::ImageIndex(int Index) const
{
    return Index >= 0 && Index < (int)FImageIndexes.size() ? FImageIndexes[(size_t)Index] : -1;
}

// Writes to positions the image array does not cover are dropped. Callers must add the sub-item
// before they set its image.
void TSubItems::SetImageIndex(int Index, int Value)
{
    if (Index >= 0 && Index < (int)FImageIndexes.size()) FImageIndexes[(size_t)Index] = Value;
}

void TSubItems::SetUpdateState(bool Updating)
{
    // The new update state is also passed to the row's owner.
    inherited::SetUpdateState(Updating);
    if (FOwner && FOwner->Owner()) FOwner->Owner()->SetUpdateState(Updating);
}

// The column text is set to LPSTR_TEXTCALLBACKW, so the window asks for the current string when it
// draws. An auto-sized report column (stored width -1) is then re-fitted to the new content.
void TSubItems::RefreshColumn(int Column)
{
    TFSCustomListView *lv = FOwner ? FOwner->ListView() : nullptr;
    // Nothing is sent when there is no window, in owner-data mode, or inside a batch update. In
    // the batch case, the end of the update repaints the whole list.
    if (!Windowed(lv) || lv->OwnerData() || lv->Items()->UpdateCount() > 0) return;
    const int index = FOwner->GetIndex();
    if (index < 0) return;
    LVITEMW it{};
    it.iSubItem = Column;
    it.pszText = LPSTR_TEXTCALLBACKW;
    Send(lv, LVM_SETITEMTEXTW, WPARAM(index), reinterpret_cast<LPARAM>(&it));
    if (lv->ViewStyle() == vsReport && Column < lv->Columns()->Count()) {
        TFSListColumn *c = lv->Columns()->Items(Column);
        // The width message addresses the column by OrderTag, not by its position in the Columns
        // collection.
        if (c->StoredWidth() == -1) Send(lv, LVM_SETCOLUMNWIDTH, WPARAM(c->OrderTag()), LVSCW_AUTOSIZE);
    }
}

// ---- TFSListItem -----------------------------------------------------------------------------------

TFSListItem::TFSListItem(TFSListItems *AOwner) : FOwner(AOwner), FSubItems(new TSubItems(this)) {}

// The row owns its sub-item list and frees it with itself.
TFSListItem::~TFSListItem() { delete FSubItems; }

// This is null when the row belongs to no collection, and every window operation below then
// becomes a no-op.
TFSCustomListView *TFSListItem::ListView() const { return FOwner ? FOwner->Owner() : nullptr; }

// FDeleting is set before anything else, so that a Delete() reached during this teardown does not
// free the row a second time. The list view's last-drop-target and last-fetched pointers are
// cleared so they cannot dangle, and an edit on this row is cancelled. The row is then removed
// from whichever store holds it: the collection's own list, the rows saved while the window is
// away, or the live window.
void TFSListItem::BeforeDestruction()
{
    FDeleting = true;
    TFSCustomListView *lv = ListView();
    if (lv) {
        if (lv->FLastDropTarget == this) lv->FLastDropTarget = nullptr;
        if (lv->FLastFetched == this) lv->FLastFetched = nullptr;
        if (lv->FEditItem == this) lv->EndEdit(false);
    }
    // Own-list rows get no window deletion notification, so RowDeleted is reported here directly,
    // and the owner-data item count is resynced.
    if (FOwner && FOwner->FOwnRows) {
        if (lv) lv->RowDeleted(this);
        auto &rows = *FOwner->FOwnRows;
        auto it = std::find(rows.begin(), rows.end(), this);
        if (it != rows.end()) {
            rows.erase(it);
            FOwner->SyncOwnerDataCount();
        }
    } else if (lv && !FWindowGone) {
        // FSavedChecks runs parallel to FSavedRows by position, so the check entry at the same
        // index is erased with the row.
        auto &saved = lv->FSavedRows;
        auto it = std::find(saved.begin(), saved.end(), this);
        if (it != saved.end()) {
            lv->RowDeleted(this);
            const size_t at = size_t(it - saved.begin());
            saved.erase(it);
            if (at < lv->FSavedChecks.size()) lv->FSavedChecks.erase(lv->FSavedChecks.begin() + at);
        } else if (Windowed(lv) && !lv->OwnerData()) {
            const int index = FOwner->WindowIndexOf(this);
            // The window reports the deletion; the notification raises OnDeletion for this row.
            if (index >= 0) Send(lv, LVM_DELETEITEM, WPARAM(index), 0);
        }
    }
    inherited::BeforeDestruction();
}

// Calls are ignored while the row is already being destroyed, and for the list view's FTempItem.
void TFSListItem::Delete()
{
    TFSCustomListView *lv = ListView();
    if (FDeleting || (lv && lv->FTempItem == this)) return;
    Free();
}

// Each field goes through its setter, so a row that already sits in a window pushes the new values
// to it. The sub-items are assigned before Checked, which is read from the source's window state
// when it has one.
void TFSListItem::Assign(TPersistent *Source)
{
    if (auto *src = dynamic_cast<TFSListItem *>(Source)) {
        FCachedIndex = src->GetIndex();
        SetCaption(src->Caption());
        SetData(src->Data());
        SetImageIndex(src->ImageIndex());
        SetIndent(src->Indent());
        SetOverlayIndex(src->OverlayIndex());
        SetStateIndex(src->StateIndex());
        SetSubItems(src->SubItems());
        SetChecked(src->Checked());
        SetGroupID(src->GroupID());
        return;
    }
    inherited::Assign(Source);
}

// A null source is ignored. Image indexes are copied position by position after the strings.
// SetImageIndex drops any position that this list's image array does not cover.
void TFSListItem::SetSubItems(TStrings *Value)
{
    if (!Value) return;
    FSubItems->Assign(Value);
    if (auto *src = dynamic_cast<TSubItems *>(Value))
        for (int i = 0; i < src->Count(); ++i) FSubItems->SetImageIndex(i, src->ImageIndex(i));
}

void TFSListItem::SetCaption(const String &Value)
{
    // An unchanged caption returns early, so no text message is sent and no re-sort happens.
    if (Value == FCaption) return;
    FCaption = Value;
    TFSCustomListView *lv = ListView();
    if (!lv) return;
    if (Windowed(lv) && !lv->OwnerData()) {
        // Inside an update a row whose column 0 is a callback already needs nothing: redraw is off
        // and the end of the update repaints the list.
        const int index = FTextCallback && lv->Items()->UpdateCount() > 0 ? -1 : GetIndex();
        if (index >= 0) {
            LVITEMW it{};
            it.iSubItem = 0;
            it.pszText = LPSTR_TEXTCALLBACKW;
            // FTextCallback is recorded only when the window accepts the callback text. It lets
            // later caption changes inside an update skip the message.
            if (Send(lv, LVM_SETITEMTEXTW, WPARAM(index), reinterpret_cast<LPARAM>(&it))) FTextCallback = true;
        }
        // An auto-width first column (stored width below 0) in report view is re-laid out to fit
        // the new caption.
        if (lv->ViewStyle() == vsReport && lv->Columns()->Count() > 0 && lv->Columns()->Items(0)->StoredWidth() < 0)
            lv->UpdateColumns();
    }
    // Text-based sort types re-sort the list on every caption change, even when there is no
    // window.
    if (lv->SortType() == stText || lv->SortType() == stBoth) lv->AlphaSort();
}

void TFSListItem::SetData(void *Value)
{
    if (Value == FData) return;
    FData = Value;
    TFSCustomListView *lv = ListView();
    // Data-based sort types re-sort on every change of the Data pointer.
    if (lv && (lv->SortType() == stData || lv->SortType() == stBoth)) lv->AlphaSort();
}

void TFSListItem::SetImage(TFSItemImage Which, int Value)
{
    // One setter serves all four image fields. The last branch catches iiSmallImage and any other
    // value.
    int *field = Which == iiImage ? &FImageIndex
                 : Which == iiOverlay ? &FOverlayIndex
                 : Which == iiState ? &FStateIndex
                                    : &FSmallImageIndex;
    if (*field == Value) return;
    *field = Value;
    TFSCustomListView *lv = ListView();
    if (!Windowed(lv) || lv->OwnerData()) return;
    const int index = GetIndex();
    if (index < 0) return;
    switch (Which) {
    case iiImage:
    // The window keeps a single image index per item, so the large and small image indexes both go
    // through LVIF_IMAGE.
    case iiSmallImage: {
        LVITEMW it{};
        it.mask = LVIF_IMAGE;
        it.iItem = index;
        it.iImage = Value;
        Send(lv, LVM_SETITEMW, 0, reinterpret_cast<LPARAM>(&it));
        break;
    }
    case iiOverlay:
        // The overlay image is stored in bits 8–11 as index+1. For example, Value 2 gives 3<<8 =
        // 0x300, and -1 gives 0, which means no overlay. Value 15 gives 16<<8, which the mask
        // reduces to 0.
        SetItemState(lv, index, UINT((Value + 1) << 8) & 0x0F00, 0x0F00);
        break;
    case iiState: {
        // With checkboxes on, -1 is turned into 0, so the state bits become 1<<12 = 0x1000, state
        // image 1. Without checkboxes, -1 gives 0 and the row has no state image.
        const int v = Value == -1 && lv->Checkboxes() ? 0 : Value;
        SetItemState(lv, index, UINT((v + 1) << 12) & 0xF000, 0xF000);
        break;
    }
    }
    Redraw();
}

// Sends one field of this row to the window (it.iItem filled in) and repaints the row.
void TFSListItem::SetWindowItem(LVITEMW &it)
{
    TFSCustomListView *lv = ListView();
    if (!Windowed(lv) || lv->OwnerData()) return;
    const int index = GetIndex();
    if (index < 0) return;
    it.iItem = index;
    Send(lv, LVM_SETITEMW, 0, reinterpret_cast<LPARAM>(&it));
    Redraw();
}

void TFSListItem::SetIndent(int Value)
{
    if (Value == FIndent) return;
    FIndent = Value;
    // The field is stored before the window is touched. Without a window, or in owner-data mode,
    // only the stored value changes.
    LVITEMW it{};
    it.mask = LVIF_INDENT;
    it.iIndent = Value;
    SetWindowItem(it);
}

void TFSListItem::SetGroupID(int Value)
{
    if (Value == FGroupID) return;
    FGroupID = Value;
    LVITEMW it{};
    it.mask = LVIF_GROUPID;
    it.iGroupId = Value;
    SetWindowItem(it);
}

// ShowCheckBox is kept only on the row. The window just repaints it, and nothing is written to the
// window's item state.
void TFSListItem::SetShowCheckBox(bool Value)
{
    if (Value == FShowCheckBox) return;
    FShowCheckBox = Value;
    if (Windowed(ListView())) Redraw();
}

// A row in a window reads its check from the window's state image, because a Space toggle changes
// only the window's state. State image 1 reads as unchecked and any other value as checked.
// Without a window, or in owner-data mode, the stored FChecked is returned.
bool TFSListItem::Checked() const
{
    TFSCustomListView *lv = ListView();
    if (Windowed(lv) && !lv->OwnerData()) {
        const int index = GetIndex();
        if (index >= 0) {
            const UINT state = (UINT)Send(lv, LVM_GETITEMSTATE, WPARAM(index), LVIS_STATEIMAGEMASK);
            return ((state & LVIS_STATEIMAGEMASK) >> 12) != 1;
        }
    }
    return FChecked;
}

// The comparison is against Checked(), the window's current value, not FChecked. FChecked is
// updated in every case before the early returns.
void TFSListItem::SetChecked(bool Value)
{
    if (Value == Checked()) return;
    FChecked = Value;
    TFSCustomListView *lv = ListView();
    if (!lv) return;
    if (!lv->OwnerData()) {
        if (!Windowed(lv)) return;
        const int index = GetIndex();
        // State image 2 is written for checked and 1 for unchecked, which matches how Checked()
        // reads them back.
        if (index >= 0) SetItemState(lv, index, INDEXTOSTATEIMAGEMASK(Value ? 2 : 1), LVIS_STATEIMAGEMASK);
        return;
    }
    // In owner-data mode the window holds no check state. The change is reported through
    // OwnerDataStatesChanged, but only when there is a window and redraw is on.
    if (!Windowed(lv) || !lv->RedrawEnabled()) return;
    Redraw();
    TFSItemStates states;
    // The row's current window states are collected; the report below adds or removes isChecked on
    // top of them.
    for (TFSItemState s : {isCut, isDropHilited, isFocused, isSelected, isActivating})
        if (GetState(s)) states.Include(s);
    TFSItemStates with = states;
    with.Include(isChecked);
    const int index = GetIndex();
    // The arguments are old states first, then new. Checking goes from without isChecked to with
    // it, and unchecking goes the other way.
    if (Value)
        lv->OwnerDataStatesChanged(index, index, states, with);
    else
        lv->OwnerDataStatesChanged(index, index, with, states);
}

// States without a window bit, such as isChecked, map to 0, and GetState and SetState then do
// nothing for them.
UINT TFSListItem::StateBit(TFSItemState Which)
{
    switch (Which) {
    case isCut: return LVIS_CUT;
    case isDropHilited: return LVIS_DROPHILITED;
    case isFocused: return LVIS_FOCUSED;
    case isSelected: return LVIS_SELECTED;
    case isActivating: return LVIS_ACTIVATING;
    default: return 0;
    }
}

// This returns false when there is no window, when the state has no bit, or when the row is not
// found.
bool TFSListItem::GetState(TFSItemState Which) const
{
    TFSCustomListView *lv = ListView();
    const UINT bit = StateBit(Which);
    if (!Windowed(lv) || !bit) return false;
    const int index = GetIndex();
    if (index < 0) return false;
    return (Send(lv, LVM_GETITEMSTATE, WPARAM(index), bit) & bit) != 0;
}

void TFSListItem::SetState(TFSItemState Which, bool Value)
{
    TFSCustomListView *lv = ListView();
    const UINT bit = StateBit(Which);
    if (!Windowed(lv) || !bit) return;
    const int index = GetIndex();
    if (index < 0) return;
    SetItemState(lv, index, Value ? bit : 0, bit);
}

int TFSListItem::SubItemImages(int Index) const { return FSubItems->ImageIndex(Index); }

// Nothing is stored when the row has no list view. The image index itself is stored on the
// sub-items. The window's sub-item Index is column Index+1 and is set to I_IMAGECALLBACK, so the
// window asks for the image when it draws.
void TFSListItem::SetSubItemImages(int Index, int Value)
{
    TFSCustomListView *lv = ListView();
    if (!lv || Value == FSubItems->ImageIndex(Index)) return;
    FSubItems->SetImageIndex(Index, Value);
    if (!Windowed(lv) || lv->OwnerData()) return;
    const int index = GetIndex();
    if (index < 0) return;
    LVITEMW it{};
    it.mask = LVIF_IMAGE;
    it.iItem = index;
    it.iSubItem = Index + 1;
    it.iImage = I_IMAGECALLBACK;
    Send(lv, LVM_SETITEMW, 0, reinterpret_cast<LPARAM>(&it));
}

// LVM_UPDATE makes the window re-lay out and repaint the row. Unlike Redraw, it is sent even
// inside a batch update.
void TFSListItem::Update()
{
    TFSCustomListView *lv = ListView();
    if (!Windowed(lv)) return;
    const int index = GetIndex();
    if (index >= 0) Send(lv, LVM_UPDATE, WPARAM(index), 0);
}

// Repainting is skipped during a batch update, because its end repaints the whole list.
void TFSListItem::Redraw()
{
    TFSCustomListView *lv = ListView();
    if (!Windowed(lv) || lv->Items()->UpdateCount() > 0) return;
    const int index = GetIndex();
    if (index >= 0) Send(lv, LVM_REDRAWITEMS, WPARAM(index), LPARAM(index));
}

void TFSListItem::MakeVisible(bool PartialOK)
{
    TFSCustomListView *lv = ListView();
    if (!Windowed(lv)) return;
    const int index = GetIndex();
    if (index >= 0) Send(lv, LVM_ENSUREVISIBLE, WPARAM(index), PartialOK ? 1 : 0);
}

// This returns (0,0) when there is no window or the row is not found.
TPoint TFSListItem::GetPosition() const
{
    TFSCustomListView *lv = ListView();
    POINT p{0, 0};
    if (Windowed(lv)) {
        const int index = GetIndex();
        if (index >= 0) Send(lv, LVM_GETITEMPOSITION, WPARAM(index), reinterpret_cast<LPARAM>(&p));
    }
    return TPoint(p.x, p.y);
}

void TFSListItem::SetPosition(const TPoint &Value)
{
    TFSCustomListView *lv = ListView();
    if (!Windowed(lv)) return;
    const int index = GetIndex();
    if (index >= 0) Send(lv, LVM_SETITEMPOSITION, WPARAM(index), MAKELPARAM(Value.X, Value.Y));
}

// On input, LVM_GETITEMRECT takes the kind of rectangle in left. The codes array is indexed by
// TDisplayCode in declaration order. A failed call yields an empty rectangle.
TRect TFSListItem::DisplayRect(TDisplayCode Code) const
{
    TFSCustomListView *lv = ListView();
    RECT r{};
    if (Windowed(lv)) {
        const int index = GetIndex();
        if (index >= 0) {
            static const int codes[] = {LVIR_BOUNDS, LVIR_ICON, LVIR_LABEL, LVIR_SELECTBOUNDS};
            r.left = codes[Code];
            if (!Send(lv, LVM_GETITEMRECT, WPARAM(index), reinterpret_cast<LPARAM>(&r))) r = RECT{};
        }
    }
    return TRect(r.left, r.top, r.right, r.bottom);
}

// An empty Text means the column's current text is used: the caption for column 0, sub-item k-1
// for column k. Any other column keeps the empty text.
bool TFSListItem::EditSubItem(int Column, const String &Text)
{
    TFSCustomListView *lv = ListView();
    if (!lv) return false;
    const int index = GetIndex();
    if (index < 0 || !lv->HandleAllocated()) return false;
    String text = Text;
    if (text.empty()) {
        if (Column == 0)
            text = FCaption;
        else if (Column > 0 && Column <= FSubItems->Count())
            text = FSubItems->Strings(Column - 1);
    }
    // The column and text are placed on the list view before the edit message, so they are in
    // place while the window starts the edit.
    lv->FEditColumn = Column;
    lv->FEditText = text;
    // LVM_EDITLABELW requires the control to have focus first.
    if (lv->CanFocus()) lv->SetFocus();
    const bool started = Send(lv, LVM_EDITLABELW, WPARAM(index), 0) != 0;
    // If no edit started and none is active, the stored column and text are cleared so that a
    // later plain label edit does not pick them up.
    if (!started && lv->FEditItemIndex < 0) {
        lv->FEditColumn = 0;
        lv->FEditText.clear();
    }
    return started;
}

void TFSListItem::CancelEdit()
{
    if (TFSCustomListView *lv = ListView()) lv->EndEdit(false);
}

// The last-fetched row and rows with no collection answer from FCachedIndex. So do owner-data rows
// without an own list, which have nothing to search. Every other row is looked up through IndexOf.
int TFSListItem::GetIndex() const
{
    TFSCustomListView *lv = ListView();
    if (lv && lv->FLastFetched == this) return FCachedIndex;
    if (!FOwner) return FCachedIndex;
    if (!FOwner->FOwnRows && (!lv || lv->OwnerData())) return FCachedIndex;
    return FOwner->IndexOf(this);
}

// ---- TFSListItems ------------------------------------------------------------------------------------

TFSListItems::TFSListItems(TFSCustomListView *AOwner) : FOwner(AOwner)
{
    // A collection without a list view keeps its rows in its own list from the start.
    if (!AOwner) CreateOwnRows();
}

// Only own-list rows are freed here; window-held rows are not touched. A freed row normally erases
// itself from the list during its teardown, so pop_back runs only if the row is still at the back.
// This keeps the loop from removing the same row twice.
TFSListItems::~TFSListItems()
{
    if (FOwnRows) {
        // Rows of an owning list go with it (each row's own deletion runs first).
        while (!FOwnRows->empty()) {
            TFSListItem *row = FOwnRows->back();
            if (FOwnsRows) {
                row->Free();
                if (!FOwnRows->empty() && FOwnRows->back() == row) FOwnRows->pop_back();
            } else {
                FOwnRows->pop_back();
            }
        }
    }
}

TPersistent *TFSListItems::GetOwner() const { return FOwner; }

void TFSListItems::CreateOwnRows()
{
    FOwnRows = std::make_unique<std::vector<TFSListItem *>>();
    FOwnsRows = true;
    // AllocBy, when positive, presizes the list.
    if (FOwner && FOwner->AllocBy() > 0) FOwnRows->reserve((size_t)FOwner->AllocBy());
}

void TFSListItems::FreeOwnRows()
{
    if (!FOwnRows) return;
    // Clear runs first, so owned rows are freed before the list that holds them is dropped.
    Clear();
    FOwnRows.reset();
}

void TFSListItems::Assign(TPersistent *Source)
{
    if (auto *src = dynamic_cast<TFSListItems *>(Source)) {
        // Self-assignment is skipped, because Clear would empty the source before it is copied.
        if (src == this) return;
        BeginUpdate();
        // EndUpdate also runs on the exception path, so the update count stays balanced when a
        // copy throws.
        try {
            Clear();
            for (int i = 0; i < src->RowCount(); ++i)
                if (TFSListItem *s = src->GetItem(i)) Add()->Assign(s);
        } catch (...) {
            EndUpdate();
            throw;
        }
        EndUpdate();
        return;
    }
    inherited::Assign(Source);
}

// Null Item creates a new row. An out-of-range or negative Index appends. Owner-data mode switches
// to an own list on the first add.
TFSListItem *TFSListItems::AddItem(TFSListItem *Item, int Index)
{
    TFSCustomListView *lv = FOwner;
    // After this line, owner-data rows always live in FOwnRows.
    if (lv && lv->OwnerData() && !FOwnRows) CreateOwnRows();
    if (FOwnRows) {
        if (!Item) Item = lv ? lv->NewRow() : new TFSListItem(this);
        Item->FOwner = this;
        auto &rows = *FOwnRows;
        if (Index < 0 || Index > (int)rows.size()) Index = (int)rows.size();
        rows.insert(rows.begin() + Index, Item);
        Item->FCachedIndex = Index;
        SyncOwnerDataCount();
        if (lv) lv->RowInserted(Item);
        return Item;
    }
    // The check state is read while Item still points to its previous collection. An extracted row
    // is no longer found in the window, so it reports its stored FChecked, which MoveSelected
    // fills before extracting.
    bool checked = false;
    if (Item)
        checked = Item->Checked();
    else
        Item = lv->NewRow();
    Item->FOwner = this;
    // Window rows need a window, so the window is created here if it does not exist yet. Index -1
    // then becomes the current item count, which appends.
    lv->HandleNeeded();
    if (Index < 0) Index = (int)Send(lv, LVM_GETITEMCOUNT, 0, 0);
    lv->InsertWindowRow(Item, Index, checked);
    return Item;
}

// Sources are tried in order: the own list, then the live window, then the rows saved while the
// window is away.
int TFSListItems::RowCount() const
{
    if (FOwnRows) return (int)FOwnRows->size();
    if (Windowed(FOwner)) return (int)Send(FOwner, LVM_GETITEMCOUNT, 0, 0);
    if (FOwner && FOwner->FHasSavedRows) return (int)FOwner->FSavedRows.size();
    return 0;
}

// Each window item's lParam holds the row pointer. The index it was found at is cached on the row
// as a first guess for later lookups.
TFSListItem *TFSListItems::WindowRow(int Index) const
{
    LVITEMW it{};
    it.mask = LVIF_PARAM;
    it.iItem = Index;
    if (!Send(FOwner, LVM_GETITEMW, 0, reinterpret_cast<LPARAM>(&it))) return nullptr;
    auto *row = reinterpret_cast<TFSListItem *>(it.lParam);
    if (row) row->FCachedIndex = Index;
    return row;
}

// The cached index is refreshed on every successful lookup. Owner-data rows come from RowAtIndex,
// and the saved rows are used only while the window is away.
TFSListItem *TFSListItems::GetItem(int Index) const
{
    if (Index < 0) return nullptr;
    if (FOwnRows) {
        if (Index >= (int)FOwnRows->size()) return nullptr;
        TFSListItem *row = (*FOwnRows)[(size_t)Index];
        row->FCachedIndex = Index;
        return row;
    }
    if (!FOwner) return nullptr;
    if (FOwner->OwnerData()) return FOwner->RowAtIndex(Index);
    if (FOwner->HandleAllocated()) return WindowRow(Index);
    if (FOwner->FHasSavedRows && Index < (int)FOwner->FSavedRows.size()) return FOwner->FSavedRows[(size_t)Index];
    return nullptr;
}

// The cached index is verified with one LVM_GETITEMW. Only on a miss does LVM_FINDITEMW search by
// lParam from the start. The search result, including -1, becomes the new cache.
int TFSListItems::WindowIndexOf(const TFSListItem *Item) const
{
    const int cached = Item->FCachedIndex;
    if (cached >= 0) {
        LVITEMW it{};
        it.mask = LVIF_PARAM;
        it.iItem = cached;
        if (Send(FOwner, LVM_GETITEMW, 0, reinterpret_cast<LPARAM>(&it)) &&
            reinterpret_cast<const TFSListItem *>(it.lParam) == Item)
            return cached;
    }
    LVFINDINFOW fi{};
    fi.flags = LVFI_PARAM;
    fi.lParam = reinterpret_cast<LPARAM>(Item);
    const int index = (int)Send(FOwner, LVM_FINDITEMW, WPARAM(-1), reinterpret_cast<LPARAM>(&fi));
    Item->FCachedIndex = index;
    return index;
}

// A null row gives -1. Own lists and saved rows are searched linearly, and window rows through
// WindowIndexOf.
int TFSListItems::IndexOf(const TFSListItem *Item) const
{
    if (!Item) return -1;
    if (FOwnRows) {
        auto it = std::find(FOwnRows->begin(), FOwnRows->end(), Item);
        return it == FOwnRows->end() ? -1 : int(it - FOwnRows->begin());
    }
    if (Windowed(FOwner) && !FOwner->OwnerData()) return WindowIndexOf(Item);
    if (FOwner && FOwner->FHasSavedRows) {
        auto &saved = FOwner->FSavedRows;
        auto it = std::find(saved.begin(), saved.end(), Item);
        return it == saved.end() ? -1 : int(it - saved.begin());
    }
    return -1;
}

// The row is removed but not freed, and it keeps its FOwner. Unlike teardown, no RowDeleted is
// reported for own-list rows. The row is returned even when it was not found, and its cached index
// becomes -1 in every case.
TFSListItem *TFSListItems::Extract(TFSListItem *Item)
{
    if (!Item) return nullptr;
    if (FOwnRows) {
        auto it = std::find(FOwnRows->begin(), FOwnRows->end(), Item);
        if (it != FOwnRows->end()) {
            FOwnRows->erase(it);
            SyncOwnerDataCount();
        }
    } else if (Windowed(FOwner) && !FOwner->OwnerData()) {
        const int index = WindowIndexOf(Item);
        if (index >= 0) {
            // The deletion notification finds no row: nothing is freed or reported.
            LVITEMW it{};
            it.mask = LVIF_PARAM;
            it.iItem = index;
            it.lParam = 0;
            Send(FOwner, LVM_SETITEMW, 0, reinterpret_cast<LPARAM>(&it));
            Send(FOwner, LVM_DELETEITEM, WPARAM(index), 0);
        }
    } else if (FOwner && FOwner->FHasSavedRows) {
        auto &saved = FOwner->FSavedRows;
        auto it = std::find(saved.begin(), saved.end(), Item);
        if (it != saved.end()) {
            const size_t at = size_t(it - saved.begin());
            saved.erase(it);
            if (at < FOwner->FSavedChecks.size()) FOwner->FSavedChecks.erase(FOwner->FSavedChecks.begin() + at);
        }
    }
    Item->FCachedIndex = -1;
    return Item;
}

// An out-of-range index finds no row and does nothing.
void TFSListItems::Delete(int Index)
{
    if (TFSListItem *row = GetItem(Index)) row->Delete();
}

void TFSListItems::Clear()
{
    // Owned rows are freed from the back. Each one's teardown removes it from the list, and
    // pop_back covers the case where it did not. A non-owning list just forgets its rows.
    if (FOwnRows) {
        if (FOwnsRows) {
            while (!FOwnRows->empty()) {
                TFSListItem *row = FOwnRows->back();
                // The row's own deletion takes it out of the list.
                row->Free();
                if (!FOwnRows->empty() && FOwnRows->back() == row) FOwnRows->pop_back();
            }
        } else {
            FOwnRows->clear();
        }
        SyncOwnerDataCount();
        return;
    }
    if (!FOwner) return;
    if (FOwner->HandleAllocated()) {
        // In the window case, LVM_DELETEALLITEMS leaves the per-row work to the window's deletion
        // notifications.
        Send(FOwner, LVM_DELETEALLITEMS, 0, 0);
        return;
    }
    // The window is away: the rows it will get back are let go, last first.
    auto &saved = FOwner->FSavedRows;
    while (!saved.empty()) {
        TFSListItem *row = saved.back();
        // Freeing a saved row erases it and its check entry through the row's teardown. The clear
        // below drops any check entries that are left over.
        row->Free();
        if (!saved.empty() && saved.back() == row) saved.pop_back();
    }
    FOwner->FSavedChecks.clear();
}

void TFSListItems::SetItem(int Index, TFSListItem *Source)
{
    if (TFSListItem *row = GetItem(Index)) row->Assign(Source);
}

// This works only in owner-data mode with a window. LVSICF_NOSCROLL keeps the scroll position, and
// a count of 0 passes no flags.
void TFSListItems::SetCount(int Value)
{
    if (!Windowed(FOwner) || !FOwner->OwnerData()) return;
    Send(FOwner, LVM_SETITEMCOUNT, WPARAM(Value), Value != 0 ? LVSICF_NOSCROLL : 0);
}

// During an update nothing is synced. EndUpdate lowers the count to 0 before SetUpdateState(false)
// calls this method, so the sync happens once at the end. The list is invalidated even when the
// count did not change, so changed rows repaint.
void TFSListItems::SyncOwnerDataCount()
{
    if (FUpdateCount > 0 || !FOwnRows || !FOwner || !FOwner->OwnerData() || !FOwner->HandleAllocated()) return;
    const int count = (int)FOwnRows->size();
    if (count != (int)Send(FOwner, LVM_GETITEMCOUNT, 0, 0)) SetCount(count);
    FOwner->Invalidate();
}

// Target is an index in the list before the move; -1 or anything at or past the count appends.
// Selected rows are gathered in ascending order, which needs a window, and all of them are
// extracted. Target then drops by one for each moved row above it. They are re-inserted in reverse
// at Target, which keeps their order. For example, with rows 0–5, rows 1 and 3 selected and Target
// 4, the result is 0,2,1,3,4,5.
void TFSListItems::MoveSelected(int Target)
{
    TFSCustomListView *lv = FOwner;
    if (!lv) return;
    BeginUpdate();
    FMoving = true;
    try {
        const int count = RowCount();
        const bool toEnd = Target == -1 || Target >= count;
        struct TMoved {
            TFSListItem *Row;
            int Index;
        };
        std::vector<TMoved> moved;
        if (lv->HandleAllocated()) {
            for (int i = (int)Send(lv, LVM_GETNEXTITEM, WPARAM(-1), LVNI_SELECTED); i >= 0;
                 i = (int)Send(lv, LVM_GETNEXTITEM, WPARAM(i), LVNI_SELECTED))
                if (TFSListItem *row = GetItem(i)) moved.push_back({row, i});
        }
        if (!moved.empty()) {
            // The selection is cleared before the rows leave the window. The moved rows are
            // re-selected at the end.
            lv->ClearSelection();
            // Check states are read while the rows are still in the window (a Space toggle
            // changes only the window's state).
            for (TMoved &m : moved) m.Row->FChecked = m.Row->Checked();
            for (TMoved &m : moved) Extract(m.Row);
            if (!toEnd)
                for (const TMoved &m : moved)
                    if (m.Index < Target) --Target;
            if (toEnd) {
                for (const TMoved &m : moved) AddItem(m.Row, -1);
            } else {
                for (auto it = moved.rbegin(); it != moved.rend(); ++it) AddItem(it->Row, Target);
            }
            for (const TMoved &m : moved) m.Row->SetSelected(true);
        }
    } catch (...) {
        FMoving = false;
        EndUpdate();
        throw;
    }
    FMoving = false;
    EndUpdate();
}

void TFSListItems::BeginUpdate()
{
    // Only the outermost call changes the window state; nested calls only count.
    if (FUpdateCount++ == 0) SetUpdateState(true);
}

void TFSListItems::EndUpdate()
{
    // Unmatched calls are ignored, so the count never goes below 0.
    if (FUpdateCount <= 0) return;
    if (--FUpdateCount == 0) SetUpdateState(false);
}

// Entering an update saves the sort type and turns sorting off. Each auto-width column (negative
// FWidth) gets its current pixel width frozen, and its width type is kept in FPrivateWidth. Redraw
// is then turned off for the list, and for the header in report view. Leaving restores the sort,
// gives back the width types in one column update, turns redraw on and resyncs. Without a window
// nothing happens, in either direction.
void TFSListItems::SetUpdateState(bool Updating)
{
    TFSCustomListView *lv = FOwner;
    if (!Windowed(lv)) return;
    const HWND header = lv->HeaderHandle();
    const bool report = lv->ViewStyle() == vsReport && header;
    TFSListColumns *cols = lv->Columns();
    if (Updating) {
        lv->FSavedSort = lv->FSortType;
        lv->FSortType = stNone;
        for (int i = 0; i < cols->Count(); ++i) {
            TFSListColumn *c = cols->Items(i);
            if (c->FWidth < 0) {
                c->FPrivateWidth = c->FWidth;
                c->FWidth = (int)Send(lv, LVM_GETCOLUMNWIDTH, WPARAM(c->OrderTag()), 0);
            }
        }
        Send(lv, WM_SETREDRAW, FALSE, 0);
        lv->FRedrawEnabled = false;
        if (report) SendMessageW(header, WM_SETREDRAW, FALSE, 0);
        return;
    }
    lv->SetSortType(lv->FSavedSort);
    bool widthTypes = false;
    for (int i = 0; i < cols->Count(); ++i)
        if (cols->Items(i)->FPrivateWidth != 0) widthTypes = true;
    if (widthTypes) {
        cols->BeginUpdate();
        for (int i = 0; i < cols->Count(); ++i) {
            TFSListColumn *c = cols->Items(i);
            if (c->FPrivateWidth != 0) {
                c->SetWidth(c->FPrivateWidth);
                c->FPrivateWidth = 0;
            }
        }
        cols->EndUpdate();
    }
    // FEndingUpdate is true only while redraw is being turned back on, and it is reset on the
    // exception path too.
    FEndingUpdate = true;
    try {
        Send(lv, WM_SETREDRAW, TRUE, 0);
        lv->FRedrawEnabled = true;
        SyncOwnerDataCount();
        lv->Invalidate();
    } catch (...) {
        FEndingUpdate = false;
        throw;
    }
    FEndingUpdate = false;
    // The header is repainted only if it is still a window after the list's redraw.
    if (report && IsWindow(header)) {
        SendMessageW(header, WM_SETREDRAW, TRUE, 0);
        lv->InvalidateHeader();
    }
}

// ---- Form data ------------------------------------------------------------------------------------

bool TFSListItems::ItemDataDiffers(TFiler *Filer) const
{
    // Without an ancestor the data always counts as different. Only the row count, captions and
    // Data pointers are compared.
    auto *ancestor = dynamic_cast<TFSListItems *>(Filer ? Filer->Ancestor() : nullptr);
    if (!ancestor) return true;
    const int n = RowCount();
    if (n != ancestor->RowCount()) return true;
    for (int i = 0; i < n; ++i) {
        TFSListItem *a = GetItem(i), *b = ancestor->GetItem(i);
        if (!a || !b || a->Caption() != b->Caption() || a->Data() != b->Data()) return true;
    }
    return false;
}

void TFSListItems::DefineProperties(TFiler *Filer)
{
    inherited::DefineProperties(Filer);
    // ItemData is written only when there are rows that differ from the ancestor. "Data" can only
    // be read: it has no writer and is never stored.
    Filer->DefineBinaryProperty(L"ItemData", TStreamProc(this, &TFSListItems::ReadItemData),
                                TStreamProc(this, &TFSListItems::WriteItemData),
                                RowCount() > 0 && ItemDataDiffers(Filer));
    Filer->DefineBinaryProperty(L"Data", TStreamProc(this, &TFSListItems::ReadOldData), nullptr, false);
}

namespace {

std::string ReadAll(TStream *Stream)
{
    // This reads from the current position to the end of the stream. A position past the end gives
    // an empty string.
    const int64_t left = Stream->Size() - Stream->Position();
    std::string bytes(size_t(std::max<int64_t>(left, 0)), '\0');
    if (!bytes.empty()) Stream->ReadBuffer(bytes.data(), (int)bytes.size());
    return bytes;
}

// Each decoded row is appended and set up field by field. Sub-item images are set after the
// sub-items are added, because SetImageIndex ignores positions the image array does not cover. The
// check state is set last.
void AddRows(TFSListItems *Items, const std::vector<listdata::TStreamRow> &Rows)
{
    for (const listdata::TStreamRow &r : Rows) {
        TFSListItem *row = Items->Add();
        row->SetCaption(r.Caption);
        row->SetImageIndex(r.ImageIndex);
        row->SetStateIndex(r.StateIndex);
        row->SetOverlayIndex(r.OverlayIndex);
        row->SetGroupID(r.GroupID);
        row->SetUserValue(r.UserValue);
        row->SetShowCheckBox(r.ShowCheckBox);
        row->SetData(reinterpret_cast<void *>(uintptr_t(r.Data)));
        for (const String &s : r.SubItems) row->SubItems()->Add(s);
        for (size_t i = 0; i < r.SubItemImages.size(); ++i) row->SetSubItemImages((int)i, r.SubItemImages[i]);
        row->SetChecked(r.Checked);
    }
}

} // namespace

void TFSListItems::ReadItemData(TStream *Stream)
{
    std::vector<listdata::TStreamRow> rows;
    // Decoding happens before the update starts. A failed decode still clears the existing rows
    // and adds nothing.
    const bool ok = listdata::DecodeItemData(ReadAll(Stream), rows);
    BeginUpdate();
    try {
        Clear();
        if (ok) AddRows(this, rows);
    } catch (...) {
        EndUpdate();
        throw;
    }
    EndUpdate();
}

void TFSListItems::ReadOldData(TStream *Stream)
{
    std::vector<listdata::TStreamRow> rows;
    // The older format goes through its own decoder, but the load steps are the same.
    const bool ok = listdata::DecodeOldData(ReadAll(Stream), rows);
    BeginUpdate();
    try {
        Clear();
        if (ok) AddRows(this, rows);
    } catch (...) {
        EndUpdate();
        throw;
    }
    EndUpdate();
}

void TFSListItems::WriteItemData(TStream *Stream)
{
    std::vector<listdata::TStreamRow> rows;
    // Rows that cannot be fetched are skipped. Sub-item texts and images are written as parallel
    // lists of the same length.
    for (int i = 0; i < RowCount(); ++i) {
        TFSListItem *row = GetItem(i);
        if (!row) continue;
        listdata::TStreamRow r;
        r.ImageIndex = row->ImageIndex();
        r.StateIndex = row->StateIndex();
        r.OverlayIndex = row->OverlayIndex();
        r.GroupID = row->GroupID();
        r.UserValue = row->UserValue();
        r.ShowCheckBox = row->ShowCheckBox();
        r.Checked = row->Checked();
        // Form data keeps 32 bits of the pointer; live rows never travel through these bytes.
        r.Data = uint32_t(reinterpret_cast<uintptr_t>(row->Data()));
        r.Caption = row->Caption();
        for (int k = 0; k < row->SubItems()->Count(); ++k) {
            r.SubItems.push_back(row->SubItems()->Strings(k));
            r.SubItemImages.push_back(row->SubItemImages(k));
        }
        rows.push_back(std::move(r));
    }
    const std::string bytes = listdata::EncodeItemData(rows);
    // An empty encoding writes no bytes at all.
    if (!bytes.empty()) Stream->WriteBuffer(bytes.data(), (int)bytes.size());
}
