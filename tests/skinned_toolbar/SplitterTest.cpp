// The skinned splitter: dragging resizes the neighbour within its limits,
// the grip collapses and restores it, a veto freezes the bar.
#include <gtest/gtest.h>

#include "framework/ui/StdCtrls.h"
#include "skinned_toolbar/SbPanels.h"
#include "skinned_toolbar/SbSkinManager.h"
#include "skinned_toolbar/SbSplitter.h"
#include "tests/framework_ui/UiFixture.h"
#include "tests/skinned_toolbar/PaintedPicture.h"

using namespace kelnor;
using namespace kelnor::test;

namespace {

class SplitterTest : public FormTest {
 protected:
  SplitterTest() : FormTest(600, 300) {}
  void SetUp() override {
    FormTest::SetUp();
    left = Make<TSbPanel>();
    left->SetBounds(0, 0, 200, 100);
    left->SetAlign(alLeft);
    splitter = Make<TSbSplitter>();
    splitter->SetLeft(200);
    splitter->SetAlign(alLeft);
    rest = Make<TSbPanel>();
    rest->SetAlign(alClient);
    splitter->OnMoved = [this](TObject*) { ++moves; };
  }
  // A drag of the bar by dx, away from the grip (a drag to the left starts
  // further right, so that both points stay inside the client area).
  void Drag(int dx) {
    const int y = 5, from = dx < 0 ? 400 : 2;
    splitter->Perform(WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(from, y));
    splitter->Perform(WM_MOUSEMOVE, MK_LBUTTON, MAKELPARAM(from + dx, y));
    splitter->Perform(WM_LBUTTONUP, 0, MAKELPARAM(from + dx, y));
  }
  void ClickGrip() {
    const int y = splitter->Height() / 2;
    splitter->Perform(WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(2, y));
    splitter->Perform(WM_LBUTTONUP, 0, MAKELPARAM(2, y));
  }
  TSbPanel* left = nullptr;
  TSbSplitter* splitter = nullptr;
  TSbPanel* rest = nullptr;
  int moves = 0;
};

TEST_F(SplitterTest, FindsItsNeighbourAndIsVerticalUnlessTopOrBottom) {
  EXPECT_EQ(splitter->FindControl(), left);
  EXPECT_TRUE(splitter->IsVertical());
  EXPECT_EQ(splitter->Cursor(), crSizeWE);
  auto* top = Make<TSbSplitter>();
  top->SetAlign(alTop);
  EXPECT_FALSE(top->IsVertical());
  EXPECT_EQ(top->Cursor(), crSizeNS);
  EXPECT_EQ(top->FindControl(), nullptr);  // nothing above it
  top->Perform(WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(2, 2));
  top->Perform(WM_MOUSEMOVE, MK_LBUTTON, MAKELPARAM(2, 40));
  top->Perform(WM_LBUTTONUP, 0, MAKELPARAM(2, 40));
  EXPECT_EQ(left->Width(), 200);
}

TEST_F(SplitterTest, DragResizesWithinMinAndMaxSize) {
  splitter->SetMinSize(30);
  struct Case {
    bool autoMax;
    int dx, width;
  };
  // The room: client width - 30 (minimum) - 5 (bar) - the left-aligned
  // controls (the left area and the bar itself) + the left area.
  const int room = form->ClientWidth() - 30 - 5 - 5;
  const Case cases[] = {{true, 50, 250}, {true, -150, 50}, {true, -190, 30}, {true, 1000, room}, {false, 1000, 1200}};
  for (const Case& k : cases) {
    SCOPED_TRACE(k.dx);
    left->SetWidth(200);
    splitter->SetAutoCalcMaxSize(k.autoMax);
    const int before = moves;
    Drag(k.dx);
    EXPECT_EQ(left->Width(), k.width);
    EXPECT_GE(moves - before, 2);  // each applied step and the end
  }
}

TEST_F(SplitterTest, GripCollapsesToMinSizeAndRestores) {
  splitter->SetMinSize(75);
  splitter->SetGripSize(75);
  ClickGrip();
  EXPECT_EQ(left->Width(), 75);
  EXPECT_EQ(splitter->RestoreSize(), 200);
  ClickGrip();
  EXPECT_EQ(left->Width(), 200);
  // Without a minimum the neighbour closes entirely.
  splitter->SetMinSize(0);
  ClickGrip();
  EXPECT_EQ(left->Width(), 0);
  EXPECT_EQ(splitter->FindControl(), left);  // the closed area still found
  ClickGrip();
  EXPECT_EQ(left->Width(), 200);
}

TEST_F(SplitterTest, MovingVetoAndCollapseBelowMinSize) {
  splitter->SetMinSize(40);
  splitter->OnMoving = [](TObject*, int&, bool& accept) { accept = false; };
  Drag(60);
  EXPECT_EQ(left->Width(), 200);
  splitter->OnMoving = [](TObject*, int& size, bool&) { size = 10; };
  Drag(60);
  EXPECT_EQ(left->Width(), 0);
}

// Escape, pressed in the focused control while the bar is dragged, ends
// the drag: a line drag leaves the neighbour as it was, an updating drag
// keeps what it applied. Other keys still reach the control's handler.
TEST_F(SplitterTest, EscapeCancelsADrag) {
  auto* edit = Make<TEdit>();
  edit->SetParent(rest);
  int keys = 0;
  edit->OnKeyDown = [&](TObject*, WORD&, TShiftState) { ++keys; };
  form->SetActiveControl(edit);
  ASSERT_EQ(form->ActiveControl(), edit);
  struct Case {
    TResizeStyle style;
    int width;
  };
  for (const Case& k : {Case{rsLine, 200}, Case{rsPattern, 200}, Case{rsUpdate, 260}}) {
    SCOPED_TRACE(k.style);
    left->SetWidth(200);
    splitter->SetResizeStyle(k.style);
    splitter->Perform(WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(2, 5));
    splitter->Perform(WM_MOUSEMOVE, MK_LBUTTON, MAKELPARAM(62, 5));
    const int before = keys;
    edit->Perform(WM_KEYDOWN, 'A', 0);
    EXPECT_EQ(keys, before + 1);
    edit->Perform(WM_KEYDOWN, VK_ESCAPE, 0);
    EXPECT_EQ(keys, before + 1);
    // The release after the cancelled drag changes nothing.
    splitter->Perform(WM_LBUTTONUP, 0, MAKELPARAM(80, 5));
    EXPECT_EQ(left->Width(), k.width);
    // The handler is the control's own again.
    edit->Perform(WM_KEYDOWN, VK_ESCAPE, 0);
    EXPECT_EQ(keys, before + 2);
  }
}

TEST_F(SplitterTest, BottomNeighbourKeepsItsEdgeAndTheStackOrder) {
  auto* lower = Make<TSbPanel>();
  lower->SetAlign(alBottom);
  lower->SetHeight(60);
  auto* upper = Make<TSbPanel>();
  upper->SetTop(100);
  upper->SetAlign(alBottom);
  upper->SetHeight(50);
  auto* bar = Make<TSbSplitter>();
  bar->SetAlign(alNone);
  bar->SetBounds(0, upper->Top() - 5, 100, 5);
  bar->SetAlign(alBottom);
  EXPECT_EQ(bar->FindControl(), upper);
  const int lowerTop = lower->Top();
  ::testing::Message where;
  where << "bar " << bar->Top() << "+" << bar->Height() << " upper " << upper->Top() << "+" << upper->Height()
        << " lower " << lower->Top() << "+" << lower->Height();
  SCOPED_TRACE(where);
  bar->Perform(WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(2, 2));
  bar->Perform(WM_MOUSEMOVE, MK_LBUTTON, MAKELPARAM(2, 22));
  bar->Perform(WM_LBUTTONUP, 0, MAKELPARAM(2, 22));
  EXPECT_EQ(upper->Height(), 30);
  EXPECT_EQ(lower->Top(), lowerTop);
  EXPECT_EQ(upper->Top() + upper->Height(), lowerTop);
  EXPECT_LT(bar->Top(), upper->Top());
}

TEST_F(SplitterTest, PaintedInTwoSkins) {
  splitter->SetWidth(12);
  for (const char* skin : {"Default", "Leopard"}) {
    GetSkinManager()->SelectSkin(skin);
    TBitmap bitmap;
    PaintInto(splitter, bitmap);
    SaveAsPng(bitmap, AnsiString("splitter_") + skin + ".png");
    // Grip dots in the middle, plain bar away from it.
    const int mid = splitter->Height() / 2;
    int dots = 0;
    for (int y = mid - 20; y < mid + 20; ++y)
      for (int x = 0; x < splitter->Width(); ++x) dots += bitmap.Canvas()->Pixels(x, y) != bitmap.Canvas()->Pixels(0, 2);
    EXPECT_GT(dots, 10) << skin;
  }
  GetSkinManager()->SelectSkin("Default");
}

}  // namespace
