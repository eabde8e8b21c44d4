// Range bars: the custom-drawn scroll bars of the image view. TArrowBar is
// a bar with two arrow buttons, a track and a handle; TCustomRangeBar adds
// a range, a float position and the visible window of the range, and turns
// clicks, drags, auto-repeat and the mouse wheel into position changes.
// TArrowBarAccess sets the look of two bars at once.
#pragma once

#include "framework/ui/Controls.h"
#include "framework/ui/ExtCtrls.h"
#include "framework/ui/Forms.h"
#include "imaging/ImagingTypes.h"

namespace kelnor {

// FirstDirection and SecondDirection pair these by kind: drLeft with drRight for a horizontal bar,
// drUp with drDown for a vertical one.
enum TRBDirection { drLeft, drUp, drRight, drDown };
// The zones lie between the previous-side button and the next-side button in the order of the bar.
// zNone is the resting value of both the dragged and the hovered zone.
enum TRBZone { zNone, zBtnPrev, zTrackPrev, zHandle, zTrackNext, zBtnNext };
enum TRBStyle { rbsDefault, rbsMac };
enum TRBBackgnd { bgPattern, bgSolid };

// Timer phases of a bar.
enum : int { rpNone = 0, rpFirstRepeat = 1, rpRepeating = 2, rpHotTrack = 3 };

// The base knows the zones, colours and timer but has no position of its own. Subclasses supply
// the scrolling through the virtual members: CanScroll says whether there is anything to scroll,
// HandleBounds where the handle lies, and RepeatTick what a timer tick does.
class TArrowBar : public TCustomControl {
  KELNOR_CLASS(TArrowBar, TCustomControl)
 public:
  explicit TArrowBar(TComponent* owner = nullptr);
  ~TArrowBar() override;

  TRBBackgnd Backgnd() const { return backgnd_; }
  void SetBackgnd(TRBBackgnd v);
  TFormBorderStyle BorderStyle() const { return borderStyle_; }
  void SetBorderStyle(TFormBorderStyle v);
  int ButtonSize() const { return buttonSize_; }
  void SetButtonSize(int v);
  TColor HandleColor() const { return handleColor_; }
  void SetHandleColor(TColor v);
  TColor ButtonColor() const { return buttonColor_; }
  void SetButtonColor(TColor v);
  TColor HighLightColor() const { return highLightColor_; }
  void SetHighLightColor(TColor v);
  TColor ShadowColor() const { return shadowColor_; }
  void SetShadowColor(TColor v);
  TColor BorderColor() const { return borderColor_; }
  void SetBorderColor(TColor v);
  TScrollBarKind Kind() const { return kind_; }
  void SetKind(TScrollBarKind v);
  bool ShowArrows() const { return showArrows_; }
  void SetShowArrows(bool v);
  bool ShowHandleGrip() const { return showHandleGrip_; }
  void SetShowHandleGrip(bool v);
  TRBStyle Style() const { return style_; }
  void SetStyle(TRBStyle v);

  // The client area (the control without its border), in client coordinates.
  TRect ClientArea() const;
  int EffectiveButtonSize() const;
  // The client area without the two arrow buttons: where the handle runs.
  TRect TrackArea() const;
  TRBZone ZoneAt(int x, int y);
  TRect ZoneBounds(TRBZone zone);

  TRBZone DraggedZone() const { return draggedZone_; }
  TRBZone HoveredZone() const { return hoveredZone_; }
  int RepeatPhase() const { return repeatPhase_; }
  bool UserChanging() const { return userChanging_; }
  TTimer* RepeatTimer() const { return timer_; }

  virtual bool CanScroll();
  // The empty rectangle means that a plain arrow bar has no handle. TCustomRangeBar overrides this
  // with a handle of its own.
  virtual TRect HandleBounds() { return TRect{}; }

  TNotifyEvent OnChange;
  TNotifyEvent OnUserScroll;

  // Mouse handling is public so that owners and tests can drive a bar
  // without a window.
  void MouseDown(TMouseButton button, TShiftState shift, int x, int y) override;
  void MouseMove(TShiftState shift, int x, int y) override;
  void MouseUp(TMouseButton button, TShiftState shift, int x, int y) override;
  virtual void MouseLeftControl();
  virtual void RepeatTick();

 protected:
  void CreateParams(TCreateParams& params) override;
  void Paint() override;
  virtual void NotifyChange();
  // The three painters get rectangle, pushed, enabled and hot state as arguments and are virtual,
  // so a subclass can replace the look of one part and keep the others.
  virtual void PaintArrowButton(HDC dc, const TRect& r, TRBDirection dir, bool pushed, bool enabled, bool hot);
  virtual void PaintHandle(HDC dc, const TRect& r, bool horizontal, bool pushed, bool enabled, bool hot);
  virtual void PaintTrack(HDC dc, const TRect& r, TRBDirection dir, bool pushed, bool enabled, bool hot);
  // The cursor position in screen coordinates (tests replace it).
  virtual POINT CursorScreenPos();
  POINT CursorClientPos();
  void StartRepeat();
  void StartHotTracking();
  // A bsSingle border takes one pixel and every other style takes none.
  int BorderWidth() const { return borderStyle_ == bsSingle ? 1 : 0; }
  TRBDirection FirstDirection() const { return kind_ == sbHorizontal ? drLeft : drUp; }
  TRBDirection SecondDirection() const { return kind_ == sbHorizontal ? drRight : drDown; }

 protected:
  // WM_ERASEBKGND is answered with 1, which tells Windows that the background needs no further
  // erasing. Paint therefore has to cover the client area itself, and the bar does not flicker
  // between an erase and a paint.
  KELNOR_MESSAGES(
    KELNOR_MESSAGE(WM_ERASEBKGND, WMEraseBkgnd)
    KELNOR_MESSAGE(WM_NCCALCSIZE, WMNCCalcSize)
    KELNOR_MESSAGE(WM_NCPAINT, WMNCPaint)
    KELNOR_MESSAGE(CM_MOUSELEAVE, CMMouseLeave)
    KELNOR_MESSAGE(CM_ENABLEDCHANGED, CMEnabledChanged))
  void WMEraseBkgnd(TMessage& m) { m.Result = 1; }
  void WMNCCalcSize(TMessage& m);
  void WMNCPaint(TMessage& m);
  void CMMouseLeave(TMessage& m);
  void CMEnabledChanged(TMessage& m);

 protected:
  // Gives the timer event the signature it needs. RepeatTick is virtual, so a tick on a
  // TCustomRangeBar lands in its override.
  void TimerFired(TObject*) { RepeatTick(); }

  TRBBackgnd backgnd_ = bgPattern;
  TFormBorderStyle borderStyle_ = bsSingle;
  int buttonSize_ = 0;
  TColor handleColor_ = clBtnShadow;
  TColor buttonColor_ = clBtnFace;
  TColor highLightColor_ = clBtnHighlight;
  TColor shadowColor_ = clBtnShadow;
  TColor borderColor_ = clWindowFrame;
  TScrollBarKind kind_ = sbHorizontal;
  bool showArrows_ = true;
  bool showHandleGrip_ = true;
  TRBStyle style_ = rbsDefault;
  bool userChanging_ = false;
  TRBZone draggedZone_ = zNone;
  TRBZone hoveredZone_ = zNone;
  // RepeatTimer() hands out this pointer unchecked, so callers get null as long as no timer has
  // been made.
  TTimer* timer_ = nullptr;
  // Holds one of the rp constants; it is a plain int because that enum has no name.
  int repeatPhase_ = rpNone;
  int savedPointX_ = 0;
  int savedPointY_ = 0;
  // A float like TCustomRangeBar::position_, so a saved position keeps its fraction during a drag.
  float positionAtDragStart_ = 0;
};

// Range and window are whole numbers, while the position is a float. MouseUp is not overridden, so
// the release of a button is handled by TArrowBar even when the press and the drag were handled
// here.
class TCustomRangeBar : public TArrowBar {
  KELNOR_CLASS(TCustomRangeBar, TArrowBar)
 public:
  explicit TCustomRangeBar(TComponent* owner = nullptr);

  bool Centered() const { return centered_; }
  // Stores the flag and nothing more: the position is not recalculated and no repaint is requested
  // here.
  void SetCentered(bool v) { centered_ = v; }
  int VisibleSpan() const { return visibleSpan_; }
  unsigned Increment() const { return increment_; }
  // Kept in 16 bits, so the value should lie between 0 and 65535. A larger one is reduced modulo
  // 65536: 65544 is stored as 8.
  void SetIncrement(unsigned v) { increment_ = static_cast<uint16_t>(v); }
  float Position() const { return position_; }
  void SetPosition(float v);
  int Range() const { return range_; }
  // Passes the present window along, so that SetParams is the one place where the pair changes.
  void SetRange(int v) { SetParams(v, window_); }
  int Window() const { return window_; }
  void SetWindow(int v) { SetParams(range_, v); }
  // Use this when both values change. Going from range 1000 and window 400 to 200 and 100 with the
  // single setters would pass through the pair 200 and 400, a window larger than its range.
  void SetParams(int newRange, int newWindow);

  bool CanScroll() override;
  TRect HandleBounds() override;
  void MouseDown(TMouseButton button, TShiftState shift, int x, int y) override;
  void MouseMove(TShiftState shift, int x, int y) override;
  void RepeatTick() override;

 protected:
  void Resize() override;
  bool DoMouseWheel(TShiftState shift, int delta, POINT pos) override;

 private:
  void UpdateVisibleSpan();
  void AdjustPosition();

  bool centered_ = false;
  int visibleSpan_ = 0;
  uint16_t increment_ = 8;
  float position_ = 0;
  int range_ = 0;
  int window_ = 0;
};

// Sets the look of a master bar and a slave bar at once; read from the
// master.
class TArrowBarAccess : public TPersistent {
  KELNOR_CLASS(TArrowBarAccess, TPersistent)
 public:
  TArrowBarAccess() = default;
  TArrowBar* Master() const { return master_; }
  // Stores the pointer without touching either bar: a new master or slave keeps its own look until
  // one of the look setters is called.
  void SetMaster(TArrowBar* v) { master_ = v; }
  TArrowBar* Slave() const { return slave_; }
  void SetSlave(TArrowBar* v) { slave_ = v; }

  // Without a master the getters fall back to fixed values. Apart from Color, these equal the
  // initial field values of TArrowBar, for example 0 for the button size, so keep the two lists in
  // step.
  TColor Color() const { return master_ ? master_->Color() : clScrollBar; }
  void SetColor(TColor v);
  TRBBackgnd Backgnd() const { return master_ ? master_->Backgnd() : bgPattern; }
  void SetBackgnd(TRBBackgnd v);
  int ButtonSize() const { return master_ ? master_->ButtonSize() : 0; }
  void SetButtonSize(int v);
  TColor HandleColor() const { return master_ ? master_->HandleColor() : clBtnShadow; }
  void SetHandleColor(TColor v);
  TColor ButtonColor() const { return master_ ? master_->ButtonColor() : clBtnFace; }
  void SetButtonColor(TColor v);
  TColor HighLightColor() const { return master_ ? master_->HighLightColor() : clBtnHighlight; }
  void SetHighLightColor(TColor v);
  TColor ShadowColor() const { return master_ ? master_->ShadowColor() : clBtnShadow; }
  void SetShadowColor(TColor v);
  TColor BorderColor() const { return master_ ? master_->BorderColor() : clWindowFrame; }
  void SetBorderColor(TColor v);
  bool ShowArrows() const { return master_ ? master_->ShowArrows() : true; }
  void SetShowArrows(bool v);
  bool ShowHandleGrip() const { return master_ ? master_->ShowHandleGrip() : true; }
  void SetShowHandleGrip(bool v);
  TRBStyle Style() const { return master_ ? master_->Style() : rbsDefault; }
  void SetStyle(TRBStyle v);

 protected:
  // Neither bar is owned, as this class declares no destructor that would free them. Clear the
  // pointer before the bar is destroyed, because the getters dereference master_ whenever it is
  // not null.
  TArrowBar* master_ = nullptr;
  TArrowBar* slave_ = nullptr;
};

}  // namespace kelnor
