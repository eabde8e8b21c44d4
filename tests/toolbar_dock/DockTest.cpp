// Docks: how they arrange their windows in rows and size themselves, the
// docked frame (its non-client size, hit codes and close button), and the
// order of events when a window changes its parent.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "framework/ui/Forms.h"
#include "tests/common/Found.h"
#include "tests/framework_ui/UiFixture.h"
#include "tests/toolbar_dock/Rects.h"
#include "toolbar/TBDock.h"
#include "toolbar/TBToolbar.h"

using namespace kelnor;
using kelnor::test::Found;

namespace {

// A dockable window of a fixed natural size with a chosen way of shrinking.
class TTestWindow : public TTBCustomDockableWindow {
 public:
  explicit TTestWindow(TComponent* owner) : TTBCustomDockableWindow(owner) {}
  // The size is the same whatever dock or kind is passed, so every difference in the resulting
  // bounds comes from the dock's arrangement and the frame.
  POINT CalcSizeForDock(bool, TTBDockKind, bool, TTBDock*) override { return base; }
  POINT GetBaseSize() override { return base; }
  TTBShrinkMode GetShrinkMode() override { return mode; }
  void QueryMinimumExtent(int& m) override { m = minimum; }
  POINT base{100, 20};
  TTBShrinkMode mode = tbsmNone;
  // This is the extent of the whole window, frame included: with a minimum of 250 the window ends
  // up 250 long, not 260.
  int minimum = 0;
};

class DockTest : public FormTest {
 public:
  DockTest() : FormTest(500, 400) {}
  TTBDock* dock = nullptr;
  void SetUp() override {
    FormTest::SetUp();
    // The difference between the outer and the client width is added so that the client area, and
    // with it a top dock, is exactly 500 long. The expected bounds in the tests rely on that.
    form->SetBounds(0, 0, 500 + (form->Width() - form->ClientWidth()), 400);
    dock = Make<TTBDock>();
  }
  // A window of natural client length `length` (20 high) docked at row, pos.
  TTestWindow* Dock(int length, int row, int pos, TTBShrinkMode mode = tbsmNone, int minimum = 0) {
    auto* w = new TTestWindow(form);
    w->base = POINT{length, 20};
    w->mode = mode;
    w->minimum = minimum;
    // With arranging off, the row, the position and the parent take effect together in one pass at
    // EnableArrange. The row and position are set before the parent, so the window enters the dock
    // with them in place.
    dock->DisableArrange();
    w->SetDockRow(row);
    w->SetDockPos(pos);
    w->SetParent(dock);
    dock->EnableArrange();
    return w;
  }
  static RECT Bounds(TControl* c) { return c->BoundsRect(); }
};

TEST_F(DockTest, EmptyDockIsZeroThickOneWithFixAlignAndHiddenMembersDoNotCount) {
  // The numbers of the whole file rest on this length, so the test stops here if it is off.
  ASSERT_EQ(dock->ClientWidth(), 500);
  EXPECT_EQ(dock->Height(), 0);
  dock->SetFixAlign(true);
  EXPECT_EQ(dock->Height(), 1);
  dock->SetFixAlign(false);
  TTestWindow* w = Dock(100, 0, 0);
  EXPECT_EQ(dock->Height(), 24) << "rows are 4 pixels thicker than their thickest member";
  w->Hide();
  // A hidden window stays a child of the dock but takes part in neither the rows nor the count, so
  // the dock falls back to zero.
  EXPECT_EQ(dock->Height(), 0);
  EXPECT_EQ(dock->DockedWindowCount(), 0);
  w->Show();
  EXPECT_EQ(dock->DockedWindowCount(), 1);
}

// The docked frame of a top dock adds 4 + 6 (handle) across and 4 down, so
// a window of natural length L takes L + 10 of the row.
TEST_F(DockTest, RowArrangement) {
  struct Case {
    const char* name;
    // When this is set, windows that do not fit stay in the row and are shrunk, or run past the
    // end, instead of moving to a next row.
    bool limitToOneRow;
    struct Win {
      int length, row, pos;
      TTBShrinkMode mode;
      int minimum;
      bool fullSize, stretch;
    } wins[3];
    // Both arrays have room for three, and this says how many entries are used. want[i] belongs to
    // wins[i], whatever row that window ends in.
    int count;
    struct Want {
      int row;
      RECT bounds;
    } want[3];
    int dockHeight;
  };
  // Each 300 window takes 310, and two of them need 620 of the 500. In the first case the second
  // goes to row 1, where its position 400 is pulled back to 500 - 310 = 190. With one row and
  // shrinking allowed it gets the remaining 190 instead, from 310 to 500. A fixed window placed
  // into a chevron window squeezes it the same way: 500 - 310 = 190. With a minimum of 250 the
  // fixed one is pushed to 250 and ends at 560, beyond the dock.
  const Case cases[] = {
      {"two that do not fit: the second moves to the next row", false,
       {{300, 0, 0, tbsmNone, 0, false, false}, {300, 0, 400, tbsmNone, 0, false, false}}, 2,
       {{0, {0, 0, 310, 24}}, {1, {190, 24, 500, 48}}}, 48},
      {"one row only: the shrinkable one at the end gives way", true,
       {{300, 0, 0, tbsmChevron, 100, false, false}, {300, 0, 400, tbsmChevron, 100, false, false}}, 2,
       {{0, {0, 0, 310, 24}}, {0, {310, 0, 500, 24}}}, 24},
      {"a full-size window gets its row alone and the dock's length", false,
       {{100, 0, 0, tbsmNone, 0, false, false}, {100, 0, 200, tbsmNone, 0, true, false}}, 2,
       {{1, {0, 24, 110, 48}}, {0, {0, 0, 500, 24}}}, 48},
      {"rows with gaps are compacted", false,
       {{100, 0, 0, tbsmNone, 0, false, false}, {100, 5, 0, tbsmNone, 0, false, false}}, 2,
       {{0, {0, 0, 110, 24}}, {1, {0, 24, 110, 48}}}, 48},
      {"a stretching window at the end of its row reaches the dock's end", false,
       {{100, 0, 0, tbsmNone, 0, false, false}, {100, 0, 200, tbsmNone, 0, false, true}}, 2,
       {{0, {0, 0, 110, 24}}, {0, {110, 0, 500, 24}}}, 24},
      {"a stretching window takes the gap before the next one", false,
       {{100, 0, 0, tbsmNone, 0, false, true}, {100, 0, 300, tbsmNone, 0, false, false}}, 2,
       {{0, {0, 0, 300, 24}}, {0, {300, 0, 410, 24}}}, 24},
      {"a requested position beyond the row's end is pulled back", false,
       {{100, 0, 450, tbsmNone, 0, false, false}}, 1, {{0, {390, 0, 500, 24}}}, 24},
      {"a chevron window is squeezed by a window placed into it", false,
       {{300, 0, 0, tbsmChevron, 100, false, false}, {300, 0, 100, tbsmNone, 0, false, false}}, 2,
       {{0, {0, 0, 190, 24}}, {0, {190, 0, 500, 24}}}, 24},
      {"but never below its minimum length", true,
       {{300, 0, 0, tbsmChevron, 250, false, false}, {300, 0, 100, tbsmNone, 0, false, false}}, 2,
       {{0, {0, 0, 250, 24}}, {0, {250, 0, 560, 24}}}, 24},
      {"a wrapping window alone in a short row is shrunk to fit", false,
       {{600, 0, 0, tbsmWrap, 100, false, false}}, 1, {{0, {0, 0, 500, 24}}}, 24},
      {"not below its minimum", false, {{600, 0, 0, tbsmWrap, 550, false, false}}, 1, {{0, {0, 0, 550, 24}}}, 24},
      {"and not at all beside a neighbour", true,
       {{100, 0, 0, tbsmNone, 0, false, false}, {600, 0, 200, tbsmWrap, 100, false, false}}, 2,
       {{0, {0, 0, 110, 24}}, {0, {110, 0, 720, 24}}}, 24},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case gets a dock of its own. The fixture's dock stays empty and so takes no height from
    // the form.
    auto* d = new TTBDock(form);
    d->SetParent(form);
    d->SetLimitToOneRow(c.limitToOneRow);
    std::vector<TTestWindow*> ws;
    // No window may be arranged until all are in, or an earlier pass with part of them could move
    // the rows and positions the case asks for.
    d->DisableArrange();
    for (int i = 0; i < c.count; ++i) {
      const auto& s = c.wins[i];
      auto* w = new TTestWindow(form);
      w->base = POINT{s.length, 20};
      w->mode = s.mode;
      w->minimum = s.minimum;
      w->SetFullSize(s.fullSize);
      w->SetStretch(s.stretch);
      w->SetDockRow(s.row);
      w->SetDockPos(s.pos);
      w->SetParent(d);
      ws.push_back(w);
    }
    d->EnableArrange();
    for (int i = 0; i < c.count; ++i) {
      SCOPED_TRACE(i);
      EXPECT_EQ(ws[i]->ArrangedRow(), c.want[i].row);
      EXPECT_EQ(Bounds(ws[i]), c.want[i].bounds);
    }
    EXPECT_EQ(d->Height(), c.dockHeight);
    // The windows go before their dock, so the next case starts without leftovers on the form.
    for (TTestWindow* w : ws) delete w;
    delete d;
  }
}

TEST_F(DockTest, ShrunkLengthIsKeptOnlyForAShrunkWindow) {
  dock->SetLimitToOneRow(true);
  TTestWindow* a = Dock(300, 0, 0, tbsmChevron, 100);
  TTestWindow* b = Dock(300, 0, 400, tbsmChevron, 100);
  EXPECT_EQ(a->ShrunkLength(), 0);
  // The first window keeps its full 310, which leaves 500 - 310 = 190 for the second. A length of
  // 0 means that the window is not shrunk.
  EXPECT_EQ(b->ShrunkLength(), 190);
  // Writing the field tells the dock nothing; the call on the next line makes it arrange again.
  // The two then need 310 + 110 = 420, which fits, so the shrunk length is cleared.
  b->base = POINT{100, 20};
  b->SetDockRow(0);  // re-arranges even though the row is the same
  EXPECT_EQ(b->ShrunkLength(), 0);
  EXPECT_EQ(b->Width(), 110);
}

TEST_F(DockTest, GrowingBottomAndRightDocksKeepTheirOuterEdge) {
  auto* bottom = Make<TTBDock>();
  bottom->SetPosition(dpBottom);
  auto* right = Make<TTBDock>();
  right->SetPosition(dpRight);
  // The client size is taken while both docks are still empty, and their outer edges are compared
  // with it after they have grown.
  const int clientH = form->ClientHeight(), clientW = form->ClientWidth();
  auto* w = new TTestWindow(form);
  w->SetParent(bottom);
  EXPECT_EQ(bottom->Height(), 24);
  EXPECT_EQ(bottom->Top() + bottom->Height(), clientH);
  auto* v = new TTestWindow(form);
  // In a side dock the row runs downwards, so the length is the height, 100, and the thickness is
  // the width, 20. The dock is again 4 pixels thicker than that.
  v->base = POINT{20, 100};
  v->SetParent(right);
  EXPECT_EQ(right->Width(), 24);
  EXPECT_EQ(right->Left() + right->Width(), clientW);
  EXPECT_EQ(v->Height(), 110) << "in a side dock the handle lies across the top";
}

TEST_F(DockTest, DockRulesRaise) {
  auto* inner = new TTBDock(form);
  EXPECT_THROW(inner->SetParent(dock), EInvalidOperation);
  // The refusal comes before anything has changed: the dock still has no parent.
  EXPECT_EQ(inner->Parent(), nullptr);
  auto* w = new TTestWindow(form);
  w->SetParent(form);
  // A dock is refused inside a dockable window even when that window sits on the form and not in a
  // dock.
  EXPECT_THROW(inner->SetParent(w), EInvalidOperation);
  w->SetParent(dock);
  // The position is fixed while the dock holds a window. The test above changes it on docks that
  // are still empty.
  EXPECT_THROW(dock->SetPosition(dpLeft), EInvalidOperation);
  EXPECT_EQ(dock->Position(), dpTop);
  delete inner;
  // Without an owner or a parent there is no form to place the window on, which is the case this
  // call has to report. It also means that the test has to delete the window itself.
  auto* lonely = new TTestWindow(nullptr);
  lonely->SetName("Losse");
  try {
    lonely->SetCurrentDock(nullptr);
    ADD_FAILURE() << "no parent form";
  } catch (const EInvalidOperation& e) {
    EXPECT_STREQ(e.what(), "Control 'Losse' has no parent window");
  }
  delete lonely;
}

// ---- Docked frame ----------------------------------------------------------------

TEST_F(DockTest, NonClientSizeByDockStyleAndCloseButton) {
  struct Case {
    TTBDockPosition pos;
    bool allowDrag;
    TTBDragHandleStyle style;
    bool close;
    POINT nc;
  };
  // Along the row the frame is 4 for the borders plus the handle: 6 for a single one, 9 for a
  // double one and 0 for none. A close button makes that part 14 in each of these styles, so 4 +
  // 14 = 18. Without dragging both the handle and the button drop out and 4 is left. Side docks
  // have the same numbers with x and y swapped.
  const Case cases[] = {
      {dpTop, true, dhSingle, false, {10, 4}},  {dpLeft, true, dhSingle, false, {4, 10}},
      {dpTop, true, dhDouble, false, {13, 4}},  {dpTop, true, dhNone, false, {4, 4}},
      {dpTop, true, dhSingle, true, {18, 4}},   {dpTop, true, dhNone, true, {18, 4}},
      {dpRight, true, dhDouble, true, {4, 18}}, {dpTop, false, dhSingle, true, {4, 4}},
      {dpLeft, false, dhDouble, false, {4, 4}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.pos << " drag " << c.allowDrag << " style " << c.style << " close " << c.close);
    auto* d = new TTBDock(form);
    // The position has to be chosen while the dock is empty, since a dock with a window in it
    // refuses the change.
    d->SetPosition(c.pos);
    d->SetParent(form);
    d->SetAllowDrag(c.allowDrag);
    auto* w = new TTestWindow(form);
    w->base = POINT{60, 30};
    w->SetDragHandleStyle(c.style);
    w->SetCloseButtonWhenDocked(c.close);
    w->SetParent(d);
    EXPECT_EQ(w->NonClientWidth(), c.nc.x);
    EXPECT_EQ(w->NonClientHeight(), c.nc.y);
    // The window's client area is what the frame leaves.
    RECT cr;
    // A client rectangle starts at 0,0, so its right and bottom are the client's width and height.
    GetClientRect(w->Handle(), &cr);
    EXPECT_EQ(cr.right, w->Width() - c.nc.x);
    EXPECT_EQ(cr.bottom, w->Height() - c.nc.y);
    const bool vertical = c.pos == dpLeft || c.pos == dpRight;
    // The direction across the row is the height in a top dock and the width in a side dock. There
    // the frame adds to the window and takes nothing from the client's 30 or 60.
    EXPECT_EQ(vertical ? cr.right : cr.bottom, vertical ? 60 : 30) << "across the row the client keeps its size";
    delete w;
    delete d;
  }
}

TEST_F(DockTest, HitCodesOfTheDockedFrame) {
  form->SetBounds(40, 40, form->Width(), form->Height());
  form->Show();
  auto* side = Make<TTBDock>();
  side->SetPosition(dpLeft);
  auto* w = new TTestWindow(form);
  w->SetCloseButtonWhenDocked(true);
  w->SetParent(dock);
  auto* v = new TTestWindow(form);
  v->base = POINT{30, 60};
  v->SetCloseButtonWhenDocked(true);
  v->SetParent(side);
  Application->ProcessMessages();
  struct Case {
    TTestWindow* w;
    POINT p;  // window coordinates
    LRESULT want;
  };
  // Top dock: the close button is (3, 2) to (14, 13); in a side dock it
  // lies at the right end of the handle, 3 pixels down.
  const int sideLeft = v->ClientWidth() - 11 + 2;
  // The right and bottom edges of the button are outside it: 13,12 still closes, while 14,13
  // belongs to the handle. The point 20,10 lies past the 18 pixels of frame and is client area.
  // The border answers as a handle too, as at 50,1.
  const Case cases[] = {
      {w, {3, 2}, HT_TB_CLOSE},      {w, {13, 12}, HT_TB_CLOSE},      {w, {14, 13}, HT_TB_DRAGHANDLE},
      {w, {1, 20}, HT_TB_DRAGHANDLE}, {w, {3, 14}, HT_TB_DRAGHANDLE}, {w, {20, 10}, HTCLIENT},
      {w, {50, 1}, HT_TB_DRAGHANDLE}, {v, {sideLeft, 3}, HT_TB_CLOSE}, {v, {sideLeft - 1, 3}, HT_TB_DRAGHANDLE},
      {v, {10, 30}, HTCLIENT},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.p.x << "," << c.p.y);
    RECT wr;
    GetWindowRect(c.w->Handle(), &wr);
    // WM_NCHITTEST takes screen coordinates, so the window's own corner is added to each point.
    EXPECT_EQ(SendMessageA(c.w->Handle(), WM_NCHITTEST, 0, MAKELPARAM(wr.left + c.p.x, wr.top + c.p.y)), c.want);
  }
  dock->SetAllowDrag(false);
  RECT wr;
  GetWindowRect(w->Handle(), &wr);
  // With handle and button gone the frame is 2 pixels on each side, so 3,2 now falls in the client
  // area. The point 1,1 is still on the border, which keeps answering as a handle.
  EXPECT_EQ(SendMessageA(w->Handle(), WM_NCHITTEST, 0, MAKELPARAM(wr.left + 3, wr.top + 2)), HTCLIENT)
      << "without dragging there is neither handle nor close button";
  EXPECT_EQ(SendMessageA(w->Handle(), WM_NCHITTEST, 0, MAKELPARAM(wr.left + 1, wr.top + 1)), HT_TB_DRAGHANDLE);
}

TEST_F(DockTest, TheDockedCloseButtonClosesOnlyWhenReleasedOverIt) {
  form->SetBounds(40, 40, form->Width(), form->Height());
  form->Show();
  SetForegroundWindow(form->Handle());
  auto* w = new TTestWindow(form);
  w->SetCloseButtonWhenDocked(true);
  w->SetParent(dock);
  Application->ProcessMessages();
  std::vector<std::string> events;
  bool refuse = false;
  w->OnCloseQuery = [&](TObject*, bool& canClose) {
    events.push_back("query");
    canClose = !refuse;
  };
  w->OnClose = [&](TObject*) { events.push_back("close"); };
  RECT wr;
  GetWindowRect(w->Handle(), &wr);
  // Handling the button press runs a loop that takes messages from the queue until the release.
  // The moves and the release must therefore be posted before the press is sent, and SendMessage
  // returns once the loop has ended.
  auto press = [&](POINT releaseAt) {
    PostMessageA(w->Handle(), WM_MOUSEMOVE, 0, 0);
    PostMessageA(w->Handle(), WM_APP, 0, 0);  // dispatched, not a button message
    // The release point is where the cursor is when the release arrives.
    SetCursorPos(releaseAt.x, releaseAt.y);
    PostMessageA(w->Handle(), WM_LBUTTONUP, 0, 0);
    SendMessageA(w->Handle(), WM_NCLBUTTONDOWN, HT_TB_CLOSE, MAKELPARAM(wr.left + 6, wr.top + 6));
  };
  // The docked window is 20 + 4 = 24 high, so a point 40 below its top is outside the window and
  // the press counts for nothing, without even a query.
  press(POINT{wr.left + 60, wr.top + 40});
  EXPECT_TRUE(events.empty());
  EXPECT_TRUE(w->Visible());
  EXPECT_FALSE(w->ClosePressed());
  refuse = true;
  press(POINT{wr.left + 6, wr.top + 6});
  // The query was asked and refused, so no close event follows and the window stays.
  EXPECT_EQ(events, (std::vector<std::string>{"query"}));
  EXPECT_TRUE(w->Visible());
  refuse = false;
  press(POINT{wr.left + 6, wr.top + 6});
  // The list is not cleared between the presses: its first query is the refused one, and the last
  // two entries come from this press.
  EXPECT_EQ(events, (std::vector<std::string>{"query", "query", "close"}));
  EXPECT_FALSE(w->Visible());
  EXPECT_EQ(dock->Height(), 0) << "the hidden window left the rows";
}

TEST_F(DockTest, DoubleClickOnTheHandleOfADockWithoutDraggingDoesNothing) {
  form->Show();
  auto* w = new TTestWindow(form);
  w->SetParent(dock);
  dock->SetAllowDrag(false);
  // The same message could otherwise take the window out of the dock, so both the docked state and
  // the parent are checked.
  SendMessageA(w->Handle(), WM_NCLBUTTONDBLCLK, HT_TB_DRAGHANDLE, 0);
  EXPECT_TRUE(w->Docked());
  EXPECT_EQ(w->Parent(), dock);
}

// ---- Change of parent ----------------------------------------------------------------

TEST_F(DockTest, ParentChangeEventsComeInOrderAndTheHandleStays) {
  form->Show();
  auto* w = new TTestWindow(form);
  // The window starts on the form, neither docked nor floating, so the move into the dock is a
  // real change of parent.
  w->SetParent(form);
  HWND handle = w->Handle();
  std::vector<std::string> events;
  w->OnDockChanging = [&](TObject*, bool floating, TTBDock* to) {
    events.push_back(std::string("changing") + (floating ? " floating" : "") + (to == dock ? " to dock" : ""));
    EXPECT_TRUE(IsWindowVisible(w->Handle())) << "still visible";
  };
  w->OnRecreating = [&](TObject*) { events.push_back("recreating"); };
  // This event comes after the window has been hidden and before its parent changes for good, in
  // contrast to OnDockChanging, which still sees it on the screen.
  w->OnDockChangingHidden = [&](TObject*, bool, TTBDock*) {
    events.push_back("hidden");
    EXPECT_FALSE(IsWindowVisible(w->Handle())) << "already hidden";
  };
  w->OnMove = [&](TObject*) { events.push_back("move"); };
  w->OnRecreated = [&](TObject*) { events.push_back("recreated"); };
  w->OnDockChanged = [&](TObject*) {
    events.push_back("changed");
    EXPECT_TRUE(IsWindowVisible(w->Handle()));
  };
  w->SetCurrentDock(dock);
  // The whole list is compared, so an added, missing or repeated event fails as well. The move
  // falls between hiding and showing, so it is not seen on the screen.
  EXPECT_EQ(events, (std::vector<std::string>{"changing to dock", "recreating", "hidden", "move", "recreated", "changed"}));
  // The window handle survives although the recreating and recreated events fire, so code that
  // keeps the handle can go on using it.
  EXPECT_EQ(w->Handle(), handle);
  EXPECT_TRUE(w->Docked());
  EXPECT_EQ(w->LastDock(), dock);
  events.clear();
  w->SetParent(dock);
  EXPECT_TRUE(events.empty()) << "the same parent fires nothing";
  // A null dock sends the window back to the form, not into a floating one, so the changing event
  // carries neither suffix.
  w->SetCurrentDock(nullptr);
  EXPECT_EQ(w->Parent(), form);
  EXPECT_EQ(w->Handle(), handle);
  EXPECT_FALSE(w->Docked());
  EXPECT_EQ(events.front(), "changing");
  EXPECT_EQ(events.back(), "changed");
  EXPECT_EQ(dock->Height(), 0);
  // Undocking does not take the window off the list of its last dock. The list can therefore be
  // longer than the number of docked windows, and the dock is still zero high.
  EXPECT_EQ(dock->MemberList().size(), 1u) << "still listed in its last dock";
}

TEST_F(DockTest, AWindowOnItsFormKeepsTheExtentItsAnchorsStretch) {
  auto* w = new TTestWindow(form);
  w->SetParent(form);
  w->SetBounds(10, 10, 300, 50);
  // Anchored left and right, the width belongs to the form's layout: Arrange keeps the 300 and
  // takes the height of 30 from the base size. Without akRight the width follows the base size
  // too, with no frame added.
  w->SetAnchors(akLeft | akTop | akRight);
  w->base = POINT{120, 30};
  w->Arrange();
  EXPECT_EQ(w->Width(), 300);
  EXPECT_EQ(w->Height(), 30);
  w->SetAnchors(akLeft | akTop);
  w->Arrange();
  EXPECT_EQ(w->Width(), 120);
}

// A background of one colour that notes where its pattern starts.
class TPlainBackground : public TTBBasicBackground {
 public:
  using TTBBasicBackground::TTBBasicBackground;
  // The corner is noted on each call, so the list tells how often the background was drawn and
  // from where. The tests look for this same colour in the pixels.
  void PaintTo(HDC dc, const RECT& r) override {
    origins.push_back(POINT{r.left, r.top});
    HBRUSH b = CreateSolidBrush(RGB(0, 128, 0));
    FillRect(dc, &r, b);
    DeleteObject(b);
  }
  HPALETTE GetPalette() override { return nullptr; }
  // The callbacks are not kept, as this background never changes. The count shows whether the dock
  // registered itself.
  void AddChangeListener(const TNotifyEvent&) override { ++listeners; }
  void RemoveChangeListener(const TNotifyEvent&) override { --listeners; }
  void SysColorChanged() override {}
  bool IsActive() override { return true; }
  std::vector<POINT> origins;
  int listeners = 0;
};

TEST_F(DockTest, ADockBackgroundContinuesUnderItsWindowsFromTheFormsOrigin) {
  form->Show();
  auto* bg = new TPlainBackground(form);
  dock->SetBackground(bg);
  EXPECT_EQ(bg->listeners, 1);
  auto* w = new TTestWindow(form);
  // The window is set away from the dock's start, so the offset to the form's origin is clearly
  // more than the frame.
  w->SetDockPos(40);
  w->SetParent(dock);
  Application->ProcessMessages();
  HDC screen = GetDC(nullptr);
  HDC dc = CreateCompatibleDC(screen);
  // The bitmap is made from the screen's context, because a new memory context holds a monochrome
  // bitmap and one made from it would have no colours.
  HBITMAP bmp = CreateCompatibleBitmap(screen, w->Width(), w->Height());
  HGDIOBJ old = SelectObject(dc, bmp);
  bg->origins.clear();
  EXPECT_EQ(SendMessageA(w->Handle(), WM_ERASEBKGND, reinterpret_cast<WPARAM>(dc), 0), 1);
  EXPECT_EQ(GetPixel(dc, 5, 5), RGB(0, 128, 0));
  // One call is expected for the erase. The check has to stop the test on failure, since the next
  // lines read the first entry.
  ASSERT_EQ(bg->origins.size(), 1u);
  const POINT formOrigin = form->ClientOrigin(), client = w->ClientOrigin();
  // The rectangle starts at the form's client origin expressed in the window's client coordinates,
  // so the value is negative: with the form at 100 and the client at 152 it is -52. A pattern
  // drawn from there lines up with the one in the dock.
  EXPECT_EQ(bg->origins[0].x, formOrigin.x - client.x) << "one pattern from the form's client origin";
  EXPECT_EQ(bg->origins[0].y, formOrigin.y - client.y);
  dock->SetBackgroundOnToolbars(false);
  bg->origins.clear();
  SendMessageA(w->Handle(), WM_ERASEBKGND, reinterpret_cast<WPARAM>(dc), 0);
  EXPECT_TRUE(bg->origins.empty());
  // A bitmap cannot be deleted while it is selected into a context, so the old one goes back
  // first.
  SelectObject(dc, old);
  DeleteObject(bmp);
  DeleteDC(dc);
  ReleaseDC(nullptr, screen);
  // The dock still refers to the background at this point and has to let go of it by itself.
  delete bg;
  EXPECT_EQ(dock->Background(), nullptr) << "a freed background is dropped";
}

TEST_F(DockTest, AWindowMovedOverADockBackgroundRepaintsAtOnceUnlessWhollyInvalid) {
  form->Show();
  auto* bg = new TPlainBackground(form);
  dock->SetBackground(bg);
  auto* w = new TTestWindow(form);
  w->SetDockPos(40);
  w->SetParent(dock);
  Application->ProcessMessages();
  // The list is cleared just before the move, so what it holds afterwards was drawn by the move.
  // The rectangle is in the dock's client coordinates, which is what SetWindowPos expects for a
  // child window.
  auto moveBy = [&](int dx) {
    bg->origins.clear();
    const RECT r = Bounds(w);
    SetWindowPos(w->Handle(), nullptr, r.left + dx, r.top, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
  };
  auto clientInvalid = [&] {
    RECT u{};
    // FALSE keeps the query from erasing the background, which would itself add to the list of
    // origins.
    return GetUpdateRect(w->Handle(), &u, FALSE) != 0;
  };

  // A step of a drag: the background is drawn before any paint message is handled.
  moveBy(30);
  EXPECT_FALSE(bg->origins.empty()) << "drawn during the move itself";
  EXPECT_FALSE(clientInvalid()) << "nothing is left for a later paint";
  HDC screen = GetDC(nullptr);
  // This reads the real screen, so the window has to be visible and uncovered at this point.
  const POINT c = w->ClientToScreen(POINT{5, 5});
  EXPECT_EQ(GetPixel(screen, c.x, c.y), RGB(0, 128, 0)) << "the copy from the bitmap reached the screen";
  ReleaseDC(nullptr, screen);

  // Already wholly invalid: it waits for its paint, now with the frame as well.
  InvalidateRect(w->Handle(), nullptr, TRUE);
  moveBy(30);
  EXPECT_TRUE(bg->origins.empty());
  EXPECT_TRUE(clientInvalid());
  Application->ProcessMessages();
  EXPECT_FALSE(bg->origins.empty());
}

// ---- A toolbar in a dock ---------------------------------------------------------------

TEST_F(DockTest, AToolbarAsksForItsRowAndGrabsOnlyOutsideItsItems) {
  form->Show();
  auto* bar = new TTBToolbar(form);
  TTBCustomItem* first = nullptr;
  for (const char* c : {"Nieuw", "Openen"}) {
    auto* item = new TTBCustomItem(nullptr);
    item->SetCaption(c);
    bar->Items()->AppendChild(item);
    // The first item is kept because the checks below compare its viewer with the start of the
    // bar.
    if (!first) first = item;
  }
  bar->SetParent(dock);
  Application->ProcessMessages();
  const POINT base = bar->GetBaseSize();
  // The frame comes on top of the size the toolbar asks for: the client area gets all of it, and
  // the dock's row is 4 pixels thicker than its height.
  EXPECT_EQ(bar->ClientWidth(), base.x);
  EXPECT_EQ(bar->ClientHeight(), base.y);
  EXPECT_EQ(dock->Height(), base.y + 4);
  const RECT itemBounds = Found(bar->View()->Find(first), "the viewer of the first item")->Bounds;
  ASSERT_NE(bar->View()->TopPriorityViewer(), nullptr);
  const RECT topBounds = bar->View()->TopPriorityViewer()->Bounds;
  int minimum = 0;
  bar->QueryMinimumExtent(minimum);
  // Like the minimum of the test window, this covers the whole window, so the frame is part of the
  // sum. The 12 is the chevron's length.
  EXPECT_EQ(minimum, (topBounds.right - topBounds.left) + bar->NonClientWidth() + 12)
      << "its most important item, its frame and the chevron";
  bool hit = false;
  bar->TestDragPoint(POINT{(itemBounds.left + itemBounds.right) / 2, 5}, hit);
  EXPECT_TRUE(hit) << "a press on an item never starts a drag";
  // The items fill the client area from its left edge; the drag handle
  // left of it grabs.
  EXPECT_EQ(bar->View()->ViewerAt(0)->Bounds.left, 0);
  hit = false;
  // The point is in client coordinates, so a negative x lies in the frame to the left of the
  // items.
  bar->TestDragPoint(POINT{-4, 5}, hit);
  EXPECT_FALSE(hit);
  // A new item makes the row longer.
  const int before = bar->Width();
  auto* more = new TTBCustomItem(nullptr);
  more->SetCaption("Opslaan");
  bar->Items()->AppendChild(more);
  // Appending the item is enough: the toolbar and its dock arrange themselves without a further
  // call.
  EXPECT_GT(bar->Width(), before);
}

}  // namespace
