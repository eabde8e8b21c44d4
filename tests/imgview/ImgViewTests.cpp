// The image view: scale and scale modes, centring and scrolling, scroll-bar
// visibility, the size grip, update brackets, and the painted pixels.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "framework/ui/Forms.h"
#include "imaging/ImgView32.h"

using namespace kelnor;

namespace {

constexpr TColor32 kRed = 0xFFFF0000, kBlue = 0xFF0000FF;

// A w x h picture: red on the left half, blue on the right.
void FillPicture(TBitmap32& b, int w, int h) {
  b.SetDimensions(w, h);
  // Integer division puts an odd column on the blue side: for w = 51 red gets columns 0 to 24 and
  // blue 25 to 50. The shared edge w / 2 leaves no gap and no overlap, because a right side is
  // exclusive.
  b.FillRect(0, 0, w / 2, h, kRed);
  b.FillRect(w / 2, 0, w, h, kBlue);
}

// A view without a window, sized and with hidden bars unless asked.
struct ViewFixture {
  TImgView32 view;
  explicit ViewFixture(int w = 100, int h = 100, TScrollBarVisibility v = svHidden) {
    view.ScrollBars()->ApplyVisibility(v);
    view.ScrollBars()->SetSize(16);
    view.SetBounds(0, 0, w, h);
  }
  void Load(int w, int h) {
    // pic is destroyed when Load returns, so whatever is painted or measured later depends on
    // AssignBitmap having taken the picture itself and not a pointer to it.
    TBitmap32 pic;
    FillPicture(pic, w, h);
    view.AssignBitmap(&pic);
  }
};

}  // namespace

TEST(ImgView, Defaults) {
  TImgView32 view;
  EXPECT_EQ(view.Width(), 192);
  EXPECT_EQ(view.Height(), 192);
  EXPECT_EQ(view.BitmapAlign(), baCustom);
  EXPECT_TRUE(view.Centered());
  EXPECT_EQ(view.RepaintMode(), rmFull);
  EXPECT_FLOAT_EQ(view.Scale(), 1.0f);
  EXPECT_EQ(view.ScaleMode(), smScale);
  EXPECT_EQ(view.SizeGrip(), sgAuto);
  EXPECT_EQ(view.OverSize(), 0);
  EXPECT_EQ(view.ScrollBars()->Visibility(), svAlways);
  EXPECT_EQ(view.ScrollBars()->Increment(), 8);
  EXPECT_EQ(view.HScroll()->BorderStyle(), bsNone);
  EXPECT_EQ(view.VScroll()->Kind(), sbVertical);
  EXPECT_TRUE(view.VScroll()->Centered());
  EXPECT_FALSE(view.RepaintOptimizer()->Enabled());
  ASSERT_EQ(view.PaintStages()->Count(), 5);
  const uint32_t kinds[] = {PST_CLEAR_BACKGND, PST_CONTROL_FRAME, PST_DRAW_BITMAP, PST_BITMAP_FRAME, PST_DRAW_LAYERS};
  const bool runTime[] = {true, false, true, false, true};
  for (int i = 0; i < 5; ++i) {
    EXPECT_EQ(view.PaintStages()->Items(i)->Stage, kinds[i]);
    EXPECT_EQ(view.PaintStages()->Items(i)->RunTime, runTime[i]);
    EXPECT_TRUE(view.PaintStages()->Items(i)->DsgnTime);
  }
  EXPECT_EQ(view.PaintStages()->Items(4)->Parameter, 0x80000000u);
}

TEST(ImgView, ApplyScaleClampsAndIgnoresTheSameValue) {
  ViewFixture f;
  int changes = 0;
  f.view.OnScaleChange = [&](TObject*) { ++changes; };
  struct Case {
    float in, out;
  } cases[] = {{2.5f, 2.5f}, {0.0f, 0.001f}, {-3.0f, 0.001f}, {0.0005f, 0.001f},
               {std::numeric_limits<float>::quiet_NaN(), 0.001f}, {0.001f, 0.001f}, {1.0f, 1.0f}};
  // One view takes the cases in turn, starting from the default scale of 1, so the count of
  // changes depends on their order. NaN compares false with every number: a plain test for less
  // than 0.001 would let it through, yet the result has to be the lower limit.
  for (const Case& c : cases) {
    f.view.ApplyScale(c.in);
    EXPECT_FLOAT_EQ(f.view.Scale(), c.out) << c.in;
    EXPECT_FLOAT_EQ(f.view.ScaleY(), c.out);
  }
  EXPECT_EQ(changes, 3);  // 2.5, 0.001, 1.0: the clamped repeats change nothing
  f.view.ApplyScale(1.0f);
  EXPECT_EQ(changes, 3);
}

// The expected sizes follow from a 100 x 100 view. smResize scales by the smaller ratio: 30 x 10
// gets min(3.33, 10), so 100 x 33. smOptimal fits the same way once the picture is too large.
// smOptimalScaled applies the scale first: 50 x 30 at 1.5 fits as 75 x 45, but at 3 it would be
// 150 x 90 and is fitted back to 100 x 60.
TEST(ImgView, BitmapSizePerScaleMode) {
  struct Case {
    TScaleMode mode;
    float scale;
    int picW, picH;
    TPoint expected;
  } cases[] = {
      {smNormal, 1, 200, 100, {200, 100}},
      {smStretch, 1, 200, 100, {100, 100}},
      {smResize, 1, 200, 100, {100, 50}},
      {smResize, 1, 100, 200, {50, 100}},
      {smResize, 1, 30, 10, {100, 33}},  // grows small pictures too
      {smScale, 0.5f, 200, 100, {100, 50}},
      {smScale, 1.5f, 3, 5, {4, 8}},     // 4.5 and 7.5 round to even
      {smOptimal, 1, 50, 30, {50, 30}},  // small: natural size
      {smOptimal, 1, 200, 100, {100, 50}},
      {smOptimalScaled, 1.5f, 50, 30, {75, 45}},
      {smOptimalScaled, 3, 50, 30, {100, 60}},
  };
  for (const Case& c : cases) {
    ViewFixture f;
    f.view.ApplyScale(c.scale);
    f.view.SetScaleMode(c.mode);
    f.Load(c.picW, c.picH);
    const TPoint s = f.view.GetBitmapSize();
    EXPECT_EQ(s.X, c.expected.X) << int(c.mode) << " " << c.picW << "x" << c.picH;
    EXPECT_EQ(s.Y, c.expected.Y) << int(c.mode) << " " << c.picW << "x" << c.picH;
  }
  // The default mode at scale 1 would give 20 x 20. A view with a width of 0 reports 0 for both
  // sides, although its height is 100, so callers must expect an empty size even with a picture
  // loaded.
  ViewFixture zero(0, 100);
  zero.Load(20, 20);
  EXPECT_EQ(zero.view.GetBitmapSize().X, 0);
  EXPECT_EQ(zero.view.GetBitmapSize().Y, 0);
}

// 200 x 100 is fitted as 100 x 50, which leaves 50 rows, 25 above and 25 below. BitmapToControl
// applies that scale and then the offset: (100, 50) goes to (100 x 0.5 + 0, 50 x 0.5 + 25) = (50,
// 50).
TEST(ImgView, FittedPictureIsCentred) {
  ViewFixture f;
  f.view.SetScaleMode(smResize);
  f.Load(200, 100);
  EXPECT_FLOAT_EQ(f.view.OffsetHorz(), 0);
  EXPECT_FLOAT_EQ(f.view.OffsetVert(), 25);
  EXPECT_EQ(f.view.GetBitmapRect(), (TRect{0, 25, 100, 75}));
  const TPoint p = f.view.BitmapToControl(TPoint{100, 50});
  EXPECT_EQ(p.X, 50);
  EXPECT_EQ(p.Y, 50);
}

TEST(ImgView, NarrowPicturesCentreExactlyWideOnesFollowTheBar) {
  ViewFixture f;
  f.view.SetScaleMode(smNormal);
  f.Load(51, 40);  // odd difference: half a pixel
  EXPECT_FLOAT_EQ(f.view.OffsetHorz(), 24.5f);
  EXPECT_FLOAT_EQ(f.view.OffsetVert(), 30);
  EXPECT_EQ(f.view.GetBitmapRect().Left, 24);  // rounded to even

  ViewFixture g;
  g.view.SetOverSize(10);
  g.view.ApplyScale(2);
  g.Load(200, 100);  // 400 x 200 shown in 100 x 100
  const int h = 20;  // OverSize x Scale
  EXPECT_EQ(g.view.HScroll()->Range(), 400 + 2 * h);
  // The margin is given in bitmap pixels and scaled with the picture. The range is 440 and the
  // view shows 100, so the centred bar stands at (440 - 100) / 2 = 170, and the picture's left
  // edge lies at 20 - 170 = -150.
  EXPECT_FLOAT_EQ(g.view.HScroll()->Position(), 100 * 2 - 50 + h);
  EXPECT_FLOAT_EQ(g.view.OffsetHorz(), h - g.view.HScroll()->Position());
  EXPECT_FLOAT_EQ(g.view.OffsetVert(), h - g.view.VScroll()->Position());
}

TEST(ImgView, ZoomKeepsTheCentreOfTheView) {
  ViewFixture f;
  f.view.SetScaleMode(smScale);
  f.Load(400, 400);
  f.view.ScrollToCenter(100, 300);
  // Half the view is taken off the requested point: 100 - 50 = 50 and 300 - 50 = 250. After the
  // zoom to 2 the bars have to stand at 200 - 50 = 150 and 600 - 50 = 550 to keep that point in
  // the middle.
  EXPECT_FLOAT_EQ(f.view.HScroll()->Position(), 50);
  EXPECT_FLOAT_EQ(f.view.VScroll()->Position(), 250);
  f.view.ApplyScale(2);
  // The middle of the view still shows bitmap point (100, 300).
  EXPECT_FLOAT_EQ((f.view.HScroll()->Position() + 50) / 2, 100);
  EXPECT_FLOAT_EQ((f.view.VScroll()->Position() + 50) / 2, 300);
  EXPECT_FLOAT_EQ(f.view.OffsetHorz(), -f.view.HScroll()->Position());
  // 400 x 0.1 = 40 pixels, so the bars no longer decide the offset: (100 - 40) / 2 = 30 on both
  // axes.
  f.view.ApplyScale(0.1f);  // smaller than the view: centred exactly
  EXPECT_FLOAT_EQ(f.view.OffsetHorz(), 30);
  EXPECT_FLOAT_EQ(f.view.OffsetVert(), 30);
}

TEST(ImgView, ScrollBarVisibility) {
  struct Case {
    TScrollBarVisibility v;
    int picW, picH;
    bool visible;
  } cases[] = {
      {svAlways, 10, 10, true},   {svHidden, 500, 500, false}, {svAuto, 50, 50, false},
      {svAuto, 500, 50, true},    {svAuto, 50, 500, true},
  };
  // With svAuto one overflowing side is enough to show both bars, as the 500 x 50 and 50 x 500
  // cases expect.
  for (const Case& c : cases) {
    ViewFixture f(100, 100, c.v);
    f.view.SetScaleMode(smNormal);
    f.Load(c.picW, c.picH);
    EXPECT_EQ(f.view.ScrollBarsVisible(), c.visible) << int(c.v) << " " << c.picW << "x" << c.picH;
    EXPECT_EQ(f.view.HScroll()->Visible(), c.visible);
    EXPECT_EQ(f.view.VScroll()->Visible(), c.visible);
    const int s = c.visible ? 16 : 0;
    EXPECT_EQ(f.view.ViewportRect(), (TRect{0, 0, 100 - s, 100 - s}));
    EXPECT_EQ(f.view.HScroll()->BoundsRect().top, 100 - s);
    EXPECT_EQ(f.view.VScroll()->BoundsRect().left, 100 - s);
  }
  // Switching visibility lays the view out again.
  ViewFixture g(100, 100, svHidden);
  g.Load(500, 500);
  g.view.ScrollBars()->ApplyVisibility(svAuto);
  EXPECT_TRUE(g.view.HScroll()->Visible());
  EXPECT_EQ(g.view.ViewportRect(), (TRect{0, 0, 84, 84}));
  EXPECT_EQ(g.view.Buffer()->Width(), 100);  // the buffer does not shrink for 16 pixels
}

TEST(ImgView, AssigningNullEmptiesTheView) {
  ViewFixture f;
  f.Load(30, 30);
  f.view.AssignBitmap(nullptr);
  EXPECT_TRUE(f.view.Bitmap()->Empty());
  EXPECT_EQ(f.view.Bitmap()->Width(), 0);
  EXPECT_EQ(f.view.GetBitmapRect(), (TRect{}));
  TBitmap32 out;
  out.SetDimensions(100, 100);
  // The red fill makes an unpainted pixel stand out: with no picture, PaintTo still has to cover
  // the target with the view's colour, checked at two opposite corners.
  out.Clear(kRed);
  f.view.SetColor(clWhite);
  f.view.PaintTo(&out, TRect{0, 0, 100, 100});
  EXPECT_EQ(out.GetPixel(0, 0), 0xFFFFFFFFu);
  EXPECT_EQ(out.GetPixel(99, 99), 0xFFFFFFFFu);
}

TEST(ImgView, UpdateBracketsAndChange) {
  ViewFixture f;
  int changes = 0;
  f.view.OnChange = [&](TObject*) { ++changes; };
  f.view.BeginUpdate();
  f.view.SetBitmapAlign(baCenter);
  EXPECT_EQ(changes, 0);
  f.view.EndUpdate();
  f.view.Changed();
  EXPECT_EQ(changes, 1);
  try {
    f.view.EndUpdate();
    FAIL() << "unpaired EndUpdate accepted";
  } catch (const EAssertionFailed& e) {
    EXPECT_EQ(e.Message(), "Unpaired EndUpdate call");
  }
  // The failed call has already lowered the counter when it raises, so the view is left at -1 and
  // would need a BeginUpdate to be balanced again.
  EXPECT_EQ(f.view.UpdateCount(), -1);
}

TEST(ImgView, SizeGripOnlyWithAClientAlignedChain) {
  TForm form(nullptr);
  auto* panel = new TCustomControl(&form);
  panel->SetParent(&form);
  auto* view = new TImgView32(&form);
  view->SetParent(panel);
  view->SetAlign(alClient);
  panel->SetAlign(alClient);
  EXPECT_TRUE(view->IsSizeGripVisible());
  // sgAuto depends on the controls between the view and the form as well: the view itself is still
  // alClient, but the panel above it no longer is, and that hides the grip.
  panel->SetAlign(alTop);
  EXPECT_FALSE(view->IsSizeGripVisible());
  view->SetSizeGrip(sgAlways);
  EXPECT_TRUE(view->IsSizeGripVisible());
  view->SetSizeGrip(sgNone);
  panel->SetAlign(alClient);
  EXPECT_FALSE(view->IsSizeGripVisible());
  view->SetSizeGrip(sgAuto);
  view->SetParent(nullptr);  // no form up the chain
  EXPECT_FALSE(view->IsSizeGripVisible());
}

namespace {
class TStripeLayer : public TCustomLayer {
 public:
  explicit TStripeLayer(TLayerCollection* c) : TCustomLayer(c) {}
  void Paint(TBitmap32* buffer) override { buffer->FillRectS(TRect{0, 0, 100, 2}, 0xFF00FF00); }
};
}  // namespace

TEST(ImgView, LayersPaintAndGetTheMouseFirst) {
  ViewFixture f;
  f.view.SetScaleMode(smResize);
  f.Load(200, 100);
  auto* layer = f.view.Layers()->Add<TStripeLayer>();
  layer->SetLayerOptions(LOB_VISIBLE | LOB_MOUSE_EVENTS);
  TCustomLayer* seen = nullptr;
  int downs = 0;
  f.view.OnMouseDown = [&](TObject*, TMouseButton, TShiftState, int, int, TCustomLayer* l) {
    seen = l;
    ++downs;
  };
  f.view.MouseDown(mbRight, 0, 10, 10);
  EXPECT_EQ(seen, layer);
  EXPECT_EQ(downs, 1);
  f.view.MouseUp(mbRight, 0, 10, 10);
  float sx = 0, sy = 0;
  f.view.Layers()->GetViewportScale(sx, sy);
  EXPECT_FLOAT_EQ(sx, 0.5f);
  float dx = 0, dy = 0;
  f.view.Layers()->GetViewportShift(dx, dy);
  EXPECT_FLOAT_EQ(dy, 25);

  TBitmap32 out;
  out.SetDimensions(100, 100);
  // The target is the fitted rectangle, yet the stripe is looked for at row 1, above it: the
  // background and the layers are painted outside the picture's target too.
  f.view.PaintTo(&out, TRect{0, 25, 100, 75});
  EXPECT_EQ(out.GetPixel(50, 1), 0xFF00FF00u);  // the layer over the background
  EXPECT_EQ(out.GetPixel(20, 50), kRed);
  EXPECT_EQ(out.GetPixel(80, 50), kBlue);
}

TEST(ImgView, OptimizerModeRepaintsOnlyTheChangedArea) {
  TForm form(nullptr);
  form.SetBounds(0, 0, 300, 300);
  auto* view = new TImgView32(&form);
  view->SetParent(&form);
  view->ScrollBars()->ApplyVisibility(svHidden);
  view->SetBounds(0, 0, 100, 100);
  view->SetScaleMode(smNormal);
  TBitmap32 pic;
  FillPicture(pic, 100, 100);
  view->AssignBitmap(&pic);
  view->SetRepaintMode(rmOptimizer);
  EXPECT_TRUE(view->RepaintOptimizer()->Enabled());

  // Until the first full paint, changes give no rectangles of their own.
  view->Bitmap()->FillRectS(TRect{10, 10, 12, 12}, 0xFF00FF00);
  EXPECT_FALSE(view->InvalidRectsAvailable());
  TBitmap32 dib;
  dib.SetDimensions(100, 100);
  view->PaintTo(dib.DC(), 0, 0);  // the first paint is a full one
  EXPECT_EQ(view->InvalidRects()->Count(), 0);
  EXPECT_FALSE(view->InvalidRectsAvailable());  // nothing changed since

  view->Bitmap()->FillRectS(TRect{40, 40, 42, 42}, 0xFF00FF00);
  EXPECT_TRUE(view->RepaintOptimizer()->UpdatesAvailable());
  ASSERT_TRUE(view->InvalidRectsAvailable());
  ASSERT_EQ(view->InvalidRects()->Count(), 1);
  const TRect r = *view->InvalidRects()->Items(0);
  // The reported rectangle may be somewhat larger than the change but must stay under 32 pixels
  // wide, the side of a micro tile. Rounding to whole tiles or a full repaint would fail here.
  EXPECT_LE(r.Left, 40);
  EXPECT_GE(r.Right, 42);
  EXPECT_LT(r.Right - r.Left, 32);
  view->PaintTo(dib.DC(), 0, 0);
  // GDI may hold drawing calls in a batch, so it has to be flushed before the DIB's bits are read
  // directly.
  GdiFlush();
  EXPECT_EQ(dib.GetPixel(41, 41) & 0x00FFFFFF, 0x00FF00u);
  view->SetRepaintMode(rmFull);
  EXPECT_FALSE(view->RepaintOptimizer()->Enabled());
}

// Under the display: the view on a hidden form paints itself into a DIB.
TEST(ImgView, PaintsTheFittedPictureCentredOnTheBackground) {
  TForm form(nullptr);
  form.SetBounds(0, 0, 300, 300);
  auto* view = new TImgView32(&form);
  view->SetParent(&form);
  view->ScrollBars()->ApplyVisibility(svHidden);
  view->SetColor(clWhite);
  view->SetBounds(0, 0, 100, 100);
  view->SetScaleMode(smResize);
  TBitmap32 pic;
  FillPicture(pic, 200, 100);
  view->AssignBitmap(&pic);

  TBitmap32 dib;
  dib.SetDimensions(100, 100);
  // A colour found neither in the picture nor in the background, so a pixel the view leaves
  // untouched fails the checks.
  dib.Clear(0xFF123456);
  view->PaintTo(dib.DC(), 0, 0);
  GdiFlush();
  auto rgb = [&](int x, int y) { return dib.GetPixel(x, y) & 0x00FFFFFF; };
  for (int x : {0, 49, 50, 99}) {
    EXPECT_EQ(rgb(x, 0), 0xFFFFFFu) << x;
    EXPECT_EQ(rgb(x, 24), 0xFFFFFFu) << x;
    EXPECT_EQ(rgb(x, 75), 0xFFFFFFu) << x;
    EXPECT_EQ(rgb(x, 99), 0xFFFFFFu) << x;
  }
  // Rows 25 and 74 are the first and last of the fitted picture, next to the background rows 24
  // and 75. Columns 49 and 50 meet at the colour border and must stay pure, so scaling by 0.5 may
  // not blend across it.
  for (int y : {25, 50, 74}) {
    EXPECT_EQ(rgb(0, y), 0xFF0000u) << y;
    EXPECT_EQ(rgb(49, y), 0xFF0000u) << y;
    EXPECT_EQ(rgb(50, y), 0x0000FFu) << y;
    EXPECT_EQ(rgb(99, y), 0x0000FFu) << y;
  }

  // Emptied, the view shows only its colour.
  view->AssignBitmap(nullptr);
  view->PaintTo(dib.DC(), 0, 0);
  GdiFlush();
  EXPECT_EQ(rgb(50, 50), 0xFFFFFFu);
}
