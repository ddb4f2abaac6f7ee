// What the small windows read from the converter's settings, with the defaults of a missing
// settings object (the product number 417 and its company word).
#pragma once
#include "ProductConfig.h"

int CurrentProductID();
String CurrentCompanyWord();
String CurrentBrandPage();
