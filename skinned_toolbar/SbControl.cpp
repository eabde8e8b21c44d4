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

WideString TSbCustomControl::Caption() { return wideCaption_; }

void TSbCustomControl::SetCaption(const WideString& v) {
  if (v == wideCaption_) return;
  wideCaption_ = v;
  TControl::SetText(WideToAnsi(v));  // the ANSI text follows; CM_TEXTCHANGED
  CaptionChanged();
}

void TSbCustomControl::SetHint(const WideString& v) {
  wideHint_ = v;
  TControl::SetHint(WideToAnsi(v));
}

AnsiString TSbCustomControl::GetText() { return WideToAnsi(wideCaption_); }

void TSbCustomControl::SetTextValue(const AnsiString& s) {
  // Text written through the ANSI side replaces the wide caption, unless it
  // is the ANSI form of the wide caption being set.
  if (WideToAnsi(wideCaption_) != s) wideCaption_ = AnsiToWide(s);
  TCustomControl::SetTextValue(s);
}

void TSbCustomControl::CaptionChanged() { Invalidate(); }

void TSbCustomControl::SkinChanged(TMessage&) { Invalidate(); }

}  // namespace kelnor
