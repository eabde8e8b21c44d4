/*
 * Walks a memory table's stored records and hands each one to the virtual call for its net change.
 * It also keeps handler and table linked both ways: SetDeltaHandler sets both pointers and both
 * free notifications, and the destructor goes through it to undo them. Resolve needs an assigned
 * table and keeps the store locked for the whole walk.
 */
#include "mdDeltaHandler.h"

#include "framework/base/Guards.h"

namespace kelnor {

KELNOR_IMPLEMENT(TmdCustomDeltaHandler, TComponent)

TmdCustomDeltaHandler::~TmdCustomDeltaHandler() {
  if (table_) table_->SetDeltaHandler(nullptr);
}

void TmdCustomDeltaHandler::Notification(TComponent* c, TOperation op) {
  TComponent::Notification(c, op);
  if (op == opRemove && c == table_) table_ = nullptr;
}

void TmdCustomDeltaHandler::Resolve() {
  if (!table_) throw EMemTableError(mdmsg::DeltaHandlerUnassigned);
  TmdCustomMemTable* t = table_;
  TmdCommon* store = t->Store();
  const bool savedRefresh = t->AttachedAutoRefresh();
  t->SetAttachedAutoRefresh(false);
  store->Lock();
  auto restore = ScopeExit([&] {
    current_ = original_ = nullptr;
    t->SetAttachedAutoRefresh(savedRefresh);
    store->Unlock();
  });
  for (int slot = 0; slot < store->RecordCount(); ++slot) {
    PmdRecord r = store->RecordAt(slot);
    if (!r) continue;
    // The oldest version decides whether the record is new: one inserted and then modified still
    // counts as inserted.
    PmdRecord oldest = r;
    while (oldest->PriorVersion) oldest = oldest->PriorVersion;
    TmdUpdateState state;
    if (oldest->UpdateState == mtusInserted)
      state = r->UpdateState == mtusDeleted ? mtusUnchanged : mtusInserted;  // inserted, then deleted: nothing to do
    else
      state = static_cast<TmdUpdateState>(r->UpdateState);
    current_ = r;
    original_ = oldest;
    BeforeRecord();
    // Runs even when a change call throws, and before current_ and original_ are cleared.
    auto after = ScopeExit([&] { AfterRecord(); });
    bool retry;
    do {
      retry = false;
      switch (state) {
        case mtusUnchanged: UnchangedRecord(retry, state); break;
        case mtusModified: ModifiedRecord(retry, state); break;
        case mtusInserted: InsertedRecord(retry, state); break;
        case mtusDeleted: DeletedRecord(retry, state); break;
      }
    } while (retry);
  }
}

// ---- Table side -----------------------------------------------------------------------------

void TmdCustomMemTable::SetDeltaHandler(TmdCustomDeltaHandler* handler) {
  if (handler == deltaHandler_) return;
  if (deltaHandler_) {
    deltaHandler_->table_ = nullptr;
    deltaHandler_->RemoveFreeNotification(this);
    RemoveFreeNotification(deltaHandler_);
  }
  deltaHandler_ = handler;
  if (handler) {
    // A handler serves one table at a time, so its former table must drop its pointer first.
    if (handler->table_ && handler->table_ != this) handler->table_->deltaHandler_ = nullptr;
    handler->table_ = this;
    handler->FreeNotification(this);
    FreeNotification(handler);
  }
}

}  // namespace kelnor
