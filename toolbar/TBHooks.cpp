// Per-thread window hooks shared by every dockable window and toolbar of
// the thread: each hook type is installed once and counted per subscriber.
#include <algorithm>

#include "toolbar/TBUtils.h"

namespace kelnor {

namespace {

// The values index the arrays of THookInfo and the two tables in InstallHooks, so their order must
// match there.
enum THookType { htCallWndProc, htCBT, htGetMessage };
constexpr int kHookTypes = 3;
using THookTypes = unsigned;  // bits 1 << THookType

// A null handle means the hook is not installed. A count is the number of subscriber entries that
// hold the type.
struct THookInfo {
  HHOOK handles[kHookTypes] = {};
  int counts[kHookTypes] = {};
};

// hookTypes records what this entry has already counted, so that a removal gives back exactly
// that.
struct THookUserData {
  TObject* subscriber;
  THookTypes hookTypes;
};

// There is one entry per distinct callback, and the callback runs once per event however many
// subscribers share it.
struct THookProcData {
  THookProc callback;
  THookProcCodes codeSet;
  std::vector<THookUserData> subscribers;  // the newest first
};

// Thread-local, because the hooks are installed for the current thread alone. Both pointers are
// null until the first subscription.
thread_local THookInfo* hookInfo = nullptr;
thread_local std::vector<THookProcData>* hookProcs = nullptr;

// Example: hcActivate with hcGetMessage needs bits 0 and 2, so the result is 1 | 4 = 5.
THookTypes TypesFor(THookProcCodes codes) {
  THookTypes t = 0;
  if (codes & ((1u << hcActivate) | (1u << hcActivateApp) | (1u << hcWindowPosChanged))) t |= 1u << htCallWndProc;
  if (codes & (1u << hcDestroyWindow)) t |= 1u << htCBT;
  if (codes & (1u << hcGetMessage)) t |= 1u << htGetMessage;
  return t;
}

void CallHookProcs(THookProcCode code, HWND wnd, WPARAM wParam, LPARAM lParam) {
  try {
    if (!hookProcs) return;
    // Copy: a callback may add or remove hook procedures.
    std::vector<THookProcData> procs = *hookProcs;
    for (const THookProcData& p : procs)
      if (p.codeSet & (1u << code)) p.callback(code, wnd, wParam, lParam);
  } catch (...) {
    // A hook procedure must never let an exception into the system's frames.
  }
}

// A callback may have removed the last hook by the time this is asked. CallNextHookEx ignores the
// handle, so null will do.
HHOOK HandleOf(THookType t) { return hookInfo ? hookInfo->handles[t] : nullptr; }

LRESULT CALLBACK CallWndProcHook(int code, WPARAM wParam, LPARAM lParam) {
  if (code == HC_ACTION) {
    const auto* cwp = reinterpret_cast<const CWPSTRUCT*>(lParam);
    switch (cwp->message) {
      case WM_ACTIVATE: CallHookProcs(hcActivate, cwp->hwnd, cwp->wParam, cwp->lParam); break;
      case WM_ACTIVATEAPP: CallHookProcs(hcActivateApp, cwp->hwnd, cwp->wParam, cwp->lParam); break;
      case WM_WINDOWPOSCHANGED: CallHookProcs(hcWindowPosChanged, cwp->hwnd, cwp->wParam, cwp->lParam); break;
      default: break;
    }
  }
  return CallNextHookEx(HandleOf(htCallWndProc), code, wParam, lParam);
}

// A nonzero result would stop the window operation, so the next hook's answer is returned
// unchanged.
LRESULT CALLBACK CBTHook(int code, WPARAM wParam, LPARAM lParam) {
  if (code == HCBT_DESTROYWND) CallHookProcs(hcDestroyWindow, reinterpret_cast<HWND>(wParam), 0, 0);
  return CallNextHookEx(HandleOf(htCBT), code, wParam, lParam);
}

LRESULT CALLBACK GetMessageHook(int code, WPARAM wParam, LPARAM lParam) {
  // Here lParam points to the MSG, which names its own window, hence the null window argument.
  if (code == HC_ACTION) CallHookProcs(hcGetMessage, nullptr, wParam, lParam);
  return CallNextHookEx(HandleOf(htGetMessage), code, wParam, lParam);
}

void InstallHooks(THookTypes types, THookTypes& subscriberTypes) {
  if (!hookInfo) hookInfo = new THookInfo;
  // Only types new to this subscriber are counted. With subscriberTypes 1 and types 5, counts[2]
  // goes up, counts[0] stays, and subscriberTypes becomes 5.
  for (int t = 0; t < kHookTypes; ++t)
    if ((types & (1u << t)) && !(subscriberTypes & (1u << t))) {
      ++hookInfo->counts[t];
      subscriberTypes |= 1u << t;
    }
  static const int ids[kHookTypes] = {WH_CALLWNDPROC, WH_CBT, WH_GETMESSAGE};
  static const HOOKPROC procs[kHookTypes] = {&CallWndProcHook, &CBTHook, &GetMessageHook};
  // The high bit of GetVersion is clear on the NT family; the older systems get the narrow call.
  const bool nt = (GetVersion() & 0x80000000u) == 0;
  // A hook that failed to install keeps a null handle, so a later call for the same subscriber
  // tries again.
  for (int t = 0; t < kHookTypes; ++t)
    if ((subscriberTypes & (1u << t)) && !hookInfo->handles[t])
      hookInfo->handles[t] = nt ? SetWindowsHookExW(ids[t], procs[t], nullptr, GetCurrentThreadId())
                                : SetWindowsHookExA(ids[t], procs[t], nullptr, GetCurrentThreadId());
}

void UninstallHooks(THookTypes types, bool force) {
  if (!hookInfo) return;
  for (int t = 0; t < kHookTypes; ++t) {
    if (!(types & (1u << t))) continue;
    // A count going from 2 to 1 keeps the hook for the other subscriber; from 1 to 0 it is
    // unhooked. With force the counts do not matter.
    if (!force && hookInfo->counts[t] > 0) --hookInfo->counts[t];
    if (force || hookInfo->counts[t] == 0) {
      if (hookInfo->handles[t]) UnhookWindowsHookEx(hookInfo->handles[t]);
      hookInfo->handles[t] = nullptr;
      if (force) hookInfo->counts[t] = 0;
    }
  }
  // The record is freed only when no type has a handle or a count left.
  for (int t = 0; t < kHookTypes; ++t)
    if (hookInfo->handles[t] || hookInfo->counts[t]) return;
  delete hookInfo;
  hookInfo = nullptr;
}

}  // namespace

void AddHookProc(TObject* subscriber, THookProc proc, THookProcCodes codes) {
  if (!hookProcs) hookProcs = new std::vector<THookProcData>;
  auto p = std::find_if(hookProcs->begin(), hookProcs->end(), [&](const THookProcData& d) { return d.callback == proc; });
  if (p == hookProcs->end()) {
    hookProcs->push_back(THookProcData{proc, codes, {}});
    // push_back may move the entries, so the iterator is taken afresh.
    p = hookProcs->end() - 1;
  }
  auto s = std::find_if(p->subscribers.begin(), p->subscribers.end(),
                        [&](const THookUserData& u) { return u.subscriber == subscriber; });
  if (s == p->subscribers.end()) s = p->subscribers.insert(p->subscribers.begin(), THookUserData{subscriber, 0});
  InstallHooks(TypesFor(codes), s->hookTypes);
}

void RemoveHookProc(TObject* subscriber, THookProc proc) {
  if (!hookProcs) return;
  auto p = std::find_if(hookProcs->begin(), hookProcs->end(), [&](const THookProcData& d) { return d.callback == proc; });
  if (p == hookProcs->end()) return;
  auto s = std::find_if(p->subscribers.begin(), p->subscribers.end(),
                        [&](const THookUserData& u) { return u.subscriber == subscriber; });
  if (s == p->subscribers.end()) return;
  // Copied first, because erasing the entry destroys it and UninstallHooks still needs the types.
  const THookTypes types = s->hookTypes;
  p->subscribers.erase(s);
  if (p->subscribers.empty()) hookProcs->erase(p);
  UninstallHooks(types, false);
  if (hookProcs->empty()) {
    delete hookProcs;
    hookProcs = nullptr;
  }
}

void HookCounts(int counts[3]) {
  for (int t = 0; t < kHookTypes; ++t) counts[t] = hookInfo ? hookInfo->counts[t] : 0;
}

// Drops the hooks whatever their counts, but just those of the calling thread, since the state is
// per thread.
void ShutDownHooks() {
  UninstallHooks((1u << htCallWndProc) | (1u << htCBT) | (1u << htGetMessage), true);
  delete hookProcs;
  hookProcs = nullptr;
}

}  // namespace kelnor
