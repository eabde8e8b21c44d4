/*
 * Hosts the web browser control on a form and turns what the browser asks of its host into
 * component settings and events. Browser calls arrive at TWebHostSite or TWebHostDropTarget, which
 * check their link to the component and pass on to its methods or handlers. The other way, the
 * component drives the control through BrowserInvoke and ExecDocumentCommand. Option setters store
 * flag words that the browser reads back through AmbientInvoke and GetHostInfo. DestroyWnd can
 * park the live window and CreateWnd takes it back, so the page survives a window change. The
 * destructor cuts both links before the browser is closed.
 */
#include "browser/CustomWebHost.h"

#include <downloadmgr.h>
#include <exdisp.h>
#include <servprov.h>
#include <shobjidl.h>
#include <urlmon.h>

#include <cstring>

#include "framework/base/ComObject.h"
#include "framework/base/Files.h"
#include "framework/ole/OleAuto.h"
#include "framework/ui/Forms.h"
#include "framework/ui/Menus.h"

namespace kelnor {

KELNOR_IMPLEMENT(TCustomWebHost, TOleContainer)

namespace {

// Command groups the browser sends to its host.
const GUID kCGID_Explorer = {0x000214D0, 0x0000, 0x0000, {0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46}};
const GUID kCGID_DocHostCommandHandler = {0xF38BC242, 0xB950, 0x11D1, {0x89, 0x18, 0x00, 0xC0, 0x4F, 0xC2, 0xC8, 0x36}};
const IID kIID_IDocHostUIHandler = {0xbd3f23c0, 0xd43e, 0x11cf, {0x89, 0x3b, 0x00, 0xaa, 0x00, 0xbd, 0xce, 0x1a}};
const IID kIID_IDocHostUIHandler2 = {0x3050f6d0, 0x98b5, 0x11cf, {0xbb, 0x82, 0x00, 0xaa, 0x00, 0xbd, 0xce, 0x0b}};
const IID kIID_IDocHostShowUI = {0xc4d244b0, 0xd43e, 0x11cf, {0x89, 0x3b, 0x00, 0xaa, 0x00, 0xbd, 0xce, 0x1a}};
const IID kIID_IProtectFocus = {0xd81f90a3, 0x8156, 0x44f7, {0xad, 0x28, 0x5a, 0xbb, 0x87, 0x00, 0x32, 0x74}};
const IID kIID_INewWindowManager = {0xd2bc4c84, 0x3f72, 0x4a52, {0xa6, 0x04, 0x7b, 0xcb, 0xf3, 0x98, 0x2c, 0xbb}};
const IID kIID_IDownloadManager = {0x988934a4, 0x064b, 0x11d3, {0xbb, 0x80, 0x00, 0x10, 0x4b, 0x35, 0xe7, 0xf9}};
const IID kIID_IAuthenticate = {0x79eac9d0, 0xbaf9, 0x11ce, {0x8c, 0x82, 0x00, 0xaa, 0x00, 0x4b, 0xa9, 0x0b}};

const GUID kCGID_ShellDocView = {0x000214D1, 0x0000, 0x0000, {0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46}};
const IID kIID_IZoomEvents = {0x41b68150, 0x904c, 0x4e17, {0xa0, 0xba, 0xa4, 0x38, 0x18, 0x2e, 0x35, 0x9d}};
const IID kIID_IHostBehaviorInit = {0x3050f842, 0x98b5, 0x11cf, {0xbb, 0x82, 0x00, 0xaa, 0x00, 0xbd, 0xce, 0x0b}};
const IID kIID_IHTMLOMWindowServices = {0x3050f5fc, 0x98b5, 0x11cf, {0xbb, 0x82, 0x00, 0xaa, 0x00, 0xbd, 0xce, 0x0b}};

// The behaviour-namespace initialiser, declared here to spare the whole
// document object model's header.
struct IHostBehaviorInitDecl : public IUnknown {
  // The browser calls through the vtable slot, so this method must stay the first one after the
  // three of IUnknown, with the same signature and calling convention.
  virtual HRESULT STDMETHODCALLTYPE PopulateNamespaceTable() = 0;
};

constexpr HRESULT kCmdNotSupported = static_cast<HRESULT>(0x80040100);  // OLECMDERR_E_NOTSUPPORTED

// Runs a host answer; an exception becomes E_FAIL after the application saw it.
template <class F>
HRESULT Guarded(F f) {
  // The caller is the browser, and a C++ exception must not unwind through its frames across the
  // COM boundary. Host methods that run handlers therefore put their work in here.
  try {
    return f();
  } catch (...) {
    if (Application) Application->HandleException(nullptr);
    return E_FAIL;
  }
}

// Handle of the module whose menu resources ShowBrowserContextMenu uses. It is filled on the first
// call that finds the module and kept for later calls; null means the next call tries again.
HMODULE gContextMenuModule = nullptr;

}  // namespace

// Turns an option's position in its enumeration into a bit of the download flag word. The table
// must keep the order of the enumeration, and the index is not checked, so the option must lie in
// 0 to 18. The bits are not one run: position 14 gives 0x40000 and position 15 jumps to
// 0x10000000, so a shift could not replace the table.
DWORD DownloadControlFlag(TDownloadControlOption option) {
  static const DWORD flags[] = {0x10,    0x20,    0x40,    0x80,       0x100,      0x200,      0x400,
                                0x800,   0x1000,  0x2000,  0x4000,     0x8000,     0x10000,    0x20000,
                                0x40000, 0x10000000, 0x20000000, 0x40000000, 0x80000000};
  return flags[option];
}

// The same mapping for the user interface flags, with valid positions 0 to 28. Bit 0x8000 is left
// out: position 14 gives 0x4000 and position 15 gives 0x10000, so from there on the position no
// longer equals the bit number.
DWORD UserInterfaceFlag(TUserInterfaceOption option) {
  static const DWORD flags[] = {0x1,      0x2,       0x4,       0x8,       0x10,      0x20,      0x40,     0x80,
                                0x100,    0x200,     0x400,     0x800,     0x1000,    0x2000,    0x4000,   0x10000,
                                0x20000,  0x40000,   0x80000,   0x100000,  0x200000,  0x400000,  0x800000, 0x1000000,
                                0x2000000, 0x4000000, 0x8000000, 0x10000000, 0x20000000};
  return flags[option];
}

// Copies a text into memory from the COM task allocator, because the browser that receives it
// frees it with CoTaskMemFree. Empty text and a failed allocation both give null. The size counts
// the terminator: "ab" takes 3 characters, 6 bytes on Windows.
wchar_t* TaskMemCopy(const WideString& text) {
  if (text.empty()) return nullptr;
  const size_t bytes = (text.size() + 1) * sizeof(wchar_t);
  auto* copy = static_cast<wchar_t*>(CoTaskMemAlloc(bytes));
  if (copy) std::memcpy(copy, text.c_str(), bytes);
  return copy;
}

// The host's side of the browser's questions, one COM object for all host
// interfaces. Base interfaces of the client site are answered by the
// container's site, to which unknown requests go back. It lives while
// either the component or the browser holds it; Detach cuts the link.
class TWebHostSite : public TComObject<TWebHostSite, IDocHostUIHandler2, IDocHostShowUI, IOleCommandTarget,
                                       IServiceProvider, IDispatch, IProtectFocus, INewWindowManager, IDownloadManager,
                                       IAuthenticate, IZoomEvents, IHostBehaviorInitDecl, IHTMLOMWindowServices> {
 public:
  // The owner is a plain back pointer without a reference; the component calls Detach before it
  // goes.
  explicit TWebHostSite(TCustomWebHost* owner) : owner_(owner) {}
  void Detach() { owner_ = nullptr; }

  // Answers for the host interfaces alone and does not go on to the container's client site; that
  // step belongs to QueryInterface. Success adds a reference that the caller must release. After
  // Detach it refuses each request, so no new host interface is handed out for a component that is
  // gone.
  HRESULT Query(REFIID iid, void** out) {
    if (!out) return E_POINTER;
    *out = nullptr;
    if (!owner_) return E_NOINTERFACE;
    // One pointer serves both identifiers, since IDocHostUIHandler2 extends IDocHostUIHandler. The
    // casts matter in this chain: with multiple inheritance each interface has its own vtable
    // pointer inside the object, and a plain "this" could point at the wrong one.
    if (iid == kIID_IDocHostUIHandler || iid == kIID_IDocHostUIHandler2)
      *out = static_cast<IDocHostUIHandler2*>(this);
    else if (iid == kIID_IDocHostShowUI)
      *out = static_cast<IDocHostShowUI*>(this);
    else if (iid == IID_IOleCommandTarget)
      *out = static_cast<IOleCommandTarget*>(this);
    else if (iid == IID_IServiceProvider)
      *out = static_cast<IServiceProvider*>(this);
    else if (iid == IID_IDispatch)
      *out = static_cast<IDispatch*>(this);
    else if (iid == kIID_IProtectFocus)
      *out = static_cast<IProtectFocus*>(this);
    else if (iid == kIID_INewWindowManager)
      *out = static_cast<INewWindowManager*>(this);
    else if (iid == kIID_IDownloadManager)
      *out = static_cast<IDownloadManager*>(this);
    else if (iid == kIID_IAuthenticate)
      *out = static_cast<IAuthenticate*>(this);
    else if (iid == kIID_IZoomEvents)
      *out = static_cast<IZoomEvents*>(this);
    else if (iid == kIID_IHostBehaviorInit)
      *out = static_cast<IHostBehaviorInitDecl*>(this);
    else if (iid == kIID_IHTMLOMWindowServices)
      *out = static_cast<IHTMLOMWindowServices*>(this);
    else
      return E_NOINTERFACE;
    AddRef();
    return S_OK;
  }

  // IUnknown: the site's identity is the container's client site.
  STDMETHODIMP QueryInterface(REFIID iid, void** out) override {
    // Own interfaces come first. A request for IUnknown is not among them and so goes to the
    // client site, which gives the container's identity rather than this object's.
    if (Query(iid, out) == S_OK) return S_OK;
    IOleClientSite* site = owner_ ? owner_->ClientSite() : nullptr;
    if (site && iid != IID_IDispatch) return site->QueryInterface(iid, out);
    return E_NOINTERFACE;
  }

  // IDocHostUIHandler
  STDMETHODIMP ShowContextMenu(DWORD id, POINT* pt, IUnknown* target, IDispatch* context) override {
    // S_FALSE tells the browser that the host showed no menu, so it brings up its own.
    if (!owner_) return S_FALSE;
    return Guarded([&] { return owner_->ShowContextMenu(id, pt, target, context); });
  }
  STDMETHODIMP GetHostInfo(DOCHOSTUIINFO* info) override {
    if (!owner_ || !info) return E_FAIL;
    return Guarded([&] { return owner_->GetHostInfo(info); });
  }
  STDMETHODIMP ShowUI(DWORD id, IOleInPlaceActiveObject* active, IOleCommandTarget* target, IOleInPlaceFrame* frame,
                      IOleInPlaceUIWindow* doc) override {
    return Guarded([&] {
      // S_FALSE stands for "not handled" and stays unless the handler changes it; the browser then
      // goes on with its own user interface.
      HRESULT r = S_FALSE;
      if (owner_ && owner_->OnShowUI) owner_->OnShowUI(owner_, id, active, target, frame, doc, r);
      return r;
    });
  }
  // The address of the event is taken only while the owner exists. A null pointer tells the helper
  // that the link is cut, so it must not touch the component.
  STDMETHODIMP HideUI() override { return ResultEvent(owner_ ? &owner_->OnHideUI : nullptr); }
  STDMETHODIMP UpdateUI() override { return ResultEvent(owner_ ? &owner_->OnUpdateUI : nullptr); }
  STDMETHODIMP EnableModeless(WINBOOL enable) override {
    return ActivateEvent(owner_ ? &owner_->OnEnableModeless : nullptr, enable);
  }
  STDMETHODIMP OnDocWindowActivate(WINBOOL a) override {
    return ActivateEvent(owner_ ? &owner_->OnOnDocWindowActivate : nullptr, a);
  }
  STDMETHODIMP OnFrameWindowActivate(WINBOOL a) override {
    return ActivateEvent(owner_ ? &owner_->OnOnFrameWindowActivate : nullptr, a);
  }
  STDMETHODIMP ResizeBorder(LPCRECT border, IOleInPlaceUIWindow* window, WINBOOL frame) override {
    return Guarded([&] {
      if (owner_ && owner_->OnResizeBorder) owner_->OnResizeBorder(owner_, border, window, frame);
      return S_OK;
    });
  }
  STDMETHODIMP TranslateAccelerator(LPMSG msg, const GUID* group, DWORD cmd) override {
    // S_FALSE means the key was not used here, and the browser goes on to process it.
    if (!owner_ || !msg) return S_FALSE;
    return Guarded([&] { return owner_->TranslateAccel(msg, group, cmd); });
  }
  // The browser asks for both kinds of key path, and KeyPath answers at most one of the two,
  // chosen by OverrideOptionKeyPath.
  STDMETHODIMP GetOptionKeyPath(LPOLESTR* key, DWORD) override { return KeyPath(key, false); }
  STDMETHODIMP GetOverrideKeyPath(LPOLESTR* key, DWORD) override { return KeyPath(key, true); }
  STDMETHODIMP GetDropTarget(IDropTarget*, IDropTarget** out) override {
    if (!out) return E_POINTER;
    *out = nullptr;
    if (!owner_) return E_NOTIMPL;
    return Guarded([&] { return owner_->GetDropTarget(out); });
  }
  STDMETHODIMP GetExternal(IDispatch** out) override {
    if (!out) return E_POINTER;
    *out = nullptr;
    // The handler writes the browser's pointer directly and no AddRef follows here, so by COM's
    // rules the reference it stores passes to the browser. Without a handler the pointer stays
    // null and S_FALSE reports that there is no external object.
    return Guarded([&] {
      if (owner_ && owner_->OnGetExternal) owner_->OnGetExternal(owner_, *out);
      return *out ? S_OK : S_FALSE;
    });
  }
  STDMETHODIMP TranslateUrl(DWORD, LPWSTR in, LPWSTR* out) override {
    if (!out) return E_POINTER;
    *out = nullptr;
    return Guarded([&] {
      WideString result;
      if (owner_ && owner_->OnTranslateUrl) owner_->OnTranslateUrl(owner_, in, result);
      // An empty result means the address is left as it was; S_FALSE makes the browser go on with
      // the original. Otherwise the new address goes out as a task allocator copy that the browser
      // frees.
      if (result.empty()) return S_FALSE;
      *out = TaskMemCopy(result);
      return S_OK;
    });
  }
  STDMETHODIMP FilterDataObject(IDataObject* in, IDataObject** out) override {
    if (!out) return E_POINTER;
    *out = nullptr;
    // As in GetExternal, the handler's pointer goes out without a further AddRef, and S_FALSE with
    // null keeps the browser's own data object in use.
    return Guarded([&] {
      if (owner_ && owner_->OnFilterDataObject) owner_->OnFilterDataObject(owner_, in, *out);
      return *out ? S_OK : S_FALSE;
    });
  }

  // IDocHostShowUI
  STDMETHODIMP ShowMessage(HWND wnd, LPOLESTR text, LPOLESTR caption, DWORD type, LPOLESTR helpFile, DWORD context,
                           LRESULT* result) override {
    return Guarded([&] {
      // The result pointer may be null while the event needs a variable to write to, so the dummy
      // takes the value in that case. The handler's return value is the answer; S_FALSE without a
      // handler lets the browser show its own message box.
      LRESULT dummy = 0;
      if (owner_ && owner_->OnShowMessage)
        return owner_->OnShowMessage(owner_, wnd, text, caption, type, helpFile, context, result ? *result : dummy);
      return S_FALSE;
    });
  }
  STDMETHODIMP ShowHelp(HWND wnd, LPOLESTR helpFile, UINT command, DWORD data, POINT pt, IDispatch* hit) override {
    return Guarded([&]() -> HRESULT {
      // The answers are tried in order: the handler, then the component's help file if the page
      // names none, then S_FALSE, which leaves the help to the browser. A page that names a help
      // file of its own never gets the component's file.
      if (!owner_) return S_FALSE;
      if (owner_->OnShowHelpRequest) return owner_->OnShowHelpRequest(owner_, wnd, helpFile, command, data, pt, hit);
      if ((!helpFile || !*helpFile) && !owner_->HelpFile().empty()) {
        // HTML Help is loaded on first use, without the system's error box.
        static HMODULE help = [] {
          // The error mode belongs to the whole process, so the old value is put back right after
          // the load. The static variable runs this once, and a failed load is remembered as null
          // too and not tried again.
          UINT old = SetErrorMode(SEM_FAILCRITICALERRORS | SEM_NOOPENFILEERRORBOX);
          HMODULE m = LoadLibraryA("hhctrl.ocx");
          SetErrorMode(old);
          return m;
        }();
        // The wide call: the help file is a path text, its letters beyond
        // the code page written as "<U+hex>".
        using THtmlHelpW = HWND(WINAPI*)(HWND, LPCWSTR, UINT, DWORD_PTR);
        auto fn = help ? reinterpret_cast<THtmlHelpW>(reinterpret_cast<void*>(GetProcAddress(help, "HtmlHelpW")))
                       : nullptr;
        if (fn) fn(wnd, WidePathOf(owner_->HelpFile()).c_str(), command, data);
        return S_OK;
      }
      return S_FALSE;
    });
  }

  // IOleCommandTarget
  STDMETHODIMP QueryStatus(const GUID*, ULONG, OLECMD*, OLECMDTEXT*) override { return S_OK; }
  STDMETHODIMP Exec(const GUID* group, DWORD cmd, DWORD opt, VARIANT* in, VARIANT* out) override {
    // A "not supported" answer lets the browser carry out its default for the command.
    if (!owner_) return kCmdNotSupported;
    return Guarded([&] { return owner_->Exec(group, cmd, opt, in, out); });
  }

  // IServiceProvider
  STDMETHODIMP QueryService(REFGUID sid, REFIID iid, void** out) override {
    if (!out) return E_POINTER;
    *out = nullptr;
    if (!owner_) return E_NOINTERFACE;
    return Guarded([&] {
      // The component's own services come first and the event is asked only for what they do not
      // give. ProvidesService returns a counted pointer, while the handler's pointer goes out as
      // it is, so the handler must supply the reference.
      if (!owner_->ProvidesService(sid, iid, out) && owner_->OnQueryService) {
        IUnknown* obj = nullptr;
        owner_->OnQueryService(owner_, sid, iid, obj);
        *out = obj;
      }
      return *out ? S_OK : E_NOINTERFACE;
    });
  }

  // IDispatch: the ambient properties. The container has no type
  // information and no names; the events may answer otherwise.
  STDMETHODIMP GetTypeInfoCount(UINT* count) override {
    if (!count) return E_POINTER;
    *count = 0;
    if (!owner_) return S_OK;
    return Guarded([&] {
      HRESULT r = S_OK;
      int n = 0;
      // The event works with a signed number, so a negative count is raised to 0; a handler's -1
      // would otherwise reach the browser as 4294967295.
      if (owner_->OnGetTypeInfoCount) owner_->OnGetTypeInfoCount(owner_, n, r);
      *count = static_cast<UINT>(n < 0 ? 0 : n);
      return r;
    });
  }
  STDMETHODIMP GetTypeInfo(UINT index, LCID lcid, ITypeInfo** info) override {
    if (!info) return E_POINTER;
    *info = nullptr;
    if (!owner_) return E_NOTIMPL;
    return Guarded([&] {
      HRESULT r = E_NOTIMPL;
      ITypeInfo* given = nullptr;
      if (owner_->OnGetTypeInfo)
        owner_->OnGetTypeInfo(owner_, static_cast<int>(index), static_cast<int>(lcid), given, r);
      *info = given;
      return r;
    });
  }
  STDMETHODIMP GetIDsOfNames(REFIID iid, LPOLESTR* names, UINT count, LCID lcid, DISPID* ids) override {
    if (!owner_) return E_NOTIMPL;
    return Guarded([&] {
      HRESULT r = E_NOTIMPL;
      if (owner_->OnGetIDsOfNames)
        owner_->OnGetIDsOfNames(owner_, iid, names, static_cast<int>(count), static_cast<int>(lcid), ids, r);
      return r;
    });
  }
  // Entry point through which the browser reads the ambient properties. Guarded is not used
  // because IDispatch has its own way to report failure: the exception's texts go to the caller in
  // EXCEPINFO, and the application's handler is not called.
  STDMETHODIMP Invoke(DISPID id, REFIID iid, LCID lcid, WORD flags, DISPPARAMS* params, VARIANT* result,
                      EXCEPINFO* excep, UINT* argErr) override {
    if (!owner_) return DISP_E_MEMBERNOTFOUND;
    try {
      return owner_->AmbientInvoke(id, iid, lcid, flags, params, result, excep, argErr);
    } catch (Exception& e) {
      if (excep) {
        // Clearing first matters because EXCEPINFO also holds a callback for deferred filling,
        // which must be null when unused. The two strings are allocated with SysAllocString and
        // belong to the caller, who frees them.
        std::memset(excep, 0, sizeof(*excep));
        excep->wCode = 9999;
        excep->bstrSource = SysAllocString(AnsiToWide(e.ClassName()).c_str());
        excep->bstrDescription = SysAllocString(AnsiToWide(e.Message()).c_str());
        excep->dwHelpContext = static_cast<DWORD>(e.HelpContext);
      }
      return DISP_E_EXCEPTION;
    } catch (...) {
      return DISP_E_EXCEPTION;
    }
  }

  // IProtectFocus
  STDMETHODIMP AllowFocusChange(WINBOOL* allow) override {
    if (!allow) return E_POINTER;
    // The component's current permission is the default and a handler may overrule it in either
    // direction. UIActivateDocument raises that permission while it activates the page. With the
    // link cut the answer is no.
    return Guarded([&] {
      *allow = owner_ && owner_->AllowFocus();
      if (owner_ && owner_->OnAllowFocusChange) owner_->OnAllowFocusChange(owner_, *allow);
      return S_OK;
    });
  }

  // INewWindowManager
  STDMETHODIMP EvaluateNewWindow(LPCWSTR url, LPCWSTR name, LPCWSTR context, LPCWSTR features, WINBOOL replace,
                                 DWORD flags, DWORD actionTime) override {
    return Guarded([&] {
      // E_FAIL leaves the decision about the new window to the browser's own pop-up handling; a
      // handler replaces it with S_OK to allow or S_FALSE to block.
      HRESULT r = E_FAIL;
      if (owner_ && owner_->OnEvaluateNewWindow)
        owner_->OnEvaluateNewWindow(owner_, url, name, context, features, replace, flags, actionTime, r);
      return r;
    });
  }

  // IDownloadManager
  STDMETHODIMP Download(IMoniker* pmk, IBindCtx* pbc, DWORD verb, LONG bindf, BINDINFO* info, LPCOLESTR headers,
                        LPCOLESTR redir, UINT cp) override {
    return Guarded([&] {
      // Without a handler the error tells the browser that the host did not take over the file, so
      // its own download goes ahead.
      HRESULT r = E_NOTIMPL;
      if (owner_ && owner_->OnFileDownload)
        owner_->OnFileDownload(owner_, pmk, pbc, verb, bindf, info, headers, redir, cp, r);
      return r;
    });
  }

  // IAuthenticate
  STDMETHODIMP Authenticate(HWND* wnd, LPWSTR* user, LPWSTR* password) override {
    // All three pointers are needed, as each is written below without a further test. The two
    // texts are set to null first, so they are defined even when a handler throws.
    if (!wnd || !user || !password) return E_POINTER;
    *user = *password = nullptr;
    return Guarded([&] {
      *wnd = owner_ && owner_->HandleAllocated() ? owner_->Handle() : nullptr;
      // Names left empty by the handler go out as null, because TaskMemCopy gives null for empty
      // text. Filled ones are task allocator copies that the caller frees.
      WideString u, p;
      HRESULT r = S_OK;
      if (owner_ && owner_->OnAuthenticate) owner_->OnAuthenticate(owner_, *wnd, u, p, r);
      *user = TaskMemCopy(u);
      *password = TaskMemCopy(p);
      return r;
    });
  }

  // IZoomEvents
  STDMETHODIMP OnZoomPercentChanged(ULONG percent) override {
    return Guarded([&] {
      return owner_ && owner_->OnZoomPercentChange ? owner_->OnZoomPercentChange(owner_, percent) : S_FALSE;
    });
  }

  // IHostBehaviorInit
  STDMETHODIMP PopulateNamespaceTable() override {
    return Guarded([&] {
      if (owner_ && owner_->OnPopulateNSTable) owner_->OnPopulateNSTable(owner_);
      return S_OK;
    });
  }

  // IHTMLOMWindowServices: the page moves and sizes its window.
  STDMETHODIMP moveTo(LONG x, LONG y) override { return Window(0, x, y); }
  STDMETHODIMP moveBy(LONG x, LONG y) override { return Window(1, x, y); }
  STDMETHODIMP resizeTo(LONG x, LONG y) override { return Window(2, x, y); }
  STDMETHODIMP resizeBy(LONG x, LONG y) override { return Window(3, x, y); }

 private:
  virtual ~TWebHostSite() = default;  // only Release frees it
  // Gives the base class access to the private destructor, which keeps other code from deleting
  // the object while the browser holds references.
  friend TComObject;

  HRESULT Window(int kind, LONG x, LONG y) {
    if (!owner_) return S_OK;
    return Guarded([&] { return owner_->WindowService(kind, x, y); });
  }

  // Runs an event that sets its own result, starting from S_FALSE for "not handled". The event
  // pointer is null exactly when the owner is gone, so the test also protects the use of owner_.
  HRESULT ResultEvent(TResultEvent* event) {
    return Guarded([&] {
      HRESULT r = S_FALSE;
      if (event && *event) (*event)(owner_, r);
      return r;
    });
  }
  // Like ResultEvent, but for notices that carry a flag and no result: the browser gets S_OK with
  // or without a handler.
  HRESULT ActivateEvent(TActivateEvent* event, BOOL value) {
    return Guarded([&] {
      if (event && *event) (*event)(owner_, value);
      return S_OK;
    });
  }
  // Serves both key path questions. With a path set and OverrideOptionKeyPath true,
  // GetOverrideKeyPath gets the text and GetOptionKeyPath gets S_FALSE with null; with it false
  // the roles swap. An empty path answers S_FALSE to both.
  HRESULT KeyPath(LPOLESTR* key, bool override) {
    if (!key) return E_POINTER;
    *key = nullptr;
    if (!owner_ || owner_->OptionKeyPath().empty() || owner_->OverrideOptionKeyPath() != override) return S_FALSE;
    *key = TaskMemCopy(AnsiToWide(owner_->OptionKeyPath()));
    return S_OK;
  }

  // Null after Detach. The browser may still call then, so a method has to test this before it
  // uses the component.
  TCustomWebHost* owner_;
};

// The component's own drop target: each call goes to the drag events.
class TWebHostDropTarget : public TComObject<TWebHostDropTarget, IDropTarget> {
 public:
  explicit TWebHostDropTarget(TCustomWebHost* owner) : owner_(owner) {}
  void Detach() { owner_ = nullptr; }

  STDMETHODIMP QueryInterface(REFIID iid, void** out) override {
    // Unlike the host site, this object has an identity of its own: IUnknown is answered here and
    // nothing is sent on to the container.
    if (!out) return E_POINTER;
    if (iid == IID_IUnknown || iid == IID_IDropTarget) {
      *out = static_cast<IDropTarget*>(this);
      AddRef();
      return S_OK;
    }
    *out = nullptr;
    return E_NOINTERFACE;
  }
  STDMETHODIMP DragEnter(IDataObject* data, DWORD keys, POINTL pt, DWORD* effect) override {
    return Data(owner_ ? &owner_->OnDragEnter : nullptr, data, keys, pt, effect);
  }
  STDMETHODIMP DragOver(DWORD keys, POINTL pt, DWORD* effect) override {
    if (!effect) return E_POINTER;
    *effect = DROPEFFECT_NONE;
    if (!owner_) return S_OK;
    return Guarded([&] {
      HRESULT r = S_OK;
      int e = DROPEFFECT_NONE;
      if (owner_->OnDragOver2) owner_->OnDragOver2(owner_, static_cast<int>(keys), POINT{pt.x, pt.y}, e, r);
      *effect = static_cast<DWORD>(e);
      return r;
    });
  }
  STDMETHODIMP DragLeave() override {
    if (!owner_) return S_OK;
    return Guarded([&] {
      if (owner_->OnDragLeave) owner_->OnDragLeave(owner_);
      return S_OK;
    });
  }
  STDMETHODIMP Drop(IDataObject* data, DWORD keys, POINTL pt, DWORD* effect) override {
    return Data(owner_ ? &owner_->OnDropEvent : nullptr, data, keys, pt, effect);
  }

 private:
  virtual ~TWebHostDropTarget() = default;  // only Release frees it
  friend TComObject;
  // Shared path of DragEnter and Drop, the two calls that bring a data object. The event pointer
  // is null when the owner is gone, so the owner test must stay ahead of the place where the event
  // is read.
  HRESULT Data(TDragDataEvent* event, IDataObject* data, DWORD keys, POINTL pt, DWORD* effect) {
    if (!effect) return E_POINTER;
    *effect = DROPEFFECT_NONE;
    if (!owner_) return S_OK;
    return Guarded([&] {
      HRESULT r = S_OK;
      // The handler works on an int and the value is copied back afterwards. Without a handler the
      // call succeeds with DROPEFFECT_NONE, so the pointer shows that nothing can be dropped.
      int e = DROPEFFECT_NONE;
      if (*event) (*event)(owner_, data, static_cast<int>(keys), POINT{pt.x, pt.y}, e, r);
      *effect = static_cast<DWORD>(e);
      return r;
    });
  }
  TCustomWebHost* owner_;
};

// The starting options go through the setters, not straight into the fields, so that the option
// sets and the flag words made from them agree from the beginning.
TCustomWebHost::TCustomWebHost(TComponent* owner) : TOleContainer(owner, CLSID_WebBrowser) {
  hostSite_ = new TWebHostSite(this);
  dropTarget_ = new TWebHostDropTarget(this);
  SetDownloadOptions({DownloadImages, DownloadVideos, DownloadBGSounds});
  SetUserInterfaceOptions({EnablesFormsAutoComplete, EnableThemes});
}

TCustomWebHost::~TCustomWebHost() {
  // The browser may still hold the host site; it then answers nothing more.
  hostSite_->Detach();
  // Gives up the component's own reference. If the browser holds others, the object lives on,
  // detached, until the last one is released.
  hostSite_->Release();
  dropTarget_->Detach();
  dropTarget_->Release();
  // From here on a window that goes is destroyed, never parked; a parked
  // one is taken back so that the container closes the browser and
  // destroys it with its own.
  Destroying();
  // The container works on handle_, so the parked window has to be back there before its
  // destructor runs. IsWindow is asked because a parked window is a child of the application's
  // window and is destroyed along with it; a stale handle must not be taken back.
  if (parkedWindow_) {
    if (!handle_ && IsWindow(parkedWindow_)) handle_ = parkedWindow_;
    parkedWindow_ = nullptr;
  }
  if (browserOverride_) browserOverride_->Release();
}

HRESULT TCustomWebHost::QuerySiteInterface(REFIID iid, void** out) {
  if (!out) return E_POINTER;
  *out = nullptr;
  // Query is asked, not QueryInterface: the latter sends unknown interfaces to the client site,
  // and a client site that asked here would be led back to itself.
  return hostSite_->Query(iid, out);
}

// Makes later browser calls go to the given object instead of the hosted control; null returns to
// the control. The new object is counted before the old one is released, so passing the object
// already in use cannot drop its last reference in between.
void TCustomWebHost::UseBrowserObject(IDispatch* browser) {
  if (browser) browser->AddRef();
  if (browserOverride_) browserOverride_->Release();
  browserOverride_ = browser;
}

// Returns the object that browser calls go to, or null if there is none. The caller owns a
// reference and must release it, as BrowserInvoke does; that is why the override is counted before
// it is returned.
IDispatch* TCustomWebHost::BrowserDispatch() {
  if (browserOverride_) {
    browserOverride_->AddRef();
    return browserOverride_;
  }
  // The control is made with the window; a host placed on a form gets it now.
  if (Parent()) HandleNeeded();
  return static_cast<IDispatch*>(QueryControl(IID_IDispatch));
}

// Calls one browser member by its number. Arguments must stand in IDispatch order, the last one
// first. No EXCEPINFO is passed, so a failure shows only in the result code, and E_UNEXPECTED
// means there was no browser object to call.
HRESULT TCustomWebHost::BrowserInvoke(DISPID id, WORD flags, VARIANT* args, UINT count, VARIANT* result) {
  IDispatch* browser = BrowserDispatch();
  if (!browser) return E_UNEXPECTED;
  DISPPARAMS params{args, nullptr, count, 0};
  // Automation expects the new value of a property put to be a named argument with this special
  // number. For SetRegisterAsDropTarget that means one argument, of which one is named. The
  // variable must live until Invoke returns, since only its address is passed.
  DISPID named = DISPID_PROPERTYPUT;
  if (flags & DISPATCH_PROPERTYPUT) {
    params.rgdispidNamedArgs = &named;
    params.cNamedArgs = 1;
  }
  const HRESULT hr = browser->Invoke(id, IID_NULL, LOCALE_USER_DEFAULT, flags, &params, result, nullptr, nullptr);
  browser->Release();
  return hr;
}

// Returns the current document, or null when there is no browser or the call fails. The reference
// is the caller's to release, as ExecDocumentCommand and UIActivateDocument do.
IDispatch* TCustomWebHost::Document() {
  TOleVariant doc;
  if (FAILED(BrowserInvoke(webdisp::Document, DISPATCH_PROPERTYGET, nullptr, 0, &doc.Value()))) return nullptr;
  return doc.AsDispatch();
}

// Tells the control that an ambient property has changed, upon which it can read the value again
// through the site's Invoke. Without a control there is nobody to tell, and the stored value is
// found when one asks later.
void TCustomWebHost::AmbientChanged(DISPID id) {
  auto* control = static_cast<IOleControl*>(QueryControl(IID_IOleControl));
  if (!control) return;
  control->OnAmbientPropertyChange(id);
  control->Release();
}

void TCustomWebHost::SetDownloadOptions(const TDownloadControlOptions& v) {
  // The flag word is finished before the notice goes out, because the control may call back for
  // the new value while AmbientChanged is still running.
  downloadOptions_ = v;
  downloadFlags_ = 0;
  // The flags are single bits, so adding equals combining them as long as an option occurs once.
  // Twice the same flag would carry into its neighbour: 0x10 + 0x10 makes 0x20.
  for (auto o : v) downloadFlags_ += DownloadControlFlag(o);
  AmbientChanged(webdisp::AmbientDownloadControl);
}

void TCustomWebHost::SetUserInterfaceOptions(const TUserInterfaceOptions& v) {
  uiOptions_ = v;
  // This sum is what GetHostInfo puts into the browser's structure, so it is read when the browser
  // asks for the host information.
  uiFlags_ = 0;
  for (auto o : v) uiFlags_ += UserInterfaceFlag(o);
  AmbientChanged(webdisp::AmbientDownloadControl);
}

void TCustomWebHost::SetRegisterAsDropTarget(bool v) {
  VARIANT arg;
  arg.vt = VT_BOOL;
  // An automation true is -1, not 1, hence the named constants instead of the bool itself.
  arg.boolVal = v ? VARIANT_TRUE : VARIANT_FALSE;
  BrowserInvoke(webdisp::RegisterAsDropTarget, DISPATCH_PROPERTYPUT, &arg, 1, nullptr);
}

// A borrowed pointer: no reference is added, and the component keeps its own until its destructor.
IDropTarget* TCustomWebHost::OwnDropTarget() const { return dropTarget_; }

// Applies the kind of drop handling to the page that is open now and stores it for GetDropTarget,
// which answers by the same setting when the browser asks. If no page window exists, ddtMy and
// ddtCustom just store the choice.
void TCustomWebHost::SetDropHandlingType(TDragDropHandlingType v) {
  dropHandlingType_ = v;
  HWND page = FindChildWindow("Internet Explorer_Server");
  // A window can have one drop target, and RegisterDragDrop fails on a window that already has
  // one, so the old one goes first.
  if (page) RevokeDragDrop(page);
  switch (v) {
    case ddtMS:
      SetRegisterAsDropTarget(true);
      break;
    case ddtMy:
      if (page) RegisterDragDrop(page, dropTarget_);
      break;
    case ddtCustom:
      if (page) {
        // The component's own target is the default that the handler sees. It may put another in
        // its place, or null to leave the page without one. RegisterDragDrop takes its own
        // reference, so none is added here.
        IDropTarget* target = dropTarget_;
        if (OnGetDropTarget) OnGetDropTarget(this, target);
        if (target) RegisterDragDrop(page, target);
      }
      break;
    case ddtNo:
      SetRegisterAsDropTarget(false);
      break;
  }
}

HRESULT TCustomWebHost::GetDropTarget(IDropTarget** out) {
  switch (dropHandlingType_) {
    case ddtMS:
      // The browser keeps its own drop handling.
      SetRegisterAsDropTarget(true);
      // "Not implemented" makes the browser stay with the drop target it had in mind.
      return E_NOTIMPL;
    case ddtMy:
    case ddtCustom: {
      IDropTarget* target = dropTarget_;
      if (dropHandlingType_ == ddtCustom && OnGetDropTarget) OnGetDropTarget(this, target);
      // This reference goes to the browser together with the pointer. A handler of OnGetDropTarget
      // therefore hands over a borrowed pointer, the same as in SetDropHandlingType.
      if (target) target->AddRef();
      *out = target;
      return S_OK;
    }
    case ddtNo:
      SetRegisterAsDropTarget(false);
      return S_OK;
  }
  return E_NOTIMPL;
}

// Counterpart of DestroyWnd: it takes a parked window back if that still exists and otherwise lets
// the container make a new one. The field is cleared first, so that one parked handle is not used
// twice.
void TCustomWebHost::CreateWnd() {
  HWND parked = parkedWindow_;
  parkedWindow_ = nullptr;
  if (!parked || !IsWindow(parked)) {
    TOleContainer::CreateWnd();
    return;
  }
  // The browser kept its window and page while the control had none.
  handle_ = parked;
  // The window moves to the parent control, or to the application's parking window while the
  // control has no parent.
  HWND parent = Parent() ? Parent()->Handle() : Application ? Application->ParkingWindow() : nullptr;
  ::SetParent(handle_, parent);
  // Position and size may have changed while the window was parked, so the component's present
  // values are applied to it.
  SetWindowPos(handle_, nullptr, Left(), Top(), Width(), Height(), SWP_NOZORDER | SWP_NOACTIVATE);
  RedrawWindow(handle_, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_ALLCHILDREN | RDW_FRAME);
}

// Destroys the window only when the component is being torn down, has no window, or there is no
// application window to keep it. In other cases the window is parked, since destroying it would
// take the browser's page with it.
void TCustomWebHost::DestroyWnd() {
  if (TearingDown() || !handle_) {
    TOleContainer::DestroyWnd();
    return;
  }
  // The window goes to the application's window, hidden from view, and
  // the browser in it stays open.
  HWND keeper = Application ? Application->Handle() : nullptr;
  if (!keeper) {
    TOleContainer::DestroyWnd();
    return;
  }
  // Hidden before it changes parent, so that it does not show up inside the application's window.
  ShowWindow(handle_, SW_HIDE);
  ::SetParent(handle_, keeper);
  parkedWindow_ = handle_;
  // With the handle gone the control counts as having no window, which lets CreateWnd run later;
  // parkedWindow_ is now the one record of the window.
  handle_ = nullptr;
  showing_ = false;
}

HRESULT TCustomWebHost::GetHostInfo(DOCHOSTUIINFO* info) {
  // The structure's size is the platform's; the browser reads the flags.
  info->cbSize = sizeof(DOCHOSTUIINFO);
  info->dwFlags = uiFlags_;
  info->dwDoubleClick = 0;
  // The handler comes last, so it sees the prepared values and can overrule them.
  if (OnGetHostInfo) OnGetHostInfo(this, info);
  return S_OK;
}

// Tells whether a key press is a Ctrl shortcut the component has switched off. The key is compared
// as a virtual key code, which for letters is the capital's code: "N" in the list stops Ctrl+N, a
// small "n" does not.
bool TCustomWebHost::FilterCtrlShortcut(const MSG& msg) {
  if (disableCtrlShortcuts_.empty() || msg.message != WM_KEYDOWN) return false;
  auto down = [](int vk) { return (GetKeyState(vk) & 0x8000) != 0; };
  const bool leftCtrl = down(VK_LCONTROL), rightCtrl = down(VK_RCONTROL);
  const bool leftAlt = down(VK_LMENU), anyAlt = leftAlt || down(VK_RMENU);
  // Keyboards with AltGr report it as left Ctrl plus right Alt, and such characters must still
  // reach the page. So left Ctrl counts only without an Alt key, and right Ctrl only without left
  // Alt. AltGr+Q fails both halves and passes through.
  if (!((leftCtrl && !anyAlt) || (rightCtrl && !leftAlt))) return false;
  const char key = static_cast<char>(msg.wParam);
  if (disableCtrlShortcuts_.find(key) == AnsiString::npos) return false;
  if (OnMaskedCtrlChar) OnMaskedCtrlChar(this, key);
  return true;
}

HRESULT TCustomWebHost::TranslateAccel(const MSG* msg, const GUID* group, DWORD cmd) {
  // S_OK reports the key as used, so the browser drops a masked shortcut, and
  // OnTranslateAccelerator does not get to see it.
  if (FilterCtrlShortcut(*msg)) return S_OK;
  bool done = false;
  if (OnTranslateAccelerator) OnTranslateAccelerator(this, msg, group, cmd, done);
  return done ? S_OK : S_FALSE;
}

namespace {
// Reads one property of the script event as text. A missing property, a value that has no text
// form and an exception all give an empty string, so one bad field does not cost the caller the
// others.
AnsiString ReadEventText(TAutoObject& event, const char* name) {
  try {
    TOleVariant v = event.Get(name);
    if (FAILED(VariantChangeType(&v.Value(), &v.Value(), 0, VT_BSTR)) || !v.Value().bstrVal) return AnsiString();
    return WideToAnsi(WideString(v.Value().bstrVal, SysStringLen(v.Value().bstrVal)));
  } catch (...) {
    return AnsiString();
  }
}
}  // namespace

// Answers a script error by the stored action. Unless the user is to be asked, S_OK reports it as
// handled and the output tells whether scripts go on: eaContinue gives true, another action false.
// With eaAskUser the result stays S_FALSE and the output is untouched.
HRESULT TCustomWebHost::HandleScriptError(VARIANT* vaIn, VARIANT* vaOut) {
  HRESULT result = S_FALSE;
  if (scriptErrorAction_ != eaAskUser) {
    if (vaOut) {
      VariantClear(vaOut);
      vaOut->vt = VT_BOOL;
      vaOut->boolVal = scriptErrorAction_ == eaContinue ? VARIANT_TRUE : VARIANT_FALSE;
    }
    result = S_OK;
  }
  // The input carries the document. Both accepted types hold an interface pointer at the same
  // place in the union, so punkVal reads either one, and QueryInterface then gets the dispatch
  // interface.
  if (OnScriptError && vaIn && (vaIn->vt == VT_DISPATCH || vaIn->vt == VT_UNKNOWN) && vaIn->punkVal) {
    IDispatch* doc = nullptr;
    if (SUCCEEDED(vaIn->punkVal->QueryInterface(IID_IDispatch, reinterpret_cast<void**>(&doc))) && doc) {
      AnsiString line, character, code, message, url;
      try {
        TAutoObject document(doc);
        TAutoObject event = document.GetObject("parentWindow").GetObject("event");
        line = ReadEventText(event, "errorline");
        character = ReadEventText(event, "errorCharacter");
        code = ReadEventText(event, "errorCode");
        message = ReadEventText(event, "errorMessage");
        url = ReadEventText(event, "errorUrl");
      } catch (...) {
        // An unreadable event leaves the texts empty.
      }
      // The handler works on a copy. The answer to the present error was fixed above, before the
      // handler ran.
      TScriptErrorAction action = scriptErrorAction_;
      OnScriptError(this, line, character, code, message, url, action);
      scriptErrorAction_ = action;  // takes effect from the next error
    }
  }
  return result;
}

// Gives a host interface as a service if the component has a use for it. Most depend on an
// assigned handler: offering one without a handler would replace the browser's own behaviour for
// nothing. The decision rests on the interface, not on the service identifier. Success leaves a
// counted pointer, refusal null.
bool TCustomWebHost::ProvidesService(REFGUID, REFIID iid, void** obj) {
  *obj = nullptr;
  bool give = false;
  if (iid == kIID_INewWindowManager) give = OnEvaluateNewWindow.Assigned();
  else if (iid == kIID_IProtectFocus) give = true;
  else if (iid == kIID_IDownloadManager) give = OnFileDownload.Assigned();
  else if (iid == kIID_IAuthenticate) give = OnAuthenticate.Assigned();
  else if (iid == kIID_IHostBehaviorInit) give = OnPopulateNSTable.Assigned();
  else if (iid == kIID_IHTMLOMWindowServices)
    give = floatingHosting_ || OnMove.Assigned() || OnMoveBy.Assigned() || OnResize.Assigned() ||
           OnResizeBy.Assigned();
  return give && SUCCEEDED(hostSite_->Query(iid, obj));
}

void TCustomWebHost::FilterPopupMenu(DWORD id, HMENU menu, IDispatch* context) {
  if (OnFilterPopupMenu) OnFilterPopupMenu(this, id, menu, context);
}

// Decides in a fixed order who shows the menu: the handler, the component's own popup menu for a
// disabled kind, the filtered copy of the browser's menu, and last the browser itself. E_NOTIMPL
// from the handler means "undecided" and lets the next step run.
HRESULT TCustomWebHost::ShowContextMenu(DWORD id, POINT* pt, IUnknown* target, IDispatch* context) {
  HRESULT result = E_NOTIMPL;
  if (OnShowContextMenu) OnShowContextMenu(this, id, pt, target, context, result);
  if (result != E_NOTIMPL) return result;
  // The menu kind is turned into the enumeration only below 10. A kind of 12, for example, can be
  // switched off by rcmAll alone.
  const bool disabled = disabledPopupMenus_.count(rcmAll) ||
                        (id < 10 && disabledPopupMenus_.count(static_cast<TIEPopupMenu>(id)));
  if (disabled) {
    if (PopupMenu()) {
      POINT cursor{};
      GetCursorPos(&cursor);
      PopupMenu()->Popup(cursor.x, cursor.y);
    }
    // S_OK also without a popup menu of the component's own: that is what keeps a disabled menu
    // from appearing.
    return S_OK;
  }
  if (HasPopupMenuFilter()) {
    POINT at = pt ? *pt : POINT{};
    return ShowBrowserContextMenu(id, at, target, context) ? S_OK : S_FALSE;
  }
  return S_FALSE;
}

// Rebuilds the browser's context menu from its resources, so that FilterPopupMenu can change it
// before it is shown. False means no menu appeared, and ShowContextMenu then leaves it to the
// browser. True also covers a menu closed without a choice, as a second one must not follow.
bool TCustomWebHost::ShowBrowserContextMenu(DWORD id, POINT pt, IUnknown* commandTarget, IDispatch* context) {
  if (!gContextMenuModule) {
    // A module already in the process is used as it is; a load is tried only when there is none,
    // with the system's error box turned off for that moment.
    gContextMenuModule = GetModuleHandleA("SHDOCLC.DLL");
    if (!gContextMenuModule) {
      UINT old = SetErrorMode(SEM_FAILCRITICALERRORS | SEM_NOOPENFILEERRORBOX);
      gContextMenuModule = LoadLibraryA("SHDOCLC.DLL");
      SetErrorMode(old);
    }
    // Handle values up to 32 are the error codes of the old loading convention and count as "not
    // loaded".
    if (reinterpret_cast<uintptr_t>(gContextMenuModule) <= 32) gContextMenuModule = nullptr;
  }
  if (!gContextMenuModule || !commandTarget) return false;
  IOleCommandTarget* target = nullptr;
  IOleWindow* window = nullptr;
  if (FAILED(commandTarget->QueryInterface(IID_IOleCommandTarget, reinterpret_cast<void**>(&target))) || !target)
    return false;
  HWND wnd = nullptr;
  if (SUCCEEDED(commandTarget->QueryInterface(IID_IOleWindow, reinterpret_cast<void**>(&window))) && window) {
    window->GetWindow(&wnd);
    window->Release();
  }
  // The window is needed twice, as owner of the menu and as receiver of the chosen command, so
  // there is no menu without it.
  if (!wnd) {
    target->Release();
    return false;
  }
  HMENU resource = LoadMenuA(gContextMenuModule, MAKEINTRESOURCEA(24641));
  if (!resource) {
    target->Release();
    return false;
  }
  // The menu kind serves as the zero-based position of the submenu within the resource.
  HMENU menu = GetSubMenu(resource, static_cast<int>(id));
  // The browser's encoding submenu joins the entry that names it.
  TOleVariant encoding;
  target->Exec(&kCGID_ShellDocView, 27, 0, nullptr, &encoding.Value());
  // The submenu handle comes back as a number of 32 or 64 bits. The short form is widened from
  // lVal and the long one read from llVal; with another type the entry keeps what the resource
  // gave it.
  if (encoding.Value().vt == VT_INT_PTR || encoding.Value().vt == VT_I8 || encoding.Value().vt == VT_I4) {
    MENUITEMINFOA mi{};
    mi.cbSize = sizeof(mi);
    mi.fMask = MIIM_SUBMENU;
    mi.hSubMenu = reinterpret_cast<HMENU>(encoding.Value().vt == VT_I4 ? static_cast<INT_PTR>(encoding.Value().lVal)
                                                                       : encoding.Value().llVal);
    // FALSE makes 2292 a command identifier and not a position, so the entry is found wherever it
    // stands in the menu.
    SetMenuItemInfoA(menu, 2292, FALSE, &mi);
  }
  FilterPopupMenu(id, menu, context);
  // TPM_RETURNCMD returns the chosen command instead of sending it, with 0 for no choice. The
  // command then goes to the browser's window, which carries it out as if from its own menu.
  const int cmd = TrackPopupMenu(menu, TPM_LEFTALIGN | TPM_RIGHTBUTTON | TPM_RETURNCMD, pt.x, pt.y, 0, wnd, nullptr);
  if (cmd) SendMessageA(wnd, WM_COMMAND, cmd, 0);
  // Destroying the loaded menu takes its submenus with it, so the one shown needs no call of its
  // own. It has to come after tracking has ended.
  DestroyMenu(resource);
  target->Release();
  return true;
}

// Sorts the browser's commands by group. Script errors and the three refresh commands are answered
// on the spot and do not reach OnCommandExec, nor does command 37 when OnUnload is assigned. What
// remains goes to OnCommandExec, and "not supported" stands unless the handler changes it.
HRESULT TCustomWebHost::Exec(const GUID* group, DWORD cmd, DWORD opt, VARIANT* in, VARIANT* out) {
  HRESULT result = kCmdNotSupported;
  if (group && *group == kCGID_Explorer) {
    if (cmd == 37 && OnUnload) {
      OnUnload(this);
      return S_OK;
    }
    // The hook runs only when a page window or a list view is found among the child windows. The
    // command then still goes on to OnCommandExec.
    if (cmd == 39 && ViewWindowHook && (FindChildWindow("Internet Explorer_Server") || FindChildWindow("SysListView32")))
      ViewWindowHook();
  } else if (group && *group == kCGID_DocHostCommandHandler) {
    if (cmd == 40) return HandleScriptError(in, out);
    if (cmd == 2300 || cmd == 6041 || cmd == 6042) {
      if (!OnRefresh) return kCmdNotSupported;
      bool cancel = false;
      OnRefresh(this, static_cast<int>(cmd), cancel);
      // S_OK claims the command as done, so a cancelled refresh stops there; "not supported" lets
      // the browser carry on with it.
      return cancel ? S_OK : kCmdNotSupported;
    }
  }
  if (OnCommandExec) OnCommandExec(this, group, cmd, opt, in, out, result);
  return result;
}

// Answers the ambient properties the component knows itself: user agent, download control and user
// mode. The rest goes to OnInvoke, and DISP_E_MEMBERNOTFOUND tells the control to use its default.
// A user agent without a provider, or with an empty text, takes that way too.
HRESULT TCustomWebHost::AmbientInvoke(DISPID id, REFIID iid, LCID lcid, WORD flags, DISPPARAMS* params,
                                      VARIANT* result, EXCEPINFO* excep, UINT* argErr) {
  if ((flags & DISPATCH_PROPERTYGET) && result) {
    if (id == webdisp::AmbientUserAgent) {
      AnsiString agent;
      if (UserAgentProvider && UserAgentProvider(agent) && !agent.empty()) {
        VariantClear(result);
        result->vt = VT_BSTR;
        result->bstrVal = SysAllocString(AnsiToWide(agent + "\r\n").c_str());
        return S_OK;
      }
    } else if (id == webdisp::AmbientDownloadControl) {
      VariantClear(result);
      result->vt = VT_I4;
      // The flags are reread on each request, so a change made by SetDownloadOptions shows at the
      // next reading.
      result->lVal = static_cast<LONG>(downloadFlags_);
      return S_OK;
    } else if (id == webdisp::AmbientUserMode) {
      VariantClear(result);
      result->vt = VT_BOOL;
      result->boolVal = userModeValue_ ? VARIANT_TRUE : VARIANT_FALSE;
      return S_OK;
    }
  }
  if ((flags & DISPATCH_PROPERTYPUT) && id == webdisp::AmbientUserMode && params && params->cArgs >= 1) {
    VARIANT v;
    VariantInit(&v);
    // The value is converted first, so a number works as well: 5 becomes true, 0 false. If it
    // cannot be converted the old mode stays, and the answer is S_OK all the same.
    if (SUCCEEDED(VariantChangeType(&v, &params->rgvarg[0], 0, VT_BOOL))) userModeValue_ = v.boolVal != VARIANT_FALSE;
    return S_OK;
  }
  // The container has no further ambient properties of its own.
  HRESULT r = DISP_E_MEMBERNOTFOUND;
  if (OnInvoke) OnInvoke(this, id, iid, lcid, flags, params, result, excep, argErr, r);
  return r;
}

// Carries out a window request of the page: kinds 0 to 3 are move to, move by, resize to and
// resize by. The form itself changes only with floatingHosting_ on. resizeBy(10, -5) on a form of
// 300 by 200 gives 310 by 195.
HRESULT TCustomWebHost::WindowService(int kind, LONG x, LONG y) {
  TCustomForm* form = floatingHosting_ ? GetParentForm(this) : nullptr;
  if (form) {
    switch (kind) {
      case 0: form->SetBounds(x, y, form->Width(), form->Height()); break;
      case 1: form->SetBounds(form->Left() + x, form->Top() + y, form->Width(), form->Height()); break;
      case 2: form->SetBounds(form->Left(), form->Top(), x, y); break;
      default: form->SetBounds(form->Left(), form->Top(), form->Width() + x, form->Height() + y); break;
    }
  }
  // The table follows the order of the kinds, and the index is not checked, so a new kind needs an
  // entry here. The event runs after the form has changed, and also when no form was moved.
  const TEvent<void(TObject*, int, int)>* events[] = {&OnMove, &OnMoveBy, &OnResize, &OnResizeBy};
  if (*events[kind]) (*events[kind])(this, x, y);
  return S_OK;
}

// Follows the chain of first children downwards from the component's window until the class name
// matches, and returns null at its end. Siblings are not searched. The first test keeps the search
// from asking for the handle when no window exists.
HWND TCustomWebHost::FindChildWindow(const AnsiString& className) {
  if (!HandleAllocated()) return nullptr;
  HWND wnd = GetWindow(Handle(), GW_CHILD);
  while (wnd && IsWindow(wnd)) {
    char name[257] = {};
    GetClassNameA(wnd, name, 256);
    if (className == name) return wnd;
    wnd = GetWindow(wnd, GW_CHILD);
  }
  return nullptr;
}

// Sends a command to the loaded document instead of the browser around it. E_UNEXPECTED means
// there is no document or it takes no commands; otherwise the result is the document's own. A null
// group stands for the standard OLE commands.
HRESULT TCustomWebHost::ExecDocumentCommand(const GUID* cmdGroup, DWORD cmdID, DWORD execOpt, VARIANT* vaIn,
                                            VARIANT* vaOut) {
  IDispatch* doc = Document();
  if (!doc) return E_UNEXPECTED;
  IOleCommandTarget* target = nullptr;
  HRESULT hr = E_UNEXPECTED;
  if (SUCCEEDED(doc->QueryInterface(IID_IOleCommandTarget, reinterpret_cast<void**>(&target))) && target) {
    hr = target->Exec(cmdGroup, cmdID, execOpt, vaIn, vaOut);
    target->Release();
  }
  doc->Release();
  return hr;
}

void TCustomWebHost::SetZoom(int level) {
  TOleVariant range;
  int low = 0, high = 4;
  if (SUCCEEDED(ExecDocumentCommand(nullptr, OLECMDID_GETZOOMRANGE, OLECMDEXECOPT_DONTPROMPTUSER, nullptr,
                                    &range.Value())) &&
      range.Value().vt == VT_I4) {
    // The range comes packed in one number, the lowest level in the low word and the highest in
    // the high word: 0x00040000 means 0 to 4. If the document gives no range, the same 0 to 4 set
    // above applies, and a level of 7 becomes 4.
    low = LOWORD(range.Value().lVal);
    high = HIWORD(range.Value().lVal);
  }
  if (level < low) level = low;
  if (level > high) level = high;
  TOleVariant in(level);
  ExecDocumentCommand(nullptr, OLECMDID_ZOOM, OLECMDEXECOPT_DONTPROMPTUSER, &in.Value(), nullptr);
}

void TCustomWebHost::UIActivateDocument() {
  IDispatch* doc = Document();
  if (!doc) return;
  // The document was fetched only to learn whether one is loaded, so its reference goes back at
  // once.
  doc->Release();
  const bool saved = allowFocus_;
  // Activation can make the browser ask AllowFocusChange for permission, so it is granted for the
  // length of this call and the former setting returns afterwards.
  allowFocus_ = true;
  RECT r{};
  if (HandleAllocated()) GetClientRect(Handle(), &r);
  bool ok = Control() && SUCCEEDED(Control()->DoVerb(OLEIVERB_UIACTIVATE, nullptr, ClientSite(), 0,
                                                     HandleAllocated() ? Handle() : nullptr, &r));
  allowFocus_ = saved;
  // The form is told only after a successful activation, so that its active control agrees with
  // where the focus went.
  if (ok && CanFocus()) {
    if (TCustomForm* form = GetParentForm(this)) form->SetActiveControl(this);
  }
}

}  // namespace kelnor
