// A test provider of a root item list and root contexts, recording every
// notification and passing it to its listeners, and a fixture that makes it.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "support/SxDataConsumer.h"
#include "support/SxDataProvider.h"

namespace kelnor {

// A provider of a root item list and root contexts that records every
// notification. Shutdown breaks the references the lists hold back to it.
class TTestProvider : public TExtensibleInterfacedPersistent, public ISxDataProvider, public ISxDataProviderOwner {
 public:
  KELNOR_SX_UNKNOWN(TExtensibleInterfacedPersistent)
  struct Note {
    // True for a note from NotifyChanging and false for one from NotifyChanged, so a bracketed
    // change leaves two notes, the true one first.
    bool before;
    int reason;
    // Held without a reference: once the source is freed this may only be compared, not called.
    IUnknown* source;
  };
  std::vector<Note> notes;
  TComponent* component = nullptr;
  // This pointer and contexts are uncounted; rootRef_ and contextsRef_ keep the objects alive.
  // Shutdown leaves both pointers set, so later code has to test the references, as
  // GetOwnInterface does.
  TSxDataItemsList* root = nullptr;
  TSxDataContexts* contexts = nullptr;

  // Kept apart from construction because the lists are handed this provider as a counted
  // interface: the caller must already hold a reference, or a passing AddRef and Release could
  // free the provider halfway.
  void Build() {
    root = Create<TSxDataItemsList>(static_cast<ISxDataProvider*>(this));
    rootRef_ = static_cast<ISxDataItems*>(root);
    // Gives the root list its ISxDataItemsEditing, which AddItem calls without testing for null.
    TAggregatedPersistentEx::Create<TSxBaseDataItemsListManagement>(root);
    contexts = Create<TSxDataContexts>(static_cast<ISxDataProvider*>(this), nullptr);
    contextsRef_ = static_cast<ISxDataContextList*>(contexts);
  }
  // Must run before the last outside reference goes: provider and lists refer to each other, so
  // otherwise neither count would reach zero.
  void Shutdown() {
    rootRef_.Reset();
    contextsRef_.Reset();
  }

  std::vector<ISxDataProviderListener*> listeners;
  void AddListener(ISxDataProviderListener* l) override { listeners.push_back(l); }
  void RemoveListener(ISxDataProviderListener* l) override {
    listeners.erase(std::remove(listeners.begin(), listeners.end(), l), listeners.end());
  }
  TComponent* ProviderComponent() override { return component; }
  TComponent* OwnerComponent() override { return component; }
  void NotifyChanging(int reason, IUnknown* source) override {
    notes.push_back({true, reason, source});
    // Walks a copy, so a listener may add or remove listeners while it is told. One removed during
    // the round is still in the copy and still gets the call, so it has to live until the round
    // ends.
    for (ISxDataProviderListener* l : std::vector<ISxDataProviderListener*>(listeners))
      l->BeforeProviderChange(this, reason, source);
  }
  void NotifyChanged(int reason, IUnknown* source) override {
    notes.push_back({false, reason, source});
    for (ISxDataProviderListener* l : std::vector<ISxDataProviderListener*>(listeners))
      l->AfterProviderChange(this, reason, source);
  }
  TClassArray extensionClasses;
  TClassArray ExtensionClasses() override { return extensionClasses; }
  int consumerDepth() const { return static_cast<int>(consumers_.size()); }
  void PushConsumer(ISxDataConsumer* c) override { consumers_.emplace_back(c); }
  TIntf<ISxDataConsumer> CurrentConsumer() override { return consumers_.empty() ? nullptr : consumers_.back(); }
  void PopConsumer() override { consumers_.pop_back(); }
  // Every context pushed, in order, and the number of pops.
  std::vector<ISxDataContext*> pushedContexts;
  int contextPops = 0;
  // A null context is a full entry, not a skipped push. With "mine" on the stack, pushing null
  // makes CurrentContext answer null, and the matching pop brings "mine" back. pushedContexts
  // keeps its entry after the pop.
  void PushContext(ISxDataContext* c) override {
    pushedContexts.push_back(c);
    contextStack_.emplace_back(c);
  }
  TIntf<ISxDataContext> CurrentContext() override { return contextStack_.empty() ? nullptr : contextStack_.back(); }
  void PopContext() override {
    ++contextPops;
    contextStack_.pop_back();
  }
  int ListenerCount() override { return static_cast<int>(listeners.size()); }
  // An index out of range throws std::out_of_range instead of answering null.
  TIntf<ISxDataProviderListener> ListenerAt(int index) override { return listeners.at(index); }
  int ConsumerDepth() override { return consumerDepth(); }
  int ContextDepth() override { return static_cast<int>(contextStack_.size()); }
  int updates = 0;
  void BeginUpdate() override { ++updates; }
  // An EndUpdate without a BeginUpdate leaves the count at zero, so it cannot cancel a later
  // group.
  void EndUpdate() override {
    if (updates > 0) --updates;
  }
  bool IsUpdating() override { return updates > 0; }

 protected:
  // Looks in a fixed order: the provider's own two interfaces, then the root list, then the
  // contexts, then the base class. An interface that both lists offer is therefore answered by the
  // root list.
  bool GetOwnInterface(REFIID iid, void** out) override {
    if (IsEqualIID(iid, ISxDataProvider::kIID)) {
      *out = static_cast<ISxDataProvider*>(this);
      return true;
    }
    if (IsEqualIID(iid, ISxDataProviderOwner::kIID)) {
      *out = static_cast<ISxDataProviderOwner*>(this);
      return true;
    }
    // The provider answers for its root list and its root contexts.
    if (rootRef_ && root->FindInterface(iid, out) && !IsEqualIID(iid, IID_IUnknown)) return true;
    // A list's answer for IUnknown is passed over, since that pointer stands for an object's
    // identity and must not be a list's. The reference is tested first because contexts still
    // points somewhere after Shutdown.
    if (contextsRef_ && contexts->FindInterface(iid, out) && !IsEqualIID(iid, IID_IUnknown)) return true;
    return TExtensibleInterfacedPersistent::GetOwnInterface(iid, out);
  }

 private:
  TIntf<ISxDataItems> rootRef_;
  TIntf<ISxDataContextList> contextsRef_;
  // Both stacks hold counted references, so a pushed consumer or context stays referenced until
  // its pop.
  std::vector<TIntf<ISxDataConsumer>> consumers_;
  std::vector<TIntf<ISxDataContext>> contextStack_;
};

struct ProviderFixture : ::testing::Test {
  void SetUp() override {
    // The order matters: create, take the hold reference, and only then build the lists that refer
    // back to the provider.
    provider = TExtensibleInterfacedPersistent::Create<TTestProvider>();
    hold = static_cast<ISxDataProvider*>(provider);
    provider->Build();
  }
  void TearDown() override {
    provider->Shutdown();
    hold.Reset();
  }
  // Appends a new item with the given ID to a list through its editing.
  static TSxBaseDataItem* AddItem(ISxDataItems* list, const char* id) {
    // The item is returned without a reference. Its list owns it, so the pointer is good for as
    // long as the item stays in that list.
    auto* item = TExtensibleInterfacedPersistent::Create<TSxBaseDataItem>(list);
    item->SetID(id);
    TIntf<ISxDataItemsEditing> editing = Supports<ISxDataItemsEditing>(list);
    editing->AppendItem(item);
    return item;
  }
  // Gives the item a sub-list that can be edited.
  static ISxDataItems* AddSubList(TSxBaseDataItem* item) {
    // Creating the list with the item as its parent is enough to attach it; there is no separate
    // call to set it as the sub-list.
    auto* list = TExtensibleInterfacedPersistent::Create<TSxDataItemsList>(static_cast<ISxDataItem*>(item));
    TAggregatedPersistentEx::Create<TSxBaseDataItemsListManagement>(list);
    return list;
  }
  ISxDataItems* Root() { return provider->root; }
  TTestProvider* provider = nullptr;
  TIntf<ISxDataProvider> hold;
};


}  // namespace kelnor
