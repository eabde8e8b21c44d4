// The data-provider framework's objects: reference-counted objects that
// carry attachable extensions answering for optional interfaces, the items
// and item lists a provider publishes, and its named contexts.
#pragma once

#include <atomic>
#include <functional>
#include <vector>

#include "framework/base/Filer.h"
#include "framework/base/Properties.h"
#include "support/LibraryError.h"
#include "support/SxDataProviderIntf.h"

namespace kelnor {

KELNOR_EXCEPTION(EDataProviderError, ELibraryError)
KELNOR_EXCEPTION(EDataItemsError, EDataProviderError)
KELNOR_EXCEPTION(EDataContextsError, EDataProviderError)
KELNOR_EXCEPTION(EDataConsumerError, EDataProviderError)

class TAggregatedPersistentEx;

// ---- Extensible objects ----------------------------------------------------------------

class TExtensibleInterfacedPersistent : public TPersistent, public IUnknown {
  KELNOR_CLASS(TExtensibleInterfacedPersistent, TPersistent)
 public:
  TExtensibleInterfacedPersistent() = default;
  ~TExtensibleInterfacedPersistent() override;

  // Makes an object: it starts counted once, attaches its extensions, and
  // drops back to the count its construction left.
  template <class T, class... A>
  static T* Create(A&&... args) {
    T* obj = new T(std::forward<A>(args)...);
    FinishConstruction(obj);
    return obj;
  }
  // Runs the after-construction step of an object made by other means;
  // an object that fails it is freed and the failure passes on.
  static void FinishConstruction(TExtensibleInterfacedPersistent* obj);

  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** out) override;
  ULONG STDMETHODCALLTYPE AddRef() override;
  ULONG STDMETHODCALLTYPE Release() override;
  // The object's own interfaces, then the extensions from the last added.
  bool FindInterface(REFIID iid, void** out);

  // Raises ELibraryError when an extension of its class, or of a class
  // derived from it, is attached already.
  void AddExtension(TAggregatedPersistentEx* extension);
  // Frees the extension when it is attached.
  void RemoveExtension(TAggregatedPersistentEx* extension);
  int IndexOfExtensionClass(TClass cls) const;
  void ClearExtensions();
  int ExtensionCount() const { return static_cast<int>(extensions_.size()); }
  TAggregatedPersistentEx* Extensions(int index) const { return extensions_.at(static_cast<size_t>(index)); }
  // Keeps the object alive around work that passes its interfaces on.
  void PinReference() { ++refCount_; }
  void UnpinReference() { --refCount_; }
  int RefCount() const { return refCount_; }

 protected:
  friend class TAggregatedPersistentEx;
  // The stream property "Extensions": the extensions of registered classes.
  void DefineProperties(TFiler* filer) override;
  void ReadExtensions(TReader* reader);
  void WriteExtensions(TWriter* writer);
  // Answers the interfaces the class itself offers.
  virtual bool GetOwnInterface(REFIID iid, void** out);
  virtual void AttachExtensions() {}
  // Whether the extension goes into the stream property "Extensions"; by
  // default, when its class is registered for streaming.
  virtual bool CanStreamExtension(TAggregatedPersistentEx* extension);
  virtual void AfterConstruction();
  // Drops the extension from the list without freeing it.
  void DetachExtension(TAggregatedPersistentEx* extension);

  std::atomic<int> refCount_{1};
  std::vector<TAggregatedPersistentEx*> extensions_;
};

// The three basic operations of a class with further interfaces, passed to
// the extensible object's.
#define KELNOR_SX_UNKNOWN(Base)                                                                         \
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** out) override {                          \
    return Base::QueryInterface(iid, out);                                                             \
  }                                                                                                    \
  ULONG STDMETHODCALLTYPE AddRef() override { return Base::AddRef(); }                                 \
  ULONG STDMETHODCALLTYPE Release() override { return Base::Release(); }

// An object that answers queries and counting for a controlling object.
class TAggregatedPersistent : public TPersistent, public IUnknown {
  KELNOR_CLASS(TAggregatedPersistent, TPersistent)
 public:
  explicit TAggregatedPersistent(IUnknown* controller = nullptr) : controller_(controller) {}
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** out) override;
  ULONG STDMETHODCALLTYPE AddRef() override;
  ULONG STDMETHODCALLTYPE Release() override;
  // Only the object's own interfaces.
  virtual bool FindInterface(REFIID iid, void** out);
  IUnknown* Controller() const { return controller_; }

 protected:
  IUnknown* controller_;
};

// An extension: attached to its owner for as long as it lives.
class TAggregatedPersistentEx : public TAggregatedPersistent {
  KELNOR_CLASS(TAggregatedPersistentEx, TAggregatedPersistent)
 public:
  explicit TAggregatedPersistentEx(TExtensibleInterfacedPersistent* owner);
  ~TAggregatedPersistentEx() override;

  // Makes the extension and attaches it; one refused is freed again.
  template <class T, class... A>
  static T* Create(TExtensibleInterfacedPersistent* owner, A&&... args) {
    T* ext = new T(owner, std::forward<A>(args)...);
    try {
      owner->AddExtension(ext);
    } catch (...) {
      ext->owner_ = nullptr;
      delete ext;
      throw;
    }
    return ext;
  }
  TExtensibleInterfacedPersistent* Owner() const { return owner_; }
  // A concealed extension is passed over by interface queries.
  virtual bool IsConcealed() { return false; }
  virtual void DropContext(ISxDataContext*) {}

 protected:
  TExtensibleInterfacedPersistent* owner_;
};

#define KELNOR_SX_AGGREGATED_UNKNOWN                                                                    \
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** out) override {                          \
    return TAggregatedPersistent::QueryInterface(iid, out);                                            \
  }                                                                                                    \
  ULONG STDMETHODCALLTYPE AddRef() override { return TAggregatedPersistent::AddRef(); }                \
  ULONG STDMETHODCALLTYPE Release() override { return TAggregatedPersistent::Release(); }

// Makes extensions of a class by name, for streams and consumers.
using TSxExtensionFactory = std::function<TAggregatedPersistentEx*(TExtensibleInterfacedPersistent*)>;
void RegisterExtensionFactory(TClass cls, TSxExtensionFactory factory);
// Null when the class has no factory.
TAggregatedPersistentEx* CreateExtensionOf(TClass cls, TExtensibleInterfacedPersistent* owner);

// Frames a walk over a provider's items with a consumer and a context.
void PushConsumerAndContext(ISxDataProvider* provider, ISxDataConsumer* consumer, ISxDataContext* context);
void PopConsumerAndContext(ISxDataProvider* provider);

// ---- Items and item lists ----------------------------------------------------------------

class TSxBaseDataItems;
class TSxBaseDataItemSubItems;

class TSxBaseDataItem : public TExtensibleInterfacedPersistent, public ISxDataItem {
  KELNOR_CLASS(TSxBaseDataItem, TExtensibleInterfacedPersistent)
 public:
  explicit TSxBaseDataItem(ISxDataItems* list = nullptr);
  ~TSxBaseDataItem() override;
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** out) override {
    return TExtensibleInterfacedPersistent::QueryInterface(iid, out);
  }
  // Counted only when the list counts its items; otherwise the list owns
  // the item and the answer is -1.
  ULONG STDMETHODCALLTYPE AddRef() override;
  ULONG STDMETHODCALLTYPE Release() override;

  const TSxDataItemID& ID() const { return id_; }
  void SetID(const TSxDataItemID& id) { id_ = id; }

  TIntf<ISxDataItems> ItemList() override { return list_; }
  int ItemIndex() override;
  TObject* Implementer() override { return this; }
  TSxDataItemID ItemIdent() override { return id_; }
  void DropContext(ISxDataContext* context) override;
  bool IsAncestorOf(ISxDataItem* item, bool directOnly) override;
  bool CanDelete() override { return true; }
  // The sub-list, when the item has one.
  TIntf<ISxDataItems> SubItems();
  // Every context-specific extension back to its default, and whether all
  // of them are there.
  virtual void RevertContextValues();
  virtual bool HasOnlyDefaultValues();
  AnsiString GetNamePath() override;
  void DeclareProperties(TPropTable& t) override;

 protected:
  friend class TSxBaseDataItems;
  bool GetOwnInterface(REFIID iid, void** out) override;
  void AfterConstruction() override;
  virtual void AssignNewId();
  // "SubItems": the sub-list with its class, when there is one.
  void DefineProperties(TFiler* filer) override;
  void ReadSubItems(TReader* reader);
  void WriteSubItems(TWriter* writer);
  void SetList(ISxDataItems* list);

 private:
  ULONG CountReference(bool up);
  ISxDataItems* list_;
  TIntf<ISxDataItems> countedList_;
  TSxDataItemID id_;
};

// Makes a new 32-digit identifier from a new GUID.
TSxDataItemID NewDataItemID();

class TSxBaseDataItems : public TExtensibleInterfacedPersistent, public ISxDataItems, public ISxDataIDLookup {
  KELNOR_CLASS(TSxBaseDataItems, TExtensibleInterfacedPersistent)
 public:
  TSxBaseDataItems() = default;
  explicit TSxBaseDataItems(ISxDataProvider* provider) : provider_(provider) {}
  // A sub-list of the item: attaches itself to it through a sub-items extension.
  explicit TSxBaseDataItems(ISxDataItem* parent);
  ~TSxBaseDataItems() override;
  // Makes a list of the class as the item's sub-list.
  static TSxBaseDataItems* CreateSubList(TClass cls, ISxDataItem* parent);
  KELNOR_SX_UNKNOWN(TExtensibleInterfacedPersistent)

  virtual void ItemAdd(TSxBaseDataItem* item) = 0;
  virtual void ItemDelete(int index) = 0;
  virtual void ItemMove(int oldIndex, int newIndex) = 0;
  virtual bool IsStoredItem(TSxBaseDataItem*) { return true; }

  TIntf<ISxDataItem> ItemByIDPath(const AnsiString& path) override;
  TIntf<ISxDataItem> ItemByIndexPath(const std::vector<int>& indexes) override;
  TIntf<ISxDataItem> ParentItem() override { return parent_; }
  TIntf<ISxDataProvider> OwningProvider() override { return provider_; }
  TObject* Implementer() override { return this; }
  bool ItemsAreCounted() override { return true; }
  void DropContext(ISxDataContext* context) override;
  bool LookupItem(const TSxDataItemID& id, bool recursive, TIntf<ISxDataItem>& item) override;

 protected:
  friend class TSxBaseDataItemSubItems;
  friend class TSxBaseDataItem;
  void AfterConstruction() override;
  void SetParent(ISxDataItem* parent);
  // "Items": every item of a registered class, with its class name.
  void DefineProperties(TFiler* filer) override;
  void ReadItems(TReader* reader);
  void WriteItems(TWriter* writer);
  bool GetOwnInterface(REFIID iid, void** out) override;
  // The root list of the provider.
  TIntf<ISxDataItems> RootList();

  TIntf<ISxDataProvider> provider_;
  ISxDataItem* parent_ = nullptr;
  TIntf<ISxDataItem> countedParent_;
  TSxBaseDataItemSubItems* subItems_ = nullptr;
};

// Items owned by the list: deleting an entry frees the item.
class TSxDataItemsList : public TSxBaseDataItems {
  KELNOR_CLASS(TSxDataItemsList, TSxBaseDataItems)
 public:
  using TSxBaseDataItems::TSxBaseDataItems;
  ~TSxDataItemsList() override;

  void ItemAdd(TSxBaseDataItem* item) override;
  void ItemDelete(int index) override;
  void ItemMove(int oldIndex, int newIndex) override;
  int ItemCount() override { return static_cast<int>(items_.size()); }
  TIntf<ISxDataItem> ItemAt(int index) override;
  bool ItemsAreCounted() override { return false; }
  void ClearAll();

 private:
  std::vector<TSxBaseDataItem*> items_;
};

// Item extensions.
class TSxDataItemAggregatedObject : public TAggregatedPersistentEx {
  KELNOR_CLASS(TSxDataItemAggregatedObject, TAggregatedPersistentEx)
 public:
  using TAggregatedPersistentEx::TAggregatedPersistentEx;
  TSxBaseDataItem* OwnerItem() const { return static_cast<TSxBaseDataItem*>(owner_); }

 protected:
  // Tells the item's provider about a change of the item.
  void Changing(int reason);
  void Changed(int reason);
};

// Gives the item its sub-list: the item answers for every interface of it.
class TSxBaseDataItemSubItems : public TSxDataItemAggregatedObject {
  KELNOR_CLASS(TSxBaseDataItemSubItems, TSxDataItemAggregatedObject)
 public:
  TSxBaseDataItemSubItems(TExtensibleInterfacedPersistent* owner, ISxDataItems* list);
  ~TSxBaseDataItemSubItems() override;
  bool FindInterface(REFIID iid, void** out) override;
  TIntf<ISxDataItems> SubList() const { return list_; }
  // The list goes first: it lets go of this extension without releasing.
  void ForgetList();

 private:
  TIntf<ISxDataItems> list_;
};

class TSxBaseDataItemTextImpl : public TSxDataItemAggregatedObject, public ISxDataItemText {
  KELNOR_CLASS(TSxBaseDataItemTextImpl, TSxDataItemAggregatedObject)
 public:
  using TSxDataItemAggregatedObject::TSxDataItemAggregatedObject;
  KELNOR_SX_AGGREGATED_UNKNOWN
  bool FindInterface(REFIID iid, void** out) override;
};

class TSxDataItemTextImpl : public TSxBaseDataItemTextImpl {
  KELNOR_CLASS(TSxDataItemTextImpl, TSxBaseDataItemTextImpl)
 public:
  using TSxBaseDataItemTextImpl::TSxBaseDataItemTextImpl;
  AnsiString GetText() override { return text_; }
  AnsiString TextValue() const { return text_; }
  void DeclareProperties(TPropTable& t) override;
  // A changed text is announced to the provider (item changes).
  void SetText(const AnsiString& text) override;
  bool IsEditable() override { return true; }

 protected:
  AnsiString text_;
};

class TSxDataItemBlockableTextImpl : public TSxDataItemTextImpl {
  KELNOR_CLASS(TSxDataItemBlockableTextImpl, TSxDataItemTextImpl)
 public:
  using TSxDataItemTextImpl::TSxDataItemTextImpl;
  bool ReadOnly() const { return readOnly_; }
  void SetReadOnly(bool v);
  bool IsEditable() override { return !readOnly_; }
  void DeclareProperties(TPropTable& t) override;

 private:
  bool readOnly_ = false;
};

// A text per context besides the plain text; a context without its own
// text shows its ancestor's, and at the top the plain text.
class TSxDataItemContextTextImpl : public TSxDataItemTextImpl, public ISxDataContextSpecific {
  KELNOR_CLASS(TSxDataItemContextTextImpl, TSxDataItemTextImpl)
 public:
  using TSxDataItemTextImpl::TSxDataItemTextImpl;
  KELNOR_SX_AGGREGATED_UNKNOWN
  bool FindInterface(REFIID iid, void** out) override;
  AnsiString GetText() override;
  void SetText(const AnsiString& text) override;
  void RevertToDefault() override;
  bool IsDefaultEntry() override;
  // A context that goes away takes its text with it.
  void DropContext(ISxDataContext* context) override;
  int ContextTextCount() const { return static_cast<int>(texts_.size()); }

 private:
  struct Entry {
    AnsiString Text;
    TIntf<ISxDataContext> Context;
  };
  TIntf<ISxDataContext> CurrentContext();
  int IndexOf(ISxDataContext* context) const;
  std::vector<Entry> texts_;
};

class TSxBaseDataItemImageImpl : public TSxDataItemAggregatedObject, public ISxDataItemPicture {
  KELNOR_CLASS(TSxBaseDataItemImageImpl, TSxDataItemAggregatedObject)
 public:
  using TSxDataItemAggregatedObject::TSxDataItemAggregatedObject;
  KELNOR_SX_AGGREGATED_UNKNOWN
  bool FindInterface(REFIID iid, void** out) override;
};

class TSxDataItemImageImpl : public TSxBaseDataItemImageImpl {
  KELNOR_CLASS(TSxDataItemImageImpl, TSxBaseDataItemImageImpl)
 public:
  using TSxBaseDataItemImageImpl::TSxBaseDataItemImageImpl;
  int GetAlignment() override { return alignment_; }
  void SetAlignment(int v) override;
  int GetImageIndex() override { return imageIndex_; }
  void SetImageIndex(int v) override;
  int GetSelectedIndex() override { return selectedIndex_; }
  void SetSelectedIndex(int v) override;
  int Alignment() const { return alignment_; }
  int ImageIndex() const { return imageIndex_; }
  int SelectedIndex() const { return selectedIndex_; }
  void DeclareProperties(TPropTable& t) override;

 private:
  void Store(int& field, int v);
  int alignment_ = 0;
  int imageIndex_ = 0;
  int selectedIndex_ = 0;
};

// List extensions.
class TSxDataItemsAggregatedObject : public TAggregatedPersistentEx {
  KELNOR_CLASS(TSxDataItemsAggregatedObject, TAggregatedPersistentEx)
 public:
  using TAggregatedPersistentEx::TAggregatedPersistentEx;
  TSxBaseDataItems* OwnerListObject() const { return static_cast<TSxBaseDataItems*>(owner_); }
  TIntf<ISxDataItems> OwnerList() const { return static_cast<ISxDataItems*>(OwnerListObject()); }
};

class TSxBaseDataItemsManagement : public TSxDataItemsAggregatedObject, public ISxDataItemsEditing {
  KELNOR_CLASS(TSxBaseDataItemsManagement, TSxDataItemsAggregatedObject)
 public:
  using TSxDataItemsAggregatedObject::TSxDataItemsAggregatedObject;
  KELNOR_SX_AGGREGATED_UNKNOWN
  bool FindInterface(REFIID iid, void** out) override;
};

// Editing of a TSxDataItemsList, each change announced to the provider.
class TSxBaseDataItemsListManagement : public TSxBaseDataItemsManagement {
  KELNOR_CLASS(TSxBaseDataItemsListManagement, TSxBaseDataItemsManagement)
 public:
  using TSxBaseDataItemsManagement::TSxBaseDataItemsManagement;
  TIntf<ISxDataItem> AppendItem(ISxDataItem* item) override;
  // Supplied by providers; none here.
  TIntf<ISxDataItem> NewItem() override { return {}; }
  void ClearItems() override;
  // Raises EDataItemsError for an item that cannot be deleted.
  void DropItem(int index) override;
  // The caller's reference is cleared; the item is then removed from the
  // list and freed unless a pinned reference holds it (the list owns its
  // items and does not count plain references to them).
  // Raises EDataItemsError for an item that cannot be deleted.
  void DetachItem(TIntf<ISxDataItem>& item) override;

 private:
  TSxDataItemsList* List() const;
};

// Draws and measures the items of its list; items that draw themselves
// are asked to, the others go to the painter's own item drawing.
class TSxBaseDataItemsRenderer : public TSxDataItemsAggregatedObject, public ISxDataItemsPainter {
  KELNOR_CLASS(TSxBaseDataItemsRenderer, TSxDataItemsAggregatedObject)
 public:
  using TSxDataItemsAggregatedObject::TSxDataItemsAggregatedObject;
  KELNOR_SX_AGGREGATED_UNKNOWN
  bool FindInterface(REFIID iid, void** out) override;
  // Raise EDataItemsError for an index outside the list; measuring -1
  // gives the average size.
  void DrawItemAt(TCanvas* canvas, const RECT& rect, int index, unsigned state) override;
  SIZE MeasureItemAt(TCanvas* canvas, int index) override;
  void DrawItem(TCanvas* canvas, const RECT& rect, ISxDataItem* item, unsigned state) override;
  SIZE MeasureItem(TCanvas* canvas, ISxDataItem* item) override;

 protected:
  virtual void DoDrawItem(TCanvas* canvas, const RECT& rect, ISxDataItem* item, unsigned state) = 0;
  virtual SIZE DoMeasureItem(TCanvas* canvas, ISxDataItem* item) = 0;
};

class TSxCustomDataItemsTextRenderer : public TSxBaseDataItemsRenderer {
  KELNOR_CLASS(TSxCustomDataItemsTextRenderer, TSxBaseDataItemsRenderer)
 public:
  using TSxBaseDataItemsRenderer::TSxBaseDataItemsRenderer;
  SIZE AverageItemSize(TCanvas* canvas) override;

 protected:
  void DoDrawItem(TCanvas* canvas, const RECT& rect, ISxDataItem* item, unsigned state) override;
  SIZE DoMeasureItem(TCanvas* canvas, ISxDataItem* item) override;
};

// One drawing or measuring of one item.
class TSxDP_ProviderBaseRender : public TObject {
  KELNOR_CLASS(TSxDP_ProviderBaseRender, TObject)
 public:
  TSxDP_ProviderBaseRender(ISxDataItem* item, TCanvas* canvas, unsigned state, const RECT& rect = {})
      : item_(item), canvas_(canvas), state_(state), rect_(rect) {}
  virtual void Prepare() = 0;
  virtual void Draw() = 0;
  virtual SIZE Measure() = 0;

 protected:
  TIntf<ISxDataItem> item_;
  TCanvas* canvas_;
  unsigned state_;
  RECT rect_;
};

class TSxDP_ProviderTextOnlyRender : public TSxDP_ProviderBaseRender {
  KELNOR_CLASS(TSxDP_ProviderTextOnlyRender, TSxDP_ProviderBaseRender)
 public:
  using TSxDP_ProviderBaseRender::TSxDP_ProviderBaseRender;
  void Prepare() override;
  void Draw() override;
  SIZE Measure() override;
  const AnsiString& Text() const { return text_; }
  bool NoText() const { return noText_; }

 private:
  AnsiString text_;
  bool noText_ = false;
};

class TSxBaseDataItemsImagesImpl : public TSxDataItemsAggregatedObject, public ISxDataItemsPictures {
  KELNOR_CLASS(TSxBaseDataItemsImagesImpl, TSxDataItemsAggregatedObject)
 public:
  using TSxDataItemsAggregatedObject::TSxDataItemsAggregatedObject;
  KELNOR_SX_AGGREGATED_UNKNOWN
  bool FindInterface(REFIID iid, void** out) override;
};

// The list's image lists; a changed one is announced as a list change.
// An image list that is freed is dropped (and announced) so that nothing
// draws with it afterwards.
class TSxCustomDataItemsImages : public TSxBaseDataItemsImagesImpl {
  KELNOR_CLASS(TSxCustomDataItemsImages, TSxBaseDataItemsImagesImpl)
 public:
  explicit TSxCustomDataItemsImages(TExtensibleInterfacedPersistent* owner);
  ~TSxCustomDataItemsImages() override;
  TCustomImageList* GetDisabledImages() override { return images_[0]; }
  void SetDisabledImages(TCustomImageList* v) override { Store(0, v); }
  TCustomImageList* GetHotImages() override { return images_[1]; }
  void SetHotImages(TCustomImageList* v) override { Store(1, v); }
  TCustomImageList* GetImages() override { return images_[2]; }
  void SetImages(TCustomImageList* v) override { Store(2, v); }

 private:
  class TWatcher;
  friend class TWatcher;
  void Store(int which, TCustomImageList* v);
  void ImageListFreed(TComponent* list);
  TCustomImageList* images_[3] = {nullptr, nullptr, nullptr};
  // Asks the image lists for free notification on the extension's behalf.
  TComponent* watcher_;
};

// ---- Contexts -------------------------------------------------------------------------

class TSxBaseDataContexts : public TExtensibleInterfacedPersistent, public ISxDataContextList {
  KELNOR_CLASS(TSxBaseDataContexts, TExtensibleInterfacedPersistent)
 public:
  TSxBaseDataContexts(ISxDataProvider* provider, ISxDataContext* ancestor) : provider_(provider), ancestor_(ancestor) {}
  KELNOR_SX_UNKNOWN(TExtensibleInterfacedPersistent)

  virtual void Add(ISxDataContext* context) = 0;
  virtual void Delete(int index) = 0;
  virtual void Remove(ISxDataContext* context) = 0;
  virtual void Clear() = 0;

  TIntf<ISxDataProvider> OwningProvider() override { return provider_; }
  TIntf<ISxDataContext> AncestorContext() override { return ancestor_; }
  bool ContextByPath(const AnsiString& path, TIntf<ISxDataContext>& context) override;
  int IndexOfContext(ISxDataContext* context) override;

 protected:
  bool GetOwnInterface(REFIID iid, void** out) override;
  TIntf<ISxDataProvider> provider_;
  TIntf<ISxDataContext> ancestor_;
};

class TSxDataContexts : public TSxBaseDataContexts {
  KELNOR_CLASS(TSxDataContexts, TSxBaseDataContexts)
 public:
  using TSxBaseDataContexts::TSxBaseDataContexts;
  // Raises EDataContextsError when another context has the name.
  void Add(ISxDataContext* context) override;
  // A context that cannot be deleted stays, without error.
  void Delete(int index) override;
  void Remove(ISxDataContext* context) override;
  void Clear() override { contexts_.clear(); }
  int ContextCount() override { return static_cast<int>(contexts_.size()); }
  TIntf<ISxDataContext> ContextAt(int index) override;

 private:
  std::vector<TIntf<ISxDataContext>> contexts_;
};

class TSxBaseDataContext : public TExtensibleInterfacedPersistent, public ISxDataContext {
  KELNOR_CLASS(TSxBaseDataContext, TExtensibleInterfacedPersistent)
 public:
  // Raises EDataContextsError without a list or for a name in use.
  TSxBaseDataContext(TSxBaseDataContexts* list, const TSxDataContextID& name);
  KELNOR_SX_UNKNOWN(TExtensibleInterfacedPersistent)

  virtual void SetContextName(const TSxDataContextID& name);
  TObject* Implementer() override { return this; }
  TIntf<ISxDataContextList> ContextList() override;
  bool CanDelete() override { return true; }
  bool IsFixed() { return !CanDelete(); }

 protected:
  bool GetOwnInterface(REFIID iid, void** out) override;
  void AfterConstruction() override;
  virtual void StoreName(const TSxDataContextID& name) = 0;
  TSxBaseDataContexts* list_;
  TSxDataContextID initialName_;
};

class TSxDataContext : public TSxBaseDataContext {
  KELNOR_CLASS(TSxDataContext, TSxBaseDataContext)
 public:
  using TSxBaseDataContext::TSxBaseDataContext;
  TSxDataContextID ContextName() override { return name_; }

 protected:
  void StoreName(const TSxDataContextID& name) override { name_ = name; }

 private:
  TSxDataContextID name_;
};

class TSxManagedDataContext : public TSxDataContext, public ISxDataContextRename {
  KELNOR_CLASS(TSxManagedDataContext, TSxDataContext)
 public:
  using TSxDataContext::TSxDataContext;
  KELNOR_SX_UNKNOWN(TExtensibleInterfacedPersistent)
  void SetContextName(const TSxDataContextID& name) override { TSxDataContext::SetContextName(name); }

 protected:
  bool GetOwnInterface(REFIID iid, void** out) override;
};

class TSxFixedDataContext : public TSxDataContext {
  KELNOR_CLASS(TSxFixedDataContext, TSxDataContext)
 public:
  using TSxDataContext::TSxDataContext;
  bool CanDelete() override { return false; }
};

// Registers the framework's classes for component streams.
void RegisterDataProviderClasses();

}  // namespace kelnor
