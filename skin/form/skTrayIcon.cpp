/*
 * Keeps an icon in the notification area, backed by a hidden window that receives the shell's
 * callbacks. Changes to the icon, its hint or its visibility end in AddIcon, ModifyIcon or
 * DeleteIcon, which fill the shared iconData_ and pass it to TrayNotifyFunction. Callbacks go from
 * TrayWndProc to TrayMessage and become mouse events, clicks or the popup menu, with a timer
 * telling a click from a double click. Hooks on the application, the owner and a separate main
 * form turn a minimize into hiding to the tray. Handlers may free the component, so TrayMessage
 * checks for that before it goes on.
 */
#include "skin/form/skTrayIcon.h"

#include <algorithm>
#include <cstring>

#include "framework/base/FreedWatch.h"
#include "framework/base/Guards.h"
#include "framework/ui/Forms.h"
#include "framework/ui/WndProcLink.h"

namespace kelnor {

namespace {
const wchar_t* const kTrayClassName = L"KelnorSkinTrayWindow";
}  // namespace

// Returns a reference to a local static, so a function assigned through it serves all tray icons
// from then on.
TTrayNotifyFunction& TrayNotifyFunction() {
  static TTrayNotifyFunction f = [](DWORD message, NOTIFYICONDATAA* data) { return Shell_NotifyIconA(message, data); };
  return f;
}

KELNOR_IMPLEMENT(TskTrayIcon, TComponent)

TskTrayIcon::TskTrayIcon(TComponent* owner) : TComponent(owner) {
  // The shell broadcasts this registered message when it creates the taskbar; ApplicationHook
  // compares against the number.
  taskbarCreated_ = RegisterWindowMessageA("TaskbarCreated");
  icon_ = new TIcon;
  WNDCLASSW wc{};
  wc.lpfnWndProc = &TskTrayIcon::TrayWndProc;
  wc.hInstance = GetModuleHandleW(nullptr);
  wc.lpszClassName = kTrayClassName;
  RegisterClassW(&wc);  // fails harmlessly when already registered
  trayWindow_ = CreateWindowExW(WS_EX_TOOLWINDOW, kTrayClassName, L"", WS_POPUP, 0, 0, 0, 0, nullptr, nullptr,
                                GetModuleHandleW(nullptr), nullptr);
  // TrayWndProc finds the object through this slot. Messages sent during the window's creation
  // still read zero there and go to DefWindowProcW.
  SetWindowLongPtrA(trayWindow_, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
  // The record of the shell's notify-icon call in its version 5 layout.
  iconData_.cbSize = NOTIFYICONDATAA_V2_SIZE;
  iconData_.hWnd = trayWindow_;
  // The shell knows an icon by window and ID together. Each component has its own window, so the
  // same ID serves them all, but both values must stay unchanged between add and delete.
  iconData_.uID = 1;
  iconData_.uFlags = NIF_MESSAGE | NIF_ICON | NIF_TIP;
  iconData_.uCallbackMessage = kCallbackMessage;
  cycleTimer_ = new TskClockTimer(this);
  cycleTimer_->OnTick = TNotifyEvent(this, &TskTrayIcon::CycleTimerTick);
  clickTimer_ = new TskClockTimer(this);
  clickTimer_->OnTick = TNotifyEvent(this, &TskTrayIcon::ClickTimerTick);
  // In the designer neither the application nor the owner is hooked, and ownerControl_ stays null,
  // which keeps HideMainForm and RestoreFromTray from doing anything.
  if (Designing()) return;
  if (icon_->Empty() && LoadDefaultIcon() && Application && Application->Icon() && !Application->Icon()->Empty())
    icon_->Assign(Application->Icon());  // a copy: freeing ours leaves the application's intact
  if (Application) {
    Application->HookMainWindow(TWindowHook(this, &TskTrayIcon::ApplicationHook));
    appHooked_ = true;
  }
  // An owner that is null or no windowed control leaves ownerControl_ null: the icon works, but
  // there is no hiding to the tray.
  if ((ownerControl_ = dynamic_cast<TWinControl*>(owner))) {
    ownerLink_ = TWndProcLink::Install(ownerControl_, TWndMethod(this, &TskTrayIcon::OwnerWndProc));
    ownerControl_->FreeNotification(this);
    WatchMainForm();
  }
}

// The icon is taken away while trayWindow_ and icon_ still exist, because DeleteIcon fills the
// shell's record from them.
TskTrayIcon::~TskTrayIcon() {
  *alive_ = false;
  Destroying();
  SetIconVisible(false);
  SetDesignPreview(false);
  cycleTimer_->Stop();
  clickTimer_->Stop();
  if (appHooked_ && Application) Application->UnhookMainWindow(TWindowHook(this, &TskTrayIcon::ApplicationHook));
  // A hook laid on the owner after ours keeps calling ours: the link stays
  // behind as a forwarder then, instead of cutting that hook out.
  if (ownerLink_) ownerLink_->Remove();
  ownerLink_ = nullptr;
  ForgetMainForm();
  // Cleared before DestroyWindow, whose messages would otherwise reach TrayMessage on an object
  // that is half gone.
  SetWindowLongPtrA(trayWindow_, GWLP_USERDATA, 0);
  DestroyWindow(trayWindow_);
  delete icon_;
}

// Forgets a linked component that is being freed, so that later calls find null and not a stale
// pointer. The setters ask for this notice with FreeNotification.
void TskTrayIcon::Notification(TComponent* component, TOperation operation) {
  TComponent::Notification(component, operation);
  if (operation != opRemove) return;
  if (component == iconList_) iconList_ = nullptr;
  if (component == popupMenu_) popupMenu_ = nullptr;
  if (component == ownerControl_) ownerControl_ = nullptr;
  // Its link leaves the chain once the form's destructor is done.
  if (component == watchedMain_) watchedMain_ = nullptr;
}

// The application is minimized through its main form, which holds its
// taskbar button (the title bar's button, the system command, or
// TApplication::Minimize). The owner's window hears that when the owner is
// the main form; a main form that is another form is watched as well.
void TskTrayIcon::WatchMainForm() {
  // OwnerWndProc calls this for each message, so it returns at once when a form is already watched
  // or the owner itself is the main form.
  if (watchedMain_ || !ownerControl_ || Designing() || !Application) return;
  TCustomForm* main = Application->MainForm();
  if (!main || main == ownerControl_) return;
  if (mainLink_) mainLink_->Remove();
  watchedMain_ = main;
  mainLink_ = TWndProcLink::Install(main, TWndMethod(this, &TskTrayIcon::MainFormWndProc));
  main->FreeNotification(this);
}

void TskTrayIcon::ForgetMainForm() {
  if (mainLink_) mainLink_->Remove();
  mainLink_ = nullptr;
  if (watchedMain_) watchedMain_->RemoveFreeNotification(this);
  watchedMain_ = nullptr;
}

void TskTrayIcon::HearMinimize(const TMessage& m) {
  if (m.Msg == WM_SIZE && m.WParam == SIZE_MINIMIZED && MinimizeToTray && !restoring_) FireMinimizeToTray();
}

void TskTrayIcon::MainFormWndProc(TMessage& m) {
  // The application may have another main form by now; a minimize of the old one is then ignored,
  // though the message still travels on.
  if (watchedMain_ && watchedMain_ == Application->MainForm()) HearMinimize(m);
  if (mainLink_) mainLink_->CallNext(m);
}

bool TskTrayIcon::Notify(DWORD message) { return TrayNotifyFunction()(message, &iconData_) != FALSE; }

// A false result stops the caller's chain of conditions before the shell is called, as at design
// time without a preview.
bool TskTrayIcon::PrepareIconData() {
  if (Designing() && !previewSwitching_ && !designPreview_) return false;
  iconData_.hIcon = icon_->Empty() ? nullptr : icon_->Handle();
  // Clearing the whole field removes the rest of a longer earlier hint and leaves the terminating
  // zero. The copy stops one byte short of the field: with 128 bytes, a hint of 200 gives 127.
  std::memset(iconData_.szTip, 0, sizeof iconData_.szTip);
  if (!hint_.empty() && showHint_) {
    const size_t n = std::min(hint_.size(), sizeof iconData_.szTip - 1);
    std::memcpy(iconData_.szTip, hint_.data(), n);
  }
  return true;
}

// Switching the preview shows or takes away the icon without changing
// whether it is meant to be visible.
bool TskTrayIcon::AddIcon() {
  // The wish is recorded before the shell is asked, so an add that fails is tried again when the
  // taskbar is re-created.
  if (!previewSwitching_) iconVisible_ = true;
  return ShownHere() && PrepareIconData() && Notify(NIM_ADD);
}

bool TskTrayIcon::DeleteIcon() {
  if (!previewSwitching_) iconVisible_ = false;
  return ShownHere() && PrepareIconData() && Notify(NIM_DELETE);
}

// At design time the icon is in the notification area only while it is
// previewed.
bool TskTrayIcon::ShownHere() const { return !Designing() || previewSwitching_ || designPreview_; }

void TskTrayIcon::SetDesignPreview(bool value) {
  if (value == designPreview_) return;
  // While this is set, ShownHere holds even after designPreview_ has become false; without it,
  // switching the preview off could not delete the icon.
  previewSwitching_ = true;
  auto switched = ScopeExit([this] { previewSwitching_ = false; });
  designPreview_ = value;
  // Outside the designer the icon shows by IconVisible alone.
  if (Designing() && iconVisible_) value ? AddIcon() : DeleteIcon();
}

bool TskTrayIcon::ModifyIcon() { return PrepareIconData() && Notify(NIM_MODIFY); }

void TskTrayIcon::SetIcon(TIcon* value) {
  icon_->Assign(value);
  ModifyIcon();
}

void TskTrayIcon::SetIconVisible(bool value) {
  if (value)
    AddIcon();
  else
    DeleteIcon();
}

void TskTrayIcon::SetIconList(TCustomImageList* value) {
  // The old list is let go first, so setting the same list again ends with its notice registered.
  if (iconList_) iconList_->RemoveFreeNotification(this);
  iconList_ = value;
  if (value) value->FreeNotification(this);
  SelectTrayIcon(0);
}

void TskTrayIcon::SelectTrayIcon(int value) {
  if (iconList_ && iconList_->Count() > 0) {
    // Out-of-range values are pulled to the nearest end: with 3 icons, 7 selects 2 and -1 selects
    // 0. Without a list the index is 0 and the current icon stays.
    iconIndex_ = std::clamp(value, 0, iconList_->Count() - 1);
    iconList_->GetIcon(iconIndex_, icon_);
  } else {
    iconIndex_ = 0;
  }
  ModifyIcon();
}

void TskTrayIcon::SetCycleIcons(bool value) {
  cycleIcons_ = value;
  if (value) SelectTrayIcon(0);
  // An interval of 0 never fires.
  if (value && animateTimerInterval_ > 0)
    cycleTimer_->Start(animateTimerInterval_);
  else
    cycleTimer_->Stop();
}

void TskTrayIcon::SetAnimateTimerInterval(unsigned value) {
  animateTimerInterval_ = value;
  // While cycling, a new interval takes effect at once; otherwise it is kept for the next
  // SetCycleIcons(true).
  if (cycleIcons_ && value > 0)
    cycleTimer_->Start(value);
  else
    cycleTimer_->Stop();
}

void TskTrayIcon::SetHint(const AnsiString& value) {
  hint_ = value;
  ModifyIcon();
}

void TskTrayIcon::SetShowHint(bool value) {
  showHint_ = value;
  ModifyIcon();
}

void TskTrayIcon::SetPopupMenu(TskSkinPopupMenu* value) {
  if (popupMenu_) popupMenu_->RemoveFreeNotification(this);
  popupMenu_ = value;
  if (value) value->FreeNotification(this);
}

void TskTrayIcon::Loaded() {
  TComponent::Loaded();
  WatchMainForm();
  if (ownerControl_ && MinimizedOnStart && !Designing()) {
    // A program that starts hidden needs its icon as the way back, so the stored IconVisible and
    // MinimizeToTray are overruled.
    iconVisible_ = true;
    MinimizeToTray = true;
    Application->SetShowMainForm(false);
    if (Application->Handle()) ShowWindow(Application->Handle(), SW_HIDE);
  }
  ModifyIcon();
  SetIconVisible(iconVisible_);
}

// ---- Events ----------------------------------------------------------------------------

TShiftState TskTrayIcon::Shift(TMouseButton button) const {
  TShiftState s = 0;
  // GetKeyState sets the high bit while a key is down, which makes the value negative.
  if (GetKeyState(VK_SHIFT) < 0) s |= ssShift;
  if (GetKeyState(VK_CONTROL) < 0) s |= ssCtrl;
  if (GetKeyState(VK_MENU) < 0) s |= ssAlt;
  s |= button == mbLeft ? ssLeft : button == mbRight ? ssRight : ssMiddle;
  return s;
}

void TskTrayIcon::Click() {
  if (OnClick && !TearingDown()) OnClick(this);
}
void TskTrayIcon::DblClick() {
  if (OnDblClick && !TearingDown()) OnDblClick(this);
}

// Reports the index that follows the current one, wrapping at the end: with 3 icons, 1 gives 2 and
// 2 gives 0.
void TskTrayIcon::FireCycle() {
  if (!OnCycle) return;
  int next = 0;
  if (iconList_ && iconIndex_ < iconList_->Count() - 1) next = iconIndex_ + 1;
  OnCycle(this, next);
}

// The shell's callback carries the mouse message but no position here, so handlers get the
// cursor's current place in screen coordinates.
void TskTrayIcon::FireMouseDown(TMouseButton button) {
  POINT p{};
  GetCursorPos(&p);
  if (OnMouseDown) OnMouseDown(this, button, Shift(button), p.x, p.y);
}

void TskTrayIcon::FireMouseUp(TMouseButton button) {
  POINT p{};
  GetCursorPos(&p);
  if (OnMouseUp) OnMouseUp(this, button, Shift(button), p.x, p.y);
}

void TskTrayIcon::FireMouseMove() {
  POINT p{};
  GetCursorPos(&p);
  TShiftState s = 0;
  if (GetKeyState(VK_SHIFT) < 0) s |= ssShift;
  if (GetKeyState(VK_CONTROL) < 0) s |= ssCtrl;
  if (GetKeyState(VK_MENU) < 0) s |= ssAlt;
  if (OnMouseMove) OnMouseMove(this, s, p.x, p.y);
}

void TskTrayIcon::FireMinimizeToTray() {
  HideMainForm();
  SetIconVisible(true);
}

void TskTrayIcon::HideMainForm() {
  if (!ownerControl_ || !Application->MainForm()) return;
  Application->MainForm()->SetVisible(false);
  // Hiding the form alone would leave the taskbar button, which belongs to the application's
  // window.
  if (Application->Handle()) ShowWindow(Application->Handle(), SW_HIDE);
}

void TskTrayIcon::RestoreFromTray() {
  TCustomForm* main = Application->MainForm();
  if (!ownerControl_ || !main) return;
  // The form comes back from its minimized state: that is no new minimize.
  restoring_ = true;
  // Resets the flag on an exception too; if it stayed set, later minimizes would no longer go to
  // the tray.
  auto restored = ScopeExit([this] { restoring_ = false; });
  main->SetTag(-10000);
  if (Application->Handle()) ShowWindow(Application->Handle(), SW_RESTORE);
  main->SetVisible(true);
  if (main->WindowState() == wsMinimized) main->SetWindowState(wsNormal);
  // Posted, not sent, so the form handles it from its message queue after the restore is done.
  if (main->HandleAllocated()) PostMessageA(main->Handle(), kRestoredFromTray, 0, 0);
}

void TskTrayIcon::PopupAtCursor() {
  if (!popupMenu_ || !popupMenu_->AutoPopup()) return;
  POINT p;
  // Read before the waiting messages run, so the menu opens where the click was even if the mouse
  // has moved on.
  if (!GetCursorPos(&p)) return;
  // The owner, and this icon with it, may go while the waiting messages
  // run (a release among them) or while the menu is open (its command).
  const std::shared_ptr<bool> alive = alive_;
  Application->ProcessMessages();
  if (!*alive || !popupMenu_) return;
  // A popup menu closes on a click elsewhere only if its program is in the foreground, so that is
  // arranged before it opens. The empty message posted afterwards belongs to the same known recipe
  // for tray menus.
  SetForegroundWindow(trayWindow_);
  if (ownerControl_ && ownerControl_->HandleAllocated()) SetForegroundWindow(ownerControl_->Handle());
  popupMenu_->SetPopupComponent(this);
  popupMenu_->Popup(p.x, p.y);
  if (!*alive) return;
  if (ownerControl_ && ownerControl_->HandleAllocated()) PostMessageA(ownerControl_->Handle(), WM_NULL, 0, 0);
}

// ---- Messages --------------------------------------------------------------------------

bool TskTrayIcon::TrayMessage(UINT msg, WPARAM, LPARAM lParam, LRESULT& result) {
  switch (msg) {
    // Answered here to keep them from DefWindowProcW, which would destroy the window on WM_CLOSE.
    // For WM_QUERYENDSESSION the 1 agrees to the end of the session.
    case WM_DESTROY: case WM_CLOSE: case WM_QUERYENDSESSION: case WM_QUIT: case WM_USERCHANGED: case WM_NCDESTROY:
      result = 1;
      return true;
    case kCallbackMessage:
      break;
    default:
      return false;
  }
  result = 0;
  if (!Enabled) return true;
  // Each handler may free the icon: nothing of it is read then.
  const TFreedWatch self{this};
  switch (static_cast<UINT>(lParam)) {
    case WM_MOUSEMOVE:
      FireMouseMove();
      break;
    case WM_LBUTTONDOWN:
      // Click has to wait until no double click can follow. With a time of 500 ms, a press at 0
      // released at 100 is reported by ClickTimerTick at 500.
      clickTimer_->Start(GetDoubleClickTime());
      FireMouseDown(mbLeft);
      if (self.Freed()) return true;
      leftButtonDown_ = true;
      if (PopupByLeftButton) PopupAtCursor();
      break;
    case WM_LBUTTONUP:
      if (leftButtonDown_) {
        clickPending_ = true;
        // The button was held past the double-click time, so nothing is left to wait for: with 500
        // ms, a release at 700 clicks at once.
        if (!clickTimer_->Active()) {
          leftButtonDown_ = clickPending_ = false;
          Click();
          if (self.Freed()) return true;
        }
      }
      leftButtonDown_ = false;
      FireMouseUp(mbLeft);
      break;
    case WM_LBUTTONDBLCLK:
      // The second press arrives as this message. It drops the click left pending by the first
      // release, and doubleClicked_ keeps the coming tick silent. As leftButtonDown_ is false, the
      // second release starts no new click.
      clickPending_ = false;
      doubleClicked_ = true;
      DblClick();
      if (self.Freed()) return true;
      if (!PopupByLeftButton && popupMenu_ && popupMenu_->AutoPopup()) {
        TMenuItem* items = popupMenu_->Items();
        for (int i = 0; i < items->Count(); ++i) {
          // Runs the first default item and leaves the loop at once, since its command may free
          // the menu.
          if (items->Items(i)->Default()) {
            items->Items(i)->Click();
            break;
          }
        }
      }
      break;
    case WM_RBUTTONDOWN:
      FireMouseDown(mbRight);
      if (self.Freed()) return true;
      PopupAtCursor();
      break;
    case WM_RBUTTONUP:
      FireMouseUp(mbRight);
      break;
    case WM_MBUTTONDOWN:
      FireMouseDown(mbMiddle);
      break;
    case WM_MBUTTONUP:
      FireMouseUp(mbMiddle);
      break;
    case WM_USER + 5:
      if (OnBalloonHintClick) OnBalloonHintClick(this);
      break;
    default:
      break;
  }
  return true;
}

LRESULT CALLBACK TskTrayIcon::TrayWndProc(HWND wnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  auto* self = reinterpret_cast<TskTrayIcon*>(GetWindowLongPtrA(wnd, GWLP_USERDATA));
  try {
    LRESULT result = 0;
    if (self && self->TrayMessage(msg, wParam, lParam, result)) return result;
  } catch (...) {
    if (Application) Application->HandleException(nullptr);
    return 0;
  }
  return DefWindowProcW(wnd, msg, wParam, lParam);
}

// Runs once per press. A press still held has no pending click yet; its release then finds the
// timer stopped and clicks itself.
void TskTrayIcon::ClickTimerTick(TObject*) {
  clickTimer_->Stop();
  if (!doubleClicked_ && clickPending_) {
    clickPending_ = false;
    Click();
  }
  doubleClicked_ = false;
}

void TskTrayIcon::CycleTimerTick(TObject*) {
  if (!iconList_ || iconList_->Count() == 0) return;
  iconList_->GetIcon(iconIndex_, icon_);
  FireCycle();
  ModifyIcon();
  // Moves on to the next icon and wraps after the last: with 3 icons the index runs 0, 1, 2, 0.
  SelectTrayIcon(iconIndex_ >= iconList_->Count() - 1 ? 0 : iconIndex_ + 1);
}

bool TskTrayIcon::ApplicationHook(TMessage& m) {
  if (m.Msg == WM_SIZE && m.WParam == SIZE_MINIMIZED && MinimizeToTray && !restoring_) FireMinimizeToTray();
  // Acts on the first position change that finds a main form, then no more. An MDI main form that
  // starts minimized has the application's window hidden again here.
  if (m.Msg == WM_WINDOWPOSCHANGED && waitingForFirstShow_) {
    if (TCustomForm* main = Application->MainForm()) {
      if (main->FormStyle() == fsMDIForm && MinimizedOnStart && Application->Handle())
        ShowWindow(Application->Handle(), SW_HIDE);
      waitingForFirstShow_ = false;
    }
  }
  // A new taskbar starts without the icons of the old one, so a visible icon has to be added
  // again.
  if (m.Msg == taskbarCreated_ && iconVisible_) AddIcon();
  return false;
}

void TskTrayIcon::OwnerWndProc(TMessage& m) {
  // The main form may have come after the icon.
  WatchMainForm();
  if (ownerControl_ && ownerControl_ == Application->MainForm()) HearMinimize(m);
  // LParam names the window losing activation. Focus goes back to the active control unless that
  // window is the control's own parent.
  if (m.Msg == WM_ACTIVATE && (LOWORD(m.WParam) == WA_ACTIVE || LOWORD(m.WParam) == WA_CLICKACTIVE) && Screen &&
      Screen->ActiveControl()) {
    TWinControl* active = Screen->ActiveControl();
    TWinControl* parent = active->Parent() ? active->Parent() : active;
    if (parent->HandleAllocated() && parent->Handle() != reinterpret_cast<HWND>(m.LParam) &&
        active->HandleAllocated())
      ::SetFocus(active->Handle());
  }
  // LParam is 0 when the message comes from a ShowWindow call, not from a change in an owner or
  // parent window.
  if (m.Msg == WM_SHOWWINDOW && m.WParam == 1 && m.LParam == 0) {
    if (Application->Handle()) {
      ShowWindow(Application->Handle(), SW_RESTORE);
      SetForegroundWindow(Application->Handle());
    }
    if (ownerControl_ && ownerControl_->HandleAllocated()) SetForegroundWindow(ownerControl_->Handle());
  }
  if (ownerLink_) ownerLink_->CallNext(m);
}

}  // namespace kelnor
