// A plain toolbar item's wide hint (its caption when it has none) in the
// framework's hint window: the hint shows its letters, not the question
// marks and best-fit letters of its narrowed form. Shown by the real
// pointer resting on the item, read from the display's frame buffer
// (toolbar_hint_*.png).
#include <gtest/gtest.h>

#include <string>

#include "framework/ui/Forms.h"
#include "tests/common/Found.h"
#include "tests/common/FrameworkHint.h"
#include "tests/common/RealInput.h"
#include "tests/common/RootPicture.h"
#include "tests/common/RootShot.h"
#include "tests/common/TextInk.h"
#include "tests/framework_ui/UiFixture.h"
#include "toolbar/TBToolbar.h"

using namespace kelnor;
using namespace kelnor::test;

namespace {

const std::wstring kName = L"\u0396\u03C9\u03AE \u0141\u00F3d\u017A \u0416\u0435\u043D\u044F";  // Ζωή Łódź Женя

class ToolbarHintTest : public FormTest {
 protected:
  void SetUp() override {
    FormTest::SetUp();
    hints.Begin(form);
  }
  void TearDown() override {
    hints.End();
    FormTest::TearDown();
  }
  TFrameworkHintSettings hints;
};

}  // namespace

TEST_F(ToolbarHintTest, AnItemsWideHintShowsInLettersInTheFrameworksHintWindow) {
  form->SetBounds(40, 40, 600, 200);
  auto* dock = Make<TTBDock>();
  auto* bar = new TTBToolbar(form);
  bar->SetParent(dock);
  bar->SetShowHint(true);
  auto* named = new TTBCustomItem(nullptr);  // its caption is its hint
  named->SetCaption(WideString(kName));
  bar->Items()->AppendChild(named);
  auto* hinted = new TTBCustomItem(nullptr);
  hinted->SetCaption("Opslaan");
  hinted->SetHint(WideString(kName + L"|Bewaar de lijst"));
  bar->Items()->AppendChild(hinted);
  ShowInFront(form);
  const struct {
    const char* name;
    TTBCustomItem* item;
  } cases[] = {{"the caption as the hint", named}, {"the item's own hint", hinted}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ParkPointer();
    Application->CancelHint();
    bar->View()->ValidatePositions();
    const RECT r = Found(bar->View()->Find(c.item), "the item's viewer")->Bounds;
    MoveMouseTo(bar->ClientToScreen(POINT{(r.left + r.right) / 2, (r.top + r.bottom) / 2}));
    THintWindow* window = nullptr;
    ASSERT_TRUE(PumpUntil([&] {
      window = Application->HintWindow();
      return window && window->HandleAllocated() && IsWindowVisible(window->Handle());
    })) << "the hint shows";
    EXPECT_EQ(window->WideCaption(), kName);
    WaitForScreenToSettle();
    RECT box;
    GetClientRect(window->Handle(), &box);
    MapWindowPoints(window->Handle(), nullptr, reinterpret_cast<POINT*>(&box), 2);
    InflateRect(&box, -1, -1);
    TRootPicture shot(c.item == named ? "toolbar_hint_caption.png" : "toolbar_hint_own.png");
    ASSERT_TRUE(shot.Ok());
    const TTextReading reading = ReadText([&](int x, int y) { return shot.AtScreen(POINT{x, y}); }, box,
                                          window->Font(), kName, AnsiToWide(WideToAnsi(kName)));
    EXPECT_TRUE(reading.ShowsLetters()) << ReadingText(reading);
  }
}
