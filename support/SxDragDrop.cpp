/*
 * Lets a control receive files dropped from the shell. Accepting drops registers the control's
 * window with the shell and hooks its messages; the hook passes WM_DROPFILES to HandleDrop, which
 * fills the list, copies it to the optional target strings and raises OnDrop. While the component
 * loads, settings are only stored, and Loaded applies them. In the designer nothing is hooked.
 */
#include "support/SxDragDrop.h"

#include <shellapi.h>

#include <vector>

#include "framework/base/Files.h"

namespace kelnor {

KELNOR_IMPLEMENT(TSxDragDrop, TSxComponent)

TSxDragDrop::TSxDragDrop(TComponent* owner) : TSxComponent(owner), droppedFiles_(new TStringList) {
  if ((ComponentState() & csDesigning) || (owner && (owner->ComponentState() & csDesigning)))
    if (auto* w = dynamic_cast<TWinControl*>(owner)) SetDropTarget(w);
}

TSxDragDrop::~TSxDragDrop() {
  RemoveHook();
  delete droppedFiles_;
}

bool TSxDragDrop::AcceptDrag() const { return IsLoading() ? streamedAccept_ : accept_; }

void TSxDragDrop::SetAcceptDrag(bool value) {
  if (IsLoading()) {
    streamedAccept_ = value;
    return;
  }
  if (value == accept_) return;
  accept_ = value;
  // Without a target the wish is only remembered; SetDropTarget acts on it later.
  if (!dropTarget_ || (ComponentState() & csDesigning)) return;
  if (!dropTarget_->IsDestroying()) DragAcceptFiles(dropTarget_->Handle(), value ? TRUE : FALSE);
  if (value)
    InstallHook();
  else
    RemoveHook();
}

void TSxDragDrop::SetDropTarget(TWinControl* target) {
  if (IsLoading()) {
    ReplaceComponentReference(this, target, dropTarget_);
    return;
  }
  if (target == dropTarget_) return;
  const bool accept = accept_;
  // Switching off first unregisters and unhooks the old control while it is still the target; the
  // saved setting is then applied to the new one.
  SetAcceptDrag(false);
  ReplaceComponentReference(this, target, dropTarget_);
  if (accept) SetAcceptDrag(true);
}

void TSxDragDrop::Loaded() {
  TSxComponent::Loaded();
  // Follows the base call, since SetAcceptDrag would merely store the value again while
  // IsLoading() held.
  SetAcceptDrag(streamedAccept_);
}

void TSxDragDrop::Notification(TComponent* c, TOperation op) {
  TSxComponent::Notification(c, op);
  if (op == opRemove && c && c == static_cast<TComponent*>(dropTarget_)) {
    // The control and its window are gone; its hook record goes with it.
    hookInstalled_ = false;
    // The accept setting survives, so a control assigned later starts taking drops at once.
    dropTarget_ = nullptr;
  }
}

void TSxDragDrop::InstallHook() {
  if (hookInstalled_ || !dropTarget_ || (ComponentState() & csDesigning)) return;
  hookInstalled_ = AddWindowProcHook(dropTarget_, hoBeforeMsg, HookMethod());
}

void TSxDragDrop::RemoveHook() {
  if (!hookInstalled_) return;
  hookInstalled_ = false;
  if (dropTarget_) RemoveWindowProcHook(dropTarget_, hoBeforeMsg, HookMethod());
}

bool TSxDragDrop::DropHook(TMessage& msg) {
  if (msg.Msg != WM_DROPFILES) return false;
  HandleDrop(reinterpret_cast<HDROP>(msg.WParam));
  return true;
}

void TSxDragDrop::HandleDrop(HDROP drop) {
  // The shell's handle is released whatever the handler does.
  struct Finish {
    HDROP h;
    ~Finish() { DragFinish(h); }
  } finish{drop};
  droppedFiles_->Clear();
  // The names are read wide and kept as path texts: a dropped file whose
  // name holds characters the code page lacks is the file acted on, not a
  // best-fit namesake.
  UINT count = DragQueryFileW(drop, 0xFFFFFFFF, nullptr, 0);
  std::vector<wchar_t> buffer(260);
  for (UINT i = 0; i < count; ++i) {
    UINT len = DragQueryFileW(drop, i, nullptr, 0);
    // The length excludes the terminator: a 300-character path needs 301, so the buffer of 260
    // grows.
    if (len + 1 > buffer.size()) buffer.resize(len + 1);
    UINT got = DragQueryFileW(drop, i, buffer.data(), static_cast<UINT>(buffer.size()));
    droppedFiles_->Add(PathTextOf(WideString(buffer.data(), got)));
  }
  // Filled before the event, so an OnDrop handler already finds the strings up to date.
  if (dropTargetStrings_) dropTargetStrings_->Assign(droppedFiles_);
  if (OnDrop) {
    POINT pt{};
    DragQueryPoint(drop, &pt);
    OnDrop(this, pt, droppedFiles_);
  }
}

}  // namespace kelnor
