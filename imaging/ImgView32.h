// The picture controls: TCustomPaintBox32 (a control with a 32-bit back
// buffer, invalid rectangles and a repaint optimiser), TCustomImage32 (a
// bitmap with layers, scale, alignment and a list of paint stages) and
// TCustomImgView32 / TImgView32 (scroll bars, centring, over-size margin
// and size grip): the scrollable, zoomable view of the preview pane.
#pragma once

#include <vector>

#include "framework/ui/Controls.h"
#include "imaging/Bitmap32.h"
#include "imaging/Containers.h"
#include "imaging/Layers.h"
#include "imaging/MicroTiles.h"
#include "imaging/RangeBars.h"

namespace kelnor {

// With baTile one area of the bitmap shows at several places. At 3 by 2 tile positions,
// MapBitmapArea turns one changed area into 6 control rectangles, so code must not assume a single
// result.
enum TBitmapAlign { baTopLeft, baCenter, baTile, baCustom };
enum TScaleMode { smNormal, smStretch, smScale, smResize, smOptimal, smOptimalScaled };
enum TRepaintMode { rmFull, rmDirect, rmOptimizer };
enum TScrollBarVisibility { svAlways, svHidden, svAuto };
enum TSizeGripStyle { sgAuto, sgNone, sgAlways };

// Options of a paint box.
enum : unsigned { pboWantArrowKeys = 1, pboAutoFocus = 2 };

// Paint stage kinds.
enum : uint32_t {
  // The kinds start at 1, so a stage left at its default kind of 0 matches none of them.
  PST_CUSTOM = 1, PST_CLEAR_BUFFER = 2, PST_CLEAR_BACKGND = 3, PST_DRAW_BITMAP = 4, PST_DRAW_LAYERS = 5,
  PST_CONTROL_FRAME = 6, PST_BITMAP_FRAME = 7,
};

// One entry of the stage list. A fresh entry is enabled for run time and disabled for design time,
// and its Stage of 0 names no PST_ kind, so whoever adds one must set Stage as well.
struct TPaintStage {
  bool DsgnTime = false;
  bool RunTime = true;
  uint32_t Stage = 0;
  uint32_t Parameter = 0;
};

// An ordered list that holds its stages by value. The pointers it hands out refer to the vector's
// own storage, so they go stale when the vector grows, shifts or is cleared. Finish filling in one
// stage before adding or deleting another, and fetch the pointer again afterwards.
class TPaintStages {
 public:
  TPaintStage* Add();
  TPaintStage* Insert(int index);
  void Delete(int index);
  void Clear() { items_.clear(); }
  int Count() const { return static_cast<int>(items_.size()); }
  bool Empty() const { return items_.empty(); }
  // A bad index throws std::out_of_range instead of returning null. That covers negative values
  // too: -1 becomes the largest size_t in the cast, which at() rejects.
  TPaintStage* Items(int index) { return &items_.at(static_cast<size_t>(index)); }

 private:
  std::vector<TPaintStage> items_;
};

class TCustomImage32;
class TCustomImgView32;

using TImgMouseEvent =
    TEvent<void(TObject* Sender, TMouseButton Button, TShiftState Shift, int X, int Y, TCustomLayer* Layer)>;
using TImgMouseMoveEvent = TEvent<void(TObject* Sender, TShiftState Shift, int X, int Y, TCustomLayer* Layer)>;
using TPaintStageEvent = TEvent<void(TObject* Sender, TBitmap32* Buffer, unsigned StageNum)>;

// Base of the picture controls. It keeps the back buffer, the list of invalid rectangles and the
// flags that describe how far the buffer can be reused. Derived classes change its behaviour
// through the virtual methods, while the plain setters stay fixed and forward to them.
class TCustomPaintBox32 : public TCustomControl {
  KELNOR_CLASS(TCustomPaintBox32, TCustomControl)
 public:
  explicit TCustomPaintBox32(TComponent* owner = nullptr);
  ~TCustomPaintBox32() override;

  TBitmap32* Buffer() const { return buffer_; }
  TRepaintMode RepaintMode() const { return repaintMode_; }
  // Goes through the virtual ApplyRepaintMode, so a call made through a TCustomPaintBox32 pointer
  // still reaches the override in TCustomImage32.
  void SetRepaintMode(TRepaintMode v) { ApplyRepaintMode(v); }
  unsigned Options() const { return options_; }
  // Replaces the whole mask. To add one flag, combine it with Options() first: pboWantArrowKeys
  // (1) with pboAutoFocus (2) gives 3, whereas passing 2 alone drops the arrow keys.
  void SetOptions(unsigned v) { options_ = v; }
  TCustomRepaintOptimizer* RepaintOptimizer() const { return repaintOptimizer_; }
  TRectList* InvalidRects() const { return invalidRects_; }
  bool BufferValid() const { return bufferValid_; }
  // Changes the flag and nothing else; no repaint is requested here, so a caller that wants the
  // picture redrawn must also invalidate the control.
  void SetBufferValid(bool v) { bufferValid_ = v; }
  bool MouseInControl() const { return mouseInControl_; }

  virtual void ApplyRepaintMode(TRepaintMode v);
  virtual bool CustomRepaint();
  virtual bool InvalidRectsAvailable();
  virtual void PrepareInvalidRects();
  virtual void PaintBuffer();
  virtual void PaintGDIOverlay();
  virtual void BufferResized(int oldWidth, int oldHeight);
  virtual void MouseEnter();
  virtual void MouseLeave();
  virtual TRect ViewportRect();
  virtual void ForceFullInvalidate();

  void Invalidate() override;
  void SetBounds(int left, int top, int width, int height) override;
  void Loaded() override;
  void ResizeBuffer();

  TNotifyEvent OnGDIOverlay;

 protected:
  void Paint() override;
  void Resize() override;
  void MouseDown(TMouseButton button, TShiftState shift, int x, int y) override;
  void DirectAreaUpdateHandler(TObject* sender, const TRect& area, uint32_t info);

 protected:
  KELNOR_MESSAGES(
    KELNOR_MESSAGE(CM_INVALIDATE, CMInvalidate)
    KELNOR_MESSAGE(CM_MOUSEENTER, CMMouseEnter)
    KELNOR_MESSAGE(CM_MOUSELEAVE, CMMouseLeave)
    KELNOR_MESSAGE(WM_ERASEBKGND, WMEraseBkgnd)
    KELNOR_MESSAGE(WM_GETDLGCODE, WMGetDlgCode)
    KELNOR_MESSAGE(WM_PAINT, WMPaint))
  void CMInvalidate(TMessage& m);
  void CMMouseEnter(TMessage& m);
  void CMMouseLeave(TMessage& m);
  // A nonzero result tells Windows that the background is already erased. Without it the default
  // handling would fill the window with the class brush before the buffer is copied over it, which
  // shows as flicker.
  void WMEraseBkgnd(TMessage& m) { m.Result = 1; }
  // Windows sends this message to ask which keys the control handles itself instead of leaving
  // them to dialog navigation.
  void WMGetDlgCode(TMessage& m);
  void WMPaint(TMessage& m);

 protected:
  TBitmap32* buffer_ = nullptr;
  int bufferOversize_ = 40;
  // Starts false because a new control has nothing drawn in its buffer yet.
  bool bufferValid_ = false;
  TRepaintMode repaintMode_ = rmFull;
  TRectList* invalidRects_ = nullptr;
  // Starts true, so a new control begins with a full repaint pending instead of relying on the
  // invalid rectangles.
  bool forceFullRepaint_ = true;
  TCustomRepaintOptimizer* repaintOptimizer_ = nullptr;
  unsigned options_ = 0;
  bool mouseInControl_ = false;
  bool painting_ = false;
};

// Adds a bitmap, layers and a stage list to the paint box. Change events from the bitmap and the
// layers arrive at the protected handlers, and the bitmap's placement is kept in cached fields
// guarded by cacheValid_.
class TCustomImage32 : public TCustomPaintBox32 {
  KELNOR_CLASS(TCustomImage32, TCustomPaintBox32)
 public:
  explicit TCustomImage32(TComponent* owner = nullptr);
  ~TCustomImage32() override;

  TBitmap32* Bitmap() const { return bitmap_; }
  // The Bitmap writer: the bitmap copies value (null empties it).
  void AssignBitmap(TBitmap32* value);
  TBitmapAlign BitmapAlign() const { return bitmapAlign_; }
  void SetBitmapAlign(TBitmapAlign v);
  TLayerCollection* Layers() const { return layers_; }
  float OffsetHorz() const { return offsetHorz_; }
  void SetOffsetHorz(float v);
  float OffsetVert() const { return offsetVert_; }
  void SetOffsetVert(float v);
  TPaintStages* PaintStages() const { return paintStages_; }
  // Reports the horizontal factor alone. The vertical one lives in its own field, so code that
  // maps y coordinates must read ScaleY().
  float Scale() const { return scaleX_; }
  float ScaleY() const { return scaleY_; }
  // The Scale writer: below 0.001 becomes 0.001; the current value does
  // nothing.
  void ApplyScale(float value);
  TScaleMode ScaleMode() const { return scaleMode_; }
  // Forwards to the virtual method, which TCustomImgView32 overrides again, so the scroll view's
  // version runs even when the caller holds a TCustomImage32 pointer.
  void SetScaleMode(TScaleMode v) { ApplyScaleMode(v); }
  int UpdateCount() const { return updateCount_; }

  virtual void BitmapResized();
  virtual void BitmapAreaNotify(const TRect& area, uint32_t info);
  virtual void InitStages();
  virtual void ScaleChanged();
  virtual void InitDefaultStages();
  // The DoMouse methods carry the layer along with the usual mouse data, in the same order as the
  // matching events. A derived class that needs the layer overrides these and not MouseDown,
  // MouseMove or MouseUp.
  virtual void DoMouseDown(TMouseButton button, TShiftState shift, int x, int y, TCustomLayer* layer);
  virtual void DoMouseMove(TShiftState shift, int x, int y, TCustomLayer* layer);
  virtual void DoMouseUp(TMouseButton button, TShiftState shift, int x, int y, TCustomLayer* layer);
  virtual void ApplyScaleMode(TScaleMode v);
  virtual void UpdateCache();
  // Opens an update that one EndUpdate must close. Updates nest, so two calls need two EndUpdate
  // calls. Close the update on the exception path too, or updateCount_ stays above zero.
  virtual void BeginUpdate();
  virtual void Changed();
  // Raises EAssertionFailed "Unpaired EndUpdate call" when no update is open.
  virtual void EndUpdate();
  // The Exec painters share one signature and receive their target as dest. They should draw there
  // and not assume Buffer(), because PaintTo accepts a bitmap of the caller's.
  virtual void ExecBitmapFrame(TBitmap32* dest, unsigned stageNum);
  virtual void ExecClearBuffer(TBitmap32* dest, unsigned stageNum);
  virtual void ExecClearBackground(TBitmap32* dest, unsigned stageNum);
  virtual void ExecControlFrame(TBitmap32* dest, unsigned stageNum);
  virtual void ExecCustom(TBitmap32* dest, unsigned stageNum);
  virtual void ExecDrawBitmap(TBitmap32* dest, unsigned stageNum);
  virtual void ExecDrawLayers(TBitmap32* dest, unsigned stageNum);
  virtual TRect GetBitmapRect();
  virtual TPoint GetBitmapSize();
  using TWinControl::PaintTo;
  // This overload would hide the inherited PaintTo if the using declaration above it were removed,
  // since C++ name lookup stops at the first class that declares the name.
  virtual void PaintTo(TBitmap32* dest, const TRect& destRect);
  // The default colour is opaque black. Default arguments of a virtual method are taken from the
  // static type of the call, so an override must repeat the same defaults.
  virtual void SetupBitmap(bool doClear = false, TColor32 clearColor = 0xFF000000);

  void InvalidateCache();
  bool CacheValid() const { return cacheValid_; }
  // Returns the stored rectangle as it is, without refreshing it. Check CacheValid() first, and
  // copy the result if it must outlast the next cache update, because the reference follows later
  // changes.
  const TRect& CachedBitmapRect() const { return cachedBitmapRect_; }
  TPoint BitmapToControl(const TPoint& p);

  void Invalidate() override;
  void ApplyRepaintMode(TRepaintMode v) override;
  bool InvalidRectsAvailable() override;
  void PaintBuffer() override;
  void PaintGDIOverlay() override;
  void MouseLeave() override;
  void Loaded() override;

  TNotifyEvent OnBitmapResize;
  TNotifyEvent OnChange;
  TNotifyEvent OnInitStages;
  TImgMouseEvent OnMouseDown;
  TImgMouseMoveEvent OnMouseMove;
  TImgMouseEvent OnMouseUp;
  TPaintStageEvent OnPaintStage;
  TNotifyEvent OnScaleChange;

  // Mouse entry points (public so owners and tests can drive the control).
  void MouseDown(TMouseButton button, TShiftState shift, int x, int y) override;
  void MouseMove(TShiftState shift, int x, int y) override;
  void MouseUp(TMouseButton button, TShiftState shift, int x, int y) override;

 protected:
  bool CanAutoSize(int& newWidth, int& newHeight) override;
  void Resize() override;

  // Calls the virtual method, so a resize of the bitmap also reaches the BitmapResized override of
  // TCustomImgView32.
  void BitmapResizeHandler(TObject* sender) { BitmapResized(); }
  void BitmapChangeHandler(TObject* sender);
  void BitmapAreaChangeHandler(TObject* sender, const TRect& area, uint32_t info);
  void BitmapDirectAreaChangeHandler(TObject* sender, const TRect& area, uint32_t info);
  void LayerCollectionChangeHandler(TObject* sender) { Changed(); }
  void LayerCollectionGDIUpdateHandler(TObject* sender);
  // The answer goes back through the two reference parameters, which the layer collection
  // supplies.
  void LayerCollectionGetViewportScale(TObject* sender, float& scaleX, float& scaleY);
  void LayerCollectionGetViewportShift(TObject* sender, float& shiftX, float& shiftY);
  // The bitmap area mapped to control coordinates (one rectangle per tile
  // position for baTile).
  void MapBitmapArea(const TRect& area, std::vector<TRect>& out);
  void ComputeTransform(const TRect& rect);
  void RunStages(TBitmap32* dest, bool onlyRunTime);

  TBitmap32* bitmap_ = nullptr;
  TBitmapAlign bitmapAlign_ = baTopLeft;
  TLayerCollection* layers_ = nullptr;
  float offsetHorz_ = 0;
  float offsetVert_ = 0;
  TPaintStages* paintStages_ = nullptr;
  float scaleX_ = 1.0f;
  float scaleY_ = 1.0f;
  TScaleMode scaleMode_ = smNormal;
  int updateCount_ = 0;
  TRect cachedBitmapRect_;
  // Fixed-point copies of the scale, where FixedOne stands for 1.0. They start in step with
  // scaleX_ and scaleY_, which are 1.0f as well.
  int cachedScaleX_ = FixedOne, cachedScaleY_ = FixedOne;
  int cachedShiftX_ = 0, cachedShiftY_ = 0;
  int cachedRecScaleX_ = FixedOne, cachedRecScaleY_ = FixedOne;
  // Says whether the cached fields above match the current bitmap, scale and offsets. It starts
  // false, so their initial values are not to be relied on.
  bool cacheValid_ = false;
};

// Declared early because the two classes need each other: the view holds a pointer to its
// settings, while the settings read view fields in inline methods and so must follow the complete
// view class.
class TIVScrollProperties;

class TCustomImgView32 : public TCustomImage32 {
  KELNOR_CLASS(TCustomImgView32, TCustomImage32)
 public:
  explicit TCustomImgView32(TComponent* owner = nullptr);
  ~TCustomImgView32() override;

  bool Centered() const { return centered_; }
  void SetCentered(bool v);
  TIVScrollProperties* ScrollBars() const { return scrollBars_; }
  void SetScrollBars(TIVScrollProperties* v);
  TSizeGripStyle SizeGrip() const { return sizeGrip_; }
  void SetSizeGrip(TSizeGripStyle v);
  int OverSize() const { return overSize_; }
  void SetOverSize(int v);
  TCustomRangeBar* HScroll() const { return hScroll_; }
  TCustomRangeBar* VScroll() const { return vScroll_; }

  void ScrollToCenter(int x, int y);
  bool ScrollBarsVisible();
  int ScrollBarSizeInUse();
  bool IsSizeGripVisible();
  TRect SizeGripRect();
  void AlignAll();

  virtual void DoScroll();
  virtual void ScrollHandler(TObject* sender);
  virtual void UpdateImage();
  virtual void UpdateScrollBars();

  void Loaded() override;
  // Replaces the paint box's answer, so base class code that asks for the viewport gets the view's
  // own area.
  TRect ViewportRect() override;
  void BitmapResized() override;
  void ScaleChanged() override;
  void ApplyScaleMode(TScaleMode v) override;
  void MouseDown(TMouseButton button, TShiftState shift, int x, int y) override;
  void MouseMove(TShiftState shift, int x, int y) override;

  TNotifyEvent OnScroll;

 protected:
  // The settings object reads scrollBarSize_ and scrollBarVisibility_ directly. Both values live
  // in the view, so renaming or moving them means changing that class too.
  friend class TIVScrollProperties;
  void Paint() override;
  void Resize() override;
  void Recenter();
  void PaintSizeGrip(HDC dc);

  bool centered_ = true;
  int scrollBarSize_ = 0;
  TScrollBarVisibility scrollBarVisibility_ = svAlways;
  TIVScrollProperties* scrollBars_ = nullptr;
  TSizeGripStyle sizeGrip_ = sgAuto;
  int overSize_ = 0;
  bool scrollLock_ = false;
  TCustomRangeBar* hScroll_ = nullptr;
  TCustomRangeBar* vScroll_ = nullptr;
};

// The published scroll-bar settings of a view: the look of both bars, the
// increment, the bar size and when the bars show.
class TIVScrollProperties : public TArrowBarAccess {
  KELNOR_CLASS(TIVScrollProperties, TArrowBarAccess)
 public:
  // The view may be null, as it is by default. Size() then gives 0 and Visibility() gives
  // svAlways, the same values a new view starts with.
  explicit TIVScrollProperties(TCustomImgView32* view = nullptr) : view_(view) {}
  TCustomImgView32* ImgView() const { return view_; }

  int Increment() const;
  void SetIncrement(int v);
  int Size() const { return view_ ? view_->scrollBarSize_ : 0; }
  void SetSize(int v);
  TScrollBarVisibility Visibility() const { return view_ ? view_->scrollBarVisibility_ : svAlways; }
  // Stores a changed value in the view and lays the view out again.
  void ApplyVisibility(TScrollBarVisibility v);
  void SetVisibility(TScrollBarVisibility v) { ApplyVisibility(v); }

  void Assign(TPersistent* source) override;

 private:
  // A plain back pointer that this class does not own. The view must outlive the settings object,
  // or the getters read freed memory.
  TCustomImgView32* view_;
};

// Adds only a constructor and its own class name. Behaviour shared by scroll views belongs in
// TCustomImgView32.
class TImgView32 : public TCustomImgView32 {
  KELNOR_CLASS(TImgView32, TCustomImgView32)
 public:
  explicit TImgView32(TComponent* owner = nullptr) : TCustomImgView32(owner) {}
};

}  // namespace kelnor
