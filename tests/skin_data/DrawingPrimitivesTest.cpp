// The drawing primitives of the default looks: rectangle helpers, the
// dotted frame, arrows, caption-button glyphs, glyph-and-caption layouts
// and the parent background under a control.
#include <gtest/gtest.h>

#include <set>
#include <tuple>
#include <utility>
#include <vector>

#include "framework/ui/Forms.h"
#include "skin/data/SPUtils.h"
#include "tests/common/SkinFixture.h"
#include "tests/common/TestDib.h"

namespace kelnor {
namespace {

constexpr COLORREF kWhite = RGB(255, 255, 255), kBlack = RGB(0, 0, 0);

// A white DIB with a canvas over it.
struct Paper {
  explicit Paper(int w, int h) : dib(w, h) {
    canvas.SetHandle(dib.Dc());
    canvas.Brush()->SetColor(clWhite);
    canvas.FillRect(RECT{0, 0, w, h});
  }
  ~Paper() { canvas.SetHandle(nullptr); }
  COLORREF At(int x, int y) {
    GdiFlush();
    return dib.At(x, y);
  }
  // Every pixel that is not white.
  std::set<std::pair<int, int>> Marked() {
    GdiFlush();
    std::set<std::pair<int, int>> s;
    for (int y = 0; y < dib.Height(); ++y)
      for (int x = 0; x < dib.Width(); ++x)
        if (dib.At(x, y) != kWhite) s.insert({x, y});
    return s;
  }
  void Save(const char* name) {
    GdiFlush();
    test::SavePng(name, dib.Width(), dib.Height(), dib.Bits());
  }
  test::TestDib dib;
  TCanvas canvas;
};

TEST(SkinRects, HelpersFollowTheirEdges) {
  const RECT inverted{10, 10, 4, 6};
  EXPECT_EQ(-6, RectWidth(inverted));
  EXPECT_EQ(-4, RectHeight(inverted));
  EXPECT_TRUE(IsNullRect(inverted));
  EXPECT_TRUE(IsNullRect(RECT{0, 0, 5, 0}));
  EXPECT_FALSE(IsNullRect(RECT{0, 0, 1, 1}));
  const RECT r{2, 3, 12, 8};
  EXPECT_TRUE(PointInRectInclusive(r, POINT{12, 8}));
  EXPECT_FALSE(PointInRectInclusive(r, POINT{13, 8}));
  EXPECT_FALSE(RectInRect(r, r));  // the bottom-right corner lies outside
  EXPECT_TRUE(RectInRect(RECT{3, 4, 11, 7}, r));
  EXPECT_TRUE(IsNullPoint(POINT{0, 4}));
  EXPECT_FALSE(IsNullPoint(POINT{1, 4}));
  RECT c = r;
  ClearRect(c);
  EXPECT_TRUE(IsEqualRects(c, RECT{0, 0, 0, 0}));
  EXPECT_EQ(7, SkinIntMax(-3, 7));
  EXPECT_EQ(-3, SkinIntMin(-3, 7));
}

// The frame's pixels in clockwise order, each once.
std::vector<std::pair<int, int>> Perimeter(int l, int t, int r, int b) {
  std::vector<std::pair<int, int>> p;
  for (int x = l; x <= r; ++x) p.push_back({x, t});
  for (int y = t + 1; y <= b; ++y) p.push_back({r, y});
  for (int x = r - 1; x >= l; --x) p.push_back({x, b});
  for (int y = b - 1; y > t; --y) p.push_back({l, y});
  return p;
}

TEST(DottedFrame, DotsAlternateRoundTheFrameAndTheCornerFollowsTheSize) {
  for (int size : {10, 11}) {
    SCOPED_TRACE(size);
    Paper p(20, 20);
    p.canvas.Font()->SetColor(clBlack);
    DrawDottedFrame(&p.canvas, RECT{3, 4, 3 + size, 4 + size});
    // 10 x 10 is 9 x 9 after the inclusive shrink (both odd): the corner is set.
    EXPECT_EQ(size == 10 ? kBlack : kWhite, p.At(3, 4));
    const auto ring = Perimeter(3, 4, 3 + size - 1, 4 + size - 1);
    for (size_t i = 0; i < ring.size(); ++i) {
      const auto& a = ring[i];
      const auto& b = ring[(i + 1) % ring.size()];
      EXPECT_NE(p.At(a.first, a.second), p.At(b.first, b.second)) << a.first << "," << a.second;
    }
    // Only the frame is drawn.
    const auto marked = p.Marked();
    EXPECT_EQ(ring.size() / 2, marked.size());
    if (size == 10) p.Save("skin_dotted_frame.png");
  }
}

TEST(Arrows, PixelSetsOfEveryKind) {
  // rect (0, 0, 20, 20): the centre is (10, 10). Runs as (fixed, from, to).
  struct Case {
    int kind;
    bool columns;
    std::vector<std::tuple<int, int, int>> runs;
  };
  const Case cases[] = {
      {1, true, {{8, 10, 10}, {9, 9, 11}, {10, 8, 12}, {11, 7, 13}}},
      {2, true, {{9, 7, 13}, {10, 8, 12}, {11, 9, 11}, {12, 10, 10}}},
      {3, false, {{8, 10, 10}, {9, 9, 11}, {10, 8, 12}, {11, 7, 13}}},
      {4, false, {{9, 7, 13}, {10, 8, 12}, {11, 9, 11}, {12, 10, 10}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.kind);
    Paper p(20, 20);
    DrawArrow(&p.canvas, RECT{0, 0, 20, 20}, clRed, c.kind);
    std::set<std::pair<int, int>> expected;
    for (auto [fixed, from, to] : c.runs)
      for (int v = from; v <= to; ++v) expected.insert(c.columns ? std::pair{fixed, v} : std::pair{v, fixed});
    EXPECT_EQ(expected, p.Marked());
    EXPECT_EQ(RGB(255, 0, 0), p.At(10, 10));
  }
  for (int kind : {0, 5}) {
    Paper p(20, 20);
    DrawArrow(&p.canvas, RECT{0, 0, 20, 20}, clRed, kind);
    EXPECT_TRUE(p.Marked().empty()) << kind;
  }
  Paper p(20, 20);
  DrawDownArrow(&p.canvas, RECT{0, 0, 20, 20}, clBlack);
  const std::set<std::pair<int, int>> down{{8, 10}, {9, 10}, {10, 10}, {11, 10}, {12, 10},
                                           {9, 11}, {10, 11}, {11, 11}, {10, 12}};
  EXPECT_EQ(down, p.Marked());
}

TEST(CaptionGlyphs, DrawInTheirBoxes) {
  Paper p(140, 20);
  using Glyph = void (*)(TCanvas*, int, int, TColor);
  const Glyph glyphs[] = {DrawCloseGlyph,   DrawSysMenuGlyph,  DrawMinimizeGlyph, DrawMaximizeGlyph,
                          DrawRestoreGlyph, DrawRollDownGlyph, DrawRollUpGlyph,   DrawMinToTrayGlyph};
  for (int i = 0; i < 8; ++i) glyphs[i](&p.canvas, 4 + i * 16, 4, clNavy);
  DrawCheckMark(&p.canvas, 130, 4, clBlack);
  p.Save("skin_caption_glyphs.png");
  // Every glyph stays within its 11 x 10 box.
  for (auto [x, y] : p.Marked()) {
    if (x >= 130) continue;
    const int bx = (x - 4) % 16;
    EXPECT_TRUE(bx >= 0 && bx <= 10 && y >= 4 && y < 14) << x << "," << y;
  }
  const COLORREF navy = RGB(0, 0, 128);
  EXPECT_EQ(navy, p.At(4 + 1, 4 + 1));  // close: the X starts at (x+1, y+1)
  EXPECT_EQ(navy, p.At(16 * 2 + 4 + 1, 4 + 8));   // minimize: the two lines
  EXPECT_EQ(navy, p.At(16 * 2 + 4 + 8, 4 + 9));
  EXPECT_EQ(kWhite, p.At(16 * 2 + 4 + 9, 4 + 9));  // a line leaves its end point
  // Min to tray: a filled 5 x 5 square.
  for (int y = 6; y < 11; ++y)
    for (int x = 16 * 7 + 6; x < 16 * 7 + 11; ++x) EXPECT_EQ(navy, p.At(x, y));
  // Roll down: eight pixels wide two rows below the top, roll up six rows below.
  int down = 0, up = 0;
  for (int x = 0; x < 11; ++x) {
    down += p.At(16 * 5 + 4 + x, 4 + 2) == navy;
    up += p.At(16 * 6 + 4 + x, 4 + 6) == navy;
  }
  EXPECT_EQ(8, down);
  EXPECT_EQ(8, up);
}

TEST(GlyphTextLayout, PositionsOfEveryLayout) {
  // rect 100 x 40, glyph 16 x 16, text 30 x 10, spacing 4.
  struct Case {
    int layout, margin;
    POINT glyph, text;
  };
  const Case cases[] = {
      {0, 5, {5, 12}, {25, 15}},  {0, -1, {25, 12}, {45, 15}}, {1, 5, {79, 12}, {45, 15}},
      {1, -1, {59, 12}, {25, 15}}, {2, 5, {42, 5}, {35, 25}},   {2, -1, {42, 5}, {35, 25}},
      {3, 5, {42, 19}, {35, 5}},   {3, -1, {42, 19}, {35, 5}},
  };
  for (const Case& c : cases) {
    POINT g{-99, -99}, t{-99, -99};
    CalcGlyphTextLayout(c.layout, RECT{0, 0, 100, 40}, 16, 16, 30, 10, 4, c.margin, g, t);
    EXPECT_EQ(c.glyph.x, g.x) << c.layout << "/" << c.margin;
    EXPECT_EQ(c.glyph.y, g.y) << c.layout << "/" << c.margin;
    EXPECT_EQ(c.text.x, t.x) << c.layout << "/" << c.margin;
    EXPECT_EQ(c.text.y, t.y) << c.layout << "/" << c.margin;
  }
  // Another layout leaves the outputs alone.
  POINT g{-99, -98}, t{-97, -96};
  CalcGlyphTextLayout(7, RECT{0, 0, 100, 40}, 16, 16, 30, 10, 4, 5, g, t);
  EXPECT_EQ(-99, g.x);
  EXPECT_EQ(-96, t.y);
  // Without a glyph the spacing counts for nothing.
  CalcGlyphTextLayout(0, RECT{0, 0, 100, 40}, 0, 0, 30, 10, 4, 5, g, t);
  EXPECT_EQ(5, t.x);
}

TEST(GlyphAndText, ColourMarkerFillsTheFaceWithoutGlyphOrCaption) {
  for (bool down : {false, true}) {
    Paper p(30, 20);
    DrawImageAndText(&p.canvas, RECT{0, 0, 30, 20}, -1, 4, 0, L"", -1, nullptr, down, true, true, clRed);
    std::set<std::pair<int, int>> expected;
    for (int y = down ? 5 : 4; y < (down ? 17 : 16); ++y)
      for (int x = 4; x < 28; ++x) expected.insert({x, y});
    EXPECT_EQ(expected, p.Marked()) << down;
  }
}

TEST(GlyphAndText, StripFrameIsDrawnTransparentWithMarkerUnderIt) {
  // A strip of three 8 x 8 frames: white background, frame i a coloured block.
  auto strip = test::MakePicture(24, 8, [](int x, int y) -> TColor {
    if (y == 7 || x % 8 == 0) return clWhite;  // the bottom-left pixel: transparent
    return x < 8 ? clRed : x < 16 ? clLime : clBlue;
  });
  Paper p(40, 24);
  p.canvas.Brush()->SetColor(clYellow);
  p.canvas.FillRect(RECT{0, 0, 40, 24});
  DrawGlyphAndText(&p.canvas, RECT{0, 0, 40, 24}, -1, 0, 0, L"", strip.get(), 3, 2, false, true, clBlack);
  // Centred: glyph at (16, 8); frame 2 is lime, its white pixels show the yellow.
  EXPECT_EQ(RGB(0, 255, 0), p.At(18, 9));
  EXPECT_EQ(RGB(255, 255, 0), p.At(16, 9));
  // Marker rows under the glyph: y = 8 + 8 - 2 .. 8 + 8, from x 16 to 16 + the whole strip.
  EXPECT_EQ(kBlack, p.At(20, 14));
  EXPECT_EQ(kBlack, p.At(30, 16));
  p.Save("skin_glyph_and_text.png");
  // An empty strip and no caption draw nothing.
  Paper q(20, 20);
  TBitmap empty;
  DrawGlyphAndText(&q.canvas, RECT{0, 0, 20, 20}, -1, 0, 0, L"", &empty, 3, 1, false, false, clBlack);
  EXPECT_TRUE(q.Marked().empty());
}

TEST(WideText, EllipsisFitsOrLeavesOnlyTheDots) {
  Paper p(10, 10);
  EXPECT_EQ(L"...", FitWideTextWithEllipsis(&p.canvas, L"Voorbeeld", 1));
  EXPECT_EQ(L"Kort", FitWideTextWithEllipsis(&p.canvas, L"Kort", 1000));
  const int full = WideTextWidth(&p.canvas, L"Voorbeeldtekst");
  const WideString cut = FitWideTextWithEllipsis(&p.canvas, L"Voorbeeldtekst", full - 1);
  ASSERT_GE(cut.size(), 3u);
  EXPECT_EQ(L"...", cut.substr(cut.size() - 3));
  EXPECT_LE(WideTextWidth(&p.canvas, cut), full - 1);
  EXPECT_GT(WideTextHeight(&p.canvas, L"Ag"), 0);
}

// ---- Parent background --------------------------------------------------------------

class TBackPanel : public TCustomControl {
 public:
  using TCustomControl::TCustomControl;

 protected:
  void Paint() override {
    Canvas()->Brush()->SetColor(clBlue);
    Canvas()->FillRect(RECT{10, 10, 20, 20});
  }
};

class TSolidGraphic : public TGraphicControl {
 public:
  TSolidGraphic(TComponent* owner, TColor c) : TGraphicControl(owner), color(c) {}
  TColor color;
  unsigned stateWhilePainting = 0;

 protected:
  void Paint() override {
    stateWhilePainting = ControlState();
    Canvas()->Brush()->SetColor(color);
    Canvas()->FillRect(RECT{0, 0, Width(), Height()});
  }
};

class TRedTabs : public TskTabSheetBackgroundHook {
 public:
  TWinControl* tabs = nullptr;
  bool IsSkinTabControl(TWinControl* parent) override { return parent == tabs; }
  void DrawTabSheetBackground(TWinControl*, HDC dc) override {
    HBRUSH b = CreateSolidBrush(RGB(255, 0, 0));
    RECT r{0, 0, 100, 100};
    FillRect(dc, &r, b);
    DeleteObject(b);
  }
};

class ParentBackground : public ::testing::Test {
 protected:
  void SetUp() override {
    InitForms();
    form = new TForm(nullptr);
    form->SetBounds(0, 0, 200, 200);
    panel = new TBackPanel(form);
    panel->SetParent(form);
    panel->SetBounds(0, 0, 100, 60);
    panel->SetColor(clYellow);
    below = new TSolidGraphic(form, clLime);
    below->SetParent(panel);
    below->SetBounds(30, 0, 10, 10);
    control = new TSolidGraphic(form, clBlack);
    control->SetParent(panel);
    control->SetBounds(5, 5, 40, 20);
    above = new TSolidGraphic(form, clFuchsia);
    above->SetParent(panel);
    above->SetBounds(40, 5, 10, 10);
    form->HandleNeeded();
  }
  void TearDown() override {
    SetTabSheetBackgroundHook(nullptr);
    delete form;
  }
  TForm* form = nullptr;
  TBackPanel* panel = nullptr;
  TSolidGraphic *below = nullptr, *control = nullptr, *above = nullptr;
};

TEST_F(ParentBackground, PaintsTheParentAndTheGraphicControlsBelow) {
  Paper p(40, 20);
  PaintParentBackground(control, &p.canvas);
  p.Save("skin_parent_background.png");
  EXPECT_EQ(RGB(255, 255, 0), p.At(1, 1));     // the parent's erase colour
  EXPECT_EQ(RGB(0, 0, 255), p.At(7, 7));       // the parent's own painting at (12, 12)
  EXPECT_EQ(RGB(0, 255, 0), p.At(26, 1));      // the control below, at (31, 6)
  EXPECT_EQ(RGB(255, 255, 0), p.At(36, 1));    // not the control above it
  EXPECT_NE(0u, below->stateWhilePainting & csPaintCopy);
  EXPECT_EQ(0u, below->ControlState() & csPaintCopy);
  EXPECT_EQ(0u, panel->ControlState() & csPaintCopy);
}

TEST_F(ParentBackground, SkinnedTabControlsPaintThroughTheHook) {
  TRedTabs hook;
  hook.tabs = panel;
  SetTabSheetBackgroundHook(&hook);
  Paper p(40, 20);
  PaintParentBackground(control, &p.canvas);
  EXPECT_EQ(RGB(255, 0, 0), p.At(1, 1));
  EXPECT_EQ(RGB(255, 0, 0), p.At(7, 7));  // the hook replaces the parent's painting
  EXPECT_EQ(RGB(0, 255, 0), p.At(26, 1));
  // Without a parent nothing happens.
  TSolidGraphic orphan(nullptr, clBlack);
  Paper q(10, 10);
  PaintParentBackground(&orphan, &q.canvas);
  PaintParentBackground(nullptr, &q.canvas);
  EXPECT_TRUE(q.Marked().empty());
}

}  // namespace
}  // namespace kelnor
