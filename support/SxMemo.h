// The library's memo: a configurable caret, a maximum number of lines, a
// scroll-only viewer mode without caret, hot tracking of the 3-D border,
// transparency and scroll events.
#pragma once

#include "framework/base/Strings.h"
#include "support/SxCaret.h"
#include "support/SxExStdCtrls.h"

namespace kelnor {

class TSxCustomMemo : public TSxExCustomMemo {
  KELNOR_CLASS(TSxCustomMemo, TSxExCustomMemo)
 public:
  explicit TSxCustomMemo(TComponent* owner = nullptr);
  ~TSxCustomMemo() override;

  TSxCaret* Caret() const { return caret_; }
  // Copies the description into the memo's own caret.
  void SetCaret(TSxCaret* c) { caret_->Assign(c); }
  int MaxLines() const { return maxLines_; }
  void SetMaxLines(int v);
  bool HideCaret() const { return hideCaret_; }
  void SetHideCaret(bool v);
  bool HotTrack() const { return hotTrack_; }
  void SetHotTrack(bool v);
  bool Transparent() const { return transparent_; }
  void SetTransparent(bool v);
  // The 3-D border (a sunken client edge; a flat line without it).
  bool Ctl3D() const { return ctl3D_; }
  void SetCtl3D(bool v);
  bool ParentCtl3D() const { return parentCtl3D_; }
  void SetParentCtl3D(bool v) { parentCtl3D_ = v; }
  // Sets the whole text; under a line limit the text is kept in full too.
  void SetLines(TStrings* s);
  // The full text kept while a line limit is in force.
  TStrings* SavedLines() const { return savedLines_; }

  void SetClipboardCommands(TSxClipboardCommands v) override;
  void WndProc(TMessage& m) override;
  void DefaultHandler(TMessage& m) override;

  TNotifyEvent OnHorizontalScroll;
  TNotifyEvent OnVerticalScroll;

 protected:
  void CreateParams(TCreateParams& params) override;
  void HandleFocusGain(HWND other) override;
  void HandleFocusLoss(HWND other) override;
  bool HandleEraseBackground(TCanvas* canvas, LPARAM lParam) override;
  void HandleMouseEnter(TControl* control) override;
  void HandleMouseLeave(TControl* control) override;
  void KeyPress(char& key) override;
  void Change() override;

 private:
  void CaretChanged(TObject* sender);
  bool ScrollOnlyMessage(TMessage& m);
  TSxCaret* caret_;
  TStringList* savedLines_;
  int maxLines_ = 0;
  bool hideCaret_ = false;
  bool hotTrack_ = false;
  bool transparent_ = false;
  bool ctl3D_ = true;
  bool parentCtl3D_ = true;
  bool trimming_ = false;
};

class TSxMemo : public TSxCustomMemo {
  KELNOR_CLASS(TSxMemo, TSxCustomMemo)
 public:
  using TSxCustomMemo::TSxCustomMemo;
  // Flat is the inverse of the 3-D border; ParentFlat the parent 3-D flag.
  bool Flat() const { return !Ctl3D(); }
  void SetFlat(bool v) { SetCtl3D(!v); }
  bool ParentFlat() const { return ParentCtl3D(); }
  void SetParentFlat(bool v) { SetParentCtl3D(v); }
};

}  // namespace kelnor
