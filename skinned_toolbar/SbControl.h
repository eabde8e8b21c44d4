// The base of the skinned windowed controls: a custom-painted control with
// a wide caption and a wide hint.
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
  // Writing an empty text clears it; every change repaints.
  WideString Caption();
  void SetCaption(const WideString& v);
  const WideString& Hint() const { return wideHint_; }
  void SetHint(const WideString& v);

 protected:
  AnsiString GetText() override;
  void SetTextValue(const AnsiString& s) override;
  // Called after the caption changed (the default repaints).
  virtual void CaptionChanged();

 protected:
  KELNOR_MESSAGES(
    KELNOR_MESSAGE(SkinChangedMessage, SkinChanged))
  // Repaints on a skin change.
  void SkinChanged(TMessage& m);

 protected:
  WideString wideCaption_;
  WideString wideHint_;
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
