// Links the panel with the push button and nothing else of the skinned controls (the updater's
// pair): the build fails when the panel starts to need another control unit.
#include "FSButton.h"
#include "FSPanel.h"

int main()
{
    auto *panel = Create<TFSPanel>(nullptr);
    auto *button = Create<TFSButton>(panel);
    button->SetParent(panel);
    const int ok = panel->Width() == 185 ? 0 : 1;
    panel->Free();
    return ok;
}
