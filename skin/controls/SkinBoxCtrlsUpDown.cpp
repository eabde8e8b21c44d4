// The skinned up-down.
#include <algorithm>
#include <memory>

#include "framework/base/FreedWatch.h"
#include "skin/controls/SkinBoxCtrls.h"

namespace kelnor {

using namespace skin_look;

namespace {

POINT Moved(const POINT& p, int dx, int dy) { return POINT{p.x + dx, p.y + dy}; }

}  // namespace

KELNOR_IMPLEMENT(TskSkinUpDown, TskSkinCustomControl)

TskSkinUpDown::TskSkinUpDown(TComponent* owner) : TskSkinCustomControl(owner) {
  // The timer only serves the auto-repeat: MouseDown starts it, TimerTick steps the position, and
  // MouseUp or leaving the held button stops it.
  timer_ = new TskClockTimer(this);
  timer_->OnTick = TNotifyEvent(this, &TskSkinUpDown::TimerTick);
  SetSkinDataName("hupdown");
  SetBounds(Left(), Top(), 25, 50);
  CalcButtonRects();
}

// The record name follows the orientation only at design time and not while the component loads,
// so a name read from the form is kept. The halves are recomputed in either case.
void TskSkinUpDown::SetOrientation(TUDOrientation value) {
  orientation_ = value;
  if (Designing() && !(ComponentState() & csLoading))
    SetSkinDataName(value == udVertical ? "vupdown" : "hupdown");
  CalcButtonRects();
  Repaint();
}

// A value outside min_..max_ is refused, not clamped: with max_ 10, position 9 and increment 3,
// the step to 12 leaves the position at 9 and raises no event. OnChange also comes when the value
// equals the current one. Its handler may free the control, so nothing is read after the call.
void TskSkinUpDown::SetPosition(int value) {
  if (value > max_ || value < min_) return;
  position_ = value;
  if (OnChange && !Designing() && !TearingDown()) OnChange(this);
}

// Pulls the position up to the new minimum by writing position_ directly, so no OnChange comes
// from it. SetMax does the same at the other end.
void TskSkinUpDown::SetMin(int value) {
  min_ = value;
  if (position_ < min_) position_ = min_;
}

void TskSkinUpDown::SetMax(int value) {
  max_ = value;
  if (position_ > max_) position_ = max_;
}

void TskSkinUpDown::SetUseSkinSize(bool value) {
  useSkinSize_ = value;
  ChangeSkinData();
}

void TskSkinUpDown::GetSkinData() {
  TskSkinCustomControl::GetSkinData();
  // Cleared first, so that a missing record or one of another type leaves the flag false.
  // CalcButtonRects and DrawUpDownButton then ignore the stale rectangles of an earlier skin.
  hasUpDownRecord_ = false;
  if (auto* r = dynamic_cast<TskDataSkinUpDownControl*>(SkinRecord())) {
    hasUpDownRecord_ = true;
    upRect_ = r->UpButtonRect;
    activeUpRect_ = r->ActiveUpButtonRect;
    // A record without a pressed picture shows the hot one while pressed; the down button below
    // falls back the same way.
    downUpRect_ = IsNullRect(r->DownUpButtonRect) ? r->ActiveUpButtonRect : r->DownUpButtonRect;
    downRect_ = r->DownButtonRect;
    activeDownRect_ = r->ActiveDownButtonRect;
    downDownRect_ = IsNullRect(r->DownDownButtonRect) ? r->ActiveDownButtonRect : r->DownDownButtonRect;
  }
  // The up-down has no nine parts: its picture is fixed.
  geo_.LTPoint = geo_.RTPoint = geo_.LBPoint = geo_.RBPoint = POINT{0, 0};
  if (skinRecordIndex_ != -1) geo_.ResizeMode = 0;
  CalcButtonRects();
}

// Without useSkinSize_ the width and height pass through untouched, so the control keeps the size
// it was given. SetControlRegion likewise skips the base class's region.
void TskSkinUpDown::FitSkinSize(int& w, int& h) {
  if (useSkinSize_) TskSkinCustomControl::FitSkinSize(w, h);
}

void TskSkinUpDown::SetControlRegion() {
  if (useSkinSize_) TskSkinCustomControl::SetControlRegion();
}

// Button 0 is the one that adds the increment, button 1 the one that subtracts it; drawing, hit
// testing and stepping all rely on these indexes. The skin's own rectangles count only when the
// control also takes the skin's size, otherwise the client area is halved.
void TskSkinUpDown::CalcButtonRects() {
  const int w = Width(), h = Height();
  if (skinRecordIndex_ != -1 && hasUpDownRecord_ && useSkinSize_) {
    buttons_[0].R = upRect_;
    buttons_[1].R = downRect_;
  } else if (orientation_ == udVertical) {
    buttons_[0].R = RECT{0, 0, w, h / 2};
    buttons_[1].R = RECT{0, h / 2, w, h};
  } else {
    // Side by side, the adding button is the right half. At the constructor's 25 by 50, w / 2 is
    // 12: button 1 spans 0 to 12 and button 0 spans 12 to 25, taking the odd pixel.
    buttons_[1].R = RECT{0, 0, w / 2, h};
    buttons_[0].R = RECT{w / 2, 0, w, h};
  }
}

void TskSkinUpDown::WMSize(TMessage& m) {
  TskSkinCustomControl::WMSize(m);
  CalcButtonRects();
}

// Picks the arrow code for DrawArrow from the index and the orientation, so it has to agree with
// the halves CalcButtonRects hands out.
int TskSkinUpDown::ArrowKind(int i) const {
  if (orientation_ == udVertical) return i == 0 ? 3 : 4;
  return i == 0 ? 2 : 1;
}

void TskSkinUpDown::CreateControlDefaultImage(TBitmap* bitmap) {
  CalcButtonRects();
  TCanvas* c = bitmap->Canvas();
  c->Brush()->SetColor(clBtnFace);
  c->FillRect(RECT{0, 0, Width(), Height()});
  DrawUpDownButton(c, 0);
  DrawUpDownButton(c, 1);
}

void TskSkinUpDown::CreateControlSkinImage(TBitmap* bitmap) {
  CalcButtonRects();
  TCanvas* c = bitmap->Canvas();
  // At the skin's size the base class draws the whole picture and the buttons only lay their hot
  // or pressed part over it. At a free size that picture would not fit, so each button is composed
  // on its own from the "resizebutton" record.
  if (useSkinSize_) {
    TskSkinCustomControl::CreateControlSkinImage(bitmap);
    DrawUpDownButton(c, 0);
    DrawUpDownButton(c, 1);
  } else {
    c->Brush()->SetColor(clBtnFace);
    c->FillRect(RECT{0, 0, Width(), Height()});
    DrawSizedUpDownButton(c, 0);
    DrawSizedUpDownButton(c, 1);
  }
}

void TskSkinUpDown::DrawUpDownButton(TCanvas* c, int i) {
  const TskUpDownButton& b = buttons_[i];
  // A held button looks pressed only while the pointer is on it; dragged off, it keeps Down but is
  // drawn as released.
  const bool pressed = b.Down && b.MouseIn;
  if (skinRecordIndex_ == -1 || !hasUpDownRecord_) {
    TColor frame = clBtnShadow, fill = clBtnFace;
    if (pressed)
      frame = kNavy, fill = kPressedFill;
    else if (b.MouseIn)
      frame = kNavy, fill = kHotFill;
    c->Brush()->SetStyle(bsSolid);
    c->Brush()->SetColor(fill);
    c->FillRect(b.R);
    c->Brush()->SetColor(frame);
    c->FrameRect(b.R);
    DrawArrow(c, b.R, clBlack, ArrowKind(i));
    return;
  }
  // At rest src stays empty and nothing is copied, which leaves what the base class has drawn
  // beneath.
  RECT src{};
  if (pressed)
    src = i == 0 ? downUpRect_ : downDownRect_;
  else if (b.MouseIn)
    src = i == 0 ? activeUpRect_ : activeDownRect_;
  if (!IsNullRect(src) && geo_.SkinPicture) c->CopyRect(b.R, geo_.SkinPicture->Canvas(), src);
}

void TskSkinUpDown::DrawSizedUpDownButton(TCanvas* c, int i) {
  const TskUpDownButton& b = buttons_[i];
  const int w = RectWidth(b.R), h = RectHeight(b.R);
  // A control too narrow or too low to halve gives an empty rectangle; no picture is made for it.
  if (w <= 0 || h <= 0) return;
  auto picture = NewPicture(w, h);
  TskSkinData* data = SkinData();
  const int index = data ? data->FindSkinControlIndex("resizebutton") : -1;
  auto* rec = index != -1 ? dynamic_cast<TskDataSkinCustomControl*>(data->SkinControl(index)) : nullptr;
  if (!rec) {
    c->Draw(b.R.left, b.R.top, picture.get());
    return;
  }
  const bool pressed = b.Down && b.MouseIn;
  auto* button = dynamic_cast<TskDataSkinButtonControl*>(rec);
  RECT source = rec->SkinRect;
  TColor color = button ? button->FontColor : clBtnText;
  if (b.MouseIn && button) {
    // The pictures fall back in steps: pressed to hot, hot to normal. A record that is not a
    // button record has only the normal picture and the system's text colour.
    RECT hot = IsNullRect(button->ActiveSkinRect) ? rec->SkinRect : button->ActiveSkinRect;
    source = hot;
    color = button->ActiveFontColor;
    if (pressed) {
      source = IsNullRect(button->DownSkinRect) ? hot : button->DownSkinRect;
      color = button->DownFontColor;
    }
  }
  // The difference between the button and the record's picture. Right-hand points move by dx and
  // lower ones by dy, while the top left stays: a 30 wide picture on a 25 wide button gives dx =
  // -5.
  const int dx = w - RectWidth(rec->SkinRect), dy = h - RectHeight(rec->SkinRect);
  const RECT cl = rec->ClientRect;
  const RECT newCl{cl.left, cl.top, cl.right + dx, cl.bottom + dy};
  TBitmap* skinPicture = SkinActivePicture(data, rec->PictureIndex);
  if (skinPicture)
    ComposeSkinImage(rec->LeftTopPoint, rec->RightTopPoint, rec->LeftBottomPoint, rec->RightBottomPoint, cl,
                     rec->LeftTopPoint, Moved(rec->RightTopPoint, dx, 0), Moved(rec->LeftBottomPoint, 0, dy),
                     Moved(rec->RightBottomPoint, dx, dy), newCl, picture.get(), skinPicture, source, w, h, true,
                     rec->LeftStretch, rec->TopStretch, rec->RightStretch, rec->BottomStretch, rec->StretchEffect,
                     rec->StretchType);
  c->Draw(b.R.left, b.R.top, picture.get());
  RECT arrow = b.R;
  // Only the left and top edges move by 2, so the rectangle shrinks and its centre shifts by 1 to
  // the right and down.
  if (pressed) {
    arrow.left += 2;
    arrow.top += 2;
  }
  DrawArrow(c, arrow, color, ArrowKind(i));
}

void TskSkinUpDown::UpdateButtonHover(int x, int y) {
  // The size may have changed without a WM_SIZE of its own (bounds set
  // before the window shows).
  CalcButtonRects();
  oldActiveButton_ = activeButton_;
  activeButton_ = -1;
  // Should both rectangles hold the point on their common border, button 0 wins, because the loop
  // stops at the first hit.
  for (int i = 0; i < 2; ++i) {
    if (PointInRectInclusive(buttons_[i].R, POINT{x, y})) {
      activeButton_ = i;
      break;
    }
  }
  // While one button is held, the other one does not light up.
  if (pressedButton_ != -1 && activeButton_ != pressedButton_) activeButton_ = -1;
  // Moves within the same button end here, so they neither repaint nor disturb the running repeat.
  if (activeButton_ == oldActiveButton_) return;
  if (oldActiveButton_ != -1) {
    TskUpDownButton& old = buttons_[oldActiveButton_];
    old.MouseIn = false;
    Repaint();
    // Leaving the held button pauses the repeat. Down stays set, which lets the branch below
    // resume it when the pointer returns.
    if (old.Down && increment_ != 0) timer_->Stop();
  }
  if (activeButton_ != -1) {
    buttons_[1 - activeButton_].MouseIn = false;
    TskUpDownButton& now = buttons_[activeButton_];
    now.MouseIn = true;
    Repaint();
    if (now.Down && increment_ != 0) timer_->Start(50);
  }
}

void TskSkinUpDown::MouseDown(TMouseButton button, TShiftState shift, int x, int y) {
  UpdateButtonHover(x, y);
  buttons_[activeButton_ == 0 ? 1 : 0].MouseIn = false;
  if (activeButton_ != -1) {
    pressedButton_ = activeButton_;
    TskUpDownButton& b = buttons_[pressedButton_];
    b.MouseIn = true;
    b.Down = true;
    Repaint();
    if (increment_ != 0) {
      // Direction 2 adds and 1 subtracts, as TimerTick reads them. Down was still false during the
      // hover update above, so the timer is started only here.
      repeatDirection_ = pressedButton_ == 0 ? 2 : 1;
      firstRepeatTick_ = true;
      timer_->Start(500);
    }
  }
  TskSkinCustomControl::MouseDown(button, shift, x, y);
}

void TskSkinUpDown::TimerTick(TObject*) {
  // The first tick ends the initial delay of 500 and only switches to the interval of 100;
  // stepping begins with the next tick. A short click therefore gets its single step from MouseUp
  // alone.
  if (firstRepeatTick_) {
    firstRepeatTick_ = false;
    timer_->Start(100);
    return;
  }
  if (repeatDirection_ == 1)
    SetPosition(position_ - increment_);
  else if (repeatDirection_ == 2)
    SetPosition(position_ + increment_);
}

void TskSkinUpDown::MouseUp(TMouseButton button, TShiftState shift, int x, int y) {
  if (pressedButton_ != -1) {
    const int i = pressedButton_;
    // The repeat is stopped and the press state cleared before any handler runs, because
    // afterwards the control may no longer exist.
    if (increment_ != 0) {
      timer_->Stop();
      repeatDirection_ = 0;
    }
    TskUpDownButton& b = buttons_[i];
    b.Down = false;
    if (activeButton_ != i) b.MouseIn = false;
    Repaint();
    pressedButton_ = -1;
    // The step and the event come wherever the pointer was released; the
    // caller's handlers may free this control.
    const TFreedWatch self{this};
    if (i == 0) {
      // SetPosition raises OnChange, which may already free the control; that is why the watch is
      // asked before OnUpButtonClick is even looked at.
      if (increment_ != 0) SetPosition(position_ + increment_);
      if (!self.Freed() && OnUpButtonClick && !TearingDown()) OnUpButtonClick(this);
    } else {
      if (increment_ != 0) SetPosition(position_ - increment_);
      if (!self.Freed() && OnDownButtonClick && !TearingDown()) OnDownButtonClick(this);
    }
    if (self.Freed()) return;
  }
  TskSkinCustomControl::MouseUp(button, shift, x, y);
}

void TskSkinUpDown::MouseMove(TShiftState shift, int x, int y) {
  UpdateButtonHover(x, y);
  TskSkinCustomControl::MouseMove(shift, x, y);
}

void TskSkinUpDown::CMMouseEnter(TMessage& m) {
  // CMMouseLeave clears MouseIn but leaves activeButton_ set. Without this reset, coming back to
  // the same button would look like no change to UpdateButtonHover, and it would stay unlit.
  activeButton_ = oldActiveButton_ = -1;
  TskSkinCustomControl::CMMouseEnter(m);
}

void TskSkinUpDown::CMMouseLeave(TMessage& m) {
  TskSkinCustomControl::CMMouseLeave(m);
  bool changed = false;
  for (TskUpDownButton& b : buttons_) {
    if (b.MouseIn) {
      b.MouseIn = false;
      changed = true;
    }
  }
  if (changed) Repaint();
}

}  // namespace kelnor
