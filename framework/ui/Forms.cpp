/*
 * Runs the windowed side of a program: top-level forms, the screen's fonts, cursors and monitors,
 * hint popups, and the message loop that drives them. Two globals, Application and Screen, tie it
 * together; forms register with the screen, while the application pumps messages, picks the main
 * form and frees released forms. A message is offered first to hooks and key handling and then
 * dispatched, and an empty queue leads to idle work such as updating actions. InitForms must run
 * before forms are used, and DoneForms takes the application down before the screen.
 */
#include "framework/ui/Forms.h"

#include <windows.h>
#include <commctrl.h>

#include <algorithm>
#include <exception>
#include <map>
#include <set>

#include "framework/base/FreedWatch.h"
#include "framework/base/Files.h"
#include "framework/base/Guards.h"
#include "framework/base/MessageQueue.h"
#include "framework/base/Seams.h"
#include "framework/base/Startup.h"
#include "framework/ui/ActnList.h"
#include "framework/ui/ScreenCover.h"
#include "framework/ui/ShortCut.h"

namespace kelnor {

// Both are null before InitForms and again after DoneForms, which is why code that can run during
// start-up or teardown tests them before use.
TApplication* Application = nullptr;
TScreen* Screen = nullptr;

namespace {
// Timer ids on the application window.
constexpr UINT_PTR kHintShowTimer = 1;
constexpr UINT_PTR kHintHideTimer = 2;
// How long a form that appears whole may keep its place covered at most.
constexpr UINT kCoverBound = 2000;
// A message number no window of the framework sends or posts: a look for it
// finds nothing and takes nothing off the queue.
constexpr UINT kNoSuchMessage = WM_APP + 0x3FF5;

// The result may start outside the area when the size is larger than it: width 1200 in an area
// from 0 to 1000 gives l = (1000 - 1200) / 2 = -100. A caller that can't accept that passes the
// result through KeepOn.
RECT CenteredIn(const RECT& area, int w, int h) {
  int l = area.left + ((area.right - area.left) - w) / 2;
  int t = area.top + ((area.bottom - area.top) - h) / 2;
  return RECT{l, t, l + w, t + h};
}

// Keeps a rectangle on a work area where it fits.
RECT KeepOn(const RECT& area, RECT r) {
  // The right and bottom edges are corrected first and the left and top last, so a rectangle too
  // big for the area keeps its top left corner in view. With an area from 0 to 1000, a rectangle
  // from 900 to 1100 moves to 800; one 1200 wide is first pushed to -200 and then back to 0. The
  // size stays as it was.
  int w = r.right - r.left, h = r.bottom - r.top;
  if (r.right > area.right) r.left = area.right - w;
  if (r.bottom > area.bottom) r.top = area.bottom - h;
  if (r.left < area.left) r.left = area.left;
  if (r.top < area.top) r.top = area.top;
  return RECT{r.left, r.top, r.left + w, r.top + h};
}
}  // namespace

// ---- TCustomForm ---------------------------------------------------------------

KELNOR_IMPLEMENT(TCustomForm, TWinControl)

KELNOR_IMPLEMENT(TForm, TCustomForm)

TCustomForm::TCustomForm(TComponent* owner) : TWinControl(owner) {
  // A wide window: a title built from a path or a name shows its own
  // letters, on the title bar and to whatever reads the window's text.
  unicodeWindow_ = true;
  visible_ = false;
  parentColor_ = false;
  parentFont_ = false;
  color_ = clBtnFace;
  brush_->SetColor(color_);
  controlStyle_ |= csAcceptsControls;
  left_ = 0;
  top_ = 0;
  width_ = 320;
  height_ = 240;
  canvas_ = new TControlCanvas();
  canvas_->SetControl(this);
  icon_ = new TIcon();
  if (Screen) Screen->AddForm(this);
}

namespace {
// Forms waiting for a posted release, each with the number its message
// carries. A form freed before its message arrives leaves this list, so
// the message never frees a later form that got the same address.
std::map<TCustomForm*, WPARAM>& PendingReleases() {
  static std::map<TCustomForm*, WPARAM> pending;
  return pending;
}
// Raised before each use, so the first release carries 1. The number tells the newest request of a
// form from older ones still in the queue.
WPARAM nextReleaseNumber = 0;

// Forms whose release is held (in the middle of being shown, or while a
// popup runs the waiting messages), each with how deep, and those whose
// release came meanwhile. Such a release frees the form once the hold is
// done, not under its own feet.
std::map<TCustomForm*, int>& FormsHeld() {
  static std::map<TCustomForm*, int> shown;
  return shown;
}
std::set<TCustomForm*>& ReleasesHeldBack() {
  static std::set<TCustomForm*> held;
  return held;
}

}  // namespace

// Holds nest: each one raises the form's depth, and the release stays held until the last of them
// is gone.
TFormReleaseHold::TFormReleaseHold(TCustomForm* f) : form_(f) { ++FormsHeld()[f]; }

TFormReleaseHold::~TFormReleaseHold() {
  auto it = FormsHeld().find(form_);
  // No entry means the form was destroyed during the hold, since its destructor removes it; form_
  // then points at nothing and is not followed. A depth still above zero means an outer hold goes
  // on.
  if (it == FormsHeld().end() || --it->second > 0) return;
  FormsHeld().erase(it);
  // A CM_RELEASE that arrived during the hold was set aside but kept its pending number. It is
  // posted again with that same number, so the application window accepts it this time.
  if (!ReleasesHeldBack().erase(form_)) return;
  auto pending = PendingReleases().find(form_);
  if (pending != PendingReleases().end() && Application)
    PostMessageA(Application->Handle(), CM_RELEASE, pending->second, reinterpret_cast<LPARAM>(form_));
}

// The release lists are cleared first, so a CM_RELEASE still in the queue or a hold further up the
// stack finds no entry for this address. The application then drops its pointers and event
// handlers into the form, and the menu is detached before the window goes.
TCustomForm::~TCustomForm() {
  PendingReleases().erase(this);
  FormsHeld().erase(this);
  ReleasesHeldBack().erase(this);
  Destroying();
  if (Application) Application->ControlDestroyed(this);
  if (menu_) menu_->SetWindowHandle(nullptr);
  DestroyHandle();
  if (Screen) Screen->RemoveForm(this);
  delete canvas_;
  canvas_ = nullptr;
  delete icon_;
  icon_ = nullptr;
}

void TCustomForm::DoCreate() {
  if (OnCreate) OnCreate(this);
}

void TCustomForm::DoDestroy() {
  if (OnDestroy) {
    // The handler is copied out and cleared before the call, so a second DoDestroy, or one made
    // from inside the handler, doesn't run it again.
    TNotifyEvent e = OnDestroy;
    OnDestroy = nullptr;
    e(this);
  }
}

void TCustomForm::CreateParams(TCreateParams& p) {
  TWinControl::CreateParams(p);
  p.WindowClass.style = CS_DBLCLKS;
  if (parent_) return;  // a form placed inside another control stays a child
  p.Style &= ~(WS_CHILD | WS_VISIBLE | WS_TABSTOP);
  p.Style |= WS_CLIPCHILDREN;
  p.ExStyle = 0;
  // Choice of the owner window. Once there is a main form, other forms belong to it and so stay
  // above it and are minimized with it. The main form itself uses parentWindow_, and until a main
  // form is set the application window is the owner.
  if (Application) {
    TCustomForm* main = Application->MainForm();
    if (main && main != this)
      p.WndParent = main->Handle();
    else if (main == this)
      p.WndParent = parentWindow_;
    else
      p.WndParent = Application->Handle();
  }
  // Works on a copy: the border style strips icons it can't show, while borderIcons_ keeps what
  // was asked for, ready for a later change of style.
  TBorderIcons icons = borderIcons_;
  switch (borderStyle_) {
    case bsNone:
      p.Style |= WS_POPUP;
      icons = 0;
      break;
    case bsSingle:
      p.Style |= WS_CAPTION | WS_BORDER;
      break;
    case bsSizeable:
      p.Style |= WS_CAPTION | WS_THICKFRAME;
      break;
    case bsDialog:
      p.Style |= WS_POPUP | WS_CAPTION | DS_MODALFRAME;
      p.ExStyle |= WS_EX_DLGMODALFRAME | WS_EX_WINDOWEDGE;
      icons &= biSystemMenu | biHelp;
      break;
    case bsToolWindow:
      p.Style |= WS_CAPTION;
      p.ExStyle |= WS_EX_TOOLWINDOW;
      icons &= biSystemMenu;
      break;
    case bsSizeToolWin:
      p.Style |= WS_CAPTION | WS_THICKFRAME;
      p.ExStyle |= WS_EX_TOOLWINDOW;
      icons &= biSystemMenu;
      break;
  }
  // The other title bar buttons depend on the system menu, so without biSystemMenu none of them is
  // added. Windows can't combine the help button with minimize or maximize boxes, so outside a
  // dialog it is added only when neither of those was asked for.
  if (icons & biSystemMenu) {
    p.Style |= WS_SYSMENU;
    if (icons & biMinimize) p.Style |= WS_MINIMIZEBOX;
    if (icons & biMaximize) p.Style |= WS_MAXIMIZEBOX;
    if ((icons & biHelp) && (borderStyle_ == bsDialog || !(icons & (biMinimize | biMaximize))))
      p.ExStyle |= WS_EX_CONTEXTHELP;
  }
  if (formStyle_ == fsStayOnTop) p.ExStyle |= WS_EX_TOPMOST;
  // Only the place is left to Windows here; the width and height set by the base class stay.
  if (position_ == poDefault || position_ == poDefaultPosOnly) {
    p.X = CW_USEDEFAULT;
    p.Y = CW_USEDEFAULT;
  }
  if (formStyle_ == fsMDIChild) MDIChildParams(p);
}

// Whatever belongs to the window and not to the form object is attached again here, since each new
// window, also one made by RecreateWnd, starts without menu, client window and icon.
void TCustomForm::CreateWnd() {
  TWinControl::CreateWnd();
  if (formStyle_ == fsMDIForm && !parent_) CreateClientWindow();
  // An MDI child has no menu bar of its own: its menu merges into the frame's.
  if (menu_ && !parent_ && formStyle_ != fsMDIChild) menu_->SetWindowHandle(handle_);
  if (!icon_->Empty()) SendMessageA(handle_, WM_SETICON, ICON_BIG, reinterpret_cast<LPARAM>(icon_->Handle()));
}

void TCustomForm::DestroyWnd() {
  if (formStyle_ == fsMDIChild) {
    // The frame's menu may by now be merged with another child's, so it is unmerged only when the
    // merged menu is this form's own.
    if (TCustomForm* frame = MDIFrame(); frame && frame->menu_ && menu_ && frame->menu_->Merged() == menu_)
      frame->menu_->Unmerge(menu_);
  }
  DestroyClientWindow();
  if (menu_) {
    // The menu outlives the window: take it off before the window goes.
    if (handle_) ::SetMenu(handle_, nullptr);
    menu_->SetWindowHandle(nullptr);
  }
  TWinControl::DestroyWnd();
}

void TCustomForm::SetClientSize(int width, int height) {
  HandleNeeded();
  TWinControl::SetClientSize(width, height);
}

void TCustomForm::SetBorderStyle(TFormBorderStyle v) {
  if (v == borderStyle_) return;
  borderStyle_ = v;
  // The border is turned into window styles in CreateParams, so a change takes effect by building
  // the window anew. SetBorderIcons works the same way.
  RecreateWnd();
}

void TCustomForm::SetBorderIcons(TBorderIcons v) {
  if (v == borderIcons_) return;
  borderIcons_ = v;
  RecreateWnd();
}

void TCustomForm::SetFormStyle(TFormStyle v) {
  if (v == formStyle_) return;
  formStyle_ = v;
  // Staying on top can be switched on a live window, so it isn't rebuilt. Size, place and
  // activation are left alone.
  if (handle_ && !parent_)
    SetWindowPos(handle_, v == fsStayOnTop ? HWND_TOPMOST : HWND_NOTOPMOST, 0, 0, 0, 0,
                 SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
}

// While the form is shown, the window itself is asked, because the user can change its state
// without going through SetWindowState. Otherwise the stored value counts, which the next showing
// will use.
TWindowState TCustomForm::WindowState() const {
  if (handle_ && showing_) {
    if (IsIconic(handle_)) return wsMinimized;
    if (IsZoomed(handle_)) return wsMaximized;
    return wsNormal;
  }
  return windowState_;
}

void TCustomForm::SetWindowState(TWindowState v) {
  // Stored even when no window is shown, so that CMShowingChanged can pick the show command from
  // it later.
  windowState_ = v;
  TCustomForm* frame = MDIFrame();
  if (handle_ && frame && frame->clientHandle_) {
    // The client keeps the maximized child and the frame's menu bar in step.
    if (v == wsMaximized)
      SendMessageA(frame->clientHandle_, WM_MDIMAXIMIZE, reinterpret_cast<WPARAM>(handle_), 0);
    else if (v == wsNormal)
      SendMessageA(frame->clientHandle_, WM_MDIRESTORE, reinterpret_cast<WPARAM>(handle_), 0);
    else
      ShowWindow(handle_, SW_MINIMIZE);
    return;
  }
  if (handle_ && showing_ && !parent_)
    ShowWindow(handle_, v == wsMinimized ? SW_MINIMIZE : v == wsMaximized ? SW_SHOWMAXIMIZED : SW_RESTORE);
}

void TCustomForm::SetMenu(TMainMenu* m) {
  if (m == menu_) return;
  if (menu_) {
    if (handle_) ::SetMenu(handle_, nullptr);
    menu_->SetWindowHandle(nullptr);
  }
  menu_ = m;
  if (m) {
    // Asks to be told when the menu is freed; Notification then clears menu_, so no dangling
    // pointer is left.
    m->FreeNotification(this);
    if (handle_ && !parent_ && formStyle_ != fsMDIChild) m->SetWindowHandle(handle_);
  }
}

void TCustomForm::Notification(TComponent* c, TOperation op) {
  TWinControl::Notification(c, op);
  // Only removals matter. One component can fill several of these roles at once, the active and
  // the focused control for example, so each pointer is tested on its own.
  if (op != opRemove) return;
  if (c == windowMenu_) windowMenu_ = nullptr;
  if (c == menu_) {
    if (handle_) ::SetMenu(handle_, nullptr);
    menu_ = nullptr;
  }
  if (c == activeControl_) activeControl_ = nullptr;
  if (c == focusedControl_) focusedControl_ = nullptr;
}

void TCustomForm::Show() {
  // Showing runs event handlers, and one of them may call Release and process messages. The hold
  // puts off freeing until BringToFront has finished with the form as well.
  TFormReleaseHold hold(this);
  SetVisible(true);
  BringToFront();
}

void TCustomForm::BringToFront() {
  if (parent_) {
    TControl::BringToFront();
    return;
  }
  if (handle_ && showing_) {
    // Without SWP_NOACTIVATE this also activates the window, so Show gives the form the input, not
    // just the top place.
    SetWindowPos(handle_, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
  }
}

void TCustomForm::ApplyPosition() {
  // The position rule applies once in a form's life. A form hidden and shown again, or rebuilt
  // with a new border, stays where the user left it.
  if (positioned_ || parent_) return;
  positioned_ = true;
  RECT area{0, 0, GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN)};
  if (Screen) area = Screen->WorkAreaRect();
  RECT r = BoundsRect();
  int w = width_, h = height_;
  TCustomForm* center = nullptr;
  switch (position_) {
    case poScreenCenter:
    case poDesktopCenter:
      r = CenteredIn(area, w, h);
      break;
    case poOwnerFormCenter:
      // The owner is used only if it is a form. Otherwise the case falls through and tries the
      // main form, and when that is missing, is this very form or has no window, the work area
      // serves instead.
      center = dynamic_cast<TCustomForm*>(Owner());
      [[fallthrough]];
    case poMainFormCenter:
      if (!center && Application) center = Application->MainForm();
      if (center && center != this && center->HandleAllocated()) {
        // A centre form near the screen's edge could push this one partly out of view, so the
        // result is moved back onto the work area.
        r = KeepOn(area, CenteredIn(center->BoundsRect(), w, h));
      } else {
        r = CenteredIn(area, w, h);
      }
      break;
    default:
      return;
  }
  SetBounds(r.left, r.top, w, h);
}

// Does the real work of showing and hiding. OnShow runs before the window becomes visible and
// before the position and window state are read, so a handler can still change the size, the state
// or the controls and have it count.
void TCustomForm::CMShowingChanged(TMessage& m) {
  if (!handle_) return;
  if (parent_) {
    TWinControl::CMShowingChanged(m);
    return;
  }
  if (showing_) {
    TFormReleaseHold hold(this);
    // While a window is being rebuilt, showing and hiding are only technical steps, so neither
    // OnShow nor OnHide is called for them.
    if (!recreating_) {
      formState_ |= fsShowing;
      // Clears the flag even when OnShow throws.
      auto cleanup = ScopeExit([&] { formState_ &= ~fsShowing; });
      DoShow();
    }
    ApplyPosition();
    int cmd = windowState_ == wsMaximized ? SW_SHOWMAXIMIZED : windowState_ == wsMinimized ? SW_SHOWMINIMIZED : SW_SHOWNORMAL;
    {
      // Whatever its controls or its activation do, the form does not stay
      // covered.
      auto appear = ScopeExit([&] { AppearPainted(); });
      if (appearWhole_ && cmd != SW_SHOWMINIMIZED && !IsWindowVisible(handle_)) {
        // Shown directly, the form appeared as a frame of empty boxes that
        // filled in one by one, its controls being shown after it and each
        // painting in turn. Its controls are shown first (which draws
        // nothing while it is hidden), and its place is covered by a
        // picture of what is there now; it paints beneath that and appears
        // when the cover goes.
        CoverPlace(cmd == SW_SHOWMAXIMIZED);
        for (TWinControl* w : tabList_) w->UpdateShowing();
      }
      ShowWindow(handle_, cmd);
    }
    formState_ |= fsVisible;
  } else {
    // A cover still in place would leave a picture of the screen standing over a form that is
    // gone.
    if (cover_) cover_->Remove();
    if (!recreating_) DoHide();
    // Saved before the window is hidden, so the next showing brings the form back minimized or
    // maximized as it was.
    if (IsIconic(handle_)) windowState_ = wsMinimized;
    else if (IsZoomed(handle_)) windowState_ = wsMaximized;
    ShowWindow(handle_, SW_HIDE);
    formState_ &= ~fsVisible;
  }
}

void TCustomForm::CoverPlace(bool maximized) {
  RECT place{};
  if (maximized) {
    // The window still has its normal size at this point, so its own rectangle would be too small.
    // A maximized form is covered over the whole monitor it is nearest to.
    MONITORINFO mi{};
    mi.cbSize = sizeof(mi);
    if (!GetMonitorInfoW(MonitorFromWindow(handle_, MONITOR_DEFAULTTONEAREST), &mi)) return;
    place = mi.rcMonitor;
  } else if (!GetWindowRect(handle_, &place)) {
    return;
  }
  auto cover = std::make_unique<TScreenCover>();
  // Should anything fail, the form is shown as it always was.
  if (cover->Cover(place, handle_, kCoverBound, [this] { AppearPainted(); })) cover_ = std::move(cover);
}

bool TCustomForm::Covered() const { return cover_ && cover_->Covering(); }

// Reached both at the end of showing and from the callback given to the cover. Whichever comes
// second finds no cover and returns at once.
void TCustomForm::AppearPainted() {
  if (!Covered()) return;
  {
    // The cover goes at the end of this block even if painting throws, and before the wait that
    // follows.
    auto uncover = ScopeExit([&] { cover_->Remove(); });
    // Everything it owes is painted now, beneath the cover.
    if (handle_ && IsWindowVisible(handle_))
      RedrawWindow(handle_, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_FRAME | RDW_ALLCHILDREN | RDW_UPDATENOW);
  }
  // Uncovered, its place is drawn from what it painted once the program
  // has heard of it and looks at its queue with nothing to do: a moment
  // is given for that, and a look for a message no window here uses finds
  // nothing and takes nothing off the queue.
  MSG none;
  // Waits at most 3 times 20 ms, so 60 ms, and less when input arrives. Posted messages stay
  // queued, but PeekMessage delivers messages sent from other threads, so window procedures can
  // run here.
  for (int i = 0; i < 3; ++i) {
    MsgWaitForMultipleObjectsEx(0, nullptr, 20, QS_ALLINPUT, 0);
    PeekMessageW(&none, nullptr, kNoSuchMessage, kNoSuchMessage, PM_NOREMOVE);
  }
}

void TCustomForm::DoShow() {
  if (OnShow) OnShow(this);
}

void TCustomForm::DoHide() {
  if (OnHide) OnHide(this);
}

bool TCustomForm::CloseQuery() {
  // Without a handler the form may close.
  bool can = true;
  if (OnCloseQuery) OnCloseQuery(this, can);
  return can;
}

void TCustomForm::DoClose(TCloseAction& action) {
  if (OnClose) OnClose(this, action);
}

void TCustomForm::Close() {
  // A modal form isn't closed here. The result makes the loop in ShowModal call CloseModal, which
  // asks CloseQuery and OnClose, so the questions are put once and in one place.
  if (formState_ & fsModal) {
    modalResult_ = mrCancel;
    return;
  }
  if (!CloseQuery()) return;
  // An MDI child is minimized by default (hiding one would leave a hole in
  // its frame), or kept when it cannot be minimized.
  TCloseAction action = caHide;
  if (formStyle_ == fsMDIChild) action = (borderIcons_ & biMinimize) ? caMinimize : caNone;
  // The handler gets the default action and may replace it; caNone keeps the form open.
  DoClose(action);
  if (action == caNone) return;
  // For the main form every action other than caNone ends the program, so here hide, minimize and
  // free mean the same.
  if (Application && Application->MainForm() == this) {
    Application->Terminate();
  } else if (action == caHide) {
    Hide();
  } else if (action == caMinimize) {
    SetWindowState(wsMinimized);
  } else {
    Release();
  }
}

// Called by ShowModal's loop whenever a result has been set. If the query or the handler refuses,
// the result goes back to mrNone and the loop carries on; every other action lets it end, and
// caFree also posts a release.
void TCustomForm::CloseModal() {
  TCloseAction action = caNone;
  if (CloseQuery()) {
    action = caHide;
    DoClose(action);
  }
  switch (action) {
    case caNone:
      modalResult_ = mrNone;
      break;
    case caFree:
      Release();
      break;
    default:
      break;
  }
}

void TCustomForm::Release() {
  // Freed by the application window once the messages in hand are done.
  if (!Application) return;
  // Each call takes a new number and replaces the old one. If a form is released twice, with
  // numbers 1 and 2, the list holds 2: the message carrying 1 is ignored and the one carrying 2
  // frees the form, so it is freed once.
  const WPARAM number = ++nextReleaseNumber;
  PendingReleases()[this] = number;
  PostMessageA(Application->Handle(), CM_RELEASE, number, reinterpret_cast<LPARAM>(this));
}

void TCustomForm::CMRelease(TMessage&) { Release(); }

namespace {
// The windows one modal form has disabled, with the one to leave enabled.
struct ModalDisable {
  HWND keep;
  std::vector<HWND> disabled;
};
BOOL CALLBACK DisableOne(HWND wnd, LPARAM lp) {
  auto* d = reinterpret_cast<ModalDisable*>(lp);
  // Notes only windows it disables itself. If dialog A has disabled the main form and then opens
  // dialog B, B's list holds A but not the main form. Closing B enables A again, and the main form
  // stays disabled until A ends.
  if (wnd != d->keep && IsWindowVisible(wnd) && IsWindowEnabled(wnd)) {
    d->disabled.push_back(wnd);
    EnableWindow(wnd, FALSE);
  }
  // A true result keeps the enumeration going; false would stop it at this window.
  return TRUE;
}
}  // namespace

int TCustomForm::ShowModal() {
  // A form that is already visible can't be made modal, nor can a disabled one, which could take
  // no input and so not be closed by the user.
  if (visible_ || !enabled_ || (formState_ & fsModal) || formStyle_ == fsMDIChild)
    throw EInvalidOperation("Cannot make a visible window modal");
  if (Application) Application->CancelHint();
  // A control in the middle of a drag or a button press would wait for a mouse release that now
  // goes elsewhere, so it is told to give up before the capture is taken away.
  if (GetCapture()) SendMessageA(GetCapture(), WM_CANCELMODE, 0, 0);
  ReleaseCapture();
  // The window has to exist before the others are disabled, since its handle is what DisableOne
  // leaves alone.
  HandleNeeded();
  // Remembered before disabling, which can itself change the active window, so that activation can
  // be given back at the end.
  HWND activeWindow = GetActiveWindow();
  ModalDisable d{handle_, {}};
  EnumThreadWindows(GetCurrentThreadId(), &DisableOne, reinterpret_cast<LPARAM>(&d));
  formState_ |= fsModal;
  if (Application) ++Application->modalLevel_;
  // Undoes the preparations. A window may have been destroyed while the dialog ran, so each handle
  // is checked before use, and the old window is activated after enabling because a disabled one
  // could not take input.
  auto restore = [&]() {
    for (HWND w : d.disabled)
      if (IsWindow(w)) EnableWindow(w, TRUE);
    if (Application) --Application->modalLevel_;
    formState_ &= ~fsModal;
    if (activeWindow && IsWindow(activeWindow)) SetActiveWindow(activeWindow);
  };
  {
    auto cleanup = ScopeExit([&] { restore(); });
    Show();
    // Reset after showing, so a result left from an earlier run, or set while the form was being
    // shown, doesn't end the loop at once.
    modalResult_ = mrNone;
    do {
      Application->HandleMessage();
      // Quitting ends the dialog without asking CloseQuery. The terminated flag stays set, so
      // outer modal loops and Run end in turn.
      if (Application->Terminated())
        modalResult_ = mrCancel;
      else if (modalResult_ != mrNone)
        CloseModal();
    } while (modalResult_ == mrNone);
    Hide();
  }
  return modalResult_;
}

void TCustomForm::WMClose(TMessage&) { Close(); }

void TCustomForm::WMActivate(TMessage& m) {
  bool activating = LOWORD(m.WParam) != WA_INACTIVE;
  if (activating) {
    active_ = true;
    // The screen is told first, so an OnActivate handler already finds this form as the active
    // one.
    if (Screen) Screen->SetActiveForm(this);
    Perform(CM_ACTIVATE);
    // Focus goes back to the control that had it, not to the form.
    if (activeControl_ && activeControl_->HandleAllocated() && activeControl_->CanFocus() &&
        !HIWORD(m.WParam)) {
      ::SetFocus(activeControl_->handle_);
      return;
    }
    DefaultHandler(m);
  } else {
    active_ = false;
    SendCancelMode(nullptr);
    Perform(CM_DEACTIVATE);
    DefaultHandler(m);
  }
}

void TCustomForm::CMActivate(TMessage&) { Activate(); }
void TCustomForm::CMDeactivate(TMessage&) { Deactivate(); }

void TCustomForm::Activate() {
  formState_ |= fsActivated;
  if (OnActivate) OnActivate(this);
}

void TCustomForm::Deactivate() {
  if (OnDeactivate) OnDeactivate(this);
}

void TCustomForm::WMCommand(TMessage& m) {
  // A zero LParam marks a command from a menu (high word 0) or an accelerator (high word 1).
  // Commands from controls carry their window handle there and go on to the base class.
  if (m.LParam == 0 && HIWORD(m.WParam) <= 1 && menu_ && menu_->DispatchCommand(LOWORD(m.WParam))) return;
  TWinControl::WMCommand(m);
}

void TCustomForm::WMInitMenuPopup(TMessage& m) {
  // Runs before the popup is displayed, so handlers can still add, check or disable items.
  if (menu_) menu_->DispatchPopup(reinterpret_cast<HMENU>(m.WParam));
  DefaultHandler(m);
}

void TCustomForm::WMMenuSelect(TMessage& m) {
  if (menu_ && Application) {
    UINT flags = HIWORD(m.WParam);
    TMenuItem* item = nullptr;
    // This pair of values means the menu was closed, and the hint of the last item is cleared.
    if (flags == 0xFFFF && m.LParam == 0) {
      Application->SetHint("");
    } else if (flags & MF_POPUP) {
      // For an item that opens a submenu the low word is its position and not a command id, so the
      // submenu's handle is fetched and the item is looked up by that.
      HMENU sub = GetSubMenu(reinterpret_cast<HMENU>(m.LParam), LOWORD(m.WParam));
      if (sub) item = menu_->FindItem(static_cast<UINT>(reinterpret_cast<UINT_PTR>(sub)), fkHandle);
    } else {
      item = menu_->FindItem(LOWORD(m.WParam), fkCommand);
    }
    if (item) Application->SetHint(GetLongHint(item->WideHint()));
  }
  DefaultHandler(m);
}

void TCustomForm::WMGetMinMaxInfo(TMessage& m) {
  // The system's limits are filled in first, then those the form sets replace them. A constraint
  // of zero means no limit and leaves the system's value.
  DefaultHandler(m);
  auto* mm = reinterpret_cast<MINMAXINFO*>(m.LParam);
  if (!mm) return;
  if (constraints_->MinWidth() > 0) mm->ptMinTrackSize.x = constraints_->MinWidth();
  if (constraints_->MinHeight() > 0) mm->ptMinTrackSize.y = constraints_->MinHeight();
  if (constraints_->MaxWidth() > 0) mm->ptMaxTrackSize.x = constraints_->MaxWidth();
  if (constraints_->MaxHeight() > 0) mm->ptMaxTrackSize.y = constraints_->MaxHeight();
}

void TCustomForm::WMSysCommand(TMessage& m) {
  TWinControl::WMSysCommand(m);
  // Windows uses the low four bits of the command for itself, so they are masked off: a double
  // click on the title bar sends 0xF032, which becomes SC_MAXIMIZE, 0xF030. The base class has
  // already carried out the command, so after a restore IsZoomed tells whether a minimized form
  // came back maximized.
  switch (m.WParam & 0xFFF0) {
    case SC_MINIMIZE: windowState_ = wsMinimized; break;
    case SC_MAXIMIZE: windowState_ = wsMaximized; break;
    case SC_RESTORE: windowState_ = handle_ && IsZoomed(handle_) ? wsMaximized : wsNormal; break;
    default: break;
  }
}

void TCustomForm::CMDialogKey(TMessage& m) {
  // GetKeyState is negative while a key is down, so values of zero or more mean it is up. With Alt
  // held, none of the navigation below applies.
  if (GetKeyState(VK_MENU) >= 0) {
    switch (m.WParam) {
      case VK_TAB:
        if (GetKeyState(VK_CONTROL) >= 0) {
          // Moves forward when Shift is up and backward when it is down. Ctrl+Tab isn't taken here
          // and goes on to the base class.
          SelectNext(activeControl_, GetKeyState(VK_SHIFT) >= 0, true);
          m.Result = 1;
          return;
        }
        break;
      case VK_LEFT:
      case VK_RIGHT:
      case VK_UP:
      case VK_DOWN:
        if (activeControl_ && activeControl_->Parent()) {
          // Arrows move among the controls of the active control's own parent, such as the radio
          // buttons of one group: right and down go forward, left and up go back.
          activeControl_->Parent()->SelectNext(activeControl_, m.WParam == VK_RIGHT || m.WParam == VK_DOWN, false);
          m.Result = 1;
          return;
        }
        break;
      default:
        break;
    }
  }
  // Enter and Escape go to the default and cancel buttons.
  TWinControl::CMDialogKey(m);
}

void TCustomForm::CMActionExecute(TMessage& m) {
  auto* a = reinterpret_cast<TBasicAction*>(m.LParam);
  if (!a) return;
  // The focused control is asked before the form. A result of 1 tells the application that a
  // target was found; anything else makes it try the main form.
  if (activeControl_ && a->HandlesTarget(activeControl_)) {
    a->ExecuteTarget(activeControl_);
    m.Result = 1;
  } else if (a->HandlesTarget(this)) {
    a->ExecuteTarget(this);
    m.Result = 1;
  }
}

void TCustomForm::CMActionUpdate(TMessage& m) {
  auto* a = reinterpret_cast<TBasicAction*>(m.LParam);
  if (!a) return;
  if (activeControl_ && a->HandlesTarget(activeControl_)) {
    a->UpdateTarget(activeControl_);
    m.Result = 1;
  } else if (a->HandlesTarget(this)) {
    a->UpdateTarget(this);
    m.Result = 1;
  }
}

void TCustomForm::PaintWindow(HDC dc) {
  // The canvas draws on the given device context with the form's font and colour while this object
  // lives, so it has to outlast Paint.
  TCanvasOnDC onDC(canvas_, dc, font_, color_);
  Paint();
}

void TCustomForm::Paint() {
  if (OnPaint) OnPaint(this);
}

// Offers the key to the form's own handler, then the menu, then the action lists the form owns,
// and stops at the first that takes it.
bool TCustomForm::IsShortCut(TMessage& m) {
  bool handled = false;
  // The handler may free this form: the key is then taken.
  const TFreedWatch self{this};
  if (OnShortCut) OnShortCut(m, handled);
  if (handled || self.Freed()) return true;
  if (menu_ && menu_->IsShortCut(m)) return true;
  TShortCut sc = kelnor::ShortCut(static_cast<WORD>(m.WParam), KeyDataToShiftState(m.LParam));
  for (int i = 0; i < ComponentCount(); ++i)
    if (auto* list = dynamic_cast<TCustomActionList*>(Components(i)))
      if (list->IsShortCut(sc)) return true;
  return false;
}

void TCustomForm::UpdateActions() {
  if (!showing_) return;
  InitiateAction();
  if (menu_)
    for (int i = 0; i < menu_->Items()->Count(); ++i)
      if (menu_->Items()->Items(i)->Visible()) menu_->Items()->Items(i)->InitiateAction();
  // Walks the tree of controls with its own stack. A container that isn't showing is dropped with
  // all it holds, so actions used only on hidden pages aren't updated through it.
  std::vector<TWinControl*> stack{this};
  while (!stack.empty()) {
    TWinControl* w = stack.back();
    stack.pop_back();
    if (!w->Showing()) continue;
    // Goes through a copy, because updating an action can add or remove controls and that would
    // invalidate an iterator over the live list.
    for (TControl* c : std::vector<TControl*>(w->controls_)) {
      // Without an action link of its own a control may still update
      // actions it shows (toolbar items).
      if (c->Visible()) c->InitiateAction();
      if (auto* cw = dynamic_cast<TWinControl*>(c); cw && cw->ControlCount() > 0) stack.push_back(cw);
    }
  }
}

void TCustomForm::SetActiveControl(TWinControl* c) {
  if (c == activeControl_) return;
  // Checked only while the form is showing; before that a control can be chosen that isn't able to
  // take the focus yet.
  if (c && !c->CanFocus() && showing_) throw EInvalidOperation("Cannot focus a disabled or invisible window");
  activeControl_ = c;
  if (c) c->FreeNotification(this);
  // On an inactive form the control is only remembered, and WMActivate gives it the focus when the
  // form becomes active.
  if (c && active_ && c->HandleAllocated()) ::SetFocus(c->handle_);
}

void TCustomForm::FocusControl(TWinControl* c) {
  activeControl_ = c;
  if (c) c->FreeNotification(this);
  if (c && handle_ && IsWindowVisible(handle_) && c->CanFocus()) ::SetFocus(c->Handle());
}

void TCustomForm::DefocusControl(TWinControl* c, bool removing) {
  // Covers any control inside c as well as c itself. On removal the focus record moves up to the
  // parent; when c merely can't keep the focus, only the active control is cleared.
  if (removing && focusedControl_ && c->ContainsControl(focusedControl_)) focusedControl_ = c->Parent();
  if (activeControl_ && c->ContainsControl(activeControl_)) activeControl_ = nullptr;
}

namespace {
// Tells every control of the form which control took the focus
// (CM_FOCUSCHANGED, LParam the control): containers that look different
// while the focus is inside them, default buttons that follow the focus.
void NotifyFocusChanged(TWinControl* parent, TWinControl* focused) {
  for (int i = 0; i < parent->ControlCount(); ++i) {
    TControl* child = parent->Controls(i);
    child->Perform(CM_FOCUSCHANGED, 0, reinterpret_cast<LPARAM>(focused));
    if (auto* w = dynamic_cast<TWinControl*>(child)) NotifyFocusChanged(w, focused);
  }
}
}  // namespace

bool TCustomForm::SetFocusedControl(TWinControl* c) {
  // The form's own window got the focus. The screen is told about the remembered active control,
  // if there is one, and the form's records stay unchanged.
  if (c == this) {
    if (Screen) Screen->SetActiveControlInternal(activeControl_ ? activeControl_ : this);
    return true;
  }
  if (focusedControl_ == c && activeControl_ == c) return true;
  // The control losing the focus closes what it has open (a drop-down list).
  if (focusedControl_ && focusedControl_ != c && focusedControl_ != this)
    focusedControl_->Perform(CM_CANCELMODE, 0, reinterpret_cast<LPARAM>(c));
  // Both records are set before DoEnter, so a handler that asks for the active control sees the
  // new one.
  focusedControl_ = c;
  activeControl_ = c;
  c->FreeNotification(this);
  if (Screen) Screen->SetActiveControlInternal(c);
  c->DoEnter();
  // An enter handler may have moved the focus on. That nested call has already told the controls,
  // so the news of this older change isn't sent after it.
  if (focusedControl_ == c) NotifyFocusChanged(this, c);
  return true;
}

void TCustomForm::SendCancelMode(TControl* sender) {
  if (activeControl_) activeControl_->Perform(CM_CANCELMODE, 0, reinterpret_cast<LPARAM>(sender));
  // An MDI frame passes the request on to its active child, whose open drop-downs would otherwise
  // stay open.
  if (formStyle_ == fsMDIForm)
    if (TCustomForm* child = ActiveMDIChild(); child && child != this) child->SendCancelMode(sender);
}

// ---- TScreen -------------------------------------------------------------------------

KELNOR_IMPLEMENT(TScreen, TComponent)

TScreen::TScreen(TComponent* owner) : TComponent(owner) {
  hintFont_ = new TFont();
  menuFont_ = new TFont();
  iconFont_ = new TFont();
  HDC dc = GetDC(nullptr);
  pixelsPerInch_ = GetDeviceCaps(dc, LOGPIXELSY);
  ReleaseDC(nullptr, dc);
  ResetFonts();
}

TScreen::~TScreen() {
  // Only cursors handed over through SetCursors are destroyed. Those in cursors_ are shared system
  // cursors and must be left alone.
  for (auto& [i, h] : ownCursors_) DestroyCursor(h);
  delete hintFont_;
  delete menuFont_;
  delete iconFont_;
}

// If Windows can't supply a setting, the font concerned keeps what it had. Called at construction
// and again when the user changes the system fonts.
void TScreen::ResetFonts() {
  NONCLIENTMETRICSA ncm{};
  ncm.cbSize = sizeof(ncm);
  auto take = [](TFont* f, const LOGFONTA& lf, TColor color) {
    HFONT h = CreateFontIndirectA(&lf);
    if (h) {
      f->SetHandle(h);
      DeleteObject(h);
    }
    f->SetColor(color);
  };
  if (SystemParametersInfoA(SPI_GETNONCLIENTMETRICS, sizeof(ncm), &ncm, 0)) {
    take(hintFont_, ncm.lfStatusFont, clInfoText);
    take(menuFont_, ncm.lfMenuFont, clMenuText);
  }
  LOGFONTA lf{};
  if (SystemParametersInfoA(SPI_GETICONTITLELOGFONT, sizeof(lf), &lf, 0)) take(iconFont_, lf, clWindowText);
}

void TScreen::AddForm(TCustomForm* f) {
  if (std::find(forms_.begin(), forms_.end(), f) == forms_.end()) forms_.push_back(f);
}

void TScreen::RemoveForm(TCustomForm* f) {
  forms_.erase(std::remove(forms_.begin(), forms_.end(), f), forms_.end());
  if (activeForm_ == f) activeForm_ = nullptr;
  // Covers an active control that no longer belongs to any form.
  if (activeControl_ && GetParentForm(activeControl_) == nullptr) activeControl_ = nullptr;
  if (activeControl_ == f) activeControl_ = nullptr;
}

void TScreen::SetActiveForm(TCustomForm* f) {
  if (f == activeForm_) return;
  activeForm_ = f;
  // The active form moves to the front of the list.
  auto it = std::find(forms_.begin(), forms_.end(), f);
  if (it != forms_.end()) {
    // Forms are kept in order of last activation, so positions in this list can change whenever
    // the active form does. Code that holds an index across such a change may then reach another
    // form.
    forms_.erase(it);
    forms_.insert(forms_.begin(), f);
  }
  if (OnActiveFormChange) OnActiveFormChange(this);
}

void TScreen::SetActiveControlInternal(TWinControl* c) {
  if (c == activeControl_) return;
  activeControl_ = c;
  // The form is updated before the control event fires, so handlers find the active form and the
  // active control in agreement.
  if (TCustomForm* f = GetParentForm(c)) SetActiveForm(f);
  if (OnActiveControlChange) OnActiveControlChange(this);
}

void TScreen::ControlRemoved(TWinControl* c) {
  if (activeControl_ && c->ContainsControl(activeControl_)) activeControl_ = nullptr;
}

void TScreen::SetCursor(TCursor c) {
  if (c == cursor_) return;
  cursor_ = c;
  POINT p;
  GetCursorPos(&p);
  // A special cursor is set at once. For the default one, the window under the pointer is asked to
  // choose as if the mouse had moved, since the right shape depends on which part of it is being
  // pointed at.
  if (c != crDefault) {
    ::SetCursor(Cursors(c));
  } else if (HWND w = WindowFromPoint(p)) {
    SendMessageA(w, WM_SETCURSOR, reinterpret_cast<WPARAM>(w), MAKELPARAM(SendMessageA(w, WM_NCHITTEST, 0, MAKELPARAM(p.x, p.y)), WM_MOUSEMOVE));
  }
}

HCURSOR TScreen::Cursors(int index) {
  // A cursor set by the program wins over a system cursor already loaded for the same index.
  if (auto it = ownCursors_.find(index); it != ownCursors_.end()) return it->second;
  if (auto it = cursors_.find(index); it != cursors_.end()) return it->second;
  LPCSTR id = IDC_ARROW;
  switch (index) {
    case crNone: return nullptr;
    case crCross: id = IDC_CROSS; break;
    case crIBeam: id = IDC_IBEAM; break;
    case crSizeNESW: id = IDC_SIZENESW; break;
    case crSizeNS: case crVSplit: id = IDC_SIZENS; break;
    case crSizeNWSE: id = IDC_SIZENWSE; break;
    case crSizeWE: case crHSplit: id = IDC_SIZEWE; break;
    case crUpArrow: id = IDC_UPARROW; break;
    case crHourGlass: case crSQLWait: id = IDC_WAIT; break;
    case crNoDrop: case crNo: id = IDC_NO; break;
    case crAppStart: id = IDC_APPSTARTING; break;
    case crHelp: id = IDC_HELP; break;
    case crHandPoint: id = IDC_HAND; break;
    case crSizeAll: id = IDC_SIZEALL; break;
    // An unknown index gets the arrow, which is then remembered under that index.
    default: break;
  }
  HCURSOR h = LoadCursorA(nullptr, id);
  cursors_[index] = h;
  return h;
}

// The screen takes ownership: the cursor is destroyed when another replaces it or when the screen
// goes. Setting the same handle again doesn't destroy it. Passing null removes the program's
// cursor, and the next lookup loads the system one.
void TScreen::SetCursors(int index, HCURSOR cursor) {
  if (auto it = ownCursors_.find(index); it != ownCursors_.end()) {
    if (it->second != cursor) DestroyCursor(it->second);
    ownCursors_.erase(it);
  }
  if (cursor) ownCursors_[index] = cursor;
  else cursors_.erase(index);
}

namespace {
BOOL CALLBACK CollectMonitor(HMONITOR m, HDC, LPRECT, LPARAM lp) {
  reinterpret_cast<std::vector<HMONITOR>*>(lp)->push_back(m);
  return TRUE;
}
TMonitor MakeMonitor(HMONITOR h, int num) {
  TMonitor m;
  m.Handle = h;
  m.MonitorNum = num;
  MONITORINFO mi{};
  mi.cbSize = sizeof(mi);
  if (GetMonitorInfoA(h, &mi)) {
    m.BoundsRect = mi.rcMonitor;
    m.WorkareaRect = mi.rcWork;
    m.Primary = (mi.dwFlags & MONITORINFOF_PRIMARY) != 0;
  }
  return m;
}
// Enumerated anew on each call, so monitors plugged in or removed while the program runs are taken
// into account. An index is only good as long as the set of monitors stays the same.
std::vector<HMONITOR> AllMonitors() {
  std::vector<HMONITOR> v;
  EnumDisplayMonitors(nullptr, nullptr, &CollectMonitor, reinterpret_cast<LPARAM>(&v));
  return v;
}
}  // namespace

int TScreen::MonitorCount() { return static_cast<int>(AllMonitors().size()); }

TMonitor TScreen::Monitors(int i) {
  auto v = AllMonitors();
  if (i < 0 || i >= static_cast<int>(v.size())) throw EListError("List index out of bounds (" + std::to_string(i) + ")");
  return MakeMonitor(v[static_cast<size_t>(i)], i);
}

TMonitor TScreen::MonitorFromWindow(HWND wnd) {
  HMONITOR h = ::MonitorFromWindow(wnd, MONITOR_DEFAULTTONEAREST);
  auto v = AllMonitors();
  // Stays 0 if the monitor isn't in the list, for instance when the displays change between the
  // two calls.
  int num = 0;
  for (size_t i = 0; i < v.size(); ++i)
    if (v[i] == h) num = static_cast<int>(i);
  return MakeMonitor(h, num);
}

RECT TScreen::WorkAreaRect() const {
  // The full primary screen is the fallback if the system can't give its work area, which leaves
  // out the taskbar.
  RECT r{0, 0, GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN)};
  SystemParametersInfoA(SPI_GETWORKAREA, 0, &r, 0);
  return r;
}

// ---- THintWindow -----------------------------------------------------------------------

KELNOR_IMPLEMENT(THintWindow, TCustomControl)

THintWindow::THintWindow(TComponent* owner) : TCustomControl(owner) {
  visible_ = false;
  color_ = clInfoBk;
  parentColor_ = false;
  parentFont_ = false;
  if (Screen) font_->Assign(Screen->HintFont());
}

void THintWindow::CreateParams(TCreateParams& p) {
  TCustomControl::CreateParams(p);
  p.Style = WS_POPUP | WS_BORDER;
  // Keeps the hint above other windows and off the taskbar.
  p.ExStyle = WS_EX_TOOLWINDOW | WS_EX_TOPMOST;
  p.WindowClass.style |= CS_SAVEBITS;
  p.WndParent = Application ? Application->Handle() : nullptr;
}

// The mouse passes through to the window beneath, so a hint that lies under the pointer doesn't
// take the pointer away from the control it describes.
void THintWindow::WMNCHitTest(TMessage& m) { m.Result = HTTRANSPARENT; }

RECT THintWindow::CalcHintRect(int maxWidth, const AnsiString& text, void*) {
  // Measured as shown: the wide hint the ANSI text is the narrowed form of.
  const WideString shown = Application ? Application->WideHintOf(text) : AnsiToWide(text);
  RECT r{0, 0, maxWidth, 0};
  HDC dc = GetDC(nullptr);
  HGDIOBJ old = SelectObject(dc, font_->Handle());
  DrawTextW(dc, shown.c_str(), static_cast<int>(shown.size()), &r, DT_CALCRECT | DT_LEFT | DT_WORDBREAK | DT_NOPREFIX);
  SelectObject(dc, old);
  ReleaseDC(nullptr, dc);
  // The margins match Paint. Text of 100 by 13 gives 106 by 15 here, and ActivateHint adds 2 each
  // way, making 108 by 17. A border of one pixel leaves 106 by 15 inside, and Paint's inset leaves
  // 102 by 13, so the text fits.
  r.right += 6;
  r.bottom += 2;
  return r;
}

void THintWindow::ActivateHint(RECT rect, const AnsiString& text) {
  SetCaption(Application ? Application->WideHintOf(text) : AnsiToWide(text));
  // Keep the hint on the screen.
  RECT area{0, 0, GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN)};
  if (Screen) area = Screen->WorkAreaRect();
  rect.right += 2;
  rect.bottom += 2;
  rect = KeepOn(area, rect);
  HandleNeeded();
  // The fields are set directly because the window is moved by the call below, which shows it in
  // the same step.
  left_ = rect.left;
  top_ = rect.top;
  width_ = rect.right - rect.left;
  height_ = rect.bottom - rect.top;
  // The hint must not be activated, or the control being typed in would lose the focus each time
  // one appears.
  SetWindowPos(handle_, HWND_TOPMOST, rect.left, rect.top, width_, height_, SWP_SHOWWINDOW | SWP_NOACTIVATE);
  visible_ = true;
  InvalidateRect(handle_, nullptr, TRUE);
  UpdateWindow(handle_);
}

// Keys, clicks, the wheel and a switch to another program end a hint. Plain mouse moves don't;
// those are judged in HintMouseMessage by the control and area they fall in.
bool THintWindow::IsHintMsg(MSG& msg) {
  return (msg.message >= WM_KEYFIRST && msg.message <= WM_KEYLAST) ||
         msg.message == WM_LBUTTONDOWN || msg.message == WM_RBUTTONDOWN || msg.message == WM_MBUTTONDOWN ||
         msg.message == WM_NCLBUTTONDOWN || msg.message == WM_NCRBUTTONDOWN || msg.message == WM_ACTIVATEAPP ||
         msg.message == WM_NCMOUSEMOVE || msg.message == WM_MOUSEWHEEL;
}

void THintWindow::ReleaseHandle() {
  visible_ = false;
  DestroyHandle();
}

void THintWindow::Paint() {
  TCanvas* c = Canvas();
  RECT r = ClientRect();
  c->Brush()->SetColor(color_);
  c->FillRect(r);
  c->Font()->SetColor(clInfoText);
  c->Brush()->SetStyle(bsClear);
  InflateRect(&r, -2, -1);
  const WideString t = WideCaption();
  c->DrawText(t, r, DT_LEFT | DT_WORDBREAK | DT_NOPREFIX);
}

// ---- TApplication -------------------------------------------------------------------------

KELNOR_IMPLEMENT(TApplication, TComponent)

TApplication::TApplication(TComponent* owner) : TComponent(owner) {
  hintWindowClass_ = THintWindow::StaticClass();
  icon_ = new TIcon();
  AnsiString name = ModuleFileName();
  // The title starts as the program's file name without folder and last extension:
  // C:\Apps\my.tool.exe gives my.tool.
  auto slash = name.find_last_of("\\/");
  if (slash != AnsiString::npos) name = name.substr(slash + 1);
  auto dot = name.find_last_of('.');
  if (dot != AnsiString::npos) name = name.substr(0, dot);
  title_ = name;
}

TApplication::~TApplication() {
  Destroying();
  CancelHint();
  // The hint window is created without an owner, so nothing else would free it.
  delete hintWindow_;
  hintWindow_ = nullptr;
  // Forms hear of their end while everything still stands.
  for (int i = ComponentCount() - 1; i >= 0; --i)
    if (auto* f = dynamic_cast<TCustomForm*>(Components(i))) f->DoDestroy();
  DestroyComponents();
  mainForm_ = nullptr;
  if (handle_) {
    // Cut off first, so the messages sent while the window is destroyed go to the default handling
    // and not to an object half taken apart.
    SetWindowLongPtrA(handle_, GWLP_USERDATA, 0);
    DestroyWindow(handle_);
  }
  if (parking_) DestroyWindow(parking_);
  delete icon_;
}

void TApplication::Initialize() {
  INITCOMMONCONTROLSEX icc{sizeof(icc), ICC_WIN95_CLASSES | ICC_STANDARD_CLASSES};
  InitCommonControlsEx(&icc);
  Handle();
}

LRESULT CALLBACK TApplication::AppWndProc(HWND wnd, UINT msg, WPARAM wp, LPARAM lp) {
  auto* app = reinterpret_cast<TApplication*>(GetWindowLongPtrA(wnd, GWLP_USERDATA));
  // Messages sent while the window is being created arrive before the pointer is stored, so they
  // get the default handling.
  if (!app) return DefWindowProcW(wnd, msg, wp, lp);
  TMessage m{msg, wp, lp, 0};
  try {
    app->WndProc(m);
  } catch (...) {
    app->HandleException(app);
  }
  return m.Result;
}

HWND TApplication::Handle() {
  // Created on first use. If creation fails the result is null, and the next call tries again.
  if (handle_) return handle_;
  HINSTANCE inst = GetModuleHandleW(nullptr);
  WNDCLASSW wc{};
  // The class is registered only if the module doesn't have it yet, as registering it a second
  // time would fail.
  if (!GetClassInfoW(inst, L"KelnorApplication", &wc)) {
    wc.lpfnWndProc = &TApplication::AppWndProc;
    wc.hInstance = inst;
    wc.lpszClassName = L"KelnorApplication";
    wc.hCursor = LoadCursor(nullptr, IDC_ARROW);
    RegisterClassW(&wc);
  }
  handle_ = CreateWindowExW(WS_EX_TOOLWINDOW, L"KelnorApplication", AnsiToWide(title_).c_str(),
                            WS_POPUP | WS_CAPTION | WS_CLIPSIBLINGS | WS_SYSMENU | WS_MINIMIZEBOX, 0, 0, 0, 0,
                            nullptr, nullptr, inst, nullptr);
  if (handle_) SetWindowLongPtrA(handle_, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
  return handle_;
}

HWND TApplication::ParkingWindow() {
  if (!parking_) {
    HINSTANCE inst = GetModuleHandleW(nullptr);
    WNDCLASSW wc{};
    if (!GetClassInfoW(inst, L"KelnorParking", &wc)) {
      wc.lpfnWndProc = DefWindowProcW;
      wc.hInstance = inst;
      wc.lpszClassName = L"KelnorParking";
      RegisterClassW(&wc);
    }
    parking_ = CreateWindowExW(WS_EX_TOOLWINDOW, L"KelnorParking", L"", WS_POPUP, 0, 0, 0, 0, nullptr, nullptr,
                               inst, nullptr);
  }
  return parking_;
}

HWND TApplication::PopupOwnerWindow() {
  if (Screen && Screen->ActiveForm() && Screen->ActiveForm()->HandleAllocated()) return Screen->ActiveForm()->Handle();
  return Handle();
}

void TApplication::FormCreated(TCustomForm* f) {
  // OnCreate runs before the main form is chosen. The first form to finish its OnCreate becomes
  // the main form, so one made through CreateForm inside another's handler comes before it.
  f->DoCreate();
  if (!mainForm_) mainForm_ = f;
}

void TApplication::CreateForm(TClass formClass, TCustomForm** reference) {
  TObject* o = formClass->Create(this);
  auto* f = dynamic_cast<TCustomForm*>(o);
  if (!f) {
    delete o;
    throw EInvalidOperation("Not a form class: " + formClass->ClassName());
  }
  // Set before OnCreate runs, so the handler and the code it calls can already use the variable.
  if (reference) *reference = f;
  FormCreated(f);
}

void TApplication::SetTitle(const AnsiString& t) {
  title_ = t;
  if (handle_) SetWindowTextW(handle_, AnsiToWide(t).c_str());
}

const AnsiString& TApplication::ExeName() const {
  // The returned reference is to one shared string that each call fills again, so a caller that
  // wants to keep the value should copy it.
  static AnsiString name;
  name = ModuleFileName();
  return name;
}

int TApplication::HelpContext(int ctx) { return HelpCommand(HELP_CONTEXT, ctx) ? 1 : 0; }

// The program has no help file: a request is handled by OnHelp or not at all.
bool TApplication::HelpCommand(UINT command, intptr_t data) {
  bool callHelp = true;
  if (!OnHelp) return false;
  return OnHelp(static_cast<WORD>(command), data, callHelp);
}

void TApplication::Run() {
  running_ = true;
  if (mainForm_ && showMainForm_) {
    try {
      // The main form isn't started minimized; its state is set back to normal before it is shown.
      if (mainForm_->windowState_ == wsMinimized) mainForm_->windowState_ = wsNormal;
      mainForm_->Show();
    } catch (...) {
      HandleException(this);
    }
  }
  while (!terminated_) {
    // One failed message is reported and the loop goes on. It ends when ProcessMessage meets
    // WM_QUIT.
    try {
      HandleMessage();
    } catch (...) {
      HandleException(this);
    }
  }
  running_ = false;
}

// Only asks for the end. WM_QUIT is handed out after the messages already posted, so those are
// still processed, and code after this call runs on as usual.
void TApplication::Terminate() { PostQuitMessage(0); }

void TApplication::Minimize() {
  if (!mainForm_ || !mainForm_->HandleAllocated() || IsIconic(mainForm_->Handle())) return;
  ShowWindow(mainForm_->Handle(), SW_MINIMIZE);
}

bool TApplication::ProcessMessage(MSG& msg) {
  // Read in the form of its window, so a Unicode window's typed and Alt
  // letters arrive whole.
  bool wide = false;
  // False means the queue was empty, which HandleMessage takes as the sign to go idle. WM_QUIT
  // counts as a message, so the loop can end without waiting first.
  if (!TakeMessage(msg, PM_REMOVE, wide)) return false;
  if (msg.message == WM_QUIT) {
    terminated_ = true;
    return true;
  }
  try {
    bool handled = false;
    if (OnMessage) OnMessage(msg, handled);
    if (!handled) {
      // Only takes down a visible hint and never uses up the message.
      IsHintMsg(msg);
      bool dialogMsg =
          dialogHandle_ && (wide ? IsDialogMessageW(dialogHandle_, &msg) : IsDialogMessageA(dialogHandle_, &msg));
      // A modeless dialog gets its keys first, then framework controls. A key either of them takes
      // is neither translated nor dispatched, so it doesn't also arrive as a character.
      if (!dialogMsg && !IsKeyMsg(msg, wide)) {
        TranslateMessage(&msg);
        DispatchTakenMessage(msg, wide);
      }
    }
  } catch (...) {
    HandleException(this);
  }
  return true;
}

void TApplication::ProcessMessages() {
  MSG msg;
  while (ProcessMessage(msg)) {
  }
}

void TApplication::HandleMessage() {
  MSG msg{};
  if (!ProcessMessage(msg)) Idle(msg);
}

// The idle work without the wait at its end, for callers that run a loop of their own.
void TApplication::DoIdle() {
  DoMouseIdle();
  bool done = true;
  try {
    if (OnIdle) OnIdle(this, done);
    if (done) DoActionIdle();
  } catch (...) {
    HandleException(this);
  }
  TControlCanvas::FreeDeviceContexts();
}

void TApplication::Idle(const MSG&) {
  DoMouseIdle();
  bool done = true;
  try {
    if (OnIdle) OnIdle(this, done);
    if (done) DoActionIdle();
  } catch (...) {
    HandleException(this);
  }
  TControlCanvas::FreeDeviceContexts();
  // Sleeps until something arrives. An OnIdle handler that sets done to false prevents both the
  // action update and the sleep, so it is called again straight away as long as no message is
  // waiting.
  if (done && !terminated_) WaitMessage();
}

void TApplication::DoActionIdle() {
  if (!Screen) return;
  for (int i = 0; i < Screen->FormCount(); ++i) {
    TCustomForm* f = Screen->Forms(i);
    // Forms disabled behind a modal dialog are passed over, as their commands can't be used
    // meanwhile.
    if (f->HandleAllocated() && IsWindowVisible(f->handle_) && IsWindowEnabled(f->handle_)) f->UpdateActions();
  }
}

void TApplication::DoMouseIdle() {
  POINT p;
  if (!GetCursorPos(&p)) return;
  TControl* target = FindDragTarget(p, true);
  if (target != mouseControl_) {
    TControl* old = mouseControl_;
    // Stored before the leave message, whose handler may free the new control. ControlDestroyed
    // then clears mouseControl_, the comparison below fails, and no enter message goes to a freed
    // object.
    mouseControl_ = target;
    if (old) old->Perform(CM_MOUSELEAVE);
    if (mouseControl_ == target && target) target->Perform(CM_MOUSEENTER);
  }
  if (mouseControl_) SetHint(GetLongHint(mouseControl_->Hint()));
}

bool TApplication::IsKeyMsg(MSG& msg, bool readWide) {
  if (msg.message < WM_KEYFIRST || msg.message > WM_KEYLAST) return false;
  HWND wnd = GetCapture();
  if (!wnd) wnd = msg.hwnd;
  TWinControl* c = nullptr;
  // The message may be for a system child window, such as the edit part of a combo box, so the
  // search climbs the parents until it meets a window of the framework.
  for (HWND w = wnd; w && !c; w = GetParent(w)) c = TWinControl::FindControl(w);
  if (!c) return false;
  WPARAM wParam = msg.wParam;
  const bool character = msg.message == WM_CHAR || msg.message == WM_SYSCHAR || msg.message == WM_DEADCHAR ||
                         msg.message == WM_SYSDEADCHAR;
  // The control reads a character in its own window's form; the message
  // came in the form of the window it was for (a system child of it).
  if (character && c->HandleAllocated() && IsWindowUnicode(c->Handle()) != readWide) {
    if (readWide) {
      const AnsiString narrow = WideToAnsi(WideString(1, static_cast<wchar_t>(wParam)));
      // A character that takes more than one byte can't be handed on as one narrow character, so
      // the message is left to the normal dispatch.
      if (narrow.size() != 1) return false;
      // Through unsigned char, since a plain char may be signed: the byte 0xE9 would otherwise be
      // extended to a value with all its upper bits set.
      wParam = static_cast<unsigned char>(narrow[0]);
    } else {
      wParam = CharOfCharMessage(wParam, false);
      if (!wParam) return false;
    }
  }
  // The control sees the message first under a shifted number. A non-zero answer means it used the
  // key.
  return c->Perform(CN_BASE + msg.message, wParam, msg.lParam) != 0;
}

bool TApplication::IsHintMsg(MSG& msg) {
  if (hintActive_ && hintWindow_ && hintWindow_->IsHintMsg(msg)) CancelHint();
  return false;
}

void TApplication::HookMainWindow(const TWindowHook& hook) {
  hooks_.push_back(hook);
}

void TApplication::UnhookMainWindow(const TWindowHook& hook) {
  for (auto it = hooks_.begin(); it != hooks_.end(); ++it)
    if (*it == hook) {
      hooks_.erase(it);
      return;
    }
}

void TApplication::WndProc(TMessage& m) {
  // Runs over a copy, so a hook may add or remove hooks, itself included, while it is being
  // called. The first to return true ends the handling, with the result it left in the message.
  for (const TWindowHook& h : std::vector<TWindowHook>(hooks_))
    if (h(m)) return;
  switch (m.Msg) {
    case WM_MEASUREITEM:
      if (MenuMeasureItem(m)) return;
      break;
    case WM_DRAWITEM:
      if (MenuDrawItem(m)) return;
      break;
    case CM_APPKEYDOWN:
      m.Result = IsShortCut(m) ? 1 : 0;
      return;
    case CM_APPSYSCOMMAND:
      if (mainForm_ && mainForm_->HandleAllocated() && IsWindowEnabled(mainForm_->handle_)) {
        auto* inner = reinterpret_cast<TMessage*>(m.LParam);
        if (inner) {
          // With no focus anywhere, the Alt key would open no menu, so the main form is given the
          // focus first.
          if (inner->WParam == SC_KEYMENU && GetFocus() == nullptr) SetFocus(mainForm_->handle_);
          m.Result = SendMessageA(mainForm_->handle_, inner->Msg, inner->WParam, inner->LParam);
        }
        // Marks the command as handled even when the main form answered 0. If the form is missing
        // or disabled, the result stays 0 and the sender knows nobody took it.
        if (!m.Result) m.Result = 1;
      }
      return;
    case CM_ACTIONEXECUTE:
    case CM_ACTIONUPDATE: {
      TCustomForm* f = Screen ? Screen->ActiveForm() : nullptr;
      if (f && f->Perform(m.Msg, 0, m.LParam) == 1) {
        m.Result = 1;
      } else if (mainForm_ && mainForm_ != f && mainForm_->Perform(m.Msg, 0, m.LParam) == 1) {
        m.Result = 1;
      }
      return;
    }
    case CM_RELEASE: {
      auto* f = reinterpret_cast<TCustomForm*>(m.LParam);
      // Only the release the form last asked for, and only while it lives.
      auto pending = PendingReleases().find(f);
      // The pointer serves only as a key until this test has passed, since the form may be gone
      // and its address in use again.
      if (pending == PendingReleases().end() || pending->second != m.WParam) return;
      if (FormsHeld().count(f)) {
        ReleasesHeldBack().insert(f);
        return;
      }
      PendingReleases().erase(pending);
      if (Screen) {
        for (int i = 0; i < Screen->FormCount(); ++i)
          if (Screen->Forms(i) == f) {
            f->DoDestroy();
            delete f;
            break;
          }
      }
      return;
    }
    case WM_ACTIVATEAPP:
      if (m.WParam)
        PostMessageA(handle_, CM_ACTIVATE, 0, 0);
      else
        PostMessageA(handle_, CM_DEACTIVATE, 0, 0);
      m.Result = DefWindowProcW(handle_, m.Msg, m.WParam, m.LParam);
      return;
    case CM_ACTIVATE:
      if (OnActivate) OnActivate(this);
      return;
    case CM_DEACTIVATE:
      CancelHint();
      if (OnDeactivate) OnDeactivate(this);
      return;
    case WM_TIMER:
      if (m.WParam == kHintShowTimer) {
        // Both hint timers fire once: each is stopped and its id cleared before its work is done.
        KillTimer(handle_, kHintShowTimer);
        hintTimer_ = 0;
        POINT p;
        GetCursorPos(&p);
        ActivateHint(p);
      } else if (m.WParam == kHintHideTimer) {
        KillTimer(handle_, kHintHideTimer);
        hideTimer_ = 0;
        HideHint();
      }
      return;
    case WM_CLOSE:
      // Closing this window means closing the main form, with all its questions. The default
      // handling is skipped, since it would destroy the application window.
      if (mainForm_) mainForm_->Close();
      return;
    case WM_ENDSESSION:
      if (m.WParam) Terminate();
      return;
    case WM_SYSCOLORCHANGE:
      if (Screen)
        for (int i = 0; i < Screen->FormCount(); ++i) Screen->Forms(i)->Perform(CM_SYSCOLORCHANGE);
      break;
    case WM_SETTINGCHANGE:
      // New system settings (fonts and metrics among them) reach every
      // control of every form, with the setting that changed.
      if (Screen) {
        // The screen's fonts are renewed first, so controls reacting to the message below already
        // find the new ones.
        if (m.WParam == SPI_SETNONCLIENTMETRICS || m.WParam == SPI_SETICONTITLELOGFONT) Screen->ResetFonts();
        for (int i = 0; i < Screen->FormCount(); ++i) Screen->Forms(i)->Perform(CM_WININICHANGE, m.WParam, m.LParam);
      }
      break;
    case WM_FONTCHANGE:
      if (Screen)
        for (int i = 0; i < Screen->FormCount(); ++i) Screen->Forms(i)->Perform(CM_FONTCHANGE, m.WParam, m.LParam);
      break;
    default:
      break;
  }
  m.Result = DefWindowProcW(handle_, m.Msg, m.WParam, m.LParam);
}

bool TApplication::IsShortCut(TMessage& m) {
  bool handled = false;
  if (OnShortCut) OnShortCut(m, handled);
  if (handled) return true;
  // While a modal dialog has the main form disabled, its shortcuts don't work.
  return mainForm_ && mainForm_->HandleAllocated() && IsWindowEnabled(mainForm_->handle_) && mainForm_->IsShortCut(m);
}

bool TApplication::ExecuteAction(TBasicAction* action) {
  bool handled = false;
  if (OnActionExecute) OnActionExecute(action, handled);
  if (handled) return true;
  // Goes through the application's own window, where hooks can step in before the active form and
  // then the main form are asked. Only a reply of 1 counts as done.
  return SendMessageA(Handle(), CM_ACTIONEXECUTE, 0, reinterpret_cast<LPARAM>(action)) == 1;
}

bool TApplication::UpdateAction(TBasicAction* action) {
  bool handled = false;
  if (OnActionUpdate) OnActionUpdate(action, handled);
  if (handled) return true;
  return SendMessageA(Handle(), CM_ACTIONUPDATE, 0, reinterpret_cast<LPARAM>(action)) == 1;
}

void TApplication::HandleException(TObject* sender) {
  // Meant to be called from inside a catch block; with no exception being handled it returns at
  // once. The exception is thrown again here so that its type can be told apart in one place.
  std::exception_ptr ep = std::current_exception();
  if (!ep) return;
  try {
    std::rethrow_exception(ep);
  } catch (EAbort&) {
    // The silent exception: nothing to show.
  } catch (Exception& e) {
    if (OnException)
      OnException(sender, &e);
    else
      ShowException(e);
  } catch (std::exception& e) {
    // Other exceptions are wrapped in a local object, so a handler must not keep the pointer after
    // it returns.
    Exception ex(e.what());
    if (OnException)
      OnException(sender, &ex);
    else
      ShowException(ex);
  } catch (...) {
    Exception ex("Unknown exception");
    if (OnException)
      OnException(sender, &ex);
    else
      ShowException(ex);
  }
}

void TApplication::ShowException(const Exception& e) {
  AnsiString msg = e.Message();
  // Letters and digits have codes above that of the full stop, so a message ending in one gets a
  // full stop: "File not found" becomes "File not found.", while "Stop!" is left alone. The cast
  // makes accented letters count as high codes too.
  if (!msg.empty() && static_cast<unsigned char>(msg.back()) > '.') msg += '.';
  MessageBox(msg, title_, MB_OK | MB_ICONSTOP);
}

int TApplication::MessageBox(const AnsiString& text, const AnsiString& caption, UINT flags) {
  HWND owner = GetActiveWindow();
  if (!owner && mainForm_ && mainForm_->HandleAllocated()) owner = mainForm_->handle_;
  return Seams().MessageBox(owner, text, caption.empty() ? title_ : caption, flags);
}

void TApplication::SetHint(const AnsiString& h) {
  // Idle time sets the hint over and over while the pointer rests, so an unchanged text has to
  // cost nothing.
  if (h == hint_) return;
  hint_ = h;
  if (OnHint) {
    OnHint(this);
  } else if (HandleAllocated()) {
    THintAction action(this);
    action.SetHint(h);
    action.Execute();
  }
}

void TApplication::SetHint(const WideString& h) {
  if (WideHintSetter)
    WideHintSetter(h);
  else
    SetHint(WideToAnsi(h));
}

void TApplication::SetShowHint(bool v) {
  if (v == showHint_) return;
  showHint_ = v;
  if (!v) CancelHint();
}

void TApplication::StartHintTimer(int pause) {
  if (hintTimer_) KillTimer(Handle(), kHintShowTimer);
  // A pause of zero or less becomes 1 ms; a negative one would otherwise turn into a huge unsigned
  // delay.
  hintTimer_ = SetTimer(Handle(), kHintShowTimer, static_cast<UINT>(std::max(pause, 1)), nullptr);
}

void TApplication::HideHint() {
  if (hintWindow_ && hintWindow_->HandleAllocated()) hintWindow_->ReleaseHandle();
  hintActive_ = false;
  shownWideHint_.clear();
  shownWideHintNarrowed_.clear();
}

WideString TApplication::WideHintOf(const AnsiString& text) const {
  const AnsiString& narrowed = shownWideHintNarrowed_;
  // The narrow text may have had something added at its end. With "Open" as the narrowed form,
  // "Open (Ctrl+O)" keeps the wide hint and gets only " (Ctrl+O)" converted, so letters outside
  // the code page survive.
  if (!shownWideHint_.empty() && text.compare(0, narrowed.size(), narrowed) == 0)
    return shownWideHint_ + AnsiToWide(text.substr(narrowed.size()));
  return AnsiToWide(text);
}

void TApplication::CancelHint() {
  // Uses the field and not Handle(), so cancelling during teardown doesn't create a window just to
  // stop timers.
  if (handle_) {
    if (hintTimer_) KillTimer(handle_, kHintShowTimer);
    if (hideTimer_) KillTimer(handle_, kHintHideTimer);
  }
  hintTimer_ = 0;
  hideTimer_ = 0;
  HideHint();
  hintControl_ = nullptr;
}

void TApplication::HintMouseMessage(TControl* control, TMessage& m) {
  if (!showHint_ || !control) return;
  // The halves are signed: while the mouse is captured it can be left of or above the window, and
  // 0xFFFB then means -5.
  POINT p{static_cast<short>(LOWORD(m.LParam)), static_cast<short>(HIWORD(m.LParam))};
  // The hint is that of the control under the pointer: a windowed control
  // has the moves over its windowless children after they had them, and
  // its own hint does not stand for theirs (a disabled one's hint shows as
  // well, as on the status line).
  if (auto* w = dynamic_cast<TWinControl*>(control))
    if (TControl* child = w->ControlAtPos(p, true)) {
      // Into the child's own coordinates: the point 50, 30 with a child at 40, 20 becomes 10, 10,
      // which can be compared with its client area.
      p.x -= child->Left();
      p.y -= child->Top();
      control = child;
    }
  // Moves inside the area already dealt with change nothing. A hint that has timed out therefore
  // doesn't come back until the pointer leaves that area.
  if (control == hintControl_ && PtInRect(&hintCursorRect_, p)) return;
  // Read before HideHint clears it. Moving from one control with a visible hint to the next uses
  // the short pause, so hints follow quickly along a toolbar.
  bool wasActive = hintActive_;
  if (control != hintControl_ || !PtInRect(&hintCursorRect_, p)) {
    if (hintActive_) HideHint();
    hintControl_ = control;
    hintCursorRect_ = control->ClientRect();
  }
  if (control->ShowHint() && (control->SuppliesHints() || !GetShortHint(control->Hint()).empty())) {
    int pause = wasActive ? hintShortPause_ : hintPause_;
    control->Perform(CM_HINTSHOWPAUSE, wasActive ? 1 : 0, reinterpret_cast<LPARAM>(&pause));
    StartHintTimer(pause);
  } else {
    if (hintTimer_) KillTimer(Handle(), kHintShowTimer);
    hintTimer_ = 0;
  }
}

void TApplication::ActivateHint(POINT cursorPos) {
  if (!hintControl_ || !showHint_) return;
  THintInfo info;
  info.HintControl = hintControl_;
  info.HintWindowClass = hintWindowClass_;
  // Placed below the pointer: with a cursor 32 high and the pointer at y = 100, the hint starts at
  // 100 + 16 + 4 = 120.
  info.HintPos = POINT{cursorPos.x, cursorPos.y + GetSystemMetrics(SM_CYCURSOR) / 2 + 4};
  info.HintMaxWidth = Screen ? Screen->Width() : 800;
  info.HintColor = hintColor_;
  info.CursorRect = hintControl_->ClientRect();
  info.CursorPos = hintControl_->ScreenToClient(cursorPos);
  info.HideTimeout = hintHidePause_;
  info.HintStr = GetShortHint(hintControl_->Hint());
  // The control can change anything in info or refuse with a non-zero answer. Its handler may also
  // cancel the hint, which clears hintControl_, so that pointer is tested again afterwards.
  bool canShow = hintControl_->Perform(CM_HINTSHOW, 0, reinterpret_cast<LPARAM>(&info)) == 0;
  if (hintShortCuts_ && hintControl_ && !info.HintStr.empty())
    if (auto* action = dynamic_cast<TCustomAction*>(hintControl_->Action()); action && action->ShortCut())
      info.HintStr = Format("%s (%s)", {info.HintStr, ShortCutToText(action->ShortCut())});
  // Through a copy: the handler may free the component whose handler it
  // is, which takes its handler back.
  if (canShow && OnShowHint) {
    const TShowHintEvent onShowHint = OnShowHint;
    onShowHint(info.HintStr, canShow, info);
  }
  // Has to be set before the hint is measured and shown, since both look the wide text up through
  // WideHintOf.
  shownWideHint_ = info.HintWideStr;
  shownWideHintNarrowed_ = WideToAnsi(info.HintWideStr);
  // The control may have narrowed this area, so that different parts of it, such as the cells of a
  // grid, can have hints of their own.
  hintCursorRect_ = info.CursorRect;
  if (!canShow || !hintControl_ || info.HintStr.empty()) {
    HideHint();
    return;
  }
  TClass cls = info.HintWindowClass ? info.HintWindowClass : hintWindowClass_;
  // The window object is kept from one hint to the next and replaced only when another class is
  // asked for. A class that isn't a hint window falls back to the plain one.
  if (!hintWindow_ || hintWindow_->ClassType() != cls) {
    delete hintWindow_;
    hintWindow_ = nullptr;
    TObject* o = cls->Create(nullptr);
    hintWindow_ = dynamic_cast<THintWindow*>(o);
    if (!hintWindow_) {
      delete o;
      hintWindow_ = new THintWindow(nullptr);
    }
  }
  hintWindow_->SetColor(info.HintColor);
  RECT r = hintWindow_->CalcHintRect(info.HintMaxWidth, info.HintStr, info.HintData);
  OffsetRect(&r, info.HintPos.x, info.HintPos.y);
  hintWindow_->ActivateHintData(r, info.HintStr, info.HintData);
  hintActive_ = true;
  // A timeout of zero or less starts no timer, and the hint stays until something cancels it.
  if (info.HideTimeout > 0) hideTimer_ = SetTimer(Handle(), kHintHideTimer, static_cast<UINT>(info.HideTimeout), nullptr);
}

// Has to be called while a control is being destroyed, as the form's destructor does, so that
// later messages and timers don't reach it through pointers kept here.
void TApplication::ControlDestroyed(TControl* c) {
  if (mouseControl_ == c) mouseControl_ = nullptr;
  if (hintControl_ == c) CancelHint();
  if (mainForm_ == c) mainForm_ = nullptr;
  // The application forgets the events that call into a control or form
  // being destroyed, so none of them runs on what is left of it.
  const void* target = static_cast<const void*>(c);
  auto forget = [target](auto& e) {
    if (e && e.Object() == target) e = nullptr;
  };
  forget(OnMessage);
  forget(OnIdle);
  forget(OnException);
  forget(OnHint);
  forget(OnShowHint);
  forget(OnShortCut);
  forget(OnActivate);
  forget(OnDeactivate);
  forget(OnActionExecute);
  forget(OnActionUpdate);
}

// ---- start-up and dialogs ---------------------------------------------------------------------

void InitForms() {
  // The screen comes first, so it is there for whatever the application and its forms do from the
  // start.
  if (!Screen) Screen = new TScreen(nullptr);
  if (!Application) Application = new TApplication(nullptr);
}

void DoneForms() {
  // Forms may still call back into the application while they go, so the
  // global stays set until the object is gone.
  delete Application;
  Application = nullptr;
  // Goes last, because forms freed along with the application still take themselves off the
  // screen's list.
  delete Screen;
  Screen = nullptr;
}

void RegisterFormsUnit() { RegisterUnit("Forms", urApplication, &InitForms, &DoneForms); }

int MessageDlg(const AnsiString& msg, TMsgDlgType type, TMsgDlgButtons buttons, int) {
  UINT flags = 0;
  AnsiString caption;
  switch (type) {
    case mtWarning: flags |= MB_ICONWARNING; caption = "Warning"; break;
    case mtError: flags |= MB_ICONERROR; caption = "Error"; break;
    case mtInformation: flags |= MB_ICONINFORMATION; caption = "Information"; break;
    case mtConfirmation: flags |= MB_ICONQUESTION; caption = "Confirm"; break;
    case mtCustom: caption = Application ? Application->Title() : ""; break;
  }
  // These buttons have no place in the system's sets, so they are dropped before the exact
  // comparison: yes, no and no to all becomes yes and no. A combination not listed shows just OK.
  // Help is added back as a flag of its own.
  unsigned b = buttons & ~static_cast<unsigned>(mbHelp | mbAll | mbNoToAll | mbYesToAll);
  if (b == (mbYes | mbNo | mbCancel)) flags |= MB_YESNOCANCEL;
  else if (b == (mbYes | mbNo)) flags |= MB_YESNO;
  else if (b == (mbOK | mbCancel)) flags |= MB_OKCANCEL;
  else if (b == (mbAbort | mbRetry | mbIgnore)) flags |= MB_ABORTRETRYIGNORE;
  else if (b == (mbRetry | mbCancel)) flags |= MB_RETRYCANCEL;
  else flags |= MB_OK;
  if (buttons & mbHelp) flags |= MB_HELP;
  HWND owner = GetActiveWindow();
  return Seams().MessageBox(owner, msg, caption, flags);
}

void ShowMessage(const AnsiString& msg) {
  AnsiString caption = Application ? Application->Title() : "";
  Seams().MessageBox(GetActiveWindow(), msg, caption, MB_OK);
}

}  // namespace kelnor
