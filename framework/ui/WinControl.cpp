// TWinControl: the window procedure that finds a window's object, window
// creation and destruction, children, alignment, focus, keys and the
// reflected notifications.
#include "framework/ui/Controls.h"
#include "framework/base/FreedWatch.h"
#include "framework/base/Guards.h"

#include <algorithm>
#include <functional>
#include <map>
#include <set>
#include <unordered_map>

#include "framework/ui/ActnList.h"
#include "framework/ui/ControlsInternal.h"
#include "framework/ui/Forms.h"
#include "framework/ui/Menus.h"
#include "framework/ui/ShortCut.h"

namespace kelnor {

namespace {
const char kControlProp[] = "KelnorControl";
thread_local TWinControl* g_creatingControl = nullptr;

// What a window being made met in its first messages: where the system
// refuses it without an error code, this tells which message refused it
// (or that none reached it) in the error raised.
struct TCreationTrace {
  TWinControl* control = nullptr;
  int messages = 0;
  UINT lastMsg = 0;
  LRESULT lastResult = 0;
  bool raised = false;
};
thread_local TCreationTrace g_creation;
// The trace of the last window the system did not make, for its error.
thread_local TCreationTrace g_refused;
WORD g_nextChildId = 100;

// Original window procedures of classes registered over a system class.
std::map<std::string, WNDPROC>& SuperClassProcs() {
  static std::map<std::string, WNDPROC> m;
  return m;
}

// The classes of our own registered as Unicode classes (by name).
std::set<std::string>& WideClasses() {
  static std::set<std::string> s;
  return s;
}

// The wide procedure of a system class, by the procedure its ANSI look-up
// gave (the handle Windows converts through): a control over a system
// control is superclassed through the wide one.
std::map<WNDPROC, WNDPROC>& SystemWideProcs() {
  static std::map<WNDPROC, WNDPROC> m;
  return m;
}

// Hands an exception caught at a Windows entry to the application.
void HandleCaught(TObject* sender) {
  if (Application) {
    Application->HandleException(sender);
  }
}

// The objects of the windows made on this thread, beside the windows'
// property: Wine answers every GetProp through its server, and the window
// procedure looks the object up for every message of every control. A
// window's messages all come to the thread that made it, and the entry is
// made and dropped there, with the property.
std::unordered_map<HWND, TWinControl*>& ThreadWindows() {
  thread_local auto* windows = new std::unordered_map<HWND, TWinControl*>;
  return *windows;
}

void AttachObject(HWND wnd, TWinControl* c) {
  SetPropA(wnd, kControlProp, c);
  ThreadWindows()[wnd] = c;
}

void DetachObject(HWND wnd) {
  RemovePropA(wnd, kControlProp);
  ThreadWindows().erase(wnd);
}

}  // namespace

void AttachWindowObject(HWND wnd, TWinControl* c) { AttachObject(wnd, c); }

namespace {

TWinControl* ObjectOfWindow(HWND wnd) {
  if (!wnd) return nullptr;
  const auto& windows = ThreadWindows();
  if (auto it = windows.find(wnd); it != windows.end()) return it->second;
  // Another thread's window.
  return static_cast<TWinControl*>(GetPropA(wnd, kControlProp));
}
}  // namespace

LRESULT CALLBACK ControlWndProc(HWND wnd, UINT msg, WPARAM wParam, LPARAM lParam);

// The first message of a window of our own class attaches the object that
// is being created; from then on ControlWndProc serves the window.
// A Unicode window keeps its procedure set through the wide function (the
// ANSI one would turn it into an ANSI window).
LRESULT CALLBACK InitWndProc(HWND wnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  const bool wide = IsWindowUnicode(wnd);
  TWinControl* c = g_creatingControl;
  if (!c) return wide ? DefWindowProcW(wnd, msg, wParam, lParam) : DefWindowProcA(wnd, msg, wParam, lParam);
  g_creatingControl = nullptr;
  c->handle_ = wnd;
  AttachObject(wnd, c);
  if (wide)
    SetWindowLongPtrW(wnd, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&ControlWndProc));
  else
    SetWindowLongPtrA(wnd, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&ControlWndProc));
  return ControlWndProc(wnd, msg, wParam, lParam);
}

LRESULT CALLBACK ControlWndProc(HWND wnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  TWinControl* c = ObjectOfWindow(wnd);
  if (!c)
    return IsWindowUnicode(wnd) ? DefWindowProcW(wnd, msg, wParam, lParam) : DefWindowProcA(wnd, msg, wParam, lParam);
  TMessage m{msg, wParam, lParam, 0};
  const bool creating = g_creation.control == c;
  try {
    if (c->windowProc_)
      c->windowProc_(m);
    else
      c->WndProc(m);
  } catch (...) {
    if (creating) g_creation.raised = true;
    HandleCaught(c);
  }
  if (creating) {
    ++g_creation.messages;
    g_creation.lastMsg = msg;
    g_creation.lastResult = m.Result;
  }
  if (msg == WM_NCDESTROY && ObjectOfWindow(wnd) == c) {
    // The window is gone: detach the object (it may live on and make a new one).
    DetachObject(wnd);
    if (c->subclassed_) SetWindowLongPtrA(wnd, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(c->defWndProc_));
    c->handle_ = nullptr;
    c->showing_ = false;
  }
  return m.Result;
}


namespace {

// Makes a window through create; the trace of its first messages is kept
// for the error. A top-level window the system refused before any of its
// messages reached it (nothing of the window's own ran, nothing is half
// made) is asked for once more, after the desktop it goes on: under Wine a
// desktop whose process starts slowly on a loaded machine is not there
// yet when the first window of a program is made.
HWND CreateTracedWindow(TWinControl* c, bool topLevel, const std::function<HWND()>& create) {
  // A window made in the first messages of another keeps that one's trace.
  const TCreationTrace outer = g_creation;
  for (int attempt = 0;; ++attempt) {
    g_creation = TCreationTrace{c};
    SetLastError(0);
    HWND h = create();
    const DWORD code = GetLastError();
    const TCreationTrace seen = g_creation;
    g_creation = outer;
    if (h || attempt > 0 || !topLevel || code != 0 || seen.messages > 0) {
      if (!h) g_refused = seen;
      SetLastError(code);
      return h;
    }
    GetDesktopWindow();
    Sleep(200);
  }
}

// Registers a Unicode class of `name` with the look of `from` (its
// procedure ours, which serves every window through the wide calls).
void RegisterWideClass(const WNDCLASSA& from, const WideString& name, HINSTANCE inst) {
  WNDCLASSW wc{};
  wc.style = from.style;
  wc.cbClsExtra = from.cbClsExtra;
  wc.cbWndExtra = from.cbWndExtra;
  wc.hIcon = from.hIcon;
  wc.hCursor = from.hCursor;
  wc.hbrBackground = from.hbrBackground;
  wc.lpfnWndProc = &InitWndProc;
  wc.lpszClassName = name.c_str();
  wc.hInstance = inst;
  if (!RegisterClassW(&wc)) RaiseLastOSError();
}

}  // namespace

void RaiseWindowNotCreated(const AnsiString& className) {
  const DWORD code = GetLastError();
  if (code != 0) RaiseLastOSError(code);
  // Windows gives no code when the window's own first messages refused it,
  // most often for an error raised in a handler there (shown on its own);
  // the trace says which message it was, or that none reached the window.
  const TCreationTrace& t = g_refused;
  AnsiString why;
  if (t.messages == 0) {
    why = "the system refused it before any of its messages";
  } else {
    why = "its first messages refused it (" + IntToStr(t.messages) + " messages, the last " + IntToHex(t.lastMsg, 4) +
          " answered " + IntToStr(static_cast<int64_t>(t.lastResult)) +
          (t.raised ? ", after an error in a handler" : "") + ")";
  }
  throw EOSError("The window of class " + className + " was not created: " + why, 0);
}

// ---- TWinControl ------------------------------------------------------------------------

KELNOR_IMPLEMENT(TWinControl, TControl)

TWinControl::TWinControl(TComponent* owner) : TControl(owner) {
  brush_ = new TBrush();
  brush_->SetColor(color_);
}

TWinControl::~TWinControl() {
  Destroying();
  // A control without a form around it (a popup's window) becomes the
  // screen's active control when it takes the focus, and no parent tells
  // the screen when it goes: the screen forgets it here.
  if (Screen) Screen->ControlRemoved(this);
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

// Any window may be asked about (the one under the mouse); the property of
// another process's window built on this framework holds that process's
// address, so only windows of this process are looked up.
TWinControl* TWinControl::FindControl(HWND wnd) {
  DWORD process = 0;
  if (!wnd || !GetWindowThreadProcessId(wnd, &process) || process != GetCurrentProcessId()) return nullptr;
  return ObjectOfWindow(wnd);
}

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
  p.Caption = WideToAnsi(text_);
  p.Style = WS_CHILD | WS_CLIPSIBLINGS;
  if (visible_) p.Style |= WS_VISIBLE;
  if (!enabled_) p.Style |= WS_DISABLED;
  if (tabStop_) p.Style |= WS_TABSTOP;
  if (UseRightToLeftReading()) p.ExStyle |= WS_EX_RTLREADING;
  if (UseRightToLeftScrollBar()) p.ExStyle |= WS_EX_LEFTSCROLLBAR;
  if (UseRightToLeftAlignment()) p.ExStyle |= WS_EX_RIGHT;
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
  // The system's arrow is one shared cursor; loading it again for every
  // window costs Wine several round trips to its server.
  static const HCURSOR arrow = LoadCursor(nullptr, IDC_ARROW);
  p.WindowClass.hCursor = arrow;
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
    const WideString wideName = AnsiToWide(className);
    WNDCLASSW wide{};
    if (GetClassInfoW(nullptr, wideName.c_str(), &wide) ||
        GetClassInfoW(GetModuleHandleW(nullptr), wideName.c_str(), &wide))
      SystemWideProcs()[wc.lpfnWndProc] = wide.lpfnWndProc;
  }
}

void TWinControl::CreateHandle() {
  if (handle_ || creatingHandle_) return;
  creatingHandle_ = true;
  controlState_ |= csCreating;
  {
    auto cleanup = ScopeExit([&] {
      creatingHandle_ = false;
      controlState_ &= ~csCreating;
    });
    CreateWnd();
  }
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
  windowIsUnicode_ = false;
  if (unicodeWindow_ && !p.WindowClass.lpfnWndProc) {
    CreateUnicodeWnd(p);
    return;
  }
  WNDCLASSA existing{};
  bool known = GetClassInfoA(inst, p.WinClassName.c_str(), &existing) != 0;
  if (!known) known = GetClassInfoA(nullptr, p.WinClassName.c_str(), &existing) != 0;
  // A class of our own is a Unicode one: its procedure read through the
  // ANSI call is Windows' handle for the conversion, the wide call gives it.
  const WideString wideName = AnsiToWide(p.WinClassName);
  WNDCLASSW wideExisting{};
  const bool ownWide = known && existing.lpfnWndProc != &InitWndProc &&
                       GetClassInfoW(inst, wideName.c_str(), &wideExisting) &&
                       wideExisting.lpfnWndProc == &InitWndProc;
  subclassed_ = false;
  if (known) {
    if (existing.lpfnWndProc == &InitWndProc || ownWide) {
      auto it = SuperClassProcs().find(p.WinClassName);
      defWndProc_ = it != SuperClassProcs().end() ? it->second : ownWide ? DefWindowProcW : DefWindowProcA;
    } else {
      // A system or foreign class used as it is: subclass after creation.
      defWndProc_ = existing.lpfnWndProc;
      subclassed_ = true;
    }
  } else if (!p.WindowClass.lpfnWndProc) {
    // A window of no system class: registered as a Unicode class, so that
    // its text (a title built from a path or a name) keeps its letters.
    // Made through either kind of call, the window is a Unicode one.
    RegisterWideClass(p.WindowClass, wideName, inst);
    SuperClassProcs()[p.WinClassName] = DefWindowProcW;
    WideClasses().insert(p.WinClassName);
    defWndProc_ = DefWindowProcW;
  } else if (auto wide = SystemWideProcs().find(p.WindowClass.lpfnWndProc); wide != SystemWideProcs().end()) {
    // A control over a system control (an edit, a list box, a list view,
    // ...): superclassed through the system class's wide procedure, so that
    // its texts, items and typed letters keep every letter.
    RegisterWideClass(p.WindowClass, wideName, inst);
    SuperClassProcs()[p.WinClassName] = wide->second;
    WideClasses().insert(p.WinClassName);
    defWndProc_ = wide->second;
  } else {
    WNDCLASSA wc = p.WindowClass;
    WNDPROC original = wc.lpfnWndProc;
    wc.lpfnWndProc = &InitWndProc;
    wc.lpszClassName = p.WinClassName.c_str();
    wc.hInstance = inst;
    if (!RegisterClassA(&wc)) RaiseLastOSError();
    SuperClassProcs()[p.WinClassName] = original;
    defWndProc_ = original;
  }
  // The look-ups above leave "class does not exist" behind; a window that
  // its own first messages refuse sets no error of its own.
  SetLastError(0);
  // A window of our own Unicode class gets its first messages (the title in
  // its creation) in wide form already: they are served through the wide
  // calls from the start (an MDI child's default procedure keeps its title
  // from them).
  const bool wideClass = !subclassed_ && (defWndProc_ == DefWindowProcW || WideClasses().count(p.WinClassName));
  windowIsUnicode_ = wideClass;
  CreateWindowHandle(p);
  windowIsUnicode_ = false;
  // A window of our own Unicode class (not one a control made its own way)
  // is served through the wide calls.
  if (handle_ && wideClass && IsWindowUnicode(handle_)) {
    char cls[260] = {};
    GetClassNameA(handle_, cls, sizeof cls);
    windowIsUnicode_ = p.WinClassName == cls;
  }
  WindowCreated(p);
}

void TWinControl::CreateUnicodeWnd(const TCreateParams& p) {
  // A class of its own beside the ANSI one of the same control class.
  const WideString name = AnsiToWide(p.WinClassName + ".UnicodeClass");
  const AnsiString key = p.WinClassName + ".UnicodeClass";
  HINSTANCE inst = GetModuleHandleA(nullptr);
  WNDCLASSW existing{};
  subclassed_ = false;
  if (GetClassInfoW(inst, name.c_str(), &existing) && existing.lpfnWndProc == &InitWndProc) {
    defWndProc_ = DefWindowProcW;
  } else {
    RegisterWideClass(p.WindowClass, name, inst);
    defWndProc_ = DefWindowProcW;
  }
  const WideString caption = text_;
  // Its first messages (the title in its creation) come in wide form.
  windowIsUnicode_ = true;
  HWND h = CreateTracedWindow(this, !(p.Style & WS_CHILD), [&] {
    g_creatingControl = this;
    HWND made = CreateWindowExW(p.ExStyle, name.c_str(), caption.c_str(), p.Style, p.X, p.Y, p.Width, p.Height,
                                p.WndParent, nullptr, inst, p.Param);
    g_creatingControl = nullptr;
    return made;
  });
  if (!h) handle_ = nullptr;
  windowIsUnicode_ = h != nullptr;
  WindowCreated(p);
}

void TWinControl::WindowCreated(const TCreateParams& p) {
  if (!handle_) RaiseWindowNotCreated(p.WinClassName);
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
      AttachObject(handle_, this);
      defWndProc_ = reinterpret_cast<WNDPROC>(
          SetWindowLongPtrA(handle_, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&ControlWndProc)));
    }
    return;
  }
  // A window of our own Unicode class takes the wide text itself (the
  // caption in params is only its narrowed form).
  const bool wide = defWndProc_ == DefWindowProcW || WideClasses().count(p.WinClassName) != 0;
  const WideString wideClass = wide ? AnsiToWide(p.WinClassName) : WideString();
  const WideString caption = !wide ? WideString() : p.Caption == WideToAnsi(text_) ? text_ : AnsiToWide(p.Caption);
  HWND h = CreateTracedWindow(this, !(p.Style & WS_CHILD), [&] {
    g_creatingControl = this;
    HWND made = wide ? CreateWindowExW(p.ExStyle, wideClass.c_str(), caption.c_str(), p.Style, p.X, p.Y, p.Width,
                                       p.Height, p.WndParent, id, GetModuleHandleW(nullptr), p.Param)
                     : CreateWindowExA(p.ExStyle, p.WinClassName.c_str(), p.Caption.c_str(), p.Style, p.X, p.Y,
                                       p.Width, p.Height, p.WndParent, id, GetModuleHandleA(nullptr), p.Param);
    g_creatingControl = nullptr;
    return made;
  });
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
  if (handle_) text_ = GetText();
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
  if (c->parentBiDiMode_) c->Perform(CM_PARENTBIDIMODECHANGED);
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
  Perform(CM_CONTROLCHANGE, reinterpret_cast<WPARAM>(c), 1);
}

void TWinControl::RemoveControl(TControl* c) {
  if (!c || c->parent_ != this) return;
  Perform(CM_CONTROLCHANGE, reinterpret_cast<WPARAM>(c), 0);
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
    // WM_WINDOWPOSCHANGED updates the fields and does the rest. The move
    // erases and sizes at once, and a draw or resize handler may free this
    // control meanwhile: nothing of it is read then.
    const TFreedWatch self{this};
    SetWindowPos(handle_, nullptr, left, top, width, height, SWP_NOZORDER | SWP_NOACTIVATE);
    if (self.Freed()) return;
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
        if (self.Freed()) return;
        Resize();
        if (self.Freed()) return;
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
  // The children placed anew erase at once, and a draw or resize handler
  // may free this control meanwhile: nothing of it is read then.
  const TFreedWatch self{this};
  DefaultHandler(m);
  if (self.Freed()) return;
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
    if (self.Freed()) return;
    Resize();
    if (self.Freed()) return;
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

void TWinControl::CMVisibleChanged(TMessage&) {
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

void TWinControl::CMEnabledChanged(TMessage&) {
  if (!enabled_ && Screen && Screen->ActiveControl() && ContainsControl(Screen->ActiveControl())) {
    if (TCustomForm* f = GetParentForm(this); f && f != this) f->DefocusControl(this, false);
  }
  if (handle_) EnableWindow(handle_, enabled_);
}

void TWinControl::CMFontChanged(TMessage& m) {
  TControl::CMFontChanged(m);
  UpdateFont();
  NotifyControls(CM_PARENTFONTCHANGED);
}

void TWinControl::CMColorChanged(TMessage& m) {
  brush_->SetColor(color_);
  TControl::CMColorChanged(m);
  NotifyControls(CM_PARENTCOLORCHANGED);
}

void TWinControl::CMSysColorChange(TMessage& m) {
  Broadcast(m);
  Invalidate();
}

// Every control below hears it; a handler that answers does not stop the others.
void TWinControl::CMWinIniChange(TMessage& m) {
  for (TControl* c : std::vector<TControl*>(controls_)) {
    if (std::find(controls_.begin(), controls_.end(), c) == controls_.end()) continue;
    c->Perform(m.Msg, m.WParam, m.LParam);
  }
}

void TWinControl::CMFontChange(TMessage& m) { CMWinIniChange(m); }

void TWinControl::CMBiDiModeChanged(TMessage& m) {
  TControl::CMBiDiModeChanged(m);
  // The window's reading and scroll-bar styles follow the mode.
  if (handle_ && SysLocaleMiddleEast() && m.WParam == 0) RecreateWnd();
  NotifyControls(CM_PARENTBIDIMODECHANGED);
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
  // A child placed anew erases at once, and a draw or resize handler may
  // free this control meanwhile: nothing of it is read then.
  const TFreedWatch self{this};
  ++alignLevel_;
  {
    auto cleanup = ScopeExit([&] {
      if (!self.Freed()) --alignLevel_;
    });
    AlignControls(nullptr, r);
  }
  if (self.Freed()) return;
  AdjustSize();
}

void TWinControl::EnableAlign() {
  if (alignLevel_ > 0) --alignLevel_;
  if (alignLevel_ == 0 && (controlState_ & csAlignmentNeeded)) Realign();
}

void TWinControl::AlignControls(TControl* control, RECT& rect) {
  AdjustClientRect(rect);
  RECT client = rect;
  // A child placed anew erases at once, and a draw or resize handler may
  // free it, another child or this control: the alignment then ends.
  TFreedWatch watch{this};
  for (TControl* c : controls_) watch.Watch(c);
  auto place = [&](TControl* c, int l, int t, int w, int h) {
    c->inAnchorMove_ = true;
    {
      auto cleanup = ScopeExit([&] {
        if (!watch.Freed(c)) c->inAnchorMove_ = false;
      });
      c->SetBounds(l, t, w, h);
    }
    return !watch.Freed();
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
          if (!place(c, rect.left, rect.top, cw, c->height_)) return;
          rect.top += c->height_;
          break;
        case alBottom:
          if (!place(c, rect.left, rect.bottom - c->height_, cw, c->height_)) return;
          rect.bottom -= c->height_;
          break;
        case alLeft:
          if (!place(c, rect.left, rect.top, c->width_, ch)) return;
          rect.left += c->width_;
          break;
        case alRight:
          if (!place(c, rect.right - c->width_, rect.top, c->width_, ch)) return;
          rect.right -= c->width_;
          break;
        case alClient:
          if (!place(c, rect.left, rect.top, std::max(0, cw), std::max(0, ch))) return;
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
    if (!place(c, l, t, std::max(0, w), std::max(0, h))) return;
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
  // The system's own focus handling may draw (an owner-drawn row), and a
  // draw handler may free this control: nothing of it is read then.
  const TFreedWatch self{this};
  DefaultHandler(m);
  if (self.Freed()) return;
  if (TCustomForm* f = GetParentForm(this)) {
    if (f != this || f->ActiveControl() == nullptr) f->SetFocusedControl(this);
  } else if (Screen) {
    Screen->SetActiveControlInternal(this);
  }
}

void TWinControl::WMKillFocus(TMessage& m) {
  const TFreedWatch self{this};
  DefaultHandler(m);
  if (self.Freed()) return;
  DoExit();
}

void TWinControl::DoEnter() {
  if (OnEnter && !TearingDown()) OnEnter(this);
}

void TWinControl::DoExit() {
  if (OnExit && !TearingDown()) OnExit(this);
}

// ---- keys -----------------------------------------------------------------------------------

void TWinControl::KeyDown(WORD& key, TShiftState shift) {
  if (OnKeyDown && !TearingDown()) OnKeyDown(this, key, shift);
}

void TWinControl::KeyUp(WORD& key, TShiftState shift) {
  if (OnKeyUp && !TearingDown()) OnKeyUp(this, key, shift);
}

void TWinControl::KeyPress(char& key) {
  if (OnKeyPress && !TearingDown()) OnKeyPress(this, key);
}

bool TWinControl::DoKeyDown(TMessage& m) {
  // The form's and this control's handlers may free this control: the key
  // is then done with.
  const TFreedWatch self{this};
  TCustomForm* form = GetParentForm(this);
  if (form && form != this && form->KeyPreview() && form->DoKeyDown(m)) return true;
  if (self.Freed()) return true;
  WORD key = static_cast<WORD>(m.WParam);
  if (!(controlStyle_ & csNoStdEvents)) {
    KeyDown(key, KeyDataToShiftState(m.LParam));
    if (self.Freed()) return true;
    m.WParam = key;
    if (key == 0) return true;
  }
  return false;
}

bool TWinControl::DoKeyUp(TMessage& m) {
  // The form's and this control's handlers may free this control: the key
  // is then done with.
  const TFreedWatch self{this};
  TCustomForm* form = GetParentForm(this);
  if (form && form != this && form->KeyPreview() && form->DoKeyUp(m)) return true;
  if (self.Freed()) return true;
  WORD key = static_cast<WORD>(m.WParam);
  if (!(controlStyle_ & csNoStdEvents)) {
    KeyUp(key, KeyDataToShiftState(m.LParam));
    if (self.Freed()) return true;
    m.WParam = key;
    if (key == 0) return true;
  }
  return false;
}

bool TWinControl::DoKeyPress(TMessage& m) {
  const TFreedWatch self{this};
  TCustomForm* form = GetParentForm(this);
  if (form && form != this && form->KeyPreview() && form->DoKeyPress(m)) return true;
  if (self.Freed()) return true;
  char key = static_cast<char>(m.WParam);
  if (!(controlStyle_ & csNoStdEvents)) {
    KeyPress(key);
    if (self.Freed()) return true;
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

namespace {

// The first visible, enabled control under container that takes menu
// keys and answers the system command.
bool SendToMenuEventControls(TWinControl* container, TMessage& m) {
  if (!container->Showing()) return false;
  for (int i = 0; i < container->ControlCount(); ++i) {
    TControl* c = container->Controls(i);
    if (!c->Visible() || !c->Enabled()) continue;
    if ((c->ControlStyle() & csMenuEvents) && c->Perform(WM_SYSCOMMAND, m.WParam, m.LParam) != 0) return true;
    if (auto* w = dynamic_cast<TWinControl*>(c); w && SendToMenuEventControls(w, m)) return true;
  }
  return false;
}

}  // namespace

void TWinControl::WMSysCommand(TMessage& m) {
  if ((m.WParam & 0xFFF0) == SC_KEYMENU && !(ComponentState() & csDesigning)) {
    // Windows sends the menu key to the focused control; a form without a
    // native menu lets the application's hooks find its menu bar.
    if (m.LParam != VK_SPACE && m.LParam != '-' && HandleAllocated() && !IsIconic(Handle()) && !GetCapture() &&
        Application && Application->HandleAllocated() && Application->MainForm() != this) {
      TCustomForm* form = GetParentForm(this);
      if (form && !form->Menu() &&
          SendMessageA(Application->Handle(), CM_APPSYSCOMMAND, 0, reinterpret_cast<LPARAM>(&m)) != 0) {
        m.Result = 1;
        return;
      }
    }
    if (SendToMenuEventControls(this, m)) {
      m.Result = 1;
      return;
    }
  }
  DefaultHandler(m);
}

void TWinControl::WMKeyUp(TMessage& m) {
  if (!DoKeyUp(m)) DefaultHandler(m);
}

void TWinControl::WMChar(TMessage& m) {
  if (windowIsUnicode_ && m.WParam >= 0x80) {
    // A Unicode window's typed character: the key handlers see it in the
    // code page (a character it lacks as "?"); unless a handler changed
    // it, the window gets the character typed.
    const WPARAM typed = m.WParam;
    const AnsiString narrow = WideToAnsi(WideString(1, static_cast<wchar_t>(typed)));
    const WPARAM seen = narrow.size() == 1 ? static_cast<unsigned char>(narrow[0]) : '?';
    m.WParam = seen;
    if (DoKeyPress(m)) return;
    if (m.WParam == seen)
      m.WParam = typed;
    else
      m.WParam = static_cast<WPARAM>(AnsiToWide(AnsiString(1, static_cast<char>(m.WParam)))[0]);
    DefaultHandler(m);
    return;
  }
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
  // The form's controls compare the character with their captions' wide
  // accelerators: an ANSI window's byte belongs to the keyboard's code
  // page, not the system's.
  const wchar_t ch = CharOfCharMessage(m.WParam, HandleAllocated() && IsWindowUnicode(Handle()));
  if (!ch) return;
  if (TCustomForm* form = GetParentForm(this))
    if (form->Perform(CM_DIALOGCHAR, ch, m.LParam) != 0) m.Result = 1;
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
  if (OnMouseWheel && !TearingDown()) OnMouseWheel(this, shift, delta, pos, handled);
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

void TWinControl::SetTextValue(const WideString& s) {
  text_ = s;
  if (handle_) SetWindowTextW(handle_, s.c_str());
}

WideString TWinControl::GetText() {
  if (!handle_) return text_;
  int n = GetWindowTextLengthW(handle_);
  WideString s(static_cast<size_t>(n) + 1, L'\0');
  n = GetWindowTextW(handle_, s.data(), n + 1);
  s.resize(static_cast<size_t>(std::max(n, 0)));
  // An ANSI window holds the narrowed text: the wide text written last stands
  // while the window still shows its narrowed form (a user's edit wins).
  if (s != text_ && !IsWindowUnicode(handle_) && AnsiToWide(WideToAnsi(text_)) == s) return text_;
  return s;
}

void TWinControl::WndProc(TMessage& m) {
  if ((m.Msg == WM_KEYDOWN || m.Msg == CN_KEYDOWN) && m.WParam == VK_ESCAPE && DragObjectInProgress()) {
    // Escape cancels a drag; the key goes no further.
    CancelDrag();
    m.Result = 1;
    return;
  }
  switch (m.Msg) {
    case WM_SETFOCUS:
      if (TCustomForm* f = GetParentForm(this); f && f != this && !f->SetFocusedControl(this)) return;
      break;
    case WM_NOTIFYFORMAT:
      // A child asks in which form to notify its parent: in its own (the
      // framework's list views read either form). A system control under
      // ours (a list view asked by its header) answers for itself.
      if (m.LParam == NF_QUERY && windowIsUnicode_ && defWndProc_ == DefWindowProcW) {
        m.Result = IsWindowUnicode(reinterpret_cast<HWND>(m.WParam)) ? NFR_UNICODE : NFR_ANSI;
        return;
      }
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
    if (windowIsUnicode_)
      m.Result = CallWindowProcW(defWndProc_ ? defWndProc_ : DefWindowProcW, handle_, m.Msg, m.WParam, m.LParam);
    else
      m.Result = CallWindowProcA(defWndProc_ ? defWndProc_ : DefWindowProcA, handle_, m.Msg, m.WParam, m.LParam);
    return;
  }
  TControl::DefaultHandler(m);
}

void TWinControl::WMNCDestroy(TMessage& m) { DefaultHandler(m); }

}  // namespace kelnor
