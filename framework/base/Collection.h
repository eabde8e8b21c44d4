// Collections: owned, ordered items with an identity (ID) and a display name.
#pragma once

#include <vector>

#include "Component.h"

namespace kelnor {

class TCollection;

class TCollectionItem : public TPersistent {
  KELNOR_CLASS(TCollectionItem, TPersistent)
 public:
  explicit TCollectionItem(TCollection* collection = nullptr);
  ~TCollectionItem() override;
  TCollection* Collection() const { return collection_; }
  void SetCollection(TCollection* c);
  int Index() const;
  void SetIndex(int index);
  int ID() const { return id_; }
  virtual AnsiString DisplayName() const;
  AnsiString GetNamePath() override;
  TPersistent* GetOwner() override;

 protected:
  void Changed(bool allItems);

 private:
  friend class TCollection;
  TCollection* collection_ = nullptr;
  int id_ = 0;
};

using TCollectionItemClass = TClass;

class TCollection : public TPersistent {
  KELNOR_CLASS(TCollection, TPersistent)
 public:
  // itemClass must be a TCollectionItem class that can be made by name;
  // a custom factory may be given for item classes with other constructors.
  explicit TCollection(TClass itemClass);
  using ItemFactory = TCollectionItem* (*)(TCollection*);
  TCollection(TClass itemClass, ItemFactory factory);
  ~TCollection() override;

  TCollectionItem* Add();
  TCollectionItem* Insert(int index);
  void Delete(int index);
  void Clear();
  int Count() const { return static_cast<int>(items_.size()); }
  TCollectionItem* Items(int index) const;
  TCollectionItem* FindItemID(int id) const;
  TClass ItemClass() const { return itemClass_; }
  void BeginUpdate();
  void EndUpdate();
  int UpdateCount() const { return updateCount_; }
  void Assign(TPersistent* source) override;
  TPersistent* GetOwner() override { return nullptr; }

 protected:
  virtual void Update(TCollectionItem* item) {}
  virtual void Notify(TCollectionItem* item, int action) {}
  void Changed();

 private:
  friend class TCollectionItem;
  void InsertItem(TCollectionItem* item);
  void RemoveItem(TCollectionItem* item);
  TClass itemClass_;
  ItemFactory factory_ = nullptr;
  std::vector<TCollectionItem*> items_;
  int nextId_ = 0;
  int updateCount_ = 0;
};

// A collection that belongs to a persistent owner (for name paths).
class TOwnedCollection : public TCollection {
  KELNOR_CLASS(TOwnedCollection, TCollection)
 public:
  TOwnedCollection(TPersistent* owner, TClass itemClass) : TCollection(itemClass), owner_(owner) {}
  TOwnedCollection(TPersistent* owner, TClass itemClass, ItemFactory f)
      : TCollection(itemClass, f), owner_(owner) {}
  TPersistent* GetOwner() override { return owner_; }

 private:
  TPersistent* owner_;
};

}  // namespace kelnor
