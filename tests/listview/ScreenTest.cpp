// The owner-drawn list view on the display, read back from the X server's
// root window after the user clicked a cell: what the user sees of a
// progress cell and of the selected cell.
#include <gtest/gtest.h>

#include "ListViewFixture.h"
#include "listview/HtmlListView.h"
#include "tests/common/RealInput.h"
#include "tests/common/RootPicture.h"

using namespace kelnor;

TEST_F(ListViewTest, OwnerDrawnCellsOnTheScreenAfterTheUserPicksACell) {
  auto* lv = MakeView();
  lv->SetOwnerDraw(true);
  lv->SetSubItemSelect(true);
  lv->SetHideSelection(false);
  lv->SetColor(clWhite);
  lv->Columns()->Add()->SetWidth(104);
  lv->Columns()->Add()->SetWidth(120);
  for (const char* progress : {"{|50", "{|25"}) {
    TListItem* it = lv->Items()->Add();
    it->SetCaption(progress);
    it->SubItems()->Add("");
  }
  lv->ProgressSettings()->SetColorFrom(static_cast<TColor>(0x00FF00));  // green
  lv->ProgressSettings()->SetColorTo(static_cast<TColor>(0xFF0000));    // blue
  lv->ProgressSettings()->SetShowValue(false);
  lv->SetSelectionColor(static_cast<TColor>(0x0000FF));  // red
  kelnor::test::ShowInFront(form);
  const RECT r0 = lv->Items()->Item(0)->DisplayRect(LVIR_BOUNDS);
  const RECT r1 = lv->Items()->Item(1)->DisplayRect(LVIR_BOUNDS);
  const int y0 = (r0.top + r0.bottom) / 2, y1 = (r1.top + r1.bottom) / 2;
  // The user clicks the second cell of the second row.
  kelnor::test::ClickAt(kelnor::test::ScreenPointOf(lv, r1.left + 104 + 60, y1));
  ASSERT_TRUE(kelnor::test::PumpUntil([&] { return lv->Selected() && lv->Selected()->Index() == 1; }));
  EXPECT_EQ(lv->CurrentSubItem(), 1);
  kelnor::test::ParkPointer();
  RedrawWindow(lv->Handle(), nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW);
  Application->ProcessMessages();

  kelnor::test::TRootPicture shot("listview_screen_cells.png");
  ASSERT_TRUE(shot.Ok());
  const COLORREF green = RGB(0, 255, 0), blue = RGB(0, 0, 255), red = RGB(255, 0, 0), white = RGB(255, 255, 255);
  // Row 0: the bar's inner 100 pixels split at 50, green before blue; row
  // 1 at 25.
  auto count = [&](int y, COLORREF c, int& first) {
    int n = 0;
    first = -1;
    for (int x = r0.left; x < r0.left + 104; ++x)
      if (shot.At(lv, x, y) == c) {
        if (first < 0) first = x;
        ++n;
      }
    return n;
  };
  int firstGreen = 0, firstBlue = 0;
  EXPECT_EQ(count(y0, green, firstGreen), 50);
  EXPECT_EQ(count(y0, blue, firstBlue), 50);
  EXPECT_EQ(firstBlue, firstGreen + 50);
  EXPECT_EQ(count(y1, green, firstGreen), 25);
  EXPECT_EQ(count(y1, blue, firstBlue), 75);
  EXPECT_EQ(firstBlue, firstGreen + 25);
  // Only the picked cell wears the selection colour; its row's other cell
  // and the other row's second cell stay white.
  EXPECT_EQ(shot.At(lv, r1.left + 104 + 60, y1), red);
  EXPECT_EQ(shot.At(lv, r0.left + 104 + 60, y0), white);
  delete lv;
}
