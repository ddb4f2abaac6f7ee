// TSkinControl: puts an object in front of a window's message stream and paints the window's
// non-client area. A control of ours is hooked by swapping its WindowProc; any other window is
// subclassed through a window property (no generated code).
//
//   BeforeMessage(M)  true: the previous procedure handles M, then AfterMessage(M) runs;
//                     false: M is handled
//   PaintNC(0, 0)     repaints the non-client area through DrawNC
#pragma once
#include "Controls.h"
#include "SkinEngine.h"
#include <memory>

class TSkinControl : public TPersistent {
    VCL_CLASS(TSkinControl, TPersistent)
public:
    explicit TSkinControl(TWinControl *AOwnerControl = nullptr, TFSSkinEngine *AEngine = nullptr);
    // Puts the control's window method or the window's procedure back.
    ~TSkinControl() override;
    TSkinControl(const TSkinControl &) = delete;
    TSkinControl &operator=(const TSkinControl &) = delete;

    // Copies AttachedControl and OwnerControl.
    void Assign(TPersistent *Source) override;
    virtual bool BeforeMessage(TMessage &Message);
    // WM_SETREDRAW keeps Redraw.
    virtual void AfterMessage(TMessage &Message);
    // After WM_NCDESTROY has been handled: a plain window is let go.
    virtual void Detached();
    // Fills R with clBtnFace.
    virtual void PaintBackground(HDC DC, const TRect &R);
    // Once: the owner control's window method is replaced by the dispatcher; the control becomes
    // double-buffered and is invalidated.
    virtual void AttachControl();
    // A plain window's procedure is replaced by the dispatcher (false when the system refuses).
    virtual bool AttachHandle(HWND Wnd);
    // Draws the non-client area through DrawNC; with no DC on the window DC limited to Region
    // (screen coordinates; 0 or 1: everything). Errors are swallowed.
    virtual void PaintNC(HDC DC, HRGN Region);
    // Rect: the window rectangle at (0, 0).
    virtual void DrawNC(HDC DC, const TRect &Rect);

    // The engine given at creation, else the global one.
    TFSSkinEngine *SkinEngineOf() const;

    TFSSkinEngine *Engine;
    TWndMethod SavedWindowProc;
    TWinControl *AttachedControl = nullptr;
    TRect WindowRect;
    HWND Handle = nullptr;
    bool Attached = false;
    bool Redraw = true;
    TWinControl *OwnerControl;

protected:
    // Every message of the attached window.
    void Dispatcher(TMessage &Message);
    // The previous window procedure or method handles Message.
    void CallPrevious(TMessage &Message);
    LRESULT CallPrevious(UINT Msg, WPARAM WParam, LPARAM LParam);
    // Puts the dispatcher in front of Control's window method (once per control).
    void HookControl(TWinControl *Control);
    // Undoes a plain window's subclassing (the old procedure comes back while the window exists).
    void UnhookWindow();
    bool WindowHooked() const { return FSubclass.Attached(); }
    bool IsDispatcher(const TWndMethod &Method) const;

    // False once the object is being destroyed: code that dispatched messages looks before it
    // touches anything of the object again.
    std::shared_ptr<bool> Alive = std::make_shared<bool>(true);

private:
    TWindowSubclass FSubclass;
};
