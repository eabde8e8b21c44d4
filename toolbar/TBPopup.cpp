/*
 * Works out where a popup menu goes, shows it, and runs the modal loop that drives a chain of open
 * menus. ShowItemPopup fires the popup events, builds a window with its view, and has
 * CalcPopupPlacement turn the measured size and the anchor into a position. TTBModalHandler holds
 * the mouse capture and takes messages off the queue itself, routing them through views linked
 * from the root down to the innermost submenu. The loop goes on until the root view has a pending
 * outcome, or the capture or the active window changes. PopupModal and RunMenuLoop copy that
 * outcome out, take the menus down, and only then pass it to CarryOutOutcome.
 */
#include "toolbar/TBPopup.h"

#include <imm.h>

#include <algorithm>
#include <climits>

#include "framework/base/Guards.h"
#include "framework/base/MessageQueue.h"
#include "framework/ui/Forms.h"
#include "toolbar/TBAccessibility.h"
#include "toolbar/TBUtils.h"

namespace kelnor {

KELNOR_IMPLEMENT(TTBPopupView, TTBView)
KELNOR_IMPLEMENT(TTBPopupWindow, TCustomControl)
KELNOR_IMPLEMENT(TTBModalHandler, TObject)

namespace {

constexpr int kScrollArrow = 19;
constexpr UINT kWmKeyF1 = 0x004D;  // sent for F1 before the help request
// Border width on each side of a popup. WMNCCalcSize takes it off, ResizeWindowToContent adds it
// back, PaintPopupFrame fills it and the submenu placement overlaps by it, so these must change
// together.
constexpr int kFrame = 3;

// Shared by every popup of the process; ShowItemPopup uses it to treat the first popup with a
// sound differently from later ones.
bool firstMenuSoundPlayed = false;

// Both corners are mapped in one call. While the host has no window handle the rectangle stays in
// the view's own coordinates.
RECT ScreenRectOfViewer(TTBView* view, TTBItemViewer* viewer) {
  RECT r = viewer->Bounds;
  if (view->HostWindow() && view->HostWindow()->HandleAllocated())
    MapWindowPoints(view->HostWindow()->Handle(), nullptr, reinterpret_cast<POINT*>(&r), 2);
  return r;
}

bool Overlaps(const RECT& a, const RECT& b) {
  RECT common;
  return IntersectRect(&common, &a, &b) != 0;
}

// How many of the parent's viewers a popup at r would hide completely.
int CoveredViewers(const TTBPopupPlacementInput& in, const RECT& r) {
  int n = 0;
  // Only a viewer lying wholly inside r counts, shared edges included; one that is partly covered
  // does not.
  for (const RECT& v : in.ParentViewers)
    if (v.left >= r.left && v.top >= r.top && v.right <= r.right && v.bottom <= r.bottom) ++n;
  return n;
}

}  // namespace

// ---- Placement ---------------------------------------------------------------------

TTBPopupPlacement CalcPopupPlacement(const TTBPopupPlacementInput& in) {
  const RECT& A = in.Anchor;
  const RECT& M = in.Monitor;
  const int W = in.Size.cx, H = in.Size.cy;
  TTBPopupPlacement out;
  int x = 0, y = 0;
  // Start position.
  if (in.AsSubmenu) {
    // The submenu overlaps its parent by the frame width, so its first line is level with the
    // parent item. An anchor with right 200 and top 50 gives x 197 and y 47, and the content then
    // starts at y 50.
    x = A.right - kFrame;
    y = A.top - kFrame;
  } else if (in.Chevron) {
    if (in.ChevronVertical) {
      x = A.left - W;
      y = A.top;
    } else {
      x = A.right - W;
      y = A.bottom;
    }
  } else if (in.HasParentView && in.ParentVertical) {
    x = A.left - W;
    y = A.top;
  } else if (in.HasParentView) {
    x = in.MenuDropRight ? A.right - W : A.left;
    y = A.bottom;
  } else {
    x = in.Point.x;
    y = in.Point.y;
    // Alignment 1 puts the right edge at the point, 2 centres the popup on it, and other values
    // keep the left edge there.
    if (in.Alignment == 1) x -= W;
    else if (in.Alignment == 2) x -= W / 2;
  }
  // Vertical fit.
  if (y + H > M.bottom && !(in.HasParentView && in.ParentVertical)) {
    // A popup that would pass the bottom is turned upwards if it fits there. A submenu 200 high on
    // an anchor from 700 to 720, with the monitor ending at 768, would start at 697 and end at
    // 897; its bottom goes to 723 instead, so y becomes 523.
    const int above = (in.AsSubmenu ? A.bottom + kFrame : A.top) - H;
    if (above >= M.top) y = above;
  }
  // The top limit is applied last, so a popup taller than the monitor starts at its top and runs
  // off the bottom.
  y = std::max<int>(std::min<int>(y, M.bottom - H), M.top);
  if (in.AsSubmenu) {
    bool preferLeft = in.PreferLeft;
    // A submenu keeps to the side its parent opened on while there is room. With an anchor from
    // 300 to 500, width 250 and the monitor ending at 700, the right side would reach 747, so x
    // becomes 53 and OpensLeft is set. When neither side fits, the left one is taken.
    const int right = A.right - kFrame, left = A.left + kFrame - W;
    if (!preferLeft && right + W <= M.right) {
      x = right;
    } else if (preferLeft && left < M.left) {
      preferLeft = false;
      if (right + W <= M.right) {
        x = right;
      } else {
        x = left;
        out.OpensLeft = true;
      }
    } else {
      x = left;
      out.OpensLeft = true;
    }
    x = std::max<int>(x, M.left);
  } else {
    // A right-aligned popup at a bare point that would leave the monitor on the left is turned
    // over to start at the point.
    if (!in.HasParentView && in.Alignment == 1 && x < M.left) x += W;
    // At the right edge a left-aligned popup at a bare point flips to the point's other side,
    // while others are pushed back only as far as needed. At x 1000 with width 100 and the edge at
    // 1024, the flip gives 900.
    if (x + W > M.right) {
      if (in.HasParentView || in.Alignment != 0)
        x = M.right - W;
      else
        x -= W;
    }
    x = std::max<int>(x, M.left);
    auto rectAt = [&](int px, int py) { return RECT{px, py, px + W, py + H}; };
    if (in.HasParentView && in.ParentVertical) {
      // Beside a vertical parent the popup starts on the left. It changes to the right if it fits
      // there and either hides fewer of the parent's viewers or would otherwise cover its own
      // anchor.
      const RECT cur = rectAt(x, y);
      const RECT right = rectAt(A.right, y);
      if (A.right + W <= M.right &&
          (CoveredViewers(in, right) < CoveredViewers(in, cur) || Overlaps(cur, A)))
        x = A.right;
      // Still over the anchor, so neither side had room: the popup goes below it, or above when
      // the space below is too short.
      if (Overlaps(rectAt(x, y), A)) {
        y = A.bottom + H <= M.bottom ? A.bottom : A.top - H;
        y = std::max<int>(y, M.top);
      }
    } else {
      // Above the anchor is tried when that hides fewer parent viewers, as with a toolbar of
      // several rows whose lower row the popup would cover. For a bare point ShowItemPopup passes
      // an empty anchor and no viewers, so neither this test nor the overlap test below moves the
      // popup.
      const RECT cur = rectAt(x, y);
      const RECT above = rectAt(x, A.top - H);
      if (A.top - H >= M.top && (CoveredViewers(in, above) < CoveredViewers(in, cur) || Overlaps(cur, A)))
        y = A.top - H;
      if (Overlaps(rectAt(x, y), A)) {
        x = A.right + W <= M.right ? A.right : A.left - W;
        x = std::max<int>(x, M.left);
      }
    }
  }
  // Where the popup slides in from.
  if (in.AsSubmenu) {
    // A submenu overlaps its anchor by the frame, so edges cannot tell the side; the centres are
    // compared instead.
    out.SlideFrom = (x + W / 2 < (A.left + A.right) / 2) ? 1 : 2;
  } else {
    // Bits tell where the popup lies: 1 left of the anchor, 2 right, 4 below, 8 above. A popup
    // opened down and right from a point gets 6 and slides from the top left. ShowPopupWindow maps
    // the bits by position, so their order must match its table.
    unsigned char s = 0;
    if (y >= A.bottom) s |= 4;
    else if (y + H <= A.top) s |= 8;
    if (x >= A.right) s |= 2;
    else if (x + W <= A.left) s |= 1;
    out.SlideFrom = s;
  }
  out.Pos = POINT{x, y};
  return out;
}

// ---- Popup view ----------------------------------------------------------------------

TTBPopupView::TTBPopupView(TTBPopupWindow* window, TTBView* upperView, TTBCustomItem* sourceItem, bool designMode)
    : TTBView(window, upperView, sourceItem, window, false, designMode, false), window_(window) {}

// Takes the content size and adds the frame on both sides, so content of 100 by 200 makes a window
// of 106 by 206. Position is left to ShowItemPopup.
void TTBPopupView::ResizeWindowToContent(int width, int height) {
  window_->SetBounds(window_->Left(), window_->Top(), width + 2 * kFrame, height + 2 * kFrame);
}

TFont* TTBPopupView::ResolveFont() { return window_->Font(); }

HWND TTBPopupView::TimerWindow() { return window_->HandleAllocated() ? window_->Handle() : nullptr; }

// Called by the modal loop with the timer id less 9000. Kind 0 replaces the open submenu by the
// selection's, 1 closes submenus, and 2 and 3 scroll up and down.
void TTBPopupView::HandleTimer(int kind) {
  switch (kind) {
    case 0:
      CloseSubmenus();
      OpenSubmenuOfSelection(false);
      break;
    case 1: CloseSubmenus(); break;
    case 2:
      if (UpArrowShown) ScrollByRow(false);
      else DisarmTimer(2);
      break;
    case 3:
      if (DownArrowShown) ScrollByRow(true);
      else DisarmTimer(3);
      break;
    default: break;
  }
  // Opening and closing happen once per arming, while the scroll timers keep firing until their
  // arrow is gone.
  if (kind == 0 || kind == 1) DisarmTimer(kind);
}

// ---- Popup window --------------------------------------------------------------------

TTBPopupWindow::TTBPopupWindow(TComponent* owner) : TCustomControl(owner) {
  // The control must not take the mouse capture on a press: the modal loop ends as soon as the
  // capture leaves its own window.
  controlStyle_ &= ~static_cast<unsigned>(csCaptureMouse);
  SetVisible(false);
  SetBounds(0, 0, 320, 240);
  SetShowHint(true);
  SetColor(clMenu);
  SetParentColor(false);
}

// The order matters. Submenus close while their upper view still exists, and the handle goes
// before the view because DestroyWindowHandle uses the view to disarm its timers.
TTBPopupWindow::~TTBPopupWindow() {
  Destroying();
  StopPopupAnimation(HandleAllocated() ? Handle() : nullptr);
  if (view_) view_->CloseSubmenus();
  DestroyHandle();
  delete view_;
  view_ = nullptr;
}

TTBView* TTBPopupWindow::CreateView(TTBView* upperView, TTBCustomItem* sourceItem, bool designMode) {
  return new TTBPopupView(this, upperView, sourceItem, designMode);
}

// Must run before the window is used, since it makes the view. A submenu takes font, keyboard cue
// style and accelerator state from its upper view; a root popup takes the menu font and learns the
// accelerator state later, in CreateWnd.
void TTBPopupWindow::CreatePopup(TTBView* upperView, TTBCustomItem* sourceItem, bool designMode) {
  view_ = CreateView(upperView, sourceItem, designMode);
  view_->StateFlags |= vsfModal;
  if (upperView) {
    if (TFont* f = upperView->ResolveFont()) Font()->Assign(f);
    view_->ViewStyle |= upperView->ViewStyle & vstKeyboardCues;
    if (upperView->StateFlags & vsfAccelsShown) view_->StateFlags |= vsfAccelsShown;
  } else {
    if (TFont* f = ToolbarMenuFont()) Font()->Assign(f);
    view_->ViewStyle |= vstKeyboardCues;
  }
}

void TTBPopupWindow::CreateParams(TCreateParams& p) {
  TCustomControl::CreateParams(p);
  // The window becomes a topmost popup instead of a child, so it can reach beyond any form.
  // WndParent then names its owner, which is the desktop window when there is no application
  // handle.
  p.Style &= ~static_cast<DWORD>(WS_CHILD | WS_GROUP | WS_TABSTOP);
  p.Style |= WS_POPUP;
  p.ExStyle |= WS_EX_TOPMOST | WS_EX_TOOLWINDOW;
  p.WindowClass.style |= CS_SAVEBITS;
  if (IsWindowsXPOrLater()) p.WindowClass.style |= CS_DROPSHADOW;
  HWND parent = Application ? Application->Handle() : nullptr;
  p.WndParent = parent ? parent : GetDesktopWindow();
}

void TTBPopupWindow::CreateWnd() {
  TCustomControl::CreateWnd();
  // Only a root popup asks Windows whether accelerators are to be underlined; submenus copied the
  // answer in CreatePopup. UIStateSent keeps a recreated handle from initialising the state again.
  if (view_ && !view_->UpperView() && !UIStateSent) {
    UIStateSent = true;
    SendMessageA(Handle(), WM_CHANGEUISTATE, MAKEWPARAM(UIS_INITIALIZE, 0), 0);
    if (!(SendMessageA(Handle(), WM_QUERYUISTATE, 0, 0) & UISF_HIDEACCEL)) view_->UpdateAccelUnderlines(true);
  }
}

// Everything here needs the live handle, so it comes before the inherited call that destroys the
// window.
void TTBPopupWindow::DestroyWindowHandle() {
  StopPopupAnimation(Handle());
  if (view_) view_->DisarmAllTimers();
  CallNotifyWinEvent(EVENT_SYSTEM_MENUPOPUPEND, Handle(), OBJID_CLIENT, CHILDID_SELF);
  TCustomControl::DestroyWindowHandle();
}

void TTBPopupWindow::ShowPopupWindow(bool show) {
  HWND wnd = Handle();
  const bool onScreen = IsWindowVisible(wnd) != 0;
  // Animation is for a hidden popup that opens with nothing selected, under an upper view that
  // allows it, and with the system setting on. Opening with the first item selected therefore
  // shows the window at once.
  if (show && !onScreen && view_ && !view_->SelectedViewer() &&
      !(view_->UpperView() && (view_->UpperView()->StateFlags & vsfNoAnimation)) &&
      QuerySystemParam(SPI_GETMENUANIMATION, 0)) {
    const bool fade = QuerySystemParam(SPI_GETMENUFADE, 0) != 0;
    // A fade needs no direction, but a slide does: with SlideFrom 0 and no fade the window is
    // simply shown.
    if (fade || SlideFrom) {
      static const unsigned map[] = {sfFromRight, sfFromLeft, sfFromTop, sfFromBottom};
      unsigned slide = 0;
      for (int bit = 0; bit < 4; ++bit)
        if (SlideFrom & (1u << bit)) slide |= map[bit];
      StartAnimation(wnd, fade, slide);
      return;
    }
  }
  if (!show) StopPopupAnimation(wnd);
  // Showing without activation matters, because the modal loop stops when the active window
  // changes.
  SetWindowPos(wnd, nullptr, 0, 0, 0, 0,
               SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE | (show ? SWP_SHOWWINDOW : SWP_HIDEWINDOW));
}

void TTBPopupWindow::WMNCCalcSize(TMessage& m) {
  // With WParam set, LParam points to a larger structure, but its first member is the window
  // rectangle, so the cast holds for both forms of the message.
  auto* r = reinterpret_cast<RECT*>(m.LParam);
  InflateRect(r, -kFrame, -kFrame);
  m.Result = 0;
}

namespace {

// Fills the three pixels of kFrame for both WMNCPaint and WMPrint. Drawing is in window
// coordinates, hence the shift of the rectangle to 0,0.
void PaintPopupFrame(HWND wnd, HDC dc, TObject* sender) {
  RECT r;
  GetWindowRect(wnd, &r);
  OffsetRect(&r, -r.left, -r.top);
  if (AreFlatMenusEnabled()) {
    FrameRect(dc, &r, GetSysColorBrush(COLOR_BTNSHADOW));
    // The flat frame's inner lines run on in the window's own colour (the
    // face colour of a chevron's popup), so the frame has no ring of
    // another colour around the items.
    auto* popup = dynamic_cast<TControl*>(sender);
    HBRUSH inner = CreateSolidBrush(ColorToRGB(popup ? popup->Color() : clMenu));
    for (int i = 0; i < 2; ++i) {
      InflateRect(&r, -1, -1);
      FrameRect(dc, &r, inner);
    }
    DeleteObject(inner);
  } else {
    // BF_ADJUST shrinks the rectangle by the two pixels of the edge, so the next call fills the
    // third one.
    DrawEdge(dc, &r, EDGE_RAISED, BF_RECT | BF_ADJUST);
    FrameRect(dc, &r, GetSysColorBrush(COLOR_BTNFACE));
  }
}

}  // namespace

void TTBPopupWindow::WMNCPaint(TMessage& m) {
  HDC dc = GetWindowDC(Handle());
  // A WParam of 1 stands for the whole frame and is no region handle, so it must not be used as
  // one.
  HRGN region = m.WParam > 1 ? reinterpret_cast<HRGN>(m.WParam) : nullptr;
  ClipToNCUpdateRegion(Handle(), dc, region);
  PaintPopupFrame(Handle(), dc, this);
  ReleaseDC(Handle(), dc);
  m.Result = 0;
}

void TTBPopupWindow::WMPrint(TMessage& m) { m.Result = HandleWMPrint(Handle(), m, PaintPopupFrame, this); }

void TTBPopupWindow::WMPrintClient(TMessage& m) {
  HandleWMPrintClient(m, [this](TMessage& paint) { TCustomControl::WMPaint(paint); });
}

// A close request is answered without destroying anything: the popup is deleted by the code that
// opened it, and the loop may still be using it.
void TTBPopupWindow::WMClose(TMessage& m) { m.Result = 0; }

// The view gets the first chance to answer; a result of 0 leaves the request to the default
// handling.
void TTBPopupWindow::WMGetObject(TMessage& m) {
  if (view_) m.Result = view_->AnswerGetObject(m);
  if (!m.Result) DefaultHandler(m);
}

void TTBPopupWindow::WMEraseBkgnd(TMessage& m) {
  StopPopupAnimation(Handle());
  TCustomControl::WMEraseBkgnd(m);
}

void TTBPopupWindow::WMPaint(TMessage& m) {
  StopPopupAnimation(Handle());
  TCustomControl::WMPaint(m);
}

void TTBPopupWindow::CMHintShow(TMessage& m) {
  if (view_) view_->AnswerHintShow(*reinterpret_cast<THintInfo*>(m.LParam));
}

void TTBPopupWindow::Paint() {
  TCanvas* c = Canvas();
  RECT r = ClientRect();
  c->Brush()->SetColor(Color());
  c->FillRect(r);
  // The arrows come after the viewers so that they are drawn over whatever lies in their strips.
  if (view_) view_->PaintAllViewers(c);
  PaintScrollArrows();
}

void TTBPopupWindow::PaintScrollArrows() {
  if (!view_) return;
  RECT client = ClientRect();
  // Draws a small triangle in the middle of the strip. In a strip 100 wide and 19 high at 0,0 the
  // centre is 50,8, so the up arrow has its tip at 50,8 and its base from 47 to 53 at y 11.
  auto arrow = [&](RECT strip, bool up) {
    const int cx = (strip.left + strip.right) / 2;
    const int cy = (strip.top + strip.bottom) / 2 - 1;
    POINT pts[3];
    if (up) {
      pts[0] = {cx - 3, cy + 3}; pts[1] = {cx + 3, cy + 3}; pts[2] = {cx, cy};
    } else {
      pts[0] = {cx - 3, cy}; pts[1] = {cx + 3, cy}; pts[2] = {cx, cy + 3};
    }
    TCanvas* c = Canvas();
    c->Brush()->SetColor(clMenuText);
    c->Pen()->SetColor(clMenuText);
    Polygon(c->Handle(), pts, 3);
  };
  if (view_->UpArrowShown) arrow(RECT{client.left, client.top, client.right, client.top + kScrollArrow}, true);
  if (view_->DownArrowShown)
    arrow(RECT{client.left, client.bottom - kScrollArrow, client.right, client.bottom}, false);
}

// ---- Showing an item's popup -----------------------------------------------------------

namespace {

TObject* MakePopupWindow(TComponent* owner) { return new TTBPopupWindow(owner); }

}  // namespace

// An item class can return another maker here, but what it makes must be a TTBPopupWindow, or
// ShowItemPopup raises ETBItemError.
TTBPopupWindowClass TTBCustomItem::PopupWindowClass() { return &MakePopupWindow; }

// Returns a visible popup that the caller or the parent view's submenu record has to take down.
// With both parentView and parentViewer the popup is anchored to that viewer; otherwise it is
// placed at popupPoint.
TTBPopupWindow* ShowItemPopup(TTBCustomItem* item, TTBView* parentView, TTBItemViewer* parentViewer,
                              bool positionAsSubmenu, bool selectFirstItem, bool designMode, POINT popupPoint,
                              int alignment) {
  TTBCustomItem* linked = ResolveLinkedItem(item);
  // The linked item's event comes first, then the item's own. Both run before the view is made, so
  // handlers can still change the children about to be shown.
  if (linked != item) linked->FirePopup(item, true);
  item->FirePopup(item, false);
  TTBView* chevronSource = item->GetChevronParentView();
  // A chevron shows the items of the toolbar it belongs to, not children of its own.
  TTBCustomItem* source = chevronSource && chevronSource->SourceItem() ? chevronSource->SourceItem() : item;
  const bool preferLeft = parentView && (parentView->StateFlags & vsfOpensLeft);
  auto* wnd = dynamic_cast<TTBPopupWindow*>(item->PopupWindowClass()(nullptr));
  if (!wnd) throw ETBItemError("The popup window class makes no popup window");
  try {
    wnd->CreatePopup(parentView, source, designMode);
    TTBView* view = wnd->View();
    if (chevronSource) {
      // Lets the popup's view hear of the toolbar view's destruction, since it keeps a pointer to
      // it.
      chevronSource->FreeNotification(view);
      view->ChevronSourceView = chevronSource;
      view->IsToolbar = true;
      view->ViewStyle |= chevronSource->ViewStyle & vstAlwaysShowHints;
      wnd->SetColor(clBtnFace);
    }
    TTBPopupPlacementInput in;
    if (parentView && parentViewer) {
      // The parent's layout must be current before the viewers' bounds are read for the anchor.
      parentView->ValidatePositions();
      in.Anchor = ScreenRectOfViewer(parentView, parentViewer);
      // A submenu reuses the monitor area of its parent, and stores it in its own view below, so a
      // chain of menus stays on one monitor.
      in.Monitor = !IsRectEmpty(&parentView->MonitorArea) ? parentView->MonitorArea
                                                          : GetRectOfMonitorNearRect(in.Anchor, false);
      in.HasParentView = true;
      in.ParentVertical = parentView->Direction == vdVertical;
      for (int i = 0; i < parentView->ViewerCount(); ++i)
        if (parentView->ViewerAt(i)->Placed) in.ParentViewers.push_back(ScreenRectOfViewer(parentView, parentView->ViewerAt(i)));
    } else {
      in.Anchor = RECT{popupPoint.x, popupPoint.y, popupPoint.x, popupPoint.y};
      in.Monitor = GetRectOfMonitorNearPoint(popupPoint, false);
    }
    view->MonitorArea = in.Monitor;
    // A chevron's popup wraps its items within the monitor's width, while a menu is limited in
    // height. The 6 is the frame on both sides, so a monitor 1024 high leaves 1018 for content.
    if (chevronSource)
      view->WrapLimit = in.Monitor.right - in.Monitor.left - 6;
    else
      view->HeightLimit = in.Monitor.bottom - in.Monitor.top - 6;
    wnd->HandleNeeded();
    // Recorded before the first line is selected: selecting in a submenu
    // re-selects the upper view's open viewer, which must be this one.
    if (parentView) parentView->SetOpenSubmenu(parentViewer, view, wnd);
    if (selectFirstItem) view->SelectViewer(view->FirstSelectableViewer());
    // The layout has to be done before the window's size is read for the placement.
    view->RecalcPositions();
    in.Size = SIZE{wnd->Width(), wnd->Height()};
    in.AsSubmenu = positionAsSubmenu;
    in.Chevron = chevronSource != nullptr;
    in.ChevronVertical = chevronSource && chevronSource->Direction == vdVertical;
    in.PreferLeft = preferLeft;
    in.MenuDropRight = GetSystemMetrics(SM_MENUDROPALIGNMENT) != 0;
    in.Alignment = alignment;
    in.Point = popupPoint;
    const TTBPopupPlacement place = CalcPopupPlacement(in);
    // The next level reads this flag as its preferred side, so a cascade that has turned left goes
    // on to the left.
    if (place.OpensLeft) view->StateFlags |= vsfOpensLeft;
    wnd->SlideFrom = place.SlideFrom;
    wnd->SetBounds(place.Pos.x, place.Pos.y, in.Size.cx, in.Size.cy);
    if (parentView) {
      if (parentView->IsToolbar) {
        parentView->StateFlags |= vsfDropDownMode;
        // The toolbar item is repainted at once, so it shows its open state before the popup
        // appears.
        parentView->InvalidateViewer(parentViewer);
        if (parentView->HostWindow() && parentView->HostWindow()->HandleAllocated())
          UpdateWindow(parentView->HostWindow()->Handle());
      }
    }
    view->StateFlags |= vsfFirstPaint;
    if (!SoundIsConfigured("MenuPopup")) {
      wnd->ShowPopupWindow(true);
    } else if (!firstMenuSoundPlayed) {
      // The first popup with a sound is shown and painted before the sound starts, so a delay in
      // the first playback does not hold up the menu. Later popups play the sound first.
      firstMenuSoundPlayed = true;
      wnd->ShowPopupWindow(true);
      RepaintNow(wnd->Handle());
      PlayMenuSound("MenuPopup");
    } else {
      PlayMenuSound("MenuPopup");
      wnd->ShowPopupWindow(true);
    }
    CallNotifyWinEvent(EVENT_SYSTEM_MENUPOPUPSTART, wnd->Handle(), OBJID_CLIENT, CHILDID_SELF);
    if (view->SelectedViewer()) view->AnnounceFocus();
    return wnd;
  } catch (...) {
    // Creating or placing failed: nothing of the half-made popup stays.
    if (parentView && parentView->SubmenuWindow() == wnd) parentView->SetOpenSubmenu(nullptr, nullptr, nullptr);
    // The parent's record has been cleared by now, so it keeps no pointer to the window deleted
    // here.
    delete wnd;
    throw;
  }
}

// ---- The modal handler -----------------------------------------------------------------

namespace {

// The handler whose Run is innermost. Run saves the previous one and puts it back, so loops can
// nest.
TTBModalHandler* activeHandler = nullptr;

// Aborts the menus when Windows cancels modes. Exceptions are handled here because they must not
// pass through a window procedure into Windows.
LRESULT CALLBACK LoopWndProc(HWND wnd, UINT msg, WPARAM wp, LPARAM lp) {
  if (msg == WM_CANCELMODE && activeHandler && activeHandler->TopPopup && activeHandler->LoopWnd == wnd) {
    try {
      activeHandler->TopPopup->View()->AbortMenus();
    } catch (...) {
      if (Application) Application->HandleException(nullptr);
    }
  }
  return DefWindowProcW(wnd, msg, wp, lp);
}

// Makes an invisible window without size that exists to hold the capture for a menu with no
// toolbar window. Its class is registered on the first call only.
HWND MakeLoopWindow() {
  static const wchar_t* kClass = L"KelnorTBModalLoop";
  static bool registered = false;
  if (!registered) {
    WNDCLASSW wc{};
    wc.lpfnWndProc = LoopWndProc;
    wc.hInstance = GetModuleHandleW(nullptr);
    wc.lpszClassName = kClass;
    RegisterClassW(&wc);
    registered = true;
  }
  return CreateWindowExW(WS_EX_TOOLWINDOW, kClass, L"", WS_POPUP, 0, 0, 0, 0, nullptr, nullptr,
                         GetModuleHandleW(nullptr), nullptr);
}

// A popup window of this loop: a popup whose view reaches root through its
// upper views.
bool IsPopupOfLoop(HWND wnd, TTBView* root) {
  auto* popup = dynamic_cast<TTBPopupWindow*>(TWinControl::FindControl(wnd));
  if (!popup || !popup->View()) return false;
  // Walking up to root keeps out popups of another loop, so a press on one of those counts as
  // outside.
  for (TTBView* v = popup->View(); v; v = v->UpperView())
    if (v == root) return true;
  return false;
}

TTBView* InnermostView(TTBView* root) {
  TTBView* v = root;
  while (v->SubmenuView()) v = v->SubmenuView();
  return v;
}

void TrackInEveryView(TTBView* root, POINT p, bool allowNew) {
  TTBView* inner = InnermostView(root);
  // A view with the capture gets the pointer alone; otherwise each view is told, innermost first.
  for (TTBView* v = inner; v; v = v->UpperView())
    if (v->HasCapture) {
      v->TrackPointer(p, allowNew);
      return;
    }
  for (TTBView* v = inner; v; v = v->UpperView()) v->TrackPointer(p, allowNew);
}

// The results have three forms: a viewer with its view, a view alone when the mouse is in its
// window but on no selected viewer, and null for both when it is outside. Callers rely on the
// difference, for example to cancel only on an outside release.
void FindTarget(TTBView* root, TTBView*& view, TTBItemViewer*& viewer) {
  view = nullptr;
  viewer = nullptr;
  for (TTBView* v = InnermostView(root); v; v = v->UpperView())
    if (v->HasCapture) {
      view = v;
      viewer = v->SelectedViewer();
      return;
    }
  for (TTBView* v = root; v; v = v->SubmenuView()) {
    if (v->SelectedViewer() && v->MouseOnSelection) {
      view = v;
      viewer = v->SelectedViewer();
      return;
    }
    if (v->StateFlags & vsfMouseInWindow) {
      view = v;
      return;
    }
  }
}

void ProcessPointerMove(TTBView* root, POINT p) {
  TrackInEveryView(root, p, true);
  TTBView* view;
  TTBItemViewer* viewer;
  FindTarget(root, view, viewer);
  if (viewer && !view->HasCapture &&
      ((view->ViewStyle & vstAlwaysShowHints) || (viewer->ShownItem()->ResolvedOptions() & tboShowHint))) {
    if (Application && view->HostWindow()) {
      UpdateWindow(view->HostWindow()->Handle());
      POINT c = p;
      ScreenToClient(view->HostWindow()->Handle(), &c);
      // The hint code expects a move in the host window's coordinates, but the captured mouse
      // reports to the loop window, so the message is built anew.
      TMessage m{WM_MOUSEMOVE, 0, MAKELPARAM(c.x, c.y), 0};
      Application->HintMouseMessage(view->HostWindow(), m);
    }
  } else if (Application) {
    Application->CancelHint();
  }
  if (viewer) {
    // Windows sends no WM_SETCURSOR while the mouse is captured, so the cursor has to be set by
    // hand.
    HCURSOR cursor = nullptr;
    POINT rel = viewer->ScreenToViewer(p);
    viewer->GetCursor(rel, cursor);
    SetCursor(cursor ? cursor : LoadCursor(nullptr, IDC_ARROW));
    viewer->HandleMouseMove(rel.x, rel.y);
  }
}

}  // namespace

TTBModalHandler::TTBModalHandler(HWND existingWnd) {
  // Recording the position now makes the loop ignore a move message that reports the same point,
  // so a resting mouse does not change the selection.
  TBLastPointerPos = GetMessagePoint();
  if (existingWnd) {
    LoopWnd = existingWnd;
  } else {
    LoopWnd = MakeLoopWindow();
    OwnsWindow = true;
  }
  // Focus can belong to another thread when input queues are attached. It is taken away so keys
  // come to this thread, and the destructor gives it back if nothing else has the focus by then.
  HWND focus = GetFocus();
  if (focus && GetWindowThreadProcessId(focus, nullptr) != GetCurrentThreadId()) {
    RestoreFocusTo = focus;
    SetFocus(nullptr);
  }
  LockForeground(true);
  // Run checks this capture on every turn; losing it ends the menu.
  SetCapture(LoopWnd);
  SetCursor(LoadCursor(nullptr, IDC_ARROW));
  CallNotifyWinEvent(EVENT_SYSTEM_MENUSTART, LoopWnd, OBJID_CLIENT, CHILDID_SELF);
  Started = true;
}

// The capture is released only if it is still ours. The end event needs the loop window, so that
// window is destroyed after it.
TTBModalHandler::~TTBModalHandler() {
  LockForeground(false);
  if (GetCapture() == LoopWnd && LoopWnd) ReleaseCapture();
  if (Started) CallNotifyWinEvent(EVENT_SYSTEM_MENUEND, LoopWnd, OBJID_CLIENT, CHILDID_SELF);
  if (OwnsWindow && LoopWnd) DestroyWindow(LoopWnd);
  if (RestoreFocusTo && !GetFocus()) SetFocus(RestoreFocusTo);
}

// Drives the menus under root until an outcome is pending or the capture or active window is lost,
// and leaves the result in root->Outcome. The caller closes the popups and acts on the result.
void TTBModalHandler::Run(TTBView* root, bool initiatedByMouse, bool activateFirst, bool noPriority,
                          bool trackRightButton) {
  TTBModalHandler* outer = activeHandler;
  activeHandler = this;
  root->Outcome = TTBMenuOutcome{};
  root->ValidatePositions();
  root->ModalWnd = LoopWnd;
  bool mouseDownOnMenu = false;
  // Runs on every way out, exceptions included. Discarding the queued characters keeps the key
  // that ended the menu from also typing into the focused window.
  auto cleanup = ScopeExit([&] {
    activeHandler = outer;
    root->ReleaseViewCapture();
    root->ModalWnd = nullptr;
    if (Application) Application->SetHint("");
    DiscardMessages(WM_CHAR, WM_DEADCHAR);
    DiscardMessages(WM_SYSCHAR, WM_SYSDEADCHAR);
    DiscardMessages(kWmKeyF1, kWmKeyF1);
  });
  if (initiatedByMouse) {
    // The press that started the loop has already been taken from the queue, so it is replayed to
    // the selected viewer at its recorded position.
    if (TTBItemViewer* v = root->SelectedViewer()) {
      POINT rel = v->ScreenToViewer(GetMessagePoint());
      v->HandleMouseDown(0, rel.x, rel.y, mouseDownOnMenu);
    }
    if (root->OutcomePending()) return;
    mouseDownOnMenu = false;
  } else if (activateFirst) {
    root->ActivateSelection(!noPriority);
    if (root->OutcomePending()) return;
  }
  const HWND activeWnd = GetActiveWindow();
  auto keepGoing = [&] {
    return GetCapture() == LoopWnd && GetActiveWindow() == activeWnd && !root->OutcomePending();
  };
  // While a tracked button is held, keys other than F1 and typed letters are ignored.
  auto trackedButtonDown = [&] {
    return (GetKeyState(VK_LBUTTON) < 0) || (trackRightButton && GetKeyState(VK_RBUTTON) < 0);
  };
  auto rootWindow = [&]() -> HWND {
    return root->HostWindow() && root->HostWindow()->HandleAllocated() ? root->HostWindow()->Handle() : nullptr;
  };
  while (keepGoing()) {
    StepAnimation();
    MSG msg;
    // The message is only looked at here, not removed, so a press outside the menus can stay
    // queued for the window under it.
    if (!PeekMessageW(&msg, nullptr, 0, 0, PM_NOREMOVE)) {
      // A running animation needs regular steps, so the wait is at most 1 ms then; otherwise the
      // thread sleeps until a message comes.
      if (AnimationRunning())
        MsgWaitForMultipleObjects(0, nullptr, FALSE, 1, QS_ALLINPUT);
      else
        WaitMessage();
      continue;
    }
    if (msg.message == WM_LBUTTONDOWN || msg.message == WM_RBUTTONDOWN) {
      // Coordinates are signed: on a monitor left of the primary one a low word of 65526 means
      // -10.
      POINT p{static_cast<short>(LOWORD(msg.lParam)), static_cast<short>(HIWORD(msg.lParam))};
      if (msg.hwnd) ClientToScreen(msg.hwnd, &p);
      HWND under = WindowFromPoint(p);
      if (!IsPopupOfLoop(under, root)) {
        HWND rw = rootWindow();
        RECT client{};
        POINT c = p;
        if (rw) {
          GetClientRect(rw, &client);
          ScreenToClient(rw, &c);
        }
        // For a popup root, a press outside its popups ends the loop. For a toolbar root, a press
        // in its own client area goes on to the next test.
        if (root->InPopup || under != rw || !PtInRect(&client, c)) break;  // the press stays queued
        if (msg.message == WM_LBUTTONDOWN) {
          TrackInEveryView(root, p, true);
          TTBItemViewer* sel = root->SelectedViewer();
          // A press on an empty part of the toolbar, or on an item that lets clicks through, also
          // ends the loop and then reaches the toolbar as an ordinary press.
          if (!sel || !root->MouseOnSelection || (sel->ShownItem()->ItemStyle() & isfClicksTransparent)) break;
        }
      }
    }
    // The letters the loop reads for itself (accelerators) are read whole;
    // the rest in the form of the window they are for, and dispatched so.
    const bool letter = msg.message == WM_CHAR || msg.message == WM_SYSCHAR;
    const bool wide = letter || !msg.hwnd || IsWindowUnicode(msg.hwnd);
    if (!(wide ? PeekMessageWide(msg, nullptr, msg.message, msg.message, PM_REMOVE)
               : PeekMessageA(&msg, nullptr, msg.message, msg.message, PM_REMOVE)))
      continue;
    // This is the screen position of the message just removed, so it does not depend on which
    // window the message was for.
    POINT msgPos{static_cast<short>(LOWORD(GetMessagePos())), static_cast<short>(HIWORD(GetMessagePos()))};
    switch (msg.message) {
      case kWmKeyF1:
      case WM_CONTEXTMENU:
      case 0x0118:  // WM_SYSTIMER
        break;
      case WM_KEYDOWN:
      case WM_SYSKEYDOWN: {
        if (Application) Application->CancelHint();
        WORD key = static_cast<WORD>(msg.wParam);
        // An input method hides the real key behind VK_PROCESSKEY, so it is asked for the key it
        // took.
        if (key == VK_PROCESSKEY) key = static_cast<WORD>(ImmGetVirtualKey(msg.hwnd));
        if (trackedButtonDown() && key != VK_F1) break;
        const TShiftState shift = KeyDataToShiftState(msg.lParam);
        // The selected viewer sees the key first, so an item can keep keys of its own; the view's
        // navigation gets only what the viewer leaves.
        if (TTBItemViewer* sel = InnermostView(root)->SelectedViewer()) sel->HandleKeyDown(key, shift);
        // A key of 0 means it was used up. The innermost view is looked up again, since the
        // viewer's handling may have opened or closed a submenu.
        if (key != 0) InnermostView(root)->HandleKey(key, shift);
        if (root->OutcomePending()) break;
        // Only a key nobody used is turned into a character, so navigation keys cause neither an
        // accelerator search nor a beep.
        if (key != 0) TranslateMessage(&msg);
        break;
      }
      case WM_CHAR:
      case WM_SYSCHAR: {
        if (trackedButtonDown()) break;
        TTBView* inner = InnermostView(root);
        bool isOnly = false;
        TTBItemViewer* v =
            inner->FindAccelViewer(inner->SelectedViewer(), CharOfCharMessage(msg.wParam, true), isOnly, false);
        if (v) {
          inner->SelectViewer(v);
          inner->BringSelectionIntoView();
          // An accelerator that belongs to one item runs it; one shared by several only moves the
          // selection.
          if (isOnly) inner->ActivateSelection(true);
        } else if (inner->IsToolbar && !inner->UpperView() && (msg.wParam == ' ' || msg.wParam == '-')) {
          // On a toolbar with no upper view, an unmatched space or minus ends the loop and opens
          // the active window's system menu.
          inner->FinishWithSystemMenu(GetActiveWindow(), static_cast<WCHAR>(msg.wParam));
        } else {
          MessageBeep(0);
        }
        break;
      }
      case WM_KEYUP:
      case WM_SYSKEYUP:
      case WM_DEADCHAR:
      case WM_SYSDEADCHAR:
        if (Application) Application->CancelHint();
        break;
      case WM_TIMER: {
        auto* popup = dynamic_cast<TTBPopupWindow*>(TWinControl::FindControl(msg.hwnd));
        // Ids 9000 to 9003 are the popup view's timer kinds 0 to 3, so 9002 scrolls up. Other
        // timers go to their windows as usual.
        if (popup && msg.wParam >= 9000 && msg.wParam <= 9003) {
          if (auto* pv = dynamic_cast<TTBPopupView*>(popup->View())) pv->HandleTimer(static_cast<int>(msg.wParam - 9000));
        } else {
          DispatchTakenMessage(msg, wide);
        }
        break;
      }
      case WM_MOUSEMOVE:
        // Windows also sends moves when the pointer has not moved, such as when a window appears
        // under it. Skipping them keeps a selection made by keyboard.
        if (msgPos.x == TBLastPointerPos.x && msgPos.y == TBLastPointerPos.y) break;
        TBLastPointerPos = msgPos;
        ProcessPointerMove(root, msgPos);
        break;
      case WM_LBUTTONDOWN:
      case WM_LBUTTONDBLCLK:
      case WM_RBUTTONDOWN: {
        if (msg.message == WM_RBUTTONDOWN && !trackRightButton) break;
        if (Application) Application->CancelHint();
        mouseDownOnMenu = false;
        root->StateFlags &= static_cast<unsigned char>(~vsfIgnoreFirstMouseUp);
        TrackInEveryView(root, msgPos, true);
        TTBView* view;
        TTBItemViewer* viewer;
        FindTarget(root, view, viewer);
        if (viewer) {
          POINT rel = viewer->ScreenToViewer(msgPos);
          viewer->HandleMouseDown(msg.message == WM_LBUTTONDBLCLK ? TShiftState(ssDouble) : TShiftState(0), rel.x,
                                  rel.y, mouseDownOnMenu);
        }
        TBLastPointerPos = msgPos;
        break;
      }
      case WM_LBUTTONUP:
      case WM_RBUTTONUP: {
        if (msg.message == WM_RBUTTONUP && !trackRightButton) break;
        TrackInEveryView(root, msgPos, false);
        TTBView* view;
        TTBItemViewer* viewer;
        FindTarget(root, view, viewer);
        if (viewer) {
          POINT rel = viewer->ScreenToViewer(msgPos);
          viewer->HandleMouseUp(rel.x, rel.y, mouseDownOnMenu);
        } else if (!view || (view == root && view->IsToolbar)) {
          // The first release outside can belong to the click that opened the menu, so it only
          // clears the flag; a later one cancels.
          if (root->StateFlags & vsfIgnoreFirstMouseUp)
            root->StateFlags &= static_cast<unsigned char>(~vsfIgnoreFirstMouseUp);
          else
            root->FinishCancel();
        }
        break;
      }
      case WM_MOUSEWHEEL: {
        TTBView* view;
        TTBItemViewer* viewer;
        FindTarget(root, view, viewer);
        if (viewer) {
          POINT rel = viewer->ScreenToViewer(msgPos);
          viewer->HandleMouseWheel(static_cast<short>(HIWORD(msg.wParam)), rel.x, rel.y);
        }
        break;
      }
      default:
        // Mouse messages not handled above are dropped so they do not reach other windows;
        // painting and the rest are dispatched so the program keeps working.
        if (msg.message >= WM_MOUSEFIRST && msg.message <= WM_MOUSELAST) break;
        DispatchTakenMessage(msg, wide);
        break;
    }
    if (!keepGoing()) break;
    // An x of INT_MIN marks the last position as unknown, so the pointer is read again and tracked
    // as if it had just moved.
    if (TBLastPointerPos.x == INT_MIN) {
      TBLastPointerPos = GetMessagePoint();
      ProcessPointerMove(root, TBLastPointerPos);
    }
    if (Application) {
      WideString hint;
      // Going from the root inwards lets the deepest selected item supply the hint; with no
      // selection the hint is emptied.
      for (TTBView* v = root; v; v = v->SubmenuView())
        if (v->SelectedViewer()) hint = GetLongHint(v->SelectedViewer()->ShownItem()->WideHint());
      Application->SetHint(hint);
    }
  }
}

// ---- Running menus ----------------------------------------------------------------------

TTBCustomItem* CarryOutOutcome(const TTBMenuOutcome& outcome, bool returnClickedItemOnly) {
  switch (outcome.Kind) {
    case okClickItem:
      if (outcome.WithSound && SoundIsConfigured("MenuCommand")) PlayMenuSound("MenuCommand");
      // The click is queued rather than run here, so its handler starts after this call has
      // unwound and the menu is gone.
      if (outcome.ChosenItem && !returnClickedItemOnly) PostDeferredClick(outcome.ChosenItem, 0);
      return outcome.ChosenItem;
    case okSystemMenu:
      SendMessageA(outcome.MenuWnd, WM_SYSCOMMAND, SC_KEYMENU, outcome.MenuKey);
      return nullptr;
    case okHelp:
      // A form with a help button shows the topic as a popup beside it.
      if (Application) {
        TCustomForm* form = Screen ? Screen->ActiveForm() : nullptr;
        if (form && (form->BorderIcons() & biHelp))
          Application->HelpCommand(HELP_CONTEXTPOPUP, outcome.HelpTopic);
        else
          Application->HelpContext(outcome.HelpTopic);
      }
      return nullptr;
    default: return nullptr;
  }
}

TTBCustomItem* PopupModal(TTBCustomItem* item, bool selectFirstItem, bool trackRightButton, POINT popupPoint,
                          int alignment, bool returnClickedItemOnly) {
  TTBMenuOutcome outcome;
  {
    TTBModalHandler handler(nullptr);
    TTBPopupWindow* wnd = ShowItemPopup(item, nullptr, nullptr, false, selectFirstItem, false, popupPoint, alignment);
    // Declared after the handler, so it runs first and the popup goes while the loop window still
    // exists. The outcome lives in the view and must be copied before the window is deleted.
    // Clearing TopPopup stops LoopWndProc from reaching the popup.
    auto cleanup = ScopeExit([&] {
      handler.TopPopup = nullptr;
      wnd->View()->StateFlags &= static_cast<unsigned char>(~vsfModal);
      outcome = wnd->View()->Outcome;
      delete wnd;
    });
    // The button that asked for the menu may still be down; its release must not cancel the menu
    // just opened.
    wnd->View()->StateFlags |= vsfIgnoreFirstMouseUp;
    handler.TopPopup = wnd;
    handler.Run(wnd->View(), false, false, false, trackRightButton);
  }
  return CarryOutOutcome(outcome, returnClickedItemOnly);
}

TTBCustomItem* TTBCustomItem::PopupModal(bool selectFirstItem, bool trackRightButton, POINT popupPoint,
                                         int alignment, bool returnClickedItemOnly) {
  // The qualified name is needed because the member of the same name hides the free function.
  return kelnor::PopupModal(this, selectFirstItem, trackRightButton, popupPoint, alignment, returnClickedItemOnly);
}

TTBCustomItem* TTBCustomItem::PopupAtPoint(int x, int y, bool trackRightButton, int alignment,
                                           bool returnClickedItemOnly) {
  return kelnor::PopupModal(this, false, trackRightButton, POINT{x, y}, alignment, returnClickedItemOnly);
}

TTBCustomItem* PopupAtPoint(TTBCustomItem* item, int x, int y, bool trackRightButton, int alignment,
                            bool returnClickedItemOnly) {
  return PopupModal(item, false, trackRightButton, POINT{x, y}, alignment, returnClickedItemOnly);
}

TTBCustomItem* RunMenuLoop(TTBView* view, unsigned options) {
  // A view already in a loop is not entered a second time.
  if (view->StateFlags & vsfModal) return nullptr;
  TTBMenuOutcome outcome;
  {
    HWND wnd = view->HostWindow() && view->HostWindow()->HandleAllocated() ? view->HostWindow()->Handle() : nullptr;
    TTBModalHandler handler(wnd);
    // Drops the flags left from earlier use, keeps whether accelerators are shown, and marks the
    // view as in a loop.
    view->StateFlags = static_cast<unsigned char>((view->StateFlags & vsfAccelsShown) | vsfModal);
    view->Outcome = TTBMenuOutcome{};
    if (view->SelectedViewer()) view->AnnounceFocus();
    auto cleanup = ScopeExit([&] {
      view->StateFlags &= static_cast<unsigned char>(~vsfModal);
      view->DisarmAllTimers();
      view->CloseSubmenus();
      // A point far outside every viewer clears the mouse tracking, so no item stays hot after the
      // menu.
      view->TrackPointer(POINT{INT_MIN, INT_MIN}, false);
      view->SetSelection(nullptr, false);
      outcome = view->Outcome;
    });
    handler.Run(view, options & tbmlMouseDown, options & tbmlActivate, options & tbmlNoPriority, false);
  }
  // The underlines go only after the handler's destructor has released the capture, and before the
  // outcome is carried out.
  view->UpdateAccelUnderlines(false);
  return CarryOutOutcome(outcome, false);
}

}  // namespace kelnor
