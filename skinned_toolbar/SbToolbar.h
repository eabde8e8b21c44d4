// Skinned containers of the item tree: the dock, the toolbar and its view,
// the popup window of a submenu and its view, the popup menu with its root
// item. They paint in the current skin; the toolbar adds a display mode, a
// common line size for its items, a right-align spacer that pushes the
// following items to the far end of a stretched row, anchored items that
// keep their distance to that end, and an item notification event.
#pragma once

#include "skinned_toolbar/SbBitmapHint.h"
#include "skinned_toolbar/SbControl.h"
#include "skinned_toolbar/SbItems.h"
#include "toolbar/TBDock.h"
#include "toolbar/TBPopup.h"
#include "toolbar/TBToolbar.h"

namespace kelnor {

enum TSbToolbarDisplayMode { tbdmSelectiveCaption, tbdmImageOnly, tbdmImageAboveCaption, tbdmTextOnly };

using TSbItemNotificationEvent = TEvent<void(TObject* Sender, TTBCustomItem* Ancestor, bool Relayed,
                                             TTBItemChangedAction Action, int Index, TTBCustomItem* Item)>;

using TSbDockCanResizeEvent = TEvent<void(TObject* Sender, int& NewWidth, int& NewHeight, bool& Resize)>;

class TSbDock : public TTBDock {
  KELNOR_CLASS(TSbDock, TTBDock)
 public:
  explicit TSbDock(TComponent* owner = nullptr);
  ~TSbDock() override;
  void DrawBackground(HDC dc, const RECT& drawRect) override;
  bool UsesBackground() override { return true; }
  virtual void FireDrawBackground(TCanvas* canvas, const RECT& r, TSbPaintStage stage, bool& paintDefault);
  // Asked before the dock takes a new size: it may change the size or
  // refuse it (Resize false keeps the current one).
  void SetBounds(int left, int top, int width, int height) override;
  TSbDrawEvent OnDrawBackground;
  TSbDockCanResizeEvent OnCanResize;
  // True while the dock handles its own new size.
  bool IsSizing() const { return sizing_; }

 protected:
  void Resize() override;
  KELNOR_MESSAGES(
    KELNOR_MESSAGE(WM_ERASEBKGND, WMEraseBkgnd)
    KELNOR_MESSAGE(WM_SIZE, WMSize)
    KELNOR_MESSAGE(SkinChangedMessage, SkinChanged))
  void WMEraseBkgnd(TMessage& m);
  void WMSize(TMessage& m);
  void SkinChanged(TMessage& m);

 private:
  bool sizing_ = false;
  int oldWidth_ = 0, oldHeight_ = 0;
};

class TSbToolbar;

class TSbToolbarView : public TTBToolbarView {
  KELNOR_CLASS(TSbToolbarView, TTBToolbarView)
 public:
  explicit TSbToolbarView(TTBCustomToolbar* toolbar);
  // The largest thickness of an item; -1 none.
  int ItemSizeLimit() const { return itemSizeLimit_; }
  void SetItemSizeLimit(int v);
  // The largest item thickness of the last layout.
  int LineSize = 0;
  // An update of the view's own: when the last one ends, a skinned
  // toolbar right-aligns and anchors its items again.
  virtual void BeginUpdate();
  virtual void EndUpdate();
  bool IsUpdating() const { return updating_ > 0; }

 private:
  int itemSizeLimit_ = -1;
  int updating_ = 0;
};

// What is dragged when items are moved between toolbars: the item and
// the toolbar it comes from. Freed by the framework when the drag ends.
class TSbCustomDragObject : public TDragObjectEx {
  KELNOR_CLASS(TSbCustomDragObject, TDragObjectEx)
 public:
  TSbCustomDragObject(TSbToolbar* sourceToolbar, TTBCustomItem* draggedItem)
      : sourceToolbar_(sourceToolbar), draggedItem_(draggedItem) {}
  TSbToolbar* SourceToolbar() const { return sourceToolbar_; }
  TTBCustomItem* DraggedItem() const { return draggedItem_; }
  TCursor AcceptCursor() const { return acceptCursor_; }
  void SetAcceptCursor(TCursor v) { acceptCursor_ = v; }
  TCursor RefuseCursor() const { return refuseCursor_; }
  void SetRefuseCursor(TCursor v) { refuseCursor_ = v; }
  TCursor GetDragCursor(bool accepted, int x, int y) override;
  // A refused drop tells the source toolbar; the source hears the end.
  void Finished(TObject* target, int x, int y, bool accepted) override;

 private:
  TSbToolbar* sourceToolbar_;
  TTBCustomItem* draggedItem_;
  TCursor acceptCursor_ = crSbItemMove;
  TCursor refuseCursor_ = crNo;
};

// The drag object of an item rearranged while customising.
class TSbItemDragObject : public TSbCustomDragObject {
  KELNOR_CLASS(TSbItemDragObject, TSbCustomDragObject)
 public:
  using TSbCustomDragObject::TSbCustomDragObject;
};

class TSbToolbar : public TTBCustomToolbar {
  KELNOR_CLASS(TSbToolbar, TTBCustomToolbar)
 public:
  explicit TSbToolbar(TComponent* owner = nullptr);
  ~TSbToolbar() override;

  bool ChevronVertical() const { return chevronVertical_; }
  void SetChevronVertical(bool v) { chevronVertical_ = v; }
  // Never true for a menu bar.
  bool Customizable() const { return customizable_; }
  void SetCustomizable(bool v) { customizable_ = v && !MenuBar(); }
  TSbToolbarDisplayMode DisplayMode() const { return displayMode_; }
  void SetDisplayMode(TSbToolbarDisplayMode v);
  void SetMenuBar(bool v);
  int DockedBorderSize() const { return dockedBorderSize_; }
  void SetDockedBorderSize(int v) { dockedBorderSize_ = v; }
  TSbToolbarView* SbView() const { return static_cast<TSbToolbarView*>(view_); }
  TSbItemCacheCollection* ControlCache() const { return controlCache_; }
  TTBChevronItemClass ChevronItemClass() override;

  TSbDrawEvent OnDrawBackground;
  TSbItemNotificationEvent OnItemNotification;

  virtual void AnchorItems(bool dockResized);
  virtual void RightAlignItems();
  virtual TColor GetItemsTextColor(TSbSkinStatesType state);
  // The row draws the lines between its items itself: its separator items
  // then draw nothing.
  virtual bool DrawsOwnSeparators() const { return false; }
  virtual void DrawBackground(TCanvas* canvas, const RECT& r, bool paintBorders, bool paintOnNCArea);
  virtual void FireDrawBackground(TCanvas* canvas, const RECT& r, TSbPaintStage stage, bool& paintDefault);
  virtual int GetRightAlignMargin();
  virtual bool CanItemClick(TTBCustomItem* item, TMouseButton button, TShiftState shift, int x, int y) {
    return true;
  }
  virtual void DoItemClick(TTBCustomItem* item, TMouseButton button, TShiftState shift, int x, int y);

  // Item notifications are ignored while locked.
  void BeginNotificationLock() { ++notificationLock_; }
  void EndNotificationLock() { notificationLock_ = std::max(0, notificationLock_ - 1); }
  bool NotificationLocked() const { return notificationLock_ > 0; }

  // Customising: while the count is positive, a press on an item of a
  // Customizable toolbar drags it to another place (in this toolbar or
  // another), shown by the drop mark; a press elsewhere does nothing.
  void BeginCustomize() { ++customizing_; }
  void EndCustomize();
  bool IsCustomizing() const { return customizing_ > 0; }
  RECT DropMark() const { return dropMark_; }
  TTBItemViewer* DragViewer() const { return dragViewer_; }
  // Takes a press while customising (true); starts the drag of the item under it.
  virtual bool CanDragCustomize(TMouseButton button, TShiftState shift, int x, int y);
  // A drag of this toolbar's item ended without a drop.
  virtual void DragCancelled();
  void DragOver(TObject* source, int x, int y, TDragState state, bool& accept) override;
  void DragDrop(TObject* source, int x, int y) override;
  void DoStartDrag(TDragObject*& dragObject) override;

  POINT GetFloatingBorderSize() override;
  TTBFloatingWindowParent* CreateFloatingWindowParent() override;
  void DrawNCArea(bool drawToDC, HDC dc, HRGN clip) override;
  void LoadSavedPosition(const TTBReadPositionData& data) override;
  void StoreSavedPosition(const TTBWritePositionData& data) override;

 protected:
  void DefineProperties(TFiler* filer) override;
  void CreateWindowHandle(const TCreateParams& params) override;
  SIZE MeasureItem(HDC dc, TTBCustomItem* item) override;
  void Paint() override;
  void Resize() override;
  void MouseDown(TMouseButton button, TShiftState shift, int x, int y) override;
  void MouseMove(TShiftState shift, int x, int y) override;
  KELNOR_MESSAGES(
    KELNOR_MESSAGE(WM_ERASEBKGND, WMEraseBkgnd)
    KELNOR_MESSAGE(WM_SIZE, WMSize)
    KELNOR_MESSAGE(CM_CONTROLCHANGE, CMControlChange)
    KELNOR_MESSAGE(CM_DIALOGCHAR, CMDialogChar)
    KELNOR_MESSAGE(CM_HINTSHOW, CMHintShow)
    KELNOR_MESSAGE(CM_TEXTCHANGED, CMTextChanged)
    KELNOR_MESSAGE(CM_MOUSELEAVE, CMMouseLeave)
    KELNOR_MESSAGE(SkinChangedMessage, SkinChanged))
  void WMEraseBkgnd(TMessage& m);
  // A new size inside a dock repaints the items at once and the rest
  // around them, so the items do not flicker.
  void WMSize(TMessage& m);
  // A control put on a compound control's row becomes one of the compound
  // control's items, owned by its form.
  void CMControlChange(TMessage& m);
  void CMDialogChar(TMessage& m);
  void CMHintShow(TMessage& m);
  void CMTextChanged(TMessage& m);
  void CMMouseLeave(TMessage& m);
  void SkinChanged(TMessage& m);
  // Shows the drop mark at r (empty: none), repainting where the old one was.
  void SetDropMark(const RECT& r);
  virtual void ItemNotification(TTBCustomItem* sender, bool relayed, TTBItemChangedAction action, int index,
                                TTBCustomItem* item);

 private:
  friend class TSbDock;
  void RecalcLineSize(HDC dc);
  bool CanLayOutStretched();
  // Paints the items now, then invalidates the rest of the window (and
  // repaints the frame, when asked) around them.
  void RepaintAroundItems(bool withFrame);
  bool chevronVertical_ = true;
  bool customizable_ = true;
  int customizing_ = 0;
  RECT dropMark_{};
  TTBItemViewer* dragViewer_ = nullptr;
  int notificationLock_ = 0;
  TSbToolbarDisplayMode displayMode_ = tbdmSelectiveCaption;
  int farEdge_ = 0;
  TSbItemCacheCollection* controlCache_;
  bool resizing_ = false, rightAligning_ = false, anchoring_ = false;
  int dockedBorderSize_ = 2;
};

// The frame of a floating skinned toolbar: border, caption and close button
// in the current skin.
class TSbFloatingWindowParent : public TTBFloatingWindowParent {
  KELNOR_CLASS(TSbFloatingWindowParent, TTBFloatingWindowParent)
 public:
  explicit TSbFloatingWindowParent(TComponent* owner = nullptr);
  ~TSbFloatingWindowParent() override;
  void PaintFrameParts(bool drawToDC, HDC dc, unsigned parts, HRGN clip) override;
  // The frame is drawn by the skin: no sizing frame of the system's.
  void UpdateSkinFrame();
  bool CloseButtonHot() const { return closeHot_; }
  // A frame moved to within kSnapDistance pixels of an edge of the work
  // area lands on that edge.
  static constexpr int kSnapDistance = 10;
  void SetBounds(int left, int top, int width, int height) override;

 protected:
  void CreateWnd() override;
  KELNOR_MESSAGES(
    KELNOR_MESSAGE(WM_NCMOUSEMOVE, WMNCMouseMove)
    KELNOR_MESSAGE(WM_NCMOUSELEAVE, WMNCMouseLeave)
    KELNOR_MESSAGE(CM_MOUSELEAVE, CMMouseLeave)
    KELNOR_MESSAGE(WM_ERASEBKGND, WMEraseBkgnd)
    KELNOR_MESSAGE(WM_ACTIVATEAPP, WMActivateApp)
    KELNOR_MESSAGE(SkinChangedMessage, SkinChanged))
  void WMActivateApp(TMessage& m);
  void WMNCMouseMove(TMessage& m);
  void WMNCMouseLeave(TMessage& m);
  void CMMouseLeave(TMessage& m);
  void WMEraseBkgnd(TMessage& m);
  void SkinChanged(TMessage& m);

 private:
  void RepaintFrame();
  bool closeHot_ = false;
};

class TSbPopupWindowView : public TTBPopupView {
  KELNOR_CLASS(TSbPopupWindowView, TTBPopupView)
 public:
  using TTBPopupView::TTBPopupView;
  void ResizeWindowToContent(int width, int height) override;
};

class TSbPopupWindow : public TTBPopupWindow {
  KELNOR_CLASS(TSbPopupWindow, TTBPopupWindow)
 public:
  explicit TSbPopupWindow(TComponent* owner = nullptr);
  ~TSbPopupWindow() override;
  void CreatePopup(TTBView* upperView, TTBCustomItem* sourceItem, bool designMode) override;
  virtual void FirePopupEvents(bool opening);
  // The frame and background of the popup, the window rectangle from (0, 0).
  virtual void PaintFrame(TCanvas* canvas, const RECT& r);
  // The widest image among the items of its view.
  SIZE MaxImageSize() const { return maxImageSize_; }

 protected:
  TTBView* CreateView(TTBView* upperView, TTBCustomItem* sourceItem, bool designMode) override;
  void Paint() override;
  KELNOR_MESSAGES(
    KELNOR_MESSAGE(WM_NCPAINT, WMNCPaint)
    KELNOR_MESSAGE(WM_PRINT, WMPrint)
    KELNOR_MESSAGE(WM_ERASEBKGND, WMEraseBkgnd)
    KELNOR_MESSAGE(CM_HINTSHOW, CMHintShow)
    KELNOR_MESSAGE(CM_SHOWINGCHANGED, CMShowingChanged))
  void CMHintShow(TMessage& m);
  void WMNCPaint(TMessage& m);
  void WMPrint(TMessage& m);
  void WMEraseBkgnd(TMessage& m);
  void CMShowingChanged(TMessage& m);

 private:
  friend void SbPaintPopupFrame(HWND wnd, HDC dc, TObject* sender);
  void PaintFrameOn(HDC dc);
  bool frameOffset_ = false;
  bool opened_ = false;
  SIZE maxImageSize_{0, 0};
};

// The chevron of a skinned toolbar: drawn in the skin, and its popup lists
// the hidden items as a skinned menu (or as a skinned toolbar-like popup
// when the toolbar's ChevronVertical is off).
class TSbChevronItem : public TTBChevronItem {
  KELNOR_CLASS(TSbChevronItem, TTBChevronItem)
 public:
  using TTBChevronItem::TTBChevronItem;
  TTBItemViewerClass ViewerClass(TTBView* view) override;
  TTBPopupWindowClass PopupWindowClass() override;
};

class TSbChevronItemViewer : public TTBItemViewer {
  KELNOR_CLASS(TSbChevronItemViewer, TTBItemViewer)
 public:
  using TTBItemViewer::TTBItemViewer;
  void Paint(TCanvas* canvas, const RECT& clientAreaRect, bool isSelected, bool isPushed,
             bool useDisabledShadow) override;
  // The glyph's colour in a state: the toolbar's item text colour (of the
  // menu bar or toolbar component), or the skin's menu item text colour
  // outside toolbar style.
  virtual TColor GetTextColor(TSbSkinStatesType state);
};

class TSbChevronPopupWindow : public TSbPopupWindow {
  KELNOR_CLASS(TSbChevronPopupWindow, TSbPopupWindow)
 public:
  using TSbPopupWindow::TSbPopupWindow;

 protected:
  KELNOR_MESSAGES(
    KELNOR_MESSAGE(CM_COLORCHANGED, CMColorChanged))
  // The chevron's popup gets the toolbar look's colour as it is made: a
  // toolbar with ChevronVertical shows the hidden items as a menu instead.
  void CMColorChanged(TMessage& m);
};

class TSbRootItem : public TTBRootItem {
  KELNOR_CLASS(TSbRootItem, TTBRootItem)
 public:
  using TTBRootItem::TTBRootItem;
  // Setting it adds tboToolbarStyle to the options, clearing removes it.
  bool ToolBox() const { return toolBox_; }
  void SetToolBox(bool v);
  TTBPopupWindowClass PopupWindowClass() override;
  virtual void FirePopupEvents(TObject* popupWindow, bool opening);
  TSbPopupEvent OnInitPopup;
  TNotifyEvent OnClosePopup;

 private:
  bool toolBox_ = false;
};

class TSbPopupMenu : public TTBPopupMenu, public IControlPopupMenu {
  KELNOR_CLASS(TSbPopupMenu, TTBPopupMenu)
 public:
  explicit TSbPopupMenu(TComponent* owner = nullptr);
  TSbRootItem* SbItems() const { return static_cast<TSbRootItem*>(Items()); }
  bool ToolBoxPopup() const { return toolBoxPopup_; }
  void SetToolBoxPopup(bool v) { toolBoxPopup_ = v; }
  void Popup(int x, int y) override { PopupEx(x, y, false, nullptr); }
  // Opens at (x, y), or below a control that has a parent; afterwards the
  // control hears PopupMenuClosedMessage. Always true.
  bool InternalPopup(int x, int y, bool forceFocus, TControl* control) override;
  // As InternalPopup; returns the chosen item, not clicked when
  // returnClickedItem is set.
  TTBCustomItem* PopupEx(int x, int y, bool returnClickedItem, TControl* control);
  TTBCustomItem* ClickedItem() const { return clickedItem_; }

 private:
  bool toolBoxPopup_ = false;
  bool returnClickedItem_ = false;
  TTBCustomItem* clickedItem_ = nullptr;
};

}  // namespace kelnor
