/*
 * Puts a full browser component on top of the browser host: it navigates, loads HTML through the
 * document's stream interface, waits for pages, and applies user agent, proxy, sound and dialog
 * settings. The proxy, navigation sound, floating-point mask and focus hooks are process-wide
 * state, set up and put back by the unit's start and finish functions or by the count of
 * instances. After construction, Loaded hooks the owner's window procedure and applies the stored
 * options; the destructor takes the hooks off before it frees the parts. Messages arrive by three
 * routes: WndProc, the replaced owner procedure and the subclassed browser child windows.
 */
#include "browser/WebHost.h"

#include <wininet.h>

#include <algorithm>
#include <cctype>
#include <cfloat>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "framework/base/ComObject.h"
#include "framework/base/Files.h"
#include "framework/base/MessageQueue.h"
#include "framework/base/Registry.h"
#include "framework/base/Seams.h"
#include "framework/base/Startup.h"
#include "framework/ole/OleAuto.h"
#include "framework/ui/Forms.h"
#include "framework/ui/Messages.h"

namespace kelnor {

KELNOR_IMPLEMENT(TWebHost, TCustomWebHost)
KELNOR_IMPLEMENT(TProxySettings, TPersistent)
KELNOR_IMPLEMENT(TDialogBoxes, TPersistent)
KELNOR_IMPLEMENT(TDisableErrors, TPersistent)
KELNOR_IMPLEMENT(TVisualEffects, TPersistent)
KELNOR_IMPLEMENT(TMargins, TPersistent)
KELNOR_IMPLEMENT(TPrintOptions, TPersistent)

namespace {

const char kUserAgentKey[] = "\\Software\\Microsoft\\Windows\\CurrentVersion\\Internet Settings\\User Agent";
const char kPostPlatformKey[] =
    "\\Software\\Microsoft\\Windows\\CurrentVersion\\Internet Settings\\User Agent\\Post Platform";
const char kAgentBase[] = "User-agent: Mozilla/4.0 (compatible; MSIE 6.0; Windows NT 5.1; SV1)";
const char kSoundKey[] = "AppEvents\\Schemes\\Apps\\Explorer\\Navigating\\";

// Process-wide state of the unit.
unsigned gSavedFpuWord = 0;
// Also tells SetProxyOptions that the original settings are already saved and must not be
// overwritten.
bool gProxySet = false;         // the proxy options were changed by this program
TProxyOptions gSavedProxy;      // what they were before
bool gSavedProxyValid = false;
bool gSoundDisabled = false;
bool gOleStarted = false;
// Shared by all instances: while one of them holds an owner's window procedure, HookOwner of the
// others does nothing.
bool gOwnerHooked = false;

// Focus plumbing shared by every instance: installed with the first
// instance and removed with the last.
int gInstances = 0;
HHOOK gMouseHook = nullptr;
TWindowHook gAppHook;

// A wheel turned over the browser's page gives the page's view the focus,
// so that the wheel scrolls the page the mouse is over.
LRESULT CALLBACK MouseWheelHook(int code, WPARAM wParam, LPARAM lParam) {
  // The next hook runs first and its result is returned unchanged, so the wheel message itself is
  // never swallowed here; only the focus moves.
  const LRESULT result = CallNextHookEx(gMouseHook, code, wParam, lParam);
  if (code >= 0 && wParam == WM_MOUSEWHEEL && lParam) {
    const auto* info = reinterpret_cast<const MOUSEHOOKSTRUCT*>(lParam);
    HWND under = WindowFromPoint(info->pt);
    HWND parent = under ? GetParent(under) : nullptr;
    // Room for the 20 characters compared below and more; a longer class name is cut off at 24
    // characters and still cannot match.
    char name[25] = {};
    if (parent && GetClassNameA(parent, name, sizeof(name)) && std::strcmp(name, "Shell DocObject View") == 0)
      SetFocus(parent);
  }
  return result;
}

// On the application's activation the browser that was the active control
// of the active form gets its document activated again.
bool ApplicationActivated(TMessage& msg) {
  if (msg.Msg == CM_ACTIVATE && Screen && Screen->ActiveForm()) {
    if (auto* host = dynamic_cast<TWebHost*>(Screen->ActiveForm()->ActiveControl()))
      if (host->HandleAllocated())
        PostMessageA(host->Handle(), WM_USER + 33, reinterpret_cast<WPARAM>(host), 0);
  }
  return false;
}

// Counts instances and installs the hooks on the step from 0 to 1. The mouse hook covers just the
// thread that creates this first instance.
void AddInstance() {
  if (gInstances++ > 0) return;
  gMouseHook = SetWindowsHookExA(WH_MOUSE, MouseWheelHook, nullptr, GetCurrentThreadId());
  if (Application) {
    gAppHook = TWindowHook(&ApplicationActivated);
    Application->HookMainWindow(gAppHook);
  }
}

// Counterpart of AddInstance: the hooks go on the step from 1 to 0. Each constructor call needs
// exactly one matching call here, or the hooks are removed too early or stay installed.
void RemoveInstance() {
  if (--gInstances > 0) return;
  if (gMouseHook) UnhookWindowsHookEx(gMouseHook);
  gMouseHook = nullptr;
  if (gAppHook && Application) Application->UnhookMainWindow(gAppHook);
  gAppHook = nullptr;
}

// A zero mask changes no bits, so this merely reads the control word.
unsigned CurrentFpuWord() { return _control87(0, 0); }

// Reads flags, server and bypass list of the default connection in one query. On failure the given
// options stay untouched.
bool RealQueryProxy(TProxyOptions& options) {
  INTERNET_PER_CONN_OPTIONA opts[3] = {};
  opts[0].dwOption = INTERNET_PER_CONN_FLAGS;
  opts[1].dwOption = INTERNET_PER_CONN_PROXY_SERVER;
  opts[2].dwOption = INTERNET_PER_CONN_PROXY_BYPASS;
  INTERNET_PER_CONN_OPTION_LISTA list{};
  list.dwSize = sizeof(list);
  list.dwOptionCount = 3;
  list.pOptions = opts;
  DWORD size = sizeof(list);
  if (!InternetQueryOptionA(nullptr, INTERNET_OPTION_PER_CONNECTION_OPTION, &list, &size)) return false;
  options.Flags = opts[0].Value.dwValue;
  options.Server = opts[1].Value.pszValue ? opts[1].Value.pszValue : "";
  options.Bypass = opts[2].Value.pszValue ? opts[2].Value.pszValue : "";
  // WinINet allocates the returned strings and leaves them to the caller, so they are freed here,
  // after the lines above have copied them.
  if (opts[1].Value.pszValue) GlobalFree(opts[1].Value.pszValue);
  if (opts[2].Value.pszValue) GlobalFree(opts[2].Value.pszValue);
  return true;
}

bool RealSetProxy(const AnsiString& agent, const TProxyOptions& options) {
  HINTERNET inet = InternetOpenA(agent.c_str(), INTERNET_OPEN_TYPE_DIRECT, nullptr, nullptr, 0);
  if (!inet) return false;
  // The option structure takes non-const character pointers, so it points into local copies, which
  // must live until InternetSetOptionA has returned.
  AnsiString server = options.Server, bypass = options.Bypass;
  INTERNET_PER_CONN_OPTIONA opts[3] = {};
  opts[0].dwOption = INTERNET_PER_CONN_FLAGS;
  opts[0].Value.dwValue = options.Flags;
  opts[1].dwOption = INTERNET_PER_CONN_PROXY_SERVER;
  opts[1].Value.pszValue = server.data();
  opts[2].dwOption = INTERNET_PER_CONN_PROXY_BYPASS;
  opts[2].Value.pszValue = bypass.data();
  INTERNET_PER_CONN_OPTION_LISTA list{};
  list.dwSize = sizeof(list);
  list.dwOptionCount = 3;
  list.pOptions = opts;
  // The second call makes WinINet read the changed settings again; it runs only if the first
  // succeeded, and both must succeed for a true result.
  const bool ok = InternetSetOptionA(nullptr, INTERNET_OPTION_PER_CONNECTION_OPTION, &list, sizeof(list)) &&
                  InternetSetOptionA(nullptr, INTERNET_OPTION_REFRESH, nullptr, 0);
  InternetCloseHandle(inet);
  return ok;
}

bool RealLogin(const AnsiString& agent, const AnsiString& address, int port, const AnsiString& user,
               const AnsiString& password) {
  HINTERNET inet = InternetOpenA(agent.c_str(), INTERNET_OPEN_TYPE_DIRECT, nullptr, nullptr, 0);
  if (!inet) return false;
  HINTERNET conn = InternetConnectA(inet, address.c_str(), static_cast<INTERNET_PORT>(port), user.c_str(),
                                    password.c_str(), INTERNET_SERVICE_HTTP, 0, 0);
  if (conn) InternetCloseHandle(conn);
  InternetCloseHandle(inet);
  return conn != nullptr;
}

// Sets the proxy, first saving what was there so that it can be put back.
bool SetProxyOptions(const AnsiString& agent, const TProxyOptions& options) {
  // Saves only while no change of ours is in force. With an original O, setting A and then B saves
  // O once, and RemoveProxy returns to O, not to A. After a failed set the flag is still false, so
  // the next attempt queries afresh.
  if (!gProxySet) gSavedProxyValid = ProxySeams().Query && ProxySeams().Query(gSavedProxy);
  const bool ok = ProxySeams().Set && ProxySeams().Set(agent, options);
  if (ok) gProxySet = true;
  return ok;
}

}  // namespace

bool ProxyChanged() { return gProxySet; }

// Puts back the saved options, or default-constructed ones if the query before the change had
// failed. Both flags are cleared, so the next SetProxyOptions saves the state it finds then.
void RemoveProxy() {
  TProxyOptions restore;
  if (gSavedProxyValid) restore = gSavedProxy;
  if (ProxySeams().Set) ProxySeams().Set("", restore);
  gProxySet = false;
  gSavedProxyValid = false;
}

namespace {

// Switches the Explorer navigation sound by renaming its registry key: disabling moves ".Current"
// to "Old_Current", enabling moves it back. The registry offers no rename here, so the key is
// copied and then deleted.
void DisableNavigationSound(bool disable) {
  const AnsiString from = disable ? ".Current" : "Old_Current";
  const AnsiString to = disable ? "Old_Current" : ".Current";
  HKEY source = nullptr;
  // Without a source key there is nothing to move. A second disable therefore ends here, because
  // ".Current" is already gone, and the kept "Old_Current" is not overwritten.
  if (RegOpenKeyExA(HKEY_CURRENT_USER, (AnsiString(kSoundKey) + from).c_str(), 0, KEY_READ, &source) != ERROR_SUCCESS)
    return;
  RegCloseKey(source);
  HKEY parent = nullptr;
  const LONG opened = disable ? RegCreateKeyExA(HKEY_CURRENT_USER, kSoundKey, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr,
                                                &parent, nullptr)
                              : RegOpenKeyExA(HKEY_CURRENT_USER, kSoundKey, 0, KEY_ALL_ACCESS, &parent);
  if (opened != ERROR_SUCCESS) return;
  HKEY target = nullptr;
  if (RegCreateKeyExA(parent, to.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &target, nullptr) ==
      ERROR_SUCCESS) {
    // The source is deleted only after a complete copy; if copying fails, the user's sound setting
    // is still in its old place.
    if (RegCopyTreeA(parent, from.c_str(), target) == ERROR_SUCCESS) RegDeleteTreeA(parent, from.c_str());
    RegCloseKey(target);
  }
  RegCloseKey(parent);
}

// Recognizes the standard Windows dialog class and the browser's own dialog frame. If the class
// name cannot be read, the buffer stays empty and the answer is false.
bool IsDialogClass(HWND wnd) {
  char name[80] = {};
  GetClassNameA(wnd, name, sizeof(name));
  return std::strcmp(name, "#32770") == 0 || std::strcmp(name, "Internet Explorer_TridentDlgFrame") == 0;
}

AnsiString ReplaceAll(AnsiString text, const AnsiString& what, const AnsiString& with) {
  if (what.empty()) return text;
  // The search goes on behind the inserted text, so a replacement that contains the searched text
  // cannot loop. Replacing "a" by "aa" in "ba" finds position 1, gives "baa" and continues at 3,
  // the end.
  for (size_t at = text.find(what); at != AnsiString::npos; at = text.find(what, at + with.size()))
    text.replace(at, what.size(), with);
  return text;
}

AnsiString Upper(AnsiString s) {
  // The cast to unsigned char is needed because toupper is undefined for negative values, which
  // characters above 127 have where char is signed.
  for (auto& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return s;
}

}  // namespace

// True brings back the exception mask saved at unit start; false masks all floating-point
// exceptions, so that invalid operations give NaN or infinity instead of raising. The _MCW_EM mask
// leaves rounding and precision alone.
void TDisableErrors::SetfpExceptions(bool v) {
  // Masking every exception is what the x87 word 0x133F stands for.
  if (v)
    _control87(gSavedFpuWord, _MCW_EM);
  else
    _control87(_MCW_EM, _MCW_EM);
  fpExceptions_ = v;
}

TPrintOptions::TPrintOptions() : htmlHeader_(new TStringList), margins_(new TMargins) {
  htmlHeader_->Add("<HTML></HTML>");
}

TPrintOptions::~TPrintOptions() {
  delete htmlHeader_;
  delete margins_;
}

// The table is indexed by the enumerator's position, so its order must follow TIEPopupMenuItem:
// the item with value 2 gives 2263. It has 17 entries and no range check, so a new enumerator
// needs an entry here as well.
UINT PopupMenuItemCommand(TIEPopupMenuItem item) {
  static const UINT commands[] = {2282, 2283, 2263, 2264, 2265, 2278, 31, 26, 2266,
                                  2261, 2292, 2300, 2139, 28,   27,   2137, 2136};
  return commands[item];
}

// A changeable copy of the defaults, made on first use. SetProxyOptions, RemoveProxy and
// ApplyProxy go through it and test each function for being assigned, so a replaced or emptied
// entry takes effect at once.
TProxySeams& ProxySeams() {
  static TProxySeams seams = DefaultProxySeams();
  return seams;
}

const TProxySeams& DefaultProxySeams() {
  static const TProxySeams seams{RealQueryProxy, RealSetProxy, RealLogin};
  return seams;
}

// Registers the pair of functions that frame the unit's life. The first records the floating-point
// word before any component can change it; the second undoes the process-wide changes that are
// still in force.
void RegisterWebHostUnit() {
  RegisterUnit(
      "WebHost", urOle,
      [] {
        gSavedFpuWord = CurrentFpuWord();
        gProxySet = gSoundDisabled = false;
        gOleStarted = OleInitialize(nullptr) == S_OK;
      },
      [] {
        // Restores only what this program changed: proxy and sound are left alone unless their
        // flags are set. OLE is shut down last, and only if the start function's OleInitialize
        // answered S_OK.
        if (gProxySet) RemoveProxy();
        if (gSoundDisabled) DisableNavigationSound(false);
        gSoundDisabled = false;
        _control87(gSavedFpuWord, _MCW_EM);
        if (gOleStarted) OleUninitialize();
        gOleStarted = false;
      });
}

// The protocol stub: it keeps what Start is given and otherwise leaves
// every request to the default protocol handler.
class TWebHostProtocol : public TComObject<TWebHostProtocol, IInternetProtocol> {
 public:
  // Both pointers hold a reference of their own, taken and released in Keep; they are null before
  // Start and after Forget.
  IInternetProtocolSink* Sink = nullptr;
  IInternetBindInfo* BindInfo = nullptr;

  STDMETHODIMP QueryInterface(REFIID iid, void** out) override {
    if (!out) return E_POINTER;
    if (iid == IID_IUnknown || iid == IID_IInternetProtocolRoot || iid == IID_IInternetProtocol) {
      *out = static_cast<IInternetProtocol*>(this);
      AddRef();
      return S_OK;
    }
    *out = nullptr;
    return E_NOINTERFACE;
  }
  // Drops what was kept (the component goes; the stub may live on in a caller).
  void Forget() { Keep(nullptr, nullptr); }

  // Keeps sink and bind info, lets the caller's IHttpNegotiate see the start of the transaction,
  // and then declines the request. INET_E_DEFAULT_ACTION is what makes the default handler take
  // over.
  STDMETHODIMP Start(LPCWSTR url, IInternetProtocolSink* sink, IInternetBindInfo* bindInfo, DWORD, HANDLE_PTR) override {
    Keep(sink, bindInfo);
    IServiceProvider* services = nullptr;
    if (sink && SUCCEEDED(sink->QueryInterface(IID_IServiceProvider, reinterpret_cast<void**>(&services))) &&
        services) {
      IHttpNegotiate* negotiate = nullptr;
      if (SUCCEEDED(services->QueryService(IID_IHttpNegotiate, IID_IHttpNegotiate,
                                           reinterpret_cast<void**>(&negotiate))) &&
          negotiate) {
        LPWSTR additional = nullptr;
        negotiate->BeginningTransaction(url, nullptr, 0, &additional);
        // Headers the negotiation adds are the caller's to free: nothing
        // is sent by this stub.
        if (additional) CoTaskMemFree(additional);
        negotiate->Release();
      }
      services->Release();
    }
    return INET_E_DEFAULT_ACTION;
  }
  STDMETHODIMP Continue(PROTOCOLDATA*) override { return S_OK; }
  STDMETHODIMP Abort(HRESULT, DWORD) override { return E_NOTIMPL; }
  STDMETHODIMP Terminate(DWORD) override { return S_OK; }
  STDMETHODIMP Suspend() override { return E_NOTIMPL; }
  STDMETHODIMP Resume() override { return E_NOTIMPL; }
  STDMETHODIMP Read(void*, ULONG, ULONG* read) override {
    if (read) *read = 0;
    return S_OK;
  }
  STDMETHODIMP Seek(LARGE_INTEGER, DWORD, ULARGE_INTEGER*) override { return E_NOTIMPL; }
  STDMETHODIMP LockRequest(DWORD) override { return S_OK; }
  STDMETHODIMP UnlockRequest() override { return S_OK; }

 private:
  virtual ~TWebHostProtocol() { Forget(); }  // only Release frees it
  friend TComObject;
  // New references are taken before the old ones are released. If Start is called again with the
  // same sink, releasing first could destroy the object that is about to be stored.
  void Keep(IInternetProtocolSink* sink, IInternetBindInfo* bindInfo) {
    if (sink) sink->AddRef();
    if (bindInfo) bindInfo->AddRef();
    if (Sink) Sink->Release();
    if (BindInfo) BindInfo->Release();
    Sink = sink;
    BindInfo = bindInfo;
  }
};

// Answers the protocol interfaces from the stub and leaves the others to the base class. The
// stub's QueryInterface adds the reference the caller must release.
HRESULT TWebHost::QuerySiteInterface(REFIID iid, void** out) {
  if (!out) return E_POINTER;
  if (iid == IID_IInternetProtocolRoot || iid == IID_IInternetProtocol) return protocol_->QueryInterface(iid, out);
  return TCustomWebHost::QuerySiteInterface(iid, out);
}

// Borrowed pointers: no reference is added, and the next Start or Forget may release the object
// behind them.
IInternetProtocolSink* TWebHost::ProtocolSink() const { return protocol_->Sink; }
IInternetBindInfo* TWebHost::ProtocolBindInfo() const { return protocol_->BindInfo; }

TWebHost::TWebHost(TComponent* owner)
    : TCustomWebHost(owner),
      htmlCode_(new TStringList),
      proxySettings_(new TProxySettings),
      dialogBoxes_(new TDialogBoxes),
      disableErrors_(new TDisableErrors),
      visualEffects_(new TVisualEffects),
      printOptions_(new TPrintOptions),
      protocol_(new TWebHostProtocol) {
  const OSVERSIONINFOEXA v = Seams().OSVersion();
  // True from Windows XP SP2 on: 5.1 with service pack 2, 5.2 and 6.0 pass, while 5.0 and 5.1 with
  // service pack 1 do not. Window moves are emulated in WndProc only where this is false.
  isXPSP2_ = v.dwMajorVersion > 5 || (v.dwMajorVersion == 5 && v.dwMinorVersion > 1) ||
             (v.dwMajorVersion == 5 && v.dwMinorVersion == 1 && v.wServicePackMajor >= 2);
  emulateWindowMoves_ = !isXPSP2_;
  htmlCode_->OnChange = TNotifyEvent(this, &TWebHost::HTMLCodeChanged);
  UserAgentProvider = TUserAgentProvider(this, &TWebHost::GetInternalUserAgent);
  ViewWindowHook = [this] { SubclassChildren(); };
  AddInstance();
}

TWebHost::~TWebHost() {
  // Detached first, so that no change of the list during destruction can start a navigation or a
  // page load.
  htmlCode_->OnChange = nullptr;
  if (visualEffects_->TextSize != 2 && Control()) SetZoom(2);
  RemoveRegistryUserAgent();
  UnhookOwner();
  // The subclassed windows carry a pointer to this object as a window property, and the owner's
  // procedure is bound to it too; both must be undone while the object still exists.
  RestoreChildren();
  RemoveInstance();
  delete printOptions_;
  delete dialogBoxes_;
  delete disableErrors_;
  delete proxySettings_;
  delete htmlCode_;
  delete visualEffects_;
  // A caller that got the stub from QuerySiteInterface may keep it alive after our Release. Forget
  // drops the sink and bind info now instead of at that later time.
  protocol_->Forget();
  protocol_->Release();
}

// Applies the settings that had to wait until the component's properties were read. HookOwner may
// find the owner without a window here; runTimeLoaded_ lets CreateWnd try again later.
void TWebHost::Loaded() {
  TCustomWebHost::Loaded();
  enableMessageHandler_ = true;
  if (disableErrors_->ScriptErrorsSuppressed) SetScriptErrorAction(eaContinue);
  RestoreChildren();
  runTimeLoaded_ = true;
  HookOwner();
  if (proxySettings_->AutoLoadProxy) ApplyProxy();
  if (visualEffects_->DisableSounds) {
    DisableNavigationSound(true);
    // Marks the sound for being put back by the unit's finish function.
    gSoundDisabled = true;
  }
}

void TWebHost::NavigateTo(const AnsiString& text) {
  if (DirectoryExists(text)) {
    TOleVariant url(AnsiString("file:///") + text);
    VARIANT args[5];
    for (auto& a : args) VariantInit(&a);
    // The URL is the first parameter and so sits in the last slot; the four optional ones stay
    // empty. The slot is a plain copy of the variant, so url keeps ownership, must outlive the
    // call, and args must not be cleared.
    args[4] = url.Value();  // arguments go last to first
    BrowserInvoke(webdisp::Navigate, DISPATCH_METHOD, args, 5, nullptr);
    return;
  }
  if (Trim(text).empty()) return;
  TOleVariant url(WidePathOf(text));  // a file named outside the code page too
  VARIANT args[5];
  for (auto& a : args) {
    VariantInit(&a);
    a.vt = VT_I4;
    a.lVal = 0;
  }
  args[4] = url.Value();
  BrowserInvoke(webdisp::Navigate2, DISPATCH_METHOD, args, 5, nullptr);
}

// Repeated values are dropped here. WndProc also updates visibleFlag_ from CM_VISIBLECHANGED, so
// the flag follows changes that do not come through this method.
void TWebHost::SetVisible(bool value) {
  if (value == visibleFlag_) return;
  visibleFlag_ = value;
  TCustomWebHost::SetVisible(value);
}

// Reads the browser's ready state late-bound. A failed call or a value that does not convert to a
// number counts as complete, otherwise WaitWhileBusy could wait on a browser that cannot answer.
bool TWebHost::PageComplete() {
  TOleVariant state;
  if (FAILED(BrowserInvoke(webdisp::ReadyState, DISPATCH_PROPERTYGET, nullptr, 0, &state.Value())))
    return true;  // nothing that could complete: nothing to wait for
  VARIANT v;
  VariantInit(&v);
  if (FAILED(VariantChangeType(&v, &state.Value(), 0, VT_I4))) return true;
  return v.lVal == READYSTATE_COMPLETE;
}

// Keeps the program responsive until the page is complete. It may also end by the handler's
// cancel, the timeout, program end or user input, so a return does not prove that the page is
// loaded. A timeOut of 0 sets no limit.
void TWebHost::WaitWhileBusy(DWORD timeOut) {
  if (!HandleAllocated()) return;
  const DWORD start = Seams().TickCount();
  while (!PageComplete()) {
    bool cancel = false;
    if (OnBusyWait) OnBusyWait(this, start, timeOut, cancel);
    if (cancel) break;
    if (timeOut != 0 && Seams().TickCount() - start > timeOut) break;
    // A program on its way out must not sit in a page that never completes.
    if (Application && Application->Terminated()) break;
    // The user acts (a key, a click, the wheel): the wait ends, and what the
    // user did runs after the caller's own steps, never in the middle of
    // them. A pointer merely passing over the window is no act: the wait
    // goes on and the moves are handled after it.
    if (UserInputWaiting()) break;
    if (!ProcessMessagesButInput()) break;
    Sleep(1);
  }
}

// The high word of GetQueueStatus names the kinds of input now in the queue, whereas the low word
// would only tell what arrived since the last check. Mouse moves are left out of the mask.
bool TWebHost::UserInputWaiting() { return HIWORD(GetQueueStatus(QS_KEY | QS_MOUSEBUTTON)) != 0; }

bool TWebHost::ProcessMessagesButInput() {
  // The browser's own messages (posted, sent, timers) and the paints run;
  // keys and mouse stay in the queue.
  MSG msg;
  bool wide = false;
  while (TakeMessage(msg, PM_REMOVE | PM_QS_SENDMESSAGE | PM_QS_POSTMESSAGE | PM_QS_PAINT, wide)) {
    if (msg.message == WM_QUIT) {
      // As the application's own loop takes it.
      if (Application)
        Application->SetTerminated(true);
      else
        PostQuitMessage(static_cast<int>(msg.wParam));
      // False makes WaitWhileBusy stop. WM_QUIT has been removed from the queue by now, which is
      // why it is passed on through the application or posted again first.
      return false;
    }
    TranslateMessage(&msg);
    DispatchTakenMessage(msg, wide);
  }
  return true;
}

// The wait can end early, for instance when the user presses a key, so callers cannot rely on the
// blank page being there on return.
void TWebHost::ClearToBlank() {
  NavigateTo("about:blank");
  WaitWhileBusy(BlankPageTimeout);
}

// A null value empties the list.
void TWebHost::SetHTMLCode(TStrings* value) { htmlCode_->SetText(value ? value->Text() : AnsiString()); }

void TWebHost::HTMLCodeChanged(TObject*) {
  if (htmlCode_->Count() == 1) {
    const AnsiString line = htmlCode_->Strings(0);
    AnsiString head = line.substr(0, 4);
    for (auto& c : head) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    if (head == "http" || head == "www." || head == "ftp:" || head == "file") {
      NavigateTo(line);
      return;
    }
  }
  LoadHTMLStrings(htmlCode_);
}

// Answers 0 for success and 1 for failure. Exceptions end here too, so callers must look at the
// result.
int TWebHost::LoadHTMLStrings(TStrings* strings) {
  try {
    TMemoryStream stream;
    strings->SaveToStream(&stream);
    return LoadHTMLStream(&stream) == S_OK ? 0 : 1;
  } catch (...) {
    return 1;
  }
}

// Loads the stream into the browser's document. If there is no document yet, a blank page is
// requested once to create one; if there is still none, the answer is E_UNEXPECTED. The whole
// stream is read from its start, whatever its position was.
HRESULT TWebHost::LoadHTMLStream(TStream* stream) {
  IDispatch* doc = Document();
  if (!doc) {
    TOleVariant blank(AnsiString("about:blank"));
    VARIANT args[5];
    for (auto& a : args) VariantInit(&a);
    args[4] = blank.Value();
    BrowserInvoke(webdisp::Navigate, DISPATCH_METHOD, args, 5, nullptr);
    doc = Document();
  }
  if (!doc) return E_UNEXPECTED;
  // The document reads a copy of the stream's bytes; the stream stays the caller's.
  stream->SetPosition(0);
  std::vector<char> bytes(static_cast<size_t>(stream->Size()));
  if (!bytes.empty()) stream->Read(bytes.data(), static_cast<int64_t>(bytes.size()));
  HRESULT hr = E_UNEXPECTED;
  IPersistStreamInit* persist = nullptr;
  if (SUCCEEDED(doc->QueryInterface(IID_IPersistStreamInit, reinterpret_cast<void**>(&persist))) && persist) {
    // The extra byte keeps the size above zero for an empty stream, since a movable block of 0
    // bytes could not be locked for use.
    HGLOBAL mem = GlobalAlloc(GMEM_MOVEABLE, bytes.size() + 1);
    IStream* istream = nullptr;
    if (mem) {
      void* p = GlobalLock(mem);
      if (!bytes.empty()) std::memcpy(p, bytes.data(), bytes.size());
      GlobalUnlock(mem);
      // TRUE gives the memory to the new stream, which frees it with its last release. Only when
      // no stream was created does it remain ours to free.
      if (FAILED(CreateStreamOnHGlobal(mem, TRUE, &istream))) GlobalFree(mem);
    }
    if (istream) {
      ULARGE_INTEGER size;
      size.QuadPart = bytes.size();
      // A stream made from a memory block takes the block's size, which is at least one byte too
      // long. For 100 bytes the block has 101 or more, and this cuts the stream back to 100.
      istream->SetSize(size);
      persist->InitNew();
      hr = persist->Load(istream);
      istream->Release();
    }
    persist->Release();
  }
  doc->Release();
  return hr;
}

void TWebHost::SetUserAgent(const AnsiString& v) {
  if (v == userAgent_) return;
  userAgent_ = v;
  ApplyUserAgent();
}

void TWebHost::SetUserAgentMode(TUserAgentMode v) {
  if (v == userAgentMode_) return;
  userAgentMode_ = v;
  ApplyUserAgent();
}

// Assigned to UserAgentProvider in the constructor. False means that this component has no agent
// of its own to announce, either because of the mode or because the text is empty.
bool TWebHost::GetInternalUserAgent(AnsiString& agent) {
  if (userAgentMode_ != uaInternal || userAgent_.empty()) return false;
  agent = userAgent_;
  return true;
}

// Brings the browser or the registry in line with mode and text; both setters end here. The
// registry value of an earlier mode is removed before an internal agent is announced, so the two
// do not add up.
void TWebHost::ApplyUserAgent() {
  switch (userAgentMode_) {
    case uaDefault:
      RemoveRegistryUserAgent();
      break;
    case uaInternal:
      if (userAgent_ != internalUserAgentText_) {
        RemoveRegistryUserAgent();
        if (auto* control = static_cast<IOleControl*>(QueryControl(IID_IOleControl))) {
          // Recorded only when the control was reached. Without a control the texts still differ,
          // so a later call tries again.
          internalUserAgentText_ = userAgent_;
          control->OnAmbientPropertyChange(webdisp::AmbientUserAgent);
          control->Release();
        }
      }
      break;
    case uaRegistry:
      if (userAgent_ != registryUserAgentText_) {
        RemoveRegistryUserAgent();
        registryUserAgentText_ = AnsiString(kAgentBase) + "(" + userAgent_ + ")";
        TRegistry reg;
        reg.SetRootKey(HKEY_CURRENT_USER);
        if (reg.OpenKey(kPostPlatformKey, true)) {
          reg.WriteString(registryUserAgentText_, "");
          reg.CloseKey();
          // Set only after the key could be opened; RemoveRegistryUserAgent does nothing without
          // it.
          registryUserAgentWritten_ = true;
        }
      }
      break;
  }
}

void TWebHost::RemoveRegistryUserAgent() {
  if (registryUserAgentText_.empty() || !registryUserAgentWritten_) return;
  // Only the value this program wrote goes: the key and the values other
  // programs keep there stay as they are.
  TRegistry reg;
  reg.SetRootKey(HKEY_CURRENT_USER);
  if (reg.OpenKey(kPostPlatformKey, false)) {
    reg.DeleteValue(registryUserAgentText_);
    reg.CloseKey();
  }
  registryUserAgentText_.clear();
  registryUserAgentWritten_ = false;
}

// Builds the proxy options from the settings and hands them to SetProxyOptions, which saves the
// old ones. With a user name set, a missing or failed login step leaves the current proxy
// unchanged.
void TWebHost::ApplyProxy() {
  const TProxySettings& p = *proxySettings_;
  TProxyOptions options;
  options.Flags = PROXY_TYPE_DIRECT | PROXY_TYPE_PROXY;
  // WinINet's marker for reaching local host names without the proxy.
  options.Bypass = "<local>";
  if (!p.UserName.empty()) {
    if (!ProxySeams().Login || !ProxySeams().Login(p.UserAgent, p.Address, p.Port, p.UserName, p.Password)) return;
    options.Server = p.Address;
  } else {
    // Address and port are joined, so "proxy" and 8080 give "proxy:8080".
    options.Server = p.Address + ":" + IntToStr(p.Port);
  }
  SetProxyOptions(p.UserAgent, options);
}

// Tells whether this browser opened the dialog: its owner is our window or one inside it, or it is
// a browser dialog frame owned by our form. Without a window of our own the answer is false.
bool TWebHost::IsBrowserDialog(HWND wnd) {
  if (!wnd || !HandleAllocated()) return false;
  HWND owner = GetWindow(wnd, GW_OWNER);
  if (owner && (owner == Handle() || IsChild(Handle(), owner))) return true;
  // The browser's own dialog frames name the form as owner: Windows gives a
  // dialog the top-level window of the child that opened it.
  char name[80] = {};
  GetClassNameA(wnd, name, sizeof(name));
  if (std::strcmp(name, "Internet Explorer_TridentDlgFrame") != 0) return false;
  TCustomForm* form = GetParentForm(this);
  return form && form->HandleAllocated() && owner == form->Handle();
}

// Puts OwnerWindowProc in front of the owner's window procedure. It needs an owner that is a
// window control with an existing handle; otherwise nothing changes and CreateWnd may try again.
void TWebHost::HookOwner() {
  if (gOwnerHooked) return;
  auto* owner = dynamic_cast<TWinControl*>(Owner());
  if (!owner || !owner->HandleAllocated()) return;
  hookedOwner_ = owner;
  savedOwnerProc_ = owner->WindowProc();
  owner->SetWindowProc(TWndMethod(this, &TWebHost::OwnerWindowProc));
  gOwnerHooked = true;
}

void TWebHost::CreateWnd() {
  TCustomWebHost::CreateWnd();
  if (runTimeLoaded_ && !hookedOwner_) HookOwner();
}

// Only the instance that holds the hook gets past the first line, so another instance's destructor
// cannot clear the shared flag.
void TWebHost::UnhookOwner() {
  if (!hookedOwner_) return;
  if (hookedOwner_->HandleAllocated()) hookedOwner_->SetWindowProc(savedOwnerProc_);
  hookedOwner_ = nullptr;
  savedOwnerProc_ = nullptr;
  gOwnerHooked = false;
}

void TWebHost::OwnerWindowProc(TMessage& msg) {
  // Dialogs are dealt with before the owner's saved procedure sees the message, which is then
  // passed on in either case.
  if (msg.Msg == WM_ACTIVATE) HandleNewDialog(msg.WParam, msg.LParam);
  if (savedOwnerProc_) savedOwnerProc_(msg);
}

// A dialog that opens takes the activation from the owner, so the owner's WM_ACTIVATE with
// WA_INACTIVE carries the dialog's handle in lParam. That is the moment to close, relabel or
// suppress it.
void TWebHost::HandleNewDialog(WPARAM wParam, LPARAM lParam) {
  if (LOWORD(wParam) != WA_INACTIVE) return;
  HWND wnd = reinterpret_cast<HWND>(lParam);
  if (!wnd || !IsDialogClass(wnd)) return;
  // Only what the browser opened: another part of the program (the zip
  // engine's error boxes) must keep its dialogs as they are.
  if (!IsBrowserDialog(wnd)) return;
  char name[80] = {};
  GetClassNameA(wnd, name, sizeof(name));
  const int styleEx = std::abs(static_cast<int>(GetWindowLongA(wnd, GWL_EXSTYLE)));
  // The handler gets the caption and the DisableAll setting themselves, not copies made here, so
  // it runs before both are used below.
  if (OnShowDialog) OnShowDialog(this, wnd, styleEx, dialogBoxes_->NewCaption, dialogBoxes_->DisableAll);
  if (dialogBoxes_->DisableAll) SendMessageA(wnd, WM_CLOSE, 0, 0);
  // The handler or WM_CLOSE may already have destroyed the dialog; the steps below need a live
  // window.
  if (!IsWindow(wnd)) return;
  if (dialogBoxes_->ReplaceIcon && Application && Application->Icon())
    SendMessageA(wnd, WM_SETICON, ICON_SMALL, reinterpret_cast<LPARAM>(Application->Icon()->Handle()));
  AnsiString text = name;
  if (dialogBoxes_->ReplaceCaption) {
    char caption[512] = {};
    GetWindowTextA(wnd, caption, sizeof(caption));
    // With NewCaption "Viewer", "Microsoft Internet Explorer" first becomes "Internet Explorer"
    // and then "Viewer". The vendor prefix goes first, or it would be left standing before the new
    // name.
    text = ReplaceAll(caption, "Microsoft ", "");
    text = ReplaceAll(text, "Internet Explorer", WideToAnsi(dialogBoxes_->NewCaption));
    SetWindowTextA(wnd, text.c_str());
  }
  if (disableErrors_->ScriptErrorsSuppressed) {
    const AnsiString upper = Upper(text);
    if (upper.find("SCRIPT") != AnsiString::npos) {
      PostMessageA(wnd, WM_LBUTTONDOWN, 0, 0);
      PostMessageA(wnd, WM_LBUTTONUP, 0, 0);
      SendMessageA(wnd, WM_CLOSE, 0, 0);
      if (Application) Application->ProcessMessages();
    } else if (upper.find("ERROR") != AnsiString::npos || styleEx == 0x00410101) {
      DestroyWindow(wnd);
    }
  }
}

namespace {
const char kChildProp[] = "KelnorWebHostChild";
}

void TWebHost::Subclass(TChildRecord& record, HWND wnd) {
  record.Wnd = wnd;
  // The property must be there before the procedure is exchanged: ChildWindowProc finds its host
  // through it and treats a window without it as a foreign one.
  SetPropA(wnd, kChildProp, this);
  record.Previous = reinterpret_cast<WNDPROC>(
      SetWindowLongPtrA(wnd, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&TWebHost::ChildWindowProc)));
}

// Gives the subclassed windows their own procedures back and empties all three records, so that
// SubclassChildren can start anew. The browser destroys its windows on its own, hence the IsWindow
// test.
void TWebHost::RestoreChildren() {
  for (TChildRecord* r : {&folderView_, &firstChild_, &secondChild_}) {
    if (r->Wnd && IsWindow(r->Wnd) && r->Previous) {
      SetWindowLongPtrA(r->Wnd, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(r->Previous));
      RemovePropA(r->Wnd, kChildProp);
    }
    *r = TChildRecord{};
  }
}

// Called through ViewWindowHook when the view window exists. A folder listing shows as a list
// view, which is taken alone; for a page the first child and that window's first child are taken.
// Records in use are not subclassed again.
void TWebHost::SubclassChildren() {
  if (!HandleAllocated()) return;
  if (!folderView_.Wnd) {
    if (HWND list = FindChildWindow("SysListView32")) {
      Subclass(folderView_, list);
      return;
    }
  }
  if (firstChild_.Wnd || secondChild_.Wnd) return;
  HWND first = GetWindow(Handle(), GW_CHILD);
  if (!first) return;
  Subclass(firstChild_, first);
  if (HWND second = GetWindow(first, GW_CHILD)) Subclass(secondChild_, second);
}

LRESULT CALLBACK TWebHost::ChildWindowProc(HWND wnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  auto* host = static_cast<TWebHost*>(GetPropA(wnd, kChildProp));
  if (!host) return DefWindowProcA(wnd, msg, wParam, lParam);
  WNDPROC previous = nullptr;
  // The procedure is copied before the call, because messages handled inside it may empty the
  // records through RestoreChildren.
  for (TChildRecord* r : {&host->folderView_, &host->firstChild_, &host->secondChild_})
    if (r->Wnd == wnd) previous = r->Previous;
  const LRESULT result = previous ? CallWindowProcA(previous, wnd, msg, wParam, lParam)
                                  : DefWindowProcA(wnd, msg, wParam, lParam);
  try {
    if (msg == WM_DESTROY) {
      // One destroyed child releases all three, after the window's own procedure has seen
      // WM_DESTROY.
      host->RestoreChildren();
    } else if (msg == WM_SETFOCUS) {
      TCustomForm* form = GetParentForm(host);
      if (form && host->CanFocus()) {
        // A click into the page focuses a browser window that the form does not know, so the host
        // is made the active control here. A folder listing is not a document and skips the UI
        // activation.
        form->SetActiveControl(host);
        if (wnd != host->folderView_.Wnd) host->UIActivateDocument();
      }
    }
  } catch (...) {
    // No exception may leave a window procedure into Windows code, so it is reported here.
    if (Application) Application->HandleException(host);
  }
  return result;
}

void TWebHost::SetFocus() {
  if (CanFocus()) TCustomWebHost::SetFocus();
}

// The base answer comes first and what it filled in stays. Only pointers still null get the
// component's own style sheet and namespace, as task memory that the browser frees.
HRESULT TWebHost::GetHostInfo(DOCHOSTUIINFO* info) {
  const HRESULT hr = TCustomWebHost::GetHostInfo(info);
  if (!info->pchHostCss && !hostCSS_.empty()) info->pchHostCss = TaskMemCopy(AnsiToWide(hostCSS_));
  if (!info->pchHostNS && !hostNS_.empty()) info->pchHostNS = TaskMemCopy(AnsiToWide(hostNS_));
  return hr;
}

// Must also be true for disabled items alone, without an event handler.
bool TWebHost::HasPopupMenuFilter() { return TCustomWebHost::HasPopupMenuFilter() || !disabledItems_.empty(); }

void TWebHost::FilterPopupMenu(DWORD id, HMENU menu, IDispatch* context) {
  TCustomWebHost::FilterPopupMenu(id, menu, context);
  // Removed by command identifier, after the base filter has run. A menu without that command is
  // simply left as it is.
  for (auto item : disabledItems_) DeleteMenu(menu, PopupMenuItemCommand(item), MF_BYCOMMAND);
}

void TWebHost::WndProc(TMessage& msg) {
  bool skip = false;
  if (msg.Msg == WM_CLOSE && OnCloseQuery) {
    bool canClose = true;
    OnCloseQuery(this, canClose);
    // A refused close skips just the inherited handling; OnMessage below still sees the message.
    skip = !canClose;
  }
  if (!skip) TCustomWebHost::WndProc(msg);
  if (msg.Msg == CM_VISIBLECHANGED) {
    visibleFlag_ = msg.WParam == 1;
    if (OnVisible) OnVisible(this, visibleFlag_ ? 0xFFFF : 0);
  }
  // With the result at 0, Enter reaches the OnMessage handler below as not handled.
  if (enableMessageHandler_ && msg.Msg == CN_KEYDOWN && msg.WParam == VK_RETURN) msg.Result = 0;
  if (OnMessage) {
    // Only the low byte counts as handled. Once a handler is assigned, the result is reduced to 1
    // or 0, so values that carry more must be set after this block, as WM_GETDLGCODE does.
    bool handled = (msg.Result & 0xFF) != 0;
    OnMessage(this, msg, handled);
    msg.Result = handled ? 1 : 0;
  }
  switch (msg.Msg) {
    case WM_SIZE:
      emulateWindowMoves_ = !isXPSP2_;
      break;
    case WM_WINDOWPOSCHANGING:
      if (emulateWindowMoves_) {
        auto* pos = reinterpret_cast<WINDOWPOS*>(msg.LParam);
        // Takes requests in which at least one of move and size is already excluded. A pure move
        // comes with SWP_NOSIZE (1); adding SWP_NOMOVE (2) gives 3, so the window stays put and
        // OnMove receives the wanted position. A pure resize goes the same way to OnResize.
        if (pos && (pos->flags & (SWP_NOSIZE | SWP_NOMOVE))) {
          if (!(pos->flags & SWP_NOMOVE)) {
            pos->flags |= SWP_NOMOVE;
            if (OnMove) OnMove(this, pos->x, pos->y);
          }
          if (!(pos->flags & SWP_NOSIZE)) {
            pos->flags |= SWP_NOSIZE;
            if (OnResize) OnResize(this, pos->cx, pos->cy);
          }
        }
      }
      break;
    case WM_GETDLGCODE:
      msg.Result = 0x80;
      break;
    case WM_USER + 33: {
      TCustomForm* form = GetParentForm(this);
      // Time has passed since ApplicationActivated posted this message, so the form's active
      // control and the ability to take focus are checked again.
      if (form && dynamic_cast<TWebHost*>(form->ActiveControl()) && CanFocus()) {
        form->SetActiveControl(this);
        UIActivateDocument();
      }
      break;
    }
    default:
      break;
  }
}

}  // namespace kelnor
