// The base class of every window of both programs: a form that takes its frame, caption, caption
// buttons, shape and the looks of named child controls from a skin item of the global SkinEngine,
// follows skin reloads (CM_SKINCHANGED), and reads its layout from an XML description beside the
// program, in its "xforms" folder, or embedded in the program.
//
//   class TfrmAbout : public TSkinForm { ... };
//   auto *f = Create<TfrmAbout>(Application);   // EResNotFound "Resource TfrmAbout not found"
//
// Item lookup: an item named after the form's Name wins (and becomes SkinName); else SkinName
// ("SkinForm" by default). Part 0: frame (its Margins the frame widths, Padding the frame drawn
// inside the client area, Shape the window region); 1: caption text; 2-6: icon, restore, minimize,
// maximize, close; 7 and up with a Name and no states: applied to the form's control of that name.
#pragma once
#include "FormBase.h"

class TSkinForm;

// The window region of a skinned form.
class TSkinFormShape : public TPersistent {
    VCL_CLASS(TSkinFormShape, TPersistent)
public:
    explicit TSkinFormShape(TSkinForm *AForm = nullptr) : Form(AForm) {}
    static void Publish(TClassPublisher &p);
    // From another shape or a skin part's shape (its corner size as Value1, Value2); no region update.
    void Assign(TPersistent *Source) override;
    // A new region for a window of Width x Height (the caller owns it), 0 for fstNormal; fstAuto
    // takes State's image region (0 without a state).
    HRGN CreateRegion(TSkinItemState *State, int Width, int Height) const;

    TControlShapeType ShapeType() const { return FShapeType; }
    void SetShapeType(TControlShapeType Value);
    int Value1() const { return FValue1; }
    void SetValue1(int Value);
    int Value2() const { return FValue2; }
    void SetValue2(int Value);

    TSkinForm *Form;

private:
    void Changed();
    int FValue1 = 0, FValue2 = 0;
    TControlShapeType FShapeType = fstNormal;
};

// The part of the skin frame painted inside the client area; -1 on a side paints all of it.
class TExtendFrame : public TPersistent {
    VCL_CLASS(TExtendFrame, TPersistent)
public:
    explicit TExtendFrame(TSkinForm *AForm = nullptr) : Form(AForm) {}
    static void Publish(TClassPublisher &p);
    // From another TExtendFrame or a skin TBorderMargins.
    void Assign(TPersistent *Source) override;
    void Clear();
    bool AllZero() const { return FLeft == 0 && FTop == 0 && FRight == 0 && FBottom == 0; }
    bool AnyFull() const { return FLeft == -1 || FTop == -1 || FRight == -1 || FBottom == -1; }

    int Left() const { return FLeft; }
    int Top() const { return FTop; }
    int Right() const { return FRight; }
    int Bottom() const { return FBottom; }
    void SetLeft(int Value) { SetSide(FLeft, Value); }
    void SetTop(int Value) { SetSide(FTop, Value); }
    void SetRight(int Value) { SetSide(FRight, Value); }
    void SetBottom(int Value) { SetSide(FBottom, Value); }

    TSkinForm *Form;

private:
    void SetSide(int &Field, int Value);
    void Changed();
    int FLeft = 0, FTop = 0, FRight = 0, FBottom = 0;
};

class TSkinForm : public TBaseForm {
    VCL_CLASS(TSkinForm, TBaseForm)
public:
    explicit TSkinForm(TComponent *AOwner = nullptr);
    ~TSkinForm() override;
    // Leaves the skin engine's callbacks before anything of the form goes.
    void BeforeDestruction() override;
    static void Publish(TClassPublisher &p);

    // Applies the item of that name (loading its skin file when needed). With OnlyIfFound a
    // missing item changes nothing and answers false; otherwise the answer is whether the skin
    // is active afterwards.
    bool ApplySkin(const String &ItemName, bool OnlyIfFound);
    TSkinItem *SkinItem() const { return FSkinItem; }

    String SkinName() const { return FSkinName; }
    void SetSkinName(const String &Value);
    // The stored flag, a borderless form, or an ExtendFrame side of -1.
    bool FullSkin() const;
    void SetFullSkin(bool Value);
    TSkinFormShape *FormShape() const { return FFormShape; }
    void SetFormShape(TSkinFormShape *Value) { FFormShape->Assign(Value); }
    TExtendFrame *ExtendFrame() const { return FExtendFrame; }
    void SetExtendFrame(TExtendFrame *Value) { FExtendFrame->Assign(Value); }
    // The skin frame is painted inside the client area (full skin, borderless or extended frame).
    bool FrameInClient() const;
    // The client rectangle less ExtendFrame (window coordinates when InWindow); empty for full skin.
    TRect InnerClientRect(bool InWindow) const;
    bool HasRegion() const { return FHasRegion; }
    // While the form is read, also loads the skin file named after the form.
    void SetName(const String &NewName) override;

    // Called by the shape and the extended frame when they change.
    void UpdateRegion(bool Repaint) override;

    TNotifyEvent OnLoadSkin;

protected:
    void Dispatch(TMessage &Message) override;
    void ReadState(TReader &Reader) override;
    void ScaleControls(int M, int D) override;
    // XML beside the program, then in its "xforms" folder, then the embedded description.
    bool LoadFormData() override;
    void PrepareNCDC(HDC DC, bool ExcludeClient) override;
    void DrawNC() override;
    // The frame state for the activation, then the non-client scroll bars.
    virtual void DrawFrame();
    void Paint() override;
    void LoadSkin() override;
    HRGN GetWindowRegion() override;

private:
    void SkinChanged(TFSSkinEngine *Engine, int Phase);
    void DrawCaption();
    TRect WindowBounds() const;

    TSkinItem *FSkinItem = nullptr;
    String FSkinName = L"SkinForm";
    bool FFullSkin = false;
    bool FHasRegion = false;
    TSkinFormShape *FFormShape;
    TExtendFrame *FExtendFrame;
    bool FInUpdateRegion = false;
    bool FReadingForm = false;
};
