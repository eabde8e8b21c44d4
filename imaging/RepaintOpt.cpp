/*
 * Connects layer collections to a repaint optimiser by pointing each collection's OnListNotify at
 * the virtual LayerCollectionNotify, which the subclass implements. Collections are borrowed, so a
 * registered one must outlive its registration.
 */
#include "imaging/RepaintOpt.h"

#include <algorithm>

namespace kelnor {

TCustomRepaintOptimizer::TCustomRepaintOptimizer(TBitmap32* buffer, TRectList* invalidRects)
    : invalidRects_(invalidRects), buffer_(buffer) {}

TCustomRepaintOptimizer::~TCustomRepaintOptimizer() {
  // The destructor of a subclass already ran: only detach the collections.
  for (TLayerCollection* c : layerCollections_) c->OnListNotify = nullptr;
  layerCollections_.clear();
}

void TCustomRepaintOptimizer::RegisterLayerCollection(TLayerCollection* layers) {
  // A second registration of the same collection is ignored, so one erase is enough to remove it.
  if (std::find(layerCollections_.begin(), layerCollections_.end(), layers) != layerCollections_.end()) return;
  layerCollections_.push_back(layers);
  layers->OnListNotify = TLayerListNotifyEvent(this, &TCustomRepaintOptimizer::LayerCollectionNotify);
}

void TCustomRepaintOptimizer::UnregisterLayerCollection(TLayerCollection* layers) {
  auto it = std::find(layerCollections_.begin(), layerCollections_.end(), layers);
  if (it == layerCollections_.end()) return;
  // The handler is bound to this object and must not outlast the registration.
  layers->OnListNotify = nullptr;
  layerCollections_.erase(it);
}

}  // namespace kelnor
