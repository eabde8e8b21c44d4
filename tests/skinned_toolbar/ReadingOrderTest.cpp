// Skinned text objects and radio groups read right to left on a Middle
// East system: the label's alignment is mirrored and its text read right
// to left, the group's buttons are placed from the right and take the
// group's mode. Shot from the screen beside the same controls read left
// to right.
#include <gtest/gtest.h>

#include <functional>
#include <utility>

#include "framework/base/Seams.h"
#include "imaging/PngImage.h"
#include "skinned_toolbar/SbPanels.h"
#include "skinned_toolbar/SbSkinManager.h"
#include "skinned_toolbar/SbTextObjects.h"
#include "tests/common/RealInput.h"
#include "tests/common/RootShot.h"
#include "tests/framework_ui/UiFixture.h"
#include "tests/skinned_toolbar/PaintedPicture.h"

using namespace kelnor;
using namespace kelnor::test;

namespace {

class ReadingOrderTest : public FormTest {
 protected:
  ReadingOrderTest() : FormTest(440, 260) {}
  void SetUp() override {
    FormTest::SetUp();
    GetSkinManager()->SelectSkin("Default");
    Seams().MiddleEast = [] { return true; };
    form->SetColor(clWhite);
  }
  void TearDown() override {
    GetSkinManager()->SelectSkin("Default");
    FormTest::TearDown();
  }
  TSbLabel* MakeLabel(int top, TBiDiMode mode) {
    auto* l = Make<TSbLabel>();
    l->SetAutoSize(false);
    l->SetBounds(10, top, 200, 20);
    l->SetColor(clWhite);
    l->SetCaption(WideString(L"Materiaalmap"));
    l->SetBiDiMode(mode);
    return l;
  }
  TSbRadioGroup* MakeGroup(int left, TBiDiMode mode) {
    auto* g = Make<TSbRadioGroup>();
    g->SetBounds(left, 70, 200, 100);
    g->SetCaption(WideString(L"Na het kopi\x00EBren"));
    g->SetColumns(2);
    g->SetBiDiMode(mode);
    for (const wchar_t* s : {L"Bewaren", L"Wissen", L"Hernoemen"}) g->Items()->Add(s);
    return g;
  }
  // Leftmost and rightmost dark pixel of a control on the screen, read
  // through pixel (screen coordinates).
  template <class Pixel>
  static std::pair<int, int> InkExtent(TControl* c, Pixel pixel) {
    const POINT o = c->ClientToScreen(POINT{0, 0});
    int first = -1, last = -1;
    for (int x = 0; x < c->Width(); ++x)
      for (int y = 2; y < c->Height() - 2; ++y) {
        const COLORREF p = pixel(o.x + x, o.y + y);
        if (GetRValue(p) + GetGValue(p) + GetBValue(p) < 200) {
          if (first < 0) first = x;
          last = x;
        }
      }
    return {first, last};
  }
  TSeamGuard seams;
};

TEST_F(ReadingOrderTest, ARightToLeftLabelAndRadioGroupAreMirrored) {
  TSbLabel* ltr = MakeLabel(10, bdLeftToRight);
  TSbLabel* rtl = MakeLabel(40, bdRightToLeft);
  TSbLabel* readingOnly = MakeLabel(40, bdRightToLeftReadingOnly);
  readingOnly->SetLeft(220);
  TSbRadioGroup* left = MakeGroup(10, bdLeftToRight);
  TSbRadioGroup* right = MakeGroup(220, bdRightToLeft);

  // The windows read right to left; the alignment swaps only where mirrored.
  EXPECT_TRUE(GetWindowLongA(rtl->Handle(), GWL_EXSTYLE) & WS_EX_RTLREADING);
  EXPECT_FALSE(GetWindowLongA(ltr->Handle(), GWL_EXSTYLE) & WS_EX_RTLREADING);
  EXPECT_EQ(static_cast<UINT>(DT_LEFT), ltr->DrawTextBiDiModeFlags(DT_LEFT) & DT_RIGHT);
  EXPECT_EQ(static_cast<UINT>(DT_RIGHT | DT_RTLREADING), rtl->DrawTextBiDiModeFlags(DT_LEFT) & (DT_RIGHT | DT_RTLREADING));

  // Buttons: first column at the left of a left-to-right group, at the
  // right of a mirrored one, and they take the group's mode.
  const int columnWidth = (200 - 10) / 2;
  EXPECT_EQ(8, left->Buttons(0)->Left());
  EXPECT_EQ(right->ClientWidth() - 8 - columnWidth, right->Buttons(0)->Left());
  EXPECT_EQ(right->ClientWidth() - 8 - 2 * columnWidth, right->Buttons(2)->Left());
  EXPECT_EQ(bdRightToLeft, right->Buttons(1)->BiDiMode());
  EXPECT_EQ(right->Buttons(0)->Top(), left->Buttons(0)->Top());

  ParkPointer();
  form->Show();
  PumpInput();
  RedrawWindow(form->Handle(), nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_ALLCHILDREN | RDW_UPDATENOW);
  PumpInput();
  GdiFlush();
  RECT wr;
  GetWindowRect(form->Handle(), &wr);
  TBitmap shot;
  shot.SetPixelFormat(pf24bit);
  shot.SetSize(wr.right - wr.left, wr.bottom - wr.top);
  HDC screen = GetDC(nullptr);
  BitBlt(shot.Canvas()->Handle(), 0, 0, shot.Width(), shot.Height(), screen, wr.left, wr.top, SRCCOPY);
  ReleaseDC(nullptr, screen);
  SaveAsPng(shot, "reading_order_screen.png");
  // The display itself, read from the X server's root window.
  ASSERT_TRUE(SaveRootWindowPng("reading_order_root.png"));
  TPNGObject root;
  root.LoadFromFile("reading_order_root.png");
  auto onScreen = [&](int x, int y) { return ColorToRGB(shot.Canvas()->Pixels(x - wr.left, y - wr.top)); };
  auto onRoot = [&](int x, int y) { return static_cast<COLORREF>(root.ReadPixel(x, y)); };

  for (const auto& [name, pixel] : {std::pair<const char*, std::function<COLORREF(int, int)>>{"screen", onScreen},
                                    {"root window", onRoot}}) {
    SCOPED_TRACE(name);
    const auto [ltrFirst, ltrLast] = InkExtent(ltr, pixel);
    const auto [rtlFirst, rtlLast] = InkExtent(rtl, pixel);
    ASSERT_GE(ltrFirst, 0);
    ASSERT_GE(rtlFirst, 0);
    EXPECT_LT(ltrFirst, 10);
    EXPECT_GT(rtlLast, 190);
    EXPECT_EQ(ltrLast - ltrFirst, rtlLast - rtlFirst);
    // Reading only: the text reads right to left but stays at the left.
    EXPECT_LT(InkExtent(readingOnly, pixel).first, 10);
  }
}

}  // namespace
