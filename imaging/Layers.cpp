/*
 * Keeps an ordered list of layers, hands mouse input to them and reports changes to the host
 * through events. A layer joins the list from its own constructor and leaves it from its
 * destructor, so the collection removes a layer by deleting it. Mouse calls go to the listener if
 * a layer has captured them, otherwise to a layer found by hit test. BeginUpdate and EndUpdate
 * calls must pair up. A registry of factory functions by C++ type lets Assign rebuild each layer
 * as its own class.
 */
#include "imaging/Layers.h"

#include <algorithm>
#include <typeindex>
#include <unordered_map>

#include "framework/base/Guards.h"
#include "framework/ui/Forms.h"

namespace kelnor {

namespace {
void SetScreenCursor(TCursor c) {
  if (Screen) Screen->SetCursor(c);
}
unsigned ButtonBit(TMouseButton b) { return 1u << static_cast<unsigned>(b); }

// A function-local static is built on first use, so a class can register while other static
// objects are still being set up.
std::unordered_map<std::type_index, TLayerClass>& LayerClassRegistry() {
  static std::unordered_map<std::type_index, TLayerClass> registry;
  return registry;
}

void EraseLayer(std::vector<TCustomLayer*>& list, const TCustomLayer* layer) {
  list.erase(std::remove(list.begin(), list.end(), layer), list.end());
}
}  // namespace

void RegisterLayerClass(const std::type_info& type, TLayerClass layerClass) {
  LayerClassRegistry()[std::type_index(type)] = layerClass;
}

TLayerClass FindLayerClass(const std::type_info& type) {
  auto& registry = LayerClassRegistry();
  auto it = registry.find(std::type_index(type));
  return it == registry.end() ? nullptr : it->second;
}

// ---- TLayerCollection ---------------------------------------------------------------

KELNOR_IMPLEMENT(TLayerCollection, TPersistent)

TLayerCollection::TLayerCollection(TControl* owner) : owner_(owner) {}

TLayerCollection::~TLayerCollection() {
  // No change notifications while the layers go.
  updateCount_ = 1;
  // The count of 1 keeps nested updates from reaching zero, but OnListNotify ignores the count and
  // still hears of each layer deleted by Clear.
  mouseListener_ = nullptr;
  Clear();
}

TCustomLayer* TLayerCollection::Add(TLayerClass layerClass) {
  TCustomLayer* layer = layerClass(this);
  layer->MoveToIndex(Count() - 1);
  Notify(lnLayerAdded, layer, layer->Index());
  return layer;
}

TCustomLayer* TLayerCollection::Insert(int index, TLayerClass layerClass) {
  BeginUpdate();
  TCustomLayer* layer = nullptr;
  {
    // Runs EndUpdate even if the factory or a handler throws. The inner block ends the update
    // before the return.
    auto cleanup = ScopeExit([&] { EndUpdate(); });
    layer = Add(layerClass);
    layer->MoveToIndex(index);
    Notify(lnLayerInserted, layer, layer->Index());
  }
  return layer;
}

void TLayerCollection::Delete(int index) { delete Items(index); }

void TLayerCollection::Clear() {
  // The loop ends because each layer's destructor takes itself out of items_; deleting from the
  // back means no other entry has to shift.
  TUpdateGuard update(this);
  while (!items_.empty()) delete items_.back();
  Notify(lnCleared, nullptr, 0);
}

int TLayerCollection::IndexOf(const TCustomLayer* layer) const {
  auto it = std::find(items_.begin(), items_.end(), layer);
  return it == items_.end() ? -1 : static_cast<int>(it - items_.begin());
}

void TLayerCollection::BeginUpdate() {
  if (updateCount_ == 0) Changing();
  ++updateCount_;
}

void TLayerCollection::EndUpdate() {
  --updateCount_;
  // Going from 2 to 1 stays silent; going from 1 to 0 raises OnChange once for the whole group.
  if (updateCount_ == 0) Changed();
  if (updateCount_ < 0) throw EAssertionFailed("Unpaired EndUpdate");
}

void TLayerCollection::Changing() {
  if (OnChanging) OnChanging(this);
}

void TLayerCollection::Changed() {
  if (OnChange) OnChange(this);
}

void TLayerCollection::GDIUpdate() {
  if (updateCount_ == 0 && OnGDIUpdate) OnGDIUpdate(this);
}

void TLayerCollection::DoUpdateLayer(TCustomLayer* layer) {
  if (OnLayerUpdated) OnLayerUpdated(this, layer);
  Changed();
}

void TLayerCollection::DoUpdateArea(const TRect& area, uint32_t info) {
  if (OnAreaUpdated) OnAreaUpdated(this, area, info);
  Changed();
}

void TLayerCollection::Notify(TLayerListNotification action, TCustomLayer* layer, int index) {
  if (OnListNotify) OnListNotify(this, action, layer, index);
}

void TLayerCollection::InsertItem(TCustomLayer* layer) {
  TUpdateGuard update(this);
  items_.push_back(layer);
  layer->collection_ = this;
  Notify(lnLayerAdded, layer, Count() - 1);
}

void TLayerCollection::RemoveItem(TCustomLayer* layer) {
  TUpdateGuard update(this);
  // Read before the erase, because the notification reports the old position; by then the layer's
  // own Index gives -1.
  const int index = IndexOf(layer);
  if (index >= 0) {
    items_.erase(items_.begin() + index);
    layer->collection_ = nullptr;
    Notify(lnLayerDeleted, layer, index);
  }
}

TCustomLayer* TLayerCollection::FindLayerAtPos(int x, int y, uint32_t optionsMask) {
  // Runs from the last index down, so where layers overlap the later one wins. One bit shared with
  // optionsMask is enough to qualify.
  for (int i = Count() - 1; i >= 0; --i) {
    TCustomLayer* layer = items_[static_cast<size_t>(i)];
    if ((layer->LayerOptions() & optionsMask) != 0 && layer->HitTest(x, y)) return layer;
  }
  return nullptr;
}

void TLayerCollection::SetMouseListener(TCustomLayer* layer) {
  if (layer == mouseListener_) return;
  // Forgets buttons still marked as held; a stale bit would keep MouseUp from ending this layer's
  // next capture.
  if (mouseListener_) mouseListener_->buttons_ = 0;
  mouseListener_ = layer;
}

void TLayerCollection::SetMouseEvents(bool v) {
  mouseEvents_ = v;
  SetMouseListener(nullptr);
}

TCustomLayer* TLayerCollection::MouseDown(TMouseButton button, TShiftState shift, int x, int y) {
  TCustomLayer* result = mouseListener_ ? mouseListener_ : FindLayerAtPos(x, y, LOB_MOUSE_EVENTS);
  // A LOB_NO_CAPTURE layer does not become the listener. Only the listener is called below, so
  // such a layer appears just in the return value.
  if (result != mouseListener_ && (!result || (result->LayerOptions() & LOB_NO_CAPTURE) == 0))
    SetMouseListener(result);
  if (mouseListener_) {
    mouseListener_->buttons_ |= ButtonBit(button);
    mouseListener_->MouseDown(button, shift, x, y);
  }
  return result;
}

TCustomLayer* TLayerCollection::MouseMove(TShiftState shift, int x, int y) {
  TCustomLayer* result = mouseListener_ ? mouseListener_ : FindLayerAtPos(x, y, LOB_MOUSE_EVENTS);
  if (result)
    result->MouseMove(shift, x, y);
  else if (owner_)
    SetScreenCursor(owner_->Cursor());
  return result;
}

TCustomLayer* TLayerCollection::MouseUp(TMouseButton button, TShiftState shift, int x, int y) {
  TCustomLayer* result = mouseListener_ ? mouseListener_ : FindLayerAtPos(x, y, LOB_MOUSE_EVENTS);
  if (result) {
    result->buttons_ &= ~ButtonBit(button);
    result->MouseUp(button, shift, x, y);
  }
  // Capture lasts until the final button is up: with buttons 0 and 1 held, buttons_ is 3;
  // releasing 0 leaves 2 and keeps it, releasing 1 leaves 0 and ends it.
  if (mouseListener_ && mouseListener_->buttons_ == 0) SetMouseListener(nullptr);
  return result;
}

void TLayerCollection::GetViewportScale(float& scaleX, float& scaleY) {
  if (OnGetViewportScale) {
    // The handler must set both values; nothing gives them a default on this path.
    OnGetViewportScale(this, scaleX, scaleY);
  } else {
    scaleX = 1;
    scaleY = 1;
  }
}

void TLayerCollection::GetViewportShift(float& shiftX, float& shiftY) {
  if (OnGetViewportShift) {
    OnGetViewportShift(this, shiftX, shiftY);
  } else {
    shiftX = 0;
    shiftY = 0;
  }
}

void TLayerCollection::Assign(TPersistent* source) {
  auto* src = dynamic_cast<TLayerCollection*>(source);
  if (!src) {
    TPersistent::Assign(source);
    return;
  }
  // Without this, the loop below would delete the very layers to be copied.
  if (src == this) return;
  // Every layer's class is known before anything is freed, so a copy that
  // cannot be made leaves this collection as it was.
  std::vector<TLayerClass> classes;
  for (TCustomLayer* layer : src->items_) {
    TLayerClass layerClass = layer->LayerClass();
    if (!layerClass) throw EConvertError("Cannot copy a layer of class " + AnsiString(layer->ClassName()));
    classes.push_back(layerClass);
  }
  TUpdateGuard update(this);
  while (!items_.empty()) delete items_.back();
  for (size_t i = 0; i < classes.size(); ++i) {
    TCustomLayer* copy = Add(classes[i]);
    copy->Assign(src->items_[i]);
  }
}

// ---- TCustomLayer -----------------------------------------------------------------------

KELNOR_IMPLEMENT(TCustomLayer, TNotifiablePersistent)

TCustomLayer::TCustomLayer(TLayerCollection* collection) {
  // Joining happens while layerOptions_ is still 0, so a list handler sees a hidden layer; the
  // visible bit is then set directly, without a change event.
  SetLayerCollection(collection);
  layerOptions_ = LOB_VISIBLE;
}

TCustomLayer::~TCustomLayer() {
  try {
    if (OnDestroy) OnDestroy(this);
    // From the last to the first; a layer told may change the list.
    while (!freeNotifies_.empty()) {
      TCustomLayer* told = freeNotifies_.back();
      freeNotifies_.pop_back();
      // Both lists lose the pair before Notification runs, so told may remove itself or be
      // destroyed there without being visited again.
      EraseLayer(told->notifiers_, this);
      told->Notification(this);
    }
  } catch (...) {
    // A destructor must not throw; the layer is gone either way.
  }
  // No list keeps a pointer to this layer once it is gone.
  for (TCustomLayer* told : freeNotifies_) EraseLayer(told->notifiers_, this);
  for (TCustomLayer* notifier : notifiers_) EraseLayer(notifier->freeNotifies_, this);
  try {
    SetLayerCollection(nullptr);
  } catch (...) {
    // Still set only if something threw before RemoveItem took the layer out; the links are then
    // cut by hand, with no events.
    if (collection_) {
      EraseLayer(collection_->items_, this);
      if (collection_->mouseListener_ == this) collection_->mouseListener_ = nullptr;
    }
  }
}

TLayerClass TCustomLayer::LayerClass() const {
  if (TLayerClass registered = FindLayerClass(typeid(*this))) return registered;
  // An unregistered derived class gives null instead of being copied as a plain base layer.
  return typeid(*this) == typeid(TCustomLayer) ? &MakeLayer<TCustomLayer> : nullptr;
}

void TCustomLayer::AddNotification(TCustomLayer* layer) {
  if (!layer || layer == this) return;
  // A pair is held once at most, and on both sides: if A lists B in freeNotifies_, B lists A in
  // notifiers_.
  if (std::find(freeNotifies_.begin(), freeNotifies_.end(), layer) != freeNotifies_.end()) return;
  freeNotifies_.push_back(layer);
  layer->notifiers_.push_back(this);
}

void TCustomLayer::RemoveNotification(TCustomLayer* layer) {
  if (!layer) return;
  EraseLayer(freeNotifies_, layer);
  EraseLayer(layer->notifiers_, this);
}

void TCustomLayer::Changing() {
  if (updateCount_ == 0 && Visible() && collection_ && (layerOptions_ & LOB_NO_UPDATE) == 0)
    collection_->Changing();
}

void TCustomLayer::Changed() {
  if (updateCount_ > 0 || !collection_ || (layerOptions_ & LOB_NO_UPDATE) != 0) return;
  if (Visible() || (layerOptions_ & LOB_FORCE_UPDATE) != 0) collection_->DoUpdateLayer(this);
  if (Visible())
    collection_->Changed();
  else if (layerOptions_ & LOB_GDI_OVERLAY)
    collection_->GDIUpdate();
  TNotifiablePersistent::Changed();
}

int TCustomLayer::Index() const { return collection_ ? collection_->IndexOf(this) : -1; }

void TCustomLayer::SetVisible(bool v) {
  SetLayerOptions(v ? (layerOptions_ | LOB_VISIBLE) : (layerOptions_ & ~LOB_VISIBLE));
}

void TCustomLayer::SetLayerOptions(uint32_t v) {
  // Changing judges by the old options and Changed by the new ones, so showing a hidden layer
  // skips the collection's Changing but raises its Changed.
  Changing();
  layerOptions_ = v;
  Changed();
}

void TCustomLayer::MoveToIndex(int newIndex) {
  if (!collection_) return;
  const int current = Index();
  if (newIndex == current) return;
  const int last = collection_->Count() - 1;
  if (newIndex > last) newIndex = last;
  if (newIndex < 0) newIndex = 0;
  // Tested again after limiting: with 3 layers, asking the last one to go to 9 gives 2, its own
  // place, and no event.
  if (newIndex == current) return;
  const bool bracket = Visible();
  TLayerCollection* c = collection_;
  if (bracket) c->BeginUpdate();
  auto& items = c->items_;
  items.erase(items.begin() + current);
  // The index counts after the erase: moving A from 0 to 2 in A B C D gives B C D, then B C A D.
  items.insert(items.begin() + newIndex, this);
  if (bracket) c->EndUpdate();
}

void TCustomLayer::SetCursor(TCursor c) {
  if (c == cursor_) return;
  cursor_ = c;
  if (collection_ && collection_->MouseListener() == this) SetScreenCursor(c);
}

void TCustomLayer::SetLayerCollection(TLayerCollection* c) {
  if (c == collection_) return;
  if (collection_) {
    // Capture goes first, so the old collection keeps no listener outside its list.
    if (collection_->MouseListener() == this) collection_->SetMouseListener(nullptr);
    collection_->RemoveItem(this);
  }
  if (c) c->InsertItem(this);
}

void TCustomLayer::MouseDown(TMouseButton button, TShiftState shift, int x, int y) {
  if (OnMouseDown) OnMouseDown(this, button, shift, x, y);
}

void TCustomLayer::MouseMove(TShiftState shift, int x, int y) {
  SetScreenCursor(cursor_);
  if (OnMouseMove) OnMouseMove(this, shift, x, y);
}

void TCustomLayer::MouseUp(TMouseButton button, TShiftState shift, int x, int y) {
  SetScreenCursor(crDefault);
  if (OnMouseUp) OnMouseUp(this, button, shift, x, y);
}

bool TCustomLayer::HitTest(int x, int y) {
  bool result = DoHitTest(x, y);
  // The handler gets the result by reference and can overrule it either way.
  if (OnHitTest) OnHitTest(this, x, y, result);
  return result;
}

void TCustomLayer::DoPaint(TBitmap32* buffer) {
  Paint(buffer);
  if (OnPaint) OnPaint(this, buffer);
}

void TCustomLayer::AssignTo(TPersistent* dest) {
  // A copy made by a collection Assign takes the options and the cursor;
  // the concrete classes copy what they add.
  if (auto* layer = dynamic_cast<TCustomLayer*>(dest)) {
    layer->SetCursor(cursor_);
    // The invalid mark stays with the source: 0x84000000 is copied as 0x80000000.
    layer->SetLayerOptions(layerOptions_ & ~LOB_INVALID);
    return;
  }
  TNotifiablePersistent::AssignTo(dest);
}

}  // namespace kelnor
