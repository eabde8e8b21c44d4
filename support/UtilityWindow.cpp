/*
 * Gives an object a hidden window whose messages reach a handler function. The constructor makes
 * the window from a class registered on first use, stores the object in its user data and swaps in
 * WndProc, which looks the object up there for each message. The destructor undoes both before the
 * window goes.
 */
#include "support/UtilityWindow.h"

#include "framework/ui/Forms.h"

namespace kelnor {

namespace {
const wchar_t kClassName[] = L"KelnorUtilWindow";

void RegisterUtilityClass() {
  static bool registered = false;
  if (registered) return;
  WNDCLASSW wc{};
  wc.lpfnWndProc = DefWindowProcW;
  wc.hInstance = GetModuleHandleW(nullptr);
  wc.lpszClassName = kClassName;
  RegisterClassW(&wc);
  registered = true;
}
}  // namespace

TUtilityWindow::TUtilityWindow(THandler handler) : handler_(std::move(handler)) {
  RegisterUtilityClass();
  // A hidden top-level window: never shown, so it costs nothing to make.
  handle_ = CreateWindowExW(WS_EX_TOOLWINDOW, kClassName, L"", WS_POPUP, 0, 0, 0, 0, nullptr, nullptr,
                            GetModuleHandleW(nullptr), nullptr);
  if (handle_) {
    // Stored before WndProc is installed, so WndProc finds its object from the first message on.
    SetWindowLongPtrA(handle_, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
    SetWindowLongPtrW(handle_, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&TUtilityWindow::WndProc));
  }
}

TUtilityWindow::~TUtilityWindow() {
  if (handle_) {
    // Put back first, so the messages DestroyWindow sends no longer reach the handler.
    SetWindowLongPtrW(handle_, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&DefWindowProcW));
    SetWindowLongPtrA(handle_, GWLP_USERDATA, 0);
    DestroyWindow(handle_);
  }
}

LRESULT CALLBACK TUtilityWindow::WndProc(HWND wnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  auto* self = reinterpret_cast<TUtilityWindow*>(GetWindowLongPtrA(wnd, GWLP_USERDATA));
  if (!self || !self->handler_) return DefWindowProcW(wnd, msg, wParam, lParam);
  TMessage m{msg, wParam, lParam, 0};
  try {
    if (self->handler_(m)) return m.Result;
  } catch (...) {
    // An exception must not unwind into Windows, so it ends here and the message answers 0.
    if (Application) Application->HandleException(nullptr);
    return 0;
  }
  return DefWindowProcW(wnd, msg, wParam, lParam);
}

}  // namespace kelnor
