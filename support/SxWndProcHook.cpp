/*
 * Runs lists of hooks before and after the window procedure of a control, or of a bare window by
 * subclassing it. Each target has one record; adding a hook finds or makes that record and puts
 * its dispatcher in place of the target's procedure. The dispatcher walks the before list, calls
 * the procedure it displaced, then walks the after list, keeping a cursor pair per nested message
 * so that the lists may change meanwhile. When a target dies its record leaves the shared list and
 * goes to the releaser, which deletes it from a posted message once none of its dispatches is
 * running.
 */
#include "support/SxWndProcHook.h"

#include <algorithm>

#include "framework/ui/Forms.h"
#include "support/UtilityWindow.h"

namespace kelnor {

KELNOR_IMPLEMENT(TSxHookInfos, TObject)
KELNOR_IMPLEMENT(TSxWndProcHook, TComponent)
KELNOR_IMPLEMENT(TSxReleaser, TObject)

namespace {
const char kHookProp[] = "KelnorHookInfos";
TSxWndProcHook* g_hook = nullptr;
TSxReleaser* g_releaser = nullptr;

// Call this from a catch block. Without an Application object the exception is dropped.
void HandleCaught() {
  if (Application) Application->HandleException(nullptr);
}
}  // namespace

// ---- TSxHookInfos ------------------------------------------------------------

TSxHookInfos::TSxHookInfos(TSxWndProcHook* owner, TControl* control, HWND wnd)
    : owner_(owner), control_(control), wnd_(wnd) {}

TSxHookInfos::~TSxHookInfos() {
  if (owner_) owner_->Detach(this);
  Unhook();
  FreeEntries();
}

// The cursors are cleared along with the lists because they point into the entries just deleted.
void TSxHookInfos::FreeEntries() {
  for (List& l : lists_) {
    Entry* e = l.first;
    while (e) {
      Entry* next = e->next;
      delete e;
      e = next;
    }
    l.first = l.last = nullptr;
  }
  cursors_.clear();
}

int TSxHookInfos::HookCount(TSxHookOrder order) const {
  int n = 0;
  for (Entry* e = lists_[order].first; e; e = e->next) ++n;
  return n;
}

void TSxHookInfos::Add(TSxHookOrder order, const TSxHookMethod& hook) {
  List& l = lists_[order];
  Entry* e = new Entry{hook, nullptr};
  if (l.last)
    l.last->next = e;
  else
    l.first = e;
  l.last = e;
  // A dispatch that has run off the end of this list sees the new hook.
  for (int i = 0; i < depth_; ++i) {
    // Levels that have not reached the after list also get a cursor here, but Dispatch sets that
    // one afresh when it gets there.
    Entry*& cursor = order == hoBeforeMsg ? cursors_[i].first : cursors_[i].second;
    if (!cursor) cursor = e;
  }
}

// Takes out the first entry equal to the hook, so a hook added twice needs two removals. An
// unknown hook changes nothing.
void TSxHookInfos::Remove(TSxHookOrder order, const TSxHookMethod& hook) {
  List& l = lists_[order];
  Entry* prev = nullptr;
  Entry* e = l.first;
  while (e && e->hook != hook) {
    prev = e;
    e = e->next;
  }
  if (!e) return;
  if (prev)
    prev->next = e->next;
  else
    l.first = e->next;
  if (l.last == e) l.last = prev;
  // No running dispatch may keep a pointer to the deleted entry. With A, B, C in the list and A
  // running, the cursor stands on B; removing B moves it to C.
  for (int i = 0; i < depth_; ++i) {
    Entry*& cursor = order == hoBeforeMsg ? cursors_[i].first : cursors_[i].second;
    if (cursor == e) cursor = e->next;
  }
  delete e;
}

// May be called after each Add: a record already in place, or one whose target is gone, is left as
// it is.
void TSxHookInfos::Hook() {
  if (hooked_ || destroyed_) return;
  if (control_) {
    keptMethod_ = control_->WindowProc();
    control_->SetWindowProc(TWndMethod(this, &TSxHookInfos::Dispatch));
  } else if (wnd_) {
    // The property has to be set before the procedure is swapped, since WindowHookProc finds its
    // record only through it.
    SetPropA(wnd_, kHookProp, this);
    keptProc_ = reinterpret_cast<WNDPROC>(
        SetWindowLongPtrA(wnd_, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&TSxHookInfos::WindowHookProc)));
  }
  hooked_ = true;
}

void TSxHookInfos::Unhook() {
  if (!hooked_) return;
  // The control may no longer exist here, so only the flag is cleared and control_ is not touched.
  if (destroyed_) {
    hooked_ = false;
    return;
  }
  if (control_) {
    // Someone replaced the window procedure after us and calls us on: stay
    // in place (with no hooks the dispatcher only passes messages on)
    // rather than cut the later replacer out.
    if (control_->WindowProc() != TWndMethod(this, &TSxHookInfos::Dispatch)) return;
    hooked_ = false;
    control_->SetWindowProc(keptMethod_);
    keptMethod_ = TWndMethod();
  } else if (wnd_) {
    hooked_ = false;
    if (IsWindow(wnd_)) {
      SetWindowLongPtrA(wnd_, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(keptProc_));
      RemovePropA(wnd_, kHookProp);
    }
  }
}

void TSxHookInfos::MarkDestroyed() {
  if (destroyed_) return;
  // A bare window gets its own procedure back for the messages still to come.
  if (!control_ && hooked_) Unhook();
  destroyed_ = true;
  hooked_ = false;
  keptMethod_ = TWndMethod();
  if (owner_) owner_->Detach(this);
  GlobalReleaser()->Release(this);
}

void TSxHookInfos::CallKept(TMessage& msg) {
  if (control_) {
    // Called through a copy, since MarkDestroyed can clear keptMethod_ while the call is still
    // running.
    TWndMethod kept = keptMethod_;
    if (kept) kept(msg);
  } else if (keptProc_) {
    msg.Result = CallWindowProcA(keptProc_, wnd_, msg.Msg, msg.WParam, msg.LParam);
  }
}

void TSxHookInfos::RunList(int list, int level, TMessage& msg, bool& stop) {
  for (;;) {
    // Looked up again on each pass: a nested dispatch may have resized cursors_ during the last
    // hook, which would leave a kept reference dangling.
    Entry*& cursor = list == hoBeforeMsg ? cursors_[level].first : cursors_[level].second;
    Entry* e = cursor;
    if (!e) return;
    // Moved on before the hook runs, so that Remove can correct the cursor if the hook deletes the
    // next entry.
    cursor = e->next;
    // A copy: the hook may remove itself while it runs.
    TSxHookMethod hook = e->hook;
    if (hook(msg) || destroyed_) {
      stop = true;
      return;
    }
  }
}

void TSxHookInfos::Dispatch(TMessage& msg) {
  msg.Result = 0;
  // Grows only when nesting gets deeper than before: from 0 to 2 levels, then 6, then 14.
  if (depth_ == static_cast<int>(cursors_.size())) cursors_.resize(2 * (cursors_.size() + 1));
  const int level = depth_++;
  cursors_[level] = {lists_[hoBeforeMsg].first, nullptr};
  // The level is given back also when a hook throws; otherwise Depth would stay above zero and the
  // releaser would keep putting off the deletion.
  struct Pop {
    TSxHookInfos* self;
    ~Pop() { --self->depth_; }
  } pop{this};
  bool stop = false;
  RunList(hoBeforeMsg, level, msg, stop);
  // A before hook that handled the message keeps it from the target's own procedure as well as
  // from the after hooks.
  if (stop) return;
  CallKept(msg);
  if (destroyed_) return;
  // Read only now, so the after list includes changes made by the before hooks and by the
  // procedure itself.
  cursors_[level].second = lists_[hoAfterMsg].first;
  RunList(hoAfterMsg, level, msg, stop);
}

LRESULT CALLBACK TSxHookInfos::WindowHookProc(HWND wnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  auto* self = static_cast<TSxHookInfos*>(GetPropA(wnd, kHookProp));
  if (!self) return DefWindowProcA(wnd, msg, wParam, lParam);
  TMessage m{msg, wParam, lParam, 0};
  // An exception must not leave a window procedure, because the caller is system code.
  try {
    self->Dispatch(m);
  } catch (...) {
    HandleCaught();
  }
  // Done after the dispatch, so hooks still see WM_DESTROY; later messages such as WM_NCDESTROY go
  // straight to the restored procedure.
  if (msg == WM_DESTROY) self->MarkDestroyed();
  return m.Result;
}

// ---- TSxWndProcHook ----------------------------------------------------------

TSxWndProcHook::~TSxWndProcHook() {
  while (!records_.empty()) {
    TSxHookInfos* r = records_.back();
    delete r;  // detaches itself
  }
}

// With a control given, wnd is ignored. A bare window matches only records made without a control.
TSxHookInfos* TSxWndProcHook::FindRecord(TControl* control, HWND wnd) const {
  for (TSxHookInfos* r : records_)
    if (control ? r->control_ == control : (!r->control_ && r->wnd_ == wnd)) return r;
  return nullptr;
}

void TSxWndProcHook::Detach(TSxHookInfos* record) {
  auto it = std::find(records_.begin(), records_.end(), record);
  if (it != records_.end()) records_.erase(it);
  if (record->owner_ == this) {
    // Clearing the owner keeps the record's destructor from detaching a second time.
    record->owner_ = nullptr;
    if (record->control_ && !record->destroyed_) RemoveFreeNotification(record->control_);
  }
}

bool TSxWndProcHook::AddHook(TControl* control, HWND wnd, TSxHookOrder order, const TSxHookMethod& hook) {
  TSxHookInfos* r = FindRecord(control, wnd);
  if (!r) {
    r = new TSxHookInfos(this, control, wnd);
    records_.push_back(r);
    if (control) FreeNotification(control);
  }
  r->Add(order, hook);
  r->Hook();
  return true;
}

// An emptied record is only unhooked; it stays in the list and is used again by the next AddHook
// for the same target.
bool TSxWndProcHook::RemoveHook(TControl* control, HWND wnd, TSxHookOrder order, const TSxHookMethod& hook) {
  TSxHookInfos* r = FindRecord(control, wnd);
  if (!r) return false;
  r->Remove(order, hook);
  if (r->Empty()) r->Unhook();
  return true;
}

void TSxWndProcHook::Notification(TComponent* c, TOperation op) {
  TComponent::Notification(c, op);
  if (op != opRemove) return;
  if (!c) return;
  // c is being destroyed: only its identity as a component is still sound.
  for (TSxHookInfos* r : records_) {
    if (r->control_ && static_cast<TComponent*>(r->control_) == c) {
      r->MarkDestroyed();
      // MarkDestroyed has erased the record from records_, so the loop's iterators are no longer
      // valid and it has to end here.
      return;
    }
  }
}

// ---- TSxReleaser ---------------------------------------------------------------

TSxReleaser::TSxReleaser() = default;

TSxReleaser::~TSxReleaser() {
  // The window goes first, so no release message can arrive while the pending objects are being
  // deleted.
  delete window_;
  window_ = nullptr;
  auto pending = std::move(pending_);
  for (TObject* o : pending) delete o;
}

bool TSxReleaser::IsPending(TObject* object) const {
  return std::find(pending_.begin(), pending_.end(), object) != pending_.end();
}

// Null and objects already waiting are ignored, so releasing twice leads to one deletion.
void TSxReleaser::Release(TObject* object) {
  if (!object || IsPending(object)) return;
  pending_.push_back(object);
  if (!window_) window_ = new TUtilityWindow([this](TMessage& m) { return HandleMessage(m); });
  PostMessageA(window_->Handle(), CM_RELEASE, 0, reinterpret_cast<LPARAM>(object));
}

bool TSxReleaser::HandleMessage(TMessage& msg) {
  if (msg.Msg != CM_RELEASE) return false;
  auto* object = reinterpret_cast<TObject*>(msg.LParam);
  // The pointer is compared with the pending list before it is dereferenced; a message for an
  // object no longer waiting is just swallowed.
  auto it = std::find(pending_.begin(), pending_.end(), object);
  if (it == pending_.end()) return true;
  // A record whose dispatch is still on the stack (a nested message loop
  // ran this message) waits for the next round.
  if (auto* r = dynamic_cast<TSxHookInfos*>(object); r && r->Depth() > 0) {
    PostMessageA(window_->Handle(), CM_RELEASE, 0, msg.LParam);
    return true;
  }
  pending_.erase(it);
  delete object;
  return true;
}

// ---- Free routines -------------------------------------------------------------

TSxWndProcHook* GlobalWndProcHook() {
  if (!g_hook) g_hook = new TSxWndProcHook;
  return g_hook;
}

bool GlobalWndProcHookExists() { return g_hook != nullptr; }

TSxReleaser* GlobalReleaser() {
  if (!g_releaser) g_releaser = new TSxReleaser;
  return g_releaser;
}

void FreeGlobalWndProcHook() { FreeAndNil(g_hook); }
void FreeGlobalReleaser() { FreeAndNil(g_releaser); }

bool AddWindowProcHook(TControl* control, TSxHookOrder order, const TSxHookMethod& hook) {
  if (!control || control->IsDestroying() || !hook) return false;
  return GlobalWndProcHook()->AddHook(control, nullptr, order, hook);
}

// Tests g_hook directly, so a removal after shutdown does not create the global list again.
bool RemoveWindowProcHook(TControl* control, TSxHookOrder order, const TSxHookMethod& hook) {
  if (!control || !hook || !g_hook) return false;
  return g_hook->RemoveHook(control, nullptr, order, hook);
}

bool AddWindowProcHook(HWND wnd, TSxHookOrder order, const TSxHookMethod& hook) {
  if (!wnd || !IsWindow(wnd) || !hook) return false;
  return GlobalWndProcHook()->AddHook(nullptr, wnd, order, hook);
}

bool RemoveWindowProcHook(HWND wnd, TSxHookOrder order, const TSxHookMethod& hook) {
  if (!wnd || !hook || !g_hook) return false;
  return g_hook->RemoveHook(nullptr, wnd, order, hook);
}

bool ReplaceComponentReference(TComponent* component, TComponent* newReference, TComponent*& field) {
  // An unchanged reference returns early, leaving its existing free notification alone.
  if (field == newReference || !component) return false;
  if (field) field->RemoveFreeNotification(component);
  field = newReference;
  if (newReference) newReference->FreeNotification(component);
  return true;
}

}  // namespace kelnor
