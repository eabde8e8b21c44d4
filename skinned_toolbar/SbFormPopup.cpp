/*
 * Shows an ordinary form inside a borderless topmost popup window and opens and closes it like a
 * menu. InternalPopup saves the form's border, bounds and size limits, makes it a child of the
 * wrapper and calls RollDown, which hooks the application's messages and the popup control's
 * window procedure before showing the window. Outside clicks, Escape, focus changes and
 * deactivation all end in RollUp. That unhooks, hides, tells the listeners and fires OnRollUp,
 * through which the menu's ClosePopup gives the form back its saved state. Handlers may free the
 * menu, so the code checks for that before reading members again.
 */
#include "skinned_toolbar/SbFormPopup.h"

#include <algorithm>

#include "framework/base/FreedWatch.h"
#include "skinned_toolbar/SbDrawing.h"
#include "skinned_toolbar/SbItemUtils.h"
#include "skinned_toolbar/SbSkinPaint.h"
#include "skinned_toolbar/SbToolbarPaint.h"
#include "toolbar/TBUtils.h"

namespace kelnor {

KELNOR_IMPLEMENT(TSbPopupSizeGrip, TCustomControl)
KELNOR_IMPLEMENT(TSbCustomWrapperPopupForm, TForm)
KELNOR_IMPLEMENT(TSbWrapperPopupForm, TSbCustomWrapperPopupForm)
KELNOR_IMPLEMENT(TSbFormPopupMenu, TPopupMenu)

namespace {

// Set by RollDown and cleared by RollUp and the menu's destructor. A wrapper without a menu leaves
// it null while open.
TSbFormPopupMenu* g_openMenu = nullptr;

// The border on each side of the window. WMNCCalcSize takes it off and InternalPopup adds it twice
// per direction, so the two must use the same value.
constexpr int kFrameWidth = 2;
constexpr int kGripHeight = 10;
// The part of the strip, measured from its right end, that sizes both ways.
constexpr int kCornerGripWidth = 14;

// 0 none, 1 slide, 2 fade.
int SystemMenuAnimation() {
  BOOL on = FALSE, fade = FALSE;
  // A failed query counts as no animation. If the fade query below fails, fade stays FALSE and the
  // answer is slide.
  if (!SystemParametersInfoA(SPI_GETMENUANIMATION, 0, &on, 0) || !on) return 0;
  SystemParametersInfoA(SPI_GETMENUFADE, 0, &fade, 0);
  return fade ? 2 : 1;
}

}  // namespace

TSbFormPopupMenu* OpenFormPopupMenu() { return g_openMenu; }

// ---- Size grip -------------------------------------------------------------

TSbPopupSizeGrip::TSbPopupSizeGrip(TComponent* owner) : TCustomControl(owner) {
  SetAlign(alBottom);
  SetHeight(kGripHeight);
  SetVisible(false);
}

// The part of the strip that starts sizing, in client coordinates, shared by the mouse press, the
// cursor and the wrapper's hit test. In a strip 200 wide the corner style gives 186 to 200; styles
// without a grip give an empty rectangle, which no point is in.
RECT TSbPopupSizeGrip::ActiveRect() {
  RECT r = ClientRect();
  if (!wrapper_) return RECT{};
  switch (wrapper_->BorderStyle()) {
    case pbsSizeableBottom:
      return r;
    case pbsSizeableRightBottom:
      r.left = std::max<LONG>(r.left, r.right - kCornerGripWidth);
      return r;
    default:
      return RECT{};
  }
}

bool TSbPopupSizeGrip::DoDrawBackground(TCanvas* canvas, const RECT& r, TSbPaintStage stage) {
  bool paintDefault = true;
  // The handler is asked twice per paint: false before painting leaves out the status bar
  // background, false after it leaves out the dots.
  if (OnDrawBackground && !TearingDown()) OnDrawBackground(this, canvas, r, stage, paintDefault);
  return paintDefault;
}

void TSbPopupSizeGrip::Paint() {
  TCanvas* canvas = Canvas();
  const RECT r = ClientRect();
  // The grip strip is a status bar without the bar's own grip. The handler
  // may free the grip: nothing of it is drawn then.
  const TFreedWatch self{this};
  const bool paintDefault = DoDrawBackground(canvas, r, pstPrePaint);
  if (self.Freed()) return;
  if (paintDefault) PaintStatusBarBackground(canvas, r, RECT{});
  if (!DoDrawBackground(canvas, r, pstPostPaint) || self.Freed() || !wrapper_) return;
  TColor dot = clNone, shadow = clNone;
  if (GetSkinManager()->GetSkinKind() == skkSkin) {
    const TSbSkinOptionEntry* body = CurrentSkin()->NormalOptions(skncStatusBarGrip)->Body();
    dot = body->Color1();
    shadow = body->Color2();
  }
  // A skin that names no colour, or no skin at all, falls back to the system's button colours.
  if (dot == clNone) dot = clBtnShadow;
  if (shadow == clNone) shadow = clBtnHighlight;
  if (wrapper_->BorderStyle() == pbsSizeableBottom) {
    // One row of five dots in a strip 20 pixels wide, centred.
    RECT strip = CenterRectHorizontally(r, 20);
    // In a strip 10 high this gives (0 + 10 - 4) / 2 + 1 = 4, so the dots take rows 4 to 6.
    const int top = (strip.top + strip.bottom - 4) / 2 + 1;
    DrawDotGrip(canvas, RECT{strip.left, top, strip.right, top + 3}, dot, shadow);
  } else if (wrapper_->BorderStyle() == pbsSizeableRightBottom) {
    // The lower row is 8 pixels wide and the upper one 4, which makes a step pointing into the
    // corner.
    DrawDotGrip(canvas, RECT{r.right - 8, r.bottom - 4, r.right, r.bottom}, dot, shadow);
    DrawDotGrip(canvas, RECT{r.right - 4, r.bottom - 8, r.right, r.bottom - 4}, dot, shadow);
  }
}

void TSbPopupSizeGrip::MouseDown(TMouseButton button, TShiftState shift, int x, int y) {
  // The caller's handlers may free this control: nothing of it is read then.
  const TFreedWatch self{this};
  TCustomControl::MouseDown(button, shift, x, y);
  if (self.Freed()) return;
  if (button != mbLeft || !wrapper_ || !wrapper_->HandleAllocated()) return;
  const RECT active = ActiveRect();
  if (!PtInRect(&active, POINT{x, y})) return;
  const WPARAM edge = wrapper_->BorderStyle() == pbsSizeableBottom ? WMSZ_BOTTOM : WMSZ_BOTTOMRIGHT;
  // The capture must go before the system's own sizing loop starts, as that loop takes the mouse
  // itself. The edge code sits in the low four bits of SC_SIZE, and the call returns only when the
  // sizing ends.
  ReleaseCapture();
  SendMessageA(wrapper_->Handle(), WM_SYSCOMMAND, SC_SIZE | edge, 0);
}

void TSbPopupSizeGrip::WMSetCursor(TMessage& m) {
  // A cursor set for the whole screen, such as an hourglass, wins over the sizing arrows.
  if (wrapper_ && (!Screen || Screen->Cursor() == crDefault)) {
    POINT p;
    GetCursorPos(&p);
    if (HandleAllocated()) ::ScreenToClient(Handle(), &p);
    const RECT active = ActiveRect();
    if (PtInRect(&active, p)) {
      ::SetCursor(LoadCursor(nullptr, wrapper_->BorderStyle() == pbsSizeableBottom ? IDC_SIZENS : IDC_SIZENWSE));
      m.Result = 1;
      return;
    }
  }
  TCustomControl::WMSetCursor(m);
}

// ---- Wrapper ---------------------------------------------------------------

TSbCustomWrapperPopupForm::TSbCustomWrapperPopupForm(TComponent* owner) : TForm(owner) {
  SetVisible(false);
  SetBounds(0, 0, 0, 0);
  // Read once here, so a later change of the system setting does not reach this wrapper.
  menuAnimation_ = SystemMenuAnimation();
  grip_ = new TSbPopupSizeGrip(this);
  grip_->wrapper_ = this;
  grip_->SetParent(this);
}

TSbCustomWrapperPopupForm::~TSbCustomWrapperPopupForm() {
  Destroying();
  // Both hooks point into this object and would be called after its death if they stayed.
  RemoveHooks();
  SetPopupControl(nullptr);
}

// Only the grip is repainted here. The window's sizing frame follows at the next RollDown, which
// compares it with the style.
void TSbCustomWrapperPopupForm::SetBorderStyle(TSbPopupBorderStyleType v) {
  if (borderStyle_ == v) return;
  borderStyle_ = v;
  if (grip_->Visible()) grip_->Invalidate();
}

void TSbCustomWrapperPopupForm::SetShowShadows(bool v) {
  if (showShadows_ == v) return;
  showShadows_ = v;
  // The shadow belongs to the window class, so it takes a new window to change it. A popup on
  // screen keeps the one it has.
  if (HandleAllocated() && !Visible()) RecreateWnd();
}

void TSbCustomWrapperPopupForm::CreateParams(TCreateParams& p) {
  TForm::CreateParams(p);
  // The sizing frame only where the popup sizes: a frame-only popup answers
  // no sizing border anyway.
  p.Style = WS_POPUP | WS_CLIPCHILDREN;
  if (borderStyle_ != pbsFrame) p.Style |= WS_THICKFRAME;
  p.ExStyle = WS_EX_TOPMOST | WS_EX_TOOLWINDOW;
  p.WindowClass.style |= CS_SAVEBITS;
  if (showShadows_ && IsWindowsXPOrLater()) {
    p.WindowClass.style |= CS_DROPSHADOW;
    // A class keeps its style: the shadowed wrappers have a class of their own.
    p.WinClassName += "Shadow";
  }
}

void TSbCustomWrapperPopupForm::Notification(TComponent* c, TOperation op) {
  TForm::Notification(c, op);
  if (op != opRemove) return;
  // A dying control takes its window procedure along, so there is nothing to put back; clearing
  // the pointer makes RemoveHooks skip it.
  if (c == hookedControl_) {
    hookedControl_ = nullptr;
    savedControlProc_ = nullptr;
  }
  if (c == popupControl_) popupControl_ = nullptr;
}

void TSbCustomWrapperPopupForm::SetPopupControl(TControl* c) {
  if (popupControl_ == c) return;
  // One free notification serves both popupControl_ and hookedControl_. While the control is still
  // hooked it stays registered, and RemoveHooks drops it later.
  if (popupControl_ && popupControl_ != hookedControl_) popupControl_->RemoveFreeNotification(this);
  popupControl_ = c;
  if (popupControl_) popupControl_->FreeNotification(this);
}

void TSbCustomWrapperPopupForm::InstallHooks() {
  // A second call would save our own hooks as the previous handlers, and each would then call
  // itself without end.
  if (hooked_) return;
  hooked_ = true;
  if (Application) {
    savedAppMessage_ = Application->OnMessage;
    Application->OnMessage = TMessageEvent(this, &TSbCustomWrapperPopupForm::AppMessageHook);
  }
  if (popupControl_) {
    hookedControl_ = popupControl_;
    hookedControl_->FreeNotification(this);
    savedControlProc_ = hookedControl_->WindowProc();
    hookedControl_->SetWindowProc(TWndMethod(this, &TSbCustomWrapperPopupForm::ControlWindowProcHook));
  }
}

void TSbCustomWrapperPopupForm::RemoveHooks() {
  if (!hooked_) return;
  hooked_ = false;
  const TMessageEvent ours(this, &TSbCustomWrapperPopupForm::AppMessageHook);
  // The old handler goes back only while the event is still ours; one set by others since then
  // would be lost. The window procedure below follows the same rule.
  if (Application && Application->OnMessage == ours) Application->OnMessage = savedAppMessage_;
  savedAppMessage_ = nullptr;
  if (hookedControl_) {
    const TWndMethod hook(this, &TSbCustomWrapperPopupForm::ControlWindowProcHook);
    if (hookedControl_->WindowProc() == hook) hookedControl_->SetWindowProc(savedControlProc_);
    if (hookedControl_ != popupControl_) hookedControl_->RemoveFreeNotification(this);
    hookedControl_ = nullptr;
  }
  savedControlProc_ = nullptr;
}

void TSbCustomWrapperPopupForm::AppMessageHook(MSG& msg, bool& handled) {
  if (savedAppMessage_) savedAppMessage_(msg, handled);
  if (!HandleAllocated() || !IsWindowEnabled(Handle()) || !Visible()) return;
  const UINT m = msg.message;
  // The range also takes in non-client releases and double clicks, while in client areas only the
  // three plain presses count.
  const bool nonClient = m >= WM_NCLBUTTONDOWN && m <= WM_NCMBUTTONDBLCLK;
  const bool client = m == WM_LBUTTONDOWN || m == WM_RBUTTONDOWN || m == WM_MBUTTONDOWN;
  if (nonClient || client) {
    if (msg.hwnd == Handle() || IsChild(Handle(), msg.hwnd)) return;
    if (client) {
      auto* control = dynamic_cast<TWinControl*>(popupControl_);
      // A press on the control that opened the popup goes through to it. A form does not get this
      // exception, because RollDown uses the active form when no control was given, and clicks on
      // that must close the popup.
      if (control && !dynamic_cast<TCustomForm*>(control) && control->HandleAllocated() &&
          msg.hwnd == control->Handle())
        return;
      // While some window holds the mouse, the click belongs to that window and the popup stays
      // open.
      if (GetCapture() != nullptr) return;
    }
    // A press outside closes the popup and goes no further.
    handled = true;
    RollUp(false, true);
    return;
  }
  // Posted, so that the deactivation finishes first. The zero parameters mean nothing selected and
  // no focus back, which would pull the user away from the other program.
  if (m == CM_DEACTIVATE && Application && msg.hwnd == Application->Handle())
    PostMessageA(Handle(), SbClosePopupMessage, 0, 0);
}

void TSbCustomWrapperPopupForm::ControlWindowProcHook(TMessage& m) {
  TControl* control = hookedControl_;
  // The control handles the message first; the popup only reacts afterwards. A focus change closes
  // by a posted message and leaves the focus where it went, while Escape closes at once and gives
  // it back.
  if (savedControlProc_) savedControlProc_(m);
  if (!control || !Visible() || !HandleAllocated()) return;
  if (m.Msg == CM_FOCUSCHANGED) {
    PostMessageA(Handle(), SbClosePopupMessage, 0, 0);
  } else if (m.Msg == CM_CHILDKEY && m.WParam == VK_ESCAPE) {
    m.Result = 1;
    RollUp(false, true);
  }
}

void TSbCustomWrapperPopupForm::DoRollDown() {
  if (OnRollDown && !TearingDown()) OnRollDown(this);
}

void TSbCustomWrapperPopupForm::DoRollUp(bool selected) {
  if (OnRollUp && !TearingDown()) OnRollUp(this, selected);
}

void TSbCustomWrapperPopupForm::RollDownAtControl(TControl* control, int width, bool focus, int height) {
  if (!control || !control->Parent()) return;
  SetPopupControl(control);
  // The position is worked out for the full height, but RollDown gets the height without the grip
  // because it adds the grip itself. A height of 104 with a grip of 10 is placed as 114.
  const int gripHeight =
      borderStyle_ == pbsSizeableBottom || borderStyle_ == pbsSizeableRightBottom ? grip_->Height() : 0;
  const POINT p = CalcPopupPosition(0, 0, width, height + gripHeight, false, control);
  RollDown(p.x, p.y, focus, height, width);
}

void TSbCustomWrapperPopupForm::RollDown(int x, int y, bool focus, int height, int width) {
  if (Visible()) return;
  g_openMenu = menu_;
  // Without a control the active form takes its place: it is hooked, gets the focus back and hears
  // of the closing.
  if (!popupControl_ && Screen) SetPopupControl(Screen->ActiveForm());
  const bool grip = borderStyle_ == pbsSizeableBottom || borderStyle_ == pbsSizeableRightBottom;
  grip_->SetVisible(grip);
  if (grip) height += grip_->Height();
  // Must follow the choice of the popup control above, since the hook goes onto whichever control
  // is set at this moment.
  InstallHooks();
  // The window gets or loses its sizing frame with the border style.
  if (HandleAllocated() &&
      ((GetWindowLongA(Handle(), GWL_STYLE) & WS_THICKFRAME) != 0) != (borderStyle_ != pbsFrame))
    RecreateWnd();
  HandleNeeded();
  SetBounds(x, y, width, height);
  // Raises the window above the others without activating it; only the focus flag below makes it
  // the foreground window.
  SetWindowPos(Handle(), HWND_TOPMOST, x, y, width, height, SWP_NOACTIVATE | SWP_NOOWNERZORDER);
  SetVisible(true);
  if (focus) {
    SetForegroundWindow(Handle());
    ::SetFocus(Handle());
  }
  DoRollDown();
}

void TSbCustomWrapperPopupForm::RollUp(bool selected, bool focusBack) {
  TCustomForm* hosted = menu_ ? menu_->PopupForm() : nullptr;
  // Either the hosted form or the wrapper being visible counts as open, so a repeated close does
  // nothing and fires no second event.
  if (!(hosted && hosted->Visible()) && !Visible()) return;
  // The hooks go before the focus moves. Otherwise the SetFocus below could return through
  // ControlWindowProcHook as a focus change and post one more close, which might hit the next
  // popup.
  RemoveHooks();
  if (auto* control = dynamic_cast<TWinControl*>(popupControl_)) {
    if (focusBack && control->CanFocus()) control->SetFocus();
    if (control->HandleAllocated())
      PostMessageA(control->Handle(), PopupMenuClosedMessage, reinterpret_cast<WPARAM>(this), selected);
    TMessage closed{PopupMenuClosedMessage, reinterpret_cast<WPARAM>(this), selected, 0};
    control->Broadcast(closed);
  }
  SetVisible(false);
  if (menu_) {
    // A receiver may add or remove entries while it is told, which would upset a loop over the
    // list itself.
    const std::vector<TObject*> notify = menu_->closeNotify_;
    for (TObject* o : notify) {
      TMessage closed{PopupMenuClosedMessage, 0, selected, 0};
      o->Dispatch(closed);
    }
  }
  if (g_openMenu == menu_) g_openMenu = nullptr;
  SetPopupControl(nullptr);
  // Comes last, when the popup is hidden, unhooked and no longer the open one. A handler may free
  // the menu and this wrapper with it, so nothing may be read after this call.
  DoRollUp(selected);
}

void TSbCustomWrapperPopupForm::PaintFrame(TCanvas* canvas, const RECT& r) {
  // A popup of its own: no opener above it, no image column.
  PaintPopupBackground(canvas, r, RECT{}, 0, false);
}

void TSbCustomWrapperPopupForm::PaintNonClient(HWND wnd, HDC dc, TObject* sender) {
  auto* self = static_cast<TSbCustomWrapperPopupForm*>(sender);
  RECT r;
  GetWindowRect(wnd, &r);
  // A window DC starts at the window's own corner, so a window at 300, 200 with size 204 by 104 is
  // painted as 0, 0 to 204, 104.
  OffsetRect(&r, -r.left, -r.top);
  TCanvas canvas;
  canvas.SetHandle(dc);
  self->PaintFrame(&canvas, r);
  // The DC belongs to the caller, so the canvas lets go of it before it is destroyed.
  canvas.SetHandle(nullptr);
}

void TSbCustomWrapperPopupForm::WMNCCalcSize(TMessage& m) {
  // Both forms of this message begin with the window rectangle, so one cast serves for either. A
  // window of 204 by 104 gets a client area of 200 by 100.
  auto* r = reinterpret_cast<RECT*>(m.LParam);
  InflateRect(r, -kFrameWidth, -kFrameWidth);
  m.Result = 0;
}

void TSbCustomWrapperPopupForm::WMNCPaint(TMessage& m) {
  HDC dc = GetWindowDC(Handle());
  // A WParam of 1 means the whole frame instead of a region handle.
  ClipToNCUpdateRegion(Handle(), dc, m.WParam == 1 ? nullptr : reinterpret_cast<HRGN>(m.WParam));
  RECT client;
  GetClientRect(Handle(), &client);
  OffsetRect(&client, kFrameWidth, kFrameWidth);
  // PaintFrame fills the entire window rectangle; without this cut it would paint over the hosted
  // form.
  ExcludeClipRect(dc, client.left, client.top, client.right, client.bottom);
  PaintNonClient(Handle(), dc, this);
  ReleaseDC(Handle(), dc);
  m.Result = 0;
}

void TSbCustomWrapperPopupForm::WMPrint(TMessage& m) { m.Result = HandleWMPrint(Handle(), m, &PaintNonClient, this); }

// Claiming the erase is done keeps the system from filling the client area before the children
// draw, which would flicker.
void TSbCustomWrapperPopupForm::WMEraseBkgnd(TMessage& m) { m.Result = 1; }

void TSbCustomWrapperPopupForm::WMNCHitTest(TMessage& m) {
  DefaultHandler(m);
  // Only hits on the sizing border are narrowed down below; the rest keep the default answer.
  if (m.Result < HTLEFT || m.Result > HTBOTTOMRIGHT) return;
  // The casts to short keep the sign, as screens left of or above the main one have negative
  // coordinates.
  POINT p{static_cast<short>(LOWORD(m.LParam)), static_cast<short>(HIWORD(m.LParam))};
  RECT active{};
  if (grip_->Visible() && grip_->HandleAllocated()) {
    active = grip_->ActiveRect();
    MapWindowPoints(grip_->Handle(), nullptr, reinterpret_cast<POINT*>(&active), 2);
  }
  switch (borderStyle_) {
    case pbsFrame:
      m.Result = HTNOWHERE;
      break;
    case pbsSizeable:
      break;
    case pbsSizeableBottom:
      // Border points level with the grip, on the left and right sides too, size the bottom edge.
      // Higher ones do nothing.
      m.Result = !IsRectEmpty(&active) && p.y >= active.top ? HTBOTTOM : HTNOWHERE;
      break;
    case pbsSizeableRightBottom:
      m.Result = !IsRectEmpty(&active) && p.y >= active.top && p.x >= active.left ? HTBOTTOMRIGHT : HTNOWHERE;
      break;
  }
}

void TSbCustomWrapperPopupForm::WMActivate(TMessage& m) {
  TForm::WMActivate(m);
  // The window that was active keeps its active caption.
  if (LOWORD(m.WParam) != WA_INACTIVE && m.LParam) SendMessageA(reinterpret_cast<HWND>(m.LParam), WM_NCACTIVATE, TRUE, 0);
  // Posted, so that the frame is drawn again once the activation is over.
  if (LOWORD(m.WParam) != WA_INACTIVE && IsNT6OrLater()) PostMessageA(Handle(), SbPopupRedrawMessage, 0, 0);
}

void TSbCustomWrapperPopupForm::WMPopupRedraw(TMessage&) {
  if (HandleAllocated())
    RedrawWindow(Handle(), nullptr, nullptr, RDW_FRAME | RDW_INVALIDATE | RDW_ERASE | RDW_ALLCHILDREN);
}

void TSbCustomWrapperPopupForm::WMCancelMode(TMessage& m) {
  m.Result = 0;
  RollUp(false, true);
}

void TSbCustomWrapperPopupForm::CMChildKey(TMessage& m) {
  if (m.WParam == VK_ESCAPE) {
    m.Result = 1;
    RollUp(false, true);
  }
}

// A key of a child that the child does not take itself reaches the form
// that holds it: Escape closes the popup.
void TSbCustomWrapperPopupForm::CMDialogKey(TMessage& m) {
  if (m.WParam == VK_ESCAPE && Visible()) {
    m.Result = 1;
    RollUp(false, true);
    return;
  }
  TForm::CMDialogKey(m);
}

void TSbCustomWrapperPopupForm::CMShowingChanged(TMessage&) {
  if (!HandleAllocated()) return;
  if (showing_) {
    // Menu animation switched off in the system overrules forceFade_. The slide setting alone
    // shows the popup at once, without activating it.
    if (menuAnimation_ != 0 && (menuAnimation_ == 2 || forceFade_)) {
      AnimateWindow(Handle(), 150, AW_BLEND);
    } else {
      ShowWindow(Handle(), SW_SHOWNOACTIVATE);
    }
    RedrawWindow(Handle(), nullptr, nullptr, RDW_FRAME | RDW_INVALIDATE | RDW_ERASE | RDW_ALLCHILDREN);
    // The base handler is not called here, so this flag has to be kept by hand in both branches.
    formState_ |= fsVisible;
  } else {
    SetWindowPos(Handle(), nullptr, 0, 0, 0, 0,
                 SWP_HIDEWINDOW | SWP_NOACTIVATE | SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER);
    formState_ &= ~fsVisible;
  }
}

void TSbCustomWrapperPopupForm::WMDestroy(TMessage& m) {
  // Accessibility clients hear that a popup menu ended.
  NotifyWinEvent(EVENT_SYSTEM_MENUPOPUPEND, Handle(), OBJID_CLIENT, CHILDID_SELF);
  DefaultHandler(m);
}

// WParam tells whether something was selected, LParam whether the focus goes back.
void TSbCustomWrapperPopupForm::WMClosePopup(TMessage& m) { RollUp(m.WParam != 0, m.LParam != 0); }

// ---- Form popup menu -------------------------------------------------------

TSbFormPopupMenu::TSbFormPopupMenu(TComponent* owner) : TPopupMenu(owner) {
  wrapper_ = new TSbWrapperPopupForm(this);
  wrapper_->menu_ = this;
  // This link brings each RollUp to ClosePopup. Without it the form would stay inside the hidden
  // wrapper.
  wrapper_->OnRollUp = TSbRollUpEvent(this, &TSbFormPopupMenu::RollUpEvent);
}

TSbFormPopupMenu::~TSbFormPopupMenu() {
  Destroying();
  if (g_openMenu == this) g_openMenu = nullptr;
  wrapper_->RemoveHooks();
  TCustomForm* form = popupForm_;
  if (form) {
    form->RemoveFreeNotification(this);
    popupForm_ = nullptr;
    // The form leaves the wrapper before the wrapper is deleted. One set by the program gets its
    // size limits back and lives on; only one made from the form class is deleted.
    if (form->Parent() == wrapper_) {
      form->SetVisible(false);
      form->SetParent(nullptr);
      if (form == savedForm_) ReleaseConstraints(form);
    }
    if (formMade_) delete form;
  }
  delete wrapper_;
  wrapper_ = nullptr;
}

TClass TSbFormPopupMenu::DoGetPopupFormClass() {
  TClass cls = nullptr;
  if (OnGetPopupFormClass && !TearingDown()) OnGetPopupFormClass(this, cls);
  return cls;
}

void TSbFormPopupMenu::Notification(TComponent* c, TOperation op) {
  TPopupMenu::Notification(c, op);
  if (op != opRemove) return;
  if (c == popupForm_) {
    popupForm_ = nullptr;
    // The flag goes with the form, so that ClosePopup does not delete it a second time.
    formMade_ = false;
  }
  if (c == savedForm_) savedForm_ = nullptr;
  if (c == wrapper_) wrapper_ = nullptr;
}

void TSbFormPopupMenu::SetPopupForm(TCustomForm* v) {
  if (popupForm_ == v) return;
  // An open popup closes first, with the form it shows (at once: a posted
  // close would reach the next popup instead).
  if (wrapper_ && wrapper_->Visible()) wrapper_->RollUp(false, false);
  if (popupForm_) popupForm_->RemoveFreeNotification(this);
  popupForm_ = v;
  // A form set here belongs to the caller. InternalPopup turns the flag on again right after this
  // call for a form it made.
  formMade_ = false;
  if (popupForm_) popupForm_->FreeNotification(this);
}

void TSbFormPopupMenu::AddCloseNotify(TObject* o) {
  // A repeated object is kept once, so it hears of a closing once. The list holds bare pointers:
  // an object has to be removed before it is freed.
  if (std::find(closeNotify_.begin(), closeNotify_.end(), o) == closeNotify_.end()) closeNotify_.push_back(o);
}

void TSbFormPopupMenu::RemoveCloseNotify(TObject* o) {
  closeNotify_.erase(std::remove(closeNotify_.begin(), closeNotify_.end(), o), closeNotify_.end());
}

void TSbFormPopupMenu::Popup(int x, int y) { InternalPopup(x, y, popupFocus_, nullptr); }

bool TSbFormPopupMenu::InternalPopup(int x, int y, bool forceFocus, TControl* popupControl) {
  // A popup that is already open is left as it is, and its saved form state is not overwritten.
  if (!wrapper_ || wrapper_->Visible()) return false;
  popupPoint_ = POINT{x, y};
  if (TClass cls = DoGetPopupFormClass()) {
    // Made without an owner, so the menu has to free it, which ClosePopup or the destructor does.
    auto* made = dynamic_cast<TCustomForm*>(cls->Create(nullptr));
    if (!made) throw EInvalidOperation("The popup form class does not make a form");
    SetPopupForm(made);
    formMade_ = true;
  }
  TCustomForm* form = popupForm_;
  if (!form) return false;
  savedForm_ = form;
  savedForm_->FreeNotification(this);
  // All of this is recorded before the form is touched, because the new parent, border and
  // alignment change it. HoldConstraints needs the saved bounds and the form's own frame, so it
  // comes after them.
  savedBorderStyle_ = form->BorderStyle();
  savedBounds_ = form->BoundsRect();
  HoldConstraints(form);
  int width = form->ClientWidth(), height = form->ClientHeight();
  // The client size noted at the last close replaces the form's own, so a size the user dragged
  // comes back.
  if (autoSize_ && formWidth_ > 0 && formHeight_ > 0) {
    width = formWidth_;
    height = formHeight_;
  }
  form->SetVisible(false);
  form->SetParent(wrapper_);
  // A form that had a window of its own gets a child window.
  if (form->HandleAllocated() && !(GetWindowLongA(form->Handle(), GWL_STYLE) & WS_CHILD)) form->RecreateWnd();
  form->TCustomForm::SetBorderStyle(bsNone);
  form->SetAlign(alClient);
  form->SetVisible(true);
  if (OnBeforePopup && !TearingDown()) {
    // The handler may free this menu (or the form it shows): no popup then.
    const TFreedWatch watch{this, form};
    OnBeforePopup(this, width, height);
    if (watch.Freed()) return false;
  }
  // A form of 200 by 100 needs a window of 204 by 104, to which RollDown adds the grip. The two
  // calls take width and height in opposite order.
  if (popupControl)
    wrapper_->RollDownAtControl(popupControl, width + 2 * kFrameWidth, forceFocus, height + 2 * kFrameWidth);
  else
    wrapper_->RollDown(x, y, forceFocus, height + 2 * kFrameWidth, width + 2 * kFrameWidth);
  DoPopup(this);
  return true;
}

void TSbFormPopupMenu::RollUpEvent(TObject*, bool selected) { ClosePopup(selected); }

// A form's least and greatest sizes are those of its own window, frame and
// caption included. Hosted without them the form fills the popup whole,
// and those sizes, less the frame, hold for the popup around it instead.
void TSbFormPopupMenu::HoldConstraints(TCustomForm* form) {
  const int frameW = (savedBounds_.right - savedBounds_.left) - form->ClientWidth();
  const int frameH = (savedBounds_.bottom - savedBounds_.top) - form->ClientHeight();
  TSizeConstraints* own = form->Constraints();
  const bool grip = BorderStyle() == pbsSizeableBottom || BorderStyle() == pbsSizeableRightBottom;
  const int aroundW = 2 * kFrameWidth, aroundH = 2 * kFrameWidth + (grip ? wrapper_->SizeGrip()->Height() : 0);
  // Zero means no limit and stays zero. A limit of 300 with an own frame of 16 becomes 300 - 16 +
  // 4 = 288. The floor of 1 keeps a limit smaller than the frame from turning into no limit.
  auto hosted = [](int size, int frame, int around) { return size > 0 ? std::max(1, size - frame) + around : 0; };
  TSizeConstraints popup(nullptr);
  popup.SetMaxWidth(hosted(own->MaxWidth(), frameW, aroundW));
  popup.SetMaxHeight(hosted(own->MaxHeight(), frameH, aroundH));
  popup.SetMinWidth(hosted(own->MinWidth(), frameW, aroundW));
  popup.SetMinHeight(hosted(own->MinHeight(), frameH, aroundH));
  savedConstraints_.Assign(own);
  constraintsHeld_ = true;
  TSizeConstraints none(nullptr);
  // The form's own limits are cleared only after they were saved above; left in place they could
  // stop it from filling the popup.
  own->Assign(&none);
  wrapper_->Constraints()->Assign(&popup);
}

void TSbFormPopupMenu::ReleaseConstraints(TCustomForm* form) {
  // Makes a second release harmless: ClosePopup calls this again after RestoreForm, for the case
  // that the form is gone and only the wrapper's limits are left to clear.
  if (!constraintsHeld_) return;
  constraintsHeld_ = false;
  if (form) form->Constraints()->Assign(&savedConstraints_);
  if (wrapper_) {
    TSizeConstraints none(nullptr);
    wrapper_->Constraints()->Assign(&none);
  }
}

void TSbFormPopupMenu::RestoreForm() {
  TCustomForm* form = popupForm_;
  if (!form) return;
  form->SetVisible(false);
  form->SetParent(nullptr);
  form->SetAlign(alNone);
  // Saved values apply only to the form they were taken from.
  if (form == savedForm_) {
    if (form->HandleAllocated() && (GetWindowLongA(form->Handle(), GWL_STYLE) & WS_CHILD)) form->RecreateWnd();
    form->TCustomForm::SetBorderStyle(savedBorderStyle_);
    ReleaseConstraints(form);
    // The bounds come last, since the new window, the border and the size limits could each change
    // the size set before them.
    form->SetBoundsRect(savedBounds_);
  }
}

void TSbFormPopupMenu::ClosePopup(bool selected) {
  // Either handler may free this menu: nothing of it is read then.
  const TFreedWatch self{this};
  if (OnBeforeClosePopup && !TearingDown()) OnBeforeClosePopup(this, selected);
  if (self.Freed()) return;
  if (popupForm_) {
    // Read while the form still fills the popup; RestoreForm below puts it back to its old bounds.
    if (autoSize_) {
      formWidth_ = popupForm_->ClientWidth();
      formHeight_ = popupForm_->ClientHeight();
    }
    RestoreForm();
  }
  ReleaseConstraints(nullptr);
  if (OnClosePopup && !TearingDown()) OnClosePopup(this, selected);
  if (self.Freed()) return;
  // Only a form made for this popup is freed: a form the program set stays,
  // even when a form class is offered by now.
  if (popupForm_ && formMade_) {
    TCustomForm* made = popupForm_;
    // Detaches the form before it is deleted, so the menu holds no pointer to it while it dies.
    SetPopupForm(nullptr);
    if (made == savedForm_) savedForm_ = nullptr;
    delete made;
  }
}

}  // namespace kelnor
