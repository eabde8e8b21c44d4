// The repaint optimiser base: decides which parts of a paint box's back
// buffer must be redrawn after changes. Changes arrive as area
// notifications of the buffer or the picture and as layer notifications of
// the registered layer collections; before painting the optimiser turns
// them into the paint box's list of invalid rectangles.
#pragma once

#include <vector>

#include "imaging/Bitmap32.h"
#include "imaging/Containers.h"
#include "imaging/Layers.h"

namespace kelnor {

class TCustomRepaintOptimizer : public TObject {
 public:
  TCustomRepaintOptimizer(TBitmap32* buffer, TRectList* invalidRects);
  ~TCustomRepaintOptimizer() override;
  TCustomRepaintOptimizer(const TCustomRepaintOptimizer&) = delete;
  TCustomRepaintOptimizer& operator=(const TCustomRepaintOptimizer&) = delete;

  virtual bool GetEnabled() const { return enabled_; }
  virtual void SetEnabled(bool v) { enabled_ = v; }
  bool Enabled() const { return GetEnabled(); }

  // Adds a collection once and listens to its list changes.
  virtual void RegisterLayerCollection(TLayerCollection* layers);
  virtual void UnregisterLayerCollection(TLayerCollection* layers);

  virtual void BeginPaint() {}
  virtual void EndPaint() {}
  virtual void BeginPaintBuffer() {}
  virtual void EndPaintBuffer() {}

  virtual void Reset() = 0;
  virtual bool UpdatesAvailable() = 0;
  virtual void PerformOptimization() = 0;
  virtual void AreaUpdateHandler(TObject* sender, const TRect& area, uint32_t info) = 0;
  virtual void LayerUpdateHandler(TObject* sender, TCustomLayer* layer) = 0;
  virtual void BufferResizedHandler(int newWidth, int newHeight) = 0;

  TBitmap32* Buffer() const { return buffer_; }
  TRectList* InvalidRects() const { return invalidRects_; }
  const std::vector<TLayerCollection*>& LayerCollections() const { return layerCollections_; }

 protected:
  virtual void LayerCollectionNotify(TLayerCollection* sender, TLayerListNotification action, TCustomLayer* layer,
                                     int index) = 0;

  bool enabled_ = false;
  std::vector<TLayerCollection*> layerCollections_;
  TRectList* invalidRects_;  // not owned
  TBitmap32* buffer_;        // not owned
};

}  // namespace kelnor
