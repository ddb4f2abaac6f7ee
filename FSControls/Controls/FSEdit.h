// Skinned single-line edits over the system EDIT control. The system keeps editing the text; the
// control paints its border from a skin item ("Edit"), shows the skin's frame picture (or the
// parent) behind the text while the edit is not being typed in, renders itself (masked passwords
// included) for WM_PRINT, and TFSButtonEdit adds a browse button in the non-client area at the
// right edge ("ButtonEdit").
//
// Skin item parts: frame 0, button body 1, button glyph 2; an item whose part 0 is a "Button" of
// more than two states and whose part 2 has fewer than three states (or is named "Frame") lays
// them out button first: frame 2, body 0, glyph 1.
#pragma once
#include "ControlSkin.h"
#include "FSCommon.h"
#include "StdCtrls.h"

class TFSCustomEdit : public TCustomEdit {
    VCL_CLASS(TFSCustomEdit, TCustomEdit)
public:
    explicit TFSCustomEdit(TComponent *AOwner = nullptr) : TFSCustomEdit(AOwner, L"Edit") {}
    ~TFSCustomEdit() override;

    // An item name; a part id given with it ("Edit(2)") is dropped. A different name applies the
    // skin again.
    TSkinName SkinName() const { return FSkinItemName; }
    void SetSkinName(const TSkinName &Value);
    TColor BorderColor() const { return FBorderColor; }
    void SetBorderColor(TColor Value);
    // Re-creates the window (ES_LEFT, ES_RIGHT, ES_CENTER); the text and selection stay.
    TAlignment Alignment() const { return FAlignment; }
    void SetAlignment(TAlignment Value);
    // Digits only (ES_NUMBER); re-creates the window.
    bool NumberOnly() const { return FNumberOnly; }
    void SetNumberOnly(bool Value);
    bool Transparent() const { return FTransparent; }
    void SetTransparent(bool Value);

    TSkinItem *SkinItem() const { return FSkinItem; }
    bool ButtonFirstLayout() const { return FButtonFirstLayout; }
    bool ButtonLook() const { return FButtonLook; }
    bool Pressed() const { return FPressed; }
    int NCBorderX() const { return FNCBorderX; }
    int NCBorderY() const { return FNCBorderY; }
    // The frame, button body and glyph parts of the item (by the layout), or nullptr.
    TSkinItemPart *FramePart() const;
    TSkinItemPart *ButtonBodyPart() const;
    TSkinItemPart *ButtonGlyphPart() const;
    // The part applied to the control: 0, or 2 when part 0 is a "Button" of more than two states in
    // an item of at least three parts (this rule and the layout rule differ for some items).
    TSkinItemPart *AppliedPart() const;
    // Decides the layout for an item (nullptr: false).
    static bool IsButtonFirstLayout(TSkinItem *Item);

protected:
    void CreateParams(TCreateParams &Params) override;
    void CreateWnd() override;
    void Dispatch(TMessage &Message) override;
    void Loaded() override;
    // The client through PaintClient.
    void PaintWindow(HDC DC) override;

    // Additions to the non-client area (the button of TFSCustomButtonEdit), on Canvas in window
    // coordinates.
    virtual void PaintNonClientExtra(TCanvas *Canvas);
    // The client area painted into DC (client coordinates): the system edit, and the focus
    // rectangle of the button look.
    virtual void PaintClient(HDC DC);

    void ApplySkin();
    // HadItem: the edit had a skin item before; a change of presence re-creates the window.
    void ApplySkin(bool HadItem);
    void SetButtonLook(bool Value) { FButtonLook = Value; }
    void SetPressed(bool Value);
    // Invalidates the whole window, non-client area included (Erase: with erasing; Now: at once).
    void RedrawFrame(bool Erase = false, bool Now = false);
    // The painting routine on DC (window coordinates when DrawFrame, else client coordinates).
    void PaintEdit(HDC DC, bool DrawFrame, bool DrawClient);
    void DrawFrame(TCanvas *Canvas, const TRect &R);
    // The frame part's state decides; nullptr draws the system frame.
    bool Skinned() const;
    bool SkinnedFrame() const;
    TControlCanvas *EditCanvas() const { return FEditCanvas; }

private:
    void NCPaint(TMessage &Message);
    void Print(TMessage &Message);
    void CtlColor(TMessage &Message);
    void NCCalcSize(TMessage &Message);
    void AutoHeight();

    TSkinItem *FSkinItem = nullptr;
    String FSkinItemName = L"Edit";
    bool FButtonFirstLayout = false;
    TControlCanvas *FEditCanvas;
    bool FTransparent = false;
    TAlignment FAlignment = taLeftJustify;
    bool FButtonLook = false;
    bool FNumberOnly = false;
    bool FPressed = false;
    TColor FBorderColor = clWindowFrame;
    String FMaskedText;
    int FNCBorderX = 0, FNCBorderY = 0;

protected:
    // ItemName: the default skin item, applied at once.
    TFSCustomEdit(TComponent *AOwner, const String &ItemName);
    // NCCALCSIZE's client rectangle after the border (the button edit takes its width off).
    virtual void AdjustNCClient(RECT &Client) { (void)Client; }
};

class TFSCustomButtonEdit : public TFSCustomEdit {
    VCL_CLASS(TFSCustomButtonEdit, TFSCustomEdit)
public:
    explicit TFSCustomButtonEdit(TComponent *AOwner = nullptr);

    TNotifyEvent OnButtonClick;
    TMouseEvent OnButtonMouseDown;
    TMouseEvent OnButtonMouseUp;

    // Over the button (the whole control in ButtonMode).
    bool ButtonHot() const { return FButtonHot; }
    bool ButtonPressed() const { return FButtonPressed; }
    int ButtonWidth() const { return FButtonWidth; }
    // Recomputes the frame.
    void SetButtonWidth(int Value);
    // The whole control acts as the button: every point hits it, no caret, AutoSelect off.
    bool ButtonMode() const { return FButtonMode; }
    void SetButtonMode(bool Value);
    String ButtonCaption() const { return FButtonCaption; }
    void SetButtonCaption(const String &Value);

    // The button's rectangle: screen coordinates with Screen, else window coordinates.
    TRect ButtonRect(bool Screen) const;
    // The skinned face inside it (ButtonWidth wide at its right edge).
    TRect FaceRect(bool Screen) const;
    // OnButtonClick.
    virtual void ButtonClick();

protected:
    void Dispatch(TMessage &Message) override;
    void KeyDown(WORD &Key, TShiftState Shift) override;
    void PaintNonClientExtra(TCanvas *Canvas) override;
    void AdjustNCClient(RECT &Client) override;

private:
    void SetButtonHot(bool Value);
    void SetButtonPressed(bool Value);
    // The button's screen rectangle, or the window's in ButtonMode.
    TRect HotRect() const;
    void ButtonStateChanged(bool Now);

    bool FButtonHot = false;
    bool FButtonPressed = false;
    int FButtonWidth = 20;
    bool FButtonMode = false;
    String FButtonCaption;
};

class TFSEdit : public TFSCustomEdit {
    VCL_CLASS(TFSEdit, TFSCustomEdit)
public:
    using TFSCustomEdit::TFSCustomEdit;
    static void Publish(TClassPublisher &p);
};

class TFSButtonEdit : public TFSCustomButtonEdit {
    VCL_CLASS(TFSButtonEdit, TFSCustomButtonEdit)
public:
    using TFSCustomButtonEdit::TFSCustomButtonEdit;
    static void Publish(TClassPublisher &p);
};
