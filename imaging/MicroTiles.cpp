/*
 * Collects the changed areas of a buffer in tile grids and turns them into a short list of
 * rectangles to repaint. The free functions add shapes to a grid, join grids and extract merged
 * rectangles; the optimizer applies them to three working grids and to one remembered grid per
 * layer. Change notifications queue a layer or mark an area, and PerformOptimization later
 * measures the queued layers and fills the rectangle list. The paint itself then runs between
 * BeginPaintBuffer and EndPaintBuffer, whose measured time and rectangle count set the precision
 * of later rounds. Two validity flags make the grids get resized and the layers remeasured after a
 * resize or Reset.
 */
#include "imaging/MicroTiles.h"

#include <algorithm>
#include <cstdlib>

#include "framework/base/Guards.h"
#include "framework/base/Seams.h"

namespace kelnor {

namespace {
// Milliseconds, like the tick count they are added to; the paint times they are used alongside are
// in microseconds.
constexpr int TIMER_PENALTY = 250;
constexpr int TIMER_LOWLIMIT = 1000;
constexpr int TIMER_HIGHLIMIT = 5000;
// Levels run from 0 to 2. Level 0 keeps exact boxes, any higher level rounds to whole tiles, and
// level 2 also lets CheckPerformance empty the rectangle list.
constexpr int PL_MICROTILES = 0;
constexpr int PL_FULLSCENE = 2;

// The inverted rectangle makes the inclusive loops over used tiles run zero times, and lets the
// first min/max in GrowUsed take over the new bounds unchanged.
TRect NoUsedTiles(const TMicroTiles& t) { return TRect{t.Columns, t.Rows, 0, 0}; }

// Tiles outside BoundsUsedTiles are taken to be empty by the clear, copy, union and extract
// routines, so each write of a dirty tile must be followed by this.
void GrowUsed(TMicroTiles& t, int l, int top, int r, int b) {
  TRect& u = t.BoundsUsedTiles;
  u.Left = std::min(u.Left, l);
  u.Top = std::min(u.Top, top);
  u.Right = std::max(u.Right, r);
  u.Bottom = std::max(u.Bottom, b);
}

// The tick count wraps at 32 bits, so compare two values by their signed difference, as
// CheckPerformance does.
uint32_t Ticks() {
  const auto& tick = Seams().TickCount;
  return tick ? tick() : GetTickCount();
}
}  // namespace

// ---- Micro tile routines ---------------------------------------------------------------

void MicroTileUnion(TMicroTile& dst, TMicroTile src) {
  // A box without width or height is dropped here, so it can't stretch the bounding box or be
  // stored as a dirty tile.
  if (dst == MICROTILE_FULL || src == MICROTILE_EMPTY || MicroTileCoversNothing(src)) return;
  // An empty dst must be replaced, not merged: its zero left and top would win the minimum, and
  // (10, 10, 20, 20) would become (0, 0, 20, 20).
  if (dst == MICROTILE_EMPTY || src == MICROTILE_FULL) {
    dst = src;
    return;
  }
  // The result is the box around both, which may cover clean pixels: (0, 0, 8, 8) and (16, 4, 32,
  // 20) give (0, 0, 32, 20).
  dst = MakeMicroTile(std::min(MicroTileLeft(dst), MicroTileLeft(src)), std::min(MicroTileTop(dst), MicroTileTop(src)),
                      std::max(MicroTileRight(dst), MicroTileRight(src)),
                      std::max(MicroTileBottom(dst), MicroTileBottom(src)));
}

void MicroTilesCreate(TMicroTiles& tiles) { tiles = TMicroTiles{}; }

// Count 0 marks the grid as unsized, and adding, joining and extracting then do nothing until
// MicroTilesSetSize runs again.
void MicroTilesDestroy(TMicroTiles& tiles) {
  tiles.Tiles.clear();
  tiles.Tiles.shrink_to_fit();
  tiles.Count = 0;
}

void MicroTilesSetSize(TMicroTiles& tiles, const TRect& dstRect) {
  tiles.BoundsRect = dstRect;
  // A width of 100 gives 3 + 1 = 4 columns and a width of 64 gives 3, so a right edge lying
  // exactly on a tile boundary still has a column.
  tiles.Columns = static_cast<int>(static_cast<unsigned>(dstRect.Width()) >> MICROTILE_SHIFT) + 1;
  tiles.Rows = static_cast<int>(static_cast<unsigned>(dstRect.Height()) >> MICROTILE_SHIFT) + 1;
  // The spare slots keep the index for column Columns in row Rows inside the vector: Rows *
  // Columns + Columns is below this count. Reset uses bounds that reach that far.
  tiles.Count = (tiles.Columns + 1) * (tiles.Rows + 1);
  tiles.Tiles.assign(static_cast<size_t>(tiles.Count), MICROTILE_EMPTY);
  MicroTilesClear(tiles);
}

// The used bounds become "none" whatever the value, so a caller that fills with dirty tiles must
// set them afterwards, as Reset does.
void MicroTilesClear(TMicroTiles& tiles, TMicroTile value) {
  std::fill(tiles.Tiles.begin(), tiles.Tiles.end(), value);
  tiles.BoundsUsedTiles = NoUsedTiles(tiles);
}

// Costs only as much as the used area, which is enough because the tiles outside it are already
// empty.
void MicroTilesClearUsed(TMicroTiles& tiles, TMicroTile value) {
  const TRect u = tiles.BoundsUsedTiles;
  // For an unsized grid "none" works out as (0, 0, 0, 0), which the inclusive loops would read as
  // tile (0, 0) of an empty vector.
  if (tiles.Count > 0)
    for (int row = u.Top; row <= u.Bottom; ++row)
      for (int col = u.Left; col <= u.Right; ++col) tiles.At(col, row) = value;
  tiles.BoundsUsedTiles = NoUsedTiles(tiles);
}

void MicroTilesCopy(TMicroTiles& dst, const TMicroTiles& src) {
  // This has to come before Columns changes, because the old tiles are found with the old row
  // length.
  if (dst.Count > 0) MicroTilesClearUsed(dst);
  dst.BoundsRect = src.BoundsRect;
  dst.Columns = src.Columns;
  dst.Rows = src.Rows;
  dst.Count = src.Count;
  // Kept elements were just cleared and new ones start empty, so copying the used area of src is
  // enough to make the grids equal.
  dst.Tiles.resize(static_cast<size_t>(src.Count), MICROTILE_EMPTY);
  dst.BoundsUsedTiles = src.BoundsUsedTiles;
  const TRect u = src.BoundsUsedTiles;
  for (int row = u.Top; row <= u.Bottom; ++row)
    for (int col = u.Left; col <= u.Right; ++col) {
      const size_t i = static_cast<size_t>(row) * src.Columns + col;
      dst.Tiles[i] = src.Tiles[i];
    }
}

// Accepts corners in either order and clips to the grid; a rectangle wholly outside leaves the
// grid untouched.
void MicroTilesAddRect(TMicroTiles& tiles, TRect rect, bool roundToWholeTiles) {
  if (tiles.Count == 0) return;
  TestSwap(rect.Left, rect.Right);
  TestSwap(rect.Top, rect.Bottom);
  rect.Left = std::max(rect.Left, 0);
  rect.Top = std::max(rect.Top, 0);
  rect.Right = std::min(rect.Right, tiles.Columns * MICROTILE_SIZE);
  rect.Bottom = std::min(rect.Bottom, tiles.Rows * MICROTILE_SIZE);
  if (rect.Left > rect.Right || rect.Top > rect.Bottom) return;

  // From 10 to 64 the columns are 0 to 2: tile 0 gets 10 to 32, tile 1 gets 0 to 32, and tile 2
  // gets 0 to 0, which MicroTileUnion ignores.
  const int startCol = rect.Left >> MICROTILE_SHIFT, startRow = rect.Top >> MICROTILE_SHIFT;
  const int endCol = rect.Right >> MICROTILE_SHIFT, endRow = rect.Bottom >> MICROTILE_SHIFT;
  for (int row = startRow; row <= endRow; ++row) {
    const int t = row == startRow ? rect.Top & 31 : 0;
    const int b = row == endRow ? rect.Bottom & 31 : MICROTILE_SIZE;
    for (int col = startCol; col <= endCol; ++col) {
      TMicroTile& tile = tiles.At(col, row);
      if (roundToWholeTiles) {
        tile = MICROTILE_FULL;
        continue;
      }
      const int l = col == startCol ? rect.Left & 31 : 0;
      const int r = col == endCol ? rect.Right & 31 : MICROTILE_SIZE;
      MicroTileUnion(tile, MakeMicroTile(l, t, r, b));
    }
  }
  GrowUsed(tiles, startCol, startRow, endCol, endRow);
}

void MicroTilesAddLine(TMicroTiles& tiles, int x1, int y1, int x2, int y2, int lineWidth, bool roundToWholeTiles) {
  // The doubled width is the margin added on every side, so a line of width 1 marks 2 pixels
  // around each of its boxes.
  lineWidth *= 2;
  const int dx = x2 - x1, dy = y2 - y1;
  // A horizontal or vertical line fits one box. Returning here also means the longer axis below is
  // at least 1, so steps is never zero.
  if (dx == 0 || dy == 0) {
    TRect r{x1, y1, x2, y2};
    TestSwap(r.Left, r.Right);
    TestSwap(r.Top, r.Bottom);
    InflateRect(r, lineWidth, lineWidth);
    MicroTilesAddRect(tiles, r, roundToWholeTiles);
    return;
  }
  // Walk the longer axis in steps of one tile; the shorter axis advances
  // in proportion (16.16 fixed point).
  const int longer = std::max(std::abs(dx), std::abs(dy));
  // A longer axis of 100 gives (100 + 31) / 32 = 4 steps. Many small boxes along a diagonal mark
  // far fewer pixels than one box around it.
  const int steps = (longer + MICROTILE_SIZE - 1) / MICROTILE_SIZE;
  const int64_t fx1 = int64_t(x1) << 16, fy1 = int64_t(y1) << 16;
  const int64_t stepX = (int64_t(dx) << 16) / steps, stepY = (int64_t(dy) << 16) / steps;
  for (int i = 0; i < steps; ++i) {
    // The last piece ends at the exact end point, because the step division drops a remainder that
    // would otherwise leave the line short.
    const bool last = i == steps - 1;
    const int ax = int((fx1 + stepX * i) >> 16), ay = int((fy1 + stepY * i) >> 16);
    const int bx = last ? x2 : int((fx1 + stepX * (i + 1)) >> 16);
    const int by = last ? y2 : int((fy1 + stepY * (i + 1)) >> 16);
    TRect r{ax, ay, bx, by};
    TestSwap(r.Left, r.Right);
    TestSwap(r.Top, r.Bottom);
    InflateRect(r, lineWidth, lineWidth);
    MicroTilesAddRect(tiles, r, roundToWholeTiles);
  }
}

// Each grid is indexed with its own row length, so the two may differ in size; source tiles whose
// index falls past the end of dst are skipped.
void MicroTilesUnion(TMicroTiles& dst, const TMicroTiles& src, bool roundToWholeTiles) {
  if (src.Count == 0 || dst.Count == 0) return;
  const TRect u = src.BoundsUsedTiles;
  for (int row = u.Top; row <= u.Bottom; ++row)
    for (int col = u.Left; col <= u.Right; ++col) {
      const TMicroTile s = src.Tiles[static_cast<size_t>(row) * src.Columns + col];
      const size_t di = static_cast<size_t>(row) * dst.Columns + col;
      if (di >= dst.Tiles.size()) continue;
      if (roundToWholeTiles) {
        if (s != MICROTILE_EMPTY && !MicroTileCoversNothing(s)) dst.Tiles[di] = MICROTILE_FULL;
      } else {
        MicroTileUnion(dst.Tiles[di], s);
      }
    }
  // An empty source is left out because its "none" bounds could pull the left or top edge of a
  // wider dst outwards.
  if (u.Left <= u.Right && u.Top <= u.Bottom) GrowUsed(dst, u.Left, u.Top, u.Right, u.Bottom);
}

// Joins tiles into runs along each row, then joins a run with the one above it when both have the
// same left and right edges and touch. The count is known only after merging, so countOnly does
// the same work and just skips the output.
int MicroTilesCalcRects(const TMicroTiles& tiles, TRectList* dstRects, const TRect& clip, bool countOnly,
                        bool roundToWholeTiles) {
  const TRect u = tiles.BoundsUsedTiles;
  if (tiles.Count == 0 || u.Left > u.Right || u.Top > u.Bottom) return 0;
  auto clampX = [&](int v) { return std::min(std::max(v, clip.Left), clip.Right); };
  auto clampY = [&](int v) { return std::min(std::max(v, clip.Top), clip.Bottom); };

  std::vector<TRect> rects;
  // Per starting column, the rectangle that the previous row started or
  // extended there (-1: none).
  const size_t width = static_cast<size_t>(tiles.Columns) + 1;
  // One entry more than Columns, since the used bounds may include column index Columns.
  std::vector<int> above(width, -1), current(width, -1);
  for (int row = u.Top; row <= u.Bottom; ++row) {
    std::fill(current.begin(), current.end(), -1);
    for (int col = u.Left; col <= u.Right; ++col) {
      const TMicroTile tile = tiles.Tiles[static_cast<size_t>(row) * tiles.Columns + col];
      if (tile == MICROTILE_EMPTY) continue;
      const int startCol = col;
      TRect r;
      if (roundToWholeTiles) {
        // With whole tiles the content of a box doesn't matter, so any non-empty neighbour extends
        // the run.
        while (col + 1 <= u.Right && tiles.Tiles[static_cast<size_t>(row) * tiles.Columns + col + 1] != MICROTILE_EMPTY)
          ++col;
        r = TRect{startCol * MICROTILE_SIZE, row * MICROTILE_SIZE, (col + 1) * MICROTILE_SIZE,
                  (row + 1) * MICROTILE_SIZE};
      } else {
        const int t = MicroTileTop(tile), b = MicroTileBottom(tile);
        int right = MicroTileRight(tile);
        // A run goes on only while the boxes meet at the tile edge with equal top and bottom.
        // Boxes (10, 0, 32, 32), (0, 0, 32, 32) and (0, 0, 5, 32) in columns 0 to 2 become one
        // rectangle from x 10 to 69.
        while (right == MICROTILE_SIZE && col + 1 <= u.Right) {
          const TMicroTile next = tiles.Tiles[static_cast<size_t>(row) * tiles.Columns + col + 1];
          if (next == MICROTILE_EMPTY || MicroTileTop(next) != t || MicroTileBottom(next) != b ||
              MicroTileLeft(next) != 0)
            break;
          ++col;
          right = MicroTileRight(next);
        }
        r = TRect{startCol * MICROTILE_SIZE + MicroTileLeft(tile), row * MICROTILE_SIZE + t,
                  col * MICROTILE_SIZE + right, row * MICROTILE_SIZE + b};
      }
      // Clamping comes before the comparison so that rows past the clip fold into the one above. A
      // full 100 x 50 grid gives rows 0 to 32, 32 to 50 and 50 to 50, which end as a single
      // rectangle.
      r = TRect{clampX(r.Left), clampY(r.Top), clampX(r.Right), clampY(r.Bottom)};
      const int prev = above[static_cast<size_t>(startCol)];
      if (prev >= 0 && rects[prev].Left == r.Left && rects[prev].Right == r.Right && rects[prev].Bottom == r.Top) {
        rects[prev].Bottom = r.Bottom;
        current[static_cast<size_t>(startCol)] = prev;
      } else {
        rects.push_back(r);
        current[static_cast<size_t>(startCol)] = static_cast<int>(rects.size()) - 1;
      }
    }
    // This row becomes the one above; the stale entries now in current are reset at the start of
    // the next row.
    std::swap(above, current);
  }
  if (!countOnly && dstRects)
    for (const TRect& r : rects) dstRects->Add(r);
  return static_cast<int>(rects.size());
}

// ---- TMicroTilesMap ---------------------------------------------------------------------

TMicroTilesMap::~TMicroTilesMap() { Clear(); }

// Returns the existing record or a new, unsized one with Count 0, which the caller must size or
// copy into before adding areas.
TMicroTiles* TMicroTilesMap::Add(TCustomLayer* layer) {
  bool isNew = false;
  void** slot = TPointerMap::Add(layer, isNew);
  if (isNew || !*slot) {
    auto* tiles = new TMicroTiles;
    MicroTilesCreate(*tiles);
    *slot = tiles;
  }
  return static_cast<TMicroTiles*>(*slot);
}

void TMicroTilesMap::RemoveLayer(TCustomLayer* layer) {
  if (Contains(layer)) Remove(layer);
}

// The map owns its records and frees them here; returning null keeps callers from receiving the
// dangling pointer.
void* TMicroTilesMap::Delete(int bucketIndex, int itemIndex) {
  auto* tiles = static_cast<TMicroTiles*>(TPointerMap::Delete(bucketIndex, itemIndex));
  delete tiles;
  return nullptr;
}

// ---- TMicroTilesRepaintOptimizer ---------------------------------------------------------

TMicroTilesRepaintOptimizer::TMicroTilesRepaintOptimizer(TBitmap32* buffer, TRectList* invalidRects)
    : TCustomRepaintOptimizer(buffer, invalidRects) {
  MicroTilesCreate(invalidTiles_);
  MicroTilesCreate(tempTiles_);
  MicroTilesCreate(forcedInvalidTiles_);
}

TMicroTilesRepaintOptimizer::~TMicroTilesRepaintOptimizer() {
  // The handlers point to this object, so a collection that outlives it must not keep them.
  for (TLayerCollection* c : layerCollections_) DisconnectCollection(c);
  layerCollections_.clear();
  oldInvalidTilesMap_.Clear();
}

void TMicroTilesRepaintOptimizer::ConnectCollection(TLayerCollection* layers) {
  layers->OnListNotify = TLayerListNotifyEvent(this, &TMicroTilesRepaintOptimizer::LayerCollectionNotify);
  layers->OnLayerUpdated = TLayerUpdateEvent(this, &TMicroTilesRepaintOptimizer::LayerUpdateHandler);
  layers->OnAreaUpdated = TAreaUpdateEvent(this, &TMicroTilesRepaintOptimizer::AreaUpdateHandler);
}

void TMicroTilesRepaintOptimizer::DisconnectCollection(TLayerCollection* layers) {
  layers->OnListNotify = nullptr;
  layers->OnLayerUpdated = nullptr;
  layers->OnAreaUpdated = nullptr;
}

// Enabling connects the collections and measures every layer again; disabling drops the grids,
// records and flags together so that none of them describes a stale state.
void TMicroTilesRepaintOptimizer::SetEnabled(bool v) {
  if (v == enabled_) return;
  if (v) {
    for (TLayerCollection* c : layerCollections_) ConnectCollection(c);
    // Set before the measuring below, because LayerCollectionNotify ignores its calls while this
    // is false.
    enabled_ = true;
    BufferResizedHandler(buffer_ ? buffer_->Width() : 0, buffer_ ? buffer_->Height() : 0);
  } else {
    for (TLayerCollection* c : layerCollections_) DisconnectCollection(c);
    MicroTilesDestroy(invalidTiles_);
    MicroTilesDestroy(tempTiles_);
    MicroTilesDestroy(forcedInvalidTiles_);
    workingTilesValid_ = false;
    useInvalidTiles_ = false;
    oldInvalidTilesValid_ = false;
    oldInvalidTilesMap_.Clear();
    invalidLayers_.clear();
  }
  enabled_ = v;
}

void TMicroTilesRepaintOptimizer::RegisterLayerCollection(TLayerCollection* layers) {
  TCustomRepaintOptimizer::RegisterLayerCollection(layers);
  // A collection registered while disabled is connected later, by SetEnabled.
  if (enabled_) ConnectCollection(layers);
}

void TMicroTilesRepaintOptimizer::UnregisterLayerCollection(TLayerCollection* layers) {
  DisconnectCollection(layers);
  TCustomRepaintOptimizer::UnregisterLayerCollection(layers);
}

// For a line, area holds the two end points rather than an ordered rectangle, and the low 24 bits
// of info are the width: 0x40000003 is a line of width 3.
void TMicroTilesRepaintOptimizer::AddArea(TMicroTiles& tiles, const TRect& area, uint32_t info) {
  const bool round = performanceLevel_ > PL_MICROTILES;
  if (info & AREAINFO_LINE)
    MicroTilesAddLine(tiles, area.Left, area.Top, area.Right, area.Bottom, int(info & ~AREAINFO_MASK), round);
  else
    MicroTilesAddRect(tiles, area, round);
}

void TMicroTilesRepaintOptimizer::DrawMeasuringHandler(TObject*, const TRect& area, uint32_t info) {
  // The target is null except while DrawLayerToMicroTiles runs, so other notifications are
  // ignored.
  if (workMicroTiles_) AddArea(*workMicroTiles_, area, info);
}

// Finds what a layer covers by running its paint routine while the buffer reports the drawn areas
// to DrawMeasuringHandler. It adds to the grid without clearing it, so callers pass an empty one.
void TMicroTilesRepaintOptimizer::DrawLayerToMicroTiles(TMicroTiles& tiles, TCustomLayer* layer) {
  if (!buffer_) return;
  workMicroTiles_ = &tiles;
  buffer_->BeginMeasuring(TAreaChangedEvent(this, &TMicroTilesRepaintOptimizer::DrawMeasuringHandler));
  auto cleanup = ScopeExit([&] {
    buffer_->EndMeasuring();
    workMicroTiles_ = nullptr;
  });
  layer->DoPaint(buffer_);
}

// Sizing also empties the grids, so the flag keeps repeated calls from wiping areas collected
// since the last resize.
void TMicroTilesRepaintOptimizer::ValidateWorkingTiles() {
  if (workingTilesValid_) return;
  MicroTilesSetSize(tempTiles_, bufferBounds_);
  MicroTilesSetSize(invalidTiles_, bufferBounds_);
  MicroTilesSetSize(forcedInvalidTiles_, bufferBounds_);
  workingTilesValid_ = true;
}

// Gives each layer a fresh record of its present coverage. Nothing counts as changed after that,
// so the queue, the marks and the update flag are reset with it.
void TMicroTilesRepaintOptimizer::ValidateOldTiles() {
  if (oldInvalidTilesValid_) return;
  ValidateWorkingTiles();
  for (TLayerCollection* c : layerCollections_)
    for (int i = 0; i < c->Count(); ++i) {
      TCustomLayer* layer = c->Items(i);
      TMicroTiles* tiles = oldInvalidTilesMap_.Add(layer);
      MicroTilesSetSize(*tiles, bufferBounds_);
      DrawLayerToMicroTiles(*tiles, layer);
      layer->SetInvalidMark(false);
    }
  invalidLayers_.clear();
  oldInvalidTilesValid_ = true;
  useInvalidTiles_ = false;
}

// A changed layer dirties both where it was and where it is now: moved from tile 2 to tile 5, it
// repaints both.
void TMicroTilesRepaintOptimizer::UpdateOldInvalidTiles() {
  const bool round = performanceLevel_ > PL_MICROTILES;
  for (TCustomLayer* layer : invalidLayers_) {
    MicroTilesClearUsed(tempTiles_);
    DrawLayerToMicroTiles(tempTiles_, layer);
    MicroTilesUnion(invalidTiles_, tempTiles_, round);
    TMicroTiles* old = oldInvalidTilesMap_.Add(layer);
    // The old coverage must be joined before MicroTilesCopy overwrites it; a record created just
    // now has Count 0 and nothing to add.
    if (old->Count > 0) MicroTilesUnion(invalidTiles_, *old, round);
    MicroTilesCopy(*old, tempTiles_);
    // Cleared only after drawing, so a change reported for this layer by its own paint is ignored
    // and can't grow the list being walked.
    layer->SetInvalidMark(false);
  }
  invalidLayers_.clear();
}

void TMicroTilesRepaintOptimizer::AreaUpdateHandler(TObject*, const TRect& area, uint32_t info) {
  ValidateWorkingTiles();
  AddArea(forcedInvalidTiles_, area, info);
  useInvalidTiles_ = true;
}

void TMicroTilesRepaintOptimizer::LayerUpdateHandler(TObject*, TCustomLayer* layer) {
  // Without valid records all layers get measured anyway, and the mark keeps a layer from being
  // queued twice.
  if (!oldInvalidTilesValid_ || (layer->LayerOptions() & LOB_INVALID)) return;
  invalidLayers_.push_back(layer);
  layer->SetInvalidMark(true);
  useInvalidTiles_ = true;
}

void TMicroTilesRepaintOptimizer::LayerCollectionNotify(TLayerCollection*, TLayerListNotification action,
                                                        TCustomLayer* layer, int) {
  // A disabled optimiser keeps no records: enabling it measures every
  // layer afresh.
  if (!enabled_) return;
  const bool round = performanceLevel_ > PL_MICROTILES;
  switch (action) {
    case lnLayerAdded:
    case lnLayerInserted: {
      // The empty record says that the layer has covered nothing so far.
      TMicroTiles* tiles = oldInvalidTilesMap_.Add(layer);
      MicroTilesSetSize(*tiles, bufferBounds_);
      oldInvalidTilesValid_ = true;
      break;
    }
    case lnLayerDeleted:
      // The area the layer last covered has to be repainted, so it is joined before RemoveLayer
      // frees the record. Get raises for a layer without one, hence the Contains test.
      if (oldInvalidTilesValid_ && oldInvalidTilesMap_.Contains(layer)) {
        ValidateWorkingTiles();
        MicroTilesUnion(invalidTiles_, *oldInvalidTilesMap_.Get(layer), round);
        useInvalidTiles_ = true;
      }
      // Removes the pointer from the queue, since UpdateOldInvalidTiles would otherwise paint a
      // deleted layer.
      invalidLayers_.erase(std::remove(invalidLayers_.begin(), invalidLayers_.end(), layer), invalidLayers_.end());
      oldInvalidTilesMap_.RemoveLayer(layer);
      break;
    case lnCleared:
      if (oldInvalidTilesValid_) {
        ValidateWorkingTiles();
        TPointerMapIterator it(&oldInvalidTilesMap_);
        while (it.Next()) MicroTilesUnion(invalidTiles_, *static_cast<TMicroTiles*>(it.Data()), round);
        useInvalidTiles_ = true;
        ResetAdaptiveState();
      }
      oldInvalidTilesMap_.Clear();
      invalidLayers_.clear();
      oldInvalidTilesValid_ = true;
      break;
  }
}

void TMicroTilesRepaintOptimizer::ResetAdaptiveState() {
  timedCheckInterval_ = TIMER_LOWLIMIT;
  adaptionFailed_ = false;
  performanceLevel_ = PL_MICROTILES;
}

void TMicroTilesRepaintOptimizer::BufferResizedHandler(int newWidth, int newHeight) {
  // The bounds come first because Reset sizes the grids from them.
  bufferBounds_ = TRect{0, 0, newWidth, newHeight};
  Reset();
}

// Remeasures the layers and marks the whole buffer dirty. ValidateOldTiles must run first: it
// sizes the forced grid, and it clears the update flag that is set at the end.
void TMicroTilesRepaintOptimizer::Reset() {
  workingTilesValid_ = false;
  oldInvalidTilesValid_ = false;
  ValidateOldTiles();
  MicroTilesClear(forcedInvalidTiles_, MICROTILE_FULL);
  forcedInvalidTiles_.BoundsUsedTiles = TRect{0, 0, forcedInvalidTiles_.Columns, forcedInvalidTiles_.Rows};
  useInvalidTiles_ = true;
}

bool TMicroTilesRepaintOptimizer::UpdatesAvailable() {
  ValidateOldTiles();
  return useInvalidTiles_;
}

void TMicroTilesRepaintOptimizer::PerformOptimization() {
  if (useInvalidTiles_) {
    ValidateWorkingTiles();
    // Taken before CheckPerformance may change the level, so both extractions use the same
    // rounding and a new level affects the next round.
    const bool round = performanceLevel_ > PL_MICROTILES;
    UpdateOldInvalidTiles();
    MicroTilesCalcRects(invalidTiles_, invalidRects_, invalidTiles_.BoundsRect, false, round);
    MicroTilesCalcRects(forcedInvalidTiles_, invalidRects_, forcedInvalidTiles_.BoundsRect, false, round);
  }
  if (adaptiveMode_) CheckPerformance();
  // The rectangles now hold the result, so the grids start empty for the next changes. The update
  // flag stays set until EndPaintBuffer.
  if (invalidTiles_.Count > 0) MicroTilesClearUsed(invalidTiles_);
  if (forcedInvalidTiles_.Count > 0) MicroTilesClearUsed(forcedInvalidTiles_);
}

void TMicroTilesRepaintOptimizer::CheckPerformance() {
  if (performanceLevel_ <= PL_MICROTILES) return;
  // The signed difference survives the tick wrap: at tick 0x10 with a check due at 0xFFFFFFF0 it
  // is 32, so the check is due. The flag tells EndPaintBuffer that this paint tries out the lower
  // level.
  if (int32_t(Ticks() - nextCheck_) > 0) {
    --performanceLevel_;
    // The rectangle count must fall more than 10 below the count at which the level was raised:
    // after 40, a count of 29 lowers it and 30 doesn't.
    timedCheck_ = true;
  } else if (!adaptionFailed_ && invalidRects_ && invalidRects_->Count() < oldInvalidRectsCount_ - 10) {
    --performanceLevel_;
  } else if (performanceLevel_ == PL_FULLSCENE && invalidRects_) {
    // Exact tiles cost more than repainting everything.
    invalidRects_->Clear();
  }
}

void TMicroTilesRepaintOptimizer::BeginPaintBuffer() {
  if (adaptiveMode_) perfTimer_.Start();
}

// Compares the paint time with that of the last full repaint: slower raises the level, faster
// resets or shortens the wait until the next try at a lower one.
void TMicroTilesRepaintOptimizer::EndPaintBuffer() {
  useInvalidTiles_ = false;
  if (!adaptiveMode_) return;
  const int64_t elapsed = injectedTime_ >= 0 ? injectedTime_ : perfTimer_.ReadMicroseconds();
  const int rectCount = invalidRects_ ? invalidRects_->Count() : 0;
  // An empty list stands for a full repaint, so its time becomes the reference for the comparisons
  // below.
  if (rectCount == 0) {
    elapsedTimeForFullSceneRepaint_ = elapsed;
  } else if (elapsed > elapsedTimeForFullSceneRepaint_) {
    const int level = std::min(performanceLevel_ + 1, PL_FULLSCENE);
    // Remembered only when the level really rises, so that repeated slow paints at the top level
    // don't move the threshold used by CheckPerformance.
    if (level > performanceLevel_) oldInvalidRectsCount_ = rectCount;
    performanceLevel_ = level;
    if (timedCheck_) {
      // Each failed try waits 250 ms longer, from 1000 to 1250 and so on up to 5000, so a scene
      // that stays slow is tried less often.
      timedCheckInterval_ = Constrain(timedCheckInterval_ + TIMER_PENALTY, TIMER_LOWLIMIT, TIMER_HIGHLIMIT);
      nextCheck_ = Ticks() + uint32_t(timedCheckInterval_);
      timeDelta_ = elapsed;
      timedCheck_ = false;
    }
    // Blocks the lowering by rectangle count until a paint beats the full repaint again; the timed
    // check still works.
    adaptionFailed_ = true;
  } else if (elapsed < elapsedTimeForFullSceneRepaint_) {
    if (timedCheck_) {
      timedCheckInterval_ = TIMER_LOWLIMIT;
      nextCheck_ = Ticks() + uint32_t(timedCheckInterval_);
      timedCheck_ = false;
    } else if (timedCheckInterval_ > TIMER_LOWLIMIT) {
      // Fast paints outside a try shorten a long wait by a second at a time: 2500 becomes 1500,
      // and 1250 stops at the lower limit of 1000.
      timedCheckInterval_ = Constrain(timedCheckInterval_ - TIMER_LOWLIMIT, TIMER_LOWLIMIT, TIMER_HIGHLIMIT);
      nextCheck_ = Ticks() + uint32_t(timedCheckInterval_);
    }
    // Reached only when the time equals the full repaint; a try that still beat the last failed
    // one shortens the wait by one penalty.
    adaptionFailed_ = false;
  } else if (elapsed < timeDelta_ && timedCheck_) {
    timedCheckInterval_ = Constrain(timedCheckInterval_ - TIMER_PENALTY, TIMER_LOWLIMIT, TIMER_HIGHLIMIT);
    timedCheck_ = false;
  }
  elapsedTimeForLastRepaint_ = elapsed;
}

}  // namespace kelnor
