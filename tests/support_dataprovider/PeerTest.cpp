// Peers that follow a consumer: the peer list, the provider change they
// hear of (not while the consumer is still being read), the item changes a
// consumer relays to its extensions, and the consumer going away.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/SxDataConsumer.h"
#include "tests/support_dataprovider/ProviderFixture.h"

using namespace kelnor;

namespace {

// A counted peer that records what it hears; it may leave the consumer
// while it is told of a provider change.
class TTestPeer : public ISxDataConsumerPeer {
 public:
  explicit TTestPeer(std::string name) : name(std::move(name)) {}
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** out) override {
    if (IsEqualIID(iid, IID_IUnknown) || IsEqualIID(iid, ISxDataConsumerPeer::kIID)) {
      *out = static_cast<ISxDataConsumerPeer*>(this);
      AddRef();
      return S_OK;
    }
    *out = nullptr;
    return E_NOINTERFACE;
  }
  ULONG STDMETHODCALLTYPE AddRef() override { return ++refs; }
  ULONG STDMETHODCALLTYPE Release() override { return --refs; }  // lives on the stack
  TComponent* PeerComponent() override { return nullptr; }
  void PeerConsumerGone(ISxDataConsumerLinks* links) override {
    heard.push_back(name + " gone");
    EXPECT_EQ(links, this->links);
    this->links = nullptr;
  }
  void PeerProviderChanged(ISxDataConsumerLinks* links) override {
    heard.push_back(name + " provider");
    EXPECT_EQ(links, this->links);
    if (leaveWhenTold) links->PeerRemoved(this);
  }
  std::string name;
  ULONG refs = 0;
  ISxDataConsumerLinks* links = nullptr;
  bool leaveWhenTold = false;
  static std::vector<std::string> heard;
};
std::vector<std::string> TTestPeer::heard;

// A consumer extension that records the peer item changes relayed to it.
class TPeerWatcher : public TSxDataConsumerAggregatedObject {
 public:
  using TSxDataConsumerAggregatedObject::TSxDataConsumerAggregatedObject;
  bool SurvivesProviderChange() override { return true; }
  void PeerItemChanged(ISxDataConsumerPeer* peer, ISxDataItem* item) override { seen.push_back({peer, item}); }
  std::vector<std::pair<ISxDataConsumerPeer*, ISxDataItem*>> seen;
};

struct PeerTest : ProviderFixture {
  void SetUp() override {
    ProviderFixture::SetUp();
    TTestPeer::heard.clear();
    consumer = TExtensibleInterfacedPersistent::Create<TSxDataConsumer>(nullptr, std::vector<int>{});
    links = Supports<ISxDataConsumerLinks>(static_cast<ISxDataConsumer*>(consumer)).Get();
    a.links = b.links = links;
  }
  void TearDown() override {
    delete consumer;
    ProviderFixture::TearDown();
  }
  TSxDataConsumer* consumer = nullptr;
  ISxDataConsumerLinks* links = nullptr;
  TTestPeer a{"a"}, b{"b"};
};

}  // namespace

TEST_F(PeerTest, PeersHearOfProviderChangesUntilTheyLeave) {
  ASSERT_NE(links, nullptr) << "the consumer offers its links";
  links->PeerAdded(&a);
  links->PeerAdded(&b);
  EXPECT_EQ(consumer->PeerList().size(), 2u);
  EXPECT_EQ(a.refs, 1u) << "the list holds its peers";

  consumer->SetProvider(hold.Get());
  EXPECT_EQ(TTestPeer::heard, (std::vector<std::string>{"a provider", "b provider"}));

  TTestPeer::heard.clear();
  links->PeerRemoved(&a);
  EXPECT_EQ(a.refs, 0u);
  consumer->SetProvider(nullptr);
  EXPECT_EQ(TTestPeer::heard, (std::vector<std::string>{"b provider"}));

  // A peer may leave while it is told; the others are still told.
  TTestPeer::heard.clear();
  links->PeerAdded(&a);  // the list is b, a
  b.leaveWhenTold = true;
  consumer->SetProvider(hold.Get());
  EXPECT_EQ(TTestPeer::heard, (std::vector<std::string>{"b provider", "a provider"}));
  ASSERT_EQ(consumer->PeerList().size(), 1u);
  EXPECT_EQ(consumer->PeerList()[0].Get(), &a);

  // Removing a peer that is not in the list does nothing.
  links->PeerRemoved(&b);
  EXPECT_EQ(consumer->PeerList().size(), 1u);
}

TEST_F(PeerTest, NotToldWhileTheConsumerIsStillBeingRead) {
  links->PeerAdded(&a);
  auto* watcher = TAggregatedPersistentEx::Create<TPeerWatcher>(consumer);
  watcher->LoadedWithoutProvider = true;  // read from a stream before its provider
  consumer->SetProvider(hold.Get());
  EXPECT_TRUE(TTestPeer::heard.empty());
  watcher->LoadedWithoutProvider = false;
  consumer->SetProvider(nullptr);
  EXPECT_EQ(TTestPeer::heard, (std::vector<std::string>{"a provider"}));
}

TEST_F(PeerTest, ItemChangesOfAPeerReachEveryExtension) {
  auto* first = TAggregatedPersistentEx::Create<TPeerWatcher>(consumer);
  auto* item = AddItem(Root(), "een");
  links->PeerItemChanged(&a, static_cast<ISxDataItem*>(item));
  ASSERT_EQ(first->seen.size(), 1u);
  EXPECT_EQ(first->seen[0].first, &a);
  EXPECT_EQ(first->seen[0].second, static_cast<ISxDataItem*>(item));
}

TEST_F(PeerTest, PeersLetGoWhenTheConsumerGoesAway) {
  links->PeerAdded(&a);
  links->PeerAdded(&b);
  delete consumer;
  consumer = nullptr;
  EXPECT_EQ(TTestPeer::heard, (std::vector<std::string>{"a gone", "b gone"}));
  EXPECT_EQ(a.links, nullptr);
  EXPECT_EQ(a.refs, 0u);
  EXPECT_EQ(b.refs, 0u);
}
