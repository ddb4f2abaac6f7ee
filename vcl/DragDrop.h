// The drag manager: one drag at a time, started by BeginDrag (or a press on a control whose
// DragMode is dmAutomatic), carried by a hidden window that holds the mouse capture. Targets hear
// of it through CM_DRAG (enter, move, leave, drop, cancel); Esc, the right button or a lost
// capture cancel it.
#pragma once
#include "Controls.h"

// What is dragged. A drag of a control uses a TDragControlObjectEx unless OnStartDrag supplies an
// object of its own (which the caller keeps).
class TDragObject : public TObject {
    VCL_CLASS(TDragObject, TObject)
public:
    // The cursor at (X, Y) of the target: crDrag when accepted, crNoDrop otherwise.
    virtual TCursor GetDragCursor(bool Accepted, int X, int Y);
    // The image list whose drag image follows the mouse, or nullptr.
    virtual TDragImageList *GetDragImages() { return nullptr; }
    // Hide and show the drag image (while a target repaints under it).
    virtual void HideDragImage();
    virtual void ShowDragImage();
    // The drag ended: Target is the control dropped on (nullptr when cancelled), X and Y its
    // client coordinates.
    virtual void Finished(TObject *Target, int X, int Y, bool Accepted);

    TPoint DragPos() const { return FDragPos; }
    TControl *DragTarget() const { return FDragTarget; }
    // Client coordinates of the mouse in DragTarget.
    TPoint DragTargetPos() const { return FDragTargetPos; }
    bool Cancelling() const { return FCancelling; }
    bool Dropped() const { return FDropped; }
    // The window holding the mouse capture during the drag.
    HWND DragHandle() const { return FDragHandle; }

private:
    friend struct TDragManager;
    TPoint FDragPos, FDragTargetPos;
    TControl *FDragTarget = nullptr;
    HWND FDragHandle = nullptr;
    bool FCancelling = false;
    bool FDropped = false;
};

class TBaseDragControlObject : public TDragObject {
    VCL_CLASS(TBaseDragControlObject, TDragObject)
public:
    explicit TBaseDragControlObject(TControl *AControl = nullptr) : FControl(AControl) {}
    TControl *Control() const { return FControl; }
    void SetControl(TControl *Value) { FControl = Value; }
    // Hands the end to the control (DoEndDrag).
    void Finished(TObject *Target, int X, int Y, bool Accepted) override;

private:
    TControl *FControl;
};

// A drag of a control: its DragCursor and drag images.
class TDragControlObject : public TBaseDragControlObject {
    VCL_CLASS(TDragControlObject, TBaseDragControlObject)
public:
    using TBaseDragControlObject::TBaseDragControlObject;
    TCursor GetDragCursor(bool Accepted, int X, int Y) override;
    TDragImageList *GetDragImages() override;
};

// Freed by the drag manager when the drag ends.
class TDragControlObjectEx : public TDragControlObject {
    VCL_CLASS(TDragControlObjectEx, TDragControlObject)
public:
    using TDragControlObject::TDragControlObject;
};

// Named by the docking events; nothing docks.
class TDragDockObject : public TBaseDragControlObject {
    VCL_CLASS(TDragDockObject, TBaseDragControlObject)
public:
    using TBaseDragControlObject::TBaseDragControlObject;
};

// The control being dragged (also while the threshold is not yet passed), or nullptr.
TControl *DragControl();
// The running drag's object once the drag started, or nullptr.
TDragObject *DragObject();
// Called while a control is freed: a drag of it is cancelled, a target forgotten.
void DragControlFreed(TControl *Control);
