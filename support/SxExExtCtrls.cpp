#include "support/SxExExtCtrls.h"

namespace kelnor {

KELNOR_IMPLEMENT_SIMPLE(TSxExImage, TImage)

TSxExImage::TSxExImage(TComponent* owner) : TImage(owner) { hintColor_ = clDefault; }

bool TSxExImage::SupportsInterface(const GUID& iid) const { return IsEqualGUID(iid, IID_SxExControl); }

LRESULT TSxExImage::PassOn(UINT msg, WPARAM wParam, LPARAM lParam) {
  TMessage m{msg, wParam, lParam, 0};
  TImage::WndProc(m);
  return m.Result;
}

void TSxExImage::HandleTextChange() { PassOn(CM_TEXTCHANGED); }

bool TSxExImage::AcceptsDialogChar(WORD key, TShiftState shift, const AnsiString&) {
  return PassOn(CM_DIALOGCHAR, key, ShiftStateToKeyFlags(shift)) != 0;
}

bool TSxExImage::HitTestAt(int x, int y) {
  return PassOn(CM_HITTEST, 0, MAKELPARAM(static_cast<WORD>(x), static_cast<WORD>(y))) != 0;
}

void TSxExImage::HandleVisibleChange() { PassOn(CM_VISIBLECHANGED); }
void TSxExImage::HandleEnabledChange() { PassOn(CM_ENABLEDCHANGED); }
void TSxExImage::HandleColorChange() { PassOn(CM_COLORCHANGED); }
void TSxExImage::HandleFontChange() { PassOn(CM_FONTCHANGED); }
void TSxExImage::HandleParentFontChange() { PassOn(CM_PARENTFONTCHANGED); }

void TSxExImage::HandleParentColorChange() {
  PassOn(CM_PARENTCOLORCHANGED);
  if (OnParentColorChange) OnParentColorChange(this);
}

void TSxExImage::HandleParentShowHintChange() { PassOn(CM_PARENTSHOWHINTCHANGED); }

void TSxExImage::HandleFocusChange(TControl* control) {
  PassOn(CM_FOCUSCHANGED, 0, reinterpret_cast<LPARAM>(control));
}

void TSxExImage::HandleMouseEnter(TControl* control) {
  mouseOver_ = true;
  PassOn(CM_MOUSEENTER, 0, reinterpret_cast<LPARAM>(control));
}

void TSxExImage::HandleMouseLeave(TControl* control) {
  mouseOver_ = false;
  PassOn(CM_MOUSELEAVE, 0, reinterpret_cast<LPARAM>(control));
}

bool TSxExImage::HandleHintShow(THintInfo* info) {
  if (info) {
    ResolveHintColor(*info, this, hintColor_);
    if (hintWindowClass_) info->HintWindowClass = hintWindowClass_;
  }
  TStructPtrMessage carrier(CM_HINTSHOW, info, 0);
  TImage::WndProc(carrier.Msg);
  return carrier.Msg.Result != 0;
}

void TSxExImage::WndProc(TMessage& m) {
  if (DispatchDesignMessage(this, m)) return;
  switch (m.Msg) {
    case CM_DIALOGCHAR: {
      WORD key = static_cast<WORD>(m.WParam);
      m.Result = AcceptsDialogChar(key, KeyDataToShiftState(m.LParam), AnsiString(1, static_cast<char>(key))) ? 1 : 0;
      break;
    }
    case CM_HITTEST:
      m.Result = HitTestAt(static_cast<short>(LOWORD(m.LParam)), static_cast<short>(HIWORD(m.LParam))) ? 1 : 0;
      break;
    case CM_HINTSHOW:
      m.Result = HandleHintShow(reinterpret_cast<THintInfo*>(m.LParam)) ? 1 : 0;
      break;
    case CM_TEXTCHANGED: HandleTextChange(); break;
    case CM_VISIBLECHANGED: HandleVisibleChange(); break;
    case CM_ENABLEDCHANGED: HandleEnabledChange(); break;
    case CM_COLORCHANGED: HandleColorChange(); break;
    case CM_FONTCHANGED: HandleFontChange(); break;
    case CM_PARENTFONTCHANGED: HandleParentFontChange(); break;
    case CM_PARENTCOLORCHANGED: HandleParentColorChange(); break;
    case CM_PARENTSHOWHINTCHANGED: HandleParentShowHintChange(); break;
    case CM_FOCUSCHANGED: HandleFocusChange(reinterpret_cast<TControl*>(m.LParam)); break;
    case CM_MOUSEENTER: HandleMouseEnter(reinterpret_cast<TControl*>(m.LParam)); break;
    case CM_MOUSELEAVE: HandleMouseLeave(reinterpret_cast<TControl*>(m.LParam)); break;
    case CM_SXEXQUERYINTERFACE:
      m.Result = SupportsInterface(IID_SxExQueried) ? 1 : 0;
      break;
    default:
      TImage::WndProc(m);
      break;
  }
}

}  // namespace kelnor
