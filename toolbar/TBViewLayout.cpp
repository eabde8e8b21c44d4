// Where every viewer of a view goes: which are shown, their sizes, rows and
// wrapping, separators at row ends, right alignment, the chevron that
// replaces what does not fit, scroll arrows of tall popups and the
// positions of hosted controls.
#include <algorithm>

#include "framework/base/Guards.h"
#include "toolbar/TBView.h"

namespace kelnor {

namespace {

// The height kept free at an end of a scrolling popup while its arrow shows; viewers reaching into
// that strip are hidden.
constexpr int kScrollArrow = 19;

// The working result for one viewer, at the same index as the viewer in the view's list. The
// phases pass their decisions on through these records, and the viewers get them only at the end,
// when the run applies.
struct TRecord {
  RECT r{};
  bool show = false, overflowed = false, rowBreak = false, scrolledOut = false, sameWidth = false;
  int Width() const { return r.right - r.left; }
  int Height() const { return r.bottom - r.top; }
};

bool IsSeparator(TTBItemViewer* v) { return (v->ShownItem()->ItemStyle() & isfSeparator) != 0; }

// Moves the rectangle so that its top left corner is at x, y; the size stays.
void MoveTo(RECT& r, int x, int y) { OffsetRect(&r, x - r.left, y - r.top); }

// One run of the layout.
class TLayout {
 public:
  TLayout(TTBView* view, const std::vector<TTBItemViewer*>& viewers, std::vector<TRecord>& recs,
          TTBViewDirection dir, int wrapLimit, POINT& totalSize, int& lineCount, const RECT& margins)
      : view_(view), v_(viewers), rec_(recs), dir_(dir), wrap_(wrapLimit), total_(totalSize), lines_(lineCount),
        m_(margins) {}

  // The extent along the run of the row: height for a vertical layout, width for both horizontal
  // and floating ones.
  int Length(int i) const { return dir_ == vdVertical ? rec_[i].Height() : rec_[i].Width(); }
  bool ToolbarLike() const { return view_->IsToolbar; }

  // How much room the group beginning at start needs before the next shown separator; hidden
  // viewers count nothing. PlaceViewer uses it to decide whether a group still fits after its
  // separator.
  int LengthUntilSeparator(int start) const {
    int sum = 0;
    for (int i = start; i < static_cast<int>(v_.size()); ++i) {
      if (!rec_[i].show) continue;
      if (IsSeparator(v_[i])) break;
      sum += Length(i);
    }
    return sum;
  }

  // Puts viewer i at the current position, first starting a new row if it has to. The caller then
  // advances x_ or y_ by the viewer's size, unless separatorAdvanced_ says that was done here.
  void PlaceViewer(int i) {
    TRecord& r = rec_[i];
    if (rowStart_ < 0) {
      rowStart_ = i;
      rowW_ = rowH_ = 0;
    }
    bool separatorBreak = false;
    const int pos = dir_ == vdVertical ? y_ : x_;
    // A wrap_ of 0 means no wrapping, and a viewer at position 0 stays there however long it is,
    // since a new row would give it no more room.
    if (wrap_ > 0 && pos > 0) {
      const int end = pos + Length(i);
      if (IsSeparator(v_[i])) {
        const bool noBreak = (v_[i]->ShownItem()->ItemStyle() & isfNoLineBreak) != 0;
        // A separator breaks the row when it and the group behind it would pass the limit: at
        // position 60 with a length of 6, a group of 40 and a limit of 100, 106 is too much. Once
        // a group has been split across rows, the next separator breaks in any case, unless its
        // item has isfNoLineBreak.
        if (wrappedMidGroup_ ? !noBreak : end + LengthUntilSeparator(i + 1) > wrap_) separatorBreak = true;
      }
      if (separatorBreak) {
        didWrap_ = true;
        ++lines_;
        // The new row starts past the old row's breadth, which must be added before CloseRow sets
        // it to 0.
        if (dir_ == vdVertical) {
          y_ = 0;
          x_ += rowW_;
        } else {
          x_ = 0;
          y_ += rowH_;
        }
        // The separator belongs to neither row: the old one ends before it and the next starts
        // after it. It becomes a strip 6 thick with no length; StretchRowBreaks gives it one on
        // toolbars.
        CloseRow(i - 1, false);
        rowStart_ = i + 1;
        rowW_ = rowH_ = 0;
        if (dir_ == vdVertical)
          r.r = RECT{0, 0, 6, 0};
        else
          r.r = RECT{0, 0, 0, 6};
        r.rowBreak = true;
      } else if (end > wrap_) {
        didWrap_ = true;
        ++lines_;
        if (dir_ == vdVertical) {
          y_ = m_.top;
          x_ += rowW_;
        } else {
          x_ = m_.left;
          y_ += rowH_;
        }
        wrappedMidGroup_ = true;
        CloseRow(i - 1, false);
        rowStart_ = i;
        rowW_ = rowH_ = 0;
      }
    }
    // A separator that became a strip must not add to the breadth of the row that follows it.
    if (!separatorBreak) {
      rowW_ = std::max(rowW_, r.Width());
      rowH_ = std::max(rowH_, r.Height());
    }
    MoveTo(r.r, std::max(x_, 0), std::max(y_, 0));
    // Steps over the strip: after a row 22 high at y 0, the strip takes 22 to 28 and the next row
    // starts at 28. The new row begins a new group, so the split state is cleared.
    if (separatorBreak) {
      if (dir_ == vdVertical) {
        y_ = m_.top;
        x_ += 6;
      } else {
        x_ = m_.left;
        y_ += 6;
      }
      wrappedMidGroup_ = false;
      separatorAdvanced_ = true;
    }
  }

  // Finishes the row from rowStart_ to last, once its breadth is known: aligns viewers across the
  // row, stretches separators and moves right-aligned viewers to the far end. Without an open row
  // it does nothing.
  void CloseRow(int last, bool final) {
    if (rowStart_ < 0) return;
    // A wrapped view takes the whole limit along its direction, even if each row is shorter.
    // Floating views and a chevron's view keep the size of their content.
    if (didWrap_ && !view_->ChevronSourceView) {
      if (dir_ == vdHorizontal) total_.x = std::max<int>(total_.x, wrap_);
      if (dir_ == vdVertical) total_.y = std::max<int>(total_.y, wrap_);
    }
    int firstRight = -1, lastShown = -1;
    int crossW = rowW_, crossH = rowH_;
    // A toolbar with a single row aligns within the total size, which may exceed the row: the size
    // the caller passed in counts as a minimum. With a total height of 30, a button 22 high moves
    // down by 4.
    if (ToolbarLike() && final && !didWrap_ && dir_ != vdFloating) {
      crossW = total_.x;
      crossH = total_.y;
    }
    for (int i = rowStart_; i <= last && i < static_cast<int>(v_.size()); ++i) {
      TRecord& r = rec_[i];
      if (!r.show || r.rowBreak) continue;
      lastShown = i;
      if (firstRight < 0 && (v_[i]->ShownItem()->ItemStyle() & isfRightAlign)) firstRight = i;
      if (ToolbarLike()) {
        if (dir_ == vdVertical) {
          // Separators reach across the whole row, other viewers are centred in it.
          if (IsSeparator(v_[i]))
            r.r.right = r.r.left + crossW;
          else
            OffsetRect(&r.r, (crossW - r.Width()) / 2, 0);
        } else {
          if (IsSeparator(v_[i]))
            r.r.bottom = r.r.top + crossH;
          else
            OffsetRect(&r.r, 0, (crossH - r.Height()) / 2);
        }
      } else if (!v_[i]->IsToolbarStyle()) {
        // Menu items all get the width of the widest one in the column.
        r.r.right = r.r.left + rowW_;
      }
    }
    // Right alignment moves the first right-aligned viewer and everything shown after it by the
    // free space. With limit and content at 200 and the last viewer ending at 150, they move by
    // 50. With a wrap_ of 0 the free space is never positive, so nothing moves.
    if (firstRight >= 0 && lastShown >= 0) {
      const int content = dir_ == vdVertical ? total_.y : total_.x;
      const int farEdge = dir_ == vdVertical ? rec_[lastShown].r.bottom : rec_[lastShown].r.right;
      const int free = std::min(wrap_, content) - farEdge;
      if (free > 0)
        for (int i = firstRight; i <= last; ++i)
          if (rec_[i].show) OffsetRect(&rec_[i].r, dir_ == vdVertical ? 0 : free, dir_ == vdVertical ? free : 0);
    }
    // Marks that no row is open, so that the next PlaceViewer starts one.
    rowStart_ = -1;
    rowW_ = rowH_ = 0;
  }

  // The position of the next viewer; Place sets and advances it from outside.
  int x_ = 0, y_ = 0;
  int rowStart_ = -1, rowW_ = 0, rowH_ = 0;
  // didWrap_ holds for the rest of the run, wrappedMidGroup_ until the next separator break, and
  // separatorAdvanced_ for one viewer, as Place clears it before each call.
  bool didWrap_ = false, wrappedMidGroup_ = false, separatorAdvanced_ = false;

 private:
  TTBView* view_;
  const std::vector<TTBItemViewer*>& v_;
  std::vector<TRecord>& rec_;
  TTBViewDirection dir_;
  int wrap_;
  POINT& total_;
  int& lines_;
  RECT m_;
};

}  // namespace

// One run of LayoutViewers, phase by phase: which viewers show, their
// sizes, the chevron's share, their places, and what that means for scroll
// arrows, hosted controls and the viewers themselves.
class TViewLayoutPass {
 public:
  // The records are sized once, here, so the view's list must keep its length during the run;
  // replacing a viewer in its place is fine.
  TViewLayoutPass(TTBView* view, bool apply, TTBViewDirection direction, POINT& naturalSize, POINT& totalSize,
                  int& lineCount)
      : view_(view), apply_(apply), direction_(direction), vs_(view->viewers_), n_(view->ViewerCount()),
        rec_(static_cast<size_t>(n_)), natural_(naturalSize), total_(totalSize), lines_(lineCount) {}

  // Runs the phases in an order they depend on: sizes before the chevron decides what to hide,
  // places before scrolling, and scrolling before hosted controls move. Returns true only when the
  // run applies and some viewer changed.
  bool Run(int wrapLimit, int chevronLimit, int chevronRoom) {
    lines_ = 1;
    chevronItem_ = view_->FindChevronItem();
    // Code called while measuring may read the view's direction, so it holds the one being laid
    // out for the length of the run, even if that is only a trial.
    const TTBViewDirection savedDirection = view_->Direction;
    view_->Direction = direction_;
    auto restore = ScopeExit([&] { view_->Direction = savedDirection; });
    // Measuring text needs a device context, and no painting is going on, so the screen's is
    // borrowed. The canvas lets go of it before it is released.
    HDC screen = GetDC(nullptr);
    canvas_.SetHandle(screen);
    auto release = ScopeExit([&] {
      canvas_.SetHandle(nullptr);
      ReleaseDC(nullptr, screen);
    });
    font_ = view_->ResolveFont();
    if (font_) canvas_.SetFont(font_);

    ChooseShown();
    HideTrailingSeparators();
    Measure();
    SumNaturalLength();
    // The chevron's own room comes off the limit: with a natural length of 300, a limit of 250 and
    // a room of 12, viewers are hidden until the rest fits in 238.
    if (chevronItem_ && chevronLimit >= 1 && naturalLength_ > chevronLimit) HideForChevron(chevronLimit - chevronRoom);
    NaturalBreadth();
    Place(wrapLimit);
    MirrorVerticalColumns();
    ScrollTallPopup();
    if (apply_) PlaceHostedControls();
    StretchRowBreaks();
    if (chevronRan_) PlaceChevron(chevronRoom);
    const bool changed = apply_ && ApplyToViewers();
    KeepAMinimumSize();
    return changed;
  }

 private:
  int Length(int i) const { return direction_ == vdVertical ? rec_[i].Height() : rec_[i].Width(); }

  // Which viewers show: visible items, hosted controls on the host, no
  // separator after a separator; a chevron's view shows only what its
  // source view could not.
  void ChooseShown() {
    // Starting as if after a separator drops a separator at the front.
    bool prevWasSeparator = true;
    for (int i = 0; i < n_; ++i) {
      TTBItemViewer* v = vs_[i];
      TTBCustomItem* it = v->ShownItem();
      // The chevron takes no part in the phases that follow; PlaceChevron shows it once it is
      // needed.
      if (chevronItem_ && it == chevronItem_) continue;
      if (TTBView* source = view_->ChevronSourceView) {
        if (dynamic_cast<TTBControlItem*>(it)) continue;
        // Overflowed is a result of the source's layout, so that layout has to be current before
        // it is read. Viewer i here stands for viewer i + LeadingInternal there.
        source->ValidatePositions();
        const int si = i + source->LeadingInternal;
        TTBItemViewer* src = si < source->ViewerCount() ? source->ViewerAt(si) : nullptr;
        // Separators pass for now, to keep the groups apart; surplus ones fall to the checks below
        // and to HideTrailingSeparators.
        if (!((src && src->Overflowed) || (it->ItemStyle() & isfSeparator))) continue;
      }
      if (auto* ci = dynamic_cast<TTBControlItem*>(it)) {
        TControl* c = ci->Control();
        if (c && view_->hostWindow_ && c->Parent() == view_->hostWindow_ &&
            (c->Visible() || (c->ComponentState() & csDesigning))) {
          rec_[i].show = true;
          prevWasSeparator = false;
        }
        continue;
      }
      // The contents of an embedded group have viewers of their own, so the group item itself
      // shows only at design time.
      if ((it->ItemStyle() & isfEmbeddedGroup) && !view_->DesignMode) continue;
      if (!it->Visible()) continue;
      const bool sep = (it->ItemStyle() & isfSeparator) != 0;
      if (sep && prevWasSeparator) continue;
      rec_[i].show = true;
      prevWasSeparator = sep;
    }
  }

  // Walks back from the end to the last shown viewer that is no separator. It also runs after the
  // chevron has hidden viewers, which can bare a separator again.
  void HideTrailingSeparators() {
    for (int i = n_ - 1; i >= 0; --i) {
      if (!rec_[i].show) continue;
      if (!IsSeparator(vs_[i])) break;
      rec_[i].show = false;
    }
  }

  // The size of each shown viewer (a viewer whose item wants another kind
  // is made anew first, or measured as a stand-in when nothing is applied);
  // viewers that share the widest width get it.
  void Measure() {
    int widest = 0;
    for (int i = 0; i < n_; ++i) {
      if (!rec_[i].show) continue;
      TTBItemViewer* v = vs_[i];
      TTBCustomItem* it = v->ShownItem();
      int w = 0, h = 0;
      if (auto* ci = dynamic_cast<TTBControlItem*>(it)) {
        // ChooseShown lets a control item through only if it has a control, so there is no null
        // check here.
        w = ci->Control()->Width();
        h = ci->Control()->Height();
      } else {
        // The style is set anew for each item, or the bold of a default item would carry over to
        // the next.
        canvas_.Font()->SetStyle(font_ ? font_->Style() : 0);
        if (it->ResolvedOptions() & tboDefault) canvas_.Font()->SetStyle(canvas_.Font()->Style() | fsBold);
        if (it->NeedsViewerRecreate(v)) {
          // An applying run puts the new viewer into the view; a trial run measures a temporary
          // one and deletes it, leaving the view's list alone.
          if (apply_) {
            TTBItemViewer* nv = it->ViewerClass(view_)(view_, it, v->NestLevel);
            view_->ReplaceViewer(v, nv);
            v = nv;
            view_->MeasureViewer(v, &canvas_, w, h);
          } else {
            TTBItemViewer* tmp = it->ViewerClass(view_)(view_, it, v->NestLevel);
            view_->MeasureViewer(tmp, &canvas_, w, h);
            delete tmp;
          }
        } else {
          view_->MeasureViewer(v, &canvas_, w, h);
        }
        if (v->SharesWidestWidth()) {
          rec_[i].sameWidth = true;
          widest = std::max(widest, w);
        }
      }
      rec_[i].r = RECT{0, 0, w, h};
    }
    // A second pass, as the widest is known only after all are measured: widths of 80, 120 and 95
    // all become 120.
    for (int i = 0; i < n_; ++i)
      if (rec_[i].sameWidth) rec_[i].r.right = rec_[i].r.left + widest;
  }

  // The length along the direction of everything shown.
  void SumNaturalLength() {
    // The natural length is taken before the chevron hides anything, so it tells the caller what
    // the whole content would need.
    natural_ = POINT{0, 0};
    naturalLength_ = 0;
    for (int i = 0; i < n_; ++i)
      if (rec_[i].show) naturalLength_ += Length(i);
    if (direction_ == vdVertical)
      natural_.y = naturalLength_;
    else
      natural_.x = naturalLength_;
  }

  // Hides viewers, the least important first, until the rest fits beside
  // the chevron; separators left at an end or doubled go too.
  void HideForChevron(int available) {
    // Each round hides one viewer and then tidies the separators. With lengths 80, 80, 6, 80 and
    // 165 available, the last viewer goes first (246 to 166), then the separator now at the end
    // (160).
    chevronRan_ = true;
    available_ = available;
    int total = naturalLength_;
    // Without a priority order the viewers go from the end of the list.
    const std::vector<TTBItemViewer*>& order = view_->priorityOrder_ ? *view_->priorityOrder_ : vs_;
    while (total > available) {
      int nonSeparators = 0;
      int lastShown = -1;
      for (int i = 0; i < n_; ++i)
        if (rec_[i].show) {
          lastShown = i;
          if (!IsSeparator(vs_[i])) ++nonSeparators;
        }
      // At least one viewer that is no separator stays, even if it does not fit.
      if (nonSeparators < 2) break;
      if (IsSeparator(vs_[lastShown])) {
        rec_[lastShown].show = false;
        total -= Length(lastShown);
      } else {
        int victim = -1;
        for (auto it = order.rbegin(); it != order.rend(); ++it) {
          const int i = view_->IndexOfViewer(*it);
          if (i >= 0 && rec_[i].show && !IsSeparator(vs_[i])) {
            victim = i;
            break;
          }
        }
        if (victim < 0) break;
        rec_[victim].show = false;
        // This mark is what the chevron's view looks for in ChooseShown when it picks the viewers
        // to show.
        rec_[victim].overflowed = true;
        total -= Length(victim);
        if (!dynamic_cast<TTBControlItem*>(vs_[victim]->ShownItem())) hidNonControl_ = true;
      }
      // Hiding a viewer can leave a separator at the front or two in a row; their lengths come off
      // the total too, which may save the next viewer.
      bool prevSep = true;
      for (int i = 0; i < n_; ++i) {
        if (!rec_[i].show) continue;
        const bool sep = IsSeparator(vs_[i]);
        if (sep && prevSep) {
          rec_[i].show = false;
          total -= Length(i);
          continue;
        }
        prevSep = sep;
      }
    }
    HideTrailingSeparators();
  }

  // The size across the direction: the largest shown viewer.
  void NaturalBreadth() {
    for (int i = 0; i < n_; ++i)
      if (rec_[i].show) {
        if (direction_ == vdVertical)
          natural_.x = std::max<int>(natural_.x, rec_[i].Width());
        else
          natural_.y = std::max<int>(natural_.y, rec_[i].Height());
      }
  }

  // Rows and places inside the margins, wrapping at the limit; toolbar-sized
  // viewers run along the row, menu items one under another.
  void Place(int wrapLimit) {
    RECT margins{};
    view_->QueryMargins(direction_, margins);
    // The limit stays at 1 or more, because 0 would turn wrapping off.
    if (wrapLimit > 0) wrapLimit = std::max(1, wrapLimit - static_cast<int>(margins.right));
    TLayout lay(view_, vs_, rec_, direction_, wrapLimit, total_, lines_, margins);
    lay.x_ = margins.left;
    lay.y_ = margins.top;
    bool prevWasToolbarStyle = view_->IsToolbar;
    for (int i = 0; i < n_; ++i) {
      if (!rec_[i].show) continue;
      TTBItemViewer* v = vs_[i];
      const bool toolbarStyled = view_->IsToolbar || (v->ShownItem()->ResolvedOptions() & tboToolbarSize);
      // Where menu items follow toolbar-sized ones, they start at the left margin below everything
      // placed so far.
      if (prevWasToolbarStyle && !toolbarStyled) {
        lay.x_ = margins.left;
        lay.y_ = total_.y;
      }
      prevWasToolbarStyle = toolbarStyled;
      lay.separatorAdvanced_ = false;
      lay.PlaceViewer(i);
      if (!lay.separatorAdvanced_) {
        if (toolbarStyled && direction_ != vdVertical)
          lay.x_ += rec_[i].Width();
        else
          lay.y_ += rec_[i].Height();
      }
      // The total covers the far edges without the right and bottom margins; these are added after
      // the last row is closed, so that CloseRow aligns within the content alone.
      total_.x = std::max<int>(total_.x, rec_[i].r.right);
      total_.y = std::max<int>(total_.y, rec_[i].r.bottom);
    }
    if (n_ > 0) lay.CloseRow(n_ - 1, true);
    total_.x += margins.right;
    total_.y += margins.bottom;
  }

  // Vertical toolbars: the first column is the rightmost.
  void MirrorVerticalColumns() {
    if (direction_ != vdVertical) return;
    for (int i = 0; i < n_; ++i)
      if (rec_[i].show) {
        // Needs the final total width: in a total of 100, a column from 0 to 30 moves to 70 to
        // 100.
        const int l = rec_[i].r.left;
        rec_[i].r.left = total_.x - rec_[i].r.right;
        rec_[i].r.right = total_.x - l;
      }
  }

  // A popup taller than its limit scrolls: viewers move by the scroll
  // position, and those not wholly between the arrows are hidden.
  void ScrollTallPopup() {
    const int limit = view_->HeightLimit;
    // Content that fits resets the scroll position, so an earlier one does not linger.
    if (!(limit > 0 && total_.y > limit)) {
      view_->ScrollPos = 0;
      view_->UpArrowShown = view_->DownArrowShown = false;
      return;
    }
    // With a height of 500 and a limit of 300 the position can run from 0 to 200. At 50 both
    // arrows show and viewers must lie within 19 to 281; one at 60 to 82 moves to 10 to 32 and is
    // hidden.
    view_->ScrollPos = std::clamp<int>(view_->ScrollPos, 0, total_.y - limit);
    view_->UpArrowShown = view_->ScrollPos > 0;
    view_->DownArrowShown = view_->ScrollPos < total_.y - limit;
    for (int i = 0; i < n_; ++i) {
      // Viewers that were never measured have empty rectangles and stay at the origin.
      if (IsRectEmpty(&rec_[i].r)) continue;
      OffsetRect(&rec_[i].r, 0, -view_->ScrollPos);
      if (!rec_[i].show) continue;
      const int top = view_->UpArrowShown ? kScrollArrow : 0;
      const int bottom = view_->DownArrowShown ? limit - kScrollArrow : limit;
      if (rec_[i].r.top < top || rec_[i].r.bottom > bottom) {
        rec_[i].show = false;
        rec_[i].scrolledOut = true;
      }
    }
    total_.y = limit;
  }

  // Runs before ApplyToViewers, so Bounds still holds the previous layout here. A control is moved
  // only if its viewer's place changed or it is not where it belongs.
  void PlaceHostedControls() {
    for (int i = 0; i < n_; ++i) {
      auto* ci = dynamic_cast<TTBControlItem*>(vs_[i]->ShownItem());
      if (!ci || !ci->Control()) continue;
      TControl* c = ci->Control();
      if (rec_[i].show) {
        const RECT& r = rec_[i].r;
        if (!EqualRect(&r, &vs_[i]->Bounds) || c->Left() != r.left || c->Top() != r.top ||
            c->Width() != r.right - r.left || c->Height() != r.bottom - r.top)
          c->SetBounds(r.left, r.top, r.right - r.left, r.bottom - r.top);
      } else if ((rec_[i].overflowed || rec_[i].scrolledOut) && view_->hostWindow_) {
        // Just outside the visible area, so it cannot be reached.
        c->SetBounds(view_->hostWindow_->ClientWidth(), view_->hostWindow_->ClientHeight(), c->Width(), c->Height());
      }
    }
  }

  // Row-break separators of a toolbar span the content.
  void StretchRowBreaks() {
    if (!view_->IsToolbar) return;
    for (int i = 0; i < n_; ++i)
      if (rec_[i].show && rec_[i].rowBreak) {
        if (direction_ == vdVertical)
          rec_[i].r.bottom = total_.y;
        else
          rec_[i].r.right = total_.x;
      }
  }

  // The chevron, the last viewer, after the content or the room it kept;
  // enabled only when it holds more than hosted controls.
  void PlaceChevron(int chevronRoom) {
    if (apply_) chevronItem_->SetEnabled(hidNonControl_);
    const int content = direction_ == vdVertical ? total_.y : total_.x;
    // With 238 available, content of 230 and a room of 12, the chevron takes 238 to 250, the very
    // end of the limit. Longer content pushes it further on.
    const int p = std::max(available_, content);
    const int last = n_ - 1;
    if (last < 0) return;
    rec_[last].show = true;
    if (direction_ == vdVertical)
      rec_[last].r = RECT{0, p, total_.x, p + chevronRoom};
    else
      rec_[last].r = RECT{p, 0, p + chevronRoom, total_.y};
  }

  // Stores the outcome in the viewers; true when any of them changed.
  bool ApplyToViewers() {
    bool changed = false;
    for (int i = 0; i < n_; ++i) {
      TTBItemViewer* v = vs_[i];
      // A row break that scrolled out of view does not count as one.
      const bool rowBreak = rec_[i].rowBreak && rec_[i].show;
      // The comparison comes before the assignments, as the viewer still holds the last layout
      // here.
      if (!EqualRect(&v->Bounds, &rec_[i].r) || v->Placed != rec_[i].show ||
          ((v->ViewerFlags & vfRowBreak) != 0) != rowBreak)
        changed = true;
      v->Bounds = rec_[i].r;
      v->Placed = rec_[i].show;
      v->Overflowed = rec_[i].overflowed;
      v->ScrolledOut = rec_[i].scrolledOut;
      if (rowBreak)
        v->ViewerFlags |= vfRowBreak;
      else
        v->ViewerFlags &= static_cast<unsigned char>(~vfRowBreak);
    }
    return changed;
  }

  // An empty view still has a size.
  void KeepAMinimumSize() {
    // One zero side is enough to count as empty; both natural sides are then replaced, while the
    // total is only raised.
    if (natural_.x != 0 && natural_.y != 0) return;
    natural_ = POINT{23, 22};
    total_.x = std::max<int>(total_.x, 23);
    total_.y = std::max<int>(total_.y, 22);
  }

  TTBView* view_;
  bool apply_;
  TTBViewDirection direction_;
  std::vector<TTBItemViewer*>& vs_;
  int n_;
  // Must stay declared after n_, since members are initialised in the order of declaration and n_
  // gives the size.
  std::vector<TRecord> rec_;
  POINT& natural_;
  // Never reset in the run, so the caller's value on entry is the least size of the result.
  POINT& total_;
  int& lines_;
  TTBCustomItem* chevronItem_ = nullptr;
  TCanvas canvas_;
  TFont* font_ = nullptr;
  int naturalLength_ = 0;
  bool chevronRan_ = false, hidNonControl_ = false;
  int available_ = 0;
};

// With apply false this is a trial: the sizes and line count come back, but viewers and hosted
// controls keep their places. totalSize is read as well as written, so callers must set it first.
bool TTBView::LayoutViewers(bool apply, TTBViewDirection direction, int wrapLimit, int chevronLimit,
                            int chevronRoom, POINT& naturalSize, POINT& totalSize, int& lineCount) {
  return TViewLayoutPass(this, apply, direction, naturalSize, totalSize, lineCount)
      .Run(wrapLimit, chevronLimit, chevronRoom);
}

}  // namespace kelnor
