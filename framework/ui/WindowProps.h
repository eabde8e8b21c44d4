// A window property that this process also keeps in memory. Wine answers
// every GetProp through its server (a round trip to another process), and
// some properties are read for every message of a window: these keep a copy
// of the value beside the window's own property, set and removed with it.
// A window the copy does not know (set by another process, or before this
// was used) is still read from the property itself.
#pragma once

#include <windows.h>

#include <mutex>
#include <unordered_map>

namespace kelnor {

class TCachedWindowProp {
 public:
  explicit TCachedWindowProp(const wchar_t* name) : name_(name) {}
  TCachedWindowProp(const TCachedWindowProp&) = delete;
  TCachedWindowProp& operator=(const TCachedWindowProp&) = delete;

  void Set(HWND wnd, HANDLE value) {
    SetPropW(wnd, name_, value);
    std::lock_guard<std::mutex> lock(mutex_);
    values_[wnd] = value;
  }
  void Remove(HWND wnd) {
    RemovePropW(wnd, name_);
    std::lock_guard<std::mutex> lock(mutex_);
    values_.erase(wnd);
  }
  HANDLE Get(HWND wnd) const {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      if (auto it = values_.find(wnd); it != values_.end()) return it->second;
    }
    return GetPropW(wnd, name_);
  }

 private:
  const wchar_t* name_;
  mutable std::mutex mutex_;
  std::unordered_map<HWND, HANDLE> values_;
};

}  // namespace kelnor
