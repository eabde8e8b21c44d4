// The skinned box controls: the up-down, the edits that live inside
// skinned controls, and the skinned combo box. Without skin data each
// draws its default look.
#pragma once

#include "framework/ui/ComCtrls.h"
#include "framework/ui/Forms.h"
#include "framework/ui/MaskEdit.h"
#include "framework/ui/Menus.h"
#include "framework/ui/StdCtrls.h"
#include "skin/controls/SkinCtrls.h"

namespace kelnor {

// ---- Up-down ------------------------------------------------------------------------

// One arrow button of the up-down: its rectangle and state.
struct TskUpDownButton {
  RECT R{};
  bool MouseIn = false;
  bool Down = false;
};

// Two arrow buttons stepping Position between Min and Max, with repeat
// while one is held; drawn from "hupdown"/"vupdown" or in a default look.
// Button 0 increases (right or upper), button 1 decreases.
class TskSkinUpDown : public TskSkinCustomControl {
  KELNOR_CLASS(TskSkinUpDown, TskSkinCustomControl)
 public:
  explicit TskSkinUpDown(TComponent* owner = nullptr);

  TUDOrientation Orientation() const { return orientation_; }
  void SetOrientation(TUDOrientation value);
  int Position() const { return position_; }
  // Values past the bounds are ignored; any other value fires OnChange,
  // also an unchanged one.
  void SetPosition(int value);
  int Min() const { return min_; }
  void SetMin(int value);
  int Max() const { return max_; }
  void SetMax(int value);
  int Increment() const { return increment_; }
  void SetIncrement(int value) { increment_ = value; }
  bool UseSkinSize() const { return useSkinSize_; }
  void SetUseSkinSize(bool value);

  TNotifyEvent OnChange;
  TNotifyEvent OnUpButtonClick;
  TNotifyEvent OnDownButtonClick;

  void CalcButtonRects();
  const TskUpDownButton& Button(int i) const { return buttons_[i]; }
  int ActiveButton() const { return activeButton_; }
  int PressedButton() const { return pressedButton_; }
  // 0 none, 1 decrease, 2 increase.
  int RepeatDirection() const { return repeatDirection_; }
  // The repeat timer (500 ms, then 100 ms; 50 ms on coming back); tests poll it.
  TskClockTimer* RepeatTimer() const { return timer_; }

  void GetSkinData() override;
  void CreateControlDefaultImage(TBitmap* bitmap) override;
  void CreateControlSkinImage(TBitmap* bitmap) override;
  void FitSkinSize(int& w, int& h) override;
  void SetControlRegion() override;

 protected:
  void MouseDown(TMouseButton button, TShiftState shift, int x, int y) override;
  void MouseMove(TShiftState shift, int x, int y) override;
  void MouseUp(TMouseButton button, TShiftState shift, int x, int y) override;

  KELNOR_MESSAGES(
    KELNOR_MESSAGE(WM_SIZE, WMSize)
    KELNOR_MESSAGE(CM_MOUSEENTER, CMMouseEnter)
    KELNOR_MESSAGE(CM_MOUSELEAVE, CMMouseLeave))
  void WMSize(TMessage& m);
  void CMMouseEnter(TMessage& m);
  void CMMouseLeave(TMessage& m);

 private:
  void TimerTick(TObject*);
  void UpdateButtonHover(int x, int y);
  void DrawUpDownButton(TCanvas* c, int i);
  void DrawSizedUpDownButton(TCanvas* c, int i);
  int ArrowKind(int i) const;

  TUDOrientation orientation_ = udHorizontal;
  int position_ = 0, min_ = 0, max_ = 100, increment_ = 1;
  bool useSkinSize_ = true;
  TskUpDownButton buttons_[2];
  int activeButton_ = -1, oldActiveButton_ = -1, pressedButton_ = -1;
  int repeatDirection_ = 0;
  bool firstRepeatTick_ = false;
  TskClockTimer* timer_;
  bool hasUpDownRecord_ = false;
  RECT upRect_{}, activeUpRect_{}, downUpRect_{}, downRect_{}, activeDownRect_{}, downDownRect_{};
};

// ---- Edits ---------------------------------------------------------------------------

// Sent by a skinned menu to the control that opened it after the chosen
// item's command has run.
constexpr UINT WM_SKINMENUCOMMANDDONE = 1229;

// The skinned form and its popup menus live in a later part of the engine,
// which fills this hook in. Until then an edit shows the standard context
// menu of the platform.
class TskEditMenuHook {
 public:
  virtual ~TskEditMenuHook() = default;
  // The skin of the skinned-form component of form, or null when it has none.
  virtual TskSkinData* FormSkinData(TCustomForm* form) = 0;
  // A new skinned popup menu owned by owner, shown for form.
  virtual TPopupMenu* NewSkinPopupMenu(TComponent* owner, TCustomForm* form) = 0;
  // Shows menu at the screen point; nothing when form has no skinned-form
  // component with skin data.
  virtual void PopupFromEdit(TPopupMenu* menu, TCustomForm* form, POINT screen) = 0;
};
// The hook in force (null: none); the caller keeps it alive while set.
TskEditMenuHook* EditMenuHook();
void SetEditMenuHook(TskEditMenuHook* hook);

using TskCancelModeEvent = TEvent<void(TControl* Sender)>;

// A single-line masked edit made for living inside skinned controls: it can
// be transparent over its parent's picture, hands Enter and Escape to its
// form as dialog keys (Escape only when there is no changed masked entry to
// undo) and offers a skinned context menu. Without an EditMask it is a plain
// edit.
class TskCustomEdit : public TCustomMaskEdit {
  KELNOR_CLASS(TskCustomEdit, TCustomMaskEdit)
 public:
  explicit TskCustomEdit(TComponent* owner = nullptr);
  ~TskCustomEdit() override;

  bool TransparentMode() const { return transparentMode_; }
  // Stores the flag and recreates the window.
  void SwitchTransparency(bool on);
  bool LeftButtonDown() const { return leftButtonDown_; }
  // Refuses every change of the text (typing, cut, paste, clear, undo, Delete).
  bool SkinReadOnly() const { return skinReadOnly_; }
  void SetSkinReadOnly(bool value) { skinReadOnly_ = value; }
  // Called with the causing control on CM_CANCELMODE.
  TskCancelModeEvent CancelModeEvent;
  // The context menu built for the last request, or null.
  TPopupMenu* SkinContextMenu() const { return contextMenu_; }
  // Builds the context menu (through the hook; null without one).
  void BuildContextMenu();
  void Invalidate() override;

 protected:
  void CreateParams(TCreateParams& params) override;
  // A wide window: a typed, pasted or set name keeps its letters.
  void CreateWindowHandle(const TCreateParams& params) override;
  void Change() override;
  bool HasSelection();

  KELNOR_MESSAGES(
    KELNOR_MESSAGE(WM_SETFONT, WMSetFont)
    KELNOR_MESSAGE(WM_CHAR, WMChar)
    KELNOR_MESSAGE(WM_KEYDOWN, WMKeyDown)
    KELNOR_MESSAGE(WM_CUT, WMEditChange)
    KELNOR_MESSAGE(WM_PASTE, WMEditChange)
    KELNOR_MESSAGE(WM_CLEAR, WMEditChange)
    KELNOR_MESSAGE(WM_UNDO, WMEditChange)
    KELNOR_MESSAGE(WM_SETTEXT, WMSetText)
    KELNOR_MESSAGE(WM_MOVE, WMMove)
    KELNOR_MESSAGE(WM_KILLFOCUS, WMKillFocus)
    KELNOR_MESSAGE(WM_SETFOCUS, WMSetFocus)
    KELNOR_MESSAGE(WM_LBUTTONDOWN, WMLButtonDown)
    KELNOR_MESSAGE(WM_LBUTTONUP, WMLButtonUp)
    KELNOR_MESSAGE(WM_MOUSEMOVE, WMMouseMove)
    KELNOR_MESSAGE(WM_ERASEBKGND, WMEraseBkgnd)
    KELNOR_MESSAGE(CN_CTLCOLOREDIT, CNCtlColor)
    KELNOR_MESSAGE(CN_CTLCOLORSTATIC, CNCtlColor)
    KELNOR_MESSAGE(CM_CANCELMODE, CMCancelMode)
    KELNOR_MESSAGE(WM_CONTEXTMENU, WMContextMenu)
    KELNOR_MESSAGE(WM_SKINMENUCOMMANDDONE, WMMenuCommandDone))
  void WMSetFont(TMessage& m);
  void WMChar(TMessage& m);
  void WMKeyDown(TMessage& m);
  void WMEditChange(TMessage& m);
  void WMSetText(TMessage& m);
  void WMMove(TMessage& m);
  void WMKillFocus(TMessage& m);
  void WMSetFocus(TMessage& m);
  void WMLButtonDown(TMessage& m);
  void WMLButtonUp(TMessage& m);
  void WMMouseMove(TMessage& m);
  void WMEraseBkgnd(TMessage& m);
  void CNCtlColor(TMessage& m);
  void CMCancelMode(TMessage& m);
  void WMContextMenu(TMessage& m);
  void WMMenuCommandDone(TMessage& m);
  void Notification(TComponent* component, TOperation operation) override;

 private:
  void FreeContextMenu();
  bool transparentMode_ = false;
  bool leftButtonDown_ = false;
  bool skinReadOnly_ = false;
  TPopupMenu* contextMenu_ = nullptr;
};

// The edit narrowed to numbers, with step keys and wheel.
class TskSkinNumEdit : public TskCustomEdit {
  KELNOR_CLASS(TskSkinNumEdit, TskCustomEdit)
 public:
  explicit TskSkinNumEdit(TComponent* owner = nullptr);
  bool AllowTyping() const { return allowTyping_; }
  void SetAllowTyping(bool value) { allowTyping_ = value; }
  bool FloatMode() const { return floatMode_; }
  void SetFloatMode(bool value) { floatMode_ = value; }
  TNotifyEvent OnStepUp;
  TNotifyEvent OnStepDown;
  TNotifyEvent OnEditMouseEnter;
  TNotifyEvent OnEditMouseLeave;
  // Whether c may be typed into the current text.
  bool AcceptNumChar(char c);

 protected:
  void KeyDown(WORD& key, TShiftState shift) override;
  void KeyPress(char& key) override;

  KELNOR_MESSAGES(
    KELNOR_MESSAGE(WM_MOUSEWHEEL, WMMouseWheel)
    KELNOR_MESSAGE(CM_MOUSEENTER, CMMouseEnter)
    KELNOR_MESSAGE(CM_MOUSELEAVE, CMMouseLeave))
  void WMMouseWheel(TMessage& m);
  void CMMouseEnter(TMessage& m);
  void CMMouseLeave(TMessage& m);

 private:
  bool allowTyping_ = true;
  bool floatMode_ = false;
};

}  // namespace kelnor

// The combo box lives in a unit of its own, reached through this one.
#include "skin/controls/SkinComboBox.h"
