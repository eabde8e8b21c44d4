// Dragging dockable windows between docks and floating frames, the floating
// frame itself, the visibility of floating windows and the floating resize.
#include <algorithm>

#include "framework/base/FreedWatch.h"
#include "framework/base/Guards.h"
#include "framework/base/MessageQueue.h"
#include "framework/base/SysUtils.h"
#include "toolbar/TBDock.h"
#include "toolbar/TBPopup.h"
#include "toolbar/TBUtils.h"

namespace kelnor {

// Moves and resizes dockable windows with the mouse and runs the frame they float in. RunDragLoop
// and RunSizeLoop capture the mouse and feed messages to a session object, which works out a
// rectangle per step and either draws it as an outline or moves the window at once. A drag puts
// the window in a dock through SetParent or in a frame through MakeFloating. Frame and window
// point at each other: the frame asks the window for its border and caption settings, and the
// window sets showWanted_ before it tells the frame to show or hide.
KELNOR_IMPLEMENT(TTBFloatingWindowParent, TCustomForm)

namespace {

bool Designing(const TComponent* c) { return (c->ComponentState() & csDesigning) != 0; }

int SmallCaptionHeight() { return GetSystemMetrics(SM_CYSMCAPTION); }

// An empty moveRect_ is how a drag step says that the window has no permitted place under the
// cursor, so this test guards the moves in TrackMove and Finish.
bool IsEmpty(const RECT& r) { return r.right <= r.left || r.bottom <= r.top; }

}  // namespace

// ---- Shared routines -------------------------------------------------------------

TCustomForm* FindOwningForm(TControl* control) {
  // The walk goes on to the top of the parent chain, so of nested forms the last one found wins.
  // When that is a floating frame, its ownerForm_ is the answer, which is null once Notification
  // has seen that form removed.
  TCustomForm* outer = nullptr;
  for (TControl* c = control; c; c = c->Parent())
    if (auto* f = dynamic_cast<TCustomForm*>(c)) outer = f;
  if (auto* frame = dynamic_cast<TTBFloatingWindowParent*>(outer)) return frame->OwnerForm();
  return outer;
}

// For callers that cannot go on without a form: a control outside any form raises here, where
// FindOwningForm answers null.
TCustomForm* OwningFormOrRaise(TControl* window) {
  TCustomForm* f = FindOwningForm(window);
  if (!f) throw EInvalidOperation(Format("Control '%s' has no parent window", {window->Name()}));
  return f;
}

// Searches the MDI parent forms for the one that lists this child. A form that is no MDI child, or
// a child no parent lists, comes back unchanged, so a null result means that null was passed in.
TCustomForm* MainFormForMDIChild(TCustomForm* form) {
  if (!form || form->FormStyle() != fsMDIChild || !Screen) return form;
  for (int i = 0; i < Screen->FormCount(); ++i) {
    TCustomForm* f = Screen->Forms(i);
    if (f->FormStyle() != fsMDIForm) continue;
    for (int k = 0; k < f->MDIChildCount(); ++k)
      if (f->MDIChildren(k) == form) return f;
  }
  return form;
}

namespace {
struct TActivatableSearch {
  // firstTopmost is the fallback, used when the enumeration ends without a normal window.
  HWND exclude, app, firstNormal = nullptr, firstTopmost = nullptr;
};
// TRUE continues the enumeration and FALSE stops it. Topmost windows are noted and passed over, so
// a normal window further down the Z order is still preferred to them.
BOOL CALLBACK ActivatableProc(HWND wnd, LPARAM data) {
  auto* s = reinterpret_cast<TActivatableSearch*>(data);
  // The application's own window is skipped along with the excluded one, since neither is a useful
  // target for activation.
  if (wnd == s->exclude || wnd == s->app || !IsWindowVisible(wnd) || !IsWindowEnabled(wnd)) return TRUE;
  if (GetWindowLongA(wnd, GWL_EXSTYLE) & WS_EX_TOPMOST) {
    if (!s->firstTopmost) s->firstTopmost = wnd;
    return TRUE;
  }
  s->firstNormal = wnd;
  return FALSE;
}
}  // namespace

// Looks only at windows of the calling thread and may return null, so callers test the result
// before they activate it.
HWND FindActivatableWindow(HWND exclude) {
  TActivatableSearch s{exclude, Application ? Application->Handle() : nullptr};
  EnumThreadWindows(GetCurrentThreadId(), &ActivatableProc, reinterpret_cast<LPARAM>(&s));
  return s.firstNormal ? s.firstNormal : s.firstTopmost;
}

// A window counts as its own ancestor. For a popup window GetParent answers the owner, so the walk
// also climbs from a floating frame to the form that owns it.
bool IsSameOrAncestorWindow(HWND ancestor, HWND wnd) {
  for (HWND w = wnd; w; w = GetParent(w))
    if (w == ancestor) return true;
  return false;
}

// ---- Geometry ------------------------------------------------------------------------

RECT CalcMoveRectFor(POINT size, POINT p, POINT grabPoint, POINT grabExtent) {
  // The extent is a divisor in MulDiv, so a window one pixel wide or high, whose extent is 0, is
  // raised to 1.
  const int gx = std::max<int>(grabExtent.x, 1), gy = std::max<int>(grabExtent.y, 1);
  // The grab point keeps its proportion when the size changes. Grabbed at 50 of an extent of 200,
  // a candidate 101 wide is placed MulDiv(100, 50, 200) = 25 pixels left of the cursor, so the
  // cursor stays over the window even if it is much narrower when docked.
  const int left = p.x - MulDiv(size.x - 1, grabPoint.x, gx);
  const int top = p.y - MulDiv(size.y - 1, grabPoint.y, gy);
  return RECT{left, top, left + size.x, top + size.y};
}

bool IsInDockZone(const RECT& dockRect, bool leftRightDock, POINT p, POINT grabPoint, POINT grabExtent,
                  const RECT& moveRect) {
  RECT r = dockRect;
  InflateRect(&r, 3, 3);
  // The reach of 25 pixels is split by where the window was grabbed. Grabbed at 20 of 100, a is 5:
  // the cursor may be up to 25 - 5 = 20 pixels left of the inflated rectangle but less than 5
  // beyond its right edge, because most of the window then lies to the right of the cursor.
  const int a = MulDiv(25, grabPoint.x, std::max<int>(grabExtent.x, 1));
  const int c = MulDiv(25, grabPoint.y, std::max<int>(grabExtent.y, 1));
  if (!(r.left - (25 - a) <= p.x && p.x < r.right + a)) return false;
  // A left or right dock gets no extra reach past its ends; the cursor has to be level with the
  // dock itself, give or take the 3 pixels of the inflation.
  if (leftRightDock && !(r.top <= p.y && p.y < r.bottom)) return false;
  if (!(r.top - (25 - c) <= p.y && p.y < r.bottom + c)) return false;
  RECT i;
  // Being near is not enough: the window at its docked size must also overlap the inflated dock.
  return IntersectRect(&i, &moveRect, &r) != 0;
}

int FindDockRow(const std::vector<TTBRowExtent>& rows, int p, bool windowFullSize, bool& insertRow) {
  // Two plain rows of 24 give d = 6: p below 6 makes a row before row 0, 6 to 17 joins row 0, 18
  // to 29 makes a row before row 1, 30 to 41 joins row 1, and 42 or more returns 2, the row after
  // the last.
  int sum = 0;
  for (size_t i = 0; i < rows.size(); ++i) {
    const int size = rows[i].Size;
    // A row without thickness offers no area to aim at; it is skipped, but its index still counts
    // in the result.
    if (size == 0) continue;
    const bool full = windowFullSize || rows[i].FullSize;
    // A full-size window shares no row, nor does a full-size row take another window. The row is
    // then split at its half, so just the choice between before and after remains.
    const int d = full ? size / 2 : size / 4;
    if (p < sum + d) {
      insertRow = true;
      return static_cast<int>(i);
    }
    if (!full && p < sum + size - d) {
      insertRow = false;
      return static_cast<int>(i);
    }
    sum += size;
  }
  // Past the last row the index itself names a new row, so no insertion is asked for.
  insertRow = false;
  return static_cast<int>(rows.size());
}

RECT KeepDraggedFrameOnWork(RECT r, const RECT& work, POINT border, int topMarginY) {
  RECT w = work;
  // Shrinking the work area by the border plus 4 pixels makes the four tests below leave more than
  // the bare border in view at the side where the frame is pushed out.
  InflateRect(&w, -(border.x + 4), -(border.y + 4));
  if (r.bottom < w.top) OffsetRect(&r, 0, w.top - r.bottom);
  if (r.top > w.bottom) OffsetRect(&r, 0, w.bottom - r.top);
  if (r.right < w.left) OffsetRect(&r, w.left - r.right, 0);
  if (r.left > w.right) OffsetRect(&r, w.right - r.left, 0);
  // Comes last so that it overrides the shifts above: the caption has to stay reachable to drag
  // the frame back. With a work area starting at 0 and a top margin of 24, the frame's top stops
  // at -20, which leaves 4 pixels of the band visible.
  const int minTop = work.top + 4 - topMarginY;
  if (r.top < minTop) OffsetRect(&r, 0, minTop - r.top);
  return r;
}

RECT KeepRectOnWork(RECT r, const RECT& work, bool onlyIfFullyOffscreen) {
  RECT i;
  // In this mode a frame that still overlaps the work area, even by one pixel, stays where the
  // user put it.
  if (onlyIfFullyOffscreen && IntersectRect(&i, &r, &work)) return r;
  // Right and bottom are corrected before left and top so that the top left corner wins for a
  // rectangle larger than the area. On a work area from 0 to 1000, a frame from 100 to 1300 first
  // moves to -200 and then to 0, and its right part hangs over.
  if (r.right > work.right) OffsetRect(&r, work.right - r.right, 0);
  if (r.bottom > work.bottom) OffsetRect(&r, 0, work.bottom - r.bottom);
  if (r.left < work.left) OffsetRect(&r, work.left - r.left, 0);
  if (r.top < work.top) OffsetRect(&r, 0, work.top - r.top);
  return r;
}

// ---- Frame margins -----------------------------------------------------------------

void TTBCustomDockableWindow::GetFloatingFrameMargins(POINT& topLeft, POINT& bottomRight) {
  // With a border of 4 and a small caption of 20 the margins are 4 and 24 at the top left and 4
  // and 4 at the bottom right, so AddFrameMarginsToSize adds 8 to the width and 28 to the height.
  // WMNCCalcSize takes off the same margins, which keeps the two in step.
  const POINT b = GetFloatingBorderSize();
  topLeft = POINT{b.x, b.y + (showCaption_ ? SmallCaptionHeight() : 0)};
  bottomRight = b;
}

void TTBCustomDockableWindow::AddFrameMarginsToSize(POINT& size) {
  POINT tl, br;
  GetFloatingFrameMargins(tl, br);
  size.x += tl.x + br.x;
  size.y += tl.y + br.y;
}

void TTBCustomDockableWindow::AddDockedFrameToSize(POINT& size, bool leftRight) const {
  // The thin docked frame takes 4 pixels on both axes. The drag handle adds to the length: to the
  // height in a left or right dock, to the width in the others.
  size.x += 4;
  size.y += 4;
  (leftRight ? size.y : size.x) += DragHandleSize();
}

void TTBCustomDockableWindow::DrawMoveOutline(HDC dc, const RECT& newRect, bool oldOverDock, bool newOverDock,
                                              const RECT& oldRect) {
  const POINT b = GetFloatingBorderSize();
  // Over a dock the outline is one pixel thick, elsewhere as thick as the floating border. Old and
  // new sizes are passed apart because a step may cross from one to the other.
  const SIZE oldSize = oldOverDock ? SIZE{1, 1} : SIZE{b.x, b.y};
  const SIZE newSize = newOverDock ? SIZE{1, 1} : SIZE{b.x, b.y};
  DrawDitheredFrame(dc, newRect, oldRect, oldSize, newSize);
}

// ---- Floating and docking --------------------------------------------------------------

bool TTBCustomDockableWindow::CanDrag() const { return (isDocked_ && currentDock_->AllowDrag()) || isFloating_; }

// The frame gets no owner, so whoever calls this must delete it or hand it on; MakeFloating keeps
// it in floatFrame_. An override may return a derived frame.
TTBFloatingWindowParent* TTBCustomDockableWindow::CreateFloatingWindowParent() {
  return new TTBFloatingWindowParent(nullptr);
}

void TTBCustomDockableWindow::MakeFloating(bool value) {
  if (value == isFloating_) return;
  // Ending the floating state puts the window on its form, not in a dock; ToggleDocked and the
  // drag set a dock as parent themselves. In the designer a window does not float, so a request to
  // float ends on the form as well.
  if (!value || Designing(this)) {
    SetParent(OwningFormOrRaise(this));
    return;
  }
  // Looked up before the parent changes, while the window is still on its form or in a dock of it.
  TCustomForm* form = OwningFormOrRaise(this);
  // A frame left from an earlier float is used again, since undocking and docking do not by
  // themselves delete it.
  if (!floatFrame_) {
    TTBFloatingWindowParent* frame = CreateFloatingWindowParent();
    // Until it is stored in floatFrame_ the frame belongs to this function, so a failing setter
    // has to delete it.
    try {
      frame->hostedWindow_ = this;
      frame->SetBorderStyle(bsToolWindow);
      frame->SetShowHint(true);
      frame->SetVisible(true);
    } catch (...) {
      delete frame;
      throw;
    }
    floatFrame_ = frame;
  }
  // ownerForm_ is a plain pointer. The frame has to hear of the form's removal, so that its
  // Notification can clear it.
  floatFrame_->FreeNotification(form);
  floatFrame_->ownerForm_ = form;
  floatFrame_->SetCaption(WideCaption());
  SetParent(floatFrame_);
  // The window sits at the origin of the frame's client area; where it is on the screen is the
  // frame's business and is kept in floatingOrigin_.
  SetBounds(0, 0, Width(), Height());
}

void TTBCustomDockableWindow::SetFloatingOrigin(POINT p) {
  // The origin is stored even while the window is docked and serves the next float; a frame that
  // carries the window is moved at once.
  floatingOrigin_ = p;
  if (isFloating_ && floatFrame_) floatFrame_->SetBounds(p.x, p.y, floatFrame_->Width(), floatFrame_->Height());
}

void TTBCustomDockableWindow::KeepFrameOnScreen(bool onlyIfFullyOffscreen) {
  if (!isFloating_ || !floatFrame_) return;
  const RECT r = floatFrame_->BoundsRect();
  // The monitor nearest to the frame decides, so a frame on a second screen is not pulled over to
  // the first.
  const RECT work = GetRectOfMonitorNearRect(r, true);
  const RECT kept = KeepRectOnWork(r, work, onlyIfFullyOffscreen);
  if (!EqualRect(&kept, &r)) {
    floatingOrigin_ = POINT{kept.left, kept.top};
    floatFrame_->SetBoundsRect(kept);
  }
}

void TTBCustomDockableWindow::ToggleDocked() {
  if (!isDocked_) {
    // The last dock comes first, and dockRow_ and dockPos_ are left as they are for it. They meant
    // a place in another dock, so for the default dock both are set anew. With neither dock known
    // nothing happens.
    if (lastDock_) {
      SetParent(lastDock_);
    } else if (defaultDock_) {
      dockRow_ = 0;
      dockPos_ = -8;
      SetParent(defaultDock_);
    }
    return;
  }
  if (dockMode_ == dmCanFloat) {
    // A window may have kept an origin on a monitor that is no longer there, so the frame is
    // brought back if no part of it can be seen.
    MakeFloating(true);
    KeepFrameOnScreen(true);
  }
}

// ---- Visibility of floating windows --------------------------------------------------

bool TTBCustomDockableWindow::ShouldBeVisible() {
  // hiddenCount_ works as a nesting counter: the window stays hidden until it is back to 0.
  if (!Showing() || hiddenCount_ > 0) return false;
  if (isFloating_ && !Designing(this)) {
    if (floatingMode_ == fmOnTopOfParentForm) {
      TCustomForm* f = FindOwningForm(this);
      if (!f || !f->HandleAllocated()) return false;
      // Climbs from the form while the window at hand is a child, as an MDI child is, and stops at
      // the first top-level one. One hidden or minimized window on that way hides the floating
      // window too.
      for (HWND w = f->Handle(); w; w = (GetWindowLongA(w, GWL_STYLE) & WS_CHILD) ? GetParent(w) : nullptr)
        if (!IsWindowVisible(w) || IsIconic(w)) return false;
    }
    // Applies to both floating modes; a window with hideWhenInactive_ off stays up while another
    // application is in use.
    if (hideWhenInactive_ && !HasActiveWindow()) return false;
  }
  return true;
}

void TTBCustomDockableWindow::SyncWindowVisibility() {
  if (!HandleAllocated()) return;
  // Reads the style bit of the window itself, not IsWindowVisible, which would also answer no
  // because of a hidden parent. CMShowingChanged does the work when the bit and the wanted state
  // differ; when they agree, a visible floating window just has its caption refreshed.
  const bool visible = (GetWindowLongA(Handle(), GWL_STYLE) & WS_VISIBLE) != 0;
  if (visible != ShouldBeVisible())
    Perform(CM_SHOWINGCHANGED);
  else if (visible && isFloating_)
    RefreshCaptionActivity();
}

void TTBCustomDockableWindow::SyncTopmost() {
  // A frame can outlive the float, so it is touched only while it is really the parent.
  if (!HandleAllocated() || !floatFrame_ || !floatFrame_->HandleAllocated() || Parent() != floatFrame_) return;
  HWND frame = floatFrame_->Handle();
  HWND owner = reinterpret_cast<HWND>(GetWindowLongPtrA(frame, GWLP_HWNDPARENT));
  // A frame on top of its parent form follows the owner: a topmost form needs topmost frames, or
  // it would cover them.
  const bool want =
      floatingMode_ == fmOnTopOfAllForms || (owner && (GetWindowLongA(owner, GWL_EXSTYLE) & WS_EX_TOPMOST));
  const bool is = (GetWindowLongA(frame, GWL_EXSTYLE) & WS_EX_TOPMOST) != 0;
  // SetWindowPos runs only on a change, as a repeated call would bring the frame to the top of its
  // group.
  if (want != is)
    SetWindowPos(frame, want ? HWND_TOPMOST : HWND_NOTOPMOST, 0, 0, 0, 0, SWP_NOACTIVATE | SWP_NOMOVE | SWP_NOSIZE);
}

void TTBCustomDockableWindow::RefreshCaptionActivity() {
  if (!isFloating_ || !floatFrame_ || !floatFrame_->HandleAllocated()) return;
  HWND active = GetActiveWindow();
  // While a popup window is active the caption keeps its present look, so opening a menu does not
  // make the frame flicker to inactive.
  if (active && dynamic_cast<IPopupWindowMarker*>(TWinControl::FindControl(active))) return;
  bool inactive = true;
  if (HasActiveWindow()) {
    inactive = false;
    HWND frame = floatFrame_->Handle();
    const HWND app = Application ? Application->Handle() : nullptr;
    // Being in the active application is enough for a frame owned by the application window. A
    // frame owned by a form also has to belong to the form that is active now.
    if (floatingMode_ == fmOnTopOfParentForm && reinterpret_cast<HWND>(GetWindowLongPtrA(frame, GWLP_HWNDPARENT)) != app) {
      HWND a = active;
      // An active window that is itself a floating frame stands for its form, so the frames of one
      // form look active together.
      if (auto* other = dynamic_cast<TTBFloatingWindowParent*>(TWinControl::FindControl(a)))
        if (other->OwnerForm() && other->OwnerForm()->HandleAllocated()) a = other->OwnerForm()->Handle();
      // Active when the active window is the frame's owner chain.
      HWND owner = reinterpret_cast<HWND>(GetWindowLongPtrA(frame, GWLP_HWNDPARENT));
      inactive = !a || !(IsSameOrAncestorWindow(a, frame) || a == owner);
    }
  }
  // Repaints on a change only, since activation messages and SyncWindowVisibility call here often.
  if (captionInactive_ != inactive) {
    captionInactive_ = inactive;
    floatFrame_->RedrawFrameParts(kAllFrameParts);
  }
}

void TTBCustomDockableWindow::CMShowingChanged(TMessage&) {
  // The order matters: the frame's owner is set first because SyncTopmost reads it, then the frame
  // is shown or hidden, and the window's own visible bit comes last.
  if (!HandleAllocated()) return;
  const bool show = ShouldBeVisible();
  if (floatFrame_ && Parent() == floatFrame_) {
    if (show && floatFrame_->HandleAllocated()) {
      HWND frame = floatFrame_->Handle();
      HWND owner = reinterpret_cast<HWND>(GetWindowLongPtrA(frame, GWLP_HWNDPARENT));
      // The application window owns a frame that stays above all forms. Otherwise the owner is the
      // form, or the MDI parent form in place of a child, because the owner must be a top-level
      // window.
      if (floatingMode_ == fmOnTopOfAllForms) {
        if (Application && owner != Application->Handle())
          SetWindowLongPtrA(frame, GWLP_HWNDPARENT, reinterpret_cast<LONG_PTR>(Application->Handle()));
      } else {
        TCustomForm* f = MainFormForMDIChild(FindOwningForm(this));
        if (f && f->HandleAllocated() && owner != f->Handle()) {
          HWND formWnd = f->Handle();
          SetWindowLongPtrA(frame, GWLP_HWNDPARENT, reinterpret_cast<LONG_PTR>(formWnd));
          // Just above the form and the windows it owns.
          const bool topmost = (GetWindowLongA(frame, GWL_EXSTYLE) & WS_EX_TOPMOST) != 0;
          HWND after = HWND_TOP;
          // Walks up the Z order from the form to find the first window that is not part of its
          // group. SetWindowPos puts the frame directly below that window, which is above the form
          // and what the form owns but not above unrelated windows. If there is none, HWND_TOP
          // stays.
          for (HWND h = GetWindow(formWnd, GW_HWNDPREV); h; h = GetWindow(h, GW_HWNDPREV)) {
            if (h == frame) continue;
            bool owned = false;
            // Ownership is followed over several levels, so a dialog opened from another frame of
            // the form counts as the form's too.
            for (HWND o = GetWindow(h, GW_OWNER); o && !owned; o = GetWindow(o, GW_OWNER)) owned = o == formWnd;
            if (owned) continue;
            // A topmost frame placed behind a normal window would lose its topmost state, so
            // normal windows are passed over.
            if (topmost && !(GetWindowLongA(h, GWL_EXSTYLE) & WS_EX_TOPMOST)) continue;
            after = h;
            break;
          }
          SetWindowPos(frame, after, 0, 0, 0, 0, SWP_NOACTIVATE | SWP_NOMOVE | SWP_NOSIZE);
        }
      }
      RefreshCaptionActivity();
    }
    SyncTopmost();
    // Has to be set before the message: the frame's CMShowingChanged shows the frame only when
    // showWanted_ is true.
    floatFrame_->showWanted_ = show;
    floatFrame_->Perform(CM_SHOWINGCHANGED);
  }
  // Taken before the window is hidden, since hiding changes the active window.
  const bool wasActive = GetActiveWindow() == Handle();
  SetWindowPos(Handle(), nullptr, 0, 0, 0, 0,
               SWP_NOACTIVATE | SWP_NOZORDER | SWP_NOMOVE | SWP_NOSIZE | (show ? SWP_SHOWWINDOW : SWP_HIDEWINDOW));
  if (!show && wasActive)
    if (HWND w = FindActivatableWindow(Handle())) SetActiveWindow(w);
}

// ---- Drag session ---------------------------------------------------------------------

TTBDragSession::TTBDragSession(TTBCustomDockableWindow* window, int x, int y, bool outline)
    : w_(window), outline_(outline) {
  // The place before the drag is kept for two uses: Finish puts row and position back if the
  // window ends undocked, and ApplyMovePosition compares against it for the row lock.
  startDock_ = w_->currentDock_;
  startRow_ = w_->dockRow_;
  startPos_ = w_->dockPos_;
  w_->dragging_ = true;
  w_->rowLocked_ = false;
  if (w_->isDocked_) {
    // Cleared first so that the value read after ArrangeRows comes from this arrangement. It
    // decides whether a drag along the row may lock the window to the row.
    w_->shrunkInRow_ = false;
    startDock_->CommitPositionsPending = true;
    startDock_->ArrangeRows();
    startLeftRight_ = startDock_->IsVertical();
    watchShrunk_ = w_->shrunkInRow_;
  }
  // A smooth drag rearranges docks at each step, so committing positions waits until Finish clears
  // the flag. In an outline drag nothing moves before the end.
  w_->deferCommit_ = w_->smoothDrag_;

  // Where the window was grabbed, from the top left of its outer rectangle.
  RECT outer;
  GetWindowRect(w_->isFloating_ && w_->floatFrame_ ? w_->floatFrame_->Handle() : w_->Handle(), &outer);
  const POINT origin = w_->ClientOrigin();
  grabPoint_ = POINT{x + origin.x - outer.left, y + origin.y - outer.top};
  // Outer size less one, so the last pixel stands for the full proportion: a window 101 wide has
  // an extent of 100 and its rightmost pixel is 100 of 100.
  grabExtent_ = POINT{outer.right - outer.left - 1, outer.bottom - outer.top - 1};

  preventDocking_ = (GetKeyState(VK_CONTROL) & 0x8000) != 0;
  // Both modes other than dmCanFloat forbid floating; dmCannotFloatOrChangeDocks further narrows
  // the candidates below to the current dock.
  preventFloating_ = w_->dockMode_ != dmCanFloat;

  if (w_->dockMode_ != dmCannotFloatOrChangeDocks)
    BuildDockList();
  else if (w_->isDocked_)
    docks_.push_back(w_->currentDock_);
  // The docks' present places become the starting point before rows and sizes are measured below.
  for (TTBDock* d : docks_) d->CommitPositions();

  // The entry whose Dock is null holds the floating size, which is why SizeFor and CalcMoveRect
  // accept a null dock.
  TDockedSize floating;
  floating.Size = w_->CalcSizeForDock(false, TTBCustomDockableWindow::GetDockKind(w_->currentDock_, w_->isFloating_),
                                      true, nullptr);
  w_->AddFrameMarginsToSize(floating.Size);
  sizes_.push_back(floating);
  for (TTBDock* d : docks_) {
    TDockedSize s;
    s.Dock = d;
    RECT cr = d->ClientRect();
    const POINT o = d->ClientOrigin();
    OffsetRect(&cr, o.x, o.y);
    s.BoundsRect = cr;
    if (d == w_->currentDock_) {
      // In its present dock the window is already laid out with its frame, so its real size is
      // taken. For another dock the content size is calculated without moving controls and the
      // docked frame is added.
      s.Size = POINT{w_->Width(), w_->Height()};
    } else {
      s.Size = w_->CalcSizeForDock(false, TTBCustomDockableWindow::GetDockKind(w_->currentDock_, w_->isFloating_),
                                   false, d);
      w_->AddDockedFrameToSize(s.Size, d->IsVertical());
    }
    // Rows are measured once, at the start. During the drag the cursor is compared with these
    // figures, so rows that the moving window opens or closes do not shift the targets under it.
    const int highest = d->GetHighestRow(true);
    for (int r = 0; r <= highest; ++r) {
      TTBRowExtent e;
      e.Size = d->GetRowSize(r, e.FullSize);
      s.RowExtents.push_back(e);
    }
    sizes_.push_back(s);
  }
  // Paints still waiting are done now, because the lock taken below for an outline drag keeps
  // other windows from drawing.
  DispatchPendingPaints();
  savedCursor_ = GetCursor();
  if (outline_) {
    // With the desktop locked nothing repaints beneath the outline. DCX_LOCKWINDOWUPDATE gives a
    // device context that may draw all the same.
    LockWindowUpdate(GetDesktopWindow());
    outlineDC_ = GetDCEx(GetDesktopWindow(), nullptr, DCX_WINDOW | DCX_CACHE | DCX_LOCKWINDOWUPDATE);
  }
}

TTBDragSession::~TTBDragSession() {
  // Covers a loop left by an exception: Finish(false) resets the drag state without applying a
  // last move.
  if (!finished_ && !windowFreed_) Finish(false);
}

void TTBDragSession::BuildDockList() {
  // The order of docks_ is the order of preference, because TrackMove takes the first dock that
  // accepts. The current dock goes first so that overlapping zones do not pull the window away
  // from it.
  if (w_->isDocked_ && DockAccepts(w_->currentDock_)) docks_.push_back(w_->currentDock_);
  TCustomForm* owning = FindOwningForm(w_);
  if (owning) CollectDocks(owning);
  if (w_->extraDockForms_ && Screen)
    for (int i = 0; i < Screen->FormCount(); ++i) {
      TCustomForm* f = Screen->Forms(i);
      // The owning form was searched already; other forms count only when they were added through
      // AddExtraDockForm.
      if (f != owning && std::find(w_->extraDockForms_->begin(), w_->extraDockForms_->end(), f) !=
                             w_->extraDockForms_->end())
        CollectDocks(f);
    }
}

void TTBDragSession::CollectDocks(TWinControl* control) {
  // Leaves out the dragged window and what is inside it, so a window cannot be docked into a dock
  // of its own. A hidden control is skipped together with its children.
  if (w_->ContainsControl(control) || !control->HandleAllocated() || !control->Visible()) return;
  // Docks among the children come by position, top, bottom, left, right, and the other children
  // after them. The control itself is added last, so an inner dock is preferred to the dock around
  // it.
  for (TTBDockPosition pos : {dpTop, dpBottom, dpLeft, dpRight})
    for (int i = 0; i < control->ControlCount(); ++i) {
      auto* d = dynamic_cast<TTBDock*>(control->Controls(i));
      if (d && d->Position() == pos) CollectDocks(d);
    }
  for (int i = 0; i < control->ControlCount(); ++i) {
    auto* c = dynamic_cast<TWinControl*>(control->Controls(i));
    if (c && !dynamic_cast<TTBDock*>(c)) CollectDocks(c);
  }
  auto* dock = dynamic_cast<TTBDock*>(control);
  // The current dock is in the list already and is met again here; the search keeps its first
  // place and avoids a second entry.
  if (dock && DockAccepts(dock) && std::find(docks_.begin(), docks_.end(), dock) == docks_.end())
    docks_.push_back(dock);
}

bool TTBDragSession::DockAccepts(TTBDock* dock) const {
  // dockableTo_ has one bit per position: dpLeft is 2, so its bit is 1 << 2 = 4, and
  // kDockableToAll, 0xF, has the four of them.
  return dock && dock->AllowDrag() && (w_->dockableTo_ & (1u << dock->Position()));
}

// The pointer leads into sizes_ and is void once TrackMove has erased entries from it.
const TTBDragSession::TDockedSize* TTBDragSession::SizeFor(TTBDock* dock) const {
  for (const TDockedSize& s : sizes_)
    if (s.Dock == dock) return &s;
  return nullptr;
}

RECT TTBDragSession::CalcMoveRect(TTBDock* dock, POINT p) const {
  const TDockedSize* s = SizeFor(dock);
  if (!s) return RECT{};
  return CalcMoveRectFor(s->Size, p, grabPoint_, grabExtent_);
}

void TTBDragSession::SetDragCursor(LPCSTR id) {
  cursorId_ = id;
  ::SetCursor(id ? LoadCursor(nullptr, id) : savedCursor_);
}

void TTBDragSession::Start(POINT cursor) {
  // For a floating window docking is off in this first step. A window that floats near a dock thus
  // stays put when its caption is merely pressed, and can dock from the next step on.
  dockingEnabled_ = w_->isDocked_;
  hoverDock_ = nullptr;
  startCursor_ = lastCursor_ = cursor;
  TrackMove(cursor);
  dockingEnabled_ = true;
}

void TTBDragSession::TrackMove(POINT p) {
  const RECT oldRect = moveRect_;
  TTBDock* const oldHover = hoverDock_;
  // A locked row fixes the dock as well: zones and OnRequestDock are no longer consulted, and the
  // window slides along its row to the end of the drag.
  if (w_->rowLocked_) {
    hoverDock_ = w_->currentDock_;
  } else {
    hoverDock_ = nullptr;
    if (dockingEnabled_ && !preventDocking_)
      for (TTBDock* d : docks_) {
        const TDockedSize* s = SizeFor(d);
        if (!IsInDockZone(s->BoundsRect, d->IsVertical(), p, grabPoint_, grabExtent_, CalcMoveRect(d, p))) continue;
        bool accept = true;
        if (d->OnRequestDock) {
          // The handler may free a dock, the dragged window or the form.
          TFreedWatch watch{w_};
          // The candidates are watched together with the window, since a handler can free docks
          // other than the one it was asked about.
          for (TTBDock* other : docks_) watch.Watch(other);
          d->OnRequestDock(d, w_, accept);
          if (watch.Freed()) {
            if (watch.Freed(w_)) {
              // Callers must test windowFreed_ after TrackMove and leave at once; w_ points to
              // nothing from here on.
              windowFreed_ = true;
              return;
            }
            // The docks that went leave the candidates; the step is taken again.
            std::erase_if(docks_, [&](TTBDock* x) { return watch.Freed(x); });
            std::erase_if(sizes_, [&](const TDockedSize& x) { return watch.Freed(x.Dock); });
            // Erasing has invalidated the loop over docks_, so the step starts afresh. It comes to
            // an end because each repetition has at least one dock less.
            TrackMove(p);
            return;
          }
        }
        if (accept) {
          hoverDock_ = d;
          break;
        }
      }
  }
  RECT work{};
  if (!hoverDock_) {
    work = GetRectOfMonitorNearPoint(p, true);
    // A cursor on the taskbar or outside the work area is treated as if at its edge. std::clamp
    // needs its bounds in order, so the upper one is kept from falling below the lower.
    p.x = std::clamp<int>(p.x, work.left, std::max<int>(work.left, work.right - 1));
    p.y = std::clamp<int>(p.y, work.top, std::max<int>(work.top, work.bottom - 1));
  }
  moveRect_ = CalcMoveRect(hoverDock_, p);
  if (!hoverDock_) {
    POINT tl, br;
    w_->GetFloatingFrameMargins(tl, br);
    moveRect_ = KeepDraggedFrameOnWork(moveRect_, work, w_->GetFloatingBorderSize(), tl.y);
  }
  if (preventFloating_ && !hoverDock_) {
    // The empty rectangle stops both this step and the final one in Finish, so letting go here
    // leaves the window where it is.
    moveRect_ = RECT{};
    SetDragCursor(IDC_NO);
  } else if (w_->rowLocked_) {
    SetDragCursor(startLeftRight_ ? IDC_SIZENS : IDC_SIZEWE);
  } else {
    SetDragCursor(nullptr);
  }
  if (outline_) {
    if (outlineDC_) w_->DrawMoveOutline(outlineDC_, moveRect_, oldHover != nullptr, hoverDock_ != nullptr, oldRect);
  } else if (!IsEmpty(moveRect_)) {
    ApplyMovePosition();
  }
}

void TTBDragSession::ApplyMovePosition() {
  if (hoverDock_) {
    TTBDock* dock = hoverDock_;
    RECT r = moveRect_;
    const POINT o = dock->ClientOrigin();
    // From screen to client coordinates of the dock, in which rows and positions are counted.
    OffsetRect(&r, -o.x, -o.y);
    const bool vertical = dock->IsVertical();
    int row;
    bool insertRow = false;
    if (w_->rowLocked_) {
      // The row stays as it is under the lock; just the position along the dock follows the
      // cursor.
      row = w_->dockRow_;
    } else {
      const TDockedSize* s = SizeFor(dock);
      // The middle of the window across the rows picks the row, not the cursor, so where the
      // window was grabbed makes no difference to the row it lands in.
      const int mid = vertical ? (r.left + r.right) / 2 : (r.top + r.bottom) / 2;
      row = FindDockRow(s->RowExtents, mid, w_->fullSize_, insertRow);
      if (insertRow) watchShrunk_ = false;
    }
    if (watchShrunk_) {
      // A window that was shrunk in its row gets locked to it when it is moved more than 9 pixels
      // along the dock while still in its starting row. Changing the row or the dock before that
      // drops the watch for good.
      if (dock == startDock_ && row == startRow_) {
        const int along = startLeftRight_ ? lastCursor_.y - startCursor_.y : lastCursor_.x - startCursor_.x;
        if (along > 9 || along < -9) {
          watchShrunk_ = false;
          w_->rowLocked_ = true;
          SetDragCursor(startLeftRight_ ? IDC_SIZENS : IDC_SIZEWE);
        }
      } else {
        watchShrunk_ = false;
      }
    }
    // Row and position are written before the parent changes and before ArrangeRows, which lays
    // the windows out by them.
    w_->dockRow_ = row;
    w_->dockPos_ = vertical ? r.top : r.left;
    if (w_->Parent() != dock) w_->SetParent(dock);
    if (!w_->deferCommit_) dock->CommitPositionsPending = true;
    // Asks for a row of its own in the arrangement just below. The guard clears it even if that
    // fails, or later arrangements would keep opening rows.
    w_->wantsOwnRow_ = insertRow;
    auto clear = ScopeExit([&] { w_->wantsOwnRow_ = false; });
    dock->ArrangeRows();
  } else {
    watchShrunk_ = false;
    // The origin goes first: a window not yet floating has it stored before its frame is made, and
    // for one that floats this call is the move, as MakeFloating then returns at once.
    w_->SetFloatingOrigin(POINT{moveRect_.left, moveRect_.top});
    w_->MakeFloating(true);
    w_->KeepFrameOnScreen(true);
  }
  // The loop may take many mouse messages before an ordinary paint gets its turn, so the window is
  // repainted at each step.
  if (w_->HandleAllocated()) RepaintNow(w_->Handle());
}

namespace {

// What a move or size loop does with the messages it does not track
// itself: keys and the right and middle buttons are swallowed, the left
// button ends the loop (its release accepts the new place), and anything
// else is dispatched. Answers whether the loop goes on.
bool CaptureLoopContinues(const MSG& msg, bool wide, bool& accept) {
  switch (msg.message) {
    case WM_KEYDOWN:
    case WM_KEYUP:
    case WM_CHAR:
    case WM_SYSKEYDOWN:
    case WM_SYSKEYUP:
    case WM_SYSCHAR:
      return true;
    // A left press ends the loop without setting accept, unlike the release below.
    case WM_LBUTTONDOWN:
    case WM_LBUTTONDBLCLK:
      return false;
    case WM_LBUTTONUP:
      accept = true;
      return false;
    case WM_RBUTTONDOWN:
    case WM_RBUTTONUP:
    case WM_RBUTTONDBLCLK:
    case WM_MBUTTONDOWN:
    case WM_MBUTTONUP:
    case WM_MBUTTONDBLCLK:
      return true;
    default: {
      // The message is constant here and TranslateMessage takes a pointer, so a copy is passed on;
      // wide tells in which form it was read.
      MSG m = msg;
      TranslateMessage(&m);
      DispatchTakenMessage(m, wide);
      return true;
    }
  }
}

}  // namespace

bool TTBDragSession::HandleMessage(const MSG& msg, bool wide) {
  if (windowFreed_) return false;
  switch (msg.message) {
    case WM_KEYDOWN:
    case WM_KEYUP:
      if (msg.wParam == VK_CONTROL) {
        const bool prevent = msg.message == WM_KEYDOWN;
        // Key repeat sends WM_KEYDOWN again and again; a step is taken only when the state
        // changes. It uses the last cursor position, so pressing Ctrl undocks the window without a
        // mouse move.
        if (prevent != preventDocking_) {
          preventDocking_ = prevent;
          TrackMove(lastCursor_);
          if (windowFreed_) return false;
        }
      } else if (msg.wParam == VK_ESCAPE) {
        // Leaves accept_ false, so Finish makes no final move.
        return false;
      }
      return true;
    case WM_MOUSEMOVE:
      // Compares msg.pt, the screen position, because the client coordinates in the message change
      // when the window itself moves. Repeated messages at the same place are dropped.
      if (msg.pt.x != lastCursor_.x || msg.pt.y != lastCursor_.y) {
        TrackMove(msg.pt);
        if (windowFreed_) return false;
        lastCursor_ = msg.pt;
      }
      return true;
    default: return CaptureLoopContinues(msg, wide, accept_);
  }
}

void TTBDragSession::Finish(bool normalEnd) {
  if (finished_ || windowFreed_) return;
  finished_ = true;
  // Runs on each way out, also when the final move throws. Steps over docks have overwritten
  // dockRow_ and dockPos_; a window that ends undocked gets its old place back for the next
  // docking.
  auto always = ScopeExit([&] {
    if (!w_->isDocked_) {
      w_->dockRow_ = startRow_;
      w_->dockPos_ = startPos_;
    }
    w_->dragging_ = false;
    w_->rowLocked_ = false;
  });
  if (outlineDC_) {
    HDC dc = GetDCEx(GetDesktopWindow(), nullptr, DCX_WINDOW | DCX_CACHE | DCX_LOCKWINDOWUPDATE);
    w_->DrawMoveOutline(dc, RECT{}, false, hoverDock_ != nullptr, moveRect_);
    ReleaseDC(GetDesktopWindow(), dc);
    ReleaseDC(GetDesktopWindow(), outlineDC_);
    outlineDC_ = nullptr;
    // Other windows can paint again from here on, which has to come before ApplyMovePosition moves
    // the window.
    LockWindowUpdate(nullptr);
  }
  // Cleared ahead of the final move, so that this ApplyMovePosition marks the dock's positions to
  // be committed.
  w_->deferCommit_ = false;
  if (!normalEnd) return;
  if (accept_ && !IsEmpty(moveRect_)) ApplyMovePosition();
  if (w_->useLastDock_ && w_->isDocked_) w_->SetLastDock(w_->currentDock_);
  // Once the window has left the frame nothing needs it. floatFrame_ is cleared before the delete
  // so that no code reached during destruction finds a frame half gone; the next float makes a new
  // one.
  if (w_->floatFrame_ && w_->Parent() != w_->floatFrame_) {
    TTBFloatingWindowParent* frame = w_->floatFrame_;
    w_->floatFrame_ = nullptr;
    delete frame;
  }
}

void TTBCustomDockableWindow::RunDragLoop(int x, int y) {
  // Without smoothDrag_ the session draws an outline and moves the window once, at the end.
  TTBDragSession session(this, x, y, !smoothDrag_);
  SetCapture(Handle());
  {
    // A dock's handler may free this window: the loop then ends reading
    // nothing of it (its window, and with it the capture, went too).
    auto release = ScopeExit([&] {
      if (!session.WindowFreed() && HandleAllocated() && GetCapture() == Handle()) ReleaseCapture();
    });
    POINT cursor;
    GetCursorPos(&cursor);
    session.Start(cursor);
    if (session.WindowFreed()) return;
    MSG msg;
    bool wide = false;
    // Losing the capture, to another window or with the handle, ends the drag like a key does.
    // Finish is still called, but without a release accept_ is false.
    while (HandleAllocated() && GetCapture() == Handle()) {
      if (!WaitTakeMessage(msg, wide)) {
        // WM_QUIT was taken off the queue here and is posted again, or the main loop would not
        // learn that the program is to end.
        PostQuitMessage(static_cast<int>(msg.wParam));
        break;
      }
      if (!session.HandleMessage(msg, wide)) break;
    }
    // After the handler freed the window even a member access is out of bounds, so the function
    // returns before Finish.
    if (session.WindowFreed()) return;
  }
  session.Finish(true);
}

// ---- Floating resize --------------------------------------------------------------------

TTBSizeSession::TTBSizeSession(TTBCustomDockableWindow* window, TTBFloatSizeHandle handle, bool outline)
    : w_(window), handle_(handle), outline_(outline) {
  w_->GetFloatingSizeLimits(minW_, minH_, maxW_, maxH_);
  TTBFloatingWindowParent* frame = w_->floatFrame_;
  // The limits come as client sizes while the session works on the frame. With a frame 8 wider
  // than its window, a minimum of 100 becomes 108. A maximum of 0 means no limit and must stay 0,
  // hence the tests.
  const int ncW = frame->Width() - w_->Width(), ncH = frame->Height() - w_->Height();
  minW_ += ncW;
  minH_ += ncH;
  if (maxW_ > 0) maxW_ += ncW;
  if (maxH_ > 0) maxH_ += ncH;
  // Side handles change one axis and corners both; fromLeft_ and fromTop_ tell which edge moves
  // while the opposite one stands still.
  horizontal_ = handle != fshTop && handle != fshBottom;
  fromLeft_ = handle == fshLeft || handle == fshTopLeft || handle == fshBottomLeft;
  vertical_ = handle != fshLeft && handle != fshRight;
  fromTop_ = handle == fshTop || handle == fshTopLeft || handle == fshTopRight;
  w_->ResizeBegin(handle);
  DispatchPendingPaints();
  if (outline_) {
    LockWindowUpdate(GetDesktopWindow());
    outlineDC_ = GetDCEx(GetDesktopWindow(), nullptr, DCX_WINDOW | DCX_CACHE | DCX_LOCKWINDOWUPDATE);
  }
  // Kept unchanged for the whole resize: TrackSize starts from it each time.
  origRect_ = newRect_ = frame->BoundsRect();
}

TTBSizeSession::~TTBSizeSession() {
  if (!finished_) Finish();
}

void TTBSizeSession::Start(POINT cursor) {
  if (outlineDC_) w_->DrawMoveOutline(outlineDC_, newRect_, false, false, RECT{});
  startCursor_ = lastCursor_ = cursor;
}

void TTBSizeSession::TrackSize(POINT p) {
  if (p.x == lastCursor_.x && p.y == lastCursor_.y) return;
  lastCursor_ = p;
  const RECT oldRect = newRect_;
  // Starting from the original rectangle and the whole distance of the cursor avoids a drift:
  // after a limit has held the edge, it follows again just when the cursor is back at it.
  newRect_ = origRect_;
  RECT& r = newRect_;
  if (horizontal_) (fromLeft_ ? r.left : r.right) += p.x - startCursor_.x;
  if (vertical_) (fromTop_ ? r.top : r.bottom) += p.y - startCursor_.y;
  // Corrects the edge being dragged. From the left, with edges 150 and 200 and a minimum of 80,
  // the left edge goes to 120 and the right one stays at 200. The maximum is applied second and
  // wins over a larger minimum.
  auto limit = [](LONG& lo, LONG& hi, bool fromLow, int minV, int maxV) {
    int size = hi - lo;
    int want = std::max(size, minV);
    if (maxV > 0) want = std::min(want, maxV);
    if (want == size) return;
    if (fromLow)
      lo = hi - want;
    else
      hi = lo + want;
  };
  limit(r.left, r.right, fromLeft_, minW_, maxW_);
  limit(r.top, r.bottom, fromTop_, minH_, maxH_);
  // Called after the limits, so an override has the last word on the rectangle, for instance to
  // settle on a size its content can take.
  w_->ResizeTrack(newRect_, origRect_);
  if (outline_) {
    if (outlineDC_) w_->DrawMoveOutline(outlineDC_, newRect_, false, false, oldRect);
  } else {
    ApplySize();
  }
}

void TTBSizeSession::ApplySize() {
  TTBFloatingWindowParent* frame = w_->floatFrame_;
  if (!frame) return;
  {
    // Frame and window are sized in two calls; the update bracket spans both, and the guard closes
    // it if one of them throws.
    w_->BeginUpdate();
    auto end = ScopeExit([&] { w_->EndUpdate(); });
    w_->ResizeTrackAccept();
    frame->SetBoundsRect(newRect_);
    w_->floatingOrigin_ = POINT{newRect_.left, newRect_.top};
    // The frame's AlignControls does nothing, so the window has to be fitted to the new client
    // area by hand.
    RECT c = frame->ClientRect();
    w_->SetBounds(w_->Left(), w_->Top(), c.right - c.left, c.bottom - c.top);
  }
  w_->KeepFrameOnScreen(true);
}

bool TTBSizeSession::HandleMessage(const MSG& msg, bool wide) {
  switch (msg.message) {
    case WM_KEYDOWN:
      return msg.wParam != VK_ESCAPE;
    case WM_MOUSEMOVE:
      TrackSize(msg.pt);
      return true;
    default: return CaptureLoopContinues(msg, wide, accept_);
  }
}

void TTBSizeSession::Finish() {
  if (finished_) return;
  finished_ = true;
  // Pairs with ResizeBegin in the constructor and runs after the outline branch, so ResizeEnd
  // comes after the size has been applied.
  auto end = ScopeExit([&] { w_->ResizeEnd(); });
  if (outlineDC_) {
    HDC dc = GetDCEx(GetDesktopWindow(), nullptr, DCX_WINDOW | DCX_CACHE | DCX_LOCKWINDOWUPDATE);
    w_->DrawMoveOutline(dc, RECT{}, false, false, newRect_);
    ReleaseDC(GetDesktopWindow(), dc);
    ReleaseDC(GetDesktopWindow(), outlineDC_);
    outlineDC_ = nullptr;
    LockWindowUpdate(nullptr);
    // An outline resize is applied here, once, and only on a release of the button. A smooth one
    // was applied at each step and has nothing left to do.
    if (accept_) ApplySize();
  }
}

void TTBCustomDockableWindow::RunSizeLoop(TTBFloatSizeHandle handle) {
  if (!isFloating_ || !floatFrame_) return;
  TTBSizeSession session(this, handle, !smoothDrag_);
  SetCapture(Handle());
  bool clipped = false;
  {
    auto release = ScopeExit([&] {
      if (HandleAllocated() && GetCapture() == Handle()) ReleaseCapture();
      if (clipped) ClipCursor(nullptr);
    });
    // Clipping to the primary screen would shut the cursor off from other monitors, so it is done
    // with a single one. The clipped flag makes the exit lift just a clip set here.
    if ((sizingOptions_ & soClipCursor) && GetSystemMetrics(SM_CMONITORS) <= 1) {
      RECT screen{0, 0, GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN)};
      ClipCursor(&screen);
      clipped = true;
    }
    POINT cursor;
    GetCursorPos(&cursor);
    session.Start(cursor);
    MSG msg;
    bool wide = false;
    while (HandleAllocated() && GetCapture() == Handle()) {
      if (!WaitTakeMessage(msg, wide)) {
        PostQuitMessage(static_cast<int>(msg.wParam));
        break;
      }
      if (!session.HandleMessage(msg, wide)) break;
    }
  }
  session.Finish();
}

// ---- Floating frame -----------------------------------------------------------------------

TTBFloatingWindowParent::TTBFloatingWindowParent(TComponent* owner) : TCustomForm(owner) {}

TTBFloatingWindowParent::~TTBFloatingWindowParent() {
  Destroying();
  // Clears the window's pointer unless it already names another frame or none, as after Finish,
  // which resets it before deleting.
  if (hostedWindow_ && hostedWindow_->floatFrame_ == this) hostedWindow_->floatFrame_ = nullptr;
}

void TTBFloatingWindowParent::Notification(TComponent* c, TOperation op) {
  TCustomForm::Notification(c, op);
  if (op == opRemove && c == ownerForm_) ownerForm_ = nullptr;
}

void TTBFloatingWindowParent::CreateParams(TCreateParams& p) {
  TCustomForm::CreateParams(p);
  const bool resizable = hostedWindow_ && hostedWindow_->Resizable();
  if (Designing(this)) {
    p.Style |= WS_BORDER | (resizable ? WS_THICKFRAME : 0);
    return;
  }
  // Without these class styles a change of size repaints just what was uncovered, which keeps a
  // live resize calm.
  p.WindowClass.style &= ~(CS_HREDRAW | CS_VREDRAW);
  // Replaces the form's styles instead of adding to them: there is no system caption, as the frame
  // draws its own, and WS_EX_TOOLWINDOW keeps it off the taskbar.
  p.Style = WS_POPUP | WS_BORDER | (resizable ? WS_THICKFRAME : 0);
  p.ExStyle = WS_EX_TOOLWINDOW;
}

void TTBFloatingWindowParent::SetCloseDown(bool v) {
  if (closeDown_ == v) return;
  closeDown_ = v;
  RedrawFrameParts(fpCloseButton);
}

RECT TTBFloatingWindowParent::CaptionBarRect(bool adjustForBorder, bool minusCloseButton) {
  // With a small caption of 20 the bar is 19 high and the close button takes a square of 19 at its
  // right, the same 19 that CaptionCloseRect gets from right - 20 + 1. The two formulas must
  // change together. The border is added last, turning client-based figures into window
  // coordinates.
  RECT r{0, 0, ClientWidth(), SmallCaptionHeight() - 1};
  if (minusCloseButton) r.right -= r.bottom;
  if (adjustForBorder && hostedWindow_) {
    const POINT b = hostedWindow_->GetFloatingBorderSize();
    OffsetRect(&r, b.x, b.y);
  }
  return r;
}

RECT TTBFloatingWindowParent::CaptionCloseRect(bool adjustForBorder) {
  RECT r = CaptionBarRect(adjustForBorder, false);
  r.left = r.right - SmallCaptionHeight() + 1;
  return r;
}

void TTBFloatingWindowParent::RedrawFrameParts(unsigned parts) {
  // Paints directly instead of invalidating, so a pressed button or a new caption shows at once
  // even inside a modal loop.
  if (HandleAllocated() && IsWindowVisible(Handle())) PaintFrameParts(false, nullptr, parts, nullptr);
}

void TTBFloatingWindowParent::PaintFrameParts(bool drawToDC, HDC dc, unsigned parts, HRGN clip) {
  if (!HandleAllocated() || !hostedWindow_) return;
  // A device context from the caller is the caller's to release; one from GetWindowDC is released
  // by the guard.
  HDC d = drawToDC ? dc : GetWindowDC(Handle());
  auto release = ScopeExit([&] {
    if (!drawToDC) ReleaseDC(Handle(), d);
  });
  if (!drawToDC) ClipToNCUpdateRegion(Handle(), d, clip);
  RECT r;
  GetWindowRect(Handle(), &r);
  // Window coordinates, in which a window device context draws, start at the frame's outer corner.
  OffsetRect(&r, -r.left, -r.top);
  const bool gradient = QuerySystemParam(SPI_GETGRADIENTCAPTIONS, 0) != 0;
  const bool inactive = hostedWindow_->CaptionInactive();
  const POINT b = hostedWindow_->GetFloatingBorderSize();
  if (parts & fpBorder) {
    // BF_ADJUST shrinks e to the inside of the raised edge. With a border of 4, r2 starts 3 pixels
    // in and draws the innermost line; the band between the two gets the border colour that shows
    // the activity.
    RECT e = r;
    DrawEdge(d, &e, EDGE_RAISED, BF_RECT | BF_ADJUST);
    RECT r2 = r;
    InflateRect(&r2, -(b.x - 1), -(b.y - 1));
    FrameRect(d, &r2, GetSysColorBrush(COLOR_BTNFACE));
    HRGN band = CreateRectRgnIndirect(&e);
    HRGN inner = CreateRectRgnIndirect(&r2);
    CombineRgn(band, band, inner, RGN_DIFF);
    FillRgn(d, band, GetSysColorBrush(inactive ? COLOR_INACTIVEBORDER : COLOR_ACTIVEBORDER));
    DeleteObject(band);
    DeleteObject(inner);
  }
  const bool close = hostedWindow_->CloseButton();
  if (hostedWindow_->ShowCaption()) {
    int saved = SaveDC(d);
    if ((parts & fpCaption) && (parts & fpCloseButton) && close) {
      RECT cb = CaptionCloseRect(true);
      // When both parts are painted, the button's square is kept out of the caption's painting, so
      // it does not flash on a repaint.
      ExcludeClipRect(d, cb.left, cb.top, cb.right, cb.bottom);
    }
    if (parts & fpCaption) {
      RECT bar = CaptionBarRect(true, close);
      DrawCaptionBar(Handle(), d, bar, !inactive, WideCaption());
      RECT full = CaptionBarRect(true, false);
      // The bar is one pixel lower than the caption height used for the margin; this line fills
      // the row that remains above the client area.
      RECT line{full.left, full.bottom, full.right, full.bottom + 1};
      FillRect(d, &line, GetSysColorBrush(COLOR_BTNFACE));
    }
    RestoreDC(d, saved);
    if (close) {
      RECT bb = CaptionCloseRect(true);
      RECT b2 = bb;
      // The button is drawn smaller than its square. The strip around it belongs to the caption
      // and is filled with fpCaption, so repainting fpCloseButton alone touches nothing but the
      // button.
      InflateRect(&b2, 0, -2);
      b2.right -= 2;
      if (parts & fpCaption) {
        // With gradients on, the right end of the caption has the gradient's second colour, which
        // the strip around the button has to match.
        const int color = gradient ? (inactive ? COLOR_GRADIENTINACTIVECAPTION : COLOR_GRADIENTACTIVECAPTION)
                                   : (inactive ? COLOR_INACTIVECAPTION : COLOR_ACTIVECAPTION);
        int s2 = SaveDC(d);
        ExcludeClipRect(d, b2.left, b2.top, b2.right, b2.bottom);
        FillRect(d, &bb, GetSysColorBrush(color));
        RestoreDC(d, s2);
      }
      if (parts & fpCloseButton)
        DrawFrameControl(d, &b2, DFC_CAPTION, DFCS_CAPTIONCLOSE | (closeDown_ ? DFCS_PUSHED : 0));
    }
  }
}

void TTBFloatingWindowParent::WMGetMinMaxInfo(TMessage& m) {
  auto* info = reinterpret_cast<MINMAXINFO*>(m.LParam);
  // Lifts the system's minimum window size, which is larger than a small toolbar needs.
  info->ptMinTrackSize = POINT{1, 1};
  info->ptMaxTrackSize = POINT{32767, 32767};
  m.Result = 0;
}

void TTBFloatingWindowParent::WMNCCalcSize(TMessage& m) {
  m.Result = 0;
  // Without a window to ask for margins the proposed rectangle stands, and the client area fills
  // the frame.
  if (!hostedWindow_) return;
  auto* r = reinterpret_cast<RECT*>(m.LParam);
  POINT tl, br;
  hostedWindow_->GetFloatingFrameMargins(tl, br);
  r->left += tl.x;
  r->top += tl.y;
  r->right -= br.x;
  r->bottom -= br.y;
}

void TTBFloatingWindowParent::WMNCHitTest(TMessage& m) {
  DefaultHandler(m);
  if (m.Result == HTCLIENT || !hostedWindow_) return;
  RECT wr;
  GetWindowRect(Handle(), &wr);
  // The halves are signed: on a monitor left of or above the primary one screen coordinates are
  // negative.
  const POINT p{static_cast<short>(LOWORD(m.LParam)) - wr.left, static_cast<short>(HIWORD(m.LParam)) - wr.top};
  const POINT b = hostedWindow_->GetFloatingBorderSize();
  if (hostedWindow_->ShowCaption()) {
    RECT bar = CaptionBarRect(true, false);
    if (PtInRect(&bar, p)) {
      RECT cb = CaptionCloseRect(true);
      // These own hit codes replace HTCAPTION and HTCLOSE, so the system starts neither its own
      // move nor its own button, and WMNCLButtonDown handles both.
      m.Result = hostedWindow_->CloseButton() && PtInRect(&cb, p) ? HT_TB_CLOSE : HT_TB_CAPTION;
      return;
    }
  }
  if (!hostedWindow_->Resizable()) {
    // HTNOWHERE shows no sizing cursor and makes a press on the border do nothing.
    m.Result = HTNOWHERE;
    return;
  }
  const int w = wr.right - wr.left, h = wr.bottom - wr.top;
  const bool left = p.x >= 0 && p.x < b.x;
  const bool right = p.x >= w - b.x - 1 && p.x < w;
  const bool top = p.y >= 0 && p.y < b.y;
  const bool bottom = p.y >= h - b.y - 1 && p.y < h;
  if (!(hostedWindow_->SizingOptions() & soCornerHandles)) {
    // Without corner handles the corners fall to the top or bottom edge, which are tested first.
    m.Result = top ? HTTOP : bottom ? HTBOTTOM : left ? HTLEFT : right ? HTRIGHT : HTNOWHERE;
    return;
  }
  // The corner zones reach along the edges, as a corner as thin as the border would be hard to
  // hit. With a caption of 20 and a border of 4, a point on the left edge less than 23 pixels from
  // the top sizes from the top left.
  const int k = SmallCaptionHeight() + b.x - 1;
  if (left || right) {
    if (p.y < k)
      m.Result = left ? HTTOPLEFT : HTTOPRIGHT;
    else if (p.y >= h - k)
      m.Result = left ? HTBOTTOMLEFT : HTBOTTOMRIGHT;
    else
      m.Result = left ? HTLEFT : HTRIGHT;
  } else if (top || bottom) {
    if (p.x < k)
      m.Result = top ? HTTOPLEFT : HTBOTTOMLEFT;
    else if (p.x >= w - k)
      m.Result = top ? HTTOPRIGHT : HTBOTTOMRIGHT;
    else
      m.Result = top ? HTTOP : HTBOTTOM;
  } else {
    m.Result = HTNOWHERE;
  }
}

void TTBFloatingWindowParent::WMNCPaint(TMessage& m) {
  PaintFrameParts(false, nullptr, kAllFrameParts, reinterpret_cast<HRGN>(m.WParam));
  m.Result = 0;
}

void TTBFloatingWindowParent::WMNCActivate(TMessage& m) {
  // The frame draws its own caption; the system must not paint over it.
  m.Result = 1;
  if (hostedWindow_) hostedWindow_->RefreshCaptionActivity();
}

void TTBFloatingWindowParent::WMPrint(TMessage& m) {
  if (!HandleAllocated()) return;
  struct Painter {
    static void Paint(HWND, HDC dc, TObject* sender) {
      static_cast<TTBFloatingWindowParent*>(sender)->PaintFrameParts(true, dc, kAllFrameParts, nullptr);
    }
  };
  m.Result = HandleWMPrint(Handle(), m, &Painter::Paint, this);
}

namespace {
void CloseDownProc(TObject* frame, bool pressed) { static_cast<TTBFloatingWindowParent*>(frame)->SetCloseDown(pressed); }
}  // namespace

void TTBFloatingWindowParent::WMNCLButtonDown(TMessage& m) {
  if (!hostedWindow_) {
    DefaultHandler(m);
    return;
  }
  const LRESULT hit = static_cast<LRESULT>(m.WParam);
  if (hit >= HTLEFT && hit <= HTBOTTOMRIGHT) {
    // TTBFloatSizeHandle lists its values in the order of the system's codes from HTLEFT to
    // HTBOTTOMRIGHT, so the difference is the handle: HTTOPLEFT - HTLEFT = 3 = fshTopLeft.
    // Reordering the enum would break this.
    if (hostedWindow_->Resizable()) hostedWindow_->RunSizeLoop(static_cast<TTBFloatSizeHandle>(hit - HTLEFT));
    return;
  }
  if (hit == HT_TB_CLOSE) {
    RECT cb = CaptionCloseRect(true);
    RECT wr;
    GetWindowRect(Handle(), &wr);
    // The button's rectangle is in window coordinates and is moved to the screen for the press
    // loop.
    OffsetRect(&cb, wr.left, wr.top);
    if (TTBCustomDockableWindow::TrackButtonPress(Handle(), cb, &CloseDownProc, this)) hostedWindow_->RequestClose();
    return;
  }
  if (hit == HT_TB_CAPTION) {
    const POINT p = hostedWindow_->ScreenToClient(GetMessagePoint());
    // The point lies above the client area, so y is negative here; the session turns it back into
    // an offset from the frame's corner. A drag that ends in a dock deletes this frame, so no
    // member may be used after the call.
    hostedWindow_->RunDragLoop(p.x, p.y);
    return;
  }
  DefaultHandler(m);
}

void TTBFloatingWindowParent::WMNCLButtonDblClk(TMessage& m) {
  if (static_cast<LRESULT>(m.WParam) == HT_TB_CAPTION && hostedWindow_) hostedWindow_->ToggleDocked();
}

void TTBFloatingWindowParent::WMNCRButtonUp(TMessage&) {
  if (!hostedWindow_) return;
  const POINT p = GetMessagePoint();
  // The frame has no menu of its own; the window gets the message with the screen position, as if
  // it had been clicked itself.
  SendMessageA(hostedWindow_->Handle(), WM_CONTEXTMENU, reinterpret_cast<WPARAM>(hostedWindow_->Handle()),
               MAKELPARAM(p.x, p.y));
}

void TTBFloatingWindowParent::WMMove(TMessage& m) {
  DefaultHandler(m);
  // A frame kept while its window is docked must not overwrite the origin or report moves.
  if (hostedWindow_ && HandleAllocated() && hostedWindow_->Parent() == this) {
    // The frame's place is where the window floats next time too.
    RECT wr;
    GetWindowRect(Handle(), &wr);
    hostedWindow_->floatingOrigin_ = POINT{wr.left, wr.top};
    hostedWindow_->DoMove();
  }
}

void TTBFloatingWindowParent::WMClose(TMessage&) {
  // Alt+F4 on the frame closes the form the window belongs to.
  TCustomForm* f = hostedWindow_ ? FindOwningForm(hostedWindow_) : nullptr;
  if (f && f->FormStyle() == fsMDIChild) f = MainFormForMDIChild(f);
  if (f && f->HandleAllocated()) SendMessageA(f->Handle(), WM_CLOSE, 0, 0);
}

void TTBFloatingWindowParent::WMActivate(TMessage& m) {
  TCustomForm::WMActivate(m);
  if (Designing(this) || !hostedWindow_) return;
  TCustomForm* f = MainFormForMDIChild(FindOwningForm(hostedWindow_));
  const bool activating = LOWORD(m.WParam) != WA_INACTIVE;
  // Gives the form's caption the same look as the frame, so that the two appear as one active
  // window.
  if (f && f->HandleAllocated()) SendMessageA(f->Handle(), WM_NCACTIVATE, activating ? TRUE : FALSE, 0);
  if (!activating) return;
  if (!IsWindowVisible(Handle())) {
    // A hidden frame can be made active when other windows close; the activation is then passed on
    // to a window the user can see.
    if (HWND w = FindActivatableWindow(Handle())) SetActiveWindow(w);
  } else if (f && f->HandleAllocated() && f->Handle() != reinterpret_cast<HWND>(m.LParam)) {
    // LParam names the window that lost the activation. If it was the form itself, handing it
    // straight back would undo a change made on purpose, so the frame keeps it.
    SetActiveWindow(f->Handle());
  }
}

void TTBFloatingWindowParent::WMMouseActivate(TMessage& m) {
  if (Designing(this) || !hostedWindow_) {
    DefaultHandler(m);
    return;
  }
  // The click reaches the window but does not activate the frame, so the form keeps the focus.
  // Activation would also have raised the frame, which is therefore done by hand.
  m.Result = MA_NOACTIVATE;
  SetWindowPos(Handle(), HWND_TOP, 0, 0, 0, 0, SWP_NOACTIVATE | SWP_NOMOVE | SWP_NOSIZE);
  TCustomForm* own = FindOwningForm(hostedWindow_);
  if (hostedWindow_->FloatingMode() == fmOnTopOfParentForm && hostedWindow_->ActivateParent() && own &&
      GetActiveWindow() != Handle()) {
    TCustomForm* f = MainFormForMDIChild(own);
    if (f->HandleAllocated()) SetActiveWindow(f->Handle());
    // For an MDI child the parent form was activated above; the child still has to come to the
    // front within it.
    if (own != f) own->BringToFront();
  }
}

void TTBFloatingWindowParent::CMShowingChanged(TMessage&) {
  if (!HandleAllocated()) return;
  // Both conditions are needed: MakeFloating sets the frame visible when it creates it, yet it
  // appears only after the window's CMShowingChanged has set showWanted_.
  const bool show = Showing() && showWanted_;
  SetWindowPos(Handle(), nullptr, 0, 0, 0, 0,
               SWP_NOACTIVATE | SWP_NOZORDER | SWP_NOMOVE | SWP_NOSIZE | (show ? SWP_SHOWWINDOW : SWP_HIDEWINDOW));
}

void TTBFloatingWindowParent::CMTextChanged(TMessage&) { RedrawFrameParts(fpCaption); }

void TTBFloatingWindowParent::CMDialogKey(TMessage& m) {
  // Plain Escape returns the activation to the form; with Shift, Ctrl or Alt held, or without an
  // owner form, the key is handled as in any form.
  if (m.WParam == VK_ESCAPE && !(GetKeyState(VK_SHIFT) & 0x8000) && !(GetKeyState(VK_CONTROL) & 0x8000) &&
      !(GetKeyState(VK_MENU) & 0x8000) && ownerForm_) {
    if (ownerForm_->HandleAllocated()) SetActiveWindow(ownerForm_->Handle());
    m.Result = 1;
    return;
  }
  TCustomForm::CMDialogKey(m);
}

}  // namespace kelnor
