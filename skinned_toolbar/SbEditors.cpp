/*
 * Implements the skinned edits, the buttons that sit inside them, a spin edit, a combo box and a
 * list box. The edits keep their text clear of the inner buttons through margins, and take their
 * hot look from pointerInside_, which pointer and focus messages both set. In the spin edit,
 * buttons, keys and wheel step the options object, which checks the value, fires the event and
 * writes the text back through callbacks. Combo and list box share one item painter that fires
 * drawing events before and after each layer. Drawing code asks the skin manager for the current
 * kind and picks plain, skin or themed painting.
 */
#include "skinned_toolbar/SbEditors.h"

#include <algorithm>
#include <cmath>
#include <cwchar>

#include "framework/base/FreedWatch.h"
#include "framework/base/Guards.h"
#include "framework/base/SysUtils.h"
#include "framework/ui/ExtCtrls.h"
#include "skinned_toolbar/SbDrawing.h"
#include "skinned_toolbar/SbSkinManager.h"
#include "skinned_toolbar/SbSkinPaint.h"
#include "skinned_toolbar/SbTextDraw.h"
#include "unicode/UniActnList.h"
#include "unicode/UniClasses.h"

namespace kelnor {

KELNOR_IMPLEMENT(TSbUnicodeAdaptEdit, TEdit)
KELNOR_IMPLEMENT(TSbUnicodeEdit, TSbUnicodeAdaptEdit)
KELNOR_IMPLEMENT(TSbEdit, TSbUnicodeEdit)
KELNOR_IMPLEMENT(TSbEditButton, TSbSpeedButton)
KELNOR_IMPLEMENT(TSbSpinButton, TSbEditButton)
KELNOR_IMPLEMENT(TSbCustomButtonEdit, TSbEdit)
KELNOR_IMPLEMENT(TSbButtonEdit, TSbCustomButtonEdit)
KELNOR_IMPLEMENT(TSbSpinEditOptions, TPersistent)
KELNOR_IMPLEMENT(TSbSpinEdit, TSbEdit)
KELNOR_IMPLEMENT(TSbComboBox, TUniComboBox)
KELNOR_IMPLEMENT(TSbListBox, TUniListBox)

namespace {

TSbSkinKind Kind() { return GetSkinManager()->GetSkinKind(); }

// The skin draws the edit frame differently when hot: only then does a
// pointer crossing need a repaint of the frame.
bool SkinFrameHasHotLook() {
  if (Kind() == skkNone) return false;
  TSbSkinOptions* skin = CurrentSkin();
  return !skin->Options(skncEditFrame, sknsNormal)->Borders()->IsEqual(
      *skin->Options(skncEditFrame, sknsHotTrack)->Borders());
}

}  // namespace

// ---- Wide edit -------------------------------------------------------------

TSbUnicodeAdaptEdit::TSbUnicodeAdaptEdit(TComponent* owner) : TEdit(owner) {}

void TSbUnicodeAdaptEdit::CreateWindowHandle(const TCreateParams& params) {
  WideEditCreateWindowHandle(this, params);
}

void TSbUnicodeAdaptEdit::CreateWnd() {
  TEdit::CreateWnd();
  // A new window knows nothing of the password character, so the stored one is applied after each
  // creation.
  WideEditApplyPasswordChar(this, widePasswordChar_);
}

void TSbUnicodeAdaptEdit::DefineProperties(TFiler* filer) {
  TEdit::DefineProperties(filer);
  DefineWideProperties(filer, this);
}

void TSbUnicodeAdaptEdit::ActionChange(TObject* sender, bool checkDefaults) {
  WideControlActionChange(this, sender, checkDefaults);
  TEdit::ActionChange(sender, checkDefaults);
}

TControlActionLink* TSbUnicodeAdaptEdit::CreateActionLink() { return CreateWideActionLink(this); }

wchar_t TSbUnicodeAdaptEdit::PasswordChar() { return WideEditGetPasswordChar(this, widePasswordChar_); }

void TSbUnicodeAdaptEdit::SetPasswordChar(wchar_t c) { WideEditSetPasswordChar(this, widePasswordChar_, c); }

int TSbUnicodeAdaptEdit::GetSelStart() { return WideEditGetSelStart(this); }
void TSbUnicodeAdaptEdit::SetSelStart(int v) { WideEditSetSelStart(this, v); }
int TSbUnicodeAdaptEdit::GetSelLength() { return WideEditGetSelLength(this); }
void TSbUnicodeAdaptEdit::SetSelLength(int v) { WideEditSetSelLength(this, v); }
WideString TSbUnicodeAdaptEdit::GetSelText() { return WideEditGetSelText(this); }

TSbUnicodeEdit::TSbUnicodeEdit(TComponent* owner) : TSbUnicodeAdaptEdit(owner) {}

void TSbUnicodeEdit::SetAlignment(TAlignment v) {
  if (alignment_ == v) return;
  alignment_ = v;
  // The alignment is a window style that CreateParams hands over, so an existing window is made
  // anew. Without a window the field is enough.
  if (HandleAllocated()) RecreateWnd();
}

TSbEditButton* TSbUnicodeEdit::AddEditButton(bool right, int width) {
  auto* b = new TSbEditButton(this);
  // A negative width asks for the width of a vertical scroll bar.
  b->SetWidth(width < 0 ? GetSystemMetrics(SM_CXVSCROLL) : width);
  b->SetAlign(right ? alRight : alLeft);
  b->SetParent(this);
  b->FreeNotification(this);
  // Must follow SetParent, since the margins are summed over the edit's child controls.
  UpdateEditMargins();
  return b;
}

bool TSbUnicodeEdit::HasEditButtons() {
  if (!HandleAllocated()) return false;
  for (int i = 0; i < ControlCount(); ++i)
    if (dynamic_cast<TSbEditButton*>(Controls(i))) return true;
  return false;
}

// Sums the widths of the visible buttons on each side and adds two pixels of air where there are
// some. A single button of 19 pixels on the right gives margins of 0 and 21. Call it again
// whenever a button is added, resized or hidden, or the text runs under the buttons or stops short
// of them.
void TSbUnicodeEdit::UpdateEditMargins() {
  if (!HandleAllocated()) return;
  int left = 0, right = 0;
  for (int i = 0; i < ControlCount(); ++i) {
    auto* b = dynamic_cast<TSbEditButton*>(Controls(i));
    if (!b || !b->Visible()) continue;
    if (b->Align() == alLeft) left += b->Width();
    if (b->Align() == alRight) right += b->Width();
  }
  if (left) left += 2;
  if (right) right += 2;
  // Both sides are sent each time, so a side whose buttons went gets its margin back to zero.
  SendMessageW(Handle(), EM_SETMARGINS, EC_LEFTMARGIN | EC_RIGHTMARGIN, MAKELPARAM(left, right));
}

void TSbUnicodeEdit::CreateWnd() {
  TSbUnicodeAdaptEdit::CreateWnd();
  UpdateEditMargins();
}

void TSbUnicodeEdit::CMFontChanged(TMessage& m) {
  TSbUnicodeAdaptEdit::CMFontChanged(m);
  // Taking a new font can make the edit control set its own margins, so ours go in after it.
  UpdateEditMargins();
}

void TSbUnicodeEdit::CreateParams(TCreateParams& params) {
  TSbUnicodeAdaptEdit::CreateParams(params);
  // Keeps the edit from painting over the buttons, which are child windows.
  params.Style |= WS_CLIPCHILDREN;
  if (alignment_ == taRightJustify) params.Style |= ES_RIGHT;
  if (alignment_ == taCenter) params.Style |= ES_CENTER;
}

TSbEdit::TSbEdit(TComponent* owner) : TSbUnicodeEdit(owner) {
  GetSkinManager()->RegisterControl(this);
  if (!(ComponentState() & csDesigning)) SetDoubleBuffered(true);
}

TSbEdit::~TSbEdit() { GetSkinManager()->UnregisterControl(this); }

void TSbEdit::RedrawFrame() {
  // RDW_FRAME is what brings on WM_NCPAINT, where the border is painted; RDW_ALLCHILDREN takes the
  // buttons along, as they follow the edit's hot look.
  if (HandleAllocated())
    RedrawWindow(Handle(), nullptr, nullptr, RDW_FRAME | RDW_ALLCHILDREN | RDW_ERASE | RDW_INVALIDATE);
}

void TSbEdit::SetBorderStyle(TBorderStyle v) {
  if (v == BorderStyle()) return;
  TSbUnicodeEdit::SetBorderStyle(v);
  RedrawFrame();
}

bool TSbEdit::HoverChangesFrame() {
  // A focused edit already has the hot look, so the pointer changes nothing. Otherwise inner
  // buttons make a repaint worthwhile under any skin, while a bare edit needs a border and a skin
  // whose hot border differs.
  if (!hotTrack_ || Focused()) return false;
  return HasEditButtons() || (BorderStyle() == bsSingle && SkinFrameHasHotLook());
}

void TSbEdit::CMMouseEnter(TMessage& m) {
  TSbUnicodeEdit::CMMouseEnter(m);
  if (m.LParam != 0 || pointerInside_) return;  // a child's crossing, or no change
  pointerInside_ = true;
  if (HoverChangesFrame()) RedrawFrame();
}

void TSbEdit::CMMouseLeave(TMessage& m) {
  TSbUnicodeEdit::CMMouseLeave(m);
  if (m.LParam != 0 || !pointerInside_) return;
  pointerInside_ = false;
  if (HoverChangesFrame()) RedrawFrame();
}

void TSbEdit::CMEnabledChanged(TMessage& m) {
  TSbUnicodeEdit::CMEnabledChanged(m);
  // The buttons inside follow the edit.
  for (int i = 0; i < ControlCount(); ++i)
    if (auto* b = dynamic_cast<TSbEditButton*>(Controls(i))) b->SetEnabled(Enabled());
  // The edit starts cold after the change, even under the pointer, until the pointer enters again
  // or focus arrives.
  pointerInside_ = false;
  if (hotTrack_) RedrawFrame();
}

void TSbEdit::WMSetFocus(TMessage& m) {
  TSbUnicodeEdit::WMSetFocus(m);
  // Focus sets the same flag as the pointer, so the flag means hot rather than the pointer's
  // place. WMKillFocus clears it even while the pointer rests on the edit.
  pointerInside_ = true;
  if (hotTrack_) RedrawFrame();
}

void TSbEdit::WMKillFocus(TMessage& m) {
  TSbUnicodeEdit::WMKillFocus(m);
  pointerInside_ = false;
  if (hotTrack_) RedrawFrame();
}

void TSbEdit::WMNCPaint(TMessage& m) {
  // Only the plain single border is left to the system. In the other cases the whole non-client
  // painting is replaced, and a zero result marks the message as handled.
  if (Kind() == skkNone && BorderStyle() == bsSingle) {
    DefaultHandler(m);
    return;
  }
  PaintControlBorder(this, IsHot(), false, BorderStyle() == bsNone);
  m.Result = 0;
}

void TSbEdit::SkinChanged(TMessage&) { RedrawFrame(); }

// ---- Edit buttons ----------------------------------------------------------

void PaintComboDropButton(TCanvas* canvas, const RECT& r0, bool enabled, bool rightSide, bool pushed, bool hot,
                          bool ownerHot) {
  RECT r = r0;
  TSbCanvasColorsGuard keep(canvas);
  TSbSkinOptions* skin = CurrentSkin();
  TColor arrow = clNone;
  switch (Kind()) {
    case skkNone: {
      // The plain button leaves the first four pixels of its rectangle unpainted.
      r.left += 4;
      FillRectColor(canvas, r, clBtnFace, clWindow);
      RECT e = r;
      if (pushed)
        DrawEdge(canvas->Handle(), &e, BDR_SUNKENOUTER, BF_RECT);
      else if (hot || ownerHot)
        DrawEdge(canvas->Handle(), &e, BDR_RAISEDINNER, BF_RECT);
      arrow = skin->GetTextColor(skncEditButton, TSbSkinOptions::GetState(enabled, pushed, hot, false));
      break;
    }
    case skkSkin: {
      canvas->FillRect(r);
      // A right-side button at {80, 2, 97, 18} becomes {80, 1, 98, 19} in a hot edit: one pixel
      // larger on each side but the one facing the text.
      RECT e = r;
      if (ownerHot) {
        // Grown over the edit's hot frame, but not into the edit's text side.
        InflateRect(&e, 1, 1);
        if (rightSide)
          ++e.left;
        else
          --e.right;
      }
      skin->PaintComponentBackground(canvas, e, skncEditButton,
                                     TSbSkinOptions::GetState(enabled, pushed, hot || ownerHot, false), true, true);
      arrow = skin->GetTextColor(skncEditButton, TSbSkinOptions::GetState(enabled, pushed, ownerHot, false));
      break;
    }
    case skkThemes: {
      // A style may draw the right-side part as its glyph alone.
      canvas->FillRect(r);
      // The order sets the precedence: disabled beats pushed, pushed beats hot, and 1 is the
      // normal state.
      const int state = !enabled ? 4 : pushed ? 3 : hot ? 2 : 1;
      // The right-side drop-down part from Vista on, the plain one before.
      PaintThemedElement(canvas, r, TSbThemedElement{L"combobox", IsNT6OrLater() && rightSide ? 6 : 1, state});
      // The themed part brings its own glyph, so the arrow below is skipped.
      return;
    }
  }
  // The arrow is two pixels high and starts one above the middle: in a height of 16 it runs from 7
  // to 9.
  DrawTriangleArrow(canvas, (r.left + r.right) / 2, (r.top + r.bottom) / 2 - 1, 2, false, true, arrow);
}

TSbEditButton::TSbEditButton(TComponent* owner) : TSbSpeedButton(owner) {
  if (owner) {
    // A name of its own in the owner: SubEditButton0, 1, ...
    for (int n = 0;; ++n) {
      const AnsiString name = "SubEditButton" + IntToStr(n);
      if (!owner->FindComponent(name)) {
        SetName(name);
        break;
      }
    }
    // A part of its edit: written with the edit, not as a component of its own.
    SetSubComponent(true);
    // An anchored drop-down menu opens at the edit it sits in.
    if (auto* control = dynamic_cast<TControl*>(owner)) popupControl_ = control;
  }
}

void TSbEditButton::Click() {
  TWinControl* edit = Parent();
  // The edit gets the focus before the click handlers run, so they find it active. An edit that
  // has the focus already is left as it is.
  if (dynamic_cast<TSbUnicodeEdit*>(edit) && edit->CanFocus() && !edit->Focused()) edit->SetFocus();
  TSbSpeedButton::Click();
}

bool TSbEditButton::EditHot() {
  auto* edit = dynamic_cast<TSbEdit*>(Parent());
  return edit && (edit->PointerInside() || edit->Focused());
}

void TSbEditButton::AdjustFont(TFont* font) {
  // The link look applies only under the pointer; at other times a button with a link text takes
  // the skin's text colour like the rest.
  if (!linkText_.empty() && pointerInside_) {
    TSbTextObject::AdjustFont(font);  // the link look
    return;
  }
  const bool hot = pointerInside_ || EditHot();
  font->SetColor(CurrentSkin()->GetTextColor(skncEditButton,
                                             TSbSkinOptions::GetState(Enabled(), IsPushed(), hot, GetChecked())));
}

bool TSbEditButton::DoDrawItem(TCanvas* canvas, const RECT& r, TSbPaintStage stage) {
  if (stage != pstPrePaint) return TSbSpeedButton::DoDrawItem(canvas, r, stage);
  // OnDraw first; the button's own look only when it leaves the layer to us.
  if (!TSbTextObject::DoDrawItem(canvas, r, stage)) return false;
  TCustomImageList* images = nullptr;
  int index = -1;
  // ValidImage also fills images and index, but only its answer counts here.
  const bool hasContent = !WideCaption().empty() || ValidImage(images, index);
  const bool editHot = EditHot();
  const bool hot = pointerInside_, pushed = IsPushed();
  // A button with neither caption nor image looks like a combo box's drop button. The button of
  // TSbCustomButtonEdit has the caption "..." and so takes the framed way below.
  if (!hasContent) {
    // The brush the skin fills under the element: the edit's colour.
    canvas->Brush()->SetColor(SbBackColor(this));
    PaintComboDropButton(canvas, r, Enabled(), Align() != alLeft, pushed, hot, editHot);
    return true;
  }
  switch (Kind()) {
    case skkNone:
      PaintSkinnedButtonFrame(canvas, r, Enabled(), Default(), Focused(), GetChecked(), hot, pushed);
      break;
    case skkSkin: {
      RECT e = r;
      if (editHot) {
        // Grows over the hot frame as in PaintComboDropButton, keeping the edge that faces the
        // text.
        InflateRect(&e, 1, 1);
        if (Align() != alLeft)
          ++e.left;
        else
          --e.right;
      }
      CurrentSkin()->PaintComponentBackground(
          canvas, e, skncEditButton, TSbSkinOptions::GetState(Enabled(), pushed, hot || editHot, GetChecked()), true,
          true);
      break;
    }
    case skkThemes: {
      RECT e = r;
      // One pixel larger all round, so the outermost line of the themed frame falls outside the
      // button's rectangle.
      InflateRect(&e, 1, 1);
      PaintSkinnedButtonFrame(canvas, e, Enabled(), Default(), Focused(), GetChecked(), hot, pushed);
      break;
    }
  }
  return true;
}

// ---- Spin button -----------------------------------------------------------

TSbSpinButton::TSbSpinButton(TComponent* owner) : TSbEditButton(owner) { SetRepeating(true); }

void TSbSpinButton::Click() {
  // Cleared on each click and set again below, so the pushed look moves along when the pointer
  // changes halves between two clicks.
  upPushed_ = downPushed_ = false;
  if (Enabled()) {
    POINT p{};
    // A click carries no position, so the cursor is asked. With a height of 20, y = 9 still steps
    // up and y = 10 steps down.
    GetCursorPos(&p);
    if (HandleAllocated()) ::ScreenToClient(Handle(), &p);
    // The caller's handlers may free this button.
    const TFreedWatch self{this};
    if (p.y < Height() / 2) {
      upPushed_ = true;
      if (OnUpClick && !TearingDown()) OnUpClick(this);
    } else {
      downPushed_ = true;
      if (OnDownClick && !TearingDown()) OnDownClick(this);
    }
    // A freed button must neither repaint nor run the inherited click. That click comes last, so
    // the value has been stepped before the edit receives the focus.
    if (self.Freed()) return;
    Invalidate();
  }
  TSbEditButton::Click();
}

void TSbSpinButton::MouseMove(TShiftState shift, int x, int y) {
  // The caller's handlers may free this control: nothing of it is read then.
  const TFreedWatch self{this};
  TSbEditButton::MouseMove(shift, x, y);
  if (self.Freed()) return;
  // Which half is hot is worked out from the cursor while painting, so each move needs a repaint.
  if (Enabled()) Invalidate();
}

void TSbSpinButton::MouseUp(TMouseButton button, TShiftState shift, int x, int y) {
  upPushed_ = downPushed_ = false;
  TSbEditButton::MouseUp(button, shift, x, y);
}

void TSbSpinButton::DoMouseLeave() {
  upPushed_ = downPushed_ = false;
  TSbEditButton::DoMouseLeave();
}

bool TSbSpinButton::DoDrawItem(TCanvas* canvas, const RECT& r, TSbPaintStage stage) {
  if (stage != pstPrePaint) return TSbSpeedButton::DoDrawItem(canvas, r, stage);
  if (!TSbTextObject::DoDrawItem(canvas, r, stage)) return false;
  // With an odd height the lower half takes the extra row: 21 gives rows 0 to 9 and 10 to 20.
  const RECT up{0, 0, Width(), Height() / 2}, down{0, Height() / 2, Width(), Height()};
  bool hotUp = false, hotDown = false;
  if (pointerInside_ && HandleAllocated()) {
    POINT p{};
    GetCursorPos(&p);
    ::ScreenToClient(Handle(), &p);
    hotUp = PtInRect(&up, p) != 0;
    hotDown = PtInRect(&down, p) != 0;
  }
  auto* edit = dynamic_cast<TSbEdit*>(Parent());
  // A hot edit lights both halves, but only when it tracks the pointer at all.
  const bool ownerHot = edit && edit->HotTrack() && (edit->PointerInside() || edit->Focused());
  TSbCanvasColorsGuard keep(canvas);
  switch (Kind()) {
    case skkNone: {
      RECT u = up, d = down;
      const UINT disabled = Enabled() ? 0 : DFCS_INACTIVE;
      DrawFrameControl(canvas->Handle(), &u, DFC_SCROLL, DFCS_SCROLLUP | (upPushed_ ? DFCS_PUSHED : 0) | disabled);
      DrawFrameControl(canvas->Handle(), &d, DFC_SCROLL,
                       DFCS_SCROLLDOWN | (downPushed_ ? DFCS_PUSHED : 0) | disabled);
      break;
    }
    case skkSkin: {
      TSbSkinOptions* skin = CurrentSkin();
      // For 14 by 20 pixels the upper half is drawn to 11 and the lower one, drawn later from 10,
      // covers the shared row. In a hot edit they become {0, -1, 15, 10} and {0, 10, 15, 21},
      // which meet exactly; the left edge stays at 0 so as not to run into the text.
      RECT u = up, d = down;
      ++u.bottom;  // the upper half reaches over the seam
      if (ownerHot) {
        // Grown into the edit's hot frame; the seam pixel goes to the lower half.
        InflateRect(&u, 1, 1);
        InflateRect(&d, 1, 1);
        ++u.left;
        ++d.left;
        u.bottom -= 2;
        ++d.top;
      }
      const TSbSkinStatesType su = TSbSkinOptions::GetState(Enabled(), upPushed_, hotUp || ownerHot, false);
      const TSbSkinStatesType sd = TSbSkinOptions::GetState(Enabled(), downPushed_, hotDown || ownerHot, false);
      skin->PaintComponentBackground(canvas, u, skncEditButton, su, true, true);
      skin->PaintComponentBackground(canvas, d, skncEditButton, sd, true, true);
      DrawTriangleArrow(canvas, (up.left + up.right) / 2, (up.top + up.bottom) / 2 - 1, 2, true, true,
                        skin->GetTextColor(skncEditButton, su));
      DrawTriangleArrow(canvas, (down.left + down.right) / 2, (down.top + down.bottom) / 2 - 1, 2, false, true,
                        skin->GetTextColor(skncEditButton, sd));
      break;
    }
    case skkThemes: {
      RECT all = r;
      InflateRect(&all, 1, 1);
      // Split after the growth: a height of 20 becomes -1..21, and the halves meet at 10.
      const RECT u{all.left, all.top, all.right, all.top + (all.bottom - all.top) / 2};
      const RECT d{all.left, u.bottom, all.right, all.bottom};
      auto state = [&](bool pushed, bool hot) { return !Enabled() ? 4 : pushed ? 3 : hot ? 2 : 1; };
      PaintThemedElement(canvas, u, TSbThemedElement{L"spin", 1, state(upPushed_, hotUp)});
      PaintThemedElement(canvas, d, TSbThemedElement{L"spin", 2, state(downPushed_, hotDown)});
      break;
    }
  }
  return true;
}

TSbCustomButtonEdit::TSbCustomButtonEdit(TComponent* owner) : TSbEdit(owner) {
  editButton_ = AddEditButton(true, 19);
  editButton_->SetCaption(L"...");
}

void TSbCustomButtonEdit::SetName(const AnsiString& name) {
  TSbEdit::SetName(name);
  // During loading the caption and text come from the stream and must not be replaced.
  if (ComponentState() & csLoading) return;
  if (editButton_) editButton_->SetCaption(WideString(L"..."));
  // Only a designer puts the name into the text; at run time the text is
  // the user's.
  if (ComponentState() & csDesigning) SetText(WideString());
}

void TSbCustomButtonEdit::Notification(TComponent* c, TOperation op) {
  TSbEdit::Notification(c, op);
  // The button can be freed on its own; without this SetName would reach for a dead object.
  if (op == opRemove && c == editButton_) editButton_ = nullptr;
}

// ---- Spin edit -------------------------------------------------------------

void TSbSpinEditOptions::DoValueChanged() {
  if (OnValueChanged) OnValueChanged(this);
}

void TSbSpinEditOptions::SetValue(long double v) {
  // An unchanged value fires no event, which also ends calls that come back here through the text.
  if (v == value_) return;
  // Equal limits mean no limits. A value outside is refused, not clamped: with limits 0 and 10,
  // stepping 9 by 5 leaves 9.
  if (minValue_ != maxValue_ && (v < minValue_ || v > maxValue_)) return;
  value_ = v;
  // The event sees the new value, but the text is written only after it, so a handler should read
  // the value and not the edit's text.
  DoValueChanged();
  UpdateText();
}

void TSbSpinEditOptions::SetMinValue(long double v) {
  if (v == minValue_) return;
  minValue_ = v;
  // Goes through SetValue rather than setting the field, so the limit test, the event and the text
  // apply here as well.
  if (v > value_) SetValue(v);
}

void TSbSpinEditOptions::SetMaxValue(long double v) {
  if (v == maxValue_) return;
  maxValue_ = v;
  if (v < value_) SetValue(v);
}

void TSbSpinEditOptions::SetDecimal(int v) {
  v = std::clamp(v, 0, 10);
  if (v == decimal_) return;
  decimal_ = v;
  UpdateText();
}

void TSbSpinEditOptions::SetValueType(TSbSpinType v) {
  if (v == valueType_) return;
  valueType_ = v;
  // Whole-number types need a whole step of at least 1: 0.4 rounds to 0 and becomes 1, 2.6 becomes
  // 3. The value keeps its fraction; only its text is rounded.
  if (v == spnInteger || v == spnHex) increment_ = std::max<long double>(std::nearbyint(increment_), 1);
  UpdateText();
}

void TSbSpinEditOptions::SetPrefix(const WideString& v) {
  if (v == prefix_) return;
  prefix_ = v;
  UpdateText();
}

void TSbSpinEditOptions::SetPostfix(const WideString& v) {
  if (v == postfix_) return;
  postfix_ = v;
  UpdateText();
}

namespace {

// Rounded half to even into 64 bits; values past the range saturate.
int64_t RoundToInt64(long double v) {
  const long double r = std::nearbyint(v);
  // The comparisons are negated so that a value that is not a number fails the first one and takes
  // this branch; converting it, or anything past 64 bits, would be undefined.
  if (!(r > -9.2233720368547758e18L)) return INT64_MIN;
  if (!(r < 9.2233720368547758e18L)) return INT64_MAX;
  return static_cast<int64_t>(r);
}

}  // namespace

WideString TSbSpinEditOptions::ValueText() const {
  switch (valueType_) {
    case spnInteger: return AnsiToWide(IntToStr(RoundToInt64(value_)));
    case spnHex: return AnsiToWide(IntToHex(RoundToInt64(value_), 1));
    case spnFloat: break;
  }
  return AnsiToWide(FloatToStrF(static_cast<double>(value_), ffFixed, 15, decimal_));
}

void TSbSpinEditOptions::UpdateText() {
  // The callback is empty when no edit is attached, and the spin edit clears it before it deletes
  // these options.
  if (TextUpdate) TextUpdate(prefix_ + ValueText() + postfix_);
}

// Stepping works in floating point all the way: a whole-number step taken
// through 32 bits would wrap past 2^31, and a zero step has no multiple to
// land on.
void TSbSpinEditOptions::IncrementValue() {
  if (increment_ == 0) return;
  // Snapping goes to the next multiple of the step: with a step of 5, 7 gives floor(2.4) = 2 and
  // so 10, while 10 itself goes on to 15. The tiny addition catches a quotient that comes out a
  // hair below a whole number, which would otherwise land on the same value again.
  if (valueSnap_)
    SetValue(std::floor(value_ / increment_ + 1 + increment_ * 1e-10L) * increment_);
  else
    SetValue(value_ + increment_);
}

void TSbSpinEditOptions::DecrementValue() {
  if (increment_ == 0) return;
  // The mirror of stepping up: with a step of 5, 7 gives ceil(0.4) = 1 and so 5, and 10 goes down
  // to 5 as well.
  if (valueSnap_)
    SetValue(std::ceil(value_ / increment_ - 1 - increment_ * 1e-10L) * increment_);
  else
    SetValue(value_ - increment_);
}

// Turns the edit's text into the value. The first occurrence of prefix and postfix is cut out,
// blanks and control characters at both ends go, and the rest is parsed by type. An empty or
// unreadable text keeps the current value. With force the text is rewritten in any case, which
// puts the standard form back.
void TSbSpinEditOptions::UpdateValueFromText(bool force) {
  WideString t = TextQuery ? TextQuery() : WideString();
  if (!prefix_.empty())
    if (size_t at = t.find(prefix_); at != WideString::npos) t.erase(at, prefix_.size());
  if (!postfix_.empty())
    if (size_t at = t.find(postfix_); at != WideString::npos) t.erase(at, postfix_.size());
  size_t b = 0, e = t.size();
  while (b < e && t[b] < 33) ++b;
  while (e > b && t[e - 1] < 33) --e;
  t = t.substr(b, e - b);
  long double result = value_;
  if (!t.empty()) {
    const AnsiString a = WideToAnsi(t);
    switch (valueType_) {
      case spnInteger: {
        int64_t v = 0;
        if (TryStrToInt64(a, v)) result = static_cast<long double>(v);
        break;
      }
      case spnHex: {
        int64_t v = 0;
        // The leading "$" makes the parser read the digits as hexadecimal.
        if (TryStrToInt64("$" + a, v)) result = static_cast<long double>(v);
        break;
      }
      case spnFloat: {
        double v = 0;
        if (TryStrToFloat(a, v)) result = v;
        break;
      }
    }
  }
  // Without force a text that still means the same value stays as typed: "07" is not turned into
  // "7" under the user's hands.
  if (force || result != value_) {
    SetValue(result);
    // SetValue writes no text for an equal or refused value, so this call is what replaces an
    // entry outside the limits with the value still in force.
    UpdateText();
  }
}

TSbSpinEdit::TSbSpinEdit(TComponent* owner)
    : TSbEdit(owner), spinOptions_(new TSbSpinEditOptions), OnValueChanged(spinOptions_->OnValueChanged) {
  alignment_ = taRightJustify;
  // The options know the edit only through these two callbacks. Both capture this, so they must
  // not be called once the edit is gone.
  spinOptions_->TextQuery = [this] { return WideText(); };
  spinOptions_->TextUpdate = [this](const WideString& text) {
    const WideString old = WideText();
    // Ends a possible loop: setting the text can raise Change, which with extendedAccept_ reads
    // the value and comes back here.
    if (text == old) return;
    SetText(text);
    if (text.size() > old.size() && HandleAllocated())
      SetSelStart(static_cast<int>(old.size() + spinOptions_->Prefix().size()));
  };
  spinButton_ = new TSbSpinButton(this);
  spinButton_->SetWidth(14);
  spinButton_->SetAlign(alRight);
  spinButton_->SetParent(this);
  spinButton_->OnUpClick = TNotifyEvent(this, &TSbSpinEdit::SpinUpClick);
  spinButton_->OnDownClick = TNotifyEvent(this, &TSbSpinEdit::SpinDownClick);
  // The button was placed by hand and not by AddEditButton, so the margins are asked for here.
  UpdateEditMargins();
  SetText(WideString(L"0"));
}

TSbSpinEdit::~TSbSpinEdit() {
  // Cleared first, so nothing writes text into an edit that is being torn down.
  spinOptions_->TextUpdate = nullptr;
  delete spinOptions_;
}

void TSbSpinEdit::SpinUp() { spinOptions_->IncrementValue(); }
void TSbSpinEdit::SpinDown() { spinOptions_->DecrementValue(); }

void TSbSpinEdit::KeyDown(WORD& key, TShiftState shift) {
  TSbEdit::KeyDown(key, shift);
  // Tested after the inherited call, so a key handler that zeroes the key stops the step. Zeroing
  // it here keeps the edit from moving its caret as well.
  if (key == VK_UP) {
    SpinUp();
    key = 0;
  } else if (key == VK_DOWN) {
    SpinDown();
    key = 0;
  }
}

void TSbSpinEdit::KeyPress(char& key) {
  if (key == '\r') {
    // A consumed Enter does not reach the single-line edit, which would beep, nor the inherited
    // key handling.
    key = 0;
    spinOptions_->UpdateValueFromText(true);
    return;
  }
  TSbEdit::KeyPress(key);
}

void TSbSpinEdit::DoExit() {
  // The typed text is taken over before the exit handlers run, so they read the final value.
  spinOptions_->UpdateValueFromText(true);
  TSbEdit::DoExit();
}

void TSbSpinEdit::Change() {
  // With extendedAccept_ the value follows each keystroke, and does so before the change handlers
  // are told.
  if (extendedAccept_) spinOptions_->UpdateValueFromText(false);
  TSbEdit::Change();
}

bool TSbSpinEdit::DoMouseWheel(TShiftState shift, int delta, POINT pos) {
  if (TSbEdit::DoMouseWheel(shift, delta, pos)) return true;
  // Each wheel message makes one step, whatever the size of delta. The message counts as handled
  // even when the limits refuse the step.
  if (delta > 0) SpinUp();
  if (delta < 0) SpinDown();
  return true;
}

// ---- Owner-drawn list items ------------------------------------------------

namespace {

// Fires a list item's drawing event for one stage; true to paint the layer.
bool FireListItemEvent(const TSbDrawListItemEvent& event, TObject* sender, TCanvas* canvas, RECT& r, int index,
                       TOwnerDrawState state, TSbPaintStage stage) {
  bool paintDefault = true;
  // With no handler assigned paintDefault stays true and the default look is painted.
  if (event) event(sender, canvas, r, index, state, stage, paintDefault);
  return paintDefault;
}

void DrawItemText(TCanvas* canvas, const WideString& text, RECT r, UINT flags) {
  HDC dc = SbTextDC(canvas);
  // The device context is lent by the system for drawing the item, so mode and colour are put
  // back.
  const int mode = SetBkMode(dc, TRANSPARENT);
  const COLORREF color = SetTextColor(dc, ColorToRGB(canvas->Font()->Color()));
  DrawTextW(dc, text.c_str(), static_cast<int>(text.size()), &r, flags);
  SetTextColor(dc, color);
  SetBkMode(dc, mode);
}

// The hover poll timer retires through a posted message: it is never freed
// inside its own tick.
constexpr UINT kReleaseHoverTimer = WM_APP + 0x2B1;

}  // namespace

// ---- Combo box -------------------------------------------------------------

template <class List>
void TSbListLinePainter::Paint(List* list, const DRAWITEMSTRUCT* d, TOwnerDrawState state) {
  // Lends the list's canvas the device context of the message, with the list's font and colour,
  // for the length of this function.
  TCanvasOnDC onDC(static_cast<TControlCanvas*>(list->Canvas()), d->hDC, list->Font(), list->Color());
  const int index = static_cast<int>(d->itemID);
  RECT r = d->rcItem;
  // An empty list or selection field is announced with item -1; it only gets its background.
  if (index < 0 || index >= list->Items()->Count()) {
    list->Canvas()->FillRect(r);
    return;
  }
  // The background goes first and takes r by reference, so a rectangle changed there holds for the
  // item too. The clear brush then keeps the text from filling over that background.
  list->DrawItemBackground(index, r, state);
  list->Canvas()->Brush()->SetStyle(bsClear);
  list->DrawItem(index, r, state);
}

template <class List>
void TSbListLinePainter::Background(List* list, int index, RECT& r, TOwnerDrawState state) {
  TCanvas* c = list->Canvas();
  if (list->DoDrawItemBackground(c, r, index, state, pstPrePaint))
    PaintListItemBackground(c, r, (state & odSelected) != 0, true, false, (state & odFocused) != 0, false);
  // The second stage is fired even when the first one declined the default painting.
  list->DoDrawItemBackground(c, r, index, state, pstPostPaint);
}

TSbComboBox::TSbComboBox(TComponent* owner) : TUniComboBox(owner) { GetSkinManager()->RegisterControl(this); }

TSbComboBox::~TSbComboBox() {
  GetSkinManager()->UnregisterControl(this);
  // The timers have no owner, so nothing else frees them. Usually at most one of the two exists at
  // a time.
  delete hoverTimer_;
  delete retiredTimer_;
  hoverTimer_ = retiredTimer_ = nullptr;
}

void TSbComboBox::SetHotTrack(bool v) {
  if (v == hotTrack_) return;
  hotTrack_ = v;
  Invalidate();
}

void TSbComboBox::SetAutoDropDownWidth(bool v) {
  if (v == autoDropDownWidth_) return;
  autoDropDownWidth_ = v;
  UpdateDropDownWidth();
}

void TSbComboBox::SetAutoItemHeight(bool v) {
  if (v == autoItemHeight_) return;
  autoItemHeight_ = v;
  RecreateWnd();
}

int TSbComboBox::ItemHeight() {
  // A combo box whose own style is owner-drawn uses the inherited height; the others use the
  // font's height or the stored one. CreateWnd and CNMeasureItem both ask here, so their figures
  // agree.
  if (OwnerDrawStyle()) return TUniComboBox::ItemHeight();
  if (autoItemHeight_) return GetControlFontHeight(this, Font());
  return storedItemHeight_;
}

void TSbComboBox::SetItemHeight(int v) {
  if (v <= 0) return;
  if (v != storedItemHeight_) {
    storedItemHeight_ = v;
    if (!OwnerDrawStyle() && !autoItemHeight_) RecreateWnd();
  }
  TUniComboBox::SetItemHeight(v);
}

int TSbComboBox::ButtonWidth() { return Style() == csSimple ? 0 : GetSystemMetrics(SM_CXHSCROLL); }

void TSbComboBox::CreateParams(TCreateParams& params) {
  // OwnerDrawStyle only tells what the caller chose; the window is owner-drawn either way.
  // CBS_HASSTRINGS lets it go on keeping the texts itself.
  TUniComboBox::CreateParams(params);
  // The items are always drawn by the control.
  if (!(params.Style & (CBS_OWNERDRAWFIXED | CBS_OWNERDRAWVARIABLE)))
    params.Style |= CBS_OWNERDRAWFIXED | CBS_HASSTRINGS;
}

void TSbComboBox::CreateWnd() {
  TUniComboBox::CreateWnd();
  if (!OwnerDrawStyle()) {
    // The heights asked for at creation, set again should the window have
    // measured before its object was attached.
    const int h = ItemHeight();
    // Item -1 is the selection field, which gets two pixels more than a list item: a height of 16
    // gives 18 and 16.
    SendMessageW(Handle(), CB_SETITEMHEIGHT, static_cast<WPARAM>(-1), h + 2);
    SendMessageW(Handle(), CB_SETITEMHEIGHT, 0, h);
  }
  UpdateDropDownWidth();
}

void TSbComboBox::UpdateDropDownWidth() {
  if (!autoDropDownWidth_ || !HandleAllocated()) return;
  int widest = 0;
  TUniStrings* items = Items();
  for (int i = 0; i < items->Count(); ++i)
    widest = std::max<int>(widest, GetControlTextSize(this, Font(), items->Get(i)).cx);
  const int w = widest + GetSystemMetrics(SM_CXVSCROLL) + extraDropDownWidth_;
  // The list is only ever widened: a longest text of 180 with a scroll bar of 17 and no extra
  // makes 197, which is set for a box of 145 but not for one of 200.
  if (w > Width()) SendMessageW(Handle(), CB_SETDROPPEDWIDTH, static_cast<WPARAM>(w), 0);
}

void TSbComboBox::CNMeasureItem(TMessage& m) {
  if (OwnerDrawStyle()) {
    TUniComboBox::CNMeasureItem(m);
    return;
  }
  auto* mi = reinterpret_cast<MEASUREITEMSTRUCT*>(m.LParam);
  const int h = ItemHeight();
  mi->itemHeight = static_cast<UINT>(mi->itemID == static_cast<UINT>(-1) ? h + 2 : h);
  m.Result = 1;
}

void TSbComboBox::CNDrawItem(TMessage& m) {
  auto* d = reinterpret_cast<DRAWITEMSTRUCT*>(m.LParam);
  m.Result = 1;
  TOwnerDrawState state = OwnerDrawStateOf(d->itemState);
  if (d->itemState & ODS_COMBOBOXEDIT) state |= odComboBoxEdit;
  if (d->itemState & ODS_DEFAULT) state |= odDefault;
  TSbListLinePainter::Paint(this, d, state);
}

bool TSbComboBox::DoDrawItemBackground(TCanvas* canvas, RECT& r, int index, TOwnerDrawState state,
                                       TSbPaintStage stage) {
  return FireListItemEvent(OnDrawItemBackground, this, canvas, r, index, state, stage);
}

bool TSbComboBox::DoDrawItem(TCanvas* canvas, RECT& r, int index, TOwnerDrawState state, TSbPaintStage stage) {
  return FireListItemEvent(OnDrawItem, this, canvas, r, index, state, stage);
}

void TSbComboBox::DrawItemBackground(int index, RECT& r, TOwnerDrawState state) {
  TSbListLinePainter::Background(this, index, r, state);
}

void TSbComboBox::DrawItem(int index, const RECT& rect, TOwnerDrawState state) {
  TCanvas* c = Canvas();
  RECT r = rect;
  if (DoDrawItem(c, r, index, state, pstPrePaint)) {
    if (state & odDisabled) c->Font()->SetColor(clGrayText);
    RECT t = r;
    // The indent is applied to a copy, so the second drawing stage still gets the full rectangle.
    t.left += 2;
    DrawItemText(c, Items()->Get(index), t, DT_SINGLELINE | DT_VCENTER | DT_NOPREFIX);
  }
  DoDrawItem(c, r, index, state, pstPostPaint);
}

bool TSbComboBox::DoDrawBackground(TCanvas* canvas, const RECT& r, TSbPaintStage stage) {
  bool paintDefault = true;
  if (OnDrawBackground) OnDrawBackground(this, canvas, r, stage, paintDefault);
  return paintDefault;
}

void TSbComboBox::PaintFrame(HDC dc) {
  RECT wr;
  GetWindowRect(Handle(), &wr);
  // The frame is drawn in window coordinates. They match the client's, since WMNCCalcSize leaves
  // no non-client area.
  OffsetRect(&wr, -wr.left, -wr.top);
  const int bw = ButtonWidth();
  const int saved = SaveDC(dc);
  // Cuts the text area out of the clip region, so neither frame nor background can wipe out the
  // item already drawn. For 145 by 21 with a button of 17 this is {2, 2, 126, 19}.
  ExcludeClipRect(dc, 2, 2, wr.right - bw - 2, wr.bottom - 2);
  TCanvas canvas;
  canvas.SetHandle(dc);
  // Runs on each way out, the early return below included. The canvas lets go of the handle first,
  // as the device context belongs to the caller.
  auto release = ScopeExit([&] {
    canvas.SetHandle(nullptr);
    RestoreDC(dc, saved);
  });
  canvas.Brush()->SetColor(Color());
  const bool designing = (ComponentState() & csDesigning) != 0;
  const TSbSkinKind kind = Kind();
  // Nothing is painted over the system's look without a skin, nor with themes from Vista on,
  // except in a designer.
  if (DoDrawBackground(&canvas, wr, pstPrePaint) && kind != skkNone &&
      !(kind == skkThemes && IsNT6OrLater() && !designing)) {
    // With hot tracking the pointer or the focus makes the box hot; without it only an open list
    // does.
    const bool hot = designing ? false : hotTrack_ ? (pointerInside_ || Focused()) : DroppedDown();
    RECT button{wr.right - bw, wr.top + 2, wr.right, wr.bottom - 2};
    // Moves the button inside the frame: at a width of 145 and a button of 17, {128..145} becomes
    // {126..143} with a skin and {127..144} with themes.
    OffsetRect(&button, kind == skkSkin ? -2 : -1, 0);
    // A false answer ends the painting at once, without the second drawing stage.
    if (kind == skkSkin && !DrawParentBackground(this, dc, wr)) return;
    PaintSkinnedEditFrame(&canvas, wr, Enabled(), false, false, hot);
    if (Style() != csSimple) {
      // PaintComboDropButton fills with whatever brush the canvas has, so it must hold the box's
      // colour at this point.
      canvas.Brush()->SetColor(Color());
      PaintComboDropButton(&canvas, button, Enabled(), true, DroppedDown(), pointerOnButton_, hot);
    }
  }
  DoDrawBackground(&canvas, wr, pstPostPaint);
}

void TSbComboBox::WMPaint(TMessage& m) {
  TUniComboBox::WMPaint(m);
  // The inherited painting runs the caller's drawing handlers, after which the window may no
  // longer exist.
  if (!HandleAllocated()) return;
  // A device context sent with the message is the target to paint on, so the frame has to go there
  // and not to the screen.
  if (m.WParam) {
    PaintFrame(reinterpret_cast<HDC>(m.WParam));
    return;
  }
  HDC dc = GetWindowDC(Handle());
  if (!dc) return;
  auto release = ScopeExit([&] { ReleaseDC(Handle(), dc); });
  PaintFrame(dc);
}

void TSbComboBox::WMPrintClient(TMessage& m) {
  TUniComboBox::WMPrintClient(m);
  if (HandleAllocated() && m.WParam) PaintFrame(reinterpret_cast<HDC>(m.WParam));
}

// No non-client area: the frame is painted over the client's edge.
void TSbComboBox::WMNCCalcSize(TMessage& m) { m.Result = 0; }

void TSbComboBox::HotChanged() {
  if (hotTrack_ && !Focused()) Invalidate();
}

void TSbComboBox::CMMouseEnter(TMessage& m) {
  TUniComboBox::CMMouseEnter(m);
  if (m.LParam != 0 || IsDestroying() || pointerInside_ || !HandleAllocated()) return;
  pointerInside_ = true;
  HotChanged();
  // Nothing here handles the pointer's leaving; this timer polls for it eight times a second and
  // runs only while the pointer is inside.
  if (!hoverTimer_) {
    hoverTimer_ = new TTimer(nullptr);
    hoverTimer_->SetInterval(125);
    hoverTimer_->SetOnTimer(TNotifyEvent(this, &TSbComboBox::HoverTimerTick));
  }
}

void TSbComboBox::HoverTimerTick(TObject*) {
  // While the list is open the hover state is frozen, and the timer goes on until it has closed.
  if (IsDestroying() || !HandleAllocated() || DroppedDown()) return;
  POINT p{};
  GetCursorPos(&p);
  RECT wr;
  GetWindowRect(Handle(), &wr);
  const bool inside = PtInRect(&wr, p) != 0;
  if (inside != pointerInside_) {
    pointerInside_ = inside;
    HotChanged();
  }
  // The running timer is set aside and stopped, and deleted only when the posted message arrives.
  // Clearing hoverTimer_ lets the next entry create a new one, which that message does not touch.
  if (!inside && hoverTimer_) {
    delete retiredTimer_;  // an earlier one, long stopped
    retiredTimer_ = hoverTimer_;
    hoverTimer_ = nullptr;
    retiredTimer_->SetEnabled(false);
    PostMessageW(Handle(), kReleaseHoverTimer, 0, 0);
  }
}

void TSbComboBox::WndProc(TMessage& m) {
  if (m.Msg == kReleaseHoverTimer) {
    delete retiredTimer_;
    retiredTimer_ = nullptr;
    return;
  }
  TUniComboBox::WndProc(m);
}

void TSbComboBox::MouseMove(TShiftState shift, int x, int y) {
  TUniComboBox::MouseMove(shift, x, y);
  // With an open list or the focus the button keeps the look it has.
  if (DroppedDown() || Focused()) return;
  const RECT client = ClientRect();
  const RECT strip{client.right - ButtonWidth(), 0, client.right, client.bottom};
  const POINT p{x, y};
  const bool on = PtInRect(&strip, p) != 0;
  if (on != pointerOnButton_) {
    pointerOnButton_ = on;
    Invalidate();
  }
}

void TSbComboBox::DoEnter() {
  TUniComboBox::DoEnter();
  pointerInside_ = true;
  Invalidate();
}

void TSbComboBox::DoExit() {
  TUniComboBox::DoExit();
  pointerInside_ = false;
  Invalidate();
}

void TSbComboBox::CloseUp() {
  TUniComboBox::CloseUp();
  // The button's pushed look, and without hot tracking the frame's hot look, come from
  // DroppedDown, so closing the list needs a repaint.
  Invalidate();
}

// The new window is asked for by a posted message, so the old one is not destroyed while it still
// handles the font change. The recreating_ test keeps the font set during recreation from asking
// for yet another.
void TSbComboBox::CMFontChanged(TMessage& m) {
  TUniComboBox::CMFontChanged(m);
  // The item heights follow the font only in a new window.
  if (!OwnerDrawStyle() && !recreating_ && HandleAllocated()) PostMessageW(Handle(), SbComboRecreateMessage, 0, 0);
}

void TSbComboBox::CMRecreateCombo(TMessage&) {
  // An open list would be lost with its window, so the request is dropped then.
  if (recreating_ || DroppedDown()) return;
  recreating_ = true;
  auto done = ScopeExit([&] { recreating_ = false; });
  RecreateWnd();
}

void TSbComboBox::SkinChanged(TMessage&) { Invalidate(); }

// ---- List box --------------------------------------------------------------

TSbListBox::TSbListBox(TComponent* owner) : TUniListBox(owner) {
  SetStyle(lbOwnerDrawFixed);
  GetSkinManager()->RegisterControl(this);
}

TSbListBox::~TSbListBox() { GetSkinManager()->UnregisterControl(this); }

void TSbListBox::CreateParams(TCreateParams& params) {
  TUniListBox::CreateParams(params);
  // Adds owner drawing whatever style is set later, since the items are painted in CNDrawItem.
  if (!(params.Style & (LBS_OWNERDRAWFIXED | LBS_OWNERDRAWVARIABLE))) params.Style |= LBS_OWNERDRAWFIXED;
}

void TSbListBox::SetHotTrack(bool v) {
  if (v == hotTrack_) return;
  hotTrack_ = v;
  RedrawFrame();
}

void TSbListBox::RedrawFrame() {
  if (HandleAllocated()) RedrawWindow(Handle(), nullptr, nullptr, RDW_FRAME | RDW_INVALIDATE);
}

bool TSbListBox::HoverChangesFrame() { return BorderStyle() != bsNone && SkinFrameHasHotLook(); }

void TSbListBox::FocusChanged(bool focused) {
  hasFocusNow_ = focused;
  // Focus and hot look share pointerInside_, as in the edit; the frame is repainted only when the
  // flag really changes.
  if (hotTrack_ && hasFocusNow_ != pointerInside_) {
    pointerInside_ = hasFocusNow_;
    RedrawFrame();
  }
}

void TSbListBox::WMSetFocus(TMessage& m) {
  TUniListBox::WMSetFocus(m);
  FocusChanged(true);
}

void TSbListBox::WMKillFocus(TMessage& m) {
  TUniListBox::WMKillFocus(m);
  FocusChanged(false);
}

void TSbListBox::CMMouseEnter(TMessage& m) {
  TUniListBox::CMMouseEnter(m);
  if (m.LParam != 0 || !hotTrack_ || pointerInside_) return;
  pointerInside_ = true;
  if (HoverChangesFrame()) RedrawFrame();
}

void TSbListBox::CMMouseLeave(TMessage& m) {
  TUniListBox::CMMouseLeave(m);
  // A focused list stays hot when the pointer leaves; losing the focus cools it.
  if (m.LParam != 0 || !hotTrack_ || Focused() || !pointerInside_) return;
  pointerInside_ = false;
  if (HoverChangesFrame()) RedrawFrame();
}

void TSbListBox::WMNCPaint(TMessage& m) {
  // The default painting comes first because it also draws the scroll bars; the skin's border then
  // goes over the system's.
  DefaultHandler(m);
  if (BorderStyle() != bsNone && Kind() != skkNone) PaintControlBorder(this, pointerInside_, true, false);
}

void TSbListBox::SkinChanged(TMessage&) {
  RedrawFrame();
  Invalidate();
}

void TSbListBox::CNDrawItem(TMessage& m) {
  auto* d = reinterpret_cast<DRAWITEMSTRUCT*>(m.LParam);
  m.Result = 1;
  const TOwnerDrawState state = OwnerDrawStateOf(d->itemState) & ~(odComboBoxEdit | odDefault);
  TSbListLinePainter::Paint(this, d, state);
}

bool TSbListBox::DoDrawItemBackground(TCanvas* canvas, RECT& r, int index, TOwnerDrawState state,
                                      TSbPaintStage stage) {
  return FireListItemEvent(OnDrawItemBackground, this, canvas, r, index, state, stage);
}

bool TSbListBox::DoDrawItem(TCanvas* canvas, RECT& r, int index, TOwnerDrawState state, TSbPaintStage stage) {
  return FireListItemEvent(OnDrawItem, this, canvas, r, index, state, stage);
}

void TSbListBox::DrawItemBackground(int index, RECT& r, TOwnerDrawState state) {
  TSbListLinePainter::Background(this, index, r, state);
}

void TSbListBox::DrawItem(int index, const RECT& rect, TOwnerDrawState state) {
  TCanvas* c = Canvas();
  RECT r = rect;
  if (DoDrawItem(c, r, index, state, pstPrePaint)) {
    UINT flags = DT_SINGLELINE | DT_VCENTER | DT_NOPREFIX;
    if (TabWidth() > 0) {
      // Tab stops in characters: round half to even of 0.3 per dialog unit.
      const int stop = static_cast<int>(std::nearbyint(TabWidth() * 0.3));
      // DT_TABSTOP takes the tab length from bits 8 to 15 of the flags. DT_NOPREFIX lies among
      // those bits and would be read as part of the length, so it has to go.
      flags = (flags & ~DT_NOPREFIX) | DT_EXPANDTABS | DT_TABSTOP | (static_cast<UINT>(stop & 0xFF) << 8);
    }
    RECT t = r;
    t.left += 3;
    DrawItemText(c, Items()->Get(index), t, flags);
  }
  DoDrawItem(c, r, index, state, pstPostPaint);
}

}  // namespace kelnor
