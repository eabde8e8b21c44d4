// Accessibility objects of toolbars, menu bars and popup menus. Their items
// are drawn by the views, not made of windows, so assistive tools are
// answered by one object per view and one per item viewer. The system's
// accessibility library is loaded on first use and may be missing; then no
// objects are made and the windows get the system's default answer.
#pragma once

#include <windows.h>
#include <oleacc.h>

#include "framework/base/ComObject.h"
#include "toolbar/TBView.h"

namespace kelnor {

// The common base of the accessibility objects of views and viewers: a COM
// object with its own reference count whose dispatch methods are not
// offered; the descendants answer the accessibility methods.
class TTBBaseAccObject : public TObject, public TComObject<TTBBaseAccObject, IAccessible> {
  KELNOR_CLASS(TTBBaseAccObject, TObject)
 public:
  TTBBaseAccObject() : TComObject(0) {}
  // IUnknown
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** obj) override;
  // IDispatch
  HRESULT STDMETHODCALLTYPE GetTypeInfoCount(UINT* count) override;
  HRESULT STDMETHODCALLTYPE GetTypeInfo(UINT index, LCID lcid, ITypeInfo** info) override;
  HRESULT STDMETHODCALLTYPE GetIDsOfNames(REFIID iid, LPOLESTR* names, UINT count, LCID lcid,
                                          DISPID* ids) override;
  HRESULT STDMETHODCALLTYPE Invoke(DISPID id, REFIID iid, LCID lcid, WORD flags, DISPPARAMS* params,
                                   VARIANT* result, EXCEPINFO* excepInfo, UINT* argErr) override;

  // The view or viewer is going away: stop pointing at it.
  virtual void ClearReference() = 0;
  // An action the object deferred through the click queue.
  virtual void RunQueuedAction(bool arg) {}
};

// Loads the accessibility library once; true when it offers what the
// objects need. Later calls give the first answer.
bool LoadAccessibilityLibrary();
// Raises an accessibility event when the system offers the function.
void CallNotifyWinEvent(DWORD event, HWND wnd, LONG objectId, LONG childId);
// The system's standard object of a window (its frame and children).
HRESULT GetWindowAccObject(HWND wnd, IDispatch** disp);
// Cuts every live object off from its clients (at program end).
void DisconnectAllAccObjects();
// The keyboard's name of the Alt key, "Alt" when the keyboard has none.
WideString AltKeyName();
// The number of live objects (views and viewers together).
int LiveAccObjectCount();

// Keeps every live object in one list, newest first, so that all can be
// disconnected at the end; objects may be released from COM's side.
class TTBCustomAccObject : public TTBBaseAccObject {
  KELNOR_CLASS(TTBCustomAccObject, TTBBaseAccObject)
 public:
  TTBCustomAccObject();
  ~TTBCustomAccObject() override;
  TTBCustomAccObject* Older = nullptr;
  TTBCustomAccObject* Newer = nullptr;
};

class TTBViewAccObject : public TTBCustomAccObject {
  KELNOR_CLASS(TTBViewAccObject, TTBCustomAccObject)
 public:
  explicit TTBViewAccObject(TTBView* view) : View(view) {}
  ~TTBViewAccObject() override;
  TTBView* View;
  void ClearReference() override { View = nullptr; }

  HRESULT STDMETHODCALLTYPE get_accParent(IDispatch** parent) override;
  HRESULT STDMETHODCALLTYPE get_accChildCount(long* count) override;
  HRESULT STDMETHODCALLTYPE get_accChild(VARIANT child, IDispatch** disp) override;
  HRESULT STDMETHODCALLTYPE get_accName(VARIANT child, BSTR* name) override;
  HRESULT STDMETHODCALLTYPE get_accValue(VARIANT child, BSTR* value) override;
  HRESULT STDMETHODCALLTYPE get_accDescription(VARIANT child, BSTR* description) override;
  HRESULT STDMETHODCALLTYPE get_accRole(VARIANT child, VARIANT* role) override;
  HRESULT STDMETHODCALLTYPE get_accState(VARIANT child, VARIANT* state) override;
  HRESULT STDMETHODCALLTYPE get_accHelp(VARIANT child, BSTR* help) override;
  HRESULT STDMETHODCALLTYPE get_accHelpTopic(BSTR* helpFile, VARIANT child, long* topic) override;
  HRESULT STDMETHODCALLTYPE get_accKeyboardShortcut(VARIANT child, BSTR* shortcut) override;
  HRESULT STDMETHODCALLTYPE get_accFocus(VARIANT* child) override;
  HRESULT STDMETHODCALLTYPE get_accSelection(VARIANT* children) override;
  HRESULT STDMETHODCALLTYPE get_accDefaultAction(VARIANT child, BSTR* action) override;
  HRESULT STDMETHODCALLTYPE accSelect(long flags, VARIANT child) override;
  HRESULT STDMETHODCALLTYPE accLocation(long* left, long* top, long* width, long* height, VARIANT child) override;
  HRESULT STDMETHODCALLTYPE accNavigate(long navDir, VARIANT start, VARIANT* end) override;
  HRESULT STDMETHODCALLTYPE accHitTest(long x, long y, VARIANT* child) override;
  HRESULT STDMETHODCALLTYPE accDoDefaultAction(VARIANT child) override;
  HRESULT STDMETHODCALLTYPE put_accName(VARIANT child, BSTR name) override;
  HRESULT STDMETHODCALLTYPE put_accValue(VARIANT child, BSTR value) override;

 private:
  bool ValidateChild(const VARIANT& child, HRESULT& result) const;
};

class TTBItemViewerAccObject : public TTBCustomAccObject {
  KELNOR_CLASS(TTBItemViewerAccObject, TTBCustomAccObject)
 public:
  explicit TTBItemViewerAccObject(TTBItemViewer* viewer) : Viewer(viewer) {}
  ~TTBItemViewerAccObject() override;
  TTBItemViewer* Viewer;
  void ClearReference() override { Viewer = nullptr; }
  void RunQueuedAction(bool execute) override { PerformQueuedAction(execute); }
  // Selects the viewer and, for execute, activates it, running the
  // toolbar's menu loop when none runs.
  void PerformQueuedAction(bool execute);

  HRESULT STDMETHODCALLTYPE get_accParent(IDispatch** parent) override;
  HRESULT STDMETHODCALLTYPE get_accChildCount(long* count) override;
  HRESULT STDMETHODCALLTYPE get_accChild(VARIANT child, IDispatch** disp) override;
  HRESULT STDMETHODCALLTYPE get_accName(VARIANT child, BSTR* name) override;
  HRESULT STDMETHODCALLTYPE get_accValue(VARIANT child, BSTR* value) override;
  HRESULT STDMETHODCALLTYPE get_accDescription(VARIANT child, BSTR* description) override;
  HRESULT STDMETHODCALLTYPE get_accRole(VARIANT child, VARIANT* role) override;
  HRESULT STDMETHODCALLTYPE get_accState(VARIANT child, VARIANT* state) override;
  HRESULT STDMETHODCALLTYPE get_accHelp(VARIANT child, BSTR* help) override;
  HRESULT STDMETHODCALLTYPE get_accHelpTopic(BSTR* helpFile, VARIANT child, long* topic) override;
  HRESULT STDMETHODCALLTYPE get_accKeyboardShortcut(VARIANT child, BSTR* shortcut) override;
  HRESULT STDMETHODCALLTYPE get_accFocus(VARIANT* child) override;
  HRESULT STDMETHODCALLTYPE get_accSelection(VARIANT* children) override;
  HRESULT STDMETHODCALLTYPE get_accDefaultAction(VARIANT child, BSTR* action) override;
  HRESULT STDMETHODCALLTYPE accSelect(long flags, VARIANT child) override;
  HRESULT STDMETHODCALLTYPE accLocation(long* left, long* top, long* width, long* height, VARIANT child) override;
  HRESULT STDMETHODCALLTYPE accNavigate(long navDir, VARIANT start, VARIANT* end) override;
  HRESULT STDMETHODCALLTYPE accHitTest(long x, long y, VARIANT* child) override;
  HRESULT STDMETHODCALLTYPE accDoDefaultAction(VARIANT child) override;
  HRESULT STDMETHODCALLTYPE put_accName(VARIANT child, BSTR name) override;
  HRESULT STDMETHODCALLTYPE put_accValue(VARIANT child, BSTR value) override;

 private:
  bool ValidateChild(const VARIANT& child, HRESULT& result) const;
  bool IsAvailable() const;
  bool IsActionable() const;
};

// Registers the start (COM on the main thread) and the stop (clients cut
// off, COM closed) of the accessibility objects.
void RegisterAccessibilityUnit();

}  // namespace kelnor
