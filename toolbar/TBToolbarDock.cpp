// The toolbar as a dockable window: the sizes it asks for in docks, on
// forms and floating, where a press starts a drag, and the floating resize
// that snaps to the toolbar's layouts.
#include <algorithm>

#include "framework/base/Guards.h"
#include "toolbar/TBToolbar.h"

namespace kelnor {

// Lives from ResizeBegin to ResizeEnd. ResizeTrack leaves the chosen wrap limit here and
// ResizeTrackAccept applies it.
struct TTBCustomToolbar::TSizeData {
  TTBFloatSizeHandle Handle = fshLeft;
  std::vector<POINT> Sizes;  // candidate frame sizes
  int StartWidth = 0, StartHeight = 0;
  int LeftFrame = 0;
  int NewWrapLimit = 0;
  // True while the last tracked rectangle differed from the original one; the dead zone then stays
  // off on the side noted in ShrinkingSide.
  bool ZoneOff = false;
  bool ShrinkingSide = false;
  // Dead zone below and above the starting size, at most 12 pixels each way.
  int StepDown = 0, StepUp = 0;
};

// Without a view, or during destruction, this answers the present client size and one line, and
// leaves natural as it was.
POINT TTBCustomToolbar::MeasureView(TTBViewDirection direction, int wrapLimit, int chevronLimit, int* lineCount,
                                    POINT* natural) {
  if (lineCount) *lineCount = 1;
  if (!view_ || IsDestroying()) return POINT{Width() - NonClientWidth(), Height() - NonClientHeight()};
  POINT nat{0, 0}, total{0, 0};
  int lines = 1;
  view_->LayoutViewers(false, direction, wrapLimit, chevronLimit, view_->ChevronRoom, nat, total, lines);
  if (lineCount) *lineCount = lines;
  if (natural) *natural = nat;
  return total;
}

// With canMoveControls the items are really laid out for the present place; otherwise the size for
// the proposed place is only measured.
POINT TTBCustomToolbar::CalcSizeForDock(bool canMoveControls, TTBDockKind, bool newFloating, TTBDock* newDock) {
  if (!view_ || IsDestroying()) return POINT{Width() - NonClientWidth(), Height() - NonClientHeight()};
  if (canMoveControls) {
    // The present place: the view lays its items out and keeps them there.
    UpdateViewProperties();
    // A count, not a flag, so nested calls keep it raised; the guard lowers it on every way out.
    ++sizingForDock_;
    auto done = ScopeExit([&] { --sizingForDock_; });
    view_->RecalcPositions();
    return laidOutSize_;
  }
  const TTBViewDirection d = newFloating                            ? vdFloating
                             : newDock && newDock->IsVertical() ? vdVertical
                                                                : vdHorizontal;
  return MeasureView(d, WrapLimitFor(newFloating ? nullptr : newDock), newFloating ? 0 : ChevronLimitFor(newDock, d));
}

POINT TTBCustomToolbar::GetBaseSize() {
  if (!view_ || IsDestroying()) return POINT{Width() - NonClientWidth(), Height() - NonClientHeight()};
  // The full length in the present place: the dock shrinks it from there.
  return MeasureView(PlaceDirection(), Docked() ? 0 : floatRightX_, 0);
}

void TTBCustomToolbar::QueryMinimumExtent(int& minimumSize) {
  if (!view_ || IsDestroying()) return;
  const bool vertical = PlaceDirection() == vdVertical;
  view_->ValidatePositions();
  if (TTBItemViewer* v = view_->TopPriorityViewer())
    minimumSize = vertical ? v->Bounds.bottom - v->Bounds.top : v->Bounds.right - v->Bounds.left;
  // Room for the top priority item, the frame and the chevron. Without such an item the caller's
  // own value is the base.
  minimumSize += (vertical ? NonClientHeight() : NonClientWidth()) + view_->ChevronRoom;
}

void TTBCustomToolbar::TestDragPoint(POINT p, bool& hit) {
  TTBCustomDockableWindow::TestDragPoint(p, hit);
  if (hit || (ComponentState() & csDesigning) || !view_) return;
  // A press on an item never starts a drag.
  if (TTBItemViewer* v = view_->ViewerAtPoint(p)) {
    // Only a selectable item without isfClicksTransparent sets hit; over other items it stays
    // false.
    const TTBItemStyleFlags style = v->Item()->ItemStyle();
    hit = (style & isfSelectable) && !(style & isfClicksTransparent);
  }
}

void TTBCustomToolbar::SetShrinkMode(TTBShrinkMode v) {
  if (shrinkMode_ == v) return;
  shrinkMode_ = v;
  if (Docked())
    CurrentDock()->ArrangeRows();
  else
    Arrange();
}

void TTBCustomToolbar::SetFloatRightX(int v) {
  if (floatRightX_ == v) return;
  floatRightX_ = v;
  // A docked toolbar just keeps the value, which takes effect when it floats.
  if (Floating()) Arrange();
}

// Lists the unwrapped size first, then the narrowest size found for each further line count, by
// measuring at ever smaller widths.
void TTBCustomToolbar::GetWrapSizes(std::vector<POINT>& list) {
  list.clear();
  RECT margins{};
  view_->QueryMargins(vdFloating, margins);
  const int m = margins.left + margins.right;
  const int saved = floatRightX_;
  // The field is set directly while probing, so no Arrange runs, and the guard puts the old value
  // back.
  auto restore = ScopeExit([&] { floatRightX_ = saved; });
  floatRightX_ = 0;
  int lines = 1;
  const POINT first = MeasureView(vdFloating, 0, 0, &lines);
  list.push_back(first);
  int prevLines = 1;
  for (int w = first.x - 1; w >= m;) {
    floatRightX_ = w;
    const POINT s = MeasureView(vdFloating, w, 0, &lines);
    // The items no longer fit in w, so no narrower layout exists.
    if (w < s.x) break;
    if (w == s.x) {
      // The same number of lines at a smaller width replaces the last entry; a new line count adds
      // one.
      if (lines == prevLines)
        list.back() = s;
      else
        list.push_back(s);
      prevLines = lines;
      --w;
    } else {
      // Skips widths that give the same layout: if 299 measures as 200, the next probe is 200.
      // Each turn lowers w, so the loop ends.
      w = s.x;
    }
  }
}

void TTBCustomToolbar::ResizeBegin(TTBFloatSizeHandle handle) {
  delete sizeData_;
  sizeData_ = new TSizeData;
  TSizeData& d = *sizeData_;
  d.Handle = handle;
  TTBFloatingWindowParent* frame = FloatFrame();
  d.StartWidth = frame ? frame->Width() : Width();
  d.StartHeight = frame ? frame->Height() : Height();
  d.LeftFrame = frame ? ClientOrigin().x - frame->Left() : 0;
  d.NewWrapLimit = floatRightX_;
  GetWrapSizes(d.Sizes);
  // Sizes become frame sizes here, because the start size and the dragged rectangle include the
  // frame.
  for (POINT& s : d.Sizes) AddFrameMarginsToSize(s);
  const bool vertical = handle == fshTop || handle == fshBottom;
  // Largest first along the dragged axis; ResizeTrack's searches and its test for the widest
  // layout rely on this order.
  std::stable_sort(d.Sizes.begin(), d.Sizes.end(),
                   [vertical](const POINT& a, const POINT& b) { return vertical ? a.y > b.y : a.x > b.x; });
  // If the starting size is not in the list, both steps stay 0 and there is no dead zone.
  for (size_t i = 0; i < d.Sizes.size(); ++i) {
    if (d.Sizes[i].x != d.StartWidth || d.Sizes[i].y != d.StartHeight) continue;
    const int start = vertical ? d.StartHeight : d.StartWidth;
    if (i > 0) d.StepUp = std::min<int>(12, (vertical ? d.Sizes[i - 1].y : d.Sizes[i - 1].x) - start);
    if (i + 1 < d.Sizes.size()) d.StepDown = std::min<int>(12, start - (vertical ? d.Sizes[i + 1].y : d.Sizes[i + 1].x));
    break;
  }
}

void TTBCustomToolbar::ResizeTrack(RECT& r, const RECT& origRect) {
  if (!sizeData_ || sizeData_->Sizes.empty()) return;
  TSizeData& d = *sizeData_;
  const bool vertical = d.Handle > fshRight;
  int w = r.right - r.left, h = r.bottom - r.top;
  int& tracked = vertical ? h : w;
  const int start = vertical ? d.StartHeight : d.StartWidth;
  const bool shrinking = tracked < start;
  if (!(d.ZoneOff && shrinking == d.ShrinkingSide)) {
    d.ZoneOff = false;
    d.ShrinkingSide = shrinking;
    // With a start of 200 and both steps 12, widths 189 to 211 count as 200.
    if (tracked > start - d.StepDown && tracked < start + d.StepUp) tracked = start;
  }
  r = origRect;
  const bool growing = tracked > start;
  const int n = static_cast<int>(d.Sizes.size());
  int chosen = -1;
  // Growing takes the smallest size not below the dragged one, shrinking the largest not above it.
  // With 300, 200 and 120 from a start of 200, dragging to 215 gives 300 and to 185 gives 120.
  if (growing) {
    for (int i = n - 1; i >= 0 && chosen < 0; --i)
      if ((vertical ? d.Sizes[i].y : d.Sizes[i].x) >= tracked) chosen = i;
    if (chosen < 0) chosen = 0;
  } else {
    for (int i = 0; i < n && chosen < 0; ++i)
      if ((vertical ? d.Sizes[i].y : d.Sizes[i].x) <= tracked) chosen = i;
    if (chosen < 0) chosen = n - 1;
  }
  const POINT size = d.Sizes[chosen];
  // The widest layout is also the lowest, so it is last when sorted by height.
  const bool widest = vertical ? chosen == n - 1 : chosen == 0;
  // Zero means no wrapping. Otherwise both side frames come off: 208 with a LeftFrame of 4 gives
  // 200.
  d.NewWrapLimit = widest ? 0 : size.x - 2 * d.LeftFrame;
  if (vertical) {
    if (d.Handle == fshBottom)
      r.bottom = r.top + size.y;
    else
      r.top = r.bottom - size.y;
    r.right = r.left + size.x;
  } else {
    if (d.Handle == fshRight)
      r.right = r.left + size.x;
    else
      r.left = r.right - size.x;
    r.bottom = r.top + size.y;
  }
  d.ZoneOff = !EqualRect(&r, &origRect);
}

void TTBCustomToolbar::ResizeTrackAccept() {
  // Without any tracking the limit is still the present one, and SetFloatRightX then does nothing.
  if (sizeData_) SetFloatRightX(sizeData_->NewWrapLimit);
}

void TTBCustomToolbar::ResizeEnd() {
  delete sizeData_;
  sizeData_ = nullptr;
}

void TTBCustomToolbar::LoadSavedPosition(const TTBReadPositionData& data) {
  TTBCustomDockableWindow::LoadSavedPosition(data);
  // A missing entry reads as 0, no wrapping; the name must match the one StoreSavedPosition
  // writes.
  if (data.ReadIntProc) SetFloatRightX(data.ReadIntProc(Name(), "FloatRightX", 0, data.ExtraData));
}

void TTBCustomToolbar::StoreSavedPosition(const TTBWritePositionData& data) {
  TTBCustomDockableWindow::StoreSavedPosition(data);
  if (data.WriteIntProc) data.WriteIntProc(Name(), "FloatRightX", floatRightX_, data.ExtraData);
}

}  // namespace kelnor
