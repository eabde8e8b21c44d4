/*
 * Lets the user drag a bar to resize the control aligned on the same side of the parent, or click
 * a grip to collapse and reopen it. A left press finds that neighbour, keeps it in control_, works
 * out the size limit and borrows the active control's key handler. Moves turn the pointer's
 * distance into a clamped size, which resizes the neighbour at once or only moves an inverted
 * line, depending on the resize style. The release applies the last accepted size, toggles the
 * grip if it was a plain click on it, and ends in StopSizing, which gives back what the press
 * took. A set control_ is what marks a drag as running, so nothing else may leave it set.
 */
#include "skinned_toolbar/SbSplitter.h"

#include <algorithm>

#include "framework/base/FreedWatch.h"
#include "framework/base/Guards.h"
#include "framework/ui/Forms.h"
#include "skinned_toolbar/SbCompound.h"
#include "skinned_toolbar/SbDrawing.h"
#include "skinned_toolbar/SbSkinManager.h"
#include "toolbar/TBToolbar.h"

namespace kelnor {

KELNOR_IMPLEMENT(TSbCustomSplitter, TCustomControl)
KELNOR_IMPLEMENT(TSbSplitter, TSbCustomSplitter)

TSbCustomSplitter::TSbCustomSplitter(TComponent* owner) : TCustomControl(owner) {
  controlStyle_ |= csOpaque;
  SetColor(clWindow);
  SetBounds(Left(), Top(), 5, 100);
  SetAlign(alLeft);
  SetCursor(crSizeWE);
  GetSkinManager()->RegisterControl(this);
}

// A drag may still be running here, so what MouseDown took is given back: without that, the form's
// control would keep a key handler bound to a freed splitter. The DC goes before the brush, which
// may still be selected into it.
TSbCustomSplitter::~TSbCustomSplitter() {
  GetSkinManager()->UnregisterControl(this);
  ReturnKeyHandler();
  if (lineDC_) ReleaseDC(Parent() && Parent()->HandleAllocated() ? Parent()->Handle() : nullptr, lineDC_);
  if (brush_) DeleteObject(brush_);
}

void TSbCustomSplitter::SetGripSize(int v) {
  gripSize_ = std::max(v, 0);
  Invalidate();
}

void TSbCustomSplitter::SetMinSize(int v) {
  if (v >= 0) minSize_ = v;
}

// A new alignment can turn the bar from upright to lying, so the cursor is chosen again here.
void TSbCustomSplitter::RequestAlign() {
  TCustomControl::RequestAlign();
  SetCursor(IsVertical() ? crSizeWE : crSizeNS);
}

// Centres the grip along the bar and gives it the bar's full thickness. An upright bar 200 high
// with a grip of 50 gets the rows from 75 up to 125. Without a grip the rectangle is empty, which
// Paint tests for.
RECT TSbCustomSplitter::GripRect() {
  if (gripSize_ <= 0) return RECT{0, 0, 0, 0};
  if (IsVertical()) {
    const int top = (Height() - gripSize_) / 2;
    return RECT{0, top, Width(), top + gripSize_};
  }
  const int left = (Width() - gripSize_) / 2;
  return RECT{left, 0, left + gripSize_, Height()};
}

// Looks for a visible control with the bar's own alignment that covers the pixel just outside the
// bar, on the side where its neighbour lies. For a left-aligned bar at 120 that is the column 119.
// An alignment to no side gives null, and then no drag starts.
TControl* TSbCustomSplitter::FindControl() {
  TWinControl* parent = Parent();
  if (!parent) return nullptr;
  POINT p;
  switch (Align()) {
    case alTop: p = POINT{Left(), Top() - 1}; break;
    case alBottom: p = POINT{Left(), Top() + Height()}; break;
    case alLeft: p = POINT{Left() - 1, Top()}; break;
    case alRight: p = POINT{Left() + Width(), Top()}; break;
    default: return nullptr;
  }
  const bool vertical = IsVertical();
  TControl* found = nullptr;
  for (int i = 0; i < parent->ControlCount(); ++i) {
    TControl* c = parent->Controls(i);
    if (c == this || !c->Visible() || c->Align() != Align()) continue;
    if (dynamic_cast<TSbCustomStatusBar*>(c) || dynamic_cast<TTBDock*>(c) || dynamic_cast<TSbCustomSplitter*>(c))
      continue;
    // An area collapsed to nothing right at the bar is the one it opens.
    if (vertical && c->Width() == 0 && (c->Left() == Left() || c->Left() == Left() + Width())) return c;
    if (!vertical && c->Height() == 0 && (c->Top() == Top() || c->Top() == Top() + Height())) return c;
    const RECT r = c->BoundsRect();
    // The first match is only remembered, because a collapsed control later in the list still
    // takes precedence over it.
    if (!found && PtInRect(&r, p)) found = c;
  }
  return found;
}

int TSbCustomSplitter::NeighbourSize() const {
  if (!control_) return 0;
  return IsVertical() ? control_->Width() : control_->Height();
}

// Turns the pointer position into the neighbour's new size and the bar's offset, both kept within
// the limits. Needs control_ to be set. Right and bottom neighbours grow as the pointer moves
// toward smaller coordinates, so the offset is subtracted for them.
void TSbCustomSplitter::CalcSplitSize(int x, int y, int& newSize, int& split) {
  split = IsVertical() ? x - down_.x : y - down_.y;
  switch (Align()) {
    case alTop: newSize = control_->Height() + split; break;
    case alBottom: newSize = control_->Height() - split; break;
    case alLeft: newSize = control_->Width() + split; break;
    case alRight: newSize = control_->Width() - split; break;
    default: newSize = 0; break;
  }
  int clamped = newSize;
  if (newSize < minSize_)
    clamped = minSize_;
  else if (autoCalcMaxSize_ && newSize > maxSize_)
    clamped = maxSize_;
  // The offset is corrected by as much as the size, so the line stops where the bar will.
  // Left-aligned, width 100, pointer moved by 40, limit 120: the size 140 becomes 120 and the
  // offset 20. Right-aligned with a move of -40, the offset becomes -20.
  if (clamped != newSize) {
    const int diff = clamped - newSize;
    split += (Align() == alRight || Align() == alBottom) ? -diff : diff;
    newSize = clamped;
  }
}

// Asks the handler, which may change the size or refuse it. The callers here pass at least
// minSize_, so only the handler can bring the size below it, and such a size snaps to 0.
bool TSbCustomSplitter::DoCanResize(int& newSize) {
  bool accept = true;
  if (OnMoving) OnMoving(this, newSize, accept);
  if (accept && newSize < minSize_) newSize = 0;
  return accept;
}

void TSbCustomSplitter::DoMoved() {
  if (OnMoved && !TearingDown()) OnMoved(this);
}

// Inverts the pixels where the bar would land, in the parent's coordinates. A second call at the
// same split_ restores them, so split_ must not change while the line is visible.
void TSbCustomSplitter::DrawLine() {
  if (!lineDC_) return;
  lineVisible_ = !lineVisible_;
  int x = Left(), y = Top();
  if (IsVertical())
    x += split_;
  else
    y += split_;
  PatBlt(lineDC_, x, y, Width(), Height(), PATINVERT);
}

void TSbCustomSplitter::MouseDown(TMouseButton button, TShiftState shift, int x, int y) {
  // The caller's handlers may free this control: nothing of it is read then.
  const TFreedWatch self{this};
  TCustomControl::MouseDown(button, shift, x, y);
  if (self.Freed()) return;
  if (button != mbLeft || (shift & ssDouble)) return;
  control_ = FindControl();
  if (!control_) return;
  const RECT grip = GripRect();
  const POINT at{x, y};
  gripPushed_ = gripSize_ > 0 && PtInRect(&grip, at);
  down_ = at;
  if (autoCalcMaxSize_) {
    TWinControl* parent = Parent();
    const bool vertical = IsVertical();
    // The room left in the parent once the minimum size, the bar and the visible controls aligned
    // along the same axis are taken off.
    int room = vertical ? parent->ClientWidth() - minSize_ - Width() : parent->ClientHeight() - minSize_ - Height();
    for (int i = 0; i < parent->ControlCount(); ++i) {
      TControl* c = parent->Controls(i);
      if (!c->Visible()) continue;
      if (vertical && (c->Align() == alLeft || c->Align() == alRight)) room -= c->Width();
      if (!vertical && (c->Align() == alTop || c->Align() == alBottom)) room -= c->Height();
    }
    // The loop took off the neighbour too, so its present size is added back.
    maxSize_ = room + NeighbourSize();
  }
  CalcSplitSize(x, y, newSize_, split_);
  startSize_ = NeighbourSize();
  if (TCustomForm* form = GetParentForm(this); form && form->ActiveControl()) {
    // Keys go to the focused control and not to the bar, so its handler is replaced for the length
    // of the drag. The free notification lets Notification drop the pointer if that control is
    // destroyed before the drag ends.
    keyControl_ = form->ActiveControl();
    keyControl_->FreeNotification(this);
    oldKeyDown_ = keyControl_->OnKeyDown;
    keyControl_->OnKeyDown = TKeyEvent(this, &TSbCustomSplitter::FocusKeyDown);
  }
  if (resizeStyle_ == rsLine || resizeStyle_ == rsPattern) {
    if (Parent()->HandleAllocated()) {
      lineDC_ = GetDCEx(Parent()->Handle(), nullptr, DCX_CACHE | DCX_CLIPSIBLINGS | DCX_LOCKWINDOWUPDATE);
      if (resizeStyle_ == rsPattern) {
        static const WORD pattern[8] = {0x55, 0xAA, 0x55, 0xAA, 0x55, 0xAA, 0x55, 0xAA};
        HBITMAP bits = CreateBitmap(8, 8, 1, 1, pattern);
        brush_ = CreatePatternBrush(bits);
        DeleteObject(bits);
        prevBrush_ = SelectObject(lineDC_, brush_);
      }
    }
    DrawLine();
  }
}

void TSbCustomSplitter::MouseMove(TShiftState shift, int x, int y) {
  TCustomControl::MouseMove(shift, x, y);
  if (control_ && (shift & ssLeft)) {
    int newSize, split;
    CalcSplitSize(x, y, newSize, split);
    // A refused size leaves the last accepted one in place and does not count as a move.
    if (!DoCanResize(newSize)) return;
    moved_ = true;
    if (resizeStyle_ == rsLine || resizeStyle_ == rsPattern) {
      // The old line is erased before split_ changes, as it can only be inverted back at the place
      // where it was drawn.
      if (lineVisible_) DrawLine();
      newSize_ = newSize;
      split_ = split;
      DrawLine();
    } else {
      newSize_ = newSize;
      split_ = split;
      if (resizeStyle_ == rsUpdate) UpdateControlSize();
    }
    return;
  }
  if (!moved_) {
    const RECT grip = GripRect();
    const POINT at{x, y};
    const bool hot = gripSize_ > 0 && PtInRect(&grip, at);
    if (hot != gripHot_) {
      gripHot_ = hot;
      Invalidate();
    }
  }
}

void TSbCustomSplitter::MouseUp(TMouseButton button, TShiftState shift, int x, int y) {
  TCustomControl::MouseUp(button, shift, x, y);
  if (button != mbLeft || !control_) return;
  if (lineVisible_) DrawLine();
  UpdateControlSize();
  // A neighbour dragged shut remembers the size it had at the press, so the grip can reopen it:
  // dragged from 180 to 0, it comes back at 180.
  if (!gripPushed_ && moved_ && newSize_ == 0 && startSize_ != 0) restoreSize_ = startSize_;
  const RECT grip = GripRect();
  const POINT at{x, y};
  // Only a press and release on the grip with no accepted move between them is a click. This is
  // worked out before the flags are cleared, and the toggle runs before StopSizing while control_
  // is still set.
  const bool toggle = gripPushed_ && !moved_ && PtInRect(&grip, at);
  gripPushed_ = gripHot_ = false;
  Invalidate();
  if (toggle) ToggleGrip();
  StopSizing();
}

// Ends a drag and does nothing when none is running. It applies no size: after Escape, a line drag
// leaves the neighbour as it was, while rsUpdate keeps the size reached so far. With control_
// cleared, the release that follows is ignored.
void TSbCustomSplitter::StopSizing() {
  if (!control_) return;
  if (lineVisible_) DrawLine();
  control_ = nullptr;
  if (lineDC_) {
    // The brush must be out of the DC before it is deleted, and the DC takes its former brush back
    // before its release.
    if (prevBrush_) SelectObject(lineDC_, prevBrush_);
    prevBrush_ = nullptr;
    ReleaseDC(Parent()->Handle(), lineDC_);
    lineDC_ = nullptr;
  }
  if (brush_) {
    DeleteObject(brush_);
    brush_ = nullptr;
  }
  ReturnKeyHandler();
  DoMoved();
  moved_ = false;
}

void TSbCustomSplitter::FocusKeyDown(TObject* sender, WORD& key, TShiftState shift) {
  if (key == VK_ESCAPE) {
    StopSizing();
    return;
  }
  if (oldKeyDown_) oldKeyDown_(sender, key, shift);
}

void TSbCustomSplitter::ReturnKeyHandler() {
  if (!keyControl_) return;
  keyControl_->OnKeyDown = oldKeyDown_;
  keyControl_->RemoveFreeNotification(this);
  keyControl_ = nullptr;
  oldKeyDown_ = nullptr;
}

void TSbCustomSplitter::Notification(TComponent* c, TOperation op) {
  TCustomControl::Notification(c, op);
  if (op != opRemove) return;
  // The control is going away, so its handler is not put back; only the references to it are
  // dropped.
  if (c == keyControl_) {
    keyControl_ = nullptr;
    oldKeyDown_ = nullptr;
  }
}

// Applies newSize_ unless it was the last size applied. The size is read back afterwards because
// the neighbour may settle on another one than asked; previousSize_ starts at -1, which no real
// size equals.
void TSbCustomSplitter::UpdateControlSize() {
  if (newSize_ == previousSize_ || !control_) return;
  SetNeighbourSize(newSize_);
  previousSize_ = NeighbourSize();
  Update();
  DoMoved();
}

void TSbCustomSplitter::SetNeighbourSize(int size) {
  TWinControl* parent = Parent();
  switch (Align()) {
    case alTop:
    case alLeft:
      BringToFront();
      control_->SendToBack();
      if (Align() == alTop)
        control_->SetHeight(size);
      else
        control_->SetWidth(size);
      break;
    case alBottom:
    case alRight: {
      // The neighbour keeps its far edge, and the controls stacked with it
      // keep their order when the parent aligns them again.
      parent->DisableAlign();
      auto resume = ScopeExit([&] { parent->EnableAlign(); });
      SendToBack();
      control_->BringToFront();
      const bool bottom = Align() == alBottom;
      const int oldSize = bottom ? control_->Height() : control_->Width();
      const int oldEnd = bottom ? control_->Top() + oldSize : control_->Left() + oldSize;
      if (bottom)
        control_->SetHeight(size);
      else
        control_->SetWidth(size);
      // The loop moves the neighbour and the controls stacked before it, but not the bar. With a
      // right neighbour at 300, width 100, growing to 150, the shift is -50: it moves to 250 and
      // still ends at 400.
      const int shift = oldSize - size;
      for (int i = 0; i < parent->ControlCount(); ++i) {
        TControl* c = parent->Controls(i);
        if (c->Align() != Align() || c == this) continue;
        if (bottom && c->Top() < oldEnd) c->SetTop(c->Top() + shift);
        if (!bottom && c->Left() < oldEnd) c->SetLeft(c->Left() + shift);
      }
      // A neighbour of size 0 begins at oldEnd, so the loop left it in place. The bar is set one
      // pixel before it, so the two do not share a position when the parent aligns them.
      if (oldSize == 0) {
        if (bottom)
          SetTop(control_->Top() - 1);
        else
          SetLeft(control_->Left() - 1);
      }
      break;
    }
    default: break;
  }
}

// Sets a size without a drag, for the grip. A request of 0 is raised to minSize_, and the size
// held before such a collapse is saved first for the next click to restore. Does nothing at design
// time.
void TSbCustomSplitter::ApplySize(int size) {
  if (ComponentState() & csDesigning) return;
  if (!control_) return;
  size = std::max(size, minSize_);
  if (!DoCanResize(size)) return;
  if (size == minSize_) restoreSize_ = NeighbourSize();
  moved_ = true;
  auto done = ScopeExit([&] { moved_ = false; });
  newSize_ = size;
  UpdateControlSize();
}

// Works during a drag and outside one. Outside, the neighbour is looked up and released again on
// return, as a control_ left set would make MouseMove take later moves for a drag.
void TSbCustomSplitter::ToggleGrip() {
  const bool owned = control_ != nullptr;
  if (!owned) control_ = FindControl();
  if (!control_) return;
  auto release = ScopeExit([&] {
    if (!owned) control_ = nullptr;
  });
  const int size = NeighbourSize();
  // A neighbour that its own constraints keep from shrinking further counts as collapsed: with a
  // minimum width of 30 and a width of 30, the click restores it.
  const int least = std::max(minSize_, IsVertical() ? control_->Constraints()->MinWidth()
                                                    : control_->Constraints()->MinHeight());
  if (size > least)
    ApplySize(0);
  else
    ApplySize(restoreSize_);
}

void TSbCustomSplitter::DoDrawBackground(TCanvas* canvas, const RECT& r, TSbPaintStage stage, bool& paintDefault) {
  if (OnDrawBackground) OnDrawBackground(this, canvas, r, stage, paintDefault);
}

// Draws the background and the grip between two calls of the handler. The first call can switch
// the default drawing off; the second comes in either case.
void TSbCustomSplitter::Paint() {
  TCanvas* c = Canvas();
  const RECT r = ClientRect();
  bool paintDefault = true;
  // The handler may free the splitter: nothing of it is drawn then.
  const TFreedWatch self{this};
  DoDrawBackground(c, r, pstPrePaint, paintDefault);
  if (self.Freed()) return;
  if (paintDefault) {
    TSbCanvasColorsGuard colors(c);
    const bool skin = GetSkinManager()->GetSkinKind() == skkSkin;
    if (skin)
      CurrentSkin()->PaintComponentBackground(c, r, skncSplitter, sknsNormal, true, false, IsVertical());
    else
      FillRectColor(c, r, Color() == clNone ? clBtnFace : Color());
    const RECT grip = GripRect();
    if (!IsRectEmpty(&grip)) {
      // The dots keep 10 pixels away from the grip's ends and 1 from its sides, so a grip of 50
      // shows dots over 30.
      RECT dots = grip;
      if (IsVertical())
        InflateRect(&dots, -1, -10);
      else
        InflateRect(&dots, -10, -1);
      TColor dot = clBtnShadow, shadow = clWindow;
      if (skin) {
        if (gripHot_)
          CurrentSkin()->PaintComponentBackground(c, grip, skncButton, sknsNormal, true, true, false, sqsAll);
        TSbSkinOptionCategory* g = CurrentSkin()->NormalOptions(skncToolbarGrip);
        if (g && g->Body()) {
          dot = g->Body()->Color1();
          shadow = g->Body()->Color2();
        }
      }
      DrawDotGrip(c, dots, dot, shadow);
    }
  }
  paintDefault = true;
  DoDrawBackground(c, r, pstPostPaint, paintDefault);
}

// Reports the background as erased, since Paint fills the whole client area itself and erasing
// first would flicker.
void TSbCustomSplitter::WMEraseBkgnd(TMessage& m) { m.Result = 1; }

void TSbCustomSplitter::CMMouseLeave(TMessage& m) {
  TCustomControl::CMMouseLeave(m);
  if (m.LParam == 0 && gripHot_) {
    gripHot_ = false;
    Invalidate();
  }
}

void TSbCustomSplitter::SkinChanged(TMessage&) { Invalidate(); }

}  // namespace kelnor
