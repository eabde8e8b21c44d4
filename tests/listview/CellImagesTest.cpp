// Images and indent in owner-drawn cells: the item's image in the first
// column, sub-item images in the others (placed by the column's alignment
// and the vertical alignment, at the top when taller than a row), and the
// first column's text indented per indent level. Painted into a DIB and,
// once, read back from the display.
#include <gtest/gtest.h>

#include <algorithm>
#include <utility>

#include "ListViewFixture.h"
#include "listview/HtmlListView.h"
#include "tests/common/RealInput.h"
#include "tests/common/RootPicture.h"
#include "tests/common/TestImages.h"

using namespace kelnor;
using kelnor::test::TestDib;

namespace {

const COLORREF kImgRed = RGB(255, 0, 0), kImgGreen = RGB(0, 128, 0), kImgBlue = RGB(0, 0, 255);

// Three columns of 100 pixels: left, right and centre aligned. Each row
// has the red picture, a green one in the second and a blue one in the
// third column, and a caption of dark letters.
void FillImageRows(THtmlListView* lv, TImageList* images, std::initializer_list<int> indents) {
  kelnor::test::FillImages(*images);
  lv->SetOwnerDraw(true);
  lv->SetColor(clWhite);
  lv->SetSmallImages(images);
  lv->SetSubImages(true);
  lv->Columns()->Add()->SetWidth(100);
  lv->Columns()->Add()->SetWidth(100);
  lv->Columns()->Add()->SetWidth(100);
  lv->Columns()->Items(1)->SetAlignment(taRightJustify);
  lv->Columns()->Items(2)->SetAlignment(taCenter);
  for (int indent : indents) {
    TListItem* it = lv->Items()->Add();
    it->SetCaption("WW");
    it->SetImageIndex(0);
    it->SetIndent(indent);
    it->SubItems()->Add("");
    it->SubItems()->Add("");
    it->SetSubItemImages(0, 1);
    it->SetSubItemImages(1, 2);
  }
}

bool IsInk(COLORREF c) { return GetRValue(c) < 100 && GetGValue(c) < 100 && GetBValue(c) < 100; }

// The pixels of colour c in columns x0..x1 of rows y0..y1: how many, and
// their left-, right-, top- and bottom-most positions.
struct TColourSpan {
  int count = 0, left = 1 << 30, right = -1, top = 1 << 30, bottom = -1;
};
template <class At>
TColourSpan SpanOf(At at, int x0, int x1, int y0, int y1, bool (*match)(COLORREF, COLORREF), COLORREF c) {
  TColourSpan s;
  for (int y = y0; y < y1; ++y)
    for (int x = x0; x < x1; ++x)
      if (match(at(x, y), c)) {
        ++s.count;
        s.left = std::min(s.left, x);
        s.right = std::max(s.right, x);
        s.top = std::min(s.top, y);
        s.bottom = std::max(s.bottom, y);
      }
  return s;
}
bool SameColour(COLORREF a, COLORREF b) { return a == b; }
bool InkColour(COLORREF a, COLORREF) { return IsInk(a); }

}  // namespace

TEST_F(ListViewTest, CellImagesFollowAlignmentAndTheFirstColumnIsIndented) {
  auto* lv = MakeView();
  TImageList images(16, 16, nullptr);
  FillImageRows(lv, &images, {0, 1, 3});
  lv->SetItemHeight(24);
  lv->SetVAlignment(vtaBottom);
  lv->HandleNeeded();

  TestDib dib(300, 24);
  auto at = [&](int x, int y) { return dib.At(x, y); };
  // The bordered squares' colour fills (3, 3)..(13, 13) of each 16 x 16 picture.
  PaintListRow(lv, dib, 0);
  SavePng(dib, "listview_cell_images.png");
  // Bottom-aligned: the picture's top is 24 - 16 = 8 from the row's top.
  TColourSpan red = SpanOf(at, 0, 100, 0, 24, SameColour, kImgRed);
  EXPECT_EQ(red.left, 3);
  EXPECT_EQ(red.top, 8 + 3);
  // Right-aligned column: the picture's right edge on the cell's (200).
  TColourSpan green = SpanOf(at, 100, 200, 0, 24, SameColour, kImgGreen);
  EXPECT_EQ(green.left, 200 - 16 + 3);
  EXPECT_EQ(green.right, 200 - 16 + 12);
  EXPECT_EQ(green.top, 8 + 3);
  // Centre-aligned column: (100 - 16) / 2 = 42 in from the cell's left.
  TColourSpan blue = SpanOf(at, 200, 300, 0, 24, SameColour, kImgBlue);
  EXPECT_EQ(blue.left, 200 + 42 + 3);
  EXPECT_EQ(blue.right, 200 + 42 + 12);
  EXPECT_EQ(blue.top, 8 + 3);

  // The caption starts after the picture (16 + 2) and 16 pixels further
  // per indent level; the picture itself stays in place.
  TColourSpan text0 = SpanOf(at, 16, 100, 0, 24, InkColour, 0);
  ASSERT_GT(text0.count, 10);
  EXPECT_GE(text0.left, 18);
  EXPECT_LT(text0.left, 18 + 8);
  for (int index : {1, 2}) {
    const int levels = index == 1 ? 1 : 3;
    PaintListRow(lv, dib, index);
    TColourSpan text = SpanOf(at, 16, 100, 0, 24, InkColour, 0);
    ASSERT_GT(text.count, 10) << "indent " << levels;
    EXPECT_EQ(text.left, text0.left + 16 * levels) << "indent " << levels;
    EXPECT_EQ(SpanOf(at, 0, 100, 0, 24, SameColour, kImgRed).left, 3) << "indent " << levels;
  }

  // A row lower than the pictures: they go to the top instead of sticking
  // out above the row.
  lv->SetItemHeight(12);
  PaintListRow(lv, dib, 0);
  SavePng(dib, "listview_cell_images_high.png");
  const std::pair<int, COLORREF> pictures[] = {{0, kImgRed}, {100, kImgGreen}, {200, kImgBlue}};
  for (auto [x0, colour] : pictures) {
    TColourSpan s = SpanOf(at, x0, x0 + 100, 0, 24, SameColour, colour);
    EXPECT_EQ(s.top, 3) << "column at " << x0;
    EXPECT_EQ(s.bottom, 12) << "column at " << x0;
  }

  // Without sub-item images only the first column shows its picture.
  lv->SetSubImages(false);
  PaintListRow(lv, dib, 0);
  EXPECT_GT(SpanOf(at, 0, 100, 0, 24, SameColour, kImgRed).count, 0);
  EXPECT_EQ(SpanOf(at, 100, 300, 0, 24, SameColour, kImgGreen).count, 0);
  EXPECT_EQ(SpanOf(at, 100, 300, 0, 24, SameColour, kImgBlue).count, 0);

  // A moved row keeps its indent and its sub-item images.
  lv->MoveItem(2, 0);
  EXPECT_EQ(lv->Items()->Item(0)->Indent(), 3);
  EXPECT_EQ(lv->Items()->Item(0)->SubItemImages(0), 1);
  EXPECT_EQ(lv->Items()->Item(0)->SubItemImages(1), 2);
  delete lv;
}

// The text of a cell moves past the cell's picture in every alignment: a
// centred text centres in the room right of the picture, so that the two
// do not overlap; a right-aligned text keeps to the right edge.
TEST_F(ListViewTest, CellTextMovesPastThePictureInEveryAlignment) {
  auto* lv = MakeView();
  TImageList images(16, 16, nullptr);
  FillImageRows(lv, &images, {0, 0});
  lv->SetItemHeight(24);
  for (int i = 0; i < 2; ++i) {
    lv->Items()->Item(i)->SubItems()->Put(0, "WW");
    lv->Items()->Item(i)->SubItems()->Put(1, "WW");
  }
  // The second row has no sub-item pictures.
  lv->Items()->Item(1)->SetSubItemImages(0, -1);
  lv->Items()->Item(1)->SetSubItemImages(1, -1);
  lv->HandleNeeded();

  TestDib dib(300, 24);
  auto at = [&](int x, int y) { return dib.At(x, y); };
  PaintListRow(lv, dib, 0);
  SavePng(dib, "listview_cell_text_past_images.png");
  TColourSpan centred = SpanOf(at, 200, 300, 0, 24, InkColour, 0);
  TColourSpan right = SpanOf(at, 100, 200, 0, 24, InkColour, 0);
  TColourSpan blue = SpanOf(at, 200, 300, 0, 24, SameColour, kImgBlue);
  PaintListRow(lv, dib, 1);
  TColourSpan centredPlain = SpanOf(at, 200, 300, 0, 24, InkColour, 0);
  TColourSpan rightPlain = SpanOf(at, 100, 200, 0, 24, InkColour, 0);
  ASSERT_GT(centred.count, 10);
  ASSERT_GT(centredPlain.count, 10);
  // The picture's 16 pixels and 2 of space leave the centre 9 further right.
  EXPECT_EQ(centred.left, centredPlain.left + 9);
  EXPECT_EQ(centred.right, centredPlain.right + 9);
  EXPECT_GT(blue.count, 0);
  ASSERT_GT(right.count, 10);
  EXPECT_EQ(right.right, rightPlain.right);
  EXPECT_EQ(right.left, rightPlain.left);
  delete lv;
}

TEST_F(ListViewTest, CellImagesAndIndentOnTheScreen) {
  auto* lv = MakeView();
  TImageList images(16, 16, nullptr);
  FillImageRows(lv, &images, {0, 2});
  lv->SetItemHeight(24);
  lv->SetVAlignment(vtaBottom);
  kelnor::test::ShowInFront(form);
  RedrawWindow(lv->Handle(), nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW);
  Application->ProcessMessages();
  const RECT r0 = lv->Items()->Item(0)->DisplayRect(LVIR_BOUNDS);
  const RECT r1 = lv->Items()->Item(1)->DisplayRect(LVIR_BOUNDS);
  ASSERT_EQ(r0.bottom - r0.top, 24);

  kelnor::test::TRootPicture shot("listview_screen_cell_images.png");
  ASSERT_TRUE(shot.Ok());
  auto at = [&](int x, int y) { return shot.At(lv, x, y); };
  // The row's cells begin where its picture's colour begins, 3 pixels in.
  TColourSpan red = SpanOf(at, r0.left, r0.left + 100, r0.top, r0.bottom, SameColour, kImgRed);
  ASSERT_GT(red.count, 0);
  const int x = red.left - 3;
  for (const RECT& r : {r0, r1}) {
    TColourSpan green = SpanOf(at, x + 100, x + 200, r.top, r.bottom, SameColour, kImgGreen);
    EXPECT_EQ(green.left, x + 200 - 16 + 3);
    EXPECT_EQ(green.top, r.top + 8 + 3);
    TColourSpan blue = SpanOf(at, x + 200, x + 300, r.top, r.bottom, SameColour, kImgBlue);
    EXPECT_EQ(blue.left, x + 200 + 42 + 3);
  }
  TColourSpan text0 = SpanOf(at, x + 16, x + 100, r0.top, r0.bottom, InkColour, 0);
  TColourSpan text1 = SpanOf(at, x + 16, x + 100, r1.top, r1.bottom, InkColour, 0);
  ASSERT_GT(text0.count, 10);
  EXPECT_EQ(text1.left, text0.left + 32);
  delete lv;
}
