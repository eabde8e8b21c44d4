// Wide properties in component streams, and the companion objects that
// keep wide values beside a component's ANSI ones.
#pragma once

#include <vector>

#include "framework/base/Component.h"
#include "framework/base/Filer.h"

namespace kelnor {

// Called by a wide component's DefineProperties after its inherited step.
// For each wide-string property P of the component's table it accepts the
// legacy entries P + "W" and P + "_UTF7" of old streams and drops them; for
// each wide-character property P it writes P + "W" (a one-character wide
// string) when the value is stored and not a default, reads it back, and
// reads a legacy P + "_UTF7" (UTF-7 text, its first character).
// Reading P + "W" of a wide character fails with EReadError "Invalid
// property value" for a value that is not a short or wide string or holds
// more than one character; malformed UTF-7 fails with "Invalid UTF7".
void DefineWideProperties(TFiler* filer, TPersistent* component);

class TWideComponentHelper;

// The helpers of one kind, kept sorted by their component's address and
// found by halving. The table owns its helpers.
class TWideComponentHelperTable {
 public:
  TWideComponentHelperTable() = default;
  ~TWideComponentHelperTable();
  TWideComponentHelperTable(const TWideComponentHelperTable&) = delete;
  TWideComponentHelperTable& operator=(const TWideComponentHelperTable&) = delete;

  TWideComponentHelper* Find(const TComponent* component) const;
  int Count() const { return static_cast<int>(items_.size()); }

 private:
  friend class TWideComponentHelper;
  // Where a helper of component is or belongs.
  size_t IndexFor(const TComponent* component, bool& found) const;
  void Insert(TWideComponentHelper* helper);
  void Remove(TWideComponentHelper* helper);
  std::vector<TWideComponentHelper*> items_;
};

// The companion of one component, freed with it (free notification).
class TWideComponentHelper : public TComponent {
  KELNOR_CLASS(TWideComponentHelper, TComponent)
 public:
  // The plain component constructor is not for helpers: it raises
  // EUniInternalError.
  explicit TWideComponentHelper(TComponent* owner);
  // Enters the helper into table, which frees it with the component.
  TWideComponentHelper(TComponent* component, TWideComponentHelperTable* table);
  ~TWideComponentHelper() override;
  TComponent* Component() const { return component_; }

 protected:
  void Notification(TComponent* c, TOperation op) override;

 private:
  friend class TWideComponentHelperTable;
  TComponent* component_ = nullptr;
  TWideComponentHelperTable* table_ = nullptr;
};

}  // namespace kelnor
