/*
 * Draws and drives the imaging scroll bars. A base bar splits its client area into two arrow
 * buttons, two track parts and a handle; ZoneAt and ZoneBounds derive both hit testing and
 * painting from the same HandleBounds, so what is drawn and what reacts agree. A left press stores
 * the zone in draggedZone_, and RepeatTick, run at once and again while the zone is held, acts on
 * it. The range bar adds range, visible span and position, and its SetPosition clamps the value,
 * repaints and notifies when it really moved. A small access object passes one setting on to two
 * bars at once.
 */
#include "imaging/RangeBars.h"

#include <algorithm>

#include "framework/base/Guards.h"
#include "imaging/LowLevel.h"
#include "imaging/ThemeNexus.h"

namespace kelnor {

namespace {
// Timer intervals: the wait before a held zone starts to repeat, the pace of the repeats after
// that, and the pace at which hot tracking looks where the pointer is.
constexpr unsigned FIRST_DELAY = 600;
constexpr unsigned SCROLL_INTERVAL = 100;
constexpr unsigned HOTTRACK_INTERVAL = 150;
// Shortest handle along the bar. A track no longer than this gets no handle, and both HandleBounds
// and the dragging arithmetic change their scale when the proportional handle would be shorter.
constexpr int MIN_SIZE = 17;

// Scroll-bar theme parts and states.
constexpr int SBP_ARROWBTN = 1, SBP_THUMBBTNHORZ = 2, SBP_THUMBBTNVERT = 3, SBP_LOWERTRACKHORZ = 4,
              SBP_UPPERTRACKHORZ = 5, SBP_LOWERTRACKVERT = 6, SBP_UPPERTRACKVERT = 7, SBP_GRIPPERHORZ = 8,
              SBP_GRIPPERVERT = 9;

RECT ToRECT(const TRect& r) { return RECT{r.Left, r.Top, r.Right, r.Bottom}; }

// Resolves system colour constants such as clBtnFace into the real RGB value that GDI brushes and
// pens need.
COLORREF Rgb(TColor c) { return ColorToRGB(c); }

// Per channel (a * w + b * (255 - w)) div 256.
COLORREF BlendColors(COLORREF a, COLORREF b, int w) {
  // The weights add up to 255 but the divisor is 256, so a blend comes out slightly dark: 255
  // mixed with 255 gives 65025 / 256 = 254.
  auto ch = [&](int shift) {
    const int ca = (a >> shift) & 0xFF, cb = (b >> shift) & 0xFF;
    return static_cast<COLORREF>(((ca * w + cb * (255 - w)) / 256) & 0xFF) << shift;
  };
  return ch(0) | ch(8) | ch(16);
}

COLORREF ShadeColor(COLORREF c, int d) {
  // Clamping each channel before it is shifted back keeps an overflow or a negative result from
  // spilling into the neighbouring channel.
  auto ch = [&](int shift) { return static_cast<COLORREF>(Clamp(int((c >> shift) & 0xFF) + d)) << shift; };
  return ch(0) | ch(8) | ch(16);
}

void FillSolid(HDC dc, const TRect& r, COLORREF c) {
  // Right and bottom are exclusive, so equal or inverted edges mean there is nothing to fill and
  // no brush is made.
  if (r.Right <= r.Left || r.Bottom <= r.Top) return;
  HBRUSH b = CreateSolidBrush(c);
  RECT rr = ToRECT(r);
  FillRect(dc, &rr, b);
  DeleteObject(b);
}

// An 8 x 8 checker of two colours; a solid fill when they are equal.
void FillChecker(HDC dc, const TRect& r, COLORREF c1, COLORREF c2) {
  if (r.Right <= r.Left || r.Bottom <= r.Top) return;
  if (c1 == c2) {
    FillSolid(dc, r, c1);
    return;
  }
  BITMAPINFO bi{};
  bi.bmiHeader.biSize = sizeof bi.bmiHeader;
  bi.bmiHeader.biWidth = 8;
  // A negative height makes the rows run from the top down, so y * 8 + x addresses the pixel
  // directly.
  bi.bmiHeader.biHeight = -8;
  bi.bmiHeader.biPlanes = 1;
  bi.bmiHeader.biBitCount = 32;
  void* bits = nullptr;
  HBITMAP bmp = CreateDIBSection(nullptr, &bi, DIB_RGB_COLORS, &bits, nullptr, 0);
  if (!bmp) {
    // Without the pattern bitmap the area still gets painted, in the first colour alone.
    FillSolid(dc, r, c1);
    return;
  }
  auto* p = static_cast<uint32_t*>(bits);
  // A COLORREF holds red in its lowest byte, a 32-bit DIB pixel holds blue there, so the two swap
  // places: 0x0000FF becomes 0xFF0000.
  auto toDib = [](COLORREF c) { return uint32_t(GetRValue(c)) << 16 | uint32_t(GetGValue(c)) << 8 | GetBValue(c); };
  for (int y = 0; y < 8; ++y)
    for (int x = 0; x < 8; ++x) p[y * 8 + x] = ((x + y) & 1) ? toDib(c2) : toDib(c1);
  HBRUSH brush = CreatePatternBrush(bmp);
  RECT rr = ToRECT(r);
  FillRect(dc, &rr, brush);
  // Deleting a pattern brush leaves its bitmap alive, so the bitmap has to be deleted separately.
  DeleteObject(brush);
  DeleteObject(bmp);
}

// LineTo leaves out the end point, so callers pass an end one pixel beyond the last pixel they
// want. The old pen goes back into the DC before the new one is deleted, as a selected object must
// not be deleted.
void Line(HDC dc, int x1, int y1, int x2, int y2, COLORREF c) {
  HPEN pen = CreatePen(PS_SOLID, 1, c);
  HGDIOBJ old = SelectObject(dc, pen);
  MoveToEx(dc, x1, y1, nullptr);
  LineTo(dc, x2, y2);
  SelectObject(dc, old);
  DeleteObject(pen);
}

// A one-pixel frame: light top and left, dark bottom and right.
void Frame3D(HDC dc, TRect& r, COLORREF light, COLORREF dark) {
  // The corners shared by a light and a dark edge, bottom left and top right, end up dark. The
  // rectangle is passed by reference and shrinks by a pixel on each side, so the caller can go on
  // to fill the inside with it.
  if (r.Right - r.Left < 1 || r.Bottom - r.Top < 1) return;
  Line(dc, r.Left, r.Bottom - 1, r.Left, r.Top, light);
  Line(dc, r.Left, r.Top, r.Right - 1, r.Top, light);
  Line(dc, r.Right - 1, r.Top, r.Right - 1, r.Bottom - 1, dark);
  Line(dc, r.Right - 1, r.Bottom - 1, r.Left - 1, r.Bottom - 1, dark);
  InflateRect(r, -1, -1);
}

// The edges of a button or track part except the one facing the track;
// returns the part inside the edges drawn.
TRect DrawEdgesExcept(HDC dc, const TRect& r, TRBDirection dir, COLORREF c) {
  // The direction names the end of the bar the part belongs to, and the opposite edge is left to
  // the neighbour. A 16 x 16 part with drUp has no bottom line, and what is left inside is 14 wide
  // and 15 high.
  if (dir != drDown) Line(dc, r.Left, r.Top, r.Right, r.Top, c);
  if (dir != drUp) Line(dc, r.Left, r.Bottom - 1, r.Right, r.Bottom - 1, c);
  if (dir != drRight) Line(dc, r.Left, r.Top, r.Left, r.Bottom, c);
  if (dir != drLeft) Line(dc, r.Right - 1, r.Top, r.Right - 1, r.Bottom, c);
  TRect inner = r;
  if (dir != drDown) ++inner.Top;
  if (dir != drUp) --inner.Bottom;
  if (dir != drRight) ++inner.Left;
  if (dir != drLeft) --inner.Right;
  return inner;
}

void DrawArrowGlyph(HDC dc, const TRect& r, TRBDirection dir, COLORREF c) {
  // The size follows the shorter half of the rectangle. For 16 x 16 at the origin the centre is
  // 7,7 and sz is 7 * 3 / 4 - 1 = 4; drUp then moves y to 8 and gives the points 11,8, 7,4 and
  // 3,8. The move along the axis keeps the triangle visually centred. A side under 5 pixels makes
  // sz negative and nothing is drawn.
  int x = (r.Left + r.Right - 1) / 2, y = (r.Top + r.Bottom - 1) / 2;
  int sz = std::min(x - r.Left, y - r.Top) * 3 / 4 - 1;
  if (sz == 0) sz = 1;
  if (sz < 0) return;
  POINT pts[3];
  switch (dir) {
    case drUp:
      y += (sz + 1) / 3;
      pts[0] = {x + sz, y}; pts[1] = {x, y - sz}; pts[2] = {x - sz, y};
      break;
    case drDown:
      y -= sz / 3;
      pts[0] = {x + sz, y}; pts[1] = {x, y + sz}; pts[2] = {x - sz, y};
      break;
    case drLeft:
      x += (sz + 1) / 3;
      pts[0] = {x, y + sz}; pts[1] = {x - sz, y}; pts[2] = {x, y - sz};
      break;
    case drRight:
      x -= sz / 3;
      pts[0] = {x, y + sz}; pts[1] = {x + sz, y}; pts[2] = {x, y - sz};
      break;
  }
  HPEN pen = CreatePen(PS_SOLID, 1, c);
  HBRUSH brush = CreateSolidBrush(c);
  HGDIOBJ op = SelectObject(dc, pen), ob = SelectObject(dc, brush);
  Polygon(dc, pts, 3);
  SelectObject(dc, op);
  SelectObject(dc, ob);
  DeleteObject(pen);
  DeleteObject(brush);
}

// Has to be true before DrawThemed is called, as that one uses the theme object and the function
// pointer without testing them.
bool Themed() { return ThemeNexus() && ThemeNexus()->ThemesInUse() && ThemeFunctions().DrawThemeBackground; }

void DrawThemed(HDC dc, int part, int state, const TRect& r) {
  RECT rr = ToRECT(r);
  ThemeFunctions().DrawThemeBackground(ThemeNexus()->ScrollBarTheme(), dc, part, state, &rr, nullptr);
}
}  // namespace

// ---- TArrowBar ---------------------------------------------------------------------------

KELNOR_IMPLEMENT(TArrowBar, TCustomControl)

TArrowBar::TArrowBar(TComponent* owner) : TCustomControl(owner) {
  // Without csDoubleClicks the second of two quick presses arrives as an ordinary MouseDown, so
  // fast clicking on an arrow button scrolls once for each press.
  controlStyle_ = (controlStyle_ & ~(csAcceptsControls | csDoubleClicks)) | csOpaque;
  SetBounds(0, 0, 100, 16);
  color_ = clScrollBar;
  parentColor_ = false;
  // One timer serves both auto-repeat and hot tracking; repeatPhase_ tells which is going on. It
  // stays off until a press or a hover needs it.
  timer_ = new TTimer(this);
  timer_->SetEnabled(false);
  timer_->SetOnTimer(TNotifyEvent(this, &TArrowBar::TimerFired));
}

TArrowBar::~TArrowBar() {
  // The timer is owned; stop it before the rest of the bar goes.
  if (timer_) timer_->SetEnabled(false);
}

void TArrowBar::CreateParams(TCreateParams& params) {
  TCustomControl::CreateParams(params);
  // Without these two class styles Windows does not invalidate the whole window whenever its width
  // or height changes.
  params.WindowClass.style &= ~(CS_HREDRAW | CS_VREDRAW);
}

void TArrowBar::WMNCCalcSize(TMessage& m) {
  DefaultHandler(m);
  // Takes one pixel from each side of the client area for the border that WMNCPaint draws. With a
  // non-zero WParam the message carries an NCCALCSIZE_PARAMS whose first rectangle is the one to
  // shrink, otherwise it carries a plain RECT.
  if (borderStyle_ == bsSingle && m.WParam) {
    auto* p = reinterpret_cast<NCCALCSIZE_PARAMS*>(m.LParam);
    InflateRect(&p->rgrc[0], -1, -1);
  } else if (borderStyle_ == bsSingle && m.LParam) {
    InflateRect(reinterpret_cast<RECT*>(m.LParam), -1, -1);
  }
}

void TArrowBar::WMNCPaint(TMessage& m) {
  DefaultHandler(m);
  if (borderStyle_ != bsSingle || !HandleAllocated()) return;
  // The border lies outside the client area, so this needs the DC of the whole window, whose
  // origin is the window's own corner.
  HDC dc = GetWindowDC(handle_);
  RECT r{0, 0, width_, height_};
  DrawEdge(dc, &r, BDR_SUNKENOUTER, BF_RECT);
  ReleaseDC(handle_, dc);
}

void TArrowBar::CMMouseLeave(TMessage& m) {
  // Stops the timer and drops the hover mark before the inherited handling.
  MouseLeftControl();
  TControl::CMMouseLeave(m);
}

void TArrowBar::CMEnabledChanged(TMessage& m) {
  TWinControl::CMEnabledChanged(m);
  Invalidate();
}

void TArrowBar::SetBackgnd(TRBBackgnd v) {
  if (v == backgnd_) return;
  backgnd_ = v;
  Invalidate();
}

void TArrowBar::SetBorderStyle(TFormBorderStyle v) {
  if (v == borderStyle_) return;
  borderStyle_ = v;
  // The border belongs to the non-client area, which a repaint of the client area would not
  // recalculate, so the window is made anew.
  if (HandleAllocated()) RecreateWnd();
}

void TArrowBar::SetButtonSize(int v) {
  if (v == buttonSize_) return;
  buttonSize_ = v;
  Invalidate();
}

// These colours take effect in the Mac-style painting alone; the default style draws with theme
// parts or system colours.
#define KELNOR_BAR_COLOR_SETTER(Name, field) \
  void TArrowBar::Set##Name(TColor v) {      \
    if (v == field) return;                  \
    field = v;                               \
    Invalidate();                            \
  }
KELNOR_BAR_COLOR_SETTER(HandleColor, handleColor_)
KELNOR_BAR_COLOR_SETTER(ButtonColor, buttonColor_)
KELNOR_BAR_COLOR_SETTER(HighLightColor, highLightColor_)
KELNOR_BAR_COLOR_SETTER(ShadowColor, shadowColor_)
KELNOR_BAR_COLOR_SETTER(BorderColor, borderColor_)
#undef KELNOR_BAR_COLOR_SETTER

void TArrowBar::SetKind(TScrollBarKind v) {
  if (v == kind_) return;
  kind_ = v;
  // Turning the bar at design time swaps width and height so that it keeps its proportions. While
  // loading, and at run time, the bounds stay as they are.
  if ((ComponentState() & csDesigning) && !(ComponentState() & csLoading)) SetBounds(left_, top_, height_, width_);
  Invalidate();
}

void TArrowBar::SetShowArrows(bool v) {
  if (v == showArrows_) return;
  showArrows_ = v;
  Invalidate();
}

void TArrowBar::SetShowHandleGrip(bool v) {
  if (v == showHandleGrip_) return;
  showHandleGrip_ = v;
  Invalidate();
}

void TArrowBar::SetStyle(TRBStyle v) {
  style_ = v;
  if (HandleAllocated()) RecreateWnd();
}

// Worked out from the control's own size and not asked of the window, so it also holds before a
// handle exists. The clamp keeps a bar smaller than its border from getting a negative area.
TRect TArrowBar::ClientArea() const {
  const int b = BorderWidth();
  return TRect{0, 0, std::max(width_ - 2 * b, 0), std::max(height_ - 2 * b, 0)};
}

// A buttonSize_ of 0 means square buttons, at most 32 long. In a client area of 100 x 16 this
// gives 16, or 15 in Mac style; with a length of 30 two buttons of 16 do not fit, so each takes
// half, 15. A result of 1 or less becomes 0 and the buttons vanish. Two buttons never exceed the
// length, so TrackArea cannot turn out inverted.
int TArrowBar::EffectiveButtonSize() const {
  if (!showArrows_) return 0;
  const TRect r = ClientArea();
  const int length = kind_ == sbHorizontal ? r.Width() : r.Height();
  const int thickness = kind_ == sbHorizontal ? r.Height() : r.Width();
  const int s = buttonSize_ != 0 ? buttonSize_ : std::min(thickness, 32);
  int result = 2 * s < length ? s : length / 2;
  if (style_ == rbsMac) --result;
  return result <= 1 ? 0 : result;
}

TRect TArrowBar::TrackArea() const {
  TRect track = ClientArea();
  const int bs = EffectiveButtonSize();
  if (kind_ == sbHorizontal) {
    track.Left += bs;
    track.Right -= bs;
  } else {
    track.Top += bs;
    track.Bottom -= bs;
  }
  return track;
}

// Takes client coordinates. With a length of 100 and buttons of 16, positions 0 to 15 are the
// first button and 84 to 99 the second; the handle is tested next, and what lies before or after
// it is track.
TRBZone TArrowBar::ZoneAt(int x, int y) {
  const TRect r = ClientArea();
  if (!PtInRect(r, TPoint{x, y})) return zNone;
  const int bs = EffectiveButtonSize();
  const bool horz = kind_ == sbHorizontal;
  const int along = horz ? x : y;
  const int length = horz ? r.Width() : r.Height();
  if (along < bs) return zBtnPrev;
  if (along >= length - bs) return zBtnNext;
  const TRect h = HandleBounds();
  if (PtInRect(h, TPoint{x, y})) return zHandle;
  const int nearEdge = horz ? h.Left : h.Top, farEdge = horz ? h.Right : h.Bottom;
  // The first and last pixel of the bar count as no track zone. This shows when the buttons have
  // size 0, since otherwise they cover those pixels.
  if (along > 0 && along < nearEdge) return zTrackPrev;
  if (along >= farEdge && along < length - 1) return zTrackNext;
  return zNone;
}

TRect TArrowBar::ZoneBounds(TRBZone zone) {
  const TRect r = ClientArea();
  const int bs = EffectiveButtonSize();
  const bool horz = kind_ == sbHorizontal;
  TRect track = TrackArea();
  switch (zone) {
    case zNone: return TRect{};
    case zBtnPrev: return horz ? TRect{r.Left, r.Top, r.Left + bs, r.Bottom} : TRect{r.Left, r.Top, r.Right, r.Top + bs};
    case zBtnNext:
      return horz ? TRect{r.Right - bs, r.Top, r.Right, r.Bottom} : TRect{r.Left, r.Bottom - bs, r.Right, r.Bottom};
    default: break;
  }
  TRect h = HandleBounds();
  // With no usable handle, an empty one is put at the middle of the track so that the two track
  // parts meet there: a track from 16 to 84 splits at 50.
  if (!CanScroll() || IsRectEmpty(h)) {
    const int cx = (track.Left + track.Right) / 2, cy = (track.Top + track.Bottom) / 2;
    h = TRect{cx, cy, cx, cy};
  }
  switch (zone) {
    case zTrackPrev:
      if (horz) track.Right = h.Left;
      else track.Bottom = h.Top;
      return track;
    case zHandle: return h;
    case zTrackNext:
      if (horz) track.Left = h.Right;
      else track.Top = h.Bottom;
      return track;
    default: return TRect{};
  }
}

// Paint takes this answer as its enabled state, so an override that finds nothing to scroll also
// makes the bar look disabled.
bool TArrowBar::CanScroll() { return Enabled(); }

void TArrowBar::NotifyChange() {
  if (OnChange) OnChange(this);
  // OnUserScroll follows OnChange and fires only while userChanging_ is set, which the range bar
  // does around dragging and repeat ticks. A position set from code or by its wheel handling
  // raises OnChange alone.
  if (userChanging_ && OnUserScroll) OnUserScroll(this);
}

POINT TArrowBar::CursorScreenPos() {
  POINT p{0, 0};
  GetCursorPos(&p);
  return p;
}

POINT TArrowBar::CursorClientPos() {
  POINT p = ScreenToClient(CursorScreenPos());
  const int b = BorderWidth();
  // With a window, the conversion already starts from the client area inside the border; without
  // one the border has to be taken off here.
  return POINT{p.x - (HandleAllocated() ? 0 : b), p.y - (HandleAllocated() ? 0 : b)};
}

void TArrowBar::StartRepeat() {
  timer_->SetInterval(FIRST_DELAY);
  // The first step happens at once, in a phase the base RepeatTick ignores. Setting rpFirstRepeat
  // afterwards makes the next tick, the one after the long delay, switch to the short interval.
  repeatPhase_ = rpRepeating;
  RepeatTick();
  repeatPhase_ = rpFirstRepeat;
  timer_->SetEnabled(true);
}

void TArrowBar::StartHotTracking() {
  timer_->SetInterval(HOTTRACK_INTERVAL);
  repeatPhase_ = rpHotTrack;
  timer_->SetEnabled(true);
}

void TArrowBar::MouseDown(TMouseButton button, TShiftState shift, int x, int y) {
  if (button == mbLeft) {
    // The zone must be stored before StartRepeat, because the immediate RepeatTick acts on it. The
    // saved point is the origin from which a handle drag is measured.
    draggedZone_ = ZoneAt(x, y);
    Invalidate();
    savedPointX_ = x;
    savedPointY_ = y;
    StartRepeat();
  }
  TCustomControl::MouseDown(button, shift, x, y);
}

void TArrowBar::MouseMove(TShiftState shift, int x, int y) {
  // While a zone is held the hover mark stays frozen, so dragging across other parts does not
  // light them up.
  if (draggedZone_ == zNone && CanScroll()) {
    const TRBZone zone = ZoneAt(x, y);
    if (zone != hoveredZone_) {
      hoveredZone_ = zone;
      if (zone != zNone) StartHotTracking();
      Invalidate();
    }
  }
  TCustomControl::MouseMove(shift, x, y);
}

void TArrowBar::MouseUp(TMouseButton button, TShiftState shift, int x, int y) {
  TCustomControl::MouseUp(button, shift, x, y);
  if (button == mbLeft) {
    draggedZone_ = zNone;
    Invalidate();
    // The pointer may have been released outside the bar; tracking goes on so that the next tick
    // can notice this and clear the hover mark.
    StartHotTracking();
  }
}

void TArrowBar::MouseLeftControl() {
  timer_->SetEnabled(false);
  hoveredZone_ = zNone;
  Invalidate();
}

void TArrowBar::RepeatTick() {
  if (repeatPhase_ == rpFirstRepeat) {
    timer_->SetInterval(SCROLL_INTERVAL);
    repeatPhase_ = rpRepeating;
  } else if (repeatPhase_ == rpHotTrack) {
    // Asks for the pointer's real position instead of relying on mouse messages, which stop coming
    // once it is outside. Finding it gone ends the tracking.
    const POINT p = CursorClientPos();
    if (!PtInRect(ClientArea(), TPoint{p.x, p.y})) {
      timer_->SetEnabled(false);
      hoveredZone_ = zNone;
      Invalidate();
    }
  }
}

// ---- Painting ------------------------------------------------------------------------------

void TArrowBar::Paint() {
  HDC dc = Canvas()->Handle();
  const bool enabled = CanScroll();
  if (showArrows_) {
    PaintArrowButton(dc, ZoneBounds(zBtnPrev), FirstDirection(), draggedZone_ == zBtnPrev, enabled,
                     hoveredZone_ == zBtnPrev);
    PaintArrowButton(dc, ZoneBounds(zBtnNext), SecondDirection(), draggedZone_ == zBtnNext, enabled,
                     hoveredZone_ == zBtnNext);
  }
  // A bar that cannot scroll shows no handle; ZoneBounds then lets the two track parts meet in the
  // middle.
  const TRect handle = enabled ? HandleBounds() : TRect{};
  PaintTrack(dc, ZoneBounds(zTrackPrev), FirstDirection(), draggedZone_ == zTrackPrev, enabled,
             hoveredZone_ == zTrackPrev);
  PaintTrack(dc, ZoneBounds(zTrackNext), SecondDirection(), draggedZone_ == zTrackNext, enabled,
             hoveredZone_ == zTrackNext);
  if (!IsRectEmpty(handle))
    PaintHandle(dc, handle, kind_ == sbHorizontal, draggedZone_ == zHandle, enabled, hoveredZone_ == zHandle);
}

void TArrowBar::PaintArrowButton(HDC dc, const TRect& r, TRBDirection dir, bool pushed, bool enabled, bool hot) {
  if (IsRectEmpty(r)) return;
  if (style_ == rbsDefault) {
    if (Themed()) {
      // The index is the direction's value, so the table depends on the order of TRBDirection.
      // Each direction has four states in a row: normal, hot, pressed, disabled. A pressed down
      // arrow is 5 + 2 = 7. Disabled wins over pressed, and pressed over hot.
      static const int base[] = {9, 1, 13, 5};  // left, up, right, down
      int state = base[dir];
      if (!enabled) state += 3;
      else if (pushed) state += 2;
      else if (hot) state += 1;
      DrawThemed(dc, SBP_ARROWBTN, state, r);
    } else {
      static const UINT kinds[] = {DFCS_SCROLLLEFT, DFCS_SCROLLUP, DFCS_SCROLLRIGHT, DFCS_SCROLLDOWN};
      UINT flags = kinds[dir];
      if (!enabled) flags |= DFCS_INACTIVE;
      else if (pushed) flags |= DFCS_PUSHED | DFCS_FLAT;
      RECT rr = ToRECT(r);
      DrawFrameControl(dc, &rr, DFC_SCROLL, flags);
    }
    return;
  }
  // Mac style.
  TRect inner = DrawEdgesExcept(dc, r, dir, Rgb(enabled ? borderColor_ : shadowColor_));
  if (enabled && pushed) {
    FillSolid(dc, inner, Rgb(buttonColor_));
    // Moving the arrow one pixel right and down makes the button look pushed in.
    TRect g = inner;
    OffsetRect(g, 1, 1);
    InflateRect(g, -1, -1);
    DrawArrowGlyph(dc, g, dir, Rgb(borderColor_));
  } else if (enabled) {
    TRect f = inner;
    // Frame3D shrinks f, so the fill stays inside the raised edge, while the arrow is still placed
    // by the full inner area.
    Frame3D(dc, f, Rgb(highLightColor_), Rgb(shadowColor_));
    FillSolid(dc, f, Rgb(buttonColor_));
    DrawArrowGlyph(dc, inner, dir, Rgb(borderColor_));
  } else {
    FillSolid(dc, inner, Rgb(buttonColor_));
    TRect g = inner;
    InflateRect(g, -1, -1);
    // The light copy, one pixel right and down, goes first and the dark one over it, which gives
    // the etched look of a disabled arrow.
    TRect moved = g;
    OffsetRect(moved, 1, 1);
    DrawArrowGlyph(dc, moved, dir, Rgb(highLightColor_));
    DrawArrowGlyph(dc, g, dir, Rgb(shadowColor_));
  }
}

void TArrowBar::PaintTrack(HDC dc, const TRect& r, TRBDirection dir, bool pushed, bool enabled, bool hot) {
  if (IsRectEmpty(r)) return;
  if (style_ == rbsDefault) {
    if (Themed()) {
      // Indexed by direction like the button tables: left and up take the lower track, right and
      // down the upper one.
      static const int parts[] = {SBP_LOWERTRACKHORZ, SBP_LOWERTRACKVERT, SBP_UPPERTRACKHORZ, SBP_UPPERTRACKVERT};
      DrawThemed(dc, parts[dir], pushed ? 3 : 1, r);
    } else if (pushed) {
      FillSolid(dc, r, Rgb(clWindowFrame));
    } else {
      FillChecker(dc, r, Rgb(clBtnHighlight), Rgb(color_));
    }
    return;
  }
  TRect inner = DrawEdgesExcept(dc, r, dir, Rgb(enabled ? borderColor_ : shadowColor_));
  if (pushed) {
    FillSolid(dc, inner, Rgb(borderColor_));
  } else if (!enabled) {
    FillSolid(dc, inner, Rgb(buttonColor_));
  } else {
    // About half highlight and half track colour, darkened by an eighth of the border colour. With
    // highlight 255, track 192 and border 0 a channel becomes 222 and then 193.
    const COLORREF shade = BlendColors(Rgb(borderColor_), BlendColors(Rgb(highLightColor_), Rgb(color_), 127), 32);
    // The shadow runs along the top and left of the track, but not on the side that touches the
    // handle: drRight gets no left line and drDown no top line. Each line narrows inner, so the
    // background fill does not cover it.
    if (dir == drLeft || dir == drUp || dir == drRight) {
      Line(dc, inner.Left, inner.Top, inner.Right, inner.Top, shade);
      ++inner.Top;
    }
    if (dir == drLeft || dir == drUp || dir == drDown) {
      Line(dc, inner.Left, inner.Top, inner.Left, inner.Bottom, shade);
      ++inner.Left;
    }
    if (backgnd_ == bgSolid)
      FillSolid(dc, inner, Rgb(color_));
    else
      FillChecker(dc, inner, Rgb(highLightColor_), Rgb(color_));
  }
}

void TArrowBar::PaintHandle(HDC dc, const TRect& r, bool horizontal, bool pushed, bool enabled, bool hot) {
  if (IsRectEmpty(r)) return;
  if (style_ == rbsDefault) {
    if (Themed()) {
      // The states of the themed thumb, with the same precedence as the buttons: disabled,
      // pressed, hot, normal.
      const int state = !enabled ? 4 : pushed ? 3 : hot ? 2 : 1;
      DrawThemed(dc, horizontal ? SBP_THUMBBTNHORZ : SBP_THUMBBTNVERT, state, r);
      if (showHandleGrip_) DrawThemed(dc, horizontal ? SBP_GRIPPERHORZ : SBP_GRIPPERVERT, 0, r);
    } else {
      RECT rr = ToRECT(r);
      FillSolid(dc, r, Rgb(clBtnFace));
      DrawEdge(dc, &rr, EDGE_RAISED, BF_RECT | BF_MIDDLE);
    }
    return;
  }
  const COLORREF handle = Rgb(handleColor_);
  TRect f = r;
  {
    HBRUSH b = CreateSolidBrush(Rgb(borderColor_));
    RECT rr = ToRECT(f);
    FrameRect(dc, &rr, b);
    DeleteObject(b);
    InflateRect(f, -1, -1);
  }
  if (pushed)
    Frame3D(dc, f, ShadeColor(handle, -24), handle);
  else
    Frame3D(dc, f, ShadeColor(handle, 24), BlendColors(Rgb(borderColor_), handle, 96));
  FillSolid(dc, f, handle);
  if (!showHandleGrip_) return;
  const int length = horizontal ? r.Width() : r.Height();
  // Each ridge is two pixels wide, a light line beside a dark one, and ridges repeat every three
  // pixels. Four of them have offsets -5, -2, 1 and 4 from the centre, two have -2 and 1. When
  // pushed, they move by one pixel.
  const int ridges = length > 10 ? 4 : 2;
  const int shift = pushed ? 1 : 0;
  const int cx = (r.Left + r.Right) / 2 + shift, cy = (r.Top + r.Bottom) / 2 + shift;
  for (int i = 0; i < ridges; ++i) {
    const int offset = (i - ridges / 2) * 3 + 1;
    TRect g = horizontal ? TRect{cx + offset - 1, r.Top + 3 + shift, cx + offset + 1, r.Bottom - 3 + shift}
                         : TRect{r.Left + 3 + shift, cy + offset - 1, r.Right - 3 + shift, cy + offset + 1};
    Frame3D(dc, g, ShadeColor(handle, 24), ShadeColor(handle, -24));
  }
}

// ---- TCustomRangeBar ---------------------------------------------------------------------

KELNOR_IMPLEMENT(TCustomRangeBar, TArrowBar)

TCustomRangeBar::TCustomRangeBar(TComponent* owner) : TArrowBar(owner) {
  increment_ = 8;
  UpdateVisibleSpan();
}

void TCustomRangeBar::UpdateVisibleSpan() {
  // A window of 0 means none was given, and the bar's own length stands for the visible part.
  visibleSpan_ = window_ > 0 ? window_ : (kind_ == sbHorizontal ? width_ : height_);
}

void TCustomRangeBar::AdjustPosition() {
  // The upper limit has to come first. With a range of 100 and a span of 150 it yields -50, which
  // the second test lifts to 0.
  if (position_ > float(range_ - visibleSpan_)) position_ = float(range_ - visibleSpan_);
  if (position_ < 0) position_ = 0;
}

void TCustomRangeBar::SetParams(int newRange, int newWindow) {
  if (newRange < 0) newRange = 0;
  if (newWindow < 0) newWindow = 0;
  if (newRange == range_ && newWindow == visibleSpan_) return;
  // The old values are kept because the centre of the view is expressed as a share of the old
  // range.
  const int oldWindow = visibleSpan_;
  const int oldRange = range_;
  range_ = newRange;
  window_ = newWindow;
  UpdateVisibleSpan();
  if (centered_ && visibleSpan_ < range_) {
    // Keeps the centre of the view at the same share of the range. From range 1000, window 200 and
    // position 300 the share is 0.4; a new range of 2000 gives position 800 - 100 = 700. If
    // everything was visible before, the view starts in the middle. NotifyChange is not called for
    // this move.
    const double f = (oldRange != 0 && oldWindow < oldRange) ? (oldWindow * 0.5 + position_) / oldRange : 0.5;
    position_ = static_cast<float>(range_ * f - visibleSpan_ * 0.5);
  }
  AdjustPosition();
  Invalidate();
}

void TCustomRangeBar::SetPosition(float v) {
  if (v == position_) return;
  const float old = position_;
  position_ = v;
  AdjustPosition();
  // Compared after clamping, so a push beyond either end neither repaints nor notifies. RepeatTick
  // relies on this to see that the end is reached.
  if (position_ != old) {
    Invalidate();
    NotifyChange();
  }
}

void TCustomRangeBar::Resize() {
  if (centered_) {
    const int oldWindow = visibleSpan_;
    UpdateVisibleSpan();
    if (visibleSpan_ < range_) {
      // Keeps the point in the middle of the view where it was while the span follows the new
      // size; 0.5 applies when the whole range was visible before.
      const double f = (oldWindow < range_ && range_ != 0) ? (position_ + oldWindow * 0.5) / range_ : 0.5;
      position_ = static_cast<float>(f * range_ - visibleSpan_ * 0.5);
    }
  }
  AdjustPosition();
  TArrowBar::Resize();
}

bool TCustomRangeBar::DoMouseWheel(TShiftState shift, int delta, POINT pos) {
  if (TArrowBar::DoMouseWheel(shift, delta, pos)) return true;
  // A wheel delta of 120 is one notch and moves by one increment. Finer wheels send less, so with
  // an increment of 8 a delta of 60 moves by 4.
  SetPosition(position_ + float(delta) * float(increment_) / 120.0f);
  return true;
}

bool TCustomRangeBar::CanScroll() { return Enabled() && visibleSpan_ < range_; }

// With a track of 100, range 1000, span 250 and position 500, the handle is 25 long at offset 50.
// The early returns leave the range above the span, so neither divisor below can be zero.
TRect TCustomRangeBar::HandleBounds() {
  const bool horz = kind_ == sbHorizontal;
  TRect track = TrackArea();
  const int length = horz ? track.Width() : track.Height();
  if (length <= MIN_SIZE) return TRect{};
  if (visibleSpan_ >= range_) return track;
  int size = RoundHalfEven(double(length) * visibleSpan_ / range_);
  int offset;
  if (size < MIN_SIZE) {
    size = MIN_SIZE;
    // A handle raised to the minimum needs its own scale. With span 50 it grows from 5 to 17, and
    // the largest position, 950, maps to 83, so it ends exactly at 100; the plain formula would
    // put it at 95 and past the track.
    offset = RoundHalfEven(double(length - MIN_SIZE) * position_ / (range_ - visibleSpan_));
  } else {
    offset = RoundHalfEven(double(length) * position_ / range_);
  }
  if (horz) {
    track.Left += offset;
    track.Right = track.Left + size;
  } else {
    track.Top += offset;
    track.Bottom = track.Top + size;
  }
  return track;
}

void TCustomRangeBar::MouseDown(TMouseButton button, TShiftState shift, int x, int y) {
  // When the whole range is visible, a left press does nothing, and the inherited handling, with
  // its repeat timer, is skipped.
  if (button == mbLeft && visibleSpan_ >= range_) {
    draggedZone_ = zNone;
    return;
  }
  TArrowBar::MouseDown(button, shift, x, y);
  if (button == mbLeft && draggedZone_ == zHandle) {
    // A held handle has nothing to repeat, so the timer that the inherited call started goes over
    // to hot tracking.
    StartHotTracking();
    positionAtDragStart_ = position_;
  }
}

void TCustomRangeBar::MouseMove(TShiftState shift, int x, int y) {
  TArrowBar::MouseMove(shift, x, y);
  if (draggedZone_ != zHandle || range_ <= visibleSpan_) return;
  const bool horz = kind_ == sbHorizontal;
  const int delta = horz ? x - savedPointX_ : y - savedPointY_;
  // The track's length: the bar without its buttons and its border.
  const int length = (horz ? width_ : height_) - 2 * EffectiveButtonSize() - 2 * BorderWidth();
  if (length <= 0) return;
  double change;
  // Picks the same scale as HandleBounds, so the handle keeps up with the pointer. With range 1000
  // and length 100, a drag of 10 pixels moves by 100; with span 50 and the minimum handle it moves
  // by 10 * 950 / 83, rounded to 114.
  if (RoundHalfEven(double(visibleSpan_) * length / range_) > 16)
    change = double(range_) * delta / length;
  else if (length > MIN_SIZE)
    change = RoundHalfEven(double(delta) * (range_ - visibleSpan_) / (length - MIN_SIZE));
  else
    return;
  userChanging_ = true;
  auto cleanup = ScopeExit([&] { userChanging_ = false; });
  // Measured from where the drag began, not from the last move, so rounding does not add up and
  // going back to the start restores the old position.
  SetPosition(static_cast<float>(positionAtDragStart_ + change));
}

void TCustomRangeBar::RepeatTick() {
  TArrowBar::RepeatTick();
  userChanging_ = true;
  // Resets the flag on every way out, including an exception from an event handler.
  auto cleanup = ScopeExit([&] { userChanging_ = false; });
  const float old = position_;
  switch (draggedZone_) {
    case zBtnPrev:
      SetPosition(position_ - increment_);
      // The position did not move, so the end is reached and the timer drops to the hot-tracking
      // phase.
      if (position_ == old) StartHotTracking();
      break;
    case zBtnNext:
      SetPosition(position_ + increment_);
      if (position_ == old) StartHotTracking();
      break;
    case zTrackPrev:
    case zTrackNext: {
      POINT p = CursorClientPos();
      const TRect r = ClientArea();
      // ZoneAt answers zNone outside the client area, so the pointer is first pulled to the
      // nearest pixel inside. Paging therefore goes on when the pointer slips off the bar during
      // the press.
      p.x = Constrain(int(p.x), r.Left, std::max(r.Right - 1, r.Left));
      p.y = Constrain(int(p.y), r.Top, std::max(r.Bottom - 1, r.Top));
      const TRBZone zone = ZoneAt(p.x, p.y);
      // Pages by one visible span until the handle reaches the pointer, whose zone is then no
      // longer on the pressed side. The button zone counts too, as a pointer beyond the end of the
      // track lands there.
      if (draggedZone_ == zTrackPrev && (zone == zBtnPrev || zone == zTrackPrev))
        SetPosition(position_ - visibleSpan_);
      else if (draggedZone_ == zTrackNext && (zone == zTrackNext || zone == zBtnNext))
        SetPosition(position_ + visibleSpan_);
      break;
    }
    default:
      break;
  }
}

// ---- TArrowBarAccess -----------------------------------------------------------------------

KELNOR_IMPLEMENT(TArrowBarAccess, TPersistent)

#define KELNOR_ACCESS_SETTER(Name, Type)      \
  void TArrowBarAccess::Set##Name(Type v) {   \
    if (master_) master_->Set##Name(v);       \
    if (slave_) slave_->Set##Name(v);         \
  }
KELNOR_ACCESS_SETTER(Color, TColor)
KELNOR_ACCESS_SETTER(Backgnd, TRBBackgnd)
KELNOR_ACCESS_SETTER(ButtonSize, int)
KELNOR_ACCESS_SETTER(HandleColor, TColor)
KELNOR_ACCESS_SETTER(ButtonColor, TColor)
KELNOR_ACCESS_SETTER(HighLightColor, TColor)
KELNOR_ACCESS_SETTER(ShadowColor, TColor)
KELNOR_ACCESS_SETTER(BorderColor, TColor)
KELNOR_ACCESS_SETTER(ShowArrows, bool)
KELNOR_ACCESS_SETTER(ShowHandleGrip, bool)
KELNOR_ACCESS_SETTER(Style, TRBStyle)
#undef KELNOR_ACCESS_SETTER

}  // namespace kelnor
