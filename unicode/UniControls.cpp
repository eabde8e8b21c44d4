/*
 * Gives framework controls Unicode windows and carries wide text, hints, typed characters and
 * canvas text past the framework's ANSI interfaces. CreateUnicodeWindowHandle makes the window;
 * during creation UnicodeInitWndProc binds it to the control named in thread-local variables, and
 * afterwards a TWinControlTrap is placed in front. A message then passes from TrapWndProc to the
 * framework's dispatch, on to PlatformHandler and the control's own handlers, and default
 * processing may end in UnicodeDefProc. The trap and the wide default procedure are found through
 * two window properties, so both must be set before the procedures that look them up take over.
 * Hints take a separate path: AdjustWideHint marks the request, and TUniCustomHintWindow
 * recognises the mark and shows the wide text.
 */
#include "UniControls.h"

#include <algorithm>
#include <vector>

#include "UniInternal.h"
#include "UniSysUtils.h"
#include "UniWindows.h"
#include "framework/base/Guards.h"
#include "framework/base/Startup.h"
#include "framework/ui/ActnList.h"
#include "framework/ui/WindowProps.h"

namespace kelnor {

// The framework's window entry: finds the object of a window and hands it
// the message.
LRESULT CALLBACK ControlWndProc(HWND wnd, UINT msg, WPARAM wParam, LPARAM lParam);

namespace {

// A member pointer named through a derived struct reaches TCanvas's non-public members and still
// applies to a plain TCanvas, so no canvas has to be cast.
struct CanvasAccess : TCanvas {
  static void Require(TCanvas* c, unsigned state) { (c->*(&CanvasAccess::RequiredState))(state); }
  static void Before(TCanvas* c) { (c->*(&CanvasAccess::Changing))(); }
  static void After(TCanvas* c) { (c->*(&CanvasAccess::Changed))(); }
  static constexpr unsigned kText = csHandleValid | csFontValid | csBrushValid;
  // Measuring needs no brush, so a measuring call leaves the brush state alone.
  static constexpr unsigned kMeasure = csHandleValid | csFontValid;
};

// Read for every message of a Unicode control.
TCachedWindowProp& DefProcProp() {  // the wide default procedure
  // Allocated and not deleted, so the property stays usable for messages that arrive while static
  // objects are being destroyed.
  static auto* p = new TCachedWindowProp(L"KelnorUnicodeDefProc");
  return *p;
}
TCachedWindowProp& TrapProp() {
  static auto* p = new TCachedWindowProp(L"KelnorUnicodeTrap");
  return *p;
}

// Once true, TrapWndProc sends messages straight to DefWindowProcW and the framework no longer
// sees them.
bool g_stopped = false;
UINT g_destroyWindowMessage = 0;

// The control whose Unicode window is being made, and its default procedure.
thread_local TWinControl* g_creatingControl = nullptr;
// Both are per thread because CreateWindowExW sends the window's first messages on the calling
// thread before it returns the handle.
thread_local WNDPROC g_creatingDefProc = nullptr;

bool IsUnicodeWindowOf(TWinControl* w) {
  return w && w->HandleAllocated() && IsWindowUnicode(WinControlAccess::Handle(w));
}

}  // namespace

// ---- Wide companions -----------------------------------------------------------------------------

WideString WideCompanionGet(WideString& stored, const AnsiString& ansi) {
  // The comparison is made on the narrowed form, so a wide text with characters the ANSI code page
  // lacks survives as long as the ANSI value is still its narrowed copy. Otherwise stored itself
  // is overwritten, not just the result.
  if (WideToAnsi(stored) != ansi) stored = AnsiToWide(ansi);
  return stored;
}

void WideCompanionSet(const WideString& value, WideString& stored, const AnsiString& ansi,
                      const std::function<void(const AnsiString&)>& setAnsi) {
  // Brings stored up to date first, so the equality test is made against the value a reader would
  // get now.
  WideCompanionGet(stored, ansi);
  if (stored == value) return;
  AnsiString narrow = WideToAnsi(value);
  if (AnsiToWide(narrow) != value && narrow == ansi) setAnsi(AnsiString());
  // Stored is set after the emptying call and before the final one. A change handler that reads
  // the wide value during the emptying call would replace stored with an empty text; one that
  // reads it during the last call must already find the new value, or it would get the widened "?"
  // form.
  stored = value;
  setAnsi(narrow);
}

// ---- Text and hint -------------------------------------------------------------------------------
// Every control keeps one wide text (its GetText and SetTextValue pair: the
// window text of a Unicode window, else the text kept beside the narrowed
// window text) and a wide hint beside its ANSI hint. Without the wide
// functions of Windows the layer reads and writes the ANSI forms.

WideString WideControlStoredText(TControl* control, const WideString& def) {
  WideString text = control->WideText();
  return text.empty() ? def : text;
}

void WideControlStoreText(TControl* control, const WideString& text) { control->SetText(text); }

WideString WideControlGetText(TControl* control) {
  if (!UnicodePlatform) return AnsiToWide(control->Text());
  return control->WideText();
}

void WideControlSetText(TControl* control, const WideString& text) {
  // The ANSI branch narrows explicitly, so characters outside the code page are lost there.
  if (!UnicodePlatform)
    control->SetText(WideToAnsi(text));
  else
    control->SetText(text);
}

WideString WideControlGetHint(TControl* control) {
  if (!UnicodePlatform) return AnsiToWide(control->Hint());
  return control->WideHint();
}

void WideControlSetHint(TControl* control, const WideString& hint) {
  if (!UnicodePlatform)
    control->SetHint(WideToAnsi(hint));
  else
    control->SetHint(hint);
}

bool WideControlIsCaptionStored(TControl* control) {
  TControlActionLink* link = control->ActionLink();
  // A control without an action link counts as stored, since nothing else supplies its caption.
  return !(link && link->IsCaptionLinked());
}

bool WideControlIsHintStored(TControl* control) {
  TControlActionLink* link = control->ActionLink();
  return !(link && link->IsHintLinked());
}

// ---- Wide characters in key messages -------------------------------------------------------------

void PackWideCharMessage(TMessage& m) {
  if (m.Msg != WM_CHAR) return;
  // Packing twice would take the placeholder 255 for the character, so a filled high word is
  // refused.
  if (HIWORD(m.WParam) != 0) throw EUniInternalError("Unicode Internal Error: WM_CHAR already packed.");
  WPARAM code = LOWORD(m.WParam);
  // Example: 0x03A9 becomes 0x03A900FF, while 0x0041 is below 256 and stays as it is.
  if (code >= 256) m.WParam = (code << 16) | 255;
}

void UnpackWideCharMessage(TMessage& m) {
  if (m.Msg != WM_CHAR) return;
  WPARAM high = HIWORD(m.WParam);
  WPARAM code = LOWORD(m.WParam);
  // The high word counts only beside the placeholder 255: 0x03A900FF gives 0x03A9, and a genuine
  // character 255 has a zero high word and stays 255. Unpacking an unpacked message changes
  // nothing.
  m.WParam = high && code == 255 ? high : code;
}

wchar_t GetWideCharFromMessage(const TMessage& m) {
  // Accepts packed and plain forms alike and does not look at m.Msg.
  if (LOWORD(m.WParam) == 255 && m.WParam > 0xFFFF) return static_cast<wchar_t>(HIWORD(m.WParam));
  return static_cast<wchar_t>(LOWORD(m.WParam));
}

void InitWideCharMessage(TMessage& m, wchar_t ch) {
  m.WParam = static_cast<WPARAM>(ch);
  // Packs only if m.Msg is already WM_CHAR; with another message the plain code stays in WParam.
  PackWideCharMessage(m);
}

LRESULT WideNotifyFormat(HWND wnd) {
  // Covers queries that arrive during creation, after UnicodeInitWndProc has stored the handle in
  // the control.
  bool creating = g_creatingControl && WinControlAccess::Handle(g_creatingControl) == wnd;
  return UnicodePlatform && (IsWindowUnicode(wnd) || creating) ? NFR_UNICODE : NFR_ANSI;
}

// ---- The trap ------------------------------------------------------------------------------------

namespace {

LRESULT CALLBACK UnicodeMainWndProc(HWND wnd, UINT msg, WPARAM wParam, LPARAM lParam);

// One per control with a Unicode window. Windows calls TrapWndProc, the
// framework's dispatch calls PlatformHandler (hooked into the control's
// WindowProc), and the framework's default processing calls
// UnicodeDefProc, which ends in the wide default procedure.
class TWinControlTrap : public TComponent {
  KELNOR_CLASS(TWinControlTrap, TComponent)
 public:
  // The trap has no owner. The free notification tells it when the control goes, and that is what
  // ends its life in normal running.
  explicit TWinControlTrap(TWinControl* control) : TComponent(nullptr), control_(control) {
    control_->FreeNotification(this);
  }
  ~TWinControlTrap() override {
    auto& pending = PendingTraps();
    pending.erase(std::remove(pending.begin(), pending.end(), this), pending.end());
    // Without this the window would still lead to the freed trap. TrapWndProc finds no property
    // afterwards and falls back to UnicodeMainWndProc.
    if (handle_) TrapProp().Remove(handle_);
  }

  static std::vector<TWinControlTrap*>& PendingTraps() {
    static std::vector<TWinControlTrap*> v;
    return v;
  }

  void Attach(HWND wnd) {
    handle_ = wnd;
    savedWndProc_ = reinterpret_cast<WNDPROC>(GetWindowLongPtrW(wnd, GWLP_WNDPROC));
    // The property must be in place before the procedure is exchanged, because TrapWndProc looks
    // up the trap by it from the first message on.
    TrapProp().Set(wnd, this);
    SetWindowLongPtrW(wnd, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&TrapWndProc));
    Hook();
  }

  // Leaves the window (the framework keeps its wide text for the next
  // one); the trap waits in the pending list for that window.
  void Remove() {
    // Both UnicodeDefProc and PlatformHandler call this for one WM_DESTROY. The second call finds
    // no handle and returns, so the trap enters the pending list once.
    if (!handle_) return;
    HWND wnd = handle_;
    // The framework keeps the window's wide text for the next window.
    bool destroying = !control_ || control_->IsDestroying();
    // The control's handler is put back only while the trap is on top. If something hooked itself
    // in later, that chain is left whole, the trap stays inside it, and with savedHandler_ cleared
    // it passes messages to the control's WndProc.
    if (control_ && control_->WindowProc() == Handler()) control_->SetWindowProc(savedHandler_);
    savedHandler_ = nullptr;
    SetWindowLongPtrW(wnd, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(savedWndProc_));
    TrapProp().Remove(wnd);
    handle_ = nullptr;
    // SubClassUnicodeControl takes the trap from this list when the control gets its next window.
    // A control being destroyed gets none.
    if (!destroying) PendingTraps().push_back(this);
  }

  TWinControl* Control() const { return control_; }
  // The character of 256 or more whose WM_CHAR is now being handled, or 0.
  wchar_t pendingChar_ = 0;

  static LRESULT CALLBACK TrapWndProc(HWND wnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    auto* trap = static_cast<TWinControlTrap*>(TrapProp().Get(wnd));
    if (!trap) return UnicodeMainWndProc(wnd, msg, wParam, lParam);
    WNDPROC next = trap->savedWndProc_;
    if (g_stopped) {
      // The framework no longer handles the destruction at this stage, so the control's handle is
      // cleared here; otherwise it would name a window that is gone.
      if ((msg == WM_DESTROY || msg == g_destroyWindowMessage) && trap->control_)
        WinControlAccess::Handle(trap->control_) = nullptr;
      return DefWindowProcW(wnd, msg, wParam, lParam);
    }
    // A handler may free the control, or send further messages to the same window, before this
    // call returns. The count keeps the trap alive until the outermost call has left.
    ++trap->nesting_;
    // Lets PlatformHandler tell a message that came through Windows from one the framework raised
    // itself.
    trap->lastWindowsMessage_ = msg;
    LRESULT r = 0;
    {
      auto leave = ScopeExit([&] {
        // Runs on exceptions too. Nothing may touch the trap after this point, which is why the
        // result is held in a local.
        if (--trap->nesting_ == 0 && trap->freePending_) delete trap;
      });
      r = CallWindowProcW(next, wnd, msg, wParam, lParam);
    }
    return r;
  }

 protected:
  void Notification(TComponent* c, TOperation op) override {
    TComponent::Notification(c, op);
    if (op != opRemove || c != control_) return;
    control_ = nullptr;
    // With a TrapWndProc call still on the stack, deletion is left to the scope exit there.
    if (nesting_ > 0)
      freePending_ = true;
    else
      delete this;
  }

 private:
  TWndMethod Handler() { return TWndMethod(this, &TWinControlTrap::PlatformHandler); }

  // Puts the trap into the control's chain of message handlers, unless it
  // is already there (found by a probe message 0 passed down the chain).
  void Hook() {
    TWndMethod current = control_->WindowProc();
    if (current == Handler()) return;
    if (current) {
      // Another handler may have been put on top of the trap since it was hooked. Hooking again
      // would save that handler as the next one, and the two would call each other without end.
      probeSeen_ = false;
      probeActive_ = true;
      auto done = ScopeExit([&] { probeActive_ = false; });
      TMessage probe{0, 0, 0, 0};
      current(probe);
      if (probeSeen_) return;
    }
    savedHandler_ = current;
    control_->SetWindowProc(Handler());
  }

  void CallSaved(TMessage& m) {
    if (savedHandler_)
      savedHandler_(m);
    else
      control_->WndProc(m);
  }

  void PlatformHandler(TMessage& m) {
    // The probe from Hook stops here: it is noted and not passed on to the control.
    if (probeActive_ && m.Msg == 0) {
      probeSeen_ = true;
      return;
    }
    if (!control_) return;
    if (!control_->HandleAllocated()) {
      CallSaved(m);
      return;
    }
    UINT last = lastWindowsMessage_;
    // Cleared at once, so that messages raised while this one is handled are not taken for
    // messages from Windows. Example: a WM_SETTEXT from the framework finds 0 and goes out through
    // SendMessageA; it returns through TrapWndProc, which records WM_SETTEXT, and this time it
    // reaches the control's handlers.
    lastWindowsMessage_ = 0;
    bool fromWindows = last != 0 && last == m.Msg;
    // Done before the control's handlers run, so they see the request already marked as wide.
    if (m.Msg == CM_HINTSHOW && UnicodePlatform && m.LParam) AdjustWideHint(*reinterpret_cast<THintInfo*>(m.LParam));
    if (fromWindows || (m.Msg != WM_SETTEXT && m.Msg != WM_GETTEXT && m.Msg != WM_GETTEXTLENGTH)) {
      wchar_t saved = pendingChar_;
      // A message that arrives already packed is left alone, since PackWideCharMessage would
      // raise.
      if (m.Msg == WM_CHAR && HIWORD(m.WParam) == 0) {
        PackWideCharMessage(m);
        // The framework's key handlers hand on the 8-bit character only;
        // the default procedure finds the typed character here.
        pendingChar_ = static_cast<wchar_t>(HIWORD(m.WParam));
      }
      // Restores the outer character when one WM_CHAR is handled inside another.
      auto restore = ScopeExit([&] { pendingChar_ = saved; });
      CallSaved(m);
      if (m.Msg == WM_DESTROY) Remove();
    } else {
      // The framework's own text messages carry ANSI buffers: Windows
      // converts them on the way to the Unicode window.
      m.Result = SendMessageA(handle_, m.Msg, m.WParam, m.LParam);
    }
    // The second test matters while the message is not registered: its number is then 0, and a
    // message 0 must not detach the trap.
    if (m.Msg == g_destroyWindowMessage && g_destroyWindowMessage) Remove();
  }

  TWinControl* control_;
  // Null while the trap waits between windows.
  HWND handle_ = nullptr;
  WNDPROC savedWndProc_ = nullptr;
  // The handler found in front when the trap was hooked; empty means the control's own WndProc.
  TWndMethod savedHandler_;
  UINT lastWindowsMessage_ = 0;
  int nesting_ = 0;
  bool freePending_ = false;
  bool probeActive_ = false;
  bool probeSeen_ = false;
};

KELNOR_IMPLEMENT(TWinControlTrap, TComponent)

WNDPROC WideDefaultProcOf(HWND wnd) {
  auto p = reinterpret_cast<WNDPROC>(DefProcProp().Get(wnd));
  // Falls back to DefWindowProcW, so callers get a callable procedure even for a window without
  // the property.
  return p ? p : &DefWindowProcW;
}

// The framework's default processing of a Unicode window ends here.
LRESULT CALLBACK UnicodeDefProc(HWND wnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  WNDPROC def = WideDefaultProcOf(wnd);
  auto* trap = static_cast<TWinControlTrap*>(TrapProp().Get(wnd));
  switch (msg) {
    case WM_NOTIFYFORMAT:
      // The question is about the window named in wParam, not about wnd.
      return WideNotifyFormat(reinterpret_cast<HWND>(wParam));
    case WM_IME_CHAR:
      // Sent in from the top, so an IME character passes the trap and is packed just like a typed
      // one.
      return SendMessageW(wnd, WM_CHAR, wParam, lParam);
    case WM_CHAR: {
      TMessage m{msg, wParam, lParam, 0};
      // The 8-bit handlers hand on 255 for a wide character, and the trap supplies the rest. For
      // 0x03A9 the value 0xFF is rebuilt to 0x03A900FF and then unpacked to 0x03A9. If a key
      // handler put another character in place, WParam is not 255 and that choice stands.
      if (trap && trap->pendingChar_ && m.WParam == 255) m.WParam = (static_cast<WPARAM>(trap->pendingChar_) << 16) | 255;
      UnpackWideCharMessage(m);
      wParam = m.WParam;
      break;
    }
    case WM_DESTROY:
      if (trap) trap->Remove();
      break;
    default:
      break;
  }
  return CallWindowProcW(def, wnd, msg, wParam, lParam);
}

// The window procedure of a Unicode window while no trap sits in front.
LRESULT CALLBACK UnicodeMainWndProc(HWND wnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  if (!TWinControl::FindControl(wnd)) return CallWindowProcW(WideDefaultProcOf(wnd), wnd, msg, wParam, lParam);
  LRESULT r = ControlWndProc(wnd, msg, wParam, lParam);
  // The last message a window receives. The property goes after it has been handled, because
  // default processing still needs it until then.
  if (msg == WM_NCDESTROY) DefProcProp().Remove(wnd);
  return r;
}

// The first message of a Unicode window attaches the control being made.
LRESULT CALLBACK UnicodeInitWndProc(HWND wnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  TWinControl* c = g_creatingControl;
  // Windows made while no control is waiting, or while the waiting one already has its handle, get
  // plain default processing.
  if (!c || WinControlAccess::Handle(c)) return DefWindowProcW(wnd, msg, wParam, lParam);
  // Stored from inside CreateWindowExW, so the creation messages that follow already find the
  // control with a handle.
  WinControlAccess::Handle(c) = wnd;
  DefProcProp().Set(wnd, reinterpret_cast<HANDLE>(g_creatingDefProc));
  AttachWindowObject(wnd, c);
  SetWindowLongPtrW(wnd, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&UnicodeMainWndProc));
  // A child window with identifier 0 takes its handle as identifier, which keeps siblings
  // distinguishable.
  if ((GetWindowLongW(wnd, GWL_STYLE) & WS_CHILD) && GetWindowLongPtrW(wnd, GWLP_ID) == 0)
    SetWindowLongPtrW(wnd, GWLP_ID, reinterpret_cast<LONG_PTR>(wnd));
  return UnicodeMainWndProc(wnd, msg, wParam, lParam);
}

// Registers "<class>.UnicodeClass" with UnicodeInitWndProc, once.
WideString RegisterUnicodeWindowClass(const TCreateParams& p) {
  // Example: "TEdit" gives "TEdit.UnicodeClass". The cut to 64 keeps the result at 77 characters
  // or fewer, within the 256 that Windows allows.
  WideString name = AnsiToWide(p.WinClassName.substr(0, 64)) + L".UnicodeClass";
  HINSTANCE inst = GetModuleHandleW(nullptr);
  WNDCLASSW existing{};
  if (GetClassInfoW(inst, name.c_str(), &existing)) {
    if (existing.lpfnWndProc == &UnicodeInitWndProc) return name;
    // A class of this name with another window procedure would not attach controls, so it is
    // replaced. Windows refuses while a window of the class still exists, and that raises.
    WideWin32Check(UnregisterClassW(name.c_str(), inst));
  }
  // Declared out here because wc.lpszMenuName may point into it until RegisterClassW has copied
  // the name.
  WideString menu;
  WNDCLASSW wc{};
  wc.style = p.WindowClass.style & ~CS_GLOBALCLASS;
  wc.cbClsExtra = p.WindowClass.cbClsExtra;
  wc.cbWndExtra = p.WindowClass.cbWndExtra;
  wc.hIcon = p.WindowClass.hIcon;
  wc.hCursor = p.WindowClass.hCursor;
  wc.hbrBackground = p.WindowClass.hbrBackground;
  if (p.WindowClass.lpszMenuName) {
    // A resource number travels in the pointer itself and must not be read as text.
    if (IS_INTRESOURCE(p.WindowClass.lpszMenuName)) {
      wc.lpszMenuName = reinterpret_cast<LPCWSTR>(p.WindowClass.lpszMenuName);
    } else {
      menu = AnsiToWide(p.WindowClass.lpszMenuName);
      wc.lpszMenuName = menu.c_str();
    }
  }
  wc.hInstance = inst;
  wc.lpfnWndProc = &UnicodeInitWndProc;
  wc.lpszClassName = name.c_str();
  WideWin32Check(RegisterClassW(&wc));
  return name;
}

void SubClassUnicodeControl(TWinControl* control) {
  HWND wnd = WinControlAccess::Handle(control);
  if (!IsWindowUnicode(wnd)) throw EUniInternalError("Internal Error: SubClassUnicodeControl.Control is not Unicode.");
  TWinControlTrap* trap = nullptr;
  auto& pending = TWinControlTrap::PendingTraps();
  // Searches from the newest entry back. A waiting trap is reused because it may still sit in the
  // control's handler chain.
  for (auto it = pending.rbegin(); it != pending.rend(); ++it) {
    if ((*it)->Control() == control) {
      trap = *it;
      // A reverse iterator's base lies one element further on, so next(it).base() names the very
      // element that it refers to.
      pending.erase(std::next(it).base());
      break;
    }
  }
  if (!trap) trap = new TWinControlTrap(control);
  trap->Attach(wnd);
}

}  // namespace

bool IsUnicodeControlWindow(TWinControl* control) {
  return IsUnicodeWindowOf(control) && TrapProp().Get(WinControlAccess::Handle(control)) != nullptr;
}

void CreateUnicodeWindowHandle(TWinControl* control, const TCreateParams& p, const char* sysClass) {
  // A reference to the control's own field: UnicodeInitWndProc fills the same field while
  // CreateWindowExW is running.
  HWND& handle = WinControlAccess::Handle(control);
  WinControlAccess::Subclassed(control) = false;
  if (!UnicodePlatform) {
    // Made as the framework makes a window of a system class: our procedure
    // in front of the class's own.
    HINSTANCE inst = GetModuleHandleA(nullptr);
    const char* cls = sysClass && *sysClass ? sysClass : p.WinClassName.c_str();
    WNDCLASSA wc{};
    // Serves during creation; the exchange of procedures below replaces it with the procedure the
    // window really had.
    if (GetClassInfoA(nullptr, cls, &wc) || GetClassInfoA(inst, cls, &wc)) WinControlAccess::DefProc(control) = wc.lpfnWndProc;
    SetLastError(0);
    handle = CreateWindowExA(p.ExStyle, cls, p.Caption.c_str(), p.Style, p.X, p.Y, p.Width, p.Height, p.WndParent,
                             nullptr, inst, p.Param);
    if (!handle) RaiseWindowNotCreated(cls);
    SetPropA(handle, "KelnorControl", control);
    WinControlAccess::DefProc(control) = reinterpret_cast<WNDPROC>(
        SetWindowLongPtrA(handle, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&ControlWndProc)));
    WinControlAccess::Subclassed(control) = true;
    return;
  }
  WNDPROC def = &DefWindowProcW;
  if (sysClass && *sysClass) {
    WNDCLASSW wc{};
    WideString name = AnsiToWide(sysClass);
    if (GetClassInfoW(p.WindowClass.hInstance, name.c_str(), &wc) || GetClassInfoW(nullptr, name.c_str(), &wc))
      def = wc.lpfnWndProc;
  }
  // A window of no system class keeps the plain wide default procedure, by
  // which the framework knows that it paints the window itself.
  WinControlAccess::DefProc(control) = def == &DefWindowProcW ? &DefWindowProcW : &UnicodeDefProc;
  WideString className = RegisterUnicodeWindowClass(p);
  // The wide text kept from an earlier window (the caption in params is
  // only its narrowed form).
  handle = nullptr;
  WideString caption = control->WideText();
  {
    g_creatingControl = control;
    g_creatingDefProc = def;
    // Clears the creation variables on failure as well, so a later window cannot attach to this
    // control by mistake.
    auto done = ScopeExit([] {
      g_creatingControl = nullptr;
      g_creatingDefProc = nullptr;
    });
    SetLastError(0);
    HWND h = CreateWindowExW(p.ExStyle, className.c_str(), nullptr, p.Style, p.X, p.Y, p.Width, p.Height, p.WndParent,
                             nullptr, GetModuleHandleW(nullptr), p.Param);
    if (!h) {
      handle = nullptr;
      RaiseWindowNotCreated(p.WinClassName);
    }
    handle = h;
  }
  SubClassUnicodeControl(control);
  // The window was made without a title. Its text is set once the trap is in place, so the
  // resulting messages take the normal path.
  WideControlSetText(control, caption);
}

// ---- Hints ---------------------------------------------------------------------------------------

WideString WideFindHint(TControl* control) {
  for (TControl* c = control; c; c = c->Parent()) {
    WideString h = WideControlGetHint(c);
    if (!h.empty()) return h;
  }
  return WideString();
}

WideString WideGetShortHint(const WideString& hint) {
  size_t bar = hint.find(L'|');
  // Example: "Open|Opens a file" gives "Open" here and "Opens a file" from WideGetLongHint;
  // "Open|" has an empty long hint.
  return bar == WideString::npos ? hint : hint.substr(0, bar);
}

WideString WideGetLongHint(const WideString& hint) {
  size_t bar = hint.find(L'|');
  return bar == WideString::npos ? hint : hint.substr(bar + 1);
}

namespace {

// The driver's name of a key; the keys with fixed names are written with
// one capital ("Page down", "Num (Lock)" style names keep the capital after
// the bracket).
WideString WideKeyName(WORD key) {
  UINT scan = MapVirtualKeyW(key, 0);
  bool named = key == VK_BACK || key == VK_TAB || key == VK_RETURN || key == VK_ESCAPE ||
               (key >= VK_F1 && key <= VK_F24) || key == VK_SHIFT || key == VK_CONTROL || key == VK_MENU;
  bool extended = (key >= VK_SPACE && key <= VK_DOWN) || key == VK_INSERT || key == VK_DELETE;
  wchar_t buf[256] = {};
  if (named || extended) {
    // GetKeyNameTextW expects the scan code from bit 16 and the extended-key flag in bit 24.
    // Adding 256 before the shift sets that flag: scan code 0x53 gives 0x01530000. Without it,
    // keys such as the arrows would get their numeric keypad names.
    LONG code = static_cast<LONG>(extended ? scan + 256 : scan) << 16;
    int n = GetKeyNameTextW(code, buf, 256);
    WideString name(buf, static_cast<size_t>(std::max(n, 0)));
    if (name.size() > 1) CharLowerBuffW(name.data() + 1, static_cast<DWORD>(name.size() - 1));
    size_t bracket = name.find(L'(');
    if (bracket != WideString::npos && bracket + 1 < name.size()) CharUpperBuffW(name.data() + bracket + 1, 1);
    return name;
  }
  // A key without a scan code has no name; the remaining keys keep the driver's spelling
  // unchanged.
  if (scan == 0) return WideString();
  int n = GetKeyNameTextW(static_cast<LONG>(scan) << 16, buf, 256);
  return WideString(buf, static_cast<size_t>(std::max(n, 0)));
}

}  // namespace

WideString WideShortCutToText(TShortCut shortCut) {
  // The low byte is the key. Prefixes are added from the inside out, so F2 with Shift and Ctrl
  // grows from "F2" to "Shift+F2" to "Ctrl+Shift+F2".
  WideString text = WideKeyName(static_cast<WORD>(shortCut & 0xFF));
  if (shortCut & scShift) text = WideKeyName(VK_SHIFT) + L"+" + text;
  if (shortCut & scAlt) text = WideKeyName(VK_MENU) + L"+" + text;
  if (shortCut & scCtrl) text = WideKeyName(VK_CONTROL) + L"+" + text;
  return text;
}

WideString WideHintText(const THintInfo& info) {
  WideString result = AnsiToWide(info.HintStr);
  if (result.empty()) return result;
  WideString shortHint = WideGetShortHint(WideFindHint(info.HintControl));
  AnsiString ansiShort = WideToAnsi(shortHint);
  if (ansiShort == info.HintStr) return shortHint;
  // The hint with the action's shortcut added ("Open (Ctrl+O)").
  auto* action = info.HintControl ? dynamic_cast<TCustomAction*>(info.HintControl->Action()) : nullptr;
  // Rebuilds the ANSI text with the shortcut and compares it whole. A hint text changed by other
  // code matches neither form and is shown widened.
  if (Application && Application->HintShortCuts() && action && action->ShortCut() != 0 &&
      info.HintStr == Format("%s (%s)", {ansiShort, ShortCutToText(action->ShortCut())}))
    return shortHint + L" (" + WideShortCutToText(action->ShortCut()) + L")";
  return result;
}

bool IsWideHintMarker(void* data) {
  if (!data) return false;
  auto* info = static_cast<THintInfo*>(data);
  // The pointer to itself and the wide window class must both be present; either one alone is not
  // a mark.
  return info->HintData == data && info->HintWindowClass &&
         info->HintWindowClass->InheritsFrom(TUniCustomHintWindow::StaticClass());
}

void AdjustWideHint(THintInfo& info) {
  TClass cls = info.HintWindowClass;
  if (!cls) return;
  bool plain = cls == THintWindow::StaticClass();
  // A hint window class that is neither the standard one nor a wide one keeps its request
  // untouched.
  if (!plain && !cls->InheritsFrom(TUniCustomHintWindow::StaticClass())) return;
  if (plain) info.HintWindowClass = TUniCustomHintWindow::StaticClass();
  info.HintData = &info;
  // The ANSI text becomes the narrowed wide hint, so that WideHintText later finds them equal and
  // returns the wide form.
  info.HintStr = WideToAnsi(WideGetShortHint(WideFindHint(info.HintControl)));
}

KELNOR_IMPLEMENT(TUniCustomHintWindow, THintWindow)

TUniCustomHintWindow::TUniCustomHintWindow(TComponent* owner) : THintWindow(owner) {}

void TUniCustomHintWindow::CreateWindowHandle(const TCreateParams& params) {
  CreateUnicodeWindowHandle(this, params, nullptr);
}

void TUniCustomHintWindow::ActivateHint(RECT rect, const AnsiString& text) {
  // Text set during activation raises CM_TEXTCHANGED, and CMTextChanged would otherwise replace
  // the size given by rect.
  activating_ = true;
  auto done = ScopeExit([&] { activating_ = false; });
  THintWindow::ActivateHint(rect, text);
}

void TUniCustomHintWindow::ActivateHintData(RECT rect, const AnsiString& text, void* data) {
  if (!UnicodePlatform || !IsWideHintMarker(data)) {
    THintWindow::ActivateHintData(rect, text, data);
    return;
  }
  bool oldBlock = blockPaint_, oldActivating = activating_;
  {
    // The inherited call works with the narrowed text first. Painting is held back until the wide
    // text is set, and the Invalidate after the block then draws it.
    blockPaint_ = true;
    activating_ = true;
    auto done = ScopeExit([&] {
      blockPaint_ = oldBlock;
      activating_ = oldActivating;
    });
    THintWindow::ActivateHint(rect, text);
    WideControlSetText(this, WideHintText(*static_cast<THintInfo*>(data)));
  }
  Invalidate();
}

RECT TUniCustomHintWindow::CalcHintRect(int maxWidth, const AnsiString& text, void* data) {
  if (!IsWideHintMarker(data)) return THintWindow::CalcHintRect(maxWidth, text, data);
  WideString w = WideHintText(*static_cast<THintInfo*>(data));
  RECT r{0, 0, maxWidth, 0};
  HDC dc = GetDC(nullptr);
  HGDIOBJ old = SelectObject(dc, Font()->Handle());
  // DT_CALCRECT only adjusts r and draws nothing. The breaking and prefix flags agree with those
  // in Paint, so lines are measured as they are drawn.
  WideDrawText(dc, w.c_str(), -1, &r, DT_CALCRECT | DT_WORDBREAK | DT_NOPREFIX | DT_LEFT);
  SelectObject(dc, old);
  ReleaseDC(nullptr, dc);
  // Room around the text, which Paint starts 2 pixels in from the left and top: a measured 100 by
  // 13 becomes 106 by 15.
  r.right += 6;
  r.bottom += 2;
  return r;
}

void TUniCustomHintWindow::CMTextChanged(TMessage&) {
  // Outside activation the window follows its text, measured as a single line without wrapping.
  if (activating_) return;
  WideString w = WideControlGetText(this);
  SetWidth(WideCanvasTextWidth(Canvas(), w) + 6);
  SetHeight(WideCanvasTextHeight(Canvas(), w) + 6);
}

void TUniCustomHintWindow::Paint() {
  if (blockPaint_) return;
  if (!UnicodePlatform) {
    THintWindow::Paint();
    return;
  }
  TCanvas* c = Canvas();
  RECT r = ClientRect();
  c->Brush()->SetColor(Color());
  c->FillRect(r);
  c->Font()->SetColor(clInfoText);
  // After the fill the brush is cleared, so the text is drawn without a background of its own.
  c->Brush()->SetStyle(bsClear);
  r.left += 2;
  r.top += 2;
  WideString w = WideControlGetText(this);
  // Comes after the font and brush changes because WideDrawText uses the handle directly and needs
  // them selected into it.
  CanvasAccess::Require(c, CanvasAccess::kText);
  WideDrawText(c->Handle(), w.c_str(), -1, &r, DT_WORDBREAK | DT_NOPREFIX | DT_LEFT);
}

// ---- Canvas text ---------------------------------------------------------------------------------

void WideCanvasTextOut(TCanvas* canvas, int x, int y, const WideString& text) {
  CanvasAccess::Before(canvas);
  CanvasAccess::Require(canvas, CanvasAccess::kText);
  WideExtTextOut(canvas->Handle(), x, y, static_cast<UINT>(canvas->TextFlags()), nullptr, text.c_str(),
                 static_cast<UINT>(text.size()), nullptr);
  // Leaves the pen position at the end of the text: drawing at x = 10 with a width of 40 moves it
  // to 50.
  canvas->MoveTo(x + WideCanvasTextWidth(canvas, text), y);
  CanvasAccess::After(canvas);
}

SIZE WideCanvasTextExtent(TCanvas* canvas, const WideString& text) {
  CanvasAccess::Require(canvas, CanvasAccess::kMeasure);
  // Starts at zero, so a failed measurement gives an empty size and no error.
  SIZE sz{0, 0};
  GetTextExtentPoint32W(canvas->Handle(), text.c_str(), static_cast<int>(text.size()), &sz);
  return sz;
}

int WideCanvasTextWidth(TCanvas* canvas, const WideString& text) { return WideCanvasTextExtent(canvas, text).cx; }

int WideCanvasTextHeight(TCanvas* canvas, const WideString& text) { return WideCanvasTextExtent(canvas, text).cy; }

// ---- Unit start and stop -------------------------------------------------------------------------

void StartUniControls() {
  g_stopped = false;
  // Windows gives the same number for the same name throughout the session, so separate modules
  // can agree on this message.
  g_destroyWindowMessage = RegisterWindowMessageW(L"UniUnicodeVcl.DestroyWindow");
}

void StopUniControls() {
  g_stopped = true;
  // A copy, because each trap's destructor erases itself from the pending list and would upset a
  // loop over the original. Traps still attached to a window are not in the list and stay.
  auto pending = TWinControlTrap::PendingTraps();
  for (TWinControlTrap* t : pending) delete t;
}

}  // namespace kelnor
