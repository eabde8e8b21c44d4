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
#include "tests/common/HintOnScreen.h"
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
  THintWindow* window = WaitForShownHint();
  ASSERT_NE(window, nullptr) << "the hint shows";
  EXPECT_EQ(window->WideCaption(), kName);
  const TTextReading reading =
      ReadHintOnScreen(window, "wide_hint_skinned_panel.png", kName, AnsiToWide(WideToAnsi(kName)));
  EXPECT_TRUE(reading.ShowsLetters()) << ReadingText(reading);
}

// A windowless skinned control (a speed button) under the real pointer
// shows its own wide hint the same way: the request is made a wide one for
// the framework's hint window, and the form it sits on, whose hint is
// empty, does not take the hint over.
TEST_F(WideHintScreenTest, AWindowlessSkinnedControlsWideHintShowsUnderThePointer) {
  form->SetShowHint(true);
  auto* button = new TskSkinSpeedButton(form);
  button->SetParent(form);
  button->SetBounds(20, 20, 80, 40);
  button->SetHint(WideString(kName + L"|lang"));
  button->SetShowHint(true);
  ShowInFront(form);
  MoveMouseTo(ScreenPointOf(button, 40, 20));
  THintWindow* window = WaitForShownHint(kName);
  ASSERT_NE(window, nullptr) << "the hint shows";
  EXPECT_EQ(window->ClassType(), TUniCustomHintWindow::StaticClass());
  const TTextReading reading =
      ReadHintOnScreen(window, "wide_hint_speed_button.png", kName, AnsiToWide(WideToAnsi(kName)));
  EXPECT_TRUE(reading.ShowsLetters()) << ReadingText(reading);
}

}  // namespace
}  // namespace kelnor::test
