#include "framework/ui/WndProcLink.h"

#include <algorithm>
#include <memory>
#include <vector>

#include "framework/base/Guards.h"

namespace kelnor {

KELNOR_IMPLEMENT(TWndProcLink, TComponent)

namespace {

// Forwarders still in some chain, and links whose control is gone but which
// may still be on the stack of its last messages.
std::vector<TWndProcLink*>& Forwarders() {
  static std::vector<TWndProcLink*> v;
  return v;
}
std::vector<std::unique_ptr<TWndProcLink>>& Graveyard() {
  static std::vector<std::unique_ptr<TWndProcLink>> v;
  return v;
}

void Forget(TWndProcLink* link) {
  auto& f = Forwarders();
  f.erase(std::remove(f.begin(), f.end(), link), f.end());
}

}  // namespace

TWndProcLink::TWndProcLink(TControl* control, const TWndMethod& handler)
    : TComponent(nullptr), control_(control), handler_(handler) {
  next_ = control->WindowProc();
  control->SetWindowProc(Method());
  control->FreeNotification(this);
}

TWndProcLink* TWndProcLink::Install(TControl* control, const TWndMethod& handler) {
  FreeUnreachable();
  if (!control || !handler) return nullptr;
  return new TWndProcLink(control, handler);
}

bool TWndProcLink::IsFront() const {
  return control_ && control_->WindowProc() == const_cast<TWndProcLink*>(this)->Method();
}

bool TWndProcLink::Bypassed() const { return control_ && !removed_ && control_->WindowProc() == next_; }

void TWndProcLink::Remove() {
  if (removed_) return;
  removed_ = true;
  handler_ = TWndMethod();
  if (!control_) {
    // The control is being destroyed: someone may still call through its
    // WindowProc until its destructor has finished.
    Bury();
    return;
  }
  if (IsFront()) {
    control_->SetWindowProc(next_);
    control_->RemoveFreeNotification(this);
    control_ = nullptr;
    if (depth_ > 0)
      buryPending_ = true;
    else
      delete this;
    return;
  }
  // Someone replaced the procedure after us and calls us on: stay as a
  // forwarder until the control goes.
  Forwarders().push_back(this);
}

void TWndProcLink::Bury() {
  Forget(this);
  Graveyard().emplace_back(this);
}

void TWndProcLink::Notification(TComponent* c, TOperation op) {
  TComponent::Notification(c, op);
  if (op != opRemove || c != control_) return;
  // The control's destructor is running; its window is already gone. The
  // link still forwards (to the control's own procedure, which is still
  // there) until its owner removes it, and is freed only after the
  // control's destructor has finished.
  control_ = nullptr;
  if (removed_) Bury();
}

void TWndProcLink::CallNext(TMessage& m) {
  if (next_) next_(m);
}

void TWndProcLink::Proc(TMessage& m) {
  ++depth_;
  auto leave = ScopeExit([&] {
    if (--depth_ == 0 && buryPending_) {
      buryPending_ = false;
      Bury();
    }
  });
  // A copy: the handler may remove the link while it runs.
  TWndMethod handler = handler_;
  if (handler)
    handler(m);
  else
    CallNext(m);
}

int TWndProcLink::ForwarderCount() { return static_cast<int>(Forwarders().size()); }

void TWndProcLink::FreeUnreachable() {
  // A buried link's control has finished being destroyed by the time anyone
  // installs a new link, unless one is mid-message.
  auto& g = Graveyard();
  g.erase(std::remove_if(g.begin(), g.end(), [](const std::unique_ptr<TWndProcLink>& l) { return l->depth_ == 0; }),
          g.end());
}

}  // namespace kelnor
