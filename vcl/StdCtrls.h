// Standard controls: the windowless label, the single-line edit over the system EDIT class, the
// list-control bases and the list box over the system LISTBOX class.
#pragma once
#include "Menus.h"
#include "StringList.h"

VCL_ENUM(TTextLayout, tlTop, tlCenter, tlBottom)
VCL_ENUM(TEllipsisPosition, epNone, epPathEllipsis, epEndEllipsis, epWordEllipsis)
VCL_ENUM(TEditCharCase, ecNormal, ecUpperCase, ecLowerCase)
VCL_ENUM(TListBoxStyle, lbStandard, lbOwnerDrawFixed, lbOwnerDrawVariable)

// ---- Label ----------------------------------------------------------------------------------------

// Cuts word-wrapped text at its end so that it, followed by "...", fits: Fits(text) says whether a
// text fits the label. Whole words go first (blanks and tabs end them); a single word loses
// characters, never half of a surrogate pair. Text that fits comes back unchanged; when nothing
// fits the result is empty.
String CutWrappedText(const String &Text, const std::function<bool(const String &)> &Fits);

// Text painted on its parent. AutoSize measures through DoDrawText with DT_CALCRECT, so a class
// that draws its text differently sizes itself by the same code.
class TCustomLabel : public TGraphicControl {
    VCL_CLASS(TCustomLabel, TGraphicControl)
public:
    explicit TCustomLabel(TComponent *AOwner = nullptr);
    static void Publish(TClassPublisher &p);

    TAlignment Alignment() const { return FAlignment; }
    void SetAlignment(TAlignment Value);
    TTextLayout Layout() const { return FLayout; }
    void SetLayout(TTextLayout Value);
    bool WordWrap() const { return FWordWrap; }
    void SetWordWrap(bool Value);
    // "&x" underlines x and makes it the accelerator of FocusControl.
    bool ShowAccelChar() const { return FShowAccelChar; }
    void SetShowAccelChar(bool Value);
    // Without Transparent the label fills its area with Color first.
    bool Transparent() const { return !ControlStyle().Contains(csOpaque); }
    void SetTransparent(bool Value);
    // Shortens text that does not fit (only without AutoSize).
    TEllipsisPosition EllipsisPosition() const { return FEllipsisPosition; }
    void SetEllipsisPosition(TEllipsisPosition Value);
    TWinControl *FocusControl() const { return FFocusControl; }
    void SetFocusControl(TWinControl *Value);
    void SetAutoSize(bool Value) override;

    // The label's size for its text now (AutoSize applies it).
    void AdjustBounds();

protected:
    void Dispatch(TMessage &Message) override;
    void Notification(TComponent *AComponent, TOperation Operation) override;
    void Loaded() override;
    void AdjustSize() override;
    void Paint() override;
    // The text that is drawn (the caption).
    virtual String GetLabelText();
    // Draws (or, with DT_CALCRECT, measures into Rect) the text with DrawText flags: disabled
    // text is embossed (highlight one pixel down and right, shadow in place; measuring adds that
    // pixel); without ShowAccelChar "&" is literal; ellipses only without AutoSize.
    virtual void DoDrawText(TRect &Rect, UINT Flags);

private:
    TWinControl *FFocusControl = nullptr;
    TAlignment FAlignment = taLeftJustify;
    TTextLayout FLayout = tlTop;
    TEllipsisPosition FEllipsisPosition = epNone;
    bool FWordWrap = false;
    bool FShowAccelChar = true;
};

class TLabel : public TCustomLabel {
    VCL_CLASS(TLabel, TCustomLabel)
public:
    using TCustomLabel::TCustomLabel;
};

// ---- Edit -----------------------------------------------------------------------------------------

class TCustomEdit : public TWinControl {
    VCL_CLASS(TCustomEdit, TWinControl)
public:
    explicit TCustomEdit(TComponent *AOwner = nullptr);
    static void Publish(TClassPublisher &p);

    // Typing, a new Text and a paste each raise OnChange (only with a window).
    TNotifyEvent OnChange;

    bool AutoSelect() const { return FAutoSelect; }
    void SetAutoSelect(bool Value) { FAutoSelect = Value; }
    // AutoSize keeps the height at the font's line plus the border.
    void SetAutoSize(bool Value) override;
    TBorderStyle BorderStyle() const { return FBorderStyle; }
    void SetBorderStyle(TBorderStyle Value);
    TEditCharCase CharCase() const { return FCharCase; }
    void SetCharCase(TEditCharCase Value);
    bool HideSelection() const { return FHideSelection; }
    void SetHideSelection(bool Value);
    // 0: no limit.
    int MaxLength() const { return FMaxLength; }
    void SetMaxLength(int Value);
    bool OEMConvert() const { return FOEMConvert; }
    void SetOEMConvert(bool Value);
    // Shown instead of every character (0: the text itself).
    wchar_t PasswordChar() const { return FPasswordChar; }
    void SetPasswordChar(wchar_t Value);
    bool ReadOnly() const { return FReadOnly; }
    void SetReadOnly(bool Value);
    bool Modified();
    void SetModified(bool Value);

    int SelStart();
    void SetSelStart(int Value);
    int SelLength();
    void SetSelLength(int Value);
    String SelText();
    void SetSelText(const String &Value);
    void SelectAll();
    void ClearSelection();
    void Clear();
    void CopyToClipboard();
    void CutToClipboard();
    void PasteFromClipboard();
    bool CanUndo();
    void Undo();
    void ClearUndo();

protected:
    void CreateParams(TCreateParams &Params) override;
    void CreateWnd() override;
    // Keeps the selection and the modified flag for the next window (the text is kept too).
    void DestroyWnd() override;
    void Dispatch(TMessage &Message) override;
    void Loaded() override;
    virtual void Change();
    void AdjustHeight();

private:
    void UpdateHeight();

    TBorderStyle FBorderStyle = bsSingle;
    TEditCharCase FCharCase = ecNormal;
    int FMaxLength = 0;
    int FSelStart = 0, FSelLength = 0;
    wchar_t FPasswordChar = 0;
    bool FAutoSelect = true;
    bool FHideSelection = true;
    bool FOEMConvert = false;
    bool FReadOnly = false;
    bool FModified = false;
    bool FCreating = false;
    bool FRecreating = false;
};

class TEdit : public TCustomEdit {
    VCL_CLASS(TEdit, TCustomEdit)
public:
    using TCustomEdit::TCustomEdit;
};

// ---- List controls --------------------------------------------------------------------------------

// A windowed control that lists items: one interface for list boxes and list views.
class TCustomListControl : public TWinControl {
    VCL_CLASS(TCustomListControl, TWinControl)
public:
    using TWinControl::TWinControl;
    int ItemIndex() { return GetItemIndex(); }
    void SetItemIndex(int Value) { SetItemIndexValue(Value); }
    virtual void AddItem(const String &Item, TObject *AObject) = 0;
    virtual void Clear() = 0;
    virtual void ClearSelection() = 0;
    // Adds the selected items to Destination.
    virtual void CopySelection(TCustomListControl *Destination) = 0;
    virtual void DeleteSelected() = 0;
    virtual int GetCount() = 0;
    virtual void SelectAll() = 0;
    void MoveSelection(TCustomListControl *Destination);

protected:
    virtual int GetItemIndex() = 0;
    virtual void SetItemIndexValue(int Value) = 0;
};

class TCustomMultiSelectListControl : public TCustomListControl {
    VCL_CLASS(TCustomMultiSelectListControl, TCustomListControl)
public:
    using TCustomListControl::TCustomListControl;
    static void Publish(TClassPublisher &p);
    bool MultiSelect() const { return FMultiSelect; }
    virtual void SetMultiSelect(bool Value) { FMultiSelect = Value; }
    int SelCount() { return GetSelCount(); }

protected:
    virtual int GetSelCount() = 0;
    bool FMultiSelect = false;
};

class TCustomListBox;
using TDrawItemEvent = TMethod<void(TWinControl *Control, int Index, TRect Rect, TOwnerDrawState State)>;
using TMeasureItemEvent = TMethod<void(TWinControl *Control, int Index, int &Height)>;

// The system LISTBOX. Items live in the window while there is one and in a list of our own
// otherwise, so they (with their objects and the selection) survive a re-created window.
class TCustomListBox : public TCustomMultiSelectListControl {
    VCL_CLASS(TCustomListBox, TCustomMultiSelectListControl)
public:
    explicit TCustomListBox(TComponent *AOwner = nullptr);
    ~TCustomListBox() override;
    static void Publish(TClassPublisher &p);

    TStrings *Items() const { return FItems; }
    void SetItems(TStrings *Value) { FItems->Assign(Value); }
    TBorderStyle BorderStyle() const { return FBorderStyle; }
    void SetBorderStyle(TBorderStyle Value);
    int Columns() const { return FColumns; }
    void SetColumns(int Value);
    bool ExtendedSelect() const { return FExtendedSelect; }
    void SetExtendedSelect(bool Value);
    bool IntegralHeight() const { return FIntegralHeight; }
    void SetIntegralHeight(bool Value);
    int ItemHeight();
    void SetItemHeight(int Value);
    void SetMultiSelect(bool Value) override;
    bool Sorted() const { return FSorted; }
    void SetSorted(bool Value);
    TListBoxStyle Style() const { return FStyle; }
    void SetStyle(TListBoxStyle Value);
    int TabWidth() const { return FTabWidth; }
    void SetTabWidth(int Value);
    int TopIndex();
    void SetTopIndex(int Value);
    int Count() { return FItems->Count(); }
    bool Selected(int Index);
    void SetSelected(int Index, bool Value);
    // The item at a client point (-1 when none; with Existing only items that exist).
    int ItemAtPos(const TPoint &Pos, bool Existing);
    TRect ItemRect(int Index);
    TCanvas *Canvas() const { return FCanvas; }

    void AddItem(const String &Item, TObject *AObject) override;
    void Clear() override;
    void ClearSelection() override;
    void CopySelection(TCustomListControl *Destination) override;
    void DeleteSelected() override;
    int GetCount() override { return Count(); }
    void SelectAll() override;

    TDrawItemEvent OnDrawItem;
    TMeasureItemEvent OnMeasureItem;

protected:
    friend class TListBoxStrings;
    int GetItemIndex() override;
    void SetItemIndexValue(int Value) override;
    int GetSelCount() override;
    void CreateParams(TCreateParams &Params) override;
    void CreateWnd() override;
    void DestroyWnd() override;
    void Dispatch(TMessage &Message) override;
    virtual void DrawItem(int Index, TRect Rect, TOwnerDrawState State);
    virtual void MeasureItem(int Index, int &Height);

private:
    TStrings *FItems;
    TStringList *FSaveItems;   // the items while there is no window
    std::vector<int> FSaveSelected;
    TControlCanvas *FCanvas;
    TBorderStyle FBorderStyle = bsSingle;
    TListBoxStyle FStyle = lbStandard;
    int FColumns = 0;
    int FItemHeight = 16;
    int FTabWidth = 0;
    int FSaveIndex = -1;
    int FSaveTop = 0;
    bool FExtendedSelect = true;
    bool FIntegralHeight = false;
    bool FSorted = false;
};

class TListBox : public TCustomListBox {
    VCL_CLASS(TListBox, TCustomListBox)
public:
    using TCustomListBox::TCustomListBox;
};
