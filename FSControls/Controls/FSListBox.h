// The skinned list box: the system list box with skinned non-client scroll bars (an owned
// TNCScrollBar, attached whenever the window is made) and a one-pixel border in BorderColor for
// a flat single border; its print rendering always carries that border.
#pragma once
#include "FSNCScrlbr.h"
#include "StdCtrls.h"

class TFSListBox : public TListBox {
    VCL_CLASS(TFSListBox, TListBox)
public:
    explicit TFSListBox(TComponent *AOwner = nullptr);
    ~TFSListBox() override;
    static void Publish(TClassPublisher &p);

    // The owned scroll bar; assigning copies the other one's settings into it.
    TNCScrollBar *ScrollBar() const { return FScrollBar; }
    void SetScrollBar(TNCScrollBar *Value);
    TColor BorderColor() const { return FBorderColor; }
    // Redraws the window with its frame.
    void SetBorderColor(TColor Value);

protected:
    void CreateWnd() override;
    void Dispatch(TMessage &Message) override;

private:
    void Print(TMessage &Message);

    TNCScrollBar *FScrollBar;
    TColor FBorderColor = clWindowFrame;
};
