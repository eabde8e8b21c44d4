// The dock: its rows, its size, its frame and background, and the keys it
// passes on to the floating windows that belong to it.
#include "toolbar/TBDock.h"

#include <algorithm>

#include "framework/base/Guards.h"
#include "toolbar/TBUtils.h"

namespace kelnor {

// Keeps dockable windows in rows along one side of their parent and sizes the dock to fit them.
// ChangeDockList and WindowVisibilityChanged maintain two lists: the windows that belong to the
// dock, floating ones included, and those shown in it. Changes to the lists or to layout
// properties lead to ArrangeRows, which either notes the request for later or runs a
// TDockArrangement. That works out rows, positions and lengths on scratch records before it moves
// a window. Requested places (dockRow_, dockPos_) stay apart from arranged ones (arrangedRow_,
// arrangedPos_) until a commit copies them over. The remaining code paints the frame and
// background and relays menu and dialog keys to floating members.
KELNOR_IMPLEMENT(TTBBasicBackground, TComponent)
KELNOR_IMPLEMENT(TTBDock, TCustomControl)

namespace {

bool Designing(const TComponent* c) { return (c->ComponentState() & csDesigning) != 0; }

// A member counts in the rows when it is a child of the dock that is
// visible (any child while the form is designed).
bool IsVisibleChild(TTBDock* dock, TTBCustomDockableWindow* w) {
  return w->Parent() == dock && (w->Visible() || Designing(w));
}

}  // namespace

TTBDock::TTBDock(TComponent* owner) : TCustomControl(owner) {
  controlStyle_ = (controlStyle_ | csAcceptsControls | csMenuEvents) & ~(csOpaque | csClickEvents | csCaptureMouse);
  SetAlign(alTop);
  SetColor(clBtnFace);
  SetParentColor(false);
}

TTBDock::~TTBDock() {
  Destroying();
  // The background is a component of its own and can outlive the dock, so it must not keep a
  // callback into it.
  if (background_) background_->RemoveChangeListener(TNotifyEvent(this, &TTBDock::BackgroundChanged));
  // Docked windows leave while the dock is still whole; no arrangement
  // runs any more.
  ++arrangeDisableCount_;
  for (int i = ControlCount() - 1; i >= 0; --i)
    if (auto* w = dynamic_cast<TTBCustomDockableWindow*>(Controls(i))) w->SetParent(nullptr);
  // The windows still listed (floating ones whose last dock this is) forget it.
  for (TTBCustomDockableWindow* w : std::vector<TTBCustomDockableWindow*>(memberList_)) {
    if (w->lastDock_ == this) w->lastDock_ = nullptr;
    if (w->defaultDock_ == this) w->defaultDock_ = nullptr;
  }
}

void TTBDock::CreateParams(TCreateParams& params) {
  TCustomControl::CreateParams(params);
  // Without these class styles a change of size does not invalidate the whole client area, which
  // spares a full repaint each time the rows change the dock's size.
  if (!Designing(this)) params.WindowClass.style &= ~(CS_HREDRAW | CS_VREDRAW);
}

void TTBDock::SetParent(TWinControl* parent) {
  if (parent && (dynamic_cast<TTBCustomDockableWindow*>(parent) || dynamic_cast<TTBDock*>(parent)))
    throw EInvalidOperation("A TTBDock control cannot be placed inside a tool window or another TTBDock");
  TCustomControl::SetParent(parent);
}

void TTBDock::SetPosition(TTBDockPosition v) {
  if (position_ == v) return;
  // Setting the position the dock already has passes without an error even when it holds controls,
  // because the equality test comes first.
  if (ControlCount() > 0) throw EInvalidOperation("Cannot change Position of a TTBDock if it already contains controls");
  position_ = v;
  // Indexed by the position's value, so the order here must follow the order of TTBDockPosition.
  static const TAlign aligns[] = {alTop, alBottom, alLeft, alRight};
  SetAlign(aligns[v]);
}

void TTBDock::SetAllowDrag(bool v) {
  if (allowDrag_ == v) return;
  allowDrag_ = v;
  RecalcFrameOfWindows();
}

void TTBDock::RecalcFrameOfWindows() {
  for (int i = 0; i < ControlCount(); ++i)
    if (auto* w = dynamic_cast<TTBCustomDockableWindow*>(Controls(i))) TTBCustomDockableWindow::RecalcFrame(w);
  ArrangeRows();
}

void TTBDock::SetBackground(TTBBasicBackground* v) {
  if (background_ == v) return;
  if (background_) {
    background_->RemoveChangeListener(TNotifyEvent(this, &TTBDock::BackgroundChanged));
    background_->RemoveFreeNotification(this);
  }
  background_ = v;
  if (v) {
    // If the background is destroyed first, this notification lets Notification clear background_
    // before the pointer goes stale.
    v->FreeNotification(this);
    v->AddChangeListener(TNotifyEvent(this, &TTBDock::BackgroundChanged));
  }
  BackgroundChanged(this);
}

void TTBDock::BackgroundChanged(TObject*) {
  if (!HandleAllocated()) return;
  TTBCustomDockableWindow::InvalidateWithFrame(this);
  for (TTBCustomDockableWindow* w : visibleList_) TTBCustomDockableWindow::InvalidateWithFrame(w);
}

void TTBDock::SetBackgroundOnToolbars(bool v) {
  if (backgroundOnToolbars_ == v) return;
  backgroundOnToolbars_ = v;
  BackgroundChanged(this);
}

void TTBDock::SetBoundLines(TTBDockBoundLines v) {
  if (boundLines_ == v) return;
  boundLines_ = v;
  // Each count is 0 to 2 and must agree with what WMNCCalcSize takes off the edges: the
  // arrangement subtracts these from the dock's size to get the room for its rows, and adds them
  // again when it sizes the dock.
  boundLineWidth_ = ((v & blLeft) ? 1 : 0) + ((v & blRight) ? 1 : 0);
  boundLineHeight_ = ((v & blTop) ? 1 : 0) + ((v & blBottom) ? 1 : 0);
  TTBCustomDockableWindow::RecalcFrame(this);
  ArrangeRows();
}

void TTBDock::SetFixAlign(bool v) {
  if (fixAlign_ == v) return;
  fixAlign_ = v;
  ArrangeRows();
}

void TTBDock::SetLimitToOneRow(bool v) {
  if (limitToOneRow_ == v) return;
  limitToOneRow_ = v;
  ArrangeRows();
}

void TTBDock::DrawBackground(HDC dc, const RECT& drawRect) {
  if (background_) background_->PaintTo(dc, drawRect);
}

bool TTBDock::UsesBackground() { return background_ && background_->IsActive(); }

void TTBDock::Loaded() {
  TCustomControl::Loaded();
  // Requests made while loading have only set arrangeNeeded_; this is the run that lays out the
  // windows with their loaded positions.
  ArrangeRows();
}

// The rows replace any alignment by the base class. Calls that come from the arrangement's own
// SetBounds end in a flag, since arranging is disabled while it runs.
void TTBDock::AlignControls(TControl*, RECT&) { ArrangeRows(); }

void TTBDock::Notification(TComponent* c, TOperation op) {
  TCustomControl::Notification(c, op);
  if (op != opRemove) return;
  if (c == background_) background_ = nullptr;
  if (auto* w = dynamic_cast<TTBCustomDockableWindow*>(c)) {
    // Both lists hold plain pointers, so a window being removed has to leave the two of them here.
    memberList_.erase(std::remove(memberList_.begin(), memberList_.end(), w), memberList_.end());
    visibleList_.erase(std::remove(visibleList_.begin(), visibleList_.end(), w), visibleList_.end());
  }
}

void TTBDock::EnableArrange() {
  // A call too many leaves the count at zero. However many requests came in while it was raised, a
  // single run answers them.
  if (arrangeDisableCount_ > 0) --arrangeDisableCount_;
  if (arrangeDisableCount_ == 0 && arrangeNeeded_) ArrangeRows();
}

void TTBDock::ChangeDockList(bool inserting, TTBCustomDockableWindow* window) {
  auto it = std::find(memberList_.begin(), memberList_.end(), window);
  if (inserting) {
    if (it == memberList_.end()) {
      memberList_.push_back(window);
      // Asked for once, on entry to the list, so that the dock hears of the window's destruction
      // even while it floats elsewhere.
      window->FreeNotification(this);
    }
  } else if (it != memberList_.end()) {
    memberList_.erase(it);
  }
  // Whether the window is shown here is read from its parent and visibility, not from inserting. A
  // floating window can therefore be a member without being listed as visible, and one that leaves
  // must already have another parent to drop out of visibleList_.
  WindowVisibilityChanged(window, false);
}

void TTBDock::WindowVisibilityChanged(TTBCustomDockableWindow* window, bool forceRemove) {
  // With forceRemove the window counts as hidden whatever its parent and visibility say.
  const bool visible = !forceRemove && IsVisibleChild(this, window);
  auto it = std::find(visibleList_.begin(), visibleList_.end(), window);
  const bool listed = it != visibleList_.end();
  // Nothing changed for the rows, so there is no arrangement and no event. This also keeps a
  // window from being listed twice.
  if (visible == listed) return;
  if (visible)
    visibleList_.push_back(window);
  else
    visibleList_.erase(it);
  ArrangeRows();
  if (OnInsertRemoveBar && !TearingDown()) OnInsertRemoveBar(this, visible, window);
}

void TTBDock::CommitPositions() {
  // Hidden and floating members keep the place they last asked for, so they can return to it.
  for (TTBCustomDockableWindow* w : visibleList_) {
    w->dockRow_ = w->arrangedRow_;
    w->dockPos_ = w->arrangedPos_;
  }
}

int TTBDock::GetHighestRow(bool arranged) const {
  // Hidden and floating members count too. The result is -1 when the dock has no members, so loops
  // up to it do nothing.
  int highest = -1;
  for (TTBCustomDockableWindow* w : memberList_) highest = std::max(highest, arranged ? w->arrangedRow_ : w->dockRow_);
  return highest;
}

int TTBDock::GetRowSize(int row, bool& fullSizeRow) const {
  fullSizeRow = false;
  if (row < 0) return 0;
  int size = 0;
  for (TTBCustomDockableWindow* w : memberList_) {
    if (w->arrangedRow_ != row || !IsVisibleChild(const_cast<TTBDock*>(this), w)) continue;
    // Measures the bounds the windows have now, including what PlaceRow adds to the row;
    // GetRowThickness compares the thickness each window asked for instead.
    size = std::max(size, IsVertical() ? w->Width() : w->Height());
    fullSizeRow = w->fullSize_;
  }
  return size;
}

int TTBDock::GetRowThickness(int row, TTBCustomDockableWindow* exclude) const {
  if (row < 0) return 0;
  int size = 0;
  for (TTBCustomDockableWindow* w : memberList_)
    if (w != exclude && w->arrangedRow_ == row && IsVisibleChild(const_cast<TTBDock*>(this), w))
      size = std::max(size, w->rowThickness_);
  return size;
}

int TTBDock::RowAtOffset(int offset) const {
  const int highest = GetHighestRow(true);
  int total = 0;
  for (int r = 0; r <= highest; ++r) {
    bool full = false;
    total += GetRowSize(r, full);
    // With rows 26 and 30 thick, offset 25 gives row 0, offset 26 gives row 1, and offset 56 gives
    // 2, the row after the last. A row without visible windows has size 0 and is passed over.
    if (total > offset) return r;
  }
  return highest + 1;
}

void TTBDock::ChangeDockSize(int newWidth, int newHeight) {
  switch (Align()) {
    // The bottom edge stays put: a dock at top 500 and 30 high that grows to 56 moves to top 474.
    // A right-hand dock keeps its right edge in the same way.
    case alBottom: SetBounds(Left(), Top() + Height() - newHeight, newWidth, newHeight); break;
    case alRight: SetBounds(Left() + Width() - newWidth, Top(), newWidth, newHeight); break;
    case alNone:
    case alTop:
    case alLeft: SetBounds(Left(), Top(), newWidth, newHeight); break;
    default: break;
  }
}

// ---- Row arrangement ---------------------------------------------------------

namespace {

// Scratch record of one member during a run. Row is -1 for a window not shown in the dock, which
// keeps it out of fitting and placing, while WorkRow follows the row it belongs to so that its
// place survives when rows are inserted or dropped.
struct TWork {
  TTBCustomDockableWindow* W = nullptr;
  int Row = -1, WorkRow = 0, PrecedingSpace = 0, FullLength = 0, MinimumLength = 0, Length = 0, Overlap = 0, Pos = 0;
  TTBShrinkMode ShrinkMode = tbsmNone;
  bool NeedArrange = false;
};

}  // namespace

// One arrangement of a dock's rows, phase by phase: the work list in
// requested order, rows of their own for the windows that want one, then
// row by row what fits, where each window asks to be, the room the
// dragged window needs and what gives way, and last the windows' bounds.
class TDockArrangement {
 public:
  explicit TDockArrangement(TTBDock* dock) : dock_(dock), vertical_(dock->IsVertical()) {}

  void Run() {
    ForgetDestroyedWindows();
    if (!AnyVisible()) {
      CollapseEmptyDock();
      return;
    }
    // A dock narrower than its own lines would give a negative length, hence the lower bound of
    // zero.
    const int W = std::max(0, dock_->Width() - dock_->boundLineWidth_);
    const int H = std::max(0, dock_->Height() - dock_->boundLineHeight_);
    L_ = vertical_ ? H : W;
    // This overwrites the requested rows of hidden members as well, so they do not come back in a
    // row of their own when the limit is lifted.
    if (dock_->limitToOneRow_)
      for (TTBCustomDockableWindow* w : dock_->memberList_) w->dockRow_ = 0;
    MakeWorkList();
    GiveOwnRows();
    DropEmptyRows();
    // highestRow_ is read anew on each turn, because FitRow can add a row below the current one,
    // which must then be arranged too.
    for (int r = 0; r <= highestRow_; ++r) ArrangeRow(r);
    StoreArrangement();
    PlaceWindows();
  }

 private:
  // Going backwards, windows being destroyed leave both lists.
  void ForgetDestroyedWindows() {
    auto& members = dock_->memberList_;
    auto& visible = dock_->visibleList_;
    for (int i = static_cast<int>(members.size()) - 1; i >= 0; --i) {
      TTBCustomDockableWindow* w = members[static_cast<size_t>(i)];
      if (w->IsDestroying()) {
        members.erase(members.begin() + i);
        visible.erase(std::remove(visible.begin(), visible.end(), w), visible.end());
      }
    }
  }

  bool AnyVisible() const {
    bool anyVisible = false;
    for (TTBCustomDockableWindow* w : dock_->memberList_) anyVisible = anyVisible || IsVisibleChild(dock_, w);
    return anyVisible;
  }

  void CollapseEmptyDock() {
    // With fixAlign_ an empty dock stays one pixel thick instead of vanishing; at design time 9
    // pixels remain so that it can still be seen and hit.
    const int thickness = Designing(dock_) ? 9 : (dock_->fixAlign_ ? 1 : 0);
    if (vertical_)
      dock_->ChangeDockSize(thickness, dock_->Height());
    else
      dock_->ChangeDockSize(dock_->Width(), thickness);
  }

  // The work list, in requested order; a dragged window whose row is locked
  // keeps its place among its neighbours.
  void MakeWorkList() {
    order_ = dock_->memberList_;
    // The dragged window's index in the member list before sorting, needed to put it back there
    // when its row is locked.
    int dragBefore = -1;
    for (size_t i = 0; i < order_.size(); ++i)
      if (order_[i]->dragging_) {
        dragBefore = static_cast<int>(i);
        break;
      }
    TTBCustomDockableWindow* dragged = dragBefore >= 0 ? order_[static_cast<size_t>(dragBefore)] : nullptr;
    auto byRowAndPos = [](TTBCustomDockableWindow* a, TTBCustomDockableWindow* b) {
      if (a->dockRow_ != b->dockRow_) return a->dockRow_ < b->dockRow_;
      return a->dockPos_ < b->dockPos_;
    };
    // Stable, so windows that ask for the same row and position keep their order in the member
    // list.
    std::stable_sort(order_.begin(), order_.end(), byRowAndPos);
    if (dragged) {
      dragIndex_ = static_cast<int>(std::find(order_.begin(), order_.end(), dragged) - order_.begin());
      if (dragged->rowLocked_) {
        order_.erase(order_.begin() + dragIndex_);
        order_.insert(order_.begin() + dragBefore, dragged);
        dragIndex_ = dragBefore;
      }
    }
    std::stable_sort(dock_->visibleList_.begin(), dock_->visibleList_.end(), byRowAndPos);

    // Taken from the requested rows of all members, hidden ones included, since their WorkRow
    // values take part in the row changes below.
    highestRow_ = dock_->GetHighestRow(false);
    recs_.assign(order_.size(), TWork{});
    for (size_t i = 0; i < order_.size(); ++i) {
      recs_[i].W = order_[i];
      recs_[i].WorkRow = order_[i]->dockRow_;
      recs_[i].Row = IsVisibleChild(dock_, order_[i]) ? order_[i]->dockRow_ : -1;
      recs_[i].Pos = order_[i]->dockPos_;
    }
    n_ = static_cast<int>(recs_.size());
  }

  // Moves the windows from index from on, at or below row, one row down
  // (but the one excepted).
  void MoveDown(int from, int row, int except) {
    for (int j = from; j < n_; ++j) {
      if (j == except || recs_[j].WorkRow < row) continue;
      ++recs_[j].WorkRow;
      // A hidden window's Row of -1 is below any row passed in, so it stays -1 while its WorkRow
      // moves.
      if (recs_[j].Row >= row) ++recs_[j].Row;
    }
    ++highestRow_;
  }

  // Windows that want a row of their own get it.
  void GiveOwnRows() {
    // The first pass serves wantsOwnRow_ and is left out when the dock is limited to one row. The
    // second serves full-size windows, which get a row to themselves even then.
    for (int pass = 0; pass < 2; ++pass) {
      if (pass == 0 && dock_->limitToOneRow_) continue;
      for (int r = 0; r <= highestRow_; ++r)
        for (int i = 0; i < n_; ++i) {
          if (recs_[i].WorkRow != r) continue;
          const bool has = pass == 0 ? recs_[i].W->wantsOwnRow_ : recs_[i].W->fullSize_;
          if (!has) continue;
          bool others = false;
          for (int j = 0; j < n_; ++j) others = others || (j != i && recs_[j].WorkRow == r);
          // The window keeps row r and the others from r on move down. If B in row 0 wants its own
          // row and shares it with A and C, B stays in row 0 while A and C go to row 1.
          if (others) MoveDown(0, r, i);
        }
    }
  }

  void DropEmptyRows() {
    for (int r = 0; r <= highestRow_;) {
      bool used = false;
      for (const TWork& w : recs_) used = used || w.WorkRow == r;
      // r does not advance after a drop, because the next row has moved up to the same number. A
      // row that holds hidden windows alone counts as used.
      if (used) {
        ++r;
        continue;
      }
      for (TWork& w : recs_) {
        if (w.WorkRow > r) --w.WorkRow;
        if (w.Row > r) --w.Row;
      }
      --highestRow_;
    }
  }

  // Takes space before the windows of row up to index j, from j backwards,
  // until they end at limit; answers how much was taken.
  int PullBack(int row, int j, int limit) {
    // e is how far the windows up to j run past limit. Lengths are left alone, so less than e may
    // be taken when there is not enough space to give.
    int e = -limit;
    for (int k = 0; k <= j; ++k)
      if (recs_[k].Row == row) e += recs_[k].PrecedingSpace + recs_[k].Length;
    if (e <= 0) return 0;
    int given = 0;
    for (int k = j; k >= 0 && e > 0; --k) {
      if (recs_[k].Row != row) continue;
      const int g = std::min(recs_[k].PrecedingSpace, e);
      recs_[k].PrecedingSpace -= g;
      e -= g;
      given += g;
    }
    return given;
  }

  void ArrangeRow(int r) {
    // The steps depend on this order: positions need the lengths FitRow sets, free space is given
    // up before any window shrinks, and final positions come last because they add up what the
    // other steps left. A positive excess is the part of the row that does not fit.
    int count = 0;
    int excess = FitRow(r, count);
    int dragPos = 0;
    TakeRequestedPositions(r, excess, dragPos);
    if (excess < 0) MakeRoomForDragged(r, dragPos);
    int last = -1;
    for (int k = 0; k < n_; ++k)
      if (recs_[k].Row == r) last = k;
    if (last >= 0) PullBack(r, last, L_);
    if (excess > 0) SqueezeOverlapped(r, count, excess);
    if (excess > 0) ShrinkRowEnd(r, count, excess);
    SetFinalPositions(r);
  }

  // Windows that do not fit move down to a row of their own; answers how
  // much the row is longer than the dock.
  int FitRow(int r, int& count) {
    int total = 0, minTotal = 0;
    for (int i = 0; i < n_; ++i) {
      TWork& w = recs_[i];
      if (w.Row != r) continue;
      const POINT size = w.W->GetBaseSize();
      w.FullLength = w.Length = vertical_ ? size.y + w.W->NonClientHeight() : size.x + w.W->NonClientWidth();
      w.ShrinkMode = w.W->GetShrinkMode();
      w.MinimumLength = 0;
      w.W->QueryMinimumExtent(w.MinimumLength);
      w.MinimumLength = std::min(w.MinimumLength, w.FullLength);
      // A chevron window counts with its minimum because it can be shrunk later; others count in
      // full.
      minTotal += w.ShrinkMode == tbsmChevron ? w.MinimumLength : w.FullLength;
      // The first window stays however long it is, or it would be moved down row after row without
      // end.
      if (count == 0 || minTotal <= L_ || dock_->limitToOneRow_) {
        total += w.FullLength;
        ++count;
      } else {
        // This window and the ones after it go down together, so their order holds. The rows
        // already below make way, and the loop can stop because nothing more is left in row r.
        MoveDown(i, r, -1);
        break;
      }
    }
    return total - L_;
  }

  // The positions the windows ask for, with the space before each; in a row
  // that is too long they follow each other, noting any overlap.
  void TakeRequestedPositions(int r, int excess, int& dragPos) {
    int cur = 0, lastEnd = 0, minSum = 0;
    for (int i = 0; i < n_; ++i) {
      TWork& w = recs_[i];
      if (w.Row != r) continue;
      int p = w.W->dockPos_;
      // A full-size or stretching window at the head of the row starts at 0 whatever position it
      // asked for.
      if (cur == 0 && (w.W->fullSize_ || w.W->stretch_)) p = 0;
      if (i == dragIndex_) dragPos = p;
      // A window cannot start before the least room needed by those ahead of it, so a request
      // further left is raised to the sum of their minimum lengths.
      p = std::max(p, minSum);
      int start;
      if (p > cur) {
        // In a row that fits, windows of length 100 asking for 20 and 150 get a space of 20, which
        // ends the first at 120, and then a space of 30.
        if (excess <= 0) {
          w.PrecedingSpace = p - cur;
          start = p;
          cur = p;
        } else {
          start = cur;
        }
      } else {
        start = p;
        // In a row of 200, a chevron window A of 150 (minimum 50) at 0 is followed by B of 100
        // asking for 80. B starts 70 inside A, so its Overlap is 70, and the row's excess is 50.
        if (p < lastEnd) w.Overlap = lastEnd - p;
      }
      cur += w.Length;
      lastEnd = start + w.Length;
      minSum += w.MinimumLength;
    }
  }

  // Room for the dragged window at its requested place: the windows before
  // it give up their space, and the one after it gets what they gave.
  void MakeRoomForDragged(int r, int dragPos) {
    if (dragIndex_ < 0 || recs_[dragIndex_].Row != r) return;
    int before = -1, after = -1;
    for (int k = dragIndex_ - 1; k >= 0 && before < 0; --k)
      if (recs_[k].Row == r) before = k;
    for (int k = dragIndex_ + 1; k < n_ && after < 0; ++k)
      if (recs_[k].Row == r) after = k;
    if (before >= 0) {
      // If the window before has space 30 and length 100, it ends at 130. A dragged window asking
      // for 110 takes 20 of that space, and the window after it gains 20, so it stays where it
      // was.
      const int s = PullBack(r, before, dragPos);
      if (s > 0 && after >= 0) recs_[after].PrecedingSpace += s;
    }
  }

  // A window placed into the ones before it squeezes the nearest chevron
  // windows, never one in front of the window being dragged.
  void SqueezeOverlapped(int r, int count, int& excess) {
    int taken = 0;
    for (int i = 0; i < n_; ++i) {
      if (recs_[i].Row != r) continue;
      if (count > 1 && recs_[i].W->dragging_) recs_[i].W->shrunkInRow_ = true;
      // No more is taken than the row is too long: an overlap of 70 with an excess of 50 takes 50,
      // which cuts a window of 150 to 100. What could not be taken from the windows before this
      // one carries over to the next.
      taken = std::min(taken + recs_[i].Overlap, excess);
      if (taken <= 0) continue;
      for (int k = i - 1; k >= 0 && taken > 0; --k) {
        if (recs_[k].Row != r) continue;
        if (k == dragIndex_) break;
        int amount = recs_[k].ShrinkMode == tbsmChevron ? taken : 0;
        amount = std::min(amount, recs_[k].Length - recs_[k].MinimumLength);
        if (amount <= 0) continue;
        recs_[k].Length -= amount;
        excess -= amount;
        taken -= amount;
      }
    }
  }

  // Then the row's end gives way.
  void ShrinkRowEnd(int r, int count, int& excess) {
    for (int k = n_ - 1; k >= 0 && excess > 0; --k) {
      TWork& w = recs_[k];
      if (w.Row != r) continue;
      // A wrapping window gives way only when it has the row to itself; chevron windows do so in
      // any company, the last one first.
      if (w.ShrinkMode == tbsmChevron || (w.ShrinkMode == tbsmWrap && count < 2)) {
        const int give = std::min(w.Length - w.MinimumLength, excess);
        if (give > 0) {
          w.Length -= give;
          excess -= give;
        }
      }
    }
  }

  // Full-size windows take the row, stretching ones the space up to the
  // next window (or the row's end).
  void SetFinalPositions(int r) {
    int cur = 0;
    for (int i = 0; i < n_; ++i) {
      TWork& w = recs_[i];
      if (w.Row != r) continue;
      if (w.W->fullSize_ || w.W->stretch_) {
        // Such a window starts where the one before it ends and covers the gap that was meant to
        // lie between them.
        w.Length += w.PrecedingSpace;
        w.PrecedingSpace = 0;
      }
      cur += w.PrecedingSpace;
      if (w.W->fullSize_) w.Length = std::max(w.Length, L_);
      if (w.W->stretch_) {
        int next = -1;
        for (int k = i + 1; k < n_ && next < 0; ++k)
          if (recs_[k].Row == r) next = k;
        if (next >= 0) {
          // A stretching window of 100 with 50 free before its neighbour becomes 150 long. The
          // neighbour's space must be cleared with it, or the gap would be counted twice and push
          // the neighbour along.
          w.Length += recs_[next].PrecedingSpace;
          recs_[next].PrecedingSpace = 0;
        } else {
          w.Length = std::max(w.Length, L_ - cur);
        }
      }
      w.Pos = cur;
      cur += w.Length;
    }
  }

  // The arranged rows and positions; committed as the requested ones when
  // the dock asks for that.
  void StoreArrangement() {
    for (TWork& w : recs_) {
      w.W->arrangedRow_ = w.WorkRow;
      // A hidden window was given no new Pos, so it keeps the position it asked for.
      w.W->arrangedPos_ = w.Pos;
    }
    if (dock_->CommitPositionsPending) {
      for (TWork& w : recs_) {
        w.W->dockRow_ = w.W->arrangedRow_;
        w.W->dockPos_ = w.W->arrangedPos_;
      }
      // The list takes the sorted order as well, so that later stable sorts settle equal positions
      // the way this arrangement did.
      dock_->memberList_ = order_;
    }
  }

  // Each row as thick as its thickest window, the windows' bounds set, and
  // the dock sized to its rows.
  void PlaceWindows() {
    int start = 0;
    for (int r = 0; r <= highestRow_; ++r) start += PlaceRow(r, start);
    if (vertical_)
      dock_->ChangeDockSize(dock_->boundLineWidth_ + start, dock_->Height());
    else
      dock_->ChangeDockSize(dock_->Width(), dock_->boundLineHeight_ + start);
  }

  int PlaceRow(int r, int start) {
    int thickness = -1;
    for (TWork& w : recs_) {
      if (w.Row != r) continue;
      const int previous = w.W->shrunkLength_;
      // Zero stands for full length. The value is compared with that of the last run, so
      // CalcSizeForDock is called only for a window whose shrinking has changed.
      w.W->shrunkLength_ = w.Length >= w.FullLength ? 0 : w.Length;
      POINT size;
      if (w.ShrinkMode != tbsmNone && w.W->shrunkLength_ != previous) {
        size = w.W->CalcSizeForDock(false, TTBCustomDockableWindow::GetDockKind(dock_, false), false, dock_);
        w.NeedArrange = true;
      } else if (w.ShrinkMode == tbsmWrap && w.Length < w.FullLength) {
        // A wrapped window shrunk to the same length as before keeps its present size, because
        // GetBaseSize gives the size it has when not shrunk.
        size = POINT{w.W->Width() - w.W->NonClientWidth(), w.W->Height() - w.W->NonClientHeight()};
      } else {
        size = w.W->GetBaseSize();
      }
      w.W->rowThickness_ = vertical_ ? size.x : size.y;
      thickness = std::max(thickness, w.W->rowThickness_);
    }
    // A row with hidden windows alone left thickness at -1 and takes no room; other rows are 4
    // thicker than their thickest window.
    thickness = thickness < 0 ? 0 : thickness + 4;
    for (TWork& w : recs_) {
      if (w.Row != r) continue;
      TTBCustomDockableWindow* win = w.W;
      ++win->arrangeGuard_;
      // SetBounds and Arrange run code of the window's own. Its shrunk length is put back
      // afterwards, so the next run compares against what was decided here.
      const int savedShrunk = win->shrunkLength_;
      auto restore = ScopeExit([&] {
        win->shrunkLength_ = savedShrunk;
        --win->arrangeGuard_;
      });
      // Set before SetBounds, so the window is arranged below even if its bounds turn out the
      // same.
      if (w.NeedArrange) win->arrangePending_ = true;
      if (vertical_)
        win->SetBounds(start, w.Pos, thickness, w.Length);
      else
        win->SetBounds(w.Pos, start, w.Length, thickness);
      // The flag is read after SetBounds, so a request raised while the bounds changed is answered
      // here too.
      if (win->arrangePending_) win->Arrange();
    }
    return thickness;
  }

  TTBDock* dock_;
  const bool vertical_;
  int L_ = 0;
  std::vector<TTBCustomDockableWindow*> order_;
  int dragIndex_ = -1;
  std::vector<TWork> recs_;
  int n_ = 0;
  int highestRow_ = -1;
};

void TTBDock::ArrangeRows() {
  if (arrangeDisableCount_ > 0 || IsLoading()) {
    // CommitPositionsPending is left alone here, so a commit asked for while arranging is disabled
    // still applies to the run that comes later.
    arrangeNeeded_ = true;
    return;
  }
  ++arrangeDisableCount_;
  auto done = ScopeExit([&] {
    // Requests that arrived during the run are dropped with the flag; otherwise the dock's own
    // size changes would call for another run. A pending commit counts for one run.
    --arrangeDisableCount_;
    arrangeNeeded_ = false;
    CommitPositionsPending = false;
  });
  TDockArrangement(this).Run();
}

// ---- Frame, background and keys -----------------------------------------------

void TTBDock::WMNCCalcSize(TMessage& m) {
  // LParam points to a RECT or to NCCALCSIZE_PARAMS, which begins with the same rectangle, so one
  // cast serves both forms of the message.
  auto* r = reinterpret_cast<RECT*>(m.LParam);
  if (boundLines_ & blTop) ++r->top;
  if (boundLines_ & blBottom) --r->bottom;
  if (boundLines_ & blLeft) ++r->left;
  if (boundLines_ & blRight) --r->right;
  m.Result = 0;
}

void TTBDock::PaintFrame(bool drawToDC, HDC dc, HRGN clip) {
  if (!HandleAllocated()) return;
  HDC d = drawToDC ? dc : GetWindowDC(Handle());
  auto release = ScopeExit([&] {
    if (!drawToDC) ReleaseDC(Handle(), d);
  });
  if (!drawToDC) ClipToNCUpdateRegion(Handle(), d, clip);
  RECT wr;
  GetWindowRect(Handle(), &wr);
  OffsetRect(&wr, -wr.left, -wr.top);
  RECT client;
  GetClientRect(Handle(), &client);
  POINT origin{0, 0};
  ::ClientToScreen(Handle(), &origin);
  RECT win;
  GetWindowRect(Handle(), &win);
  // Both rectangles now count from the window's top left corner, which is the origin of a window
  // DC.
  OffsetRect(&client, origin.x - win.left, origin.y - win.top);
  bool anyVisible = Designing(this);
  for (TTBCustomDockableWindow* w : memberList_) anyVisible = anyVisible || IsVisibleChild(this, w);
  // A dock with nothing visible in it shows no lines; their strip is then filled with the dock's
  // colour below.
  if (boundLines_ && anyVisible) {
    HPEN shadow = CreatePen(PS_SOLID, 1, GetSysColor(COLOR_BTNSHADOW));
    HPEN light = CreatePen(PS_SOLID, 1, GetSysColor(COLOR_BTNHIGHLIGHT));
    HGDIOBJ old = SelectObject(d, shadow);
    if (boundLines_ & blTop) {
      MoveToEx(d, 0, 0, nullptr);
      LineTo(d, wr.right, 0);
    }
    if (boundLines_ & blLeft) {
      MoveToEx(d, 0, 0, nullptr);
      LineTo(d, 0, wr.bottom);
    }
    SelectObject(d, light);
    if (boundLines_ & blBottom) {
      MoveToEx(d, 0, wr.bottom - 1, nullptr);
      LineTo(d, wr.right, wr.bottom - 1);
    }
    if (boundLines_ & blRight) {
      MoveToEx(d, wr.right - 1, 0, nullptr);
      LineTo(d, wr.right - 1, wr.bottom);
    }
    SelectObject(d, old);
    DeleteObject(shadow);
    DeleteObject(light);
    // The finished lines are clipped out so that the fill below does not paint over them. Without
    // a top line the rectangle has no height and excludes nothing.
    ExcludeClipRect(d, 0, 0, wr.right, (boundLines_ & blTop) ? 1 : 0);
    if (boundLines_ & blLeft) ExcludeClipRect(d, 0, 0, 1, wr.bottom);
    if (boundLines_ & blBottom) ExcludeClipRect(d, 0, wr.bottom - 1, wr.right, wr.bottom);
    if (boundLines_ & blRight) ExcludeClipRect(d, wr.right - 1, 0, wr.right, wr.bottom);
  }
  if (!EqualRect(&client, &wr)) {
    // The fill covers the whole window rectangle, so the client area has to be excluded first or
    // the docked windows' ground would be painted over.
    ExcludeClipRect(d, client.left, client.top, client.right, client.bottom);
    HBRUSH b = CreateSolidBrush(ColorToRGB(Color()));
    FillRect(d, &wr, b);
    DeleteObject(b);
  }
}

void TTBDock::WMNCPaint(TMessage& m) {
  PaintFrame(false, nullptr, reinterpret_cast<HRGN>(m.WParam));
  m.Result = 0;
}

void TTBDock::WMPrint(TMessage& m) {
  if (!HandleAllocated()) return;
  struct Painter {
    static void Paint(HWND, HDC dc, TObject* sender) { static_cast<TTBDock*>(sender)->PaintFrame(true, dc, nullptr); }
  };
  m.Result = HandleWMPrint(Handle(), m, &Painter::Paint, this);
}

void TTBDock::WMEraseBkgnd(TMessage& m) {
  if (!UsesBackground()) {
    TCustomControl::WMEraseBkgnd(m);
    return;
  }
  HDC dc = reinterpret_cast<HDC>(m.WParam);
  RECT r = ClientRect();
  int saved = SaveDC(dc);
  IntersectClipRect(dc, r.left, r.top, r.right, r.bottom);
  // The pattern starts at the parent's client origin, so that neighbouring
  // docks continue one pattern.
  POINT o = ClientOrigin();
  POINT po = Parent() ? Parent()->ClientOrigin() : o;
  // For a dock 60 pixels below its parent's client origin the rectangle starts at -60, so the
  // pattern is already 60 pixels along at the dock's top edge. The clip set above keeps the
  // painting inside the client area.
  RECT draw{po.x - o.x, po.y - o.y, r.right, r.bottom};
  DrawBackground(dc, draw);
  RestoreDC(dc, saved);
  m.Result = 1;
}

void TTBDock::WMMove(TMessage& m) {
  DefaultHandler(m);
  // The pattern is anchored to the parent, so after a move the pixels carried along no longer
  // match and the dock and its windows have to be repainted.
  if (UsesBackground()) BackgroundChanged(this);
}

void TTBDock::Paint() {
  if (Designing(this)) {
    RECT r = ClientRect();
    HDC dc = Canvas()->Handle();
    HBRUSH b = CreateHatchBrush(HS_BDIAGONAL, GetSysColor(COLOR_BTNSHADOW));
    FrameRect(dc, &r, b);
    DeleteObject(b);
  }
}

void TTBDock::CMSysColorChange(TMessage& m) {
  TCustomControl::CMSysColorChange(m);
  if (background_) background_->SysColorChanged();
}

// Offers the message to each floating member that can take the focus until one answers with a
// nonzero result. It walks a copy of the list, because a handler may close or dock a window and so
// change memberList_.
LRESULT TTBDock::RelayToFloatingWindows(TMessage& m) {
  for (TTBCustomDockableWindow* w : std::vector<TTBCustomDockableWindow*>(memberList_)) {
    if (!w->Floating() || !w->CanFocus()) continue;
    if (m.Msg == WM_SYSCOMMAND && !(w->ControlStyle() & csMenuEvents)) continue;
    m.Result = w->Perform(m.Msg, m.WParam, m.LParam);
    if (m.Result != 0) return m.Result;
  }
  return 0;
}

void TTBDock::WMSysCommand(TMessage& m) {
  // Windows uses the low four bits of the command itself, so they are masked off before comparing.
  if ((m.WParam & 0xFFF0) == SC_KEYMENU) {
    m.Result = 0;
    // The answer reaches the sender through m.Result, which stays 0 when no window took the key.
    RelayToFloatingWindows(m);
    return;
  }
  DefaultHandler(m);
}

void TTBDock::CMDialogKey(TMessage& m) {
  m.Result = 0;
  // The base class gets the key only when no floating window has used it, so that one key press
  // does not act twice.
  if (RelayToFloatingWindows(m) == 0) TCustomControl::CMDialogKey(m);
}

}  // namespace kelnor
