#include "skin/form/SkinnedForm.h"

namespace kelnor {

KELNOR_IMPLEMENT(TskSkinnedForm, TComponent)

TskSkinnedForm::TskSkinnedForm(TComponent* owner) : TComponent(owner) {
  defMenuItemFont_ = new TFont;
  defMenuItemFont_->SetName("Arial");
  defMenuItemFont_->SetHeight(14);
  defMenuItemFont_->SetStyle(TFontStyles{});
  skinMenu_ = new TskSkinMenu(this, dynamic_cast<TCustomForm*>(owner));
}

TskSkinnedForm::~TskSkinnedForm() {
  Destroying();
  delete skinMenu_;
  skinMenu_ = nullptr;
  delete defMenuItemFont_;
}

TCustomForm* TskSkinnedForm::OwnerForm() const { return dynamic_cast<TCustomForm*>(Owner()); }

void TskSkinnedForm::SetSkinData(TskSkinData* value) {
  if (skinData_ == value) return;
  if (skinData_) skinData_->RemoveFreeNotification(this);
  skinData_ = value;
  if (value) value->FreeNotification(this);
}

void TskSkinnedForm::SetMenusSkinData(TskSkinData* value) {
  if (menusSkinData_ == value) return;
  if (menusSkinData_) menusSkinData_->RemoveFreeNotification(this);
  menusSkinData_ = value;
  if (value) value->FreeNotification(this);
}

void TskSkinnedForm::Notification(TComponent* component, TOperation operation) {
  TComponent::Notification(component, operation);
  if (operation != opRemove) return;
  if (component == skinData_) skinData_ = nullptr;
  if (component == menusSkinData_) menusSkinData_ = nullptr;
}

void TskSkinnedForm::CloseAllMenus() {
  if (skinMenu_ && skinMenu_->Opened) skinMenu_->Hide();
}

void TskSkinnedForm::MenuOpening() {
  TskSkinMenu* m = skinMenu_;
  m->UseSkinFont = UseSkinFontInMenu;
  m->DefMenuItemHeight = DefMenuItemHeight;
  m->DefMenuItemFont->Assign(defMenuItemFont_);
  m->AlphaBlend = MenusAlphaBlend;
  m->AlphaBlendValue = MenusAlphaBlendValue;
  m->AlphaBlendAnimation = MenusAlphaBlendAnimation;
  m->MaxMenuItemsInWindow = MaxMenuItemsInWindow;
}

TskSkinnedForm* FindSkinFormComponent(TComponent* form) {
  if (!form) return nullptr;
  for (int i = 0; i < form->ComponentCount(); ++i)
    if (auto* f = dynamic_cast<TskSkinnedForm*>(form->Components(i))) return f;
  return nullptr;
}

TskSkinnedForm* FindMaximizedMDIChildSkinForm() {
  TCustomForm* main = Application ? Application->MainForm() : nullptr;
  if (!main) return nullptr;
  for (int i = 0; i < main->MDIChildCount(); ++i) {
    TskSkinnedForm* f = FindSkinFormComponent(main->MDIChildren(i));
    if (f && f->WindowState() == wsMaximizedState) return f;
  }
  return nullptr;
}

TskSkinnedForm* FindActiveMDIChildSkinForm() {
  TCustomForm* main = Application ? Application->MainForm() : nullptr;
  if (!main) return nullptr;
  TCustomForm* child = main->ActiveMDIChild();
  return child ? FindSkinFormComponent(child) : nullptr;
}

}  // namespace kelnor
