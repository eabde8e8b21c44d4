// One window of a layered border: its zones, and the mouse that sizes and
// moves the framed form through it or works the caption objects drawn in it.
#include <algorithm>

#include "framework/base/Guards.h"
#include "skin/data/SPUtils.h"
#include "skin/form/SkinLayerBorder.h"
#include "skin/form/SkinObjects.h"
#include "skin/form/SkinnedForm.h"

namespace kelnor {

// Turns mouse input on a border window into sizing, moving and caption actions on the framed form.
// A press runs HitTest, which stores a zone in hitCode_ and may start a drag; moves then apply the
// cursor's screen delta through SizeStep or MoveStep until the button is released. Caption objects
// are found through the border's LayerActiveObject, which HitTest refreshes, so it has to run
// before that index is read. Calls into the form or its message queue can end in Detach, which
// clears border_ and framedForm_, so handlers test these again after such calls.
KELNOR_IMPLEMENT(TskFormLayerWindow, TForm)

TskFormLayerWindow::TskFormLayerWindow(TskFormLayerBorder* border, TCustomForm* framedForm, int kind)
    : TForm(nullptr), framedForm_(framedForm), border_(border), kind_(kind) {
  // The window has no owner to free it; its life ends through Detach. The stay-on-top style is
  // copied from the framed form here, since a normal window would drop behind a topmost form.
  visible_ = false;
  SetBorderStyle(bsNone);
  if (framedForm && framedForm->FormStyle() == fsStayOnTop) SetFormStyle(fsStayOnTop);
}

void TskFormLayerWindow::CreateParams(TCreateParams& params) {
  TForm::CreateParams(params);
  params.WinClassName = "TskFormLayerWindow";
  params.ExStyle |= WS_EX_LAYERED;
  // Without a mouse rectangle the border only shows: the mouse passes through.
  TskDataSkinLayerFrame* f = Frame();
  if (!f || IsNullRect(f->BorderRect)) params.ExStyle |= WS_EX_TRANSPARENT;
}

// The pointers are cleared first, so handlers that run during the hiding below find no form or
// frame and return early. A repeated call stops at detached_. When the window is idle this call
// deletes it, so the caller must not use its pointer afterwards.
void TskFormLayerWindow::Detach() {
  border_ = nullptr;
  framedForm_ = nullptr;
  if (detached_) return;
  detached_ = true;
  // A window that is not busy goes right here. The messages its hiding and
  // destruction send pass through WndProc and must not post a release as
  // well: that release would come after the delete and free whatever
  // window the allocator gives this address next (a new border window).
  if (busy_ == 0) releasePosted_ = true;
  if (HandleAllocated())
    SetWindowPos(Handle(), nullptr, 0, 0, 0, 0,
                 SWP_HIDEWINDOW | SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
  if (busy_ == 0) delete this;
}

void TskFormLayerWindow::WndProc(TMessage& m) {
  // Counts nested messages. If a drag step pumps the queue and another message arrives here, the
  // count goes 1, 2, 1, 0, and just the last drop to 0 may post the release. That keeps the object
  // alive while outer handlers still use its members.
  ++busy_;
  // A window its border let go of while it was busy goes once the
  // outermost handler is done, from the application's queue.
  auto done = ScopeExit([this] {
    if (--busy_ == 0 && detached_ && !releasePosted_) {
      releasePosted_ = true;
      Release();
    }
  });
  TForm::WndProc(m);
}

// Null after Detach, as is Frame(), so the handlers use it as their test for still belonging to a
// border.
TskSkinnedForm* TskFormLayerWindow::SkinForm() const { return border_ ? border_->OwnerSkinForm() : nullptr; }
TskDataSkinLayerFrame* TskFormLayerWindow::Frame() const { return border_ ? border_->LayerFrame() : nullptr; }
bool TskFormLayerWindow::HitTestEnabled() const { return Frame() && Frame()->HitTestEnable; }
bool TskFormLayerWindow::FullBorder() const { return Frame() && Frame()->FullBorder; }

// Either the skin form's own flag or a sizeable border style is enough, but a rolled-up, minimized
// or maximized form can't be sized.
bool TskFormLayerWindow::CanSize() {
  TskSkinnedForm* form = SkinForm();
  if (!form || !framedForm_) return false;
  const TFormBorderStyle style = framedForm_->BorderStyle();
  return (form->Sizeable || style == bsSizeable || style == bsSizeToolWin) && !form->RollUpState() &&
         form->SkinWindowState() == wsNormalState;
}

// The window coordinates x and y serve just to track caption objects; the zones are built in
// screen coordinates and tested against the cursor. Calling this changes the border's active
// object as a side effect.
int TskFormLayerWindow::HitTest(int x, int y) {
  TskDataSkinLayerFrame* f = Frame();
  if (!f || !framedForm_) return lhNone;
  POINT cursor;
  GetCursorPos(&cursor);
  RECT window{};
  if (HandleAllocated()) GetWindowRect(Handle(), &window);
  RECT frame = framedForm_->BoundsRect();
  if (framedForm_->HandleAllocated()) GetWindowRect(framedForm_->Handle(), &frame);
  RECT caption = f->CaptionRect;
  // The caption rectangle is stored for the skin's own size, so its right edge grows with the
  // form. With a ClientRect 200 wide, a form 500 wide and a caption ending at 180, it ends at 480.
  caption.right += RectWidth(frame) - RectWidth(f->ClientRect);
  caption.top = f->BorderRect.top + f->HitTestSize;
  OffsetRect(&caption, window.left, window.top);
  if (f->FullBorder && kind_ == lwkTop)
    border_->TrackObjects(x, y);
  else if (!f->FullBorder)
    border_->LayerActiveObject = -1;
  // A caption object wins over the sizing zones. This comes before the CanSize test so that a form
  // of fixed size can still be dragged by its caption and its buttons still work.
  if (border_->LayerActiveObject != -1) {
    TskSkinnedForm* form = SkinForm();
    const int i = border_->LayerActiveObject;
    const bool isCaption = i < form->ObjectCount() && dynamic_cast<TskSkinCaptionObject*>(form->Object(i));
    return isCaption ? lhCaption : lhObject;
  }
  if (!CanSize()) return lhNone;
  const int l = border_->ZoneLeft(), t = border_->ZoneTop(), r = border_->ZoneRight(), b = border_->ZoneBottom();
  auto in = [&](const RECT& z) { return PtInRect(&z, cursor) != FALSE; };
  const bool inCaption = in(caption);
  switch (kind_) {
    // The zone reaches l pixels out from the form. With the form's left edge at 100 and l = 5, a
    // cursor at 95 sizes and one at 94 does not.
    case lwkLeft: return cursor.x >= frame.left - l ? lhLeft : lhNone;
    case lwkRight: return cursor.x <= frame.right + r ? lhRight : lhNone;
    case lwkTop: {
      const SIZE tl = border_->CornerZone(0), tr = border_->CornerZone(1);
      // Corners are measured from the outer edge of the zones: with frame.left 100, l 5 and a
      // corner 20 wide, TL covers x from 95 up to but not including 115. E fills the gap between
      // the corners, and S1 and S2 carry the side zones down to the bottom of this window.
      const RECT TL{frame.left - l, frame.top - t, frame.left - l + tl.cx, frame.top - t + tl.cy};
      const RECT TR{frame.right + r - tr.cx, frame.top - t, frame.right + r, frame.top - t + tr.cy};
      const RECT E{TL.right, TL.top, TR.left, TL.top + f->HitTestSize};
      const RECT S1{TL.left, TL.bottom, TL.left + f->HitTestSize, window.bottom};
      const RECT S2{TR.left, TR.bottom, TR.right, window.bottom};
      // The caption area masks the corners and sides but not the top edge E, so the order and the
      // inCaption tests both matter.
      if (in(TL) && !inCaption) return lhTopLeft;
      if (in(E)) return lhTop;
      if (in(TR) && !inCaption) return lhTopRight;
      if (in(S1) && !inCaption) return lhLeft;
      if (in(S2) && !inCaption) return lhRight;
      return lhNone;
    }
    case lwkBottom: {
      const SIZE bl = border_->CornerZone(2), br = border_->CornerZone(3);
      const RECT BL{frame.left - l, frame.bottom + b - bl.cy, frame.left - l + bl.cx, frame.bottom + b};
      const RECT BR{frame.right + r - br.cx, frame.bottom + b - br.cy, frame.right + r, frame.bottom + b};
      const RECT E{BL.right, BL.top, BR.left, frame.bottom + b};
      // The side strips cover the part of this window above the corners, so the left and right
      // zones continue down to them.
      const RECT S1{BL.left, window.top, frame.left, BL.top};
      const RECT S2{frame.right, window.top, frame.right + r, BR.top};
      if (in(BL)) return lhBottomLeft;
      if (in(E)) return lhBottom;
      if (in(BR)) return lhBottomRight;
      if (in(S1)) return lhLeft;
      if (in(S2)) return lhRight;
      return lhNone;
    }
    default: return lhNone;
  }
}

void TskFormLayerWindow::WMMouseActivate(TMessage& m) {
  // Set before any early return, so a click does not activate the border window. The mouse message
  // is still delivered, and an inactive framed form is shown and brought to front instead.
  m.Result = MA_NOACTIVATE;
  TskSkinnedForm* form = SkinForm();
  if (!form || !framedForm_ || !HitTestEnabled()) return;
  if (!form->IsFormActive()) {
    framedForm_->Show();
    framedForm_->BringToFront();
  }
  if (!border_) return;  // showing the form may have hidden the border
  POINT p;
  GetCursorPos(&p);
  if (HandleAllocated()) ::ScreenToClient(Handle(), &p);
  hitCode_ = HitTest(p.x, p.y);
}

void TskFormLayerWindow::CMMouseEnter(TMessage& m) {
  TForm::CMMouseEnter(m);
  if (border_ && FullBorder()) border_->LeaveTimer()->Start(500);
}

void TskFormLayerWindow::CMMouseLeave(TMessage& m) {
  TForm::CMMouseLeave(m);
  if (!border_ || !FullBorder()) return;
  border_->LeaveTimer()->Stop();
  // The pressed object is forgotten as well, so a later release is not sent to it.
  border_->LayerPressedObject = -1;
  border_->TrackObjects(-1, -1);
}

void TskFormLayerWindow::MouseDown(TMouseButton button, TShiftState shift, int x, int y) {
  TForm::MouseDown(button, shift, x, y);
  TskSkinnedForm* form = SkinForm();
  if (!form || !framedForm_) return;
  if (TskSkinMenu* menu = form->SkinMenu(); menu && menu->Opened) menu->Hide();
  if (TWinControl* active = framedForm_->ActiveControl()) active->Perform(CM_CANCELMODE);
  // Closing the menu or cancelling the active control's mode can run handlers that detach this
  // window.
  if (!border_) return;
  const int hit = HitTest(x, y);
  hitCode_ = hit;
  // A form that can't be sized still accepts presses on its caption and objects.
  if (!HitTestEnabled() || (!CanSize() && hit != lhCaption && hit != lhObject)) return;
  ignoreMove_ = false;
  // A drag needs the left button, a real zone and a form that is not maximized. Points are kept in
  // screen coordinates because this window moves along with the form during the drag.
  dragging_ = hit != lhNone && hit != lhObject && form->SkinWindowState() != wsMaximizedState && button == mbLeft;
  GetCursorPos(&lastPoint_);
  currentPoint_ = lastPoint_;
  const int active = border_->LayerActiveObject;
  if (FullBorder() && active >= 0 && active < form->ObjectCount()) {
    TskActiveSkinObject* o = form->Object(active);
    border_->LayerPressedObject = active;
    o->MouseDown(x, y, button);
    // A press on a button inside the caption works that button, so it must not also move the form.
    if (auto* caption = dynamic_cast<TskSkinCaptionObject*>(o); caption && caption->HotButton >= 0) dragging_ = false;
  }
}

void TskFormLayerWindow::FollowStep() {
  // Windows can send a mouse move when windows shift under a still cursor. The flag makes
  // MouseMove drop the next one instead of taking it as another step. It is set before pumping
  // because that move may arrive during the pump.
  ignoreMove_ = true;
  if (Application) Application->ProcessMessages();
}

// Applies one mouse delta, with the limits read afresh. Where the left or top edge moves, a step
// that would pass a limit is dropped whole, as applying it in part would shift the opposite edge.
// Where the right or bottom edge moves, the clamped size is used. With W = 300 and a minimum of
// 200, dragging the left edge by 120 does nothing, while dragging the right edge by -120 gives
// 200.
void TskFormLayerWindow::SizeStep(int dx, int dy) {
  TskSkinnedForm* form = SkinForm();
  TCustomForm* f = framedForm_;
  const int L = f->Left(), T = f->Top(), W = f->Width(), H = f->Height();
  const int minW = form->GetMinWidth(), maxW = form->GetMaxWidth();
  const int minH = form->GetMinHeight(), maxH = form->GetMaxHeight();
  // The minimum is applied last, so it wins if the limits contradict each other.
  auto clampW = [&](int v) { return std::max(std::min(v, maxW), minW); };
  auto clampH = [&](int v) { return std::max(std::min(v, maxH), minH); };
  const bool moved = dx != 0 || dy != 0;
  auto followTop = [&] {
    // If the height stayed as it was despite SetBounds, the top may still have moved, so the
    // border is told to follow.
    if (f->Height() == H && border_) border_->MoveToForm();
  };
  switch (hitCode_) {
    case lhLeft: {
      const int nw = clampW(W - dx);
      if (nw == W - dx && dx != 0 && nw != W) f->SetBounds(L + dx, T, nw, H);
      break;
    }
    case lhTop: {
      const int nh = clampH(H - dy);
      if (nh == H - dy && dy != 0 && nh != H) {
        f->SetBounds(L, T + dy, W, nh);
        followTop();
      }
      break;
    }
    case lhRight: {
      const int nw = clampW(W + dx);
      if (dx != 0 && nw != W) f->SetBounds(L, T, nw, H);
      break;
    }
    case lhBottom: {
      const int nh = clampH(H + dy);
      if (dy != 0 && nh != H) f->SetBounds(L, T, W, nh);
      break;
    }
    case lhTopLeft: {
      const int nw = clampW(W - dx), nh = clampH(H - dy);
      if (nw == W - dx && nh == H - dy && (nw != W || nh != H) && moved) {
        f->SetBounds(L + dx, T + dy, nw, nh);
        followTop();
      }
      break;
    }
    case lhTopRight: {
      const int nw = clampW(W + dx), nh = clampH(H - dy);
      // Just the height must fit exactly here; the width may be clamped because the left edge
      // stays put.
      if (nh == H - dy && (nw != W || nh != H) && moved) {
        f->SetBounds(L, T + dy, nw, nh);
        followTop();
      }
      break;
    }
    case lhBottomLeft: {
      const int nw = clampW(W - dx), nh = clampH(H + dy);
      if (nw == W - dx && (nw != W || nh != H) && moved) f->SetBounds(L + dx, T, nw, nh);
      break;
    }
    case lhBottomRight: {
      const int nw = clampW(W + dx), nh = clampH(H + dy);
      if ((nw != W || nh != H) && moved) f->SetBounds(L, T, nw, nh);
      break;
    }
    default: break;
  }
}

void TskFormLayerWindow::MoveStep(int dx, int dy) {
  TskSkinnedForm* form = SkinForm();
  TCustomForm* f = framedForm_;
  const int tx = f->Left() + dx, ty = f->Top() + dy;
  int x = tx, y = ty;
  bool take = true;
  if (form->Magnetic && (dx != 0 || dy != 0)) {
    // A rolled-up form snaps by its rolled-up height, while SetBounds below keeps the form's own
    // height.
    const int h = form->RollUpState() ? Frame()->RollUpFormHeight : f->Height();
    form->MagneticAdjust(x, y, f->Width(), h);
    // Snapping may hold the form back, but never pull it against the mouse.
    take = (x == tx && y == ty) || (dx > 0 && x > tx) || (dx < 0 && x < tx) || (dy > 0 && y > ty) ||
           (dy < 0 && y < ty);
  }
  if (take) f->SetBounds(x, y, f->Width(), f->Height());
  if (border_) border_->MoveToForm();
}

void TskFormLayerWindow::MouseMove(TShiftState shift, int x, int y) {
  TForm::MouseMove(shift, x, y);
  if (ignoreMove_) {
    ignoreMove_ = false;
    return;
  }
  TskSkinnedForm* form = SkinForm();
  if (!form || !framedForm_ || !HitTestEnabled()) return;
  GetCursorPos(&currentPoint_);
  if (dragging_) {
    form->LayerSizing = true;
    const int dx = currentPoint_.x - lastPoint_.x, dy = currentPoint_.y - lastPoint_.y;
    if (hitCode_ == lhCaption) {
      MoveStep(dx, dy);
    } else {
      SizeStep(dx, dy);
    }
    // Updated before the queue is pumped, so a move handled inside FollowStep measures from the
    // point already applied and does not repeat this delta.
    lastPoint_ = currentPoint_;
    FollowStep();
  } else {
    form->LayerSizing = false;
    hitCode_ = HitTest(x, y);
    // Indexed by TskLayerHitCode, so the entries must keep the order of that enum.
    static const TCursor cursors[] = {crDefault,  crSizeWE,   crSizeNS,   crSizeWE,  crSizeNS,  crSizeNWSE,
                                      crSizeNESW, crSizeNESW, crSizeNWSE, crDefault, crDefault};
    SetCursor(cursors[hitCode_]);
    const int active = border_ ? border_->LayerActiveObject : -1;
    if (FullBorder() && active >= 0 && active < form->ObjectCount()) form->Object(active)->MouseMove(x, y);
  }
  lastPoint_ = currentPoint_;
}

void TskFormLayerWindow::MouseUp(TMouseButton button, TShiftState shift, int x, int y) {
  TForm::MouseUp(button, shift, x, y);
  TskSkinnedForm* form = SkinForm();
  if (!form) return;
  form->LayerSizing = false;
  dragging_ = false;
  ignoreMove_ = false;
  lastPoint_ = currentPoint_ = POINT{0, 0};
  const int n = form->ObjectCount();
  // Copied before the reset, since both indices are still needed to deliver the release.
  const int pressed = border_->LayerPressedObject, active = border_->LayerActiveObject;
  border_->LayerPressedObject = -1;
  // An object that was pressed but is no longer under the mouse gets its release here; the one
  // under the mouse gets it below.
  if (FullBorder() && pressed >= 0 && pressed < n && pressed != active) form->Object(pressed)->MouseUp(x, y, button);
  if (!border_ || !HitTestEnabled() || (!CanSize() && hitCode_ != lhCaption && hitCode_ != lhObject)) return;
  if (FullBorder() && active >= 0 && active < form->ObjectCount()) form->Object(active)->MouseUp(x, y, button);
}

void TskFormLayerWindow::WMLButtonDblClk(TMessage& m) {
  // The casts keep the sign, so 0xFFFF reads as -1 and not 65535.
  const int x = static_cast<short>(LOWORD(m.LParam)), y = static_cast<short>(HIWORD(m.LParam));
  LayerDblClick(x, y);
  if (!border_) return;
  TForm::WMLButtonDblClk(m);
  if (border_) border_->LayerPressedObject = -1;
}

void TskFormLayerWindow::LayerDblClick(int x, int y) {
  TskSkinnedForm* form = SkinForm();
  if (!form || !framedForm_ || !FullBorder()) return;
  int hit = HitTest(x, y);
  const int active = border_->LayerActiveObject;
  TskActiveSkinObject* o = active >= 0 && active < form->ObjectCount() ? form->Object(active) : nullptr;
  // A hot button in the caption takes the double click, so it does not maximize or roll up the
  // form.
  if (auto* caption = dynamic_cast<TskSkinCaptionObject*>(o); caption && caption->HotButton >= 0) hit = lhObject;
  lastPoint_ = currentPoint_;
  if (hit == lhObject) {
    auto* button = dynamic_cast<TskSkinStdButtonObject*>(o);
    if (button && button->Command == cmSysMenu) framedForm_->Close();
  } else if (hit == lhCaption) {
    const TskWindowState state = form->SkinWindowState();
    // A minimized sizeable form is restored and a normal one is maximized if it has that icon.
    // Rolling up or down is left for forms that are not sizeable, lack the icon, are already
    // rolled up, or were rolled while maximized. What remains is a maximized form, which returns
    // to normal.
    if (form->Sizeable && state == wsMinimizedState) {
      form->SetSkinWindowState(wsNormalState);
    } else if (form->Sizeable && state != wsMaximizedState && !form->RollUpState() &&
               (form->BorderIcons() & TskSkinnedForm::biSkMaximize)) {
      // Ends any drag begun by the presses of the double click, so the next mouse move does not
      // shift the form after its state changes.
      dragging_ = false;
      form->SetSkinWindowState(wsMaximizedState);
    } else if (!form->Sizeable || state != wsMaximizedState || form->RolledWhileMaximized()) {
      form->RollUp(!form->RollUpState());
    } else {
      dragging_ = false;
      form->SetSkinWindowState(wsNormalState);
    }
  }
}

}  // namespace kelnor
