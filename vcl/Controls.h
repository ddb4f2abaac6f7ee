// The control tree: controls with a parent and ordered children, messages delivered by Perform.
// Windows come later: a TWinControl has no handle yet, and Perform works without one.
#pragma once
#include "AppCore.h"
#include "Components.h"
#include "Graphics.h"
#include <vector>

// Control messages (the class library's numbering).
constexpr UINT CM_BASE = 0xB000;
constexpr UINT CM_VISIBLECHANGED = CM_BASE + 11;
constexpr UINT CM_ENABLEDCHANGED = CM_BASE + 12;
constexpr UINT CM_COLORCHANGED = CM_BASE + 13;
constexpr UINT CM_FONTCHANGED = CM_BASE + 14;
constexpr UINT CM_TEXTCHANGED = CM_BASE + 18;
constexpr UINT CM_WINDOWANIMATED = CM_BASE + 200;
constexpr UINT CM_SKINCHANGED = CM_BASE + 1000;

using TWndMethod = TMethod<void(TMessage &Message)>;

// Column captions of a report list, reachable without knowing the list's class.
class IColumnCaptions {
public:
    virtual int ColumnCaptionCount() const = 0;
    virtual String ColumnCaption(int Index) const = 0;
    virtual void SetColumnCaption(int Index, const String &Caption) = 0;

protected:
    ~IColumnCaptions() = default;
};

class TWinControl;

class TControl : public TComponent {
    VCL_CLASS(TControl, TComponent)
public:
    explicit TControl(TComponent *AOwner = nullptr);
    ~TControl() override;
    // Leaves the parent while the control is still whole.
    void BeforeDestruction() override;
    static void Publish(TClassPublisher &p);

    TWinControl *Parent() const { return FParent; }
    // Raises EInvalidOperation when the new parent is the control itself or one of its children.
    virtual void SetParent(TWinControl *AParent);
    bool HasParent() const override { return true; }
    TComponent *GetParentComponent() const override;
    void SetParentComponent(TComponent *Value) override;

    // The control's text: Caption and Text are the same value. A change performs CM_TEXTCHANGED.
    String Caption() const { return FText; }
    void SetCaption(const String &Value) { SetText(Value); }
    String Text() const { return FText; }
    void SetText(const String &Value);
    // The font is owned; setting it copies the given font. A change performs CM_FONTCHANGED.
    TFont *Font() const { return FFont; }
    void SetFont(TFont *Value);
    TColor Color() const { return FColor; }
    void SetColor(TColor Value);
    String Hint() const { return FHint; }
    void SetHint(const String &Value) { FHint = Value; }
    bool Visible() const { return FVisible; }
    void SetVisible(bool Value);
    bool Enabled() const { return FEnabled; }
    void SetEnabled(bool Value);
    int Left() const { return FLeft; }
    void SetLeft(int Value) { SetBounds(Value, FTop, FWidth, FHeight); }
    int Top() const { return FTop; }
    void SetTop(int Value) { SetBounds(FLeft, Value, FWidth, FHeight); }
    int Width() const { return FWidth; }
    void SetWidth(int Value) { SetBounds(FLeft, FTop, Value, FHeight); }
    int Height() const { return FHeight; }
    void SetHeight(int Value) { SetBounds(FLeft, FTop, FWidth, Value); }
    virtual void SetBounds(int ALeft, int ATop, int AWidth, int AHeight);

    TNotifyEvent OnClick;

    // The replaceable message handler (default: WndProc). Perform runs it synchronously and
    // returns the message's result.
    TWndMethod WindowProc;
    LRESULT Perform(UINT Msg, WPARAM WParam = 0, LPARAM LParam = 0);
    // Repaints when there is something to paint (nothing without a window).
    virtual void Invalidate() {}

protected:
    virtual void WndProc(TMessage &Message);
    // Messages nobody handled: result 0 without a window.
    virtual void DefaultHandler(TMessage &Message);
    void FontChanged(TObject *Sender);

private:
    friend class TWinControl;
    TWinControl *FParent = nullptr;
    String FText;
    String FHint;
    TFont *FFont;
    TColor FColor = clWindow;
    bool FVisible = true;
    bool FEnabled = true;
    int FLeft = 0, FTop = 0, FWidth = 0, FHeight = 0;
};

// A control painted by its parent.
class TGraphicControl : public TControl {
    VCL_CLASS(TGraphicControl, TControl)
public:
    using TControl::TControl;
};

// A control that holds other controls, in order (later: with a window of its own).
class TWinControl : public TControl {
    VCL_CLASS(TWinControl, TControl)
public:
    using TControl::TControl;
    // Frees the child controls, then itself.
    void BeforeDestruction() override;

    int ControlCount() const { return (int)FControls.size(); }
    // Raises EListError "List index out of bounds (%d)".
    TControl *Controls(int Index) const;
    void InsertControl(TControl *AControl);
    void RemoveControl(TControl *AControl);
    // True for the control itself or any control below it.
    bool ContainsControl(const TControl *AControl) const;
    bool HandleAllocated() const { return false; }

private:
    std::vector<TControl *> FControls;
};

class TCustomControl : public TWinControl {
    VCL_CLASS(TCustomControl, TWinControl)
public:
    using TWinControl::TWinControl;
};

// Forms and scroll boxes.
class TScrollingWinControl : public TWinControl {
    VCL_CLASS(TScrollingWinControl, TWinControl)
public:
    using TWinControl::TWinControl;
};

class TScrollBox : public TScrollingWinControl {
    VCL_CLASS(TScrollBox, TScrollingWinControl)
public:
    using TScrollingWinControl::TScrollingWinControl;
};

class TCustomForm : public TScrollingWinControl {
    VCL_CLASS(TCustomForm, TScrollingWinControl)
public:
    using TScrollingWinControl::TScrollingWinControl;
};

class TForm : public TCustomForm {
    VCL_CLASS(TForm, TCustomForm)
public:
    using TCustomForm::TCustomForm;
};

// The form a control sits on (walking parents), or nullptr.
TCustomForm *GetParentForm(TControl *Control);
