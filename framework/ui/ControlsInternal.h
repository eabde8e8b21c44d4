// State shared by the control units (Controls.cpp, WinControl.cpp,
// ControlPainting.cpp); for framework/ui only.
#pragma once

#include "framework/ui/Controls.h"

namespace kelnor {

// The control that has the mouse captured, or null.
extern TControl* g_captureControl;

// A control going away leaves the drag in progress (as its source or target).
void DragControlDestroyed(TControl* c);

}  // namespace kelnor
