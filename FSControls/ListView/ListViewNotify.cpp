// Notifications of the list window turned into events, display information, info tips, in-place
// editing (the window's own editor or a replacement), and the mouse and keyboard rules.
#include "FSComCtrls.h"
#include "ActnList.h"
#include "AppCore.h"
#include "FSCommon.h"
#include "ListLayout.h"
#include "Screen.h"
#include "Themes.h"
#include <algorithm>

namespace {

// Converts a list-view LVIS_* state word into the set used by the owner-data events. Any bit other
// than the five tested here is dropped, such as the state-image bits. For example, LVIS_SELECTED |
// LVIS_FOCUSED gives just {isSelected, isFocused}.
TFSItemStates StatesOf(UINT State)
{
    TFSItemStates s;
    if (State & LVIS_FOCUSED) s.Include(isFocused);
    if (State & LVIS_SELECTED) s.Include(isSelected);
    if (State & LVIS_CUT) s.Include(isCut);
    if (State & LVIS_DROPHILITED) s.Include(isDropHilited);
    if (State & LVIS_ACTIVATING) s.Include(isActivating);
    return s;
}

// Copies at most Size - 1 characters and always writes a terminator. With Size 4, the text "hello"
// becomes "hel". A null buffer or a size of zero or less writes nothing.
void CopyText(const String &Text, wchar_t *Buffer, int Size)
{
    if (!Buffer || Size <= 0) return;
    const size_t n = std::min(Text.size(), size_t(Size - 1));
    std::copy(Text.begin(), Text.begin() + (ptrdiff_t)n, Buffer);
    Buffer[n] = L'\0';
}

// A change kind is known only when exactly one of text, image or state changed. A combined mask
// such as LVIF_TEXT | LVIF_STATE sets Known to false, and the returned ctState is then ignored by
// both callers.
TItemChange ChangeOf(UINT Changed, bool &Known)
{
    Known = true;
    if (Changed == LVIF_TEXT) return ctText;
    if (Changed == LVIF_IMAGE) return ctImage;
    if (Changed == LVIF_STATE) return ctState;
    Known = false;
    return ctState;
}

} // namespace

// ---- Dynamic operations ----------------------------------------------------------------------------

bool TFSCustomListView::AllowRowChange(TFSListItem *Item, UINT Changed)
{
    // A mask that ChangeOf does not know raises no OnChanging, and allow stays true, so such a
    // change is always let through.
    bool known;
    const TItemChange change = ChangeOf(Changed, known);
    bool allow = true;
    if (known) OnChanging(this, Item, change, allow);
    return allow;
}

// Uses the same filter as AllowRowChange: only single-field changes reach OnChange.
void TFSCustomListView::RowChanged(TFSListItem *Item, UINT Changed)
{
    bool known;
    const TItemChange change = ChangeOf(Changed, known);
    if (known) OnChange(this, Item, change);
}

// OnEditing may clear allow to refuse the edit. HandleBeginLabelEdit turns a refusal into a
// cancelled label edit.
bool TFSCustomListView::AllowRowEdit(TFSListItem *Item)
{
    bool allow = true;
    OnEditing(this, Item, allow);
    return allow;
}

void TFSCustomListView::ColumnClicked(TFSListColumn *Column) { OnColumnClick(this, Column); }

void TFSCustomListView::ColumnRightClicked(TFSListColumn *Column, const TPoint &Point)
{
    OnColumnRightClick(this, Column, Point);
}

void TFSCustomListView::RowDeleted(TFSListItem *Item)
{
    // These items are ignored: a null item, an item whose FProcessedDeleting is already set, and
    // any deletion made while FListItems is moving rows.
    if (!Item || Item->FProcessedDeleting || (FListItems && FListItems->Moving())) return;
    // A running in-place edit is cancelled before the deletion is reported.
    if (IsEditing()) EndEdit(false);
    OnDeletion(this, Item);
    Item->FProcessedDeleting = true;
    // When FDeleting is set, or the item is FTempItem, the object is left alive here. Only
    // otherwise is FWindowGone set before Free.
    if (!Item->FDeleting && Item != FTempItem) {
        // The window deletes its item itself (this runs from its notification).
        Item->FWindowGone = true;
        Item->Free();
    }
}

void TFSCustomListView::RowInserted(TFSListItem *Item)
{
    // Rows added back while moving, or while FRestoring is set, raise no OnInsert.
    if ((FListItems && FListItems->Moving()) || FRestoring) return;
    OnInsert(this, Item);
}

void TFSCustomListView::RowEdited(const LVITEMW &Item)
{
    // A null pszText gives an empty string, which is stored like any other text.
    String s = Item.pszText ? String(Item.pszText) : String();
    LVITEMW lookup{};
    lookup.iItem = Item.iItem;
    TFSListItem *row = RowOfItem(lookup);
    // OnEdited runs even when no wrapper row matches the index. Only after it does the method stop
    // for a missing row.
    OnEdited(this, row, s);
    if (!row) return;
    // An edit column of 0 or less stores the caption. Sub-item column N stores sub-item N - 1.
    if (FEditColumn <= 0) {
        row->SetCaption(s);
        return;
    }
    // The sub-item list is padded first. Editing column 3 of a row with one sub-item adds two
    // empty strings, so Count becomes 3 and index 2 is set.
    TSubItems *subs = row->SubItems();
    while (subs->Count() < FEditColumn) subs->Add(String());
    subs->SetString(FEditColumn - 1, s);
}

void TFSCustomListView::FetchImageIndex(TFSListItem *Item) { OnGetImageIndex(this, Item); }

void TFSCustomListView::RaiseInfoTip(TFSListItem *Item, String &InfoTip) { OnInfoTip(this, Item, InfoTip); }

void TFSCustomListView::FetchOwnerData(TFSListItem *Item) { OnData(this, Item); }

int TFSCustomListView::FindOwnerData(TItemFind Find, const String &FindString, const TPoint &FindPosition,
                                     void *FindData, int StartIndex, TSearchDirection Direction, bool Wrap)
{
    // Stays -1 when OnDataFind leaves it untouched, which the window reads as not found.
    int index = -1;
    OnDataFind(this, Find, FindString, FindPosition, FindData, StartIndex, Direction, Wrap, index);
    return index;
}

void TFSCustomListView::HintOwnerData(int StartIndex, int EndIndex) { OnDataHint(this, StartIndex, EndIndex); }

void TFSCustomListView::OwnerDataStatesChanged(int StartIndex, int EndIndex, TFSItemStates OldState,
                                               TFSItemStates NewState)
{
    OnDataStateChange(this, StartIndex, EndIndex, OldState, NewState);
}

void TFSCustomListView::SortMarkChanged(TFSListColumn *Column) { OnSortMarkChange(Column); }

// ---- Display information -------------------------------------------------------------------------------

void TFSCustomListView::FillDisplayInfo(TFSListItem *Item, LVITEMW &Request)
{
    // Answers a display-information request in place. Only the fields named in Request.mask are
    // filled, and the mask may gain LVIF_STATE when state images are in use.
    const int column = Request.iSubItem;
    // Text is written only into a real buffer. A null pointer or the LPSTR_TEXTCALLBACKW marker is
    // left alone.
    if ((Request.mask & LVIF_TEXT) && Request.pszText && Request.pszText != LPSTR_TEXTCALLBACKW) {
        String text;
        if (column > 0) {
            // A sub-item column past the row's sub-items gives an empty string. For example,
            // column 4 on a row with 2 sub-items gives "".
            if (column <= Item->SubItems()->Count()) text = Item->SubItems()->Strings(column - 1);
        } else if (!(FEditColumn > 0 && (!FEditItem || FEditItem == Item))) {
            // While a sub-item is edited the row's caption is drawn by the list view itself.
            text = Item->Caption();
        }
        CopyText(text, Request.pszText, Request.cchTextMax);
    }
    if (Request.mask & LVIF_IMAGE) {
        if (column == 0) {
            FetchImageIndex(Item);
            // The index is read after FetchImageIndex, so OnGetImageIndex can set it first. Icon
            // and report views use the large index; every other style uses the small index.
            Request.iImage =
                FViewStyle == vsIcon || FViewStyle == vsReport ? Item->ImageIndex() : Item->SmallImageIndex();
            if (FStateImages) {
                Request.mask |= LVIF_STATE;
                // The state-image index goes into bits 12 to 15. StateIndex 0 gives 0x1000, and -1
                // gives 0 (no state image). StateIndex 15 gives 0x10000, which the mask turns into
                // 0.
                Request.state = UINT((Item->StateIndex() + 1) << 12) & 0xF000;
                Request.stateMask = 0xF000;
            }
        } else if (column - 1 < Item->SubItems()->Count()) {
            // Column 2 reads sub-item image 1. OnGetSubItemImage, if assigned, may replace the
            // value before it is returned.
            int image = Item->SubItemImages(column - 1);
            if (OnGetSubItemImage) OnGetSubItemImage(this, Item, column - 1, image);
            Request.iImage = image;
        }
    }
    // With plain checkboxes, the check shows as state image 2 when checked and 1 when unchecked. A
    // row whose ShowCheckBox is false gets a zero stateMask, so none of these state bits count as
    // set.
    if (!FStateImages && ((Request.mask & LVIF_STATE) || FCheckboxes)) {
        Request.state = INDEXTOSTATEIMAGEMASK(Item->Checked() ? 2 : 1);
        Request.stateMask = Item->ShowCheckBox() ? LVIS_STATEIMAGEMASK : 0;
    }
    if (Request.mask & LVIF_INDENT) Request.iIndent = Item->Indent();
    if (Request.mask & LVIF_GROUPID) Request.iGroupId = Item->GroupID();
}

// ---- Notifications -----------------------------------------------------------------------------------------

void TFSCustomListView::HandleNotify(TMessage &Message)
{
    auto *hdr = reinterpret_cast<NMHDR *>(Message.LParam);
    // The result starts at 0 for every notification; a case sets its own value only where the
    // window reads one.
    Message.Result = 0;
    if (!hdr) return;
    switch (hdr->code) {
    case NM_CUSTOMDRAW:
        HandleCustomDraw(Message);
        break;
    case LVN_ITEMCHANGING: {
        auto *nm = reinterpret_cast<NMLISTVIEW *>(hdr);
        LVITEMW it{};
        it.iItem = nm->iItem;
        TFSListItem *row = nm->iItem >= 0 ? RowOfItem(it) : nullptr;
        // A result of 1 refuses the coming change. While FRestoring is set, every change goes
        // through without OnChanging.
        if (!FRestoring && !AllowRowChange(row, nm->uChanged)) Message.Result = 1;
        break;
    }
    case LVN_ITEMCHANGED: {
        auto *nm = reinterpret_cast<NMLISTVIEW *>(hdr);
        LVITEMW it{};
        it.iItem = nm->iItem;
        TFSListItem *row = nm->iItem >= 0 ? RowOfItem(it) : nullptr;
        if (!FRestoring) {
            RowChanged(row, nm->uChanged);
            if (nm->uChanged & LVIF_STATE) {
                if (OnSelectItem) {
                    // OnSelectItem fires only when the selected bit flips. A state change that
                    // leaves the selection as it was, such as focus only, raises nothing.
                    const bool was = (nm->uOldState & LVIS_SELECTED) != 0, is = (nm->uNewState & LVIS_SELECTED) != 0;
                    if (was && !is)
                        OnSelectItem(this, row, false);
                    else if (!was && is)
                        OnSelectItem(this, row, true);
                }
                // One event per change of the check image (mouse and Space alike).
                if (OnCheckItem) {
                    // 0x2000 is state-image index 2 from the checkbox branch of FillDisplayInfo
                    // (INDEXTOSTATEIMAGEMASK(2)), the checked image. Switching between images 1
                    // and 2 therefore raises one OnCheckItem in either direction.
                    const bool was = (nm->uOldState & 0x2000) != 0, is = (nm->uNewState & 0x2000) != 0;
                    if (was && !is)
                        OnCheckItem(this, row, false);
                    else if (!was && is)
                        OnCheckItem(this, row, true);
                }
            }
        }
        // The action link runs on every item-changed notification outside design time, including
        // while FRestoring is set.
        if (ActionLink() && !ComponentState().Contains(csDesigning)) ActionLink()->Execute(this);
        break;
    }
    case LVN_INSERTITEM: {
        auto *nm = reinterpret_cast<NMLISTVIEW *>(hdr);
        LVITEMW it{};
        it.iItem = nm->iItem;
        RowInserted(RowOfItem(it));
        break;
    }
    case LVN_DELETEITEM: {
        auto *nm = reinterpret_cast<NMLISTVIEW *>(hdr);
        // lParam carries the wrapper item. Nothing is reported while FKeepingRows is set or in
        // owner-data mode.
        if (!FKeepingRows && !FOwnerData) RowDeleted(reinterpret_cast<TFSListItem *>(nm->lParam));
        Message.Result = 1;
        break;
    }
    case LVN_DELETEALLITEMS:
        // The method returns 1 for LVN_DELETEALLITEMS, which tells the window to send no per-row
        // deletion notices. Each row is therefore reported here instead, from the last index down
        // to 0.
        if (!FKeepingRows && !FOwnerData && HandleAllocated()) {
            for (int i = (int)SendMessageW(WindowHandle(), LVM_GETITEMCOUNT, 0, 0) - 1; i >= 0; --i)
                RowDeleted(FListItems->WindowRow(i));
        }
        Message.Result = 1;
        break;
    case LVN_COLUMNCLICK: {
        auto *nm = reinterpret_cast<NMLISTVIEW *>(hdr);
        // The click's iSubItem is matched against each column's OrderTag, not its position in
        // FColumns. The first match is reported, and an unmatched click raises nothing.
        for (int i = 0; i < FColumns->Count(); ++i)
            if (FColumns->Items(i)->OrderTag() == nm->iSubItem) {
                ColumnClicked(FColumns->Items(i));
                break;
            }
        break;
    }
    case LVN_BEGINDRAG:
        // The index is only recorded here. HandleLeftButtonDown sets it back to -1 before each
        // press goes to the default handling.
        FDragIndex = reinterpret_cast<NMLISTVIEW *>(hdr)->iItem;
        break;
    case LVN_GETDISPINFOW: {
        auto *di = reinterpret_cast<NMLVDISPINFOW *>(hdr);
        if (TFSListItem *row = RowOfItem(di->item, di->item.iSubItem > 0)) FillDisplayInfo(row, di->item);
        break;
    }
    case LVN_GETDISPINFOA: {
        auto *di = reinterpret_cast<NMLVDISPINFOA *>(hdr);
        LVITEMW w{};
        // The ANSI request is copied into a wide LVITEMW so that one FillDisplayInfo serves both.
        // Text goes into a wide buffer of at least one character and is converted back with CP_ACP
        // once the other fields are copied back.
        std::memcpy(&w, &di->item, sizeof(w));
        std::vector<wchar_t> buffer((size_t)std::max(di->item.cchTextMax, 1), L'\0');
        w.pszText = (di->item.mask & LVIF_TEXT) && di->item.pszText ? buffer.data() : nullptr;
        if (TFSListItem *row = RowOfItem(w, w.iSubItem > 0)) {
            FillDisplayInfo(row, w);
            char *text = di->item.pszText;
            std::memcpy(&di->item, &w, sizeof(w));
            // The copy back brought the wide buffer's address over, so the caller's ANSI pointer
            // is put back.
            di->item.pszText = text;
            if (text && w.pszText && di->item.cchTextMax > 0)
                WideCharToMultiByte(CP_ACP, 0, buffer.data(), -1, text, di->item.cchTextMax, nullptr, nullptr);
        }
        break;
    }
    case LVN_ODCACHEHINT: {
        auto *nm = reinterpret_cast<NMLVCACHEHINT *>(hdr);
        HintOwnerData(nm->iFrom, nm->iTo);
        break;
    }
    case LVN_ODSTATECHANGED: {
        auto *nm = reinterpret_cast<NMLVODSTATECHANGE *>(hdr);
        OwnerDataStatesChanged(nm->iFrom, nm->iTo, StatesOf(nm->uOldState), StatesOf(nm->uNewState));
        break;
    }
    case LVN_ODFINDITEMW:
    case LVN_ODFINDITEMA: {
        auto *nm = reinterpret_cast<NMLVFINDITEMW *>(hdr);
        const LVFINDINFOW &fi = nm->lvfi;
        TItemFind kind = ifData;
        // The order of the flag tests decides the search kind. LVFI_PARAM wins over all others,
        // and LVFI_PARTIAL is tested before LVFI_STRING, so LVFI_STRING | LVFI_PARTIAL is a
        // partial search. Without any of these flags the kind stays ifData.
        if (fi.flags & LVFI_PARAM)
            kind = ifData;
        else if (fi.flags & LVFI_PARTIAL)
            kind = ifPartialString;
        else if (fi.flags & LVFI_STRING)
            kind = ifExactString;
        else if (fi.flags & LVFI_NEARESTXY)
            kind = ifNearest;
        String text;
        if ((kind == ifPartialString || kind == ifExactString) && fi.psz) {
            if (hdr->code == LVN_ODFINDITEMW) {
                text = fi.psz;
            } else {
                const char *a = reinterpret_cast<const char *>(fi.psz);
                // The first call measures the string including its terminator, e.g. 4 for "abc".
                // The second call converts it, and the last resize drops the terminator so text
                // holds 3 characters.
                const int n = MultiByteToWideChar(CP_ACP, 0, a, -1, nullptr, 0);
                if (n > 0) {
                    text.resize((size_t)n);
                    MultiByteToWideChar(CP_ACP, 0, a, -1, text.data(), n);
                    text.resize((size_t)n - 1);
                }
            }
        }
        TSearchDirection dir = sdAll;
        // Each arrow key maps to a direction. Any other key, including 0, searches sdAll.
        switch (fi.vkDirection) {
        case VK_LEFT: dir = sdLeft; break;
        case VK_UP: dir = sdAbove; break;
        case VK_RIGHT: dir = sdRight; break;
        case VK_DOWN: dir = sdBelow; break;
        }
        // The found index becomes the notification's result. The lParam is passed as FindData only
        // for ifData searches.
        Message.Result = FindOwnerData(kind, text, TPoint(fi.pt.x, fi.pt.y),
                                       kind == ifData ? reinterpret_cast<void *>(fi.lParam) : nullptr, nm->iStart,
                                       dir, (fi.flags & LVFI_WRAP) != 0);
        break;
    }
    case LVN_GETINFOTIPW:
        HandleGetInfoTip(reinterpret_cast<NMLVGETINFOTIPW *>(hdr));
        break;
    case LVN_BEGINLABELEDITW:
    case LVN_BEGINLABELEDITA:
        HandleBeginLabelEdit(Message, reinterpret_cast<NMLVDISPINFOW *>(hdr)->item);
        break;
    case LVN_ENDLABELEDITW:
        HandleEndLabelEdit(Message, reinterpret_cast<NMLVDISPINFOW *>(hdr)->item);
        break;
    case LVN_ENDLABELEDITA: {
        auto *di = reinterpret_cast<NMLVDISPINFOA *>(hdr);
        LVITEMW w{};
        std::memcpy(&w, &di->item, sizeof(w));
        String text;
        if (di->item.pszText) {
            const int n = MultiByteToWideChar(CP_ACP, 0, di->item.pszText, -1, nullptr, 0);
            text.resize((size_t)std::max(n, 1));
            if (n > 0) MultiByteToWideChar(CP_ACP, 0, di->item.pszText, -1, text.data(), n);
            w.pszText = text.data();
        } else {
            w.pszText = nullptr;
        }
        HandleEndLabelEdit(Message, w);
        break;
    }
    case NM_CLICK:
        FClicked = true;
        break;
    }
    // Cleared after every notification, whichever code arrived, including codes no case handles.
    FLastFetched = nullptr;
}

int TFSCustomListView::OwnerDataNextItem(int Start, UINT Flags)
{
    // Scans owner-data rows for the cut and drop-highlighted bits named in Flags, asking the
    // window for each row's state. Flags without either bit leaves bits at 0, so no row matches
    // and the result is -1.
    UINT bits = 0;
    if (Flags & LVNI_CUT) bits |= LVIS_CUT;
    if (Flags & LVNI_DROPHILITED) bits |= LVIS_DROPHILITED;
    const HWND h = WindowHandle();
    const int count = (int)SendMessageW(h, LVM_GETITEMCOUNT, 0, 0);
    // From the row after Start (an iterating caller moves on); -1 starts at the first row.
    for (int i = std::max(Start + 1, 0); i < count; ++i)
        if (SendMessageW(h, LVM_GETITEMSTATE, WPARAM(i), LPARAM(bits)) & bits) return i;
    return -1;
}

// ---- Info tips --------------------------------------------------------------------------------------------------

void TFSCustomListView::HandleGetInfoTip(NMLVGETINFOTIPW *Tip)
{
    // For owner-data rows, the tip is the caption or the sub-item's text, cut to the buffer. A
    // sub-item past the row's sub-items gives an empty tip.
    if (FOwnerData) {
        if (TFSListItem *row = RowAtIndex(Tip->iItem)) {
            String text;
            if (Tip->iSubItem > 0)
                text = Tip->iSubItem <= row->SubItems()->Count() ? row->SubItems()->Strings(Tip->iSubItem - 1) : String();
            else
                text = row->Caption();
            CopyText(text, Tip->pszText, Tip->cchTextMax);
            Tip->dwFlags = LVGIT_UNFOLDED;
        }
    }
    // With OnInfoTip assigned, the application's hint is started at the cursor, and its text is
    // then supplied through CM_HINTSHOW in HandleHintShow.
    if (OnInfoTip && Application) {
        POINT p;
        GetCursorPos(&p);
        Application->ActivateHint(TPoint(p.x, p.y));
    }
}

void TFSCustomListView::HandleHintShow(TMessage &Message)
{
    auto *info = reinterpret_cast<THintInfo *>(Message.LParam);
    // Without OnInfoTip, or without hint data, the default hint processing applies.
    if (!OnInfoTip || !info) {
        inherited::Dispatch(Message);
        return;
    }
    TFSListItem *row = GetItemAt(info->CursorPos.X, info->CursorPos.Y);
    if (!row) {
        // A result of 1 refuses the hint, here when the cursor is over no row.
        Message.Result = 1;
        return;
    }
    // The handler starts from the caption and may change it or empty it.
    String text = row->Caption();
    RaiseInfoTip(row, text);
    if (text.empty()) {
        // No tip for this row (the handler emptied the text).
        Message.Result = 1;
        return;
    }
    const TRect bounds = row->DisplayRect(drBounds);
    // CursorRect is the row's bounds, so the hint belongs to that row. The hint is placed one
    // cursor size right of and below the row's top-left corner: screen point (300,400) with a
    // 32x32 cursor gives (332,432). Its width is capped at the client width.
    info->CursorRect = bounds;
    info->HintStr = text;
    const TPoint topLeft = ClientToScreen(TPoint(bounds.Left, bounds.Top));
    info->HintPos = TPoint(topLeft.X + GetSystemMetrics(SM_CXCURSOR), topLeft.Y + GetSystemMetrics(SM_CYCURSOR));
    info->HintMaxWidth = ClientWidth();
    Message.Result = 0;
}

// ---- In-place editing --------------------------------------------------------------------------------------------

void TFSCustomListView::SendEditNotify(UINT Code, int Index, int Column, wchar_t *Text)
{
    // Builds an edit notification as the window would send it and routes it through CN_NOTIFY to
    // HandleNotify, so built and real begin and end events share one path. A null Text gives an
    // empty mask and a null pszText, which HandleEndLabelEdit treats as cancelled.
    NMLVDISPINFOW di{};
    di.hdr.hwndFrom = WindowHandle();
    di.hdr.idFrom = (UINT_PTR)GetDlgCtrlID(WindowHandle());
    di.hdr.code = Code;
    di.item.iItem = Index;
    di.item.iSubItem = Column;
    di.item.mask = Text ? LVIF_TEXT : 0;
    di.item.pszText = Text;
    // 260 matches the size of the buffers that EndEdit passes in.
    di.item.cchTextMax = Text ? 260 : 0;
    Perform(CN_NOTIFY, 0, reinterpret_cast<LPARAM>(&di));
}

LRESULT TFSCustomListView::EditLabelRequest(TMessage &Message)
{
    // Runs only with OnGetEditControl assigned, as Dispatch checks. A handler returning no live
    // window leaves the request to the window's own editor.
    HWND editor = OnGetEditControl(this);
    if (!editor || !IsWindow(editor)) {
        DefaultHandler(Message);
        return Message.Result;
    }
    SetWindowLongPtrW(editor, GWLP_ID, 1);
    // The replacement shows FEditText, which becomes its starting text.
    SetWindowTextW(editor, FEditText.c_str());
    ::SetFocus(editor);
    ShowWindow(editor, SW_SHOW);
    FEditor = editor;
    FEditorIsReplacement = true;
    Message.Result = reinterpret_cast<LRESULT>(editor);
    // The begin notification comes after the editor is shown, so HandleBeginLabelEdit can still
    // refuse. The return value reads FEditor afterwards, which a refusal has cleared.
    SendEditNotify(LVN_BEGINLABELEDITW, (int)Message.WParam, FEditColumn, nullptr);
    return reinterpret_cast<LRESULT>(FEditor);
}

LRESULT TFSCustomListView::EditControlRequest(TMessage &Message)
{
    // Once a replacement is in use, each editor query returns it without asking the window.
    if (FEditorIsReplacement && FEditor) {
        Message.Result = reinterpret_cast<LRESULT>(FEditor);
        return Message.Result;
    }
    DefaultHandler(Message);
    HWND own = reinterpret_cast<HWND>(Message.Result);
    if (own && OnGetEditControl) {
        HWND replacement = OnGetEditControl(this);
        // Swaps the window's own editor for the handler's one. Its text, up to 259 characters, is
        // moved over and the own editor is destroyed.
        if (replacement && replacement != own && IsWindow(replacement)) {
            wchar_t buffer[260] = {};
            GetWindowTextW(own, buffer, 260);
            SetWindowTextW(replacement, buffer);
            DestroyWindow(own);
            FEditor = replacement;
            FEditorIsReplacement = true;
            Message.Result = reinterpret_cast<LRESULT>(replacement);
        }
    }
    return Message.Result;
}

void TFSCustomListView::HandleBeginLabelEdit(TMessage &Message, LVITEMW &Item)
{
    LVITEMW lookup{};
    lookup.iItem = Item.iItem;
    TFSListItem *row = RowOfItem(lookup);
    // A result of 1 cancels the edit. The edit fields are reset so that later messages find no
    // edit running.
    if (!AllowRowEdit(row)) {
        Message.Result = 1;
        // A replacement editor is already showing: it goes away with the refusal.
        if (FEditorIsReplacement && FEditor && IsWindow(FEditor)) ShowWindow(FEditor, SW_HIDE);
        FEditor = nullptr;
        FEditorIsReplacement = false;
        FEditColumn = 0;
        FEditText.clear();
        return;
    }
    FEditItem = row;
    FEditItemIndex = Item.iItem;
    // The query goes through Perform, and so through Dispatch and EditControlRequest, which means
    // the replacement may be swapped in at this point.
    HWND editor = reinterpret_cast<HWND>(Perform(LVM_GETEDITCONTROL));
    FEditor = editor;
    // Each editor window is subclassed once. The previous subclass is detached first.
    if (editor && FEditorSub.Handle() != editor) {
        FEditorSub.Detach();
        FEditorSub.Attach(editor, TWndMethod(this, &TFSCustomListView::EditorWindowProc));
    }
    if (editor && !FEditorIsReplacement && (FEditColumn > 0 || !FEditText.empty())) {
        // The window's editor was made with the caption's text: it starts with the given one.
        SetWindowTextW(editor, FEditText.c_str());
        SendMessageW(editor, EM_SETSEL, 0, -1);
    }
    if (editor && FEditorIsReplacement) {
        ::SetFocus(editor);
        ShowWindow(editor, SW_SHOW);
        // A move to (0,0) with neither SWP_NOMOVE nor SWP_NOSIZE passes through the subclass,
        // where PlaceEditor sets the replacement's real place and size.
        SetWindowPos(editor, nullptr, 0, 0, 0, 0, SWP_NOACTIVATE | SWP_NOZORDER);
    }
    Message.Result = 0;
}

void TFSCustomListView::HandleEndLabelEdit(TMessage &Message, LVITEMW &Item)
{
    // Never let the window keep a label of its own: captions are asked by callback.
    Message.Result = 0;
    // Null text means the edit was cancelled. A negative index, or no edit in progress, leaves
    // nothing to store. ClearEditState runs in every case.
    if (Item.pszText && Item.iItem >= 0 && FEditItemIndex >= 0) RowEdited(Item);
    ClearEditState();
}

void TFSCustomListView::ClearEditState()
{
    // The old editor and flags are read before the reset. The fields are cleared and the subclass
    // detached before the replacement is destroyed, so its WM_KILLFOCUS no longer reaches
    // EditorWindowProc and cannot start EndEdit again.
    const HWND editor = FEditor;
    const bool replacement = FEditorIsReplacement;
    const bool wasEditing = FEditItemIndex >= 0;
    FEditItem = nullptr;
    FEditItemIndex = -1;
    FEditColumn = 0;
    FEditText.clear();
    FEditor = nullptr;
    FEditorIsReplacement = false;
    FEditorSub.Detach();
    if (replacement && editor && IsWindow(editor)) {
        ShowWindow(editor, SW_HIDE);
        DestroyWindow(editor);
    }
    // Repaints so the caption, hidden in FillDisplayInfo during a sub-item edit, is drawn again.
    if (wasEditing && HandleAllocated()) Invalidate();
}

void TFSCustomListView::EndEdit(bool Accept)
{
    // With no edit and no editor there is nothing to end, so a call after the end returns at once.
    if (FEditItemIndex < 0 && !FEditor) return;
    // A replacement editor, or an editor that is no longer a window, is not ended by the window
    // itself. The end is built here from the editor's text (up to 259 characters), or from null to
    // cancel.
    if (FEditorIsReplacement || !FEditor || !IsWindow(FEditor)) {
        wchar_t buffer[260] = {};
        if (Accept && FEditor && IsWindow(FEditor)) GetWindowTextW(FEditor, buffer, 260);
        SendEditNotify(LVN_ENDLABELEDITW, FEditItemIndex, FEditColumn, Accept ? buffer : nullptr);
        return;
    }
    const HWND editor = FEditor;
    if (Accept) {
        // The window's editor ends as on Enter, taking its text.
        FEditorSub.CallDefault(WM_KEYDOWN, VK_RETURN, 0);
    } else {
        // Esc first: some windows end a cancel request by taking the editor's text.
        FEditorSub.CallDefault(WM_KEYDOWN, VK_ESCAPE, 0);
        // The cancel message is sent only while the editor is the same live window and the edit is
        // still running. It goes through DefaultHandler, so it does not pass through Dispatch
        // again.
        if (FEditor == editor && IsWindow(editor) && FEditItemIndex >= 0) {
            TMessage cancel{LVM_CANCELEDITLABEL, 0, 0, 0};
            DefaultHandler(cancel);
        }
    }
    // HandleEndLabelEdit clears FEditItemIndex and FEditor. If either is still set, the window
    // raised no end, and one is built here.
    if (FEditItemIndex >= 0 || FEditor) {
        // The window did not report the end: it is reported here.
        wchar_t buffer[260] = {};
        if (Accept && IsWindow(editor)) GetWindowTextW(editor, buffer, 260);
        SendEditNotify(LVN_ENDLABELEDITW, FEditItemIndex, FEditColumn, Accept ? buffer : nullptr);
    }
}

void TFSCustomListView::PlaceEditor(WINDOWPOS *Pos)
{
    // Only moves made while an edit runs and a handle exists are adjusted. For LVM_GETITEMRECT,
    // target.left carries the part code LVIR_LABEL as input.
    if (!Pos || (Pos->flags & SWP_NOMOVE) || FEditItemIndex < 0 || !HandleAllocated()) return;
    RECT target{};
    if (FEditColumn <= 0) {
        target.left = LVIR_LABEL;
        SendMessageW(WindowHandle(), LVM_GETITEMRECT, WPARAM(FEditItemIndex), reinterpret_cast<LPARAM>(&target));
    } else {
        // For a sub-item, the rectangle query takes the column in top and the part code in left.
        target.top = FEditColumn;
        target.left = LVIR_LABEL;
        SendMessageW(WindowHandle(), LVM_GETSUBITEMRECT, WPARAM(FEditItemIndex), reinterpret_cast<LPARAM>(&target));
    }
    int w = Pos->cx, h = Pos->cy;
    // With SWP_NOSIZE, the editor keeps its current outer size as the starting size.
    if ((Pos->flags & SWP_NOSIZE) && FEditor) {
        RECT cur;
        GetWindowRect(FEditor, &cur);
        w = cur.right - cur.left;
        h = cur.bottom - cur.top;
    }
    int x = 0, y = 0;
    listlayout::PlaceEditorRect(TRect(target.left, target.top, target.right, target.bottom),
                                FEditorIsReplacement || FEditColumn > 0, x, y, w, h);
    Pos->x = x;
    Pos->y = y;
    Pos->cx = w;
    Pos->cy = h;
    // NOSIZE is cleared so the computed size always takes effect.
    Pos->flags &= ~UINT(SWP_NOSIZE);
}

void TFSCustomListView::EditorWindowProc(TMessage &Message)
{
    // Enter and Escape end only a replacement editor; the window's own editor handles them by its
    // default. DoKeyDown, DoKeyUp and DoKeyPress returning true consume the key.
    switch (Message.Msg) {
    case WM_WINDOWPOSCHANGING:
        PlaceEditor(reinterpret_cast<WINDOWPOS *>(Message.LParam));
        break;
    case WM_KEYDOWN:
    case WM_SYSKEYDOWN:
        if (FEditorIsReplacement && Message.WParam == VK_RETURN) {
            EndEdit(true);
            Message.Result = 0;
            return;
        }
        if (FEditorIsReplacement && Message.WParam == VK_ESCAPE) {
            EndEdit(false);
            Message.Result = 0;
            return;
        }
        if (DoKeyDown(Message)) return;
        break;
    case WM_KEYUP:
    case WM_SYSKEYUP:
        if (DoKeyUp(Message)) return;
        break;
    case WM_CHAR:
        if (DoKeyPress(Message)) return;
        break;
    case WM_KILLFOCUS:
        if (FEditorIsReplacement) {
            const HWND to = reinterpret_cast<HWND>(Message.WParam);
            const HWND editor = FEditorSub.Handle();
            // When focus moves to one of the replacement's own child windows, the edit is kept.
            // Anywhere else, the focus loss is handled first and the edit is then cancelled. The
            // return skips the default handler at the end, so it does not run twice.
            if (!to || !IsChild(editor, to)) {
                FEditorSub.DefaultHandler(Message);
                EndEdit(false);
                return;
            }
        }
        break;
    }
    FEditorSub.DefaultHandler(Message);
}

// ---- Mouse and keyboard --------------------------------------------------------------------------------------------

bool TFSCustomListView::CheckBoxClick(TMessage &Message)
{
    // Only plain checkboxes on a list with a handle that is not owner data are toggled here. The
    // coordinates are cast to short so that negative values stay negative.
    if (!FCheckboxes || FStateImages || FOwnerData || !HandleAllocated()) return false;
    LVHITTESTINFO hit{};
    hit.pt = POINT{(short)LOWORD(Message.LParam), (short)HIWORD(Message.LParam)};
    const int index = (int)SendMessageW(WindowHandle(), LVM_HITTEST, 0, reinterpret_cast<LPARAM>(&hit));
    // Only a hit exactly on the state icon counts. Any other hit falls through to the normal press
    // handling.
    if (index < 0 || hit.flags != LVHT_ONITEMSTATEICON) return false;
    if (TFSListItem *row = FListItems->GetItem(index)) row->SetChecked(!row->Checked());
    // Returning true makes HandleLeftButtonDown stop, so the window never sees this press.
    Message.Result = 0;
    return true;
}

void TFSCustomListView::HandleLeftButtonDown(TMessage &Message)
{
    if (CheckBoxClick(Message)) return;
    if (CanFocus() && !Focused()) SetFocus();
    const TShiftState shift = KeysToShiftState(Message.WParam);
    // Both are reset before the default handler, during which NM_CLICK and LVN_BEGINDRAG may set
    // them.
    FClicked = false;
    FDragIndex = -1;
    inherited::Dispatch(Message);
    // The control may have been destroyed, or lost its handle, while the default handler ran.
    if (ComponentState().Contains(csDestroying) || !HandleAllocated()) return;
    const int x = (short)LOWORD(Message.LParam), y = (short)HIWORD(Message.LParam);
    const bool shiftOrCtrl = shift.Contains(ssShift) || shift.Contains(ssCtrl);
    // In a multi-select list, a press on a selected row starts an automatic drag when Shift and
    // Ctrl are up and the window did not complete it as a click.
    if (DragMode() == dmAutomatic && FMultiSelect && !shiftOrCtrl && !FClicked) {
        TFSListItem *row = GetItemAt(x, y);
        if (row && row->Selected()) {
            BeginDrag(false);
            return;
        }
    }
    if (FClicked) {
        // The window took the button's release inside the press: it is completed here.
        POINT p;
        GetCursorPos(&p);
        ::ScreenToClient(WindowHandle(), &p);
        // While dragging, the release is sent to the window holding capture instead.
        if (!Dragging())
            Perform(WM_LBUTTONUP, 0, MAKELPARAM(p.x, p.y));
        else
            SendMessageW(GetCapture(), WM_LBUTTONUP, 0, MAKELPARAM(p.x, p.y));
        FClicked = false;
    } else if (DragMode() == dmAutomatic && !(FMultiSelect && shiftOrCtrl)) {
        // An automatic drag starts from a selected row unless this is a multi-select press with
        // Shift or Ctrl.
        TFSListItem *row = GetItemAt(x, y);
        if (row && row->Selected()) BeginDrag(false);
    }
}

void TFSCustomListView::MouseUp(TMouseButton Button, TShiftState Shift, int X, int Y)
{
    // The inherited MouseUp is skipped only for a completed click over no row. FClicked is still
    // true while HandleLeftButtonDown's built WM_LBUTTONUP runs.
    if (GetItemAt(X, Y) || !FClicked) inherited::MouseUp(Button, Shift, X, Y);
}

void TFSCustomListView::HandleContextMenu(TMessage &Message)
{
    // (-1,-1) marks a menu requested from the keyboard. The menu is then placed at the centre of
    // the selected row's selection bounds: (10,20)-(110,40) gives client point (60,30), converted
    // to screen. With no selected row, the position is left as it came.
    if ((short)LOWORD(Message.LParam) == -1 && (short)HIWORD(Message.LParam) == -1) {
        if (TFSListItem *row = GetSelected()) {
            const TRect r = row->DisplayRect(drSelectBounds);
            const TPoint p = ClientToScreen(TPoint((r.Left + r.Right) / 2, (r.Top + r.Bottom) / 2));
            Message.LParam = MAKELPARAM(p.X, p.Y);
        }
    }
    inherited::Dispatch(Message);
}

// ---- Message routing ----------------------------------------------------------------------------------------------

void TFSCustomListView::WndProc(TMessage &Message)
{
    // A press under automatic drag, outside design time, not during a drag and not on a child
    // control, skips the inherited WndProc.
    if ((Message.Msg == WM_LBUTTONDOWN || Message.Msg == WM_LBUTTONDBLCLK) && DragMode() == dmAutomatic &&
        DragKind() == dkDrag && !ComponentState().Contains(csDesigning) && !Dragging() &&
        !ControlAtPos(TPoint((short)LOWORD(Message.LParam), (short)HIWORD(Message.LParam)), false)) {
        // The press goes straight to the control: the list view's own rule decides about a drag.
        TControlState state = ControlState();
        // csLButtonDown is set here by hand before the press goes straight to Dispatch.
        state.Include(csLButtonDown);
        SetControlState(state);
        Dispatch(Message);
        return;
    }
    inherited::WndProc(Message);
}

void TFSCustomListView::Dispatch(TMessage &Message)
{
    switch (Message.Msg) {
    case WM_PAINT:
        // While FListItems ends an update, the paint is swallowed: validating the whole window
        // drops the pending paint.
        if (FListItems && FListItems->EndingUpdate()) {
            if (HandleAllocated()) ValidateRect(WindowHandle(), nullptr);
            Message.Result = 0;
            return;
        }
        // csCustomPaint is cleared even when painting throws, and the exception is then rethrown.
        FControlState.Include(csCustomPaint);
        try {
            // PaintBuffered is used only for a paint with no supplied DC (WParam 0), when the
            // control is not double-buffered and the window buffers itself.
            if (Message.WParam == 0 && !DoubleBuffered() && WindowBuffersItself())
                PaintBuffered(Message);
            else
                inherited::Dispatch(Message);
        } catch (...) {
            FControlState.Exclude(csCustomPaint);
            throw;
        }
        FControlState.Exclude(csCustomPaint);
        return;
    case WM_ERASEBKGND:
        if (FListItems && FListItems->EndingUpdate()) {
            // Returning 1 reports the background as erased, so nothing is drawn while the update
            // ends.
            Message.Result = 1;
            return;
        }
        if (FTransparent) {
            // A transparent list draws its parent's background unless it is double-buffered and
            // the erase is not one into a buffer context. The erase always reports done.
            if (!DoubleBuffered() || Message.WParam == WPARAM(Message.LParam))
                DrawParentBackground(this, reinterpret_cast<HDC>(Message.WParam));
            Message.Result = 1;
            return;
        }
        if (Message.WParam == WPARAM(Message.LParam) && WindowBuffersItself()) {
            // An erase sent into a context by the class library (its buffer, or a child drawing
            // the list behind it): the window would leave it unerased (see PaintBuffered).
            RECT client{};
            ::GetClientRect(WindowHandle(), &client);
            FillBackground(reinterpret_cast<HDC>(Message.WParam), client);
            Message.Result = 1;
            return;
        }
        DefaultHandler(Message);
        return;
    case WM_NCPAINT:
        DefaultHandler(Message);
        // For a single border without Ctl3D, the control's own border is drawn in FBorderColor
        // after the default frame.
        if (FBorderStyle == bsSingle && !Ctl3D())
            DrawWindowBorder(WindowHandle(), reinterpret_cast<HRGN>(Message.WParam), clNone, FBorderColor, false);
        return;
    case WM_PRINT:
        HandlePrint(Message);
        return;
    case CN_NOTIFY:
        HandleNotify(Message);
        return;
    case CN_DRAWITEM:
        HandleDrawItem(Message);
        return;
    case WM_TIMER:
        // Only timer 11, and only while FAutoScrollTimer is set, is taken here. Other timers go on
        // to the inherited handling.
        if (Message.WParam == 11 && FAutoScrollTimer) {
            AutoScrollTick();
            Message.Result = 0;
            return;
        }
        break;
    case WM_NOTIFY: {
        auto *hdr = reinterpret_cast<NMHDR *>(Message.LParam);
        // Notifications from the attached header go to HeaderNotify. Those it does not handle
        // continue.
        if (hdr && FHeaderHandle && hdr->hwndFrom == FHeaderHandle && HeaderNotify(Message)) return;
        break;
    }
    case WM_PARENTNOTIFY:
        // The first header child created is attached. It is found by its class name, compared
        // without regard to case.
        if (LOWORD(Message.WParam) == WM_CREATE && !FHeaderHandle) {
            const HWND child = reinterpret_cast<HWND>(Message.LParam);
            wchar_t cls[32] = {};
            GetClassNameW(child, cls, 32);
            if (lstrcmpiW(cls, WC_HEADERW) == 0) AttachHeader(child);
        }
        break;
    case WM_DESTROY:
        // Rows leave with the window (reported and freed once), unless it is made again.
        if (!FKeepingRows && !FOwnerData && FListItems && HandleAllocated() &&
            SendMessageW(WindowHandle(), LVM_GETITEMCOUNT, 0, 0) > 0)
            SendMessageW(WindowHandle(), LVM_DELETEALLITEMS, 0, 0);
        break;
    case WM_HSCROLL:
    case WM_VSCROLL:
    case WM_MOUSEWHEEL:
        // Scrolling or the wheel cancels a running edit, so the editor does not stay behind when
        // the rows move.
        EndEdit(false);
        break;
    case WM_LBUTTONDOWN:
    case WM_LBUTTONDBLCLK:
        HandleLeftButtonDown(Message);
        return;
    case WM_CONTEXTMENU:
        HandleContextMenu(Message);
        return;
    case CM_SKINCHANGED:
        inherited::Dispatch(Message);
        LookupHeaderSkin();
        // The progress part is cleared before the lookup, so the old skin's part is not kept.
        FProgressPart = nullptr;
        LookupProgressPart();
        if (HandleAllocated()) Invalidate();
        return;
    case CM_HINTSHOW:
        HandleHintShow(Message);
        return;
    case CM_COLORCHANGED:
        inherited::Dispatch(Message);
        ApplyColors();
        return;
    case CM_FONTCHANGED:
        inherited::Dispatch(Message);
        if (HandleAllocated())
            SendMessageW(WindowHandle(), LVM_SETTEXTCOLOR, 0, LPARAM(ColorToRGB(Font()->Color())));
        InvalidateHeader();
        return;
    case CM_CTL3DCHANGED:
        inherited::Dispatch(Message);
        // The window is recreated for a single border so the changed Ctl3D setting takes effect in
        // its frame.
        if (FBorderStyle == bsSingle) RecreateWnd();
        return;
    case LVM_EDITLABELW:
    case LVM_EDITLABELA:
        // Without OnGetEditControl, the window's own label-edit handling runs.
        if (OnGetEditControl) {
            EditLabelRequest(Message);
            return;
        }
        break;
    case LVM_GETEDITCONTROL:
        EditControlRequest(Message);
        return;
    case LVM_GETNEXTITEM:
        // For owner data, only searches for cut or drop-highlighted rows are answered here,
        // scanning from the row after WParam. All other searches go to the window.
        if (FOwnerData && (Message.LParam & (LVNI_CUT | LVNI_DROPHILITED))) {
            Message.Result = OwnerDataNextItem((int)Message.WParam, UINT(Message.LParam));
            return;
        }
        break;
    }
    inherited::Dispatch(Message);
}
