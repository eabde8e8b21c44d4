/*
 * Swallows the application's key-down and system-command notifications while its switch is on, by
 * means of a hook on the application's main window. The registered unit makes the one processor at
 * start-up and frees it at shutdown, and the hook lives exactly as long as the processor.
 */
#include "skinned_toolbar/SbShortcuts.h"

#include "framework/base/Startup.h"
#include "framework/ui/Forms.h"

namespace kelnor {

namespace {
TShortCutsProcessor* g_processor = nullptr;
}

TShortCutsProcessor::TShortCutsProcessor() {
  if (!Application) return;
  Application->HookMainWindow(TWindowHook(this, &TShortCutsProcessor::MainWindowHook));
  hooked_ = true;
}

TShortCutsProcessor::~TShortCutsProcessor() {
  // Only a hook that was really placed is taken out, and the application may already be gone by
  // now.
  if (hooked_ && Application) Application->UnhookMainWindow(TWindowHook(this, &TShortCutsProcessor::MainWindowHook));
}

bool TShortCutsProcessor::MainWindowHook(TMessage& m) {
  if (!active_) return false;
  if (m.Msg != CM_APPKEYDOWN && m.Msg != CM_APPSYSCOMMAND) return false;
  m.Result = 0;
  return true;
}

TShortCutsProcessor* ShortCutsProcessor() { return g_processor; }

void RegisterShortCutsUnit() {
  // After the forms unit: the processor hooks the application's window.
  RegisterUnit(
      "SbShortcuts", urApplication + 30,
      [] {
        if (!g_processor) g_processor = new TShortCutsProcessor;
      },
      [] { FreeAndNil(g_processor); });
}

}  // namespace kelnor
