// The extension layer under the library's picture control: framework
// notifications become overridable operations, plus mouse-enter and
// mouse-leave tracking and a per-control hint colour.
#pragma once

#include "framework/ui/ExtCtrls2.h"
#include "support/SxExStdCtrls.h"

namespace kelnor {

class TSxExImage : public TImage {
  KELNOR_CLASS(TSxExImage, TImage)
 public:
  explicit TSxExImage(TComponent* owner = nullptr);

  TColor HintColor() const { return hintColor_; }
  void SetHintColor(TColor c) { hintColor_ = c; }
  bool MouseOver() const { return mouseOver_; }
  TClass HintWindowClass() const { return hintWindowClass_; }
  void SetHintWindowClass(TClass c) { hintWindowClass_ = c; }
  TNotifyEvent OnParentColorChange;

  virtual bool SupportsInterface(const GUID& iid) const;
  void WndProc(TMessage& m) override;

 protected:
  virtual void HandleTextChange();
  virtual bool AcceptsDialogChar(WORD key, TShiftState shift, const AnsiString& keyText);
  virtual bool HitTestAt(int x, int y);
  virtual void HandleVisibleChange();
  virtual void HandleEnabledChange();
  virtual void HandleColorChange();
  virtual void HandleFontChange();
  virtual void HandleParentFontChange();
  virtual void HandleParentColorChange();
  virtual void HandleParentShowHintChange();
  virtual void HandleFocusChange(TControl* control);
  virtual void HandleMouseEnter(TControl* control);
  virtual void HandleMouseLeave(TControl* control);
  virtual bool HandleHintShow(THintInfo* info);

  LRESULT PassOn(UINT msg, WPARAM wParam = 0, LPARAM lParam = 0);

  TColor hintColor_ = clDefault;
  bool mouseOver_ = false;
  TClass hintWindowClass_ = nullptr;
};

}  // namespace kelnor
