// A popup menu whose "menu" is an ordinary form: on popup the form is put
// into a borderless, topmost wrapper window with a thin skinned frame, an
// optional size grip and a drop shadow, shown at a point or under a
// control, and closed again by a click outside, Escape, focus loss or the
// hosted form itself.
#pragma once

#include "framework/ui/Forms.h"
#include "skinned_toolbar/SbControl.h"
#include "skinned_toolbar/SbTextObjects.h"

namespace kelnor {

class TSbCustomWrapperPopupForm;
class TSbFormPopupMenu;

// Posted to the wrapper to close it: wParam Selected, lParam FocusBack.
constexpr UINT SbClosePopupMessage = 1912;
// Posted by the wrapper to itself after activation: frame, children and
// client are redrawn.
constexpr UINT SbPopupRedrawMessage = 1911;

enum TSbPopupBorderStyleType { pbsFrame, pbsSizeable, pbsSizeableBottom, pbsSizeableRightBottom };

using TSbRollUpEvent = TEvent<void(TObject* Sender, bool Selected)>;
using TSbRollDownEvent = TEvent<void(TObject* Sender, int& FormWidth, int& FormHeight)>;
using TSbGetFormClassEvent = TEvent<void(TObject* Sender, TClass& AFormClass)>;

// The strip at the bottom of a sizeable wrapper; a press in its active
// rectangle starts the system's size command on the wrapper.
class TSbPopupSizeGrip : public TCustomControl {
  KELNOR_CLASS(TSbPopupSizeGrip, TCustomControl)
 public:
  explicit TSbPopupSizeGrip(TComponent* owner = nullptr);
  TSbCustomWrapperPopupForm* Wrapper() const { return wrapper_; }
  // In the grip's client coordinates: the whole grip (bottom style), its
  // right-most 14 pixels (corner style), else empty.
  RECT ActiveRect();
  TSbDrawEvent OnDrawBackground;

 protected:
  void Paint() override;
  void MouseDown(TMouseButton button, TShiftState shift, int x, int y) override;

 protected:
  KELNOR_MESSAGES(
    KELNOR_MESSAGE(WM_SETCURSOR, WMSetCursor))
  void WMSetCursor(TMessage& m);

 private:
  friend class TSbCustomWrapperPopupForm;
  bool DoDrawBackground(TCanvas* canvas, const RECT& r, TSbPaintStage stage);
  TSbCustomWrapperPopupForm* wrapper_ = nullptr;
};

class TSbCustomWrapperPopupForm : public TForm {
  KELNOR_CLASS(TSbCustomWrapperPopupForm, TForm)
 public:
  explicit TSbCustomWrapperPopupForm(TComponent* owner = nullptr);
  ~TSbCustomWrapperPopupForm() override;

  // The popup's own frame kind (hides the form's border style, which the
  // wrapper never uses).
  TSbPopupBorderStyleType BorderStyle() const { return borderStyle_; }
  void SetBorderStyle(TSbPopupBorderStyleType v);
  bool ShowShadows() const { return showShadows_; }
  void SetShowShadows(bool v);
  // 0 none, 1 slide, 2 fade: the system's menu animation when made.
  int MenuAnimation() const { return menuAnimation_; }
  bool ForceFade() const { return forceFade_; }
  void SetForceFade(bool v) { forceFade_ = v; }
  TSbFormPopupMenu* Menu() const { return menu_; }
  TControl* PopupControl() const { return popupControl_; }
  TSbPopupSizeGrip* SizeGrip() const { return grip_; }
  bool HooksInstalled() const { return hooked_; }

  virtual void PaintFrame(TCanvas* canvas, const RECT& r);
  // The application's message handler while the popup is open.
  virtual void AppMessageHook(MSG& msg, bool& handled);
  // The popup control's window procedure while the popup is open.
  virtual void ControlWindowProcHook(TMessage& m);
  virtual void DoRollDown();
  virtual void DoRollUp(bool selected);
  // Shows the wrapper at a screen point (nothing while it shows).
  virtual void RollDown(int x, int y, bool focus, int height, int width);
  // Shows the wrapper under a control that has a parent (above it or moved
  // left where the monitor's work area ends).
  virtual void RollDownAtControl(TControl* control, int width, bool focus, int height);
  // Closes the popup while its form shows.
  virtual void RollUp(bool selected, bool focusBack);

  TNotifyEvent OnRollDown;
  TSbRollUpEvent OnRollUp;

 protected:
  void CreateParams(TCreateParams& params) override;
  void Notification(TComponent* c, TOperation op) override;
  void InstallHooks();
  void RemoveHooks();

 protected:
  KELNOR_MESSAGES(
    KELNOR_MESSAGE(WM_NCCALCSIZE, WMNCCalcSize)
    KELNOR_MESSAGE(WM_NCPAINT, WMNCPaint)
    KELNOR_MESSAGE(WM_PRINT, WMPrint)
    KELNOR_MESSAGE(WM_ERASEBKGND, WMEraseBkgnd)
    KELNOR_MESSAGE(WM_NCHITTEST, WMNCHitTest)
    KELNOR_MESSAGE(WM_ACTIVATE, WMActivate)
    KELNOR_MESSAGE(WM_CANCELMODE, WMCancelMode)
    KELNOR_MESSAGE(CM_CANCELMODE, WMCancelMode)
    KELNOR_MESSAGE(CM_CHILDKEY, CMChildKey)
    KELNOR_MESSAGE(CM_DIALOGKEY, CMDialogKey)
    KELNOR_MESSAGE(CM_SHOWINGCHANGED, CMShowingChanged)
    KELNOR_MESSAGE(WM_DESTROY, WMDestroy)
    KELNOR_MESSAGE(SbPopupRedrawMessage, WMPopupRedraw)
    KELNOR_MESSAGE(SbClosePopupMessage, WMClosePopup))
  void WMNCCalcSize(TMessage& m);
  void WMNCPaint(TMessage& m);
  void WMPrint(TMessage& m);
  void WMEraseBkgnd(TMessage& m);
  void WMNCHitTest(TMessage& m);
  void WMActivate(TMessage& m);
  void WMCancelMode(TMessage& m);
  void CMChildKey(TMessage& m);
  void CMDialogKey(TMessage& m);
  void CMShowingChanged(TMessage& m);
  void WMDestroy(TMessage& m);
  void WMPopupRedraw(TMessage& m);
  void WMClosePopup(TMessage& m);

 private:
  friend class TSbFormPopupMenu;
  void SetPopupControl(TControl* c);
  static void PaintNonClient(HWND wnd, HDC dc, TObject* sender);
  TMessageEvent savedAppMessage_;
  TWndMethod savedControlProc_;
  TControl* hookedControl_ = nullptr;
  int menuAnimation_ = 0;
  bool forceFade_ = false;
  bool showShadows_ = true;
  TSbPopupBorderStyleType borderStyle_ = pbsFrame;
  TControl* popupControl_ = nullptr;
  bool hooked_ = false;
  TSbFormPopupMenu* menu_ = nullptr;
  TSbPopupSizeGrip* grip_;
};

class TSbWrapperPopupForm : public TSbCustomWrapperPopupForm {
  KELNOR_CLASS(TSbWrapperPopupForm, TSbCustomWrapperPopupForm)
 public:
  using TSbCustomWrapperPopupForm::TSbCustomWrapperPopupForm;
};

class TSbFormPopupMenu : public TPopupMenu, public IControlPopupMenu {
  KELNOR_CLASS(TSbFormPopupMenu, TPopupMenu)
 public:
  explicit TSbFormPopupMenu(TComponent* owner = nullptr);
  ~TSbFormPopupMenu() override;

  // The next popup opens at the size the form had when it last closed.
  bool AutoSize() const { return autoSize_; }
  void SetAutoSize(bool v) { autoSize_ = v; }
  bool PopupFocus() const { return popupFocus_; }
  void SetPopupFocus(bool v) { popupFocus_ = v; }
  TSbPopupBorderStyleType BorderStyle() const { return wrapper_->BorderStyle(); }
  void SetBorderStyle(TSbPopupBorderStyleType v) { wrapper_->SetBorderStyle(v); }
  bool ShowShadows() const { return wrapper_->ShowShadows(); }
  void SetShowShadows(bool v) { wrapper_->SetShowShadows(v); }
  // The hosted form; setting it closes an open popup first.
  TCustomForm* PopupForm() const { return popupForm_; }
  void SetPopupForm(TCustomForm* v);
  TSbWrapperPopupForm* Wrapper() const { return wrapper_; }
  // Objects that are dispatched PopupMenuClosedMessage (lParam Selected)
  // when the popup closes.
  void AddCloseNotify(TObject* o);
  void RemoveCloseNotify(TObject* o);
  // The remembered size of an auto-sized popup (0 before its first close).
  int RememberedWidth() const { return formWidth_; }
  int RememberedHeight() const { return formHeight_; }

  void Popup(int x, int y) override;
  bool InternalPopup(int x, int y, bool forceFocus, TControl* popupControl) override;
  virtual void ClosePopup(bool selected);

  TSbRollUpEvent OnClosePopup;
  TSbRollUpEvent OnBeforeClosePopup;
  TSbRollDownEvent OnBeforePopup;
  TSbGetFormClassEvent OnGetPopupFormClass;

 protected:
  // The class of a form made afresh for each popup, or null.
  virtual TClass DoGetPopupFormClass();
  void Notification(TComponent* c, TOperation op) override;

 private:
  friend class TSbCustomWrapperPopupForm;
  void RollUpEvent(TObject* sender, bool selected);
  void RestoreForm();
  void HoldConstraints(TCustomForm* form);
  void ReleaseConstraints(TCustomForm* form);
  bool autoSize_ = false;
  std::vector<TObject*> closeNotify_;
  bool popupFocus_ = false;
  TCustomForm* savedForm_ = nullptr;
  TFormBorderStyle savedBorderStyle_ = bsSizeable;
  RECT savedBounds_{};
  // The hosted form's own size limits, given back when it leaves the popup.
  TSizeConstraints savedConstraints_{nullptr};
  bool constraintsHeld_ = false;
  int formWidth_ = 0;
  int formHeight_ = 0;
  TCustomForm* popupForm_ = nullptr;
  // The popup form was made from a form class for this popup.
  bool formMade_ = false;
  TSbWrapperPopupForm* wrapper_;
  POINT popupPoint_{};
};

// The form popup menu that is open now, or null.
TSbFormPopupMenu* OpenFormPopupMenu();

}  // namespace kelnor
