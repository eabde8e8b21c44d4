// The skinned-form component of a form and the lookups that find it. The
// frame drawing, window procedure and form objects come later; what is here
// is what the skinned menus and controls need of a form: its skins, its
// menu settings and its one chain of open popup menus.
#pragma once

#include <windows.h>

#include "framework/base/Collection.h"
#include "framework/ui/Forms.h"
#include "framework/ui/ImgList.h"
#include "skin/data/SkinData.h"
#include "skin/form/SkinFormHost.h"
#include "skin/form/SkinMenus.h"

namespace kelnor {

class TskSkinnedForm;

// A small image button in the skinned caption, next to the system-menu button.
class TskQuickButtonItem : public TCollectionItem {
  KELNOR_CLASS(TskQuickButtonItem, TCollectionItem)
 public:
  explicit TskQuickButtonItem(TCollection* collection = nullptr) : TCollectionItem(collection) {}
  void Assign(TPersistent* source) override;

  int ImageIndex() const { return imageIndex_; }
  void SetImageIndex(int value);
  bool Enabled() const { return enabled_; }
  void SetEnabled(bool value);
  bool Visible() const { return visible_; }
  void SetVisible(bool value);
  AnsiString Hint;  // shown over the button; no redraw
  TNotifyEvent OnClick;

  // Run-time state of the caption layout.
  RECT ItemRect{};
  bool Hot = false;
  bool Pressed = false;

 private:
  int imageIndex_ = -1;
  bool enabled_ = true;
  bool visible_ = true;
};

class TskQuickButtonItems : public TCollection {
  KELNOR_CLASS(TskQuickButtonItems, TCollection)
 public:
  explicit TskQuickButtonItems(TskSkinnedForm* form);
  TskQuickButtonItem* Items(int i) const { return static_cast<TskQuickButtonItem*>(TCollection::Items(i)); }
  TskQuickButtonItem* Add() { return static_cast<TskQuickButtonItem*>(TCollection::Add()); }
  TPersistent* GetOwner() override;

 protected:
  void Update(TCollectionItem* item) override;

 private:
  TskSkinnedForm* form_;
};

class TskSkinnedForm : public TComponent, public TskFormHost {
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

  TskQuickButtonItems* QuickButtons() const { return quickButtons_; }
  TCustomImageList* QuickImageList = nullptr;
  bool QuickButtonsShowHint = false;
  // Repaints the frame (the owner form's non-client area).
  void RedrawFrame();
  int FrameRedrawCount() const { return frameRedraws_; }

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
  TskQuickButtonItems* quickButtons_;
  int frameRedraws_ = 0;
};

// The first component owned by form that is a skinned form; null for none.
TskSkinnedForm* FindSkinFormComponent(TComponent* form);
// The skinned form of the first MDI child of the main form whose skinned
// state is maximized; null for none.
TskSkinnedForm* FindMaximizedMDIChildSkinForm();
// The skinned form of the main form's active MDI child; null for none.
TskSkinnedForm* FindActiveMDIChildSkinForm();

}  // namespace kelnor
