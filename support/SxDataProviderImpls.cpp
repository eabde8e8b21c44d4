// The item and list extensions beyond plain text: per-context texts,
// picture indexes, image lists and the text painter.
#include <algorithm>
#include <iterator>

#include "framework/base/Guards.h"
#include "framework/base/SysUtils.h"
#include "framework/graphics/Graphics.h"
#include "framework/ui/ImgList.h"
#include "support/SxDataProvider.h"

namespace kelnor {

// Backs the extensions that hang on items and lists. Interface lookup reaches an extension through
// FindInterface, which offers its own interface first and then asks the base class. Setters
// compare first, then put the store between a changing and a changed notice to the provider.
// Context-dependent text looks up the provider's current context on every call, so the same item
// can answer differently from one call to the next. Painting runs from index to item, then to the
// item's own painter or a short-lived text render.
KELNOR_IMPLEMENT(TSxDataItemContextTextImpl, TSxDataItemTextImpl)
KELNOR_IMPLEMENT(TSxBaseDataItemImageImpl, TSxDataItemAggregatedObject)
KELNOR_IMPLEMENT(TSxDataItemImageImpl, TSxBaseDataItemImageImpl)
KELNOR_IMPLEMENT(TSxBaseDataItemsRenderer, TSxDataItemsAggregatedObject)
KELNOR_IMPLEMENT(TSxCustomDataItemsTextRenderer, TSxBaseDataItemsRenderer)
KELNOR_IMPLEMENT(TSxDP_ProviderBaseRender, TObject)
KELNOR_IMPLEMENT(TSxDP_ProviderTextOnlyRender, TSxDP_ProviderBaseRender)
KELNOR_IMPLEMENT(TSxBaseDataItemsImagesImpl, TSxDataItemsAggregatedObject)
KELNOR_IMPLEMENT(TSxCustomDataItemsImages, TSxBaseDataItemsImagesImpl)

namespace {
template <class I>
bool Offer(REFIID iid, I* self, void** out) {
  if (!IsEqualIID(iid, I::kIID)) return false;
  *out = self;
  return true;
}

// Asks each extension directly, so several context-specific extensions of one item are all found,
// concealed ones included. The pointers are used without being counted and hold only while the
// extensions stay attached.
std::vector<ISxDataContextSpecific*> ContextSpecifics(const std::vector<TAggregatedPersistentEx*>& extensions) {
  std::vector<ISxDataContextSpecific*> r;
  for (TAggregatedPersistentEx* e : extensions) {
    void* out = nullptr;
    if (e && e->FindInterface(ISxDataContextSpecific::kIID, &out)) r.push_back(static_cast<ISxDataContextSpecific*>(out));
  }
  return r;
}
}  // namespace

// ---- Items: context values --------------------------------------------------------------

void TSxBaseDataItem::RevertContextValues() {
  for (ISxDataContextSpecific* s : ContextSpecifics(extensions_)) s->RevertToDefault();
}

// An item without context-specific extensions counts as having only defaults.
bool TSxBaseDataItem::HasOnlyDefaultValues() {
  for (ISxDataContextSpecific* s : ContextSpecifics(extensions_))
    if (!s->IsDefaultEntry()) return false;
  return true;
}

// ---- Per-context text -------------------------------------------------------------------

bool TSxDataItemContextTextImpl::FindInterface(REFIID iid, void** out) {
  return Offer<ISxDataContextSpecific>(iid, this, out) || TSxDataItemTextImpl::FindInterface(iid, out);
}

// Goes from item to list to provider. A missing link gives a null context, which callers treat as
// a request for the plain text.
TIntf<ISxDataContext> TSxDataItemContextTextImpl::CurrentContext() {
  TIntf<ISxDataItems> list = OwnerItem()->ItemList();
  TIntf<ISxDataProvider> provider = list ? list->OwningProvider() : TIntf<ISxDataProvider>();
  return provider ? provider->CurrentContext() : TIntf<ISxDataContext>();
}

// Contexts are matched by pointer, not by name; -1 means the context has no text of its own.
int TSxDataItemContextTextImpl::IndexOf(ISxDataContext* context) const {
  for (size_t i = 0; i < texts_.size(); ++i)
    if (texts_[i].Context.Get() == context) return static_cast<int>(i);
  return -1;
}

// Climbs from the current context until one with an entry is found. If C has no entry and its
// ancestor B has "b", the first pass moves to B and "b" is returned; if B has none either and no
// ancestor, context becomes null and text_ is returned.
AnsiString TSxDataItemContextTextImpl::GetText() {
  TIntf<ISxDataContext> context = CurrentContext();
  while (context && IndexOf(context.Get()) < 0) {
    TIntf<ISxDataContextList> list = context->ContextList();
    context = list ? list->AncestorContext() : TIntf<ISxDataContext>();
  }
  if (context) return texts_[static_cast<size_t>(IndexOf(context.Get()))].Text;
  return text_;
}

void TSxDataItemContextTextImpl::SetText(const AnsiString& text) {
  TIntf<ISxDataContext> context = CurrentContext();
  if (!context) {
    TSxDataItemTextImpl::SetText(text);
    return;
  }
  // The comparison is with the text now shown, which may be inherited. Setting "a" while the
  // ancestor shows "a" makes no entry, so this context keeps following its ancestor.
  if (text == GetText()) return;
  Changing(crItemChanged);
  const int i = IndexOf(context.Get());
  if (i >= 0)
    texts_[static_cast<size_t>(i)].Text = text;
  else
    texts_.push_back(Entry{text, context});
  Changed(crItemChanged);
}

// Removes the current context's entry alone; the plain text and other contexts' texts stay.
// Without such an entry nothing is announced.
void TSxDataItemContextTextImpl::RevertToDefault() {
  TIntf<ISxDataContext> context = CurrentContext();
  const int i = context ? IndexOf(context.Get()) : -1;
  if (i < 0) return;
  Changing(crItemChanged);
  texts_.erase(texts_.begin() + i);
  Changed(crItemChanged);
}

// With no current context the answer is true, whatever the plain text holds.
bool TSxDataItemContextTextImpl::IsDefaultEntry() {
  TIntf<ISxDataContext> context = CurrentContext();
  return !context || IndexOf(context.Get()) < 0;
}

// Works for the given context, current or not, and sends no change notice.
void TSxDataItemContextTextImpl::DropContext(ISxDataContext* context) {
  const int i = IndexOf(context);
  if (i >= 0) texts_.erase(texts_.begin() + i);
}

// ---- Picture indexes ---------------------------------------------------------------------

bool TSxBaseDataItemImageImpl::FindInterface(REFIID iid, void** out) {
  return Offer<ISxDataItemPicture>(iid, this, out) || TSxDataItemAggregatedObject::FindInterface(iid, out);
}

// The field is one of the three index members, passed by reference so that all setters share the
// same check and notices.
void TSxDataItemImageImpl::Store(int& field, int v) {
  if (field == v) return;
  Changing(crItemChanged);
  field = v;
  Changed(crItemChanged);
}

void TSxDataItemImageImpl::SetAlignment(int v) { Store(alignment_, v); }
void TSxDataItemImageImpl::SetImageIndex(int v) { Store(imageIndex_, v); }
void TSxDataItemImageImpl::SetSelectedIndex(int v) { Store(selectedIndex_, v); }

// The setters registered here lead to Store, so a differing value set through them is announced.
void TSxDataItemImageImpl::DeclareProperties(TPropTable& t) {
  TSxBaseDataItemImageImpl::DeclareProperties(t);
  t.Int("Alignment", &TSxDataItemImageImpl::Alignment, &TSxDataItemImageImpl::SetAlignment, 0);
  t.Int("ImageIndex", &TSxDataItemImageImpl::ImageIndex, &TSxDataItemImageImpl::SetImageIndex, 0);
  t.Int("SelectedIndex", &TSxDataItemImageImpl::SelectedIndex, &TSxDataItemImageImpl::SetSelectedIndex, 0);
}

// ---- Painter ------------------------------------------------------------------------------

bool TSxBaseDataItemsRenderer::FindInterface(REFIID iid, void** out) {
  return Offer<ISxDataItemsPainter>(iid, this, out) || TSxDataItemsAggregatedObject::FindInterface(iid, out);
}

namespace {
[[noreturn]] void IndexError(int index) {
  throw EDataItemsError(Format("List index out of bounds (%d)", {index}));
}
}  // namespace

// Valid indexes run from 0 to ItemCount() - 1: with three items, 2 is drawn and 3 raises. The
// temporary returned by ItemAt lives until DrawItem returns.
void TSxBaseDataItemsRenderer::DrawItemAt(TCanvas* canvas, const RECT& rect, int index, unsigned state) {
  TSxBaseDataItems* list = OwnerListObject();
  if (index < 0 || index >= list->ItemCount()) IndexError(index);
  DrawItem(canvas, rect, list->ItemAt(index).Get(), state);
}

SIZE TSxBaseDataItemsRenderer::MeasureItemAt(TCanvas* canvas, int index) {
  // Must come before the range check, which would reject -1.
  if (index == -1) return AverageItemSize(canvas);
  TSxBaseDataItems* list = OwnerListObject();
  if (index < 0 || index >= list->ItemCount()) IndexError(index);
  return MeasureItem(canvas, list->ItemAt(index).Get());
}

// MeasureItem makes the same choice; keep the two in step, or an item would be measured by one
// painter and drawn by another.
void TSxBaseDataItemsRenderer::DrawItem(TCanvas* canvas, const RECT& rect, ISxDataItem* item, unsigned state) {
  if (TIntf<ISxDataItemPainter> self = Supports<ISxDataItemPainter>(item))
    self->DrawSelf(canvas, rect, state);
  else
    DoDrawItem(canvas, rect, item, state);
}

SIZE TSxBaseDataItemsRenderer::MeasureItem(TCanvas* canvas, ISxDataItem* item) {
  if (TIntf<ISxDataItemPainter> self = Supports<ISxDataItemPainter>(item)) return self->MeasureSelf(canvas);
  return DoMeasureItem(canvas, item);
}

// Measures a fixed sample instead of the items, so it also works for an empty list.
SIZE TSxCustomDataItemsTextRenderer::AverageItemSize(TCanvas* canvas) {
  return canvas->TextExtent("WyWyWyWyWyWyWyWyWyWy");
}

void TSxCustomDataItemsTextRenderer::DoDrawItem(TCanvas* canvas, const RECT& rect, ISxDataItem* item,
                                                unsigned state) {
  TSxDP_ProviderTextOnlyRender render(item, canvas, state, rect);
  // Prepare has to run first: Draw and Measure use the text it stores.
  render.Prepare();
  render.Draw();
}

SIZE TSxCustomDataItemsTextRenderer::DoMeasureItem(TCanvas* canvas, ISxDataItem* item) {
  TSxDP_ProviderTextOnlyRender render(item, canvas, 0);
  render.Prepare();
  return render.Measure();
}

// The fallback message is drawn and measured like any text; noText_ tells it apart from an item's
// real text.
void TSxDP_ProviderTextOnlyRender::Prepare() {
  if (TIntf<ISxDataItemText> t = Supports<ISxDataItemText>(item_.Get())) {
    text_ = t->GetText();
    noText_ = false;
  } else {
    text_ = "(item does not support the ISxDataItemText interface)";
    noText_ = true;
  }
}

void TSxDP_ProviderTextOnlyRender::Draw() { canvas_->TextRect(rect_, rect_.left, rect_.top, text_); }

SIZE TSxDP_ProviderTextOnlyRender::Measure() { return canvas_->TextExtent(text_); }

// ---- Image lists ---------------------------------------------------------------------------

bool TSxBaseDataItemsImagesImpl::FindInterface(REFIID iid, void** out) {
  return Offer<ISxDataItemsPictures>(iid, this, out) || TSxDataItemsAggregatedObject::FindInterface(iid, out);
}

// The extension is not a component, so this helper receives the free notifications for it. The
// back pointer stays valid because the extension deletes the watcher in its destructor.
class TSxCustomDataItemsImages::TWatcher : public TComponent {
 public:
  explicit TWatcher(TSxCustomDataItemsImages* images) : images_(images) {}

 protected:
  void Notification(TComponent* c, TOperation op) override {
    TComponent::Notification(c, op);
    if (op == opRemove) images_->ImageListFreed(c);
  }

 private:
  TSxCustomDataItemsImages* images_;
};

TSxCustomDataItemsImages::TSxCustomDataItemsImages(TExtensibleInterfacedPersistent* owner)
    : TSxBaseDataItemsImagesImpl(owner), watcher_(new TWatcher(this)) {}

TSxCustomDataItemsImages::~TSxCustomDataItemsImages() {
  // Unlinks from the image lists still held; none of them is freed here.
  for (TCustomImageList*& list : images_) list = nullptr;
  // With the slots already null, a removal notice arriving during this delete matches none and
  // cannot start Store.
  delete watcher_;
}

// With one image list in slots 1 and 2, clearing slot 1 keeps the notification link because slot 2
// still matches; clearing slot 2 then removes it.
void TSxCustomDataItemsImages::Store(int which, TCustomImageList* v) {
  TCustomImageList* old = images_[which];
  if (old == v) return;
  TIntf<ISxDataItems> list = OwnerList();
  TIntf<ISxDataProvider> provider = list->OwningProvider();
  if (provider) provider->NotifyChanging(crListChanged, list.Get());
  images_[which] = v;
  if (v) watcher_->FreeNotification(v);
  // An image list may serve in more than one role; unlink only when it
  // serves in none now.
  if (old && std::find(std::begin(images_), std::end(images_), old) == std::end(images_))
    watcher_->RemoveFreeNotification(old);
  if (provider) provider->NotifyChanged(crListChanged, list.Get());
}

// Checks all three slots without stopping at a match, since one list may fill several; each
// cleared slot is announced separately.
void TSxCustomDataItemsImages::ImageListFreed(TComponent* freed) {
  for (int which = 0; which < 3; ++which)
    if (images_[which] && static_cast<TComponent*>(images_[which]) == freed) Store(which, nullptr);
}

}  // namespace kelnor
