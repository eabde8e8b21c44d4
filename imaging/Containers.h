// Containers of the imaging code: a bucketed pointer map, a rectangle list,
// a class list searched by name, and the generic copy of published
// properties used by resamplers, kernels and nested samplers.
#pragma once

#include <functional>
#include <string>
#include <variant>
#include <vector>

#include "framework/base/Component.h"
#include "framework/base/List.h"
#include "imaging/LowLevel.h"

namespace kelnor {

// ---- Pointer map ---------------------------------------------------------------
class TPointerMap : public TObject {
 public:
  struct TPointerBucketItem {
    void* Item;
    void* Data;
  };
  static constexpr int BUCKET_COUNT = 256;

  TPointerMap() = default;
  ~TPointerMap() override;
  TPointerMap(const TPointerMap&) = delete;
  TPointerMap& operator=(const TPointerMap&) = delete;

  // The data slot of item; newItem tells whether the pair was added now.
  void** Add(void* item, void* data, bool& newItem);
  void** Add(void* item, bool& newItem) { return Add(item, nullptr, newItem); }
  void* Remove(void* item);
  bool Contains(void* item) const;
  // Raises EListError "Item not found ($0%x)" for an absent item.
  void* Data(void* item) const;
  void Clear();
  int Count() const { return count_; }

 protected:
  virtual void* Delete(int bucketIndex, int itemIndex);

 private:
  friend class TPointerMapIterator;
  static int BucketOf(const void* item) { return static_cast<int>((reinterpret_cast<uintptr_t>(item) >> 8) & 0xFF); }
  bool Find(const void* item, int& bucket, int& index) const;

  struct Bucket {
    int Count = 0;
    std::vector<TPointerBucketItem> Items;  // Items.size() is the capacity
  };
  Bucket buckets_[BUCKET_COUNT];
  int count_ = 0;
};

class TPointerMapIterator {
 public:
  explicit TPointerMapIterator(TPointerMap* map) : map_(map) {}
  bool Next();
  void* Item() const { return item_; }
  void* Data() const { return data_; }

 private:
  TPointerMap* map_;
  int bucketIndex_ = -1;
  int itemIndex_ = -1;
  void* item_ = nullptr;
  void* data_ = nullptr;
};

// ---- Rectangle list ---------------------------------------------------------------
class TRectList : public TObject {
 public:
  TRectList() = default;
  ~TRectList() override;
  int Add(const TRect& rect);
  void Delete(int index);
  TRect* Items(int index);  // null when out of range
  virtual void Clear();
  int Count() const { return count_; }
  void SetCount(int n);
  int Capacity() const { return capacity_; }
  void SetCapacity(int n);

 protected:
  virtual void Grow();

 private:
  std::vector<TRect> list_;
  int count_ = 0;
  int capacity_ = 0;
};

// ---- Class list --------------------------------------------------------------------
class TNamedClassList : public TClassList {
 public:
  // The first class whose name equals name exactly (case matters), or null.
  TClass Find(const std::string& name) const;
};

// ---- Published properties ---------------------------------------------------------
// What the generic property copy reads and writes. Objects are copied by
// the destination object's Assign.
using TPropValue = std::variant<int64_t, double, std::string, TPersistent*>;

struct TPublishedProperty {
  std::string Name;
  std::function<TPropValue()> Get;
  std::function<void(const TPropValue&)> Set;  // not used for objects
};
using TPublishedProperties = std::vector<TPublishedProperty>;

// Classes whose published properties take part in the generic copy list
// them here, in the order they are copied.
class IPublishedProperties {
 public:
  virtual ~IPublishedProperties() = default;
  virtual void GetPublishedProperties(TPublishedProperties& props) = 0;
};

KELNOR_EXCEPTION(EPropertyError, Exception)

// Copies every published property of src to the property of the same name
// of dst (events are never listed). A property dst lacks raises
// EPropertyError.
void SmartAssign(TPersistent* src, TPersistent* dst);

}  // namespace kelnor
