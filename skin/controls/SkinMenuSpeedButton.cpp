#include "skin/controls/SkinMenuSpeedButton.h"

#include "skin/data/SPUtils.h"

namespace kelnor {

namespace {
TskButtonMenusHook* gButtonMenusHook = nullptr;
constexpr TColor kNavyFrame = 0x800000;
constexpr TColor kPressed = static_cast<TColor>(0xB59385);  // RGB(133, 147, 181)
constexpr TColor kHot = static_cast<TColor>(0xD2BDB6);      // RGB(182, 189, 210)
}  // namespace

TskButtonMenusHook* ButtonMenusHook() { return gButtonMenusHook; }
void SetButtonMenusHook(TskButtonMenusHook* hook) { gButtonMenusHook = hook; }

KELNOR_IMPLEMENT(TskSkinMenuSpeedButton, TskSkinSpeedButton)

TskSkinMenuSpeedButton::TskSkinMenuSpeedButton(TComponent* owner) : TskSkinSpeedButton(owner) {
  SetSkinDataName("toolmenubutton");
}

void TskSkinMenuSpeedButton::SetSkinPopupMenu(TComponent* value) {
  if (skinPopupMenu_ == value) return;
  if (skinPopupMenu_) skinPopupMenu_->RemoveFreeNotification(this);
  skinPopupMenu_ = value;
  if (value) value->FreeNotification(this);
}

void TskSkinMenuSpeedButton::Notification(TComponent* component, TOperation operation) {
  TskSkinSpeedButton::Notification(component, operation);
  if (operation == opRemove && component == skinPopupMenu_) skinPopupMenu_ = nullptr;
}

void TskSkinMenuSpeedButton::SetTrackButtonMode(bool value) {
  trackButtonMode_ = value;
  Invalidate();
}

void TskSkinMenuSpeedButton::SetTrackPosition(TskTrackPosition value) {
  trackPosition_ = value;
  Invalidate();
}

void TskSkinMenuSpeedButton::SetNewStyle(bool value) {
  newStyle_ = value;
  if (value) SetSkinDataName("resizetoolbutton");
  Invalidate();
}

RECT TskSkinMenuSpeedButton::TrackRect() const {
  if (newStyle_ && trackPosition_ == sptpBottom) return RECT{0, Height() - kTrackSize, Width(), Height()};
  return RECT{Width() - kTrackSize, 0, Width(), Height()};
}

void TskSkinMenuSpeedButton::MouseDown(TMouseButton button, TShiftState shift, int x, int y) {
  const RECT strip = TrackRect();
  // The strip's edges count as inside.
  const bool inStrip = x >= strip.left && x <= strip.right && y >= strip.top && y <= strip.bottom;
  if (button == mbLeft && Enabled() && (skinPopupMenu_ || SkinImagesMenu()) && (!trackButtonMode_ || inStrip)) {
    trackMenuShown_ = true;
    if (!Down()) SetDown(true);
    OpenMenus();
    return;
  }
  TskSkinSpeedButton::MouseDown(button, shift, x, y);
}

void TskSkinMenuSpeedButton::MouseUp(TMouseButton button, TShiftState shift, int x, int y) {
  // The press that opened the menu has no release of its own.
  if (trackMenuShown_) return;
  TskSkinSpeedButton::MouseUp(button, shift, x, y);
}

void TskSkinMenuSpeedButton::OpenMenus() {
  POINT tl{0, 0};
  if (Parent() && Parent()->HandleAllocated()) {
    tl = POINT{Left(), Top()};
    ::ClientToScreen(Parent()->Handle(), &tl);
  }
  const RECT r{tl.x, tl.y, tl.x + Width(), tl.y + Height()};
  TskButtonMenusHook* hook = ButtonMenusHook();
  if (skinPopupMenu_) {
    if (OnShowTrackMenu) OnShowTrackMenu(this);
    if (hook) hook->PopupSkinMenu(skinPopupMenu_, this, r);
  }
  if (SkinImagesMenu()) {
    if (OnShowTrackMenu) OnShowTrackMenu(this);
    if (hook) hook->PopupImagesMenu(SkinImagesMenu(), this, r, TNotifyEvent(this, &TskSkinMenuSpeedButton::HideTrackMenu));
  }
}

void TskSkinMenuSpeedButton::HideTrackMenu(TObject*) {
  if (!trackMenuShown_) return;
  trackMenuShown_ = false;
  SetDown(false);
  if (OnHideTrackMenu && !TearingDown()) OnHideTrackMenu(this);
  Invalidate();
}

void TskSkinMenuSpeedButton::WMCloseSkinMenu(TMessage&) { HideTrackMenu(); }

void TskSkinMenuSpeedButton::CreateControlDefaultImage(TBitmap* bitmap) {
  TskSkinSpeedButton::CreateControlDefaultImage(bitmap);
  TCanvas* c = bitmap->Canvas();
  const RECT strip = TrackRect();
  const bool hot = MouseInControl();
  if (trackButtonMode_) {
    // The strip framed and filled on its own.
    TColor frame = clBtnShadow, fill = clBtnFace;
    if (trackMenuShown_ || (Down() && hot))
      frame = kNavyFrame, fill = kPressed;
    else if (hot)
      frame = kNavyFrame, fill = kHot;
    c->Brush()->SetStyle(bsSolid);
    c->Brush()->SetColor(fill);
    c->FillRect(strip);
    c->Brush()->SetColor(frame);
    c->FrameRect(strip);
  }
  const int shift = (Down() && hot) || trackMenuShown_ ? (newStyle_ ? 0 : 2) : 0;
  RECT arrow = strip;
  OffsetRect(&arrow, shift, shift);
  DrawArrow(c, arrow, clBtnText, 4);
}

}  // namespace kelnor
