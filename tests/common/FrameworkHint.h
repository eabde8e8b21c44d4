#pragma once
// The application's hint settings for a screen test of the framework's own
// hint window: hints on, shown soon over the test's main form, and kept up
// until the test has read the screen however long a busy display takes to
// settle. End() puts everything back.
#include "framework/ui/Forms.h"
#include "tests/common/RealInput.h"

namespace kelnor::test {

class TFrameworkHintSettings {
 public:
  void Begin(kelnor::TCustomForm* main) {
    using kelnor::Application;
    savedClass_ = Application->HintWindowClass();
    savedHidePause_ = Application->HintHidePause();
    Application->SetHintWindowClass(kelnor::THintWindow::StaticClass());
    Application->SetMainForm(main);
    Application->SetShowHint(true);
    Application->SetHintPause(50);
    Application->SetHintHidePause(600000);
  }
  void End() {
    using kelnor::Application;
    ParkPointer();
    Application->CancelHint();
    Application->SetMainForm(nullptr);
    Application->SetHintWindowClass(savedClass_);
    Application->SetHintHidePause(savedHidePause_);
  }

 private:
  kelnor::TClass savedClass_ = nullptr;
  int savedHidePause_ = 0;
};

}  // namespace kelnor::test
