// The check boxes of an owner-drawn list: the visual style's check box where
// themes are in force, the classic one when they are off or the style gives
// none. Painted into a DIB and read back from the display.
#include <gtest/gtest.h>

#include <vector>

#include "ListViewFixture.h"
#include "framework/base/Seams.h"
#include "listview/HtmlListView.h"
#include "tests/common/RealInput.h"
#include "tests/common/RootPicture.h"

using namespace kelnor;
using kelnor::test::TestDib;

namespace {

const COLORREF kStyled = RGB(0, 160, 0);

// What the replaced style drawing was asked for.
struct TStyledCall {
  RECT box;
  bool checked;
};
std::vector<TStyledCall> gStyledCalls;
bool gStyleGivesBox = true;

// Stands in for a visual style: a solid green box, or none.
bool StyledCheckBox(HWND, HDC dc, const RECT& box, bool checked) {
  gStyledCalls.push_back({box, checked});
  if (!gStyleGivesBox) return false;
  HBRUSH b = CreateSolidBrush(kStyled);
  FillRect(dc, &box, b);
  DeleteObject(b);
  return true;
}

THtmlListView* CheckRows(THtmlListView* lv) {
  lv->SetOwnerDraw(true);
  lv->SetCheckboxes(true);
  lv->SetColor(clWhite);
  lv->SetItemHeight(24);
  lv->Columns()->Add()->SetWidth(150);
  for (const char* c : {"aan", "uit"}) lv->Items()->Add()->SetCaption(c);
  lv->SetItemChecked(0, true);
  return lv;
}

// The classic box: a sunken frame round a white square (1..14, 5..18 in a
// 24-pixel row), and for a checked item a dark mark inside.
template <class At>
void ExpectClassicBox(At at, bool checked) {
  EXPECT_NE(at(1, 5), RGB(255, 255, 255));
  EXPECT_NE(at(1, 5), kStyled);
  EXPECT_EQ(at(4, 8), RGB(255, 255, 255));
  int dark = 0;
  for (int y = 7; y < 17; ++y)
    for (int x = 3; x < 13; ++x)
      if (GetRValue(at(x, y)) < 64 && GetGValue(at(x, y)) < 64) ++dark;
  if (checked)
    EXPECT_GT(dark, 5);
  else
    EXPECT_EQ(dark, 0);
}

}  // namespace

TEST_F(ListViewTest, CheckBoxesTakeTheVisualStyleWhereThemesAreOn) {
  TSeamGuard guard;
  auto saved = ListThemedCheckBox;
  ListThemedCheckBox = StyledCheckBox;
  auto* lv = CheckRows(MakeView());
  lv->HandleNeeded();
  TestDib dib(150, 24);
  auto at = [&](int x, int y) { return dib.At(x, y); };
  struct Case {
    const char* name;
    bool themes, styleGivesBox;
    bool styled;  // the style's box shows
  } cases[] = {
      {"themes off", false, true, false},
      {"themes on", true, true, true},
      {"themes on, the style gives no box", true, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Seams().ThemesActive = [&] { return c.themes; };
    gStyleGivesBox = c.styleGivesBox;
    for (int index : {0, 1}) {
      gStyledCalls.clear();
      PaintListRow(lv, dib, index);
      if (index == 0) SavePng(dib, c.styled ? "listview_check_styled.png" : "listview_check_classic.png");
      ASSERT_EQ(gStyledCalls.size(), c.themes ? 1u : 0u);
      if (c.themes) {
        // 14 pixels high, centred in the row, one pixel in.
        const RECT& b = gStyledCalls[0].box;
        EXPECT_EQ(b.left, 1);
        EXPECT_EQ(b.right, 15);
        EXPECT_EQ(b.top, 5);
        EXPECT_EQ(b.bottom, 19);
        EXPECT_EQ(gStyledCalls[0].checked, index == 0);
      }
      if (c.styled) {
        EXPECT_EQ(at(1, 5), kStyled);
        EXPECT_EQ(at(14, 18), kStyled);
        EXPECT_EQ(at(8, 11), kStyled);
      } else {
        ExpectClassicBox(at, index == 0);
      }
      // The caption starts 18 pixels in, past the box, either way.
      int firstInk = -1;
      for (int x = 15; x < 150 && firstInk < 0; ++x)
        for (int y = 0; y < 24; ++y)
          if (GetRValue(at(x, y)) < 100 && GetGValue(at(x, y)) < 100) {
            firstInk = x;
            break;
          }
      EXPECT_GE(firstInk, 18 + 2);
    }
  }
  // Top alignment moves the box to the row's top.
  Seams().ThemesActive = [] { return true; };
  gStyleGivesBox = true;
  lv->SetVAlignment(vtaTop);
  gStyledCalls.clear();
  PaintListRow(lv, dib, 0);
  ASSERT_EQ(gStyledCalls.size(), 1u);
  EXPECT_EQ(gStyledCalls[0].box.top, 0);
  EXPECT_EQ(gStyledCalls[0].box.bottom, 14);
  delete lv;
  ListThemedCheckBox = saved;
}

TEST_F(ListViewTest, CheckBoxesOnTheScreenClassicAndStyled) {
  TSeamGuard guard;
  auto saved = ListThemedCheckBox;
  ListThemedCheckBox = StyledCheckBox;
  gStyleGivesBox = true;
  auto* lv = CheckRows(MakeView());
  for (bool themes : {false, true}) {
    SCOPED_TRACE(themes ? "themes on" : "themes off");
    Seams().ThemesActive = [themes] { return themes; };
    kelnor::test::ShowInFront(form);
    RedrawWindow(lv->Handle(), nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW);
    Application->ProcessMessages();
    const RECT r0 = lv->Items()->Item(0)->DisplayRect(LVIR_BOUNDS);
    ASSERT_EQ(r0.bottom - r0.top, 24);
    kelnor::test::TRootPicture shot(themes ? "listview_screen_check_styled.png" : "listview_screen_check_classic.png");
    ASSERT_TRUE(shot.Ok());
    // The box's top-left corner: the row's first inked pixel from the left
    // on its middle line, then upwards in that column. The checks below
    // count from a box at (1, 5).
    const COLORREF white = RGB(255, 255, 255);
    int bx = 0, mid = (r0.top + r0.bottom) / 2;
    while (bx < 60 && shot.At(lv, bx, mid) == white) ++bx;
    ASSERT_LT(bx, 60);
    int by = mid;
    while (by > r0.top - 4 && shot.At(lv, bx, by - 1) != white) --by;
    auto at = [&](int x, int y) { return shot.At(lv, bx - 1 + x, by - 5 + y); };
    EXPECT_EQ(by - 5, r0.top);
    if (themes) {
      EXPECT_EQ(at(1, 5), kStyled);
      EXPECT_EQ(at(8, 11), kStyled);
    } else {
      ExpectClassicBox(at, true);
    }
  }
  delete lv;
  ListThemedCheckBox = saved;
}
