// A long run on the window thread (a backup, the listing of an archive, a
// restore) keeps the window painted and its progress moving, but runs no
// user action in between: keys and clicks wait in the queue and are
// handled, in their order, once the run is over. Only a request to close
// the main window is taken during the run; the window asks whether to stop
// the run, and a run that is to stop ends at its next pump with
// ERunStopped, leaving nothing half written.
#pragma once

#include <functional>

#include "framework/base/Exception.h"
#include "framework/base/Strings.h"

namespace kelnor {

// The run was stopped at the user's request (silent in the message loop).
KELNOR_EXCEPTION(ERunStopped, EAbort)

// What the main window tells the runs about itself. Both may be empty.
struct TRunWindow {
  // The window that gets the clicks on the close button, and whether a
  // click at a point of its client area is one.
  std::function<HWND()> CloseButtonWindow;
  std::function<bool(POINT client)> IsCloseButtonAt;
  // Asks the window to close, as its close button does.
  std::function<void()> Close;
};

class TBusyRun {
 public:
  // A run starts; runs inside a run are part of it.
  TBusyRun();
  // The run ends; a close asked for during it comes now.
  ~TBusyRun();
  TBusyRun(const TBusyRun&) = delete;
  TBusyRun& operator=(const TBusyRun&) = delete;

  static bool Running();
  // Paints, timers and the messages programs send; a close request is
  // passed to the window. Raises ERunStopped once the run is to stop.
  static void Pump();
  // A pump between steps that may not be left undone, such as those that
  // end a run or follow it: within a run of its own when none is on, and
  // a stop asked for now stops nothing (the window closes once the run is
  // over). Nothing while an error is on its way out.
  static void PumpBetweenSteps();
  // The user chose to stop the run and close the window afterwards.
  static void StopAndClose();
  static bool Stopping();

  // The main window's part; set once when it is made, cleared when it goes.
  static void SetWindow(const TRunWindow& window);

 private:
  static void TakeCloseRequest();
};

}  // namespace kelnor
