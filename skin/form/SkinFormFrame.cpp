// The skinned form's frame for its current size: geometry from the skin,
// the frame painted from the skin pictures or in system colours, the client
// background, the window region and the hit tests.
#include <memory>

#include "skin/data/SPUtils.h"
#include "framework/base/FreedWatch.h"
#include "skin/form/SkinLayerBorder.h"
#include "skin/form/SkinObjects.h"
#include "skin/form/SkinnedForm.h"

namespace kelnor {

namespace {

// Places the skin picture's corners and areas on a form of another size and keeps the result in
// shared members that the painting, the window region and the hit tests read. CalcFrameGeometry
// derives frameCorners_, frameClientRect_ and maskRect_ from NewWidth and NewHeight, so it has to
// run before that result is used. UpdateFrameLayout drives a change of size: geometry, objects,
// window region, client event, then repaint. Painting composes four edge bitmaps, lets the frame
// objects draw on them and copies them around the client area. Without a skin, a three-pixel
// border with a caption strip in system colours takes their place.
enum { kLT, kRT, kLB, kRB };

POINT Add(POINT p, int dx, int dy) { return POINT{p.x + dx, p.y + dy}; }

bool InRect(const RECT& r, POINT p) { return PtInRect(&r, p) != 0; }

// Pixel (x, y) of a mask bitmap is black; false outside it.
bool MaskBlack(TBitmap* mask, int x, int y) {
  // The range check comes before the pixel is read, so callers may pass coordinates relative to a
  // mask part without clipping them first.
  if (!mask || mask->Empty() || x < 0 || y < 0 || x >= mask->Width() || y >= mask->Height()) return false;
  return (ColorToRGB(mask->Canvas()->Pixels(x, y)) & 0xFFFFFF) == 0;
}

}  // namespace

// Tool windows get the low caption; other styles, and a missing owner, get 19. The default hit
// test, the default painting and ScreenToFrame all take their offsets from this value, so they
// stay in step.
int TskSkinnedForm::DefaultCaptionHeight() const {
  if (owner_ && (owner_->BorderStyle() == bsToolWindow || owner_->BorderStyle() == bsSizeToolWin)) return 15;
  return 19;
}

// The frame counts as stretchable only when the right bottom corner differs from the left top one
// in both x and y; sharing a single coordinate is enough to make it false.
bool TskSkinnedForm::IsStretchableFrame() const {
  TskSkinData* d = NonEmptySkin();
  if (!d) return false;
  const TskSkinFormInfo* f = d->FormInfo;
  return f->RightBottomPoint.x != f->LeftTopPoint.x && f->RightBottomPoint.y != f->LeftTopPoint.y;
}

// Everything here is a skin coordinate plus the growth dx or dy of the form over the picture:
// right-hand items move by dx, bottom items by dy. A 100 pixel wide picture on a 300 pixel wide
// form gives dx = 200. With no skin or an empty picture the earlier geometry is left as it was.
void TskSkinnedForm::CalcFrameGeometry() {
  TskSkinData* d = NonEmptySkin();
  if (!d || !d->Picture || d->Picture->Empty()) return;
  // Zero means that no size has been set yet, so the owner's current size is taken and stays in
  // NewWidth and NewHeight for later calls.
  if (NewWidth == 0 && owner_) NewWidth = owner_->Width();
  if (NewHeight == 0 && owner_) NewHeight = owner_->Height();
  const TskSkinFormInfo* f = d->FormInfo;
  const int pw = d->Picture->Width(), ph = d->Picture->Height();
  const int dx = NewWidth - pw, dy = NewHeight - ph;
  frameCorners_[kLT] = f->LeftTopPoint;
  frameCorners_[kRT] = Add(f->RightTopPoint, dx, 0);
  frameCorners_[kLB] = Add(f->LeftBottomPoint, 0, dy);
  frameCorners_[kRB] = Add(f->RightBottomPoint, dx, dy);
  frameClientRect_ = f->ClientRect;
  frameClientRect_.right += dx;
  frameClientRect_.bottom += dy;
  captionRect_ = f->CaptionRect;
  // A null rectangle means the skin has no caption area. Widening it by dx would turn it into an
  // area that exists, so it is left alone.
  if (!IsNullRect(captionRect_)) captionRect_.right += dx;
  buttonsRect_ = f->ButtonsRect;
  // Buttons that start in the right half of the picture follow the right edge, the others keep
  // their distance from the left. With pw = 100 and dx = 200, a left of 70 becomes 270, while a
  // left of 10 stays 10.
  if (!IsNullRect(buttonsRect_) && buttonsRect_.left > pw / 2) OffsetRect(&buttonsRect_, dx, 0);
  buttonsInLeft_ = f->ButtonsInLeft;
  buttonsOffset_ = f->ButtonsOffset;
  hitTestCorners_[kLT] = f->HitTestLeftTopPoint;
  hitTestCorners_[kRT] = Add(f->HitTestRightTopPoint, dx, 0);
  hitTestCorners_[kLB] = Add(f->HitTestLeftBottomPoint, 0, dy);
  hitTestCorners_[kRB] = Add(f->HitTestRightBottomPoint, dx, dy);
  maskRect_ = f->MaskRectArea;
  maskRect_.right += dx;
  maskRect_.bottom += dy;
  mainMenuRect_ = f->MainMenuRect;
  // The menu bar only widens with a stretchable frame. If its top left corner lies in the skin's
  // left bottom corner area, the menu belongs to the lower edge and moves down by dy as well.
  if (IsStretchableFrame()) {
    mainMenuRect_.right += dx;
    const RECT leftBottom{0, f->LeftBottomPoint.y, f->LeftBottomPoint.x, ph};
    if (InRect(leftBottom, POINT{mainMenuRect_.left, mainMenuRect_.top})) OffsetRect(&mainMenuRect_, 0, dy);
  }
  // MapSkinRect reads frameCorners_[kRB], so these two calls must stay below the lines that set
  // the corners.
  sizeGripRect_ = IsNullRect(f->SizeGripArea) ? RECT{} : MapSkinRect(f->SizeGripArea);
  iconRect_ = MapSkinRect(f->IconRect);
}

// Maps a skin rectangle to the current frame by the corner areas that hold its first and last
// pixel. Within one corner area it moves with that corner; spanning two, it stretches between
// them. With a growth of 200 by 0, (85, 5, 95, 15) inside the right top area becomes (285, 5, 295,
// 15). A rectangle that fits none of these cases comes back unchanged.
RECT TskSkinnedForm::MapSkinRect(const RECT& r) const {
  TskSkinData* d = NonEmptySkin();
  if (!d || !d->Picture) return r;
  const TskSkinFormInfo* f = d->FormInfo;
  const int pw = d->Picture->Width(), ph = d->Picture->Height();
  const RECT lt{0, 0, f->LeftTopPoint.x, f->LeftTopPoint.y};
  const RECT lb{0, f->LeftBottomPoint.y, f->LeftBottomPoint.x, ph};
  const RECT rt{f->RightTopPoint.x, 0, pw, f->RightTopPoint.y};
  const RECT rb{f->RightBottomPoint.x, f->RightBottomPoint.y, pw, ph};
  // With no corner areas in the skin there is nothing to anchor to, so the rectangle keeps its
  // place.
  if (IsNullRect(lt) && IsNullRect(lb) && IsNullRect(rt) && IsNullRect(rb)) return r;
  // The growth is taken back from the mapped right bottom corner rather than from NewWidth and
  // NewHeight, so the result always matches the last CalcFrameGeometry.
  const int gx = frameCorners_[kRB].x - f->RightBottomPoint.x, gy = frameCorners_[kRB].y - f->RightBottomPoint.y;
  RECT out = r;
  const POINT a{r.left, r.top}, b{r.right, r.bottom};
  // Both corners inside an area, right and bottom edges excluded.
  auto inside = [&](const RECT& area) { return InRect(area, a) && InRect(area, POINT{b.x - 1, b.y - 1}); };
  if (inside(lt)) return out;
  if (inside(rt)) return OffsetRect(&out, gx, 0), out;
  if (inside(lb)) return OffsetRect(&out, 0, gy), out;
  if (inside(rb)) return OffsetRect(&out, gx, gy), out;
  // Right and bottom are exclusive, so the last pixel inside is tested; otherwise a rectangle
  // ending exactly at the picture's edge would miss the right or bottom area.
  const POINT b1{b.x - 1, b.y - 1};
  // Left top to right bottom is tested first and grows both ways. Each later case grows along one
  // axis only, and those lying on the bottom or right side are also shifted along the other axis.
  if (InRect(lt, a) && InRect(rb, b1)) {
    out.right += gx;
    out.bottom += gy;
  } else if (InRect(lt, a) && InRect(rt, b1)) {
    out.right += gx;
  } else if (InRect(lb, a) && InRect(rb, b1)) {
    out.right += gx;
    OffsetRect(&out, 0, gy);
  } else if (InRect(lt, a) && InRect(lb, b1)) {
    out.bottom += gy;
  } else if (InRect(rt, a) && InRect(rb, b1)) {
    OffsetRect(&out, gx, 0);
    out.bottom += gy;
  }
  return out;
}

POINT TskSkinnedForm::ScreenToFrame(POINT p) const {
  if (!owner_) return p;
  // For an MDI child the point goes through client coordinates, and the client area's offset
  // within the frame is added back. Unskinned, that offset is the 3 pixel border plus the caption,
  // so client point (0, 0) becomes (3, 22) with a 19 pixel caption.
  if (owner_->FormStyle() == fsMDIChild && owner_->HandleAllocated()) {
    ScreenToClient(owner_->Handle(), &p);
    if (skinned_) return Add(p, frameClientRect_.left, frameClientRect_.top);
    return Add(p, 3, DefaultCaptionHeight() + 3);
  }
  RECT w{owner_->Left(), owner_->Top(), 0, 0};
  if (owner_->HandleAllocated()) GetWindowRect(owner_->Handle(), &w);
  return POINT{p.x - w.left, p.y - w.top};
}

// The order matters: the geometry feeds the object layout and the region, and the event hands out
// the finished client rectangle. Nothing happens at design time, without a usable skin or without
// an owner.
void TskSkinnedForm::UpdateFrameLayout(bool withObjects) {
  if ((ComponentState() & csDesigning) || !NonEmptySkin() || !owner_) return;
  if (skinnableFrame_) {
    CalcFrameGeometry();
    if (withObjects) LayoutObjects();
  }
  // The same flag chooses how the region is built: true assembles it from mask parts fitted to the
  // new size, false takes the skin's mask at its own size.
  UpdateWindowRegion(withObjects);
  if (OnChangeClientRect) {
    // The handler may free the form, and this with it, so no member may be touched after it until
    // the watch has been asked.
    const TFreedWatch self{this};
    OnChangeClientRect(frameClientRect_);
    if (self.Freed()) return;
  }
  if (supportNCArea_) {
    // Setting a region already asks the system to redraw the window. Only when there is none does
    // the frame need a redraw of its own.
    if (!windowRegion_ && skinnableFrame_) RedrawFrame();
    if (skinned_ && skinData_->FormInfo->StretchEffect && owner_->HandleAllocated()) {
      InvalidateRect(owner_->Handle(), nullptr, TRUE);
      // Skinned controls that show the background through their look
      // repaint it and tell their own children.
      for (int i = 0; i < owner_->ControlCount(); ++i)
        if (auto* w = dynamic_cast<TWinControl*>(owner_->Controls(i)); w && w->HandleAllocated())
          SendMessage(w->Handle(), WM_SKINBACKGROUNDCHANGED, 0, 0);
    }
  } else {
    // Without non-client support the frame is painted as part of the window's client surface, so
    // the whole window is invalidated.
    if (owner_->HandleAllocated()) InvalidateRect(owner_->Handle(), nullptr, TRUE);
    PlaceAreaControls();
  }
}

// ---- Hit tests -----------------------------------------------------------------------------------

bool TskSkinnedForm::CaptionHit(POINT p) {
  for (TskActiveSkinObject* o : objects_) {
    auto* c = dynamic_cast<TskSkinCaptionObject*>(o);
    if (!c || !ObjectVisibleNow(c) || !InRect(c->ObjectRect, p)) continue;
    // Quick buttons occupy the left end of the caption, each as wide as its image plus 8 pixels,
    // and a point over them is not a caption hit. Three buttons with 16 pixel images take 72
    // pixels, so the caption starts beyond left + 72.
    if (quickButtons_->Count() > 0 && quickImageList_)
      return p.x > c->ObjectRect.left + quickButtons_->Count() * (quickImageList_->Width() + 8);
    return true;
  }
  return false;
}

// The middle rectangle is solid; around it, part 0 is the top, 1 the bottom, 2 the left and 3 the
// right. Each part has its own origin, so the point is shifted before the lookup.
// UpdateWindowRegion must fill the parts in this same numbering.
bool TskSkinnedForm::PointOnMask(POINT p) {
  if (InRect(maskRect_, p)) return true;
  if (p.y < maskRect_.top) return MaskBlack(maskParts_[0], p.x, p.y);
  if (p.y < maskRect_.bottom) {
    if (p.x > maskRect_.left) return MaskBlack(maskParts_[3], p.x - maskRect_.right, p.y - maskRect_.top);
    return MaskBlack(maskParts_[2], p.x, p.y - maskRect_.top);
  }
  return MaskBlack(maskParts_[1], p.x, p.y - maskRect_.bottom);
}

// Probes the four points one border width away from p, so the answer is true in the sizing band
// along the edge as well as beyond it. Without a mask, on a 200 pixel wide form with a border of
// 4, x = 195 probes 199 and is inside, while x = 196 probes 200 and counts as outside. With a
// mask, a point within maskRect_ never counts as outside.
bool TskSkinnedForm::OutsideFrame(POINT p) {
  TskSkinData* d = NonEmptySkin();
  const int w = d ? d->FormInfo->BorderWidth : 0;
  const POINT probes[4] = {{p.x - w, p.y}, {p.x, p.y - w}, {p.x + w, p.y}, {p.x, p.y + w}};
  const bool hasMask = d && d->Mask && !d->Mask->Empty();
  const RECT all{0, 0, owner_ ? owner_->Width() : 0, owner_ ? owner_->Height() : 0};
  for (const POINT& q : probes) {
    if (!hasMask && !InRect(all, q)) return true;
    if (hasMask && !InRect(maskRect_, p) && !PointOnMask(q)) return true;
  }
  return false;
}

int TskSkinnedForm::SkinHitTest(POINT p) {
  // Rolled up or minimized, neither the client area nor the sizing borders are considered: the
  // answer is caption or object.
  if (!rollUpState_ && windowState_ != wsMinimizedState) {
    // An active object off the caption and the client area wins over the border, so one near the
    // edge does not act as a sizing handle. During a size move this is skipped.
    if (activeObject_ != -1 && !CaptionHit(p) && !InRect(frameClientRect_, p) && !inSizeMove_) return HTOBJECT;
    if (windowState_ != wsMaximizedState && Sizeable) {
      if (!OutsideFrame(p)) {
        if (InRect(frameClientRect_, p)) return HTCLIENT;
        return CaptionHit(p) ? HTCAPTION : HTOBJECT;
      }
      // HTCLIENT from the border test means that no border was hit; the point then goes through
      // the ordinary client and caption tests below.
      const int border = BorderHitTest(p);
      if (border != HTCLIENT) return border;
    }
    if (InRect(frameClientRect_, p)) return HTCLIENT;
  }
  return CaptionHit(p) ? HTCAPTION : HTOBJECT;
}

// Needs owner_ to be set. Edges are tried first, then the caption text, then the client rectangle
// inside the 3 pixel border; what remains, such as the button area beside the text, is HTOBJECT.
int TskSkinnedForm::DefaultHitTest(POINT p) {
  const int w = owner_->Width(), h = owner_->Height(), c = DefaultCaptionHeight();
  // The caption text area comes from the default buttons' layout, which a
  // hit test may need before the first paint.
  if (objects_.empty() && !skinned_) CreateDefaultButtons();
  if (NewWidth == 0) NewWidth = w;
  LayoutDefaultButtons();
  if (windowState_ == wsNormalState && !rollUpState_ && Sizeable) {
    if (activeObject_ != -1) return HTOBJECT;
    // Corners come before edges, since a corner point satisfies an edge test too: (1, 1) would
    // otherwise be reported as plain HTLEFT.
    if (p.x <= 2 && p.y <= 2) return HTTOPLEFT;
    if (p.x >= w - 2 && p.y <= 2) return HTTOPRIGHT;
    if (p.x <= 2 && p.y >= h - 2) return HTBOTTOMLEFT;
    if (p.x >= w - 2 && p.y >= h - 2) return HTBOTTOMRIGHT;
    if (p.x <= 2) return HTLEFT;
    if (p.y <= 2) return HTTOP;
    if (p.x >= w - 2) return HTRIGHT;
    if (p.y >= h - 2) return HTBOTTOM;
  }
  if (InRect(defaultTextArea_, p)) return HTCAPTION;
  if (InRect(RECT{3, c + 3, w - 3, h - 3}, p)) return HTCLIENT;
  return HTOBJECT;
}

// ---- Painting ------------------------------------------------------------------------------------

void TskSkinnedForm::RedrawObject(TskActiveSkinObject* o) {
  if (!o || !ObjectVisibleNow(o) || !owner_ || !owner_->HandleAllocated()) return;
  if (!supportNCArea_) {
    // The whole form is painted as its background: the object is drawn
    // again with what lies under it.
    InvalidateRect(owner_->Handle(), &o->ObjectRect, TRUE);
    return;
  }
  // With a full layered border shown, the frame is on the layer and not in the window, so the
  // layer is refreshed instead.
  if (LayerFullBorderShown()) {
    layerBorder_->UpdateForForm();
    return;
  }
  if (owner_->BorderStyle() == bsNone) return;
  // The frame is painted whole so that an object over the frame's edge
  // pieces is drawn with them.
  RedrawWindow(owner_->Handle(), nullptr, nullptr, RDW_FRAME | RDW_INVALIDATE | RDW_NOCHILDREN | RDW_UPDATENOW);
}

void TskSkinnedForm::DrawObjectsOn(TCanvas* canvas, bool topPart, int) {
  // An object's paint handler (the caption's, a user's object) may free
  // the form, and this with it: the drawing ends then.
  const TFreedWatch self{this};
  for (TskActiveSkinObject* o : objects_) {
    if (dynamic_cast<TskSkinMainMenuItem*>(o) || !ObjectVisibleNow(o) || !o->ObjectVisible) continue;
    // An object that ends at or above the client's top belongs to the top bitmap; the rest go to
    // the pass for the bottom one.
    const bool inTop = o->ObjectRect.bottom <= frameClientRect_.top;
    if (inTop != topPart) continue;
    if (topPart) {
      o->Draw(canvas, true);
      if (self.Freed()) return;
    } else {
      // The bottom bitmap starts at the client's lower edge, so the object's rectangle is moved
      // into its coordinates for the drawing: with a client bottom of 180, y = 185 is drawn at 5.
      // It is put back afterwards because hit tests use frame coordinates, and only once the watch
      // shows that the object still exists.
      const RECT saved = o->ObjectRect;
      OffsetRect(&o->ObjectRect, 0, -frameClientRect_.bottom);
      o->Draw(canvas, true);
      if (self.Freed()) return;
      o->ObjectRect = saved;
    }
  }
}

// Composes the frame in memory and copies it out in four pieces. A null dc makes it fetch and
// release the window's own DC; a caller's DC is used but not released, and keeps the client area
// excluded from its clipping. Below the minimum size nothing is painted.
void TskSkinnedForm::PaintSkinFrame(HDC dc) {
  TskSkinData* d = NonEmptySkin();
  if (!supportNCArea_ || !d || IsNullRect(d->FormInfo->ClientRect) || !owner_) return;
  if (NewWidth < GetMinWidth() || NewHeight < GetMinHeight()) return;
  CalcFrameGeometry();
  LayoutObjects();
  const TskSkinFormInfo* f = d->FormInfo;
  TBitmap* picture = d->Picture;
  if (!IsFormActive() && d->InactivePicture && !d->InactivePicture->Empty()) picture = d->InactivePicture;
  TBitmap top, bottom, left, right;
  for (TBitmap* b : {&top, &bottom, &left, &right}) b->SetPixelFormat(pf24bit);
  CreateSkinFrameParts(f->LeftTopPoint, f->RightTopPoint, f->LeftBottomPoint, f->RightBottomPoint, f->ClientRect,
                       frameCorners_[kLT], frameCorners_[kRT], frameCorners_[kLB], frameCorners_[kRB],
                       frameClientRect_, &left, &top, &right, &bottom, picture,
                       RECT{0, 0, picture->Width(), picture->Height()}, NewWidth, NewHeight, f->LeftStretch,
                       f->TopStretch, f->RightStretch, f->BottomStretch);
  // A paint handler may free the form, and this with it: nothing is drawn
  // then.
  const TFreedWatch self{this};
  // Menu items are drawn ahead of the other objects, which DrawObjectsOn paints while skipping the
  // menu items. They go to the bottom bitmap when the menu lies below the client's top.
  for (TskActiveSkinObject* o : objects_)
    if (dynamic_cast<TskSkinMainMenuItem*>(o) && o->ObjectVisible) {
      o->Draw(frameClientRect_.top < mainMenuRect_.top ? bottom.Canvas() : top.Canvas(), false);
      if (self.Freed()) return;
    }
  DrawObjectsOn(top.Canvas(), true, top.Height());
  if (self.Freed()) return;
  DrawObjectsOn(bottom.Canvas(), false, bottom.Height());
  if (self.Freed()) return;
  // The DC is fetched only after every handler has run, so the early returns above have nothing to
  // release.
  const bool ownDC = dc == nullptr;
  if (ownDC) {
    if (!owner_->HandleAllocated()) return;
    dc = GetWindowDC(owner_->Handle());
  }
  if (!IsNullRect(frameClientRect_))
    ExcludeClipRect(dc, frameClientRect_.left, frameClientRect_.top, frameClientRect_.right, frameClientRect_.bottom);
  const bool effect = !IsFormActive() && UseInactiveImageRendering();
  auto put = [&](TBitmap* b, int x, int y) {
    if (b->Empty()) return;
    // The effect is applied to the finished bitmap, so it covers the objects drawn on it as well
    // as the picture.
    if (effect) ApplyInactiveEffect(b, f->InactiveEffect);
    BitBlt(dc, x, y, b->Width(), b->Height(), b->Canvas()->Handle(), 0, 0, SRCCOPY);
  };
  put(&top, 0, 0);
  // The side pieces start right under the top one, while the right and bottom pieces are placed
  // back from the form's far edges by their own size.
  put(&left, 0, top.Height());
  put(&right, NewWidth - right.Width(), top.Height());
  put(&bottom, 0, NewHeight - bottom.Height());
  if (ownDC) ReleaseDC(owner_->Handle(), dc);
}

// Draws the caption strip in a bitmap that lies at (3, 3) in the window, then the three border
// rings directly on the DC. The DC rules are those of PaintSkinFrame: null means fetch and release
// here.
void TskSkinnedForm::PaintDefaultFrame(HDC dc) {
  if (!owner_ || (skinData_ && skinData_->SkinChangeInProgress)) return;
  if (NewWidth == 0) NewWidth = owner_->Width();
  if (NewHeight == 0) NewHeight = owner_->Height();
  if (objects_.empty() && !skinned_) CreateDefaultButtons();
  LayoutDefaultButtons();
  const int c = DefaultCaptionHeight();
  // A bitmap needs some width even when the form is narrower than its two borders.
  const int w = SkinIntMax(NewWidth - 6, 1);
  TBitmap b;
  b.SetPixelFormat(pf24bit);
  b.SetSize(w, c);
  TCanvas* cv = b.Canvas();
  cv->Brush()->SetColor(clBtnFace);
  cv->FillRect(RECT{0, 0, w, c});
  const RECT& ta = defaultTextArea_;
  // The text area in the bitmap's coordinates (the bitmap starts at (3, 3)).
  const RECT area{ta.left - 3, 0, ta.right - 3, c};
  if (c - 4 > 1) {
    // Highlight and shadow lines alternate to give a ribbed caption. A height of 19 runs y from 2
    // to 15, that is 14 lines or seven pairs; a height of 15 gives five pairs.
    for (int y = 2, i = 0; y <= c - 4; ++y, ++i) {
      cv->Pen()->SetColor(i % 2 == 0 ? clBtnHighlight : clBtnShadow);
      cv->MoveTo(area.left + 2, y);
      cv->LineTo(area.right - 6, y);
    }
  }
  const bool active = IsFormActive();
  cv->SetFont(active ? defCaptionFont_ : defInActiveCaptionFont_);
  if (skinData_ && skinData_->ResourceStrData()) cv->Font()->SetCharset(skinData_->ResourceStrData()->CharSet());
  WideString text = owner_->WideCaption();
  if (IsMDIChildMaximized()) text += L" - [" + MaximizedChildCaption() + L"]";
  if (OnCaptionPaint) {
    // The handler may free the form, and this with it.
    const TFreedWatch self{this};
    // The handler replaces only the caption text; the fill and the ribbed lines are already in the
    // bitmap, and the buttons are drawn after it.
    OnCaptionPaint(cv, area, active);
    if (self.Freed()) return;
  } else if (!text.empty()) {
    text = FitWideTextWithEllipsis(cv, text, RectWidth(area));
    const int tw = WideTextWidth(cv, text), th = WideTextHeight(cv, text);
    // Centres the text with 5 pixels to spare: in an area 200 wide, a text of 95 starts 50 pixels
    // from its left, and its rectangle is 100 wide.
    const int x = area.left + RectWidth(area) / 2 - (tw + 5) / 2, y = c / 2 - th / 2;
    RECT tr{x, y, x + tw + 5, y + th};
    // A patch slightly larger than the text is cleared first, so that the ribbed lines stop short
    // of the letters.
    RECT back = tr;
    InflateRect(&back, 2, 2);
    cv->Brush()->SetColor(clBtnFace);
    cv->FillRect(back);
    cv->Brush()->SetStyle(bsClear);
    DrawWideText(cv, text, tr, DT_VCENTER | DT_SINGLELINE | DT_CENTER | DT_NOPREFIX);
  }
  const TFreedWatch self{this};
  for (TskActiveSkinObject* o : objects_) {
    if (!o->ObjectVisible) continue;
    // Object rectangles are in frame coordinates and the bitmap starts at (3, 3), so each is
    // shifted for its drawing and restored after it, unless the drawing freed the form.
    const RECT saved = o->ObjectRect;
    OffsetRect(&o->ObjectRect, -3, -3);
    o->Draw(cv, true);
    if (self.Freed()) return;
    o->ObjectRect = saved;
  }
  const bool ownDC = dc == nullptr;
  if (ownDC) {
    if (!owner_->HandleAllocated()) return;
    dc = GetWindowDC(owner_->Handle());
  }
  ExcludeClipRect(dc, 3, c + 3, NewWidth - 3, NewHeight - 3);
  BitBlt(dc, 3, 3, w, c, cv->Handle(), 0, 0, SRCCOPY);
  TCanvas target;
  target.SetHandle(dc);
  // LineTo leaves out its end point. The last line therefore runs to left - 1 so that the bottom
  // left pixel is drawn, in the bottom-right colour.
  auto frame3d = [&](RECT r, TColor topLeft, TColor bottomRight) {
    target.Pen()->SetColor(topLeft);
    target.MoveTo(r.left, r.bottom - 1);
    target.LineTo(r.left, r.top);
    target.LineTo(r.right - 1, r.top);
    target.Pen()->SetColor(bottomRight);
    target.LineTo(r.right - 1, r.bottom - 1);
    target.LineTo(r.left - 1, r.bottom - 1);
  };
  RECT r{0, 0, NewWidth, NewHeight};
  // Three rings, each one pixel further in, make up the 3 pixel border that the hit tests and the
  // client rectangle count on.
  frame3d(r, cl3DLight, cl3DDkShadow);
  InflateRect(&r, -1, -1);
  frame3d(r, clBtnHighlight, clBtnShadow);
  InflateRect(&r, -1, -1);
  frame3d(r, clBtnFace, clBtnFace);
  // The canvas lets go of the DC before it is released, so it never holds a handle that is no
  // longer valid.
  target.SetHandle(nullptr);
  if (ownDC) ReleaseDC(owner_->Handle(), dc);
}

namespace {

// The client rectangle filled with one colour, the logo over it.
void FillClientWithLogo(TskSkinnedForm* form, HDC dc, const RECT& r, TColor color) {
  HBRUSH brush = CreateSolidBrush(ColorToRGB(color));
  FillRect(dc, &r, brush);
  DeleteObject(brush);
  if (!form->HasLogo()) return;
  TCanvas c;
  c.SetHandle(dc);
  form->DrawLogo(&c);
  c.SetHandle(nullptr);
}

}  // namespace

void TskSkinnedForm::PaintDefaultClient(HDC dc) {
  if (!dc || !owner_ || !owner_->HandleAllocated()) return;
  RECT r;
  GetClientRect(owner_->Handle(), &r);
  FillClientWithLogo(this, dc, r, clBtnFace);
}

void TskSkinnedForm::PaintDefaultMDIClient(HDC dc) {
  if (!dc || !owner_ || !owner_->HandleAllocated()) return;
  // On an MDI main form the area to fill is that of the separate MDI client window, so dc has to
  // belong to that window; on other forms it is the form's own client area.
  RECT r{};
  if (owner_->FormStyle() == fsMDIForm && owner_->ClientHandle())
    GetClientRect(owner_->ClientHandle(), &r);
  else
    GetClientRect(owner_->Handle(), &r);
  FillClientWithLogo(this, dc, r, clAppWorkSpace);
}

// Either stretches the picture over the frame, stretches it one way and tiles it the other, or
// tiles it from (0, 0) up to the client's right and bottom. Tiles may run past the client, so a
// caller that needs a sharp edge sets the clipping.
void DrawSkinBackground(TCanvas* c, TBitmap* p, const RECT& client, bool stretch, TskStretchType type,
                        int frameWidth, int frameHeight) {
  const int w = p ? p->Width() : 0, h = p ? p->Height() : 0;
  if (w <= 0 || h <= 0) return;
  if (stretch && !IsRectEmpty(&client)) {
    // A stretched background follows the frame's size, not the client's:
    // the client shows the part of it that lies under the client area.
    if (type == stFull) {
      c->StretchDraw(RECT{0, 0, frameWidth, frameHeight}, p);
      return;
    }
    // One direction stretched to the frame, the other tiled at the
    // picture's own size.
    const bool horz = type == stHorz;
    TBitmap strip;
    strip.SetPixelFormat(pf24bit);
    strip.SetSize(horz ? w : frameWidth, horz ? frameHeight : h);
    strip.Canvas()->StretchDraw(RECT{0, 0, strip.Width(), strip.Height()}, p);
    // One extra copy covers the remainder of the division: a 300 pixel frame with a 64 pixel
    // picture gives 4 + 1 copies, which reach 320.
    const int copies = (horz ? frameWidth / w : frameHeight / h) + 1;
    for (int i = 0; i < copies; ++i) c->Draw(horz ? i * w : 0, horz ? 0 : i * h, &strip);
    return;
  }
  for (int y = 0; y < client.bottom; y += h)
    for (int x = 0; x < client.right; x += w) c->Draw(x, y, p);
}

void TskSkinnedForm::PaintClientBackground(HDC dc) {
  TskSkinData* d = NonEmptySkin();
  if (!dc || !d || !owner_ || !owner_->HandleAllocated()) return;
  const int index = d->FormInfo->BgPictureIndex;
  // An index outside the picture list means the skin names no background picture, so the client
  // part of the form picture is used instead.
  if (index < 0 || index >= d->ActivePictures->Count()) return PaintClientFromFrame(dc);
  RECT r;
  GetClientRect(owner_->Handle(), &r);
  // Tiles stop at the client's edge whatever the DC's clipping.
  const int saved = SaveDC(dc);
  IntersectClipRect(dc, r.left, r.top, r.right, r.bottom);
  TCanvas c;
  c.SetHandle(dc);
  DrawSkinBackground(&c, d->ActivePicture(index), r, d->FormInfo->StretchEffect, d->FormInfo->StretchType,
                     FrameWidth(), FrameHeight());
  DrawLogo(&c);
  // The canvas is detached before RestoreDC, which then undoes the clipping and whatever else the
  // drawing changed in the caller's DC.
  c.SetHandle(nullptr);
  RestoreDC(dc, saved);
}

void TskSkinnedForm::PaintClientFromFrame(HDC dc) {
  TskSkinData* d = NonEmptySkin();
  if (!dc || !owner_ || !owner_->HandleAllocated()) return;
  RECT r;
  GetClientRect(owner_->Handle(), &r);
  const int saved = SaveDC(dc);
  IntersectClipRect(dc, r.left, r.top, r.right, r.bottom);
  TCanvas c;
  c.SetHandle(dc);
  // A missing skin or picture leaves the source null and leads to the plain fill below, the same
  // as a null client rectangle in the skin.
  const RECT source = d && d->Picture ? d->FormInfo->ClientRect : RECT{};
  if (!d || IsNullRect(source)) {
    c.Brush()->SetColor(clBtnFace);
    c.FillRect(r);
  } else {
    // The client part of the form picture is the background picture.
    TBitmap part;
    part.SetPixelFormat(pf24bit);
    part.SetSize(RectWidth(source), RectHeight(source));
    part.Canvas()->CopyRect(RECT{0, 0, part.Width(), part.Height()}, d->Picture->Canvas(), source);
    DrawSkinBackground(&c, &part, r, d->FormInfo->StretchEffect, d->FormInfo->StretchType, FrameWidth(),
                       FrameHeight());
  }
  // An empty client rectangle in the skin gives a plain fill without the logo.
  if (d && !IsNullRect(source)) DrawLogo(&c);
  c.SetHandle(nullptr);
  RestoreDC(dc, saved);
}

// Unlike the client background there is no fallback: with no valid picture index the DC is left
// untouched. The clipping is the caller's as well.
void TskSkinnedForm::PaintMDIBackground(HDC dc, const RECT& client) {
  TskSkinData* d = NonEmptySkin();
  if (!dc || !d) return;
  const int index = d->FormInfo->MDIBgPictureIndex;
  if (index < 0 || index >= d->ActivePictures->Count()) return;
  TCanvas c;
  c.SetHandle(dc);
  DrawSkinBackground(&c, d->ActivePicture(index), client, d->FormInfo->MDIBgStretchEffect,
                     d->FormInfo->MDIBgStretchType, FrameWidth(), FrameHeight());
  c.SetHandle(nullptr);
}

// The size being applied wins over the owner's, which serves only until one has been set; with no
// owner the result is 0.
int TskSkinnedForm::FrameWidth() const { return NewWidth > 0 ? NewWidth : owner_ ? owner_->Width() : 0; }
int TskSkinnedForm::FrameHeight() const { return NewHeight > 0 ? NewHeight : owner_ ? owner_->Height() : 0; }

// Picks the window's shape: none for an unskinned frame, a rectangle for a layered border or a
// skin without a mask, otherwise the mask. With fromParts, frameCorners_ and maskRect_ must
// already be up to date for the current size.
void TskSkinnedForm::UpdateWindowRegion(bool fromParts) {
  if (!owner_ || !owner_->HandleAllocated()) return;
  const HWND wnd = owner_->Handle();
  // Every region handed to the system belongs to it from then on: the old
  // one is freed by the system when a new one is set, never by us.
  auto set = [&](HRGN region) {
    SetWindowRgn(wnd, region, TRUE);
    // The handle is kept only to know that a region is set; it must not be deleted or changed
    // here.
    windowRegion_ = region;
  };
  TskSkinData* d = NonEmptySkin();
  if (!skinnableFrame_ || (owner_->BorderStyle() == bsNone && supportNCArea_)) {
    if (windowRegion_) set(nullptr);
    return;
  }
  const int w = NewWidth ? NewWidth : owner_->Width(), h = NewHeight ? NewHeight : owner_->Height();
  if (d && supportNCArea_ && FullLayerFrame()) {
    // The layered border draws the frame: the window is its plain rectangle.
    const int rolled = d->LayerFrame->RollUpFormHeight ? d->LayerFrame->RollUpFormHeight : (IsWindows7() ? 1 : 0);
    set(CreateRectRgn(0, 0, w, LayerShowsRolledFrame() ? rolled : h));
    return;
  }
  if (!d || !d->Mask || d->Mask->Empty()) {
    if (!d)
      for (TBitmap*& b : maskParts_) {
        delete b;
        b = nullptr;
      }
    set(CreateRectRgn(0, 0, w, h));
    return;
  }
  const TskSkinFormInfo* f = d->FormInfo;
  if (!fromParts) {
    set(CreateRegionFromMask(d->Mask));
    return;
  }
  for (TBitmap*& b : maskParts_)
    if (!b) b = new TBitmap;
  // The parts are passed as 0, 2, 3, 1, but their numbering stays top, bottom, left, right, as
  // PointOnMask and the offsets in at expect. Changing one of these means changing all three.
  CreateSkinMaskParts(f->LeftTopPoint, f->RightTopPoint, f->LeftBottomPoint, f->RightBottomPoint, f->MaskRectArea,
                      frameCorners_[kLT], frameCorners_[kRT], frameCorners_[kLB], frameCorners_[kRB], maskRect_,
                      d->Mask, maskParts_[0], maskParts_[2], maskParts_[3], maskParts_[1], w, h);
  // The middle rectangle is taken whole, and the black areas of the four parts are added around
  // it, each moved to its place in the frame.
  HRGN region = CreateRectRgn(maskRect_.left, maskRect_.top, maskRect_.right, maskRect_.bottom);
  const POINT at[4] = {{0, 0}, {0, maskRect_.bottom}, {0, maskRect_.top}, {maskRect_.right, maskRect_.top}};
  for (int i = 0; i < 4; ++i) {
    // An empty part or one without region data adds nothing; the rest of the region is still built
    // and set.
    if (maskParts_[i]->Empty()) continue;
    const std::vector<uint8_t> data = MaskToRegionData(maskParts_[i], at[i].x, at[i].y);
    if (data.empty()) continue;
    HRGN part = ExtCreateRegion(nullptr, static_cast<DWORD>(data.size()), reinterpret_cast<const RGNDATA*>(data.data()));
    if (part) {
      CombineRgn(region, region, part, RGN_OR);
      DeleteObject(part);  // a part region was never handed to the system
    }
  }
  set(region);
}

}  // namespace kelnor
