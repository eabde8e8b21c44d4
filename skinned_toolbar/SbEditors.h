// Skinned editors: wide edits with a skinned, hot-tracked frame and buttons
// inside, the spin edit, and the owner-drawn wide combo and list boxes.
#pragma once

#include <functional>
#include <vector>

#include "framework/ui/StdCtrls.h"
#include "skinned_toolbar/SbControl.h"
#include "skinned_toolbar/SbTextObjects.h"
#include "unicode/UniStdCtrls.h"
#include "unicode/UniStringList.h"

namespace kelnor {

// An edit with wide text (WideText), hint and selection. Writing a different
// text fires OnChange.
class TSbUnicodeAdaptEdit : public TEdit {
  KELNOR_CLASS(TSbUnicodeAdaptEdit, TEdit)
 public:
  explicit TSbUnicodeAdaptEdit(TComponent* owner = nullptr);
  wchar_t PasswordChar();
  void SetPasswordChar(wchar_t c);
  virtual int GetSelStart();
  virtual void SetSelStart(int v);
  virtual int GetSelLength();
  virtual void SetSelLength(int v);
  virtual WideString GetSelText();

 protected:
  // A Unicode window, so that the edit shows and takes any character.
  void CreateWindowHandle(const TCreateParams& params) override;
  void CreateWnd() override;
  void DefineProperties(TFiler* filer) override;
  void ActionChange(TObject* sender, bool checkDefaults) override;
  TControlActionLink* CreateActionLink() override;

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

// A wide edit whose frame is drawn in the skin and lights up while the
// pointer is over it or it has the focus.
class TSbEdit : public TSbUnicodeEdit {
  KELNOR_CLASS(TSbEdit, TSbUnicodeEdit)
 public:
  explicit TSbEdit(TComponent* owner = nullptr);
  ~TSbEdit() override;
  bool HotTrack() const { return hotTrack_; }
  void SetHotTrack(bool v) { hotTrack_ = v; }
  // A new window for the new border, whose frame is redrawn.
  void SetBorderStyle(TBorderStyle v);
  // The pointer is over the edit or, after entering, the edit has the focus.
  bool PointerInside() const { return pointerInside_; }
  // The frame is drawn hot now.
  bool IsHot() const { return hotTrack_ && (pointerInside_ || Focused()); }
  // Erases and repaints frame, children and client.
  void RedrawFrame();

 protected:
  KELNOR_MESSAGES(
    KELNOR_MESSAGE(CM_MOUSEENTER, CMMouseEnter)
    KELNOR_MESSAGE(CM_MOUSELEAVE, CMMouseLeave)
    KELNOR_MESSAGE(CM_ENABLEDCHANGED, CMEnabledChanged)
    KELNOR_MESSAGE(WM_SETFOCUS, WMSetFocus)
    KELNOR_MESSAGE(WM_KILLFOCUS, WMKillFocus)
    KELNOR_MESSAGE(WM_NCPAINT, WMNCPaint)
    KELNOR_MESSAGE(SkinChangedMessage, SkinChanged))
  void CMMouseEnter(TMessage& m);
  void CMMouseLeave(TMessage& m);
  void CMEnabledChanged(TMessage& m);
  void WMSetFocus(TMessage& m);
  void WMKillFocus(TMessage& m);
  void WMNCPaint(TMessage& m);
  void SkinChanged(TMessage& m);

 private:
  // Whether a pointer crossing changes what the frame shows.
  bool HoverChangesFrame();
  bool hotTrack_ = true;
  bool pointerInside_ = false;
};

// A combo drop button: the classic raised or sunken box, the skin's
// EditButton element (grown into the edit's frame while the edit is hot), or
// the themed drop-down part; an arrow pointing down except under themes.
void PaintComboDropButton(TCanvas* canvas, const RECT& r, bool enabled, bool rightSide, bool pushed, bool hot,
                          bool ownerHot);

// A button inside an edit. Without caption and image it is a combo drop
// button; with either, a push button.
class TSbEditButton : public TSbSpeedButton {
  KELNOR_CLASS(TSbEditButton, TSbSpeedButton)
 public:
  explicit TSbEditButton(TComponent* owner = nullptr);
  // Gives the focus to the edit first.
  void Click() override;

 protected:
  // The edit it sits in is hot or focused.
  bool EditHot();
  void AdjustFont(TFont* font) override;
  bool DoDrawItem(TCanvas* canvas, const RECT& r, TSbPaintStage stage) override;
};

// Two halves, up and down, each clicked by where the pointer is; held down
// it repeats.
class TSbSpinButton : public TSbEditButton {
  KELNOR_CLASS(TSbSpinButton, TSbEditButton)
 public:
  explicit TSbSpinButton(TComponent* owner = nullptr);
  bool UpPushed() const { return upPushed_; }
  bool DownPushed() const { return downPushed_; }
  // Decides the half by the pointer: above half the height is up.
  void Click() override;

  TNotifyEvent OnUpClick;
  TNotifyEvent OnDownClick;

 protected:
  void MouseMove(TShiftState shift, int x, int y) override;
  void MouseUp(TMouseButton button, TShiftState shift, int x, int y) override;
  void DoMouseLeave() override;
  bool DoDrawItem(TCanvas* canvas, const RECT& r, TSbPaintStage stage) override;

 private:
  bool upPushed_ = false;
  bool downPushed_ = false;
};

class TSbCustomButtonEdit : public TSbEdit {
  KELNOR_CLASS(TSbCustomButtonEdit, TSbEdit)
 public:
  explicit TSbCustomButtonEdit(TComponent* owner = nullptr);
  // The button on the right, owned by the edit; its OnClick is the edit's.
  TSbEditButton* EditButton() const { return editButton_; }
  // Outside loading, a new name gives the button its "..." caption back
  // (and, on a form being designed, empties the text).
  void SetName(const AnsiString& name) override;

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
  // The up and down button on the right, owned by the edit.
  TSbSpinButton* SpinButton() const { return spinButton_; }
  // The options' value (see there for the range rule).
  long double Value() const { return spinOptions_->Value(); }
  void SetValue(long double v) { spinOptions_->SetValue(v); }
  // Every text change is read back at once.
  bool ExtendedAccept() const { return extendedAccept_; }
  void SetExtendedAccept(bool v) { extendedAccept_ = v; }
  virtual void SpinUp();
  virtual void SpinDown();

 private:
  void SpinUpClick(TObject*) { SpinUp(); }
  void SpinDownClick(TObject*) { SpinDown(); }
  TSbSpinEditOptions* spinOptions_;
  TSbSpinButton* spinButton_ = nullptr;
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

// The drawing events of a list item: the background layer and the text layer.
using TSbDrawListItemEvent = TEvent<void(TObject* Sender, TCanvas* ACanvas, RECT& ARect, int Index,
                                         TOwnerDrawState State, TSbPaintStage PaintStage, bool& PaintDefault)>;

// Re-creates a combo box's window after a font change (posted, so the
// change is complete first).
constexpr UINT SbComboRecreateMessage = 0xB8AD;

// The owner-drawn line painting the skinned combo and list boxes share.
struct TSbListLinePainter {
  // One line the system asks for: the system's DC lent to the list's canvas;
  // an index the list does not hold only clears its rectangle, else the
  // background, then the text on a clear brush.
  template <class List>
  static void Paint(List* list, const DRAWITEMSTRUCT* d, TOwnerDrawState state);
  // The line's background: the skin's list-item look unless the drawing event
  // takes it over; the event sees both paint stages.
  template <class List>
  static void Background(List* list, int index, RECT& r, TOwnerDrawState state);
};

// A wide combo box whose items are always drawn by the control, in the
// skin's list-item look, with a skinned frame and drop button that light up
// while the pointer is over it.
class TSbComboBox : public TUniComboBox {
  KELNOR_CLASS(TSbComboBox, TUniComboBox)
 public:
  explicit TSbComboBox(TComponent* owner = nullptr);
  ~TSbComboBox() override;
  // Selection in wide characters.
  int SelStart() { return WideSelStart(); }
  void SetSelStart(int v) { SetWideSelStart(v); }
  int SelLength() { return WideSelLength(); }
  void SetSelLength(int v) { SetWideSelLength(v); }
  bool HotTrack() const { return hotTrack_; }
  void SetHotTrack(bool v);
  // The list opens as wide as the widest item (plus scroll bar and 8).
  bool AutoDropDownWidth() const { return autoDropDownWidth_; }
  void SetAutoDropDownWidth(bool v);
  // Items as high as the font's text.
  bool AutoItemHeight() const { return autoItemHeight_; }
  void SetAutoItemHeight(bool v);
  // The height of the list items (see AutoItemHeight).
  int ItemHeight();
  void SetItemHeight(int v);
  bool PointerInside() const { return pointerInside_; }
  bool PointerOnButton() const { return pointerOnButton_; }
  // The hover poll while it runs (null otherwise).
  TTimer* HoverTimer() const { return hoverTimer_; }
  // The width of the drop button strip (0 for csSimple).
  int ButtonWidth();
  virtual void UpdateDropDownWidth();
  // One tick of the hover poll: un-hots the combo once the pointer left it
  // (no mouse-leave arrives while the edit child has the pointer).
  void HoverTimerTick(TObject* sender);

  TSbDrawEvent OnDrawBackground;
  TSbDrawListItemEvent OnDrawItem;
  TSbDrawListItemEvent OnDrawItemBackground;

 protected:
  void CreateParams(TCreateParams& params) override;
  void CreateWnd() override;
  void WndProc(TMessage& m) override;
  void DoEnter() override;
  void DoExit() override;
  void CloseUp() override;
  void MouseMove(TShiftState shift, int x, int y) override;
  virtual bool DoDrawBackground(TCanvas* canvas, const RECT& r, TSbPaintStage stage);
  virtual bool DoDrawItem(TCanvas* canvas, RECT& r, int index, TOwnerDrawState state, TSbPaintStage stage);
  virtual bool DoDrawItemBackground(TCanvas* canvas, RECT& r, int index, TOwnerDrawState state,
                                    TSbPaintStage stage);
  virtual void DrawItemBackground(int index, RECT& r, TOwnerDrawState state);
  void DrawItem(int index, const RECT& rect, TOwnerDrawState state) override;
  // The frame and drop button over what the window painted.
  void PaintFrame(HDC dc);

 protected:
  KELNOR_MESSAGES(
    KELNOR_MESSAGE(CN_DRAWITEM, CNDrawItem)
    KELNOR_MESSAGE(CN_MEASUREITEM, CNMeasureItem)
    KELNOR_MESSAGE(WM_PAINT, WMPaint)
    KELNOR_MESSAGE(WM_PRINTCLIENT, WMPrintClient)
    KELNOR_MESSAGE(WM_NCCALCSIZE, WMNCCalcSize)
    KELNOR_MESSAGE(CM_MOUSEENTER, CMMouseEnter)
    KELNOR_MESSAGE(CM_FONTCHANGED, CMFontChanged)
    KELNOR_MESSAGE(SbComboRecreateMessage, CMRecreateCombo)
    KELNOR_MESSAGE(SkinChangedMessage, SkinChanged))
  void CNDrawItem(TMessage& m);
  void CNMeasureItem(TMessage& m);
  void WMPaint(TMessage& m);
  void WMPrintClient(TMessage& m);
  void WMNCCalcSize(TMessage& m);
  void CMMouseEnter(TMessage& m);
  void CMFontChanged(TMessage& m);
  void CMRecreateCombo(TMessage& m);
  void SkinChanged(TMessage& m);

 private:
  friend struct TSbListLinePainter;
  bool OwnerDrawStyle() const { return Style() == csOwnerDrawFixed || Style() == csOwnerDrawVariable; }
  void HotChanged();
  bool autoDropDownWidth_ = false;
  bool autoItemHeight_ = true;
  bool recreating_ = false;
  bool hotTrack_ = true;
  int storedItemHeight_ = 16;
  bool pointerInside_ = false;
  bool pointerOnButton_ = false;
  TTimer* hoverTimer_ = nullptr;
  // A stopped poll timer waiting to be freed outside its own tick.
  TTimer* retiredTimer_ = nullptr;
  int extraDropDownWidth_ = 8;
};

// A wide list box whose items are drawn by the control in the skin's
// list-item look, with a skinned border that lights up with the pointer.
class TSbListBox : public TUniListBox {
  KELNOR_CLASS(TSbListBox, TUniListBox)
 public:
  explicit TSbListBox(TComponent* owner = nullptr);
  ~TSbListBox() override;
  bool HotTrack() const { return hotTrack_; }
  void SetHotTrack(bool v);
  bool PointerInside() const { return pointerInside_; }
  bool HasFocusNow() const { return hasFocusNow_; }
  // Repaints the border.
  void RedrawFrame();

  TSbDrawListItemEvent OnDrawItem;
  TSbDrawListItemEvent OnDrawItemBackground;

 protected:
  void CreateParams(TCreateParams& params) override;
  virtual bool DoDrawItem(TCanvas* canvas, RECT& r, int index, TOwnerDrawState state, TSbPaintStage stage);
  virtual bool DoDrawItemBackground(TCanvas* canvas, RECT& r, int index, TOwnerDrawState state,
                                    TSbPaintStage stage);
  virtual void DrawItemBackground(int index, RECT& r, TOwnerDrawState state);
  void DrawItem(int index, const RECT& rect, TOwnerDrawState state) override;

 protected:
  KELNOR_MESSAGES(
    KELNOR_MESSAGE(CN_DRAWITEM, CNDrawItem)
    KELNOR_MESSAGE(WM_NCPAINT, WMNCPaint)
    KELNOR_MESSAGE(WM_SETFOCUS, WMSetFocus)
    KELNOR_MESSAGE(WM_KILLFOCUS, WMKillFocus)
    KELNOR_MESSAGE(CM_MOUSEENTER, CMMouseEnter)
    KELNOR_MESSAGE(CM_MOUSELEAVE, CMMouseLeave)
    KELNOR_MESSAGE(SkinChangedMessage, SkinChanged))
  void CNDrawItem(TMessage& m);
  void WMNCPaint(TMessage& m);
  void WMSetFocus(TMessage& m);
  void WMKillFocus(TMessage& m);
  void CMMouseEnter(TMessage& m);
  void CMMouseLeave(TMessage& m);
  void SkinChanged(TMessage& m);

 private:
  friend struct TSbListLinePainter;
  void FocusChanged(bool focused);
  bool HoverChangesFrame();
  bool hotTrack_ = true;
  bool pointerInside_ = false;
  bool hasFocusNow_ = false;
};

}  // namespace kelnor
