// The base of the skinned windowed controls: a custom-painted control whose
// caption and hint are read and written wide (TControl's WideCaption and
// WideHint, or the ANSI accessors).
#pragma once

#include "framework/ui/Controls.h"
#include "skinned_toolbar/SbSkinManager.h"

namespace kelnor {

// Paint stages of the drawing events.
enum TSbPaintStage { pstPrePaint, pstPostPaint };
using TSbDrawEvent = TEvent<void(TObject* Sender, TCanvas* ACanvas, const RECT& ARect, TSbPaintStage PaintStage,
                                 bool& PaintDefault)>;

class TSbCustomControl : public TCustomControl {
  KELNOR_CLASS(TSbCustomControl, TCustomControl)
 public:
  explicit TSbCustomControl(TComponent* owner = nullptr);

 protected:
  // Called after the caption changed (the default repaints).
  virtual void CaptionChanged();

 protected:
  KELNOR_MESSAGES(
    KELNOR_MESSAGE(CM_TEXTCHANGED, CMTextChanged)
    KELNOR_MESSAGE(SkinChangedMessage, SkinChanged))
  void CMTextChanged(TMessage& m);
  // Repaints on a skin change.
  void SkinChanged(TMessage& m);
};

// The colour a skinned control fills its background with: its own, or, while
// that is clNone or clDefault, the first real colour up its parents.
TColor SbBackColor(TControl* c);
// The canvas's device context with the canvas font selected: text drawn
// straight through the handle would otherwise come out in the system font.
HDC SbTextDC(TCanvas* canvas);

// Registers a control with the skin manager for its lifetime.
void SbRegisterControl(TObject* c);
void SbUnregisterControl(TObject* c);

}  // namespace kelnor
