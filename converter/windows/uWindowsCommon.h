// What the small windows read from the converter's settings, with the defaults of a missing
// settings object (the product number 417 and its company word), and the fitting of their labels.
#pragma once
#include "ProductConfig.h"
#include "StdCtrls.h"

int CurrentProductID();
String CurrentCompanyWord();
String CurrentBrandPage();

// Sizes a one-line label to the width its caption is drawn with, the last glyph's edge included
// (a label sized to DrawText's measure cuts it off under Wine), and keeps it there: AutoSize goes
// off and the label becomes left-justified, its text staying where it was.
void FitLabelToText(TCustomLabel *Label);
