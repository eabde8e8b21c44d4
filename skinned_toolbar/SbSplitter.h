// The skinned splitter: a bar the user drags to resize the aligned control
// beside it, with a grip in the middle that collapses that control and
// restores it on the next click.
#pragma once

#include "skinned_toolbar/SbControl.h"

namespace kelnor {

enum TResizeStyle { rsNone, rsLine, rsUpdate, rsPattern };
using TSbCanResizeEvent = TEvent<void(TObject* Sender, int& NewSize, bool& Accept)>;

class TSbCustomSplitter : public TCustomControl {
  KELNOR_CLASS(TSbCustomSplitter, TCustomControl)
 public:
  explicit TSbCustomSplitter(TComponent* owner = nullptr);
  ~TSbCustomSplitter() override;
  bool AutoCalcMaxSize() const { return autoCalcMaxSize_; }
  void SetAutoCalcMaxSize(bool v) { autoCalcMaxSize_ = v; }
  // Length of the grip along the bar; 0: none.
  int GripSize() const { return gripSize_; }
  void SetGripSize(int v);
  // Only values of 0 and more are taken.
  int MinSize() const { return minSize_; }
  void SetMinSize(int v);
  int MaxSize() const { return maxSize_; }
  TResizeStyle ResizeStyle() const { return resizeStyle_; }
  void SetResizeStyle(TResizeStyle v) { resizeStyle_ = v; }
  // The size the grip gives back to a collapsed neighbour.
  int RestoreSize() const { return restoreSize_; }
  bool GripHot() const { return gripHot_; }
  bool GripPushed() const { return gripPushed_; }
  // Separates left and right unless aligned to the top or bottom.
  bool IsVertical() const { return Align() != alTop && Align() != alBottom; }
  RECT GripRect();
  // The aligned control the bar resizes, or null.
  TControl* FindControl();
  // Collapses the neighbour to nothing when it is larger than its minimum,
  // else gives it back its size.
  void ToggleGrip();

  TSbDrawEvent OnDrawBackground;
  TSbCanResizeEvent OnMoving;
  TNotifyEvent OnMoved;

 protected:
  void Paint() override;
  void MouseDown(TMouseButton button, TShiftState shift, int x, int y) override;
  void MouseMove(TShiftState shift, int x, int y) override;
  void MouseUp(TMouseButton button, TShiftState shift, int x, int y) override;
  void RequestAlign() override;
  virtual void DoDrawBackground(TCanvas* canvas, const RECT& r, TSbPaintStage stage, bool& paintDefault);
  virtual void DoMoved();
  virtual bool DoCanResize(int& newSize);
  virtual void StopSizing();
  void Notification(TComponent* c, TOperation op) override;

 protected:
  KELNOR_MESSAGES(
    KELNOR_MESSAGE(WM_ERASEBKGND, WMEraseBkgnd)
    KELNOR_MESSAGE(CM_MOUSELEAVE, CMMouseLeave)
    KELNOR_MESSAGE(SkinChangedMessage, SkinChanged))
  void WMEraseBkgnd(TMessage& m);
  void CMMouseLeave(TMessage& m);
  void SkinChanged(TMessage& m);

 private:
  void CalcSplitSize(int x, int y, int& newSize, int& split);
  void UpdateControlSize();
  void ApplySize(int size);
  void SetNeighbourSize(int size);
  void DrawLine();
  int NeighbourSize() const;
  // The key-down handler lent by the form's active control while a drag
  // lasts: Escape ends the drag, every other key goes to the control's own.
  void FocusKeyDown(TObject* sender, WORD& key, TShiftState shift);
  void ReturnKeyHandler();

  bool autoCalcMaxSize_ = true;
  int gripSize_ = 50;
  TControl* control_ = nullptr;
  TWinControl* keyControl_ = nullptr;
  TKeyEvent oldKeyDown_;
  POINT down_{};
  int startSize_ = 0;
  bool gripPushed_ = false, gripHot_ = false;
  HDC lineDC_ = nullptr;
  HBRUSH brush_ = nullptr;
  HGDIOBJ prevBrush_ = nullptr;
  bool lineVisible_ = false;
  bool moved_ = false;
  int minSize_ = 0, maxSize_ = 0;
  int newSize_ = 0, previousSize_ = -1;
  TResizeStyle resizeStyle_ = rsUpdate;
  int split_ = 0;
  int restoreSize_ = 60;
};

class TSbSplitter : public TSbCustomSplitter {
  KELNOR_CLASS(TSbSplitter, TSbCustomSplitter)
 public:
  using TSbCustomSplitter::TSbCustomSplitter;
};

}  // namespace kelnor
