// Skinned text objects: labels, check boxes, radio buttons, buttons and
// speed buttons, painted by the program in the plain look.
#pragma once

#include "framework/ui/Forms.h"
#include "framework/ui/StdCtrls.h"
#include "skinned_toolbar/SbControl.h"

namespace kelnor {

class TCustomImageList;

class TSbTextObject : public TSbCustomControl {
  KELNOR_CLASS(TSbTextObject, TSbCustomControl)
 public:
  explicit TSbTextObject(TComponent* owner = nullptr);
  ~TSbTextObject() override;
  TAlignment Alignment() const { return alignment_; }
  void SetAlignment(TAlignment v);
  bool Checked() { return GetChecked(); }
  void SetChecked(bool v) { SetCheckedValue(v); }
  TCustomImageList* Images() const { return images_; }
  void SetImages(TCustomImageList* v);
  int ImageIndex() const { return imageIndex_; }
  void SetImageIndex(int v);
  bool ShowAccelChar() const { return showAccelChar_; }
  void SetShowAccelChar(bool v);
  void SetAutoSize(bool v) override;

  TSbDrawEvent OnDraw;

 protected:
  void Paint() override;
  void MouseDown(TMouseButton button, TShiftState shift, int x, int y) override;
  void MouseUp(TMouseButton button, TShiftState shift, int x, int y) override;
  void KeyDown(WORD& key, TShiftState shift) override;
  void KeyUp(WORD& key, TShiftState shift) override;
  void CaptionChanged() override;
  bool CanAutoSize(int& newWidth, int& newHeight) override;
  void Notification(TComponent* c, TOperation op) override;
  virtual bool GetChecked() { return checked_; }
  virtual void SetCheckedValue(bool v);
  // Size of the glyph before the caption (check boxes and radio buttons).
  virtual SIZE GetGlyphSize() { return SIZE{0, 0}; }
  // Draws the control's frame or glyph; the caption follows.
  virtual void DrawFrame(TCanvas* canvas, RECT& textRect) {}
  virtual bool IsPushed() { return pushed_ && pointerInside_; }

  TAlignment alignment_ = taLeftJustify;
  bool checked_ = false;
  bool pushed_ = false;
  bool pointerInside_ = true;
  bool spacePresses_ = false;
  bool showAccelChar_ = true;
  TCustomImageList* images_ = nullptr;
  int imageIndex_ = -1;
};

class TSbCustomLabel : public TSbTextObject {
  KELNOR_CLASS(TSbCustomLabel, TSbTextObject)
 public:
  explicit TSbCustomLabel(TComponent* owner = nullptr);
  TWinControl* FocusControl() const { return focusControl_; }
  void SetFocusControl(TWinControl* c);

 protected:
  void Notification(TComponent* c, TOperation op) override;

 private:
  TWinControl* focusControl_ = nullptr;
};

class TSbLabel : public TSbCustomLabel {
  KELNOR_CLASS(TSbLabel, TSbCustomLabel)
 public:
  using TSbCustomLabel::TSbCustomLabel;
};

class TSbButtonControl : public TSbTextObject {
  KELNOR_CLASS(TSbButtonControl, TSbTextObject)
 public:
  explicit TSbButtonControl(TComponent* owner = nullptr);
  int GroupIndex() const { return groupIndex_; }
  void SetGroupIndex(int v) { groupIndex_ = v; }

 protected:
  void SetCheckedValue(bool v) override;
  virtual bool IsExclusive() { return groupIndex_ != 0; }
  int groupIndex_ = 0;
};

class TSbCustomCheckButton : public TSbButtonControl {
  KELNOR_CLASS(TSbCustomCheckButton, TSbButtonControl)
 public:
  explicit TSbCustomCheckButton(TComponent* owner = nullptr);

 protected:
  SIZE GetGlyphSize() override { return SIZE{13, 13}; }
  virtual void Toggle() {}
};

class TSbCustomCheckBox : public TSbCustomCheckButton {
  KELNOR_CLASS(TSbCustomCheckBox, TSbCustomCheckButton)
 public:
  explicit TSbCustomCheckBox(TComponent* owner = nullptr);
  TCheckBoxState State() const { return state_; }
  void SetState(TCheckBoxState v);
  bool AllowGrayed() const { return allowGrayed_; }
  void SetAllowGrayed(bool v) { allowGrayed_ = v; }
  void Click() override;

 protected:
  bool GetChecked() override { return state_ == cbChecked; }
  void SetCheckedValue(bool v) override { SetState(v ? cbChecked : cbUnchecked); }
  void Toggle() override;
  void DrawFrame(TCanvas* canvas, RECT& textRect) override;

 private:
  TCheckBoxState state_ = cbUnchecked;
  bool allowGrayed_ = false;
};

class TSbCheckBox : public TSbCustomCheckBox {
  KELNOR_CLASS(TSbCheckBox, TSbCustomCheckBox)
 public:
  using TSbCustomCheckBox::TSbCustomCheckBox;
};

class TSbCustomRadioButton : public TSbCustomCheckButton {
  KELNOR_CLASS(TSbCustomRadioButton, TSbCustomCheckButton)
 public:
  explicit TSbCustomRadioButton(TComponent* owner = nullptr);
  void Click() override;

 protected:
  bool IsExclusive() override { return true; }
  void Toggle() override;
  void DrawFrame(TCanvas* canvas, RECT& textRect) override;
};

class TSbRadioButton : public TSbCustomRadioButton {
  KELNOR_CLASS(TSbRadioButton, TSbCustomRadioButton)
 public:
  using TSbCustomRadioButton::TSbCustomRadioButton;
};

class TSbCustomButton : public TSbButtonControl {
  KELNOR_CLASS(TSbCustomButton, TSbButtonControl)
 public:
  explicit TSbCustomButton(TComponent* owner = nullptr);
  bool Default() const { return default_; }
  void SetDefault(bool v) { default_ = v; }
  bool Cancel() const { return cancel_; }
  void SetCancel(bool v) { cancel_ = v; }
  // A click sets the form's ModalResult first (when not mrNone).
  TModalResult ModalResult() const { return modalResult_; }
  void SetModalResult(TModalResult v) { modalResult_ = v; }
  bool Flat() const { return flat_; }
  void SetFlat(bool v);
  void Click() override;

 protected:
  void DrawFrame(TCanvas* canvas, RECT& textRect) override;

  bool default_ = false;
  bool cancel_ = false;
  bool flat_ = false;
  TModalResult modalResult_ = mrNone;
};

class TSbButton : public TSbCustomButton {
  KELNOR_CLASS(TSbButton, TSbCustomButton)
 public:
  using TSbCustomButton::TSbCustomButton;
};

// Never takes the focus; with a group index it stays down.
class TSbCustomSpeedButton : public TSbCustomButton {
  KELNOR_CLASS(TSbCustomSpeedButton, TSbCustomButton)
 public:
  explicit TSbCustomSpeedButton(TComponent* owner = nullptr);
  bool AllowAllUp() const { return allowAllUp_; }
  void SetAllowAllUp(bool v) { allowAllUp_ = v; }
  bool CanFocus() override { return false; }
  void Click() override;

 private:
  bool allowAllUp_ = false;
};

class TSbSpeedButton : public TSbCustomSpeedButton {
  KELNOR_CLASS(TSbSpeedButton, TSbCustomSpeedButton)
 public:
  using TSbCustomSpeedButton::TSbCustomSpeedButton;
};

}  // namespace kelnor
