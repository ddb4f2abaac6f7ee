// The skinned progress bar: a windowless bar painted by the skin's progress painter from states
// 0 (rest) and 1 (done) of its part, or as a plain framed bar without them. Every effective change
// of Position, Min or Max fires OnChange once.
#pragma once
#include "ControlSkin.h"

class TFSProgressBar : public TGraphicControl {
    VCL_CLASS(TFSProgressBar, TGraphicControl)
public:
    explicit TFSProgressBar(TComponent *AOwner = nullptr);
    static void Publish(TClassPublisher &p);

    TSkinName SkinName() const { return FormatSkinName(FSkinItemName, FSkinPartId); }
    void SetSkinName(const TSkinName &Value);
    int Max() const { return FMax; }
    // A value not above Min becomes Min + 1; Position is lowered to the new Max.
    void SetMax(int Value);
    int Min() const { return FMin; }
    // Accepted as given (also at or above Max); Position is raised to the new Min.
    void SetMin(int Value);
    int Position() const { return FPosition; }
    // Clamped to Min..Max (Min wins when Min is above Max).
    void SetPosition(int Value);
    bool Transparent() const { return FTransparent; }
    void SetTransparent(bool Value);
    bool ShowPercent() const { return FShowPercent; }
    void SetShowPercent(bool Value);
    TSkinItemPart *SkinItemPart() const { return FSkinItemPart; }

    TNotifyEvent OnChange;

protected:
    void Dispatch(TMessage &Message) override;
    void Loaded() override;
    void Paint() override;
    void ApplySkin();
    virtual void Change();

private:
    TSkinItemPart *FSkinItemPart = nullptr;
    int FSkinPartId = 0;
    String FSkinItemName = L"ProgressBar";
    int FMax = 100;
    int FMin = 0;
    int FPosition = 0;
    bool FTransparent = true;
    bool FShowPercent = false;
};
