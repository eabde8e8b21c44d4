// The skinned form's hold on its owner: attaching to and detaching from the
// owner's window procedure, the procedure itself, applying a skin, and the
// re-skin of skinned child controls around a skin change.
#include <windowsx.h>

#include <algorithm>

#include "framework/base/FreedWatch.h"
#include "framework/base/Guards.h"
#include "framework/base/Seams.h"
#include "framework/ui/ShortCut.h"
#include "framework/ui/WndProcLink.h"
#include "skin/controls/SkinCtrls.h"
#include "skin/data/SPUtils.h"
#include "skin/form/SkinHint.h"
#include "skin/form/SkinImagesMenu.h"
#include "skin/form/SkinLayerBorder.h"
#include "skin/form/SkinMainMenuBar.h"
#include "skin/form/SkinObjects.h"
#include "skin/form/SkinTabs.h"
#include "skin/form/SkinnedForm.h"

namespace kelnor {

// ---- Attaching ---------------------------------------------------------------------------

void TskSkinnedForm::AttachToOwner() {
  owner_ = dynamic_cast<TCustomForm*>(Owner());
  defCaptionFont_ = new TFont;
  defCaptionFont_->SetName("Arial");
  defCaptionFont_->SetStyle(fsBold);
  defCaptionFont_->SetHeight(14);
  defCaptionFont_->SetColor(clBtnText);
  defInActiveCaptionFont_ = new TFont;
  defInActiveCaptionFont_->Assign(defCaptionFont_);
  defInActiveCaptionFont_->SetColor(clBtnShadow);
  defCaptionFont_->OnChange = TNotifyEvent(this, &TskSkinnedForm::CaptionFontChanged);
  defInActiveCaptionFont_->OnChange = TNotifyEvent(this, &TskSkinnedForm::CaptionFontChanged);
  morphTimer_ = new TskClockTimer(this);
  morphTimer_->OnTick = TNotifyEvent(this, &TskSkinnedForm::MorphTimerTick);
  hoverTimer_ = new TskClockTimer(this);
  hoverTimer_->OnTick = TNotifyEvent(this, &TskSkinnedForm::HoverTimerTick);
  animationTimer_ = new TskClockTimer(this);
  animationTimer_->OnTick = TNotifyEvent(this, &TskSkinnedForm::AnimationTimerTick);
  defaultSystemMenu_ = new TPopupMenu(this);
  if (!owner_ || (ComponentState() & csDesigning)) return;
  owner_->SetBorderIcons(0);
  // The frame sets the owner's size itself.
  owner_->SetAutoSize(false);
  ownerLink_ = TWndProcLink::Install(owner_, TWndMethod(this, &TskSkinnedForm::NewWndProc));
  owner_->OnShortCut = TShortCutEvent(this, &TskSkinnedForm::FormShortCut);
  if (owner_->HandleAllocated()) {
    owner_->RecreateWnd();
    DropMDICaptionBeforeVista();
  }
}

void TskSkinnedForm::DetachFromOwner() {
  UnhookAppMessages();
  // A form on its way out has already destroyed its own members by the time
  // its components go: its shortcut handler must not be touched then. Nor is
  // a handler someone set after us ours to clear.
  if (owner_ && !owner_->IsDestroying() && owner_->OnShortCut.Object() == this)
    owner_->OnShortCut = TShortCutEvent();
  UnhookMDIClient();
  ClearObjects();
  for (TskClockTimer* t : {morphTimer_, hoverTimer_, animationTimer_})
    if (t) t->Stop();
  // A form that stays gets back the controls a roll-up hid.
  if (owner_ && !owner_->IsDestroying()) ShowHiddenControls();
  // We leave the owner's chain of procedures in its order: a hook laid on
  // the form after ours (a tray icon, a title bar) keeps calling ours, which
  // then stays behind as a bare forwarder instead of the hook being cut out.
  // A form that is going away takes its window with it; one that stays
  // keeps working unskinned.
  if (ownerLink_) {
    ownerLink_->Remove();
    ownerLink_ = nullptr;
    if (owner_ && !owner_->IsDestroying() && owner_->HandleAllocated()) {
      SetWindowRgn(owner_->Handle(), nullptr, TRUE);
      SetWindowPos(owner_->Handle(), nullptr, 0, 0, 0, 0,
                   SWP_FRAMECHANGED | SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
    }
  }
  // The system owns a region once it is set on a window: it is not ours to delete.
  windowRegion_ = nullptr;
  for (TBitmap*& b : maskParts_) {
    delete b;
    b = nullptr;
  }
  delete defCaptionFont_;
  defCaptionFont_ = nullptr;
  delete defInActiveCaptionFont_;
  defInActiveCaptionFont_ = nullptr;
  if (formIcon_) DestroyIcon(formIcon_);
  formIcon_ = nullptr;
}

// ---- Host operations -----------------------------------------------------------------------

bool TskSkinnedForm::IsFormActive() {
  if (!owner_) return false;
  if (owner_->FormStyle() == fsMDIChild || owner_->FormStyle() == fsMDIForm) return formActive_;
  return owner_->Active() && Screen && Screen->ActiveForm() == owner_;
}

TskSkinData* TskSkinnedForm::NonEmptySkin() const {
  return skinData_ && !skinData_->EmptySkin ? skinData_ : nullptr;
}

bool TskSkinnedForm::UseInactiveImageRendering() {
  TskSkinData* d = NonEmptySkin();
  return d && d->FormInfo->AutoRenderingInactiveImage;
}

RECT TskSkinnedForm::FrameToScreen(const RECT& r) {
  RECT s = r;
  if (!owner_) return s;
  POINT origin{owner_->Left(), owner_->Top()};
  if (owner_->FormStyle() == fsMDIChild && owner_->HandleAllocated()) {
    POINT p = skinned_ ? POINT{-frameClientRect_.left, -frameClientRect_.top}
                       : POINT{-3, -DefaultCaptionHeight() - 3};
    ClientToScreen(owner_->Handle(), &p);
    origin = p;
  } else if (TskFormLayerWindow* top = LayerFullBorderShown() ? layerBorder_->Window(lwkTop) : nullptr;
             top && top->HandleAllocated()) {
    // A full layered border carries the caption and its objects: their
    // rectangles are the border's, which starts outside the form.
    RECT w;
    GetWindowRect(top->Handle(), &w);
    origin = POINT{w.left, w.top};
  } else if (owner_->HandleAllocated()) {
    RECT w;
    GetWindowRect(owner_->Handle(), &w);
    origin = POINT{w.left, w.top};
  }
  OffsetRect(&s, origin.x, origin.y);
  return s;
}

void TskSkinnedForm::StartMorphTimer() {
  if (!morphTimer_->Active()) morphTimer_->Start(25);
}

void TskSkinnedForm::StartAnimationTimer() {
  if (!animationTimer_->Active()) animationTimer_->Start(25);
}

bool TskSkinnedForm::AnimationTimerRunning() const { return animationTimer_ && animationTimer_->Active(); }

void TskSkinnedForm::CloseOwner() {
  if (owner_) owner_->Close();
}

SIZE TskSkinnedForm::GetSmallIconSize() {
  int w = GetSystemMetrics(SM_CXSMICON), h = GetSystemMetrics(SM_CYSMICON);
  if (w == 0) w = GetSystemMetrics(SM_CXSIZE);
  if (h == 0) h = GetSystemMetrics(SM_CYSIZE);
  return SIZE{w, h};
}

void TskSkinnedForm::DrawFormIcon(TCanvas* canvas, int x, int y) {
  const SIZE s = GetSmallIconSize();
  if (!formIcon_) {
    HICON source = nullptr;
    bool loaded = false;
    if (owner_ && owner_->Icon() && !owner_->Icon()->Empty()) source = owner_->Icon()->Handle();
    if (!source) {
      source = LoadIcon(nullptr, IDI_APPLICATION);
      loaded = true;
    }
    formIcon_ = static_cast<HICON>(CopyImage(source, IMAGE_ICON, s.cx, s.cy, LR_COPYFROMRESOURCE));
    if (loaded && source) DestroyIcon(source);
  }
  if (formIcon_) DrawIconEx(canvas->Handle(), x, y, formIcon_, s.cx, s.cy, 0, nullptr, DI_NORMAL);
}

bool TskSkinnedForm::DoCaptionPaint(TCanvas* canvas, const RECT& r, bool active) {
  if (!OnCaptionPaint) return false;
  OnCaptionPaint(canvas, r, active);
  return true;
}

void TskSkinnedForm::DoMouseDownEvent(const AnsiString& id, int x, int y, const RECT& r, TMouseButton b) {
  if (OnMouseDownEvent) OnMouseDownEvent(id, x, y, r, b);
}
void TskSkinnedForm::DoMouseUpEvent(const AnsiString& id, int x, int y, const RECT& r, TMouseButton b) {
  if (OnMouseUpEvent) OnMouseUpEvent(id, x, y, r, b);
}
void TskSkinnedForm::DoMouseMoveEvent(const AnsiString& id, int x, int y, const RECT& r) {
  if (OnMouseMoveEvent) OnMouseMoveEvent(id, x, y, r);
}
void TskSkinnedForm::DoMouseEnterEvent(const AnsiString& id) {
  if (OnMouseEnterEvent) OnMouseEnterEvent(id);
}
void TskSkinnedForm::DoMouseLeaveEvent(const AnsiString& id) {
  if (OnMouseLeaveEvent) OnMouseLeaveEvent(id);
}
void TskSkinnedForm::DoPaintEvent(const AnsiString& id, TCanvas* canvas, const RECT& r) {
  if (OnPaintEvent) OnPaintEvent(id, canvas, r);
}
void TskSkinnedForm::DoSwitchChangeStateEvent(const AnsiString& id, TSwitchState s) {
  if (OnSwitchChangeStateEvent) OnSwitchChangeStateEvent(id, s);
}
void TskSkinnedForm::DoTrackBarChangeValueEvent(const AnsiString& id, int v) {
  if (OnTrackBarChangeValueEvent) OnTrackBarChangeValueEvent(id, v);
}
void TskSkinnedForm::DoFrameRegulatorChangeValueEvent(const AnsiString& id, int v) {
  if (OnFrameRegulatorChangeValueEvent) OnFrameRegulatorChangeValueEvent(id, v);
}

void TskSkinnedForm::SetBorderIcons(unsigned value) {
  if (borderIcons_ == value) return;
  borderIcons_ = value;
  if (ComponentState() & (csDesigning | csLoading)) return;
  if (supportNCArea_ || skinned_) {
    UpdateObjectsFromBorderIcons();
    RedrawFrame();
  } else if (HideCaptionButtons) {
    UpdateObjectsFromBorderIcons();
  }
}

void TskSkinnedForm::SetShowIcon(bool value) {
  showIcon_ = value;
  if (!(ComponentState() & (csDesigning | csLoading))) RedrawFrame();
}

// ---- Applying a skin ------------------------------------------------------------------------------

void TskSkinnedForm::ChangeSkinData() {
  activeObject_ = oldActiveObject_ = capturedObject_ = -1;
  skinned_ = NonEmptySkin() != nullptr;
  HideGlowLayers();
  if (!owner_) return;
  LayerBeforeSkinChange();
  if (supportNCArea_) {
    if (skinned_ && skinnableFrame_) {
      CreateSkinObjects();
      UpdateObjectsFromBorderIcons();
    } else {
      ClearObjects();
      NewWidth = owner_->Width();
      NewHeight = owner_->Height();
      UpdateWindowRegion(false);
    }
    if (skinnableFrame_)
      owner_->SetBorderIcons(0);
    else
      owner_->SetBorderIcons((HideCaptionButtons ? 0u : unsigned(biSystemMenu)) |
                             ((borderIcons_ & biSkMinimize) ? unsigned(biMinimize) : 0u) |
                             ((borderIcons_ & biSkMaximize) ? unsigned(biMaximize) : 0u));
    const int minW = GetMinWidth(), minH = GetMinHeight();
    if (owner_->Width() < minW && owner_->Height() < minH)
      owner_->SetBounds(owner_->Left(), owner_->Top(), minW, minH);
    else if (owner_->Height() < minH)
      owner_->SetBounds(owner_->Left(), owner_->Top(), owner_->Width(), minH);
    else if (owner_->Width() < minW)
      owner_->SetBounds(owner_->Left(), owner_->Top(), minW, owner_->Height());
    else
      NudgeWidth();
    if ((rollUpState_ || windowState_ == wsMinimizedState) && owner_->Height() != GetMinHeight())
      owner_->SetBounds(owner_->Left(), owner_->Top(), owner_->Width(), GetMinHeight());
    if (windowState_ == wsMinimizedState && owner_->Width() != GetMinWidth())
      owner_->SetBounds(owner_->Left(), owner_->Top(), GetMinWidth(), owner_->Height());
    NewWidth = owner_->Width();
    NewHeight = owner_->Height();
    if (skinned_) UpdateFrameLayout(true);
    if (owner_->FormStyle() == fsMDIForm) {
      // The client window shows the skin's MDI background, and a maximized
      // child has to fill the client area the new frame leaves.
      if (owner_->ClientHandle()) RedrawWindow(owner_->ClientHandle(), nullptr, nullptr, RDW_ERASE | RDW_INVALIDATE);
      for (int i = 0; i < owner_->MDIChildCount(); ++i)
        if (owner_->MDIChildren(i)->HandleAllocated())
          SendMessageA(owner_->MDIChildren(i)->Handle(), WM_MDICHILDMOVE, 0, 0);
    } else if (owner_->HandleAllocated()) {
      RedrawWindow(owner_->Handle(), nullptr, nullptr, RDW_FRAME | RDW_INVALIDATE | RDW_ERASE | RDW_ALLCHILDREN);
    }
    UpdateCaptionActivity(true);
    hoverTimer_->Start(50);
    if (OnChangeSkinData) {
      // The handler may free the form, and this with it.
      const TFreedWatch self{this};
      OnChangeSkinData(this);
      if (self.Freed()) return;
    }
    if (!rollUpState_ && ClientWidth > 0) owner_->SetClientSize(ClientWidth, owner_->ClientHeight());
    if (!rollUpState_ && ClientHeight > 0) owner_->SetClientSize(owner_->ClientWidth(), ClientHeight);
  } else {
    ChangeSkinDataWithoutFrame();
  }
  LayerAfterSkinChange();
}

void TskSkinnedForm::SetSkinnableFrame(bool value) {
  formActive_ = IsFormActive();
  if (!owner_ || (ComponentState() & csDesigning)) return;
  // The children of an MDI main form would not survive the change of frame.
  const bool mdiMain = owner_->FormStyle() == fsMDIForm;
  if (mdiMain && owner_->MDIChildCount() > 0) return;
  // A maximized form is handed from one way of maximizing to the other
  // while it is out of sight.
  const bool shown = owner_->Visible();
  bool wasMaximized = false;
  if (windowState_ == wsMaximizedState && skinnableFrame_) {
    if (shown) owner_->Hide();
    windowState_ = wsNormalState;
    wasMaximized = true;
  } else if (owner_->WindowState() == wsMaximized && !skinnableFrame_) {
    owner_->SetWindowState(wsNormal);
    if (shown) owner_->Hide();
    wasMaximized = true;
  }
  skinnableFrame_ = value;
  ChangeSkinData();
  ReskinChildren(nullptr, owner_);
  // Our procedure goes back in front only where it was taken out; a hook
  // laid over it later (a tray icon, a title bar) stays in the chain.
  if (ownerLink_ && ownerLink_->Bypassed()) {
    ownerLink_->Remove();
    ownerLink_ = TWndProcLink::Install(owner_, TWndMethod(this, &TskSkinnedForm::NewWndProc));
  }
  if (mdiMain) {
    HookMDIClient();
    NudgeWidth();
  } else if (owner_->HandleAllocated()) {
    SetWindowPos(owner_->Handle(), nullptr, 0, 0, 0, 0,
                 SWP_FRAMECHANGED | SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
  }
  if (wasMaximized) {
    if (!skinnableFrame_)
      owner_->SetWindowState(wsMaximized);
    else
      SetSkinWindowState(wsMaximizedState);
    if (shown) owner_->Show();
  }
}

// ---- Skinned child controls -----------------------------------------------------------------------

namespace {

template <class F>
void WalkControls(TControl* control, F f) {
  if (!control) return;
  f(control);
  if (auto* w = dynamic_cast<TWinControl*>(control))
    for (int i = 0; i < w->ControlCount(); ++i) WalkControls(w->Controls(i), f);
}

}  // namespace

void TskSkinnedForm::ClearSkinRecords(TskSkinData* data, TControl* control) {
  WalkControls(control, [data](TControl* c) {
    if (auto* s = dynamic_cast<TskSkinControl*>(c)) {
      if (!data || s->SkinData() == data) s->ClearSkinIndex();
    } else if (auto* g = dynamic_cast<TskGraphicSkinControl*>(c)) {
      if (!data || g->SkinData() == data) g->ClearSkinIndex();
    }
  });
}

void TskSkinnedForm::ReskinChildren(TskSkinData* data, TControl* control) {
  WalkControls(control, [data](TControl* c) {
    if (auto* g = dynamic_cast<TskGraphicSkinControl*>(c)) {
      if (!data || g->SkinData() == data) g->ChangeSkinData();
    } else if (auto* s = dynamic_cast<TskSkinControl*>(c)) {
      if (!data || s->SkinData() == data) s->ChangeSkinData();
    } else if (auto* host = dynamic_cast<TskSkinTabHost*>(c)) {
      TskSkinTabState& state = host->SkinTabState();
      if (data && state.SkinData != data) return;
      if (auto* pages = dynamic_cast<TPageControl*>(c))
        ReskinSkinPageControl(pages, state);
      else if (auto* tabs = dynamic_cast<TTabControl*>(c))
        ReskinSkinTabControl(tabs, state);
    }
  });
}

// ---- Window procedure -------------------------------------------------------------------------------

wchar_t TskSkinnedForm::KeyMenuCharacter(LPARAM lParam) const {
  // The system's own handling of WM_SYSCHAR hands even an ANSI window the
  // whole UTF-16 character; a program that sends the command to an ANSI
  // window gives a byte of the keyboard's code page. A value of one byte is
  // therefore read as that byte on an ANSI window (0x8A is S with caron,
  // U+0160, in the Western code page, never the control character U+008A;
  // from 0xA0 up that code page and UTF-16 agree), and anything larger as
  // UTF-16, never cut to its low byte.
  const WPARAM v = static_cast<WPARAM>(lParam & 0xFFFF);
  const bool wide = v > 0xFF || (owner_ && owner_->HandleAllocated() && IsWindowUnicode(owner_->Handle()));
  return CharOfCharMessage(v, wide);
}

void TskSkinnedForm::CallOwnerProc(TMessage& m) {
  // The link outlives a message it is passing on, also when the owner's
  // procedure frees us meanwhile.
  if (TWndProcLink* link = ownerLink_) link->CallNext(m);
}

void TskSkinnedForm::NewWndProc(TMessage& m) {
  if (!owner_ || owner_->IsDestroying() || IsDestroying()) {
    CallOwnerProc(m);
    return;
  }
  if (HandleMDIMessage(m)) return;
  PassMessage(m);
}

void TskSkinnedForm::PassMessage(TMessage& m) {
  const std::shared_ptr<bool> alive = alive_;
  bool handled = false;
  LayerBeforeMessage(m, handled);
  if (!*alive) return;
  if (!handled) HandleBeforeMessage(m, handled);
  if (!*alive) return;
  if (!handled) {
    // The owner's procedure may run a message loop of its own too.
    CallOwnerProc(m);
    if (!*alive) return;
    HandleAfterMessage(m);
    if (!*alive) return;
  }
  LayerAfterMessage(m);
}

void TskSkinnedForm::WMNCCalcSize(TMessage& m) {
  m.Result = 0;
  if (!supportNCArea_ || owner_->BorderStyle() == bsNone) return;
  auto* r = reinterpret_cast<RECT*>(m.LParam);
  TskSkinData* d = NonEmptySkin();
  if (d && !IsNullRect(d->FormInfo->ClientRect) && d->Picture && !d->Picture->Empty()) {
    NewWidth = r->right - r->left;
    NewHeight = r->bottom - r->top;
    CalcFrameGeometry();
    const RECT& c = d->FormInfo->ClientRect;
    r->left += c.left;
    r->top += c.top;
    r->right += c.right - d->Picture->Width();
    r->bottom += c.bottom - d->Picture->Height();
  } else {
    r->left += 3;
    r->top += DefaultCaptionHeight() + 3;
    r->right -= 3;
    r->bottom -= 3;
  }
  // A window smaller than the frame has an empty client area, never an inverted one.
  if (r->right < r->left) r->right = r->left;
  if (r->bottom < r->top) r->bottom = r->top;
}

void TskSkinnedForm::WMNCHitTest(TMessage& m) {
  const POINT p = ScreenToFrame(POINT{GET_X_LPARAM(m.LParam), GET_Y_LPARAM(m.LParam)});
  m.Result = skinned_ ? SkinHitTest(p) : DefaultHitTest(p);
  if (!hoverTimer_->Active() && m.Result == HTOBJECT) {
    TestActive(p.x, p.y, true);
    hoverTimer_->Start(50);
  }
}

void TskSkinnedForm::WMNCPaint(TMessage& m) {
  m.Result = 0;
  if (owner_->BorderStyle() == bsNone || !supportNCArea_) return;
  if (skinned_)
    PaintSkinFrame(nullptr);
  else
    PaintDefaultFrame(nullptr);
}

void TskSkinnedForm::WMNCActivate(TMessage& m) {
  if (skinMenu_->Opened) skinMenu_->Hide();
  HideGlowLayers();
  formActive_ = m.WParam != 0;
  if (!formActive_) TestActive(-1, -1, false);
  const bool child = owner_->FormStyle() == fsMDIChild;
  if (child || (owner_->FormStyle() == fsMDIForm && !IsWindowsVistaOrLater())) {
    // The system keeps the MDI activation in step through this message;
    // what it draws of its own frame is painted over again below.
    const std::shared_ptr<bool> alive = alive_;
    CallOwnerProc(m);
    if (!*alive) return;
    if (child && owner_->HandleAllocated()) InvalidateRect(owner_->Handle(), nullptr, TRUE);
  } else {
    m.Result = 1;
  }
  if ((child && windowState_ == wsMaximizedState) || owner_->BorderStyle() == bsNone) {
    // No frame of its own to paint: the caption objects only take the activity.
    UpdateCaptionActivity(false);
  } else {
    RedrawFrame();
    UpdateCaptionActivity(true);
  }
  if (ClientInActiveEffect && owner_->Visible()) {
    if (formActive_)
      RemoveInActivePanel();
    else
      CreateInActivePanel();
  }
}

void TskSkinnedForm::CreateInActivePanel() {
  RemoveInActivePanel();
  if (!owner_) return;
  inActivePanel_ = new TskClientInActivePanel(nullptr);
  // The panel asks the form for its background while it takes its picture.
  creatingInActivePanel_ = true;
  auto done = ScopeExit([this] { creatingInActivePanel_ = false; });
  inActivePanel_->ShowPanel(owner_, ClientInActiveEffectType);
}

void TskSkinnedForm::RemoveInActivePanel() {
  if (!inActivePanel_) return;
  TskClientInActivePanel* panel = inActivePanel_;
  inActivePanel_ = nullptr;
  panel->HidePanel();
  delete panel;
}

void TskSkinnedForm::AddLayeredWhileBorderShown() {
  if (!layerBorder_->Shown() || !IsWindowsVistaOrLater() || !supportNCArea_ || !owner_->HandleAllocated()) return;
  const HWND h = owner_->Handle();
  const LONG ex = GetWindowLong(h, GWL_EXSTYLE);
  if (ex & WS_EX_LAYERED) return;
  SetWindowLong(h, GWL_EXSTYLE, ex | WS_EX_LAYERED);
  // Fully opaque while it goes; a show's fade-in takes the style off again.
  SetWindowAlpha(h, 255);
}

void TskSkinnedForm::WMSize(TMessage& m) {
  CallOwnerProc(m);
  // The owner takes its new bounds only once this message is answered, so
  // they still hold the old size here; the window's own rectangle is the new
  // one. (Laid out for the old size, the window region lagged one size
  // behind and cut off what a widened form had gained.)
  RECT w{};
  if (owner_->HandleAllocated() && !IsIconic(owner_->Handle()) && GetWindowRect(owner_->Handle(), &w)) {
    NewWidth = w.right - w.left;
    NewHeight = w.bottom - w.top;
  } else {
    NewWidth = owner_->Width();
    NewHeight = owner_->Height();
  }
  for (bool& s : snapped_) s = false;
  if (skinned_ && supportNCArea_) {
    if (skinnableFrame_ && NewWidth >= GetMinWidth() && NewHeight >= GetMinHeight()) UpdateFrameLayout(true);
  } else if (skinned_ && !rollUpState_) {
    // A frame that cannot stretch is laid out only at its picture's size.
    TskSkinData* d = NonEmptySkin();
    const bool stretch = IsStretchableFrame();
    if (stretch || (d && d->Picture && !d->Picture->Empty() && owner_->ClientWidth() == d->Picture->Width() &&
                    owner_->ClientHeight() == d->Picture->Height()))
      UpdateFrameLayout(stretch);
  } else if (!skinned_ && supportNCArea_) {
    RedrawFrame();
    UpdateWindowRegion(false);
  }
  // A translucent form shows what lies under it: all of it is drawn again.
  if (alphaBlend_ && alphaBlendValue_ < 255 && IsWindows2000OrLater() && supportNCArea_) {
    RedrawFrame();
    if (owner_->HandleAllocated()) InvalidateRect(owner_->Handle(), nullptr, TRUE);
  }
  RepaintForLogo();
}

void TskSkinnedForm::RepaintForLogo() {
  // A centred logo moves with every size.
  if (supportNCArea_ && HasLogo() && owner_->FormStyle() != fsMDIForm && owner_->HandleAllocated())
    InvalidateRect(owner_->Handle(), nullptr, TRUE);
}

namespace {
DWORD FadeClock() { return Seams().TickCount ? Seams().TickCount() : GetTickCount(); }
}  // namespace

void TskSkinnedForm::SetAlphaBlend(bool value) {
  if (alphaBlend_ == value) return;
  alphaBlend_ = value;
  if ((ComponentState() & (csLoading | csDesigning)) || !owner_ || !owner_->HandleAllocated()) return;
  const HWND h = owner_->Handle();
  if (value) {
    SetWindowLong(h, GWL_EXSTYLE, GetWindowLong(h, GWL_EXSTYLE) | WS_EX_LAYERED);
    SetWindowAlpha(h, alphaBlendValue_);
  } else {
    SetWindowLong(h, GWL_EXSTYLE, GetWindowLong(h, GWL_EXSTYLE) & ~WS_EX_LAYERED);
  }
}

void TskSkinnedForm::SetAlphaBlendValue(BYTE value) {
  alphaBlendValue_ = value;
  if (alphaBlend_ && !(ComponentState() & (csLoading | csDesigning)) && owner_ && owner_->HandleAllocated())
    SetWindowAlpha(owner_->Handle(), value);
}

bool TskSkinnedForm::UseLayeredFadeIn() {
  return IsWindowsVistaOrLater() && !WantsFadeIn() && LayeredBordersActive();
}

void TskSkinnedForm::SwitchDwmTransitionsOff() {
  if (dwmTransitionsOff_ || !IsWindowsVistaOrLater() || !owner_ || !owner_->HandleAllocated()) return;
  SetDwmTransitions(owner_->Handle(), false);
  dwmTransitionsOff_ = true;
}

bool TskSkinnedForm::WantsFadeIn() const {
  TskSkinData* d = NonEmptySkin();
  return alphaBlend_ || AlphaBlendAnimation || (d && d->AnimationForAllWindows);
}

void TskSkinnedForm::StartFadeIn() {
  TskSkinData* d = NonEmptySkin();
  // A skin that animates every window must not fade a form in to nothing.
  if (skinnableFrame_ && d && d->AnimationForAllWindows && alphaBlendValue_ == 0) alphaBlendValue_ = 255;
  const bool layeredFadeIn = skinnableFrame_ && UseLayeredFadeIn();
  if (!IsWindows2000OrLater() || !(WantsFadeIn() || layeredFadeIn) || !owner_->HandleAllocated()) return;
  const HWND h = owner_->Handle();
  // The system's own show animation would run before the fade.
  if (skinnableFrame_) SwitchDwmTransitionsOff();
  SetWindowLong(h, GWL_EXSTYLE, GetWindowLong(h, GWL_EXSTYLE) | WS_EX_LAYERED);
  SetWindowAlpha(h, 0);
  // The border windows fade in with the form from nothing (also for a
  // form that sits in the notification area, Tag -10000).
  if (skinnableFrame_ && LayeredBordersActive() && (owner_->Visible() || owner_->Tag() == -10000)) {
    layerBorder_->SetAlphaFactor(0, false);
    layerBorder_->ShowForForm();
  }
  fadeInPending_ = true;
  SetTimer(h, FadeInTimerId, 1, nullptr);
}

void TskSkinnedForm::FadeInTick() {
  const HWND h = owner_->Handle();
  KillTimer(h, FadeInTimerId);
  fadeInPending_ = false;
  if (UseLayeredFadeIn()) {
    // Only the border was to appear with the form: the form is plain again.
    SetWindowLong(h, GWL_EXSTYLE, GetWindowLong(h, GWL_EXSTYLE) & ~WS_EX_LAYERED);
    if (LayeredBordersActive() && (owner_->Visible() || owner_->Tag() == -10000)) {
      layerBorder_->SetBorderActive(owner_->Active(), false);
      layerBorder_->SetAlphaFactor(255, true);
    }
    RedrawWindow(h, nullptr, nullptr, RDW_ERASE | RDW_INVALIDATE | RDW_FRAME | RDW_ALLCHILDREN);
    return;
  }
  TskSkinData* d = NonEmptySkin();
  const bool animate = AlphaBlendAnimation || (d && d->AnimationForAllWindows);
  const int target = animate && !alphaBlend_ ? 255 : alphaBlendValue_;
  const bool border = LayeredBordersActive();
  if (border) layerBorder_->SetBorderActive(IsFormActive(), false);
  if (animate) {
    const int step = std::max(target / 15, 1);
    const std::shared_ptr<bool> alive = alive_;
    Application->ProcessMessages();
    // The form, and this component with it, may have gone while the
    // messages ran (a key typed meanwhile may have chosen a closing command).
    if (!*alive || !IsWindow(h)) return;
    int alpha = 0;
    DWORD last = FadeClock();
    while (alpha < target) {
      const DWORD now = FadeClock();
      if (now - last > 5) {
        alpha = std::min(alpha + step, target);
        SetWindowAlpha(h, alpha);
        if (border) layerBorder_->SetAlphaFactor(alpha, true);
        last = now;
      }
    }
  } else if (target < 255) {
    SetWindowAlpha(h, target);
    if (border) layerBorder_->SetAlphaFactor(target, true);
  }
  if (target == 255) {
    SetWindowLong(h, GWL_EXSTYLE, GetWindowLong(h, GWL_EXSTYLE) & ~WS_EX_LAYERED);
    if (border) layerBorder_->SetAlphaFactor(255, true);
    RedrawWindow(h, nullptr, nullptr, RDW_ERASE | RDW_INVALIDATE | RDW_FRAME | RDW_ALLCHILDREN);
  }
}

void TskSkinnedForm::WMSizing(TMessage& m) {
  sizedInLoop_ = true;
  for (bool& s : snapped_) s = false;
  CallOwnerProc(m);
  const RECT* r = reinterpret_cast<const RECT*>(m.LParam);
  NewWidth = std::max(RectWidth(*r), GetMinWidth());
  NewHeight = std::max(RectHeight(*r), GetMinHeight());
  TskSkinData* d = NonEmptySkin();
  if (!d) {
    UpdateWindowRegion(false);
    return;
  }
  if (!supportNCArea_ || !skinnableFrame_) return;
  // Below the limits the system has not taken the size yet; an equal size needs no new layout.
  if (owner_->Width() < GetMinWidth() || owner_->Height() < GetMinHeight()) return;
  if (owner_->Width() == NewWidth && owner_->Height() == NewHeight) return;
  UpdateFrameLayout(true);
}

void TskSkinnedForm::HandleBeforeMessage(TMessage& m, bool& handled) {
  if (IsMenuCloseMessage(m.Msg)) {
    if (ShowObjectHint && skinHint_) skinHint_->HideDelayedHint();
    if (!mainMenuMode_ || skinMenuOpen_) {
      if (skinMenu_->Opened)
        CloseAllMenus();
      else if (skinMenuOpen_)
        CloseAllMenus();
    } else if (mainMenuMode_) {
      ExitMainMenuMode();
    }
  }
  if (HandleOutsideMessage(m)) {
    handled = true;
    return;
  }
  switch (m.Msg) {
    case WM_DESTROY:
      morphTimer_->Stop();
      hoverTimer_->Stop();
      animationTimer_->Stop();
      return;
    case WM_SIZE:
      // While the frame follows a live border drag, the layout was done in WM_SIZING.
      if (inSizeMove_ && fullDragSizing_) {
        RepaintForLogo();
        return;
      }
      handled = true;
      WMSize(m);
      return;
    case WM_TIMER:
      // Timer 1 is the fade-in's only while one is due; others keep theirs.
      if (m.WParam == FadeInTimerId && fadeInPending_) FadeInTick();
      return;
    case WM_SIZING:
      if (!inSizeMove_ || !fullDragSizing_) return;
      handled = true;
      WMSizing(m);
      return;
    case WM_ACTIVATE:
      if (!skinnableFrame_) return;
      handled = true;
      dragInProgress_ = false;
      CallOwnerProc(m);
      if (supportNCArea_) {
        TestActive(-1, -1, false);
        ResetObjects();
        RedrawFrame();
      } else if (owner_->HandleAllocated()) {
        InvalidateRect(owner_->Handle(), nullptr, TRUE);
      }
      UpdateCaptionActivity(true);
      return;
    case WM_SETTEXT:
      if (!skinnableFrame_) return;
      handled = true;
      CallOwnerProc(m);
      // A frame in the client area belongs to a borderless form as a rule:
      // its caption follows the text whatever the border style.
      if (!supportNCArea_ && skinned_)
        UpdateCaptionText();
      else if (owner_->BorderStyle() != bsNone)
        RedrawFrame();
      return;
    case WM_ERASEBKGND:
      if (owner_->FormStyle() == fsMDIForm && !creatingInActivePanel_) {
        handled = true;
        m.Result = 1;
        return;
      }
      handled = true;
      m.Result = 1;
      if (!supportNCArea_) {
        PaintWholeForm(reinterpret_cast<HDC>(m.WParam));
        return;
      }
      if (skinned_) {
        if (skinData_->FormInfo->BgPictureIndex == -1)
          PaintClientFromFrame(reinterpret_cast<HDC>(m.WParam));
        else
          PaintClientBackground(reinterpret_cast<HDC>(m.WParam));
      } else {
        PaintDefaultClient(reinterpret_cast<HDC>(m.WParam));
      }
      return;
    case WM_SHOWWINDOW:
      if (!m.WParam) {
        HideGlowLayers();
        // The form leaves together with its border instead of before it:
        // the system's own hide animation skips a layered window.
        if (skinnableFrame_) AddLayeredWhileBorderShown();
        return;
      }
      PositionFirstShow();
      StartFadeIn();
      // The frame is laid out again for the size the form shows with.
      if (skinnableFrame_ && supportNCArea_ && owner_->FormStyle() != fsMDIForm) NudgeWidth();
      if (!supportNCArea_) PlaceAreaControls();
      if (skinnableFrame_ && owner_->Menu()) owner_->SetMenu(nullptr);
      return;
    case WM_WINDOWPOSCHANGED:
      if (reinterpret_cast<const WINDOWPOS*>(m.LParam)->flags & SWP_HIDEWINDOW) AddLayeredWhileBorderShown();
      return;
    case WM_DISPLAYCHANGE:
      // A form larger than the new screen allows is laid out again to fit.
      if (supportNCArea_ && owner_->BorderStyle() != bsNone &&
          (owner_->Width() > GetMaxWidth() || owner_->Height() > GetMaxHeight()))
        NudgeWidth();
      return;
    case WM_SYNCPAINT:
      // A rolled-up frame is painted at once, not left to the system.
      if (!skinnableFrame_ || !rollUpState_ || !supportNCArea_) return;
      handled = true;
      if (owner_->HandleAllocated()) SendMessageA(owner_->Handle(), WM_NCPAINT, 1, 0);
      m.Result = 0;
      return;
    case WM_GETMINMAXINFO: {
      if (!skinnableFrame_) return;
      handled = true;
      CallOwnerProc(m);
      auto* info = reinterpret_cast<MINMAXINFO*>(m.LParam);
      info->ptMinTrackSize = POINT{GetMinWidth(), GetMinHeight()};
      info->ptMaxTrackSize = POINT{GetMaxWidth(), GetMaxHeight()};
      m.Result = 0;
      return;
    }
    case WM_NCCALCSIZE:
      if (!skinnableFrame_) return;
      handled = true;
      WMNCCalcSize(m);
      return;
    case WM_SETCURSOR:
      // Over the frame the form's own cursor, but the sizing cursors stay.
      if (supportNCArea_ && UseFormCursorInNCArea && skinnableFrame_) {
        const WORD hit = LOWORD(m.LParam);
        if (hit != HTCLIENT && !(hit >= HTLEFT && hit <= HTBOTTOMRIGHT))
          m.LParam = MAKELPARAM(HTCLIENT, HIWORD(m.LParam));
      }
      return;
    case WM_NCHITTEST:
      if (!supportNCArea_ && skinned_) {
        handled = true;
        WMNCHitTestClient(m);
        return;
      }
      if (!skinnableFrame_ || !supportNCArea_) return;
      handled = true;
      WMNCHitTest(m);
      return;
    case WM_NCPAINT:
      if (!skinnableFrame_) return;
      handled = true;
      WMNCPaint(m);
      return;
    case WM_NCACTIVATE:
      if (!skinnableFrame_) return;
      handled = true;
      WMNCActivate(m);
      return;
    case WM_SYSCOMMAND:
      if ((m.WParam & 0xFFF0) == SC_RESTORE && OnRestore) {
        // A handler that frees the form ends the message here.
        const TFreedWatch self{this};
        OnRestore(this);
        if (self.Freed()) {
          handled = true;
          return;
        }
      }
      // The keyboard menu is ours while the skinned frame is on, and the
      // main menu bar's whenever the form has one. With the frame off and
      // no bar the owner shows its own frame and menu, which answer Alt
      // themselves (a menu mode with nothing to show would swallow every
      // key until Escape); Alt+Space there opens the owner's system menu.
      if ((m.WParam & 0xFFF0) == SC_KEYMENU && (skinnableFrame_ || mainMenuBar_) &&
          !(m.LParam == VK_SPACE && !skinnableFrame_)) {
        handled = true;
        m.Result = 0;
        if (m.LParam == VK_SPACE) {
          // Alt+Space: the system menu, below its caption button.
          if (!disableSystemMenu_) SysMenuFromButton();
        } else if (!mainMenuMode_) {
          if (skinMenu_->Opened) CloseAllMenus();
          // A typed character no key code gave (another layout's letter
          // sent as a character, an input method) still finds its item.
          const wchar_t typed = KeyMenuCharacter(m.LParam);
          if (typed != 0 && MainMenuAccel(typed)) return;
          EnterMainMenuMode();
        } else {
          ExitMainMenuMode();
        }
      }
      return;
    case WM_MOVING: {
      if (!skinnableFrame_) return;
      auto* r = reinterpret_cast<RECT*>(m.LParam);
      if (windowState_ == wsMaximizedState && owner_->FormStyle() != fsMDIChild) {
        *r = owner_->BoundsRect();
      } else if (Magnetic) {
        const int w = RectWidth(*r), h = RectHeight(*r);
        int left = r->left, top = r->top;
        MagneticAdjust(left, top, w, h);
        *r = RECT{left, top, left + w, top + h};
      }
      return;
    }
    case WM_ENTERSIZEMOVE:
      GetCursorPos(&snapCursor_);
      if (supportNCArea_ && skinnableFrame_) {
        ResetObjects();
        hoverTimer_->Stop();
        activeObject_ = capturedObject_ = -1;
        inSizeMove_ = true;
        BOOL full = FALSE;
        SystemParametersInfo(SPI_GETDRAGFULLWINDOWS, 0, &full, 0);
        fullDragSizing_ = full != FALSE;
      }
      return;
    case WM_EXITSIZEMOVE:
      if (supportNCArea_ && skinnableFrame_) {
        // The size the loop laid out for may never have come (a drag cancelled
        // with Escape), and the frame calculation on the way may already have
        // taken the old size back: lay out for the real size in any case.
        if (sizedInLoop_) {
          NewWidth = owner_->Width();
          NewHeight = owner_->Height();
          UpdateFrameLayout(true);
        }
        hoverTimer_->Stop();
        activeObject_ = oldActiveObject_ = capturedObject_ = -1;
        inSizeMove_ = sizedInLoop_ = false;
        if (skinned_) RedrawFrame();
      }
      return;
    case WM_BEFORECHANGESKINDATA:
      // Open menus drawn with the skin that changes close first (the
      // popup menus may have a skin of their own).
      skinMenu_->SkinChanging(reinterpret_cast<TskSkinData*>(m.WParam));
      for (int i = 0; i < owner_->ComponentCount(); ++i)
        if (auto* images = dynamic_cast<TskSkinImagesMenu*>(owner_->Components(i)))
          images->SkinChanging(reinterpret_cast<TskSkinData*>(m.WParam));
      if (reinterpret_cast<TskSkinData*>(m.WParam) == skinData_ && skinData_) {
        skinChanging_ = true;
        skinned_ = false;
        morphTimer_->Stop();
        hoverTimer_->Stop();
        animationTimer_->Stop();
        ClearObjects();
        ClearSkinRecords(skinData_, owner_);
      }
      return;
    case WM_CHANGESKINDATA: {
      skinChanging_ = false;
      auto* data = reinterpret_cast<TskSkinData*>(m.WParam);
      if (data && data == skinData_) ChangeSkinData();
      if (data) ReskinChildren(data, owner_);
      return;
    }
    case WM_CLOSESKINMENU:
      if (!keepMenuModeOnClose_) CloseAllMenus();
      return;
    case WM_CHANGERESSTRDATA:
      SetObjectHints();
      return;
    case WM_UPDATESKINNABLEFORM:
      if (reinterpret_cast<TskSkinData*>(m.WParam) == skinData_ && skinData_ && owner_->FormStyle() != fsMDIChild)
        SetSkinnableFrame(skinData_->SkinnableForm());
      return;
    default: return;
  }
}

void TskSkinnedForm::HandleAfterMessage(TMessage& m) {
  if (!supportNCArea_) {
    HandleClientMouse(m);
    return;
  }
  if (!skinnableFrame_) return;
  auto framePoint = [&] { return ScreenToFrame(POINT{GET_X_LPARAM(m.LParam), GET_Y_LPARAM(m.LParam)}); };
  switch (m.Msg) {
    case WM_NCMOUSEMOVE: {
      const POINT p = framePoint();
      ObjectMouseMove(p.x, p.y);
      break;
    }
    case WM_NCLBUTTONDOWN: {
      if (inSizeMove_) {
        inSizeMove_ = false;
        break;
      }
      const POINT p = framePoint();
      TestActive(p.x, p.y, true);
      ObjectMouseDown(mbLeft, p.x, p.y);
      if (m.WParam == HTCAPTION) capturedObject_ = -1;
      break;
    }
    case WM_NCLBUTTONUP: {
      const POINT p = framePoint();
      try {
        ObjectMouseUp(mbLeft, p.x, p.y);
      } catch (...) {
        // A failure inside the frame's button-up handling is dropped.
      }
      break;
    }
    case WM_NCLBUTTONDBLCLK: {
      const POINT p = framePoint();
      TestActive(p.x, p.y, true);
      ObjectMouseDown(mbLeft, p.x, p.y);
      ObjectDblClick();
      if (m.WParam == HTCAPTION) {
        if (Sizeable && windowState_ == wsMinimizedState)
          SetSkinWindowState(wsNormalState);
        else if (Sizeable && windowState_ != wsMaximizedState && !rollUpState_ && (borderIcons_ & biSkMaximize))
          SetSkinWindowState(wsMaximizedState);
        else if (Sizeable && windowState_ == wsMaximizedState && !rolledWhileMaximized_)
          SetSkinWindowState(wsNormalState);
        else
          RollUp(!rollUpState_);
        capturedObject_ = -1;
      }
      break;
    }
    case WM_NCRBUTTONDOWN: {
      const POINT p = framePoint();
      TestActive(p.x, p.y, true);
      ObjectMouseDown(mbRight, p.x, p.y);
      if (m.WParam == HTCAPTION) {
        capturedObject_ = -1;
        if (!disableSystemMenu_) PopupSystemMenuAt(GET_X_LPARAM(m.LParam), GET_Y_LPARAM(m.LParam));
      }
      break;
    }
    case WM_NCRBUTTONDBLCLK: {
      const POINT p = framePoint();
      TestActive(p.x, p.y, true);
      ObjectMouseDown(mbRight, p.x, p.y);
      if (m.WParam == HTCAPTION) capturedObject_ = -1;
      break;
    }
    case WM_NCRBUTTONUP: {
      const POINT p = framePoint();
      ObjectMouseUp(mbRight, p.x, p.y);
      break;
    }
    case WM_LBUTTONDBLCLK:
    case WM_RBUTTONDBLCLK: {
      // The objects are placed in frame coordinates: the client point is
      // taken there first, or a double click in the client area would
      // press the object that lies at the same numbers in the frame.
      if (!owner_->HandleAllocated()) break;
      POINT p{GET_X_LPARAM(m.LParam), GET_Y_LPARAM(m.LParam)};
      ClientToScreen(owner_->Handle(), &p);
      p = ScreenToFrame(p);
      const bool left = m.Msg == WM_LBUTTONDBLCLK;
      ObjectMouseDown(left ? mbLeft : mbRight, p.x, p.y);
      if (left) ObjectDblClick();
      break;
    }
    case WM_LBUTTONUP: ObjectMouseUp(mbLeft, -1, -1); break;
    case WM_RBUTTONUP: ObjectMouseUp(mbRight, -1, -1); break;
    default: break;
  }
}

}  // namespace kelnor
