// The base of components that walk the records changed since versioning
// began and get one call per record, to apply the changes elsewhere.
#pragma once

#include "mdMemTable.h"

namespace kelnor {

class TmdCustomDeltaHandler : public TComponent {
  KELNOR_CLASS(TmdCustomDeltaHandler, TComponent)
 public:
  explicit TmdCustomDeltaHandler(TComponent* owner = nullptr) : TComponent(owner) {}
  ~TmdCustomDeltaHandler() override;

  TmdCustomMemTable* Table() const { return table_; }
  // The record being resolved and its oldest version (the same record
  // when it has no prior versions); null outside Resolve.
  PmdRecord CurrentRecord() const { return current_; }
  PmdRecord OriginalRecord() const { return original_; }

  // Walks every stored record in slot order and calls the change calls
  // for its kind of change (see the .cpp).
  virtual void Resolve();

 protected:
  // Each call may change State (another kind of change) and ask for
  // another call through Retry.
  virtual void BeforeRecord() {}
  virtual void InsertedRecord(bool& Retry, TmdUpdateState& State) {}
  virtual void DeletedRecord(bool& Retry, TmdUpdateState& State) {}
  virtual void ModifiedRecord(bool& Retry, TmdUpdateState& State) {}
  virtual void UnchangedRecord(bool& Retry, TmdUpdateState& State) {}
  virtual void AfterRecord() {}

  void Notification(TComponent* c, TOperation op) override;

 private:
  friend class TmdCustomMemTable;
  TmdCustomMemTable* table_ = nullptr;
  PmdRecord current_ = nullptr, original_ = nullptr;
};

}  // namespace kelnor
