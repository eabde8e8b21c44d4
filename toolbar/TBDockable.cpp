// The dockable window: moving between docks, its form and a floating frame
// through a change of parent, sizing itself from its content, and the
// docked frame with its drag handle and close button.
#include <algorithm>

#include "framework/base/FreedWatch.h"
#include "framework/base/Filer.h"
#include "framework/base/Guards.h"
#include "framework/base/MessageQueue.h"
#include "framework/base/SysUtils.h"
#include "framework/ui/Menus.h"
#include "toolbar/TBDock.h"
#include "toolbar/TBUtils.h"

namespace kelnor {

// Keeps one window usable in three states, docked, floating in its own frame or plain child of a
// form, and paints and hit-tests the frame it has while docked. SetParent is the centre: a change
// of parent sets currentDock_, isDocked_ and isFloating_, from which sizing, painting and mouse
// handling take their course. Size requests meet in Arrange, which waits while the window loads or
// BeginUpdate is open, and a docked window leaves its final place to the dock's ArrangeRows. The
// counters arrangeGuard_, moveEventLock_, hiddenCount_ and updateNesting_ mark work in progress
// and must be raised and lowered in pairs. Floating windows also stand in a list per thread that
// the hook procedure walks.
KELNOR_IMPLEMENT(TTBCustomDockableWindow, TCustomControl)

namespace {

bool Designing(const TComponent* c) { return (c->ComponentState() & csDesigning) != 0; }

// Every dockable window of the thread shares one hook procedure.
void DockableHookProc(THookProcCode code, HWND wnd, WPARAM wParam, LPARAM lParam);

}  // namespace

TTBCustomDockableWindow::TTBCustomDockableWindow(TComponent* owner) : TCustomControl(owner) {
  controlStyle_ = (controlStyle_ | csAcceptsControls | csClickEvents | csSetCaption | csDoubleClicks) &
                  ~(csOpaque | csCaptureMouse);
  SetColor(clBtnFace);
  SetParentColor(false);
  if (!Designing(this)) {
    LoadTrackMouseEvent();
  }
}

TTBCustomDockableWindow::~TTBCustomDockableWindow() {
  // Handlers run from here on can see that the window is going; the events in this file are held
  // back by TearingDown.
  Destroying();
  // Out of the rows first, while the window is still whole.
  TTBDock* dock = currentDock_;
  // The base method is named outright, so the events, dock locks and rearranging of this class's
  // own SetParent are skipped.
  if (Parent()) TWinControl::SetParent(nullptr);
  currentDock_ = nullptr;
  isDocked_ = isFloating_ = false;
  // With isFloating_ already false this takes the removing branch, so the hook procedure can no
  // longer find the window in the list.
  RefreshFloatingRegistration();
  // Both docks may still list the window, and they may be the same dock. The search comes before
  // the removal, so a dock that has already dropped the window is left alone.
  for (TTBDock* d : {dock, lastDock_})
    if (d && std::find(d->memberList_.begin(), d->memberList_.end(), this) != d->memberList_.end())
      d->ChangeDockList(false, this);
  delete extraDockForms_;
  extraDockForms_ = nullptr;
  // The frame goes only after the window has left it as a child; otherwise the frame's destruction
  // would reach the window that is being destroyed here.
  delete floatFrame_;
  floatFrame_ = nullptr;
  RemoveHookProc(this, &DockableHookProc);
}

void TTBCustomDockableWindow::CreateParams(TCreateParams& params) {
  TCustomControl::CreateParams(params);
  // Without these two class styles a change of size no longer invalidates the whole client area,
  // which saves flicker when rows are arranged.
  if (!Designing(this)) params.WindowClass.style &= ~(CS_HREDRAW | CS_VREDRAW);
}

// Floating is tested first, so a dock passed along with it has no say. Without either the kind is
// dkNotDocked.
TTBDockKind TTBCustomDockableWindow::GetDockKind(TTBDock* dock, bool floating) {
  if (floating) return dkFloating;
  if (!dock) return dkNotDocked;
  return dock->IsVertical() ? dkVertical : dkHorizontal;
}

// Thickness of the handle strip in pixels. The row is chosen by the close button and the column by
// the numeric value of the style, so the table depends on the order of the enumeration. With a
// close button the strip is 14 for every style, as the button needs the room.
int TTBCustomDockableWindow::DragHandleSize() const {
  static const int sizes[2][3] = {{9, 0, 6}, {14, 14, 14}};
  return sizes[closeButtonWhenDocked_ ? 1 : 0][dragHandleStyle_];
}

// What the docked frame adds to the client size: 2 pixels on each side, plus the handle strip
// along one axis. In a horizontal dock with a close button that is 4 + 14 = 18 across and 4 down.
// WMNCCalcSize takes the same amounts off, so the two must change together.
POINT TTBCustomDockableWindow::GetDockedNCSize() {
  if (!isDocked_ || !currentDock_) return POINT{0, 0};
  POINT s{4, 4};
  if (currentDock_->AllowDrag()) (currentDock_->IsVertical() ? s.y : s.x) += DragHandleSize();
  return s;
}

// The result is in window coordinates, frame included. With a strip of 14 the button is 11 square.
// In a vertical dock with a client width of 100 it spans x from 91 to 102 and y from 3 to 14, at
// the right end of the strip; otherwise it sits at the top, from (3, 2) to (14, 13).
RECT TTBCustomDockableWindow::GetCloseButtonRect(bool leftRight) {
  const int s = DragHandleSize() - 3;
  RECT r;
  if (leftRight) {
    r.left = ClientWidth() - s + 2;
    r.top = 3;
  } else {
    r.left = 3;
    r.top = 2;
  }
  r.right = r.left + s;
  r.bottom = r.top + s;
  return r;
}

// The system metrics follow resizable_, since a sizing frame and a fixed one differ in thickness.
POINT TTBCustomDockableWindow::GetFloatingBorderSize() {
  if (resizable_) return POINT{GetSystemMetrics(SM_CXSIZEFRAME), GetSystemMetrics(SM_CYSIZEFRAME)};
  return POINT{GetSystemMetrics(SM_CXFIXEDFRAME), GetSystemMetrics(SM_CYFIXEDFRAME)};
}

// Sets hit when the point lies on a visible child that is not transparent to dragging. It does not
// clear hit, so the caller starts with false. Right and bottom edges are outside: a child at 10
// with width 20 covers x from 10 to 29.
void TTBCustomDockableWindow::TestDragPoint(POINT p, bool& hit) {
  for (int i = 0; i < ControlCount(); ++i) {
    TControl* c = Controls(i);
    if (!c->Visible() || IsTransparentChild(c)) continue;
    if (p.x >= c->Left() && p.x < c->Left() + c->Width() && p.y >= c->Top() && p.y < c->Top() + c->Height()) {
      hit = true;
      return;
    }
  }
}

void TTBCustomDockableWindow::DoDockChangingHidden(bool newFloating, TTBDock* dockingTo) {
  if (OnDockChangingHidden && !TearingDown()) OnDockChangingHidden(this, newFloating, dockingTo);
}

// ---- Properties --------------------------------------------------------------

void TTBCustomDockableWindow::SetAutoResize(bool v) {
  // Switching the option off leaves the present size alone; only switching it on calls for a new
  // arrangement.
  if (autoResize_ == v) return;
  autoResize_ = v;
  if (v) Arrange();
}

void TTBCustomDockableWindow::SetBorderStyle(TFormBorderStyle v) {
  if (borderStyle_ == v) return;
  borderStyle_ = v;
  if (isDocked_) {
    // The frame is measured anew before the dock arranges its rows, so that both work with the new
    // setting. The setters for the close button and the handle style keep the same order.
    RecalcFrame(this);
    currentDock_->ArrangeRows();
  }
}

void TTBCustomDockableWindow::SetCloseButton(bool v) {
  if (closeButton_ == v) return;
  closeButton_ = v;
  // The floating frame draws this button, so nothing needs repainting while the window is docked;
  // closeButtonWhenDocked_ governs the docked one.
  if (floatFrame_ && isFloating_) floatFrame_->RedrawFrameParts(fpCaption | fpCloseButton);
}

void TTBCustomDockableWindow::SetCloseButtonWhenDocked(bool v) {
  if (closeButtonWhenDocked_ == v) return;
  closeButtonWhenDocked_ = v;
  if (isDocked_) {
    RecalcFrame(this);
    currentDock_->ArrangeRows();
  }
}

void TTBCustomDockableWindow::SetDragHandleStyle(TTBDragHandleStyle v) {
  if (dragHandleStyle_ == v) return;
  dragHandleStyle_ = v;
  if (isDocked_) {
    RecalcFrame(this);
    currentDock_->ArrangeRows();
  }
}

// Docking is nothing but a change of parent. Null puts the window on its owning form, and
// OwningFormOrRaise raises if there is none. During loading the call is ignored.
void TTBCustomDockableWindow::SetCurrentDock(TTBDock* v) {
  if (IsLoading()) return;
  if (v) {
    SetParent(v);
  } else {
    SetParent(OwningFormOrRaise(this));
  }
}

void TTBCustomDockableWindow::SetDefaultDock(TTBDock* v) {
  if (defaultDock_ == v) return;
  defaultDock_ = v;
  // The dock may be freed before this window; the notification lets Notification clear the
  // pointer. SetLastDock and AddExtraDockForm rely on the same arrangement.
  if (v) v->FreeNotification(this);
}

void TTBCustomDockableWindow::SetDockPos(int v) {
  // There is no test for an equal value, so setting the same position again still makes the dock
  // arrange its rows. SetDockRow does likewise.
  dockPos_ = v;
  if (isDocked_) currentDock_->ArrangeRows();
}

void TTBCustomDockableWindow::SetDockRow(int v) {
  dockRow_ = v;
  if (isDocked_) currentDock_->ArrangeRows();
}

void TTBCustomDockableWindow::SetFloatingMode(TTBFloatingMode v) {
  if (floatingMode_ == v) return;
  floatingMode_ = v;
  if (HandleAllocated()) Perform(CM_SHOWINGCHANGED);
}

void TTBCustomDockableWindow::SetFullSize(bool v) {
  if (fullSize_ == v) return;
  fullSize_ = v;
  if (isDocked_) currentDock_->ArrangeRows();
}

void TTBCustomDockableWindow::SetStretch(bool v) {
  if (stretch_ == v) return;
  stretch_ = v;
  if (isDocked_) currentDock_->ArrangeRows();
}

void TTBCustomDockableWindow::SetHideWhenInactive(bool v) {
  if (hideWhenInactive_ == v) return;
  hideWhenInactive_ = v;
  SyncWindowVisibility();
}

void TTBCustomDockableWindow::SetLastDock(TTBDock* v) {
  // While docked with useLastDock_ on, the last dock is by definition the current one, so whatever
  // the caller passes is replaced.
  if (useLastDock_ && isDocked_) v = currentDock_;
  if (lastDock_ == v) return;
  TTBDock* old = lastDock_;
  lastDock_ = v;
  // A former dock that is still the parent keeps the window in its list, because the window still
  // sits in it.
  if (old && old != Parent()) old->ChangeDockList(false, this);
  if (v) {
    useLastDock_ = true;
    v->FreeNotification(this);
    v->ChangeDockList(true, this);
  }
}

void TTBCustomDockableWindow::SetUseLastDock(bool v) {
  useLastDock_ = v;
  // Switching on remembers the current dock, which is null for a window that is not docked.
  // Switching off passes null, and as useLastDock_ is already false SetLastDock does not override
  // it.
  SetLastDock(v ? currentDock_ : nullptr);
}

void TTBCustomDockableWindow::SetResizable(bool v) {
  if (resizable_ == v) return;
  resizable_ = v;
  // The frame's window is made anew, as its border kind depends on this setting, which
  // GetFloatingBorderSize reads too.
  if (floatFrame_ && isFloating_) floatFrame_->RecreateWnd();
}

void TTBCustomDockableWindow::SetShowCaption(bool v) {
  if (showCaption_ == v) return;
  showCaption_ = v;
  if (floatFrame_ && isFloating_) {
    // The caption changes the room left for the client area, so the frame is recalculated first
    // and the content arranged after it.
    RecalcFrame(floatFrame_);
    Arrange();
  }
}

void TTBCustomDockableWindow::AddExtraDockForm(TCustomForm* form) {
  if (ListAddUnique(extraDockForms_, form)) form->FreeNotification(this);
}

void TTBCustomDockableWindow::RemoveExtraDockForm(TCustomForm* form) { ListRemoveAndFree(extraDockForms_, form); }

// Clears each pointer to a component that is being removed. isDocked_ is not touched here, so
// currentDock_ can be null while isDocked_ is still true; the frame, hit-test and painting methods
// therefore test both.
void TTBCustomDockableWindow::Notification(TComponent* c, TOperation op) {
  TCustomControl::Notification(c, op);
  if (op != opRemove) return;
  if (c == defaultDock_) defaultDock_ = nullptr;
  if (c == lastDock_) lastDock_ = nullptr;
  if (c == currentDock_) currentDock_ = nullptr;
  if (auto* f = dynamic_cast<TCustomForm*>(c)) ListRemoveAndFree(extraDockForms_, f);
}

void TTBCustomDockableWindow::DefineProperties(TFiler* filer) {
  TCustomControl::DefineProperties(filer);
  // Written by the running program only: a designer's stream keeps its
  // floating positions relative to the form.
  filer->DefineProperty(
      "SavedAtRunTime", [this](TReader* r) { savedAtRunTime_ = r->ReadBoolean(); },
      [](TWriter* w) { w->WriteBoolean(true); }, !(ComponentState() & csDesigning));
}

void TTBCustomDockableWindow::DeclareProperties(TPropTable& t) {
  TCustomControl::DeclareProperties(t);
  t.Int("Left", &TControl::Left, &TControl::SetLeft, 0).NoDefault();
  t.Int("Top", &TControl::Top, &TControl::SetTop, 0).NoDefault();
  // Width and height are written only for a window that is neither docked nor floating. In the
  // other two states the dock or the content decides the size.
  auto sizeStored = [](TObject* o) {
    auto* w = static_cast<TTBCustomDockableWindow*>(o);
    return !w->isDocked_ && !w->isFloating_;
  };
  t.Int("Width", &TControl::Width, &TControl::SetWidth, 0).NoDefault().IsStored = sizeStored;
  t.Int("Height", &TControl::Height, &TControl::SetHeight, 0).NoDefault().IsStored = sizeStored;
}

// Turns the bounds read from the stream into the frame's place and size. If they were saved at
// (100, 50) in a form whose client area begins at (300, 200) on the screen, the frame goes to
// (400, 250) and the window itself to (0, 0) inside it.
void TTBCustomDockableWindow::Loaded() {
  TCustomControl::Loaded();
  if (isFloating_ && floatFrame_ && Parent() == floatFrame_ && !Designing(this)) {
    const RECT r = BoundsRect();
    // A stream written without "SavedAtRunTime" (by the designer, or by an
    // older program) keeps a floating window's place in the client
    // coordinates of its form: the frame goes to that place on the screen.
    // The form is usually read before it has a window; it gets one here, as
    // only its window knows where its client area lies on the screen.
    if (!savedAtRunTime_) {
      TCustomForm* form = floatFrame_->OwnerForm();
      POINT p{r.left, r.top};
      if (form) ::ClientToScreen(form->Handle(), &p);
      SetFloatingOrigin(p);
    }
    // Must follow the base Loaded: while loading, SetBounds leaves the frame alone, but now it
    // fits the frame's client area to this size.
    SetBounds(0, 0, r.right - r.left, r.bottom - r.top);
    // Only a place converted from form coordinates is brought back onto the screen here.
    if (!savedAtRunTime_) KeepFrameOnScreen(false);
  }
  AfterLoad();
  // Calls to Arrange made during loading only set arrangePending_; this one does the work.
  Arrange();
}

// ---- Sizing ------------------------------------------------------------------

void TTBCustomDockableWindow::Arrange() {
  if (updateNesting_ > 0 || IsLoading() || !Parent()) {
    arrangePending_ = true;
    return;
  }
  arrangePending_ = false;
  const POINT size = CalcSizeForDock(true, GetDockKind(currentDock_, isFloating_), isFloating_, currentDock_);
  if (IsAutoResized()) ChangeSize(size.x, size.y);
}

void TTBCustomDockableWindow::ChangeSize(int clientWidth, int clientHeight) {
  // A docked window does not size itself. The dock places whole rows, since a new size here can
  // move its neighbours.
  if (isDocked_) {
    currentDock_->ArrangeRows();
    return;
  }
  const POINT nc = GetDockedNCSize();
  int w = clientWidth + nc.x, h = clientHeight + nc.y;
  if (!isFloating_) {
    // A window stretched across its parent, by anchors or by alignment,
    // keeps that extent.
    const TAlign a = Align();
    if (((Anchors() & akLeft) && (Anchors() & akRight)) || a == alTop || a == alBottom || a == alClient) w = Width();
    if (((Anchors() & akTop) && (Anchors() & akBottom)) || a == alLeft || a == alRight || a == alClient) h = Height();
  }
  // The raised guard tells SetBounds that this size comes from the arrangement itself, so
  // SizeChangeNotice is not called for it.
  ++arrangeGuard_;
  auto done = ScopeExit([&] { --arrangeGuard_; });
  SetBounds(Left(), Top(), w, h);
}

// Only the outermost EndUpdate arranges, and only if a request came in meanwhile. A call without a
// matching BeginUpdate does nothing.
void TTBCustomDockableWindow::EndUpdate() {
  if (updateNesting_ > 0 && --updateNesting_ == 0 && arrangePending_) Arrange();
}

// Asks first, then hides, then reports. Each step can run foreign code, so the watch is read
// before the next one touches the window; OnClose comes last and nothing of the window is read
// after it.
void TTBCustomDockableWindow::RequestClose() {
  bool canClose = true;
  // The caller's handlers may free this window.
  const TFreedWatch self{this};
  if (OnCloseQuery) OnCloseQuery(this, canClose);
  if (self.Freed() || !canClose) return;
  Hide();
  if (self.Freed()) return;
  if (OnClose) OnClose(this);
}

// OnMove stays silent while loading, during destruction and while moveEventLock_ is raised, as it
// is within SetParent, which reports a single move at its end.
void TTBCustomDockableWindow::DoMove() {
  if (IsLoading() || moveEventLock_ > 0 || TearingDown()) return;
  if (OnMove) OnMove(this);
}

void TTBCustomDockableWindow::SetBounds(int left, int top, int width, int height) {
  // Only moves from outside count as a request. While arrangeGuard_ is raised, as during
  // SetParent, the bounds are taken as they come.
  if (isDocked_ && Designing(this) && !IsLoading() && arrangeGuard_ == 0 && (left != Left() || top != Top())) {
    // A move while the form is designed asks for a new row and position.
    const bool v = currentDock_->IsVertical();
    // The middle of the window across the rows picks the row: in a horizontal dock a top of 30 and
    // a height of 26 ask for the row at offset 43. The position along the row is the plain left or
    // top.
    dockRow_ = currentDock_->RowAtOffset(v ? left + Width() / 2 : top + Height() / 2);
    dockPos_ = v ? top : left;
    // Only the size is taken over. The old place stays until ArrangeRows sets it from the new row
    // and position.
    TCustomControl::SetBounds(Left(), Top(), width, height);
    currentDock_->ArrangeRows();
    return;
  }
  // While the window is read, its place stays as read: Loaded turns it
  // into the frame's place.
  if (isFloating_ && !Designing(this) && !IsLoading() && floatFrame_ && Parent() == floatFrame_) {
    // The frame follows: its client area takes the requested size.
    RECT fc = floatFrame_->ClientRect();
    // The frame's borders are the difference between its width and that of its client area. With a
    // frame of 210 around a client area of 200, a requested width of 250 makes the frame 260.
    floatFrame_->SetBounds(floatFrame_->Left(), floatFrame_->Top(),
                           floatFrame_->Width() + width - (fc.right - fc.left),
                           floatFrame_->Height() + height - (fc.bottom - fc.top));
    // The window fills the frame's client area, so its own place is the corner; moving it on the
    // screen is the frame's affair.
    left = top = 0;
  }
  if (arrangeGuard_ == 0 && (width != Width() || height != Height())) SizeChangeNotice(width, height);
  TCustomControl::SetBounds(left, top, width, height);
}

// ---- Change of parent ----------------------------------------------------------

void TTBCustomDockableWindow::SetParent(TWinControl* parent) {
  auto* newDock = dynamic_cast<TTBDock*>(parent);
  const bool newFloating = dynamic_cast<TTBFloatingWindowParent*>(parent) != nullptr;
  // With the parent unchanged only the flags and the registration are brought into line; no events
  // run and nothing is arranged.
  if (parent == Parent()) {
    currentDock_ = newDock;
    isFloating_ = newFloating;
    isDocked_ = newDock != nullptr;
    RefreshFloatingRegistration();
    return;
  }
  auto* oldDock = dynamic_cast<TTBDock*>(Parent());
  const bool events = !TearingDown() && parent;
  if (events) {
    // The handlers may free this window or where it goes: it then stays
    // where it is, or is gone, and nothing more is done.
    const TFreedWatch watch{this, parent};
    if (OnDockChanging) OnDockChanging(this, newFloating, newDock);
    if (watch.Freed()) return;
    if (OnRecreating) OnRecreating(this);
    if (watch.Freed()) return;
  }
  {
    // The window is hidden for the change and its move events are held, so neither the user nor a
    // handler sees the steps in between.
    ++hiddenCount_;
    ++moveEventLock_;
    SyncWindowVisibility();
    auto unhide = ScopeExit([&] {
      --hiddenCount_;
      --moveEventLock_;
      if (!TearingDown()) SyncWindowVisibility();
    });
    if (oldDock) oldDock->DisableArrange();
    if (newDock) newDock->DisableArrange();
    // The scope guards unwind in reverse order: first EndUpdate arranges this window, then
    // arrangeGuard_ falls and the docks are released, the new one before the old, and last the
    // window is shown. A new guard must be placed with this order in mind.
    ++arrangeGuard_;
    auto unlock = ScopeExit([&] {
      --arrangeGuard_;
      if (newDock) newDock->EnableArrange();
      if (oldDock) oldDock->EnableArrange();
    });
    if (parent) DoDockChangingHidden(newFloating, newDock);
    BeginUpdate();
    // A length shrunk for the old dock means nothing in the next place.
    shrunkLength_ = 0;
    auto endUpdate = ScopeExit([&] { EndUpdate(); });
    if (oldDock) {
      // The old dock keeps the window in its list if it is remembered as the last dock, even
      // though the window leaves it.
      if (!(useLastDock_ && lastDock_ == oldDock)) oldDock->ChangeDockList(false, this);
      oldDock->WindowVisibilityChanged(this, true);
    }
    // The window keeps its handle: the framework parks it while it has no
    // parent and hands it to the new one.
    currentDock_ = newDock;
    isFloating_ = newFloating;
    isDocked_ = newDock != nullptr;
    // The flags are set before the base call because messages sent during the change, such as
    // WM_NCCALCSIZE, already read them. If the call fails they are derived again from the parent
    // the window really has.
    try {
      TCustomControl::SetParent(parent);
      RecalcFrame(this);
    } catch (...) {
      currentDock_ = dynamic_cast<TTBDock*>(Parent());
      isFloating_ = dynamic_cast<TTBFloatingWindowParent*>(Parent()) != nullptr;
      isDocked_ = currentDock_ != nullptr;
      throw;
    }
    arrangedRow_ = -1;
    // The old frame is kept while deferCommit_ is set. Otherwise it is freed, by now without this
    // window as its child, and floatFrame_ is cleared first so that nothing reached from its
    // destructor finds a frame half gone.
    if (!deferCommit_ && floatFrame_ && parent != floatFrame_) {
      TTBFloatingWindowParent* frame = floatFrame_;
      floatFrame_ = nullptr;
      delete frame;
    }
    if (newDock) {
      if (!useLastDock_ || deferCommit_) {
        newDock->ChangeDockList(true, this);
      } else {
        // SetLastDock enters the window in the dock's list only when the last dock changes. On
        // return to the same dock it leaves at once, so the dock is told of the window separately.
        SetLastDock(newDock);
        newDock->WindowVisibilityChanged(this, false);
      }
    }
    RefreshFloatingRegistration();
    // The update is still open, so this only records the request; the EndUpdate guard performs it
    // while the docks remain locked.
    Arrange();
  }
  if (Parent()) DoMove();
  if (events && !TearingDown()) {
    const TFreedWatch self{this};
    if (OnRecreated) OnRecreated(this);
    if (self.Freed()) return;
    if (OnDockChanged) OnDockChanged(this);
  }
}

// ---- Docked frame ----------------------------------------------------------------

void TTBCustomDockableWindow::RecalcFrame(TWinControl* control) {
  if (control->HandleAllocated())
    SetWindowPos(control->Handle(), nullptr, 0, 0, 0, 0,
                 SWP_FRAMECHANGED | SWP_NOACTIVATE | SWP_NOZORDER | SWP_NOMOVE | SWP_NOSIZE);
}

void TTBCustomDockableWindow::InvalidateWithFrame(TWinControl* control) {
  if (control->HandleAllocated())
    RedrawWindow(control->Handle(), nullptr, nullptr, RDW_FRAME | RDW_NOCHILDREN | RDW_ERASE | RDW_INVALIDATE);
}

// Leaves the client area 2 pixels of border and, if the dock allows dragging, the handle strip on
// top or at the left. Windows puts the rectangle first in both forms of this message, so one cast
// serves both. Outside a dock the whole window stays client area.
void TTBCustomDockableWindow::WMNCCalcSize(TMessage& m) {
  m.Result = 0;
  if (!isDocked_ || !currentDock_) return;
  auto* r = reinterpret_cast<RECT*>(m.LParam);
  InflateRect(r, -2, -2);
  if (currentDock_->AllowDrag()) {
    if (currentDock_->IsVertical())
      r->top += DragHandleSize();
    else
      r->left += DragHandleSize();
  }
}

void TTBCustomDockableWindow::WMNCHitTest(TMessage& m) {
  DefaultHandler(m);
  if (m.Result == HTCLIENT || !isDocked_ || !currentDock_) return;
  RECT wr;
  GetWindowRect(Handle(), &wr);
  // The coordinates are signed: on a monitor left of or above the primary one they are negative,
  // and plain LOWORD would turn -10 into 65526.
  const POINT p{static_cast<short>(LOWORD(m.LParam)) - wr.left, static_cast<short>(HIWORD(m.LParam)) - wr.top};
  if (closeButtonWhenDocked_ && currentDock_->AllowDrag()) {
    const RECT cb = GetCloseButtonRect(currentDock_->IsVertical());
    if (PtInRect(&cb, p)) {
      m.Result = HT_TB_CLOSE;
      return;
    }
  }
  // Everything in the docked frame other than the close button counts as drag handle, the thin
  // borders included. WMSetCursor narrows the moving cursor to the strip itself.
  m.Result = HT_TB_DRAGHANDLE;
}

void TTBCustomDockableWindow::WMSetCursor(TMessage& m) {
  if (isDocked_ && currentDock_ && currentDock_->AllowDrag() && dragHandleStyle_ != dhNone &&
      reinterpret_cast<HWND>(m.WParam) == Handle() && LOWORD(m.LParam) == HT_TB_DRAGHANDLE) {
    POINT p;
    GetCursorPos(&p);
    RECT wr;
    GetWindowRect(Handle(), &wr);
    const int off = currentDock_->IsVertical() ? p.y - wr.top : p.x - wr.left;
    // The strip begins after the 2-pixel border, so with a handle of 14 the offsets 0 to 15 show
    // the moving cursor.
    if (off < DragHandleSize() + 2) {
      ::SetCursor(LoadCursor(nullptr, IDC_SIZEALL));
      m.Result = 1;
      return;
    }
  }
  TCustomControl::WMSetCursor(m);
}

// Paints the docked frame in window coordinates, either into a given DC for printing or into the
// window's own. Parts already drawn are taken out of the clip region before larger areas are
// filled, so a pixel is not painted over and does not flicker.
void TTBCustomDockableWindow::DrawNCArea(bool drawToDC, HDC dc, HRGN clip) {
  if (!isDocked_ || !currentDock_ || !HandleAllocated()) return;
  HDC d = drawToDC ? dc : GetWindowDC(Handle());
  auto release = ScopeExit([&] {
    if (!drawToDC) ReleaseDC(Handle(), d);
  });
  if (!drawToDC) ClipToNCUpdateRegion(Handle(), d, clip);
  RECT r;
  GetWindowRect(Handle(), &r);
  OffsetRect(&r, -r.left, -r.top);
  HBRUSH brush = CreateSolidBrush(ColorToRGB(Color()));
  auto freeBrush = ScopeExit([&] { DeleteObject(brush); });
  const bool useBg = UsesDockBackground();
  const bool vertical = currentDock_->IsVertical();

  // Two rings: a raised edge (or flat), then the window colour.
  RECT ring = r;
  if (borderStyle_ == bsSingle)
    DrawEdge(d, &ring, BDR_RAISEDINNER, BF_RECT);
  else
    FrameRect(d, &ring, brush);
  RECT ring2 = r;
  InflateRect(&ring2, -1, -1);
  if (!useBg) FrameRect(d, &ring2, brush);
  if (useBg) {
    POINT o{0, 0};
    ::ClientToScreen(Handle(), &o);
    RECT wr;
    GetWindowRect(Handle(), &wr);
    RECT client;
    GetClientRect(Handle(), &client);
    OffsetRect(&client, o.x - wr.left, o.y - wr.top);
    int saved = SaveDC(d);
    // The client area is cut out, as WMEraseBkgnd paints the pattern there. The offset just
    // applied moves the client rectangle into window coordinates.
    ExcludeClipRect(d, client.left, client.top, client.right, client.bottom);
    DrawDockBackground(d, POINT{wr.left, wr.top});
    RestoreDC(d, saved);
  }

  if (currentDock_->AllowDrag()) {
    const int e = vertical ? ClientWidth() : ClientHeight();
    const int hs = DragHandleSize();
    if (dragHandleStyle_ != dhNone) {
      int start = 2, end = e + 2;
      // The grip stops short of the button. In a vertical dock with a client width of 100 and a
      // strip of 14 it ends at 90 and the button begins at 91; in a horizontal one it starts at
      // 14, just below the button's bottom at 13.
      if (closeButtonWhenDocked_) {
        if (vertical)
          end = e - hs + 4;
        else
          start = hs;
      }
      const int g = dragHandleStyle_ == dhSingle ? 1 : 0;
      static const int gripOffsets[2][3] = {{2, 0, 1}, {3, 0, 5}};
      // The table holds the distance from the strip's inner edge, and 2 is added for the border.
      // Each bar is 3 pixels thick, so an offset of 2 puts two bars at pixels 4 to 6 and 7 to 9.
      // The columns follow the style's numeric value, as in DragHandleSize.
      int o = gripOffsets[closeButtonWhenDocked_ ? 1 : 0][dragHandleStyle_] + 2;
      const int bars = dragHandleStyle_ == dhDouble ? 2 : 1;
      for (int b = 0; b < bars; ++b) {
        RECT bar = vertical ? RECT{g + start, o, end - g, o + 3} : RECT{o, g + start, o + 3, e + 2 - g};
        DrawEdge(d, &bar, BDR_RAISEDINNER, BF_RECT | BF_MIDDLE);
        if (vertical)
          SetPixelV(d, end - g - 1, o, GetSysColor(COLOR_BTNHIGHLIGHT));
        else
          SetPixelV(d, o, e + 2 - g - 1, GetSysColor(COLOR_BTNHIGHLIGHT));
        ExcludeClipRect(d, bar.left, bar.top, bar.right, bar.bottom);
        o += 3;
      }
    }
    if (closeButtonWhenDocked_) {
      RECT cb = GetCloseButtonRect(vertical);
      ExcludeClipRect(d, cb.left, cb.top, cb.right, cb.bottom);
    }
    if (!useBg) {
      RECT strip = vertical ? RECT{2, 2, e + 2, hs + 2} : RECT{2, 2, hs + 2, e + 2};
      FillRect(d, &strip, brush);
    }
    if (closeButtonWhenDocked_) {
      // Lifts the exclusions so that the button can be drawn. Any earlier clip on the DC goes with
      // them, so nothing that depends on it may follow.
      SelectClipRgn(d, nullptr);
      RECT cb = GetCloseButtonRect(vertical);
      if (!useBg) FillRect(d, &cb, brush);
      // Pressed wins over hot: a held button looks sunken even with the pointer on it.
      if (closePressed_)
        DrawEdge(d, &cb, BDR_SUNKENOUTER, BF_RECT);
      else if (closeHot_)
        DrawEdge(d, &cb, BDR_RAISEDINNER, BF_RECT);
      InflateRect(&cb, -2, -2);
      if (closePressed_) OffsetRect(&cb, 1, 1);
      // The close glyph, 8 by 8, leftmost bit first.
      static const unsigned char glyph[8] = {0x00, 0xCC, 0x78, 0x30, 0x78, 0xCC, 0x00, 0x00};
      const COLORREF text = GetSysColor(COLOR_BTNTEXT);
      for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 8; ++x)
          if (glyph[y] & (0x80 >> x)) {
            const int px = cb.left + x, py = cb.top + y;
            // The 11-pixel button less 2 on each side leaves 7 by 7, one less than the glyph, so
            // this test drops what would reach beyond it. A pressed glyph is shifted together with
            // its rectangle.
            if (px < cb.right && py < cb.bottom) SetPixelV(d, px, py, text);
          }
    }
  }
}

bool TTBCustomDockableWindow::UsesDockBackground() {
  return isDocked_ && currentDock_ && currentDock_->UsesBackground() && currentDock_->BackgroundOnToolbars();
}

void TTBCustomDockableWindow::DrawDockBackground(HDC dc, POINT origin) {
  // The dock's pattern starts at its parent's client origin; origin is the
  // screen point of the DC's (0, 0).
  TWinControl* base = currentDock_->Parent() ? currentDock_->Parent() : currentDock_;
  const POINT p = base->ClientOrigin();
  RECT wr;
  GetWindowRect(Handle(), &wr);
  // The rectangle starts at the pattern's origin, not at the window, so the pattern runs on
  // without a seam. With the parent's client area at (100, 100) and the DC's corner at (130, 105),
  // it begins at (-30, -5).
  RECT bg{p.x - origin.x, p.y - origin.y, wr.right - origin.x, wr.bottom - origin.y};
  currentDock_->DrawBackground(dc, bg);
}

void TTBCustomDockableWindow::WMEraseBkgnd(TMessage& m) {
  if (!UsesDockBackground()) {
    TCustomControl::WMEraseBkgnd(m);
    return;
  }
  HDC dc = reinterpret_cast<HDC>(m.WParam);
  const RECT r = ClientRect();
  int saved = SaveDC(dc);
  // The pattern's rectangle usually begins outside the client area and ends at the window's outer
  // edge, so the clip keeps it out of the frame when the DC itself does not.
  IntersectClipRect(dc, r.left, r.top, r.right, r.bottom);
  DrawDockBackground(dc, ClientOrigin());
  RestoreDC(dc, saved);
  // A nonzero result tells Windows that the background is erased.
  m.Result = 1;
}

void TTBCustomDockableWindow::WMNCPaint(TMessage& m) {
  DrawNCArea(false, nullptr, reinterpret_cast<HRGN>(m.WParam));
  m.Result = 0;
}

void TTBCustomDockableWindow::WMPrint(TMessage& m) {
  if (!HandleAllocated()) return;
  struct Painter {
    static void Paint(HWND, HDC dc, TObject* sender) {
      static_cast<TTBCustomDockableWindow*>(sender)->DrawNCArea(true, dc, nullptr);
    }
  };
  m.Result = HandleWMPrint(Handle(), m, &Painter::Paint, this);
}

// Called by TrackButtonPress with the plain object pointer, on each mouse move as well; an
// unchanged state returns at once. The frame is drawn right away so the button follows the pointer
// without waiting for a paint message.
void TTBCustomDockableWindow::ClosePressedProc(TObject* window, bool pressed) {
  auto* w = static_cast<TTBCustomDockableWindow*>(window);
  if (w->closePressed_ == pressed) return;
  w->closePressed_ = pressed;
  InvalidateWithFrame(w);
  if (w->HandleAllocated()) w->DrawNCArea(false, nullptr, nullptr);
}

void TTBCustomDockableWindow::WMNCLButtonDown(TMessage& m) {
  if (m.WParam == static_cast<WPARAM>(HT_TB_DRAGHANDLE)) {
    if (CanDrag()) {
      const POINT p = ScreenToClient(GetMessagePoint());
      RunDragLoop(p.x, p.y);
    }
    // The default handler is not called for the handle, whose hit code is this program's own; the
    // drag loop takes the whole press.
    return;
  }
  if (m.WParam == static_cast<WPARAM>(HT_TB_CLOSE) && isDocked_) {
    RECT cb = GetCloseButtonRect(currentDock_->IsVertical());
    RECT wr;
    GetWindowRect(Handle(), &wr);
    // TrackButtonPress compares against the cursor's screen position, so the button moves from
    // window to screen coordinates. RequestClose may end in the window being freed, so nothing of
    // it is read afterwards.
    OffsetRect(&cb, wr.left, wr.top);
    if (TrackButtonPress(Handle(), cb, &ClosePressedProc, this)) RequestClose();
    return;
  }
  DefaultHandler(m);
}

void TTBCustomDockableWindow::WMNCLButtonDblClk(TMessage& m) {
  if (m.WParam == static_cast<WPARAM>(HT_TB_DRAGHANDLE)) {
    if (CanDrag()) ToggleDocked();
    return;
  }
  DefaultHandler(m);
}

// A right click on the frame is turned into a context menu request with its screen point, which
// WMContextMenu then answers.
void TTBCustomDockableWindow::WMNCRButtonUp(TMessage&) {
  const POINT p = GetMessagePoint();
  SendMessageA(Handle(), WM_CONTEXTMENU, reinterpret_cast<WPARAM>(Handle()), MAKELPARAM(p.x, p.y));
}

void TTBCustomDockableWindow::SetCloseHot(bool v) {
  if (closeHot_ == v) return;
  closeHot_ = v;
  if (HandleAllocated() && isDocked_) DrawNCArea(false, nullptr, nullptr);
}

void TTBCustomDockableWindow::WMNCMouseMove(TMessage& m) {
  DefaultHandler(m);
  // Windows ends its tracking with each leave message, so it is requested again on every move;
  // otherwise the button could stay hot after the pointer has gone.
  StartMouseTracking(Handle(), TME_NONCLIENT | TME_LEAVE);
  SetCloseHot(m.WParam == static_cast<WPARAM>(HT_TB_CLOSE));
}

void TTBCustomDockableWindow::WMNCMouseLeave(TMessage& m) {
  // While the mouse is captured the leave message says nothing about the end of a press or drag,
  // so the hot state is kept.
  if (!MouseCapture() && GetCapture() != Handle()) SetCloseHot(false);
  DefaultHandler(m);
}

void TTBCustomDockableWindow::WMMouseMove(TMessage& m) {
  TControl::WMMouseMove(m);
  // A move inside the client area means that the pointer has left the button in the frame.
  SetCloseHot(false);
}

void TTBCustomDockableWindow::CMMouseLeave(TMessage& m) {
  TControl::CMMouseLeave(m);
  SetCloseHot(false);
}

void TTBCustomDockableWindow::WMMove(TMessage& m) {
  DefaultHandler(m);
  if (isDocked_ && currentDock_ && currentDock_->UsesBackground() && HandleAllocated()) RepaintOverBackground();
  DoMove();
}

// The dock's pattern moves under the window with every step of a drag: the window draws itself
// at once, through a bitmap, so it never shows the old pattern or a blank client area meanwhile.
void TTBCustomDockableWindow::RepaintOverBackground() {
  RECT client;
  GetClientRect(Handle(), &client);
  HRGN update = CreateRectRgn(0, 0, 0, 0);
  const int kind = GetUpdateRgn(Handle(), update, FALSE);
  HRGN whole = CreateRectRgnIndirect(&client);
  // If the whole client area already awaits painting, drawing it here as well would be work done
  // twice. The frame is only invalidated then and the usual paint follows.
  const bool allInvalid = kind != NULLREGION && kind != ERROR && EqualRgn(update, whole);
  DeleteObject(whole);
  DeleteObject(update);
  if (allInvalid) {
    InvalidateWithFrame(this);
    return;
  }
  // The pending update is withdrawn because the window is drawn in full below. The 1 sent with
  // WM_NCPAINT stands for the entire frame.
  ValidateRect(Handle(), nullptr);
  SendMessageA(Handle(), WM_NCPAINT, 1, 0);
  if (client.right <= 0 || client.bottom <= 0) return;
  HDC dc = GetDC(Handle());
  auto releaseDC = ScopeExit([&] { ReleaseDC(Handle(), dc); });
  HDC mem = CreateCompatibleDC(dc);
  HBITMAP bmp = CreateBufferBitmap(client.right, client.bottom);
  HGDIOBJ old = SelectObject(mem, bmp);
  // The old bitmap must be selected back first, since a bitmap still selected into a DC cannot be
  // deleted. This guard runs before the one that releases the window's DC.
  auto freeBuffer = ScopeExit([&] {
    SelectObject(mem, old);
    DeleteObject(bmp);
    DeleteDC(mem);
  });
  // Background and content both go into the memory DC passed with the message, and one BitBlt then
  // shows them together.
  SendMessageA(Handle(), WM_ERASEBKGND, reinterpret_cast<WPARAM>(mem), 0);
  SendMessageA(Handle(), WM_PAINT, reinterpret_cast<WPARAM>(mem), 0);
  BitBlt(dc, 0, 0, client.right, client.bottom, mem, 0, 0, SRCCOPY);
}

void TTBCustomDockableWindow::WMContextMenu(TMessage& m) {
  DefaultHandler(m);
  if (m.Result != 0 || Designing(this)) return;
  POINT p{static_cast<short>(LOWORD(m.LParam)), static_cast<short>(HIWORD(m.LParam))};
  // Windows sends -1, -1 when the menu is asked for by keyboard. There is no point to test then,
  // and the menu opens at the client area's corner.
  const bool keyboard = p.x == -1 && p.y == -1;
  if (!keyboard) {
    POINT c = ScreenToClient(p);
    RECT cr = ClientRect();
    // A point within the client area ends here; clicks on the frame and keyboard requests go on.
    if (PtInRect(&cr, c)) return;
  }
  bool handled = false;
  DoContextPopup(keyboard ? POINT{0, 0} : ScreenToClient(p), handled);
  if (handled) {
    m.Result = 1;
    return;
  }
  if (PopupMenu() && PopupMenu()->AutoPopup()) {
    // Ends any capture or mode still running before the menu starts its own loop.
    SendMessageA(Handle(), WM_CANCELMODE, 0, 0);
    PopupMenu()->SetPopupComponent(this);
    if (keyboard) p = ClientToScreen(POINT{0, 0});
    PopupMenu()->Popup(p.x, p.y);
    m.Result = 1;
    return;
  }
  TControl::WMContextMenu(m);
}

void TTBCustomDockableWindow::CMVisibleChanged(TMessage& m) {
  // The dock hears of the change before the base class acts on it, and the event comes last, when
  // both are done.
  if (!Designing(this) && isDocked_ && currentDock_) currentDock_->WindowVisibilityChanged(this, false);
  TCustomControl::CMVisibleChanged(m);
  if (OnVisibleChanged && !TearingDown()) OnVisibleChanged(this);
}

void TTBCustomDockableWindow::CMTextChanged(TMessage& m) {
  TControl::CMTextChanged(m);
  // The caption is passed on whenever a frame exists, even if the window is not in it at the
  // moment.
  if (floatFrame_) floatFrame_->SetCaption(WideCaption());
}

void TTBCustomDockableWindow::CMColorChanged(TMessage& m) {
  TCustomControl::CMColorChanged(m);
  InvalidateWithFrame(this);
}

void TTBCustomDockableWindow::MouseDown(TMouseButton button, TShiftState shift, int x, int y) {
  // The caller's handlers may free this control: nothing of it is read then.
  const TFreedWatch self{this};
  TCustomControl::MouseDown(button, shift, x, y);
  if (self.Freed()) return;
  if (button != mbLeft || Designing(this) || !CanDrag()) return;
  // Dragging starts only from bare ground: a press on a child that TestDragPoint reports is left
  // to that child. A double click toggles between docked and floating instead.
  bool hit = false;
  TestDragPoint(POINT{x, y}, hit);
  if (hit) return;
  if (shift & ssDouble)
    ToggleDocked();
  else
    RunDragLoop(x, y);
}

// Follows a held button in a message loop of its own until release, loss of capture or quit. It
// returns true only if the left button is released inside buttonRect, which is in screen
// coordinates. Whatever ends the loop, the guard releases the capture and reports the button as
// up.
bool TTBCustomDockableWindow::TrackButtonPress(HWND wnd, const RECT& buttonRect, TButtonStateProc stateProc,
                                               TObject* window) {
  auto inside = [&] {
    POINT p;
    GetCursorPos(&p);
    return PtInRect(&buttonRect, p) != 0;
  };
  stateProc(window, inside());
  SetCapture(wnd);
  bool clicked = false;
  auto done = ScopeExit([&] {
    if (GetCapture() == wnd) ReleaseCapture();
    stateProc(window, false);
  });
  MSG msg;
  bool wide = false;
  while (GetCapture() == wnd) {
    if (!WaitTakeMessage(msg, wide)) {
      // A quit message taken out here is posted again, so that the program's main loop receives it
      // too.
      PostQuitMessage(static_cast<int>(msg.wParam));
      break;
    }
    // Keys and the other mouse buttons are swallowed, so nothing else can be set off while the
    // button is held.
    if ((msg.message >= WM_KEYFIRST && msg.message <= WM_KEYLAST) || msg.message == WM_RBUTTONDOWN ||
        msg.message == WM_RBUTTONUP || msg.message == WM_RBUTTONDBLCLK || msg.message == WM_MBUTTONDOWN ||
        msg.message == WM_MBUTTONUP || msg.message == WM_MBUTTONDBLCLK)
      continue;
    if (msg.message == WM_MOUSEMOVE) {
      stateProc(window, inside());
      continue;
    }
    // A new press means that the release was missed, so the tracking ends without a click.
    if (msg.message == WM_LBUTTONDOWN || msg.message == WM_LBUTTONDBLCLK) break;
    if (msg.message == WM_LBUTTONUP) {
      clicked = inside();
      break;
    }
    TranslateMessage(&msg);
    DispatchTakenMessage(msg, wide);
  }
  return clicked;
}

// ---- Floating list and hook ------------------------------------------------------

namespace {

// Null while no window of the thread floats, so every reader has to allow for that.
thread_local std::vector<TTBCustomDockableWindow*>* floatingList = nullptr;

void DockableHookProc(THookProcCode code, HWND wnd, WPARAM, LPARAM lParam) {
  if (!floatingList) return;
  // SyncWindowVisibility may lead to windows leaving the list or being freed. The loops therefore
  // run over a copy, and listed looks each window up in the live list before it is touched.
  std::vector<TTBCustomDockableWindow*> list = *floatingList;
  auto listed = [](TTBCustomDockableWindow* w) {
    return floatingList && std::find(floatingList->begin(), floatingList->end(), w) != floatingList->end();
  };
  switch (code) {
    case hcActivate:
    case hcActivateApp:
      for (TTBCustomDockableWindow* w : list)
        if (listed(w)) w->SyncWindowVisibility();
      break;
    case hcWindowPosChanged: {
      const auto* wp = reinterpret_cast<const WINDOWPOS*>(lParam);
      // Other changes of position, such as plain moves, come often and do not affect what is
      // shown.
      if (!wp || !(wp->flags & (SWP_SHOWWINDOW | SWP_HIDEWINDOW | SWP_FRAMECHANGED))) break;
      for (TTBCustomDockableWindow* w : list) {
        if (!listed(w) || w->FloatingMode() != fmOnTopOfParentForm || !w->HandleAllocated()) continue;
        TCustomForm* f = FindOwningForm(w);
        // The message may concern the form itself or a window that contains it; in both cases the
        // form's visibility can have changed.
        if (f && f->HandleAllocated() && (f->Handle() == wnd || IsChild(wnd, f->Handle()))) w->SyncWindowVisibility();
      }
      break;
    }
    // Windows destroys owned windows along with their owner. A frame owned by the window now going
    // is handed to the application's window, or to none, so that it outlives its owner.
    case hcDestroyWindow:
      for (TTBCustomDockableWindow* w : list) {
        TTBFloatingWindowParent* frame = listed(w) ? w->FloatFrame() : nullptr;
        if (frame && frame->HandleAllocated() &&
            reinterpret_cast<HWND>(GetWindowLongPtrA(frame->Handle(), GWLP_HWNDPARENT)) == wnd)
          SetWindowLongPtrA(frame->Handle(), GWLP_HWNDPARENT,
                            reinterpret_cast<LONG_PTR>(Application ? Application->Handle() : nullptr));
      }
      break;
    default: break;
  }
}

}  // namespace

// Brings list and hooks into line with the present state, whatever it was before, so it can be
// called after any change. A window counts as floating only when it actually sits in its own
// frame.
void TTBCustomDockableWindow::RefreshFloatingRegistration() {
  if (isFloating_ && floatFrame_ && Parent() == floatFrame_) {
    // The hook procedure serves only the floating list, so a window holds
    // the hooks while it floats: under Wine a call-window hook costs every
    // message the thread sends three calls to the server, which a docked
    // window has no use for.
    if (!Designing(this))
      AddHookProc(this, &DockableHookProc,
                  (1u << hcActivate) | (1u << hcActivateApp) | (1u << hcWindowPosChanged) | (1u << hcDestroyWindow));
    ListAddUnique(floatingList, this);
    // The frame goes to the remembered origin and keeps its size, which the content determines.
    floatFrame_->SetBounds(floatingOrigin_.x, floatingOrigin_.y, floatFrame_->Width(), floatFrame_->Height());
  } else {
    // Also reached by windows that never floated, as for a first docking, so both removals have to
    // accept a window they do not know.
    ListRemoveAndFree(floatingList, this);
    RemoveHookProc(this, &DockableHookProc);
  }
}

}  // namespace kelnor
