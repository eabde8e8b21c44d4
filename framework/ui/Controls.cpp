#include "framework/ui/Controls.h"

#include <algorithm>
#include <map>

#include "framework/ui/ActnList.h"
#include "framework/ui/Forms.h"
#include "framework/ui/Menus.h"

namespace kelnor {

namespace {
const char kControlProp[] = "KelnorControl";
thread_local TWinControl* g_creatingControl = nullptr;
TControl* g_captureControl = nullptr;
std::vector<TControlCanvas*> g_canvasList;
WORD g_nextChildId = 100;

// Original window procedures of classes registered over a system class.
std::map<std::string, WNDPROC>& SuperClassProcs() {
  static std::map<std::string, WNDPROC> m;
  return m;
}

// Hands an exception caught at a Windows entry to the application.
void HandleCaught(TObject* sender) {
  if (Application) {
    Application->HandleException(sender);
  }
}

TWinControl* ObjectOfWindow(HWND wnd) {
  return wnd ? static_cast<TWinControl*>(GetPropA(wnd, kControlProp)) : nullptr;
}
}  // namespace

LRESULT CALLBACK ControlWndProc(HWND wnd, UINT msg, WPARAM wParam, LPARAM lParam);

// The first message of a window of our own class attaches the object that
// is being created; from then on ControlWndProc serves the window.
LRESULT CALLBACK InitWndProc(HWND wnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  TWinControl* c = g_creatingControl;
  if (!c) return DefWindowProcA(wnd, msg, wParam, lParam);
  g_creatingControl = nullptr;
  c->handle_ = wnd;
  SetPropA(wnd, kControlProp, c);
  SetWindowLongPtrA(wnd, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&ControlWndProc));
  return ControlWndProc(wnd, msg, wParam, lParam);
}

LRESULT CALLBACK ControlWndProc(HWND wnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  TWinControl* c = ObjectOfWindow(wnd);
  if (!c) return DefWindowProcA(wnd, msg, wParam, lParam);
  TMessage m{msg, wParam, lParam, 0};
  try {
    if (c->windowProc_)
      c->windowProc_(m);
    else
      c->WndProc(m);
  } catch (...) {
    HandleCaught(c);
  }
  if (msg == WM_NCDESTROY && ObjectOfWindow(wnd) == c) {
    // The window is gone: detach the object (it may live on and make a new one).
    RemovePropA(wnd, kControlProp);
    if (c->subclassed_) SetWindowLongPtrA(wnd, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(c->defWndProc_));
    c->handle_ = nullptr;
    c->showing_ = false;
  }
  return m.Result;
}

// ---- helpers -------------------------------------------------------------------

TShiftState KeysToShiftState(WPARAM keys) {
  TShiftState s = 0;
  if (keys & MK_SHIFT) s |= ssShift;
  if (keys & MK_CONTROL) s |= ssCtrl;
  if (keys & MK_LBUTTON) s |= ssLeft;
  if (keys & MK_RBUTTON) s |= ssRight;
  if (keys & MK_MBUTTON) s |= ssMiddle;
  if (GetKeyState(VK_MENU) < 0) s |= ssAlt;
  return s;
}

TShiftState KeyDataToShiftState(LPARAM keyData) {
  TShiftState s = 0;
  if (GetKeyState(VK_SHIFT) < 0) s |= ssShift;
  if (GetKeyState(VK_CONTROL) < 0) s |= ssCtrl;
  if (keyData & 0x20000000) s |= ssAlt;
  return s;
}

TShiftState GetKeyShiftState() {
  TShiftState s = 0;
  if (GetKeyState(VK_SHIFT) < 0) s |= ssShift;
  if (GetKeyState(VK_CONTROL) < 0) s |= ssCtrl;
  if (GetKeyState(VK_MENU) < 0) s |= ssAlt;
  return s;
}

AnsiString GetShortHint(const AnsiString& hint) {
  auto p = hint.find('|');
  return p == AnsiString::npos ? hint : hint.substr(0, p);
}

AnsiString GetLongHint(const AnsiString& hint) {
  auto p = hint.find('|');
  return p == AnsiString::npos ? hint : hint.substr(p + 1);
}

TCustomForm* GetParentForm(TControl* control) {
  TControl* c = control;
  while (c && c->Parent()) c = c->Parent();
  return dynamic_cast<TCustomForm*>(c);
}

TControl* FindDragTarget(POINT pos, bool allowDisabled) {
  HWND wnd = WindowFromPoint(pos);
  TWinControl* w = nullptr;
  while (wnd && !(w = TWinControl::FindControl(wnd))) wnd = GetParent(wnd);
  if (!w) return nullptr;
  POINT p = pos;
  ScreenToClient(w->Handle(), &p);
  TControl* child = w->ControlAtPos(p, allowDisabled);
  return child ? child : w;
}


// ---- TSizeConstraints ------------------------------------------------------------

KELNOR_IMPLEMENT_SIMPLE(TSizeConstraints, TPersistent)

void TSizeConstraints::SetMinWidth(int v) {
  if (v == minW_) return;
  minW_ = v;
  if (maxW_ > 0 && maxW_ < minW_) maxW_ = minW_;
  Changed();
}
void TSizeConstraints::SetMaxWidth(int v) {
  if (v == maxW_) return;
  maxW_ = v;
  if (maxW_ > 0 && minW_ > maxW_) minW_ = maxW_;
  Changed();
}
void TSizeConstraints::SetMinHeight(int v) {
  if (v == minH_) return;
  minH_ = v;
  if (maxH_ > 0 && maxH_ < minH_) maxH_ = minH_;
  Changed();
}
void TSizeConstraints::SetMaxHeight(int v) {
  if (v == maxH_) return;
  maxH_ = v;
  if (maxH_ > 0 && minH_ > maxH_) minH_ = maxH_;
  Changed();
}
void TSizeConstraints::Assign(TPersistent* source) {
  if (auto* s = dynamic_cast<TSizeConstraints*>(source)) {
    minW_ = s->minW_;
    maxW_ = s->maxW_;
    minH_ = s->minH_;
    maxH_ = s->maxH_;
    Changed();
    return;
  }
  TPersistent::Assign(source);
}
void TSizeConstraints::Apply(int& width, int& height) const {
  if (maxW_ > 0 && width > maxW_) width = maxW_;
  if (minW_ > 0 && width < minW_) width = minW_;
  if (maxH_ > 0 && height > maxH_) height = maxH_;
  if (minH_ > 0 && height < minH_) height = minH_;
}
void TSizeConstraints::Changed() {
  if (OnChange) OnChange(this);
}

// ---- TControlCanvas ----------------------------------------------------------------

KELNOR_IMPLEMENT_SIMPLE(TControlCanvas, TCanvas)

TControlCanvas::~TControlCanvas() { FreeHandle(); }

void TControlCanvas::SetControl(TControl* c) {
  if (c == control_) return;
  FreeHandle();
  control_ = c;
}

void TControlCanvas::FreeHandle() {
  if (!dc_) return;
  if (HandleAllocated()) SetHandle(nullptr);
  ReleaseDC(dcWnd_, dc_);
  dc_ = nullptr;
  dcWnd_ = nullptr;
  g_canvasList.erase(std::remove(g_canvasList.begin(), g_canvasList.end(), this), g_canvasList.end());
}

void TControlCanvas::FreeDeviceContexts() {
  auto list = g_canvasList;
  for (TControlCanvas* c : list)
    if (c->LockCount() == 0) c->FreeHandle();
}

void TControlCanvas::CreateHandle() {
  if (!control_) return;
  HWND wnd = nullptr;
  bool windowless = false;
  if (auto* w = dynamic_cast<TWinControl*>(control_)) {
    wnd = w->Handle();
  } else if (control_->Parent()) {
    wnd = control_->Parent()->Handle();
    windowless = true;
  }
  if (!wnd) return;
  HDC dc = GetDCEx(wnd, nullptr, DCX_CACHE | DCX_CLIPSIBLINGS);
  if (!dc) return;
  if (windowless) {
    SetViewportOrgEx(dc, control_->Left(), control_->Top(), nullptr);
    IntersectClipRect(dc, 0, 0, control_->Width(), control_->Height());
  }
  dc_ = dc;
  dcWnd_ = wnd;
  g_canvasList.push_back(this);
  SetHandle(dc);
}

// ---- TControl ------------------------------------------------------------------------

KELNOR_IMPLEMENT(TControl, TComponent) {
  info.Message(WM_LBUTTONDOWN, &TControl::WMLButtonDown);
  info.Message(WM_LBUTTONDBLCLK, &TControl::WMLButtonDblClk);
  info.Message(WM_LBUTTONUP, &TControl::WMLButtonUp);
  info.Message(WM_RBUTTONDOWN, &TControl::WMRButtonDown);
  info.Message(WM_RBUTTONUP, &TControl::WMRButtonUp);
  info.Message(WM_MBUTTONDOWN, &TControl::WMMButtonDown);
  info.Message(WM_MBUTTONUP, &TControl::WMMButtonUp);
  info.Message(WM_MOUSEMOVE, &TControl::WMMouseMove);
  info.Message(WM_CONTEXTMENU, &TControl::WMContextMenu);
  info.Message(WM_CANCELMODE, &TControl::WMCancelMode);
  info.Message(CM_ENABLEDCHANGED, &TControl::CMEnabledChanged);
  info.Message(CM_VISIBLECHANGED, &TControl::CMVisibleChanged);
  info.Message(CM_FONTCHANGED, &TControl::CMFontChanged);
  info.Message(CM_COLORCHANGED, &TControl::CMColorChanged);
  info.Message(CM_PARENTFONTCHANGED, &TControl::CMParentFontChanged);
  info.Message(CM_PARENTCOLORCHANGED, &TControl::CMParentColorChanged);
  info.Message(CM_PARENTSHOWHINTCHANGED, &TControl::CMParentShowHintChanged);
  info.Message(CM_MOUSEENTER, &TControl::CMMouseEnter);
  info.Message(CM_MOUSELEAVE, &TControl::CMMouseLeave);
  info.Message(CM_HITTEST, &TControl::CMHitTest);
}

TControl::TControl(TComponent* owner) : TComponent(owner) {
  windowProc_ = TWndMethod(this, &TControl::WndProc);
  font_ = new TFont();
  font_->OnChange = TNotifyEvent(this, &TControl::FontChanged);
  constraints_ = new TSizeConstraints(this);
  constraints_->OnChange = TNotifyEvent(this, &TControl::ConstraintsChanged);
  width_ = 0;
  height_ = 0;
}

TControl::~TControl() {
  Destroying();
  if (Application) Application->ControlDestroyed(this);
  if (g_captureControl == this) g_captureControl = nullptr;
  SetParent(nullptr);
  delete actionLink_;
  actionLink_ = nullptr;
  delete constraints_;
  delete font_;
}

void TControl::SetBounds(int left, int top, int width, int height) {
  constraints_->Apply(width, height);
  if (width < 0) width = 0;
  if (height < 0) height = 0;
  if (left == left_ && top == top_ && width == width_ && height == height_) return;
  bool sized = width != width_ || height != height_;
  InvalidateControl(visible_, false);
  left_ = left;
  top_ = top;
  width_ = width;
  height_ = height;
  InvalidateControl(visible_, false);
  if (!inAnchorMove_) UpdateAnchorRules();
  BoundsChanged();
  if (sized) Resize();
  RequestAlign();
}

RECT TControl::ClientRect() { return RECT{0, 0, width_, height_}; }

void TControl::SetClientSize(int width, int height) {
  RECT r = ClientRect();
  SetBounds(left_, top_, width_ - (r.right - r.left) + width, height_ - (r.bottom - r.top) + height);
}

POINT TControl::ClientOrigin() {
  if (!parent_) return POINT{left_, top_};
  POINT p = parent_->ClientOrigin();
  return POINT{p.x + left_, p.y + top_};
}

POINT TControl::ClientToScreen(POINT p) {
  POINT o = ClientOrigin();
  return POINT{p.x + o.x, p.y + o.y};
}

POINT TControl::ScreenToClient(POINT p) {
  POINT o = ClientOrigin();
  return POINT{p.x - o.x, p.y - o.y};
}

void TControl::SetAlign(TAlign v) {
  if (v == align_) return;
  TAlign old = align_;
  align_ = v;
  anchors_ = akLeft | akTop;
  if (old == alNone || v == alNone) UpdateAnchorRules();
  RequestAlign();
}

void TControl::SetAnchors(TAnchors v) {
  if (v == anchors_) return;
  anchors_ = v;
  UpdateAnchorRules();
}

void TControl::SetAutoSize(bool v) {
  if (v == autoSize_) return;
  autoSize_ = v;
  if (v) AdjustSize();
}

void TControl::AdjustSize() {
  if (!autoSize_) return;
  int w = width_, h = height_;
  if (CanAutoSize(w, h)) SetBounds(left_, top_, w, h);
}

void TControl::RequestAlign() {
  if (parent_ && (align_ != alNone || parent_->AutoSize())) parent_->Realign();
}

void TControl::UpdateAnchorRules() {
  anchorOrigin_ = BoundsRect();
  if (parent_) {
    RECT r = parent_->ClientRect();
    anchorParentSize_ = SIZE{r.right - r.left, r.bottom - r.top};
    anchorValid_ = true;
  } else {
    anchorValid_ = false;
  }
}

void TControl::SetVisible(bool v) {
  if (v == visible_) return;
  VisibleChanging();
  visible_ = v;
  Perform(CM_VISIBLECHANGED, v ? 1 : 0);
  RequestAlign();
}

bool TControl::Showing() const { return visible_ && parent_ && parent_->Showing(); }

void TControl::SetEnabled(bool v) {
  if (v == enabled_) return;
  enabled_ = v;
  Perform(CM_ENABLEDCHANGED);
}

void TControl::SetParent(TWinControl* parent) {
  if (parent == parent_) return;
  if (parent == this) throw EInvalidOperation("A control cannot have itself as its parent");
  if (parent_) parent_->RemoveControl(this);
  if (parent) parent->InsertControl(this);
}

void TControl::SetParentFont(bool v) {
  if (v == parentFont_) return;
  parentFont_ = v;
  if (v && parent_) Perform(CM_PARENTFONTCHANGED);
}

void TControl::SetColor(TColor c) {
  if (c == color_) {
    parentColor_ = false;
    return;
  }
  color_ = c;
  parentColor_ = false;
  Perform(CM_COLORCHANGED);
}

void TControl::SetParentColor(bool v) {
  if (v == parentColor_) return;
  parentColor_ = v;
  if (v && parent_) Perform(CM_PARENTCOLORCHANGED);
}

void TControl::SetCursor(TCursor c) {
  if (c == cursor_) return;
  cursor_ = c;
  Perform(CM_CURSORCHANGED);
}

void TControl::SetShowHint(bool v) {
  parentShowHint_ = false;
  if (v == showHint_) return;
  showHint_ = v;
  Perform(CM_SHOWHINTCHANGED);
}

void TControl::SetParentShowHint(bool v) {
  if (v == parentShowHint_) return;
  parentShowHint_ = v;
  if (v && parent_) Perform(CM_PARENTSHOWHINTCHANGED);
}

void TControl::SetPopupMenu(TPopupMenu* m) {
  if (m == popupMenu_) return;
  popupMenu_ = m;
  if (m) m->FreeNotification(this);
}

void TControl::SetText(const AnsiString& s) {
  if (GetText() == s) return;
  SetTextValue(s);
  Perform(CM_TEXTCHANGED);
}

AnsiString TControl::GetText() { return text_; }

void TControl::SetTextValue(const AnsiString& s) { text_ = s; }

LRESULT TControl::Perform(UINT msg, WPARAM wParam, LPARAM lParam) {
  TMessage m{msg, wParam, lParam, 0};
  if (windowProc_)
    windowProc_(m);
  else
    WndProc(m);
  return m.Result;
}

void TControl::WndProc(TMessage& m) {
  if (m.Msg >= WM_MOUSEFIRST && m.Msg <= WM_MOUSELAST && m.Msg != WM_MOUSEWHEEL && m.Msg != WM_MOUSEHWHEEL) {
    if (m.Msg == WM_MOUSEMOVE && Application) Application->HintMouseMessage(this, m);
    if (m.Msg == WM_LBUTTONDOWN || m.Msg == WM_LBUTTONDBLCLK) {
      controlState_ |= csLButtonDown;
    } else if (m.Msg == WM_LBUTTONUP) {
      controlState_ &= ~csLButtonDown;
    }
  }
  Dispatch(m);
}

void TControl::DefaultHandler(TMessage& m) {
  switch (m.Msg) {
    case WM_GETTEXT: {
      auto* buf = reinterpret_cast<char*>(m.LParam);
      size_t n = std::min<size_t>(text_.size(), m.WParam ? m.WParam - 1 : 0);
      if (buf && m.WParam) {
        std::memcpy(buf, text_.data(), n);
        buf[n] = 0;
      }
      m.Result = static_cast<LRESULT>(n);
      break;
    }
    case WM_GETTEXTLENGTH:
      m.Result = static_cast<LRESULT>(text_.size());
      break;
    case WM_SETTEXT:
      text_ = m.LParam ? reinterpret_cast<const char*>(m.LParam) : "";
      m.Result = 1;
      break;
    default:
      break;
  }
}

void TControl::Invalidate() { InvalidateControl(visible_, (controlStyle_ & csOpaque) != 0); }

void TControl::InvalidateControl(bool isVisible, bool isOpaque) {
  if (!isVisible || !parent_ || !parent_->HandleAllocated()) return;
  RECT r = BoundsRect();
  InvalidateRect(parent_->handle_, &r, !isOpaque);
}

void TControl::Update() {
  if (parent_) parent_->Update();
}

void TControl::Repaint() {
  if (!visible_ || !parent_ || !parent_->HandleAllocated()) return;
  Invalidate();
  parent_->Update();
}

void TControl::BringToFront() {
  if (!parent_) return;
  auto& v = parent_->controls_;
  v.erase(std::remove(v.begin(), v.end(), this), v.end());
  v.push_back(this);
  if (auto* w = dynamic_cast<TWinControl*>(this)) {
    if (w->HandleAllocated()) SetWindowPos(w->handle_, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
  } else {
    Invalidate();
  }
  parent_->Realign();
}

void TControl::SendToBack() {
  if (!parent_) return;
  auto& v = parent_->controls_;
  v.erase(std::remove(v.begin(), v.end(), this), v.end());
  v.insert(v.begin(), this);
  if (auto* w = dynamic_cast<TWinControl*>(this)) {
    if (w->HandleAllocated())
      SetWindowPos(w->handle_, HWND_BOTTOM, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
  } else {
    Invalidate();
  }
  parent_->Realign();
}

TBasicAction* TControl::Action() const { return actionLink_ ? actionLink_->Action() : nullptr; }

TControlActionLink* TControl::CreateActionLink() { return new TControlActionLink(this); }

void TControl::SetAction(TBasicAction* action) {
  if (!action) {
    delete actionLink_;
    actionLink_ = nullptr;
    return;
  }
  if (!actionLink_) actionLink_ = CreateActionLink();
  actionLink_->SetAction(action);
  actionLink_->OnChange = TNotifyEvent(this, &TControl::DoActionChange);
  ActionChange(action, IsLoading());
  action->FreeNotification(this);
}

void TControl::DoActionChange(TObject* sender) {
  if (sender == Action()) ActionChange(sender, false);
}

void TControl::ActionChange(TObject* sender, bool checkDefaults) {
  auto* a = dynamic_cast<TCustomAction*>(sender);
  if (!a) return;
  if (!checkDefaults || Caption().empty() || Caption() == Name()) SetCaption(a->Caption());
  if (!checkDefaults || enabled_) SetEnabled(a->Enabled());
  if (!checkDefaults || hint_.empty()) SetHint(a->Hint());
  if (!checkDefaults || visible_) SetVisible(a->Visible());
  if (!checkDefaults || !OnClick) OnClick = a->OnExecute();
  if (!checkDefaults || helpContext_ == 0) helpContext_ = a->HelpContext();
}

void TControl::InitiateAction() {
  if (actionLink_) actionLink_->Update();
}

bool TControl::MouseCapture() const { return g_captureControl == this; }

void TControl::SetMouseCapture(bool v) {
  if (v == MouseCapture()) return;
  if (v) {
    HWND wnd = nullptr;
    if (auto* w = dynamic_cast<TWinControl*>(this))
      wnd = w->Handle();
    else if (parent_)
      wnd = parent_->Handle();
    g_captureControl = this;
    if (wnd) ::SetCapture(wnd);
  } else {
    g_captureControl = nullptr;
    ReleaseCapture();
  }
}

void TControl::Click() {
  // Run the action unless the click handler was set apart from it.
  TBasicAction* a = actionLink_ ? actionLink_->Action() : nullptr;
  if (OnClick && (!a || OnClick != a->OnExecute())) {
    OnClick(this);
  } else if (a) {
    actionLink_->Execute(this);
  } else if (OnClick) {
    OnClick(this);
  }
}

void TControl::DblClick() {
  if (OnDblClick) OnDblClick(this);
}

bool TControl::IsControlActive() const { return Screen && Screen->ActiveControl() == this; }

void TControl::MouseDown(TMouseButton button, TShiftState shift, int x, int y) {
  if (OnMouseDown) OnMouseDown(this, button, shift, x, y);
}

void TControl::MouseMove(TShiftState shift, int x, int y) {
  if (OnMouseMove) OnMouseMove(this, shift, x, y);
}

void TControl::MouseUp(TMouseButton button, TShiftState shift, int x, int y) {
  if (OnMouseUp) OnMouseUp(this, button, shift, x, y);
}

void TControl::Resize() {
  if (OnResize) OnResize(this);
}

void TControl::DoContextPopup(POINT mousePos, bool& handled) {
  if (OnContextPopup) OnContextPopup(this, mousePos, handled);
}

void TControl::Notification(TComponent* c, TOperation op) {
  TComponent::Notification(c, op);
  if (op != opRemove) return;
  if (c == popupMenu_) popupMenu_ = nullptr;
  if (actionLink_ && c == actionLink_->Action()) SetAction(nullptr);
}

void TControl::Loaded() {
  TComponent::Loaded();
  if (actionLink_) ActionChange(actionLink_->Action(), true);
}

void TControl::FontChanged(TObject*) {
  parentFont_ = false;
  Perform(CM_FONTCHANGED);
}

void TControl::ConstraintsChanged(TObject*) { SetBounds(left_, top_, width_, height_); }

namespace {
int MouseX(const TMessage& m) { return static_cast<short>(LOWORD(m.LParam)); }
int MouseY(const TMessage& m) { return static_cast<short>(HIWORD(m.LParam)); }
}  // namespace

void TControl::WMLButtonDown(TMessage& m) {
  if (Application) Application->CancelHint();
  DefaultHandler(m);
  if (controlStyle_ & csCaptureMouse) SetMouseCapture(true);
  if (controlStyle_ & csClickEvents) controlState_ |= csClicked;
  MouseDown(mbLeft, KeysToShiftState(m.WParam), MouseX(m), MouseY(m));
}

void TControl::WMLButtonDblClk(TMessage& m) {
  DefaultHandler(m);
  if (controlStyle_ & csCaptureMouse) SetMouseCapture(true);
  if (controlStyle_ & csClickEvents) DblClick();
  MouseDown(mbLeft, KeysToShiftState(m.WParam) | ssDouble, MouseX(m), MouseY(m));
}

void TControl::WMLButtonUp(TMessage& m) {
  DefaultHandler(m);
  if (controlStyle_ & csCaptureMouse) SetMouseCapture(false);
  if (controlState_ & csClicked) {
    controlState_ &= ~csClicked;
    int x = MouseX(m), y = MouseY(m);
    RECT r = ClientRect();
    if (x >= r.left && x < r.right && y >= r.top && y < r.bottom) Click();
  }
  MouseUp(mbLeft, KeysToShiftState(m.WParam), MouseX(m), MouseY(m));
}

void TControl::WMRButtonDown(TMessage& m) {
  if (Application) Application->CancelHint();
  DefaultHandler(m);
  MouseDown(mbRight, KeysToShiftState(m.WParam), MouseX(m), MouseY(m));
}

void TControl::WMRButtonUp(TMessage& m) {
  DefaultHandler(m);
  MouseUp(mbRight, KeysToShiftState(m.WParam), MouseX(m), MouseY(m));
}

void TControl::WMMButtonDown(TMessage& m) {
  DefaultHandler(m);
  MouseDown(mbMiddle, KeysToShiftState(m.WParam), MouseX(m), MouseY(m));
}

void TControl::WMMButtonUp(TMessage& m) {
  DefaultHandler(m);
  MouseUp(mbMiddle, KeysToShiftState(m.WParam), MouseX(m), MouseY(m));
}

void TControl::WMMouseMove(TMessage& m) {
  DefaultHandler(m);
  MouseMove(KeysToShiftState(m.WParam), MouseX(m), MouseY(m));
}

void TControl::WMContextMenu(TMessage& m) {
  POINT pt{MouseX(m), MouseY(m)};
  POINT client = pt;
  if (pt.x == -1 && pt.y == -1) {
    client = POINT{width_ / 2, height_ / 2};
    pt = ClientToScreen(client);
  } else {
    client = ScreenToClient(pt);
  }
  bool handled = false;
  DoContextPopup(client, handled);
  if (handled) {
    m.Result = 1;
    return;
  }
  if (popupMenu_ && popupMenu_->AutoPopup()) {
    popupMenu_->SetPopupComponent(this);
    popupMenu_->Popup(pt.x, pt.y);
    m.Result = 1;
    return;
  }
  DefaultHandler(m);
}

void TControl::WMCancelMode(TMessage& m) {
  if (MouseCapture()) SetMouseCapture(false);
  controlState_ &= ~(csClicked | csLButtonDown);
  DefaultHandler(m);
}

void TControl::CMEnabledChanged(TMessage&) { Invalidate(); }

void TControl::CMVisibleChanged(TMessage&) { InvalidateControl(true, visible_ && (controlStyle_ & csOpaque)); }

void TControl::CMFontChanged(TMessage&) {
  Invalidate();
  AdjustSize();
}

void TControl::CMColorChanged(TMessage&) { Invalidate(); }

void TControl::CMParentFontChanged(TMessage&) {
  if (parentFont_ && parent_) {
    font_->Assign(parent_->Font());
    parentFont_ = true;  // FontChanged cleared it
  }
}

void TControl::CMParentColorChanged(TMessage&) {
  if (parentColor_ && parent_) {
    TColor c = parent_->Color();
    if (c != color_) {
      color_ = c;
      Perform(CM_COLORCHANGED);
    }
  }
}

void TControl::CMParentShowHintChanged(TMessage&) {
  if (parentShowHint_ && parent_ && showHint_ != parent_->ShowHint()) {
    showHint_ = parent_->ShowHint();
    Perform(CM_SHOWHINTCHANGED);
  }
}

void TControl::CMMouseEnter(TMessage& m) {
  if (m.LParam == 0 && OnMouseEnter) OnMouseEnter(this);
  if (parent_) parent_->Perform(CM_MOUSEENTER, 0, m.LParam ? m.LParam : reinterpret_cast<LPARAM>(this));
}

void TControl::CMMouseLeave(TMessage& m) {
  if (m.LParam == 0 && OnMouseLeave) OnMouseLeave(this);
  if (parent_) parent_->Perform(CM_MOUSELEAVE, 0, m.LParam ? m.LParam : reinterpret_cast<LPARAM>(this));
}

void TControl::CMHitTest(TMessage& m) { m.Result = 1; }

// ---- TWinControl ------------------------------------------------------------------------

KELNOR_IMPLEMENT(TWinControl, TControl) {
  info.Message(WM_PAINT, &TWinControl::WMPaint);
  info.Message(WM_PRINTCLIENT, &TWinControl::WMPrintClient);
  info.Message(WM_ERASEBKGND, &TWinControl::WMEraseBkgnd);
  info.Message(WM_WINDOWPOSCHANGED, &TWinControl::WMWindowPosChanged);
  info.Message(WM_SETFOCUS, &TWinControl::WMSetFocus);
  info.Message(WM_KILLFOCUS, &TWinControl::WMKillFocus);
  info.Message(WM_KEYDOWN, &TWinControl::WMKeyDown);
  info.Message(WM_SYSKEYDOWN, &TWinControl::WMSysKeyDown);
  info.Message(WM_KEYUP, &TWinControl::WMKeyUp);
  info.Message(WM_SYSKEYUP, &TWinControl::WMKeyUp);
  info.Message(WM_CHAR, &TWinControl::WMChar);
  info.Message(WM_SETCURSOR, &TWinControl::WMSetCursor);
  info.Message(WM_MOUSEWHEEL, &TWinControl::WMMouseWheel);
  info.Message(WM_COMMAND, &TWinControl::WMCommand);
  info.Message(WM_NOTIFY, &TWinControl::WMNotify);
  for (UINT msg : {WM_DRAWITEM, WM_DELETEITEM, WM_COMPAREITEM, WM_HSCROLL, WM_VSCROLL, WM_CTLCOLORMSGBOX,
                   WM_CTLCOLOREDIT, WM_CTLCOLORLISTBOX, WM_CTLCOLORBTN, WM_CTLCOLORDLG, WM_CTLCOLORSCROLLBAR,
                   WM_CTLCOLORSTATIC, WM_CHARTOITEM, WM_VKEYTOITEM})
    info.Message(msg, &TWinControl::WMReflect);
  info.Message(WM_MEASUREITEM, &TWinControl::WMMeasureItem);
  info.Message(CN_KEYDOWN, &TWinControl::CNKeyDown);
  info.Message(CN_SYSKEYDOWN, &TWinControl::CNKeyDown);
  info.Message(CN_CHAR, &TWinControl::CNChar);
  info.Message(CN_SYSCHAR, &TWinControl::CNChar);
  for (UINT msg : {CN_CTLCOLORMSGBOX, CN_CTLCOLOREDIT, CN_CTLCOLORLISTBOX, CN_CTLCOLORBTN, CN_CTLCOLORDLG,
                   CN_CTLCOLORSCROLLBAR, CN_CTLCOLORSTATIC})
    info.Message(msg, &TWinControl::CNCtlColor);
  info.Message(CM_ENABLEDCHANGED, &TWinControl::CMEnabledChangedWin);
  info.Message(CM_VISIBLECHANGED, &TWinControl::CMVisibleChangedWin);
  info.Message(CM_FONTCHANGED, &TWinControl::CMFontChangedWin);
  info.Message(CM_COLORCHANGED, &TWinControl::CMColorChangedWin);
  info.Message(CM_SHOWINGCHANGED, &TWinControl::CMShowingChanged);
  info.Message(CM_RECREATEWND, &TWinControl::CMRecreateWnd);
  info.Message(CM_INVALIDATE, &TWinControl::CMInvalidate);
  info.Message(CM_CHILDKEY, &TWinControl::CMChildKey);
  info.Message(CM_DIALOGKEY, &TWinControl::CMDialogKey);
  info.Message(CM_DIALOGCHAR, &TWinControl::CMDialogKey);
  info.Message(CM_SYSCOLORCHANGE, &TWinControl::CMSysColorChange);
}

TWinControl::TWinControl(TComponent* owner) : TControl(owner) {
  brush_ = new TBrush();
  brush_->SetColor(color_);
}

TWinControl::~TWinControl() {
  Destroying();
  if (parent_) SetParent(nullptr);
  // Children go first; then the window. Children owned elsewhere just
  // lose their parent.
  while (!controls_.empty()) {
    TControl* c = controls_.back();
    c->SetParent(nullptr);
  }
  DestroyHandle();
  if (ctlBrush_) DeleteObject(ctlBrush_);
  delete brush_;
}

TWinControl* TWinControl::FindControl(HWND wnd) { return ObjectOfWindow(wnd); }

HWND TWinControl::Handle() {
  HandleNeeded();
  return handle_;
}

void TWinControl::HandleNeeded() {
  if (handle_) return;
  if (parent_) parent_->HandleNeeded();
  if (!handle_) CreateHandle();
}

void TWinControl::SetParentWindow(HWND w) {
  if (w == parentWindow_) return;
  parentWindow_ = w;
  if (!parent_ && handle_) ::SetParent(handle_, w);
  UpdateShowing();
}

void TWinControl::CreateParams(TCreateParams& p) {
  p.Caption = text_;
  p.Style = WS_CHILD | WS_CLIPSIBLINGS;
  if (visible_) p.Style |= WS_VISIBLE;
  if (!enabled_) p.Style |= WS_DISABLED;
  if (tabStop_) p.Style |= WS_TABSTOP;
  p.X = left_;
  p.Y = top_;
  p.Width = width_;
  p.Height = height_;
  if (parent_)
    p.WndParent = parent_->Handle();
  else
    p.WndParent = parentWindow_;
  p.WindowClass.style = CS_VREDRAW | CS_HREDRAW | CS_DBLCLKS;
  p.WindowClass.lpfnWndProc = nullptr;
  p.WindowClass.hCursor = LoadCursor(nullptr, IDC_ARROW);
  p.WindowClass.hbrBackground = nullptr;
  p.WindowClass.hInstance = GetModuleHandleA(nullptr);
  p.WinClassName = "Kelnor" + ClassName();
}

void TWinControl::CreateSubClass(TCreateParams& p, const char* className) {
  WNDCLASSA wc{};
  if (GetClassInfoA(nullptr, className, &wc) || GetClassInfoA(GetModuleHandleA(nullptr), className, &wc)) {
    UINT keep = p.WindowClass.style & CS_DBLCLKS;
    p.WindowClass = wc;
    p.WindowClass.style = (wc.style & ~CS_GLOBALCLASS) | keep;
    p.WindowClass.hInstance = GetModuleHandleA(nullptr);
  }
}

void TWinControl::CreateHandle() {
  if (handle_ || creatingHandle_) return;
  creatingHandle_ = true;
  controlState_ |= csCreating;
  try {
    CreateWnd();
  } catch (...) {
    creatingHandle_ = false;
    controlState_ &= ~csCreating;
    throw;
  }
  creatingHandle_ = false;
  controlState_ &= ~csCreating;
  if (!handle_) return;
  // Children: windows parked elsewhere come home, the others are made.
  for (TWinControl* w : tabList_) {
    if (w->handle_)
      ::SetParent(w->handle_, handle_);
    else
      w->CreateHandle();
  }
  ApplyZOrder();
  Realign();
  showing_ = false;
  UpdateShowing();
}

void TWinControl::ApplyZOrder() {
  HWND after = HWND_TOP;
  for (auto it = controls_.rbegin(); it != controls_.rend(); ++it) {
    auto* w = dynamic_cast<TWinControl*>(*it);
    if (!w || !w->handle_) continue;
    SetWindowPos(w->handle_, after, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
    after = w->handle_;
  }
}

void TWinControl::CreateWnd() {
  TCreateParams p;
  CreateParams(p);
  if (parent_ == nullptr && (p.Style & WS_CHILD) && p.WndParent == nullptr) {
    // A child window needs a parent: keep it under the application's
    // parking window until it gets one.
    p.WndParent = Application ? Application->ParkingWindow() : nullptr;
  }
  HINSTANCE inst = GetModuleHandleA(nullptr);
  WNDCLASSA existing{};
  bool known = GetClassInfoA(inst, p.WinClassName.c_str(), &existing) != 0;
  if (!known) known = GetClassInfoA(nullptr, p.WinClassName.c_str(), &existing) != 0;
  subclassed_ = false;
  if (known) {
    if (existing.lpfnWndProc == &InitWndProc) {
      auto it = SuperClassProcs().find(p.WinClassName);
      defWndProc_ = it != SuperClassProcs().end() ? it->second : DefWindowProcA;
    } else {
      // A system or foreign class used as it is: subclass after creation.
      defWndProc_ = existing.lpfnWndProc;
      subclassed_ = true;
    }
  } else {
    WNDCLASSA wc = p.WindowClass;
    WNDPROC original = wc.lpfnWndProc ? wc.lpfnWndProc : DefWindowProcA;
    wc.lpfnWndProc = &InitWndProc;
    wc.lpszClassName = p.WinClassName.c_str();
    wc.hInstance = inst;
    if (!RegisterClassA(&wc)) RaiseLastOSError();
    SuperClassProcs()[p.WinClassName] = original;
    defWndProc_ = original;
  }
  CreateWindowHandle(p);
  if (!handle_) RaiseLastOSError();
  if (p.Style & WS_CHILD) {
    // A child id of its own, so that WM_MEASUREITEM can find the child.
    SetWindowLongPtrA(handle_, GWLP_ID, g_nextChildId++);
    if (g_nextChildId < 100) g_nextChildId = 100;
  }
  UpdateFont();
  // Windows may have given another size (minimum window sizes).
  RECT r;
  GetWindowRect(handle_, &r);
  HWND parentWnd = GetParent(handle_);
  if (GetWindowLongA(handle_, GWL_STYLE) & WS_CHILD) MapWindowPoints(nullptr, parentWnd, reinterpret_cast<POINT*>(&r), 2);
  left_ = r.left;
  top_ = r.top;
  width_ = r.right - r.left;
  height_ = r.bottom - r.top;
}

void TWinControl::CreateWindowHandle(const TCreateParams& p) {
  HMENU id = nullptr;
  if (subclassed_) {
    handle_ = CreateWindowExA(p.ExStyle, p.WinClassName.c_str(), p.Caption.c_str(), p.Style, p.X, p.Y, p.Width,
                              p.Height, p.WndParent, id, GetModuleHandleA(nullptr), p.Param);
    if (handle_) {
      SetPropA(handle_, kControlProp, this);
      defWndProc_ = reinterpret_cast<WNDPROC>(
          SetWindowLongPtrA(handle_, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&ControlWndProc)));
    }
    return;
  }
  g_creatingControl = this;
  HWND h = CreateWindowExA(p.ExStyle, p.WinClassName.c_str(), p.Caption.c_str(), p.Style, p.X, p.Y, p.Width,
                           p.Height, p.WndParent, id, GetModuleHandleA(nullptr), p.Param);
  g_creatingControl = nullptr;
  if (!h) handle_ = nullptr;
}

void TWinControl::DestroyHandle() {
  if (!handle_) return;
  controlState_ |= csDestroyingHandle;
  for (TWinControl* w : tabList_) w->DestroyHandle();
  DestroyWnd();
  controlState_ &= ~csDestroyingHandle;
}

void TWinControl::DestroyWnd() {
  // Keep what the window holds so that a new window shows the same.
  if (handle_) {
    int n = GetWindowTextLengthA(handle_);
    std::string s(static_cast<size_t>(n) + 1, '\0');
    GetWindowTextA(handle_, s.data(), n + 1);
    s.resize(static_cast<size_t>(n));
    text_ = s;
  }
  DestroyWindowHandle();
}

void TWinControl::DestroyWindowHandle() {
  if (TControl* c = g_captureControl; c && (c == this || c->parent_ == this)) g_captureControl = nullptr;
  HWND h = handle_;
  if (h) DestroyWindow(h);
  handle_ = nullptr;
  showing_ = false;
}

void TWinControl::RecreateWnd() {
  if (handle_) Perform(CM_RECREATEWND);
}

void TWinControl::CMRecreateWnd(TMessage&) {
  bool focused = Focused();
  recreating_ = true;
  DestroyHandle();
  recreating_ = false;
  HandleNeeded();
  if (focused && handle_) ::SetFocus(handle_);
}

void TWinControl::UpdateFont() {
  if (handle_) SendMessageA(handle_, WM_SETFONT, reinterpret_cast<WPARAM>(font_->Handle()), FALSE);
}

void TWinControl::InsertControl(TControl* c) {
  if (!c || c->parent_ == this) return;
  controls_.push_back(c);
  c->parent_ = this;
  auto* w = dynamic_cast<TWinControl*>(c);
  if (w) tabList_.push_back(w);
  if (c->parentFont_) c->Perform(CM_PARENTFONTCHANGED);
  if (c->parentColor_) c->Perform(CM_PARENTCOLORCHANGED);
  if (c->parentShowHint_) c->Perform(CM_PARENTSHOWHINTCHANGED);
  if (w && handle_) {
    if (w->handle_) {
      // Re-parenting keeps the window.
      ::SetParent(w->handle_, handle_);
      LONG_PTR st = GetWindowLongPtrA(w->handle_, GWL_STYLE);
      if (!(st & WS_CHILD) && !(st & WS_POPUP)) SetWindowLongPtrA(w->handle_, GWL_STYLE, st | WS_CHILD);
      SetWindowPos(w->handle_, nullptr, w->left_, w->top_, w->width_, w->height_, SWP_NOZORDER | SWP_NOACTIVATE);
    } else {
      w->CreateHandle();
    }
  } else if (!w) {
    c->Invalidate();
  }
  c->UpdateAnchorRules();
  Perform(CM_CONTROLLISTCHANGE, reinterpret_cast<WPARAM>(c), 1);
  if (w) w->UpdateShowing();
  Realign();
}

void TWinControl::RemoveControl(TControl* c) {
  if (!c || c->parent_ != this) return;
  Perform(CM_CONTROLLISTCHANGE, reinterpret_cast<WPARAM>(c), 0);
  if (auto* w = dynamic_cast<TWinControl*>(c)) {
    tabList_.erase(std::remove(tabList_.begin(), tabList_.end(), w), tabList_.end());
    if (w->handle_) {
      if (w->IsDestroying() || IsDestroying()) {
        w->DestroyHandle();
      } else if (Application && Application->ParkingWindow()) {
        // Keep the window under the parking window until it gets a parent.
        ShowWindow(w->handle_, SW_HIDE);
        ::SetParent(w->handle_, Application->ParkingWindow());
        w->showing_ = false;
      }
    }
    if (Screen) Screen->ControlRemoved(w);
  } else {
    c->Invalidate();
  }
  controls_.erase(std::remove(controls_.begin(), controls_.end(), c), controls_.end());
  c->parent_ = nullptr;
  if (!IsDestroying()) Realign();
}

bool TWinControl::ContainsControl(TControl* c) const {
  while (c && c != this) c = c->parent_;
  return c == this;
}

void TWinControl::SetParent(TWinControl* parent) {
  TControl::SetParent(parent);
  if (!parent_ && !parent) UpdateShowing();
}

TControl* TWinControl::ControlAtPos(POINT p, bool allowDisabled, bool allowWinControls) {
  for (auto it = controls_.rbegin(); it != controls_.rend(); ++it) {
    TControl* c = *it;
    bool isWin = dynamic_cast<TWinControl*>(c) != nullptr;
    if (isWin && !allowWinControls) continue;
    if (!c->visible_ || (!c->enabled_ && !allowDisabled)) continue;
    if (p.x >= c->left_ && p.x < c->left_ + c->width_ && p.y >= c->top_ && p.y < c->top_ + c->height_) {
      if (c->Perform(CM_HITTEST, 0, MAKELPARAM(p.x - c->left_, p.y - c->top_)) != 0) return c;
    }
  }
  return nullptr;
}

void TWinControl::Broadcast(TMessage& msg) {
  auto list = controls_;
  for (TControl* c : list) {
    if (std::find(controls_.begin(), controls_.end(), c) == controls_.end()) continue;
    if (c->windowProc_)
      c->windowProc_(msg);
    else
      c->WndProc(msg);
    if (msg.Result != 0) return;
  }
}

void TWinControl::NotifyControls(UINT msg) {
  TMessage m{msg, 0, 0, 0};
  Broadcast(m);
}

void TWinControl::SetBounds(int left, int top, int width, int height) {
  constraints_->Apply(width, height);
  if (width < 0) width = 0;
  if (height < 0) height = 0;
  if (left == left_ && top == top_ && width == width_ && height == height_) return;
  if (handle_) {
    // WM_WINDOWPOSCHANGED updates the fields and does the rest.
    SetWindowPos(handle_, nullptr, left, top, width, height, SWP_NOZORDER | SWP_NOACTIVATE);
    if (left_ != left || top_ != top || width_ != width || height_ != height) {
      // Windows refused part of it (a hidden owner, a minimised window):
      // keep the wanted bounds anyway.
      int oldW = width_, oldH = height_;
      left_ = left;
      top_ = top;
      width_ = width;
      height_ = height;
      if (!inAnchorMove_) UpdateAnchorRules();
      BoundsChanged();
      if (oldW != width || oldH != height) {
        Realign();
        Resize();
      }
      RequestAlign();
    }
    return;
  }
  bool sized = width != width_ || height != height_;
  left_ = left;
  top_ = top;
  width_ = width;
  height_ = height;
  if (!inAnchorMove_) UpdateAnchorRules();
  BoundsChanged();
  if (sized) {
    Realign();
    Resize();
  }
  RequestAlign();
}

void TWinControl::WMWindowPosChanged(TMessage& m) {
  DefaultHandler(m);
  auto* wp = reinterpret_cast<WINDOWPOS*>(m.LParam);
  if (!handle_ || (wp && (wp->flags & SWP_NOSIZE) && (wp->flags & SWP_NOMOVE))) return;
  if (IsIconic(handle_)) return;
  RECT r;
  GetWindowRect(handle_, &r);
  if (GetWindowLongA(handle_, GWL_STYLE) & WS_CHILD)
    MapWindowPoints(nullptr, GetParent(handle_), reinterpret_cast<POINT*>(&r), 2);
  int l = r.left, t = r.top, w = r.right - r.left, h = r.bottom - r.top;
  if (l == left_ && t == top_ && w == width_ && h == height_) return;
  bool sized = w != width_ || h != height_;
  left_ = l;
  top_ = t;
  width_ = w;
  height_ = h;
  if (!inAnchorMove_) UpdateAnchorRules();
  BoundsChanged();
  if (sized) {
    Realign();
    Resize();
  }
  RequestAlign();
}

void TWinControl::WMSize(TMessage& m) { DefaultHandler(m); }
void TWinControl::WMMove(TMessage& m) { DefaultHandler(m); }

RECT TWinControl::ClientRect() {
  RECT r{0, 0, width_, height_};
  if (handle_) GetClientRect(handle_, &r);
  return r;
}

POINT TWinControl::ClientOrigin() {
  POINT p{0, 0};
  if (handle_) {
    ::ClientToScreen(handle_, &p);
    return p;
  }
  return TControl::ClientOrigin();
}

bool TWinControl::Showing() const { return showing_; }

void TWinControl::UpdateShowing() {
  bool show = visible_ && (parent_ ? parent_->showing_ : (parentWindow_ != nullptr));
  if (dynamic_cast<TCustomForm*>(this) && !parent_) show = visible_;
  if (show && !handle_) {
    CreateHandle();  // calls UpdateShowing again
    return;
  }
  if (show != showing_) {
    showing_ = show;
    try {
      Perform(CM_SHOWINGCHANGED);
    } catch (...) {
      showing_ = !show;
      throw;
    }
  }
  for (TWinControl* w : tabList_) w->UpdateShowing();
}

void TWinControl::CMShowingChanged(TMessage&) {
  if (!handle_) return;
  if (parent_ || parentWindow_)
    SetWindowPos(handle_, nullptr, 0, 0, 0, 0,
                 SWP_NOSIZE | SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE |
                     (showing_ ? SWP_SHOWWINDOW : SWP_HIDEWINDOW));
  else
    ShowWindow(handle_, showing_ ? SW_SHOWNORMAL : SW_HIDE);
}

void TWinControl::CMVisibleChangedWin(TMessage&) {
  if (!visible_ && Screen && Screen->ActiveControl() && ContainsControl(Screen->ActiveControl())) {
    if (TCustomForm* f = GetParentForm(this); f && f != this) f->DefocusControl(this, true);
  }
  if (handle_ || visible_) UpdateShowing();
  else showing_ = false;
  // A child window made while its parent was hidden carries WS_VISIBLE
  // without showing; hiding the control must clear that bit as well, or the
  // window appears as soon as its parent does.
  if (!visible_ && handle_ && parent_ && (GetWindowLongPtrA(handle_, GWL_STYLE) & WS_VISIBLE))
    SetWindowPos(handle_, nullptr, 0, 0, 0, 0,
                 SWP_NOSIZE | SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE | SWP_HIDEWINDOW);
}

void TWinControl::CMEnabledChangedWin(TMessage&) {
  if (!enabled_ && Screen && Screen->ActiveControl() && ContainsControl(Screen->ActiveControl())) {
    if (TCustomForm* f = GetParentForm(this); f && f != this) f->DefocusControl(this, false);
  }
  if (handle_) EnableWindow(handle_, enabled_);
}

void TWinControl::CMFontChangedWin(TMessage& m) {
  TControl::CMFontChanged(m);
  UpdateFont();
  NotifyControls(CM_PARENTFONTCHANGED);
}

void TWinControl::CMColorChangedWin(TMessage& m) {
  brush_->SetColor(color_);
  TControl::CMColorChanged(m);
  NotifyControls(CM_PARENTCOLORCHANGED);
}

void TWinControl::CMSysColorChange(TMessage& m) {
  Broadcast(m);
  Invalidate();
}

void TWinControl::CMInvalidate(TMessage& m) {
  if (handle_) InvalidateRect(handle_, nullptr, TRUE);
}

void TWinControl::Realign() {
  if (alignLevel_ > 0) {
    controlState_ |= csAlignmentNeeded;
    return;
  }
  controlState_ &= ~csAlignmentNeeded;
  RECT r = ClientRect();
  ++alignLevel_;
  try {
    AlignControls(nullptr, r);
  } catch (...) {
    --alignLevel_;
    throw;
  }
  --alignLevel_;
  AdjustSize();
}

void TWinControl::EnableAlign() {
  if (alignLevel_ > 0) --alignLevel_;
  if (alignLevel_ == 0 && (controlState_ & csAlignmentNeeded)) Realign();
}

void TWinControl::AlignControls(TControl* control, RECT& rect) {
  AdjustClientRect(rect);
  RECT client = rect;
  auto place = [&](TControl* c, int l, int t, int w, int h) {
    c->inAnchorMove_ = true;
    try {
      c->SetBounds(l, t, w, h);
    } catch (...) {
      c->inAnchorMove_ = false;
      throw;
    }
    c->inAnchorMove_ = false;
  };
  for (TAlign a : {alTop, alBottom, alLeft, alRight, alClient}) {
    std::vector<TControl*> list;
    for (TControl* c : controls_)
      if (c->align_ == a && c->visible_) list.push_back(c);
    auto key = [a](TControl* c) {
      switch (a) {
        case alTop: return c->top_;
        case alBottom: return -(c->top_ + c->height_);
        case alLeft: return c->left_;
        case alRight: return -(c->left_ + c->width_);
        default: return 0;
      }
    };
    std::stable_sort(list.begin(), list.end(), [&](TControl* x, TControl* y) {
      int kx = key(x), ky = key(y);
      if (kx != ky) return kx < ky;
      return x == control && y != control;
    });
    for (TControl* c : list) {
      int cw = rect.right - rect.left, ch = rect.bottom - rect.top;
      switch (a) {
        case alTop:
          place(c, rect.left, rect.top, cw, c->height_);
          rect.top += c->height_;
          break;
        case alBottom:
          place(c, rect.left, rect.bottom - c->height_, cw, c->height_);
          rect.bottom -= c->height_;
          break;
        case alLeft:
          place(c, rect.left, rect.top, c->width_, ch);
          rect.left += c->width_;
          break;
        case alRight:
          place(c, rect.right - c->width_, rect.top, c->width_, ch);
          rect.right -= c->width_;
          break;
        case alClient:
          place(c, rect.left, rect.top, std::max(0, cw), std::max(0, ch));
          break;
        default:
          break;
      }
    }
  }
  // Anchors of the free controls: keep the anchored sides at their
  // distance from the parent's sides; unanchored axes keep the centre.
  int pw = client.right - client.left, ph = client.bottom - client.top;
  for (TControl* c : controls_) {
    if (c->align_ != alNone || !c->anchorValid_) continue;
    if (c->anchors_ == (akLeft | akTop)) continue;
    int dx = pw - c->anchorParentSize_.cx, dy = ph - c->anchorParentSize_.cy;
    RECT o = c->anchorOrigin_;
    int l = o.left, t = o.top, w = o.right - o.left, h = o.bottom - o.top;
    if (c->anchors_ & akRight) {
      if (c->anchors_ & akLeft) w += dx;
      else l += dx;
    } else if (!(c->anchors_ & akLeft)) {
      l += dx / 2;
    }
    if (c->anchors_ & akBottom) {
      if (c->anchors_ & akTop) h += dy;
      else t += dy;
    } else if (!(c->anchors_ & akTop)) {
      t += dy / 2;
    }
    place(c, l, t, std::max(0, w), std::max(0, h));
  }
}

bool TWinControl::CanAutoSize(int& newWidth, int& newHeight) {
  if (controls_.empty()) return false;
  int right = 0, bottom = 0;
  for (TControl* c : controls_) {
    if (!c->visible_) continue;
    right = std::max(right, c->left_ + c->width_);
    bottom = std::max(bottom, c->top_ + c->height_);
  }
  RECT r = ClientRect();
  newWidth = right + (width_ - (r.right - r.left));
  newHeight = bottom + (height_ - (r.bottom - r.top));
  return true;
}

// ---- focus ---------------------------------------------------------------------------------

bool TWinControl::Focused() const { return handle_ && GetFocus() == handle_; }

bool TWinControl::CanFocus() {
  TCustomForm* form = GetParentForm(this);
  if (!form) return visible_ && enabled_;
  for (TControl* c = this; c; c = c->parent_) {
    if (!c->visible_ || !c->enabled_) return false;
    if (c == form) break;
  }
  return true;
}

void TWinControl::SetFocus() {
  TCustomForm* form = GetParentForm(this);
  if (form && form != this) {
    form->FocusControl(this);
  } else if (handle_ || visible_) {
    ::SetFocus(Handle());
  }
}

int TWinControl::TabOrder() const {
  if (!parent_) return -1;
  auto& v = parent_->tabList_;
  auto it = std::find(v.begin(), v.end(), this);
  return it == v.end() ? -1 : static_cast<int>(it - v.begin());
}

void TWinControl::SetTabOrder(int v) {
  if (!parent_) return;
  auto& list = parent_->tabList_;
  int cur = TabOrder();
  if (cur < 0) return;
  int n = static_cast<int>(list.size());
  if (v < 0 || v >= n) v = n - 1;
  if (v == cur) return;
  list.erase(list.begin() + cur);
  list.insert(list.begin() + v, this);
}

void TWinControl::SetTabStop(bool v) {
  if (v == tabStop_) return;
  tabStop_ = v;
  if (handle_) {
    LONG_PTR st = GetWindowLongPtrA(handle_, GWL_STYLE);
    SetWindowLongPtrA(handle_, GWL_STYLE, v ? (st | WS_TABSTOP) : (st & ~WS_TABSTOP));
  }
  Perform(CM_TABSTOPCHANGED);
}

void TWinControl::GetTabOrderList(std::vector<TWinControl*>& list) {
  for (TWinControl* w : tabList_) {
    list.push_back(w);
    w->GetTabOrderList(list);
  }
}

TWinControl* TWinControl::FindNextControl(TWinControl* cur, bool goForward, bool checkTabStop, bool checkParent) {
  std::vector<TWinControl*> list;
  GetTabOrderList(list);
  if (list.empty()) return nullptr;
  int n = static_cast<int>(list.size());
  int start = -1;
  for (int i = 0; i < n; ++i)
    if (list[i] == cur) start = i;
  if (start < 0) start = goForward ? n - 1 : 0;
  int i = start;
  for (int k = 0; k < n; ++k) {
    i = goForward ? (i + 1) % n : (i - 1 + n) % n;
    TWinControl* c = list[i];
    if (c == cur && k + 1 < n) continue;
    if ((!checkTabStop || c->tabStop_) && (!checkParent || c->parent_ == this) && c->CanFocus()) return c;
  }
  return nullptr;
}

void TWinControl::SelectNext(TWinControl* cur, bool goForward, bool checkTabStop) {
  TWinControl* c = FindNextControl(cur, goForward, checkTabStop, !checkTabStop);
  if (c) c->SetFocus();
}

void TWinControl::WMSetFocus(TMessage& m) {
  DefaultHandler(m);
  if (TCustomForm* f = GetParentForm(this)) {
    if (f != this || f->ActiveControl() == nullptr) f->SetFocusedControl(this);
  } else if (Screen) {
    Screen->SetActiveControlInternal(this);
  }
}

void TWinControl::WMKillFocus(TMessage& m) {
  DefaultHandler(m);
  DoExit();
}

void TWinControl::DoEnter() {
  if (OnEnter) OnEnter(this);
}

void TWinControl::DoExit() {
  if (OnExit) OnExit(this);
}

// ---- keys -----------------------------------------------------------------------------------

void TWinControl::KeyDown(WORD& key, TShiftState shift) {
  if (OnKeyDown) OnKeyDown(this, key, shift);
}

void TWinControl::KeyUp(WORD& key, TShiftState shift) {
  if (OnKeyUp) OnKeyUp(this, key, shift);
}

void TWinControl::KeyPress(char& key) {
  if (OnKeyPress) OnKeyPress(this, key);
}

bool TWinControl::DoKeyDown(TMessage& m) {
  TCustomForm* form = GetParentForm(this);
  if (form && form != this && form->KeyPreview() && form->DoKeyDown(m)) return true;
  WORD key = static_cast<WORD>(m.WParam);
  if (!(controlStyle_ & csNoStdEvents)) {
    KeyDown(key, KeyDataToShiftState(m.LParam));
    m.WParam = key;
    if (key == 0) return true;
  }
  return false;
}

bool TWinControl::DoKeyUp(TMessage& m) {
  TCustomForm* form = GetParentForm(this);
  if (form && form != this && form->KeyPreview() && form->DoKeyUp(m)) return true;
  WORD key = static_cast<WORD>(m.WParam);
  if (!(controlStyle_ & csNoStdEvents)) {
    KeyUp(key, KeyDataToShiftState(m.LParam));
    m.WParam = key;
    if (key == 0) return true;
  }
  return false;
}

bool TWinControl::DoKeyPress(TMessage& m) {
  TCustomForm* form = GetParentForm(this);
  if (form && form != this && form->KeyPreview() && form->DoKeyPress(m)) return true;
  char key = static_cast<char>(m.WParam);
  if (!(controlStyle_ & csNoStdEvents)) {
    KeyPress(key);
    m.WParam = static_cast<unsigned char>(key);
    if (key == 0) return true;
  }
  return false;
}

void TWinControl::WMKeyDown(TMessage& m) {
  if (!DoKeyDown(m)) DefaultHandler(m);
}

void TWinControl::WMSysKeyDown(TMessage& m) {
  if (!DoKeyDown(m)) DefaultHandler(m);
}

void TWinControl::WMKeyUp(TMessage& m) {
  if (!DoKeyUp(m)) DefaultHandler(m);
}

void TWinControl::WMChar(TMessage& m) {
  if (!DoKeyPress(m)) DefaultHandler(m);
}

bool TWinControl::IsMenuKey(TMessage& m) {
  for (TControl* c = this; c; c = c->parent_) {
    if (c->popupMenu_ && c->popupMenu_->IsShortCut(m)) return true;
  }
  TCustomForm* form = GetParentForm(this);
  if (form && form->IsShortCut(m)) return true;
  if (Application && Application->HandleAllocated() &&
      SendMessageA(Application->Handle(), CM_APPKEYDOWN, m.WParam, m.LParam) != 0)
    return true;
  return false;
}

void TWinControl::CNKeyDown(TMessage& m) {
  m.Result = 1;
  if (IsMenuKey(m)) return;
  if (Perform(CM_CHILDKEY, m.WParam, reinterpret_cast<LPARAM>(this)) != 0) return;
  UINT mask = 0;
  switch (m.WParam) {
    case VK_TAB: mask = DLGC_WANTTAB; break;
    case VK_LEFT: case VK_RIGHT: case VK_UP: case VK_DOWN: mask = DLGC_WANTARROWS; break;
    case VK_RETURN: case VK_EXECUTE: case VK_ESCAPE: case VK_CANCEL: mask = DLGC_WANTALLKEYS; break;
    default: break;
  }
  if (mask != 0 && Perform(CM_WANTSPECIALKEY, m.WParam) == 0 &&
      (Perform(WM_GETDLGCODE) & mask) == 0) {
    if (TCustomForm* form = GetParentForm(this))
      if (form->Perform(CM_DIALOGKEY, m.WParam, m.LParam) != 0) return;
  }
  m.Result = 0;
}

void TWinControl::CNChar(TMessage& m) {
  m.Result = 0;
  if (Perform(WM_GETDLGCODE) & DLGC_WANTCHARS) return;
  if (TCustomForm* form = GetParentForm(this))
    if (form->Perform(CM_DIALOGCHAR, m.WParam, m.LParam) != 0) m.Result = 1;
}

void TWinControl::CMDialogKey(TMessage& m) { Broadcast(m); }

void TWinControl::WMMouseWheel(TMessage& m) {
  POINT p{static_cast<short>(LOWORD(m.LParam)), static_cast<short>(HIWORD(m.LParam))};
  if (DoMouseWheel(KeysToShiftState(LOWORD(m.WParam)), static_cast<short>(HIWORD(m.WParam)), p))
    m.Result = 1;
  else
    DefaultHandler(m);
}

bool TWinControl::DoMouseWheel(TShiftState shift, int delta, POINT pos) {
  bool handled = false;
  if (OnMouseWheel) OnMouseWheel(this, shift, delta, pos, handled);
  return handled;
}

void TWinControl::WMSetCursor(TMessage& m) {
  if (reinterpret_cast<HWND>(m.WParam) == handle_ && LOWORD(m.LParam) == HTCLIENT && Screen) {
    TCursor cur = Screen->Cursor();
    if (cur == crDefault) {
      POINT p;
      GetCursorPos(&p);
      ::ScreenToClient(handle_, &p);
      TControl* c = ControlAtPos(p, false);
      cur = c ? c->cursor_ : cursor_;
    }
    if (cur != crDefault) {
      ::SetCursor(Screen->Cursors(cur));
      m.Result = 1;
      return;
    }
  }
  DefaultHandler(m);
}

// ---- reflection ------------------------------------------------------------------------------

void TWinControl::WMCommand(TMessage& m) {
  if (m.LParam != 0) {
    if (TWinControl* child = FindControl(reinterpret_cast<HWND>(m.LParam)); child && child != this) {
      m.Result = child->Perform(CN_COMMAND, m.WParam, m.LParam);
      return;
    }
  }
  DefaultHandler(m);
}

void TWinControl::WMNotify(TMessage& m) {
  auto* hdr = reinterpret_cast<NMHDR*>(m.LParam);
  if (hdr) {
    if (TWinControl* child = FindControl(hdr->hwndFrom); child && child != this) {
      m.Result = child->Perform(CN_NOTIFY, m.WParam, m.LParam);
      return;
    }
  }
  DefaultHandler(m);
}

void TWinControl::WMReflect(TMessage& m) {
  HWND from = nullptr;
  switch (m.Msg) {
    case WM_DRAWITEM: {
      auto* d = reinterpret_cast<DRAWITEMSTRUCT*>(m.LParam);
      if (d && d->CtlType != ODT_MENU) from = d->hwndItem;
      break;
    }
    case WM_DELETEITEM: {
      auto* d = reinterpret_cast<DELETEITEMSTRUCT*>(m.LParam);
      if (d) from = d->hwndItem;
      break;
    }
    case WM_COMPAREITEM: {
      auto* d = reinterpret_cast<COMPAREITEMSTRUCT*>(m.LParam);
      if (d) from = d->hwndItem;
      break;
    }
    default:
      from = reinterpret_cast<HWND>(m.LParam);
      break;
  }
  if (from && from != handle_) {
    if (TWinControl* child = FindControl(from)) {
      m.Result = child->Perform(CN_BASE + m.Msg, m.WParam, m.LParam);
      return;
    }
  }
  DefaultHandler(m);
}

void TWinControl::WMMeasureItem(TMessage& m) {
  auto* mi = reinterpret_cast<MEASUREITEMSTRUCT*>(m.LParam);
  if (mi && mi->CtlType != ODT_MENU && handle_) {
    if (TWinControl* child = FindControl(GetDlgItem(handle_, static_cast<int>(mi->CtlID)))) {
      m.Result = child->Perform(CN_MEASUREITEM, m.WParam, m.LParam);
      return;
    }
  }
  DefaultHandler(m);
}

HBRUSH TWinControl::ColorBrush() {
  COLORREF c = ColorToRGB(color_);
  if (!ctlBrush_ || c != ctlBrushColor_) {
    if (ctlBrush_) DeleteObject(ctlBrush_);
    ctlBrush_ = CreateSolidBrush(c);
    ctlBrushColor_ = c;
  }
  return ctlBrush_;
}

void TWinControl::CNCtlColor(TMessage& m) {
  HDC dc = reinterpret_cast<HDC>(m.WParam);
  SetTextColor(dc, ColorToRGB(font_->Color()));
  SetBkColor(dc, ColorToRGB(color_));
  m.Result = reinterpret_cast<LRESULT>(ColorBrush());
}

// ---- painting ---------------------------------------------------------------------------------

void TWinControl::Invalidate() {
  if (handle_) InvalidateRect(handle_, nullptr, !(controlStyle_ & csOpaque));
}

void TWinControl::InvalidateControl(bool, bool) { Invalidate(); }

void TWinControl::Update() {
  if (handle_) UpdateWindow(handle_);
}

void TWinControl::Repaint() {
  Invalidate();
  Update();
}

void TWinControl::WMEraseBkgnd(TMessage& m) {
  if (subclassed_ || defWndProc_ != DefWindowProcA) {
    DefaultHandler(m);
    return;
  }
  HDC dc = reinterpret_cast<HDC>(m.WParam);
  RECT r;
  if (handle_) GetClientRect(handle_, &r);
  else r = RECT{0, 0, width_, height_};
  FillRect(dc, &r, ColorBrush());
  m.Result = 1;
}

void TWinControl::WMPaint(TMessage& m) {
  bool systemPainted = subclassed_ || defWndProc_ != DefWindowProcA;
  bool hasGraphicChildren = false;
  for (TControl* c : controls_)
    if (!dynamic_cast<TWinControl*>(c)) hasGraphicChildren = true;
  if (m.WParam) {
    PaintHandler(reinterpret_cast<HDC>(m.WParam));
    return;
  }
  if (systemPainted && !hasGraphicChildren) {
    DefaultHandler(m);
    return;
  }
  PAINTSTRUCT ps;
  HDC dc = BeginPaint(handle_, &ps);
  if (doubleBuffered_) {
    RECT r;
    GetClientRect(handle_, &r);
    HDC mem = CreateCompatibleDC(dc);
    HBITMAP bmp = CreateCompatibleBitmap(dc, r.right, r.bottom);
    HGDIOBJ old = SelectObject(mem, bmp);
    Perform(WM_ERASEBKGND, reinterpret_cast<WPARAM>(mem), reinterpret_cast<LPARAM>(mem));
    try {
      PaintHandler(mem);
    } catch (...) {
      SelectObject(mem, old);
      DeleteObject(bmp);
      DeleteDC(mem);
      EndPaint(handle_, &ps);
      throw;
    }
    BitBlt(dc, 0, 0, r.right, r.bottom, mem, 0, 0, SRCCOPY);
    SelectObject(mem, old);
    DeleteObject(bmp);
    DeleteDC(mem);
  } else {
    try {
      PaintHandler(dc);
    } catch (...) {
      EndPaint(handle_, &ps);
      throw;
    }
  }
  EndPaint(handle_, &ps);
}

void TWinControl::WMPrintClient(TMessage& m) {
  HDC dc = reinterpret_cast<HDC>(m.WParam);
  // The painting code may change the DC's origin, clip and objects: give
  // the caller its DC back as it was.
  int saved = SaveDC(dc);
  try {
    if (m.LParam & PRF_ERASEBKGND) Perform(WM_ERASEBKGND, m.WParam, m.WParam);
    bool systemPainted = subclassed_ || defWndProc_ != DefWindowProcA;
    if (systemPainted)
      DefaultHandler(m);
    else
      PaintHandler(dc);
  } catch (...) {
    RestoreDC(dc, saved);
    throw;
  }
  RestoreDC(dc, saved);
}

void TWinControl::PaintHandler(HDC dc) {
  int saved = SaveDC(dc);
  try {
    PaintWindow(dc);
  } catch (...) {
    RestoreDC(dc, saved);
    throw;
  }
  RestoreDC(dc, saved);
  PaintControls(dc, nullptr);
}

void TWinControl::PaintWindow(HDC dc) {
  TMessage m{WM_PAINT, reinterpret_cast<WPARAM>(dc), 0, 0};
  if (subclassed_ || defWndProc_ != DefWindowProcA) DefaultHandler(m);
}

void TWinControl::PaintControls(HDC dc, TControl* first) {
  bool started = first == nullptr;
  for (TControl* c : controls_) {
    if (!started) {
      if (c == first) started = true;
      else continue;
    }
    if (dynamic_cast<TWinControl*>(c) || !c->visible_) continue;
    RECT r = c->BoundsRect();
    if (!RectVisible(dc, &r)) continue;
    int saved = SaveDC(dc);
    POINT org;
    GetViewportOrgEx(dc, &org);
    SetViewportOrgEx(dc, org.x + c->left_, org.y + c->top_, nullptr);
    IntersectClipRect(dc, 0, 0, c->width_, c->height_);
    try {
      c->Perform(WM_PAINT, reinterpret_cast<WPARAM>(dc), 0);
    } catch (...) {
      RestoreDC(dc, saved);
      throw;
    }
    RestoreDC(dc, saved);
  }
}

void TWinControl::PaintTo(HDC dc, int x, int y) {
  HandleNeeded();
  int saved = SaveDC(dc);
  POINT org;
  GetViewportOrgEx(dc, &org);
  SetViewportOrgEx(dc, org.x + x, org.y + y, nullptr);
  RECT r;
  GetClientRect(handle_, &r);
  IntersectClipRect(dc, 0, 0, r.right, r.bottom);
  SendMessageA(handle_, WM_ERASEBKGND, reinterpret_cast<WPARAM>(dc), 0);
  SendMessageA(handle_, WM_PRINTCLIENT, reinterpret_cast<WPARAM>(dc), PRF_CLIENT);
  for (TWinControl* w : tabList_) {
    if (!w->visible_) continue;
    w->PaintTo(dc, w->left_, w->top_);
  }
  RestoreDC(dc, saved);
}

void TWinControl::SetTextValue(const AnsiString& s) {
  text_ = s;
  if (handle_) SetWindowTextA(handle_, s.c_str());
}

AnsiString TWinControl::GetText() {
  if (!handle_) return text_;
  int n = GetWindowTextLengthA(handle_);
  std::string s(static_cast<size_t>(n) + 1, '\0');
  n = GetWindowTextA(handle_, s.data(), n + 1);
  s.resize(static_cast<size_t>(std::max(n, 0)));
  return s;
}

void TWinControl::WndProc(TMessage& m) {
  switch (m.Msg) {
    case WM_SETFOCUS:
      if (TCustomForm* f = GetParentForm(this); f && f != this && !f->SetFocusedControl(this)) return;
      break;
    default:
      break;
  }
  if (m.Msg >= WM_MOUSEFIRST && m.Msg <= WM_MOUSELAST && m.Msg != WM_MOUSEWHEEL && m.Msg != WM_MOUSEHWHEEL) {
    // Mouse messages over a windowless child (or to the captured one) go to that child.
    TControl* target = nullptr;
    if (g_captureControl && g_captureControl->parent_ == this && !dynamic_cast<TWinControl*>(g_captureControl)) {
      target = g_captureControl;
    } else if (!g_captureControl || g_captureControl == this) {
      POINT p{static_cast<short>(LOWORD(m.LParam)), static_cast<short>(HIWORD(m.LParam))};
      target = ControlAtPos(p, false);
    }
    if (target) {
      int x = static_cast<short>(LOWORD(m.LParam)) - target->left_;
      int y = static_cast<short>(HIWORD(m.LParam)) - target->top_;
      m.Result = target->Perform(m.Msg, m.WParam, MAKELPARAM(x, y));
      if (m.Msg == WM_MOUSEMOVE) TControl::WndProc(m);  // hints and move of the window itself
      return;
    }
  }
  TControl::WndProc(m);
}

void TWinControl::DefaultHandler(TMessage& m) {
  if (handle_) {
    m.Result = CallWindowProcA(defWndProc_ ? defWndProc_ : DefWindowProcA, handle_, m.Msg, m.WParam, m.LParam);
    return;
  }
  TControl::DefaultHandler(m);
}

void TWinControl::WMNCDestroy(TMessage& m) { DefaultHandler(m); }

// ---- TGraphicControl / TCustomControl ---------------------------------------------------

KELNOR_IMPLEMENT(TGraphicControl, TControl) { info.Message(WM_PAINT, &TGraphicControl::WMPaint); }

TGraphicControl::TGraphicControl(TComponent* owner) : TControl(owner) {
  canvas_ = new TControlCanvas();
  canvas_->SetControl(this);
}

TGraphicControl::~TGraphicControl() { delete canvas_; }

void TGraphicControl::WMPaint(TMessage& m) {
  if (!m.WParam) return;
  canvas_->Lock();
  try {
    canvas_->FreeHandle();
    canvas_->SetHandle(reinterpret_cast<HDC>(m.WParam));
    canvas_->Font()->Assign(font_);
    Paint();
  } catch (...) {
    canvas_->SetHandle(nullptr);
    canvas_->Unlock();
    throw;
  }
  canvas_->SetHandle(nullptr);
  canvas_->Unlock();
}

KELNOR_IMPLEMENT_SIMPLE(TCustomControl, TWinControl)

TCustomControl::TCustomControl(TComponent* owner) : TWinControl(owner) {
  canvas_ = new TControlCanvas();
  canvas_->SetControl(this);
}

TCustomControl::~TCustomControl() {
  DestroyHandle();
  delete canvas_;
}

void TCustomControl::PaintWindow(HDC dc) {
  canvas_->Lock();
  try {
    canvas_->FreeHandle();
    canvas_->SetHandle(dc);
    canvas_->Font()->Assign(font_);
    canvas_->Brush()->SetColor(color_);
    Paint();
  } catch (...) {
    canvas_->SetHandle(nullptr);
    canvas_->Unlock();
    throw;
  }
  canvas_->SetHandle(nullptr);
  canvas_->Unlock();
}

}  // namespace kelnor
