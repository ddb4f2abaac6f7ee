// The list view's header: its window procedure (skin painting, hot and pressed sections, the
// height rule, no sizing cursor when columns may not be sized) and its notifications.
#include "FSComCtrls.h"
#include "ListLayout.h"
#include "SkinEngine.h"
#include "Themes.h"
#include <uxtheme.h>
#include <windowsx.h>
#include <vssym32.h>
#include <algorithm>

namespace {

// A header sends each of these notifications in either an ANSI or a wide form, so both codes are
// checked.
bool IsCode(UINT Code, UINT A, UINT W) { return Code == A || Code == W; }

// Draws a filled grey triangle at the points from SortArrowPoints, then selects back the old pen
// and brush and deletes its own.
void DrawSortArrow(HDC DC, const TRect &R, bool Up)
{
    TPoint p[3];
    listlayout::SortArrowPoints(R, Up, p);
    POINT pts[3] = {{p[0].X, p[0].Y}, {p[1].X, p[1].Y}, {p[2].X, p[2].Y}};
    HPEN pen = CreatePen(PS_SOLID, 1, RGB(128, 128, 128));
    HBRUSH brush = CreateSolidBrush(RGB(128, 128, 128));
    HGDIOBJ oldPen = SelectObject(DC, pen);
    HGDIOBJ oldBrush = SelectObject(DC, brush);
    Polygon(DC, pts, 3);
    SelectObject(DC, oldBrush);
    SelectObject(DC, oldPen);
    DeleteObject(brush);
    DeleteObject(pen);
}

// Text in the canvas's font and font colour, transparent.
void DrawCanvasText(TCanvas *Canvas, const String &Text, TRect R, UINT Flags)
{
    HDC dc = Canvas->Handle();
    HGDIOBJ old = SelectObject(dc, Canvas->Font()->Handle());
    const int mode = SetBkMode(dc, TRANSPARENT);
    const COLORREF color = SetTextColor(dc, ColorToRGB(Canvas->Font()->Color()));
    RECT r = *R.AsRECT();
    DrawTextW(dc, Text.c_str(), (int)Text.size(), &r, Flags);
    SetTextColor(dc, color);
    SetBkMode(dc, mode);
    SelectObject(dc, old);
}

// DT_CALCRECT only measures. DT_END_ELLIPSIS is removed so the full width is measured, because
// starting from an empty rectangle the single-line text widens right to fit.
int MeasureCanvasText(TCanvas *Canvas, const String &Text, UINT Flags)
{
    HDC dc = Canvas->Handle();
    HGDIOBJ old = SelectObject(dc, Canvas->Font()->Handle());
    RECT r{0, 0, 0, 0};
    DrawTextW(dc, Text.c_str(), (int)Text.size(), &r, (Flags & ~UINT(DT_END_ELLIPSIS)) | DT_CALCRECT);
    SelectObject(dc, old);
    return r.right - r.left;
}

} // namespace

// ---- Window procedure ------------------------------------------------------------------------------

void TFSCustomListView::HeaderWndProc(TMessage &Message)
{
    const HWND header = FHeaderSub.Handle();
    switch (Message.Msg) {
    case WM_PAINT: {
        // WM_PAINT may arrive with a DC in WParam, as PaintBuffered sends it. BeginPaint and
        // EndPaint are used only when there is none.
        HDC dc = reinterpret_cast<HDC>(Message.WParam);
        PAINTSTRUCT ps{};
        const bool own = dc == nullptr;
        if (own) dc = BeginPaint(header, &ps);
        try {
            // The header is drawn by our own code for an owner-drawn header or sort marks while
            // headers are shown. Otherwise the system draws it, and sort arrows are added on top.
            if ((FOwnerDrawHeader || FShowSortMark) && FShowColumnHeaders) {
                PaintHeader(dc);
            } else {
                FHeaderSub.CallDefault(WM_PAINT, reinterpret_cast<WPARAM>(dc), 0);
                if (FShowSortMark) PaintSystemHeaderArrows(dc);
            }
        } catch (...) {
            if (own) EndPaint(header, &ps);
            throw;
        }
        if (own) EndPaint(header, &ps);
        Message.Result = 0;
        return;
    }
    case WM_ERASEBKGND:
        // A skinned owner-drawn header skips erasing, because PaintHeader fills its whole client
        // area.
        if (FOwnerDrawHeader && FHeaderSkinItem) {
            Message.Result = 1;
            return;
        }
        break;
    case WM_SETCURSOR:
        // When columns may not be resized, answering 1 over a divider without the default handling
        // stops the system from showing its sizing cursor.
        if (!FAllowColumnResize) {
            POINT p;
            GetCursorPos(&p);
            ::ScreenToClient(header, &p);
            HDHITTESTINFO hit{};
            hit.pt = p;
            SendMessageW(header, HDM_HITTEST, 0, reinterpret_cast<LPARAM>(&hit));
            if (hit.flags & (HHT_ONDIVIDER | HHT_ONDIVOPEN)) {
                Message.Result = 1;
                return;
            }
        }
        break;
    case WM_NCHITTEST:
        // At design time, HTTRANSPARENT passes the mouse through to the list view.
        if (ComponentState().Contains(csDesigning)) {
            Message.Result = HTTRANSPARENT;
            return;
        }
        break;
    case WM_MOUSEMOVE: {
        FHeaderSub.DefaultHandler(Message);
        // Tracking is asked for only while no section is hot, that is, on entering. WM_MOUSELEAVE
        // then sets the hot section back to -1, so the next entry asks again.
        if (FHotSection == -1) {
            TRACKMOUSEEVENT tme{sizeof(tme), TME_HOVER | TME_LEAVE, header, HOVER_DEFAULT};
            TrackMouseEvent(&tme);
        }
        RECT cr;
        ::GetClientRect(header, &cr);
        const POINT p{GET_X_LPARAM(Message.LParam), GET_Y_LPARAM(Message.LParam)};
        SetHotSection(PtInRect(&cr, p) ? SectionAt(p.x) : -1);
        return;
    }
    case WM_LBUTTONDOWN: {
        FHeaderSub.DefaultHandler(Message);
        RECT cr;
        ::GetClientRect(header, &cr);
        const POINT p{GET_X_LPARAM(Message.LParam), GET_Y_LPARAM(Message.LParam)};
        // The pressed section is set on button down inside the header and cleared on button up.
        // The header is repainted in both cases.
        if (PtInRect(&cr, p)) SetPressedSection(SectionAt(p.x));
        InvalidateHeader();
        return;
    }
    case WM_LBUTTONUP:
        FHeaderSub.DefaultHandler(Message);
        SetPressedSection(-1);
        InvalidateHeader();
        return;
    case WM_MOUSELEAVE:
        FHeaderSub.DefaultHandler(Message);
        SetHotSection(-1);
        return;
    case WM_CAPTURECHANGED:
        // HDN_ENDDRAG only marks that a drag happened. The columns are reordered here, once the
        // capture has been released.
        if (FColumnDragged) ReorderColumnsFromHeader();
        break;
    case HDM_LAYOUT:
        FHeaderSub.DefaultHandler(Message);
        // The system lays out the header first, and the height rule then adjusts the result.
        if (FShowColumnHeaders) ApplyHeaderHeight(reinterpret_cast<HDLAYOUT *>(Message.LParam));
        return;
    case WM_NCDESTROY:
        FHeaderSub.DefaultHandler(Message);
        // The handle is cleared so that painting and line drawing no longer use a header that has
        // been destroyed.
        FHeaderHandle = nullptr;
        FHotSection = -1;
        FPressedSection = -1;
        return;
    }
    FHeaderSub.DefaultHandler(Message);
}

int TFSCustomListView::SectionAt(int X) const
{
    std::vector<int> widths;
    // The widths are taken in collection order, and a negative width counts as 0.
    for (int i = 0; i < FColumns->Count(); ++i) widths.push_back(std::max(0, FColumns->Items(i)->GetWidth()));
    return listlayout::SectionAtX(widths, X);
}

void TFSCustomListView::SetHotSection(int Value)
{
    if (Value == FHotSection) return;
    FHotSection = Value;
    // A change of hot or pressed section causes a repaint only while themes are enabled.
    if (ThemeServices()->ThemesEnabled()) InvalidateHeader();
}

void TFSCustomListView::SetPressedSection(int Value)
{
    if (Value == FPressedSection) return;
    FPressedSection = Value;
    if (ThemeServices()->ThemesEnabled()) InvalidateHeader();
}

void TFSCustomListView::ApplyHeaderHeight(HDLAYOUT *Layout)
{
    if (!Layout || !Layout->prc || !Layout->pwpos) return;
    const int h = HeaderHeightRule();
    // A negative value from HeaderHeightRule means there is no rule. The list area's top moves by
    // the difference: a system height of 24 and a rule of 30 give prc->top += 6 and cy = 30.
    if (h < 0 || Layout->pwpos->cy == h) return;
    Layout->prc->top += h - Layout->pwpos->cy;
    Layout->pwpos->cy = h;
    InvalidateHeader();
}

// ---- Painting --------------------------------------------------------------------------------------

void TFSCustomListView::PaintHeader(HDC DC)
{
    const HWND header = FHeaderHandle;
    RECT cr;
    if (!header || !::GetClientRect(header, &cr) || cr.right <= 0 || cr.bottom <= 0) return;
    HDC memory = CreateCompatibleDC(DC);
    HBITMAP bitmap = CreateCompatibleBitmap(DC, cr.right, cr.bottom);
    HGDIOBJ old = SelectObject(memory, bitmap);
    auto cleanup = [&] {
        FHeaderCanvas->SetHandle(nullptr);
        SelectObject(memory, old);
        DeleteObject(bitmap);
        DeleteDC(memory);
    };
    try {
        // The buffer is filled with the button-face colour first. The header's own WM_ERASEBKGND
        // is then sent with the buffer's DC.
        FillRect(memory, &cr, GetSysColorBrush(COLOR_BTNFACE));
        FHeaderCanvas->SetHandle(memory);
        SendMessageW(header, WM_ERASEBKGND, reinterpret_cast<WPARAM>(memory), 0);
        const int count = (int)SendMessageW(header, HDM_GETITEMCOUNT, 0, 0);
        const TRect client(cr.left, cr.top, cr.right, cr.bottom);
        for (int p = 0; p < count; ++p) {
            const int index = (int)SendMessageW(header, HDM_ORDERTOINDEX, WPARAM(p), 0);
            RECT r{};
            SendMessageW(header, HDM_GETITEMRECT, WPARAM(index), reinterpret_cast<LPARAM>(&r));
            // Column p is paired with visual position p. ReorderColumnsFromHeader keeps the
            // collection order equal to the header order after a drag.
            TFSListColumn *column = p < FColumns->Count() ? FColumns->Items(p) : nullptr;
            PaintHeaderSection(FHeaderCanvas, p, index, TRect(r.left, r.top, r.right, r.bottom), column, p == 0,
                               p >= count - 1, client);
        }
        // The whole header reaches the DC in one copy from the buffer.
        BitBlt(DC, 0, 0, cr.right, cr.bottom, memory, 0, 0, SRCCOPY);
    } catch (...) {
        cleanup();
        throw;
    }
    cleanup();
}

void TFSCustomListView::PaintSectionBackground(TCanvas *Canvas, const TRect &R, bool Hot, bool Pressed)
{
    // A skin state comes first, then the theme, and then a classic raised edge.
    TSkinItemState *state = FHeaderSkinItem ? FHeaderSkinItem->SelectState(0, Enabled(), Hot, Pressed) : nullptr;
    if (state) {
        state->Font.ApplyTo(Canvas->Font());
        state->Draw(Canvas, R);
        return;
    }
    if (ThemeServices()->ThemesEnabled()) {
        // The pressed look is shown only while the section is also hot, so a section pressed and
        // then left by the mouse shows the hot look only after the mouse returns, and the normal
        // look otherwise.
        const int s = Hot && Pressed ? HIS_PRESSED : Hot ? HIS_HOT : HIS_NORMAL;
        ThemeServices()->DrawElement(Canvas->Handle(), ThemeServices()->GetElementDetails(teHeader, HP_HEADERITEM, s), R);
        return;
    }
    RECT r = *R.AsRECT();
    FillRect(Canvas->Handle(), &r, GetSysColorBrush(COLOR_BTNFACE));
    DrawEdge(Canvas->Handle(), &r, EDGE_RAISED, BF_RECT | BF_ADJUST);
}

void TFSCustomListView::PaintHeaderSection(TCanvas *Canvas, int Position, int SectionIndex, const TRect &R,
                                           TFSListColumn *Column, bool First, bool Last, const TRect &Rest)
{
    (void)SectionIndex;
    // Each section starts from the control's font, and a skin state may then change it.
    Canvas->Font()->Assign(Font());
    const bool hot = FHotSection == Position;
    const bool pressed = FPressedSection == Position;
    PaintSectionBackground(Canvas, R, hot, pressed);
    if (Column) PaintSectionCaption(Canvas, R, Column);
    // The last section also fills the part of the header to its right, with skin state (0,0) if
    // there is one, or with the same background otherwise.
    if (Last && R.Right < Rest.Right) {
        const TRect rest(R.Right, Rest.Top, Rest.Right, Rest.Bottom);
        if (TSkinItemState *s = FHeaderSkinItem ? FHeaderSkinItem->GetStateAt(0, 0) : nullptr) {
            s->Font.ApplyTo(Canvas->Font());
            s->Draw(Canvas, rest);
        } else {
            PaintSectionBackground(Canvas, rest, hot, pressed);
        }
    }
    // The divider image is drawn at the left edge of every section except the first and at the
    // right edge of the last one, as wide as the image.
    if (TSkinItemState *divider = FHeaderSkinItem ? FHeaderSkinItem->GetStateAt(1, 0) : nullptr) {
        const int w = divider->GetRect().Width();
        if (w > 0) {
            if (!First) divider->Draw(Canvas, TRect(R.Left - w, R.Top, R.Left, R.Bottom));
            if (Last) divider->Draw(Canvas, TRect(R.Right - w, R.Top, R.Right, R.Bottom));
        }
    }
}

void TFSCustomListView::PaintSectionCaption(TCanvas *Canvas, const TRect &R, TFSListColumn *Column)
{
    const bool arrow = FShowSortMark && Column->SortMark() != smsNone;
    // The first column's caption is always left-aligned, whatever its Alignment says.
    const TAlignment alignment = Column->Index() == 0 ? taLeftJustify : Column->Alignment();
    UINT flags = DT_SINGLELINE | DT_VCENTER | DT_NOPREFIX | DT_END_ELLIPSIS;
    flags |= alignment == taRightJustify ? DT_RIGHT : alignment == taCenter ? DT_CENTER : DT_LEFT;
    const String caption = Column->Caption();
    // The measured width lets HeaderCaptionLayout place the text and, if there is one, the arrow
    // after it.
    const int w = MeasureCanvasText(Canvas, caption, flags);
    const listlayout::THeaderCaption layout = listlayout::HeaderCaptionLayout(R, alignment, w, arrow);
    DrawCanvasText(Canvas, caption, layout.Text, flags);
    if (arrow) DrawSortArrow(Canvas->Handle(), TRect(layout.ArrowX, R.Top, R.Right, R.Bottom), Column->SortMark() == smsAsc);
}

void TFSCustomListView::PaintSystemHeaderArrows(HDC DC)
{
    const HWND header = FHeaderHandle;
    if (!header) return;
    HDC measure = CreateCompatibleDC(DC);
    // The measuring DC takes the header's own font, so the widths match the captions the system
    // draws.
    HGDIOBJ oldFont = SelectObject(measure, reinterpret_cast<HFONT>(SendMessageW(header, WM_GETFONT, 0, 0)));
    const int count = (int)SendMessageW(header, HDM_GETITEMCOUNT, 0, 0);
    for (int p = 0; p < count && p < FColumns->Count(); ++p) {
        TFSListColumn *column = FColumns->Items(p);
        if (column->SortMark() == smsNone) continue;
        const int index = (int)SendMessageW(header, HDM_ORDERTOINDEX, WPARAM(p), 0);
        RECT r{};
        SendMessageW(header, HDM_GETITEMRECT, WPARAM(index), reinterpret_cast<LPARAM>(&r));
        const String caption = column->Caption();
        SIZE sz{};
        GetTextExtentPoint32W(measure, caption.c_str(), (int)caption.size(), &sz);
        if (!listlayout::SystemHeaderArrowFits(r.right - r.left, sz.cx)) continue;
        // The arrow starts 9 pixels past the caption's measured width, and it is skipped when
        // SystemHeaderArrowFits rejects the section.
        DrawSortArrow(DC, TRect(r.left + sz.cx + 9, r.top, r.right, r.bottom), column->SortMark() == smsAsc);
    }
    SelectObject(measure, oldFont);
    DeleteDC(measure);
}

// ---- Notifications from the header -----------------------------------------------------------------

namespace {

TFSListColumn *ColumnByTag(TFSListColumns *Columns, int Tag)
{
    // Finds the column whose OrderTag equals a header item index, or returns nullptr if none does.
    for (int i = 0; i < Columns->Count(); ++i)
        if (Columns->Items(i)->OrderTag() == Tag) return Columns->Items(i);
    return nullptr;
}

} // namespace

bool TFSCustomListView::HeaderNotify(TMessage &Message)
{
    auto *hdr = reinterpret_cast<NMHDR *>(Message.LParam);
    const UINT code = hdr->code;
    // Only the header's own codes carry a section and an item; NM_ codes are other records.
    const bool sectionCode = code <= UINT(HDN_FIRST) && code >= UINT(HDN_LAST);
    auto *nm = sectionCode ? reinterpret_cast<NMHEADERW *>(Message.LParam) : nullptr;
    TFSListColumn *column = nm ? ColumnByTag(FColumns, nm->iItem) : nullptr;
    const bool width = nm && nm->pitem && (nm->pitem->mask & HDI_WIDTH);
    if (IsCode(code, HDN_DIVIDERDBLCLICKA, HDN_DIVIDERDBLCLICKW)) {
        // A double-click on a divider is refused while resizing is not allowed. Otherwise the
        // default handling sizes the column, and the column takes the resulting width from the
        // list.
        if (!FAllowColumnResize) {
            Message.Result = 0;
            return true;
        }
        EndEdit(false);
        DefaultHandler(Message);
        if (column) column->SetWidth((int)SendMessageW(WindowHandle(), LVM_GETCOLUMNWIDTH, WPARAM(nm->iItem), 0));
        if (WantsCustomDraw(dtControl, cdPrePaint)) Invalidate();
        return true;
    }
    if (IsCode(code, HDN_BEGINTRACKA, HDN_BEGINTRACKW)) {
        if (!FAllowColumnResize) {
            // Result 1 cancels the tracking before it begins.
            Message.Result = 1;
            return true;
        }
        return false;
    }
    if (IsCode(code, HDN_TRACKA, HDN_TRACKW)) {
        EndEdit(false);
        // The width is limited in place during tracking, so the divider stops at the column's
        // limits.
        if (width && column) nm->pitem->cxy = listlayout::ClampTrackedWidth(nm->pitem->cxy, column->MinWidth(), column->MaxWidth());
        return false;
    }
    if (IsCode(code, HDN_ENDTRACKA, HDN_ENDTRACKW)) {
        EndEdit(false);
        if (width && column) {
            const int w = listlayout::ClampTrackedWidth(nm->pitem->cxy, column->MinWidth(), column->MaxWidth());
            nm->pitem->cxy = w;
            // The default handling runs with the limited width, and the column records that width.
            // Returning true tells the caller the notification was handled.
            DefaultHandler(Message);
            column->SetWidth(w);
            return true;
        }
        return false;
    }
    if (IsCode(code, HDN_ITEMCHANGINGA, HDN_ITEMCHANGINGW)) {
        // Widths outside MinWidth..MaxWidth are refused and the nearest allowed one applied.
        if (width && column && FAllowColumnResize) {
            const int w = listlayout::ClampTrackedWidth(nm->pitem->cxy, column->MinWidth(), column->MaxWidth());
            if (w != nm->pitem->cxy) {
                nm->pitem->cxy = w;
                // The list's column width is set only if it differs. The change then re-enters
                // here carrying the allowed width, which passes. Result 1 refuses the original
                // width.
                if ((int)SendMessageW(WindowHandle(), LVM_GETCOLUMNWIDTH, WPARAM(nm->iItem), 0) != w)
                    SendMessageW(WindowHandle(), LVM_SETCOLUMNWIDTH, WPARAM(nm->iItem), w);
                Message.Result = 1;
                return true;
            }
        }
        return false;
    }
    if (IsCode(code, HDN_ITEMCLICKA, HDN_ITEMCLICKW)) {
        EndEdit(false);
        if (column) {
            // A click clears the other columns' sort marks and toggles this column's mark.
            FColumns->ClearOtherSortMarks(column);
            TFSListColumns::ToggleSortMark(column);
        }
        return false;
    }
    if (IsCode(code, HDN_ITEMCHANGEDA, HDN_ITEMCHANGEDW)) {
        if (!width) return false;
        EndEdit(false);
        const bool ownBuffer = DoubleBuffered() || (ThemeServices()->ThemesEnabled() && FSysDoubleBuffered);
        // Without double buffering, only the strip under the resized column is invalidated and
        // erased, so the lines there are drawn again.
        if (FViewStyle == vsReport && (FRowLines || FColLines) && !ownBuffer && FHeaderHandle) {
            DefaultHandler(Message);
            const int index = (int)SendMessageW(FHeaderHandle, HDM_ORDERTOINDEX, WPARAM(nm->iItem), 0);
            RECT r{};
            SendMessageW(FHeaderHandle, HDM_GETITEMRECT, WPARAM(index), reinterpret_cast<LPARAM>(&r));
            RECT cr;
            ::GetClientRect(WindowHandle(), &cr);
            const int scroll = GetScrollPos(WindowHandle(), SB_HORZ);
            RECT strip{r.left - scroll, cr.top, r.right - scroll, cr.bottom};
            InvalidateRect(WindowHandle(), &strip, TRUE);
            return true;
        }
        return false;
    }
    if (code == HDN_ENDDRAG) {
        // The order is applied on WM_CAPTURECHANGED, through ReorderColumnsFromHeader.
        FColumnDragged = true;
        return false;
    }
    if (code == NM_RCLICK) {
        POINT screen;
        GetCursorPos(&screen);
        POINT p = screen;
        ::ScreenToClient(WindowHandle(), &p);
        HWND child = ChildWindowFromPoint(WindowHandle(), p);
        // The buffer holds one more character than the 80 passed to GetClassNameW, so it always
        // ends in a null.
        wchar_t cls[81] = {};
        if (child && child != WindowHandle()) GetClassNameW(child, cls, 80);
        if (child && child != WindowHandle() && lstrcmpiW(cls, WC_HEADERW) == 0) {
            HDHITTESTINFO hit{};
            // The hit test uses the list's client point plus the horizontal scroll. The column is
            // found by tag, and the event gets the unscrolled point.
            hit.pt = POINT{p.x + GetScrollPos(WindowHandle(), SB_HORZ), p.y};
            const int section = (int)SendMessageW(child, HDM_HITTEST, 0, reinterpret_cast<LPARAM>(&hit));
            if (section >= 0 && (hit.flags & HHT_ONHEADER))
                if (TFSListColumn *c = ColumnByTag(FColumns, hit.iItem)) ColumnRightClicked(c, TPoint(p.x, p.y));
        }
        return false;
    }
    return false;
}

void TFSCustomListView::ReorderColumnsFromHeader()
{
    const int n = FColumns->Count();
    if (n > 0 && HandleAllocated()) {
        std::vector<int> order((size_t)n, 0);
        // The array lists the header item index at each visual position. For example, {2,0,1}
        // moves the column tagged 2 to index 0, the one tagged 0 to index 1 and the one tagged 1
        // to index 2.
        if (SendMessageW(WindowHandle(), LVM_GETCOLUMNORDERARRAY, WPARAM(n), reinterpret_cast<LPARAM>(order.data()))) {
            FColumns->BeginUpdate();
            for (int p = 0; p < n; ++p)
                if (TFSListColumn *c = ColumnByTag(FColumns, order[(size_t)p])) c->TCollectionItem::SetIndex(p);
            FColumns->EndUpdate();
        }
    }
    // The event fires and the flag is cleared even when there are no columns or the message fails.
    OnColumnDragged(this);
    FColumnDragged = false;
}
