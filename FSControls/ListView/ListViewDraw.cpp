// Drawing: the custom-draw answer and the six custom-draw events, the progress cells, the caption
// of a row whose sub-item is edited, the own column lines, the border, printing, transparency and
// owner-drawn rows.
#include "FSComCtrls.h"
#include "FSCommon.h"
#include "ListLayout.h"
#include "Seams.h"
#include "SkinPaint.h"

namespace {

// What the events may change on the canvas (a change makes the window take our colours and font).
struct TCanvasLook {
    String FontName;
    int FontHeight = 0;
    TColor FontColor = 0;
    TFontStyles FontStyle;
    TFontCharset Charset = 0;
    TColor BrushColor = 0;
    TBrushStyle BrushStyle = bsSolid;

    // The snapshot is taken right after the canvas is bound to the control's font and brush and
    // before an event runs, so comparing it with a second snapshot afterwards shows whether the
    // event changed anything.
    explicit TCanvasLook(TCanvas *C)
        : FontName(C->Font()->Name()), FontHeight(C->Font()->Height()), FontColor(C->Font()->Color()),
          FontStyle(C->Font()->Style()), Charset(C->Font()->Charset()), BrushColor(C->Brush()->Color()),
          BrushStyle(C->Brush()->Style())
    {
    }
    // Any one of the seven fields that differs counts as a change. For example, an event that only
    // sets the font style to bold differs in FontStyle, so HandleCustomDraw passes the canvas
    // colours and a copy of its font to the window. Setting a value to what it already was is not
    // a change.
    bool operator==(const TCanvasLook &o) const
    {
        return FontName == o.FontName && FontHeight == o.FontHeight && FontColor == o.FontColor &&
               FontStyle == o.FontStyle && Charset == o.Charset && BrushColor == o.BrushColor &&
               BrushStyle == o.BrushStyle;
    }
};

// Each CDIS_ bit the system sets becomes one flag in the set given to the events, and bits not
// listed here are dropped. For example, CDIS_SELECTED | CDIS_FOCUS gives {cdsSelected,
// cdsFocused}.
TCustomDrawState DrawStateOf(UINT ItemState)
{
    TCustomDrawState s;
    if (ItemState & CDIS_SELECTED) s.Include(cdsSelected);
    if (ItemState & CDIS_GRAYED) s.Include(cdsGrayed);
    if (ItemState & CDIS_DISABLED) s.Include(cdsDisabled);
    if (ItemState & CDIS_CHECKED) s.Include(cdsChecked);
    if (ItemState & CDIS_FOCUS) s.Include(cdsFocused);
    if (ItemState & CDIS_DEFAULT) s.Include(cdsDefault);
    if (ItemState & CDIS_HOT) s.Include(cdsHot);
    if (ItemState & CDIS_MARKED) s.Include(cdsMarked);
    if (ItemState & CDIS_INDETERMINATE) s.Include(cdsIndeterminate);
    if (ItemState & CDIS_SHOWKEYBOARDCUES) s.Include(cdsShowKeyboardCues);
    if (ItemState & CDIS_NEARHOT) s.Include(cdsNearHot);
    if (ItemState & CDIS_OTHERSIDEHOT) s.Include(cdsOtherSideHot);
    if (ItemState & CDIS_DROPHILITED) s.Include(cdsDropHilited);
    return s;
}

// True only when every bit of Bits is set in Stage. The item stages combine CDDS_ITEM with a base
// stage, and a cell's stage also carries CDDS_SUBITEM, so an equality test would miss cells.
bool HasAll(DWORD Stage, DWORD Bits) { return (Stage & Bits) == Bits; }

} // namespace

// ---- Which stages are wanted ------------------------------------------------------------------------

bool TFSCustomListView::WantsCustomDraw(TCustomDrawTarget Target, TCustomDrawStage Stage)
{
    // At prepaint the wants add up from cell to row to control: a cell handler also needs the row
    // stages, and any row handler also needs the control stage, because the window only sends row
    // and cell stages when the answer to the stage above asked for them.
    bool sub, item, control;
    if (Stage == cdPrePaint) {
        sub = OnCustomDrawSubItem || OnAdvancedCustomDrawSubItem;
        item = sub || OnCustomDrawItem || OnAdvancedCustomDrawItem;
        control = item || OnCustomDraw || OnAdvancedCustomDraw;
    } else {
        sub = OnAdvancedCustomDrawSubItem || OnCustomDrawSubItem;
        item = OnAdvancedCustomDrawItem || OnCustomDrawItem;
        control = OnAdvancedCustomDraw || OnAdvancedCustomDrawItem || OnAdvancedCustomDrawSubItem;
    }
    bool result = Target == dtSubItem ? sub : Target == dtItem ? item : control;
    // A progress column needs the cell stages even with no handler, because DoCustomDrawSubItem
    // draws the bar itself.
    if (!result && Target == dtSubItem && FViewStyle == vsReport && FProgressColumn != -1) result = true;
    // While a cell beyond the caption column is edited, the row stages are needed so the row's
    // postpaint can draw the caption again.
    if (!result && Target == dtItem && FViewStyle == vsReport && IsEditing() && FEditColumn > 0) result = true;
    // Column or row lines on Windows 6 and later force every prepaint, so that DoCustomDraw gets
    // to draw its lines before the rows.
    if (Stage == cdPrePaint && (FColLines || FRowLines) && WindowsMajorVersion() >= 6) result = true;
    return result;
}

// ---- The events ------------------------------------------------------------------------------------------

bool TFSCustomListView::DoCustomDraw(const TRect &ARect, TCustomDrawStage Stage)
{
    bool defaultDraw = true;
    // The simple handler runs only at prepaint, and the advanced one runs at every stage. Both
    // write to the same flag, so the advanced handler sees the simple one's choice and can
    // override it.
    if (Stage == cdPrePaint) OnCustomDraw(this, ARect, defaultDraw);
    OnAdvancedCustomDraw(this, ARect, Stage, defaultDraw);
    // The lines are drawn after the handlers and before the window draws its rows, so the rows are
    // painted over them.
    if (Stage == cdPrePaint && FCanvas->HandleAllocated()) PaintColumnLines(FCanvas->Handle(), true);
    return defaultDraw;
}

bool TFSCustomListView::DoCustomDrawItem(TFSListItem *Item, TCustomDrawState State, TCustomDrawStage Stage)
{
    bool defaultDraw = true;
    // A row that RowOfItem could not find is drawn the default way, and no event is raised for it.
    if (!Item) return defaultDraw;
    if (Stage == cdPrePaint) OnCustomDrawItem(this, Item, State, defaultDraw);
    OnAdvancedCustomDrawItem(this, Item, State, Stage, defaultDraw);
    // The caption of the row being edited in another column is drawn again only when the handlers
    // left default drawing on.
    if (Stage == cdPostPaint && defaultDraw && FViewStyle == vsReport && IsEditing() && FEditColumn > 0 &&
        Item == FEditItem)
        DrawEditedCaption(Item);
    return defaultDraw;
}

bool TFSCustomListView::DoCustomDrawSubItem(TFSListItem *Item, int SubItem, TCustomDrawState State,
                                            TCustomDrawStage Stage)
{
    bool defaultDraw = true;
    if (!Item) return defaultDraw;
    if (Stage == cdPrePaint) OnCustomDrawSubItem(this, Item, SubItem, State, defaultDraw);
    OnAdvancedCustomDrawSubItem(this, Item, SubItem, State, Stage, defaultDraw);
    // Cell N is stored at SubItems index N-1, so column 2 reads SubItems[1] and needs a count of
    // at least 2. Only a string that ProgressValue accepts becomes a bar. The window's own text
    // for that cell is then skipped, and any other string is drawn as text.
    if (Stage == cdPrePaint && SubItem == FProgressColumn && FProgressColumn > 0 &&
        Item->SubItems()->Count() >= SubItem) {
        int value = 0;
        if (listlayout::ProgressValue(Item->SubItems()->Strings(SubItem - 1), value)) {
            DrawProgressCell(Item, SubItem);
            defaultDraw = false;
        }
    }
    return defaultDraw;
}

void TFSCustomListView::DrawProgressCell(TFSListItem *Item, int SubItem)
{
    // The value is parsed again here, and the caller has already checked that it parses.
    int value = 0;
    listlayout::ProgressValue(Item->SubItems()->Strings(SubItem - 1), value);
    RECT cell{};
    // On input, LVM_GETSUBITEMRECT takes the cell index in top and the kind of rectangle in left.
    // If the message fails, nothing is drawn.
    cell.top = SubItem;
    cell.left = LVIR_BOUNDS;
    if (!SendMessageW(WindowHandle(), LVM_GETSUBITEMRECT, WPARAM(Item->FCachedIndex), reinterpret_cast<LPARAM>(&cell)))
        return;
    const TRect r = listlayout::ProgressRect(TRect(cell.left, cell.top, cell.right, cell.bottom));
    HDC dc = FCanvas->Handle();
    // The DC is saved around the skin drawing so that whatever that drawing selects does not stay
    // selected while the window draws the rest of the row.
    const int saved = SaveDC(dc);
    SetBkMode(dc, TRANSPARENT);
    LookupProgressPart();
    try {
        // The bar always covers the range 0 to 100.
        DrawSkinProgress(FCanvas, r, FProgressPart, value, 0, 100, FProgLabelCenter);
    } catch (...) {
        FCanvas->Refresh();
        RestoreDC(dc, saved);
        throw;
    }
    // Refresh drops what the canvas had selected before RestoreDC, and the control's brush and
    // font are then assigned again, so the canvas and the DC agree.
    FCanvas->Refresh();
    FCanvas->Brush()->Assign(Brush());
    FCanvas->Font()->Assign(Font());
    RestoreDC(dc, saved);
    SetBkMode(dc, TRANSPARENT);
    // This flag tells HandleCustomDraw that the canvas was changed even when the before and after
    // snapshots are equal.
    FCanvasChanged = true;
}

void TFSCustomListView::DrawEditedCaption(TFSListItem *Item)
{
    RECT r{};
    // LVIR_LABEL in left asks for the caption's rectangle, which is then inset by 2 pixels on the
    // left and 3 on the right.
    r.left = LVIR_LABEL;
    if (!SendMessageW(WindowHandle(), LVM_GETITEMRECT, WPARAM(Item->FCachedIndex), reinterpret_cast<LPARAM>(&r))) return;
    r.left += 2;
    r.right -= 3;
    HDC dc = FCanvas->Handle();
    HGDIOBJ old = SelectObject(dc, FCanvas->Font()->Handle());
    const int mode = SetBkMode(dc, TRANSPARENT);
    // The text takes the control's font colour, not the canvas's, so event colours do not reach
    // this caption. Every selection is put back afterwards because the window goes on drawing with
    // this DC.
    const COLORREF color = SetTextColor(dc, ColorToRGB(Font()->Color()));
    const String caption = Item->Caption();
    DrawTextW(dc, caption.c_str(), (int)caption.size(), &r,
              DT_SINGLELINE | DT_VCENTER | DT_NOPREFIX | DT_END_ELLIPSIS);
    SetTextColor(dc, color);
    SetBkMode(dc, mode);
    SelectObject(dc, old);
}

// ---- The custom-draw answer --------------------------------------------------------------------------------

// A row drawn selected keeps the selection's colours in every cell it highlights (the caption, and
// with whole-row selection every cell): the events' colours apply to rows that are not selected,
// as the system does it. Fonts still apply.
bool TFSCustomListView::ShowsSelection(UINT ItemState, bool Cell) const
{
    // Cell is true in a cell's stages. Without whole-row selection only the caption is
    // highlighted, so cells take the event colours. With HideSelection on and the focus elsewhere,
    // the row is not drawn selected. For example, a selected row, with FRowSelect off and a cell
    // stage, returns false here, so the colours are applied.
    if (!(ItemState & CDIS_SELECTED)) return false;
    if (Cell && !FRowSelect) return false;
    return !FHideSelection || GetFocus() == WindowHandle();
}

void TFSCustomListView::FreeCreatedFont(HDC DC)
{
    // The window's own font is selected back before ours is deleted, so ours is no longer selected
    // in the DC when it is deleted. A null DC skips that step. Both fields are cleared, so a
    // second call does nothing.
    if (!FCreatedFont) return;
    if (DC && FReplacedFont) SelectObject(DC, FReplacedFont);
    DeleteObject(FCreatedFont);
    FCreatedFont = nullptr;
    FReplacedFont = nullptr;
}

void TFSCustomListView::HandleCustomDraw(TMessage &Message)
{
    auto *cd = reinterpret_cast<NMLVCUSTOMDRAW *>(Message.LParam);
    // This answer stands if there is no canvas.
    Message.Result = CDRF_DODEFAULT;
    if (!FCanvas) return;
    const DWORD stage = cd->nmcd.dwDrawStage;
    HDC dc = cd->nmcd.hdc;
    // The lock is held for the whole handler, and every return path and the outer catch release
    // it.
    FCanvas->Lock();
    // bind points the canvas at the notification's DC and resets it to the control's font and
    // brush, so each event starts from the control's look and not from the one the previous row
    // left.
    auto bind = [&] {
        FCanvas->SetHandle(dc);
        FCanvas->Font()->Assign(Font());
        FCanvas->Brush()->Assign(Brush());
    };
    // unbind detaches the canvas from the DC without freeing the DC, which belongs to the window.
    auto unbind = [&] { FCanvas->SetHandle(nullptr); };
    try {
        // Stages without the CDDS_ITEM bit belong to the whole control.
        if (!(stage & CDDS_ITEM)) {
            const TRect client = ClientRect();
            if (stage == CDDS_PREPAINT) {
                if (WantsCustomDraw(dtControl, cdPrePaint)) {
                    bind();
                    bool defaultDraw;
                    try {
                        defaultDraw = DoCustomDraw(client, cdPrePaint);
                    } catch (...) {
                        unbind();
                        throw;
                    }
                    unbind();
                    // Skipping default drawing at the control's prepaint means the window draws
                    // nothing, so no row stages follow.
                    if (!defaultDraw) {
                        Message.Result = CDRF_SKIPDEFAULT;
                        FCanvas->Unlock();
                        return;
                    }
                }
                LRESULT r = CDRF_DODEFAULT;
                // Cell stages arrive only through row stages, so wanting a cell stage also
                // requests CDRF_NOTIFYITEMDRAW.
                if (WantsCustomDraw(dtItem, cdPrePaint) || WantsCustomDraw(dtItem, cdPreErase)) r |= CDRF_NOTIFYITEMDRAW;
                if (WantsCustomDraw(dtItem, cdPostPaint)) r |= CDRF_NOTIFYPOSTPAINT;
                if (WantsCustomDraw(dtItem, cdPostErase)) r |= CDRF_NOTIFYPOSTERASE;
                if (WantsCustomDraw(dtSubItem, cdPrePaint) || WantsCustomDraw(dtSubItem, cdPostPaint))
                    r |= CDRF_NOTIFYITEMDRAW;
                Message.Result = r;
            } else {
                const TCustomDrawStage s = stage == CDDS_POSTPAINT ? cdPostPaint
                                           : stage == CDDS_PREERASE ? cdPreErase
                                                                    : cdPostErase;
                // The control's postpaint ends the paint, so any font still held for the last row
                // is released here.
                if (stage == CDDS_POSTPAINT) FreeCreatedFont(dc);
                if (WantsCustomDraw(dtControl, s)) {
                    DoCustomDraw(client, s);
                    FCanvas->FreeHandle();
                }
            }
            FCanvas->Unlock();
            return;
        }

        TCustomDrawStage s;
        if (HasAll(stage, CDDS_ITEMPREPAINT))
            s = cdPrePaint;
        else if (HasAll(stage, CDDS_ITEMPOSTPAINT))
            s = cdPostPaint;
        else if (HasAll(stage, CDDS_ITEMPREERASE))
            s = cdPreErase;
        else
            s = cdPostErase;
        const bool cell = (stage & CDDS_SUBITEM) != 0;
        const int sub = cd->iSubItem;
        // Cell 0 is the caption cell. No event is raised for it, and any font made for the
        // previous cell is released so the window draws the caption with the row's font.
        if (cell && sub == 0) {
            // The caption cell: the window draws it (with the row's font, not a cell's).
            FreeCreatedFont(dc);
            FCanvas->Unlock();
            return;
        }
        LVITEMW it{};
        // dwItemSpec holds the row index, which RowOfItem turns into the row.
        it.iItem = (int)cd->nmcd.dwItemSpec;
        TFSListItem *row = RowOfItem(it, cell);
        const TCustomDrawState state = DrawStateOf(cd->nmcd.uItemState);
        if (s == cdPrePaint) {
            // A font made for the previous row or cell is let go first, so no cell inherits it.
            FreeCreatedFont(dc);
            bind();
            // The flag is cleared so that only what DrawProgressCell does during this event counts
            // as a change.
            FCanvasChanged = false;
            const TCanvasLook before(FCanvas);
            bool defaultDraw;
            try {
                defaultDraw = cell ? DoCustomDrawSubItem(row, sub, state, s) : DoCustomDrawItem(row, state, s);
            } catch (...) {
                unbind();
                throw;
            }
            LRESULT r = defaultDraw ? CDRF_DODEFAULT : CDRF_SKIPDEFAULT;
            const bool changed = FCanvasChanged || !(TCanvasLook(FCanvas) == before);
            LOGFONTW lf{};
            // The font is copied into a LOGFONTW while the canvas is still bound, so a separate
            // font can be made from it after unbind. The font is passed to the window only if
            // GetObjectW fills the whole structure.
            const bool font = changed && GetObjectW(FCanvas->Font()->Handle(), sizeof(lf), &lf) == sizeof(lf);
            // Colours go to the window only where the cell is not drawn selected, so the selection
            // keeps its own colours, while a changed font is still passed on.
            if (changed && !ShowsSelection(cd->nmcd.uItemState, cell)) {
                cd->clrText = ColorToRGB(FCanvas->Font()->Color());
                cd->clrTextBk = ColorToRGB(FCanvas->Brush()->Color());
            }
            unbind();
            if (font) {
                FCreatedFont = CreateFontIndirectW(&lf);
                if (FCreatedFont) {
                    // The font it replaces is kept so that FreeCreatedFont can select it back.
                    // CDRF_NEWFONT tells the window to use the font now selected in the DC.
                    FReplacedFont = SelectObject(dc, FCreatedFont);
                    r |= CDRF_NEWFONT;
                }
            }
            if (cell) {
                if (WantsCustomDraw(dtSubItem, cdPostPaint)) r |= CDRF_NOTIFYPOSTPAINT;
                if (WantsCustomDraw(dtSubItem, cdPostErase)) r |= CDRF_NOTIFYPOSTERASE;
            } else {
                // The cell stages are asked for row by row, in each row's prepaint answer.
                if (WantsCustomDraw(dtSubItem, cdPrePaint)) r |= CDRF_NOTIFYSUBITEMDRAW;
                // The row's postpaint also lets go of a font made for it.
                if (WantsCustomDraw(dtItem, cdPostPaint) || FCreatedFont) r |= CDRF_NOTIFYPOSTPAINT;
                if (WantsCustomDraw(dtItem, cdPostErase)) r |= CDRF_NOTIFYPOSTERASE;
            }
            Message.Result = r;
        } else {
            bind();
            try {
                if (cell)
                    DoCustomDrawSubItem(row, sub, state, s);
                else
                    DoCustomDrawItem(row, state, s);
            } catch (...) {
                unbind();
                throw;
            }
            unbind();
            // The row's postpaint releases any font made for the row.
            if (!cell && s == cdPostPaint) FreeCreatedFont(dc);
        }
    } catch (...) {
        FCanvas->Unlock();
        throw;
    }
    FCanvas->Unlock();
}

// ---- Own lines, border, printing, transparency, owner-drawn rows --------------------------------------------

void TFSCustomListView::PaintColumnLines(HDC DC, bool PrePaint)
{
    // Lines are drawn only in report view with column lines on, a header and a DC.
    if (!FColLines || !FHeaderHandle || FViewStyle != vsReport || !DC) return;
    const bool vista = WindowsMajorVersion() >= 6;
    int width;
    TColor color;
    int offset = 0;
    // The prepaint pass runs only on Windows 6 and later with a line width under 2. It draws a
    // 1-pixel line in the background colour one pixel to the left of where the final line goes.
    // For a right edge of 100 with no scroll, the prepaint line is at x = 100 - 0 - 1 - 1 = 98 and
    // the final line at 99.
    if (PrePaint) {
        if (!vista || FLinesWidth >= 2) return;
        width = 1;
        color = Color();
        offset = -1;
    } else {
        width = FLinesWidth;
        color = FLinesColor;
        // A width of 0 on Windows 6 and later becomes a 1-pixel line in the background colour.
        if (vista && FLinesWidth == 0) {
            width = 1;
            color = Color();
        }
    }
    RECT cr;
    ::GetClientRect(WindowHandle(), &cr);
    const int scroll = GetScrollPos(WindowHandle(), SB_HORZ);
    HPEN pen = CreatePen(PS_SOLID, width, ColorToRGB(color));
    HGDIOBJ old = SelectObject(DC, pen);
    const int count = (int)SendMessageW(FHeaderHandle, HDM_GETITEMCOUNT, 0, 0);
    for (int p = 0; p < count; ++p) {
        // Header positions follow the visual order, and HDM_ORDERTOINDEX maps each position to the
        // item whose rectangle is read, so the lines follow dragged columns. The horizontal scroll
        // is subtracted: a right edge of 150 with a scroll of 40 gives x = 109.
        const int index = (int)SendMessageW(FHeaderHandle, HDM_ORDERTOINDEX, WPARAM(p), 0);
        RECT r{};
        SendMessageW(FHeaderHandle, HDM_GETITEMRECT, WPARAM(index), reinterpret_cast<LPARAM>(&r));
        const int x = r.right - scroll - 1 + offset;
        MoveToEx(DC, x, cr.top, nullptr);
        LineTo(DC, x, cr.bottom);
    }
    SelectObject(DC, old);
    DeleteObject(pen);
    SetBkMode(DC, TRANSPARENT);
}

void TFSCustomListView::PaintWindow(HDC DC)
{
    // The lines and work areas are drawn after the inherited painting, so they lie over the rows.
    inherited::PaintWindow(DC);
    PaintColumnLines(DC, false);
    PaintWorkAreas(DC);
}

bool TFSCustomListView::WindowBuffersItself() const
{
    // True only when the window has a handle and has LVS_EX_DOUBLEBUFFER in its extended style.
    return HandleAllocated() &&
           (SendMessageW(WindowHandle(), LVM_GETEXTENDEDLISTVIEWSTYLE, 0, 0) & LVS_EX_DOUBLEBUFFER) != 0;
}

void TFSCustomListView::FillBackground(HDC DC, const RECT &R)
{
    const COLORREF back = (COLORREF)SendMessageW(WindowHandle(), LVM_GETBKCOLOR, 0, 0);
    // CLR_NONE means the list has no background colour, so the parent's background is drawn
    // instead of a fill.
    if (back == CLR_NONE) {
        DrawParentBackground(this, DC);
        return;
    }
    HBRUSH brush = CreateSolidBrush(back);
    FillRect(DC, &R, brush);
    DeleteObject(brush);
}

// A window that buffers itself answers the erase request without erasing (it erases while it
// paints) but, handed a context to paint into, draws its rows over what the context already
// shows: where no row is (below the last one, an emptied list, a strip scrolled in) the old
// pixels would stay. So the paint goes into a buffer laid on the background and clipped to the
// update rectangle, and reaches the screen in one block.
void TFSCustomListView::PaintBuffered(TMessage &Message)
{
    const HWND h = WindowHandle();
    PAINTSTRUCT ps{};
    HDC target = BeginPaint(h, &ps);
    if (!target) return;
    RECT client{};
    ::GetClientRect(h, &client);
    RECT area{};
    // An update rectangle that lies wholly outside the client area leaves nothing to paint.
    if (!IntersectRect(&area, &ps.rcPaint, &client)) {
        EndPaint(h, &ps);
        return;
    }
    HDC memory = CreateCompatibleDC(target);
    // The bitmap covers the whole client area, so coordinates in it match the window's, and only
    // the update rectangle is copied.
    HBITMAP bitmap = CreateCompatibleBitmap(target, client.right, client.bottom);
    HGDIOBJ old = SelectObject(memory, bitmap);
    auto cleanup = [&] {
        SelectObject(memory, old);
        DeleteObject(bitmap);
        DeleteDC(memory);
        EndPaint(h, &ps);
    };
    try {
        IntersectClipRect(memory, area.left, area.top, area.right, area.bottom);
        FillBackground(memory, area);
        // An inner WM_PAINT carrying the memory DC in WParam makes PaintHandler paint into the
        // buffer instead of calling BeginPaint.
        TMessage inner{WM_PAINT, reinterpret_cast<WPARAM>(memory), 0, 0};
        PaintHandler(inner);
        BitBlt(target, area.left, area.top, area.right - area.left, area.bottom - area.top, memory, area.left,
               area.top, SRCCOPY);
    } catch (...) {
        cleanup();
        throw;
    }
    cleanup();
    Message.Result = 0;
}

void TFSCustomListView::HandlePrint(TMessage &Message)
{
    // The default handler prints the list first, and the owner-drawn header and the border are
    // then drawn over its output.
    DefaultHandler(Message);
    HDC dc = reinterpret_cast<HDC>(Message.WParam);
    const LPARAM flags = Message.LParam;
    if (!dc) return;
    if ((Visible() || !(flags & PRF_CHECKVISIBLE)) && FOwnerDrawHeader && FHeaderHandle && IsWindowVisible(FHeaderHandle)) {
        // With a single border, the header is shifted by 2 pixels for a 3D border and by 1 for a
        // flat one, so it lands inside the border.
        const int shift = FBorderStyle == bsSingle ? (Ctl3D() ? 2 : 1) : 0;
        POINT old;
        OffsetViewportOrgEx(dc, shift, shift, &old);
        try {
            PaintHeader(dc);
        } catch (...) {
            SetViewportOrgEx(dc, old.x, old.y, nullptr);
            throw;
        }
        SetViewportOrgEx(dc, old.x, old.y, nullptr);
    }
    // The flat single border is drawn only when the non-client area was asked for.
    if ((flags & PRF_NONCLIENT) && FBorderStyle == bsSingle && !Ctl3D())
        DrawBorder(dc, TRect(0, 0, Width(), Height()), clNone, FBorderColor, false);
}

void TFSCustomListView::DoDrawItem(TFSListItem *Item, TRect Rect, TOwnerDrawState State)
{
    // OnDrawItem replaces the default drawing completely. The default fills the rectangle with the
    // canvas brush and writes the caption 2 pixels in from the left.
    if (OnDrawItem) {
        OnDrawItem(this, Item, Rect, State);
        return;
    }
    FCanvas->FillRect(Rect);
    if (Item) FCanvas->TextOut(Rect.Left + 2, Rect.Top, Item->Caption());
}

void TFSCustomListView::HandleDrawItem(TMessage &Message)
{
    auto *dis = reinterpret_cast<DRAWITEMSTRUCT *>(Message.LParam);
    // Result 1 is returned even when nothing is drawn.
    Message.Result = 1;
    if (!dis || !FCanvas) return;
    // The DC's state is saved so that what the canvas selects into it is undone on both paths out.
    const int saved = SaveDC(dis->hDC);
    FCanvas->Lock();
    try {
        FCanvas->SetHandle(dis->hDC);
        FCanvas->Font()->Assign(Font());
        FCanvas->Brush()->Assign(Brush());
        const TRect r(dis->rcItem.left, dis->rcItem.top, dis->rcItem.right, dis->rcItem.bottom);
        // itemID -1 means there is no item to draw, so only the rectangle is filled.
        if (dis->itemID == UINT(-1))
            FCanvas->FillRect(r);
        else
            DoDrawItem(FListItems->GetItem((int)dis->itemID), r, OwnerDrawStateFromSystem(dis->itemState));
    } catch (...) {
        FCanvas->SetHandle(nullptr);
        FCanvas->Unlock();
        RestoreDC(dis->hDC, saved);
        throw;
    }
    FCanvas->SetHandle(nullptr);
    FCanvas->Unlock();
    RestoreDC(dis->hDC, saved);
}
