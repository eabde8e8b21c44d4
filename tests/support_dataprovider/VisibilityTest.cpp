// Who decides whether an item is shown: the provider's current consumer,
// then the item itself; and the provider's own bookkeeping as consumers
// listen to it and frame their walks.
#include <gtest/gtest.h>

#include "support/SxDataConsumer.h"
#include "tests/support_dataprovider/ProviderFixture.h"

using namespace kelnor;

namespace {

// A minimal visibility extension for an item. It is found by asking the item for
// ISxDataItemVisibility, so creating it on the item is all the wiring needed.
class TItemVisibility : public TSxDataItemAggregatedObject, public ISxDataItemVisibility {
 public:
  using TSxDataItemAggregatedObject::TSxDataItemAggregatedObject;
  KELNOR_SX_AGGREGATED_UNKNOWN
  bool FindInterface(REFIID iid, void** out) override {
    if (IsEqualIID(iid, ISxDataItemVisibility::kIID)) {
      *out = static_cast<ISxDataItemVisibility*>(this);
      return true;
    }
    return TSxDataItemAggregatedObject::FindInterface(iid, out);
  }
  int GetVisibility() override { return state_; }
  void SetVisibility(int state) override { state_ = state; }
  bool GetHidden() override { return hidden_; }
  void SetHidden(bool hidden) override { hidden_ = hidden; }
  // Hidden goes before the stored state. The test below leaves the state at ivDefault, so the
  // answer is either ivHidden or ivDefault.
  int ItemVisibilityState() override { return hidden_ ? ivHidden : state_; }

 private:
  int state_ = ivDefault;
  bool hidden_ = false;
};

// The consumer's counterpart: it gives one answer for every item and ignores which item is asked
// about.
class TConsumerVisibility : public TSxDataConsumerAggregatedObject, public ISxDataConsumerVisibility {
 public:
  using TSxDataConsumerAggregatedObject::TSxDataConsumerAggregatedObject;
  KELNOR_SX_AGGREGATED_UNKNOWN
  bool FindInterface(REFIID iid, void** out) override {
    if (IsEqualIID(iid, ISxDataConsumerVisibility::kIID)) {
      *out = static_cast<ISxDataConsumerVisibility*>(this);
      return true;
    }
    return TSxDataConsumerAggregatedObject::FindInterface(iid, out);
  }
  int GetDefaultVisibility() override { return state_; }
  void SetDefaultVisibility(int state) override { state_ = state; }
  int ItemVisibilityState(ISxDataItem*) override { return state_; }

 private:
  int state_ = ivDefault;
};

}  // namespace

TEST_F(ProviderFixture, ItemVisibilityAsksTheConsumerThenTheItem) {
  // Must differ from the iv values used in the table, since a row with this value pushes no
  // consumer at all.
  const int none = -1;
  struct Case {
    int consumer;  // none: no consumer is current
    bool itemHidden;
    int expected;
  } cases[] = {
      {none, false, ivDefault},         {none, true, ivHidden},
      {ivDefault, true, ivHidden},      {ivItemDecides, false, ivDefault},
      {ivItemDecides, true, ivHidden},  {ivShown, true, ivShown},  // the consumer overrules the item
      {ivHidden, false, ivHidden},
  };
  auto* item = AddItem(Root(), "een");
  auto* own = TAggregatedPersistentEx::Create<TItemVisibility>(item);
  // The consumer gets no provider; it counts as current only while the loop has it pushed.
  auto* consumer = TExtensibleInterfacedPersistent::Create<TSxDataConsumer>(nullptr, std::vector<int>{});
  auto* says = TAggregatedPersistentEx::Create<TConsumerVisibility>(consumer);
  EXPECT_EQ(ItemVisibility(nullptr), ivDefault) << "no item";
  // With {ivDefault, true} the consumer has no opinion, the item is asked and ivHidden comes out.
  // With {ivShown, true} the consumer's answer stands and the item's hidden flag has no effect.
  for (const Case& c : cases) {
    own->SetHidden(c.itemHidden);
    if (c.consumer != none) {
      says->SetDefaultVisibility(c.consumer);
      provider->PushConsumer(consumer);
    }
    EXPECT_EQ(ItemVisibility(item), c.expected) << "consumer " << c.consumer << " hidden " << c.itemHidden;
    // Takes the consumer off again so that the next row starts with an empty stack. The pop does
    // not free it; the test deletes it after the loop.
    if (c.consumer != none) provider->PopConsumer();
  }
  delete consumer;
}

TEST_F(ProviderFixture, ConsumersListenAndFrameTheirWalks) {
  auto* consumer = TExtensibleInterfacedPersistent::Create<TSxDataConsumer>(nullptr, std::vector<int>{});
  ISxDataProvider* p = hold.Get();
  consumer->SetProvider(p);
  ASSERT_EQ(p->ListenerCount(), 1);
  // Listener and consumer are different interfaces of one object, so their pointers may differ and
  // SameObject has to compare identity.
  EXPECT_TRUE(SameObject(p->ListenerAt(0).Get(), static_cast<ISxDataConsumer*>(consumer)));
  // Enter pushes both a consumer and a context, and LeaveContext takes both off, so the two depths
  // rise and fall together.
  consumer->Enter();
  EXPECT_EQ(p->ConsumerDepth(), 1);
  EXPECT_EQ(p->ContextDepth(), 1);
  consumer->LeaveContext();
  EXPECT_EQ(p->ConsumerDepth(), 0);
  EXPECT_EQ(p->ContextDepth(), 0);
  // The count goes to 2, then 1, which is still updating, then 0.
  p->BeginUpdate();
  p->BeginUpdate();
  p->EndUpdate();
  EXPECT_TRUE(p->IsUpdating()) << "groups nest";
  p->EndUpdate();
  EXPECT_FALSE(p->IsUpdating());
  // Detaching comes before the delete because the provider lists its listeners without references
  // and would keep a dangling pointer.
  consumer->SetProvider(nullptr);
  EXPECT_EQ(p->ListenerCount(), 0);
  delete consumer;
}
