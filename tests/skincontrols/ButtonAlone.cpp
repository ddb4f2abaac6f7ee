// Links the push button with nothing but its own library: a program that uses only TFSButton
// (the updater) needs no other control unit. Built, not run.
#include "FSButton.h"

int main()
{
    TOwned<TFSButton> button(Create<TFSButton>(nullptr));
    button->SetCaption(L"OK");
    return button->SkinName() == L"Button" ? 0 : 1;
}
