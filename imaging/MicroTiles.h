// Micro tiles: the dirty state of a pixel area kept on a grid of 32 x 32
// tiles, each tile holding the bounding box of its dirty pixels in one
// 32-bit value (left in bits 24-31, top 16-23, right 8-15, bottom 0-7,
// tile-local 0 .. 32). The micro-tiles repaint optimiser builds on them and
// adapts its precision to measured paint times.
#pragma once

#include <cstdint>
#include <vector>

#include "imaging/RepaintOpt.h"

namespace kelnor {

using TMicroTile = uint32_t;

constexpr int MICROTILE_SHIFT = 5;
constexpr int MICROTILE_SIZE = 32;
constexpr TMicroTile MICROTILE_EMPTY = 0;
constexpr TMicroTile MICROTILE_FULL = 0x00002020u;  // (0, 0, 32, 32)

// The info bits of an area notification: a plain rectangle, or a line
// whose width is the low 24 bits.
constexpr uint32_t AREAINFO_LINE = 0x40000000u;
constexpr uint32_t AREAINFO_MASK = 0xFF000000u;

struct TMicroTiles {
  TRect BoundsRect;
  int Columns = 0;
  int Rows = 0;
  // Tile indices, inclusive; "none" is (Columns, Rows, 0, 0).
  TRect BoundsUsedTiles;
  int Count = 0;
  std::vector<TMicroTile> Tiles;  // row by row, Columns per row

  TMicroTile& At(int col, int row) { return Tiles[static_cast<size_t>(row) * Columns + col]; }
};

inline TMicroTile MakeMicroTile(int l, int t, int r, int b) {
  return (TMicroTile(l) << 24) | (TMicroTile(t) << 16) | (TMicroTile(r) << 8) | TMicroTile(b);
}
inline int MicroTileLeft(TMicroTile m) { return int(m >> 24); }
inline int MicroTileTop(TMicroTile m) { return int((m >> 16) & 0xFF); }
inline int MicroTileRight(TMicroTile m) { return int((m >> 8) & 0xFF); }
inline int MicroTileBottom(TMicroTile m) { return int(m & 0xFF); }
inline bool MicroTileCoversNothing(TMicroTile m) {
  return MicroTileLeft(m) == MicroTileRight(m) || MicroTileTop(m) == MicroTileBottom(m);
}

void MicroTileUnion(TMicroTile& dst, TMicroTile src);

void MicroTilesCreate(TMicroTiles& tiles);
void MicroTilesDestroy(TMicroTiles& tiles);
void MicroTilesSetSize(TMicroTiles& tiles, const TRect& dstRect);
void MicroTilesClear(TMicroTiles& tiles, TMicroTile value = MICROTILE_EMPTY);
void MicroTilesClearUsed(TMicroTiles& tiles, TMicroTile value = MICROTILE_EMPTY);
void MicroTilesCopy(TMicroTiles& dst, const TMicroTiles& src);
void MicroTilesAddRect(TMicroTiles& tiles, TRect rect, bool roundToWholeTiles = false);
void MicroTilesAddLine(TMicroTiles& tiles, int x1, int y1, int x2, int y2, int lineWidth,
                       bool roundToWholeTiles = false);
void MicroTilesUnion(TMicroTiles& dst, const TMicroTiles& src, bool roundToWholeTiles = false);
// Appends the rectangles of the dirty areas to dstRects (unless countOnly)
// and returns how many there are.
int MicroTilesCalcRects(const TMicroTiles& tiles, TRectList* dstRects, const TRect& clip, bool countOnly = false,
                        bool roundToWholeTiles = false);

// Layer -> the tiles it covered when last drawn.
class TMicroTilesMap : public TPointerMap {
 public:
  TMicroTilesMap() = default;
  ~TMicroTilesMap() override;
  // The record of layer, created empty when missing.
  TMicroTiles* Add(TCustomLayer* layer);
  // Raises EListError "Item not found ($0%x)" for a layer without a record.
  TMicroTiles* Get(TCustomLayer* layer) const { return static_cast<TMicroTiles*>(Data(layer)); }
  // Frees the record of layer (if any).
  void RemoveLayer(TCustomLayer* layer);

 protected:
  void* Delete(int bucketIndex, int itemIndex) override;
};

class TMicroTilesRepaintOptimizer : public TCustomRepaintOptimizer {
 public:
  TMicroTilesRepaintOptimizer(TBitmap32* buffer, TRectList* invalidRects);
  ~TMicroTilesRepaintOptimizer() override;

  void SetEnabled(bool v) override;
  void RegisterLayerCollection(TLayerCollection* layers) override;
  void UnregisterLayerCollection(TLayerCollection* layers) override;

  void BeginPaintBuffer() override;
  void EndPaintBuffer() override;

  void Reset() override;
  bool UpdatesAvailable() override;
  void PerformOptimization() override;
  void AreaUpdateHandler(TObject* sender, const TRect& area, uint32_t info) override;
  void LayerUpdateHandler(TObject* sender, TCustomLayer* layer) override;
  void BufferResizedHandler(int newWidth, int newHeight) override;

  bool AdaptiveMode() const { return adaptiveMode_; }
  void SetAdaptiveMode(bool v) { adaptiveMode_ = v; }
  int PerformanceLevel() const { return performanceLevel_; }
  // Inspection for tests and tuning.
  const TMicroTiles& InvalidTiles() const { return invalidTiles_; }
  const TMicroTiles& ForcedInvalidTiles() const { return forcedInvalidTiles_; }
  bool InvalidTilesInUse() const { return useInvalidTiles_; }
  int CheckInterval() const { return timedCheckInterval_; }
  // The time of the paint just finished (microseconds) when the timer is
  // not to be asked; only for tests. A negative value asks the timer.
  void SetMeasuredTime(int64_t us) { injectedTime_ = us; }

 protected:
  void LayerCollectionNotify(TLayerCollection* sender, TLayerListNotification action, TCustomLayer* layer,
                             int index) override;

 private:
  void ValidateWorkingTiles();
  void ValidateOldTiles();
  void UpdateOldInvalidTiles();
  void DrawLayerToMicroTiles(TMicroTiles& tiles, TCustomLayer* layer);
  void DrawMeasuringHandler(TObject* sender, const TRect& area, uint32_t info);
  void AddArea(TMicroTiles& tiles, const TRect& area, uint32_t info);
  void ConnectCollection(TLayerCollection* layers);
  void DisconnectCollection(TLayerCollection* layers);
  void ResetAdaptiveState();
  void CheckPerformance();

  TRect bufferBounds_;
  bool workingTilesValid_ = false;
  bool oldInvalidTilesValid_ = false;
  bool useInvalidTiles_ = false;
  TMicroTiles invalidTiles_;
  TMicroTiles tempTiles_;
  TMicroTiles forcedInvalidTiles_;
  TMicroTilesMap oldInvalidTilesMap_;
  std::vector<TCustomLayer*> invalidLayers_;
  TMicroTiles* workMicroTiles_ = nullptr;
  TPerfTimer perfTimer_;

  bool adaptiveMode_ = true;
  int performanceLevel_ = 0;
  int64_t elapsedTimeForFullSceneRepaint_ = 0;
  int64_t elapsedTimeForLastRepaint_ = 0;
  int64_t timeDelta_ = 0;  // the penalty time
  int oldInvalidRectsCount_ = 0;
  int timedCheckInterval_ = 1000;
  uint32_t nextCheck_ = 0;
  bool timedCheck_ = false;
  bool adaptionFailed_ = false;
  int64_t injectedTime_ = -1;
};

}  // namespace kelnor
