// Accepts files dropped from the shell on a windowed control: registers
// the control for file drops, catches the drop message in front of the
// control's window procedure (through the shared hook chain) and reports
// the dropped names with the drop point.
#pragma once

#include <windows.h>
#include <shellapi.h>

#include "framework/base/Strings.h"
#include "framework/ui/Controls.h"
#include "support/SxComponentBase.h"
#include "support/SxWndProcHook.h"

namespace kelnor {

using TSxDropEvent = TEvent<void(TObject* Sender, POINT Pos, TStrings* Value)>;

class TSxDragDrop : public TSxComponent {
  KELNOR_CLASS(TSxDragDrop, TSxComponent)
 public:
  explicit TSxDragDrop(TComponent* owner = nullptr);
  ~TSxDragDrop() override;

  // While the owning form loads, the value is kept and applied by Loaded.
  bool AcceptDrag() const;
  void SetAcceptDrag(bool value);
  TWinControl* DropTarget() const { return dropTarget_; }
  void SetDropTarget(TWinControl* target);
  // The names of the last drop.
  TStrings* DroppedFiles() const { return droppedFiles_; }
  // Receives a copy of every drop when set (not owned).
  TStrings* DropTargetStrings() const { return dropTargetStrings_; }
  void SetDropTargetStrings(TStrings* s) { dropTargetStrings_ = s; }

  TSxDropEvent OnDrop;

  void Loaded() override;

 protected:
  void Notification(TComponent* c, TOperation op) override;

 private:
  bool DropHook(TMessage& msg);
  void HandleDrop(HDROP drop);
  void InstallHook();
  void RemoveHook();
  TSxHookMethod HookMethod() { return TSxHookMethod(this, &TSxDragDrop::DropHook); }

  bool accept_ = false;          // in force
  bool streamedAccept_ = true;   // read while loading
  TWinControl* dropTarget_ = nullptr;
  TStrings* droppedFiles_;
  TStrings* dropTargetStrings_ = nullptr;
  bool hookInstalled_ = false;
};

}  // namespace kelnor
