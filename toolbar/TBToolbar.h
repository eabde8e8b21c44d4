// Views, docks, toolbars and popup menus over the item tree. A toolbar shows
// the shown children of its root item in one row; a press on an item runs
// the menu loop on the row, and an item with children opens them as a
// popup, so a toolbar also serves as menu bar.
#pragma once

#include <vector>

#include "framework/ui/Controls.h"
#include "framework/ui/Menus.h"
#include "toolbar/TBDock.h"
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

class TTBCustomToolbar : public TTBCustomDockableWindow, public IItemTreeOwner {
  KELNOR_CLASS(TTBCustomToolbar, TTBCustomDockableWindow)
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

  // ---- Sizes in docks and floating frames ----
  TTBShrinkMode ShrinkMode() const { return shrinkMode_; }
  void SetShrinkMode(TTBShrinkMode v);
  // Wrap limit when not docked (floating or on a form); 0 = none.
  int FloatRightX() const { return floatRightX_; }
  void SetFloatRightX(int v);
  POINT CalcSizeForDock(bool canMoveControls, TTBDockKind currentKind, bool newFloating, TTBDock* newDock) override;
  POINT GetBaseSize() override;
  void QueryMinimumExtent(int& minimumSize) override;
  TTBShrinkMode GetShrinkMode() override { return shrinkMode_; }
  void TestDragPoint(POINT p, bool& hit) override;
  // For each number of lines, the narrowest floating size that gives it.
  virtual void GetWrapSizes(std::vector<POINT>& list);
  void ResizeBegin(TTBFloatSizeHandle handle) override;
  void ResizeEnd() override;
  void ResizeTrack(RECT& r, const RECT& origRect) override;
  void ResizeTrackAccept() override;
  // The wrap limit is saved with the position as "FloatRightX".
  void LoadSavedPosition(const TTBReadPositionData& data) override;
  void StoreSavedPosition(const TTBWritePositionData& data) override;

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
    KELNOR_MESSAGE(CM_CONTROLLISTCHANGE, CMControlListChange))
  void WMSysCommand(TMessage& m);
  void WMCancelMode(TMessage& m);
  void CMDialogChar(TMessage& m);
  void CMDialogKey(TMessage& m);
  void CMMouseLeave(TMessage& m);
  void CMHintShow(TMessage& m);
  void CMControlListChange(TMessage& m);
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
  // The size of the row as the toolbar's own measuring lays it out.
  POINT MeasureRow(TTBViewDirection direction, int wrapLimit, int* lineCount = nullptr);
  TTBShrinkMode shrinkMode_ = tbsmChevron;
  int floatRightX_ = 0;
  struct TSizeData;
  TSizeData* sizeData_ = nullptr;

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

 protected:
  // For popup menus whose root item is of a class of their own; the menu
  // owns rootItem.
  TTBPopupMenu(TComponent* owner, TTBRootItem* rootItem);

 private:
  void RootClicked(TObject* sender);
  TTBRootItem* items_;
  POINT popupPoint_{0, 0};
  bool trackRightButton_ = false;
};

}  // namespace kelnor
