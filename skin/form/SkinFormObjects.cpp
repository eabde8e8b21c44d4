// The skinned form's frame objects and mouse routing, its own window states
// with roll-up and size limits, and its system menu and keyboard menu mode.
#include <cstdlib>

#include "framework/ui/ShortCut.h"
#include "framework/base/FreedWatch.h"
#include "skin/data/SPUtils.h"
#include "skin/form/SkinHint.h"
#include "skin/form/SkinLayerBorder.h"
#include "skin/form/SkinObjects.h"
#include "skin/form/SkinMainMenuBar.h"
#include "skin/form/SkinnedForm.h"
#include "skin/form/skTrayIcon.h"

namespace kelnor {

namespace {

bool IsCaptionButton(TskActiveSkinObject* o, TskStdCommand& command) {
  if (auto* s = dynamic_cast<TskSkinStdButtonObject*>(o)) return command = s->Command, true;
  if (auto* a = dynamic_cast<TskSkinAnimateObject*>(o)) return command = a->Command, true;
  return false;
}

}  // namespace

// ---- Objects ---------------------------------------------------------------------------------

void TskSkinnedForm::ClearObjects() {
  for (TskActiveSkinObject* o : objects_) delete o;
  objects_.clear();
  areaControls_.clear();
  activeObject_ = oldActiveObject_ = capturedObject_ = -1;
}

void TskSkinnedForm::CreateSkinObjects() {
  ClearObjects();
  TskSkinData* d = NonEmptySkin();
  if (!d) return;
  for (int i = 0; i < d->SkinObjects->Count(); ++i)
    if (TskActiveSkinObject* o = CreateSkinObject(this, d->SkinObject(i))) objects_.push_back(o);
  CreateMainMenuItems();
}

void TskSkinnedForm::CreateMainMenuItems() {
  TskSkinData* d = NonEmptySkin();
  if (!d || !mainMenu_) return;
  const int index = d->FindSkinObjectIndex("MAINMENUITEM");
  if (index < 0) return;
  auto* record = dynamic_cast<TskDataSkinMainMenuItem*>(d->SkinObject(index));
  if (!record) return;
  TMenuItem* items = mainMenu_->Items();
  for (int i = 0; i < items->Count(); ++i)
    if (items->Items(i)->Visible()) {
      objects_.push_back(new TskSkinMainMenuItem(this, record, items->Items(i)));
      // A heading freed without a rebuild is let go at once (Notification).
      items->Items(i)->FreeNotification(this);
    }
}

void TskSkinnedForm::RebuildMainMenuItems(bool repaint) {
  // The main menu items sit at the end of the list, after the skin's objects.
  while (!objects_.empty() && dynamic_cast<TskSkinMainMenuItem*>(objects_.back())) {
    delete objects_.back();
    objects_.pop_back();
  }
  // Indexes into the part that went point nowhere now.
  for (int* index : {&activeObject_, &oldActiveObject_, &capturedObject_})
    if (*index >= ObjectCount()) *index = -1;
  CreateMainMenuItems();
  if (!repaint || !owner_) return;
  if (supportNCArea_) {
    RedrawFrame();
  } else if (owner_->HandleAllocated()) {
    InvalidateRect(owner_->Handle(), &mainMenuRect_, TRUE);
  }
}

void TskSkinnedForm::CreateDefaultButtons() {
  ClearObjects();
  const struct {
    const char* name;
    TskStdCommand command;
  } buttons[] = {{"closebutton", cmClose},   {"maxbutton", cmMaximize},    {"minbutton", cmMinimize},
                 {"rollupbutton", cmRollUp}, {"sysmenubutton", cmSysMenu}, {"traybutton", cmMinimizeToTray}};
  for (const auto& b : buttons) {
    auto* o = new TskSkinStdButtonObject(this, nullptr);
    o->IDName = b.name;
    o->Command = b.command;
    o->NormalRect = o->ActiveRect = o->PressedRect = RECT{0, 0, 1, 1};
    o->SkinRectInAPicture = true;
    objects_.push_back(o);
  }
  UpdateObjectsFromBorderIcons();
}

void TskSkinnedForm::UpdateObjectsFromBorderIcons() {
  for (TskActiveSkinObject* o : objects_) {
    TskStdCommand command;
    if (!IsCaptionButton(o, command)) continue;
    if (HideCaptionButtons) {
      o->ObjectEnabled = false;
      o->ObjectVisible = !o->SkinRectInAPicture;
      continue;
    }
    unsigned icon = 0;
    switch (command) {
      case cmMaximize: icon = biSkMaximize; break;
      case cmMinimize: icon = biSkMinimize; break;
      case cmRollUp: icon = biSkRollUp; break;
      case cmMinimizeToTray: icon = biSkMinimizeToTray; break;
      case cmSysMenu: icon = biSkSystemMenu; break;
      case cmDefault: {
        bool visible = false;
        if (OnActivateCustomObject) {
          // The handler may free the form, and this and its objects with it.
          const TFreedWatch self{this};
          OnActivateCustomObject(o->IDName, visible);
          if (self.Freed()) return;
        }
        o->ObjectVisible = visible;
        continue;
      }
      default: continue;
    }
    o->ObjectEnabled = (borderIcons_ & icon) != 0 && !(command == cmSysMenu && disableSystemMenu_);
    o->ObjectVisible = o->SkinRectInAPicture ? o->ObjectEnabled : true;
  }
  TskSkinCaptionObject* first = nullptr;
  bool any = false;
  for (TskActiveSkinObject* o : objects_)
    if (auto* c = dynamic_cast<TskSkinCaptionObject*>(o)) {
      if (!first) first = c;
      if (c->UseFormCaption) {
        any = true;
        if (owner_) c->CaptionText = owner_->WideCaption();
      }
    }
  if (!any && first) {
    first->UseFormCaption = true;
    if (owner_) first->CaptionText = owner_->WideCaption();
  }
  SetObjectHints();
}

void TskSkinnedForm::SetObjectHints() {
  if (!UseDefaultObjectHint || !skinData_) return;
  TskResourceStrData* strings = skinData_->ResourceStrData();
  auto text = [&](const char* key, const char* own) { return strings ? strings->GetResStr(key) : AnsiString(own); };
  for (TskActiveSkinObject* o : objects_) {
    TskStdCommand command;
    if (!IsCaptionButton(o, command) || command == cmDefault) continue;
    AnsiString hint;
    switch (command) {
      case cmClose: hint = text("CLOSEBUTTON_HINT", "Close"); break;
      case cmMaximize: hint = text("MAXBUTTON_HINT", "Maximize"); break;
      case cmMinimize: hint = text("MINBUTTON_HINT", "Minimize"); break;
      case cmSysMenu: hint = text("MENUBUTTON_HINT", "System menu"); break;
      case cmRollUp: hint = text("ROLLUPBUTTON_HINT", "Roll Up"); break;
      case cmMinimizeToTray: hint = text("TRAYBUTTON_HINT", "Minimize to Tray"); break;
      default: break;
    }
    o->Hint = hint;
    const AnsiString restore = text("RESTORE_HINT", "Restore");
    if (auto* s = dynamic_cast<TskSkinStdButtonObject*>(o)) s->NormalHint = hint, s->RestoreHint = restore;
    if (auto* a = dynamic_cast<TskSkinAnimateObject*>(o)) a->NormalHint = hint, a->RestoreHint = restore;
  }
}

TskActiveSkinObject* TskSkinnedForm::FindCaptionButton(TskStdCommand command) const {
  for (TskActiveSkinObject* o : objects_) {
    TskStdCommand c;
    if (IsCaptionButton(o, c) && c == command && o->ObjectVisible && o->SkinRectInAPicture) return o;
  }
  return nullptr;
}

void TskSkinnedForm::LayoutObjects() {
  if (FullLayerFrame()) return;  // the layered border places them in its top window
  for (TskActiveSkinObject* o : objects_)
    if (!dynamic_cast<TskSkinMainMenuItem*>(o)) o->ObjectRect = MapSkinRect(o->NormalRect);
  if (!supportNCArea_) return;
  const bool useButtons = !IsNullRect(buttonsRect_);
  if (!useButtons && IsNullRect(captionRect_)) return;
  const RECT ref = useButtons ? buttonsRect_ : captionRect_;
  TskSkinCaptionObject* caption = nullptr;
  for (TskActiveSkinObject* o : objects_)
    if ((caption = dynamic_cast<TskSkinCaptionObject*>(o))) break;
  auto size = [&](TskActiveSkinObject* o, TskStdCommand c) {
    if (c == cmSysMenu && showIcon_) return GetSmallIconSize();
    return SIZE{RectWidth(o->NormalRect), RectHeight(o->NormalRect)};
  };
  std::vector<TskActiveSkinObject*> order;
  for (TskStdCommand c : {cmClose, cmMaximize, cmMinimize, cmRollUp, cmMinimizeToTray})
    if (TskActiveSkinObject* o = FindCaptionButton(c)) order.push_back(o);
  for (TskActiveSkinObject* o : objects_) {
    TskStdCommand c;
    if (IsCaptionButton(o, c) && c == cmDefault && o->ObjectVisible && o->SkinRectInAPicture) order.push_back(o);
  }
  TskActiveSkinObject* sys = FindCaptionButton(cmSysMenu);
  if (!buttonsInLeft_) {
    int x = ref.right;
    for (TskActiveSkinObject* o : order) {
      TskStdCommand c = cmDefault;
      IsCaptionButton(o, c);
      const SIZE s = size(o, c);
      o->ObjectRect = RECT{x - s.cx, ref.top, x, ref.top + s.cy};
      x -= s.cx + buttonsOffset_;
    }
    if (!useButtons && caption) caption->ObjectRect.right = x + buttonsOffset_;
    x = captionRect_.left;
    if (sys) {
      const SIZE s = size(sys, cmSysMenu);
      const int top = captionRect_.top + RectHeight(captionRect_) / 2 - s.cy / 2;
      sys->ObjectRect = RECT{x, top, x + s.cx, top + s.cy};
      x += s.cx + buttonsOffset_;
      if (caption) caption->ObjectRect.left = x - buttonsOffset_;
    }
  } else {
    int x = ref.left;
    if (!useButtons && sys) order.push_back(sys);
    for (TskActiveSkinObject* o : order) {
      TskStdCommand c = cmDefault;
      IsCaptionButton(o, c);
      const SIZE s = size(o, c);
      o->ObjectRect = RECT{x, ref.top, x + s.cx, ref.top + s.cy};
      x += s.cx + buttonsOffset_;
    }
    if (!useButtons && caption) caption->ObjectRect.left = x + buttonsOffset_;
  }
}

void TskSkinnedForm::LayoutDefaultButtons() {
  const int c = DefaultCaptionHeight(), s = DefaultButtonSize();
  defaultTextArea_ = RECT{3, 3, NewWidth - 3, c};
  int x = NewWidth - 3;
  for (TskStdCommand command : {cmClose, cmMaximize, cmMinimize, cmRollUp, cmMinimizeToTray})
    for (TskActiveSkinObject* o : objects_) {
      TskStdCommand oc;
      if (!IsCaptionButton(o, oc) || oc != command || !o->ObjectVisible) continue;
      o->ObjectRect = RECT{x - s, 4, x, 4 + s};
      x -= s;
    }
  defaultTextArea_.right = x;
  for (TskActiveSkinObject* o : objects_) {
    TskStdCommand oc;
    if (!IsCaptionButton(o, oc) || oc != cmSysMenu || !o->ObjectVisible) continue;
    const SIZE size = showIcon_ ? GetSmallIconSize() : SIZE{s, s};
    o->ObjectRect = RECT{3, 4, 3 + size.cx, 4 + size.cy};
    defaultTextArea_.left = 3 + size.cx;
  }
}

bool TskSkinnedForm::ObjectVisibleNow(TskActiveSkinObject* o) const {
  if (supportNCArea_) return !o->RollUpObject;
  return o->RollUpObject == rollUpState_;
}

void TskSkinnedForm::ResetObjects() {
  for (TskActiveSkinObject* o : objects_) {
    if (auto* a = dynamic_cast<TskSkinAnimateObject*>(o)) {
      a->MouseOver = a->Highlighted = false;
      a->FrameIndex = 1;
    } else if (!dynamic_cast<TskSkinCaptionObject*>(o)) {
      o->MouseOver = o->Highlighted = false;
      o->MorphFactor = 0;
    }
  }
}

void TskSkinnedForm::UpdateCaptionActivity(bool restartAnimation) {
  const bool active = IsFormActive();
  for (TskActiveSkinObject* o : objects_) {
    auto* c = dynamic_cast<TskSkinCaptionObject*>(o);
    if (!c) continue;
    if (restartAnimation && ObjectVisibleNow(c)) {
      if (!supportNCArea_) c->Highlighted = active;
      if (c->AnimationAvailable()) {
        c->Highlighted = active;
        c->RestartAnimation();
        StartAnimationTimer();
      }
      if (!supportNCArea_ || !IsNullRect(c->ActiveRect)) c->StartMorph();
    } else if (c->MorphEnabled) {
      c->MorphFactor = active ? 1 : 0;
    }
  }
  if (active) {
    if (OnActivate) OnActivate(this);
  } else if (OnDeActivate) {
    OnDeActivate(this);
  }
}

void TskSkinnedForm::TestActive(int x, int y, bool allow) {
  if (objects_.empty() || !owner_) return;
  if (!IsFormActive() && supportNCArea_) return;
  if (inSizeMove_ || LayerSizing || LayerFullBorderShown() || (owner_->BorderStyle() == bsNone && supportNCArea_))
    return;
  // A maximized MDI child shows no frame of its own: its buttons are the bar's.
  if (owner_->FormStyle() == fsMDIChild && windowState_ == wsMaximizedState) return;
  oldActiveObject_ = activeObject_;
  int hit = -1;
  for (size_t i = 0; i < objects_.size(); ++i) {
    TskActiveSkinObject* o = objects_[i];
    if (!ObjectVisibleNow(o) || !o->ObjectEnabled || !o->ObjectVisible) continue;
    if (!PtInRect(&o->ObjectRect, POINT{x, y})) continue;
    if (!o->HitTest(x - o->ObjectRect.left, y - o->ObjectRect.top)) continue;
    hit = static_cast<int>(i);
    break;
  }
  activeObject_ = allow ? hit : -1;
  if (capturedObject_ != -1 && activeObject_ != capturedObject_) activeObject_ = -1;
  if (activeObject_ >= ObjectCount()) activeObject_ = -1;
  if (activeObject_ == oldActiveObject_) return;
  if (oldActiveObject_ >= 0 && oldActiveObject_ < ObjectCount()) {
    TskActiveSkinObject* old = objects_[static_cast<size_t>(oldActiveObject_)];
    if (old->ObjectEnabled && old->ObjectVisible) {
      old->MouseLeave();
      if (ShowObjectHint && skinHint_ && !old->Hint.empty()) skinHint_->HideDelayedHint();
    }
  }
  if (activeObject_ >= 0) {
    TskActiveSkinObject* o = objects_[static_cast<size_t>(activeObject_)];
    if (o->ObjectEnabled && o->ObjectVisible) {
      o->MouseEnter();
      if (IsFormActive() && ShowObjectHint && skinHint_ && !o->Hint.empty()) skinHint_->ShowDelayedHint(o->Hint);
    }
  }
}

void TskSkinnedForm::ObjectMouseDown(TMouseButton button, int x, int y) {
  if (!supportNCArea_) return ClientObjectMouseDown(button, x, y);
  TestActive(x, y, true);
  if (activeObject_ < 0) return;
  TskActiveSkinObject* o = objects_[static_cast<size_t>(activeObject_)];
  if (!dynamic_cast<TskSkinCaptionObject*>(o) && owner_->HandleAllocated()) SetCapture(owner_->Handle());
  capturedObject_ = activeObject_;
  o->MouseDown(x, y, button);
}

void TskSkinnedForm::ObjectMouseUp(TMouseButton button, int x, int y) {
  if (!supportNCArea_) return ClientObjectMouseUp(button, x, y);
  if (capturedObject_ < 0 || capturedObject_ >= ObjectCount()) return;
  TskActiveSkinObject* o = objects_[static_cast<size_t>(capturedObject_)];
  if (!dynamic_cast<TskSkinCaptionObject*>(o)) ReleaseCapture();
  capturedObject_ = -1;
  o->MouseUp(x, y, button);
}

void TskSkinnedForm::ObjectMouseMove(int x, int y) {
  if (!supportNCArea_ && dragInProgress_) return;
  const int index = capturedObject_ >= 0 ? capturedObject_ : activeObject_;
  if (index >= 0 && index < ObjectCount()) objects_[static_cast<size_t>(index)]->MouseMove(x, y);
}

void TskSkinnedForm::ObjectDblClick() {
  if (activeObject_ >= 0 && activeObject_ < ObjectCount()) objects_[static_cast<size_t>(activeObject_)]->DblClick();
}

// ---- Timers --------------------------------------------------------------------------------------

void TskSkinnedForm::MorphTimerTick(TObject*) {
  bool stepped = false;
  for (size_t i = 0; i < objects_.size(); ++i) {
    TskActiveSkinObject* o = objects_[i];
    if (o->CanMorph() && o->IsMorphing()) {
      o->MorphStep();
      stepped = true;
    }
  }
  if (!stepped) morphTimer_->Stop();
}

void TskSkinnedForm::HoverTimerTick(TObject*) {
  if (!skinned_ && !supportNCArea_) return;
  if (!owner_ || !owner_->HandleAllocated()) return;
  if (!supportNCArea_) return ClientHoverTick();
  POINT cursor;
  GetCursorPos(&cursor);
  if (WindowFromPoint(cursor) != owner_->Handle()) {
    hoverTimer_->Stop();
    TestActive(-1, -1, false);
    return;
  }
  if (inSizeMove_ || LayerSizing) {
    hoverTimer_->Stop();
    return;
  }
  const POINT p = ScreenToFrame(cursor);
  if (!PtInRect(&frameClientRect_, p))
    TestActive(p.x, p.y, true);
  else if (activeObject_ != -1)
    TestActive(-1, -1, true);
}

void TskSkinnedForm::AnimationTimerTick(TObject*) {
  bool changed = false;
  for (TskActiveSkinObject* o : objects_) {
    if (auto* a = dynamic_cast<TskSkinAnimateObject*>(o)) {
      if (a->Highlighted && !(a->MenuShown && !IsNullRect(a->PressedRect))) {
        a->AnimationTick();
        changed = true;
      }
    } else if (auto* c = dynamic_cast<TskSkinCaptionObject*>(o)) {
      if (c->AnimationTick()) changed = true;
    }
  }
  if (!changed) animationTimer_->Stop();
}

// ---- Window states -------------------------------------------------------------------------------

int TskSkinnedForm::GetMinWidth() {
  TskSkinData* d = NonEmptySkin();
  if (!supportNCArea_) {
    if (!d) return 0;
    return MinWidth == 0 ? d->Picture->Width() : SkinIntMin(MinWidth, d->Picture->Width());
  }
  if (!d) return MinWidth > 0 ? MinWidth : 130;
  const int pw = d->Picture->Width();
  const bool minimized = windowState_ == wsMinimizedState;
  if (pw < MinWidth && !minimized) return MinWidth;
  if (d->FormInfo->FormMinWidth > 0)
    return MinWidth > d->FormInfo->FormMinWidth && !minimized ? MinWidth : d->FormInfo->FormMinWidth;
  return pw;
}

int TskSkinnedForm::GetMinHeight() {
  TskSkinData* d = NonEmptySkin();
  const bool small = rollUpState_ || windowState_ == wsMinimizedState;
  if (!supportNCArea_) {
    if (!d) return 0;
    return MinHeight == 0 ? d->Picture->Height() : SkinIntMin(MinHeight, d->Picture->Height());
  }
  if (!d) {
    const int h = DefaultCaptionHeight() + 6;
    return h < MinHeight && !small ? MinHeight : h;
  }
  const int frame = d->Picture->Height() - RectHeight(d->FormInfo->ClientRect);
  if (FullLayerFrame()) return frame >= MinHeight || small ? 10 : MinHeight;
  if (d->FormInfo->FormMinHeight != 0)
    return MinHeight > d->FormInfo->FormMinHeight && !small ? MinHeight : d->FormInfo->FormMinHeight;
  return frame >= MinHeight || small ? frame : MinHeight;
}

int TskSkinnedForm::GetMaxWidth() {
  if (MaxWidth) return MaxWidth;
  RECT r{};
  GetMonitorWorkArea(owner_ && owner_->HandleAllocated() ? owner_->Handle() : nullptr, !MaximizeOnFullScreen, r);
  return RectWidth(r);
}

int TskSkinnedForm::GetMaxHeight() {
  if (MaxHeight) return MaxHeight;
  RECT r{};
  GetMonitorWorkArea(owner_ && owner_->HandleAllocated() ? owner_->Handle() : nullptr, !MaximizeOnFullScreen, r);
  return RectHeight(r);
}

void TskSkinnedForm::NudgeWidth() {
  if (!owner_) return;
  const int w = owner_->Width();
  if (w - 1 < GetMinWidth())
    owner_->SetBounds(owner_->Left(), owner_->Top(), w + 1, owner_->Height());
  else
    owner_->SetBounds(owner_->Left(), owner_->Top(), w - 1, owner_->Height());
  owner_->SetBounds(owner_->Left(), owner_->Top(), w, owner_->Height());
}

void TskSkinnedForm::SetSkinWindowState(TskWindowState state) {
  if (state == windowState_ || !owner_) return;
  TCustomForm* main = Application ? Application->MainForm() : nullptr;
  const bool mainForm = main != nullptr && main == owner_;
  if (!(state == wsMinimizedState && mainForm)) windowState_ = state;
  if (state == wsMinimizedState) {
    MinimizeForm();
  } else if (state == wsMaximizedState) {
    rollStateBeforeMaximize_ = rollUpState_;
    MaximizeForm();
  } else {
    if (rolledWhileMaximized_ && rollUpState_ && !rollStateBeforeMaximize_) RollUp(false);
    rollStateBeforeMaximize_ = false;
    RestoreForm();
  }
}

POINT TskSkinnedForm::FindMinimizedPosition() {
  // A skin may give no minimum size: then every try would stay in place,
  // so the first place is taken.
  const int w = GetMinWidth(), h = GetMinHeight();
  RECT area{};
  const bool mdiChild = owner_ && owner_->FormStyle() == fsMDIChild;
  if (mdiChild) {
    // Children line up along the bottom of the MDI client area.
    const RECT a = MDIClientArea();
    area = RECT{0, 0, RectWidth(a), RectHeight(a)};
  } else {
    GetMonitorWorkArea(owner_ && owner_->HandleAllocated() ? owner_->Handle() : nullptr, true, area);
  }
  POINT p{area.left, area.bottom - h};
  if (w <= 0 || h <= 0 || !Screen) return p;
  TCustomForm* main = Application ? Application->MainForm() : nullptr;
  const int count = mdiChild ? (main ? main->MDIChildCount() : 0) : Screen->FormCount();
  auto free = [&] {
    for (int i = 0; i < count; ++i) {
      TCustomForm* f = mdiChild ? main->MDIChildren(i) : Screen->Forms(i);
      if (f == owner_ || f == main || !f->Visible()) continue;
      TskSkinnedForm* s = FindSkinFormComponent(f);
      if (s && s->SkinWindowState() == wsMinimizedState && f->Left() == p.x && f->Top() == p.y) return false;
    }
    return true;
  };
  while (!free()) {
    p.x += w;
    if (p.x + w > area.right) {
      p.x = area.left;
      p.y -= h;
      if (p.y < area.top) {
        p.y = area.bottom - h;
        break;
      }
    }
  }
  return p;
}

void TskSkinnedForm::MinimizeForm() {
  TCustomForm* main = Application ? Application->MainForm() : nullptr;
  if ((main && main == owner_) || !supportNCArea_) {
    if (Application) Application->Minimize();
  } else {
    if (IsNullRect(restoreBounds_)) restoreBounds_ = owner_->BoundsRect();
    POINT p = FindMinimizedPosition();
    if (LayerFullBorderShown()) {
      // The border around the small form stays on the screen.
      p.x += layerBorder_->ZoneLeft();
      p.y -= layerBorder_->ZoneBottom() + skinData_->LayerFrame->RollUpFormHeight - 10;
    }
    owner_->SetBounds(p.x, p.y, GetMinWidth(), GetMinHeight());
    if (owner_->FormStyle() == fsMDIChild) {
      if (owner_->HandleAllocated())
        SetWindowPos(owner_->Handle(), nullptr, 0, 0, 0, 0,
                     SWP_FRAMECHANGED | SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
      if (Application && Application->MainForm() && Application->MainForm()->HandleAllocated())
        SendMessageA(Application->MainForm()->Handle(), WM_MDICHILDRESTORED, 0, 0);
    }
  }
  if (OnMinimize) OnMinimize(this);
}

void TskSkinnedForm::MaximizeForm() {
  if (IsNullRect(restoreBounds_)) restoreBounds_ = owner_->BoundsRect();
  if (owner_->FormStyle() == fsMDIChild) {
    // A maximized child fills the MDI client area without a frame; the
    // main form's menu bar shows its caption buttons.
    hoverTimer_->Stop();
    TestActive(-1, -1, false);
    const RECT area = MDIClientArea();
    const bool sameSize = owner_->Width() == RectWidth(area) && owner_->Height() == RectHeight(area);
    owner_->SetBounds(0, 0, RectWidth(area), RectHeight(area));
    if (owner_->HandleAllocated()) {
      SetWindowPos(owner_->Handle(), nullptr, 0, 0, 0, 0,
                   SWP_FRAMECHANGED | SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
      // Without a frame the window has no shape of its own.
      SetWindowRgn(owner_->Handle(), nullptr, TRUE);
      windowRegion_ = nullptr;
    }
    if (sameSize) NudgeWidth();
    if (Application && Application->MainForm() && Application->MainForm()->HandleAllocated())
      SendMessageA(Application->MainForm()->Handle(), WM_MDICHILDMAXIMIZED, 0, 0);
    if (OnMaximize) OnMaximize(this);
    return;
  }
  const HWND wnd = owner_->HandleAllocated() ? owner_->Handle() : nullptr;
  RECT target{};
  GetMonitorWorkArea(wnd, !MaximizeOnFullScreen, target);
  if (!MaximizeOnFullScreen) {
    RECT monitor{}, primary{};
    GetMonitorWorkArea(wnd, false, monitor);
    GetScreenWorkArea(true, primary);
    // An auto-hidden taskbar must still be reachable along the edges.
    if (IsEqualRects(target, monitor) && IsEqualRects(monitor, primary)) InflateRect(&target, -1, -1);
  }
  if (FullLayerFrame()) {
    target.left += layerBorder_->ZoneLeft();
    target.top += layerBorder_->ZoneTop();
    target.right -= layerBorder_->ZoneRight();
    target.bottom -= layerBorder_->ZoneBottom();
  }
  owner_->SetBoundsRect(target);
  if (statusBar_) statusBar_->SetSizeGripVisible(false);
  if (layerBorder_->Shown() && !layerBorder_->FullBorder()) layerBorder_->Hide();
  if (OnMaximize) OnMaximize(this);
}

void TskSkinnedForm::PositionFirstShow() {
  if (!firstShowPending_ || !owner_) return;
  if (PositionInMonitor == sppDefault) {
    firstShowPending_ = false;
    return;
  }
  // A form shown minimized or maximized is centred when it is first restored.
  if (windowState_ != wsNormalState) return;
  firstShowPending_ = false;
  const POINT p = PositionForSize(owner_->Left(), owner_->Top(), owner_->Width(), owner_->Height());
  owner_->SetBounds(p.x, p.y, owner_->Width(), owner_->Height());
}

POINT TskSkinnedForm::PositionForSize(int left, int top, int width, int height) {
  if (PositionInMonitor == sppDefault || !owner_) return POINT{left, top};
  if (owner_->FormStyle() == fsMDIChild) {
    // A child's place is in its main form's client window: screen
    // coordinates there would put it out of sight.
    const RECT client = MDIClientArea();
    return POINT{RectWidth(client) / 2 - width / 2, RectHeight(client) / 2 - height / 2};
  }
  RECT area{};
  GetMonitorWorkArea(owner_->HandleAllocated() ? owner_->Handle() : nullptr, PositionInMonitor == sppDesktopCenter,
                     area);
  return POINT{area.left + RectWidth(area) / 2 - width / 2, area.top + RectHeight(area) / 2 - height / 2};
}

void TskSkinnedForm::RestoreForm() {
  rolledWhileMaximized_ = false;
  const SIZE before{owner_->Width(), owner_->Height()};
  if (!IsNullRect(restoreBounds_)) {
    RECT r = restoreBounds_;
    if (supportNCArea_ && firstShowPending_) {
      // Shown minimized or maximized: the first restore places it.
      firstShowPending_ = false;
      const POINT p = PositionForSize(r.left, r.top, RectWidth(r), RectHeight(r));
      OffsetRect(&r, p.x - r.left, p.y - r.top);
    }
    owner_->SetBoundsRect(r);
  }
  ClearRect(restoreBounds_);
  if (LayeredBordersActive() && !layerBorder_->Shown() && owner_->HandleAllocated() &&
      IsWindowVisible(owner_->Handle()))
    layerBorder_->ShowForForm();
  hoverTimer_->Start(50);
  if (owner_->FormStyle() == fsMDIChild) {
    if (owner_->HandleAllocated())
      SetWindowPos(owner_->Handle(), nullptr, 0, 0, 0, 0,
                   SWP_FRAMECHANGED | SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
    // The frame comes back at the restored size.
    NewWidth = owner_->Width();
    NewHeight = owner_->Height();
    if (skinned_)
      UpdateFrameLayout(true);
    else
      UpdateWindowRegion(false);
    if (Application && Application->MainForm() && Application->MainForm()->HandleAllocated())
      SendMessageA(Application->MainForm()->Handle(), WM_MDICHILDRESTORED, 0, 0);
  }
  // A restore to the same size sends no size message: the frame is laid
  // out for the new state all the same.
  if (supportNCArea_ && owner_->FormStyle() != fsMDIChild && owner_->Width() == before.cx &&
      owner_->Height() == before.cy)
    NudgeWidth();
  RedrawFrame();
  if (statusBar_) statusBar_->SetSizeGripVisible(true);
  if (OnRestore) OnRestore(this);
}

void TskSkinnedForm::RollUp(bool value) {
  if (!owner_ || (!skinned_ && !supportNCArea_) || !(borderIcons_ & biSkRollUp)) return;
  if (rollUpState_ && windowState_ == wsMaximizedState && !rolledWhileMaximized_) return;
  if (windowState_ == wsMinimizedState) return;
  if (windowState_ == wsMaximizedState) rolledWhileMaximized_ = value;
  if (value == rollUpState_) return;
  rollUpState_ = value;
  if (supportNCArea_) {
    if (value) {
      // A form already as low as a rolled-up one under a full layered
      // border still changes size, so that the border takes its rolled look.
      if (LayerFullBorderShown() && owner_->Height() == GetMinHeight())
        owner_->SetBounds(owner_->Left(), owner_->Top(), owner_->Width(), GetMinHeight() + 1);
      heightBeforeRollUp_ = owner_->Height();
      owner_->SetBounds(owner_->Left(), owner_->Top(), owner_->Width(), GetMinHeight());
    } else if (ClientHeight > 0) {
      owner_->SetClientSize(owner_->ClientWidth(), ClientHeight);
    } else {
      owner_->SetBounds(owner_->Left(), owner_->Top(), owner_->Width(), heightBeforeRollUp_);
    }
  } else {
    RollUpClient(value);
  }
  if (OnChangeRollUpState) OnChangeRollUpState(this);
}

void TskSkinnedForm::MagneticAdjust(int& left, int& top, int width, int height) {
  RECT area{};
  TCustomForm* main = Application ? Application->MainForm() : nullptr;
  if (owner_ && owner_->FormStyle() == fsMDIChild && main && main->HandleAllocated()) {
    // An MDI child keeps to the main form's client area.
    area = MDIClientArea();
    MapWindowPoints(main->Handle(), nullptr, reinterpret_cast<POINT*>(&area), 2);
  } else {
    GetMonitorWorkArea(owner_ && owner_->HandleAllocated() ? owner_->Handle() : nullptr, true, area);
  }
  // A shown layered border snaps with its outer edge.
  const TskDataSkinLayerFrame* frame = layerBorder_ ? layerBorder_->LayerFrame() : nullptr;
  const bool outer = frame && !IsRectEmpty(&frame->BorderRect) && layerBorder_->Shown() && LayeredBordersActive();
  const int borderLeft = outer ? layerBorder_->ZoneLeft() : 0, borderTop = outer ? layerBorder_->ZoneTop() : 0;
  if (outer) {
    left -= borderLeft;
    top -= borderTop;
    width += layerBorder_->ZoneRight();
    height += layerBorder_->ZoneBottom();
  }
  const int m = MagneticSize;
  POINT cursor;
  GetCursorPos(&cursor);
  auto edge = [&](int& pos, int size, int low, int high, int cursorPos, long& snapPos, bool& lowSnap,
                  bool& highSnap) {
    const bool nearLow = low - m < pos && pos < low + m;
    if (nearLow && !lowSnap) {
      pos = low;
      snapPos = cursorPos;
    } else if (lowSnap) {
      pos = std::abs(cursorPos - snapPos) > m ? low + (cursorPos - snapPos) : low;
    }
    lowSnap = nearLow;
    const bool nearHigh = high - m < pos + size && pos + size < high + m;
    if (nearHigh && !highSnap) {
      pos = high - size;
      snapPos = cursorPos;
    } else if (highSnap) {
      pos = std::abs(cursorPos - snapPos) > m ? cursorPos + high - size - snapPos : high - size;
    }
    highSnap = nearHigh;
  };
  edge(left, width, area.left, area.right, cursor.x, snapCursor_.x, snapped_[0], snapped_[2]);
  edge(top, height, area.top, area.bottom, cursor.y, snapCursor_.y, snapped_[1], snapped_[3]);
  if (outer) {
    if (!snapped_[2]) left += borderLeft;
    if (!snapped_[3]) top += borderTop;
  }
}

void TskSkinnedForm::RestoreCommand(TObject*) {
  if (rolledWhileMaximized_ || (rollUpState_ && windowState_ == wsNormalState))
    RollUp(false);
  else
    SetSkinWindowState(wsNormalState);
}
void TskSkinnedForm::MaximizeCommand(TObject*) { SetSkinWindowState(wsMaximizedState); }
void TskSkinnedForm::MinimizeCommand(TObject*) {
  if (alwaysMinimizeToTray_)
    MinimizeFormToTray();
  else
    SetSkinWindowState(wsMinimizedState);
}
void TskSkinnedForm::RollUpCommand(TObject*) { RollUp(true); }
void TskSkinnedForm::CloseCommand(TObject*) { CloseOwner(); }
void TskSkinnedForm::TrayCommand(TObject*) { MinimizeFormToTray(); }

// ---- System menu and keyboard menu mode ----------------------------------------------------------------

TMenuItem* TskSkinnedForm::GetSystemMenuItems() {
  TskResourceStrData* strings = skinData_ ? skinData_->ResourceStrData() : nullptr;
  const bool mdiChild = owner_ && owner_->FormStyle() == fsMDIChild;
  TComponent* itemOwner = systemMenu_ ? static_cast<TComponent*>(systemMenu_) : defaultSystemMenu_;
  auto make = [&](const char* name, const char* key, const char* own, void (TskSkinnedForm::*click)(TObject*)) {
    auto* item = new TMenuItem(itemOwner);
    item->SetName(name);
    item->SetCaption(strings ? strings->GetWideResStr(key) : AnsiToWide(own));
    item->OnClick = TNotifyEvent(this, click);
    return item;
  };
  const TskWindowState s = windowState_;
  const bool wantMin = (borderIcons_ & biSkMinimize) && s != wsMinimizedState;
  const bool wantMax = (borderIcons_ & biSkMaximize) && s != wsMaximizedState;
  const bool wantRestore = s != wsNormalState || rollUpState_;
  const bool wantRollUp = (borderIcons_ & biSkRollUp) && !(mdiChild && s == wsMaximizedState) && !rollUpState_ &&
                          s != wsMinimizedState;
  const bool wantTray = (borderIcons_ & biSkMinimizeToTray) != 0;
  auto closeItem = [&] {
    TMenuItem* c = make("DSF_CLOSE", "MI_CLOSECAPTION", "&Close", &TskSkinnedForm::CloseCommand);
    c->SetShortCut(ShortCut(VK_F4, mdiChild ? ssCtrl : ssAlt));
    return c;
  };
  if (systemMenu_) {
    TMenuItem* items = systemMenu_->Items();
    if (UseDefaultSysMenu) {
      static const char* const names[] = {"DSF_MINITEM", "DSF_MAXITEM", "DSF_CLOSE",
                                          "DSF_MINTOTRAY", "DSF_ROLLUP", "DSF_RESTORE"};
      for (bool found = true; found;) {
        found = false;
        for (int i = 0; i < items->Count() && !found; ++i)
          for (const char* n : names)
            if (items->Items(i)->Name() == n) {
              delete items->Items(i);
              found = true;
              break;
            }
      }
      if (wantTray) items->Insert(0, make("DSF_MINTOTRAY", "MI_MINTOTRAYCAPTION", "Minimize to &Tray",
                                          &TskSkinnedForm::TrayCommand));
      if (wantRollUp)
        items->Insert(0, make("DSF_ROLLUP", "MI_ROLLUPCAPTION", "Ro&llUp", &TskSkinnedForm::RollUpCommand));
      if (wantMax)
        items->Insert(0, make("DSF_MAXITEM", "MI_MAXCAPTION", "Ma&ximize", &TskSkinnedForm::MaximizeCommand));
      if (wantRestore)
        items->Insert(0, make("DSF_RESTORE", "MI_RESTORECAPTION", "&Restore", &TskSkinnedForm::RestoreCommand));
      if (wantMin)
        items->Insert(0, make("DSF_MINITEM", "MI_MINCAPTION", "Mi&nimize", &TskSkinnedForm::MinimizeCommand));
      items->Add(closeItem());
    }
    return items;
  }
  TMenuItem* items = defaultSystemMenu_->Items();
  while (items->Count() > 0) delete items->Items(items->Count() - 1);
  if (wantMin) items->Add(make("DSF_MINITEM", "MI_MINCAPTION", "Mi&nimize", &TskSkinnedForm::MinimizeCommand));
  if (wantMax) items->Add(make("DSF_MAXITEM", "MI_MAXCAPTION", "Ma&ximize", &TskSkinnedForm::MaximizeCommand));
  if (wantRestore)
    items->Add(make("DSF_RESTORE", "MI_RESTORECAPTION", "&Restore", &TskSkinnedForm::RestoreCommand));
  if (wantRollUp) items->Add(make("DSF_ROLLUP", "MI_ROLLUPCAPTION", "Ro&llUp", &TskSkinnedForm::RollUpCommand));
  if (wantTray)
    items->Add(make("DSF_MINTOTRAY", "MI_MINTOTRAYCAPTION", "Minimize to &Tray", &TskSkinnedForm::TrayCommand));
  if (items->Count() > 0) {
    auto* separator = new TMenuItem(itemOwner);
    separator->SetCaption("-");
    items->Add(separator);
  }
  items->Add(closeItem());
  return items;
}

void TskSkinnedForm::PopupSystemMenuAtRect(const RECT& r) {
  TMenuItem* items = GetSystemMenuItems();
  MenuOpening();
  if (owner_ && owner_->FormStyle() == fsMDIChild) {
    // A child's menus open in the main form's chain, in its skin.
    TCustomForm* main = Application ? Application->MainForm() : nullptr;
    TskSkinnedForm* lender = main ? FindSkinFormComponent(main) : nullptr;
    if (!lender) return;
    TskSkinData* data = lender->MenusSkinData() ? lender->MenusSkinData() : lender->SkinData();
    lender->SkinMenu()->Popup(owner_, data, 0, r, items, false);
    return;
  }
  skinMenu_->Popup(owner_, menusSkinData_ ? menusSkinData_ : skinData_, 0, r, items, false);
}

void TskSkinnedForm::PopupSystemMenuAt(int x, int y) { PopupSystemMenuAtRect(RECT{x, y, x, y}); }

void TskSkinnedForm::SysMenuFromButton() {
  for (TskActiveSkinObject* o : objects_) {
    TskStdCommand c;
    if (!IsCaptionButton(o, c) || c != cmSysMenu || !o->ObjectEnabled) continue;
    if (!disableSystemMenu_) PopupSystemMenuAtRect(FrameToScreen(o->ObjectRect));
    return;
  }
}

void TskSkinnedForm::NoteMenuOpening() {
  if (!mainMenuMode_) HookAppMessages();
  if (!skinMenuOpen_) {
    skinMenuOpen_ = true;
    if (OnSkinMenuOpen) OnSkinMenuOpen(this);
  }
}

void TskSkinnedForm::CloseMenuObjects() {
  // The glow of the button whose menu was open goes with the menu.
  if (objectGlowLayers_[1] && objectGlowLayers_[1]->Shown()) objectGlowLayers_[1]->Hide();
  skinMenuOpen_ = false;
  for (TskActiveSkinObject* o : objects_) {
    if (auto* m = dynamic_cast<TskSkinMainMenuItem*>(o); m && m->MenuOpen) {
      m->Highlighted = m->MenuOpen = false;
      break;
    }
    if (auto* b = dynamic_cast<TskSkinButtonObject*>(o); b && b->MenuItem && b->Pressed) {
      b->SetPressed(false);
      break;
    }
    if (auto* a = dynamic_cast<TskSkinAnimateObject*>(o); a && a->MenuItem && a->MenuShown) {
      a->Highlighted = true;
      a->FrameIndex = a->CountFrames;
      a->Forward = false;
      a->Pressed = a->MenuShown = false;
      StartAnimationTimer();
      break;
    }
  }
  UnhookAppMessages();
  const TFreedWatch self{this};
  if (OnSkinMenuClose) OnSkinMenuClose(this);
  if (self.Freed()) return;
  if (mainMenuMode_) {
    mainMenuMode_ = false;
    if (mainMenuBar_) mainMenuBar_->ExitMenuMode();
    if (OnMainMenuExit) OnMainMenuExit(this);
  }
}

void TskSkinnedForm::EnterMainMenuMode() {
  if (mainMenuBar_) {
    // A main menu bar takes the keyboard menu mode in place of the frame's items.
    mainMenuBar_->EnterMenuMode();
    return;
  }
  TskSkinMainMenuItem* first = nullptr;
  TskSkinMainMenuItem* lit = nullptr;
  for (TskActiveSkinObject* o : objects_)
    if (auto* m = dynamic_cast<TskSkinMainMenuItem*>(o)) {
      if (!first) first = m;
      if (!lit && m->Highlighted) lit = m;
    }
  if (lit || first) (lit ? lit : first)->MouseEnter();
  mainMenuMode_ = true;
  HookAppMessages();
  if (OnMainMenuEnter) OnMainMenuEnter(this);
}

void TskSkinnedForm::EnterMainMenuModeFromItem() {
  mainMenuMode_ = true;
  if (OnMainMenuEnter) OnMainMenuEnter(this);
}

void TskSkinnedForm::ExitMainMenuMode() {
  mainMenuMode_ = false;
  if (skinMenu_->Opened) skinMenu_->Hide();
  if (mainMenuBar_) mainMenuBar_->ExitMenuMode();
  for (TskActiveSkinObject* o : objects_)
    if (auto* m = dynamic_cast<TskSkinMainMenuItem*>(o); mainMenuBar_ == nullptr && m && m->Highlighted) {
      m->MouseLeave();
      break;
    }
  UnhookAppMessages();
  if (OnMainMenuExit) OnMainMenuExit(this);
}

}  // namespace kelnor
