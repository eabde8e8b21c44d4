// Tab items, the tab row, tab sheets and the skinned tab control.
#pragma once

#include <vector>

#include "skinned_toolbar/SbCompound.h"

namespace kelnor {

class TSbCustomTabControl;
class TSbTabSheet;

using TSbTabChangeEvent = TEvent<void(TObject* Sender, int TabIndex)>;
using TSbTabChangingEvent = TEvent<void(TObject* Sender, int TabIndex, int NewTabIndex, bool& Allow)>;
using TSbTabClosingEvent = TEvent<void(TObject* Sender, bool& Allow, bool& CloseAndFree)>;

enum TSbTabPosition { ttpTop, ttpBottom };
enum TSbTabCloseButton { tcbNone, tcbActive, tcbAll };

class TSbCustomTabSet;
class TSbTabToolbar;

// Posted to a tab set to apply its active tab again.
constexpr UINT ReactivateTabMessage = 8801;
// The panels' background-changed message, as a tab set answers it.
constexpr UINT TabSetBackgroundChangedMessage = 0xBD05;

// The pane under (or above) a tab row in the current look: the classic
// double 3-D frame in color, the skin's tab background, or the theme's pane.
void PaintTabBackground(TCanvas* canvas, const RECT& r, TColor color, bool bottom);

// The pane of PaintTabBackground kept as a picture: drawing it anew takes
// tens of milliseconds for a large pane (a full-size bitmap, and the
// theme's or skin's stretched image), and a switch of tabs paints it many
// times over (the sheet, and the row's background behind every tab). It is
// drawn again when its size, colour or look changes.
class TSbTabPaneCache {
 public:
  TSbTabPaneCache();
  ~TSbTabPaneCache();
  TSbTabPaneCache(const TSbTabPaneCache&) = delete;
  TSbTabPaneCache& operator=(const TSbTabPaneCache&) = delete;
  void Paint(TCanvas* canvas, const RECT& r, TColor color, bool bottom);
  void Clear();

 private:
  struct TKey {
    int Width = 0, Height = 0;
    COLORREF Colors[4] = {};
    TSbSkinKind Kind = skkNone;
    unsigned Generation = 0;
    bool operator==(const TKey&) const = default;
  };
  TKey key_;
  TBitmap* bitmap_ = nullptr;
};

// A tab of a tab row: checked means active.
class TSbTabItem : public TSbCustomItem {
  KELNOR_CLASS(TSbTabItem, TSbCustomItem)
 public:
  explicit TSbTabItem(TComponent* owner = nullptr);
  // Leaves its row while it is still a tab item.
  ~TSbTabItem() override;
  // The sheet of the tab in a tab control.
  TControl* Control() const { return control_; }
  void SetControl(TControl* c);
  // Asks the tab set before an unchecked tab becomes active.
  void PerformClick() override;
  bool HandleDialogChar(int charCode) override;
  TTBItemViewerClass ViewerClass(TTBView* view) override;
  // Hides the tab (OnTabClosing may refuse, or ask to free it too); a
  // closed active tab passes the activity to its next visible neighbour,
  // else to the previous one.
  void CloseTab();
  // The tab row the tab lies on, or null.
  TSbTabToolbar* TabToolbar() const;

  TSbDrawImageEvent OnDrawTabCloseButton;
  TNotifyEvent OnTabClose;
  TSbTabClosingEvent OnTabClosing;

  // On a tab set's row the tab belongs to the tab set in form streams.
  TComponent* GetParentComponent() const override;

 protected:
  void Notification(TComponent* c, TOperation op) override;
  void DeclareProperties(TPropTable& t) override;

 private:
  TControl* control_ = nullptr;
};

// Paints a tab (its shape merged with the pane, its image and caption) and
// its close button.
class TSbTabItemViewer : public TSbItemViewer {
  KELNOR_CLASS(TSbTabItemViewer, TSbItemViewer)
 public:
  using TSbItemViewer::TSbItemViewer;
  // 0 normal, 1 disabled, 2 hot.
  int CloseButtonState = 0;
  bool CloseButtonShown();
  RECT CloseButtonRect();
  void UpdateCloseButtonState(POINT p);
  // A measured tab is at most the row's TabMaxSize wide unless anchored.
  void LimitSize(int& width);

  void MeasureSize(TCanvas* canvas, int& width, int& height) override;
  void NotifySelectionLost() override;
  void FireDrawItem(TCanvas* canvas, const RECT& r, const TSbMenuItemInfo& info, TSbPaintStage stage,
                    bool& paintDefault) override;
  void FireDrawCaption(TCanvas* canvas, const RECT& clientAreaRect, TSbSkinStatesType state, WideString& caption,
                       RECT& captionRect, UINT& captionFormat, bool isTextRotated, TSbPaintStage stage,
                       bool& paintDefault) override;
  void FireDrawImage(TCanvas* canvas, TSbSkinStatesType state, TSbPaintStage stage, TCustomImageList*& imageList,
                     int& imageIndex, RECT& r, bool& paintDefault) override;
  SIZE GetRightImageSize() override;
  TColor GetTextColor(TSbSkinStatesType state) override;
  void DrawItemRightImage(TCanvas* canvas, const RECT& r, const TSbMenuItemInfo& info) override;
  void HandleToolbarMouseMove(TShiftState shift, POINT p) override;
  void DrawTab(TCanvas* canvas, const RECT& r, bool leftEdge, bool separator, TSbTabPosition position, bool hot,
               bool checked, bool enabled);

 private:
  TSbTabToolbar* TabRow() const;
  void MoveFromPane(RECT& r) const;
  // Draws the checked tab beside this one again between left and right,
  // over this tab (own: this tab's rectangle as it is painted).
  void RedrawActiveEdge(TCanvas* canvas, const RECT& own, TSbTabItemViewer* active, int left, int right);
};

// The tab row of a tab set: exactly one tab is active. It can share its
// width equally among the tabs, close tabs and reorder them by dragging.
// The tab row's view: while it updates, the tab set does not redraw, so a
// row that hides, shows and resizes tabs repaints once at the end.
class TSbTabToolbarView : public TSbToolbarView {
  KELNOR_CLASS(TSbTabToolbarView, TSbToolbarView)
 public:
  using TSbToolbarView::TSbToolbarView;
  void BeginUpdate() override;
  void EndUpdate() override;
  // The tabs start 2 pixels into the row, where a docked row's border
  // would end: under themes an active first tab grows 2 pixels to the left
  // and draws its left edge there, within the row.
  void QueryMargins(TTBViewDirection direction, RECT& margins) override;

 private:
  // The window whose redrawing this update switched off, or null.
  HWND paused_ = nullptr;
};

// What is dragged when the active tab moves along its row; the platform's
// drag cursors.
class TSbTabItemDragObject : public TSbCustomDragObject {
  KELNOR_CLASS(TSbTabItemDragObject, TSbCustomDragObject)
 public:
  using TSbCustomDragObject::TSbCustomDragObject;
  TCursor GetDragCursor(bool accepted, int x, int y) override { return TDragObject::GetDragCursor(accepted, x, y); }
};

class TSbTabToolbar : public TSbToolbar {
  KELNOR_CLASS(TSbTabToolbar, TSbToolbar)
 public:
  explicit TSbTabToolbar(TComponent* owner = nullptr);
  ~TSbTabToolbar() override;

  bool TabAutofit() const { return tabAutofit_; }
  void SetTabAutofit(bool v);
  int TabAutofitMaxSize() const { return tabAutofitMaxSize_; }
  void SetTabAutofitMaxSize(int v);
  int TabCloseButtonImageIndex() const { return tabCloseButtonImageIndex_; }
  void SetTabCloseButtonImageIndex(int v);
  TSbTabCloseButton TabCloseButton() const { return tabCloseButton_; }
  void SetTabCloseButton(TSbTabCloseButton v);
  bool TabCloseMiddleClick() const { return tabCloseMiddleClick_; }
  void SetTabCloseMiddleClick(bool v) { tabCloseMiddleClick_ = v; }
  bool TabDragReorder() const { return tabDragReorder_; }
  void SetTabDragReorder(bool v) { tabDragReorder_ = v; }
  bool TabBackgroundBorders() const { return tabBackgroundBorders_; }
  void SetTabBackgroundBorders(bool v);
  TColor TabColor() const { return tabColor_; }
  void SetTabColor(TColor v);
  int TabMaxSize() const { return tabMaxSize_; }
  void SetTabMaxSize(int v);
  // Stored only: the tab set moves the row.
  TSbTabPosition TabPosition() const { return tabPosition_; }
  void SetTabPosition(TSbTabPosition v) { tabPosition_ = v; }
  TSbCustomTabSet* TabSet() const { return tabSet_; }
  void SetTabSet(TSbCustomTabSet* v) { tabSet_ = v; }
  // The active tab: the checked tab item at the tab set's active index.
  TSbTabItem* ActiveTab() const;

  // Shares the row's width equally among the visible tabs (at most
  // TabAutofitMaxSize each); right-align spacers take the rest.
  void AutofitTabs();
  // Shows a tab hidden because the row was too narrow, hiding tabs at the
  // other end as needed.
  void MakeTabVisible(TSbTabItem* tab);
  // Shows the next hidden tab past the right (or left) end of the row,
  // hiding tabs at the other end to make room.
  void ScrollTabs(bool right);
  // Tabs hidden because they did not fit, in the order they were hidden.
  TSbItemCacheCollection* HiddenItems() const { return hiddenItems_; }
  bool IsCachedHidden(TTBCustomItem* item) const;
  // Forgets a tab hidden for room (it was deleted or hidden on purpose).
  void ForgetHidden(TTBCustomItem* item);
  // Hides a tab into the cache of tabs that did not fit.
  void HideIntoCache(TTBCustomItem* item);
  void InvalidateTabs();
  int CountTabs(bool visibleOnly) const;
  // Moves the active tab to another index (the drag while reordering):
  // the tab set may refuse; false when nothing moved.
  bool ReorderActiveTab(int target);
  // A drag of this row's active tab moves it while it passes over the
  // other tabs; no other drag is taken.
  void DragOver(TObject* source, int x, int y, TDragState state, bool& accept) override;
  void DoStartDrag(TDragObject*& dragObject) override;
  // The next (or previous) visible tab viewer from a viewer; stopAtOther:
  // a visible viewer that is not a tab ends the search.
  TSbTabItemViewer* NextTabViewer(TTBItemViewer* from, bool forward, bool stopAtOther) const;

  void RightAlignItems() override;
  TColor GetItemsTextColor(TSbSkinStatesType state) override;
  // The row's background and, under themes, the left edge of an active
  // first tab in the room before the tabs (its viewer paints only its
  // place).
  void DrawBackground(TCanvas* canvas, const RECT& r, bool paintBorders, bool paintOnNCArea) override;

 protected:
  SIZE MeasureItem(HDC dc, TTBCustomItem* item) override;
  void MouseDown(TMouseButton button, TShiftState shift, int x, int y) override;
  void MouseMove(TShiftState shift, int x, int y) override;
  void MouseUp(TMouseButton button, TShiftState shift, int x, int y) override;

 private:
  bool tabAutofit_ = false;
  int tabAutofitMaxSize_ = 200;
  int tabCloseButtonImageIndex_ = -1;
  TSbTabCloseButton tabCloseButton_ = tcbNone;
  bool tabCloseMiddleClick_ = false;
  bool tabDragReorder_ = false;
  bool tabBackgroundBorders_ = false;
  TColor tabColor_ = clBtnFace;
  int tabMaxSize_ = -1;
  TSbTabPosition tabPosition_ = ttpTop;
  TSbCustomTabSet* tabSet_ = nullptr;
  // The press on the active tab that may become its drag.
  bool tabDragPending_ = false;
  bool autofitting_ = false, arranging_ = false;
  TSbItemCacheCollection* hiddenItems_;

  // Width of an item in the row; a hidden tab is measured as shown.
  int ItemExtent(TTBCustomItem* item);
  // The row's item index of its first visible right-align spacer, or the
  // number of items.
  int SpacerIndex() const;
  // Room for the items before the spacer, and what they take now.
  int TabRoom();
  int TabsLength();
  int FirstVisibleTab(int before) const;
  int LastVisibleTab(int before) const;
  void ShowFromCache(TTBCustomItem* item);
  void ArrangeTabs();
};

class TSbTabSheet : public TCustomControl {
  KELNOR_CLASS(TSbTabSheet, TCustomControl)
 public:
  explicit TSbTabSheet(TComponent* owner = nullptr);
  ~TSbTabSheet() override;
  TSbCustomTabControl* TabControl() const { return tabControl_; }
  TSbTabItem* Item() const { return item_; }
  int ImageIndex() const;
  void SetImageIndex(int v);
  // The tab item's Visible; false without an item.
  bool TabVisible() const;
  void SetTabVisible(bool v);
  // The control that had the focus when the sheet was last hidden; it gets
  // the focus back when the sheet is shown again.
  TWinControl* FocusedControl() const { return focusedControl_; }
  // In form streams a sheet is a child of its tab control.
  bool HasParent() const override { return true; }
  TComponent* GetParentComponent() const override;
  void SetParentComponent(TComponent* value) override;
  // Aligned in its tab control's pane, the sheet keeps clear of the pane's
  // edge next to the row.
  void SetBounds(int left, int top, int width, int height) override;

 protected:
  // "TabItem": the name of the sheet's tab, resolved once it is read.
  void DefineProperties(TFiler* filer) override;
  void Loaded() override;
  // The text is the tab item's caption; empty without an item, writes then
  // ignored.
  WideString GetText() override;
  void SetTextValue(const WideString& v) override;
  void Paint() override;
  // Paints around its children and not again on every size change.
  void CreateParams(TCreateParams& params) override;
  // Keeps the children off the pane's frame on the sides away from the row.
  void AdjustClientRect(RECT& rect) override;
  void VisibleChanging() override;
  void Notification(TComponent* c, TOperation op) override;
  KELNOR_MESSAGES(
    KELNOR_MESSAGE(CM_VISIBLECHANGED, CMVisibleChanged)
    KELNOR_MESSAGE(WM_WINDOWPOSCHANGED, WMWindowPosChanged))
  void CMVisibleChanged(TMessage& m);
  void WMWindowPosChanged(TMessage& m);

 private:
  friend class TSbCustomTabControl;
  void SetFocusedControl(TWinControl* c);
  // Links the tab named in the stream; true when it did.
  bool LinkTabItem();
  AnsiString tabItemName_;
  TSbCustomTabControl* tabControl_ = nullptr;
  TSbTabItem* item_ = nullptr;
  TWinControl* focusedControl_ = nullptr;
};

// Items read from a form stream go onto the row (the compound control's
// item-tree owner answers with the row's root item).
class TSbCustomTabSet : public TSbCompoundItemsControl {
  KELNOR_CLASS(TSbCustomTabSet, TSbCompoundItemsControl)
 public:
  // The row's items, in form streams; the sheets are the tab control's.
  void GetChildren(const TGetChildProc& proc, TComponent* root) override;
  explicit TSbCustomTabSet(TComponent* owner = nullptr);
  ~TSbCustomTabSet() override;
  // Index among the row's items, hidden ones included; -1 none. Writing
  // selects that tab and fires OnActiveTabChange.
  int ActiveTabIndex() const { return activeTabIndex_; }
  void SetActiveTabIndex(int v);
  // The tab row is shown.
  bool TabVisible() const;
  void SetTabVisible(bool v);
  TSbTabPosition TabPosition() const { return tabPosition_; }
  void SetTabPosition(TSbTabPosition v);
  TSbTabToolbar* TabToolbar() const;
  // The tabs' images: the skinned viewers look them up on the row's root.
  void SetImages(TCustomImageList* v);
  // The row's settings.
  bool TabAutofit() const;
  void SetTabAutofit(bool v);
  int TabAutofitMaxSize() const;
  void SetTabAutofitMaxSize(int v);
  TSbTabCloseButton TabCloseButton() const;
  void SetTabCloseButton(TSbTabCloseButton v);
  int TabCloseButtonImageIndex() const;
  void SetTabCloseButtonImageIndex(int v);
  bool TabCloseMiddleClick() const;
  void SetTabCloseMiddleClick(bool v);
  bool TabDragReorder() const;
  void SetTabDragReorder(bool v);
  int TabMaxSize() const;
  void SetTabMaxSize(int v);
  bool TabBackgroundBorders() const;
  void SetTabBackgroundBorders(bool v);
  // The row's colour.
  TColor TabBackgroundColor() const;
  void SetTabBackgroundColor(TColor v);

  TSbTabChangeEvent OnActiveTabChange;
  TSbTabChangingEvent OnActiveTabChanging;
  TSbTabChangeEvent OnActiveTabReorder;
  TSbTabChangingEvent OnActiveTabReordering;
  TSbDrawEvent OnDrawBackground;

  // The pane: the client area less the tab row.
  RECT PaneRect();
  // How deep the pane's edge next to the row is; the active tab's face runs
  // on over it.
  static constexpr int PaneEdge = 2;
  // Paints the pane at r of a canvas (OnDrawBackground may take over),
  // merged with the active tab: the pane's edge is not drawn under it.
  void DrawPane(TCanvas* canvas, const RECT& r);
  // The active tab in the tab set's client coordinates (empty when no tab
  // is active or shown), as last painted.
  RECT ActiveTabRect() const { return activeTabRect_; }

  virtual bool CanActiveTabChange(int tabIndex, int newTabIndex);
  virtual void DoActiveTabChange(int tabIndex);
  virtual bool CanActiveTabReorder(int tabIndex, int newTabIndex);
  virtual void DoActiveTabReorder(int newTabIndex);
  void Loaded() override;

 protected:
  // The published properties, and "HiddenItems": the tabs hidden for room.
  void DeclareProperties(TPropTable& t) override;
  void DefineProperties(TFiler* filer) override;
  TSbToolbar* CreateToolbar() override;
  KELNOR_MESSAGES(
    KELNOR_MESSAGE(ReactivateTabMessage, ReactivateTab)
    KELNOR_MESSAGE(TabSetBackgroundChangedMessage, BackgroundChanged)
    KELNOR_MESSAGE(CM_COLORCHANGED, CMColorChanged))
  // The tabs take the pane's colour, so the active one merges with it.
  void CMColorChanged(TMessage& m);
  // Applies the active tab again: its sheet is shown and the events fire.
  void ReactivateTab(TMessage& m);
  // The background behind the control changed: the pane and what lies on
  // it repaint.
  virtual void BackgroundChanged(TMessage& m);
  virtual void TabInserted(TSbTabItem* tab) {}
  virtual void TabDeleted(TSbTabItem* tab) {}
  void ItemNotification(TTBCustomItem* sender, bool relayed, TTBItemChangedAction action, int index,
                        TTBCustomItem* item);
  void Paint() override;

  friend class TSbTabToolbar;
  // Draws the part of the active tab that runs on over the pane's edge;
  // paneAt is where the pane lies on the canvas.
  void DrawActiveTab(TCanvas* canvas, const RECT& paneAt);
  RECT activeTabRect_{};
  TSbTabPaneCache paneCache_;
  int activeTabIndex_ = -1;
  // Written while the form was read; applied in Loaded.
  int pendingActiveTabIndex_ = -1;
  bool guard_ = false;
  TSbTabPosition tabPosition_ = ttpTop;
};

class TSbCustomTabControl : public TSbCustomTabSet {
  KELNOR_CLASS(TSbCustomTabControl, TSbCustomTabSet)
 public:
  explicit TSbCustomTabControl(TComponent* owner = nullptr);
  ~TSbCustomTabControl() override;
  // Activates the tab of a sheet of this control; other sheets do nothing.
  void ShowSheet(TSbTabSheet* sheet);
  int PagesCount() const { return static_cast<int>(pages_.size()); }
  TSbTabSheet* Pages(int i) const { return pages_.at(static_cast<size_t>(i)); }
  // The sheet of a tab of this control, or null.
  TSbTabSheet* GetPage(TSbTabItem* item) const;
  // Appends a tab with a caption; its sheet is made at once.
  TSbTabItem* Add(const WideString& caption);
  // The sheet in front while no tab is active: it shows the bare pane and
  // takes no controls.
  TSbTabSheet* EmptySheet() const { return emptySheet_; }
  // The row's items, then the sheets.
  void GetChildren(const TGetChildProc& proc, TComponent* root) override;

 protected:
  void DoActiveTabChange(int tabIndex) override;
  void BackgroundChanged(TMessage& m) override;
  // The sheets leave the pane's edge next to the row free.
  void AlignControls(TControl* control, RECT& rect) override;
  KELNOR_MESSAGES(
    KELNOR_MESSAGE(SkinChangedMessage, SkinChanged))
  // The sheets' room for their children depends on the look: they align
  // them again.
  void SkinChanged(TMessage& m);
  // Makes the sheet of a new tab ("TabSheet Already Exists" when it has one).
  void TabInserted(TSbTabItem* tab) override;
  void TabDeleted(TSbTabItem* tab) override;

 private:
  friend class TSbTabSheet;
  // Binds a sheet and its tab to each other and to this control.
  void LinkSheet(TSbTabSheet* sheet, TSbTabItem* tab);
  void SheetDestroyed(TSbTabSheet* sheet);
  // Set while this control aligns its children: the sheets then leave out
  // the pane's edge.
  bool aligningSheets_ = false;
  void UpdateSheets();
  std::vector<TSbTabSheet*> pages_;
  TSbTabSheet* emptySheet_ = nullptr;
};

class TSbTabControl : public TSbCustomTabControl {
  KELNOR_CLASS(TSbTabControl, TSbCustomTabControl)
 public:
  using TSbCustomTabControl::TSbCustomTabControl;
};

// A tab row without sheets.
class TSbTabSet : public TSbCustomTabSet {
  KELNOR_CLASS(TSbTabSet, TSbCustomTabSet)
 public:
  using TSbCustomTabSet::TSbCustomTabSet;
};

}  // namespace kelnor
