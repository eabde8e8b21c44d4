// The record store behind every memory table, the field lists that say
// which fields take part in a comparison, and the comparison of values and
// records in their stored encoding.
//
// A stored record is one allocation: a header (TmdRecord) followed by its
// data area. The data area holds, in order: the fixed part (a null-flag
// byte and the value per fixed-width field), the calculated-field area, the
// bookmark area (one entry per attachable table) and the variable-length
// area (a null-flag byte and a reference to a separately allocated buffer
// per variable-length field). A variable-length buffer is a 32-bit byte
// count followed by the bytes: the field's native value (see Fields.h),
// trimmed for compressed texts.
//
// Record buffers that the table hands to the dataset framework have the
// same shape but are not stored. Their variable-length slots either own a
// buffer of their own (a value written in the edit) or are flagged without
// a buffer: the value then lives in the stored record at SlotNo, which is
// only read after checking that the slot still holds that record (same
// UniqueNo), so a freed or reused slot raises instead of reading memory that
// belongs to nobody or to another record.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <vector>

#include <windows.h>

#include "framework/data/DataSet.h"

namespace kelnor {

class TmdCustomMemTable;

// ---- Errors -----------------------------------------------------------------------------
KELNOR_EXCEPTION(EMemTableError, EDatabaseError)
KELNOR_EXCEPTION(EMemTableFatalError, EMemTableError)
KELNOR_EXCEPTION(EMemTableInvalidRecord, EMemTableFatalError)
KELNOR_EXCEPTION(EMemTableDupKey, EMemTableError)
KELNOR_EXCEPTION(EMemTableFilterError, EMemTableError)
KELNOR_EXCEPTION(EMemTableLocaleError, EMemTableError)
KELNOR_EXCEPTION(EMemTableInvalidLocale, EMemTableLocaleError)

namespace mdmsg {
inline constexpr const char* NoFields = "There must be at least one field";
inline constexpr const char* FieldDefPrefix = "Fielddef ";
inline constexpr const char* DatatypeNotSupported = " Datatype %d not supported.";
inline constexpr const char* InvalidRecord = "Invalid record ";
inline constexpr const char* BookmarkCounter = "Bookmark counter is out of range. Please close and reopen table.";
inline constexpr const char* TableMustBeClosed = "Table must be closed for this operation.";
inline constexpr const char* ChildrenAttached = "Children are attached to this table.";
inline constexpr const char* InvalidArgument = "Invalid argument.";
inline constexpr const char* InvalidLocale = "Invalid locale.";
inline constexpr const char* DuplicateIndexValue = "Duplicate index value. Operation aborted.";
inline constexpr const char* MissingIndexFields = "Missing Name or FieldNames in IndexDef!";
inline constexpr const char* BookmarkNotFound = "Bookmark %d not found.";
inline constexpr const char* InvalidDimCount = "Values variant array has invalid dimension count";
inline constexpr const char* MoreFieldsThanValues = "More fields than values";
}  // namespace mdmsg

// ---- Records ------------------------------------------------------------------------------
enum TmdUpdateState : uint8_t { mtusUnchanged, mtusModified, mtusInserted, mtusDeleted };

struct TmdRecord {
  int32_t IndexPos;     // position in the current index when fetched or placed; -1 none
  int32_t SlotNo;       // slot in the store's record list; -1 for a buffer
  uint32_t UniqueNo;    // never reused while the store lives
  uint8_t RecFlags;     // bit 0: a stored record owning its versions
  uint8_t UpdateState;  // TmdUpdateState
  int32_t TxLevel;      // transaction level of this version; -1 in a fresh buffer
  TmdRecord* PriorVersion;
  uint8_t* DataArea;    // directly after the header
};
using PmdRecord = TmdRecord*;

inline PmdRecord AsRecord(TRecordBuffer b) { return reinterpret_cast<PmdRecord>(b); }
// The data area, which always follows the header directly (no load of the
// header needed, which keeps comparisons to one cache line per record).
inline uint8_t* DataOf(PmdRecord r) { return reinterpret_cast<uint8_t*>(r) + sizeof(TmdRecord); }
inline TRecordBuffer AsBuffer(PmdRecord r) { return reinterpret_cast<TRecordBuffer>(r); }

constexpr int kVarSlotSize = 1 + static_cast<int>(sizeof(void*));  // flag, reference
constexpr int kBookmarkEntrySize = 9;                                 // slot, unique number, flag

enum TmdPerformance { mtpfFast, mtpfBalanced, mtpfSmall };
enum TmdVersioningMode { mtvm1SinceCheckPoint, mtvmAllSinceCheckPoint };

// Per-field layout flags.
enum : uint8_t { mtffVarLength = 1, mtffCompressed = 2, mtffModified = 4 };

// ---- Field lists ----------------------------------------------------------------------------
enum TmdifoOption : uint8_t {
  mtifoDescending = 1,
  mtifoCaseInsensitive = 2,
  mtifoPartial = 4,
  mtifoIgnoreNull = 8,
  mtifoIgnoreLocale = 16,
};
using TmdifoOptions = uint8_t;

constexpr int kMaxListFields = 256;

struct TmdFieldList {
  int Count = 0;
  int Offsets[kMaxListFields];
  int FieldNos[kMaxListFields];
  TField* Fields[kMaxListFields];
  TmdifoOptions Options[kMaxListFields];
  TLocateOptions SearchOptions = 0;

  int Add(TField* field, TmdifoOptions options);
  void Clear() { Count = 0; SearchOptions = 0; }
  int IndexOf(TField* field) const;
  void CopyTo(TmdFieldList& other) const;
  // ORs this list's option bytes into the other's leading entries.
  void MergeOptionsInto(TmdFieldList& other) const;
};

// ---- The store lock ----------------------------------------------------------------------------
// A lock whose free take is one interlocked exchange and whose release is a
// plain store: a critical section costs two interlocked operations and two
// calls into the system, and the store is locked at every post. A thread
// that finds it taken spins a little, then sleeps on an event that a
// release sets while anyone waits. The release reads the waiter count
// without a barrier, so it may miss a waiter that came in that instant:
// a waiter therefore sleeps only a millisecond (or the system's timer tick)
// at a time and looks again.
class TmdStoreMutex {
 public:
  TmdStoreMutex() = default;
  ~TmdStoreMutex();
  TmdStoreMutex(const TmdStoreMutex&) = delete;
  TmdStoreMutex& operator=(const TmdStoreMutex&) = delete;

  bool TryTake() {
    int free = 0;
    return state_.load(std::memory_order_relaxed) == 0 &&
           state_.compare_exchange_strong(free, 1, std::memory_order_acquire, std::memory_order_relaxed);
  }
  void Take() {
    int free = 0;
    if (!state_.compare_exchange_strong(free, 1, std::memory_order_acquire, std::memory_order_relaxed)) TakeSlow();
  }
  void Release() {
    state_.store(0, std::memory_order_release);
    if (waiters_.load(std::memory_order_relaxed) != 0) Wake();
  }

 private:
  void TakeSlow();
  void Wake();
  std::atomic<int> state_{0};           // 1 while taken
  std::atomic<int> waiters_{0};         // threads asleep or about to sleep
  std::atomic<HANDLE> event_{nullptr};  // made by the first waiter
};

// ---- The store -------------------------------------------------------------------------------
class TmdCommon {
 public:
  explicit TmdCommon(TmdCustomMemTable* owner);
  ~TmdCommon();
  TmdCommon(const TmdCommon&) = delete;
  TmdCommon& operator=(const TmdCommon&) = delete;

  TmdCustomMemTable* Owner() const { return owner_; }

  // Lays out a record from the owner's field definitions.
  void Layout();

  // Buffers.
  PmdRecord AllocRecord() const;
  void InitRecord(PmdRecord r) const;
  // Frees a record; withVar: its own variable-length buffers; withVersions:
  // its chain of prior versions too (stored records).
  void FreeRecord(PmdRecord r, bool withVar, bool withVersions) const;
  void FreeVarBuffers(PmdRecord r) const;
  // Header (but RecFlags), fixed, calculated and bookmark areas byte for
  // byte; only the null flags of variable-length slots.
  void CopyRecord(PmdRecord src, PmdRecord dst) const;
  // CopyRecord without the fixed, calculated and bookmark areas.
  void CopyHeaderAndSlots(PmdRecord src, PmdRecord dst) const;
  // A new buffer with src's contents; deep: its own copies of every
  // variable-length value (resolved from the store where needed).
  PmdRecord DuplicateRecord(PmdRecord src, bool deep) const;
  // A new buffer with src's contents that takes src's own variable-length
  // buffers (src keeps none) and copies the values src refers to in the
  // store: DuplicateRecord(src, true) followed by freeing src's buffers,
  // without allocating and copying each value twice.
  PmdRecord TakeRecord(PmdRecord src) const;
  // Moves src's variable-length buffers into the stored record dst, then
  // copies the rest.
  void TransferRecord(PmdRecord src, PmdRecord dst) const;

  // Field access.
  // Inline: every field read and write starts here.
  uint8_t* FieldPtr(PmdRecord r, TField* field) const {
    if (field->FieldNo() >= 1) return FieldPtrByNo(r, field->FieldNo());
    if (field->FieldKind() == fkCalculated || field->FieldKind() == fkLookup)
      return r->DataArea + calcStart_ + field->Offset();
    return nullptr;
  }
  uint8_t* FieldPtrByNo(PmdRecord r, int fieldNo) const {
    int off = FieldOffset(fieldNo);
    return off < 0 ? nullptr : r->DataArea + off;
  }
  bool IsVarField(int fieldNo) const { return (FieldFlags(fieldNo) & mtffVarLength) != 0; }
  uint8_t FieldFlags(int fieldNo) const {
    return fieldNo >= 1 && fieldNo < static_cast<int>(fieldFlags_.size()) ? fieldFlags_[fieldNo] : 0;
  }
  void SetFieldFlags(int fieldNo, uint8_t flags) {
    if (fieldNo >= 1 && fieldNo < static_cast<int>(fieldFlags_.size())) fieldFlags_[static_cast<size_t>(fieldNo)] = flags;
  }
  void ClearModifiedFlags() {
    for (uint8_t& f : fieldFlags_) f &= static_cast<uint8_t>(~mtffModified);
  }
  int FieldOffset(int fieldNo) const {
    return fieldNo >= 1 && fieldNo < static_cast<int>(offsets_.size()) ? offsets_[fieldNo] : -1;
  }
  // The variable-length buffer that holds r's value of the field at this
  // slot: r's own, else the stored record's at r's SlotNo (checked to be
  // the same record: EMemTableInvalidRecord otherwise); null when none.
  const uint8_t* VarBuffer(PmdRecord r, const uint8_t* slot) const;
  // Replaces the slot's own buffer with a new one holding the bytes.
  void SetVarValue(uint8_t* slot, const void* data, uint32_t size) const;
  // About the bytes of memory the record takes with its own
  // variable-length values.
  size_t HeldBytes(PmdRecord r) const;
  static uint8_t* SlotBuffer(const uint8_t* slot);
  static void SetSlotBuffer(uint8_t* slot, uint8_t* buffer);

  // Bookmark entry of a table in a record.
  uint8_t* BookmarkEntry(PmdRecord r, int attachIndex) const {
    return r->DataArea + bookmarkStart_ + attachIndex * kBookmarkEntrySize;
  }

  // Stored records.
  void AppendRecord(PmdRecord r);
  void DeleteRecord(PmdRecord r);  // the slot is freed; the record is not
  void DeleteAndFreeRecord(PmdRecord r);
  void ClearAllRecords();
  int RecordCount() const { return static_cast<int>(records_.size()); }
  PmdRecord RecordAt(int slot) const {
    return slot >= 0 && slot < RecordCount() ? records_[static_cast<size_t>(slot)] : nullptr;
  }
  // The stored record at the slot when it is still the one with this
  // unique number, else null.
  PmdRecord FindStored(int slot, uint32_t uniqueNo) const;
  uint32_t StoreStamp() const { return storeStamp_; }
  uint32_t NextUniqueNo() const { return nextUnique_; }

  // Attachment (one table per position).
  int AttachMaxCount() const { return attachMaxCount_; }
  void SetAttachMaxCount(int value);
  int Attach(TmdCustomMemTable* table);
  void Detach(TmdCustomMemTable* table);
  const std::vector<TmdCustomMemTable*>& Attached() const { return attached_; }
  bool AnyAttachedOpen() const;

  // Settings shared by every table on the store.
  int LocaleID() const { return localeID_; }
  void SetLocaleID(int value);
  int LanguageID() const { return languageID_; }
  void SetLanguageID(int value);
  int SubLanguageID() const { return subLanguageID_; }
  void SetSubLanguageID(int value);
  int SortID() const { return sortID_; }
  void SetSortID(int value);
  TmdPerformance Performance() const { return performance_; }
  void SetPerformance(TmdPerformance p) { performance_ = p; }
  bool EnableVersioning() const { return enableVersioning_; }
  void SetEnableVersioning(bool v) { enableVersioning_ = v; }
  TmdVersioningMode VersioningMode() const { return versioningMode_; }
  void SetVersioningMode(TmdVersioningMode m) { versioningMode_ = m; }
  bool DataChanged() const { return dataChanged_; }
  void SetDataChanged(bool v) { dataChanged_ = v; }
  int64_t AutoIncMin() const { return autoIncMin_; }
  void SetAutoIncMin(int64_t v) { autoIncMin_ = v; }
  int64_t AutoIncMax() const { return autoIncMax_; }
  void SetAutoIncMax(int64_t v) { autoIncMax_ = v; }
  int DeletedCount() const { return deletedCount_; }
  void SetDeletedCount(int v) { deletedCount_ = v; }
  int TxLevel() const { return txLevel_; }
  void IncTxLevel() { ++txLevel_; }
  void DecTxLevel() {
    if (txLevel_ > 0) --txLevel_;
  }
  // Commit: records written at the current level count as the level below.
  void CommitLevel();
  // Rollback: records written at the current level go back to their prior
  // versions; records inserted at it are freed.
  void RollbackLevel();
  bool Standalone() const { return standalone_; }
  void SetStandalone(bool v);

  // The re-entrant store lock (skipped when Standalone). A post takes it
  // several times over (the record, its slot, the indexes): the thread that
  // holds it only counts, so that only the outermost take costs the
  // lock's atomic operation.
  void Lock() {
    if (standalone_) return;
    const DWORD me = CurrentThreadId();
    if (lockOwner_.load(std::memory_order_relaxed) == me) {
      ++lockDepth_;
      return;
    }
    lock_.Take();
    lockOwner_.store(me, std::memory_order_relaxed);
    lockDepth_ = 1;
  }
  void Unlock() {
    if (standalone_) return;
    if (--lockDepth_ > 0) return;
    lockOwner_.store(0, std::memory_order_relaxed);
    lock_.Release();
  }

  // Layout results.
  int FixedSize() const { return fixedSize_; }
  int CalcStart() const { return calcStart_; }
  int BookmarkStart() const { return bookmarkStart_; }
  int VarStart() const { return varStart_; }
  int VarCount() const { return varCount_; }
  int DataSize() const { return dataSize_; }
  int RecordSize() const { return recordSize_; }

  // Whether every record is a heap block of its own (a run under heap
  // checks) instead of a piece of a larger chunk.
  static bool RecordsInOwnBlocks();
  // A buffer for a variable-length value of a record of the store (its
  // size and bytes), and its release: under heap checks from the store's
  // heap, as its records are.
  uint8_t* NewVarBuffer(size_t size) const;
  void DeleteVarBuffer(uint8_t* buffer) const;

  // Compares two records over the list (see the .cpp for the modes).
  int CompareRecordsByFields(const TmdFieldList& list, int maxFields, PmdRecord key, PmdRecord other,
                             bool ignoreNull, bool partial, int mode) const;

 private:
  PmdRecord NewCopy(PmdRecord src, bool deep, bool take) const;
  void NewStamp();
  // The record memory (see AllocRecord).
  uint8_t* TakeBlock(size_t size) const;
  void GiveBlock(uint8_t* block) const;
  uint8_t* TakeCheckedBlock(size_t size) const;
  void GiveCheckedBlock(uint8_t* block) const;
  // The memory of a record with its data area set, nothing cleared.
  PmdRecord AllocRecordMemory() const;
  void ReleaseRecordMemory(PmdRecord r) const;
  struct BlockPool {
    size_t size;
    std::vector<uint8_t*> free;
  };
  mutable std::vector<std::unique_ptr<uint8_t[]>> chunks_;
  mutable std::vector<BlockPool> pools_;
  mutable uint8_t* chunkNext_ = nullptr;
  mutable size_t chunkLeft_ = 0;
  mutable size_t liveBlocks_ = 0;
  const bool ownBlocks_ = RecordsInOwnBlocks();
  // The store's heap under heap checks and how many records it gave.
  mutable HANDLE checkedHeap_ = nullptr;
  mutable uint32_t checkedTaken_ = 0;

  TmdCustomMemTable* owner_;
  std::vector<PmdRecord> records_;
  std::vector<int> freeSlots_;
  uint32_t nextUnique_ = 0;
  uint32_t storeStamp_ = 0;
  std::vector<uint8_t> fieldFlags_;  // by field number
  std::vector<int> offsets_;         // by field number
  int fixedSize_ = 0, calcStart_ = 0, calcSize_ = 0, bookmarkStart_ = 0, varStart_ = 0;
  int varCount_ = 0, dataSize_ = 0, recordSize_ = static_cast<int>(sizeof(TmdRecord));
  int localeID_ = 1024, languageID_ = 0, subLanguageID_ = 1, sortID_ = 0;
  TmdPerformance performance_ = mtpfFast;
  bool enableVersioning_ = false;
  TmdVersioningMode versioningMode_ = mtvm1SinceCheckPoint;
  bool dataChanged_ = false;
  int64_t autoIncMin_ = 0, autoIncMax_ = -1;
  int deletedCount_ = 0;
  int txLevel_ = 0;
  int attachMaxCount_ = 1;
  std::vector<TmdCustomMemTable*> attached_;
  bool standalone_ = false;
  TmdStoreMutex lock_;
  // The thread holding lock_ (0: none; no thread has the id 0) and how
  // often it took it.
  std::atomic<DWORD> lockOwner_{0};
  int lockDepth_ = 0;
  // GetCurrentThreadId without the call: the thread's id from its
  // environment block (ClientId.UniqueThread), where that function reads it.
  static DWORD CurrentThreadId() {
    DWORD id;
    __asm__("movl %%gs:0x48, %0" : "=r"(id));
    return id;
  }
};

// Holds a store's lock for a block and lets go of it on every path.
class TmdStoreLock {
 public:
  explicit TmdStoreLock(TmdCommon* store) : store_(store) { store_->Lock(); }
  ~TmdStoreLock() { store_->Unlock(); }
  TmdStoreLock(const TmdStoreLock&) = delete;
  TmdStoreLock& operator=(const TmdStoreLock&) = delete;

 private:
  TmdCommon* store_;
};

// ---- Comparison --------------------------------------------------------------------------
// Compares two values in their stored encoding: negative when key sorts
// before value. fullCompare tells, for texts, whether the whole of both
// was compared (false for a partial match).
int CompareFieldValues(const uint8_t* key, const uint8_t* value, TFieldType type, int localeID,
                       TmdifoOptions options, bool& fullCompare);

// Fills the list from "Name[:options];Name..." (options C, D, N, P, L).
void BuildFieldList(TmdCustomMemTable* table, TmdFieldList& list, const AnsiString& fieldNames);
// Sets the option bit on the entries whose field is named, clears it elsewhere.
void SetFieldListOption(TmdFieldList& list, TmdifoOptions bit, const AnsiString& fieldNames);

// Whether the type can be stored, and its data size in a record.
bool IsSupportedFieldType(TFieldType type);
int FieldTypeDataSize(TFieldType type, int size);

// A text, wide text or variable byte string field whose inline value would
// take more than this many bytes keeps its value in a buffer of its own,
// whatever the performance mode, so that a record holds what its values
// need and not its fields' full sizes.
constexpr int kMaxInlineTextBytes = 256;
// The types whose variable-length values are kept without the unused rest
// of their data size (texts up to their terminating zero, wide texts and
// byte strings up to their length).
bool IsTrimmedVarType(TFieldType t);
// The bytes of a value in its native encoding that a variable-length
// buffer keeps (at most dataSize): reading the value back fills the rest
// with zeros, as it was.
uint32_t TrimmedValueSize(TFieldType t, const void* value, uint32_t dataSize);

}  // namespace kelnor
