// Scope guards: undo a temporary state change (an update count, a lock, a
// flag, a borrowed handle) on every path out of a block, written once
// instead of in a catch-and-rethrow and again after it.
//
//   TUpdateGuard update(list);          // list->BeginUpdate() ... EndUpdate()
//   TLockGuard lock(canvas);            // canvas->Lock() ... Unlock()
//   auto restore = ScopeExit([&] { busy_ = false; });
//
// The cleanup may raise on the normal path (EndUpdate runs change events
// that may raise); while an exception already unwinds the stack, an error
// of the cleanup is dropped so the first error reaches the caller.
#pragma once

#include <exception>
#include <utility>

namespace kelnor {

namespace detail {
template <class F>
void RunCleanup(int exceptionsAtStart, F& cleanup) {
  if (std::uncaught_exceptions() > exceptionsAtStart) {
    try {
      cleanup();
    } catch (...) {
    }
  } else {
    cleanup();
  }
}
}  // namespace detail

// Runs a callable when the block ends, unless Release was called.
template <class F>
class TScopeExit {
 public:
  explicit TScopeExit(F f) : f_(std::move(f)) {}
  ~TScopeExit() noexcept(false) {
    if (active_) detail::RunCleanup(exceptions_, f_);
  }
  TScopeExit(const TScopeExit&) = delete;
  TScopeExit& operator=(const TScopeExit&) = delete;
  // Keeps the change: the callable is not run.
  void Release() { active_ = false; }

 private:
  F f_;
  int exceptions_ = std::uncaught_exceptions();
  bool active_ = true;
};

template <class F>
[[nodiscard]] TScopeExit<F> ScopeExit(F f) {
  return TScopeExit<F>(std::move(f));
}

// BeginUpdate now, EndUpdate at the end of the block, for anything that
// has the pair (string lists, collections, list views, bitmaps, layers).
template <class T>
class TUpdateGuard {
 public:
  explicit TUpdateGuard(T* target) : target_(target) { target_->BeginUpdate(); }
  ~TUpdateGuard() noexcept(false) {
    auto end = [this] { target_->EndUpdate(); };
    detail::RunCleanup(exceptions_, end);
  }
  TUpdateGuard(const TUpdateGuard&) = delete;
  TUpdateGuard& operator=(const TUpdateGuard&) = delete;

 private:
  T* target_;
  int exceptions_ = std::uncaught_exceptions();
};

// Lock now, Unlock at the end of the block (canvases, bitmaps).
template <class T>
class TLockGuard {
 public:
  explicit TLockGuard(T* target) : target_(target) { target_->Lock(); }
  ~TLockGuard() noexcept(false) {
    auto unlock = [this] { target_->Unlock(); };
    detail::RunCleanup(exceptions_, unlock);
  }
  TLockGuard(const TLockGuard&) = delete;
  TLockGuard& operator=(const TLockGuard&) = delete;

 private:
  T* target_;
  int exceptions_ = std::uncaught_exceptions();
};

}  // namespace kelnor
