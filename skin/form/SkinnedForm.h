// The skinned-form component of a form and the lookups that find it. The
// frame drawing, window procedure and form objects come later; what is here
// is what the skinned menus and controls need of a form: its skins, its
// menu settings and its one chain of open popup menus.
#pragma once

#include <windows.h>

#include "framework/ui/Forms.h"
#include "skin/data/SkinData.h"
#include "skin/form/SkinMenus.h"

namespace kelnor {

enum TskWindowState { wsNormalState, wsMinimizedState, wsMaximizedState };

class TskSkinnedForm : public TComponent {
  KELNOR_CLASS(TskSkinnedForm, TComponent)
 public:
  explicit TskSkinnedForm(TComponent* owner = nullptr);
  ~TskSkinnedForm() override;

  TskSkinData* SkinData() const { return skinData_; }
  void SetSkinData(TskSkinData* value);
  TskSkinData* MenusSkinData() const { return menusSkinData_; }
  void SetMenusSkinData(TskSkinData* value);
  // The form this component decorates (its owner), or null.
  TCustomForm* OwnerForm() const;
  TskSkinMenu* SkinMenu() const { return skinMenu_; }
  TskWindowState WindowState() const { return windowState_; }
  void SetWindowState(TskWindowState value) { windowState_ = value; }

  // Menu settings copied into the chain before each menu opens.
  bool UseSkinFontInMenu = true;
  int DefMenuItemHeight = 20;
  TFont* DefMenuItemFont() const { return defMenuItemFont_; }
  bool MenusAlphaBlend = false;
  BYTE MenusAlphaBlendValue = 200;
  bool MenusAlphaBlendAnimation = false;
  int MaxMenuItemsInWindow = 0;

  // Closes every open menu of the form.
  void CloseAllMenus();
  // Called before a popup menu opens through the chain.
  void MenuOpening();

 protected:
  void Notification(TComponent* component, TOperation operation) override;

 private:
  TskSkinData* skinData_ = nullptr;
  TskSkinData* menusSkinData_ = nullptr;
  TskSkinMenu* skinMenu_;
  TFont* defMenuItemFont_;
  TskWindowState windowState_ = wsNormalState;
};

// The first component owned by form that is a skinned form; null for none.
TskSkinnedForm* FindSkinFormComponent(TComponent* form);
// The skinned form of the first MDI child of the main form whose skinned
// state is maximized; null for none.
TskSkinnedForm* FindMaximizedMDIChildSkinForm();
// The skinned form of the main form's active MDI child; null for none.
TskSkinnedForm* FindActiveMDIChildSkinForm();

}  // namespace kelnor
