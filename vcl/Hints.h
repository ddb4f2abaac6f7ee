// The hint window: a small topmost window that never takes the activation, showing a control's
// hint below the mouse.
#pragma once
#include "Controls.h"

class THintWindow : public TCustomControl {
    VCL_CLASS(THintWindow, TCustomControl)
public:
    explicit THintWindow(TComponent *AOwner = nullptr);
    // Shows Hint in Rect (screen coordinates; the bottom grows by 4), kept on the desktop.
    virtual void ActivateHint(const TRect &Rect, const String &Hint);
    virtual void ActivateHintData(const TRect &Rect, const String &Hint, void *Data);
    // The rectangle (at 0, 0) that shows Hint word-wrapped within MaxWidth.
    virtual TRect CalcHintRect(int MaxWidth, const String &Hint, void *Data);
    // Messages that hide a shown hint: keys, clicks, activation changes and commands.
    virtual bool IsHintMsg(const MSG &Msg);
    // Hides the window (destroys it).
    void ReleaseHandle();

protected:
    void CreateParams(TCreateParams &Params) override;
    void Dispatch(TMessage &Message) override;
    void Paint() override;
};

// The class of the application's hint window (a THintWindow descendant); a unit may replace it.
extern TClass HintWindowClass;
