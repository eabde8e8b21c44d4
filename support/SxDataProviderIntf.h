// The interfaces of the data-provider framework: a provider publishes a
// tree of items and named contexts; consumers reach them only through
// these reference-counted interfaces.
#pragma once

#include <unknwn.h>

#include <cstdint>
#include <vector>

#include "framework/base/Component.h"
#include "framework/base/Strings.h"

namespace kelnor {

using TSxDataItemID = AnsiString;
using TSxDataContextID = AnsiString;
using TClassArray = std::vector<TClass>;

// A counted reference to an interface.
template <class T>
class TIntf {
 public:
  TIntf() = default;
  TIntf(T* p) : p_(p) {  // NOLINT: converts like the raw reference it holds
    if (p_) p_->AddRef();
  }
  TIntf(const TIntf& o) : TIntf(o.p_) {}
  TIntf(TIntf&& o) noexcept : p_(o.p_) { o.p_ = nullptr; }
  ~TIntf() { Reset(); }
  TIntf& operator=(const TIntf& o) {
    if (o.p_ != p_) {
      T* old = p_;
      p_ = o.p_;
      if (p_) p_->AddRef();
      if (old) old->Release();
    }
    return *this;
  }
  TIntf& operator=(TIntf&& o) noexcept {
    if (this != &o) {
      Reset();
      p_ = o.p_;
      o.p_ = nullptr;
    }
    return *this;
  }
  void Reset() {
    T* old = p_;
    p_ = nullptr;
    if (old) old->Release();
  }
  // Takes a reference that was counted for the caller already.
  void Attach(T* p) {
    Reset();
    p_ = p;
  }
  // Gives up the reference without releasing it.
  T* Detach() {
    T* p = p_;
    p_ = nullptr;
    return p;
  }
  T* Get() const { return p_; }
  T* operator->() const { return p_; }
  explicit operator bool() const { return p_ != nullptr; }
  bool operator==(const TIntf& o) const { return p_ == o.p_; }

 private:
  T* p_ = nullptr;
};

// Asks an object for an interface; an empty reference when it lacks it.
template <class T>
TIntf<T> Supports(IUnknown* obj) {
  TIntf<T> r;
  void* out = nullptr;
  if (obj && SUCCEEDED(obj->QueryInterface(T::kIID, &out))) r.Attach(static_cast<T*>(out));
  return r;
}
// Whether two references name one object (compared through IUnknown).
bool SameObject(IUnknown* a, IUnknown* b);

#define KELNOR_SX_IID(l, w1, w2, b0, b1, b2, b3, b4, b5, b6, b7) \
  static constexpr GUID kIID{l, w1, w2, {b0, b1, b2, b3, b4, b5, b6, b7}};

struct ISxDataItem;
struct ISxDataItems;
struct ISxDataContext;
struct ISxDataContextList;
struct ISxDataConsumer;
struct ISxDataProviderListener;

// Change reasons of NotifyChanging and NotifyChanged.
enum : int {
  crItemAdded = 0, crItemDeleted = 1, crItemChanged = 2, crListChanged = 3, crProviderGone = 4,
  crContextAdded = 5, crContextDeleted = 6, crViewChanged = 8,
};

struct ISxDataProvider : IUnknown {
  KELNOR_SX_IID(0x62A7A17D, 0x1E21, 0x427E, 0x86, 0x1D, 0xC9, 0x2F, 0xBB, 0x9B, 0x09, 0xA6)
  virtual void AddListener(ISxDataProviderListener* listener) = 0;
  virtual void RemoveListener(ISxDataProviderListener* listener) = 0;
  // The provider's component (its name names the items of stream paths).
  virtual TComponent* ProviderComponent() = 0;
  virtual void NotifyChanging(int reason, IUnknown* source) = 0;
  virtual void NotifyChanged(int reason, IUnknown* source) = 0;
  virtual TClassArray ExtensionClasses() = 0;
  virtual void PushConsumer(ISxDataConsumer* consumer) = 0;
  virtual TIntf<ISxDataConsumer> CurrentConsumer() = 0;
  virtual void PopConsumer() = 0;
  virtual void PushContext(ISxDataContext* context) = 0;
  virtual TIntf<ISxDataContext> CurrentContext() = 0;
  virtual void PopContext() = 0;
  // Not used by the framework: a provider's own bookkeeping, open to tools
  // and tests. Listeners registered, consumers and contexts pushed now.
  virtual int ListenerCount() = 0;
  virtual TIntf<ISxDataProviderListener> ListenerAt(int index) = 0;
  virtual int ConsumerDepth() = 0;
  virtual int ContextDepth() = 0;
  // Groups changes; a provider announces them once the outermost group ends.
  virtual void BeginUpdate() = 0;
  virtual void EndUpdate() = 0;
  virtual bool IsUpdating() = 0;
};

// Offered by providers: the component that publishes them.
struct ISxDataProviderOwner : IUnknown {
  KELNOR_SX_IID(0xE28B1858, 0xEC86, 0x4559, 0x8F, 0xCD, 0x6B, 0x4F, 0x82, 0x41, 0x51, 0xED)
  virtual TComponent* OwnerComponent() = 0;
};

struct ISxDataItems : IUnknown {
  KELNOR_SX_IID(0x93747660, 0x24FB, 0x4294, 0xBF, 0x4E, 0xC7, 0xF8, 0x8E, 0xA2, 0x39, 0x83)
  virtual int ItemCount() = 0;
  virtual TIntf<ISxDataItem> ItemAt(int index) = 0;
  virtual TIntf<ISxDataItem> ItemByIDPath(const AnsiString& path) = 0;
  virtual TIntf<ISxDataItem> ItemByIndexPath(const std::vector<int>& indexes) = 0;
  virtual TIntf<ISxDataItem> ParentItem() = 0;
  virtual TIntf<ISxDataProvider> OwningProvider() = 0;
  virtual TObject* Implementer() = 0;
  virtual bool ItemsAreCounted() = 0;
  virtual void DropContext(ISxDataContext* context) = 0;
};

struct ISxDataIDLookup : IUnknown {
  KELNOR_SX_IID(0x0F5BDC79, 0x893B, 0x45C9, 0x94, 0xE7, 0xC2, 0xB2, 0xFD, 0x4A, 0xBF, 0xE7)
  virtual bool LookupItem(const TSxDataItemID& id, bool recursive, TIntf<ISxDataItem>& item) = 0;
};

struct ISxDataItem : IUnknown {
  KELNOR_SX_IID(0xC965CF64, 0xA1F2, 0x44A4, 0xB8, 0x56, 0x3A, 0x4E, 0xC6, 0xB6, 0x93, 0xE1)
  virtual TIntf<ISxDataItems> ItemList() = 0;
  virtual int ItemIndex() = 0;
  virtual TObject* Implementer() = 0;
  virtual TSxDataItemID ItemIdent() = 0;
  virtual void DropContext(ISxDataContext* context) = 0;
  virtual bool IsAncestorOf(ISxDataItem* item, bool directOnly) = 0;
  virtual bool CanDelete() = 0;
};

struct ISxDataItemText : IUnknown {
  KELNOR_SX_IID(0x94FA56D9, 0x281B, 0x4252, 0xB4, 0x6D, 0x15, 0xE7, 0xBA, 0xDA, 0x70, 0xDA)
  virtual AnsiString GetText() = 0;
  virtual void SetText(const AnsiString& text) = 0;
  virtual bool IsEditable() = 0;
};

struct ISxDataContextSpecific : IUnknown {
  KELNOR_SX_IID(0x7067F5C1, 0x05DC, 0x4DAC, 0xA5, 0x95, 0xAF, 0x91, 0x51, 0x69, 0x5F, 0xBB)
  virtual void RevertToDefault() = 0;
  virtual bool IsDefaultEntry() = 0;
};

struct ISxDataItemPicture : IUnknown {
  KELNOR_SX_IID(0x6425D73A, 0x90CF, 0x42ED, 0x9A, 0xB2, 0x63, 0x12, 0x5A, 0x4C, 0x07, 0x74)
  virtual int GetAlignment() = 0;  // a TAlignment
  virtual void SetAlignment(int v) = 0;
  virtual int GetImageIndex() = 0;
  virtual void SetImageIndex(int v) = 0;
  virtual int GetSelectedIndex() = 0;
  virtual void SetSelectedIndex(int v) = 0;
};

class TCanvas;
class TCustomImageList;

struct ISxDataItemsPainter : IUnknown {
  KELNOR_SX_IID(0x4EA490F4, 0x7CCF, 0x44A1, 0xAA, 0x26, 0x53, 0x20, 0xCD, 0xE9, 0xFA, 0xFC)
  virtual void DrawItemAt(TCanvas* canvas, const RECT& rect, int index, unsigned state) = 0;
  virtual SIZE MeasureItemAt(TCanvas* canvas, int index) = 0;
  virtual void DrawItem(TCanvas* canvas, const RECT& rect, ISxDataItem* item, unsigned state) = 0;
  virtual SIZE MeasureItem(TCanvas* canvas, ISxDataItem* item) = 0;
  virtual SIZE AverageItemSize(TCanvas* canvas) = 0;
};

struct ISxDataItemsPictures : IUnknown {
  KELNOR_SX_IID(0x735755A6, 0xAD11, 0x460C, 0xB9, 0x85, 0x46, 0x46, 0x4D, 0x73, 0xED, 0xBC)
  virtual TCustomImageList* GetDisabledImages() = 0;
  virtual void SetDisabledImages(TCustomImageList* v) = 0;
  virtual TCustomImageList* GetHotImages() = 0;
  virtual void SetHotImages(TCustomImageList* v) = 0;
  virtual TCustomImageList* GetImages() = 0;
  virtual void SetImages(TCustomImageList* v) = 0;
};

// Offered by items that draw themselves.
struct ISxDataItemPainter : IUnknown {
  KELNOR_SX_IID(0x9E877A0D, 0x01C2, 0x4204, 0xAA, 0x74, 0x84, 0xD6, 0x51, 0x6B, 0xBE, 0xB9)
  virtual void DrawSelf(TCanvas* canvas, const RECT& rect, unsigned state) = 0;
  virtual SIZE MeasureSelf(TCanvas* canvas) = 0;
};

struct ISxDataItemsEditing : IUnknown {
  KELNOR_SX_IID(0x76611CC0, 0x9DCD, 0x4394, 0x8B, 0x6E, 0x1A, 0xDE, 0xF1, 0x94, 0x2B, 0xC3)
  virtual TIntf<ISxDataItem> AppendItem(ISxDataItem* item) = 0;
  virtual TIntf<ISxDataItem> NewItem() = 0;
  virtual void ClearItems() = 0;
  virtual void DropItem(int index) = 0;
  // Clears the caller's reference and removes the item when nothing else
  // holds it (in a list that owns its items: no pinned reference).
  virtual void DetachItem(TIntf<ISxDataItem>& item) = 0;
};

struct ISxDataContextList : IUnknown {
  KELNOR_SX_IID(0xBA5DC787, 0x29C6, 0x40FA, 0x95, 0x42, 0xF0, 0xA1, 0xE9, 0x2A, 0x2B, 0x30)
  virtual TIntf<ISxDataProvider> OwningProvider() = 0;
  virtual TIntf<ISxDataContext> AncestorContext() = 0;
  virtual int ContextCount() = 0;
  virtual TIntf<ISxDataContext> ContextAt(int index) = 0;
  virtual bool ContextByPath(const AnsiString& path, TIntf<ISxDataContext>& context) = 0;
  virtual int IndexOfContext(ISxDataContext* context) = 0;
};

struct ISxDataContext : IUnknown {
  KELNOR_SX_IID(0xF226D92A, 0x3493, 0x4EF8, 0x9C, 0xE6, 0x03, 0x73, 0x57, 0xEB, 0x0C, 0xEA)
  virtual TObject* Implementer() = 0;
  virtual TIntf<ISxDataContextList> ContextList() = 0;
  virtual TSxDataContextID ContextName() = 0;
  virtual bool CanDelete() = 0;
};

struct ISxDataContextRename : IUnknown {
  KELNOR_SX_IID(0x530367D8, 0x601C, 0x4E36, 0xB5, 0xF0, 0x35, 0x71, 0x60, 0x49, 0x7C, 0x50)
  virtual void SetContextName(const TSxDataContextID& name) = 0;
};

struct ISxDataConsumer : IUnknown {
  KELNOR_SX_IID(0xB2F18D03, 0xF615, 0x4AA2, 0xA5, 0x1A, 0x74, 0xD3, 0x30, 0xC0, 0x5C, 0x0E)
  virtual TComponent* OwnerComponent() = 0;
  virtual bool HasAttribute(int attribute) = 0;
};

struct ISxDataProviderListener : IUnknown {
  KELNOR_SX_IID(0x5B9D1847, 0x6D35, 0x4D9C, 0x8B, 0xC2, 0x20, 0x54, 0x99, 0x7A, 0xB1, 0x20)
  virtual void BeforeProviderChange(ISxDataProvider* provider, int reason, IUnknown* source) = 0;
  virtual void AfterProviderChange(ISxDataProvider* provider, int reason, IUnknown* source) = 0;
  virtual TIntf<ISxDataConsumer> ListenerConsumer() = 0;
};

struct ISxDataConsumerSource : IUnknown {
  KELNOR_SX_IID(0x1F01D2E5, 0x2ACB, 0x4B84, 0xAF, 0xE6, 0x67, 0xE5, 0x63, 0xFB, 0x47, 0x0B)
  virtual TIntf<ISxDataProvider> SourceProvider() = 0;
};

struct ISxDataConsumerSelection : IUnknown {
  KELNOR_SX_IID(0xF11554AE, 0x263D, 0x4C04, 0xBC, 0xDB, 0x79, 0xF0, 0x4D, 0xE8, 0x96, 0x09)
  virtual TIntf<ISxDataItem> SelectedItem() = 0;
  virtual void ChooseItem(ISxDataItem* item) = 0;
};

// Visibility states: 0 hides an item from consumers; every other shows it.
// A consumer's 2 or 3 lets the item's own state decide; 3 is the default.
enum : int { ivHidden = 0, ivShown = 1, ivItemDecides = 2, ivDefault = 3 };

struct ISxDataItemVisibility : IUnknown {
  KELNOR_SX_IID(0x5BD81E0B, 0xDAD2, 0x4560, 0x94, 0x3A, 0x20, 0x5E, 0x0F, 0xF2, 0xA9, 0x7F)
  // The state the item was given, and whether it is hidden outright.
  virtual int GetVisibility() = 0;
  virtual void SetVisibility(int state) = 0;
  virtual bool GetHidden() = 0;
  virtual void SetHidden(bool hidden) = 0;
  // The item's own state as consumers see it (0 while hidden).
  virtual int ItemVisibilityState() = 0;
};

struct ISxDataConsumerVisibility : IUnknown {
  KELNOR_SX_IID(0x09EBDED8, 0x502E, 0x4C2E, 0x98, 0x42, 0x31, 0x28, 0x50, 0xFF, 0x33, 0x58)
  // The state given to items the consumer has no particular say about.
  virtual int GetDefaultVisibility() = 0;
  virtual void SetDefaultVisibility(int state) = 0;
  virtual int ItemVisibilityState(ISxDataItem* item) = 0;
};

struct ISxDataConsumerLinks;

// A peer that follows a consumer: another control's consumer, as a rule.
struct ISxDataConsumerPeer : IUnknown {
  KELNOR_SX_IID(0x3C1E7A52, 0x8D04, 0x4B6F, 0x9A, 0x21, 0x5E, 0x70, 0xC4, 0x1B, 0x86, 0xD3)
  virtual TComponent* PeerComponent() = 0;
  // The consumer is going away: the peer must drop its link to it.
  virtual void PeerConsumerGone(ISxDataConsumerLinks* links) = 0;
  virtual void PeerProviderChanged(ISxDataConsumerLinks* links) = 0;
};

struct ISxDataConsumerLinks : IUnknown {
  KELNOR_SX_IID(0xD1AAAFDF, 0xBEB1, 0x44DB, 0xB8, 0xD8, 0xA6, 0x00, 0x80, 0xCE, 0xF3, 0xC7)
  virtual void PeerItemChanged(ISxDataConsumerPeer* peer, ISxDataItem* item) = 0;
  virtual void PeerAdded(ISxDataConsumerPeer* peer) = 0;
  virtual void PeerRemoved(ISxDataConsumerPeer* peer) = 0;
};

// The flattened, expandable view of an item tree.
struct ISxDataConsumerTree : IUnknown {
  KELNOR_SX_IID(0xF3A78F68, 0xD998, 0x4877, 0x8C, 0x73, 0x1E, 0x0D, 0x29, 0x87, 0x80, 0x8D)
  virtual int AutoExpandDepth() = 0;
  virtual void SetAutoExpandDepth(int v) = 0;
  virtual bool RevealNewItems() = 0;
  virtual void SetRevealNewItems(bool v) = 0;
  virtual int LevelIndent() = 0;
  virtual void SetLevelIndent(int v) = 0;
  virtual void Rebuild() = 0;
  virtual void RevealItem(ISxDataItem* item) = 0;
  virtual void ToggleEntry(int index) = 0;
  virtual int EntryOfItem(ISxDataItem* item) = 0;
  virtual int EntryOfID(const TSxDataItemID& id) = 0;
  virtual int ChildPositionOfItem(ISxDataItem* item) = 0;
  virtual int ChildPositionOfID(const TSxDataItemID& id) = 0;
  virtual TIntf<ISxDataItem> EntryItem(int index) = 0;
  virtual int EntryLevel(int index) = 0;
  virtual bool EntryIsExpanded(int index) = 0;
  virtual bool EntryHasChildren(int index) = 0;
  virtual TIntf<ISxDataItem> EntryParent(int index) = 0;
  virtual int EntryParentIndex(int index) = 0;
  virtual TIntf<ISxDataItem> EntryNextSibling(int index) = 0;
  virtual int EntryNextSiblingIndex(int index) = 0;
  virtual TIntf<ISxDataItem> ChildOfItem(ISxDataItem* item, int n) = 0;
  virtual TIntf<ISxDataItem> ChildOfEntry(int index, int n) = 0;
  virtual int ChildEntryOfItem(ISxDataItem* item, int n) = 0;
  virtual int ChildEntryOfEntry(int index, int n) = 0;
  virtual std::vector<uint32_t> EntryLineInfo(int index) = 0;
  virtual int EntryCount() = 0;
};

// The visibility of an item to the provider's current consumer (3 for none).
int ItemVisibility(ISxDataItem* item);

}  // namespace kelnor
