// The data-provider framework, proven with a test provider: extension
// rules and interface answers, item IDs, ID-path and index-path lookups,
// editing with its notifications, and context naming and paths.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "framework/base/Object.h"
#include "framework/graphics/Graphics.h"
#include "framework/ui/ImgList.h"
#include "support/SxDataProvider.h"
#include "tests/support_dataprovider/ProviderFixture.h"

using namespace kelnor;

namespace {

class TUndeletableItem : public TSxBaseDataItem {
 public:
  using TSxBaseDataItem::TSxBaseDataItem;
  // Makes DropItem and DetachItem raise their error. ClearItems does not stop for it:
  // EditingIsAnnounced ends with an empty list although such an item was in it.
  bool CanDelete() override { return false; }
};

// Reports its own destruction.
class TWatchedItem : public TSxBaseDataItem {
 public:
  // The flag belongs to the caller and must outlive the item, because the destructor writes to it.
  // A test reads the flag since it cannot ask a freed item anything.
  TWatchedItem(ISxDataItems* list, bool* freed) : TSxBaseDataItem(list), freed_(freed) {}
  ~TWatchedItem() override { *freed_ = true; }

 private:
  bool* freed_;
};

class TConcealedText : public TSxDataItemTextImpl {
 public:
  using TSxDataItemTextImpl::TSxDataItemTextImpl;
  // The extension stays attached to its item, but its interfaces are no longer found through that
  // item.
  bool IsConcealed() override { return true; }
};

}  // namespace

// ---- Extensible objects -------------------------------------------------------------------

TEST(DataProvider, ExtensionRules) {
  // Made without a list, so no list frees it and the test deletes it at the end.
  auto* item = TExtensibleInterfacedPersistent::Create<TSxBaseDataItem>(nullptr);
  auto* text = TAggregatedPersistentEx::Create<TSxDataItemTextImpl>(item);
  EXPECT_EQ(item->ExtensionCount(), 1);
  struct Case {
    const char* what;
    std::function<void()> add;
    bool refused;
  } cases[] = {
      {"same class", [&] { TAggregatedPersistentEx::Create<TSxDataItemTextImpl>(item); }, true},
      {"subclass", [&] { TAggregatedPersistentEx::Create<TSxDataItemBlockableTextImpl>(item); }, false},
      // A subclass of the text is there now: its ancestor is refused.
      {"ancestor class", [&] { TAggregatedPersistentEx::Create<TSxDataItemTextImpl>(item); }, true},
  };
  // The cases share one item and depend on their order: the second leaves the subclass in place
  // that makes the third fail. A new extension is refused when one of its own class or of a
  // descendant class is already there; a descendant of an existing class is let in.
  for (const Case& c : cases) {
    // Taken anew for each case, so a refusal must leave the count exactly as the case found it.
    const int before = item->ExtensionCount();
    try {
      c.add();
      EXPECT_FALSE(c.refused) << c.what;
      EXPECT_EQ(item->ExtensionCount(), before + 1) << c.what;
    } catch (const ELibraryError& e) {
      EXPECT_TRUE(c.refused) << c.what;
      EXPECT_EQ(e.Message(), "Implementation of that class already exists");
      EXPECT_EQ(item->ExtensionCount(), before) << "the list stays as it was";
    }
  }
  // The interface is answered by the extension added last.
  TIntf<ISxDataItemText> t = Supports<ISxDataItemText>(static_cast<ISxDataItem*>(item));
  ASSERT_TRUE(t);
  t->SetText("blok");
  // The call went to the blockable text at index 1, so the plain text at index 0 is still empty.
  EXPECT_EQ(text->GetText(), "");
  // Both extensions fit the class asked for, as the one at index 1 is a subclass of it. The later
  // one is returned, in line with how interfaces are answered.
  EXPECT_EQ(item->IndexOfExtensionClass(TSxDataItemTextImpl::StaticClass()), 1);
  EXPECT_EQ(item->IndexOfExtensionClass(TSxDataItemsList::StaticClass()), -1);
  // This reference leads into the extension that is about to be removed, so it has to let go
  // first.
  t.Reset();
  item->RemoveExtension(item->Extensions(1));
  EXPECT_EQ(item->ExtensionCount(), 1);
  t = Supports<ISxDataItemText>(static_cast<ISxDataItem*>(item));
  // With the later extension gone, the first one answers the interface again and receives the
  // text.
  t->SetText("eerste");
  EXPECT_EQ(text->GetText(), "eerste");
  t.Reset();
  delete item;
}

TEST(DataProvider, ConcealedExtensionsAreNotAsked) {
  auto* item = TExtensibleInterfacedPersistent::Create<TSxBaseDataItem>(nullptr);
  TAggregatedPersistentEx::Create<TConcealedText>(item);
  EXPECT_FALSE(Supports<ISxDataItemText>(static_cast<ISxDataItem*>(item)));
  // Only the concealed extension is passed over; the item still answers for its own interface.
  EXPECT_TRUE(Supports<ISxDataItem>(static_cast<ISxDataItem*>(item)));
  delete item;
}

TEST(DataProvider, ReferenceCountingFreesTheObject) {
  // Static, because a destructor of a class local to this function cannot use the function's
  // automatic variables.
  static int destroyed = 0;
  struct Counted : TSxDataContexts {
    using TSxDataContexts::TSxDataContexts;
    ~Counted() override { ++destroyed; }
  };
  auto* list = TExtensibleInterfacedPersistent::Create<Counted>(nullptr, nullptr);
  // A new object starts with no references, so the first TIntf that takes it becomes its owner.
  EXPECT_EQ(list->RefCount(), 0);
  {
    // Both references end with this block. The count falls from 2 to 0 and the object frees
    // itself, so the test neither deletes it nor touches the list pointer again.
    TIntf<ISxDataContextList> a(list);
    TIntf<ISxDataContextList> b = a;
    EXPECT_EQ(list->RefCount(), 2);
  }
  EXPECT_EQ(destroyed, 1);
}

// ---- Items --------------------------------------------------------------------------------

TEST_F(ProviderFixture, NewItemsGetDistinctHexIds) {
  // Creating an item with a list does not put it into that list. These two are never appended, so
  // the test deletes them itself.
  auto* a = TExtensibleInterfacedPersistent::Create<TSxBaseDataItem>(Root());
  auto* b = TExtensibleInterfacedPersistent::Create<TSxBaseDataItem>(Root());
  for (auto* i : {a, b}) {
    // An ID is 32 upper-case hex digits; lower-case letters would fail the next check.
    ASSERT_EQ(i->ID().size(), 32u);
    EXPECT_EQ(i->ID().find_first_not_of("0123456789ABCDEF"), AnsiString::npos) << i->ID();
  }
  EXPECT_NE(a->ID(), b->ID());
  delete a;
  delete b;
}

// Builds one tree and sends it through each kind of lookup: by ID path, by single ID, by index
// path and by ancestry.
TEST_F(ProviderFixture, IdPathLookups) {
  // root: een (sub: twee, drie (sub: vier)), een2, dubbel, dubbel
  TSxBaseDataItem* een = AddItem(Root(), "een");
  ISxDataItems* sub = AddSubList(een);
  TSxBaseDataItem* twee = AddItem(sub, "twee");
  TSxBaseDataItem* drie = AddItem(sub, "drie");
  ISxDataItems* sub2 = AddSubList(drie);
  TSxBaseDataItem* vier = AddItem(sub2, "vier");
  AddItem(Root(), "een2");
  AddItem(Root(), "dubbel");
  TSxBaseDataItem* dubbel2 = AddItem(Root(), "dubbel");
  struct Case {
    ISxDataItems* from;
    const char* path;
    TSxBaseDataItem* found;
  } cases[] = {
      {Root(), "een", een},
      {Root(), "een/twee", twee},
      {Root(), "een\\twee", twee},
      {Root(), "EEN/Drie/VIER", vier},
      {Root(), "dubbel", dubbel2},          // the later of two equal IDs
      {Root(), "onbekend/een", een},        // an unknown component is skipped
      {Root(), "een/onbekend/twee", twee},
      {Root(), "twee", nullptr},
      {Root(), "een2/twee", nullptr},       // een2 has no sub-list
      {Root(), "", nullptr},
      {sub2, "../twee", twee},              // the list holding the start list's parent
      {sub2, "/een", een},                  // a leading separator starts at the root
      {sub, "/dubbel", dubbel2},
      {Root(), "/een", een},                // in the root it is just skipped
      {Root(), "../een", nullptr},          // no parent: nothing more to search
  };
  // Each component is looked up in the list reached so far, and a found item leads on to its
  // sub-list. In "een/onbekend/twee" the search enters the sub-list of een, stays there when
  // onbekend is not found, and then finds twee. Matching ignores case, and both slash and
  // backslash separate components.
  for (const Case& c : cases) {
    TIntf<ISxDataItem> found = c.from->ItemByIDPath(c.path);
    EXPECT_EQ(found ? found->Implementer() : nullptr, c.found) << c.path;
  }
  // Recursive lookup searches the sub-lists too; plain lookup only the list.
  TIntf<ISxDataIDLookup> lookup = Supports<ISxDataIDLookup>(Root());
  TIntf<ISxDataItem> item;
  // vier lies two levels down, so the plain lookup in the root list misses it. The result says
  // whether the item parameter may be used.
  EXPECT_FALSE(lookup->LookupItem("vier", false, item));
  EXPECT_TRUE(lookup->LookupItem("vier", true, item));
  EXPECT_EQ(item->Implementer(), vier);
  EXPECT_FALSE(lookup->LookupItem("vijf", true, item));

  struct IndexCase {
    std::vector<int> path;
    TSxBaseDataItem* found;
  } indexCases[] = {
      {{0}, een}, {{0, 1, 0}, vier}, {{0, 0}, twee}, {{1, 0}, nullptr}, {{0, 5}, nullptr}, {{}, nullptr},
  };
  // Each number is a position in the list reached so far: {0, 1, 0} goes from een to drie, its
  // second child, and on to vier. A position out of range, a step into an item without a sub-list
  // and an empty path all give null and no exception.
  for (const IndexCase& c : indexCases) {
    TIntf<ISxDataItem> found = Root()->ItemByIndexPath(c.path);
    EXPECT_EQ(found ? found->Implementer() : nullptr, c.found) << c.path.size();
  }

  // The position counts within the item's own list, so drie is 1 after twee, whatever its depth.
  EXPECT_EQ(drie->ItemIndex(), 1);
  EXPECT_TRUE(een->IsAncestorOf(vier, false));
  // With true as second argument only the direct parent counts. een is the grandparent of vier and
  // fails, while drie passes.
  EXPECT_FALSE(een->IsAncestorOf(vier, true));
  EXPECT_TRUE(drie->IsAncestorOf(vier, true));
  EXPECT_FALSE(twee->IsAncestorOf(vier, false));
  // ItemList gives the list that holds the item, not the one below it: the parent of sub2 is drie,
  // and drie is held by sub.
  TIntf<ISxDataItems> parentList = sub2->ParentItem()->ItemList();
  EXPECT_EQ(parentList.Get(), sub);
}

TEST_F(ProviderFixture, NamePathOfAnItem) {
  TSxBaseDataItem* item = AddItem(Root(), "x1");
  // Without a component the path starts with "Unknown"; with one it starts with the component's
  // name.
  EXPECT_EQ(item->GetNamePath(), "Unknown: Item[x1]");
  TComponent owner;
  owner.SetName("Bron");
  provider->component = &owner;
  EXPECT_EQ(item->GetNamePath(), "Bron: Item[x1]");
  // The component is a local of this test, so the provider must forget it before it goes out of
  // scope.
  provider->component = nullptr;
}

// Makes a series of edits and then compares the full log of notifications. Each effective change
// is announced twice, once before and once after it.
TEST_F(ProviderFixture, EditingIsAnnounced) {
  auto* a = TExtensibleInterfacedPersistent::Create<TSxBaseDataItem>(Root());
  TIntf<ISxDataItemsEditing> editing = Supports<ISxDataItemsEditing>(Root());
  editing->AppendItem(a);
  // Adding an extension leaves no note; the log goes straight from the added item to its changed
  // text.
  auto* text = TAggregatedPersistentEx::Create<TSxDataItemTextImpl>(a);
  text->SetText("nieuw");
  text->SetText("nieuw");  // unchanged: nothing
  auto* locked = TExtensibleInterfacedPersistent::Create<TUndeletableItem>(Root());
  editing->AppendItem(locked);
  try {
    // The refusal comes before anything is announced, so this attempt has no pair in the expected
    // log.
    editing->DropItem(1);
    ADD_FAILURE() << "no error";
  } catch (const EDataItemsError& e) {
    EXPECT_EQ(e.Message(), "Item cannot be deleted");
  }
  EXPECT_EQ(Root()->ItemCount(), 2);
  editing->DropItem(0);
  editing->DropItem(7);  // no such item: nothing
  // Clearing sends a single pair for the whole list, not one pair per item.
  editing->ClearItems();
  EXPECT_EQ(Root()->ItemCount(), 0);

  IUnknown* list = Root();
  // These serve as addresses to compare with the log. Both items have left the list by now, so the
  // pointers must not be followed.
  IUnknown* itemA = static_cast<ISxDataItem*>(a);
  IUnknown* itemL = static_cast<ISxDataItem*>(locked);
  // The source depends on the phase. An addition names the list before and the new item after,
  // while a deletion names the item before and null after, when there is no item left to name.
  struct Expected {
    bool before;
    int reason;
    IUnknown* source;
  } expected[] = {
      {true, crItemAdded, list},      {false, crItemAdded, itemA},  {true, crItemChanged, itemA},
      {false, crItemChanged, itemA},  {true, crItemAdded, list},    {false, crItemAdded, itemL},
      {true, crItemDeleted, itemA},   {false, crItemDeleted, nullptr}, {true, crListChanged, list},
      {false, crListChanged, list},
  };
  // The size is asserted first, because the loop indexes the log by the length of the expected
  // array.
  ASSERT_EQ(provider->notes.size(), std::size(expected));
  for (size_t i = 0; i < std::size(expected); ++i) {
    EXPECT_EQ(provider->notes[i].before, expected[i].before) << i;
    EXPECT_EQ(provider->notes[i].reason, expected[i].reason) << i;
    EXPECT_EQ(provider->notes[i].source, expected[i].source) << i;
  }
}

// Runs DetachItem through its outcomes: item held elsewhere, held by nobody else, no item, item
// that cannot be deleted, and item of another list.
TEST_F(ProviderFixture, DetachingAnItemRemovesItOnlyWhenNothingElseHoldsIt) {
  TIntf<ISxDataItemsEditing> editing = Supports<ISxDataItemsEditing>(Root());
  bool freed = false;
  AddItem(Root(), "een");
  auto* twee = TExtensibleInterfacedPersistent::Create<TWatchedItem>(Root(), &freed);
  twee->SetID("twee");
  editing->AppendItem(twee);
  AddItem(Root(), "drie");
  // Drops the notes of the set-up, so that the counts below cover only the detaching.
  provider->notes.clear();

  // Held elsewhere: the caller lets go, the item stays.
  TIntf<ISxDataItem> ref = static_cast<ISxDataItem*>(twee);
  // The pin stands for a holder besides the list and the caller's own reference.
  twee->PinReference();
  editing->DetachItem(ref);
  // DetachItem works on the caller's variable itself and empties it, even though the item stays in
  // the list.
  EXPECT_FALSE(ref);
  EXPECT_EQ(Root()->ItemCount(), 3);
  EXPECT_FALSE(freed);
  EXPECT_TRUE(provider->notes.empty());
  // Without the pin only the list and the caller's reference are left, which is what the second
  // attempt needs.
  twee->UnpinReference();

  // Held by nobody else: removed, announced, freed.
  ref = static_cast<ISxDataItem*>(twee);
  editing->DetachItem(ref);
  EXPECT_FALSE(ref);
  EXPECT_TRUE(freed);
  ASSERT_EQ(Root()->ItemCount(), 2);
  // The later item moves up, from index 2 to 1.
  EXPECT_EQ(Root()->ItemAt(1)->ItemIdent(), "drie");
  ASSERT_EQ(provider->notes.size(), 2u);
  EXPECT_TRUE(provider->notes[0].before);
  EXPECT_EQ(provider->notes[0].reason, crItemDeleted);
  // Only the address is compared; the item has been freed by now.
  EXPECT_EQ(provider->notes[0].source, static_cast<IUnknown*>(static_cast<ISxDataItem*>(twee)));
  EXPECT_FALSE(provider->notes[1].before);
  EXPECT_EQ(provider->notes[1].source, nullptr);

  // No item: nothing. An item that cannot be deleted: an error, and the
  // caller keeps its reference.
  TIntf<ISxDataItem> none;
  editing->DetachItem(none);
  auto* locked = TExtensibleInterfacedPersistent::Create<TUndeletableItem>(Root());
  editing->AppendItem(locked);
  TIntf<ISxDataItem> lockedRef = static_cast<ISxDataItem*>(locked);
  try {
    editing->DetachItem(lockedRef);
    ADD_FAILURE() << "no error";
  } catch (const EDataItemsError& e) {
    EXPECT_EQ(e.Message(), "Item cannot be deleted");
  }
  // The error leaves both sides untouched: the reference is still set and the list still holds
  // een, drie and the locked item.
  EXPECT_TRUE(lockedRef);
  EXPECT_EQ(Root()->ItemCount(), 3);

  // An item of another list is not this list's to remove.
  TSxBaseDataItem* een = static_cast<TSxBaseDataItem*>(Root()->ItemAt(0)->Implementer());
  ISxDataItems* sub = AddSubList(een);
  TIntf<ISxDataItem> elsewhere = static_cast<ISxDataItem*>(AddItem(sub, "vier"));
  // Called on the root's editing interface with an item of the sub-list, so neither list may lose
  // anything.
  editing->DetachItem(elsewhere);
  EXPECT_EQ(sub->ItemCount(), 1);
  EXPECT_EQ(Root()->ItemCount(), 3);
}

TEST_F(ProviderFixture, DeletingAnItemFreesItsSubTree) {
  TSxBaseDataItem* een = AddItem(Root(), "een");
  ISxDataItems* sub = AddSubList(een);
  AddItem(sub, "twee");
  // The sub-list is reached through the item itself, which answers for the list interface once it
  // has one.
  EXPECT_TRUE(Supports<ISxDataItems>(static_cast<ISxDataItem*>(een)));
  Supports<ISxDataItemsEditing>(Root())->DropItem(0);
  EXPECT_EQ(Root()->ItemCount(), 0);
}

// ---- Contexts --------------------------------------------------------------------------------

TEST_F(ProviderFixture, ContextNamesAndPaths) {
  TSxDataContexts* root = provider->contexts;
  // Makes a context that names its list but is not in it until Add is called. The constructor
  // already checks the name against that list.
  auto make = [&](TSxBaseDataContexts* list, const char* name) {
    return TExtensibleInterfacedPersistent::Create<TSxManagedDataContext>(list, name);
  };
  TIntf<ISxDataContext> basis(make(root, "Basis"));
  root->Add(basis.Get());
  root->Add(basis.Get());  // the same context again: nothing
  EXPECT_EQ(root->ContextCount(), 1);
  TIntf<ISxDataContext> other(make(root, "andere"));
  root->Add(other.Get());
  // A second context of that name cannot even be made in the list.
  try {
    // The name clashes with "Basis", since case does not count. The constructor throws, so dup
    // never receives a pointer to release.
    TIntf<ISxDataContext> dup(make(root, "BASIS"));
    ADD_FAILURE() << "no error";
  } catch (const EDataContextsError& e) {
    EXPECT_EQ(e.Message(), "A context with that name already exists");
  }
  // Renaming: to its own name nothing, to another's an error.
  TIntf<ISxDataContextRename> rename = Supports<ISxDataContextRename>(other.Get());
  ASSERT_TRUE(rename);
  rename->SetContextName("andere");
  // Here too the comparison ignores case, so "basis" collides with "Basis". The old name must
  // survive the failed attempt.
  EXPECT_THROW(rename->SetContextName("basis"), EDataContextsError);
  EXPECT_EQ(other->ContextName(), "andere");
  rename->SetContextName("Tweede");
  EXPECT_EQ(other->ContextName(), "Tweede");

  // A list below the "Basis" context.
  auto* below = TExtensibleInterfacedPersistent::Create<TSxDataContexts>(static_cast<ISxDataProvider*>(provider),
                                                                          basis.Get());
  TIntf<ISxDataContextList> belowRef(below);
  TIntf<ISxDataContext> kind(make(below, "Kind"));
  below->Add(kind.Get());
  struct Case {
    ISxDataContextList* list;
    const char* path;
    ISxDataContext* found;
  } cases[] = {
      {root, "basis", basis.Get()},   {root, "TWEEDE", other.Get()}, {root, "geen", nullptr},
      {root, "../basis", nullptr},    // a root list has no ancestor
      {below, "kind", kind.Get()},    {below, "../tweede", other.Get()},
      {below, "/Basis", basis.Get()}, {below, "basis", nullptr},
  };
  // In the lower list ".." leads to the list holding its ancestor context, so "../tweede" is found
  // in the root list. Plain "basis" is not found from there, because a lookup does not climb by
  // itself.
  for (const Case& c : cases) {
    // A fresh variable for each case, so a failed lookup is seen to leave null and not an earlier
    // result.
    TIntf<ISxDataContext> found;
    EXPECT_EQ(c.list->ContextByPath(c.path, found), c.found != nullptr) << c.path;
    EXPECT_EQ(found.Get(), c.found) << c.path;
  }
  EXPECT_EQ(root->IndexOfContext(other.Get()), 1);
  // A context counts only in its own list; kind is in the lower one, so the root list answers -1.
  EXPECT_EQ(root->IndexOfContext(kind.Get()), -1);
  belowRef.Reset();
  kind.Reset();
}

TEST_F(ProviderFixture, ContextDeletionAndErrors) {
  TSxDataContexts* root = provider->contexts;
  TIntf<ISxDataContext> fixed(TExtensibleInterfacedPersistent::Create<TSxFixedDataContext>(root, "Vast"));
  TIntf<ISxDataContext> loose(TExtensibleInterfacedPersistent::Create<TSxDataContext>(root, "Los"));
  root->Add(fixed.Get());
  root->Add(loose.Get());
  provider->notes.clear();
  // A fixed context is passed over silently, without an error or a note, unlike an item that
  // cannot be deleted.
  root->Delete(0);
  EXPECT_EQ(root->ContextCount(), 2) << "a fixed context stays";
  EXPECT_TRUE(provider->notes.empty());
  root->Remove(loose.Get());
  EXPECT_EQ(root->ContextCount(), 1);
  ASSERT_EQ(provider->notes.size(), 2u);
  EXPECT_EQ(provider->notes[0].reason, crContextDeleted);
  // The note before the removal names the context, the one after it names the list's ancestor,
  // which is null for a root list. The context itself is still alive here, held by the test's own
  // reference.
  EXPECT_EQ(provider->notes[0].source, loose.Get());
  EXPECT_EQ(provider->notes[1].source, nullptr) << "the root list's ancestor";
  EXPECT_FALSE(Supports<ISxDataContextRename>(loose.Get())) << "only managed contexts rename";
  try {
    // The list is required at construction, so the error comes from the constructor and no object
    // is left behind.
    TExtensibleInterfacedPersistent::Create<TSxDataContext>(nullptr, "x");
    ADD_FAILURE() << "no error";
  } catch (const EDataContextsError& e) {
    EXPECT_EQ(e.Message(), "Cannot create a context without a context list owner");
  }
}

TEST(DataProvider, ClassesRegisteredForStreams) {
  // Streams find classes by name, so the registration has to run before the first GetClass, which
  // gives null for a name it does not know.
  RegisterDataProviderClasses();
  for (const char* name :
       {"TSxDataItemsList", "TSxCustomDataItemsImages", "TSxCustomDataItemsTextRenderer",
        "TSxBaseDataItemsListManagement", "TSxBaseDataItem", "TSxDataItemTextImpl", "TSxDataItemImageImpl",
        "TSxDataItemContextTextImpl", "TSxDataItemBlockableTextImpl", "TSxDataConsumer", "TSxDataConsumerItemSelect",
        "TSxDataContexts", "TSxDataContext", "TSxManagedDataContext", "TSxFixedDataContext"})
    EXPECT_NE(GetClass(name), nullptr) << name;
}

// ---- Context texts, pictures and the painter ------------------------------------------------

TEST_F(ProviderFixture, TextsPerContextFallBackToTheAncestor) {
  TSxDataContexts* root = provider->contexts;
  TIntf<ISxDataContext> basis(TExtensibleInterfacedPersistent::Create<TSxDataContext>(root, "Basis"));
  root->Add(basis.Get());
  auto* below = TExtensibleInterfacedPersistent::Create<TSxDataContexts>(static_cast<ISxDataProvider*>(provider),
                                                                          basis.Get());
  TIntf<ISxDataContextList> belowRef(below);
  TIntf<ISxDataContext> kind(TExtensibleInterfacedPersistent::Create<TSxDataContext>(below, "Kind"));
  below->Add(kind.Get());

  TSxBaseDataItem* item = AddItem(Root(), "x");
  auto* text = TAggregatedPersistentEx::Create<TSxDataItemContextTextImpl>(item);
  text->SetText("gewoon");  // no context: the plain text
  // From here reads and writes of the text apply to the context pushed last. Nothing is stored for
  // basis yet, so the plain text shows through.
  provider->PushContext(basis.Get());
  EXPECT_EQ(text->GetText(), "gewoon");
  text->SetText("in basis");
  EXPECT_FALSE(item->HasOnlyDefaultValues());
  provider->PushContext(kind.Get());
  EXPECT_EQ(text->GetText(), "in basis") << "the ancestor's text";
  // The question concerns the current context only: kind has no text of its own, although it shows
  // the one it takes from basis.
  EXPECT_TRUE(item->HasOnlyDefaultValues());
  provider->notes.clear();
  // The new text is compared with what reading gives, inherited text included, so no copy is
  // stored for kind.
  text->SetText("in basis");  // what reading gives: nothing
  EXPECT_TRUE(provider->notes.empty());
  text->SetText("in kind");
  EXPECT_EQ(provider->notes.size(), 2u);
  EXPECT_EQ(text->GetText(), "in kind");
  // Removes only what the current context stored. The text of kind goes, that of basis stays and
  // shows again.
  item->RevertContextValues();
  EXPECT_EQ(text->GetText(), "in basis");
  provider->PopContext();
  EXPECT_EQ(text->GetText(), "in basis");
  // basis is still the current context, but its stored text is gone, so reading falls back to the
  // plain text.
  item->DropContext(basis.Get());
  EXPECT_EQ(text->GetText(), "gewoon") << "a dropped context's text goes";
  provider->PopContext();
  EXPECT_EQ(text->GetText(), "gewoon");
  kind.Reset();
  belowRef.Reset();
}

TEST_F(ProviderFixture, PicturesAnnounceChanges) {
  TSxBaseDataItem* item = AddItem(Root(), "p");
  TAggregatedPersistentEx::Create<TSxDataItemImageImpl>(item);
  TIntf<ISxDataItemPicture> pic = Supports<ISxDataItemPicture>(static_cast<ISxDataItem*>(item));
  ASSERT_TRUE(pic);
  EXPECT_EQ(pic->GetImageIndex(), 0);
  provider->notes.clear();
  pic->SetImageIndex(4);
  pic->SetImageIndex(4);
  pic->SetSelectedIndex(5);
  // Two effective changes with two notes each; the repeated index 4 adds none.
  EXPECT_EQ(provider->notes.size(), 4u);
  EXPECT_EQ(pic->GetSelectedIndex(), 5);

  // This extension sits on the list and not on an item, so its change is announced as a list
  // change.
  auto* images = TAggregatedPersistentEx::Create<TSxCustomDataItemsImages>(provider->root);
  provider->notes.clear();
  // A real image list: the extension watches it for being freed.
  TCustomImageList list(16, 16);
  images->SetImages(&list);
  images->SetImages(&list);
  ASSERT_EQ(provider->notes.size(), 2u);
  EXPECT_EQ(provider->notes[0].reason, crListChanged);
  // The image list is a local of this test and the extension lives on in the root list, so the
  // link is cut before the image list is destroyed.
  images->SetImages(nullptr);
}

TEST_F(ProviderFixture, TextPainterMeasuresAndDraws) {
  TSxBaseDataItem* named = AddItem(Root(), "a");
  TAggregatedPersistentEx::Create<TSxDataItemTextImpl>(named)->SetText("Kelnor");
  AddItem(Root(), "b");  // no text
  TAggregatedPersistentEx::Create<TSxCustomDataItemsTextRenderer>(provider->root);
  TIntf<ISxDataItemsPainter> painter = Supports<ISxDataItemsPainter>(Root());
  ASSERT_TRUE(painter);
  TBitmap bmp;
  bmp.SetSize(300, 20);
  TCanvas* c = bmp.Canvas();
  // Index -1 asks for an average item, measured from a fixed sample text. Both sides of these
  // comparisons use the same canvas, so they hold whatever font it has.
  const SIZE average = painter->MeasureItemAt(c, -1);
  EXPECT_EQ(average.cx, c->TextExtent("WyWyWyWyWyWyWyWyWyWy").cx);
  EXPECT_EQ(painter->MeasureItemAt(c, 0).cx, c->TextExtent("Kelnor").cx);
  // An item without a text extension is measured by the message that stands in its place.
  EXPECT_EQ(painter->MeasureItemAt(c, 1).cx,
            c->TextExtent("(item does not support the ISxDataItemText interface)").cx);
  // 2 is the first index past the two items, and -2 shows that -1 is no licence for other negative
  // numbers.
  for (int bad : {2, -2}) {
    try {
      painter->MeasureItemAt(c, bad);
      ADD_FAILURE() << bad;
    } catch (const EDataItemsError& e) {
      EXPECT_EQ(e.Message(), "List index out of bounds (" + std::to_string(bad) + ")");
    }
  }
  EXPECT_THROW(painter->DrawItemAt(c, RECT{0, 0, 300, 20}, 5, 0), EDataItemsError);
  // The canvas is made white and the font black first, so that dark pixels can only come from the
  // drawn text.
  c->Brush()->SetColor(clWhite);
  c->FillRect(RECT{0, 0, 300, 20});
  c->Font()->SetColor(clBlack);
  painter->DrawItemAt(c, RECT{0, 0, 300, 20}, 0, 0);
  // Counts the pixels whose green part is in the lower half. The limit of 10 is low on purpose of
  // the check: it proves that text was drawn without tying the test to the exact shapes of a font.
  int dark = 0;
  for (int x = 0; x < 300; ++x)
    for (int y = 0; y < 20; ++y) dark += GetGValue(static_cast<COLORREF>(c->Pixels(x, y))) < 128;
  EXPECT_GT(dark, 10);
}
