/*
 * Pointers are spread over 256 small arrays by bits 8 to 15 of their address, and lookup,
 * insertion and removal by pointer start with a linear search of one such array. The map's arrays
 * and the rectangle list keep a used count apart from the vector size, so the size acts as
 * capacity and slots past the count hold stale data. The iterator reads the map's buckets
 * directly. The property copy keeps no state: it matches by name and works through the getters and
 * setters the two objects hand out.
 */
#include "imaging/Containers.h"

#include <cstdio>

namespace kelnor {

KELNOR_IMPLEMENT(EPropertyError, Exception)

// ---- Pointer map ---------------------------------------------------------------

TPointerMap::~TPointerMap() { Clear(); }

// Sets bucket even on a miss, which Add relies on to know where the new pair belongs; index is -1
// then.
bool TPointerMap::Find(const void* item, int& bucket, int& index) const {
  bucket = BucketOf(item);
  const Bucket& b = buckets_[bucket];
  for (int i = 0; i < b.Count; ++i)
    if (b.Items[i].Item == item) {
      index = i;
      return true;
    }
  index = -1;
  return false;
}

// An item already present keeps its stored data and the data argument is ignored. The returned
// slot lies inside the bucket's vector, so a later Add or removal in that bucket can make it
// stale.
void** TPointerMap::Add(void* item, void* data, bool& newItem) {
  int bi, ii;
  if (Find(item, bi, ii)) {
    newItem = false;
    return &buckets_[bi].Items[ii].Data;
  }
  Bucket& b = buckets_[bi];
  const int capacity = static_cast<int>(b.Items.size());
  if (b.Count == capacity) {
    // Capacity runs 0, 4, 8, 12, 28, 44, 60, 76, 95 and so on.
    int delta;
    if (capacity > 64)
      delta = capacity / 4;
    else if (capacity < 9)
      delta = 4;
    else
      delta = 16;
    b.Items.resize(capacity + delta);
  }
  b.Items[b.Count] = {item, data};
  ++b.Count;
  ++count_;
  newItem = true;
  return &b.Items[b.Count - 1].Data;
}

void* TPointerMap::Delete(int bucketIndex, int itemIndex) {
  if (count_ == 0) return nullptr;
  Bucket& b = buckets_[bucketIndex];
  void* data = b.Items[itemIndex].Data;
  if (b.Count == 1) {
    b.Items.clear();
    b.Items.shrink_to_fit();
  } else {
    for (int i = itemIndex; i < b.Count - 1; ++i) b.Items[i] = b.Items[i + 1];
  }
  --b.Count;
  --count_;
  return data;
}

void* TPointerMap::Remove(void* item) {
  int bi, ii;
  if (Find(item, bi, ii)) return Delete(bi, ii);
  return nullptr;
}

bool TPointerMap::Contains(void* item) const {
  int bi, ii;
  return Find(item, bi, ii);
}

void* TPointerMap::Data(void* item) const {
  int bi, ii;
  if (!Find(item, bi, ii))
  {
    char text[64];
    std::snprintf(text, sizeof text, "Item not found ($0%llx)",
                  static_cast<unsigned long long>(reinterpret_cast<uintptr_t>(item)));
    throw EListError(text);
  }
  return buckets_[bi].Items[ii].Data;
}

void TPointerMap::Clear() {
  for (int bi = BUCKET_COUNT - 1; bi >= 0; --bi) {
    // Going from the last entry down spares Delete any shifting.
    for (int ii = buckets_[bi].Count - 1; ii >= 0; --ii) Delete(bi, ii);
    buckets_[bi].Items.clear();
    buckets_[bi].Items.shrink_to_fit();
    buckets_[bi].Count = 0;
  }
  count_ = 0;
}

// Walks each bucket from its last entry down, so removing the item just returned shifts only
// entries already visited.
bool TPointerMapIterator::Next() {
  if (itemIndex_ > 0) {
    --itemIndex_;
  } else {
    itemIndex_ = -1;
    while (itemIndex_ < 0 && bucketIndex_ < TPointerMap::BUCKET_COUNT - 1) {
      ++bucketIndex_;
      itemIndex_ = map_->buckets_[bucketIndex_].Count - 1;
    }
    if (itemIndex_ < 0) {
      item_ = data_ = nullptr;
      return false;
    }
  }
  const auto& pair = map_->buckets_[bucketIndex_].Items[itemIndex_];
  item_ = pair.Item;
  data_ = pair.Data;
  return true;
}

// ---- Rectangle list ---------------------------------------------------------------

TRectList::~TRectList() {
  // Must be zero first, as SetCapacity refuses to go below the count.
  count_ = 0;
  SetCapacity(0);
}

void TRectList::SetCapacity(int n) {
  if (n < count_) n = count_;
  list_.resize(n);
  capacity_ = n;
}

void TRectList::Grow() {
  int delta;
  if (capacity_ > 128)
    delta = capacity_ / 4;
  else if (capacity_ < 9)
    delta = 8;
  else
    delta = 32;
  SetCapacity(capacity_ + delta);
}

int TRectList::Add(const TRect& rect) {
  if (count_ == capacity_) Grow();
  list_[count_] = rect;
  return count_++;
}

void TRectList::Delete(int index) {
  if (index < 0 || index >= count_) return;
  for (int i = index; i < count_ - 1; ++i) list_[i] = list_[i + 1];
  --count_;
}

TRect* TRectList::Items(int index) {
  if (index < 0 || index >= count_) return nullptr;
  return &list_[index];
}

void TRectList::Clear() {
  count_ = 0;
  SetCapacity(10);
}

void TRectList::SetCount(int n) {
  if (n < 0) n = 0;
  if (n > capacity_) SetCapacity(n);
  // Reused slots may still hold deleted rectangles, so they are reset.
  for (int i = count_; i < n; ++i) list_[i] = TRect{};
  count_ = n;
}

// ---- Class list ----------------------------------------------------------------------

TClass TNamedClassList::Find(const std::string& name) const {
  for (int i = 0; i < Count(); ++i)
    if (Items(i) && Items(i)->ClassName() == name) return Items(i);
  return nullptr;
}

// ---- Generic property copy -------------------------------------------------------------

void SmartAssign(TPersistent* src, TPersistent* dst) {
  auto* s = dynamic_cast<IPublishedProperties*>(src);
  if (!s || !dst) return;
  auto* d = dynamic_cast<IPublishedProperties*>(dst);
  TPublishedProperties sp, dp;
  s->GetPublishedProperties(sp);
  if (d) d->GetPublishedProperties(dp);
  for (const auto& p : sp) {
    const TPublishedProperty* target = nullptr;
    // If dst lists a name twice, the last one is the target.
    for (const auto& q : dp)
      if (q.Name == p.Name) target = &q;
    // Properties copied before this point stay changed in dst.
    if (!target) throw EPropertyError("Unknown property: '" + p.Name + "'");
    const TPropValue v = p.Get();
    if (const auto* obj = std::get_if<TPersistent*>(&v)) {
      const TPropValue dv = target->Get();
      auto* dobj = std::get_if<TPersistent*>(&dv);
      if (*obj && dobj && *dobj) (*dobj)->Assign(*obj);
    } else if (target->Set) {
      target->Set(v);
    }
    // A setter may change the destination's property list (a new kernel
    // object replaces the old one), so read it again.
    dp.clear();
    if (d) d->GetPublishedProperties(dp);
  }
}

}  // namespace kelnor
