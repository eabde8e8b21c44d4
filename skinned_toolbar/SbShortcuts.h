// The process-wide switch that keeps the application's keyboard shortcuts
// from firing for a while, so key combinations reach the focused control.
#pragma once

#include "framework/base/Object.h"
#include "framework/ui/Messages.h"

namespace kelnor {

class TShortCutsProcessor : public TObject {
 public:
  // Hooks the application's main window when the application exists.
  TShortCutsProcessor();
  ~TShortCutsProcessor() override;
  TShortCutsProcessor(const TShortCutsProcessor&) = delete;
  TShortCutsProcessor& operator=(const TShortCutsProcessor&) = delete;
  // While active, the application's key-down and system-command
  // notifications are answered 0 and go no further.
  bool Active() const { return active_; }
  void SetActive(bool v) { active_ = v; }
  // The main-window hook: true when the message was handled here.
  bool MainWindowHook(TMessage& m);

 private:
  bool active_ = false;
  bool hooked_ = false;
};

// The one processor of the process (null outside the unit's lifetime).
TShortCutsProcessor* ShortCutsProcessor();
// Makes the processor at start-up (once) and frees it at the end.
void RegisterShortCutsUnit();

}  // namespace kelnor
