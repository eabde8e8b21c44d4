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

// How a toolbar gives way in a row that is too short for it.
enum TTBShrinkMode { tbsmNone, tbsmWrap, tbsmChevron };
// Where newly inserted items enter the order in which the chevron hides
// items.
enum TTBChevronPriorityForNewItems { tbcpHighest, tbcpLowest };

// The view of a toolbar's row: laid out for the toolbar's place (its
// direction, wrap and chevron limits) and measured by the toolbar.
class TTBToolbarView : public TTBView {
  KELNOR_CLASS(TTBToolbarView, TTBView)
 public:
  // Raises EInvalidCast unless owner is a toolbar.
  explicit TTBToolbarView(TComponent* owner);
  TTBCustomToolbar* Toolbar() const { return toolbar_; }
  void ResizeWindowToContent(int width, int height) override;
  void CalculatePositions(POINT& size) override;
  void InvalidatePositions() override;
  TFont* ResolveFont() override;
  TTBCustomItem* FindChevronItem() override;
  TTBCustomItem* FindMDIButtonsItem() override;
  TTBCustomItem* FindMDISystemMenuItem() override;
  void MeasureViewer(TTBItemViewer* v, TCanvas* canvas, int& width, int& height) override;

 private:
  TTBCustomToolbar* toolbar_;
};

// The "More Buttons" item at the end of a shrunk toolbar: its popup lists
// the toolbar's items that did not fit.
class TTBChevronItem : public TTBCustomItem {
  KELNOR_CLASS(TTBChevronItem, TTBCustomItem)
 public:
  // Raises EInvalidCast unless owner is a toolbar.
  explicit TTBChevronItem(TComponent* owner);
  TTBCustomToolbar* Toolbar() const { return toolbar_; }
  TTBView* GetChevronParentView() override;
  TTBItemViewerClass ViewerClass(TTBView* view) override;

 private:
  TTBCustomToolbar* toolbar_;
};

// Draws the chevron's double arrow.
class TTBChevronItemViewer : public TTBItemViewer {
  KELNOR_CLASS(TTBChevronItemViewer, TTBItemViewer)
 public:
  using TTBItemViewer::TTBItemViewer;
  void Paint(TCanvas* canvas, const RECT& clientAreaRect, bool isSelected, bool isPushed,
             bool useDisabledShadow) override;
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
  TTBToolbarView* View() const { return view_; }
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

  // ---- Shrinking ----
  TTBChevronItem* ChevronItem() const { return chevronItem_; }
  const AnsiString& ChevronHint() const { return chevronItem_->Hint(); }
  void SetChevronHint(const AnsiString& v);
  // Hidden items are chosen by priority: recently used items keep their
  // place.
  bool ChevronMoveItems() const { return chevronMoveItems_; }
  void SetChevronMoveItems(bool v);
  TTBChevronPriorityForNewItems ChevronPriorityForNewItems() const { return chevronPriorityForNewItems_; }
  void SetChevronPriorityForNewItems(TTBChevronPriorityForNewItems v);
  TTBShrinkMode ShrinkMode() const { return shrinkMode_; }
  void SetShrinkMode(TTBShrinkMode v);
  virtual TTBShrinkMode GetShrinkMode() { return shrinkMode_; }
  // The smallest length along its row the toolbar accepts when shrunk:
  // its top-priority item and the chevron.
  virtual void QueryMinimumExtent(int& minimumSize);
  // The view's natural size after its last real layout.
  POINT GetBaseSize();
  // The limits of the view's layout for the toolbar's place.
  int WrapLimitFor(TTBDock* dock);
  int ChevronLimitFor(TTBDock* dock, TTBViewDirection direction);
  void UpdateViewProperties();
  // Lays the items out for the toolbar's place and takes their size.
  void Arrange();

  // ---- The toolbar's place ----
  // Length along the row that the dock's arrangement gave the toolbar
  // when it had to shrink it; 0 = its natural length.
  int ShrunkLength = 0;
  // The dock the toolbar sits in, or null.
  TTBDock* CurrentDock() const;
  // A toolbar on a form also takes the size of its content.
  bool AutoResize() const { return autoResize_; }
  void SetAutoResize(bool v);
  bool IsAutoResized() const { return autoResize_ || CurrentDock(); }
  // The frame around the items when docked (none here).
  virtual int NonClientWidth() const { return 0; }
  virtual int NonClientHeight() const { return 0; }

 protected:
  void Paint() override;
  void AlignControls(TControl* control, RECT& rect) override;
  void Loaded() override;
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
    KELNOR_MESSAGE(CM_CONTROLCHANGE, CMControlChange)
    KELNOR_MESSAGE(WM_GETOBJECT, WMGetObject))
  void WMSysCommand(TMessage& m);
  void WMCancelMode(TMessage& m);
  void CMDialogChar(TMessage& m);
  void CMDialogKey(TMessage& m);
  void CMMouseLeave(TMessage& m);
  void CMHintShow(TMessage& m);
  void CMControlListChange(TMessage& m);
  void CMControlChange(TMessage& m);
  void WMGetObject(TMessage& m);
  // Size of one item in the row.
  virtual SIZE MeasureItem(HDC dc, TTBCustomItem* item);
  // Draws one item; the default draws its caption as a flat button.
  virtual void PaintItem(TCanvas* canvas, TTBCustomItem* item, const RECT& r);
  void ItemChanged(TTBCustomItem* sender, bool relayed, TTBItemChangedAction action, int index,
                   TTBCustomItem* item);
  friend class TTBToolbarView;
  // The direction of the view for the toolbar's place.
  TTBViewDirection PlaceDirection() const;
  // Takes the laid-out size: the dimensions the alignment does not set.
  void ChangeSize(int width, int height);

  TTBRootItem* items_;
  TTBToolbarView* view_;
  TTBChevronItem* chevronItem_ = nullptr;
  POINT naturalBase_{0, 0};
  int layoutDepth_ = 0;
  bool chevronMoveItems_ = true;
  TTBChevronPriorityForNewItems chevronPriorityForNewItems_ = tbcpHighest;
  TTBShrinkMode shrinkMode_ = tbsmChevron;
  bool autoResize_ = true;
  TCustomImageList* images_ = nullptr;
  bool menuBar_ = false;
  bool processShortCuts_ = false;
  bool inToolbarLoop_ = false;

 private:
  void UpdateShortCutRegistration();
  void UpdateMDIMenuKeyHook();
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
