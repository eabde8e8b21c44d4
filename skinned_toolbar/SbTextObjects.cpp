#include "skinned_toolbar/SbTextObjects.h"

#include "framework/base/SysUtils.h"
#include "framework/ui/ImgList.h"
#include "skinned_toolbar/SbSkinManager.h"

namespace kelnor {

KELNOR_IMPLEMENT_SIMPLE(TSbTextObject, TSbCustomControl)
KELNOR_IMPLEMENT_SIMPLE(TSbCustomLabel, TSbTextObject)
KELNOR_IMPLEMENT_SIMPLE(TSbLabel, TSbCustomLabel)
KELNOR_IMPLEMENT_SIMPLE(TSbButtonControl, TSbTextObject)
KELNOR_IMPLEMENT_SIMPLE(TSbCustomCheckButton, TSbButtonControl)
KELNOR_IMPLEMENT_SIMPLE(TSbCustomCheckBox, TSbCustomCheckButton)
KELNOR_IMPLEMENT_SIMPLE(TSbCheckBox, TSbCustomCheckBox)
KELNOR_IMPLEMENT_SIMPLE(TSbCustomRadioButton, TSbCustomCheckButton)
KELNOR_IMPLEMENT_SIMPLE(TSbRadioButton, TSbCustomRadioButton)
KELNOR_IMPLEMENT_SIMPLE(TSbCustomButton, TSbButtonControl)
KELNOR_IMPLEMENT_SIMPLE(TSbButton, TSbCustomButton)
KELNOR_IMPLEMENT_SIMPLE(TSbCustomSpeedButton, TSbCustomButton)
KELNOR_IMPLEMENT_SIMPLE(TSbSpeedButton, TSbCustomSpeedButton)

// ---- Text object -----------------------------------------------------------

TSbTextObject::TSbTextObject(TComponent* owner) : TSbCustomControl(owner) {
  controlStyle_ &= ~(csAcceptsControls | csOpaque);
  controlStyle_ |= csClickEvents | csDoubleClicks;
  SetParentColor(true);
  SetTabStop(true);
  SetBounds(Left(), Top(), 100, 17);
  autoSize_ = true;
  GetSkinManager()->RegisterControl(this);
}

TSbTextObject::~TSbTextObject() { GetSkinManager()->UnregisterControl(this); }

void TSbTextObject::SetAlignment(TAlignment v) {
  if (alignment_ == v) return;
  alignment_ = v;
  Invalidate();
}

void TSbTextObject::SetImages(TCustomImageList* v) {
  if (images_ == v) return;
  if (images_) images_->RemoveFreeNotification(this);
  images_ = v;
  if (images_) images_->FreeNotification(this);
  Invalidate();
}

void TSbTextObject::SetImageIndex(int v) {
  if (imageIndex_ == v) return;
  imageIndex_ = v;
  Invalidate();
}

void TSbTextObject::SetShowAccelChar(bool v) {
  if (showAccelChar_ == v) return;
  showAccelChar_ = v;
  Invalidate();
}

void TSbTextObject::SetAutoSize(bool v) {
  TSbCustomControl::SetAutoSize(v);
  if (v) AdjustSize();
}

void TSbTextObject::Notification(TComponent* c, TOperation op) {
  TSbCustomControl::Notification(c, op);
  if (op == opRemove && c == images_) images_ = nullptr;
}

void TSbTextObject::SetCheckedValue(bool v) {
  if (checked_ == v) return;
  checked_ = v;
  Invalidate();
}

void TSbTextObject::CaptionChanged() {
  if (autoSize_) AdjustSize();
  Invalidate();
}

bool TSbTextObject::CanAutoSize(int& newWidth, int& newHeight) {
  HDC dc = GetDC(nullptr);
  HGDIOBJ old = SelectObject(dc, Font()->Handle());
  RECT r{0, 0, 0, 0};
  WideString text = WideCaption();
  if (text.empty()) text = L" ";
  DrawTextW(dc, text.c_str(), static_cast<int>(text.size()), &r, DT_CALCRECT | DT_SINGLELINE);
  SelectObject(dc, old);
  ReleaseDC(nullptr, dc);
  SIZE g = GetGlyphSize();
  newWidth = r.right + (g.cx ? g.cx + 4 : 0);
  newHeight = std::max<int>(r.bottom, g.cy);
  return true;
}

void TSbTextObject::Paint() {
  TCanvas* c = Canvas();
  RECT r = ClientRect();
  bool def = true;
  if (OnDraw) OnDraw(this, c, r, pstPrePaint, def);
  if (def) {
    c->Brush()->SetColor(SbBackColor(this));
    c->FillRect(r);
    RECT textRect = r;
    DrawFrame(c, textRect);
    if (images_ && imageIndex_ >= 0) {
      images_->Draw(c, textRect.left + 2, textRect.top + (textRect.bottom - textRect.top - images_->Height()) / 2,
                    imageIndex_, Enabled());
      textRect.left += images_->Width() + 4;
    }
    if (IsPushed()) OffsetRect(&textRect, 1, 1);
    c->SetFont(Font());
    HDC dc = SbTextDC(c);
    SetBkMode(dc, TRANSPARENT);
    SetTextColor(dc, Enabled() ? ColorToRGB(Font()->Color()) : GetSysColor(COLOR_GRAYTEXT));
    UINT fmt = DT_SINGLELINE | DT_VCENTER | (showAccelChar_ ? 0 : DT_NOPREFIX);
    fmt |= alignment_ == taCenter ? DT_CENTER : alignment_ == taRightJustify ? DT_RIGHT : DT_LEFT;
    const WideString caption = WideCaption();
    DrawTextW(dc, caption.c_str(), static_cast<int>(caption.size()), &textRect, fmt);
  }
  if (OnDraw) OnDraw(this, c, r, pstPostPaint, def);
}

void TSbTextObject::MouseDown(TMouseButton button, TShiftState shift, int x, int y) {
  if (button == mbLeft && Enabled()) {
    pushed_ = true;
    pointerInside_ = true;
    if (CanFocus() && TabStop()) SetFocus();
    Invalidate();
  }
  TSbCustomControl::MouseDown(button, shift, x, y);
}

void TSbTextObject::MouseUp(TMouseButton button, TShiftState shift, int x, int y) {
  bool wasPushed = pushed_;
  pushed_ = false;
  Invalidate();
  TSbCustomControl::MouseUp(button, shift, x, y);
  (void)wasPushed;
}

void TSbTextObject::KeyDown(WORD& key, TShiftState shift) {
  if (key == VK_SPACE && spacePresses_) {
    pushed_ = true;
    Invalidate();
  }
  TSbCustomControl::KeyDown(key, shift);
}

void TSbTextObject::KeyUp(WORD& key, TShiftState shift) {
  if (key == VK_SPACE && spacePresses_ && pushed_) {
    pushed_ = false;
    Invalidate();
    Click();
  }
  TSbCustomControl::KeyUp(key, shift);
}

// ---- Label -----------------------------------------------------------------

TSbCustomLabel::TSbCustomLabel(TComponent* owner) : TSbTextObject(owner) { SetTabStop(false); }

void TSbCustomLabel::SetFocusControl(TWinControl* c) {
  if (focusControl_ == c) return;
  if (focusControl_) focusControl_->RemoveFreeNotification(this);
  focusControl_ = c;
  if (focusControl_) focusControl_->FreeNotification(this);
}

void TSbCustomLabel::Notification(TComponent* c, TOperation op) {
  TSbTextObject::Notification(c, op);
  if (op == opRemove && c == focusControl_) focusControl_ = nullptr;
}

// ---- Buttons ---------------------------------------------------------------

TSbButtonControl::TSbButtonControl(TComponent* owner) : TSbTextObject(owner) { controlStyle_ &= ~csDoubleClicks; }

void TSbButtonControl::SetCheckedValue(bool v) {
  if (GetChecked() == v) return;
  TSbTextObject::SetCheckedValue(v);
  // Checking one of an exclusive group unchecks the others of the parent.
  if (v && IsExclusive() && Parent()) {
    for (int i = 0; i < Parent()->ControlCount(); ++i) {
      auto* b = dynamic_cast<TSbButtonControl*>(Parent()->Controls(i));
      if (b && b != this && b->ClassType() == ClassType() && b->groupIndex_ == groupIndex_ && b->IsExclusive())
        b->SetCheckedValue(false);
    }
  }
}

TSbCustomCheckButton::TSbCustomCheckButton(TComponent* owner) : TSbButtonControl(owner) {}

TSbCustomCheckBox::TSbCustomCheckBox(TComponent* owner) : TSbCustomCheckButton(owner) { spacePresses_ = true; }

void TSbCustomCheckBox::SetState(TCheckBoxState v) {
  if (state_ == v) return;
  state_ = v;
  Invalidate();
}

void TSbCustomCheckBox::Toggle() {
  switch (state_) {
    case cbUnchecked: SetState(allowGrayed_ ? cbGrayed : cbChecked); break;
    case cbChecked: SetState(cbUnchecked); break;
    case cbGrayed: SetState(cbChecked); break;
  }
}

void TSbCustomCheckBox::Click() {
  Toggle();
  TSbCustomCheckButton::Click();
}

void TSbCustomCheckBox::DrawFrame(TCanvas* canvas, RECT& textRect) {
  RECT g{textRect.left, (textRect.top + textRect.bottom - 13) / 2, textRect.left + 13,
         (textRect.top + textRect.bottom - 13) / 2 + 13};
  UINT st = DFCS_BUTTONCHECK | (state_ != cbUnchecked ? DFCS_CHECKED : 0) | (Enabled() ? 0 : DFCS_INACTIVE);
  if (state_ == cbGrayed) st = DFCS_BUTTON3STATE | DFCS_CHECKED;
  DrawFrameControl(canvas->Handle(), &g, DFC_BUTTON, st);
  textRect.left += 17;
}

TSbCustomRadioButton::TSbCustomRadioButton(TComponent* owner) : TSbCustomCheckButton(owner) {
  controlStyle_ |= csDoubleClicks;
  SetTabStop(false);
}

void TSbCustomRadioButton::Toggle() { SetChecked(true); }

void TSbCustomRadioButton::Click() {
  Toggle();
  TSbCustomCheckButton::Click();
}

void TSbCustomRadioButton::DrawFrame(TCanvas* canvas, RECT& textRect) {
  RECT g{textRect.left, (textRect.top + textRect.bottom - 13) / 2, textRect.left + 13,
         (textRect.top + textRect.bottom - 13) / 2 + 13};
  DrawFrameControl(canvas->Handle(), &g, DFC_BUTTON,
                   DFCS_BUTTONRADIO | (Checked() ? DFCS_CHECKED : 0) | (Enabled() ? 0 : DFCS_INACTIVE));
  textRect.left += 17;
}

TSbCustomButton::TSbCustomButton(TComponent* owner) : TSbButtonControl(owner) {
  spacePresses_ = true;
  alignment_ = taCenter;
  autoSize_ = false;
  SetBounds(Left(), Top(), 75, 25);
}

void TSbCustomButton::SetFlat(bool v) {
  if (flat_ == v) return;
  flat_ = v;
  Invalidate();
}

void TSbCustomButton::Click() {
  if (modalResult_ != mrNone)
    if (TCustomForm* f = GetParentForm(this)) f->SetModalResult(modalResult_);
  TSbButtonControl::Click();
}

void TSbCustomButton::DrawFrame(TCanvas* canvas, RECT& textRect) {
  RECT r = textRect;
  bool down = IsPushed() || checked_;
  if (!flat_ || down)
    DrawFrameControl(canvas->Handle(), &r, DFC_BUTTON,
                     DFCS_BUTTONPUSH | (down ? DFCS_PUSHED : 0) | (Enabled() ? 0 : DFCS_INACTIVE));
  InflateRect(&textRect, -4, -2);
}

TSbCustomSpeedButton::TSbCustomSpeedButton(TComponent* owner) : TSbCustomButton(owner) {
  SetTabStop(false);
  SetBounds(Left(), Top(), 22, 23);
}

void TSbCustomSpeedButton::Click() {
  // A grouped speed button stays down; AllowAllUp lets a click raise it.
  if (groupIndex_ != 0) {
    if (!checked_)
      SetChecked(true);
    else if (allowAllUp_)
      SetChecked(false);
  }
  TSbCustomButton::Click();
}

}  // namespace kelnor
