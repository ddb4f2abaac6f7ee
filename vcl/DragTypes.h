// Types of drag and drop, docking and actions that controls name before their classes are known
// (the drag manager is DragDrop.h, actions are ActnList.h).
#pragma once
#include "Events.h"
#include "GraphicsTypes.h"
#include "Rtti.h"

class TControl;
class TWinControl;
class TDragObject;
class TDragDockObject;
class TDragImageList;
class TBasicAction;
class TControlActionLink;

VCL_ENUM(TDragMode, dmManual, dmAutomatic)
VCL_ENUM(TDragKind, dkDrag, dkDock)
enum TDragState { dsDragEnter, dsDragLeave, dsDragMove };

// What CM_DRAG tells a control (wParam); lParam points to a TDragRec.
enum TDragMessage { dmDragEnter, dmDragLeave, dmDragMove, dmDragDrop, dmDragCancel, dmFindTarget };

struct TDragRec {
    TPoint Pos;                    // screen coordinates
    TDragObject *Source = nullptr;
    TControl *Target = nullptr;
    bool Docking = false;
};

// Source: the dragged control for drags of a control, else the drag object.
using TDragOverEvent =
    TMethod<void(TObject *Sender, TObject *Source, int X, int Y, TDragState State, bool &Accept)>;
using TDragDropEvent = TMethod<void(TObject *Sender, TObject *Source, int X, int Y)>;
using TStartDragEvent = TMethod<void(TObject *Sender, TDragObject *&DragObject)>;
// Target: the control dropped on, nullptr for a cancelled drag.
using TEndDragEvent = TMethod<void(TObject *Sender, TObject *Target, int X, int Y)>;

// Docking events: kept and published, never raised (nothing docks).
using TStartDockEvent = TMethod<void(TObject *Sender, TDragDockObject *&DragObject)>;
using TDockDropEvent = TMethod<void(TObject *Sender, TDragDockObject *Source, int X, int Y)>;
using TDockOverEvent =
    TMethod<void(TObject *Sender, TDragDockObject *Source, int X, int Y, TDragState State, bool &Accept)>;
using TGetSiteInfoEvent =
    TMethod<void(TObject *Sender, TControl *DockClient, TRect &InfluenceRect, TPoint MousePos, bool &CanDock)>;
using TUnDockEvent = TMethod<void(TObject *Sender, TControl *Client, TWinControl *NewTarget, bool &Allow)>;
