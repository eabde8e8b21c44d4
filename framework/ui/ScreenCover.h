// A cover over a place of the screen: a window that shows what the screen
// showed there when it was made, lies above every other window, lets the
// mouse through and never takes the activation. A form shown beneath it
// paints unseen and appears in one step, whole, when the cover goes.
#pragma once

#include <windows.h>

#include <functional>

namespace kelnor {

class TScreenCover {
 public:
  TScreenCover() = default;
  ~TScreenCover() { Remove(); }
  TScreenCover(const TScreenCover&) = delete;
  TScreenCover& operator=(const TScreenCover&) = delete;

  // Lays the cover over the rectangle (screen coordinates). Due is called
  // when it must go: once the bound (milliseconds) has passed, or when
  // another window of this thread than `keep` is about to be activated (a
  // dialog or message box, which the cover would hide). Due is expected to
  // call Remove. Returns false, with nothing left behind, when any step
  // fails; at most one cover is up at a time.
  bool Cover(const RECT& place, HWND keep, UINT bound, std::function<void()> due);
  // Takes the cover away (nothing when there is none).
  void Remove();
  bool Covering() const { return wnd_ != nullptr; }
  HWND Handle() const { return wnd_; }

 private:
  static LRESULT CALLBACK CoverProc(HWND wnd, UINT msg, WPARAM wp, LPARAM lp);
  static LRESULT CALLBACK ActivationHook(int code, WPARAM wp, LPARAM lp);
  void Due();

  HWND wnd_ = nullptr;
  HWND keep_ = nullptr;
  HHOOK hook_ = nullptr;
  std::function<void()> due_;
};

}  // namespace kelnor
