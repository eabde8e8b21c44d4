// Multiple-document forms: an fsMDIForm frame holds a MDICLIENT window;
// the fsMDIChild forms are its children. A child's menu merges into the
// frame's menu bar while the child is active.
#include "framework/base/SysUtils.h"
#include "framework/ui/Forms.h"
#include "framework/ui/Messages.h"

namespace kelnor {

namespace {
// CreateClientWindow stores the frame pointer on the client window under this name. MDIClientProc
// reads it back and DestroyClientWindow removes it.
constexpr const char* kClientProp = "KelnorMDIFrame";
// The system numbers the children's entries in the window menu upwards from here: the first child
// gets 0xFF00, the second 0xFF01. The frame's own command ids must stay below this value, or
// DefFrameProc would take them for a choice of child.
constexpr UINT kFirstChildId = 0xFF00;
}  // namespace

// Window procedure put over the system's own on the client window. It routes each message to the
// frame's ClientWndProc, and catches exceptions here because they must not unwind through the
// system's message dispatch. After an exception the result is what the message held by then, 0 at
// first.
LRESULT CALLBACK MDIClientProc(HWND wnd, UINT msg, WPARAM wp, LPARAM lp) {
  auto* frame = static_cast<TCustomForm*>(GetPropA(wnd, kClientProp));
  if (!frame) return DefWindowProcA(wnd, msg, wp, lp);
  TMessage m{msg, wp, lp, 0};
  try {
    frame->ClientWndProc(m);
  } catch (...) {
    if (Application) Application->HandleException(frame);
  }
  return m.Result;
}

// Only an fsMDIChild form gets a frame. The application's main form wins if it is an fsMDIForm;
// otherwise the first such form in Screen order is taken. Callers must expect null, also for a
// child when no frame exists.
TCustomForm* TCustomForm::MDIFrame() const {
  if (formStyle_ != fsMDIChild) return nullptr;
  if (Application && Application->MainForm() && Application->MainForm()->FormStyle() == fsMDIForm)
    return Application->MainForm();
  if (Screen)
    for (int i = 0; i < Screen->FormCount(); ++i)
      if (Screen->Forms(i)->FormStyle() == fsMDIForm) return Screen->Forms(i);
  return nullptr;
}

void TCustomForm::MDIChildParams(TCreateParams& p) {
  TCustomForm* frame = MDIFrame();
  if (!frame) throw EInvalidOperation("Cannot create form. No MDI forms are currently active");
  // The frame's handle must exist before clientHandle_ is read, as the client is a child of the
  // frame's window.
  frame->HandleNeeded();
  p.WndParent = frame->clientHandle_;
  // WS_POPUP and WS_CHILD exclude each other, so the first goes before the second is set.
  p.Style &= ~WS_POPUP;
  p.Style |= WS_CHILD | WS_CLIPSIBLINGS | WS_CLIPCHILDREN;
  p.ExStyle |= WS_EX_MDICHILD;
}

// Needs the frame's handle_; a second call does nothing while the client exists. The initial size
// covers the whole client area, and the Realign at the end lets AlignControls cut it down to what
// is left.
void TCustomForm::CreateClientWindow() {
  if (clientHandle_) return;
  CLIENTCREATESTRUCT ccs{};
  ccs.hWindowMenu = windowMenu_ ? windowMenu_->Handle() : nullptr;
  ccs.idFirstChild = kFirstChildId;
  RECT r;
  GetClientRect(handle_, &r);
  clientHandle_ = CreateWindowExA(WS_EX_CLIENTEDGE, "MDICLIENT", nullptr,
                                  WS_CHILD | WS_VISIBLE | WS_CLIPCHILDREN | WS_CLIPSIBLINGS | WS_VSCROLL | WS_HSCROLL,
                                  0, 0, r.right, r.bottom, handle_, nullptr, GetModuleHandleA(nullptr), &ccs);
  if (!clientHandle_) RaiseLastOSError();
  // The property goes on before the procedure is swapped, so that MDIClientProc finds its frame
  // from its first message on.
  SetPropA(clientHandle_, kClientProp, this);
  defClientProc_ = reinterpret_cast<WNDPROC>(
      SetWindowLongPtrA(clientHandle_, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&MDIClientProc)));
  Realign();
}

void TCustomForm::DestroyClientWindow() {
  if (!clientHandle_) return;
  HWND client = clientHandle_;
  // Detach first: the window goes with the frame's window.
  SetWindowLongPtrA(client, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(defClientProc_));
  RemovePropA(client, kClientProp);
  clientHandle_ = nullptr;
  defClientProc_ = nullptr;
}

void TCustomForm::ClientWndProc(TMessage& m) { DefaultClientProc(m); }

void TCustomForm::DefaultClientProc(TMessage& m) {
  HWND client = clientHandle_;
  WNDPROC proc = defClientProc_;
  if (!client || !proc) return;
  m.Result = CallWindowProcA(proc, client, m.Msg, m.WParam, m.LParam);
}

// Only a child whose window really sits in the frame's client takes the MDI path; other forms are
// destroyed by the base class.
void TCustomForm::DestroyWindowHandle() {
  TCustomForm* frame = MDIFrame();
  if (handle_ && frame && frame->clientHandle_ && GetParent(handle_) == frame->clientHandle_) {
    // The client destroys its children itself, so that it can activate
    // the next one and update the window menu.
    HWND h = handle_;
    SendMessageA(frame->clientHandle_, WM_MDIDESTROY, reinterpret_cast<WPARAM>(h), 0);
    // Covers the case where the client left the window standing after WM_MDIDESTROY.
    if (IsWindow(h)) DestroyWindow(h);
    handle_ = nullptr;
    showing_ = false;
    return;
  }
  TWinControl::DestroyWindowHandle();
}

void TCustomForm::AlignControls(TControl* control, RECT& rect) {
  // The base call shrinks rect as it places the aligned controls. With 800x600 and a 30 pixel bar
  // on top, rect comes back as {0, 30, 800, 600} and the client gets 800x570.
  TWinControl::AlignControls(control, rect);
  // The client fills what the aligned controls leave.
  if (clientHandle_)
    MoveWindow(clientHandle_, rect.left, rect.top, rect.right - rect.left, rect.bottom - rect.top, TRUE);
}

void TCustomForm::DefaultHandler(TMessage& m) {
  // WM_SIZE is kept from DefFrameProc, which would stretch the client over the whole frame and
  // undo the layout made in AlignControls.
  if (handle_ && formStyle_ == fsMDIForm && clientHandle_ && m.Msg != WM_SIZE) {
    m.Result = windowIsUnicode_ ? DefFrameProcW(handle_, clientHandle_, m.Msg, m.WParam, m.LParam)
                                : DefFrameProcA(handle_, clientHandle_, m.Msg, m.WParam, m.LParam);
    return;
  }
  // The style bit is tested as well as formStyle_, because DefMDIChildProc works only for a window
  // created as an MDI child.
  if (handle_ && formStyle_ == fsMDIChild && (GetWindowLongA(handle_, GWL_EXSTYLE) & WS_EX_MDICHILD)) {
    m.Result = windowIsUnicode_ ? DefMDIChildProcW(handle_, m.Msg, m.WParam, m.LParam)
                                : DefMDIChildProcA(handle_, m.Msg, m.WParam, m.LParam);
    return;
  }
  TWinControl::DefaultHandler(m);
}

// Walks the client's direct child windows and skips those that are not fsMDIChild forms.
int TCustomForm::MDIChildCount() {
  int n = 0;
  if (clientHandle_)
    for (HWND w = GetWindow(clientHandle_, GW_CHILD); w; w = GetWindow(w, GW_HWNDNEXT))
      if (auto* f = dynamic_cast<TCustomForm*>(FindControl(w)); f && f->formStyle_ == fsMDIChild) ++n;
  return n;
}

// Follows the z-order, so 0 is the topmost child and the numbers shift when another child is
// activated. The index drops only on matching forms: with 1, the first form lowers it to 0 and the
// second is returned. An index past the end gives null.
TCustomForm* TCustomForm::MDIChildren(int index) {
  if (clientHandle_)
    for (HWND w = GetWindow(clientHandle_, GW_CHILD); w; w = GetWindow(w, GW_HWNDNEXT))
      if (auto* f = dynamic_cast<TCustomForm*>(FindControl(w)); f && f->formStyle_ == fsMDIChild && index-- == 0)
        return f;
  return nullptr;
}

TCustomForm* TCustomForm::ActiveMDIChild() {
  if (!clientHandle_) return nullptr;
  auto active = reinterpret_cast<HWND>(SendMessageA(clientHandle_, WM_MDIGETACTIVE, 0, 0));
  return active ? dynamic_cast<TCustomForm*>(FindControl(active)) : nullptr;
}

void TCustomForm::SetWindowMenu(TMenuItem* item) {
  if (item == windowMenu_) return;
  // Stored even without a client window; CreateClientWindow reads it later.
  windowMenu_ = item;
  if (item) item->FreeNotification(this);
  if (clientHandle_ && menu_)
    SendMessageA(clientHandle_, WM_MDISETMENU, reinterpret_cast<WPARAM>(menu_->Handle()),
                 reinterpret_cast<LPARAM>(item ? item->Handle() : nullptr));
  if (handle_) DrawMenuBar(handle_);
}

void TCustomForm::Cascade() {
  if (clientHandle_) SendMessageA(clientHandle_, WM_MDICASCADE, 0, 0);
}

void TCustomForm::Tile() {
  if (clientHandle_)
    SendMessageA(clientHandle_, WM_MDITILE, tileMode_ == tbHorizontal ? MDITILE_HORIZONTAL : MDITILE_VERTICAL, 0);
}

void TCustomForm::ArrangeIcons() {
  if (clientHandle_) SendMessageA(clientHandle_, WM_MDIICONARRANGE, 0, 0);
}

void TCustomForm::Next() {
  // The last argument gives the direction: 0 here, nonzero in Previous. The null window handle
  // means starting from the active child.
  if (clientHandle_) SendMessageA(clientHandle_, WM_MDINEXT, 0, 0);
}

void TCustomForm::Previous() {
  if (clientHandle_) SendMessageA(clientHandle_, WM_MDINEXT, 0, 1);
}

void TCustomForm::MergeChildMenu(TCustomForm* child) {
  if (!menu_) return;
  // A child without a menu passes null, just like no child at all.
  menu_->Merge(child ? child->menu_ : nullptr);
}

void TCustomForm::WMMDIActivate(TMessage& m) {
  DefaultHandler(m);
  if (formStyle_ != fsMDIChild) return;
  TCustomForm* frame = MDIFrame();
  if (!frame) return;
  // Sent to the child losing and to the child gaining the activation; the
  // one gaining it (or the last one leaving) decides the merged menu.
  auto activated = reinterpret_cast<HWND>(m.LParam);
  // Going from child A to child B, A sees B's handle, neither its own nor null, and leaves the
  // menu alone; B sees its own and merges.
  if (activated == handle_)
    frame->MergeChildMenu(this);
  else if (!activated)
    frame->MergeChildMenu(nullptr);
}

void TCustomForm::CMMenuChanged(TMessage& m) {
  if (formStyle_ == fsMDIForm && clientHandle_ && menu_ && menu_->Items()->HandleAllocated()) {
    // The bar was rebuilt: let the client put back the maximized child's
    // buttons and the child list of the window menu.
    SendMessageA(clientHandle_, WM_MDISETMENU, reinterpret_cast<WPARAM>(menu_->Handle()),
                 reinterpret_cast<LPARAM>(windowMenu_ ? windowMenu_->Handle() : nullptr));
    SendMessageA(clientHandle_, WM_MDIREFRESHMENU, 0, 0);
    return;
  }
  DefaultHandler(m);
}

void TCustomForm::WMDrawItem(TMessage& m) {
  // Menu items are tried first; what no menu claims is reflected to the control that owns it.
  if (!MenuDrawItem(m)) WMReflect(m);
}

void TCustomForm::WMMeasureItem(TMessage& m) {
  if (!MenuMeasureItem(m)) TWinControl::WMMeasureItem(m);
}

}  // namespace kelnor
