// Where every viewer of a view goes: which are shown, their sizes, rows and
// wrapping, separators at row ends, right alignment, the chevron that
// replaces what does not fit, scroll arrows of tall popups and the
// positions of hosted controls.
#include <algorithm>

#include "framework/base/Guards.h"
#include "toolbar/TBView.h"

namespace kelnor {

namespace {

constexpr int kScrollArrow = 19;

struct TRecord {
  RECT r{};
  bool show = false, overflowed = false, rowBreak = false, scrolledOut = false, sameWidth = false;
  int Width() const { return r.right - r.left; }
  int Height() const { return r.bottom - r.top; }
};

bool IsSeparator(TTBItemViewer* v) { return (v->ShownItem()->ItemStyle() & isfSeparator) != 0; }

void MoveTo(RECT& r, int x, int y) { OffsetRect(&r, x - r.left, y - r.top); }

// One run of the layout.
class TLayout {
 public:
  TLayout(TTBView* view, const std::vector<TTBItemViewer*>& viewers, std::vector<TRecord>& recs,
          TTBViewDirection dir, int wrapLimit, POINT& totalSize, int& lineCount, const RECT& margins)
      : view_(view), v_(viewers), rec_(recs), dir_(dir), wrap_(wrapLimit), total_(totalSize), lines_(lineCount),
        m_(margins) {}

  int Length(int i) const { return dir_ == vdVertical ? rec_[i].Height() : rec_[i].Width(); }
  bool ToolbarLike() const { return view_->IsToolbar; }

  int LengthUntilSeparator(int start) const {
    int sum = 0;
    for (int i = start; i < static_cast<int>(v_.size()); ++i) {
      if (!rec_[i].show) continue;
      if (IsSeparator(v_[i])) break;
      sum += Length(i);
    }
    return sum;
  }

  void PlaceViewer(int i) {
    TRecord& r = rec_[i];
    if (rowStart_ < 0) {
      rowStart_ = i;
      rowW_ = rowH_ = 0;
    }
    bool separatorBreak = false;
    const int pos = dir_ == vdVertical ? y_ : x_;
    if (wrap_ > 0 && pos > 0) {
      const int end = pos + Length(i);
      if (IsSeparator(v_[i])) {
        const bool noBreak = (v_[i]->ShownItem()->ItemStyle() & isfNoLineBreak) != 0;
        if (wrappedMidGroup_ ? !noBreak : end + LengthUntilSeparator(i + 1) > wrap_) separatorBreak = true;
      }
      if (separatorBreak) {
        didWrap_ = true;
        ++lines_;
        if (dir_ == vdVertical) {
          y_ = 0;
          x_ += rowW_;
        } else {
          x_ = 0;
          y_ += rowH_;
        }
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
    if (!separatorBreak) {
      rowW_ = std::max(rowW_, r.Width());
      rowH_ = std::max(rowH_, r.Height());
    }
    MoveTo(r.r, std::max(x_, 0), std::max(y_, 0));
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

  void CloseRow(int last, bool final) {
    if (rowStart_ < 0) return;
    if (didWrap_ && !view_->ChevronSourceView) {
      if (dir_ == vdHorizontal) total_.x = std::max<int>(total_.x, wrap_);
      if (dir_ == vdVertical) total_.y = std::max<int>(total_.y, wrap_);
    }
    int firstRight = -1, lastShown = -1;
    int crossW = rowW_, crossH = rowH_;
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
        r.r.right = r.r.left + rowW_;
      }
    }
    if (firstRight >= 0 && lastShown >= 0) {
      const int content = dir_ == vdVertical ? total_.y : total_.x;
      const int farEdge = dir_ == vdVertical ? rec_[lastShown].r.bottom : rec_[lastShown].r.right;
      const int free = std::min(wrap_, content) - farEdge;
      if (free > 0)
        for (int i = firstRight; i <= last; ++i)
          if (rec_[i].show) OffsetRect(&rec_[i].r, dir_ == vdVertical ? 0 : free, dir_ == vdVertical ? free : 0);
    }
    rowStart_ = -1;
    rowW_ = rowH_ = 0;
  }

  int x_ = 0, y_ = 0;
  int rowStart_ = -1, rowW_ = 0, rowH_ = 0;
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

bool TTBView::LayoutViewers(bool apply, TTBViewDirection direction, int wrapLimit, int chevronLimit,
                            int chevronRoom, POINT& naturalSize, POINT& totalSize, int& lineCount) {
  // 1. Setup.
  lineCount = 1;
  TTBCustomItem* chevronItem = FindChevronItem();
  const TTBViewDirection savedDirection = Direction;
  Direction = direction;
  auto restore = ScopeExit([&] { Direction = savedDirection; });
  HDC screen = GetDC(nullptr);
  TCanvas canvas;
  canvas.SetHandle(screen);
  auto release = ScopeExit([&] {
    canvas.SetHandle(nullptr);
    ReleaseDC(nullptr, screen);
  });
  TFont* font = ResolveFont();
  if (font) canvas.SetFont(font);

  const int n = ViewerCount();
  std::vector<TRecord> rec(static_cast<size_t>(n));
  std::vector<TTBItemViewer*>& vs = viewers_;

  // 2. Visibility.
  bool prevWasSeparator = true;
  for (int i = 0; i < n; ++i) {
    TTBItemViewer* v = vs[i];
    TTBCustomItem* it = v->ShownItem();
    if (chevronItem && it == chevronItem) continue;
    if (ChevronSourceView) {
      if (dynamic_cast<TTBControlItem*>(it)) continue;
      ChevronSourceView->ValidatePositions();
      const int si = i + ChevronSourceView->LeadingInternal;
      TTBItemViewer* src = si < ChevronSourceView->ViewerCount() ? ChevronSourceView->ViewerAt(si) : nullptr;
      if (!((src && src->Overflowed) || (it->ItemStyle() & isfSeparator))) continue;
    }
    if (auto* ci = dynamic_cast<TTBControlItem*>(it)) {
      TControl* c = ci->Control();
      if (c && hostWindow_ && c->Parent() == hostWindow_ &&
          (c->Visible() || (c->ComponentState() & csDesigning))) {
        rec[i].show = true;
        prevWasSeparator = false;
      }
      continue;
    }
    if ((it->ItemStyle() & isfEmbeddedGroup) && !DesignMode) continue;
    if (!it->Visible()) continue;
    const bool sep = (it->ItemStyle() & isfSeparator) != 0;
    if (sep && prevWasSeparator) continue;
    rec[i].show = true;
    prevWasSeparator = sep;
  }
  // 3. Trailing separators.
  auto hideTrailingSeparators = [&] {
    for (int i = n - 1; i >= 0; --i) {
      if (!rec[i].show) continue;
      if (!IsSeparator(vs[i])) break;
      rec[i].show = false;
    }
  };
  hideTrailingSeparators();

  // 4. Measuring.
  int widest = 0;
  for (int i = 0; i < n; ++i) {
    if (!rec[i].show) continue;
    TTBItemViewer* v = vs[i];
    TTBCustomItem* it = v->ShownItem();
    int w = 0, h = 0;
    if (auto* ci = dynamic_cast<TTBControlItem*>(it)) {
      w = ci->Control()->Width();
      h = ci->Control()->Height();
    } else {
      canvas.Font()->SetStyle(font ? font->Style() : 0);
      if (it->ResolvedOptions() & tboDefault) canvas.Font()->SetStyle(canvas.Font()->Style() | fsBold);
      if (it->NeedsViewerRecreate(v)) {
        if (apply) {
          TTBItemViewer* nv = it->ViewerClass(this)(this, it, v->NestLevel);
          ReplaceViewer(v, nv);
          v = nv;
          MeasureViewer(v, &canvas, w, h);
        } else {
          TTBItemViewer* tmp = it->ViewerClass(this)(this, it, v->NestLevel);
          MeasureViewer(tmp, &canvas, w, h);
          delete tmp;
        }
      } else {
        MeasureViewer(v, &canvas, w, h);
      }
      if (v->SharesWidestWidth()) {
        rec[i].sameWidth = true;
        widest = std::max(widest, w);
      }
    }
    rec[i].r = RECT{0, 0, w, h};
  }

  // 5. Length along the direction.
  naturalSize = POINT{0, 0};
  int total = 0;
  auto length = [&](int i) { return direction == vdVertical ? rec[i].Height() : rec[i].Width(); };
  for (int i = 0; i < n; ++i) {
    if (rec[i].sameWidth) rec[i].r.right = rec[i].r.left + widest;
    if (rec[i].show) total += length(i);
  }
  if (direction == vdVertical)
    naturalSize.y = total;
  else
    naturalSize.x = total;

  // 6. Chevron.
  const bool chevronRan = chevronItem && chevronLimit >= 1 && total > chevronLimit;
  int available = 0;
  bool hidNonControl = false;
  if (chevronRan) {
    available = chevronLimit - chevronRoom;
    const std::vector<TTBItemViewer*>& order = priorityOrder_ ? *priorityOrder_ : vs;
    while (total > available) {
      int nonSeparators = 0;
      int lastShown = -1;
      for (int i = 0; i < n; ++i)
        if (rec[i].show) {
          lastShown = i;
          if (!IsSeparator(vs[i])) ++nonSeparators;
        }
      if (nonSeparators < 2) break;
      if (IsSeparator(vs[lastShown])) {
        rec[lastShown].show = false;
        total -= length(lastShown);
      } else {
        int victim = -1;
        for (auto it = order.rbegin(); it != order.rend(); ++it) {
          const int i = IndexOfViewer(*it);
          if (i >= 0 && rec[i].show && !IsSeparator(vs[i])) {
            victim = i;
            break;
          }
        }
        if (victim < 0) break;
        rec[victim].show = false;
        rec[victim].overflowed = true;
        total -= length(victim);
        if (!dynamic_cast<TTBControlItem*>(vs[victim]->ShownItem())) hidNonControl = true;
      }
      bool prevSep = true;
      for (int i = 0; i < n; ++i) {
        if (!rec[i].show) continue;
        const bool sep = IsSeparator(vs[i]);
        if (sep && prevSep) {
          rec[i].show = false;
          total -= length(i);
          continue;
        }
        prevSep = sep;
      }
    }
    hideTrailingSeparators();
  }

  // 7. Natural size across the direction.
  for (int i = 0; i < n; ++i)
    if (rec[i].show) {
      if (direction == vdVertical)
        naturalSize.x = std::max<int>(naturalSize.x, rec[i].Width());
      else
        naturalSize.y = std::max<int>(naturalSize.y, rec[i].Height());
    }

  // 8. Margins.
  RECT margins{};
  QueryMargins(direction, margins);
  if (wrapLimit > 0) wrapLimit = std::max(1, wrapLimit - static_cast<int>(margins.right));
  TLayout lay(this, vs, rec, direction, wrapLimit, totalSize, lineCount, margins);
  lay.x_ = margins.left;
  lay.y_ = margins.top;
  bool prevWasToolbarStyle = IsToolbar;

  // 9. Placement.
  for (int i = 0; i < n; ++i) {
    if (!rec[i].show) continue;
    TTBItemViewer* v = vs[i];
    const bool toolbarStyled = IsToolbar || (v->ShownItem()->ResolvedOptions() & tboToolbarSize);
    if (prevWasToolbarStyle && !toolbarStyled) {
      lay.x_ = margins.left;
      lay.y_ = totalSize.y;
    }
    prevWasToolbarStyle = toolbarStyled;
    lay.separatorAdvanced_ = false;
    lay.PlaceViewer(i);
    if (!lay.separatorAdvanced_) {
      if (toolbarStyled && direction != vdVertical)
        lay.x_ += rec[i].Width();
      else
        lay.y_ += rec[i].Height();
    }
    totalSize.x = std::max<int>(totalSize.x, rec[i].r.right);
    totalSize.y = std::max<int>(totalSize.y, rec[i].r.bottom);
  }
  // 10. The last row.
  if (n > 0) lay.CloseRow(n - 1, true);
  // 11. Margins at the far sides.
  totalSize.x += margins.right;
  totalSize.y += margins.bottom;
  // 12. Vertical toolbars: the first column is the rightmost.
  if (direction == vdVertical)
    for (int i = 0; i < n; ++i)
      if (rec[i].show) {
        const int l = rec[i].r.left;
        rec[i].r.left = totalSize.x - rec[i].r.right;
        rec[i].r.right = totalSize.x - l;
      }
  // 13. Scrolling of tall popups.
  if (HeightLimit > 0 && totalSize.y > HeightLimit) {
    ScrollPos = std::clamp<int>(ScrollPos, 0, totalSize.y - HeightLimit);
    UpArrowShown = ScrollPos > 0;
    DownArrowShown = ScrollPos < totalSize.y - HeightLimit;
    for (int i = 0; i < n; ++i) {
      if (IsRectEmpty(&rec[i].r)) continue;
      OffsetRect(&rec[i].r, 0, -ScrollPos);
      if (!rec[i].show) continue;
      const int top = UpArrowShown ? kScrollArrow : 0;
      const int bottom = DownArrowShown ? HeightLimit - kScrollArrow : HeightLimit;
      if (rec[i].r.top < top || rec[i].r.bottom > bottom) {
        rec[i].show = false;
        rec[i].scrolledOut = true;
      }
    }
    totalSize.y = HeightLimit;
  } else {
    ScrollPos = 0;
    UpArrowShown = DownArrowShown = false;
  }
  // 14. Hosted controls.
  if (apply)
    for (int i = 0; i < n; ++i) {
      auto* ci = dynamic_cast<TTBControlItem*>(vs[i]->ShownItem());
      if (!ci || !ci->Control()) continue;
      TControl* c = ci->Control();
      if (rec[i].show) {
        const RECT& r = rec[i].r;
        if (!EqualRect(&r, &vs[i]->Bounds) || c->Left() != r.left || c->Top() != r.top ||
            c->Width() != r.right - r.left || c->Height() != r.bottom - r.top)
          c->SetBounds(r.left, r.top, r.right - r.left, r.bottom - r.top);
      } else if ((rec[i].overflowed || rec[i].scrolledOut) && hostWindow_) {
        // Just outside the visible area, so it cannot be reached.
        c->SetBounds(hostWindow_->ClientWidth(), hostWindow_->ClientHeight(), c->Width(), c->Height());
      }
    }
  // 15. Row-break separators span the content.
  if (IsToolbar)
    for (int i = 0; i < n; ++i)
      if (rec[i].show && rec[i].rowBreak) {
        if (direction == vdVertical)
          rec[i].r.bottom = totalSize.y;
        else
          rec[i].r.right = totalSize.x;
      }
  // 16. The chevron button.
  if (chevronRan) {
    if (apply) chevronItem->SetEnabled(hidNonControl);
    const int content = direction == vdVertical ? totalSize.y : totalSize.x;
    const int p = std::max(available, content);
    const int last = n - 1;
    if (last >= 0) {
      rec[last].show = true;
      if (direction == vdVertical)
        rec[last].r = RECT{0, p, totalSize.x, p + chevronRoom};
      else
        rec[last].r = RECT{p, 0, p + chevronRoom, totalSize.y};
    }
  }
  // 17. Apply.
  bool changed = false;
  if (apply)
    for (int i = 0; i < n; ++i) {
      TTBItemViewer* v = vs[i];
      const bool rowBreak = rec[i].rowBreak && rec[i].show;
      if (!EqualRect(&v->Bounds, &rec[i].r) || v->Placed != rec[i].show ||
          ((v->ViewerFlags & vfRowBreak) != 0) != rowBreak)
        changed = true;
      v->Bounds = rec[i].r;
      v->Placed = rec[i].show;
      v->Overflowed = rec[i].overflowed;
      v->ScrolledOut = rec[i].scrolledOut;
      if (rowBreak)
        v->ViewerFlags |= vfRowBreak;
      else
        v->ViewerFlags &= static_cast<unsigned char>(~vfRowBreak);
    }
  // 18. An empty view still has a size.
  if (naturalSize.x == 0 || naturalSize.y == 0) {
    naturalSize = POINT{23, 22};
    totalSize.x = std::max<int>(totalSize.x, 23);
    totalSize.y = std::max<int>(totalSize.y, 22);
  }
  return changed;
}

}  // namespace kelnor
