// The compound items controls: a control with an embedded skinned toolbar
// whose root item holds the control's items (the status bar, the title bar
// and the tab row).
#pragma once

#include "skinned_toolbar/SbControl.h"
#include "skinned_toolbar/SbItems.h"
#include "skinned_toolbar/SbToolbar.h"
#include "framework/ui/WndProcLink.h"

namespace kelnor {

class TSbCompoundItemsControl : public TSbCustomControl, public IItemTreeOwner {
  KELNOR_CLASS(TSbCompoundItemsControl, TSbCustomControl)
 public:
  // Items written inside the control in a form stream become its items.
  TTBCustomItem* RootItem() override { return RootItems(); }
  // Streams the items first, then the controls on the items that are not
  // this control's own children.
  void GetChildren(const TGetChildProc& proc, TComponent* root) override;
  explicit TSbCompoundItemsControl(TComponent* owner = nullptr);
  ~TSbCompoundItemsControl() override;
  // The root item of the embedded toolbar's row.
  TTBCustomItem* Items() const;
  TCustomImageList* Images() const;
  void SetImages(TCustomImageList* v);
  // Redraws the control with its background, its child windows too when
  // asked.
  void InvalidateBackground(bool children);
  // The embedded toolbar is named after the control: Status gets
  // StatusToolbar.
  void SetName(const AnsiString& name) override;

 protected:
  void Loaded() override;
  // The row and the pane are separate windows: the control paints around
  // its children, never over them, and does not repaint itself whole on
  // every size change.
  void CreateParams(TCreateParams& params) override;
  // The item the control's items are children of (what a form stream
  // writes inside the control).
  virtual TTBCustomItem* RootItems() const { return Items(); }
  // The class of the embedded toolbar; it is made on first use, when the
  // object is complete, so every class gets its own kind.
  virtual TSbToolbar* CreateToolbar();
  // Bars hold their row in a dock of their own, which stretches the row
  // across its width (the tab row is placed directly).
  virtual bool EmbedsDock() const { return false; }
  TSbToolbar* Toolbar() const;
  bool HasToolbar() const { return toolbar_ != nullptr; }
  // The dock holding the row; null for a row placed directly.
  TSbDock* Dock() const;
  // Shows or hides the row (with its dock).
  void SetRowVisible(bool v);
  virtual void DockResized(TObject* sender) {}
  // Called once the embedded dock and row exist.
  virtual void RowCreated() {}
  KELNOR_MESSAGES(
    KELNOR_MESSAGE(SkinChangedMessage, SkinChanged))
  // A new skin redraws the control and every child window on it.
  void SkinChanged(TMessage& m);

 private:
  // The embedded dock holds the embedded row and nothing else.
  void DockRequest(TObject* sender, TTBCustomDockableWindow* bar, bool& accept);
  mutable TSbToolbar* toolbar_ = nullptr;
  mutable TSbDock* dock_ = nullptr;
};

class TSbCompoundBar : public TSbCompoundItemsControl {
  KELNOR_CLASS(TSbCompoundBar, TSbCompoundItemsControl)
 public:
  explicit TSbCompoundBar(TComponent* owner = nullptr);
  ~TSbCompoundBar() override;
  // Paints the dock behind the row; the bars paint their own background
  // after the event when its handler left PaintDefault set.
  virtual void FireDrawDockBackground(TCanvas* canvas, const RECT& r, TSbPaintStage stage, bool& paintDefault);
  TSbDrawEvent OnDrawDockBackground;

 protected:
  bool EmbedsDock() const override { return true; }
  void RowCreated() override;
  // The bar keeps the height of its dock.
  void DockResized(TObject* sender) override;
  // Off for a bar that is more than its row (the title bar).
  bool followDockHeight_ = true;

 private:
  void DockDrawBackground(TObject* sender, TCanvas* canvas, const RECT& r, TSbPaintStage stage, bool& paintDefault);
  void RowDrawBackground(TObject* sender, TCanvas* canvas, const RECT& r, TSbPaintStage stage, bool& paintDefault);
};

// The status bar's row: its items are panels with separators between them
// and a size grip in the far corner.
class TSbStatusToolbar : public TSbToolbar {
  KELNOR_CLASS(TSbStatusToolbar, TSbToolbar)
 public:
  explicit TSbStatusToolbar(TComponent* owner = nullptr);
  bool SizeGrip() const { return sizeGrip_; }
  void SetSizeGrip(bool v);
  // The grip in client coordinates; empty while the form cannot be sized
  // from it (maximised, minimised, fixed frame) or without SizeGrip.
  RECT GetGripRect();
  TColor GetItemsTextColor(TSbSkinStatesType state) override;
  int GetRightAlignMargin() override;
  // The status bar draws the separators as full-height lines itself (the
  // classic look and skins with the office look).
  static bool UsesOwnSeparators();
  // The row belongs to a status bar that draws its separators itself.
  bool DrawsOwnSeparators() const override;

 protected:
  void MouseDown(TMouseButton button, TShiftState shift, int x, int y) override;
  // Items that change size move the separators the status bar draws in
  // its background.
  void ItemNotification(TTBCustomItem* sender, bool relayed, TTBItemChangedAction action, int index,
                        TTBCustomItem* item) override;
  KELNOR_MESSAGES(
    KELNOR_MESSAGE(WM_SETCURSOR, WMSetCursor))
  void WMSetCursor(TMessage& m);

 private:
  bool sizeGrip_ = true;
};

class TSbCustomStatusBar : public TSbCompoundBar {
  KELNOR_CLASS(TSbCustomStatusBar, TSbCompoundBar)
 public:
  explicit TSbCustomStatusBar(TComponent* owner = nullptr);
  bool SizeGrip() const;
  void SetSizeGrip(bool v);
  TSbStatusToolbar* StatusToolbar() const { return static_cast<TSbStatusToolbar*>(Toolbar()); }
  // The status bar's background with its grip, and the separators when it
  // draws them itself.
  void FireDrawDockBackground(TCanvas* canvas, const RECT& r, TSbPaintStage stage, bool& paintDefault) override;
  // Full-height separator lines between the panels; r is the dock's
  // rectangle.
  void DrawSeparators(TCanvas* canvas, const RECT& r);
  // The bar is as high as its dock: other heights are refused.
  void SetBounds(int left, int top, int width, int height) override;

 protected:
  TSbToolbar* CreateToolbar() override;
  // The dock covers the bar: erasing would only flash under it.
  KELNOR_MESSAGES(
    KELNOR_MESSAGE(WM_ERASEBKGND, WMEraseBkgnd))
  void WMEraseBkgnd(TMessage& m) { m.Result = 1; }

 private:
  // From the row's client coordinates to the dock's.
  POINT RowOffset(const RECT& r);
};

class TSbStatusBar : public TSbCustomStatusBar {
  KELNOR_CLASS(TSbStatusBar, TSbCustomStatusBar)
 public:
  using TSbCustomStatusBar::TSbCustomStatusBar;
};

class TSbCustomTitleBar;

// The title bar's row: system menu, caption, the form's menus and the
// caption buttons. A press on the caption moves the form.
class TSbTitleToolbar : public TSbToolbar {
  KELNOR_CLASS(TSbTitleToolbar, TSbToolbar)
 public:
  explicit TSbTitleToolbar(TComponent* owner = nullptr);
  TColor GetItemsTextColor(TSbSkinStatesType state) override;
  int GetRightAlignMargin() override;

 protected:
  void MouseDown(TMouseButton button, TShiftState shift, int x, int y) override;
  KELNOR_MESSAGES(
    KELNOR_MESSAGE(WM_NCCALCSIZE, WMNCCalcSize))
  // A maximised form has no frame around the row: the row takes its
  // border too, so the caption buttons reach the screen's edge.
  void WMNCCalcSize(TMessage& m);

 private:
  TSbCustomTitleBar* TitleBar() const;
};

// The caption buttons of a title bar and the group that holds the form's
// menus, in the row's order: system menu, caption, menus, minimise,
// maximise, close.
class TSbButtonOptions : public TPersistent {
  KELNOR_CLASS(TSbButtonOptions, TPersistent)
 public:
  TSbButtonOptions(TWinControl* owner, TSbToolbar* toolbar);
  TTBGroupItem* GroupItem() const { return group_; }
  TSbRightAlignSpacerItem* CaptionItem() const { return caption_; }
  TSbItem* CloseButton() const { return close_; }
  TSbItem* MinimizeButton() const { return minimize_; }
  TSbItem* MaximizeButton() const { return maximize_; }
  bool Caption() const { return captionOn_; }
  void SetCaption(bool v);
  bool Close() const { return closeOn_; }
  void SetClose(bool v);
  bool Minimize() const { return minimizeOn_; }
  void SetMinimize(bool v);
  bool Maximize() const { return maximizeOn_; }
  void SetMaximize(bool v);
  int CloseImageIndex() const { return closeImage_; }
  void SetCloseImageIndex(int v);
  int MaximizeImageIndex() const { return maximizeImage_; }
  void SetMaximizeImageIndex(int v);
  int MinimizeImageIndex() const { return minimizeImage_; }
  void SetMinimizeImageIndex(int v);
  int RestoreImageIndex() const { return restoreImage_; }
  void SetRestoreImageIndex(int v);
  bool ButtonBorders() const { return buttonBorders_; }
  void SetButtonBorders(bool v) { buttonBorders_ = v; }
  int TitleBarMaxSize() const { return titleBarMaxSize_; }
  void SetTitleBarMaxSize(int v);
  const WideString& CaptionText() const { return captionText_; }
  void SetCaptionText(const WideString& v);
  void UpdateButtonImage(TSbItem* button);

 protected:
  virtual void ButtonClick(TObject* sender) = 0;
  virtual void DrawItem(TObject* sender, TCanvas* canvas, const RECT& r, const TSbMenuItemInfo& info, TSbPaintStage stage,
                        bool& paintDefault);
  virtual void CreateButtons();
  virtual bool IsRestoreButton(TSbItem* button) = 0;
  void UpdateCaptionVisibility();
  void SetupButton(TSbItem* button, bool visible);
  TWinControl* owner_;
  TSbToolbar* toolbar_;

 private:
  TTBGroupItem* group_ = nullptr;
  TSbItem* close_ = nullptr;
  TSbItem* minimize_ = nullptr;
  TSbItem* maximize_ = nullptr;
  TSbRightAlignSpacerItem* caption_ = nullptr;
  int captionImage_ = -1, closeImage_ = -1, minimizeImage_ = -1, maximizeImage_ = -1, restoreImage_ = -1;
  WideString captionText_;
  bool captionOn_ = true, closeOn_ = true, minimizeOn_ = true, maximizeOn_ = true;
  bool buttonBorders_ = true;
  int titleBarMaxSize_ = 21;
};

class TSbTitleBarButtonOptions : public TSbButtonOptions {
  KELNOR_CLASS(TSbTitleBarButtonOptions, TSbButtonOptions)
 public:
  TSbTitleBarButtonOptions(TSbCustomTitleBar* owner, TSbToolbar* toolbar);
  bool SystemMenu() const { return systemMenuOn_; }
  void SetSystemMenu(bool v);
  TSbSystemMenuItem* SystemMenuItem() const { return systemMenu_; }

 protected:
  void ButtonClick(TObject* sender) override;
  void DrawItem(TObject* sender, TCanvas* canvas, const RECT& r, const TSbMenuItemInfo& info, TSbPaintStage stage,
                bool& paintDefault) override;
  void CreateButtons() override;
  bool IsRestoreButton(TSbItem* button) override;

 private:
  TSbCustomTitleBar* titleBar_;
  TSbSystemMenuItem* systemMenu_ = nullptr;
  bool systemMenuOn_ = true;
};

// The title bar of a form: it takes the place of the form's Windows
// caption and frame, draws the frame itself, carries the caption buttons
// and the form's menus (its items) and holds the form's controls.
class TSbCustomTitleBar : public TSbCompoundBar {
  KELNOR_CLASS(TSbCustomTitleBar, TSbCompoundBar)
 public:
  explicit TSbCustomTitleBar(TComponent* owner = nullptr);
  ~TSbCustomTitleBar() override;
  // The form's menus: the group item between the caption and the buttons.
  TTBCustomItem* Items() const;
  bool Active() const { return active_; }
  void SetActive(bool v);
  bool FixedSize() const { return fixedSize_; }
  void SetFixedSize(bool v) { fixedSize_ = v; }
  bool FullScreenMaximize() const { return fullScreenMaximize_; }
  void SetFullScreenMaximize(bool v);
  TSbTitleBarButtonOptions* Options() const;
  void SetParent(TWinControl* parent) override;
  // The system command that sizes the form from the client point (one of
  // 0xF001 to 0xF008), 0 outside the frame.
  int GetSizingCommand(int x, int y);
  // The width and height of the frame the title bar draws.
  POINT FrameSize() const;
  // 0 normal, 1 minimised, 2 maximised.
  void SetWindowState(int state);
  // Draws the frame and, in the themed look, the caption strip behind the
  // row; OnDrawBackground may paint over or instead of it.
  void DrawBackground(TCanvas* canvas, const RECT& r);
  // The caption's background behind the row.
  void FireDrawDockBackground(TCanvas* canvas, const RECT& r, TSbPaintStage stage, bool& paintDefault) override;
  TCustomForm* Form() const { return form_; }
  bool FormMaximized() const;
  // Opens the system menu with its top-left corner at a screen point.
  void PopupSystemMenu(POINT screen);
  // The screen point under the system-menu button where Alt+Space opens
  // its menu.
  POINT SystemMenuPoint();
  TSbDrawEvent OnDrawBackground;

 protected:
  void Loaded() override;
  TTBCustomItem* RootItems() const override { return Items(); }
  TSbToolbar* CreateToolbar() override;
  void CaptionChanged() override;
  void AdjustClientRect(RECT& rect) override;
  void Paint() override;
  void MouseDown(TMouseButton button, TShiftState shift, int x, int y) override;
  KELNOR_MESSAGES(
    KELNOR_MESSAGE(WM_ERASEBKGND, WMEraseBkgnd)
    KELNOR_MESSAGE(WM_SETCURSOR, WMSetCursor)
    KELNOR_MESSAGE(WM_WINDOWPOSCHANGED, WMWindowPosChanged)
    KELNOR_MESSAGE(SkinChangedMessage, SkinChanged))
  void WMEraseBkgnd(TMessage& m);
  void WMSetCursor(TMessage& m);
  void WMWindowPosChanged(TMessage& m);
  void SkinChanged(TMessage& m);

 private:
  void ChangeTitleBarState(bool activate);
  void UpdateRowVisible();
  // The form is the foreground window; the caption is drawn active or not.
  bool FormIsActive() const;
  // Takes the form whose frame it replaces and hooks its window procedure.
  void TakeForm(TCustomForm* form);
  void FormWindowProc(TMessage& m);
  bool AppWindowHook(TMessage& m);
  void FillMinMaxInfo(MINMAXINFO* mm);
  bool HandleKeyMenu(TMessage& m);
  bool FormHasMenuBar();
  bool active_ = true;
  bool fixedSize_ = false;
  bool fullScreenMaximize_ = false;
  bool frameReplaced_ = false;
  mutable TSbTitleBarButtonOptions* options_ = nullptr;
  TCustomForm* form_ = nullptr;
  TWndProcLink* formLink_ = nullptr;
  bool appHooked_ = false;
  // The form's state the row's border was last worked out for.
  bool rowMaximized_ = false;
};

class TSbTitleBar : public TSbCustomTitleBar {
  KELNOR_CLASS(TSbTitleBar, TSbCustomTitleBar)
 public:
  using TSbCustomTitleBar::TSbCustomTitleBar;
};

}  // namespace kelnor
