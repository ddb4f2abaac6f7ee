// Report columns: width rules, the window's columns kept in line with the collection.
#include "FSComCtrls.h"
#include "Filer.h"
#include "ListLayout.h"

// ---- TFSListColumn --------------------------------------------------------------------------------

TFSListColumn::TFSListColumn(TCollection *Collection) : TCollectionItem(Collection)
{
    // The base constructor has already counted this column, so Count() - 1 is its appended
    // position (the third column gets 2); FOrderTag is later used as the column's index in the
    // window.
    FOrderTag = Collection ? Collection->Count() - 1 : 0;
}

void TFSListColumn::AfterConstruction()
{
    inherited::AfterConstruction();
}

// The owner is read before the inherited step; the window's columns are then rebuilt, unless there
// is no window or the whole view is being destroyed.
void TFSListColumn::BeforeDestruction()
{
    TFSCustomListView *lv = ListView();
    inherited::BeforeDestruction();
    if (lv && lv->HandleAllocated() && !lv->ComponentState().Contains(csDestroying)) lv->RebuildColumns();
}

void TFSListColumn::Publish(TClassPublisher &p)
{
    p.Property(L"Alignment", &TFSListColumn::Alignment, &TFSListColumn::SetAlignment);
    p.Property(L"AutoSize", &TFSListColumn::AutoSize, &TFSListColumn::SetAutoSize);
    p.Property(L"Caption", &TFSListColumn::Caption, &TFSListColumn::SetCaption);
    p.Property(L"ImageIndex", &TFSListColumn::ImageIndex, &TFSListColumn::SetImageIndex);
    p.Property(L"MaxWidth", &TFSListColumn::MaxWidth, &TFSListColumn::SetMaxWidth);
    p.Property(L"MinWidth", &TFSListColumn::MinWidth, &TFSListColumn::SetMinWidth);
    p.Property(L"Tag", &TFSListColumn::Tag, &TFSListColumn::SetTag);
    p.Property(L"Width", &TFSListColumn::Width, &TFSListColumn::SetWidth);
    p.Property(L"SortMark", &TFSListColumn::SortMark, &TFSListColumn::SetSortMark);
}

// BeginUpdate and EndUpdate bracket the copy, also on an exception, so the collection reports one
// change. Width goes last so SetWidth clamps it against the bounds just copied.
void TFSListColumn::Assign(TPersistent *Source)
{
    if (auto *c = dynamic_cast<TFSListColumn *>(Source)) {
        if (Collection()) Collection()->BeginUpdate();
        try {
            SetAlignment(c->Alignment());
            SetAutoSize(c->AutoSize());
            SetCaption(c->Caption());
            SetImageIndex(c->ImageIndex());
            SetMaxWidth(c->MaxWidth());
            SetMinWidth(c->MinWidth());
            SetWidth(c->StoredWidth());
        } catch (...) {
            if (Collection()) Collection()->EndUpdate();
            throw;
        }
        if (Collection()) Collection()->EndUpdate();
        return;
    }
    inherited::Assign(Source);
}

void TFSListColumn::DefineProperties(TFiler *Filer)
{
    inherited::DefineProperties(Filer);
    // WidthType is stored only while FWidth is negative.
    Filer->DefineProperty(L"WidthType", TReaderProc(this, &TFSListColumn::ReadWidthType),
                          TWriterProc(this, &TFSListColumn::WriteWidthType), FWidth < 0);
}

// The first integer, if any, becomes FWidth; extra values are skipped, and an empty list leaves
// FWidth unchanged.
void TFSListColumn::ReadWidthType(TReader *Reader)
{
    Reader->ReadListBegin();
    if (!Reader->EndOfList()) FWidth = Reader->ReadInteger();
    while (!Reader->EndOfList()) Reader->SkipValue();
    Reader->ReadListEnd();
}

void TFSListColumn::WriteWidthType(TWriter *Writer)
{
    Writer->WriteListBegin();
    Writer->WriteInteger(FWidth);
    Writer->WriteListEnd();
}

String TFSListColumn::DisplayName() const
{
    return FCaption.empty() ? inherited::DisplayName() : FCaption;
}

// The window gets each column's FOrderTag in the new collection order, so the header follows the
// collection while window indices stay. Example: tags 0, 1, 2 with the last column moved first
// send 2, 0, 1.
void TFSListColumn::SetIndex(int Value)
{
    const int old = Index();
    inherited::SetIndex(Value);
    if (old == Index()) return;
    TFSCustomListView *lv = ListView();
    if (!lv || !lv->HandleAllocated()) return;
    std::vector<int> order;
    for (int i = 0; i < Collection()->Count(); ++i)
        order.push_back(static_cast<TFSListColumn *>(Collection()->Items(i))->FOrderTag);
    SendMessageW(lv->Handle(), LVM_SETCOLUMNORDERARRAY, order.size(), reinterpret_cast<LPARAM>(order.data()));
    lv->InvalidateHeader();
    lv->Invalidate();
}

TFSCustomListView *TFSListColumn::ListView() const
{
    auto *cols = dynamic_cast<TFSListColumns *>(Collection());
    return cols ? cols->Owner() : nullptr;
}

// If any column has a negative width, Changed(true) updates all columns; otherwise only this one
// is updated.
void TFSListColumn::DoChange()
{
    bool all = false;
    if (TCollection *c = Collection())
        for (int i = 0; i < c->Count(); ++i)
            if (static_cast<TFSListColumn *>(c->Items(i))->FWidth < 0) all = true;
    Changed(all);
}

// There is no equality check here: every call updates this column and repaints the view.
void TFSListColumn::SetAlignment(TAlignment Value)
{
    if (!Collection()) return;
    FAlignment = Value;
    Changed(false);
    if (TFSCustomListView *lv = ListView()) lv->Repaint();
}

void TFSListColumn::SetAutoSize(bool Value)
{
    if (FAutoSize == Value) return;
    FAutoSize = Value;
    if (TFSCustomListView *lv = ListView()) lv->ApplyAutoColumnWidths();
    DoChange();
}

void TFSListColumn::SetCaption(const String &Value)
{
    if (FCaption == Value) return;
    FCaption = Value;
    DoChange();
}

void TFSListColumn::SetImageIndex(int Value)
{
    if (FImageIndex == Value) return;
    FImageIndex = Value;
    DoChange();
}

// Only this column is notified; the current width is not re-clamped to the new bound.
void TFSListColumn::SetMaxWidth(int Value)
{
    if (FMaxWidth == Value) return;
    FMaxWidth = Value;
    Changed(false);
}

void TFSListColumn::SetMinWidth(int Value)
{
    if (FMinWidth == Value) return;
    FMinWidth = Value;
    Changed(false);
}

// FWidth is refreshed from window column FOrderTag when it is 0, or when the column is not
// auto-sized in a report view with a header, unless it is -1. Example: a width of 0 in a windowed
// view becomes the window's real width on first read.
int TFSListColumn::GetWidth() const
{
    TFSCustomListView *lv = ListView();
    const bool readBack = FWidth == 0 || (!FAutoSize && lv && lv->HandleAllocated() && lv->ViewStyle() == vsReport &&
                                          lv->HeaderHandle() && FWidth != -1);
    if (readBack && lv && lv->HandleAllocated())
        FWidth = (int)SendMessageW(lv->WindowHandle(), LVM_GETCOLUMNWIDTH, FOrderTag, 0);
    return FWidth;
}

void TFSListColumn::SetWidth(int Value)
{
    // Example: with FWidth already at MaxWidth, any larger value clamps back to it, so no change
    // is reported.
    if (Value == FWidth) return;
    const int v = listlayout::ClampColumnWidth(Value, FMinWidth, FMaxWidth);
    if (v == FWidth) return;
    FWidth = v;
    DoChange();
}

// There is no Changed call: the header is invalidated and the view is notified directly.
void TFSListColumn::SetSortMark(TFSColumnSortStyle Value)
{
    if (FSortMark == Value) return;
    FSortMark = Value;
    if (TFSCustomListView *lv = ListView()) {
        lv->InvalidateHeader();
        lv->SortMarkChanged(this);
    }
}

// ---- TFSListColumns -------------------------------------------------------------------------------

TFSListColumns::TFSListColumns(TFSCustomListView *AOwner)
    : TOwnedCollection(AOwner, TFSListColumn::StaticClass()), FOwner(AOwner)
{
}

void TFSListColumns::Update(TCollectionItem *Item)
{
    if (!FOwner) return;
    if (Item)
        FOwner->UpdateColumn(Item->Index());
    else
        FOwner->UpdateColumns();
}

// Only additions to a windowed view are mirrored. An insertion between columns would shift window
// indices, so all columns are rebuilt; an appended column is inserted at the end with its stored
// width.
void TFSListColumns::Notify(TCollectionItem *Item, TCollectionNotification Action)
{
    inherited::Notify(Item, Action);
    if (Action != cnAdded || !FOwner || !FOwner->HandleAllocated()) return;
    auto *column = static_cast<TFSListColumn *>(Item);
    const int index = column->Index();
    if (index != Count() - 1) {
        // Inserted between others: the window's columns follow the collection again.
        FOwner->RebuildColumns();
        return;
    }
    column->FOrderTag = index;
    LVCOLUMNW lvc{};
    lvc.mask = LVCF_FMT | LVCF_WIDTH;
    lvc.fmt = LVCFMT_LEFT;
    lvc.cx = column->FWidth;
    SendMessageW(FOwner->Handle(), LVM_INSERTCOLUMNW, index, reinterpret_cast<LPARAM>(&lvc));
}

// Each other column that actually changes notifies the view on its own.
void TFSListColumns::ClearOtherSortMarks(TFSListColumn *Column)
{
    for (int i = 0; i < Count(); ++i)
        if (Items(i) != Column) Items(i)->SetSortMark(smsNone);
}

// Descending and none both become ascending; other columns keep their marks.
void TFSListColumns::ToggleSortMark(TFSListColumn *Column)
{
    if (!Column) return;
    Column->SetSortMark(Column->SortMark() == smsAsc ? smsDesc : smsAsc);
}
