#include "skinned_toolbar/SbControl.h"

#include "framework/base/SysUtils.h"
#include "framework/graphics/Graphics.h"
#include "skinned_toolbar/SbSkinManager.h"

namespace kelnor {

KELNOR_IMPLEMENT(TSbCustomControl, TCustomControl)

TColor SbBackColor(TControl* c) {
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

TSbCustomControl::TSbCustomControl(TComponent* owner) : TCustomControl(owner) {}

void TSbCustomControl::CMTextChanged(TMessage&) { CaptionChanged(); }

void TSbCustomControl::CaptionChanged() { Invalidate(); }

void TSbCustomControl::SkinChanged(TMessage&) { Invalidate(); }

}  // namespace kelnor
