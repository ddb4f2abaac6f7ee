// A picture control (TImage) and the window timer (TTimer).
#pragma once
#include "Controls.h"

// Shows a picture: at its size (optionally centred), or stretched over the control (optionally
// keeping its proportions). AutoSize takes the picture's size along the sides it is not aligned to.
class TImage : public TGraphicControl {
    VCL_CLASS(TImage, TGraphicControl)
public:
    explicit TImage(TComponent *AOwner = nullptr);
    ~TImage() override;
    static void Publish(TClassPublisher &p);

    TPicture *Picture() const { return FPicture; }
    void SetPicture(TPicture *Value) { FPicture->Assign(Value); }
    bool Stretch() const { return FStretch; }
    void SetStretch(bool Value);
    bool Center() const { return FCenter; }
    void SetCenter(bool Value);
    bool Proportional() const { return FProportional; }
    void SetProportional(bool Value);
    // The picture is drawn with its transparency (bitmaps: their transparent colour).
    bool Transparent() const { return FTransparent; }
    void SetTransparent(bool Value);
    // Where the picture is drawn in the client area.
    TRect DestRect();

protected:
    void Paint() override;
    bool CanAutoSize(int &NewWidth, int &NewHeight) override;

private:
    void PictureChanged(TObject *Sender);
    TPicture *FPicture;
    bool FStretch = false;
    bool FCenter = false;
    bool FProportional = false;
    bool FTransparent = false;
};

// Raises OnTimer every Interval milliseconds while Enabled. The timer may be freed, with its owner,
// from inside its own OnTimer. Its window timer goes through the timer seam (StartWindowTimer).
class TTimer : public TComponent {
    VCL_CLASS(TTimer, TComponent)
public:
    explicit TTimer(TComponent *AOwner = nullptr);
    ~TTimer() override;
    static void Publish(TClassPublisher &p);

    bool Enabled() const { return FEnabled; }
    void SetEnabled(bool Value);
    // 0 stops the timer.
    unsigned Interval() const { return FInterval; }
    void SetInterval(unsigned Value);
    TNotifyEvent OnTimer;

protected:
    virtual void Timer();
    void UpdateTimer();

private:
    friend struct TTimerWindow;
    UINT_PTR FId = 0;
    HWND FWindow = nullptr;
    unsigned FInterval = 1000;
    bool FEnabled = true;
    bool FRunning = false;
};
