// Dragging and floating: the geometry of dock zones, rows and keeping a
// frame on screen, and drags driven message by message as the capture
// loop would hand them on; the floating frame and its resize; a screenshot
// of docked and floating toolbars.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <string>
#include <vector>

#include "framework/base/Guards.h"
#include "framework/graphics/Graphics.h"
#include "framework/ui/Forms.h"
#include "imaging/PngImage.h"
#include "tests/common/Found.h"
#include "tests/framework_ui/UiFixture.h"
#include "tests/toolbar_dock/Rects.h"
#include "toolbar/TBDock.h"
#include "toolbar/TBToolbar.h"
#include "toolbar/TBUtils.h"

using namespace kelnor;
using kelnor::test::Found;

namespace {

// EqualRect returns a BOOL, so the comparison with 0 turns it into a plain bool. All four edges
// must match.
bool SameRect(const RECT& a, const RECT& b) { return EqualRect(&a, &b) != 0; }

// ---- Geometry --------------------------------------------------------------------

TEST(DockGeometry, DockZoneReachesTwentyFivePixelsOnTheSideOfTheGrab) {
  const RECT dock{100, 100, 600, 130};  // inflated by 3: 97..603, 97..133
  // The extent is the size less one, so a window of 100 by 24 has its last grab point at 99, 23.
  const POINT extent{99, 23};
  struct Case {
    int grabX;
    int x;
    bool in;
  };
  const Case cases[] = {
      // Grabbed at its left edge: up to 25 pixels left of the inflated dock.
      {0, 72, true}, {0, 71, false}, {0, 602, true}, {0, 603, false},
      // Grabbed at its right edge: the zone lies on the right.
      {99, 97, true}, {99, 96, false}, {99, 627, true}, {99, 628, false},
      // In the middle, half on each side.
      {49, 84, true}, {49, 83, false},
  };
  // The 25 pixels are shared out by the grab point. At 0 they all lie on the left, so the zone
  // starts at 97 - 25 = 72 and ends before 603. At 99 they all lie on the right, and it ends
  // before 603 + 25 = 628. At 49 about half is left, 25 * 50 / 99 rounded to 13, which gives 97 -
  // 13 = 84.
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "grab " << c.grabX << " at " << c.x);
    const POINT grab{c.grabX, 10};
    // A y of 115 is inside the dock's own height, so only x decides these cases.
    const POINT p{c.x, 115};
    const RECT move = CalcMoveRectFor(POINT{100, 24}, p, grab, extent);
    EXPECT_EQ(IsInDockZone(dock, false, p, grab, extent, move), c.in);
  }
  // Across a top dock the zone reaches above and below it in proportion
  // to the grab point; beside a side dock the point must lie along it.
  const POINT grab{0, 0};
  // The grab is at the top edge, so the whole reach lies above the dock: 97 - 25 = 72 is the first
  // row inside and 71 is out.
  EXPECT_TRUE(IsInDockZone(dock, false, POINT{300, 72}, grab, extent, CalcMoveRectFor({100, 40}, {300, 72}, grab, extent)));
  EXPECT_FALSE(IsInDockZone(dock, false, POINT{300, 71}, grab, extent, CalcMoveRectFor({100, 40}, {300, 71}, grab, extent)));
  // The same dock taken as a side dock gives no reach along its length. 90 would pass the test for
  // a top dock, but it is above 97 and so fails here.
  EXPECT_FALSE(IsInDockZone(dock, true, POINT{300, 90}, grab, extent, CalcMoveRectFor({100, 40}, {300, 90}, grab, extent)));
}

TEST(DockGeometry, MoveRectKeepsTheGrabPointInProportion) {
  // Grabbed in the middle of a 101-wide window, a 201-wide place keeps
  // the cursor in its middle too.
  const RECT r = CalcMoveRectFor(POINT{201, 25}, POINT{500, 300}, POINT{50, 12}, POINT{100, 24});
  // A grab of 50 in an extent of 100 is one half. Half of the new extent of 200 is 100, so the
  // left edge is 500 - 100 = 400. The height does not change, so the top is 300 - 12 = 288.
  EXPECT_TRUE(SameRect(r, RECT{400, 288, 601, 313})) << r;
}

TEST(DockGeometry, FindRowZones) {
  // Each row is 24 high, which makes a quarter 6. Row 0 is joined from 6 to 17 and row 1, which
  // starts at 24, from 30 to 41. Everything from 18 to 29 therefore means a new row at index 1,
  // whether it comes from the end of row 0 or the start of row 1.
  const std::vector<TTBRowExtent> rows{{24, false}, {24, false}};
  struct Case {
    int p;
    int row;
    bool insert;
  };
  // Top quarter: a new row before; middle half: join; bottom quarter:
  // the next row's test; past the last row: a new last row.
  const Case cases[] = {{0, 0, true},   {5, 0, true},   {6, 0, false},  {17, 0, false}, {18, 1, true},
                        {29, 1, true},  {30, 1, false}, {41, 1, false}, {42, 2, false}, {100, 2, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.p);
    // The flag starts out as the opposite of what is expected, so a search that fails to write it
    // in either direction is caught.
    bool insert = !c.insert;
    EXPECT_EQ(FindDockRow(rows, c.p, false, insert), c.row);
    EXPECT_EQ(insert, c.insert);
  }
  // A full-size row has no joining zone.
  const std::vector<TTBRowExtent> full{{24, true}};
  bool insert = false;
  // Without a joining zone the row splits at its half, 12. Up to 11 a new row goes before it; from
  // 12 on the search moves past it and ends behind the last row, where no insertion is needed.
  EXPECT_EQ(FindDockRow(full, 11, false, insert), 0);
  EXPECT_TRUE(insert);
  EXPECT_EQ(FindDockRow(full, 12, false, insert), 1);
  EXPECT_FALSE(insert);
  // Neither for a full-size window; empty rows are skipped.
  const std::vector<TTBRowExtent> mixed{{0, false}, {24, false}};
  // The empty row adds no height but still counts as an index. The row of 24 thus starts at 0 and
  // is number 1, and its lower half leads to 2.
  EXPECT_EQ(FindDockRow(mixed, 12, true, insert), 2);
  EXPECT_EQ(FindDockRow(mixed, 11, true, insert), 1);
  EXPECT_TRUE(insert);
}

TEST(DockGeometry, KeepingFramesOnTheWorkArea) {
  const RECT work{0, 0, 1600, 960};
  struct Case {
    RECT r;
    bool onlyIfOff;
    RECT want;
  };
  // The flag onlyIfOff makes the difference between the third and fourth cases: the same
  // rectangle, half over the right edge, stays or is moved left by 50. The size is kept in every
  // case, even when the rectangle cannot fit.
  const Case cases[] = {
      {{2000, 1200, 2100, 1250}, true, {1500, 910, 1600, 960}},  // fully off: pulled in
      {{-300, -300, -200, -250}, true, {0, 0, 100, 50}},
      {{1550, 100, 1650, 150}, true, {1550, 100, 1650, 150}},  // partly visible: left alone
      {{1550, 100, 1650, 150}, false, {1500, 100, 1600, 150}},
      {{-10, -10, 1700, 1000}, false, {0, 0, 1710, 1010}},  // larger: the top-left corner wins
  };
  for (const Case& c : cases) {
    const RECT got = KeepRectOnWork(c.r, work, c.onlyIfOff);
    EXPECT_TRUE(SameRect(got, c.want)) << c.r << " gave " << got;
  }
  // While dragged, a frame keeps part of itself and at least the lowest 4
  // pixels of its top band (border and caption, 4 + 18 here) inside.
  const POINT border{4, 4};
  RECT above = KeepDraggedFrameOnWork(RECT{300, -100, 400, -40}, work, border, 22);
  // The top band is 22 high and its lowest 4 pixels must stay inside, so the top may go no higher
  // than 4 - 22 = -18.
  EXPECT_EQ(above.top, -18);
  RECT right = KeepDraggedFrameOnWork(RECT{1700, 300, 1800, 340}, work, border, 22);
  // With the right edge of the work area at 1600, a left edge of 1592 leaves 8 pixels of the frame
  // to take hold of.
  EXPECT_EQ(right.left, 1592);
  RECT inside = KeepDraggedFrameOnWork(RECT{300, 300, 400, 340}, work, border, 22);
  EXPECT_TRUE(SameRect(inside, RECT{300, 300, 400, 340}));
}

// ---- Drags message by message ------------------------------------------------------

class TDragTestWindow : public TTBCustomDockableWindow {
 public:
  explicit TDragTestWindow(TComponent* owner) : TTBCustomDockableWindow(owner) {}
  POINT CalcSizeForDock(bool, TTBDockKind, bool, TTBDock*) override { return base; }
  POINT GetBaseSize() override { return base; }
  TTBShrinkMode GetShrinkMode() override { return mode; }
  void QueryMinimumExtent(int& m) override { m = minimum; }
  POINT base{100, 20};
  TTBShrinkMode mode = tbsmNone;
  int minimum = 0;
};

// The position goes into pt, in screen coordinates, and lParam stays 0. A session that read the
// position from lParam would see every move at the corner.
MSG Move(POINT p) {
  MSG m{};
  m.message = WM_MOUSEMOVE;
  m.pt = p;
  return m;
}
// For keys and buttons. Here pt stays at 0, 0, so the session must go on using the position of the
// last move.
MSG Msg(UINT message, WPARAM wParam = 0) {
  MSG m{};
  m.message = message;
  m.wParam = wParam;
  return m;
}

class DragTest : public FormTest {
 public:
  TTBDock* top = nullptr;
  TTBDock* bottom = nullptr;
  TDragTestWindow* w = nullptr;
  // The form has to exist before the docks and the window are made on it. It is shown last, when w
  // already lies in the top dock, and the messages are then processed so that each test begins
  // with a finished layout.
  void SetUp() override {
    FormTest::SetUp();
    form->SetBounds(100, 100, 520, 420);
    top = Make<TTBDock>();
    bottom = Make<TTBDock>();
    bottom->SetPosition(dpBottom);
    bottom->SetFixAlign(true);
    w = MakeWindow(top, 0, 0);
    form->Show();
    SetForegroundWindow(form->Handle());
    Application->ProcessMessages();
  }
  // Row and position are set before the parent, so the dock already knows the wanted place when
  // the window arrives. The form owns the window, and the count used for the name already includes
  // it.
  TDragTestWindow* MakeWindow(TTBDock* dock, int row, int pos) {
    auto* win = new TDragTestWindow(form);
    win->SetName("Werkbalk" + std::to_string(form->ComponentCount()));
    // The tests do not depend on the form being the active window, so the bar must stay visible
    // without that.
    win->SetHideWhenInactive(false);
    win->SetDockRow(row);
    win->SetDockPos(pos);
    win->SetParent(dock);
    return win;
  }
  // The screen point of the middle of a dock's client area.
  static POINT Middle(TTBDock* d) {
    const POINT o = d->ClientOrigin();
    return POINT{o.x + d->ClientWidth() / 2, o.y + d->ClientHeight() / 2};
  }
  // A point in the window's drag handle, as client and screen points.
  POINT HandleClient() const { return POINT{-4, 8}; }
  POINT HandleScreen() const { return w->ClientToScreen(HandleClient()); }
  static TTBFloatingWindowParent* FrameOf(TTBCustomDockableWindow* win) {
    return Found(win->FloatFrame(), "the floating frame of " + win->Name());
  }
};

TEST_F(DragTest, AWindowFloatsAwayFromTheDocksAndDocksAgainKeepingItsHandle) {
  HWND handle = w->Handle();
  {
    // The last argument chooses an outline drag; false moves the window itself at each step. A
    // session is built, started at a screen point, fed messages until HandleMessage returns false,
    // and then finished. The grab point is in client coordinates.
    TTBDragSession drag(w, HandleClient().x, HandleClient().y, false);
    drag.Start(HandleScreen());
    EXPECT_EQ(drag.HoverDock(), top);
    // True asks the loop for more messages, and the release of the button below answers false.
    EXPECT_TRUE(drag.HandleMessage(Move(POINT{700, 500})));
    EXPECT_EQ(drag.HoverDock(), nullptr);
    ASSERT_TRUE(w->Floating());
    ASSERT_NE(w->FloatFrame(), nullptr);
    EXPECT_TRUE(SameRect(FrameOf(w)->BoundsRect(), drag.MoveRect())) << "a live drag moves the frame";
    EXPECT_FALSE(drag.HandleMessage(Msg(WM_LBUTTONUP)));
    EXPECT_TRUE(drag.Accepted());
    drag.Finish(true);
  }
  EXPECT_TRUE(w->Floating());
  // Floating moves the window to another parent without making its handle anew. Code that has
  // stored the handle can keep using it over both drags.
  EXPECT_EQ(w->Handle(), handle);
  EXPECT_EQ(w->LastDock(), top) << "a floating window stays listed in its last dock";
  // Its only window has left, so the dock shrinks to nothing even though the window still names it
  // as its last dock.
  EXPECT_EQ(top->Height(), 0);
  Application->ProcessMessages();
  EXPECT_TRUE(IsWindowVisible(FrameOf(w)->Handle()));
  EXPECT_EQ(GetWindowLongPtrA(FrameOf(w)->Handle(), GWLP_HWNDPARENT), reinterpret_cast<LONG_PTR>(form->Handle()))
      << "the frame stays above its form";
  {
    // The client origin taken back to client coordinates is 0, 0. The drag is thus held at the
    // window's top-left corner rather than at its handle.
    const POINT grab = w->ScreenToClient(w->ClientOrigin());
    TTBDragSession drag(w, grab.x, grab.y, false);
    drag.Start(w->ClientOrigin());
    drag.HandleMessage(Move(Middle(bottom)));
    EXPECT_EQ(drag.HoverDock(), bottom);
    EXPECT_EQ(w->CurrentDock(), bottom);
    EXPECT_NE(w->FloatFrame(), nullptr) << "kept while the drag lasts";
    drag.HandleMessage(Msg(WM_LBUTTONUP));
    drag.Finish(true);
  }
  EXPECT_EQ(w->CurrentDock(), bottom);
  // The frame outlives the docking step and goes away only with Finish, so it must not be used
  // after that.
  EXPECT_EQ(w->FloatFrame(), nullptr);
  EXPECT_EQ(w->LastDock(), bottom);
  EXPECT_EQ(w->Handle(), handle);
  // One row with one window: the base height of 20 and 4 pixels more.
  EXPECT_EQ(bottom->Height(), 24);
}

TEST_F(DragTest, AWindowThatStartsFloatingStaysFloatingOnTheFirstStep) {
  w->MakeFloating(true);
  ASSERT_TRUE(w->Floating());
  TTBDragSession drag(w, 2, 2, false);
  // The start point lies over a dock that would take the window. The first step leaves docks out
  // when the window was floating, so that merely pressing the button does not dock it.
  drag.Start(Middle(top));
  EXPECT_EQ(drag.HoverDock(), nullptr);
  EXPECT_TRUE(w->Floating());
  POINT p = Middle(top);
  // A single pixel is enough, because any later step looks at the docks again.
  p.x += 1;
  drag.HandleMessage(Move(p));
  EXPECT_EQ(drag.HoverDock(), top);
  EXPECT_TRUE(w->Docked());
  drag.HandleMessage(Msg(WM_LBUTTONUP));
  drag.Finish(true);
}

TEST_F(DragTest, CtrlKeepsTheWindowFromDockingAndIsReadAtOnce) {
  w->MakeFloating(true);
  TTBDragSession drag(w, 2, 2, false);
  drag.Start(POINT{800, 600});
  // The session follows Ctrl through the messages it is handed, so the test needs no real key held
  // down.
  drag.HandleMessage(Msg(WM_KEYDOWN, VK_CONTROL));
  drag.HandleMessage(Move(Middle(top)));
  EXPECT_EQ(drag.HoverDock(), nullptr);
  EXPECT_TRUE(w->Floating());
  drag.HandleMessage(Msg(WM_KEYUP, VK_CONTROL));
  // The message of the key has no position of its own, so the dock is found from the point of the
  // last move.
  EXPECT_EQ(drag.HoverDock(), top) << "releasing Ctrl re-evaluates without a mouse move";
  EXPECT_TRUE(w->Docked());
  drag.HandleMessage(Msg(WM_LBUTTONUP));
  drag.Finish(true);
}

TEST_F(DragTest, AWindowThatCannotFloatShowsTheNoDropCursorAndStays) {
  w->SetDockMode(dmCannotFloat);
  TTBDragSession drag(w, HandleClient().x, HandleClient().y, false);
  drag.Start(HandleScreen());
  drag.HandleMessage(Move(POINT{800, 600}));
  const RECT r = drag.MoveRect();
  // An empty rectangle means there is no place to drop the window: floating is forbidden and no
  // dock is near. Finish then leaves it in the dock it came from, although the button was released
  // normally.
  EXPECT_TRUE(IsRectEmpty(&r));
  EXPECT_EQ(drag.CursorId(), IDC_NO);
  EXPECT_TRUE(w->Docked());
  drag.HandleMessage(Msg(WM_LBUTTONUP));
  drag.Finish(true);
  EXPECT_EQ(w->CurrentDock(), top);
}

TEST_F(DragTest, OnlyTheCurrentDockWhenTheWindowMayNotChangeDocks) {
  w->SetDockMode(dmCannotFloatOrChangeDocks);
  TTBDragSession drag(w, HandleClient().x, HandleClient().y, false);
  // The list of possible docks is ready as soon as the session is built, before Start. This
  // session is finished before the next one is built on the same window.
  EXPECT_EQ(drag.Docks(), (std::vector<TTBDock*>{top}));
  drag.Finish(true);
  w->SetDockMode(dmCanFloat);
  TTBDragSession all(w, HandleClient().x, HandleClient().y, false);
  EXPECT_EQ(all.Docks(), (std::vector<TTBDock*>{top, bottom}));
  all.Finish(true);
}

TEST_F(DragTest, ARefusingDockIsPassedOver) {
  w->MakeFloating(true);
  int asked = 0;
  bottom->OnRequestDock = [&](TObject*, TTBCustomDockableWindow* bar, bool& accept) {
    ++asked;
    EXPECT_EQ(bar, w);
    accept = false;
  };
  TTBDragSession drag(w, 2, 2, false);
  drag.Start(POINT{800, 600});
  drag.HandleMessage(Move(Middle(bottom)));
  // How many times a dock is asked during a drag is left open; the test only needs it to have been
  // asked and its refusal to be kept.
  EXPECT_GT(asked, 0);
  EXPECT_EQ(drag.HoverDock(), nullptr);
  EXPECT_TRUE(w->Floating());
  drag.HandleMessage(Msg(WM_LBUTTONUP));
  drag.Finish(true);
}

TEST_F(DragTest, EscapeEndsALiveDragWhereItIsAndTheRequestedPlaceReturns) {
  w->SetDockRow(3);
  // Both values are read before the session begins, as they are what it has to put back at the
  // end.
  const int row = w->DockRow(), pos = w->DockPos();
  TTBDragSession drag(w, HandleClient().x, HandleClient().y, false);
  drag.Start(HandleScreen());
  drag.HandleMessage(Move(POINT{800, 600}));
  // Escape ends the loop just as the release does, with false. Only Accepted tells the two apart.
  EXPECT_FALSE(drag.HandleMessage(Msg(WM_KEYDOWN, VK_ESCAPE)));
  EXPECT_FALSE(drag.Accepted());
  drag.Finish(true);
  EXPECT_TRUE(w->Floating());
  EXPECT_FALSE(w->Dragging());
  EXPECT_EQ(w->DockRow(), row) << "the requested row of the start returns";
  EXPECT_EQ(w->DockPos(), pos);
}

TEST_F(DragTest, AWindowInAnOverflowingRowLocksToItsRowAfterMoreThanNinePixels) {
  for (int distance : {9, 10}) {
    SCOPED_TRACE(distance);
    // The first pass removes the window of the fixture, and later passes delete a null pointer,
    // which does nothing. Both new windows are deleted at the end of each pass, so every distance
    // starts with an empty dock.
    delete w;
    w = nullptr;
    auto* a = MakeWindow(top, 0, 0);
    auto* b = MakeWindow(top, 0, 400);
    for (TDragTestWindow* x : {a, b}) {
      // Two windows of 300 ask for 600 in a form 520 wide, so the row overflows. The minimum of
      // 100 lets them shrink and stay together in it.
      x->base = POINT{300, 20};
      x->mode = tbsmChevron;
      x->minimum = 100;
    }
    // The fields were changed behind the dock's back, so the row must be arranged again before the
    // drag finds it overflowing.
    top->ArrangeRows();
    ASSERT_EQ(b->ArrangedRow(), 0);
    const POINT start = b->ClientToScreen(POINT{20, 8});
    TTBDragSession drag(b, 20, 8, false);
    EXPECT_TRUE(b->ShrunkInRow());
    drag.Start(start);
    drag.HandleMessage(Move(POINT{start.x - 4, start.y}));
    drag.HandleMessage(Move(POINT{start.x - distance, start.y}));
    // This step is judged by the one before it, at 4 pixels, so neither distance locks yet.
    EXPECT_FALSE(b->RowLocked()) << "judged by the previous step";
    drag.HandleMessage(Move(POINT{start.x - distance - 2, start.y}));
    // Now the previous step counts: 9 pixels are not more than 9 and leave the window free, 10
    // lock it. The lock shows as the sideways cursor and is gone after Finish.
    EXPECT_EQ(b->RowLocked(), distance > 9);
    EXPECT_EQ(drag.CursorId(), distance > 9 ? IDC_SIZEWE : nullptr);
    EXPECT_EQ(b->CurrentDock(), top);
    drag.HandleMessage(Msg(WM_LBUTTONUP));
    drag.Finish(true);
    EXPECT_FALSE(b->RowLocked());
    delete a;
    delete b;
  }
}

TEST_F(DragTest, DoubleClickOnAFloatingCaptionGoesFirstIntoRowZeroOfTheDefaultDock) {
  auto* other = MakeWindow(top, 0, 0);
  // With the last dock out of use, the double click has to go by the default dock.
  w->SetUseLastDock(false);
  w->SetDefaultDock(top);
  w->MakeFloating(true);
  ASSERT_TRUE(w->Floating());
  SendMessageA(FrameOf(w)->Handle(), WM_NCLBUTTONDBLCLK, HT_TB_CAPTION, 0);
  EXPECT_EQ(w->CurrentDock(), top);
  EXPECT_EQ(w->ArrangedRow(), 0);
  EXPECT_EQ(w->Left(), 0);
  // The returning window takes the start of the row, and the one that was there is pushed right by
  // exactly its width.
  EXPECT_EQ(other->Left(), w->Width());
  // Double-clicking the handle floats it again.
  SendMessageA(w->Handle(), WM_NCLBUTTONDBLCLK, HT_TB_DRAGHANDLE, 0);
  EXPECT_TRUE(w->Floating());
}

TEST_F(DragTest, CloseOnTheFloatingFrameClosesItsForm) {
  w->MakeFloating(true);
  int asked = 0;
  form->OnCloseQuery = [&](TObject*, bool& canClose) {
    ++asked;
    canClose = false;
  };
  SendMessageA(FrameOf(w)->Handle(), WM_CLOSE, 0, 0);
  // Closing the frame asks the form once. The form refuses here, so the frame must still exist
  // afterwards.
  EXPECT_EQ(asked, 1);
  EXPECT_TRUE(IsWindow(FrameOf(w)->Handle()));
}

TEST_F(DragTest, FloatingFrameHitZones) {
  w->SetFloatingOrigin(POINT{700, 300});
  w->MakeFloating(true);
  TTBFloatingWindowParent* frame = FrameOf(w);
  Application->ProcessMessages();
  const POINT b = w->GetFloatingBorderSize();
  RECT wr;
  GetWindowRect(frame->Handle(), &wr);
  EXPECT_EQ(wr.left, 700);
  const int width = wr.right - wr.left, height = wr.bottom - wr.top;
  // The points are given relative to the outer corner of the frame, while the hit test message
  // carries screen coordinates.
  auto hit = [&](int x, int y) {
    return SendMessageA(frame->Handle(), WM_NCHITTEST, 0, MAKELPARAM(wr.left + x, wr.top + y));
  };
  const int midY = height - b.y - 3;  // below the caption, above the bottom corner zone
  // Without corner handles the bottom edge gives one answer along its length. The corners are
  // switched on further down.
  w->SetSizingOptions(0);
  struct Case {
    int x, y;
    LRESULT want;
  };
  // Each border is tested at its first and last pixel and just inside it. The left border covers 0
  // to b.x - 1, so b.x is already client area, and the right one begins at width - b.x.
  const Case cases[] = {
      {0, midY, HTLEFT},          {b.x - 1, midY, HTLEFT},      {b.x, midY, HTCLIENT},
      {width - b.x, midY, HTRIGHT}, {width - b.x - 2, midY, HTCLIENT}, {width - 1, midY, HTRIGHT},
      {width / 2, height - b.y, HTBOTTOM}, {width / 2, height - 1, HTBOTTOM}, {width / 2, height - b.y - 2, HTCLIENT},
      {width / 2, b.y + 2, HT_TB_CAPTION}, {width - b.x - 4, b.y + 2, HT_TB_CLOSE},
  };
  for (const Case& c : cases) EXPECT_EQ(hit(c.x, c.y), c.want) << c.x << "," << c.y;
  w->SetSizingOptions(soCornerHandles);
  EXPECT_EQ(hit(0, height - 2), HTBOTTOMLEFT);
  EXPECT_EQ(hit(width - 1, height - 1), HTBOTTOMRIGHT);
  w->SetCloseButton(false);
  // The same point that hit the close button belongs to the caption once the button is gone.
  EXPECT_EQ(hit(width - b.x - 4, b.y + 2), HT_TB_CAPTION);
}

TEST_F(DragTest, AFloatingWindowOffTheScreenIsBroughtBack) {
  w->MakeFloating(true);
  TTBFloatingWindowParent* frame = FrameOf(w);
  const RECT work = GetRectOfMonitorNearPoint(POINT{0, 0}, true);
  w->SetFloatingOrigin(POINT{work.right + 50, work.bottom + 50});
  w->KeepFrameOnScreen(true);
  // The frame lay 50 pixels beyond the corner in both directions and is moved only as far as
  // needed, until its edges meet those of the work area.
  EXPECT_EQ(frame->Left() + frame->Width(), work.right);
  EXPECT_EQ(frame->Top() + frame->Height(), work.bottom);
  w->SetFloatingOrigin(POINT{work.right - 20, 300});
  w->KeepFrameOnScreen(true);
  EXPECT_EQ(frame->Left(), work.right - 20) << "partly visible stays";
}

TEST_F(DragTest, FloatingResizeByTheRightEdge) {
  w->SetFloatingOrigin(POINT{600, 300});
  w->MakeFloating(true);
  TTBFloatingWindowParent* frame = FrameOf(w);
  const int frameW = frame->Width(), clientW = w->Width();
  {
    TTBSizeSession size(w, fshRight, false);
    const POINT start{frame->Left() + frameW - 1, frame->Top() + 30};
    size.Start(start);
    // The 7 pixels downwards have no effect, as only the right edge is being pulled. The frame and
    // the window inside it grow by the same 40.
    size.HandleMessage(Move(POINT{start.x + 40, start.y + 7}));
    EXPECT_EQ(frame->Width(), frameW + 40);
    EXPECT_EQ(w->Width(), clientW + 40);
    size.HandleMessage(Move(POINT{start.x - 5000, start.y}));
    // The difference between the two widths is what the borders take. The client area can shrink
    // to nothing, but the borders remain.
    EXPECT_EQ(frame->Width(), frameW - clientW) << "no smaller than its frame";
    EXPECT_FALSE(size.HandleMessage(Msg(WM_LBUTTONUP)));
    size.Finish();
  }
}

TEST_F(DragTest, AToolbarFloatingResizeSnapsToItsWrapLayouts) {
  auto* bar = new TTBToolbar(form);
  bar->SetHideWhenInactive(false);
  for (const char* c : {"Nieuw", "Openen", "Opslaan", "Afdrukken"}) {
    auto* item = new TTBCustomItem(nullptr);
    item->SetCaption(c);
    bar->Items()->AppendChild(item);
  }
  bar->SetParent(top);
  bar->SetFloatingOrigin(POINT{600, 300});
  bar->MakeFloating(true);
  TTBFloatingWindowParent* frame = FrameOf(bar);
  std::vector<POINT> sizes;
  bar->GetWrapSizes(sizes);
  // The lines below read the second layout, so the test has to stop here if there are too few.
  ASSERT_GE(sizes.size(), 3u);
  EXPECT_LT(sizes[1].x, sizes[0].x);
  EXPECT_GT(sizes[1].y, sizes[0].y) << "each narrower layout has more lines";
  const int frameW = frame->Width(), frameH = frame->Height();
  TTBSizeSession size(bar, fshRight, false);
  const POINT start{frame->Left() + frameW - 1, frame->Top() + 20};
  size.Start(start);
  size.HandleMessage(Move(POINT{start.x - 5, start.y}));
  EXPECT_EQ(frame->Width(), frameW) << "a small pull stays in the dead zone";
  // The pull is the difference between the first two layouts, which brings the right edge to where
  // the second one fits. The width then jumps to that layout and the height follows from it.
  size.HandleMessage(Move(POINT{start.x - (sizes[0].x - sizes[1].x), start.y}));
  EXPECT_LT(frame->Width(), frameW);
  EXPECT_GT(frame->Height(), frameH) << "snapped to the two-line layout";
  // The resize also leaves a wrap limit in the toolbar, the value that is later saved with its
  // position.
  EXPECT_GT(bar->FloatRightX(), 0);
  size.HandleMessage(Msg(WM_LBUTTONUP));
  size.Finish();
  delete bar;
}

TEST_F(DragTest, AnOutlineDragMovesTheWindowOnlyWhenReleased) {
  w->SetSmoothDrag(false);
  TTBDragSession drag(w, HandleClient().x, HandleClient().y, !w->SmoothDrag());
  drag.Start(HandleScreen());
  drag.HandleMessage(Move(POINT{700, 500}));
  EXPECT_TRUE(w->Docked()) << "only the outline moves";
  const RECT outline = drag.MoveRect();
  EXPECT_FALSE(IsRectEmpty(&outline));
  drag.HandleMessage(Msg(WM_LBUTTONUP));
  drag.Finish(true);
  ASSERT_TRUE(w->Floating());
  // The rectangle was read before the release, so this shows that the window lands exactly where
  // the outline was last drawn.
  EXPECT_EQ(FrameOf(w)->BoundsRect(), outline);
}

TEST_F(DragTest, TheCaptureLoopEndsOnTheReleaseOfTheButton) {
  // A posted message carries the cursor position of the moment it was posted, so the cursor is
  // placed first. The 1, 1 in the messages is not where the drag goes.
  SetCursorPos(700, 500);
  PostMessageA(w->Handle(), WM_MOUSEMOVE, 0, MAKELPARAM(1, 1));
  PostMessageA(w->Handle(), WM_LBUTTONUP, 0, MAKELPARAM(1, 1));
  // This call returns only when the capture loop has ended. The move and the release must
  // therefore be waiting in the queue beforehand, or the loop would wait for a real mouse.
  SendMessageA(w->Handle(), WM_NCLBUTTONDOWN, HT_TB_DRAGHANDLE, MAKELPARAM(HandleScreen().x, HandleScreen().y));
  EXPECT_TRUE(w->Floating());
  EXPECT_NE(GetCapture(), w->Handle());
  EXPECT_FALSE(w->Dragging());
  // Escape ends a drag without its last step; in live mode the window
  // stays where it went.
  PostMessageA(w->Handle(), WM_KEYDOWN, VK_ESCAPE, 0);
  const RECT before = FrameOf(w)->BoundsRect();
  SendMessageA(FrameOf(w)->Handle(), WM_NCLBUTTONDOWN, HT_TB_CAPTION, MAKELPARAM(710, 510));
  EXPECT_TRUE(w->Floating());
  EXPECT_EQ(FrameOf(w)->BoundsRect(), before);
}

// A window of the test made with the wide calls, which keeps the letters
// that reach it as input-method characters.
LRESULT CALLBACK WideLetterProc(HWND wnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  // The user data is read for this one message only, so the messages sent during creation, before
  // the string is set, do no harm.
  if (msg != WM_IME_CHAR) return DefWindowProcW(wnd, msg, wParam, lParam);
  reinterpret_cast<std::wstring*>(GetWindowLongPtrW(wnd, GWLP_USERDATA))->push_back(static_cast<wchar_t>(wParam));
  return 0;
}

// The drag's and the close button's capture loops hand on what they do not
// track themselves in the form of the window it is for: a letter outside
// the code page, waiting for a Unicode window, comes whole (read narrow it
// would be a "?").
TEST_F(DragTest, TheCaptureLoopsHandAUnicodeWindowItsLettersWhole) {
  WNDCLASSW wc{};
  wc.lpfnWndProc = &WideLetterProc;
  wc.hInstance = GetModuleHandleW(nullptr);
  wc.lpszClassName = L"KelnorWideLetters";
  // Registering the class with the wide call is what makes its windows Unicode ones, which the
  // test checks before it relies on it.
  RegisterClassW(&wc);
  std::wstring got;
  HWND letters =
      CreateWindowExW(0, wc.lpszClassName, L"", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr, wc.hInstance, nullptr);
  ASSERT_NE(letters, nullptr);
  // Declared after the string, this runs before the string is destroyed, so the window never
  // outlives the place it writes to.
  auto gone = ScopeExit([&] { DestroyWindow(letters); });
  SetWindowLongPtrW(letters, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(&got));
  ASSERT_TRUE(IsWindowUnicode(letters));
  // A docked window has a close button only with this option, and the second case needs one to
  // press.
  w->SetCloseButtonWhenDocked(true);
  Application->ProcessMessages();
  SetCursorPos(700, 500);  // the release ends the loops away from the button and the docks
  struct Case {
    const char* loop;
    WPARAM hit;
  };
  for (const Case& c : {Case{"drag", HT_TB_DRAGHANDLE}, Case{"close button", HT_TB_CLOSE}}) {
    SCOPED_TRACE(c.loop);
    got.clear();
    // The letter is queued before the release. It is thus still waiting when the loop starts, and
    // the loop itself has to hand it on before the release ends it.
    PostMessageW(letters, WM_IME_CHAR, 0x0141, 1);
    PostMessageW(w->Handle(), WM_LBUTTONUP, 0, 0);
    SendMessageW(w->Handle(), WM_NCLBUTTONDOWN, c.hit, MAKELPARAM(HandleScreen().x, HandleScreen().y));
    EXPECT_NE(GetCapture(), w->Handle());
    EXPECT_EQ(got, std::wstring(1, L'\u0141'));
    // The drag leaves the window floating at the cursor. It is docked again so that the close
    // button case starts from the same state.
    if (w->Floating()) w->SetParent(top);
  }
}

TEST_F(DragTest, EscapeOverADockDoesNotDockAnOutlineDrag) {
  w->MakeFloating(true);
  w->SetSmoothDrag(false);
  TTBDragSession drag(w, 2, 2, true);
  drag.Start(POINT{800, 600});
  POINT p = Middle(bottom);
  drag.HandleMessage(Move(p));
  EXPECT_EQ(drag.HoverDock(), bottom) << "the dock took the window";
  EXPECT_FALSE(drag.HandleMessage(Msg(WM_KEYDOWN, VK_ESCAPE)));
  EXPECT_FALSE(drag.Accepted());
  // The argument does not stand in for the release: Finish must still go by Accepted, which Escape
  // left false.
  drag.Finish(true);
  EXPECT_TRUE(w->Floating()) << "a dock that accepted the window is not a release";
}

TEST_F(DragTest, AToolbarKeepsItsWrapLimitWithItsSavedPosition) {
  auto* bar = new TTBToolbar(form);
  bar->SetName("Bestandsbalk");
  bar->SetFloatRightX(140);
  std::map<std::string, int> saved;
  TTBWritePositionData out;
  // The callbacks capture nothing and reach the map through the extra pointer, so ExtraData must
  // be set before the position is stored or loaded. Keys are the toolbar's name, a dot and the
  // name of the value.
  out.WriteIntProc = [](const AnsiString& name, const AnsiString& value, int data, void* extra) {
    (*static_cast<std::map<std::string, int>*>(extra))[name + "." + value] = data;
  };
  out.ExtraData = &saved;
  bar->StoreSavedPosition(out);
  EXPECT_EQ(saved["Bestandsbalk.FloatRightX"], 140);
  // A value other than the 140 still held by the toolbar shows that loading really reads it back.
  saved["Bestandsbalk.FloatRightX"] = 90;
  TTBReadPositionData in;
  in.ReadIntProc = [](const AnsiString& name, const AnsiString& value, int def, void* extra) {
    auto& m = *static_cast<std::map<std::string, int>*>(extra);
    auto it = m.find(name + "." + value);
    return it == m.end() ? def : it->second;
  };
  in.ExtraData = &saved;
  bar->LoadSavedPosition(in);
  EXPECT_EQ(bar->FloatRightX(), 90);
  saved.clear();
  bar->LoadSavedPosition(in);
  // A missing value replaces the 90 held until now, because the default handed to the reader is 0
  // and not the current limit.
  EXPECT_EQ(bar->FloatRightX(), 0) << "nothing saved reads as no limit";
  delete bar;
}

// ---- Screenshot ---------------------------------------------------------------------

TEST_F(DragTest, ScreenshotOfATopDockWithTwoToolbarsAndAFloatingOne) {
  // The plain test window would take up space in the top dock and appear in the picture.
  delete w;
  w = nullptr;
  // The form starts at 100, 100, so the pointer is out of the way of the toolbars when they are
  // drawn.
  SetCursorPos(2, 2);
  form->SetColor(clAppWorkSpace);
  auto make = [&](const std::vector<const char*>& captions, const char* caption) {
    auto* bar = new TTBToolbar(form);
    bar->SetCaption(caption);
    bar->SetHideWhenInactive(false);
    for (const char* c : captions) {
      // A caption without characters stands for a separator in the list.
      if (!*c) {
        bar->Items()->AppendChild(new TTBSeparatorItem(nullptr));
        continue;
      }
      auto* item = new TTBCustomItem(nullptr);
      item->SetCaption(c);
      bar->Items()->AppendChild(item);
    }
    return bar;
  };
  TTBToolbar* files = make({"Nieuw", "Openen", "", "Opslaan"}, "Bestand");
  TTBToolbar* view = make({"Lijst", "Voorbeeld"}, "Beeld");
  TTBToolbar* tools = make({"Zoeken", "Hernoemen", "Wissen"}, "Extra");
  files->SetParent(top);
  // The position is set before the toolbar enters the dock. The first toolbar has to be narrower
  // than 250, or this one could not keep its place.
  view->SetDockPos(250);
  view->SetParent(top);
  tools->SetCloseButtonWhenDocked(true);
  tools->SetParent(top);
  tools->SetFloatingOrigin(POINT{form->Left() + 180, form->Top() + 180});
  tools->MakeFloating(true);
  // A side dock lays its toolbar out as a column of items, one below the
  // other, as wide as the widest.
  auto* left = Make<TTBDock>();
  left->SetPosition(dpLeft);
  TTBToolbar* side = make({"Links", "Omlaag", "", "Einde"}, "Zijbalk");
  side->SetParent(left);
  Application->ProcessMessages();
  EXPECT_EQ(left->Width(), side->Width());
  EXPECT_GT(side->Height(), side->Width()) << "a column, not a row";
  // Each placed item must start at or below the end of the one before it, so items side by side
  // would fail. Items that are not placed have no useful bounds and are passed over.
  int below = 0, widest = 0;
  for (int i = 0; i < side->View()->ViewerCount(); ++i) {
    TTBItemViewer* v = side->View()->ViewerAt(i);
    if (!v->Placed) continue;
    EXPECT_GE(v->Bounds.top, below) << "item " << i;
    below = v->Bounds.bottom;
    widest = std::max<int>(widest, v->Bounds.right - v->Bounds.left);
  }
  EXPECT_EQ(widest, side->ClientWidth());
  EXPECT_EQ(top->Height(), files->Height());
  EXPECT_EQ(files->Top(), 0);
  EXPECT_EQ(view->Top(), 0) << "both toolbars share one row";
  EXPECT_EQ(view->Left(), 250);
  ASSERT_NE(tools->FloatFrame(), nullptr);
  HWND frame = tools->FloatFrame()->Handle();
  EXPECT_TRUE(IsWindowVisible(frame));
  // Both windows are painted at once, frames and children included, because the picture is copied
  // from the screen and would otherwise show whatever was there before.
  RedrawWindow(form->Handle(), nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_FRAME | RDW_ALLCHILDREN | RDW_UPDATENOW);
  RedrawWindow(frame, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_FRAME | RDW_ALLCHILDREN | RDW_UPDATENOW);
  Application->ProcessMessages();

  RECT a, b, all;
  GetWindowRect(form->Handle(), &a);
  GetWindowRect(frame, &b);
  // The floating frame may reach beyond the form, so the picture covers the smallest rectangle
  // around both. Its corner becomes 0, 0 in the bitmap.
  UnionRect(&all, &a, &b);
  TBitmap shot;
  shot.SetPixelFormat(pf24bit);
  shot.SetSize(all.right - all.left, all.bottom - all.top);
  // The device context of the whole screen gives the windows as they overlap. It belongs to the
  // system and has to be released after the copy.
  HDC screen = GetDC(nullptr);
  BitBlt(shot.Canvas()->Handle(), 0, 0, all.right - all.left, all.bottom - all.top, screen, all.left, all.top, SRCCOPY);
  ReleaseDC(nullptr, screen);
  TPNGObject png;
  png.Assign(&shot);
  // The picture goes into the current directory and is compared with nothing; the checks above are
  // what can fail the test.
  png.SaveToFile("docks_and_floating.png");
}

}  // namespace
