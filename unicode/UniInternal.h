// Inside the wide text layer only: the window fields the framework keeps
// for its own window procedure, which the layer's Unicode windows stand in for.
#pragma once

#include "framework/ui/Controls.h"

namespace kelnor {

struct WinControlAccess : TWinControl {
  static HWND& Handle(TWinControl* c) { return c->*(&WinControlAccess::handle_); }
  static WNDPROC& DefProc(TWinControl* c) { return c->*(&WinControlAccess::defWndProc_); }
  static bool& Subclassed(TWinControl* c) { return c->*(&WinControlAccess::subclassed_); }
};

// The clock the type-ahead search reads (the clock seam, else the system's).
DWORD UniTicks();

}  // namespace kelnor
