/*
 * Implements a dataset whose records live in memory. A store owns the records, and the table adds
 * its own indexes, cursor, filter and key buffers. A fetch copies the stored record at cursor_ of
 * the current index into a framework buffer; edits change that buffer, and a post carries it into
 * the store and the indexes. Field reads and writes find their record through CurrentRecord, which
 * goes by override_ or the dataset state, so filters, keys and lookups redirect them by setting
 * these for a while. Several tables may share one store, so posts, adds and deletes end with
 * SyncAttached, which rebuilds the indexes of the others.
 */
#include "mdMemTable.h"

#include "mdDeltaHandler.h"
#include "mdExpr.h"
#include "mdStreamFormat.h"

#include "framework/base/Guards.h"
#include "framework/base/SmallCopy.h"

#include <algorithm>
#include <cstring>

namespace kelnor {

KELNOR_IMPLEMENT(TmdMasterDataLink, TMasterDataLink)
KELNOR_IMPLEMENT(TmdCustomMemTable, TDataSet)
KELNOR_IMPLEMENT(TmdMemTable, TmdCustomMemTable)

namespace {
// Bookmark bytes: slot number, unique number, store stamp. They stay
// opaque to callers; the table checks them against the store before use.
constexpr int kBookmarkSize = 12;

// Slot and unique number are the first eight bytes that MarkFetched keeps in a buffer's bookmark
// entry. The stamp is not kept there; GetBookmarkData adds it when a bookmark is handed out.
struct BookmarkData {
  int32_t slot;
  uint32_t unique;
  uint32_t stamp;
};

// Copies with memcpy because bookmark bytes come without any alignment. The caller must have
// checked that at least twelve bytes are there.
BookmarkData ReadBookmark(const uint8_t* p) {
  BookmarkData b;
  std::memcpy(&b.slot, p, 4);
  std::memcpy(&b.unique, p + 4, 4);
  std::memcpy(&b.stamp, p + 8, 4);
  return b;
}

// A scratch record of the store, freed with its own variable-length
// values at the end of the block.
class ScratchRecord {
 public:
  explicit ScratchRecord(TmdCommon* store) : store_(store), r_(store->AllocRecord()) {}
  ~ScratchRecord() { store_->FreeRecord(r_, true, false); }
  // Not copyable: two owners would free the same record twice. The store must outlive the object.
  ScratchRecord(const ScratchRecord&) = delete;
  ScratchRecord& operator=(const ScratchRecord&) = delete;
  PmdRecord Get() const { return r_; }

 private:
  TmdCommon* store_;
  PmdRecord r_;
};

// Temporarily reads and writes fields through another record.
class OverrideGuard {
 public:
  // saved_ takes the old value before the body overwrites it, so nested guards unwind to what each
  // one found, also when an exception passes through.
  OverrideGuard(PmdRecord& slot, PmdRecord value) : slot_(slot), saved_(slot) { slot = value; }
  ~OverrideGuard() { slot_ = saved_; }

 private:
  PmdRecord& slot_;
  PmdRecord saved_;
};
}  // namespace

// ---- Blob values -----------------------------------------------------------------------------

// A blob value of one record buffer in memory: loaded when the stream is
// made, stored back into the same buffer by Commit (the field writes call
// it), by the post of the record while the stream is still open, or when a
// written stream is freed before the post. Once the record's edit has
// ended the stream lets go of the table: what it held was stored by the
// post or dropped by a cancel, and a write into it fails.
class TmdCustomMemTable::TmdBlobStream : public TMemoryStream, public IBlobCommit {
 public:
  // The stream enters itself in the table's list, through which a post finds unsaved bytes and a
  // close or cancel cuts it loose.
  TmdBlobStream(TmdCustomMemTable* table, TField* field, TBlobStreamMode mode, PmdRecord buffer)
      : table_(table), field_(field), mode_(mode), buffer_(buffer) {
    table_->blobStreams_.push_back(this);
  }
  ~TmdBlobStream() override {
    // After LetGo there is no list to leave and nothing to store.
    if (!table_) return;
    // The stream leaves the list before the store-back, so CommitBlobStreams, which looks each
    // stream up again, cannot reach one that is being destroyed.
    auto& list = table_->blobStreams_;
    list.erase(std::remove(list.begin(), list.end(), this), list.end());
    if (!modified_) return;
    // No exception leaves a destructor: a failing store-back goes to the
    // exception handler, or, without one, fails the post of the record.
    try {
      Commit();
    } catch (...) {
      // A failure kept here is thrown again by InternalPost, until the next insert, edit, cancel
      // or close clears it.
      if (ExceptionHandler()) table_->InternalHandleException();
      else table_->blobFailure_ = std::current_exception();
    }
  }

  void Commit() override {
    if (!modified_) return;
    // Cleared before the store-back, so a failure is thrown once and the destructor does not try
    // again. StoreAtPost clears it afterwards, to keep the bytes for another post.
    modified_ = false;
    StoreBack();
  }

  // A stream opened for reading takes no bytes: the write fails instead of
  // vanishing when the stream goes.
  int64_t Write(const void* buffer, int64_t count) override {
    // While Load fills the stream, a decompress handler writes through here too. Those bytes are
    // the stored value, so they neither count as a change nor fail for a read-only stream.
    if (loading_) return TMemoryStream::Write(buffer, count);
    if (mode_ == bmRead) return 0;
    if (!table_) DatabaseError(dbmsg::NotEditing);
    modified_ = true;
    return TMemoryStream::Write(buffer, count);
  }

  // An unmodified stream does not count, so a post leaves blobs that were only read as they are.
  bool WritesInto(PmdRecord buffer) const { return modified_ && buffer_ == buffer; }
  // The post stores what the stream holds; when that fails the post fails
  // and the stream keeps its bytes for the next try.
  void StoreAtPost() {
    StoreBack();
    modified_ = false;
  }
  // Only cuts the link to the table; the caller clears the list of streams itself.
  void LetGo() { table_ = nullptr; }

  // Opening for writing replaces the value: the slot becomes null at once. modified_ is set even
  // if nothing is ever written, so an untouched stream still stores back its empty content, which
  // is null.
  void StartEmpty() {
    Clear();
    if (uint8_t* slot = table_->store_->FieldPtr(buffer_, field_)) {
      table_->ReleaseSlot(buffer_, slot);
      slot[0] = 0;
    }
    modified_ = true;
  }

  // A null value, or a field without a place in the record, leaves the stream empty. Two handlers
  // can take part: the field's own decompression inside DecompressValue, then the one for blob
  // streams on its result.
  void Load() {
    uint8_t* slot = table_->store_->FieldPtr(buffer_, field_);
    const uint8_t* b = slot && slot[0] ? table_->store_->VarBuffer(buffer_, slot) : nullptr;
    if (!b) return;
    std::vector<uint8_t> v = table_->DecompressValue(field_, b);
    // The stored value goes in, also into a stream opened for reading.
    loading_ = true;
    // Reset on every way out: if a throwing handler left loading_ set, later writes would pass
    // unmarked and never be stored.
    auto loaded = ScopeExit([&] { loading_ = false; });
    if (table_->OnDecompressBlobStream) {
      TMemoryStream stored;
      if (!v.empty()) stored.WriteBuffer(v.data(), static_cast<int64_t>(v.size()));
      stored.SetPosition(0);
      table_->OnDecompressBlobStream(table_, &stored, this);
    } else if (!v.empty()) {
      TMemoryStream::Write(v.data(), static_cast<int64_t>(v.size()));
    }
    // Loading leaves the position at the end; a reader expects to begin at the first byte.
    SetPosition(0);
  }

 private:
  void StoreBack() {
    // The record's edit ended before the stream went: its buffer keeps
    // nothing any more.
    if ((table_->State() != dsEdit && table_->State() != dsInsert) || AsBuffer(buffer_) != table_->ActiveBuffer())
      DatabaseError(dbmsg::NotEditing, table_);
    uint8_t* slot = table_->store_->FieldPtr(buffer_, field_);
    if (!slot) return;
    // The old value is released first because StoreVarValue and the flag below only overwrite the
    // slot.
    table_->ReleaseSlot(buffer_, slot);
    const void* data = Memory();
    int64_t size = Size();
    TMemoryStream compressed;
    if (table_->OnCompressBlobStream) {
      // The handler reads from the current position, which after writing is the end of the stream.
      SetPosition(0);
      table_->OnCompressBlobStream(table_, this, &compressed);
      data = compressed.Memory();
      size = compressed.Size();
    }
    if (size > 0) table_->StoreVarValue(buffer_, slot, data, static_cast<uint32_t>(size));
    // The first byte of a slot is its null flag: nonzero means a value, 0 means null. A stream of
    // no bytes is therefore stored as null, not as an empty value.
    slot[0] = size > 0 ? 2 : 0;
    // Only fields with a number of 1 or more have flags in the store.
    int no = field_->FieldNo();
    if (no >= 1) table_->store_->SetFieldFlags(no, table_->store_->FieldFlags(no) | mtffModified);
    table_->SetModified(true);
    table_->DataEvent(deFieldChange, reinterpret_cast<intptr_t>(field_));
  }

  TmdCustomMemTable* table_;
  TField* field_;
  TBlobStreamMode mode_;
  PmdRecord buffer_;
  bool modified_ = false;
  bool loading_ = false;
};

// ---- Life ----------------------------------------------------------------------------------

TmdCustomMemTable::TmdCustomMemTable(TComponent* owner) : TDataSet(owner) {
  ownStore_ = std::make_unique<TmdCommon>(this);
  store_ = ownStore_.get();
  indexes_ = std::make_unique<TmdIndexes>(this);
  // The row-order index is there from the start, so the cursor has an index to walk before any
  // other is made.
  currentIndex_ = indexes_->RowOrder();
  masterLink_ = std::make_unique<TmdMasterDataLink>(this);
  // Both events end in the same method: MasterChanged asks MasterActive itself and drops the
  // restriction when the link is no longer active.
  masterLink_->OnMasterChange = [this] { MasterChanged(); };
  masterLink_->OnMasterDisable = [this] { MasterChanged(); };
}

// Tears down from the outside in: the table closes while everything still exists, then other
// tables leave the store, and the store goes last, since the key record and the index entries
// belong to it.
TmdCustomMemTable::~TmdCustomMemTable() {
  Destroying();
  Close();
  // A caller may still hold blob streams. They are let go here so that their destructors do not
  // reach into a table that is gone.
  EndBlobStreams();
  if (store_->Owner() == this) {
    // Tables attached here get stores of their own before this one goes.
    std::vector<TmdCustomMemTable*> others(store_->Attached().begin(), store_->Attached().end());
    // Runs over a copy because DetachStore takes each table out of the list the store keeps.
    for (TmdCustomMemTable* t : others)
      if (t && t != this) t->DetachStore();
  } else {
    store_->Detach(this);
  }
  // The link goes first so that no master event arrives while the parts it uses are being freed.
  masterLink_.reset();
  FreeKeyPool();
  if (masterKey_) store_->FreeRecord(masterKey_, true, false);
  indexes_.reset();
  ownStore_.reset();
}

// ---- Field definitions and layout ------------------------------------------------------------

void TmdCustomMemTable::CheckFieldDefTypes() {
  // A lambda cannot name itself, so it gets itself as a parameter to descend into child
  // definitions at any depth. The first unsupported type ends the walk with an exception.
  auto walk = [&](auto& self, TFieldDefs* defs) -> void {
    for (int i = 0; i < defs->Count(); ++i) {
      TFieldDef* d = defs->Items(i);
      if (!IsSupportedFieldType(d->DataType()))
        throw EMemTableError(mdmsg::FieldDefPrefix + d->Name() + " (" + d->DisplayName() + ")" +
                             Format(mdmsg::DatatypeNotSupported, {static_cast<int>(d->DataType())}));
      if (d->HasChildDefs()) self(self, d->ChildDefs());
    }
  };
  walk(walk, FieldDefs());
}

// The handler changes the flags in place through the reference.
void TmdCustomMemTable::DoSetupField(TField* field, uint8_t& flags) {
  if (OnSetupField && field) OnSetupField(this, field, flags);
}

// A variable-length value is kept as four bytes of size followed by the data: a value of 3 bytes
// takes 7, with 3 in front. Without a handler the data come back unchanged, and a null buffer
// gives an empty vector.
std::vector<uint8_t> TmdCustomMemTable::DecompressValue(TField* field, const uint8_t* varBuffer) {
  std::vector<uint8_t> out;
  if (!varBuffer) return out;
  uint32_t n;
  std::memcpy(&n, varBuffer, 4);
  if (OnDecompressField) {
    int size = static_cast<int>(n);
    OnDecompressField(this, field, varBuffer + 4, size, out);
  } else {
    out.assign(varBuffer + 4, varBuffer + 4 + n);
  }
  return out;
}

void TmdCustomMemTable::ReportProgress(int percent, TmdProgressCode code) {
  // progressFlags_ holds one bit for each code: code 2 is reported only if the bit 1 << 2 = 4 is
  // set.
  if (OnProgress && (progressFlags_ & (1u << code))) OnProgress(this, percent, code);
}

// ---- Buffers ------------------------------------------------------------------------------------

TRecordBuffer TmdCustomMemTable::AllocRecordBuffer() { return AsBuffer(store_->AllocRecord()); }

// Key buffers differ from other records in who owns their variable-length values: keyPool_ and not
// the store. Code that frees or replaces such a value asks here first. Null is no key buffer.
bool TmdCustomMemTable::IsKeyBuffer(TRecordBuffer b) const {
  for (int i = 0; i < KeyIndexCount; ++i)
    if (b && KeyBufferOf(static_cast<TKeyIndex>(i)) == b) return true;
  return false;
}

void TmdCustomMemTable::ReleaseVar(PmdRecord r) {
  // Called at every new record, post and fetch: most tables keep all their
  // values in the record.
  if (store_->VarCount() == 0) return;
  // The values of a key buffer stay until FreeKeyPool; freeing them here as well would free them
  // twice.
  if (!IsKeyBuffer(AsBuffer(r))) store_->FreeVarBuffers(r);
}

void TmdCustomMemTable::StoreVarValue(PmdRecord r, uint8_t* slot, const void* data, uint32_t size) {
  if (IsKeyBuffer(AsBuffer(r))) {
    // Same layout as the store's own values, size first, so readers need not know where a value
    // came from. A value of 5 bytes takes 9.
    auto* b = static_cast<uint8_t*>(::operator new(size + 4));
    std::memcpy(b, &size, 4);
    if (size) std::memcpy(b + 4, data, size);
    // A value replaced in a key buffer stays in the pool until the table closes, since the slot
    // keeps only the newest pointer.
    keyPool_.push_back(b);
    TmdCommon::SetSlotBuffer(slot, b);
  } else {
    store_->SetVarValue(slot, data, size);
  }
}

// Slots of key buffers point straight into these blocks, so this may run only when no key buffer
// will be read again.
void TmdCustomMemTable::FreeKeyPool() {
  for (uint8_t* b : keyPool_) ::operator delete(b);
  keyPool_.clear();
}

void TmdCustomMemTable::FreeRecordBuffer(TRecordBuffer& buffer) {
  if (!buffer) return;
  // The values are released separately, with FreeRecord told to leave them alone, because only
  // ReleaseVar tells key buffers from others.
  ReleaseVar(AsRecord(buffer));
  store_->FreeRecord(AsRecord(buffer), false, false);
  buffer = nullptr;
}

void TmdCustomMemTable::InternalInitRecord(TRecordBuffer buffer) {
  // Released before the record is reset, which would lose the only pointers to the values.
  ReleaseVar(AsRecord(buffer));
  store_->InitRecord(AsRecord(buffer));
}

void TmdCustomMemTable::ClearCalcFields(TRecordBuffer buffer) {
  // Called for every new and fetched record: most tables have no
  // calculated fields, and an empty memset is still a call into the runtime.
  if (CalcFieldsSize() <= 0) return;
  PmdRecord r = AsRecord(buffer);
  // Zero bytes also clear the null flags, so a calculated field reads as null until the
  // calculation sets it.
  std::memset(r->DataArea + store_->CalcStart(), 0, static_cast<size_t>(CalcFieldsSize()));
}

// Bit 1 of RecFlags marks a record that is itself stored; MarkFetched clears it in buffers. A
// buffer is led back to its stored record by slot and unique number together, and the result is
// null if the store no longer has it.
PmdRecord TmdCustomMemTable::StoredOf(PmdRecord buffer) const {
  if (!buffer) return nullptr;
  if (buffer->RecFlags & 1) return buffer;
  return store_->FindStored(buffer->SlotNo, buffer->UniqueNo);
}

// Decides which record every field access means. override_ wins over the state, so code that sets
// it must restore it. Null means there is no record, which reads take as a null value and writes
// as an error.
PmdRecord TmdCustomMemTable::CurrentRecord() const {
  if (override_) return override_;
  switch (State()) {
    case dsBrowse: return HasActiveRecord() ? AsRecord(ActiveBuffer()) : nullptr;
    case dsSetKey: return AsRecord(KeyBuffer());
    case dsCalcFields:
    case dsInternalCalc: return AsRecord(CalcBuffer());
    case dsFilter: return filterRecord_;
    case dsOldValue: {
      // Follows the versions to the oldest one: a record kept in versions v3, v2 and v1 gives v1.
      // Without versions the stored record itself is the old value, as the edit has changed only
      // the buffer so far.
      PmdRecord r = StoredOf(AsRecord(ActiveBuffer()));
      while (r && r->PriorVersion) r = r->PriorVersion;
      return r;
    }
    case dsEdit:
    case dsInsert:
    case dsNewValue:
    case dsCurValue:
    case dsBlockRead: return AsRecord(ActiveBuffer());
    default: return nullptr;
  }
}

// ---- Fetching -------------------------------------------------------------------------------

bool TmdCustomMemTable::CursorNext(bool forceFilter) {
  // cursor_ is -1 before the first entry. It moves only when an entry is found, so a failed step
  // at the end leaves it where it was.
  int n = currentIndex_->Count();
  // forceFilter applies the filter even when Filtered is off, which FindRecord needs.
  if (forceFilter || isFiltered_) {
    for (int i = std::max(cursor_ + 1, 0); i < n; ++i)
      if (RecordFilter(currentIndex_->Entry(i), forceFilter)) {
        cursor_ = i;
        return true;
      }
    return false;
  }
  if (cursor_ < n - 1) {
    cursor_ = std::max(cursor_ + 1, 0);
    return true;
  }
  return false;
}

bool TmdCustomMemTable::CursorPrior(bool forceFilter) {
  int n = currentIndex_->Count();
  // A cursor behind the end is brought back first: with cursor 7 and 3 entries, from is 3 and the
  // search begins at entry 2.
  int from = std::min(cursor_, n);
  if (forceFilter || isFiltered_) {
    for (int i = from - 1; i >= 0; --i)
      if (RecordFilter(currentIndex_->Entry(i), forceFilter)) {
        cursor_ = i;
        return true;
      }
    return false;
  }
  if (from > 0) {
    cursor_ = from - 1;
    return true;
  }
  return false;
}

// Moves the cursor as the mode asks and copies the entry found there. The buffer gets a copy with
// its own position and bookmark, so edits do not touch the stored record before the post.
TGetResult TmdCustomMemTable::GetRecord(TRecordBuffer buffer, TGetMode mode, bool doCheck) {
  int n = currentIndex_->Count();
  switch (mode) {
    case gmNext:
      if (!CursorNext(false)) return grEOF;
      break;
    case gmPrior:
      if (!CursorPrior(false)) return grBOF;
      break;
    case gmCurrent:
      // The cursor may stand outside the entries, or on one that no longer passes the filter. Both
      // are errors for the current record, not an end of the data.
      if (cursor_ >= n || cursor_ < 0) return grError;
      if (isFiltered_ && !RecordFilter(currentIndex_->Entry(cursor_), false)) return grError;
      break;
  }
  PmdRecord stored = currentIndex_->Entry(cursor_);
  PmdRecord r = AsRecord(buffer);
  // The values of the record shown before are released before the copy overwrites their slots.
  ReleaseVar(r);
  store_->CopyRecord(stored, r);
  MarkFetched(r, stored);
  if (recalcOnFetch_) {
    ClearCalcFields(buffer);
    GetCalcFields(buffer);
  }
  return grOK;
}

// Makes the buffer count as a copy and not as a stored record. IndexPos serves RecNo and is the
// first guess of InternalSetToRecord; the bookmark entry is the one of this table's attachment.
void TmdCustomMemTable::MarkFetched(PmdRecord r, PmdRecord stored) {
  r->RecFlags = 0;
  r->IndexPos = cursor_;
  uint8_t* bm = store_->BookmarkEntry(r, attachIndex_);
  std::memcpy(bm, &stored->SlotNo, 4);
  std::memcpy(bm + 4, &stored->UniqueNo, 4);
  bm[8] = bfCurrent;
}

// Saves the copy of the data when the framework fetches the record that was just inserted. False
// means that the normal GetRecord has to do the work.
bool TmdCustomMemTable::PostedIsCurrent(TRecordBuffer buffer) {
  PmdRecord stored = posted_;
  // Used up by the first call, whatever it answers: later fetches cannot rely on the buffer being
  // untouched.
  posted_ = nullptr;
  // The posted buffer's data are what the new stored record was made of.
  // Nobody can have changed them or moved the cursor since when no link
  // heard of the post, the record passes without a filter, and no
  // calculated field is computed again on a fetch.
  if (!stored || (!ControlsDisabled() && DataSourceCount() > 0) || isFiltered_ ||
      (recalcOnFetch_ && CalcFieldsSize() > 0) || cursor_ < 0 || cursor_ >= currentIndex_->Count() ||
      currentIndex_->Entry(cursor_) != stored)
    return false;
  // What GetRecord does but the copy of the data: the header, the value
  // slots (their flags; the values stay the store's) and the bookmark.
  PmdRecord r = AsRecord(buffer);
  ReleaseVar(r);
  store_->CopyHeaderAndSlots(stored, r);
  MarkFetched(r, stored);
  return true;
}

// Works on r in place, also when r is a stored record, as in RecordFilter.
void TmdCustomMemTable::RecalcRecord(PmdRecord r) {
  ClearCalcFields(AsBuffer(r));
  GetCalcFields(AsBuffer(r));
}

// ---- Field data -------------------------------------------------------------------------------

bool TmdCustomMemTable::GetFieldData(TField* field, void* dest) {
  // False stands for a closed table, no record, or a null value alike.
  if (!open_) return false;
  PmdRecord r = CurrentRecord();
  if (!r) return false;
  uint8_t* p = store_->FieldPtr(r, field);
  if (!p || p[0] == 0) return false;
  int no = field->FieldNo();
  if (no >= 1 && store_->IsVarField(no)) {
    // Without dest the caller only asks whether there is a value. Blob contents are read through a
    // stream, never copied here.
    if (IsBlobType(field->DataType()) || !dest) return true;
    const uint8_t* b = store_->VarBuffer(r, p);
    size_t size = static_cast<size_t>(field->DataSize());
    // Values are stored trimmed, so the rest of the destination must be zero: a field of 21 bytes
    // with 5 stored gets those 5 and 16 zeros.
    std::memset(dest, 0, size);
    if (!b) return true;
    if (store_->FieldFlags(no) & mtffCompressed) {
      std::vector<uint8_t> v = DecompressValue(field, b);
      std::memcpy(dest, v.data(), std::min(size, v.size()));
    } else {
      uint32_t n;
      std::memcpy(&n, b, 4);
      std::memcpy(dest, b + 4, std::min<size_t>(size, n));
    }
    return true;
  }
  // A fixed-size value lies directly behind its flag byte.
  if (dest) CopySmall(dest, p + 1, static_cast<size_t>(field->DataSize()));
  return true;
}

// FieldWriteSlot and FieldWritten are compiled into each field write:
// a row of an append passes them once per value, and as calls they cost
// more than most of what they do.
[[gnu::always_inline]] inline uint8_t* TmdCustomMemTable::FieldWriteSlot(TField* field, PmdRecord& r) {
  // Finds the slot to write and reports the record through r. It throws instead of returning null,
  // so callers can use the result unchecked.
  if (!open_) DatabaseError(dbmsg::DataSetClosed, this);
  const TDataSetState state = State();
  if ((state == dsInsert || state == dsEdit) && !override_ &&
      (skipReadOnlyCheck_ || (!field->ReadOnly() && GetCanModify()))) {
    // The write of an edit that passes the checks, the common case, found
    // without them (CheckFieldWrite and CurrentRecord say the same).
    r = AsRecord(ActiveBuffer());
  } else {
    // Key buffers, calculated fields and records set by override_ take this way.
    CheckFieldWrite(field, !skipReadOnlyCheck_);
    r = CurrentRecord();
  }
  uint8_t* p = r ? store_->FieldPtr(r, field) : nullptr;
  if (!p) DatabaseError(dbmsg::NotEditing, this);
  return p;
}

[[gnu::always_inline]] inline void TmdCustomMemTable::FieldWritten(TField* field, uint8_t* slot, bool notNull) {
  slot[0] = notNull ? 2 : 0;
  int no = field->FieldNo();
  if (no >= 1) store_->SetFieldFlags(no, store_->FieldFlags(no) | mtffModified);
  // Writes made while calculating, filtering or setting a new value are not user edits, so no
  // control is told of them.
  if (State() == dsCalcFields || State() == dsFilter || State() == dsNewValue) return;
  // With no link to hear it and the store not locked, the event would do
  // no more than this: each value of an append or edit passes here.
  if (lockDepth_ == 0 && !LinksHear()) FieldChanged(field);
  else DataEvent(deFieldChange, reinterpret_cast<intptr_t>(field));
}

// Stores one value, or null when src is null. Variable-length fields keep a pointer in the slot
// and the bytes elsewhere; others keep the bytes in the slot. The null flag and the change event
// come last, once the value is in place.
void TmdCustomMemTable::SetFieldData(TField* field, const void* src) {
  PmdRecord r;
  uint8_t* p = FieldWriteSlot(field, r);
  // Validation runs before anything is stored, so a handler that throws leaves the old value
  // standing.
  if (field->OnValidate &&
      (field->FieldKind() == fkData || field->FieldKind() == fkCalculated || field->FieldKind() == fkInternalCalc))
    field->Validate(src);
  int no = field->FieldNo();
  if (no >= 1 && store_->IsVarField(no)) {
    if (src) {
      uint32_t size = static_cast<uint32_t>(field->DataSize());
      const void* data = src;
      std::vector<uint8_t> packed;
      // Compressed fields go through the handler whole; trimming applies only to values stored as
      // they are.
      if ((store_->FieldFlags(no) & mtffCompressed) && OnCompressField) {
        int n = static_cast<int>(size);
        OnCompressField(this, field, src, n, packed);
        data = packed.data();
        size = static_cast<uint32_t>(packed.size());
      } else {
        // The buffer keeps the value, not the field's full size.
        size = TrimmedValueSize(field->DataType(), src, size);
      }
      StoreVarValue(r, p, data, size);
    } else if (!IsKeyBuffer(AsBuffer(r))) {
      // The block belongs to the store and goes now. In a key buffer only the pointer is cleared,
      // as the pool owns the block.
      store_->DeleteVarBuffer(TmdCommon::SlotBuffer(p));
      TmdCommon::SetSlotBuffer(p, nullptr);
    } else {
      TmdCommon::SetSlotBuffer(p, nullptr);
    }
  } else {
    // Fixed values are a few bytes: copied in place (SmallCopy.h).
    const size_t size = static_cast<size_t>(field->DataSize());
    if (src) CopySmall(p + 1, src, size);
    else ZeroSmall(p + 1, size);
  }
  FieldWritten(field, p, src != nullptr);
}

// A shorter way for fixed-size values that come with their own length. False means nothing was
// written and the caller has to use SetFieldData. Field validation is not run here, so the caller
// must have settled that.
bool TmdCustomMemTable::SetPaddedFieldData(TField* field, const void* data, size_t length) {
  // A value kept in a buffer of its own is trimmed or compressed first:
  // SetFieldData does that with the whole value.
  const int no = field->FieldNo();
  if (!open_ || no < 1 || store_->IsVarField(no)) return false;
  PmdRecord r;
  uint8_t* p = FieldWriteSlot(field, r);
  const size_t size = static_cast<size_t>(field->DataSize());
  // With a field size of 11, a length of 4 copies 4 bytes and zeroes 7; a length of 20 copies 11
  // and zeroes none, so the slot is never overrun.
  const size_t n = std::min(length, size);
  CopySmall(p + 1, data, n);
  ZeroSmall(p + 1 + n, size - n);
  FieldWritten(field, p, true);
  return true;
}

// The caller owns the stream it gets, or gets null when there is no current record. Opening for
// writing starts empty, while the other modes load the stored value first.
TStream* TmdCustomMemTable::CreateBlobStream(TField* field, TBlobStreamMode mode) {
  PmdRecord r = CurrentRecord();
  if (!r) return nullptr;
  store_->Lock();
  auto unlock = ScopeExit([&] { store_->Unlock(); });
  if (mode != bmRead) CheckFieldWrite(field, !skipReadOnlyCheck_);
  // Held by a unique_ptr until the end, so a failing load or store access frees the stream and
  // takes it off the table's list.
  auto stream = std::make_unique<TmdBlobStream>(this, field, mode, r);
  if (mode == bmWrite) stream->StartEmpty();
  else stream->Load();
  return stream.release();
}

// Clears the value but not the null flag, which the caller sets to match.
void TmdCustomMemTable::ReleaseSlot(PmdRecord r, uint8_t* slot) {
  if (IsKeyBuffer(AsBuffer(r))) {
    TmdCommon::SetSlotBuffer(slot, nullptr);  // the key pool frees it when the table closes
    return;
  }
  store_->DeleteVarBuffer(TmdCommon::SlotBuffer(slot));
  TmdCommon::SetSlotBuffer(slot, nullptr);
}

void TmdCustomMemTable::CloseBlob(TField* field) {
  if (State() == dsBrowse || State() == dsEdit || !ActiveBuffer()) return;
  PmdRecord r = AsRecord(ActiveBuffer());
  uint8_t* slot = store_->FieldPtr(r, field);
  if (!slot) return;
  ReleaseSlot(r, slot);
  slot[0] = 0;
}

// ---- Open and close ---------------------------------------------------------------------------

void TmdCustomMemTable::InternalOpen() {
  // Order matters throughout: definitions first, then fields, then the store's layout, then
  // indexes, and the filter last, since each step builds on the one before. An attached table
  // skips what belongs to the owner: the layout and the auto-increment start.
  const bool owning = store_->Owner() == this;
  if (!owning) {
    // A table on another table's store takes its structure from the owner,
    // which opens first.
    TmdCustomMemTable* o = store_->Owner();
    if (!o->Active()) o->Open();
    FieldDefs()->Assign(o->FieldDefs());
  }
  TmdStoreLock lock(store_);
  try {
    if (!DefaultFields() && owning) {
      // Persistent fields say what is stored.
      FieldDefs()->Clear();
      for (int i = 0; i < FieldCount(); ++i) {
        TField* f = Fields()->Fields(i);
        // Calculated and lookup fields have no stored value, so they get no definition.
        if (f->FieldKind() != fkData && f->FieldKind() != fkInternalCalc) continue;
        TFieldDef* d = FieldDefs()->AddFieldDef();
        d->SetName(f->FieldName());
        d->SetDataType(f->DataType());
        d->SetSize(f->Size());
        d->SetRequired(f->Required());
        if (f->ReadOnly()) d->SetAttributes(d->Attributes() | faReadonly);
        if (f->FieldKind() == fkInternalCalc) d->SetInternalCalcField(true);
      }
    }
    if (FieldDefs()->Count() == 0) throw EMemTableError(mdmsg::NoFields);
    // Before any field is made: the framework refuses unknown types with a
    // message of its own.
    CheckFieldDefTypes();
    if (DefaultFields()) CreateFields();
    SetBookmarkSize(kBookmarkSize);
    BindFields(true);
    // Only the owner lays the records out; an attached table uses the layout that already exists,
    // perhaps with records in it.
    if (owning) store_->Layout();
    // Set before the indexes and the filter are made, because steps such as SetupMasterDetail do
    // their work only in an open table.
    open_ = true;
    cursor_ = -1;
    repositionTarget_ = -1;
    indexes_->Clear();
    // Clear may have freed the index that was current, so the pointer is set again at once.
    currentIndex_ = indexes_->RowOrder();
    currentIndex_->Clear();
    currentIndex_->SetSorted(true);
    for (int i = 0; i < IndexDefs()->Count(); ++i) indexes_->AddFromDef(IndexDefs()->Items(i));
    autoIncField_ = nullptr;
    for (int i = 0; i < FieldCount(); ++i)
      if (Fields()->Fields(i)->DataType() == ftAutoInc) {
        autoIncField_ = Fields()->Fields(i);
        break;
      }
    // An attached table must not restart the numbering of a store that is already in use.
    if (owning) ResetAutoInc();
    currentFields_.Clear();
    SetupMasterDetail();
    // An attached table may open on a store with records in it. Marking the indexes dirty makes
    // ReconcileIndexes build them from what is there.
    indexes_->MarkAllDirty();
    ReconcileIndexes();
    // Field names win over the index name. If no index matches, the table stays in row order
    // without an error.
    if (!indexFieldNames_.empty()) {
      if (TmdIndex* x = indexes_->GetByFieldNames(indexFieldNames_)) SwitchIndex(x);
    } else if (!indexName_.empty()) {
      if (TmdIndex* x = indexes_->GetByName(indexName_)) SwitchIndex(x);
    }
    ParseFilter();
    UpdateIsFiltered();
  } catch (...) {
    open_ = false;  // a half-made open is no open
    throw;
  }
}

// The owner closes the attached tables before it empties the store, as their indexes refer to the
// same records. An attached table leaves the records alone and drops only its own state.
void TmdCustomMemTable::InternalClose() {
  if (store_->Owner() == this) {
    for (TmdCustomMemTable* t : store_->Attached())
      if (t && t != this && t->Active()) t->Close();
    ClearRecords();
  }
  cursor_ = -1;
  indexes_->Clear();
  currentIndex_ = indexes_->RowOrder();
  currentIndex_->Clear();
  currentFields_.Clear();
  detailFields_.Clear();
  rangeActive_ = false;
  // The key record was made for the layout of this open; MasterChanged allocates a new one after
  // the next.
  if (masterKey_) {
    store_->FreeRecord(masterKey_, true, false);
    masterKey_ = nullptr;
  }
  BindFields(false);
  if (DefaultFields()) DestroyFields();
  FreeKeyPool();  // the key buffers are gone already
  blobFailure_ = nullptr;
  EndBlobStreams();
  open_ = false;
  isFiltered_ = false;
  filterParser_.reset();
}

// One handler serves all tables. It is empty until set, and blob streams test it to decide where a
// failed store-back goes.
std::function<void(TObject* Sender)>& TmdCustomMemTable::ExceptionHandler() {
  static std::function<void(TObject*)> handler;
  return handler;
}

void TmdCustomMemTable::InternalHandleException() {
  if (auto& h = ExceptionHandler()) h(this);
}

void TmdCustomMemTable::LockStore() {
  store_->Lock();
  ++lockDepth_;
}

void TmdCustomMemTable::UnlockStore() {
  // Only the end of the outermost lock sends the pending event. lockDepth_ is already 0 by then,
  // so DataEvent lets it through instead of holding it back again.
  if (lockDepth_ > 0 && --lockDepth_ == 0 && layoutPending_) {
    layoutPending_ = false;
    DataEvent(deLayoutChange, 0);
  }
  store_->Unlock();
}

// Filters the events by lock depth. Under a lock, those not named below are dropped, not queued.
void TmdCustomMemTable::DataEvent(TDataEvent event, intptr_t info) {
  if (lockDepth_ == 0) return TDataSet::DataEvent(event, info);
  // While the store is locked only field changes pass, with controls
  // disabled. A change of the field layout is told once the lock ends, so
  // that no link keeps a field that is gone.
  if (event == deFieldChange) {
    TDisableControlsGuard quiet(this);
    TDataSet::DataEvent(event, info);
  } else if (event == deLayoutChange || (event == deUpdateState && State() == dsInactive)) {
    layoutPending_ = true;
  }
}

void TmdCustomMemTable::Notification(TComponent* c, TOperation op) {
  TDataSet::Notification(c, op);
  if (op != opRemove) return;
  // Components that are being freed announce it here; the pointers are cleared so that nothing
  // uses them afterwards.
  if (c == static_cast<TComponent*>(deltaHandler_)) deltaHandler_ = nullptr;
  if (c == static_cast<TComponent*>(persistentFormat_)) persistentFormat_ = nullptr;
  if (c == static_cast<TComponent*>(formFormat_)) formFormat_ = nullptr;
}

void TmdCustomMemTable::DoBeforeClose() {
  TDataSet::DoBeforeClose();
  // Saving comes before the close because closing empties the store.
  if (!TearingDown()) SavePersistent();
}

void TmdCustomMemTable::DoAfterOpen() {
  savedSinceOpen_ = false;
  // Loaded before the inherited call, so that an AfterOpen handler already sees the records.
  LoadPersistent();
  TDataSet::DoAfterOpen();
}

// New records get the maximum plus one: with a lowest value of 1 the maximum becomes 0 and the
// first record gets 1.
void TmdCustomMemTable::ResetAutoInc() { store_->SetAutoIncMax(autoIncMinValue_ - 1); }

void TmdCustomMemTable::ClearModifiedFlags() { store_->ClearModifiedFlags(); }

// Index entries point at stored records, so every open table on the store ends its edit and
// empties its indexes before the records are freed. Only then do browsing tables move to their
// new, empty start.
void TmdCustomMemTable::ClearRecords() {
  ReportProgress(0, mtpcEmpty);
  TDisableControlsGuard guard(this);
  for (TmdCustomMemTable* t : store_->Attached()) {
    if (!t || !t->open_) continue;
    if (t->State() == dsEdit || t->State() == dsInsert) t->Cancel();
    t->indexes_->EmptyAll();
    // An empty index is in order by definition; marking it so avoids a needless rebuild.
    for (int i = 0; i < t->indexes_->Count(); ++i) t->indexes_->Items(i)->SetSorted(true);
    t->cursor_ = -1;
    t->repositionTarget_ = -1;
  }
  store_->ClearAllRecords();
  for (TmdCustomMemTable* t : store_->Attached())
    if (t && t->Active() && t->State() == dsBrowse) t->First();
  ReportProgress(100, mtpcEmpty);
}

// ---- Indexes -----------------------------------------------------------------------------------

void TmdCustomMemTable::SetCurrentIndexRaw(TmdIndex* index) {
  // Changes only the pointer and the field list; positioning is left to the caller. Null selects
  // the row order.
  currentIndex_ = index ? index : indexes_->RowOrder();
  // The copy serves ranges, key searches and master/detail links that name no detail fields.
  currentIndex_->FieldList().CopyTo(currentFields_);
}

// Brings the indexes in line with IndexDefs: drops those without a definition, makes the missing
// ones, then rebuilds whatever is out of order. The row order has no definition and is kept.
void TmdCustomMemTable::ReconcileIndexes() {
  TmdIndex* before = currentIndex_;
  bool rebuilt = false;
  // Runs downwards because a deletion moves the later indexes up.
  for (int i = indexes_->Count() - 1; i >= 0; --i) {
    TmdIndex* x = indexes_->Items(i);
    if (x->IsRowOrder() || IndexDefs()->IndexOf(x->Name()) >= 0) continue;
    if (x == currentIndex_) indexFieldNames_.clear();
    indexes_->Delete(x);
  }
  for (int i = 0; i < IndexDefs()->Count(); ++i)
    if (!indexes_->GetByName(IndexDefs()->Items(i)->Name())) indexes_->AddFromDef(IndexDefs()->Items(i));
  for (int i = 0; i < indexes_->Count(); ++i) {
    TmdIndex* x = indexes_->Items(i);
    if (x->IsSorted()) continue;
    x->RebuildIndex();
    if (x == currentIndex_) rebuilt = true;
  }
  // The view is refreshed only if the index it walks was changed or rebuilt.
  if (Active() && (before != currentIndex_ || rebuilt)) Resync(0);
}

// Changes the order but tries to stay on the same record. It is remembered by slot and unique
// number, since its position differs from index to index.
void TmdCustomMemTable::SwitchIndex(TmdIndex* index) {
  if (!index) index = indexes_->RowOrder();
  if (index == currentIndex_) return;
  int slot = -1;
  uint32_t unique = 0;
  if (Active() && HasActiveRecord()) {
    slot = AsRecord(ActiveBuffer())->SlotNo;
    unique = AsRecord(ActiveBuffer())->UniqueNo;
  }
  // Indexes may be out of date while not in use; the price of sorting is paid on the first switch.
  if (!index->IsSorted()) index->RebuildIndex();
  // An internal index has no name for callers, so both properties read as empty while it is in
  // use.
  if (index->IsInternal()) {
    indexFieldNames_.clear();
    indexName_.clear();
  } else {
    indexFieldNames_ = index->FieldNames();
    indexName_ = index->Name();
  }
  SetCurrentIndexRaw(index);
  if (cursor_ >= index->Count()) cursor_ = index->Count() - 1;
  if (!Active()) return;
  int pos = -1;
  // The record must still be stored, be an entry of the new index, which may hold only some
  // records, and pass the filter. Otherwise the table goes to its first record.
  if (slot >= 0 && store_->FindStored(slot, unique) && index->FindSlot(slot, pos) &&
      RecordFilter(index->Entry(pos), false))
    cursor_ = pos;
  else
    cursor_ = -1;
  if (cursor_ < 0) {
    First();
    return;
  }
  Resync(0);
}

void TmdCustomMemTable::SetIndexFieldNames(const AnsiString& names) {
  // A closed table only remembers the wish; InternalOpen carries it out. Names of fields and of an
  // index exclude each other, so setting one clears the other.
  if (!open_) {
    indexFieldNames_ = names;
    if (!names.empty()) indexName_.clear();
    return;
  }
  if (names.empty()) {
    SwitchIndex(indexes_->RowOrder());
    // SwitchIndex returns early when the row order is already current, so the names are cleared
    // here too.
    indexFieldNames_.clear();
  } else if (TmdIndex* x = indexes_->GetByFieldNames(names)) {
    SwitchIndex(x);
  }
}

void TmdCustomMemTable::SetIndexName(const AnsiString& name) {
  if (!open_) {
    indexName_ = name;
    if (!name.empty()) indexFieldNames_.clear();
    return;
  }
  if (name.empty()) SwitchIndex(indexes_->RowOrder());
  else if (TmdIndex* x = indexes_->GetByName(name)) SwitchIndex(x);
}

void TmdCustomMemTable::AddIndex(const AnsiString& name, const AnsiString& fields, TmdMemTableCompareOptions options) {
  AddIndexWithStatus(name, fields, options, mtusDefaultSet);
}

void TmdCustomMemTable::AddIndexWithStatus(const AnsiString& name, const AnsiString& fields,
                                           TmdMemTableCompareOptions options, TmdUpdateStatusSet statusSet) {
  // Only these four options can be expressed in a definition. The others, and the status set, go
  // straight to the index made below.
  TIndexOptions ix = 0;
  if (options & mtcoUnique) ix |= ixUnique;
  if (options & mtcoDescending) ix |= ixDescending;
  if (options & mtcoCaseInsensitive) ix |= ixCaseInsensitive;
  if (options & mtcoNonMaintained) ix |= ixNonMaintained;
  IndexDefs()->Add(name, fields, ix);
  // For a closed table the definition is enough: InternalOpen makes the index from it.
  if (!open_) return;
  TmdIndex* made = nullptr;
  try {
    made = indexes_->Add(name, fields, options, statusSet);
    made->RebuildIndex();
    ReconcileIndexes();
  } catch (...) {
    // A failed build must leave no trace: without this, ReconcileIndexes would make the index
    // again from the definition left behind.
    int i = IndexDefs()->IndexOf(name);
    if (i >= 0) delete IndexDefs()->Items(i);
    if (made) indexes_->Delete(made);
    throw;
  }
}

void TmdCustomMemTable::RemoveIndex(const AnsiString& name) {
  int i = IndexDefs()->IndexOf(name);
  if (i >= 0) delete IndexDefs()->Items(i);
  TmdIndex* x = indexes_->GetByName(name);
  if (!x || x->IsRowOrder()) return;
  // Compared before the deletion, after which x may no longer be used.
  bool wasCurrent = x == currentIndex_;
  indexes_->Delete(x);
  if (wasCurrent) {
    indexFieldNames_.clear();
    indexName_.clear();
    currentFields_.Clear();
    if (Active()) First();
  }
}

void TmdCustomMemTable::GetIndexFields(std::vector<TField*>& fields) const {
  fields.clear();
  for (int i = 0; i < currentFields_.Count; ++i) fields.push_back(currentFields_.Fields[i]);
}

// ---- Filter, range and master/detail --------------------------------------------------------

void TmdCustomMemTable::UpdateIsFiltered() {
  // Keeps in one flag whether a walk has to test records at all; while it is false, fetching and
  // counting skip RecordFilter. Deleted records kept for versioning count too, as they must be
  // passed over. Code that changes a part of this condition has to call this again.
  isFiltered_ = store_->DeletedCount() > 0 || (Filtered() && (OnFilterRecord || filterParser_)) ||
                (MasterActive() && !ignoreMasterDetail_) || (rangeActive_ && !ignoreRange_);
}

bool TmdCustomMemTable::InRange(PmdRecord r) {
  if (!rangeActive_ || ignoreRange_) return true;
  int start = KeyFieldCount();
  PmdRecord lo = AsRecord(KeyBufferOf(kiCurRangeStart));
  PmdRecord hi = AsRecord(KeyBufferOf(kiCurRangeEnd));
  (void)start;
  // The bound is the left side of each comparison. With a range of 10 to 20, record 25 passes the
  // first test, as 10 lies below it, and fails the second, as 20 does too. A result of 0 keeps the
  // record.
  if (store_->CompareRecordsByFields(currentFields_, -1, lo, r, rangeIgnoreNull_, false, 2) > 0) return false;
  if (store_->CompareRecordsByFields(currentFields_, -1, hi, r, rangeIgnoreNull_, false, 1) < 0) return false;
  return true;
}

// Master fields alone are not enough: there must be detail fields, or an index whose fields can
// stand in for them.
bool TmdCustomMemTable::MasterActive() const {
  return masterLink_->Active() && !masterLink_->Fields().empty() && (detailFields_.Count > 0 || currentFields_.Count > 0);
}

bool TmdCustomMemTable::MatchesMaster(PmdRecord r) {
  // Until the first master event has made a key record, everything matches.
  if (!MasterActive() || !masterKey_ || ignoreMasterDetail_) return true;
  const TmdFieldList& list = detailFields_.Count > 0 ? detailFields_ : currentFields_;
  // Only as many fields as the master link names are compared; further fields of the index play no
  // part.
  int n = static_cast<int>(masterLink_->Fields().size());
  return store_->CompareRecordsByFields(list, n, masterKey_, r, false, false, 0) == 0;
}

// Decides whether a walk sees a record. The tests run in turn, and the first refusal ends them, so
// handler and expression are asked only about records inside the range and under the current
// master.
bool TmdCustomMemTable::RecordFilter(PmdRecord r, bool forceFilter) {
  if (!forceFilter && !isFiltered_) return true;
  if (r->UpdateState == mtusDeleted) return false;
  // With the state dsFilter, CurrentRecord returns this record, so a handler that reads fields
  // sees the candidate and not the active record.
  OverrideGuard og(filterRecord_, r);
  TTempStateGuard state(this, dsFilter);
  if (recalcOnIndex_) RecalcRecord(r);
  bool accept = InRange(r) && MatchesMaster(r);
  if (accept && (forceFilter || Filtered()) && OnFilterRecord) OnFilterRecord(this, accept);
  if (accept && (forceFilter || Filtered()) && filterParser_) accept = EvaluateFilter(filterParser_.get(), r);
  return accept;
}

void TmdCustomMemTable::FilterIndexRecord(TmdIndex* index, PmdRecord r, bool& accept) {
  OverrideGuard og(filterRecord_, r);
  // override_ would win over filterRecord_ in CurrentRecord and show the handler the wrong record.
  // The caller must have checked that OnFilterIndex is set.
  OverrideGuard og2(override_, nullptr);
  TTempStateGuard state(this, dsFilter);
  OnFilterIndex(this, index, accept);
}

void TmdCustomMemTable::SetFiltered(bool value) {
  if (value == Filtered()) return;
  TDataSet::SetFiltered(value);
  UpdateIsFiltered();
  // The current record may not pass the changed filter, so the table begins again at the first one
  // that does.
  if (Active()) First();
}

void TmdCustomMemTable::SetFilterText(const AnsiString& value) {
  TDataSet::SetFilterText(value);
  // Parsed before the flag is worked out, because UpdateIsFiltered asks whether there is a parsed
  // filter.
  ParseFilter();
  UpdateIsFiltered();
  if (Active() && Filtered()) First();
}

void TmdCustomMemTable::SetFilterOptions(TFilterOptions value) {
  TDataSet::SetFilterOptions(value);
  ParseFilter();
  UpdateIsFiltered();
  if (Active() && Filtered()) First();
}

// Sets the range in force but does not move the cursor; that is left to the caller.
void TmdCustomMemTable::DoApplyRange() {
  rangeActive_ = true;
  UpdateIsFiltered();
}

void TmdCustomMemTable::DoCancelRange() {
  rangeActive_ = false;
  UpdateIsFiltered();
}

void TmdCustomMemTable::SetMasterSource(TDataSource* source) {
  // A table that is its own master, directly or through others, would have to follow its own
  // moves.
  if (source && (source->DataSet() == this || IsLinkedTo(source)))
    DatabaseError(dbmsg::SelfReferencingMasterDetail, this);
  masterLink_->SetDataSource(source);
}

void TmdCustomMemTable::SetMasterFields(const AnsiString& names) {
  masterLink_->SetFieldNames(names);
  if (open_) SetupMasterDetail();
}

void TmdCustomMemTable::SetDetailFields(const AnsiString& names) {
  detailFieldNames_ = names;
  if (open_) SetupMasterDetail();
}

void TmdCustomMemTable::SetupMasterDetail() {
  detailFields_.Clear();
  if (open_ && !detailFieldNames_.empty()) BuildFieldList(this, detailFields_, detailFieldNames_);
  // The detail fields decide whether a master applies, so the flag is worked out anew. Without
  // names the list stays empty, and the fields of the current index are used.
  UpdateIsFiltered();
}

// Copies the master's values into a key record of this table, which MatchesMaster then compares
// with each candidate. Without an active master nothing is filled in and the restriction falls
// away.
void TmdCustomMemTable::MasterChanged() {
  if (!open_) return;
  if (!masterKey_) masterKey_ = store_->AllocRecord();
  else {
    // The record is used again, so its old values are freed before the reset loses the pointers to
    // them.
    store_->FreeVarBuffers(masterKey_);
    store_->InitRecord(masterKey_);
  }
  UpdateIsFiltered();
  if (MasterActive()) {
    const TmdFieldList& list = detailFields_.Count > 0 ? detailFields_ : currentFields_;
    const auto& master = masterLink_->Fields();
    int n = std::min(list.Count, static_cast<int>(master.size()));
    // The guard and the state dsSetKey send the assignments below into the key record instead of
    // the active buffer.
    OverrideGuard og(override_, masterKey_);
    TTempStateGuard state(this, dsSetKey);
    for (int i = 0; i < n; ++i) list.Fields[i]->SetAsVariant(master[static_cast<size_t>(i)]->AsVariant());
  }
  if (Active()) First();
}

// ---- Bookmarks -----------------------------------------------------------------------------

void TmdCustomMemTable::GetBookmarkData(TRecordBuffer buffer, uint8_t* data) {
  const uint8_t* e = store_->BookmarkEntry(AsRecord(buffer), attachIndex_);
  // The entry supplies the first eight bytes; its ninth is the flag and stays out of the bookmark,
  // whose last four bytes are the store's stamp.
  std::memcpy(data, e, 8);
  uint32_t stamp = store_->StoreStamp();
  std::memcpy(data + 8, &stamp, 4);
}

void TmdCustomMemTable::SetBookmarkData(TRecordBuffer buffer, const uint8_t* data) {
  // The stamp is not taken over, and the flag byte behind the entry's eight bytes stays as it was.
  std::memcpy(store_->BookmarkEntry(AsRecord(buffer), attachIndex_), data, 8);
}

TBookmarkFlag TmdCustomMemTable::GetBookmarkFlag(TRecordBuffer buffer) {
  return static_cast<TBookmarkFlag>(store_->BookmarkEntry(AsRecord(buffer), attachIndex_)[8]);
}

void TmdCustomMemTable::SetBookmarkFlag(TRecordBuffer buffer, TBookmarkFlag flag) {
  store_->BookmarkEntry(AsRecord(buffer), attachIndex_)[8] = static_cast<uint8_t>(flag);
}

// Checks size and stamp before the slot number is used. A deleted record kept for versioning is
// still in the store but counts as gone.
bool TmdCustomMemTable::BookmarkValid(const TBookmark& bookmark) {
  if (!open_ || static_cast<int>(bookmark.size()) != kBookmarkSize) return false;
  BookmarkData b = ReadBookmark(bookmark.data());
  if (b.stamp != store_->StoreStamp()) return false;
  PmdRecord r = store_->FindStored(b.slot, b.unique);
  return r && r->UpdateState != mtusDeleted;
}

// Gives the order of two records in the current index as -1, 0 or 1. An invalid bookmark makes the
// result 0, so 0 alone does not prove that both mean the same record.
int TmdCustomMemTable::CompareBookmarks(const TBookmark& a, const TBookmark& b) {
  if (!BookmarkValid(a) || !BookmarkValid(b)) return 0;
  BookmarkData x = ReadBookmark(a.data()), y = ReadBookmark(b.data());
  PmdRecord rx = store_->FindStored(x.slot, x.unique), ry = store_->FindStored(y.slot, y.unique);
  int r;
  // The row order has no key to compare, so the positions themselves are looked up.
  if (currentIndex_->IsRowOrder()) {
    int px = -1, py = -1;
    currentIndex_->FindSlot(rx->SlotNo, px);
    currentIndex_->FindSlot(ry->SlotNo, py);
    r = px < py ? -1 : (px > py ? 1 : 0);
  } else {
    r = currentIndex_->CompareIndexRecords(nullptr, rx, ry, true, false);
    // Equal keys are told apart by their last known positions, then by slot, so that two different
    // records do not compare as equal.
    if (r == 0) r = rx->IndexPos - ry->IndexPos;
    if (r == 0) r = rx->SlotNo - ry->SlotNo;
  }
  return r < 0 ? -1 : (r > 0 ? 1 : 0);
}

// Throws when the record is gone or hidden by the filter, and leaves the cursor where it was.
void TmdCustomMemTable::InternalGotoBookmark(const uint8_t* bookmark) {
  TBookmark bm(bookmark, bookmark + kBookmarkSize);
  int pos = -1;
  if (BookmarkValid(bm)) {
    BookmarkData b = ReadBookmark(bookmark);
    PmdRecord r = store_->FindStored(b.slot, b.unique);
    if (!currentIndex_->FindEntryOf(r, pos, true)) pos = -1;
  }
  if (pos < 0) throw EMemTableError(Format(mdmsg::BookmarkNotFound, {-200}));
  cursor_ = pos;
}

// Tries the remembered position first and believes it only if the same record is still there. If a
// record was added in front, entry 4 may now be another one, and the search finds the right one at
// 5. If that fails too, the cursor stays.
void TmdCustomMemTable::InternalSetToRecord(TRecordBuffer buffer) {
  PmdRecord r = AsRecord(buffer);
  int p = r->IndexPos;
  if (p >= 0 && p < currentIndex_->Count()) {
    PmdRecord e = currentIndex_->Entry(p);
    if (e->SlotNo == r->SlotNo && e->UniqueNo == r->UniqueNo) {
      cursor_ = p;
      return;
    }
  }
  PmdRecord stored = StoredOf(r);
  if (stored && currentIndex_->FindEntryOf(stored, p, false)) cursor_ = p;
}

// ---- Edits -----------------------------------------------------------------------------------

void TmdCustomMemTable::DoOnNewRecord() {
  // Fills a new record in a fixed order: master values, default expressions, the OnNewRecord
  // handler, then the auto-increment value. Later steps see and may replace what earlier ones set.
  if (MasterActive()) {
    const TmdFieldList& list = detailFields_.Count > 0 ? detailFields_ : currentFields_;
    const auto& master = masterLink_->Fields();
    int n = std::min(list.Count, static_cast<int>(master.size()));
    for (int i = 0; i < n; ++i) list.Fields[i]->SetAsVariant(master[static_cast<size_t>(i)]->AsVariant());
  }
  for (int i = 0; i < FieldCount(); ++i) {
    TField* f = Fields()->Fields(i);
    // Most fields have no default: look before copying anything.
    if (f->DefaultExpression().empty() || f->DataType() == ftLargeint) continue;
    AnsiString e = f->DefaultExpression();
    // A quoted default such as 'abc' is stored as abc; a single quote character alone is too short
    // to count as a pair.
    if (e.size() >= 2 && e.front() == '\'' && e.back() == '\'') e = e.substr(1, e.size() - 2);
    f->SetAsString(e);
  }
  TDataSet::DoOnNewRecord();
  if (autoIncField_ && !ignoreAutoIncFill_) {
    uint8_t* p = store_->FieldPtr(AsRecord(ActiveBuffer()), autoIncField_);
    if (p) {
      // The number is only proposed: the maximum rises at the post. With a maximum of 7 the record
      // shows 8, and after a cancel the next one gets 8 again. Writing the slot directly raises no
      // change event.
      int32_t v = static_cast<int32_t>(store_->AutoIncMax() + 1);
      p[0] = 2;
      std::memcpy(p + 1, &v, 4);
    }
  }
}

void TmdCustomMemTable::InternalInsert() {
  // Kept for the post, which hands it to the indexes as the new record's position unless the
  // record is appended.
  insertRecNo_ = cursor_ + 1;
  // Set only when one is held: each append passes here, and the exception
  // pointer's assignment is a call into the runtime.
  if (blobFailure_) blobFailure_ = nullptr;
  ClearModifiedFlags();
}

void TmdCustomMemTable::InternalEdit() { blobFailure_ = nullptr; }

void TmdCustomMemTable::InternalCancel() {
  blobFailure_ = nullptr;
  EndBlobStreams();
}

// Stores the bytes of streams that write into the record being posted, and skips streams on other
// buffers or unmodified ones.
void TmdCustomMemTable::CommitBlobStreams() {
  if (blobStreams_.empty()) return;
  PmdRecord buf = AsRecord(ActiveBuffer());
  // A store-back may fire events that open or free streams: work on a copy.
  std::vector<TmdBlobStream*> open(blobStreams_);
  // Each stream is looked up in the live list first, since the store-back of an earlier one may
  // have freed it.
  for (TmdBlobStream* s : open)
    if (std::find(blobStreams_.begin(), blobStreams_.end(), s) != blobStreams_.end() && s->WritesInto(buf))
      s->StoreAtPost();
}

void TmdCustomMemTable::EndBlobStreams() {
  // LetGo clears the stream's table pointer, so its destructor later will not look for itself in
  // the list emptied here.
  for (TmdBlobStream* s : blobStreams_) s->LetGo();
  blobStreams_.clear();
}

// Everything that can refuse the record, such as blob store-backs and unique keys, runs before the
// store or the indexes change, so a refused post leaves them as they were.
void TmdCustomMemTable::InternalPost() {
  // What a stream still open holds is stored with the record: the natural
  // order frees the stream only after the post. A failing store-back
  // fails the post, which leaves the record in its edit.
  posted_ = nullptr;
  CommitBlobStreams();
  // A blob value of this record that could not be stored fails the post
  // (until the edit is cancelled) instead of vanishing.
  if (blobFailure_) std::rethrow_exception(blobFailure_);
  TDataSet::InternalPost();
  PmdRecord buf = AsRecord(ActiveBuffer());
  {
    TmdStoreLock lock(store_);
    if (autoIncField_) {
      uint8_t* p = store_->FieldPtr(buf, autoIncField_);
      if (p && p[0]) {
        int32_t v;
        std::memcpy(&v, p + 1, 4);
        // A value entered by hand moves the numbering on: 50 with a maximum of 7 makes the next
        // record 51.
        if (v > store_->AutoIncMax()) store_->SetAutoIncMax(v);
      }
    }
    if (State() == dsEdit) {
      PmdRecord stored = StoredOf(buf);
      if (!stored) throw EMemTableInvalidRecord(mdmsg::InvalidRecord);
      indexes_->CheckUniqueKeys(buf, stored);
      // A record inserted and then edited still counts as inserted.
      buf->UpdateState = stored->UpdateState == mtusInserted ? mtusInserted : mtusModified;
      // Depending on the mode, each edit adds a version in front of the older ones, or only the
      // first edit keeps one.
      if (store_->EnableVersioning() &&
          (store_->VersioningMode() == mtvmAllSinceCheckPoint || !stored->PriorVersion)) {
        PmdRecord prior = store_->DuplicateRecord(stored, true);
        prior->PriorVersion = stored->PriorVersion;
        stored->PriorVersion = prior;
      }
      store_->SetDataChanged(true);
      // Must come before TransferRecord: at this point stored still has the old values and buf the
      // new ones, and the indexes are given both.
      indexes_->UpdateIndexes(1, stored, buf, cursor_);
      store_->TransferRecord(buf, stored);
      stored->RecFlags |= 1;
      stored->TxLevel = store_->TxLevel();
      if (autoReposition_ && repositionTarget_ >= 0) cursor_ = repositionTarget_;
    } else {
      // No stored record is passed along, as a new one has no earlier self among the keys.
      indexes_->CheckUniqueKeys(buf, nullptr);
      PmdRecord stored = store_->TakeRecord(buf);
      stored->PriorVersion = nullptr;
      stored->TxLevel = store_->TxLevel();
      stored->IndexPos = -1;
      // -1 puts the record at the end.
      int position = GetBookmarkFlag(ActiveBuffer()) == bfEOF ? -1 : insertRecNo_;
      // The record is in the store before any index refers to it.
      store_->AppendRecord(stored);
      ReleaseVar(buf);
      indexes_->UpdateIndexes(0, nullptr, stored, position);
      store_->SetDataChanged(true);
      // The cursor goes to the new record, which the framework shows next.
      if (repositionTarget_ >= 0) cursor_ = repositionTarget_;
      posted_ = stored;
    }
    ClearModifiedFlags();
  }
  EndBlobStreams();
  // Runs after the lock has ended, so that other tables can refresh.
  SyncAttached();
}

// Adds a record directly from a buffer, with the same sequence as the insert branch of
// InternalPost: check, take, append to the store, then the indexes.
void TmdCustomMemTable::InternalAddRecord(TRecordBuffer buffer, bool append) {
  PmdRecord buf = AsRecord(buffer);
  indexes_->CheckUniqueKeys(buf, nullptr);
  PmdRecord stored = store_->TakeRecord(buf);
  stored->PriorVersion = nullptr;
  stored->IndexPos = -1;
  stored->TxLevel = store_->TxLevel();
  store_->AppendRecord(stored);
  ReleaseVar(buf);
  indexes_->UpdateIndexes(0, nullptr, stored, append ? -1 : cursor_ + 1);
  store_->SetDataChanged(true);
  if (repositionTarget_ >= 0) cursor_ = repositionTarget_;
  SyncAttached();
}

// Takes the record at the cursor out of the indexes first, while its values can still be read. A
// cursor outside the entries deletes nothing.
void TmdCustomMemTable::InternalDelete() {
  if (cursor_ < 0 || cursor_ >= currentIndex_->Count()) return;
  {
    TmdStoreLock lock(store_);
    PmdRecord stored = currentIndex_->Entry(cursor_);
    indexes_->UpdateIndexes(2, stored, nullptr, cursor_);
    // With versioning the record stays in the store, marked as deleted, and its former state
    // becomes the prior version. The deleted count then makes UpdateIsFiltered hide it from walks.
    if (store_->EnableVersioning()) {
      PmdRecord prior = store_->DuplicateRecord(stored, true);
      prior->PriorVersion = stored->PriorVersion;
      stored->PriorVersion = prior;
      stored->UpdateState = mtusDeleted;
      stored->TxLevel = store_->TxLevel();
      store_->SetDeletedCount(store_->DeletedCount() + 1);
    } else {
      store_->DeleteAndFreeRecord(stored);
    }
    store_->SetDataChanged(true);
    repositionTarget_ = -1;
    // Deleting the last of 5 entries leaves the cursor at 4 with 4 entries, so it goes back to 3;
    // with none left it becomes -1.
    if (cursor_ >= currentIndex_->Count()) cursor_ = currentIndex_->Count() - 1;
    UpdateIsFiltered();
  }
  SyncAttached();
}

// ---- Attachment --------------------------------------------------------------------------------

void TmdCustomMemTable::SyncAttached() {
  // Brings the other open tables on the store up to date after a change made here.
  for (TmdCustomMemTable* t : store_->Attached()) {
    if (!t || t == this || !t->open_) continue;
    // Their entries may name a record that is gone: rebuilt from the store.
    t->indexes_->RebuildAll();
    t->UpdateIsFiltered();
    if (t->cursor_ >= t->currentIndex_->Count()) t->cursor_ = t->currentIndex_->Count() - 1;
    // This table's setting decides, not that of the attached one. Tables in an edit are not
    // refreshed, which would disturb the edit.
    if (attachedAutoRefresh_ && t->State() == dsBrowse) t->Refresh();
  }
}

// Closes the table and gives it an empty store of its own; the records stay with the former owner.
// A table that already owns its store is only closed.
void TmdCustomMemTable::DetachStore() {
  Close();
  if (store_->Owner() == this) return;
  store_->Detach(this);
  // The indexes refer to the store being left, so they go before a new one takes its place.
  indexes_.reset();
  ownStore_ = std::make_unique<TmdCommon>(this);
  store_ = ownStore_.get();
  attachIndex_ = 0;
  indexes_ = std::make_unique<TmdIndexes>(this);
  currentIndex_ = indexes_->RowOrder();
  attachedTo_ = nullptr;
}

// Attachments are one level deep: the target must own its store, and a table that others are
// attached to cannot attach itself. Null only detaches. The table is closed in every case but the
// attempt to attach to itself.
void TmdCustomMemTable::SetAttachedTo(TmdCustomMemTable* other) {
  if (other == this) throw EMemTableError(mdmsg::CantAttachToSelf);
  Close();
  if (store_->Owner() != this) DetachStore();
  if (!other) return;
  if (other->store_->Owner() != other) throw EMemTableError(mdmsg::CantAttachToAttachment);
  if (std::any_of(store_->Attached().begin(), store_->Attached().end(),
                  [this](TmdCustomMemTable* t) { return t && t != this; }))
    throw EMemTableError(mdmsg::ChildrenAttached);
  // The own store goes only after the checks above, so a refusal leaves the table with a working
  // store.
  indexes_.reset();
  ownStore_.reset();
  store_ = other->store_;
  try {
    // If the store refuses, the table gets a fresh store and indexes of its own before the
    // exception goes on; otherwise it would be left with no indexes.
    attachIndex_ = store_->Attach(this);
  } catch (...) {
    ownStore_ = std::make_unique<TmdCommon>(this);
    store_ = ownStore_.get();
    attachIndex_ = 0;
    indexes_ = std::make_unique<TmdIndexes>(this);
    currentIndex_ = indexes_->RowOrder();
    throw;
  }
  attachedTo_ = other;
  indexes_ = std::make_unique<TmdIndexes>(this);
  currentIndex_ = indexes_->RowOrder();
  FieldDefs()->Assign(other->FieldDefs());
  // Persistent fields of the owner are copied, except those whose names exist here already. In the
  // designer nothing is added.
  if (!(ComponentState() & csDesigning) && !other->DefaultFields())
    for (int i = 0; i < other->FieldCount(); ++i) {
      TField* s = other->Fields()->Fields(i);
      if (FindField(s->FieldName())) continue;
      // Made through its class so that the copy has the same field type; this table owns it and
      // frees it.
      auto* f = static_cast<TField*>(s->ClassType()->Create(this));
      f->SetSize(s->Size());
      f->SetFieldName(s->FieldName());
      f->SetFieldKind(s->FieldKind());
      f->SetDisplayLabel(s->DisplayLabel());
      f->SetVisible(s->Visible());
      f->SetReadOnly(s->ReadOnly());
      f->SetRequired(s->Required());
      f->SetDataSet(this);
    }
}

void TmdCustomMemTable::SetStandalone(bool v) {
  // Checked first, so that setting the value it already has is allowed even while the table is
  // open or attached.
  if (v == store_->Standalone()) return;
  if (Active()) throw EMemTableError(mdmsg::TableMustBeClosed);
  if (store_->Owner() != this) throw EMemTableError(mdmsg::TableIsAttached);
  store_->SetStandalone(v);
}

// Matches the record by slot number alone, so both tables must be on the same store. All failures
// throw before any scroll event or cursor change.
void TmdCustomMemTable::GotoCurrentOf(TmdCustomMemTable* other) {
  CheckBrowseMode();
  int pos = -1;
  PmdRecord r = other && other->Active() && other->HasActiveRecord() ? AsRecord(other->ActiveBuffer()) : nullptr;
  if (!r || !currentIndex_->FindSlot(r->SlotNo, pos) || !RecordFilter(currentIndex_->Entry(pos), false))
    throw Exception(dbmsg::RecordNotFound);
  DoBeforeScroll();
  cursor_ = pos;
  Resync(0);
  DoAfterScroll();
}

TUpdateStatus TmdCustomMemTable::GetUpdateStatus() const {
  if (!ActiveBuffer() || !HasActiveRecord()) return usUnmodified;
  // Relies on the record states having the same numeric values as TUpdateStatus.
  return static_cast<TUpdateStatus>(AsRecord(ActiveBuffer())->UpdateState);
}

// ---- Counting and positions --------------------------------------------------------------------

int TmdCustomMemTable::GetRecordCount() const {
  if (!open_) DatabaseError(dbmsg::DataSetClosed, const_cast<TmdCustomMemTable*>(this));
  // Without a filter the index size is the answer. Otherwise each call walks the whole index and
  // runs the filter on each entry, which is costly in a loop.
  if (!isFiltered_) return currentIndex_->Count();
  auto* self = const_cast<TmdCustomMemTable*>(this);
  int n = 0;
  for (int i = 0; i < currentIndex_->Count(); ++i)
    if (self->RecordFilter(currentIndex_->Entry(i), false)) ++n;
  return n;
}

// The number is the position in the current index plus one, so entry 0 gives 1. Entries hidden by
// a filter count too, and numbers may have gaps then.
int TmdCustomMemTable::GetRecNo() const {
  if (!open_ || !HasActiveRecord() || !ActiveBuffer()) return -1;
  int p = AsRecord(ActiveBuffer())->IndexPos;
  return p < 0 ? -1 : p + 1;
}

void TmdCustomMemTable::SetRecNoValue(int value) {
  CheckBrowseMode();
  // A number out of range is ignored without an error.
  if (value < 1 || value > currentIndex_->Count() || value == RecNo()) return;
  if (isFiltered_) {
    MoveBy(value - RecNo());
    return;
  }
  DoBeforeScroll();
  cursor_ = value - 1;
  Resync(rmCenter);
  DoAfterScroll();
}

// ---- Searching ------------------------------------------------------------------------------------

void TmdCustomMemTable::PrepareKeyList(TmdFieldList& list, const AnsiString& keyFields, TLocateOptions options) {
  // The options of the search are put on each field, as the comparison reads them field by field.
  BuildFieldList(this, list, keyFields);
  if (list.Count == 0) throw EMemTableError(mdmsg::NoFields);
  list.SearchOptions = options;
  for (int i = 0; i < list.Count; ++i) {
    if (options & loCaseInsensitive) list.Options[i] |= mtifoCaseInsensitive;
    if (options & loPartialKey) list.Options[i] |= mtifoPartial;
  }
}

// Writes the search values into a key record through the fields, which convert them to their
// types. One field may come with a plain value; several need a one-dimensional array. Spare values
// are ignored, missing ones are an error.
void TmdCustomMemTable::FillKey(PmdRecord key, const TmdFieldList& list, const Variant& values) {
  if (values.IsArray() && VarArrayDimCount(values) != 1) throw EMemTableError(mdmsg::InvalidDimCount);
  // Bounds of 0 to 2 give 3 values. The low bound need not be 0, so the loop below counts from it.
  int have = values.IsArray() ? values.HighBound() - values.LowBound() + 1 : 1;
  if (list.Count > have) throw EMemTableError(mdmsg::MoreFieldsThanValues);
  OverrideGuard og(override_, key);
  TTempStateGuard state(this, dsSetKey);
  for (int i = 0; i < list.Count; ++i) {
    const Variant& v = values.IsArray() ? values[values.LowBound() + i] : values;
    list.Fields[i]->SetAsVariant(v);
  }
}

// Searches without moving the cursor. A hit comes back as a position in the current index, which
// callers use directly as the cursor or the entry number.
bool TmdCustomMemTable::LocateRecord(const AnsiString& keyFields, const Variant& keyValues, TLocateOptions options,
                                     int& pos) {
  CheckActive();
  TmdFieldList list;
  PrepareKeyList(list, keyFields, options);
  ScratchRecord key(store_);
  bool found = false;
  FillKey(key.Get(), list, keyValues);
  // The current index must be in order before the result can be a position in it.
  if (!currentIndex_->IsSorted()) currentIndex_->RebuildIndex();
  indexes_->FindInIndexes(list, key.Get(), autoAddIndexes_, true, false, found, pos);
  return found;
}

bool TmdCustomMemTable::Locate(const AnsiString& keyFields, const Variant& keyValues, TLocateOptions options) {
  CheckBrowseMode();
  int pos = -1;
  // Searched before any scroll event, so a miss fires none and leaves the table where it was.
  bool found = LocateRecord(keyFields, keyValues, options, pos);
  if (found) {
    DoBeforeScroll();
    cursor_ = pos;
    Resync(rmExact | rmCenter);
    DoAfterScroll();
  }
  return found;
}

// Reads the result fields from a scratch copy, so neither the cursor nor the active record
// changes. A miss gives Null.
Variant TmdCustomMemTable::Lookup(const AnsiString& keyFields, const Variant& keyValues,
                                  const AnsiString& resultFields) {
  int pos = -1;
  if (!LocateRecord(keyFields, keyValues, 0, pos)) return Variant::Null();
  PmdRecord stored = currentIndex_->Entry(pos);
  ScratchRecord tmp(store_);
  store_->CopyRecord(stored, tmp.Get());
  // The copy comes from a stored record; with the flag left set, StoredOf would take it for one.
  tmp.Get()->RecFlags = 0;
  {
    // During the calculation fields must go to the calculation buffer, which an override set
    // further out would prevent.
    OverrideGuard og(override_, nullptr);
    ClearCalcFields(AsBuffer(tmp.Get()));
    GetCalcFields(AsBuffer(tmp.Get()));
  }
  OverrideGuard og(override_, tmp.Get());
  return FieldValues(resultFields);
}

bool TmdCustomMemTable::DoGotoKey(bool nearest) {
  TmdFieldList list;
  currentFields_.CopyTo(list);
  // Only the leading fields the caller filled in are compared: for an index on 3 fields and a
  // count of 2, the third plays no part.
  if (KeyFieldCount() > 0 && KeyFieldCount() < list.Count) list.Count = KeyFieldCount();
  PmdRecord key = AsRecord(KeyBufferOf(kiLookup));
  if (!currentIndex_->IsSorted()) currentIndex_->RebuildIndex();
  bool found = false;
  int pos = -1;
  int saved = key->IndexPos;
  // The lookup buffer is no entry of the index, so it has no position during the search; the old
  // one is put back afterwards.
  key->IndexPos = -1;
  currentIndex_->FindKey(&list, key, nearest, true, found, pos);
  key->IndexPos = saved;
  if (found && pos >= 0 && pos < currentIndex_->Count()) {
    cursor_ = pos;
    return true;
  }
  if (nearest) {
    // A nearest position behind the last entry falls back to that entry: with 5 entries, 5 becomes
    // 4. An empty index gives -1 and the result false.
    cursor_ = std::clamp(pos, 0, currentIndex_->Count());
    if (cursor_ >= currentIndex_->Count()) cursor_ = currentIndex_->Count() - 1;
    return cursor_ >= 0;
  }
  return false;
}

bool TmdCustomMemTable::FindRecord(bool restart, bool goForward) {
  CheckBrowseMode();
  DoBeforeScroll();
  // Starts just outside the entries, so that the first or last one is itself a candidate. Without
  // a restart the search goes on from the active record.
  if (restart) cursor_ = goForward ? -1 : currentIndex_->Count();
  else UpdateCursorPos();
  // Passes true so that the filter applies even while Filtered is off.
  bool ok = goForward ? CursorNext(true) : CursorPrior(true);
  if (ok) {
    Resync(rmExact | rmCenter);
    DoAfterScroll();
  }
  return ok;
}

}  // namespace kelnor
