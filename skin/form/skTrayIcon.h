// An icon in the notification area of the taskbar: reports mouse actions on
// it, opens a skinned popup menu at the cursor, cycles through the icons of
// an image list, hides the application to the tray when it is minimized,
// and comes back after the taskbar is re-created.
#pragma once

#include <windows.h>

#include <functional>
#include <memory>

#include <shellapi.h>

#include "framework/ui/Controls.h"
#include "framework/ui/ImgList.h"
#include "skin/controls/SkinCtrls.h"
#include "skin/form/SkinMenus.h"

namespace kelnor {

class TCustomForm;
class TWndProcLink;

using TCycleEvent = TEvent<void(TObject* Sender, int NextIndex)>;
// The shell's notify-icon call (replaceable, so tests see what is asked).
using TTrayNotifyFunction = std::function<BOOL(DWORD message, NOTIFYICONDATAA* data)>;
TTrayNotifyFunction& TrayNotifyFunction();

class TskTrayIcon : public TComponent {
  KELNOR_CLASS(TskTrayIcon, TComponent)
 public:
  static constexpr UINT kCallbackMessage = 2048;
  static constexpr UINT kRestoredFromTray = 1426;

  explicit TskTrayIcon(TComponent* owner = nullptr);
  ~TskTrayIcon() override;

  TIcon* Icon() const { return icon_; }
  void SetIcon(TIcon* value);
  bool IconVisible() const { return iconVisible_; }
  void SetIconVisible(bool value);
  // Shows the icon while the component is being designed.
  bool DesignPreview() const { return designPreview_; }
  void SetDesignPreview(bool value);
  TCustomImageList* IconList() const { return iconList_; }
  void SetIconList(TCustomImageList* value);
  int IconIndex() const { return iconIndex_; }
  void SetIconIndex(int value) { SelectTrayIcon(value); }
  bool CycleIcons() const { return cycleIcons_; }
  void SetCycleIcons(bool value);
  unsigned AnimateTimerInterval() const { return animateTimerInterval_; }
  void SetAnimateTimerInterval(unsigned value);
  const AnsiString& Hint() const { return hint_; }
  void SetHint(const AnsiString& value);
  bool ShowHint() const { return showHint_; }
  void SetShowHint(bool value);
  bool Enabled = true;
  TskSkinPopupMenu* PopupMenu() const { return popupMenu_; }
  void SetPopupMenu(TskSkinPopupMenu* value);
  bool PopupByLeftButton = false;
  bool MinimizedOnStart = false;
  bool MinimizeToTray = false;
  TNotifyEvent OnClick, OnDblClick, OnBalloonHintClick;
  TMouseEvent OnMouseDown, OnMouseUp;
  TMouseMoveEvent OnMouseMove;
  TCycleEvent OnCycle;

  virtual bool LoadDefaultIcon() { return true; }
  virtual bool AddIcon();
  virtual bool DeleteIcon();
  virtual bool ModifyIcon();
  void SelectTrayIcon(int value);
  bool PrepareIconData();
  void PopupAtCursor();
  void HideMainForm();
  void RestoreFromTray();
  void Loaded() override;

  HWND TrayWindow() const { return trayWindow_; }
  const NOTIFYICONDATAA& IconData() const { return iconData_; }
  TskClockTimer* ClickTimer() const { return clickTimer_; }
  TskClockTimer* CycleTimer() const { return cycleTimer_; }
  UINT TaskbarCreatedMessage() const { return taskbarCreated_; }
  // What the hidden window does with a message; true when it answered.
  bool TrayMessage(UINT msg, WPARAM wParam, LPARAM lParam, LRESULT& result);

 protected:
  virtual void Click();
  virtual void DblClick();
  void FireCycle();
  void FireMouseDown(TMouseButton button);
  void FireMouseUp(TMouseButton button);
  void FireMouseMove();
  void FireMinimizeToTray();
  void Notification(TComponent* component, TOperation operation) override;

 private:
  static LRESULT CALLBACK TrayWndProc(HWND wnd, UINT msg, WPARAM wParam, LPARAM lParam);
  bool ApplicationHook(TMessage& m);
  void OwnerWndProc(TMessage& m);
  void MainFormWndProc(TMessage& m);
  void WatchMainForm();
  void ForgetMainForm();
  // A minimize of the application's main form, while MinimizeToTray.
  void HearMinimize(const TMessage& m);
  void ClickTimerTick(TObject*);
  void CycleTimerTick(TObject*);
  TShiftState Shift(TMouseButton button) const;
  bool Notify(DWORD message);
  bool Designing() const { return (ComponentState() & csDesigning) != 0; }
  bool ShownHere() const;

  TIcon* icon_;
  bool iconVisible_ = true;
  bool designPreview_ = false;
  bool previewSwitching_ = false;  // only while DesignPreview is being set
  TCustomImageList* iconList_ = nullptr;
  int iconIndex_ = 0;
  bool cycleIcons_ = false;
  unsigned animateTimerInterval_ = 0;
  AnsiString hint_;
  bool showHint_ = true;
  TskSkinPopupMenu* popupMenu_ = nullptr;
  HWND trayWindow_ = nullptr;
  NOTIFYICONDATAA iconData_{};
  TskClockTimer* cycleTimer_;
  TskClockTimer* clickTimer_;
  bool leftButtonDown_ = false, clickPending_ = false, doubleClicked_ = false;
  bool waitingForFirstShow_ = true;
  bool restoring_ = false;  // while RestoreFromTray brings the main form back
  // False once the icon is freed (a run of waiting messages may free it).
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
  UINT taskbarCreated_ = 0;
  TWinControl* ownerControl_ = nullptr;
  TWndProcLink* ownerLink_ = nullptr;
  TCustomForm* watchedMain_ = nullptr;  // the main form, when not the owner
  TWndProcLink* mainLink_ = nullptr;
  bool appHooked_ = false;
};

}  // namespace kelnor
