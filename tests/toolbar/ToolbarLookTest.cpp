// A plain toolbar's items as their viewers measure and paint them, judged on
// the display: a drop-down arrow, an embossed disabled caption, captions
// turned in a side dock, and the raised edge under the real mouse.
#include <gtest/gtest.h>

#include <algorithm>

#include "framework/ui/Forms.h"
#include "tests/common/Found.h"
#include "tests/common/RealInput.h"
#include "tests/common/RootPicture.h"
#include "tests/framework_ui/UiFixture.h"
#include "toolbar/TBToolbar.h"

using namespace kelnor;
using namespace kelnor::test;

namespace {

class TLookDropItem : public TTBCustomItem {
 public:
  TLookDropItem() : TTBCustomItem(nullptr) {
    itemStyle_ |= isfSubmenu;
    SetOptions(tboDropdownArrow);
  }
};

TTBCustomItem* LookItem(TTBToolbar* bar, TTBCustomItem* item, const char* caption) {
  item->SetCaption(caption);
  bar->Items()->AppendChild(item);
  return item;
}

// How many pixels of a system colour lie inside r (client coordinates of c).
int CountLook(TRootPicture& shot, TControl* c, const RECT& r, int sysColor) {
  int n = 0;
  for (int y = r.top; y < r.bottom; ++y)
    for (int x = r.left; x < r.right; ++x) n += shot.At(c, x, y) == GetSysColor(sysColor);
  return n;
}

// The box around the pixels of a system colour inside r.
RECT InkLook(TRootPicture& shot, TControl* c, const RECT& r, int sysColor) {
  RECT box{r.right, r.bottom, r.left, r.top};
  for (int y = r.top; y < r.bottom; ++y)
    for (int x = r.left; x < r.right; ++x)
      if (shot.At(c, x, y) == GetSysColor(sysColor)) {
        box.left = std::min<LONG>(box.left, x);
        box.top = std::min<LONG>(box.top, y);
        box.right = std::max<LONG>(box.right, x + 1);
        box.bottom = std::max<LONG>(box.bottom, y + 1);
      }
  return box;
}

class ToolbarLookTest : public FormTest {};

RECT BoundsIn(TTBToolbar* bar, TTBCustomItem* item) {
  bar->View()->ValidatePositions();
  return Found(bar->View()->Find(item), "the viewer of " + item->Caption())->Bounds;
}

}  // namespace

TEST_F(ToolbarLookTest, ItemsAreMeasuredAndPaintedByTheirViewersInTopAndSideDocks) {
  form->SetBounds(30, 30, 460, 320);
  auto* top = Make<TTBDock>();
  auto* left = Make<TTBDock>();
  left->SetPosition(dpLeft);
  auto* bar = new TTBToolbar(form);
  bar->SetParent(top);
  TTBCustomItem* open = LookItem(bar, new TTBCustomItem(nullptr), "Openen");
  TTBCustomItem* off = LookItem(bar, new TTBCustomItem(nullptr), "Wissen");
  off->SetEnabled(false);
  TTBCustomItem* drop = LookItem(bar, new TLookDropItem, "Openen");
  auto* side = new TTBToolbar(form);
  side->SetParent(left);
  LookItem(side, new TTBCustomItem(nullptr), "Links");
  TTBCustomItem* down = LookItem(side, new TTBCustomItem(nullptr), "Omlaag");
  ShowInFront(form);
  RedrawWindow(form->Handle(), nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_FRAME | RDW_ALLCHILDREN | RDW_UPDATENOW);

  // Measured by the viewers: the drop-down arrow adds 8 pixels along the
  // row; in the side dock the caption runs down, so the item is taller than
  // wide.
  const RECT plainR = BoundsIn(bar, open), dropR = BoundsIn(bar, drop), offR = BoundsIn(bar, off);
  EXPECT_EQ(dropR.right - dropR.left, plainR.right - plainR.left + 8);
  const RECT downR = BoundsIn(side, down);
  EXPECT_GT(downR.bottom - downR.top, 2 * (downR.right - downR.left));

  {
    TRootPicture shot("toolbar_look_viewers.png");
    ASSERT_TRUE(shot.Ok());
    // The triangle right of the caption, in the button text colour.
    const RECT arrow{dropR.right - 8, dropR.top, dropR.right - 3, dropR.bottom};
    EXPECT_GE(CountLook(shot, bar, arrow, COLOR_BTNTEXT), 5);
    // The disabled caption embossed: a highlight copy under a shadow one.
    EXPECT_GT(CountLook(shot, bar, offR, COLOR_BTNHIGHLIGHT), 10);
    EXPECT_GT(CountLook(shot, bar, offR, COLOR_BTNSHADOW), 10);
    EXPECT_EQ(CountLook(shot, bar, offR, COLOR_BTNTEXT), 0);
    // The side dock's caption is turned: its ink is taller than wide.
    const RECT ink = InkLook(shot, side, downR, COLOR_BTNTEXT);
    ASSERT_LT(ink.left, ink.right) << "no caption drawn";
    EXPECT_GT(ink.bottom - ink.top, 2 * (ink.right - ink.left));
  }

  // The real mouse over a button: its raised edge, highlight at the top left
  // and shadow at the bottom right.
  MoveMouseTo(ScreenPointOf(bar, (plainR.left + plainR.right) / 2, (plainR.top + plainR.bottom) / 2));
  ASSERT_TRUE(PumpUntil([&] { return bar->View()->SelectedViewer() == bar->View()->Find(open); }));
  bar->Update();
  {
    TRootPicture shot("toolbar_look_hot.png");
    ASSERT_TRUE(shot.Ok());
    const int midY = (plainR.top + plainR.bottom) / 2, midX = (plainR.left + plainR.right) / 2;
    EXPECT_EQ(shot.At(bar, plainR.left, midY), GetSysColor(COLOR_BTNHIGHLIGHT));
    EXPECT_EQ(shot.At(bar, midX, plainR.top), GetSysColor(COLOR_BTNHIGHLIGHT));
    EXPECT_EQ(shot.At(bar, plainR.right - 1, midY), GetSysColor(COLOR_BTNSHADOW));
    EXPECT_EQ(shot.At(bar, midX, plainR.bottom - 1), GetSysColor(COLOR_BTNSHADOW));
    // The disabled button does not light up.
    EXPECT_NE(shot.At(bar, offR.left, (offR.top + offR.bottom) / 2), GetSysColor(COLOR_BTNHIGHLIGHT));
  }
  ParkPointer();
  form->Hide();
}
