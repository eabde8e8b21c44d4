/*
 * Checks the pointer list, the object list that can own its contents, and the class list. The
 * plain list is filled with small integers dressed up as pointers, so its contents compare as
 * numbers. Ownership is checked with objects that log their ID when destroyed, which makes both
 * the moment and the order of freeing visible.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "framework/base/List.h"

using namespace kelnor;

namespace {
// Counts its own destructions so ownership can be checked.
class TTracked : public TObject {
 public:
  explicit TTracked(std::vector<int>* log, int id) : log_(log), id_(id) {}
  ~TTracked() override { log_->push_back(id_); }

 private:
  std::vector<int>* log_;
  int id_;
};

// These pointers carry numbers and must not be dereferenced; V reverses P.
void* P(intptr_t v) { return reinterpret_cast<void*>(v); }
intptr_t V(void* p) { return reinterpret_cast<intptr_t>(p); }

std::vector<intptr_t> Items(TList& l) {
  std::vector<intptr_t> r;
  for (int i = 0; i < l.Count(); ++i) r.push_back(V(l[i]));
  return r;
}

template <class F>
std::string ListErrorOf(F f) {
  // Gives the message of an EListError, or a fixed text on success. Other exceptions pass through
  // to the test.
  try {
    f();
  } catch (const EListError& e) {
    return e.Message();
  }
  return "(no error)";
}
}  // namespace

TEST(List, AddInsertMoveExchangeAndPack) {
  TList l;
  l.Add(P(1));
  l.Add(P(3));
  l.Insert(1, P(2));
  l.Insert(3, P(4));  // at the end is allowed
  EXPECT_EQ(Items(l), (std::vector<intptr_t>{1, 2, 3, 4}));
  // Move shifts the items in between, giving 2, 3, 4, 1, whereas Exchange swaps two places and
  // leaves the rest alone, giving 1, 3, 4, 2.
  l.Move(0, 3);
  EXPECT_EQ(Items(l), (std::vector<intptr_t>{2, 3, 4, 1}));
  l.Exchange(0, 3);
  EXPECT_EQ(Items(l), (std::vector<intptr_t>{1, 3, 4, 2}));
  // Remove returns the index the item had, or -1 when it is absent; Extract returns the pointer
  // itself, or null.
  EXPECT_EQ(l.Remove(P(4)), 2);
  EXPECT_EQ(l.Remove(P(9)), -1);
  EXPECT_EQ(V(l.Extract(P(3))), 3);
  EXPECT_EQ(l.Extract(P(3)), nullptr);
  l.SetCount(4);  // grows with nulls
  l.Put(3, P(7));
  EXPECT_EQ(Items(l), (std::vector<intptr_t>{1, 2, 0, 7}));
  l.Pack();
  EXPECT_EQ(Items(l), (std::vector<intptr_t>{1, 2, 7}));
  EXPECT_EQ(V(l.First()), 1);
  EXPECT_EQ(V(l.Last()), 7);
  l.Clear();
  EXPECT_EQ(l.Count(), 0);
}

TEST(List, IndexErrorsNameTheIndex) {
  TList l;
  l.Add(P(1));
  EXPECT_EQ(ListErrorOf([&] { l.Get(1); }), "List index out of bounds (1)");
  EXPECT_EQ(ListErrorOf([&] { l.Delete(-1); }), "List index out of bounds (-1)");
  // Insert accepts an index equal to the count, so with one item 1 would pass and 2 is the first
  // to fail.
  EXPECT_EQ(ListErrorOf([&] { l.Insert(2, nullptr); }), "List index out of bounds (2)");
  EXPECT_EQ(ListErrorOf([&] { l.Put(5, nullptr); }), "List index out of bounds (5)");
  EXPECT_EQ(ListErrorOf([&] { l.Move(0, 1); }), "List index out of bounds (1)");
  EXPECT_EQ(ListErrorOf([&] { l.Exchange(0, 3); }), "List index out of bounds (3)");
  TList empty;
  EXPECT_EQ(ListErrorOf([&] { empty.First(); }), "List index out of bounds (0)");
  TClassList classes;
  EXPECT_EQ(ListErrorOf([&] { classes.Items(0); }), "List index out of bounds (0)");
}

TEST(List, SortOrdersByComparer) {
  TList l;
  for (intptr_t v : {5, 3, 9, 1, 7, 3, 8, 2}) l.Add(P(v));
  // Narrowing the difference to int suits these small values; differences between real addresses
  // might not fit.
  l.Sort([](void* a, void* b) { return static_cast<int>(V(a) - V(b)); });
  EXPECT_EQ(Items(l), (std::vector<intptr_t>{1, 2, 3, 3, 5, 7, 8, 9}));
}

TEST(ObjectList, OwnsObjectsFreesOnDeleteClearPutAndDestruction) {
  std::vector<int> freed;
  {
    TObjectList l;
    for (int i = 0; i < 5; ++i) l.Add(new TTracked(&freed, i));
    l.Delete(1);
    EXPECT_EQ(freed, (std::vector<int>{1}));
    l.Remove(l.Items(0));
    EXPECT_EQ(freed, (std::vector<int>{1, 0}));
    TObject* kept = l.Extract(l.Items(0));  // extracting hands it back
    EXPECT_EQ(freed.size(), 2u);
    delete kept;  // id 2
    l.Put(0, new TTracked(&freed, 10));  // replaces id 3
    EXPECT_EQ(freed, (std::vector<int>{1, 0, 2, 3}));
  }
  // The list held 10 and 4 at the end of the block, so this order shows that the remaining objects
  // are freed from the last to the first.
  EXPECT_EQ(freed, (std::vector<int>{1, 0, 2, 3, 4, 10}));

  freed.clear();
  // Lives on the stack, so a list that freed it would be deleting memory it cannot own. Its own
  // destructor logs only after the final check.
  TTracked stays(&freed, 99);
  {
    TObjectList notOwning(false);
    notOwning.Add(&stays);
    notOwning.Clear();
  }
  EXPECT_TRUE(freed.empty());
}

TEST(ClassList, AddIndexOfRemove) {
  TClassList l;
  l.Add(TList::StaticClass());
  l.Add(TObjectList::StaticClass());
  EXPECT_EQ(l.IndexOf(TObjectList::StaticClass()), 1);
  EXPECT_EQ(l.Remove(TList::StaticClass()), 0);
  // Removal closes the gap, so the second class moves to index 0.
  EXPECT_EQ(l.Items(0), TObjectList::StaticClass());
  EXPECT_EQ(l.IndexOf(TList::StaticClass()), -1);
}
