// Character-set identifiers of fonts ("ANSI_CHARSET", "RUSSIAN_CHARSET" ...), as language files
// and skins write them.
#pragma once
#include "SysUtils.h"

// The value of a character-set identifier (any case); false and Charset untouched for other text.
bool IdentToCharset(const String &Ident, int &Charset);
