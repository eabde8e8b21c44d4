/*
 * Shows a bitmap and its layers through an off-screen buffer: a change marks the buffer stale, and
 * the next paint refills it and copies it to the window. The base control owns the buffer, the
 * list of invalid rectangles and the repaint optimizer. The image control adds the bitmap, a
 * cached placement with its fixed-point transform, and an ordered list of paint stages. The
 * scrolling view turns bar positions into the offsets of that placement. Changes to size, scale,
 * offset or alignment must drop the cached placement before it is read again, and a nonzero update
 * count holds back change notices.
 */
#include "imaging/ImgView32.h"

#include <algorithm>
#include <cmath>

#include "framework/base/Guards.h"
#include "framework/ui/Forms.h"
#include "imaging/ThemeNexus.h"

namespace kelnor {

namespace {
// A scaled length as a pixel count: round half to even, kept inside a
// range the rectangles and bars can hold.
int RoundSize(double v) {
  // The negated test also sends not-a-number to 0. The upper limit leaves room to add two such
  // sizes without overflowing an int. A value of 2.5 gives 2 and 3.5 gives 4.
  if (!(v > 0)) return 0;
  if (v > 0x3FFFFFFF) return 0x3FFFFFFF;
  return RoundHalfEven(v);
}

int RoundCoord(double v) {
  // Has to come before the clamp, which would pass not-a-number straight through to the rounding.
  if (std::isnan(v)) return 0;
  return RoundHalfEven(std::clamp(v, -double(0x3FFFFFFF), double(0x3FFFFFFF)));
}

RECT ToRECT(const TRect& r) { return RECT{r.Left, r.Top, r.Right, r.Bottom}; }
}  // namespace

// ---- TPaintStages -----------------------------------------------------------------------

TPaintStage* TPaintStages::Add() {
  items_.push_back(TPaintStage{});
  // The pointer refers to an element held inside items_, so fill in the stage before adding or
  // inserting another, as InitDefaultStages does.
  return &items_.back();
}

TPaintStage* TPaintStages::Insert(int index) {
  // A negative index inserts at the front, and one past the end appends.
  index = std::clamp(index, 0, Count());
  items_.insert(items_.begin() + index, TPaintStage{});
  return &items_[static_cast<size_t>(index)];
}

void TPaintStages::Delete(int index) {
  if (index >= 0 && index < Count()) items_.erase(items_.begin() + index);
}

// ---- TCustomPaintBox32 --------------------------------------------------------------------

KELNOR_IMPLEMENT(TCustomPaintBox32, TCustomControl)

TCustomPaintBox32::TCustomPaintBox32(TComponent* owner) : TCustomControl(owner) {
  // The optimizer is built on the buffer and the rectangle list, so those two come first. The
  // bounds are set last because SetBounds can reach ResizeBuffer, which uses the buffer and
  // informs the optimizer.
  buffer_ = new TBitmap32;
  invalidRects_ = new TRectList;
  repaintOptimizer_ = new TMicroTilesRepaintOptimizer(buffer_, invalidRects_);
  SetBounds(0, 0, 192, 192);
}

TCustomPaintBox32::~TCustomPaintBox32() {
  // The optimizer was given pointers to the other two, so it goes while they still exist.
  FreeAndNil(repaintOptimizer_);
  FreeAndNil(invalidRects_);
  FreeAndNil(buffer_);
}

void TCustomPaintBox32::ApplyRepaintMode(TRepaintMode v) {
  if (!repaintOptimizer_) return;
  // An image control gets no listener on its buffer in optimizer mode. Its changes come from the
  // bitmap through BitmapAreaNotify, and its own drawing into the buffer is not to count as a
  // change.
  if (v == rmOptimizer && !dynamic_cast<TCustomImage32*>(this))
    buffer_->OnAreaChanged =
        TAreaChangedEvent(repaintOptimizer_, &TCustomRepaintOptimizer::AreaUpdateHandler);
  else if (v == rmDirect)
    buffer_->OnAreaChanged = TAreaChangedEvent(this, &TCustomPaintBox32::DirectAreaUpdateHandler);
  else
    buffer_->OnAreaChanged = nullptr;
  repaintOptimizer_->SetEnabled(v == rmOptimizer);
  repaintMode_ = v;
  Invalidate();
}

void TCustomPaintBox32::DirectAreaUpdateHandler(TObject*, const TRect& area, uint32_t) {
  invalidRects_->Add(area);
  // A change made during painting still joins the list, but must not start a second paint inside
  // the first.
  if (!painting_) Repaint();
}

// True when the optimizer has pending updates and no full repaint was forced. CMInvalidate and
// WMPaint use it to choose the partial path.
bool TCustomPaintBox32::CustomRepaint() {
  return repaintOptimizer_ && repaintOptimizer_->Enabled() && !forceFullRepaint_ &&
         repaintOptimizer_->UpdatesAvailable();
}

bool TCustomPaintBox32::InvalidRectsAvailable() { return true; }

void TCustomPaintBox32::PrepareInvalidRects() {
  // A forced full repaint skips the optimizer. Paint and PaintBuffer take an empty rectangle list
  // to mean the whole viewport.
  if (repaintOptimizer_ && repaintOptimizer_->Enabled() && !forceFullRepaint_)
    repaintOptimizer_->PerformOptimization();
}

void TCustomPaintBox32::PaintBuffer() { bufferValid_ = true; }

void TCustomPaintBox32::PaintGDIOverlay() {
  if (OnGDIOverlay) OnGDIOverlay(this);
}

// The unnamed arguments are the old size. The optimizer gets the new one, read from the buffer, so
// this has to run after SetDimensions.
void TCustomPaintBox32::BufferResized(int, int) {
  if (repaintOptimizer_ && repaintOptimizer_->Enabled())
    repaintOptimizer_->BufferResizedHandler(buffer_->Width(), buffer_->Height());
}

void TCustomPaintBox32::MouseEnter() {
  mouseInControl_ = true;
  if (OnMouseEnter) OnMouseEnter(this);
}

void TCustomPaintBox32::MouseLeave() {
  mouseInControl_ = false;
  if (OnMouseLeave) OnMouseLeave(this);
}

TRect TCustomPaintBox32::ViewportRect() { return TRect{0, 0, width_, height_}; }

void TCustomPaintBox32::ForceFullInvalidate() {
  if (repaintOptimizer_ && repaintOptimizer_->Enabled()) repaintOptimizer_->Reset();
  // Stays set until Paint has finished, keeping CustomRepaint false so that no partial repaint
  // takes the place of the full one.
  forceFullRepaint_ = true;
  Invalidate();
}

void TCustomPaintBox32::Invalidate() {
  bufferValid_ = false;
  // No background erase is requested, since painting copies finished pixels over the viewport and
  // an erase would only flicker. Without a window handle, the cleared flag alone makes the next
  // paint refill the buffer.
  if (HandleAllocated()) InvalidateRect(handle_, nullptr, FALSE);
}

void TCustomPaintBox32::SetBounds(int left, int top, int width, int height) {
  TCustomControl::SetBounds(left, top, width, height);
  // At design time the buffer follows the new bounds at once; otherwise it is left to Resize.
  if (ComponentState() & csDesigning) ResizeBuffer();
  bufferValid_ = false;
}

void TCustomPaintBox32::Loaded() {
  bufferValid_ = false;
  TCustomControl::Loaded();
}

void TCustomPaintBox32::ResizeBuffer() {
  if (!buffer_) return;
  const TRect vp = ViewportRect();
  const int needW = std::max(vp.Width(), 0), needH = std::max(vp.Height(), 0);
  const int oldW = buffer_->Width(), oldH = buffer_->Height();
  // Slack in both directions avoids a new allocation for each small size change. With an oversize
  // of 40 and a buffer 200 wide, a need of 210 grows it to 250, a need of 170 keeps 200, and a
  // need of 150 shrinks it to 150. The result is at least 1, even for an empty viewport.
  auto fit = [this](int have, int need) {
    if (have < need) have = need + bufferOversize_;
    else if (need < have - bufferOversize_) have = need;
    return have < 1 ? 1 : have;
  };
  const int w = fit(oldW, needW), h = fit(oldH, needH);
  if (w == oldW && h == oldH) return;
  {
    // Paint holds the same lock while it copies from the buffer's device context, so the pixels
    // are not replaced during a copy.
    TLockGuard lock(buffer_);
    buffer_->SetDimensions(w, h);
  }
  BufferResized(oldW, oldH);
  // The old contents no longer match the new dimensions, so partial updates would leave gaps.
  ForceFullInvalidate();
}

void TCustomPaintBox32::Resize() {
  ResizeBuffer();
  bufferValid_ = false;
  TCustomControl::Resize();
}

void TCustomPaintBox32::MouseDown(TMouseButton button, TShiftState shift, int x, int y) {
  if ((options_ & pboAutoFocus) && HandleAllocated() && CanFocus()) SetFocus();
  TCustomControl::MouseDown(button, shift, x, y);
}

void TCustomPaintBox32::Paint() {
  const bool optimize = repaintOptimizer_ && repaintOptimizer_->Enabled();
  painting_ = true;
  {
    // Runs on an exception too: painting_ left set would suppress the immediate repaints of direct
    // mode, and old rectangles would limit the next copy.
    auto cleanup = ScopeExit([&] {
      painting_ = false;
      invalidRects_->Clear();
    });
    if (optimize) repaintOptimizer_->BeginPaint();
    // When only the window lost its pixels, the buffer is still good and the costly redraw is
    // skipped.
    if (!bufferValid_) PaintBuffer();
    HDC dc = Canvas()->Handle();
    {
      TLockGuard lock(buffer_);
      // An empty list means everything; otherwise only the listed rectangles are copied. Buffer
      // and window share one coordinate system, so source and target positions are equal.
      if (invalidRects_->Count() == 0) {
        const TRect r = ViewportRect();
        BitBlt(dc, r.Left, r.Top, r.Width(), r.Height(), buffer_->DC(), r.Left, r.Top, SRCCOPY);
      } else {
        for (int i = 0; i < invalidRects_->Count(); ++i) {
          const TRect r = *invalidRects_->Items(i);
          BitBlt(dc, r.Left, r.Top, r.Width(), r.Height(), buffer_->DC(), r.Left, r.Top, SRCCOPY);
        }
      }
    }
    // Comes after the copy because it draws straight on the window, where the copy would otherwise
    // overwrite it. The overlay is not in the buffer and is drawn again at each paint.
    PaintGDIOverlay();
    if (optimize) repaintOptimizer_->EndPaint();
  }
  // Stands outside the cleanup on purpose: if painting throws, the flag stays set and the next
  // paint is still a full one.
  forceFullRepaint_ = false;
}

void TCustomPaintBox32::CMInvalidate(TMessage& m) {
  if (CustomRepaint() && HandleAllocated())
    PostMessageA(handle_, WM_PAINT, 0, 0);
  else
    TWinControl::CMInvalidate(m);
}

void TCustomPaintBox32::CMMouseEnter(TMessage& m) {
  // A zero LParam means the pointer entered this control itself. Parents are sent the original
  // control as LParam, so they pass the message on without treating it as their own.
  if (m.LParam == 0) MouseEnter();
  if (parent_) parent_->Perform(CM_MOUSEENTER, 0, m.LParam ? m.LParam : reinterpret_cast<LPARAM>(this));
}

void TCustomPaintBox32::CMMouseLeave(TMessage& m) {
  if (m.LParam == 0) MouseLeave();
  if (parent_) parent_->Perform(CM_MOUSELEAVE, 0, m.LParam ? m.LParam : reinterpret_cast<LPARAM>(this));
}

void TCustomPaintBox32::WMGetDlgCode(TMessage& m) {
  if (options_ & pboWantArrowKeys)
    m.Result = DLGC_WANTARROWS;
  else
    DefaultHandler(m);
}

void TCustomPaintBox32::WMPaint(TMessage& m) {
  // A nonzero WParam carries a device context to draw into, so that case is left to the inherited
  // handler. If no rectangles come out of the optimizer, the whole window is marked invalid before
  // the inherited handler runs.
  if (!m.WParam && CustomRepaint()) {
    if (InvalidRectsAvailable())
      Paint();
    else if (HandleAllocated())
      InvalidateRect(handle_, nullptr, FALSE);
  }
  TWinControl::WMPaint(m);
}

// ---- TCustomImage32 -------------------------------------------------------------------------

KELNOR_IMPLEMENT(TCustomImage32, TCustomPaintBox32)

TCustomImage32::TCustomImage32(TComponent* owner) : TCustomPaintBox32(owner) {
  controlStyle_ = csAcceptsControls | csCaptureMouse | csClickEvents | csOpaque | csDoubleClicks | csReplicatable;
  bitmap_ = new TBitmap32;
  bitmap_->OnResize = TNotifyEvent(this, &TCustomImage32::BitmapResizeHandler);
  layers_ = new TLayerCollection(this);
  layers_->OnChange = TNotifyEvent(this, &TCustomImage32::LayerCollectionChangeHandler);
  layers_->OnGDIUpdate = TNotifyEvent(this, &TCustomImage32::LayerCollectionGDIUpdateHandler);
  layers_->OnGetViewportScale = TGetScaleEvent(this, &TCustomImage32::LayerCollectionGetViewportScale);
  layers_->OnGetViewportShift = TGetShiftEvent(this, &TCustomImage32::LayerCollectionGetViewportShift);
  repaintOptimizer_->RegisterLayerCollection(layers_);
  // Needs the bitmap to exist, because this class's version installs the handlers on it.
  ApplyRepaintMode(rmFull);
  paintStages_ = new TPaintStages;
  scaleX_ = 1.0f;
  scaleY_ = 1.0f;
  InitDefaultStages();
}

TCustomImage32::~TCustomImage32() {
  // A nonzero count makes Changed return at once, so nothing freed below can trigger a repaint or
  // OnChange.
  ++updateCount_;
  FreeAndNil(paintStages_);
  // The callbacks are cut before the layers are freed, so that a dying layer cannot call into a
  // half-destroyed control. The optimizer still exists here, since the base destructor frees it
  // later, and must forget the layers first.
  layers_->OnChange = nullptr;
  layers_->OnGDIUpdate = nullptr;
  layers_->OnGetViewportScale = nullptr;
  layers_->OnGetViewportShift = nullptr;
  repaintOptimizer_->UnregisterLayerCollection(layers_);
  FreeAndNil(layers_);
  FreeAndNil(bitmap_);
}

void TCustomImage32::AssignBitmap(TBitmap32* value) {
  InvalidateCache();
  bitmap_->Assign(value);
}

void TCustomImage32::SetBitmapAlign(TBitmapAlign v) {
  // Goes before Changed: InvalidateCache resets the optimizer only while the cache is still valid,
  // and Changed ends in Invalidate, which clears that flag. The other setters keep the same order.
  InvalidateCache();
  bitmapAlign_ = v;
  Changed();
}

void TCustomImage32::SetOffsetHorz(float v) {
  if (v == offsetHorz_) return;
  offsetHorz_ = v;
  InvalidateCache();
  Changed();
}

void TCustomImage32::SetOffsetVert(float v) {
  if (v == offsetVert_) return;
  offsetVert_ = v;
  InvalidateCache();
  Changed();
}

void TCustomImage32::ApplyScale(float value) {
  // Not-a-number counts as too small: a scale must stay a usable factor.
  if (std::isnan(value) || value < 0.001f) value = 0.001f;
  // Both axes take the same factor, so the call is a no-op only if both already have it.
  if (value == scaleX_ && value == scaleY_) return;
  InvalidateCache();
  scaleX_ = value;
  scaleY_ = value;
  // Follows the assignments because the scrolling view's override works out its bar ranges and
  // offsets from scaleX_ and scaleY_.
  ScaleChanged();
  Changed();
}

void TCustomImage32::ApplyScaleMode(TScaleMode v) {
  if (v == scaleMode_) return;
  InvalidateCache();
  scaleMode_ = v;
  Changed();
}

void TCustomImage32::BitmapResized() {
  if (autoSize_ && !bitmap_->Empty()) {
    int w = bitmap_->Width(), h = bitmap_->Height();
    if (scaleMode_ == smScale) {
      // Only this mode sizes the control by the scale; the others use the plain bitmap size. A
      // bitmap 101 wide at scale 0.5 gives 50.5, which rounds to 50.
      w = RoundSize(double(w) * scaleX_);
      h = RoundSize(double(h) * scaleY_);
    }
    if (w > 0 && h > 0) SetBounds(left_, top_, w, h);
  }
  if (updateCount_ != 0 && OnBitmapResize) OnBitmapResize(this);
  InvalidateCache();
  ForceFullInvalidate();
}

bool TCustomImage32::CanAutoSize(int& newWidth, int& newHeight) {
  InvalidateCache();
  int w = bitmap_->Width(), h = bitmap_->Height();
  if (scaleMode_ == smScale) {
    w = RoundSize(double(w) * scaleX_);
    h = RoundSize(double(h) * scaleY_);
  }
  // Leaves both sizes as they came in, so a control with an empty bitmap does not collapse to
  // nothing in the designer.
  if ((ComponentState() & csDesigning) && (w <= 0 || h <= 0)) return true;
  // Only the dimension that the alignment leaves free is set: a control docked left or right takes
  // its height from the parent, one docked at the top or bottom its width.
  if (align_ == alNone || align_ == alLeft || align_ == alRight) newWidth = w;
  if (align_ == alNone || align_ == alTop || align_ == alBottom) newHeight = h;
  return true;
}

void TCustomImage32::BitmapAreaNotify(const TRect& area, uint32_t info) {
  std::vector<TRect> rects;
  MapBitmapArea(area, rects);
  // In optimizer mode the rectangles are only recorded and the paint comes later through Changed.
  // Otherwise they go straight into the list and are painted at once, unless an update is open or
  // a paint is already running.
  if (repaintMode_ == rmOptimizer) {
    for (const TRect& r : rects) repaintOptimizer_->AreaUpdateHandler(this, r, info);
    Changed();
    return;
  }
  for (const TRect& r : rects) invalidRects_->Add(r);
  if (updateCount_ == 0) {
    if (!painting_) Repaint();
    if (OnChange) OnChange(this);
  }
}

void TCustomImage32::MapBitmapArea(const TRect& area, std::vector<TRect>& out) {
  // A changed bitmap pixel also alters its neighbours within the resampler's reach, and one more
  // pixel covers rounding. With a width of 2 the area grows by 3: columns 10 to 20 become 7 to 23,
  // which at scale 2 and shift 5 cover 19 to 51 in the control.
  const int grow = (bitmap_->Resampler() ? static_cast<int>(bitmap_->Resampler()->Width()) : 0) + 1;
  TRect a = area;
  InflateArea(a, grow, grow);
  const TPoint tl = BitmapToControl(TPoint{a.Left, a.Top});
  const TPoint br = BitmapToControl(TPoint{a.Right, a.Bottom});
  const TRect mapped{tl.X, tl.Y, br.X, br.Y};
  if (bitmapAlign_ != baTile) {
    out.push_back(mapped);
    return;
  }
  // BitmapToControl above has already refreshed this rectangle. Tiles start at 0,0, so Right and
  // Bottom are the tile's width and height, and the test keeps the divisions below from hitting
  // zero.
  const TRect& c = cachedBitmapRect_;
  if (c.Right <= 0 || c.Bottom <= 0) return;
  const TRect vp = ViewportRect();
  // The inclusive limit adds the cut-off tile at the edge: a viewport 250 wide with tiles of 100
  // needs columns 0, 1 and 2.
  for (int i = 0; i <= vp.Width() / c.Right; ++i)
    for (int j = 0; j <= vp.Height() / c.Bottom; ++j) {
      TRect r = mapped;
      OffsetRect(r, i * c.Right, j * c.Bottom);
      out.push_back(r);
    }
}

void TCustomImage32::BitmapChangeHandler(TObject*) {
  if (repaintOptimizer_->Enabled()) repaintOptimizer_->Reset();
  Changed();
}

void TCustomImage32::BitmapAreaChangeHandler(TObject*, const TRect& area, uint32_t) {
  // The kind reported by the bitmap is replaced, because the mapped areas handed on are plain
  // rectangles.
  BitmapAreaNotify(area, AREAINFO_RECT);
}

void TCustomImage32::BitmapDirectAreaChangeHandler(TObject*, const TRect& area, uint32_t info) {
  BitmapAreaNotify(area, info);
}

void TCustomImage32::LayerCollectionGDIUpdateHandler(TObject*) {
  // Paints right away instead of queueing a message, which redraws the overlays without waiting
  // for the message loop.
  if (HandleAllocated()) Paint();
}

void TCustomImage32::LayerCollectionGetViewportScale(TObject*, float& scaleX, float& scaleY) {
  UpdateCache();
  // Turns 16.16 fixed point into a factor: 98304 becomes 1.5. The cache is refreshed first, so
  // layers are placed with the same transform as the bitmap.
  scaleX = cachedScaleX_ / 65536.0f;
  scaleY = cachedScaleY_ / 65536.0f;
}

void TCustomImage32::LayerCollectionGetViewportShift(TObject*, float& shiftX, float& shiftY) {
  UpdateCache();
  shiftX = float(cachedShiftX_);
  shiftY = float(cachedShiftY_);
}

void TCustomImage32::InitStages() {
  if (OnInitStages) OnInitStages(this);
}

void TCustomImage32::ScaleChanged() {
  if (OnScaleChange) OnScaleChange(this);
}

// List order is drawing order: background, then bitmap, then layers. The two frame stages run only
// at design time, and the bitmap's frame follows the bitmap so that it is not painted over.
void TCustomImage32::InitDefaultStages() {
  TPaintStage* s = paintStages_->Add();
  s->DsgnTime = true;
  s->RunTime = true;
  s->Stage = PST_CLEAR_BACKGND;
  s = paintStages_->Add();
  s->DsgnTime = true;
  s->RunTime = false;
  s->Stage = PST_CONTROL_FRAME;
  s = paintStages_->Add();
  s->DsgnTime = true;
  s->RunTime = true;
  s->Stage = PST_DRAW_BITMAP;
  s = paintStages_->Add();
  s->DsgnTime = true;
  s->RunTime = false;
  s->Stage = PST_BITMAP_FRAME;
  s = paintStages_->Add();
  s->DsgnTime = true;
  s->RunTime = true;
  s->Stage = PST_DRAW_LAYERS;
  // The mask that ExecDrawLayers tests against the options of each layer.
  s->Parameter = LOB_VISIBLE;
}

void TCustomImage32::DoMouseDown(TMouseButton button, TShiftState shift, int x, int y, TCustomLayer* layer) {
  if (OnMouseDown) OnMouseDown(this, button, shift, x, y, layer);
}

void TCustomImage32::DoMouseMove(TShiftState shift, int x, int y, TCustomLayer* layer) {
  if (OnMouseMove) OnMouseMove(this, shift, x, y, layer);
}

void TCustomImage32::DoMouseUp(TMouseButton button, TShiftState shift, int x, int y, TCustomLayer* layer) {
  if (OnMouseUp) OnMouseUp(this, button, shift, x, y, layer);
}

TPoint TCustomImage32::GetBitmapSize() {
  if (bitmap_->Empty() || width_ == 0 || height_ == 0) return TPoint{0, 0};
  const TRect vp = ViewportRect();
  const int vw = vp.Width(), vh = vp.Height();
  const int w = bitmap_->Width(), h = bitmap_->Height();
  TScaleMode mode = scaleMode_;
  // The two optimal modes are settled into a plain mode first: fit the bitmap to the viewport if
  // it is too large on either axis, else show it at its normal or scaled size.
  if (mode == smOptimal) {
    mode = (vw < w || vh < h) ? smResize : smNormal;
  } else if (mode == smOptimalScaled) {
    mode = (vw < RoundSize(double(w) * scaleX_) || vh < RoundSize(double(h) * scaleY_)) ? smResize : smScale;
  }
  TPoint size;
  switch (mode) {
    case smNormal:
      size = TPoint{w, h};
      break;
    case smStretch:
      size = TPoint{vw, vh};
      break;
    case smResize: {
      // The smaller ratio wins, so the whole bitmap fits and keeps its proportions. A 400 x 100
      // bitmap in a 200 x 100 viewport has ratios 0.5 and 1 and becomes 200 x 50.
      const float sx = float(vw) / float(w), sy = float(vh) / float(h);
      if (sx >= sy)
        size = TPoint{RoundSize(double(w) * sy), vh};
      else
        size = TPoint{vw, RoundSize(double(h) * sx)};
      break;
    }
    default:
      size = TPoint{RoundSize(double(w) * scaleX_), RoundSize(double(h) * scaleY_)};
      break;
  }
  if (size.X <= 0) size.X = 0;
  if (size.Y <= 0) size.Y = 0;
  return size;
}

TRect TCustomImage32::GetBitmapRect() {
  if (bitmap_->Empty()) return TRect{};
  const TPoint size = GetBitmapSize();
  TRect r{0, 0, size.X, size.Y};
  switch (bitmapAlign_) {
    case baCenter:
      // A bitmap larger than the control gets a negative offset and is cropped on both sides: 300
      // wide in a control of 100 starts at -100.
      OffsetRect(r, (width_ - size.X) / 2, (height_ - size.Y) / 2);
      break;
    case baCustom:
      OffsetRect(r, RoundCoord(offsetHorz_), RoundCoord(offsetVert_));
      break;
    default:
      break;
  }
  return r;
}

void TCustomImage32::ComputeTransform(const TRect& r) {
  // With nothing to show, the transform becomes the identity, which also keeps zero sizes out of
  // the divisions below.
  if (bitmap_->Empty() || r.Width() <= 0 || r.Height() <= 0) {
    cachedScaleX_ = cachedScaleY_ = FixedOne;
    cachedShiftX_ = cachedShiftY_ = 0;
    cachedRecScaleX_ = cachedRecScaleY_ = FixedOne;
    return;
  }
  const int w = bitmap_->Width(), h = bitmap_->Height();
  cachedShiftX_ = r.Left;
  cachedShiftY_ = r.Top;
  // MulDiv keeps a 64-bit product and rounds. A bitmap 200 wide shown 300 wide gives 98304, or 1.5
  // in 16.16, and the reciprocal 43691.
  cachedScaleX_ = MulDiv(r.Width(), FixedOne, w);
  cachedScaleY_ = MulDiv(r.Height(), FixedOne, h);
  cachedRecScaleX_ = MulDiv(w, FixedOne, r.Width());
  cachedRecScaleY_ = MulDiv(h, FixedOne, r.Height());
}

void TCustomImage32::UpdateCache() {
  if (cacheValid_) return;
  cachedBitmapRect_ = GetBitmapRect();
  ComputeTransform(cachedBitmapRect_);
  cacheValid_ = true;
}

void TCustomImage32::InvalidateCache() {
  // Only the first invalidation after a valid cache resets the optimizer; repeated calls do not
  // throw its records away again.
  if (repaintOptimizer_ && repaintOptimizer_->Enabled() && cacheValid_) repaintOptimizer_->Reset();
  cacheValid_ = false;
}

TPoint TCustomImage32::BitmapToControl(const TPoint& p) {
  UpdateCache();
  // The product is taken in 64 bits because a coordinate of 40000 at scale 1 already overflows an
  // int. The division truncates toward zero, so -1 at scale 0.5 maps to the shift itself.
  return TPoint{static_cast<int>(int64_t(p.X) * cachedScaleX_ / FixedOne) + cachedShiftX_,
                static_cast<int>(int64_t(p.Y) * cachedScaleY_ / FixedOne) + cachedShiftY_};
}

void TCustomImage32::BeginUpdate() { ++updateCount_; }

// Closes one BeginUpdate but repaints nothing itself. A change held back meanwhile is not
// remembered, so the caller follows with Changed, as UpdateImage does.
void TCustomImage32::EndUpdate() {
  --updateCount_;
  if (updateCount_ < 0) throw EAssertionFailed("Unpaired EndUpdate call");
}

void TCustomImage32::Changed() {
  if (updateCount_ != 0) return;
  Invalidate();
  if (OnChange) OnChange(this);
}

void TCustomImage32::Invalidate() {
  bufferValid_ = false;
  // The placement is dropped along with the pixels, so the next PaintBuffer works it out again
  // from the current size, scale and offsets.
  cacheValid_ = false;
  if (HandleAllocated()) InvalidateRect(handle_, nullptr, FALSE);
}

void TCustomImage32::ApplyRepaintMode(TRepaintMode v) {
  TCustomPaintBox32::ApplyRepaintMode(v);
  // The bitmap reports either areas or whole changes, not both, so that one change does not lead
  // to two repaints.
  switch (v) {
    case rmOptimizer:
      bitmap_->OnAreaChanged = TAreaChangedEvent(this, &TCustomImage32::BitmapAreaChangeHandler);
      bitmap_->OnChange = nullptr;
      break;
    case rmDirect:
      bitmap_->OnAreaChanged = TAreaChangedEvent(this, &TCustomImage32::BitmapDirectAreaChangeHandler);
      bitmap_->OnChange = nullptr;
      break;
    default:
      bitmap_->OnAreaChanged = nullptr;
      bitmap_->OnChange = TNotifyEvent(this, &TCustomImage32::BitmapChangeHandler);
      break;
  }
}

bool TCustomImage32::InvalidRectsAvailable() {
  PrepareInvalidRects();
  return invalidRects_->Count() > 0;
}

void TCustomImage32::RunStages(TBitmap32* dest, bool onlyRunTime) {
  const bool designing = !onlyRunTime && (ComponentState() & csDesigning);
  for (int i = 0; i < paintStages_->Count(); ++i) {
    const TPaintStage& s = *paintStages_->Items(i);
    // Each stage carries separate flags for the designer and the running program. PaintTo asks for
    // the run-time set even in the designer, which keeps the design frames out of its output.
    if (!(designing ? s.DsgnTime : s.RunTime)) continue;
    const unsigned n = static_cast<unsigned>(i);
    switch (s.Stage) {
      case PST_CUSTOM: ExecCustom(dest, n); break;
      case PST_CLEAR_BUFFER: ExecClearBuffer(dest, n); break;
      case PST_CLEAR_BACKGND: ExecClearBackground(dest, n); break;
      case PST_DRAW_BITMAP: ExecDrawBitmap(dest, n); break;
      case PST_DRAW_LAYERS: ExecDrawLayers(dest, n); break;
      case PST_CONTROL_FRAME: ExecControlFrame(dest, n); break;
      case PST_BITMAP_FRAME: ExecBitmapFrame(dest, n); break;
      default: break;
    }
  }
}

void TCustomImage32::PaintBuffer() {
  const bool optimize = repaintOptimizer_->Enabled();
  if (optimize) repaintOptimizer_->BeginPaintBuffer();
  // The stages read cachedBitmapRect_ directly, so it has to be current before they run.
  UpdateCache();
  {
    TUpdateGuard update(buffer_);
    if (invalidRects_->Count() > 0) {
      // The full stage list runs once per rectangle with the clip set to it, so pixels outside the
      // invalid areas keep their earlier contents.
      for (int i = 0; i < invalidRects_->Count(); ++i) {
        buffer_->SetClipRect(*invalidRects_->Items(i));
        RunStages(buffer_, false);
      }
    } else {
      buffer_->SetClipRect(ViewportRect());
      RunStages(buffer_, false);
    }
    // Later drawing into the buffer would otherwise stay limited to the last rectangle.
    buffer_->SetClipRect(ViewportRect());
  }
  if (optimize) repaintOptimizer_->EndPaintBuffer();
  bufferValid_ = true;
}

void TCustomImage32::PaintGDIOverlay() {
  for (int i = 0; i < layers_->Count(); ++i) {
    TCustomLayer* layer = layers_->Items(i);
    if (layer->LayerOptions() & LOB_GDI_OVERLAY) layer->PaintGDI(Canvas());
  }
  TCustomPaintBox32::PaintGDIOverlay();
}

void TCustomImage32::ExecClearBuffer(TBitmap32* dest, unsigned) { dest->Clear(Color32(int32_t(color_))); }

void TCustomImage32::ExecClearBackground(TBitmap32* dest, unsigned) {
  const TColor32 c = Color32(int32_t(color_));
  if (invalidRects_->Count() > 0) {
    for (int i = 0; i < invalidRects_->Count(); ++i) dest->FillRectS(*invalidRects_->Items(i), c);
    return;
  }
  // The background can show through a bitmap that is not drawn opaque, so all of it is cleared.
  if (bitmap_->Empty() || bitmap_->DrawMode() != dmOpaque) {
    dest->Clear(c);
    return;
  }
  const TRect& r = cachedBitmapRect_;
  // Opaque tiles, or an opaque bitmap that covers the control, hide the background completely, so
  // there is nothing to fill.
  if (bitmapAlign_ == baTile || (r.Left <= 0 && r.Top <= 0 && r.Right >= width_ && r.Bottom >= height_)) return;
  // Four strips around the bitmap avoid filling pixels that are about to be drawn over. With a 100
  // x 100 control and a bitmap from 20,30 to 80,70, the top strip ends at row 30, the bottom one
  // starts at row 70, and the side strips cover rows 30 to 70 left of column 20 and right of
  // column 80.
  dest->FillRectS(0, 0, width_, r.Top, c);
  dest->FillRectS(0, r.Bottom, width_, height_, c);
  dest->FillRectS(0, r.Top, r.Left, r.Bottom, c);
  dest->FillRectS(r.Right, r.Top, width_, r.Bottom, c);
}

void TCustomImage32::ExecDrawBitmap(TBitmap32* dest, unsigned) {
  const TRect r = cachedBitmapRect_;
  if (bitmap_->Empty() || IsRectEmpty(r)) return;
  TLockGuard lock(bitmap_);
  if (bitmapAlign_ == baTile) {
    if (r.Right > 0 && r.Bottom > 0)
      for (int i = 0; i <= dest->Width() / r.Right; ++i)
        for (int j = 0; j <= dest->Height() / r.Bottom; ++j) {
          TRect t = r;
          OffsetRect(t, i * r.Right, j * r.Bottom);
          bitmap_->DrawTo(dest, t);
        }
  } else {
    bitmap_->DrawTo(dest, r);
  }
}

void TCustomImage32::ExecDrawLayers(TBitmap32* dest, unsigned stageNum) {
  const uint32_t mask = paintStages_->Items(int(stageNum))->Parameter;
  for (int i = 0; i < layers_->Count(); ++i) {
    TCustomLayer* layer = layers_->Items(i);
    // One shared bit between options and mask is enough. List order is drawing order, so later
    // layers cover earlier ones.
    if (layer->LayerOptions() & mask) layer->DoPaint(dest);
  }
}

void TCustomImage32::ExecControlFrame(TBitmap32* dest, unsigned) {
  if (!dest->DC()) return;
  RECT r{0, 0, width_, height_};
  DrawFocusRect(dest->DC(), &r);
}

void TCustomImage32::ExecBitmapFrame(TBitmap32* dest, unsigned) {
  if (!dest->DC()) return;
  RECT r = ToRECT(cachedBitmapRect_);
  dest->Canvas()->DrawFocusRect(r);
}

void TCustomImage32::ExecCustom(TBitmap32* dest, unsigned stageNum) {
  if (OnPaintStage) OnPaintStage(this, dest, stageNum);
}

void TCustomImage32::PaintTo(TBitmap32* dest, const TRect& destRect) {
  const TRepaintMode old = repaintMode_;
  // Keeps bitmap area changes from feeding the repaint machinery while drawing elsewhere. It also
  // invalidates the cache, so the forced placement below can only be set after it.
  ApplyRepaintMode(rmFull);
  auto cleanup = ScopeExit([&] {
    // The placement belongs to the caller's target; dropping it makes the next window paint
    // compute its own, even if a stage throws.
    cacheValid_ = false;
    ApplyRepaintMode(old);
  });
  cachedBitmapRect_ = destRect;
  ComputeTransform(destRect);
  // Marking the forced rectangle valid stops UpdateCache from replacing it, so layers that ask for
  // scale and shift get the target's transform too.
  cacheValid_ = true;
  RunStages(dest, true);
}

void TCustomImage32::SetupBitmap(bool doClear, TColor32 clearColor) {
  const TRect vp = ViewportRect();
  {
    TUpdateGuard update(bitmap_);
    bitmap_->SetDimensions(vp.Width(), vp.Height());
    if (doClear) bitmap_->Clear(clearColor);
  }
  InvalidateCache();
  Changed();
}

void TCustomImage32::Loaded() {
  TCustomPaintBox32::Loaded();
  InitStages();
}

void TCustomImage32::Resize() {
  // The bitmap's placement depends on the control's size, so it is dropped before the inherited
  // step resizes the buffer.
  InvalidateCache();
  TCustomPaintBox32::Resize();
}

void TCustomImage32::MouseDown(TMouseButton button, TShiftState shift, int x, int y) {
  TCustomPaintBox32::MouseDown(button, shift, x, y);
  if (tabStop_ && HandleAllocated() && CanFocus()) SetFocus();
  TCustomLayer* layer = layers_->MouseEvents() ? layers_->MouseDown(button, shift, x, y) : nullptr;
  // Capture keeps move and release events coming after the pointer leaves the control, both for a
  // left-button drag and for a layer that is listening.
  if (button == mbLeft || (layers_->MouseEvents() && layers_->MouseListener())) SetMouseCapture(true);
  DoMouseDown(button, shift, x, y, layer);
}

void TCustomImage32::MouseMove(TShiftState shift, int x, int y) {
  TCustomPaintBox32::MouseMove(shift, x, y);
  TCustomLayer* layer = layers_->MouseEvents() ? layers_->MouseMove(shift, x, y) : nullptr;
  DoMouseMove(shift, x, y, layer);
}

void TCustomImage32::MouseUp(TMouseButton button, TShiftState shift, int x, int y) {
  TCustomPaintBox32::MouseUp(button, shift, x, y);
  TCustomLayer* layer = layers_->MouseEvents() ? layers_->MouseUp(button, shift, x, y) : nullptr;
  // Tested after the layers have handled the release, so a layer that still listens keeps the
  // capture.
  if (button == mbLeft && !(layers_->MouseEvents() && layers_->MouseListener())) SetMouseCapture(false);
  DoMouseUp(button, shift, x, y, layer);
}

void TCustomImage32::MouseLeave() {
  // A layer may have set its own cursor, which is put back unless that layer still holds the
  // mouse.
  if (layers_->MouseEvents() && !layers_->MouseListener() && Screen) Screen->SetCursor(crDefault);
  TCustomPaintBox32::MouseLeave();
}

// ---- TCustomImgView32 ------------------------------------------------------------------------

KELNOR_IMPLEMENT(TCustomImgView32, TCustomImage32)

TCustomImgView32::TCustomImgView32(TComponent* owner) : TCustomImage32(owner) {
  hScroll_ = new TCustomRangeBar(this);
  vScroll_ = new TCustomRangeBar(this);
  for (TCustomRangeBar* bar : {hScroll_, vScroll_}) {
    bar->SetParent(this);
    bar->SetBorderStyle(bsNone);
    bar->SetCentered(true);
    bar->OnUserScroll = TNotifyEvent(this, &TCustomImgView32::ScrollHandler);
  }
  vScroll_->SetKind(sbVertical);
  centered_ = true;
  scaleMode_ = smScale;
  // With baCustom, GetBitmapRect applies offsetHorz_ and offsetVert_, the two values through which
  // UpdateImage scrolls. Another alignment would leave the bars without effect.
  bitmapAlign_ = baCustom;
  scrollBars_ = new TIVScrollProperties(this);
  scrollBars_->SetMaster(hScroll_);
  scrollBars_->SetSlave(vScroll_);
  AlignAll();
}

TCustomImgView32::~TCustomImgView32() {
  FreeAndNil(scrollBars_);
  // The bars call back into the view: they go before the view's parts.
  TCustomRangeBar* h = hScroll_;
  TCustomRangeBar* v = vScroll_;
  // The members are cleared before the bars are deleted, so a callback during their destruction
  // meets the null checks in AlignAll, UpdateScrollBars and UpdateImage and returns.
  hScroll_ = nullptr;
  vScroll_ = nullptr;
  delete h;
  delete v;
}

void TCustomImgView32::SetCentered(bool v) {
  centered_ = v;
  Recenter();
}

void TCustomImgView32::SetScrollBars(TIVScrollProperties* v) {
  if (v) scrollBars_->Assign(v);
}

void TCustomImgView32::SetSizeGrip(TSizeGripStyle v) {
  if (v == sizeGrip_) return;
  sizeGrip_ = v;
  Invalidate();
}

void TCustomImgView32::SetOverSize(int v) {
  if (v == overSize_) return;
  overSize_ = v;
  Invalidate();
}

bool TCustomImgView32::ScrollBarsVisible() {
  // Counts as visible while the parts are still being built or already being torn down.
  if (!scrollBars_ || !hScroll_ || !vScroll_) return true;
  switch (scrollBarVisibility_) {
    case svAlways: return true;
    case svHidden: return false;
    case svAuto:
      // The bars appear together: one axis that needs scrolling is enough to show both.
      return hScroll_->VisibleSpan() < hScroll_->Range() || vScroll_->VisibleSpan() < vScroll_->Range();
  }
  return true;
}

int TCustomImgView32::ScrollBarSizeInUse() {
  // Hidden bars take no room, which gives the viewport the whole control. A stored size of 0
  // stands for the system's scroll bar thickness.
  if (!ScrollBarsVisible()) return 0;
  return scrollBarSize_ != 0 ? scrollBarSize_ : GetSystemMetrics(SM_CYHSCROLL);
}

TRect TCustomImgView32::ViewportRect() {
  const int s = ScrollBarSizeInUse();
  // Both bars are equally thick: with 17 pixels, a 300 x 200 control leaves 283 x 183. A control
  // smaller than its bars gets an empty viewport, not a negative one.
  return TRect{0, 0, std::max(width_ - s, 0), std::max(height_ - s, 0)};
}

bool TCustomImgView32::IsSizeGripVisible() {
  switch (sizeGrip_) {
    case sgAlways: return true;
    case sgNone: return false;
    case sgAuto: break;
  }
  if (align_ != alClient) return false;
  // The grip makes sense only if the view's corner is also the form's corner, so each container up
  // to the form must fill its parent. The form is tested before its alignment, which therefore
  // does not matter, and a missing parent ends the walk with false.
  for (TWinControl* p = parent_;; p = p->Parent()) {
    if (dynamic_cast<TCustomForm*>(p)) return true;
    if (!p || p->Align() != alClient) return false;
  }
}

TRect TCustomImgView32::SizeGripRect() {
  const int s = ScrollBarSizeInUse();
  return TRect{width_ - s, height_ - s, width_, height_};
}

void TCustomImgView32::AlignAll() {
  if (!hScroll_ || !vScroll_) return;
  const TRect r = ViewportRect();
  const bool visible = ScrollBarsVisible();
  // The bars lie below and to the right of the viewport. The square where they would meet stays
  // free for the size grip.
  hScroll_->SetBounds(r.Left, r.Bottom, r.Right - r.Left, height_ - r.Bottom);
  hScroll_->SetVisible(visible);
  hScroll_->Repaint();
  vScroll_->SetBounds(r.Right, r.Top, width_ - r.Right, r.Bottom - r.Top);
  vScroll_->SetVisible(visible);
  vScroll_->Repaint();
}

void TCustomImgView32::UpdateScrollBars() {
  if (!hScroll_ || !vScroll_) return;
  const TPoint size = GetBitmapSize();
  // The margin lies on both sides and scales with the image: an oversize of 10 at scale 2 adds 40,
  // so an image 500 wide gets a range of 540.
  const int margin = RoundSize(2.0 * overSize_ * scaleX_);
  hScroll_->SetRange(size.X + margin);
  vScroll_->SetRange(size.Y + margin);
  // In automatic mode the new ranges decide whether the bars show at all, and with that the size
  // of the viewport.
  if (scrollBarVisibility_ == svAuto) AlignAll();
}

void TCustomImgView32::UpdateImage() {
  if (!hScroll_ || !vScroll_) return;
  const TPoint size = GetBitmapSize();
  const int h = RoundSize(double(overSize_) * scaleX_);
  const TRect vp = ViewportRect();
  const int vw = vp.Width(), vh = vp.Height();
  {
    // Both offset setters call Changed; the open update silences them, so one repaint follows
    // below instead of two.
    TUpdateGuard update(this);
    if (centered_) {
      // An image that fits with its margins is centred: 200 wide in a viewport of 400 starts at
      // 100. A larger one follows the bar, so a margin of 20 at position 50 puts its left edge at
      // -30.
      if (vw > 2 * h + size.X)
        SetOffsetHorz(float(vw - size.X) / 2.0f);
      else
        SetOffsetHorz(float(h) - hScroll_->Position());
      if (vh > 2 * h + size.Y)
        SetOffsetVert(float(vh - size.Y) / 2.0f);
      else
        SetOffsetVert(float(h) - vScroll_->Position());
    } else {
      SetOffsetHorz(float(h) - hScroll_->Position());
      SetOffsetVert(float(h) - vScroll_->Position());
    }
    // The setters return early when an offset is unchanged, yet the scale or the bitmap may have
    // changed, so the placement is dropped in any case.
    InvalidateCache();
  }
  Changed();
}

void TCustomImgView32::ScrollToCenter(int x, int y) {
  if (!hScroll_ || !vScroll_) return;
  // While this is set, ScrollHandler ignores the bars, so moving two of them does not redraw the
  // image halfway.
  scrollLock_ = true;
  {
    auto cleanup = ScopeExit([&] { scrollLock_ = false; });
    AlignAll();
    const int h = RoundSize(double(overSize_) * scaleX_);
    const TRect vp = ViewportRect();
    // Solves the offset formula of UpdateImage for the middle of the viewport. For x = 100, scale
    // 2, viewport 300 and margin 20 the position is 70; the offset is then -50, and the pixel
    // lands at 200 - 50 = 150, the centre.
    hScroll_->SetPosition(float(double(x) * scaleX_ - vp.Width() / 2.0 + h));
    vScroll_->SetPosition(float(double(y) * scaleY_ - vp.Height() / 2.0 + h));
  }
  UpdateImage();
}

void TCustomImgView32::Recenter() {
  InvalidateCache();
  if (hScroll_ && vScroll_) {
    hScroll_->SetCentered(centered_);
    vScroll_->SetCentered(centered_);
  }
  // The ranges come before the image, because the offsets are taken from bar positions that belong
  // to those ranges.
  UpdateScrollBars();
  UpdateImage();
  if (centered_)
    ScrollToCenter(bitmap_->Width() / 2, bitmap_->Height() / 2);
  else
    ScrollToCenter(0, 0);
}

void TCustomImgView32::DoScroll() {
  if (OnScroll) OnScroll(this);
}

void TCustomImgView32::ScrollHandler(TObject* sender) {
  if (scrollLock_) return;
  if (auto* bar = dynamic_cast<TControl*>(sender)) bar->Repaint();
  UpdateImage();
  DoScroll();
  // Repaints at once so that the image keeps up with the thumb during a drag.
  Repaint();
}

void TCustomImgView32::Loaded() {
  AlignAll();
  Invalidate();
  // The bars need their bounds and ranges before the view can be scrolled to its centre.
  UpdateScrollBars();
  if (centered_) ScrollToCenter(bitmap_->Width() / 2, bitmap_->Height() / 2);
  TCustomImage32::Loaded();
}

void TCustomImgView32::BitmapResized() {
  TCustomImage32::BitmapResized();
  UpdateScrollBars();
  if (centered_) {
    ScrollToCenter(bitmap_->Width() / 2, bitmap_->Height() / 2);
  } else if (hScroll_ && vScroll_) {
    // Position 0 shows the image's top-left corner, inset by the margin.
    hScroll_->SetPosition(0);
    vScroll_->SetPosition(0);
    UpdateImage();
  }
}

void TCustomImgView32::ScaleChanged() {
  TCustomImage32::ScaleChanged();
  InvalidateCache();
  UpdateScrollBars();
  UpdateImage();
  Invalidate();
}

void TCustomImgView32::ApplyScaleMode(TScaleMode v) {
  TCustomImage32::ApplyScaleMode(v);
  Recenter();
}

void TCustomImgView32::Resize() {
  AlignAll();
  if (HandleAllocated() && IsWindowVisible(handle_)) {
    // The corner lies outside the buffer's area, so it is painted directly as soon as the size
    // changes.
    HDC dc = GetDC(handle_);
    PaintSizeGrip(dc);
    ReleaseDC(handle_, dc);
  }
  InvalidateCache();
  UpdateScrollBars();
  UpdateImage();
  Invalidate();
  // The inherited step sizes the buffer from ViewportRect, which in automatic mode depends on the
  // ranges just updated, so it goes last.
  TCustomImage32::Resize();
}

void TCustomImgView32::PaintSizeGrip(HDC dc) {
  const int s = ScrollBarSizeInUse();
  if (s <= 0) return;
  RECT r = ToRECT(SizeGripRect());
  HBRUSH face = CreateSolidBrush(ColorToRGB(clBtnFace));
  // The corner is filled even when no grip is shown, since neither the bars nor the buffer cover
  // it and old pixels would remain.
  FillRect(dc, &r, face);
  DeleteObject(face);
  if (!IsSizeGripVisible()) return;
  if (ThemeNexus() && ThemeNexus()->ThemesInUse() && ThemeFunctions().DrawThemeBackground)
    ThemeFunctions().DrawThemeBackground(ThemeNexus()->ScrollBarTheme(), dc, 10, 1, &r, nullptr);
  else
    DrawFrameControl(dc, &r, DFC_SCROLL, DFCS_SCROLLSIZEGRIP);
}

void TCustomImgView32::Paint() {
  PaintSizeGrip(Canvas()->Handle());
  TCustomImage32::Paint();
}

void TCustomImgView32::MouseDown(TMouseButton button, TShiftState shift, int x, int y) {
  if (IsSizeGripVisible() && PtInRect(SizeGripRect(), TPoint{x, y})) {
    // If the owner is not a form there is nothing to resize, and the click is handled as an
    // ordinary one.
    if (auto* form = dynamic_cast<TCustomForm*>(Owner())) {
      if (Application) Application->ProcessMessages();
      // The form can start its own sizing loop only when no other window holds the mouse. The
      // message then acts like a press on the form's bottom-right corner, and the click does not
      // reach the layers.
      ReleaseCapture();
      SendMessageA(form->Handle(), WM_NCLBUTTONDOWN, HTBOTTOMRIGHT, 0);
      return;
    }
  }
  TCustomImage32::MouseDown(button, shift, x, y);
}

void TCustomImgView32::MouseMove(TShiftState shift, int x, int y) {
  TCustomImage32::MouseMove(shift, x, y);
  // Set after the inherited call, so the resize cursor wins over one chosen by a layer.
  if (IsSizeGripVisible() && PtInRect(SizeGripRect(), TPoint{x, y}) && Screen) Screen->SetCursor(crSizeNWSE);
}

KELNOR_IMPLEMENT(TImgView32, TCustomImgView32)

// ---- TIVScrollProperties -------------------------------------------------------------------

KELNOR_IMPLEMENT(TIVScrollProperties, TArrowBarAccess)

int TIVScrollProperties::Increment() const {
  auto* bar = dynamic_cast<TCustomRangeBar*>(master_);
  // Without a master bar the answer is 8. With both bars present, SetIncrement gives them the same
  // step, so reading the master is enough.
  return bar ? int(bar->Increment()) : 8;
}

void TIVScrollProperties::SetIncrement(int v) {
  if (auto* bar = dynamic_cast<TCustomRangeBar*>(master_)) bar->SetIncrement(unsigned(v));
  if (auto* bar = dynamic_cast<TCustomRangeBar*>(slave_)) bar->SetIncrement(unsigned(v));
}

void TIVScrollProperties::SetSize(int v) {
  if (!view_) return;
  view_->scrollBarSize_ = v;
  // The thickness changes the viewport, so the bars are laid out before the image is placed in it.
  view_->AlignAll();
  view_->UpdateImage();
}

void TIVScrollProperties::ApplyVisibility(TScrollBarVisibility v) {
  if (!view_ || v == view_->scrollBarVisibility_) return;
  view_->scrollBarVisibility_ = v;
  // Resize already does all that is needed here: lay out the bars, refresh ranges and offsets, and
  // fit the buffer to the new viewport.
  view_->Resize();
}

void TIVScrollProperties::Assign(TPersistent* source) {
  auto* src = dynamic_cast<TIVScrollProperties*>(source);
  if (!src) {
    TArrowBarAccess::Assign(source);
    return;
  }
  SetColor(src->Color());
  SetBackgnd(src->Backgnd());
  SetButtonSize(src->ButtonSize());
  SetHandleColor(src->HandleColor());
  SetButtonColor(src->ButtonColor());
  SetHighLightColor(src->HighLightColor());
  SetShadowColor(src->ShadowColor());
  SetBorderColor(src->BorderColor());
  SetShowArrows(src->ShowArrows());
  SetShowHandleGrip(src->ShowHandleGrip());
  SetStyle(src->Style());
  SetIncrement(src->Increment());
  // Size and visibility come last because they lay out the view, which then happens with the other
  // settings in place.
  SetSize(src->Size());
  ApplyVisibility(src->Visibility());
}

}  // namespace kelnor
