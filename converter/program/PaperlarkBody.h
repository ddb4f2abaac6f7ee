// Pieces of the program body that tests reach.
#pragma once
#include "SysUtils.h"

// An existing file whose extension is ".pdf" in any case.
bool IsSingleFileArgument(const String &Argument);
// The first instance's window (by caption, any class): restored when minimised, brought forward.
// False when there is none.
bool ActivateFirstInstance(const String &Title);
// Points the conversion core's text and language ends at the translator. Runs before the units
// start: the settings compose the title from the language's "AppName".
void LinkTranslator();
