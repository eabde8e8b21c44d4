// The drawing primitives and the skin painters, checked pixel by pixel in
// a 32-bit DIB.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <memory>

#include "framework/base/Seams.h"
#include "skinned_toolbar/SbBuiltinSkins.h"
#include "skinned_toolbar/SbDrawing.h"
#include "skinned_toolbar/SbSkinPaint.h"
#include "tests/common/FakeWindowsVersion.h"
#include "tests/common/TestDib.h"

using namespace kelnor;
using kelnor::test::TestDib;

namespace {

// A pixel that still has this value counts as not painted, so the tests can tell left-out sides
// and cut corners from drawn ones. It reads the same in RGB and BGR order.
constexpr TColor kBack = 0x00FFFFFF;

// A white DIB with a canvas on it.
class Surface {
 public:
  // The canvas draws through the DIB's own DC, so whatever a painter does with Canvas() ends up in
  // the pixels that At reads back. The white fill gives the tests a known start.
  Surface(int w, int h) : dib_(w, h) {
    canvas_.SetHandle(dib_.Dc());
    FillRectColor(&canvas_, RECT{0, 0, w, h}, kBack);
  }
  // Members go in reverse order, canvas_ before dib_, and this body runs before both. The canvas
  // thus lets go of the DC while the DIB that owns it still exists.
  ~Surface() { canvas_.SetHandle(nullptr); }
  TCanvas* Canvas() { return &canvas_; }
  TColor At(int x, int y) {
    // GDI may hold drawing calls back in a batch. Without the flush a pixel could be read from the
    // DIB before the drawing has reached it.
    GdiFlush();
    return static_cast<TColor>(dib_.At(x, y));
  }

 private:
  TestDib dib_;
  TCanvas canvas_;
};

// Compares channel by channel, because gradient steps are rounded and seldom land on an exact
// value. With the default tolerance 0x0000FD is near 0x0000FF (red differs by 2), but 0x0000FC is
// not.
bool Near(TColor a, TColor b, int tolerance = 2) {
  return std::abs(GetRValue(a) - GetRValue(b)) <= tolerance && std::abs(GetGValue(a) - GetGValue(b)) <= tolerance &&
         std::abs(GetBValue(a) - GetBValue(b)) <= tolerance;
}

// A skin of its own, made current for the test.
class SkinPaintTest : public ::testing::Test {
 protected:
  // The pixel colours written out in the tests below are Leopard's, so a test that needs another
  // look has to switch by itself.
  void SetUp() override { GetSkinManager()->SelectSkin("Leopard"); }
  // The skin manager is shared by the whole program; a skin left selected here would change what
  // later tests paint.
  void TearDown() override { GetSkinManager()->ResetToDefaultSkin(); }
  // Asks for the current skin on each call, so after a test has changed the skin it gives the new
  // one. A pointer kept from before the change does not follow.
  TSbSkinOptions* Skin() { return CurrentSkin(); }
};

TEST(SkinColours, MixingLighteningAndColourText) {
  struct Mix {
    TColor a, b;
    int weight;
    TColor expected;
  };
  // The weight belongs to the first colour. Below 100 it is per cent, from 100 on per mille, which
  // is why 99 gives almost white and 100 almost black. The last row per channel: 25% of 0x10 plus
  // 75% of 0x30 is 4 + 36 = 40, or 0x28.
  const Mix mixes[] = {
      {clWhite, clBlack, 50, 0x808080},   // (50 * 255 + 50) div 100 = 128
      {clWhite, clBlack, 500, 0x808080},  // per mille
      {clWhite, clBlack, 100, 0x1A1A1A},  // 100 is 10 per cent
      {clWhite, clBlack, 99, 0xFCFCFC},
      {clRed, clBlue, 0, clBlue},
      {clRed, clBlue, 1000, clRed},
      {0x102030, 0x302010, 25, 0x282018},
  };
  for (const Mix& m : mixes) EXPECT_EQ(MixColors(m.a, m.b, m.weight), m.expected) << m.weight;
  // A system colour is resolved first.
  const COLORREF face = GetSysColor(COLOR_BTNFACE);
  // A colour mixed with itself stays the same, so this shows just the resolving: the result is the
  // RGB value behind clBtnFace, not the system colour constant.
  EXPECT_EQ(MixColors(clBtnFace, clBtnFace, 30), static_cast<TColor>(face));
  // White has no room left: 255 + 24 is held at 255 in all three channels instead of running over
  // into the next byte.
  EXPECT_EQ(LightenColor(clWhite, 24), clWhite);
  EXPECT_EQ(LightenColor(clBtnFace, -32),
            RGBClamped(GetRValue(face) - 32, GetGValue(face) - 32, GetBValue(face) - 32));
  // A channel below 0 becomes 0 and one above 255 becomes 255, so -5, 300, 7 gives 0, 255, 7.
  EXPECT_EQ(RGBClamped(-5, 300, 7), static_cast<TColor>(RGB(0, 255, 7)));
  int r, g, b;
  // A TColor holds blue in the high byte and red in the low one, so 0x123456 has red 0x56 and blue
  // 0x12.
  GetRGB(static_cast<TColor>(0x123456), r, g, b);
  EXPECT_EQ(r, 0x56);
  EXPECT_EQ(b, 0x12);

  EXPECT_EQ(ColorToHTML(clRed), "#FF0000");
  // HTML writes red first, so the bytes come out in reverse: AB CD EF becomes EF CD AB.
  EXPECT_EQ(ColorToHTML(static_cast<TColor>(0xABCDEF)), "#EFCDAB");
  // The second argument picks the notation. 0 gives the name, or $ and eight hex digits for a
  // colour without one; 1 gives HTML even for a named colour; 2 gives the name, or HTML when there
  // is none.
  EXPECT_EQ(ColorToStyledText(clRed, 0), "clRed");
  EXPECT_EQ(ColorToStyledText(clRed, 1), "#FF0000");
  EXPECT_EQ(ColorToStyledText(clRed, 2), "clRed");
  EXPECT_EQ(ColorToStyledText(static_cast<TColor>(0x123456), 0), "$00123456");
  EXPECT_EQ(ColorToStyledText(static_cast<TColor>(0x123456), 2), "#563412");
  EXPECT_EQ(ColorToStyledText(clMenuBar, 0), "clMenuBar");
  EXPECT_EQ(SkinColorToString(clSilver), "clSilver");  // the first name of C0C0C0
}

TEST(SkinRectangles, Centring) {
  // The rectangle is 21 by 20, so one direction has an odd remainder to divide. For 5 by 4 the
  // left is 10 + (21 - 5) / 2 = 18 and the top 20 + (20 - 4) / 2 = 28.
  const RECT r{10, 20, 31, 40};
  EXPECT_EQ(CenterRect(r, 5, 4).left, 18);
  EXPECT_EQ(CenterRect(r, 5, 4).top, 28);
  EXPECT_EQ(CenterRect(r, 5, 4).right, 23);
  // Centring in one direction leaves the other alone: the top stays 20 while the left becomes 10 +
  // (21 - 7) / 2 = 17.
  EXPECT_EQ(CenterRectHorizontally(r, 7).top, 20);
  EXPECT_EQ(CenterRectHorizontally(r, 7).left, 17);
  EXPECT_EQ(CenterRectVertically(r, 6).left, 10);
  // The top becomes 20 + (20 - 6) / 2 = 27, and 6 more gives the bottom of 33.
  EXPECT_EQ(CenterRectVertically(r, 6).bottom, 33);
}

TEST(SkinPrimitives, TwoRingBorderCutsCornersExceptOnSquareSides) {
  Surface s(10, 8);
  // Four different colours, so that a pixel tells which ring it belongs to and whether it is on
  // the left and top or on the right and bottom.
  const TColor otl = 0x0000FF, obr = 0x00FF00, itl = 0xFF0000, ibr = 0x00FFFF;
  DrawTwoRingBorder(s.Canvas(), RECT{0, 0, 10, 8}, 2, otl, obr, itl, ibr, sqsRight);
  // The left corners are cut by two pixels; the right ones are square.
  EXPECT_EQ(s.At(0, 0), kBack);
  EXPECT_EQ(s.At(1, 0), kBack);
  EXPECT_EQ(s.At(2, 0), otl);
  EXPECT_EQ(s.At(0, 2), otl);
  EXPECT_EQ(s.At(9, 0), obr);  // square: the right side reaches the top
  EXPECT_EQ(s.At(9, 7), obr);
  EXPECT_EQ(s.At(0, 7), kBack);
  // The bottom side starts after the same cut of two pixels as the top side, but in the right and
  // bottom colour.
  EXPECT_EQ(s.At(2, 7), obr);
  // The inner ring, one pixel in.
  EXPECT_EQ(s.At(1, 3), itl);
  EXPECT_EQ(s.At(4, 1), itl);
  EXPECT_EQ(s.At(8, 4), ibr);
  EXPECT_EQ(s.At(4, 6), ibr);
  // The border fills nothing: inside the second ring the background shows.
  EXPECT_EQ(s.At(4, 4), kBack);
  // clNone leaves a side out.
  Surface t(6, 6);
  // With the corner cut at 0 and just the outer right and bottom colour given, column 5 is drawn
  // and column 0 stays white.
  DrawTwoRingBorder(t.Canvas(), RECT{0, 0, 6, 6}, 0, clNone, obr, clNone, clNone);
  EXPECT_EQ(t.At(0, 2), kBack);
  EXPECT_EQ(t.At(5, 2), obr);
}

TEST(SkinPrimitives, DotGripArrowDropMarkAndGlyphs) {
  Surface s(12, 4);
  DrawDotGrip(s.Canvas(), RECT{0, 0, 12, 4}, clBlack, clRed);
  int dots = 0, shadows = 0;
  for (int y = 0; y < 4; ++y)
    for (int x = 0; x < 12; ++x) {
      // Each comparison adds 0 or 1, so the sums are pixel counts over the whole surface, and a
      // stray dot outside the row would show up in them.
      dots += s.At(x, y) == clBlack;
      shadows += s.At(x, y) == clRed;
    }
  EXPECT_EQ(dots, 3 * 4);     // three dots of 2 x 2 in one row
  // The shadow is a 2 x 2 square moved one pixel right and down. For the dot at 4..5, 0..1 it lies
  // at 5..6, 1..2; the dot covers (5, 1), which leaves three red pixels.
  EXPECT_EQ(shadows, 3 * 3);  // each shadow shows on three pixels
  EXPECT_EQ(s.At(4, 0), clBlack);
  EXPECT_EQ(s.At(6, 2), clRed);

  Surface a(20, 20);
  DrawTriangleArrow(a.Canvas(), 10, 5, 4, false, true, clBlue);  // pointing down
  EXPECT_EQ(a.At(10, 6), clBlue);
  EXPECT_EQ(a.At(10, 3), kBack);
  // Seven pixels left of the centre at x = 10 is beyond the arrow's size of 4.
  EXPECT_EQ(a.At(3, 5), kBack);

  Surface g(8, 8);
  DrawWindowGlyph(g.Canvas(), RECT{0, 0, 8, 8}, 0, clBlack);
  // Close glyph, first row C6: pixels 0, 1, 5 and 6.
  for (int x = 0; x < 8; ++x) EXPECT_EQ(g.At(x, 0), (x == 0 || x == 1 || x == 5 || x == 6) ? clBlack : kBack) << x;
  EXPECT_EQ(g.At(3, 3), clBlack);
  EXPECT_EQ(g.At(0, 7), kBack);
  Surface none(8, 8);
  // An index without a glyph paints nothing. Glyph 0 sets pixel (0, 0), so a fallback to that one
  // would be noticed here.
  DrawWindowGlyph(none.Canvas(), RECT{0, 0, 8, 8}, 7, clBlack);
  EXPECT_EQ(none.At(0, 0), kBack);

  Surface d(10, 12);
  // DrawDropMark takes no colour argument; it draws with the pen and brush the caller has set, so
  // both must be chosen before the call.
  d.Canvas()->Pen()->SetColor(clRed);
  d.Canvas()->Brush()->SetColor(clRed);
  DrawDropMark(d.Canvas(), RECT{0, 0, 10, 12});
  EXPECT_EQ(d.At(1, 0), clRed);
  EXPECT_EQ(d.At(0, 0), kBack);
  EXPECT_EQ(d.At(5, 6), clRed);
  EXPECT_EQ(d.At(0, 6), kBack);
}

TEST(SkinPrimitives, GradientBandsMeetWhereTheLaterBandBegins) {
  // The rows checked below lie on a smooth gradient, so the test stops here when the system's
  // gradient fill cannot be used.
  ASSERT_TRUE(GradientFillAvailable());
  Surface s(4, 31);
  const TColor c1 = 0x000000, c2 = 0x0000FF, c3 = 0xFF0000, c4 = 0x00FF00;
  TSbSkinOptionEntry body;
  // The last row is 30, which puts the splits at 30 / 3 = 10 and 20. Row 10 belongs to the band
  // that starts there, so it shows c2 itself and not the first band's last step towards it.
  body.Fill(3, c1, c2, c3, c4);  // thirds: 0..10, 10..20, 20..30
  PaintSkinBody(s.Canvas(), RECT{0, 0, 4, 31}, &body, false);
  EXPECT_TRUE(Near(s.At(0, 0), c1));
  EXPECT_TRUE(Near(s.At(2, 10), c2)) << std::hex << s.At(2, 10);
  EXPECT_TRUE(Near(s.At(2, 20), c3)) << std::hex << s.At(2, 20);
  // Over a band of about ten rows one step is some 25 levels, so the wide tolerance lets the last
  // row stop one step short of c4.
  EXPECT_TRUE(Near(s.At(3, 30), c4, 30)) << std::hex << s.At(3, 30);

  // Halves asked for in the vertical variant run left to right.
  Surface h(31, 4);
  // Both ends of each half have the same colour, so the halves are flat and the split is a hard
  // edge that can be checked exactly.
  body.Fill(5, c1, c1, c3, c3);
  PaintSkinBody(h.Canvas(), RECT{0, 0, 31, 4}, &body, true);
  EXPECT_EQ(h.At(14, 2), c1);
  EXPECT_EQ(h.At(15, 2), c3);  // e = 30, c = 15: the later band
  EXPECT_EQ(h.At(30, 0), c3);

  // Third-and-rest and capped split at a third, the latter at most 9.
  Surface t(2, 40);
  // A third of 40 rows is 13, but kind 9 caps the first band at 9 rows: rows 0 to 8 have the first
  // colour and row 9 begins the second.
  body.Fill(9, c1, c1, c2, c2);
  PaintSkinBody(t.Canvas(), RECT{0, 0, 2, 40}, &body, false);
  EXPECT_EQ(t.At(0, 8), c1);
  EXPECT_EQ(t.At(0, 9), c2);
  // Kind 7 has no cap, so the split is at the full third: row 12 is the last of the first colour.
  body.Fill(7, c1, c1, c2, c2);
  PaintSkinBody(t.Canvas(), RECT{0, 0, 2, 40}, &body, false);
  EXPECT_EQ(t.At(0, 12), c1);
  EXPECT_EQ(t.At(0, 13), c2);

  // A one-pixel-high body split in halves (the split offset is at least 1)
  // stays inside its rectangle.
  Surface one(4, 3);
  body.Fill(5, c1, c1, c3, c3);
  // The rectangle is row 1 alone. A split offset of at least 1 puts the second band at row 2, past
  // the bottom edge, so it must be left out and not painted over the row below.
  PaintSkinBody(one.Canvas(), RECT{0, 1, 4, 2}, &body, false);
  EXPECT_EQ(one.At(0, 1), c1);
  EXPECT_EQ(one.At(0, 2), kBack);
  EXPECT_EQ(one.At(0, 0), kBack);
}

TEST_F(SkinPaintTest, BodiesAndBordersOfACategory) {
  TSbSkinOptions* skin = Skin();
  // This is the category of the live skin, so each Fill below changes what the next
  // PaintComponentBackground draws.
  TSbSkinOptionCategory* cat = skin->Options(skncToolbar, sknsNormal);
  // An empty body and a border of type 3 paint nothing.
  cat->Borders()->Fill(3, clRed, clRed);
  Surface s(10, 10);
  // The last two flags ask for the body and for the borders, in that order. Both are on here, so
  // an untouched surface is due to the skin's settings and not to the call.
  skin->PaintComponentBackground(s.Canvas(), RECT{0, 0, 10, 10}, skncToolbar, sknsNormal, true, true);
  for (int y = 0; y < 10; ++y)
    for (int x = 0; x < 10; ++x) ASSERT_EQ(s.At(x, y), kBack);
  // With borders the body sits one pixel in; without, edge to edge.
  cat->Body()->Fill(0, clBlue);
  cat->Borders()->Fill(0, clRed, clRed);
  skin->PaintComponentBackground(s.Canvas(), RECT{0, 0, 10, 10}, skncToolbar, sknsNormal, true, true);
  EXPECT_EQ(s.At(0, 5), clRed);
  EXPECT_EQ(s.At(1, 5), clBlue);
  // A border of type 0 has square corners, so the corner pixel itself is red.
  EXPECT_EQ(s.At(9, 9), clRed);
  Surface t(10, 10);
  skin->PaintComponentBackground(t.Canvas(), RECT{0, 0, 10, 10}, skncToolbar, sknsNormal, true, false);
  EXPECT_EQ(t.At(0, 5), clBlue);
  EXPECT_EQ(t.At(9, 9), clBlue);
  // Borders only.
  Surface u(10, 10);
  skin->PaintComponentBackground(u.Canvas(), RECT{0, 0, 10, 10}, skncToolbar, sknsNormal, false, true);
  EXPECT_EQ(u.At(0, 5), clRed);
  EXPECT_EQ(u.At(5, 5), kBack);
  // The painter gives back the canvas's colours.
  EXPECT_EQ(u.Canvas()->Brush()->Color(), kBack);
}

TEST_F(SkinPaintTest, WindowFrameRingsTakeTheFourBorderColoursAndTheLastAfterwards) {
  TSbSkinOptions* skin = Skin();
  // The colours differ by one level of red, too little to see but enough to tell the rings apart
  // in an exact comparison.
  skin->NormalOptions(skncWindow)->Borders()->Fill(0, 0x000001, 0x000002, 0x000003, 0x000004);
  skin->NormalOptions(skncWindow)->Body()->Fill(0, clGreen);
  Surface s(20, 20);
  // The 6 is the width of the frame in pixels, more than the four colours the border has.
  skin->PaintWindowFrame(s.Canvas(), RECT{0, 0, 20, 20}, false, true, 6);
  // Rings 0 to 3 take one colour each, and rings 4 and 5 repeat the fourth. The row through the
  // middle keeps clear of the corners, and at x = 6 the body begins.
  const TColor rings[] = {1, 2, 3, 4, 4, 4};
  for (int i = 0; i < 6; ++i) EXPECT_EQ(s.At(i, 10), rings[i]) << i;
  EXPECT_EQ(s.At(6, 10), clGreen);
}

TEST_F(SkinPaintTest, CheckAndRadioMarks) {
  TSbSkinOptions* skin = Skin();
  Surface s(13, 13);
  // The skin may name a system colour, but a pixel holds plain RGB, so the expected value is
  // resolved first.
  const TColor text = static_cast<TColor>(ColorToRGB(skin->GetTextColor(skncCheckBox, sknsChecked)));
  skin->PaintCheckMark(s.Canvas(), RECT{0, 0, 13, 13}, true, false, false, sknsChecked);
  // The tick is placed from the centre of the box, 13 / 2 = 6; one left and two down of it gives
  // (5, 8).
  EXPECT_EQ(s.At(6 - 1, 6 + 2), text);  // on the tick
  EXPECT_EQ(s.At(0, 6), static_cast<TColor>(0xDB9D79));  // the blue border of a pushed button
  Surface g(13, 13);
  skin->PaintCheckMark(g.Canvas(), RECT{0, 0, 13, 13}, false, true, false, sknsNormal);
  // Grayed: a filled square three pixels in, on the body's second half.
  EXPECT_EQ(g.At(6, 6), static_cast<TColor>(ColorToRGB(skin->GetTextColor(skncCheckBox, sknsNormal))));
  // x = 2 is the last column before the square's inset of three, so the body still shows there.
  EXPECT_EQ(g.At(2, 6), static_cast<TColor>(0xE3E3E3));

  Surface r(13, 13);
  skin->PaintRadioMark(r.Canvas(), RECT{0, 0, 13, 13}, true, false, sknsNormal);
  EXPECT_EQ(r.At(0, 0), kBack);                 // outside the round outline
  EXPECT_EQ(r.At(0, 6), static_cast<TColor>(0xC0C0C0));  // the outline
  EXPECT_EQ(r.At(6, 6), static_cast<TColor>(ColorToRGB(skin->GetTextColor(skncRadioButton, sknsNormal))));
}

TEST_F(SkinPaintTest, TheHumanAndLeopardExtraLines) {
  Surface s(20, 10);
  Skin()->PaintComponentBackground(s.Canvas(), RECT{0, 0, 20, 10}, skncTabBackground, sknsNormal, true, true);
  // In Leopard the tab background has two extra lines on top, one in row 0 and one in row 1,
  // checked at opposite ends to show that they run the full width. (5, 5) is the plain body below.
  EXPECT_EQ(s.At(0, 0), static_cast<TColor>(0xDB9D79));
  EXPECT_EQ(s.At(19, 1), static_cast<TColor>(0xFAEDAF));
  EXPECT_EQ(s.At(5, 5), static_cast<TColor>(0xEAE4DD));

  GetSkinManager()->SelectSkin("Human");
  // The extra lines of a Human tab belong to the hot state, so the normal state is painted too as
  // the counterpart.
  for (TSbSkinStatesType st : {sknsNormal, sknsHotTrack}) {
    Surface t(20, 10);
    CurrentSkin()->PaintComponentBackground(t.Canvas(), RECT{0, 0, 20, 10}, skncTab, st, true, true);
    const bool lines = st != sknsNormal;
    // Comparing the match with lines checks both ways: the colour must be there when hot and must
    // be absent when normal. The three points go down the cut corner at the top left, from (2, 0)
    // to (0, 2).
    EXPECT_EQ(t.At(2, 0) == static_cast<TColor>(0x1E4B8F), lines);
    EXPECT_EQ(t.At(1, 1) == static_cast<TColor>(0x1975FF), lines);
    EXPECT_EQ(t.At(0, 2) == static_cast<TColor>(0x1975FF), lines);
  }
}

TEST_F(SkinPaintTest, FreePaintersChooseBySkinKind) {
  // Under a skin the button frame is the Button component of the state.
  Surface s(30, 20);
  PaintSkinnedButtonFrame(s.Canvas(), RECT{0, 0, 30, 20}, true, false, false, false, false, true);
  EXPECT_EQ(s.At(0, 10), static_cast<TColor>(0xDB9D79));
  // Row 1 lies just inside the border at the top of the body; a small tolerance allows for the
  // gradient.
  EXPECT_TRUE(Near(s.At(5, 1), static_cast<TColor>(0xFFD6B7), 4)) << std::hex << s.At(5, 1);
  // The toolbar item's split half keeps a square side.
  Surface t(30, 20);
  // The 2 makes the right side square: the border reaches the corner at (29, 0), while the left
  // corner is still cut and stays white.
  PaintToolbarItemBackground(t.Canvas(), RECT{0, 0, 30, 20}, sknsHotTrack, 2);
  EXPECT_EQ(t.At(29, 0), static_cast<TColor>(0x848484));
  EXPECT_EQ(t.At(0, 0), kBack);
  // A list item: selected paints the list item look; the font takes its
  // text colour.
  Surface l(30, 20);
  l.Canvas()->Brush()->SetColor(clWhite);
  PaintListItemBackground(l.Canvas(), RECT{0, 0, 30, 20}, true, true, true, false, false);
  EXPECT_EQ(l.At(0, 0), static_cast<TColor>(0xDB9D79));  // square corners
  // An edit frame with one ring: the inner colours as the one ring.
  Surface e(20, 10);
  PaintSkinnedEditFrame(e.Canvas(), RECT{0, 0, 20, 10}, true, true, false, false);
  EXPECT_EQ(e.At(0, 5), static_cast<TColor>(0xD0D0D0));
  // White one pixel in shows that there is no second ring.
  EXPECT_EQ(e.At(1, 5), kBack);

  // The classic look.
  GetSkinManager()->ResetToDefaultSkin();
  TSeamGuard guard;
  // With the default skin and no visual styles the painters fall back to the classic look, so the
  // colours expected from here on are the system's and not a skin's. Both settings are needed, as
  // a selected skin would be painted regardless of themes.
  Seams().ThemesActive = [] { return false; };
  Surface c(30, 20);
  PaintSkinnedButtonFrame(c.Canvas(), RECT{0, 0, 30, 20}, true, true, false, false, false, false);
  EXPECT_EQ(c.At(0, 10), static_cast<TColor>(GetSysColor(COLOR_WINDOWFRAME)));
  EXPECT_EQ(c.At(15, 10), static_cast<TColor>(GetSysColor(COLOR_BTNFACE)));
  Surface k(30, 20);
  // The classic edit frame looks sunken: shadow on the left, highlight on the right, and an inner
  // ring in the face colour.
  PaintSkinnedEditFrame(k.Canvas(), RECT{0, 0, 30, 20}, true, false, false, true);
  EXPECT_EQ(k.At(0, 10), static_cast<TColor>(GetSysColor(COLOR_BTNSHADOW)));
  EXPECT_EQ(k.At(29, 10), static_cast<TColor>(GetSysColor(COLOR_BTNHIGHLIGHT)));
  EXPECT_EQ(k.At(1, 10), static_cast<TColor>(GetSysColor(COLOR_BTNFACE)));
  Surface li(30, 20);
  PaintListItemBackground(li.Canvas(), RECT{0, 0, 30, 20}, true, false, false, false, false);
  EXPECT_EQ(li.At(5, 5), static_cast<TColor>(GetSysColor(COLOR_HIGHLIGHT)));
  // The painter sets the font as well, so that the caller can draw the caption straight away. The
  // colour is kept as the system constant and is not resolved.
  EXPECT_EQ(li.Canvas()->Font()->Color(), clHighlightText);
}

TEST_F(SkinPaintTest, MenuItemMetricsAndMargins) {
  Surface s(4, 4);
  TSbMenuItemMetrics m;
  // An image size of 0 means that none is given; the column is then at least 16 pixels plus the
  // margins.
  Skin()->GetMenuItemMetrics(s.Canvas(), 0, m);
  EXPECT_EQ(m.MarginTop, 3);
  EXPECT_EQ(m.RightGap, 5);
  TEXTMETRICA tm;
  // The height itself is not used. Measuring makes the canvas select its font into the DC, so that
  // GetTextMetricsA reads that font and not the DC's earlier one.
  s.Canvas()->TextHeight("x");
  GetTextMetricsA(s.Canvas()->Handle(), &tm);
  // The 6 is the top margin of 3 counted twice. The larger of the text height and the 16-pixel
  // image decides, so a big system font widens the column.
  EXPECT_EQ(m.ImageColumnSize, std::max<int>(tm.tmHeight + tm.tmExternalLeading + 6, 16 + 6));
  Skin()->GetMenuItemMetrics(s.Canvas(), 40, m);
  // A given size of 40 is larger than the text, which leaves 40 + 6 = 46.
  EXPECT_EQ(m.ImageColumnSize, 46);
  TSbMenuItemMargins g;
  Skin()->GetMenuItemMargins(g);
  EXPECT_EQ(g.ArrowWidth, 8);
  EXPECT_EQ(g.SplitArrowWidth, 12);

  GetSkinManager()->ResetToDefaultSkin();
  TSeamGuard guard;
  Seams().ThemesActive = [] { return false; };
  Skin()->GetMenuItemMetrics(s.Canvas(), 16, m);
  EXPECT_EQ(m.MarginLeft, 0);
  EXPECT_EQ(m.MarginTop, 2);
  EXPECT_EQ(m.RightGap, 1);
}

TEST(SkinThemedElements, ComponentsMapOntoVisualStyleParts) {
  struct Case {
    TSbSkinComponentsType component;
    // The extra flags change meaning with the component: extra1 picks the leftmost tab's element
    // for a tab, for instance, and extra3 leads to states of its own for a check box. The second
    // extra flag is passed as false for all rows.
    bool enabled, pushed, hot, checked, extra1, extra3, vista;
    const wchar_t* cls;  // null: no element
    int part, state;
  };
  // Menu elements depend on the Windows version as well: the same hot and pushed menu bar item is
  // part 8, state 3 in one row and part 3, state 1 in the next, which differ just in vista.
  const Case cases[] = {
      {skncDock, true, false, false, false, false, false, true, L"rebar", 0, 1},
      {skncPanel, false, false, false, false, false, false, true, L"button", 4, 2},
      {skncSeparator, true, false, false, false, false, false, true, L"toolbar", 5, 0},
      {skncToolbarGrip, false, false, false, false, false, false, true, L"rebar", 1, 1},
      {skncWindowTitleBar, false, false, false, false, false, false, true, L"window", 2, 2},
      {skncMenuBarItem, true, true, true, false, false, false, true, L"menu", 8, 3},
      {skncMenuBarItem, true, true, true, false, false, false, false, L"menu", 3, 1},
      {skncMenuItem, false, false, true, false, false, false, true, L"menu", 14, 4},
      {skncMenuItem, true, false, true, false, false, false, false, L"menu", 1, 2},
      {skncToolbarItem, true, false, true, true, false, false, true, L"toolbar", 1, 6},
      {skncToolbarItem, true, false, false, true, false, false, true, L"toolbar", 1, 5},
      {skncButton, true, false, false, false, true, false, true, L"button", 1, 5},
      {skncEditButton, true, false, false, true, false, false, true, L"button", 1, 3},
      {skncCheckBox, true, false, true, false, false, true, true, L"button", 3, 10},
      {skncCheckBox, false, false, false, true, false, false, true, L"button", 3, 8},
      {skncRadioButton, true, true, false, true, false, false, true, L"button", 2, 7},
      {skncTab, true, false, false, true, false, false, true, L"tab", 1, 3},
      // The first extra flag: the leftmost tab's own element, in the same states.
      {skncTab, true, false, true, false, true, false, true, L"tab", 2, 2},
      {skncTab, false, false, false, true, true, false, true, L"tab", 2, 4},
      {skncLabel, false, false, false, false, false, false, true, L"button", 3, 4},
      {skncTabBackground, true, false, false, false, false, false, true, nullptr, 0, 0},
      {skncEditFrame, true, false, false, false, false, false, true, nullptr, 0, 0},
  };
  for (const Case& c : cases) {
    TSeamGuard guard;
    // The version is copied into the lambda, so the seam does not refer back to the row. Major
    // version 6 stands for a vista row, 5 for the others.
    Seams().OSVersion = [vista = c.vista] { return kelnor::test::FakeWindowsVersion(vista ? 6 : 5); };
    TSbThemedElement e;
    const bool found = GetThemedElementDetails(c.component, c.enabled, c.pushed, c.hot, c.checked, c.extra1, false,
                                               c.extra3, e);
    const char* name = SkinComponentsIdent[c.component].Name;
    ASSERT_EQ(found, c.cls != nullptr) << name;
    // A row without a class ends here, since the element's details mean nothing when none was
    // found.
    if (!found) continue;
    // Building a string makes this a comparison of the text; two bare pointers would be compared
    // by address.
    EXPECT_EQ(std::wstring(e.ClassName), c.cls) << name;
    EXPECT_EQ(e.Part, c.part) << name;
    EXPECT_EQ(e.State, c.state) << name;
  }
}

TEST(SkinFontSettings, ApplyScalesAndChangesFireOnce) {
  TSbFontSettings f;
  int changes = 0;
  f.OnChange = [&](TObject*) { ++changes; };
  f.SetSize(150);
  // Setting the value it already has must not fire OnChange, so the count stays at 1.
  f.SetSize(150);
  EXPECT_EQ(changes, 1);
  TFont font;
  font.SetSize(8);
  f.Apply(&font);
  // The size is a percentage of the font's own: 150% of 8 is 12.
  EXPECT_EQ(font.Size(), 12);
  EXPECT_EQ(font.Color(), clNone);
  f.SetSize(125);
  font.SetSize(9);
  f.Apply(&font);
  // 125% of 9 is 11.25, which becomes 11.
  EXPECT_EQ(font.Size(), 11);
  f.SetSize(5000);
  // Sizes above 1000% are held at 1000.
  EXPECT_EQ(f.Size(), 1000);
  f.SetName("Tahoma");
  f.SetStyle(fsBold);
  f.SetColor(clRed);
  f.Apply(&font);
  EXPECT_EQ(font.Name(), "Tahoma");
  EXPECT_EQ(font.Style(), static_cast<TFontStyles>(fsBold));
  EXPECT_EQ(font.Color(), clRed);

  TSbFontSettings g;
  int gChanges = 0;
  g.OnChange = [&](TObject*) { ++gChanges; };
  g.Assign(&f);
  // Assign copies several properties but reports them as one change, so a listener reacts once to
  // the finished settings.
  EXPECT_EQ(gChanges, 1);
  EXPECT_EQ(g.Name(), "Tahoma");
  EXPECT_EQ(g.Size(), 1000);
  EXPECT_THROW(g.Assign(nullptr), EConvertError);
}

}  // namespace
