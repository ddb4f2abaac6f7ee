// Common controls of the system's library: the progress bar.
#pragma once
#include "Controls.h"

VCL_ENUM(TProgressBarOrientation, pbHorizontal, pbVertical)
VCL_ENUM(TProgressBarStyle, pbstNormal, pbstMarquee)

// The system progress bar. Max may equal Min (a total not known yet); Position stays within
// Min..Max. The marquee style switches PBS_MARQUEE on the live window and sends PBM_SETMARQUEE.
class TProgressBar : public TWinControl {
    VCL_CLASS(TProgressBar, TWinControl)
public:
    explicit TProgressBar(TComponent *AOwner = nullptr);
    static void Publish(TClassPublisher &p);

    int Min() const { return FMin; }
    void SetMin(int Value);
    int Max() const { return FMax; }
    void SetMax(int Value);
    int Position();
    void SetPosition(int Value);
    int Step() const { return FStep; }
    void SetStep(int Value);
    TProgressBarOrientation Orientation() const { return FOrientation; }
    void SetOrientation(TProgressBarOrientation Value);
    bool Smooth() const { return FSmooth; }
    void SetSmooth(bool Value);
    TProgressBarStyle Style() const { return FStyle; }
    void SetStyle(TProgressBarStyle Value);
    // Milliseconds between the marquee's steps.
    int MarqueeInterval() const { return FMarqueeInterval; }
    void SetMarqueeInterval(int Value);
    // clDefault: the system's colours.
    TColor BarColor() const { return FBarColor; }
    void SetBarColor(TColor Value);
    TColor BackgroundColor() const { return FBackgroundColor; }
    void SetBackgroundColor(TColor Value);

    void StepIt();
    void StepBy(int Delta);

protected:
    void CreateParams(TCreateParams &Params) override;
    void CreateWnd() override;
    void DestroyWnd() override;

private:
    void ApplyRange();
    void ApplyMarquee();
    int Clamp(int Value) const;

    int FMin = 0, FMax = 100, FPosition = 0, FStep = 10;
    int FMarqueeInterval = 10;
    TColor FBarColor = clDefault;
    TColor FBackgroundColor = clDefault;
    TProgressBarOrientation FOrientation = pbHorizontal;
    TProgressBarStyle FStyle = pbstNormal;
    bool FSmooth = false;
};
