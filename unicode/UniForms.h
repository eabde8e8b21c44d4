// The application's wide companion: its wide hint and title kept beside the
// ANSI ones, the hint kept in step at idle time, and typed characters above
// 255 delivered to Unicode windows whole.
#pragma once

#include "UniActnList.h"
#include "framework/ui/Forms.h"

namespace kelnor {

class TUniApplication : public TComponent {
  KELNOR_CLASS(TUniApplication, TComponent)
 public:
  TUniApplication();
  ~TUniApplication() override;

  // The long wide hint of the control under the mouse when the
  // application's ANSI hint is its narrowed form, else the companion.
  WideString GetWideHint();
  // Sets the application's ANSI hint in step (which announces it, OnHint).
  void SetWideHint(const WideString& hint);
  WideString GetWideTitle();
  void SetWideTitle(const WideString& title);
  // Idle time: the hint of the control under the mouse becomes the wide
  // hint when the ANSI hint is its narrowed form.
  void SyncHint();
  // Made on the main form by the message hook once a main form exists.
  TControl* IdleControl() const { return idle_; }

 private:
  friend class TUniAppIdleEventControl;
  friend LRESULT CALLBACK WideMessageHook(int code, WPARAM wParam, LPARAM lParam);
  bool MainWindowHook(TMessage& m);
  void CheckMainForm();
  WideString hint_;
  WideString title_;
  bool mainFormChecked_ = false;
  TControl* idle_ = nullptr;
  TWindowHook hook_;
};

// The one companion, from the start of the unit to its end.
extern TUniApplication* UniApplication;

// Unit start and stop: the companion and the thread's message hook.
void StartUniForms();
void StopUniForms();

}  // namespace kelnor
