/*
 * Stores untyped pointers in a vector and reports items that come or go through the virtual
 * Notify, which is how an object list frees what it owns. Remove, Clear and a shrinking SetCount
 * all end in Delete, so a descendant sees the same lnDeleted for each non-null item they drop.
 * Exchange, Move and Sort only change positions and do not notify. Index checks come before the
 * vector is changed.
 */
#include "List.h"

#include <algorithm>

namespace kelnor {

KELNOR_IMPLEMENT(TList, TObject)
KELNOR_IMPLEMENT(TObjectList, TList)
KELNOR_IMPLEMENT(TClassList, TObject)

namespace {
// The list messages carry at most one %d.
AnsiString ListMessage(const char* fmt, int index) {
  AnsiString s = fmt;
  auto p = s.find("%d");
  if (p != AnsiString::npos) s.replace(p, 2, std::to_string(index));
  return s;
}
}  // namespace

void TList::Error(const char* fmt, int index) { throw EListError(ListMessage(fmt, index)); }

TList::~TList() {
  // A descendant that frees its items clears itself in its own destructor;
  // here Notify no longer reaches it.
  Clear();
}

int TList::Add(void* item) {
  items_.push_back(item);
  if (item) Notify(item, lnAdded);
  return Count() - 1;
}

void TList::Insert(int index, void* item) {
  if (index < 0 || index > Count()) Error("List index out of bounds (%d)", index);
  items_.insert(items_.begin() + index, item);
  if (item) Notify(item, lnAdded);
}

void TList::Delete(int index) {
  if (index < 0 || index >= Count()) Error("List index out of bounds (%d)", index);
  void* item = items_[index];
  // The item leaves the vector before Notify runs, so a destructor started from there no longer
  // finds it at this place.
  items_.erase(items_.begin() + index);
  if (item) Notify(item, lnDeleted);
}

int TList::Remove(void* item) {
  int i = IndexOf(item);
  if (i >= 0) Delete(i);
  return i;
}

void* TList::Extract(void* item) {
  int i = IndexOf(item);
  if (i < 0) return nullptr;
  void* result = items_[i];
  // Erased here and not through Delete, so an owning list gets lnExtracted and leaves the object
  // alive for the caller.
  items_.erase(items_.begin() + i);
  Notify(result, lnExtracted);
  return result;
}

int TList::IndexOf(void* item) const {
  auto it = std::find(items_.begin(), items_.end(), item);
  return it == items_.end() ? -1 : static_cast<int>(it - items_.begin());
}

void TList::Exchange(int a, int b) {
  if (a < 0 || a >= Count()) Error("List index out of bounds (%d)", a);
  if (b < 0 || b >= Count()) Error("List index out of bounds (%d)", b);
  std::swap(items_[a], items_[b]);
}

void TList::Move(int from, int to) {
  if (from == to) return;
  if (to < 0 || to >= Count()) Error("List index out of bounds (%d)", to);
  void* item = Get(from);
  // The target index counts after the removal: with A, B, C, D, moving 0 to 2 gives B, C, A, D.
  items_.erase(items_.begin() + from);
  items_.insert(items_.begin() + to, item);
}

void TList::Clear() {
  SetCount(0);
  items_.shrink_to_fit();
}

void TList::Pack() { items_.erase(std::remove(items_.begin(), items_.end(), nullptr), items_.end()); }

namespace {
// Sorts v from l to r inclusive, recursing into the left part and looping over the right. Equal
// items may change order. The scans have no bounds check and rely on a consistent compare to stop
// them.
void QuickSortPointers(std::vector<void*>& v, int l, int r, TListSortCompare compare) {
  int i;
  do {
    i = l;
    int j = r;
    void* p = v[(l + r) >> 1];
    do {
      while (compare(v[i], p) < 0) ++i;
      while (compare(v[j], p) > 0) --j;
      if (i <= j) {
        std::swap(v[i], v[j]);
        ++i;
        --j;
      }
    } while (i <= j);
    if (l < j) QuickSortPointers(v, l, j, compare);
    l = i;
  } while (i < r);
}
}  // namespace

void TList::Sort(TListSortCompare compare) {
  if (compare && Count() > 1) QuickSortPointers(items_, 0, Count() - 1, compare);
}

void* TList::First() const { return Get(0); }
void* TList::Last() const { return Get(Count() - 1); }

// Growing appends nulls without notifying; shrinking from 5 to 2 deletes indexes 4, 3 and 2.
void TList::SetCount(int n) {
  if (n < 0) Error("List count out of bounds (%d)", n);
  if (n > Count()) {
    items_.resize(n, nullptr);
  } else {
    // Deleting one by one from the end lets descendants free what they own.
    for (int i = Count() - 1; i >= n; --i) Delete(i);
  }
}

void TList::SetCapacity(int n) {
  if (n < Count()) Error("List capacity out of bounds (%d)", n);
  // A request below the present capacity but not below Count is accepted and changes nothing.
  if (n > Capacity()) items_.reserve(n);
}

void* TList::Get(int index) const {
  if (index < 0 || index >= Count()) Error("List index out of bounds (%d)", index);
  return items_[index];
}

void TList::Put(int index, void* item) {
  if (index < 0 || index >= Count()) Error("List index out of bounds (%d)", index);
  void* old = items_[index];
  // Putting the same pointer back must do nothing, or an owning list would free the object it
  // still holds.
  if (old == item) return;
  items_[index] = item;
  if (old) Notify(old, lnDeleted);
  if (item) Notify(item, lnAdded);
}

// ---- TObjectList ---------------------------------------------------------------

TObjectList::~TObjectList() { Clear(); }

void TObjectList::Notify(void* item, TListNotification action) {
  if (owns_ && action == lnDeleted) delete static_cast<TObject*>(item);
  TList::Notify(item, action);
}

// ---- TClassList ------------------------------------------------------------------

int TClassList::IndexOf(TClass c) const {
  auto it = std::find(items_.begin(), items_.end(), c);
  return it == items_.end() ? -1 : static_cast<int>(it - items_.begin());
}

int TClassList::Remove(TClass c) {
  int i = IndexOf(c);
  if (i >= 0) items_.erase(items_.begin() + i);
  return i;
}

TClass TClassList::Items(int i) const {
  if (i < 0 || i >= Count()) throw EListError(ListMessage("List index out of bounds (%d)", i));
  return items_[i];
}

}  // namespace kelnor
