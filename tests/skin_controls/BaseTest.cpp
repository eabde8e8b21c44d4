// The skinned control bases: record lookup, default and skinned looks,
// sizing by record, rectangle mapping, window regions, blending.
#include "tests/skin_controls/SkinControlsFixture.h"

using namespace kelnor;
using namespace kelnor::test;

namespace {

// Counts the two looks; draws the default look in one colour.
template <class Base>
class Counting : public Base {
 public:
  using Base::Base;
  // The tests read these counters directly, often as a value before against a value after, since a
  // paint may ask for a look more than once.
  int defaults = 0, skinned = 0, refreshes = 0;
  // The base is not called here, so a green pixel in a test picture can only come from this
  // default look.
  void CreateControlDefaultImage(TBitmap* b) override {
    ++defaults;
    b->Canvas()->Brush()->SetColor(clGreen);
    b->Canvas()->FillRect(RECT{0, 0, b->Width(), b->Height()});
  }
  // Unlike the default look, this one passes on to the base, so the record's real picture is
  // painted and its pixels can be checked.
  void CreateControlSkinImage(TBitmap* b) override {
    ++skinned;
    Base::CreateControlSkinImage(b);
  }
};

using CountingControl = Counting<TskSkinCustomControl>;
using CountingGraphic = Counting<TskGraphicSkinCustomControl>;

}  // namespace

// The mode follows from which corner points are set: -1 for an empty source, 1 for nine parts, 2
// for width only, 3 for height only, 0 for a fixed size. The bottom-right point needs both
// coordinates to count, as (5, 5) does and (5, 0) does not. For the top-right point one nonzero
// coordinate is enough: (0, 3) still gives mode 2.
TEST(SkinGeometry, ResizeModeTable) {
  struct Case {
    RECT skin;
    POINT rt, lb, rb;
    int mode;
  } cases[] = {
      {{0, 0, 0, 10}, {5, 0}, {0, 5}, {5, 5}, -1},  // empty source: no geometry
      {{0, 0, 10, 0}, {0, 0}, {0, 0}, {0, 0}, -1},
      {{0, 0, 20, 10}, {0, 0}, {0, 0}, {5, 5}, 1},
      {{0, 0, 20, 10}, {15, 0}, {0, 0}, {5, 0}, 2},  // rb with one coordinate 0 is not nine-part
      {{0, 0, 20, 10}, {0, 0}, {0, 7}, {0, 5}, 3},
      {{0, 0, 20, 10}, {0, 0}, {0, 0}, {0, 0}, 0},
      {{0, 0, 20, 10}, {0, 3}, {0, 7}, {0, 0}, 2},  // the top-right point wins over the bottom-left
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.mode);
    EXPECT_EQ(c.mode, TskSkinGeometry::ResizeModeOf(c.skin, c.rt, c.lb, c.rb));
  }
}

TEST(SkinGeometry, MapSkinRectZones) {
  // A 60 x 40 nine-part record drawn at 100 x 70: dw 40, dh 30.
  TskSkinGeometry g;
  g.SkinRect = RECT{0, 0, 60, 40};
  // The four points split the record into columns at x 10 and 50 and rows at y 10 and 30. An edge
  // beyond the far line moves by the growth and one before it stays. So in {2, 2, 55, 35} the left
  // and top stay at 2, while 55 + 40 gives 95 and 35 + 30 gives 65.
  g.LTPoint = POINT{10, 10};
  g.RTPoint = POINT{50, 10};
  g.LBPoint = POINT{10, 30};
  g.RBPoint = POINT{50, 30};
  g.ResizeMode = 1;
  struct Case {
    RECT in, out;
  } cases[] = {
      {{1, 1, 9, 9}, {1, 1, 9, 9}},            // wholly top-left
      {{51, 1, 59, 9}, {91, 1, 99, 9}},        // wholly top-right: moves right
      {{1, 31, 9, 39}, {1, 61, 9, 69}},        // wholly bottom-left: moves down
      {{51, 31, 59, 39}, {91, 61, 99, 69}},    // wholly bottom-right: both
      {{2, 2, 55, 35}, {2, 2, 95, 65}},        // top-left to bottom-right grows by the full change
      {{2, 2, 55, 8}, {2, 2, 95, 8}},          // the top row grows only in width
      {{2, 32, 55, 38}, {2, 62, 95, 68}},      // bottom row: grows and moves down
      {{2, 2, 8, 35}, {2, 2, 8, 65}},          // left column grows in height
      {{52, 2, 58, 35}, {92, 2, 98, 65}},      // right column moves right and grows
      {{20, 15, 40, 25}, {20, 15, 40, 25}},    // in the middle: unchanged
  };
  for (const Case& c : cases) {
    const RECT r = g.Map(c.in, 100, 70);
    EXPECT_TRUE(IsEqualRects(c.out, r)) << c.in.left << "," << c.in.top << " -> " << r.left << "," << r.top << ","
                                        << r.right << "," << r.bottom;
  }
  // Width only: a rectangle over the middle grows, one right of it moves.
  g.ResizeMode = 2;
  // The corner points stay as set above, so only the mode changes the outcome. The right edge 55
  // lies beyond 50 and goes to 95, while 12 to 20 keeps its place. Top and bottom stay as they
  // were, although the target is 30 higher than the record.
  EXPECT_TRUE(IsEqualRects(RECT{5, 0, 95, 5}, g.Map(RECT{5, 0, 55, 5}, 100, 70)));
  EXPECT_TRUE(IsEqualRects(RECT{92, 0, 98, 5}, g.Map(RECT{52, 0, 58, 5}, 100, 70)));
  EXPECT_TRUE(IsEqualRects(RECT{12, 0, 20, 5}, g.Map(RECT{12, 0, 20, 5}, 100, 70)));
  g.ResizeMode = 3;
  // The same rule turned to the vertical: 35 + 30 gives 65 for the growing rectangle, and 32 to 38
  // moves as a whole to 62 to 68. The horizontal edges are left alone.
  EXPECT_TRUE(IsEqualRects(RECT{0, 5, 5, 65}, g.Map(RECT{0, 5, 5, 35}, 100, 70)));
  EXPECT_TRUE(IsEqualRects(RECT{0, 62, 5, 68}, g.Map(RECT{0, 32, 5, 38}, 100, 70)));
  g.ResizeMode = 0;
  // In a fixed record even a rectangle right of the far column stays put, whatever target size is
  // passed.
  EXPECT_TRUE(IsEqualRects(RECT{52, 0, 58, 5}, g.Map(RECT{52, 0, 58, 5}, 100, 70)));
}

TEST_F(SkinControlsTest, DefaultLookWithoutSkinSkinnedLookWithIt) {
  LoadedSkin skin;
  for (bool windowed : {true, false}) {
    SCOPED_TRACE(windowed);
    TControl* c;
    // The two counting classes share no base that has the counters, so the loop keeps their
    // addresses and runs the same checks on both kinds.
    int *defaults, *skinned;
    if (windowed) {
      auto* w = Make<CountingControl>(0, 0, 80, 50);
      w->SetSkinDataName("panel");
      c = w, defaults = &w->defaults, skinned = &w->skinned;
    } else {
      auto* g = Make<CountingGraphic>(0, 0, 80, 50);
      g->SetSkinDataName("panel");
      c = g, defaults = &g->defaults, skinned = &g->skinned;
    }
    auto dib = PaintControl(c);
    EXPECT_EQ(Rgb(clGreen), dib->At(40, 25));
    EXPECT_GE(*defaults, 1);
    EXPECT_EQ(0, *skinned);
    // The first paint may draw the default look more than once, so its count is stored. An
    // unchanged count after the skinned paint shows that the default look was not drawn
    // underneath.
    const int before = *defaults;
    if (auto* w = dynamic_cast<CountingControl*>(c))
      w->SetSkinData(skin.data);
    else
      static_cast<CountingGraphic*>(c)->SetSkinData(skin.data);
    dib = PaintControl(c);
    EXPECT_GE(*skinned, 1);
    EXPECT_EQ(before, *defaults);
    // The nine-part record at 80 x 50: border blue, client yellow, corners kept.
    EXPECT_EQ(Rgb(clBlue), dib->At(2, 2));
    EXPECT_EQ(Rgb(clBlue), dib->At(77, 47));
    EXPECT_EQ(Rgb(clYellow), dib->At(40, 25));
    EXPECT_EQ(Rgb(clBlue), dib->At(40, 45));
    SaveDib(*dib, windowed ? "base_windowed_skinned.png" : "base_windowless_skinned.png");
  }
}

// One zero dimension is enough to stop the painting: the windowed control has no width, the
// windowless one no height. The second half gives the windowed control a real size but switches
// the default look off, and with no skin set neither look may be made.
TEST_F(SkinControlsTest, ZeroSizePaintsNothingAndBlankWithoutDrawDefault) {
  auto* c = Make<CountingControl>(0, 0, 0, 20);
  TestDib dib(10, 10);
  c->PaintTo(dib.Dc(), 0, 0);
  EXPECT_EQ(0, c->defaults + c->skinned);
  auto* g = Make<CountingGraphic>(0, 0, 30, 0);
  // A windowless control has no window to print from, so the device context travels in the WParam
  // of a paint message.
  g->Perform(WM_PAINT, reinterpret_cast<WPARAM>(dib.Dc()), 0);
  EXPECT_EQ(0, g->defaults + g->skinned);
  c->SetBounds(0, 0, 30, 20);
  c->SetDrawDefault(false);
  auto painted = PaintControl(c);
  EXPECT_EQ(0, c->defaults + c->skinned);
  EXPECT_NE(Rgb(clGreen), painted->At(15, 10));
}

TEST_F(SkinControlsTest, RecordNameTakesEffectAtTheNextPaint) {
  LoadedSkin skin;
  auto* c = Make<CountingControl>(0, 0, 80, 50);
  c->SetSkinDataName("nosuchrecord");
  c->SetSkinData(skin.data);
  // -1 stands for no record. A name that the skin does not have leaves the control in that state
  // even though a skin is set.
  EXPECT_EQ(-1, c->SkinRecordIndex());
  c->SetSkinDataName("panel");
  EXPECT_EQ(-1, c->SkinRecordIndex());  // stored only
  // The paint looks up the stored name. Code that needs the new record earlier must call
  // ChangeSkinData itself, as the cursor test below does.
  PaintControl(c);
  EXPECT_NE(-1, c->SkinRecordIndex());
  // Clearing works at once, without waiting for a paint.
  c->ClearSkinIndex();
  EXPECT_EQ(-1, c->SkinRecordIndex());
}

TEST_F(SkinControlsTest, EmptySkinKeepsDefaultLookAndFreedSkinIsForgotten) {
  auto* empty = new TskSkinData(form);
  auto* c = Make<CountingControl>(0, 0, 80, 50);
  c->SetSkinDataName("panel");
  // With no record in force the default width also resizes the control, from 80 to 33.
  c->SetDefaultWidth(33);
  c->SetSkinData(empty);  // an empty skin: no ChangeSkinData, no default size yet
  EXPECT_EQ(33, c->Width());
  // Moving away from 33 makes the next check meaningful: if setting the same empty skin again
  // applied the default size, the width would fall back from 80 to 33.
  c->SetWidth(80);
  c->SetSkinData(empty);
  EXPECT_EQ(80, c->Width());
  {
    // The skin lives only to the end of this block, while the control lives on. The control must
    // drop its pointer when the skin goes, or the paint further down would use freed memory.
    LoadedSkin skin;
    c->SetSkinData(skin.data);
    PaintControl(c);
    EXPECT_GE(c->skinned, 1);
  }
  EXPECT_EQ(nullptr, c->SkinData());
  // Without the skin the control has to fall back to its default look, so this counter must rise
  // again with the next paint.
  const int before = c->defaults;
  PaintControl(c);
  EXPECT_GT(c->defaults, before);
}

TEST_F(SkinControlsTest, SkinCursorFromRecordOrDefault) {
  LoadedSkin skin;
  auto* c = Make<TskSkinCustomControl>(0, 0, 80, 50);
  // A cursor other than the default is set first, so that the checks show the skin cursor
  // replacing it.
  c->SetCursor(crHandPoint);
  c->SetUseSkinCursor(true);
  c->SetSkinDataName("panel");
  c->SetSkinData(skin.data);  // the record has cursorindex 2
  // The record's cursor index counts from the skin's StartCursorIndex, so index 2 becomes
  // StartCursorIndex + 2 in the screen's cursor numbers.
  EXPECT_EQ(skin.data->StartCursorIndex + 2, static_cast<int>(c->Cursor()));
  // A record without a cursor gives the default cursor.
  c->SetSkinDataName("fixed");
  // Changing the name only stores it. This call applies the new record, and with it the cursor,
  // without a paint.
  c->ChangeSkinData();
  EXPECT_EQ(crDefault, c->Cursor());
  // This control never gets a skin. Asking for the skin cursor still overrides the hand that was
  // set and gives the default one.
  auto* fresh = Make<TskSkinControl>(0, 0, 10, 10);
  fresh->SetCursor(crHandPoint);
  fresh->SetUseSkinCursor(true);
  fresh->ChangeSkinData();
  EXPECT_EQ(crDefault, fresh->Cursor());
}

TEST_F(SkinControlsTest, SizingFollowsTheRecord) {
  LoadedSkin skin;
  struct Case {
    const char* record;
    int askW, askH, w, h;
  } cases[] = {
      {"fixed", 100, 90, 20, 20},     // fixed: snaps back to the source size
      {"hbar", 100, 90, 100, 20},     // width only: height stays the source height
      {"panel", 100, 90, 100, 90},    // nine-part: any size
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.record);
    for (bool windowed : {true, false}) {
      TControl* c;
      if (windowed) {
        auto* w = Make<TskSkinCustomControl>(0, 0, 50, 50);
        w->SetSkinDataName(k.record);
        w->SetSkinData(skin.data);
        c = w;
      } else {
        auto* g = Make<TskGraphicSkinCustomControl>(0, 0, 50, 50);
        g->SetSkinDataName(k.record);
        g->SetSkinData(skin.data);
        c = g;
      }
      // The record corrects only the size that is asked for, not the position. For "fixed" a
      // request of 100 x 90 at (5, 6) ends as 20 x 20 with its left edge still at 5.
      c->SetBounds(5, 6, k.askW, k.askH);
      EXPECT_EQ(k.w, c->Width());
      EXPECT_EQ(k.h, c->Height());
      EXPECT_EQ(5, c->Left());
    }
  }
  // Without a record the default size holds, and DefaultWidth with a
  // record is stored without resizing.
  auto* c = Make<TskSkinCustomControl>(0, 0, 50, 50);
  // Three states follow on one control: without a record the defaults resize it to 70 x 30, the
  // "fixed" record then forces a width of 20, and a later default of 90 is kept for reading back
  // but leaves that width alone.
  c->SetDefaultWidth(70);
  c->SetDefaultHeight(30);
  EXPECT_EQ(70, c->Width());
  EXPECT_EQ(30, c->Height());
  c->SetSkinDataName("fixed");
  c->SetSkinData(skin.data);
  EXPECT_EQ(20, c->Width());
  c->SetDefaultWidth(90);
  EXPECT_EQ(20, c->Width());
  EXPECT_EQ(90, c->DefaultWidth());
}

TEST_F(SkinControlsTest, NineAndThreePartLooksAtAnotherSize) {
  LoadedSkin skin;
  auto* bar = Make<TskSkinCustomControl>(0, 0, 50, 20);
  bar->SetSkinDataName("hbar");
  bar->SetSkinData(skin.data);
  bar->SetWidth(150);
  auto dib = PaintControl(bar);
  // The end pieces are not stretched: x 3 and x 146 of 150 still show the end colour, and only the
  // middle takes up the extra width.
  EXPECT_EQ(Rgb(clMaroon), dib->At(3, 10));
  EXPECT_EQ(Rgb(clOlive), dib->At(75, 10));
  EXPECT_EQ(Rgb(clMaroon), dib->At(146, 10));
  // Both ends keep 10 pixels, so the client area runs from 10 to 150 - 10 = 140 over the full
  // height.
  EXPECT_TRUE(IsEqualRects(RECT{10, 0, 140, 20}, bar->NewClientRect()));
}

TEST_F(SkinControlsTest, DefaultFontChangeRepaintsOnlyWithoutRecord) {
  LoadedSkin skin;
  struct Watch : TskSkinCustomControl {
    using TskSkinCustomControl::TskSkinCustomControl;
    int fontChanges = 0;
    // This replaces the base's own reaction, so the test sees only how often the control is told
    // about a font change.
    void DefaultFontChanged() override { ++fontChanges; }
  };
  auto* c = Make<Watch>(0, 0, 40, 40);
  EXPECT_EQ("Arial", c->DefaultFont()->Name());
  EXPECT_EQ(14, c->DefaultFont()->Height());
  // Changing the font object in place must reach the control too, and exactly once.
  c->DefaultFont()->SetHeight(20);
  EXPECT_EQ(1, c->fontChanges);
  TFont other;
  other.SetName("Tahoma");
  c->SetDefaultFont(&other);
  EXPECT_EQ("Tahoma", c->DefaultFont()->Name());
  // Assigning a whole font may notify more than once, hence a lower bound: one from the height
  // change above and at least one from here.
  EXPECT_GE(c->fontChanges, 2);
}

TEST_F(SkinControlsTest, MaskGivesAWindowRegionOnlyToWindowedControls) {
  LoadedSkin skin;
  // Made by hand and not through Make, because the test needs a control that has no parent yet.
  auto* loose = new TskSkinCustomControl(form);
  loose->SetSkinDataName("shaped");
  loose->SetSkinData(skin.data);  // no parent yet: no region
  EXPECT_FALSE(loose->HasControlRegion());
  loose->SetParent(form);
  // The skin was set while there was no window to shape, so it is applied again now that there is
  // a parent.
  loose->ChangeSkinData();
  EXPECT_TRUE(loose->HasControlRegion());
  // GetWindowRgn copies into a region that must already exist, so an empty one is made first. The
  // test owns it and deletes it afterwards.
  HRGN probe = CreateRectRgn(0, 0, 0, 0);
  ASSERT_NE(ERROR, GetWindowRgn(loose->Handle(), probe));
  EXPECT_FALSE(PtInRegion(probe, 2, 2));  // the white quarter is outside
  EXPECT_TRUE(PtInRegion(probe, 15, 15));
  DeleteObject(probe);
  // Another record without a mask takes the region away.
  loose->SetSkinDataName("fixed");
  loose->ChangeSkinData();
  EXPECT_FALSE(loose->HasControlRegion());
  // A windowless control stays rectangular and paints its whole picture.
  auto* g = Make<TskGraphicSkinCustomControl>(0, 0, 20, 20);
  g->SetSkinDataName("shaped");
  g->SetSkinData(skin.data);
  auto dib = PaintControl(g);
  // The point (2, 2), cut away by the region in the windowed case, is painted here.
  EXPECT_EQ(Rgb(clLime), dib->At(2, 2));
}

TEST_F(SkinControlsTest, AlphaBlendMixesWithTheParentBackground) {
  form->SetColor(clRed);
  // The blend value is the control's share out of 255 and the parent has the rest. At 200 the blue
  // channel is 200 and the red one 255 - 200 = 55.
  struct Case {
    BYTE value;
    int red, blue;  // expected channels of blue (control) over red (parent)
  } cases[] = {{255, 0, 255}, {0, 255, 0}, {200, 55, 200}};
  // A blue default look over the red form.
  struct BlueControl : TskSkinCustomControl {
    using TskSkinCustomControl::TskSkinCustomControl;
    void CreateControlDefaultImage(TBitmap* b) override {
      b->Canvas()->Brush()->SetColor(clBlue);
      b->Canvas()->FillRect(RECT{0, 0, b->Width(), b->Height()});
    }
  };
  struct BlueGraphic : TskGraphicSkinCustomControl {
    using TskGraphicSkinCustomControl::TskGraphicSkinCustomControl;
    void CreateControlDefaultImage(TBitmap* b) override {
      b->Canvas()->Brush()->SetColor(clBlue);
      b->Canvas()->FillRect(RECT{0, 0, b->Width(), b->Height()});
    }
  };
  for (bool windowed : {true, false}) {
    for (const Case& k : cases) {
      // Adding 1000 tells the two kinds apart in a failure message: 1200 is the windowed control
      // at value 200, plain 200 the windowless one.
      SCOPED_TRACE(static_cast<int>(k.value) + (windowed ? 1000 : 0));
      TControl* c;
      if (windowed) {
        auto* w = Make<BlueControl>(10, 10, 20, 20);
        w->SetAlphaBlend(true);
        w->SetAlphaBlendValue(k.value);
        c = w;
      } else {
        auto* g = Make<BlueGraphic>(10, 10, 20, 20);
        g->SetAlphaBlend(true);
        g->SetAlphaBlendValue(k.value);
        c = g;
      }
      auto dib = PaintControl(c);
      const COLORREF p = dib->At(10, 10);
      // One step of tolerance leaves room for rounding in the blend. Green is in neither colour,
      // so it must be exactly 0.
      EXPECT_NEAR(k.red, GetRValue(p), 1);
      EXPECT_NEAR(k.blue, GetBValue(p), 1);
      EXPECT_EQ(0, GetGValue(p));
      // The next control goes to the same place, so this one is removed first. Otherwise it could
      // be mixed into the background in place of the plain red form.
      delete c;
    }
  }
}

TEST_F(SkinControlsTest, BackgroundChangeTravelsDownOnlyThroughBlendedControls) {
  struct Probe : TskSkinControl {
    using TskSkinControl::TskSkinControl;
    int refreshes = 0;
    // Counting and then calling the base keeps the real passing-on at work. Without the base call
    // the outer control would never reach the inner one.
    void RefreshAlphaBlend() override {
      ++refreshes;
      TskSkinControl::RefreshAlphaBlend();
    }
  };
  auto* outer = Make<Probe>(0, 0, 100, 100);
  auto* inner = new Probe(form);
  inner->SetParent(outer);
  inner->SetBounds(5, 5, 20, 20);
  // The inner window is created up front, so it already exists when the outer control passes a
  // change on.
  inner->HandleNeeded();
  outer->RefreshAlphaBlend();  // not blended: nothing passed on
  EXPECT_EQ(0, inner->refreshes);
  outer->SetAlphaBlend(true);
  // Only the outer control's own blending decides whether a change goes on; the inner one is not
  // blended and is still told.
  outer->RefreshAlphaBlend();
  EXPECT_EQ(1, inner->refreshes);
  // The message takes the same way as the direct call, so the inner count rises by exactly one
  // more.
  SendMessageA(outer->Handle(), WM_SKINBACKGROUNDCHANGED, 0, 0);
  EXPECT_EQ(2, inner->refreshes);
}

TEST_F(SkinControlsTest, MouseEnterAndLeaveEvents) {
  auto* c = Make<TskSkinControl>(0, 0, 20, 20);
  std::vector<int> log;
  c->OnMouseEnter = [&](TObject*) { log.push_back(1); };
  c->OnMouseLeave = [&](TObject*) { log.push_back(2); };
  c->Perform(CM_MOUSEENTER);
  c->Perform(CM_MOUSELEAVE);
  EXPECT_EQ((std::vector<int>{1, 2}), log);
}

TEST_F(SkinControlsTest, ClockTimerTicksOnTheClockSeam) {
  // The fake clock is built on the guard, so the guard comes first and is destroyed last.
  TSeamGuard guard;
  FakeClock clock(guard);
  TskClockTimer t(nullptr);
  int ticks = 0;
  t.OnTick = [&](TObject*) { ++ticks; };
  t.Start(500);
  // The due time is reached at exactly 500: nothing happens at 499, one tick at 500. A second poll
  // at the same moment gives nothing, because the interval has started again.
  clock.now += 499;
  EXPECT_FALSE(t.Poll());
  clock.now += 1;
  EXPECT_TRUE(t.Poll());
  EXPECT_FALSE(t.Poll());
  t.Stop();
  // Ten intervals pass after Stop without a tick, so the total stays at one.
  clock.now += 5000;
  EXPECT_FALSE(t.Poll());
  EXPECT_EQ(1, ticks);
}

TEST_F(SkinControlsTest, FramePartsPaintingAndBlendingTakeTheSinglePicturePath) {
  LoadedSkin skin;
  struct Panel : TskSkinPanel {
    using TskSkinPanel::TskSkinPanel;
    // The height of a requested picture shows which painting path was taken, since a strip is
    // lower than the panel.
    std::vector<int> heights;
    void CreateControlSkinImage(TBitmap* b) override {
      heights.push_back(b->Height());
      TskSkinPanel::CreateControlSkinImage(b);
    }
  };
  auto* p = Make<Panel>(0, 0, 100, 80);
  p->SetSkinData(skin.data);
  // Setting the skin may already have asked for pictures, so the list is emptied and holds only
  // what the next paint asks for.
  p->heights.clear();
  auto dib = PaintControl(p);
  ASSERT_FALSE(p->heights.empty());
  EXPECT_EQ(10, p->heights.back());  // frame parts: the top strip only
  EXPECT_EQ(Rgb(clYellow), dib->At(50, 40));
  EXPECT_EQ(Rgb(clBlue), dib->At(50, 75));
  p->SetAlphaBlend(true);
  // At 255 the blend is opaque, so the pixels must match those of the unblended paint and only the
  // path to them differs.
  p->SetAlphaBlendValue(255);
  p->heights.clear();
  dib = PaintControl(p);
  ASSERT_FALSE(p->heights.empty());
  EXPECT_EQ(80, p->heights.back());  // one picture of the whole panel, composed in full
  EXPECT_EQ(Rgb(clYellow), dib->At(50, 40));
  EXPECT_EQ(Rgb(clBlue), dib->At(50, 75));
}
