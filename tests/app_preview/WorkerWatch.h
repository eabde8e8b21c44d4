// What the drawing worker's tests watch: that the window's loop goes on
// while a worker draws, and that a worker's process has ended.
#pragma once

#include <windows.h>

#include "framework/ui/ExtCtrls.h"

namespace kelnor_test {

// A timer of the window's: its handler runs only when the window's loop
// dispatches, so its count shows that the window answered.
struct TLoopTicks {
  TLoopTicks() {
    timer.SetInterval(10);
    timer.SetOnTimer(kelnor::TNotifyEvent([this](kelnor::TObject*) { ++ticks; }));
    timer.SetEnabled(true);
  }
  kelnor::TTimer timer;
  int ticks = 0;
};

inline bool ProcessEnded(DWORD id) {
  HANDLE h = OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, id);
  if (!h) return true;
  DWORD code = 0;
  const bool ended = GetExitCodeProcess(h, &code) && code != STILL_ACTIVE;
  CloseHandle(h);
  return ended;
}

}  // namespace kelnor_test
