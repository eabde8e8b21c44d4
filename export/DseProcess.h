// The small window an export shows while it runs: an animation, a status
// line, a progress bar and a Cancel button. It stays on top of the program
// but steps back while the user works in another program.
#pragma once

#include "framework/ui/ComCtrls.h"
#include "framework/ui/ExtCtrls2.h"
#include "framework/ui/Forms.h"
#include "framework/ui/StdCtrls.h"

namespace kelnor {

// The system's animation control playing the copy-files clip.
class TDseAnimate : public TWinControl {
  KELNOR_CLASS(TDseAnimate, TWinControl)
 public:
  explicit TDseAnimate(TComponent* owner = nullptr);
  bool Active() const { return active_; }
  void SetActive(bool v);
  int StopFrame() const { return stopFrame_; }
  void SetStopFrame(int v) { stopFrame_ = v; }

 protected:
  void CreateParams(TCreateParams& params) override;
  void CreateWnd() override;

 private:
  bool active_ = false;
  int stopFrame_ = 34;
};

class TfrmDseProcess : public TForm {
  KELNOR_CLASS(TfrmDseProcess, TForm)
 public:
  explicit TfrmDseProcess(TComponent* owner = nullptr);
  ~TfrmDseProcess() override;

  TBevel* Bevel;
  TLabel* lblStatus;
  TProgressBar* ProgressBar;
  TButton* btnCancel;
  TDseAnimate* Animation;

  bool Cancelled = false;

  void btnCancelClick(TObject* Sender);
  void FormClose(TObject* Sender, TCloseAction& Action);
  void FormActivate(TObject* Sender);
  void ApplicationActivated(TObject* Sender);
  void ApplicationDeactivated(TObject* Sender);

 private:
  void FormCreate();
  // Moves the window into or out of the always-on-top band without
  // activating, moving or resizing it.
  void PlaceInTopBand(bool onTop);
  // The application's activation handlers before this window hooked them;
  // they are still called, and come back when the window goes.
  TNotifyEvent savedAppActivate_, savedAppDeactivate_;
};

}  // namespace kelnor
