#include "UniForms.h"

#include "UniSysUtils.h"
#include "framework/base/Guards.h"
#include "framework/base/MessageQueue.h"

namespace kelnor {

TUniApplication* UniApplication = nullptr;

namespace {

HHOOK g_messageHook = nullptr;

WideString DefWindowTextW(HWND wnd) {
  LRESULT n = DefWindowProcW(wnd, WM_GETTEXTLENGTH, 0, 0);
  WideString s(static_cast<size_t>(n) + 1, L'\0');
  n = DefWindowProcW(wnd, WM_GETTEXT, static_cast<WPARAM>(n + 1), reinterpret_cast<LPARAM>(s.data()));
  s.resize(static_cast<size_t>(n > 0 ? n : 0));
  return s;
}

TControl* ControlUnderMouse() {
  POINT p;
  if (!GetCursorPos(&p)) return nullptr;
  return FindDragTarget(p, true);
}

}  // namespace

// A windowless control on the main form whose wide action's update and
// execute keep the application's wide hint in step at idle time.
class TUniAppIdleEventControl : public TControl {
  KELNOR_CLASS(TUniAppIdleEventControl, TControl)
 public:
  explicit TUniAppIdleEventControl(TComponent* owner) : TControl(owner) {
    SetBounds(0, 0, 0, 0);
    auto* action = new TUniAction(this);
    action->OnUpdate = [](TObject*) {
      if (UniApplication) UniApplication->SyncHint();
    };
    action->SetOnExecute([](TObject*) {
      if (UniApplication) UniApplication->SyncHint();
    });
    SetAction(action);
    if (UniApplication) UniApplication->idle_ = this;
  }
  ~TUniAppIdleEventControl() override {
    Destroying();
    if (UniApplication && UniApplication->idle_ == this) UniApplication->idle_ = nullptr;
  }
};
KELNOR_IMPLEMENT(TUniAppIdleEventControl, TControl)

KELNOR_IMPLEMENT(TUniApplication, TComponent)

TUniApplication::TUniApplication() : TComponent(nullptr) {
  hook_ = TWindowHook(this, &TUniApplication::MainWindowHook);
  if (Application) {
    Application->HookMainWindow(hook_);
    // Wide hints handed to the application (menu items') keep their text here.
    Application->WideHintSetter = TWideHintSetter(this, &TUniApplication::SetWideHint);
  }
}

TUniApplication::~TUniApplication() {
  Destroying();
  if (Application) {
    Application->UnhookMainWindow(hook_);
    if (Application->WideHintSetter == TWideHintSetter(this, &TUniApplication::SetWideHint))
      Application->WideHintSetter = TWideHintSetter();
  }
  if (idle_) delete idle_;
}

WideString TUniApplication::GetWideHint() {
  WideString w = WideGetLongHint(WideFindHint(ControlUnderMouse()));
  if (Application->Hint() == WideToAnsi(w)) hint_ = w;
  return WideCompanionGet(hint_, Application->Hint());
}

void TUniApplication::SetWideHint(const WideString& hint) {
  WideCompanionSet(hint, hint_, Application->Hint(), [](const AnsiString& s) { Application->SetHint(s); });
}

void TUniApplication::SyncHint() {
  WideString w = WideGetLongHint(WideFindHint(ControlUnderMouse()));
  if (!w.empty() && Application->Hint() == WideToAnsi(w)) SetWideHint(w);
}

WideString TUniApplication::GetWideTitle() {
  if (UnicodePlatform && Application->HandleAllocated()) return DefWindowTextW(Application->Handle());
  return WideCompanionGet(title_, Application->Title());
}

void TUniApplication::SetWideTitle(const WideString& title) {
  if (UnicodePlatform && Application->HandleAllocated()) {
    if (GetWideTitle() == title && title_.empty()) return;
    // The framework's title in step first; then the window gets the whole text.
    Application->SetTitle(WideToAnsi(title));
    DefWindowProcW(Application->Handle(), WM_SETTEXT, 0, reinterpret_cast<LPARAM>(title.c_str()));
    title_.clear();
    return;
  }
  WideCompanionSet(title, title_, Application->Title(), [](const AnsiString& s) { Application->SetTitle(s); });
}

bool TUniApplication::MainWindowHook(TMessage& m) {
  // A wide title set before the application's window existed.
  if (m.Msg == WM_CREATE && !title_.empty() && UnicodePlatform && Application->HandleAllocated()) {
    WideString t = WideCompanionGet(title_, Application->Title());
    title_.clear();
    DefWindowProcW(Application->Handle(), WM_SETTEXT, 0, reinterpret_cast<LPARAM>(t.c_str()));
  }
  // The framework's hint broadcast carries the ANSI hint; when that is the
  // wide hint narrowed, a wide hint action goes out in its place.
  if (m.Msg == CM_ACTIONEXECUTE && m.LParam) {
    auto* action = reinterpret_cast<TBasicAction*>(m.LParam);
    if (action->ClassType() == THintAction::StaticClass()) {
      WideString wide = GetWideHint();
      if (static_cast<THintAction*>(action)->Hint() == WideToAnsi(wide)) {
        m.Result = 1;
        TUniHintAction hintAction(Application);
        hintAction.SetHint(wide);
        hintAction.Execute();
        return true;
      }
    }
  }
  return false;
}

void TUniApplication::CheckMainForm() {
  if (mainFormChecked_ || !Application || !Application->MainForm()) return;
  mainFormChecked_ = true;
  auto* idle = new TUniAppIdleEventControl(Application->MainForm());
  idle->SetParent(Application->MainForm());
}

// Typed characters above 255 for a Unicode window are dispatched whole
// where a loop reads messages in their ANSI form; the framework's own loop
// (and a loop that reads letters for itself) reads them wide and keeps them.
LRESULT CALLBACK WideMessageHook(int code, WPARAM wParam, LPARAM lParam) {
  if (code >= 0 && wParam == PM_REMOVE && UniApplication && Application) {
    auto* msg = reinterpret_cast<MSG*>(lParam);
    try {
      UniApplication->CheckMainForm();
      HWND dialog = Application->DialogHandle();
      if (msg->message == WM_CHAR && msg->wParam >= 256 && !ReadingMessageWide() && msg->hwnd &&
          IsWindowUnicode(msg->hwnd) && (!dialog || IsWindowUnicode(dialog))) {
        MSG copy = *msg;
        msg->message = WM_NULL;
        bool handled = false;
        if (Application->OnMessage) Application->OnMessage(copy, handled);
        Application->CancelHint();
        if (!handled && dialog) handled = IsWindowUnicode(dialog) ? IsDialogMessageW(dialog, &copy) : IsDialogMessageA(dialog, &copy);
        if (!handled) DispatchMessageW(&copy);
      }
    } catch (...) {
      Application->HandleException(UniApplication);
    }
  }
  return CallNextHookEx(g_messageHook, code, wParam, lParam);
}

void StartUniForms() {
  if (!UniApplication) UniApplication = new TUniApplication();
  if (UnicodePlatform && !g_messageHook) {
    g_messageHook = SetWindowsHookExW(WH_GETMESSAGE, &WideMessageHook, nullptr, GetCurrentThreadId());
    if (!g_messageHook) RaiseLastOSError();
  }
}

void StopUniForms() {
  if (g_messageHook) UnhookWindowsHookEx(g_messageHook);
  g_messageHook = nullptr;
  delete UniApplication;
  UniApplication = nullptr;
}

}  // namespace kelnor
