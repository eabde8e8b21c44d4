// Skinned text objects: labels, check boxes, radio buttons, buttons and
// speed buttons, painted by the program in the plain look.
#pragma once

#include "framework/ui/Forms.h"
#include "framework/ui/StdCtrls.h"
#include "skinned_toolbar/SbControl.h"
#include "skinned_toolbar/SbTextDraw.h"
#include "unicode/UniActnList.h"

namespace kelnor {

class TCustomImageList;
class TTimer;

enum TTextWrapping { twNone, twEndEllipsis, twPathEllipsis, twWrap };

// The character is the accelerator of the caption (the letter after its
// first single "&"), compared in its 8-bit form without regard to case.
bool SbIsAccel(WPARAM ch, const WideString& caption);

// The exclusive-group broadcast: wParam the group index, lParam the sender.
constexpr UINT SbExclusiveGroupMessage = 0xB8AE;
// Sent to the control a popup menu was anchored to when the menu closed.
constexpr UINT PopupMenuClosedMessage = 0xB457;

// A popup menu that opens anchored to a control and tells it when it
// closed (PopupMenuClosedMessage); answers whether it showed.
class IControlPopupMenu {
 public:
  virtual bool InternalPopup(int x, int y, bool forceFocus, TControl* popupControl) = 0;

 protected:
  ~IControlPopupMenu() = default;
};

using TSbDrawTextEvent =
    TEvent<void(TObject* Sender, TCanvas* ACanvas, const RECT& ClientAreaRect, TSbSkinStatesType State,
                WideString& ACaption, RECT& CaptionRect, UINT& CaptionFormat, bool IsTextRotated,
                TSbPaintStage PaintStage, bool& PaintDefault)>;
using TSbGetImageIndexEvent = TEvent<void(TObject* Sender, TCustomImageList*& AImageList, int& AImageIndex)>;
using TSbDrawHintEvent = TEvent<void(TObject* Sender, TBitmap* AHintBitmap, WideString& AHint, bool& PaintDefault)>;

// One caption and one optional image in the client area, the hot, pushed
// and checked states from mouse and keyboard, auto-size, link captions, and
// layered painting that the skin or an OnDraw handler may take over.
class TSbTextObject : public TSbCustomControl {
  KELNOR_CLASS(TSbTextObject, TSbCustomControl)
 public:
  explicit TSbTextObject(TComponent* owner = nullptr);
  ~TSbTextObject() override;
  TAlignment Alignment() const { return alignment_; }
  void SetAlignment(TAlignment v);
  TSbGlowDirection CaptionGlow() const { return captionGlow_; }
  void SetCaptionGlow(TSbGlowDirection v);
  TColor CaptionGlowColor() const { return captionGlowColor_; }
  void SetCaptionGlowColor(TColor v);
  bool CaptionRotated() const { return captionRotated_; }
  void SetCaptionRotated(bool v);
  bool Checked() { return GetChecked(); }
  void SetChecked(bool v) { SetCheckedValue(v); }
  bool DrawPushedCaption() const { return drawPushedCaption_; }
  void SetDrawPushedCaption(bool v);
  TSbGlyphLayout GlyphLayout() const { return glyphLayout_; }
  void SetGlyphLayout(TSbGlyphLayout v);
  TCustomImageList* Images() const { return images_; }
  void SetImages(TCustomImageList* v);
  int ImageIndex() const { return imageIndex_; }
  void SetImageIndex(int v);
  const WideString& LinkText() const { return linkText_; }
  void SetLinkText(const WideString& v) { linkText_ = v; }
  const WideString& LinkTextParams() const { return linkTextParams_; }
  void SetLinkTextParams(const WideString& v) { linkTextParams_ = v; }
  bool ShowAccelChar() const { return showAccelChar_; }
  void SetShowAccelChar(bool v);
  TTextWrapping Wrapping() const { return wrapping_; }
  void SetWrapping(TTextWrapping v);
  // The pointer is over the control; the left button or Space holds it down.
  bool PointerInside() const { return pointerInside_; }
  bool Pushed() const { return pushed_; }
  void SetAutoSize(bool v) override;
  void Click() override;
  // The DrawText format of the caption.
  UINT GetTextFlags();

  TSbDrawEvent OnDraw;
  TSbDrawTextEvent OnDrawCaption;
  TSbDrawHintEvent OnDrawHint;
  TSbGetImageIndexEvent OnGetImageIndex;

 protected:
  // Forms saved with the link font and the edit and spin buttons' fonts
  // still read: those values are passed over and never written.
  void DefineProperties(TFiler* filer) override;
  void Paint() override;
  void MouseDown(TMouseButton button, TShiftState shift, int x, int y) override;
  void MouseMove(TShiftState shift, int x, int y) override;
  void MouseUp(TMouseButton button, TShiftState shift, int x, int y) override;
  void KeyDown(WORD& key, TShiftState shift) override;
  void KeyUp(WORD& key, TShiftState shift) override;
  void CaptionChanged() override;
  bool CanAutoSize(int& newWidth, int& newHeight) override;
  void Notification(TComponent* c, TOperation op) override;
  // The action's Checked and ImageIndex come in too; with checkDefaults
  // only into a control still unchecked, or without an image.
  void ActionChange(TObject* sender, bool checkDefaults) override;
  TControlActionLink* CreateActionLink() override;

  virtual void AdjustFont(TFont* font);
  virtual bool DoDrawHint(TBitmap* bitmap, WideString& hint);
  virtual bool DoDrawItem(TCanvas* canvas, const RECT& r, TSbPaintStage stage);
  virtual void DoDrawText(TCanvas* canvas, RECT& r, UINT flags);
  virtual void DoGetImageIndex(TCustomImageList*& images, int& index);
  virtual void DrawGlyph(TCanvas* canvas, const RECT& glyphRect);
  virtual RECT GetFocusRect(const RECT& client, const RECT& textRect, const RECT& glyphRect);
  virtual RECT GetTextMargins() { return RECT{0, 0, 0, 0}; }
  virtual bool IsCaptionHidden() { return false; }
  virtual void CalcAutoSize(int& newWidth, int& newHeight);
  virtual bool CanDrawFocusRect() { return Focused(); }
  virtual bool IsPushed() { return pushed_ && pointerInside_; }
  virtual void DoMouseEnter();
  virtual void DoMouseLeave();
  virtual void ExecuteLink();
  virtual bool GetChecked() { return checked_; }
  virtual void SetCheckedValue(bool v);
  // The union of the caption's and the image's rectangles.
  virtual RECT CalcTextRects(TCanvas* canvas, RECT& textRect, RECT& glyphRect);
  virtual SIZE GetGlyphSize();
  // The skin state the caption is drawn in.
  TSbSkinStatesType CurrentState();
  // The skin's text colour of the component replaces a default font colour.
  void AdjustFontColor(TFont* font, TSbSkinComponentsType component);
  // The pointer is over this control now.
  void UpdateTracking();
  // The item index into Images and the list, after OnGetImageIndex.
  bool ValidImage(TCustomImageList*& images, int& index);

 protected:
  KELNOR_MESSAGES(
    KELNOR_MESSAGE(CM_MOUSEENTER, CMMouseEnter)
    KELNOR_MESSAGE(CM_MOUSELEAVE, CMMouseLeave)
    KELNOR_MESSAGE(CM_ENABLEDCHANGED, CMEnabledChanged)
    KELNOR_MESSAGE(WM_ERASEBKGND, WMEraseBkgnd)
    KELNOR_MESSAGE(WM_KILLFOCUS, WMKillFocus)
    KELNOR_MESSAGE(WM_SETCURSOR, WMSetCursor)
    KELNOR_MESSAGE(CM_HINTSHOW, CMHintShow)
    KELNOR_MESSAGE(SkinChangedMessage, SkinChanged))
  void WMSetCursor(TMessage& m);
  // Draws the hint into the shared hint bitmap and has a bitmap hint show it.
  void CMHintShow(TMessage& m);
  void CMMouseEnter(TMessage& m);
  void CMMouseLeave(TMessage& m);
  void CMEnabledChanged(TMessage& m);
  void WMEraseBkgnd(TMessage& m);
  void WMKillFocus(TMessage& m);
  void SkinChanged(TMessage& m);

  TAlignment alignment_ = taLeftJustify;
  TSbGlowDirection captionGlow_ = gldNone;
  TColor captionGlowColor_ = clYellow;
  bool captionRotated_ = false;
  bool checked_ = false;
  bool drawPushedCaption_ = false;
  TSbGlyphLayout glyphLayout_ = ghlGlyphLeft;
  bool pushed_ = false;
  bool pointerInside_ = false;
  bool focusingByPress_ = false;  // while a press gives the control the focus
  bool spacePresses_ = false;
  bool showAccelChar_ = true;
  bool autoSizing_ = false;
  TTextWrapping wrapping_ = twNone;
  TCustomImageList* images_ = nullptr;
  int imageIndex_ = -1;
  WideString linkText_, linkTextParams_;
};

// The link of a text object: besides the wide caption and hint, Checked
// and ImageIndex follow the action while the control shows the action's
// value.
class TSbTextObjectActionLink : public TUniControlActionLink {
  KELNOR_CLASS(TSbTextObjectActionLink, TUniControlActionLink)
 public:
  explicit TSbTextObjectActionLink(TSbTextObject* client) : TUniControlActionLink(client), object_(client) {}
  bool IsCheckedLinked() override;
  bool IsImageIndexLinked() override;
  void SetChecked(bool v) override;
  void SetImageIndex(int v) override;

 private:
  TSbTextObject* object_;
};

class TSbCustomLabel : public TSbTextObject {
  KELNOR_CLASS(TSbCustomLabel, TSbTextObject)
 public:
  explicit TSbCustomLabel(TComponent* owner = nullptr);
  // A click on a label leaves the focus where it is.
  bool CanFocus() override { return false; }
  TWinControl* FocusControl() const { return focusControl_; }
  void SetFocusControl(TWinControl* c);
  bool Underline() const { return underline_; }
  void SetUnderline(bool v);
  TColor UnderlineColor() const { return underlineColor_; }
  void SetUnderlineColor(TColor v);

 protected:
  void Notification(TComponent* c, TOperation op) override;
  void AdjustFont(TFont* font) override;
  bool DoDrawItem(TCanvas* canvas, const RECT& r, TSbPaintStage stage) override;
  void CalcAutoSize(int& newWidth, int& newHeight) override;

 protected:
  KELNOR_MESSAGES(
    KELNOR_MESSAGE(CM_DIALOGCHAR, CMDialogChar))
  void CMDialogChar(TMessage& m);

 private:
  TWinControl* focusControl_ = nullptr;
  bool underline_ = false;
  TColor underlineColor_ = clBtnShadow;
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
  void SetGroupIndex(int v);
  bool AllowAllUp() const { return allowAllUp_; }
  void SetAllowAllUp(bool v);
  // Only when the form and every control up to it are visible and enabled.
  bool CanFocus() override;

 protected:
  void SetCheckedValue(bool v) override;
  virtual bool IsExclusive() { return groupIndex_ != 0; }
  // Tells the others of the group on the parent that this one changed.
  void UpdateExclusive();
  // Runs Click for a state change made by code.
  void ClickByCode();

 protected:
  KELNOR_MESSAGES(
    KELNOR_MESSAGE(SbExclusiveGroupMessage, CMExclusiveGroup)
    KELNOR_MESSAGE(CM_DIALOGCHAR, CMDialogChar))
  void CMExclusiveGroup(TMessage& m);
  void CMDialogChar(TMessage& m);

  int groupIndex_ = 0;
  bool allowAllUp_ = false;
  bool clickByCode_ = false;
};

class TSbCustomCheckButton : public TSbButtonControl {
  KELNOR_CLASS(TSbCustomCheckButton, TSbButtonControl)
 public:
  explicit TSbCustomCheckButton(TComponent* owner = nullptr);

 protected:
  SIZE GetGlyphSize() override;
  void CalcAutoSize(int& newWidth, int& newHeight) override;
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
  void SetCheckedValue(bool v) override;
  void Toggle() override;
  void AdjustFont(TFont* font) override;
  void DrawGlyph(TCanvas* canvas, const RECT& glyphRect) override;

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
  void SetCheckedValue(bool v) override;
  void Toggle() override;
  void AdjustFont(TFont* font) override;
  void DrawGlyph(TCanvas* canvas, const RECT& glyphRect) override;
  void DoEnter() override;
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
  ~TSbCustomButton() override;
  bool Default() const { return default_; }
  void SetDefault(bool v);
  bool Cancel() const { return cancel_; }
  void SetCancel(bool v) { cancel_ = v; }
  // A click sets the form's ModalResult first (when not mrNone).
  TModalResult ModalResult() const { return modalResult_; }
  void SetModalResult(TModalResult v) { modalResult_ = v; }
  bool Flat() const { return flat_; }
  void SetFlat(bool v);
  // Held down with the left button, the button clicks at once, again after
  // 400 ms and then every 100 ms while the pointer stays on it.
  bool Repeating() const { return repeating_; }
  void SetRepeating(bool v) { repeating_ = v; }
  // The repeat timer while it runs (null otherwise).
  TTimer* RepeatTimer() const { return repeatTimer_; }
  // Four bands, top to bottom: normal, hot, down or checked, disabled;
  // the band of the state is stretched over the button.
  TBitmap* Bitmap() const { return bitmap_; }
  void SetBitmap(TBitmap* v);
  bool BitmapTransparent() const { return bitmapTransparent_; }
  void SetBitmapTransparent(bool v);
  // A click drops this menu down under the button instead of clicking.
  TPopupMenu* DropDownMenu() const { return dropDownMenu_; }
  void SetDropDownMenu(TPopupMenu* v);
  bool DropDownArrow() const { return dropDownArrow_; }
  void SetDropDownArrow(bool v);
  // The drop-down menu is open.
  bool DropDownShowing() const { return dropDownShowing_; }
  // The control an anchored drop-down menu opens at and gives the focus
  // back to: the button itself unless it is part of another control.
  TControl* PopupControl() const { return popupControl_; }
  // Acts as the form's default button now: the focused button when a
  // skinned button has the focus, else the one marked Default.
  bool IsActiveDefault() const { return isActiveDefault_; }
  void Click() override;

 protected:
  void CreateWnd() override;
  void AdjustFont(TFont* font) override;
  bool DoDrawItem(TCanvas* canvas, const RECT& r, TSbPaintStage stage) override;
  bool CanDrawFocusRect() override { return Focused(); }
  RECT GetFocusRect(const RECT& client, const RECT& textRect, const RECT& glyphRect) override;
  RECT GetTextMargins() override;
  bool IsPushed() override { return TSbButtonControl::IsPushed() || dropDownShowing_; }
  void MouseDown(TMouseButton button, TShiftState shift, int x, int y) override;
  void MouseUp(TMouseButton button, TShiftState shift, int x, int y) override;
  void Notification(TComponent* c, TOperation op) override;
  virtual void DrawDropDownArrow(TCanvas* canvas, const RECT& r);
  virtual TPopupMenu* GetDropDownMenu() { return dropDownMenu_; }
  virtual void StopRepeat();
  // Takes the clicks that were queued on the button while its menu was
  // open off the queue, so the click that closed the menu does not open it
  // again; other mouse messages are queued again in their order.
  void PurgeButtonClicks();
  void BitmapChange(TObject* sender);
  // One tick of the repeat timer.
  void RepeatTimerTick(TObject* sender);

 protected:
  KELNOR_MESSAGES(
    KELNOR_MESSAGE(CM_DIALOGKEY, CMDialogKey)
    KELNOR_MESSAGE(WM_CANCELMODE, WMCancelMode)
    KELNOR_MESSAGE(PopupMenuClosedMessage, CMPopupMenuClosed)
    KELNOR_MESSAGE(CM_FOCUSCHANGED, CMFocusChanged))
  void CMFocusChanged(TMessage& m);
  void CMDialogKey(TMessage& m);
  void WMCancelMode(TMessage& m);
  void CMPopupMenuClosed(TMessage& m);

  bool repeating_ = false;
  TTimer* repeatTimer_ = nullptr;
  TBitmap* bitmap_;
  bool bitmapTransparent_ = true;
  TPopupMenu* dropDownMenu_ = nullptr;
  bool dropDownArrow_ = true;
  bool dropDownShowing_ = false;
  TControl* popupControl_;

  bool paintsAsToolbarButton_ = false;
  bool default_ = false;
  bool isActiveDefault_ = false;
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
  bool CanFocus() override { return false; }
  void Click() override;
};

class TSbSpeedButton : public TSbCustomSpeedButton {
  KELNOR_CLASS(TSbSpeedButton, TSbCustomSpeedButton)
 public:
  using TSbCustomSpeedButton::TSbCustomSpeedButton;
};

}  // namespace kelnor
