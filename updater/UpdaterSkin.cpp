/*
 * Points the skin engine at a skin folder under the program and loads its controls document.
 */
#include "UpdaterSkin.h"
#include "SkinEngine.h"
#include "UpdateUtils.h"
#include "UpdaterUtils.h"

bool LoadSkinFolder(const String &Skin)
{
    String skinRoot, folder;
    AppRelativePath2(ReadSkinPath(), Skin, skinRoot, folder);
    if (SkinEngine) {
        SkinEngine->SetSkinFolder(folder);
        SkinEngine->LoadSkinFile(L"Controls");
    }
    // The result depends only on Skin, not on whether an engine exists to load it.
    return !Skin.empty();
}

bool ApplyDefaultSkin() { return LoadSkinFolder(ReadDefSkin()); }
