/*
 * Drives a component's periodic event from a message-only window. Each timer creates its window in
 * the constructor and stores its own pointer there; the setters stop or restart the system timer,
 * and WM_TIMER comes back through the window procedure to the handler.
 */
#include "framework/ui/ExtCtrls.h"

#include "framework/ui/Forms.h"

namespace kelnor {

KELNOR_IMPLEMENT(TTimer, TComponent)

namespace {
const wchar_t kTimerClass[] = L"KelnorTimerWindow";
}

TTimer::TTimer(TComponent* owner) : TComponent(owner) {
  HINSTANCE inst = GetModuleHandleW(nullptr);
  WNDCLASSW wc{};
  if (!GetClassInfoW(inst, kTimerClass, &wc)) {
    wc.lpfnWndProc = &TTimer::TimerWndProc;
    wc.hInstance = inst;
    wc.lpszClassName = kTimerClass;
    RegisterClassW(&wc);
  }
  window_ = CreateWindowExW(0, kTimerClass, L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, inst, nullptr);
  if (window_) SetWindowLongPtrA(window_, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
}

TTimer::~TTimer() {
  enabled_ = false;
  if (window_) {
    KillTimer(window_, 1);
    SetWindowLongPtrA(window_, GWLP_USERDATA, 0);
    DestroyWindow(window_);
  }
}

LRESULT CALLBACK TTimer::TimerWndProc(HWND wnd, UINT msg, WPARAM wp, LPARAM lp) {
  if (msg == WM_TIMER) {
    auto* t = reinterpret_cast<TTimer*>(GetWindowLongPtrA(wnd, GWLP_USERDATA));
    if (t) {
      try {
        t->Timer();
      } catch (...) {
        // An exception must not unwind through the window procedure into the system, so it ends
        // here.
        if (Application) Application->HandleException(t);
      }
    }
    return 0;
  }
  return DefWindowProcW(wnd, msg, wp, lp);
}

void TTimer::Timer() {
  // A WM_TIMER already queued survives KillTimer, so the state is checked again.
  if (enabled_ && onTimer_) onTimer_(this);
}

void TTimer::UpdateTimer() {
  if (!window_) return;
  // Restarting begins a new full period; without a handler or with interval 0 the timer stays
  // stopped.
  KillTimer(window_, 1);
  if (enabled_ && interval_ != 0 && onTimer_) {
    if (!SetTimer(window_, 1, interval_, nullptr)) throw EOutOfResources("Not enough timers available");
  }
}

void TTimer::SetEnabled(bool v) {
  if (v == enabled_) return;
  enabled_ = v;
  UpdateTimer();
}

void TTimer::SetInterval(unsigned v) {
  if (v == interval_) return;
  interval_ = v;
  UpdateTimer();
}

void TTimer::SetOnTimer(const TNotifyEvent& e) {
  onTimer_ = e;
  UpdateTimer();
}

}  // namespace kelnor
