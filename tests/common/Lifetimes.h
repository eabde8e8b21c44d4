// What the lifetime harnesses share: every visible window of the thread
// painted at once (the next paint after something was freed), and the skip
// of a case outside the heap check, where a read of what went is not seen.
#pragma once

#include <windows.h>

#include <gtest/gtest.h>

#include <cstdlib>

#include "framework/ui/Forms.h"

namespace kelnor::test {

inline void PaintThreadWindows() {
  EnumThreadWindows(
      GetCurrentThreadId(),
      [](HWND w, LPARAM) -> BOOL {
        if (IsWindowVisible(w))
          RedrawWindow(w, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_FRAME | RDW_ALLCHILDREN | RDW_UPDATENOW);
        return TRUE;
      },
      0);
  Application->ProcessMessages();
}

}  // namespace kelnor::test

// The harnesses judge under Wine's heap checks (their _heap entries); a
// plain run would only repeat them blind.
#define KELNOR_LIFETIME_ONLY_UNDER_HEAP_CHECK() \
  if (!std::getenv("KELNOR_HEAP_CHECK")) GTEST_SKIP() << "judged under the heap check"
