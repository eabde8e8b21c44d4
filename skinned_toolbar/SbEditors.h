// Skinned editors: wide edits, the button edit, the spin edit, the combo
// box and the list box, over the standard controls in the plain look.
#pragma once

#include <functional>
#include <vector>

#include "framework/ui/StdCtrls.h"
#include "skinned_toolbar/SbControl.h"
#include "skinned_toolbar/SbTextObjects.h"
#include "unicode/UniStringList.h"

namespace kelnor {

// An edit with wide text (WideText), hint and selection. Writing a different
// text fires OnChange.
class TSbUnicodeAdaptEdit : public TEdit {
  KELNOR_CLASS(TSbUnicodeAdaptEdit, TEdit)
 public:
  explicit TSbUnicodeAdaptEdit(TComponent* owner = nullptr);
  wchar_t PasswordChar() const { return widePasswordChar_; }
  void SetPasswordChar(wchar_t c);
  virtual int GetSelStart();
  virtual void SetSelStart(int v);
  virtual int GetSelLength();
  virtual void SetSelLength(int v);
  virtual WideString GetSelText();

 protected:
  wchar_t widePasswordChar_ = 0;
};

class TSbEditButton;

// A wide edit with buttons inside it, at either side, whose widths keep the
// text clear of them.
class TSbUnicodeEdit : public TSbUnicodeAdaptEdit {
  KELNOR_CLASS(TSbUnicodeEdit, TSbUnicodeAdaptEdit)
 public:
  explicit TSbUnicodeEdit(TComponent* owner = nullptr);
  TAlignment Alignment() const { return alignment_; }
  void SetAlignment(TAlignment v);
  // A button owned by and placed in the edit; width -1 is the width of the
  // system's vertical scroll bar.
  TSbEditButton* AddEditButton(bool right, int width);
  bool HasEditButtons();
  // The text margins: the widths of the visible buttons on each side, plus
  // 2 on a side that has any.
  virtual void UpdateEditMargins();

 protected:
  void CreateParams(TCreateParams& params) override;
  void CreateWnd() override;

 protected:
  KELNOR_MESSAGES(
    KELNOR_MESSAGE(CM_FONTCHANGED, CMFontChanged))
  void CMFontChanged(TMessage& m);

  TAlignment alignment_ = taLeftJustify;
};

class TSbEdit : public TSbUnicodeEdit {
  KELNOR_CLASS(TSbEdit, TSbUnicodeEdit)
 public:
  explicit TSbEdit(TComponent* owner = nullptr);
  ~TSbEdit() override;
  bool HotTrack() const { return hotTrack_; }
  void SetHotTrack(bool v) { hotTrack_ = v; }

 private:
  bool hotTrack_ = true;
};

class TSbEditButton : public TSbSpeedButton {
  KELNOR_CLASS(TSbEditButton, TSbSpeedButton)
 public:
  explicit TSbEditButton(TComponent* owner = nullptr);
};

class TSbCustomButtonEdit : public TSbEdit {
  KELNOR_CLASS(TSbCustomButtonEdit, TSbEdit)
 public:
  explicit TSbCustomButtonEdit(TComponent* owner = nullptr);
  // The button on the right, owned by the edit; its OnClick is the edit's.
  TSbEditButton* EditButton() const { return editButton_; }

 protected:
  void Notification(TComponent* c, TOperation op) override;

 private:
  TSbEditButton* editButton_ = nullptr;
};

class TSbButtonEdit : public TSbCustomButtonEdit {
  KELNOR_CLASS(TSbButtonEdit, TSbCustomButtonEdit)
 public:
  using TSbCustomButtonEdit::TSbCustomButtonEdit;
};

enum TSbSpinType { spnInteger, spnFloat, spnHex };

// The value of a spin edit, its limits, step, type and formatting. The
// owning edit reads its text through the query hook and shows the value
// text through the update hook.
class TSbSpinEditOptions : public TPersistent {
  KELNOR_CLASS(TSbSpinEditOptions, TPersistent)
 public:
  TSbSpinEditOptions() = default;
  // 0 .. 10 decimals of a float value.
  int Decimal() const { return decimal_; }
  void SetDecimal(int v);
  long double Increment() const { return increment_; }
  void SetIncrement(long double v) { increment_ = v; }
  // Equal limits: no range. A new limit past the value moves the value.
  long double MinValue() const { return minValue_; }
  void SetMinValue(long double v);
  long double MaxValue() const { return maxValue_; }
  void SetMaxValue(long double v);
  // A value outside the range is ignored, not clamped; a change fires
  // OnValueChanged and shows the new text.
  long double Value() const { return value_; }
  void SetValue(long double v);
  // Stepping lands on a multiple of Increment.
  bool ValueSnap() const { return valueSnap_; }
  void SetValueSnap(bool v) { valueSnap_ = v; }
  TSbSpinType ValueType() const { return valueType_; }
  void SetValueType(TSbSpinType v);
  const WideString& Prefix() const { return prefix_; }
  void SetPrefix(const WideString& v);
  const WideString& Postfix() const { return postfix_; }
  void SetPostfix(const WideString& v);
  // The value as the text shows it, without prefix and postfix.
  WideString ValueText() const;
  void IncrementValue();
  void DecrementValue();
  void UpdateText();
  // Reads the value back from the text; an unparsable or rejected text
  // keeps the old value, and with force the text shows it again.
  void UpdateValueFromText(bool force);

  std::function<WideString()> TextQuery;
  std::function<void(const WideString&)> TextUpdate;
  TNotifyEvent OnValueChanged;

 protected:
  virtual void DoValueChanged();

 private:
  int decimal_ = 2;
  long double increment_ = 1, minValue_ = 0, maxValue_ = 0, value_ = 0;
  bool valueSnap_ = true;
  TSbSpinType valueType_ = spnInteger;
  WideString prefix_, postfix_;
};

class TSbSpinEdit : public TSbEdit {
  KELNOR_CLASS(TSbSpinEdit, TSbEdit)
 public:
  explicit TSbSpinEdit(TComponent* owner = nullptr);
  ~TSbSpinEdit() override;
  TSbSpinEditOptions* SpinOptions() const { return spinOptions_; }
  // The options' value (see there for the range rule).
  long double Value() const { return spinOptions_->Value(); }
  void SetValue(long double v) { spinOptions_->SetValue(v); }
  // Every text change is read back at once.
  bool ExtendedAccept() const { return extendedAccept_; }
  void SetExtendedAccept(bool v) { extendedAccept_ = v; }
  virtual void SpinUp();
  virtual void SpinDown();

 private:
  TSbSpinEditOptions* spinOptions_;
  bool extendedAccept_ = false;

 public:
  // The options' event.
  TNotifyEvent& OnValueChanged;

 protected:
  void KeyDown(WORD& key, TShiftState shift) override;
  void KeyPress(char& key) override;
  void DoExit() override;
  void Change() override;
  bool DoMouseWheel(TShiftState shift, int delta, POINT pos) override;
};

// The wide items of a skinned combo box or list box. The wide texts are
// kept here; the control's own (ANSI) items follow them.
class TSbWideItems : public TUniStrings {
  KELNOR_CLASS(TSbWideItems, TUniStrings)
 public:
  explicit TSbWideItems(TStrings* target) : target_(target) {}
  WideString Get(int index) const override;
  int GetCount() const override { return static_cast<int>(items_.size()); }
  TObject* GetObject(int index) const override;
  void PutObject(int index, TObject* o) override;
  void Put(int index, const WideString& s) override;
  void Clear() override;
  void Delete(int index) override;
  void Insert(int index, const WideString& s) override;
  // Exact match without regard to case, or -1.
  int IndexOf(const WideString& s) const override;

 protected:
  void SetUpdateState(bool updating) override;

 private:
  void CheckIndex(int index) const;
  TStrings* target_;
  std::vector<WideString> items_;
};

class TSbComboBox : public TCustomComboBox {
  KELNOR_CLASS(TSbComboBox, TCustomComboBox)
 public:
  explicit TSbComboBox(TComponent* owner = nullptr);
  ~TSbComboBox() override;
  TUniStrings* Items() const { return wideItems_; }
  void SetItems(TWideStrings* v) { wideItems_->Assign(v); }
  // Selection in wide characters.
  int SelStart() { return TCustomComboBox::SelStart(); }
  void SetSelStart(int v) { TCustomComboBox::SetSelStart(v); }
  int SelLength() { return TCustomComboBox::SelLength(); }
  void SetSelLength(int v) { TCustomComboBox::SetSelLength(v); }
  bool HotTrack() const { return hotTrack_; }
  void SetHotTrack(bool v) { hotTrack_ = v; }

 protected:
  // The wide text written or chosen last stands while the window shows its
  // narrowed form; otherwise the chosen item whose narrowed form it shows.
  WideString GetText() override;
  void Change() override;
  void Select() override;

 private:
  TSbWideItems* wideItems_;
  bool hotTrack_ = true;
};

class TSbListBox : public TCustomListBox {
  KELNOR_CLASS(TSbListBox, TCustomListBox)
 public:
  explicit TSbListBox(TComponent* owner = nullptr);
  ~TSbListBox() override;
  TUniStrings* Items() const { return wideItems_; }
  void SetItems(TWideStrings* v) { wideItems_->Assign(v); }
  bool HotTrack() const { return hotTrack_; }
  void SetHotTrack(bool v) { hotTrack_ = v; }

 protected:
  void DrawItem(int index, const RECT& rect, TOwnerDrawState state) override;

 private:
  TSbWideItems* wideItems_;
  bool hotTrack_ = true;
};

}  // namespace kelnor
