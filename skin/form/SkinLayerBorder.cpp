// The layered border of a skinned form: composing the window pictures
// from the layer-frame picture, showing, moving, fading and hiding the
// windows, the blur regions, and the caption objects of a full border.
#include "skin/form/SkinLayerBorder.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "framework/base/FreedWatch.h"
#include "framework/base/Seams.h"
#include "skin/data/SPUtils.h"
#include "skin/form/SkinHint.h"
#include "skin/form/SkinObjects.h"
#include "skin/form/SkinnedForm.h"

namespace kelnor {

// Composes a skinned form's border as up to four bitmaps cut from the skin's layer-frame picture
// and shows them in separate layered windows around the form. AssignSkinData prepares the source
// pictures, margins and corner blur regions. Show then composes the parts, creates the windows,
// hands them their pictures and places them, while Update does the same with the windows already
// there. Moving and fading reuse the composed parts. Parts, windows and blur regions share one
// kind index, and drawing caption objects may free the border, so callers of ComposeParts stop
// when it returns false.
KELNOR_IMPLEMENT(TskFormLayerBorder, TComponent)

namespace {

// A tick count supplied through Seams takes the place of the system clock, so a fade can be
// stepped from outside.
DWORD Ticks() { return Seams().TickCount ? Seams().TickCount() : GetTickCount(); }

// Copies source rectangle s of a picture into target rectangle d of a part,
// nearest neighbour, alpha and all (no blending: the part is being built).
void CopyStretch(TskBitmap* source, const RECT& s, TskBitmap* target, const RECT& d) {
  // The source position is scaled with integer division: stretching 2 columns over 4 reads columns
  // 0, 0, 1, 1. The product is taken in 64 bits so that large sizes do not overflow. Target pixels
  // outside the part are clipped, and source positions outside the picture leave the target pixel
  // as it was.
  const int sw = RectWidth(s), sh = RectHeight(s), dw = RectWidth(d), dh = RectHeight(d);
  if (sw <= 0 || sh <= 0 || dw <= 0 || dh <= 0) return;
  for (int y = std::max<int>(d.top, 0); y < std::min<int>(d.bottom, target->Height()); ++y) {
    const int sy = s.top + static_cast<int>(static_cast<int64_t>(y - d.top) * sh / dh);
    if (sy < 0 || sy >= source->Height()) continue;
    const uint32_t* row = source->ScanLine(sy);
    uint32_t* out = target->ScanLine(y);
    for (int x = std::max<int>(d.left, 0); x < std::min<int>(d.right, target->Width()); ++x) {
      const int sx = s.left + static_cast<int>(static_cast<int64_t>(x - d.left) * sw / dw);
      if (sx >= 0 && sx < source->Width()) out[x] = row[sx];
    }
  }
}

// A strip of the picture's rows [top, bottom) as a part width wide: both
// corners at their size, the middle stretched between them.
TskBitmap* MakeStrip(TskBitmap* picture, int width, int top, int bottom, int leftCorner, int rightCorner) {
  // leftCorner and rightCorner are x positions in the picture, not widths. With a picture 100
  // wide, corners at 20 and 70 and a strip 200 wide, the right corner is 30 wide and lands at 170
  // to 200, and columns 20 to 70 are stretched over 20 to 170. In a strip too narrow for both
  // corners the middle is skipped and the right corner, copied last, covers part of the left. The
  // caller owns the result, which is null for an empty strip.
  const int h = bottom - top;
  if (width <= 0 || h <= 0) return nullptr;
  auto* part = new TskBitmap;
  part->Allocate(width, h);
  const int pw = picture->Width();
  const int rightWidth = pw - rightCorner;
  CopyStretch(picture, RECT{0, top, leftCorner, bottom}, part, RECT{0, 0, leftCorner, h});
  CopyStretch(picture, RECT{leftCorner, top, rightCorner, bottom}, part,
              RECT{leftCorner, 0, width - rightWidth, h});
  CopyStretch(picture, RECT{rightCorner, top, pw, bottom}, part, RECT{width - rightWidth, 0, width, h});
  part->CheckAlpha();
  return part;
}

// A side part: columns [left, right) of the picture between rows
// [top, bottom), stretched or tiled downward over height rows.
TskBitmap* MakeSide(TskBitmap* picture, int left, int right, int top, int bottom, int height, bool stretch) {
  // The caller owns the part; null means there is no room or no source rows, and PlaceWindows then
  // hides that side.
  const int w = right - left, sh = bottom - top;
  if (w <= 0 || height <= 0 || sh <= 0) return nullptr;
  auto* part = new TskBitmap;
  part->Allocate(w, height);
  if (stretch) {
    CopyStretch(picture, RECT{left, top, right, bottom}, part, RECT{0, 0, w, height});
  } else {
    // Tiles keep their size and the last one is cut off: 30 source rows over a height of 70 give
    // tiles at 0, 30 and 60, the last with its first 10 rows. A positive sh, checked above, is
    // what makes this loop end.
    for (int y = 0; y < height; y += sh) {
      const int h = std::min(sh, height - y);
      CopyStretch(picture, RECT{left, top, right, top + h}, part, RECT{0, y, w, y + h});
    }
  }
  part->CheckAlpha();
  return part;
}

// The mask part is copied to a bitmap of its own, so its region starts at 0,0; dx moves it back to
// its column in the picture, while rows stay counted from the top of the part. The caller owns the
// region, and null stands for an empty part or no region data.
HRGN RegionFromMaskPart(TBitmap* mask, const RECT& r, int dx) {
  if (!mask || IsNullRect(r)) return nullptr;
  TBitmap piece;
  piece.SetPixelFormat(pf24bit);
  piece.SetSize(RectWidth(r), RectHeight(r));
  BitBlt(piece.Canvas()->Handle(), 0, 0, RectWidth(r), RectHeight(r), mask->Canvas()->Handle(), r.left, r.top,
         SRCCOPY);
  const std::vector<uint8_t> data = MaskToRegionData(&piece, dx, 0);
  if (data.empty()) return nullptr;
  return ExtCreateRegion(nullptr, static_cast<DWORD>(data.size()), reinterpret_cast<const RGNDATA*>(data.data()));
}

// a united with b moved by dx (b itself is kept); a is made when missing.
void UniteShifted(HRGN& a, HRGN b, int dx) {
  if (!b) return;
  // Works on a copy because the corner regions are used again at the next composition, with
  // another shift. The copy either becomes a, and so belongs to a's owner, or is deleted after the
  // union.
  HRGN copy = CreateRectRgn(0, 0, 0, 0);
  CombineRgn(copy, b, nullptr, RGN_COPY);
  OffsetRgn(copy, dx, 0);
  if (!a) {
    a = copy;
    return;
  }
  CombineRgn(a, a, copy, RGN_OR);
  DeleteObject(copy);
}

}  // namespace

// The timer ticks into LeaveTimerTick, which notices when the pointer has left the top window.
TskFormLayerBorder::TskFormLayerBorder(TskSkinnedForm* owner) : TComponent(owner), ownerSkinForm_(owner) {
  leaveTimer_ = new TskClockTimer(this);
  leaveTimer_->OnTick = TNotifyEvent(this, &TskFormLayerBorder::LeaveTimerTick);
}

// Clearing the alive flag first lets a ShowAnimated still waiting in its message loop see that
// this object is gone. The timer is stopped before the windows and parts its tick relies on are
// released.
TskFormLayerBorder::~TskFormLayerBorder() {
  *alive_ = false;
  Destroying();
  leaveTimer_->Stop();
  FreeWindows();
  FreeParts();
  delete activeLayerPicture_;
  delete inactiveLayerPicture_;
  DeleteBlurRegions(0);
}

// ---- Skin ------------------------------------------------------------------------------------

void TskFormLayerBorder::Notification(TComponent* component, TOperation operation) {
  // When the skin is freed while the border still points into it, everything taken from it is
  // dropped here.
  TComponent::Notification(component, operation);
  if (operation == opRemove && component == skinData_) ForgetSkinData();
}

// Also sets layerFrame_ to null, which turns later Show, Update and SetAlphaFactor calls into
// no-ops until a new skin is assigned.
void TskFormLayerBorder::ForgetSkinData() {
  // The windows show pictures cut from the skin that goes: they go with it.
  Hide();
  skinData_ = nullptr;
  layerFrame_ = nullptr;
  delete activeLayerPicture_;
  activeLayerPicture_ = nullptr;
  delete inactiveLayerPicture_;
  inactiveLayerPicture_ = nullptr;
  DeleteBlurRegions(0);
}

// May be called again with the same skin, to rebuild the pictures. The old pictures go first, and
// layerFrame_ stays null on the early return, so a null or empty skin leaves a border that shows
// nothing.
void TskFormLayerBorder::AssignSkinData(TskSkinData* skinData, TCustomForm* framedForm) {
  // The border reads the skin's layer frame as long as it keeps the skin:
  // it must hear when that skin goes.
  if (skinData_ != skinData) {
    if (skinData_) skinData_->RemoveFreeNotification(this);
    if (skinData) skinData->FreeNotification(this);
  }
  skinData_ = skinData;
  framedForm_ = framedForm;
  delete activeLayerPicture_;
  activeLayerPicture_ = nullptr;
  delete inactiveLayerPicture_;
  inactiveLayerPicture_ = nullptr;
  layerFrame_ = nullptr;
  // A picture index the skin does not have counts as no layer frame,
  // like -1: the border has nothing to show.
  auto valid = [&](int index) { return index >= 0 && index < skinData->ActivePictures->Count(); };
  if (!skinData || skinData->EmptySkin || !valid(skinData->LayerFrame->PictureIndex)) return;
  layerFrame_ = skinData->LayerFrame;
  const TskDataSkinLayerFrame* f = layerFrame_;
  // Blur needs desktop composition, which is asked for here and not again at each composition.
  blurAvailable_ = IsWindowsVistaOrLater() && IsDwmCompositionEnabled();
  activeAlpha_ = f->AlphaBlendValue;
  inactiveAlpha_ = f->InactiveAlphaBlendValue;
  // Builds a picture the border owns. A valid mask index supplies the alpha from the grey levels
  // of the mask picture; any other index leaves the picture's own alpha.
  auto picture = [&](int index, int maskIndex) {
    auto* b = new TskBitmap;
    b->Assign(skinData->ActivePicture(index));
    if (valid(maskIndex)) {
      TskBitmap mask;
      mask.Assign(skinData->ActivePicture(maskIndex));
      AlphaFromGrayBitmap(b, &mask);
    }
    b->CheckAlpha();
    return b;
  };
  activeLayerPicture_ = picture(f->PictureIndex, f->MaskPictureIndex);
  if (valid(f->InactivePictureIndex))
    inactiveLayerPicture_ = picture(f->InactivePictureIndex, f->InactiveMaskPictureIndex);

  // Cleared first, so a frame without a BorderRect ends up with zero margins and corners instead
  // of those of the previous skin.
  zone_ = RECT{};
  for (SIZE& s : corners_) s = SIZE{};
  const RECT& br = f->BorderRect;
  const RECT& cr = f->ClientRect;
  if (!IsNullRect(br)) {
    // Margins between border and client rectangle, one for each side: a border of 5,5,95,95 around
    // a client of 10,30,90,90 gives 5, 25, 5, 5.
    zone_ = RECT{cr.left - br.left, cr.top - br.top, br.right - cr.right, br.bottom - cr.bottom};
    corners_[0] = SIZE{f->HitTestLeftTopPoint.x - br.left, f->HitTestLeftTopPoint.y - br.top};
    corners_[1] = SIZE{br.right - f->HitTestRightTopPoint.x, f->HitTestRightTopPoint.y - br.top};
    corners_[2] = SIZE{f->HitTestLeftBottomPoint.x - br.left, br.bottom - f->HitTestLeftBottomPoint.y};
    corners_[3] = SIZE{br.right - f->HitTestRightBottomPoint.x, br.bottom - f->HitTestRightBottomPoint.y};
  }
  // The objects are drawn into the top part later, so their images must exist before the first
  // ComposeParts. The tracked indexes start afresh, as they may refer to the state under the
  // former skin.
  if (f->FullBorder) {
    for (int i = 0; i < ownerSkinForm_->ObjectCount(); ++i) ownerSkinForm_->Object(i)->CreateObjectImages();
    ownerSkinForm_->CheckIconAlpha();
    LayerOldActiveObject = LayerActiveObject = LayerPressedObject = -1;
  }
  // The corner regions depend on the skin alone and are made once here; those of the sides depend
  // on the window size and are made at each composition.
  MakeCornerBlurRegions();
}

// An inactive border without an inactive picture keeps the active one; the difference then lies in
// the alpha alone.
TskBitmap* TskFormLayerBorder::SourcePicture() const {
  return !layerActive_ && inactiveLayerPicture_ ? inactiveLayerPicture_ : activeLayerPicture_;
}

// Slots 0 to 3 hold the corners and 4 to 7 the window regions, so from = 4 drops the
// size-dependent ones and keeps the corners. Cleared slots can be deleted again without harm.
void TskFormLayerBorder::DeleteBlurRegions(int from) {
  for (int i = from; i < 8; ++i) {
    if (blurRegions_[i]) DeleteObject(blurRegions_[i]);
    blurRegions_[i] = nullptr;
  }
}

void TskFormLayerBorder::MakeCornerBlurRegions() {
  DeleteBlurRegions(0);
  const TskDataSkinLayerFrame* f = layerFrame_;
  if (!f || f->BlurMaskPictureIndex < 0 || f->BlurMaskPictureIndex >= skinData_->ActivePictures->Count()) return;
  TBitmap* mask = skinData_->ActivePicture(f->BlurMaskPictureIndex);
  const int w = mask->Width(), h = mask->Height();
  const POINT lt = f->LeftTopPoint, rt = f->RightTopPoint, lb = f->LeftBottomPoint, rb = f->RightBottomPoint;
  // The order is left top, right top, left bottom, right bottom. The right-hand corners are
  // shifted to their picture column, so MakeSideBlurRegions needs to add just the growth of the
  // window.
  blurRegions_[0] = RegionFromMaskPart(mask, RECT{0, 0, lt.x, lt.y}, 0);
  blurRegions_[1] = RegionFromMaskPart(mask, RECT{rt.x, 0, w, rt.y}, rt.x);
  blurRegions_[2] = RegionFromMaskPart(mask, RECT{0, lb.y, lb.x, h}, 0);
  blurRegions_[3] = RegionFromMaskPart(mask, RECT{rb.x, rb.y, w, h}, rb.x);
}

// Must run after the parts are made, as it takes its sizes from them. The regions are in the
// coordinates of each part's own window.
void TskFormLayerBorder::MakeSideBlurRegions() {
  DeleteBlurRegions(4);
  const TskDataSkinLayerFrame* f = layerFrame_;
  TskBitmap* top = parts_[lwkTop];
  if (f->BlurMaskPictureIndex == -1 || !top || !activeLayerPicture_) return;
  // How much wider the strip is than the picture: a strip of 300 from a picture of 100 gives 200,
  // and whatever belongs to the right corner moves by that much.
  const int g = top->Width() - activeLayerPicture_->Width();
  const RECT& in = f->IntersectBlurMaskRect;
  const RECT& ex = f->ExcludeBlurMaskRect;
  const POINT lt = f->LeftTopPoint, rt = f->RightTopPoint, lb = f->LeftBottomPoint, rb = f->RightBottomPoint;
  HRGN& t = blurRegions_[4 + lwkTop];
  t = CreateRectRgn(lt.x, in.top, rt.x + g, ex.top);
  UniteShifted(t, blurRegions_[0], 0);
  UniteShifted(t, blurRegions_[1], g);
  if (parts_[lwkBottom]) {
    HRGN& b = blurRegions_[4 + lwkBottom];
    // Subtracting lb.y turns picture rows into rows counted from the top of the bottom corner,
    // where the corner regions start as well.
    b = CreateRectRgn(lb.x, ex.bottom - lb.y, rb.x + g, in.bottom - lb.y);
    UniteShifted(b, blurRegions_[2], 0);
    UniteShifted(b, blurRegions_[3], g);
  }
  if (parts_[lwkLeft])
    blurRegions_[4 + lwkLeft] = CreateRectRgn(in.left, 0, ex.left, parts_[lwkLeft]->Height());
  // The right part begins at the picture column ClientRect.right, so that column becomes 0 here.
  if (parts_[lwkRight])
    blurRegions_[4 + lwkRight] = CreateRectRgn(ex.right - f->ClientRect.right, 0, in.right - f->ClientRect.right,
                                               parts_[lwkRight]->Height());
}

// ---- Pictures ----------------------------------------------------------------------------------

void TskFormLayerBorder::FreeParts() {
  for (TskBitmap*& p : parts_) {
    delete p;
    p = nullptr;
  }
}

// Returns false when a paint handler freed this border; the caller must then return without
// touching a member. True does not promise parts: without a frame or picture there are none.
bool TskFormLayerBorder::ComposeParts(int width, int height) {
  FreeParts();
  TskBitmap* source = SourcePicture();
  if (!layerFrame_ || !source || source->Empty()) return true;
  const TskDataSkinLayerFrame* f = layerFrame_;
  const int pw = source->Width(), ph = source->Height();
  const POINT lt = f->LeftTopPoint, rt = f->RightTopPoint, lb = f->LeftBottomPoint, rb = f->RightBottomPoint;
  // A right bottom point of 0,0 marks a picture that is not divided. It is used whole and
  // unstretched in the top slot, and Show creates just that one window for it.
  if (rb.x == 0 && rb.y == 0) {
    auto* one = new TskBitmap;
    one->Assign(source);
    one->ClampColorsToAlpha();
    parts_[lwkTop] = one;
    return true;
  }
  // The top part takes the taller of the two corners, so neither is cut, but not more rows than
  // the picture has.
  const int topHeight = std::max(lt.y, rt.y);
  parts_[lwkTop] = MakeStrip(source, width, 0, std::min(topHeight, ph), lt.x, rt.x);
  if (f->FullBorder && parts_[lwkTop]) {
    // The objects get their rectangles before they are drawn. The argument is the growth over the
    // picture's width, by which right-aligned items move.
    ArrangeCaptionObjects(width - pw);
    TskBitmap* top = parts_[lwkTop];
    const size_t n = static_cast<size_t>(top->Width()) * top->Height();
    // A copy of the bare frame, needed to tell afterwards which pixels the objects changed and
    // what alpha was there before.
    const std::vector<uint32_t> before(top->Bits(), top->Bits() + n);
    // The caption's paint handler may free the form, and this border with
    // it: nothing more is composed then.
    const TFreedWatch self{this};
    for (int i = 0; i < ownerSkinForm_->ObjectCount(); ++i) {
      TskActiveSkinObject* o = ownerSkinForm_->Object(i);
      if (o->ObjectVisible && ownerSkinForm_->ObjectVisibleNow(o)) o->DrawObjectContent(top->Canvas(), top);
      if (self.Freed()) return false;
    }
    // GDI may batch its drawing, so it is flushed before the bits are read directly.
    GdiFlush();
    // What the system draws without alpha (an icon or an image without
    // one) leaves its pixels at alpha 0, which would make them vanish: like
    // the caption's text, they take the frame's alpha there.
    uint32_t* bits = top->Bits();
    // For example, a frame pixel 0xC0102030 overwritten as 0x00FFFFFF becomes 0xC0FFFFFF, while a
    // pixel written with an alpha of its own is left alone.
    for (size_t i = 0; i < n; ++i)
      if (bits[i] != before[i] && (bits[i] >> 24) == 0) bits[i] |= before[i] & 0xFF000000u;
  }
  const int topPart = parts_[lwkTop] ? parts_[lwkTop]->Height() : 0;
  int bottomHeight = ph - std::min(lb.y, rb.y);
  // On a low window the bottom gives way to the top: with a height of 50 and a top of 30, at most
  // 20 rows remain, taken from the lower edge of the picture. With none left MakeStrip returns
  // null.
  if (bottomHeight > height - topPart) bottomHeight = height - topPart;
  parts_[lwkBottom] = MakeStrip(source, width, ph - bottomHeight, ph, lb.x, rb.x);
  const int bottomPart = parts_[lwkBottom] ? parts_[lwkBottom]->Height() : 0;
  const int rest = height - topPart - bottomPart;
  // With a picture 100 high, a top of 30 and a bottom of 20, a border 300 high has 250 rows left,
  // filled from picture rows 30 to 80.
  if (rest > 0) {
    // The rows between the top and the bottom of the picture feed the sides.
    const int from = topPart, to = ph - bottomPart;
    parts_[lwkLeft] = MakeSide(source, 0, f->ClientRect.left, from, to, rest, f->FullStretch);
    parts_[lwkRight] = MakeSide(source, f->ClientRect.right, pw, from, to, rest, f->FullStretch);
  }
  // Stretching and object drawing can leave colour values above their pixel's alpha, which
  // premultiplied pixels must not have, so this comes after the last drawing.
  for (TskBitmap* p : parts_)
    if (p) p->ClampColorsToAlpha();
  if (blurAvailable_ && skinData_ && skinData_->AeroBlurEnabled()) MakeSideBlurRegions();
  return true;
}

// Lays the caption objects out for a top part that is g wider than the picture. Buttons are placed
// from right to left, then the caption gets the space before them, and last the system menu button
// pushes the caption's left edge.
void TskFormLayerBorder::ArrangeCaptionObjects(int g) {
  const TskDataSkinLayerFrame* f = layerFrame_;
  TskSkinnedForm* form = ownerSkinForm_;
  const int offset = skinData_->FormInfo->ButtonsOffset;
  RECT caption = f->CaptionRect;
  caption.right += g;
  int x, y;
  if (IsNullRect(f->ButtonsRect)) {
    x = caption.right;
    y = f->ButtonsTopOffset != 0 ? f->ButtonsTopOffset : caption.top;
  } else {
    x = f->ButtonsRect.right + g;
    y = f->ButtonsRect.top;
  }
  // Two object classes can carry a command; the comma expression stores it in c and returns true.
  auto commandOf = [](TskActiveSkinObject* o, TskStdCommand& c) {
    if (auto* s = dynamic_cast<TskSkinStdButtonObject*>(o)) return c = s->Command, true;
    if (auto* a = dynamic_cast<TskSkinAnimateObject*>(o)) return c = a->Command, true;
    return false;
  };
  // The list order is the order on screen, starting at the right edge. For each command the first
  // usable object wins. With x at 190, a width of 20 and an offset of 2, the button covers 170 to
  // 190 and the next one ends at 168; a missing button takes no space.
  for (TskStdCommand command : {cmClose, cmMaximize, cmMinimize, cmRollUp, cmMinimizeToTray}) {
    for (int i = 0; i < form->ObjectCount(); ++i) {
      TskActiveSkinObject* o = form->Object(i);
      TskStdCommand c;
      if (!commandOf(o, c) || c != command || !o->ObjectVisible || !o->SkinRectInAPicture) continue;
      const int w = RectWidth(o->NormalRect), h = RectHeight(o->NormalRect);
      o->ObjectRect = RECT{x - w, y, x, y + h};
      x -= w + offset;
      break;
    }
  }
  TskSkinCaptionObject* captionObject = nullptr;
  for (int i = 0; i < form->ObjectCount() && !captionObject; ++i)
    captionObject = dynamic_cast<TskSkinCaptionObject*>(form->Object(i));
  if (captionObject)
    captionObject->ObjectRect = RECT{caption.left, caption.top, x - offset, caption.bottom};
  for (int i = 0; i < form->ObjectCount(); ++i) {
    TskActiveSkinObject* o = form->Object(i);
    TskStdCommand c;
    if (!commandOf(o, c) || c != cmSysMenu) continue;
    const SIZE s = form->ShowIcon() ? form->GetSmallIconSize()
                                    : SIZE{RectWidth(o->NormalRect), RectHeight(o->NormalRect)};
    // Without a rectangle of its own the button stands at the caption's left edge and the caption
    // starts after it. With y 4, a caption height of 24 and an icon of 16, its top is 4 + 12 - 8 =
    // 8. With a rectangle it is centred in that, and the caption keeps its left edge.
    if (IsNullRect(f->SysMenuButtonRect)) {
      int sx = caption.left;
      const int top = f->SysButtonTopOffset != 0 ? f->SysButtonTopOffset : y + RectHeight(caption) / 2 - s.cy / 2;
      o->ObjectRect = RECT{sx, top, sx + s.cx, top + s.cy};
      sx += s.cx + offset;
      if (captionObject) captionObject->ObjectRect.left = sx;
    } else {
      const RECT& r = f->SysMenuButtonRect;
      const int top = r.top + (RectHeight(r) - s.cy) / 2;
      o->ObjectRect = RECT{r.left, top, r.left + s.cx, top + s.cy};
    }
    break;
  }
}

// ---- Windows -----------------------------------------------------------------------------------

RECT TskFormLayerBorder::BorderBounds(int left, int top, int width, int height, bool rollUpHeight) const {
  // The result holds left, top, width and height: right and bottom are sizes, not edges. For a
  // form of 400 by 300 at 100,100, a picture of 100 by 100 with client 10,30,90,90 and zero
  // offsets, it is 90, 70, 420, 340. A rolled-up form uses the skin's fixed height instead of the
  // one passed.
  if (!layerFrame_ || !activeLayerPicture_) return RECT{};
  const TskDataSkinLayerFrame* f = layerFrame_;
  const RECT& cr = f->ClientRect;
  const bool rolled = rollUpHeight && ownerSkinForm_->LayerShowsRolledFrame();
  const int h = rolled ? f->RollUpFormHeight : height + f->HeightOffset;
  const int x = left + f->LeftOffset - cr.left;
  const int y = top + f->TopOffset - cr.top;
  return RECT{x, y, width + f->WidthOffset + activeLayerPicture_->Width() - RectWidth(cr),
              h + activeLayerPicture_->Height() - RectHeight(cr)};
}

// Like BorderBounds, returns width and height in right and bottom, and callers pass them on as
// such.
RECT TskFormLayerBorder::FormBounds() const {
  // The window itself: while it is being sized its object learns of the
  // new bounds only after the size messages.
  if (framedForm_->HandleAllocated() && !framedForm_->Parent()) {
    RECT r;
    GetWindowRect(framedForm_->Handle(), &r);
    return RECT{r.left, r.top, RectWidth(r), RectHeight(r)};
  }
  return RECT{framedForm_->Left(), framedForm_->Top(), framedForm_->Width(), framedForm_->Height()};
}

void TskFormLayerBorder::ShowForForm() {
  if (!framedForm_) return;
  const RECT f = FormBounds();
  const RECT b = BorderBounds(f.left, f.top, f.right, f.bottom);
  Show(b.left, b.top, b.right, b.bottom);
}

void TskFormLayerBorder::UpdateForForm() {
  if (!framedForm_) return;
  const RECT f = FormBounds();
  UpdateForBounds(f.left, f.top, f.right, f.bottom);
}

void TskFormLayerBorder::UpdateForBounds(int left, int top, int width, int height) {
  const RECT b = BorderBounds(left, top, width, height);
  Update(b.left, b.top, b.right, b.bottom);
}

// The windows are released through Detach instead of being deleted here, and the emptied slot
// keeps later updates from reaching them.
void TskFormLayerBorder::FreeWindows() {
  for (TskFormLayerWindow*& w : windows_) {
    if (!w) continue;
    w->Detach();
    w = nullptr;
  }
}

void TskFormLayerBorder::UpdateWindow(int kind, int alpha) {
  TskFormLayerWindow* w = windows_[kind];
  TskBitmap* p = parts_[kind];
  // A slot may lack a window or a part, for instance the sides of an undivided picture or of a
  // very low border; those are skipped.
  if (!w || !p || p->Empty()) return;
  UpdateLayerFromBitmap(p, alpha, w->Handle());
  if (blurAvailable_ && skinData_ && skinData_->AeroBlurEnabled() && blurRegions_[4 + kind])
    EnableBlurBehind(w->Handle(), true, blurRegions_[4 + kind]);
}

// With show set, windows with a part are shown and those without are hidden. Otherwise just the
// visible ones move, so moving the form never brings up a hidden side.
void TskFormLayerBorder::PlaceWindows(int x, int y, int width, int height, bool show) {
  const int topHeight = parts_[lwkTop] ? parts_[lwkTop]->Height() : 0;
  const int bottomHeight = parts_[lwkBottom] ? parts_[lwkBottom]->Height() : 0;
  const int rightWidth = parts_[lwkRight] ? parts_[lwkRight]->Width() : 0;
  // Indexed by kind, in the order left, top, right, bottom. The sides start below the top part,
  // and the right and bottom ones are aligned by their own sizes.
  const POINT at[4] = {
      {x, y + topHeight}, {x, y}, {x + width - rightWidth, y + topHeight}, {x, y + height - bottomHeight}};
  for (int kind : {lwkTop, lwkBottom, lwkLeft, lwkRight}) {
    TskFormLayerWindow* w = windows_[kind];
    if (!w) continue;
    const bool visible = parts_[kind] && parts_[kind]->Height() >= 1;
    UINT flags = SWP_NOACTIVATE | SWP_NOSIZE | SWP_NOZORDER;
    if (show) flags |= visible ? SWP_SHOWWINDOW : SWP_HIDEWINDOW;
    else if (!IsWindowVisible(w->Handle())) continue;
    SetWindowPos(w->Handle(), nullptr, at[kind].x, at[kind].y, 0, 0, flags);
  }
}

// The size is recorded because MoveTo and Refresh place the windows by it later. The windows are
// placed and shown last, when their pictures are already set.
void TskFormLayerBorder::Show(int x, int y, int width, int height) {
  if (!layerFrame_) return;
  borderWidth_ = width;
  borderHeight_ = height;
  shown_ = true;
  // The border no longer exists when this fails, so not even FreeWindows may run.
  if (!ComposeParts(width, height)) return;
  FreeWindows();
  const POINT rb = layerFrame_->RightBottomPoint;
  const int alpha = CurrentAlpha();
  if (rb.x == 0 && rb.y == 0) {
    windows_[lwkTop] = new TskFormLayerWindow(this, framedForm_, lwkTop);
    UpdateWindow(lwkTop, alpha);
  } else {
    for (int kind : {lwkLeft, lwkRight, lwkTop, lwkBottom})
      windows_[kind] = new TskFormLayerWindow(this, framedForm_, kind);
    for (int kind : {lwkTop, lwkBottom, lwkLeft, lwkRight}) UpdateWindow(kind, alpha);
  }
  PlaceWindows(x, y, width, height, true);
}

// Keeps the skin and its pictures, so a later Show can build the border again.
void TskFormLayerBorder::Hide() {
  shown_ = false;
  leaveTimer_->Stop();
  FreeParts();
  FreeWindows();
}

// Does nothing unless Show came first. Windows are kept, and a side that gains or loses its rows
// through the new height is shown or hidden by PlaceWindows.
void TskFormLayerBorder::Update(int x, int y, int width, int height) {
  if (!shown_ || !layerFrame_) return;
  borderWidth_ = width;
  borderHeight_ = height;
  if (!ComposeParts(width, height)) return;
  const int alpha = CurrentAlpha();
  for (int kind : {lwkTop, lwkBottom, lwkLeft, lwkRight}) UpdateWindow(kind, alpha);
  PlaceWindows(x, y, width, height, true);
}

void TskFormLayerBorder::MoveToForm() {
  if (!framedForm_) return;
  const RECT f = FormBounds();
  MoveTo(f.left, f.top);
}

// Composes nothing: the parts still fit as long as the form keeps its size. The position comes
// from the caller, the size from the form.
void TskFormLayerBorder::MoveTo(int left, int top) {
  if (!shown_ || !framedForm_) return;
  const RECT f = FormBounds();
  const RECT b = BorderBounds(left, top, f.right, f.bottom);
  PlaceWindows(b.left, b.top, borderWidth_, borderHeight_, false);
}

// Sends the parts already composed with the new alpha, which is cheap enough for every step of a
// fade.
void TskFormLayerBorder::UpdateAlpha() {
  if (!shown_ || !parts_[lwkTop]) return;
  const int alpha = CurrentAlpha();
  for (int kind : {lwkTop, lwkBottom, lwkLeft, lwkRight}) {
    TskFormLayerWindow* w = windows_[kind];
    if (!w) continue;
    if ((kind == lwkLeft || kind == lwkRight) && !IsWindowVisible(w->Handle())) continue;
    UpdateWindow(kind, alpha);
  }
}

void TskFormLayerBorder::Refresh() {
  UpdateAlpha();
  if (!shown_ || !framedForm_) return;
  const RECT f = FormBounds();
  const RECT b = BorderBounds(f.left, f.top, f.right, f.bottom);
  PlaceWindows(b.left, b.top, borderWidth_, borderHeight_, true);
}

void TskFormLayerBorder::SetAlphaFactor(int alpha, bool update) {
  if (!layerFrame_) return;
  // Scaled from the skin's value, not the current one, so repeated calls do not add up: 200 with a
  // factor of 128 gives 100, and 255 restores 200.
  activeAlpha_ = static_cast<int>(std::lround(layerFrame_->AlphaBlendValue * alpha / 255.0));
  inactiveAlpha_ = static_cast<int>(std::lround(layerFrame_->InactiveAlphaBlendValue * alpha / 255.0));
  if (update) UpdateAlpha();
}

void TskFormLayerBorder::SetBorderActive(bool active, bool refresh) {
  layerActive_ = active;
  // On losing activity the lit quick button and the object under the pointer are reset before the
  // border is composed again, so they are drawn in their normal state.
  if (!active) {
    const int n = ownerSkinForm_->ObjectCount();
    if (LayerActiveObject >= 0 && LayerActiveObject < n) {
      auto* caption = dynamic_cast<TskSkinCaptionObject*>(ownerSkinForm_->Object(LayerActiveObject));
      TskQuickButtonItems* quick = ownerSkinForm_->QuickButtons();
      if (caption && caption->HotButton >= 0 && quick && caption->HotButton < quick->Count()) {
        quick->Items(caption->HotButton)->Hot = false;
        quick->Items(caption->HotButton)->Pressed = false;
      }
    }
    LayerPressedObject = -1;
    TrackObjects(-1, -1);
    // Set once more because TrackObjects can return early, for example while the form is being
    // sized, and leave the old index in place.
    LayerActiveObject = -1;
  }
  if (!shown_) return;
  // A full border redraws its caption objects; an inactive picture must be
  // composed to be seen at all.
  if (FullBorder() || inactiveLayerPicture_) UpdateForForm();
  if (refresh) Refresh();
}

// Shows the border at alpha 0 and raises activeAlpha_ to its former value, blocking the caller
// until the fade ends.
void TskFormLayerBorder::ShowAnimated() {
  if (!layerFrame_ || !framedForm_) return;
  const int target = activeAlpha_;
  activeAlpha_ = 0;
  const RECT f = FormBounds();
  const RECT b = BorderBounds(f.left, f.top, f.right, f.bottom, false);
  Show(b.left, b.top, b.right, b.bottom);
  // The form may go meanwhile, and this border with it.
  const std::shared_ptr<bool> alive = alive_;
  if (Application) Application->ProcessMessages();
  if (!*alive) return;
  // A target of 200 gives steps of 13 and is reached at the 16th, where the sum is capped. The
  // minimum of 1 keeps targets below 15 moving.
  const int step = std::max(target / 15, 1);
  DWORD last = Ticks();
  // A clock that stands still (a stepped clock nobody steps) must not hang
  // the thread: the fade ends after two seconds of real time.
  const DWORD started = GetTickCount();
  while (activeAlpha_ < target && GetTickCount() - started < 2000) {
    const DWORD now = Ticks();
    // The unsigned difference stays right when the tick count wraps around.
    if (now - last <= 5) continue;
    last = now;
    activeAlpha_ = std::min(activeAlpha_ + step, target);
    UpdateAlpha();
  }
  // Reached when the time limit ended the fade early; the border still gets its full alpha.
  if (activeAlpha_ != target) {
    activeAlpha_ = target;
    UpdateAlpha();
  }
}

// Finds the object at x, y in the top window's coordinates and sends leave and enter calls when it
// differs from the last one. The point -1,-1 means the pointer is over none.
void TskFormLayerBorder::TrackObjects(int x, int y) {
  TskSkinnedForm* form = ownerSkinForm_;
  const int n = form->ObjectCount();
  if (n == 0 || !framedForm_) return;
  // Leaving every object is always possible, also once the form has lost
  // its activity (the objects would stay lit otherwise).
  const bool leaving = x == -1 && y == -1;
  if (!leaving && !form->IsFormActive() && form->SupportNCArea()) return;
  if (form->InSizeMove() || form->LayerSizing) return;
  if (framedForm_->FormStyle() == fsMDIChild && form->SkinWindowState() == wsMaximizedState) return;
  if (framedForm_->BorderStyle() == bsNone && form->SupportNCArea()) return;
  if (layerFrame_ && !layerFrame_->FullBorder) return;
  LayerOldActiveObject = LayerActiveObject;
  int found = -1;
  // The first match in object order wins. The rectangle is tested first, then the object's own
  // HitTest, which takes coordinates relative to the object.
  for (int i = 0; i < n && !leaving; ++i) {
    TskActiveSkinObject* o = form->Object(i);
    if (!o->ObjectEnabled || !o->ObjectVisible || !form->ObjectVisibleNow(o)) continue;
    if (!PtInRect(&o->ObjectRect, POINT{x, y})) continue;
    if (!o->HitTest(x - o->ObjectRect.left, y - o->ObjectRect.top)) continue;
    found = i;
    break;
  }
  LayerActiveObject = found;
  // While an object is pressed no other one lights up; the pressed one does so again when the
  // pointer returns to it.
  if (LayerPressedObject != -1 && LayerPressedObject != found) LayerActiveObject = -1;
  if (LayerActiveObject >= n) LayerActiveObject = -1;
  // Without this return every mouse move within an object would repeat its enter call and its
  // hint.
  if (LayerActiveObject == LayerOldActiveObject) return;
  TskSkinHint* hint = form->ShowObjectHint ? form->SkinHint() : nullptr;
  if (LayerOldActiveObject >= 0 && LayerOldActiveObject < n) {
    TskActiveSkinObject* old = form->Object(LayerOldActiveObject);
    if (old->ObjectEnabled && old->ObjectVisible) {
      old->MouseLeave();
      if (hint && !old->Hint.empty()) hint->HideDelayedHint();
    }
  }
  if (LayerActiveObject >= 0) {
    TskActiveSkinObject* o = form->Object(LayerActiveObject);
    if (o->ObjectEnabled && o->ObjectVisible) {
      o->MouseEnter();
      if (hint && form->IsFormActive() && !o->Hint.empty()) hint->ShowDelayedHint(o->Hint);
    }
  }
}

// Keeps ticking while the pointer is over the top window, which carries the caption objects. Once
// it is elsewhere the timer stops, and the press and the highlight are dropped.
void TskFormLayerBorder::LeaveTimerTick(TObject*) {
  if (layerFrame_ && !layerFrame_->FullBorder) {
    leaveTimer_->Stop();
    return;
  }
  TskFormLayerWindow* top = windows_[lwkTop];
  if (!top) return;
  POINT cursor;
  GetCursorPos(&cursor);
  if (WindowFromPoint(cursor) == top->Handle()) return;
  leaveTimer_->Stop();
  LayerPressedObject = -1;
  TrackObjects(-1, -1);
}

}  // namespace kelnor
