// An item's reference count changes with no context in force on its
// provider, for lists that count their items and for lists that own them.
#include <gtest/gtest.h>

#include <vector>

#include "tests/support_dataprovider/ProviderFixture.h"

using namespace kelnor;

namespace {

// A list whose items live by their reference count.
class TCountedItems : public TSxBaseDataItems {
 public:
  using TSxBaseDataItems::TSxBaseDataItems;
  void ItemAdd(TSxBaseDataItem* item) override { items.emplace_back(static_cast<ISxDataItem*>(item)); }
  void ItemDelete(int index) override { items.erase(items.begin() + index); }
  void ItemMove(int, int) override {}
  int ItemCount() override { return static_cast<int>(items.size()); }
  TIntf<ISxDataItem> ItemAt(int index) override { return items.at(static_cast<size_t>(index)); }
  std::vector<TIntf<ISxDataItem>> items;
};

class TWatched : public TSxBaseDataItem {
 public:
  TWatched(ISxDataItems* list, bool* freed) : TSxBaseDataItem(list), freed_(freed) {}
  ~TWatched() override { *freed_ = true; }

 private:
  bool* freed_;
};

}  // namespace

TEST_F(ProviderFixture, ItemReferenceCountsChangeWithNoContextInForce) {
  // A context of the caller's stands before and after every change.
  TIntf<ISxDataContext> mine(TExtensibleInterfacedPersistent::Create<TSxDataContext>(provider->contexts, "Mijn"));
  provider->contexts->Add(mine.Get());
  provider->PushContext(mine.Get());

  auto* counted = TExtensibleInterfacedPersistent::Create<TCountedItems>(static_cast<ISxDataProvider*>(provider));
  TIntf<ISxDataItems> list = static_cast<ISxDataItems*>(counted);
  bool freed = false;
  auto* item = TExtensibleInterfacedPersistent::Create<TWatched>(list.Get(), &freed);
  ISxDataItem* asItem = item;

  struct Case {
    const char* what;
    ISxDataItem* item;
    ULONG up, down;
  };
  auto* owned = AddItem(Root(), "eigen");
  const Case cases[] = {
      {"a counted item", asItem, 1, 0},
      {"an item its list owns", static_cast<ISxDataItem*>(owned), static_cast<ULONG>(-1), static_cast<ULONG>(-1)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    provider->pushedContexts.clear();
    provider->contextPops = 0;
    EXPECT_EQ(c.item->AddRef(), c.up);
    EXPECT_EQ(provider->CurrentContext().Get(), mine.Get());
    EXPECT_EQ(c.item->Release(), c.down);
    EXPECT_EQ(provider->pushedContexts, (std::vector<ISxDataContext*>{nullptr, nullptr}));
    EXPECT_EQ(provider->contextPops, 2);
    EXPECT_EQ(provider->CurrentContext().Get(), mine.Get());
  }
  EXPECT_TRUE(freed) << "the last release freed the counted item";

  // The last reference to an item that holds the last reference to its
  // list: the list and its provider's context stack survive the pop.
  freed = false;
  item = TExtensibleInterfacedPersistent::Create<TWatched>(list.Get(), &freed);
  TIntf<ISxDataItem> last = static_cast<ISxDataItem*>(item);
  list.Reset();
  provider->contextPops = 0;
  last.Reset();
  EXPECT_TRUE(freed);
  EXPECT_EQ(provider->contextPops, 1);
  EXPECT_EQ(provider->CurrentContext().Get(), mine.Get());
  provider->PopContext();
}
