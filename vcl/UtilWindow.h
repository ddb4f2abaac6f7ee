// Hidden helper windows whose messages go to a method (timers, the drag capture, the owner of
// pop-up menus).
#pragma once
#include "Controls.h"

// Makes a hidden top-level window on the calling thread; each message goes to Method, which calls
// DefaultUtilWindowProc for what it does not handle. Exceptions go to the application.
HWND AllocateHWnd(const TWndMethod &Method);
// Destroys the window (also allowed from inside its own method); nullptr does nothing.
void DeallocateHWnd(HWND Wnd);
// The default handling (DefWindowProc) of the message the helper window's method is handling.
void DefaultUtilWindowProc(TMessage &Message);
