// Keys of the skinned frame: keyboard menu mode on the main menu items drawn
// in the frame, their Alt accelerators and the form's shortcut handling.
#include <windows.h>

#include "framework/base/FreedWatch.h"
#include "framework/base/Guards.h"
#include "framework/ui/Menus.h"
#include "framework/ui/ShortCut.h"
#include "skin/form/SkinMainMenuBar.h"
#include "skin/form/SkinObjects.h"
#include "skin/form/SkinnedForm.h"

namespace kelnor {

namespace {

bool AltAlone() {
  return GetKeyState(VK_MENU) < 0 && GetKeyState(VK_CONTROL) >= 0 && GetKeyState(VK_SHIFT) >= 0;
}

}  // namespace

std::vector<TskSkinMainMenuItem*> TskSkinnedForm::EligibleMainMenuItems() const {
  std::vector<TskSkinMainMenuItem*> items;
  for (TskActiveSkinObject* o : objects_)
    if (auto* m = dynamic_cast<TskSkinMainMenuItem*>(o); m && m->ObjectEnabled && m->Fits) items.push_back(m);
  return items;
}

void TskSkinnedForm::HookAppMessages() {
  if (appMessageHooked_ || !Application) return;
  savedAppMessage_ = Application->OnMessage;
  Application->OnMessage = TMessageEvent(this, &TskSkinnedForm::AppMessage);
  appMessageHooked_ = true;
}

void TskSkinnedForm::UnhookAppMessages() {
  if (!appMessageHooked_) return;
  // Only a hook still in place is undone: one set after ours already holds
  // ours as its saved handler and puts it back itself.
  if (Application && Application->OnMessage.Object() == this) Application->OnMessage = savedAppMessage_;
  savedAppMessage_ = TMessageEvent();
  appMessageHooked_ = false;
}

void TskSkinnedForm::AppMessage(MSG& msg, bool& handled) {
  // Handed back by a later hook after ours was undone: messages pass.
  if (!appMessageHooked_) return;
  if (msg.message == WM_KEYDOWN) {
    MenuKeyDown(static_cast<WORD>(msg.wParam));
    msg.message = 0;
    handled = true;
  } else if (msg.message == WM_MOUSEWHEEL) {
    // The wheel must not scroll what lies under an open menu.
    msg.message = 0;
    handled = true;
  }
}

bool TskSkinnedForm::MainMenuAccel(wchar_t ch) {
  if (!ch) return false;
  // A main menu bar holds the form's menu items in place of the frame.
  if (mainMenuBar_) return mainMenuBar_->ItemAccel(ch);
  for (TskActiveSkinObject* o : objects_) {
    auto* m = dynamic_cast<TskSkinMainMenuItem*>(o);
    if (!m || !m->ObjectEnabled || !m->Fits || !m->MenuItem || !IsAccelChar(ch, m->MenuItem->WideCaption())) continue;
    m->MouseEnter();
    if (!skinMenuOpen_ || m->MenuItem->Count() == 0) m->MouseDown(0, 0, mbLeft);
    return true;
  }
  return false;
}

void TskSkinnedForm::SelectNextMainMenuItem() {
  if (mainMenuBar_) {
    mainMenuBar_->SelectNextItem();
    return;
  }
  const auto items = EligibleMainMenuItems();
  if (items.empty()) return;
  for (size_t i = 0; i < items.size(); ++i)
    if (items[i]->Highlighted || items[i]->MenuOpen) {
      items[i]->MouseLeave();
      items[(i + 1) % items.size()]->MouseEnter();
      return;
    }
  items.front()->MouseEnter();
}

void TskSkinnedForm::SelectPrevMainMenuItem() {
  if (mainMenuBar_) {
    mainMenuBar_->SelectPrevItem();
    return;
  }
  const auto items = EligibleMainMenuItems();
  if (items.empty()) return;
  for (size_t i = items.size(); i-- > 0;)
    if (items[i]->Highlighted || items[i]->MenuOpen) {
      items[i]->MouseLeave();
      items[(i + items.size() - 1) % items.size()]->MouseEnter();
      return;
    }
  items.back()->MouseEnter();
}

bool TskSkinnedForm::OpenActiveMainMenuItem() {
  if (mainMenuBar_) return mainMenuBar_->OpenActiveItem();
  for (TskActiveSkinObject* o : objects_) {
    auto* m = dynamic_cast<TskSkinMainMenuItem*>(o);
    if (!m) continue;
    const bool openLeaf = m->MenuOpen && m->MenuItem && m->MenuItem->Count() == 0;
    if (openLeaf || (m->Highlighted && !skinMenuOpen_)) {
      m->Highlighted = false;
      m->MouseDown(0, 0, mbLeft);
      return true;
    }
  }
  return false;
}

void TskSkinnedForm::MenuClosedKeepMode() {
  skinMenuOpen_ = false;
  if (mainMenuBar_) {
    // The bar's item whose menu closed stays hot for the next key.
    mainMenuBar_->MenuClosedKeepMode();
    if (OnSkinMenuClose) OnSkinMenuClose(this);
    return;
  }
  for (TskActiveSkinObject* o : objects_)
    if (auto* m = dynamic_cast<TskSkinMainMenuItem*>(o); m && m->MenuOpen) {
      m->SetMenuOpen(false);
      m->MouseEnter();
      break;
    }
  if (OnSkinMenuClose) OnSkinMenuClose(this);
}

void TskSkinnedForm::MenuKeyDown(WORD key) {
  // An MDI child's keys belong to the main form while its menus are busy.
  if (owner_ && owner_->FormStyle() == fsMDIChild && Application && Application->MainForm())
    if (TskSkinnedForm* main = FindSkinFormComponent(Application->MainForm()); main && main != this)
      if (main->skinMenuOpen_ || main->mainMenuMode_ || main->skinMenu_->Opened) {
        main->MenuKeyDown(key);
        return;
      }
  if (mainMenuMode_ && MainMenuAccel(CharOfKey(key))) return;
  const bool popupOpen = skinMenu_->Opened && skinMenu_->WindowCount() > 0;
  if (key == VK_ESCAPE && mainMenuMode_ && !popupOpen) {
    ExitMainMenuMode();
    return;
  }
  if (key == VK_LEFT && mainMenuMode_ && skinMenu_->WindowCount() <= 1) {
    SelectPrevMainMenuItem();
    return;
  }
  if (key == VK_RIGHT && mainMenuMode_) {
    TskSkinPopupWindow* last = popupOpen ? skinMenu_->LastWindow() : nullptr;
    TskSkinMenuItem* active = last ? last->ActiveItem() : nullptr;
    if (!popupOpen || !active || !active->HasSubmenu()) {
      SelectNextMainMenuItem();
      return;
    }
  }
  if ((key == VK_RETURN || key == VK_DOWN) && OpenActiveMainMenuItem()) return;
  if (!skinMenu_->Opened) return;
  if (TskSkinPopupWindow* last = skinMenu_->LastWindow()) {
    // Escape on the bar's menu closes that menu only: the closing message
    // the chain sends must not end the keyboard menu mode as well.
    keepMenuModeOnClose_ = key == VK_ESCAPE && mainMenuMode_;
    // The item's command run by the key may free the form, and this
    // component with it: nothing of it is read then.
    const TFreedWatch self{this};
    auto reset = ScopeExit([this, &self] {
      if (!self.Freed()) keepMenuModeOnClose_ = false;
    });
    last->KeyDown(key);
    if (self.Freed()) return;
  }
  if (key == VK_ESCAPE && !skinMenu_->Opened) {
    if (mainMenuMode_)
      MenuClosedKeepMode();
    else
      CloseAllMenus();
  }
}

void TskSkinnedForm::FormShortCut(TMessage& msg, bool& handled) {
  if (OnShortCut) {
    // The handler may free this component or its form: the key is then taken.
    const TFreedWatch self{this};
    OnShortCut(msg, handled);
    if (self.Freed()) handled = true;
    if (handled) return;
  }
  const WORD key = static_cast<WORD>(msg.WParam);
  if (key == VK_SPACE && AltAlone()) {
    SysMenuFromButton();
    lastShortCutHandled_ = false;
    handled = true;
    return;
  }
  if (lastShortCutHandled_) {
    lastShortCutHandled_ = false;
    handled = false;
  }
  // The bar's menu stands in for the form's when the form has a bar.
  TMainMenu* menu = mainMenuBar_ && mainMenuBar_->MainMenu() ? mainMenuBar_->MainMenu() : mainMenu_;
  if (menu) {
    if (AltAlone() && key != VK_F4 && MainMenuAccel(CharOfKey(key))) {
      // The bar's accelerators cover a merged child menu's items as well:
      // asking again below would run a command item twice.
      handled = true;
      return;
    }
    lastShortCutHandled_ = menu->IsShortCut(msg);
    handled = lastShortCutHandled_;
  }
  if (lastShortCutHandled_ || !mainMenuBar_ || !mainMenuBar_->MergedMenu()) return;
  // The menu of the maximized MDI child shown merged in the bar.
  TMainMenu* merged = mainMenuBar_->MergedMDIMenu();
  if (!merged) return;
  if (AltAlone()) {
    // F4 types no character, so Alt+F4 stays the close command here too.
    if (MainMenuAccel(CharOfKey(key))) handled = true;
    return;
  }
  lastShortCutHandled_ = merged->IsShortCut(msg);
  handled = lastShortCutHandled_;
}

}  // namespace kelnor
