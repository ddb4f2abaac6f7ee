// State painting: image states nine-sliced, centred or tiled by their part's fill mode, shape
// states with GDI pens and brushes, shadows, regions of state images, and the progress painter.
// The drawing members themselves are declared on TSkinItemState (SkinItems.h).
//
//   if (TSkinItemState *s = part->SelectStateEx(Enabled(), hot, down, Focused()))
//       s->Draw(Canvas(), ClientRect(), FSkin.FrameIndex());
#pragma once
#include "SkinItems.h"

// A progress bar from states 0 (rest) and 1 (done) of Part, or a plain framed blue bar without
// them. Position is clamped to Min..Max; a zero or negative range counts as 0 %. With ShowText
// the percentage is centred on Rect, drawn in each share's colours and clipped to that share.
// Nothing is drawn outside Rect; the canvas's font is read, never changed.
void DrawSkinProgress(TCanvas *Canvas, const TRect &Rect, TSkinItemPart *Part, int Position, int Min, int Max,
                      bool ShowText);
// The same on a device context, with Font as the base of the text's font.
void DrawSkinProgressOnDC(HDC DC, TFont *Font, const TRect &Rect, TSkinItemPart *Part, int Position, int Min, int Max,
                          bool ShowText);
// The percentage text of a progress bar ("30%"), with the clamping above.
String SkinProgressText(int Position, int Min, int Max);
