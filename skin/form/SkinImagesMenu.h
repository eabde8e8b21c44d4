// A drop-down grid of pictures from an image list, with full-width text
// buttons and header rows, in its own borderless window; reports the
// chosen cell.
#pragma once

#include <windows.h>

#include <memory>
#include <vector>

#include "framework/base/Collection.h"
#include "framework/ui/Controls.h"
#include "framework/ui/Forms.h"
#include "framework/ui/ImgList.h"
#include "skin/data/SkinData.h"

namespace kelnor {

class TskSkinImagesMenu;
class TskSkinHint;
struct TskImagesMenuReleaseState;

class TskImagesMenuItem : public TCollectionItem {
  KELNOR_CLASS(TskImagesMenuItem, TCollectionItem)
 public:
  explicit TskImagesMenuItem(TCollection* collection = nullptr) : TCollectionItem(collection) {}
  void Assign(TPersistent* source) override;

  int ImageIndex = -1;
  WideString Caption;
  bool Button = false;
  bool Header = false;
  WideString Hint;
  TNotifyEvent OnClick;
  RECT ItemRect{};  // the cell in the open window
};

class TskImagesMenuItems : public TOwnedCollection {
  KELNOR_CLASS(TskImagesMenuItems, TOwnedCollection)
 public:
  explicit TskImagesMenuItems(TskSkinImagesMenu* owner);
  TskImagesMenuItem* Items(int i) const { return static_cast<TskImagesMenuItem*>(TCollection::Items(i)); }
  TskImagesMenuItem* Add() { return static_cast<TskImagesMenuItem*>(TCollection::Add()); }
};

class TskSkinImagesMenuPopupWindow : public TCustomControl {
  KELNOR_CLASS(TskSkinImagesMenuPopupWindow, TCustomControl)
 public:
  explicit TskSkinImagesMenuPopupWindow(TskSkinImagesMenu* menu);
  ~TskSkinImagesMenuPopupWindow() override;

  // Lays the items out and sizes the window; then shows it next to r.
  void Layout();
  void Show(const RECT& r);
  void Close(bool selected);
  // Mouse (window coordinates) and keys, as the window's handlers run them.
  void MouseMoveAt(int x, int y);
  void MouseDownAt(int x, int y);
  void MouseUpAt(int x, int y);
  void MouseLeft();
  void KeyDown(WORD key);
  void DrawWindow(HDC dc);
  int ItemAt(int x, int y) const;

  TskSkinImagesMenu* Menu;
  bool Skinned = false;
  TBitmap* WindowPicture = nullptr;
  TBitmap* MaskPicture = nullptr;
  RECT ItemsRect{};
  POINT NewLTPoint{}, NewRTPoint{}, NewLBPoint{}, NewRBPoint{};
  int HotIndex = -1, OldHotIndex = -1;
  bool MouseDownInside = false;
  bool DownOnItem = false;

 protected:
  void CreateParams(TCreateParams& params) override;
  void PaintWindow(HDC dc) override;
  void WndProc(TMessage& m) override;
  void MouseMove(TShiftState shift, int x, int y) override;
  void MouseDown(TMouseButton button, TShiftState shift, int x, int y) override;
  void MouseUp(TMouseButton button, TShiftState shift, int x, int y) override;
  KELNOR_MESSAGES(
    KELNOR_MESSAGE(WM_MOUSEACTIVATE, WMMouseActivate)
    KELNOR_MESSAGE(WM_ERASEBKGND, WMEraseBkgnd)
    KELNOR_MESSAGE(CM_MOUSELEAVE, CMMouseLeave))
  void WMMouseActivate(TMessage& m);
  void WMEraseBkgnd(TMessage& m);
  void CMMouseLeave(TMessage& m);

 private:
  friend class TskSkinImagesMenu;
  void AppMessage(MSG& msg, bool& handled);
  void Repaint();
  void MoveHot(WORD key);
  // The hint component when hints are on, else null.
  TskSkinHint* Hint() const;
  TMessageEvent savedOnMessage_;
  bool hooked_ = false;
  // The menu's release state, kept by the window itself (it outlives a
  // menu freed by a handler the window called).
  std::shared_ptr<TskImagesMenuReleaseState> releaseState_;
  // Cleared when the window is freed: a waiting message run while it fades
  // in may close the menu.
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

class TskSkinImagesMenu : public TComponent, public TskSkinDataUser {
  KELNOR_CLASS(TskSkinImagesMenu, TComponent)
 public:
  explicit TskSkinImagesMenu(TComponent* owner = nullptr);
  ~TskSkinImagesMenu() override;

  TCustomImageList* Images() const { return images_; }
  void SetImages(TCustomImageList* value);
  TskImagesMenuItems* ImagesItems() const { return items_; }
  void SetImagesItems(TskImagesMenuItems* value) { items_->Assign(value); }
  int ItemIndex = -1;
  int ColumnsCount() const { return columnsCount_; }
  void SetColumnsCount(int value);
  bool ShowSelectedItem = true;
  bool ShowHints = true;
  // Shows the cells' hints while ShowHints is set.
  TskSkinHint* SkinHint() const { return skinHint_; }
  void SetSkinHint(TskSkinHint* value);
  TskSkinData* SkinData() const { return skinData_; }
  void SetSkinData(TskSkinData* value);
  bool UseSkinFont = true;
  TFont* DefaultFont() const { return defaultFont_; }
  void SetDefaultFont(TFont* value) { defaultFont_->Assign(value); }
  bool AlphaBlend = false;
  bool AlphaBlendAnimation = false;
  BYTE AlphaBlendValue = 200;
  TNotifyEvent OnItemClick, OnChange, OnMenuPopup, OnMenuClose;
  // Set by the control that opens the menu.
  TNotifyEvent OpenerCloseHook, OpenerChangeHook;
  // The control the menu belongs to; its monitor places the menu when no
  // form is at hand. Cleared when that control goes.
  TControl* OwnerControl() const { return ownerControl_; }
  void SetOwnerControl(TControl* value);

  TskImagesMenuItem* SelectedItem() const;
  // Closes the open menu before the skin it draws with changes.
  void SkinChanging(TskSkinData* data);
  // Told by the skin itself, whichever form this menu sits on.
  void SkinDataChanging(TskSkinData* data) override;
  // False when no window opened (no images).
  bool PopupFromRect(const RECT& r);
  void CloseMenu(bool selected);
  TskSkinImagesMenuPopupWindow* Window() const { return window_; }
  int OldItemIndex = -1;
  // Windows closed but not yet freed (a handler of theirs is running).
  int PendingReleaseCount() const;

  // A window handler runs inside one: a window closed meanwhile is freed
  // when the outermost handler has returned.
  class THandlerScope {
   public:
    explicit THandlerScope(TskSkinImagesMenu* menu);
    explicit THandlerScope(std::shared_ptr<TskImagesMenuReleaseState> state);
    ~THandlerScope();
    THandlerScope(const THandlerScope&) = delete;
    THandlerScope& operator=(const THandlerScope&) = delete;

   private:
    std::shared_ptr<TskImagesMenuReleaseState> state_;
  };

 protected:
  void Notification(TComponent* component, TOperation operation) override;

 private:
  friend class TskSkinImagesMenuPopupWindow;
  TCustomImageList* images_ = nullptr;
  TskImagesMenuItems* items_;
  int columnsCount_ = 1;
  TskSkinData* skinData_ = nullptr;
  TskSkinHint* skinHint_ = nullptr;
  TControl* ownerControl_ = nullptr;
  TFont* defaultFont_;
  TskSkinImagesMenuPopupWindow* window_ = nullptr;
  // The handlers running and the windows they wait on, shared with the
  // scopes, so that a menu freed by a handler leaves its window to them.
  std::shared_ptr<TskImagesMenuReleaseState> release_;
};

// Fills the skinned speed buttons' menu hooks with the skinned menus (and
// empties it again); the unit registration does so at start-up and stop.
void InstallImagesMenuHook();
void RemoveImagesMenuHook();
void RegisterSkinImagesMenuUnit();

}  // namespace kelnor
