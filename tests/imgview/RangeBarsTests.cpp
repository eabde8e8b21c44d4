// Range bars: zones, handle bounds, positions, centring and the repeat
// state machine, driven without windows and with a scripted cursor.
#include <gtest/gtest.h>

#include <vector>

#include "imaging/RangeBars.h"

using namespace kelnor;

namespace {

// A horizontal bar without border whose cursor the test places (in client
// coordinates; the bar has no parent, so client = screen).
class TTestBar : public TCustomRangeBar {
 public:
  explicit TTestBar(int width = 200, int height = 16) : TCustomRangeBar(nullptr) {
    SetBorderStyle(bsNone);
    SetBounds(0, 0, width, height);
  }
  POINT cursor{0, 0};
  int changes = 0, userScrolls = 0;
  void Count() {
    OnChange = [this](TObject*) { ++changes; };
    OnUserScroll = [this](TObject*) { ++userScrolls; };
  }
  bool Wheel(int delta) { return DoMouseWheel(0, delta, POINT{0, 0}); }

 protected:
  POINT CursorScreenPos() override { return cursor; }
};

}  // namespace

TEST(RangeBar, Defaults) {
  TCustomRangeBar bar;
  EXPECT_EQ(bar.Width(), 100);
  EXPECT_EQ(bar.Height(), 16);
  EXPECT_EQ(bar.Color(), clScrollBar);
  EXPECT_EQ(bar.BorderStyle(), bsSingle);
  EXPECT_EQ(bar.Increment(), 8u);
  EXPECT_TRUE(bar.ShowArrows());
  EXPECT_TRUE(bar.ShowHandleGrip());
  EXPECT_EQ(bar.Kind(), sbHorizontal);
  EXPECT_EQ(bar.Style(), rbsDefault);
  EXPECT_EQ(bar.Backgnd(), bgPattern);
  EXPECT_EQ(bar.ButtonSize(), 0);
  EXPECT_FALSE(bar.CanScroll());
}

TEST(RangeBar, EffectiveButtonSizeTable) {
  struct Case {
    int width, height, buttonSize;
    bool arrows;
    TRBStyle style;
    int expected;
  } cases[] = {
      {200, 16, 0, true, rbsDefault, 16},   // the thickness
      {200, 50, 0, true, rbsDefault, 32},   // at most 32
      {200, 16, 20, true, rbsDefault, 20},  // the given size
      {30, 16, 0, true, rbsDefault, 15},    // half the length when two don't fit
      {200, 16, 0, true, rbsMac, 15},       // one less in the Mac look
      {200, 16, 0, false, rbsDefault, 0},   // no arrows
      {3, 16, 0, true, rbsDefault, 0},      // 1 or less becomes 0
  };
  for (const Case& c : cases) {
    TTestBar bar(c.width, c.height);
    bar.SetButtonSize(c.buttonSize);
    bar.SetShowArrows(c.arrows);
    bar.SetStyle(c.style);
    EXPECT_EQ(bar.EffectiveButtonSize(), c.expected) << c.width << "x" << c.height << " " << c.buttonSize;
  }
}

TEST(RangeBar, HandleBoundsTable) {
  struct Case {
    int width, range, window;
    float position;
    TRect expected;
  } cases[] = {
      {200, 0, 100, 0, {16, 0, 184, 16}},        // window covers the range: whole track
      {200, 1000, 500, 0, {16, 0, 100, 16}},      // half the track
      {200, 1000, 500, 500, {100, 0, 184, 16}},   // at the end
      {200, 100000, 10, 0, {16, 0, 33, 16}},      // small window: 17 pixels
      {200, 100000, 10, 99990, {167, 0, 184, 16}},
      {49, 1000, 10, 0, {}},                      // track of 17 pixels: no handle
  };
  for (const Case& c : cases) {
    TTestBar bar(c.width);
    bar.SetParams(c.range, c.window);
    bar.SetPosition(c.position);
    EXPECT_EQ(bar.HandleBounds(), c.expected) << c.width << " " << c.range << " " << c.window << " " << c.position;
  }
}

TEST(RangeBar, ZonesAlongTheBar) {
  TTestBar bar;
  bar.SetParams(1000, 500);
  bar.SetPosition(250);  // handle 58 .. 142
  EXPECT_EQ(bar.HandleBounds(), (TRect{58, 0, 142, 16}));
  struct Case {
    int x;
    TRBZone zone;
  } cases[] = {{0, zBtnPrev},   {15, zBtnPrev},    {16, zTrackPrev}, {57, zTrackPrev}, {58, zHandle},
               {141, zHandle},  {142, zTrackNext}, {183, zTrackNext}, {184, zBtnNext}, {199, zBtnNext},
               {200, zNone},    {-1, zNone}};
  for (const Case& c : cases) EXPECT_EQ(bar.ZoneAt(c.x, 5), c.zone) << c.x;
  EXPECT_EQ(bar.ZoneBounds(zTrackPrev), (TRect{16, 0, 58, 16}));
  EXPECT_EQ(bar.ZoneBounds(zTrackNext), (TRect{142, 0, 184, 16}));
  EXPECT_EQ(bar.ZoneBounds(zBtnNext), (TRect{184, 0, 200, 16}));
  bar.SetParams(0, 500);  // cannot scroll: the tracks meet in the middle
  EXPECT_EQ(bar.ZoneBounds(zTrackPrev), (TRect{16, 0, 100, 16}));
  EXPECT_EQ(bar.ZoneBounds(zTrackNext), (TRect{100, 0, 184, 16}));
}

TEST(RangeBar, PositionClampsAndNotifies) {
  TTestBar bar;
  bar.Count();
  bar.SetParams(1000, 300);
  EXPECT_EQ(bar.VisibleSpan(), 300);
  bar.SetPosition(5000);
  EXPECT_EQ(bar.Position(), 700);
  bar.SetPosition(-3);
  EXPECT_EQ(bar.Position(), 0);
  EXPECT_EQ(bar.changes, 2);
  bar.SetPosition(-10);  // clamps to the same value: no notification
  EXPECT_EQ(bar.changes, 2);
  EXPECT_EQ(bar.userScrolls, 0);
  bar.SetParams(-5, -5);  // negative values become 0; window 0 is the bar's width
  EXPECT_EQ(bar.Range(), 0);
  EXPECT_EQ(bar.VisibleSpan(), 200);
  EXPECT_EQ(bar.Position(), 0);
  EXPECT_FALSE(bar.CanScroll());
}

TEST(RangeBar, CenteredParamsKeepTheCentreFraction) {
  TTestBar bar;
  bar.SetCentered(true);
  bar.SetParams(1000, 200);  // first range: centred
  EXPECT_FLOAT_EQ(bar.Position(), 400);
  bar.SetPosition(100);       // centre at 200 = 0.2 of the range
  bar.SetParams(2000, 200);
  EXPECT_FLOAT_EQ(bar.Position(), 300);  // centre at 400 = 0.2 of 2000
  bar.SetCentered(false);
  bar.SetParams(4000, 200);
  EXPECT_FLOAT_EQ(bar.Position(), 300);
}

TEST(RangeBar, WheelMovesByIncrement) {
  TTestBar bar;
  bar.Count();
  bar.SetParams(1000, 100);
  bar.SetPosition(50);
  EXPECT_TRUE(bar.Wheel(120));
  EXPECT_FLOAT_EQ(bar.Position(), 58);
  EXPECT_TRUE(bar.Wheel(-240));
  EXPECT_FLOAT_EQ(bar.Position(), 42);
  EXPECT_EQ(bar.userScrolls, 0);
}

TEST(RangeBar, ArrowRepeatStateMachine) {
  TTestBar bar;
  bar.Count();
  bar.SetParams(100, 80);
  bar.SetPosition(0);
  bar.cursor = POINT{190, 5};
  bar.MouseDown(mbLeft, 0, 190, 5);  // second button: one step at once
  EXPECT_EQ(bar.DraggedZone(), zBtnNext);
  EXPECT_FLOAT_EQ(bar.Position(), 8);
  EXPECT_EQ(bar.userScrolls, 1);
  EXPECT_EQ(bar.RepeatPhase(), rpFirstRepeat);
  EXPECT_EQ(bar.RepeatTimer()->Interval(), 600u);
  EXPECT_TRUE(bar.RepeatTimer()->Enabled());

  bar.RepeatTick();  // after 600 ms: step, then every 100 ms
  EXPECT_FLOAT_EQ(bar.Position(), 16);
  EXPECT_EQ(bar.RepeatPhase(), rpRepeating);
  EXPECT_EQ(bar.RepeatTimer()->Interval(), 100u);
  bar.RepeatTick();
  EXPECT_FLOAT_EQ(bar.Position(), 20);  // the end of the range
  bar.RepeatTick();                      // no change: hot tracking
  EXPECT_EQ(bar.RepeatPhase(), rpHotTrack);
  EXPECT_EQ(bar.RepeatTimer()->Interval(), 150u);
  EXPECT_EQ(bar.userScrolls, 3);

  bar.MouseUp(mbLeft, 0, 190, 5);
  EXPECT_EQ(bar.DraggedZone(), zNone);
  EXPECT_EQ(bar.RepeatPhase(), rpHotTrack);
  bar.cursor = POINT{500, 5};  // the cursor leaves: tracking stops
  bar.RepeatTick();
  EXPECT_FALSE(bar.RepeatTimer()->Enabled());
  EXPECT_EQ(bar.HoveredZone(), zNone);
}

TEST(RangeBar, TrackPagesOnlyWhileTheCursorStaysBeforeTheHandle) {
  TTestBar bar;
  bar.SetParams(1000, 100);
  bar.SetPosition(900);  // handle at the far end
  bar.cursor = POINT{20, 5};
  bar.MouseDown(mbLeft, 0, 20, 5);
  EXPECT_EQ(bar.DraggedZone(), zTrackPrev);
  EXPECT_FLOAT_EQ(bar.Position(), 800);
  bar.RepeatTick();
  EXPECT_FLOAT_EQ(bar.Position(), 700);
  bar.cursor = POINT{195, 5};  // over the second button: no paging back
  bar.RepeatTick();
  EXPECT_FLOAT_EQ(bar.Position(), 700);
  bar.cursor = POINT{-40, 5};  // clamped into the bar: the first button
  bar.RepeatTick();
  EXPECT_FLOAT_EQ(bar.Position(), 600);
  bar.MouseUp(mbLeft, 0, 20, 5);
}

TEST(RangeBar, PressOnABarThatCannotScrollDoesNothing) {
  TTestBar bar;
  bar.Count();
  bar.SetParams(100, 100);
  bar.MouseDown(mbLeft, 0, 190, 5);
  EXPECT_EQ(bar.DraggedZone(), zNone);
  EXPECT_FALSE(bar.RepeatTimer()->Enabled());
  EXPECT_EQ(bar.changes, 0);
}

TEST(RangeBar, DraggingTheHandle) {
  {  // a large handle follows the mouse in range units
    TTestBar bar;
    bar.Count();
    bar.SetParams(1000, 500);
    bar.MouseDown(mbLeft, 0, 30, 5);
    EXPECT_EQ(bar.DraggedZone(), zHandle);
    EXPECT_EQ(bar.RepeatPhase(), rpHotTrack);
    bar.MouseMove(ssLeft, 47, 5);  // 17 of 168 pixels
    EXPECT_NEAR(bar.Position(), 1000.0 * 17 / 168, 1e-3);
    EXPECT_EQ(bar.userScrolls, 1);
    bar.MouseMove(ssLeft, 1000, 5);
    EXPECT_FLOAT_EQ(bar.Position(), 500);
    bar.MouseUp(mbLeft, 0, 1000, 5);
  }
  {  // the 17-pixel handle of a small window reaches the end of the range
    TTestBar bar;
    bar.SetParams(100000, 10);
    bar.MouseDown(mbLeft, 0, 20, 5);
    EXPECT_EQ(bar.DraggedZone(), zHandle);
    bar.MouseMove(ssLeft, 20 + 151, 5);  // the track's free length
    EXPECT_FLOAT_EQ(bar.Position(), 99990);
    EXPECT_EQ(bar.HandleBounds(), (TRect{167, 0, 184, 16}));
    bar.MouseUp(mbLeft, 0, 20, 5);
  }
}

TEST(RangeBar, AccessSetsBothBars) {
  TCustomRangeBar a, b;
  TArrowBarAccess access;
  access.SetMaster(&a);
  access.SetSlave(&b);
  access.SetStyle(rbsMac);
  access.SetShowHandleGrip(false);
  access.SetButtonSize(11);
  access.SetColor(clRed);
  EXPECT_EQ(b.Style(), rbsMac);
  EXPECT_FALSE(b.ShowHandleGrip());
  EXPECT_EQ(b.ButtonSize(), 11);
  EXPECT_EQ(b.Color(), clRed);
  EXPECT_EQ(access.ButtonSize(), 11);
  access.SetSlave(nullptr);
  access.SetButtonSize(3);
  EXPECT_EQ(a.ButtonSize(), 3);
}

// The drag measures the same track the handle is laid out on, so the handle
// stays under the mouse with a border as without one (a track taken 2 pixels
// shorter for the border would let it run ahead of the pointer).
TEST(RangeBar, DraggedHandleStaysUnderTheMouseWithAndWithoutBorder) {
  for (TFormBorderStyle border : {bsNone, bsSingle}) {
    SCOPED_TRACE(border == bsSingle ? "single border" : "no border");
    const int frame = border == bsSingle ? 2 : 0;
    TTestBar bar(200 + frame, 16 + frame);
    bar.SetBorderStyle(border);
    bar.SetParams(1000, 500);
    const TRect before = bar.HandleBounds();
    EXPECT_EQ(before.Width(), 84);  // half of the 168-pixel track
    bar.MouseDown(mbLeft, 0, before.Left + 5, 5);
    ASSERT_EQ(bar.DraggedZone(), zHandle);
    for (int delta : {42, 21, 84, 1}) {
      bar.MouseMove(ssLeft, before.Left + 5 + delta, 5);
      EXPECT_EQ(bar.HandleBounds().Left - before.Left, delta) << delta;
    }
    bar.MouseUp(mbLeft, 0, 0, 5);
  }
}
