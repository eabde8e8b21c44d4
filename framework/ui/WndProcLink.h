// One link in the chain of replaced window procedures of a control.
//
// Several components put their own procedure in front of a form's
// (WindowProc), each keeping the one it replaced and calling it on. Taking
// such a procedure out by writing the kept one back is only right while it
// is still the form's current one: when someone replaced it after us, that
// later procedure keeps calling ours, and writing ours back would both cut
// the later one out and leave it calling freed code.
//
// A link therefore leaves the chain only while it is the front of it.
// Otherwise it stays in place as a bare forwarder that passes every message
// on, and lives until its control is gone; it is freed once nothing can
// reach it any more (never inside a message it is handling).
#pragma once

#include "framework/ui/Controls.h"

namespace kelnor {

class TWndProcLink : public TComponent {
  KELNOR_CLASS(TWndProcLink, TComponent)
 public:
  // Puts handler in front of control's current window procedure. The
  // handler passes what it does not swallow on through CallNext.
  static TWndProcLink* Install(TControl* control, const TWndMethod& handler);
  // Ends the handler's part: the link leaves the chain or becomes a
  // forwarder. The pointer must not be used afterwards.
  void Remove();
  // The procedure this link replaced.
  void CallNext(TMessage& m);
  TControl* Control() const { return control_; }
  // The control's WindowProc is this link.
  bool IsFront() const;
  // The control's WindowProc is the procedure this link replaced: someone
  // took the link out of the chain by writing back what it kept.
  bool Bypassed() const;
  // Links left as forwarders that are not freed yet (for tests).
  static int ForwarderCount();
  // Frees the forwarders whose controls are gone.
  static void FreeUnreachable();

 protected:
  void Notification(TComponent* c, TOperation op) override;

 private:
  TWndProcLink(TControl* control, const TWndMethod& handler);
  TWndMethod Method() { return TWndMethod(this, &TWndProcLink::Proc); }
  void Proc(TMessage& m);
  void Bury();
  TControl* control_;
  TWndMethod handler_;
  TWndMethod next_;
  int depth_ = 0;
  bool removed_ = false;
  bool buryPending_ = false;
};

}  // namespace kelnor
