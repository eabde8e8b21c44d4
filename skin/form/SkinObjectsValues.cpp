// The value objects of a skinned frame: switch, track bar, gauge and the
// frame strips (frame gauge and regulator).
#include <cmath>
#include <cstdlib>
#include <memory>

#include "skin/data/SPUtils.h"
#include "skin/form/SkinObjects.h"

namespace kelnor {

// Draws and drives the value-carrying parts of a skinned form: a switch, a track bar, a gauge, and
// two controls that show one frame of a picture strip. Constructors copy ranges and geometry from
// a skin record, which may be null, and then derive the starting value and its position. Mouse
// handlers turn pointer positions into values, store them, and only then raise an event on
// SkinForm, so a handler finds the new state. Drawing goes the other way, from the stored value,
// thumb or progress point to a split between two pictures or to a frame number. The range and
// geometry fields must be set before any conversion between value and position.
KELNOR_IMPLEMENT(TskSkinSwitchObject, TskActiveSkinObject)
KELNOR_IMPLEMENT(TskSkinTrackBarObject, TskActiveSkinObject)
KELNOR_IMPLEMENT(TskSkinGaugeObject, TskActiveSkinObject)
KELNOR_IMPLEMENT(TskSkinFrameObject, TskActiveSkinObject)
KELNOR_IMPLEMENT(TskSkinFrameGaugeObject, TskSkinFrameObject)
KELNOR_IMPLEMENT(TskSkinFrameRegulatorObject, TskSkinFrameObject)

namespace {

// Rounded to the nearest integer, halves to even.
int RoundEven(double z) { return static_cast<int>(std::nearbyint(z)); }

// Negative sizes become 0, so a reversed or empty rectangle gives an empty bitmap. The caller owns
// the result.
std::unique_ptr<TBitmap> NewBitmap(int w, int h) {
  auto b = std::make_unique<TBitmap>();
  b->SetPixelFormat(pf24bit);
  b->SetSize(SkinIntMax(w, 0), SkinIntMax(h, 0));
  return b;
}

// Copies a w x h block of picture at (sx, sy) to (dx, dy) of canvas.
void CopyBlock(TCanvas* to, int dx, int dy, TBitmap* picture, int sx, int sy, int w, int h) {
  // The Draw methods split an object in two, and at either end of the range one part has no width
  // or height. Such a part is skipped here, so callers need no test of their own.
  if (w <= 0 || h <= 0) return;
  CopyPictureRect(to, RECT{dx, dy, dx + w, dy + h}, picture, RECT{sx, sy, sx + w, sy + h});
}

}  // namespace

// ---- Switch ------------------------------------------------------------------------------

void TskSkinSwitchObject::SetSwitchState(TSwitchState state) {
  // The state and its highlight are set before the morph starts and the event is raised. The event
  // is raised even when the state given is the one already held.
  State = state;
  Highlighted = state == swsOn;
  StartMorph();
  SkinForm->DoSwitchChangeStateEvent(IDName, state);
}

void TskSkinSwitchObject::MouseDown(int x, int y, TMouseButton button) {
  // The toggle comes before the inherited handler, which therefore runs with the new state already
  // in place.
  if (button == mbLeft) SetSwitchState(State == swsOn ? swsOff : swsOn);
  TskActiveSkinObject::MouseDown(x, y, button);
}

// Highlighted is left alone here and in MouseLeave, because in a switch it carries the on state;
// changing it on hover would make an off switch look on.
void TskSkinSwitchObject::MouseEnter() {
  MouseOver = true;
  SkinForm->DoMouseEnterEvent(IDName);
}

void TskSkinSwitchObject::MouseLeave() {
  MouseOver = false;
  SkinForm->DoMouseLeaveEvent(IDName);
}

// ---- Track bar ----------------------------------------------------------------------------

TskSkinTrackBarObject::TskSkinTrackBarObject(TskFormHost* skinForm, TskDataSkinTrackBar* record)
    : TskActiveSkinObject(skinForm, record) {
  MorphEnabled = false;
  if (record) {
    ThumbRect = record->ButtonRect;
    ActiveThumbRect = record->ActiveButtonRect;
    BeginPoint = record->BeginPoint;
    EndPoint = record->EndPoint;
    MinValue = record->MinValue;
    MaxValue = record->MaxValue;
    MouseDownChangeValue = record->MouseDownChangeValue;
    ButtonTransparent = record->ButtonTransparent;
    ButtonTransparentColor = record->ButtonTransparentColor;
  }
  // The longer extent decides the direction, and a tie counts as vertical. From (10, 5) to (110,
  // 5) the test is 0 >= 100, so the track is horizontal.
  Vertical = std::abs(BeginPoint.y - EndPoint.y) >= std::abs(EndPoint.x - BeginPoint.x);
  Value = MinValue;
  // This needs Vertical, both end points and the range, so it stays after them.
  ThumbPos = ValueToPoint(Value);
}

// A horizontal track runs from BeginPoint at the minimum to EndPoint at the maximum. A vertical
// one has its minimum at BeginPoint, the lower end: with y from 100 up to 0 and a range of 0 to
// 10, value 3 gives k = 0.3 and y = 0 + 0.7 * 100 = 70.
POINT TskSkinTrackBarObject::ValueToPoint(int value) const {
  // A range of zero width puts every value at the minimum end.
  const double k = MaxValue == MinValue ? 0.0 : double(value - MinValue) / double(MaxValue - MinValue);
  if (!Vertical) return POINT{BeginPoint.x + RoundEven(k * (EndPoint.x - BeginPoint.x)), BeginPoint.y};
  return POINT{BeginPoint.x, EndPoint.y + RoundEven((1 - k) * (BeginPoint.y - EndPoint.y))};
}

// The inverse of ValueToPoint, read from ThumbPos: on the vertical track with y from 100 to 0, y =
// 70 gives k = 1 - 70 / 100 = 0.3 and so value 3 of 0 to 10. The result is no finer than a pixel:
// on a 50 pixel track with a range of 0 to 100, neighbouring pixels are 2 apart.
int TskSkinTrackBarObject::PointToValue() const {
  double k;
  if (!Vertical) {
    if (EndPoint.x == BeginPoint.x) return Value;
    k = double(ThumbPos.x - BeginPoint.x) / double(EndPoint.x - BeginPoint.x);
  } else {
    // A track whose two ends are one point has no values: no change.
    if (BeginPoint.y == EndPoint.y) return Value;
    k = 1 - double(ThumbPos.y - EndPoint.y) / double(BeginPoint.y - EndPoint.y);
  }
  return MinValue + RoundEven((MaxValue - MinValue) * k);
}

RECT TskSkinTrackBarObject::ThumbRectAt(POINT p) const {
  const int w = RectWidth(ThumbRect), h = RectHeight(ThumbRect);
  // The width and height are added back after halving, so an odd size is not lost: width 9 at x =
  // 20 gives 16 to 25. The size is that of ThumbRect, even while the active look is drawn.
  return RECT{p.x - w / 2, p.y - h / 2, p.x - w / 2 + w, p.y - h / 2 + h};
}

// The thumb stays on the pixel it is given and does not snap to the value. Value is worked out
// from ThumbPos, so ThumbPos is stored first. The event follows each change of pixel, even if
// rounding leaves Value as it was.
void TskSkinTrackBarObject::SetThumbPos(POINT p) {
  if (p.x == ThumbPos.x && p.y == ThumbPos.y) return;
  ThumbPos = p;
  Value = PointToValue();
  Redraw();
  SkinForm->DoTrackBarChangeValueEvent(IDName, Value);
}

void TskSkinTrackBarObject::MouseDown(int x, int y, TMouseButton button) {
  // The track points and ThumbPos are relative to the object, so the pointer is converted before
  // it is compared with them.
  const POINT p{x - ObjectRect.left, y - ObjectRect.top};
  const RECT thumb = ThumbRectAt(ThumbPos);
  if (button == mbLeft && PtInRect(&thumb, p)) {
    DragInProgress = true;
    DragPoint = p;
    if (!IsNullRect(ActiveThumbRect)) Redraw();
  } else if (button == mbLeft && MouseDownChangeValue) {
    if (!Vertical) {
      // Clamping in this order needs BeginPoint.x <= EndPoint.x; the vertical branch likewise
      // needs EndPoint.y <= BeginPoint.y. A press on the track moves the thumb but starts no drag.
      const int px = SkinIntMin(SkinIntMax(p.x, BeginPoint.x), EndPoint.x);
      SetThumbPos(POINT{px, BeginPoint.y});
    } else {
      const int py = SkinIntMin(SkinIntMax(p.y, EndPoint.y), BeginPoint.y);
      SetThumbPos(POINT{BeginPoint.x, py});
    }
  }
  TskActiveSkinObject::MouseDown(x, y, button);
}

void TskSkinTrackBarObject::MouseMove(int x, int y) {
  const POINT p{x - ObjectRect.left, y - ObjectRect.top};
  if (DragInProgress) {
    if (!Vertical) {
      // The thumb moves by the pointer's travel since the last call, so it keeps its offset from
      // the pointer. A step that would pass an end is dropped, not clipped: at 95 on a track
      // ending at 100, a move of 10 leaves the thumb at 95.
      const int nx = p.x + ThumbPos.x - DragPoint.x;
      if (BeginPoint.x <= nx && nx <= EndPoint.x) SetThumbPos(POINT{nx, ThumbPos.y});
    } else {
      const int ny = p.y + ThumbPos.y - DragPoint.y;
      if (EndPoint.y <= ny && ny <= BeginPoint.y) SetThumbPos(POINT{ThumbPos.x, ny});
    }
  }
  // Updated on each move, in or out of a drag, because the next step is measured from here.
  DragPoint = p;
  TskActiveSkinObject::MouseMove(x, y);
}

void TskSkinTrackBarObject::MouseUp(int x, int y, TMouseButton button) {
  if (button == mbLeft && DragInProgress) {
    // Cleared before the redraw, since Draw picks the active thumb look by this flag.
    DragInProgress = false;
    if (!IsNullRect(ActiveThumbRect)) Redraw();
  }
  TskActiveSkinObject::MouseUp(x, y, button);
}

void TskSkinTrackBarObject::Draw(TCanvas* canvas, bool) {
  if (!HasSkin()) return;
  const int w = RectWidth(NormalRect), h = RectHeight(NormalRect);
  // The track and the thumb are put together off screen and reach the canvas in one draw, which
  // avoids flicker.
  auto b = NewBitmap(w, h);
  TCanvas* c = b->Canvas();
  // Without an active picture the track looks the same on both sides of the thumb.
  if (IsNullRect(ActiveRect)) {
    CopyBlock(c, 0, 0, FramePicture, NormalRect.left, NormalRect.top, w, h);
  } else if (!Vertical) {
    const int split = SkinIntMin(SkinIntMax(ThumbPos.x, 0), w);
    CopyBlock(c, 0, 0, HoverPicture, ActiveRect.left, ActiveRect.top, split, h);
    CopyBlock(c, split, 0, FramePicture, NormalRect.left + split, NormalRect.top, w - split, h);
  } else {
    // The minimum is at the bottom, so the active picture fills the part below the thumb. Both
    // source rectangles are offset by the same split, which keeps the pictures aligned.
    const int split = SkinIntMin(SkinIntMax(ThumbPos.y, 0), h);
    CopyBlock(c, 0, 0, FramePicture, NormalRect.left, NormalRect.top, w, split);
    CopyBlock(c, 0, split, HoverPicture, ActiveRect.left, ActiveRect.top + split, w, h - split);
  }
  const RECT look = DragInProgress && !IsNullRect(ActiveThumbRect) ? ActiveThumbRect : ThumbRect;
  const RECT at = ThumbRectAt(ThumbPos);
  if (HoverPicture && !IsNullRect(look)) {
    if (ButtonTransparent) {
      auto thumb = NewBitmap(RectWidth(look), RectHeight(look));
      CopyPictureRect(thumb->Canvas(), RECT{0, 0, RectWidth(look), RectHeight(look)}, HoverPicture, look);
      thumb->SetTransparentColor(ButtonTransparentColor);
      thumb->SetTransparent(true);
      c->Draw(at.left, at.top, thumb.get());
    } else {
      CopyPictureRect(c, at, HoverPicture, look);
    }
  }
  canvas->Draw(ObjectRect.left, ObjectRect.top, b.get());
}

// ---- Gauge ----------------------------------------------------------------------------------

TskSkinGaugeObject::TskSkinGaugeObject(TskFormHost* skinForm, TskDataSkinGauge* record)
    : TskActiveSkinObject(skinForm, record) {
  if (record) {
    MinValue = record->MinValue;
    MaxValue = record->MaxValue;
    Vertical = record->Kind == gkVertical;
  }
  Value = MinValue;
  // ValueToPoint reads Value, the range and Vertical, so this comes last.
  ProgressPoint = ValueToPoint();
}

// Gives the edge between the filled and empty parts. With a range of 0 to 50 and value 20, k =
// 0.4: a gauge 200 wide splits at x = 80, and one 100 high at y = 60, filled from there down.
POINT TskSkinGaugeObject::ValueToPoint() const {
  const double k = MaxValue == MinValue ? 0.0 : double(Value - MinValue) / double(MaxValue - MinValue);
  if (!Vertical) return POINT{RoundEven(k * RectWidth(NormalRect)), 0};
  return POINT{0, RoundEven(RectHeight(NormalRect) * (1 - k))};
}

void TskSkinGaugeObject::Draw(TCanvas* canvas, bool upDate) {
  if (!HasSkin()) return;
  // A gauge at its minimum draws nothing unless upDate is set.
  if (Value == MinValue && !upDate) return;
  const int w = RectWidth(ObjectRect), h = RectHeight(ObjectRect);
  auto b = NewBitmap(w, h);
  TCanvas* c = b->Canvas();
  if (!Vertical) {
    // Drawing uses the stored ProgressPoint, not Value, so whoever changes Value must refresh the
    // point first. The clamp keeps both parts inside the object.
    const int split = SkinIntMin(SkinIntMax(ProgressPoint.x, 0), w);
    CopyBlock(c, split, 0, FramePicture, NormalRect.left + split, NormalRect.top, w - split, h);
    CopyBlock(c, 0, 0, HoverPicture, ActiveRect.left, ActiveRect.top, split, h);
  } else {
    const int split = SkinIntMin(SkinIntMax(ProgressPoint.y, 0), h);
    CopyBlock(c, 0, 0, FramePicture, NormalRect.left, NormalRect.top, w, split);
    CopyBlock(c, 0, split, HoverPicture, ActiveRect.left, ActiveRect.top + split, w, h - split);
  }
  canvas->Draw(ObjectRect.left, ObjectRect.top, b.get());
}

void TskSkinGaugeObject::MouseEnter() {
  MouseOver = Highlighted = true;
  SkinForm->DoMouseEnterEvent(IDName);
}

void TskSkinGaugeObject::MouseLeave() {
  MouseOver = Highlighted = false;
  SkinForm->DoMouseLeaveEvent(IDName);
}

// ---- Frame strips -----------------------------------------------------------------------------

void TskSkinFrameObject::CalcFrameSize() {
  // Guards the divisions below; the frame size then stays as it was.
  if (CountFrames <= 0) return;
  if (FrameLayout == fpHorizontal) {
    // Integer division drops the remainder: three frames in 100 pixels are 33 wide each, and the
    // last pixel is not used.
    FrameWidth = RectWidth(ActiveRect) / CountFrames;
    FrameHeight = RectHeight(ActiveRect);
  } else {
    FrameWidth = RectWidth(ActiveRect);
    FrameHeight = RectHeight(ActiveRect) / CountFrames;
  }
}

// Frames are numbered from 1. With ActiveRect.left = 5 and frames 20 wide, frame 3 spans 45 to 65.
RECT TskSkinFrameObject::FrameRectOf(int index) const {
  if (FrameLayout == fpHorizontal) {
    const int left = ActiveRect.left + FrameWidth * (index - 1);
    return RECT{left, ActiveRect.top, left + FrameWidth, ActiveRect.top + FrameHeight};
  }
  const int top = ActiveRect.top + FrameHeight * (index - 1);
  return RECT{ActiveRect.left, top, ActiveRect.left + FrameWidth, top + FrameHeight};
}

void TskSkinFrameObject::Draw(TCanvas* canvas, bool) {
  if (!HasSkin()) return;
  // FrameIndex must already be set; the derived Draw methods do that just before they call this
  // one.
  CopyPictureRect(canvas, ObjectRect, HoverPicture, FrameRectOf(FrameIndex));
}

// Splits the range into countFrames - 1 whole steps: for 0 to 100 with 11 frames the step is 10,
// and value 37 gives 37 / 10 + 1 = 4. The absolute values let a falling range work too: from 100
// to 0, value 70 also gives frame 4. A range too small for one unit per step gives frame 1.
int ValueToFrameIndex(int value, int minValue, int maxValue, int countFrames) {
  if (countFrames < 2) return 1;
  const int step = (maxValue - minValue) / (countFrames - 1);
  if (step == 0) return 1;
  // The cap is needed when the step was rounded down: for 0 to 10 with 7 frames the step is 1, and
  // value 10 would give frame 11.
  return SkinIntMin(std::abs(value - minValue) / std::abs(step) + 1, countFrames);
}

TskSkinFrameGaugeObject::TskSkinFrameGaugeObject(TskFormHost* skinForm, TskDataSkinFrameGaugeObject* record)
    : TskSkinFrameObject(skinForm, record) {
  if (!record) return;
  MinValue = record->MinValue;
  MaxValue = record->MaxValue;
  CountFrames = record->CountFrames;
  FrameLayout = record->FramesPlacement;
  // Needs CountFrames and FrameLayout, so it follows them.
  CalcFrameSize();
}

void TskSkinFrameGaugeObject::Draw(TCanvas* canvas, bool upDate) {
  FrameIndex = CountFrames < 2 ? 1 : ValueToFrame();
  TskSkinFrameObject::Draw(canvas, upDate);
}

void TskSkinFrameGaugeObject::MouseEnter() {
  MouseOver = Highlighted = true;
  SkinForm->DoMouseEnterEvent(IDName);
}

void TskSkinFrameGaugeObject::MouseLeave() {
  MouseOver = Highlighted = false;
  SkinForm->DoMouseLeaveEvent(IDName);
}

TskSkinFrameRegulatorObject::TskSkinFrameRegulatorObject(TskFormHost* skinForm,
                                                         TskDataSkinFrameRegulatorObject* record)
    : TskSkinFrameObject(skinForm, record) {
  if (record) {
    MinValue = record->MinValue;
    MaxValue = record->MaxValue;
    CountFrames = record->CountFrames;
    FrameLayout = record->FramesPlacement;
    Kind = record->Kind;
    CalcFrameSize();
  }
  // Starts at 0, or at the nearest end if the range leaves 0 out: 10 to 50 starts at 10, and -50
  // to -10 starts at -10.
  Value = SkinIntMin(SkinIntMax(0, MinValue), MaxValue);
}

void TskSkinFrameRegulatorObject::Draw(TCanvas* canvas, bool upDate) {
  FrameIndex = CountFrames < 2 ? 1 : ValueToFrame();
  TskSkinFrameObject::Draw(canvas, upDate);
}

// Takes a point relative to the object and returns whole degrees, clockwise from straight below
// the centre: below is 0, left 90, above 180, right 270. The centre itself gives -1. Just right of
// straight below, the angle is near 359, so there is a jump there that RoundStep has to handle.
int TskSkinFrameRegulatorObject::PointToAngle(int x, int y) const {
  const int w = RectWidth(ObjectRect), h = RectHeight(ObjectRect);
  x = SkinIntMin(SkinIntMax(x, 0), w);
  y = SkinIntMin(SkinIntMax(y, 0), h);
  const int cx = w / 2, cy = h / 2;
  const double dx = cx - x, dy = cy - y;
  const double r = std::sqrt(dx * dx + dy * dy);
  if (r == 0) return -1;
  int q = 0;
  // The four tests do not overlap and cover each point but the centre. q is the start of the
  // quarter, counted counterclockwise from the right.
  if (x <= cx && y < cy) q = 90;
  if (x < cx && y >= cy) q = 180;
  if (x >= cx && y > cy) q = 270;
  if (x > cx && y <= cy) q = 0;
  // The sine of the angle within the quarter; which side is opposite alternates from quarter to
  // quarter.
  const double s = (q == 0 || q == 180) ? std::fabs(dy) / r : std::fabs(dx) / r;
  // The fmax keeps a rounding error from putting a negative number under the root.
  const double degrees = std::atan2(s, std::sqrt(std::fmax(0.0, 1 - s * s))) * 180 / 3.14159265358979323846;
  const int t = static_cast<int>(q + degrees);
  // Turns the counterclockwise angle from the right into a clockwise one from below: a point
  // straight above has t = 90 and gives 180.
  int result = 270 - t;
  if (result < 0) result += 360;
  return result;
}

bool TskSkinFrameRegulatorObject::PositionOf(int x, int y, int& pos) const {
  switch (Kind) {
    case rkRound: pos = PointToAngle(x - ObjectRect.left, y - ObjectRect.top); return pos >= 0;
    case rkHorizontal: pos = x - ObjectRect.left; return true;
    // Subtracted this way round so that moving up raises the position. Values inside the object
    // are 0 or less, which does no harm since only differences are used.
    case rkVertical: pos = ObjectRect.top - y; return true;
  }
  return false;
}

void TskSkinFrameRegulatorObject::SetRegulatorValue(int value) {
  // A value outside the range is refused, not clamped, and an unchanged one raises no event.
  if (value == Value || value < MinValue || value > MaxValue) return;
  Value = value;
  Redraw();
  SkinForm->DoFrameRegulatorChangeValueEvent(IDName, Value);
}

void TskSkinFrameRegulatorObject::MouseDown(int x, int y, TMouseButton button) {
  int pos;
  // The exact centre of a knob has no angle: a press there starts nothing.
  if (PositionOf(x, y, pos)) {
    DragInProgress = true;
    // The drag counts in WorkValue. LastPos marks where the last step was taken, and PrevPos the
    // previous pointer position, which only RoundStep reads; it must therefore be set before the
    // first move of a round knob.
    WorkValue = Value;
    LastPos = pos;
    if (Kind == rkRound) PrevPos = pos;
  }
  TskSkinFrameObject::MouseDown(x, y, button);
}

void TskSkinFrameRegulatorObject::MouseMove(int x, int y) {
  int pos;
  if (DragInProgress && PositionOf(x, y, pos)) {
    CurPos = pos;
    if (Kind == rkRound)
      RoundStep();
    else
      LinearStep();
    // Set after the step, which compares CurPos with the old PrevPos.
    PrevPos = CurPos;
  }
  TskSkinFrameObject::MouseMove(x, y);
}

void TskSkinFrameRegulatorObject::MouseUp(int x, int y, TMouseButton button) {
  DragInProgress = false;
  TskSkinFrameObject::MouseUp(x, y, button);
}

// Takes one step however far the pointer went, and restarts the distance from here. The clamp lets
// the value reach the end of the range: at 95 with a step of 10 and a maximum of 100,
// SetRegulatorValue would refuse 105.
void TskSkinFrameRegulatorObject::TakeStep(bool up) {
  LastPos = CurPos;
  WorkValue += up ? ValueStep : -ValueStep;
  WorkValue = SkinIntMin(SkinIntMax(WorkValue, MinValue), MaxValue);
  SetRegulatorValue(WorkValue);
}

void TskSkinFrameRegulatorObject::LinearStep() {
  // Fewer than two frames give no steps: the value stays.
  if (CountFrames < 2) return;
  const int span = Kind == rkHorizontal ? FrameWidth : FrameHeight;
  // With 11 frames of width 60 and a range of 0 to 100, each 6 pixels change the value by 10. The
  // lower limit of 1 matters in both lines: a pixel step of 0 would act on each move, and a value
  // step of 0 would change nothing.
  PixelStep = SkinIntMax(span / (CountFrames - 1), 1);
  ValueStep = SkinIntMax((MaxValue - MinValue) / (CountFrames - 1), 1);
  if (std::abs(CurPos - LastPos) < PixelStep) return;
  TakeStep(CurPos >= LastPos);
}

void TskSkinFrameRegulatorObject::RoundStep() {
  if (CountFrames < 2) return;
  PixelStep = SkinIntMax(360 / (CountFrames - 1), 1);
  ValueStep = SkinIntMax((MaxValue - MinValue) / (CountFrames - 1), 1);
  // A jump this large between two moves is taken for a crossing of the 0/360 seam. From 355 to 5
  // the pointer went clockwise, so the value goes up although the angle fell; from 5 to 355 it
  // goes down.
  if (std::abs(CurPos - PrevPos) > 300) {
    // The pointer crossed the seam below the centre between two moves.
    LastPos = CurPos;
    TakeStep(CurPos < PrevPos);
    return;
  }
  const bool up = CurPos >= LastPos;
  if (std::abs(CurPos - LastPos) >= PixelStep) TakeStep(up);
}

}  // namespace kelnor
