/*
 * Creates an ActiveX control when the container's window is made, activates it in place over the
 * client area and closes it before the window goes. The control talks back through a
 * TOleContainerSite, which passes interfaces it does not know to the container's
 * QuerySiteInterface. object_ and site_ are set together in CreateControl and cleared together in
 * CloseControl, so CloseControl can run again without effect. COM has to be started before the
 * control is created and stopped only after it is released.
 */
#include "framework/ole/OleContainer.h"

#include "framework/base/ComObject.h"

namespace kelnor {

KELNOR_IMPLEMENT(TOleContainer, TWinControl)

// The container's side of the conversation with the hosted control: the
// client site, the in-place site and the frame in one object. It lives
// while the control does and refers to its container without owning it.
class TOleContainerSite : public TComObject<TOleContainerSite, IOleClientSite, IOleInPlaceSite, IOleInPlaceFrame> {
 public:
  explicit TOleContainerSite(TOleContainer* owner) : owner_(owner) {}
  // The control may keep references to the site after the container has let go; with owner_ null
  // the methods that need the container answer with failure, S_FALSE or an empty rectangle.
  void Detach() { owner_ = nullptr; }

  // IUnknown
  STDMETHODIMP QueryInterface(REFIID iid, void** out) override {
    if (!out) return E_POINTER;
    *out = nullptr;
    // IOleWindow is a base of both the in-place site and the frame, so the casts choose one path.
    // IUnknown must give the same pointer on every query, since COM compares objects by it.
    if (iid == IID_IUnknown || iid == IID_IOleClientSite)
      *out = static_cast<IOleClientSite*>(this);
    else if (iid == IID_IOleWindow || iid == IID_IOleInPlaceSite)
      *out = static_cast<IOleInPlaceSite*>(this);
    else if (iid == IID_IOleInPlaceFrame || iid == IID_IOleInPlaceUIWindow)
      *out = static_cast<IOleInPlaceFrame*>(this);
    else
      return owner_ ? owner_->QuerySiteInterface(iid, out) : E_NOINTERFACE;
    AddRef();
    return S_OK;
  }

  // IOleClientSite
  STDMETHODIMP SaveObject() override { return E_NOTIMPL; }
  STDMETHODIMP GetMoniker(DWORD, DWORD, IMoniker** m) override {
    if (m) *m = nullptr;
    return E_NOTIMPL;
  }
  STDMETHODIMP GetContainer(IOleContainer** c) override {
    if (c) *c = nullptr;
    return E_NOINTERFACE;
  }
  STDMETHODIMP ShowObject() override { return S_OK; }
  STDMETHODIMP OnShowWindow(BOOL) override { return S_OK; }
  STDMETHODIMP RequestNewObjectLayout() override { return E_NOTIMPL; }

  // IOleWindow (shared by the site and the frame)
  STDMETHODIMP GetWindow(HWND* wnd) override {
    if (!wnd) return E_POINTER;
    *wnd = owner_ && owner_->HandleAllocated() ? owner_->Handle() : nullptr;
    return *wnd ? S_OK : E_FAIL;
  }
  STDMETHODIMP ContextSensitiveHelp(BOOL) override { return E_NOTIMPL; }

  // IOleInPlaceSite
  STDMETHODIMP CanInPlaceActivate() override { return owner_ ? S_OK : S_FALSE; }
  STDMETHODIMP OnInPlaceActivate() override { return S_OK; }
  STDMETHODIMP OnUIActivate() override { return S_OK; }
  STDMETHODIMP GetWindowContext(IOleInPlaceFrame** frame, IOleInPlaceUIWindow** doc, LPRECT pos, LPRECT clip,
                                LPOLEINPLACEFRAMEINFO info) override {
    if (frame) {
      *frame = this;
      AddRef();
    }
    // A null document window tells the control that the frame is also the document window, so it
    // deals with a single window.
    if (doc) *doc = nullptr;
    RECT r = owner_ ? owner_->ClientArea() : RECT{};
    if (pos) *pos = r;
    if (clip) *clip = r;
    if (info) {
      info->fMDIApp = FALSE;
      info->hwndFrame = owner_ && owner_->HandleAllocated() ? owner_->Handle() : nullptr;
      info->haccel = nullptr;
      info->cAccelEntries = 0;
    }
    return S_OK;
  }
  STDMETHODIMP Scroll(SIZE) override { return E_NOTIMPL; }
  STDMETHODIMP OnUIDeactivate(BOOL) override { return S_OK; }
  STDMETHODIMP OnInPlaceDeactivate() override { return S_OK; }
  STDMETHODIMP DiscardUndoState() override { return E_NOTIMPL; }
  STDMETHODIMP DeactivateAndUndo() override { return E_NOTIMPL; }
  STDMETHODIMP OnPosRectChange(LPCRECT) override { return S_OK; }

  // IOleInPlaceUIWindow and IOleInPlaceFrame: no menus or tool space are offered.
  STDMETHODIMP GetBorder(LPRECT) override { return INPLACE_E_NOTOOLSPACE; }
  STDMETHODIMP RequestBorderSpace(LPCBORDERWIDTHS) override { return INPLACE_E_NOTOOLSPACE; }
  STDMETHODIMP SetBorderSpace(LPCBORDERWIDTHS) override { return S_OK; }
  STDMETHODIMP SetActiveObject(IOleInPlaceActiveObject*, LPCOLESTR) override { return S_OK; }
  STDMETHODIMP InsertMenus(HMENU, LPOLEMENUGROUPWIDTHS) override { return S_OK; }
  STDMETHODIMP SetMenu(HMENU, HOLEMENU, HWND) override { return S_OK; }
  STDMETHODIMP RemoveMenus(HMENU) override { return S_OK; }
  STDMETHODIMP SetStatusText(LPCOLESTR) override { return S_OK; }
  STDMETHODIMP EnableModeless(BOOL) override { return S_OK; }
  // S_FALSE tells the control that the frame did not use the keystroke.
  STDMETHODIMP TranslateAccelerator(LPMSG, WORD) override { return S_FALSE; }

 private:
  virtual ~TOleContainerSite() = default;  // only Release frees it
  friend TComObject;
  TOleContainer* owner_;
};

TOleContainer::TOleContainer(TComponent* owner, const CLSID& classId) : TWinControl(owner), classId_(classId) {
  // A hosted control needs COM started on this thread; a second start is harmless.
  oleStarted_ = SUCCEEDED(OleInitialize(nullptr));
}

// The window is destroyed here and not left to the base destructor, where a virtual call would no
// longer reach this class's DestroyWnd. OleUninitialize comes last because releasing the control
// still needs COM. It runs only for a start that succeeded; S_FALSE counts as one and must be
// balanced too.
TOleContainer::~TOleContainer() {
  CloseControl();
  DestroyHandle();
  if (oleStarted_) OleUninitialize();
}

void* TOleContainer::QueryControl(REFIID iid) const {
  void* p = nullptr;
  if (object_ && FAILED(object_->QueryInterface(iid, &p))) p = nullptr;
  return p;
}

IOleClientSite* TOleContainer::ClientSite() const { return site_; }

HRESULT TOleContainer::QuerySiteInterface(REFIID, void** out) {
  if (out) *out = nullptr;
  return E_NOINTERFACE;
}

RECT TOleContainer::ClientArea() const {
  RECT r{};
  if (HandleAllocated()) GetClientRect(const_cast<TOleContainer*>(this)->Handle(), &r);
  return r;
}

void TOleContainer::CreateWnd() {
  // The base makes the window first: activation passes Handle() as the parent and reads the client
  // area.
  TWinControl::CreateWnd();
  CreateControl();
}

void TOleContainer::DestroyWnd() {
  CloseControl();
  TWinControl::DestroyWnd();
}

void TOleContainer::CreateControl() {
  // A window made anew gets a new control, because CloseControl dropped the old one without
  // saving.
  if (object_) return;
  IOleObject* object = nullptr;
  if (FAILED(CoCreateInstance(classId_, nullptr, CLSCTX_INPROC_SERVER | CLSCTX_INPROC_HANDLER, IID_IOleObject,
                              reinterpret_cast<void**>(&object))) ||
      !object)
    return;
  site_ = new TOleContainerSite(this);
  object_ = object;
  // The site must be set before the verb runs, as activation asks it for the window and the
  // rectangles.
  object_->SetClientSite(site_);
  RECT r = ClientArea();
  if (FAILED(object_->DoVerb(OLEIVERB_INPLACEACTIVATE, nullptr, site_, 0, Handle(), &r))) CloseControl();
}

void TOleContainer::CloseControl() {
  if (object_) {
    // In-place deactivation comes before Close, while the site can still answer; clearing the
    // client site then tells the control to drop its reference to it.
    IOleInPlaceObject* inPlace = static_cast<IOleInPlaceObject*>(QueryControl(IID_IOleInPlaceObject));
    if (inPlace) {
      inPlace->InPlaceDeactivate();
      inPlace->Release();
    }
    object_->Close(OLECLOSE_NOSAVE);
    object_->SetClientSite(nullptr);
    object_->Release();
    object_ = nullptr;
  }
  if (site_) {
    site_->Detach();
    site_->Release();
    site_ = nullptr;
  }
}

void TOleContainer::Resize() {
  TWinControl::Resize();
  if (!object_) return;
  IOleInPlaceObject* inPlace = static_cast<IOleInPlaceObject*>(QueryControl(IID_IOleInPlaceObject));
  if (!inPlace) return;
  RECT r = ClientArea();
  // The same rectangle serves as position and clip, so the control fills the client area and
  // nothing of it is cut off.
  inPlace->SetObjectRects(&r, &r);
  inPlace->Release();
}

}  // namespace kelnor
