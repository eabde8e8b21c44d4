// Consumers of the data-provider framework: the object through which a
// control uses a provider, its item selection, and the flattened tree view
// list that list-like controls draw line by line.
#pragma once

#include <functional>

#include "support/SxDataProvider.h"

namespace kelnor {

class TSxDataConsumer;
class TSxDataConsumerAggregatedObject;

// Consumer change reasons.
enum : int { ccProvider = 0, ccData = 1, ccView = 2, ccContext = 3, ccSetting = 4 };

using TSxConsumerChangeEvent = std::function<void(TSxDataConsumer* consumer, int reason)>;
using TSxProviderChangeEvent = std::function<void(ISxDataProvider* provider, int reason, IUnknown* source)>;
using TSxBeforeExtensionEvent = std::function<void(TSxDataConsumer* consumer, TClass& cls)>;
using TSxAfterExtensionEvent = std::function<void(TSxDataConsumer* consumer, TSxDataConsumerAggregatedObject* ext)>;

// One consumer ties a control to one provider: it listens to the provider, holds the current
// context, keeps the peers that follow it and carries the extensions that do the selecting and
// listing. The provider reaches it through ISxDataProviderListener, and extensions have hooks with
// the same arguments, so data changes and view changes travel along separate methods.
class TSxDataConsumer : public TExtensibleInterfacedPersistent,
                        public ISxDataConsumer,
                        public ISxDataConsumerSource,
                        public ISxDataProviderListener,
                        public ISxDataConsumerLinks {
  KELNOR_CLASS(TSxDataConsumer, TExtensibleInterfacedPersistent)
 public:
  // The owner frees the consumer; counting does nothing.
  explicit TSxDataConsumer(TComponent* owner = nullptr, std::vector<int> attributes = {});
  ~TSxDataConsumer() override;
  // One override answers for the persistent base and for the interface bases alike, so a query
  // gives the same result whichever interface it comes through.
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** out) override {
    return TExtensibleInterfacedPersistent::QueryInterface(iid, out);
  }
  // Since nothing is counted, an interface pointer to the consumer does not keep it alive. Whoever
  // stores one must drop it before the owner frees the consumer.
  ULONG STDMETHODCALLTYPE AddRef() override { return static_cast<ULONG>(-1); }
  ULONG STDMETHODCALLTYPE Release() override { return static_cast<ULONG>(-1); }

  TIntf<ISxDataProvider> Provider() const { return provider_; }
  void SetProvider(ISxDataProvider* provider);
  // The selected context's name; setting it selects the context by path.
  TSxDataContextID Context();
  void SetContext(const TSxDataContextID& name);
  TIntf<ISxDataContext> CurrentContext() const { return context_; }
  // Raises EDataConsumerError for a context of another provider.
  virtual void AttachContext(ISxDataContext* context);
  const TSxDataContextID& PendingContext() const { return pendingContext_; }
  bool NeedsExtensionFixups() const { return needsExtensionFixups_; }
  void SetNeedsExtensionFixups(bool v) { needsExtensionFixups_ = v; }
  // Applies what was read before the provider was known.
  virtual void Loaded();

  // ISxDataConsumer, ISxDataConsumerSource, ISxDataProviderListener
  TComponent* OwnerComponent() override { return owner_; }
  bool HasAttribute(int attribute) override;
  TIntf<ISxDataProvider> SourceProvider() override { return provider_; }
  void BeforeProviderChange(ISxDataProvider* provider, int reason, IUnknown* source) override;
  void AfterProviderChange(ISxDataProvider* provider, int reason, IUnknown* source) override;
  TIntf<ISxDataConsumer> ListenerConsumer() override { return static_cast<ISxDataConsumer*>(this); }
  // ISxDataConsumerLinks: the peers that follow this consumer.
  void PeerItemChanged(ISxDataConsumerPeer* peer, ISxDataItem* item) override;
  void PeerAdded(ISxDataConsumerPeer* peer) override;
  void PeerRemoved(ISxDataConsumerPeer* peer) override;
  // This is the live list, not a copy. Adding or removing a peer can invalidate iterators, so copy
  // it before calling anything that may do so.
  const std::vector<TIntf<ISxDataConsumerPeer>>& PeerList() const { return peers_; }

  // Frames a walk over the provider's items.
  void Enter();
  // Each Enter needs its own LeaveContext, on early returns and exceptions too, because no scope
  // object pairs them.
  void LeaveContext();
  virtual void Changing(int reason);
  virtual void SignalChange(int reason);
  // Every extension but the given one hears of the view change.
  void ViewChanged(TSxDataConsumerAggregatedObject* source);
  virtual void UpdateExtensions();
  virtual void ExtensionCreated(TSxDataConsumerAggregatedObject* extension);
  bool IsLoadingConsumer();
  TSxDataConsumerAggregatedObject* Extension(int index) const;

  // These handlers start empty, and calling an empty std::function throws std::bad_function_call,
  // so test each one before the call.
  TSxConsumerChangeEvent ChangingHandler, ChangedHandler;
  TSxProviderChangeEvent ProviderChangingHandler, ProviderChangedHandler;
  TSxBeforeExtensionEvent BeforeExtensionHandler;
  TSxAfterExtensionEvent AfterExtensionHandler;

 protected:
  bool GetOwnInterface(REFIID iid, void** out) override;

 private:
  // Returns a fresh vector, so extensions can come and go without upsetting a loop over it. The
  // pointers in it are plain ones, though, and one freed during the loop is left dangling.
  std::vector<TSxDataConsumerAggregatedObject*> ConsumerExtensions() const;
  TSxDataConsumerAggregatedObject* CreateExtension(TClass cls);

  TComponent* owner_;
  std::vector<int> attributes_;
  TIntf<ISxDataProvider> provider_;
  // Must belong to provider_, a rule AttachContext enforces by raising. Changing one of the two
  // fields alone would break the pair.
  TIntf<ISxDataContext> context_;
  TSxDataContextID pendingContext_;
  bool needsExtensionFixups_ = false;
  std::vector<TIntf<ISxDataConsumerPeer>> peers_;
};

// Lets UpdateExtensions make consumer extensions of a class by name.
using TSxConsumerExtensionFactory = std::function<TSxDataConsumerAggregatedObject*(TSxDataConsumer*)>;
// A class has to be registered before UpdateExtensions needs to make one; the factory receives the
// consumer the new extension is for.
void RegisterConsumerExtensionClass(TClass cls, TSxConsumerExtensionFactory factory);

// The hooks do nothing by default, so a subclass overrides just those it needs. Names with
// DataProvider concern changes reported by the current provider and carry a reason and a source;
// BeforeProviderChange and AfterProviderChange take no arguments and surround the exchange of the
// provider itself.
class TSxDataConsumerAggregatedObject : public TAggregatedPersistentEx {
  KELNOR_CLASS(TSxDataConsumerAggregatedObject, TAggregatedPersistentEx)
 public:
  using TAggregatedPersistentEx::TAggregatedPersistentEx;
  // The cast is unchecked, so an extension must only ever be created with a TSxDataConsumer as its
  // owner.
  TSxDataConsumer* Consumer() const { return static_cast<TSxDataConsumer*>(owner_); }
  bool LoadedWithoutProvider = false;

  virtual void BeforeDataProviderChange(ISxDataProvider*, int, IUnknown*) {}
  virtual void AfterDataProviderChange(ISxDataProvider*, int, IUnknown*) {}
  virtual void ResolveLink() {}
  // The defaults differ on purpose in effect: an extension does not outlast a change of provider
  // unless it says so, but does outlast a change of context. The item selection keeps both
  // defaults, while the view list overrides this one.
  virtual bool SurvivesProviderChange() { return false; }
  virtual bool SurvivesContextChange() { return true; }
  virtual void ViewUpdated(TSxDataConsumerAggregatedObject*) {}
  virtual void SelectionChanged(ISxDataItem*) {}
  virtual void PeerItemChanged(ISxDataConsumerPeer*, ISxDataItem*) {}
  virtual void BeforeProviderChange() {}
  virtual void AfterProviderChange() {}
  virtual void BeforeContextChange() {}
  virtual void AfterContextChange() {}

  void SignalChange(int reason);
  void SignalViewUpdate();
  void ResolvePendingLinks();
  // The items the view starts from: the selected item's sub-list, or the
  // provider's root list.
  TIntf<ISxDataItems> TopItems();
};

class TSxDataConsumerItemSelect : public TSxDataConsumerAggregatedObject, public ISxDataConsumerSelection {
  KELNOR_CLASS(TSxDataConsumerItemSelect, TSxDataConsumerAggregatedObject)
 public:
  using TSxDataConsumerAggregatedObject::TSxDataConsumerAggregatedObject;
  KELNOR_SX_AGGREGATED_UNKNOWN
  bool FindInterface(REFIID iid, void** out) override;

  TSxDataItemID Item();
  // Raises EDataConsumerError without a provider or for an unknown item.
  void SetItem(const TSxDataItemID& id);
  TIntf<ISxDataItem> SelectedItem() override { return selected_; }
  void ChooseItem(ISxDataItem* item) override;
  void ResolveLink() override;
  void BeforeDataProviderChange(ISxDataProvider* provider, int reason, IUnknown* source) override;

 private:
  TIntf<ISxDataItem> selected_;
  TSxDataItemID pendingItem_;
};

// An entry keeps the item's ID and not the item, so getting from a line back to its item takes a
// lookup such as EntryItem.
struct TViewListItem {
  TSxDataItemID ID;
  uint32_t State = 0;
};
// State packs the level into the low 24 bits and flags into the top three. An expanded entry at
// level 2 with a filled sub-list is 0xE0000002, and masking with vsLevelMask gives 2 again. Having
// a sub-list and having something in it are separate bits. The unsigned underlying type is needed
// because 1u << 31 does not fit a 32-bit int.
enum : uint32_t {
  vsLevelMask = 0xFFFFFF, vsExpanded = 1u << 29, vsHasSubList = 1u << 30, vsSubListNotEmpty = 1u << 31,
};

// The tree is kept as a flat run of lines in which an entry's descendants follow it with higher
// levels. With levels 0, 1, 2, 1, 0, the descendants of the first entry are the next three.
// Inserting, deleting or collapsing must keep that order, or parent and sibling searches go
// astray.
class TSxCustomDataConsumerViewList : public TSxDataConsumerAggregatedObject, public ISxDataConsumerTree {
  KELNOR_CLASS(TSxCustomDataConsumerViewList, TSxDataConsumerAggregatedObject)
 public:
  using TSxDataConsumerAggregatedObject::TSxDataConsumerAggregatedObject;
  KELNOR_SX_AGGREGATED_UNKNOWN
  bool FindInterface(REFIID iid, void** out) override;

  // Indexes and references into this list hold only until the next change to it. Keep an ID across
  // changes and find the line again with EntryOfID.
  const std::vector<TViewListItem>& Entries() const { return entries_; }

  int AutoExpandDepth() override { return autoExpandDepth_; }
  // Only stores the value; entries already in the list stay as they are.
  void SetAutoExpandDepth(int v) override { autoExpandDepth_ = v; }
  bool RevealNewItems() override { return revealNewItems_; }
  void SetRevealNewItems(bool v) override { revealNewItems_ = v; }
  int LevelIndent() override { return levelIndent_; }
  void SetLevelIndent(int v) override;
  void Rebuild() override;
  void RevealItem(ISxDataItem* item) override;
  void ToggleEntry(int index) override;
  int EntryOfItem(ISxDataItem* item) override;
  int EntryOfID(const TSxDataItemID& id) override;
  int ChildPositionOfItem(ISxDataItem* item) override;
  int ChildPositionOfID(const TSxDataItemID& id) override;
  TIntf<ISxDataItem> EntryItem(int index) override;
  int EntryLevel(int index) override;
  bool EntryIsExpanded(int index) override;
  bool EntryHasChildren(int index) override;
  TIntf<ISxDataItem> EntryParent(int index) override;
  int EntryParentIndex(int index) override;
  TIntf<ISxDataItem> EntryNextSibling(int index) override;
  int EntryNextSiblingIndex(int index) override;
  TIntf<ISxDataItem> ChildOfItem(ISxDataItem* item, int n) override;
  TIntf<ISxDataItem> ChildOfEntry(int index, int n) override;
  int ChildEntryOfItem(ISxDataItem* item, int n) override;
  int ChildEntryOfEntry(int index, int n) override;
  std::vector<uint32_t> EntryLineInfo(int index) override;
  int EntryCount() override { return static_cast<int>(entries_.size()); }

  virtual void AddEntry(int parentIndex, ISxDataItem* item, int depth);
  virtual void AddEntries(int& index, ISxDataItems* list, int depth);
  virtual void AddChildEntry(int parentIndex, ISxDataItem* item);
  virtual void InsertEntry(int index, int parentIndex, ISxDataItem* item);
  virtual void DeleteEntry(int index);
  virtual void CollapseEntry(int index);
  virtual void UpdateEntryState(int index, uint32_t value, uint32_t mask);
  virtual void ClearEntries();

  // Because the list outlasts the provider, it must shed the old provider's IDs itself: it clears
  // before the exchange and rebuilds after it.
  bool SurvivesProviderChange() override { return true; }
  void BeforeProviderChange() override { ClearEntries(); }
  void AfterProviderChange() override { Rebuild(); }
  // Nothing is cleared beforehand here, since BeforeContextChange is not overridden, so the old
  // entries stand until Rebuild runs.
  void AfterContextChange() override { Rebuild(); }
  // Rebuilds in full whoever sent the signal. The consumer's ViewChanged leaves out the sender, so
  // a list is not sent back its own update.
  void ViewUpdated(TSxDataConsumerAggregatedObject*) override { Rebuild(); }
  void BeforeDataProviderChange(ISxDataProvider* provider, int reason, IUnknown* source) override;
  void AfterDataProviderChange(ISxDataProvider* provider, int reason, IUnknown* source) override;

 private:
  // Writes to the caller's vector rather than straight to entries_, so lines can be gathered apart
  // from the live list. The level ends up in State and must stay within vsLevelMask, or it would
  // run into the flag bits.
  void Collect(ISxDataItems* list, uint32_t level, int depth, std::vector<TViewListItem>& out);
  uint32_t SubListBits(ISxDataItem* item);
  int SubtreeEnd(int parentIndex);
  // The size is cast to int so that the comparison stays signed. With five entries, 0 to 4 pass
  // while -1 and 5 fail; with an empty list every index fails.
  bool InRange(int index) const { return index >= 0 && index < static_cast<int>(entries_.size()); }

  std::vector<TViewListItem> entries_;
  int autoExpandDepth_ = 0;
  bool revealNewItems_ = false;
  int levelIndent_ = 16;
  bool rebuilding_ = false;
};

// Adds no behaviour of its own, only a separate class identity and the inherited constructors.
class TSxDataConsumerViewList : public TSxCustomDataConsumerViewList {
  KELNOR_CLASS(TSxDataConsumerViewList, TSxCustomDataConsumerViewList)
 public:
  using TSxCustomDataConsumerViewList::TSxCustomDataConsumerViewList;
};

}  // namespace kelnor
