// The skinned form without a non-client frame: the frame is part of the
// client area. The whole window is painted from the skin picture, the
// client hit test gives the system its sizing borders and size grip, the
// client mouse messages reach the frame's objects and drag the form, a
// roll-up shrinks the form to the roll-up picture with its controls hidden,
// and the cursor follows the skin.
#include <windowsx.h>

#include <algorithm>

#include "framework/base/FreedWatch.h"
#include "framework/base/Guards.h"
#include "skin/data/SPUtils.h"
#include "skin/form/SkinObjects.h"
#include "skin/form/SkinnedForm.h"

namespace kelnor {

namespace {

enum { kLT, kRT, kLB, kRB };

bool InRect(const RECT& r, POINT p) { return PtInRect(&r, p) != 0; }

bool HasPicture(TBitmap* b) { return b && !b->Empty() && b->Width() > 0 && b->Height() > 0; }

}  // namespace

void TskSkinnedForm::SetSupportNCArea(bool value) {
  if (supportNCArea_ == value) return;
  supportNCArea_ = value;
  if ((ComponentState() & csDesigning) && !value && owner_) owner_->SetBorderStyle(bsNone);
  // The client area is the whole window without the frame area, and the
  // frame area comes back with it: the system asks for the client size again.
  if (ComponentState() & (csDesigning | csLoading)) return;
  if (owner_ && owner_->HandleAllocated())
    SetWindowPos(owner_->Handle(), nullptr, 0, 0, 0, 0,
                 SWP_FRAMECHANGED | SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
  // The objects are laid out and painted another way now.
  if (skinData_) ChangeSkinData();
}

// ---- Applying a skin ------------------------------------------------------------------------

void TskSkinnedForm::RemoveWindowRegion() {
  if (!windowRegion_ || !owner_ || !owner_->HandleAllocated()) return;
  // The system frees the region it was given.
  SetWindowRgn(owner_->Handle(), nullptr, TRUE);
  windowRegion_ = nullptr;
}

void TskSkinnedForm::ChangeSkinDataWithoutFrame() {
  TskSkinData* d = NonEmptySkin();
  if (!d || !HasPicture(d->Picture)) {
    // Without a skin nothing could unroll the form again or give it its
    // rectangular shape back: both are done now.
    ClearObjects();
    if (rollUpState_) {
      rollUpState_ = false;
      ShowHiddenControls();
      owner_->SetBounds(owner_->Left(), owner_->Top(), widthBeforeRollUp_ > 0 ? widthBeforeRollUp_ : owner_->Width(),
                        heightBeforeRollUp_ > 0 ? heightBeforeRollUp_ : owner_->Height());
      if (OnChangeRollUpState) {
        // The handler may free the form, and this with it.
        const TFreedWatch self{this};
        OnChangeRollUpState(this);
        if (self.Freed()) return;
      }
    }
    RemoveWindowRegion();
    if (owner_->HandleAllocated()) InvalidateRect(owner_->Handle(), nullptr, TRUE);
    return;
  }
  bool rollUpEnded = false;
  if (rollUpState_ && !HasPicture(d->RollUpPicture)) {
    rollUpState_ = false;
    rollUpEnded = true;
    UnrollWithoutFrame();
  }
  if (!rollUpState_) FitClientToPicture();
  CreateSkinObjects();
  UpdateObjectsFromBorderIcons();
  NewWidth = owner_->Width();
  NewHeight = owner_->Height();
  if (!rollUpEnded && rollUpState_) RollUpWithoutFrame();
  if (OnChangeSkinData) {
    const TFreedWatch self{this};
    OnChangeSkinData(this);
    if (self.Freed()) return;
  }
  const bool stretch = IsStretchableFrame();
  const bool pictureSize =
      owner_->ClientWidth() == d->Picture->Width() && owner_->ClientHeight() == d->Picture->Height();
  if (!rollUpState_ && (stretch || pictureSize)) UpdateFrameLayout(stretch);
  CalcFrameGeometry();
  LayoutObjects();
  if (rollUpState_) LayoutRollUpObjects();
  RegisterAreaControls();
  PlaceAreaControls();
  UpdateCaptionActivity(true);
  hoverTimer_->Start(50);
}

void TskSkinnedForm::FitClientToPicture() {
  TskSkinData* d = NonEmptySkin();
  if (!owner_ || !d || !HasPicture(d->Picture)) return;
  const int pw = d->Picture->Width(), ph = d->Picture->Height();
  if (IsStretchableFrame()) {
    if (MinWidth > 0 && MinHeight > 0) return;
    const int w = std::max(owner_->ClientWidth(), pw), h = std::max(owner_->ClientHeight(), ph);
    if (w != owner_->ClientWidth() || h != owner_->ClientHeight()) owner_->SetClientSize(w, h);
  } else {
    if (owner_->ClientWidth() != pw || owner_->ClientHeight() != ph) owner_->SetClientSize(pw, ph);
    Sizeable = false;
  }
}

void TskSkinnedForm::UpdateCaptionText() {
  if (!NonEmptySkin() || !owner_) return;
  for (TskActiveSkinObject* o : objects_)
    if (auto* c = dynamic_cast<TskSkinCaptionObject*>(o); c && c->UseFormCaption) c->SetCaptionText(owner_->WideCaption());
}

// ---- Painting ------------------------------------------------------------------------------

void TskSkinnedForm::PaintWholeForm(HDC dc) {
  if (!dc || !owner_) return;
  RECT client{0, 0, owner_->ClientWidth(), owner_->ClientHeight()};
  if (owner_->HandleAllocated()) GetClientRect(owner_->Handle(), &client);
  TCanvas target;
  target.SetHandle(dc);
  auto release = ScopeExit([&] { target.SetHandle(nullptr); });
  TskSkinData* d = NonEmptySkin();
  if (!d || !HasPicture(d->Picture)) {
    target.Brush()->SetColor(clBtnFace);
    target.Pen()->SetColor(clBlack);
    target.Rectangle(client);
    return;
  }
  const TskSkinFormInfo* f = d->FormInfo;
  if (NewWidth == 0) NewWidth = owner_->Width();
  if (NewHeight == 0) NewHeight = owner_->Height();
  // The image covers the whole client area; what the picture leaves free
  // (a frame that cannot stretch on a larger form) shows the face colour.
  TBitmap image;
  image.SetPixelFormat(pf24bit);
  image.SetSize(std::max<int>(client.right, 1), std::max<int>(client.bottom, 1));
  image.Canvas()->Brush()->SetColor(clBtnFace);
  image.Canvas()->FillRect(RECT{0, 0, image.Width(), image.Height()});
  if (!rollUpState_ || !HasPicture(d->RollUpPicture)) {
    const bool cornersSet = f->LeftTopPoint.x || f->LeftTopPoint.y || f->RightBottomPoint.x || f->RightBottomPoint.y;
    // A frame that cannot stretch has nothing to compose: its picture is the form.
    if (cornersSet && IsStretchableFrame()) {
      CalcFrameGeometry();
      TBitmap composed;
      composed.SetPixelFormat(pf24bit);
      ComposeSkinImage(f->LeftTopPoint, f->RightTopPoint, f->LeftBottomPoint, f->RightBottomPoint, f->ClientRect,
                       frameCorners_[kLT], frameCorners_[kRT], frameCorners_[kLB], frameCorners_[kRB],
                       frameClientRect_, &composed, d->Picture, RECT{0, 0, d->Picture->Width(), d->Picture->Height()},
                       NewWidth, NewHeight, true, f->LeftStretch, f->TopStretch, f->RightStretch, f->BottomStretch,
                       f->StretchEffect, f->StretchType);
      image.Canvas()->Draw(0, 0, &composed);
    } else {
      image.Canvas()->Draw(0, 0, d->Picture);
    }
  } else if (RollUpStretches()) {
    TBitmap composed;
    composed.SetPixelFormat(pf24bit);
    TBitmap* r = d->RollUpPicture;
    ComposeHorzSkinImage(f->RollUpLeftPoint.x, r->Width() - f->RollUpRightPoint.x, &composed, r,
                         RECT{0, 0, r->Width(), r->Height()}, owner_->Width(), r->Height(), false);
    image.Canvas()->Draw(0, 0, &composed);
  } else {
    image.Canvas()->Draw(0, 0, d->RollUpPicture);
  }
  // An object's paint handler may free the form, and this with it: the
  // paint ends then.
  const TFreedWatch self{this};
  for (TskActiveSkinObject* o : objects_)
    if (o->RollUpObject == rollUpState_ && o->ObjectVisible) {
      o->Draw(image.Canvas(), true);
      if (self.Freed()) return;
    }
  if (windowState_ == wsNormalState && !rollUpState_) DrawSizeGrip(image.Canvas());
  BitBlt(dc, 0, 0, image.Width(), image.Height(), image.Canvas()->Handle(), 0, 0, SRCCOPY);
}

void TskSkinnedForm::DrawSizeGrip(TCanvas* canvas) {
  TskSkinData* d = NonEmptySkin();
  if (!canvas || !d || IsNullRect(sizeGripRect_)) return;
  const int index = d->FindSkinControlIndex(d->FormInfo->StatusBarName);
  auto* record = index >= 0 ? dynamic_cast<TskDataSkinPanelControl*>(d->SkinControl(index)) : nullptr;
  if (!record || IsNullRect(record->GripperRect)) return;
  if (record->PictureIndex < 0 || record->PictureIndex >= d->ActivePictures->Count()) return;
  TBitmap* picture = d->ActivePicture(record->PictureIndex);
  if (!HasPicture(picture)) return;
  const RECT& g = record->GripperRect;
  TBitmap piece;
  piece.SetPixelFormat(pf24bit);
  piece.SetSize(RectWidth(g), RectHeight(g));
  piece.Canvas()->CopyRect(RECT{0, 0, RectWidth(g), RectHeight(g)}, picture->Canvas(), g);
  if (record->GripperTransparent) {
    piece.SetTransparentColor(record->GripperTransparentColor);
    piece.SetTransparent(true);
  }
  canvas->Draw(sizeGripRect_.left, sizeGripRect_.top, &piece);
}

// ---- Hit test and cursor ---------------------------------------------------------------------

int TskSkinnedForm::BorderHitTest(POINT p) {
  const POINT* h = hitTestCorners_;
  const int ow = owner_->Width(), oh = owner_->Height();
  if (p.x <= h[kLT].x && p.y <= h[kLT].y) return HTTOPLEFT;
  if (p.x >= h[kRT].x && p.y <= h[kRT].y) return HTTOPRIGHT;
  if (p.x <= h[kLB].x && p.y >= h[kLB].y) return HTBOTTOMLEFT;
  if (p.x >= h[kRB].x && p.y >= h[kRB].y) return HTBOTTOMRIGHT;
  if (InRect(RECT{h[kLT].x, 0, h[kRT].x, frameClientRect_.top}, p)) return HTTOP;
  if (InRect(RECT{h[kLB].x, frameClientRect_.bottom, h[kRB].x, oh}, p)) return HTBOTTOM;
  if (InRect(RECT{0, h[kLT].y, frameClientRect_.left, h[kLB].y}, p)) return HTLEFT;
  if (InRect(RECT{frameClientRect_.right, h[kRT].y, ow, h[kRB].y}, p)) return HTRIGHT;
  return HTCLIENT;
}

int TskSkinnedForm::ClientHitTest(POINT p) {
  if (!owner_ || !Sizeable || windowState_ == wsMaximizedState || rollUpState_ || activeObject_ != -1 ||
      !NonEmptySkin())
    return HTCLIENT;
  if (!IsNullRect(sizeGripRect_) && InRect(sizeGripRect_, p)) return HTBOTTOMRIGHT;
  if (!OutsideFrame(p)) return HTCLIENT;
  return BorderHitTest(p);
}

void TskSkinnedForm::WMNCHitTestClient(TMessage& m) {
  POINT p{GET_X_LPARAM(m.LParam), GET_Y_LPARAM(m.LParam)};
  if (owner_->HandleAllocated()) ScreenToClient(owner_->Handle(), &p);
  // The first hit test after the mouse came in starts following it.
  if (!trackingStarted_) {
    trackingStarted_ = true;
    TestActive(p.x, p.y, true);
    hoverTimer_->Start(50);
  }
  m.Result = ClientHitTest(p);
}

void TskSkinnedForm::UpdateSkinCursor() {
  if (supportNCArea_ || !UseSkinCursors || !owner_) return;
  TskSkinData* d = NonEmptySkin();
  int index = -1;
  if (activeObject_ >= 0 && activeObject_ < ObjectCount())
    index = objects_[static_cast<size_t>(activeObject_)]->SkinCursorIndex;
  if (index == -1 && d) index = d->FormInfo->CursorIndex;
  TCursor cursor = crDefault;
  if (index != -1 && d) cursor = static_cast<TCursor>(d->StartCursorIndex + index);
  if (owner_->Cursor() != cursor) owner_->SetCursor(cursor);
}

void TskSkinnedForm::ClientHoverTick() {
  if (!dragInProgress_) {
    POINT cursor;
    GetCursorPos(&cursor);
    if (WindowFromPoint(cursor) == owner_->Handle()) {
      ScreenToClient(owner_->Handle(), &cursor);
      TestActive(cursor.x, cursor.y, true);
    } else {
      TestActive(-1, -1, false);
      trackingStarted_ = false;
      hoverTimer_->Stop();
    }
  }
  if (UseSkinCursors) UpdateSkinCursor();
}

// ---- Mouse -----------------------------------------------------------------------------------

void TskSkinnedForm::HandleClientMouse(TMessage& m) {
  const int x = GET_X_LPARAM(m.LParam), y = GET_Y_LPARAM(m.LParam);
  switch (m.Msg) {
    case WM_MOUSEMOVE:
      ObjectMouseMove(x, y);
      if (dragInProgress_ && owner_->HandleAllocated()) {
        POINT cursor{x, y};
        ClientToScreen(owner_->Handle(), &cursor);
        DragTo(cursor);
      }
      break;
    case WM_LBUTTONDOWN:
      GetCursorPos(&snapCursor_);
      ObjectMouseDown(mbLeft, x, y);
      break;
    case WM_LBUTTONUP: ObjectMouseUp(mbLeft, x, y); break;
    case WM_LBUTTONDBLCLK:
      ObjectMouseDown(mbLeft, x, y);
      ObjectDblClick();
      CaptionDblClick();
      break;
    case WM_RBUTTONDOWN:
    case WM_RBUTTONDBLCLK: ObjectMouseDown(mbRight, x, y); break;
    case WM_RBUTTONUP: ObjectMouseUp(mbRight, x, y); break;
    case WM_CAPTURECHANGED:
      // The button-up of a drag that lost the mouse goes elsewhere: the
      // form must not follow the mouse from now on.
      if (owner_->HandleAllocated() && reinterpret_cast<HWND>(m.LParam) != owner_->Handle()) dragInProgress_ = false;
      break;
    default: break;
  }
}

void TskSkinnedForm::ClientObjectMouseDown(TMouseButton button, int x, int y) {
  EndDrag();
  TestActive(x, y, true);
  if (activeObject_ >= 0 && activeObject_ < ObjectCount()) {
    TskActiveSkinObject* o = objects_[static_cast<size_t>(activeObject_)];
    if (!dynamic_cast<TskSkinCaptionObject*>(o) && owner_->HandleAllocated()) SetCapture(owner_->Handle());
    capturedObject_ = activeObject_;
    o->MouseDown(x, y, button);
  } else if (button == mbLeft && windowState_ != wsMaximizedState && DraggAble) {
    StartDrag(x, y);
  }
}

void TskSkinnedForm::ClientObjectMouseUp(TMouseButton button, int x, int y) {
  EndDrag();
  const int index = capturedObject_;
  capturedObject_ = -1;
  if (index < 0 || index >= ObjectCount()) return;
  TskActiveSkinObject* o = objects_[static_cast<size_t>(index)];
  if (!dynamic_cast<TskSkinCaptionObject*>(o) && owner_->HandleAllocated() && GetCapture() == owner_->Handle())
    ReleaseCapture();
  o->MouseUp(x, y, button);
}

void TskSkinnedForm::StartDrag(int x, int y) {
  if (!owner_ || !owner_->HandleAllocated()) return;
  dragPoint_ = POINT{x, y};
  ClientToScreen(owner_->Handle(), &dragPoint_);
  dragInProgress_ = true;
  // A quick move must not leave the form behind the mouse.
  SetCapture(owner_->Handle());
}

void TskSkinnedForm::StopDrag() { EndDrag(); }

void TskSkinnedForm::EndDrag() {
  if (!dragInProgress_) return;
  dragInProgress_ = false;
  // The drag's hold on the mouse goes; a pressed button keeps its own.
  const bool objectHolds = capturedObject_ >= 0 && capturedObject_ < ObjectCount() &&
                           !dynamic_cast<TskSkinCaptionObject*>(objects_[static_cast<size_t>(capturedObject_)]);
  if (owner_ && owner_->HandleAllocated() && GetCapture() == owner_->Handle() && !objectHolds) ReleaseCapture();
}

void TskSkinnedForm::DragTo(POINT cursor) {
  if (cursor.x == dragPoint_.x && cursor.y == dragPoint_.y) return;
  int left = owner_->Left() + cursor.x - dragPoint_.x, top = owner_->Top() + cursor.y - dragPoint_.y;
  if (Magnetic) MagneticAdjust(left, top, owner_->Width(), owner_->Height());
  owner_->SetBounds(left, top, owner_->Width(), owner_->Height());
  dragPoint_ = cursor;
}

void TskSkinnedForm::CaptionDblClick() {
  if (supportNCArea_ || activeObject_ < 0 || activeObject_ >= ObjectCount()) return;
  if (!dynamic_cast<TskSkinCaptionObject*>(objects_[static_cast<size_t>(activeObject_)])) return;
  // The press that came with the double click is no drag: the form must
  // not move away from where the state change put it.
  EndDrag();
  if (rollUpState_)
    RollUp(false);
  else if (Sizeable)
    SetSkinWindowState(windowState_ == wsNormalState ? wsMaximizedState : wsNormalState);
  else
    RollUp(true);
}

// ---- Roll-up ---------------------------------------------------------------------------------

bool TskSkinnedForm::RollUpStretches() const {
  TskSkinData* d = NonEmptySkin();
  return d && d->FormInfo->RollUpLeftPoint.x < d->FormInfo->RollUpRightPoint.x;
}

void TskSkinnedForm::RollUpClient(bool value) {
  TskSkinData* d = NonEmptySkin();
  if (!d || !HasPicture(d->RollUpPicture)) {
    rollUpState_ = false;
    return;
  }
  if (value) {
    heightBeforeRollUp_ = owner_->Height();
    widthBeforeRollUp_ = owner_->Width();
    RollUpWithoutFrame();
  } else {
    UnrollWithoutFrame();
  }
}

void TskSkinnedForm::LayoutRollUpObjects() {
  TskSkinData* d = NonEmptySkin();
  if (!d || !HasPicture(d->RollUpPicture) || !owner_) return;
  const TskSkinFormInfo* f = d->FormInfo;
  const bool stretch = RollUpStretches();
  const int shift = stretch ? owner_->Width() - d->RollUpPicture->Width() : 0;
  for (TskActiveSkinObject* o : objects_) {
    if (!o->RollUpObject) continue;
    o->ObjectRect = o->NormalRect;
    if (!stretch) continue;
    if (o->NormalRect.left >= f->RollUpRightPoint.x)
      OffsetRect(&o->ObjectRect, shift, 0);
    else if (o->NormalRect.left <= f->RollUpLeftPoint.x && o->NormalRect.right >= f->RollUpRightPoint.x)
      o->ObjectRect.right += shift;
  }
}

void TskSkinnedForm::RollUpWithoutFrame() {
  TskSkinData* d = NonEmptySkin();
  if (!d || !HasPicture(d->RollUpPicture)) return;
  const int h = d->RollUpPicture->Height();
  const bool stretch = RollUpStretches();
  TestActive(-1, -1, false);
  hoverTimer_->Stop();
  morphTimer_->Stop();
  if (hiddenControls_.empty())
    for (int i = 0; i < owner_->ControlCount(); ++i) {
      TControl* c = owner_->Controls(i);
      if (!c->Visible()) continue;
      hiddenControls_.push_back(c);
      // A control of another owner may go while it is hidden without the
      // form's components hearing of it.
      if (c->Owner() != Owner()) c->FreeNotification(this);
    }
  for (TControl* c : hiddenControls_) c->SetVisible(false);
  if (stretch)
    owner_->SetBounds(owner_->Left(), owner_->Top(), owner_->Width(), h);
  else
    owner_->SetBounds(owner_->Left(), owner_->Top(), d->RollUpPicture->Width(), h);
  LayoutRollUpObjects();
  SetRollUpRegion();
  if (owner_->HandleAllocated()) InvalidateRect(owner_->Handle(), nullptr, TRUE);
  hoverTimer_->Start(50);
  StartMorphTimer();
}

void TskSkinnedForm::ShowHiddenControls() {
  std::vector<TControl*> controls;
  controls.swap(hiddenControls_);
  for (TControl* c : controls) {
    c->SetVisible(true);
    if (c->Owner() != Owner()) c->RemoveFreeNotification(this);
  }
}

void TskSkinnedForm::UnrollWithoutFrame() {
  TestActive(-1, -1, false);
  hoverTimer_->Stop();
  morphTimer_->Stop();
  ShowHiddenControls();
  if (IsStretchableFrame()) {
    // A roll-up that did not stretch took the width of its picture: the
    // form gets its own width back with its height.
    const int w = widthBeforeRollUp_ > 0 ? widthBeforeRollUp_ : owner_->Width();
    owner_->SetBounds(owner_->Left(), owner_->Top(), w, heightBeforeRollUp_ > 0 ? heightBeforeRollUp_ : owner_->Height());
  }
  FitClientToPicture();
  NewWidth = owner_->Width();
  NewHeight = owner_->Height();
  // The size may not have changed: the rolled-up shape goes in any case.
  UpdateFrameLayout(IsStretchableFrame());
  hoverTimer_->Start(50);
  StartMorphTimer();
}

void TskSkinnedForm::SetRollUpRegion() {
  if (!owner_ || !owner_->HandleAllocated()) return;
  TskSkinData* d = NonEmptySkin();
  if (!d || !HasPicture(d->RollUpMask)) {
    RemoveWindowRegion();
    return;
  }
  TBitmap* mask = d->RollUpMask;
  TBitmap composed;
  if (RollUpStretches()) {
    const TskSkinFormInfo* f = d->FormInfo;
    ComposeHorzSkinImage(f->RollUpLeftPoint.x, mask->Width() - f->RollUpRightPoint.x, &composed, mask,
                         RECT{0, 0, mask->Width(), mask->Height()}, owner_->Width(), mask->Height(), false);
    mask = &composed;
  }
  // A mask without black pixels gives no region: the shape stays.
  HRGN region = CreateRegionFromMask(mask);
  if (!region) return;
  SetWindowRgn(owner_->Handle(), region, TRUE);
  windowRegion_ = region;
}

}  // namespace kelnor
