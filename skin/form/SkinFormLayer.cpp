// The skinned form's side of its layered border: when the border is used,
// and how the owner's messages and skin changes drive it.
#include <vector>

#include "skin/data/SPUtils.h"
#include "skin/form/SkinLayerBorder.h"
#include "skin/form/SkinnedForm.h"

namespace kelnor {

namespace {

// The Tag of a form that sits in the notification area.
constexpr intptr_t kInTrayTag = -10000;

}  // namespace

// Tells whether the border may be used, not whether it is on screen: that is
// layerBorder_->Shown(), and callers often need both. A missing skin or a missing owner gives
// false, so a true result also means owner_ can be read.
bool TskSkinnedForm::LayeredBordersActive() {
  TskSkinData* d = NonEmptySkin();
  if (!d || !d->ShowLayeredBorders() || !owner_) return false;
  // The index must name a picture the skin holds: with 3 pictures 0 to 2 pass, while -1 or 3 means
  // no border.
  const int picture = d->LayerFrame->PictureIndex;
  if (picture < 0 || picture >= d->ActivePictures->Count()) return false;
  if (!IsWindows2000OrLater() || !skinnableFrame_) return false;
  if (owner_->BorderStyle() == bsNone && supportNCArea_) return false;
  if (owner_->FormStyle() == fsMDIChild) return false;
  return !layerBorderSuspended_;
}

// The order of the two tests matters: skinData_ is read only once LayeredBordersActive has found a
// skin to use.
bool TskSkinnedForm::FullLayerFrame() { return LayeredBordersActive() && skinData_->LayerFrame->FullBorder; }

// Asks the border as it stands now, where FullLayerFrame asks what skin and form allow. The two
// differ, for example, before a permitted border has been shown.
bool TskSkinnedForm::LayerFullBorderShown() {
  return layerBorder_ && layerBorder_->Shown() && layerBorder_->FullBorder();
}

// A minimized form counts only when it is not the application's main form; a rolled up form counts
// in either case.
bool TskSkinnedForm::LayerShowsRolledFrame() {
  TskSkinData* d = NonEmptySkin();
  if (!d || !d->LayerFrame->FullBorder || !owner_) return false;
  TCustomForm* main = Application ? Application->MainForm() : nullptr;
  return rollUpState_ || (windowState_ == wsMinimizedState && main != owner_);
}

// The flag is cleared first, so a missing icon or a failed call leaves it false.
void TskSkinnedForm::CheckIconAlpha() {
  iconHasAlpha_ = false;
  if (!owner_ || !owner_->Icon() || owner_->Icon()->Empty()) return;
  ICONINFO info{};
  // GetIconInfo hands over copies of both bitmaps, which the caller must delete. Every path after
  // this call has to reach the two DeleteObject lines at the end.
  if (!GetIconInfo(owner_->Icon()->Handle(), &info)) return;
  BITMAP bm{};
  // A monochrome icon has no colour bitmap, and only 32 bits a pixel leave room for alpha.
  if (info.hbmColor && GetObject(info.hbmColor, sizeof bm, &bm) && bm.bmBitsPixel == 32 && bm.bmWidth > 0 &&
      bm.bmHeight > 0) {
    BITMAPINFO bi{};
    bi.bmiHeader.biSize = sizeof bi.bmiHeader;
    bi.bmiHeader.biWidth = bm.bmWidth;
    bi.bmiHeader.biHeight = bm.bmHeight;
    bi.bmiHeader.biPlanes = 1;
    bi.bmiHeader.biBitCount = 32;
    bi.bmiHeader.biCompression = BI_RGB;
    // Rows of 32-bit pixels need no padding, so width times height is enough: 1024 entries for a
    // 32 by 32 icon. The cast widens the first factor before the multiplication.
    std::vector<uint32_t> pixels(static_cast<size_t>(bm.bmWidth) * bm.bmHeight);
    HDC dc = GetDC(nullptr);
    if (GetDIBits(dc, info.hbmColor, 0, static_cast<UINT>(bm.bmHeight), pixels.data(), &bi, DIB_RGB_COLORS))
      for (uint32_t p : pixels)
        if (p >> 24) {
          iconHasAlpha_ = true;
          break;
        }
    ReleaseDC(nullptr, dc);
  }
  if (info.hbmColor) DeleteObject(info.hbmColor);
  if (info.hbmMask) DeleteObject(info.hbmMask);
}

// Keeps the outer rectangle, with a shown full border counted in, so that RestoreLayerBounds can
// fit the window into the same space under another border. A form from 100 to 500 with side zones
// of 8 is saved as 92 to 508.
void TskSkinnedForm::SaveLayerBounds() {
  if (!owner_) return;
  layerSavedBounds_ = owner_->BoundsRect();
  layerSavedKind_ = lsbPlain;
  if (layerBorder_->LayerFrame() && layerBorder_->Shown() && layerBorder_->FullBorder()) {
    layerSavedBounds_.left -= layerBorder_->ZoneLeft();
    layerSavedBounds_.top -= layerBorder_->ZoneTop();
    layerSavedBounds_.right += layerBorder_->ZoneRight();
    layerSavedBounds_.bottom += layerBorder_->ZoneBottom();
    layerSavedKind_ = lsbWithBorder;
  }
}

// The saved kind is used up before anything moves, so a second call without a new save changes
// nothing.
void TskSkinnedForm::RestoreLayerBounds() {
  const auto kind = layerSavedKind_;
  layerSavedKind_ = lsbNone;
  if (!owner_ || kind == lsbNone) return;
  RECT r = layerSavedBounds_;
  // The new border must fit inside the saved rectangle, so the window shrinks by the new zones.
  // With 92 to 508 saved and side zones of 12 it goes from 104 to 496. Bounds saved without a
  // border are treated the same way.
  if (FullLayerFrame() && layerBorder_->Shown()) {
    r.left += layerBorder_->ZoneLeft();
    r.top += layerBorder_->ZoneTop();
    r.right -= layerBorder_->ZoneRight();
    r.bottom -= layerBorder_->ZoneBottom();
    owner_->SetBoundsRect(r);
  } else if (kind == lsbWithBorder) {
    // A rolled up form keeps only its minimum height, whatever height was saved.
    if (rollUpState_) r.bottom = r.top + GetMinHeight();
    owner_->SetBoundsRect(r);
  }
}

// SaveLayerBounds counts the zones only while the border is shown, so the bounds have to be saved
// before this hides it.
void TskSkinnedForm::LayerBeforeSkinChange() {
  if (layerBorder_->Shown()) layerBorder_->Hide();
}

// The border gets the new skin, or null when the frame is not skinned. Both ways out restore the
// bounds, and the show comes before the restore because RestoreLayerBounds takes off the zones of
// a shown border only.
void TskSkinnedForm::LayerAfterSkinChange() {
  layerBorder_->AssignSkinData(skinned_ && skinnableFrame_ ? NonEmptySkin() : nullptr, owner_);
  if (!LayeredBordersActive() || !owner_->HandleAllocated() || !IsWindowVisible(owner_->Handle())) {
    RestoreLayerBounds();
    return;
  }
  layerBorder_->SetBorderActive(IsFormActive(), false);
  layerBorder_->ShowForForm();
  layerBorder_->Refresh();
  RestoreLayerBounds();
}

// Only the three non-client messages can set handled here. The other cases do their work and leave
// the message to go on.
void TskSkinnedForm::LayerBeforeMessage(TMessage& m, bool& handled) {
  switch (m.Msg) {
    case WM_NCCALCSIZE: {
      if (!skinnableFrame_ || !supportNCArea_ || owner_->BorderStyle() == bsNone || !FullLayerFrame()) return;
      // The border windows are the frame: the whole window is client.
      handled = true;
      // LParam points to a RECT or to NCCALCSIZE_PARAMS, depending on WParam. The latter begins
      // with the proposed window rectangle, so one cast serves both.
      const auto* r = reinterpret_cast<const RECT*>(m.LParam);
      NewWidth = r->right - r->left;
      NewHeight = r->bottom - r->top;
      if (skinData_->FormInfo && !IsNullRect(skinData_->FormInfo->ClientRect)) CalcFrameGeometry();
      m.Result = 1;
      return;
    }
    case WM_NCHITTEST:
      if (!skinnableFrame_ || !supportNCArea_ || !LayerFullBorderShown()) return;
      handled = true;
      m.Result = HTCLIENT;
      return;
    case WM_NCPAINT:
      if (!skinnableFrame_ || !supportNCArea_ || !skinned_ || owner_->BorderStyle() == bsNone || !FullLayerFrame())
        return;
      handled = true;
      m.Result = 1;
      return;
    case WM_BEFORECHANGESKINDATA:
      // The message names the skin data about to change, and a change to another form's skin must
      // not overwrite the saved bounds.
      if (skinData_ && reinterpret_cast<TskSkinData*>(m.WParam) == skinData_) SaveLayerBounds();
      return;
    case WM_UPDATELAYEREDBORDERS:
      // Saved while the old border state still stands, since both branches below change it.
      SaveLayerBounds();
      if (LayeredBordersActive()) {
        if (owner_->HandleAllocated() && IsWindowVisible(owner_->Handle()) && !layerBorder_->Shown()) {
          SwitchDwmTransitionsOff();
          layerBorder_->SetBorderActive(formActive_, false);
          // The frame changes with the border: a full border makes the whole window client.
          SetWindowPos(owner_->Handle(), nullptr, 0, 0, 0, 0,
                       SWP_FRAMECHANGED | SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
          layerBorder_->ShowForForm();
          RestoreLayerBounds();
        }
      } else if (layerBorder_->Shown()) {
        // A border that blurred what lies behind it had the frame made for it.
        const TskDataSkinLayerFrame* frame = layerBorder_->LayerFrame();
        // Worked out before Hide, so that it describes the border that was on screen. A mask index
        // of -1 means no blur.
        const bool blurred = layerBorder_->BlurAvailable() && skinData_ && skinData_->AeroBlurEnabled() && frame &&
                             frame->BlurMaskPictureIndex != -1;
        layerBorder_->Hide();
        SetWindowPos(owner_->Handle(), nullptr, 0, 0, 0, 0,
                     SWP_FRAMECHANGED | SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
        RestoreLayerBounds();
        // The flag makes sure that transitions are switched on again only where they had been
        // switched off.
        if (dwmTransitionsOff_) {
          SetDwmTransitions(owner_->Handle(), true);
          dwmTransitionsOff_ = false;
        }
        if (blurred)
          ChangeSkinData();
        else if (skinned_ && supportNCArea_)
          // The frame's own objects take their places in the frame again.
          UpdateFrameLayout(true);
      }
      // Bounds that neither branch used must not be applied by a later restore.
      layerSavedKind_ = lsbNone;
      return;
    case WM_UPDATEAEROBLUR:
      if (LayeredBordersActive() && layerBorder_->Shown()) {
        layerBorder_->Hide();
        layerBorder_->ShowForForm();
      }
      return;
    case WM_SKINLAYERSUSPEND: layerBorderSuspended_ = true; return;
    case WM_SKINLAYERRESUME:
      if (!layerBorderSuspended_) return;
      // Cleared before LayeredBordersActive is asked, which would otherwise still answer false.
      layerBorderSuspended_ = false;
      if (((owner_->HandleAllocated() && IsWindowVisible(owner_->Handle())) || owner_->Tag() == kInTrayTag) &&
          LayeredBordersActive()) {
        // The copy shares the flag and outlives this component, so it can be read after the
        // messages have run. It must be tested before owner_ or any other member.
        const std::shared_ptr<bool> alive = alive_;
        if (Application) Application->ProcessMessages();
        if (!*alive || owner_->IsDestroying()) return;
        layerBorder_->SetBorderActive(true, false);
        layerBorder_->ShowAnimated();
      }
      return;
    default: return;
  }
}

void TskSkinnedForm::LayerAfterMessage(TMessage& m) {
  if (!layerBorder_ || !owner_ || owner_->IsDestroying()) return;
  switch (m.Msg) {
    case WM_SHOWWINDOW:
      if (!m.WParam) {
        layerBorder_->Hide();
      } else if (skinnableFrame_ && !layerBorder_->Shown() && (owner_->Visible() || owner_->Tag() == kInTrayTag) &&
                 LayeredBordersActive()) {
        // The form paints what is waiting first, so that the border does
        // not stand around an empty window. The form, and this component
        // with it, may have gone while the messages ran (a release that
        // was waiting).
        const std::shared_ptr<bool> alive = alive_;
        if (Application) Application->ProcessMessages();
        // Everything checked above may have changed while messages ran: the border may be up
        // already or the form hidden again.
        if (!*alive || owner_->IsDestroying() || layerBorder_->Shown() || !owner_->Visible()) return;
        layerBorder_->SetBorderActive(true, false);
        layerBorder_->ShowForForm();
      }
      return;
    case WM_WINDOWPOSCHANGED: {
      const auto* wp = reinterpret_cast<const WINDOWPOS*>(m.LParam);
      // A change of size alone carries SWP_NOMOVE and its x and y mean nothing, so the border is
      // not moved by them.
      if (layerBorder_->Shown() && !LayerSizing && !(wp->flags & SWP_NOMOVE)) layerBorder_->MoveTo(wp->x, wp->y);
      return;
    }
    case WM_SIZE:
      if (m.WParam == SIZE_MINIMIZED) {
        // The system minimized the form: the border goes and comes back with it.
        if (layerBorder_->Shown()) {
          layerBorder_->Hide();
          // Set only when a border was really taken down, so that restoring the form does not
          // bring up one that was not there before.
          layerHiddenByMinimize_ = true;
        }
      } else if (layerBorder_->Shown()) {
        layerBorder_->UpdateForForm();
      } else if (layerHiddenByMinimize_ && LayeredBordersActive() && IsWindowVisible(owner_->Handle())) {
        layerHiddenByMinimize_ = false;
        layerBorder_->ShowForForm();
      }
      return;
    case WM_NCACTIVATE:
      LayerSizing = false;
      // A hidden window cannot keep a border, except a form in the notification area, whose border
      // is left as it is.
      if (owner_->HandleAllocated() && IsWindowVisible(owner_->Handle()))
        layerBorder_->SetBorderActive(m.WParam != 0, true);
      else if (owner_->Tag() != kInTrayTag)
        layerBorder_->Hide();
      return;
    case WM_EXITSIZEMOVE:
    case WM_SETTEXT:
      // A full border carries the caption: its text is drawn there.
      if (layerBorder_->Shown()) layerBorder_->UpdateForForm();
      return;
    case WM_DESTROY: layerBorder_->Hide(); return;
    default: return;
  }
}

}  // namespace kelnor
