/*
 * Builds trees of data items and lists of named contexts whose objects gain further interfaces
 * from extension objects attached to them. A query asks the object first and then its extensions,
 * and an extension passes queries and reference counts to its owner, so the whole group acts as
 * one object. A sub-list hangs on its parent item through such an extension, and edits are framed
 * by a changing and a changed notice to the provider that the list names. Objects built from a
 * stream are linked to their list or parent first and pass through FinishConstruction next, before
 * their properties are read. Class names in the stream are resolved through registered classes, so
 * RegisterDataProviderClasses has to run before streaming.
 */
#include "support/SxDataProvider.h"

#include "support/SxDataConsumer.h"

#include <algorithm>
#include <map>

#include "framework/base/Guards.h"
#include "framework/base/Startup.h"
#include "framework/base/SysUtils.h"

namespace kelnor {

KELNOR_IMPLEMENT(EDataProviderError, ELibraryError)
KELNOR_IMPLEMENT(EDataItemsError, EDataProviderError)
KELNOR_IMPLEMENT(EDataContextsError, EDataProviderError)
KELNOR_IMPLEMENT(EDataConsumerError, EDataProviderError)
KELNOR_IMPLEMENT(TExtensibleInterfacedPersistent, TPersistent)
KELNOR_IMPLEMENT(TAggregatedPersistent, TPersistent)
KELNOR_IMPLEMENT(TAggregatedPersistentEx, TAggregatedPersistent)
KELNOR_IMPLEMENT(TSxBaseDataItem, TExtensibleInterfacedPersistent)
KELNOR_IMPLEMENT(TSxBaseDataItems, TExtensibleInterfacedPersistent)
KELNOR_IMPLEMENT(TSxDataItemsList, TSxBaseDataItems)
KELNOR_IMPLEMENT(TSxDataItemAggregatedObject, TAggregatedPersistentEx)
KELNOR_IMPLEMENT(TSxBaseDataItemSubItems, TSxDataItemAggregatedObject)
KELNOR_IMPLEMENT(TSxBaseDataItemTextImpl, TSxDataItemAggregatedObject)
KELNOR_IMPLEMENT(TSxDataItemTextImpl, TSxBaseDataItemTextImpl)
KELNOR_IMPLEMENT(TSxDataItemBlockableTextImpl, TSxDataItemTextImpl)
KELNOR_IMPLEMENT(TSxDataItemsAggregatedObject, TAggregatedPersistentEx)
KELNOR_IMPLEMENT(TSxBaseDataItemsManagement, TSxDataItemsAggregatedObject)
KELNOR_IMPLEMENT(TSxBaseDataItemsListManagement, TSxBaseDataItemsManagement)
KELNOR_IMPLEMENT(TSxBaseDataContexts, TExtensibleInterfacedPersistent)
KELNOR_IMPLEMENT(TSxDataContexts, TSxBaseDataContexts)
KELNOR_IMPLEMENT(TSxBaseDataContext, TExtensibleInterfacedPersistent)
KELNOR_IMPLEMENT(TSxDataContext, TSxBaseDataContext)
KELNOR_IMPLEMENT(TSxManagedDataContext, TSxDataContext)
KELNOR_IMPLEMENT(TSxFixedDataContext, TSxDataContext)

bool SameObject(IUnknown* a, IUnknown* b) {
  // Two null pointers count as the same object, a null and an object do not.
  if (!a || !b) return a == b;
  TIntf<IUnknown> ua, ub;
  void* out = nullptr;
  // One object may hand out different pointers for its different interfaces; only the IUnknown
  // pointer identifies it, so both sides are reduced to that. QueryInterface has already counted
  // the result, hence Attach and not an assignment.
  if (SUCCEEDED(a->QueryInterface(IID_IUnknown, &out))) ua.Attach(static_cast<IUnknown*>(out));
  if (SUCCEEDED(b->QueryInterface(IID_IUnknown, &out))) ub.Attach(static_cast<IUnknown*>(out));
  return ua.Get() == ub.Get();
}

namespace {
template <class I>
bool Offer(REFIID iid, I* self, void** out) {
  if (!IsEqualIID(iid, I::kIID)) return false;
  *out = self;
  return true;
}
}  // namespace

// ---- Extensible objects ----------------------------------------------------------------

TExtensibleInterfacedPersistent::~TExtensibleInterfacedPersistent() { ClearExtensions(); }

// Runs the second phase of construction, once the object has its list or parent. When that phase
// throws, the object is deleted here, so the caller must neither use nor delete it after an
// exception.
void TExtensibleInterfacedPersistent::FinishConstruction(TExtensibleInterfacedPersistent* obj) {
  try {
    obj->AfterConstruction();
  } catch (...) {
    obj->refCount_ = 0;
    delete obj;
    throw;
  }
}

void TExtensibleInterfacedPersistent::AfterConstruction() {
  // Extensions are attached while the construction count is still held: a temporary reference
  // taken and dropped meanwhile cannot bring the count to zero and free the object. The count is
  // then lowered directly, because Release would delete an object that nobody references yet.
  AttachExtensions();
  --refCount_;
}

HRESULT TExtensibleInterfacedPersistent::QueryInterface(REFIID iid, void** out) {
  if (!out) return E_POINTER;
  *out = nullptr;
  if (!FindInterface(iid, out)) return E_NOINTERFACE;
  // FindInterface returns an uncounted pointer, and this is the one place that counts it. If the
  // pointer belongs to an extension, the call travels through its controller back to the owner.
  static_cast<IUnknown*>(*out)->AddRef();
  return S_OK;
}

ULONG TExtensibleInterfacedPersistent::AddRef() { return static_cast<ULONG>(++refCount_); }

ULONG TExtensibleInterfacedPersistent::Release() {
  // The new count is kept in a local because no member may be read after the delete.
  const int n = --refCount_;
  if (n == 0) delete this;
  return static_cast<ULONG>(n);
}

bool TExtensibleInterfacedPersistent::GetOwnInterface(REFIID iid, void** out) {
  if (!IsEqualIID(iid, IID_IUnknown)) return false;
  *out = static_cast<IUnknown*>(this);
  return true;
}

// The object's own interfaces win over those of extensions, and later extensions win over earlier
// ones because the search runs from the back. Null entries are extensions just being torn down;
// concealed ones are passed over. The result is not counted.
bool TExtensibleInterfacedPersistent::FindInterface(REFIID iid, void** out) {
  if (GetOwnInterface(iid, out)) return true;
  for (size_t i = extensions_.size(); i-- > 0;) {
    TAggregatedPersistentEx* e = extensions_[i];
    if (e && !e->IsConcealed() && e->FindInterface(iid, out)) return true;
  }
  return false;
}

// Refuses an extension when one of the same class or of a descendant is already attached. With a
// TSxDataItemBlockableTextImpl present, adding a TSxDataItemTextImpl throws; the other way round
// is accepted, since the existing object does not descend from the new class.
void TExtensibleInterfacedPersistent::AddExtension(TAggregatedPersistentEx* extension) {
  for (TAggregatedPersistentEx* e : extensions_)
    if (e && e->InheritsFrom(extension->ClassType()))
      throw ELibraryError("Implementation of that class already exists");
  extensions_.push_back(extension);
}

// Only takes the pointer out of the list and deletes nothing. An extension that is not listed is
// ignored, which lets the extension's destructor call this even when its slot was already cleared.
void TExtensibleInterfacedPersistent::DetachExtension(TAggregatedPersistentEx* extension) {
  auto it = std::find(extensions_.begin(), extensions_.end(), extension);
  if (it != extensions_.end()) extensions_.erase(it);
}

// The slot is set to null before the delete, so the destructor's call to DetachExtension finds
// nothing to erase and lookups made during teardown skip the slot. The null is searched for anew
// afterwards, since the teardown may have moved or reallocated the entries.
void TExtensibleInterfacedPersistent::RemoveExtension(TAggregatedPersistentEx* extension) {
  auto it = std::find(extensions_.begin(), extensions_.end(), extension);
  if (it == extensions_.end()) return;
  *it = nullptr;
  delete extension;
  extensions_.erase(std::find(extensions_.begin(), extensions_.end(), nullptr));
}

int TExtensibleInterfacedPersistent::IndexOfExtensionClass(TClass cls) const {
  for (size_t i = extensions_.size(); i-- > 0;)
    if (extensions_[i] && extensions_[i]->InheritsFrom(cls)) return static_cast<int>(i);
  return -1;
}

// Deletes from the newest extension to the oldest and repeats until the list is empty, so an
// extension added during teardown goes as well.
void TExtensibleInterfacedPersistent::ClearExtensions() {
  while (!extensions_.empty()) {
    TAggregatedPersistentEx* e = extensions_.back();
    extensions_.back() = nullptr;
    delete e;
    // The extension's own teardown may have changed the list.
    auto it = std::find(extensions_.rbegin(), extensions_.rend(), nullptr);
    // A reverse iterator's base() points one past its element, so the step by one is needed to
    // erase the right entry: with three entries and the null at index 2, std::next(it).base() is
    // begin() + 2.
    if (it != extensions_.rend()) extensions_.erase(std::next(it).base());
  }
}

HRESULT TAggregatedPersistent::QueryInterface(REFIID iid, void** out) {
  // Identity and lifetime are those of the controller. Without one there is no interface to give,
  // and AddRef and Release answer -1, meaning that nothing is counted.
  return controller_ ? controller_->QueryInterface(iid, out) : E_NOINTERFACE;
}
ULONG TAggregatedPersistent::AddRef() { return controller_ ? controller_->AddRef() : static_cast<ULONG>(-1); }
ULONG TAggregatedPersistent::Release() { return controller_ ? controller_->Release() : static_cast<ULONG>(-1); }
bool TAggregatedPersistent::FindInterface(REFIID, void**) { return false; }

TAggregatedPersistentEx::TAggregatedPersistentEx(TExtensibleInterfacedPersistent* owner)
    : TAggregatedPersistent(owner ? static_cast<IUnknown*>(owner) : nullptr), owner_(owner) {}

TAggregatedPersistentEx::~TAggregatedPersistentEx() {
  // Lets an extension be deleted directly as well as through its owner: either way no dangling
  // pointer stays in the owner's list.
  if (owner_) owner_->DetachExtension(this);
}

// ---- Extension factories and streams ------------------------------------------------------

namespace {
// Built on first use, so a registration made from another static initializer finds the map ready
// whatever the order of initialization. The key is the exact class; a descendant needs an entry of
// its own.
std::map<TClass, TSxExtensionFactory>& Factories() {
  static std::map<TClass, TSxExtensionFactory> factories = {
      {TSxDataItemTextImpl::StaticClass(),
       [](TExtensibleInterfacedPersistent* o) { return TAggregatedPersistentEx::Create<TSxDataItemTextImpl>(o); }},
      {TSxDataItemBlockableTextImpl::StaticClass(),
       [](TExtensibleInterfacedPersistent* o) {
         return TAggregatedPersistentEx::Create<TSxDataItemBlockableTextImpl>(o);
       }},
      {TSxBaseDataItemsListManagement::StaticClass(),
       [](TExtensibleInterfacedPersistent* o) {
         return TAggregatedPersistentEx::Create<TSxBaseDataItemsListManagement>(o);
       }},
      {TSxDataItemContextTextImpl::StaticClass(),
       [](TExtensibleInterfacedPersistent* o) {
         return TAggregatedPersistentEx::Create<TSxDataItemContextTextImpl>(o);
       }},
      {TSxDataItemImageImpl::StaticClass(),
       [](TExtensibleInterfacedPersistent* o) { return TAggregatedPersistentEx::Create<TSxDataItemImageImpl>(o); }},
      {TSxCustomDataItemsImages::StaticClass(),
       [](TExtensibleInterfacedPersistent* o) {
         return TAggregatedPersistentEx::Create<TSxCustomDataItemsImages>(o);
       }},
      {TSxCustomDataItemsTextRenderer::StaticClass(),
       [](TExtensibleInterfacedPersistent* o) {
         return TAggregatedPersistentEx::Create<TSxCustomDataItemsTextRenderer>(o);
       }},
  };
  return factories;
}

// The stream's class-name record of a nested object: "ClassName" and the
// registered class it names, which must descend from base.
TClass ReadClassName(TReader* reader, TClass base) {
  // Opens the object's list and leaves it open: the caller reads the remaining properties and
  // closes it with ReadListEnd. An unknown class or one outside base is rejected before anything
  // is created.
  reader->ReadListBegin();
  if (!SameText(reader->ReadStr(), "ClassName")) throw EReadError("Missing ClassName property");
  TClass cls = GetClass(reader->ReadString());
  if (!cls || !cls->InheritsFrom(base)) throw EReadError("Invalid class type");
  return cls;
}

void CheckCollection(TReader* reader) {
  if (reader->ReadValue() != vaCollection) throw EReadError("Expected collection");
}

// A class that GetClass cannot find by name could not be recreated on reading, so such objects are
// kept out of the stream.
bool IsStreamable(TObject* obj) { return GetClass(obj->ClassName()) != nullptr; }

// Nested objects are written with names of their own.
template <class F>
void WriteNested(TWriter* writer, F&& body) {
  writer->WriteValue(vaCollection);
  // The outer property path is cleared so that it does not prefix the names inside, and the scope
  // guard puts it back even if body throws.
  const AnsiString saved = writer->PropPath();
  writer->SetPropPath("");
  auto restore = ScopeExit([&] { writer->SetPropPath(saved); });
  body();
  writer->WriteListEnd();
}

// The class name has to come first: ReadClassName expects it there, and the reader needs the class
// before it has an object to read properties into.
void WriteObjectWithClass(TWriter* writer, TPersistent* obj) {
  writer->WriteListBegin();
  writer->WritePropName("ClassName");
  writer->WriteString(obj->ClassName());
  writer->WriteProperties(obj);
  writer->WriteListEnd();
}
}  // namespace

// A second registration for the same class replaces the first, built-in entries included.
void RegisterExtensionFactory(TClass cls, TSxExtensionFactory factory) { Factories()[cls] = std::move(factory); }

// Gives null for a class without a factory; ReadExtensions turns that into an EReadError.
TAggregatedPersistentEx* CreateExtensionOf(TClass cls, TExtensibleInterfacedPersistent* owner) {
  auto it = Factories().find(cls);
  return it == Factories().end() ? nullptr : it->second(owner);
}

bool TExtensibleInterfacedPersistent::CanStreamExtension(TAggregatedPersistentEx* extension) {
  return IsStreamable(extension);
}

void TExtensibleInterfacedPersistent::DefineProperties(TFiler* filer) {
  TPersistent::DefineProperties(filer);
  bool any = false;
  // The property is declared with data only if at least one extension can be streamed, so an
  // object without any gets no empty collection.
  for (TAggregatedPersistentEx* e : extensions_) any |= e && CanStreamExtension(e);
  filer->DefineProperty(
      "Extensions", [this](TReader* r) { ReadExtensions(r); }, [this](TWriter* w) { WriteExtensions(w); }, any);
}

void TExtensibleInterfacedPersistent::WriteExtensions(TWriter* writer) {
  WriteNested(writer, [&] {
    for (TAggregatedPersistentEx* e : extensions_)
      if (e && CanStreamExtension(e)) WriteObjectWithClass(writer, e);
  });
}

void TExtensibleInterfacedPersistent::ReadExtensions(TReader* reader) {
  // A freshly built object may stand at count zero, where a temporary reference taken and dropped
  // while reading would delete it. The pin prevents that, and the guard removes it on an exception
  // too.
  PinReference();
  auto unpin = ScopeExit([&] { UnpinReference(); });
  CheckCollection(reader);
  while (!reader->EndOfList()) {
    TClass cls = ReadClassName(reader, TAggregatedPersistentEx::StaticClass());
    TAggregatedPersistentEx* ext = nullptr;
    // An extension of exactly the stream's class, such as one attached during construction, is
    // reused and gets the stored properties. A new one is made only when there is none, since
    // AddExtension would refuse a second of the same class.
    for (TAggregatedPersistentEx* e : extensions_)
      if (e && e->ClassType() == cls) ext = e;
    if (!ext) ext = CreateExtensionOf(cls, this);
    if (!ext) throw EReadError("Invalid class type");
    while (!reader->EndOfList()) reader->ReadProperty(ext);
    reader->ReadListEnd();
  }
  // Closes the collection itself; the ReadListEnd inside the loop closed the single objects.
  reader->ReadListEnd();
}

// Either both are pushed or neither: when the context cannot be pushed, the consumer is taken off
// again before the exception goes on.
void PushConsumerAndContext(ISxDataProvider* provider, ISxDataConsumer* consumer, ISxDataContext* context) {
  provider->PushConsumer(consumer);
  try {
    provider->PushContext(context);
  } catch (...) {
    provider->PopConsumer();
    throw;
  }
}

void PopConsumerAndContext(ISxDataProvider* provider) {
  // A reference is kept before the pop, so the consumer is still there to be pushed back if the
  // context cannot be popped.
  TIntf<ISxDataConsumer> consumer = provider->CurrentConsumer();
  provider->PopConsumer();
  try {
    provider->PopContext();
  } catch (...) {
    provider->PushConsumer(consumer.Get());
    throw;
  }
}

// ---- Items ------------------------------------------------------------------------------

TSxDataItemID NewDataItemID() {
  // Turns the 16 bytes of a new GUID into 32 upper-case hex digits in memory order: byte 0x3F
  // gives 0x3F >> 4 = 3 and 0x3F & 15 = 15, so "3F". The result has no braces, dashes or path
  // separators and can serve as one component of an ID path.
  GUID g{};
  CoCreateGuid(&g);
  static const char hex[] = "0123456789ABCDEF";
  const auto* bytes = reinterpret_cast<const unsigned char*>(&g);
  TSxDataItemID id;
  for (size_t i = 0; i < sizeof g; ++i) {
    id += hex[bytes[i] >> 4];
    id += hex[bytes[i] & 15];
  }
  return id;
}

TSxBaseDataItem::TSxBaseDataItem(ISxDataItems* list) : list_(list) {
  // countedList_ is set only when the list counts its items; the item then keeps its list alive.
  // In a list that owns its items outright such a reference would form a cycle.
  if (list_ && list_->ItemsAreCounted()) countedList_ = list_;
}

// Extensions go while the object is still a TSxBaseDataItem, so that their destructors can still
// reach the item's members. In the base destructor that would be too late.
TSxBaseDataItem::~TSxBaseDataItem() { ClearExtensions(); }

void TSxBaseDataItem::AfterConstruction() {
  // The ID is set before extensions are attached, so they already find it. An item read from a
  // stream has it replaced by the stored "ID" property later.
  AssignNewId();
  TExtensibleInterfacedPersistent::AfterConstruction();
}

void TSxBaseDataItem::AssignNewId() { id_ = NewDataItemID(); }

bool TSxBaseDataItem::GetOwnInterface(REFIID iid, void** out) {
  return Offer<ISxDataItem>(iid, this, out) || TExtensibleInterfacedPersistent::GetOwnInterface(iid, out);
}

ULONG TSxBaseDataItem::AddRef() { return CountReference(true); }

ULONG TSxBaseDataItem::Release() { return CountReference(false); }

// Without a list, or in a list that does not count its items, the count stays untouched and -1 is
// returned. Such an item lives until its owner deletes it, however many references come and go.
ULONG TSxBaseDataItem::CountReference(bool up) {
  if (!list_) return static_cast<ULONG>(-1);
  // The provider is reached without a count of its own: a reference taken
  // here would count the provider up and down inside every item's count.
  ISxDataProvider* provider = nullptr;
  // Declared before pop and therefore destroyed after it: the provider is still referenced when
  // the context is popped.
  TIntf<ISxDataProvider> held;
  if (auto* list = dynamic_cast<TSxBaseDataItems*>(list_->Implementer()))
    provider = list->provider_.Get();
  else
    provider = (held = list_->OwningProvider()).Get();
  // The count changes with no context in force; the context in force before
  // comes back also when the change fails.
  if (provider) provider->PushContext(nullptr);
  auto pop = ScopeExit([&] {
    if (provider) provider->PopContext();
  });
  if (!list_->ItemsAreCounted()) return static_cast<ULONG>(-1);
  if (up) return TExtensibleInterfacedPersistent::AddRef();
  // The last release frees the item, and with it maybe the last reference
  // to its list and so to the provider: the pop still needs the provider.
  if (RefCount() == 1 && provider && !held) held = provider;
  return TExtensibleInterfacedPersistent::Release();
}

// Compares implementing objects, not interface pointers. Gives -1 when the item has no list or is
// not found in it, for example after it was taken out for deletion.
int TSxBaseDataItem::ItemIndex() {
  if (!list_) return -1;
  for (int i = list_->ItemCount() - 1; i >= 0; --i)
    if (list_->ItemAt(i)->Implementer() == this) return i;
  return -1;
}

void TSxBaseDataItem::DropContext(ISxDataContext* context) {
  // The loop runs over a copy, because an extension may change extensions_ while it handles the
  // call and so invalidate the iterators. The sub-list then hands the context on to its own items,
  // which covers the whole subtree.
  for (TAggregatedPersistentEx* e : std::vector<TAggregatedPersistentEx*>(extensions_))
    if (e) e->DropContext(context);
  if (TIntf<ISxDataItems> sub = SubItems()) sub->DropContext(context);
}

// Climbs from item through its list to the parent item and so on. An item is not its own ancestor,
// as the climb starts at the parent. With A holding B and B holding C, A asked about C gives false
// for directOnly and true otherwise.
bool TSxBaseDataItem::IsAncestorOf(ISxDataItem* item, bool directOnly) {
  if (!item) return false;
  TIntf<ISxDataItems> list = item->ItemList();
  TIntf<ISxDataItem> parent = list ? list->ParentItem() : TIntf<ISxDataItem>();
  if (directOnly) return parent && parent->Implementer() == this;
  while (parent) {
    if (parent->Implementer() == this) return true;
    list = parent->ItemList();
    parent = list ? list->ParentItem() : TIntf<ISxDataItem>();
  }
  return false;
}

// Answered by a query on the item itself: the TSxBaseDataItemSubItems extension passes the query
// on to its list. The result is empty if no extension offers a list.
TIntf<ISxDataItems> TSxBaseDataItem::SubItems() { return Supports<ISxDataItems>(static_cast<ISxDataItem*>(this)); }

AnsiString TSxBaseDataItem::GetNamePath() {
  TComponent* owner = nullptr;
  if (list_)
    if (TIntf<ISxDataProvider> p = list_->OwningProvider())
      if (auto o = Supports<ISxDataProviderOwner>(p.Get())) owner = o->OwnerComponent();
  // With an owner named "Main" and the ID "AB" this gives "Main: Item[AB]". "Unknown" stands in
  // when the list, the provider or its owner component is missing.
  return (owner ? owner->Name() : AnsiString("Unknown")) + ": Item[" + id_ + "]";
}

void TSxBaseDataItem::DeclareProperties(TPropTable& t) {
  TExtensibleInterfacedPersistent::DeclareProperties(t);
  t.String("ID", &TSxBaseDataItem::ID, &TSxBaseDataItem::SetID);
}

// Follows the constructor's rule for countedList_. Items from a stream are created without a list
// and get it here, before FinishConstruction, so the second phase already sees it.
void TSxBaseDataItem::SetList(ISxDataItems* list) {
  list_ = list;
  countedList_.Reset();
  if (list_ && list_->ItemsAreCounted()) countedList_ = list_;
}

void TSxBaseDataItem::DefineProperties(TFiler* filer) {
  TExtensibleInterfacedPersistent::DefineProperties(filer);
  const bool hasSub = static_cast<bool>(SubItems());
  filer->DefineProperty(
      "SubItems", [this](TReader* r) { ReadSubItems(r); }, [this](TWriter* w) { WriteSubItems(w); }, hasSub);
}

void TSxBaseDataItem::WriteSubItems(TWriter* writer) {
  TIntf<ISxDataItems> sub = SubItems();
  auto* obj = sub ? dynamic_cast<TPersistent*>(sub->Implementer()) : nullptr;
  WriteNested(writer, [&] {
    if (obj) WriteObjectWithClass(writer, obj);
  });
}

void TSxBaseDataItem::ReadSubItems(TReader* reader) {
  PinReference();
  auto unpin = ScopeExit([&] { UnpinReference(); });
  CheckCollection(reader);
  TClass cls = ReadClassName(reader, TSxBaseDataItems::StaticClass());
  // A sub-list of another class gives way to one of the stream's class.
  TSxBaseDataItems* list = nullptr;
  // A copy again, since RemoveExtension below erases from extensions_.
  for (TAggregatedPersistentEx* e : std::vector<TAggregatedPersistentEx*>(extensions_))
    if (auto* subItems = dynamic_cast<TSxBaseDataItemSubItems*>(e)) {
      TIntf<ISxDataItems> held = subItems->SubList();
      auto* obj = held ? dynamic_cast<TSxBaseDataItems*>(held->Implementer()) : nullptr;
      if (obj && obj->ClassType() == cls) {
        list = obj;
      } else {
        // The local reference is dropped first, so that removing the extension can release the old
        // list and none is held past that point.
        held.Reset();
        RemoveExtension(subItems);
      }
    }
  // The new list attaches itself to this item during its AfterConstruction, so nothing has to be
  // stored here.
  if (!list) list = TSxBaseDataItems::CreateSubList(cls, this);
  if (!list) throw EReadError("Invalid class type");
  while (!reader->EndOfList()) reader->ReadProperty(list);
  // The first call closes the list object, the second the collection around it.
  reader->ReadListEnd();
  reader->ReadListEnd();
}

// ---- Item lists ----------------------------------------------------------------------------

TSxBaseDataItems::TSxBaseDataItems(ISxDataItem* parent) { SetParent(parent); }

// The provider comes from the list that holds the parent; if the parent is in no list, provider_
// is left as it is. countedParent_ is set only when that list counts its items, as in the item's
// own rule.
void TSxBaseDataItems::SetParent(ISxDataItem* parent) {
  parent_ = parent;
  if (!parent_) return;
  if (TIntf<ISxDataItems> holder = parent_->ItemList()) {
    provider_ = holder->OwningProvider();
    if (holder->ItemsAreCounted()) countedParent_ = parent_;
  }
}

TSxBaseDataItems* TSxBaseDataItems::CreateSubList(TClass cls, ISxDataItem* parent) {
  if (!cls || !cls->CanCreate()) return nullptr;
  auto* list = dynamic_cast<TSxBaseDataItems*>(cls->Create(nullptr));
  if (!list) return nullptr;
  // The parent has to be set before FinishConstruction, because AfterConstruction uses it to
  // attach the list. If that phase throws, the list has already been deleted.
  list->SetParent(parent);
  FinishConstruction(list);
  return list;
}

void TSxBaseDataItems::DefineProperties(TFiler* filer) {
  TExtensibleInterfacedPersistent::DefineProperties(filer);
  filer->DefineProperty(
      "Items", [this](TReader* r) { ReadItems(r); }, [this](TWriter* w) { WriteItems(w); }, true);
}

void TSxBaseDataItems::WriteItems(TWriter* writer) {
  WriteNested(writer, [&] {
    for (int i = 0; i < ItemCount(); ++i) {
      TIntf<ISxDataItem> item = ItemAt(i);
      TObject* obj = item ? item->Implementer() : nullptr;
      // Items of unregistered classes, or not derived from TSxBaseDataItem, are left out silently.
      // The check also makes the static_cast below valid.
      if (obj && IsStreamable(obj) && obj->InheritsFrom(TSxBaseDataItem::StaticClass()))
        WriteObjectWithClass(writer, static_cast<TSxBaseDataItem*>(obj));
    }
  });
}

void TSxBaseDataItems::ReadItems(TReader* reader) {
  CheckCollection(reader);
  while (!reader->EndOfList()) {
    TClass cls = ReadClassName(reader, TSxBaseDataItem::StaticClass());
    auto* item = cls->CanCreate() ? dynamic_cast<TSxBaseDataItem*>(cls->Create(nullptr)) : nullptr;
    if (!item) throw EReadError("Invalid class type");
    item->SetList(this);
    FinishConstruction(item);
    // The try block covers ItemAdd alone: FinishConstruction deletes the item on its own failure,
    // and once added it belongs to the list. An error in a later property therefore leaves a
    // partly read item in the list, not a leaked one.
    try {
      ItemAdd(item);
    } catch (...) {
      delete item;
      throw;
    }
    while (!reader->EndOfList()) reader->ReadProperty(item);
    reader->ReadListEnd();
  }
  reader->ReadListEnd();
}

// Links the list to its parent item through an extension that holds a reference to the list. This
// happens before the base call lowers the construction count, so the list does not pass through
// zero in between. A parent that is not extensible gets no link.
void TSxBaseDataItems::AfterConstruction() {
  if (parent_)
    if (auto* item = dynamic_cast<TExtensibleInterfacedPersistent*>(parent_->Implementer()))
      subItems_ = TAggregatedPersistentEx::Create<TSxBaseDataItemSubItems>(item, static_cast<ISxDataItems*>(this));
  TExtensibleInterfacedPersistent::AfterConstruction();
}

TSxBaseDataItems::~TSxBaseDataItems() {
  // The list is going first here, so the extension must forget it before being deleted; its
  // destructor would otherwise release a list already in destruction. If the extension went first,
  // it has cleared subItems_ and this block is skipped.
  if (subItems_) {
    TSxBaseDataItemSubItems* ext = subItems_;
    subItems_ = nullptr;
    ext->ForgetList();
    if (ext->Owner()) ext->Owner()->RemoveExtension(ext);
  }
  ClearExtensions();
}

bool TSxBaseDataItems::GetOwnInterface(REFIID iid, void** out) {
  return Offer<ISxDataItems>(iid, this, out) || Offer<ISxDataIDLookup>(iid, this, out) ||
         TExtensibleInterfacedPersistent::GetOwnInterface(iid, out);
}

TIntf<ISxDataItems> TSxBaseDataItems::RootList() { return Supports<ISxDataItems>(provider_.Get()); }

// Walks a path whose components are split by either slash. For "A/B" it finds A here, moves to A's
// sub-list and returns B from there. An item is returned only when its component is the last, so a
// path ending in ".." gives nothing.
TIntf<ISxDataItem> TSxBaseDataItems::ItemByIDPath(const AnsiString& path) {
  TIntf<ISxDataItems> current(static_cast<ISxDataItems*>(this));
  TIntf<ISxDataItem> result;
  AnsiString rest = path;
  while (current && !result && !rest.empty()) {
    const size_t sep = rest.find_first_of("\\/");
    const AnsiString component = rest.substr(0, sep);
    rest = sep == AnsiString::npos ? AnsiString() : rest.substr(sep + 1);
    if (component == "..") {
      // The list holding the parent of the list the search started in.
      TIntf<ISxDataItems> holder = parent_ ? parent_->ItemList() : TIntf<ISxDataItems>();
      current = holder;
      continue;
    }
    // An empty component, as from a leading separator, jumps to the provider's root list. A list
    // without a parent does not jump and looks the component up like any other.
    if (component.empty() && parent_) {
      current = RootList();
      continue;
    }
    TIntf<ISxDataItem> found;
    // Searched from the back and without regard to case, so among items with equal identifiers the
    // last one wins.
    for (int i = current->ItemCount() - 1; i >= 0 && !found; --i) {
      TIntf<ISxDataItem> item = current->ItemAt(i);
      if (item && SameText(item->ItemIdent(), component)) found = item;
    }
    // No match: the next component is looked up in the same list.
    if (!found) continue;
    if (rest.empty())
      result = found;
    else
      current = Supports<ISxDataItems>(found.Get());
  }
  return result;
}

// For {2, 0} this takes item 2 of this list, then item 0 of that item's sub-list. An index out of
// range or a missing sub-list gives an empty result, and so does an empty vector.
TIntf<ISxDataItem> TSxBaseDataItems::ItemByIndexPath(const std::vector<int>& indexes) {
  TIntf<ISxDataItems> current(static_cast<ISxDataItems*>(this));
  TIntf<ISxDataItem> item;
  for (int index : indexes) {
    if (!current || index < 0 || index >= current->ItemCount()) return {};
    item = current->ItemAt(index);
    current = Supports<ISxDataItems>(item.Get());
  }
  // The item the last index names, with or without a sub-list of its own.
  return item;
}

// The ID is tried as a path in this list first; only then are the children's sub-lists searched,
// depth first and from the last child back. On failure item is left empty.
bool TSxBaseDataItems::LookupItem(const TSxDataItemID& id, bool recursive, TIntf<ISxDataItem>& item) {
  item = ItemByIDPath(id);
  if (item || !recursive) return static_cast<bool>(item);
  for (int i = ItemCount() - 1; i >= 0; --i) {
    TIntf<ISxDataItem> child = ItemAt(i);
    TIntf<ISxDataIDLookup> sub = Supports<ISxDataIDLookup>(child.Get());
    if (sub && sub->LookupItem(id, true, item)) return true;
  }
  return false;
}

void TSxBaseDataItems::DropContext(ISxDataContext* context) {
  for (TAggregatedPersistentEx* e : std::vector<TAggregatedPersistentEx*>(extensions_))
    if (e) e->DropContext(context);
  for (int i = 0; i < ItemCount(); ++i)
    if (TIntf<ISxDataItem> item = ItemAt(i)) item->DropContext(context);
}

// items_ holds plain pointers, so the items have to be deleted here, before the vector itself is
// destroyed.
TSxDataItemsList::~TSxDataItemsList() { ClearAll(); }

void TSxDataItemsList::ItemAdd(TSxBaseDataItem* item) { items_.push_back(item); }

void TSxDataItemsList::ItemDelete(int index) {
  if (index < 0 || index >= ItemCount()) throw EDataItemsError(Format("List index out of bounds (%d)", {index}));
  TSxBaseDataItem* item = items_[static_cast<size_t>(index)];
  // Taken out of the list before the delete, so code running in the item's teardown no longer
  // finds it there.
  items_.erase(items_.begin() + index);
  delete item;
}

void TSxDataItemsList::ItemMove(int oldIndex, int newIndex) {
  if (oldIndex == newIndex) return;
  if (oldIndex < 0 || oldIndex >= ItemCount() || newIndex < 0 || newIndex >= ItemCount())
    throw EDataItemsError(Format("List index out of bounds (%d)", {oldIndex < 0 || oldIndex >= ItemCount() ? oldIndex : newIndex}));
  TSxBaseDataItem* item = items_[static_cast<size_t>(oldIndex)];
  // newIndex is the position after the move. Moving 0 to 2 in A B C D first leaves B C D, and
  // inserting at 2 gives B C A D, with A at index 2.
  items_.erase(items_.begin() + oldIndex);
  items_.insert(items_.begin() + newIndex, item);
}

TIntf<ISxDataItem> TSxDataItemsList::ItemAt(int index) {
  // An index out of range gives an empty reference, whereas ItemDelete throws; callers such as
  // ItemByIndexPath and DropItem build on the empty answer.
  if (index < 0 || index >= ItemCount()) return {};
  return static_cast<ISxDataItem*>(items_[static_cast<size_t>(index)]);
}

void TSxDataItemsList::ClearAll() {
  while (!items_.empty()) {
    TSxBaseDataItem* item = items_.back();
    items_.pop_back();
    delete item;
  }
}

// ---- Item extensions -------------------------------------------------------------------------

void TSxDataItemAggregatedObject::Changing(int reason) {
  // An item outside a list, or in a list without a provider, sends no notice; the change itself
  // goes ahead.
  TIntf<ISxDataItems> list = OwnerItem()->ItemList();
  if (TIntf<ISxDataProvider> p = list ? list->OwningProvider() : TIntf<ISxDataProvider>())
    p->NotifyChanging(reason, static_cast<ISxDataItem*>(OwnerItem()));
}

void TSxDataItemAggregatedObject::Changed(int reason) {
  TIntf<ISxDataItems> list = OwnerItem()->ItemList();
  if (TIntf<ISxDataProvider> p = list ? list->OwningProvider() : TIntf<ISxDataProvider>())
    p->NotifyChanged(reason, static_cast<ISxDataItem*>(OwnerItem()));
}

TSxBaseDataItemSubItems::TSxBaseDataItemSubItems(TExtensibleInterfacedPersistent* owner, ISxDataItems* list)
    : TSxDataItemAggregatedObject(owner), list_(list) {}

TSxBaseDataItemSubItems::~TSxBaseDataItemSubItems() {
  // The list's back pointer is cleared before the reference goes: that release may destroy the
  // list, whose destructor would otherwise try to remove this extension a second time.
  if (list_)
    if (auto* obj = dynamic_cast<TSxBaseDataItems*>(list_->Implementer()))
      if (obj->subItems_ == this) obj->subItems_ = nullptr;
  list_.Reset();
}

void TSxBaseDataItemSubItems::ForgetList() {
  // The list is going away by itself: no release of it here.
  list_.Detach();
}

bool TSxBaseDataItemSubItems::FindInterface(REFIID iid, void** out) {
  if (TSxDataItemAggregatedObject::FindInterface(iid, out)) return true;
  if (!list_) return false;
  // Asked without counting: the query's caller counts what it receives.
  if (FAILED(list_->QueryInterface(iid, out))) return false;
  // The pointer stays valid after this release because list_ still holds its own reference.
  static_cast<IUnknown*>(*out)->Release();
  return true;
}

bool TSxBaseDataItemTextImpl::FindInterface(REFIID iid, void** out) {
  return Offer<ISxDataItemText>(iid, this, out) || TSxDataItemAggregatedObject::FindInterface(iid, out);
}

void TSxDataItemTextImpl::SetText(const AnsiString& text) {
  // An equal text sends no notices. Otherwise the first notice goes out while the old text is
  // still in place and the second when the new one can be read.
  if (text == text_) return;
  Changing(crItemChanged);
  text_ = text;
  Changed(crItemChanged);
}

void TSxDataItemTextImpl::DeclareProperties(TPropTable& t) {
  TSxBaseDataItemTextImpl::DeclareProperties(t);
  t.String("Text", &TSxDataItemTextImpl::TextValue, &TSxDataItemTextImpl::SetText);
}

void TSxDataItemBlockableTextImpl::DeclareProperties(TPropTable& t) {
  TSxDataItemTextImpl::DeclareProperties(t);
  t.Bool("ReadOnly", &TSxDataItemBlockableTextImpl::ReadOnly, &TSxDataItemBlockableTextImpl::SetReadOnly, false);
}

void TSxDataItemBlockableTextImpl::SetReadOnly(bool v) {
  if (v == ReadOnly()) return;
  Changing(crItemChanged);
  readOnly_ = v;
  Changed(crItemChanged);
}

// ---- List extensions --------------------------------------------------------------------------

bool TSxBaseDataItemsManagement::FindInterface(REFIID iid, void** out) {
  return Offer<ISxDataItemsEditing>(iid, this, out) || TSxDataItemsAggregatedObject::FindInterface(iid, out);
}

// Null when the owner is some other kind of list; the editing methods below then do nothing.
TSxDataItemsList* TSxBaseDataItemsListManagement::List() const {
  return dynamic_cast<TSxDataItemsList*>(OwnerListObject());
}

namespace {
void Announce(ISxDataItems* list, bool before, int reason, IUnknown* source) {
  if (TIntf<ISxDataProvider> p = list->OwningProvider()) {
    if (before)
      p->NotifyChanging(reason, source);
    else
      p->NotifyChanged(reason, source);
  }
}
}  // namespace

// Accepts only items implemented by TSxBaseDataItem and passes their ownership to the list. The
// first notice names the list, as the item is not yet in it; the second names the item.
TIntf<ISxDataItem> TSxBaseDataItemsListManagement::AppendItem(ISxDataItem* item) {
  TSxDataItemsList* list = List();
  auto* obj = item ? dynamic_cast<TSxBaseDataItem*>(item->Implementer()) : nullptr;
  if (!list || !obj) return {};
  ISxDataItems* self = list;
  Announce(self, true, crItemAdded, self);
  list->ItemAdd(obj);
  Announce(self, false, crItemAdded, item);
  return item;
}

void TSxBaseDataItemsListManagement::ClearItems() {
  TSxDataItemsList* list = List();
  if (!list) return;
  ISxDataItems* self = list;
  // One pair of notices frames the whole clearing; single items are not announced.
  Announce(self, true, crListChanged, self);
  list->ClearAll();
  Announce(self, false, crListChanged, self);
}

void TSxBaseDataItemsListManagement::DropItem(int index) {
  TSxDataItemsList* list = List();
  if (!list) return;
  TIntf<ISxDataItem> item = list->ItemAt(index);
  if (!item) return;
  if (!item->CanDelete()) throw EDataItemsError("Item cannot be deleted");
  ISxDataItems* self = list;
  Announce(self, true, crItemDeleted, item.Get());
  // The reference must be gone before ItemDelete destroys the object, or its later release would
  // touch freed memory. For the same reason the closing notice carries no item.
  item.Reset();
  list->ItemDelete(index);
  Announce(self, false, crItemDeleted, nullptr);
}

// Clears the caller's reference and then deletes the item if nothing else holds it and it is in
// this list. The reference is cleared even when the item then stays; with a null item, a foreign
// kind of list or a refused deletion it is left alone.
void TSxBaseDataItemsListManagement::DetachItem(TIntf<ISxDataItem>& item) {
  TSxDataItemsList* list = List();
  if (!list || !item) return;
  if (!item->CanDelete()) throw EDataItemsError("Item cannot be deleted");
  auto* obj = dynamic_cast<TSxBaseDataItem*>(item->Implementer());
  item.Reset();
  // The list owns its items and does not count plain references to them:
  // only a pinned reference keeps the item where it is.
  if (!obj || obj->RefCount() != 0 || obj->ItemList().Get() != static_cast<ISxDataItems*>(list)) return;
  const int index = obj->ItemIndex();
  if (index >= 0) DropItem(index);
}

// ---- Contexts ---------------------------------------------------------------------------------

bool TSxBaseDataContexts::GetOwnInterface(REFIID iid, void** out) {
  return Offer<ISxDataContextList>(iid, this, out) || TExtensibleInterfacedPersistent::GetOwnInterface(iid, out);
}

// Clears context first, so a false result leaves it empty. A ".." continues in the list that holds
// the ancestor, and an empty component below an ancestor continues at the provider's root. Unlike
// the item lookup, a component without a match ends the search.
bool TSxBaseDataContexts::ContextByPath(const AnsiString& path, TIntf<ISxDataContext>& context) {
  context.Reset();
  const size_t sep = path.find_first_of("\\/");
  const AnsiString component = path.substr(0, sep);
  const AnsiString rest = sep == AnsiString::npos ? AnsiString() : path.substr(sep + 1);
  if (component == "..") {
    if (!ancestor_) return false;
    TIntf<ISxDataContextList> holder = ancestor_->ContextList();
    return holder && holder->ContextByPath(rest, context);
  }
  if (component.empty() && ancestor_) {
    TIntf<ISxDataContextList> root = Supports<ISxDataContextList>(provider_.Get());
    return root && root->ContextByPath(rest, context);
  }
  TIntf<ISxDataContext> found;
  for (int i = ContextCount() - 1; i >= 0 && !found; --i) {
    TIntf<ISxDataContext> c = ContextAt(i);
    if (c && SameText(c->ContextName(), component)) found = c;
  }
  if (!found) return false;
  if (sep == AnsiString::npos) {
    context = found;
    return true;
  }
  TIntf<ISxDataContextList> next = found->ContextList();
  return next && next->ContextByPath(rest, context);
}

int TSxBaseDataContexts::IndexOfContext(ISxDataContext* context) {
  // Compares interface pointers directly, so the caller has to pass the same ISxDataContext
  // pointer that the list holds.
  for (int i = ContextCount() - 1; i >= 0; --i)
    if (ContextAt(i).Get() == context) return i;
  return -1;
}

void TSxDataContexts::Add(ISxDataContext* context) {
  if (!context) return;
  TIntf<ISxDataContext> existing;
  // Adding a context that is already here does nothing, while a different one under the same name
  // is refused. Both checks come before the first notice, so a refused addition announces nothing.
  ContextByPath(context->ContextName(), existing);
  if (existing) {
    if (SameObject(existing.Get(), context)) return;
    throw EDataContextsError("A context with that name already exists");
  }
  if (provider_) provider_->NotifyChanging(crContextAdded, ancestor_.Get());
  contexts_.emplace_back(context);
  if (provider_) provider_->NotifyChanged(crContextAdded, context);
}

void TSxDataContexts::Delete(int index) {
  if (index < 0 || index >= ContextCount()) return;
  TIntf<ISxDataContext> context = contexts_[static_cast<size_t>(index)];
  // A context that may not be deleted is skipped silently, while DropItem throws for an item in
  // that case.
  if (!context->CanDelete()) return;
  TIntf<ISxDataContextList> holder = context->ContextList();
  // The ancestor is fetched while the context is still held: after the erase it may be gone, and
  // the closing notice names the ancestor in its place.
  TIntf<ISxDataContext> ancestor = holder ? holder->AncestorContext() : TIntf<ISxDataContext>();
  if (provider_) provider_->NotifyChanging(crContextDeleted, context.Get());
  contexts_.erase(contexts_.begin() + index);
  context.Reset();
  if (provider_) provider_->NotifyChanged(crContextDeleted, ancestor.Get());
}

void TSxDataContexts::Remove(ISxDataContext* context) {
  const int i = IndexOfContext(context);
  if (i >= 0) Delete(i);
}

TIntf<ISxDataContext> TSxDataContexts::ContextAt(int index) {
  if (index < 0 || index >= ContextCount()) return {};
  return contexts_[static_cast<size_t>(index)];
}

TSxBaseDataContext::TSxBaseDataContext(TSxBaseDataContexts* list, const TSxDataContextID& name)
    : list_(list), initialName_(name) {
  // Refused at once because SetContextName uses list_ without a check.
  if (!list) throw EDataContextsError("Cannot create a context without a context list owner");
}

void TSxBaseDataContext::AfterConstruction() {
  // The constructor only stores the name; here it is checked against the list. If the name is
  // taken, the exception reaches FinishConstruction, which deletes the context.
  SetContextName(initialName_);
  TExtensibleInterfacedPersistent::AfterConstruction();
}

bool TSxBaseDataContext::GetOwnInterface(REFIID iid, void** out) {
  return Offer<ISxDataContext>(iid, this, out) || TExtensibleInterfacedPersistent::GetOwnInterface(iid, out);
}

void TSxBaseDataContext::SetContextName(const TSxDataContextID& name) {
  if (name == ContextName()) return;
  TIntf<ISxDataContext> other;
  // Finding the context itself is no conflict. The lookup ignores case, so a change from "main" to
  // "Main" meets this very context and has to be let through.
  if (list_->ContextByPath(name, other) && other->Implementer() != this)
    throw EDataContextsError("A context with that name already exists");
  StoreName(name);
}

// The list this context belongs to; TSxDataContexts::Delete uses it to reach the ancestor.
TIntf<ISxDataContextList> TSxBaseDataContext::ContextList() {
  return static_cast<ISxDataContextList*>(list_);
}

bool TSxManagedDataContext::GetOwnInterface(REFIID iid, void** out) {
  return Offer<ISxDataContextRename>(iid, this, out) || TSxDataContext::GetOwnInterface(iid, out);
}

// ---- Start-up ---------------------------------------------------------------------------------

void RegisterDataProviderClasses() {
  // Items and, by default, extensions of a class not registered are left out when writing, and
  // reading such a name raises EReadError. TSxBaseDataItemSubItems is not registered here: its
  // list travels in the item's "SubItems" property, not among the extensions.
  for (TClass c : {TSxDataItemsList::StaticClass(), TSxCustomDataItemsImages::StaticClass(),
                   TSxCustomDataItemsTextRenderer::StaticClass(), TSxBaseDataItemsListManagement::StaticClass(),
                   TSxBaseDataItem::StaticClass(), TSxDataItemTextImpl::StaticClass(),
                   TSxDataItemImageImpl::StaticClass(), TSxDataItemContextTextImpl::StaticClass(),
                   TSxDataItemBlockableTextImpl::StaticClass(), TSxDataConsumer::StaticClass(),
                   TSxDataConsumerItemSelect::StaticClass(), TSxDataContexts::StaticClass(),
                   TSxDataContext::StaticClass(), TSxManagedDataContext::StaticClass(),
                   TSxFixedDataContext::StaticClass()})
    RegisterClass(c);
}

}  // namespace kelnor
