/*
 * Checks component ownership, naming and free notification, then the item numbering, update
 * batching and copying of collections. Probes append a line to a log when they are destroyed or
 * lose a watched component, and the tests compare that whole log, so the order of events is
 * checked along with the events. The log belongs to the test and has to outlive the probes, whose
 * destructors still write to it. The collection tests work the same way, with a collection that
 * counts its updates and notes its item notifications as "id:action".
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "framework/base/Collection.h"
#include "framework/base/Component.h"
#include "framework/base/Strings.h"

using namespace kelnor;

namespace {
// A component that logs its destruction and clears its link to a watched
// component when that one goes away.
class TProbe : public TComponent {
  KELNOR_CLASS(TProbe, TComponent)
 public:
  TProbe(TComponent* owner, std::string id, std::vector<std::string>* log)
      : TComponent(owner), id_(std::move(id)), log_(log), createdOwner_(owner) {}
  ~TProbe() override {
    // Asks the owner given at construction, which therefore must still exist when the probe is
    // freed, even if the probe has moved to another owner since.
    log_->push_back("free " + id_ + (createdOwner_ && createdOwner_->IsDestroying() ? " (owner destroying)" : ""));
  }
  // Passing null only drops the link. An earlier FreeNotification stays registered until
  // RemoveFreeNotification is called.
  void Watch(TProbe* other) {
    watched = other;
    if (other) FreeNotification(other);
  }
  TProbe* watched = nullptr;
  int removals = 0;

 protected:
  void Notification(TComponent* c, TOperation op) override {
    TComponent::Notification(c, op);
    if (op == opRemove) {
      // Counts every removal notice, including those for components that are not being watched, so
      // a zero proves that no notice came at all.
      ++removals;
      if (c == watched) {
        watched = nullptr;
        log_->push_back(id_ + " lost " + static_cast<TProbe*>(c)->id_);
      }
    }
  }

 private:
  std::string id_;
  std::vector<std::string>* log_;
  // Set once and not updated by InsertComponent or RemoveComponent, so it can differ from Owner().
  TComponent* createdOwner_;
};
KELNOR_IMPLEMENT(TProbe, TComponent)

template <class F>
std::string ComponentErrorOf(F f) {
  // Turns success and failure into one comparable string, so a table can hold both. An exception
  // of another type passes through and fails the calling test.
  try {
    f();
  } catch (const EComponentError& e) {
    return e.Message();
  }
  return "(no error)";
}

// A collection item with a payload and an Assign of its own.
class TNoteItem : public TCollectionItem {
  KELNOR_CLASS(TNoteItem, TCollectionItem)
 public:
  explicit TNoteItem(TCollection* c = nullptr) : TCollectionItem(c) {}
  std::string text;
  // Copies the text alone; the target keeps its own ID and place. A null source fails the cast as
  // well and goes on to the inherited Assign.
  void Assign(TPersistent* source) override {
    if (auto* other = dynamic_cast<TNoteItem*>(source)) {
      text = other->text;
      return;
    }
    TCollectionItem::Assign(source);
  }
  AnsiString DisplayName() const override { return text.empty() ? TCollectionItem::DisplayName() : text; }
};
KELNOR_IMPLEMENT(TNoteItem, TCollectionItem)

class TCountingCollection : public TCollection {
  KELNOR_CLASS(TCountingCollection, TCollection)
 public:
  // The item class given here is what makes Add build TNoteItem objects, and the static_casts in
  // the tests below depend on it.
  TCountingCollection() : TCollection(TNoteItem::StaticClass()) {}
  int updates = 0;
  std::vector<std::string> notes;

 protected:
  void Update(TCollectionItem*) override { ++updates; }
  void Notify(TCollectionItem* item, int action) override {
    notes.push_back(std::to_string(item->ID()) + ":" + std::to_string(action));
  }
};
KELNOR_IMPLEMENT(TCountingCollection, TCollection)

std::vector<int> Ids(const TCollection& c) {
  // Lists IDs in index order, so one comparison shows both which items are present and where they
  // stand.
  std::vector<int> r;
  for (int i = 0; i < c.Count(); ++i) r.push_back(c.Items(i)->ID());
  return r;
}
}  // namespace

TEST(Component, OwnerFreesOwnedInReverseOrderWhileDestroying) {
  std::vector<std::string> log;
  auto* owner = new TProbe(nullptr, "owner", &log);
  new TProbe(owner, "a", &log);
  auto* b = new TProbe(owner, "b", &log);
  new TProbe(owner, "c", &log);
  new TProbe(b, "b1", &log);
  EXPECT_EQ(owner->ComponentCount(), 3);
  EXPECT_EQ(b->ComponentIndex(), 1);
  EXPECT_EQ(b->Owner(), owner);
  delete owner;
  // "free owner" comes first because a derived destructor body runs before its base's. The owned
  // ones then go last to first: c, then b, which frees its own b1 before a has its turn.
  EXPECT_EQ(log, (std::vector<std::string>{"free owner", "free c (owner destroying)", "free b (owner destroying)",
                                           "free b1 (owner destroying)", "free a (owner destroying)"}));
}

TEST(Component, FreeingAnOwnedComponentLeavesItsOwner) {
  std::vector<std::string> log;
  TProbe owner(nullptr, "owner", &log);
  auto* a = new TProbe(&owner, "a", &log);
  auto* b = new TProbe(&owner, "b", &log);
  delete a;
  EXPECT_EQ(owner.ComponentCount(), 1);
  EXPECT_EQ(owner.Components(0), b);
  // Moving to another owner takes it out of the first.
  TProbe other(nullptr, "other", &log);
  other.InsertComponent(b);
  EXPECT_EQ(owner.ComponentCount(), 0);
  EXPECT_EQ(b->Owner(), &other);
  // Removal hands the component back without freeing it, so the test has to delete b itself.
  other.RemoveComponent(b);
  EXPECT_EQ(b->Owner(), nullptr);
  delete b;
}

TEST(Component, FreeNotificationWorksBothWays) {
  std::vector<std::string> log;
  {
    auto* watcher = new TProbe(nullptr, "watcher", &log);
    auto* target = new TProbe(nullptr, "target", &log);
    watcher->Watch(target);
    target->Watch(watcher);
    EXPECT_TRUE(watcher->ComponentState() & csFreeNotification);
    delete target;
    EXPECT_EQ(watcher->watched, nullptr);
    delete watcher;  // target is gone: nothing left to tell
  }
  // The "lost" line follows "free target": the probe's destructor body logs before the base
  // destructor runs.
  EXPECT_EQ(log, (std::vector<std::string>{"free target", "watcher lost target", "free watcher"}));

  log.clear();
  auto* watcher = new TProbe(nullptr, "watcher", &log);
  auto* target = new TProbe(nullptr, "target", &log);
  watcher->Watch(target);
  target->watched = watcher;  // linked one way only, yet told both ways
  delete watcher;
  EXPECT_EQ(target->watched, nullptr);
  delete target;
  EXPECT_EQ(log, (std::vector<std::string>{"free watcher", "target lost watcher", "free target"}));
}

TEST(Component, RemoveFreeNotificationStopsTheCalls) {
  std::vector<std::string> log;
  TProbe a(nullptr, "a", &log);
  auto* b = new TProbe(nullptr, "b", &log);
  a.Watch(b);
  a.RemoveFreeNotification(b);
  delete b;
  // The watched pointer still holds the address of the freed b, so it may be compared here but not
  // followed.
  EXPECT_EQ(a.watched, b);  // not told any more
  EXPECT_EQ(a.removals, 0);
  EXPECT_FALSE(a.ComponentState() & csFreeNotification);
}

TEST(Component, SiblingsAreToldWhenTheOwnerFreesThem) {
  std::vector<std::string> log;
  auto* owner = new TProbe(nullptr, "owner", &log);
  auto* first = new TProbe(owner, "first", &log);
  auto* second = new TProbe(owner, "second", &log);
  first->Watch(second);
  auto* outside = new TProbe(nullptr, "outside", &log);
  outside->Watch(first);
  delete owner;  // second goes first; first learns of it; outside learns of first
  EXPECT_EQ(outside->watched, nullptr);
  // A sibling hears of the removal before the freed component logs its own end, while the outside
  // watcher hears after it. That is why the two "lost" lines stand on different sides of their
  // "free" lines.
  EXPECT_EQ(log, (std::vector<std::string>{"free owner", "first lost second", "free second (owner destroying)",
                                           "free first (owner destroying)", "outside lost first"}));
  delete outside;
}

TEST(Component, NamesAreIdentifiersUniqueWithinTheOwner) {
  std::vector<std::string> log;
  TProbe owner(nullptr, "owner", &log);
  auto* a = new TProbe(&owner, "a", &log);
  auto* b = new TProbe(&owner, "b", &log);
  a->SetName("BtnOpslaan");
  struct Case {
    const char* name;
    const char* error;
  };
  // The rows run in order on the same component, and a row without an error leaves b renamed. The
  // last row clears the name, so b ends up unnamed for the checks after the loop.
  const Case cases[] = {
      {"btnopslaan", "A component named btnopslaan already exists"},
      {"1knop", "'1knop' is not a valid component name"},
      {"met spatie", "'met spatie' is not a valid component name"},
      {"\xE9" "x", "'\xE9x' is not a valid component name"},
      {"_Knop2", "(no error)"},
      {"", "(no error)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(ComponentErrorOf([&] { b->SetName(c.name); }), c.error);
  }
  EXPECT_EQ(ComponentErrorOf([&] { a->SetName("BTNOPSLAAN"); }), "(no error)");  // its own name, other case
  EXPECT_EQ(a->Name(), "BTNOPSLAAN");
  EXPECT_EQ(owner.FindComponent("btnOpslaan"), a);
  // b has no name at this point, yet looking up an empty name must not return it.
  EXPECT_EQ(owner.FindComponent(""), nullptr);
  EXPECT_EQ(owner.FindComponent("onbekend"), nullptr);
  // Two unnamed components may live side by side; inserting a clash fails.
  TProbe stray(nullptr, "stray", &log);
  // Without an owner there is nothing to clash with, so the name is accepted here and the conflict
  // appears at insertion. The failed insertion must leave the owner null, because stray lives on
  // the stack.
  stray.SetName("btnopslaan");
  EXPECT_EQ(ComponentErrorOf([&] { owner.InsertComponent(&stray); }), "A component named btnopslaan already exists");
  EXPECT_EQ(stray.Owner(), nullptr);
  EXPECT_TRUE(IsValidIdent("abc_12"));
  // SetName accepts an empty string as "no name" although it is not a valid identifier, so the two
  // rules have to stay separate.
  EXPECT_FALSE(IsValidIdent(""));
}

TEST(Component, LoadingStateAndTag) {
  std::vector<std::string> log;
  TProbe c(nullptr, "c", &log);
  c.SetTag(-7);
  EXPECT_EQ(c.Tag(), -7);
  c.SetLoading(true);
  EXPECT_TRUE(c.IsLoading());
  c.Loaded();
  EXPECT_FALSE(c.IsLoading());
}

TEST(Persistent, AssignWithoutSupportNamesBothClasses) {
  TStringList list;
  TCountingCollection collection;
  struct Case {
    TPersistent* source;
    const char* message;
  };
  const Case cases[] = {
      {&collection, "Cannot assign a TCountingCollection to a TStringList"},
      {nullptr, "Cannot assign a nil to a TStringList"},
  };
  for (const Case& c : cases) {
    try {
      list.Assign(c.source);
      // Reached only if Assign returns normally; without it a missing exception would pass
      // unnoticed.
      ADD_FAILURE() << "no error for " << c.message;
    } catch (const EConvertError& e) {
      EXPECT_EQ(e.Message(), c.message);
    }
  }
  EXPECT_THROW(collection.Assign(&list), EConvertError);
}

TEST(Collection, ItemsGetIdsAndMove) {
  TCountingCollection c;
  auto* first = static_cast<TNoteItem*>(c.Add());
  c.Add();
  c.Add();
  EXPECT_EQ(Ids(c), (std::vector<int>{0, 1, 2}));
  EXPECT_EQ(first->ClassName(), "TNoteItem");
  EXPECT_EQ(first->Collection(), &c);

  c.Delete(1);
  EXPECT_EQ(Ids(c), (std::vector<int>{0, 2}));
  EXPECT_EQ(c.FindItemID(1), nullptr);
  ASSERT_NE(c.FindItemID(2), nullptr);
  // An ID is not a position: with item 1 gone, the item with ID 2 sits at index 1.
  EXPECT_EQ(c.FindItemID(2)->Index(), 1);

  TCollectionItem* inserted = c.Insert(0);  // IDs keep counting after a delete
  EXPECT_EQ(inserted->ID(), 3);
  EXPECT_EQ(Ids(c), (std::vector<int>{3, 0, 2}));
  // The index is the final position: taking 0 out of {3, 0, 2} and placing it at 2 gives {3, 2,
  // 0}. With three items, 3 is already out of range.
  first->SetIndex(2);
  EXPECT_EQ(Ids(c), (std::vector<int>{3, 2, 0}));
  EXPECT_THROW(first->SetIndex(3), EListError);
  EXPECT_THROW(c.Items(3), EListError);

  delete c.Items(0);  // freeing an item takes it out
  EXPECT_EQ(Ids(c), (std::vector<int>{2, 0}));
  first->SetCollection(nullptr);  // detached, no longer freed by the collection
  EXPECT_EQ(Ids(c), (std::vector<int>{2}));
  EXPECT_EQ(first->Index(), -1);
  delete first;
  c.Clear();
  EXPECT_EQ(c.Count(), 0);
  // cnAdded = 0, cnExtracting = 1, cnDeleting = 2.
  EXPECT_EQ(c.notes, (std::vector<std::string>{"0:0", "1:0", "2:0", "1:2", "1:1", "3:0", "3:1", "0:1", "2:1"}));
}

TEST(Collection, UpdatesAreBatchedAndAssignCopiesItems) {
  TCountingCollection c;
  c.Add();
  EXPECT_EQ(c.updates, 1);
  c.BeginUpdate();
  for (int i = 0; i < 5; ++i) c.Add();
  c.Delete(0);
  c.EndUpdate();
  // Five additions and one deletion inside the batch count as a single update, so the total goes
  // from 1 to 2. Five items remain, 1 + 5 - 1.
  EXPECT_EQ(c.updates, 2);

  for (int i = 0; i < c.Count(); ++i) static_cast<TNoteItem*>(c.Items(i))->text = "n" + std::to_string(i);
  TCountingCollection copy;
  // This item takes ID 0 and is replaced by Assign, which is why the first copied item gets ID 1.
  copy.Add();
  copy.Assign(&c);
  ASSERT_EQ(copy.Count(), 5);
  EXPECT_EQ(static_cast<TNoteItem*>(copy.Items(4))->text, "n4");
  EXPECT_EQ(copy.Items(4)->DisplayName(), "n4");
  EXPECT_EQ(copy.Items(0)->ID(), 1);  // new items in the target's own numbering
  // The path uses the index and not the ID: this item has index 2 but ID 3.
  EXPECT_EQ(copy.Items(2)->GetNamePath(), "TCountingCollection[2]");
}

TEST(Collection, FactoryMakesItemsOfOtherConstructors) {
  TCollection c(TNoteItem::StaticClass(), [](TCollection* owner) -> TCollectionItem* {
    auto* item = new TNoteItem(owner);
    item->text = "made";
    return item;
  });
  auto* item = static_cast<TNoteItem*>(c.Add());
  EXPECT_EQ(item->text, "made");
  // The factory passes the owner to the item's constructor, and the item must still end up in the
  // collection just once.
  EXPECT_EQ(c.Count(), 1);
  EXPECT_EQ(item->ID(), 0);
  TOwnedCollection owned(&c, TNoteItem::StaticClass());
  EXPECT_EQ(owned.GetOwner(), &c);
  EXPECT_EQ(owned.Add()->GetOwner(), &owned);
}
