// Pointer, object and class lists.
#pragma once

#include <vector>

#include "Exception.h"

namespace kelnor {

using TListSortCompare = int (*)(void* a, void* b);
// An owning list frees the object on lnDeleted and lets it live on lnExtracted.
enum TListNotification { lnAdded, lnExtracted, lnDeleted };

// Owns its vector but not what the pointers refer to; a descendant adds ownership by overriding
// Notify.
class TList : public TObject {
  KELNOR_CLASS(TList, TObject)
 public:
  TList() = default;
  ~TList() override;
  int Add(void* item);
  void Insert(int index, void* item);
  void Delete(int index);          // EListError "List index out of bounds (%d)"
  int Remove(void* item);          // index it had, or -1
  void* Extract(void* item);
  int IndexOf(void* item) const;
  void Exchange(int a, int b);
  void Move(int from, int to);
  void Clear();
  void Pack();                     // drops null entries
  void Sort(TListSortCompare compare);
  void* First() const;
  void* Last() const;
  int Count() const { return static_cast<int>(items_.size()); }
  void SetCount(int n);
  int Capacity() const { return static_cast<int>(items_.capacity()); }
  void SetCapacity(int n);
  void* Get(int index) const;
  void Put(int index, void* item);
  void* operator[](int index) const { return Get(index); }
  // Direct access to the array: writes through it skip the range checks and Notify, and the
  // pointer can go stale once the list grows or is cleared.
  void** List() { return items_.data(); }

 protected:
  // Runs after the vector has been changed, so an override sees the new contents.
  virtual void Notify(void* item, TListNotification action) {}
  [[noreturn]] static void Error(const char* fmt, int index);

 private:
  std::vector<void*> items_;
};

// A list that frees its objects when they are deleted or the list is freed
// (when OwnsObjects).
class TObjectList : public TList {
  KELNOR_CLASS(TObjectList, TList)
 public:
  explicit TObjectList(bool ownsObjects = true) : owns_(ownsObjects) {}
  ~TObjectList() override;
  int Add(TObject* o) { return TList::Add(o); }
  // The stored void pointer is cast straight back to TObject, so items put in through the
  // inherited void* calls must be converted to TObject* first.
  TObject* Items(int index) const { return static_cast<TObject*>(Get(index)); }
  int IndexOf(TObject* o) const { return TList::IndexOf(o); }
  int Remove(TObject* o) { return TList::Remove(o); }
  TObject* Extract(TObject* o) { return static_cast<TObject*>(TList::Extract(o)); }
  bool OwnsObjects() const { return owns_; }
  // Decides what later deletions do, including those made by the destructor; items already in the
  // list are not touched.
  void SetOwnsObjects(bool v) { owns_ = v; }

 protected:
  void Notify(void* item, TListNotification action) override;

 private:
  bool owns_;
};

class TClassList : public TObject {
  KELNOR_CLASS(TClassList, TObject)
 public:
  // Duplicates are kept; Remove then drops the first match.
  int Add(TClass c) { items_.push_back(c); return Count() - 1; }
  int IndexOf(TClass c) const;
  int Remove(TClass c);
  int Count() const { return static_cast<int>(items_.size()); }
  TClass Items(int i) const;
  void Clear() { items_.clear(); }

 private:
  std::vector<TClass> items_;
};

}  // namespace kelnor
