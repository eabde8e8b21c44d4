// The skinned scroll bar.
#include <algorithm>
#include <cmath>
#include <memory>

#include "framework/base/FreedWatch.h"
#include "framework/base/Guards.h"
#include "skin/controls/SkinCtrls.h"

namespace kelnor {

using namespace skin_look;

namespace {

// Nearest integer, ties to even.
int RoundEven(double v) { return static_cast<int>(std::nearbyint(v)); }

// Fills a missing rectangle from another one. Calls can be chained, provided the source has been
// filled before it is used.
void FallBack(RECT& r, const RECT& other) {
  if (IsNullRect(r)) r = other;
}

}  // namespace

KELNOR_IMPLEMENT(TskSkinScrollBar, TskSkinCustomControl)

TskSkinScrollBar::TskSkinScrollBar(TComponent* owner) : TskSkinCustomControl(owner) {
  timer_ = new TskClockTimer(this);
  timer_->OnTick = TNotifyEvent(this, &TskSkinScrollBar::TimerTick);
  SetSkinDataName("hscrollbar");
  // The starting state is that of a horizontal bar: skin name, size and default height belong
  // together, and SetKind moves the default breadth over when the direction changes.
  SetBounds(Left(), Top(), 200, 19);
  SetDefaultHeight(19);
}

// The highest position is the one at which the page still ends at the maximum: for 0 to 99 with a
// page of 10 it is 90. The lower limit is applied last, so a page larger than the range yields
// min_.
int TskSkinScrollBar::ClampPosition(int value) const {
  const int top = pageSize_ > 0 ? max_ - pageSize_ + 1 : max_;
  return std::max(min_, std::min(value, top));
}

void TskSkinScrollBar::SetPosition(int value) {
  // Clamping comes before the comparison, so a step against either end changes nothing and raises
  // no OnChange.
  value = ClampPosition(value);
  if (value == position_) return;
  position_ = value;
  Repaint();
  // The handler may free the bar, so this stays the last statement; callers that go on afterwards
  // check a TFreedWatch.
  if (OnChange && !TearingDown()) OnChange(this);
}

// Takes over a complete scroll state at once, as the list view routine needs it. The position is
// clamped after the other three values are stored, and OnChange is not raised, so mirroring a
// control's state does not feed back into it.
void TskSkinScrollBar::SetScrollParams(int min, int max, int pageSize, int position) {
  min_ = min;
  max_ = max;
  pageSize_ = pageSize;
  position_ = ClampPosition(position);
  Repaint();
}

void TskSkinScrollBar::SetMax(int value) {
  max_ = value;
  if (pageSize_ > 0) {
    if (value - min_ < pageSize_ + position_) position_ = std::max(min_, value - min_ - pageSize_ + 1);
  } else if (position_ > max_) {
    // The position is changed directly here, so a shrinking range moves the thumb without raising
    // OnChange.
    position_ = max_;
  }
  Repaint();
}

void TskSkinScrollBar::SetMin(int value) {
  min_ = value;
  // As in SetMax, the position follows the limit without an OnChange.
  if (position_ < min_) position_ = min_;
  Repaint();
}

void TskSkinScrollBar::SetPageSize(int value) {
  // A page that would reach past the end from the present position is ignored and the old size
  // stays. For 0 to 99 at position 85, a page of 15 is accepted and one of 20 is not.
  if (max_ - min_ + 1 >= value + position_) pageSize_ = value;
  Repaint();
}

void TskSkinScrollBar::SetSmallChange(int value) {
  smallChange_ = value;
  Repaint();
}

void TskSkinScrollBar::SetLargeChange(int value) {
  largeChange_ = value;
  Repaint();
}

void TskSkinScrollBar::SetKind(TScrollBarKind value) {
  // This test also protects the default breadth: a second switch to vertical would read the
  // DefaultHeight already set to 0 and lose the 19.
  if (kind_ == value) return;
  kind_ = value;
  // While loading, the direction alone is taken over; the skin name, the bounds and the default
  // sizes are left alone.
  if (ComponentState() & csLoading) {
    Repaint();
    return;
  }
  if (Designing()) {
    SetSkinDataName(value == sbVertical ? "vscrollbar" : "hscrollbar");
    // The sides are swapped when the shape does not suit the new direction, so a bar of 200 by 19
    // becomes 19 by 200, while one that is already upright keeps its size.
    const bool wrongWay = value == sbVertical ? Width() > Height() : Height() > Width();
    if (wrongWay) SetBounds(Left(), Top(), Height(), Width());
  }
  // The default breadth follows the direction also for a bar made at run
  // time: a vertical bar keeping a default height of 19 would collapse to
  // 19 pixels on the next skin change without a record.
  if (value == sbVertical) {
    const int breadth = DefaultHeight();
    SetDefaultHeight(0);
    SetDefaultWidth(breadth);
  } else {
    const int breadth = DefaultWidth();
    SetDefaultWidth(0);
    SetDefaultHeight(breadth);
  }
  Repaint();
}

void TskSkinScrollBar::SetBoth(bool value) {
  // Without this test a repeated call with true would save the name for two bars as the name to
  // return to, and the bar's own name would be lost.
  if (both_ == value) return;
  both_ = value;
  if (!Designing()) {
    if (value) {
      savedSkinDataName_ = SkinDataName();
      SetSkinDataName(bothSkinDataName_);
    } else if (!savedSkinDataName_.empty()) {
      SetSkinDataName(savedSkinDataName_);
    }
  }
  // The name may have changed, so the record is looked up again before its index decides between a
  // plain repaint and a full change of skin data.
  GetSkinData();
  if (skinRecordIndex_ == -1)
    Repaint();
  else
    ChangeSkinData();
}

void TskSkinScrollBar::SetBothMarkerWidth(int value) {
  if (value < 0) return;
  bothMarkerWidth_ = value;
  // CalcRects uses the marker width in the default layout, so a bar with a skin record needs no
  // repaint here.
  if (skinRecordIndex_ == -1) Repaint();
}

void TskSkinScrollBar::SetCanFocused(bool value) {
  canFocused_ = value;
  SetTabStop(value);
}

// Copies the record's values into rec_, from which the layout and the painting read.
// hasScrollRecord_ is cleared first, so a missing record or one of another kind leads CalcRects to
// the default layout and not to stale values in rec_.
void TskSkinScrollBar::GetSkinData() {
  TskSkinCustomControl::GetSkinData();
  hasScrollRecord_ = false;
  auto* r = dynamic_cast<TskDataSkinScrollBarControl*>(SkinRecord());
  if (!r) return;
  hasScrollRecord_ = true;
  rec_.TrackArea = r->TrackArea;
  rec_.UpButtonRect = r->UpButtonRect;
  rec_.ActiveUpButtonRect = r->ActiveUpButtonRect;
  rec_.DownUpButtonRect = r->DownUpButtonRect;
  rec_.DownButtonRect = r->DownButtonRect;
  rec_.ActiveDownButtonRect = r->ActiveDownButtonRect;
  rec_.DownDownButtonRect = r->DownDownButtonRect;
  rec_.ThumbRect = r->ThumbRect;
  rec_.ActiveThumbRect = r->ActiveThumbRect;
  rec_.DownThumbRect = r->DownThumbRect;
  rec_.ThumbOffset1 = r->ThumbOffset1;
  rec_.ThumbOffset2 = r->ThumbOffset2;
  rec_.ThumbTransparent = r->ThumbTransparent;
  rec_.ThumbTransparentColor = r->ThumbTransparentColor;
  rec_.ThumbStretchEffect = r->ThumbStretchEffect;
  rec_.ThumbMinSize = r->ThumbMinSize;
  rec_.ThumbMinPageSize = r->ThumbMinPageSize;
  rec_.GlyphRect = r->GlyphRect;
  rec_.ActiveGlyphRect = r->ActiveGlyphRect;
  rec_.DownGlyphRect = r->DownGlyphRect;
  rec_.GlyphTransparent = r->GlyphTransparent;
  rec_.GlyphTransparentColor = r->GlyphTransparentColor;
  // Each down state falls back to the active state. The active rectangles of the two buttons have
  // no fallback themselves: when both are missing, CreateControlSkinImage draws nothing over the
  // button in the base picture.
  FallBack(rec_.DownUpButtonRect, rec_.ActiveUpButtonRect);
  FallBack(rec_.DownDownButtonRect, rec_.ActiveDownButtonRect);
  // For the thumb and the glyph the order matters: the active rectangle is filled from the normal
  // one first, so that the down rectangle can then inherit it.
  FallBack(rec_.ActiveThumbRect, rec_.ThumbRect);
  FallBack(rec_.DownThumbRect, rec_.ActiveThumbRect);
  FallBack(rec_.ActiveGlyphRect, rec_.GlyphRect);
  FallBack(rec_.DownGlyphRect, rec_.ActiveGlyphRect);
}

void TskSkinScrollBar::FitSkinSize(int& w, int& h) {
  TskSkinCustomControl::FitSkinSize(w, h);
  CalcRects();
}

// Derives the rectangles of the parts, the track and the thumb's travel from the size, range and
// position. Nothing else recomputes them when the position changes, so painting, hit tests and the
// repeat timer call this before they use parts_ or track_.
void TskSkinScrollBar::CalcRects() {
  const bool horz = kind_ == sbHorizontal;
  const double range = max_ - min_;
  const double f = range == 0 ? 0.0 : (position_ - min_) / range;
  double pageFraction = 0.0, travelFraction = 0.0;
  if (pageSize_ > 0) {
    // With 0 to 99, a page of 25 and position 30, the span is 100 and the page takes 0.25 of the
    // track. The position can move over 75 steps, so the thumb stands at 30 / 75 = 0.4 of its
    // travel.
    const int span = max_ - min_ + 1;
    pageFraction = span == 0 ? 0.0 : static_cast<double>(pageSize_) / span;
    const int denominator = max_ - pageSize_ - min_ + 1;
    travelFraction = denominator > 0 ? static_cast<double>(position_ - min_) / denominator : (horz ? 1.0 : 0.0);
  }
  RECT& thumb = parts_[ptThumb].R;
  RECT& up = parts_[ptUpButton].R;
  RECT& down = parts_[ptDownButton].R;
  // Along and across the bar: start, end.
  auto along = [&](RECT& r, int a, int b) {
    if (horz) r.left = a, r.right = b;
    else r.top = a, r.bottom = b;
  };
  auto across = [&](RECT& r, int a, int b) {
    if (horz) r.top = a, r.bottom = b;
    else r.left = a, r.right = b;
  };
  auto startOf = [&](const RECT& r) { return horz ? r.left : r.top; };
  auto endOf = [&](const RECT& r) { return horz ? r.right : r.bottom; };

  if (skinRecordIndex_ == -1 || !hasScrollRecord_) {
    // A horizontal bar beside a vertical one leaves the marker's width free at its right end; its
    // up button and track end before it.
    const int w = Width() - (both_ && horz ? bothMarkerWidth_ : 0), h = Height();
    if (horz) {
      // The down button sits at the start and the up button at the end, in line with ButtonStep,
      // where up raises the position. A bar of 200 by 19 gets a track from 17 to 183, which is 166
      // long.
      down = RECT{1, 1, 17, h - 1};
      up = RECT{w - 17, 1, w - 1, h - 1};
      track_ = RECT{17, 1, w - 17, h - 1};
    } else {
      down = RECT{1, 1, Width() - 1, 17};
      up = RECT{1, h - 17, Width() - 1, h - 1};
      track_ = RECT{1, 17, Width() - 1, h - 17};
    }
    const int ts = startOf(track_), te = endOf(track_), len = te - ts;
    thumb = track_;
    if (pageSize_ <= 0) {
      // The travel limits are the thumb's centre at either end, half of the fixed 16 pixels inside
      // the track. On a track of 17 to 183 they are 25 and 175; at half the range the offset is 75
      // and the thumb covers 92 to 108.
      travelStart_ = ts + 8;
      travelEnd_ = te - 8;
      thumbOffset_ = RoundEven(f * (len - 16));
      along(thumb, ts + thumbOffset_, ts + thumbOffset_ + 16);
    } else {
      // A track of 166 and a page share of 0.25 give 41.5, rounded to 42. The 16 is a lower limit,
      // so that a small page still leaves a thumb to grab.
      const int length = std::max(16, RoundEven(len * pageFraction));
      const int half = length / 2;
      travelStart_ = ts + half;
      travelEnd_ = te - half;
      thumbOffset_ = RoundEven(travelFraction * (len - 2 * half));
      // Using 2 * half and not length keeps the thumb's length equal to what the travel limits
      // assume when the length is odd. With a length of 42 and a travel fraction of 0.4 the offset
      // is 0.4 * 124, rounded to 50.
      along(thumb, ts + thumbOffset_, ts + thumbOffset_ + 2 * half);
    }
    return;
  }

  const RECT& sr = geo_.SkinRect;
  // Growth is how much longer the bar is than its picture: a bar of 200 with a picture of 100 has
  // 100. The track's far end moves by that amount while its start stays in place.
  const int growth = horz ? Width() - RectWidth(sr) : Height() - RectHeight(sr);
  track_ = rec_.TrackArea;
  if (horz) track_.right += growth;
  else track_.bottom += growth;
  up = rec_.UpButtonRect;
  down = rec_.DownButtonRect;
  // A button at or beyond the corner point belongs to the far end of the picture and moves with
  // the growth; one before it stays. A corner of 0 moves neither.
  const int corner = horz ? geo_.RTPoint.x : geo_.LBPoint.y;
  for (RECT* b : {&up, &down})
    if (startOf(*b) >= corner && corner != 0) OffsetRect(b, horz ? growth : 0, horz ? 0 : growth);
  int thumbLen = horz ? RectWidth(rec_.ThumbRect) : RectHeight(rec_.ThumbRect);
  const int thumbBreadth = horz ? RectHeight(rec_.ThumbRect) : RectWidth(rec_.ThumbRect);
  // A minimum size in the record replaces the picture's own length, even by a smaller value. It is
  // then the lower limit when there is a page size.
  if (rec_.ThumbMinSize != 0) thumbLen = rec_.ThumbMinSize;
  const int ts = startOf(track_), te = endOf(track_), len = te - ts;
  int length;
  if (pageSize_ > 0) {
    length = std::max(thumbLen, RoundEven(len * pageFraction));
    const int half = length / 2;
    travelStart_ = ts + half;
    travelEnd_ = te - half;
    thumbOffset_ = RoundEven(travelFraction * (len - 2 * half));
    // Rounded down to an even length, so that the thumb ends exactly at the track's end when the
    // travel is used up.
    length = 2 * half;
  } else {
    // Without a page size the thumb has a fixed length and only its offset follows the position.
    length = rec_.ThumbMinPageSize != 0 ? rec_.ThumbMinPageSize : thumbLen;
    const int half = length / 2;
    travelStart_ = ts + half;
    travelEnd_ = te - half;
    thumbOffset_ = RoundEven(f * (travelEnd_ - travelStart_));
  }
  along(thumb, ts + thumbOffset_, ts + thumbOffset_ + length);
  const int trackAcross = horz ? track_.top : track_.left;
  const int trackBreadth = horz ? RectHeight(track_) : RectWidth(track_);
  // Centres the thumb across the track. A track starting at 3 with a breadth of 13 and a thumb 9
  // broad gives 3 + 6 - 4 = 5, so the thumb covers 5 to 14.
  const int a = trackAcross + trackBreadth / 2 - thumbBreadth / 2;
  across(thumb, a, a + thumbBreadth);
}

// Tests against the rectangles of the last CalcRects, so that must have run for the present state.
// The thumb is tested first and wins where it overlaps a button; a disabled bar has no thumb to
// hit.
int TskSkinScrollBar::PartAt(int x, int y) const {
  const POINT p{x, y};
  if (Enabled() && PtInRect(&parts_[ptThumb].R, p)) return ptThumb;
  if (PtInRect(&parts_[ptUpButton].R, p)) return ptUpButton;
  if (PtInRect(&parts_[ptDownButton].R, p)) return ptDownButton;
  return ptNone;
}

// ---- Looks ----------------------------------------------------------------------

void TskSkinScrollBar::DrawDefaultPart(TCanvas* c, int part) {
  const TskScrollBarPart& p = parts_[part];
  // A button looks pressed only while the pointer is on it, but the thumb keeps the pressed look
  // through a whole drag, wherever the pointer goes. A focused thumb gets the same look, which is
  // how the bar shows its focus.
  const bool pressed = (p.Down && p.MouseIn) || (part == ptThumb && (p.Down || (canFocused_ && Focused())));
  TColor frame = clBtnShadow, fill = clBtnFace;
  if (pressed)
    frame = kNavy, fill = kPressedFill;
  else if (p.MouseIn)
    frame = kNavy, fill = kHotFill;
  c->Brush()->SetStyle(bsSolid);
  c->Brush()->SetColor(fill);
  c->FillRect(p.R);
  c->Brush()->SetColor(frame);
  c->FrameRect(p.R);
  if (part == ptThumb) return;
  const TColor arrow = Enabled() ? clBlack : clBtnShadow;
  const bool horz = kind_ == sbHorizontal;
  // The up button points right (down), the down button left (up).
  DrawArrow(c, p.R, arrow, part == ptUpButton ? (horz ? 2 : 4) : (horz ? 1 : 3));
}

void TskSkinScrollBar::CreateControlDefaultImage(TBitmap* bitmap) {
  CalcRects();
  TCanvas* c = bitmap->Canvas();
  c->Brush()->SetColor(clBtnFace);
  c->FillRect(RECT{0, 0, Width(), Height()});
  // A disabled bar is painted without a thumb, matching PartAt.
  if (Enabled()) DrawDefaultPart(c, ptThumb);
  DrawDefaultPart(c, ptUpButton);
  DrawDefaultPart(c, ptDownButton);
}

void TskSkinScrollBar::CreateControlSkinImage(TBitmap* bitmap) {
  // The base paints the stretched picture, which already contains both buttons in their normal
  // state. The code below therefore has to draw just the buttons under the pointer and the thumb
  // on top of it.
  TskSkinCustomControl::CreateControlSkinImage(bitmap);
  CalcRects();
  TBitmap* pic = geo_.SkinPicture;
  if (!pic || !hasScrollRecord_) return;
  TCanvas* c = bitmap->Canvas();
  auto overdraw = [&](int part, const RECT& down, const RECT& active) {
    const TskScrollBarPart& p = parts_[part];
    if (!p.MouseIn) return;
    const RECT& src = p.Down ? down : active;
    if (!IsNullRect(src)) c->CopyRect(p.R, pic->Canvas(), src);
  };
  overdraw(ptUpButton, rec_.DownUpButtonRect, rec_.ActiveUpButtonRect);
  overdraw(ptDownButton, rec_.DownDownButtonRect, rec_.ActiveDownButtonRect);
  if (Enabled()) DrawSkinThumb(bitmap);
}

void TskSkinScrollBar::DrawSkinThumb(TBitmap* bitmap) {
  const TskScrollBarPart& t = parts_[ptThumb];
  TBitmap* pic = geo_.SkinPicture;
  const bool horz = kind_ == sbHorizontal;
  // As in the default look, focus counts as pressed. The glyph further down uses the same state,
  // so that thumb and glyph match.
  const bool pressed = t.Down || (canFocused_ && Focused());
  const RECT src = pressed ? rec_.DownThumbRect : (t.MouseIn ? rec_.ActiveThumbRect : rec_.ThumbRect);
  if (IsNullRect(src) || IsNullRect(t.R)) return;
  const int w = RectWidth(t.R), h = RectHeight(t.R);
  auto thumb = NewPicture(w, h);
  // The thumb's length can differ from its picture when there is a page size or a minimum page
  // size. It is then composed with the two offsets; otherwise the picture is copied into the
  // thumb's rectangle as a whole.
  if (pageSize_ > 0 || rec_.ThumbMinPageSize != 0) {
    if (horz)
      ComposeHorzSkinImage(rec_.ThumbOffset1, rec_.ThumbOffset2, thumb.get(), pic, src, w, h, rec_.ThumbStretchEffect);
    else
      ComposeVertSkinImage(rec_.ThumbOffset1, rec_.ThumbOffset2, thumb.get(), pic, src, w, h, rec_.ThumbStretchEffect);
  } else {
    thumb->Canvas()->CopyRect(RECT{0, 0, w, h}, pic->Canvas(), src);
  }
  const RECT glyph = pressed ? rec_.DownGlyphRect : (t.MouseIn ? rec_.ActiveGlyphRect : rec_.GlyphRect);
  if (!IsNullRect(glyph)) {
    auto g = NewPicture(RectWidth(glyph), RectHeight(glyph));
    g->Canvas()->CopyRect(RECT{0, 0, RectWidth(glyph), RectHeight(glyph)}, pic->Canvas(), glyph);
    // Transparency has to be set on the glyph before it is drawn onto the thumb, and the glyph is
    // centred there.
    if (rec_.GlyphTransparent) {
      g->SetTransparentColor(rec_.GlyphTransparentColor);
      g->SetTransparent(true);
    }
    thumb->Canvas()->Draw((w - RectWidth(glyph)) / 2, (h - RectHeight(glyph)) / 2, g.get());
  }
  if (AlphaBlend()) {
    auto beneath = NewPicture(w, h);
    // The background is taken from the bitmap before the thumb is drawn onto it, since it is what
    // the thumb is blended with. An AlphaBlendValue of 255 gives Morph a share of 0.0, and 51
    // gives 0.8.
    beneath->Canvas()->CopyRect(RECT{0, 0, w, h}, bitmap->Canvas(), t.R);
    TskEffectBmp front(thumb->Handle()), back(beneath->Handle());
    front.Morph(&back, 1.0 - AlphaBlendValue() / 255.0);
    front.Draw(thumb->Canvas()->Handle(), 0, 0);
  }
  if (rec_.ThumbTransparent) {
    thumb->SetTransparentColor(rec_.ThumbTransparentColor);
    thumb->SetTransparent(true);
  }
  bitmap->Canvas()->Draw(t.R.left, t.R.top, thumb.get());
}

// ---- Mouse, keys and the repeat timer --------------------------------------------

void TskSkinScrollBar::ButtonStep(int part) {
  if (part == ptUpButton) {
    if (OnUpButtonClick) OnUpButtonClick(this);
    else SetPosition(position_ + smallChange_);
  } else {
    if (OnDownButtonClick) OnDownButtonClick(this);
    else SetPosition(position_ - smallChange_);
  }
}

void TskSkinScrollBar::MouseDown(TMouseButton button, TShiftState shift, int x, int y) {
  // The caller's handlers (of the focus, the press, the steps and the
  // change) may free this bar, its parent or its form.
  const TFreedWatch self{this};
  if (canFocused_ && button == mbLeft && !Designing() && !Focused()) {
    if (CanFocus()) {
      // While this is set, CNCommand swallows the notifications caused by the focus change. The
      // scope guard clears it again on leaving the block, unless the bar was freed meanwhile.
      takingFocus_ = true;
      auto done = ScopeExit([this, &self] {
        if (!self.Freed()) takingFocus_ = false;
      });
      SetFocus();
    }
    if (self.Freed() || !Focused()) return;  // the click is dropped
  }
  TskSkinCustomControl::MouseDown(button, shift, x, y);
  if (self.Freed() || button != mbLeft) return;
  mouseDown_ = true;
  lastMouse_ = POINT{x, y};
  // The handlers run by the base may have changed the range, position or size, so the parts are
  // computed again before the hit test.
  CalcRects();
  repeatMode_ = rmNone;
  firstTick_ = true;
  const int part = PartAt(x, y);
  if (part != ptNone) {
    pressedPart_ = part;
    parts_[part].Down = true;
    parts_[part].MouseIn = true;
    activePart_ = part;
    if (part == ptThumb) {
      // A drag is measured from the point of the press and the thumb's offset at that time. Thus
      // the thumb does not jump to the pointer, and rounding does not add up over many moves.
      pressCoord_ = Along(x, y);
      pressOffset_ = thumbOffset_;
      dragging_ = true;
      Repaint();
      return;
    }
    // Painted before the step, so that the pressed look is shown even if a handler takes long or
    // frees the bar.
    Repaint();
    ButtonStep(part);
    if (self.Freed()) return;
    repeatMode_ = part == ptUpButton ? rmUpButton : rmDownButton;
    // The first step is done at once. The timer then waits 500 ms before TimerTick changes to the
    // fast rate.
    timer_->Start(500);
    return;
  }
  if (!PtInRect(&track_, POINT{x, y})) return;
  const int thumbStart = kind_ == sbHorizontal ? parts_[ptThumb].R.left : parts_[ptThumb].R.top;
  // A press on the free track pages toward the pointer: before the thumb to the minimum, after it
  // to the maximum. Along picks the coordinate that fits the direction.
  if (Along(x, y) < thumbStart) {
    SetPosition(position_ - largeChange_);
    if (self.Freed()) return;
    repeatMode_ = rmPageToMin;
    timer_->Start(500);
    // Called last, because this handler too may free the bar; the timer and the mode are already
    // set by then.
    if (OnPageUp) OnPageUp(this);
  } else {
    SetPosition(position_ + largeChange_);
    if (self.Freed()) return;
    repeatMode_ = rmPageToMax;
    timer_->Start(500);
    if (OnPageDown) OnPageDown(this);
  }
}

void TskSkinScrollBar::TimerTick(TObject*) {
  // The first tick ends the long delay and does no step itself. Repeating thus starts about 550 ms
  // after the press and goes on every 50 ms.
  if (firstTick_) {
    firstTick_ = false;
    timer_->Start(50);
    return;
  }
  // The thumb has moved since the last tick, and the page modes below compare its new rectangle
  // with the pointer.
  CalcRects();
  const RECT& thumb = parts_[ptThumb].R;
  const int at = Along(lastMouse_.x, lastMouse_.y);
  const bool horz = kind_ == sbHorizontal;
  // The change handler may free this bar: the page step's handler is then
  // not called.
  const TFreedWatch self{this};
  switch (repeatMode_) {
    case rmDownButton: ButtonStep(ptDownButton); break;
    case rmUpButton: ButtonStep(ptUpButton); break;
    case rmPageToMin:
      // Paging ends once the thumb has reached the pointer. The direction was fixed by the press,
      // so a thumb that passes the pointer does not turn back.
      if (at < (horz ? thumb.left : thumb.top)) {
        SetPosition(position_ - largeChange_);
        if (self.Freed()) return;
        if (OnPageUp) OnPageUp(this);
      } else {
        timer_->Stop();
        repeatMode_ = rmNone;
      }
      break;
    case rmPageToMax:
      if (at >= (horz ? thumb.right : thumb.bottom)) {
        SetPosition(position_ + largeChange_);
        if (self.Freed()) return;
        if (OnPageDown) OnPageDown(this);
      } else {
        timer_->Stop();
        repeatMode_ = rmNone;
      }
      break;
    default: timer_->Stop(); break;
  }
}

void TskSkinScrollBar::UpdateHover(int x, int y) {
  CalcRects();
  int part = PartAt(x, y);
  // While one part is held down, the others do not light up: the pointer counts as being on the
  // pressed part or on none.
  if (pressedPart_ != ptNone && part != pressedPart_) part = ptNone;
  if (part == activePart_) return;
  if (activePart_ != ptNone) {
    TskScrollBarPart& old = parts_[activePart_];
    old.MouseIn = false;
    Repaint();
    // Leaving a held button pauses its repeating. Down and repeatMode_ stay set, so that coming
    // back can resume it.
    if (old.Down && activePart_ != ptThumb) timer_->Stop();
  }
  activePart_ = part;
  if (part != ptNone) {
    TskScrollBarPart& now = parts_[part];
    now.MouseIn = true;
    Repaint();
    if (now.Down && part != ptThumb) {
      // The long delay is not repeated on return: with firstTick_ off, the next tick steps after
      // 50 ms.
      firstTick_ = false;
      timer_->Start(50);
    }
  }
}

void TskSkinScrollBar::MouseMove(TShiftState shift, int x, int y) {
  const TFreedWatch self{this};
  TskSkinCustomControl::MouseMove(shift, x, y);
  if (self.Freed()) return;
  // Stored for TimerTick, which runs between mouse messages and needs the pointer's last place
  // while paging.
  lastMouse_ = POINT{x, y};
  if (dragging_) {
    const int travel = travelEnd_ - travelStart_;
    // The range has to match the highest position ClampPosition allows. For 0 to 99 with a page of
    // 25 it is 75; with a travel of 124, a press offset of 50 and a move of 62 pixels the fraction
    // is 112 / 124 and the position 68.
    const int range = pageSize_ > 0 ? max_ - min_ - pageSize_ + 1 : max_ - min_;
    // A thumb that fills its track has no travel, so the division is avoided and the position
    // becomes min_. The clamp holds the position at an end when the pointer is dragged beyond it.
    const double fraction =
        travel == 0 ? 0.0 : std::clamp((pressOffset_ + Along(x, y) - pressCoord_) / static_cast<double>(travel), 0.0, 1.0);
    SetPosition(min_ + RoundEven(range * fraction));
    // The hover state is not updated during a drag, so the thumb keeps its pressed look when the
    // pointer leaves it.
    return;
  }
  UpdateHover(x, y);
}

void TskSkinScrollBar::MouseUp(TMouseButton button, TShiftState shift, int x, int y) {
  const TFreedWatch self{this};
  TskSkinCustomControl::MouseUp(button, shift, x, y);
  if (self.Freed()) return;
  if (button == mbLeft) mouseDown_ = false;
  // Paging has no pressed part, so it must be ended before the return below.
  if (repeatMode_ == rmPageToMin || repeatMode_ == rmPageToMax) {
    timer_->Stop();
    repeatMode_ = rmNone;
  }
  if (pressedPart_ == ptNone) return;
  const int part = pressedPart_;
  TskScrollBarPart& p = parts_[part];
  p.Down = false;
  CalcRects();
  // The part stays lit if the pointer is still on it; otherwise its hover state is cleared
  // together with activePart_, as UpdateHover expects the two to agree.
  if (!PtInRect(&p.R, POINT{x, y})) {
    p.MouseIn = false;
    if (activePart_ == part) activePart_ = ptNone;
  }
  if (part == ptThumb) {
    dragging_ = false;
  } else {
    timer_->Stop();
    repeatMode_ = rmNone;
  }
  pressedPart_ = ptNone;
  Repaint();
  // Raised once at the end of a drag, whereas OnChange comes with each new position. All press
  // state is already reset, and nothing follows, since the handler may free the bar.
  if (button == mbLeft && part == ptThumb && OnLastChange && !TearingDown()) OnLastChange(this);
}

void TskSkinScrollBar::CMMouseLeave(TMessage& m) {
  const TFreedWatch self{this};
  TskSkinCustomControl::CMMouseLeave(m);
  if (self.Freed() || Designing() || m.LParam != 0) return;
  // A pressed part or a drag keeps its state when the pointer leaves; MouseUp clears it then.
  if (activePart_ != ptNone && pressedPart_ == ptNone && !dragging_) {
    parts_[activePart_].MouseIn = false;
    activePart_ = ptNone;
    Repaint();
  }
  if (mouseDown_ && repeatMode_ == rmPageToMax) {
    timer_->Stop();
    repeatMode_ = rmNone;
  }
}

void TskSkinScrollBar::CMEnabledChanged(TMessage& m) {
  TskSkinCustomControl::CMEnabledChanged(m);
  // The thumb appears or disappears with the enabled state and the arrows of the default look
  // change colour.
  Repaint();
}

void TskSkinScrollBar::CMWantSpecialKey(TMessage& m) {
  // The four arrow keys have consecutive codes from VK_LEFT to VK_DOWN. A result of 1 claims them
  // for the bar, so that they reach KeyDown and do not move the focus to another control.
  m.Result = (canFocused_ && m.WParam >= VK_LEFT && m.WParam <= VK_DOWN) ? 1 : 0;
}

void TskSkinScrollBar::KeyDown(WORD& key, TShiftState shift) {
  const TFreedWatch self{this};
  TskSkinCustomControl::KeyDown(key, shift);
  if (self.Freed() || !canFocused_) return;
  // The key is passed by reference, so a handler run by the base can set it to 0 and thereby
  // suppress the step.
  if (key == VK_LEFT || key == VK_UP) SetPosition(position_ - smallChange_);
  else if (key == VK_RIGHT || key == VK_DOWN) SetPosition(position_ + smallChange_);
}

bool TskSkinScrollBar::DoMouseWheel(TShiftState shift, int delta, POINT pos) {
  const TFreedWatch self{this};
  // A bar freed by a handler reports the wheel as handled, so no member is touched afterwards.
  if (TskSkinCustomControl::DoMouseWheel(shift, delta, pos) || self.Freed()) return true;
  if (!canFocused_ || !Focused()) return false;
  // One message makes one small step, whatever the size of delta; turning the wheel away from the
  // user goes toward the minimum.
  SetPosition(delta > 0 ? position_ - smallChange_ : position_ + smallChange_);
  return true;
}

void TskSkinScrollBar::WMSetFocus(TMessage& m) {
  TskSkinCustomControl::WMSetFocus(m);
  // The thumb is drawn as pressed while the bar has the focus, so gaining it changes the picture;
  // WMKillFocus repaints for the same reason.
  if (canFocused_) Repaint();
}

void TskSkinScrollBar::CNCommand(TMessage& m) {
  // The command notifications that the focus change brings about are not
  // the bar's business: the click itself goes on once the focus is here.
  if (takingFocus_) return;
  DefaultHandler(m);
}

void TskSkinScrollBar::WMKillFocus(TMessage& m) {
  TskSkinCustomControl::WMKillFocus(m);
  if (canFocused_) Repaint();
}

}  // namespace kelnor
