// Layer windows and their fade (window state, not pixels: layered windows
// do not show on the test display), version tests, monitor work areas,
// PNG pictures as skin bitmaps, glow and reflected text.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "framework/base/Seams.h"
#include "framework/ui/Forms.h"
#include "skin/data/SPUtils.h"
#include "tests/common/FakeWindowsVersion.h"
#include "tests/common/SkinFixture.h"
#include "tests/common/TempTree.h"

namespace kelnor {
namespace {

// Runs the version tests against a table of faked versions. The XP test is not a plain comparison:
// 5.1 and 6.0 pass, 5.2 does not. The Windows 7 test holds for 6.1 alone, so 6.2 and 10.0 still
// count as Vista or later but not as 7.
TEST(SkinVersions, TestsOfTheVersionWord) {
  struct Case {
    DWORD major, minor;
    bool w2000, xp, vista, seven;
  };
  const Case cases[] = {
      {4, 0, false, false, false, false}, {5, 0, true, false, false, false}, {5, 1, true, true, false, false},
      {5, 2, true, false, false, false},  {6, 0, true, true, true, false},   {6, 1, true, true, true, true},
      {6, 2, true, true, true, false},    {10, 0, true, true, true, false},
  };
  for (const Case& c : cases) {
    TSeamGuard guard;
    // The lambda holds c by reference, so it must not stay installed past this pass of the loop;
    // the guard has the same scope.
    Seams().OSVersion = [&] { return test::FakeWindowsVersion(c.major, c.minor); };
    int major = 0, minor = 0;
    SkinWindowsVersion(major, minor);
    EXPECT_EQ(static_cast<int>(c.major), major);
    EXPECT_EQ(static_cast<int>(c.minor), minor);
    EXPECT_EQ(c.w2000, IsWindows2000OrLater()) << c.major << "." << c.minor;
    EXPECT_EQ(c.xp, SkinIsWindowsXPOrLater()) << c.major << "." << c.minor;
    EXPECT_EQ(c.vista, IsWindowsVistaOrLater()) << c.major << "." << c.minor;
    EXPECT_EQ(c.seven, IsWindows7()) << c.major << "." << c.minor;
  }
}

TEST(SkinMonitors, TheMonitorWorkAreaIsTheScreens) {
  InitForms();
  TForm form(nullptr);
  form.SetBounds(10, 10, 100, 100);
  // The comparisons below rest on this: with a single monitor, the form's monitor and the screen
  // must give the same rectangle.
  EXPECT_FALSE(IsMultiMonitor());
  for (bool workArea : {true, false}) {
    // The two rectangles start out different, so they can only match if the calls really write
    // them.
    RECT screen{}, monitor{1, 2, 3, 4};
    GetScreenWorkArea(workArea, screen);
    GetMonitorWorkArea(form.Handle(), workArea, monitor);
    EXPECT_TRUE(IsEqualRects(screen, monitor)) << workArea;
  }
  RECT full{};
  GetScreenWorkArea(false, full);
  EXPECT_TRUE(IsEqualRects(RECT{0, 0, GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN)}, full));
}

// The 20 by 10 size fixes the window rectangle the tests expect, and the white mask stands for
// full alpha. Each test makes its manager as a local, so it is gone before these pictures are
// freed.
class LayerManager : public ::testing::Test {
 protected:
  void SetUp() override {
    InitForms();
    picture = test::MakePicture(20, 10, test::Solid(clRed));
    mask = test::MakePicture(20, 10, test::Solid(clWhite));
  }
  std::unique_ptr<TBitmap> picture, mask;
};

TEST_F(LayerManager, ShowMakesATopmostLayeredToolWindowThatFadesIn) {
  TskLayerManager m(nullptr);
  EXPECT_FALSE(m.FadeTimer()->Enabled());
  EXPECT_EQ(25u, m.FadeTimer()->Interval());
  m.Show(30, 40, picture.get(), mask.get(), 255);
  ASSERT_NE(nullptr, m.LayerWindow());
  // Kept in a local because Hide clears LayerWindow, and the test must still ask whether the old
  // window was destroyed.
  HWND w = m.LayerWindow()->Handle();
  EXPECT_TRUE(m.Shown());
  EXPECT_TRUE(IsWindowVisible(w));
  const LONG style = GetWindowLongA(w, GWL_STYLE), ex = GetWindowLongA(w, GWL_EXSTYLE);
  EXPECT_NE(0, style & WS_POPUP);
  EXPECT_EQ(0, style & WS_CHILD);
  for (LONG bit : {LONG(WS_EX_LAYERED), LONG(WS_EX_TOOLWINDOW), LONG(WS_EX_TRANSPARENT), LONG(WS_EX_TOPMOST)}) EXPECT_NE(0, ex & bit) << bit;
  EXPECT_NE(0u, GetClassLongA(w, GCL_STYLE) & CS_SAVEBITS);
  // A click on the layer must not take the activation from the window in use.
  EXPECT_EQ(MA_NOACTIVATE, SendMessageA(w, WM_MOUSEACTIVATE, 0, 0));
  RECT r{};
  GetWindowRect(w, &r);
  // The window takes its size from the picture: 30 + 20 = 50 across and 40 + 10 = 50 down.
  EXPECT_TRUE(IsEqualRects(RECT{30, 40, 50, 50}, r));
  // The layer picture takes its alpha from the mask's grey.
  ASSERT_NE(nullptr, m.LayerPicture());
  EXPECT_EQ(255u, m.LayerPicture()->GetPixel(3, 3) >> 24);

  // The fade: ten steps of 25, then the target.
  EXPECT_TRUE(m.FadeTimer()->Enabled());
  EXPECT_EQ(0, m.CurrentAlpha());
  EXPECT_EQ(25, m.AlphaStep());
  std::vector<int> seen;
  // The ticks are called by hand, so the result does not depend on real time. The limit of 20 ends
  // the loop even if the timer never stops; this fade needs 11 ticks, the last going only from 250
  // to 255.
  for (int i = 0; i < 20 && m.FadeTimer()->Enabled(); ++i) {
    m.FadeTimerTick(nullptr);
    seen.push_back(m.CurrentAlpha());
  }
  EXPECT_EQ((std::vector<int>{25, 50, 75, 100, 125, 150, 175, 200, 225, 250, 255}), seen);
  EXPECT_FALSE(m.FadeTimer()->Enabled());

  m.Hide();
  EXPECT_FALSE(m.Shown());
  EXPECT_EQ(nullptr, m.LayerWindow());
  EXPECT_EQ(nullptr, m.LayerPicture());
  EXPECT_FALSE(IsWindow(w));
  m.FadeTimerTick(nullptr);  // nothing without a window
}

// A tenth of 5 is 0 in whole numbers, which would never move the fade; the step is therefore at
// least 1, and five ticks reach the target.
TEST_F(LayerManager, SmallAlphaStillEndsTheFade) {
  TskLayerManager m(nullptr);
  m.Show(0, 0, picture.get(), mask.get(), 5);
  EXPECT_EQ(1, m.AlphaStep());
  std::vector<int> seen;
  for (int i = 0; i < 20 && m.FadeTimer()->Enabled(); ++i) {
    m.FadeTimerTick(nullptr);
    seen.push_back(m.CurrentAlpha());
  }
  EXPECT_EQ((std::vector<int>{1, 2, 3, 4, 5}), seen);
  EXPECT_FALSE(m.FadeTimer()->Enabled());
  // A second Show replaces the first window.
  HWND first = m.LayerWindow()->Handle();
  m.Show(5, 5, picture.get(), mask.get(), 100);
  EXPECT_FALSE(IsWindow(first));
  EXPECT_EQ(10, m.AlphaStep());
}

TEST_F(LayerManager, AMissingMaskKeepsThePicturesAlphaAndAMissingPictureShowsNothing) {
  TskLayerManager m(nullptr);
  TBitmap empty;
  // A null mask and a bitmap without a size must act alike. The second pass also shows over a
  // layer that is still up.
  for (TBitmap* noMask : {static_cast<TBitmap*>(nullptr), &empty}) {
    m.Show(30, 40, picture.get(), noMask, 255);
    ASSERT_TRUE(m.Shown());
    ASSERT_NE(nullptr, m.LayerWindow());
    EXPECT_TRUE(IsWindowVisible(m.LayerWindow()->Handle()));
    ASSERT_NE(nullptr, m.LayerPicture());
    EXPECT_EQ(255u, m.LayerPicture()->GetPixel(3, 3) >> 24);
  }
  // No picture: the shown layer goes and no window is left behind.
  HWND before = m.LayerWindow()->Handle();
  m.Show(30, 40, nullptr, mask.get(), 255);
  EXPECT_FALSE(m.Shown());
  EXPECT_EQ(nullptr, m.LayerWindow());
  EXPECT_FALSE(IsWindow(before));
  // Nothing is shown by now, so this call checks that an empty picture does not create a window
  // either.
  m.Show(30, 40, &empty, mask.get(), 255);
  EXPECT_FALSE(m.Shown());
  EXPECT_EQ(nullptr, m.LayerWindow());
}

TEST_F(LayerManager, NothingBeforeWindows2000) {
  TSeamGuard guard;
  Seams().OSVersion = [] { return test::FakeWindowsVersion(4, 0); };
  // Declared after the guard, so the manager is destroyed first, while the faked version is still
  // in place.
  TskLayerManager m(nullptr);
  m.Show(0, 0, picture.get(), mask.get(), 200);
  EXPECT_FALSE(m.Shown());
  EXPECT_EQ(nullptr, m.LayerWindow());
  m.Hide();
}

TEST(LayeredHelpers, AlphaAndCompositionCallsAreSafe) {
  InitForms();
  TForm form(nullptr);
  HWND w = form.Handle();
  // The alpha can only be set and read back on a layered window; the other extended style bits are
  // kept.
  SetWindowLongA(w, GWL_EXSTYLE, GetWindowLongA(w, GWL_EXSTYLE) | WS_EX_LAYERED);
  SetWindowAlpha(w, 128);
  BYTE alpha = 0;
  DWORD flags = 0;
  ASSERT_TRUE(GetLayeredWindowAttributes(w, nullptr, &alpha, &flags));
  EXPECT_EQ(128, alpha);
  EXPECT_EQ(static_cast<DWORD>(LWA_ALPHA), flags);
  // Without desktop composition these do nothing and report false.
  if (!IsDwmCompositionEnabled()) {
    SetDwmTransitions(w, false);
    EnableBlurBehind(w, true, nullptr);
  }
}

// ---- PNG pictures ---------------------------------------------------------------------

TEST(PngToSkinBitmap, ColoursAndAlphaOrOpaqueWithoutAlpha) {
  test::TempTree tree("kelnor_png_");
  std::vector<uint32_t> px(6 * 4);
  // Alpha climbs by 10 a pixel, from 0 to 230, so it still fits the top byte and each pixel can be
  // told by its alpha.
  for (int i = 0; i < 24; ++i) px[i] = static_cast<uint32_t>(i * 10) << 24 | 0x00336699u;
  const AnsiString withAlpha = tree.Root() + "a.png", opaque = tree.Root() + "o.png";
  test::SavePng(withAlpha, 6, 4, px.data(), true);
  test::SavePng(opaque, 6, 4, px.data(), false);

  TPNGObject png;
  png.LoadFromFile(withAlpha);
  TskBitmap b;
  PngToBitmap(&b, &png);
  ASSERT_EQ(6, b.Width());
  ASSERT_EQ(4, b.Height());
  // Alpha is 0 here and the colour still comes through whole: it is not multiplied by alpha. Pixel
  // (1, 1) is index 6 + 1 = 7, hence alpha 70.
  EXPECT_EQ(0x00336699u, b.GetPixel(0, 0));
  EXPECT_EQ(static_cast<uint32_t>(70) << 24 | 0x336699u, b.GetPixel(1, 1));
  EXPECT_TRUE(b.HasAlpha);

  TPNGObject plain;
  plain.LoadFromFile(opaque);
  TskBitmap o;
  PngToBitmap(&o, &plain);
  // The same source pixel had alpha 0; saved without alpha it must load as fully opaque.
  EXPECT_EQ(0xFF336699u, o.GetPixel(0, 0));
  EXPECT_EQ(0xFF336699u, o.GetPixel(5, 3));
  EXPECT_FALSE(o.HasAlpha);
}

// ---- Glow and reflection ---------------------------------------------------------------

TEST(GlowText, HaloAroundTheTextAndAReflectionBelowIt) {
  TskBitmap target;
  target.Allocate(200, 100);
  target.FillRect(RECT{0, 0, 200, 100}, 0xFFFFFFFF);
  TCanvas* c = target.Canvas();
  c->Font()->SetName("Arial");
  c->Font()->SetHeight(-16);
  c->Font()->SetColor(clBlack);
  const RECT glowRect{30, 10, 170, 35};
  const int h = DrawGlowTextLarge(c, glowRect, L"Gloed", DT_CENTER | DT_VCENTER | DT_SINGLELINE, clBlue);
  EXPECT_GT(h, 0);
  DrawReflectedText(c, RECT{30, 45, 170, 70}, L"Spiegel", DT_CENTER | DT_TOP | DT_SINGLELINE, 0, clNavy);
  // GDI may batch its drawing, so it is flushed before the pixels are read straight from memory.
  GdiFlush();
  test::SavePng("skin_glow_text.png", 200, 100, target.Bits());
  // The halo tints the white just beside the text blue; far corners stay white.
  int tinted = 0;
  for (int y = 10; y < 35; ++y)
    for (int x = 30; x < 170; ++x) {
      // The top byte is dropped because GDI text output does not preserve alpha in a 32-bit
      // bitmap.
      const uint32_t p = target.GetPixel(x, y) & 0xFFFFFF;
      const int r = (p >> 16) & 0xFF, b = p & 0xFF;
      // White, grey and black have equal red and blue, so the margin of 20 leaves only clearly
      // bluish pixels to count.
      tinted += b > r + 20;
    }
  EXPECT_GT(tinted, 50);
  EXPECT_EQ(0xFFFFFFu, target.GetPixel(0, 0) & 0xFFFFFF);
  EXPECT_EQ(0xFFFFFFu, target.GetPixel(199, 99) & 0xFFFFFF);
  // The reflection lies below the text's own rows.
  int below = 0;
  // The text starts at row 45 with a character height of 16, so rows from 66 on can only be
  // coloured by the reflection.
  for (int y = 66; y < 100; ++y)
    for (int x = 30; x < 170; ++x) below += (target.GetPixel(x, y) & 0xFFFFFF) != 0xFFFFFF;
  EXPECT_GT(below, 0);
}

}  // namespace
}  // namespace kelnor
