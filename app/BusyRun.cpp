#include "app/BusyRun.h"

#include <windowsx.h>

#include <exception>

#include "framework/base/MessageQueue.h"
#include "framework/ui/Forms.h"

namespace kelnor {

KELNOR_IMPLEMENT(ERunStopped, EAbort)

namespace {

struct TRunState {
  int depth = 0;
  bool stopping = false;
  bool closeAfter = false;
  DWORD lastPump = 0;
  TRunWindow window;
};

TRunState& State() {
  static TRunState state;
  return state;
}

// Often enough for the progress and the paints to look smooth, seldom
// enough that a run of thousands of small files does not spend its time
// asking for messages.
constexpr DWORD kPumpInterval = 25;

}  // namespace

TBusyRun::TBusyRun() {
  TRunState& s = State();
  if (s.depth++ == 0) {
    s.stopping = false;
    s.closeAfter = false;
    // The first pump of a run looks at once.
    s.lastPump = ::GetTickCount() - kPumpInterval;
  }
}

TBusyRun::~TBusyRun() {
  TRunState& s = State();
  if (--s.depth > 0) return;
  const bool close = s.closeAfter;
  s.stopping = false;
  s.closeAfter = false;
  // The close the user asked for during the run: through the message loop,
  // after what the run's caller still does.
  if (close && s.window.Close) {
    if (HWND w = s.window.CloseButtonWindow ? GetAncestor(s.window.CloseButtonWindow(), GA_ROOT) : nullptr)
      PostMessageA(w, WM_CLOSE, 0, 0);
    else
      s.window.Close();
  }
}

bool TBusyRun::Running() { return State().depth > 0; }

bool TBusyRun::Stopping() { return State().stopping; }

void TBusyRun::StopAndClose() {
  TRunState& s = State();
  if (s.depth == 0) return;
  s.stopping = true;
  s.closeAfter = true;
}

void TBusyRun::SetWindow(const TRunWindow& window) { State().window = window; }

void TBusyRun::TakeCloseRequest() {
  const TRunWindow& w = State().window;
  if (!w.CloseButtonWindow || !w.IsCloseButtonAt || !w.Close) return;
  HWND button = w.CloseButtonWindow();
  MSG m;
  if (!button || !PeekMessageA(&m, button, WM_LBUTTONDOWN, WM_LBUTTONDOWN, PM_NOREMOVE)) return;
  if (!w.IsCloseButtonAt(POINT{GET_X_LPARAM(m.lParam), GET_Y_LPARAM(m.lParam)})) return;
  PeekMessageA(&m, button, WM_LBUTTONDOWN, WM_LBUTTONDOWN, PM_REMOVE);
  w.Close();
}

void TBusyRun::Pump() {
  TRunState& s = State();
  const DWORD now = ::GetTickCount();
  if (!s.stopping && now - s.lastPump >= kPumpInterval) {
    s.lastPump = now;
    TakeCloseRequest();
    // Everything but the keys and the mouse.
    MSG msg;
    bool wide = false;
    while (!s.stopping && TakeMessage(msg, PM_REMOVE | PM_QS_SENDMESSAGE | PM_QS_POSTMESSAGE | PM_QS_PAINT, wide)) {
      if (msg.message == WM_QUIT) {
        // As the application's own loop takes it.
        if (Application)
          Application->SetTerminated(true);
        else
          PostQuitMessage(static_cast<int>(msg.wParam));
        break;
      }
      TranslateMessage(&msg);
      DispatchTakenMessage(msg, wide);
    }
  }
  if (s.stopping) throw ERunStopped("De bewerking is afgebroken");
}

void TBusyRun::PumpBetweenSteps() {
  if (std::uncaught_exceptions() > 0) return;
  TBusyRun run;  // part of the run when one is on
  try {
    Pump();
  } catch (ERunStopped&) {
  }
}

}  // namespace kelnor
