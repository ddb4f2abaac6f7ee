// The balloon beside a newly added encrypted file: a borderless window painted as a speech balloon
// (body with rounded corners and a tail whose point sits on the anchor), a two-line hint, a close
// button and "Don't show this again". It is not modal and ends itself once another window is
// active.
#pragma once
#include "ExtCtrls.h"
#include "FSCheckBox.h"
#include "FSSkinButton.h"
#include "GdiPlusObjects.h"
#include "SkinForm.h"
#include "StdCtrls.h"
#include <array>
#include <memory>

// ---- Geometry (pure) ------------------------------------------------------------------------------

// Body rectangle and tail point in form coordinates: tail up (0, 20, 230, 100) with the point at
// (16, 0); tail down (0, 0, 230, 80) with the point at (16, 100).
struct TBalloonShape {
    TRect Body;
    TPoint Tip;
};
TBalloonShape BalloonShape(bool TailUp);

// Where the form and its controls go for an anchor and a limit (screen points).
struct TBalloonLayout {
    TRect Form;    // screen
    TRect Close;   // client coordinates
    TRect Info;
    TRect Check;
};
// The form is the body's right + 10 wide and the larger of body bottom and tip Y, + 10, high; its
// left puts the tip's X on the anchor; its top puts the tip on the anchor, or the form's bottom on
// the limit when the limit lies above the anchor. CloseSize, InfoSize, CheckSize: the controls'
// sizes as they are.
TBalloonLayout LayoutBalloon(const TBalloonShape &Shape, const TPoint &Anchor, const TPoint &Limit,
                             const TSize &CloseSize, const TSize &InfoSize, const TSize &CheckSize);

using TOutlinePoints = std::array<TGPPointF, 7>;
// The seven corner points of the outline (body L, T, R, B; tail point X, Y). The tail is a right
// triangle on x = X whose base runs along the body edge towards the middle, as long as the tail
// is high.
TOutlinePoints ComputeOutlinePoints(int L, int T, int R, int B, int X, int Y);
// One figure of lines and 16 x 16 arcs (corners of radius 8) around body and tail into Path; the
// path joins consecutive pieces with straight lines and the figure ends where it began.
void BuildOutline(TGPGraphicsPath &Path, const TRect &Body, const TPoint &Tip);

// Fill and outline colours (COLORREF) by product number; Solid: one colour, no gradient.
struct TBalloonColors {
    COLORREF Top, Bottom, Pen;
    bool Solid;
    TColor Text;   // of the hint and the check box
};
TBalloonColors BalloonColors(int ProductID);
// The fill (the caller frees it): one colour, or a vertical gradient (90 degrees, not angle-scaled)
// from the top colour to the bottom one over the body's left..right and the higher of body top and
// tip to the lower of body bottom and tip.
TGPBrush *BalloonFillBrush(const TBalloonColors &Colors, const TRect &Body, const TPoint &Tip);

// ---- The window ---------------------------------------------------------------------------------------

class TfrmBalloon : public TSkinForm {
    VCL_CLASS(TfrmBalloon, TSkinForm)
public:
    using TSkinForm::TSkinForm;
    static void Publish(TClassPublisher &p);

    TLabel *lblInfo = nullptr;
    TFSSkinButton *btnClose = nullptr;
    TFSCheckBox *cbxCheck = nullptr;
    TTimer *Timer1 = nullptr;

    void FormCreate(TObject *Sender);
    void FormPaint(TObject *Sender);
    void btnCloseClick(TObject *Sender);
    void cbxCheckClick(TObject *Sender);
    void Timer1Timer(TObject *Sender);

    // Fills P from the body and the tip.
    void ComputeOutlinePoints();
    void BuildOutline(TGPGraphicsPath &Path);

    TRect Body;
    TPoint Tip;
    TOutlinePoints P{};
    // The release is posted (the balloon goes once the timer event has returned).
    bool Ending() const { return FEnding; }

private:
    bool FEnding = false;
};

// Creates, places and shows a balloon whose tail points at Anchor (tail up for the first rows of
// the list); the balloon frees itself.
void ShowBalloon(const TPoint &Anchor, const TPoint &Limit, bool TailUp);
