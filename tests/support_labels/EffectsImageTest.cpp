// The image with effects: brightness, flip, inversion and mirror applied
// to the kept source picture, the fades, the reset and the source's updates.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>

#include "framework/base/Guards.h"
#include "support/SxEffectsImage.h"
#include "tests/support_labels/LabelsFixture.h"

using namespace kelnor;

namespace {

// A 3 × 3 picture with a distinct colour in every pixel; the middle row and
// column stay in place under flip and mirror.
std::unique_ptr<TBitmap> Source() {
  // The pixel format is set to 24 bits so that each channel keeps its full byte and the tests can
  // compare colours exactly. Pixel (2, 1), for instance, is RGB(90, 120, 180).
  auto b = std::make_unique<TBitmap>();
  b->SetPixelFormat(pf24bit);
  b->SetSize(3, 3);
  for (int y = 0; y < 3; ++y)
    for (int x = 0; x < 3; ++x) b->Canvas()->SetPixels(x, y, RGB(10 + 40 * x, 100 + 20 * y, 250 - 30 * x - 10 * y));
  return b;
}

// Repeats the formula used in Source(), so the two must change together. It gives the expected
// colour without reading a bitmap: (2, 2) is RGB(90, 140, 170).
COLORREF SourceAt(int x, int y) { return RGB(10 + 40 * x, 100 + 20 * y, 250 - 30 * x - 10 * y); }

// Reads the picture on show, not the kept source. With no graphic or one that is not a bitmap it
// returns CLR_INVALID, which no RGB() value equals, so a comparison fails instead of crashing.
COLORREF Shown(TSxSpecialImage* img, int x, int y) {
  TGraphic* g = img->Picture()->Graphic();
  auto* b = dynamic_cast<TBitmap*>(g);
  if (!b) return CLR_INVALID;
  return static_cast<COLORREF>(b->Canvas()->Pixels(x, y));
}

// Adds d to each channel and clamps before narrowing to a byte. RGB(10, 100, 250) shifted by 127
// gives (137, 227, 255); without the clamp the blue 377 would wrap to 121.
COLORREF Shift(COLORREF c, int d) {
  auto ch = [&](int v) { return static_cast<BYTE>(std::clamp(v + d, 0, 255)); };
  return RGB(ch(GetRValue(c)), ch(GetGValue(c)), ch(GetBValue(c)));
}

COLORREF Invert(COLORREF c) { return RGB(255 - GetRValue(c), 255 - GetGValue(c), 255 - GetBValue(c)); }

}  // namespace

TEST_F(LabelsTest, SpecialImageDefaults) {
  auto* img = Make<TSxSpecialImage>();
  EXPECT_EQ(img->Brightness(), 100);
  EXPECT_FALSE(img->Inverted());
  EXPECT_FALSE(img->Flipped());
  EXPECT_FALSE(img->Mirrored());
}

// The expected shift is (brightness - 100) × 255 / 100 with the fraction dropped, so 150 gives 127
// and 50 gives -127. At 0 and 200 the shift is a full 255, which drives every pixel to black or
// white.
TEST_F(LabelsTest, SpecialImageEffectTable) {
  struct Case {
    int brightness;
    bool flipped, inverted, mirrored;
    // Where the shown pixel (x, y) comes from, and what is done to it.
    std::function<COLORREF(int x, int y)> expected;
  } cases[] = {
      {100, false, false, false, [](int x, int y) { return SourceAt(x, y); }},
      {0, false, false, false, [](int, int) { return RGB(0, 0, 0); }},
      {200, false, false, false, [](int, int) { return RGB(255, 255, 255); }},
      {150, false, false, false, [](int x, int y) { return Shift(SourceAt(x, y), 127); }},
      {50, false, false, false, [](int x, int y) { return Shift(SourceAt(x, y), -127); }},
      // Truncation toward zero: 99 × 255 / 100 is 252 either way.
      {199, false, false, false, [](int x, int y) { return Shift(SourceAt(x, y), 252); }},
      {1, false, false, false, [](int x, int y) { return Shift(SourceAt(x, y), -252); }},
      {100, true, false, false, [](int x, int y) { return SourceAt(x, 2 - y); }},
      {100, false, false, true, [](int x, int y) { return SourceAt(2 - x, y); }},
      {100, true, false, true, [](int x, int y) { return SourceAt(2 - x, 2 - y); }},
      {100, false, true, false, [](int x, int y) { return Invert(SourceAt(x, y)); }},
      // Brightness comes before inversion.
      {150, true, true, false, [](int x, int y) { return Invert(Shift(SourceAt(x, 2 - y), 127)); }},
  };
  for (const Case& c : cases) {
    // A new control for each row keeps the effects of one row out of the next.
    auto* img = Make<TSxSpecialImage>();
    auto src = Source();
    img->Picture()->Assign(src.get());
    // The pixels are compared only after all four setters. In the last row pixel (0, 0) starts as
    // source (0, 2), RGB(10, 140, 230), brightens to (137, 255, 255) and inverts to (118, 0, 0).
    // Inverting first would end at (255, 242, 152), so the row does tell the two orders apart.
    img->SetFlipped(c.flipped);
    img->SetInverted(c.inverted);
    img->SetMirrored(c.mirrored);
    img->SetBrightness(c.brightness);
    for (int y = 0; y < 3; ++y)
      for (int x = 0; x < 3; ++x)
        EXPECT_EQ(Shown(img, x, y), c.expected(x, y))
            << c.brightness << c.flipped << c.inverted << c.mirrored << " at " << x << "," << y;
    // The source stays untouched.
    EXPECT_EQ(static_cast<COLORREF>(img->SourcePicture()->Bitmap()->Canvas()->Pixels(0, 0)), SourceAt(0, 0));
    delete img;
  }
}

TEST_F(LabelsTest, SpecialImageEffectsDoNotAccumulate) {
  auto* img = Make<TSxSpecialImage>();
  auto src = Source();
  img->Picture()->Assign(src.get());
  // The centre pixel RGB(50, 120, 210) becomes (0, 0, 83) at brightness 50. A second shift on top
  // of the shown result would take the blue to 0 as well.
  img->SetBrightness(50);
  img->SetBrightness(50);
  EXPECT_EQ(Shown(img, 1, 1), Shift(SourceAt(1, 1), -127)) << "brightness applies again from the source";
  // Red and green were clamped to 0, so the full colours can only return if the effect starts from
  // the kept source.
  img->SetBrightness(100);
  img->SetFlipped(true);
  img->SetFlipped(false);
  img->SetMirrored(true);
  img->SetMirrored(false);
  for (int y = 0; y < 3; ++y)
    for (int x = 0; x < 3; ++x) EXPECT_EQ(Shown(img, x, y), SourceAt(x, y));
}

TEST_F(LabelsTest, SpecialImageFadesAndReset) {
  auto* img = Make<TSxSpecialImage>();
  auto src = Source();
  img->Picture()->Assign(src.get());
  img->FadeOut();
  EXPECT_EQ(img->Brightness(), 0);
  EXPECT_EQ(Shown(img, 2, 2), RGB(0, 0, 0));
  // After the fade out nothing of the colours is left in the shown picture; the fade in has to
  // bring them back from the source.
  img->FadeIn();
  EXPECT_EQ(img->Brightness(), 100);
  EXPECT_EQ(Shown(img, 2, 2), SourceAt(2, 2));

  img->SetInverted(true);
  img->SetMirrored(true);
  // Several effects are on at once, so Reset() has to undo them together and also redraw the
  // picture, which the pixel loop below checks.
  img->SetBrightness(170);
  img->Reset();
  EXPECT_EQ(img->Brightness(), 100);
  EXPECT_FALSE(img->Inverted());
  EXPECT_FALSE(img->Mirrored());
  EXPECT_FALSE(img->Flipped());
  for (int y = 0; y < 3; ++y)
    for (int x = 0; x < 3; ++x) EXPECT_EQ(Shown(img, x, y), SourceAt(x, y));
}

TEST_F(LabelsTest, SpecialImageTakesANewPictureAsItsSource) {
  auto* img = Make<TSxSpecialImage>();
  auto src = Source();
  img->Picture()->Assign(src.get());
  img->SetInverted(true);
  // A picture changed from outside the effects becomes the source.
  TBitmap other;
  other.SetPixelFormat(pf24bit);
  // The size differs from the 3 × 3 picture, so the width alone shows that the source was
  // replaced.
  other.SetSize(2, 1);
  other.Canvas()->SetPixels(0, 0, RGB(1, 2, 3));
  other.Canvas()->SetPixels(1, 0, RGB(200, 100, 50));
  img->Picture()->Assign(&other);
  EXPECT_EQ(img->SourcePicture()->Width(), 2);
  EXPECT_EQ(Shown(img, 0, 0), RGB(1, 2, 3)) << "shown as given until the next effect";
  // The next effect works on the new source and includes the inversion that was still switched on.
  // The left pixel becomes the inverse of RGB(200, 100, 50), which is (55, 155, 205).
  img->SetMirrored(true);
  EXPECT_EQ(Shown(img, 0, 0), Invert(RGB(200, 100, 50)));
  EXPECT_EQ(Shown(img, 1, 0), Invert(RGB(1, 2, 3)));
}

TEST_F(LabelsTest, SpecialImageWithoutPicture) {
  auto* img = Make<TSxSpecialImage>();
  // With no picture assigned there is nothing to draw on; the setters and the reset must still
  // return normally.
  EXPECT_NO_THROW(img->SetBrightness(30));
  EXPECT_NO_THROW(img->SetFlipped(true));
  EXPECT_NO_THROW(img->Reset());
}

// A handler run by the fade's message pumping frees the control: the fade
// stops there instead of stepping a freed control (the heap checker and the
// step count would both show it).
TEST_F(LabelsTest, SpecialImageFadeEndsWhenAHandlerFreesTheControl) {
  for (bool fadeIn : {true, false}) {
    SCOPED_TRACE(fadeIn ? "FadeIn" : "FadeOut");
    auto* img = Make<TSxSpecialImage>();
    auto src = Source();
    img->Picture()->Assign(src.get());
    int steps = 0;
    // Attached after the Assign above, so that the count holds only changes made by the fade.
    img->Picture()->OnChange = TNotifyEvent([&](TObject*) { ++steps; });
    const UINT kFree = WM_APP + 41;
    bool freed = false;
    // The lambda refers to locals of this loop pass and deletes the control while its fade is
    // still on the call stack. Setting handled marks the message as dealt with.
    Application->OnMessage = TMessageEvent([&](MSG& msg, bool& handled) {
      if (msg.message != kFree) return;
      handled = true;
      delete img;
      freed = true;
    });
    // Declared after the locals the handler refers to, so it runs before they are destroyed and no
    // later message can reach them.
    auto restore = ScopeExit([] { Application->OnMessage = TMessageEvent(); });
    // The message only waits in the thread's queue here; it is handled when the fade pumps
    // messages. From then on img is dangling, so nothing below may use it.
    PostThreadMessageW(GetCurrentThreadId(), kFree, 0, 0);
    if (fadeIn)
      img->FadeIn();
    else
      img->FadeOut();
    EXPECT_TRUE(freed);
    EXPECT_EQ(steps, 1) << "one step before the pump, none after the control went";
  }
}
