/*
 * Gives skinned controls, windowed and windowless, their shared painting, sizing and skin lookup,
 * plus a polled timer and drawing helpers. A control finds its record in the skin data by name and
 * keeps the index, where -1 means unskinned. The sized bases also copy the record into a geometry
 * object, which must fit its points to the control's size before a picture, region or mapped
 * rectangle is derived from them. Painting repeats the lookup, then usually composes into an
 * off-screen picture and copies that to the canvas, blended with the parent's background if asked.
 * A change of skin data drops the index first and invalidates the control afterwards, so the next
 * paint finds the record anew.
 */
#include "skin/controls/SkinCtrls.h"

#include <algorithm>
#include <memory>
#include <utility>

#include "framework/base/FreedWatch.h"
#include "framework/base/Guards.h"
#include "framework/base/Seams.h"
#include "framework/ui/Forms.h"
#include "unicode/UniControls.h"
#include "unicode/UniSysUtils.h"

namespace kelnor {

// Negative sizes become 0, so a caller may pass a computed difference. The caller owns the
// picture, and its pixels are not filled here.
std::unique_ptr<TBitmap> skin_look::NewPicture(int w, int h) {
  auto b = std::make_unique<TBitmap>();
  b->SetPixelFormat(pf24bit);
  b->SetSize(std::max(w, 0), std::max(h, 0));
  return b;
}

using namespace skin_look;

namespace {

// A tick source installed in the seams replaces the system clock, so the timer's idea of time can
// be driven from outside.
DWORD ClockTicks() { return Seams().TickCount ? Seams().TickCount() : GetTickCount(); }

// A 24-bit picture buffer of a size (the engine composes in 24 bits).
void SetSkinCursor(TControl* control, TskSkinData* data, int cursorIndex) {
  // The cursor index counts from the skin's own StartCursorIndex: a start of 100 and an index of 2
  // select cursor 102. With -1 or without skin data the control goes back to the default cursor.
  if (cursorIndex == -1 || !data)
    control->SetCursor(crDefault);
  else
    control->SetCursor(static_cast<TCursor>(static_cast<int16_t>(data->StartCursorIndex + cursorIndex)));
}

}  // namespace

// ---- Timer ------------------------------------------------------------------------

KELNOR_IMPLEMENT(TskClockTimer, TComponent)

TskClockTimer::TskClockTimer(TComponent* owner) : TComponent(owner) {
  // The inner timer has this component as its owner, so it is not deleted by hand. It stays
  // disabled until Start.
  timer_ = new TTimer(this);
  timer_->SetEnabled(false);
  timer_->SetOnTimer(TNotifyEvent(this, &TskClockTimer::WindowTick));
}

// Calling this on a running timer restarts the wait, because last_ is set to now and the first
// tick comes a full interval later. An interval of 100 polls every 20 ms; one of 20 would give 4
// and is raised to the floor of 5.
void TskClockTimer::Start(unsigned interval) {
  interval_ = interval;
  last_ = ClockTicks();
  active_ = true;
  // The window timer only polls, a few times per interval; the clock
  // decides when a tick is due.
  timer_->SetInterval(interval / 5 > 5 ? interval / 5 : 5);
  timer_->SetEnabled(true);
}

void TskClockTimer::Stop() {
  active_ = false;
  timer_->SetEnabled(false);
}

// Returns true when a tick was due, even if no handler is attached or the component is being torn
// down.
bool TskClockTimer::Poll() {
  if (!active_) return false;
  const DWORD now = ClockTicks();
  // The unsigned difference stays right when the tick counter wraps: from 0xFFFFFFF0 to 0x10 it
  // yields 32.
  if (now - last_ < interval_) return false;
  // The time is stored before the handler runs, so a nested Poll inside it waits for a new
  // interval. Counting restarts from now, not from the due time, so a late poll delays the
  // following ticks and missed ones are not made up.
  last_ = now;
  if (OnTick && !TearingDown()) OnTick(this);
  return true;
}

// ---- Painting helper ----------------------------------------------------------------

void DrawSkinPicture(TControl* control, TCanvas* canvas, TBitmap* picture, bool alpha, BYTE alphaValue) {
  // Without blending the picture is copied as it is, and the parent's background is not needed.
  if (!alpha) {
    canvas->Draw(0, 0, picture);
    return;
  }
  // The parent's background is painted into a picture of the same size, so that both can be mixed
  // pixel by pixel before anything reaches the canvas.
  auto background = NewPicture(picture->Width(), picture->Height());
  PaintParentBackground(control, background->Canvas());
  TskEffectBmp front(picture->Handle());
  TskEffectBmp back(background->Handle());
  // The factor is the complement of the opacity: an alphaValue of 255 gives 0.0, 51 gives 0.8 and
  // 0 gives 1.0. The mixed result ends up in front, which is then drawn.
  front.Morph(&back, 1.0 - alphaValue / 255.0);
  front.Draw(canvas->Handle(), 0, 0);
}

// Works in three steps: measure the caption, let CalcGlyphTextLayout place glyph and text
// together, then draw both at the points it returned. The glyph itself is left to the callback, so
// the caller decides how it is painted.
void DrawGlyphAndWideCaption(TCanvas* canvas, const RECT& rect, int margin, int spacing, int layout,
                             const WideString& caption, int gw, int gh, bool down,
                             const std::function<void(int x, int y)>& drawGlyph) {
  // An empty caption keeps a size of zero, so the glyph is placed as if it stood alone.
  SIZE ts{0, 0};
  if (!caption.empty()) {
    RECT r{0, 0, RectWidth(rect), RectHeight(rect)};
    // Layouts 0 and 1 take the glyph's width from the room for text, the others its height. In a
    // 100 by 40 rectangle with a 16 by 16 glyph, the text is measured in 84 by 40 or in 100 by 24.
    if (layout == 0 || layout == 1)
      r.right -= gw;
    else
      r.bottom -= gh;
    // DT_CALCRECT draws nothing and only shrinks or grows r to the wrapped text. The word break
    // and tab flags must match those of the drawing call below, or the lines would break
    // differently from what was measured.
    DrawWideText(canvas, caption, r, DT_CALCRECT | DT_EXPANDTABS | DT_WORDBREAK);
    ts = SIZE{RectWidth(r), RectHeight(r)};
  }
  POINT g{}, t{};
  CalcGlyphTextLayout(layout, rect, gw, gh, ts.cx, ts.cy, spacing, margin, g, t);
  // A pressed button moves glyph and text together by one pixel right and down.
  if (down) ++g.x, ++g.y, ++t.x, ++t.y;
  if (!caption.empty()) {
    // A clear brush keeps the text from painting a filled box over the skin behind it.
    canvas->Brush()->SetStyle(bsClear);
    RECT r{t.x, t.y, t.x + ts.cx + 2, t.y + ts.cy};
    DrawWideText(canvas, caption, r, DT_EXPANDTABS | DT_WORDBREAK | DT_VCENTER | DT_CENTER);
  }
  if (gw > 0 && gh > 0) drawGlyph(g.x, g.y);
}

// Out-of-range indexes and missing skin data both give null, which callers treat as a record
// without that picture.
TBitmap* SkinActivePicture(TskSkinData* data, int index) {
  if (!data || index < 0 || index >= data->ActivePictures->Count()) return nullptr;
  return data->ActivePicture(index);
}

// ---- Windowed base ----------------------------------------------------------------

AnsiString TskHintTitle::Ansi() const { return WideToAnsi(wide_); }

// Text that equals the current ANSI form is ignored, so the wide text survives a round trip. If a
// wide character converts to "?", writing that same "?" string back does not overwrite the
// original character.
void TskHintTitle::Set(const AnsiString& value) {
  if (value != Ansi()) wide_ = AnsiToWide(value);
}

KELNOR_IMPLEMENT(TskSkinControl, TCustomControl)

TskSkinControl::TskSkinControl(TComponent* owner) : TCustomControl(owner) {}

// The free notification lets Notification clear the pointer when the skin data is destroyed first.
// It is withdrawn only from a different, earlier object. The skin is applied at once only if it is
// loaded and the control is not being designed; otherwise the next GetSkinData picks up the
// change.
void TskSkinControl::SetSkinData(TskSkinData* value) {
  if (skinData_ && skinData_ != value) skinData_->RemoveFreeNotification(this);
  skinData_ = value;
  if (value) value->FreeNotification(this);
  if (value && !value->EmptySkin && !Designing()) ChangeSkinData();
}

void TskSkinControl::SetHintImageList(TCustomImageList* value) {
  if (hintImageList_ && hintImageList_ != value) hintImageList_->RemoveFreeNotification(this);
  hintImageList_ = value;
  if (value) value->FreeNotification(this);
}

void TskSkinControl::SetAlphaBlend(bool value) {
  alphaBlend_ = value;
  Repaint();
}

void TskSkinControl::SetAlphaBlendValue(BYTE value) {
  alphaBlendValue_ = value;
  Repaint();
}

// The wide copy is stored before the inherited call, so code which that call triggers already
// finds the new caption in caption_.
void TskSkinControl::SetTextValue(const WideString& s) {
  caption_ = s;
  TCustomControl::SetTextValue(s);
}

void TskSkinControl::GetSkinData() {
  if (!skinData_ || skinData_->EmptySkin)
    skinRecordIndex_ = -1;
  else
    skinRecordIndex_ = skinData_->FindSkinControlIndex(skinDataName_);
}

// The bound is checked again because the index was found earlier and the record list may have
// become shorter since. Callers must expect null.
TskDataSkinControl* TskSkinControl::SkinRecord() const {
  if (skinRecordIndex_ == -1 || !skinData_ || skinRecordIndex_ >= skinData_->SkinControls->Count()) return nullptr;
  return skinData_->SkinControl(skinRecordIndex_);
}

void TskSkinControl::ChangeSkinData() {
  GetSkinData();
  if (useSkinCursor_) SetSkinCursor(this, skinData_, skinCursorIndex_);
  Repaint();
}

// A blended control shows its parent's pixels, so it has to be redrawn when those change, and its
// children after it, since their background is this control.
void TskSkinControl::RefreshAlphaBlend() {
  if (!alphaBlend_) return;
  Repaint();
  RefreshChildrenAlphaBlend();
}

void TskSkinControl::RefreshChildrenAlphaBlend() {
  for (int i = 0; i < ControlCount(); ++i) {
    TControl* c = Controls(i);
    // Only a child that already has a window gets the message through it. A windowless child, or
    // one whose window does not exist yet, receives it by Perform, which needs no handle.
    if (auto* w = dynamic_cast<TWinControl*>(c); w && w->HandleAllocated())
      SendMessageA(w->Handle(), WM_SKINBACKGROUNDCHANGED, 0, 0);
    else
      c->Perform(WM_SKINBACKGROUNDCHANGED, 0, 0);
  }
}

// Drops the index before the records are replaced, so nothing uses it against the new list.
// Notices about other skin data are ignored, as are those arriving during destruction.
void TskSkinControl::SkinDataChanging(TskSkinData* data) {
  if (data && data == skinData_ && !TearingDown()) ClearSkinIndex();
}

void TskSkinControl::SkinDataChanged(TskSkinData* data) {
  if (data && data == skinData_ && !TearingDown()) Invalidate();
}

// Clears the references when a linked component is removed, since SkinRecord and the setters would
// otherwise follow a dangling pointer.
void TskSkinControl::Notification(TComponent* component, TOperation operation) {
  TCustomControl::Notification(component, operation);
  if (operation != opRemove) return;
  if (component == skinData_) skinData_ = nullptr;
  if (component == hintImageList_) hintImageList_ = nullptr;
}

void TskSkinControl::Paint() {
  if (Width() <= 0 || Height() <= 0) return;
  // The lookup is repeated for each paint because the index may have been cleared, or the skin or
  // record name changed, since the last one.
  GetSkinData();
  auto buffer = NewPicture(Width(), Height());
  // A draw handler may free this control: nothing of it is drawn then.
  const TFreedWatch self{this};
  if (skinRecordIndex_ != -1)
    CreateControlSkinImage(buffer.get());
  else if (drawDefault_)
    CreateControlDefaultImage(buffer.get());
  if (self.Freed()) return;
  DrawSkinPicture(this, Canvas(), buffer.get(), alphaBlend_, alphaBlendValue_);
}

void TskSkinControl::WMPaint(TMessage& m) {
  // The flag is true only while the inherited paint handling runs. The scope guard resets it on an
  // exception too, and the watch prevents a write into a control freed by one of its own handlers.
  inPaintMessage_ = true;
  const TFreedWatch self{this};
  auto done = ScopeExit([&] {
    if (!self.Freed()) inPaintMessage_ = false;
  });
  TCustomControl::WMPaint(m);
}

void TskSkinControl::WMMove(TMessage& m) {
  // A blended picture contains the parent's background at the old position, so it is stale after a
  // move.
  DefaultHandler(m);
  if (alphaBlend_) Repaint();
}

namespace {

// A hint request of a skinned control made a wide one (see AdjustWideHint).
void AnswerWideHintShow(TMessage& m) {
  // LParam carries the address of the hint record, which is adjusted in place.
  if (UnicodePlatform && m.LParam) AdjustWideHint(*reinterpret_cast<THintInfo*>(m.LParam));
}

}  // namespace

void TskSkinControl::CMHintShow(TMessage& m) { AnswerWideHintShow(m); }
void TskGraphicSkinControl::CMHintShow(TMessage& m) { AnswerWideHintShow(m); }

void TskSkinControl::CMMouseEnter(TMessage& m) {
  // The platform's handling fires OnMouseEnter for the control itself.
  if (Designing() && m.LParam == 0) {
    // While designing, a control's own notice (LParam 0) goes to the parent instead, with this
    // control's address as LParam. A skinned parent then sees a nonzero LParam and handles the
    // message itself, so it does not climb any further.
    if (Parent()) Parent()->Perform(CM_MOUSEENTER, 0, reinterpret_cast<LPARAM>(this));
    return;
  }
  TCustomControl::CMMouseEnter(m);
}

void TskSkinControl::CMMouseLeave(TMessage& m) {
  if (Designing() && m.LParam == 0) {
    if (Parent()) Parent()->Perform(CM_MOUSELEAVE, 0, reinterpret_cast<LPARAM>(this));
    return;
  }
  TCustomControl::CMMouseLeave(m);
}

// ---- Record geometry ----------------------------------------------------------------

int TskSkinGeometry::ResizeModeOf(const RECT& skinRect, const POINT& rt, const POINT& lb, const POINT& rb) {
  // Derives how a skin may grow from which corner points are set: -1 has no picture area, 1 grows
  // both ways, 2 in width only, 3 in height only, 0 is fixed. The order matters, because a skin
  // that grows both ways has its other corners set too and would otherwise be taken for mode 2.
  if (RectWidth(skinRect) <= 0 || RectHeight(skinRect) <= 0) return -1;
  if (rb.x != 0 && rb.y != 0) return 1;
  if (rt.x != 0 || rt.y != 0) return 2;
  if (lb.x != 0 || lb.y != 0) return 3;
  return 0;
}

// Takes over the record's values and derives ResizeMode last, from the fields just copied. The
// fitted points, those starting with New, are not touched, so Fit has to follow before they are
// used.
void TskSkinGeometry::Copy(TskDataSkinCustomControl* r, TskSkinData* data, bool withMask) {
  SkinPicture = SkinActivePicture(data, r->PictureIndex);
  SkinMaskPicture = withMask ? SkinActivePicture(data, r->MaskPictureIndex) : nullptr;
  SkinRect = r->SkinRect;
  LTPoint = r->LeftTopPoint;
  RTPoint = r->RightTopPoint;
  LBPoint = r->LeftBottomPoint;
  RBPoint = r->RightBottomPoint;
  ClRect = r->ClientRect;
  LeftStretch = r->LeftStretch;
  TopStretch = r->TopStretch;
  RightStretch = r->RightStretch;
  BottomStretch = r->BottomStretch;
  StretchEffect = r->StretchEffect;
  StretchType = r->StretchType;
  ResizeMode = ResizeModeOf(SkinRect, RTPoint, LBPoint, RBPoint);
}

// For a record without sizing data. Mode 0 with no picture makes Compose only size the bitmap; the
// rectangles and points keep their former values.
void TskSkinGeometry::CopyOther() {
  ResizeMode = 0;
  SkinPicture = nullptr;
  SkinMaskPicture = nullptr;
}

// Adjusts w and h in place to a size the skin can take, and moves the fitted points to match.
// Without a record, or in mode -1, both stay as they were.
void TskSkinGeometry::Fit(int& w, int& h, bool hasRecord) {
  if (!hasRecord || ResizeMode == -1) return;
  // These differences are negative when the control is smaller than its skin, and the points then
  // move inward.
  const int dw = w - RectWidth(SkinRect), dh = h - RectHeight(SkinRect);
  switch (ResizeMode) {
    case 1:
      NewLTPoint = LTPoint;
      NewRTPoint = POINT{RTPoint.x + dw, RTPoint.y};
      NewLBPoint = POINT{LBPoint.x, LBPoint.y + dh};
      NewRBPoint = POINT{RBPoint.x + dw, RBPoint.y + dh};
      NewClRect = RECT{ClRect.left, ClRect.top, ClRect.right + dw, ClRect.bottom + dh};
      break;
    case 2:
      // Height is fixed to the skin's here. For a 100 by 30 skin asked for 150 by 40, h becomes
      // 30, dw is 50, and a right point at x 90 moves to 140.
      h = RectHeight(SkinRect);
      NewLTPoint = LTPoint;
      NewRTPoint = POINT{RTPoint.x + dw, RTPoint.y};
      NewClRect = RECT{ClRect.left, ClRect.top, ClRect.right + dw, ClRect.bottom};
      break;
    case 3:
      w = RectWidth(SkinRect);
      NewLTPoint = LTPoint;
      NewLBPoint = POINT{LBPoint.x, LBPoint.y + dh};
      NewClRect = RECT{ClRect.left, ClRect.top, ClRect.right, ClRect.bottom + dh};
      break;
    default:
      w = RectWidth(SkinRect);
      h = RectHeight(SkinRect);
      NewClRect = ClRect;
      break;
  }
}

void TskSkinGeometry::Compose(TBitmap* bitmap, TBitmap* picture, const RECT& source, int w, int h,
                              bool frameParts) const {
  switch (ResizeMode) {
    case 0:
      // A fixed skin sets the bitmap to its own size, whatever w and h say. Without a picture the
      // bitmap is sized but left unfilled.
      bitmap->SetSize(RectWidth(source), RectHeight(source));
      if (picture)
        bitmap->Canvas()->CopyRect(RECT{0, 0, RectWidth(source), RectHeight(source)}, picture->Canvas(), source);
      break;
    case 1:
      // With frameParts the frame has already been cut into separate strips, so composing the
      // whole picture here would paint over them.
      if (!frameParts)
        ComposeSkinImage(LTPoint, RTPoint, LBPoint, RBPoint, ClRect, NewLTPoint, NewRTPoint, NewLBPoint, NewRBPoint,
                         NewClRect, bitmap, picture, source, w, h, true, LeftStretch, TopStretch, RightStretch,
                         BottomStretch, StretchEffect, StretchType);
      break;
    case 2:
      // The two leading numbers are the widths of the unstretched ends: with a source 100 wide and
      // a right point at 90, the right end is 10 wide.
      ComposeHorzSkinImage(LTPoint.x, RectWidth(source) - RTPoint.x, bitmap, picture, source, w, h, StretchEffect);
      break;
    case 3:
      ComposeVertSkinImage(LTPoint.y, RectHeight(source) - LBPoint.y, bitmap, picture, source, w, h, StretchEffect);
      break;
    default:
      break;
  }
}

// Converts a rectangle given in skin coordinates to the control's current size, so that an element
// keeps its place relative to the corners or edges. A rectangle that fits none of the cases is
// returned unchanged.
RECT TskSkinGeometry::Map(const RECT& r, int w, int h) const {
  const int sw = RectWidth(SkinRect), sh = RectHeight(SkinRect);
  const int dw = w - sw, dh = h - sh;
  RECT out = r;
  auto offset = [&](int x, int y) { OffsetRect(&out, x, y); };
  switch (ResizeMode) {
    case 1: {
      const RECT zones[4] = {
          RECT{0, 0, LTPoint.x, LTPoint.y},              // top-left
          RECT{RTPoint.x, 0, sw, RTPoint.y},             // top-right
          RECT{0, LBPoint.y, LBPoint.x, sh},             // bottom-left
          RECT{RBPoint.x, RBPoint.y, sw, sh},            // bottom-right
      };
      // A rectangle wholly inside one corner keeps its size and moves with that corner.
      if (RectInRect(r, zones[0])) return out;
      if (RectInRect(r, zones[1])) { offset(dw, 0); return out; }
      if (RectInRect(r, zones[2])) { offset(0, dh); return out; }
      if (RectInRect(r, zones[3])) { offset(dw, dh); return out; }
      const POINT tl{r.left, r.top}, br{r.right, r.bottom};
      auto in = [&](int zone, const POINT& p) { return PointInRectInclusive(zones[zone], p); };
      // Otherwise the corners holding its top-left and bottom-right points decide which sides
      // stretch. With a 100 by 60 skin shown at 150 by 80 and top corners 10 by 10, the rectangle
      // 5,2 to 95,8 reaches from the left corner into the right one, so its right side becomes
      // 145.
      if (in(0, tl) && in(3, br)) {
        out.right += dw;
        out.bottom += dh;
      } else if (in(0, tl) && in(1, br)) {
        out.right += dw;
      } else if (in(2, tl) && in(3, br)) {
        out.right += dw;
        offset(0, dh);
      } else if (in(0, tl) && in(2, br)) {
        out.bottom += dh;
      } else if (in(1, tl) && in(3, br)) {
        offset(dw, 0);
        out.bottom += dh;
      }
      return out;
    }
    case 2:
      // Reaching across the middle stretches, lying in the right end shifts. With ends at 10 and
      // 90 and dw 50, a span of 5 to 95 becomes 5 to 145, while 92 to 98 becomes 142 to 148.
      if (r.left <= LTPoint.x && r.right >= RTPoint.x)
        out.right += dw;
      else if (r.left >= RTPoint.x && r.right > RTPoint.x)
        offset(dw, 0);
      return out;
    case 3:
      if (r.top <= LTPoint.y && r.bottom >= LBPoint.y)
        out.bottom += dh;
      else if (r.top >= LBPoint.y && r.bottom > LBPoint.y)
        offset(0, dh);
      return out;
    default:
      return out;
  }
}

void FillSkinClientArea(TCanvas* canvas, const RECT& r, TBitmap* picture, const RECT& source, const RECT& client,
                        bool stretch, TskStretchType stretchType) {
  const int cw = RectWidth(client), ch = RectHeight(client);
  // An empty client area must stop here, because cw and ch are divisors below.
  if (!picture || cw <= 0 || ch <= 0 || IsNullRect(r)) return;
  auto piece = NewPicture(cw, ch);
  // The client rectangle is relative to the source, so the source's corner is added to find it in
  // the picture.
  piece->Canvas()->CopyRect(RECT{0, 0, cw, ch}, picture->Canvas(),
                            RECT{source.left + client.left, source.top + client.top, source.left + client.right,
                                 source.top + client.bottom});
  HDC dc = canvas->Handle();
  // Tiles may run past r, so drawing is clipped to it. The saved state brings back the caller's
  // clipping afterwards.
  const int saved = SaveDC(dc);
  IntersectClipRect(dc, r.left, r.top, r.right, r.bottom);
  canvas->Refresh();
  const int w = RectWidth(r), h = RectHeight(r);
  if (!stretch) {
    // The inclusive bounds add one tile for the remainder: a width of 100 with tiles of 30 draws
    // at 0, 30, 60 and 90, and clipping cuts the last at 100. When the width divides evenly, the
    // extra tile falls outside the clip.
    for (int i = 0; i <= w / cw; ++i)
      for (int j = 0; j <= h / ch; ++j) canvas->Draw(r.left + i * cw, r.top + j * ch, piece.get());
  } else if (stretchType == stFull) {
    canvas->StretchDraw(r, piece.get());
  } else if (stretchType == stHorz) {
    // The piece is first stretched to the full height and then repeated sideways, so it is
    // stretched once and not for each tile.
    auto strip = NewPicture(cw, h);
    strip->Canvas()->StretchDraw(RECT{0, 0, cw, h}, piece.get());
    for (int i = 0; i <= w / cw; ++i) canvas->Draw(r.left + i * cw, r.top, strip.get());
  } else {
    // The mirrored case: stretched to the full width, then repeated downwards.
    auto strip = NewPicture(w, ch);
    strip->Canvas()->StretchDraw(RECT{0, 0, w, ch}, piece.get());
    for (int j = 0; j <= h / ch; ++j) canvas->Draw(r.left, r.top + j * ch, strip.get());
  }
  // RestoreDC also puts back the objects selected before SaveDC, without the canvas taking part.
  // The refresh after it keeps the canvas from relying on what it selected in between.
  RestoreDC(dc, saved);
  canvas->Refresh();
}

// ---- Default font and size of the sized bases ------------------------------------------

TskSizedDefaults::TskSizedDefaults(TNotifyEvent onFontChange) : font_(new TFont()) {
  // The handler is attached only after these values are set, so the setup does not call into a
  // control that is still being constructed.
  font_->SetName("Arial");
  font_->SetHeight(14);
  font_->SetStyle(0);
  font_->OnChange = std::move(onFontChange);
}

TskSizedDefaults::~TskSizedDefaults() {
  // Detached first, so that deleting the font cannot call back into the control being destroyed.
  font_->OnChange = nullptr;
  delete font_;
}

// The value is remembered in any case but applied at once only while the control is unskinned; a
// skinned one gets it through ApplySize when it loses its record. Zero or less means no default.
void TskSizedDefaults::SetWidth(TControl* control, bool unskinned, int value) {
  Width = value;
  if (unskinned && value > 0) control->SetWidth(value);
}

void TskSizedDefaults::SetHeight(TControl* control, bool unskinned, int value) {
  Height = value;
  if (unskinned && value > 0) control->SetHeight(value);
}

void TskSizedDefaults::ApplySize(TControl* control) const {
  if (Width > 0) control->SetWidth(Width);
  if (Height > 0) control->SetHeight(Height);
}

// ---- Sized windowed base ------------------------------------------------------------

KELNOR_IMPLEMENT(TskSkinCustomControl, TskSkinControl)

TskSkinCustomControl::TskSkinCustomControl(TComponent* owner)
    : TskSkinControl(owner), defaults_(TNotifyEvent(this, &TskSkinCustomControl::FontChanged)) {}

TskSkinCustomControl::~TskSkinCustomControl() = default;

void TskSkinCustomControl::SetDefaultFont(TFont* value) {
  defaults_.Font()->Assign(value);
  DefaultFontChanged();
}

// Only the unskinned look is repainted here; a skinned control that uses this font has to react in
// DefaultFontChanged.
void TskSkinCustomControl::FontChanged(TObject*) {
  DefaultFontChanged();
  if (skinRecordIndex_ == -1) Repaint();
}

void TskSkinCustomControl::GetSkinData() {
  TskSkinControl::GetSkinData();
  TskDataSkinControl* r = SkinRecord();
  // Without a record geo_ keeps the values of the previous one, which is why users of geo_ test
  // skinRecordIndex_ first.
  if (!r) return;
  if (auto* sized = dynamic_cast<TskDataSkinCustomControl*>(r)) {
    geo_.Copy(sized, SkinData(), true);
    skinCursorIndex_ = sized->CursorIndex;
  } else {
    geo_.CopyOther();
  }
}

void TskSkinCustomControl::CreateControlSkinImage(TBitmap* bitmap) {
  ComposeControlImage(bitmap, geo_.SkinPicture, geo_.SkinRect);
}

void TskSkinCustomControl::CreateControlDefaultImage(TBitmap* bitmap) {
  TCanvas* c = bitmap->Canvas();
  c->Brush()->SetColor(clBtnFace);
  c->FillRect(RECT{0, 0, Width(), Height()});
}

// Order matters: the lookup supplies the cursor index and the geometry, and only then can the size
// be fitted. Without a record the remembered default size is applied instead.
void TskSkinCustomControl::ChangeSkinData() {
  GetSkinData();
  if (UseSkinCursor()) SetSkinCursor(this, SkinData(), skinCursorIndex_);
  bool sized = false;
  if (skinRecordIndex_ == -1) {
    defaults_.ApplySize(this);
  } else {
    int w = Width(), h = Height();
    FitSkinSize(w, h);
    // SetBounds already renews region and picture when a skinned control changes size, so both are
    // done below only if that did not happen.
    if (w != Width() || h != Height()) {
      sized = true;
      SetBounds(Left(), Top(), w, h);
    }
  }
  if (!sized) {
    SetControlRegion();
    Repaint();
  }
}

// The requested size is corrected to what the skin allows before the inherited call, so a
// fixed-size skin cannot be stretched by its caller. This needs a current record, hence the lookup
// first.
void TskSkinCustomControl::SetBounds(int left, int top, int width, int height) {
  GetSkinData();
  const bool resize = (width != Width() || height != Height()) && skinRecordIndex_ != -1;
  if (resize) {
    FitSkinSize(width, height);
    if (geo_.ResizeMode == 0) geo_.NewClRect = geo_.ClRect;
  }
  TskSkinControl::SetBounds(left, top, width, height);
  // The region is built from Width and Height, so it can only follow once the new bounds are in
  // place.
  if (resize) {
    SetControlRegion();
    Repaint();
  }
  // Blended children show this control's stretched surface. They are told after a plain move as
  // well as after a resize.
  if (skinRecordIndex_ != -1 && geo_.StretchEffect) RefreshChildrenAlphaBlend();
}

void TskSkinCustomControl::SetControlRegion() {
  // Without a parent the window cannot be created yet, so there is nothing to shape.
  if (!Parent()) return;
  if (!geo_.SkinMaskPicture || skinRecordIndex_ == -1) {
    // controlRegion_ remembers that a region was set, so the reset to a plain rectangle runs once
    // and not at each call.
    if (controlRegion_) {
      if (HandleAllocated()) SetWindowRgn(Handle(), nullptr, TRUE);
      controlRegion_ = false;
    }
    return;
  }
  CreateControlRegion();
}

void TskSkinCustomControl::CreateControlRegion() {
  // Fit works on copies: only the moved points it leaves in geo_ are wanted, and the control keeps
  // its size.
  int w = Width(), h = Height();
  geo_.Fit(w, h, true);
  const TskSkinGeometry& g = geo_;
  HRGN region = nullptr;
  switch (g.ResizeMode) {
    case 0:
      region = CreateRegionFromMask(g.SkinMaskPicture);
      break;
    case 1:
      region = CreateSkinFormRegion(g.LTPoint, g.RTPoint, g.LBPoint, g.RBPoint, g.ClRect, g.NewLTPoint, g.NewRTPoint,
                                    g.NewLBPoint, g.NewRBPoint, g.NewClRect, g.SkinMaskPicture, Width(), Height());
      break;
    case 2: {
      // A skin that grows only in width has no bottom points, so the top ones are passed twice.
      // The right point moves by the extra width: 90 becomes 140 when a 100 wide skin is shown at
      // 150.
      const POINT p{g.RTPoint.x + (Width() - RectWidth(g.SkinRect)), g.RTPoint.y};
      region = CreateSkinFormRegion(g.LTPoint, g.RTPoint, g.LTPoint, g.RTPoint, g.ClRect, g.LTPoint, p, g.LTPoint, p,
                                    g.NewClRect, g.SkinMaskPicture, Width(), Height());
      break;
    }
    case 3: {
      // Likewise for growth in height: the left points stand in for the right ones, and the bottom
      // point moves by the extra height.
      const POINT q{g.LBPoint.x, g.LBPoint.y + (Height() - RectHeight(g.SkinRect))};
      region = CreateSkinFormRegion(g.LTPoint, g.LTPoint, g.LBPoint, g.LBPoint, g.ClRect, g.LTPoint, g.LTPoint, q, q,
                                    g.NewClRect, g.SkinMaskPicture, Width(), Height());
      break;
    }
    default:
      return;
  }
  // If no region could be made, the window keeps the shape it has.
  if (!region) return;
  // From here on the region belongs to the window.
  SetWindowRgn(Handle(), region, TRUE);
  controlRegion_ = true;
}

void TskSkinCustomControl::Paint() {
  if (Width() < 1 || Height() < 1) return;
  GetSkinData();
  int w = Width(), h = Height();
  // Called for its effect on the fitted points, which the frame strips are cut from; w and h are
  // not used afterwards.
  FitSkinSize(w, h);
  // Strips are possible only for a skin that grows both ways. A blended control is excluded
  // because blending needs the whole picture in one buffer.
  if (skinRecordIndex_ == -1 || !drawFrameParts_ || geo_.ResizeMode != 1 || AlphaBlend()) {
    TskSkinControl::Paint();
    return;
  }
  PaintFrameParts();
}

void TskSkinCustomControl::PaintFrameParts() {
  const TskSkinGeometry& g = geo_;
  const int w = Width(), h = Height();
  // Created empty, since CreateSkinFrameParts is what gives them their sizes.
  auto top = NewPicture(0, 0), left = NewPicture(0, 0), right = NewPicture(0, 0), bottom = NewPicture(0, 0);
  CreateSkinFrameParts(g.LTPoint, g.RTPoint, g.LBPoint, g.RBPoint, g.ClRect, g.NewLTPoint, g.NewRTPoint, g.NewLBPoint,
                       g.NewRBPoint, g.NewClRect, left.get(), top.get(), right.get(), bottom.get(), g.SkinPicture,
                       g.SkinRect, w, h, g.LeftStretch, g.TopStretch, g.RightStretch, g.BottomStretch);
  // A draw handler may free this control: nothing of it is drawn then.
  const TFreedWatch self{this};
  {
    paintingFrameParts_ = true;
    auto done = ScopeExit([&] {
      if (!self.Freed()) paintingFrameParts_ = false;
    });
    // The picture passed here is the top strip, not the whole control, so whatever an override
    // draws below that strip's height is cut off.
    CreateControlSkinImage(top.get());
  }
  if (self.Freed()) return;
  TCanvas* c = Canvas();
  // The client area goes first, so the strips cover it where they overlap. Without fillClientArea_
  // it is left as it was on the screen.
  if (fillClientArea_)
    FillSkinClientArea(c, g.NewClRect, g.SkinPicture, g.SkinRect, g.ClRect, g.StretchEffect, g.StretchType);
  c->Draw(0, 0, top.get());
  // The side strips start right below the top one. The bottom strip is placed from the lower edge:
  // at a height of 80 and a strip of 15 it starts at 65.
  c->Draw(0, top->Height(), left.get());
  c->Draw(w - right->Width(), top->Height(), right.get());
  c->Draw(0, h - bottom->Height(), bottom.get());
}

// ---- Windowless bases -------------------------------------------------------------

KELNOR_IMPLEMENT(TskGraphicSkinControl, TGraphicControl)

TskGraphicSkinControl::TskGraphicSkinControl(TComponent* owner) : TGraphicControl(owner) {}

// Follows the same notification rules as the windowed base, which this class repeats because the
// two have different ancestors.
void TskGraphicSkinControl::SetSkinData(TskSkinData* value) {
  if (skinData_ && skinData_ != value) skinData_->RemoveFreeNotification(this);
  skinData_ = value;
  if (value) value->FreeNotification(this);
  if (value && !value->EmptySkin && !Designing()) ChangeSkinData();
}

void TskGraphicSkinControl::SetHintImageList(TCustomImageList* value) {
  if (hintImageList_ && hintImageList_ != value) hintImageList_->RemoveFreeNotification(this);
  hintImageList_ = value;
  if (value) value->FreeNotification(this);
}

void TskGraphicSkinControl::SetAlphaBlend(bool value) {
  alphaBlend_ = value;
  Repaint();
}

void TskGraphicSkinControl::SetAlphaBlendValue(BYTE value) {
  alphaBlendValue_ = value;
  Repaint();
}

void TskGraphicSkinControl::GetSkinData() {
  skinRecordIndex_ = !skinData_ || skinData_->EmptySkin ? -1 : FindSkinRecord();
}

// Reads skinData_ unchecked; GetSkinData calls it only after testing for null and for an empty
// skin.
int TskGraphicSkinControl::FindSkinRecord() const { return skinData_->FindSkinControlIndex(skinDataName_); }

TskDataSkinControl* TskGraphicSkinControl::SkinRecord() const {
  if (skinRecordIndex_ == -1 || !skinData_ || skinRecordIndex_ >= skinData_->SkinControls->Count()) return nullptr;
  return skinData_->SkinControl(skinRecordIndex_);
}

void TskGraphicSkinControl::ChangeSkinData() {
  GetSkinData();
  if (useSkinCursor_) SetSkinCursor(this, skinData_, skinCursorIndex_);
  Repaint();
}

void TskGraphicSkinControl::SkinDataChanging(TskSkinData* data) {
  if (data && data == skinData_ && !TearingDown()) ClearSkinIndex();
}

void TskGraphicSkinControl::SkinDataChanged(TskSkinData* data) {
  if (data && data == skinData_ && !TearingDown()) Invalidate();
}

void TskGraphicSkinControl::Notification(TComponent* component, TOperation operation) {
  TGraphicControl::Notification(component, operation);
  if (operation != opRemove) return;
  if (component == skinData_) skinData_ = nullptr;
  if (component == hintImageList_) hintImageList_ = nullptr;
}

void TskGraphicSkinControl::Paint() {
  if (Width() <= 0 || Height() <= 0) return;
  GetSkinData();
  auto buffer = NewPicture(Width(), Height());
  // A draw handler may free this control: nothing of it is drawn then.
  const TFreedWatch self{this};
  if (skinRecordIndex_ != -1)
    CreateControlSkinImage(buffer.get());
  else if (drawDefault_)
    CreateControlDefaultImage(buffer.get());
  if (self.Freed()) return;
  DrawSkinPicture(this, Canvas(), buffer.get(), alphaBlend_, alphaBlendValue_);
}

void TskGraphicSkinControl::WMMove(TMessage& m) {
  DefaultHandler(m);
  if (alphaBlend_) Repaint();
}

// Answers the message a skinned parent sends its children in RefreshChildrenAlphaBlend. An opaque
// control ignores it, since nothing of the parent shows through.
void TskGraphicSkinControl::WMBackgroundChanged(TMessage&) {
  if (alphaBlend_) Repaint();
}

void TskGraphicSkinControl::CMMouseEnter(TMessage& m) {
  if (Designing() && m.LParam == 0) {
    if (Parent()) Parent()->Perform(CM_MOUSEENTER, 0, reinterpret_cast<LPARAM>(this));
    return;
  }
  TGraphicControl::CMMouseEnter(m);
}

void TskGraphicSkinControl::CMMouseLeave(TMessage& m) {
  if (Designing() && m.LParam == 0) {
    if (Parent()) Parent()->Perform(CM_MOUSELEAVE, 0, reinterpret_cast<LPARAM>(this));
    return;
  }
  TGraphicControl::CMMouseLeave(m);
}

KELNOR_IMPLEMENT(TskGraphicSkinCustomControl, TskGraphicSkinControl)

TskGraphicSkinCustomControl::TskGraphicSkinCustomControl(TComponent* owner)
    : TskGraphicSkinControl(owner), defaults_(TNotifyEvent(this, &TskGraphicSkinCustomControl::FontChanged)) {}

TskGraphicSkinCustomControl::~TskGraphicSkinCustomControl() = default;

void TskGraphicSkinCustomControl::SetDefaultFont(TFont* value) {
  defaults_.Font()->Assign(value);
  DefaultFontChanged();
}

void TskGraphicSkinCustomControl::FontChanged(TObject*) {
  DefaultFontChanged();
  if (skinRecordIndex_ == -1) Repaint();
}

void TskGraphicSkinCustomControl::GetSkinData() {
  TskGraphicSkinControl::GetSkinData();
  TskDataSkinControl* r = SkinRecord();
  if (!r) return;
  // A windowless control is always rectangular: its record's mask is not read.
  if (auto* sized = dynamic_cast<TskDataSkinCustomControl*>(r)) {
    geo_.Copy(sized, SkinData(), false);
    skinCursorIndex_ = sized->CursorIndex;
  } else {
    geo_.CopyOther();
  }
}

void TskGraphicSkinCustomControl::CreateControlSkinImage(TBitmap* bitmap) {
  // There is no strip painting for windowless controls, so the whole picture is composed each
  // time.
  geo_.Compose(bitmap, geo_.SkinPicture, geo_.SkinRect, Width(), Height(), false);
}

void TskGraphicSkinCustomControl::CreateControlDefaultImage(TBitmap* bitmap) {
  TCanvas* c = bitmap->Canvas();
  c->Brush()->SetColor(clBtnFace);
  c->FillRect(RECT{0, 0, Width(), Height()});
}

// Like the windowed version but without a region, as there is no window to shape. The final
// repaint is unconditional, so a changed cursor or picture shows even when the size stays the
// same.
void TskGraphicSkinCustomControl::ChangeSkinData() {
  GetSkinData();
  if (UseSkinCursor()) SetSkinCursor(this, SkinData(), skinCursorIndex_);
  if (skinRecordIndex_ == -1) {
    defaults_.ApplySize(this);
  } else {
    int w = Width(), h = Height();
    FitSkinSize(w, h);
    if (w != Width() || h != Height()) SetBounds(Left(), Top(), w, h);
  }
  Repaint();
}

// The size is fitted to the skin only when it changes and a record exists; a plain move passes
// through without a repaint here.
void TskGraphicSkinCustomControl::SetBounds(int left, int top, int width, int height) {
  GetSkinData();
  const bool resize = (width != Width() || height != Height()) && skinRecordIndex_ != -1;
  if (resize) {
    FitSkinSize(width, height);
    if (geo_.ResizeMode == 0) geo_.NewClRect = geo_.ClRect;
  }
  TskGraphicSkinControl::SetBounds(left, top, width, height);
  if (resize) Repaint();
}

}  // namespace kelnor
