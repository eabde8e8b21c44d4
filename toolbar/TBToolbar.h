// Views, docks, toolbars and popup menus over the item tree. A toolbar shows
// the shown children of its root item in one row; a press on an item runs
// the menu loop on the row, and an item with children opens them as a
// popup, so a toolbar also serves as menu bar.
#pragma once

#include <vector>

#include "framework/ui/Controls.h"
#include "framework/ui/Menus.h"
#include "toolbar/TBItem.h"
#include "toolbar/TBView.h"

namespace kelnor {

class TTBCustomToolbar;

// The view of a toolbar's row. Until the toolbar lays itself out through
// the view's layout, the row is placed by the toolbar's own measuring.
class TTBToolbarView : public TTBView {
  KELNOR_CLASS(TTBToolbarView, TTBView)
 public:
  explicit TTBToolbarView(TTBCustomToolbar* toolbar);
  void CalculatePositions(POINT& size) override;

 private:
  TTBCustomToolbar* toolbar_;
};

enum TTBDockPosition { dpTop, dpBottom, dpLeft, dpRight };

class TTBDock : public TCustomControl {
  KELNOR_CLASS(TTBDock, TCustomControl)
 public:
  explicit TTBDock(TComponent* owner = nullptr);
  TTBDockPosition Position() const { return position_; }
  void SetPosition(TTBDockPosition v);

 protected:
  void Paint() override;

 private:
  TTBDockPosition position_ = dpTop;
};

class TTBCustomToolbar : public TCustomControl, public IItemTreeOwner {
  KELNOR_CLASS(TTBCustomToolbar, TCustomControl)
 public:
  TTBCustomItem* RootItem() override { return items_; }
  explicit TTBCustomToolbar(TComponent* owner = nullptr);
  ~TTBCustomToolbar() override;
  // The root of the toolbar's items.
  TTBCustomItem* Items() const { return items_; }
  TTBView* View() const { return view_; }
  TCustomImageList* Images() const { return images_; }
  void SetImages(TCustomImageList* v);
  // The toolbar's row as a menu bar (items open their children on click).
  bool MenuBar() const { return menuBar_; }
  void SetMenuBar(bool v);
  // Re-lays the row out and repaints.
  void InvalidateRow();

  // The items' shortcuts work while the toolbar's form is active.
  bool ProcessShortCuts() const { return processShortCuts_; }
  void SetProcessShortCuts(bool v);
  // Asked first when a shortcut key is processed.
  TEvent<void(TMessage& Msg, bool& Handled)> OnShortCut;
  // Opens the row by an accelerator key (0: the first item); true when a
  // menu loop ran.
  bool OpenByAccelerator(char key, bool primaryOnly);
  // Control items: a new one hosting control at index, and the direct
  // child hosting control (null when none).
  TTBControlItem* CreateControlItem(int index, TControl* control);
  TTBControlItem* FindControlItem(TControl* control);
  // A menu loop started by a press on an item is running.
  bool InToolbarLoop() const { return inToolbarLoop_; }

 protected:
  void Paint() override;
  // A press on an item runs the menu loop on the row until it ends.
  void MouseDown(TMouseButton button, TShiftState shift, int x, int y) override;
  void Resize() override;
  void MouseMove(TShiftState shift, int x, int y) override;
  KELNOR_MESSAGES(
    KELNOR_MESSAGE(WM_SYSCOMMAND, WMSysCommand)
    KELNOR_MESSAGE(WM_CANCELMODE, WMCancelMode)
    KELNOR_MESSAGE(CM_DIALOGCHAR, CMDialogChar)
    KELNOR_MESSAGE(CM_DIALOGKEY, CMDialogKey)
    KELNOR_MESSAGE(CM_MOUSELEAVE, CMMouseLeave)
    KELNOR_MESSAGE(CM_HINTSHOW, CMHintShow)
    KELNOR_MESSAGE(CM_CONTROLLISTCHANGE, CMControlListChange)
    KELNOR_MESSAGE(WM_GETOBJECT, WMGetObject))
  void WMSysCommand(TMessage& m);
  void WMCancelMode(TMessage& m);
  void CMDialogChar(TMessage& m);
  void CMDialogKey(TMessage& m);
  void CMMouseLeave(TMessage& m);
  void CMHintShow(TMessage& m);
  void CMControlListChange(TMessage& m);
  void WMGetObject(TMessage& m);
  // Size of one item in the row.
  virtual SIZE MeasureItem(HDC dc, TTBCustomItem* item);
  // Draws one item; the default draws its caption as a flat button.
  virtual void PaintItem(TCanvas* canvas, TTBCustomItem* item, const RECT& r);
  void ItemChanged(TTBCustomItem* sender, bool relayed, TTBItemChangedAction action, int index,
                   TTBCustomItem* item);
  friend class TTBToolbarView;
  void LayOut();

  TTBRootItem* items_;
  TTBView* view_;
  TCustomImageList* images_ = nullptr;
  bool menuBar_ = false;
  bool processShortCuts_ = false;
  bool inToolbarLoop_ = false;

 private:
  void UpdateShortCutRegistration();
  void ClearHotItem();
};

class TTBToolbar : public TTBCustomToolbar {
  KELNOR_CLASS(TTBToolbar, TTBCustomToolbar)
 public:
  using TTBCustomToolbar::TTBCustomToolbar;
};

class TTBPopupMenu : public TPopupMenu, public IItemTreeOwner {
  KELNOR_CLASS(TTBPopupMenu, TPopupMenu)
 public:
  TTBCustomItem* RootItem() override { return items_; }
  explicit TTBPopupMenu(TComponent* owner = nullptr);
  ~TTBPopupMenu() override;
  // The root of the popup menu's items (hides the native menu's items).
  TTBCustomItem* Items() const { return items_; }
  // Shows the items at a screen point; the chosen item's click runs after
  // the menu has gone.
  void Popup(int x, int y) override;
  // As Popup, returning the chosen item (not clicked when
  // returnClickedItemOnly).
  TTBCustomItem* PopupReturningItem(int x, int y, bool returnClickedItemOnly);
  POINT PopupPoint() const { return popupPoint_; }
  // Written to and read from the root item.
  TCustomImageList* Images() const { return items_->SubMenuImages(); }
  void SetImages(TCustomImageList* v) { items_->SetSubMenuImages(v); }
  TTBCustomItem* LinkSubitems() const { return items_->LinkSubitems(); }
  void SetLinkSubitems(TTBCustomItem* v) { items_->SetLinkSubitems(v); }
  TTBItemOptions Options() const { return items_->Options(); }
  void SetOptions(TTBItemOptions v) { items_->SetOptions(v); }
  // The items' shortcuts count as the menu's.
  bool IsShortCut(TMessage& m) override { return items_->HandleShortCutKey(m); }
  // Menu items stream as children of the popup menu.
  void GetChildren(const TGetChildProc& proc, TComponent* root) override { items_->GetChildren(proc, root); }
  void SetChildOrder(TComponent* child, int order) override { items_->SetChildOrder(child, order); }
  // The right button chooses items too.
  bool TrackRightButton() const { return trackRightButton_; }
  void SetTrackRightButton(bool v) { trackRightButton_ = v; }

 private:
  void RootClicked(TObject* sender);
  TTBRootItem* items_;
  POINT popupPoint_{0, 0};
  bool trackRightButton_ = false;
};

}  // namespace kelnor
