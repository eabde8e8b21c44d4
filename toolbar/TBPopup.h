// Popup menus of the item tree: the borderless window that shows an item's
// children, where it goes on the monitor, and the modal loop that owns the
// mouse and keyboard while a menu is open. Clicks chosen in a menu run
// after the loop has returned and the menu has gone.
#pragma once

#include <vector>

#include "framework/ui/Controls.h"
#include "toolbar/TBItem.h"
#include "toolbar/TBView.h"

namespace kelnor {

class TTBPopupWindow;

// Marks a window as a popup of this framework.
class IPopupWindowMarker {
 public:
  virtual ~IPopupWindowMarker() = default;
};

// The view of a popup window's column.
class TTBPopupView : public TTBView {
  KELNOR_CLASS(TTBPopupView, TTBView)
 public:
  TTBPopupView(TTBPopupWindow* window, TTBView* upperView, TTBCustomItem* sourceItem, bool designMode);
  // The window takes the content plus its 3-pixel frame on every side.
  void ResizeWindowToContent(int width, int height) override;
  TFont* ResolveFont() override;
  TTBPopupWindow* Window() const { return window_; }
  // A popup timer 9000 + kind fired (the loop hands them over).
  void HandleTimer(int kind);

 protected:
  HWND TimerWindow() override;

 private:
  TTBPopupWindow* window_;
};

class TTBPopupWindow : public TCustomControl, public IPopupWindowMarker {
  KELNOR_CLASS(TTBPopupWindow, TCustomControl)
 public:
  explicit TTBPopupWindow(TComponent* owner = nullptr);
  ~TTBPopupWindow() override;
  // The second half of construction: makes the view (through CreateView,
  // so that subclasses get their own) and takes over the upper view's
  // font and keyboard cues.
  virtual void CreatePopup(TTBView* upperView, TTBCustomItem* sourceItem, bool designMode);
  TTBView* View() const { return view_; }
  bool UIStateSent = false;
  // Animation direction: 1 enters from the right, 2 from the left, 4 from
  // the top, 8 from the bottom.
  unsigned char SlideFrom = 0;
  // Shows or hides the window without moving or activating it (animated
  // when the system animates menus).
  void ShowPopupWindow(bool show);
  // Each item has its own hint, given by the view on CM_HINTSHOW.
  bool SuppliesHints() const override { return true; }

 protected:
  virtual TTBView* CreateView(TTBView* upperView, TTBCustomItem* sourceItem, bool designMode);
  virtual void PaintScrollArrows();
  void CreateParams(TCreateParams& params) override;
  void CreateWnd() override;
  void DestroyWindowHandle() override;
  void Paint() override;
  KELNOR_MESSAGES(
    KELNOR_MESSAGE(WM_NCCALCSIZE, WMNCCalcSize)
    KELNOR_MESSAGE(WM_NCPAINT, WMNCPaint)
    KELNOR_MESSAGE(WM_PRINT, WMPrint)
    KELNOR_MESSAGE(WM_PRINTCLIENT, WMPrintClient)
    KELNOR_MESSAGE(WM_CLOSE, WMClose)
    KELNOR_MESSAGE(WM_GETOBJECT, WMGetObject)
    KELNOR_MESSAGE(WM_ERASEBKGND, WMEraseBkgnd)
    KELNOR_MESSAGE(WM_PAINT, WMPaint)
    KELNOR_MESSAGE(CM_HINTSHOW, CMHintShow))
  void WMNCCalcSize(TMessage& m);
  void WMNCPaint(TMessage& m);
  void WMPrint(TMessage& m);
  void WMPrintClient(TMessage& m);
  void WMClose(TMessage& m);
  void WMGetObject(TMessage& m);
  void WMEraseBkgnd(TMessage& m);
  void WMPaint(TMessage& m);
  void CMHintShow(TMessage& m);

  TTBView* view_ = nullptr;
};

// The loop that owns the mouse and keyboard while a menu is open.
class TTBModalHandler : public TObject {
  KELNOR_CLASS(TTBModalHandler, TObject)
 public:
  // Runs on existingWnd, or on a hidden window of its own when null.
  explicit TTBModalHandler(HWND existingWnd);
  ~TTBModalHandler() override;
  void Run(TTBView* root, bool initiatedByMouse, bool activateFirst, bool noPriority, bool trackRightButton);

  bool OwnsWindow = false;
  bool Started = false;
  HWND LoopWnd = nullptr;
  TTBPopupWindow* TopPopup = nullptr;
  HWND RestoreFocusTo = nullptr;
};

// ---- Placing a popup (a pure function of the geometry) ----
struct TTBPopupPlacementInput {
  RECT Anchor{};   // the parent viewer in screen coordinates, or the empty rectangle at the point
  RECT Monitor{};  // the monitor the popup must stay on
  SIZE Size{};     // the popup's width and height
  bool HasParentView = false;
  bool ParentVertical = false;
  bool AsSubmenu = false;
  bool Chevron = false;
  bool ChevronVertical = false;
  bool PreferLeft = false;   // the parent popup opened to the left
  bool MenuDropRight = false;  // the system aligns drop-down menus to the right
  int Alignment = 0;         // 0 left, 1 right, 2 centre (popups at a point)
  POINT Point{};
  std::vector<RECT> ParentViewers;  // placed viewers of the parent view, screen coordinates
};
struct TTBPopupPlacement {
  POINT Pos{};
  bool OpensLeft = false;
  unsigned char SlideFrom = 0;
};
TTBPopupPlacement CalcPopupPlacement(const TTBPopupPlacementInput& in);

// Shows the children of item as a popup (see TTBCustomItem::ShowPopup).
TTBPopupWindow* ShowItemPopup(TTBCustomItem* item, TTBView* parentView, TTBItemViewer* parentViewer,
                              bool positionAsSubmenu, bool selectFirstItem, bool designMode, POINT popupPoint,
                              int alignment);
// Acts on what a menu loop ended with; returns the clicked item or null.
// Unless returnClickedItemOnly, a click is queued to run after the menu.
TTBCustomItem* CarryOutOutcome(const TTBMenuOutcome& outcome, bool returnClickedItemOnly);
// Shows the children of item at a screen point and runs a loop until it
// ends; returns the clicked item.
TTBCustomItem* PopupModal(TTBCustomItem* item, bool selectFirstItem, bool trackRightButton, POINT popupPoint,
                          int alignment, bool returnClickedItemOnly);
TTBCustomItem* PopupAtPoint(TTBCustomItem* item, int x, int y, bool trackRightButton, int alignment,
                            bool returnClickedItemOnly);
// Runs a loop on a toolbar-like view. Options: 1 the loop starts with a
// mouse press on the selected viewer, 2 the selection is activated at once,
// 4 that activation does not promote the item. Returns the clicked item.
enum : unsigned { tbmlMouseDown = 1, tbmlActivate = 2, tbmlNoPriority = 4 };
TTBCustomItem* RunMenuLoop(TTBView* view, unsigned options);

}  // namespace kelnor
