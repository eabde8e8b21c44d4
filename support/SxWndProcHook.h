// A shared chain of window-procedure hooks per control: several
// independent hooks run before and after a control's own window procedure.
// Hooks may be added or removed while a message is being handled (also in
// nested dispatches), and a destroyed control's record is freed only after
// the message that destroyed it has finished.
#pragma once

#include <utility>
#include <vector>

#include "framework/ui/Controls.h"

namespace kelnor {

class TUtilityWindow;
class TSxWndProcHook;

enum TSxHookOrder { hoBeforeMsg, hoAfterMsg };
// A hook answers True when it handled the message: nothing after it sees it.
using TSxHookMethod = TEvent<bool(TMessage& msg)>;

// The hooks of one control (or bare window).
class TSxHookInfos : public TObject {
  KELNOR_CLASS(TSxHookInfos, TObject)
 public:
  TSxHookInfos(TSxWndProcHook* owner, TControl* control, HWND wnd);
  ~TSxHookInfos() override;

  TControl* Control() const { return control_; }
  HWND Window() const { return wnd_; }
  bool Hooked() const { return hooked_; }
  bool Destroyed() const { return destroyed_; }
  // Nested dispatches now running.
  int Depth() const { return depth_; }
  int HookCount(TSxHookOrder order) const;

  void Add(TSxHookOrder order, const TSxHookMethod& hook);
  void Remove(TSxHookOrder order, const TSxHookMethod& hook);
  bool Empty() const { return !lists_[0].first && !lists_[1].first; }
  void Hook();
  void Unhook();
  // The control or window is gone: forget it and wait for release.
  void MarkDestroyed();
  void Dispatch(TMessage& msg);

 private:
  struct Entry {
    TSxHookMethod hook;
    Entry* next = nullptr;
  };
  struct List {
    Entry* first = nullptr;
    Entry* last = nullptr;
  };
  static LRESULT CALLBACK WindowHookProc(HWND, UINT, WPARAM, LPARAM);
  void CallKept(TMessage& msg);
  void RunList(int list, int level, TMessage& msg, bool& stop);
  void FreeEntries();

  friend class TSxWndProcHook;
  TSxWndProcHook* owner_;
  TControl* control_;
  HWND wnd_;
  List lists_[2];
  std::vector<std::pair<Entry*, Entry*>> cursors_;  // per nested dispatch: next before, next after
  int depth_ = 0;
  TWndMethod keptMethod_;
  WNDPROC keptProc_ = nullptr;
  bool hooked_ = false;
  bool destroyed_ = false;
};

// The process-wide list of hook records.
class TSxWndProcHook : public TComponent {
  KELNOR_CLASS(TSxWndProcHook, TComponent)
 public:
  explicit TSxWndProcHook(TComponent* owner = nullptr) : TComponent(owner) {}
  ~TSxWndProcHook() override;

  bool AddHook(TControl* control, HWND wnd, TSxHookOrder order, const TSxHookMethod& hook);
  bool RemoveHook(TControl* control, HWND wnd, TSxHookOrder order, const TSxHookMethod& hook);
  TSxHookInfos* FindRecord(TControl* control, HWND wnd) const;
  int RecordCount() const { return static_cast<int>(records_.size()); }
  // Takes a record out of the list (it then belongs to the caller).
  void Detach(TSxHookInfos* record);

 protected:
  void Notification(TComponent* c, TOperation op) override;

 private:
  std::vector<TSxHookInfos*> records_;
};

// Frees objects later, from a message posted to a hidden window, so that an
// object outlives the message being handled.
class TSxReleaser : public TObject {
  KELNOR_CLASS(TSxReleaser, TObject)
 public:
  TSxReleaser();
  ~TSxReleaser() override;
  void Release(TObject* object);
  int PendingCount() const { return static_cast<int>(pending_.size()); }
  bool IsPending(TObject* object) const;

 private:
  bool HandleMessage(TMessage& msg);
  std::vector<TObject*> pending_;
  TUtilityWindow* window_ = nullptr;
};

// Hooks before or after a control's window procedure; False for a null or
// dying control or an empty hook.
bool AddWindowProcHook(TControl* control, TSxHookOrder order, const TSxHookMethod& hook);
// True whenever the control has a record, also when the hook was not there.
bool RemoveWindowProcHook(TControl* control, TSxHookOrder order, const TSxHookMethod& hook);
// The same for a window without a control object (subclassed).
bool AddWindowProcHook(HWND wnd, TSxHookOrder order, const TSxHookMethod& hook);
bool RemoveWindowProcHook(HWND wnd, TSxHookOrder order, const TSxHookMethod& hook);

// Moves component's free notification from field's old value to
// newReference and stores it; True when something changed.
bool ReplaceComponentReference(TComponent* component, TComponent* newReference, TComponent*& field);
template <class T>
bool ReplaceComponentReference(TComponent* component, T* newReference, T*& field) {
  TComponent* f = field;
  bool changed = ReplaceComponentReference(component, newReference, f);
  field = static_cast<T*>(f);
  return changed;
}

// The process-wide objects: made on first use, freed at shutdown.
TSxWndProcHook* GlobalWndProcHook();
bool GlobalWndProcHookExists();
TSxReleaser* GlobalReleaser();
void FreeGlobalWndProcHook();
void FreeGlobalReleaser();

}  // namespace kelnor
