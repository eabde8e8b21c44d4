#include "mdCommon.h"

#include <windows.h>

#include <algorithm>
#include <cstring>
#include <random>

#include "framework/base/SmallCopy.h"
#include "mdMemTable.h"

namespace kelnor {

KELNOR_IMPLEMENT(EMemTableError, EDatabaseError)
KELNOR_IMPLEMENT(EMemTableFatalError, EMemTableError)
KELNOR_IMPLEMENT(EMemTableInvalidRecord, EMemTableFatalError)
KELNOR_IMPLEMENT(EMemTableDupKey, EMemTableError)
KELNOR_IMPLEMENT(EMemTableFilterError, EMemTableError)
KELNOR_IMPLEMENT(EMemTableLocaleError, EMemTableError)
KELNOR_IMPLEMENT(EMemTableInvalidLocale, EMemTableLocaleError)

// ---- Types ----------------------------------------------------------------------------------

bool IsSupportedFieldType(TFieldType type) {
  switch (type) {
    case ftUnknown:
    case ftCursor:
    case ftReference:
    case ftDataSet:
    case ftVariant:
    case ftInterface:
    case ftIDispatch: return false;
    default: return static_cast<int>(type) >= 0 && static_cast<int>(type) < FieldTypeCount;
  }
}

namespace {
bool IsStoreBlobType(TFieldType t) {
  switch (t) {
    case ftBlob:
    case ftMemo:
    case ftGraphic:
    case ftFmtMemo:
    case ftParadoxOle:
    case ftDBaseOle:
    case ftTypedBinary:
    case ftOraBlob:
    case ftOraClob: return true;
    default: return false;
  }
}
}  // namespace

bool IsTrimmedVarType(TFieldType t) {
  return t == ftString || t == ftFixedChar || t == ftWideString || t == ftVarBytes;
}

uint32_t TrimmedValueSize(TFieldType t, const void* value, uint32_t dataSize) {
  const auto* p = static_cast<const uint8_t*>(value);
  switch (t) {
    case ftString:
    case ftFixedChar:
    case ftGuid:
      return std::min(static_cast<uint32_t>(strnlen(reinterpret_cast<const char*>(p), dataSize)) + 1, dataSize);
    case ftWideString: {
      uint32_t bytes;
      std::memcpy(&bytes, p, 4);
      return bytes <= dataSize - 4 ? bytes + 4 : dataSize;
    }
    case ftVarBytes: {
      uint16_t n;
      std::memcpy(&n, p, 2);
      return std::min(static_cast<uint32_t>(n) + 2, dataSize);
    }
    default: return dataSize;
  }
}

int FieldTypeDataSize(TFieldType type, int size) {
  switch (type) {
    case ftString:
    case ftFixedChar: return size + 1;
    case ftGuid: return 39;
    case ftSmallint:
    case ftWord:
    case ftBoolean: return 2;
    case ftInteger:
    case ftAutoInc:
    case ftDate:
    case ftTime: return 4;
    case ftFloat:
    case ftCurrency:
    case ftDateTime:
    case ftLargeint: return 8;
    case ftBCD:
    case ftFMTBcd: return static_cast<int>(sizeof(TBcd));
    case ftTimeStamp: return static_cast<int>(sizeof(TSQLTimeStamp));
    case ftBytes: return size;
    case ftVarBytes: return size + 2;
    case ftWideString: return size * 2 + 4;
    default: return 0;
  }
}

// ---- Field lists ---------------------------------------------------------------------------

int TmdFieldList::Add(TField* field, TmdifoOptions options) {
  if (Count >= kMaxListFields) return -1;
  Fields[Count] = field;
  FieldNos[Count] = field ? field->FieldNo() : 0;
  Offsets[Count] = -1;
  Options[Count] = options;
  return Count++;
}

int TmdFieldList::IndexOf(TField* field) const {
  for (int i = 0; i < Count; ++i)
    if (Fields[i] == field) return i;
  return -1;
}

void TmdFieldList::CopyTo(TmdFieldList& other) const {
  other.Count = Count;
  std::copy_n(Offsets, Count, other.Offsets);
  std::copy_n(FieldNos, Count, other.FieldNos);
  std::copy_n(Fields, Count, other.Fields);
  std::copy_n(Options, Count, other.Options);
  other.SearchOptions = SearchOptions;
}

void TmdFieldList::MergeOptionsInto(TmdFieldList& other) const {
  int n = std::min(Count, other.Count);
  for (int i = 0; i < n; ++i) other.Options[i] |= Options[i];
}

// ---- The store lock ----------------------------------------------------------------------------

TmdStoreMutex::~TmdStoreMutex() {
  if (HANDLE e = event_.load(std::memory_order_relaxed)) CloseHandle(e);
}

void TmdStoreMutex::TakeSlow() {
  // The holder is most likely in the middle of a post, which ends in
  // microseconds: a short spin saves the sleep and the wake-up.
  for (int i = 0; i < 256; ++i) {
    YieldProcessor();
    if (TryTake()) return;
  }
  waiters_.fetch_add(1, std::memory_order_seq_cst);
  HANDLE e = event_.load(std::memory_order_acquire);
  if (!e) {
    HANDLE none = nullptr;
    e = CreateEventW(nullptr, FALSE, FALSE, nullptr);
    if (e && !event_.compare_exchange_strong(none, e, std::memory_order_acq_rel)) {
      // Another waiter made one first: that one is the store's.
      CloseHandle(e);
      e = none;
    }
  }
  // Without an event (none could be made) the waiter only looks again.
  while (!TryTake())
    if (!e || WaitForSingleObject(e, 1) == WAIT_FAILED) Sleep(1);
  waiters_.fetch_sub(1, std::memory_order_relaxed);
}

void TmdStoreMutex::Wake() {
  if (HANDLE e = event_.load(std::memory_order_acquire)) SetEvent(e);
}

// ---- The store -------------------------------------------------------------------------------

TmdCommon::TmdCommon(TmdCustomMemTable* owner) : owner_(owner) {
  NewStamp();
  SetLocaleID(1024);
  if (owner) attached_.push_back(owner);
}

TmdCommon::~TmdCommon() {
  for (TmdCustomMemTable* t : attached_)
    if (t && t != owner_ && t->Active()) t->Close();
  ClearAllRecords();
  // Records nobody freed go with the store, as its chunks do.
  if (checkedHeap_) HeapDestroy(checkedHeap_);
}

void TmdCommon::NewStamp() {
  static std::mt19937 gen(std::random_device{}() ^ GetTickCount());
  std::uniform_int_distribution<uint32_t> dist(0, 1u << 30);
  uint32_t old = storeStamp_;
  do storeStamp_ = dist(gen);
  while (storeStamp_ == old);
}

void TmdCommon::Layout() {
  TmdStoreLock g(this);
  TFieldDefs* defs = owner_->FieldDefs();
  if (defs->Count() == 0) throw EMemTableError(mdmsg::NoFields);
  owner_->CheckFieldDefTypes();
  // Definitions in field-number order: children follow their parent, an
  // array's children repeated Size times.
  std::vector<TFieldDef*> order;
  auto walk = [&](auto& self, TFieldDefs* list) -> void {
    for (int i = 0; i < list->Count(); ++i) {
      TFieldDef* d = list->Items(i);
      order.push_back(d);
      if (d->HasChildDefs()) {
        int times = d->DataType() == ftArray ? std::max(1, d->Size()) : 1;
        for (int t = 0; t < times; ++t) self(self, d->ChildDefs());
      }
    }
  };
  walk(walk, defs);
  int n = static_cast<int>(order.size());
  fieldFlags_.assign(static_cast<size_t>(n) + 1, 0);
  offsets_.assign(static_cast<size_t>(n) + 1, -1);
  int bookmarkSize = attachMaxCount_ * kBookmarkEntrySize;
  fixedSize_ = 0;
  varCount_ = 0;
  for (int no = 1; no <= n; ++no) {
    TFieldDef* d = order[static_cast<size_t>(no - 1)];
    TFieldType t = d->DataType();
    bool var = IsStoreBlobType(t);
    if (!var && (t == ftString || t == ftBytes || t == ftVarBytes || t == ftFixedChar || t == ftWideString) &&
        d->Size() > 12 && performance_ != mtpfFast)
      var = true;
    // A long text kept inline would cost every record its full size, however
    // short its value: such a field keeps only its value, also when fast.
    if (!var && IsTrimmedVarType(t) && FieldTypeDataSize(t, d->Size()) > kMaxInlineTextBytes) var = true;
    uint8_t flags = var ? mtffVarLength : 0;
    if (var && !IsStoreBlobType(t)) owner_->DoSetupField(owner_->FieldByNumber(no), flags);
    fieldFlags_[static_cast<size_t>(no)] = flags;
    if (flags & mtffVarLength) {
      ++varCount_;
    } else {
      offsets_[static_cast<size_t>(no)] = fixedSize_;
      fixedSize_ += FieldTypeDataSize(t, d->Size()) + 1;
    }
  }
  calcStart_ = fixedSize_;
  calcSize_ = owner_->CalcFieldsSize();
  bookmarkStart_ = calcStart_ + calcSize_;
  varStart_ = bookmarkStart_ + bookmarkSize;
  int ord = 0;
  for (int no = 1; no <= n; ++no) {
    uint8_t& flags = fieldFlags_[static_cast<size_t>(no)];
    if (!(flags & mtffVarLength)) continue;
    offsets_[static_cast<size_t>(no)] = varStart_ + kVarSlotSize * ord++;
    if (performance_ == mtpfSmall) flags |= mtffCompressed;
  }
  dataSize_ = varStart_ + kVarSlotSize * varCount_;
  recordSize_ = static_cast<int>(sizeof(TmdRecord)) + dataSize_;
  dataChanged_ = false;
  for (auto& f : fieldFlags_) f &= static_cast<uint8_t>(~mtffModified);
}

// Records are carved from large chunks and freed to a list per size, so
// that a record costs no heap call of its own and the records of a table
// lie side by side. Each block starts with its size.
//
// Under a heap check (KELNOR_HEAP_CHECK in the environment, set by the
// test runs under Wine's heap checks) each record is a heap block of its
// own, exactly as large as the record and checked when it is freed, so
// that the heap's guard bytes after it report a write past its end;
// inside a chunk nothing would.
//
// Those blocks, and the buffers of the records' variable-length values,
// come from a heap of the store's own, made with its first record and
// destroyed with the store, with a small block that is never freed after
// every few blocks. A heap that checks frees fills every block
// it frees with a pattern, and it fills a free block whole again when it
// joins a freed neighbour to it (it holds the last 1024 frees back first)
// or splits a piece off for an allocation. In the one process heap the
// records of a large table, freed one after another, became one free block
// filled anew at every free, and the next table's records were carved from
// it, each filling its rest: a table cost in proportion to the square of
// its records. The blocks that are never freed keep every free block within
// a few records; they go with the heap. The heap stays while the store
// does, so that a record freed twice is reported also when it was the
// last.
namespace {
constexpr size_t kBlockPrefix = 16;
constexpr size_t kChunkSize = size_t{1} << 20;

bool HeapCheckRun() {
  static const bool on = GetEnvironmentVariableA("KELNOR_HEAP_CHECK", nullptr, 0) > 0;
  return on;
}
}  // namespace

bool TmdCommon::RecordsInOwnBlocks() { return HeapCheckRun(); }

namespace {
// A block that is never freed after so many blocks (see above).
constexpr uint32_t kBlocksBetweenPins = 8;
}  // namespace

uint8_t* TmdCommon::TakeCheckedBlock(size_t size) const {
  if (!checkedHeap_) {
    checkedHeap_ = HeapCreate(0, 0, 0);
    if (!checkedHeap_) throw std::bad_alloc();
  }
  auto* block = static_cast<uint8_t*>(HeapAlloc(checkedHeap_, 0, size));
  if (!block) throw std::bad_alloc();
  if (++checkedTaken_ % kBlocksBetweenPins == 0) HeapAlloc(checkedHeap_, 0, 1);
  return block;
}

void TmdCommon::GiveCheckedBlock(uint8_t* block) const {
  // The heap checks a block's guard bytes when asked, not when it is
  // freed: asked here, it reports a record written past its end.
  HeapValidate(checkedHeap_, 0, block);
  HeapFree(checkedHeap_, 0, block);
}

uint8_t* TmdCommon::NewVarBuffer(size_t size) const {
  if (!ownBlocks_) return static_cast<uint8_t*>(::operator new(size));
  TmdStoreLock lock(const_cast<TmdCommon*>(this));
  return TakeCheckedBlock(size);
}

void TmdCommon::DeleteVarBuffer(uint8_t* buffer) const {
  if (!buffer) return;
  if (!ownBlocks_) {
    ::operator delete(buffer);
    return;
  }
  TmdStoreLock lock(const_cast<TmdCommon*>(this));
  GiveCheckedBlock(buffer);
}

namespace {
// Asks for the block the next record will take while this one is filled:
// a post writes a whole record into memory that is seldom in the cache.
void PrefetchBlock(const uint8_t* b, size_t size) {
  for (size_t i = 0; i < size; i += 64) __builtin_prefetch(b + i, 1);
}
}  // namespace

uint8_t* TmdCommon::TakeBlock(size_t size) const {
  for (auto& p : pools_)
    if (p.size == size && !p.free.empty()) {
      uint8_t* b = p.free.back();
      p.free.pop_back();
      if (!p.free.empty()) PrefetchBlock(p.free.back(), size);
      return b;
    }
  if (chunkLeft_ < size) {
    const size_t n = std::max(kChunkSize, size);
    chunks_.push_back(std::unique_ptr<uint8_t[]>(new uint8_t[n]));  // InitRecord clears each record
    chunkNext_ = chunks_.back().get();
    chunkLeft_ = n;
  }
  uint8_t* b = chunkNext_;
  chunkNext_ += size;
  chunkLeft_ -= size;
  PrefetchBlock(chunkNext_, std::min(size, chunkLeft_));
  return b;
}

void TmdCommon::GiveBlock(uint8_t* block) const {
  size_t size;
  std::memcpy(&size, block, sizeof(size));
  for (auto& p : pools_)
    if (p.size == size) {
      p.free.push_back(block);
      return;
    }
  pools_.push_back({size, {block}});
}

PmdRecord TmdCommon::AllocRecord() const {
  PmdRecord r = AllocRecordMemory();
  InitRecord(r);
  return r;
}

PmdRecord TmdCommon::AllocRecordMemory() const {
  uint8_t* block;
  size_t size;
  if (ownBlocks_) {
    size = kBlockPrefix + static_cast<size_t>(recordSize_);
    TmdStoreLock lock(const_cast<TmdCommon*>(this));
    block = TakeCheckedBlock(size);
  } else {
    size = (kBlockPrefix + static_cast<size_t>(recordSize_) + 15) & ~size_t{15};
    TmdStoreLock lock(const_cast<TmdCommon*>(this));
    block = TakeBlock(size);
    ++liveBlocks_;
  }
  std::memcpy(block, &size, sizeof(size));
  uint8_t* mem = block + kBlockPrefix;
  PmdRecord r = reinterpret_cast<PmdRecord>(mem);
  r->DataArea = mem + sizeof(TmdRecord);
  return r;
}

void TmdCommon::ReleaseRecordMemory(PmdRecord r) const {
  if (ownBlocks_) {
    TmdStoreLock lock(const_cast<TmdCommon*>(this));
    GiveCheckedBlock(reinterpret_cast<uint8_t*>(r) - kBlockPrefix);
    return;
  }
  TmdStoreLock lock(const_cast<TmdCommon*>(this));
  GiveBlock(reinterpret_cast<uint8_t*>(r) - kBlockPrefix);
  // With no record left the chunks go back (a table closed, or emptied).
  if (--liveBlocks_ == 0) {
    pools_.clear();
    chunks_.clear();
    chunkNext_ = nullptr;
    chunkLeft_ = 0;
  }
}

void TmdCommon::InitRecord(PmdRecord r) const {
  r->IndexPos = -1;
  r->SlotNo = -1;
  r->UniqueNo = 0;
  r->RecFlags = 0;
  r->UpdateState = mtusUnchanged;
  r->TxLevel = -1;
  r->PriorVersion = nullptr;
  r->DataArea = reinterpret_cast<uint8_t*>(r) + sizeof(TmdRecord);
  ZeroSmall(r->DataArea, static_cast<size_t>(dataSize_));
}

uint8_t* TmdCommon::SlotBuffer(const uint8_t* slot) {
  uint8_t* p;
  std::memcpy(&p, slot + 1, sizeof(p));
  return p;
}

void TmdCommon::SetSlotBuffer(uint8_t* slot, uint8_t* buffer) { std::memcpy(slot + 1, &buffer, sizeof(buffer)); }

void TmdCommon::FreeVarBuffers(PmdRecord r) const {
  for (int i = 0; i < varCount_; ++i) {
    uint8_t* slot = r->DataArea + varStart_ + kVarSlotSize * i;
    if (uint8_t* b = SlotBuffer(slot)) {
      DeleteVarBuffer(b);
      SetSlotBuffer(slot, nullptr);
    }
  }
}

void TmdCommon::FreeRecord(PmdRecord r, bool withVar, bool withVersions) const {
  while (r) {
    PmdRecord prior = withVersions ? r->PriorVersion : nullptr;
    if (withVar) FreeVarBuffers(r);
    ReleaseRecordMemory(r);
    r = prior;
  }
}

void TmdCommon::CopyRecord(PmdRecord src, PmdRecord dst) const {
  CopySmall(dst->DataArea, src->DataArea, static_cast<size_t>(varStart_));
  CopyHeaderAndSlots(src, dst);
}

void TmdCommon::CopyHeaderAndSlots(PmdRecord src, PmdRecord dst) const {
  dst->IndexPos = src->IndexPos;
  dst->SlotNo = src->SlotNo;
  dst->UniqueNo = src->UniqueNo;
  dst->UpdateState = src->UpdateState;
  dst->TxLevel = src->TxLevel;
  dst->PriorVersion = src->PriorVersion;
  for (int i = 0; i < varCount_; ++i) dst->DataArea[varStart_ + kVarSlotSize * i] = src->DataArea[varStart_ + kVarSlotSize * i];
}

PmdRecord TmdCommon::DuplicateRecord(PmdRecord src, bool deep) const { return NewCopy(src, deep, false); }

PmdRecord TmdCommon::TakeRecord(PmdRecord src) const { return NewCopy(src, true, true); }

PmdRecord TmdCommon::NewCopy(PmdRecord src, bool deep, bool take) const {
  // Every post makes one: the copy below writes the header and all the
  // data up to the variable-length slots, so only the rest is cleared.
  PmdRecord r = AllocRecordMemory();
  r->RecFlags = 0;
  // The slots are set one by one (flag and reference) instead of through
  // a call of the runtime's memset.
  CopyRecord(src, r);
  for (int i = 0; i < varCount_; ++i) SetSlotBuffer(r->DataArea + varStart_ + kVarSlotSize * i, nullptr);
  if (!deep) return r;
  for (int i = 0; i < varCount_; ++i) {
    uint8_t* s = src->DataArea + varStart_ + kVarSlotSize * i;
    uint8_t* d = r->DataArea + varStart_ + kVarSlotSize * i;
    if (s[0] == 0) continue;
    uint8_t* own = take ? SlotBuffer(s) : nullptr;
    if (own) {
      // The value moves: no new buffer, no second copy of its bytes.
      SetSlotBuffer(d, own);
      SetSlotBuffer(s, nullptr);
      d[0] = 2;
    } else if (const uint8_t* b = VarBuffer(src, s)) {
      uint32_t n;
      std::memcpy(&n, b, 4);
      SetVarValue(d, b + 4, n);
      d[0] = 2;
    }
  }
  return r;
}

void TmdCommon::TransferRecord(PmdRecord src, PmdRecord dst) const {
  for (int i = 0; i < varCount_; ++i) {
    uint8_t* s = src->DataArea + varStart_ + kVarSlotSize * i;
    uint8_t* d = dst->DataArea + varStart_ + kVarSlotSize * i;
    uint8_t* sb = SlotBuffer(s);
    if (sb) {
      DeleteVarBuffer(SlotBuffer(d));
      SetSlotBuffer(d, sb);
      SetSlotBuffer(s, nullptr);
    } else if (s[0] == 0) {
      DeleteVarBuffer(SlotBuffer(d));
      SetSlotBuffer(d, nullptr);
    }
  }
  uint8_t flags = dst->RecFlags;
  PmdRecord prior = dst->PriorVersion;
  int32_t slot = dst->SlotNo;
  uint32_t unique = dst->UniqueNo;
  CopyRecord(src, dst);
  // The stored record keeps its identity and its versions.
  dst->RecFlags = flags;
  dst->SlotNo = slot;
  dst->UniqueNo = unique;
  dst->PriorVersion = prior;
}


PmdRecord TmdCommon::FindStored(int slot, uint32_t uniqueNo) const {
  PmdRecord s = RecordAt(slot);
  return s && s->UniqueNo == uniqueNo ? s : nullptr;
}

const uint8_t* TmdCommon::VarBuffer(PmdRecord r, const uint8_t* slot) const {
  if (const uint8_t* own = SlotBuffer(slot)) return own;
  if (slot[0] == 0 || (r->RecFlags & 1)) return nullptr;
  // A copy of a stored record: the value is still the stored record's.
  if (r->SlotNo < 0) throw EMemTableInvalidRecord(mdmsg::InvalidRecord);
  PmdRecord stored = FindStored(r->SlotNo, r->UniqueNo);
  if (!stored) throw EMemTableInvalidRecord(mdmsg::InvalidRecord);
  return SlotBuffer(stored->DataArea + (slot - r->DataArea));
}

size_t TmdCommon::HeldBytes(PmdRecord r) const {
  // A heap block costs about this much besides its bytes.
  constexpr size_t kBlockOverhead = 16;
  size_t n = static_cast<size_t>(recordSize_) + kBlockPrefix;
  for (int i = 0; i < varCount_; ++i)
    if (const uint8_t* b = SlotBuffer(r->DataArea + varStart_ + kVarSlotSize * i)) {
      uint32_t len;
      std::memcpy(&len, b, 4);
      n += 4 + len + kBlockOverhead;
    }
  return n;
}

void TmdCommon::SetVarValue(uint8_t* slot, const void* data, uint32_t size) const {
  DeleteVarBuffer(SlotBuffer(slot));
  SetSlotBuffer(slot, nullptr);
  uint8_t* b = NewVarBuffer(size + 4);
  std::memcpy(b, &size, 4);
  if (size) std::memcpy(b + 4, data, size);
  SetSlotBuffer(slot, b);
}

void TmdCommon::AppendRecord(PmdRecord r) {
  TmdStoreLock g(this);
  if (!freeSlots_.empty()) {
    r->SlotNo = freeSlots_.back();
    freeSlots_.pop_back();
    records_[static_cast<size_t>(r->SlotNo)] = r;
  } else {
    r->SlotNo = static_cast<int32_t>(records_.size());
    records_.push_back(r);
  }
  r->UniqueNo = nextUnique_++;
  r->RecFlags |= 1;
  if (enableVersioning_) r->UpdateState = mtusInserted;
  if (nextUnique_ > 2147483599u) throw EMemTableFatalError(mdmsg::BookmarkCounter);
}

void TmdCommon::DeleteRecord(PmdRecord r) {
  TmdStoreLock g(this);
  if (r->SlotNo < 0 || r->SlotNo >= RecordCount() || records_[static_cast<size_t>(r->SlotNo)] != r) return;
  records_[static_cast<size_t>(r->SlotNo)] = nullptr;
  freeSlots_.push_back(r->SlotNo);
}

void TmdCommon::DeleteAndFreeRecord(PmdRecord r) {
  DeleteRecord(r);
  FreeRecord(r, true, true);
}

void TmdCommon::ClearAllRecords() {
  TmdStoreLock g(this);
  // Freed from the last: the pool hands the blocks out again first to last,
  // so that records appended next are written forward through memory, as
  // into a new chunk, which the processor's prefetching follows best.
  for (auto r = records_.rbegin(); r != records_.rend(); ++r)
    if (*r) FreeRecord(*r, true, true);
  records_.clear();
  freeSlots_.clear();
  nextUnique_ = 0;
  deletedCount_ = 0;
  NewStamp();
}

void TmdCommon::CommitLevel() {
  TmdStoreLock g(this);
  for (PmdRecord r : records_)
    if (r && r->TxLevel == txLevel_) r->TxLevel = txLevel_ - 1;
}

void TmdCommon::RollbackLevel() {
  TmdStoreLock g(this);
  dataChanged_ = false;
  for (int slot = 0; slot < RecordCount(); ++slot) {
    PmdRecord r = records_[static_cast<size_t>(slot)];
    while (r && r->TxLevel == txLevel_ && r->UpdateState != mtusUnchanged) {
      // The version before this level's change; none when the record was
      // inserted at this level. (A record inserted earlier keeps the state
      // "inserted" through later edits, so the state cannot tell.)
      PmdRecord prior = r->PriorVersion;
      if (r->UpdateState == mtusDeleted && deletedCount_ > 0) --deletedCount_;
      FreeRecord(r, true, false);
      r = prior;
      if (r) {
        r->SlotNo = slot;
        r->RecFlags |= 1;
      } else {
        freeSlots_.push_back(slot);
      }
      records_[static_cast<size_t>(slot)] = r;
    }
    if (r && r->UpdateState != mtusUnchanged) dataChanged_ = true;
  }
}

void TmdCommon::SetAttachMaxCount(int value) {
  if (value <= 0) throw ERangeError(mdmsg::InvalidArgument);
  if (AnyAttachedOpen()) throw EMemTableError(mdmsg::TableMustBeClosed);
  // A table keeps its position (its bookmark entry in every record, and
  // its detach when the owner goes): only positions nobody holds may go.
  for (size_t i = static_cast<size_t>(value); i < attached_.size(); ++i)
    if (attached_[i]) throw EMemTableError(mdmsg::ChildrenAttached);
  attachMaxCount_ = value;
  if (static_cast<int>(attached_.size()) > value) attached_.resize(static_cast<size_t>(value));
}

int TmdCommon::Attach(TmdCustomMemTable* table) {
  for (size_t i = 0; i < attached_.size(); ++i)
    if (!attached_[i]) {
      attached_[i] = table;
      return static_cast<int>(i);
    }
  if (static_cast<int>(attached_.size()) < attachMaxCount_) {
    attached_.push_back(table);
    return static_cast<int>(attached_.size()) - 1;
  }
  if (AnyAttachedOpen()) throw EMemTableError(mdmsg::TableMustBeClosed);
  attached_.push_back(table);
  attachMaxCount_ = static_cast<int>(attached_.size());
  return attachMaxCount_ - 1;
}

void TmdCommon::Detach(TmdCustomMemTable* table) {
  for (auto& t : attached_)
    if (t == table) t = nullptr;
}

bool TmdCommon::AnyAttachedOpen() const {
  for (TmdCustomMemTable* t : attached_)
    if (t && t->Active()) return true;
  return false;
}

void TmdCommon::SetStandalone(bool v) {
  if (v && attachMaxCount_ > 1) throw EMemTableError(mdmsg::ChildrenAttached);
  standalone_ = v;
}

void TmdCommon::SetLocaleID(int value) {
  localeID_ = value;
  sortID_ = (value >> 16) & 0xF;
  languageID_ = value & 0xFF;
  subLanguageID_ = (value >> 10) & 0x3F;
}

namespace {
int MakeLocale(int lang, int sub, int sort) { return (((sub * 1024) | lang) & 0xFFFF) + sort * 65536; }
}  // namespace

void TmdCommon::SetLanguageID(int value) {
  languageID_ = value;
  localeID_ = MakeLocale(languageID_, subLanguageID_, sortID_);
}
void TmdCommon::SetSubLanguageID(int value) {
  subLanguageID_ = value;
  localeID_ = MakeLocale(languageID_, subLanguageID_, sortID_);
}
void TmdCommon::SetSortID(int value) {
  sortID_ = value;
  localeID_ = MakeLocale(languageID_, subLanguageID_, sortID_);
}

// ---- Comparison --------------------------------------------------------------------------

namespace {
template <class T>
T Load(const uint8_t* p) {
  T v;
  std::memcpy(&v, p, sizeof(T));
  return v;
}
template <class T>
int Sign(T a, T b) {
  return a < b ? -1 : (a > b ? 1 : 0);
}

int CompareAnsi(const char* k, int kl, const char* v, int vl, int lcid, TmdifoOptions options) {
  if (options & mtifoIgnoreLocale) {
    int n = std::min(kl, vl);
    for (int i = 0; i < n; ++i) {
      uint8_t a = static_cast<uint8_t>(k[i]), b = static_cast<uint8_t>(v[i]);
      if (options & mtifoCaseInsensitive) {
        if (a >= 'a' && a <= 'z') a = static_cast<uint8_t>(a - 32);
        if (b >= 'a' && b <= 'z') b = static_cast<uint8_t>(b - 32);
      }
      if (a != b) return a < b ? -1 : 1;
    }
    return Sign(kl, vl);
  }
  int r = CompareStringA(static_cast<LCID>(lcid), (options & mtifoCaseInsensitive) ? NORM_IGNORECASE : 0, k, kl, v, vl);
  if (r == 0) throw EMemTableInvalidLocale(mdmsg::InvalidLocale);
  return Sign(r - 2, 0);
}

int CompareWide(const wchar_t* k, int kl, const wchar_t* v, int vl, int lcid, TmdifoOptions options) {
  LCID l = (options & mtifoIgnoreLocale) ? LOCALE_USER_DEFAULT : static_cast<LCID>(lcid);
  int r = CompareStringW(l, (options & mtifoCaseInsensitive) ? NORM_IGNORECASE : 0, k, kl, v, vl);
  if (r == 0) throw EMemTableInvalidLocale(mdmsg::InvalidLocale);
  return Sign(r - 2, 0);
}
}  // namespace

int CompareFieldValues(const uint8_t* key, const uint8_t* value, TFieldType type, int localeID,
                       TmdifoOptions options, bool& fullCompare) {
  int r = 0;
  switch (type) {
    case ftInteger:
    case ftAutoInc:
    case ftDate:
    case ftTime: r = Sign(Load<int32_t>(key), Load<int32_t>(value)); fullCompare = true; break;
    case ftSmallint: r = Sign(Load<int16_t>(key), Load<int16_t>(value)); fullCompare = true; break;
    case ftWord: r = Sign(Load<uint16_t>(key), Load<uint16_t>(value)); fullCompare = true; break;
    case ftBoolean: r = Sign(Load<uint16_t>(key) != 0, Load<uint16_t>(value) != 0); fullCompare = true; break;
    case ftFloat:
    case ftCurrency: r = Sign(Load<double>(key), Load<double>(value)); fullCompare = true; break;
    case ftDateTime: {
      double d = Load<double>(key) - Load<double>(value);
      r = d < 0 ? -1 : (d > 0 ? 1 : 0);
      fullCompare = true;
      break;
    }
    case ftLargeint: r = Sign(Load<int64_t>(key), Load<int64_t>(value)); fullCompare = true; break;
    case ftBCD:
    case ftFMTBcd: {
      Currency a, b;
      if (BCDToCurr(Load<TBcd>(key), a) && BCDToCurr(Load<TBcd>(value), b)) r = Sign(a.Raw, b.Raw);
      fullCompare = true;
      break;
    }
    case ftTimeStamp: {
      auto a = Load<TSQLTimeStamp>(key), b = Load<TSQLTimeStamp>(value);
      if (a.Year != b.Year) r = Sign(a.Year, b.Year);
      else if (a.Month != b.Month) r = Sign(a.Month, b.Month);
      else if (a.Day != b.Day) r = Sign(a.Day, b.Day);
      else if (a.Hour != b.Hour) r = Sign(a.Hour, b.Hour);
      else if (a.Minute != b.Minute) r = Sign(a.Minute, b.Minute);
      else if (a.Second != b.Second) r = Sign(a.Second, b.Second);
      else r = Sign(static_cast<int32_t>(a.Fractions - b.Fractions), 0);
      fullCompare = true;
      break;
    }
    case ftString:
    case ftFixedChar:
    case ftGuid: {
      auto k = reinterpret_cast<const char*>(key);
      auto v = reinterpret_cast<const char*>(value);
      int kl = static_cast<int>(std::strlen(k)), vl = static_cast<int>(std::strlen(v));
      fullCompare = !(options & mtifoPartial);
      if (options & mtifoPartial) {
        fullCompare = kl == vl;
        vl = std::min(kl, vl);
      }
      r = CompareAnsi(k, kl, v, vl, localeID, options);
      break;
    }
    case ftWideString: {
      int kl = static_cast<int>(Load<uint32_t>(key) / 2), vl = static_cast<int>(Load<uint32_t>(value) / 2);
      std::wstring k(static_cast<size_t>(kl), L'\0'), v(static_cast<size_t>(vl), L'\0');
      if (kl) std::memcpy(k.data(), key + 4, static_cast<size_t>(kl) * 2);
      if (vl) std::memcpy(v.data(), value + 4, static_cast<size_t>(vl) * 2);
      fullCompare = !(options & mtifoPartial);
      if (options & mtifoPartial) {
        fullCompare = kl == vl;
        vl = std::min(kl, vl);
      }
      r = CompareWide(k.c_str(), kl, v.c_str(), vl, localeID, options);
      break;
    }
    default: return 0;
  }
  return (options & mtifoDescending) ? -r : r;
}

int TmdCommon::CompareRecordsByFields(const TmdFieldList& list, int maxFields, PmdRecord key, PmdRecord other,
                                      bool ignoreNull, bool partial, int mode) const {
  if (!key || !other) return 0;
  int n = list.Count;
  if (maxFields > 0 && maxFields < n) n = maxFields;
  bool hasHandler = static_cast<bool>(owner_->OnCompareFields);
  int result = 0;
  for (int i = 0; i < n; ++i) {
    TmdifoOptions opt = list.Options[i];
    if (mode != 0) opt &= static_cast<TmdifoOptions>(~mtifoDescending);
    if (partial) opt |= mtifoPartial;
    int fieldNo = list.FieldNos[i];
    int off = list.Offsets[i];
    const uint8_t* kp = DataOf(key) + off;
    const uint8_t* op = DataOf(other) + off;
    bool kNull = kp[0] == 0, oNull = op[0] == 0;
    if (kNull && (ignoreNull || (opt & mtifoIgnoreNull))) continue;
    bool full = true;
    TField* f = list.Fields[i];
    if (!kNull && !oNull && !hasHandler && (f->DataType() == ftInteger || f->DataType() == ftAutoInc)) {
      // The common integer key without a call.
      int32_t a = Load<int32_t>(kp + 1), b = Load<int32_t>(op + 1);
      result = a < b ? -1 : (a > b ? 1 : 0);
      if (opt & mtifoDescending) result = -result;
    } else if (!kNull && !oNull) {
      const uint8_t* kv = kp + 1;
      const uint8_t* ov = op + 1;
      std::vector<uint8_t> kd, od;
      uint8_t flags = FieldFlags(fieldNo);
      if (flags & mtffVarLength) {
        const uint8_t* kb = VarBuffer(key, kp);
        const uint8_t* ob = VarBuffer(other, op);
        static const uint8_t kEmpty[8] = {};
        kv = kb ? kb + 4 : kEmpty;
        ov = ob ? ob + 4 : kEmpty;
        if ((flags & mtffCompressed) && owner_->OnDecompressField) {
          kd = owner_->DecompressValue(list.Fields[i], kb);
          od = owner_->DecompressValue(list.Fields[i], ob);
          kd.resize(kd.size() + 4);
          od.resize(od.size() + 4);
          kv = kd.data();
          ov = od.data();
        }
      }
      if (hasHandler) {
        result = 0;
        owner_->OnCompareFields(owner_, f, kv, ov, f->DataType(), opt, full, result);
      } else {
        result = CompareFieldValues(kv, ov, f->DataType(), localeID_, opt, full);
      }
    } else if (kNull != oNull) {
      result = kNull ? -1 : 1;
      if (opt & mtifoDescending) result = -result;
    } else {
      result = 0;
    }
    switch (mode) {
      case 0:
        if (result != 0 || !full) return result;
        break;
      case 1:
        if (result < 0) return result;
        break;
      case 2:
        if (result > 0) return result;
        break;
      case 3:
        if (result <= 0) return result;
        break;
      case 4:
        if (result >= 0) return result;
        break;
    }
  }
  return result;
}

// ---- Field-name strings ---------------------------------------------------------------------

void BuildFieldList(TmdCustomMemTable* table, TmdFieldList& list, const AnsiString& fieldNames) {
  list.Clear();
  for (int pos = 1; pos <= Length(fieldNames);) {
    AnsiString name = ExtractFieldName(fieldNames, pos);
    if (name.empty()) continue;
    TmdifoOptions opt = 0;
    size_t colon = name.find(':');
    if (colon != AnsiString::npos) {
      for (char c : name.substr(colon + 1)) {
        switch (c) {
          case 'C': case 'c': opt |= mtifoCaseInsensitive; break;
          case 'D': case 'd': opt |= mtifoDescending; break;
          case 'N': case 'n': opt |= mtifoIgnoreNull; break;
          case 'P': case 'p': opt |= mtifoPartial; break;
          case 'L': case 'l': opt |= mtifoIgnoreLocale; break;
          default: break;
        }
      }
      name = Trim(name.substr(0, colon));
    }
    TField* f = table->FieldByName(name);
    TFieldType t = f->DataType();
    if (f->FieldKind() == fkAggregate || !IsSupportedFieldType(t) || t == ftBytes || t == ftVarBytes ||
        IsStoreBlobType(t) || t == ftADT || t == ftArray)
      DatabaseErrorFmt(dbmsg::CantIndexOnField, {f->DisplayName()});
    if (f->FieldKind() == fkCalculated) table->SetRecalcOnIndex(true);
    list.Add(f, opt);
  }
  TmdCommon* store = table->Store();
  for (int i = 0; i < list.Count; ++i) {
    TField* f = list.Fields[i];
    list.FieldNos[i] = f->FieldNo();
    list.Offsets[i] = f->FieldNo() >= 1 ? store->FieldOffset(f->FieldNo()) : store->CalcStart() + f->Offset();
  }
}

void SetFieldListOption(TmdFieldList& list, TmdifoOptions bit, const AnsiString& fieldNames) {
  std::vector<AnsiString> names;
  for (int pos = 1; pos <= Length(fieldNames);) names.push_back(ExtractFieldName(fieldNames, pos));
  for (int i = 0; i < list.Count; ++i) {
    bool named = false;
    for (const auto& n : names)
      if (list.Fields[i] && AnsiSameText(list.Fields[i]->FieldName(), n)) named = true;
    if (named) list.Options[i] |= bit;
    else list.Options[i] &= static_cast<TmdifoOptions>(~bit);
  }
}

}  // namespace kelnor
