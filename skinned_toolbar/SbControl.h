// The base of the skinned windowed controls: a custom-painted control with a
// Unicode window, whose caption is that window's wide text and whose hint is
// the wide companion of the control's hint (TControl's WideCaption and
// WideHint, or the ANSI accessors). A wide action supplies both wide.
#pragma once

#include "framework/ui/Controls.h"
#include "skinned_toolbar/SbSkinManager.h"
#include "unicode/UniControls.h"

namespace kelnor {

// Paint stages of the drawing events.
enum TSbPaintStage { pstPrePaint, pstPostPaint };
using TSbDrawEvent = TEvent<void(TObject* Sender, TCanvas* ACanvas, const RECT& ARect, TSbPaintStage PaintStage,
                                 bool& PaintDefault)>;

class TSbCustomControl : public TCustomControl {
  KELNOR_CLASS(TSbCustomControl, TCustomControl)
 public:
  explicit TSbCustomControl(TComponent* owner = nullptr);
  // Stored tests of the wide Caption and Hint in component streams: not
  // when an action link supplies them.
  bool IsCaptionStored() { return WideControlIsCaptionStored(this); }
  bool IsHintStored() { return WideControlIsHintStored(this); }

 protected:
  void DefineProperties(TFiler* filer) override;
  void CreateWindowHandle(const TCreateParams& params) override;
  // A wide action's caption and hint go in before the framework's own
  // handling (which would otherwise set their narrowed forms).
  void ActionChange(TObject* sender, bool checkDefaults) override;
  TControlActionLink* CreateActionLink() override;
  // Called after the caption changed (the default repaints).
  virtual void CaptionChanged();

 protected:
  KELNOR_MESSAGES(
    KELNOR_MESSAGE(CM_TEXTCHANGED, CMTextChanged)
    KELNOR_MESSAGE(CM_ENABLEDCHANGED, CMEnabledChanged)
    KELNOR_MESSAGE(SkinChangedMessage, SkinChanged))
  void CMTextChanged(TMessage& m);
  // A custom-painted window shows its enabled state only when repainted.
  void CMEnabledChanged(TMessage& m);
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
