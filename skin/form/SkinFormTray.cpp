// The skinned form's tray commands and tray menu, and the messages other
// programs send a skinned window (frame queries, frame painting, the pause of
// a layered border), which get fixed replies.
#include "framework/ui/Forms.h"
#include "skin/data/SPUtils.h"
#include "skin/form/SkinnedForm.h"

namespace kelnor {

void TskSkinnedForm::BuildTrayMenu() {
  trayMenu_ = new TskSkinPopupMenu(this);
  trayMenu_->SetHostForm(Owner());
  const bool mdiChild = owner_ && owner_->FormStyle() == fsMDIChild;
  auto add = [&](const char* name, const char* caption, void (TskSkinnedForm::*click)(TObject*)) {
    auto* item = new TMenuItem(trayMenu_);
    if (*name) item->SetName(name);
    item->SetCaption(caption);
    if (click) item->OnClick = TNotifyEvent(this, click);
    trayMenu_->Items()->Add(item);
    return item;
  };
  add("TRAY_DSF_RESTORE", "&Restore", &TskSkinnedForm::TrayDblClick);
  add("", "-", nullptr);
  add("TRAY_DSF_CLOSE", "&Close", &TskSkinnedForm::CloseCommand)
      ->SetShortCut(ShortCut(VK_F4, mdiChild ? ssCtrl : ssAlt));
}

void TskSkinnedForm::SetTrayIcon(TskTrayIcon* value) {
  if (trayIcon_ == value) return;
  ReleaseTrayIcon();
  trayIcon_ = value;
  if (!value) {
    if ((ComponentState() & csDesigning) && !(ComponentState() & csLoading)) SetBorderIcons(borderIcons_ & ~biSkMinimizeToTray);
    return;
  }
  value->FreeNotification(this);
  if (!AlwaysShowInTray) value->SetIconVisible(false);
  if (ComponentState() & csDesigning) {
    if (!(ComponentState() & csLoading)) SetBorderIcons(borderIcons_ | biSkMinimizeToTray);
    return;
  }
  if (!value->PopupMenu()) value->SetPopupMenu(trayMenu_);
  if (!value->OnDblClick) value->OnDblClick = TNotifyEvent(this, &TskSkinnedForm::TrayDblClick);
}

// The icon may outlive the component: it keeps nothing that points back here.
void TskSkinnedForm::ReleaseTrayIcon() {
  if (!trayIcon_) return;
  if (trayIcon_->PopupMenu() == trayMenu_) trayIcon_->SetPopupMenu(nullptr);
  if (trayIcon_->OnDblClick.Object() == this) trayIcon_->OnDblClick = TNotifyEvent();
  trayIcon_->RemoveFreeNotification(this);
  trayIcon_ = nullptr;
}

void TskSkinnedForm::MinimizeFormToTray() {
  // Without a tray icon the command has nowhere to go.
  if (!trayIcon_ || !owner_) return;
  // The icon hears the application minimized and hides it in the tray.
  trayIcon_->MinimizeToTray = true;
  if (Application) Application->Minimize();
  if (OnMinimizeToTray) OnMinimizeToTray(this);
}

void TskSkinnedForm::RestoreFormFromTray() {
  if (!trayIcon_ || !owner_) return;
  trayIcon_->MinimizeToTray = false;
  trayIcon_->RestoreFromTray();
  // The icon brings back the main form; a form of its own comes back too.
  if (owner_->HandleAllocated() && !IsWindowVisible(owner_->Handle())) ShowWindow(owner_->Handle(), SW_SHOW);
  if (!AlwaysShowInTray) trayIcon_->SetIconVisible(false);
  if (OnRestoreFromTray) OnRestoreFromTray(this);
}

void TskSkinnedForm::PaintFrameInto(HDC dc) {
  if (!dc || !supportNCArea_ || owner_->BorderStyle() == bsNone) return;
  if (owner_->FormStyle() == fsMDIChild && windowState_ == wsMaximizedState) return;
  if (skinned_)
    PaintSkinFrame(dc);
  else if (!skinChanging_)
    PaintDefaultFrame(dc);
}

bool TskSkinnedForm::HandleOutsideMessage(TMessage& m) {
  switch (m.Msg) {
    case TskTrayIcon::kRestoredFromTray:
      if (owner_->Tag() == -10000) {
        if (LayeredBordersActive() && Application && Application->MainForm() &&
            Application->MainForm()->HandleAllocated()) {
          SetForegroundWindow(Application->MainForm()->Handle());
          // A stay-on-top form stays above the main form that came back.
          if (HWND top = FirstStayOnTopWindow())
            SetWindowPos(top, HWND_TOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
        }
        owner_->SetTag(0);
      }
      return false;
    case WM_SKINFRAMEQUERY:
      m.Result = skinnableFrame_ || !IsWindowsVistaOrLater() ? 12853 : 12852;
      return true;
    case WM_SKINPAINTFRAME:
      if (!skinnableFrame_) return false;
      PaintFrameInto(reinterpret_cast<HDC>(m.WParam));
      m.Result = 12851;
      return true;
    case WM_SKINPAINTFRAMEEX:
      if (!skinnableFrame_ || m.LParam != 16802) return false;
      PaintFrameInto(reinterpret_cast<HDC>(m.WParam));
      m.Result = 16802;
      return true;
    default: return false;
  }
}

}  // namespace kelnor
