// The updater's skin at start-up: the product configuration names the skin folder.
#pragma once
#include "SysUtils.h"

// The program folder + [System] SkinPath ("Skin") + "\" + Skin becomes the skin engine's folder and
// its "Controls" document is loaded. True when Skin is not empty (a missing folder leaves the
// plain look).
bool LoadSkinFolder(const String &Skin);
// LoadSkinFolder with [System] DefSkin ("Default").
bool ApplyDefaultSkin();
