// A skinned control's wide hint in the framework's hint window, with no
// skinned-hint component on the form: the hint shows its letters, not the
// question marks and best-fit letters of its narrowed form. Shown by the
// real pointer resting on the control, read from the display's frame
// buffer (wide_hint_*.png).
#include <gtest/gtest.h>

#include <string>

#include "skin/controls/SkinCtrls.h"
#include "unicode/UniControls.h"
#include "tests/common/FrameworkHint.h"
#include "tests/common/RealInput.h"
#include "tests/common/RootPicture.h"
#include "tests/common/RootShot.h"
#include "tests/common/TextInk.h"
#include "tests/skin_form/SkinFormFixture.h"

namespace kelnor::test {
namespace {

const std::wstring kName = L"\u0396\u03C9\u03AE \u0141\u00F3d\u017A \u0416\u0435\u043D\u044F";  // Ζωή Łódź Женя

class WideHintScreenTest : public SkinFormTest {
 protected:
  void SetUp() override {
    SkinFormTest::SetUp();
    hints.Begin(form);
    form->SetBounds(60, 60, 420, 300);
  }
  void TearDown() override {
    hints.End();
    SkinFormTest::TearDown();
  }
  TFrameworkHintSettings hints;
};

TEST_F(WideHintScreenTest, ASkinnedControlsWideHintShowsInLettersInTheFrameworksHintWindow) {
  auto* panel = new TskSkinPanel(form);
  panel->SetParent(form);
  panel->SetBounds(20, 20, 120, 60);
  panel->SetHint(WideString(kName));
  panel->SetShowHint(true);
  ShowInFront(form);
  MoveMouseTo(ScreenPointOf(panel, 10, 10));
  THintWindow* window = nullptr;
  ASSERT_TRUE(PumpUntil([&] {
    window = Application->HintWindow();
    return window && window->HandleAllocated() && IsWindowVisible(window->Handle());
  })) << "the hint shows";
  EXPECT_EQ(window->WideCaption(), kName);
  WaitForScreenToSettle();
  ASSERT_TRUE(IsWindowVisible(window->Handle())) << "the hint still shows";
  RECT box;
  GetClientRect(window->Handle(), &box);
  MapWindowPoints(window->Handle(), nullptr, reinterpret_cast<POINT*>(&box), 2);
  InflateRect(&box, -1, -1);
  TRootPicture shot("wide_hint_skinned_panel.png");
  ASSERT_TRUE(shot.Ok());
  const TTextReading reading = ReadText([&](int x, int y) { return shot.AtScreen(POINT{x, y}); }, box,
                                        window->Font(), kName, AnsiToWide(WideToAnsi(kName)));
  EXPECT_TRUE(reading.ShowsLetters()) << ReadingText(reading);
}

// A windowless skinned control answers the hint request the same way: the
// request is made a wide one for the framework's hint window.
TEST_F(WideHintScreenTest, AWindowlessSkinnedControlMakesItsHintRequestWide) {
  auto* button = new TskSkinSpeedButton(form);
  button->SetParent(form);
  button->SetHint(WideString(kName + L"|lang"));
  THintInfo info;
  info.HintControl = button;
  info.HintWindowClass = THintWindow::StaticClass();
  info.HintStr = GetShortHint(button->Hint());
  EXPECT_EQ(button->Perform(CM_HINTSHOW, 0, reinterpret_cast<LPARAM>(&info)), 0);
  EXPECT_EQ(info.HintWindowClass, TUniCustomHintWindow::StaticClass());
  EXPECT_TRUE(IsWideHintMarker(info.HintData));
  EXPECT_EQ(WideHintText(info), kName);
}

}  // namespace
}  // namespace kelnor::test
