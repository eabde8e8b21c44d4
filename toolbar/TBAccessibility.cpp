/*
 * Exposes toolbar views and their items to assistive tools as COM IAccessible objects. A view
 * answers the window's request for its client object by creating its accessible object on first
 * use, and that object hands out child objects for its items, which lead on to open submenus. Out
 * parameters are cleared first, and methods that touch the view or item then run inside Guarded
 * and test the View or Viewer pointer before using it. Live objects sit in one locked list, so
 * that shutdown can disconnect them from COM before COM itself is closed. Functions from
 * oleacc.dll and user32.dll are looked up at run time, and without the former no accessible
 * objects are made.
 */
#include "toolbar/TBAccessibility.h"

#include <mutex>

#include "framework/base/Startup.h"
#include "framework/base/SysUtils.h"
#include "framework/ui/Forms.h"
#include "toolbar/TBPopup.h"
#include "toolbar/TBUtils.h"

namespace kelnor {

KELNOR_IMPLEMENT(TTBCustomAccObject, TTBBaseAccObject)
KELNOR_IMPLEMENT(TTBViewAccObject, TTBCustomAccObject)
KELNOR_IMPLEMENT(TTBItemViewerAccObject, TTBCustomAccObject)

namespace {

using TLresultFromObject = LRESULT(WINAPI*)(REFIID, WPARAM, LPUNKNOWN);
using TAccessibleObjectFromWindow = HRESULT(WINAPI*)(HWND, DWORD, REFIID, void**);
using TNotifyWinEvent = void(WINAPI*)(DWORD, HWND, LONG, LONG);

// The first two pointers are set together by LoadAccessibilityLibrary and must not be called until
// it has returned true. notifyWinEvent is resolved separately and may stay null, which
// CallNotifyWinEvent tests for.
TLresultFromObject lresultFromObject = nullptr;
TAccessibleObjectFromWindow accessibleObjectFromWindow = nullptr;
TNotifyWinEvent notifyWinEvent = nullptr;
std::once_flag libraryOnce, notifyOnce;
bool libraryLoaded = false;

// Objects can be released from COM's side, so the list has a lock of its own.
std::recursive_mutex listLock;
// Head of a doubly linked list threaded through the objects' own Older and Newer fields. The head,
// the links and liveObjects change together and only under listLock.
TTBCustomAccObject* newestObject = nullptr;
int liveObjects = 0;
// Records whether CoInitialize succeeded, so that CoUninitialize is called only to balance a
// successful call.
bool comStarted = false;

const IID kIAccessible = {0x618736E0, 0x3C3D, 0x11CF, {0x81, 0x0C, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71}};

// Out parameters are cleared before any work, so that a failure never
// leaves a caller holding garbage.
template <class T>
void Clear(T** p) {
  // A BSTR is a wchar_t pointer, so this template also serves the string out parameters, not just
  // interface pointers.
  if (p) *p = nullptr;
}
void Clear(VARIANT* v) {
  // VariantInit only marks the variant as empty and does not free earlier contents, which suits an
  // out parameter whose old bytes mean nothing. VariantClear here could try to release garbage.
  if (v) VariantInit(v);
}

// Copies by length, so embedded nulls survive and an empty string gives an allocated BSTR of
// length zero rather than null. The receiver of the BSTR has to free it.
BSTR MakeBstr(const WideString& s) { return SysAllocStringLen(s.data(), static_cast<UINT>(s.size())); }

void SetInt(VARIANT* v, long value) {
  v->vt = VT_I4;
  v->lVal = value;
}

// Hands out another reference to an object as the dispatch interface.
IDispatch* AsDispatch(TTBBaseAccObject* obj) {
  // Null passes through, so callers can feed in the result of EnsureAccObject directly and test
  // the outcome afterwards. The added reference belongs to whoever receives the pointer.
  if (!obj) return nullptr;
  obj->AddRef();
  return static_cast<IDispatch*>(obj);
}

// With no object the variant is left as the caller cleared it, and S_FALSE tells the client that
// there is nothing there. Otherwise the variant owns the reference that AsDispatch added.
HRESULT SetDispatch(VARIANT* v, TTBBaseAccObject* obj) {
  if (!obj) return S_FALSE;
  v->vt = VT_DISPATCH;
  v->pdispVal = AsDispatch(obj);
  return S_OK;
}

template <class F>
F Proc(HMODULE lib, const char* name) {
  // GetProcAddress gives null for an export that does not exist, and the casts keep it null, so
  // callers can test the result.
  return reinterpret_cast<F>(reinterpret_cast<void*>(GetProcAddress(lib, name)));
}

// Every method Windows calls catches at its entry: an error inside gives
// E_UNEXPECTED, never an exception through COM's frames.
template <class F>
HRESULT Guarded(F&& f) {
  try {
    return f();
  } catch (...) {
    return E_UNEXPECTED;
  }
}

// The objects here answer only for themselves: items are reached as full objects through
// get_accChild, not as numbered parts of their parent. Any child id other than CHILDID_SELF is
// therefore refused. The result is written only on refusal, so callers start it at S_OK.
bool IsSelfChild(const VARIANT& child, HRESULT& result) {
  if (child.vt != VT_I4 || child.lVal != CHILDID_SELF) {
    result = E_INVALIDARG;
    return false;
  }
  return true;
}

}  // namespace

// ---- The library and the event function ----

bool LoadAccessibilityLibrary() {
  // call_once makes the first caller do the work while others wait. A failed load also counts as
  // done, so it is not tried again and later calls return false at once.
  std::call_once(libraryOnce, [] {
    // The error mode belongs to the whole process, so the old one is put back straight after the
    // load, whether or not it worked.
    const UINT oldMode = SetErrorMode(SEM_NOOPENFILEERRORBOX);
    HMODULE lib = LoadLibraryA("oleacc.dll");
    SetErrorMode(oldMode);
    if (!lib) return;
    lresultFromObject = Proc<TLresultFromObject>(lib, "LresultFromObject");
    accessibleObjectFromWindow = Proc<TAccessibleObjectFromWindow>(lib, "AccessibleObjectFromWindow");
    // Both functions are required. With only one found the library counts as not loaded, and
    // nothing calls through either pointer.
    libraryLoaded = lresultFromObject && accessibleObjectFromWindow;
  });
  return libraryLoaded;
}

void CallNotifyWinEvent(DWORD event, HWND wnd, LONG objectId, LONG childId) {
  std::call_once(notifyOnce, [] {
    // GetModuleHandleA takes no reference on the module. None is needed, since this code uses
    // user32 functions directly and so keeps it loaded.
    if (HMODULE user = GetModuleHandleA("user32.dll"))
      notifyWinEvent = Proc<TNotifyWinEvent>(user, "NotifyWinEvent");
  });
  if (notifyWinEvent) notifyWinEvent(event, wnd, objectId, childId);
}

HRESULT GetWindowAccObject(HWND wnd, IDispatch** disp) {
  // Clearing at the start covers the return when the library is missing. The second clear, after a
  // failed call, makes sure the caller never sees a pointer together with an error code.
  Clear(disp);
  if (!LoadAccessibilityLibrary()) return E_FAIL;
  HRESULT hr = accessibleObjectFromWindow(wnd, static_cast<DWORD>(OBJID_WINDOW), IID_IDispatch,
                                          reinterpret_cast<void**>(disp));
  // The clear at the top covers the return when the library is missing. This one makes sure that a
  // failed call never leaves a pointer beside its error code.
  if (FAILED(hr)) Clear(disp);
  return hr;
}

void DisconnectAllAccObjects() {
  // The lock is held for the whole walk, so objects on other threads can neither join nor leave
  // the list while its links are followed.
  std::lock_guard<std::recursive_mutex> lock(listLock);
  for (TTBCustomAccObject* o = newestObject; o; o = o->Older)
    CoDisconnectObject(static_cast<IUnknown*>(static_cast<IAccessible*>(o)), 0);
}

int LiveAccObjectCount() {
  std::lock_guard<std::recursive_mutex> lock(listLock);
  return liveObjects;
}

WideString AltKeyName() {
  wchar_t name[256] = {};
  // GetKeyNameTextW expects the scan code in bits 16 to 23, as in a key message's LParam. For a
  // usual Alt scan code of 0x38 the value passed is 0x380000.
  const LONG scan = static_cast<LONG>(MapVirtualKeyW(VK_MENU, 0)) << 16;
  // The name comes from the active keyboard layout and so may be localized. The plain word below
  // is used when the system gives no name.
  if (GetKeyNameTextW(scan, name, 256) > 0 && name[0]) return name;
  return L"Alt";
}

void RegisterAccessibilityUnit() {
  // CoInitialize also succeeds, with S_FALSE, when the thread already has COM running, and that
  // call needs its own CoUninitialize too. SUCCEEDED covers both cases.
  RegisterUnit(
      "toolbar accessibility", urSkins + 9,
      [] { comStarted = SUCCEEDED(CoInitialize(nullptr)); },
      [] {
        // Disconnecting has to come before CoUninitialize, as it needs COM still running on this
        // thread.
        DisconnectAllAccObjects();
        if (comStarted) CoUninitialize();
        comStarted = false;
      });
}

// ---- Base: IUnknown and IDispatch ----

HRESULT STDMETHODCALLTYPE TTBBaseAccObject::QueryInterface(REFIID iid, void** obj) {
  if (!obj) return E_POINTER;
  // All three interfaces give the same IAccessible pointer. COM needs a stable IUnknown pointer,
  // since clients compare it to tell whether two interfaces belong to one object.
  if (IsEqualIID(iid, IID_IUnknown) || IsEqualIID(iid, IID_IDispatch) || IsEqualIID(iid, kIAccessible)) {
    *obj = static_cast<IAccessible*>(this);
    AddRef();
    return S_OK;
  }
  *obj = nullptr;
  return E_NOINTERFACE;
}

// The four IDispatch methods are stubs. Clients can hold the object as IDispatch, but must ask it
// for IAccessible and call that directly, because names and dispatch ids are not resolved.
HRESULT STDMETHODCALLTYPE TTBBaseAccObject::GetTypeInfoCount(UINT* count) {
  if (count) *count = 0;
  return E_NOTIMPL;
}
HRESULT STDMETHODCALLTYPE TTBBaseAccObject::GetTypeInfo(UINT, LCID, ITypeInfo** info) {
  Clear(info);
  return E_NOTIMPL;
}
HRESULT STDMETHODCALLTYPE TTBBaseAccObject::GetIDsOfNames(REFIID, LPOLESTR*, UINT, LCID, DISPID*) {
  return E_NOTIMPL;
}
HRESULT STDMETHODCALLTYPE TTBBaseAccObject::Invoke(DISPID, REFIID, LCID, WORD, DISPPARAMS*, VARIANT*, EXCEPINFO*,
                                                   UINT*) {
  return E_NOTIMPL;
}

// ---- The list of live objects ----

TTBCustomAccObject::TTBCustomAccObject() {
  // A new object becomes the head, so following Older from newestObject visits the objects from
  // newest to oldest.
  std::lock_guard<std::recursive_mutex> lock(listLock);
  Older = newestObject;
  if (Older) Older->Newer = this;
  newestObject = this;
  ++liveObjects;
}

TTBCustomAccObject::~TTBCustomAccObject() {
  std::lock_guard<std::recursive_mutex> lock(listLock);
  // Each neighbour is joined to the other, and either may be missing at an end of the list.
  // Removing the head moves newestObject to the next older object, or to null when the list
  // becomes empty.
  if (Older) Older->Newer = Newer;
  if (Newer) Newer->Older = Older;
  if (newestObject == this) newestObject = Older;
  --liveObjects;
}

// ---- Views and viewers make their objects ----

TTBBaseAccObject* TTBView::EnsureAccObject() {
  // The view takes a reference of its own, so its object is not destroyed when the last client
  // lets go, and later requests get the same one. Null comes back when the library could not be
  // loaded.
  if (!accObject_ && LoadAccessibilityLibrary()) {
    accObject_ = new TTBViewAccObject(this);
    accObject_->AddRef();
  }
  return accObject_;
}

TTBBaseAccObject* TTBItemViewer::EnsureAccObject() {
  // Unlike the view, the viewer takes no reference here, so accObject_ does not keep the object
  // alive. The object's destructor resets the pointer, and the next call then makes a new object.
  if (!accObject_ && LoadAccessibilityLibrary()) accObject_ = new TTBItemViewerAccObject(this);
  return accObject_;
}

LRESULT TTBView::AnswerGetObject(TMessage& message) {
  // Object ids are 32-bit signed values, but LParam may be 64 bits wide. Cutting it to a DWORD
  // first makes 0xFFFFFFFC match OBJID_CLIENT, which is -4, whether the upper half was filled with
  // zeros or with ones. Requests for other object ids get 0.
  if (static_cast<LONG>(static_cast<DWORD>(message.LParam)) != OBJID_CLIENT) return 0;
  TTBBaseAccObject* obj = EnsureAccObject();
  if (!obj) return 0;
  return lresultFromObject(kIAccessible, message.WParam, static_cast<IAccessible*>(obj));
}

void TTBView::AnnounceFocus() {
  // Focus is announced only while both this view and the topmost one are modal and no outcome is
  // pending.
  if (!(StateFlags & vsfModal) || !(TopmostView()->StateFlags & vsfModal) || OutcomePending()) return;
  if (!hostWindow_ || !hostWindow_->HandleAllocated() || !IsWindowVisible(hostWindow_->Handle())) return;
  // The child number is the selected viewer's position, from 1, among the accessible viewers, and
  // must agree with AccVisibleViewer, which turns it back into a viewer. With viewers A visible, B
  // hidden and C selected, the count goes from 1 to 2 at A and skips B, so C is announced as 2.
  LONG child = 0;
  if (selected_ && selected_->IsAccVisible()) {
    child = 1;
    for (TTBItemViewer* v : viewers_) {
      if (v == selected_) break;
      if (v->IsAccVisible()) ++child;
    }
  } else if (upperView_) {
    // With no accessible selection here, the view above speaks instead. Only a view with none
    // above it announces itself, as child 0.
    upperView_->AnnounceFocus();
    return;
  }
  CallNotifyWinEvent(EVENT_OBJECT_FOCUS, hostWindow_->Handle(), OBJID_CLIENT, child);
}

// ---- View objects ----

namespace {

// The N-th viewer (from 1) that assistive tools see, or null.
TTBItemViewer* AccVisibleViewer(TTBView* view, long n) {
  // n drops only at accessible viewers. For n = 2 with viewers visible, hidden, visible, it
  // reaches 1 at index 0, is untouched at index 1, and reaches 0 at index 2, which is returned.
  for (int i = 0; i < view->ViewerCount(); ++i) {
    TTBItemViewer* v = view->ViewerAt(i);
    if (v->IsAccVisible() && --n == 0) return v;
  }
  return nullptr;
}

HWND HostHandle(TTBView* view) {
  TWinControl* w = view->HostWindow();
  // Testing HandleAllocated first means that a query never reads the handle of a window that has
  // none yet.
  return w && w->HandleAllocated() ? w->Handle() : nullptr;
}

// True while the view above has a submenu viewer. Callers rely on it before they follow
// UpperView()->SubmenuViewer() without further tests.
bool IsSubmenuView(TTBView* view) { return view->UpperView() && view->UpperView()->SubmenuViewer(); }

}  // namespace

TTBViewAccObject::~TTBViewAccObject() {
  // The comparison keeps a dying object from clearing a pointer that now refers to a different
  // one.
  if (View && View->accObject_ == this) View->accObject_ = nullptr;
}

// Clients may hold the object longer than its view is there, so a null View is an expected state
// and gives E_FAIL before the child id is looked at.
bool TTBViewAccObject::ValidateChild(const VARIANT& child, HRESULT& result) const {
  if (!View) {
    result = E_FAIL;
    return false;
  }
  return IsSelfChild(child, result);
}

HRESULT STDMETHODCALLTYPE TTBViewAccObject::get_accParent(IDispatch** parent) {
  Clear(parent);
  return Guarded([&]() -> HRESULT {
    if (!View) return E_FAIL;
    // A submenu's parent is the item that opened it, so clients can walk from toolbar to item to
    // popup and back. Other views have the system's object for their host window as parent.
    if (IsSubmenuView(View)) {
      *parent = AsDispatch(View->UpperView()->SubmenuViewer()->EnsureAccObject());
      return S_OK;
    }
    HWND wnd = HostHandle(View);
    if (!wnd) return E_FAIL;
    return GetWindowAccObject(wnd, parent);
  });
}

HRESULT STDMETHODCALLTYPE TTBViewAccObject::get_accChildCount(long* count) {
  if (count) *count = 0;
  return Guarded([&]() -> HRESULT {
    if (!View) return E_FAIL;
    // Counts by the same test as AccVisibleViewer, so the ids from 1 to this count are those
    // get_accChild accepts.
    long n = 0;
    for (int i = 0; i < View->ViewerCount(); ++i)
      if (View->ViewerAt(i)->IsAccVisible()) ++n;
    *count = n;
    return S_OK;
  });
}

HRESULT STDMETHODCALLTYPE TTBViewAccObject::get_accChild(VARIANT child, IDispatch** disp) {
  Clear(disp);
  return Guarded([&]() -> HRESULT {
    if (!View) return E_FAIL;
    if (child.vt != VT_I4) return E_INVALIDARG;
    if (child.lVal == CHILDID_SELF) {
      *disp = AsDispatch(this);
      return S_OK;
    }
    // Ids below zero are turned away here, since counting down from them would never reach zero.
    TTBItemViewer* v = child.lVal > 0 ? AccVisibleViewer(View, child.lVal) : nullptr;
    if (!v) return E_INVALIDARG;
    // A hosted window answers for itself, as the system's object of it.
    if (auto* ci = dynamic_cast<TTBControlItem*>(v->Item()))
      if (auto* wc = dynamic_cast<TWinControl*>(ci->Control()))
        if (wc->HandleAllocated()) return GetWindowAccObject(wc->Handle(), disp);
    *disp = AsDispatch(v->EnsureAccObject());
    return *disp ? S_OK : E_FAIL;
  });
}

HRESULT STDMETHODCALLTYPE TTBViewAccObject::get_accName(VARIANT child, BSTR* name) {
  Clear(name);
  return Guarded([&]() -> HRESULT {
    HRESULT hr = S_OK;
    if (!ValidateChild(child, hr)) return hr;
    WideString result;
    // A submenu is named after the item that opened it. The host window's text serves when there
    // is no such item or its caption is empty.
    if (IsSubmenuView(View)) result = RemoveAmpersands(View->UpperView()->SubmenuViewer()->GetCaptionText());
    if (result.empty() && View->HostWindow()) result = View->HostWindow()->WideText();
    *name = MakeBstr(result);
    return S_OK;
  });
}

HRESULT STDMETHODCALLTYPE TTBViewAccObject::get_accValue(VARIANT, BSTR* value) {
  Clear(value);
  return S_FALSE;
}
HRESULT STDMETHODCALLTYPE TTBViewAccObject::get_accDescription(VARIANT, BSTR* description) {
  Clear(description);
  return S_FALSE;
}
HRESULT STDMETHODCALLTYPE TTBViewAccObject::get_accHelp(VARIANT, BSTR* help) {
  Clear(help);
  return S_FALSE;
}
HRESULT STDMETHODCALLTYPE TTBViewAccObject::get_accHelpTopic(BSTR* helpFile, VARIANT, long* topic) {
  Clear(helpFile);
  if (topic) *topic = 0;
  return S_FALSE;
}
HRESULT STDMETHODCALLTYPE TTBViewAccObject::get_accDefaultAction(VARIANT, BSTR* action) {
  Clear(action);
  return S_FALSE;
}

HRESULT STDMETHODCALLTYPE TTBViewAccObject::get_accRole(VARIANT child, VARIANT* role) {
  Clear(role);
  return Guarded([&]() -> HRESULT {
    HRESULT hr = S_OK;
    if (!ValidateChild(child, hr)) return hr;
    // The popup test comes first, so a view in a popup is reported as a popup menu even if it also
    // has the menu bar style.
    long r = ROLE_SYSTEM_TOOLBAR;
    if (View->InPopup)
      r = ROLE_SYSTEM_MENUPOPUP;
    else if (View->ViewStyle & vstMenuBar)
      r = ROLE_SYSTEM_MENUBAR;
    SetInt(role, r);
    return S_OK;
  });
}

HRESULT STDMETHODCALLTYPE TTBViewAccObject::get_accState(VARIANT child, VARIANT* state) {
  Clear(state);
  return Guarded([&]() -> HRESULT {
    HRESULT hr = S_OK;
    if (!ValidateChild(child, hr)) return hr;
    SetInt(state, 0);
    return S_OK;
  });
}

HRESULT STDMETHODCALLTYPE TTBViewAccObject::get_accKeyboardShortcut(VARIANT child, BSTR* shortcut) {
  Clear(shortcut);
  return Guarded([&]() -> HRESULT {
    HRESULT hr = S_OK;
    if (!ValidateChild(child, hr)) return hr;
    // Only a menu bar has a key of its own, which is Alt by itself. The letters for single items
    // come from the viewer objects.
    if (!(View->ViewStyle & vstMenuBar)) return S_FALSE;
    *shortcut = MakeBstr(AltKeyName());
    return S_OK;
  });
}

HRESULT STDMETHODCALLTYPE TTBViewAccObject::get_accFocus(VARIANT* child) {
  Clear(child);
  return S_FALSE;
}
HRESULT STDMETHODCALLTYPE TTBViewAccObject::get_accSelection(VARIANT* children) {
  Clear(children);
  return S_FALSE;
}
HRESULT STDMETHODCALLTYPE TTBViewAccObject::accSelect(long, VARIANT) { return DISP_E_MEMBERNOTFOUND; }

HRESULT STDMETHODCALLTYPE TTBViewAccObject::accLocation(long* left, long* top, long* width, long* height,
                                                        VARIANT child) {
  for (long* p : {left, top, width, height})
    if (p) *p = 0;
  return Guarded([&]() -> HRESULT {
    HRESULT hr = S_OK;
    if (!ValidateChild(child, hr)) return hr;
    // Without a host window the rectangle stays zero and the call still succeeds. GetWindowRect
    // already gives screen coordinates, which IAccessible requires.
    RECT r{};
    if (HWND wnd = HostHandle(View)) GetWindowRect(wnd, &r);
    *left = r.left;
    *top = r.top;
    *width = r.right - r.left;
    *height = r.bottom - r.top;
    return S_OK;
  });
}

HRESULT STDMETHODCALLTYPE TTBViewAccObject::accNavigate(long navDir, VARIANT start, VARIANT* end) {
  Clear(end);
  return Guarded([&]() -> HRESULT {
    HRESULT hr = S_OK;
    if (!ValidateChild(start, hr)) return hr;
    TTBItemViewer* found = nullptr;
    // Only the first and last child are supported; other directions leave found null and give
    // S_FALSE. For the last child the index runs backwards: with four viewers it tries 3, 2, 1, 0
    // and stops at the first accessible one.
    if (navDir == NAVDIR_FIRSTCHILD || navDir == NAVDIR_LASTCHILD)
      for (int i = 0; i < View->ViewerCount(); ++i) {
        TTBItemViewer* v = View->ViewerAt(navDir == NAVDIR_FIRSTCHILD ? i : View->ViewerCount() - 1 - i);
        if (v->IsAccVisible()) {
          found = v;
          break;
        }
      }
    return found ? SetDispatch(end, found->EnsureAccObject()) : S_FALSE;
  });
}

HRESULT STDMETHODCALLTYPE TTBViewAccObject::accHitTest(long x, long y, VARIANT* child) {
  Clear(child);
  return Guarded([&]() -> HRESULT {
    if (!View) return E_FAIL;
    HWND wnd = HostHandle(View);
    RECT r{};
    POINT p{x, y};
    if (!wnd || !GetWindowRect(wnd, &r) || !PtInRect(&r, p)) return S_FALSE;
    POINT cp = p;
    ScreenToClient(wnd, &cp);
    // The result is wnd itself when no visible child window covers the point. A different window
    // is a child hosted in the view, and the system's object answers for it.
    HWND at = ChildWindowFromPointEx(wnd, cp, CWP_SKIPINVISIBLE);
    if (at && at != wnd) {
      IDispatch* disp = nullptr;
      HRESULT hr = GetWindowAccObject(at, &disp);
      if (SUCCEEDED(hr)) {
        child->vt = VT_DISPATCH;
        // The reference from GetWindowAccObject passes to the caller with the pointer, so no
        // further AddRef is made.
        child->pdispVal = disp;
      }
      return hr;
    }
    // A viewer under the point is returned as an object. Points that hit the window but no viewer
    // belong to the view itself.
    if (TTBItemViewer* v = View->ViewerAtPoint(cp)) return SetDispatch(child, v->EnsureAccObject());
    SetInt(child, CHILDID_SELF);
    return S_OK;
  });
}

HRESULT STDMETHODCALLTYPE TTBViewAccObject::accDoDefaultAction(VARIANT) { return S_FALSE; }
HRESULT STDMETHODCALLTYPE TTBViewAccObject::put_accName(VARIANT, BSTR) { return S_FALSE; }
HRESULT STDMETHODCALLTYPE TTBViewAccObject::put_accValue(VARIANT, BSTR) { return S_FALSE; }

// ---- Item viewer objects ----

TTBItemViewerAccObject::~TTBItemViewerAccObject() {
  if (Viewer && Viewer->accObject_ == this) Viewer->accObject_ = nullptr;
}

bool TTBItemViewerAccObject::ValidateChild(const VARIANT& child, HRESULT& result) const {
  if (!Viewer) {
    result = E_FAIL;
    return false;
  }
  return IsSelfChild(child, result);
}

namespace {

// Separators and similar items may be enabled yet not selectable, so both conditions are needed.
bool IsItemUsable(TTBItemViewer* v) { return v->Item()->Enabled() && (v->Item()->ItemStyle() & isfSelectable); }

}  // namespace

bool TTBItemViewerAccObject::IsAvailable() const {
  TTBView* view = Viewer->View();
  TWinControl* host = view->HostWindow();
  if (!host || (host->ComponentState() & csDesigning) || !host->HandleAllocated()) return false;
  HWND wnd = host->Handle();
  if (!IsWindowVisible(wnd)) return false;
  // GetParent also returns the owner of a popup window, so a disabled owner, as under a modal
  // dialog, makes the item unavailable too.
  for (HWND w = wnd; w; w = GetParent(w))
    if (!IsWindowEnabled(w)) return false;
  // A modal view is usable without the active window test below, which asks that the host be the
  // calling thread's active window or lie inside it.
  if (view->StateFlags & vsfModal) return true;
  HWND active = GetActiveWindow();
  return active && (active == wnd || IsChild(active, wnd));
}

bool TTBItemViewerAccObject::IsActionable() const {
  return Viewer->IsAccVisible() && IsItemUsable(Viewer) && IsAvailable();
}

// Tests everything afresh instead of relying on what accSelect or accDoDefaultAction found,
// because the viewer, window or item may have changed since. Running an item needs IsActionable;
// only selecting it needs the weaker IsAvailable.
void TTBItemViewerAccObject::PerformQueuedAction(bool execute) {
  if (!Viewer) return;
  if (execute ? !IsActionable() : !IsAvailable()) return;
  TTBView* view = Viewer->View();
  view->SelectViewer(Viewer);
  view->BringSelectionIntoView();
  // A view that is already modal has its selection activated directly. Otherwise a menu loop is
  // started, but only for a view with none above it and while this thread has no mouse capture.
  // tbmlActivate is added only when the item is to run.
  if (view->StateFlags & vsfModal) {
    if (execute) view->ActivateSelection(false);
  } else if (!view->UpperView() && !GetCapture()) {
    RunMenuLoop(view, execute ? (tbmlNoPriority | tbmlActivate) : static_cast<unsigned>(tbmlNoPriority));
  }
}

HRESULT STDMETHODCALLTYPE TTBItemViewerAccObject::get_accParent(IDispatch** parent) {
  Clear(parent);
  return Guarded([&]() -> HRESULT {
    if (!Viewer) return E_FAIL;
    *parent = AsDispatch(Viewer->View()->EnsureAccObject());
    return *parent ? S_OK : E_FAIL;
  });
}

HRESULT STDMETHODCALLTYPE TTBItemViewerAccObject::get_accChildCount(long* count) {
  if (count) *count = 0;
  return Guarded([&]() -> HRESULT {
    if (!Viewer) return E_FAIL;
    *count = Viewer->View()->SubmenuViewer() == Viewer ? 1 : 0;
    return S_OK;
  });
}

HRESULT STDMETHODCALLTYPE TTBItemViewerAccObject::get_accChild(VARIANT child, IDispatch** disp) {
  Clear(disp);
  return Guarded([&]() -> HRESULT {
    if (!Viewer) return E_FAIL;
    if (child.vt != VT_I4) return E_INVALIDARG;
    if (child.lVal == CHILDID_SELF) {
      *disp = AsDispatch(this);
      return S_OK;
    }
    TTBView* sub = Viewer->View()->SubmenuView();
    if (child.lVal == 1 && sub) {
      *disp = AsDispatch(sub->EnsureAccObject());
      return *disp ? S_OK : E_FAIL;
    }
    return E_INVALIDARG;
  });
}

HRESULT STDMETHODCALLTYPE TTBItemViewerAccObject::get_accName(VARIANT child, BSTR* name) {
  Clear(name);
  return Guarded([&]() -> HRESULT {
    HRESULT hr = S_OK;
    if (!ValidateChild(child, hr)) return hr;
    WideString text = RemoveAmpersands(Viewer->GetCaptionText());
    // Outside toolbar style the shortcut follows a tab: caption Save with shortcut Ctrl+S gives
    // Save, a tab, then Ctrl+S.
    if (!Viewer->IsToolbarStyle()) {
      const WideString shortCut = Viewer->Item()->WideShortCutDisplayText();
      if (!shortCut.empty()) text += L"\t" + shortCut;
    }
    *name = MakeBstr(text);
    return S_OK;
  });
}

HRESULT STDMETHODCALLTYPE TTBItemViewerAccObject::get_accValue(VARIANT child, BSTR* value) {
  Clear(value);
  return Guarded([&]() -> HRESULT {
    HRESULT hr = S_OK;
    if (!ValidateChild(child, hr)) return hr;
    WideString text;
    const bool has = Viewer->GetAccValue(text);
    *value = MakeBstr(has ? text : WideString());
    // Without a value the client gets an empty string together with S_FALSE.
    return has ? S_OK : S_FALSE;
  });
}

HRESULT STDMETHODCALLTYPE TTBItemViewerAccObject::get_accDescription(VARIANT, BSTR* description) {
  Clear(description);
  return S_FALSE;
}
HRESULT STDMETHODCALLTYPE TTBItemViewerAccObject::get_accHelp(VARIANT, BSTR* help) {
  Clear(help);
  return S_FALSE;
}
HRESULT STDMETHODCALLTYPE TTBItemViewerAccObject::get_accHelpTopic(BSTR* helpFile, VARIANT, long* topic) {
  Clear(helpFile);
  if (topic) *topic = 0;
  return S_FALSE;
}

HRESULT STDMETHODCALLTYPE TTBItemViewerAccObject::get_accRole(VARIANT child, VARIANT* role) {
  Clear(role);
  return Guarded([&]() -> HRESULT {
    HRESULT hr = S_OK;
    if (!ValidateChild(child, hr)) return hr;
    SetInt(role, Viewer->GetAccRole());
    return S_OK;
  });
}

HRESULT STDMETHODCALLTYPE TTBItemViewerAccObject::get_accState(VARIANT child, VARIANT* state) {
  Clear(state);
  return Guarded([&]() -> HRESULT {
    HRESULT hr = S_OK;
    if (!ValidateChild(child, hr)) return hr;
    TTBView* view = Viewer->View();
    TTBCustomItem* item = Viewer->Item();
    long s = 0;
    // Selection alone shows as hot tracking. Focus also needs a modal view, and pressed needs the
    // mouse on the selection with capture held.
    if (view->SelectedViewer() == Viewer) {
      s |= STATE_SYSTEM_HOTTRACKED;
      if (view->StateFlags & vsfModal) s |= STATE_SYSTEM_FOCUSED;
      if (view->MouseOnSelection && view->HasCapture) s |= STATE_SYSTEM_PRESSED;
    }
    if (item->ItemStyle() & isfSubmenu) s |= STATE_SYSTEM_HASPOPUP;
    // An item that is scrolled out still counts as present: it can be focusable and is not
    // reported as invisible.
    if (Viewer->Placed || Viewer->ScrolledOut) {
      if (IsAvailable()) s |= STATE_SYSTEM_FOCUSABLE;
    } else {
      s |= STATE_SYSTEM_INVISIBLE;
    }
    if (!IsItemUsable(Viewer)) s |= STATE_SYSTEM_UNAVAILABLE;
    if (item->Checked()) s |= STATE_SYSTEM_CHECKED;
    SetInt(state, s);
    return S_OK;
  });
}

HRESULT STDMETHODCALLTYPE TTBItemViewerAccObject::get_accKeyboardShortcut(VARIANT child, BSTR* shortcut) {
  Clear(shortcut);
  return Guarded([&]() -> HRESULT {
    HRESULT hr = S_OK;
    if (!ValidateChild(child, hr)) return hr;
    if (!Viewer->ShowsCaption()) return S_FALSE;
    const wchar_t key = FindAccelChar(Viewer->GetCaptionText());
    if (!key) return S_FALSE;
    WideString letter(1, key);
    // Lowercased in place before use. An accelerator F is reported as f in a popup, where the
    // letter alone is enough, and elsewhere as Alt+f, with the key name from AltKeyName.
    CharLowerBuffW(letter.data(), 1);
    *shortcut = MakeBstr(Viewer->View()->InPopup ? letter : AltKeyName() + L"+" + letter);
    return S_OK;
  });
}

HRESULT STDMETHODCALLTYPE TTBItemViewerAccObject::get_accFocus(VARIANT* child) {
  Clear(child);
  return Guarded([&]() -> HRESULT {
    if (!Viewer) return E_FAIL;
    TTBView* view = Viewer->View();
    if (!(view->StateFlags & vsfModal) || view->SelectedViewer() != Viewer) return S_FALSE;
    SetInt(child, CHILDID_SELF);
    return S_OK;
  });
}

HRESULT STDMETHODCALLTYPE TTBItemViewerAccObject::get_accSelection(VARIANT* children) {
  Clear(children);
  return S_FALSE;
}

HRESULT STDMETHODCALLTYPE TTBItemViewerAccObject::get_accDefaultAction(VARIANT child, BSTR* action) {
  Clear(action);
  return Guarded([&]() -> HRESULT {
    HRESULT hr = S_OK;
    if (!ValidateChild(child, hr)) return hr;
    if (!IsActionable()) return S_FALSE;
    TTBView* view = Viewer->View();
    // The order decides: an item whose submenu is open also has isfSubmenu, so Close has to be
    // tested before Open.
    const wchar_t* text = view->SubmenuViewer() == Viewer                         ? L"Close"
                          : (Viewer->Item()->ItemStyle() & isfSubmenu)            ? L"Open"
                          : (view->InPopup || (view->ViewStyle & vstMenuBar)) ? L"Execute"
                                                                               : L"Press";
    *action = SysAllocString(text);
    return S_OK;
  });
}

HRESULT STDMETHODCALLTYPE TTBItemViewerAccObject::accSelect(long flags, VARIANT child) {
  return Guarded([&]() -> HRESULT {
    HRESULT hr = S_OK;
    if (!ValidateChild(child, hr)) return hr;
    // Compares the whole value, so SELFLAG_TAKEFOCUS combined with other flags is refused as well.
    if (flags != SELFLAG_TAKEFOCUS) return E_INVALIDARG;
    if (!IsAvailable()) return E_FAIL;
    if (!Viewer->Placed && !Viewer->ScrolledOut) return E_FAIL;
    TTBView* view = Viewer->View();
    view->SelectViewer(Viewer);
    view->BringSelectionIntoView();
    // A modal view needs only the new selection. A top view that is not modal also queues action
    // 0, where accDoDefaultAction queues 1.
    if (!(view->StateFlags & vsfModal) && !view->UpperView()) Viewer->QueueAccAction(0);
    return S_OK;
  });
}

HRESULT STDMETHODCALLTYPE TTBItemViewerAccObject::accLocation(long* left, long* top, long* width, long* height,
                                                              VARIANT child) {
  for (long* p : {left, top, width, height})
    if (p) *p = 0;
  return Guarded([&]() -> HRESULT {
    HRESULT hr = S_OK;
    if (!ValidateChild(child, hr)) return hr;
    // Bounds are relative to the host's client area and clients expect screen coordinates. With
    // Bounds from (10, 2) to (33, 24) and the client origin at (100, 50), the result is left 110,
    // top 52, width 23, height 22.
    POINT origin{0, 0};
    if (HWND wnd = HostHandle(Viewer->View())) ClientToScreen(wnd, &origin);
    const RECT& b = Viewer->Bounds;
    *left = b.left + origin.x;
    *top = b.top + origin.y;
    *width = b.right - b.left;
    *height = b.bottom - b.top;
    return S_OK;
  });
}

HRESULT STDMETHODCALLTYPE TTBItemViewerAccObject::accNavigate(long navDir, VARIANT start, VARIANT* end) {
  Clear(end);
  return Guarded([&]() -> HRESULT {
    HRESULT hr = S_OK;
    if (!ValidateChild(start, hr)) return hr;
    TTBView* view = Viewer->View();
    switch (navDir) {
      case NAVDIR_FIRSTCHILD:
      case NAVDIR_LASTCHILD:
        return view->SubmenuView() ? SetDispatch(end, view->SubmenuView()->EnsureAccObject()) : S_FALSE;
      // Up and left both mean the previous item, and down and right the next, whatever the view's
      // layout. Hidden viewers are skipped, and the search does not wrap at the ends.
      case NAVDIR_UP:
      case NAVDIR_LEFT:
      case NAVDIR_PREVIOUS:
        for (int i = Viewer->IndexInView() - 1; i >= 0; --i)
          if (view->ViewerAt(i)->IsAccVisible()) return SetDispatch(end, view->ViewerAt(i)->EnsureAccObject());
        return S_FALSE;
      case NAVDIR_DOWN:
      case NAVDIR_RIGHT:
      case NAVDIR_NEXT:
        for (int i = Viewer->IndexInView() + 1; i < view->ViewerCount(); ++i)
          if (view->ViewerAt(i)->IsAccVisible()) return SetDispatch(end, view->ViewerAt(i)->EnsureAccObject());
        return S_FALSE;
      default:
        return S_FALSE;
    }
  });
}

HRESULT STDMETHODCALLTYPE TTBItemViewerAccObject::accHitTest(long x, long y, VARIANT* child) {
  Clear(child);
  return Guarded([&]() -> HRESULT {
    if (!Viewer) return E_FAIL;
    POINT p{x, y};
    HWND wnd = HostHandle(Viewer->View());
    if (!wnd) return S_FALSE;
    ScreenToClient(wnd, &p);
    // PtInRect leaves out the right and bottom edges, so with Bounds.right at 33 an x of 32 can
    // hit and 33 misses.
    if (!PtInRect(&Viewer->Bounds, p)) return S_FALSE;
    SetInt(child, CHILDID_SELF);
    return S_OK;
  });
}

HRESULT STDMETHODCALLTYPE TTBItemViewerAccObject::accDoDefaultAction(VARIANT child) {
  return Guarded([&]() -> HRESULT {
    HRESULT hr = S_OK;
    if (!ValidateChild(child, hr)) return hr;
    if (!IsActionable()) return E_FAIL;
    TTBView* view = Viewer->View();
    // Closing an open submenu happens at once, and a modal view outside a popup is cancelled as
    // well. Other actions are only queued after selecting the item, so S_OK does not tell how they
    // end.
    if (view->SubmenuViewer() == Viewer) {
      view->LeaveDropDown();
      if ((view->StateFlags & vsfModal) && !view->InPopup) view->FinishCancel();
    } else {
      view->SelectViewer(Viewer);
      view->BringSelectionIntoView();
      Viewer->QueueAccAction(1);
    }
    return S_OK;
  });
}

HRESULT STDMETHODCALLTYPE TTBItemViewerAccObject::put_accName(VARIANT, BSTR) { return S_FALSE; }
HRESULT STDMETHODCALLTYPE TTBItemViewerAccObject::put_accValue(VARIANT, BSTR) { return S_FALSE; }

}  // namespace kelnor
