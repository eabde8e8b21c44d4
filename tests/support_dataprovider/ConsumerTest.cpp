// Consumers of a test provider: context selection by name, the selected
// item, and the flattened tree view list with its expansion, hidden items
// and its answers to items added and deleted.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/SxDataConsumer.h"
#include "tests/support_dataprovider/ProviderFixture.h"

using namespace kelnor;

namespace {

// An item extension that hides its item from consumers.
class THiddenItem : public TSxDataItemAggregatedObject, public ISxDataItemVisibility {
 public:
  using TSxDataItemAggregatedObject::TSxDataItemAggregatedObject;
  KELNOR_SX_AGGREGATED_UNKNOWN
  bool FindInterface(REFIID iid, void** out) override {
    // The cast picks the ISxDataItemVisibility base. The out parameter is an untyped pointer, so
    // storing plain this would skip the base adjustment that the caller's interface pointer needs.
    if (IsEqualIID(iid, ISxDataItemVisibility::kIID)) {
      *out = static_cast<ISxDataItemVisibility*>(this);
      return true;
    }
    // Every other iid goes to the base class, so the extension keeps the answers it inherits.
    return TSxDataItemAggregatedObject::FindInterface(iid, out);
  }
  // The three readers agree that the item is hidden and the two setters ignore their argument, so
  // nothing can make the item visible halfway through a test.
  int GetVisibility() override { return ivHidden; }
  void SetVisibility(int) override {}
  bool GetHidden() override { return true; }
  void SetHidden(bool) override {}
  int ItemVisibilityState() override { return ivHidden; }
};

// The entries as "id level flags": E expanded, S a sub-list, N not empty.
std::vector<std::string> Flat(TSxCustomDataConsumerViewList* view) {
  std::vector<std::string> r;
  for (const TViewListItem& e : view->Entries()) {
    // State packs the level into the bits of vsLevelMask beside the flags, so the level has to be
    // masked out. An expanded, filled entry at level 1 gives "drie 1 ESN"; one without flags keeps
    // its trailing space, as in "vijf 0 ", and the expected strings must have it too.
    std::string s = e.ID + " " + std::to_string(e.State & vsLevelMask) + " ";
    if (e.State & vsExpanded) s += 'E';
    if (e.State & vsHasSubList) s += 'S';
    if (e.State & vsSubListNotEmpty) s += 'N';
    r.push_back(s);
  }
  return r;
}
using Lines = std::vector<std::string>;

// root: een (twee, drie (vier)), vijf
struct ConsumerTest : ProviderFixture {
  // Leaves een at index 0 and vijf at index 1 of the root list; the tests that drop items by index
  // count on that order.
  void SetUp() override {
    ProviderFixture::SetUp();
    een = AddItem(Root(), "een");
    ISxDataItems* sub = AddSubList(een);
    twee = AddItem(sub, "twee");
    drie = AddItem(sub, "drie");
    vierList = AddSubList(drie);
    vier = AddItem(vierList, "vier");
    vijf = AddItem(Root(), "vijf");
  }
  // The consumer goes before the base teardown, because it is still attached to the fixture's
  // provider. Deleting null is harmless if a test never made one.
  void TearDown() override {
    delete consumer;
    ProviderFixture::TearDown();
  }
  // Gives the view extension of a fresh consumer, or null if there is none. The consumer owns the
  // view, so a test must neither delete it nor use it once the consumer has dropped its
  // extensions.
  TSxCustomDataConsumerViewList* MakeViewConsumer() {
    consumer = TExtensibleInterfacedPersistent::Create<TSxDataConsumer>(nullptr, std::vector<int>{3});
    consumer->SetProvider(hold.Get());
    // Looked up by class and not by a fixed index, since provider->extensionClasses can put other
    // extensions beside the view.
    const int i = consumer->IndexOfExtensionClass(TSxDataConsumerViewList::StaticClass());
    return i < 0 ? nullptr : dynamic_cast<TSxCustomDataConsumerViewList*>(consumer->Extensions(i));
  }
  // Plain pointers that hold no reference: once a test drops an item, its pointer and those of the
  // items below it must no longer be followed.
  TSxBaseDataItem *een, *twee, *drie, *vier, *vijf;
  ISxDataItems* vierList;
  TSxDataConsumer* consumer = nullptr;
};

}  // namespace

// Takes a consumer through choosing, changing and clearing a context by name, then covers a
// context of a foreign provider and a consumer whose owner is still loading.
TEST_F(ConsumerTest, ContextsByName) {
  TSxDataContexts* root = provider->contexts;
  TIntf<ISxDataContext> first(TExtensibleInterfacedPersistent::Create<TSxDataContext>(root, "Eerste"));
  TIntf<ISxDataContext> second(TExtensibleInterfacedPersistent::Create<TSxDataContext>(root, "Tweede"));
  root->Add(first.Get());
  root->Add(second.Get());
  consumer = TExtensibleInterfacedPersistent::Create<TSxDataConsumer>(nullptr, std::vector<int>{});
  std::vector<int> changes;
  // Every reason is kept in order, so the test can ask for the last one as well as for one
  // somewhere in between.
  consumer->ChangedHandler = [&](TSxDataConsumer*, int reason) { changes.push_back(reason); };
  consumer->SetProvider(hold.Get());
  EXPECT_EQ(consumer->Context(), "Eerste") << "the first context is taken";
  ASSERT_FALSE(changes.empty());
  EXPECT_EQ(changes.back(), ccProvider) << "the owner hears of the new provider last";
  // Names match without regard to case: "tweede" finds "Tweede". The check compares the object
  // itself, not its name.
  consumer->SetContext("tweede");
  EXPECT_EQ(consumer->CurrentContext().Get(), second.Get());
  EXPECT_NE(std::find(changes.begin(), changes.end(), ccContext), changes.end());
  // The failure line is reached only if SetContext returns normally. The message quotes the name
  // as it was asked for.
  try {
    consumer->SetContext("Derde");
    ADD_FAILURE() << "no error";
  } catch (const EDataConsumerError& e) {
    EXPECT_EQ(e.Message(), "Provider has no context named \"Derde\"");
  }
  // An empty name is no lookup but a deselection, so it raises no error and leaves no current
  // context.
  consumer->SetContext("");
  EXPECT_EQ(consumer->CurrentContext().Get(), nullptr);

  // A context of another provider is refused.
  auto* other = TExtensibleInterfacedPersistent::Create<TTestProvider>();
  TIntf<ISxDataProvider> otherRef(other);
  other->Build();
  TIntf<ISxDataContext> foreign(TExtensibleInterfacedPersistent::Create<TSxDataContext>(other->contexts, "X"));
  EXPECT_THROW(consumer->AttachContext(foreign.Get()), EDataConsumerError);
  // The foreign context is let go before its provider shuts down, as it was made in that
  // provider's list.
  foreign.Reset();
  other->Shutdown();

  // Without a provider: an error, unless the owner is being read.
  TComponent owner;
  TSxDataConsumer* loose = TExtensibleInterfacedPersistent::Create<TSxDataConsumer>(&owner, std::vector<int>{});
  try {
    loose->SetContext("Tweede");
    ADD_FAILURE() << "no error";
  } catch (const EDataConsumerError& e) {
    EXPECT_EQ(e.Message(), "You must specify a provider before setting the context");
  }
  owner.SetLoading(true);
  // While the owner is loading the name is kept as pending instead of raising the error above.
  loose->SetContext("Tweede");
  EXPECT_EQ(loose->PendingContext(), "Tweede");
  loose->SetProvider(hold.Get());
  EXPECT_EQ(loose->Context(), "Eerste") << "the provider's first context while still loading";
  owner.SetLoading(false);
  // Loaded applies the pending name and then empties it. The loading flag has to be off by then;
  // SetProvider, called with the flag still on, left the name waiting.
  loose->Loaded();
  EXPECT_EQ(loose->Context(), "Tweede");
  EXPECT_EQ(loose->PendingContext(), "");
  delete loose;
}

// The other order of events: loading has ended before the provider arrives, so SetProvider itself
// applies the pending name and no call of Loaded is needed.
TEST_F(ConsumerTest, PendingContextAppliedWhenLoaded) {
  TSxDataContexts* root = provider->contexts;
  TIntf<ISxDataContext> first(TExtensibleInterfacedPersistent::Create<TSxDataContext>(root, "Eerste"));
  TIntf<ISxDataContext> second(TExtensibleInterfacedPersistent::Create<TSxDataContext>(root, "Tweede"));
  root->Add(first.Get());
  root->Add(second.Get());
  TComponent owner;
  owner.SetLoading(true);
  consumer = TExtensibleInterfacedPersistent::Create<TSxDataConsumer>(&owner, std::vector<int>{});
  consumer->SetContext("Tweede");
  owner.SetLoading(false);
  consumer->SetProvider(hold.Get());
  EXPECT_EQ(consumer->Context(), "Tweede");
  EXPECT_EQ(consumer->PendingContext(), "");
}

TEST_F(ConsumerTest, SelectingItems) {
  // Set before SetProvider, which is when the consumer takes over the extensions that its provider
  // asks for.
  provider->extensionClasses = {TSxDataConsumerItemSelect::StaticClass()};
  consumer = TExtensibleInterfacedPersistent::Create<TSxDataConsumer>(nullptr, std::vector<int>{});
  auto* bare = TAggregatedPersistentEx::Create<TSxDataConsumerItemSelect>(consumer);
  try {
    bare->SetItem("vier");
    ADD_FAILURE() << "no error";
  } catch (const EDataConsumerError& e) {
    EXPECT_EQ(e.Message(), "You must specify a provider before setting the item");
  }
  // The extension added by hand goes first, so that the count of 1 below can only be the one the
  // provider brought.
  consumer->RemoveExtension(bare);
  consumer->SetProvider(hold.Get());
  ASSERT_EQ(consumer->ExtensionCount(), 1);
  auto* select = dynamic_cast<TSxDataConsumerItemSelect*>(consumer->Extensions(0));
  ASSERT_NE(select, nullptr);
  // The search ignores case and goes down through the sub-lists, from een by way of drie to vier.
  // Item() then gives the ID as the item spells it, not as it was typed.
  select->SetItem("VIER");
  EXPECT_EQ(select->Item(), "vier");
  EXPECT_EQ(provider->consumerDepth(), 0) << "every walk leaves its context";
  try {
    select->SetItem("zes");
    ADD_FAILURE() << "no error";
  } catch (const EDataConsumerError& e) {
    EXPECT_EQ(e.Message(), "Item not found in the selected context");
  }
  // Checked again because the failed search left by an exception, and that path must restore the
  // depth too.
  EXPECT_EQ(provider->consumerDepth(), 0);
  // A failed SetItem keeps the earlier selection.
  EXPECT_EQ(select->Item(), "vier");

  // Deleting an ancestor of the selected item clears the selection.
  Supports<ISxDataItemsEditing>(Root())->DropItem(1);  // vijf: unrelated
  EXPECT_EQ(select->Item(), "vier");
  Supports<ISxDataItemsEditing>(Root())->DropItem(0);  // een, above drie and vier
  EXPECT_EQ(select->Item(), "");
}

TEST_F(ConsumerTest, ViewListRebuildAndExpansion) {
  TSxCustomDataConsumerViewList* view = MakeViewConsumer();
  ASSERT_NE(view, nullptr);
  EXPECT_EQ(view->LevelIndent(), 16);
  EXPECT_EQ(Flat(view), (Lines{"een 0 SN", "vijf 0 "}));
  // Depth 1 opens entries of level 0 only: een is opened, while drie at level 1 stays closed. The
  // setting shows after the Rebuild that follows.
  view->SetAutoExpandDepth(1);
  view->Rebuild();
  EXPECT_EQ(Flat(view), (Lines{"een 0 ESN", "twee 1 ", "drie 1 SN", "vijf 0 "}));
  // The argument is a position in the flat list, here drie. Its child vier comes in at 3 and vijf
  // moves from 3 to 4; the queries below use these positions.
  view->ToggleEntry(2);
  EXPECT_EQ(Flat(view), (Lines{"een 0 ESN", "twee 1 ", "drie 1 ESN", "vier 2 ", "vijf 0 "}));

  // Queries over the flattened tree.
  EXPECT_EQ(view->EntryParentIndex(3), 2);
  EXPECT_EQ(view->EntryParentIndex(4), -1);
  // The next sibling of een lies past all its visible descendants, at 4 and not at 1.
  EXPECT_EQ(view->EntryNextSiblingIndex(0), 4);
  EXPECT_EQ(view->EntryNextSiblingIndex(2), -1);
  // A child position counts among siblings only: vijf is entry 4 of the flat list but position 1
  // in the root list.
  EXPECT_EQ(view->ChildPositionOfID("drie"), 1);
  EXPECT_EQ(view->ChildPositionOfID("vijf"), 1);
  EXPECT_EQ(view->ChildPositionOfID("een"), 0);
  EXPECT_EQ(view->ChildPositionOfID("zes"), -1);
  EXPECT_EQ(view->ChildEntryOfEntry(0, 1), 2);
  EXPECT_EQ(view->ChildEntryOfEntry(0, 2), -1);
  EXPECT_EQ(view->ChildEntryOfEntry(1, 0), -1) << "twee has no children";
  EXPECT_EQ(view->EntryItem(3)->Implementer(), vier);
  EXPECT_EQ(view->EntryParent(3)->Implementer(), drie);
  EXPECT_EQ(view->ChildOfItem(een, 1)->Implementer(), drie);
  // vier: its parent drie has no next sibling, een (level 0) has vijf.
  EXPECT_EQ(view->EntryLineInfo(3), (std::vector<uint32_t>{1u}));
  // Bit 0 is set because een, the ancestor at level 0, has a next sibling. That twee itself is
  // followed by drie would be bit 1, but an entry's own level is not included; vijf has no
  // ancestors and gives 0.
  EXPECT_EQ(view->EntryLineInfo(1), (std::vector<uint32_t>{1u}));
  EXPECT_EQ(view->EntryLineInfo(4), (std::vector<uint32_t>{0u}));

  // Collapsing een takes out its whole visible subtree, including vier below the expanded drie.
  view->ToggleEntry(0);
  EXPECT_EQ(Flat(view), (Lines{"een 0 SN", "vijf 0 "}));
  view->ToggleEntry(1);  // nothing to expand
  EXPECT_EQ(Flat(view), (Lines{"een 0 SN", "vijf 0 "}));
}

TEST_F(ConsumerTest, HiddenItemsGetNoEntries) {
  // Attached before the view is made, so the first build already meets the hidden item.
  TAggregatedPersistentEx::Create<THiddenItem>(twee);
  TSxCustomDataConsumerViewList* view = MakeViewConsumer();
  EXPECT_EQ(Flat(view), (Lines{"een 0 SN", "vijf 0 "}));
  view->ToggleEntry(0);
  EXPECT_EQ(Flat(view), (Lines{"een 0 ESN", "drie 1 SN", "vijf 0 "})) << "the entries after stay intact";
}

TEST_F(ConsumerTest, DeletingTheOnlyChildKeepsTheSubListBit) {
  TSxCustomDataConsumerViewList* view = MakeViewConsumer();
  // Depth 2 opens levels 0 and 1, so both een and drie start expanded.
  view->SetAutoExpandDepth(2);
  view->Rebuild();
  EXPECT_EQ(Flat(view), (Lines{"een 0 ESN", "twee 1 ", "drie 1 ESN", "vier 2 ", "vijf 0 "}));
  // No Rebuild follows: the view has to update itself from the provider's notifications. drie
  // loses its expanded and not-empty flags, but its sub-list still exists, now empty, so S stays.
  Supports<ISxDataItemsEditing>(vierList)->DropItem(0);
  EXPECT_EQ(Flat(view), (Lines{"een 0 ESN", "twee 1 ", "drie 1 S", "vijf 0 "}));
  Supports<ISxDataItemsEditing>(Root())->DropItem(0);
  EXPECT_EQ(Flat(view), (Lines{"vijf 0 "}));
}

TEST_F(ConsumerTest, NewItemsAndRevealing) {
  TSxCustomDataConsumerViewList* view = MakeViewConsumer();
  AddItem(Root(), "zes");
  EXPECT_EQ(Flat(view), (Lines{"een 0 SN", "vijf 0 ", "zes 0 "})) << "a new top item is appended";
  // Under a collapsed parent: nothing without revealing.
  AddItem(vierList, "vier-b");
  EXPECT_EQ(Flat(view), (Lines{"een 0 SN", "vijf 0 ", "zes 0 "}));
  // Revealing opens each collapsed ancestor, een and then drie. Opening drie also shows vier-b,
  // which was added earlier without an entry.
  view->SetRevealNewItems(true);
  AddItem(vierList, "vier-c");
  EXPECT_EQ(Flat(view), (Lines{"een 0 ESN", "twee 1 ", "drie 1 ESN", "vier 2 ", "vier-b 2 ", "vier-c 2 ",
                               "vijf 0 ", "zes 0 "}));
  // Under an expanded parent the entry is added at the end of its children.
  view->SetRevealNewItems(false);
  AddItem(vierList, "vier-d");
  // The children of drie stand at 3, 4 and 5, so the new one lands at 6 and pushes vijf down.
  EXPECT_EQ(view->EntryOfID("vier-d"), 6);
  EXPECT_EQ(view->EntryLevel(6), 2);
}

TEST_F(ConsumerTest, SelectionIsTheRootOfTheView) {
  provider->extensionClasses = {TSxDataConsumerItemSelect::StaticClass()};
  TSxCustomDataConsumerViewList* view = MakeViewConsumer();
  ASSERT_NE(view, nullptr);
  auto* select = dynamic_cast<TSxDataConsumerItemSelect*>(
      consumer->Extensions(consumer->IndexOfExtensionClass(TSxDataConsumerItemSelect::StaticClass())));
  ASSERT_NE(select, nullptr);
  // The selected item gets no entry of its own; its children become the top and their levels start
  // again at 0.
  select->SetItem("een");
  EXPECT_EQ(Flat(view), (Lines{"twee 0 ", "drie 0 SN"}));
  EXPECT_EQ(view->EntryItem(1)->Implementer(), drie);
  select->SetItem("");
  EXPECT_EQ(Flat(view), (Lines{"een 0 SN", "vijf 0 "}));
}

TEST_F(ConsumerTest, ProviderGoingAwayLeavesTheConsumerEmpty) {
  TSxCustomDataConsumerViewList* view = MakeViewConsumer();
  ASSERT_EQ(view->EntryCount(), 2);
  // Sends the notice directly while the provider object still exists, so its listener list can be
  // inspected afterwards. The view is gone with the other extensions and must not be used after
  // this.
  provider->NotifyChanging(crProviderGone, nullptr);
  EXPECT_FALSE(consumer->Provider());
  EXPECT_EQ(consumer->ExtensionCount(), 0);
  EXPECT_TRUE(provider->listeners.empty());
}
