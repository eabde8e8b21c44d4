// Watches over what a caller's handler may free. Code that calls out to a
// handler (a click, a close, a popup, a change) and goes on afterwards
// reads afterwards only what a watch says is still there.
#pragma once

#include <algorithm>
#include <initializer_list>
#include <memory>
#include <vector>

#include "framework/base/Component.h"

namespace kelnor {

// Tells whether a component it watches was freed while it looked, and
// which. Lives on the stack around the calls out.
class TFreedWatch : public TComponent {
 public:
  TFreedWatch(std::initializer_list<TComponent*> watched = {}) {
    for (TComponent* c : watched) Watch(c);
  }
  void Watch(TComponent* c) {
    if (c) FreeNotification(c);
  }
  bool Freed() const { return !freed_.empty(); }
  bool Freed(const TComponent* c) const { return c && std::find(freed_.begin(), freed_.end(), c) != freed_.end(); }

 protected:
  void Notification(TComponent* c, TOperation op) override {
    TComponent::Notification(c, op);
    if (op == opRemove) freed_.push_back(c);
  }

 private:
  std::vector<TComponent*> freed_;
};

// A flag an object clears in its destructor, for objects that are no
// components (and so give no free notification): code that calls out and
// goes on afterwards keeps a copy and reads it first.
class TAliveFlag {
 public:
  TAliveFlag() = default;
  TAliveFlag(const TAliveFlag&) = delete;
  TAliveFlag& operator=(const TAliveFlag&) = delete;
  ~TAliveFlag() { *alive_ = false; }
  std::shared_ptr<const bool> Watch() const { return alive_; }

 private:
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace kelnor
