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

// Makes a chevron item owned by a toolbar.
using TTBChevronItemClass = TTBChevronItem* (*)(TComponent* owner);

class TTBCustomToolbar : public TTBCustomDockableWindow, public IItemTreeOwner {
  KELNOR_CLASS(TTBCustomToolbar, TTBCustomDockableWindow)
 public:
  TTBCustomItem* RootItem() override { return items_; }
  explicit TTBCustomToolbar(TComponent* owner = nullptr);
  ~TTBCustomToolbar() override;
  // The root of the toolbar's items.
  TTBCustomItem* Items() const { return items_; }
  TTBToolbarView* View() const { return view_; }
  // The root item's SubMenuImages: the items, and the chevron's popup,
  // find the toolbar's images through the item tree.
  TCustomImageList* Images() const { return items_->SubMenuImages(); }
  void SetImages(TCustomImageList* v) { items_->SetSubMenuImages(v); }
  // Written to and read from the root item.
  TTBCustomItem* LinkSubitems() const { return items_->LinkSubitems(); }
  void SetLinkSubitems(TTBCustomItem* v) { items_->SetLinkSubitems(v); }
  TTBItemOptions Options() const { return items_->Options(); }
  void SetOptions(TTBItemOptions v) { items_->SetOptions(v); }
  // The items' actions are updated with the form's idle action update.
  bool UpdateActions() const { return updateActions_; }
  void SetUpdateActions(bool v) { updateActions_ = v; }
  // The items are drawn and measured in Windows' menu font, not in Font.
  bool SystemFont() const { return systemFont_; }
  void SetSystemFont(bool v);
  void InitiateAction() override;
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
  bool OpenByAccelerator(wchar_t key, bool primaryOnly);
  // Control items: a new one hosting control at index, and the direct
  // child hosting control (null when none).
  TTBControlItem* CreateControlItem(int index, TControl* control);
  TTBControlItem* FindControlItem(TControl* control);
  // A menu loop started by a press on an item is running.
  bool InToolbarLoop() const { return inToolbarLoop_; }

  // ---- Shrinking ----
  TTBChevronItem* ChevronItem() const { return chevronItem_; }
  // The class of the chevron item; a descendant that answers its own
  // installs it with RecreateChevronItem from its constructor.
  virtual TTBChevronItemClass ChevronItemClass();
  const AnsiString& ChevronHint() const { return chevronItem_->Hint(); }
  void SetChevronHint(const AnsiString& v);
  // Hidden items are chosen by priority: recently used items keep their
  // place.
  bool ChevronMoveItems() const { return chevronMoveItems_; }
  void SetChevronMoveItems(bool v);
  TTBChevronPriorityForNewItems ChevronPriorityForNewItems() const { return chevronPriorityForNewItems_; }
  void SetChevronPriorityForNewItems(TTBChevronPriorityForNewItems v);
  // The limits of the view's layout in a dock.
  int WrapLimitFor(TTBDock* dock);
  int ChevronLimitFor(TTBDock* dock, TTBViewDirection direction);
  // Sets the view's direction and limits for the toolbar's present place.
  void UpdateViewProperties();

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

  // Component streams: the items are the toolbar's children, then the
  // controls it hosts; the chevron is the toolbar's own and not written.
  void GetChildren(const TGetChildProc& proc, TComponent* root) override;
  void SetChildOrder(TComponent* child, int order) override;
  // The keyboard does not reach controls hidden behind the chevron, nor
  // anything inside them.
  void GetTabOrderList(std::vector<TWinControl*>& list) override;

 protected:
  // Replaces the chevron item by one of ChevronItemClass, keeping its hint;
  // the view shows the new one.
  void RecreateChevronItem();
  void Paint() override;
  void AlignControls(TControl* control, RECT& rect) override;
  void Loaded() override;
  // A press on an item runs the menu loop on the row until it ends.
  void MouseDown(TMouseButton button, TShiftState shift, int x, int y) override;
  void Resize() override;
  void MouseMove(TShiftState shift, int x, int y) override;
  // Each item has its own hint, given by the view on CM_HINTSHOW.
  bool SuppliesHints() const override { return true; }
  KELNOR_MESSAGES(
    KELNOR_MESSAGE(WM_SYSCOMMAND, WMSysCommand)
    KELNOR_MESSAGE(WM_CANCELMODE, WMCancelMode)
    KELNOR_MESSAGE(CM_DIALOGCHAR, CMDialogChar)
    KELNOR_MESSAGE(CM_DIALOGKEY, CMDialogKey)
    KELNOR_MESSAGE(CM_MOUSELEAVE, CMMouseLeave)
    KELNOR_MESSAGE(WM_MOUSELEAVE, WMMouseLeave)
    KELNOR_MESSAGE(WM_NCMOUSEMOVE, WMNCMouseMove)
    KELNOR_MESSAGE(CM_HINTSHOW, CMHintShow)
    KELNOR_MESSAGE(CM_CONTROLLISTCHANGE, CMControlListChange)
    KELNOR_MESSAGE(CM_CONTROLCHANGE, CMControlChange)
    KELNOR_MESSAGE(CM_FONTCHANGED, CMFontChanged)
    KELNOR_MESSAGE(CM_WININICHANGE, CMWinIniChange)
    KELNOR_MESSAGE(CM_COLORCHANGED, CMColorChanged)
    KELNOR_MESSAGE(CM_SHOWHINTCHANGED, CMShowHintChanged)
    KELNOR_MESSAGE(WM_GETOBJECT, WMGetObject))
  void WMSysCommand(TMessage& m);
  void WMCancelMode(TMessage& m);
  void CMDialogChar(TMessage& m);
  void CMDialogKey(TMessage& m);
  void CMMouseLeave(TMessage& m);
  void WMMouseLeave(TMessage& m);
  // The pointer on the drag handle or the close button is over no item:
  // the hot item and its hint go.
  void WMNCMouseMove(TMessage& m);
  // A context menu is about to open: no item stays hot under it, nor its hint.
  void DoContextPopup(POINT mousePos, bool& handled) override;
  void CMHintShow(TMessage& m);
  void CMControlListChange(TMessage& m);
  void CMControlChange(TMessage& m);
  // The items are measured in the toolbar's font: a new font is a new
  // layout.
  void CMFontChanged(TMessage& m);
  // New non-client metrics bring a new menu font: rebuilt, and the row re-laid out.
  void CMWinIniChange(TMessage& m);
  void CMColorChanged(TMessage& m);
  // ShowHint on the toolbar shows the hints of its menus' items too.
  void CMShowHintChanged(TMessage& m);
  void WMGetObject(TMessage& m);
  // Size of one item in the row, measured in the font dc holds; the
  // default asks the item's viewer.
  virtual SIZE MeasureItem(HDC dc, TTBCustomItem* item);
  // Draws one item; the default has its viewer paint it.
  virtual void PaintItem(TCanvas* canvas, TTBCustomItem* item, const RECT& r);
  void ItemChanged(TTBCustomItem* sender, bool relayed, TTBItemChangedAction action, int index,
                   TTBCustomItem* item);
  friend class TTBToolbarView;
  // The direction of the view for the toolbar's place.
  TTBViewDirection PlaceDirection() const;
  // Lays the items out again after a change of size or of the controls.
  void Relayout();

  TTBRootItem* items_ = nullptr;
  TTBToolbarView* view_ = nullptr;
  TTBChevronItem* chevronItem_ = nullptr;
  POINT naturalBase_{0, 0};
  int layoutDepth_ = 0;
  bool chevronMoveItems_ = true;
  TTBChevronPriorityForNewItems chevronPriorityForNewItems_ = tbcpHighest;
  bool menuBar_ = false;
  bool processShortCuts_ = false;
  bool inToolbarLoop_ = false;
  bool updateActions_ = true;
  bool systemFont_ = true;

 private:
  // The size of the view's layout for a place, without applying it.
  POINT MeasureView(TTBViewDirection direction, int wrapLimit, int chevronLimit, int* lineCount = nullptr,
                    POINT* natural = nullptr);
  TTBShrinkMode shrinkMode_ = tbsmChevron;
  // CalcSizeForDock is laying the view out: its size goes to the caller,
  // not to the window.
  int sizingForDock_ = 0;
  POINT laidOutSize_{0, 0};
  int floatRightX_ = 0;
  struct TSizeData;
  TSizeData* sizeData_ = nullptr;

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

 protected:
  // For popup menus whose root item is of a class of their own; the menu
  // owns rootItem.
  TTBPopupMenu(TComponent* owner, TTBRootItem* rootItem);

 private:
  void RootClicked(TObject* sender);
  TTBRootItem* items_ = nullptr;
  POINT popupPoint_{0, 0};
  bool trackRightButton_ = false;
};

}  // namespace kelnor
