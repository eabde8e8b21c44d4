/*
 * Checks how the objects on a skinned form's frame react to the mouse, to timer ticks and to
 * changes in the state of their form. A test typically fills a data record, makes an object from
 * the fake host and that record, sends it events, and then compares its fields, the host's log or
 * a pixel drawn from the synthetic skin. The timers do not run here, so morphs and animations
 * advance only when a test steps them. Captions have a fixture of their own, because they also
 * need a real form to take their text from.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "skin/data/SPUtils.h"

#include "skin/form/SkinnedForm.h"
#include "tests/skin_form/SkinObjectsFixture.h"

namespace kelnor::test {
namespace {

// A button record with the normal look at (0,0)-(20,20) of the frame and the
// other looks in the parts picture.
TskDataSkinButton ButtonRecord(const AnsiString& name, bool morphing = true) {
  // Objects are given the address of a record, so callers keep the returned copy in a variable
  // that lives as long as the object is used. Looks that are not set here, such as the down look,
  // are added by the test that needs them.
  TskDataSkinButton r(name);
  r.ActivePictureIndex = 0;
  r.SkinRect = RECT{0, 0, 20, 20};
  r.ActiveSkinRect = RECT{20, 0, 40, 20};
  r.Morphing = morphing;
  return r;
}

// The morph factor moves by 0.2 per step, so a full morph takes five steps. Turning around halfway
// must continue from the current factor instead of jumping to an end.
TEST_F(SkinObjectTest, MorphRunsFiveStepsEachWayAndALeaveReversesFromWhereItIs) {
  auto rec = ButtonRecord("b1");
  auto* b = Add(new TskActiveSkinObject(&host, &rec));
  b->MouseEnter();
  EXPECT_EQ(host.morphStarts, 1);
  std::vector<double> seen;
  while (b->IsMorphing()) {
    b->MorphStep();
    seen.push_back(b->MorphFactor);
  }
  ASSERT_EQ(seen.size(), 5u);
  // Sums of 0.2 are not exact in binary, hence the tolerance. The two ends are compared exactly,
  // so the last step has to land on 1.0 or 0.0 itself.
  for (size_t i = 0; i < 5; ++i) EXPECT_NEAR(seen[i], 0.2 * (i + 1), 1e-9);
  EXPECT_EQ(b->MorphFactor, 1.0);
  b->MouseLeave();
  b->MorphStep();
  b->MorphStep();
  EXPECT_NEAR(b->MorphFactor, 0.6, 1e-9);
  b->MouseEnter();  // back up from 0.6
  int steps = 0;
  while (b->IsMorphing()) b->MorphStep(), ++steps;
  // From 0.6 the steps are 0.8 and 1.0; a morph that started over from zero would take five.
  EXPECT_EQ(steps, 2);
  b->MouseLeave();
  steps = 0;
  while (b->IsMorphing()) b->MorphStep(), ++steps;
  EXPECT_EQ(steps, 5);
  EXPECT_EQ(b->MorphFactor, 0.0);
}

// With the effects off, entering asks for one redraw and starts no morph, and the next draw
// already shows the full active look although the record allows morphing.
TEST_F(SkinObjectTest, WithoutSkinEffectsALookChangesAtOnce) {
  skin.data->EnableSkinEffects = false;
  auto rec = ButtonRecord("b1");
  auto* b = Add(new TskActiveSkinObject(&host, &rec));
  b->MouseEnter();
  EXPECT_EQ(host.morphStarts, 0);
  EXPECT_EQ(host.Only("redraw:"), std::vector<AnsiString>{"redraw:b1"});
  EXPECT_EQ(DrawnPixel(b, false, 5, 5), clLime);
}

// Also covers an object made without a record: it is enabled and visible, and it still gets its
// skin from the host.
TEST_F(SkinObjectTest, SetMorphFactorClampsAndTakesNotANumberAsZero) {
  TskActiveSkinObject o(&host, nullptr);
  // Not-a-number compares false with both bounds, so a plain pair of limit tests would let it
  // through; that is why it has a case of its own.
  const struct {
    double in, out;
  } cases[] = {{-0.5, 0}, {1.5, 1}, {0.4, 0.4}, {std::nan(""), 0}};
  for (const auto& c : cases) {
    o.SetMorphFactor(c.in);
    EXPECT_NEAR(o.MorphFactor, c.out, 1e-12) << c.in;
  }
  EXPECT_TRUE(o.ObjectEnabled);
  EXPECT_TRUE(o.ObjectVisible);
  EXPECT_EQ(o.SkinData, skin.data.get());
}

TEST_F(SkinObjectTest, ARecordWithoutActivePictureGivesNoActiveLookToAnyObjectMadeFromIt) {
  auto rec = ButtonRecord("b1");
  rec.ActivePictureIndex = -1;
  TskActiveSkinObject first(&host, &rec);
  EXPECT_TRUE(IsNullRect(first.ActiveRect));
  // Making the object also clears the rectangle in the record, not just in the object. Other
  // objects made from the same record later are affected as well.
  EXPECT_TRUE(IsNullRect(rec.ActiveSkinRect));
  rec.ActivePictureIndex = 0;  // a picture now, but the record's rectangle is gone
  TskActiveSkinObject second(&host, &rec);
  EXPECT_TRUE(IsNullRect(second.ActiveRect));
  // Without an active look there is nothing to morph to, so entering must not start the timer.
  second.MouseEnter();
  EXPECT_EQ(host.morphStarts, 0);
  // The skin has two active pictures, 0 and 1, so index 7 has to give a null picture instead of
  // reading past the list.
  rec.ActivePictureIndex = 7;  // beyond the list
  TskActiveSkinObject third(&host, &rec);
  EXPECT_EQ(third.HoverPicture, nullptr);
}

// The mask is 10 x 10 with black at (3, 3). The points with 10 lie just past its last column or
// row and the one with -1 just before its first, so they check both limits as well as the colour.
TEST_F(SkinObjectTest, MaskHitTestIsTrueOnlyOnBlackInsideTheMask) {
  auto rec = ButtonRecord("b1");
  rec.ActiveMaskPictureIndex = 1;
  TskActiveSkinObject o(&host, &rec);
  const struct {
    int x, y;
    bool hit;
  } cases[] = {{3, 3, true}, {4, 3, false}, {10, 5, false}, {-1, 0, false}, {3, 10, false}};
  for (const auto& c : cases) EXPECT_EQ(o.HitTest(c.x, c.y), c.hit) << c.x << "," << c.y;
  rec.ActiveMaskPictureIndex = -1;
  TskActiveSkinObject noMask(&host, &rec);
  // The point lies well outside the 20 x 20 object, so without a mask the hit test does not check
  // the object's bounds either.
  EXPECT_TRUE(noMask.HitTest(50, 50));
  host.data = nullptr;
  EXPECT_TRUE(o.HitTest(4, 3));  // no skin: everything hits
}

// The frame picture already contains the normal look, so a partial redraw leaves the canvas white
// and a full one copies the grey 128. The active and inactive looks come from the parts picture
// and are drawn on a partial redraw too.
TEST_F(SkinObjectTest, NormalLookInTheFrameIsDrawnOnlyOnAFullRedraw) {
  auto rec = ButtonRecord("b1", false);
  TskActiveSkinObject o(&host, &rec);
  EXPECT_EQ(DrawnPixel(&o, false, 5, 5), clWhite);
  EXPECT_EQ(DrawnPixel(&o, true, 5, 5), RGB(128, 128, 128));
  o.Highlighted = true;
  EXPECT_EQ(DrawnPixel(&o, false, 5, 5), clLime);
  rec.InactiveSkinRect = RECT{60, 0, 80, 20};
  // A new object is made because the inactive rectangle was added to the record after the first
  // one had been constructed.
  TskActiveSkinObject inactive(&host, &rec);
  host.active = false;
  EXPECT_EQ(DrawnPixel(&inactive, false, 5, 5), clYellow);
}

// The pixel stays white even on a full redraw, so the object paints nothing itself, and the log
// holds the paint event and no other call.
TEST_F(SkinObjectTest, UserObjectOnlyFiresThePaintEvent) {
  TskDataUserObject rec("user");
  rec.SkinRect = RECT{0, 0, 20, 20};
  TskUserObject o(&host, &rec);
  EXPECT_EQ(DrawnPixel(&o, true, 5, 5), clWhite);
  EXPECT_EQ(host.log, std::vector<AnsiString>{"paint:user"});
}

// ---- Buttons ----------------------------------------------------------------------------

TEST_F(SkinObjectTest, GroupButtonsReleaseEachOther) {
  auto r1 = ButtonRecord("g1"), r2 = ButtonRecord("g2");
  // Buttons with the same group index exclude each other. Both are passed to Add, because the
  // host's object list is the way from one button to the others.
  r1.GroupIndex = r2.GroupIndex = 3;
  r1.DownRect = r2.DownRect = RECT{40, 0, 60, 20};
  auto* a = Add(new TskSkinButtonObject(&host, &r1));
  auto* b = Add(new TskSkinButtonObject(&host, &r2));
  a->MouseDown(5, 5, mbLeft);
  EXPECT_TRUE(a->Pressed);
  b->MouseDown(5, 5, mbLeft);
  EXPECT_TRUE(b->Pressed);
  EXPECT_FALSE(a->Pressed);
  b->MouseUp(5, 5, mbLeft);  // a group button stays down
  EXPECT_TRUE(b->Pressed);
  // Drops the entries of the first presses, so that the check for redraws covers the repeated
  // press alone.
  host.log.clear();
  b->MouseDown(5, 5, mbLeft);  // pressing a pressed group button changes nothing
  EXPECT_TRUE(b->Pressed);
  EXPECT_TRUE(host.Only("redraw:").empty());
  EXPECT_EQ(DrawnPixel(b, false, 5, 5), clBlue);  // in a group: down look without the mouse
}

TEST_F(SkinObjectTest, AButtonOutsideAGroupLooksDownOnlyWhileTheMouseStaysOverIt) {
  auto rec = ButtonRecord("b1", false);
  rec.DownRect = RECT{40, 0, 60, 20};
  TskSkinButtonObject b(&host, &rec);
  // The enter comes before the press, as with a real mouse; the down look of a button outside a
  // group depends on the mouse being over it, as the leave below shows.
  b.MouseEnter();
  b.MouseDown(5, 5, mbLeft);
  EXPECT_EQ(DrawnPixel(&b, false, 5, 5), clBlue);
  b.MouseLeave();
  EXPECT_EQ(DrawnPixel(&b, false, 5, 5), clWhite);  // normal look: the frame shows it
  host.log.clear();
  b.MouseUp(50, 50, mbLeft);  // released outside: no mouse-up event
  EXPECT_FALSE(b.Pressed);
  EXPECT_TRUE(host.Only("up:").empty());
}

TEST_F(SkinObjectTest, AButtonsMenuFromASkinnedPopupMenuOpensThroughThatMenu) {
  TskSkinPopupMenu popup(nullptr);
  int popups = 0;
  popup.OnPopup = TNotifyEvent([&](TObject*) { ++popups; });
  // Gives the popup two top items, of which sub has a child and so is a submenu. The loop below
  // can then offer the button both the root of the menu and a part of it.
  auto* sub = new TMenuItem(&popup);
  popup.Items()->Add(sub);
  sub->Add(new TMenuItem(&popup));
  popup.Items()->Add(new TMenuItem(&popup));
  auto rec = ButtonRecord("b1", false);
  TskSkinButtonObject b(&host, &rec);
  // The menu's own items, or one item of it: either way the menu opens itself.
  for (TMenuItem* item : {popup.Items(), sub}) {
    popups = 0;
    b.MenuItem = item;
    b.ShowMenu();
    // The count tells the cases apart in a failure message: 2 for the popup's own items, 1 for
    // sub.
    EXPECT_EQ(popups, 1) << item->Count();
  }
}

// The log must stay completely empty: a press on a disabled button asks for no redraw and sends no
// mouse-down event.
TEST_F(SkinObjectTest, DisabledButtonDrawsItsDisabledLookAndIgnoresThePress) {
  auto rec = ButtonRecord("b1", false);
  rec.DisableSkinRect = RECT{60, 0, 80, 20};
  TskSkinButtonObject b(&host, &rec);
  b.ObjectEnabled = false;
  b.MouseDown(5, 5, mbLeft);
  EXPECT_FALSE(b.Pressed);
  EXPECT_TRUE(host.log.empty());
  EXPECT_EQ(DrawnPixel(&b, false, 5, 5), clYellow);
}

TskDataSkinStdButton StdRecord(const AnsiString& name, TskStdCommand command) {
  TskDataSkinStdButton r(name);
  r.ActivePictureIndex = 0;
  r.SkinRect = RECT{0, 0, 20, 20};
  r.ActiveSkinRect = RECT{20, 0, 40, 20};
  r.Command = command;
  return r;
}

// Expected logs per command. "drop" is the host's TestActive call, which comes before the commands
// that close, resize or hide the window, but not before rolling up. The number after "state:" is
// the value of the requested TskWindowState, and cmDefault gives just its event.
TEST_F(SkinObjectTest, CloseActsAfterItsMouseUpEventAndEveryOtherCommandBefore) {
  const struct {
    TskStdCommand command;
    std::vector<AnsiString> expected;
  } cases[] = {
      {cmClose, {"up:btn", "drop", "close"}},
      {cmMaximize, {"drop", "state:2", "up:btn"}},
      {cmMinimize, {"drop", "state:1", "up:btn"}},
      {cmRollUp, {"rollup", "up:btn"}},
      {cmMinimizeToTray, {"drop", "tray", "up:btn"}},
      {cmDefault, {"up:btn"}},
  };
  for (const auto& c : cases) {
    auto rec = StdRecord("btn", c.command);
    TskSkinStdButtonObject b(&host, &rec);
    b.MouseEnter();
    b.MouseDown(5, 5, mbLeft);
    // Removes what entering and pressing logged, so the comparison starts at the release.
    host.log.clear();
    b.MouseUp(5, 5, mbLeft);
    std::vector<AnsiString> got;
    // Redraw requests are filtered out, since only the order of the command and its event matters
    // here.
    for (const auto& e : host.log)
      if (e.compare(0, 7, "redraw:") != 0) got.push_back(e);
    EXPECT_EQ(got, c.expected) << int(c.command);
    // The commands change the host, and the next case expects a normal window: maximizing one that
    // is already maximized would restore it instead.
    host.state = wsNormalState;
    host.rolled = false;
  }
}

// Calls DoCommand directly, so no mouse events get into the log. Maximize works as a toggle, and
// with alwaysTray set minimize goes to the tray and leaves the window state as it was.
TEST_F(SkinObjectTest, CommandsFollowTheFormsStateAndTheTraySetting) {
  auto max = StdRecord("max", cmMaximize);
  TskSkinStdButtonObject m(&host, &max);
  host.state = wsMaximizedState;
  m.DoCommand();
  EXPECT_EQ(host.state, wsNormalState);
  auto min = StdRecord("min", cmMinimize);
  TskSkinStdButtonObject n(&host, &min);
  host.alwaysTray = true;
  host.log.clear();
  n.DoCommand();
  EXPECT_EQ(host.log, (std::vector<AnsiString>{"drop", "tray"}));
  EXPECT_EQ(host.state, wsNormalState);
}

TEST_F(SkinObjectTest, RestoreHintReplacesAMaximizeHintWhileMaximized) {
  // Through the record reader, which fills the restore hint.
  auto ini = SkinIni("[max]\r\ncommand=cmmaximize\r\nhint=Maximize\r\nactivepictureindex=0\r\n");
  TskDataSkinStdButton rec("max");
  rec.LoadFromIni(ini.get());
  // The ini text has no restore hint, so this value comes from LoadFromIni.
  EXPECT_EQ(rec.RestoreHint, "Restore");
  TskSkinStdButtonObject b(&host, &rec);
  b.MouseEnter();
  EXPECT_EQ(b.Hint, "Maximize");
  // The hint is chosen when the mouse enters, so the test has to leave and enter again to see the
  // effect of the new window state.
  b.MouseLeave();
  host.state = wsMaximizedState;
  b.MouseEnter();
  EXPECT_EQ(b.Hint, "Restore");
}

TEST_F(SkinObjectTest, DefaultCaptionButtonDrawsItsFrameAndFillByState) {
  // There is no record to supply them, so the command and the rectangle are set by hand below.
  TskSkinStdButtonObject b(&host, nullptr);
  b.Command = cmClose;
  b.ObjectRect = RECT{0, 0, 17, 17};
  EXPECT_FALSE(b.HasRecord);
  host.data = nullptr;  // the default look needs no skin
  EXPECT_EQ(DrawnPixel(&b, false, 1, 1), ColorToRGB(clBtnFace));
  b.MouseOver = true;
  EXPECT_EQ(DrawnPixel(&b, false, 1, 1), static_cast<TColor>(13811126));
  // The corner belongs to the one-pixel frame, while (1, 1) is the first pixel of the fill.
  EXPECT_EQ(DrawnPixel(&b, false, 0, 0), static_cast<TColor>(8388608));
  // MouseOver is still true here, so this is the look of a button that is pressed with the mouse
  // over it.
  b.Pressed = true;
  EXPECT_EQ(DrawnPixel(&b, false, 1, 1), static_cast<TColor>(11899781));
}

// ---- Animated buttons ---------------------------------------------------------------------

TskDataSkinAnimate AnimateRecord(int frames, int interval) {
  TskDataSkinAnimate r("anim");
  r.ActivePictureIndex = 0;
  r.SkinRect = RECT{0, 0, 20, 20};
  // The strip is 80 wide, so four frames are 20 pixels each, with the greys 40, 80, 120 and 160.
  r.ActiveSkinRect = RECT{80, 0, 160, 20};
  r.CountFrames = frames;
  r.TimerInterval = interval;
  r.ButtonStyle = true;
  // Switched on deliberately: the object must turn morphing off for itself, as the first test
  // below checks.
  r.Morphing = true;
  return r;
}

// An interval of 100 at 25 per tick gives one new frame every four ticks. Frame 2 comes on tick 4,
// frame 3 on tick 8 and frame 4 on tick 12, where the animation ends and Highlighted turns false.
TEST_F(SkinObjectTest, AnimatedButtonAdvancesEveryFourthTickAndPlaysBackAfterLeaving) {
  auto rec = AnimateRecord(4, 100);
  TskSkinAnimateObject a(&host, &rec);
  EXPECT_FALSE(a.MorphEnabled);
  a.MouseEnter();
  EXPECT_EQ(host.animationStarts, 1);
  std::vector<int> frames;
  // The limit of 16 ends the loop if the animation never finishes; a correct run leaves it after
  // 12 ticks.
  for (int tick = 0; tick < 16 && a.Highlighted; ++tick) {
    a.AnimationTick();
    frames.push_back(a.FrameIndex);
  }
  EXPECT_EQ(frames, (std::vector<int>{1, 1, 1, 2, 2, 2, 2, 3, 3, 3, 3, 4}));
  // The animation is over but the mouse is still over the button, so the last frame stays visible:
  // 40 * 4 = 160.
  EXPECT_EQ(DrawnPixel(&a, false, 5, 5), RGB(160, 160, 160));
  a.MouseLeave();
  EXPECT_FALSE(a.Forward);
  // Playing back also needs several ticks per frame; the limit of 40 only prevents an endless loop
  // on failure.
  int ticks = 0;
  while (a.Highlighted && ticks < 40) a.AnimationTick(), ++ticks;
  EXPECT_EQ(a.FrameIndex, 1);
  EXPECT_EQ(DrawnPixel(&a, false, 5, 5), RGB(40, 40, 40));
}

// An interval of 10 is raised to 25, the length of one tick. A frame count of 0 becomes 1, so the
// width of the strip can be divided by it.
TEST_F(SkinObjectTest, AnimationIntervalIsAtLeastOneTickAndAStripWithoutFramesStaysStill) {
  auto fast = AnimateRecord(4, 10);
  TskSkinAnimateObject a(&host, &fast);
  EXPECT_EQ(a.TimerInterval, 25);
  auto none = AnimateRecord(0, 25);
  TskSkinAnimateObject b(&host, &none);
  EXPECT_EQ(b.CountFrames, 1);
  b.MouseEnter();
  for (int i = 0; i < 3; ++i) b.AnimationTick();
  EXPECT_EQ(b.FrameIndex, 1);
  EXPECT_FALSE(b.Highlighted);  // the one frame is the last: the animation ends
}

// ---- Value objects ------------------------------------------------------------------------

TEST_F(SkinObjectTest, SwitchTogglesOnEachLeftClick) {
  TskDataSkinSwitch rec("sw");
  rec.ActivePictureIndex = 0;
  rec.SkinRect = RECT{0, 0, 20, 20};
  rec.ActiveSkinRect = RECT{20, 0, 40, 20};
  TskSkinSwitchObject s(&host, &rec);
  EXPECT_EQ(s.State, swsOff);
  s.MouseEnter();
  EXPECT_FALSE(s.Highlighted);  // hovering changes no look
  s.MouseDown(5, 5, mbLeft);
  EXPECT_EQ(s.State, swsOn);
  EXPECT_TRUE(s.Highlighted);
  s.MouseDown(5, 5, mbRight);
  EXPECT_EQ(s.State, swsOn);
  s.MouseDown(5, 5, mbLeft);
  EXPECT_EQ(host.Only("switch:"), (std::vector<AnsiString>{"switch:sw:on", "switch:sw:off"}));
}

// The value runs from begin to end, so the points set both the direction and the scale. The button
// is 10 x 10, and MouseDownChangeValue lets a press beside it move it.
TskDataSkinTrackBar TrackRecord(POINT begin, POINT end, int minValue, int maxValue) {
  TskDataSkinTrackBar r("track");
  r.ActivePictureIndex = 0;
  r.SkinRect = RECT{0, 0, 120, 120};
  r.ButtonRect = RECT{40, 0, 50, 10};
  r.BeginPoint = begin;
  r.EndPoint = end;
  r.MinValue = minValue;
  r.MaxValue = maxValue;
  r.MouseDownChangeValue = true;
  return r;
}

// The track is 100 pixels long for 100 values, so a button at x = 60 stands for 60 - 10 = 50.
TEST_F(SkinObjectTest, HorizontalTrackDragsClampsPressesAndIgnoresStepsOffTheTrack) {
  auto rec = TrackRecord({10, 5}, {110, 5}, 0, 100);
  TskSkinTrackBarObject t(&host, &rec);
  EXPECT_FALSE(t.Vertical);
  EXPECT_EQ(t.ThumbPos.x, 10);
  t.MouseDown(10, 5, mbLeft);  // on the button
  EXPECT_TRUE(t.DragInProgress);
  t.MouseMove(60, 5);
  EXPECT_EQ(t.Value, 50);
  t.MouseMove(200, 5);  // would pass 110: ignored, not clamped
  EXPECT_EQ(t.ThumbPos.x, 60);
  t.MouseUp(200, 5, mbLeft);
  // Unlike a drag step, a press past the end is clamped: x = 200 becomes 110, the end point, and
  // gives the maximum.
  t.MouseDown(200, 40, mbLeft);  // a press beside the button moves it there
  EXPECT_EQ(t.ThumbPos.x, 110);
  EXPECT_EQ(t.Value, 100);
  EXPECT_EQ(host.Only("track:"), (std::vector<AnsiString>{"track:track:50", "track:track:100"}));
}

// Points are interpolated between begin and end. Value 25 on the horizontal track gives 10 + 25 =
// 35, and 45 on the vertical one gives 100 - 45 = 55. A range of zero width cannot be divided by
// and yields the begin point.
TEST_F(SkinObjectTest, TrackTables) {
  const struct {
    POINT begin, end;
    int minValue, maxValue, value;
    POINT point;
  } cases[] = {
      {{10, 5}, {110, 5}, 0, 100, 25, {35, 5}},
      {{5, 100}, {5, 10}, 0, 90, 0, {5, 100}},   // vertical: the minimum at the bottom
      {{5, 100}, {5, 10}, 0, 90, 90, {5, 10}},
      {{5, 100}, {5, 10}, 0, 90, 45, {5, 55}},
      {{10, 5}, {110, 5}, 50, 50, 50, {10, 5}},  // a range of zero width
  };
  for (const auto& c : cases) {
    auto rec = TrackRecord(c.begin, c.end, c.minValue, c.maxValue);
    TskSkinTrackBarObject t(&host, &rec);
    const POINT p = t.ValueToPoint(c.value);
    EXPECT_EQ(p.x, c.point.x) << c.value;
    EXPECT_EQ(p.y, c.point.y) << c.value;
  }
  auto vertical = TrackRecord({5, 100}, {5, 10}, 0, 90);
  TskSkinTrackBarObject v(&host, &vertical);
  EXPECT_TRUE(v.Vertical);
  v.MouseDown(5, 100, mbLeft);
  // Moves the button up by 45 of the 90 pixels, which is half of the range 0 to 90.
  v.MouseMove(5, 55);  // up grows the value
  EXPECT_EQ(v.Value, 45);
  // One point as both ends: no values, no change, no crash.
  auto point = TrackRecord({5, 5}, {5, 5}, 0, 10);
  TskSkinTrackBarObject dot(&host, &point);
  dot.MouseDown(5, 40, mbLeft);
  EXPECT_EQ(dot.Value, 0);
}

// The range is zero when the gauge is constructed, so its first progress point must be found
// without a division by it.
TEST_F(SkinObjectTest, GaugeProgressPointAndZeroWidthRange) {
  TskDataSkinGauge rec("gauge");
  rec.SkinRect = RECT{0, 0, 100, 20};
  rec.MinValue = 0;
  rec.MaxValue = 0;
  TskSkinGaugeObject g(&host, &rec);
  EXPECT_EQ(g.ProgressPoint.x, 0);
  g.MaxValue = 100;
  g.Value = 30;
  EXPECT_EQ(g.ValueToPoint().x, 30);
  g.Vertical = true;
  // A vertical gauge fills from the bottom: 30 percent of the height of 20 is 6, and 20 - 6 = 14.
  EXPECT_EQ(g.ValueToPoint().y, 14);
  g.MouseEnter();
  EXPECT_EQ(host.morphStarts, 0);
}

// Frames count from 1, so 60 of 100 gives frame 3 of 5 and the maximum gives the last one. Zero
// frames, an empty range and a range smaller than the number of frames must all fall back to frame
// 1.
TEST_F(SkinObjectTest, FrameGaugeTable) {
  const struct {
    int frames, minValue, maxValue, value, frame;
  } cases[] = {
      {5, 0, 100, 60, 3}, {5, 0, 100, 0, 1},   {5, 0, 100, 100, 5}, {1, 0, 100, 60, 1},
      {0, 0, 100, 60, 1}, {5, 50, 50, 50, 1},  {3, 10, 11, 11, 1},
  };
  for (const auto& c : cases) {
    TskDataSkinFrameGaugeObject rec("fg");
    rec.ActivePictureIndex = 0;
    rec.ActiveSkinRect = RECT{80, 0, 160, 20};
    rec.CountFrames = c.frames;
    rec.MinValue = c.minValue;
    rec.MaxValue = c.maxValue;
    TskSkinFrameGaugeObject g(&host, &rec);
    g.Value = c.value;
    // Called for its effect and not for the pixel: drawing brings FrameIndex in line with the new
    // value.
    DrawnPixel(&g, true, 0, 0);
    EXPECT_EQ(g.FrameIndex, c.frame) << c.frames << " " << c.value;
  }
}

// Five frames share a strip 200 wide, 40 each. Going from the first to the last takes four steps,
// so one step is 100 / 4 = 25, the amount that the regulator tests expect.
TskDataSkinFrameRegulatorObject RegulatorRecord(TskRegulatorKind kind) {
  TskDataSkinFrameRegulatorObject r("knob");
  r.ActivePictureIndex = 0;
  r.SkinRect = RECT{0, 0, 40, 40};
  r.ActiveSkinRect = RECT{0, 0, 200, 40};
  r.CountFrames = 5;
  r.MinValue = 0;
  r.MaxValue = 100;
  r.Kind = kind;
  return r;
}

// The centre is (20, 20). Below it is 0, left 90, above 180 and right 270. The centre itself has
// no direction and gives -1, and a point far outside the object counts by its direction alone.
TEST_F(SkinObjectTest, RegulatorAnglesRunClockwiseFromBelow) {
  auto rec = RegulatorRecord(rkRound);
  TskSkinFrameRegulatorObject k(&host, &rec);
  const struct {
    int x, y, angle;
  } cases[] = {{20, 35, 0}, {5, 20, 90}, {20, 5, 180}, {35, 20, 270}, {5, 35, 45}, {20, 20, -1}, {-50, 20, 90}};
  for (const auto& c : cases) EXPECT_EQ(k.PointToAngle(c.x, c.y), c.angle) << c.x << "," << c.y;
}

TEST_F(SkinObjectTest, RoundRegulatorCountsTheSeamCrossingAsAStepUpAndIgnoresTheCentre) {
  auto rec = RegulatorRecord(rkRound);
  TskSkinFrameRegulatorObject k(&host, &rec);
  // No drag starts, so the move that follows must leave the value alone as well.
  k.MouseDown(20, 20, mbLeft);  // the exact centre: nothing starts
  EXPECT_FALSE(k.DragInProgress);
  k.MouseMove(25, 30);
  EXPECT_EQ(k.Value, 0);
  // Just right of the seam below (about 355 degrees), then just left of it (about 3).
  k.MouseDown(21, 39, mbLeft);
  EXPECT_GT(k.LastPos, 300);
  // The two points lie about 3 degrees either side of the seam, so the raw angle drops by more
  // than 350. Taken literally that would be a large turn back; it must count as one step forward,
  // from 0 to 25.
  k.MouseMove(19, 39);
  EXPECT_LT(k.PrevPos, 10);
  EXPECT_EQ(k.Value, 25);
  EXPECT_EQ(host.Only("regulator:"), std::vector<AnsiString>{"regulator:knob:25"});
}

TEST_F(SkinObjectTest, LinearRegulatorStepsOncePerMoveOfAFramesWidthShare) {
  auto rec = RegulatorRecord(rkHorizontal);
  TskSkinFrameRegulatorObject k(&host, &rec);
  EXPECT_EQ(k.FrameWidth, 40);
  k.MouseDown(10, 10, mbLeft);
  k.MouseMove(19, 10);  // 9 pixels: no step
  EXPECT_EQ(k.Value, 0);
  k.MouseMove(40, 10);  // far, but one step per move
  EXPECT_EQ(k.Value, 25);
  // This is a step down although the pointer is back where it was pressed, so distances are
  // measured from a point that moves along with the steps and not from the original press.
  k.MouseMove(10, 10);
  EXPECT_EQ(k.Value, 0);
  k.MouseMove(0, 10);  // below the minimum: clamped, no change
  EXPECT_EQ(k.Value, 0);
  // One frame: no steps, no division.
  auto single = RegulatorRecord(rkVertical);
  single.CountFrames = 1;
  TskSkinFrameRegulatorObject s(&host, &single);
  s.MouseDown(10, 30, mbLeft);
  s.MouseMove(10, 0);
  EXPECT_EQ(s.Value, 0);
  EXPECT_EQ(s.ValueToFrame(), 1);
}

// ---- Labels -------------------------------------------------------------------------------

TEST_F(SkinObjectTest, BitLabelTakesSymbolsByRowAndColumnAndStopsAtTheEdge) {
  TskDataSkinBitLabel rec("clock");
  rec.ActivePictureIndex = 0;
  rec.SkinRect = RECT{0, 0, 45, 20};
  rec.ActiveSkinRect = RECT{0, 40, 100, 80};
  rec.SymbolWidth = 10;
  rec.SymbolHeight = 20;
  rec.TextValue = "1:?30";
  rec.Symbols->Add("0123456789");
  rec.Symbols->Add(":");
  TskSkinBitLabelObject l(&host, &rec);
  EXPECT_EQ(DrawnPixel(&l, true, 5, 5), RGB(20, 0, 0));            // "1": row 0, column 1
  EXPECT_EQ(DrawnPixel(&l, true, 15, 5), RGB(0, 0, 0));            // ":": row 1, column 0
  EXPECT_EQ(DrawnPixel(&l, true, 25, 5), RGB(128, 128, 128));      // "?": background
  EXPECT_EQ(DrawnPixel(&l, true, 35, 5), RGB(60, 0, 0));           // "3"
  EXPECT_EQ(DrawnPixel(&l, true, 44, 5), RGB(0, 0, 0));            // "0", cut at the edge
  EXPECT_EQ(DrawnPixel(&l, true, 46, 5), clWhite);                 // nothing after it
}

TEST_F(SkinObjectTest, RightAlignedLabelEndsItsTextAtTheRightEdge) {
  TskDataSkinLabel rec("label");
  rec.SkinRect = RECT{0, 0, 100, 20};
  rec.TextValue = "WWWW";
  rec.FontName = "Arial";
  rec.FontHeight = 14;
  rec.FontColor = clBlack;
  rec.Alignment = taRightJustify;
  TskSkinLabelObject l(&host, &rec);
  TBitmap b;
  b.SetPixelFormat(pf24bit);
  b.SetSize(100, 20);
  // The bitmap is not filled beforehand. The full redraw has to cover all of it with the grey
  // background, or an unpainted black pixel could be counted as text.
  l.Draw(b.Canvas(), true);
  int first = -1, last = -1;
  // Looks for the first and last column with a fully black pixel. The bounds below are loose,
  // because the exact edges depend on how the font is rendered.
  for (int x = 0; x < 100; ++x)
    for (int y = 0; y < 20; ++y)
      if (b.Canvas()->Pixels(x, y) == clBlack) {
        if (first < 0) first = x;
        last = x;
      }
  ASSERT_GE(first, 0);
  EXPECT_GE(last, 95);
  EXPECT_GT(first, 50);
}

}  // namespace
}  // namespace kelnor::test

namespace kelnor::test {
namespace {

// Adds a real form as the host's owner, because the caption reads its text from there, and a
// record that covers the top 100 x 20 pixels. The tests make their captions on the stack, so those
// are gone before TearDown deletes the form.
class CaptionTest : public SkinObjectTest {
 protected:
  void SetUp() override {
    SkinObjectTest::SetUp();
    // Has to come before the first TForm is created.
    InitForms();
    form = new TForm(nullptr);
    host.owner = form;
    rec.ActivePictureIndex = 0;
    rec.SkinRect = RECT{0, 0, 100, 20};
    rec.ActiveSkinRect = RECT{0, 0, 100, 20};
    rec.TextRect = RECT{0, 0, 100, 20};
    rec.FontName = "Arial";
    rec.FontHeight = 14;
    rec.DefaultCaption = true;
  }
  void TearDown() override {
    delete form;
    SkinObjectTest::TearDown();
  }
  TForm* form = nullptr;
  TskDataSkinCaption rec{"caption"};
};

TEST_F(CaptionTest, ALongCaptionEndsWithAnEllipsisAndFits) {
  form->SetCaption(WideString(L"Een veel te lange titel voor dit kleine vak"));
  TskSkinCaptionObject c(&host, &rec);
  DrawnPixel(&c, true, 0, 0);
  // An assertion and not an expectation, since the size is unsigned and size() - 3 would wrap
  // around for a shorter text.
  ASSERT_GE(c.LastDrawnText.size(), 3u);
  EXPECT_EQ(c.LastDrawnText.substr(c.LastDrawnText.size() - 3), L"...");
  TBitmap b;
  b.SetSize(1, 1);
  // Measures with the same font name and height as the record; the 1 x 1 bitmap only supplies a
  // canvas for it.
  b.Canvas()->Font()->SetName("Arial");
  b.Canvas()->Font()->SetHeight(14);
  EXPECT_LE(WideTextWidth(b.Canvas(), c.LastDrawnText), 100);
  form->SetCaption(WideString());
  // Cleared by hand, so that the check below tells whether drawing an empty caption wrote any
  // text.
  c.LastDrawnText.clear();
  DrawnPixel(&c, true, 0, 0);
  EXPECT_TRUE(c.LastDrawnText.empty());  // background only
}

TEST_F(CaptionTest, AMaximizedChildAddsItsCaptionInBrackets) {
  form->SetCaption(WideString(L"Main"));
  host.childCaption = L"Doc";
  TskSkinCaptionObject c(&host, &rec);
  EXPECT_EQ(c.PassText(), L"Main - [Doc]");
}

// A button is the image plus 4 in both directions, 20 x 16, and the next one starts 24 further on.
// Three buttons take 3 * 24 = 72, and with 5 more the text moves right by 77.
TEST_F(CaptionTest, QuickButtonsMoveTheTextRightAndCentreIt) {
  TskQuickButtonItems items(nullptr);
  for (int i = 0; i < 3; ++i) items.Add();
  TCustomImageList images(nullptr);
  images.SetWidth(16);
  images.SetHeight(12);
  host.quick = &items;
  host.images = &images;
  rec.TextRect = RECT{4, 0, 96, 20};
  TskSkinCaptionObject c(&host, &rec);
  // Holds before the first draw, so the shift follows from the number of buttons and the image
  // size and not from the item rectangles, which are checked only after drawing.
  EXPECT_EQ(c.TextRect().left, 4 + 77);
  DrawnPixel(&c, true, 0, 0);
  EXPECT_EQ(RectWidth(items.Items(0)->ItemRect), 20);
  EXPECT_EQ(RectHeight(items.Items(0)->ItemRect), 16);
  EXPECT_EQ(items.Items(1)->ItemRect.left - items.Items(0)->ItemRect.left, 24);
}

TEST_F(CaptionTest, RightClickOpensTheSystemMenuOnlyOffTheQuickButtons) {
  TskQuickButtonItems items(nullptr);
  items.Add();
  TCustomImageList images(nullptr);
  images.SetWidth(16);
  images.SetHeight(12);
  host.quick = &items;
  host.images = &images;
  host.fullBorder = true;
  TskSkinCaptionObject c(&host, &rec);
  DrawnPixel(&c, true, 0, 0);  // lays the quick button out
  const RECT b = items.Items(0)->ItemRect;
  // The points below are derived from this rectangle, so the cases would mean nothing if the draw
  // had not laid the button out.
  ASSERT_FALSE(IsNullRect(b));
  struct Case {
    int x;
    bool disabled;
    size_t menus;
  } cases[] = {
      {b.left + 2, false, 0},     // on the quick button
      {b.right + 30, false, 1},   // on the caption beside it
      {b.right + 30, true, 0},    // the system menu switched off
  };
  for (const Case& k : cases) {
    host.log.clear();
    host.noSystemMenu = k.disabled;
    // A release without a press before it is enough to open the menu.
    c.MouseUp(k.x, b.top + 2, mbRight);
    EXPECT_EQ(host.Only("sysmenu:").size(), k.menus) << "x " << k.x << " disabled " << k.disabled;
  }
}

// An interval of 100 is four ticks of 25, so five frames give 5 * 4 = 20 entries, followed by a 6.
// That value, one past the last frame, stands for the plain look; the tick after it returns false
// and ends the loop.
TEST_F(CaptionTest, ActivationPlaysEachFrameForFourTicksThenThePlainLook) {
  rec.AnimateSkinRect = RECT{80, 0, 180, 20};
  rec.FrameCount = 5;
  rec.AnimateInterval = 100;
  TskSkinCaptionObject c(&host, &rec);
  c.Highlighted = true;
  c.RestartAnimation();
  // Starts with the frame that is shown before the first tick, which is why frame 1 is also
  // expected four times.
  std::vector<int> frames{c.AnimFrame};
  while (c.AnimationTick()) frames.push_back(c.AnimFrame);
  std::vector<int> expected;
  for (int f = 1; f <= 5; ++f)
    for (int t = 0; t < 4; ++t) expected.push_back(f);
  expected.push_back(6);
  EXPECT_EQ(frames, expected);
  // A skin whose animation has no frames never divides by its count.
  rec.FrameCount = 0;
  TskSkinCaptionObject none(&host, &rec);
  none.Highlighted = true;
  none.RestartAnimation();
  // The result is ignored; the point is that drawing with zero frames completes.
  DrawnPixel(&none, true, 0, 0);
}

TEST_F(CaptionTest, AnAnimationFrameOnASideOfTheFrameAreaIsStretchedWhole) {
  // A caption down the left edge of the frame picture, drawn taller than in
  // the picture: its top 20 rows are red, the next white.
  rec.SkinRect = RECT{0, 0, 20, 60};
  // With the active and text rectangles empty, no other look or text can cover the animation frame
  // at the tested pixel.
  rec.ActiveSkinRect = RECT{};
  rec.TextRect = RECT{};
  rec.AnimateSkinRect = RECT{0, 0, 20, 80};
  rec.FrameCount = 1;
  struct Case {
    bool nc;
    TColor at22;
  } cases[] = {
      {true, clRed},     // stretched whole: row 22 comes from row 17
      {false, clWhite},  // ends kept along the height: row 22 is row 22
  };
  for (const Case& k : cases) {
    host.nc = k.nc;
    TskSkinCaptionObject c(&host, &rec);
    // The strip is 80 high and the object 100, so when stretched whole, row 22 reads from 22 * 80
    // / 100 = 17, which is still red.
    c.ObjectRect = RECT{0, 0, 20, 100};
    c.AnimFrame = 1;
    EXPECT_EQ(DrawnPixel(&c, true, 5, 22), k.at22) << "frame area " << k.nc;
  }
}

// The caption object is new, so an empty LastDrawnText shows that its own text was not drawn once
// the host had handled the painting.
TEST_F(CaptionTest, CaptionPaintEventReplacesTheText) {
  form->SetCaption(WideString(L"Main"));
  host.captionPaint = true;
  TskSkinCaptionObject c(&host, &rec);
  DrawnPixel(&c, true, 0, 0);
  EXPECT_TRUE(c.LastDrawnText.empty());
}

}  // namespace
}  // namespace kelnor::test
