// The skinned scroll bar: limits, layout, repeat, paging, dragging.
#include "tests/skin_controls/SkinControlsFixture.h"

using namespace kelnor;
using namespace kelnor::test;

namespace {

using SB = TskSkinScrollBar;

void PressBar(SB* b, int x, int y) { b->Perform(WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(x, y)); }
void MoveBar(SB* b, int x, int y) { b->Perform(WM_MOUSEMOVE, MK_LBUTTON, MAKELPARAM(x, y)); }
void ReleaseBar(SB* b, int x, int y) { b->Perform(WM_LBUTTONUP, 0, MAKELPARAM(x, y)); }

bool Same(const RECT& a, const RECT& b) { return IsEqualRects(a, b); }

}  // namespace

TEST_F(SkinControlsTest, ScrollBarPositionLimits) {
  auto* b = Make<SB>();
  EXPECT_EQ(200, b->Width());
  EXPECT_EQ(19, b->Height());
  EXPECT_EQ("hscrollbar", b->SkinDataName());
  int changes = 0;
  b->OnChange = [&](TObject*) { ++changes; };
  struct Case {
    int min, max, page, ask, result;
  } cases[] = {
      {0, 99, 10, 95, 90}, {0, 99, 10, 90, 90}, {0, 99, 0, 150, 99}, {5, 99, 0, -3, 5}, {0, 99, 100, 40, 0},
  };
  for (const Case& c : cases) {
    b->SetScrollParams(c.min, c.max, c.page, c.min);
    b->SetPosition(c.ask);
    EXPECT_EQ(c.result, b->Position()) << c.ask;
  }
  changes = 0;
  b->SetScrollParams(0, 99, 10, 50);
  EXPECT_EQ(0, changes);  // the set of four fires nothing
  b->SetPosition(50);
  EXPECT_EQ(0, changes);
  b->SetPosition(51);
  EXPECT_EQ(1, changes);
  // A page size too large for the range and position is ignored.
  b->SetPageSize(60);
  EXPECT_EQ(10, b->PageSize());
  b->SetPageSize(49);
  EXPECT_EQ(49, b->PageSize());
  // A smaller maximum pulls the position back, never below the minimum.
  b->SetScrollParams(0, 99, 10, 80);
  b->SetMax(50);
  EXPECT_EQ(41, b->Position());
  b->SetScrollParams(0, 99, 0, 80);
  b->SetMax(50);
  EXPECT_EQ(50, b->Position());
  b->SetMin(60);
  EXPECT_EQ(60, b->Position());
}

TEST_F(SkinControlsTest, ScrollBarDefaultLayout) {
  auto* h = Make<SB>();
  h->CalcRects();
  EXPECT_TRUE(Same(RECT{1, 1, 17, 18}, h->Part(SB::ptDownButton).R));
  EXPECT_TRUE(Same(RECT{183, 1, 199, 18}, h->Part(SB::ptUpButton).R));
  EXPECT_TRUE(Same(RECT{17, 1, 183, 18}, h->TrackRect()));
  struct Case {
    int page, pos, left, right;
  } cases[] = {
      {0, 0, 17, 33}, {0, 100, 167, 183}, {0, 50, 92, 108},   // a fixed thumb of 16
      {10, 0, 17, 33}, {10, 90, 167, 183},                    // 166 x 10/100 = 16.6: 17, halves of 8
      {50, 0, 17, 99},                                        // 166 x 50/100 = 83: halves of 41
  };
  for (const Case& c : cases) {
    h->SetScrollParams(0, c.page ? 99 : 100, c.page, c.pos);
    h->CalcRects();
    const RECT t = h->Part(SB::ptThumb).R;
    EXPECT_EQ(c.left, t.left) << c.page << "/" << c.pos;
    EXPECT_EQ(c.right, t.right) << c.page << "/" << c.pos;
    EXPECT_EQ(1, t.top);
    EXPECT_EQ(18, t.bottom);
  }
  // Vertical: the whole width, buttons at the ends.
  auto* v = Make<SB>(0, 0, 19, 120);
  v->SetKind(sbVertical);
  v->CalcRects();
  EXPECT_TRUE(Same(RECT{1, 1, 18, 17}, v->Part(SB::ptDownButton).R));
  EXPECT_TRUE(Same(RECT{1, 103, 18, 119}, v->Part(SB::ptUpButton).R));
  EXPECT_TRUE(Same(RECT{1, 17, 18, 33}, v->Part(SB::ptThumb).R));
  // Both, horizontal, no skin: a free corner at the right end.
  h->SetBothMarkerWidth(19);
  h->SetBoth(true);
  EXPECT_EQ("bothhscrollbar", h->SkinDataName());
  h->CalcRects();
  EXPECT_TRUE(Same(RECT{164, 1, 180, 18}, h->Part(SB::ptUpButton).R));
  h->SetBoth(false);
  EXPECT_EQ("hscrollbar", h->SkinDataName());
  h->SetBothMarkerWidth(-4);
  EXPECT_EQ(19, h->BothMarkerWidth());
}

TEST_F(SkinControlsTest, ScrollBarButtonRepeat) {
  TSeamGuard guard;
  FakeClock clock(guard);
  auto* b = Make<SB>();
  b->SetScrollParams(0, 100, 0, 10);
  auto tick = [&](DWORD ms) {
    clock.now += ms;
    b->RepeatTimer()->Poll();
  };
  PressBar(b, 190, 9);  // up button: one step at once
  EXPECT_EQ(11, b->Position());
  EXPECT_EQ(SB::rmUpButton, b->RepeatMode());
  tick(499);
  EXPECT_EQ(11, b->Position());
  tick(1);  // the first tick only switches to the short period
  EXPECT_EQ(11, b->Position());
  EXPECT_EQ(50u, b->RepeatTimer()->Interval());
  tick(50);
  tick(50);
  EXPECT_EQ(13, b->Position());
  MoveBar(b, 100, 9);  // off the button: the steps pause
  EXPECT_FALSE(b->RepeatTimer()->Active());
  tick(200);
  EXPECT_EQ(13, b->Position());
  MoveBar(b, 190, 9);  // back on: they resume at the short period
  tick(50);
  EXPECT_EQ(14, b->Position());
  ReleaseBar(b, 190, 9);
  EXPECT_FALSE(b->RepeatTimer()->Active());
  EXPECT_EQ(SB::rmNone, b->RepeatMode());
  // The down button with a handler: the handler replaces the step.
  int downs = 0;
  b->OnDownButtonClick = [&](TObject*) { ++downs; };
  PressBar(b, 5, 9);
  tick(500);
  tick(50);
  ReleaseBar(b, 5, 9);
  EXPECT_EQ(2, downs);
  EXPECT_EQ(14, b->Position());
}

TEST_F(SkinControlsTest, ScrollBarPagesUntilTheThumbReachesTheMouse) {
  TSeamGuard guard;
  FakeClock clock(guard);
  auto* b = Make<SB>();
  b->SetScrollParams(0, 100, 0, 0);
  b->SetLargeChange(10);
  int pageUps = 0, pageDowns = 0;
  b->OnPageUp = [&](TObject*) { ++pageUps; };
  b->OnPageDown = [&](TObject*) { ++pageDowns; };
  PressBar(b, 120, 9);
  EXPECT_EQ(10, b->Position());
  EXPECT_EQ(SB::rmPageToMax, b->RepeatMode());
  clock.now += 500;
  b->RepeatTimer()->Poll();
  for (int i = 0; i < 30 && b->RepeatTimer()->Active(); ++i) {
    clock.now += 50;
    b->RepeatTimer()->Poll();
  }
  EXPECT_EQ(SB::rmNone, b->RepeatMode());
  b->CalcRects();
  const RECT t = b->Part(SB::ptThumb).R;
  EXPECT_GE(t.right, 120);  // the thumb has reached the mouse
  EXPECT_LT(t.left, 120 + 16);
  EXPECT_EQ(b->Position() / 10, pageDowns);
  EXPECT_EQ(0, pageUps);
  ReleaseBar(b, 120, 9);
  // Before the thumb: towards the minimum.
  PressBar(b, 20, 9);
  EXPECT_EQ(SB::rmPageToMin, b->RepeatMode());
  EXPECT_EQ(1, pageUps);
  ReleaseBar(b, 20, 9);
}

TEST_F(SkinControlsTest, ScrollBarDragPastTheEndAndLastChange) {
  for (int page : {0, 10}) {
    SCOPED_TRACE(page);
    auto* b = Make<SB>();
    b->SetScrollParams(0, 99, page, 0);
    int last = 0;
    b->OnLastChange = [&](TObject*) { ++last; };
    PressBar(b, 20, 9);  // on the thumb
    EXPECT_TRUE(b->Dragging());
    MoveBar(b, 120, 9);
    EXPECT_GT(b->Position(), 0);
    MoveBar(b, 400, 9);
    EXPECT_EQ(page ? 90 : 99, b->Position());
    MoveBar(b, -300, 9);
    EXPECT_EQ(0, b->Position());
    MoveBar(b, 500, 9);
    EXPECT_EQ(0, last);
    ReleaseBar(b, 500, 9);
    EXPECT_EQ(1, last);
    EXPECT_FALSE(b->Dragging());
    ReleaseBar(b, 500, 9);  // a second release with nothing pressed fires nothing
    EXPECT_EQ(1, last);
    delete b;
  }
}

TEST_F(SkinControlsTest, ScrollBarLooks) {
  auto* b = Make<SB>(0, 0, 200, 19);
  auto dib = PaintControl(b);
  SaveDib(*dib, "scrollbar_default.png");
  EXPECT_EQ(Rgb(clBtnShadow), dib->At(17, 9));  // the thumb's frame
  b->SetEnabled(false);
  dib = PaintControl(b);
  EXPECT_EQ(Rgb(clBtnFace), dib->At(17, 9));  // a disabled bar has no thumb
  EXPECT_EQ(Rgb(clBtnShadow), dib->At(1, 9));
  b->SetEnabled(true);
  // Hot and pressed states of the up button.
  b->Perform(WM_MOUSEMOVE, 0, MAKELPARAM(190, 9));
  dib = PaintControl(b);
  EXPECT_EQ(RGB(182, 189, 210), dib->At(186, 5));
  EXPECT_EQ(RGB(0, 0, 128), dib->At(183, 5));
  // Skinned: three-part bar, thumb from the record, hot up button overdrawn.
  LoadedSkin skin;
  b->SetSkinData(skin.data);
  b->SetBounds(0, 0, 160, 50);
  EXPECT_EQ(20, b->Height());
  b->SetScrollParams(0, 100, 0, 0);
  b->Perform(WM_MOUSEMOVE, 0, MAKELPARAM(1, 1));
  dib = PaintControl(b);
  SaveDib(*dib, "scrollbar_skinned.png");
  EXPECT_EQ(Rgb(clMaroon), dib->At(3, 10));
  EXPECT_EQ(Rgb(clLime), dib->At(15, 10));   // thumb at the track start
  EXPECT_EQ(Rgb(clOlive), dib->At(80, 10));
  EXPECT_EQ(Rgb(clMaroon), dib->At(155, 10));
  b->Perform(WM_MOUSEMOVE, 0, MAKELPARAM(155, 10));
  dib = PaintControl(b);
  EXPECT_EQ(Rgb(clPurple), dib->At(155, 10));  // the active up button
  b->SetEnabled(false);
  dib = PaintControl(b);
  EXPECT_EQ(Rgb(clOlive), dib->At(15, 10));
}

TEST_F(SkinControlsTest, ScrollBarKeysWhenFocusable) {
  auto* b = Make<SB>();
  b->SetScrollParams(0, 100, 0, 50);
  EXPECT_EQ(0, b->Perform(CM_WANTSPECIALKEY, VK_LEFT));
  b->SetCanFocused(true);
  EXPECT_TRUE(b->TabStop());
  EXPECT_EQ(1, b->Perform(CM_WANTSPECIALKEY, VK_LEFT));
  b->SetSmallChange(5);
  b->Perform(WM_KEYDOWN, VK_RIGHT, 1);
  EXPECT_EQ(55, b->Position());
  b->Perform(WM_KEYDOWN, VK_UP, 1);
  EXPECT_EQ(50, b->Position());
}

TEST_F(SkinControlsTest, VerticalBarMadeAtRunTimeKeepsItsLengthOnSkinChange) {
  LoadedSkin skin;  // has no "vscrollbar" record
  auto* v = Make<SB>();
  v->SetKind(sbVertical);
  v->SetSkinDataName("vscrollbar");
  v->SetBounds(0, 0, 19, 150);
  EXPECT_EQ(19, v->DefaultWidth());
  EXPECT_EQ(0, v->DefaultHeight());
  v->SetSkinData(skin.data);
  EXPECT_EQ(150, v->Height());
  EXPECT_EQ(19, v->Width());
}
