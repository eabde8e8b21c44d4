/*
 * Gives custom-painted controls a Unicode window with wide caption and hint, and repaints them
 * when the caption, the enabled state or the skin changes. A caption change arrives as a message,
 * passes through the virtual CaptionChanged and ends in Invalidate. The free functions give skin
 * painters the effective background colour and a device context ready for text, and pass
 * registrations on to the skin manager.
 */
#include "skinned_toolbar/SbControl.h"

#include "framework/base/SysUtils.h"
#include "framework/graphics/Graphics.h"
#include "skinned_toolbar/SbSkinManager.h"
#include "unicode/UniActnList.h"
#include "unicode/UniClasses.h"

namespace kelnor {

KELNOR_IMPLEMENT(TSbCustomControl, TCustomControl)

TColor SbBackColor(TControl* c) {
  // The control's own colour is tested first; if nothing up to the root has a real colour,
  // clBtnFace is the answer.
  for (TControl* p = c; p; p = p->Parent()) {
    const TColor color = p->Color();
    if (color != clNone && color != clDefault) return color;
  }
  return clBtnFace;
}

HDC SbTextDC(TCanvas* canvas) {
  HDC dc = canvas->Handle();
  SelectObject(dc, canvas->Font()->Handle());
  return dc;
}

void SbRegisterControl(TObject* c) { GetSkinManager()->RegisterControl(c); }
void SbUnregisterControl(TObject* c) { GetSkinManager()->UnregisterControl(c); }

// The caption is the window text of a Unicode window, so what reads window
// texts (assistive tools, automation) sees the text as it is.
TSbCustomControl::TSbCustomControl(TComponent* owner) : TCustomControl(owner) { unicodeWindow_ = true; }

void TSbCustomControl::DefineProperties(TFiler* filer) {
  TCustomControl::DefineProperties(filer);
  DefineWideProperties(filer, this);
}

void TSbCustomControl::CreateWindowHandle(const TCreateParams& params) {
  CreateUnicodeWindowHandle(this, params, nullptr);
}

void TSbCustomControl::ActionChange(TObject* sender, bool checkDefaults) {
  auto* action = dynamic_cast<TCustomAction*>(sender);
  if (action && dynamic_cast<IWideAction*>(action)) {
    // With checkDefaults set only an empty caption or hint is filled, so a text the control
    // already has survives.
    if (!checkDefaults || WideCaption().empty()) SetCaption(ActionWideCaption(action));
    if (!checkDefaults || WideHint().empty()) SetHint(ActionWideHint(action));
  }
  TCustomControl::ActionChange(sender, checkDefaults);
}

TControlActionLink* TSbCustomControl::CreateActionLink() { return CreateWideActionLink(this); }

void TSbCustomControl::CMTextChanged(TMessage&) { CaptionChanged(); }

void TSbCustomControl::CMEnabledChanged(TMessage& m) {
  TCustomControl::CMEnabledChanged(m);
  Invalidate();
}

void TSbCustomControl::CaptionChanged() { Invalidate(); }

void TSbCustomControl::SkinChanged(TMessage&) { Invalidate(); }

}  // namespace kelnor
