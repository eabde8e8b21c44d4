// An edit field with text alignment, an optional multi-line mode with
// word wrap, and Enter-key handling.
#pragma once

#include "framework/ui/StdCtrls.h"

namespace kelnor {

class TEditAlign : public TCustomEdit {
  KELNOR_CLASS(TEditAlign, TCustomEdit)
 public:
  explicit TEditAlign(TComponent* owner = nullptr);

  TAlignment Alignment() const { return alignment_; }
  void SetAlignment(TAlignment v);
  // Enter moves the focus to the next control.
  bool ExitOnEnterKey() const { return exitOnEnterKey_; }
  void SetExitOnEnterKey(bool v) { exitOnEnterKey_ = v; }
  // Takes effect when the window is next made.
  bool MultiLine() const { return multiLine_; }
  void SetMultiLine(bool v);
  bool WordWrap() const { return wordWrap_; }
  void SetWordWrap(bool v);
  // Forces the multi-line style, which some systems need for alignment.
  bool OldOS() const { return oldOS_; }
  void SetOldOS(bool v);

  // Removes every carriage return, and the line feed after one.
  void PurgeTextOfCRLF();

 protected:
  void CreateParams(TCreateParams& params) override;
  void KeyPress(char& key) override;
  void DoEnter() override;

 private:
  TAlignment alignment_ = taLeftJustify;
  bool exitOnEnterKey_ = false;
  bool multiLine_ = false;
  bool wordWrap_ = false;
  bool oldOS_ = false;
};

// The text without carriage returns and the line feeds that follow them.
AnsiString PurgeCRLF(const AnsiString& text);

}  // namespace kelnor
