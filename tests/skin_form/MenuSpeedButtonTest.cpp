#include <gtest/gtest.h>

#include "skin/controls/SkinMenuSpeedButton.h"
#include "skin/form/SkinImagesMenu.h"
#include "tests/skin_form/SkinFormFixture.h"

namespace kelnor::test {
namespace {

class MenuSpeedButtonTest : public SkinFormTest {
 protected:
  void SetUp() override {
    SkinFormTest::SetUp();
    InstallImagesMenuHook();
    button = new TskSkinMenuSpeedButton(form);
    button->SetParent(form);
    button->SetBounds(20, 20, 60, 24);
    button->OnClick = TNotifyEvent([this](TObject*) { log.push_back("click"); });
    button->OnShowTrackMenu = TNotifyEvent([this](TObject*) { log.push_back("show"); });
    button->OnHideTrackMenu = TNotifyEvent([this](TObject*) { log.push_back("hide"); });
    menu = new TskSkinPopupMenu(form);
    AddItem(menu->Items(), "One");
  }
  void TearDown() override {
    RemoveImagesMenuHook();
    SkinFormTest::TearDown();
  }
  void Press(int x, int y) {
    button->Perform(WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(x, y));
    button->Perform(WM_LBUTTONUP, 0, MAKELPARAM(x, y));
  }
  TskSkinMenuSpeedButton* button = nullptr;
  TskSkinPopupMenu* menu = nullptr;
  std::vector<AnsiString> log;
};

TEST_F(MenuSpeedButtonTest, SplitButtonBodyClicksAndTheStripOpensTheMenu) {
  button->SetSkinPopupMenu(menu);
  button->SetTrackButtonMode(true);
  Press(10, 10);
  EXPECT_EQ(log, (std::vector<AnsiString>{"click"}));
  EXPECT_EQ(Chain()->WindowCount(), 0);
  log.clear();
  // The strip's left edge counts as inside.
  Press(60 - 15, 10);
  EXPECT_EQ(log, (std::vector<AnsiString>{"show"}));
  EXPECT_TRUE(button->TrackMenuShown());
  EXPECT_TRUE(button->Down());
  ASSERT_EQ(Chain()->WindowCount(), 1);
  EXPECT_EQ(Chain()->OpenerControl, button);
  // Below the button on the screen.
  POINT p{20, 20 + 24};
  ClientToScreen(form->Handle(), &p);
  EXPECT_EQ(Chain()->Window(0)->PopupPos.y, p.y);
  // The menu's close message lets the button up.
  Chain()->Window(0)->KeyDown(VK_ESCAPE);
  EXPECT_EQ(log, (std::vector<AnsiString>{"show", "hide"}));
  EXPECT_FALSE(button->TrackMenuShown());
  EXPECT_FALSE(button->Down());
}

TEST_F(MenuSpeedButtonTest, WithoutSplitModeAnyPressOpensAndTheReleaseDoesNotClick) {
  button->SetSkinPopupMenu(menu);
  Press(5, 5);
  EXPECT_EQ(log, (std::vector<AnsiString>{"show"}));
  EXPECT_EQ(Chain()->WindowCount(), 1);
}

TEST_F(MenuSpeedButtonTest, WithoutMenusItIsAPlainSpeedButton) {
  Press(50, 10);
  EXPECT_EQ(log, (std::vector<AnsiString>{"click"}));
  EXPECT_FALSE(button->TrackMenuShown());
}

TEST_F(MenuSpeedButtonTest, BothMenusOpenAndShowFiresTwice) {
  auto* images = new TImageList(form);
  images->SetWidth(16);
  images->SetHeight(16);
  auto strip = MakePicture(16, 16, Solid(clRed));
  images->Add(strip.get(), nullptr);
  auto* grid = new TskSkinImagesMenu(form);
  grid->SetImages(images);
  grid->ImagesItems()->Add()->ImageIndex = 0;
  button->SetSkinPopupMenu(menu);
  button->SetSkinImagesMenu(grid);
  Press(5, 5);
  EXPECT_EQ(log, (std::vector<AnsiString>{"show", "show"}));
  EXPECT_EQ(Chain()->WindowCount(), 1);
  ASSERT_NE(grid->Window(), nullptr);
  // Choosing in the grid lets the button up through the images menu's close notification.
  grid->Window()->KeyDown(VK_RIGHT);
  grid->Window()->KeyDown(VK_RETURN);
  EXPECT_EQ(grid->ItemIndex, 0);
  EXPECT_FALSE(button->TrackMenuShown());
  EXPECT_EQ(log.back(), "hide");
}

TEST_F(MenuSpeedButtonTest, AnImagesMenuThatCannotOpenDoesNotLeaveTheButtonDown) {
  auto* grid = new TskSkinImagesMenu(form);  // no images
  button->SetSkinImagesMenu(grid);
  Press(5, 5);
  EXPECT_EQ(log, (std::vector<AnsiString>{"show", "hide"}));
  EXPECT_FALSE(button->Down());
}

TEST_F(MenuSpeedButtonTest, DefaultLookDrawsTheStripAndItsArrow) {
  button->SetSkinPopupMenu(menu);
  button->SetTrackButtonMode(true);
  TestDib dib(form->ClientWidth(), form->ClientHeight());
  form->PaintTo(dib.Dc(), 0, 0);
  GdiFlush();
  // The strip's own frame at its left edge, and the black arrow in its middle.
  EXPECT_EQ(dib.At(20 + 60 - 15, 30), static_cast<COLORREF>(ColorToRGB(clBtnShadow)));
  int dark = 0;
  for (int x = 20 + 45; x < 20 + 60; ++x)
    for (int y = 20; y < 44; ++y) dark += dib.At(x, y) == RGB(0, 0, 0) ? 1 : 0;
  EXPECT_GT(dark, 3);
}

}  // namespace
}  // namespace kelnor::test
