// The application's hint window as the display shows it: waited for under
// the real pointer, and its text read off the frame buffer.
#pragma once

#include <windows.h>

#include <string>

#include "framework/ui/Forms.h"
#include "tests/common/RealInput.h"
#include "tests/common/RootPicture.h"
#include "tests/common/RootShot.h"
#include "tests/common/TextInk.h"

namespace kelnor::test {

// For a block: hints come soon and stay up however long a busy display
// takes to settle; at its end the pointer is parked, the hint cancelled and
// the pauses put back.
class TQuickHintPauses {
 public:
  TQuickHintPauses() : pause_(kelnor::Application->HintPause()), hidePause_(kelnor::Application->HintHidePause()) {
    kelnor::Application->SetHintPause(50);
    kelnor::Application->SetHintHidePause(600000);
  }
  ~TQuickHintPauses() {
    ParkPointer();
    kelnor::Application->CancelHint();
    kelnor::Application->SetHintPause(pause_);
    kelnor::Application->SetHintHidePause(hidePause_);
  }
  TQuickHintPauses(const TQuickHintPauses&) = delete;
  TQuickHintPauses& operator=(const TQuickHintPauses&) = delete;

 private:
  int pause_, hidePause_;
};

// The application's hint window once it shows (with the caption wanted,
// where one is given), else nullptr.
inline kelnor::THintWindow* WaitForShownHint(const std::wstring& caption = std::wstring()) {
  kelnor::THintWindow* window = nullptr;
  const bool shown = PumpUntil([&] {
    window = kelnor::Application->HintWindow();
    return window && window->HandleAllocated() && IsWindowVisible(window->Handle()) &&
           (caption.empty() || window->WideCaption() == caption);
  });
  return shown ? window : nullptr;
}

// The hint window's client read off the frame buffer (saved as file in
// the working folder): the ink set beside the letters it should show and
// beside a misreading. A picture that could not be had reads as no ink.
inline TTextReading ReadHintOnScreen(kelnor::THintWindow* window, const char* file, const std::wstring& letters,
                                     const std::wstring& misread) {
  WaitForScreenToSettle();
  RECT box;
  GetClientRect(window->Handle(), &box);
  MapWindowPoints(window->Handle(), nullptr, reinterpret_cast<POINT*>(&box), 2);
  InflateRect(&box, -1, -1);
  TRootPicture shot(file);
  if (!shot.Ok()) return TTextReading{};
  return ReadText([&](int x, int y) { return shot.AtScreen(POINT{x, y}); }, box, window->Font(), letters, misread);
}

}  // namespace kelnor::test
