// Micro tiles: tile arithmetic, rectangle merging and the optimiser's
// bookkeeping of layers and areas.
#include <gtest/gtest.h>

#include <vector>

#include "imaging/MicroTiles.h"

using namespace kelnor;

namespace {

TMicroTiles Tiles(int w, int h) {
  TMicroTiles t;
  MicroTilesCreate(t);
  MicroTilesSetSize(t, TRect{0, 0, w, h});
  return t;
}

std::vector<TRect> Rects(const TMicroTiles& t, bool round = false) {
  TRectList list;
  // The clip is the tiles' own bounds, so nothing is cut. The two flags are count only and
  // rounding. The rectangles are copied out because the list that holds them ends with this
  // function.
  const int n = MicroTilesCalcRects(t, &list, t.BoundsRect, false, round);
  std::vector<TRect> out;
  for (int i = 0; i < list.Count(); ++i) out.push_back(*list.Items(i));
  EXPECT_EQ(n, list.Count());
  return out;
}

}  // namespace

TEST(MicroTile, UnionTable) {
  const TMicroTile a = MakeMicroTile(10, 10, 20, 20);
  struct Case {
    TMicroTile dst, src, expected;
  } cases[] = {
      {MICROTILE_FULL, a, MICROTILE_FULL},                                   // full stays full
      {a, MICROTILE_EMPTY, a},                                               // empty source
      {a, MakeMicroTile(5, 5, 5, 30), a},                                    // source covers nothing
      {MICROTILE_EMPTY, a, a},                                               // empty destination
      {a, MICROTILE_FULL, MICROTILE_FULL},                                   // full source
      {a, MakeMicroTile(15, 5, 25, 15), MakeMicroTile(10, 5, 25, 20)},       // bounding box
  };
  for (const Case& c : cases) {
    TMicroTile d = c.dst;
    MicroTileUnion(d, c.src);
    EXPECT_EQ(d, c.expected) << std::hex << c.dst << " + " << c.src;
  }
  EXPECT_EQ(MakeMicroTile(0, 0, 32, 32), MICROTILE_FULL);
}

TEST(MicroTiles, GeometryOfSetSize) {
  TMicroTiles t = Tiles(100, 64);
  // The counts are size / 32 + 1, not rounded up: 100 gives 4, but 64, an exact multiple, gives 3.
  // Count includes one more column and row. With nothing marked, BoundsUsedTiles is inverted, left
  // and top at the grid size and right and bottom at 0, so that the first marked tile can set it
  // by minimum and maximum.
  EXPECT_EQ(t.Columns, 4);
  EXPECT_EQ(t.Rows, 3);
  EXPECT_EQ(t.Count, 5 * 4);
  EXPECT_EQ(t.BoundsUsedTiles, (TRect{4, 3, 0, 0}));
  EXPECT_TRUE(Rects(t).empty());
}

TEST(MicroTiles, AddRectEdgeCases) {
  {  // a whole tile fills tile (0, 0) and leaves its neighbours alone
    TMicroTiles t = Tiles(100, 100);
    MicroTilesAddRect(t, TRect{0, 0, 32, 32});
    EXPECT_EQ(t.At(0, 0), MICROTILE_FULL);
    EXPECT_EQ(t.At(1, 1), MICROTILE_EMPTY);
    EXPECT_EQ(t.At(1, 0), MICROTILE_EMPTY);
    EXPECT_EQ(t.At(0, 1), MICROTILE_EMPTY);
  }
  {  // two rectangles in one tile unite to their bounding box
    TMicroTiles t = Tiles(100, 100);
    MicroTilesAddRect(t, TRect{10, 10, 20, 20});
    MicroTilesAddRect(t, TRect{15, 5, 25, 15});
    EXPECT_EQ(t.At(0, 0), MakeMicroTile(10, 5, 25, 20));
    EXPECT_EQ(Rects(t), (std::vector<TRect>{{10, 5, 25, 20}}));
  }
  {  // zero width adds nothing; rounded it fills the touched tiles
    TMicroTiles t = Tiles(100, 100);
    MicroTilesAddRect(t, TRect{40, 10, 40, 50});
    EXPECT_TRUE(Rects(t).empty());
    MicroTilesAddRect(t, TRect{40, 10, 40, 50}, true);
    EXPECT_EQ(t.At(1, 0), MICROTILE_FULL);
    EXPECT_EQ(t.At(1, 1), MICROTILE_FULL);
  }
  {  // inverted sides are swapped, and the area is clamped to the grid
    TMicroTiles t = Tiles(64, 64);
    // Swapped, the sides are -50, 5, 20, 20, and the left one is then clamped to 0.
    MicroTilesAddRect(t, TRect{20, 20, -50, 5});
    EXPECT_EQ(t.At(0, 0), MakeMicroTile(0, 5, 20, 20));
  }
  {  // a rectangle across a tile border splits into the tiles' parts
    TMicroTiles t = Tiles(100, 100);
    MicroTilesAddRect(t, TRect{30, 30, 40, 34});
    EXPECT_EQ(t.At(0, 0), MakeMicroTile(30, 30, 32, 32));
    // Coordinates in a tile count from its own corner: 40 - 32 = 8 and 34 - 32 = 2.
    // BoundsUsedTiles holds tile indices and includes its right and bottom, so 1 means column 1 is
    // in use.
    EXPECT_EQ(t.At(1, 1), MakeMicroTile(0, 0, 8, 2));
    EXPECT_EQ(t.BoundsUsedTiles, (TRect{0, 0, 1, 1}));
  }
  {  // rounded, a one-pixel change repaints its whole tile
    TMicroTiles t = Tiles(100, 100);
    MicroTilesAddRect(t, TRect{40, 40, 41, 41}, true);
    EXPECT_EQ(Rects(t, true), (std::vector<TRect>{{32, 32, 64, 64}}));
  }
}

TEST(MicroTiles, CalcRectsMergesAcrossAndDown) {
  // Tiles side by side join into a run, and a run joins the one above it when left and right
  // agree. The third row is 32 wide under 64, so it stays a rectangle of its own.
  TMicroTiles t = Tiles(200, 200);
  MicroTilesAddRect(t, TRect{0, 0, 64, 32});
  EXPECT_EQ(Rects(t), (std::vector<TRect>{{0, 0, 64, 32}}));
  MicroTilesAddRect(t, TRect{0, 32, 64, 64});
  EXPECT_EQ(Rects(t), (std::vector<TRect>{{0, 0, 64, 64}}));
  MicroTilesAddRect(t, TRect{0, 64, 32, 96});
  EXPECT_EQ(Rects(t), (std::vector<TRect>{{0, 0, 64, 64}, {0, 64, 32, 96}}));
  // The clip cuts every rectangle.
  TRectList list;
  // The true asks for the count alone: 2 is returned and the list stays empty. The next call fills
  // it, cutting 64 to 50 across and 96 to 70 down.
  EXPECT_EQ(MicroTilesCalcRects(t, &list, TRect{0, 0, 50, 70}, true), 2);
  EXPECT_EQ(list.Count(), 0);
  MicroTilesCalcRects(t, &list, TRect{0, 0, 50, 70});
  EXPECT_EQ(*list.Items(0), (TRect{0, 0, 50, 64}));
  EXPECT_EQ(*list.Items(1), (TRect{0, 64, 32, 70}));
}

TEST(MicroTiles, PartialTilesJoinOnlyWhenTheyMeet) {
  TMicroTiles t = Tiles(200, 200);
  MicroTilesAddRect(t, TRect{10, 4, 70, 12});  // one run over three tiles
  EXPECT_EQ(Rects(t), (std::vector<TRect>{{10, 4, 70, 12}}));
  TMicroTiles u = Tiles(200, 200);
  MicroTilesAddRect(u, TRect{10, 4, 30, 12});
  // Both parts have the same top and bottom and lie in neighbouring tiles, but the first ends at
  // 30, short of its tile's edge at 32, so they may not be joined.
  MicroTilesAddRect(u, TRect{40, 4, 50, 12});  // a gap: two rectangles
  EXPECT_EQ(Rects(u), (std::vector<TRect>{{10, 4, 30, 12}, {40, 4, 50, 12}}));
}

TEST(MicroTiles, UnionCopyClearAndLines) {
  TMicroTiles a = Tiles(128, 128), b = Tiles(128, 128);
  MicroTilesAddRect(a, TRect{1, 1, 5, 5});
  MicroTilesAddRect(b, TRect{70, 70, 75, 80});
  MicroTilesUnion(a, b);
  // Tile 2 starts at 64, so 70 to 75 becomes 6 to 11 and 70 to 80 becomes 6 to 16. The rounded
  // union that follows fills the tile even though the source marks just a part of it.
  EXPECT_EQ(a.At(2, 2), MakeMicroTile(6, 6, 11, 16));
  EXPECT_EQ(a.BoundsUsedTiles, (TRect{0, 0, 2, 2}));
  MicroTilesUnion(a, b, true);
  EXPECT_EQ(a.At(2, 2), MICROTILE_FULL);

  TMicroTiles c;
  MicroTilesCreate(c);
  MicroTilesCopy(c, a);
  EXPECT_EQ(c.Columns, a.Columns);
  EXPECT_EQ(c.At(0, 0), a.At(0, 0));
  EXPECT_EQ(c.At(2, 2), MICROTILE_FULL);
  MicroTilesClearUsed(c);
  EXPECT_EQ(c.At(2, 2), MICROTILE_EMPTY);
  EXPECT_TRUE(Rects(c).empty());

  // A diagonal line marks the tiles along it, grown by twice its width.
  TMicroTiles l = Tiles(200, 200);
  MicroTilesAddLine(l, 0, 0, 100, 100, 1, false);
  EXPECT_NE(l.At(0, 0), MICROTILE_EMPTY);
  EXPECT_NE(l.At(1, 1), MICROTILE_EMPTY);
  EXPECT_NE(l.At(3, 3), MICROTILE_EMPTY);
  EXPECT_EQ(l.At(3, 0), MICROTILE_EMPTY);
  EXPECT_EQ(l.At(5, 5), MICROTILE_EMPTY);
  TMicroTiles h = Tiles(200, 200);
  // Width 2 grows the line by 4 on each side: 10 - 4 = 6, 50 - 4 = 46, 90 + 4 = 94 and 50 + 4 =
  // 54.
  MicroTilesAddLine(h, 10, 50, 90, 50, 2, false);
  EXPECT_EQ(Rects(h), (std::vector<TRect>{{6, 46, 94, 54}}));
}

namespace {
// A layer that reports one rectangle when it paints.
class TBoxLayer : public TCustomLayer {
 public:
  explicit TBoxLayer(TLayerCollection* c) : TCustomLayer(c) {}
  TRect box{0, 0, 10, 10};
  void Paint(TBitmap32* buffer) override { buffer->FillRectS(box, 0xFF00FF00); }
  // Just the new place is passed on in box; the old one is known to the optimiser from its earlier
  // pass.
  void Move(const TRect& r) {
    box = r;
    Changed();
  }
};
}  // namespace

TEST(MicroTilesOptimizer, ResetRepaintsTheWholeBuffer) {
  TBitmap32 buffer;
  buffer.SetDimensions(100, 70);
  TRectList rects;
  TMicroTilesRepaintOptimizer opt(&buffer, &rects);
  // Enabling alone leaves a full repaint pending, without a call to Reset. The rectangle is the
  // buffer's 100 x 70, not the larger area of whole tiles.
  opt.SetEnabled(true);
  EXPECT_TRUE(opt.UpdatesAvailable());
  opt.PerformOptimization();
  ASSERT_EQ(rects.Count(), 1);
  EXPECT_EQ(*rects.Items(0), (TRect{0, 0, 100, 70}));
  rects.Clear();
  opt.SetMeasuredTime(1000);
  opt.BeginPaintBuffer();
  opt.EndPaintBuffer();
  EXPECT_FALSE(opt.UpdatesAvailable());
  // An area notification marks only that area.
  opt.AreaUpdateHandler(nullptr, TRect{40, 40, 45, 50}, AREAINFO_RECT);
  EXPECT_TRUE(opt.UpdatesAvailable());
  opt.PerformOptimization();
  ASSERT_EQ(rects.Count(), 1);
  EXPECT_EQ(*rects.Items(0), (TRect{40, 40, 45, 50}));
}

TEST(MicroTilesOptimizer, LayerMovesRepaintOldAndNewPlaces) {
  TBitmap32 buffer;
  buffer.SetDimensions(200, 200);
  TRectList rects;
  TLayerCollection layers;
  TMicroTilesRepaintOptimizer opt(&buffer, &rects);
  opt.RegisterLayerCollection(&layers);
  opt.SetEnabled(true);
  auto* layer = layers.Add<TBoxLayer>();
  opt.Reset();
  opt.PerformOptimization();
  rects.Clear();
  opt.SetMeasuredTime(1000);
  opt.BeginPaintBuffer();
  opt.EndPaintBuffer();  // the full-scene time

  layer->Move(TRect{100, 100, 110, 110});
  // LOB_INVALID marks the layer from its change until the next PerformOptimization, which clears
  // it and turns both the old and the new place into rectangles.
  EXPECT_TRUE(layer->LayerOptions() & LOB_INVALID);
  EXPECT_TRUE(opt.UpdatesAvailable());
  opt.PerformOptimization();
  EXPECT_FALSE(layer->LayerOptions() & LOB_INVALID);
  std::vector<TRect> got;
  for (int i = 0; i < rects.Count(); ++i) got.push_back(*rects.Items(i));
  EXPECT_EQ(got, (std::vector<TRect>{{0, 0, 10, 10}, {100, 100, 110, 110}}));
  rects.Clear();

  // Deleting the layer repaints where it was.
  delete layer;
  EXPECT_TRUE(opt.InvalidTilesInUse());
  opt.PerformOptimization();
  ASSERT_EQ(rects.Count(), 1);
  EXPECT_EQ(*rects.Items(0), (TRect{100, 100, 110, 110}));
  opt.UnregisterLayerCollection(&layers);
}

TEST(MicroTilesOptimizer, SlowPartialPaintsRaiseTheLevel) {
  TBitmap32 buffer;
  buffer.SetDimensions(64, 64);
  TRectList rects;
  TMicroTilesRepaintOptimizer opt(&buffer, &rects);
  opt.SetEnabled(true);
  opt.PerformOptimization();  // takes the full repaint of the reset
  rects.Clear();
  opt.SetMeasuredTime(100);
  opt.BeginPaintBuffer();
  opt.EndPaintBuffer();  // full repaint: 100 us
  // A list that is not empty makes the next paint a partial one. It takes 500 against 100 for the
  // full repaint, so restricting the area costs more than it saves and the level rises to 1.
  rects.Add(TRect{0, 0, 1, 1});
  opt.SetMeasuredTime(500);
  opt.BeginPaintBuffer();
  opt.EndPaintBuffer();
  EXPECT_EQ(opt.PerformanceLevel(), 1);
  // At level 1 areas round to whole tiles.
  rects.Clear();
  opt.AreaUpdateHandler(nullptr, TRect{3, 3, 4, 4}, AREAINFO_RECT);
  // With adapting switched off the level reached stays in force, so the one-pixel area still grows
  // to its whole tile.
  opt.SetAdaptiveMode(false);
  opt.PerformOptimization();
  ASSERT_EQ(rects.Count(), 1);
  EXPECT_EQ(*rects.Items(0), (TRect{0, 0, 32, 32}));
}

TEST(MicroTilesMap, AbsentLayerRaises) {
  TMicroTilesMap map;
  TLayerCollection layers;
  auto* layer = layers.Add<TCustomLayer>();
  // A missing layer raises and does not return null, so ask Contains first when it may be absent.
  EXPECT_THROW(map.Get(layer), EListError);
  TMicroTiles* t = map.Add(layer);
  EXPECT_EQ(map.Get(layer), t);
  map.RemoveLayer(layer);
  EXPECT_FALSE(map.Contains(layer));
}
