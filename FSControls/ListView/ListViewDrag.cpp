// Dragging rows: the drag cursors (one row, several rows, the four auto-scroll directions), the
// drop highlight that follows the mouse, auto-scroll while the mouse rests near an edge, and the
// insert mark (the window's own, or a caret standing in for it).
#include "FSComCtrls.h"
#include "DragDrop.h"
#include "FSCommon.h"
#include "Forms.h"
#include "Seams.h"
#include "Themes.h"
#include "UnitInit.h"
#include "WideFileUtils.h"

namespace {

// Timer id shared by StartAutoScroll and StopWindowTimer; both must pass the same value so the
// stop ends the timer the start made.
constexpr UINT_PTR kAutoScrollTimer = 11;
constexpr UINT kAutoScrollInterval = 25;
// Width in pixels of the band along each edge where a hovering drag scrolls the list, and also the
// largest step one tick can take.
constexpr int kZone = 40;
constexpr UINT kCaretBlinkTime = 500;

// The order of these names sets which slot a TFSListCursor value reads in all three arrays, so the
// names, gCursors and gCursorIndexes must stay in the same order.
const wchar_t *const kCursorNames[] = {L"DragMultiIcon", L"AutoScrollUp", L"AutoScrollDown", L"AutoScrollLeft",
                                       L"AutoScrollRight"};
HCURSOR gCursors[5] = {};
// crDefault marks a slot whose cursor did not load or was never registered, so FSListCursor falls
// back to the default cursor.
TCursor gCursorIndexes[5] = {crDefault, crDefault, crDefault, crDefault, crDefault};

TUnitRegistration fsListViewCursors(
    L"FSComCtrls.Cursors", uoListViewCursors,
    [] {
        // The cursors are read as resources of the executable module, not of any DLL this code may
        // sit in.
        const HINSTANCE self = GetModuleHandleW(nullptr);
        for (int i = 0; i < 5; ++i) {
            gCursors[i] = LoadCursorW(self, kCursorNames[i]);
            gCursorIndexes[i] = gCursors[i] ? RegisterCursor(gCursors[i]) : crDefault;
        }
    },
    [] {
        for (int i = 0; i < 5; ++i) {
            // The cursor is removed from Screen before its handle is destroyed, so Screen never
            // keeps a dead handle; the Screen check covers unloading after Screen is gone.
            if (gCursorIndexes[i] != crDefault && Screen) Screen->SetCursors(gCursorIndexes[i], nullptr);
            if (gCursors[i]) DestroyCursor(gCursors[i]);
            gCursors[i] = nullptr;
            gCursorIndexes[i] = crDefault;
        }
    });

// HideImage and ShowImage bracket each repaint below, so the floating drag image is not painted
// into the window.
void HideImage()
{
    if (TDragObject *obj = DragObject()) obj->HideDragImage();
}

void ShowImage()
{
    if (TDragObject *obj = DragObject()) obj->ShowDragImage();
}

// The scroll position the window shows: both bars and the icon views' origin.
struct TScrollState {
    int H = 0, V = 0;
    POINT Origin{};
    bool operator==(const TScrollState &O) const
    {
        return H == O.H && V == O.V && Origin.x == O.Origin.x && Origin.y == O.Origin.y;
    }
};

TScrollState ScrollStateOf(HWND Wnd)
{
    TScrollState s;
    s.H = GetScrollPos(Wnd, SB_HORZ);
    s.V = GetScrollPos(Wnd, SB_VERT);
    // In list and report views this message fails and leaves Origin at its zeroed start, so only
    // the bars count there.
    SendMessageW(Wnd, LVM_GETORIGIN, 0, reinterpret_cast<LPARAM>(&s.Origin));
    return s;
}

} // namespace

// Which is not range-checked, so it must name one of the five slots.
TCursor FSListCursor(TFSListCursor Which) { return gCursorIndexes[Which]; }
HCURSOR FSListCursorHandle(TFSListCursor Which) { return gCursors[Which]; }
const wchar_t *FSListCursorName(TFSListCursor Which) { return kCursorNames[Which]; }

// ---- Drag start and end -------------------------------------------------------------------------------

TDragImageList *TFSCustomListView::GetDragImages() { return SelCount() == 1 ? FDragImage : nullptr; }

void TFSCustomListView::DoStartDrag(TDragObject *&DragObject)
{
    // No selection or one row gives the stock drag cursor; several rows give the multi-row cursor,
    // or crDefault if that failed to load.
    FDragStartCursor = SelCount() <= 1 ? TCursor(crDrag) : FSListCursor(lcDragMultiIcon);
    // The flag lets DragOver, AutoScrollZone and DoEndDrag put this start cursor back after a zone
    // cursor.
    FHasDragStartCursor = true;
    SetDragCursor(FDragStartCursor);
    inherited::DoStartDrag(DragObject);
    FLastDropTarget = nullptr;
    if (!HandleAllocated()) return;
    POINT p{};
    GetCursorPos(&p);
    ::ScreenToClient(WindowHandle(), &p);
    // The row being dragged is FDragIndex when set, else the row under the mouse.
    TFSListItem *row = FDragIndex >= 0 ? FListItems->GetItem(FDragIndex) : GetItemAt(p.x, p.y);
    if (!row) return;
    const TRect r = row->DisplayRect(drBounds);
    // When the mouse lies outside that row, the single-row drag image is re-anchored at the row's
    // centre, e.g. a 200 by 18 row gives a hotspot of (100, 9).
    if (!r.Contains(TPoint(p.x, p.y)))
        if (TDragImageList *images = GetDragImages()) {
            images->EndDrag();
            images->SetDragImage(0, r.Width() / 2, (r.Bottom - r.Top) / 2);
        }
}

void TFSCustomListView::DoEndDrag(TObject *Target, int X, int Y)
{
    FDragImage->EndDrag();
    FLastDropTarget = nullptr;
    // Stops the timer so the list does not keep scrolling after the drop.
    StopAutoScroll();
    // The property shows the cursor of the drag start again, not the last zone's.
    if (FHasDragStartCursor) SetDragCursor(FDragStartCursor);
    inherited::DoEndDrag(Target, X, Y);
}

// ---- Drag over ------------------------------------------------------------------------------------------

void TFSCustomListView::DragOver(TObject *Source, int X, int Y, TDragState State, bool &Accept)
{
    // For owner-data lists dragged onto themselves, the row under the mouse is marked before the
    // inherited handler runs; no row clears the mark.
    if (FOwnerData && Source == this && HandleAllocated()) SetDropTarget(GetItemAt(X, Y));
    inherited::DragOver(Source, X, Y, State, Accept);
    // AutoScrollZone resets the cursor and, inside a zone, sets the arrow cursor and the step
    // sizes, so it must run before the timer starts.
    bool inZone = AutoScrollZone(X, Y);
    if (State == dsDragLeave && FHasDragStartCursor) SetDragCursor(FDragStartCursor);
    if (TDragObject *obj = DragObject(); obj && obj->GetDragImages() && obj->GetDragImages()->Dragging()) {
        if (inZone)
            obj->HideDragImage();
        else
            obj->ShowDragImage();
    }
    // StartAutoScroll does nothing while a timer already runs, so repeated DragOver calls keep one
    // timer.
    if (inZone && State != dsDragLeave) {
        FAutoScrollActive = true;
        StartAutoScroll();
    } else {
        StopAutoScroll();
    }
}

bool TFSCustomListView::AutoScrollZone(int X, int Y)
{
    if (FHasDragStartCursor) SetDragCursor(FDragStartCursor);
    if (!HandleAllocated()) return false;
    const LONG_PTR style = GetWindowLongPtrW(WindowHandle(), GWL_STYLE);
    const TRect client = ClientRect();
    const int w = client.Width(), h = client.Bottom - client.Top;
    // Lists arranged left scroll only sideways; every other arrangement scrolls only up and down.
    if (FIconOptions->Arrangement() == iaLeft) {
        if (!(style & WS_HSCROLL)) return false;
        if (X < kZone) {
            SetDragCursor(FSListCursor(lcAutoScrollLeft));
            // The step grows toward the edge and is negative: X = 10 gives -30, X = 0 gives -40.
            FScrollStepX = X - kZone;
        } else if (X < w && w - X < kZone) {
            SetDragCursor(FSListCursor(lcAutoScrollRight));
            FScrollStepX = X - w + kZone;
        } else {
            return false;
        }
        FScrollStepY = 0;
        return true;
    }
    if (!(style & WS_VSCROLL)) return false;
    if (Y < kZone) {
        SetDragCursor(FSListCursor(lcAutoScrollUp));
        FScrollStepY = Y - kZone;
    } else if (Y < h && h - Y < kZone) {
        SetDragCursor(FSListCursor(lcAutoScrollDown));
        FScrollStepY = Y - h + kZone;
    } else {
        return false;
    }
    FScrollStepX = 0;
    return true;
}

void TFSCustomListView::StartAutoScroll()
{
    if (FAutoScrollTimer || !HandleAllocated()) return;
    // The flag holds whether the timer started, so a failed start is tried again on the next
    // DragOver.
    FAutoScrollTimer = StartWindowTimer(WindowHandle(), kAutoScrollTimer, kAutoScrollInterval) != 0;
}

void TFSCustomListView::StopAutoScroll()
{
    // Without a running timer this only clears the two flags.
    if (FAutoScrollTimer && HandleAllocated()) StopWindowTimer(WindowHandle(), kAutoScrollTimer);
    FAutoScrollTimer = false;
    FAutoScrollActive = false;
}

void TFSCustomListView::AutoScrollTick()
{
    if (!HandleAllocated()) return;
    const HWND h = WindowHandle();
    // The window answers "done" also when nothing moved (at an end, or without a bar): an
    // unchanged position counts as a refusal, so the scrolling stops by itself.
    const TScrollState before = ScrollStateOf(h);
    // The step values are pixel offsets, cast to the message's parameter types and keeping their
    // sign.
    const bool done = SendMessageW(h, LVM_SCROLL, WPARAM(FScrollStepX), LPARAM(FScrollStepY)) != 0;
    if (!done || ScrollStateOf(h) == before) StopAutoScroll();
}

// ---- Drag messages ----------------------------------------------------------------------------------------

void TFSCustomListView::DoDragMsg(TMessage &Message)
{
    // The inherited handler runs first because dmDragMove reads its acceptance from
    // Message.Result.
    inherited::DoDragMsg(Message);
    auto *rec = reinterpret_cast<TDragRec *>(Message.LParam);
    if (!rec || !HandleAllocated()) return;
    switch (TDragMessage(Message.WParam)) {
    case dmDragLeave: {
        HideImage();
        // The row that was marked on leaving is remembered, so coming back over it marks it again
        // instead of skipping it.
        FLastDropTarget = GetDropTarget();
        SetDropTarget(nullptr);
        Update();
        ShowImage();
        break;
    }
    case dmDragMove: {
        const bool accepted = Message.Result != 0;
        const TPoint p = ScreenToClient(rec->Pos);
        TFSListItem *row = GetItemAt(p.X, p.Y);
        if (!row) break;
        // A row already marked is left alone, which avoids a flickering redraw on every move
        // within it.
        if (row->DropTarget() && row != FLastDropTarget) break;
        FLastDropTarget = nullptr;
        HideImage();
        Update();
        if (TFSListItem *current = GetDropTarget()) current->SetDropTarget(false);
        // The new row is marked only if the target accepted; a refusal leaves no row marked.
        row->SetDropTarget(accepted);
        Update();
        ShowImage();
        break;
    }
    case dmDragDrop: {
        FLastDropTarget = nullptr;
        if (!FOwnerData) break;
        // The scan starts at the first visible row: TopItem in list and report views, else the row
        // nearest the client origin.
        TFSListItem *first = (FViewStyle == vsList || FViewStyle == vsReport) ? TopItem()
                                                                                : GetNearestItem(TPoint(0, 0), sdAll);
        if (!first) break;
        const int count = FListItems->Count();
        // Only the first marked row found from there is cleared, and the loop stops at it.
        for (int i = first->GetIndex(); i >= 0 && i < count; ++i)
            if (TFSListItem *row = FListItems->GetItem(i); row && row->DropTarget()) {
                row->SetDropTarget(false);
                break;
            }
        break;
    }
    default:
        break;
    }
}

// ---- Insert mark --------------------------------------------------------------------------------------------

HBITMAP TFSCustomListView::MakeCaretBitmap()
{
    TFSListItem *first = FListItems->GetItem(0);
    if (!first) return nullptr;
    const TRect sel = first->DisplayRect(drSelectBounds);
    const bool left = FIconOptions->Arrangement() == iaLeft;
    // A left arrangement gets a horizontal mark as wide as the first row's select bounds and 8
    // pixels tall; otherwise it is 8 wide and as tall as that row, at least 1 pixel either way.
    const int w = left ? std::max<int>(sel.Width(), 1) : 8;
    const int h = left ? 8 : std::max<int>(sel.Bottom - sel.Top, 1);
    HDC screen = GetDC(nullptr);
    HBITMAP bmp = CreateCompatibleBitmap(screen, w, h);
    HDC dc = CreateCompatibleDC(screen);
    ReleaseDC(nullptr, screen);
    HGDIOBJ old = SelectObject(dc, bmp);
    RECT all{0, 0, w, h};
    // The black background leaves the screen unchanged when the caret is drawn, so only the cyan
    // strokes show.
    FillRect(dc, &all, static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH)));
    HBRUSH mark = CreateSolidBrush(RGB(0, 255, 255));
    auto bar = [&](int l, int t, int r, int b) {
        RECT rc{l, t, r, b};
        FillRect(dc, &rc, mark);
    };
    // Each pass draws one narrower column or row at both ends, 8, then 6, then 4 pixels long,
    // giving wedge-shaped tips.
    for (int i = 0; i < 3; ++i) {
        if (left) {
            bar(i, i, i + 1, 8 - i);
            bar(w - i - 1, i, w - i, 8 - i);
        } else {
            bar(i, i, 8 - i, i + 1);
            bar(i, h - i - 1, 8 - i, h - i);
        }
    }
    // The bar two pixels thick at offset 3 joins the two tips.
    if (left)
        bar(3, 3, w - 3, 5);
    else
        bar(3, 3, 5, h - 3);
    DeleteObject(mark);
    SelectObject(dc, old);
    DeleteDC(dc);
    // The caller owns the returned bitmap; SetInsertMark keeps it in FCaretBitmap until
    // DestroyInsertCaret deletes it.
    return bmp;
}

void TFSCustomListView::SetInsertMark(int Index, bool After, TDragImageList *Images)
{
    if (!HandleAllocated()) return;
    const HWND h = WindowHandle();
    // With themes on XP or later, and neither owner data nor groups, the window draws its own
    // mark; an Index of -1 reaches it unchanged.
    if (IsWinXPOrLater && ThemeServices()->ThemesEnabled() && !FOwnerData && !FGroupView) {
        LVINSERTMARK im{};
        im.cbSize = sizeof(im);
        im.dwFlags = After ? LVIM_AFTER : 0;
        im.iItem = Index;
        SendMessageW(h, LVM_SETINSERTMARK, 0, reinterpret_cast<LPARAM>(&im));
        return;
    }
    if (Index < 0) {
        HideInsertCaret();
        return;
    }
    TFSListItem *row = FListItems->GetItem(Index);
    if (!row) return;
    // The caret is made once and reused, and the system blink time is saved so it can be restored
    // later.
    if (!FCaretCreated) {
        FCaretBitmap = MakeCaretBitmap();
        // If the bitmap or caret cannot be made, no mark is shown and nothing is kept.
        if (!FCaretBitmap || !CreateCaret(h, FCaretBitmap, 0, 0)) {
            if (FCaretBitmap) DeleteObject(FCaretBitmap);
            FCaretBitmap = nullptr;
            return;
        }
        FCaretCreated = true;
        FSavedBlinkTime = GetCaretBlinkTime();
        SetCaretBlinkTime(kCaretBlinkTime);
    }
    const TRect r = row->DisplayRect(drBounds);
    const TRect client = ClientRect();
    const bool left = FIconOptions->Arrangement() == iaLeft;
    int x, y;
    // The caret sits 5 pixels past the row's end unless that leaves the client area, e.g. r.Bottom
    // = 100 with client.Bottom = 102 gives y = 100.
    if (After && left) {
        x = r.Left;
        y = r.Bottom + 5 > client.Bottom ? r.Bottom : r.Bottom + 5;
    } else if (After) {
        x = r.Right + 5 > client.Right ? r.Right : r.Right + 5;
        y = r.Top;
    } else if (left) {
        x = r.Left;
        y = r.Top < 5 ? r.Top : r.Top - 5;
    } else {
        x = r.Left < 5 ? r.Left : r.Left - 5;
        y = r.Top;
    }
    SetCaretPos(x, y);
    const bool changed = Index != FLastInsertMark;
    bool imageHidden = false;
    // The caret and drag image are hidden only when the mark moves to another row.
    if (changed) {
        HideCaret(h);
        if (Images && Images->Dragging()) {
            Images->HideDragImage();
            imageHidden = true;
        }
    }
    ShowCaret(h);
    FCaretShown = true;
    // The repaint runs while the drag image is hidden, then the image comes back.
    if (changed && imageHidden) {
        Repaint();
        Images->ShowDragImage();
    }
    FLastInsertMark = Index;
}

void TFSCustomListView::HideInsertCaret()
{
    // The caret is hidden but kept, so the next SetInsertMark reuses it.
    if (!FCaretCreated) return;
    FCaretShown = false;
    if (HandleAllocated()) HideCaret(WindowHandle());
    // A zero saved time means the blink time has already been restored.
    if (FSavedBlinkTime) {
        SetCaretBlinkTime(FSavedBlinkTime);
        FSavedBlinkTime = 0;
    }
    Repaint();
}

void TFSCustomListView::DestroyInsertCaret()
{
    // The index -1 path without the repaint: the blink time goes back, the caret goes.
    if (FCaretCreated) {
        FCaretShown = false;
        if (HandleAllocated()) HideCaret(WindowHandle());
        if (FSavedBlinkTime) SetCaretBlinkTime(FSavedBlinkTime);
        FSavedBlinkTime = 0;
        DestroyCaret();
    }
    // The flags and bitmap are cleared even when no caret was made.
    FCaretCreated = false;
    if (FCaretBitmap) DeleteObject(FCaretBitmap);
    FCaretBitmap = nullptr;
    // Also ends any running auto-scroll timer.
    StopAutoScroll();
}
