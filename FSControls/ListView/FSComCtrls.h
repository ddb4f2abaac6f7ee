// The skinned report list: TFSListView over the system list view ("SysListView32").
//
// Rows are program objects (TFSListItem); the window holds, per row, only a pointer back to the
// row and asks for texts and images by callback. Columns (TFSListColumn) mirror the window's
// columns and are rebuilt whenever the window is made again. The header is painted from the skin
// (HeadSkinName), the cells of ProgressColumn show a skinned progress bar while they hold a
// number, and any sub-item can be edited in place.
//
//   lv->SetViewStyle(vsReport);
//   lv->Columns()->Add()->SetCaption(L"Name");
//   TFSListItem *row = lv->Items()->Add();
//   row->SetCaption(L"1");
//   row->SubItems()->Add(L"file.pdf");
//   row->SetData(fileRecord);        // kept as a live pointer, also across window re-creation
#pragma once
#include "ActnList.h"
#include "Controls.h"
#include "ImgList.h"
#include "Menus.h"
#include "StringList.h"
#include <commctrl.h>
#include <memory>
#include <vector>

class TFSCustomListView;
class TFSListColumn;
class TFSListColumns;
class TFSListItem;
class TFSListItems;
class TNCScrollBar;
class TSkinItem;
class TSkinItemPart;
class TFSSkinEngine;
class TStream;

VCL_ENUM(TFSColumnSortStyle, smsNone, smsAsc, smsDesc)
VCL_ENUM(TViewStyle, vsIcon, vsSmallIcon, vsList, vsReport)
VCL_ENUM(TSortType, stNone, stData, stText, stBoth)
VCL_ENUM(TIconArrangement, iaTop, iaLeft)
VCL_ENUM(TListHotTrackStyle, htHandPoint, htUnderlineCold, htUnderlineHot)
using TListHotTrackStyles = TSet<TListHotTrackStyle>;
VCL_ENUM(TItemChange, ctText, ctImage, ctState)
VCL_ENUM(TFSItemState, isNone, isCut, isDropHilited, isFocused, isSelected, isActivating, isChecked)
using TFSItemStates = TSet<TFSItemState>;
VCL_ENUM(TItemFind, ifData, ifPartialString, ifExactString, ifNearest)
VCL_ENUM(TSearchDirection, sdLeft, sdRight, sdAbove, sdBelow, sdAll)
VCL_ENUM(TCustomDrawTarget, dtControl, dtItem, dtSubItem)
VCL_ENUM(TCustomDrawStage, cdPrePaint, cdPostPaint, cdPreErase, cdPostErase)
enum TCustomDrawStateFlag {
    cdsSelected, cdsGrayed, cdsDisabled, cdsChecked, cdsFocused, cdsDefault, cdsHot, cdsMarked, cdsIndeterminate,
    cdsShowKeyboardCues, cdsNearHot, cdsOtherSideHot, cdsDropHilited
};
using TCustomDrawState = TSet<TCustomDrawStateFlag>;
// Rectangles of a row (DisplayRect).
VCL_ENUM(TDisplayCode, drBounds, drIcon, drLabel, drSelectBounds)
// Which image SetImage changes.
enum TFSItemImage { iiImage = 0, iiOverlay = 1, iiState = 2, iiSmallImage = 3 };
// How Arrange places icons.
VCL_ENUM(TListArrangement, arAlignBottom, arAlignLeft, arAlignRight, arAlignTop, arDefault, arSnapToGrid)

// ---- Events --------------------------------------------------------------------------------------

using TLVAdvancedCustomDrawEvent =
    TMethod<void(TFSCustomListView *Sender, const TRect &ARect, TCustomDrawStage Stage, bool &DefaultDraw)>;
using TLVAdvancedCustomDrawItemEvent = TMethod<void(TFSCustomListView *Sender, TFSListItem *Item,
                                                    TCustomDrawState State, TCustomDrawStage Stage, bool &DefaultDraw)>;
using TLVAdvancedCustomDrawSubItemEvent =
    TMethod<void(TFSCustomListView *Sender, TFSListItem *Item, int SubItem, TCustomDrawState State,
                 TCustomDrawStage Stage, bool &DefaultDraw)>;
using TLVCustomDrawEvent = TMethod<void(TFSCustomListView *Sender, const TRect &ARect, bool &DefaultDraw)>;
using TLVCustomDrawItemEvent =
    TMethod<void(TFSCustomListView *Sender, TFSListItem *Item, TCustomDrawState State, bool &DefaultDraw)>;
using TLVCustomDrawSubItemEvent = TMethod<void(TFSCustomListView *Sender, TFSListItem *Item, int SubItem,
                                               TCustomDrawState State, bool &DefaultDraw)>;
using TLVDrawItemEvent =
    TMethod<void(TFSCustomListView *Sender, TFSListItem *Item, TRect &Rect, TOwnerDrawState State)>;
using TLVChangeEvent = TMethod<void(TObject *Sender, TFSListItem *Item, TItemChange Change)>;
using TLVChangingEvent = TMethod<void(TObject *Sender, TFSListItem *Item, TItemChange Change, bool &AllowChange)>;
using TLVColumnClickEvent = TMethod<void(TObject *Sender, TFSListColumn *Column)>;
using TLVColumnRClickEvent = TMethod<void(TObject *Sender, TFSListColumn *Column, TPoint Point)>;
using TLVCompareEvent =
    TMethod<void(TObject *Sender, TFSListItem *Item1, TFSListItem *Item2, int Data, int &Compare)>;
using TLVOwnerDataEvent = TMethod<void(TObject *Sender, TFSListItem *Item)>;
using TLVOwnerDataFindEvent =
    TMethod<void(TObject *Sender, TItemFind Find, const String &FindString, const TPoint &FindPosition,
                 void *FindData, int StartIndex, TSearchDirection Direction, bool Wrap, int &Index)>;
using TLVOwnerDataHintEvent = TMethod<void(TObject *Sender, int StartIndex, int EndIndex)>;
using TLVOwnerDataStateChangeEvent =
    TMethod<void(TObject *Sender, int StartIndex, int EndIndex, TFSItemStates OldState, TFSItemStates NewState)>;
using TLVDeletedEvent = TMethod<void(TObject *Sender, TFSListItem *Item)>;
using TLVEditingEvent = TMethod<void(TObject *Sender, TFSListItem *Item, bool &AllowEdit)>;
using TLVEditedEvent = TMethod<void(TObject *Sender, TFSListItem *Item, String &S)>;
using TLVNotifyEvent = TMethod<void(TObject *Sender, TFSListItem *Item)>;
using TLVSubItemImageEvent = TMethod<void(TObject *Sender, TFSListItem *Item, int SubItem, int &ImageIndex)>;
using TLVGetEditControlEvent = TMethod<HWND(TFSCustomListView *Sender)>;
using TLVInfoTipEvent = TMethod<void(TObject *Sender, TFSListItem *Item, String &InfoTip)>;
using TLVSelectItemEvent = TMethod<void(TObject *Sender, TFSListItem *Item, bool Selected)>;
using TLVCheckedItemEvent = TMethod<void(TObject *Sender, TFSListItem *Item, bool AChecked)>;

// ---- Columns ---------------------------------------------------------------------------------------

// One report column. A negative Width is a width type: -1 fits the contents, -2 the header text.
class TFSListColumn : public TCollectionItem {
    VCL_CLASS(TFSListColumn, TCollectionItem)
public:
    explicit TFSListColumn(TCollection *Collection);
    // Joins the window (at its index) once whole.
    void AfterConstruction() override;
    // Leaves the collection, then the window's columns are rebuilt.
    void BeforeDestruction() override;
    static void Publish(TClassPublisher &p);
    // Alignment, AutoSize, Caption, ImageIndex, MaxWidth, MinWidth and Width (not Tag, SortMark).
    void Assign(TPersistent *Source) override;
    // "WidthType": a list of one integer, for a column whose width is a width type.
    void DefineProperties(TFiler *Filer) override;
    String DisplayName() const override;
    // Moves the column in the collection, then tells the window the order of all columns.
    void SetIndex(int Value) override;

    TAlignment Alignment() const { return FAlignment; }
    void SetAlignment(TAlignment Value);
    bool AutoSize() const { return FAutoSize; }
    void SetAutoSize(bool Value);
    String Caption() const { return FCaption; }
    void SetCaption(const String &Value);
    int ImageIndex() const { return FImageIndex; }
    void SetImageIndex(int Value);
    int MaxWidth() const { return FMaxWidth; }
    void SetMaxWidth(int Value);
    int MinWidth() const { return FMinWidth; }
    void SetMinWidth(int Value);
    int Tag() const { return FTag; }
    void SetTag(int Value) { FTag = Value; }
    // In report view with a window the real width is read back and kept (a -2 becomes the real
    // width; -1 stays -1).
    int Width() const { return GetWidth(); }
    int GetWidth() const;
    // 0..MinWidth-1 becomes MinWidth, above a positive MaxWidth MaxWidth; width types pass.
    void SetWidth(int Value);
    TFSColumnSortStyle SortMark() const { return FSortMark; }
    void SetSortMark(TFSColumnSortStyle Value);
    // The stored width without reading the window.
    int StoredWidth() const { return FWidth; }
    // Index of the column among the window's columns.
    int OrderTag() const { return FOrderTag; }
    void SetOrderTag(int Value) { FOrderTag = Value; }
    TFSCustomListView *ListView() const;

private:
    friend class TFSListColumns;
    friend class TFSListItems;
    friend class TFSCustomListView;
    void DoChange();
    void ReadWidthType(TReader *Reader);
    void WriteWidthType(TWriter *Writer);

    TAlignment FAlignment = taLeftJustify;
    bool FAutoSize = false;
    String FCaption;
    int FMaxWidth = 0;
    int FMinWidth = 0;
    int FImageIndex = -1;
    int FPrivateWidth = 0;   // width type kept during an update (0: none)
    mutable int FWidth = 50;
    int FOrderTag = 0;
    int FTag = 0;
    TFSColumnSortStyle FSortMark = smsNone;
};

class TFSListColumns : public TOwnedCollection {
    VCL_CLASS(TFSListColumns, TOwnedCollection)
public:
    explicit TFSListColumns(TFSCustomListView *AOwner);
    TFSListColumn *Add() { return static_cast<TFSListColumn *>(TCollection::Add()); }
    TFSListColumn *Items(int Index) const { return static_cast<TFSListColumn *>(TCollection::Items(Index)); }
    TFSCustomListView *Owner() const { return FOwner; }
    // Every other column's sort mark becomes smsNone.
    void ClearOtherSortMarks(TFSListColumn *Column);
    // smsNone and smsDesc become smsAsc, smsAsc becomes smsDesc.
    static void ToggleSortMark(TFSListColumn *Column);

protected:
    void Update(TCollectionItem *Item) override;
    void Notify(TCollectionItem *Item, TCollectionNotification Action) override;

private:
    TFSCustomListView *FOwner;
};

// ---- Rows ------------------------------------------------------------------------------------------

// The texts of a row's columns 1, 2, ... with an image index per text.
class TSubItems : public TStringList {
    VCL_CLASS(TSubItems, TStringList)
public:
    explicit TSubItems(TFSListItem *AOwner);
    void Put(int Index, const String &S) override;
    void Delete(int Index) override;
    void Clear() override;
    // -1 for an index out of range.
    int ImageIndex(int Index) const;
    void SetImageIndex(int Index, int Value);
    TFSListItem *Owner() const { return FOwner; }

protected:
    void InsertItem(int Index, const String &S, TObject *AObject) override;
    // The whole list view's update state follows.
    void SetUpdateState(bool Updating) override;

private:
    void RefreshColumn(int Column);
    TFSListItem *FOwner;
    std::vector<int> FImageIndexes;
};

// One row of a list view: its caption (column 0), sub-items, images and the user's Data pointer.
class TFSListItem : public TPersistent {
    VCL_CLASS(TFSListItem, TPersistent)
public:
    explicit TFSListItem(TFSListItems *AOwner = nullptr);
    ~TFSListItem() override;
    // Deletion: the window item (or the own list's entry) goes, OnDeletion is raised once.
    void BeforeDestruction() override;
    // Caption, Data, ImageIndex, Indent, OverlayIndex, StateIndex, SubItems, Checked, GroupID.
    void Assign(TPersistent *Source) override;

    // Frees the row unless its deletion runs already or it is the list view's scratch row.
    void Delete();
    TFSListItems *Owner() const { return FOwner; }
    TFSCustomListView *ListView() const;
    TSubItems *SubItems() const { return FSubItems; }
    void SetSubItems(TStrings *Value);

    String Caption() const { return FCaption; }
    void SetCaption(const String &Value);
    void *Data() const { return FData; }
    void SetData(void *Value);
    int ImageIndex() const { return FImageIndex; }
    void SetImageIndex(int Value) { SetImage(iiImage, Value); }
    int SmallImageIndex() const { return FSmallImageIndex; }
    void SetSmallImageIndex(int Value) { SetImage(iiSmallImage, Value); }
    int OverlayIndex() const { return FOverlayIndex; }
    void SetOverlayIndex(int Value) { SetImage(iiOverlay, Value); }
    int StateIndex() const { return GetStateIndex(); }
    void SetStateIndex(int Value) { SetImage(iiState, Value); }
    void SetImage(TFSItemImage Which, int Value);
    int Indent() const { return FIndent; }
    void SetIndent(int Value);
    int GroupID() const { return FGroupID; }
    void SetGroupID(int Value);
    bool ShowCheckBox() const { return FShowCheckBox; }
    void SetShowCheckBox(bool Value);
    int UserValue() const { return FUserValue; }
    void SetUserValue(int Value) { FUserValue = Value; }
    // With a window (not owner data): true unless the window's state image is exactly 1.
    bool Checked() const;
    void SetChecked(bool Value);
    // Window states: isCut, isDropHilited, isFocused, isSelected, isActivating.
    bool GetState(TFSItemState Which) const;
    void SetState(TFSItemState Which, bool Value);
    bool Selected() const { return GetState(isSelected); }
    void SetSelected(bool Value) { SetState(isSelected, Value); }
    bool Focused() const { return GetState(isFocused); }
    void SetFocused(bool Value) { SetState(isFocused, Value); }
    bool Cut() const { return GetState(isCut); }
    void SetCut(bool Value) { SetState(isCut, Value); }
    bool DropTarget() const { return GetState(isDropHilited); }
    void SetDropTarget(bool Value) { SetState(isDropHilited, Value); }
    int SubItemImages(int Index) const;
    void SetSubItemImages(int Index, int Value);

    // Re-arranges / redraws the row in the window.
    void Update();
    void Redraw();
    void MakeVisible(bool PartialOK);
    TPoint GetPosition() const;
    void SetPosition(const TPoint &Value);
    // In-place editing of column Column (1 or more; 0 the caption) starting with Text (empty: the
    // cell's text). True when the window started editing.
    bool EditSubItem(int Column, const String &Text = String());
    bool EditCaption() { return EditSubItem(0, String()); }
    void CancelEdit();

    virtual int GetStateIndex() const { return FStateIndex; }
    // Position among the rows (-1 when the row is in no list); see the index rule.
    virtual int GetIndex() const;
    int Index() const { return GetIndex(); }
    // An empty rectangle without a list view.
    virtual TRect DisplayRect(TDisplayCode Code) const;

private:
    void SetWindowItem(LVITEMW &it);
    friend class TFSListItems;
    friend class TSubItems;
    friend class TFSCustomListView;
    // The window state bit of a TFSItemState (0 for the others).
    static UINT StateBit(TFSItemState Which);

    TFSListItems *FOwner;
    TSubItems *FSubItems;
    void *FData = nullptr;
    mutable int FCachedIndex = -1;
    int FImageIndex = -1;
    int FSmallImageIndex = -1;
    int FOverlayIndex = -1;
    int FStateIndex = -1;
    int FIndent = 0;
    String FCaption;
    bool FDeleting = false;
    bool FProcessedDeleting = false;
    bool FWindowGone = false;   // the window deletes (or deleted) its item itself
    bool FTextCallback = false; // the window item's column 0 is a text callback
    bool FChecked = false;
    int FGroupID = -1;
    bool FShowCheckBox = true;
    int FUserValue = 0;
};

// The rows of one list view (or, without one, an own list of rows).
class TFSListItems : public TPersistent {
    VCL_CLASS(TFSListItems, TPersistent)
public:
    explicit TFSListItems(TFSCustomListView *AOwner = nullptr);
    ~TFSListItems() override;
    // Cleared, then one row per source row, assigned from it.
    void Assign(TPersistent *Source) override;
    // "ItemData" (rows, written and read) and the older "Data" (read only).
    void DefineProperties(TFiler *Filer) override;

    TFSListItem *Add() { return AddItem(nullptr, -1); }
    // Inserts Item (nullptr: a new row) at Index (-1: the end) and returns it.
    TFSListItem *AddItem(TFSListItem *Item, int Index = -1);
    TFSListItem *Insert(int Index) { return AddItem(nullptr, Index); }
    // Own list count, else the window's item count, else the rows kept while the window is
    // away; 0 without any of them.
    virtual int RowCount() const;
    int Count() const { return RowCount(); }
    // nullptr for -1, past the end, or a window item that does not exist.
    virtual TFSListItem *GetItem(int Index) const;
    TFSListItem *Items(int Index) const { return GetItem(Index); }
    TFSListItem *operator[](int Index) const { return GetItem(Index); }
    // -1 when the row is not among them.
    int IndexOf(const TFSListItem *Item) const;
    // Takes the row out without freeing it or raising OnDeletion.
    TFSListItem *Extract(TFSListItem *Item);
    void Delete(int Index);
    void Clear();
    void SetItem(int Index, TFSListItem *Source);
    // Owner data: the number of rows the window shows.
    void SetCount(int Value);
    // Moves the selected rows (in their order) to Target; -1 or past the end: to the end.
    void MoveSelected(int Target);
    void BeginUpdate();
    void EndUpdate();
    int UpdateCount() const { return FUpdateCount; }
    bool EndingUpdate() const { return FEndingUpdate; }
    bool Moving() const { return FMoving; }
    virtual void SyncOwnerDataCount();
    TFSCustomListView *Owner() const { return FOwner; }
    bool HasOwnRows() const { return FOwnRows != nullptr; }

    // The row streams of form data.
    void ReadItemData(TStream *Stream);
    void WriteItemData(TStream *Stream);
    void ReadOldData(TStream *Stream);

protected:
    TPersistent *GetOwner() const override;

private:
    friend class TFSListItem;
    friend class TSubItems;
    friend class TFSCustomListView;
    void SetUpdateState(bool Updating);
    void CreateOwnRows();
    void FreeOwnRows();
    // The window item whose parameter is the row, -1 when none (checks the cached index first).
    int WindowIndexOf(const TFSListItem *Item) const;
    TFSListItem *WindowRow(int Index) const;
    bool ItemDataDiffers(TFiler *Filer) const;

    std::unique_ptr<std::vector<TFSListItem *>> FOwnRows;
    bool FOwnsRows = false;
    TFSCustomListView *FOwner;
    int FUpdateCount = 0;
    bool FEndingUpdate = false;
    bool FMoving = false;
};

// Options of the icon views; every change re-creates the window.
class TFSIconOptions : public TPersistent {
    VCL_CLASS(TFSIconOptions, TPersistent)
public:
    // Raises EInvalidOperation "Invalid owner" without an owner.
    explicit TFSIconOptions(TFSCustomListView *AOwner);
    static void Publish(TClassPublisher &p);
    void Assign(TPersistent *Source) override;
    TIconArrangement Arrangement() const { return FArrangement; }
    void SetArrangement(TIconArrangement Value);
    bool AutoArrange() const { return FAutoArrange; }
    void SetAutoArrange(bool Value);
    bool WrapText() const { return FWrapText; }
    void SetWrapText(bool Value);

protected:
    TPersistent *GetOwner() const override;

private:
    TFSCustomListView *FOwner;
    TIconArrangement FArrangement = iaTop;
    bool FAutoArrange = false;
    bool FWrapText = true;
};

// ---- Groups and work areas -----------------------------------------------------------------------

VCL_ENUM(TListGroupState, lgsNormal, lgsHidden, lgsCollapsed, lgsNoHeader, lgsCollapsible, lgsFocused, lgsSelected,
         lgsSubseted, lgsSubSetLinkFocused)
using TListGroupStateSet = TSet<TListGroupState>;

// A group of rows (group view, XP and later; subtitle, descriptions and images from Vista on).
// Rows join it through their GroupID.
class TFSListGroup : public TCollectionItem {
    VCL_CLASS(TFSListGroup, TCollectionItem)
public:
    // GroupID: the smallest number from 0 that no other group uses.
    explicit TFSListGroup(TCollection *Collection);
    // Joins the window at its index once whole.
    void AfterConstruction() override;
    // Leaves the window; its rows get GroupID -1.
    void BeforeDestruction() override;
    static void Publish(TClassPublisher &p);
    // Header, Footer, State, HeaderAlign, FooterAlign, Subtitle, Task.
    void Assign(TPersistent *Source) override;
    String DisplayName() const override;

    String Header() const { return FHeader; }
    void SetHeader(const String &Value);
    String Footer() const { return FFooter; }
    void SetFooter(const String &Value);
    int GroupID() const { return FGroupID; }
    // Refused (nothing changes) when another group uses Value; the group's rows follow.
    void SetGroupID(int Value);
    // With a window, the window's hidden, collapsed, focused, selected and subset states merged in.
    TListGroupStateSet State() const;
    void SetState(TListGroupStateSet Value);
    TAlignment HeaderAlign() const { return FHeaderAlign; }
    void SetHeaderAlign(TAlignment Value);
    TAlignment FooterAlign() const { return FFooterAlign; }
    void SetFooterAlign(TAlignment Value);
    String Subtitle() const { return FSubtitle; }
    void SetSubtitle(const String &Value);
    String Task() const { return FTask; }
    void SetTask(const String &Value);
    String TopDescription() const { return FTopDescription; }
    void SetTopDescription(const String &Value);
    String BottomDescription() const { return FBottomDescription; }
    void SetBottomDescription(const String &Value);
    int TitleImage() const { return FTitleImage; }
    void SetTitleImage(int Value);
    int ExtendedImage() const { return FExtendedImage; }
    void SetExtendedImage(int Value);
    String SubsetTitle() const { return FSubsetTitle; }
    void SetSubsetTitle(const String &Value);
    TFSCustomListView *ListView() const;

private:
    friend class TFSListGroups;
    void SetText(String &Field, const String &Value);
    void Reinsert();

    String FHeader, FFooter;
    int FGroupID = 0;
    mutable TListGroupStateSet FState{lgsNormal};
    TAlignment FHeaderAlign = taLeftJustify;
    TAlignment FFooterAlign = taLeftJustify;
    String FSubtitle, FTask, FTopDescription, FBottomDescription;
    int FTitleImage = -1;
    int FExtendedImage = -1;
    String FSubsetTitle;
};

class TFSListGroups : public TOwnedCollection {
    VCL_CLASS(TFSListGroups, TOwnedCollection)
public:
    explicit TFSListGroups(TFSCustomListView *AOwner);
    TFSListGroup *Add() { return static_cast<TFSListGroup *>(TCollection::Add()); }
    TFSListGroup *Items(int Index) const { return static_cast<TFSListGroup *>(TCollection::Items(Index)); }
    // The group with this identifier, or nullptr.
    TFSListGroup *FindGroup(int GroupID, const TFSListGroup *Except = nullptr) const;
    TFSCustomListView *Owner() const { return FOwner; }
    // Puts every group into the window again; every row keeps its GroupID.
    void ReinsertAll();

protected:
    void Update(TCollectionItem *Item) override;

private:
    friend class TFSListGroup;
    // The window's group record for Group, inserted at Index (removing the old one first).
    void InsertGroup(TFSListGroup *Group, int Index);
    void RemoveGroup(int GroupID);
    TFSCustomListView *FOwner;
};

// One work area of the icon views: a rectangle in the window's icon coordinates, a name and a
// colour for the outline drawn with ShowWorkAreas.
class TFSWorkArea : public TCollectionItem {
    VCL_CLASS(TFSWorkArea, TCollectionItem)
public:
    explicit TFSWorkArea(TCollection *Collection) : TCollectionItem(Collection) {}
    TRect Rect() const { return FRect; }
    void SetRect(const TRect &Value);
    String DisplayName() const override { return FDisplayName.empty() ? inherited::DisplayName() : FDisplayName; }
    void SetDisplayName(const String &Value) override;
    TColor Color() const { return FColor; }
    void SetColor(TColor Value);

private:
    friend class TFSCustomListView;
    TRect FRect;
    String FDisplayName;
    TColor FColor = clWindowText;
};

class TFSWorkAreas : public TOwnedCollection {
    VCL_CLASS(TFSWorkAreas, TOwnedCollection)
public:
    explicit TFSWorkAreas(TFSCustomListView *AOwner);
    TFSWorkArea *Add() { return static_cast<TFSWorkArea *>(TCollection::Add()); }
    TFSWorkArea *Items(int Index) const { return static_cast<TFSWorkArea *>(TCollection::Items(Index)); }

protected:
    // Every change sends all rectangles to the window and repaints the list.
    void Update(TCollectionItem *Item) override;

private:
    TFSCustomListView *FOwner;
};

// ---- Cursors -------------------------------------------------------------------------------------------

// The list view's drag cursors, loaded by name from the program's resources at start-up and
// registered in the screen's cursor table.
enum TFSListCursor { lcDragMultiIcon, lcAutoScrollUp, lcAutoScrollDown, lcAutoScrollLeft, lcAutoScrollRight };
// The index in Screen->Cursors (crDefault when the cursor could not be loaded).
TCursor FSListCursor(TFSListCursor Which);
HCURSOR FSListCursorHandle(TFSListCursor Which);
// The resource name ("DragMultiIcon", "AutoScrollUp", ...).
const wchar_t *FSListCursorName(TFSListCursor Which);

// ---- The list view -----------------------------------------------------------------------------------

// The list view's link to list actions: an item added through it is a row (caption, image,
// data); the action's images become the small images.
class TFSListViewActionLink : public TListActionLink {
    VCL_CLASS(TFSListViewActionLink, TListActionLink)
public:
    using TListActionLink::TListActionLink;
    using TListActionLink::AddItem;
    void AddItem(const String &Caption, int ImageIndex, void *Data) override;
    void SetImages(TCustomImageList *Value) override;
};

// All behaviour of the skinned list view; TFSListView publishes it.
class TFSCustomListView : public TWinControl, public IColumnCaptions {
    VCL_CLASS(TFSCustomListView, TWinControl)
public:
    explicit TFSCustomListView(TComponent *AOwner = nullptr);
    ~TFSCustomListView() override;
    // Rows, scratch row (through NewRowCollection / NewRow).
    void AfterConstruction() override;
    void BeforeDestruction() override;

    // ---- Properties ----
    int AllocBy() const { return FAllocBy; }
    void SetAllocBy(int Value);
    bool AllowColumnResize() const { return FAllowColumnResize; }
    void SetAllowColumnResize(bool Value) { FAllowColumnResize = Value; }
    TColor BorderColor() const { return FBorderColor; }
    void SetBorderColor(TColor Value);
    bool BorderSelect() const { return FBorderSelect; }
    void SetBorderSelect(bool Value);
    TBorderStyle BorderStyle() const { return FBorderStyle; }
    void SetBorderStyle(TBorderStyle Value);
    bool Checkboxes() const { return FCheckboxes; }
    void SetCheckboxes(bool Value);
    bool ColLines() const { return FColLines; }
    void SetColLines(bool Value);
    bool ColumnClick() const { return FColumnClick; }
    void SetColumnClick(bool Value);
    TFSListColumns *Columns() const { return FColumns; }
    void SetColumns(TFSListColumns *Value) { FColumns->Assign(Value); }
    TFSListColumn *GetColumn(int Index) const { return FColumns->Items(Index); }
    bool FlatScrollBars() const { return FFlatScrollBars; }
    void SetFlatScrollBars(bool Value);
    bool FullDrag() const { return FFullDrag; }
    void SetFullDrag(bool Value);
    bool GridLines() const { return FGridLines; }
    void SetGridLines(bool Value);
    TCustomImageList *GroupHeaderImages() const { return FGroupHeaderImages; }
    void SetGroupHeaderImages(TCustomImageList *Value);
    bool GroupView() const { return FGroupView; }
    void SetGroupView(bool Value);
    TFSListGroups *Groups() const { return FGroups; }
    void SetGroups(TFSListGroups *Value) { FGroups->Assign(Value); }
    TFSWorkAreas *WorkAreas() const { return FWorkAreas; }
    String HeadSkinName() const { return FHeadSkinName; }
    void SetHeadSkinName(const String &Value);
    int HeaderHeight() const { return FHeaderHeight; }
    void SetHeaderHeight(int Value);
    bool HideSelection() const { return FHideSelection; }
    void SetHideSelection(bool Value);
    bool HotTrack() const { return FHotTrack; }
    void SetHotTrack(bool Value);
    TListHotTrackStyles HotTrackStyles() const { return FHotTrackStyles; }
    void SetHotTrackStyles(TListHotTrackStyles Value);
    // The window's hover time when it exists, else the stored one (-1: the system's).
    int HoverTime() const;
    void SetHoverTime(int Value);
    TFSIconOptions *IconOptions() const { return FIconOptions; }
    void SetIconOptions(TFSIconOptions *Value) { FIconOptions->Assign(Value); }
    TFSListItems *Items() const { return FListItems; }
    void SetItems(TFSListItems *Value) { FListItems->Assign(Value); }
    TCustomImageList *LargeImages() const { return FLargeImages; }
    void SetLargeImages(TCustomImageList *Value);
    TCustomImageList *SmallImages() const { return FSmallImages; }
    void SetSmallImages(TCustomImageList *Value);
    TCustomImageList *StateImages() const { return FStateImages; }
    void SetStateImages(TCustomImageList *Value);
    TColor LinesColor() const { return FLinesColor; }
    void SetLinesColor(TColor Value);
    int LinesWidth() const { return FLinesWidth; }
    void SetLinesWidth(int Value);
    bool MultiSelect() const { return FMultiSelect; }
    void SetMultiSelect(bool Value);
    bool NoScroll() const { return FNoScroll; }
    void SetNoScroll(bool Value);
    bool OwnerData() const { return FOwnerData; }
    void SetOwnerData(bool Value);
    bool OwnerDraw() const { return FOwnerDraw; }
    void SetOwnerDraw(bool Value);
    bool OwnerDrawHeader() const { return FOwnerDrawHeader; }
    void SetOwnerDrawHeader(bool Value);
    bool ProgLabelCenter() const { return FProgLabelCenter; }
    void SetProgLabelCenter(bool Value);
    // Values 0 or below become -1 (no progress column).
    int ProgressColumn() const { return FProgressColumn; }
    void SetProgressColumn(int Value);
    String ProgressSkin() const { return FProgressSkin; }
    void SetProgressSkin(const String &Value);
    bool ReadOnly() const { return FReadOnly; }
    void SetReadOnly(bool Value);
    bool RowLines() const { return FRowLines; }
    void SetRowLines(bool Value);
    bool RowSelect() const { return FRowSelect; }
    void SetRowSelect(bool Value);
    bool ShowColumnHeaders() const { return FShowColumnHeaders; }
    void SetShowColumnHeaders(bool Value);
    bool ShowSortMark() const { return FShowSortMark; }
    void SetShowSortMark(bool Value);
    bool ShowWorkAreas() const { return FShowWorkAreas; }
    void SetShowWorkAreas(bool Value);
    TSortType SortType() const { return FSortType; }
    void SetSortType(TSortType Value);
    bool SysDoubleBuffered() const { return FSysDoubleBuffered; }
    void SetSysDoubleBuffered(bool Value);
    bool Transparent() const { return FTransparent; }
    void SetTransparent(bool Value);
    TViewStyle ViewStyle() const { return FViewStyle; }
    void SetViewStyle(TViewStyle Value) { ApplyViewStyle(Value); }

    // ---- Rows and selection ----
    TFSListItem *Selected() const { return GetSelected(); }
    TFSListItem *GetSelected() const;
    // A row is selected (others stay); nullptr unselects every selected row.
    void SetSelected(TFSListItem *Value);
    TFSListItem *ItemFocused() const;
    void SetItemFocused(TFSListItem *Value);
    TFSListItem *DropTarget() const { return GetDropTarget(); }
    TFSListItem *GetDropTarget() const;
    void SetDropTarget(TFSListItem *Value);
    int ItemIndex() const;
    void SetItemIndex(int Value);
    // The window's next row from StartItem (nullptr: from the start) having all States.
    TFSListItem *GetNextItem(TFSListItem *StartItem, TSearchDirection Direction, TFSItemStates States) const;
    TFSListItem *GetNearestItem(const TPoint &Point, TSearchDirection Direction) const;
    TFSListItem *GetItemAt(int X, int Y) const;
    // The first visible row in list and report views; nullptr in icon views.
    TFSListItem *TopItem() const;
    int SelCount() const;
    TFSListItem *AddItem(const String &Caption, void *Data);
    void Clear();
    void ClearSelection();
    void SelectAll();
    void DeleteSelected();
    void CopySelection(TFSCustomListView *Destination);
    // Sorts through OnCompare, else by caption (only with a window).
    bool AlphaSort();
    void Arrange(TListArrangement Code);
    void Scroll(int DX, int DY);
    void UpdateColumns();
    void UpdateColumn(int Index);
    void InvalidateHeader();
    // Running in-place edit: its row, window index and column (0 the caption).
    bool IsEditing() const { return FEditItemIndex >= 0; }
    TFSListItem *EditItem() const { return FEditItem; }
    int EditColumn() const { return FEditColumn; }
    HWND EditorHandle() const { return FEditor; }
    // Ends a running in-place edit, with or without taking its text.
    void EndEdit(bool Accept);
    HWND HeaderHandle() const { return FHeaderHandle; }
    // The canvas the custom-draw and owner-draw events draw on (bound to the window's context
    // while they run).
    TCanvas *Canvas() const { return FCanvas; }
    TFSListItem *TempItem() const { return FTempItem; }
    TNCScrollBar *NCScrollBar() const { return FNCScrollBar; }
    TSkinItem *HeaderSkinItem() const { return FHeaderSkinItem; }
    TSkinItemPart *ProgressPart() const { return FProgressPart; }
    int HotSection() const { return FHotSection; }
    int PressedSection() const { return FPressedSection; }
    // The header's height rule: the fixed height, or the skin's, or -1 (the system's).
    int HeaderHeightRule() const;

    // IColumnCaptions: the translator reaches the header through these.
    int ColumnCaptionCount() const override { return FColumns->Count(); }
    String ColumnCaption(int Index) const override;
    void SetColumnCaption(int Index, const String &Caption) override;

    // ---- Drag and drop ----
    // The empty 32x32 list for exactly one selected row (the drag shows through its cursor).
    TDragImageList *GetDragImages() override;
    // Index -1 removes the mark. Themed XP or later without owner data and group view: the
    // window's own mark; otherwise a caret stands in for it.
    void SetInsertMark(int Index, bool After, TDragImageList *Images = nullptr);
    int InsertMarkIndex() const { return FLastInsertMark; }
    bool InsertCaretShown() const { return FCaretShown; }
    // Auto-scroll while a drag rests in an edge zone: its step per tick (pixels).
    bool AutoScrolling() const { return FAutoScrollActive; }
    TPoint AutoScrollStep() const { return TPoint(FScrollStepX, FScrollStepY); }
    // The cursor chosen at drag start.
    TCursor DragStartCursor() const { return FDragStartCursor; }

    // ---- Events ----
    TLVAdvancedCustomDrawEvent OnAdvancedCustomDraw;
    TLVAdvancedCustomDrawItemEvent OnAdvancedCustomDrawItem;
    TLVAdvancedCustomDrawSubItemEvent OnAdvancedCustomDrawSubItem;
    TLVCustomDrawEvent OnCustomDraw;
    TLVCustomDrawItemEvent OnCustomDrawItem;
    TLVCustomDrawSubItemEvent OnCustomDrawSubItem;
    TLVDrawItemEvent OnDrawItem;
    TLVChangeEvent OnChange;
    TLVChangingEvent OnChanging;
    TLVColumnClickEvent OnColumnClick;
    TLVColumnRClickEvent OnColumnRightClick;
    TNotifyEvent OnColumnDragged;
    TLVCompareEvent OnCompare;
    TLVOwnerDataEvent OnData;
    TLVOwnerDataFindEvent OnDataFind;
    TLVOwnerDataHintEvent OnDataHint;
    TLVOwnerDataStateChangeEvent OnDataStateChange;
    TLVDeletedEvent OnDeletion;
    TLVDeletedEvent OnInsert;
    TLVEditingEvent OnEditing;
    TLVEditedEvent OnEdited;
    TLVNotifyEvent OnGetImageIndex;
    TLVSubItemImageEvent OnGetSubItemImage;
    TLVGetEditControlEvent OnGetEditControl;
    TLVInfoTipEvent OnInfoTip;
    TLVSelectItemEvent OnSelectItem;
    TLVCheckedItemEvent OnCheckItem;
    TNotifyEvent OnSortMarkChange;

protected:
    friend class TFSListColumn;
    friend class TFSListColumns;
    friend class TFSListItem;
    friend class TFSListItems;
    friend class TSubItems;
    friend class TFSIconOptions;
    friend class TFSListGroup;
    friend class TFSListGroups;
    friend class TFSWorkAreas;

    // ---- Virtual operations ----
    virtual void EditorWindowProc(TMessage &Message);
    virtual void FetchImageIndex(TFSListItem *Item);
    virtual void FillDisplayInfo(TFSListItem *Item, LVITEMW &Request);
    virtual TFSListItem *NewRow();
    virtual TFSListItems *NewRowCollection();
    virtual bool DoCustomDraw(const TRect &ARect, TCustomDrawStage Stage);
    virtual bool DoCustomDrawItem(TFSListItem *Item, TCustomDrawState State, TCustomDrawStage Stage);
    virtual bool DoCustomDrawSubItem(TFSListItem *Item, int SubItem, TCustomDrawState State, TCustomDrawStage Stage);
    virtual void RaiseInfoTip(TFSListItem *Item, String &InfoTip);
    virtual void DoDrawItem(TFSListItem *Item, TRect Rect, TOwnerDrawState State);
    virtual void FetchOwnerData(TFSListItem *Item);
    virtual int FindOwnerData(TItemFind Find, const String &FindString, const TPoint &FindPosition, void *FindData,
                              int StartIndex, TSearchDirection Direction, bool Wrap);
    virtual void HintOwnerData(int StartIndex, int EndIndex);
    virtual void OwnerDataStatesChanged(int StartIndex, int EndIndex, TFSItemStates OldState, TFSItemStates NewState);
    virtual bool WantsCustomDraw(TCustomDrawTarget Target, TCustomDrawStage Stage);
    virtual void ApplyViewStyle(TViewStyle Value);
    virtual void SortMarkChanged(TFSListColumn *Column);

    virtual bool AllowRowChange(TFSListItem *Item, UINT Changed);
    virtual bool AllowRowEdit(TFSListItem *Item);
    virtual void RowChanged(TFSListItem *Item, UINT Changed);
    virtual void ColumnClicked(TFSListColumn *Column);
    virtual void ColumnRightClicked(TFSListColumn *Column, const TPoint &Point);
    virtual void RowDeleted(TFSListItem *Item);
    virtual void RowEdited(const LVITEMW &Item);
    virtual void RowInserted(TFSListItem *Item);

    // ---- Class library overrides ----
    void Loaded() override;
    void Notification(TComponent *AComponent, TOperation Operation) override;
    void CreateParams(TCreateParams &Params) override;
    void CreateWnd() override;
    void DestroyWnd() override;
    void DestroyWindowHandle() override;
    void PaintWindow(HDC DC) override;
    void WndProc(TMessage &Message) override;
    void Dispatch(TMessage &Message) override;
    void ChangeScale(int M, int D) override;
    void Resize() override;
    void MouseUp(TMouseButton Button, TShiftState Shift, int X, int Y) override;
    void DoStartDrag(TDragObject *&DragObject) override;
    void DoEndDrag(TObject *Target, int X, int Y) override;
    void DragOver(TObject *Source, int X, int Y, TDragState State, bool &Accept) override;
    void DoDragMsg(TMessage &Message) override;
    TClass GetActionLinkClass() const override;
    // A static list action's images and item index (CheckDefaults: only over the defaults).
    void ActionChange(TObject *Sender, bool CheckDefaults) override;
    // Sets the drag cursor and the scroll steps for a point in an edge zone; false outside them.
    bool AutoScrollZone(int X, int Y);

    // The row of a window item (row lookup; the scratch row in owner-data mode).
    TFSListItem *RowOfItem(const LVITEMW &Item, bool SubItemRequest = false);
    TFSListItem *RowAtIndex(int Index);
    // Extended styles from the properties (state images detached meanwhile).
    void ApplyExtendedStyles();
    void ApplyAutoColumnWidths();
    void RebuildColumns();
    void LookupHeaderSkin();
    void LookupProgressPart();
    bool RedrawEnabled() const { return FRedrawEnabled; }

private:
    friend struct TListViewAccess;
    // Window creation and re-creation.
    void SaveRowsForRecreate();
    void RestoreRows();
    void InsertWindowRow(TFSListItem *Item, int Index, bool Checked);
    void AttachHeader(HWND Header);
    void DetachHeader();
    void SetImageListHandle(int Which, TCustomImageList *List);
    void ImageListChange(TObject *Sender);
    void SetImageListProperty(TCustomImageList *&Field, TChangeLink *Link, TCustomImageList *Value, int Which);
    void ApplyColors();
    void SkinChanged(TFSSkinEngine *Engine, int Phase);
    void UpdateColumnNow(TFSListColumn *Column);
    // The stored-or-read width of a column for the automatic widths (-1 counted by its real width).
    int FixedColumnWidth(TFSListColumn *Column);

    // Header (ListViewHeader.cpp).
    void HeaderWndProc(TMessage &Message);
    void PaintHeader(HDC DC);
    void PaintHeaderSection(TCanvas *Canvas, int Position, int SectionIndex, const TRect &R, TFSListColumn *Column,
                            bool First, bool Last, const TRect &Rest);
    void PaintSectionBackground(TCanvas *Canvas, const TRect &R, bool Hot, bool Pressed);
    void PaintSectionCaption(TCanvas *Canvas, const TRect &R, TFSListColumn *Column);
    void PaintSystemHeaderArrows(HDC DC);
    int SectionAt(int X) const;
    void SetHotSection(int Value);
    void SetPressedSection(int Value);
    void ApplyHeaderHeight(HDLAYOUT *Layout);
    bool HeaderNotify(TMessage &Message);
    void ReorderColumnsFromHeader();

    // Drag, auto-scroll and insert mark (ListViewDrag.cpp).
    void StartAutoScroll();
    void StopAutoScroll();
    void AutoScrollTick();
    void HideInsertCaret();
    void DestroyInsertCaret();
    HBITMAP MakeCaretBitmap();
    // Groups and work areas (ListGroups.cpp).
    void ApplyGroupView();
    void PaintWorkAreas(HDC DC);
    void SendWorkAreas();

    // Drawing (ListViewDraw.cpp).
    void HandleCustomDraw(TMessage &Message);
    bool ShowsSelection(UINT ItemState, bool Cell) const;
    void PaintColumnLines(HDC DC, bool PrePaint);
    void DrawProgressCell(TFSListItem *Item, int SubItem);
    void DrawEditedCaption(TFSListItem *Item);
    void HandlePrint(TMessage &Message);
    // The window's own double buffering is in force (its extended style, not the property).
    bool WindowBuffersItself() const;
    // Paints the background into a context the window is about to paint on.
    void FillBackground(HDC DC, const RECT &R);
    // A paint of our own begun with the window's double buffering: see ListViewDraw.cpp.
    void PaintBuffered(TMessage &Message);
    void HandleDrawItem(TMessage &Message);
    void FreeCreatedFont(HDC DC);

    // Notifications and input (ListViewNotify.cpp).
    void HandleNotify(TMessage &Message);
    void HandleGetInfoTip(NMLVGETINFOTIPW *Tip);
    void HandleHintShow(TMessage &Message);
    void HandleBeginLabelEdit(TMessage &Message, LVITEMW &Item);
    void HandleEndLabelEdit(TMessage &Message, LVITEMW &Item);
    LRESULT EditLabelRequest(TMessage &Message);
    LRESULT EditControlRequest(TMessage &Message);
    void SendEditNotify(UINT Code, int Index, int Column, wchar_t *Text);
    void ClearEditState();
    void PlaceEditor(WINDOWPOS *Pos);
    void HandleLeftButtonDown(TMessage &Message);
    bool CheckBoxClick(TMessage &Message);
    int OwnerDataNextItem(int Start, UINT Flags);
    void HandleContextMenu(TMessage &Message);

    // Properties' fields.
    int FAllocBy = 0;
    bool FAllowColumnResize = true;
    TColor FBorderColor = TColor(0xFF000006);
    bool FBorderSelect = false;
    TBorderStyle FBorderStyle = bsSingle;
    bool FCheckboxes = false;
    bool FColLines = false;
    bool FColumnClick = true;
    TFSListColumns *FColumns = nullptr;
    bool FFlatScrollBars = false;
    bool FFullDrag = false;
    bool FGridLines = false;
    TCustomImageList *FGroupHeaderImages = nullptr;
    bool FGroupView = false;
    String FHeadSkinName = L"Header";
    int FHeaderHeight = -1;
    bool FHideSelection = true;
    bool FHotTrack = false;
    TListHotTrackStyles FHotTrackStyles;
    int FHoverTime = -1;
    TFSIconOptions *FIconOptions = nullptr;
    TFSListItems *FListItems = nullptr;
    TCustomImageList *FLargeImages = nullptr;
    TCustomImageList *FSmallImages = nullptr;
    TCustomImageList *FStateImages = nullptr;
    TColor FLinesColor = 15592941;
    int FLinesWidth = 1;
    bool FMultiSelect = false;
    bool FNoScroll = false;
    bool FOwnerData = false;
    bool FOwnerDraw = false;
    bool FOwnerDrawHeader = true;
    bool FProgLabelCenter = true;
    int FProgressColumn = -1;
    String FProgressSkin;
    bool FReadOnly = false;
    bool FRowLines = false;
    bool FRowSelect = false;
    bool FShowColumnHeaders = true;
    bool FShowSortMark = false;
    bool FShowWorkAreas = false;
    TSortType FSortType = stNone;
    bool FSysDoubleBuffered = true;
    bool FTransparent = false;
    TViewStyle FViewStyle = vsIcon;

    // State.
    TControlCanvas *FCanvas;
    TDragImageList *FDragImage = nullptr;
    // Rows kept while the window is made again (live objects; never through 32-bit bytes).
    std::vector<TFSListItem *> FSavedRows;
    std::vector<uint8_t> FSavedChecks;
    bool FHasSavedRows = false;
    bool FKeepingRows = false;       // the window is being destroyed for re-creation
    bool FRestoring = false;         // rows are going back into a new window
    int FSavedSelected = -1;
    int FSavedOwnerDataCount = -1;
    TWindowSubclass FEditorSub;
    HWND FEditor = nullptr;
    bool FEditorIsReplacement = false;
    TWindowSubclass FHeaderSub;
    HWND FHeaderHandle = nullptr;
    int FDragIndex = -1;
    TFSListItem *FLastDropTarget = nullptr;
    TChangeLink *FLargeChangeLink, *FSmallChangeLink, *FStateChangeLink, *FGroupHeaderChangeLink;
    TSortType FSavedSort = stNone;
    bool FCanvasChanged = false;
    TFSListItem *FTempItem = nullptr;
    TFSListItem *FLastFetched = nullptr;
    bool FColumnDragged = false;
    HFONT FCreatedFont = nullptr;
    HGDIOBJ FReplacedFont = nullptr;
    TNCScrollBar *FNCScrollBar = nullptr;
    TFSSkinEngine *FSkinEngine = nullptr;   // the engine our skin callback is registered with
    TSkinItem *FHeaderSkinItem = nullptr;
    TSkinItemPart *FProgressPart = nullptr;
    String FProgressItemName;
    int FProgressIndex = 0;
    TCanvas *FHeaderCanvas;
    int FHotSection = -1;
    int FPressedSection = -1;
    bool FHeaderTracking = false;
    bool FAttachScrollBars = true;
    TFSListItem *FEditItem = nullptr;
    int FEditItemIndex = -1;
    int FEditColumn = 0;
    String FEditText;
    bool FRedrawEnabled = true;
    bool FClicked = false;
    TFSListGroups *FGroups = nullptr;
    TFSWorkAreas *FWorkAreas = nullptr;
    TCursor FDragStartCursor = crDrag;
    bool FHasDragStartCursor = false;
    int FScrollStepX = 0, FScrollStepY = 0;
    bool FAutoScrollTimer = false;
    bool FAutoScrollActive = false;
    bool FCaretCreated = false, FCaretShown = false;
    UINT FSavedBlinkTime = 0;
    int FLastInsertMark = -1;
    HBITMAP FCaretBitmap = nullptr;
};

// Publishes everything; the main window's file list.
class TFSListView : public TFSCustomListView {
    VCL_CLASS(TFSListView, TFSCustomListView)
public:
    using TFSCustomListView::TFSCustomListView;
    static void Publish(TClassPublisher &p);
};
