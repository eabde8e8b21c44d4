// The skinned up-down: stepping, repeat on the clock, bounds, layout.
#include <string>

#include "skin/controls/SkinBoxCtrls.h"
#include "tests/skin_controls/SkinControlsFixture.h"

using namespace kelnor;
using namespace kelnor::test;

namespace {

using UD = TskSkinUpDown;

// Perform hands the message to the control at once, so its effect can be checked on the next line.
// The coordinates are client pixels, x in the low word and y in the high word.
void Press(UD* u, int x, int y) { u->Perform(WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(x, y)); }
void Move(UD* u, int x, int y) { u->Perform(WM_MOUSEMOVE, MK_LBUTTON, MAKELPARAM(x, y)); }
void Release(UD* u, int x, int y) { u->Perform(WM_LBUTTONUP, 0, MAKELPARAM(x, y)); }

// Moves the clock by ms in 10 ms steps, polling the repeat timer.
void Hold(UD* u, FakeClock& clock, int ms) {
  // The clock moves before each poll, so the last poll falls exactly on ms. Successive calls add
  // up: 590 and then 10 polls at 600.
  for (int t = 0; t < ms; t += 10) {
    clock.now += 10;
    u->RepeatTimer()->Poll();
  }
}

}  // namespace

TEST_F(SkinControlsTest, UpDownDefaults) {
  auto* u = Make<UD>();
  EXPECT_EQ(25, u->Width());
  EXPECT_EQ(50, u->Height());
  EXPECT_EQ("hupdown", u->SkinDataName());
  EXPECT_EQ(0, u->Position());
  EXPECT_EQ(100, u->Max());
  EXPECT_EQ(-1, u->ActiveButton());
  EXPECT_EQ(-1, u->PressedButton());
  // Horizontal: the right half increases.
  EXPECT_TRUE(IsEqualRects(RECT{12, 0, 25, 50}, u->Button(0).R));
  // The odd width splits at 25 / 2 = 12, leaving 12 pixels for the left button and 13 for the
  // right.
  EXPECT_TRUE(IsEqualRects(RECT{0, 0, 12, 50}, u->Button(1).R));
}

TEST_F(SkinControlsTest, UpDownClickStepsThenFiresTheButtonEvent) {
  auto* u = Make<UD>();
  std::string log;
  u->OnChange = [&](TObject*) { log += "change " + std::to_string(u->Position()) + ";"; };
  u->OnUpButtonClick = [&](TObject*) { log += "up;"; };
  u->OnDownButtonClick = [&](TObject*) { log += "down;"; };
  Press(u, 20, 10);
  EXPECT_EQ(0, u->PressedButton());
  EXPECT_EQ(2, u->RepeatDirection());
  EXPECT_TRUE(u->Button(0).Down);
  Release(u, 20, 10);
  EXPECT_EQ(1, u->Position());
  // One shared log proves the order: the position is already 1 when OnChange runs, and the button
  // event follows.
  EXPECT_EQ("change 1;up;", log);
  EXPECT_FALSE(u->RepeatTimer()->Active());
  // The step and the event come also when the pointer is released elsewhere.
  log.clear();
  Press(u, 3, 10);
  Move(u, 100, 100);
  Release(u, 100, 100);
  EXPECT_EQ("change 0;down;", log);
  EXPECT_FALSE(u->Button(1).MouseIn);
}

TEST_F(SkinControlsTest, UpDownHoldRepeatsFromSixHundredMilliseconds) {
  TSeamGuard guard;
  FakeClock clock(guard);
  auto* u = Make<UD>();
  int changes = 0;
  u->OnChange = [&](TObject*) { ++changes; };
  Press(u, 20, 10);
  Hold(u, clock, 590);
  EXPECT_EQ(0, u->Position());  // the first tick at 500 ms only switches to 100 ms
  Hold(u, clock, 10);
  EXPECT_EQ(1, u->Position());
  // Ticks at 700, 800 and 900 ms each add one step, 1 to 4.
  Hold(u, clock, 300);
  EXPECT_EQ(4, u->Position());
  Release(u, 20, 10);
  EXPECT_EQ(5, u->Position());  // one more at the release
  EXPECT_EQ(5, changes);
  // Leaving the held button stops the repeat; coming back restarts it at 50 ms.
  Press(u, 20, 10);
  // x = 5 lies over the other button, which doesn't take over the press.
  Move(u, 5, 10);
  EXPECT_FALSE(u->RepeatTimer()->Active());
  Move(u, 20, 10);
  EXPECT_TRUE(u->RepeatTimer()->Active());
  EXPECT_EQ(50u, u->RepeatTimer()->Interval());
  Release(u, 20, 10);
}

TEST_F(SkinControlsTest, UpDownMaximumRefusesSteps) {
  TSeamGuard guard;
  FakeClock clock(guard);
  auto* u = Make<UD>();
  u->SetPosition(98);
  int changes = 0;
  // Attached after SetPosition(98), so the count covers only the steps that follow.
  u->OnChange = [&](TObject*) { ++changes; };
  Press(u, 20, 10);
  // The tick at 500 ms doesn't step; 600 gives 99 and 700 gives 100. Later ticks and the step at
  // the release are refused.
  Hold(u, clock, 1000);
  Release(u, 20, 10);
  EXPECT_EQ(100, u->Position());
  EXPECT_EQ(2, changes);  // the refused steps fire nothing
  // Setting the current value fires again; values past the bounds do not.
  u->SetPosition(100);
  EXPECT_EQ(3, changes);
  // Out-of-range values are ignored, not clamped: -1 leaves 100 rather than moving to the lower
  // bound.
  u->SetPosition(101);
  u->SetPosition(-1);
  EXPECT_EQ(3, changes);
  EXPECT_EQ(100, u->Position());
}

TEST_F(SkinControlsTest, UpDownBoundsPullThePositionSilently) {
  auto* u = Make<UD>();
  u->SetPosition(70);
  int changes = 0;
  u->OnChange = [&](TObject*) { ++changes; };
  // Each setter pulls the position to the bound just set: 70 falls to 50, then rises to 60.
  u->SetMax(50);
  EXPECT_EQ(50, u->Position());
  u->SetMin(60);
  EXPECT_EQ(60, u->Position());
  EXPECT_EQ(0, changes);
}

TEST_F(SkinControlsTest, UpDownZeroIncrementOnlyClicks) {
  auto* u = Make<UD>();
  u->SetIncrement(0);
  int changes = 0, clicks = 0;
  u->OnChange = [&](TObject*) { ++changes; };
  u->OnUpButtonClick = [&](TObject*) { ++clicks; };
  Press(u, 20, 10);
  EXPECT_FALSE(u->RepeatTimer()->Active());
  // Direction 0 means no step is pending, so the release fires the click alone.
  EXPECT_EQ(0, u->RepeatDirection());
  Release(u, 20, 10);
  EXPECT_EQ(1, clicks);
  EXPECT_EQ(0, changes);
  EXPECT_EQ(0, u->Position());
}

TEST_F(SkinControlsTest, UpDownVerticalEdgeBelongsToTheUpperButton) {
  auto* u = Make<UD>();
  u->SetOrientation(udVertical);
  EXPECT_TRUE(IsEqualRects(RECT{0, 0, 25, 25}, u->Button(0).R));
  EXPECT_TRUE(IsEqualRects(RECT{0, 25, 25, 50}, u->Button(1).R));
  int ups = 0;
  u->OnUpButtonClick = [&](TObject*) { ++ups; };
  // By its rect, y = 25 is already the lower button's first row, yet the press goes to button 0:
  // the hit test counts the shared edge as the upper one's.
  Press(u, 10, 25);
  EXPECT_EQ(0, u->PressedButton());
  Release(u, 10, 25);
  EXPECT_EQ(1, ups);
}

TEST_F(SkinControlsTest, UpDownDefaultLookShowsTheStates) {
  auto* u = Make<UD>();
  Move(u, 20, 10);
  auto hot = PaintControl(u);
  // x = 14 is inside the right button, clear of its border at x = 12; x = 3 samples the left one,
  // which keeps the plain face.
  EXPECT_EQ(Rgb(static_cast<TColor>(RGB(182, 189, 210))), hot->At(14, 3));
  EXPECT_EQ(Rgb(clBtnFace), hot->At(3, 3));
  Press(u, 20, 10);
  auto pressed = PaintControl(u);
  EXPECT_EQ(Rgb(static_cast<TColor>(RGB(133, 147, 181))), pressed->At(14, 3));
  EXPECT_EQ(Rgb(static_cast<TColor>(RGB(0, 0, 128))), pressed->At(12, 0));
  Release(u, 20, 10);
}
