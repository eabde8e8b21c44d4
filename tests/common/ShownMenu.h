// The popup menu a test has opened, as the user sees it.
#pragma once

#include <windows.h>

#include "framework/ui/Controls.h"
#include "toolbar/TBPopup.h"

namespace kelnor::test {

// The menu window on the screen, if one is open.
inline kelnor::TTBPopupWindow* ShownPopupWindow() {
  kelnor::TTBPopupWindow* found = nullptr;
  EnumThreadWindows(
      GetCurrentThreadId(),
      [](HWND wnd, LPARAM p) -> BOOL {
        auto* popup = dynamic_cast<kelnor::TTBPopupWindow*>(kelnor::TWinControl::FindControl(wnd));
        if (popup && IsWindowVisible(wnd)) *reinterpret_cast<kelnor::TTBPopupWindow**>(p) = popup;
        return TRUE;
      },
      reinterpret_cast<LPARAM>(&found));
  return found;
}

}  // namespace kelnor::test
