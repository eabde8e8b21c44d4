// The panel that covers an inactive skinned form's client area.
#include <memory>

#include "framework/base/Guards.h"
#include "skin/form/SkinnedForm.h"

namespace kelnor {

KELNOR_IMPLEMENT(TskClientInActivePanel, TskSkinPaintPanel)

TskClientInActivePanel::TskClientInActivePanel(TComponent* owner) : TskSkinPaintPanel(owner) { SetVisible(false); }

// The panel owns its snapshot, so a panel freed while still showing releases the picture here.
TskClientInActivePanel::~TskClientInActivePanel() {
  Destroying();
  delete snapshot_;
}

void TskClientInActivePanel::Paint() {
  if (snapshot_) snapshot_->Draw(Canvas(), 0, 0);
}

void TskClientInActivePanel::HidePanel() {
  SetVisible(false);
  delete snapshot_;
  snapshot_ = nullptr;
}

// Returns before anything changes when the control has no visible area, so an earlier snapshot
// stays as it was.
void TskClientInActivePanel::ShowPanel(TWinControl* control, TskClientInActiveEffect effectType) {
  if (!control || !control->Visible() || !control->HandleAllocated()) return;
  const int w = control->ClientWidth(), h = control->ClientHeight();
  if (w <= 0 || h <= 0) return;
  // Hidden before the capture, so that the panel's old picture is not copied into the new one.
  SetVisible(false);
  SetParent(control);
  SetBounds(0, 0, w, h);
  delete snapshot_;
  snapshot_ = nullptr;
  auto picture = std::make_unique<TskBitmap>();
  picture->Allocate(w, h);
  {
    // What the screen shows of the area, read in a paint cycle of the control.
    PAINTSTRUCT ps;
    HDC dc = BeginPaint(control->Handle(), &ps);
    auto done = ScopeExit([&] { EndPaint(control->Handle(), &ps); });
    BitBlt(picture->DC(), 0, 0, w, h, dc, 0, 0, SRCCOPY);
  }
  if (effectType == spieBlur) {
    BlurBitmap(picture.get(), 3);
  } else {
    TskBitmap veil;
    veil.Allocate(w, h);
    // The control erases its background into the veil, which is then laid over the picture at 170
    // of 255, about two thirds.
    SendMessageA(control->Handle(), WM_ERASEBKGND, reinterpret_cast<WPARAM>(veil.DC()), 0);
    // GDI may batch its drawing; it has to be finished before the alpha values are written.
    GdiFlush();
    veil.HasAlpha = true;
    veil.SetAlpha(170);
    veil.DrawToBitmap(picture.get(), 0, 0);
  }
  picture->SetAlpha(255);
  picture->HasAlpha = false;
  // Until here the unique_ptr frees the picture if a step throws; from now on the panel owns it.
  snapshot_ = picture.release();
  BringToFront();
  SetVisible(true);
}

}  // namespace kelnor
