// The skinned push button: a windowed button painted from a body part ("Button" by default) and
// an optional glyph part of the skin, or the system push-button face when the skin has no body
// item. It is also a dialog button: Default answers Enter, Cancel answers Esc, and every click
// writes ModalResult into the form that holds it.
//
// The helpers at the top are shared with the other skinned buttons.
#pragma once
#include "ControlSkin.h"
#include "FSCommon.h"
#include "Forms.h"

class TControlSkinFadeAnimator;

// Text shortened by its last word: cut before the last blank or tab, or (without one) by its last
// character, never splitting a surrogate pair.
String CutLastWord(const String &Text);
// DrawText flags of a button's horizontal and vertical alignment.
UINT ButtonAlignmentFlags(TAlignment Alignment, TVerticalAlignment VerticalAlignment);
// A non-empty picture's size (an icon's own bitmap size), else the glyph part's state 0 size, else 0 x 0.
TSize ButtonGlyphSize(TPicture *Glyph, const TControlSkinPart &GlyphPart);
// True for a picture that holds something to draw.
bool PictureHasGraphic(TPicture *Picture);
// A button's Glyph setter: a non-empty Value is copied into Glyph (made first when missing, with
// OnChange bound); an empty one or nullptr clears Glyph and, outside design mode, frees it.
void AssignButtonGlyph(TPicture *&Glyph, TPicture *Value, bool Designing, const TNotifyEvent &OnChange);
// The picture is drawn at (X, Y): a bitmap-like picture of a disabled control through the grey
// GDI+ draw at its own size, anything else (an icon always) by the canvas as it is.
void DrawButtonPicture(TCanvas *Canvas, TPicture *Picture, int X, int Y, bool Enabled);
// Lays a state's font over the canvas font and draws the state at its natural size at (X, Y), at
// the frame of the record's animator (which is pointed at the state first).
void DrawGlyphState(TCanvas *Canvas, TControlSkinPart &GlyphPart, TSkinItemState *State, int X, int Y);

class TFSCustomButton : public TCustomControl {
    VCL_CLASS(TFSCustomButton, TCustomControl)
public:
    explicit TFSCustomButton(TComponent *AOwner = nullptr);
    ~TFSCustomButton() override;

    // The form takes ModalResult (also 0), then OnClick (or the action) runs.
    void Click() override;

    TSkinName SkinName() const { return FSkinPart.GetSkinName(); }
    void SetSkinName(const TSkinName &Value);
    TSkinName GlyphSkinName() const { return FGlyphSkinPart.GetSkinName(); }
    void SetGlyphSkinName(const TSkinName &Value);
    // nullptr once an empty picture was assigned at run time.
    TPicture *Glyph() const { return FGlyph; }
    // A non-empty picture is copied; an empty one (or nullptr) clears the glyph and frees it.
    void SetGlyph(TPicture *Value);
    TFSButtonLayout Layout() const { return FLayout; }
    void SetLayout(TFSButtonLayout Value);
    TAlignment Alignment() const { return FAlignment; }
    void SetAlignment(TAlignment Value);
    TVerticalAlignment VerticalAlignment() const { return FVerticalAlignment; }
    void SetVerticalAlignment(TVerticalAlignment Value);
    int Margin() const { return FMargin; }
    void SetMargin(int Value);
    int Spacing() const { return FSpacing; }
    void SetSpacing(int Value);
    bool DownOffset() const { return FDownOffset; }
    void SetDownOffset(bool Value);
    bool Transparent() const { return FTransparent; }
    void SetTransparent(bool Value);
    bool Default() const { return FDefault; }
    void SetDefault(bool Value);
    bool Cancel() const { return FCancel; }
    void SetCancel(bool Value) { FCancel = Value; }
    TModalResult ModalResult() const { return FModalResult; }
    void SetModalResult(TModalResult Value) { FModalResult = Value; }

    // Enter clicks this button: it has the focus, or took the last left press.
    bool KeyActive() const { return FKeyActive; }
    // The left mouse button or the space bar is down on the button.
    bool Pressed() const { return FPressed; }
    // Hover and press changes repaint only when they can look different: enabled, and no body
    // part (the system face has hot and pressed looks) or a body or glyph part of several states.
    bool RepaintNeeded() const;
    const TControlSkinPart &SkinPart() const { return FSkinPart; }
    const TControlSkinPart &GlyphSkinPart() const { return FGlyphSkinPart; }

protected:
    void Dispatch(TMessage &Message) override;
    void CreateParams(TCreateParams &Params) override;
    void CreateWnd() override;
    void Loaded() override;
    void Paint() override;
    void MouseDown(TMouseButton Button, TShiftState Shift, int X, int Y) override;
    void SetPressed(bool Value);
    void ApplyBodySkin();
    void ApplyGlyphSkin();

private:
    void PaintLook(TCanvas *C, bool Hot, bool Focused);
    void DrawGlyphAt(TCanvas *C, int X, int Y, bool Hot, bool Down, bool Focused);
    void GlyphChanged(TObject *Sender);
    void EraseBackground(TMessage &Message);
    bool AnswersDialogKey(const TMessage &Message) const;

    bool FKeyActive = false;
    bool FDownOffset = true;
    bool FPressed = false;
    TFSButtonLayout FLayout = blGlyphLeft;
    TAlignment FAlignment = taCenter;
    TPicture *FGlyph = nullptr;
    bool FCancel = false;
    bool FDefault = false;
    TModalResult FModalResult = mrNone;
    bool FTransparent = false;
    int FSpacing = 4;
    int FMargin = 4;
    TVerticalAlignment FVerticalAlignment = taVerticalCenter;
    TControlSkinPart FSkinPart;
    TControlSkinPart FGlyphSkinPart;
    TControlSkinFadeAnimator *FFadeAnimator = nullptr;
};

class TFSButton : public TFSCustomButton {
    VCL_CLASS(TFSButton, TFSCustomButton)
public:
    using TFSCustomButton::TFSCustomButton;
    static void Publish(TClassPublisher &p);
};
