// The image view on the display, read back from the X server's root window:
// a picture fitted into the view as the preview pane shows it, and a picture
// wider than the view scrolled by dragging the scroll bar's handle with the
// mouse; and a range bar's arrow button held down with the mouse.
#include <gtest/gtest.h>

#include "framework/ui/Forms.h"
#include "imaging/ImgView32.h"
#include "tests/common/RealInput.h"
#include "tests/common/RootPicture.h"

using namespace kelnor;
using namespace kelnor::test;

namespace {

constexpr COLORREF kScreenRed = RGB(255, 0, 0), kScreenBlue = RGB(0, 0, 255), kScreenWhite = RGB(255, 255, 255);

// Red on the left half, blue on the right.
void HalvesPicture(TBitmap32& b, int w, int h) {
  b.SetDimensions(w, h);
  b.FillRect(0, 0, w / 2, h, 0xFFFF0000);
  b.FillRect(w / 2, 0, w, h, 0xFF0000FF);
}

}  // namespace

TEST(ImgViewScreen, TheFittedPictureAndAPictureScrolledByDraggingTheHandle) {
  TForm form(nullptr);
  form.SetBounds(60, 60, 320, 240);
  form.SetColor(clBtnFace);
  auto* view = new TImgView32(&form);
  view->SetParent(&form);
  view->SetColor(clWhite);
  view->SetBounds(10, 10, 200, 150);
  view->ScrollBars()->ApplyVisibility(svHidden);
  view->SetScaleMode(smResize);
  TBitmap32 pic;
  HalvesPicture(pic, 400, 100);
  view->AssignBitmap(&pic);
  ShowInFront(&form);
  RedrawWindow(form.Handle(), nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_ALLCHILDREN | RDW_UPDATENOW);

  Application->ProcessMessages();
  {  // Fitted: half size, centred between white bands.
    TRootPicture shot("imgview_screen_fitted.png");
    ASSERT_TRUE(shot.Ok());
    struct Case {
      int x, y;
      COLORREF want;
    } cases[] = {{5, 10, kScreenWhite},  {100, 36, kScreenWhite}, {5, 75, kScreenRed},     {90, 60, kScreenRed},
                 {110, 90, kScreenBlue}, {190, 75, kScreenBlue},  {100, 113, kScreenWhite}, {190, 145, kScreenWhite}};
    for (const Case& c : cases) EXPECT_EQ(shot.At(view, c.x, c.y), c.want) << c.x << "," << c.y;
  }

  // At its own size the picture is wider than the view: the bar starts in
  // the middle, and the mouse drags its handle to either end.
  view->ScrollBars()->ApplyVisibility(svAlways);
  view->SetScaleMode(smNormal);
  Application->ProcessMessages();
  TCustomRangeBar* bar = view->HScroll();
  ASSERT_TRUE(bar->Visible());
  ASSERT_LT(bar->VisibleSpan(), bar->Range());
  const int picY = (view->ClientHeight() - bar->Height()) / 2;
  auto drag = [&](int toX) {
    const TRect h = bar->HandleBounds();
    MoveMouseTo(ScreenPointOf(bar, (h.Left + h.Right) / 2, bar->ClientHeight() / 2));
    LeftDown();
    ASSERT_EQ(bar->DraggedZone(), zHandle);
    MoveMouseTo(ScreenPointOf(bar, toX, bar->ClientHeight() / 2));
    LeftUp();
    ParkPointer();
  };
  struct Step {
    const char* file;
    bool toRight;
    COLORREF left, right;
  } steps[] = {{"imgview_screen_dragged_right.png", true, kScreenBlue, kScreenBlue},
               {"imgview_screen_dragged_left.png", false, kScreenRed, kScreenRed}};
  for (const Step& s : steps) {
    SCOPED_TRACE(s.file);
    drag(s.toRight ? bar->ClientWidth() - 2 : 1);
    EXPECT_FLOAT_EQ(bar->Position(), s.toRight ? float(bar->Range() - bar->VisibleSpan()) : 0.0f);
    TRootPicture shot(s.file);
    ASSERT_TRUE(shot.Ok());
    EXPECT_EQ(shot.At(view, 2, picY), s.left);
    EXPECT_EQ(shot.At(view, view->ClientWidth() - 20, picY), s.right);
  }
  form.Hide();
}

// The user holds a range bar's arrow button: one step at the press, then
// the repeat timer steps on until the button is let go.
TEST(ImgViewScreen, HoldingAnArrowButtonStepsUntilReleased) {
  TForm form(nullptr);
  form.SetBounds(60, 60, 320, 120);
  auto* bar = new TCustomRangeBar(&form);
  bar->SetParent(&form);
  bar->SetBorderStyle(bsNone);
  bar->SetBounds(10, 10, 200, 16);
  bar->SetParams(1000, 100);
  int userScrolls = 0;
  bar->OnUserScroll = [&](TObject*) { ++userScrolls; };
  ShowInFront(&form);
  MoveMouseTo(ScreenPointOf(bar, 192, 8));  // the second arrow button
  SendMouse(MOUSEEVENTF_LEFTDOWN);
  ASSERT_TRUE(PumpUntil([&] { return bar->Position() >= 8; }));
  ASSERT_EQ(bar->DraggedZone(), zBtnNext);
  // The repeat after the first delay and then every 100 ms.
  ASSERT_TRUE(PumpUntil([&] { return bar->Position() >= 32; }));
  LeftUp();
  const float atRelease = bar->Position();
  EXPECT_EQ(static_cast<int>(atRelease) % 8, 0);
  EXPECT_EQ(userScrolls, static_cast<int>(atRelease) / 8);
  Sleep(400);
  PumpInput();
  EXPECT_EQ(bar->Position(), atRelease);
  EXPECT_EQ(bar->DraggedZone(), zNone);
  ParkPointer();
}
