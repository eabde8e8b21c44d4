/*
 * Keeps, for each index of a memory table, a list of pointers to the store's records, and finds
 * records in it by key or by slot. A rebuild picks the records that pass the index's status set
 * and filters and then sorts them; keys of a single integer or text field take faster paths that
 * must give the same order as CompareIndexRecords, because the searches and inserts rely on it.
 * TmdIndexes owns the indexes, with the row order index first, and carries inserts, changes and
 * deletes into their lists, telling the table which position in the current index to move to. The
 * sorted flag ties both halves together: a list marked unsorted is still searchable, but only by a
 * scan from the start, until it is rebuilt.
 */
#include "mdIndex.h"

#include "mdExpr.h"

#include <algorithm>
#include <cstring>

#include "mdMemTable.h"

namespace kelnor {

// Carries over these four flags and ignores other bits. The result becomes the options of the
// whole index, which PrepareFieldList then spreads over its fields.
TmdMemTableCompareOptions IndexOptionsFromDef(TIndexOptions options) {
  TmdMemTableCompareOptions o = 0;
  if (options & ixUnique) o |= mtcoUnique;
  if (options & ixDescending) o |= mtcoDescending;
  if (options & ixCaseInsensitive) o |= mtcoCaseInsensitive;
  if (options & ixNonMaintained) o |= mtcoNonMaintained;
  return o;
}

// ---- TmdIndex -------------------------------------------------------------------------------

namespace {
// A list of one text field compared by the locale, without a handler.
bool IsPlainTextKey(const TmdFieldList& l, const TmdCustomMemTable* table) {
  // A compare handler can impose another order and recalculation can change the values, so either
  // one rules out the shortcut.
  if (l.Count != 1 || table->OnCompareFields || table->RecalcOnIndex() || !l.Fields[0] || l.FieldNos[0] < 1)
    return false;
  const TFieldType t = l.Fields[0]->DataType();
  // Sort keys are made from the whole stored text under the locale's rules, so partial or
  // locale-free comparison and compressed contents do not qualify.
  return (t == ftString || t == ftFixedChar) && !(l.Options[0] & (mtifoIgnoreLocale | mtifoPartial)) &&
         !(table->Store()->FieldFlags(l.FieldNos[0]) & mtffCompressed);
}

// A list of one integer field compared without a handler: searches and
// sorts then read the numbers directly.
bool IsPlainIntegerKey(const TmdFieldList& l, const TmdCustomMemTable* table) {
  // Descending keys pass this test too. The sorts deal with them by mirroring the number, while
  // FindKey excludes them itself, as its direct search knows ascending order only.
  if (l.Count != 1 || table->OnCompareFields || table->RecalcOnIndex() || !l.Fields[0]) return false;
  TFieldType t = l.Fields[0]->DataType();
  return (t == ftInteger || t == ftAutoInc) && l.FieldNos[0] >= 1;
}

// A field starts with one byte that is 0 for null, and the number follows it. That address need
// not be aligned for an int32_t, hence the memcpy. The null byte is not looked at, so callers test
// it first.
int32_t IntAt(PmdRecord r, int offset) {
  int32_t v;
  std::memcpy(&v, DataOf(r) + offset + 1, 4);
  return v;
}
}  // namespace

TmdIndex::TmdIndex(TmdCustomMemTable* table, const AnsiString& name, const AnsiString& fieldNames,
                   TmdMemTableCompareOptions options, int kind)
    : table_(table), name_(name), fieldNames_(fieldNames), options_(options), kind_(kind) {
  // Kind 0 is the row order index: it has no key fields and lists the records by slot.
  isRowOrder_ = kind == 0;
  isInternal_ = isRowOrder_;
  if (table_->IsOpen()) PrepareFieldList();
  // With nothing to sort, an empty list already counts as sorted. Over a table that holds records
  // the index starts unsorted and needs RebuildIndex before its entries can be used.
  isSorted_ = table_->Store()->RecordCount() == 0 || !table_->IsOpen();
}

void TmdIndex::PrepareFieldList() {
  fieldList_.Clear();
  if (isRowOrder_) return;
  BuildFieldList(table_, fieldList_, fieldNames_);
  // The low five bits of the index options are used directly as field options and added to each
  // field, so both sets of flags must keep the same bit positions there. Options that
  // BuildFieldList has set for a single field stay in force.
  TmdifoOptions common = static_cast<TmdifoOptions>(options_ & 0x1F);
  for (int i = 0; i < fieldList_.Count; ++i) fieldList_.Options[i] |= common;
}

// The status set has one bit per update state. Deleted records need the store's versioning as well
// as their bit, since without it they are not to appear in an index.
bool TmdIndex::Passes(PmdRecord r) const {
  if (!(statusSet_ & (1u << r->UpdateState))) return false;
  if (r->UpdateState == mtusDeleted && !table_->Store()->EnableVersioning()) return false;
  return PassesFilter(r);
}

// Leaves the update state aside, so that UpdateIndexes can ask about a record whose deletion is
// not yet shown in its state. The handler and the expression must both accept the record; the
// handler is asked first and its refusal spares the evaluation.
bool TmdIndex::PassesFilter(PmdRecord r) const {
  if (table_->OnFilterIndex) {
    bool accept = true;
    table_->FilterIndexRecord(const_cast<TmdIndex*>(this), r, accept);
    if (!accept) return false;
  }
  if (filterExpr_ && !table_->EvaluateFilter(filterExpr_.get(), r)) return false;
  return true;
}

void TmdIndex::SetFilterExpression(const AnsiString& text) {
  AnsiString t = Trim(text);
  // Blank text removes the filter. The text is parsed before any member changes, so if the parser
  // throws, the previous filter and its text stay in place.
  filterExpr_ = t.empty() ? nullptr : std::make_shared<TmdExprParser>(table_, t, table_->FilterOptions());
  filterText_ = text;
  isSorted_ = false;  // the entries are chosen again at the next rebuild
}

void TmdIndex::Refill() {
  // The kept sort keys belong to entries by position, so they lose their meaning as soon as the
  // list is refilled.
  DropSortKeys();
  entries_.clear();
  TmdCommon* store = table_->Store();
  entries_.reserve(static_cast<size_t>(store->RecordCount()));
  // Walking the slots upward leaves the entries in slot order, which is already the final order
  // for the row order index and the starting order that breaks ties in the stable sorts. Slots
  // without a record are skipped.
  for (int s = 0; s < store->RecordCount(); ++s)
    if (PmdRecord r = store->RecordAt(s))
      if (Passes(r)) entries_.push_back(r);
  isSorted_ = false;
}

// Negative means that key sorts before other; without a list the index's own fields are used. With
// autoTie, equal keys are ordered further: records without an index position come first and among
// themselves go by slot, while two records that both have a position still give 0. A descending
// first field turns the tie round as well: slots 3 and 7 without positions give -1 ascending and 1
// descending.
int TmdIndex::CompareIndexRecords(const TmdFieldList* list, PmdRecord key, PmdRecord other, bool autoTie,
                                  bool partial) const {
  const TmdFieldList& l = list ? *list : fieldList_;
  int r = table_->Store()->CompareRecordsByFields(l, -1, key, other, false, partial, 0);
  if (r == 0 && autoTie) {
    if (key->IndexPos < 0 && other->IndexPos < 0) r = key->SlotNo < other->SlotNo ? -1 : (key->SlotNo > other->SlotNo ? 1 : 0);
    else if (key->IndexPos < 0) r = -1;
    else if (other->IndexPos < 0) r = 1;
    if (l.Count > 0 && (l.Options[0] & mtifoDescending)) r = -r;
  }
  return r;
}

void TmdIndex::SortEntries() {
  // Refill has already produced slot order, and there are no key fields to compare.
  if (isRowOrder_) {
    isSorted_ = true;
    return;
  }
  table_->ReportProgress(0, mtpcSort);
  {
    TmdStoreLock lock(table_->Store());
    // Values computed from other fields must be current before the first comparison; changing them
    // during the sort would make its comparisons contradict each other.
    if (table_->RecalcOnIndex())
      for (PmdRecord r : entries_) table_->RecalcRecord(r);
    DropSortKeys();
    // The fast paths are tried first. SortByTextKey may decline and leave the entries as they
    // were, and then the comparison sort does the work.
    if (IsPlainIntegerKey(fieldList_, table_)) {
      SortByIntegerKey(entries_);
    } else if (!IsPlainTextKey(fieldList_, table_) || !SortByTextKey()) {
      // A stable sort: records whose keys tie keep the order they were added in.
      std::stable_sort(entries_.begin(), entries_.end(), [this](PmdRecord a, PmdRecord b) {
        return CompareIndexRecords(nullptr, a, b, true, false) < 0;
      });
    }
    // Set before the unique check, so a list with duplicate keys stays marked as sorted when that
    // check throws.
    isSorted_ = true;
    CheckUniqueEntries();
  }
  table_->ReportProgress(100, mtpcSort);
}

// Needs sorted entries: equal keys are then neighbours, and comparing each entry with the one
// before it is enough. The tie must stay off, because with it two records with the same key could
// compare as different and the duplicate would go unnoticed.
void TmdIndex::CheckUniqueEntries() const {
  if (options_ & mtcoUnique)
    for (size_t i = 1; i < entries_.size(); ++i)
      if (CompareIndexRecords(nullptr, entries_[i - 1], entries_[i], false, false) == 0)
        throw EMemTableDupKey(mdmsg::DuplicateIndexValue);
}

// The order of the comparison (nulls first, equal keys by the tie on index
// position and slot) for one integer field, by a stable radix sort on the
// numbers taken out once: equal numbers first take the tie's order, then
// three passes of 11 bits sort the 33-bit keys (null below every number).
namespace {
struct IntKey {
  uint64_t value;
  PmdRecord r;
};

// Scratch lists of the sorts, kept from one index build to the next: fresh
// memory of a few megabytes costs its page faults again on every build.
std::vector<IntKey>& Scratch(int which) {
  // Lists 0 and 1 take the keys with and without an index position, list 2 is the second buffer of
  // RadixOrder. Each thread has its own set, but a sort started inside another on the same thread
  // would overwrite the outer one's keys.
  static thread_local std::vector<IntKey> lists[3];
  return lists[which];
}

// Flipping the sign bit makes signed order equal unsigned order, and adding 1 in 64 bits keeps 0
// free for null: the smallest integer gives 1, -1 gives 0x80000000, 0 gives 0x80000001 and the
// largest gives 2^32, which is why 33 bits are needed. Descending subtracts from 2^33 - 1, so
// larger numbers come first and null comes last.
uint64_t IntKeyOf(PmdRecord r, int off, bool desc) {
  const uint8_t* p = DataOf(r) + off;
  uint64_t v = p[0] == 0 ? 0 : (static_cast<uint64_t>(static_cast<uint32_t>(IntAt(r, off)) ^ 0x80000000u) + 1);
  return desc ? (uint64_t{1} << 33) - 1 - v : v;
}

// withPos and noPos hold the keys of records with and without an index
// position, each in slot order. The tie's order: records without a
// position first, then those with one, each by slot; descending, those
// with a position first, by slot, then the others by falling slot.
void RadixOrder(std::vector<IntKey>& withPos, const std::vector<IntKey>& noPos, bool desc,
                std::vector<PmdRecord>& out) {
  // The key list is extended in place. With slots 2 and 5 holding a position and 1 and 4 holding
  // none, ascending starts as 1, 4, 2, 5 and descending as 2, 5, 4, 1. Equal numbers keep exactly
  // this order to the end.
  std::vector<IntKey>& keys = withPos;
  if (desc) keys.insert(keys.end(), noPos.rbegin(), noPos.rend());
  else if (!noPos.empty()) keys.insert(keys.begin(), noPos.begin(), noPos.end());
  const size_t n = keys.size();
  std::vector<IntKey>& tmp = Scratch(2);
  tmp.resize(n);
  IntKey* from = keys.data();
  IntKey* to = tmp.data();
  constexpr int kBits = 11;
  constexpr size_t kBuckets = size_t{1} << kBits;
  std::vector<uint32_t> count(kBuckets);
  // The lowest 11 bits are sorted first. Each pass keeps the order of entries that fall in the
  // same bucket, so the work of the earlier passes survives wherever the higher bits are equal.
  for (int pass = 0; pass < 3; ++pass) {
    const int shift = pass * kBits;
    std::fill(count.begin(), count.end(), 0u);
    for (size_t i = 0; i < n; ++i) ++count[(from[i].value >> shift) & (kBuckets - 1)];
    // Turns the counts into the first target place of each bucket: counts 3, 0, 2 become 0, 3, 3.
    // The copying loop then advances a bucket's place with each key it puts there.
    uint32_t sum = 0;
    for (uint32_t& c : count) {
      uint32_t here = c;
      c = sum;
      sum += here;
    }
    for (size_t i = 0; i < n; ++i) to[count[(from[i].value >> shift) & (kBuckets - 1)]++] = from[i];
    std::swap(from, to);
  }
  // After the last swap the sorted keys are behind from. The list written here may be the one the
  // records came from, since they were all copied into the keys before.
  out.resize(n);
  for (size_t i = 0; i < n; ++i) out[i] = from[i].r;
}
}  // namespace

// The records come in slot order and are put in the sorted order.
void TmdIndex::SortByIntegerKey(std::vector<PmdRecord>& records) {
  const int off = fieldList_.Offsets[0];
  const bool desc = (fieldList_.Options[0] & mtifoDescending) != 0;
  std::vector<IntKey>& withPos = Scratch(0);
  std::vector<IntKey>& noPos = Scratch(1);
  withPos.clear();
  noPos.clear();
  withPos.reserve(records.size());
  // Splitting preserves the incoming order, so both lists stay in slot order as RadixOrder
  // expects.
  for (PmdRecord r : records) (r->IndexPos >= 0 ? withPos : noPos).push_back({IntKeyOf(r, off, desc), r});
  RadixOrder(withPos, noPos, desc, records);
}

// Refill and SortEntries for one integer field in one walk over the store.
void TmdIndex::RefillByIntegerKey() {
  // Only for a field list that IsPlainIntegerKey accepts, which also means that no recalculation
  // is due. The old entries are replaced as a whole, and setting the sorted flag and checking for
  // duplicates is left to RebuildIndex.
  TmdCommon* store = table_->Store();
  const int off = fieldList_.Offsets[0];
  const bool desc = (fieldList_.Options[0] & mtifoDescending) != 0;
  std::vector<IntKey>& withPos = Scratch(0);
  std::vector<IntKey>& noPos = Scratch(1);
  withPos.clear();
  noPos.clear();
  withPos.reserve(static_cast<size_t>(store->RecordCount()));
  for (int s = 0; s < store->RecordCount(); ++s)
    if (PmdRecord r = store->RecordAt(s); r && Passes(r))
      (r->IndexPos >= 0 ? withPos : noPos).push_back({IntKeyOf(r, off, desc), r});
  RadixOrder(withPos, noPos, desc, entries_);
}

// One text field in the locale's order: each text is turned into the
// locale's sort key once, and the keys are ordered byte by byte, which is
// the order of the locale comparison without calling it for every pair.
// The result is checked pair by pair with the comparison itself; false
// (entries unchanged in content) when any pair disagrees or the locale
// gives no sort keys, and the caller sorts with the comparison.
bool TmdIndex::SortByTextKey() {
  TmdCommon* store = table_->Store();
  const int no = fieldList_.FieldNos[0];
  const int off = fieldList_.Offsets[0];
  const TmdifoOptions opt = fieldList_.Options[0];
  const bool desc = (opt & mtifoDescending) != 0;
  // FindByTextKey has to build its key with the same flags and locale, otherwise the bytes cannot
  // be compared with the ones kept here.
  const DWORD flags = LCMAP_SORTKEY | ((opt & mtifoCaseInsensitive) ? NORM_IGNORECASE : 0);
  const LCID lcid = static_cast<LCID>(store->LocaleID());
  const bool var = store->IsVarField(no);
  struct Key {
    uint32_t at, len;  // the sort key's bytes in the pool; at = npos for null
    PmdRecord r;
  };
  constexpr uint32_t kNull = UINT32_MAX;
  std::vector<uint8_t> pool;
  pool.reserve(entries_.size() * 48);
  std::vector<Key> keys;
  keys.reserve(entries_.size());
  uint8_t local[1024];
  for (PmdRecord r : entries_) {
    const uint8_t* p = DataOf(r) + off;
    // Null is marked by its offset rather than by an empty key, because an empty text also has
    // length 0 and must sort after the nulls.
    if (p[0] == 0) {
      keys.push_back({kNull, 0, r});
      continue;
    }
    const char* text;
    if (var) {
      // A variable-length field keeps its text in a separate buffer, starting 4 bytes in; a
      // missing buffer reads as empty text.
      const uint8_t* b = store->VarBuffer(r, p);
      text = b ? reinterpret_cast<const char*>(b + 4) : "";
    } else {
      text = reinterpret_cast<const char*>(p + 1);
    }
    const int len = static_cast<int>(std::strlen(text));
    // The key is remembered as an offset, not a pointer, because the pool may move in memory as it
    // grows.
    Key k{static_cast<uint32_t>(pool.size()), 0, r};
    // LCMapStringA fails for a length of 0, so an empty text skips the call and keeps an empty
    // key, which sorts before any longer one.
    if (len > 0) {
      int n = LCMapStringA(lcid, flags, text, len, reinterpret_cast<char*>(local), sizeof(local));
      if (n > 0) {
        pool.insert(pool.end(), local, local + n);
      } else {
        // The key did not fit the local buffer or could not be made. Asking for the size tells the
        // two apart: a size lets the key be written straight into the pool, no size gives up on
        // sort keys altogether.
        n = LCMapStringA(lcid, flags, text, len, nullptr, 0);
        if (n <= 0) return false;
        size_t at = pool.size();
        pool.resize(at + static_cast<size_t>(n));
        if (LCMapStringA(lcid, flags, text, len, reinterpret_cast<char*>(pool.data() + at), n) != n) return false;
      }
      k.len = static_cast<uint32_t>(n);
    }
    keys.push_back(k);
  }
  auto compare = [&](const Key& a, const Key& b) {
    int r;
    if (a.at == kNull || b.at == kNull) {
      r = (a.at == kNull) == (b.at == kNull) ? 0 : (a.at == kNull ? -1 : 1);
    } else {
      // Compares the common length first; if that is equal, the shorter key comes first.
      r = std::memcmp(pool.data() + a.at, pool.data() + b.at, std::min(a.len, b.len));
      if (r == 0) r = a.len < b.len ? -1 : (a.len > b.len ? 1 : 0);
      r = r < 0 ? -1 : (r > 0 ? 1 : 0);
    }
    if (desc) r = -r;
    if (r != 0) return r;
    // The tie of CompareIndexRecords.
    const PmdRecord x = a.r, y = b.r;
    if (x->IndexPos < 0 && y->IndexPos < 0) r = x->SlotNo < y->SlotNo ? -1 : (x->SlotNo > y->SlotNo ? 1 : 0);
    else if (x->IndexPos < 0) r = -1;
    else if (y->IndexPos < 0) r = 1;
    return desc ? -r : r;
  };
  std::stable_sort(keys.begin(), keys.end(), [&](const Key& a, const Key& b) { return compare(a, b) < 0; });
  std::vector<PmdRecord> sorted(keys.size());
  for (size_t i = 0; i < keys.size(); ++i) sorted[i] = keys[i].r;
  // The tie is included in this check, so the accepted order is the one the comparison sort would
  // accept, equal keys among them.
  for (size_t i = 1; i < sorted.size(); ++i)
    if (CompareIndexRecords(nullptr, sorted[i - 1], sorted[i], true, false) > 0) return false;
  // Members change only from here on, after the check has passed. From now on sortKeys_[i]
  // describes entries_[i].
  entries_.swap(sorted);
  sortKeys_.resize(keys.size());
  for (size_t i = 0; i < keys.size(); ++i) sortKeys_[i] = {keys[i].at, keys[i].len};
  sortKeyPool_.swap(pool);
  // Remembered so that FindByTextKey can decline once the locale or the field options are no
  // longer those the keys were made with.
  sortKeyLocale_ = store->LocaleID();
  sortKeyOptions_ = opt;
  return true;
}

// The place of the key by its sort key among the kept ones; the result is
// confirmed with the comparison itself at that place (the entries are in
// the comparison's order, as the sort checked), so both always agree.
bool TmdIndex::FindByTextKey(const TmdFieldList* list, PmdRecord key, bool& found, int& pos, int& result) {
  TmdCommon* store = table_->Store();
  // Returning false says that the kept keys do not fit this search, not that the record is
  // missing; FindKey then goes on with its comparison search.
  if (sortKeys_.empty() || sortKeys_.size() != entries_.size() || sortKeyLocale_ != store->LocaleID()) return false;
  const TmdFieldList& l = list ? *list : fieldList_;
  if (l.Count != 1 || l.FieldNos[0] != fieldList_.FieldNos[0] || l.Options[0] != sortKeyOptions_) return false;
  const uint8_t* p = DataOf(key) + l.Offsets[0];
  // A null has no sort key to search with.
  if (p[0] == 0) return false;
  const char* text;
  if (store->IsVarField(l.FieldNos[0])) {
    const uint8_t* b = store->VarBuffer(key, p);
    text = b ? reinterpret_cast<const char*>(b + 4) : "";
  } else {
    text = reinterpret_cast<const char*>(p + 1);
  }
  const int len = static_cast<int>(std::strlen(text));
  const DWORD flags = LCMAP_SORTKEY | ((sortKeyOptions_ & mtifoCaseInsensitive) ? NORM_IGNORECASE : 0);
  uint8_t local[1024];
  std::vector<uint8_t> large;
  const uint8_t* k = local;
  int kl = 0;
  if (len > 0) {
    kl = LCMapStringA(static_cast<LCID>(sortKeyLocale_), flags, text, len, reinterpret_cast<char*>(local), sizeof(local));
    if (kl <= 0) {
      kl = LCMapStringA(static_cast<LCID>(sortKeyLocale_), flags, text, len, nullptr, 0);
      if (kl <= 0) return false;
      large.resize(static_cast<size_t>(kl));
      LCMapStringA(static_cast<LCID>(sortKeyLocale_), flags, text, len, reinterpret_cast<char*>(large.data()), kl);
      k = large.data();
    }
  }
  const bool desc = (sortKeyOptions_ & mtifoDescending) != 0;
  // An entry holding null counts as lower than the key. Descending reverses the test, so the key
  // then comes before the nulls at the end of the list.
  auto after = [&](size_t i) {  // the key sorts after entry i
    const SortKeyRef& e = sortKeys_[i];
    int r;
    if (e.at == UINT32_MAX) {
      r = 1;
    } else {
      r = std::memcmp(k, sortKeyPool_.data() + e.at, std::min<uint32_t>(static_cast<uint32_t>(kl), e.len));
      if (r == 0) r = static_cast<uint32_t>(kl) < e.len ? -1 : (static_cast<uint32_t>(kl) > e.len ? 1 : 0);
    }
    return desc ? r < 0 : r > 0;
  };
  // Narrows down to the first entry that the key does not sort after; lo equals the number of
  // entries if the key sorts after all of them.
  size_t lo = 0, hi = entries_.size();
  while (lo < hi) {
    size_t mid = (lo + hi) / 2;
    if (after(mid)) lo = mid + 1;
    else hi = mid;
  }
  const int n = Count();
  int at = static_cast<int>(lo);
  // The comparison has the last word: it is asked at the place found and, if that entry differs,
  // at the one before. Past the end the result is 1, meaning that the key is greater than all
  // entries.
  result = at < n ? CompareIndexRecords(list, key, entries_[static_cast<size_t>(at)], false, false) : 1;
  if (result != 0 && at > 0 && CompareIndexRecords(list, key, entries_[static_cast<size_t>(at - 1)], false, false) == 0) {
    --at;
    result = 0;
  }
  found = result == 0;
  // Goes back to the first of several equal entries, which callers that walk a run of equal keys
  // depend on.
  if (found)
    while (at > 0 && CompareIndexRecords(list, key, entries_[static_cast<size_t>(at - 1)], false, false) == 0) --at;
  pos = at;
  return true;
}

void TmdIndex::RebuildIndex() {
  // For an integer key, choosing the records and sorting them share one walk over the store. Other
  // keys are filled first and then sorted; with a closed table there is nothing to read and only
  // the flag is set.
  if (table_->IsOpen() && !isRowOrder_ && IsPlainIntegerKey(fieldList_, table_)) {
    table_->ReportProgress(0, mtpcSort);
    {
      TmdStoreLock lock(table_->Store());
      RefillByIntegerKey();
      isSorted_ = true;
      CheckUniqueEntries();
    }
    table_->ReportProgress(100, mtpcSort);
  } else if (table_->IsOpen()) {
    Refill();
    if (entries_.empty()) isSorted_ = true;
    else SortEntries();
  } else {
    isSorted_ = true;
  }
  // The list may have become shorter. The cursor moves to the last entry, or to -1 if none is
  // left.
  if (table_->CurrentIndex() == this && table_->CursorPos() >= Count()) table_->SetCursorPos(Count() - 1);
}

// The return value is the last comparison made: negative if the key sorts before the entry
// compared, positive if after, 0 for equal and also for an empty list, where pos stays -1. Without
// a match pos is the place where the search ended, which can be the number of entries, so callers
// must check it before using it as an index. With nearest, an entry after the key is acceptable
// too.
int TmdIndex::FindKey(const TmdFieldList* list, PmdRecord key, bool nearest, bool respectFilter, bool& found,
                      int& pos) {
  found = false;
  pos = -1;
  if (entries_.empty()) return 0;
  table_->ReportProgress(0, mtpcSearch);
  int result = 0;
  int n = Count();
  bool filtered = respectFilter && table_->IsFilteredNow();
  {
    TmdStoreLock lock(table_->Store());
    const TmdFieldList& l = list ? *list : fieldList_;
    // Lists of 20 entries or fewer go to the plain scan at the end. A null key and a descending
    // field are kept out because the comparison below handles neither.
    if (isSorted_ && !isRowOrder_ && n > 20 && IsPlainIntegerKey(l, table_) && DataOf(key)[l.Offsets[0]] != 0 &&
        !(l.Options[0] & mtifoDescending)) {
      // Binary search on the numbers themselves; nulls sort first.
      int off = l.Offsets[0];
      int32_t k = IntAt(key, off);
      // Has the sign convention of CompareIndexRecords: the key sorts after an entry that holds
      // null.
      auto cmp = [&](PmdRecord e) {
        if (DataOf(e)[off] == 0) return 1;
        int32_t v = IntAt(e, off);
        return k < v ? -1 : (k > v ? 1 : 0);
      };
      // If the key is absent, lo ends at the first greater entry. With 25 entries 10, 20 ... 250
      // and key 35, the entries looked at are 130, 60, 30 and 40, and lo ends at 3, the place of
      // 40. On a hit the position is moved back to the first equal entry.
      int lo = 0, hi = n - 1;
      while (lo <= hi) {
        int mid = (lo + hi) / 2;
        result = cmp(entries_[static_cast<size_t>(mid)]);
        if (result < 0) hi = mid - 1;
        else if (result > 0) lo = mid + 1;
        else {
          while (mid > 0 && cmp(entries_[static_cast<size_t>(mid - 1)]) == 0) --mid;
          found = true;
          pos = mid;
          break;
        }
      }
      if (!found) pos = lo;
      if (filtered && (found || nearest)) {
        // Looks onward for an entry that the table's filter lets through. An exact search stops at
        // the first entry with another key; a nearest search may go on to greater ones, so it can
        // succeed even if no equal key exists.
        int p = pos;
        bool ok = false;
        for (; p < n; ++p) {
          PmdRecord e = entries_[static_cast<size_t>(p)];
          result = cmp(e);
          if (result != 0 && !(nearest && result < 0)) break;
          if (table_->RecordFilter(e, false)) {
            ok = true;
            break;
          }
        }
        found = ok && (found || nearest);
        pos = p;
      }
    } else if (isSorted_ && !isRowOrder_ && n > 20 && !nearest && !filtered &&
               FindByTextKey(list, key, found, pos, result)) {
      // Found (or placed) by the kept sort keys.
    } else if (isSorted_ && !isRowOrder_ && n > 20) {
      // The same search through CompareIndexRecords, for keys of several fields, descending or
      // null keys and whatever the kept sort keys could not answer.
      int lo = 0, hi = n - 1;
      while (lo <= hi) {
        int mid = (lo + hi) / 2;
        result = CompareIndexRecords(list, key, entries_[static_cast<size_t>(mid)], false, false);
        if (result < 0) hi = mid - 1;
        else if (result > 0) lo = mid + 1;
        else {
          while (mid > 0 && CompareIndexRecords(list, key, entries_[static_cast<size_t>(mid - 1)], false, nearest) == 0)
            --mid;
          found = true;
          pos = mid;
          break;
        }
      }
      if (!found) pos = lo;
      if (filtered && (found || nearest)) {
        int p = pos;
        bool ok = false;
        for (; p < n; ++p) {
          PmdRecord e = entries_[static_cast<size_t>(p)];
          result = CompareIndexRecords(list, key, e, false, nearest);
          if (result != 0 && !(nearest && result < 0)) break;
          if (table_->RecordFilter(e, false)) {
            ok = true;
            break;
          }
        }
        found = ok && (found || nearest);
        pos = p;
      }
    } else {
      // Reached by unsorted, row order and short lists. pos keeps the value n if no entry
      // qualifies. In a nearest search the first entry in list order that sorts after the key is
      // taken, which is the closest one only if the list is in key order.
      pos = n;
      for (int i = 0; i < n; ++i) {
        PmdRecord e = entries_[static_cast<size_t>(i)];
        if (table_->RecalcOnIndex()) table_->RecalcRecord(e);
        result = CompareIndexRecords(list, key, e, false, nearest);
        if (result == 0) {
          if (filtered && !table_->RecordFilter(e, false)) continue;
          found = true;
          pos = i;
          break;
        }
        if (nearest && result < 0) {
          found = true;
          pos = i;
          break;
        }
        if (i % 100 == 99) table_->ReportProgress(static_cast<int>(100LL * i / n), mtpcSearch);
      }
    }
  }
  table_->ReportProgress(100, mtpcSearch);
  return result;
}

bool TmdIndex::FindSlot(int slotNo, int& pos) const {
  int n = Count();
  if (isSorted_ && isRowOrder_ && n > 0) {
    // Tries the list as rising by slot, then as falling. The scan below is still needed, because
    // an insert at a given position can put a record out of slot order.
    for (int dir = 0; dir < 2; ++dir) {
      int lo = 0, hi = n - 1;
      while (lo <= hi) {
        int mid = (lo + hi + 1) / 2;
        int s = entries_[static_cast<size_t>(mid)]->SlotNo;
        if (s == slotNo) {
          pos = mid;
          return true;
        }
        if ((s < slotNo) == (dir == 0)) lo = mid + 1;
        else hi = mid - 1;
      }
    }
  }
  for (int i = 0; i < n; ++i)
    if (entries_[static_cast<size_t>(i)]->SlotNo == slotNo) {
      pos = i;
      return true;
    }
  pos = -1;
  return false;
}

bool TmdIndex::FindEntryOf(PmdRecord r, int& pos, bool respectFilter) {
  int start = 0;
  if (isSorted_ && Count() > 5) {
    if (isRowOrder_) {
      if (FindSlot(r->SlotNo, pos)) return true;
    } else {
      bool found = false;
      int p = -1;
      int saved = r->IndexPos;
      // The record is its own search key here. Its index position is set aside during the search
      // and put back right after, as it still belongs to the current index.
      r->IndexPos = -1;
      FindKey(nullptr, r, false, false, found, p);
      r->IndexPos = saved;
      // The key only supplies a starting point, since several records may share it; the slot
      // number decides which entry is meant. Without a hit the scan starts at 0.
      start = found && p >= 0 ? p : 0;
    }
  }
  for (int i = start; i < Count(); ++i)
    if (entries_[static_cast<size_t>(i)]->SlotNo == r->SlotNo) {
      pos = i;
      return !respectFilter || table_->RecordFilter(entries_[static_cast<size_t>(i)], false);
    }
  // The key search may have started past an equal-key neighbour: look again from the start.
  for (int i = 0; i < start && i < Count(); ++i)
    if (entries_[static_cast<size_t>(i)]->SlotNo == r->SlotNo) {
      pos = i;
      return !respectFilter || table_->RecordFilter(entries_[static_cast<size_t>(i)], false);
    }
  pos = -1;
  return false;
}

// ---- TmdIndexes --------------------------------------------------------------------------

TmdIndexes::TmdIndexes(TmdCustomMemTable* table) : table_(table) {
  // The row order index is created first and neither Delete nor Clear removes it, so rowOrder_
  // stays valid even when the list itself grows and moves its owning pointers.
  list_.push_back(std::make_unique<TmdIndex>(table, kRowOrderIndexName, "", 0, 0));
  rowOrder_ = list_.back().get();
}

// The list owns the new index and the caller gets a plain pointer. The index is not filled here;
// over a table with records it needs RebuildIndex first, as FindInIndexes does.
TmdIndex* TmdIndexes::Add(const AnsiString& name, const AnsiString& fieldNames, TmdMemTableCompareOptions options,
                          TmdUpdateStatusSet statusSet) {
  auto index = std::make_unique<TmdIndex>(table_, name, fieldNames, options, 1);
  index->SetStatusSet(statusSet);
  list_.push_back(std::move(index));
  return list_.back().get();
}

TmdIndex* TmdIndexes::AddFromDef(TIndexDef* def) {
  // Refused before Add, so a definition without fields leaves the list as it was.
  if (def->Fields().empty()) throw EMemTableError(mdmsg::MissingIndexFields);
  TmdIndex* index = Add(def->Name(), def->Fields(), IndexOptionsFromDef(def->Options()));
  // The options of the definition as a whole are already on each field; these two lists add the
  // flag for the named fields only.
  if (!def->DescFields().empty()) SetFieldListOption(index->FieldList(), mtifoDescending, def->DescFields());
  if (!def->CaseInsFields().empty()) SetFieldListOption(index->FieldList(), mtifoCaseInsensitive, def->CaseInsFields());
  return index;
}

TmdIndex* TmdIndexes::GetByName(const AnsiString& name) const {
  for (const auto& i : list_)
    if (AnsiSameText(i->Name(), name)) return i.get();
  return nullptr;
}

// Compares the field names as one text, ignoring case, so the order counts: "A;B" does not find an
// index on "B;A". The row order index is passed over, as it has no field names.
TmdIndex* TmdIndexes::GetByFieldNames(const AnsiString& fieldNames) const {
  for (const auto& i : list_)
    if (!i->IsRowOrder() && AnsiSameText(i->FieldNames(), fieldNames)) return i.get();
  return nullptr;
}

void TmdIndexes::Delete(TmdIndex* index) {
  if (!index || index == rowOrder_) return;
  // The table must let go of the index before it is destroyed, or it would be left with a dangling
  // pointer.
  if (table_->CurrentIndex() == index) table_->SetCurrentIndexRaw(rowOrder_);
  for (auto it = list_.begin(); it != list_.end(); ++it)
    if (it->get() == index) {
      list_.erase(it);
      return;
    }
}

void TmdIndexes::Clear() {
  if (table_->CurrentIndex() != rowOrder_) table_->SetCurrentIndexRaw(rowOrder_);
  list_.erase(std::remove_if(list_.begin(), list_.end(), [this](const auto& i) { return i.get() != rowOrder_; }),
              list_.end());
}

void TmdIndexes::EmptyAll() {
  for (auto& i : list_) i->Clear();
}

void TmdIndexes::RebuildAll() {
  for (auto& i : list_) i->RebuildIndex();
}

void TmdIndexes::MarkAllDirty() {
  for (auto& i : list_) i->SetSorted(false);
}

// Operation 0 inserts, 1 modifies, 2 deletes. For an insert, newValues is itself the record that
// enters the lists. For a modification, stored must still hold its old values: they are the key by
// which its entry is found and the measure of whether the key changes at all. The reposition
// target stays -1 unless the current index yields a place.
void TmdIndexes::UpdateIndexes(int operation, PmdRecord stored, PmdRecord newValues, int position) {
  table_->SetRepositionTarget(-1);
  TmdCommon* store = table_->Store();
  for (auto& up : list_) {
    TmdIndex* index = up.get();
    bool current = table_->CurrentIndex() == index;
    // A non-maintained index is left out in every case. A disabled one still takes part in a
    // delete while it is the current index.
    bool maintained = !(index->Options() & mtcoNonMaintained) &&
                      ((table_->EnableIndexes() && index->IsEnabled()) || (operation == 2 && current));
    if (!maintained) {
      // An index that is not updated can no longer be trusted to be in order. Row order survives a
      // modification, because changed values do not change the slot.
      if (!(index->IsRowOrder() && operation == 1)) index->SetSorted(false);
      continue;
    }
    index->SetSorted(true);
    auto& e = index->Entries();
    int finalPos = -1;
    switch (operation) {
      case 0: {
        if (!(index->StatusSet() & (1u << mtusInserted)) || !index->Passes(newValues)) continue;
        if (index->IsRowOrder()) {
          if (position > 0) {
            // The position counts from 1: 3 inserts in front of the third entry, at place 2.
            // Values past the end are limited to it, and 0 or less appends.
            finalPos = std::clamp(position - 1, 0, index->Count());
            e.insert(e.begin() + finalPos, newValues);
          } else {
            e.push_back(newValues);
            finalPos = index->Count() - 1;
          }
        } else {
          bool found = false;
          int p = -1;
          int saved = newValues->IndexPos;
          newValues->IndexPos = -1;
          int last = index->FindKey(nullptr, newValues, true, false, found, p);
          newValues->IndexPos = saved;
          if (e.empty() || (last > 0 && p >= index->Count() - 1 && !found) || p < 0 || p >= index->Count()) {
            e.push_back(newValues);
            finalPos = index->Count() - 1;
          } else {
            // The entry found and all after it move up by one, so a new record goes in front of
            // those with an equal key.
            finalPos = std::max(p, 0);
            e.insert(e.begin() + finalPos, newValues);
          }
        }
        if (current) newValues->IndexPos = finalPos;
        break;
      }
      case 1: {
        if (index->IsRowOrder()) {
          if (current) finalPos = position;
          break;
        }
        int p = -1;
        // The given position saves the search if it really points to the stored record.
        if (current && position >= 0 && position < index->Count() && index->Entry(position) == stored) p = position;
        else index->FindEntryOf(stored, p, false);
        // With an unchanged key the entry is already in its place and need not move.
        if ((index->StatusSet() & (1u << mtusModified)) &&
            store->CompareRecordsByFields(index->FieldList(), -1, stored, newValues, false, false, 0) == 0 && p >= 0) {
          if (current) finalPos = p;
          break;
        }
        // Removed before the new place is searched, so that q counts in the list without the old
        // entry. With 10, 20, 30 and the first changed to 25, the list becomes 20, 30, the search
        // gives 1 and the result is 20, 25, 30.
        if (p >= 0) e.erase(e.begin() + p);
        if ((index->StatusSet() & (1u << mtusModified)) && index->Passes(newValues)) {
          bool found = false;
          int q = -1;
          int saved = newValues->IndexPos;
          newValues->IndexPos = -1;
          index->FindKey(nullptr, newValues, true, false, found, q);
          newValues->IndexPos = saved;
          if (q < 0 || q > index->Count()) q = index->Count();
          // The list receives the stored record at the place of the new values, so these must be
          // copied into it afterwards for the order to hold.
          e.insert(e.begin() + q, stored);
          finalPos = q;
          if (current) stored->IndexPos = q;
        }
        break;
      }
      case 2: {
        if ((index->StatusSet() & (1u << mtusDeleted)) && store->EnableVersioning()) {
          // The deleted version stays in the index; a record whose state
          // so far kept it out comes in now, as its new state lets it.
          if ((index->StatusSet() & (1u << stored->UpdateState)) || !index->PassesFilter(stored)) break;
          if (index->IsRowOrder()) {
            // Places the record behind all entries with a smaller slot; this presumes that the
            // list rises by slot.
            finalPos = static_cast<int>(
                std::upper_bound(e.begin(), e.end(), stored->SlotNo,
                                 [](int slot, PmdRecord r) { return slot < r->SlotNo; }) -
                e.begin());
          } else {
            bool found = false;
            int q = -1;
            int saved = stored->IndexPos;
            stored->IndexPos = -1;
            int last = index->FindKey(nullptr, stored, true, false, found, q);
            stored->IndexPos = saved;
            if (e.empty() || (last > 0 && q >= index->Count() - 1 && !found) || q < 0 || q >= index->Count())
              finalPos = index->Count();
            else
              finalPos = q;
          }
          e.insert(e.begin() + finalPos, stored);
          break;
        }
        int p = -1;
        if (index->IsRowOrder()) index->FindSlot(stored->SlotNo, p);
        else index->FindEntryOf(stored, p, false);
        if (p >= 0) e.erase(e.begin() + p);
        // After the removal this place holds the entry that followed the deleted one, or is the
        // end of the list.
        finalPos = p;
        break;
      }
    }
    if (current) table_->SetRepositionTarget(finalPos);
  }
}

void TmdIndexes::CheckUniqueKeys(PmdRecord values, PmdRecord stored) {
  if (!table_->EnableIndexes()) return;
  for (auto& up : list_) {
    TmdIndex* index = up.get();
    if (!index->IsEnabled() || !(index->Options() & mtcoUnique) || (index->Options() & mtcoNonMaintained)) continue;
    // The search needs current entries. The rebuild runs its own unique check and can therefore
    // throw for duplicates that are already in the index.
    if (!index->IsSorted()) index->RebuildIndex();
    bool found = false;
    int p = -1;
    int saved = values->IndexPos;
    values->IndexPos = -1;
    index->FindKey(nullptr, values, false, false, found, p);
    values->IndexPos = saved;
    if (!found) continue;
    // Any record with an equal key other than the one being posted.
    for (int i = p; i >= 0 && i < index->Count(); ++i) {
      PmdRecord e = index->Entry(i);
      if (index->CompareIndexRecords(nullptr, values, e, false, false) != 0) break;
      if (e != stored) throw EMemTableDupKey(mdmsg::DuplicateIndexValue);
    }
  }
}

void TmdIndexes::FindInIndexes(const TmdFieldList& list, PmdRecord key, bool autoAdd, bool respectFilter,
                               bool nearest, bool& found, int& pos) {
  found = false;
  pos = -1;
  TmdIndex* cur = table_->CurrentIndex();
  TmdIndex* use = nullptr;
  // From 21 entries on, FindKey can use its binary search; below that another index would bring no
  // gain over scanning the current one.
  if (cur->IsSorted() && cur->Count() >= 21) {
    for (int i = Count() - 1; i >= 0 && !use; --i) {
      TmdIndex* x = Items(i);
      if (x->IsRowOrder() || !x->IsSorted()) continue;
      const TmdFieldList& xl = x->FieldList();
      // The searched fields must be the leading fields of the index in the same order: a search on
      // A can use an index on A;B, a search on B cannot. Case sensitivity must agree as well,
      // since it changes which keys are equal.
      if (xl.Count < list.Count) continue;
      bool fits = true;
      for (int k = 0; k < list.Count && fits; ++k)
        fits = xl.FieldNos[k] == list.FieldNos[k] && xl.Fields[k] == list.Fields[k] &&
               ((xl.Options[k] ^ list.Options[k]) & mtifoCaseInsensitive) == 0;
      if (fits) use = x;
    }
    if (!use && autoAdd) {
      AnsiString names;
      for (int k = 0; k < list.Count; ++k) names += (k ? ";" : "") + list.Fields[k]->FieldName();
      bool ci = (list.SearchOptions & loCaseInsensitive) != 0;
      // The added index stays in the list, so later searches on the same fields find it in the
      // loop above.
      use = Add(AnsiString(kAutoIndexPrefix) + names, names, ci ? static_cast<TmdMemTableCompareOptions>(mtcoCaseInsensitive) : 0u);
      use->RebuildIndex();
    }
  }
  if (use) {
    // The index's field options are merged into a copy, which leaves the caller's list unchanged
    // while the comparison follows the order of the index.
    TmdFieldList search;
    list.CopyTo(search);
    use->FieldList().MergeOptionsInto(search);
    int p = -1;
    bool f = false;
    int last = use->FindKey(&search, key, nearest, respectFilter, f, p);
    // A hit counts only if the last comparison was equal or, for a nearest search, if the entry
    // sorts after the key.
    if (f && last != 0 && !(nearest && last < 0)) f = false;
    if (!f) return;
    if (use != cur) {
      // The caller expects a position in the current index, so the record is looked up there
      // again. If that index does not contain it, the search ends without a result.
      if (!cur->FindEntryOf(use->Entry(p), p, false) || p < 0 || p >= cur->Count()) return;
    }
    found = true;
    pos = p;
    return;
  }
  bool filtered = respectFilter && table_->IsFilteredNow();
  TmdCommon* store = table_->Store();
  // Without a suitable index the current one is scanned in its own order. The first equal entry
  // that passes the filter wins, or with nearest the first one that sorts after the key.
  for (int i = 0; i < cur->Count(); ++i) {
    PmdRecord e = cur->Entry(i);
    int r = store->CompareRecordsByFields(list, -1, key, e, false, nearest, 0);
    if (r == 0) {
      if (filtered && !table_->RecordFilter(e, false)) continue;
      found = true;
      pos = i;
      return;
    }
    if (nearest && r < 0) {
      found = true;
      pos = i;
      return;
    }
  }
}

}  // namespace kelnor
