// The hint of a windowless control (a label) under the real pointer: its
// windowed parent has the pointer's moves after it and must not take the
// hint over with its own empty one. Read from the display's frame buffer
// (windowless_hint_*.png).
#include <gtest/gtest.h>

#include <string>

#include "framework/ui/ExtCtrls2.h"
#include "framework/ui/StdCtrls.h"
#include "tests/common/FrameworkHint.h"
#include "tests/common/HintOnScreen.h"
#include "tests/framework_ui/UiFixture.h"

using namespace kelnor;
using namespace kelnor::test;

namespace {

class WindowlessHintTest : public FormTest {
 protected:
  void SetUp() override {
    FormTest::SetUp();
    hints.Begin(form);
    form->SetBounds(60, 60, 420, 300);
  }
  void TearDown() override {
    hints.End();
    FormTest::TearDown();
  }
  TLabel* HintedLabel(TWinControl* parent, int x, int y, const char* hint) {
    auto* label = new TLabel(form);
    label->SetParent(parent);
    label->SetAutoSize(false);
    label->SetBounds(x, y, 120, 24);
    label->SetCaption("Naam");
    label->SetHint(hint);
    label->SetShowHint(true);
    return label;
  }
  TFrameworkHintSettings hints;
};

}  // namespace

TEST_F(WindowlessHintTest, ALabelShowsItsOwnHintAndThePlaceBesideItNone) {
  form->SetShowHint(true);  // the form's own hint is empty
  auto* panel = Make<TPanel>();
  panel->SetBounds(20, 120, 200, 80);
  panel->SetShowHint(true);
  panel->SetHint("Paneel");
  TLabel* onForm = HintedLabel(form, 20, 20, "Voornaam|lang");
  TLabel* onPanel = HintedLabel(panel, 10, 10, "Achternaam");
  ShowInFront(form);
  const struct {
    const char* name;
    TControl* under;
    const wchar_t* shown;
    const wchar_t* misread;  // another control's hint
    const char* file;
  } cases[] = {{"a label on the form", onForm, L"Voornaam", L"Achternaam", "windowless_hint_form.png"},
               {"a label on a panel", onPanel, L"Achternaam", L"Paneel", "windowless_hint_panel.png"},
               {"the panel beside its label", panel, L"Paneel", L"Achternaam", "windowless_hint_beside.png"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ParkPointer();
    Application->CancelHint();
    MoveMouseTo(ScreenPointOf(c.under, c.under->Width() - 8, c.under->Height() - 6));
    THintWindow* window = WaitForShownHint(c.shown);
    ASSERT_NE(window, nullptr) << "the hint shows";
    const TTextReading reading = ReadHintOnScreen(window, c.file, c.shown, c.misread);
    EXPECT_TRUE(reading.ShowsLetters()) << ReadingText(reading);
  }
  // From the label to the bare form, whose hint is empty: the hint goes.
  MoveMouseTo(ScreenPointOf(onForm, 20, 10));
  ASSERT_NE(WaitForShownHint(L"Voornaam"), nullptr);
  MoveMouseTo(ScreenPointOf(form, 300, 60));
  EXPECT_TRUE(PumpUntil([] {
    THintWindow* w = Application->HintWindow();
    return !w || !w->HandleAllocated() || !IsWindowVisible(w->Handle());
  })) << "the hint goes";
}
