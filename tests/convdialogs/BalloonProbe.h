// The balloon's probe-pixel table, checked on screen shots taken over a backdrop of one colour
// (the see-through pixels show it).
#pragma once
#include "DialogsTestUtil.h"
#include "uBalloon.h"
#include <string>
#include <vector>

namespace dlg {

// The backdrop's colour (0x00RRGGBB).
constexpr uint32_t kBackdrop = 0x2E8B57;
// A borderless form of kBackdrop covering (40, 40) - (760, 560) of the screen, shown.
TForm *ShowBackdrop();

// Shows a balloon over the backdrop for that edition and tail, waits until it is painted and
// takes its window rectangle from the screen. The balloon stays (the caller ends it).
TfrmBalloon *ShowBalloonAndShoot(int ProductID, bool TailUp, wintest::TShot &Shot);

// Checks every probe of the table on a shot of a balloon (form coordinates); the failures, each
// with its probe's name.
std::vector<std::string> ProbeBalloon(const wintest::TShot &Shot, int ProductID, bool TailUp);

} // namespace dlg
