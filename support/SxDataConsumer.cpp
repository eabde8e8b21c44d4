/*
 * Connects an owner component to a data provider and keeps extension objects, such as a selected
 * item and a flat list of tree entries. SetProvider and AttachContext swap the source, tell the
 * extensions before and after, drop those that do not survive and let UpdateExtensions create what
 * is lacking. Provider notices come in through BeforeProviderChange and AfterProviderChange and go
 * on to the extensions, which report back through ViewChanged and SignalChange. A context or item
 * set while the owner is loading waits in a pending field until SetProvider or Loaded resolves it.
 */
#include "support/SxDataConsumer.h"

#include <algorithm>

#include "framework/base/Guards.h"
#include "framework/base/SysUtils.h"
#include "framework/ui/Controls.h"

namespace kelnor {

KELNOR_IMPLEMENT(TSxDataConsumer, TExtensibleInterfacedPersistent)
KELNOR_IMPLEMENT(TSxDataConsumerAggregatedObject, TAggregatedPersistentEx)
KELNOR_IMPLEMENT(TSxDataConsumerItemSelect, TSxDataConsumerAggregatedObject)
KELNOR_IMPLEMENT(TSxCustomDataConsumerViewList, TSxDataConsumerAggregatedObject)
KELNOR_IMPLEMENT(TSxDataConsumerViewList, TSxCustomDataConsumerViewList)

namespace {

// Answers an interface query by storing the pointer in out when the id matches; out stays
// untouched otherwise, so calls can be chained with ||. The reference count is not changed here.
template <class I>
bool Offer(REFIID iid, I* self, void** out) {
  if (!IsEqualIID(iid, I::kIID)) return false;
  *out = self;
  return true;
}

void EnsureConsumerFactories() {
  // The static initializer runs once per process, so the two factories are registered by the first
  // consumer and not again by later ones.
  static const bool done = [] {
    RegisterConsumerExtensionClass(TSxDataConsumerItemSelect::StaticClass(), [](TSxDataConsumer* c) {
      return TAggregatedPersistentEx::Create<TSxDataConsumerItemSelect>(c);
    });
    RegisterConsumerExtensionClass(TSxDataConsumerViewList::StaticClass(), [](TSxDataConsumer* c) {
      return TAggregatedPersistentEx::Create<TSxDataConsumerViewList>(c);
    });
    return true;
  }();
  (void)done;
}

TIntf<ISxDataItems> SubListOf(ISxDataItem* item) { return Supports<ISxDataItems>(item); }

}  // namespace

void RegisterConsumerExtensionClass(TClass cls, TSxConsumerExtensionFactory factory) {
  // Wraps the typed factory in one for general owners; an owner that is not a TSxDataConsumer gets
  // null instead of an extension.
  RegisterExtensionFactory(cls, [factory](TExtensibleInterfacedPersistent* owner) -> TAggregatedPersistentEx* {
    auto* consumer = dynamic_cast<TSxDataConsumer*>(owner);
    return consumer ? factory(consumer) : nullptr;
  });
}

// The provider's current consumer is asked first. Its answer of 0 or 1 is final, while 2 or 3 lets
// the item's own answer replace it: consumer 2 and item 0 give 0, which the view list treats as
// hidden. A null item yields 3, not 0, so callers test for null themselves.
int ItemVisibility(ISxDataItem* item) {
  if (!item) return 3;
  int state = 3;
  TIntf<ISxDataItems> list = item->ItemList();
  TIntf<ISxDataProvider> provider = list ? list->OwningProvider() : TIntf<ISxDataProvider>();
  if (provider)
    if (TIntf<ISxDataConsumer> consumer = provider->CurrentConsumer())
      if (auto v = Supports<ISxDataConsumerVisibility>(consumer.Get())) state = v->ItemVisibilityState(item);
  if (state == 2 || state == 3)
    if (auto v = Supports<ISxDataItemVisibility>(item)) state = v->ItemVisibilityState();
  return state;
}

// ---- Consumer ---------------------------------------------------------------------------

TSxDataConsumer::TSxDataConsumer(TComponent* owner, std::vector<int> attributes)
    : owner_(owner), attributes_(std::move(attributes)) {
  EnsureConsumerFactories();
}

TSxDataConsumer::~TSxDataConsumer() {
  // Peers hold this consumer's links uncounted: they must let go first.
  const std::vector<TIntf<ISxDataConsumerPeer>> peers = std::move(peers_);
  // The list is emptied before the peers are told, so a peer that answers with PeerRemoved finds
  // nothing to erase and cannot disturb the loop, which runs over the local copy.
  peers_.clear();
  for (const TIntf<ISxDataConsumerPeer>& p : peers) p->PeerConsumerGone(static_cast<ISxDataConsumerLinks*>(this));
  // Extensions go while provider_ is still set, because their code may reach it through the
  // consumer.
  ClearExtensions();
  if (provider_) provider_->RemoveListener(static_cast<ISxDataProviderListener*>(this));
}

bool TSxDataConsumer::GetOwnInterface(REFIID iid, void** out) {
  return Offer<ISxDataConsumer>(iid, this, out) || Offer<ISxDataConsumerSource>(iid, this, out) ||
         Offer<ISxDataProviderListener>(iid, this, out) || Offer<ISxDataConsumerLinks>(iid, this, out) ||
         TExtensibleInterfacedPersistent::GetOwnInterface(iid, out);
}

void TSxDataConsumer::PeerAdded(ISxDataConsumerPeer* peer) {
  if (peer) peers_.emplace_back(peer);
}

void TSxDataConsumer::PeerRemoved(ISxDataConsumerPeer* peer) {
  // Peers are compared with SameObject, not by pointer, and one entry is removed per call; a peer
  // added twice must be removed twice.
  for (auto it = peers_.begin(); it != peers_.end(); ++it)
    if (SameObject(it->Get(), peer)) {
      peers_.erase(it);
      return;
    }
}

void TSxDataConsumer::PeerItemChanged(ISxDataConsumerPeer* peer, ISxDataItem* item) {
  for (TSxDataConsumerAggregatedObject* e : ConsumerExtensions()) e->PeerItemChanged(peer, item);
}

bool TSxDataConsumer::HasAttribute(int attribute) {
  return std::find(attributes_.begin(), attributes_.end(), attribute) != attributes_.end();
}

// Returns a new vector, so SetProvider and AttachContext can remove extensions from extensions_
// while they loop over the result. Extensions of other base classes are left out.
std::vector<TSxDataConsumerAggregatedObject*> TSxDataConsumer::ConsumerExtensions() const {
  std::vector<TSxDataConsumerAggregatedObject*> r;
  for (TAggregatedPersistentEx* e : extensions_)
    if (auto* c = dynamic_cast<TSxDataConsumerAggregatedObject*>(e)) r.push_back(c);
  return r;
}

TSxDataConsumerAggregatedObject* TSxDataConsumer::Extension(int index) const {
  return dynamic_cast<TSxDataConsumerAggregatedObject*>(Extensions(index));
}

// Must be paired with LeaveContext while provider_ stays the same, since the pop names the
// provider that is current at that moment. Callers use ScopeExit so that an exception cannot skip
// the pop.
void TSxDataConsumer::Enter() {
  PushConsumerAndContext(provider_.Get(), static_cast<ISxDataConsumer*>(this), context_.Get());
}

void TSxDataConsumer::LeaveContext() { PopConsumerAndContext(provider_.Get()); }

void TSxDataConsumer::Changing(int reason) {
  if (ChangingHandler) ChangingHandler(this, reason);
}

void TSxDataConsumer::SignalChange(int reason) {
  // An owner that is a visual control is repainted on each signal; other owners just get the
  // handler call.
  if (auto* control = dynamic_cast<TControl*>(owner_)) control->Invalidate();
  if (ChangedHandler) ChangedHandler(this, reason);
}

// Tells the extensions other than the source, which already knows its own change; a null source
// means that every one is told. The scope guard sends ccView after the loop, even when an
// extension throws.
void TSxDataConsumer::ViewChanged(TSxDataConsumerAggregatedObject* source) {
  auto signal = ScopeExit([&] { SignalChange(ccView); });
  for (TSxDataConsumerAggregatedObject* e : ConsumerExtensions())
    if (e != source) e->ViewUpdated(source);
}

// SetProvider holds back the notice to the peers while this is true.
bool TSxDataConsumer::IsLoadingConsumer() {
  const bool ownerLoading = owner_ && owner_->IsLoading();
  bool withoutProvider = false;
  for (TSxDataConsumerAggregatedObject* e : ConsumerExtensions()) withoutProvider |= e->LoadedWithoutProvider;
  return (needsExtensionFixups_ && !ownerLoading) || withoutProvider || (!pendingContext_.empty() && !ownerLoading);
}

void TSxDataConsumer::SetProvider(ISxDataProvider* provider) {
  if (provider == provider_.Get()) return;
  // Taken once at the start, because the flag is cleared further down. While fixups wait, the
  // extensions hold streamed values that are not yet resolved, so they are neither told of the
  // change nor dropped.
  const bool fixups = needsExtensionFixups_;
  Changing(ccProvider);
  // The consumer leaves the old provider before provider_ is replaced and joins the new one right
  // after, so it listens to one provider at a time.
  if (provider_) provider_->RemoveListener(static_cast<ISxDataProviderListener*>(this));
  if (!fixups)
    for (TSxDataConsumerAggregatedObject* e : ConsumerExtensions()) e->BeforeProviderChange();
  provider_ = provider;
  if (provider_) provider_->AddListener(static_cast<ISxDataProviderListener*>(this));

  // A context name kept from loading takes precedence over the provider's first context. It is
  // used here once the owner has finished loading; until then Loaded takes care of it.
  const bool contextFixup = !pendingContext_.empty() && !(owner_ && owner_->IsLoading());
  if (contextFixup && provider_) {
    const TSxDataContextID pending = pendingContext_;
    pendingContext_.clear();
    SetContext(pending);
  } else if (TIntf<ISxDataContextList> contexts = Supports<ISxDataContextList>(provider_.Get());
             contexts && contexts->ContextCount() > 0) {
    // With no name waiting, the first context of the list becomes the default.
    AttachContext(contexts->ContextAt(0).Get());
  } else {
    context_.Reset();
  }

  if (!fixups)
    for (TSxDataConsumerAggregatedObject* e : ConsumerExtensions()) {
      // An extension changed while there was no provider is kept like one that survives by its own
      // answer; otherwise its settings would be lost when the provider arrives. The rest are
      // removed, and UpdateExtensions creates them anew if the provider offers their class.
      if (e->LoadedWithoutProvider || e->SurvivesProviderChange())
        e->AfterProviderChange();
      else
        RemoveExtension(e);
    }
  UpdateExtensions();
  if (!IsLoadingConsumer()) {
    // A peer may remove itself while it is told.
    const std::vector<TIntf<ISxDataConsumerPeer>> peers = peers_;
    for (const TIntf<ISxDataConsumerPeer>& p : peers) p->PeerProviderChanged(static_cast<ISxDataConsumerLinks*>(this));
  }
  if (needsExtensionFixups_) {
    // Cleared before the loop, because ResolveLink can postpone its link again and set the flag
    // anew through ResolvePendingLinks.
    needsExtensionFixups_ = false;
    for (TSxDataConsumerAggregatedObject* e : ConsumerExtensions()) e->ResolveLink();
  }
  // Sent last, when provider, context and extensions fit together again.
  ViewChanged(nullptr);
  SignalChange(ccProvider);
}

TSxDataContextID TSxDataConsumer::Context() { return context_ ? context_->ContextName() : TSxDataContextID(); }

// Setting the current name again does nothing. Without a provider the name is stored if the owner
// is loading and refused otherwise; with one, an empty name detaches the context and an unknown
// name raises an error, leaving the old context in place.
void TSxDataConsumer::SetContext(const TSxDataContextID& name) {
  if (name == Context()) return;
  if (!provider_) {
    if (owner_ && owner_->IsLoading()) {
      pendingContext_ = name;
      return;
    }
    throw EDataConsumerError("You must specify a provider before setting the context");
  }
  if (name.empty()) {
    AttachContext(nullptr);
    return;
  }
  TIntf<ISxDataContextList> contexts = Supports<ISxDataContextList>(provider_.Get());
  if (!contexts) throw EDataConsumerError("Provider does not support contexts");
  TIntf<ISxDataContext> found;
  if (!contexts->ContextByPath(name, found) || !found)
    throw EDataConsumerError("Provider has no context named \"" + name + "\"");
  AttachContext(found.Get());
}

void TSxDataConsumer::AttachContext(ISxDataContext* context) {
  if (context == context_.Get()) return;
  if (context) {
    // The check for the owning provider comes before any notice or change, so a refused context
    // leaves the consumer as it was.
    TIntf<ISxDataContextList> list = context->ContextList();
    TIntf<ISxDataProvider> owner = list ? list->OwningProvider() : TIntf<ISxDataProvider>();
    if (!SameObject(owner.Get(), provider_.Get()))
      throw EDataConsumerError("The specified context is not part of the same provider");
  }
  Changing(ccContext);
  // The same rule as in SetProvider: extensions with waiting links are neither told nor removed.
  const bool fixups = needsExtensionFixups_;
  if (!fixups)
    for (TSxDataConsumerAggregatedObject* e : ConsumerExtensions()) e->BeforeContextChange();
  context_ = context;
  if (!fixups)
    for (TSxDataConsumerAggregatedObject* e : ConsumerExtensions()) {
      if (e->LoadedWithoutProvider || e->SurvivesContextChange())
        e->AfterContextChange();
      else
        RemoveExtension(e);
    }
  UpdateExtensions();
  SignalChange(ccContext);
}

// The context is resolved before the links, since an item is looked up within the current context.
void TSxDataConsumer::Loaded() {
  if (!pendingContext_.empty()) {
    const TSxDataContextID pending = pendingContext_;
    // Cleared first, so that SetContext starts with no name waiting.
    pendingContext_.clear();
    SetContext(pending);
  }
  if (needsExtensionFixups_) {
    for (TSxDataConsumerAggregatedObject* e : ConsumerExtensions()) e->ResolveLink();
    needsExtensionFixups_ = false;
  }
}

TSxDataConsumerAggregatedObject* TSxDataConsumer::CreateExtension(TClass cls) {
  return dynamic_cast<TSxDataConsumerAggregatedObject*>(CreateExtensionOf(cls, this));
}

// Brings the extensions in line with the provider: without one they are cleared, otherwise each
// offered class that has no extension yet gets one. Existing extensions are kept, so repeated
// calls create no duplicates.
void TSxDataConsumer::UpdateExtensions() {
  if (!provider_) {
    ClearExtensions();
    return;
  }
  TClassArray classes;
  Enter();
  {
    // The inner block ends the context before the handlers and factories run, and also when
    // ExtensionClasses throws.
    auto leave = ScopeExit([&] { LeaveContext(); });
    classes = provider_->ExtensionClasses();
  }
  for (TClass cls : classes) {
    if (IndexOfExtensionClass(cls) >= 0) continue;
    if (BeforeExtensionHandler) BeforeExtensionHandler(this, cls);
    // Tested again after the handler, so a class that is null by then is skipped.
    if (!cls) continue;
    if (TSxDataConsumerAggregatedObject* e = CreateExtension(cls))
      if (AfterExtensionHandler) AfterExtensionHandler(this, e);
  }
  // Attribute 3 asks for a view list even if the provider did not offer one. It goes through
  // ExtensionCreated, which fills the list at once.
  if (HasAttribute(3) && IndexOfExtensionClass(TSxDataConsumerViewList::StaticClass()) < 0) {
    TClass cls = TSxDataConsumerViewList::StaticClass();
    if (BeforeExtensionHandler) BeforeExtensionHandler(this, cls);
    if (cls)
      if (TSxDataConsumerAggregatedObject* e = CreateExtension(cls)) ExtensionCreated(e);
  }
}

void TSxDataConsumer::ExtensionCreated(TSxDataConsumerAggregatedObject* extension) {
  if (AfterExtensionHandler) AfterExtensionHandler(this, extension);
  if (auto* view = dynamic_cast<TSxCustomDataConsumerViewList*>(extension)) view->Rebuild();
}

void TSxDataConsumer::BeforeProviderChange(ISxDataProvider* provider, int reason, IUnknown* source) {
  if (ProviderChangingHandler) ProviderChangingHandler(provider, reason, source);
  for (TSxDataConsumerAggregatedObject* e : ConsumerExtensions()) e->BeforeDataProviderChange(provider, reason, source);
  // The extensions hear of the provider's end first, while provider_ is still set; then the
  // consumer lets go of it.
  if (reason == crProviderGone) SetProvider(nullptr);
}

void TSxDataConsumer::AfterProviderChange(ISxDataProvider* provider, int reason, IUnknown* source) {
  if (ProviderChangedHandler) ProviderChangedHandler(provider, reason, source);
  for (TSxDataConsumerAggregatedObject* e : ConsumerExtensions()) e->AfterDataProviderChange(provider, reason, source);
  // A view change also reaches the extensions' ViewUpdated and ends in a ccView signal; other
  // reasons give a plain ccData signal.
  if (reason == crViewChanged)
    ViewChanged(nullptr);
  else
    SignalChange(ccData);
}

// ---- Consumer extensions ---------------------------------------------------------------------

void TSxDataConsumerAggregatedObject::SignalChange(int reason) {
  // Notes whether the setting was made without a provider; SetProvider and AttachContext then keep
  // the extension instead of removing it.
  LoadedWithoutProvider = !Consumer()->Provider();
  Consumer()->SignalChange(reason);
}

void TSxDataConsumerAggregatedObject::SignalViewUpdate() { Consumer()->ViewChanged(this); }

// Resolves nothing yet: it marks the consumer so that SetProvider or Loaded calls ResolveLink
// later, and marks this extension to be kept until then.
void TSxDataConsumerAggregatedObject::ResolvePendingLinks() {
  Consumer()->SetNeedsExtensionFixups(true);
  LoadedWithoutProvider = true;
}

TIntf<ISxDataItems> TSxDataConsumerAggregatedObject::TopItems() {
  TSxDataConsumer* c = Consumer();
  // A selected item becomes the root: its sublist is returned, or null if it has none. The
  // provider's own items serve as the top just when nothing is selected.
  if (auto sel = Supports<ISxDataConsumerSelection>(static_cast<ISxDataConsumer*>(c)))
    if (TIntf<ISxDataItem> item = sel->SelectedItem()) return SubListOf(item.Get());
  return Supports<ISxDataItems>(c->Provider().Get());
}

// ---- Item selection -------------------------------------------------------------------------

bool TSxDataConsumerItemSelect::FindInterface(REFIID iid, void** out) {
  return Offer<ISxDataConsumerSelection>(iid, this, out) || TSxDataConsumerAggregatedObject::FindInterface(iid, out);
}

TSxDataItemID TSxDataConsumerItemSelect::Item() { return selected_ ? selected_->ItemIdent() : TSxDataItemID(); }

// Without a provider an empty id clears the selection, an id read during loading waits in
// pendingItem_, and other ids are refused. With a provider the id must be found by its lookup, or
// the old selection stays and an error is raised.
void TSxDataConsumerItemSelect::SetItem(const TSxDataItemID& id) {
  if (id == Item()) return;
  TSxDataConsumer* c = Consumer();
  if (!c->Provider()) {
    if (id.empty()) {
      ChooseItem(nullptr);
      return;
    }
    if (c->OwnerComponent() && c->OwnerComponent()->IsLoading()) {
      pendingItem_ = id;
      ResolvePendingLinks();
      return;
    }
    throw EDataConsumerError("You must specify a provider before setting the item");
  }
  if (id.empty()) {
    ChooseItem(nullptr);
    return;
  }
  c->Enter();
  auto leave = ScopeExit([&] { c->LeaveContext(); });
  TIntf<ISxDataIDLookup> lookup = Supports<ISxDataIDLookup>(c->Provider().Get());
  TIntf<ISxDataItem> found;
  if (!lookup || !lookup->LookupItem(id, true, found)) throw EDataConsumerError("Item not found in the selected context");
  ChooseItem(found.Get());
}

void TSxDataConsumerItemSelect::ChooseItem(ISxDataItem* item) {
  // Choosing the same object again sends no view update, which spares the other extensions
  // needless work.
  if (SameObject(item, selected_.Get())) return;
  selected_ = item;
  SignalViewUpdate();
}

void TSxDataConsumerItemSelect::ResolveLink() {
  const TSxDataItemID id = pendingItem_;
  // Cleared before SetItem, which may store the id again if there is still no provider.
  pendingItem_.clear();
  SetItem(id);
}

void TSxDataConsumerItemSelect::BeforeDataProviderChange(ISxDataProvider*, int reason, IUnknown* source) {
  if (reason != crItemDeleted || !source || !selected_) return;
  TSxDataConsumer* c = Consumer();
  c->Enter();
  auto leave = ScopeExit([&] { c->LeaveContext(); });
  TIntf<ISxDataItem> deleted = Supports<ISxDataItem>(source);
  // The selection is dropped when the deleted item is the selected one or one of its ancestors,
  // since the whole branch goes with it.
  if (deleted && (SameObject(deleted.Get(), selected_.Get()) || deleted->IsAncestorOf(selected_.Get(), false)))
    selected_.Reset();
}

// ---- View list --------------------------------------------------------------------------------

bool TSxCustomDataConsumerViewList::FindInterface(REFIID iid, void** out) {
  return Offer<ISxDataConsumerTree>(iid, this, out) || TSxDataConsumerAggregatedObject::FindInterface(iid, out);
}

void TSxCustomDataConsumerViewList::SetLevelIndent(int v) {
  if (v == levelIndent_) return;
  levelIndent_ = v;
  SignalChange(ccSetting);
}

uint32_t TSxCustomDataConsumerViewList::SubListBits(ISxDataItem* item) {
  TIntf<ISxDataItems> sub = SubListOf(item);
  if (!sub) return 0;
  // An item without a sublist gives 0, an empty sublist gives vsHasSubList alone, and a filled one
  // adds vsSubListNotEmpty, which ToggleEntry requires.
  return vsHasSubList | (sub->ItemCount() > 0 ? static_cast<uint32_t>(vsSubListNotEmpty) : 0u);
}

void TSxCustomDataConsumerViewList::ClearEntries() { entries_.clear(); }

// Builds the list anew from the top items, so branches opened by hand are closed again and
// autoExpandDepth_ alone decides what is open. The guard stays set during the final
// SignalViewUpdate, so a rebuild asked for by a listener returns at once.
void TSxCustomDataConsumerViewList::Rebuild() {
  if (rebuilding_) return;
  rebuilding_ = true;
  auto done = ScopeExit([&] { rebuilding_ = false; });
  ClearEntries();
  TSxDataConsumer* c = Consumer();
  if (c->Provider()) {
    c->Enter();
    auto leave = ScopeExit([&] { c->LeaveContext(); });
    int i = 0;
    if (TIntf<ISxDataItems> top = TopItems()) AddEntries(i, top.Get(), autoExpandDepth_);
  }
  SignalViewUpdate();
}

// Appends the list in tree order, each parent directly before its descendants, which the index
// arithmetic of the other methods relies on. Depth counts the levels to open: with depth 1 at
// level 0, items with children are marked expanded and their children follow at level 1, but these
// stay closed.
void TSxCustomDataConsumerViewList::Collect(ISxDataItems* list, uint32_t level, int depth,
                                            std::vector<TViewListItem>& out) {
  for (int k = 0; k < list->ItemCount(); ++k) {
    TIntf<ISxDataItem> item = list->ItemAt(k);
    // Hidden items get no entry.
    if (!item || ItemVisibility(item.Get()) == 0) continue;
    TViewListItem entry{item->ItemIdent(), level | SubListBits(item.Get())};
    const bool expand = (entry.State & vsSubListNotEmpty) && depth > 0;
    if (expand) entry.State |= vsExpanded;
    out.push_back(entry);
    if (expand) Collect(SubListOf(item.Get()).Get(), level + 1, depth - 1, out);
  }
}

// Inserts the list at index and moves index past it. An index above 0 must directly follow the
// parent, whose level sets that of the new entries: with index 3 and entry 2 at level 1, two
// closed items go in at level 2 and index becomes 5.
void TSxCustomDataConsumerViewList::AddEntries(int& index, ISxDataItems* list, int depth) {
  if (!list) return;
  uint32_t level = 0;
  if (index > 0) {
    level = (entries_[static_cast<size_t>(index - 1)].State & vsLevelMask) + 1;
    entries_[static_cast<size_t>(index - 1)].State |= vsExpanded;
  }
  // Gathered in a separate vector first, so entries_ does not shift while the items are being
  // asked.
  std::vector<TViewListItem> added;
  Collect(list, level, depth, added);
  entries_.insert(entries_.begin() + index, added.begin(), added.end());
  index += static_cast<int>(added.size());
}

// Entries without children are ignored. Opening lists one level of children, as depth 0 leaves
// them closed; a branch opened earlier below this entry is not remembered.
void TSxCustomDataConsumerViewList::ToggleEntry(int index) {
  if (!InRange(index) || !(entries_[static_cast<size_t>(index)].State & vsSubListNotEmpty)) return;
  if (EntryIsExpanded(index)) {
    CollapseEntry(index);
  } else if (TIntf<ISxDataItem> item = EntryItem(index)) {
    int at = index + 1;
    if (TIntf<ISxDataItems> sub = SubListOf(item.Get())) AddEntries(at, sub.Get(), 0);
  }
  SignalViewUpdate();
}

// Removes the descendants and the expanded mark but sends no update, so the caller must signal.
void TSxCustomDataConsumerViewList::CollapseEntry(int index) {
  if (!InRange(index)) return;
  uint32_t& state = entries_[static_cast<size_t>(index)].State;
  if ((state & (vsSubListNotEmpty | vsExpanded)) != (vsSubListNotEmpty | vsExpanded)) return;
  const int end = SubtreeEnd(index);
  entries_.erase(entries_.begin() + index + 1, entries_.begin() + end);
  entries_[static_cast<size_t>(index)].State &= ~vsExpanded;
}

// Gives the index just past the entry's descendants. For levels 0, 1, 2, 1, 0 the result is 3 for
// entry 1 and 4 for entry 0. A negative parent stands for the root and gives the end of the list.
int TSxCustomDataConsumerViewList::SubtreeEnd(int parentIndex) {
  if (parentIndex < 0) return EntryCount();
  const int level = EntryLevel(parentIndex);
  int j = parentIndex + 1;
  while (j < EntryCount() && EntryLevel(j) > level) ++j;
  return j;
}

void TSxCustomDataConsumerViewList::DeleteEntry(int index) {
  if (!InRange(index)) return;
  // Collapsing first removes the descendants, so that a single erase is enough and no orphans
  // remain.
  CollapseEntry(index);
  const int level = EntryLevel(index);
  entries_.erase(entries_.begin() + index);
  // The entry before lost its only child.
  if (index > 0 && EntryLevel(index - 1) == level - 1 && (index >= EntryCount() || EntryLevel(index) < level))
    entries_[static_cast<size_t>(index - 1)].State &= ~(vsSubListNotEmpty | vsExpanded);
}

void TSxCustomDataConsumerViewList::InsertEntry(int index, int parentIndex, ISxDataItem* item) {
  if (!item || ItemVisibility(item) == 0) return;
  const uint32_t level = parentIndex < 0 ? 0 : static_cast<uint32_t>(EntryLevel(parentIndex)) + 1;
  entries_.insert(entries_.begin() + index, TViewListItem{item->ItemIdent(), level | SubListBits(item)});
  if (parentIndex >= 0) {
    // An insertion at or before the parent moves the parent one place down; without this step the
    // marks would land on the wrong entry.
    if (parentIndex >= index) ++parentIndex;
    entries_[static_cast<size_t>(parentIndex)].State |= vsExpanded | vsHasSubList | vsSubListNotEmpty;
  }
}

// Adds a last child, opening a collapsed parent first. A negative parent appends the item at level
// 0, without looking for an existing entry.
void TSxCustomDataConsumerViewList::AddChildEntry(int parentIndex, ISxDataItem* item) {
  if (!item || ItemVisibility(item) == 0) return;
  if (parentIndex < 0) {
    entries_.push_back(TViewListItem{item->ItemIdent(), SubListBits(item)});
    return;
  }
  if (!EntryIsExpanded(parentIndex)) {
    // ToggleEntry refuses an entry without this mark, so a parent that gains its first child is
    // marked beforehand.
    if (!EntryHasChildren(parentIndex)) entries_[static_cast<size_t>(parentIndex)].State |= vsHasSubList | vsSubListNotEmpty;
    ToggleEntry(parentIndex);
  }
  // Opening the parent may already have listed the new item, so it is inserted only if it has no
  // entry yet.
  if (EntryOfItem(item) < 0) InsertEntry(SubtreeEnd(parentIndex), parentIndex, item);
}

void TSxCustomDataConsumerViewList::AddEntry(int parentIndex, ISxDataItem* item, int depth) {
  if (!item || ItemVisibility(item) == 0) return;
  // Opening a collapsed parent reads its children from the sublist, so no separate insertion is
  // made here.
  if (parentIndex >= 0 && EntryHasChildren(parentIndex) && !EntryIsExpanded(parentIndex)) {
    ToggleEntry(parentIndex);
    return;
  }
  const int at = SubtreeEnd(parentIndex);
  const uint32_t level = parentIndex < 0 ? 0 : static_cast<uint32_t>(EntryLevel(parentIndex)) + 1;
  entries_.insert(entries_.begin() + at, TViewListItem{item->ItemIdent(), level | SubListBits(item)});
  if (parentIndex >= 0) entries_[static_cast<size_t>(parentIndex)].State |= vsExpanded | vsHasSubList | vsSubListNotEmpty;
  TIntf<ISxDataItems> sub = SubListOf(item);
  // Depth counts the levels listed below the new item: 0 adds the item alone, 1 its children too,
  // 2 also its grandchildren.
  if (depth > 0 && sub && sub->ItemCount() > 0) {
    int next = at + 1;
    AddEntries(next, sub.Get(), depth - 1);
  }
}

void TSxCustomDataConsumerViewList::UpdateEntryState(int index, uint32_t value, uint32_t mask) {
  if (!InRange(index)) return;
  uint32_t& state = entries_[static_cast<size_t>(index)].State;
  // Bits outside the mask keep their value: value 0 with mask vsExpanded clears that mark alone.
  // No entries are added or removed to match.
  state = (state & ~mask) | (value & mask);
}

// Works upwards by recursion until an ancestor has an entry, then opens one parent after another
// on the way back. An item with no parent, or one below a hidden ancestor, is left unrevealed.
void TSxCustomDataConsumerViewList::RevealItem(ISxDataItem* item) {
  if (!item || ItemVisibility(item) == 0 || EntryOfItem(item) >= 0) return;
  TIntf<ISxDataItems> list = item->ItemList();
  TIntf<ISxDataItem> parent = list ? list->ParentItem() : TIntf<ISxDataItem>();
  if (!parent) return;
  RevealItem(parent.Get());
  const int p = EntryOfItem(parent.Get());
  if (p < 0) return;
  // An expanded parent should already list the item; toggling it now would close the branch
  // instead of showing the item.
  if (EntryIsExpanded(p)) throw EDataConsumerError("ViewList out of sync");
  ToggleEntry(p);
}

int TSxCustomDataConsumerViewList::EntryOfID(const TSxDataItemID& id) {
  // Searches from the end, so the last entry wins if an id occurs more than once.
  for (int i = EntryCount() - 1; i >= 0; --i)
    if (SameText(entries_[static_cast<size_t>(i)].ID, id)) return i;
  return -1;
}

int TSxCustomDataConsumerViewList::EntryOfItem(ISxDataItem* item) { return item ? EntryOfID(item->ItemIdent()) : -1; }

int TSxCustomDataConsumerViewList::EntryLevel(int index) {
  // An index out of range gives -1, which is below every real level.
  return InRange(index) ? static_cast<int>(entries_[static_cast<size_t>(index)].State & vsLevelMask) : -1;
}
bool TSxCustomDataConsumerViewList::EntryIsExpanded(int index) {
  return InRange(index) && (entries_[static_cast<size_t>(index)].State & vsExpanded);
}
bool TSxCustomDataConsumerViewList::EntryHasChildren(int index) {
  return InRange(index) && (entries_[static_cast<size_t>(index)].State & vsSubListNotEmpty);
}

int TSxCustomDataConsumerViewList::EntryParentIndex(int index) {
  const int level = EntryLevel(index);
  // In tree order the nearest earlier entry with a lower level is the parent. For levels 0, 1, 2,
  // 1 the parent of entry 3 is entry 0.
  for (int j = index - 1; j >= 0; --j)
    if (EntryLevel(j) < level) return j;
  return -1;
}

TIntf<ISxDataItem> TSxCustomDataConsumerViewList::EntryParent(int index) {
  const int p = EntryParentIndex(index);
  return p < 0 ? TIntf<ISxDataItem>() : EntryItem(p);
}

int TSxCustomDataConsumerViewList::EntryNextSiblingIndex(int index) {
  if (!InRange(index)) return -1;
  const int j = SubtreeEnd(index);
  // The entry after the subtree is a sibling only at the same level; a lower level means that this
  // was the last child.
  return j < EntryCount() && EntryLevel(j) == EntryLevel(index) ? j : -1;
}

TIntf<ISxDataItem> TSxCustomDataConsumerViewList::EntryNextSibling(int index) {
  const int j = EntryNextSiblingIndex(index);
  return j < 0 ? TIntf<ISxDataItem>() : EntryItem(j);
}

// Entries store ids, not items, so the item is looked up afresh: a top entry among TopItems, a
// deeper one in the sublist of its parent, found by recursion. The result is null when a step of
// that path fails.
TIntf<ISxDataItem> TSxCustomDataConsumerViewList::EntryItem(int index) {
  if (!InRange(index)) return {};
  const int p = EntryParentIndex(index);
  TIntf<ISxDataItems> list;
  if (p < 0) {
    list = TopItems();
  } else if (TIntf<ISxDataItem> parent = EntryItem(p)) {
    list = SubListOf(parent.Get());
  }
  TIntf<ISxDataIDLookup> lookup = Supports<ISxDataIDLookup>(list.Get());
  TIntf<ISxDataItem> item;
  if (lookup) lookup->LookupItem(entries_[static_cast<size_t>(index)].ID, false, item);
  return item;
}

int TSxCustomDataConsumerViewList::ChildPositionOfID(const TSxDataItemID& id) {
  const int index = EntryOfID(id);
  // Covers two cases: -1 for an unknown id, and 0 for the first entry, which has no earlier
  // siblings.
  if (index <= 0) return index;
  const int level = EntryLevel(index);
  int position = 0;
  // Counts earlier entries of the same level and stops at the parent. For levels 0, 1, 2, 1 entry
  // 3 has position 1, as the level 2 entry is passed over.
  for (int j = index - 1; j >= 0 && EntryLevel(j) >= level; --j)
    if (EntryLevel(j) == level) ++position;
  return position;
}

int TSxCustomDataConsumerViewList::ChildPositionOfItem(ISxDataItem* item) {
  return item ? ChildPositionOfID(item->ItemIdent()) : -1;
}

// Finds child n, counted from 0, by stepping from sibling to sibling. Index -1 stands for the root
// and so reaches the top entries; too large an n gives -1.
int TSxCustomDataConsumerViewList::ChildEntryOfEntry(int index, int n) {
  int j = index + 1;
  if (j >= EntryCount() || (index >= 0 && EntryLevel(j) <= EntryLevel(index))) return -1;
  for (int step = 0; step < n && j >= 0; ++step) j = EntryNextSiblingIndex(j);
  return j;
}

int TSxCustomDataConsumerViewList::ChildEntryOfItem(ISxDataItem* item, int n) {
  const int p = EntryOfItem(item);
  // An item without an entry must stop here, because -1 passed on would mean the root.
  return p < 0 ? -1 : ChildEntryOfEntry(p, n);
}

TIntf<ISxDataItem> TSxCustomDataConsumerViewList::ChildOfEntry(int index, int n) {
  const int j = ChildEntryOfEntry(index, n);
  return j < 0 ? TIntf<ISxDataItem>() : EntryItem(j);
}

TIntf<ISxDataItem> TSxCustomDataConsumerViewList::ChildOfItem(ISxDataItem* item, int n) {
  const int j = ChildEntryOfItem(item, n);
  return j < 0 ? TIntf<ISxDataItem>() : EntryItem(j);
}

// Bit l is set when the ancestor at level l has a later sibling, so a line can be drawn past this
// entry. For levels 0, 1, 2, 1, 0 entry 2 gets bits 1 and 0, the value 3. Each word holds 32
// levels: level 33 is bit 1 of the second word.
std::vector<uint32_t> TSxCustomDataConsumerViewList::EntryLineInfo(int index) {
  const int level = std::max(EntryLevel(index), 0);
  std::vector<uint32_t> bits(static_cast<size_t>(level / 32 + 1), 0);
  // One forward scan: the first entry after this one at each lower level
  // tells whether that ancestor has a next sibling.
  int lowest = level;
  for (int j = index + 1; j < EntryCount() && lowest > 0; ++j) {
    const int l = EntryLevel(j);
    if (l < lowest) {
      bits[static_cast<size_t>(l / 32)] |= 1u << (l % 32);
      lowest = l;
    }
  }
  return bits;
}

// Acts on the notice before the deletion, when the item can still be asked for its id to find the
// entry.
void TSxCustomDataConsumerViewList::BeforeDataProviderChange(ISxDataProvider*, int reason, IUnknown* source) {
  if (reason != crItemDeleted || !source) return;
  TSxDataConsumer* c = Consumer();
  c->Enter();
  auto leave = ScopeExit([&] { c->LeaveContext(); });
  TIntf<ISxDataItem> item = Supports<ISxDataItem>(source);
  const int index = EntryOfItem(item.Get());
  if (index >= 0) {
    DeleteEntry(index);
    SignalViewUpdate();
  }
}

// Places a newly added item. Without a parent it goes to the end of the top level; below an
// expanded parent it becomes the last child; below a collapsed or unlisted one it is shown only
// with revealNewItems_.
void TSxCustomDataConsumerViewList::AfterDataProviderChange(ISxDataProvider*, int reason, IUnknown* source) {
  if (reason != crItemAdded || !source) return;
  TSxDataConsumer* c = Consumer();
  c->Enter();
  auto leave = ScopeExit([&] { c->LeaveContext(); });
  TIntf<ISxDataItem> item = Supports<ISxDataItem>(source);
  if (!item) return;
  TIntf<ISxDataItems> list = item->ItemList();
  TIntf<ISxDataItem> parent = list ? list->ParentItem() : TIntf<ISxDataItem>();
  if (!parent) {
    AddChildEntry(-1, item.Get());
    SignalViewUpdate();
    return;
  }
  int p = EntryOfItem(parent.Get());
  if (p < 0 && revealNewItems_) {
    // Opens the ancestors so that the parent gets an entry; the index is then looked up again,
    // because insertions moved the entries.
    RevealItem(parent.Get());
    p = EntryOfItem(parent.Get());
  }
  if (p < 0) return;
  if (EntryIsExpanded(p)) {
    AddChildEntry(p, item.Get());
    SignalViewUpdate();
  } else if (revealNewItems_) {
    if (!EntryHasChildren(p)) entries_[static_cast<size_t>(p)].State |= vsHasSubList | vsSubListNotEmpty;
    // Opening the parent lists the new item together with its siblings, and ToggleEntry sends the
    // update itself.
    ToggleEntry(p);
  }
}

}  // namespace kelnor
