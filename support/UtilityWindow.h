// A hidden window of a non-visual component: it receives the messages
// Windows or the component posts to it and hands them to a handler.
#pragma once

#include <functional>

#include "framework/base/Object.h"

namespace kelnor {

class TUtilityWindow {
 public:
  // The handler sets msg.Result; unhandled messages go to DefWindowProcA
  // when it returns false.
  using THandler = std::function<bool(TMessage& msg)>;
  explicit TUtilityWindow(THandler handler);
  ~TUtilityWindow();
  TUtilityWindow(const TUtilityWindow&) = delete;
  TUtilityWindow& operator=(const TUtilityWindow&) = delete;
  HWND Handle() const { return handle_; }

 private:
  static LRESULT CALLBACK WndProc(HWND, UINT, WPARAM, LPARAM);
  THandler handler_;
  HWND handle_ = nullptr;
};

}  // namespace kelnor
