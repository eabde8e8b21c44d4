/*
 * Keeps ordered lists of owned items, where an item joins or leaves only through its
 * SetCollection, which calls the collection's InsertItem or RemoveItem. Those two keep the item
 * list and the item's back pointer in step, send Notify, and then report through Changed. Update
 * runs only while the update count is zero, so bulk work between BeginUpdate and EndUpdate is
 * reported once at the end. Deleting an item takes it out of its collection.
 */
#include "Collection.h"

#include <algorithm>

#include "Guards.h"
#include "SysUtils.h"

namespace kelnor {

KELNOR_IMPLEMENT(TCollectionItem, TPersistent)
KELNOR_IMPLEMENT(TCollection, TPersistent)
KELNOR_IMPLEMENT(TOwnedCollection, TCollection)

namespace {
// The actions passed to TCollection::Notify.
enum { cnAdded = 0, cnExtracting = 1, cnDeleting = 2 };

[[noreturn]] void IndexError(int index) {
  throw EListError("List index out of bounds (" + std::to_string(index) + ")");
}
}  // namespace

// ---- TCollectionItem -----------------------------------------------------------------

TCollectionItem::TCollectionItem(TCollection* collection) { SetCollection(collection); }

// Leaving the collection here is what shortens the list, and the loop in Clear relies on it to
// end. Derived parts of the item are already destroyed when Notify gets cnExtracting this way.
TCollectionItem::~TCollectionItem() { SetCollection(nullptr); }

void TCollectionItem::SetCollection(TCollection* c) {
  if (c == collection_) return;
  if (collection_) collection_->RemoveItem(this);
  if (c) c->InsertItem(this);
}

int TCollectionItem::Index() const {
  if (!collection_) return -1;
  const auto& items = collection_->items_;
  auto it = std::find(items.begin(), items.end(), this);
  return it == items.end() ? -1 : static_cast<int>(it - items.begin());
}

// The index is the item's final position: with A B C D, moving A to 2 first leaves B C D and then
// gives B C A D. An item without a collection is left alone, whatever the index.
void TCollectionItem::SetIndex(int index) {
  int current = Index();
  if (current < 0 || current == index) return;
  auto& items = collection_->items_;
  if (index < 0 || index >= static_cast<int>(items.size())) IndexError(index);
  items.erase(items.begin() + current);
  items.insert(items.begin() + index, this);
  Changed(true);
}

AnsiString TCollectionItem::DisplayName() const { return ClassName(); }

AnsiString TCollectionItem::GetNamePath() {
  if (collection_) return collection_->GetNamePath() + "[" + std::to_string(Index()) + "]";
  return ClassName();
}

TPersistent* TCollectionItem::GetOwner() { return collection_; }

void TCollectionItem::Changed(bool allItems) {
  if (collection_ && collection_->updateCount_ == 0) collection_->Update(allItems ? nullptr : this);
}

// ---- TCollection -----------------------------------------------------------------------

TCollection::TCollection(TClass itemClass) : itemClass_(itemClass) {}

TCollection::TCollection(TClass itemClass, ItemFactory factory) : itemClass_(itemClass), factory_(factory) {}

// Holding the count at one keeps Update from running while the collection is being destroyed.
TCollection::~TCollection() {
  updateCount_ = 1;
  Clear();
}

TCollectionItem* TCollection::Add() {
  TCollectionItem* item = nullptr;
  if (factory_) {
    item = factory_(this);
  } else {
    if (!itemClass_ || !itemClass_->InheritsFrom(TCollectionItem::StaticClass()))
      throw EInvalidOperation("Invalid collection item class");
    TObject* made = itemClass_->Create(nullptr);
    item = dynamic_cast<TCollectionItem*>(made);
    if (!item) {
      delete made;
      throw EInvalidOperation("Cannot create an instance of " + itemClass_->ClassName());
    }
  }
  if (!item) throw EInvalidOperation("The collection item factory made no item");
  // A factory may already have put the item in this collection through its constructor; otherwise
  // it joins here.
  if (item->Collection() != this) item->SetCollection(this);
  return item;
}

TCollectionItem* TCollection::Insert(int index) {
  // Checked before Add, so a bad index creates nothing. An index equal to Count() is valid and
  // leaves the new item at the end.
  if (index < 0 || index > Count()) IndexError(index);
  TCollectionItem* item = Add();
  item->SetIndex(index);
  return item;
}

void TCollection::Delete(int index) {
  TCollectionItem* item = Items(index);
  Notify(item, cnDeleting);
  delete item;
}

void TCollection::Clear() {
  if (items_.empty()) return;
  TUpdateGuard update(this);
  while (!items_.empty()) delete items_.back();
}

TCollectionItem* TCollection::Items(int index) const {
  if (index < 0 || index >= Count()) IndexError(index);
  return items_[index];
}

// Ids come from a counter that only grows, so a removed item's id is not handed out again by this
// collection.
TCollectionItem* TCollection::FindItemID(int id) const {
  for (TCollectionItem* item : items_)
    if (item->id_ == id) return item;
  return nullptr;
}

void TCollection::BeginUpdate() { ++updateCount_; }

void TCollection::EndUpdate() {
  if (updateCount_ > 0) --updateCount_;
  Changed();
}

void TCollection::Assign(TPersistent* source) {
  if (auto* other = dynamic_cast<TCollection*>(source)) {
    // Clear would otherwise empty the source before it is copied.
    if (other == this) return;
    {
      TUpdateGuard update(this);
      Clear();
      for (TCollectionItem* item : other->items_) Add()->Assign(item);
    }
    return;
  }
  TPersistent::Assign(source);
}

void TCollection::Changed() {
  if (updateCount_ == 0) Update(nullptr);
}

// The item is fully linked before Notify, so a handler can read its index and id. Moving to
// another collection gives it a new id.
void TCollection::InsertItem(TCollectionItem* item) {
  items_.push_back(item);
  item->collection_ = this;
  item->id_ = nextId_++;
  Notify(item, cnAdded);
  Changed();
}

void TCollection::RemoveItem(TCollectionItem* item) {
  // Sent before the erase, while Index() still finds the item.
  Notify(item, cnExtracting);
  items_.erase(std::remove(items_.begin(), items_.end(), item), items_.end());
  item->collection_ = nullptr;
  Changed();
}

}  // namespace kelnor
